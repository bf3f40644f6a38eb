/*
 * Drives the log handler through Qt's own logging calls and reads back the day's main and error
 * logs. The fixture gives each test its own temporary data folder and settings; a test installs
 * the handler, logs and compares. Lines are queued for a thread of the log's own, so the way of
 * reading matters: readLines flushes first, while writtenMessages only waits and so notices a
 * thread that fails to wake. Other tests cover threads logging at once, a folder that can't be
 * made, a fatal message and forked children.
 */
#include "core/LocationInfo.h"
#include "core/LogFileHandler.h"
#include "core/Settings.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/SettingsSandbox.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The lines written so far: the log's thread is made to write what is queued.
QStringList readLines(const QString& path)
{
    flushLogFiles();
    // A file that can't be opened gives the same empty list as an empty one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Every line a message becomes: "[dd.MM.yyyy hh:mm:ss] Level: text".
const QRegularExpression kLine(QStringLiteral(R"(^\[(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)\] (\w+): (.*)$)"));

// Messages of the lines, without the time stamps.
QStringList messages(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines) {
        const auto match = kLine.match(line);
        // A line of the wrong shape fails the test but doesn't stop it; its entry becomes a bare
        // colon, as nothing was captured.
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        result << match.captured(2) + ": " + match.captured(3);
    }
    return result;
}

// The messages the log's thread has written to `path` by itself, waiting up
// to a few seconds for `count` of them; nothing is flushed.
QStringList writtenMessages(const QString& path, int count)
{
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    // Reads at least once and replaces the lines on each pass. On a timeout it returns what there
    // is, so the caller's comparison shows what is missing.
    do {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        if (lines.size() >= count)
            break;
        QThread::msleep(5);
    } while (timer.elapsed() < 5000);
    return messages(lines);
}

class LogFileHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path is set before LocationInfo is built from the settings. The Log folder is made
        // here so that a test can put files in it before it calls install.
        m_settings->set("Locations/Data", m_data.path());
        m_locations = std::make_unique<LocationInfo>(*m_settings);
        QDir().mkpath(logDir());
    }

    void install() { installLogFileHandler(*m_settings, *m_locations); }

    QString logDir() const { return m_data.path() + "/Log"; }
    QString today() const { return QDate::currentDate().toString(Qt::ISODate); }
    QString mainLog() const { return logDir() + "/" + today() + ".log"; }
    QString errorLog() const { return logDir() + "/" + today() + ".error.log"; }

    // Declared first so that the sandbox is in place before Settings is constructed and outlasts
    // it.
    tarnolix::test::SettingsSandbox m_sandbox;
    QTemporaryDir m_data;
    std::unique_ptr<Settings> m_settings = std::make_unique<Settings>();
    std::unique_ptr<LocationInfo> m_locations;
};

} // namespace

TEST_F(LogFileHandlerTest, InstallKeepsOnlyTodaysLogsAndAppendsToThem)
{
    writeFile(logDir() + "/2020-01-01.log", "old\n");
    writeFile(logDir() + "/2020-01-01.error.log", "old\n");
    writeFile(logDir() + "/notes.log", "other\n");
    writeFile(logDir() + "/crash.dmp", "dump\n");
    writeFile(mainLog(), "earlier today\n");
    writeFile(errorLog(), "earlier error\n");

    install();
    qInfo("started");

    QStringList left = QDir(logDir()).entryList(QDir::Files, QDir::Name);
    // notes.log is gone along with the old dated logs, while crash.dmp stays. The error log sorts
    // first, as e comes before l.
    EXPECT_EQ(left, QStringList({today() + ".error.log", today() + ".log", "crash.dmp"}));
    const QStringList lines = readLines(mainLog());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "earlier today");
    EXPECT_EQ(messages(lines.mid(1)), QStringList{"Info: started"});
    EXPECT_EQ(readLines(errorLog()), QStringList{"earlier error"});

    QString mainName;
    QString errorName;
    ASSERT_TRUE(logFileNames(mainName, errorName));
    EXPECT_EQ(mainName, mainLog());
    EXPECT_EQ(errorName, errorLog());
}

TEST_F(LogFileHandlerTest, LevelsGoToTheirFilesWithATimeStamp)
{
    install();
    // Stamps hold whole seconds, so the allowed window is widened on both sides.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    qWarning("x");
    qInfo("only in the main log");
    qCritical("Database::commit error: %s", "disk full");
    qWarning("%s", "Ошибка: текст по-русски");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QStringList lines = readLines(mainLog());
    EXPECT_EQ(messages(lines), QStringList({"Warning: x", "Info: only in the main log",
                                            "Critical: Database::commit error: disk full",
                                            "Warning: Ошибка: текст по-русски"}));
    // The info line is missing here: it goes to the main log alone.
    EXPECT_EQ(messages(readLines(errorLog())), QStringList({"Warning: x", "Critical: Database::commit error: disk full",
                                                            "Warning: Ошибка: текст по-русски"}));

    ASSERT_FALSE(lines.isEmpty());
    const QDateTime stamp = QDateTime::fromString(kLine.match(lines[0]).captured(1), "dd.MM.yyyy hh:mm:ss");
    EXPECT_TRUE(stamp.isValid());
    EXPECT_LE(before.toSecsSinceEpoch() - 1, stamp.toSecsSinceEpoch());
    EXPECT_GE(after.toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    EXPECT_TRUE(lines[0].endsWith("] Warning: x"));
}

TEST_F(LogFileHandlerTest, BurstsReachTheFilesWithoutAFlush)
{
    install();
    qWarning("first burst");
    EXPECT_EQ(writtenMessages(mainLog(), 1), QStringList{"Warning: first burst"});
    EXPECT_EQ(writtenMessages(errorLog(), 1), QStringList{"Warning: first burst"});
    // Once the first burst is written the log's thread waits again; the
    // next line must wake it.
    qInfo("second burst");
    qInfo("and its next line");
    EXPECT_EQ(writtenMessages(mainLog(), 3),
              QStringList({"Warning: first burst", "Info: second burst", "Info: and its next line"}));
}

TEST_F(LogFileHandlerTest, WaitingForTheLogReturnsOnceItsThreadHasWrittenEverything)
{
    install();
    // The file as it stands, with no flush from this thread.
    const auto fileMessages = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
                 ? messages(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
                 : QStringList();
    };
    // Grows over both bursts since the file is appended to: 51 lines after the first, 102 after
    // the second. The error log gets just the closing warning of each burst.
    QStringList expected;
    for (int burst = 0; burst < 2; ++burst) {
        // The log's thread gathers a burst before it writes: without the
        // wait none of these lines would be in the file yet.
        for (int i = 0; i < 50; ++i) {
            qInfo("burst %d line %d", burst, i);
            expected << QStringLiteral("Info: burst %1 line %2").arg(burst).arg(i);
        }
        qWarning("burst %d ends", burst);
        expected << QStringLiteral("Warning: burst %1 ends").arg(burst);
        waitForLogWritten();
        EXPECT_EQ(fileMessages(mainLog()), expected);
        EXPECT_EQ(fileMessages(errorLog()).size(), burst + 1);
        // Nothing queued: it returns at once.
        waitForLogWritten();
    }
}

TEST_F(LogFileHandlerTest, DebugLinesFollowTheSettingWithoutRestart)
{
    install();
    qDebug("hidden 1");
    m_settings->setDebugLogsEnabled(true);
    qDebug("shown");
    m_settings->setDebugLogsEnabled(false);
    qDebug("hidden 2");

    EXPECT_EQ(messages(readLines(mainLog())), QStringList{"Debug: shown"});
    EXPECT_TRUE(readLines(errorLog()).isEmpty());

    // A stored switch is in force from the start of the next run.
    m_settings->setDebugLogsEnabled(true);
    // A second Settings object has to find the switch in the store, not in the memory of the
    // first. Installing again appends to the same day's files.
    Settings nextRun;
    installLogFileHandler(nextRun, *m_locations);
    qDebug("from the start");
    EXPECT_EQ(messages(readLines(mainLog())), QStringList({"Debug: shown", "Debug: from the start"}));
}

TEST_F(LogFileHandlerTest, ThreadsLoggingAtOnceWriteWholeLines)
{
    install();
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    const QString payload(300, QChar(0x0416)); // a two-byte letter, so a torn character would show
    // Holds the threads back until all are started, so that their writing overlaps.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it; the rest can be taken by reference, as the
        // threads are joined before it goes out of scope.
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kLines; ++i)
                qWarning("thread %d line %d %s", t, i, qUtf8Printable(payload));
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    for (const QString& path : {mainLog(), errorLog()}) {
        const QStringList lines = readLines(path);
        ASSERT_EQ(lines.size(), kThreads * kLines) << path.toStdString();
        QSet<QString> seen;
        const QRegularExpression whole("^Warning: thread (\\d) line (\\d+) " + payload + "$");
        for (const QString& message : messages(lines)) {
            const auto match = whole.match(message);
            ASSERT_TRUE(match.hasMatch()) << message.left(80).toStdString();
            seen.insert(match.captured(1) + "/" + match.captured(2));
        }
        // With 3200 lines in the file and 3200 different pairs such as 3/17, no line is lost and
        // none is written twice.
        EXPECT_EQ(seen.size(), kThreads * kLines);
    }
}

TEST_F(LogFileHandlerTest, UnwritableFolderLeavesTheProgramRunning)
{
    // A regular file where the data directory should be: "Log" cannot be made.
    const QString blocked = m_data.path() + "/blocked";
    writeFile(blocked, "not a directory");
    m_settings->set("Locations/Data", blocked);
    const LocationInfo locations(*m_settings);

    installLogFileHandler(*m_settings, locations);
    // Preset so that a failing call can be seen to leave both names alone.
    QString mainName = "untouched";
    QString errorName = "untouched";
    EXPECT_FALSE(logFileNames(mainName, errorName));
    EXPECT_EQ(mainName, "untouched");
    EXPECT_EQ(errorName, "untouched");

    // Lines for the closed files are dropped; the program runs on.
    qWarning("nowhere");
    qCritical("nowhere either");
    flushLogFiles();
    EXPECT_FALSE(QFileInfo::exists(blocked + "/Log"));
}

TEST_F(LogFileHandlerTest, FatalIsWrittenToBothLogsThenAborts)
{
    install();
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // The statement runs in a forked child, and in the fast style that child goes on from this
    // point with the same folder, so the parent can read what it wrote. A style that starts the
    // test anew would log to another temporary folder. The empty pattern accepts any error output.
    EXPECT_DEATH(qFatal("cannot go on"), "");
    EXPECT_EQ(messages(readLines(mainLog())), QStringList{"Fatal: cannot go on"});
    EXPECT_EQ(messages(readLines(errorLog())), QStringList{"Fatal: cannot go on"});
}

// A fork copies only the thread that forks: had the log's thread or a logging
// thread held one of the log's locks then, the child's first line would hang.
TEST_F(LogFileHandlerTest, AChildForkedWhileOtherThreadsLogWritesItsOwnLinesOnce)
{
    install();
    std::atomic<bool> stop{false};
    // Keeps the log busy so that forks can fall at moments when its locks are held.
    std::thread logger([&stop] {
        for (int i = 0; !stop; ++i)
            qInfo("parent %d", i);
    });

    constexpr int kChildren = 100;
    int hung = 0;
    for (int child = 0; child < kChildren; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child has no log thread, so it must flush before it leaves. It leaves through _exit,
        // which runs no destructors: a normal return would delete the temporary folder the parent
        // still uses and carry on with the tests.
        if (pid == 0) {
            qWarning("child %d", child);
            flushLogFiles();
            ::_exit(0);
        }
        int status = 0;
        QElapsedTimer waited;
        waited.start();
        pid_t done = 0;
        // WNOHANG gives 0 while the child still runs, so a child gets up to ten seconds before it
        // counts as hung.
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && waited.elapsed() < 10000)
            QThread::msleep(1);
        // A hung child is killed and then reaped, so it doesn't stay behind as a zombie. The loop
        // ends there, as a hundred such waits would take over a quarter of an hour.
        if (done == 0) {
            ++hung;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << child;
        }
    }
    // The logger is stopped and joined before the assertion, which returns on failure: destroying
    // a joinable std::thread ends the program.
    stop = true;
    logger.join();
    ASSERT_EQ(hung, 0);

    // Each child wrote its own line once, and none of the parent's lines
    // queued at its fork: those are written once, by the parent.
    const QStringList written = messages(readLines(mainLog()));
    // Counts how often each message occurs, so a parent line that a child also wrote from its copy
    // of the queue would show as 2.
    QHash<QString, int> seen;
    for (const QString& message : written)
        ++seen[message];
    for (int child = 0; child < kChildren; ++child)
        EXPECT_EQ(seen.value(QString("Warning: child %1").arg(child)), 1) << child;
    // Only the children log warnings here, so the error log holds one line for each of them.
    EXPECT_EQ(messages(readLines(errorLog())).size(), kChildren);
    int parentLines = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.key().startsWith("Info: parent ")) {
            ++parentLines;
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        }
    }
    // Without any parent line the loop above would have checked nothing.
    EXPECT_GT(parentLines, 0);
}
