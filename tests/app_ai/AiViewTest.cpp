// The AI chat view: the bootstrap's text alone (origin check, JSON values,
// host-only cookie), the book-link rule and the origin rule; then, in the
// main window against the stand-in's chat site over TLS, the left menu's
// entry and the loading rules, what the page receives, text scale and
// reloads, an answered chat whose book link opens in the current tab while
// pages of other origins (another port of the chat's host too) open in the
// system browser, the cookie that goes to the chat's origin only, and the
// persistent profile.
#include "api/TarnolixAPI.h"
#include "app/AiChatSite.h"
#include "app/UserObject.h"
#include "core/LocationInfo.h"
#include "core/TranslatorMngr.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StandinServer.h"
#include "tests/support/StandinControl.h"
#include "tests/support/WindowTest.h"
#include "tests/tabs_web/BrowserStandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlListReference>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>
#include <QtWebEngine/QQuickWebEngineProfile>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace tarnolix::test;

namespace {

// A name that would break out of a script string, a template or an HTML text.
const QString kHostile = QStringLiteral("</script><img src=x onerror=\"window.__pwned=1\">`${1}' \" \\ \u2028 Ом");

// The bootstrap run in a bare script engine whose page is at `origin`.
struct BootstrapRun
{
    QJSEngine engine;
    QJSValue window;

    BootstrapRun(const QString& script, const QString& origin)
    {
        engine.installExtensions(QJSEngine::ConsoleExtension);
        engine.globalObject().setProperty(QStringLiteral("pageOrigin"), origin);
        const QJSValue stubs = engine.evaluate(QStringLiteral(R"JS(
            var window = this;
            window.location = { origin: pageOrigin };
            function storage() {
                var data = {};
                return { data: data,
                         getItem: function (k) { return k in data ? data[k] : null; },
                         setItem: function (k, v) { data[k] = String(v); } };
            }
            window.sessionStorage = storage();
            window.localStorage = storage();
            var document = { cookie: "", classes: [], listeners: 0,
                             documentElement: { style: {}, attributes: {},
                                                classList: { add: function (c) { document.classes.push(c); } },
                                                setAttribute: function (k, v) { this.attributes[k] = v; } },
                             addEventListener: function () { document.listeners++; } };
        )JS"));
        EXPECT_FALSE(stubs.isError()) << stubs.toString().toStdString();
        const QJSValue result = engine.evaluate(script);
        EXPECT_FALSE(result.isError()) << result.toString().toStdString();
        window = engine.globalObject();
    }
    QJSValue get(const QString& expression) { return engine.evaluate(expression); }
};

QVariantMap sampleUser(int id, const QString& name)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("email"), QStringLiteral("reader@tarnolix.invalid")},
            {QStringLiteral("name"), name},
            {QStringLiteral("lastName"), QStringLiteral("Reader")},
            {QStringLiteral("spiritualName"), QString()},
            {QStringLiteral("subscribeLevel"), QStringLiteral("full")},
            {QStringLiteral("aiAccess"), true}};
}

// Only the chat's whole origin gets anything; values arrive unchanged and
// run nothing; the cookie names no domain.
TEST(AiBootstrapScript, ActsOnlyOnTheChatOriginWithValuesAsTheyAre)
{
    AiChatSite& site = *app().aiChat();
    const QUrl chat = site.chatOrigin();
    ASSERT_EQ(chat.scheme(), QStringLiteral("https"));
    EXPECT_EQ(chat.toString(), QString::fromUtf8(qgetenv("TARNOLIX_AI_CHAT_URL")));
    EXPECT_EQ(site.serviceUrl().toString(), chat.toString() + QStringLiteral("/api/health"));
    const QString token = QStringLiteral("tok\"en</script>`${1}");
    const QString script = site.bootstrapScript(token, sampleUser(42, kHostile), QStringLiteral("en"), 1.2,
                                                QStringLiteral("light"));

    BootstrapRun page(script, chat.toString());
    EXPECT_EQ(page.get(QStringLiteral("window.__TARNOLIX_DESKTOP_AUTH_TOKEN__")).toString(), token);
    EXPECT_EQ(page.get(QStringLiteral("window.__TARNOLIX_DESKTOP_USER__.name")).toString(), kHostile);
    EXPECT_EQ(page.get(QStringLiteral("window.__TARNOLIX_DESKTOP_USER__.id")).toString(), QStringLiteral("42"));
    EXPECT_EQ(page.get(QStringLiteral("Object.keys(window.__TARNOLIX_DESKTOP_USER__).sort().join()")).toString(),
              QStringLiteral("ai_access,email,id,isAdmin,last_name,name,spiritual_name,subscribe_level"));
    EXPECT_FALSE(page.get(QStringLiteral("window.__TARNOLIX_DESKTOP_USER__.isAdmin")).toBool());
    EXPECT_TRUE(page.get(QStringLiteral("window.__pwned")).isUndefined());
    EXPECT_EQ(page.get(QStringLiteral("sessionStorage.getItem('tarnolix-desktop-api-token')")).toString(), token);
    EXPECT_EQ(page.get(QStringLiteral("document.cookie")).toString(),
              QStringLiteral("api_token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)) +
                  QStringLiteral("; Path=/; Secure; SameSite=None"))
        << "host-only: no Domain attribute";
    EXPECT_EQ(page.get(QStringLiteral("window.__TARNOLIX_DESKTOP_TEXT_SCALE__")).toNumber(), 1.2);
    EXPECT_EQ(page.get(QStringLiteral("document.documentElement.style.fontSize")).toString(), QStringLiteral("19.2px"));
    EXPECT_EQ(page.get(QStringLiteral("localStorage.getItem('language')")).toString(), QStringLiteral("en"));
    EXPECT_EQ(page.get(QStringLiteral("localStorage.getItem('tarnolix-color-mode')")).toString(), QStringLiteral("light"));
    EXPECT_EQ(page.get(QStringLiteral("localStorage.getItem('desktop-history-collapsed')")).toString(),
              QStringLiteral("false"));
    EXPECT_EQ(page.get(QStringLiteral("document.classes.join()")).toString(), QStringLiteral("tarnolix-desktop"));
    EXPECT_EQ(page.get(QStringLiteral("document.documentElement.attributes['data-theme']")).toString(),
              QStringLiteral("light"));

    // Another port, scheme or host of the same machine is another site.
    QUrl otherPort = chat;
    otherPort.setPort(chat.port() + 1);
    QUrl otherScheme = chat;
    otherScheme.setScheme(QStringLiteral("http"));
    QUrl otherHost = chat;
    otherHost.setHost(QStringLiteral("127.0.0.1"));
    for (const QUrl& origin : {otherPort, otherScheme, otherHost, QUrl(QStringLiteral("null"))}) {
        SCOPED_TRACE(origin.toString().toStdString());
        BootstrapRun other(script, origin.toString());
        EXPECT_TRUE(other.get(QStringLiteral("window.__TARNOLIX_DESKTOP_AUTH_TOKEN__")).isUndefined());
        EXPECT_TRUE(other.get(QStringLiteral("window.__TARNOLIX_DESKTOP_TEXT_SCALE__")).isUndefined());
        EXPECT_EQ(other.get(QStringLiteral("document.cookie")).toString(), QString());
        EXPECT_TRUE(other.get(QStringLiteral("localStorage.getItem('language')")).isNull());
    }

    // An empty token: no token, user, session key or cookie; the rest stays.
    BootstrapRun anonymous(site.bootstrapScript(QString(), sampleUser(0, QStringLiteral("A")), QStringLiteral("ru"),
                                                1.0, QStringLiteral("light")),
                           chat.toString());
    EXPECT_TRUE(anonymous.get(QStringLiteral("window.__TARNOLIX_DESKTOP_AUTH_TOKEN__")).isUndefined());
    EXPECT_TRUE(anonymous.get(QStringLiteral("window.__TARNOLIX_DESKTOP_USER__")).isUndefined());
    EXPECT_TRUE(anonymous.get(QStringLiteral("sessionStorage.getItem('tarnolix-desktop-api-token')")).isNull());
    EXPECT_EQ(anonymous.get(QStringLiteral("document.cookie")).toString(), QString());
    EXPECT_EQ(anonymous.get(QStringLiteral("localStorage.getItem('language')")).toString(), QStringLiteral("ru"));
    EXPECT_EQ(anonymous.get(QStringLiteral("document.documentElement.style.fontSize")).toString(), QStringLiteral("16px"));

    // A user id of 0 is passed as an empty text.
    BootstrapRun nobody(site.bootstrapScript(QStringLiteral("t"), sampleUser(0, QStringLiteral("A")),
                                             QStringLiteral("ru"), 1.0, QStringLiteral("light")),
                        chat.toString());
    EXPECT_EQ(nobody.get(QStringLiteral("window.__TARNOLIX_DESKTOP_USER__.id")).toString(), QString());
}

TEST(AiBootstrapScript, TextScaleKeepsToOneAndAHalf)
{
    const struct
    {
        double zoom;
        double scale;
    } cases[] = {{0.5, 1.0}, {0.8, 1.0}, {1.0, 1.0}, {1.2, 1.2}, {1.5, 1.5}, {2.0, 1.5}};
    for (const auto& c : cases)
        EXPECT_EQ(AiChatSite::textScale(c.zoom), c.scale) << c.zoom;
}

// The chat site's record with one origin set by `setting` (its environment
// override `variable` set aside meanwhile).
std::unique_ptr<AiChatSite> siteWith(const char* setting, const char* variable, const QString& origin)
{
    const QByteArray saved = qgetenv(variable);
    qunsetenv(variable);
    QSettings settings(appTestRoot() + QStringLiteral("/site.ini"), QSettings::IniFormat);
    settings.clear();
    settings.setValue(QLatin1String(setting), origin);
    auto site = std::make_unique<AiChatSite>(&settings, app().locationInfo());
    qputenv(variable, saved);
    return site;
}

// Book and section pages of the web site's own origin; nothing else.
TEST(AiBookLinks, OnlyBookPagesOfTheWebSiteOrigin)
{
    const auto record = siteWith("Servers/webSite", "TARNOLIX_WEB_SITE_URL", QStringLiteral("https://site.tarnolix.invalid"));
    const AiChatSite& site = *record;

    const struct
    {
        const char* url;
        bool book;
    } cases[] = {
        {"https://site.tarnolix.invalid/ru/books/dipa-samhita", true},
        {"https://www.site.tarnolix.invalid/en/books/dipa-samhita/chapter-1.verse-2", true},
        {"https://SITE.tarnolix.invalid/st/books/dipa-samhita-mula/1?x=1#v", true},
        {"https://site.tarnolix.invalid:443/ru/books/a", true},
        {"http://site.tarnolix.invalid/ru/books/dipa-samhita", false},
        {"https://site.tarnolix.invalid:8443/ru/books/dipa-samhita", false},
        {"https://api.site.tarnolix.invalid/ru/books/dipa-samhita", false},
        {"https://site.tarnolix.invalid/ru/books/", false},
        {"https://site.tarnolix.invalid/ru/books/a/", false},
        {"https://site.tarnolix.invalid/ru/books/a/b/c", false},
        {"https://site.tarnolix.invalid/de/books/a", false},
        {"https://site.tarnolix.invalid/ru/book/a", false},
        {"https://site.tarnolix.invalid/terms-of-use.html", false},
        {"https://ai.tarnolix.invalid/ru/books/a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(site.isBookLink(QUrl(QString::fromLatin1(c.url))), c.book) << c.url;
}

// The view loads only the chat's origin: another port, scheme or host of
// the same machine is another site, which opens in the system browser when
// the page goes there, and nowhere from a frame.
TEST(AiNavigation, OnlyTheChatsOriginLoadsInTheView)
{
    const auto record = siteWith("Servers/aiChat", "TARNOLIX_AI_CHAT_URL", QStringLiteral("https://ai.tarnolix.invalid"));
    const AiChatSite& site = *record;
    BrowserStandIn browser({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                            QStringLiteral("file")});
    const auto accept = [&site](const QUrl& url, bool mainFrame) { return site.acceptNavigation(url, mainFrame); };
    expectNavigationRule(browser, accept,
                         {
                             {"https://ai.tarnolix.invalid/", true, true, false},
                             {"https://AI.tarnolix.invalid:443/c/1?x=1#y", true, true, false},
                             {"https://ai.tarnolix.invalid/frame", false, true, false},
                             {"about:blank", true, true, false},
                             {"about:blank", false, true, false},
                             {"https://ai.tarnolix.invalid:8443/", true, false, true},
                             {"http://ai.tarnolix.invalid/", true, false, true},
                             {"https://tarnolix.invalid/", true, false, true},
                             {"https://www.ai.tarnolix.invalid/", true, false, true},
                             {"https://ai.tarnolix.invalid:8443/", false, false, false},
                             {"https://elsewhere.invalid/", false, false, false},
                             {"about:srcdoc", false, false, false},
                             {"mailto:reader@tarnolix.invalid", true, false, false},
                             {"file:///etc/hostname", true, false, false},
                             {"javascript:void(0)", true, false, false},
                         });
    // The origin alone: scheme, host (in any case) and port.
    for (const char* url : {"https://ai.tarnolix.invalid", "https://AI.TARNOLIX.invalid:443/x"})
        EXPECT_TRUE(site.isChatOrigin(QUrl(QString::fromLatin1(url)))) << url;
    for (const char* url : {"https://ai.tarnolix.invalid:8443/", "http://ai.tarnolix.invalid/", "wss://ai.tarnolix.invalid/",
                            "https://tarnolix.invalid/", "about:blank", ""})
        EXPECT_FALSE(site.isChatOrigin(QUrl(QString::fromLatin1(url)))) << url;
}

// An HTTPS server on 127.0.0.1 with the stand-in's certificate, which the
// web engine trusts: it keeps the head of each request it gets.
class TlsProbe : public QTcpServer
{
public:
    explicit TlsProbe(const QString& standinState)
    {
        QFile cert(standinState + QStringLiteral("/tls/cert.pem"));
        QFile key(standinState + QStringLiteral("/tls/key.pem"));
        if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            m_certificate = QSslCertificate(&cert, QSsl::Pem);
            m_key = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
        }
        if (!m_certificate.isNull() && !m_key.isNull())
            listen(QHostAddress::LocalHost);
    }

    QList<QByteArray> requests;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            socket->deleteLater();
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            QByteArray& head = m_pending[socket];
            head += socket->readAll();
            if (!head.contains("\r\n\r\n"))
                return;
            requests << head.left(head.indexOf("\r\n\r\n"));
            m_pending.remove(socket);
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QSslSocket*, QByteArray> m_pending;
};

class AiViewTest : public WindowTest
{
protected:
    // Signs in with the test tab control in place.
    bool openMain() { return openSignedIn() && useTestTabs(); }
    // The main window's tab control replaced by the tests' own.
    bool useTestTabs()
    {
        QObject* loader = object(QStringLiteral("tabControlLoader"));
        loader->setProperty("source",
                            QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/tests/app_ai/AiTabControl.qml")));
        m_tabs = loader->property("item").value<QObject*>();
        return m_tabs && tab();
    }
    QObject* tab() const { return m_tabs ? m_tabs->property("currentTab").value<QObject*>() : nullptr; }
    QObject* main() const { return object(QStringLiteral("mainWindow")); }
    bool aiActive() const { return main()->property("aiActive").toBool(); }
    QQuickItem* webView() const { return item(QStringLiteral("aiWebView")); }

    // Runs `script` in the chat's page; its number for answerTo(), 0 when
    // there is no view. Each run has its own number: an answer that comes
    // late is never taken for a later script's.
    int ask(const QString& script)
    {
        if (!m_probe) {
            QQmlComponent component(&qml().engine());
            component.setData("import QtQuick 2.15\nQtObject {\n property var results: ({})\n"
                              " function run(view, script, id) { view.runJavaScript(script, function (r) {"
                              " results[id] = r }) }\n"
                              " function answered(id) { return results.hasOwnProperty(id) }\n"
                              " function take(id) { var r = results[id]; delete results[id]; return r }\n}\n",
                              QUrl());
            m_probe.reset(component.create());
            if (!m_probe) {
                ADD_FAILURE() << component.errorString().toStdString();
                return 0;
            }
        }
        if (!webView())
            return 0;
        const int id = ++m_runs;
        QMetaObject::invokeMethod(m_probe.get(), "run", Q_ARG(QVariant, QVariant::fromValue<QObject*>(webView())),
                                  Q_ARG(QVariant, script), Q_ARG(QVariant, id));
        return id;
    }
    // The answer to run `id` once it came.
    std::optional<QVariant> answerTo(int id)
    {
        QVariant answered;
        QMetaObject::invokeMethod(m_probe.get(), "answered", Q_RETURN_ARG(QVariant, answered), Q_ARG(QVariant, id));
        if (!answered.toBool())
            return std::nullopt;
        QVariant result;
        QMetaObject::invokeMethod(m_probe.get(), "take", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, id));
        return result;
    }
    // The answer a test needs: a loaded machine may take its time, only a
    // page that never answers fails.
    QVariant js(const QString& script)
    {
        const int id = ask(script);
        std::optional<QVariant> result;
        if (id != 0 && !settle([&] { return bool(result = answerTo(id)); }, kLimitMs))
            ADD_FAILURE() << "no answer to " << script.toStdString() << " within " << kLimitMs << " ms";
        return result.value_or(QVariant());
    }
    // Asks the page until its answer to `script` passes `pass`. A slow answer
    // is only a later one; a run that a navigation left unanswered is asked
    // again beside it.
    bool pageSays(const QString& script, const std::function<bool(const QVariant&)>& pass,
                  int timeoutMs = kLimitMs)
    {
        std::vector<int> pending;
        QElapsedTimer asked;
        return settle(
            [&] {
                for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
                    if (const std::optional<QVariant> result = answerTo(*it)) {
                        if (pass(*result))
                            return true;
                        pending.clear();
                        break;
                    }
                }
                if (pending.empty() || asked.elapsed() > kAskAgainMs) {
                    if (const int id = ask(script))
                        pending.push_back(id);
                    asked.start();
                }
                return false;
            },
            timeoutMs);
    }
    // The page's bootstrap has run.
    bool waitReady()
    {
        return pageSays(QStringLiteral("document.documentElement.dataset.tarnolixReady"),
                        [](const QVariant& ready) { return ready == "true"; });
    }
    // Clicks the centre of the first element matching `selector` with the mouse.
    bool clickInPage(const QString& selector)
    {
        const QVariantMap box =
            QJsonDocument::fromJson(
                js(QStringLiteral("(function(){var e=document.querySelector(%1); if(!e) return '{}';"
                                  " e.scrollIntoView(); var r=e.getBoundingClientRect();"
                                  " return JSON.stringify({x:r.left+r.width/2, y:r.top+r.height/2});})()")
                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
                                .mid(1)
                                .chopped(1)))
                    .toString()
                    .toUtf8())
                .toVariant()
                .toMap();
        if (box.isEmpty())
            return false;
        const QPointF point = webView()->mapToScene(QPointF(box.value("x").toDouble(), box.value("y").toDouble()));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
        return true;
    }
    QJsonObject lastRequest(const QString& pathStart)
    {
        const QJsonArray requests = standinRequests(standinOrigin());
        for (auto it = requests.end(); it != requests.begin();) {
            const QJsonObject request = (--it)->toObject();
            if (request.value(QStringLiteral("path")).toString().startsWith(pathStart))
                return request;
        }
        return {};
    }

    // What a page's answer or a step of the view may take on a machine busy
    // with builds and sanitizers; only a hang reaches it.
    static constexpr int kLimitMs = 60000;
    // A run unanswered this long may have been dropped by a navigation.
    static constexpr int kAskAgainMs = 5000;

    QObject* m_tabs = nullptr;
    std::unique_ptr<QObject> m_probe;
    int m_runs = 0;
};

// The entry shows with AI access only; the view loads unseen once the first
// tab's page is shown, shows on the entry, and goes with the access; gaining
// it again preloads at once.
TEST_F(AiViewTest, TheEntryAndTheViewFollowAiAccess)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* loader = item(QStringLiteral("aiViewLoader"));
    QQuickItem* entry = item(QStringLiteral("aiButton"));
    QQuickItem* page = item(QStringLiteral("contentWebView"));
    ASSERT_TRUE(loader && entry && page);
    EXPECT_TRUE(entry->isVisible());
    EXPECT_TRUE(!loader->property("active").toBool() || page->opacity() == 1.0) << "not before the first page";
    EXPECT_TRUE(settle([&] { return page->opacity() == 1.0 && loader->property("active").toBool(); }, kLimitMs))
        << "preloaded once the first page is shown";
    ASSERT_TRUE(useTestTabs());
    EXPECT_FALSE(aiActive());
    EXPECT_EQ(loader->opacity(), 0.0);
    EXPECT_TRUE(item(QStringLiteral("tabArea"))->isVisible());
    ASSERT_TRUE(waitReady()) << "the chat loads while hidden";

    click(entry);
    ASSERT_TRUE(aiActive());
    EXPECT_EQ(loader->opacity(), 1.0);
    EXPECT_FALSE(item(QStringLiteral("tabArea"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("aiTitle"))->isVisible());
    EXPECT_TRUE(entry->property("checked").toBool());
    EXPECT_FALSE(item(QStringLiteral("rusCatalogButton"))->property("checked").toBool()) << "no catalogue checked";
    js(QStringLiteral("window.__kept = 1"));
    click(entry);
    EXPECT_TRUE(aiActive()) << "a second click changes nothing";
    EXPECT_EQ(js(QStringLiteral("window.__kept")).toInt(), 1);

    // Another entry returns to the tabs; the chat stays alive.
    click(item(QStringLiteral("rusCatalogButton")));
    EXPECT_FALSE(aiActive());
    EXPECT_EQ(js(QStringLiteral("window.__kept")).toInt(), 1);
    click(entry);
    ASSERT_TRUE(aiActive());

    app().user()->setAiAccess(false);
    EXPECT_FALSE(aiActive());
    EXPECT_TRUE(settle([&] { return item(QStringLiteral("aiView")) == nullptr; }, kLimitMs)) << "destroyed";
    EXPECT_FALSE(entry->isVisible());
    EXPECT_TRUE(item(QStringLiteral("tabArea"))->isVisible());

    app().user()->setAiAccess(true);
    EXPECT_TRUE(loader->property("active").toBool());
    EXPECT_FALSE(aiActive()) << "preloaded, not shown";
    EXPECT_EQ(loader->opacity(), 0.0);
    EXPECT_TRUE(waitReady());
}

// What the chat page receives on the chat origin: the token (globals,
// session storage, a host-only cookie that later requests carry), the user,
// the language and colour mode; its API calls carry the token.
TEST_F(AiViewTest, TheChatPageReceivesTheAccountOnItsOwnOrigin)
{
    standinControl(standinOrigin(), "DELETE", QStringLiteral("requests"));
    ASSERT_TRUE(openMain());
    ASSERT_TRUE(waitReady());
    const QString token = app().api()->token();
    ASSERT_FALSE(token.isEmpty());
    const QString origin = app().aiChat()->chatOrigin().toString();
    EXPECT_EQ(js(QStringLiteral("location.href")).toString(), origin + QStringLiteral("/")) << "history reset to /";
    EXPECT_EQ(js(QStringLiteral("window.__TARNOLIX_DESKTOP_AUTH_TOKEN__")).toString(), token);
    const QJsonObject user =
        QJsonDocument::fromJson(js(QStringLiteral("JSON.stringify(window.__TARNOLIX_DESKTOP_USER__)")).toString().toUtf8())
            .object();
    EXPECT_EQ(user.value(QStringLiteral("id")).toString(), QString::number(app().user()->id()));
    EXPECT_EQ(user.value(QStringLiteral("email")).toString(), kReaderEmail);
    EXPECT_EQ(user.value(QStringLiteral("subscribe_level")).toString(), QStringLiteral("full"));
    EXPECT_TRUE(user.value(QStringLiteral("ai_access")).toBool());
    EXPECT_EQ(js(QStringLiteral("sessionStorage.getItem('tarnolix-desktop-api-token')")).toString(), token);
    EXPECT_TRUE(js(QStringLiteral("document.cookie")).toString().contains(QStringLiteral("api_token=") + token));
    EXPECT_EQ(js(QStringLiteral("localStorage.getItem('language')")).toString(), QStringLiteral("ru"));
    EXPECT_EQ(js(QStringLiteral("localStorage.getItem('tarnolix-color-mode')")).toString(), QStringLiteral("light"));
    EXPECT_EQ(js(QStringLiteral("document.documentElement.className.indexOf('tarnolix-desktop') >= 0 &&"
                                " document.documentElement.getAttribute('data-theme')"))
                  .toString(),
              QStringLiteral("light"));
    EXPECT_EQ(js(QStringLiteral("document.documentElement.lang")).toString(), QStringLiteral("ru"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('tarnolix-desktop-ai-responsive-style') !== null &&"
                                " document.querySelector('[data-history-toggle]').getAttribute('aria-label')"))
                  .toString(),
              QStringLiteral("Свернуть или развернуть историю"));

    for (const char* path : {"/api/chats", "/api/models", "/api/custom-models", "/api/settings"}) {
        const QJsonObject request = lastRequest(QString::fromLatin1(path));
        ASSERT_FALSE(request.isEmpty()) << path;
        EXPECT_EQ(loggedHeader(request, QStringLiteral("Authorization")).toString(), QStringLiteral("Bearer ") + token)
            << path;
        EXPECT_EQ(request.value(QStringLiteral("status")).toInt(), 200) << path;
    }
    // A reload asks the chat site for "/" with the cookie. Waited for by its
    // own path: every request's path starts with "/", and the page can still
    // say it is ready before the reload has begun.
    const auto rootRequest = [&] {
        const QJsonArray requests = standinRequests(standinOrigin());
        for (const QJsonValue& entry : requests) {
            const QString path = entry.toObject().value(QStringLiteral("path")).toString();
            if (path == QLatin1String("/") || path.startsWith(QLatin1String("/?")))
                return entry.toObject();
        }
        return QJsonObject();
    };
    standinControl(standinOrigin(), "DELETE", QStringLiteral("requests"));
    QMetaObject::invokeMethod(webView(), "reload");
    QJsonObject root;
    ASSERT_TRUE(settle([&] { return !(root = rootRequest()).isEmpty(); }, kLimitMs));
    ASSERT_TRUE(waitReady());
    EXPECT_TRUE(loggedHeader(root, QStringLiteral("Cookie")).toString().contains(QStringLiteral("api_token=") + token));
    EXPECT_EQ(loggedHeader(root, QStringLiteral("Host")).toString(), app().aiChat()->chatOrigin().authority());
}

// The zoom rescales the chat's text without a reload; the interface
// language reloads it in that language.
TEST_F(AiViewTest, ZoomRescalesWithoutReloadAndALanguageChangeReloads)
{
    ASSERT_TRUE(openMain());
    ASSERT_TRUE(waitReady());
    js(QStringLiteral("window.__kept = 1"));
    const struct
    {
        double zoom;
        const char* fontSize;
        bool large;
    } cases[] = {{0.8, "16px", false}, {2.0, "24px", true}, {1.2, "19.2px", true}, {1.0, "16px", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        app().settings()->setZoomFactor(c.zoom);
        EXPECT_TRUE(pageSays(QStringLiteral("document.documentElement.style.fontSize"),
                             [&](const QVariant& size) { return size.toString() == QLatin1String(c.fontSize); }));
        EXPECT_EQ(js(QStringLiteral("document.documentElement.classList.contains('tarnolix-desktop-large-text')")).toBool(),
                  c.large);
        EXPECT_EQ(js(QStringLiteral("window.__kept")).toInt(), 1) << "no reload";
    }

    app().translatorMngr()->setLanguage(TarnolixConstants::English);
    EXPECT_TRUE(pageSays(QStringLiteral("document.documentElement.lang"), [](const QVariant& lang) { return lang == "en"; }));
    EXPECT_TRUE(waitReady());
    EXPECT_TRUE(js(QStringLiteral("window.__kept")).isNull() || !js(QStringLiteral("window.__kept")).isValid())
        << "reloaded";
    EXPECT_EQ(js(QStringLiteral("localStorage.getItem('language')")).toString(), QStringLiteral("en"));
    EXPECT_EQ(js(QStringLiteral("document.querySelector('.desktop-toolbar-title').textContent")).toString(),
              QStringLiteral("AI chat"));
    app().translatorMngr()->setLanguage(TarnolixConstants::Russian);
    EXPECT_TRUE(pageSays(QStringLiteral("document.documentElement.lang"), [](const QVariant& lang) { return lang == "ru"; }));
}

// Without a token the page gets no token, session key or cookie, yet the
// language, colour and scale; with one again, a user id of 0 and a hostile
// name arrive as they are and run nothing.
TEST_F(AiViewTest, AnEmptyTokenGivesThePageNoTokenAndHostileFieldsStayText)
{
    ASSERT_TRUE(openMain());
    ASSERT_TRUE(waitReady());
    const QString token = app().api()->token();
    js(QStringLiteral("document.cookie = 'api_token=; Max-Age=0; Path=/; Secure; SameSite=None';"
                      " sessionStorage.clear(); localStorage.clear();"));

    app().api()->setToken(QString());
    ASSERT_TRUE(pageSays(QStringLiteral("(document.querySelector('.desktop-notice') || {}).textContent"),
                         [](const QVariant& notice) {
                             return notice.toString() == QStringLiteral("Войдите в аккаунт с доступом к AI-чату.");
                         }));
    EXPECT_EQ(js(QStringLiteral("typeof window.__TARNOLIX_DESKTOP_AUTH_TOKEN__ + typeof window.__TARNOLIX_DESKTOP_USER__"))
                  .toString(),
              QStringLiteral("undefinedundefined"));
    EXPECT_TRUE(js(QStringLiteral("sessionStorage.getItem('tarnolix-desktop-api-token')")).isNull());
    EXPECT_EQ(js(QStringLiteral("document.cookie")).toString(), QString());
    EXPECT_EQ(js(QStringLiteral("localStorage.getItem('language') + '/' + localStorage.getItem('tarnolix-color-mode')"
                                " + '/' + window.__TARNOLIX_DESKTOP_TEXT_SCALE__"))
                  .toString(),
              QStringLiteral("ru/light/1"));
    EXPECT_NE(js(QStringLiteral("document.documentElement.dataset.tarnolixReady")).toString(), QStringLiteral("true"));

    app().user()->setId(0);
    app().user()->setName(kHostile);
    app().api()->setToken(token);
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(js(QStringLiteral("window.__TARNOLIX_DESKTOP_USER__.id")).toString(), QString());
    EXPECT_EQ(js(QStringLiteral("window.__TARNOLIX_DESKTOP_USER__.name")).toString(), kHostile);
    EXPECT_EQ(js(QStringLiteral("typeof window.__pwned + document.querySelectorAll('img').length")).toString(),
              QStringLiteral("undefined0"));
}

// An answered chat: its book link opens the section in the current tab and
// leaves the AI view; another page of the web site (another origin) opens
// in the system browser, and the chat stays.
TEST_F(AiViewTest, ABookLinkInAnAnswerOpensInTheTabAndAnotherSitesPageInTheBrowser)
{
    ASSERT_TRUE(openMain());
    click(item(QStringLiteral("aiButton")));
    ASSERT_TRUE(aiActive());
    ASSERT_TRUE(waitReady());
    standinControl(standinOrigin(), "DELETE", QStringLiteral("requests"));

    ASSERT_TRUE(clickInPage(QStringLiteral(".desktop-composer-input")));
    for (const QChar c : QStringLiteral("Где хранится пламя?")) {
        if (c.unicode() < 0x80)
            QTest::keyClick(window(), char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(pageSays(QStringLiteral("document.querySelectorAll('.desktop-message-link').length"),
                         [](const QVariant& links) { return links.toInt() == 2; }));
    EXPECT_EQ(js(QStringLiteral("document.querySelector('.desktop-message-user').textContent")).toString(),
              QStringLiteral("Где хранится пламя?"));
    const QJsonObject sent = lastRequest(QStringLiteral("/api/chats/messages"));
    EXPECT_EQ(loggedHeader(sent, QStringLiteral("Authorization")).toString(),
              QStringLiteral("Bearer ") + app().api()->token());
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return js(script); }));
    const QString shot = qml().pageScreenshot(QStringLiteral("ai-chat-answered"));
    EXPECT_FALSE(shot.isEmpty());

    ASSERT_TRUE(clickInPage(QStringLiteral(".desktop-message-link")));
    ASSERT_TRUE(settle([&] { return !aiActive(); }, kLimitMs));
    const QStringList opened = tab()->property("opened").toStringList();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(opened.constLast().startsWith(QStringLiteral("tarnolix://openbookslug.ru/Book-dipa-samhita/Section-glava-1.stikh-2")))
        << opened.constLast().toStdString();
    EXPECT_EQ(js(QStringLiteral("location.pathname")).toString(), QStringLiteral("/")) << "the chat stayed";
    EXPECT_TRUE(lastRequest(QStringLiteral("/ru/books/")).isEmpty()) << "nothing loaded the book page";

    click(item(QStringLiteral("aiButton")));
    ASSERT_TRUE(aiActive());
    BrowserStandIn browser;
    ASSERT_TRUE(clickInPage(QStringLiteral(".desktop-message-links li:nth-child(2) a")));
    const QString site = QUrl::fromEncoded(qgetenv("TARNOLIX_WEB_SITE_URL")).toString();
    ASSERT_TRUE(settle([&] { return !browser.urls.isEmpty(); }, kLimitMs));
    EXPECT_EQ(browser.urls, QList<QUrl>{QUrl(site + QStringLiteral("/terms-of-use.html"))});
    EXPECT_TRUE(aiActive());
    EXPECT_EQ(js(QStringLiteral("location.pathname")).toString(), QStringLiteral("/")) << "the chat stayed";
    EXPECT_TRUE(lastRequest(QStringLiteral("/terms-of-use.html")).isEmpty()) << "the view asked nothing of the site";
}

// A link in an answer, or a redirect of the chat site, to another port of
// the chat's own host is another site: it opens in the system browser, the
// chat stays in the view, and that server hears nothing from the view.
TEST_F(AiViewTest, ALinkOrRedirectToAnotherPortOfTheChatsHostLeavesTheView)
{
    LocalHttpServer other;
    ASSERT_TRUE(other.listening());
    const QString elsewhere = QStringLiteral("http://localhost:%1").arg(other.port());
    ASSERT_EQ(app().aiChat()->chatOrigin().host(), QStringLiteral("localhost"));
    ASSERT_TRUE(openMain());
    click(item(QStringLiteral("aiButton")));
    ASSERT_TRUE(aiActive());
    ASSERT_TRUE(waitReady());
    BrowserStandIn browser;

    // The stand-in's answer links the address the question names.
    ASSERT_TRUE(clickInPage(QStringLiteral(".desktop-composer-input")));
    for (const QChar c : QStringLiteral("See ") + elsewhere + QStringLiteral("/linked"))
        QTest::keyClick(window(), char(c.unicode()));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(pageSays(QStringLiteral("document.querySelectorAll('.desktop-message-link').length"),
                         [](const QVariant& links) { return links.toInt() == 3; }));
    ASSERT_TRUE(clickInPage(QStringLiteral(".desktop-message-links li:nth-child(3) a")));
    ASSERT_TRUE(settle([&] { return browser.urls.size() == 1; }, kLimitMs));
    EXPECT_EQ(browser.urls.constFirst(), QUrl(elsewhere + QStringLiteral("/linked")));

    // The chat site's redirect there: the chat asks its own origin, which
    // answers with the other port.
    js(QStringLiteral("location.href = '/go?to=' + encodeURIComponent('%1/redirected'); true").arg(elsewhere));
    ASSERT_TRUE(settle([&] { return browser.urls.size() == 2; }, kLimitMs));
    EXPECT_EQ(browser.urls.constLast(), QUrl(elsewhere + QStringLiteral("/redirected")));
    EXPECT_FALSE(lastRequest(QStringLiteral("/go?")).isEmpty()) << "the chat's own origin was asked";

    EXPECT_TRUE(aiActive());
    EXPECT_EQ(js(QStringLiteral("location.href")).toString(),
              app().aiChat()->chatOrigin().toString() + QStringLiteral("/"))
        << "the chat stayed";
    EXPECT_EQ(other.requests(), QStringList()) << "the other port heard nothing";
}

// The account's cookie goes with requests to the chat's origin, and to no
// other port of its host, even one the chat page itself asks.
TEST_F(AiViewTest, TheTokensCookieGoesToTheChatsOriginOnly)
{
    TlsProbe probe(appStandin()->stateDir());
    ASSERT_TRUE(probe.isListening());
    ASSERT_TRUE(openMain());
    ASSERT_TRUE(waitReady());
    const QString token = app().api()->token();
    ASSERT_TRUE(js(QStringLiteral("document.cookie")).toString().contains(QStringLiteral("api_token=") + token));

    standinControl(standinOrigin(), "DELETE", QStringLiteral("requests"));
    js(QStringLiteral("fetch('/api/health?own', { credentials: 'include' }); true"));
    ASSERT_TRUE(settle([&] { return !lastRequest(QStringLiteral("/api/health?own")).isEmpty(); }, kLimitMs));
    EXPECT_TRUE(loggedHeader(lastRequest(QStringLiteral("/api/health?own")), QStringLiteral("Cookie"))
                    .toString()
                    .contains(QStringLiteral("api_token=") + token))
        << "the chat's origin has it";

    js(QStringLiteral("fetch('https://localhost:%1/probe', { credentials: 'include', mode: 'no-cors' }); true")
           .arg(probe.serverPort()));
    ASSERT_TRUE(settle([&] { return !probe.requests.isEmpty(); }, kLimitMs)) << "the other port was asked";
    EXPECT_TRUE(probe.requests.constFirst().startsWith("GET /probe "));
    EXPECT_FALSE(probe.requests.constFirst().contains("api_token")) << probe.requests.constFirst().toStdString();
}

// The chat's profile keeps its storage, in the signed-in account's folder.
TEST_F(AiViewTest, TheChatProfileIsPersistentInTheAccountsFolder)
{
    ASSERT_TRUE(openMain());
    ASSERT_TRUE(waitReady());
    QQuickWebEngineProfile* profile = app().aiChat()->profile();
    EXPECT_EQ(webView()->property("profile").value<QQuickWebEngineProfile*>(), profile);
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->httpCacheType(), QQuickWebEngineProfile::MemoryHttpCache);
    const QString folder = app().locationInfo()->libraryBase() + QStringLiteral("/AiChat");
    EXPECT_EQ(profile->persistentStoragePath(), folder);
    EXPECT_TRUE(settle([&] { return !QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty(); }, kLimitMs))
        << "the chat's storage is written there";

    // The scripts belong to the AI view alone, not to its profile (which
    // would give them to every view of it).
    QQmlListReference scripts(webView(), "userScripts");
    ASSERT_TRUE(scripts.isValid());
    QStringList names;
    for (int i = 0; i < scripts.count(); ++i)
        names << scripts.at(i)->property("name").toString();
    EXPECT_EQ(names, (QStringList{"tarnolixBootstrap", "tarnolixDesktopChat", "tarnolixAiResponsive"}));
    QQmlListReference profileScripts(profile, "userScripts");
    EXPECT_TRUE(!profileScripts.isValid() || profileScripts.count() == 0);
}

// The engine trusts the stand-in's certificate and no other: a server with
// a certificate of its own is refused when the chat page asks it, and its
// page, of another origin, is never loaded in the view but handed to the
// system browser.
TEST_F(AiViewTest, APageWithACertificateTheEngineDoesNotTrustIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString key = folder.filePath(QStringLiteral("key.pem"));
    const QString cert = folder.filePath(QStringLiteral("cert.pem"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-keyout", key, "-out",
                                 cert, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
              0);
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral("openssl"), {"s_server", "-accept", QString::number(port), "-cert", cert, "-key", key,
                                              "-www"});
    ASSERT_TRUE(settle([&] { return server.readAll().contains("ACCEPT") || server.state() == QProcess::NotRunning; },
                       kLimitMs));
    ASSERT_EQ(server.state(), QProcess::Running);

    ASSERT_TRUE(openMain());
    ASSERT_TRUE(waitReady());
    const QUrl foreign(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    js(QStringLiteral("window.__asked = 'pending'; fetch('%1').then(function () { window.__asked = 'answered' },"
                      " function () { window.__asked = 'refused' }); true")
           .arg(foreign.toString()));
    EXPECT_TRUE(pageSays(QStringLiteral("window.__asked"),
                         [](const QVariant& asked) { return asked.toString() != QLatin1String("pending"); }));
    EXPECT_EQ(js(QStringLiteral("window.__asked")).toString(), QStringLiteral("refused"));

    BrowserStandIn browser;
    webView()->setProperty("url", foreign);
    ASSERT_TRUE(settle([&] { return !browser.urls.isEmpty(); }, kLimitMs));
    EXPECT_EQ(browser.urls, QList<QUrl>{foreign});
    // s_server's -www page lists its ciphers; it must not be what shows.
    EXPECT_FALSE(js(QStringLiteral("document.body ? document.body.innerText : ''")).toString().contains(
        QStringLiteral("Ciphers")));
    EXPECT_EQ(js(QStringLiteral("location.href")).toString(), app().aiChat()->chatOrigin().toString() + QStringLiteral("/"));
    server.kill();
    server.waitForFinished(5000);
}

} // namespace
