// The scripts every document of a tab's view gets at creation: the web
// channel client, the shared page script that connects to it once the
// document has loaded, and the guard that keeps both from documents of
// other schemes.
import QtQuick 2.15
import QtWebEngine 1.10

QtObject {
    readonly property list<WebEngineScript> scripts: [
        WebEngineScript {
            name: "qwebchannel"
            sourceUrl: "qrc:///qtwebchannel/qwebchannel.js"
            injectionPoint: WebEngineScript.DocumentCreation
            worldId: WebEngineScript.MainWorld
        },
        WebEngineScript {
            name: "myscript"
            sourceUrl: "qrc:///web/js/myscript.js"
            injectionPoint: WebEngineScript.DocumentCreation
            worldId: WebEngineScript.MainWorld
        },
        // In every frame, before any script of the document (the order of
        // these three among themselves is the engine's): a document of
        // another scheme, or any document in a frame, should one ever load,
        // loses the channel's transport and client, and cannot get them
        // back. The page script, whose header names the program's scheme,
        // is not put into it at all.
        WebEngineScript {
            name: "channelguard"
            sourceCode: "(function () { if (location.protocol === 'tarnolix:' && window === window.top) return;"
                        + " ['qt', 'QWebChannel', 'QWebChannelMessageTypes', 'QObject'].forEach(function (name) {"
                        + " try { delete window[name]; } catch (e) {}"
                        + " try { Object.defineProperty(window, name, { get: function () { return undefined; },"
                        + " set: function () {}, configurable: false }); }"
                        + " catch (e) { try { window[name] = undefined; } catch (f) {} } }); })();"
            injectionPoint: WebEngineScript.DocumentCreation
            worldId: WebEngineScript.MainWorld
            runOnSubframes: true
        }
    ]
}
