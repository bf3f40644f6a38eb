// The tarnolix executable as a reader starts it, each run in its own
// settings and data folders: its root window, its start-up log, the
// single-instance lock, the crash-report sender, the crash capture and the
// usage-statistics ping.
#include "core/CrashDumpCreator.h"
#include "core/ServerConfig.h"
#include "tests/app_process/X11Windows.h"
#include "tests/support/StandinControl.h"
#include "tests/support/RememberedAccount.h"
#include "tests/support/StandinServer.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <JlCompress.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using tarnolix::test::screenshotDir;
using tarnolix::test::StandinServer;
using tarnolix::test::waitUntil;

const QString kExecutable = QStringLiteral(TARNOLIX_EXECUTABLE);
const QString kEmail = QStringLiteral("reader@tarnolix.invalid");
const QString kAlreadyRunning = QStringLiteral("Приложение уже запущено!");
constexpr int kStartTimeoutMs = 60000;
// The sign-in form's background that fills the root window at a first start
// (the constants' blackMenu) and a message box's (the default widget
// palette's window colour).
constexpr QRgb kRootBackground = 0x27282B;
constexpr QRgb kDialogBackground = 0xEFEFEF;

StandinServer* g_server = nullptr;

class ServerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        g_server = new StandinServer;
        ASSERT_TRUE(g_server->start()) << "the stand-in server did not start; see " << g_server->logPath().toStdString();
    }
    void TearDown() override
    {
        delete g_server;
        g_server = nullptr;
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reports the stand-in's FTP listener holds, as its control request lists them.
QJsonArray uploadedReports()
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(g_server->httpOrigin() + "/_control/reports")));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toArray();
}

// The program for a crash the test causes itself: without a core, which
// would be taken for a fault of the program by whoever runs the tests.
class ProcessWithoutCore : public QProcess
{
protected:
    void setupChildProcess() override
    {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }
};

class AppProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(m_x11.isOpen()) << "no X server: run under scripts/test (Xvfb)";
        for (const char* folder : {"config", "share", "cache", "runtime"})
            QDir().mkpath(m_root.filePath(QLatin1String(folder)));
        QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Locations/Data"), dataDir());
        settings.setValue(QStringLiteral("User/email"), kEmail);
        // The interface's own language, whatever the machine's locale.
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    }

    void TearDown() override
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString settingsFile() const { return m_root.filePath(QStringLiteral("config/Tarnolix/Tarnolix.conf")); }
    QString outputFile() const { return m_root.filePath(QStringLiteral("output.txt")); }
    QString output() const { return QString::fromUtf8(readFile(outputFile())); }
    // The library of the sample reader in this run's data folder.
    QString library() const
    {
        return dataDir() + QStringLiteral("/Accounts/")
             + QString::fromLatin1(QCryptographicHash::hash(kEmail.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    // Signed in with "remember me" before: the start goes to the main window.
    bool remembered()
    {
        if (!tarnolix::test::rememberAccount(g_server->httpOrigin(), kEmail, QStringLiteral("lamp-of-verses"),
                                             settingsFile(), dataDir()))
            return false;
        QSettings settings(settingsFile(), QSettings::IniFormat);
        // The interface's own lines (page logic, web engine messages) too.
        settings.setValue(QStringLiteral("debugLogsEnabled"), true);
        return true;
    }
    QString dataDir() const { return m_root.filePath(QStringLiteral("data")); }
    QString log() const
    {
        return QString::fromUtf8(
            readFile(dataDir() + "/Log/" + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".log")));
    }

    // With `reader`, as a reader starts it: none of the tests' switches for
    // the web engine, standard error into output(); against the stand-in.
    // Caused: the test crashes the program itself.
    enum class Crash { Dumped, Caused };
    QProcess& start(const QStringList& arguments = {}, bool reader = false, Crash crash = Crash::Dumped)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (reader) {
            env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
            env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
            for (const char* name : {"TARNOLIX_API_URL", "TARNOLIX_IMAGES_URL", "TARNOLIX_UPDATE_LIST_URL",
                                     "TARNOLIX_STATISTICS_URL", "TARNOLIX_WEB_SITE_URL"})
                env.insert(QString::fromLatin1(name), g_server->httpOrigin());
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
        env.insert(QLatin1String(ServerConfig::kCrashReportEnvironment), g_server->ftpOrigin());
        env.insert(QStringLiteral("TARNOLIX_STATISTICS_URL"), g_server->httpOrigin());
        // One unit one pixel: the window's default size of 1248 x 702 units in pixels.
        env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
        // The program draws on the X server as it would on a desktop.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        m_processes.push_back(crash == Crash::Caused ? std::make_unique<ProcessWithoutCore>()
                                                     : std::make_unique<QProcess>());
        QProcess& process = *m_processes.back();
        process.setProcessEnvironment(env);
        if (reader) {
            process.setStandardOutputFile(outputFile());
            process.setStandardErrorFile(outputFile());
        } else {
            process.setProcessChannelMode(QProcess::ForwardedChannels);
        }
        process.start(kExecutable, arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        return process;
    }

    // The process's first mapped window; an empty one when none came.
    X11Window waitForWindow(const QProcess& process)
    {
        X11Window found;
        waitUntil(
            [&] {
                const QList<X11Window> windows = m_x11.windowsOf(process.processId());
                if (!windows.isEmpty())
                    found = windows.constFirst();
                return found.id != 0 || process.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs);
        return found;
    }

    // The window once it has `size` (a window is mapped before QML sizes it).
    X11Window waitForSize(const QProcess& process, const QSize& size)
    {
        X11Window sized;
        waitUntil([&] {
            for (const X11Window& window : m_x11.windowsOf(process.processId())) {
                if (window.geometry.size() == size)
                    sized = window;
            }
            return sized.id != 0;
        });
        return sized;
    }

    // The process's mapped windows, one a line, for a failure's message.
    QString windowList(const QProcess& process)
    {
        QString list;
        for (const X11Window& shown : m_x11.windowsOf(process.processId()))
            list += QStringLiteral("  %1 \"%2\" %3x%4+%5+%6\n")
                        .arg(shown.id)
                        .arg(shown.title)
                        .arg(shown.geometry.width())
                        .arg(shown.geometry.height())
                        .arg(shown.geometry.x())
                        .arg(shown.geometry.y());
        return list;
    }

    // Closes the process's window as a window manager would and returns its exit code.
    int closeAndWait(QProcess& process, const X11Window& window)
    {
        m_x11.requestClose(window.id);
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000))
            << "still running after the close request to window " << window.id << "; its windows:\n"
            << windowList(process).toStdString() << "the log:\n" << log().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    // The window as the X server shows it, into the build's screenshots/,
    // once most of it has `background`: until the program paints, the X
    // server shows what lay there before.
    void screenshot(const X11Window& window, const QString& name, QRgb background)
    {
        QImage image;
        const bool painted = waitUntil(
            [&] {
                image = QGuiApplication::primaryScreen()->grabWindow(window.id).toImage();
                return share(image, background) > 0.5;
            },
            kStartTimeoutMs);
        EXPECT_TRUE(painted) << name.toStdString() << ": " << share(image, background);
        EXPECT_TRUE(image.save(screenshotDir() + "/" + name + ".png"));
    }

    static double share(const QImage& image, QRgb colour)
    {
        if (image.isNull())
            return 0;
        qint64 matching = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                matching += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        }
        return double(matching) / (double(image.width()) * image.height());
    }

    QTemporaryDir m_root;
    X11Display m_x11;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(AppProcessTest, OpensTheRootWindowAndLogsItsStart)
{
    QProcess& program = start();
    ASSERT_NE(waitForWindow(program).id, 0u) << "no window; the log:\n" << log().toStdString();
    // The default size, within the screen xvfb-run gives (1280x1024).
    const X11Window window = waitForSize(program, QSize(1248, 702));
    ASSERT_NE(window.id, 0u);
    EXPECT_EQ(window.title, QStringLiteral("Tarnolix"));
    screenshot(window, QStringLiteral("app-root-window"), kRootBackground);

    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Tarnolix 2.1.27.0 Linux build std::vector(%1, --enable-smooth-scrolling)")
                                  .arg(kExecutable)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("Settings file QSettings::NativeFormat QSettings::UserScope \"%1\"").arg(settingsFile())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Data locations \"%1\"").arg(dataDir()))) << text.toStdString();

    EXPECT_EQ(closeAndWait(program, window), 0);
    QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Window/width")).toInt(), 1248);
    EXPECT_EQ(settings.value(QStringLiteral("Window/height")).toInt(), 702);
}

TEST_F(AppProcessTest, ASecondInstanceShowsWhyAndEndsWithMinusTwo)
{
    QProcess& first = start();
    const X11Window firstWindow = waitForWindow(first);
    ASSERT_NE(firstWindow.id, 0u) << log().toStdString();

    QProcess& second = start();
    const X11Window box = waitForWindow(second);
    ASSERT_NE(box.id, 0u) << log().toStdString();
    // The log's thread may write the line after the box is up.
    EXPECT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("main: Error: ") + kAlreadyRunning); }, 30000))
        << log().toStdString();
    screenshot(box, QStringLiteral("app-second-instance"), kDialogBackground);

    EXPECT_EQ(closeAndWait(second, box), 254); // -2
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(closeAndWait(first, firstWindow), 0);
}

TEST_F(AppProcessTest, TheReportSenderNeedsNoLockAndOpensNoWindow)
{
    QProcess& first = start();
    const X11Window firstWindow = waitForWindow(first);
    ASSERT_NE(firstWindow.id, 0u) << log().toStdString();

    QProcess& sender = start({QLatin1String(CrashDumpCreator::kSendReportArgument)});
    bool showedWindow = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            showedWindow = showedWindow || !m_x11.windowsOf(sender.processId()).isEmpty();
            return sender.state() == QProcess::NotRunning;
        },
        kStartTimeoutMs));
    EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender.exitCode(), 0);
    EXPECT_FALSE(showedWindow);
    EXPECT_FALSE(log().contains(kAlreadyRunning)) << log().toStdString();
    EXPECT_EQ(closeAndWait(first, firstWindow), 0);
}

TEST_F(AppProcessTest, ALockLeftByAKilledInstanceDoesNotBlockTheNextStart)
{
    QProcess& killed = start();
    ASSERT_NE(waitForWindow(killed).id, 0u) << log().toStdString();
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(dataDir() + "/lock"));

    QProcess& next = start();
    ASSERT_NE(waitForWindow(next).id, 0u) << log().toStdString();
    // Closed only once it has its size and paints, as a reader would.
    const X11Window window = waitForSize(next, QSize(1248, 702));
    ASSERT_NE(window.id, 0u);
    EXPECT_EQ(window.title, QStringLiteral("Tarnolix"));
    screenshot(window, QStringLiteral("app-after-killed-instance"), kRootBackground);
    EXPECT_FALSE(log().contains(kAlreadyRunning)) << log().toStdString();
    EXPECT_EQ(closeAndWait(next, window), 0);
}

// As root (as scripts/run may run it) and on a display without a GPU (this
// Xvfb), without the switches the tests give the web engine: the program
// turns the engine's sandbox off and says so once, renders in software, and
// its main window, signed in, shows its first page and keeps running.
TEST_F(AppProcessTest, AsRootOnADisplayWithoutGpuTheSignedInMainWindowShowsItsPage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program's start as root";
    ASSERT_TRUE(remembered());
    QProcess& program = start({}, true);
    ASSERT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("Page logic changed to NewTabLogic.qml")); },
                          kStartTimeoutMs))
        << "no main window; output:\n" << output().toStdString() << "\nlog:\n" << log().toStdString();
    const X11Window window = waitForSize(program, QSize(1248, 702));
    ASSERT_NE(window.id, 0u);
    // The first start brings the library: its update dialog, then the
    // indexing one, are application-modal and block the main window, whose
    // close request is then dropped (as a reader's click on its close
    // button is). The window alone again, indexing over, takes it.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<X11Window> shown = m_x11.windowsOf(program.processId());
            return log().contains(QStringLiteral("DatabaseUpdater: Finished")) && shown.size() == 1
                   && shown.constFirst().id == window.id && shown.constFirst().title == QStringLiteral("Tarnolix");
        },
        kStartTimeoutMs))
        << "the library update's dialogs did not go; the windows:\n" << windowList(program).toStdString()
        << "the log:\n" << log().toStdString();
    // Mostly the tab area and its new-tab page (the constants' lightBlack).
    screenshot(window, QStringLiteral("app-root-main-window"), 0x3A3C40);
    // The engine's renderer has started for the page by now; as root with
    // its sandbox the engine would have ended the program.
    EXPECT_FALSE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 3000)) << output().toStdString();

    const QString text = log();
    EXPECT_EQ(text.count(QStringLiteral("Running as root: the web engine starts without its sandbox")), 1)
        << text.toStdString();
    // Xvfb offers no direct rendering: the engine composites with GL
    // through the software renderer.
    EXPECT_TRUE(text.contains(QStringLiteral("the web engine composites with GL through the software renderer")))
        << text.toStdString();
    const QString engine = output();
    for (const char* failure : {"--no-sandbox", "GPU process", "gpu_init", "GLX", "Passthrough is not supported"})
        EXPECT_FALSE(engine.contains(QString::fromLatin1(failure), Qt::CaseInsensitive)) << failure << " in:\n"
                                                                                          << engine.toStdString();
    EXPECT_EQ(closeAndWait(program, window), 0);
}

// An index writer that cannot go on ends the program, but never silently:
// the reader gets the cause in a box, and a reader at a terminal sees it on
// standard error.
TEST_F(AppProcessTest, ABackgroundThreadsFatalErrorIsShownAndWrittenToStandardError)
{
    ASSERT_TRUE(remembered());
    // The place of the Russian book index taken by a file: no index can be
    // opened or made there.
    ASSERT_TRUE(QDir().mkpath(library()));
    QFile blocker(library() + QStringLiteral("/Index_2"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess& program = start({}, true);
    ASSERT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("Fatal error: ")); }, kStartTimeoutMs))
        << output().toStdString() << log().toStdString();
    // The program's windows go with the event loop; then the box comes, the
    // program's name as its title, and stays until it is read.
    X11Window box;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<X11Window> windows = m_x11.windowsOf(program.processId());
            box = windows.size() == 1 && windows.constFirst().title == QStringLiteral("Tarnolix")
                          && windows.constFirst().geometry.width() < 1000
                      ? windows.constFirst()
                      : X11Window();
            return box.id != 0;
        },
        kStartTimeoutMs));
    screenshot(box, QStringLiteral("app-fatal-error"), kDialogBackground);
    const QString said = QStringLiteral("Поисковый индекс недоступен, программа будет закрыта.");
    EXPECT_TRUE(output().contains(QStringLiteral("Tarnolix: ") + said)) << output().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Fatal error: ") + said)) << log().toStdString();
    EXPECT_EQ(closeAndWait(program, box), 0x79); // 0x81354679 as the process's status
}

TEST_F(AppProcessTest, ASegfaultLeavesADumpWhoseReportReachesTheServer)
{
    QProcess& program = start({}, false, Crash::Caused);
    ASSERT_NE(waitForWindow(program).id, 0u) << log().toStdString();
    const int before = uploadedReports().size();

    ASSERT_EQ(::kill(pid_t(program.processId()), SIGSEGV), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(program.exitCode(), SIGSEGV);

    // The sender the crash capture started packs the dump and uploads it.
    ASSERT_TRUE(waitUntil([&] { return uploadedReports().size() == before + 1; }, kStartTimeoutMs))
        << log().toStdString();
    const QStringList packed = JlCompress::getFileList(dataDir() + "/CrashReport.zip");
    EXPECT_EQ(packed.filter(QRegularExpression(QStringLiteral(R"(^Crash_.*\.DMP$)"))).size(), 1)
        << packed.join(", ").toStdString();
    const QString name = uploadedReports().last().toObject().value(QStringLiteral("name")).toString();
    EXPECT_TRUE(name.startsWith(kEmail + QLatin1Char(' '))) << name.toStdString();
}

// From its start on, the program tells the statistics host that it is
// alive; an address file that never comes holds up no way out (the window
// closed, the report sender's return).
TEST_F(AppProcessTest, PingsTheStatisticsHostAndAStalledAddressFileHoldsUpNoExit)
{
    using tarnolix::test::standinControl;
    using tarnolix::test::standinRequests;
    const QString origin = g_server->httpOrigin();
    const QString addressFile = QStringLiteral("/programs_statistic_server.txt");
    const auto datagrams = [&] { return standinControl(origin, "GET", QStringLiteral("stats")).toArray(); };
    const auto addressRequests = [&] {
        int count = 0;
        for (const QJsonValue& request : standinRequests(origin))
            count += request.toObject().value(QStringLiteral("path")).toString() == addressFile;
        return count;
    };
    standinControl(origin, "DELETE", QStringLiteral("requests"));
    const int before = datagrams().size();

    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return datagrams().size() > before; }, kStartTimeoutMs)) << log().toStdString();
    const QJsonObject datagram = datagrams().at(before).toObject();
    EXPECT_EQ(datagram.value(QStringLiteral("hex")).toString(), QStringLiteral("50534d47010100000900"));
    const X11Window window = waitForWindow(program);
    ASSERT_NE(window.id, 0u) << log().toStdString();
    EXPECT_EQ(closeAndWait(program, window), 0);

    // The stall holds the reply for two minutes; each exit must come well before.
    standinControl(origin, "POST", QStringLiteral("faults"),
                   QJsonObject{{QStringLiteral("plan"), QStringLiteral("mode=stall,hold_s=120,path=") + addressFile}});
    const int fetched = addressRequests();
    QProcess& stalled = start();
    const X11Window stalledWindow = waitForWindow(stalled);
    ASSERT_NE(stalledWindow.id, 0u) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return addressRequests() > fetched; }, kStartTimeoutMs)) << "the fetch is in flight";
    EXPECT_EQ(closeAndWait(stalled, stalledWindow), 0);

    QProcess& sender = start({QLatin1String(CrashDumpCreator::kSendReportArgument)});
    EXPECT_TRUE(sender.waitForFinished(30000)) << "the report sender waits for the address file";
    EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender.exitCode(), 0);
    standinControl(origin, "DELETE", QStringLiteral("faults"));
}

} // namespace
