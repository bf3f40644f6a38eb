// The book information panel that slides up from the view control bar: the
// open book's name, its authors and commentators as links to their pages,
// and the catalogue categories it stands in. Filled by init() each time it
// opens; every name is the library's text and shows as written.
import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarnolix 1.0
import "../controls"

Rectangle {
    id: root
    objectName: "bookInfo"

    property var tabStatus: null
    readonly property var openBookStatus: tabStatus && tabStatus.pageStatusType === UrlCreator.OpenBook
                                          ? tabStatus.pageStatus : null

    signal closeClicked()

    color: Constants.lightBlack
    height: content.implicitHeight + 48 * dp

    function init() {
        // A release still due from the last hiding would empty the panel
        // just filled, if it came before the slide has made it visible.
        releaseTimer.stop()
        release()
        var info = openBookStatus ? openBookStatus.getBookInfo() : null
        if (!info || !info.bookName) {
            closeClicked()
            return
        }
        var commentators = info.commentators || []
        // Hiding the row in place makes a binding loop while the panel slides.
        if (commentators.length > 0 && commentatorsRow.parent !== content) {
            // Placed again, so that the categories stay last.
            commentatorsRow.parent = content
            categoriesColumn.parent = holder
            categoriesColumn.parent = content
        } else if (commentators.length === 0) {
            commentatorsRow.parent = holder
        }
        bookName.text = info.bookName
        var authors = info.authors || []
        authorsLabel.text = authors.length > 1 ? qsTr("Авторы:") : qsTr("Автор:")
        for (var i = 0; i < authors.length; ++i)
            personLink.createObject(authorsRow, { "text": authors[i].name, "personId": authors[i].id })
        for (var j = 0; j < commentators.length; ++j)
            personLink.createObject(commentatorsRow, { "text": commentators[j].name, "personId": commentators[j].id })
        var categories = info.categories || []
        for (var k = 0; k < categories.length; ++k)
            categoryLine.createObject(categoriesColumn, { "text": categories[k] })
    }

    function releaseRow(row, label) {
        var children = []
        for (var i = 0; i < row.children.length; ++i)
            children.push(row.children[i])
        for (var j = 0; j < children.length; ++j) {
            if (children[j] !== label) {
                children[j].visible = false
                children[j].destroy()
            }
        }
    }

    function release() {
        releaseRow(authorsRow, authorsLabel)
        releaseRow(commentatorsRow, commentatorsLabel)
        releaseRow(categoriesColumn, categoriesLabel)
    }

    function openAuthor(personId, newTab) {
        var model = tabStatus.newUrlCreator()
        if (model.createPath(tabStatus.pageLanguage, Constants.Authors, personId, Constants.Author)) {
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

    // Released a second after it was hidden.
    onVisibleChanged: {
        if (!visible)
            releaseTimer.restart()
    }
    Timer {
        id: releaseTimer
        interval: 1000
        onTriggered: {
            if (!root.visible)
                root.release()
        }
    }

    Item {
        id: holder
        visible: false
    }

    Component {
        id: personLink
        TextButton {
            id: link
            property var personId
            font.pixelSize: Math.round(16 * dp)
            colorStatic: Constants.darkGold
            colorDisabled: Constants.darkGold
            onClicked: root.openAuthor(personId, false)
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: {
                    newTabMenu.callback = function () { root.openAuthor(link.personId, true) }
                    newTabMenu.open()
                }
            }
        }
    }
    Component {
        id: categoryLine
        Text {
            textFormat: Text.PlainText
            font.pixelSize: Math.round(16 * dp)
            color: Constants.grayText
            wrapMode: Text.Wrap
            width: categoriesColumn.width
        }
    }

    OpenNewTabMenu {
        id: newTabMenu
        objectName: "bookInfoNewTabMenu"
    }

    // No click reaches the page below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
    }

    Column {
        id: content
        x: 24 * dp
        y: 24 * dp
        width: parent.width - 2 * x - closeButton.width
        spacing: 10 * dp

        Text {
            id: bookName
            objectName: "bookName"
            width: parent.width
            textFormat: Text.PlainText
            font.pixelSize: Math.round(18 * dp)
            font.bold: true
            color: Constants.white
            wrapMode: Text.Wrap
        }
        Flow {
            id: authorsRow
            objectName: "authorsRow"
            width: parent.width
            spacing: 8 * dp
            Text {
                id: authorsLabel
                objectName: "authorsLabel"
                height: 30 * dp
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Math.round(16 * dp)
                color: Constants.grayText
            }
        }
        Flow {
            id: commentatorsRow
            objectName: "commentatorsRow"
            width: parent.width
            spacing: 8 * dp
            Text {
                id: commentatorsLabel
                height: 30 * dp
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Комментарий: ")
                font.pixelSize: Math.round(16 * dp)
                color: Constants.grayText
            }
        }
        Column {
            id: categoriesColumn
            objectName: "categoriesColumn"
            width: parent.width
            spacing: 4 * dp
            Text {
                id: categoriesLabel
                text: qsTr("Книга в категориях:")
                font.pixelSize: Math.round(16 * dp)
                color: Constants.grayText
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
