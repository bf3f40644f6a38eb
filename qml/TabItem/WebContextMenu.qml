// The context menu of a tab's pages, in place of the web engine's own:
// navigation on plain page areas, editing in input fields, copying on
// selections and, on a selection in a book, copying with the source line,
// adding a favorite and translating online.
import QtQuick 2.15
import QtWebEngine 1.10
import Tarnolix 1.0
import "../controls"
import "../dialog"

Item {
    id: root

    property var tabStatus: null
    property var webView: null
    property var request: null
    // The content view's queued script call.
    property var runScript: null

    signal exportAllFavoritesClicked()

    readonly property alias menu: menu
    readonly property alias favoriteLoader: favoriteLoader

    property bool isContentEditable: false
    property bool isSelectedText: false
    property bool isUrl: false
    property bool isPage: false
    property bool isBook: false
    property bool isFavoritesPage: false
    property bool canTranslate: false
    property bool canAddFavorite: false
    property bool canGoBack: false
    property bool canGoForward: false
    property int editFlags: 0

    property var startSelectedPosition: undefined
    property var endSelectedPosition: undefined
    property string selectedText: ""

    // Texts of this length or more cannot be stored as a favorite.
    readonly property int favoriteTextLimit: 50000

    function allows(flag) { return (editFlags & flag) !== 0 }

    function openContextMenu() {
        var pageType = tabStatus ? tabStatus.pageStatusType : UrlCreator.InvalidQuery
        editFlags = request.editFlags
        isContentEditable = request.isContentEditable
        isSelectedText = allows(ContextMenuRequest.CanCopy)
        isUrl = request.linkUrl.toString() !== ""
        isPage = !isContentEditable && !isSelectedText && !isUrl
        isBook = pageType === UrlCreator.OpenBook
        isFavoritesPage = pageType === UrlCreator.Favorites
        canTranslate = isSelectedText && isBook
        canGoBack = webView.canGoBack
        canGoForward = webView.canGoForward
        canAddFavorite = false
        startSelectedPosition = undefined
        endSelectedPosition = undefined
        selectedText = ""

        if (!(isBook && isSelectedText)) {
            menu.open()
            return
        }
        runScript("getSelectionTextPosition()", function (result) {
            if (result) {
                startSelectedPosition = result.startPosition
                endSelectedPosition = result.endPositon
                selectedText = result.selectedText ? result.selectedText : ""
                if (startSelectedPosition && selectedText.length > 0) {
                    canAddFavorite = selectedText.length < favoriteTextLimit
                    console.log("Selected favorite text length=" + selectedText.length + ", canAddFavorite=" + canAddFavorite)
                } else {
                    console.warn("Unknown error 0x548562ff")
                }
            } else {
                console.warn("getSelectionTextPosition failed")
            }
            menu.open()
        })
    }

    function copyWithSource() {
        // Copies of what the menu holds now: the next opening resets it.
        var sectionCode = startSelectedPosition.sectionCode
        var text = selectedText
        var pageStatus = tabStatus.pageStatus
        runScript("getSelectionTextNote()", function (result) {
            var note = ""
            if (result)
                note = result.note ? result.note : ""
            else
                console.warn("getSelectionTextNote failed")
            if (pageStatus && typeof pageStatus.copyWithSource === "function")
                pageStatus.copyWithSource(sectionCode, text, note)
        })
    }

    function addFavorite() {
        var dialog = favoriteLoader.dialog()
        dialog.openAdd(tabStatus.pageLanguage, tabStatus.bookId, startSelectedPosition, endSelectedPosition, selectedText)
    }

    function clearSelection() {
        runScript("(function () { var selection = window.getSelection();"
                  + " if (!selection) { console.log('clearSelection: getSelection() = 0'); return; }"
                  + " selection.removeAllRanges(); })()")
    }

    FavoriteDlgLoader {
        id: favoriteLoader
        objectName: "webFavoriteDlgLoader"
    }

    VMenu {
        id: menu
        objectName: "webContextMenu"

        VMenuItem {
            objectName: "openInNewTabItem"
            text: qsTr("Открыть в новой вкладке")
            icon.source: "new_tab.svg"
            visible: root.isUrl
            onTriggered: root.webView.triggerWebAction(WebEngineView.OpenLinkInNewTab)
        }
        VMenuItem {
            objectName: "backItem"
            text: qsTr("Назад")
            icon.source: "back.svg"
            visible: root.isPage
            enabled: root.canGoBack
            onTriggered: root.webView.triggerWebAction(WebEngineView.Back)
        }
        VMenuItem {
            objectName: "forwardItem"
            text: qsTr("Вперёд")
            icon.source: "forward.svg"
            visible: root.isPage
            enabled: root.canGoForward
            onTriggered: root.webView.triggerWebAction(WebEngineView.Forward)
        }
        VMenuItem {
            objectName: "undoItem"
            text: qsTr("Отменить")
            icon.source: "undo.svg"
            visible: root.isContentEditable
            enabled: root.allows(ContextMenuRequest.CanUndo)
            onTriggered: root.webView.triggerWebAction(WebEngineView.Undo)
        }
        VMenuItem {
            objectName: "redoItem"
            text: qsTr("Повторить")
            icon.source: "redo.svg"
            visible: root.isContentEditable
            enabled: root.allows(ContextMenuRequest.CanRedo)
            onTriggered: root.webView.triggerWebAction(WebEngineView.Redo)
        }
        VMenuSeparator {
            objectName: "editSeparator"
            visible: root.isContentEditable
        }
        VMenuItem {
            objectName: "cutItem"
            text: qsTr("Вырезать")
            icon.source: "../controls/cut.svg"
            visible: root.isContentEditable
            enabled: root.allows(ContextMenuRequest.CanCut)
            onTriggered: root.webView.triggerWebAction(WebEngineView.Cut)
        }
        VMenuItem {
            objectName: "copyItem"
            text: qsTr("Копировать")
            icon.source: "../controls/copy.svg"
            visible: root.isContentEditable || root.isSelectedText
            enabled: root.isSelectedText
            onTriggered: root.webView.triggerWebAction(WebEngineView.Copy)
        }
        VMenuItem {
            objectName: "copyWithSourceItem"
            text: qsTr("Копировать с источником")
            icon.source: "copy_source.svg"
            visible: root.isBook && root.isSelectedText
            // Without a placed selection there is no section to name.
            enabled: root.startSelectedPosition !== undefined && root.startSelectedPosition !== null
            onTriggered: root.copyWithSource()
        }
        VMenuItem {
            objectName: "pasteItem"
            text: qsTr("Вставить")
            icon.source: "../controls/paste.svg"
            visible: root.isContentEditable
            enabled: root.allows(ContextMenuRequest.CanPaste)
            onTriggered: root.webView.triggerWebAction(WebEngineView.Paste)
        }
        VMenuItem {
            objectName: "selectAllItem"
            text: qsTr("Выделить всё")
            icon.source: "select_all.svg"
            visible: root.isContentEditable
            enabled: root.allows(ContextMenuRequest.CanSelectAll)
            onTriggered: root.webView.triggerWebAction(WebEngineView.SelectAll)
        }
        VMenuSeparator {
            objectName: "favoriteSeparator"
            visible: root.canAddFavorite
        }
        VMenuItem {
            objectName: "addFavoriteItem"
            text: qsTr("Добавить в избранное")
            icon.source: "favorite.svg"
            visible: root.canAddFavorite
            onTriggered: root.addFavorite()
        }
        VMenuItem {
            objectName: "exportFavoritesItem"
            text: qsTr("Экспорт всего избранного")
            icon.source: "share.svg"
            visible: root.isFavoritesPage && !root.isSelectedText
            onTriggered: root.exportAllFavoritesClicked()
        }
        VMenuItem {
            objectName: "translateItem"
            text: qsTr("Перевести онлайн")
            icon.source: "Translate.svg"
            visible: root.canTranslate
            onTriggered: Tarnolix.translateUsingOnlineTranslator(root.selectedText)
        }
        VMenuItem {
            objectName: "clearSelectionItem"
            text: qsTr("Убрать выделение")
            icon.source: "clear_selection.svg"
            visible: root.isSelectedText
            onTriggered: root.clearSelection()
        }
        VMenuItem {
            objectName: "savePageItem"
            text: qsTr("Сохранить страницу")
            visible: Constants.isDebug && root.isPage
            onTriggered: root.webView.triggerWebAction(WebEngineView.SavePage)
        }
    }
}
