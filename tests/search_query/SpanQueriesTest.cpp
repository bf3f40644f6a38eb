/*
 * Checks how parsed query text becomes index terms and proximity matches. The parser hands the
 * queries it builds to a SpanQueries collector, and init() then expands them against an index
 * reader, so the collector has to be attached before parsing and the results are read after
 * init(). The small libraries are written out here, which lets expected terms, fields and
 * positions be worked out from their text. Several tests also read the log, where init() reports
 * its fast count decision and the queries it leaves unexpanded; a MessageLog must therefore exist
 * before the init() it is to observe.
 */
#include "search/query/QueryParser.h"
#include "search/query/SpanQueries.h"
#include "tests/search_query/HitIndex.h"
#include "tests/search_query/LuceneText.h"
#include "tests/support/MessageLog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <stdexcept>

using namespace tarnolix;
using Lucene::newLucene;
using tarnolix::test::HitIndex;
using tarnolix::test::MessageLog;

namespace {

// ExactSearch and Search differ in one setting, whether plain words become prefixes. Counter
// leaves the operator, the merging and the prefix setting at the parser's defaults.
enum class Caller { ExactSearch, Search, Counter };

// The parser as each caller sets it up, reporting to `spans`.
QueryParserPtr parserFor(Caller caller, const HitIndex& index, const std::shared_ptr<SpanQueries>& spans)
{
    const auto parser = newLucene<QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, L"A", index.analyzer);
    parser->setLeadingWildcardAllowed(true);
    parser->setQueryCollector(spans);
    // This is why the same text can give different results below: "rama sita" allows the fast
    // count for ExactSearch but not for Counter, which needs "+rama +sita" for it.
    if (caller != Caller::Counter) {
        parser->setDefaultOperator(QueryParser::Operator::AND);
        parser->setMergeTermsIntoPhrases(true);
        parser->setAnalyzedPrefixTerms(caller == Caller::Search);
    }
    return parser;
}

// The query that parse() returns is dropped; what counts is what the parser reported to the
// collector on the way. The collector outlives the temporary parser because the caller shares its
// ownership.
std::shared_ptr<SpanQueries> expanded(Caller caller, const HitIndex& index, const wchar_t* text,
                                      const SearchScope& scope = {})
{
    const auto spans = std::make_shared<SpanQueries>();
    parserFor(caller, index, spans)->parse(text);
    spans->init(scope, index.reader);
    return spans;
}

// Keeps the order and the repeats of allTerms(), so comparisons with the result check both. A term
// reads as field and text, such as "A:rama".
std::vector<std::string> termTexts(const SpanQueries& spans)
{
    std::vector<std::string> texts;
    for (const Lucene::TermPtr& term : spans.allTerms())
        texts.push_back(utf8(term->toString()));
    return texts;
}

std::vector<std::string> fieldNames(const SpanQueries& spans)
{
    std::vector<std::string> names;
    for (const Lucene::String& field : spans.fields())
        names.push_back(utf8(field));
    return names;
}

// Two segments of two documents each. Index-wide numbers run on across segments, so "radha rama"
// is document 1 and "sita rama x rama sita" is document 2.
const test::Segments kLibrary = {
    {{L"1", L"rama sita krishna"}, {L"2", L"radha rama"}},
    {{L"3", L"sita rama x rama sita"}, {L"4", L"krishna"}},
};

} // namespace

// Runs each row through parsing and init(), then compares the decision twice: as fastFreq()
// returns it and as the log line words it.
TEST(SpanQueries, FastFreqOnlyWhereTheScorersGiveTheCount)
{
    HitIndex index(kLibrary);
    struct Row
    {
        Caller caller;
        const wchar_t* text;
        SearchScope scope;
        bool fastFreq;
    };
    SearchScope category;
    category.categories = {4};
    SearchScope book;
    book.books = {1};
    SearchScope section;
    section.sections = QStringList{QStringLiteral("1.1")};
    // Unlike the category, book and section lists above, searchInBook leaves the fast count
    // enabled; the rows pair it with ExactSearch to show the difference.
    SearchScope oneBook;
    oneBook.searchInBook = 1;
    const Row rows[] = {
        // Plain words stay terms in an exact search (whose text the run
        // quotes) and for the counter.
        {Caller::ExactSearch, L"\"rama sita\"", {}, true},
        {Caller::ExactSearch, L"rama sita", {}, true},
        {Caller::Counter, L"rama", {}, true},
        {Caller::Counter, L"+rama +sita", {}, true},
        {Caller::ExactSearch, L"rama sita", oneBook, true},
        // The plain search makes words prefixes.
        {Caller::Search, L"rama", {}, false},
        {Caller::Counter, L"rama*", {}, false},
        {Caller::Counter, L"r?ma", {}, false},
        {Caller::Counter, L"rama sita", {}, false},
        {Caller::Counter, L"+rama -sita", {}, false},
        {Caller::Counter, L"\"rama sita\"@2", {}, false},
        {Caller::Counter, L"\"rama sita\"/2", {}, false},
        {Caller::ExactSearch, L"\"rama sita\"", category, false},
        {Caller::ExactSearch, L"\"rama sita\"", book, false},
        {Caller::ExactSearch, L"\"rama sita\"", section, false},
    };
    // The elapsed time varies from run to run, so its digits are matched loosely and only the last
    // word is captured.
    const QRegularExpression line(QStringLiteral("^SpanQueries::init: \\d+ms\\. elapsed\\. fast freq (\\w+)$"));
    for (const Row& row : rows) {
        // A fresh log for each row, made before init() runs, so that exactly one info line is
        // expected.
        MessageLog log;
        const auto spans = expanded(row.caller, index, row.text, row.scope);
        EXPECT_EQ(spans->fastFreq(), row.fastFreq) << utf8(row.text);
        const QStringList infos = log.texts(QtInfoMsg);
        ASSERT_EQ(infos.size(), 1) << utf8(row.text);
        const QRegularExpressionMatch match = line.match(infos.first());
        ASSERT_TRUE(match.hasMatch()) << infos.first().toStdString();
        EXPECT_EQ(match.captured(1), row.fastFreq ? "enabled" : "disabled");
    }
}

// The expected lists are ordered: a prefix or wildcard yields its matches in index term order,
// hence radha before rama. A pattern that matches nothing adds neither a term nor a field.
TEST(SpanQueries, ExpandsTermsPrefixesAndWildcardsIntoIndexTerms)
{
    HitIndex index(kLibrary);
    struct Row
    {
        const wchar_t* text;
        std::vector<std::string> terms;
        std::vector<std::string> fields;
    };
    const Row rows[] = {
        // A term stands as often as the query names it.
        {L"rama sita rama", {"A:rama", "A:sita", "A:rama"}, {"A"}},
        {L"ra*", {"A:radha", "A:rama"}, {"A"}},
        {L"r*a", {"A:radha", "A:rama"}, {"A"}},
        {L"s?ta", {"A:sita"}, {"A"}},
        {L"absent*", {}, {}},
        // Phrases name their field only.
        {L"\"rama sita\"", {}, {"E"}},
        {L"krishna \"rama sita\"", {"A:krishna"}, {"A", "E"}},
    };
    for (const Row& row : rows) {
        const auto spans = expanded(Caller::Counter, index, row.text);
        EXPECT_EQ(termTexts(*spans), row.terms) << utf8(row.text);
        EXPECT_EQ(fieldNames(*spans), row.fields) << utf8(row.text);
    }
    // allTerms() repeats a term for each mention, as the first row shows, while terms() groups by
    // field and holds it once: two mentions of rama leave one entry under "A".
    const auto twice = expanded(Caller::Counter, index, L"rama rama");
    EXPECT_EQ(twice->terms().at(L"A").size(), 1u);

    // A wildcard query without "*" or "?" (the parser makes none) adds at
    // most its own term.
    for (const auto& [text, expected] : std::vector<std::pair<const wchar_t*, std::vector<std::string>>>{
             {L"rama", {"A:rama"}}, {L"ram", {}}}) {
        // Filled by hand, without a parser. The text is looked up as a whole term: "ram" gives
        // nothing although "rama" begins with it.
        SpanQueries spans;
        spans.collectWildcard(newLucene<Lucene::WildcardQuery>(newLucene<Lucene::Term>(L"A", text)));
        spans.init({}, index.reader);
        EXPECT_EQ(termTexts(spans), expected) << utf8(text);
    }
}

TEST(SpanQueries, QueriesNotExpandedAreNamedInWarnings)
{
    HitIndex index(kLibrary);
    MessageLog log;
    const auto spans = std::make_shared<SpanQueries>();
    const auto parser = parserFor(Caller::Counter, index, spans);
    // Words of the library such as rama and sita lie within this range, so the empty results below
    // show that it was not expanded, not that nothing matched.
    parser->parse(L"[a TO z]");
    spans->init({}, index.reader);
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{QStringLiteral("termRangeQueries is not empty!!!")});
    EXPECT_TRUE(spans->allTerms().empty());
    EXPECT_TRUE(spans->terms().empty());
    EXPECT_TRUE(spans->fields().empty());

    log.clear();
    const auto all = std::make_shared<SpanQueries>();
    parserFor(Caller::Counter, index, all)->parse(L"*:* [a TO z] rama~0.6");
    all->collectMultiPhrase(newLucene<Lucene::MultiPhraseQuery>());
    all->init({}, index.reader);
    // The warnings come in an order of init()'s own: the multi-phrase query was collected last but
    // is named first.
    EXPECT_EQ(log.texts(QtWarningMsg), (QStringList{QStringLiteral("multiPhraseQueries is not empty!!!"),
                                                    QStringLiteral("matchAllDocsQueries is not empty!!!"),
                                                    QStringLiteral("termRangeQueries is not empty!!!")}));
    // Fuzzy terms are kept but not expanded.
    EXPECT_EQ(all->fuzzyQueries().size(), 1u);
    EXPECT_TRUE(all->allTerms().empty());
}

// A match is a pair of word positions with the end exclusive. In "sita rama x rama sita" the words
// stand at 0 to 4, so the pairs at 0-1 and 3-4 become {0, 2} and {3, 5}. The "@" form accepts
// either order of the words.
TEST(SpanQueries, ProximityMatchesArePositionsByIndexWideDocument)
{
    HitIndex index(kLibrary);
    const auto spans = expanded(Caller::Counter, index, L"\"rama sita\"@0");
    // Document 2 (the first of the second segment) matches twice.
    const auto matches = spans->findSpans(2);
    ASSERT_TRUE(matches);
    EXPECT_EQ(*matches, (SpanQueries::SpanList{{0, 2}, {3, 5}}));
    const auto first = spans->findSpans(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (SpanQueries::SpanList{{0, 2}}));
    EXPECT_FALSE(spans->findSpans(1));
    EXPECT_FALSE(spans->findSpans(3));
    // A number past the last document, 3, gives no match instead of failing.
    EXPECT_FALSE(spans->findSpans(99));
    EXPECT_EQ(fieldNames(*spans), std::vector<std::string>{"A"});

    // The "/" form keeps the order of the words: in document 2 only positions 0-1 read "sita
    // rama", and document 0 has just "rama sita".
    const auto ordered = expanded(Caller::Counter, index, L"\"sita rama\"/0");
    EXPECT_EQ(*ordered->findSpans(2), (SpanQueries::SpanList{{0, 2}}));
    EXPECT_FALSE(ordered->findSpans(0));
}

// Walking the proximity matches of chosen documents only gives each of them
// the lists of the whole walk, across segments and long gaps, and nothing to
// the others.
TEST(SpanQueries, ProximityMatchesOfChosenDocumentsEqualThoseOfTheWholeWalk)
{
    tarnolix::test::Segments segments(3);
    for (int i = 0; i < 180; ++i) {
        std::wstring text = L"krishna";
        if (i % 3 == 0)
            text = L"rama sita";
        // Comes second so that it wins where both conditions hold: document 30 gets the longer
        // text. Numbers divisible by neither 3 nor 10 keep "krishna" and have no match.
        if (i % 10 == 0)
            text = L"sita and rama went, rama sita rama";
        // Sixty documents to a segment: 59 closes the first, 60 opens the second and 120 the
        // third. The lists of chosen documents below rely on this numbering.
        segments[std::size_t(i / 60)].push_back({std::to_wstring(i % 7 + 1), text});
    }
    HitIndex index(segments);
    const int32_t maxDoc = index.reader->maxDoc();

    std::vector<int32_t> all(static_cast<std::size_t>(maxDoc), 0);
    std::iota(all.begin(), all.end(), 0);
    std::vector<int32_t> everySeventh, lastSegment, sparse;
    for (int32_t doc = 0; doc < maxDoc; ++doc) {
        if (doc % 7 == 0)
            everySeventh.push_back(doc);
        if (doc >= 120)
            lastSegment.push_back(doc);
    }
    // Like the other lists this must stay ascending, since binary_search reads it below. It spans
    // the border at 59 and 60 and mixes documents with the words (30, 60, 150) and without them
    // (1, 59, 179).
    sparse = {1, 30, 59, 60, 150, 179};

    for (const wchar_t* query : {L"\"rama sita\"@0", L"\"rama sita\"/0", L"\"sita rama\"@2"}) {
        const auto whole = expanded(Caller::Counter, index, query);
        for (const auto& [name, docs] : std::vector<std::pair<std::string, std::vector<int32_t>>>{
                 {"none", {}}, {"all", all}, {"every seventh", everySeventh}, {"last segment", lastSegment},
                 {"sparse", sparse}}) {
            const auto chosen = std::make_shared<SpanQueries>();
            parserFor(Caller::Counter, index, chosen)->parse(query);
            // The two-step form of init(): terms and fields first, matches later through
            // collectSpans(). Until then even document 0, whose text holds both words, has none.
            chosen->initWithoutSpans({}, index.reader);
            EXPECT_FALSE(chosen->findSpans(0)) << utf8(query) << " " << name;
            chosen->collectSpans(index.reader, docs);
            EXPECT_EQ(fieldNames(*chosen), fieldNames(*whole));
            int found = 0;
            for (int32_t doc = 0; doc < maxDoc; ++doc) {
                const auto expected = whole->findSpans(doc);
                const auto got = chosen->findSpans(doc);
                // Nothing is expected in two cases: the document was not chosen, or it was chosen
                // but the whole walk found no match there.
                if (!std::binary_search(docs.begin(), docs.end(), doc) || !expected) {
                    EXPECT_FALSE(got) << utf8(query) << " " << name << " doc " << doc;
                    continue;
                }
                ASSERT_TRUE(got) << utf8(query) << " " << name << " doc " << doc;
                EXPECT_EQ(*got, *expected) << utf8(query) << " " << name << " doc " << doc;
                ++found;
            }
            // Guards against an empty comparison: if the whole walk had found nothing, the loop
            // above would pass without comparing a single list.
            if (name != "none") {
                EXPECT_GT(found, 0) << utf8(query) << " " << name;
            }
        }
    }
}

// A lone "*" or a one-letter prefix walks the whole vocabulary: the walk
// can be stopped, and each expansion takes a bounded number of terms.
TEST(SpanQueries, ExpansionsAreCappedAndStoppable)
{
    // Words of letters only: waaa, waab, ...
    const auto word = [](int i) {
        // Writes i as three base-26 digits after the "w", so number order is also term order. For
        // 99 the digits are 0, 3 and 21, which gives "wadv".
        return std::wstring{L'w', wchar_t(L'a' + i / 676), wchar_t(L'a' + i / 26 % 26), wchar_t(L'a' + i % 26)};
    };
    std::wstring words;
    for (int i = 0; i < 300; ++i)
        words += L' ' + word(i);
    // The field holds 302 distinct terms: the 300 generated words, rama and wx. Of these 301 begin
    // with "w", well above the limit of 100 set below.
    HitIndex index({{{L"1", words}, {L"2", L"rama wx"}}});

    {
        MessageLog log;
        const auto spans = std::make_shared<SpanQueries>();
        spans->setExpansionLimit(100);
        parserFor(Caller::Counter, index, spans)->parse(L"w* rama");
        spans->init({}, index.reader);
        // The plain term first, then the prefix's first hundred.
        ASSERT_EQ(spans->allTerms().size(), 101u);
        EXPECT_EQ(utf8(spans->allTerms()[0]->text()), "rama");
        // Entry 0 is rama, so entries 1 to 100 are word(0) to word(99): the cap keeps the first
        // terms in index order.
        EXPECT_EQ(spans->allTerms()[100]->text(), word(99));
        EXPECT_EQ(log.texts(QtWarningMsg),
                  QStringList{QStringLiteral("SpanQueries::init: A:w* expands to more than 100 terms; only "
                                             "their occurrences are counted!!!")});
    }
    {
        MessageLog log;
        const auto spans = expanded(Caller::Counter, index, L"*");
        EXPECT_EQ(spans->expansionLimit(), SpanQueries::DefaultExpansionLimit);
        EXPECT_EQ(spans->allTerms().size(), 302u) << "every term, the cap not reached";
        EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty());
    }
    {
        int checks = 0;
        const auto spans = std::make_shared<SpanQueries>();
        parserFor(Caller::Counter, index, spans)->parse(L"w*");
        // The third argument is a callback that init() calls repeatedly while it expands; here it
        // just counts the calls.
        spans->init({}, index.reader, [&checks] { ++checks; });
        EXPECT_GE(checks, 2) << "checked during the walk, not only before it";

        const auto stopped = std::make_shared<SpanQueries>();
        parserFor(Caller::Counter, index, stopped)->parse(L"w*");
        int calls = 0;
        // Throwing on the second call lets the first one pass, so the stop falls within the walk.
        // The exception leaves init() and reaches the caller.
        EXPECT_THROW(stopped->init({}, index.reader,
                                   [&calls] {
                                       if (++calls == 2)
                                           throw std::runtime_error("stop");
                                   }),
                     std::runtime_error);
        // Whatever was gathered before the stop may remain, but it must be fewer than the 300
        // generated words, which shows that the walk was cut short.
        EXPECT_LT(stopped->allTerms().size(), 300u);
    }
}
