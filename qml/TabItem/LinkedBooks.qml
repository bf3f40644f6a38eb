// The other-editions panel that slides up from the view control bar: the
// other books of the open book's archive book that hold the current
// section, each with a button per language it has the section in. Filled by
// init() each time it opens; every name is the library's text and shows as
// written.
import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarnolix 1.0
import "../controls"

Rectangle {
    id: root
    objectName: "linkedBooks"

    property var tabStatus: null
    // 60 % of the right part's height, set by the tab item.
    property real maximumHeight: 0
    readonly property var openBookStatus: tabStatus && tabStatus.pageStatusType === UrlCreator.OpenBook
                                          ? tabStatus.pageStatus : null
    readonly property real lineHeight: 36 * dp

    signal closeClicked()

    color: Constants.blackMenu
    height: Math.floor(Math.min(48 * dp + header.height + bookList.count * lineHeight, maximumHeight))

    function init() {
        var info = openBookStatus ? openBookStatus.getArchiBookInfo() : null
        if (!info || Object.keys(info).length === 0) {
            bookList.model = []
            closeClicked()
            return
        }
        archiBookName.text = info.archiBookName || ""
        var books = []
        var found = info.books || []
        for (var i = 0; i < found.length; ++i) {
            var buttons = []
            var languages = found[i].languages || []
            for (var j = 0; j < languages.length; ++j) {
                var label = languageLabel(languages[j])
                if (label.length > 0)
                    buttons.push({ "language": languages[j], "label": label })
            }
            books.push({ "id": found[i].id, "name": found[i].name, "buttons": buttons })
        }
        bookList.model = books
    }

    function languageLabel(language) {
        switch (language) {
        case Constants.Russian: return qsTr("рус")
        case Constants.English: return qsTr("eng")
        case Constants.Sanskrit: return qsTr("san")
        }
        console.warn("Unknown language: " + language)
        return ""
    }

    function openBook(bookId, language, newTab) {
        var model = tabStatus.newUrlCreator()
        model.queryType = UrlCreator.OpenBook
        model.language = tabStatus.pageLanguage
        model.itemPath = tabStatus.itemPath
        var slug = Tarnolix.getBookSlug(bookId)
        if (model.toSlugMode() && slug.length > 0) {
            model.language = language
            var path = []
            var items = model.itemPath
            for (var i = 0; i < items.length; ++i) {
                var id = items[i].type === Constants.Book ? slug : items[i].id
                path.push({ "type": items[i].type, "id": id })
            }
            model.itemPath = path
            if (newTab) {
                var tabControl = Tarnolix.tabControl
                var tab = tabControl ? tabControl.addTab() : null
                if (tab)
                    tab.openUrl(model.url)
            } else {
                tabStatus.tabItem.openUrl(model.url)
            }
        }
        closeClicked()
        model.destroy()
    }

    Rectangle {
        width: parent.width
        height: 1
        color: Constants.grayText
        opacity: 0.5
    }

    OpenNewTabMenu {
        id: newTabMenu
        objectName: "linkedBooksNewTabMenu"
    }

    // No click reaches the page below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
    }

    Row {
        id: header
        objectName: "header"
        x: 24 * dp
        y: 24 * dp
        width: parent.width - 2 * x - closeButton.width
        Text {
            anchors.baseline: archiBookName.baseline
            text: qsTr("Текст ")
            font.pixelSize: Math.round(16 * dp)
            color: Constants.grayText
        }
        Text {
            id: archiBookName
            objectName: "archiBookName"
            textFormat: Text.PlainText
            font.pixelSize: Math.round(18 * dp)
            font.bold: true
            color: Constants.white
        }
        Text {
            anchors.baseline: archiBookName.baseline
            text: qsTr(" в других книгах")
            font.pixelSize: Math.round(16 * dp)
            color: Constants.grayText
        }
    }

    ListView {
        id: bookList
        objectName: "bookList"
        x: header.x
        y: header.y + header.height + 8 * dp
        width: parent.width - 2 * x
        height: Math.max(0, parent.height - y - 16 * dp)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            width: 6 * dp
            policy: bookList.contentHeight > bookList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        delegate: Row {
            id: line
            objectName: "edition"
            property var book: modelData
            height: root.lineHeight
            spacing: 6 * dp
            Text {
                objectName: "editionName"
                anchors.verticalCenter: parent.verticalCenter
                text: line.book.name + " — "
                textFormat: Text.PlainText
                font.pixelSize: Math.round(16 * dp)
                color: Constants.lightGray
            }
            Repeater {
                model: line.book.buttons
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6 * dp
                    Text {
                        objectName: "separator"
                        visible: index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "|"
                        font.pixelSize: Math.round(16 * dp)
                        color: Constants.grayText
                    }
                    TextButton {
                        id: languageButton
                        objectName: "languageButton"
                        text: modelData.label
                        font.pixelSize: Math.round(16 * dp)
                        colorStatic: Constants.darkGold
                        colorDisabled: Constants.darkGold
                        onClicked: root.openBook(line.book.id, modelData.language, false)
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            onClicked: {
                                var book = line.book.id
                                var language = modelData.language
                                newTabMenu.callback = function () { root.openBook(book, language, true) }
                                newTabMenu.open()
                            }
                        }
                    }
                }
            }
        }
    }

    CloseGrayButton {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12 * dp
        onClicked: root.closeClicked()
    }
}
