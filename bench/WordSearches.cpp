// The word-by-word and glossary searches of bench_search.
//
// Ours: a new searcher per query, as each search request makes one, whose
// search() runs on a thread of the global pool; timed there from the call
// to its return. Apart: from that call to the end status received by a
// stand-in page kind on this thread through a queued connection, as the
// page kind takes it.
//
// Bare, in the same run on the same reader: the same query (word by word:
// built by the searcher's own query builder, inside the timer as ours builds
// it; glossary: the analysed word and the filter of the chosen categories),
// the same active-library filter, a collector keeping every hit; then what
// ours reads. Glossary: the hits best first, each one's "id", its word's
// record by SQL, until the first word named as the query with an article in
// scope, whose articles are read by SQL. Word by word: "bid", "s", "wwso"
// and "wwst" of each hit grouped in plain hash maps, and the occurrences
// from the postings of the query's terms.
//
// The warnings ours logs are logged by the bare side too, both through the
// program's log handler and after their answers.
//
// The bare side runs as ours does: a task of the same global pool (reading
// SQL through that thread's own connection), timed there from its start to
// the return of its one queued answer to this thread, which waits for it in
// an event loop, and its log lines after it; what it found is freed on this
// thread after the pair, as ours' records are. (On this thread it kept its
// processor's caches and never posted, while ours changed pool threads and
// woke this one: identical code, the query builder, took 1.3 to 2 times as
// long on ours' side.)
//
// The two sides of each query run back to back, in turns (ours first, then
// bare first), so that neither always finds the other's reads in the
// processor's caches; a kind takes at least 400 timed searches a side while
// its budget lasts (the first, warm run of each query is not timed).
//
// Kinds: glossary one word, two words, one word in a category; word by word
// ExactWord, Exact, Contains, WordStartsWith, a translation word, ExactWord
// in a category. Goal: ours p50 <= 1.5 x bare per kind.

#include "bench/WordSearches.h"

#include "bench/BenchSupport.h"
#include "bench/CoreSplit.h"
#include "bench/GeneratedLibrary.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "core/Glossary.h"
#include "core/GlossaryContainer.h"
#include "core/LocationInfo.h"
#include "core/ProgramConstants.h"
#include "core/TarnolixEvents.h"
#include "database/BookTextCipher.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/ActiveLibraryFilter.h"
#include "search/index/Analyzers.h"
#include "search/index/GlossaryIndex.h"
#include "search/index/WordByWordIndex.h"
#include "search/searchers/GlossarySearcher.h"
#include "search/searchers/SearchAnalyzers.h"
#include "search/searchers/SearchIndexLookup.h"
#include "search/searchers/WordByWordSearcher.h"

#include <LuceneHeaders.h>
#include <MapFieldSelector.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSemaphore>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace bench {

namespace {

using C = TarnolixConstants;
constexpr C::Language kWordLanguage = C::English;
constexpr int kQueriesPerKind = 20;
// Timed searches a kind takes at least, for p50s of sub-millisecond runs
// that hold from one round to the next; a kind whose runs are long stops
// after the runs asked for once it has taken kKindBudgetMs.
constexpr int kLeastSamples = 400;
constexpr qint64 kKindBudgetMs = 20000;

double msBetween(qint64 from, qint64 to)
{
    return double(to - from) / 1e6;
}

// The library's locations, connection pool and book-text keys on this
// thread, and the two indexes the searches reach through the lookups.
class WordLibrary
{
public:
    WordLibrary(const QString& plan, const GeneratedLibrary& library)
        : m_services(library)
    {
        loadSharedIndexes(plan, library, wordByWord, glossary);
        tarnolix::setSharedIndexLookup([this](tarnolix::SharedIndex index) -> tarnolix::SearchIndex* {
            return index == tarnolix::SharedIndex::WordByWord ? static_cast<tarnolix::SearchIndex*>(&wordByWord)
                                                               : &glossary;
        });
        // Read once and kept, as the glossary tree manager keeps it.
        container = std::make_shared<const GlossaryContainer>(*currentDatabase()->glossaryTree());
        tarnolix::GlossarySearcher::setGlossaryTreeProvider(
            [this](std::shared_ptr<const GlossaryTree>*, std::shared_ptr<const GlossaryContainer>* held) {
                if (held)
                    *held = container;
            });
    }

    ~WordLibrary()
    {
        QThreadPool::globalInstance()->waitForDone();
        tarnolix::GlossarySearcher::setGlossaryTreeProvider({});
        tarnolix::setSharedIndexLookup({});
    }

private:
    // First: the indexes close before the library's services go.
    LibraryServices m_services;

public:
    tarnolix::WordByWordIndex wordByWord;
    tarnolix::GlossaryIndex glossary;
    std::shared_ptr<const GlossaryContainer> container;
};

struct OursTiming
{
    // On the pool thread, from search() to its return.
    double search = -1;
    // From that call to the end status at a page kind on this thread.
    double toPage = -1;
    int hits = 0;
};

QElapsedTimer& benchClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

OursTiming ours(const std::shared_ptr<tarnolix::JobSearcher>& searcher, const SearchSettingsConstPtr& settings)
{
    QElapsedTimer& clock = benchClock();
    QEventLoop loop;
    QObject page;
    qint64 received = -1;
    bool finished = false;
    QObject::connect(
        searcher.get(), &tarnolix::Searcher::statusChanged, &page,
        [&](TarnolixConstants::SearchStatus status) {
            if (status == TarnolixConstants::Searching)
                return;
            received = clock.nsecsElapsed();
            finished = status == TarnolixConstants::SearchFinished;
            loop.quit();
        },
        Qt::QueuedConnection);
    std::atomic<qint64> began{-1};
    std::atomic<qint64> ended{-1};
    // Waited for by a semaphore: QThreadPool::waitForDone would end the
    // pool's threads, and each search would pay a new thread's first
    // connection, statements and transliterators, which the program's
    // pool threads keep.
    QSemaphore done;
    // As a search request's job is queued: the run announced on this thread,
    // which posts only its end.
    searcher->announceRun();
    QThreadPool::globalInstance()->start([&] {
        began = clock.nsecsElapsed();
        searcher->search(settings);
        ended = clock.nsecsElapsed();
        done.release();
    });
    loop.exec();
    done.acquire();
    OursTiming timing;
    if (!finished)
        return timing;
    timing.search = msBetween(began, ended);
    timing.toPage = msBetween(began, received);
    timing.hits = searcher->numberItemsFound();
    return timing;
}

// `work` as a task of the global pool, as ours runs, answering this thread
// with one queued post once done, then `afterAnswer` (ours' log lines come
// after its answer): milliseconds from the task's start to the end of
// `afterAnswer`. Waited for as ours is (an event loop, then a semaphore).
double onPool(const std::function<void()>& work, const std::function<void()>& afterAnswer)
{
    QElapsedTimer& clock = benchClock();
    QEventLoop loop;
    QObject home;
    std::atomic<qint64> began{-1};
    std::atomic<qint64> ended{-1};
    QSemaphore done;
    QThreadPool::globalInstance()->start([&] {
        began = clock.nsecsElapsed();
        work();
        QMetaObject::invokeMethod(&home, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        afterAnswer();
        ended = clock.nsecsElapsed();
        done.release();
    });
    loop.exec();
    done.acquire();
    return msBetween(began, ended);
}

// Both sides of one query, one after the other, the first one in turn: the
// second finds the index's and the database's pages the first just read in
// the processor's caches, and neither may have that advantage every time.
template <class Ours, class Bare>
OursTiming inTurn(int run, std::size_t query, const Ours& ours, const Bare& bare)
{
    coreSplit().apply();
    if ((std::size_t(run) + query) % 2 == 1) {
        bare();
        return ours();
    }
    const OursTiming timing = ours();
    bare();
    return timing;
}

// Every hit with its score and the document fields `fields` names.
class KeepWordHits : public BareCollector
{
public:
    explicit KeepWordHits(Lucene::FieldSelectorPtr fields) : m_fields(std::move(fields)) {}

    void collect(int32_t doc) override
    {
        hits.push_back({m_docBase + doc, m_scorer->score(), m_fields ? m_reader->document(doc, m_fields) : nullptr});
    }

    struct Hit
    {
        int32_t doc;
        double score;
        Lucene::DocumentPtr document;
    };
    std::vector<Hit> hits;

    void sortBestFirst()
    {
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.score != b.score ? a.score > b.score : a.doc < b.doc; });
    }

private:
    const Lucene::FieldSelectorPtr m_fields;
};

// ---- glossary

// What the bare glossary search found, kept past its timed span.
struct BareGlossaryFound
{
    // The word's id; 0: none.
    int word = 0;
    Lucene::CollectorPtr collector;
    std::vector<QByteArray> articles;
    // Logged after the answer, as ours logs them.
    std::vector<std::pair<const char*, int>> warnings;

    void logWarnings() const
    {
        for (const auto& [format, value] : warnings)
            qWarning(format, value);
    }
};

class BareGlossary
{
public:
    explicit BareGlossary(Lucene::IndexReaderPtr reader)
        : m_reader(std::move(reader))
        , m_analyzer(Lucene::newLucene<tarnolix::EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT))
    {
    }

    // On any thread: its statements are those of the thread's own
    // connection, as ours reads through it.
    void search(const tarnolix::GlossarySearchSettings& settings, BareGlossaryFound& out)
    {
        Statements& statements = statementsHere();
        QSqlQuery& wordRow = statements.word;
        QSqlQuery& articleRow = statements.article;
        const std::vector<Lucene::String> tokens = tarnolix::analyzedTokens(m_analyzer, L"E", settings.query());
        if (tokens.empty())
            return;
        Lucene::QueryPtr query;
        if (tokens.size() == 1) {
            query = Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(L"E", tokens.front()));
        } else {
            // The warnings ours logs are logged here too.
            out.warnings.emplace_back("GlossarySearcher::createQuery: Words count: %d", int(tokens.size()));
            const auto phrase = Lucene::newLucene<Lucene::PhraseQuery>();
            for (const Lucene::String& token : tokens)
                phrase->add(Lucene::newLucene<Lucene::Term>(L"E", token));
            query = phrase;
        }
        const std::set<int> categories(settings.categories().begin(), settings.categories().end());
        if (!categories.empty()) {
            const auto filter = Lucene::newLucene<Lucene::BooleanQuery>();
            for (const int id : categories)
                filter->add(Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(L"c", std::to_wstring(id))),
                            Lucene::BooleanClause::SHOULD);
            const auto both = Lucene::newLucene<Lucene::BooleanQuery>();
            both->add(filter, Lucene::BooleanClause::MUST);
            both->add(query, Lucene::BooleanClause::MUST);
            query = both;
        }
        const auto collector = Lucene::newLucene<KeepWordHits>(Lucene::FieldSelectorPtr());
        out.collector = collector;
        Lucene::newLucene<Lucene::IndexSearcher>(m_reader)->search(query, collector);
        collector->sortBestFirst();
        if (collector->hits.size() > 1)
            out.warnings.emplace_back("GlossarySearcher::processTopDocs: docCount=%d", int(collector->hits.size()));

        const auto idOnly =
            Lucene::newLucene<Lucene::MapFieldSelector>(Lucene::newCollection<Lucene::String>(IndexField::id));
        std::vector<QByteArray>& articles = out.articles;
        for (const KeepWordHits::Hit& hit : collector->hits) {
            const int id = std::stoi(m_reader->document(hit.doc, idOnly)->get(IndexField::id));
            wordRow.addBindValue(id);
            if (!wordRow.exec() || !wordRow.next())
                continue;
            const auto word = TarnolixDB::glossaryWordFromCbor(TarnolixDB::unpackBookPart(wordRow.value(0).toByteArray()));
            wordRow.finish();
            if (!listContainsName(*word, settings.query()))
                continue;
            for (const GlossaryWordWhere& where : word->where) {
                if (!categories.empty() && !categories.count(where.categoryId))
                    continue;
                for (const int glossaryId : where.glossaryIds) {
                    articleRow.addBindValue(where.categoryId);
                    articleRow.addBindValue(glossaryId);
                    articleRow.addBindValue(id);
                    if (articleRow.exec() && articleRow.next())
                        articles.push_back(TarnolixDB::unpackBookPart(articleRow.value(0).toByteArray()));
                    articleRow.finish();
                }
            }
            if (!articles.empty()) {
                out.word = id;
                break;
            }
        }
    }

private:
    struct Statements
    {
        QSqlQuery word;
        QSqlQuery article;
    };

    Statements& statementsHere()
    {
        std::lock_guard<std::mutex> lock(m_statementsMutex);
        std::unique_ptr<Statements>& here = m_statements[std::this_thread::get_id()];
        if (!here) {
            const QSqlDatabase connection = currentDatabase()->sqlDatabase();
            here.reset(new Statements{QSqlQuery(connection), QSqlQuery(connection)});
            here->word.prepare(QStringLiteral("SELECT data FROM GlossaryWords WHERE id=?"));
            here->article.prepare(QStringLiteral(
                "SELECT data FROM GlossaryWordsData WHERE glossaryCategoryId=? AND glossaryId=? AND glossaryWordId=?"));
        }
        return *here;
    }

    const Lucene::IndexReaderPtr m_reader;
    const Lucene::AnalyzerPtr m_analyzer;
    std::mutex m_statementsMutex;
    std::map<std::thread::id, std::unique_ptr<Statements>> m_statements;
};

// ---- word by word

// What the bare word-by-word search found, kept past its timed span.
struct BareWordHits
{
    struct Section
    {
        std::vector<int32_t> hits;
    };
    struct Book
    {
        std::unordered_map<std::wstring, Section> sections;
    };
    Lucene::CollectorPtr collector;
    std::unordered_map<int, Book> books;
    std::unordered_map<std::wstring, std::unordered_map<std::wstring, std::vector<int32_t>>> origins;
    std::vector<int32_t> docs;
    int hitCount = 0;
    long long occurrences = 0;
    // The query builder's warnings, which ours logs after its answer.
    std::vector<std::pair<const char*, int>> warnings;

    void logWarnings() const
    {
        for (const auto& [format, value] : warnings)
            qWarning(format, value);
    }
};

void bareWordByWord(const Lucene::IndexReaderPtr& reader, const Lucene::FilterPtr& filter,
                    const tarnolix::WBWSearchSettings& settings, BareWordHits& found)
{
    static const Lucene::FieldSelectorPtr fields = Lucene::newLucene<Lucene::MapFieldSelector>(
        Lucene::newCollection<Lucene::String>(IndexField::bid, IndexField::s, IndexField::wwso, IndexField::wwst));
    tarnolix::WordByWordSearcher::Query query = tarnolix::WordByWordSearcher::createQuery(settings, reader);
    found.warnings = std::move(query.warnings);
    if (!query.query)
        return;
    const auto collector = Lucene::newLucene<KeepWordHits>(fields);
    found.collector = collector;
    Lucene::newLucene<Lucene::IndexSearcher>(reader)->search(query.query, filter, collector);
    collector->sortBestFirst();

    auto& books = found.books;
    auto& origins = found.origins;
    std::vector<int32_t>& docs = found.docs;
    docs.reserve(collector->hits.size());
    for (const KeepWordHits::Hit& hit : collector->hits) {
        const Lucene::DocumentPtr& document = hit.document;
        books[std::stoi(document->get(IndexField::bid))].sections[document->get(IndexField::s)].hits.push_back(hit.doc);
        origins[document->get(IndexField::wwso)][document->get(IndexField::wwst)].push_back(hit.doc);
        docs.push_back(hit.doc);
    }
    std::sort(docs.begin(), docs.end());
    long long total = 0;
    std::set<std::pair<Lucene::String, Lucene::String>> seen;
    const Lucene::TermDocsPtr termDocs = reader->termDocs();
    auto postings = Lucene::Collection<int32_t>::newInstance(1024);
    auto freqs = Lucene::Collection<int32_t>::newInstance(1024);
    for (const Lucene::TermPtr& term : query.terms) {
        if (!seen.emplace(term->field(), term->text()).second)
            continue;
        termDocs->seek(term);
        auto at = docs.begin();
        for (int32_t n; at != docs.end() && (n = termDocs->read(postings, freqs)) > 0;) {
            for (int32_t i = 0; i < n && at != docs.end(); ++i) {
                at = std::lower_bound(at, docs.end(), postings[i]);
                if (at != docs.end() && *at == postings[i])
                    total += freqs[i];
            }
        }
    }
    termDocs->close();
    found.hitCount = int(collector->hits.size());
    found.occurrences = total;
}

// Terms of `field` (at least three letters), `count` of them spread over
// their document frequencies from the most frequent down.
std::vector<QString> termsByFrequency(const Lucene::IndexReaderPtr& reader, const std::wstring& field, int count)
{
    std::vector<std::pair<int, QString>> all = letterTerms(reader, field, 3);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QString> picked;
    // Most of a Zipf list is rare: the picks follow the square of the rank.
    for (int i = 0; i < count && !all.empty(); ++i) {
        const double share = double(i) / double(count);
        picked.push_back(all[std::size_t(share * share * double(all.size() - 1))].second);
    }
    return picked;
}

struct KindFigures
{
    std::vector<double> ours;
    std::vector<double> toPage;
    std::vector<double> handOff;
    std::vector<double> bare;
    // Each query's own timings, ours and bare.
    std::map<std::size_t, std::pair<std::vector<double>, std::vector<double>>> byQuery;
    long long oursFound = 0;
    long long bareFound = 0;
    // Queries whose two sides found something different.
    int mismatches = 0;

    // One query of a timed run; the runs after the warm one count.
    void add(int run, std::size_t query, const OursTiming& timing, double bareMs, long long ourCount,
             long long bareCount)
    {
        if (run == 0 || timing.search < 0)
            return;
        byQuery[query].first.push_back(timing.search);
        byQuery[query].second.push_back(bareMs);
        ours.push_back(timing.search);
        toPage.push_back(timing.toPage);
        // Below 0 when the page kind had the end before search() returned.
        handOff.push_back(timing.toPage - timing.search);
        bare.push_back(bareMs);
        oursFound += ourCount;
        bareFound += bareCount;
    }
};

// The runs of one kind: a warm one, then at least `runs` timed ones, more
// up to kLeastSamples searches while the kind's budget lasts.
class KindRuns
{
public:
    KindRuns(int runs, std::size_t queries)
        : m_least(runs)
        , m_most(std::max<int>(runs, int((kLeastSamples + queries - 1) / std::max<std::size_t>(queries, 1))))
    {
        m_clock.start();
    }

    bool more(int run) const
    {
        return run <= m_least || (run <= m_most && m_clock.elapsed() < kKindBudgetMs);
    }

private:
    const int m_least;
    const int m_most;
    QElapsedTimer m_clock;
};

// `found`: what a run of the kind finds, hits or words. Its goals: the p50
// ratio, and both sides finding the same, something.
void report(const char* kind, const char* found, const KindFigures& figures, int queries)
{
    const int runs = int(figures.ours.size()) / std::max(queries, 1);
    const Percentiles o = percentiles(figures.ours);
    const Percentiles p = percentiles(figures.toPage);
    const Percentiles h = percentiles(figures.handOff);
    const Percentiles b = percentiles(figures.bare);
    const double r = ratio(o.p50, b.p50);
    std::printf("RESULT %s | queries %d x %d runs | %s found a run ours %lld bare %lld | search on its pool thread "
                "p50 %.3f ms p90 %.3f ms | bare p50 %.3f ms p90 %.3f ms | p50 ratio %s\n",
                kind, queries, runs, found, figures.oursFound / std::max(runs, 1),
                figures.bareFound / std::max(runs, 1), o.p50, o.p90, b.p50, b.p90, atMost(r, 1.5).c_str());
    outcome(qUtf8Printable(QStringLiteral("RESULT %1, both sides found the same").arg(QLatin1String(kind))),
            figures.oursFound == figures.bareFound && figures.oursFound > 0 && figures.mismatches == 0);
    std::printf("RESULT %s, from the search call to its end at a page kind on the GUI thread | p50 %.3f ms p90 %.3f ms "
                "| the hand-off after search() p50 %.3f ms p90 %.3f ms\n",
                kind, p.p50, p.p90, h.p50, h.p90);
    // The pooled p50 of a kind's queries, whose costs differ by up to ten
    // times, falls between two queries' timings and may jump from one to
    // the other between rounds; each query's own ratio does not.
    std::vector<double> perQuery;
    for (const auto& [query, times] : figures.byQuery)
        perQuery.push_back(ratio(percentiles(times.first).p50, percentiles(times.second).p50));
    std::sort(perQuery.begin(), perQuery.end());
    if (!perQuery.empty())
        std::printf("RESULT %s, each query's p50 ratio | median %.2f | lowest %.2f | highest %.2f\n", kind,
                    percentiles(perQuery).p50, perQuery.front(), perQuery.back());
}

} // namespace

std::vector<std::pair<int, QString>> letterTerms(const Lucene::IndexReaderPtr& reader, const std::wstring& field,
                                                 int minLength)
{
    std::vector<std::pair<int, QString>> all;
    const Lucene::TermEnumPtr terms = reader->terms(Lucene::newLucene<Lucene::Term>(field, L""));
    do {
        const Lucene::TermPtr term = terms->term();
        if (!term || term->field() != field)
            break;
        const QString text = QString::fromStdWString(term->text());
        bool letters = text.size() >= minLength && text != QLatin1String("lucenematch");
        for (const QChar c : text)
            letters = letters && c.isLetter();
        if (letters)
            all.emplace_back(terms->docFreq(), text);
    } while (terms->next());
    terms->close();
    return all;
}

bool runWordSearches(const QString& plan, int runs)
{
    std::printf("Word-by-word and glossary searches, plan %s\n", qUtf8Printable(plan));
    return runMeasuringChild({QStringLiteral("--measure-words"), plan, QStringLiteral("--runs"), QString::number(runs)});
}

bool runMeasuringChild(const QStringList& arguments, const std::function<void(const QByteArray&)>& line)
{
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    for (const QByteArray& each : child.readAllStandardOutput().split('\n')) {
        if (each.startsWith("RESULT "))
            std::printf("  %s\n", each.mid(7).constData());
        if (line)
            line(each);
    }
    std::fflush(stdout);
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

void measureWordSearches(const QString& plan, int runs, const QString& only)
{
    const QStringList ends = only.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const auto wanted = [&ends](const char* kind) {
        const QString name = QString::fromUtf8(kind);
        return ends.isEmpty()
            || std::any_of(ends.begin(), ends.end(), [&name](const QString& end) { return name.endsWith(end); });
    };
    const GeneratedLibrary generated = loadGeneratedLibrary(plan);
    WordLibrary library(plan, generated);
    const std::shared_ptr<TarnolixDB>& db = currentDatabase();
    std::printf("RESULT threads: %s\n", qUtf8Printable(coreSplit().describe()));

    // Glossary.
    {
        const Lucene::IndexReaderPtr reader = library.glossary.getReader();
        std::vector<QString> one = termsByFrequency(reader, L"E", kQueriesPerKind);
        // The names of two words that glossary words bear, spread over the
        // glossary: each finds its word.
        std::vector<QString> two;
        {
            QSqlQuery words = db->execSql(QStringLiteral("SELECT data FROM GlossaryWords ORDER BY id"));
            std::vector<QString> names;
            while (words.next()) {
                const auto word =
                    TarnolixDB::glossaryWordFromCbor(TarnolixDB::unpackBookPart(words.value(0).toByteArray()));
                for (const QString& name : word->words) {
                    if (name.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() == 2) {
                        names.push_back(name);
                        break;
                    }
                }
            }
            for (int i = 0; i < kQueriesPerKind && !names.empty(); ++i)
                two.push_back(names[std::size_t(i) * names.size() / kQueriesPerKind]);
        }
        const int category = library.container ? 1 : 0;
        struct Kind
        {
            const char* name;
            const std::vector<QString>& queries;
            std::vector<int> categories;
        };
        const Kind kinds[] = {{"glossary, one word", one, {}},
                              {"glossary, two words", two, {}},
                              {"glossary, one word in a category", one, {category}}};
        BareGlossary bare(reader);
        for (const Kind& kind : kinds) {
            if (!wanted(kind.name))
                continue;
            KindFigures figures;
            const KindRuns kindRuns(runs, kind.queries.size());
            for (int run = 0; kindRuns.more(run); ++run) {
                for (std::size_t at = 0; at < kind.queries.size(); ++at) {
                    const QString& query = kind.queries[at];
                    auto settings = std::make_shared<tarnolix::GlossarySearchSettings>(kWordLanguage);
                    settings->setQuery(query);
                    settings->setCategories(kind.categories);
                    const auto searcher = tarnolix::JobSearcher::makeShared<tarnolix::GlossarySearcher>();
                    BareGlossaryFound bareFound;
                    int found = 0;
                    double b = 0;
                    const OursTiming timing = inTurn(run, at, [&] { return ours(searcher, settings); },
                                                     [&] {
                                                         b = onPool([&] { bare.search(*settings, bareFound); },
                                                                    [&] { bareFound.logWarnings(); });
                                                     });
                    found = bareFound.word;
                    const auto results = std::dynamic_pointer_cast<tarnolix::GlossarySearchResults>(searcher->searchResults());
                    const int ourWord = results && results->word() ? results->word()->id : 0;
                    if (ourWord != found) {
                        std::fprintf(stderr, "glossary \"%s\": ours found word %d, bare %d\n", qUtf8Printable(query),
                                     ourWord, found);
                        ++figures.mismatches;
                    }
                    figures.add(run, at, timing, b, ourWord != 0, found != 0);
                }
            }
            report(kind.name, "words", figures, int(kind.queries.size()));
        }
    }

    // Word by word.
    {
        const Lucene::IndexReaderPtr reader = library.wordByWord.getReader();
        const std::vector<QString> originals = termsByFrequency(reader, L"cts1Ewwo", kQueriesPerKind);
        const std::vector<QString> translations = termsByFrequency(reader, L"cts1Awwt", kQueriesPerKind);
        std::vector<QString> inside, starts;
        for (const QString& word : originals) {
            inside.push_back(word.mid(1, 3));
            starts.push_back(word.left(3));
        }
        int category = 0;
        {
            QSqlQuery first = db->execSql(QStringLiteral("SELECT categoryId FROM BookBaseCategories LIMIT 1"));
            if (first.next())
                category = first.value(0).toInt();
        }
        const Lucene::FilterPtr libraryFilter = tarnolix::readActiveLibraryBooks(*db, kWordLanguage, IndexField::bid);
        const Lucene::FilterPtr filter =
            tarnolix::admitsEveryDocument(libraryFilter, reader) ? Lucene::FilterPtr() : libraryFilter;
        struct Kind
        {
            const char* name;
            const std::vector<QString>& queries;
            C::OriginalChoise choise;
            bool translation;
            std::vector<int> categories;
        };
        const Kind kinds[] = {
            {"word by word, ExactWord", originals, C::ExactWord, false, {}},
            {"word by word, Exact", originals, C::Exact, false, {}},
            {"word by word, Contains", inside, C::Contains, false, {}},
            {"word by word, WordStartsWith", starts, C::WordStartsWith, false, {}},
            {"word by word, a translation word", translations, C::InvalidOriginalChoise, true, {}},
            {"word by word, ExactWord in a category", originals, C::ExactWord, false, {category}},
        };
        for (const Kind& kind : kinds) {
            if (!wanted(kind.name))
                continue;
            KindFigures figures;
            const KindRuns kindRuns(runs, kind.queries.size());
            for (int run = 0; kindRuns.more(run); ++run) {
                for (std::size_t at = 0; at < kind.queries.size(); ++at) {
                    const QString& query = kind.queries[at];
                    auto settings = std::make_shared<tarnolix::WBWSearchSettings>(kWordLanguage);
                    if (kind.translation) {
                        settings->setTranslationQuery(query);
                    } else {
                        settings->setOriginalQuery(query);
                        settings->setOriginalChoise(kind.choise);
                    }
                    settings->setCategories(kind.categories);
                    const auto searcher = tarnolix::JobSearcher::makeShared<tarnolix::WordByWordSearcher>();
                    BareWordHits bareFound;
                    double b = 0;
                    const OursTiming timing = inTurn(run, at, [&] { return ours(searcher, settings); }, [&] {
                        b = onPool([&] { bareWordByWord(reader, filter, *settings, bareFound); },
                                   [&] { bareFound.logWarnings(); });
                    });
                    const int hits = bareFound.hitCount;
                    const long long occurrences = bareFound.occurrences;
                    const auto results = searcher->searchResults();
                    if (timing.hits != hits || !results || results->totalFreq() != occurrences) {
                        std::fprintf(stderr, "%s \"%s\": ours %d hits %d occurrences, bare %d hits %lld occurrences\n",
                                     kind.name, qUtf8Printable(query), timing.hits, results ? results->totalFreq() : -1,
                                     hits, occurrences);
                        ++figures.mismatches;
                    }
                    figures.add(run, at, timing, b, timing.hits, hits);
                }
            }
            report(kind.name, "hits", figures, int(kind.queries.size()));
        }
    }
    std::fflush(stdout);
}

} // namespace bench
