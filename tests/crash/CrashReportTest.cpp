#include "core/CrashDumpCreator.h"
#include "core/LocationInfo.h"
#include "core/LogFileHandler.h"
#include "core/ServerConfig.h"
#include "core/Settings.h"
#include "platform/CrashCapture.h"

#include "tests/support/SettingsSandbox.h"
#include "tests/support/StandinServer.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfile.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using tarnolix::test::StandinServer;
using tarnolix::test::waitUntil;

const QString kProbe = QStringLiteral(TARNOLIX_CRASH_PROBE);
// Becomes part of the uploaded file's name. The .invalid domain is reserved and can belong to
// nobody.
const QString kEmail = QStringLiteral("reader@tarnolix.invalid");
// Nothing listens there: uploads fail at once.
const QString kNoServer = QStringLiteral("ftp://127.0.0.1:1");

// A file that cannot be opened reads as empty, which lets waitForSender() poll a log that does not
// exist yet.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A log of this process: the log's thread is made to write what is queued.
QByteArray readLog(const QString& path)
{
    flushLogFiles();
    return readFile(path);
}

// Replaces existing content but creates no folders. A failed ASSERT leaves just this helper: the
// failure is recorded and the calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A missing archive or entry gives an empty array, so the caller's check on the content fails.
QByteArray zipEntry(const QString& archive, const QString& name)
{
    QuaZipFile file(archive, name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The log files are named by this form of the date, for example 2026-02-01.log.
QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

// Valid from the environment's SetUp() to its TearDown(), so during all tests but not in static
// initializers.
StandinServer* g_server = nullptr;

class CrashReportEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        g_server = new StandinServer;
        // A fatal failure here keeps googletest from running the tests, so none of them meets a
        // server that is not up.
        ASSERT_TRUE(g_server->start()) << "the stand-in server did not start:\n"
                                       << readFile(g_server->logPath()).toStdString();
    }
    void TearDown() override
    {
        delete g_server;
        g_server = nullptr;
    }
};

// Registration has to happen before RUN_ALL_TESTS(), hence the static initializer. Googletest owns
// the environment and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CrashReportEnvironment);

struct ProbeRun
{
    bool crashed = false;
    // The number of the killing signal if crashed is true, otherwise the plain exit code.
    int signal = 0;
    QString errors;
};

// The probe in its own settings and data folders, crashing as told.
class CrashProbeTest : public ::testing::Test
{
protected:
    ProbeRun runProbe(const QString& mode, const QString& reportOrigin, const QStringList& extraEnv = {})
    {
        return runProbe(QStringList{mode}, reportOrigin, extraEnv);
    }

    // Runs the probe to its end and reports how it ended. A sender started by the crash is a
    // process of its own and may still be working when this returns; waitForSender() covers that.
    ProbeRun runProbe(const QStringList& arguments, const QString& reportOrigin, const QStringList& extraEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : extraEnv)
            env.insert(name, QStringLiteral("1"));
        // Inserted after the extra names, so the folders, the email and the server of the test win
        // over anything inherited.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("TARNOLIX_PROBE_DATA"), dataDir());
        env.insert(QStringLiteral("TARNOLIX_PROBE_EMAIL"), kEmail);
        env.insert(QString::fromLatin1(ServerConfig::kCrashReportEnvironment), reportOrigin);
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(kProbe, arguments);
        EXPECT_TRUE(probe.waitForFinished(30000));
        ProbeRun run;
        run.crashed = probe.exitStatus() == QProcess::CrashExit;
        run.signal = probe.exitCode();
        run.errors = QString::fromUtf8(probe.readAllStandardError());
        return run;
    }

    QString dataDir() const { return m_root.filePath(QStringLiteral("data")); }
    QString logDir() const { return dataDir() + QStringLiteral("/Log"); }
    QString mainLog() const { return logDir() + QLatin1Char('/') + today() + QStringLiteral(".log"); }
    // Lies beside the Log folder, not in it, so listings of logDir() do not show it.
    QString archive() const { return dataDir() + QStringLiteral("/CrashReport.zip"); }

    // Waits for the sender's last line in the log it opened after packing.
    bool waitForSender(int timeoutMs = 30000)
    {
        // Reads the file directly: another process writes this log, and flushLogFiles() reaches
        // the log thread of this one alone.
        return waitUntil([&] { return readFile(mainLog()).contains("probe: sender finished"); }, timeoutMs);
    }

    // New for each test and removed with it, so no log or archive carries over from one test to
    // the next.
    QTemporaryDir m_root;
};

// Anchored at both ends, so filter() picks the dump, such as Crash_01-02-2026_03.04.005.DMP, from
// among the logs in an archive.
const QRegularExpression kDumpName(QStringLiteral(R"(^Crash_\d\d-\d\d-\d{4}_\d\d\.\d\d\.\d{3}\.DMP$)"));

TEST_F(CrashProbeTest, SegfaultIsPackedWithTheDaysLogsAndUploaded)
{
    // Earlier tests may have uploaded already; the names known now are taken out of the later list
    // to leave this test's report.
    const QStringList before = g_server->reports();
    const ProbeRun run = runProbe(QStringLiteral("segv"), g_server->ftpOrigin());
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_TRUE(run.errors.contains(QLatin1String(CrashCapture::kSenderStartedMessage))) << run.errors.toStdString();
    ASSERT_TRUE(waitForSender()) << readFile(mainLog()).toStdString();

    // The archive: the dump and the two logs side by side.
    const QStringList entries = JlCompress::getFileList(archive());
    ASSERT_EQ(entries.size(), 3) << entries.join(", ").toStdString();
    // value(0) gives an empty string when nothing matches, where an index would run past the end
    // of the list.
    const QString dumpName = entries.filter(kDumpName).value(0);
    ASSERT_FALSE(dumpName.isEmpty()) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains(today() + ".log"));
    EXPECT_TRUE(entries.contains(today() + ".error.log"));

    const QByteArray dump = zipEntry(archive(), dumpName);
    // The header at the start and the end mark at the very end together show that the dump was
    // written through to its last line.
    EXPECT_TRUE(dump.startsWith(CrashCapture::kDumpHeader)) << dump.toStdString();
    EXPECT_TRUE(dump.endsWith(CrashCapture::kDumpEnd)) << dump.toStdString();
    EXPECT_TRUE(dump.contains("\nsignal: 11 SIGSEGV\n")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("\naddress: 0x10\n")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("tarnolix_crash_probe(")) << "no frame of the probe in the backtrace";
    // Written before the crash, so in the packed logs; the error log has the warning only.
    EXPECT_TRUE(zipEntry(archive(), today() + ".log").contains("probe: before the crash"));
    const QByteArray packedErrors = zipEntry(archive(), today() + ".error.log");
    EXPECT_TRUE(packedErrors.contains("probe: a warning before the crash"));
    EXPECT_FALSE(packedErrors.contains("probe: before the crash"));

    // Packed files are gone; the sender's own lines went to fresh logs.
    EXPECT_TRUE(QDir(logDir()).entryList({QStringLiteral("Crash_*")}).isEmpty());
    // The same file name as the packed log, but a new file: it lacks the line from before the
    // crash and has the sender's result.
    const QByteArray newLog = readFile(mainLog());
    EXPECT_FALSE(newLog.contains("probe: before the crash"));
    EXPECT_TRUE(newLog.contains("Report sent")) << newLog.toStdString();

    // The server holds the archive as it is on disk, named after the reader and the time.
    QStringList added = g_server->reports();
    for (const QString& name : before)
        added.removeAll(name);
    ASSERT_EQ(added.size(), 1) << added.join(", ").toStdString();
    static const QRegularExpression name(
        QStringLiteral(R"(^reader@tarnolix\.invalid \d\d-\d\d-\d{4} \d\d-\d\d-\d\d\.zip$)"));
    EXPECT_TRUE(name.match(added.first()).hasMatch()) << added.first().toStdString();
    // Compared byte for byte, so a cut or converted transfer would show.
    EXPECT_EQ(readFile(g_server->reportsDir() + "/" + added.first()), readFile(archive()));
}

TEST_F(CrashProbeTest, EveryFatalSignalLeavesADumpOfItsOwn)
{
    struct Case
    {
        const char* mode;
        int signal;
        // The exact dump line with its line feeds, so that a longer number or name cannot match.
        // The numbers are those of Linux.
        const char* line;
    };
    const Case cases[] = {
        {"abort", SIGABRT, "\nsignal: 6 SIGABRT\n"},
        {"fpe", SIGFPE, "\nsignal: 8 SIGFPE\n"},
        {"bus", SIGBUS, "\nsignal: 7 SIGBUS\n"},
        {"ill", SIGILL, "\nsignal: 4 SIGILL\n"},
        // A crash off the main thread: no alternate stack there, its own stack serves.
        {"thread", SIGSEGV, "\nsignal: 11 SIGSEGV\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Without this the finished line and the archive of the previous round would satisfy the
        // checks before the new sender has done anything.
        QDir(dataDir()).removeRecursively();
        const ProbeRun run = runProbe(QString::fromLatin1(c.mode), kNoServer);
        EXPECT_TRUE(run.crashed);
        EXPECT_EQ(run.signal, c.signal);
        // The next start is told of the crash (it checks the search indexes).
        EXPECT_TRUE(QFile::exists(logDir() + QStringLiteral("/LastRunCrashed")));
        ASSERT_TRUE(waitForSender()) << run.errors.toStdString();
        // The upload fails after packing, so the archive is there to be examined even though
        // nothing was sent.
        EXPECT_TRUE(readFile(mainLog()).contains("Send report error:"));
        const QString dumpName = JlCompress::getFileList(archive()).filter(kDumpName).value(0);
        const QByteArray dump = zipEntry(archive(), dumpName);
        EXPECT_TRUE(dump.contains(c.line)) << dump.toStdString();
        EXPECT_TRUE(dump.endsWith(CrashCapture::kDumpEnd));
    }
}

TEST_F(CrashProbeTest, FailedDumpStartsNoSenderAndKeepsTheLogs)
{
    // In this mode the logs end up in Log.moved beside the usual folder, which is where the checks
    // below read them.
    const ProbeRun run = runProbe(QStringLiteral("nodump"), kNoServer);
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_TRUE(run.errors.contains(QLatin1String(CrashCapture::kDumpFailedMessage))) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QLatin1String(CrashCapture::kSenderStartedMessage))) << run.errors.toStdString();

    QThread::msleep(1000); // a sender, if one had started, would have packed by now
    EXPECT_FALSE(QFile::exists(archive()));
    const QString moved = logDir() + QStringLiteral(".moved/");
    EXPECT_TRUE(readFile(moved + today() + ".log").contains("probe: before the crash"));
    EXPECT_TRUE(readFile(moved + today() + ".error.log").contains("probe: a warning before the crash"));
    EXPECT_TRUE(QDir(moved).entryList({QStringLiteral("Crash_*")}).isEmpty());
}

// The probe is started as a sender and told to crash. It must still write its dump, but the crash
// handler must not start another sender.
TEST_F(CrashProbeTest, CrashingSenderStartsNoFurtherSender)
{
    // A sender that crashes every time would otherwise start senders without end.
    const ProbeRun run = runProbe(QLatin1String(CrashDumpCreator::kSendReportArgument), kNoServer,
                                  {QStringLiteral("TARNOLIX_PROBE_SENDER_CRASH")});
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_TRUE(run.errors.contains(QLatin1String("crash dump written to"))) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QLatin1String(CrashCapture::kSenderStartedMessage))) << run.errors.toStdString();
    QThread::msleep(1000); // a sender, had one started, would have logged by now
    EXPECT_FALSE(readFile(mainLog()).contains("probe: sender finished"));
    EXPECT_EQ(QDir(logDir()).entryList({QStringLiteral("Crash_*")}).size(), 1) << "the dump stays for the record";
}

TEST_F(CrashProbeTest, CrashJustBeforeMidnightKeepsThatDaysLogs)
{
    // The crash was yesterday; the sender starts today.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const QString day = yesterday.toString(Qt::ISODate);
    // The probe has not run yet, so the log folder has to be made before writeFile() can put
    // anything in it.
    QDir().mkpath(logDir());
    writeFile(logDir() + "/" + day + ".log", "before the crash\n");
    writeFile(logDir() + "/" + day + ".error.log", "warning before the crash\n");
    // A log of neither the crash day nor today: it must be left out of the archive and also stay
    // on disk.
    writeFile(logDir() + "/2020-01-01.log", "long gone\n");
    // The file is written today, so the name is what ties the dump to yesterday. A sender going by
    // the clock would miss that day's logs.
    const QString dump = logDir() + "/Crash_" + yesterday.toString("dd-MM-yyyy") + "_23.59.987.DMP";
    writeFile(dump, QByteArray(CrashCapture::kDumpHeader) + "signal: 11 SIGSEGV\nbacktrace:\n"
                        + CrashCapture::kDumpEnd);

    // Here the probe is itself the sender and gets the dump's path as an argument, so no crash is
    // expected.
    const ProbeRun run = runProbe(QStringList{CrashDumpCreator::kSendReportArgument, dump}, kNoServer);
    EXPECT_FALSE(run.crashed);
    ASSERT_TRUE(waitForSender()) << run.errors.toStdString();

    EXPECT_EQ(zipEntry(archive(), day + ".log"), QByteArray("before the crash\n"));
    EXPECT_EQ(zipEntry(archive(), day + ".error.log"), QByteArray("warning before the crash\n"));
    EXPECT_FALSE(JlCompress::getFileList(archive()).contains("2020-01-01.log"));
    EXPECT_TRUE(JlCompress::getFileList(archive()).contains(today() + ".log"));
    // Sorted by name: "2020-01-01.log" first, then today's ".error.log" before ".log". Today's two
    // are the fresh logs opened after packing.
    EXPECT_EQ(QDir(logDir()).entryList({QStringLiteral("*.log"), QStringLiteral("Crash_*")}, QDir::Files, QDir::Name),
              QStringList({"2020-01-01.log", today() + ".error.log", today() + ".log"}))
        << "packed files are deleted; the next start of the reading room removes the rest";
}

// The sender's steps in this process, with the log handler installed here.
class CrashSenderTest : public ::testing::Test
{
protected:
    // The order matters: the data folder is set before LocationInfo is built from the settings,
    // and the log handler must be installed before logFileNames() can tell the names of the open
    // logs.
    void SetUp() override
    {
        m_settings->set(QStringLiteral("Locations/Data"), m_data.path());
        m_settings->set(QStringLiteral("User/email"), kEmail);
        m_locations = std::make_unique<LocationInfo>(*m_settings);
        installLogFileHandler(*m_settings, *m_locations);
        ASSERT_TRUE(logFileNames(m_mainLog, m_errorLog));
    }

    QString dumpPath() const { return m_locations->logPath() + QStringLiteral("/Crash_01-02-2026_03.04.005.DMP"); }
    QString archive() const { return CrashDumpCreator::reportArchivePath(*m_locations); }

    // Builds the argument list as the program would receive it: program path, sender switch, then
    // the dumps. An empty list stands for a sender started without a dump.
    bool runSender(const QStringList& dumps, const ServerConfig& servers = ServerConfig())
    {
        QNetworkAccessManager network;
        return CrashDumpCreator::runSender(QStringList{kProbe, CrashDumpCreator::kSendReportArgument} + dumps,
                                           *m_settings, *m_locations, servers, network);
    }

    tarnolix::test::SettingsSandbox m_sandbox;
    // Holds the logs, dumps and archive of one test, apart from the sandboxed settings.
    QTemporaryDir m_data;
    std::unique_ptr<Settings> m_settings = std::make_unique<Settings>();
    std::unique_ptr<LocationInfo> m_locations;
    QString m_mainLog;
    QString m_errorLog;
};

// The shortest content the sender accepts: the header, a signal line, an empty backtrace and the
// end mark.
const QByteArray kCompleteDump = QByteArray(CrashCapture::kDumpHeader) + "signal: 11 SIGSEGV\nbacktrace:\n"
    + CrashCapture::kDumpEnd;

TEST_F(CrashSenderTest, IncompleteDumpIsAFailureThatKeepsEverything)
{
    // A crash that stopped in the middle of the dump, and an archive left from before.
    writeFile(dumpPath(), QByteArray(CrashCapture::kDumpHeader) + "signal: 11 SIGSEGV\nbacktrace:\n");
    writeFile(archive(), "older report");
    qInfo("line before the sender");

    // The dump lacks its end mark, so the sender stops before packing. Going on to the upload
    // would send the older archive as if it told of this crash.
    EXPECT_FALSE(runSender({dumpPath()}));
    EXPECT_TRUE(QFile::exists(dumpPath()));
    EXPECT_EQ(readFile(archive()), QByteArray("older report")); // neither replaced nor sent
    const QByteArray log = readLog(m_mainLog);
    EXPECT_TRUE(log.contains("line before the sender"));
    EXPECT_TRUE(log.contains("No complete crash dump: no report was made"));
    EXPECT_FALSE(log.contains("CrashDumpCreator::sendReport"));

    // The checks behind it.
    writeFile(dumpPath() + ".ok", kCompleteDump);
    // Has the right end but a foreign first line. Together with the dump above, which has the
    // header but no end, it shows that both marks are required.
    writeFile(dumpPath() + ".other", "MDMP not ours\n" + QByteArray(CrashCapture::kDumpEnd));
    EXPECT_TRUE(CrashDumpCreator::isValidDump(dumpPath() + ".ok"));
    EXPECT_FALSE(CrashDumpCreator::isValidDump(dumpPath() + ".other"));
    EXPECT_FALSE(CrashDumpCreator::isValidDump(dumpPath() + ".missing"));
}

TEST_F(CrashSenderTest, ArchiveThatCannotBeWrittenDeletesNothing)
{
    writeFile(dumpPath(), kCompleteDump);
    // A folder where the archive should go: the archive cannot be written.
    ASSERT_TRUE(QDir().mkpath(archive()));
    // Deleting comes after a successful archive, so a failed write must leave the dump and the
    // logs where they are.
    EXPECT_FALSE(runSender({dumpPath()}));
    EXPECT_TRUE(QFile::exists(dumpPath()));
    EXPECT_TRUE(QFile::exists(m_mainLog));
    EXPECT_TRUE(readLog(m_errorLog).contains("Create report archive error"));
    // Clears the path, so that the next failure comes from the missing file and not from the
    // folder in the way.
    ASSERT_TRUE(QDir(archive()).removeRecursively());

    // A packed file that vanished: the archive would lack it, so nothing is deleted either.
    EXPECT_FALSE(CrashDumpCreator::packReport(*m_locations, {dumpPath(), dumpPath() + ".gone"}));
    EXPECT_TRUE(QFile::exists(dumpPath()));
    EXPECT_TRUE(QFile::exists(m_mainLog));
}

TEST_F(CrashSenderTest, SenderWithoutArchiveReportsOpenError)
{
    // No dump is given and the new data folder holds no archive, so the run gets as far as opening
    // the report and fails there.
    EXPECT_FALSE(runSender({}));
    EXPECT_TRUE(readLog(m_mainLog).contains("Open report file error"));
}

TEST_F(CrashSenderTest, UploadNameKeepsTheEmailInOneFileName)
{
    const QDateTime time(QDate(2026, 2, 1), QTime(3, 4, 5));
    // Slashes become %2F, so the email cannot add folders to the path, and a percent sign becomes
    // %25, so "%2F" turns into "%252F" and stays distinct from a real slash. Letters outside ASCII
    // are escaped by their UTF-8 bytes: "ч" gives %D1%87. "@", "+" and dots stay. An empty email
    // leaves the space before the date.
    const struct
    {
        QString email;
        QString path;
    } cases[] = {
        {kEmail, "/Reports/reader@tarnolix.invalid 01-02-2026 03-04-05.zip"},
        {"", "/Reports/ 01-02-2026 03-04-05.zip"},
        {"a+b@x.y", "/Reports/a+b@x.y 01-02-2026 03-04-05.zip"},
        {"../up/x%2F@y", "/Reports/..%2Fup%2Fx%252F@y 01-02-2026 03-04-05.zip"},
        {"чтец @x", "/Reports/%D1%87%D1%82%D0%B5%D1%86%20@x 01-02-2026 03-04-05.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CrashDumpCreator::uploadPath(c.email, time), c.path) << c.email.toStdString();

    // Through the FTP client to the server: one file, directly in "Reports".
    writeFile(dumpPath(), kCompleteDump);
    ASSERT_TRUE(CrashDumpCreator::packReport(*m_locations, {dumpPath()}));
    // Packing took away the logs opened in SetUp(), so the handler is installed again before
    // sending, as the sender also goes on in fresh logs.
    installLogFileHandler(*m_settings, *m_locations);
    // Changed after packing: the name is made when the report is sent, and the archive does not
    // depend on it.
    m_settings->set(QStringLiteral("User/email"), QStringLiteral("../up/x@y"));
    const QStringList before = g_server->reports();
    QNetworkAccessManager network;
    QSettings overrides;
    overrides.setValue(QLatin1String(ServerConfig::kCrashReportSetting), g_server->ftpOrigin());
    ASSERT_TRUE(CrashDumpCreator::sendReport(*m_locations, *m_settings, ServerConfig::load(&overrides), network));
    QStringList added = g_server->reports();
    for (const QString& name : before)
        added.removeAll(name);
    ASSERT_EQ(added.size(), 1);
    // The stored name still contains "%2F": the escaped form reaches the server as it is and is
    // not turned back into a slash on the way.
    EXPECT_TRUE(added.first().startsWith("..%2Fup%2Fx@y ")) << added.first().toStdString();
    EXPECT_TRUE(QFileInfo(g_server->reportsDir() + "/" + added.first()).isFile());
    EXPECT_EQ(readFile(g_server->reportsDir() + "/" + added.first()), readFile(archive()));
    EXPECT_TRUE(QFile::exists(archive())); // the archive stays
}

} // namespace
