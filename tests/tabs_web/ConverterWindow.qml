import QtQuick 2.15
import Tarnolix 1.0
import "qrc:/"

// The left menu beside the tab area, as the main window holds them (without
// the main window's update dialogs), with a script runner for the current
// tab.
TarnolixWindow {
    id: root
    width: 1280
    height: 800
    visible: false

    property alias tabs: tabs
    property var lastResult
    property int results: 0

    // A script run at once in the current tab's page; its answer lands in
    // lastResult.
    function run(script) {
        tabs.currentTab.webView.runJavaScript(script, function (result) {
            root.lastResult = result
            root.results += 1
        })
    }

    LeftMenu {
        id: menu
        objectName: "leftMenu"
        width: Math.floor(48 * dp)
        height: parent.height
        currentTab: tabs.currentTab
    }

    TabControl {
        id: tabs
        x: Math.ceil(menu.width)
        width: parent.width - x
        height: parent.height
    }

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
