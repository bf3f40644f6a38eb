// The AI chat view from its start() to the chat page's ready mark
// (data-tarnolix-ready "true"), beside a bare web view (made at
// about:blank, as the program's view must be, then sent to the address)
// loading the same address with the chat page injected and nothing else of
// ours but two lines that hand it the token; interleaved in the same run,
// against the stand-in's chat site, each round a new view.
//
// Ours: qrc:/Ai/AiView.qml created in a window with the signed-in account's
// token and user, its persistent profile and the three scripts; timed from
// the creation (which calls start()) until the page reports ready. Bare: a
// WebEngineView with a persistent profile of its own in a temporary folder
// and the same memory cache. Both are asked "ready?" by the same 5 ms poll, one
// question at a time, and a view goes only once its last answer came.
// Sizes: the account with no conversations (sample) and with 300 (large:
// the chat list the page loads grows). Each side goes first in every other
// round. Goal, at both sizes: ours p50 <= 1.2x bare.
//
//   bench_aichat [--rounds N]

#include "api/TarnolixAPI.h"
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "app/UserObject.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/StandinProcess.h"
#include "bench/TabBench.h"
#include "tools/support/SignIn.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kTimeoutMs = 60000;

const char kWindow[] = R"QML(
import QtQuick 2.15
import QtQuick.Window 2.15
import QtWebEngine 1.10
import Tarnolix 1.0

Window {
    id: window
    width: 1100
    height: 720
    visible: true

    property string bareProfilePath
    property string bareToken
    property url serviceUrl: Tarnolix.aiChat.serviceUrl
    property var view: null
    property bool ready: false
    // Polls whose answer has not come: one at a time, and none left when a
    // view goes (an answer for a view being destroyed crashed the engine).
    property int pending: 0
    property var ours: Qt.createComponent("qrc:/Ai/AiView.qml")

    WebEngineProfile {
        id: bareProfile
        storageName: "BareChat"
        offTheRecord: false
        persistentStoragePath: window.bareProfilePath
        httpCacheType: WebEngineProfile.MemoryHttpCache
    }
    Component {
        id: bare
        WebEngineView {
            anchors.fill: parent
            // As the program's view, it starts at about:blank and is then
            // sent to the chat: the second navigation costs both sides.
            url: "about:blank"
            profile: bareProfile
            userScripts: [
                WebEngineScript {
                    sourceCode: "window.__TARNOLIX_DESKTOP_AUTH_TOKEN__ = " + JSON.stringify(window.bareToken)
                                + "; document.documentElement.classList.add('tarnolix-desktop');"
                    injectionPoint: WebEngineScript.DocumentReady
                    worldId: WebEngineScript.MainWorld
                },
                WebEngineScript {
                    sourceUrl: "qrc:/Ai/DesktopChatBundle.js"
                    injectionPoint: WebEngineScript.Deferred
                    worldId: WebEngineScript.MainWorld
                }
            ]
        }
    }

    Item { id: place; anchors.fill: parent }

    Timer {
        interval: 5
        repeat: true
        running: window.view !== null && !window.ready && window.pending === 0
        onTriggered: {
            var web = window.view.webView !== undefined ? window.view.webView : window.view
            window.pending += 1
            web.runJavaScript("document.documentElement && document.documentElement.dataset.tarnolixReady", function (r) {
                window.pending -= 1
                if (r === "true")
                    window.ready = true
            })
        }
    }

    // Creates the view (ours calls start() on completion); the timing starts before.
    function begin(oursSide) {
        ready = false
        if (oursSide) {
            view = ours.createObject(place, { "width": place.width, "height": place.height })
        } else {
            view = bare.createObject(place)
            view.url = serviceUrl
        }
    }
    function end() {
        if (view)
            view.destroy()
        view = null
    }
}
)QML";

// Adds `count` conversations to the account.
bool addConversations(const QString& chat, const QString& token, int count)
{
    QNetworkAccessManager network;
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request(QUrl(chat + QStringLiteral("/api/chats/messages")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("text"), QStringLiteral("Вопрос %1").arg(i)},
                                                          {QStringLiteral("chat_id"), QJsonValue::Null}})
                                    .toJson(QJsonDocument::Compact);
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        if (!bench::waitFor([&] { return reply->isFinished(); }, kTimeoutMs) || reply->error() != QNetworkReply::NoError)
            return false;
    }
    return true;
}

struct Figures
{
    std::vector<double> ours;
    std::vector<double> bare;
};

// One timed round of one side; -1 when the page never got ready.
double round(QObject* window, bool ours)
{
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(window, "begin", Q_ARG(QVariant, ours));
    const bool ready = bench::waitFor([&] { return window->property("ready").toBool(); }, kTimeoutMs);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    bench::waitFor([&] { return window->property("pending").toInt() == 0; }, kTimeoutMs);
    QMetaObject::invokeMethod(window, "end");
    // Let the old view go before the next round starts.
    bench::waitFor([] { return false; }, 100);
    return ready ? ms : -1;
}

void print(const char* size, const Figures& f)
{
    const bench::Percentiles ours = bench::percentiles(f.ours);
    const bench::Percentiles bare = bench::percentiles(f.bare);
    std::printf("%-7s ours p50 %7.1f ms  p90 %7.1f ms | bare p50 %7.1f ms  p90 %7.1f ms | p50 ratio %s  p90 ratio "
                "%.2fx\n",
                size, ours.p50, ours.p90, bare.p50, bare.p90, bench::ratioAtMost(ours.p50, bare.p50, 1.2).c_str(),
                bench::ratio(ours.p90, bare.p90));
}

int run(Tarnolix& app, const QJsonObject& environment, const QString& folder, int rounds)
{
    QString token;
    toolsupport::signIn(QStringLiteral("reader@tarnolix.invalid"), QStringLiteral("lamp-of-verses"),
                  [&](TarnolixAPIResult* result) {
                      if (result && result->isSuccess()) {
                          token = result->getToken();
                          app.user()->fromResult(result);
                      }
                  });
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in at the stand-in failed\n");
        return 1;
    }
    app.api()->setToken(token);

    const QmlEnginePtr engine = createQmlEngine(app);
    QQmlComponent component(engine.get());
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/bench/AiChatBench.qml")));
    std::unique_ptr<QObject> window(component.create());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->setProperty("bareProfilePath", folder + QStringLiteral("/bare-profile"));
    window->setProperty("bareToken", token);

    const QString chat = environment.value(QStringLiteral("TARNOLIX_AI_CHAT_URL")).toString();
    std::printf("AI chat view, start() to ready, %d rounds per side and size (interleaved), chat %s\n", rounds,
                qPrintable(chat));
    for (const auto& size : {std::pair<const char*, int>{"sample", 0}, std::pair<const char*, int>{"large", 300}}) {
        if (size.second > 0 && !addConversations(chat, token, size.second)) {
            std::fprintf(stderr, "could not add the conversations\n");
            return 1;
        }
        // A warm-up round of each: the engine's first page costs both alike.
        round(window.get(), true);
        round(window.get(), false);
        Figures figures;
        for (int i = 0; i < rounds; ++i) {
            // Each side first in every other round.
            double ours = -1;
            double bare = -1;
            if (i % 2 == 0) {
                ours = round(window.get(), true);
                bare = round(window.get(), false);
            } else {
                bare = round(window.get(), false);
                ours = round(window.get(), true);
            }
            if (ours < 0 || bare < 0) {
                std::fprintf(stderr, "a page did not get ready (ours %.0f, bare %.0f)\n", ours, bare);
                return 1;
            }
            figures.ours.push_back(ours);
            figures.bare.push_back(bare);
        }
        print(size.first, figures);
    }
    return bench::goalsExitStatus();
}

} // namespace

int main(int argc, char** argv)
{
    // Both sides' times spread wide (p90 up to twice the p50): at 15 rounds
    // the 300-chat median moved by 0.3x between runs on an idle machine.
    int rounds = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));

    QTemporaryDir folder;
    bench::StandinProcess standin(folder.path());
    // The environment must name the stand-in before the application reads it;
    // the server process needs no Qt application.
    if (!standin.start(QStringLiteral("books=5,sections=5,seed=1"))) {
        std::fprintf(stderr, "the stand-in server did not start\n");
        return 1;
    }
    const QJsonObject environment = standin.environment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        qputenv(it.key().toLatin1().constData(), it.value().toString().toUtf8());
    return bench::runInProgram(argc, argv, [&](Tarnolix& app) { return run(app, environment, folder.path(), rounds); });
}
