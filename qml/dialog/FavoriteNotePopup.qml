// The note of a favorite, shown at the mouse when its button in a page is
// pressed: the title and the note (hidden when empty), with buttons to edit
// and to delete the favorite. Fills its parent; the popup keeps within it.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Tarnolix 1.0
import "../controls"

Item {
    id: root

    property string favoriteUuid
    readonly property alias popup: popup
    readonly property int maximumTitleLength: 43

    function show(uuid) {
        var position = Tarnolix.getCursorPosition(Screen.name)
        var local = root.mapFromGlobal(position.x, position.y)
        var answer = Tarnolix.favoriteHelper ? Tarnolix.favoriteHelper.getFavoriteTitleAndNote(uuid) : undefined
        if (!answer)
            return
        favoriteUuid = uuid
        var title = answer.title ? String(answer.title) : ""
        if (title.length > maximumTitleLength)
            title = title.substring(0, 40) + "..."
        titleText.text = title
        noteArea.text = answer.note ? String(answer.note) : ""
        popup.x = Math.max(0, Math.min(local.x, root.width - popup.width))
        popup.y = Math.max(0, Math.min(local.y, root.height - popup.implicitHeight))
        popup.open()
        popup.forceActiveFocus()
    }

    VPopup {
        id: popup
        objectName: "favoriteNotePopup"

        readonly property real maximumSide: 400 * dp

        width: Math.min(maximumSide, Math.max(260 * dp, implicitWidth))
        height: Math.min(maximumSide, implicitHeight)
        padding: 16 * dp
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        onClosed: {
            titleText.text = ""
            noteArea.text = ""
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 100 }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
        }

        background: Rectangle {
            color: Constants.lightBlack
            border.color: Constants.blackMenu
            radius: 2
        }

        contentItem: Column {
            spacing: 10 * dp

            Text {
                id: titleText
                objectName: "noteTitle"
                width: popup.availableWidth
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(16 * dp)
                font.bold: true
                color: Constants.white
            }
            ScrollView {
                id: noteScroll
                objectName: "noteScroll"
                visible: noteArea.text.length > 0
                width: popup.availableWidth
                height: Math.min(noteArea.implicitHeight,
                                 popup.maximumSide - 2 * popup.padding - titleText.height - buttons.height
                                 - 2 * parent.spacing)
                clip: true

                TextArea {
                    id: noteArea
                    objectName: "noteText"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: Math.round(14 * dp)
                    color: Constants.lightGray
                    leftPadding: 0
                    rightPadding: 0
                    background: null
                }
            }
            Row {
                id: buttons
                spacing: 16 * dp

                LighGoldTextButton {
                    objectName: "noteEditButton"
                    text: qsTr("Редактировать")
                    onClicked: {
                        var uuid = root.favoriteUuid
                        popup.close()
                        Tarnolix.favoriteEditClicked(uuid)
                    }
                }
                DeleteButton {
                    objectName: "noteDeleteButton"
                    onClicked: {
                        deleteQuestion.favoriteUuid = root.favoriteUuid
                        popup.close()
                        deleteQuestion.open()
                    }
                }
            }
        }
    }

    QuestionDlg {
        id: deleteQuestion
        objectName: "deleteFavoriteQuestion"

        property string favoriteUuid

        text: qsTr("Вы действительно хотите удалить избранное?")
        btnAcceptText: qsTr("Да")
        btnRejectText: qsTr("Нет")
        onAccepted: Tarnolix.favoriteHelper.deleteFavorite(favoriteUuid)
    }
}
