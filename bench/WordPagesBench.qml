import QtQuick 2.15
import QtWebEngine 1.10
import QtWebChannel 1.0
import Tarnolix 1.0
import "qrc:/"

// A tab of the program beside a bare web view whose profile the driver
// gives a scheme handler of its own, with no page logic: the bare side's
// page comes whole from that handler and is shown by script.
TarnolixWindow {
    id: root
    width: 1280
    height: 1600
    visible: false

    property alias tabs: tabs
    property alias bare: bare
    property alias bareProfile: bareProfile
    property alias bareStatus: bareStatus
    // Both sides' scripts run here; the answer count tells the driver
    // that a script has come back.
    property int answers: 0
    property var lastResult
    function answered(result) { root.lastResult = result; root.answers += 1 }
    function runInTab(script) { tabs.currentTab.webView.runJavaScript(script, answered) }
    function runInBare(script) { bare.runJavaScript(script, answered) }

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
        height: tabView ? tabView.height : 0
        profile: WebEngineProfile { id: bareProfile; offTheRecord: true }
        // The page scripts and their channel, as every tab's view has them.
        webChannel: WebChannel { id: bareChannel }
        userScripts: bareScripts.item ? bareScripts.item.scripts : []
        Component.onCompleted: {
            bareChannel.registerObjects({ "tabWebChannel": bareStatus.webChannel })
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
