// Runs one library update of a library folder against an API origin, with
// the engine on its worker thread and the book index writers running as in
// the program, and prints every status, progress and error text change as
// one line on standard output:
//
//   status <n>
//   progress <done> <total>
//   error <text on one line>
//   done <status>
//   peak-rss <kilobytes>
//
// With --memory-holders it samples its resident memory every 50 ms and, at
// the run's start and at its highest sample, prints who holds it (and each
// second the same on standard error, "memory now ..."):
//
//   memory <start|peak> at-ms <ms> rss <KiB> anon <KiB> file <KiB>
//     malloc-in-use <KiB> malloc-free <KiB> malloc-mmapped <KiB>
//     sqlite <KiB> index-buffers <KiB> update-held <KiB> threads <n>
//
// (one line): the allocator's figures are glibc's mallinfo2 (in use, kept
// free in its arenas, mapped on their own), SQLite's its own allocations,
// the index writers' RAM buffers in use and what the update holds of its
// books under its bound.
//
// With --reject-at-status it rejects the run as the reader's button does
// once the run reaches that status. With --no-request-budget (for the update
// benchmark only) books download without the protocol's budget of requests
// per minute, which the program always keeps. With --index-commit-delay-ms
// (for tests) each commit of the word-by-word pairs waits that long, so a
// test can kill the run between storing books and committing their pairs;
// with --glossary-index-commit-delay-ms (for tests) the glossary index's
// commit waits that long once the glossaries are stored; with
// --parse-delay-ms (for tests) each book archive's parse waits that
// long, so a test can kill the run while archives wait and others download.
//
// It signs in with the e-mail and password given, waits for the index
// writers to empty their queues once the run has ended, and exits 0 when the
// run finished, 1 when it failed or was refused, 2 on wrong arguments or a
// failed sign-in, 3 when the library database cannot be opened (with the
// reason on standard error). Qt's log goes to standard error.

#include "api/LibraryUpdateApi.h"
#include "api/TarnolixAPI.h"
#include "app/AppUpdateServices.h"
#include "app/Startup.h"
#include "core/CipherKeyPair.h"
#include "core/LocationInfo.h"
#include "core/ServerConfig.h"
#include "core/TarnolixConstants.h"
#include "core/TarnolixEvents.h"
#include "database/BookTextCipher.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/GlossaryIndex.h"
#include "search/index/IndexWriterHost.h"
#include "search/index/IndexWriterThread.h"
#include "search/index/SearchIndex.h"
#include "search/index/WordByWordIndex.h"
#include "tools/support/HeadlessIndexWriterHost.h"
#include "tools/support/SignIn.h"
#include "updates/DatabaseUpdaterPrivate.h"
#include "updates/HeldBytes.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

void printLine(const QString& line)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

struct SignIn
{
    QString token;
    QString level;
};

SignIn signIn(const QString& email, const QString& password)
{
    SignIn result;
    toolsupport::signIn(email, password, [&](TarnolixAPIResult* reply) {
        if (!reply)
            return;
        if (reply->isSuccess()) {
            result.token = reply->getToken();
            result.level = reply->apiResultGetValue().toObject().value(QLatin1String("subscribe_level")).toString();
        } else {
            std::fprintf(stderr, "sign-in failed: %s\n", qUtf8Printable(reply->getErrorText()));
        }
    });
    return result;
}

// True once no writer is indexing and every queue is empty, twice in a row
// (a writer may pick up a queue between two looks).
bool writersIdle(const std::vector<std::unique_ptr<tarnolix::IndexWriterThread>>& writers, TarnolixDB& db)
{
    for (const auto& writer : writers) {
        if (writer->active())
            return false;
    }
    for (const TarnolixConstants::Language language : languageList()) {
        if (db.countBFI(language) != 0)
            return false;
    }
    return true;
}

// Who holds the process's memory at one moment, in KiB.
struct MemoryHolders
{
    qint64 atMs = 0, rss = 0, anon = 0, file = 0, mallocInUse = 0, mallocFree = 0, mallocMapped = 0, sqlite = 0,
           indexBuffers = 0, updateHeld = 0, threads = 0;

    QString line(const char* when) const
    {
        return QStringLiteral("memory %1 at-ms %2 rss %3 anon %4 file %5 malloc-in-use %6 malloc-free %7 "
                              "malloc-mmapped %8 sqlite %9 index-buffers %10 update-held %11 threads %12")
            .arg(QLatin1String(when))
            .arg(atMs)
            .arg(rss)
            .arg(anon)
            .arg(file)
            .arg(mallocInUse)
            .arg(mallocFree)
            .arg(mallocMapped)
            .arg(sqlite)
            .arg(indexBuffers)
            .arg(updateHeld)
            .arg(threads);
    }
};

// /proc/self/status's resident figures, in KiB, into `holders`.
void readResident(MemoryHolders& holders)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        if (words[0] == "VmRSS:")
            holders.rss = words[1].toLongLong();
        else if (words[0] == "RssAnon:")
            holders.anon = words[1].toLongLong();
        else if (words[0] == "RssFile:")
            holders.file = words[1].toLongLong() + holders.file;
        else if (words[0] == "RssShmem:")
            holders.file += words[1].toLongLong();
        else if (words[0] == "Threads:")
            holders.threads = words[1].toLongLong();
    }
}

MemoryHolders memoryHolders(qint64 atMs)
{
    MemoryHolders holders;
    holders.atMs = atMs;
    readResident(holders);
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    holders.mallocInUse = qint64(info.uordblks) / 1024;
    holders.mallocFree = qint64(info.fordblks) / 1024;
    holders.mallocMapped = qint64(info.hblkhd) / 1024;
#endif
    holders.sqlite = sqlite3_memory_used() / 1024;
    holders.indexBuffers = tarnolix::SearchIndex::writersRamBytes() / 1024;
    holders.updateHeld = HeldBytes::heldInProcess() / 1024;
    return holders;
}

// Samples the resident memory every 50 ms on a thread of its own and keeps
// the holders at the highest sample.
class MemorySampler
{
public:
    MemorySampler()
        : m_start(memoryHolders(0))
    {
        m_clock.start();
        m_thread = std::thread([this] { run(); });
    }
    ~MemorySampler() { stop(); }
    MemorySampler(const MemorySampler&) = delete;
    MemorySampler& operator=(const MemorySampler&) = delete;

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    const MemoryHolders& start() const { return m_start; }
    // After stop().
    const MemoryHolders& peak() const { return m_peak; }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; })) {
            MemoryHolders now;
            readResident(now);
            if (now.rss > m_peak.rss)
                m_peak = memoryHolders(m_clock.elapsed());
            // Every second on the log, to follow each holder through a run.
            if (++m_samples % 20 == 0)
                std::fprintf(stderr, "%s\n", qUtf8Printable(memoryHolders(m_clock.elapsed()).line("now")));
        }
    }

    const MemoryHolders m_start;
    QElapsedTimer m_clock;
    MemoryHolders m_peak;
    int m_samples = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

int main(int argc, char* argv[])
{
    // As the program's start does, before any thread.
    limitAllocatorArenas();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnolix-update-driver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("One library update against an API origin."));
    parser.addHelpOption();
    const QCommandLineOption libraryOption(QStringLiteral("library"),
                                           QStringLiteral("Library folder (Tarnolix.db and its indexes)."),
                                           QStringLiteral("dir"));
    const QCommandLineOption originOption(QStringLiteral("origin"), QStringLiteral("API origin."),
                                          QStringLiteral("url"));
    const QCommandLineOption emailOption(QStringLiteral("email"), QStringLiteral("Account e-mail."),
                                         QStringLiteral("email"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Account password."),
                                            QStringLiteral("password"));
    const QCommandLineOption checkOnlyOption(QStringLiteral("check-only"),
                                             QStringLiteral("Only look for changes; write nothing."));
    const QCommandLineOption retryOption(QStringLiteral("retry-ms"),
                                         QStringLiteral("Pause before a retried connection or book (2000)."),
                                         QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption stallOption(QStringLiteral("stall-ms"),
                                         QStringLiteral("A transfer silent this long is broken (60000)."),
                                         QStringLiteral("ms"), QStringLiteral("60000"));
    const QCommandLineOption rejectOption(QStringLiteral("reject-at-status"),
                                          QStringLiteral("Reject the run as the reader would once it reaches this status."),
                                          QStringLiteral("status"));
    const QCommandLineOption archiveCapOption(QStringLiteral("max-glossaries-archive"),
                                              QStringLiteral("Largest glossaries archive accepted, in bytes."),
                                              QStringLiteral("bytes"));
    const QCommandLineOption entryCapOption(QStringLiteral("max-glossary-entry"),
                                            QStringLiteral("Largest glossaries archive entry accepted, in bytes."),
                                            QStringLiteral("bytes"));
    const QCommandLineOption noBudgetOption(
        QStringLiteral("no-request-budget"),
        QStringLiteral("Benchmarks only: download books without the budget of requests per minute."));
    const QCommandLineOption bookReplyCapOption(QStringLiteral("max-book-reply"),
                                                QStringLiteral("Largest book reply accepted, in bytes."),
                                                QStringLiteral("bytes"));
    const QCommandLineOption bookArchiveCapOption(
        QStringLiteral("max-book-archive"),
        QStringLiteral("Most that one book archive's entries may inflate to together, in bytes."),
        QStringLiteral("bytes"));
    const QCommandLineOption commitDelayOption(
        QStringLiteral("index-commit-delay-ms"),
        QStringLiteral("Tests only: hold each commit of the word-by-word pairs back this long."), QStringLiteral("ms"));
    const QCommandLineOption glossaryCommitDelayOption(
        QStringLiteral("glossary-index-commit-delay-ms"),
        QStringLiteral("Tests only: hold the glossary index's commit back this long once the glossaries are stored."),
        QStringLiteral("ms"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"),
        QStringLiteral("The program's data folder, whose path keys the book texts (the library folder)."),
        QStringLiteral("folder"));
    const QCommandLineOption memoryOption(
        QStringLiteral("memory-holders"),
        QStringLiteral("Print who holds the memory at the start of the run and at its highest."));
    const QCommandLineOption parseDelayOption(
        QStringLiteral("parse-delay-ms"),
        QStringLiteral("Tests only: hold each book archive's parse back this long."), QStringLiteral("ms"));
    parser.addOptions({libraryOption, originOption, emailOption, passwordOption, checkOnlyOption, retryOption,
                       stallOption, rejectOption, archiveCapOption, entryCapOption, bookReplyCapOption,
                       bookArchiveCapOption, noBudgetOption, commitDelayOption, glossaryCommitDelayOption,
                       parseDelayOption, memoryOption, dataOption});
    parser.process(app);
    const QString libraryDir = parser.value(libraryOption);
    if (libraryDir.isEmpty() || !parser.isSet(originOption) || !parser.isSet(emailOption)) {
        std::fprintf(stderr, "--library, --origin and --email are required\n");
        return 2;
    }
    QDir().mkpath(libraryDir);
    const QString dataDir = QDir(libraryDir).absolutePath();
    qputenv(ServerConfig::kApiEnvironment, parser.value(originOption).toUtf8());

    // The program's services as the update engine and the index writers
    // reach them, over this library folder.
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Locations/Data"), dataDir);
    LocationInfo locations(settings);
    LocationInfo::setCurrent(&locations);
    CipherKeyPair keys;
    keys.setKeyFromString(parser.value(emailOption));
    // The program keys its texts by its data folder, which holds an
    // account's library in a folder of its own.
    keys.setIvFromString(parser.isSet(dataOption) ? QDir(parser.value(dataOption)).absolutePath() : dataDir);
    setBookTextCipher(&keys);
    const QString databasePath = dataDir + QStringLiteral("/Tarnolix.db");
    DatabasePool pool(std::this_thread::get_id(), [databasePath] { return databasePath; });
    setDatabasePool(&pool);
    try {
        currentDatabase()->initialize();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot open the library database %s: %s\n", qUtf8Printable(databasePath), error.what());
        setDatabasePool(nullptr);
        setBookTextCipher(nullptr);
        LocationInfo::setCurrent(nullptr);
        return 3;
    }
    TarnolixEvents events;
    TarnolixEvents::setCurrent(&events);
    toolsupport::HeadlessIndexWriterHost host;
    tarnolix::IndexWriterHost::setCurrent(&host);

    const SignIn account = signIn(parser.value(emailOption), parser.value(passwordOption));
    if (account.token.isEmpty())
        return 2;

    std::vector<std::unique_ptr<tarnolix::IndexWriterThread>> writers;
    for (quint32 languageId = 1; languageId <= quint32(languageList().size()); ++languageId) {
        writers.push_back(std::make_unique<tarnolix::IndexWriterThread>(languageId));
        writers.back()->create();
    }
    tarnolix::WordByWordIndex wordByWordIndex;
    tarnolix::GlossaryIndex glossaryIndex;

    DatabaseUpdaterOptions options;
    options.checkOnly = parser.isSet(checkOnlyOption);
    options.connectionRetryMs = parser.value(retryOption).toInt();
    options.bookRetryMs = options.connectionRetryMs;
    if (parser.isSet(archiveCapOption))
        options.maxGlossariesArchiveBytes = parser.value(archiveCapOption).toLongLong();
    if (parser.isSet(entryCapOption))
        options.maxGlossaryEntryBytes = parser.value(entryCapOption).toLongLong();
    if (parser.isSet(bookReplyCapOption))
        options.maxBookReplyBytes = parser.value(bookReplyCapOption).toLongLong();
    if (parser.isSet(bookArchiveCapOption))
        options.maxBookArchiveBytes = parser.value(bookArchiveCapOption).toLongLong();
    if (parser.isSet(noBudgetOption))
        options.requestBudget = std::numeric_limits<int>::max();
    if (parser.isSet(commitDelayOption))
        options.indexCommitDelayMs = parser.value(commitDelayOption).toInt();
    if (parser.isSet(glossaryCommitDelayOption))
        options.glossaryIndexCommitDelayMs = parser.value(glossaryCommitDelayOption).toInt();
    if (parser.isSet(parseDelayOption))
        options.parseDelayMs = parser.value(parseDelayOption).toInt();
    const int stallMs = parser.value(stallOption).toInt();
    options.apiFactory = [stallMs](QObject* parent) {
        return new LibraryUpdateApiClient(new TarnolixAPI(nullptr, {}, TarnolixAPI::kRecoveryDelayMs, {}, stallMs),
                                          parent);
    };
    // No application here: the services answer only what the run needs.
    AppUpdateServices services(nullptr);
    UpdateServices::setCurrent(&services);
    QThread thread;
    thread.setObjectName(QStringLiteral("DatabaseUpdaterThread"));
    auto* engine = new DatabaseUpdaterPrivate(account.token, account.level, wordByWordIndex, glossaryIndex, options);
    engine->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, engine, &DatabaseUpdaterPrivate::init);

    int finalStatus = DatabaseUpdaterPrivate::Invalid;
    const int rejectAt = parser.isSet(rejectOption) ? parser.value(rejectOption).toInt() : -1;
    QObject::connect(engine, &DatabaseUpdaterPrivate::statusChanged, &app, [&](int status) {
        printLine(QStringLiteral("status %1").arg(status));
        // The writers hold their commit while a run is under way, as in the program.
        const bool updating =
            status >= DatabaseUpdaterPrivate::LoadingCatalogs && status <= DatabaseUpdaterPrivate::FinalAction;
        if (host.databaseUpdating.exchange(updating) != updating)
            events.emitDatabaseUpdaterActiveChanged();
        if (status >= DatabaseUpdaterPrivate::Finished)
            finalStatus = status;
        if (status == rejectAt) {
            // What the reader's reject does: the flag at once, the rest on
            // the engine's thread.
            engine->stop();
            QMetaObject::invokeMethod(engine, &DatabaseUpdaterPrivate::pReject, Qt::QueuedConnection);
        }
    });
    int progress = 0;
    int total = 0;
    QObject::connect(engine, &DatabaseUpdaterPrivate::progressChanged, &app, [&](int value) {
        progress = value;
        printLine(QStringLiteral("progress %1 %2").arg(progress).arg(total));
    });
    QObject::connect(engine, &DatabaseUpdaterPrivate::progressTotalChanged, &app, [&](int value) {
        total = value;
        printLine(QStringLiteral("progress %1 %2").arg(progress).arg(total));
    });
    QObject::connect(engine, &DatabaseUpdaterPrivate::errorTextChanged, &app, [&](const QString& text) {
        printLine(QStringLiteral("error ") + QString(text).replace(QLatin1Char('\n'), QLatin1String(" | ")));
    });
    std::unique_ptr<MemorySampler> sampler;
    if (parser.isSet(memoryOption))
        sampler = std::make_unique<MemorySampler>();
    thread.start();

    // The run ends with its final status; the writers then index what it
    // queued before the program would let the reader search.
    QEventLoop loop;
    int idleLooks = 0;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finalStatus == DatabaseUpdaterPrivate::Invalid)
            return;
        idleLooks = writersIdle(writers, *currentDatabase()) ? idleLooks + 1 : 0;
        if (idleLooks >= 3)
            loop.quit();
    });
    poll.start();
    loop.exec();
    poll.stop();

    // The engine and its timers belong to the worker thread: delete it there.
    QMetaObject::invokeMethod(engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    for (auto& writer : writers)
        writer->close(true);
    writers.clear();
    printLine(QStringLiteral("done %1").arg(finalStatus));
    if (sampler) {
        sampler->stop();
        printLine(sampler->start().line("start"));
        printLine(sampler->peak().line("peak"));
    }
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        printLine(QStringLiteral("peak-rss %1").arg(usage.ru_maxrss));

    tarnolix::IndexWriterHost::setCurrent(nullptr);
    TarnolixEvents::setCurrent(nullptr);
    setDatabasePool(nullptr);
    setBookTextCipher(nullptr);
    LocationInfo::setCurrent(nullptr);
    return finalStatus == DatabaseUpdaterPrivate::Finished ? 0 : 1;
}
