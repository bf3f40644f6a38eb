#pragma once
// bench_search's word-by-word and glossary part: the searchers' search on a
// pool thread, as a search request's job runs it, beside bare Lucene++ and
// SQL doing the same essential work in the same run; and, timed apart, the
// hand-off of the run's end to a page kind on this thread.

#include <LuceneHeaders.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The default plan: the first of bench_search's with a glossary of about
// 20,000 words.
inline const char kWordSearchPlan[] = "books=215,sections=100,seed=1,glossary_words=20000";

// Runs measureWordSearches in a child process of this program ("--measure-words
// PLAN --runs N"), passing its RESULT lines on. False when it failed or
// missed a goal.
bool runWordSearches(const QString& plan, int runs);

// This program again with `arguments`, each line of its output handed to
// `line` (its RESULT lines passed on first). False when it failed or missed
// a goal (its exit status).
bool runMeasuringChild(const QStringList& arguments, const std::function<void(const QByteArray&)>& line = {});

// On the generated library of `plan` (its glossary_words key sets the
// glossary's size), in this process; prints RESULT lines, each goal counted
// in the process's tally (Goals.h). A non-empty `only` keeps the kinds whose
// name ends with one of its '|'-separated parts (e.g. "Contains|ExactWord"),
// to profile a kind over many runs.
void measureWordSearches(const QString& plan, int runs, const QString& only = {});

// What a bare collector needs during its search: the scorer and the segment
// it stands on; it takes documents in any order.
class BareCollector : public Lucene::Collector
{
public:
    // Not held: Lucene++ frees the scorer when the search ends, as it does
    // ours', and that belongs to the search's time.
    void setScorer(const Lucene::ScorerPtr& scorer) override { m_scorer = scorer.get(); }
    void setNextReader(const Lucene::IndexReaderPtr& reader, int32_t docBase) override
    {
        m_reader = reader;
        m_docBase = docBase;
    }
    bool acceptsDocsOutOfOrder() override { return true; }

protected:
    Lucene::Scorer* m_scorer = nullptr;
    Lucene::IndexReaderPtr m_reader;
    int32_t m_docBase = 0;
};

// The terms of `field` made of letters only, at least `minLength` of them,
// but for the word-by-word index's boundary mark; each with its document
// frequency, in term order. Also picks the autocompletion part's words.
std::vector<std::pair<int, QString>> letterTerms(const Lucene::IndexReaderPtr& reader, const std::wstring& field,
                                                 int minLength);

} // namespace bench
