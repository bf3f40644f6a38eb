#include "search/searchers/FTSearchThread.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "core/SectionsCatalogPositions.h"
#include "core/SteadyClock.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/ActiveLibraryFilter.h"
#include "search/index/ActiveLibraryKey.h"
#include "search/index/Analyzers.h"
#include "search/index/DatabaseStamp.h"
#include "search/index/IndexCheck.h"
#include "search/index/IndexWriterThread.h"
#include "search/index/ScopeQueries.h"
#include "search/index/WideText.h"
#include "search/query/QueryLimits.h"
#include "search/query/QueryParser.h"
#include "search/query/ResultCollector.h"
#include "search/searchers/NameMatches.h"
#include "search/searchers/SearchIndexLookup.h"

#include <LuceneHeaders.h>

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tarnolix {

namespace {

using Status = TarnolixConstants::SearchStatus;

constexpr int32_t kMaxClauseCount = 4096;
constexpr int64_t kSlowWaitMs = 500;

void registerMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<SearchSettingsConstPtr>("SearchSettingsConstPtr");
        qRegisterMetaType<TarnolixConstants::SearchStatus>("TarnolixConstants::SearchStatus");
        return true;
    }();
    (void)registered;
}

const wchar_t kSearchRejected[] = L"Search rejected";

// What the name task hands back: its matches, or what it threw. It throws
// nothing into QtConcurrent: Qt 5's QFuture::result() looks for a stored
// exception before it takes the future's lock and, once it holds it, returns
// at once for a task that has finished. A task that failed in between left
// result() reading a result that was never stored.
struct NameTaskOutcome
{
    std::shared_ptr<FTSearchResults> results;
    std::exception_ptr failure;
};

NameTaskOutcome runNameTask(std::shared_ptr<FTSearchStatus> status, Lucene::IndexSearcherPtr searcher)
{
    NameTaskOutcome outcome;
    try {
        outcome.results = searchNameMatches(std::move(status), std::move(searcher));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

// Frees finished large runs' records on a thread of its own. The records
// of a run of some hundred thousand hits take a hundred milliseconds and
// more to free; on the worker that landed on the next searches, which a
// reader typing one query after another waits on. Freed beside a search, they
// slowed it by half: their memory traffic and their returns to the
// allocator the search takes from. So the freeing waits while any search
// runs, and frees a large run's records book by book, looking between books
// whether a search has started.
class RunRecordsReaper
{
public:
    static RunRecordsReaper& instance()
    {
        static RunRecordsReaper reaper;
        return reaper;
    }

    ~RunRecordsReaper()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Drops `retired` on the freeing thread. A caller far ahead of it frees
    // them itself, so that memory waiting to be freed stays bounded.
    void dispose(FTSearchThreadImpl::Retired retired)
    {
        if (!retired.results && !retired.collector && !retired.status && retired.blocks.empty())
            return;
        bool queued = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_waiting.size() < kMaxWaiting) {
                m_waiting.push_back(std::move(retired));
                queued = true;
            }
        }
        if (queued)
            m_wake.notify_all();
    }

    void searchStarted() { m_running.fetch_add(1); }

    void searchEnded()
    {
        // Through the lock, so that a pause between its test and its wait
        // does not miss the last search's end.
        if (m_running.fetch_sub(1) == 1) {
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_wake.notify_all();
        }
    }

    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_waiting.empty() && !m_freeing; });
    }

private:
    static constexpr std::size_t kMaxWaiting = 4;

    RunRecordsReaper()
        : m_thread([this] { run(); })
    {
    }

    void run()
    {
        // At the searches' own priority, not below: it takes locks they take
        // (its queue's, the result sets' registry, the allocator's), and a
        // thread that loses the processor inside one and waits for it
        // behind every other on a busy machine keeps the next search
        // waiting for seconds. It gives way to the searches by pausing.
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
            if (m_waiting.empty())
                return;
            FTSearchThreadImpl::Retired retired = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_freeing = true;
            lock.unlock();
            free(retired);
            lock.lock();
            m_freeing = false;
            if (m_waiting.empty())
                m_idle.notify_all();
        }
    }

    void free(FTSearchThreadImpl::Retired& retired)
    {
        pauseWhileSearching();
        // Results a page still holds stay whole: its holder frees them.
        if (retired.results && retired.results.use_count() == 1) {
            std::vector<std::shared_ptr<SRItem>> items = retired.results->takeItems();
            constexpr std::size_t kItemsAtOnce = 4096;
            for (std::size_t done = 0; done < items.size();) {
                const std::size_t end = std::min(items.size(), done + kItemsAtOnce);
                for (; done < end; ++done)
                    items[done].reset();
                pauseWhileSearching();
            }
            items = {};
            BooksSearchResults::BookList books = retired.results->takeBooks();
            for (std::shared_ptr<SRBook>& book : books) {
                book.reset();
                pauseWhileSearching();
            }
        }
        retired = {};
    }

    void pauseWhileSearching()
    {
        if (m_running.load() == 0)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stop || m_running.load() == 0; });
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<FTSearchThreadImpl::Retired> m_waiting;
    bool m_freeing = false;
    bool m_stop = false;
    std::atomic<int> m_running{0};
    std::thread m_thread;
};

} // namespace

// ---------------------------------------------------------------------------
// The worker

FTSearchThreadImpl::FTSearchThreadImpl()
{
    registerMetaTypes();
}

FTSearchThreadImpl::~FTSearchThreadImpl() = default;

void FTSearchThreadImpl::init()
{
    if (Lucene::BooleanQuery::getMaxClauseCount() < kMaxClauseCount)
        Lucene::BooleanQuery::setMaxClauseCount(kMaxClauseCount);
}

bool FTSearchThreadImpl::search(SearchSettingsConstPtr settings, quint64 request)
{
    if (status() == TarnolixConstants::Searching)
        throw Exception("Search in process...");
    return QMetaObject::invokeMethod(this, "doSearch", Qt::QueuedConnection,
                                     Q_ARG(SearchSettingsConstPtr, std::move(settings)), Q_ARG(quint64, request));
}

void FTSearchThreadImpl::rejectCollector()
{
    std::lock_guard<std::mutex> lock(m_collectorMutex);
    if (m_collector)
        m_collector->reject();
}

void FTSearchThreadImpl::stop()
{
    m_stop = true;
    rejectCollector();
}

void FTSearchThreadImpl::close()
{
    m_closed = true;
    stop();
}

bool FTSearchThreadImpl::release(quint64 request)
{
    // Set before the status is read: a run that starts meanwhile sees it.
    quint64 below = m_rejectBelow.load();
    while (below < request && !m_rejectBelow.compare_exchange_weak(below, request)) {
    }
    if (status() == TarnolixConstants::Searching)
        stop();
    return QMetaObject::invokeMethod(this, "doRelease", Qt::QueuedConnection, Q_ARG(quint64, request));
}

SearchSettingsConstPtr FTSearchThreadImpl::settings() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

std::shared_ptr<FTSearchResults> FTSearchThreadImpl::results() const
{
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return m_results;
}

void FTSearchThreadImpl::getNumberOfResults(int& numberBooksFound, int& numberItemsFound, int& totalFreq) const
{
    std::scoped_lock lock(m_collectorMutex, m_resultsMutex);
    if (m_collector) {
        numberBooksFound = int(m_collector->bookCount());
        numberItemsFound = m_collector->hitCount();
    }
    if (m_collectorCounts && m_collector)
        totalFreq = int(m_collector->totalOccurrences());
    else if (m_results)
        totalFreq = m_results->totalFreq();
}

void FTSearchThreadImpl::checkStop() const
{
    if (stopRequested())
        boost::throw_exception(Lucene::RuntimeException(kSearchRejected));
}

void FTSearchThreadImpl::doRelease(quint64 request)
{
    releaseRun(request);
}

void FTSearchThreadImpl::releaseRun(quint64 request)
{
    m_request = request;
    // Taken out under the locks, freed after them: the records of a large
    // search take a while to free, and the count poll does not wait on that.
    std::shared_ptr<const FTSearchSettings> settings;
    Retired retired;
    {
        std::scoped_lock lock(m_settingsMutex, m_statusMutex, m_resultsMutex, m_collectorMutex);
        m_reader.reset();
        settings = std::move(m_settings);
        retired.results = std::move(m_results);
        retired.status = std::move(m_searchStatus);
        retired.collector = std::move(m_collector);
    }
    settings.reset();
    // A release answers once the records are gone; a thread back in the
    // pool keeps no storage of its runs either.
    retired = {};
    releaseRunRecords(true);
    // Answered even when nothing changed: the caller waits for the answer
    // to show a search it queued behind this request.
    m_status = TarnolixConstants::InvalidSearchStatus;
    emit statusChanged(TarnolixConstants::InvalidSearchStatus, request);
}

void FTSearchThreadImpl::logQuery()
{
    if (const std::shared_ptr<SpanQueries> spans = std::exchange(m_spansToLog, nullptr))
        spans->logInit();
    if (const Lucene::QueryPtr query = std::exchange(m_query, nullptr))
        qInfo("Query: \"%s\". Search...", qUtf8Printable(fromWide(query->toString())));
}

void FTSearchThreadImpl::fail(const char* logFormat, const QString& logText, const QString& errorText)
{
    logQuery();
    qWarning(logFormat, qUtf8Printable(logText));
    // The error before the run's end, which the release posts: whoever
    // sees the end knows by then whether the run failed.
    emit error(errorText);
    releaseRun(m_request);
}

FTSearchThreadImpl::SearchRunning::SearchRunning()
{
    RunRecordsReaper::instance().searchStarted();
}

FTSearchThreadImpl::SearchRunning::~SearchRunning()
{
    RunRecordsReaper::instance().searchEnded();
}

void FTSearchThreadImpl::disposeRetired(Retired retired)
{
    // A few hits' records are freed here, in some tens of microseconds.
    // Freed on the freeing thread, their memory (the record blocks, the
    // allocator's chunks) would come back to the next run cold: from another
    // processor's cache, and through the allocator's lists that the next
    // run's allocations sort. A small search's own work read 60-80 us
    // slower on two cores.
    if (!retired.blocks.empty()) {
        Retired blocks;
        blocks.blocks = std::move(retired.blocks);
        RunRecordsReaper::instance().dispose(std::move(blocks));
    }
    const SRItemsContainer* items = retired.results ? retired.results->items().get() : nullptr;
    if (!items || items->items().size() <= kRecordsFreedAtOnce) {
        retired = {};
        return;
    }
    RunRecordsReaper::instance().dispose(std::move(retired));
}

void FTSearchThreadImpl::waitForRetiredFreed()
{
    RunRecordsReaper::instance().waitUntilIdle();
}

void FTSearchThreadImpl::doSearch(SearchSettingsConstPtr sr, quint64 request)
{
    const SearchRunning running;
    m_request = request;
    if (status() == TarnolixConstants::Searching || m_closed) {
        emit statusChanged(status(), request);
        return;
    }
    IndexWriterThread* writer = nullptr;
    try {
        run(sr, writer);
    } catch (const Lucene::QueryParserError& e) {
        const QString text = fromWide(e.getError());
        // A query expanding past the clause limit is no syntax error; the
        // reader needs where a syntax error is and what was met there (the
        // first line); the parser's list of expected tokens is for the log.
        fail("Query parse error: %s", text,
             text.endsWith(QLatin1String("': too many boolean clauses"))
                 ? queryTooManyWordsText()
                 : tr("Ошибка в синтаксисе запроса: ") + text.section(QLatin1Char('\n'), 0, 0));
    } catch (const Lucene::TooManyClausesException& e) {
        fail("Search error: %s", fromWide(e.getError()), queryTooManyWordsText());
    } catch (const Exception& e) {
        fail("Search error: %s", e.message(), e.message());
    } catch (const Lucene::LuceneException& e) {
        const QString text = fromWide(e.getError());
        // A stop is no fault of the index: only a failure makes the next
        // search reopen it.
        const bool rejected = stopRequested() && e.getError() == kSearchRejected;
        if (writer && !rejected) {
            // A read that failed may have met damage: the index is checked
            // before it is read again, never read on as it is.
            if (isIndexReadFailure(e))
                writer->checkAfterReadFailure();
            else
                writer->closeIfNotUsed();
        }
        fail("Search error: %s", text, text);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (writer)
            writer->closeIfNotUsed();
        fail("Search error: %s", text, text);
    }
    m_reader.reset();
    m_query.reset();
    m_spansToLog.reset();
    releaseRunRecords();
    // What the run replaced goes once the run has reported, on the freeing
    // thread.
    disposeRetired(std::exchange(m_retired, {}));
}

void FTSearchThreadImpl::run(const SearchSettingsConstPtr& sr, IndexWriterThread*& writer)
{
    // A search queued before a release is rejected as a running one is.
    m_stop = m_request < m_rejectBelow.load();
    auto settings = std::dynamic_pointer_cast<const FTSearchSettings>(sr);
    if (!settings)
        throw Exception("cast search settings error");
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_settings = settings;
    }
    // Not posted: the caller showed the run as searching when it queued it.
    m_status = TarnolixConstants::Searching;
    checkStop();
    m_wholeLibrary = settings->searchInBook() == 0;

    writer = indexWriterThreadFor(unsigned(settings->language()));
    m_reader = writer->getReader();
    const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(m_reader);
    // One look at the library's state serves the run's key and its filter.
    const auto connection = currentDatabase();
    const QSqlDatabase& database = connection->sqlDatabase();
    const DatabaseStamp stamp = databaseStamp(*connection);
    const auto status =
        std::make_shared<FTSearchStatus>(settings, m_reader, activeLibraryCacheKey(database, stamp));
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_retired.status = std::exchange(m_searchStatus, status);
    }
    const Lucene::QueryPtr query = buildQuery(*settings);
    const std::shared_ptr<SpanQueries> spanQueries = status->spanQueries();
    m_fastCount = spanQueries->fastFreq();
    m_collectorCounts = m_wholeLibrary && m_fastCount;
    m_collectorCountsProximity =
        !m_collectorCounts && !spanQueries->spanNearQueries().empty() && spanQueries->allRequired();

    const int64_t t0 = steadyMilliseconds();
    // Logged once the run has answered (or failed): the reader does not
    // wait on the log.
    m_query = query;

    const FTFieldName& field = settings->fieldName();
    const bool unrestricted = settings->searchInBook() == 0 && !field.exactMatch() && !field.accountOfDiacritics()
                           && settings->categories().empty() && settings->books().empty()
                           && settings->sections().isEmpty();
    // A query of no name's shape (an operator, a proximity, too many words)
    // would make the task return at once: it is not started.
    const bool searchNames = unrestricted && nameMatchKinds(settings->query()).any();
    QFuture<NameTaskOutcome> nameTask;
    if (searchNames)
        nameTask = QtConcurrent::run(QThreadPool::globalInstance(), &runNameTask, status, searcher);
    // Whichever way the run ends, the task does not outlive it. A failure of
    // the task that the run has not met gives way to the run's own.
    struct TaskWaiter
    {
        QFuture<NameTaskOutcome>& task;
        ~TaskWaiter() { task.waitForFinished(); }
    } taskWaiter{nameTask};

    {
        auto collector = Lucene::newLucene<ResultCollector>(m_collectorCounts, m_reader->maxDoc());
        collector->setCountProximityMatches(m_collectorCountsProximity);
        // Its room is every document: the hits need no queue, and each one's
        // place is read at once.
        collector->setPlaceHits(true);
        // Into the storage of the runs before.
        m_placedHits.clear();
        collector->placedHits().swap(m_placedHits);
        std::lock_guard<std::mutex> lock(m_collectorMutex);
        m_retired.collector = std::exchange(m_collector, collector);
        // A stop that came before the collector existed.
        if (stopRequested())
            m_collector->reject();
    }
    // A library that holds every book of the index keeps every document:
    // searched without it, the hits pay nothing for it.
    const Lucene::FilterPtr library = readActiveLibraryBooks(database, settings->language(), IndexField::bid, stamp);
    searcher->search(query, admitsEveryDocument(library, m_reader) ? Lucene::FilterPtr() : library, m_collector);

    // The task is waited for outside the lock, so that the count poll never
    // waits on its database work.
    const int64_t t1 = steadyMilliseconds();
    std::shared_ptr<FTSearchResults> results;
    if (searchNames) {
        NameTaskOutcome outcome = nameTask.result();
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        results = std::move(outcome.results);
    } else {
        results = FTSearchResults::create(status);
    }
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        m_retired.results = std::exchange(m_results, results);
    }
    const int64_t t2 = steadyMilliseconds();
    if (t2 - t1 > kSlowWaitMs)
        qWarning("waitResultsDuration > 500ms. may not wait for this thread?");

    processDocs(*results, *settings);
    const int64_t t3 = steadyMilliseconds();
    std::shared_ptr<SRItemsContainer> items = std::make_shared<SRItemsContainer>();
    sortResults(*settings, items);
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        results->setBooks(std::move(m_books), std::move(m_bookById), items);
    }
    const int64_t t4 = steadyMilliseconds();
    m_reader.reset();
    m_status = TarnolixConstants::SearchFinished;
    emit statusChanged(TarnolixConstants::SearchFinished, m_request);

    logQuery();
    qInfo("Search time: %llu milliseconds(searchDuration=%llu waitResultsDuration=%llu processDocsDuration=%llu "
          "sortDuration=%llu). %d authors found, %d book names found and %d section found",
          static_cast<unsigned long long>(t4 - t0), static_cast<unsigned long long>(t1 - t0),
          static_cast<unsigned long long>(t2 - t1), static_cast<unsigned long long>(t3 - t2),
          static_cast<unsigned long long>(t4 - t3), int(results->authorMatches().size()),
          int(results->bookNameMatches().size()), int(m_collector->getTotalHits()));
}

Lucene::QueryPtr FTSearchThreadImpl::buildQuery(const FTSearchSettings& settings)
{
    // Only the plain and exact fields are indexed: the diacritics switch
    // that an address may carry keeps its exact-match bit and searches them.
    const bool exact = settings.fieldName().exactMatch();
    const std::wstring field = FTFieldName(exact, false, false).toString();

    // Kept by the worker, so that the parser reuses its token streams from
    // one search to the next.
    Lucene::AnalyzerPtr& analyzer = m_analyzers[settings.language()];
    if (!analyzer) {
        switch (settings.language()) {
        case TarnolixConstants::English:
        case TarnolixConstants::Sanskrit:
            analyzer = Lucene::newLucene<EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
            break;
        case TarnolixConstants::Russian:
            analyzer = Lucene::newLucene<RussianAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
            break;
        default:
            m_analyzers.erase(settings.language());
            throw Exception("Invalid language");
        }
    }
    const std::shared_ptr<FTSearchStatus> status = m_searchStatus;
    status->setAnalyzer(analyzer);

    const auto parser = Lucene::newLucene<QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, field, analyzer);
    parser->setAnalyzedPrefixTerms(!exact);
    parser->setDefaultOperator(QueryParser::Operator::AND);
    parser->setLeadingWildcardAllowed(true);
    parser->setMergeTermsIntoPhrases(true);
    parser->setQueryCollector(status->spanQueries());

    const QString query = settings.query().trimmed();
    // Refused before the parse, which grows with the text.
    if (isQueryTooLong(query))
        throw Exception(queryTooLongText());
    // Nothing but blanks and wildcards finds nothing, as an empty query.
    std::wstring text = isBlankQuery(query) ? std::wstring() : query.toStdWString();
    if (!exact) {
        if (!text.empty() && text.front() == L'"' && std::count(text.begin(), text.end(), L'"') == 1)
            text += L'"';
    } else {
        text = L'"' + text + L'"';
    }
    const Lucene::QueryPtr parsed = parser->parse(text);
    status->setQuery(parsed);
    // The proximity matches are counted by the search's own scorers, or else
    // walked after it in its hits only.
    status->spanQueries()->initWithoutSpans(settings.scope(), m_reader, [this] { checkStop(); },
                                            SpanQueries::InitLog::Later);
    m_spansToLog = status->spanQueries();
    return restrictQueryToScope(settings.scope(), parsed);
}

// ---------------------------------------------------------------------------
// The searcher a page holds

FTSearchThread::FTSearchThread(QObject* parent)
    : Searcher(parent)
{
    registerMetaTypes();
}

FTSearchThread::~FTSearchThread()
{
    close();
}

void FTSearchThread::start()
{
    close();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("SearchThread"));
    m_impl = new FTSearchThreadImpl;
    m_impl->moveToThread(m_thread);
    connect(m_impl, &FTSearchThreadImpl::statusChanged, this, &FTSearchThread::onWorkerStatus);
    connect(m_impl, &FTSearchThreadImpl::error, this, &Searcher::error);
    connect(m_thread, &QThread::started, m_impl, &FTSearchThreadImpl::init);
    connect(m_thread, &QThread::finished, m_impl, &QObject::deleteLater);
    m_thread->start(QThread::InheritPriority);
}

void FTSearchThread::close()
{
    // By the worker's own state, which a search just posted has not set yet.
    if (m_impl)
        m_impl->close();
    if (m_thread) {
        m_thread->quit();
        qDebug("Close SearchThread...");
        m_thread->wait();
        m_thread->deleteLater();
        m_thread = nullptr;
    }
    m_impl = nullptr;
    // What the worker left unanswered is answered by no one now.
    m_requests.clear();
    m_busyCursor.restore();
}

void FTSearchThread::showSearching()
{
    m_busyCursor.set(Qt::BusyCursor);
    setStatus(TarnolixConstants::Searching);
}

void FTSearchThread::onWorkerStatus(TarnolixConstants::SearchStatus status, quint64 request)
{
    // An answer of a worker that went, or to a request already answered.
    if (m_requests.empty() || request < m_requests.front().id)
        return;
    while (!m_requests.empty() && m_requests.front().id <= request)
        m_requests.pop_front();
    m_busyCursor.restore();
    setStatus(status);
    // The worker takes the next request now: a search starts.
    if (!m_requests.empty() && m_requests.front().search)
        showSearching();
}

SearchSettingsConstPtr FTSearchThread::searchSettings() const
{
    return m_impl ? m_impl->settings() : nullptr;
}

std::shared_ptr<SearchResults2> FTSearchThread::searchResults() const
{
    return m_impl ? m_impl->results() : nullptr;
}

bool FTSearchThread::search(SearchSettingsConstPtr settings)
{
    if (!m_impl || !m_impl->search(std::move(settings), m_lastRequest + 1))
        return false;
    m_requests.push_back({++m_lastRequest, true});
    // Shown at once when nothing is ahead of it, else once the request
    // before it is answered.
    if (m_requests.size() == 1)
        showSearching();
    return true;
}

void FTSearchThread::getNumberOfResults(int& numberBooksFound, int& numberItemsFound, int& totalFreq)
{
    if (m_impl)
        m_impl->getNumberOfResults(numberBooksFound, numberItemsFound, totalFreq);
}

bool FTSearchThread::release()
{
    if (!m_impl || !m_impl->release(m_lastRequest + 1))
        return false;
    m_requests.push_back({++m_lastRequest, false});
    return true;
}

// ---------------------------------------------------------------------------
// The pool

FTSearchThreadManager::FTSearchThreadManager(QObject* parent)
    : QObject(parent)
{
}

FTSearchThreadManager::~FTSearchThreadManager() = default;

FTSearchThread* FTSearchThreadManager::acquireThread(QObject* parent)
{
    for (auto it = m_threads.end(); it != m_threads.begin();) {
        --it;
        FTSearchThread* thread = *it;
        if (!thread) {
            it = m_threads.erase(it);
            continue;
        }
        if (thread->status() != TarnolixConstants::Searching) {
            m_threads.erase(it);
            thread->setParent(parent);
            return thread;
        }
    }
    auto* thread = new FTSearchThread(parent);
    thread->start();
    return thread;
}

bool FTSearchThreadManager::releaseThread(FTSearchThread* thread)
{
    if (!thread)
        return false;
    thread->setParent(this);
    m_threads.emplace_back(thread);
    return thread->release();
}

std::size_t FTSearchThreadManager::poolSize() const
{
    return std::size_t(std::count_if(m_threads.begin(), m_threads.end(),
                                     [](const QPointer<FTSearchThread>& t) { return !t.isNull(); }));
}

} // namespace tarnolix
