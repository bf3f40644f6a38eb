// The folder tree in which the reader chooses where favorites go (the
// favorite dialog and the import dialog): the all-favorites row (the top
// level), create-folder rows, and the folders, which can be named in place,
// renamed and removed. The chosen target is the list's current row. A folder
// created or renamed here is written at once, whatever the dialog does next.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import QtQml.Models 2.15
import Tarnolix 1.0
import "../../controls"
import ".."

TreeView {
    id: root

    readonly property string notSelected: "not_select_favorite_folder"
    // The row whose name is being edited; -1 when none.
    property int editingItem: -1

    treeModel: FavoritesDlgCatalogModel {
        id: dlgModel
    }

    // Loads the folders (again when one changed elsewhere) and opens on the
    // all-favorites row with every folder collapsed.
    function init() {
        dlgModel.init()
        currentIndex = 0
        editingItem = -1
        if (count > 0)
            collapseAll()
    }

    function rowData(row, role) {
        return model.getData(model.index(row, 0), role)
    }

    // The row's index in the folder model.
    function sourceIndexAt(row) {
        return model.mapToSource(model.index(row, 0))
    }

    // The chosen target: a folder's uuid, "" for the top level, or
    // "not_select_favorite_folder".
    function getSelectedFolderUuid() {
        if (currentIndex < 0) {
            console.log("FavoritesCatalogTree::getSelectedFolderUuid: selected nothing")
            return notSelected
        }
        if (rowData(currentIndex, "isFolderItem") === true)
            return rowData(currentIndex, "id")
        if (rowData(currentIndex, "isRootCatalogItem") === true)
            return ""
        console.warn("Unknown error 0x6543FF86")
        return notSelected
    }

    // Makes the folder (the top level for "") the current row, expanding its
    // ancestors; false when it is not in the tree.
    function selectFolder(folderUuid) {
        if (!folderUuid) {
            if (count > 0 && rowData(0, "isRootCatalogItem") === true) {
                currentIndex = 0
                console.log("selectFolder(folderUuid): set root folder(all favorites)")
                return true
            }
            console.error("ERROR 0x87F54671")
            return false
        }
        var path = dlgModel.getPathToFolder(folderUuid)
        if (!path || path.length === 0) {
            console.warn("Path to folder not found")
            return false
        }
        var seek = 0
        var end = model.rowCount()
        for (var row = 0; row < end && seek < path.length; ++row) {
            if (rowData(row, "isFolderItem") !== true || rowData(row, "id") !== path[seek])
                continue
            if (seek === path.length - 1) {
                currentIndex = row
                positionViewAtIndex(row, ListView.Contain)
                console.log("selectFolder(folderUuid): set folder item")
                return true
            }
            var before = model.rowCount()
            expand(model.index(row, 0))
            end += model.rowCount() - before
            seek += 1
        }
        console.warn("Folder '%1' not found".arg(folderUuid))
        console.warn("pathToFolder: " + path.join(", "))
        return false
    }

    // A folder "Новая папка" where the create-folder row `row` stands, made
    // current and opened for its name.
    function createFolderAt(row) {
        var sourceIndex = sourceIndexAt(row)
        var created = dlgModel.createFolder(sourceIndex, qsTr("Новая папка"))
        if (created === false || created === undefined || !created.valid)
            return
        var proxyIndex = model.mapFromSource(created)
        if (!proxyIndex.valid)
            return
        currentIndex = proxyIndex.row
        positionViewAtIndex(proxyIndex.row, ListView.Contain)
        editingItem = proxyIndex.row
    }

    function removeFolderAt(row) {
        var sourceIndex = sourceIndexAt(row)
        currentIndex = -1
        dlgModel.removeFolder(sourceIndex)
    }

    // Asks first when the folder holds anything.
    function askRemoveFolderAt(row) {
        if (!dlgModel.hasFoldersOrFavorites(sourceIndexAt(row))) {
            removeFolderAt(row)
            return
        }
        removeQuestion.row = row
        removeQuestion.open()
    }

    clip: true
    focus: true
    highlightFollowsCurrentItem: true
    highlightMoveDuration: 0
    highlightResizeDuration: 0
    highlight: Rectangle {
        color: Constants.colorActive
    }
    currentIndex: -1

    ScrollBar.vertical: ScrollBar {
        width: Math.floor(8 * dp)
        policy: root.contentHeight > root.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    QuestionDlg {
        id: removeQuestion
        objectName: "removeFolderQuestion"

        property int row: -1

        text: qsTr("Вы действительно хотите удалить папку и всё содержимое?")
        btnAcceptText: qsTr("Да")
        btnRejectText: qsTr("Нет")
        onAccepted: {
            if (row >= 0)
                root.removeFolderAt(row)
            row = -1
        }
        onRejected: row = -1
    }

    VMenu {
        id: folderMenu
        objectName: "folderMenu"

        property int row: -1

        VMenuItem {
            objectName: "renameFolderItem"
            text: qsTr("Переименовать")
            icon.source: "qrc:/controls/rename.svg"
            onTriggered: {
                root.currentIndex = folderMenu.row
                root.editingItem = folderMenu.row
            }
        }
        VMenuItem {
            objectName: "removeFolderItem"
            text: qsTr("Удалить")
            icon.source: "qrc:/controls/delete.svg"
            onTriggered: root.askRemoveFolderAt(folderMenu.row)
        }
    }

    delegate: FocusScope {
        id: row

        // The row; "index" is a role of the proxy here.
        readonly property int rowIndex: DelegateModel.itemsIndex
        readonly property bool isFolder: model.isFolderItem === true
        readonly property bool isCreate: model.isCreateFolderItem === true
        readonly property bool current: ListView.isCurrentItem
        readonly property bool editing: root.editingItem === rowIndex
        readonly property bool hovered: labelArea.containsMouse || branchArea.containsMouse
        readonly property string displayText: model.display === undefined || model.display === null
                                              ? "" : String(model.display)
        readonly property real firstLineCenterY: label.y + label.height * 0.5 / Math.max(label.lineCount, 1)
        readonly property color textColor: current ? Constants.lightBlack
                                                   : hovered ? Constants.colorHover
                                                             : isCreate ? Constants.lightGold : Constants.lightGray
        // Escape puts the name back: the focus loss that follows stores nothing.
        property bool cancelled: false

        objectName: "folderRow " + displayText
        width: ListView.view ? ListView.view.width : 0
        height: Math.floor(Math.max(label.implicitHeight, editor.implicitHeight) * 1.4)

        // Enter, Escape or the editor's loss of focus; the row takes the
        // focus back unless it went elsewhere.
        function finishEditing() {
            if (!editing)
                return
            var hadFocus = editor.activeFocus
            if (!cancelled) {
                var text = editor.text.trim()
                if (text.length > 0)
                    model.display = text
            }
            cancelled = false
            root.editingItem = -1
            if (hadFocus)
                row.forceActiveFocus()
        }

        onEditingChanged: {
            if (editing) {
                cancelled = false
                editor.text = displayText
                editor.forceActiveFocus()
                editor.selectAll()
            }
        }

        Item {
            id: branchBox
            objectName: "branchBox"
            visible: row.isFolder
            x: Math.round((10 + model.depth * 31) * dp)
            y: Math.round(row.firstLineCenterY - height / 2)
            width: Math.round(18 * dp)
            height: width

            readonly property color color: row.current ? Constants.lightBlack
                                                       : row.hovered ? Constants.colorHover : Constants.lightGray

            Rectangle {
                visible: model.hasChildren === true
                anchors.centerIn: parent
                width: Math.round(12 * dp)
                height: Math.max(1, Math.round(dp))
                color: branchBox.color
            }
            Rectangle {
                visible: model.hasChildren === true && model.isExpanded !== true
                anchors.centerIn: parent
                width: Math.max(1, Math.round(dp))
                height: Math.round(12 * dp)
                color: branchBox.color
            }
            Rectangle {
                visible: model.hasChildren !== true
                anchors.centerIn: parent
                width: Math.max(1, Math.round(2 * dp))
                height: width
                radius: width / 2
                color: branchBox.color
            }
            MouseArea {
                id: branchArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    row.forceActiveFocus()
                    root.editingItem = -1
                    model.isExpanded = model.isExpanded !== true
                }
            }
        }

        Text {
            id: label
            objectName: "label"
            x: row.isFolder ? branchBox.x + branchBox.width + Math.round(13 * dp) : branchBox.x
            width: Math.max(0, row.width - x - Math.round(10 * dp))
            visible: !row.editing
            text: row.displayText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: Math.round((row.isCreate ? 14 : 15) * dp)
            font.bold: !row.isCreate
            color: row.textColor
        }

        TextInput {
            id: editor
            objectName: "nameEditor"
            x: label.x
            width: label.width
            visible: row.editing
            enabled: row.editing
            wrapMode: TextInput.Wrap
            font: label.font
            color: label.color
            selectByMouse: true
            selectionColor: Constants.darkGold
            selectedTextColor: Constants.white

            onEditingFinished: {
                // The window lost the keys as a whole (a message shown over
                // it, another program's window): the name stays open, and the
                // editor has them back with the window. Focus moved within
                // the window, or a closed window, ends it. (Window.active
                // would still hold while the window it was shown over has them.)
                if (!activeFocus && Window.window && Window.window.visible && Window.contentItem
                        && !Window.contentItem.activeFocus)
                    return
                row.finishEditing()
            }
            // Escape belongs to the editor while it edits, not to the
            // dialog's Escape shortcut that would close the dialog.
            Keys.onShortcutOverride: event.accepted = (event.key === Qt.Key_Escape)
            Keys.onEscapePressed: {
                row.cancelled = true
                editor.text = row.displayText
                row.finishEditing()
            }

            TextContextMenu {
                textInput: editor
            }
        }

        MouseArea {
            id: labelArea
            objectName: "labelArea"
            x: label.x
            width: row.width - x
            height: row.height
            enabled: !row.editing
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: {
                row.forceActiveFocus()
                root.editingItem = -1
                if (mouse.button === Qt.RightButton) {
                    if (row.isFolder) {
                        folderMenu.row = row.rowIndex
                        folderMenu.open()
                    }
                    return
                }
                if (row.isCreate)
                    root.createFolderAt(row.rowIndex)
                else
                    root.currentIndex = row.rowIndex
            }
            onDoubleClicked: {
                if (mouse.button === Qt.LeftButton && model.hasChildren === true)
                    model.isExpanded = model.isExpanded !== true
            }
        }
    }
}
