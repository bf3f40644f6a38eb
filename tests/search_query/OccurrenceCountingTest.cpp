// Occurrences counted while hits are collected, against a count over the
// analysed text of every hit.
#include "search/index/ScopeQueries.h"
#include "search/index/ScoreDocEx.h"
#include "search/index/StringReader.h"
#include "search/query/CountingQueries.h"
#include "search/query/QueryFactory.h"
#include "search/query/QueryParser.h"
#include "search/query/ResultCollector.h"
#include "tests/search_index/TokenStreamText.h"
#include "tests/search_query/HitIndex.h"
#include "tests/search_query/LuceneText.h"

#include <SpanTermQuery.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace tarnolix;
using Lucene::newLucene;
using tarnolix::test::HitIndex;

namespace {

// One required part of a query: a term when `words` has one entry, else an
// exact phrase, on `field`.
struct Part
{
    // The field also chooses how the text is analysed, since it is passed to the analyzer's
    // tokenStream().
    std::wstring field;
    std::vector<std::wstring> words;
};

// How often `part` occurs in `text` as the index analyses it.
int bruteForceCount(const Lucene::AnalyzerPtr& analyzer, const std::wstring& text, const Part& part)
{
    // One entry per token position. A token with increment 2 first gets an empty entry, so "rama",
    // a removed word and "sita" become three positions and the exact phrase "rama sita" does not
    // match across the gap.
    std::vector<std::wstring> positions;
    for (const test::Token& token :
         test::tokens(analyzer->tokenStream(part.field, newLucene<StringReader>(text)))) {
        for (int32_t gap = 1; gap < token.increment; ++gap)
            positions.emplace_back();
        positions.push_back(token.term);
    }
    int count = 0;
    // The bound adds to start instead of subtracting from the size: the sizes are unsigned, and a
    // text shorter than the phrase would otherwise wrap around. Each start is tried, so
    // overlapping matches count separately.
    for (std::size_t start = 0; start + part.words.size() <= positions.size(); ++start) {
        bool match = true;
        for (std::size_t i = 0; i < part.words.size() && match; ++i)
            match = positions[start + i] == part.words[i];
        count += match ? 1 : 0;
    }
    return count;
}

struct Counted
{
    // Keyed by index-wide document number. A hit without occurrences has an entry of 0, which
    // differs from a document that is no hit.
    std::map<int32_t, float> perHit;
    double total = 0;
};

Counted countWhileCollecting(const HitIndex& index, const Lucene::QueryPtr& query)
{
    // Room for maxDoc() hits means that none is displaced, so the map holds each matching
    // document.
    const auto collector = newLucene<ResultCollector>(true, index.reader->maxDoc());
    index.searcher->search(query, Lucene::FilterPtr(), collector);
    Counted counted;
    counted.total = collector->totalOccurrences();
    const Lucene::TopDocsPtr top = collector->topDocs();
    // The static cast is unchecked and relies on this collector filling its results with
    // ScoreDocEx.
    for (const Lucene::ScoreDocPtr& scoreDoc : top->scoreDocs)
        counted.perHit[scoreDoc->doc] = boost::static_pointer_cast<ScoreDocEx>(scoreDoc)->occurrences;
    return counted;
}

// Segments in which a scorer left standing at the end of one segment would
// sit on a hit's number in the next.
const test::Segments kSegments = {
    {{L"1", L"Rama and Sita went with rama"}, {L"1", L"rama rama rama"}},
    {{L"2", L"krishna"}, {L"2", L"rama sita rama sita krishna"}},
    {{L"3", L"sita rama"}, {L"3", L"Ráma Sita and rama sita, RAMA"}, {L"4", L"sita sita"}},
};

} // namespace

TEST(OccurrenceCounting, TermsAndExactPhrasesCountAsTheTextDoes)
{
    HitIndex index(kSegments);
    // The test needs the segment boundaries; a merged index would not show counts carried from one
    // segment into the next.
    ASSERT_EQ(index.segmentCount(), 3);
    // The position in this flat list is the index-wide document number, because the index takes
    // the documents in the same order.
    std::vector<std::wstring> texts;
    for (const auto& segment : kSegments) {
        for (const auto& document : segment)
            texts.push_back(document.text);
    }

    struct Row
    {
        const wchar_t* query;
        // The expected reading of the query text: quoted words are looked up as a phrase in "E",
        // plain words as terms in "A".
        std::vector<Part> parts;
    };
    const Row rows[] = {
        {L"rama", {{L"A", {L"rama"}}}},
        {L"rama sita", {{L"A", {L"rama"}}, {L"A", {L"sita"}}}},
        {L"sita rama krishna", {{L"A", {L"sita"}}, {L"A", {L"rama"}}, {L"A", {L"krishna"}}}},
        {L"\"rama sita\"", {{L"E", {L"rama", L"sita"}}}},
        {L"\"sita rama\" sita", {{L"E", {L"sita", L"rama"}}, {L"A", {L"sita"}}}},
        {L"\"rama sita\" krishna", {{L"E", {L"rama", L"sita"}}, {L"A", {L"krishna"}}}},
    };
    for (const Row& row : rows) {
        // As the occurrence counter and the exact search parse: every clause
        // required, plain words stay terms.
        const auto parser = newLucene<QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, L"A", index.analyzer);
        // AND turns each clause into a required one, which the expectation below assumes when it
        // drops documents that lack a part.
        parser->setDefaultOperator(QueryParser::Operator::AND);
        const Lucene::QueryPtr parsed = parser->parse(row.query);

        std::map<int32_t, float> expected;
        double expectedTotal = 0;
        for (int32_t doc = 0; doc < int32_t(texts.size()); ++doc) {
            int count = 0;
            // A document is a hit only if each part occurs in it. Document 2, "krishna", has one
            // match for the third row but lacks the other two words, so it must not appear at all.
            bool all = true;
            for (const Part& part : row.parts) {
                const int partCount = bruteForceCount(index.analyzer, texts[std::size_t(doc)], part);
                all = all && partCount > 0;
                // Parts add up even where they share words. In "rama sita rama sita krishna" the
                // query "sita rama" sita gives 1 for the phrase and 2 for the word, 3 together.
                count += partCount;
            }
            if (all) {
                expected[doc] = float(count);
                expectedTotal += count;
            }
        }
        // An empty expectation would agree with a search that finds nothing, and the row would
        // prove nothing.
        ASSERT_FALSE(expected.empty()) << utf8(row.query);

        // Alone, and inside a scope query as the searches run it.
        for (const Lucene::QueryPtr& query : std::vector<Lucene::QueryPtr>{parsed, restrictQueryToScope({}, parsed)}) {
            const Counted counted = countWhileCollecting(index, query);
            EXPECT_EQ(counted.perHit, expected) << utf8(query->toString());
            // The counts are small whole numbers, which a double holds exactly, so comparing for
            // equality is sound.
            EXPECT_EQ(counted.total, expectedTotal) << utf8(query->toString());

            // With room for no hit the collector only counts: the same total,
            // no hit kept.
            const auto countOnly = newLucene<ResultCollector>(true, 0);
            index.searcher->search(query, Lucene::FilterPtr(), countOnly);
            EXPECT_EQ(countOnly->totalOccurrences(), expectedTotal) << utf8(query->toString());
            // hitCount() still counts the matches when there is no room to keep one.
            EXPECT_EQ(countOnly->hitCount(), int32_t(expected.size())) << utf8(query->toString());
            EXPECT_EQ(countOnly->topDocs()->scoreDocs.size(), 0);
            // Books are noted only for hits that enter the queue, and a capacity of 0 lets none
            // in.
            EXPECT_EQ(countOnly->bookCount(), 0u);
        }
    }
}

// Rounding is done once per hit, after its matches are summed. Document 4 has 1.5 and becomes 2,
// while rounding each match first would give 3.
TEST(OccurrenceCounting, ASloppyPhraseAddsItsFrequencyRoundedUp)
{
    // With slop 2 a match one word apart scores 1/2, two words apart 1/3.
    HitIndex index({{{L"1", L"rama x sita"}, {L"2", L"rama x y sita"}},
                    {{L"3", L"rama sita"}, {L"4", L"rama x sita p q r s t rama x sita"}},
                    {{L"5", L"rama x sita p q r s t rama x sita p q r s t rama x sita"}}});
    // The default field is "E", so the sloppy phrase is searched there without naming a field.
    const auto parser = newLucene<QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, L"E", index.analyzer);
    const Counted counted = countWhileCollecting(index, parser->parse(L"\"rama sita\"~2"));
    // 0.5, 0.33, 1, 0.5 + 0.5 and 3 * 0.5.
    EXPECT_EQ(counted.perHit, (std::map<int32_t, float>{{0, 1.f}, {1, 1.f}, {2, 1.f}, {3, 1.f}, {4, 2.f}}));
    // The total sums the rounded values, 1 + 1 + 1 + 1 + 2; the raw frequencies would give only
    // about 4.33.
    EXPECT_EQ(counted.total, 6.0);
}

TEST(OccurrenceCounting, OnlyCountingScorersOnContentFieldsOrWithoutTermsCount)
{
    // Document 0 holds "rama" twice, and that 2 tells a true count from a mere hit in the rows
    // below.
    HitIndex index({{{L"5", L"rama sita rama"}, {L"6", L"rama"}}, {{L"5", L"sita rama"}}});
    const auto term = [](const wchar_t* field, const wchar_t* text) {
        return makeTermQuery(newLucene<Lucene::Term>(field, text));
    };
    // Built word by word and without slop, so it matches "rama" directly followed by "sita": only
    // document 0 of this index.
    const auto phrase = [](const wchar_t* field) {
        const Lucene::PhraseQueryPtr query = makePhraseQuery();
        query->add(newLucene<Lucene::Term>(field, L"rama"));
        query->add(newLucene<Lucene::Term>(field, L"sita"));
        return query;
    };
    // Both clauses are required, so the second one narrows the hits, and any count it added would
    // show up in the expected numbers.
    const auto both = [](const Lucene::QueryPtr& first, const Lucene::QueryPtr& second) {
        const auto query = newLucene<Lucene::BooleanQuery>();
        query->add(first, Lucene::BooleanClause::MUST);
        query->add(second, Lucene::BooleanClause::MUST);
        return query;
    };

    struct Row
    {
        std::string name;
        Lucene::QueryPtr query;
        std::map<int32_t, float> expected;
    };
    // In the "bid" row document 0 must show 2 for its two words in "A"; a counted id term would
    // make it 3. The code "1.1" in the next row is the one the index gives its first document by
    // default.
    const Row rows[] = {
        // Term scorers on fields that name no content add nothing.
        {"bid", both(term(L"A", L"rama"), term(L"bid", L"5")), {{0, 2.f}, {2, 1.f}}},
        {"s", both(term(L"A", L"rama"), term(L"s", L"1.1")), {{0, 2.f}}},
        {"notes term", both(term(L"A", L"sita"), term(L"notes", L"rama")), {{0, 1.f}, {2, 1.f}}},
        // A phrase scorer is no term scorer: counted on any field.
        {"notes phrase", phrase(L"notes"), {{0, 1.f}}},
        // The stock kinds report nothing.
        {"stock", newLucene<Lucene::TermQuery>(newLucene<Lucene::Term>(L"A", L"rama")), {{0, 0.f}, {1, 0.f}, {2, 0.f}}},
    };
    for (const Row& row : rows) {
        const Counted counted = countWhileCollecting(index, row.query);
        // Whole maps are compared, so the stock row also demands that its three hits are found,
        // each with 0.
        EXPECT_EQ(counted.perHit, row.expected) << row.name;
    }

    // A collector that does not count leaves everything at 0.
    const auto quiet = newLucene<ResultCollector>(false, index.reader->maxDoc());
    index.searcher->search(term(L"A", L"rama"), Lucene::FilterPtr(), quiet);
    EXPECT_EQ(quiet->totalOccurrences(), 0.0);
    const Lucene::TopDocsPtr top = quiet->topDocs();
    for (const Lucene::ScoreDocPtr& scoreDoc : top->scoreDocs)
        EXPECT_EQ(boost::static_pointer_cast<ScoreDocEx>(scoreDoc)->occurrences, 0.f);
}

// An optional clause's scorer moves only when a hit is scored, so it can
// stop on a document number of its segment that is a hit's number in the
// next one.
TEST(OccurrenceCounting, NoScorerOfAnEarlierSegmentCountsInALaterOne)
{
    // In the first segment "sita" is at local 2, and in the second "rama" is at local 2, which is
    // document 5. After scoring document 0 the optional scorer rests on local 2.
    HitIndex index({{{L"1", L"rama"}, {L"1", L"krishna"}, {L"1", L"sita"}},
                    {{L"2", L"sita"}, {L"2", L"radha"}, {L"2", L"rama"}}});
    const auto query = newLucene<Lucene::BooleanQuery>();
    query->add(makeTermQuery(newLucene<Lucene::Term>(L"A", L"rama")), Lucene::BooleanClause::MUST);
    query->add(makeTermQuery(newLucene<Lucene::Term>(L"A", L"sita")), Lucene::BooleanClause::SHOULD);
    const Counted counted = countWhileCollecting(index, query);
    // Document 5 has no "sita". If the first segment's resting scorer were still asked, its local
    // number 2 would match the hit's and the count would be 2.
    EXPECT_EQ(counted.perHit, (std::map<int32_t, float>{{0, 1.f}, {5, 1.f}}));
    EXPECT_EQ(counted.total, 2.0);
}

// The counting kinds read, compare, clone and rewrite as the stock kinds do.
TEST(OccurrenceCounting, CountingQueriesStayStockQueriesToEveryoneElse)
{
    const Lucene::TermPtr rama = newLucene<Lucene::Term>(L"A", L"rama");
    const Lucene::TermPtr sita = newLucene<Lucene::Term>(L"A", L"sita");

    const Lucene::TermQueryPtr term = makeTermQuery(rama);
    const auto stockTerm = newLucene<Lucene::TermQuery>(rama);
    EXPECT_EQ(term->toString(), stockTerm->toString());
    // Equality is checked in both directions because each side runs its own equals(), and one
    // class could accept the other without the reverse.
    EXPECT_TRUE(term->equals(stockTerm));
    EXPECT_TRUE(stockTerm->equals(term));
    // The cast gives null if clone() falls back to the stock class, in which case a copied query
    // would stop counting.
    EXPECT_TRUE(boost::dynamic_pointer_cast<CountingTermQuery>(term->clone()));

    const Lucene::PhraseQueryPtr phrase = makePhraseQuery();
    phrase->add(rama);
    phrase->add(sita);
    // A slop other than the default shows that the clone copies it; it must reappear as ~3 in the
    // text below.
    phrase->setSlop(3);
    const auto phraseCopy = boost::dynamic_pointer_cast<CountingPhraseQuery>(phrase->clone());
    ASSERT_TRUE(phraseCopy);
    EXPECT_EQ(utf8(phraseCopy->toString()), "A:\"rama sita\"~3");
    EXPECT_TRUE(phraseCopy->equals(phrase));

    // A Collection in Lucene++ is a handle without storage until newInstance() creates it, so
    // add() needs this first.
    auto clauses = Lucene::Collection<Lucene::SpanQueryPtr>::newInstance();
    clauses.add(newLucene<Lucene::SpanTermQuery>(rama));
    clauses.add(newLucene<Lucene::SpanTermQuery>(sita));
    // The arguments after the clauses are the slop, 2, and the demand that the clauses match in
    // the given order; both show in the query's text as "2, 1".
    const Lucene::SpanNearQueryPtr near = makeSpanNearQuery(clauses, 2, true);
    near->setBoost(2);
    const auto nearCopy = boost::dynamic_pointer_cast<CountingSpanNearQuery>(near->clone());
    ASSERT_TRUE(nearCopy);
    EXPECT_EQ(nearCopy->toString(), near->toString());
    EXPECT_TRUE(nearCopy->equals(near));
    // The boost of 2 is written as ^2.0 at the end.
    EXPECT_EQ(utf8(near->toString()), "spanNear([A:rama, A:sita], 2, 1)^2.0");

    // A span-near query counts as its scorer's frequency says: a fraction
    // per match, rounded up per hit.
    HitIndex index({{{L"1", L"rama sita"}, {L"2", L"sita rama"}}, {{L"3", L"rama x x sita"}}});
    const Counted counted = countWhileCollecting(index, near);
    // Document 1 has the words in reverse order and is no hit. Document 2 has two words in
    // between, just within slop 2, and its fraction rounds up to 1. The boost leaves the counts
    // alone.
    EXPECT_EQ(counted.perHit, (std::map<int32_t, float>{{0, 1.f}, {2, 1.f}}));
}

// A span-near scorer walks every proximity match of a hit to score it: it
// hands the collector their number, the same as a walk over the query's
// spans, and scores as the stock query does.
TEST(OccurrenceCounting, SpanNearScorersGiveEachHitItsProximityMatches)
{
    // The texts repeat the pair, reverse it, spread it out and leave one word missing, so the
    // number of matches changes with slop and order.
    HitIndex index({{{L"1", L"rama sita rama sita"}, {L"1", L"sita"}, {L"1", L"rama x sita x x rama sita"}},
                    {{L"2", L"sita rama"}, {L"2", L"krishna rama sita krishna"}},
                    {{L"3", L"rama"}, {L"3", L"rama sita sita rama rama sita"}}});
    // Each call builds a new list with new clauses, so the stock query and the counting one share
    // no objects.
    const auto clauses = [] {
        auto list = Lucene::Collection<Lucene::SpanQueryPtr>::newInstance();
        list.add(newLucene<Lucene::SpanTermQuery>(newLucene<Lucene::Term>(L"A", L"rama")));
        list.add(newLucene<Lucene::SpanTermQuery>(newLucene<Lucene::Term>(L"A", L"sita")));
        return list;
    };
    // Places the span query beneath a Boolean query, where its scorer is no longer the top one.
    // Each match contains "rama", so the extra clause removes no hit and the expected counts still
    // hold.
    const auto withRama = [](const Lucene::QueryPtr& near) {
        const auto query = newLucene<Lucene::BooleanQuery>();
        query->add(near, Lucene::BooleanClause::MUST);
        query->add(makeTermQuery(newLucene<Lucene::Term>(L"A", L"rama")), Lucene::BooleanClause::MUST);
        return query;
    };
    struct Hit
    {
        int32_t matches;
        double score;
    };
    const auto collect = [&index](const Lucene::QueryPtr& query, bool countMatches) {
        const auto collector = newLucene<ResultCollector>(false, index.reader->maxDoc());
        // Has to be set before the search, as the matches are counted while hits are scored.
        // Occurrence counting stays off, being a separate switch.
        collector->setCountProximityMatches(countMatches);
        index.searcher->search(query, Lucene::FilterPtr(), collector);
        std::map<int32_t, Hit> hits;
        const Lucene::TopDocsPtr top = collector->topDocs();
        for (const Lucene::ScoreDocPtr& scoreDoc : top->scoreDocs) {
            const auto& hit = static_cast<const ScoreDocEx&>(*scoreDoc);
            hits[hit.doc] = {hit.proximityMatches, hit.score};
        }
        return hits;
    };

    for (const bool inOrder : {true, false}) {
        for (const int32_t slop : {0, 1, 3}) {
            const std::string name = "slop " + std::to_string(slop) + (inOrder ? " in order" : "");
            const auto stock = newLucene<Lucene::SpanNearQuery>(clauses(), slop, inOrder);
            std::map<int32_t, int32_t> expected;
            // The spans are taken over the whole reader, so doc() gives index-wide numbers that
            // compare directly with those of the hits. Each next() is one match, and a document
            // with several comes up several times.
            const Lucene::SpansPtr spans = stock->getSpans(index.reader);
            while (spans->next())
                ++expected[spans->doc()];
            ASSERT_FALSE(expected.empty()) << name;

            const Lucene::QueryPtr near = makeSpanNearQuery(clauses(), slop, inOrder);
            // Each pair runs the same shape twice, once with the counting query and once with the
            // stock one: alone, under a Boolean query and under a scope query.
            const std::pair<Lucene::QueryPtr, Lucene::QueryPtr> pairs[] = {
                {near, stock}, {withRama(near), withRama(stock)},
                {restrictQueryToScope({}, near), restrictQueryToScope({}, stock)}};
            for (const auto& [query, stockQuery] : pairs) {
                const std::map<int32_t, Hit> counted = collect(query, true);
                // The stock run supplies the scores to compare with and leaves match counting off.
                const std::map<int32_t, Hit> plain = collect(stockQuery, false);
                std::map<int32_t, int32_t> matches;
                for (const auto& [doc, hit] : counted)
                    matches[doc] = hit.matches;
                // Comparing whole maps also catches a hit that the spans do not have and a span
                // document that is missing from the hits.
                EXPECT_EQ(matches, expected) << name << " " << utf8(query->toString());
                // Asserted before the loop, which looks up each stock hit in the counted map; at()
                // throws when a document is missing.
                ASSERT_EQ(counted.size(), plain.size()) << name;
                for (const auto& [doc, hit] : plain) {
                    // Compared within a few units in the last place, since the scores come from
                    // floating-point sums.
                    EXPECT_DOUBLE_EQ(counted.at(doc).score, hit.score) << name << " doc " << doc;
                    // A hit's match number stays 0 unless the collector was told to count.
                    EXPECT_EQ(hit.matches, 0) << "not asked for: " << name;
                }
            }
        }
    }
}
