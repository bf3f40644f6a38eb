#pragma once
// The term, phrase and span-near queries of the query language: the stock
// kinds, whose weights also report every scorer they make (with the query's
// field) to the calling thread's scorer registry (MockScorerVisitor.h), so
// that a hit collector can count occurrences from the scorers' term
// frequencies. Text form, equality, rewriting and highlighting see the stock
// kinds; clones stay counting.
//
// A span-near scorer also tells how many proximity matches the document it
// stands on holds: the scorer walks them all to score it, so they are
// counted on the way.

#include "search/index/LuceneClass.h"

#include <SpanScorer.h>

namespace tarnolix {

class MatchCountingSpans;

class MatchCountingSpanScorer : public Lucene::SpanScorer
{
public:
    MatchCountingSpanScorer(const boost::shared_ptr<MatchCountingSpans>& spans, const Lucene::WeightPtr& weight,
                            const Lucene::SimilarityPtr& similarity, Lucene::ByteArray norms);
    ~MatchCountingSpanScorer() override;
    TARNOLIX_LUCENE_CLASS(MatchCountingSpanScorer);

    // The proximity matches of the document the scorer stands on; 0 when
    // it stands on none.
    int32_t matches();

private:
    const boost::shared_ptr<MatchCountingSpans> m_counted;
};

class CountingTermQuery : public Lucene::TermQuery
{
public:
    explicit CountingTermQuery(const Lucene::TermPtr& term);
    ~CountingTermQuery() override;
    TARNOLIX_LUCENE_CLASS(CountingTermQuery);

    Lucene::WeightPtr createWeight(const Lucene::SearcherPtr& searcher) override;
    Lucene::LuceneObjectPtr clone(const Lucene::LuceneObjectPtr& other = Lucene::LuceneObjectPtr()) override;
};

class CountingPhraseQuery : public Lucene::PhraseQuery
{
public:
    CountingPhraseQuery();
    ~CountingPhraseQuery() override;
    TARNOLIX_LUCENE_CLASS(CountingPhraseQuery);

    Lucene::WeightPtr createWeight(const Lucene::SearcherPtr& searcher) override;
    Lucene::LuceneObjectPtr clone(const Lucene::LuceneObjectPtr& other = Lucene::LuceneObjectPtr()) override;
};

class CountingSpanNearQuery : public Lucene::SpanNearQuery
{
public:
    CountingSpanNearQuery(const Lucene::Collection<Lucene::SpanQueryPtr>& clauses, int32_t slop, bool inOrder);
    ~CountingSpanNearQuery() override;
    TARNOLIX_LUCENE_CLASS(CountingSpanNearQuery);

    Lucene::WeightPtr createWeight(const Lucene::SearcherPtr& searcher) override;
    // The stock clone makes a stock query; a rewrite with changed clauses
    // clones, so this one keeps the kind.
    Lucene::LuceneObjectPtr clone(const Lucene::LuceneObjectPtr& other = Lucene::LuceneObjectPtr()) override;
};

} // namespace tarnolix
