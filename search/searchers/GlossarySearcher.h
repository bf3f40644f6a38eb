#pragma once
// The glossary search: the reader's word looked up in the glossary index
// ("E", one document per glossary word), limited to the chosen glossary
// categories and glossaries; of the hits, best first, the first whose word
// really carries the query as one of its names and has an article in the
// chosen scope is the word found, with its article in every glossary of that
// scope that explains it.
//
// A JobSearcher: a search request's job runs search() on its pool thread.
// The index is reached through sharedIndexReader, the glossary tree through
// the provider the application sets.

#include "core/GlossaryContainer.h"
#include "search/index/LuceneClass.h"
#include "search/searchers/GlossarySearchRecords.h"
#include "search/searchers/GlossarySearchResults.h"
#include "search/searchers/JobSearcher.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace tarnolix {

class GlossaryHitCollector;

class GlossarySearcher : public JobSearcher
{
    Q_OBJECT

public:
    // Fills the pointers given (either may be null) with the library's
    // glossary tree and its lookup form; throws when they cannot be read.
    using GlossaryTreeProvider = std::function<void(std::shared_ptr<const GlossaryTree>* tree,
                                                    std::shared_ptr<const GlossaryContainer>* container)>;
    // Any thread; an empty provider removes it (a search then fails).
    static void setGlossaryTreeProvider(GlossaryTreeProvider provider);

    explicit GlossarySearcher(QObject* parent = nullptr);
    ~GlossarySearcher() override;

    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::GlossarySearch; }
    SearchSettingsConstPtr searchSettings() const override;
    std::shared_ptr<SearchResults2> searchResults() const override;
    // The whole search on the calling thread. Throws Exception "ERROR
    // 0x61194766" while a search of this searcher runs; every other failure
    // goes to the error signal, with the searcher emptied.
    bool search(SearchSettingsConstPtr settings) override;
    // Items: the hits so far; totalFreq: the glossaries found.
    void getNumberOfResults(int& numberBooksFound, int& numberItemsFound, int& totalFreq) override;

    // The query of `settings`: the word on "E" (one token a term query, more
    // a phrase), required beside the filter of the chosen categories and
    // glossaries when there is one; null when the text has no token.
    // Throws Exception "Invalid language". Logs the words' count when more
    // than one, and a raised clause limit.
    static Lucene::QueryPtr createQuery(const GlossarySearchSettings& settings);

private:
    void run(const SearchSettingsConstPtr& settings);
    // createQuery's query, with the count of the word's tokens and the
    // clause limit the filter raised (0: none), both logged by the caller.
    static Lucene::QueryPtr buildQuery(const GlossarySearchSettings& settings, int& wordsCount, int32_t& raisedTo);
    static Lucene::QueryPtr filterQuery(const GlossarySearchSettings& settings, int32_t& raisedTo);
    void processTopDocs(const Lucene::IndexReaderPtr& reader, const GlossarySearchSettings& settings,
                        GlossarySearchResults& results);
    std::shared_ptr<Glossary> findGlossary(int categoryId, int glossaryId) const;
    void clearGlossaryData();
    void reset();

    // Guarded by the run: only a run reads or changes it.
    Lucene::IndexReaderPtr m_reader;
    mutable std::mutex m_settingsMutex;
    std::shared_ptr<const GlossarySearchSettings> m_settings;
    mutable std::mutex m_statusMutex;
    std::shared_ptr<GlossarySearchStatus> m_status;
    mutable std::mutex m_resultsMutex;
    std::shared_ptr<GlossarySearchResults> m_results;
    mutable std::mutex m_collectorMutex;
    boost::shared_ptr<GlossaryHitCollector> m_collector;

    // Held while the hits are read only.
    std::unordered_set<int> m_categoryFilter;
    std::unordered_set<int> m_glossaryFilter;
    std::shared_ptr<const GlossaryTree> m_glossaryTree;
    std::shared_ptr<const GlossaryContainer> m_glossaryContainer;
};

} // namespace tarnolix
