// The AI chat view: the chat site in a web view of its own (a persistent
// profile in the account's folder), with the program's bootstrap, the chat
// page and its responsive layout injected. Book links of the maker's web
// site are handed to the main window (openNativeSource) instead of loading
// here; pages of other origins (another port of the chat's host too) open in
// the system browser. A new token or interface language reloads the chat; a
// new zoom only rescales its text.
import QtQuick 2.15
import QtWebEngine 1.10
import Tarnolix 1.0

Rectangle {
    id: aiView
    objectName: "aiView"

    signal openNativeSource(url sourceUrl)

    readonly property TarnolixApp tarnolix: Tarnolix
    property bool started: false
    readonly property url serviceUrl: Tarnolix.aiChat.serviceUrl
    readonly property string languageCode: Tarnolix.translatorMngr.language === TarnolixConstants.English ? "en" : "ru"
    readonly property real aiTextScale: Tarnolix.aiChat.textScale(Tarnolix.webviewZoomFactor)
    readonly property string colorMode: "light"
    readonly property string bootstrapScript: Tarnolix.aiChat.bootstrapScript(Tarnolix.api.token, {
        "id": Tarnolix.user.id,
        "email": Tarnolix.user.email,
        "name": Tarnolix.user.name,
        "lastName": Tarnolix.user.lastName,
        "spiritualName": Tarnolix.user.spiritualName,
        "subscribeLevel": Tarnolix.user.subscribeLevel,
        "aiAccess": Tarnolix.user.aiAccess
    }, languageCode, aiTextScale, colorMode)
    readonly property alias webView: webView

    color: Constants.lightGray

    function installScripts() {
        if (!scriptsLoader.item)
            return
        scriptsLoader.item.bootstrapSource = bootstrapScript
        webView.userScripts = scriptsLoader.item.scripts
    }

    function start() {
        if (started || !scriptsLoader.item)
            return
        installScripts()
        started = true
        webView.url = serviceUrl
    }

    function reloadChat() {
        installScripts()
        if (started)
            webView.reload()
    }

    Loader {
        id: scriptsLoader
        source: "AiWebEngineScriptsQt5.qml"
        onLoaded: {
            aiView.installScripts()
            aiView.start()
        }
    }

    WebEngineView {
        id: webView
        objectName: "aiWebView"
        anchors.fill: parent
        url: "about:blank"
        backgroundColor: "transparent"
        zoomFactor: 1.0
        settings.autoLoadIconsForPage: false
        profile: Tarnolix.aiChat.profile()

        // Book links go to the reader; the view stays on the chat's origin.
        onNavigationRequested: function (request) {
            if (Tarnolix.aiChat.isBookLink(request.url)) {
                request.action = WebEngineNavigationRequest.IgnoreRequest
                aiView.openNativeSource(request.url)
            } else if (!Tarnolix.aiChat.acceptNavigation(request.url, request.isMainFrame)) {
                request.action = WebEngineNavigationRequest.IgnoreRequest
            }
        }
        // A certificate the system does not trust is refused, never waved through.
        onCertificateError: function (error) {
            console.warn("AiView: certificate error", error.url, error.description)
            error.rejectCertificate()
        }
        onJavaScriptConsoleMessage: function (level, message, lineNumber, sourceID) {
            console.debug("[AI] (%1:%2) %3".arg(sourceID).arg(lineNumber).arg(message))
        }
    }

    Connections {
        target: Tarnolix.api
        function onTokenChanged() { aiView.reloadChat() }
    }
    Connections {
        target: Tarnolix.translatorMngr
        function onLanguageChanged() { aiView.reloadChat() }
    }
    onAiTextScaleChanged: {
        installScripts()
        if (started)
            webView.runJavaScript("window.__TARNOLIX_DESKTOP_TEXT_SCALE__ = " + aiTextScale + ";"
                                  + " document.documentElement.style.fontSize = '" + (16 * aiTextScale) + "px';"
                                  + " document.documentElement.classList.toggle('tarnolix-desktop-large-text', "
                                  + (aiTextScale > 1.001) + ");")
    }
    onVisibleChanged: {
        if (visible)
            start()
    }
    Component.onCompleted: {
        installScripts()
        start()
    }
}
