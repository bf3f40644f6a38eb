#include "core/LogFileHandler.h"

#include "core/CrashDumpCreator.h"
#include "core/LocationInfo.h"
#include "core/Settings.h"
#include "platform/CrashCapture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QObject>

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The lines of one file on their way to it: bytes appended by the threads
// that log, written out by the log's own thread. The positions only grow;
// a byte's place in the ring is its position modulo the size. Bounded: a
// thread that logs waits while the ring is full, so nothing is dropped.
struct LogRing
{
    static constexpr std::size_t kSize = std::size_t(1) << 20;

    std::unique_ptr<char[]> data{new char[kSize]};
    // Bytes appended and complete: the crash path writes up to here.
    std::atomic<std::uint64_t> appended{0};
    // Bytes written to the file.
    std::atomic<std::uint64_t> written{0};
    // The open file's descriptor, -1 when it did not open; atomic for the
    // crash path, which takes no lock.
    std::atomic<int> fd{-1};

    std::uint64_t pending() const { return appended.load() - written.load(); }

    // One line from its parts, published whole: a writer never sees part
    // of it.
    void appendLine(std::initializer_list<std::pair<const char*, std::size_t>> parts)
    {
        std::uint64_t at = appended.load(std::memory_order_relaxed);
        for (auto [bytes, length] : parts) {
            while (length > 0) {
                const std::size_t offset = std::size_t(at % kSize);
                const std::size_t part = std::min(length, kSize - offset);
                std::memcpy(data.get() + offset, bytes, part);
                bytes += part;
                length -= part;
                at += part;
            }
        }
        appended.store(at, std::memory_order_release);
    }
};

// Writes the ring's bytes in [from, to) to `fd`; async-signal-safe. A file
// that did not open swallows them quietly. A range across the ring's end
// goes in one call: another process appending to the same file (the crash
// report's sender) cannot put its line between the two parts.
void writeRange(const LogRing& ring, int fd, std::uint64_t from, std::uint64_t to)
{
    while (fd >= 0 && from < to) {
        iovec parts[2];
        int count = 0;
        for (std::uint64_t at = from; at < to && count < 2; ++count) {
            const std::size_t offset = std::size_t(at % LogRing::kSize);
            const std::size_t part = std::size_t(std::min<std::uint64_t>(to - at, LogRing::kSize - offset));
            parts[count] = {ring.data.get() + offset, part};
            at += part;
        }
        const ssize_t done = ::writev(fd, parts, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        from += std::uint64_t(done);
    }
}

struct LogState
{
    // Held by the threads that log while they append, and by the log's
    // thread while it takes what to write.
    std::mutex queueMutex;
    std::condition_variable queued;
    std::condition_variable roomMade;
    // The log's thread has written what was queued and waits for more.
    std::condition_variable wentIdle;
    // Held while bytes go to the files and while the files are reopened.
    std::mutex fileMutex;
    LogRing main;
    LogRing error;
    QFile mainFile;
    QFile errorFile;
    QMetaObject::Connection debugSwitch;
    bool writerStarted = false;
    // The log's thread waits with nothing to write: the next line wakes it.
    bool writerIdle = false;
    // The ring is short of room: the log's thread writes at once.
    bool drainNow = false;
    // Once the process exits, lines are written by the thread that logs.
    std::atomic<bool> atExit{false};
    // The time stamp of the last second a line was logged in.
    std::time_t stampSecond = -1;
    char stamp[32] = {};
    std::size_t stampLength = 0;
};

// Never destroyed: threads and static destructors may still log while the
// process exits.
LogState& logState()
{
    static LogState* state = new LogState;
    return *state;
}

std::atomic<bool> g_debugEnabled{false};

const char* levelPrefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "Debug: ";
    case QtWarningMsg: return "Warning: ";
    case QtCriticalMsg: return "Critical: ";
    case QtFatalMsg: return "Fatal: ";
    case QtInfoMsg: return "Info: ";
    }
    return "";
}

// Writes everything appended so far; under fileMutex.
void drainLocked(LogState& state)
{
    for (LogRing* ring : {&state.main, &state.error}) {
        const std::uint64_t to = ring->appended.load(std::memory_order_acquire);
        writeRange(*ring, ring->fd.load(), ring->written.load(), to);
        ring->written.store(to);
    }
}

void drain(LogState& state)
{
    {
        std::lock_guard<std::mutex> lock(state.fileMutex);
        drainLocked(state);
    }
    std::lock_guard<std::mutex> lock(state.queueMutex);
    state.roomMade.notify_all();
}

// How long the log's thread gathers lines after the first one it is woken
// for: a burst is written in one go, after the moment that logged it, so
// that the lines a search or a suggestion logs as it runs are not written
// while its answer is taken.
constexpr std::chrono::milliseconds kGatherLines{20};

// The log's own thread: the lines' writes to disk cost the thread that
// logged them nothing.
void writeLoop(LogState& state)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state.queueMutex);
            state.writerIdle = true;
            state.wentIdle.notify_all();
            state.queued.wait(lock, [&state] { return state.main.pending() != 0 || state.error.pending() != 0; });
            state.writerIdle = false;
            state.queued.wait_for(lock, kGatherLines, [&state] { return state.drainNow; });
            state.drainNow = false;
        }
        drain(state);
    }
}

// The crash handler's first step: what is appended goes to the files, with
// no lock taken and nothing allocated. A line the log's thread was writing
// at the crash may be written twice; none is lost.
void writeOnCrash()
{
    LogState& state = logState();
    for (LogRing* ring : {&state.main, &state.error})
        writeRange(*ring, ring->fd.load(), ring->written.load(), ring->appended.load(std::memory_order_acquire));
}

void drainAtExit()
{
    LogState& state = logState();
    state.atExit = true;
    drain(state);
}

// Returns the error text to report, or an empty string on success.
QString openLog(QFile& file, LogRing& ring, const QString& path)
{
    ring.fd = -1;
    if (file.isOpen())
        file.close();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return file.errorString();
    ring.fd = file.handle();
    return QString();
}

void removeOldLogs(const QDir& dir, const QStringList& keep)
{
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.log")},
                                                    QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (keep.contains(entry.fileName()))
            continue;
        qDebug("Remove file %s", qUtf8Printable(entry.filePath()));
        QFile::remove(entry.filePath());
    }
}

// "[dd.MM.yyyy hh:mm:ss] " in local time, made once a second; under queueMutex.
void updateStamp(LogState& state)
{
    const std::time_t now = std::time(nullptr);
    if (now == state.stampSecond)
        return;
    std::tm local{};
    localtime_r(&now, &local);
    state.stampLength = std::strftime(state.stamp, sizeof(state.stamp), "[%d.%m.%Y %H:%M:%S] ", &local);
    state.stampSecond = now;
}

// A fork (a death test's child, a helper process) copies only the thread
// that forks: a lock the log's thread held then would stay taken in the
// child for ever, and the child's next line would hang it. Both locks are
// taken across the fork; no path takes one while holding the other.
void lockForFork()
{
    LogState& state = logState();
    state.queueMutex.lock();
    state.fileMutex.lock();
}

void unlockAfterFork()
{
    LogState& state = logState();
    state.fileMutex.unlock();
    state.queueMutex.unlock();
}

// The child has no log's thread: its lines are written by the thread that
// logs them. The lines queued before the fork are the parent's to write.
void unlockInForkedChild()
{
    LogState& state = logState();
    for (LogRing* ring : {&state.main, &state.error})
        ring->written.store(ring->appended.load());
    state.writerStarted = false;
    state.writerIdle = false;
    state.drainNow = false;
    unlockAfterFork();
}

} // namespace

void installLogFileHandler(Settings& settings, const LocationInfo& locations)
{
    LogState& state = logState();

    g_debugEnabled = settings.debugLogsEnabled();
    QObject::disconnect(state.debugSwitch);
    state.debugSwitch = QObject::connect(&settings, &Settings::debugLogsEnabledChanged, &settings,
                                         [s = &settings] { g_debugEnabled = s->debugLogsEnabled(); });

    const QString logDir = locations.logPath();
    QDir().mkpath(logDir);

    const QString date = QDate::currentDate().toString(Qt::ISODate);
    const QString mainName = date + QStringLiteral(".log");
    const QString errorName = date + QStringLiteral(".error.log");
    // The crash-report sender keeps them: a crash just before midnight left
    // its logs under the day before, and they are the sender's to pack.
    if (!CrashDumpCreator::isSenderProcess())
        removeOldLogs(QDir(logDir), {mainName, errorName});

    const QString mainPath = logDir + QLatin1Char('/') + mainName;
    const QString errorPath = logDir + QLatin1Char('/') + errorName;
    QString mainError;
    QString errorError;
    {
        std::lock_guard<std::mutex> lock(state.fileMutex);
        // Lines logged before go where they were meant to.
        drainLocked(state);
        mainError = openLog(state.mainFile, state.main, mainPath);
        errorError = openLog(state.errorFile, state.error, errorPath);
    }
    {
        std::lock_guard<std::mutex> lock(state.queueMutex);
        if (!state.writerStarted) {
            state.writerStarted = true;
            std::thread(writeLoop, std::ref(state)).detach();
            static const bool forkHandled = pthread_atfork(lockForFork, unlockAfterFork, unlockInForkedChild) == 0;
            Q_UNUSED(forkHandled)
            CrashCapture::setBeforeDump(writeOnCrash);
            std::atexit(drainAtExit);
        }
    }
    // Reported outside the locks: on a first install this reaches Qt's
    // default output, on a later one this handler.
    if (!mainError.isEmpty())
        qCritical("Open file %s Error: %s", qUtf8Printable(mainPath), qUtf8Printable(mainError));
    if (!errorError.isEmpty())
        qCritical("Open file %s Error: %s", qUtf8Printable(errorPath), qUtf8Printable(errorError));

    qInstallMessageHandler(logMessageHandler);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context)
    if (type == QtDebugMsg && !g_debugEnabled)
        return;

    const char* const prefix = levelPrefix(type);
    const std::size_t prefixLength = std::strlen(prefix);
    const QByteArray text = message.toUtf8();
    const bool toError = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;

    LogState& state = logState();
    {
        std::unique_lock<std::mutex> lock(state.queueMutex);
        updateStamp(state);
        const std::size_t length = state.stampLength + prefixLength + std::size_t(text.size()) + 1;
        const auto room = [&] {
            return LogRing::kSize - state.main.pending() >= length
                && (!toError || LogRing::kSize - state.error.pending() >= length);
        };
        // A line longer than the ring, or one logged while the process exits
        // or before the log's thread runs, is written by this thread, after
        // the lines before it.
        const bool direct = length > LogRing::kSize / 2 || state.atExit || !state.writerStarted;
        if (!direct && !room()) {
            state.drainNow = true;
            state.queued.notify_one();
            state.roomMade.wait(lock, room);
        }
        if (direct) {
            lock.unlock();
            std::lock_guard<std::mutex> files(state.fileMutex);
            drainLocked(state);
            QByteArray line;
            line.reserve(int(length));
            line.append(state.stamp, int(state.stampLength)).append(prefix).append(text).append('\n');
            for (LogRing* ring : {&state.main, toError ? &state.error : nullptr}) {
                if (!ring)
                    continue;
                const int fd = ring->fd.load();
                for (const char* at = line.constData(), *end = at + line.size(); fd >= 0 && at < end;) {
                    const ssize_t done = ::write(fd, at, std::size_t(end - at));
                    if (done < 0 && errno == EINTR)
                        continue;
                    if (done <= 0)
                        break;
                    at += done;
                }
            }
        } else {
            for (LogRing* ring : {&state.main, toError ? &state.error : nullptr}) {
                if (!ring)
                    continue;
                ring->appendLine({{state.stamp, state.stampLength},
                                  {prefix, prefixLength},
                                  {text.constData(), std::size_t(text.size())},
                                  {"\n", 1}});
            }
            if (state.writerIdle)
                state.queued.notify_one();
        }
    }
    if (type == QtFatalMsg) {
        drain(state);
        std::abort();
    }
}

bool logFileNames(QString& mainLog, QString& errorLog)
{
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.fileMutex);
    if (!state.mainFile.isOpen() || !state.errorFile.isOpen())
        return false;
    mainLog = state.mainFile.fileName();
    errorLog = state.errorFile.fileName();
    return true;
}

void flushLogFiles()
{
    drain(logState());
}

void waitForLogWritten()
{
    LogState& state = logState();
    std::unique_lock<std::mutex> lock(state.queueMutex);
    const auto written = [&state] {
        return state.main.pending() == 0 && state.error.pending() == 0 && state.writerIdle;
    };
    // Without the log's thread every line was written by the thread that
    // logged it.
    if (!state.writerStarted || state.atExit || written())
        return;
    state.drainNow = true;
    state.queued.notify_one();
    state.wentIdle.wait(lock, written);
}
