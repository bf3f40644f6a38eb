#pragma once
// Full-text searches off the GUI thread. FTSearchThreadManager keeps a pool
// of idle search threads; FTSearchThread is the searcher a page holds (one
// QThread and one worker on it); FTSearchThreadImpl is the worker, whose
// doSearch runs one search: the query parsed and searched in the index of
// the settings' language, the name matches found beside it on the global
// thread pool, the hits turned into books, sections, entities and items,
// counted and sorted (those records are built in FTSearchThreadRecords.cpp).
//
// The manager, the threads and their searcher state belong to the GUI
// thread. The worker's slots run on its own thread; the GUI thread reaches
// it through queued calls and the mutex-guarded accessors.

#include "core/OverrideCursorGuard.h"
#include "search/index/LuceneClass.h"
#include "search/query/ResultCollector.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/RecordArena.h"
#include "search/searchers/Searcher.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

class QThread;
class SectionsCatalogPositions;

namespace tarnolix {

class IndexWriterThread;

class FTSearchThreadImpl : public QObject
{
    Q_OBJECT

public:
    // A run's state that the next run replaced, dropped once that run has
    // answered; a large run's on a freeing thread of its own: its records
    // take a hundred milliseconds and more to free, which neither the run
    // that replaced them nor the next one should wait on.
    struct Retired
    {
        std::shared_ptr<FTSearchStatus> status;
        boost::shared_ptr<ResultCollector> collector;
        std::shared_ptr<FTSearchResults> results;
        // Record blocks the pool stopped keeping: unmapping a few dozen
        // megabytes took the worker hundreds of microseconds before its
        // answer, and held the caller's receipt of it up as long.
        std::vector<RecordBlock> blocks = {};
    };

    // While one lives, the freeing thread frees nothing of retired runs:
    // the processor and the memory are the search's. Each run holds one.
    class SearchRunning
    {
    public:
        SearchRunning();
        ~SearchRunning();
        SearchRunning(const SearchRunning&) = delete;
        SearchRunning& operator=(const SearchRunning&) = delete;
    };
    // The most hits of a run whose records are freed at once, on the
    // caller's thread: about half a millisecond's work.
    static constexpr std::size_t kRecordsFreedAtOnce = 2048;
    // Frees `retired` at once when its run had few hits, else hands it to
    // the freeing thread (or frees it at once when that thread is far
    // behind); its record blocks always go to the freeing thread.
    static void disposeRetired(Retired retired);
    // Returns once the freeing thread has freed all it was given; for a
    // measurement that must not share the processor with it.
    static void waitForRetiredFreed();

    FTSearchThreadImpl();
    ~FTSearchThreadImpl() override;

    // Throws Exception "Search in process..." while a search runs; else
    // posts doSearch and returns whether that could be done. The run's one
    // status post, its end, carries `request`.
    bool search(SearchSettingsConstPtr settings, quint64 request = 0);
    // Asks a running search to stop: its collector is rejected and the run
    // ends with "Search rejected".
    void stop();
    // stop() for good, also for a search posted but not started: the worker
    // is being discarded.
    void close();
    // Stops a running search and rejects those queued with a lower
    // request, then posts doRelease, whose status post carries `request`.
    bool release(quint64 request = 0);

    SearchSettingsConstPtr settings() const;
    std::shared_ptr<FTSearchResults> results() const;
    // Safe from any thread while a search runs.
    void getNumberOfResults(int& numberBooksFound, int& numberItemsFound, int& totalFreq) const;

    TarnolixConstants::SearchStatus status() const { return TarnolixConstants::SearchStatus(m_status.load()); }

signals:
    // A run's end (or a release's answer), for the request it answers. A
    // run's start is not posted: the caller knows it when it queues one.
    void statusChanged(TarnolixConstants::SearchStatus status, quint64 request);
    void error(QString error);

public slots:
    void init();

private slots:
    void doSearch(SearchSettingsConstPtr sr, quint64 request);
    void doRelease(quint64 request);

private:
    bool stopRequested() const { return m_stop.load() || m_closed.load(); }
    // Throws Lucene RuntimeException "Search rejected" once a stop is asked.
    void checkStop() const;
    void rejectCollector();
    // doRelease's work, also for a failed run: the records dropped and the
    // end posted for `request`.
    void releaseRun(quint64 request);
    void run(const SearchSettingsConstPtr& sr, IndexWriterThread*& writer);
    void fail(const char* logFormat, const QString& logText, const QString& errorText);
    // The run's query, for the log.
    void logQuery();

    Lucene::QueryPtr buildQuery(const FTSearchSettings& settings);
    void processDocs(FTSearchResults& results, const FTSearchSettings& settings);
    // Drops the records of a run; the run's scratch storage stays for the
    // next run unless `storage` says it goes too.
    void releaseRunRecords(bool storage = false);
    // Adds the postings' counts to the hits' records; returns their sum.
    int countOccurrences();
    void addBook(unsigned bookId);
    // The collector's number of the section's code, and the code.
    void addSection(uint32_t code, std::wstring_view text);
    void sortResults(const FTSearchSettings& settings, std::shared_ptr<SRItemsContainer>& items);
    int catalogPosition(const SRSection& section) const;
    void sortBooks();
    void sortBooksByCatalog();
    void sortItemsByCatalog(std::vector<std::shared_ptr<SRItem>>& items) const;
    void sortItemsByMatch(std::vector<std::shared_ptr<SRItem>>& items) const;

    std::atomic<int> m_status{TarnolixConstants::InvalidSearchStatus};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closed{false};
    // The request the worker is answering.
    quint64 m_request = 0;
    // Searches of lower requests were queued before a release.
    std::atomic<quint64> m_rejectBelow{0};
    bool m_wholeLibrary = true;
    std::atomic<bool> m_fastCount{false};
    // The collector counts the occurrences as it collects (whole library and
    // fast count); else the postings pass counts them after the search.
    std::atomic<bool> m_collectorCounts{false};
    // The collector also hands each hit the proximity matches its scorers
    // walked, which the postings pass would otherwise walk again.
    bool m_collectorCountsProximity = false;
    Lucene::IndexReaderPtr m_reader;
    Lucene::QueryPtr m_query;
    // The run's expansion, whose line is logged with the query's.
    std::shared_ptr<SpanQueries> m_spansToLog;

    mutable std::mutex m_settingsMutex;
    std::shared_ptr<const FTSearchSettings> m_settings;
    mutable std::mutex m_statusMutex;
    std::shared_ptr<FTSearchStatus> m_searchStatus;
    mutable std::mutex m_resultsMutex;
    std::shared_ptr<FTSearchResults> m_results;
    mutable std::mutex m_collectorMutex;
    boost::shared_ptr<ResultCollector> m_collector;
    Retired m_retired;

    // The records of the run being built.
    BooksSearchResults::BookList m_books;
    BooksSearchResults::BookMap m_bookById;
    // Storage handed out by bumping a pointer, whose blocks stay from run to
    // run: reset() rewinds it without freeing (and keeps only what recent
    // runs needed).
    class ScratchArena : public std::pmr::memory_resource
    {
    public:
        // Keeps the blocks recent runs needed.
        void reset();
        // Frees every block.
        void clear();

    private:
        void* do_allocate(std::size_t bytes, std::size_t alignment) override;
        void do_deallocate(void*, std::size_t, std::size_t) override {}
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

        struct Block
        {
            std::unique_ptr<std::byte[]> data;
            std::size_t size;
        };
        std::vector<Block> m_blocks;
        std::size_t m_block = 0;
        std::size_t m_offset = 0;
        RecentPeak m_used;
    };
    // The run's indexes of sections by code and entities by section, in the
    // scratch arena. They hold no owner of anything, so they are dropped
    // with the arena's rewind instead of node by node.
    struct ScratchTables;
    ScratchArena m_scratchArena;
    ScratchTables* m_scratch = nullptr;
    // The run's sections, entities and items come from one arena, which the
    // last of them frees: interleaved with the stored documents the run reads
    // and drops, they would leave the heap in tens of thousands of pieces
    // that the next run's first allocations pay to sort. Its blocks come
    // back to the pool, which keeps as many large ones as recent runs used
    // (at most kMaxKeptRecordBlocks, 64 MiB): pages faulted in anew cost a
    // large run more than building its records. Those it lets go are
    // unmapped on the freeing thread, after the answer.
    static constexpr std::size_t kMaxKeptRecordBlocks = 32;
    const std::shared_ptr<RecordBlockPool> m_recordBlocks = std::make_shared<RecordBlockPool>();
    RecordArena::Owner m_recordArena;
    RecentPeak m_recordBlocksPeak;
    // The collector's hit list, kept from run to run for the same reason,
    // as are m_hitSlots; both while no larger than twice the most hits of
    // recent runs.
    std::vector<ResultCollector::PlacedHit> m_placedHits;
    RecentPeak m_recentHits;
    std::shared_ptr<SRBook> m_currentBook;
    std::shared_ptr<FTSRSection> m_currentSection;
    // Each hit's item, book and section by document number: only the hits'
    // numbers, never a slot per document of the index. The run's records
    // keep them alive.
    struct HitSlot
    {
        SRBook* book;
        FTSRSection* section;
        SRItem* item;
    };
    void countPhrases(const std::vector<Lucene::PhraseQueryPtr>& phrases, const std::function<void(HitSlot&, int)>& add);
    // Ascending by document number once the hits are read.
    std::vector<std::pair<int32_t, HitSlot>> m_hitSlots;
    std::vector<std::shared_ptr<SRItem>> m_pendingItems;
    std::shared_ptr<const SectionsCatalogPositions> m_positions;
    std::map<TarnolixConstants::Language, Lucene::AnalyzerPtr> m_analyzers;
};

class FTSearchThread : public Searcher
{
    Q_OBJECT

public:
    explicit FTSearchThread(QObject* parent = nullptr);
    ~FTSearchThread() override;

    // Replaces any thread and worker by new ones and starts the thread.
    void start();
    // Stops the worker's search, quits the thread and waits for it.
    void close();

    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::FullText; }
    SearchSettingsConstPtr searchSettings() const override;
    std::shared_ptr<SearchResults2> searchResults() const override;
    // Throws Exception "Search in process..." while the worker searches.
    bool search(SearchSettingsConstPtr settings) override;
    void getNumberOfResults(int& numberBooksFound, int& numberItemsFound, int& totalFreq) override;

    // The worker's release: stops a running search and drops its records.
    bool release();

    // Null before start and after close.
    QThread* workerThread() const { return m_thread; }
    // The worker living on that thread, for observers of its own signals.
    FTSearchThreadImpl* worker() const { return m_impl; }

private:
    void onWorkerStatus(TarnolixConstants::SearchStatus status, quint64 request);
    void showSearching();

    QThread* m_thread = nullptr;
    FTSearchThreadImpl* m_impl = nullptr;
    // The requests posted to the worker and not answered yet, oldest first,
    // each with whether it is a search: the worker posts only a run's end,
    // so the next queued search is shown as searching once the request
    // before it is answered, in the order the worker takes them.
    struct Request
    {
        quint64 id;
        bool search;
    };
    std::deque<Request> m_requests;
    quint64 m_lastRequest = 0;
    // Shown while the worker searches; the cursor belongs to this thread.
    OverrideCursorGuard m_busyCursor{false, Qt::BusyCursor};
};

class FTSearchThreadManager : public QObject
{
    Q_OBJECT

public:
    explicit FTSearchThreadManager(QObject* parent = nullptr);
    ~FTSearchThreadManager() override;

    // An idle thread from the pool (the last one not searching), else a new
    // started one; `parent` becomes its parent.
    FTSearchThread* acquireThread(QObject* parent);
    // Back into the pool; its worker stops and drops its search. Returns
    // whether the release could be posted.
    bool releaseThread(FTSearchThread* thread);

    std::size_t poolSize() const;

private:
    std::vector<QPointer<FTSearchThread>> m_threads;
};

} // namespace tarnolix
