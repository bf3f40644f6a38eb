// The AI view's scripts, in the page's main world and in this order: the
// bootstrap built by the program, then (after the page has loaded) the chat
// page and its responsive layout.
import QtQuick 2.15
import QtWebEngine 1.10

QtObject {
    id: holder

    // The bootstrap's text; the view copies its current one in.
    property string bootstrapSource: ""

    readonly property list<WebEngineScript> scripts: [
        WebEngineScript {
            name: "tarnolixBootstrap"
            sourceCode: holder.bootstrapSource
            injectionPoint: WebEngineScript.DocumentReady
            worldId: WebEngineScript.MainWorld
        },
        WebEngineScript {
            name: "tarnolixDesktopChat"
            sourceUrl: "qrc:/Ai/DesktopChatBundle.js"
            injectionPoint: WebEngineScript.Deferred
            worldId: WebEngineScript.MainWorld
        },
        WebEngineScript {
            name: "tarnolixAiResponsive"
            sourceUrl: "qrc:/Ai/AiResponsive.js"
            injectionPoint: WebEngineScript.Deferred
            worldId: WebEngineScript.MainWorld
        }
    ]
}
