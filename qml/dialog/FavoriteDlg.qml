// The favorite dialog: adds a favorite for a selection in a book (Add) or
// edits one (Edit): its title, its note and its folder.
//
// Add: openAdd(language, bookId, startPosition, endPosition, selectedText)
// keeps copies of the positions and the text, so the opener may change or
// drop its own afterwards; on acceptance the dialog adds the favorite itself.
// Edit: the opener sets favoriteUuid, language, bookId and sectionCode, calls
// init(), the setters and open(), and stores the edit when accepted.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tarnolix 1.0
import "../controls"
import "FavoriteDlg"

VDialog {
    id: dialog

    enum Mode { Add = 1, Edit = 2 }

    property int mode: FavoriteDlg.Add
    property string favoriteUuid
    property int language: Constants.InvalidLanguage
    property int bookId: 0
    property string sectionCode
    // Add mode: what the page reported when the dialog was opened.
    property var startPosition: null
    property var endPosition: null
    property string selectedText
    // The proposed title (the book name, numbered while taken).
    property string proposedTitle
    readonly property QtObject helper: Tarnolix.favoriteHelper
    readonly property alias folderTree: folderTree

    title: mode === FavoriteDlg.Edit ? qsTr("Редактировать избранное") : qsTr("Добавить в избранное")
    minimumWidth: Math.max(520 * dp, Math.ceil(content.implicitWidth) + 2 * 80 * dp)
    minimumHeight: 620 * dp
    maximumHeight: 860 * dp
    width: minimumWidth
    height: 700 * dp

    // Fills the dialog for bookId, language and sectionCode: the section's
    // label, an empty title and note, the proposed title, the folders.
    function init() {
        var names = helper ? helper.getBookSectionName(bookId, language, sectionCode) : undefined
        if (!names) {
            console.error("getBookSectionName failed")
            return
        }
        sectionLabel.text = names.sectionPath
        titleField.error = false
        var proposal = names.bookName
        for (var number = 2; helper.hasFavoriteWithTitle(proposal, ""); ++number)
            proposal = names.bookName + " " + number
        proposedTitle = proposal
        titleField.text = ""
        noteArea.text = ""
        folderTree.init()
    }

    function openAdd(addLanguage, addBookId, start, end, text) {
        mode = FavoriteDlg.Add
        favoriteUuid = ""
        language = addLanguage
        bookId = addBookId
        // Copies: the opener's objects may change while the dialog shows.
        startPosition = JSON.parse(JSON.stringify(start))
        endPosition = JSON.parse(JSON.stringify(end))
        selectedText = String(text)
        sectionCode = startPosition.sectionCode
        init()
        open()
    }

    function getFavoriteTitle() { return titleField.text.trim() }
    function setFavoriteTitle(text) { titleField.text = text }
    function getFavoriteNote() { return noteArea.text.trim() }
    function setFavoriteNote(text) { noteArea.text = text }
    function getFavoriteFolderUuid() { return folderTree.getSelectedFolderUuid() }
    function setFavoriteFolderUuid(folderUuid) { return folderTree.selectFolder(folderUuid) }

    function tell(text) {
        Tarnolix.showInformation(qsTr("Tarnolix"), text)
    }

    function save() {
        var favoriteTitle = getFavoriteTitle()
        if (favoriteTitle.length === 0) {
            tell(qsTr("Нужно указать заголовок для избранного!"))
            return
        }
        // Refused here, before the dialog closes on what the reader typed.
        var tooLong = helper.favoriteTextsError(favoriteTitle, getFavoriteNote())
        if (tooLong.length > 0) {
            tell(tooLong)
            return
        }
        var ignore = mode === FavoriteDlg.Edit ? favoriteUuid : ""
        // A title in use is refused once; a second press keeps it.
        if (!titleField.error && helper.hasFavoriteWithTitle(favoriteTitle, ignore)) {
            titleField.error = true
            return
        }
        if (getFavoriteFolderUuid() === folderTree.notSelected) {
            tell(qsTr("Не выбрана папка для избранного!"))
            return
        }
        accept()
    }

    onAccepted: {
        if (mode !== FavoriteDlg.Add)
            return
        helper.addFavorite(bookId, language, startPosition, endPosition, getFavoriteTitle(), getFavoriteNote(),
                           selectedText, getFavoriteFolderUuid())
    }

    FocusScope {
        id: content
        objectName: "favoriteDlgContent"
        anchors.fill: parent
        focus: true

        implicitWidth: Math.max(heading.implicitWidth, buttons.implicitWidth)

        Keys.onEscapePressed: dialog.reject()

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 80 * dp
            anchors.rightMargin: 80 * dp
            anchors.topMargin: 48 * dp
            anchors.bottomMargin: 48 * dp
            spacing: 0

            Text {
                id: heading
                objectName: "heading"
                Layout.fillWidth: true
                text: dialog.title
                font.pixelSize: Math.round(20 * dp)
                color: Constants.lightGray
                horizontalAlignment: Text.AlignHCenter
            }
            Item { implicitHeight: 20 * dp }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8 * dp

                SVGColor {
                    implicitWidth: Math.round(16 * dp)
                    implicitHeight: Math.round(16 * dp)
                    source: "qrc:/controls/IconBook.svg"
                    color: Constants.lightGold
                }
                Text {
                    id: sectionLabel
                    objectName: "sectionLabel"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Math.round(14 * dp)
                    color: Constants.lightGold
                }
            }
            Item { implicitHeight: 20 * dp }
            Text {
                text: qsTr("Заголовок")
                font.pixelSize: Math.round(14 * dp)
                color: Constants.lightGray
            }
            Item { implicitHeight: 6 * dp }
            InputFieldError {
                id: titleField
                objectName: "titleField"
                Layout.fillWidth: true
                focus: true
                errorText: qsTr("Закладка с таким именем уже существует.\nСоветуем использовать уникальные имена")
                onTextChanged: error = false
                onAccepted: dialog.save()
            }
            RowLayout {
                id: insertRow
                objectName: "insertRow"
                Layout.fillWidth: true
                visible: !titleField.error
                spacing: 6 * dp

                Text {
                    text: qsTr("Вставить название")
                    font.pixelSize: Math.round(13 * dp)
                    color: Constants.grayText
                }
                LighGoldTextButton {
                    id: proposalButton
                    objectName: "proposalButton"
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: dialog.proposedTitle
                    font.pixelSize: Math.round(13 * dp)
                    onClicked: titleField.text = dialog.proposedTitle
                }
            }
            Item { implicitHeight: 16 * dp }
            Text {
                text: qsTr("Заметка")
                font.pixelSize: Math.round(14 * dp)
                color: Constants.lightGray
            }
            Item { implicitHeight: 6 * dp }
            ScrollView {
                id: noteScroll
                Layout.fillWidth: true
                implicitHeight: 80 * dp
                clip: true

                TextArea {
                    id: noteArea
                    objectName: "noteArea"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    placeholderText: qsTr("Напишите заметку для удобства")
                    placeholderTextColor: Constants.grayText
                    color: Constants.blackText
                    font.pixelSize: Math.round(14 * dp)
                    background: Rectangle {
                        color: Constants.lightGray
                        radius: 2
                        border.width: Math.round(dp)
                        border.color: Constants.grayStroke
                    }
                    TextContextMenu {
                        textInput: noteArea
                    }
                }
            }
            Item { implicitHeight: 20 * dp }
            TarnolixSeparator {
                Layout.fillWidth: true
            }
            Item { implicitHeight: 12 * dp }
            FavoritesCatalogTree {
                id: folderTree
                objectName: "folderTree"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Item { implicitHeight: 20 * dp }
            Row {
                id: buttons
                Layout.alignment: Qt.AlignHCenter
                spacing: 12 * dp

                GrayBlankButton {
                    objectName: "rejectButton"
                    text: qsTr("Отмена")
                    onClicked: dialog.reject()
                }
                DarkGoldButton {
                    objectName: "saveButton"
                    text: qsTr("Сохранить")
                    onClicked: dialog.save()
                }
            }
        }
    }
}
