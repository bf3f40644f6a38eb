// Starting the program to its main window on libraries of generated books
// (500 and 5,000 by default), beside a bare program of the same shape, in
// pairs in the same run against the same stand-in server, the side that goes
// first changing from round to round.
//
// Each start is a fresh process (this executable again, in the mode that
// TARNOLIX_BENCH_START names), timed from its launch (stamped by the driver
// on the system's monotonic clock) to the stamp it prints on the same clock
// when it is ready: once the main window shows its page and has drawn a
// frame after that. That whole span, the start a reader waits for, is the
// figure the goal is judged on; nothing is taken off either side.
//
// Ours starts as a reader's second start does: a remembered account, its
// library downloaded and settled (kept in the benchmarks' cache folder from
// run to run), the account refreshed from the stand-in ("/user"), on whose
// reply the root window makes the main window; ready once its first tab's
// page has loaded and shows. The bare side does the same essential work as
// plainly as it can be written: one QML window showing a first page (a
// title and a busy progress bar), the same GET "/user" with the same token
// sent before that window is made, and on a successful reply the main page
// with its web view put in the first page's place, showing a page from a
// scheme handler of its own; ready once that page has loaded and a frame
// has been drawn after it.
//
// Both sides draw as the program does on a display without a GPU: the web
// engine's GL through the software renderer with pages rastered on the
// processor, Qt Quick's default renderer with its glyph caches grown by
// upload. Each start prints the path it took (Qt Quick's graphics
// interface, its GL renderer, the glyph caches' road, the web engine's
// drawing switches) and a goal holds every start of both sides to one.
//
// Both sides stamp their steps on the way (the application object, the QML
// engine, the root window loaded and its first frame, the account's reply
// taken, the main window made and its first frame; ours also the account
// runtime open, the main window and its web view found, the first page's
// load ended, the page shown, and the longest time its GUI thread stayed
// away from its loop while the reply was awaited); their p50 from the
// launch is printed side by side. Cold starts, after the library's files
// were dropped from the page cache, are printed apart.
//
// Goals: ours' p50 <= 1.3x the bare side's at each size; ours' p50 at the
// largest size <= 1.1x at the smallest; every start of both sides on one
// drawing path.
//
//   bench_startup [--books N[,N...]] [--sections N] [--rounds N] [--cold-rounds N]

#include "api/TarnolixAPI.h"
#include "app/AccountSettings.h"
#include "app/Initializer.h"
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "app/UserObject.h"
#include "bench/BenchCache.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/StandinProcess.h"
#include "core/CipherKeyPair.h"
#include "core/LocationInfo.h"
#include "core/LogFileHandler.h"
#include "core/TarnolixConstants.h"
#include "database/DatabasePool.h"
#include "database/LibrarySettingsKeys.h"
#include "database/TarnolixDB.h"
#include "tools/support/SignIn.h"
#include "updates/DatabaseUpdater.h"
#include "updates/UpdateCompleter.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngine>
#include <QtWebEngine/QQuickWebEngineProfile>

#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace {

const char kModeVariable[] = "TARNOLIX_BENCH_START";
const char kEmail[] = "reader@tarnolix.invalid";
const char kPassword[] = "lamp-of-verses";
const char kBareScheme[] = "benchpage";
// The remembered account's token, handed to the bare side.
const char kTokenVariable[] = "TARNOLIX_BENCH_TOKEN";
constexpr int kTimeoutMs = 120000;
// A start that indexes what its library lacks may take long on a busy machine.
constexpr int kSettleTimeoutMs = 3600000;

// ---- The child processes.

// Calls `ready` on the first frame the window draws once `shown` holds.
void whenShown(QQuickWindow* window, const std::function<bool()>& shown, const std::function<void()>& ready)
{
    auto* poll = new QTimer(window);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, window, [=] {
        if (!shown())
            return;
        poll->stop();
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(window, &QQuickWindow::frameSwapped, window, [once, ready] {
            QObject::disconnect(*once);
            ready();
        });
        window->update();
    });
    poll->start();
}

// The system's monotonic clock, which the driver's launch of this process
// is stamped by too: both spans run from that launch.
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One step of the start, stamped now: "<step>-at <ns>".
void stamp(const char* step)
{
    std::printf("%s-at %lld\n", step, monotonicNs());
    std::fflush(stdout);
}

// Stamps `step` once, at the window's next swapped frame. The swap is
// signalled from the render thread, so the queued slot may run again before
// its disconnection: a flag keeps the first.
void stampNextFrame(QQuickWindow* window, const char* step)
{
    auto once = std::make_shared<QMetaObject::Connection>();
    auto done = std::make_shared<bool>(false);
    *once = QObject::connect(window, &QQuickWindow::frameSwapped, window, [once, done, step] {
        QObject::disconnect(*once);
        if (*done)
            return;
        *done = true;
        stamp(step);
    });
}

void reportReady()
{
    stamp("ready");
    QCoreApplication::exit(0);
}

// Whether the library's own work after a start is done: no update running
// and nothing queued for the book indexes.
bool librarySettled()
{
    if (DatabaseUpdater::isUpdating())
        return false;
    try {
        TarnolixDB& db = *currentDatabase();
        for (const auto language : {TarnolixConstants::English, TarnolixConstants::Russian, TarnolixConstants::Sanskrit}) {
            if (db.countBFI(language) != 0)
                return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Every switch that decides how the web engine draws, sorted.
QByteArray webEngineDrawingSwitches()
{
    QList<QByteArray> drawing;
    for (const QByteArray& word : qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").simplified().split(' ')) {
        if (word.contains("gpu") || word.startsWith("--use-gl") || word.startsWith("--use-angle") ||
            word.contains("compositing") || word.contains("zero-copy"))
            drawing.append(word);
    }
    std::sort(drawing.begin(), drawing.end());
    return drawing.join(' ');
}

// Prints, once the window's scene graph is up, the path its drawing takes:
// Qt Quick's graphics interface, the GL renderer of its context, the glyph
// caches' road, and the web engine's drawing switches. The driver holds the
// two sides to the same path.
void reportDrawingPath(QQuickWindow* window)
{
    const QByteArray switches = webEngineDrawingSwitches();
    const QByteArray glyphs = qgetenv("QML_USE_GLYPHCACHE_WORKAROUND");
    QObject::connect(
        window, &QQuickWindow::sceneGraphInitialized, window,
        [window, switches, glyphs] {
            QByteArray renderer = "none";
            if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
                const auto* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
                renderer = name ? QByteArray(name) : QByteArrayLiteral("unknown");
            }
            const auto api = window->rendererInterface()->graphicsApi();
            std::printf("path quick=%s gl=\"%s\" glyphcache=%s engine=\"%s\"\n",
                        api == QSGRendererInterface::OpenGL ? "opengl" : api == QSGRendererInterface::Software ? "software" : "other",
                        renderer.constData(), glyphs.isEmpty() ? "default" : glyphs.constData(),
                        switches.constData());
            std::fflush(stdout);
        },
        Qt::DirectConnection);
}

// What main does, to the main window with its first tab's page shown; with
// `settle`, on until the start's library work (the update at start, the
// indexing it queued) is done, as it is by a reader's next start.
int startOurs(int argc, char** argv, bool settle = false)
{
    stamp("main");
    ProgramStart start(argc, argv);
    Tarnolix& app = start.app();
    stamp("programStart");
    installLogFileHandler(start.settings(), *app.locationInfo());
    logStartup(start.arguments(), start.settings(), *app.locationInfo());
    QApplication::setWindowIcon(QIcon(QStringLiteral("://icons/WindowIcon.png")));
    app.tarnolixCheckSingleInstance();
    const QmlEnginePtr engine = createQmlEngine(app);
    stamp("qmlEngine");
    QObject::connect(&app, &Tarnolix::runtimeInitialized, [] { stamp("runtimeOpened"); });
    // The account refresh ends when this thread takes its reply: QML's
    // handlers of the signal that follows (the main window's load) run
    // before any C++ slot, so the refresh is stamped on the reply. Beside
    // it, the root window's first frame and the longest time this thread
    // did not come back to its loop before the reply, by a 10 ms tick.
    bool refreshed = false;
    QObject::connect(app.api(), &TarnolixAPI::received, [&app, &refreshed](int id) {
        if (!refreshed && app.initializer() && app.initializer()->requestId() == id)
            stamp("accountRefreshed");
    });
    long long lastTick = 0, stallFrom = 0, stallTo = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const long long now = monotonicNs();
        if (lastTick != 0 && now - lastTick > stallTo - stallFrom) {
            stallFrom = lastTick;
            stallTo = now;
        }
        lastTick = now;
    });
    QQuickWindow* root = nullptr;
    QObject::connect(&app, &Tarnolix::startupReady, [&] {
        stamp("mainWindowLoaded");
        // The first frame that draws the main window.
        if (root)
            stampNextFrame(root, "mainWindowFrame");
        refreshed = true;
        tick.stop();
        if (stallTo != 0)
            std::printf("stallFrom-at %lld\nstallTo-at %lld\n", stallFrom, stallTo);
    });
    engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    stamp("rootLoaded");
    root = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    if (!root)
        return 3;
    reportDrawingPath(root);
    if (!refreshed)
        tick.start(10);
    else
        stampNextFrame(root, "mainWindowFrame");
    stampNextFrame(root, "rootFrame");
    // Found once each: the poll runs every millisecond on the thread it times.
    long long mainWindowAt = 0;
    long long webViewAt = 0;
    // The first page's load seen under way, then ended (the view still
    // hidden), by the same poll.
    bool loadSeen = false;
    long long pageLoadedAt = 0;
    QPointer<QQuickItem> main;
    QPointer<QQuickItem> view;
    whenShown(
        root,
        [&] {
            if (!main && !(main = root->findChild<QQuickItem*>(QStringLiteral("mainWindow"))))
                return false;
            if (mainWindowAt == 0)
                mainWindowAt = monotonicNs();
            if (!view && !(view = main->findChild<QQuickItem*>(QStringLiteral("contentWebView"))))
                return false;
            if (webViewAt == 0)
                webViewAt = monotonicNs();
            const bool loading = view->property("loading").toBool();
            const bool loaded = !loading && view->property("loadProgress").toInt() == 100;
            loadSeen = loadSeen || loading;
            if (loadSeen && loaded && pageLoadedAt == 0)
                pageLoadedAt = monotonicNs();
            if (!loaded || view->opacity() != 1.0)
                return false;
            stamp("pageRevealed");
            return true;
        },
        [&] {
            std::printf("mainWindow-at %lld\nwebView-at %lld\n", mainWindowAt, webViewAt);
            if (pageLoadedAt != 0)
                std::printf("pageLoaded-at %lld\n", pageLoadedAt);
            if (!settle) {
                reportReady();
                return;
            }
            auto* poll = new QTimer(root);
            auto calm = std::make_shared<int>(0);
            QObject::connect(poll, &QTimer::timeout, root, [calm] {
                *calm = librarySettled() ? *calm + 1 : 0;
                if (*calm >= 5)
                    reportReady();
            });
            poll->start(200);
        });
    return QApplication::exec();
}

class BarePage : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        auto* body = new QBuffer(job);
        body->setData(QByteArrayLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>page</title></head>"
            "<body style=\"background:#27282b;color:#eee;font:16px serif\"><h1>Страница</h1>"
            "<p>Одна страница из обработчика схемы, без логики страницы.</p></body></html>"));
        job->reply(QByteArrayLiteral("text/html"), body);
    }
};

// One window: a first page while the account server is asked, then, on its
// reply, the main page with its web view in its place.
const char kBareQml[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import QtWebEngine 1.10
Window {
    width: 1248
    height: 702
    visible: true
    color: "#27282b"
    property bool signedIn: false
    readonly property Item main: loader.item
    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: signedIn ? mainPage : firstPage
    }
    Component {
        id: firstPage
        Rectangle {
            color: "#1e1f22"
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 620)
                spacing: 20
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 26
                    color: "white"
                    text: "Проверка аккаунта"
                }
                ProgressBar {
                    width: parent.width
                    indeterminate: true
                }
            }
        }
    }
    Component {
        id: mainPage
        Item {
            property alias view: view
            WebEngineView {
                id: view
                anchors.fill: parent
                profile: WebEngineProfile { offTheRecord: true }
            }
        }
    }
}
)";

// What a bare program of the same shape needs: a first window at once, the
// account server asked meanwhile, and on its reply a main page whose web
// view shows a page of its own scheme. Drawn as the program draws where
// there is no GPU: the engine's GL through the software renderer with pages
// rastered on the processor, and glyph caches grown by upload.
int startBare(int argc, char** argv)
{
    stamp("main");
    QWebEngineUrlScheme scheme(kBareScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    // GL compositing through the software renderer, as the program's start
    // chooses without a GPU; a reader's "--disable-gpu" wins there, so here too.
    const QByteArray readerSwitches = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!switchesDisableGpu(readerSwitches))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", readerSwitches + " --ignore-gpu-blocklist --disable-gpu-rasterization");
    if (!qEnvironmentVariableIsSet("QML_USE_GLYPHCACHE_WORKAROUND"))
        qputenv("QML_USE_GLYPHCACHE_WORKAROUND", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngine::initialize();
    QApplication app(argc, argv);
    stamp("programStart");
    // Asked before the window is made: the server answers while it loads.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(qEnvironmentVariable("TARNOLIX_API_URL") + QStringLiteral("/user")));
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("Api-Authorization", qgetenv(kTokenVariable));
    QNetworkReply* reply = network.get(request);
    QQmlApplicationEngine engine;
    stamp("qmlEngine");
    engine.loadData(QByteArray(kBareQml));
    stamp("rootLoaded");
    auto* root = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!root)
        return 3;
    reportDrawingPath(root);
    stampNextFrame(root, "rootFrame");
    BarePage handler;
    QQuickItem* view = nullptr;
    QObject::connect(reply, &QNetworkReply::finished, root, [&] {
        reply->deleteLater();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (reply->error() != QNetworkReply::NoError || !answer.value(QLatin1String("success")).toBool() ||
            !answer.value(QLatin1String("data")).isObject()) {
            std::fprintf(stderr, "the account server refused: %s\n", qUtf8Printable(reply->errorString()));
            QCoreApplication::exit(4);
            return;
        }
        stamp("accountRefreshed");
        root->setProperty("signedIn", true);
        auto* main = root->property("main").value<QQuickItem*>();
        view = main ? main->property("view").value<QQuickItem*>() : nullptr;
        if (!view) {
            QCoreApplication::exit(3);
            return;
        }
        auto* profile = view->property("profile").value<QQuickWebEngineProfile*>();
        profile->installUrlSchemeHandler(kBareScheme, &handler);
        view->setProperty("url", QUrl(QStringLiteral("%1://page/").arg(QLatin1String(kBareScheme))));
        stamp("mainWindowLoaded");
        stampNextFrame(root, "mainWindowFrame");
        whenShown(
            root,
            [&] { return !view->property("loading").toBool() && view->property("loadProgress").toInt() == 100; },
            [] { reportReady(); });
    });
    return app.exec();
}

// ---- The driver.

QString argument(const QStringList& args, const QString& name, const QString& fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

struct Stand
{
    explicit Stand(const QString& plan)
        : plan(plan)
        , library(bench::cacheRoot() + QStringLiteral("/startup-") +
                  QString(plan).replace(QLatin1Char('='), QLatin1Char('-')).replace(QLatin1Char(','), QLatin1Char('_')))
    {
    }

    const QString plan;
    // The data folder, kept from run to run: its path is half of the key of
    // its book texts, so it is used where it is.
    const QString library;
    QTemporaryDir root;
    bench::StandinProcess server{root.path()};
    QString origin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    QString dataDir() const { return library; }
    QString downloadedMark() const { return library + QStringLiteral("/bench-downloaded"); }
    bool cached() const { return QFile::exists(downloadedMark()); }
    // Kept beside the library: the program's one-time upgrades, stored in
    // its settings, would otherwise set the library to be downloaded and
    // indexed anew at every run's first start.
    QString configDir() const { return library + QStringLiteral("-config"); }
    QString settingsFile() const { return configDir() + QStringLiteral("/Tarnolix/Tarnolix.conf"); }

    bool startServer()
    {
        if (!server.start(plan))
            return false;
        origin = server.origin();
        const QJsonObject env = server.environment();
        for (auto it = env.begin(); it != env.end(); ++it)
            environment.insert(it.key(), it.value().toString());
        return true;
    }

    // The library as the program's first start leaves it: downloaded by
    // the update engine and owned by the account.
    bool downloadLibrary()
    {
        if (cached())
            return true;
        if (!QDir(library).removeRecursively() || !QDir(configDir()).removeRecursively() || !QDir().mkpath(library))
            return false;
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.setStandardOutputFile(QProcess::nullDevice());
        driver.start(QStringLiteral(TARNOLIX_UPDATE_DRIVER),
                     {QStringLiteral("--library"), dataDir(), QStringLiteral("--origin"), origin, QStringLiteral("--email"),
                      QLatin1String(kEmail), QStringLiteral("--password"), QLatin1String(kPassword),
                      QStringLiteral("--no-request-budget")});
        if (!driver.waitForFinished(-1) || driver.exitCode() != 0)
            return false;
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(dataDir() + QStringLiteral("/Tarnolix.db"));
        sqlite3_stmt* stmt = nullptr;
        bool done = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Settings (key, value) VALUES (?, ?)", -1, &stmt,
                                       nullptr) == SQLITE_OK;
        if (done) {
            sqlite3_bind_text(stmt, 1, LibrarySettingsKeys::DBOwned, -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, kEmail, -1, SQLITE_STATIC);
            done = sqlite3_step(stmt) == SQLITE_DONE;
        }
        // The program's own first start marks its library as up to date
        // before it downloads into it; unmarked, every start here would take
        // the library for an old one and index all its books again while it
        // is being timed.
        if (done && sqlite3_reset(stmt) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, LibrarySettingsKeys::UpdateCompleterVersion, -1, SQLITE_STATIC);
            sqlite3_bind_int(stmt, 2, int(UpdateCompleterImpl::kLatestStep));
            done = sqlite3_step(stmt) == SQLITE_DONE;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        if (done) {
            QFile mark(downloadedMark());
            done = mark.open(QIODevice::WriteOnly);
        }
        return done;
    }

    // The settings of a remembered account, as a sign-in with "remember me" writes them.
    bool rememberAccount()
    {
        qputenv("TARNOLIX_API_URL", origin.toUtf8());
        QString token;
        UserObject user;
        toolsupport::signIn(QLatin1String(kEmail), QLatin1String(kPassword), [&](TarnolixAPIResult* reply) {
            if (reply && reply->isSuccess()) {
                token = reply->getToken();
                user.fromResult(reply);
            }
        });
        if (token.isEmpty())
            return false;
        environment.insert(QLatin1String(kTokenVariable), token);
        CipherKeyPair keys;
        keys.setKeyFromString(user.email());
        keys.setIvFromString(dataDir());
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Locations/Data"), dataDir());
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
        settings.setValue(QLatin1String(AccountSettings::kLastLoginEmail), user.email());
        settings.setValue(QLatin1String(AccountSettings::kToken), AccountSettings::encipherToken(keys, token));
        AccountSettings::storeUser(settings, user.toUser());
        return user.id() != 0 && AccountSettings::syncPrivately(settings);
    }

    bool makeFolders()
    {
        for (const char* name : {"share", "cache", "runtime"}) {
            if (!QDir().mkpath(root.filePath(QLatin1String(name))))
                return false;
        }
        if (!QDir().mkpath(configDir()))
            return false;
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
        return true;
    }
};

struct Start
{
    double readyMs = -1;
    // The drawing path the start reported.
    QByteArray path;
    // Each stamped step, from the launch.
    std::map<QByteArray, double> steps;
};

// The steps a start stamps, in the order they come; the bare side has
// those up to the main window's first frame.
const char* const kSteps[] = {"main",          "programStart",     "qmlEngine",        "runtimeOpened",
                              "rootLoaded",    "rootFrame",        "stallFrom",        "stallTo",
                              "accountRefreshed", "mainWindowLoaded", "mainWindowFrame", "mainWindow",
                              "webView",       "pageLoaded",       "pageRevealed",     "ready"};

// One start of this executable in `mode`: from its launch to its ready line,
// by the stamps it prints on the clock the launch was stamped by.
Start timeStart(const Stand& stand, const char* mode, int timeoutMs = kTimeoutMs)
{
    QProcessEnvironment environment = stand.environment;
    environment.insert(QLatin1String(kModeVariable), QLatin1String(mode));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    const long long launchedAt = monotonicNs();
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QByteArray out;
    while (!out.contains("ready-at ") && clock.elapsed() < timeoutMs) {
        if (!child.waitForReadyRead(timeoutMs) && child.state() == QProcess::NotRunning)
            break;
        out += child.readAllStandardOutput();
    }
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(10000);
    }
    out += child.readAllStandardOutput();
    Start start;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("path ")) {
            start.path = line.mid(5);
            continue;
        }
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 2 || !words[0].endsWith("-at"))
            continue;
        const double ms = double(words[1].toLongLong() - launchedAt) / 1e6;
        start.steps.emplace(words[0].chopped(3), ms);
        if (words[0] == "ready-at")
            start.readyMs = ms;
    }
    return start;
}

// Drops the pages of the library's files from the system's cache (those
// not dirty), so the next start reads them from the disk: a cold start as
// far as this process may make one without dropping the whole machine's cache.
void dropFromPageCache(const QString& folder)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray path = QFile::encodeName(files.next());
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

struct Size
{
    int books = 0;
    std::unique_ptr<Stand> stand;
    std::vector<Start> starts;
    // The bare side's starts, each paired with one of ours.
    std::vector<Start> bare;
    std::vector<double> cold;
};

std::vector<double> stepTimes(const std::vector<Start>& starts, const QByteArray& step)
{
    std::vector<double> times;
    for (const Start& start : starts) {
        const auto it = start.steps.find(step);
        if (it != start.steps.end() && it->second >= 0)
            times.push_back(it->second);
    }
    return times;
}

// The drawing paths the starts reported, each once, with how many took it.
std::map<QByteArray, int> drawingPaths(const std::vector<Start>& starts)
{
    std::map<QByteArray, int> paths;
    for (const Start& start : starts)
        ++paths[start.path.isEmpty() ? QByteArrayLiteral("(none reported)") : start.path];
    return paths;
}

void printSteps(const char* side, const std::vector<Start>& starts)
{
    std::printf("  %s, steps from the launch, p50 ms:", side);
    for (const char* step : kSteps) {
        const std::vector<double> times = stepTimes(starts, step);
        if (!times.empty())
            std::printf(" %s %.0f;", step, bench::percentiles(times).p50);
    }
    std::printf("\n");
}

int drive(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString sections = argument(args, QStringLiteral("--sections"), QStringLiteral("100"));
    const int rounds = std::max(1, argument(args, QStringLiteral("--rounds"), QStringLiteral("30")).toInt());
    const int coldRounds = std::max(0, argument(args, QStringLiteral("--cold-rounds"), QStringLiteral("3")).toInt());

    std::vector<Size> sizes;
    for (const QString& books : argument(args, QStringLiteral("--books"), QStringLiteral("500,5000")).split(',')) {
        Size size;
        size.books = books.toInt();
        if (size.books <= 0) {
            std::fprintf(stderr, "--books takes library sizes separated by commas\n");
            return 2;
        }
        size.stand = std::make_unique<Stand>(QStringLiteral("books=%1,sections=%2,seed=1").arg(size.books).arg(sections));
        sizes.push_back(std::move(size));
    }

    for (Size& size : sizes) {
        Stand& stand = *size.stand;
        QElapsedTimer prep;
        prep.start();
        const bool cached = stand.cached();
        if (!stand.root.isValid() || !stand.makeFolders() || !stand.startServer()) {
            std::fprintf(stderr, "the stand-in did not start\n");
            return 1;
        }
        if (!stand.downloadLibrary() || !stand.rememberAccount()) {
            std::fprintf(stderr, "the library could not be prepared\n");
            return 1;
        }
        // A first start that runs until its update and indexing are done: the
        // starts timed below are a reader's later ones, not a library's first.
        const bool settled = timeStart(stand, "settle", kSettleTimeoutMs).readyMs >= 0;
        if (!settled)
            std::fprintf(stderr, "the first start did not settle; the starts below may index while timed\n");
        std::printf("library: %s in %s, %s%s in %.1f s\n", qUtf8Printable(stand.plan), qUtf8Printable(stand.library),
                    cached ? "kept from an earlier run" : "downloaded", settled ? " and settled" : ", not settled",
                    prep.elapsed() / 1000.0);
        std::fflush(stdout);
        // One unmeasured start a side: the first reads everything from disk.
        if (timeStart(stand, "ours").readyMs < 0) {
            std::fprintf(stderr, "a start did not reach its window; the program's log is under %s/Log\n",
                         qUtf8Printable(stand.dataDir()));
            return 1;
        }
        if (timeStart(stand, "bare").readyMs < 0) {
            std::fprintf(stderr, "the bare window did not start\n");
            return 1;
        }
    }

    // A pair of starts a round at each size, against the same stand-in; the
    // side that goes first changes from round to round and from size to
    // size, so each goes first in every other round and finds what the other
    // left in the system's caches as often.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            Size& size = sizes[s];
            const bool bareFirst = (round + int(s)) % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool bare = (turn == 0) == bareFirst;
                const Start start = timeStart(*size.stand, bare ? "bare" : "ours");
                if (start.readyMs < 0) {
                    bench::outcome("every start reached its window", false);
                    return bench::goalsExitStatus();
                }
                (bare ? size.bare : size.starts).push_back(start);
            }
        }
    }
    // Cold starts last: each finds the library's files out of the cache.
    for (int round = 0; round < coldRounds; ++round) {
        for (Size& size : sizes) {
            dropFromPageCache(size.stand->library);
            size.cold.push_back(timeStart(*size.stand, "ours").readyMs);
        }
    }

    std::vector<Start> all;
    for (const Size& size : sizes) {
        const bench::Percentiles b = bench::percentiles(stepTimes(size.bare, "ready"));
        const bench::Percentiles a = bench::percentiles(stepTimes(size.starts, "ready"));
        std::printf("%d books, %d rounds: launch to the main window with its page shown\n", size.books, rounds);
        std::printf("  ours  p50 %8.1f ms  p90 %8.1f ms\n", a.p50, a.p90);
        std::printf("  bare  p50 %8.1f ms  p90 %8.1f ms\n", b.p50, b.p90);
        printSteps("ours", size.starts);
        printSteps("bare", size.bare);
        if (!size.cold.empty()) {
            std::printf("  cold (the library's files dropped from the page cache), no goal:");
            for (const double ms : size.cold)
                std::printf(" %.0f", ms);
            std::printf(" ms\n");
        }
        std::printf("  p90 ratio %.2fx, no goal\n", bench::ratio(a.p90, b.p90));
        std::printf("  p50 ratio %s\n", bench::ratioAtMost(a.p50, b.p50, 1.3).c_str());
        all.insert(all.end(), size.starts.begin(), size.starts.end());
        all.insert(all.end(), size.bare.begin(), size.bare.end());
    }
    if (sizes.size() > 1) {
        const double first = bench::percentiles(stepTimes(sizes.front().starts, "ready")).p50;
        const double last = bench::percentiles(stepTimes(sizes.back().starts, "ready")).p50;
        std::printf("p50 from %d to %d books: %s\n", sizes.front().books, sizes.back().books,
                    bench::ratioAtMost(last, first, 1.1).c_str());
    }
    // The ratio means something only if both sides drew the same way.
    const std::map<QByteArray, int> paths = drawingPaths(all);
    for (const auto& [path, count] : paths)
        std::printf("drawing path of %d starts: %s\n", count, path.constData());
    bench::outcome("every start of both sides drew on one path",
                   paths.size() == 1 && !all.empty() && !all.front().path.isEmpty());
    return bench::goalsExitStatus();
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv(kModeVariable);
    if (mode == "ours")
        return startOurs(argc, argv);
    if (mode == "settle")
        return startOurs(argc, argv, true);
    if (mode == "bare")
        return startBare(argc, argv);
    return drive(argc, argv);
}
