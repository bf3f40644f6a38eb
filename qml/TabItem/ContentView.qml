// The page area of one tab: its web view, the page logic of the tab's page
// kind, the one queue through which the interface runs scripts in the page
// (answers meant for a document that is gone are dropped), when the page is
// shown, the busy indicator, and the reader's zoom, colour mode and content
// settings carried into the page.
import QtQuick 2.15
import Tarnolix 1.0
import "../controls"

Rectangle {
    id: content
    objectName: "contentView"

    property var tarnolix: Tarnolix
    property var tabStatus: null
    property alias pageLogic: logicLoader.item
    property alias webView: webView
    property int activeScriptCount: 0
    property bool scriptExecuting: false
    property var scriptQueue: []
    property int documentGeneration: 0
    property string scriptDocumentUrl: ""
    property int newTabPresentationGeneration: 0
    property bool needShowBusyIndicator: false
    // Set only by a scene hand-over, which this web view cannot do.
    property bool presentationActive: false

    signal exportAllFavoritesClicked()

    readonly property int pageKind: tabStatus ? tabStatus.pageStatusType : UrlCreator.InvalidQuery
    color: {
        if (pageKind === UrlCreator.NewTab || pageKind === UrlCreator.InvalidQuery)
            return Constants.lightBlack
        switch (Tarnolix.currentColorMode) {
        case Constants.Light: return Constants.white
        case Constants.Dark: return Constants.lightBlack
        case Constants.Mixed: return Constants.lightGray
        }
        console.warn("Invalid currentColorMode")
        return Constants.lightGray
    }

    readonly property string newTabShowScript:
        "(function() { var page = document.getElementById('page');"
        + " if (!page || !document.querySelector('.new-tab') || typeof showPage !== 'function') return false;"
        + " showPage(); return getComputedStyle(page).opacity === '1'; })()"

    // --- the script queue ---

    function runScript(script, callback) {
        scriptQueue.push({ "script": script, "callback": callback, "generation": documentGeneration })
        activeScriptCount += 1
        runNextScript()
    }

    function runNextScript() {
        if (scriptExecuting || scriptQueue.length === 0)
            return
        // A closing window deletes the view before this item: an answer that
        // still arrives must not start the next script.
        if (!webView) {
            activeScriptCount -= scriptQueue.length
            scriptQueue = []
            return
        }
        scriptExecuting = true
        var entry = scriptQueue.shift()
        webView.runJavaScript(entry.script, function (result) {
            activeScriptCount -= 1
            scriptExecuting = false
            if (entry.callback && entry.generation === documentGeneration)
                entry.callback(result)
            runNextScript()
        })
    }

    // Drops the queued scripts of the current document; a running one still
    // counts down, but its callback is not called.
    function invalidateScripts() {
        documentGeneration += 1
        activeScriptCount -= scriptQueue.length
        scriptQueue = []
    }

    function documentOf(url) {
        var text = url.toString()
        var hash = text.indexOf("#")
        return hash < 0 ? text : text.substring(0, hash)
    }

    // --- navigation ---

    function openUrl(url) {
        console.log("ContentView::openUrl: " + url)
        navigate(url)
    }

    // A page of this scheme starts the next one itself when it can: the web
    // engine keeps a navigation the page starts in the page's renderer, while
    // one set from here moves to a new renderer whenever the host changes
    // (new tab, book, search...), some 150 ms before anything loads. The
    // page starts it only while it is still the document it was asked of and
    // may load pages of the scheme (an error page may not); otherwise, and
    // when nothing started within a second, the view is set, unless a later
    // navigation came first.
    property int navigationGeneration: 0
    property int pageNavigationPending: 0
    property url pageNavigationUrl
    // The document whose load ended last; empty while one is due (the view's
    // address changes at once when set, its document only when loaded).
    property string loadedDocument: ""
    // The document still loading when a navigation was set on the view: the
    // engine may yet commit it, after the newer navigation started, and
    // report its address and the end of its load for a moment. Those reports
    // are stale: the tab keeps the page it was asked for.
    property string abandonedDocument: ""
    // The document the page itself was asked to leave, until the next one
    // commits or a load ends: the old page still shows meanwhile.
    property string leavingDocument: ""
    // Set from a reload's request until its load starts: meanwhile the
    // engine ignores a navigation the page starts, and the reload would win.
    property bool reloadPending: false

    // The tab's page: loading from the moment the view is set to a new
    // document until that document's load ends. The engine may report the
    // end of the document left after the view was set: that end is not the
    // new page's, and the view, not loading yet, would say it had loaded.
    readonly property bool pageLoading: webView !== null && (webView.loading || abandonedDocument !== "")

    function isAbandoned(url) {
        return abandonedDocument !== "" && sameDocument(documentOf(url), abandonedDocument)
    }

    // The engine reports "tarnolix://newtab.ru" set on the view as "tarnolix://newtab.ru/".
    function sameDocument(a, b) {
        var emptyPath = /^([a-z]+:\/\/[^\/?#]*)\/(?=$|\?)/
        return a.replace(emptyPath, "$1") === b.replace(emptyPath, "$1")
    }

    function navigate(url) {
        // Only the program's own pages load here.
        if (!tabStatus.acceptNavigation(url, true))
            return
        navigationGeneration += 1
        pageNavigationPending = 0
        pageNavigationTimer.stop()
        var generation = navigationGeneration
        leavingDocument = ""
        var target = url.toString()
        var current = webView.url.toString()
        if (webView.loading || reloadPending || loadedDocument === "" || loadedDocument !== documentOf(current)
                || current.indexOf("tarnolix:") !== 0 || target.indexOf("tarnolix:") !== 0) {
            // Set on the view, the navigation takes the place of a reload still due.
            var unfinished = webView.loading || reloadPending || loadedDocument !== documentOf(current)
            abandonedDocument = unfinished && !sameDocument(documentOf(current), documentOf(target)) ? documentOf(current) : ""
            loadedDocument = ""
            reloadPending = false
            webView.url = url
            return
        }
        abandonedDocument = ""
        // The scripts of the old document are dropped now, as when the view
        // is set: the page reports the new address only once it commits.
        var targetDocument = documentOf(target)
        if (targetDocument !== scriptDocumentUrl) {
            scriptDocumentUrl = targetDocument
            invalidateScripts()
        }
        var script = "(function () { var current = new URL(" + JSON.stringify(current) + ");"
                + " if (location.href !== current.href || window.origin !== current.origin) return false;"
                + " location.assign(" + JSON.stringify(target) + "); return true; })()"
        // Pending until loading starts or the address changes; a page that
        // declines, or does nothing within a second, leaves it to the view.
        pageNavigationPending = generation
        pageNavigationUrl = url
        leavingDocument = sameDocument(documentOf(current), targetDocument) ? "" : documentOf(current)
        pageNavigationTimer.restart()
        webView.runJavaScript(script, function (started) {
            if (started !== true && pageNavigationPending === generation)
                content.openPendingNavigationInView()
        })
    }

    // The page loaded again, unless the tab is on its way to another page:
    // a reload then would take the place of the navigation the reader asked
    // for, and the tab would stay where it was.
    function reloadPage() {
        if (leavingDocument !== "") {
            console.log("ContentView: no reload while another page is on its way")
            return
        }
        reloadView()
    }

    function reloadView() {
        reloadPending = true
        webView.reload()
    }

    function openPendingNavigationInView() {
        if (pageNavigationPending === 0 || pageNavigationPending !== navigationGeneration)
            return
        pageNavigationPending = 0
        pageNavigationTimer.stop()
        loadedDocument = ""
        leavingDocument = ""
        webView.url = pageNavigationUrl
    }

    Timer {
        id: pageNavigationTimer
        interval: 1000
        onTriggered: {
            if (content.pageNavigationPending !== 0)
                console.warn("ContentView: the page did not start its navigation; the view opens " + content.pageNavigationUrl)
            content.openPendingNavigationInView()
        }
    }

    function openBookSection(language, bookOfCatalog, itemPath) {
        var model = tabStatus.newUrlCreator()
        model.queryType = UrlCreator.OpenBook
        model.language = language
        model.catalogTab = bookOfCatalog
        model.itemPath = itemPath
        var pageStatus = tabStatus.pageStatus
        if (pageStatus && pageStatus.type === UrlCreator.OpenBook && typeof pageStatus.canSeekSection === "function"
                && pageStatus.canSeekSection(model) && pageLogic && typeof pageLogic.seekSection === "function") {
            pageLogic.seekSection(model.getSectionCode())
        } else {
            console.log("ContentView::openBookSection: " + model.url)
            navigate(model.url)
        }
        model.destroy()
    }

    // A new window the reader asked for (a middle click, the context menu)
    // becomes a new tab (none at the limit); another site's address opens no
    // tab. One the page asks for on its own opens nothing.
    function openNewView(request) {
        var requested = request.requestedUrl
        if (!request.userInitiated) {
            console.warn("ContentView: a new window the page asked for on its own refused: " + requested)
            return
        }
        if (!tabStatus.acceptNavigation(requested, true, TabStatus.ReaderNavigation))
            return
        var tabControl = Tarnolix.tabControl
        var tab = tabControl ? tabControl.addTab() : null
        if (!tab)
            return
        // The new tab's own profile serves the page, so the URL is opened
        // there instead of adopting the page made in this tab's profile.
        tab.openUrl(requested)
    }

    function handleBookAccessRevoked() {
        invalidateScripts()
        showTimer.stop()
        contextMenuLoader.source = ""
        webView.opacity = 0
        webView.stop()
        tabStatus.bookMode = false
        tabStatus.openBasePage()
    }

    // --- context menu ---

    // Loaded on the tab's first context menu and kept; later requests reuse it.
    function openContextMenu(request) {
        request.accepted = true
        if (!contextMenuLoader.item) {
            contextMenuLoader.setSource("WebContextMenu.qml", {
                "tabStatus": Qt.binding(function () { return content.tabStatus }),
                "webView": webView,
                "runScript": content.runScript
            })
        }
        var menu = contextMenuLoader.item
        menu.request = request
        menu.openContextMenu()
    }

    Loader {
        id: contextMenuLoader
        objectName: "contextMenuLoader"
        anchors.fill: parent
    }
    Connections {
        target: contextMenuLoader.item
        function onExportAllFavoritesClicked() { content.exportAllFavoritesClicked() }
    }

    // --- page logic ---

    function logicFileOf(pageType) {
        switch (pageType) {
        case UrlCreator.OpenBook: return "OpenBookLogic.qml"
        case UrlCreator.OpenBookCover: return "OpenBookCoverLogic.qml"
        case UrlCreator.OpenAuthor: return "OpenAuthorLogic.qml"
        case UrlCreator.NewTab: return "NewTabLogic.qml"
        case UrlCreator.FTSearch: return "FTSearchLogic.qml"
        case UrlCreator.WBWSearch: return "WBWSearchLogic.qml"
        case UrlCreator.GlossarySearch: return "GlossarySearchLogic.qml"
        case UrlCreator.Glossary: return "GlossaryLogic.qml"
        case UrlCreator.Converter: return "ConverterLogic.qml"
        case UrlCreator.Favorites: return "FavoritesLogic.qml"
        case UrlCreator.FavoritesSearch: return "FavoritesSearchLogic.qml"
        case UrlCreator.Redirect: return ""
        }
        console.warn("Invalid page type: " + pageType)
        return ""
    }

    function unloadPageLogic() { logicLoader.source = "" }

    function updatePageLogic() {
        needShowBusyIndicator = false
        var file = logicFileOf(tabStatus.pageType)
        if (file === "") {
            console.log("Page logic delete")
            logicLoader.source = ""
            return
        }
        var source = "qrc:/TabItem/PageLogic/" + file
        if (logicLoader.source.toString() !== source) {
            console.log("Page logic changed to " + file)
            logicLoader.setSource(source, { "tabItem": tabStatus.tabItem, "tabStatus": tabStatus })
        }
    }

    Loader {
        id: logicLoader
        onLoaded: {
            if (item && item.status)
                item.status.initialize()
        }
    }

    property bool lastUrlHasFragment: false
    Connections {
        target: content.tabStatus
        function onUrlChanged() {
            content.updatePageLogic()
            var hasFragment = content.tabStatus.urlHasFragment
            if (hasFragment && !content.lastUrlHasFragment) {
                // An anchor jump inside a page: its loading may never end.
                webView.opacity = 1
                showTimer.stop()
            }
            content.lastUrlHasFragment = hasFragment
        }
    }

    // --- page visibility ---

    function pageKindIsNewTab() { return tabStatus && tabStatus.pageType === UrlCreator.NewTab }

    // `url`: the address whose load started or ended, when the engine says.
    function handleLoadingChanged(loading, url) {
        reloadPending = false
        busyLoading = loading && !isNewTabAddress(url !== undefined ? url : webView.url)
        if (!loading) {
            // Either address may name the document left: the engine reports
            // the end of its load with its own, or commits it for a moment.
            var ended = url !== undefined && isAbandoned(url) ? url : webView.url
            if (isAbandoned(ended)) {
                console.warn("ContentView: a stale load ended, of " + ended + "; the view "
                             + (webView.loading ? "loads " : "shows ") + webView.url)
                return
            }
            abandonedDocument = ""
            leavingDocument = ""
        }
        if (loading) {
            pageNavigationPending = 0
            pageNavigationTimer.stop()
            loadedDocument = ""
        } else {
            loadedDocument = documentOf(webView.url)
        }
        newTabPresentationGeneration += 1
        var generation = newTabPresentationGeneration
        if (loading) {
            webView.opacity = tabStatus.urlHasFragment ? 1 : 0
            showTimer.stop()
            return
        }
        var pageStatus = pageLogic && pageLogic.status ? pageLogic.status : null
        if (pageKindIsNewTab()) {
            var document = documentGeneration
            var url = webView.url.toString()
            var stillCurrent = function () {
                return generation === newTabPresentationGeneration && document === documentGeneration
                        && url === webView.url.toString() && !webView.loading && pageKindIsNewTab()
            }
            webView.opacity = 0
            showTimer.stop()
            webView.updateCompactLayout(function () {
                if (!stillCurrent())
                    return
                runScript(newTabShowScript, function (result) {
                    if (!stillCurrent())
                        return
                    if (result === true)
                        webView.opacity = 1
                    else
                        console.warn("New tab preparation failed; keeping the dark placeholder")
                })
            })
            if (pageStatus)
                pageStatus.initializePage()
            return
        }
        webView.updateCompactLayout()
        if (pageStatus)
            pageStatus.initializePage()
        showTimer.restart()
    }

    Timer {
        id: showTimer
        interval: 100
        onTriggered: webView.opacity = 1
    }

    // --- zoom, colour mode, content settings, interface language ---

    function setZoomFactor(zoomFactor) {
        Tarnolix.settings.zoomFactor = zoomFactor
        webView.setZoomFactor()
    }

    onVisibleChanged: {
        if (visible)
            webView.setZoomFactor()
    }

    Connections {
        target: Tarnolix
        function onCurrentColorModeChanged() {
            if (content.pageKind === UrlCreator.InvalidQuery || webView.loading)
                return
            webView.runJavaScript("setColorMode(\"" + Constants.convertColorModeToString(Tarnolix.currentColorMode) + "\")")
        }
    }

    function contentSettingChanged(shown, cssClass) {
        webView.runJavaScript((shown ? "showContent" : "hideContent") + "(\"" + cssClass + "\")")
    }

    Connections {
        target: Tarnolix.settings
        function onShowSanskritChanged() { content.contentSettingChanged(Tarnolix.settings.showSanskrit, "hide-sanskrit") }
        function onShowDiacriticChanged() { content.contentSettingChanged(Tarnolix.settings.showDiacritic, "hide-diacritic") }
        function onShowWordByWordChanged() { content.contentSettingChanged(Tarnolix.settings.showWordByWord, "hide-word-by-word") }
        function onShowTranslateChanged() { content.contentSettingChanged(Tarnolix.settings.showTranslate, "hide-translate") }
        function onShowCommentChanged() { content.contentSettingChanged(Tarnolix.settings.showComment, "hide-comment") }
    }

    Connections {
        target: Tarnolix.translatorMngr
        // The pages are generated in the interface language.
        function onLanguageChanged() { content.reloadView() }
    }

    // --- book mode keeping the reading position ---

    property bool restoreRunning: false
    property real lastContentHeight: 0
    property int unchangedTicks: 0

    function changeBookMode() {
        if (webView.scrollPosition.y > 2000 && !restoreRunning) {
            runScript("saveScrollPosition()", function () {
                tabStatus.bookMode = !tabStatus.bookMode
                lastContentHeight = 0
                unchangedTicks = 0
                restoreRunning = true
            })
        } else {
            tabStatus.bookMode = !tabStatus.bookMode
        }
    }

    Timer {
        interval: 1
        repeat: true
        running: content.restoreRunning && content.visible && !webView.loading
        onTriggered: {
            var height = webView.contentsSize.height
            if (height !== content.lastContentHeight) {
                content.runScript("restoreScrollPosition()")
                content.lastContentHeight = height
                content.unchangedTicks = 0
            } else if (++content.unchangedTicks > 100) {
                content.runScript("removeSavedScrollPosition()")
                content.restoreRunning = false
            }
        }
    }

    // The hand-over report of a language change; no hand-over ever runs
    // with this web view.
    function languageSectionReady(generation, success) {}

    ContentWebView {
        id: webView
        anchors.fill: parent
        contentView: content
        onUrlChanged: {
            if (content.isAbandoned(url))
                return
            // A navigation within the page (a fragment) loads nothing.
            content.pageNavigationPending = 0
            var document = content.documentOf(url)
            if (content.leavingDocument !== "" && !content.sameDocument(document, content.leavingDocument))
                content.leavingDocument = ""
            if (document !== content.scriptDocumentUrl) {
                content.scriptDocumentUrl = document
                content.invalidateScripts()
            }
            if (!loading && document !== content.loadedDocument)
                content.watchForUnreportedLoad()
        }
    }

    // The engine reports one end for loads that overlap: when a failed load
    // ends after the next navigation has started, that navigation's own end
    // is never reported and its page would stay hidden. A new address with
    // no load under way is therefore watched until the engine reports a
    // load (the usual case) or the page itself has loaded at that address.
    property int unreportedLoadChecks: 0
    readonly property string loadedAddressScript:
        "document.readyState === 'complete' ? location.href : ''"

    function watchForUnreportedLoad() {
        unreportedLoadChecks = 0
        unreportedLoadTimer.restart()
    }

    function loadUnreported(address) {
        return !webView.loading && address !== "" && address === webView.url.toString()
                && documentOf(address) !== loadedDocument
    }

    Timer {
        id: unreportedLoadTimer
        interval: 100
        onTriggered: {
            var address = webView.url.toString()
            if (!content.loadUnreported(address))
                return
            content.runScript(content.loadedAddressScript, function (loadedAddress) {
                if (!content.loadUnreported(address))
                    return
                if (loadedAddress === address) {
                    console.warn("ContentView: the engine reported no end of loading " + address)
                    content.handleLoadingChanged(false)
                } else if (++content.unreportedLoadChecks < 100) {
                    unreportedLoadTimer.restart()
                }
            })
        }
    }

    // --- busy indicator ---

    // A load under way, unless of the new-tab page. The tab's page kind
    // still names the page left until the new page's request arrives: an
    // indicator started meanwhile for the new-tab page would flash up and
    // then fade over it.
    property bool busyLoading: false

    // The new-tab page's host word is its page kind's name, as every kind's.
    function isNewTabAddress(url) {
        var host = /^tarnolix:\/\/([^.\/?#]*)\./i.exec(url.toString())
        return host !== null && host[1].toLowerCase() === "newtab"
    }

    // The view is gone in a closed tab, before the tab itself.
    readonly property bool busyWanted: (needShowBusyIndicator || (webView !== null && busyLoading)) && !pageKindIsNewTab()
                                       && !(tabStatus && tabStatus.urlHasFragment)
    onBusyWantedChanged: {
        if (busyWanted) {
            busyFade.stop()
            busyStop.stop()
            busy.opacity = 1
            busy.running = true
        } else {
            busyFade.start()
            busyStop.start()
        }
    }

    LoaderBlack {
        id: busy
        objectName: "busyIndicator"
        running: false
        x: webView ? Math.floor(webView.x + (webView.width - width) / 2) : 0
        y: webView ? Math.floor(webView.y + (webView.height - height) / 2) : 0
        NumberAnimation on opacity {
            id: busyFade
            running: false
            from: 1
            to: 0
            duration: 100
        }
    }
    Timer {
        id: busyStop
        interval: 100
        onTriggered: busy.running = false
    }
}
