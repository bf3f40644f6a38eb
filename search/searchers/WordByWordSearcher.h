#pragma once
// The word-by-word search: a word looked up on the original side of the
// word-by-word pairs (as the exact word, the exact whole original, inside a
// word, or at a word's start) or else on the translation side, in the
// active library and the chosen categories, books and sections. The hits
// come back as books, sections and hits, and as original words with their
// translations and the hits of each pair; each hit counts the occurrences
// of the query's words, by the collector's scorers while it collects (plain
// words, whole library) or afterwards from the postings of the terms the
// query expanded to.
//
// A JobSearcher: a search request's job runs search() on its pool thread.
// The index is reached through sharedIndexReader.

#include "search/index/LuceneClass.h"
#include "search/searchers/JobSearcher.h"
#include "search/searchers/WBWSearchRecords.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tarnolix {

class ResultCollector;

class WordByWordSearcher : public JobSearcher
{
    Q_OBJECT

public:
    explicit WordByWordSearcher(QObject* parent = nullptr);
    ~WordByWordSearcher() override;

    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::WordByWord; }
    SearchSettingsConstPtr searchSettings() const override;
    std::shared_ptr<SearchResults2> searchResults() const override;
    // The whole search on the calling thread. Throws Exception "ERROR
    // 0x18694766" while a search of this searcher runs; every other failure
    // goes to the error signal, with the searcher emptied.
    bool search(SearchSettingsConstPtr settings) override;
    // Books and items from the collector; totalFreq from it while it counts,
    // else from the results.
    void getNumberOfResults(int& numberBooksFound, int& numberItemsFound, int& totalFreq) override;

    // What a search of some settings asks the index.
    struct Query
    {
        // Null when the text has no token.
        Lucene::QueryPtr query;
        // The collector counts the occurrences; else the postings of `terms`.
        bool countOccurrences = false;
        // The index terms whose occurrences are counted, in order; an
        // expanded term may stand more than once.
        std::vector<Lucene::TermPtr> terms;
        // What the caller logs: "Query is empty (0x26519562)" for a text
        // without a token, kClauseLimitWarning when the scope raised the
        // clause limit. Each a printf format of one int, with its value.
        std::vector<std::pair<const char*, int>> warnings;
    };
    // Throws Exception "Invalid language", "Режим не поддерживается!" for an
    // unknown original choice and "Ничего не указано!" without any text
    // (both translated). Logs nothing (see Query::warnings).
    static Query createQuery(const WBWSearchSettings& settings, const Lucene::IndexReaderPtr& reader);

private:
    void run(const SearchSettingsConstPtr& settings);
    void collectResults(WBWSearchResults& results, bool countOccurrences, const std::vector<Lucene::TermPtr>& terms);
    void reset();

    // Guarded by the run: only a run reads or changes it.
    Lucene::IndexReaderPtr m_reader;
    mutable std::mutex m_settingsMutex;
    std::shared_ptr<const WBWSearchSettings> m_settings;
    mutable std::mutex m_statusMutex;
    std::shared_ptr<WBWSearchStatus> m_status;
    mutable std::mutex m_resultsMutex;
    std::shared_ptr<WBWSearchResults> m_results;
    mutable std::mutex m_collectorMutex;
    boost::shared_ptr<ResultCollector> m_collector;
    std::atomic<bool> m_countOccurrences{false};
    std::vector<Lucene::TermPtr> m_terms;
};

} // namespace tarnolix
