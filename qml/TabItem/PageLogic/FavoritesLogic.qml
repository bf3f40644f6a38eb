// The favorites pages: the page kind hands the items one at a time; they go
// into the page 20 to a script while less than half a tab's height is left
// below the view, and the page follows changes of favorites and folders by
// replacing or removing items, or by reloading (later, while the page is
// hidden or the favorites are being synchronised). Every item reaches the
// page script as a JSON string literal, never as a template literal.
import QtQuick 2.15
import Tarnolix 1.0

PageLogic {
    id: logic

    // The favorites page kind, unless a logic built on this one (the search
    // page's) set its own: made only then, so no second page kind hears the
    // favorites' changes.
    Component {
        id: favoritesPageKind
        FavoritesPageStatus {}
    }
    Component.onCompleted: {
        if (!status)
            status = favoritesPageKind.createObject(logic)
    }
    readonly property QtObject page: status

    readonly property int batchSize: 20
    property bool nothingFoundLogged: false
    // Items put into the page since it loaded.
    property int itemsShown: 0
    // The content's height in view pixels as the page last measured it; -1
    // until then. The view's contentsSize follows the page a frame or more
    // later (without a GPU, or under load, after the next tick), and would
    // ask for batches already on their way.
    property real measuredContentHeight: -1
    readonly property bool pageVisible: tabItem ? tabItem.visible : false
    readonly property QtObject syncManager: Tarnolix.favoritesSyncMngr
    readonly property bool syncActive: syncManager ? syncManager.active : false

    // One script of up to 20 items; true when it held 20.
    function appendBatch() {
        var script = ""
        var count = 0
        while (count < batchSize) {
            var html = page.getNextFavoriteItem()
            if (!html)
                break
            script += "appendFavorite(" + JSON.stringify(html) + ");\n"
            ++count
        }
        if (count === 0) {
            if (!nothingFoundLogged) {
                console.log("FavoritesLogic.qml: appendFavorite: Nothing found")
                nothingFoundLogged = true
            }
            return false
        }
        console.log("appendFavorite: append %1 items".arg(count))
        itemsShown += count
        runMeasured(script)
        return count === batchSize
    }

    // Runs a script that changes the page's content, then takes the page's
    // own measure of its height.
    function runMeasured(script) {
        runScript(script + "favoritesContentHeight();", function (height) {
            if (typeof height === "number")
                logic.measuredContentHeight = height
        })
    }

    // Measures the page again, outside the script queue: a later layout
    // (fonts come, a new zoom or width) changes the height without a script
    // of this logic. An answer from a document since left is dropped.
    function remeasure() {
        var content = tabItem ? tabItem.presentationContent : null
        if (!pageWasLoaded || pageLoading || !content || !tabItem.webView)
            return
        var generation = content.documentGeneration
        runJavaScript("typeof favoritesContentHeight === 'function' ? favoritesContentHeight() : null",
                      function (height) {
            if (typeof height === "number" && content.documentGeneration === generation)
                logic.measuredContentHeight = height
        })
    }

    // A batch while less than half a tab's height is left below the view;
    // never while a page script is pending.
    function addContentIsNeed(reason) {
        if (activeScriptCount > 0) {
            console.warn("FavoritesLogic.qml: Some script already executing. reason: " + reason)
            return false
        }
        // The window's close deletes the tab's view before this logic.
        var view = tabItem ? tabItem.webView : null
        if (!view)
            return false
        var height = measuredContentHeight >= 0 ? measuredContentHeight : view.contentsSize.height
        var below = height - view.height - view.scrollPosition.y
        if (below < tabItem.height / 2)
            return appendBatch()
        return false
    }

    function startFill() {
        if (fillTimer.running)
            return
        console.log("FavoritesLogic: addContentIsNeed timer started")
        fillTimer.start()
    }

    Timer {
        id: fillTimer
        interval: 100
        repeat: true
        onTriggered: {
            // A batch still in the queue: its height is not known yet, so
            // the tick waits for the next one instead of ending the fill.
            if (logic.activeScriptCount > 0)
                return
            if (!logic.addContentIsNeed("timer")) {
                stop()
                console.log("FavoritesLogic: addContentIsNeed timer stopped")
            }
        }
    }

    onPageLoaded: {
        itemsShown = 0
        measuredContentHeight = -1
        runJavaScript("showPage()")
        if (appendBatch())
            startFill()
        // A search without a hit says so; a listing may just be empty.
        else if (itemsShown === 0 && tabStatus && tabStatus.pageType === UrlCreator.FavoritesSearch)
            runScript("showNothingFound(" + JSON.stringify(qsTr("Ничего не найдено!")) + ");")
    }

    onScrollPositionChanged: {
        if (!pageWasLoaded)
            return
        if (activeScriptCount === 0 && !fillTimer.running && addContentIsNeed("onScrollPositionChanged"))
            startFill()
    }

    function zoomChanged() { remeasure() }
    readonly property real viewContentHeight: tabItem && tabItem.webView ? tabItem.webView.contentsSize.height : 0
    onViewContentHeightChanged: remeasure()

    function reload() {
        nothingFoundLogged = false
        fillTimer.stop()
        tabItem.reloadPage()
    }

    Connections {
        target: page
        function onNeedReloadPage() {
            if (logic.pageVisible && !logic.syncActive) {
                logic.reload()
                return
            }
            console.log(logic.syncActive ? "Страница будет перезагружена позже: идёт синхронизация избранного"
                                         : "Страница будет перезагружена позже: страница не показывается")
            page.delayedPageReload = true
        }
        function onNeedUpdateElements(element) {
            var script = ""
            for (var i = 0; i < element.length; ++i)
                script += "replaceElement(" + JSON.stringify(String(element[i].elementId)) + ", "
                        + JSON.stringify(String(element[i].html)) + ");\n"
            if (script !== "")
                logic.runMeasured(script)
        }
        function onNeedRemoveElements(stringIds) {
            logic.runMeasured("removeElements([" + stringIds + "]);")
            logic.startFill()
        }
    }

    onPageVisibleChanged: {
        if (pageVisible && page && page.delayedPageReload && !syncActive) {
            console.log("Отложенная перезагрузка страницы")
            page.delayedPageReload = false
            reload()
        }
    }

    // Heard only while a delayed reload waits on a shown page.
    Connections {
        target: logic.pageVisible && page && page.delayedPageReload ? logic.syncManager : null
        ignoreUnknownSignals: true
        function onActiveChanged() {
            if (!logic.syncActive && logic.pageVisible && page.delayedPageReload) {
                console.log("Перезагрузка страницы после окончания синхронизации избранного")
                page.delayedPageReload = false
                logic.reload()
            }
        }
    }
}
