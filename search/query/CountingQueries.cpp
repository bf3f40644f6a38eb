/*
 * Makes Lucene's term, phrase and near-span queries announce each scorer they create, so that
 * matches can be counted while a search runs. Each query wraps its weight in CountingWeight, which
 * hands new scorers to MockScorerVisitor together with the reader and the field. Span queries also
 * replace the inner weight: its scorer runs over MatchCountingSpans, which tallies matches as the
 * scorer advances. MatchCountingSpanScorer::matches() then reads the tally for the document the
 * scorer stands on.
 */
#include "search/query/CountingQueries.h"

#include "search/query/MockScorerVisitor.h"

#include <SpanWeight.h>
#include <Spans.h>

namespace tarnolix {

namespace {

// The stock weight of a counting query, reporting the scorers it makes.
class CountingWeight : public Lucene::Weight
{
public:
    CountingWeight(const Lucene::WeightPtr& weight, const Lucene::String& field)
        : m_weight(weight)
        , m_field(field)
    {
    }
    ~CountingWeight() override = default;
    TARNOLIX_LUCENE_CLASS(CountingWeight);

    Lucene::ExplanationPtr explain(const Lucene::IndexReaderPtr& reader, int32_t doc) override
    {
        return m_weight->explain(reader, doc);
    }
    // This is the wrapped weight's query, and scoring values are likewise forwarded unchanged, so
    // the wrapper does not alter scores.
    Lucene::QueryPtr getQuery() override { return m_weight->getQuery(); }
    double getValue() override { return m_weight->getValue(); }
    void normalize(double norm) override { m_weight->normalize(norm); }
    double sumOfSquaredWeights() override { return m_weight->sumOfSquaredWeights(); }
    bool scoresDocsOutOfOrder() override { return m_weight->scoresDocsOutOfOrder(); }

    Lucene::ScorerPtr scorer(const Lucene::IndexReaderPtr& reader, bool scoreDocsInOrder, bool topScorer) override
    {
        Lucene::ScorerPtr scorer = m_weight->scorer(reader, scoreDocsInOrder, topScorer);
        // A weight may return null when the reader has nothing to match; that is passed on
        // unreported. Otherwise the report comes before the caller can advance the scorer.
        if (scorer)
            MockScorerVisitor::report(reader, scorer, m_field);
        return scorer;
    }

private:
    const Lucene::WeightPtr m_weight;
    const Lucene::String m_field;
};

// The field travels separately because Lucene's Weight offers no way to ask for it.
Lucene::WeightPtr counting(const Lucene::WeightPtr& weight, const Lucene::String& field)
{
    return Lucene::newLucene<CountingWeight>(weight, field);
}

// The stock span weight, whose scorers count the matches they walk.
class MatchCountingSpanWeight : public Lucene::SpanWeight
{
public:
    MatchCountingSpanWeight(const Lucene::SpanQueryPtr& query, const Lucene::SearcherPtr& searcher)
        : Lucene::SpanWeight(query, searcher)
    {
    }
    ~MatchCountingSpanWeight() override = default;
    TARNOLIX_LUCENE_CLASS(MatchCountingSpanWeight);

    // The two ordering flags are ignored because spans are walked in document order, which suits
    // either request.
    Lucene::ScorerPtr scorer(const Lucene::IndexReaderPtr& reader, bool, bool) override
    {
        return Lucene::newLucene<MatchCountingSpanScorer>(Lucene::newLucene<MatchCountingSpans>(query->getSpans(reader)),
                                                          boost::static_pointer_cast<Lucene::Weight>(shared_from_this()),
                                                          similarity, reader->norms(query->getField()));
    }
};

} // namespace

// The stock spans, counting the matches of the document they stand on and
// keeping the count of the document before it: a scorer reads ahead to the
// next document's first match before it reports a document.
class MatchCountingSpans : public Lucene::Spans
{
public:
    explicit MatchCountingSpans(const Lucene::SpansPtr& spans)
        : m_spans(spans)
    {
    }
    ~MatchCountingSpans() override = default;
    TARNOLIX_LUCENE_CLASS(MatchCountingSpans);

    // Both moves go through landed(), since each successful one stands on a new match; the plain
    // accessors below must not count.
    bool next() override { return landed(m_spans->next()); }
    bool skipTo(int32_t target) override { return landed(m_spans->skipTo(target)); }
    int32_t doc() override { return m_spans->doc(); }
    int32_t start() override { return m_spans->start(); }
    int32_t end() override { return m_spans->end(); }
    Lucene::Collection<Lucene::ByteArray> getPayload() override { return m_spans->getPayload(); }
    bool isPayloadAvailable() override { return m_spans->isPayloadAvailable(); }
    Lucene::String toString() override { return m_spans->toString(); }

    // Just two documents are remembered, and any other gives 0. If the scorer reports document 5
    // after its spans have moved on to 9, m_doc is 9 and the count for 5 comes from the previous
    // pair.
    int32_t matches(int32_t doc) const
    {
        if (doc == m_doc)
            return m_count;
        return doc == m_previousDoc ? m_previousCount : 0;
    }

private:
    // Landings on documents 5, 5, 5, 9 raise the count for 5 to 3, then move 5 and 3 into the
    // previous pair and start 9 at 1.
    bool landed(bool more)
    {
        // Returning before any change keeps the last document's count readable once the spans are
        // exhausted.
        if (!more)
            return false;
        const int32_t doc = m_spans->doc();
        if (doc == m_doc) {
            ++m_count;
        } else {
            m_previousDoc = m_doc;
            m_previousCount = m_count;
            m_doc = doc;
            m_count = 1;
        }
        return true;
    }

    const Lucene::SpansPtr m_spans;
    // No document is numbered -1, so the first landing always opens a new count, and asking about
    // -1 gives 0.
    int32_t m_doc = -1;
    int32_t m_count = 0;
    int32_t m_previousDoc = -1;
    int32_t m_previousCount = 0;
};

// The same spans object is used twice: the base scorer advances it, while m_counted keeps the
// concrete type so that matches() can read the tally.
MatchCountingSpanScorer::MatchCountingSpanScorer(const boost::shared_ptr<MatchCountingSpans>& spans,
                                                 const Lucene::WeightPtr& weight,
                                                 const Lucene::SimilarityPtr& similarity, Lucene::ByteArray norms)
    : Lucene::SpanScorer(spans, weight, similarity, norms)
    , m_counted(spans)
{
}

MatchCountingSpanScorer::~MatchCountingSpanScorer() = default;

int32_t MatchCountingSpanScorer::matches()
{
    // An exhausted scorer has no current document, so it reports 0. Ask while the scorer still
    // stands on the document, as the tally reaches back by just one.
    const int32_t at = docID();
    return at == NO_MORE_DOCS ? 0 : m_counted->matches(at);
}

CountingTermQuery::CountingTermQuery(const Lucene::TermPtr& term)
    : Lucene::TermQuery(term)
{
}

CountingTermQuery::~CountingTermQuery() = default;

Lucene::WeightPtr CountingTermQuery::createWeight(const Lucene::SearcherPtr& searcher)
{
    // The qualified call obtains the stock term weight; an unqualified one would call this method
    // again without end.
    return counting(Lucene::TermQuery::createWeight(searcher), term->field());
}

Lucene::LuceneObjectPtr CountingTermQuery::clone(const Lucene::LuceneObjectPtr& other)
{
    // The most derived class must create the copy, or a cloned query would be a stock one whose
    // scorers go unreported. The base clone then fills it in.
    return Lucene::TermQuery::clone(other ? other : Lucene::newLucene<CountingTermQuery>(term));
}

CountingPhraseQuery::CountingPhraseQuery() = default;

CountingPhraseQuery::~CountingPhraseQuery() = default;

Lucene::WeightPtr CountingPhraseQuery::createWeight(const Lucene::SearcherPtr& searcher)
{
    // A one-term phrase makes a term weight, whose term scorer then meets
    // the content-field test.
    return counting(Lucene::PhraseQuery::createWeight(searcher), field);
}

Lucene::LuceneObjectPtr CountingPhraseQuery::clone(const Lucene::LuceneObjectPtr& other)
{
    // The new phrase starts empty; the base clone copies the terms into it.
    return Lucene::PhraseQuery::clone(other ? other : Lucene::newLucene<CountingPhraseQuery>());
}

CountingSpanNearQuery::CountingSpanNearQuery(const Lucene::Collection<Lucene::SpanQueryPtr>& clauses, int32_t slop,
                                             bool inOrder)
    : Lucene::SpanNearQuery(clauses, slop, inOrder)
{
}

CountingSpanNearQuery::~CountingSpanNearQuery() = default;

Lucene::WeightPtr CountingSpanNearQuery::createWeight(const Lucene::SearcherPtr& searcher)
{
    // The span weight is built here rather than taken from the base, whose scorers keep no match
    // count. shared_from_this() requires the query to be held by a shared pointer already, as
    // newLucene provides.
    return counting(Lucene::newLucene<MatchCountingSpanWeight>(
                        boost::static_pointer_cast<Lucene::SpanQuery>(shared_from_this()), searcher),
                    field);
}

Lucene::LuceneObjectPtr CountingSpanNearQuery::clone(const Lucene::LuceneObjectPtr& other)
{
    if (other)
        return Lucene::SpanNearQuery::clone(other);
    // Each clause is cloned too, so changing a clause of the copy leaves this query alone.
    auto copies = Lucene::Collection<Lucene::SpanQueryPtr>::newInstance(clauses.size());
    for (int32_t i = 0; i < clauses.size(); ++i)
        copies[i] = boost::dynamic_pointer_cast<Lucene::SpanQuery>(clauses[i]->clone());
    const auto copy = Lucene::newLucene<CountingSpanNearQuery>(copies, slop, inOrder);
    // The constructor takes no boost, so without this line the copy would score with the default
    // one.
    copy->setBoost(getBoost());
    return copy;
}

} // namespace tarnolix
