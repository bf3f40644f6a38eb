/*
 * Opens, shares and closes one Lucene index through a single writer and a single reader, both
 * guarded by m_mutex. Public calls first wait for a background opening, then take m_mutex, then
 * the process-wide mutex just around the opening or closing itself; methods ending in Locked
 * expect their mutex to be held already. Searchers get counted holds on m_reader, so dropping it
 * here never pulls it from under them. Writing goes from open through writerOrThrow to commit, and
 * each close but the one after a failed optimisation discards what was not committed.
 */
#include "search/index/SearchIndex.h"

#include "core/Exception.h"
#include "core/TarnolixConstants.h"
#include "search/index/ErrorText.h"
#include "search/index/IndexCheck.h"
#include "search/index/IndexRuns.h"
#include "search/index/PositionalReadDirectory.h"

#include <ConcurrentMergeScheduler.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <utility>

namespace tarnolix {

namespace {

// Held by every index while it opens or closes its writer or reader.
std::mutex& processIndexMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Every live index, for writersRamBytes().
std::mutex& liveIndexesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The caller holds liveIndexesMutex().
std::set<SearchIndex*>& liveIndexes()
{
    static std::set<SearchIndex*> indexes;
    return indexes;
}

// One outside holder's Lucene reference on a shared reader: the reader stays
// open while any holder is left, whatever the index does with its own.
class ReaderHold
{
public:
    explicit ReaderHold(Lucene::IndexReaderPtr reader)
        : reader(std::move(reader))
    {
        this->reader->incRef();
    }
    ~ReaderHold()
    {
        // This runs on whichever thread drops the last hold, and an exception leaving a destructor
        // would end the program, so failures are only logged.
        try {
            reader->decRef();
        } catch (const std::exception& error) {
            qWarning("Close index reader error: %s", qUtf8Printable(errorText(error)));
        } catch (...) {
            qWarning("Close index reader error");
        }
    }
    ReaderHold(const ReaderHold&) = delete;
    ReaderHold& operator=(const ReaderHold&) = delete;

    const Lucene::IndexReaderPtr reader;
};

[[noreturn]] void throwNotOpenForWrite()
{
    throw Exception("Index writer: Not open for write!");
}

[[noreturn]] void throwNoAnalyzers()
{
    throw Exception("Index analyzers are not initialized");
}

} // namespace

void configureIndexWriter(const Lucene::IndexWriterPtr& writer, double ramBufferMB)
{
    // Acts on the scheduler the writer has at this moment, so a replacement must be installed
    // before this call. With another kind of scheduler the cast gives null and the thread count is
    // left alone. Eight cores give 4 merge threads; a single core gives 1 / 2 = 0, raised to 1.
    const auto scheduler = boost::dynamic_pointer_cast<Lucene::ConcurrentMergeScheduler>(writer->getMergeScheduler());
    if (scheduler)
        scheduler->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    writer->setRAMBufferSizeMB(ramBufferMB);
    writer->setMergeFactor(20);
}

SearchIndex::SearchIndex(QObject* parent)
    : QObject(parent)
{
    std::lock_guard<std::mutex> live(liveIndexesMutex());
    liveIndexes().insert(this);
}

SearchIndex::~SearchIndex()
{
    // The opening's thread uses this object, so it must be over before anything is torn down.
    endBackgroundOpening();
    {
        // writersRamBytes() keeps this mutex for its whole loop, so once the entry is erased no
        // sum can still be touching this index.
        std::lock_guard<std::mutex> live(liveIndexesMutex());
        liveIndexes().erase(this);
    }
    close(true);
}

qint64 SearchIndex::writersRamBytes()
{
    qint64 bytes = 0;
    std::lock_guard<std::mutex> live(liveIndexesMutex());
    for (SearchIndex* index : liveIndexes()) {
        // Only tried, never waited for: a long opening on one index would otherwise block the sum
        // and, through the list's mutex, the creation and destruction of every other index.
        std::unique_lock<std::mutex> self(index->m_mutex, std::try_to_lock);
        if (!self.owns_lock() || !index->m_writer)
            continue;
        try {
            bytes += index->m_writer->ramSizeInBytes();
        } catch (...) {
            // Closed under way: it holds nothing more.
        }
    }
    return bytes;
}

bool SearchIndex::isPreparedLibrary() const
{
    return false;
}

double SearchIndex::writerRamBufferMB() const
{
    return kIndexWriterRamBufferMB;
}

void SearchIndex::initAnalyzers()
{
    // One instance per language serves all callers. The English one is also the default analyzer
    // of every writer, so Write and Create fail without it while the read modes do not need it.
    m_russianAnalyzer = Lucene::newLucene<RussianAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
    m_englishAnalyzer = Lucene::newLucene<EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
}

void SearchIndex::deferOpening(std::function<void()> opening)
{
    waitForBackgroundOpening();
    std::lock_guard<std::mutex> lock(m_openingMutex);
    m_deferredOpening = std::move(opening);
    // No thread runs yet. A leftover id could equal that of a later, unrelated thread, which would
    // then be taken for the opening and not wait.
    m_openingThreadId = std::thread::id();
    // Set although nothing runs, so that callers leave the fast path of waitForBackgroundOpening()
    // and start the opening themselves.
    m_opening = true;
}

void SearchIndex::startDeferredOpening()
{
    std::lock_guard<std::mutex> lock(m_openingMutex);
    if (m_deferredOpening)
        launchOpeningLocked(std::exchange(m_deferredOpening, nullptr));
}

void SearchIndex::launchOpeningLocked(std::function<void()> opening)
{
    // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
    // program. It cleared m_opening under this mutex and does not take it again, so joining it
    // here does not deadlock.
    if (m_openingThread.joinable())
        m_openingThread.join();
    m_opening = true;
    m_openingThread = std::thread([this, opening = std::move(opening)] {
        // Starts once its id is known below: the waiters tell it apart by it.
        { std::lock_guard<std::mutex> started(m_openingMutex); }
        // An exception that escaped the thread's function would terminate the program. After a
        // failure the waiters are released all the same and find the index as the opening left it.
        try {
            opening();
        } catch (const std::exception& error) {
            qWarning("Cannot open the index %s: %s", qUtf8Printable(indexPath()), qUtf8Printable(errorText(error)));
        } catch (...) {
            qWarning("Cannot open the index %s", qUtf8Printable(indexPath()));
        }
        {
            // Cleared under the mutex so that a waiter cannot test the flag, miss the notification
            // and then sleep for good.
            std::lock_guard<std::mutex> done(m_openingMutex);
            m_opening = false;
        }
        m_openingDone.notify_all();
    });
    m_openingThreadId = m_openingThread.get_id();
}

void SearchIndex::waitForBackgroundOpening()
{
    // The usual case, with no opening due, costs one atomic read and no lock.
    if (!m_opening.load())
        return;
    std::unique_lock<std::mutex> lock(m_openingMutex);
    // The opening itself calls methods that wait here; waiting for its own end would never return.
    if (std::this_thread::get_id() == m_openingThreadId)
        return;
    // The first caller in need of the index starts the deferred opening; exchange empties the
    // member, so later callers only wait.
    if (m_deferredOpening)
        launchOpeningLocked(std::exchange(m_deferredOpening, nullptr));
    m_openingDone.wait(lock, [this] { return !m_opening.load(); });
}

void SearchIndex::endBackgroundOpening()
{
    {
        std::lock_guard<std::mutex> lock(m_openingMutex);
        if (m_deferredOpening) {
            // Nobody needs waking: a waiter takes the deferred function out before it sleeps, so
            // while the function is still here no one is waiting for it.
            m_deferredOpening = nullptr;
            m_opening = false;
        }
    }
    waitForBackgroundOpening();
    // A cleared m_opening does not mean that the thread has ended, as it still notifies through a
    // member of this object. Only the join makes destruction possible.
    std::lock_guard<std::mutex> lock(m_openingMutex);
    if (m_openingThread.joinable())
        m_openingThread.join();
}

void SearchIndex::checkAfterReadFailure()
{
    if (isPreparedLibrary())
        return;
    qWarning("The index %s failed a search's read: it is checked before it is read again",
             qUtf8Printable(indexPath()));
    // Written before the opening is launched, because that opening decides by the mark whether to
    // check.
    setCheckMark(indexPath());
    {
        // An opening due or under way reads the mark itself (or the next
        // start does): none is stacked behind it.
        std::lock_guard<std::mutex> lock(m_openingMutex);
        if (m_opening.load())
            return;
        m_deferredOpening = [this] { openAfterCheck(); };
        m_openingThreadId = std::thread::id();
        launchOpeningLocked(std::exchange(m_deferredOpening, nullptr));
    }
}

void SearchIndex::openAfterCheck()
{
    // Runs on the opening's thread, where waitForBackgroundOpening() returns at once, so the calls
    // made from here do not wait for themselves.
    openIndexOrCreate(*this, "SearchIndex");
}

void SearchIndex::open(bool lockSelf, int32_t mode)
{
    std::unique_lock<std::mutex> self(m_mutex, std::defer_lock);
    if (lockSelf) {
        // Waiting comes before locking: the opening needs m_mutex too, and holding it while
        // waiting would deadlock both.
        waitForBackgroundOpening();
        self.lock();
    }
    // Refused before closeLocked(), so a wrong mode leaves the current reader in place.
    if (isPreparedLibrary() && mode != ReadOnly)
        throw Exception("Prepared library indexes are read-only");
    closeLocked(false);
    // What this process has not yet seen whole is checked before a writer
    // changes it: a damaged segment would crash the merges.
    if (mode == Write && committedSegmentsDamagedLocked())
        throwDamagedIndex();

    // Taken only now because closeLocked() locks the same non-recursive mutex and has released it
    // on return.
    std::lock_guard<std::mutex> global(processIndexMutex());
    switch (mode) {
    case ReadOnly:
    case ReadWrite:
        // The second argument asks for a read-only reader: true for ReadOnly, false for ReadWrite,
        // which may delete documents.
        m_reader = Lucene::IndexReader::open(directory(), mode == ReadOnly);
        break;
    case Write:
    case Create: {
        if (!m_englishAnalyzer)
            throwNoAnalyzers();
        // Kept in a local until it is fully configured, so m_writer never holds a half-prepared
        // writer. The extra true in the second form makes Lucene start an empty index over an
        // existing one.
        const Lucene::IndexWriterPtr writer = mode == Write
            ? Lucene::newLucene<Lucene::IndexWriter>(directory(), m_englishAnalyzer,
                                                     Lucene::IndexWriter::MaxFieldLengthUNLIMITED)
            : Lucene::newLucene<Lucene::IndexWriter>(directory(), m_englishAnalyzer, true,
                                                     Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
        try {
            // A merge the program does not live through marks the index.
            writer->setMergeScheduler(Lucene::newLucene<MarkingMergeScheduler>(indexPath()));
            configureIndexWriter(writer, writerRamBufferMB());
        } catch (...) {
            // Releases the directory's write lock, which would otherwise make the next attempt to
            // open a writer fail.
            writer->rollback();
            throw;
        }
        m_writer = writer;
        break;
    }
    default:
        throw Exception("Invalid open mode");
    }
    // Set last: closeLocked() left the mode at Closed, so a throw anywhere above leaves the index
    // reported as closed.
    m_mode = mode;
    if (mode == Create) {
        // The names noted so far belong to the index just replaced and vouch for nothing in the
        // new one.
        m_wholeSegments.clear();
        setOptimizeError(false);
    }
}

bool SearchIndex::committedSegmentsDamaged()
{
    waitForBackgroundOpening();
    std::lock_guard<std::mutex> self(m_mutex);
    return committedSegmentsDamagedLocked();
}

// m_mutex is held. Only segments not yet known whole are read: with _0 and _1 known and _0, _1 and
// _2 committed, just _2 is checked. On damage none of the new names is remembered, so the next
// call checks them again.
bool SearchIndex::committedSegmentsDamagedLocked()
{
    if (isPreparedLibrary())
        return false;
    std::vector<std::wstring> unseen;
    for (const std::wstring& name : committedSegments(directory())) {
        if (!m_wholeSegments.count(name))
            unseen.push_back(name);
    }
    if (unseen.empty())
        return false;
    if (indexIsDamaged(indexPath(), unseen)) {
        setCheckMark(indexPath());
        return true;
    }
    m_wholeSegments.insert(unseen.begin(), unseen.end());
    return false;
}

void SearchIndex::close(bool lockSelf)
{
    std::unique_lock<std::mutex> self(m_mutex, std::defer_lock);
    if (lockSelf) {
        waitForBackgroundOpening();
        self.lock();
    }
    closeLocked(false);
}

// m_mutex is held and the process-wide mutex is not, as it is taken here. With commitWriter the
// writer's close publishes its changes; without it they are rolled back. A failure is logged and
// the pointers are dropped anyway, so the index ends up Closed in either case.
void SearchIndex::closeLocked(bool commitWriter)
{
    std::lock_guard<std::mutex> global(processIndexMutex());
    if (m_writer) {
        try {
            if (commitWriter)
                m_writer->close();
            else
                m_writer->rollback();
        } catch (const std::exception& error) {
            qWarning("Close index writer error: %s", qUtf8Printable(errorText(error)));
        } catch (...) {
            qWarning("Close index writer error");
        }
        m_writer.reset();
    }
    closeReaderLocked();
    m_mode = Closed;
}

// Both mutexes are held. Closing gives up the index's own reference only; Lucene keeps the reader
// open while a ReaderHold still counts on it.
void SearchIndex::closeReaderLocked()
{
    if (!m_reader)
        return;
    try {
        m_reader->close();
    } catch (const std::exception& error) {
        qWarning("Close index reader error: %s", qUtf8Printable(errorText(error)));
    } catch (...) {
        qWarning("Close index reader error");
    }
    m_reader.reset();
}

void SearchIndex::closeIfNotUsed()
{
    qDebug("SearchIndex::closeIfNotUsed");
    waitForBackgroundOpening();
    std::lock_guard<std::mutex> self(m_mutex);
    // Each ReaderHold keeps a copy of m_reader, so one searcher makes the count 2. The count
    // cannot rise meanwhile, since getReader() copies under m_mutex.
    if (m_reader && m_reader.use_count() > 1)
        return;
    if (m_writer) {
        // A writer's run is never ended from here: only its reader goes.
        std::lock_guard<std::mutex> global(processIndexMutex());
        closeReaderLocked();
        return;
    }
    closeLocked(false);
}

Lucene::IndexReaderPtr SearchIndex::getReader()
{
    waitForBackgroundOpening();
    boost::shared_ptr<ReaderHold> hold;
    {
        std::lock_guard<std::mutex> self(m_mutex);
        if (!m_reader) {
            if (m_writer) {
                std::lock_guard<std::mutex> global(processIndexMutex());
                // A near-real-time reader also sees what the writer has added but not yet
                // committed.
                m_reader = m_writer->getReader();
            } else {
                qWarning("getReader: Try open for read...");
                // Passes false because m_mutex is already held here; locking it again would
                // deadlock.
                open(false, ReadOnly);
            }
        }
        // The hold is taken before m_mutex is released, so no close can drop the last reference in
        // between.
        if (m_reader)
            hold = boost::make_shared<ReaderHold>(m_reader);
    }
    if (!hold)
        throw Exception("Open base index error");
    // The returned pointer addresses the reader but owns the hold: when its last copy goes,
    // ReaderHold gives the Lucene reference back.
    return Lucene::IndexReaderPtr(hold, hold->reader.get());
}

void SearchIndex::resetReader()
{
    waitForBackgroundOpening();
    std::lock_guard<std::mutex> self(m_mutex);
    std::lock_guard<std::mutex> global(processIndexMutex());
    // The writer and the mode stay as they are; getReader() fills the empty place on its next
    // call.
    closeReaderLocked();
}

Lucene::IndexWriterPtr SearchIndex::writerOrThrow()
{
    waitForBackgroundOpening();
    std::lock_guard<std::mutex> self(m_mutex);
    // Relies on the order of OpenMode, where Write and Create are the highest values.
    if (m_mode < Write || !m_writer)
        throwNotOpenForWrite();
    return m_writer;
}

Lucene::IndexWriterPtr SearchIndex::indexWriter()
{
    return writerOrThrow();
}

void SearchIndex::commit()
{
    // Runs on a copy of the pointer without m_mutex, so searchers can take readers during a long
    // commit.
    writerOrThrow()->commit();
    // What this writer committed it wrote or found whole.
    const std::vector<std::wstring> committed = committedSegments(directory());
    std::lock_guard<std::mutex> self(m_mutex);
    m_wholeSegments.insert(committed.begin(), committed.end());
}

void SearchIndex::checkIndexWritable()
{
    writableIndexWriter();
}

Lucene::IndexWriterPtr SearchIndex::writableIndexWriter()
{
    if (isPreparedLibrary())
        throw Exception("Prepared library indexes are read-only");
    return writerOrThrow();
}

Lucene::AnalyzerPtr SearchIndex::getAnalyzer(int language)
{
    if (!m_russianAnalyzer || !m_englishAnalyzer)
        throwNoAnalyzers();
    if (language == TarnolixConstants::Russian) {
        // The instance is shared, so tag positions left by an earlier getHtmlAnalyzer() call would
        // otherwise apply to plain text.
        m_russianAnalyzer->clearHTMLTagsPositions();
        return m_russianAnalyzer;
    }
    m_englishAnalyzer->clearHTMLTagsPositions();
    return m_englishAnalyzer;
}

Lucene::AnalyzerPtr SearchIndex::getHtmlAnalyzer(int language, const std::wstring& html)
{
    if (!m_russianAnalyzer || !m_englishAnalyzer)
        throwNoAnalyzers();
    if (language == TarnolixConstants::Russian) {
        // The positions stay set until the next call for this language, so the text must be
        // analysed before another analyzer is asked for.
        m_russianAnalyzer->setHTMLTagsPositions(html);
        return m_russianAnalyzer;
    }
    m_englishAnalyzer->setHTMLTagsPositions(html);
    return m_englishAnalyzer;
}

void SearchIndex::optimize()
{
    if (isPreparedLibrary())
        throw Exception("Prepared library indexes are read-only");
    if (optimizeError()) {
        qWarning("Index optimize skipped");
        return;
    }
    try {
        qInfo("Optimize index...");
        writerOrThrow()->optimize();
        qInfo("Index optimize finished");
    } catch (const std::exception& error) {
        qWarning("Index optimize error: %s", qUtf8Printable(errorText(error)));
        // Runs only at the end of a complete run: what it wrote is kept.
        {
            // writerOrThrow() has released m_mutex by now, so it can be locked again;
            // closeLocked(true) commits through the writer's close.
            std::lock_guard<std::mutex> self(m_mutex);
            closeLocked(true);
        }
        setOptimizeError(true);
    }
}

Lucene::DirectoryPtr SearchIndex::directory()
{
    return Lucene::newLucene<PositionalReadDirectory>(indexPath().toStdWString());
}

void SearchIndex::prepareIndexDirectory()
{
    // The parent of the index directory: for /data/lib/index it is /data/lib. A failure is only
    // logged, and the opening that follows meets it.
    const QString dataDirectory = QFileInfo(indexPath()).absolutePath();
    if (!QDir().mkpath(dataDirectory))
        qWarning("Cannot create the data directory: %s", qUtf8Printable(dataDirectory));
}

} // namespace tarnolix
