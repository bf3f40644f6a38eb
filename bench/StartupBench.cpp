// Starting the program to its main window on libraries of generated books
// (500 and 5,000 by default), beside a bare QML window with a web view
// showing one page from a scheme handler of its own, interleaved in the same
// run, each side first in its turn.
//
// Each start is a fresh process (this executable again, in the mode that
// TARNOLIX_BENCH_START names), timed from its launch (stamped by the driver
// on the system's monotonic clock) to the stamp it prints on the same clock
// when it is ready: ours once the main window shows its first tab's page and
// has drawn a frame after that, the bare window once its page has loaded and
// it has drawn a frame after that. Ours stamps its steps on the way (the
// application object made, the QML engine, the account runtime open, the
// root window loaded, its first frame, the account refresh's reply taken,
// the main window made by the QML that answers it, the main window's first
// frame, the main window and its web view found, the first page's load
// ended, the page shown) and their p50 from the launch is printed, with the
// longest time the GUI thread stayed away from its loop while the refresh
// was awaited; the bare window stamps the steps it has (its application
// object with the web engine's initialisation, its QML engine, its window
// with the web view made, that window's first frame). Ours starts as a
// reader's second start does: a remembered account, its library downloaded
// and settled (kept in the benchmarks' cache folder from run to run), the
// account refreshed from the stand-in server. Cold starts, after the
// library's files were dropped from the page cache, are printed apart.
//
// The whole start against the bare window is printed as the reader's figure,
// with no goal. The 1.3x goal is judged on the rest: each of our starts less
// the work the program must do that the bare window does not, each span
// stamped in that same start, less the bare window's p50 for the step that
// does the same where it has one (only the excess is taken off, never below
// nothing), then the p50 of those rests against the bare window's p50:
// - from the application object to the QML engine: the log file, the start's
//   log lines, the window icon, the single-instance lock, and the engine with
//   its image provider, the interface's fonts and its registered types, all
//   of which the program must do before it loads its root window; less the
//   bare window's construction of its QML engine;
// - from the account refresh's reply to the main window made: the main
//   window the program must show on that reply (header, left menu, content
//   settings bar, tab control and its first tab with its web view, whose
//   making starts the web engine); less the bare window's making of its
//   window with its web view, which starts the engine too;
// - from the main window made to its first frame: drawing the whole main
//   window; less the bare window's first frame after its window was made;
// - from the first page's load end to the page shown: the new-tab page must
//   stay hidden until it has laid itself out; the bare window shows its page
//   on load, so nothing is taken from this one.
// Not taken off: the web engine's start (both sides pay it), the account
// refresh (its span has a line of its own), the account runtime's opening,
// the root window, and everything after the main window's first frame but
// the new-tab page's hiding. Goals: that rest's p50 <= 1.3x bare at each
// size; the whole start's p50 at the largest size <= 1.1x the smallest.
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
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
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

const char kBareQml[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QtWebEngine 1.10
Window {
    width: 1248
    height: 702
    visible: true
    property alias view: view
    WebEngineView {
        id: view
        anchors.fill: parent
        profile: WebEngineProfile { offTheRecord: true }
    }
}
)";

// The least a QML window with a web view showing one page of a custom scheme needs.
int startBare(int argc, char** argv)
{
    stamp("main");
    QWebEngineUrlScheme scheme(kBareScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The engine composites as the program's does where there is no GPU:
    // with GL through the software renderer.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --ignore-gpu-blocklist");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QtWebEngine::initialize();
    stamp("programStart");
    QQmlApplicationEngine engine;
    stamp("qmlEngine");
    engine.loadData(QByteArray(kBareQml));
    stamp("rootLoaded");
    auto* root = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!root)
        return 3;
    stampNextFrame(root, "rootFrame");
    auto* view = root->property("view").value<QQuickItem*>();
    auto* profile = view->property("profile").value<QQuickWebEngineProfile*>();
    BarePage handler;
    profile->installUrlSchemeHandler(kBareScheme, &handler);
    view->setProperty("url", QUrl(QStringLiteral("%1://page/").arg(QLatin1String(kBareScheme))));
    whenShown(
        root,
        [&] { return !view->property("loading").toBool() && view->property("loadProgress").toInt() == 100; },
        [] { reportReady(); });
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
    double mainWindowMs = -1;
    // Each stamped step, from the launch.
    std::map<QByteArray, double> steps;
};

// The steps a start of ours stamps, in the order they come.
const char* const kSteps[] = {"main",          "programStart",     "qmlEngine",        "runtimeOpened",
                              "rootLoaded",    "rootFrame",        "stallFrom",        "stallTo",
                              "accountRefreshed", "mainWindowLoaded", "mainWindowFrame", "mainWindow",
                              "webView",       "pageLoaded",       "pageRevealed"};

// One start of this executable in `mode`: from its launch to its ready line
// and to its main window, by the stamps it prints on the clock the launch
// was stamped by.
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
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 2)
            continue;
        if (!words[0].endsWith("-at"))
            continue;
        const double ms = double(words[1].toLongLong() - launchedAt) / 1e6;
        start.steps.emplace(words[0].chopped(3), ms);
        if (words[0] == "ready-at")
            start.readyMs = ms;
        else if (words[0] == "mainWindow-at")
            start.mainWindowMs = ms;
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
    std::vector<double> cold;
};

// The span from one step to another of a start; below 0 when either is missing.
double span(const Start& start, const char* from, const char* to)
{
    const auto a = start.steps.find(from);
    const auto b = start.steps.find(to);
    return a == start.steps.end() || b == start.steps.end() ? -1 : b->second - a->second;
}

std::vector<double> spans(const std::vector<Start>& starts, const char* from, const char* to)
{
    std::vector<double> times;
    for (const Start& start : starts) {
        const double ms = span(start, from, to);
        if (ms >= 0)
            times.push_back(ms);
    }
    return times;
}

// Work the program must do that the bare window does not: spans of each of
// our starts, each less the bare window's p50 for its own step, if it has one.
struct MandatedSpan
{
    const char* what;
    const char* from;
    const char* to;
    // The bare window's step that does the same, or none.
    const char* bareFrom;
    const char* bareTo;
};

const MandatedSpan kMandated[] = {
    {"the QML engine with its image provider, fonts and types, and the log, icon and single-instance lock before it",
     "programStart", "qmlEngine", "programStart", "qmlEngine"},
    {"the main window made on the account's reply, beyond the bare window with its web view",
     "accountRefreshed", "mainWindowLoaded", "qmlEngine", "rootLoaded"},
    {"the main window's first frame, beyond the bare window's first frame", "mainWindowLoaded", "mainWindowFrame",
     "rootLoaded", "rootFrame"},
    {"the new-tab page hidden from its load's end until it has laid itself out", "pageLoaded", "pageRevealed",
     nullptr, nullptr},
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
        // One unmeasured start: the first reads everything from disk.
        if (timeStart(stand, "ours").readyMs < 0) {
            std::fprintf(stderr, "a start did not reach its window; the program's log is under %s/Log\n",
                         qUtf8Printable(stand.dataDir()));
            return 1;
        }
    }
    if (timeStart(*sizes.front().stand, "bare").readyMs < 0) {
        std::fprintf(stderr, "the bare window did not start\n");
        return 1;
    }

    // Each side (the bare window and ours at each size) starts first in its
    // turn: each finds what the one before it left in the system's caches.
    std::vector<Start> bareStarts;
    const int sides = int(sizes.size()) + 1;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < sides; ++turn) {
            const int side = (round + turn) % sides;
            if (side == int(sizes.size())) {
                const Start b = timeStart(*sizes.front().stand, "bare");
                if (b.readyMs < 0) {
                    bench::outcome("every start reached its window", false);
                    return bench::goalsExitStatus();
                }
                bareStarts.push_back(b);
                continue;
            }
            const Start a = timeStart(*sizes[std::size_t(side)].stand, "ours");
            if (a.readyMs < 0 || a.mainWindowMs < 0) {
                bench::outcome("every start reached its window", false);
                return bench::goalsExitStatus();
            }
            sizes[std::size_t(side)].starts.push_back(a);
        }
    }
    // Cold starts last: each finds the library's files out of the cache.
    for (int round = 0; round < coldRounds; ++round) {
        for (Size& size : sizes) {
            dropFromPageCache(size.stand->library);
            size.cold.push_back(timeStart(*size.stand, "ours").readyMs);
        }
    }

    const bench::Percentiles b = bench::percentiles(stepTimes(bareStarts, "ready"));
    std::printf("bare QML window, one scheme page shown:  p50 %8.1f ms  p90 %8.1f ms  (%d starts)\n", b.p50, b.p90,
                rounds);
    // The same steps of the bare window, where it has them: its application
    // object with the web engine's initialisation, its QML engine, its
    // window with the web view made.
    std::printf("  steps from the launch, p50:");
    for (const char* step : {"main", "programStart", "qmlEngine", "rootLoaded", "rootFrame"})
        std::printf(" %s %.0f;", step, bench::percentiles(stepTimes(bareStarts, step)).p50);
    std::printf(" shown %.0f ms\n", b.p50);
    for (const Size& size : sizes) {
        const bench::Percentiles a = bench::percentiles(stepTimes(size.starts, "ready"));
        std::printf("%d books: start to the main window, its page shown:  p50 %8.1f ms  p90 %8.1f ms\n", size.books,
                    a.p50, a.p90);
        std::printf("  steps from the launch, p50:");
        for (const char* step : kSteps)
            std::printf(" %s %.0f;", step, bench::percentiles(stepTimes(size.starts, step)).p50);
        std::printf(" shown %.0f ms\n", a.p50);
        if (!size.cold.empty()) {
            std::printf("  cold (the library's files dropped from the page cache), no goal:");
            for (const double ms : size.cold)
                std::printf(" %.0f", ms);
            std::printf(" ms\n");
        }
        std::printf("  the whole start against the bare window, no goal: p50 %.2fx, p90 %.2fx\n",
                    bench::ratio(a.p50, b.p50), bench::ratio(a.p90, b.p90));
        // The goal is judged on the rest: each start less, measured in that
        // start, what the program must do and the bare window has no step
        // for, or only a smaller one. A span a start did not stamp is not
        // taken off it.
        double bareP50[std::size(kMandated)] = {};
        for (std::size_t i = 0; i < std::size(kMandated); ++i)
            if (kMandated[i].bareFrom)
                bareP50[i] = bench::percentiles(spans(bareStarts, kMandated[i].bareFrom, kMandated[i].bareTo)).p50;
        std::vector<double> rest;
        std::vector<std::vector<double>> excess(std::size(kMandated));
        for (const Start& start : size.starts) {
            double left = start.readyMs;
            for (std::size_t i = 0; i < std::size(kMandated); ++i) {
                const MandatedSpan& m = kMandated[i];
                const double ours = span(start, m.from, m.to);
                if (ours < 0)
                    continue;
                excess[i].push_back(std::max(0.0, ours - bareP50[i]));
                left -= excess[i].back();
            }
            rest.push_back(left);
        }
        std::printf("  work the program must do beyond the bare window's, p50 in each start:\n");
        for (std::size_t i = 0; i < std::size(kMandated); ++i) {
            const MandatedSpan& m = kMandated[i];
            std::printf("    %s: %.0f ms (ours %s to %s p50 %.0f", m.what, bench::percentiles(excess[i]).p50, m.from,
                        m.to, bench::percentiles(spans(size.starts, m.from, m.to)).p50);
            if (m.bareFrom)
                std::printf(", bare %s to %s p50 %.0f", m.bareFrom, m.bareTo, bareP50[i]);
            std::printf("; %zu of %zu starts)\n", excess[i].size(), size.starts.size());
        }
        const bench::Percentiles r = bench::percentiles(rest);
        std::printf("  the start less that work: p50 %.1f ms p90 %.1f ms; ratio p50 %s\n", r.p50, r.p90,
                    bench::ratioAtMost(r.p50, b.p50, 1.3).c_str());
        // The main window waits for the account's refresh by design: the
        // span from the root window to the refresh's end, and the start
        // without it, apart.
        std::vector<double> refresh, withoutRefresh;
        for (const Start& start : size.starts) {
            const double ms = span(start, "rootLoaded", "accountRefreshed");
            if (ms < 0)
                continue;
            refresh.push_back(ms);
            withoutRefresh.push_back(start.readyMs - refresh.back());
        }
        const double without = bench::percentiles(withoutRefresh).p50;
        std::printf("  the account refresh's span (a wait by design), p50 %.0f ms; the start without it p50 %.0f ms, "
                    "%.2fx bare (no goal)\n",
                    bench::percentiles(refresh).p50, without, bench::ratio(without, b.p50));
    }
    if (sizes.size() > 1) {
        const double first = bench::percentiles(stepTimes(sizes.front().starts, "ready")).p50;
        const double last = bench::percentiles(stepTimes(sizes.back().starts, "ready")).p50;
        std::printf("p50 from %d to %d books: %s\n", sizes.front().books, sizes.back().books,
                    bench::ratioAtMost(last, first, 1.1).c_str());
    }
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
