// The main window's content, shown once the reader is signed in: the
// header, the left menu, the book-mode content settings bar sliding out
// under the header, the reading area with its tabs and, for readers with AI
// access, the AI chat view in its place. It also picks the update dialog to
// show (UpdateDialogSelector) and opens the favorites dialogs that the pages
// and menus ask for.
import QtQuick 2.15
import Tarnolix 1.0
import "controls"
import "dialog"
import "Header"

Item {
    id: mainWindow
    objectName: "mainWindow"

    readonly property TarnolixApp tarnolix: Tarnolix
    // The AI view in place of the tabs; false until the AI view exists.
    property bool aiActive: false
    property bool aiLoaded: false
    readonly property QtObject tabControl: tabControlLoader.item
    readonly property QtObject currentTab: tabControl ? tabControl.currentTab : null
    readonly property bool contentSettingsSliding: slide.running
    readonly property alias updateDialogSelector: updateSelector

    // Runs `action` unless the view cannot switch now: no current tab, a tab
    // in a language hand-over, or the content settings bar sliding. The web
    // view cannot capture scenes, so a switch acts at once.
    function requestScene(action, targetAi, destinationTab) {
        var current = currentTab
        var destination = destinationTab ? destinationTab : current
        if (!current)
            return
        if (current.languageTransitionActive || (destination && destination.languageTransitionActive))
            return
        if (contentSettingsSliding)
            return
        action()
    }

    // Leaves the AI view and book mode, and runs `action`.
    function returnToReader(action) {
        var apply = function() {
            action()
            mainWindow.aiActive = false
            if (mainWindow.currentTab)
                mainWindow.currentTab.status.bookMode = false
        }
        if (aiActive || (currentTab && currentTab.status.bookMode))
            requestScene(apply, false, null)
        else
            apply()
    }

    // The left menu's AI entry: the AI view, loaded now if it was not.
    function openAi() {
        if (!Tarnolix.user.aiAccess || aiActive)
            return
        aiLoaded = true
        requestScene(function() { mainWindow.aiActive = true }, true, null)
    }

    // A book link clicked in the chat opens in the current tab.
    function openNativeSource(sourceUrl) {
        var tab = currentTab
        if (!tab)
            return
        var model = tab.status.newUrlCreator()
        if (model.fromWebBookUrl(sourceUrl)) {
            var target = model.url
            returnToReader(function() { tab.openUrl(target) })
        }
        model.destroy()
    }

    // The chat preloads unseen once the first tab has shown its page: made
    // with the main window, its web view, profile and site would take the
    // cores from the reader's first page. A tab control without a web view
    // (as in tests) has nothing to wait for.
    property bool aiPreloadPending: false
    readonly property bool firstPageShown: {
        var tab = currentTab
        if (!tab)
            return false
        var view = tab.webView
        return !view || view.opacity === 1
    }
    onFirstPageShownChanged: preloadAiWhenShown()
    function preloadAiWhenShown() {
        if (aiPreloadPending && firstPageShown)
            aiPreloadTimer.start()
    }
    // The frame that shows the page goes first.
    Timer {
        id: aiPreloadTimer
        interval: 200
        onTriggered: {
            if (mainWindow.aiPreloadPending && Tarnolix.user.aiAccess)
                mainWindow.aiLoaded = true
            mainWindow.aiPreloadPending = false
        }
    }

    function tabControlReady() {
        var control = tabControlLoader.item
        Tarnolix.mainWindowDPCalculate = dpCalculate
        Tarnolix.tabControl = control
        control.presentationRequest = function(destination, commit) {
            mainWindow.requestScene(commit, false, destination)
        }
        var tab = control.addTab()
        if (tab)
            tab.status.openBasePage()
    }

    Binding {
        target: Tarnolix
        property: "curTabStatus"
        value: mainWindow.currentTab ? mainWindow.currentTab.status : null
    }
    Binding {
        target: Tarnolix.settings
        property: "advancedSearch"
        value: mainWindow.currentTab ? mainWindow.currentTab.selectBooksButtonChecked : false
        when: mainWindow.currentTab !== null
    }

    ContentSettings {
        id: contentSettings
        objectName: "contentSettings"
        x: leftMenu.width
        width: parent.width - x
        height: implicitHeight * 2
        // At rest behind the header, its bottom at the header's bottom.
        y: header.height - height
        visible: y !== header.height - height
    }

    // The reading area.
    Item {
        id: tabArea
        objectName: "tabArea"
        x: Math.ceil(leftMenu.width)
        y: Math.ceil(header.height)
        width: Math.floor(mainWindow.width - x)
        height: Math.floor(mainWindow.height - y)
        visible: !mainWindow.aiActive

        Loader {
            id: tabControlLoader
            objectName: "tabControlLoader"
            anchors.fill: parent
            source: "TabControl.qml"
            onLoaded: mainWindow.tabControlReady()
        }
    }

    // Once loaded the AI view stays alive while hidden, under the tabs.
    Loader {
        id: aiLoader
        objectName: "aiViewLoader"
        x: Math.ceil(leftMenu.width)
        y: Math.ceil(header.height)
        width: Math.floor(mainWindow.width - x)
        height: Math.floor(mainWindow.height - y)
        active: mainWindow.aiLoaded
        visible: mainWindow.aiLoaded
        opacity: mainWindow.aiActive ? 1 : 0
        enabled: mainWindow.aiActive
        z: mainWindow.aiActive ? 1 : -1
        source: "Ai/AiView.qml"
    }
    Connections {
        target: aiLoader.item
        function onOpenNativeSource(sourceUrl) { mainWindow.openNativeSource(sourceUrl) }
    }
    Connections {
        target: Tarnolix.user
        function onAiAccessChanged() {
            if (Tarnolix.user.aiAccess) {
                mainWindow.aiLoaded = true
            } else {
                mainWindow.aiActive = false
                mainWindow.aiLoaded = false
                // The chat's view goes at once, as a page's views do.
                Tarnolix.deleteUnloadedWebViews()
            }
        }
    }

    Header {
        id: header
        objectName: "header"
        width: parent.width
        aiActive: mainWindow.aiActive
        currentTab: mainWindow.currentTab
    }

    LeftMenu {
        id: leftMenu
        objectName: "leftMenu"
        y: header.height
        width: Math.floor(48 * dp)
        height: parent.height - y
        aiActive: mainWindow.aiActive
        aiAvailable: Tarnolix.user.aiAccess
        currentTab: mainWindow.currentTab
        presentationRequest: mainWindow.returnToReader
        onAiClicked: mainWindow.openAi()
        onUpdateBaseClicked: updateSelector.showUpdate = true
    }

    // Favorites dialogs, each made on first use. The note popup, the item
    // menu and the export and import dialogs stay; the edit dialog goes
    // after five minutes hidden.
    Loader {
        id: notePopupLoader
        objectName: "notePopupLoader"
        anchors.fill: parent
        active: false
        source: "dialog/FavoriteNotePopup.qml"
    }
    Loader {
        id: itemMenuLoader
        objectName: "itemMenuLoader"
        anchors.fill: parent
        active: false
        source: "dialog/FavoritesPageItemMenu.qml"
    }
    Connections {
        target: itemMenuLoader.item
        function onExportClicked() {
            var menu = itemMenuLoader.item
            mainWindow.exportDialog().exportElement(menu.elementType, menu.elementId)
        }
    }
    Loader {
        id: exportLoader
        objectName: "exportLoader"
        active: false
        source: "dialog/FavoritesExportDlg.qml"
    }
    Loader {
        id: importSelectLoader
        objectName: "importSelectLoader"
        active: false
        source: "dialog/FavoritesImportSelectFileDlg.qml"
    }
    Loader {
        id: importLoader
        objectName: "importLoader"
        active: false
        source: "dialog/FavoritesImportDlg.qml"
    }
    Connections {
        target: importSelectLoader.item
        function onAccepted() {
            importLoader.active = true
            // The dialog opens itself once the file is read.
            importLoader.item.init(importSelectLoader.item.fileUrl)
        }
    }
    FavoriteDlgLoader {
        id: editLoader
        objectName: "favoriteEditLoader"
        mode: FavoriteDlg.Edit
    }
    Connections {
        target: editLoader.item
        function onAccepted() {
            var dialog = editLoader.item
            Tarnolix.favoriteHelper.updateFavorite(dialog.favoriteUuid, dialog.getFavoriteTitle(),
                                                   dialog.getFavoriteNote(), dialog.getFavoriteFolderUuid())
        }
    }

    function notePopup() {
        notePopupLoader.active = true
        return notePopupLoader.item
    }
    function itemMenu() {
        itemMenuLoader.active = true
        return itemMenuLoader.item
    }
    function exportDialog() {
        exportLoader.active = true
        return exportLoader.item
    }

    // The page's export button: what the current favorites page lists.
    function exportCurrentPage() {
        var page = Tarnolix.curTabStatus ? Tarnolix.curTabStatus.pageStatus : null
        var info = page && page.getPageInfo ? page.getPageInfo() : null
        if (info && info.allFavorites === true)
            exportDialog().exportAll()
        else if (info && info.favoriteFolderUuid)
            exportDialog().exportElement(Constants.FavoriteFolder, info.favoriteFolderUuid)
        else if (info && info.bookId)
            exportDialog().exportElement(Constants.Book, info.bookId)
        else
            console.log("onFavoriteExportClicked: unknown page status")
    }

    function editFavorite(favoriteUuid) {
        var info = Tarnolix.favoriteHelper ? Tarnolix.favoriteHelper.getFavoriteInfo(favoriteUuid) : undefined
        if (!info) {
            console.error("ERROR 0x86448FAD")
            return
        }
        var dialog = editLoader.dialog()
        dialog.mode = FavoriteDlg.Edit
        dialog.favoriteUuid = favoriteUuid
        dialog.language = info.language
        dialog.bookId = info.bookId
        dialog.sectionCode = info.sectionCode
        dialog.init()
        dialog.setFavoriteTitle(info.title)
        dialog.setFavoriteNote(info.note)
        if (!dialog.setFavoriteFolderUuid(info.folderUuid))
            return
        dialog.open()
    }

    Connections {
        target: Tarnolix
        function onFavoriteMessageButtonClicked(favoriteUuid) { mainWindow.notePopup().show(favoriteUuid) }
        function onFavoriteFolderMenuClicked(favoriteFolderUuid) {
            mainWindow.itemMenu().openFavoriteFolderMenu(favoriteFolderUuid)
        }
        function onFavoriteBookMenuClicked(bookId) { mainWindow.itemMenu().openFavoriteBookMenu(bookId) }
        function onFavoriteItemMenuClicked(favoriteUuid) { mainWindow.itemMenu().openFavoriteItemMenu(favoriteUuid) }
        function onFavoriteExportClicked() { mainWindow.exportCurrentPage() }
        function onFavoriteImportClicked() {
            importSelectLoader.active = true
            importSelectLoader.item.open()
        }
        function onFavoriteEditClicked(favoriteUuid) { mainWindow.editFavorite(favoriteUuid) }
    }
    Connections {
        target: tabControlLoader.item
        ignoreUnknownSignals: true
        function onExportAllFavoritesClicked() { mainWindow.exportDialog().exportAll() }
    }

    UpdateDialogSelector {
        id: updateSelector
        completingDialogSource: "dialog/UpdateCompletingDlg.qml"
        updateDialogSource: "dialog/DatabaseUpdateDlg.qml"
        indexingDialogSource: "dialog/IndexingDlg.qml"
    }

    states: State {
        name: "contentSettingsVisible"
        when: !mainWindow.aiActive && Tarnolix.curTabBookMode && header.contentSettingsVisible

        PropertyChanges {
            target: contentSettings
            y: header.height
        }
        PropertyChanges {
            target: tabArea
            y: Math.ceil(contentSettings.y + contentSettings.height)
        }
    }
    transitions: Transition {
        id: slide
        NumberAnimation {
            targets: [contentSettings, tabArea]
            properties: "y"
            duration: 100
        }
    }

    Component.onCompleted: {
        Tarnolix.mainWindowDPCalculate = dpCalculate
        // Once: later changes come from the left menu and the dialog itself.
        updateSelector.showUpdate = Tarnolix.isNeedUpdateDatabase()
        // The chat starts loading unseen once the first page is shown.
        if (Tarnolix.user.aiAccess) {
            aiPreloadPending = true
            preloadAiWhenShown()
        }
    }
}
