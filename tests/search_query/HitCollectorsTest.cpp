/*
 * Checks how a bounded queue ranks hits and how two collectors gather them from a segmented index.
 * Most tests build a small in-memory index and either run a real searcher over it or feed hits by
 * hand in a chosen order, so that ties, displaced hits and returns to an earlier segment can be
 * staged. A collector gets its settings first, then reader, scorer and hits, and only then is
 * asked for its results. Document numbers passed to the hand-driven search and found in results
 * are index-wide, while the collectors receive segment-local ones plus a base.
 */
#include "core/Exception.h"
#include "search/index/ScoreDocEx.h"
#include "search/query/HitQueue.h"
#include "search/query/QueryFactory.h"
#include "search/query/ResultCollector.h"
#include "tests/search_query/HitIndex.h"
#include "tests/support/HeapBytes.h"

#include <Similarity.h>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stdexcept>
#include <thread>

using namespace tarnolix;
using Lucene::newLucene;
using tarnolix::test::HitIndex;

namespace {

// A scorer standing on one document with a score the test chooses.
class FixedScorer : public Lucene::Scorer
{
public:
    FixedScorer()
        : Lucene::Scorer(Lucene::Similarity::getDefault())
    {
    }
    double score() override { return value; }
    int32_t docID() override { return doc; }
    // The scorer does not move by itself: whoever drives it writes the document and the score
    // directly, and iteration reports the end at once.
    int32_t nextDoc() override { return NO_MORE_DOCS; }
    int32_t advance(int32_t) override { return NO_MORE_DOCS; }

    double value = 1;
    // -1 is Lucene's position of a scorer that has not yet reached a document.
    int32_t doc = -1;
};

Lucene::ScoreDocPtr hit(int32_t doc, double score)
{
    return newLucene<ScoreDocEx>(doc, score);
}

// Keeps the order of the result list, so a comparison with a plain vector checks the ranking as
// well as the set of documents.
std::vector<int32_t> docsOf(const Lucene::TopDocsPtr& topDocs)
{
    std::vector<int32_t> docs;
    for (const Lucene::ScoreDocPtr& scoreDoc : topDocs->scoreDocs)
        docs.push_back(scoreDoc->doc);
    return docs;
}

Lucene::QueryPtr termQuery(const wchar_t* field, const wchar_t* text)
{
    return makeTermQuery(newLucene<Lucene::Term>(field, text));
}

// Drives a collector by hand over the segments of an index: the hits come
// in the order the test gives, index-wide numbers.
class ManualSearch
{
public:
    ManualSearch(const Lucene::IndexReaderPtr& reader, const Lucene::CollectorPtr& collector)
        : m_collector(collector)
        , m_scorer(newLucene<FixedScorer>())
    {
        // Each segment's base is the sum of maxDoc() over the segments before it. Two segments of
        // two documents get the bases 0 and 2.
        int32_t base = 0;
        for (const Lucene::IndexReaderPtr& segment : reader->getSequentialSubReaders()) {
            m_segments.push_back({segment, base});
            base += segment->maxDoc();
        }
    }

    void collect(int32_t doc, double score)
    {
        // Walking from the last segment back, the first base not above the number belongs to its
        // segment. With bases 0 and 2, document 3 lands in the second segment as local number 1. A
        // negative number matches no segment and is dropped silently.
        for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
            if (doc >= it->second) {
                // The reader is announced again for each hit, even when the segment has not
                // changed, and an earlier segment may come back. Reader and scorer must both be
                // set before the hit, the order a Lucene searcher keeps.
                m_collector->setNextReader(it->first, it->second);
                m_collector->setScorer(m_scorer);
                m_scorer->value = score;
                // The scorer stands on the segment-local number, the same one that collect() is
                // given. Both fields are filled before that call because the collector may read
                // them during it.
                m_scorer->doc = doc - it->second;
                m_collector->collect(doc - it->second);
                return;
            }
        }
    }

private:
    Lucene::CollectorPtr m_collector;
    // Kept under its concrete type so that the score and the document can be written; the
    // collector sees it only as a Scorer.
    boost::shared_ptr<FixedScorer> m_scorer;
    std::vector<std::pair<Lucene::IndexReaderPtr, int32_t>> m_segments;
};

} // namespace

TEST(HitQueue, OrdersByScoreThenDocumentAndGrowsWithWhatItHolds)
{
    // The second argument false asks for a queue without sentinels, so it starts at size 0
    // whatever its capacity.
    const auto queue = newLucene<HitQueue>(1000000, false);
    EXPECT_EQ(queue->size(), 0);
    EXPECT_FALSE(queue->top());
    EXPECT_LT(queue->capacity(), 16u) << "nothing is reserved for the capacity";

    for (const auto& [doc, score] : std::vector<std::pair<int32_t, double>>{
             {7, 2.0}, {3, 1.0}, {5, 2.0}, {1, 3.0}, {9, 1.0}, {4, 2.0}})
        queue->add(hit(doc, score));
    EXPECT_EQ(queue->size(), 6);
    EXPECT_LT(queue->capacity(), 16u);
    // The weakest first: lowest score, among equal scores the highest doc.
    std::vector<std::pair<int32_t, double>> popped;
    while (!queue->empty()) {
        const Lucene::ScoreDocPtr least = queue->pop();
        popped.emplace_back(least->doc, least->score);
    }
    // Documents 7, 5 and 4 share the score 2.0 and leave in that order: on a tie the larger number
    // counts as weaker, so the smaller one is kept longest.
    EXPECT_EQ(popped, (std::vector<std::pair<int32_t, double>>{
                          {9, 1.0}, {3, 1.0}, {7, 2.0}, {5, 2.0}, {4, 2.0}, {1, 3.0}}));
    // An empty queue answers pop() with a null pointer and does not throw.
    EXPECT_FALSE(queue->pop());

    // A full queue refuses add; addOverflow replaces a weaker top.
    const auto small = newLucene<HitQueue>(2, false);
    small->add(hit(1, 1.0));
    small->add(hit(2, 2.0));
    EXPECT_THROW(small->add(hit(3, 3.0)), Lucene::IndexOutOfBoundsException);
    // addOverflow hands back whichever hit lost. 0.5 is below the top's 1.0, so the new hit itself
    // returns; 3.0 beats it, so document 1 returns and documents 2 and 5 remain.
    EXPECT_EQ(small->addOverflow(hit(4, 0.5))->doc, 4);
    EXPECT_EQ(small->addOverflow(hit(5, 3.0))->doc, 1);
    EXPECT_EQ(small->top()->doc, 2);

    // Sentinels fill a prepopulated queue, below every real hit.
    const auto sentinels = newLucene<HitQueue>(3, true);
    ASSERT_EQ(sentinels->size(), 3);
    EXPECT_EQ(sentinels->top()->doc, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(sentinels->top()->score, -std::numeric_limits<double>::infinity());
    // The pointer refers to the element inside the queue, so writing through it changes a queued
    // hit in place. The order is stale until updateTop() sifts the element and returns the new
    // top.
    const auto top = sentinels->top();
    top->doc = 8;
    top->score = 0.1;
    EXPECT_NE(sentinels->updateTop()->doc, 8);
    // Two sentinels are still weaker than the score 0.1, so two pops remove them before document 8
    // comes out.
    sentinels->pop();
    sentinels->pop();
    EXPECT_EQ(sentinels->pop()->doc, 8);
}

TEST(ResultCollector, EqualScoresKeepTheSmallerIndexWideDocument)
{
    // Documents 0 and 1 form the first segment and 2 and 3 the second, so each book id is the
    // document number plus one.
    HitIndex index({{{L"1", L"rama"}, {L"2", L"rama"}}, {{L"3", L"rama"}, {L"4", L"rama"}}});
    ASSERT_EQ(index.segmentCount(), 2);

    // Out of order, as a collector that accepts any order may get them.
    const auto collector = newLucene<ResultCollector>(false, 2);
    ManualSearch search(index.reader, collector);
    // Documents 3 and 1 fill the two places. Document 2 then ties with 3 and displaces it because
    // its index-wide number is smaller, although its local number 0 says nothing about that.
    search.collect(3, 1.0);
    search.collect(1, 1.0);
    search.collect(2, 1.0);
    // The queue is full with 1 and 2: a later hit of the same score and a
    // larger number is counted but not taken, nor is its book.
    search.collect(3, 1.0);
    // The total counts calls to collect(), so document 3 adds two to it.
    EXPECT_EQ(collector->getTotalHits(), 4);
    // A book stays counted after its hit has been displaced: book 4 came in with document 3 and
    // remains.
    EXPECT_EQ(collector->bookCount(), 3u) << "books 4, 2 and 3 entered the queue at some time";
    const Lucene::TopDocsPtr top = collector->topDocs();
    EXPECT_EQ(docsOf(top), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(top->totalHits, 4);

    // A better score takes the place of the weakest.
    const auto better = newLucene<ResultCollector>(false, 2);
    ManualSearch second(index.reader, better);
    second.collect(0, 1.0);
    second.collect(1, 1.0);
    // The places hold 0 and 1 at score 1.0, so document 3 with 2.0 pushes out 1, the larger number
    // of the tie. Document 2 then ties with 0 and is refused.
    second.collect(3, 2.0);
    second.collect(2, 1.0);
    EXPECT_EQ(docsOf(better->topDocs()), (std::vector<int32_t>{3, 0}));
}

TEST(ResultCollector, GathersHitsBooksAndStoredDocuments)
{
    HitIndex index({{{L"5", L"rama sita"}, {L"6", L"krishna"}}, {{L"5", L"rama"}, {L"7", L"rama rama"}}});
    // Each call searches with a new collector, so the later request for a partial list does not
    // depend on results already taken from the first.
    const auto search = [&] {
        const auto collector = newLucene<ResultCollector>(false, index.reader->maxDoc());
        index.searcher->search(termQuery(L"A", L"rama"), Lucene::FilterPtr(), collector);
        return collector;
    };
    const auto collector = search();
    EXPECT_EQ(collector->getTotalHits(), 3);
    EXPECT_EQ(collector->bookCount(), 2u);
    // The first constructor argument turns occurrence counting on. It is false here, so the total
    // stays 0 although the word occurs four times.
    EXPECT_EQ(collector->totalOccurrences(), 0.0);
    const Lucene::TopDocsPtr top = collector->topDocs();
    ASSERT_EQ(top->scoreDocs.size(), 3);
    EXPECT_EQ(top->getMaxScore(), top->scoreDocs[0]->score);
    for (const Lucene::ScoreDocPtr& scoreDoc : top->scoreDocs) {
        const auto hit = boost::dynamic_pointer_cast<ScoreDocEx>(scoreDoc);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->occurrences, 0.0f) << "no counting asked";
        ASSERT_TRUE(hit->document);
        EXPECT_EQ(std::to_wstring(hit->bookId), hit->document->get(L"bid"));
        // The section codes differ for each document, so equal codes prove that the attached
        // document is the hit's own and not the one with the same local number in the other
        // segment.
        EXPECT_EQ(index.reader->document(hit->doc)->get(L"s"), hit->document->get(L"s"));
    }

    // Asked from the second hit on, the best score is still the maximum.
    const Lucene::TopDocsPtr rest = search()->topDocs(1);
    // Starting at index 1 leaves out the best hit: two of three remain, while the maximum score
    // and the total still describe the whole search.
    EXPECT_EQ(rest->scoreDocs.size(), 2);
    EXPECT_EQ(rest->getMaxScore(), top->getMaxScore());
    EXPECT_EQ(rest->totalHits, 3);
    {
        const auto none = newLucene<ResultCollector>(true, index.reader->maxDoc());
        index.searcher->search(termQuery(L"A", L"nothing"), Lucene::FilterPtr(), none);
        EXPECT_EQ(none->topDocs()->scoreDocs.size(), 0);
        EXPECT_EQ(none->bookCount(), 0u);
    }
}

TEST(ResultCollector, BadBookIdsEndTheSearch)
{
    struct Row
    {
        const wchar_t* bid;
        std::string error;
    };
    // The id is read as a leading integer and zero is refused, also when written as -0. The other
    // rows fail in std::stoi: two hold no number and 99999999999 exceeds an int. The text "stoi"
    // is the standard library's own message, so these rows depend on the library in use.
    const Row rows[] = {
        {L"0", "Read bookId failed"},
        {L"  -0x", "Read bookId failed"},
        {L"x1", "stoi"},
        {L"", "stoi"},
        {L"99999999999", "stoi"},
    };
    for (const Row& row : rows) {
        // The first document has a good id, which shows that one bad id among the hits is enough
        // to end the search.
        HitIndex index(test::Segments{{{L"3", L"rama"}, {row.bid, L"rama"}}});
        const auto collector = newLucene<ResultCollector>(false, index.reader->maxDoc());
        // The placeholder equals none of the expected texts, so a search that ends normally fails
        // the row.
        std::string error = "<nothing thrown>";
        try {
            index.searcher->search(termQuery(L"A", L"rama"), Lucene::FilterPtr(), collector);
        } catch (const Exception& e) {
            error = e.what();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, row.error) << "bid: " << Lucene::StringUtils::toUTF8(row.bid);
    }
    // A leading sign and white space read, the number ends at a non-digit.
    HitIndex index(test::Segments{{{L" +12abc", L"rama"}}});
    const auto collector = newLucene<ResultCollector>(false, 1);
    index.searcher->search(termQuery(L"A", L"rama"), Lucene::FilterPtr(), collector);
    const auto top = collector->topDocs();
    ASSERT_EQ(top->scoreDocs.size(), 1);
    EXPECT_EQ(boost::static_pointer_cast<ScoreDocEx>(top->scoreDocs[0])->bookId, 12);
}

TEST(ResultCollector, ARejectedCollectorStopsTheSearch)
{
    HitIndex index({{{L"1", L"rama"}, {L"2", L"rama"}}, {{L"3", L"rama"}}});
    const auto message = [&](const Lucene::CollectorPtr& collector) -> std::string {
        try {
            index.searcher->search(termQuery(L"A", L"rama"), Lucene::FilterPtr(), collector);
        } catch (const Lucene::RuntimeException& e) {
            return Lucene::StringUtils::toUTF8(e.getError());
        }
        return "<nothing thrown>";
    };

    const auto before = newLucene<ResultCollector>(true, index.reader->maxDoc());
    before->reject();
    EXPECT_EQ(message(before), "Search rejected");
    // The rejection takes effect before a hit is counted or a book is noted.
    EXPECT_EQ(before->getTotalHits(), 0);
    EXPECT_EQ(before->bookCount(), 0u);

    // Rejected from another thread while collecting: the next hit throws and
    // so does every later call.
    const auto during = newLucene<ResultCollector>(false, index.reader->maxDoc());
    ManualSearch search(index.reader, during);
    search.collect(0, 1.0);
    // Joining at once makes the rejection visible to this thread before the next hit, so the
    // outcome does not depend on timing.
    std::thread([&] { during->reject(); }).join();
    EXPECT_THROW(search.collect(1, 1.0), Lucene::RuntimeException);
    EXPECT_THROW(during->setScorer(newLucene<FixedScorer>()), Lucene::RuntimeException);
    // Only the hit before the rejection counts: the second call throws before it raises the total.
    EXPECT_EQ(during->getTotalHits(), 1);
}

// Callers ask for as many hits as the index has documents; a search with
// ten hits must not pay for a million.
TEST(ResultCollector, MemoryFollowsTheHitsNotNumHits)
{
    std::vector<test::HitDocument> documents;
    // The ids start at 1 because a book id of 0 would end the search.
    for (int i = 0; i < 10; ++i)
        documents.push_back({std::to_wstring(i + 1), L"rama"});
    HitIndex index({documents});
    const auto query = termQuery(L"A", L"rama");

    const auto heapAfterSearch = [&](int32_t numHits) {
        // The collector is alive when the heap is read.
        const std::size_t before = test::heapBytes();
        const auto collector = newLucene<ResultCollector>(true, numHits);
        index.searcher->search(query, Lucene::FilterPtr(), collector);
        // Read before topDocs() is called, so the result list built there is not part of the
        // measure.
        const std::size_t after = test::heapBytes();
        EXPECT_EQ(collector->getTotalHits(), 10);
        EXPECT_EQ(collector->topDocs()->scoreDocs.size(), 10);
        // The sizes are unsigned: if the heap has shrunk, the plain difference would wrap to a
        // huge number, so 0 is returned.
        return after > before ? after - before : 0;
    };
    heapAfterSearch(10); // warms Lucene's caches
    const std::size_t ten = heapAfterSearch(10);
    const std::size_t million = heapAfterSearch(1000000);
    // A heap of a million slots alone would be 16 MB.
    EXPECT_LT(million, ten + 64 * 1024) << "ten: " << ten << " million: " << million;
}

TEST(ResultCollector, PlacedHitsNameEachSectionOnceInTheOrderMet)
{
    // Codes short enough to live inside their strings and long ones, more
    // of them than any first block of storage holds; each section's
    // documents spread over the index, so that sections come back.
    constexpr int kSections = 1500;
    // Three documents share each section, 1500 apart: section 0 holds documents 0, 1500 and 3000.
    constexpr int kDocuments = 4500;
    const auto codeOf = [](int section) {
        return section % 3 == 0 ? std::to_wstring(section)
                                : L"12." + std::to_wstring(section) + L".paragraphs.of.a.long.section.code";
    };
    std::vector<test::HitDocument> documents;
    for (int doc = 0; doc < kDocuments; ++doc) {
        // Book, unit and paragraph are all computed from the document number, so a hit with values
        // from a wrong document shows up below. Document 10 gets book 4, unit 10 and paragraph 20.
        documents.push_back({std::to_wstring(1 + doc % 7), L"rama", codeOf(doc % kSections), std::to_wstring(doc),
                             std::to_wstring(doc * 2)});
    }
    HitIndex index({documents});
    const Lucene::IndexReaderPtr& reader = index.reader;
    const auto collector = newLucene<ResultCollector>(false, reader->maxDoc());
    // Set before the first hit, since the places are gathered while hits are collected.
    collector->setPlaceHits(true);
    ManualSearch search(reader, collector);
    // Backwards, then forwards: each code is met first in the backward walk.
    std::vector<int32_t> order;
    // This walk covers documents 4499 down to 2250. That is more than 1500 documents in a row, so
    // it meets each section, beginning with 1499; the forward walk adds no new code.
    for (int32_t doc = kDocuments - 1; doc >= kDocuments / 2; --doc)
        order.push_back(doc);
    for (int32_t doc = 0; doc < kDocuments / 2; ++doc)
        order.push_back(doc);
    for (const int32_t doc : order)
        search.collect(doc, 1.0);

    const auto& codes = collector->sectionCodes();
    ASSERT_EQ(codes.size(), std::size_t(kSections));
    std::vector<std::wstring> firstMet;
    std::set<int> seen;
    for (const int32_t doc : order) {
        // insert() reports true only for a section not seen before, which rebuilds the order of
        // first meeting independently of the collector.
        if (seen.insert(doc % kSections).second)
            firstMet.push_back(codeOf(doc % kSections));
    }
    for (std::size_t i = 0; i < codes.size(); ++i)
        ASSERT_EQ(std::wstring(codes[i]), firstMet[i]) << i;

    // Placed hits stand in the order they were collected, not by score, so entry i belongs to
    // order[i].
    const std::vector<ResultCollector::PlacedHit>& hits = collector->placedHits();
    ASSERT_EQ(hits.size(), order.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const int32_t doc = order[i];
        ASSERT_EQ(hits[i].doc, doc);
        // A hit refers to its section by an index into the code list. The bound is asserted first
        // because the next check uses it as a subscript.
        ASSERT_LT(hits[i].section, codes.size());
        ASSERT_EQ(std::wstring(codes[hits[i].section]), codeOf(doc % kSections)) << "document " << doc;
        EXPECT_EQ(hits[i].bookId, 1 + doc % 7);
        EXPECT_EQ(hits[i].entity, unsigned(doc));
        EXPECT_EQ(hits[i].paragraph, unsigned(doc * 2));
    }
    EXPECT_EQ(collector->bookCount(), 7u);
}

TEST(FastContainsCollector, MarksTheMatchesOfEverySegment)
{
    HitIndex index({{{L"1", L"rama"}, {L"2", L"sita"}}, {{L"3", L"sita rama"}, {L"4", L"krishna"}}});
    const int32_t maxDoc = index.reader->maxDoc();
    const auto collector = newLucene<FastContainsCollector>(maxDoc);
    index.searcher->search(termQuery(L"A", L"rama"), Lucene::FilterPtr(), collector);
    std::vector<bool> marked;
    // The probes go one step beyond both ends, -1 and maxDoc, where contains() must answer false
    // and not fail.
    for (int32_t doc = -1; doc <= maxDoc; ++doc)
        marked.push_back(collector->contains(doc));
    EXPECT_EQ(marked, (std::vector<bool>{false, true, false, true, false, false}));

    // The document numHits - docBase of the last segment is past the end.
    const auto small = newLucene<FastContainsCollector>(3);
    // With base 2 and room for three documents, local 0 is number 2, the last one allowed. Local 1
    // becomes 3, equal to the size, and is refused.
    small->setNextReader(index.reader->getSequentialSubReaders()[1], 2);
    small->collect(0);
    EXPECT_TRUE(small->contains(2));
    try {
        small->collect(1);
        ADD_FAILURE() << "nothing thrown";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "FastContainsCollector: doc number > num hits");
    }
    small->setNextReader(index.reader->getSequentialSubReaders()[0], 0);
    // With base 0 a local -1 gives a negative number, so the lower bound is checked as well as the
    // upper one.
    EXPECT_THROW(small->collect(-1), Exception);
    EXPECT_FALSE(small->contains(3));
}
