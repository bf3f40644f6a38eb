#pragma once
// The collector of a full-text or word-by-word search: the best hits as
// ScoreDocEx records (with their stored fields as a document, the book id
// and the occurrence count), or, for the full-text records, every hit as a
// plain PlacedHit; the set of books they belong to, and, when asked, the
// total number of occurrences of the query in them, summed from the term
// frequencies of the counting scorers positioned on each hit
// (MockScorerVisitor.h). Another thread may reject it; the search then ends
// with "Search rejected".
//
// Memory follows the hits taken, not numHits: callers pass the index's
// document count so that no hit is dropped. With numHits 0 it keeps no hit
// and reads no stored document: it only counts (when asked to).

#include "search/index/LuceneClass.h"
#include "search/index/ScoreDocEx.h"
#include "search/query/HitQueue.h"
#include "search/query/MockScorerVisitor.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnolix {

class ResultCollector : public Lucene::TopDocsCollector
{
public:
    // A hit as the full-text records take it: its place read from the
    // stored fields as it is collected, so that no document outlives it.
    struct PlacedHit
    {
        // Index-wide.
        int32_t doc;
        int32_t bookId;
        double score;
        float occurrences;
        int32_t proximityMatches;
        // Its place in sectionCodes().
        uint32_t section;
        // The stored "ei" and "pi".
        unsigned long long entity;
        unsigned long long paragraph;
    };

    ResultCollector(bool countOccurrences, int32_t numHits);
    ~ResultCollector() override;
    TARNOLIX_LUCENE_CLASS(ResultCollector);

    // Both throw RuntimeException "Search rejected" once rejected.
    void setScorer(const Lucene::ScorerPtr& scorer) override;
    // Throws Exception "Read bookId failed" for a hit whose "bid" reads as
    // 0, and the standard conversion errors for one that does not read.
    void collect(int32_t doc) override;
    void setNextReader(const Lucene::IndexReaderPtr& reader, int32_t docBase) override;
    bool acceptsDocsOutOfOrder() override;

    // The counts below may be read on another thread while the search runs.
    // Distinct books among the hits that entered the queue.
    uint64_t bookCount() const { return m_bookCount.load(); }
    double totalOccurrences() const { return m_occurrenceTotal.load(); }
    // Hits collected so far (getTotalHits, readable during the search).
    int32_t hitCount() const { return m_hitCount.load(); }
    // Any thread; the search stops at its next setScorer or collect.
    void reject() { m_rejected = true; }
    // Before the search: every hit that enters the queue also gets the
    // proximity matches its span-near scorers walked
    // (ScoreDocEx::proximityMatches). Right only while every scorer of the
    // query stands on the hit it is collected for: all clauses required.
    void setCountProximityMatches(bool count) { m_countProximityMatches = count; }
    // Before the search: the stored fields read into each hit's document in
    // place of the book index's (they must name "bid").
    void setHitFields(const Lucene::FieldSelectorPtr& fields) { m_hitFields = fields; }
    // Before the search: every hit is kept as a PlacedHit, in the order
    // collected, instead of in the queue (topDocs then has none); for a
    // collector with room for every hit of the index.
    void setPlaceHits(bool place) { m_placeHits = place; }
    // After the search, on the searching thread.
    std::vector<PlacedHit>& placedHits() { return m_placedHits; }
    // Each distinct section code of the placed hits once, in the order met.
    const std::pmr::deque<std::pmr::wstring>& sectionCodes() const { return m_sectionCodes; }

protected:
    Lucene::TopDocsPtr newTopDocs(Lucene::Collection<Lucene::ScoreDocPtr> results, int32_t start) override;

private:
    void checkRejected() const;
    void placeHit(int32_t absDoc, double score, float occurrences, int32_t proximityMatches,
                  const Lucene::DocumentPtr& document);
    void addOccurrences(float occurrences);
    void noteBook(int32_t bookId);

    const boost::shared_ptr<HitQueue> m_queue;
    const int32_t m_numHits;
    // The weakest hit of a full queue, overwritten in place by a better one;
    // null while the queue has room.
    boost::shared_ptr<ScoreDocEx> m_pqTop;
    int32_t m_docBase = 0;
    Lucene::ScorerWeakPtr m_scorer;
    const bool m_countOccurrences;
    bool m_countProximityMatches = false;
    Lucene::FieldSelectorPtr m_hitFields;
    Lucene::IndexReaderPtr m_reader;
    MockScorerVisitor m_visitor;
    std::atomic<bool> m_rejected{false};
    // The books' and sections' entries, one per book and section of the
    // hits, in a few blocks rather than one allocation each: a large run's
    // collector is freed on another thread, and each of its allocations
    // would wait in the allocator's lists for the next search to sort out.
    std::pmr::monotonic_buffer_resource m_entries;
    std::pmr::set<int32_t> m_bookIds{&m_entries};
    int32_t m_lastBookId = 0;
    bool m_placeHits = false;
    std::vector<PlacedHit> m_placedHits;
    // Stable addresses: the index's keys view them.
    std::pmr::deque<std::pmr::wstring> m_sectionCodes{&m_entries};
    std::pmr::unordered_map<std::wstring_view, uint32_t> m_sectionIndex{&m_entries};
    std::atomic<uint64_t> m_bookCount{0};
    std::atomic<double> m_occurrenceTotal{0};
    std::atomic<int32_t> m_hitCount{0};
};

// Which documents match, one bit per document of the index.
class FastContainsCollector : public Lucene::Collector
{
public:
    explicit FastContainsCollector(int32_t numHits);
    ~FastContainsCollector() override;
    TARNOLIX_LUCENE_CLASS(FastContainsCollector);

    void setScorer(const Lucene::ScorerPtr& scorer) override;
    // Throws Exception "FastContainsCollector: doc number > num hits" for a
    // document outside the bits.
    void collect(int32_t doc) override;
    void setNextReader(const Lucene::IndexReaderPtr& reader, int32_t docBase) override;
    bool acceptsDocsOutOfOrder() override;

    // `doc` is index-wide; false outside 0..numHits - 1.
    bool contains(int32_t doc) const;

private:
    int32_t m_docBase = 0;
    const int32_t m_numHits;
    std::vector<uint64_t> m_bits;
};

} // namespace tarnolix
