import QtQuick 2.15
import QtWebEngine 1.10
import QtWebChannel 1.0
import Tarnolix 1.0
import "qrc:/"

// A tab of the program showing a book beside a bare web view that shows the
// same page shell through a scheme handler of its own, with no page logic:
// the bare side appends the same section HTML by script.
TarnolixWindow {
    id: root
    width: 1280
    height: 1600
    visible: false

    property alias tabs: tabs
    property alias bare: bare
    property alias bareStatus: bareStatus
    property var opened: []
    // The bench's maker of the bare view's next section, and whether one is
    // due at the view's next scroll.
    property QtObject bareSections: null
    property bool bareSectionDue: false
    // While above 0, the bare view's height in place of the tab view's: the
    // tab's view is taller on the new-tab page than under a book's bar.
    property real bareHeight: 0
    // The last script answer, either view's.
    property var lastAnswer
    readonly property var logic: tabs.currentTab ? tabs.currentTab.presentationContent.pageLogic : null

    Connections {
        target: root.logic
        ignoreUnknownSignals: true
        function onPageOpened(success) { root.opened = root.opened.concat([success]) }
    }

    // Loads finished in each view: a load is over once its count moves, not
    // when a view's url has changed and its load has not begun yet.
    property int tabLoads: 0
    property int bareLoads: 0
    // Each view's page size reports: a size read after a navigation may
    // still be the page before's until the new page reports its own.
    property int tabSizeChanges: 0
    property int bareSizeChanges: 0
    Connections {
        target: tabs.currentTab ? tabs.currentTab.webView : null
        ignoreUnknownSignals: true
        function onLoadingChanged(loadRequest) {
            if (loadRequest.status === WebEngineView.LoadSucceededStatus)
                root.tabLoads += 1
        }
        function onContentsSizeChanged() { root.tabSizeChanges += 1 }
    }

    // Both sides' scripts run here; the answer count tells the driver
    // that a script has come back.
    property int answers: 0
    function runInTab(script) {
        tabs.currentTab.webView.runJavaScript(script, function (result) { root.lastAnswer = result; root.answers += 1 })
    }
    function runInBare(script) {
        bare.runJavaScript(script, function (result) { root.lastAnswer = result; root.answers += 1 })
    }

    TabControl {
        id: tabs
        width: parent.width
        height: 800
    }
    // Below the tab, the size of the tab's web view.
    WebEngineView {
        id: bare
        // The current tab's web view; null while there is none (a tab being
        // made or closed).
        readonly property Item tabView: tabs.currentTab ? tabs.currentTab.webView : null
        y: 800
        x: tabView ? tabView.mapToItem(null, 0, 0).x : 0
        width: tabView ? tabView.width : 0
        height: root.bareHeight > 0 ? root.bareHeight : tabView ? tabView.height : 0
        profile: WebEngineProfile { id: bareProfile; offTheRecord: true }
        // The page scripts and their channel, as every tab's view has them.
        webChannel: WebChannel { id: bareChannel }
        userScripts: bareScripts.item ? bareScripts.item.scripts : []
        // As the page logic does on scrolling, without its queue: the due
        // section is made and goes in by script.
        onLoadingChanged: {
            if (loadRequest.status === WebEngineView.LoadSucceededStatus)
                root.bareLoads += 1
        }
        onContentsSizeChanged: root.bareSizeChanges += 1
        onScrollPositionChanged: {
            if (!root.bareSectionDue)
                return
            root.bareSectionDue = false
            bare.runJavaScript("appendSection(\"" + root.bareSections.take() + "\")")
        }
        Component.onCompleted: {
            bareChannel.registerObjects({ "tabWebChannel": bareStatus.webChannel })
            bareStatus.setUpProfile(bareProfile)
        }
    }
    Loader {
        id: bareScripts
        source: "qrc:/TabItem/WebEngineScriptsQt5.qml"
    }

    TabStatus { id: bareStatus }

    Binding {
        target: Tarnolix
        property: "curTabStatus"
        value: tabs.currentTab ? tabs.currentTab.status : null
    }

    Component.onCompleted: {
        Tarnolix.mainWindowDPCalculate = root.dpCalculate
        Tarnolix.tabControl = tabs
        var tab = tabs.addTab()
        tab.status.openBasePage()
    }
}
