/*
 * Gathers the scorers made for one segment on this thread and sums their figures for a document.
 * beginSegment clears the old scorers and points the thread-local currentRegistry at this object;
 * report then hands scorers made on the same reader to visit, until endSegment or the destructor
 * withdraws the pointer. occurrences and proximityMatches read only scorers already standing on
 * the document asked for.
 */
#include "search/query/MockScorerVisitor.h"

#include "search/index/FTFieldName.h"
#include "search/query/CountingQueries.h"

#include <TermScorer.h>

#include <cmath>

namespace tarnolix {

namespace {

// The registry the counting weights of this thread report to.
thread_local MockScorerVisitor* currentRegistry = nullptr;

} // namespace

MockScorerVisitor::~MockScorerVisitor()
{
    endSegment();
}

void MockScorerVisitor::visit(const Lucene::ScorerPtr& scorer, const Lucene::String& field)
{
    if (!scorer || m_scorers.count(scorer) != 0)
        return;
    if (boost::dynamic_pointer_cast<Lucene::TermScorer>(scorer) && !FTFieldName::parse(field).isValid())
        return;
    m_scorers.insert(scorer);
    // A span-near scorer is kept in both containers, so it adds to occurrences as well as to
    // proximityMatches.
    if (auto spanScorer = boost::dynamic_pointer_cast<MatchCountingSpanScorer>(scorer))
        m_spanScorers.push_back(std::move(spanScorer));
}

int32_t MockScorerVisitor::proximityMatches(int32_t doc)
{
    int32_t total = 0;
    for (const auto& scorer : m_spanScorers) {
        if (scorer->docID() == doc)
            total += scorer->matches();
    }
    return total;
}

float MockScorerVisitor::occurrences(int32_t doc)
{
    float total = 0;
    for (auto it = m_scorers.begin(); it != m_scorers.end();) {
        const Lucene::ScorerPtr& scorer = *it;
        if (scorer->docID() != doc) {
            ++it;
            continue;
        }
        try {
            // A sloppy frequency can be a fraction: 1.3 counts as 2.
            total += std::ceil(scorer->termFreq());
            ++it;
        } catch (...) {
            it = m_scorers.erase(it);
        }
    }
    return total;
}

void MockScorerVisitor::beginSegment(const Lucene::IndexReaderPtr& reader)
{
    m_scorers.clear();
    m_spanScorers.clear();
    // The raw pointer only serves to compare addresses in report.
    m_reader = reader.get();
    currentRegistry = this;
}

void MockScorerVisitor::endSegment()
{
    if (currentRegistry == this)
        currentRegistry = nullptr;
}

void MockScorerVisitor::report(const Lucene::IndexReaderPtr& reader, const Lucene::ScorerPtr& scorer,
                               const Lucene::String& field)
{
    MockScorerVisitor* registry = currentRegistry;
    if (registry && registry->m_reader == reader.get())
        registry->visit(scorer, field);
}

} // namespace tarnolix
