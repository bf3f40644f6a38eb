// A full-text search in the program, beside the same essential work done
// bare, on the generated library indexed by the program's own writer (the
// index is kept in the library's cache folder between runs).
//
// Ours: FTSearchThread::search to its SearchFinished received on this thread
// ("call to answer"), and on the worker from its doSearch to its
// SearchFinished. Bare, on a worker of the program's shape (BareWorker.h):
// the same query text parsed by the same parser, searched on the same reader
// with the same active-library filter, each hit kept as a flat record (its
// "bid", "s", "ei" and "pi" read in one walk over its stored fields, the
// section codes numbered as they come into one pool, its occurrence count)
// in storage the worker keeps from run to run, the records then sorted and
// grouped into books, sections and paragraphs; from them the results' tree
// the program's results are made of (a book, section, text unit and hit
// record each, the hits indexed by id), the records carved from storage
// blocks the worker keeps from run to run; and one queued answer to this
// thread; timed from the call to the answer, and on its worker up to its
// answer posted (as ours' SearchFinished is stamped once it is posted). Each side
// lets go of a run's records after its answer and off the clock (ours on its
// freeing thread, bare on its worker), and the next run starts once that is
// done. The tree's time is printed apart, with the bare side without it.
// Kinds: single words in exact mode (a term query on "E"), and two words
// that stand next to each other in some paragraph as "w1 w2"@3 and
// "w1 w2"/3 (span-near queries). Goals, call to answer: p50 <= 1.3x and p90 <= 1.5x bare, at both
// sizes, both sides finding and counting the same.
//
// One book in ten is taken out of the active library for these runs (its
// paragraphs stay in the index), so that both sides filter. Apart, at the
// first size, the whole library active: both sides then search without the
// filter, which lets every document through; the same goals.
//
// Then the suggestions while typing: autocompletion and occurrence counts,
// each beside the same bare work run on the same worker shape, beside that
// work unthreaded, and beside the hand-off floor (the worker shape with no
// work). Goals: ours p50 <= 1.3x the threaded bare side, ours' own work
// called on this thread <= 1.5x the unthreaded bare work, and a count's p90
// <= 1 ms at about 1M paragraphs; for several words, where the same work
// done bare takes longer than 1 ms at p90, <= 1.5x the bare p90 instead
// (its stages printed beside).
//
// Then the peak heap of one warm search of the word whose document frequency
// is nearest 100 at the first size, by this program's own allocation
// counter, the same word at the first and the last size, each in a process
// of its own, on the books of the first size (the generated library's first
// books are the same at every size; the others are set aside, and so is the
// last of them, so that the filter applies at both sizes): the same hits.
// The growth per added document is compared with the goal of 0.1 byte.
//
// The program's log handler writes every line the runs log into a temporary
// log folder, as it does in the program; each run starts once the log's
// thread has written the lines of the run before.
//
//   bench_search [--plans "books=215,sections=100,seed=1;books=2150,sections=100,seed=1"]
//                [--word-plan "books=215,sections=100,seed=1,glossary_words=20000"] [--runs N]
//
// Then the word-by-word and glossary searches on the word plan's library
// (WordSearches.cpp). Alone, some kinds of them (to profile one):
//
//   bench_search --measure-words PLAN [--word-kind "ExactWord|Contains"] [--runs N]

#include "bench/BareWorker.h"
#include "bench/BenchSupport.h"
#include "bench/CoreSplit.h"
#include "bench/GeneratedLibrary.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/WordSearches.h"
#include "core/LocationInfo.h"
#include "core/LogFileHandler.h"
#include "core/ProgramConstants.h"
#include "core/Settings.h"
#include "core/TarnolixEvents.h"
#include "database/BookTextCipher.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/ActiveLibraryFilter.h"
#include "search/index/ActiveLibraryKey.h"
#include "search/index/Analyzers.h"
#include "search/index/GlossaryIndex.h"
#include "search/index/IndexWriterHost.h"
#include "search/index/IndexWriterThread.h"
#include "search/index/WordByWordIndex.h"
#include "search/query/CountingQueries.h"
#include "search/query/QueryParser.h"
#include "search/searchers/AutocompletHelper.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/FTSearchThread.h"
#include "search/searchers/NumberOccurrencesHelper.h"
#include "search/searchers/SearchIndexLookup.h"
#include "search/searchers/SearchSettingsCreator.h"
#include "tools/support/HeadlessIndexWriterHost.h"

#include <LuceneHeaders.h>
#include <MapFieldSelector.h>
#include <PrefixTermEnum.h>
#include <ReaderUtil.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory_resource>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

// ---- The allocation counter: every heap block, whoever asks for it.

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<long long> g_heapBytes{0};
std::atomic<long long> g_heapPeak{0};
// On only around the heap readings: while latencies are timed, a counter
// that every thread's allocations bump would charge the program's threads
// for the instrument.
std::atomic<bool> g_counting{false};

// Resolved at load, while nothing is counted: dlsym may allocate.
using UsableSize = size_t (*)(void*);
UsableSize nextUsableSize()
{
    return reinterpret_cast<UsableSize>(dlsym(RTLD_NEXT, "malloc_usable_size"));
}
std::atomic<UsableSize> g_nextUsableSize{nextUsableSize()};

void counted(void* pointer)
{
    if (!pointer || !g_counting.load(std::memory_order_relaxed))
        return;
    const auto size = static_cast<long long>(malloc_usable_size(pointer));
    const long long now = g_heapBytes.fetch_add(size) + size;
    long long peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void uncounted(void* pointer)
{
    if (pointer && g_counting.load(std::memory_order_relaxed))
        g_heapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    counted(p);
    return p;
}
void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    counted(p);
    return p;
}
void* realloc(void* pointer, size_t size)
{
    uncounted(pointer);
    void* p = __libc_realloc(pointer, size);
    counted(p ? p : (size == 0 ? nullptr : pointer));
    return p;
}
void free(void* pointer)
{
    uncounted(pointer);
    __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    counted(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    *out = memalign(alignment, size);
    return *out ? 0 : 12; // ENOMEM
}
// The whole family is the counter's: left to a library linked in that
// defines it too, the static link would take that library's allocator
// beside this one.
size_t malloc_usable_size(void* pointer)
{
    UsableSize next = g_nextUsableSize.load(std::memory_order_relaxed);
    if (!next) {
        next = nextUsableSize();
        g_nextUsableSize.store(next, std::memory_order_relaxed);
    }
    return next ? next(pointer) : 0;
}
}

namespace {

using Language = TarnolixConstants::Language;
using bench::percentiles;
using bench::Percentiles;
constexpr Language kLanguage = TarnolixConstants::English;
const char kDefaultPlans[] = "books=215,sections=100,seed=1;books=2150,sections=100,seed=1";
// From this many paragraphs on, a plan is the "about 1M" one of the goals.
constexpr qint64 kLargePlanDocuments = 500000;

using BenchHost = toolsupport::HeadlessIndexWriterHost;

// The program's log, as main installs it, over a temporary data folder of
// its own: every line a run logs is written and flushed as in the program.
class ProgramLog
{
public:
    ProgramLog()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        m_settings = std::make_unique<Settings>();
        m_settings->setValue(QStringLiteral("Locations/Data"), m_dir.filePath(QStringLiteral("Data")));
        m_locations = std::make_unique<LocationInfo>(*m_settings);
        installLogFileHandler(*m_settings, *m_locations);
    }
    ~ProgramLog() { qInstallMessageHandler(nullptr); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<LocationInfo> m_locations;
};

// ---- The bare search: a flat record per hit, grouped once the search ends.

// One hit: its place read from the stored fields as it is collected, its
// score and its occurrences.
struct BareHit
{
    int32_t doc;
    int32_t book;
    double score;
    // Its section code's number in BareRecords::codes.
    uint32_t section;
    int32_t occurrences;
    // The stored "ei" and "pi".
    unsigned long long entity;
    unsigned long long paragraph;
};

// A book's, a section's or a paragraph's hits: a run of the sorted hits.
struct BareGroup
{
    uint32_t first;
    uint32_t count;
    long long occurrences;
};

// Storage blocks kept from run to run, as the program keeps its records'
// blocks: a run's results take theirs from here and give them back when they
// go (on any thread), so that a large run finds its pages mapped and a
// hundred thousand records cost a few blocks, not an allocation each.
class KeptBlocks : public std::pmr::memory_resource
{
public:
    ~KeptBlocks() override
    {
        for (const auto& [size, block] : m_kept)
            ::operator delete(block, size, std::align_val_t(kAlignment));
    }

private:
    static constexpr std::size_t kAlignment = alignof(std::max_align_t);

    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (alignment > kAlignment)
            throw std::bad_alloc();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto fit = m_kept.lower_bound(bytes);
            if (fit != m_kept.end() && fit->first <= 2 * bytes) {
                void* block = fit->second;
                m_lent.emplace(block, fit->first);
                m_kept.erase(fit);
                return block;
            }
        }
        void* block = ::operator new(bytes, std::align_val_t(kAlignment));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lent.emplace(block, bytes);
        return block;
    }
    void do_deallocate(void* block, std::size_t, std::size_t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto lent = m_lent.find(block);
        m_kept.emplace(lent->second, block);
        m_lent.erase(lent);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::mutex m_mutex;
    // By size.
    std::multimap<std::size_t, void*> m_kept;
    std::unordered_map<void*, std::size_t> m_lent;
};

// The bare side's records, kept by its worker from run to run as a plain
// program keeps its buffers: a run clears them and reuses their memory, so
// that no hit costs an allocation of its own. The section codes and their
// index live in one pool that goes as a few blocks: a hundred thousand
// strings and nodes freed one by one would leave the allocator that many
// chunks to sort out in the next run.
struct BareRecords
{
    struct Codes
    {
        std::pmr::monotonic_buffer_resource memory;
        // Stable addresses: the index's keys view them.
        std::pmr::deque<std::pmr::wstring> list{&memory};
        std::pmr::unordered_map<std::wstring_view, uint32_t> index{&memory};
    };

    std::vector<BareHit> hits;
    std::unique_ptr<Codes> codes = std::make_unique<Codes>();
    std::vector<BareGroup> books, sections, paragraphs;
    // The storage of the results' trees.
    KeptBlocks treeBlocks;

    void clear()
    {
        hits.clear();
        if (!codes->list.empty())
            codes = std::make_unique<Codes>();
        books.clear();
        sections.clear();
        paragraphs.clear();
    }

    const std::pmr::wstring& sectionCode(uint32_t number) const { return codes->list[number]; }

    // The number of `code`, given on first sight; a hit in the section of
    // the hit before needs no look-up.
    uint32_t sectionNumber(const std::wstring& code)
    {
        if (!hits.empty() && std::wstring_view(codes->list[hits.back().section]) == code)
            return hits.back().section;
        const auto found = codes->index.find(std::wstring_view(code));
        if (found != codes->index.end())
            return found->second;
        const auto number = uint32_t(codes->list.size());
        codes->list.emplace_back(code);
        codes->index.emplace(std::wstring_view(codes->list.back()), number);
        return number;
    }

    // The hits in book, section and paragraph order, each level's runs
    // with their occurrences.
    void group()
    {
        std::sort(hits.begin(), hits.end(), [](const BareHit& a, const BareHit& b) {
            if (a.book != b.book)
                return a.book < b.book;
            if (a.section != b.section)
                return a.section < b.section;
            if (a.entity != b.entity)
                return a.entity < b.entity;
            return a.doc < b.doc;
        });
        for (uint32_t i = 0; i < hits.size(); ++i) {
            const BareHit& hit = hits[i];
            const bool newBook = i == 0 || hits[i - 1].book != hit.book;
            const bool newSection = newBook || hits[i - 1].section != hit.section;
            const bool newParagraph = newSection || hits[i - 1].entity != hit.entity;
            if (newBook)
                books.push_back({i, 0, 0});
            if (newSection)
                sections.push_back({i, 0, 0});
            if (newParagraph)
                paragraphs.push_back({i, 0, 0});
            for (BareGroup* group : {&books.back(), &sections.back(), &paragraphs.back()}) {
                ++group->count;
                group->occurrences += hit.occurrences;
            }
        }
    }
};

// What a bare run answers: its counts and the results' tree of records, one
// per book, section, text unit and hit, as the program's results must be
// made (the flat records stay with the worker).
struct BareResults
{
    explicit BareResults(std::pmr::memory_resource* blocks) : memory(blocks) {}

    // The tree's records and their lists, carved from a few blocks that go
    // back with the results; first, so that it outlives every record.
    std::pmr::monotonic_buffer_resource memory;
    int hits = 0;
    long long occurrences = 0;
    std::vector<std::shared_ptr<tarnolix::SRBook>> books;
    std::shared_ptr<tarnolix::SRItemsContainer> items;
    // The time the tree took, on the worker.
    double treeMs = 0;
};

// A record of the results' tree in `memory`.
template <typename T, typename... Arguments>
std::shared_ptr<T> makeIn(std::pmr::memory_resource* memory, Arguments&&... arguments)
{
    return std::allocate_shared<T>(std::pmr::polymorphic_allocator<T>(memory), std::forward<Arguments>(arguments)...);
}

// The results' tree of the grouped records, a record per book, section,
// text unit and hit, the hits in the records' order; the sections', text
// units' and hits' records in the results' own storage.
void buildResultsTree(const BareRecords& records, const std::shared_ptr<tarnolix::SearchStatus>& status,
                      BareResults& results)
{
    std::pmr::memory_resource* const memory = &results.memory;
    std::vector<std::shared_ptr<tarnolix::SRItem>> items;
    items.reserve(records.hits.size());
    results.books.reserve(records.books.size());
    std::shared_ptr<tarnolix::FTSRBook> book;
    std::shared_ptr<tarnolix::FTSRSection> section;
    std::shared_ptr<tarnolix::FTSREntity> entity;
    for (std::size_t i = 0; i < records.hits.size(); ++i) {
        const BareHit& hit = records.hits[i];
        const bool newBook = !book || records.hits[i - 1].book != hit.book;
        const bool newSection = newBook || records.hits[i - 1].section != hit.section;
        if (newBook) {
            book = std::make_shared<tarnolix::FTSRBook>(status, unsigned(hit.book));
            results.books.push_back(book);
        }
        if (newSection) {
            const std::pmr::wstring& code = records.sectionCode(hit.section);
            section = makeIn<tarnolix::FTSRSection>(memory, book,
                                                    QString::fromWCharArray(code.data(), qsizetype(code.size())), memory);
            book->addNewSection(section);
        }
        if (newSection || records.hits[i - 1].entity != hit.entity) {
            entity = makeIn<tarnolix::FTSREntity>(memory, hit.entity, memory);
            section->addEntity(entity);
        }
        auto item = makeIn<tarnolix::FTSRItem>(memory, section, entity, hit.paragraph, unsigned(hit.doc), hit.score);
        item->addFreq(unsigned(hit.occurrences));
        section->addFreq(hit.occurrences);
        book->addFreq(hit.occurrences);
        entity->addItem(item);
        items.push_back(std::move(item));
    }
    results.items = std::make_shared<tarnolix::SRItemsContainer>(std::move(items));
}

const Lucene::FieldSelectorPtr& bareHitFields()
{
    static const Lucene::FieldSelectorPtr selector = Lucene::newLucene<Lucene::MapFieldSelector>(
        Lucene::newCollection<Lucene::String>(IndexField::bid, IndexField::s, IndexField::ei, IndexField::pi));
    return selector;
}

// A stored number's digits; -1 for anything else.
long long storedDigits(const Lucene::String& text)
{
    if (text.empty() || text.size() > 18)
        return -1;
    long long value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// Every hit as a flat record: its stored place read in one walk over the
// document's fields, its occurrences taken from the scorer that stands on
// it (a span-near scorer's proximity matches, else the rounded-up term
// frequency).
class BareCollector : public Lucene::Collector
{
public:
    explicit BareCollector(BareRecords* records) : m_records(*records) {}

    void setScorer(const Lucene::ScorerPtr& scorer) override
    {
        m_scorer = scorer.get();
        m_spans = dynamic_cast<tarnolix::MatchCountingSpanScorer*>(m_scorer);
    }
    void setNextReader(const Lucene::IndexReaderPtr& reader, int32_t docBase) override
    {
        m_reader = reader;
        m_docBase = docBase;
    }
    bool acceptsDocsOutOfOrder() override { return true; }
    void collect(int32_t doc) override
    {
        BareHit hit{m_docBase + doc, 0, m_scorer->score(), 0, 0, 0, 0};
        hit.occurrences = m_spans ? m_spans->matches() : int(std::ceil(m_scorer->termFreq()));
        long long book = -1, entity = -1, paragraph = -1;
        for (const Lucene::FieldablePtr& field : m_reader->document(doc, bareHitFields())->getFields()) {
            const Lucene::String& name = field->name();
            if (name == IndexField::bid)
                book = storedDigits(field->stringValue());
            else if (name == IndexField::ei)
                entity = storedDigits(field->stringValue());
            else if (name == IndexField::pi)
                paragraph = storedDigits(field->stringValue());
            else if (name == IndexField::s)
                hit.section = m_records.sectionNumber(field->stringValue());
        }
        if (book <= 0 || entity < 0 || paragraph < 0)
            boost::throw_exception(Lucene::RuntimeException(L"a hit without its place"));
        hit.book = int32_t(book);
        hit.entity = (unsigned long long)entity;
        hit.paragraph = (unsigned long long)paragraph;
        m_records.hits.push_back(hit);
    }

private:
    BareRecords& m_records;
    Lucene::Scorer* m_scorer = nullptr;
    tarnolix::MatchCountingSpanScorer* m_spans = nullptr;
    Lucene::IndexReaderPtr m_reader;
    int32_t m_docBase = 0;
};

// The bare search of `query`, parsed here as ours parses it, into `records`.
std::shared_ptr<BareResults> bareSearch(const Lucene::IndexReaderPtr& reader, const Lucene::AnalyzerPtr& analyzer,
                                        const Lucene::FilterPtr& library, const QString& query, bool exact,
                                        BareRecords& records)
{
    const std::wstring field = tarnolix::FTFieldName(exact, false, false).toString();
    const auto parser = Lucene::newLucene<tarnolix::QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, field, analyzer);
    parser->setAnalyzedPrefixTerms(!exact);
    parser->setDefaultOperator(tarnolix::QueryParser::Operator::AND);
    parser->setLeadingWildcardAllowed(true);
    parser->setMergeTermsIntoPhrases(true);
    const std::wstring text = exact ? L"\"" + query.toStdWString() + L"\"" : query.toStdWString();
    const Lucene::QueryPtr parsed = parser->parse(text);
    records.clear();
    const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(reader);
    searcher->search(parsed, library, Lucene::newLucene<BareCollector>(&records));
    records.group();
    auto results = std::make_shared<BareResults>(&records.treeBlocks);
    results->hits = int(records.hits.size());
    for (const BareGroup& book : records.books)
        results->occurrences += book.occurrences;
    QElapsedTimer tree;
    tree.start();
    auto settings = std::make_shared<tarnolix::FTSearchSettings>(kLanguage);
    settings->setQuery(query);
    settings->setFieldName(tarnolix::FTFieldName(exact, false, false));
    buildResultsTree(records, std::make_shared<tarnolix::FTSearchStatus>(settings, reader), *results);
    results->treeMs = double(tree.nsecsElapsed()) / 1e6;
    return results;
}

// Runs `work` on the bare worker, its result in `out`: the timings of the
// call.
template <typename T, typename Work>
bench::BareWorker::Timing bareOnWorker(bench::BareWorker& worker, std::shared_ptr<T>& out, Work work)
{
    return worker.call([&out, work] {
        out = work();
        return std::shared_ptr<void>(out);
    });
}

// Stamps, on the worker's own thread, the start of each queued call it takes
// (doSearch) and the worker's SearchFinished; the clock is the bench's.
class WorkerStamps : public QObject
{
public:
    explicit WorkerStamps(const QElapsedTimer& clock) : m_clock(clock) {}

    void watch(tarnolix::FTSearchThreadImpl* worker)
    {
        moveToThread(worker->thread());
        worker->installEventFilter(this);
        QObject::connect(
            worker, &tarnolix::FTSearchThreadImpl::statusChanged, this,
            [this](TarnolixConstants::SearchStatus status) {
                if (status == TarnolixConstants::SearchFinished)
                    finished.store(m_clock.nsecsElapsed());
            },
            Qt::DirectConnection);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            entered.store(m_clock.nsecsElapsed());
        return false;
    }

    std::atomic<qint64> entered{-1};
    std::atomic<qint64> finished{-1};

private:
    const QElapsedTimer& m_clock;
};

// Books of the index taken out of the active library for the length of a
// run: their edition rows in the searched language move to a table of the
// benchmark's own, so that the index holds paragraphs that both sides'
// library filters must drop. They come back when it ends, and first thing
// in the next run should one have stopped half-way.
class SetAsideBooks
{
public:
    // `condition`: which rows go, as SQL over the edition table's "id";
    // empty for none.
    SetAsideBooks(TarnolixDB& db, const QString& condition)
        : m_db(db.sqlDatabase())
    {
        restore();
        if (condition.isEmpty())
            return;
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS BenchSetAside AS SELECT * FROM %1 WHERE 0").arg(table()));
        m_db.transaction();
        exec(QStringLiteral("INSERT INTO BenchSetAside SELECT * FROM %1 WHERE %2").arg(table(), condition));
        exec(QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT id FROM BenchSetAside)").arg(table()));
        if (!m_db.commit()) {
            std::fprintf(stderr, "cannot set books aside\n");
            std::exit(2);
        }
        QSqlQuery count(m_db);
        if (count.exec(QStringLiteral("SELECT count(*) FROM BenchSetAside")) && count.next())
            books = count.value(0).toInt();
    }
    ~SetAsideBooks() { restore(); }
    SetAsideBooks(const SetAsideBooks&) = delete;
    SetAsideBooks& operator=(const SetAsideBooks&) = delete;

    int books = 0;

private:
    static QString table() { return QStringLiteral("BookInfo%1").arg(int(kLanguage)); }

    void exec(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql)) {
            std::fprintf(stderr, "%s: %s\n", qUtf8Printable(sql), qUtf8Printable(query.lastError().text()));
            std::exit(2);
        }
    }

    void restore()
    {
        QSqlQuery exists(m_db);
        if (!exists.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='BenchSetAside'"))
            || !exists.next())
            return;
        exists.finish();
        m_db.transaction();
        exec(QStringLiteral("INSERT OR REPLACE INTO %1 SELECT * FROM BenchSetAside").arg(table()));
        exec(QStringLiteral("DELETE FROM BenchSetAside"));
        m_db.commit();
    }

    QSqlDatabase m_db;
};

class Side
{
public:
    // `setAside` (SQL over the edition table's "id"): the books taken out of
    // the active library once the index is ready; empty for none. With
    // `skipWholeFilter` the bare side, as ours, searches without the
    // library's filter when it lets every document through.
    Side(const bench::GeneratedLibrary& library, const QString& setAside, bool skipWholeFilter)
        : m_services(library)
    {
        tarnolix::IndexWriterHost::setCurrent(&m_host);

        // The index is built once per library and kept, over every book.
        TarnolixDB& db = *m_services.pool().database(std::this_thread::get_id(), true, 60000);
        {
            // Books left aside by a run that stopped half-way come back first.
            const SetAsideBooks none(db, QString());
        }
        m_writer = std::make_unique<tarnolix::IndexWriterThread>(quint32(kLanguage));
        const qint64 paragraphs = library.editions.at(kLanguage).paragraphs;
        const QString indexPath = m_services.locations().indexPath(unsigned(kLanguage));
        bool ready = false;
        try {
            const Lucene::DirectoryPtr directory = Lucene::FSDirectory::open(indexPath.toStdWString());
            if (Lucene::IndexReader::indexExists(directory)) {
                const Lucene::IndexReaderPtr reader = Lucene::IndexReader::open(directory, true);
                ready = reader->numDocs() == paragraphs && db.countBFI(kLanguage) == 0;
                reader->close();
            }
        } catch (const Lucene::LuceneException&) {
        }
        if (!ready) {
            std::fprintf(stderr, "indexing %lld paragraphs...\n", static_cast<long long>(paragraphs));
            QDir(indexPath).removeRecursively();
            Lucene::newLucene<Lucene::IndexWriter>(Lucene::FSDirectory::open(indexPath.toStdWString()),
                                                   Lucene::newLucene<Lucene::WhitespaceAnalyzer>(), true,
                                                   Lucene::IndexWriter::MaxFieldLengthUNLIMITED)
                ->close();
            db.setSetting(QStringLiteral("IndexOptimizeError"), false);
            db.queueAllBooksForIndexing(kLanguage, 1);
        }
        QEventLoop loop;
        bool started = false;
        QObject::connect(m_writer.get(), &tarnolix::IndexWriterThread::activeChanged, &loop, [&] {
            started = started || m_writer->active();
            if (started && !m_writer->active())
                loop.quit();
        });
        m_writer->create();
        if (!ready)
            loop.exec();
        reader = m_writer->getReader();
        tarnolix::IndexWriterThread* writer = m_writer.get();
        tarnolix::setIndexWriterThreadLookup([writer](unsigned) { return writer; });
        m_thread.start();
        m_clock.start();
        m_stamps.watch(m_thread.worker());
        m_setAside = std::make_unique<SetAsideBooks>(db, setAside);
        // The bare side's: read once, as a bare program keeps its filter.
        bareFilter = tarnolix::readActiveLibraryBooks(db.sqlDatabase(), kLanguage, IndexField::bid);
        wholeFilter = tarnolix::admitsEveryDocument(bareFilter, reader);
        if (skipWholeFilter && wholeFilter)
            bareFilter.reset();
    }

    ~Side()
    {
        m_thread.close();
        tarnolix::setIndexWriterThreadLookup({});
        m_setAside.reset();
        bareFilter.reset();
        reader.reset();
        m_writer.reset();
        tarnolix::IndexWriterHost::setCurrent(nullptr);
    }

    struct Run
    {
        // From the search call to the status received here; -1 on failure.
        double callToAnswer = -1;
        // On the worker (ours: doSearch to SearchFinished).
        double onWorker = -1;
        int hits = 0;
        long long occurrences = 0;
        // Bare: of its time, the results' tree.
        double treeMs = 0;
    };

    Run ours(const QString& query, bool exact)
    {
        settle();
        auto settings = std::make_shared<tarnolix::FTSearchSettings>(kLanguage);
        settings->setQuery(query);
        settings->setFieldName(tarnolix::FTFieldName(exact, false, false));
        QEventLoop loop;
        bool ok = false;
        const auto connection = QObject::connect(&m_thread, &tarnolix::Searcher::statusChanged, &loop,
                                                 [&](TarnolixConstants::SearchStatus status) {
                                                     if (status == TarnolixConstants::Searching)
                                                         return;
                                                     ok = status == TarnolixConstants::SearchFinished;
                                                     loop.quit();
                                                 });
        m_stamps.entered.store(-1);
        m_stamps.finished.store(-1);
        const qint64 called = m_clock.nsecsElapsed();
        m_thread.search(settings);
        loop.exec();
        const qint64 received = m_clock.nsecsElapsed();
        QObject::disconnect(connection);
        Run run;
        int books = 0, items = 0, occurrences = 0;
        m_thread.getNumberOfResults(books, items, occurrences);
        run.hits = m_thread.numberItemsFound();
        run.occurrences = occurrences;
        // The worker posts its status to this thread before it calls the
        // stamp's slot, connected after the searcher's own: the answer may
        // be here first.
        QElapsedTimer stampWait;
        stampWait.start();
        while (ok && m_stamps.finished.load() < 0 && stampWait.elapsed() < 1000)
            std::this_thread::yield();
        const qint64 entered = m_stamps.entered.load();
        const qint64 finished = m_stamps.finished.load();
        if (ok && entered >= called && finished >= entered) {
            run.callToAnswer = double(received - called) / 1e6;
            run.onWorker = double(finished - entered) / 1e6;
        }
        return run;
    }

    // The same query text, searched bare on the bare worker.
    Run bare(const QString& query, bool exact)
    {
        settle();
        std::shared_ptr<BareResults> results;
        const Lucene::IndexReaderPtr r = reader;
        const Lucene::FilterPtr f = bareFilter;
        const Lucene::AnalyzerPtr a = m_bareAnalyzer;
        BareRecords* records = &m_bareRecords;
        const bench::BareWorker::Timing timing = bareOnWorker(
            m_bareWorker, results, [r, a, f, query, exact, records] { return bareSearch(r, a, f, query, exact, *records); });
        // The run's records go after its answer, off the clock, as ours lets
        // go of a run's once it has answered.
        m_bareWorker.call([records] {
            records->clear();
            return std::shared_ptr<void>();
        });
        Run run;
        run.callToAnswer = timing.callToAnswer;
        run.onWorker = timing.onWorker;
        if (results) {
            run.hits = results->hits;
            run.occurrences = results->occurrences;
            run.treeMs = results->treeMs;
        }
        return run;
    }

    // Both sides on `query`, bare first when `bareFirst`: the side that runs
    // second finds the query's postings and stored fields in the caches the
    // first one warmed.
    std::pair<Run, Run> both(const QString& query, bool exact, bool bareFirst)
    {
        Run o, b;
        if (bareFirst)
            b = bare(query, exact);
        o = ours(query, exact);
        if (!bareFirst)
            b = bare(query, exact);
        return {o, b};
    }

    bench::BareWorker& bareWorker() { return m_bareWorker; }

    // Ours' worker logs and lets go of a run after posting its answer, and
    // frees the records a run replaced on a thread of its own while no
    // search runs; the log's own thread writes the lines a little later.
    // Each run, either side's, starts once all of that is done, so that none
    // of it falls into the next run's time, whichever side runs next.
    void settle()
    {
        QMetaObject::invokeMethod(
            m_thread.worker(), [] {}, Qt::BlockingQueuedConnection);
        tarnolix::FTSearchThreadImpl::waitForRetiredFreed();
        waitForLogWritten();
        bench::coreSplit().apply();
    }

    Lucene::IndexReaderPtr reader;
    // The active-library filter of the bare side: null when it searches
    // without one.
    Lucene::FilterPtr bareFilter;
    // Whether the library's filter lets every document of the index through.
    bool wholeFilter = false;

private:
    bench::LibraryServices m_services;
    BenchHost m_host;
    std::unique_ptr<tarnolix::IndexWriterThread> m_writer;
    tarnolix::FTSearchThread m_thread;
    QElapsedTimer m_clock;
    WorkerStamps m_stamps{m_clock};
    // Kept, as ours keeps its analyzer per worker.
    const Lucene::AnalyzerPtr m_bareAnalyzer =
        Lucene::newLucene<tarnolix::EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
    // Used on the bare worker only, run after run.
    BareRecords m_bareRecords;
    bench::BareWorker m_bareWorker;
    std::unique_ptr<SetAsideBooks> m_setAside;
};

// Words of "E" by document frequency: `count` spread over [low, high], and
// the one nearest to `target`.
std::vector<QString> wordsByFrequency(const Lucene::IndexReaderPtr& reader, int low, int high, int count, int target,
                                      QString* nearTarget)
{
    std::vector<QString> candidates;
    int bestDistance = INT_MAX;
    const Lucene::TermEnumPtr terms = reader->terms(Lucene::newLucene<Lucene::Term>(L"E", L""));
    do {
        const Lucene::TermPtr term = terms->term();
        if (!term || term->field() != L"E")
            break;
        const QString text = QString::fromStdWString(term->text());
        bool letters = text.size() >= 3;
        for (const QChar c : text)
            letters = letters && c.isLetter() && c.unicode() < 128;
        if (!letters)
            continue;
        const int df = terms->docFreq();
        if (df >= low && df <= high)
            candidates.push_back(text);
        if (std::abs(df - target) < bestDistance) {
            bestDistance = std::abs(df - target);
            *nearTarget = text;
        }
    } while (terms->next());
    terms->close();
    std::vector<QString> words;
    for (int i = 0; i < count && !candidates.empty(); ++i)
        words.push_back(candidates[std::size_t(i) * candidates.size() / std::size_t(count)]);
    return words;
}

// Pairs of neighbouring words of the library's English paragraphs.
std::vector<QString> wordPairs(int count)
{
    TarnolixDB& db = *currentDatabase();
    std::vector<QString> pairs;
    std::mt19937 random(7);
    const std::vector<int> ids = db.selectBookIds();
    for (int attempt = 0; attempt < count * 20 && int(pairs.size()) < count; ++attempt) {
        const int id = ids[random() % ids.size()];
        std::vector<std::shared_ptr<BookPart>> parts;
        try {
            parts = db.selectBookParts(id, kLanguage);
        } catch (...) {
            continue;
        }
        if (parts.empty() || parts.front()->entities.empty() || parts.front()->entities.front()->texts.isEmpty())
            continue;
        const QStringList words = parts[random() % parts.size()]->entities.front()->texts.front().toLower().split(
            QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts);
        if (words.size() < 4)
            continue;
        const int at = int(random() % unsigned(words.size() - 1));
        if (words[at].size() >= 4 && words[at + 1].size() >= 4)
            pairs.push_back(words[at] + QLatin1Char(' ') + words[at + 1]);
    }
    return pairs;
}

// ---- Suggestions while typing: autocompletion and occurrence counts.
//
// Autocompletion: from a request to the helper's finished, for prefixes of
// one to four letters taken from the words of each index (the book index,
// the word-by-word originals, the glossary), beside the bare list of the
// same prefix on the same reader: a PrefixTermEnum walk keeping the first
// hundred terms by document frequency (one per frequency) or, for the
// glossary, in the locale's order. Counting: one to three words from the
// query to finished, beside the bare count on the same reader (the query
// parsed by the same parser, the scoped matches as a bit set under the same
// filter, the terms' postings, the slop-20 phrase's occurrences; one word's
// postings walked once under the filter's document sets). Goals (one
// or two letters, and counting): ours p50 <= 1.3x the bare work on the
// worker shape; ours' own work called on this thread <= 1.5x the bare work
// unthreaded; at about 1M paragraphs a count's p90 <= 1 ms, for several
// words 1.5x the bare p90 where the bare side's same work takes longer; both
// sides counting the same. Each side goes
// first for every other prefix or query, threaded and unthreaded: the second
// finds the terms in the caches the first one warmed. Then typing is
// replayed at 10 characters a second and the share of requests whose answer
// was never shown is given.

// Words of at least four letters of `field`, `count` of them spread over the
// term order.
std::vector<QString> fieldWords(const Lucene::IndexReaderPtr& reader, const std::wstring& field, int count)
{
    std::vector<QString> all;
    for (auto& [docFreq, text] : bench::letterTerms(reader, field, 4))
        all.push_back(std::move(text));
    std::vector<QString> words;
    for (int i = 0; i < count && !all.empty(); ++i)
        words.push_back(all[std::size_t(i) * all.size() / std::size_t(count)]);
    return words;
}

// The bare list of `prefix` on `reader`.
std::shared_ptr<QStringList> barePrefixList(const Lucene::IndexReaderPtr& reader, const std::wstring& field,
                                            const QString& prefix, bool alphabetical)
{
    constexpr std::size_t kKept = tarnolix::AutocompletHelper::kMaxSuggestions;
    const auto terms =
        Lucene::newLucene<Lucene::PrefixTermEnum>(reader, Lucene::newLucene<Lucene::Term>(field, prefix.toStdWString()));
    const auto less = [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; };
    std::set<QString, decltype(less)> byText(less);
    std::map<int32_t, std::wstring, std::greater<int32_t>> byFrequency;
    do {
        const Lucene::TermPtr term = terms->term();
        // Every document of the word-by-word originals holds the marker.
        if (!term || term->text().empty() || term->text() == IndexField::lucenematch)
            continue;
        if (alphabetical) {
            byText.insert(QString::fromStdWString(term->text()));
            if (byText.size() > kKept)
                byText.erase(std::prev(byText.end()));
        } else {
            byFrequency.try_emplace(terms->docFreq(), term->text());
            if (byFrequency.size() > kKept)
                byFrequency.erase(std::prev(byFrequency.end()));
        }
    } while (terms->next());
    terms->close();
    auto list = std::make_shared<QStringList>();
    if (alphabetical) {
        for (const QString& text : byText)
            list->append(text);
    } else {
        for (const auto& entry : byFrequency)
            list->append(QString::fromStdWString(entry.second));
    }
    return list;
}

// Times from start() to the first emission of a signal, waiting for it in
// an event loop that gives up after a few seconds. The guard timer is armed
// before the clock starts and the span ends in the signal itself, so that
// the wait's own set-up and unwinding, which the bare side never pays, stay
// outside it.
class SignalTimer
{
public:
    template <typename Sender, typename Signal>
    SignalTimer(const Sender* sender, Signal signal)
    {
        m_guard.setSingleShot(true);
        m_guard.setInterval(10000);
        QObject::connect(&m_guard, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
        m_connection = QObject::connect(sender, signal, &m_loop, [this] {
            if (m_end < 0)
                m_end = m_clock.nsecsElapsed();
            m_loop.quit();
        });
    }
    ~SignalTimer() { QObject::disconnect(m_connection); }

    void start()
    {
        m_guard.start();
        m_end = -1;
        m_clock.start();
    }

    // Milliseconds until the signal; -1 when it did not come.
    double wait()
    {
        if (m_end < 0 && m_loop.exec() != 0)
            std::fprintf(stderr, "suggestions: no answer within %d ms\n", m_guard.interval());
        m_guard.stop();
        return m_end < 0 ? -1 : double(m_end) / 1e6;
    }

private:
    QEventLoop m_loop;
    QTimer m_guard;
    QElapsedTimer m_clock;
    qint64 m_end = -1;
    QMetaObject::Connection m_connection;
};

// Milliseconds from the request to the list; its size in `size`.
double timedRequest(tarnolix::AutocompletHelper& helper, const tarnolix::AutocompletHelper::Request& request,
                    int* size)
{
    // Emptied first, so that the request's list is always a change.
    helper.reset();
    SignalTimer timer(&helper, &tarnolix::AutocompletHelper::finished);
    timer.start();
    helper.request(request);
    const double ms = timer.wait();
    *size = helper.getResults().toList().size();
    return ms;
}

// Milliseconds from the query to its counts; the helper was cleared before.
double timedCount(tarnolix::SearchSettingsCreator& creator, tarnolix::NumberOccurrencesHelper& helper,
                  const QString& query)
{
    if (helper.getResult().isValid()) {
        SignalTimer cleared(&helper, &tarnolix::NumberOccurrencesHelper::finished);
        cleared.start();
        creator.setQuery(QString());
        cleared.wait();
    }
    SignalTimer timer(&helper, &tarnolix::NumberOccurrencesHelper::finished);
    timer.start();
    creator.setQuery(query);
    const double ms = timer.wait();
    return helper.getResult().isValid() ? ms : -1;
}

// What the bare count gives: each word's occurrences in the scoped matches
// and the whole query's total.
struct BareCounts
{
    std::vector<long long> perTerm;
    long long total = 0;
};

// Which documents match, one bit each.
class BitsCollector : public Lucene::Collector
{
public:
    explicit BitsCollector(int32_t size) : bits(Lucene::newLucene<Lucene::OpenBitSet>(size)) {}
    void setScorer(const Lucene::ScorerPtr&) override {}
    void collect(int32_t doc) override { bits->set(m_base + doc); }
    void setNextReader(const Lucene::IndexReaderPtr&, int32_t docBase) override { m_base = docBase; }
    bool acceptsDocsOutOfOrder() override { return true; }
    Lucene::OpenBitSetPtr bits;

private:
    int32_t m_base = 0;
};

// The rounded-up frequencies of the scorer on each hit.
class FrequencyCollector : public Lucene::Collector
{
public:
    void setScorer(const Lucene::ScorerPtr& scorer) override { m_scorer = scorer.get(); }
    void collect(int32_t) override { total += (long long)std::ceil(m_scorer->termFreq()); }
    void setNextReader(const Lucene::IndexReaderPtr&, int32_t) override {}
    bool acceptsDocsOutOfOrder() override { return true; }
    long long total = 0;

private:
    Lucene::Scorer* m_scorer = nullptr;
};

// The terms of a parsed query in the order the text gives them, each once.
void orderedTerms(const Lucene::QueryPtr& query, std::vector<Lucene::TermPtr>& terms)
{
    const auto add = [&terms](const Lucene::TermPtr& term) {
        for (const Lucene::TermPtr& taken : terms) {
            if (taken->equals(term))
                return;
        }
        terms.push_back(term);
    };
    if (const auto boolean = boost::dynamic_pointer_cast<Lucene::BooleanQuery>(query)) {
        for (const Lucene::BooleanClausePtr& clause : boolean->getClauses())
            orderedTerms(clause->getQuery(), terms);
    } else if (const auto term = boost::dynamic_pointer_cast<Lucene::TermQuery>(query)) {
        add(term->getTerm());
    } else {
        Lucene::SetTerm extracted = Lucene::SetTerm::newInstance();
        query->extractTerms(extracted);
        for (const Lucene::TermPtr& each : extracted)
            add(each);
    }
}

// The occurrences of `term` in the documents `library` lets through, segment
// by segment.
long long bareTermUnder(const Lucene::IndexReaderPtr& reader, const Lucene::TermPtr& term,
                        const Lucene::FilterPtr& library)
{
    auto docs = Lucene::Collection<int32_t>::newInstance(1024);
    auto freqs = Lucene::Collection<int32_t>::newInstance(1024);
    auto segments = Lucene::Collection<Lucene::IndexReaderPtr>::newInstance();
    Lucene::ReaderUtil::gatherSubReaders(segments, reader);
    long long occurrences = 0;
    for (const Lucene::IndexReaderPtr& segment : segments) {
        const Lucene::DocIdSetPtr set = library ? library->getDocIdSet(segment) : Lucene::DocIdSetPtr();
        const Lucene::DocIdSetIteratorPtr allowed = set ? set->iterator() : Lucene::DocIdSetIteratorPtr();
        if (library && !allowed)
            continue;
        const Lucene::TermDocsPtr termDocs = segment->termDocs(term);
        int32_t next = -1;
        for (int32_t n; (n = termDocs->read(docs, freqs)) > 0;) {
            for (int32_t i = 0; i < n; ++i) {
                if (allowed && next < docs[i])
                    next = allowed->advance(docs[i]);
                occurrences += !allowed || next == docs[i] ? freqs[i] : 0;
            }
        }
        termDocs->close();
    }
    return occurrences;
}

// The bare count of `query`, parsed here; the milliseconds of its phrase
// total in `phraseMs` (0 without one).
std::shared_ptr<BareCounts> bareCount(const Lucene::IndexReaderPtr& reader, const Lucene::AnalyzerPtr& analyzer,
                                      const Lucene::FilterPtr& library, const QString& query, double* phraseMs = nullptr)
{
    if (phraseMs)
        *phraseMs = 0;
    const auto parser = Lucene::newLucene<tarnolix::QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, L"E", analyzer);
    parser->setLeadingWildcardAllowed(true);
    const Lucene::QueryPtr parsed = parser->parse(query.toStdWString());
    std::vector<Lucene::TermPtr> terms;
    orderedTerms(parsed, terms);

    auto counts = std::make_shared<BareCounts>();
    if (terms.size() == 1 && boost::dynamic_pointer_cast<Lucene::TermQuery>(parsed)) {
        // One term: its postings under the filter's document sets, in one walk.
        counts->total = bareTermUnder(reader, terms.front(), library);
        counts->perTerm.push_back(counts->total);
        return counts;
    }
    const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(reader);
    const auto matches = Lucene::newLucene<BitsCollector>(reader->maxDoc());
    searcher->search(parsed, library, matches);
    const Lucene::TermDocsPtr termDocs = reader->termDocs();
    auto docs = Lucene::Collection<int32_t>::newInstance(1024);
    auto freqs = Lucene::Collection<int32_t>::newInstance(1024);
    for (const Lucene::TermPtr& term : terms) {
        long long occurrences = 0;
        termDocs->seek(term);
        for (int32_t n; (n = termDocs->read(docs, freqs)) > 0;) {
            for (int32_t i = 0; i < n; ++i)
                occurrences += matches->bits->get(docs[i]) ? freqs[i] : 0;
        }
        counts->perTerm.push_back(occurrences);
    }
    termDocs->close();
    if (terms.size() > 1) {
        QElapsedTimer phraseTimer;
        phraseTimer.start();
        const auto phrase = Lucene::newLucene<Lucene::PhraseQuery>();
        phrase->setSlop(20);
        for (const Lucene::TermPtr& term : terms)
            phrase->add(term);
        const auto frequencies = Lucene::newLucene<FrequencyCollector>();
        searcher->search(phrase, library, frequencies);
        counts->total = frequencies->total;
        if (phraseMs)
            *phraseMs = double(phraseTimer.nsecsElapsed()) / 1e6;
    } else if (!terms.empty()) {
        counts->total = counts->perTerm.front();
    }
    return counts;
}

// The figures of one suggestion row, in milliseconds.
struct SuggestionTimes
{
    std::vector<double> ours, bareThreaded, oursDirect, bareDirect, floor;
    // Counts of several words: each side's phrase total within its own work
    // on this thread.
    std::vector<double> oursPhrase, barePhrase;

    void add(double o, double b, double od, double bd, double f)
    {
        ours.push_back(o);
        bareThreaded.push_back(b);
        oursDirect.push_back(od);
        bareDirect.push_back(bd);
        floor.push_back(f);
    }

    void addPhrase(double oursMs, double bareMs)
    {
        oursPhrase.push_back(oursMs);
        barePhrase.push_back(bareMs);
    }
};

// Milliseconds `work` takes on this thread.
template <typename Work>
double millisecondsOf(Work&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The p90 of a count of several words at about 1M paragraphs. Such a count
// must also find the scoped matches and score the slop-20 phrase over the
// whole index: where that work done bare takes longer than 1 ms at p90, the
// 1 ms is out of any count's reach and ours must stay within 1.5x of bare's
// p90 (said beside the figure); where bare fits in 1 ms, so must ours. A
// count of one word walks its postings once and always has the 1 ms.
std::string severalWordsCountGoal(double ours, double bareP90)
{
    if (!(bareP90 > 1.0))
        return bench::atMost(ours, 1.0, " ms");
    char reach[96];
    std::snprintf(reach, sizeof reach, " of bare's p90 (1 ms is out of reach: bare's same work takes %.2f ms)", bareP90);
    return bench::ratioAtMost(ours, bareP90, 1.5) + reach;
}

// Prints a suggestion row and its goals.
void printSuggestion(const QString& what, const SuggestionTimes& t, bool goals, bool large)
{
    const Percentiles o = percentiles(t.ours);
    const Percentiles b = percentiles(t.bareThreaded);
    const Percentiles od = percentiles(t.oursDirect);
    const Percentiles bd = percentiles(t.bareDirect);
    const Percentiles f = percentiles(t.floor);
    const double ratio = bench::ratio(o.p50, b.p50);
    const double direct = bench::ratio(od.p50, bd.p50);
    const QByteArray nameText = what.toUtf8();
    const char* name = nameText.constData();
    if (!goals) {
        std::printf("RESULT %s | ours p50 %.3f ms p90 %.3f ms | bare on the worker shape p50 %.3f ms p90 %.3f ms | "
                    "p50 ratio %.2fx (no goal)\n",
                    name, o.p50, o.p90, b.p50, b.p90, ratio);
        return;
    }
    std::printf("RESULT %s | ours p50 %.3f ms p90 %.3f ms | bare on the worker shape p50 %.3f ms p90 %.3f ms | "
                "p50 ratio %s\n",
                name, o.p50, o.p90, b.p50, b.p90, bench::atMost(ratio, 1.3).c_str());
    std::printf("RESULT %s, the work alone on this thread | ours p50 %.3f ms | bare unthreaded p50 %.3f ms | "
                "ratio %s\n",
                name, od.p50, bd.p50, bench::atMost(direct, 1.5).c_str());
    std::printf("RESULT %s, hand-off floor (the worker shape, no work) | p50 %.3f ms p90 %.3f ms\n", name, f.p50,
                f.p90);
    if (large && !t.oursPhrase.empty()) {
        // Several words: where the time goes, both sides doing the same
        // required work (the scoped matches, each term's postings in them and
        // the scored slop-20 phrase of the total).
        const Percentiles op = percentiles(t.oursPhrase);
        const Percentiles bp = percentiles(t.barePhrase);
        const auto without = [](const std::vector<double>& whole, const std::vector<double>& phrase) {
            std::vector<double> rest;
            for (std::size_t i = 0; i < whole.size() && i < phrase.size(); ++i)
                rest.push_back(whole[i] - phrase[i]);
            return percentiles(rest);
        };
        const Percentiles orest = without(t.oursDirect, t.oursPhrase);
        const Percentiles brest = without(t.bareDirect, t.barePhrase);
        std::printf("RESULT %s at about 1M paragraphs | ours p90 %s, bare on the worker shape p90 %.2f ms | on this "
                    "thread, p90: the phrase total ours %.2f ms, bare %.2f ms; the matches and the terms' postings "
                    "ours %.2f ms, bare %.2f ms\n",
                    name, severalWordsCountGoal(o.p90, b.p90).c_str(), b.p90, op.p90, bp.p90, orest.p90, brest.p90);
    } else if (large) {
        std::printf("RESULT %s at about 1M paragraphs | ours p90 %s, bare on the worker shape p90 %.2f ms\n", name,
                    bench::atMost(o.p90, 1.0, " ms").c_str(), b.p90);
    }
}

void measureSuggestions(const QString& plan, const bench::GeneratedLibrary& library, Side& side, int runs)
{
    tarnolix::WordByWordIndex wordByWord;
    tarnolix::GlossaryIndex glossary;
    bench::loadSharedIndexes(plan, library, wordByWord, glossary);
    tarnolix::setSharedIndexLookup([&](tarnolix::SharedIndex index) -> tarnolix::SearchIndex* {
        return index == tarnolix::SharedIndex::WordByWord ? static_cast<tarnolix::SearchIndex*>(&wordByWord)
                                                           : &glossary;
    });
    const bool large = side.reader->numDocs() >= kLargePlanDocuments;
    bench::BareWorker& worker = side.bareWorker();

    struct IndexKind
    {
        const char* name;
        int searchType;
        bool original;
        Lucene::IndexReaderPtr reader;
        std::wstring field;
    };
    const IndexKind indexes[] = {
        {"full text", TarnolixConstants::FullText, false, side.reader, L"E"},
        {"word by word", TarnolixConstants::WordByWord, true, wordByWord.getReader(), L"cts1Ewwo"},
        {"glossary", TarnolixConstants::GlossarySearch, false, glossary.getReader(), L"E"},
    };
    {
        tarnolix::AutocompletHelper helper;
        const std::atomic<bool> never{false};
        for (const IndexKind& index : indexes) {
            const bool alphabetical = index.searchType == TarnolixConstants::GlossarySearch;
            const std::vector<QString> words = fieldWords(index.reader, index.field, 20);
            for (int letters = 1; letters <= 4; ++letters) {
                SuggestionTimes t;
                long long sizes = 0;
                long long differ = 0;
                for (int run = 0; run <= runs; ++run) {
                    int turn = run;
                    for (const QString& word : words) {
                        const QString prefix = word.left(letters);
                        const tarnolix::AutocompletHelper::Request request{TarnolixConstants::English,
                                                                           index.searchType, index.original, prefix};
                        const bool bareFirst = ++turn % 2 == 0;
                        int size = 0;
                        double o = -1, b = -1, od = -1, bd = -1;
                        std::shared_ptr<QStringList> list;
                        const auto threaded = [&](bool bare) {
                            if (!bare) {
                                o = timedRequest(helper, request, &size);
                                return;
                            }
                            const Lucene::IndexReaderPtr reader = index.reader;
                            const std::wstring field = index.field;
                            b = bareOnWorker(worker, list, [reader, field, prefix, alphabetical] {
                                    return barePrefixList(reader, field, prefix, alphabetical);
                                }).callToAnswer;
                        };
                        const auto direct = [&](bool bare) {
                            if (bare)
                                bd = millisecondsOf(
                                    [&] { barePrefixList(index.reader, index.field, prefix, alphabetical); });
                            else
                                od = millisecondsOf(
                                    [&] { tarnolix::AutocompletHelper::suggestions(request, index.reader, never); });
                        };
                        bench::coreSplit().apply();
                        threaded(bareFirst);
                        threaded(!bareFirst);
                        direct(bareFirst);
                        direct(!bareFirst);
                        const double f = worker.call({}).callToAnswer;
                        if (run == 0) {
                            // Warm; the lists must agree, or the comparison means nothing.
                            differ += list && QVariant(*list).toList() != helper.getResults().toList();
                            continue;
                        }
                        t.add(o, b, od, bd, f);
                        sizes += size;
                    }
                }
                if (t.ours.empty()) {
                    if (letters <= 2)
                        bench::outcome(qUtf8Printable(QStringLiteral("RESULT autocompletion %1, %2 letter(s): no figures")
                                                          .arg(QLatin1String(index.name))
                                                          .arg(letters)),
                                       false);
                    continue;
                }
                if (differ > 0)
                    std::printf("RESULT autocompletion %s, %d letter(s) | %lld of %zu bare lists differ from ours\n",
                                index.name, letters, differ, words.size());
                const QString what = QStringLiteral("autocompletion %1, %2 letter(s), mean list %3")
                                         .arg(QLatin1String(index.name))
                                         .arg(letters)
                                         .arg(double(sizes) / double(t.ours.size()), 0, 'f', 1);
                printSuggestion(what, t, letters <= 2, false);
            }
        }
    }

    tarnolix::SearchSettingsCreator creator;
    creator.setLanguage(kLanguage);
    creator.setSearchType(TarnolixConstants::FullText);
    creator.setSearchAreaTranslate(true);
    std::vector<QString> queries[3];
    {
        QString unused;
        queries[0] = wordsByFrequency(side.reader, 20, 5000, 20, 100, &unused);
        queries[1] = wordPairs(20);
        const std::vector<QString> more = wordPairs(40);
        for (std::size_t i = 0; i + 1 < more.size() && queries[2].size() < 20; i += 2)
            queries[2].push_back(more[i] + QLatin1Char(' ') + more[i + 1].section(QLatin1Char(' '), 0, 0));
    }
    {
        tarnolix::NumberOccurrencesHelper helper;
        helper.setSearchSettingsCreator(&creator);
        const auto analyzer = Lucene::newLucene<tarnolix::EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
        const Lucene::FilterPtr library = side.bareFilter;
        // Kept across requests, as the helper's worker keeps it.
        tarnolix::OccurrenceFilter applied;
        for (int words = 1; words <= 3; ++words) {
            SuggestionTimes t;
            long long differ = 0;
            long long compared = 0;
            for (int run = 0; run <= runs; ++run) {
                int turn = run;
                for (const QString& query : queries[words - 1]) {
                    // The side that runs second finds the query's terms and
                    // postings in the caches the first one warmed: each side
                    // goes first for every other query.
                    const bool bareFirst = ++turn % 2 == 0;
                    double o = -1, b = -1, od = -1, bd = -1;
                    std::shared_ptr<BareCounts> counts;
                    const auto threaded = [&](bool bare) {
                        if (!bare) {
                            o = timedCount(creator, helper, query);
                            return;
                        }
                        const Lucene::IndexReaderPtr reader = side.reader;
                        b = bareOnWorker(worker, counts, [reader, analyzer, library, query] {
                                return bareCount(reader, analyzer, library, query);
                            }).callToAnswer;
                    };
                    bench::coreSplit().apply();
                    threaded(bareFirst);
                    threaded(!bareFirst);
                    // Ours' own work, the library's filter read included.
                    tarnolix::FTSearchSettings settings(kLanguage);
                    settings.setQuery(query);
                    double barePhraseMs = 0;
                    tarnolix::OccurrenceTimes stages;
                    const auto direct = [&](bool bare) {
                        if (bare) {
                            bd = millisecondsOf(
                                [&] { bareCount(side.reader, analyzer, library, query, &barePhraseMs); });
                            return;
                        }
                        od = millisecondsOf([&] {
                            const Lucene::FilterPtr read = applied.read(*currentDatabase(), kLanguage, side.reader);
                            tarnolix::countQueryOccurrences(settings, side.reader, analyzer, read, [] {}, &stages);
                        });
                    };
                    direct(bareFirst);
                    direct(!bareFirst);
                    const double f = worker.call({}).callToAnswer;
                    if (run == 0 || o < 0) {
                        if (run == 0 && counts) {
                            ++compared;
                            differ += helper.getResult().toMap().value(QStringLiteral("totalFreq")).toLongLong()
                                   != counts->total;
                        }
                        continue;
                    }
                    t.add(o, b, od, bd, f);
                    if (words > 1)
                        t.addPhrase(double(stages.total) / 1e6, barePhraseMs);
                }
            }
            if (t.ours.empty()) {
                bench::outcome(qUtf8Printable(QStringLiteral("RESULT counting %1 word(s): no figures").arg(words)), false);
                continue;
            }
            std::printf("RESULT counting %d word(s) | %lld of %lld bare totals compared differ from ours "
                        "(%zu queries)\n",
                        words, differ, compared, queries[words - 1].size());
            bench::outcome(qUtf8Printable(QStringLiteral("RESULT counting %1 word(s): both sides count the same").arg(words)),
                           differ == 0 && compared == static_cast<long long>(queries[words - 1].size()));
            printSuggestion(QStringLiteral("counting %1 word(s), %2 queries").arg(words).arg(queries[words - 1].size()), t,
                            true, large);
        }
        creator.setQuery(QString());
    }

    // Typing replayed: each keystroke is a request to both helpers; a
    // request is abandoned when its answer is not shown before the next one.
    {
        tarnolix::NumberOccurrencesHelper counter;
        counter.setSearchSettingsCreator(&creator);
        tarnolix::AutocompletHelper completer;
        completer.setSearchSettingsCreator(&creator);
        const auto analyzer = Lucene::newLucene<tarnolix::EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
        const Lucene::FilterPtr libraryFilter =
            tarnolix::readActiveLibraryBooks(currentDatabase()->sqlDatabase(), kLanguage, IndexField::bid);
        const std::atomic<bool> never{false};
        struct Keystroke
        {
            QString text;
            QVariant counts;
            QVariantList suggestions;
        };
        std::vector<Keystroke> keystrokes;
        for (std::size_t i = 0; i < 10 && i < queries[1].size(); ++i) {
            const QString& text = queries[1][i];
            for (int n = 1; n <= text.size(); ++n) {
                Keystroke stroke{text.left(n), {}, {}};
                tarnolix::FTSearchSettings settings(kLanguage);
                settings.setQuery(stroke.text);
                try {
                    stroke.counts = tarnolix::countQueryOccurrences(settings, side.reader, analyzer, libraryFilter, [] {});
                } catch (...) {
                }
                const QString prefix = stroke.text.section(QLatin1Char(' '), -1);
                if (!prefix.isEmpty()) {
                    stroke.suggestions = tarnolix::AutocompletHelper::suggestions(
                        {kLanguage, TarnolixConstants::FullText, false, prefix}, side.reader, never);
                }
                keystrokes.push_back(stroke);
            }
        }
        int countsShown = 0, listsShown = 0;
        for (const Keystroke& stroke : keystrokes) {
            creator.setQuery(stroke.text);
            completer.setPrefix(stroke.text.section(QLatin1Char(' '), -1));
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 100)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            countsShown += counter.getResult() == stroke.counts;
            listsShown += completer.getResults().toList() == stroke.suggestions;
        }
        const double total = double(std::max<std::size_t>(keystrokes.size(), 1));
        std::printf("RESULT typing at 10 characters a second | %zu keystrokes | abandoned: counting %.1f%%, "
                    "autocompletion %.1f%%\n",
                    keystrokes.size(), 100.0 * (total - countsShown) / total, 100.0 * (total - listsShown) / total);
    }
    tarnolix::setSharedIndexLookup({});
    std::fflush(stdout);
}

struct Kind
{
    const char* name;
    std::vector<QString> queries;
    bool exact;
};

// The books every measure run takes out of the active library: one in ten.
const char kSetAside[] = "id % 10 = 5";

// `allBooks`: the whole library active, so that both sides search without
// its filter; the searches alone, printed apart. Otherwise one book in ten
// set aside, so that both sides filter, and the suggestions after.
int measure(const QString& plan, int runs, bool allBooks)
{
    const bench::GeneratedLibrary library = bench::loadGeneratedLibrary(plan);
    Side side(library, allBooks ? QString() : QLatin1String(kSetAside), allBooks);
    const qint64 documents = side.reader->numDocs();
    std::printf("RESULT %lld paragraphs in the index, %d cores, load %s; %s\n", static_cast<long long>(documents),
                QThread::idealThreadCount(), bench::loadAverage().c_str(),
                qUtf8Printable(bench::coreSplit().describe()));
    if (allBooks)
        std::printf("RESULT the whole library active: %s\n",
                    side.wholeFilter ? "both sides search without its filter" : "its filter drops documents");
    else
        bench::outcome("RESULT one book in ten set aside: the library's filter drops documents on both sides",
                       !side.wholeFilter && side.bareFilter);

    QString hundred;
    const std::vector<QString> words = wordsByFrequency(side.reader, 20, 5000, 20, 100, &hundred);
    const std::vector<QString> pairs = wordPairs(20);
    std::vector<QString> unordered, ordered;
    for (const QString& pair : pairs) {
        unordered.push_back(QStringLiteral("\"%1\"@3").arg(pair));
        ordered.push_back(QStringLiteral("\"%1\"/3").arg(pair));
    }
    const Kind kinds[] = {{"word (exact, E)", words, true}, {"\"w1 w2\"@3", unordered, false}, {"\"w1 w2\"/3", ordered, false}};

    for (const Kind& kind : kinds) {
        if (kind.queries.empty()) {
            bench::outcome(qUtf8Printable(QStringLiteral("RESULT kind %1: no queries").arg(QLatin1String(kind.name))),
                           false);
            continue;
        }
        std::vector<double> ours, oursWorker, bare, bareWorker, floor, bareFlat, bareTree;
        long long oursHits = 0, bareHits = 0;
        int differ = 0;
        for (const QString& query : kind.queries) {
            // Warm; both sides must find and count the same, or the
            // comparison means nothing.
            const Side::Run o = side.ours(query, kind.exact);
            const Side::Run b = side.bare(query, kind.exact);
            differ += o.hits != b.hits || o.occurrences != b.occurrences;
        }
        for (int run = 0; run < runs; ++run) {
            int turn = run;
            for (const QString& query : kind.queries) {
                // Each side goes first for every other query.
                const auto [o, b] = side.both(query, kind.exact, ++turn % 2 == 0);
                if (o.callToAnswer < 0 || b.callToAnswer < 0) {
                    std::fprintf(stderr, "a search failed: %s (ours %.3f, bare %.3f)\n", qUtf8Printable(query), o.callToAnswer, b.callToAnswer);
                    return 1;
                }
                ours.push_back(o.callToAnswer);
                oursWorker.push_back(o.onWorker);
                bare.push_back(b.callToAnswer);
                bareWorker.push_back(b.onWorker);
                bareFlat.push_back(b.callToAnswer - b.treeMs);
                bareTree.push_back(b.treeMs);
                oursHits += o.hits;
                bareHits += b.hits;
                floor.push_back(side.bareWorker().call({}).callToAnswer);
            }
        }
        const Percentiles o = percentiles(ours);
        const Percentiles ow = percentiles(oursWorker);
        const Percentiles b = percentiles(bare);
        const Percentiles bw = percentiles(bareWorker);
        const Percentiles f = percentiles(floor);
        const double p50 = bench::ratio(o.p50, b.p50);
        const double p90 = bench::ratio(o.p90, b.p90);
        std::printf("RESULT kind %s | queries %zu | hits ours %lld bare %lld%s | call to answer: ours p50 %.3f ms "
                    "p90 %.3f ms, bare p50 %.3f ms p90 %.3f ms | p50 ratio %s | p90 ratio %s\n",
                    kind.name, kind.queries.size(), oursHits / runs, bareHits / runs,
                    differ ? qUtf8Printable(QStringLiteral(" (%1 queries differ in hits or counts)").arg(differ)) : "",
                    o.p50, o.p90, b.p50, b.p90, bench::atMost(p50, 1.3).c_str(), bench::atMost(p90, 1.5).c_str());
        bench::outcome(qUtf8Printable(QStringLiteral("RESULT kind %1, both sides find and count the same")
                                          .arg(QLatin1String(kind.name))),
                       differ == 0 && oursHits > 0);
        std::printf("RESULT kind %s, on the worker | ours (doSearch to SearchFinished) p50 %.3f ms p90 %.3f ms | bare "
                    "p50 %.3f ms p90 %.3f ms | p50 ratio %.2fx, p90 ratio %.2fx (no goal)\n",
                    kind.name, ow.p50, ow.p90, bw.p50, bw.p90, bench::ratio(ow.p50, bw.p50),
                    bench::ratio(ow.p90, bw.p90));
        std::printf("RESULT kind %s, hand-off floor (the worker shape, no work) | p50 %.3f ms p90 %.3f ms\n", kind.name,
                    f.p50, f.p90);
        const Percentiles flat = percentiles(bareFlat);
        const Percentiles tree = percentiles(bareTree);
        std::printf("RESULT kind %s, apart: the results' tree the program must build (a record per book, section, "
                    "text unit and hit) on the bare side p50 %.3f ms p90 %.3f ms | bare without it, call to answer "
                    "p50 %.3f ms p90 %.3f ms | ours against that p50 %.2fx, p90 %.2fx (no goal)\n",
                    kind.name, tree.p50, tree.p90, flat.p50, flat.p90, bench::ratio(o.p50, flat.p50),
                    bench::ratio(o.p90, flat.p90));
    }

    // What a run costs whatever its hits: a word the index lacks.
    {
        const QString absent = QStringLiteral("qzxqzxq");
        std::vector<double> ours, oursWorker, bare;
        for (int i = 0; i < 40; ++i) {
            const auto [o, b] = side.both(absent, true, i % 2 == 1);
            ours.push_back(o.callToAnswer);
            oursWorker.push_back(o.onWorker);
            bare.push_back(b.callToAnswer);
        }
        std::printf("RESULT fixed cost | a word without hits (exact) | call to answer: ours p50 %.3f ms (on the worker "
                    "%.3f ms), bare p50 %.3f ms\n",
                    percentiles(ours).p50, percentiles(oursWorker).p50, percentiles(bare).p50);
    }

    // What every run pays before it searches, whatever the query: the
    // active-library key of its status and the active-library filter, both
    // kept while the library stays the same.
    {
        TarnolixDB& db = *currentDatabase();
        std::vector<double> key, filter;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer timer;
            timer.start();
            tarnolix::activeLibraryCacheKey(db.sqlDatabase());
            key.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            tarnolix::readActiveLibraryBooks(db.sqlDatabase(), kLanguage, IndexField::bid);
            filter.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // The filter's document set over the whole index, read on this
        // thread for the first time: its peak includes the reader's
        // per-thread term caches, which a search thread pays once.
        const Lucene::FilterPtr made = tarnolix::readActiveLibraryBooks(db.sqlDatabase(), kLanguage, IndexField::bid);
        const long long base = g_heapBytes.load();
        g_heapPeak.store(base);
        g_counting = true;
        QElapsedTimer timer;
        timer.start();
        const Lucene::DocIdSetPtr set = made->getDocIdSet(side.reader);
        const double setMs = double(timer.nsecsElapsed()) / 1e6;
        g_counting = false;
        const long long setBytes = g_heapPeak.load() - base;
        std::printf("RESULT per-run costs | active-library key p50 %.3f ms | active-library filter read p50 %.3f ms | "
                    "first document set on this thread %.3f ms, peak %lld bytes\n",
                    percentiles(key).p50, percentiles(filter).p50, setMs, setBytes);

        // Which set each segment's filter takes: every document when all of
        // them belong to the library's books; otherwise runs of books, or a
        // bit per document where books interleave.
        std::set<std::wstring> members;
        QSqlQuery query = db.execSql(QStringLiteral("SELECT info.id FROM BookInfo%1 AS info INNER JOIN BookBase AS "
                                                    "base ON base.id=info.id")
                                         .arg(int(kLanguage)));
        while (query.next())
            members.insert(query.value(0).toString().toStdWString());
        auto segments = Lucene::Collection<Lucene::IndexReaderPtr>::newInstance();
        Lucene::ReaderUtil::gatherSubReaders(segments, side.reader);
        int allMemberSegments = 0;
        long long strangerDocs = 0, strangerBooks = 0, bookless = 0;
        for (const Lucene::IndexReaderPtr& segment : segments) {
            long long memberDocs = 0, others = 0;
            const Lucene::TermEnumPtr terms = segment->terms(Lucene::newLucene<Lucene::Term>(IndexField::bid, L""));
            do {
                const Lucene::TermPtr term = terms->term();
                if (!term || term->field() != IndexField::bid)
                    break;
                if (members.count(term->text()) != 0) {
                    memberDocs += terms->docFreq();
                } else {
                    others += terms->docFreq();
                    ++strangerBooks;
                }
            } while (terms->next());
            terms->close();
            strangerDocs += others;
            bookless += segment->maxDoc() - memberDocs - others;
            allMemberSegments += others == 0 && memberDocs == segment->maxDoc() ? 1 : 0;
        }
        std::printf("RESULT active-library filter | %d segments, %d of them all members | %zu books in the library | "
                    "%lld documents of %lld books outside it | %lld documents without a book id\n",
                    int(segments.size()), allMemberSegments, members.size(), strangerDocs, strangerBooks, bookless);
    }

    if (!allBooks)
        measureSuggestions(plan, library, side, runs);
    std::fflush(stdout);
    return bench::goalsExitStatus();
}

// The peak heap of one warm search of `word` (when empty, the word whose
// document frequency is nearest 100) above the heap before it, on the books
// of the library's first `firstBooks` but its last: the same hits at every
// size of the generated library, whose books of the same number are the
// same, and the library's filter applied at every size. Prints "HEAP
// documents hits peak word".
int measureHeap(const QString& plan, QString word, int firstBooks)
{
    const bench::GeneratedLibrary library = bench::loadGeneratedLibrary(plan);
    Side side(library, QStringLiteral("id >= (SELECT min(id) FROM BookBase) + %1").arg(firstBooks - 1), false);
    if (word.isEmpty())
        wordsByFrequency(side.reader, 0, 0, 0, 100, &word);
    side.ours(word, true);
    const long long before = g_heapBytes.load();
    g_heapPeak.store(before);
    g_counting = true;
    const Side::Run run = side.ours(word, true);
    g_counting = false;
    const long long peak = g_heapPeak.load() - before;
    if (run.callToAnswer < 0 || word.isEmpty())
        return 1;
    std::printf("HEAP %lld %d %lld %s\n", static_cast<long long>(side.reader->numDocs()), run.hits, peak,
                qUtf8Printable(word));
    std::fflush(stdout);
    return 0;
}

// The heap figures of a measureHeap child.
struct HeapLine
{
    long long documents = 0;
    int hits = -1;
    long long peak = 0;
    QString word;
};

HeapLine runHeapChild(const QString& plan, const QString& word, int firstBooks)
{
    QStringList arguments{QStringLiteral("--measure-heap"), plan, QStringLiteral("--library-books"),
                          QString::number(firstBooks)};
    if (!word.isEmpty())
        arguments << QStringLiteral("--heap-word") << word;
    HeapLine heap;
    bench::runMeasuringChild(arguments, [&heap](const QByteArray& line) {
        char text[128] = {0};
        if (std::sscanf(line.constData(), "HEAP %lld %d %lld %127s", &heap.documents, &heap.hits, &heap.peak, text) == 4)
            heap.word = QString::fromUtf8(text);
    });
    if (heap.hits >= 0)
        std::printf("  peak heap of one warm search of \"%s\" (%d hits) at %lld documents: %lld bytes\n",
                    qUtf8Printable(heap.word), heap.hits, heap.documents, heap.peak);
    else
        std::printf("  no heap figure for %s\n", qUtf8Printable(plan));
    return heap;
}

// The books=N of a plan; 0 without it.
int planBooks(const QString& plan)
{
    for (const QString& item : plan.split(QLatin1Char(','))) {
        if (item.startsWith(QLatin1String("books=")))
            return item.mid(6).toInt();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& fallback) { return bench::optionValue(args, name, fallback); };
    const int runs = option("--runs", QStringLiteral("5")).toInt();
    const QString single = option("--measure", QString());
    if (!single.isEmpty()) {
        ProgramLog log;
        return measure(single, runs, args.contains(QStringLiteral("--all-books")));
    }
    const QString heapPlan = option("--measure-heap", QString());
    if (!heapPlan.isEmpty()) {
        ProgramLog log;
        return measureHeap(heapPlan, option("--heap-word", QString()), option("--library-books", QString()).toInt());
    }
    const QString wordPlan = option("--measure-words", QString());
    if (!wordPlan.isEmpty()) {
        ProgramLog log;
        bench::measureWordSearches(wordPlan, runs, option("--word-kind", QString()));
        return bench::goalsExitStatus();
    }

    // Each plan in a process of its own: its heap is its own.
    const QStringList plans = option("--plans", QLatin1String(kDefaultPlans)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList runArguments{QStringLiteral("--runs"), QString::number(runs)};
    for (const QString& plan : plans) {
        std::printf("Plan %s, one book in ten set aside\n", qUtf8Printable(plan));
        bench::outcome("  the plan's goals", bench::runMeasuringChild(QStringList{QStringLiteral("--measure"), plan} + runArguments));
    }
    if (!plans.isEmpty()) {
        std::printf("Plan %s, the whole library active\n", qUtf8Printable(plans.front()));
        bench::outcome("  the plan's goals", bench::runMeasuringChild(QStringList{QStringLiteral("--measure"), plans.front(),
                                                                                  QStringLiteral("--all-books")}
                                                                      + runArguments));
    }

    // The same word on the same books at the first and the last size.
    std::printf("Heap growth of one warm search, the same word on the same books at both sizes\n");
    const int firstBooks = plans.isEmpty() ? 0 : planBooks(plans.front());
    const HeapLine small = plans.size() >= 2 && firstBooks > 1 ? runHeapChild(plans.front(), QString(), firstBooks) : HeapLine();
    const HeapLine large = small.hits > 0 ? runHeapChild(plans.back(), small.word, firstBooks) : HeapLine();
    if (small.hits > 0 && (!bench::counted(small.peak) || !bench::counted(large.peak))) {
        // Every search allocates: a peak of nothing is a counter that did not run.
        bench::outcome(qUtf8Printable(QStringLiteral("Heap growth: no figure (the allocation counter counted nothing: "
                                                     "peaks %1 and %2 bytes)")
                                          .arg(small.peak)
                                          .arg(large.peak)),
                       false);
    } else if (small.hits > 0 && large.hits == small.hits && large.word == small.word
               && large.documents > small.documents) {
        const double perDocument = double(large.peak - small.peak) / double(large.documents - small.documents);
        bench::outcome(qUtf8Printable(QStringLiteral("Heap growth: %1 bytes per added document (goal < 0.1)")
                                          .arg(perDocument, 0, 'f', 4)),
                       perDocument < 0.1);
    } else {
        bench::outcome("Heap growth: no figure (two plans with the same hits needed)", false);
    }
    // The word-by-word and glossary searches (WordSearches.h).
    bench::outcome("Word-by-word and glossary searches' goals",
                   bench::runWordSearches(option("--word-plan", QLatin1String(bench::kWordSearchPlan)), runs));
    return bench::goalsExitStatus();
}
