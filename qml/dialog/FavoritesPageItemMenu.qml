// The menu of an item of the favorites page (a folder, a book or a
// favorite), opened at the mouse: copy, edit, rename, delete and export, as
// the item's type allows. The main window answers exportClicked.
import QtQuick 2.15
import Tarnolix 1.0
import "../controls"

Item {
    id: root

    // A TarnolixConstants.CatalogItemType: FavoriteFolder, Book or FavoriteItemId.
    property int elementType: Constants.InvalidCatalogItemType
    // The folder uuid, the book id or the favorite uuid.
    property var elementId
    readonly property alias menu: menu
    readonly property QtObject helper: Tarnolix.favoriteHelper
    readonly property bool isFolder: elementType === Constants.FavoriteFolder
    readonly property bool isBook: elementType === Constants.Book
    readonly property bool isFavorite: elementType === Constants.FavoriteItemId

    signal exportClicked()

    function openMenu(type, id) {
        elementType = type
        elementId = id
        menu.open()
    }
    function openFavoriteFolderMenu(uuid) { openMenu(Constants.FavoriteFolder, uuid) }
    function openFavoriteBookMenu(bookId) { openMenu(Constants.Book, bookId) }
    function openFavoriteItemMenu(uuid) { openMenu(Constants.FavoriteItemId, uuid) }

    function rename() {
        var name = helper.getFolderName(elementId)
        if (!name) {
            console.error("ERROR 0x13FAC541")
            return
        }
        renameDialog.folderUuid = elementId
        renameDialog.text = name
        renameDialog.open()
    }

    function askRemove() {
        var question
        if (isFolder)
            question = qsTr("Удалить папку и всё содержимое?")
        else if (isBook)
            question = qsTr("Удалить избранное этой книги?")
        else if (isFavorite)
            question = qsTr("Удалить избранное?")
        else {
            console.error("ERROR 0x18765412")
            return
        }
        removeQuestion.type = elementType
        removeQuestion.elementId = elementId
        removeQuestion.text = question
        removeQuestion.open()
    }

    function remove(type, id) {
        if (type === Constants.FavoriteFolder)
            helper.removeFolder(id)
        else if (type === Constants.Book)
            helper.deleteBookFavorites(id, Tarnolix.curTabStatus ? Tarnolix.curTabStatus.pageLanguage
                                                                 : Constants.InvalidLanguage)
        else if (type === Constants.FavoriteItemId)
            helper.deleteFavorite(id)
        else
            console.error("ERROR 0x18765413")
    }

    VMenu {
        id: menu
        objectName: "favoritesPageItemMenu"

        VMenuItem {
            objectName: "copyFavoriteItem"
            text: qsTr("Скопировать в буфер обмена")
            icon.source: "qrc:/controls/copy.svg"
            visible: root.isFavorite
            onTriggered: {
                var page = Tarnolix.curTabStatus ? Tarnolix.curTabStatus.pageStatus : null
                if (page && page.copyFavorite)
                    page.copyFavorite(root.elementId)
                else
                    console.warn("FavoritesPageItemMenu: the current page is not a favorites page")
            }
        }
        VMenuItem {
            objectName: "editFavoriteItem"
            text: qsTr("Редактировать")
            icon.source: "qrc:/controls/rename.svg"
            visible: root.isFavorite
            onTriggered: Tarnolix.favoriteEditClicked(root.elementId)
        }
        VMenuItem {
            objectName: "renameFolderItem"
            text: qsTr("Переименовать")
            icon.source: "qrc:/controls/rename.svg"
            visible: root.isFolder
            onTriggered: root.rename()
        }
        VMenuItem {
            objectName: "removeItem"
            text: qsTr("Удалить")
            icon.source: "qrc:/controls/delete.svg"
            onTriggered: root.askRemove()
        }
        VMenuItem {
            objectName: "exportItem"
            text: qsTr("Экспорт")
            icon.source: "qrc:/controls/export.svg"
            onTriggered: root.exportClicked()
        }
    }

    QuestionDlg {
        id: removeQuestion
        objectName: "removeItemQuestion"

        property int type: Constants.InvalidCatalogItemType
        property var elementId

        btnAcceptText: qsTr("Да")
        btnRejectText: qsTr("Нет")
        onAccepted: root.remove(type, elementId)
    }

    InputTextDialog {
        id: renameDialog
        objectName: "renameFolderDialog"

        property string folderUuid

        message: qsTr("Введите новое название:")
        btnAcceptText: qsTr("Переименовать")
        onAccepted: {
            var name = text.trim()
            if (name.length > 0)
                root.helper.renameFolder(folderUuid, name)
        }
    }
}
