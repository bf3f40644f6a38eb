import QtQuick 2.15
import QtQuick.Window 2.15
import QtWebEngine 1.10
import QtWebChannel 1.0
import Tarnolix 1.0

// A tab set up as the program's tab item sets it up: the tab follows the
// view's URL and loading state, the view registers the tab's web-channel
// object, takes the program's page scripts and hands the tab its profile,
// and "openUrl" loads a URL (any URL: the tab's navigation rule is the
// content view's, not this window's).
Window {
    id: root
    width: 900
    height: 600
    color: "#3a3c40"

    property alias tab: tab
    property alias view: view
    property var lastResult
    property int results: 0
    property int loads: 0
    property bool lastLoadOk: false

    function openUrl(url) { view.url = url }
    function runScript(script) {
        view.runJavaScript(script, function (result) { root.lastResult = result; root.results += 1 })
    }

    TabStatus {
        id: tab
        tabItem: root
        url: view.url
        pageLoading: view.loading
        language: Constants.Russian
    }

    WebEngineProfile {
        id: profile
        offTheRecord: true
    }

    WebChannel {
        id: channel
        Component.onCompleted: channel.registerObjects({ "tabWebChannel": tab.webChannel })
    }

    Loader {
        id: scripts
        source: "qrc:/TabItem/WebEngineScriptsQt5.qml"
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        profile: profile
        webChannel: channel
        // The program's own scripts, as every tab's view has them.
        userScripts: scripts.item ? scripts.item.scripts : []
        onLoadingChanged: {
            if (loadRequest.status !== WebEngineView.LoadStartedStatus) {
                root.lastLoadOk = loadRequest.status === WebEngineView.LoadSucceededStatus
                root.loads += 1
            }
        }
        Component.onCompleted: tab.setUpProfile(profile)
    }
}
