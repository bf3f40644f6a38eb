/*
 * Looks a word up in the glossary index and turns the best usable hit into results. search hands
 * run to runSearch; run builds the query, lets a GlossaryHitCollector gather the matches and
 * passes them to processTopDocs, which checks the words against the database and the glossary tree
 * until one yields an article. Settings, status, collector and results each have their own mutex,
 * so that other threads can read them during a run. The reader, filters and tree belong to the run
 * alone.
 */
#include "search/searchers/GlossarySearcher.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/FTFieldName.h"
#include "search/index/ScopeQueries.h"
#include "search/query/QueryLimits.h"
#include "search/searchers/SearchAnalyzers.h"
#include "search/searchers/SearchIndexLookup.h"

#include <LuceneHeaders.h>
#include <MapFieldSelector.h>

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarnolix {

namespace {

std::mutex& glossaryProviderMutex()
{
    static std::mutex mutex;
    return mutex;
}

GlossarySearcher::GlossaryTreeProvider& glossaryProvider()
{
    static GlossarySearcher::GlossaryTreeProvider provider;
    return provider;
}

// Only the word id of a hit is read.
const Lucene::FieldSelectorPtr& glossaryIdField()
{
    static const Lucene::FieldSelectorPtr selector =
        Lucene::newLucene<Lucene::MapFieldSelector>(Lucene::newCollection<Lucene::String>(IndexField::id));
    return selector;
}

constexpr const char* kWordsCountWarning = "GlossarySearcher::createQuery: Words count: %d";

Lucene::TermQueryPtr glossaryTermQuery(const wchar_t* field, int id)
{
    return Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(field, std::to_wstring(id)));
}

} // namespace

// Every hit of the search, however many; memory follows the hits, not the
// index. The count may be read on another thread while the search runs.
class GlossaryHitCollector : public Lucene::Collector
{
public:
    TARNOLIX_LUCENE_CLASS(GlossaryHitCollector);

    struct Hit
    {
        int32_t doc;
        double score;
    };

    void setScorer(const Lucene::ScorerPtr& scorer) override { m_scorer = scorer; }
    void collect(int32_t doc) override
    {
        // Lucene numbers documents per segment; adding the segment's base gives the number the
        // whole index's reader expects. Document 5 of a segment with base 100 is stored as 105.
        m_hits.push_back({m_docBase + doc, m_scorer->score()});
        // Only this count crosses threads, and nothing else is read on the strength of it, so
        // relaxed order is enough. m_hits itself has no lock.
        m_count.store(int32_t(m_hits.size()), std::memory_order_relaxed);
    }
    void setNextReader(const Lucene::IndexReaderPtr&, int32_t docBase) override { m_docBase = docBase; }
    // Order of arrival does not matter, since bestFirst sorts the hits itself.
    bool acceptsDocsOutOfOrder() override { return true; }

    int32_t totalHits() const { return m_count.load(std::memory_order_relaxed); }
    // Best score first; of equal scores the earlier document. After the
    // search, on the searching thread.
    const std::vector<Hit>& bestFirst()
    {
        std::sort(m_hits.begin(), m_hits.end(), [](const Hit& a, const Hit& b) {
            return a.score != b.score ? a.score > b.score : a.doc < b.doc;
        });
        return m_hits;
    }

private:
    Lucene::ScorerPtr m_scorer;
    int32_t m_docBase = 0;
    std::vector<Hit> m_hits;
    std::atomic<int32_t> m_count{0};
};

void GlossarySearcher::setGlossaryTreeProvider(GlossaryTreeProvider provider)
{
    std::lock_guard<std::mutex> lock(glossaryProviderMutex());
    glossaryProvider() = std::move(provider);
}

GlossarySearcher::GlossarySearcher(QObject* parent)
    : JobSearcher(parent)
{
}

GlossarySearcher::~GlossarySearcher() = default;

SearchSettingsConstPtr GlossarySearcher::searchSettings() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

std::shared_ptr<SearchResults2> GlossarySearcher::searchResults() const
{
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return m_results;
}

void GlossarySearcher::getNumberOfResults(int&, int& numberItemsFound, int& totalFreq)
{
    // std::scoped_lock takes both mutexes without risk of deadlock. Without a collector or results
    // the caller's numbers stay as they were, and the first argument is never written.
    std::scoped_lock lock(m_collectorMutex, m_resultsMutex);
    if (m_collector)
        numberItemsFound = m_collector->totalHits();
    if (m_results)
        totalFreq = m_results->totalFreq();
}

bool GlossarySearcher::search(SearchSettingsConstPtr settings)
{
    return runSearch({"ERROR 0x61194766", "GlossarySearch error: %s", SharedIndex::Glossary}, [&] { run(settings); },
                     [this] { reset(); });
}

void GlossarySearcher::run(const SearchSettingsConstPtr& sr)
{
    // Settings of another type cast to null. The null is stored before the throw, so
    // searchSettings does not keep showing an earlier run's settings.
    const auto settings = std::dynamic_pointer_cast<const GlossarySearchSettings>(sr);
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_settings = settings;
    }
    if (!settings)
        throw Exception("ERROR 0x18671767");

    m_reader = sharedIndexReader(SharedIndex::Glossary);
    const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(m_reader);
    const auto status = std::make_shared<GlossarySearchStatus>(settings);
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_status = status;
    }
    int wordsCount = 0;
    int32_t raisedTo = 0;
    const Lucene::QueryPtr query = buildQuery(*settings, wordsCount, raisedTo);
    if (wordsCount > 1)
        warnAfterRun(kWordsCountWarning, wordsCount);
    if (raisedTo != 0)
        warnAfterRun(kClauseLimitWarning, raisedTo);
    const auto collector = Lucene::newLucene<GlossaryHitCollector>();
    {
        // Published before the search starts, so getNumberOfResults can report the growing hit
        // count.
        std::lock_guard<std::mutex> lock(m_collectorMutex);
        m_collector = collector;
    }
    // A text without tokens gives a null query; the collector then stays empty, and so do the
    // results, though processTopDocs still demands a glossary tree.
    if (query)
        searcher->search(query, collector);

    const std::shared_ptr<GlossarySearchResults> results = GlossarySearchResults::create(status);
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        m_results = results;
    }
    processTopDocs(m_reader, *settings, *results);
    results->setTotalFreq(int(results->glossaries().size()));
    m_reader.reset();
}

Lucene::QueryPtr GlossarySearcher::createQuery(const GlossarySearchSettings& settings)
{
    int wordsCount = 0;
    int32_t raisedTo = 0;
    Lucene::QueryPtr query = buildQuery(settings, wordsCount, raisedTo);
    if (wordsCount > 1)
        qWarning(kWordsCountWarning, wordsCount);
    if (raisedTo != 0)
        qWarning(kClauseLimitWarning, raisedTo);
    return query;
}

Lucene::QueryPtr GlossarySearcher::buildQuery(const GlossarySearchSettings& settings, int& wordsCount,
                                              int32_t& raisedTo)
{
    raisedTo = 0;
    if (isQueryTooLong(settings.query()))
        throw Exception(queryTooLongText());
    const Lucene::AnalyzerPtr analyzer = searchAnalyzer(settings.language());
    const std::wstring field = FTFieldName(true, false, false).toString();
    const std::vector<Lucene::String> tokens = analyzedTokens(analyzer, field, settings.query());
    wordsCount = int(tokens.size());
    if (tokens.empty())
        return {};

    Lucene::QueryPtr word;
    if (tokens.size() == 1) {
        word = Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(field, tokens.front()));
    } else {
        // PhraseQuery gives added terms consecutive positions, so the tokens must stand next to
        // each other in this order.
        const auto phrase = Lucene::newLucene<Lucene::PhraseQuery>();
        for (const Lucene::String& token : tokens)
            phrase->add(Lucene::newLucene<Lucene::Term>(field, token));
        word = phrase;
    }

    const Lucene::QueryPtr filter = filterQuery(settings, raisedTo);
    if (!filter)
        return word;
    const auto query = Lucene::newLucene<Lucene::BooleanQuery>();
    // Both clauses must match, and in Lucene a MUST clause also counts toward the score, so the
    // filter can influence the order of the hits.
    query->add(filter, Lucene::BooleanClause::MUST);
    query->add(word, Lucene::BooleanClause::MUST);
    return query;
}

Lucene::QueryPtr GlossarySearcher::filterQuery(const GlossarySearchSettings& settings, int32_t& raisedTo)
{
    // No chosen category and no chosen glossary means no limit on the scope, not an empty scope.
    if (settings.categories().empty() && settings.glossaries().empty())
        return {};
    // The limit is process-wide: raised under the scopes' own lock.
    raisedTo = raiseClauseLimit(qint64(settings.categories().size()) + qint64(settings.glossaries().size()) + 1);
    const auto filter = Lucene::newLucene<Lucene::BooleanQuery>();
    // Repeated ids are added once: {4, 4, 7} gives two clauses. The number handed to
    // raiseClauseLimit counts the repeats, so it is never below the clauses added; 3 categories
    // and 2 glossaries pass 6.
    const auto addClauses = [&filter](const std::vector<int>& ids, const wchar_t* field) {
        std::set<int> added;
        for (const int id : ids) {
            if (added.insert(id).second)
                filter->add(glossaryTermQuery(field, id), Lucene::BooleanClause::SHOULD);
        }
    };
    // Both lists go into one set of SHOULD clauses, so a document matches if it lies in a chosen
    // category or in a chosen glossary; it need not satisfy both.
    addClauses(settings.categories(), IndexField::c);
    addClauses(settings.glossaries(), IndexField::gls);
    return filter;
}

void GlossarySearcher::processTopDocs(const Lucene::IndexReaderPtr& reader, const GlossarySearchSettings& settings,
                                      GlossarySearchResults& results)
{
    const std::vector<GlossaryHitCollector::Hit>& hits = m_collector->bestFirst();
    if (hits.size() > 1)
        warnAfterRun("GlossarySearcher::processTopDocs: docCount=%d", int(hits.size()));

    clearGlossaryData();
    GlossaryTreeProvider provider;
    {
        // The provider is copied under the lock and called after its release, so a slow provider
        // does not hold up setGlossaryTreeProvider, and one that calls it does not deadlock.
        std::lock_guard<std::mutex> lock(glossaryProviderMutex());
        provider = glossaryProvider();
    }
    if (provider)
        provider(&m_glossaryTree, &m_glossaryContainer);
    if (!m_glossaryContainer)
        throw Exception("No glossary tree");
    m_categoryFilter.insert(settings.categories().begin(), settings.categories().end());
    m_glossaryFilter.insert(settings.glossaries().begin(), settings.glossaries().end());
    const bool filtered = !m_categoryFilter.empty() || !m_glossaryFilter.empty();

    TarnolixDB& db = *currentDatabase();
    for (const GlossaryHitCollector::Hit& hit : hits) {
        const int wordId = std::stoi(reader->document(hit.doc, glossaryIdField())->get(IndexField::id));
        if (wordId == 0)
            throw Exception("Read wordId failed");
        std::shared_ptr<GlossaryWord> word = db.selectGlossaryWord(wordId);
        // The query matched analyzed tokens, which can be looser than the name itself; a hit whose
        // word fails this test gives way to the next best.
        if (!listContainsName(*word, settings.query()))
            continue;
        for (const GlossaryWordWhere& where : word->where) {
            for (const int glossaryId : where.glossaryIds) {
                // The index filter only shows that the word has some place in scope, so each place
                // is tested again. With glossary 9 chosen, a word in glossaries 5 and 9 is a hit,
                // but only its article in 9 is kept. A place passes if its category or its
                // glossary is chosen.
                if (filtered && !m_categoryFilter.count(where.categoryId) && !m_glossaryFilter.count(glossaryId))
                    continue;
                std::shared_ptr<Glossary> glossary = findGlossary(where.categoryId, glossaryId);
                const std::shared_ptr<GlossaryCategory> category(glossary->parent);
                results.setArticle(category, glossary, db.selectGlossaryWordData(where.categoryId, glossaryId, wordId));
                results.addGlossary(std::make_shared<SRGlossary>(SRGlossary{std::move(glossary)}));
            }
        }
        // An earlier hit that gave an article would have left the loop, so a non-empty map means
        // this word supplied it.
        if (!results.articles().empty()) {
            results.setWord(std::move(word));
            break;
        }
    }
    clearGlossaryData();
}

std::shared_ptr<Glossary> GlossarySearcher::findGlossary(int categoryId, int glossaryId) const
{
    std::shared_ptr<Glossary> glossary = m_glossaryContainer->glossary(categoryId, glossaryId);
    if (!glossary)
        throw Exception("ERROR 0x76819416");
    return glossary;
}

void GlossarySearcher::clearGlossaryData()
{
    m_categoryFilter.clear();
    m_glossaryFilter.clear();
    m_glossaryTree.reset();
    m_glossaryContainer.reset();
}

void GlossarySearcher::reset()
{
    // All four are locked at once, so getNumberOfResults cannot find the collector gone with the
    // results still there. Objects already handed out live on through their shared pointers.
    std::scoped_lock lock(m_statusMutex, m_settingsMutex, m_collectorMutex, m_resultsMutex);
    m_reader.reset();
    m_settings.reset();
    m_status.reset();
    m_collector.reset();
    m_results.reset();
    clearGlossaryData();
}

} // namespace tarnolix
