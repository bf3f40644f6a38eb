// One tab's whole screen: its TabStatus bound to its web view, the catalogue
// panel with its splitter on the left, and on the right the search control
// and the content view. In book mode only the right part shows.
import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarnolix 1.0
import "BookCatalog"
import "SearchControl"

Control {
    id: tabItemRoot
    objectName: "tabItem"

    readonly property TabStatus status: ownStatus
    readonly property alias webView: contentView.webView
    readonly property alias activeScriptCount: contentView.activeScriptCount
    property alias needShowBusyIndicator: contentView.needShowBusyIndicator
    property alias selectBooksButtonChecked: searchControl.selectBooksButtonChecked
    readonly property alias presentationContent: contentView
    property alias presentationActive: contentView.presentationActive
    property var presentationAnchor: null
    readonly property bool presentationCatalogReady: !catalogPanel.visible || bookCatalog.presentationReady
    readonly property alias catalogWidth: catalogPanel.width
    readonly property alias bookCatalog: bookCatalog
    readonly property var curTreeBookCatalog: bookCatalog.curTreeBookCatalog

    signal exportAllFavoritesClicked()

    readonly property int minCatalogWidth: Math.ceil(dp * 288)
    readonly property int maxCatalogWidth: Math.min(Math.floor(dp * 488),
                                                    Math.max(minCatalogWidth, width - Math.ceil(dp * 320)))

    TabStatus {
        id: ownStatus
        tabItem: tabItemRoot
        // A closed tab's view goes before the tab (TabControl.closeTab): then
        // nothing loads or has focus, and the address stays as it was.
        pageLoading: contentView.webView ? contentView.pageLoading : false
        webViewActiveFocus: contentView.webView ? contentView.webView.activeFocus : false
        url: {
            if (!contentView.webView)
                return ownStatus.url
            var url = contentView.webView.url
            console.log("TabItem url binding: " + url)
            return contentView.isAbandoned(url) ? ownStatus.url : url
        }
        pageLogic: contentView.pageLogic
        pageStatus: contentView.pageLogic ? contentView.pageLogic.status : null
        language: {
            switch (catalog) {
            case Constants.EnglishCatalog: return Constants.English
            case Constants.RussianCatalog: return Constants.Russian
            case Constants.SanskritCatalog: return Constants.Sanskrit
            case Constants.WordByWordCatalog: return catalogLanguage
            case Constants.GlossaryCatalog: return Constants.glossaryLanguage
            case Constants.ConverterCatalog:
            case Constants.FavoritesCatalog:
                return lastBookCatalogLanguage
            }
            console.warn("Invalid catalog(0x16168591)")
            return Constants.InvalidLanguage
        }
    }

    // Before the tab is destroyed, once it is out of its window: its page
    // logic goes, then its web view, at once, while the view's QML context
    // stands. Deleted with the tab, the view would go after that context and
    // crash on a page's answer to a script it still owes.
    function releasePage() {
        contentView.unloadPageLogic()
        Tarnolix.deleteWebViewsOf(tabItemRoot)
    }
    function openUrl(url) { contentView.openUrl(url) }
    function openBookSection(language, bookOfCatalog, itemPath) { contentView.openBookSection(language, bookOfCatalog, itemPath) }
    function runScript(script, callback) { contentView.runScript(script, callback) }
    function reloadPage() { contentView.reloadPage() }
    function languageSectionReady(generation, success) { contentView.languageSectionReady(generation, success) }
    function setZoomFactor(zoomFactor) { contentView.setZoomFactor(zoomFactor) }
    function selectBookCatalog(catalog, language) { selectSearchCatalog(catalog, language, UrlCreator.FTSearch) }

    function selectSearchCatalog(selectedCatalog, language, resultType) {
        var scopeChanged = ownStatus.catalog !== selectedCatalog
                || (selectedCatalog === Constants.WordByWordCatalog && ownStatus.catalogLanguage !== language)
        var pageType = ownStatus.pageType
        var searchPage = pageType === UrlCreator.FTSearch || pageType === UrlCreator.WBWSearch
                || pageType === UrlCreator.GlossarySearch || pageType === UrlCreator.FavoritesSearch
        var incompatible = searchPage && (pageType !== resultType || ownStatus.pageLanguage !== language)
        ownStatus.catalog = selectedCatalog
        if (selectedCatalog === Constants.WordByWordCatalog)
            ownStatus.catalogLanguage = language
        else if (resultType === UrlCreator.FTSearch)
            ownStatus.lastBookCatalogLanguage = language
        if (scopeChanged) {
            searchControl.resetCatalogScope()
            if (incompatible)
                ownStatus.openBasePage()
        }
    }

    // Book mode is entered only on an open book, and can always be left.
    function changeBookMode() {
        if (ownStatus.pageType !== UrlCreator.OpenBook && !ownStatus.bookMode)
            return
        contentView.changeBookMode()
    }

    function setFocusToSearchControl() {
        searchControl.setFocusToSearchField()
    }

    background: Rectangle { color: tabItemRoot.palette.window }

    Item {
        id: catalogPanel
        objectName: "catalogPanel"
        width: Math.ceil(dp * 288)
        height: parent.height
        visible: !ownStatus.bookMode

        BookCatalog {
            id: bookCatalog
            anchors.fill: parent
            tabStatus: ownStatus
        }
    }

    Rectangle {
        id: splitter
        objectName: "splitter"
        visible: catalogPanel.visible
        x: catalogPanel.width - width / 2
        z: 1
        width: Math.max(1, Math.round(dp))
        height: parent.height
        color: Constants.lightBlack

        MouseArea {
            id: grabArea
            objectName: "splitterGrabArea"
            width: Math.ceil(dp * 24)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            cursorShape: Qt.SplitHCursor
            onPositionChanged: {
                if (!pressed)
                    return
                var x = mapToItem(tabItemRoot, mouse.x, mouse.y).x
                catalogPanel.width = Math.round(Math.max(tabItemRoot.minCatalogWidth, Math.min(tabItemRoot.maxCatalogWidth, x)))
            }
        }
    }

    Item {
        id: rightPart
        objectName: "rightPart"
        x: ownStatus.bookMode ? 0 : catalogPanel.width
        width: tabItemRoot.width - x
        height: tabItemRoot.height

        SearchControl {
            id: searchControl
            width: parent.width
            visible: !ownStatus.bookMode
            tabStatus: ownStatus
            catalogTreeHelper: (bookCatalog.curTreeBookCatalog && bookCatalog.curTreeBookCatalog.catalogTreeHelper) || null
        }

        ContentView {
            id: contentView
            tabStatus: ownStatus
            y: searchControl.visible ? searchControl.height : 0
            width: Math.floor(parent.width)
            height: {
                var bar = rightPart.viewControl
                var bottom = parent.height - (bar && bar.visible ? bar.height : 0)
                var bookInfo = rightPart.bookInfo
                if (bookInfo && bookInfo.visible)
                    bottom = Math.min(bottom, bookInfo.y)
                var linkedBooks = rightPart.linkedBooks
                if (linkedBooks && linkedBooks.visible)
                    bottom = Math.min(bottom, linkedBooks.y)
                return Math.max(0, Math.floor(bottom - y))
            }
            onExportAllFavoritesClicked: tabItemRoot.exportAllFavoritesClicked()
        }

        // The panels slide up from the bar's top by their progress.
        property real bookInfoProgress: 0
        property real linkedBooksProgress: 0

        // The panels are made when first asked for: most tabs never show
        // them, and the first tab's would be made on the way to its first page.
        readonly property Item bookInfo: bookInfoLoader.item
        readonly property Item linkedBooks: linkedBooksLoader.item

        Loader {
            id: bookInfoLoader
            objectName: "bookInfoLoader"
            active: false
            sourceComponent: Component {
                BookInfo {
                    tabStatus: ownStatus
                    width: rightPart.width
                    y: viewControlLoader.y - height * rightPart.bookInfoProgress
                    visible: y !== viewControlLoader.y
                    onCloseClicked: rightPart.state = ""
                }
            }
        }
        Loader {
            id: linkedBooksLoader
            objectName: "linkedBooksLoader"
            active: false
            sourceComponent: Component {
                LinkedBooks {
                    tabStatus: ownStatus
                    width: rightPart.width
                    maximumHeight: 0.6 * rightPart.height
                    y: viewControlLoader.y - height * rightPart.linkedBooksProgress
                    visible: y !== viewControlLoader.y
                    onCloseClicked: rightPart.state = ""
                }
            }
        }
        // The bar too, once the tab first shows a page that has it: a book or
        // a glossary search.
        readonly property Item viewControl: viewControlLoader.item
        readonly property bool viewControlWanted: ownStatus.pageStatusType === UrlCreator.OpenBook
                                                  || ownStatus.pageType === UrlCreator.GlossarySearch
        onViewControlWantedChanged: {
            if (viewControlWanted)
                viewControlLoader.active = true
        }
        Component.onCompleted: {
            if (viewControlWanted)
                viewControlLoader.active = true
        }
        Loader {
            id: viewControlLoader
            objectName: "viewControlLoader"
            width: parent.width
            height: Math.ceil(dp * 40)
            y: parent.height - height
            active: false
            sourceComponent: Component {
                ViewControl {
                    tabStatus: ownStatus
                    visible: enabled
                    bookInfoVisible: rightPart.bookInfo !== null && rightPart.bookInfo.visible
                                     && rightPart.state === "showBookInfo"
                    linkedBooksVisible: rightPart.linkedBooks !== null && rightPart.linkedBooks.visible
                                        && rightPart.state === "showLinkedBooks"
                    onBookInfoRequested: {
                        if (rightPart.state !== "showBookInfo") {
                            bookInfoLoader.active = true
                            rightPart.bookInfo.init()
                            rightPart.state = "showBookInfo"
                        } else {
                            rightPart.state = ""
                        }
                    }
                    onLinkedBooksRequested: {
                        if (rightPart.state !== "showLinkedBooks") {
                            linkedBooksLoader.active = true
                            rightPart.linkedBooks.init()
                            rightPart.state = "showLinkedBooks"
                        } else {
                            rightPart.state = ""
                        }
                    }
                }
            }
        }

        states: [
            State {
                name: "showBookInfo"
                PropertyChanges { target: rightPart; bookInfoProgress: 1 }
            },
            State {
                name: "showLinkedBooks"
                PropertyChanges { target: rightPart; linkedBooksProgress: 1 }
            }
        ]
        transitions: Transition {
            reversible: true
            NumberAnimation {
                properties: "bookInfoProgress,linkedBooksProgress"
                duration: 300
                easing.type: Easing.OutQuad
            }
        }
    }

    // A shown panel closes on every URL change, section change and tab switch.
    function closePanels() { rightPart.state = "" }
    Connections {
        target: ownStatus
        function onUrlChanged() { tabItemRoot.closePanels() }
    }
    onVisibleChanged: closePanels()
    Connections {
        target: ownStatus.pageStatusType === UrlCreator.OpenBook ? ownStatus.pageStatus : null
        ignoreUnknownSignals: true
        function onCurrentSectionChanged() { tabItemRoot.closePanels() }
    }

    SearchStepShortcuts {
        id: searchSteps
        objectName: "searchSteps"
        tabStatus: ownStatus
        active: tabItemRoot.visible
    }

    state: ownStatus.bookMode ? "bookMode" : ""
    states: State { name: "bookMode" }
}
