// The word-by-word searcher on the word library's word-by-word index:
// each mode's field and query and who counts, hits and occurrences equal to
// a count over the fixture's own pairs, the grouping by original word and
// translation, and the runs that fail.
#include "core/Exception.h"
#include "search/searchers/GlossarySearchRecords.h"
#include "search/searchers/WordByWordSearcher.h"
#include "tests/search_run/WordLibrary.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <LuceneHeaders.h>

#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace tarnolix;
using namespace tarnolix::test;
using C = TarnolixConstants;

namespace {

// Runs of blanks give no empty words, so a padded text counts the same as a tidy one.
QStringList wordsOf(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Occurrences per hit pair (index into wordPairs) of a query, counted by
// hand: `matches` tells whether a word of the searched side is one of the
// query's terms.
struct WordByWordExpected
{
    // Only pairs that hit have a key, so the map can be compared directly with what hitsOf reads
    // from a run.
    std::map<std::size_t, int> hits; // pair -> occurrences
    int total = 0;
};

// Works out the expected result from the fixture's texts alone, without the index. An empty
// `books` means every book the library still holds. With `whole` the full text must equal the
// tokens and `matches` is not used.
WordByWordExpected bruteForce(bool original, const QStringList& tokens, const std::function<bool(const QString&, const QString&)>& matches,
                    const std::set<int>& books = {}, bool whole = false)
{
    WordByWordExpected expected;
    const auto& pairs = wordPairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // The removed book's pair is in the index too, so a run that returned it would differ from
        // this count.
        if (pairs[i].book == kRemovedBook || (!books.empty() && !books.count(pairs[i].book)))
            continue;
        const QStringList words = wordsOf(original ? pairs[i].original : pairs[i].translation);
        if (whole) {
            // Compares the word lists in full: "dharma" hits the three pairs with just that word,
            // but neither "dharma ksetre" nor "dharma dharma". A hit counts 1 however many tokens
            // it has.
            if (words == tokens)
                expected.hits[i] = 1;
            continue;
        }
        // Every token must match some word; each matching word counts once.
        bool all = true;
        for (const QString& token : tokens)
            all = all && std::any_of(words.begin(), words.end(), [&](const QString& w) { return matches(w, token); });
        if (!all)
            continue;
        int occurrences = 0;
        // The bool adds 0 or 1 for each word, so a word that fits several tokens is still one
        // occurrence: "adharma" against "arma" and "dharm" gives 1. A repeated word counts each
        // time: "dharma dharma" against "dharma" gives 2.
        for (const QString& w : words)
            occurrences += std::any_of(tokens.begin(), tokens.end(), [&](const QString& t) { return matches(w, t); });
        expected.hits[i] = occurrences;
    }
    for (const auto& [pair, occurrences] : expected.hits)
        expected.total += occurrences;
    return expected;
}

class WordByWordSearcherTest : public WordLibraryTest
{
protected:
    // Settings with only the original side filled in; the mode decides which field and kind of
    // query are used.
    static std::shared_ptr<WBWSearchSettings> original(const char* text, C::OriginalChoise mode)
    {
        auto made = std::make_shared<WBWSearchSettings>(C::English);
        made->setOriginalQuery(QString::fromUtf8(text));
        made->setOriginalChoise(mode);
        return made;
    }
    // Settings with only the translation side filled in; no mode is set, as the mode belongs to
    // the original side.
    static std::shared_ptr<WBWSearchSettings> translation(const char* text)
    {
        auto made = std::make_shared<WBWSearchSettings>(C::English);
        made->setTranslationQuery(QString::fromUtf8(text));
        return made;
    }

    // Returns the error the run signalled, or an empty string if it signalled none.
    static QString search(WordByWordSearcher& searcher, SearchSettingsConstPtr with) { return searchOnPool(searcher, with); }

    // Null when the searcher holds no results or results of another kind, so check it before use.
    static std::shared_ptr<WBWSearchResults> results(const WordByWordSearcher& searcher)
    {
        return std::dynamic_pointer_cast<WBWSearchResults>(searcher.searchResults());
    }

    // The fixture pair of each hit (by its stored texts) with the hit's count.
    static std::map<std::size_t, int> hitsOf(const WBWSearchResults& found)
    {
        // Walks origin, translation and item down to each hit and finds its pair by section code
        // and both texts. The section is needed because "dharma" with "duty" stands in 1.1, 1.2
        // and 9.1.
        std::map<std::size_t, int> hits;
        const auto& pairs = wordPairs();
        for (const auto& origin : found.origins()) {
            for (const auto& translated : origin->translations) {
                for (const auto& item : translated->items) {
                    const QString code = item->section()->code();
                    for (std::size_t i = 0; i < pairs.size(); ++i) {
                        if (code == QLatin1String(pairs[i].section) && origin->text == QString::fromUtf8(pairs[i].original)
                            && translated->text == QString::fromUtf8(pairs[i].translation)
                            && !hits.count(i)) {
                            // Each pair is claimed once. A hit that fits no free pair is left out
                            // of the map, and the separate check of the number of items reveals
                            // it.
                            hits[i] = int(item->freq());
                            break;
                        }
                    }
                }
            }
        }
        return hits;
    }

};

bool sameWord(const QString& word, const QString& token)
{
    return word == token;
}

// Each case is checked twice: first the query that createQuery builds, then a full run on a pool
// thread, whose hits, sums and order are held against the brute-force count.
TEST_F(WordByWordSearcherTest, EachModeItsFieldQueryAndCounterAndBruteForceCounts)
{
    const auto contains = [](const QString& word, const QString& token) { return word.contains(token); };
    const auto startsWith = [](const QString& word, const QString& token) { return word.startsWith(token); };
    struct Case
    {
        const char* what;
        std::shared_ptr<WBWSearchSettings> settings;
        const wchar_t* field;
        const char* queryShape; // the query's text after the language clause
        // True for the unscoped exact and translation queries; false for the wildcard and prefix
        // queries and for those limited to a book or category.
        bool collectorCounts;
        WordByWordExpected expected;
    };
    // The scope becomes a required clause between the language and the word, and it also switches
    // countOccurrences off, so the same word is tested both ways.
    auto inBook1 = original("dharma", C::ExactWord);
    inBook1->setBooks({1});
    // Only book 2 is in category 6, so the expected count is taken over book 2.
    auto inCategory6 = original("dharma", C::ExactWord);
    inCategory6->setCategories({6});
    const Case cases[] = {
        {"exact word", original("dharma", C::ExactWord), L"cts1Ewwo", "+cts1Ewwo:dharma", true,
         bruteForce(true, {"dharma"}, sameWord)},
        {"exact word, two words", original("dharma ksetre", C::ExactWord), L"cts1Ewwo",
         "+(+cts1Ewwo:dharma +cts1Ewwo:ksetre)", true, bruteForce(true, {"dharma", "ksetre"}, sameWord)},
        {"exact", original("dharma", C::Exact), L"cts1Ewwo", "+cts1Ewwo:\"lucenematch dharma lucenematch\"", true,
         bruteForce(true, {"dharma"}, sameWord, {}, true)},
        {"contains", original("arma", C::Contains), L"cts1Awwo", "+cts1Awwo:*arma*", false,
         bruteForce(true, {"arma"}, contains)},
        // Both words expand to the same terms: each term is counted once.
        {"contains, two words of one expansion", original("arma dharm", C::Contains), L"cts1Awwo",
         "+(+cts1Awwo:*arma* +cts1Awwo:*dharm*)", false, bruteForce(true, {"arma", "dharm"}, contains)},
        {"word starts with", original("dharm", C::WordStartsWith), L"cts1Awwo", "+cts1Awwo:dharm*", false,
         bruteForce(true, {"dharm"}, startsWith)},
        {"translation", translation("duty"), L"cts1Awwt", "+cts1Awwt:duty", true, bruteForce(false, {"duty"}, sameWord)},
        {"exact word in a chosen book", inBook1, L"cts1Ewwo", "+(bid:1) +cts1Ewwo:dharma", false,
         bruteForce(true, {"dharma"}, sameWord, {1})},
        {"exact word in a category", inCategory6, L"cts1Ewwo", "+(c:6) +cts1Ewwo:dharma", false,
         bruteForce(true, {"dharma"}, sameWord, {2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built directly from the same settings as the run below, since the searcher does not hand
        // out its query.
        const WordByWordSearcher::Query query = WordByWordSearcher::createQuery(*c.settings, s_library->wordByWordIndex.getReader());
        ASSERT_TRUE(query.query);
        EXPECT_EQ(query.countOccurrences, c.collectorCounts);
        const QString text = QString::fromStdWString(query.query->toString());
        EXPECT_TRUE(text.startsWith(QStringLiteral("+L:en "))) << text.toStdString();
        // "+L:en " is six characters long, so the rest from index 6 is the part that differs
        // between the cases.
        EXPECT_EQ(text.mid(6), QString::fromUtf8(c.queryShape));
        // An empty list would let the loop below pass without checking a single field.
        ASSERT_FALSE(query.terms.empty());
        for (const Lucene::TermPtr& term : query.terms)
            EXPECT_EQ(term->field(), c.field);

        WordByWordSearcher searcher;
        // The run must end without an error signal; the state is asserted next because the results
        // are only read after a finished run.
        EXPECT_TRUE(search(searcher, c.settings).isEmpty());
        ASSERT_EQ(searcher.status(), C::SearchFinished);
        const auto found = results(searcher);
        ASSERT_TRUE(found);
        EXPECT_EQ(hitsOf(*found), c.expected.hits);
        EXPECT_EQ(found->items()->items().size(), c.expected.hits.size());
        // The total is checked in the results and again in the searcher, whose own copy arrives
        // through the count poll.
        EXPECT_EQ(found->totalFreq(), c.expected.total);
        EXPECT_EQ(searcher.totalFreq(), c.expected.total);
        EXPECT_EQ(searcher.numberItemsFound(), int(c.expected.hits.size()));
        // Books and sections carry the sums of their hits.
        std::map<int, int> byBook;
        // For the exact word "dharma", book 1 gets 4 from four pairs and book 2 gets 2 from
        // "dharma dharma", 6 in all.
        for (const auto& [pair, occurrences] : c.expected.hits)
            byBook[wordPairs()[pair].book] += occurrences;
        int sectionsTotal = 0;
        for (const auto& book : found->books()) {
            // The map gives 0 for a book without expected hits, so a stray book with occurrences
            // fails here.
            EXPECT_EQ(book->freq(), byBook[int(book->bookId())]) << book->bookId();
            for (const auto& section : book->sections())
                sectionsTotal += section->freq();
        }
        EXPECT_EQ(int(found->books().size()), int(byBook.size()));
        EXPECT_EQ(searcher.numberBooksFound(), int(byBook.size()));
        EXPECT_EQ(sectionsTotal, c.expected.total);
        // Best hit first.
        const auto& items = found->items()->items();
        // Starts at the second item, so a single hit has nothing to compare. Equal scores are
        // allowed.
        for (std::size_t i = 1; i < items.size(); ++i)
            EXPECT_GE(items[i - 1]->score(), items[i]->score());
    }
}

TEST_F(WordByWordSearcherTest, OriginsTranslationsSectionsAndTheirOrder)
{
    // Two translations of one original in one section.
    auto settings = original("dharma", C::ExactWord);
    // Section 1.2 also holds "dharmaksetre", which an exact word search for "dharma" must not
    // return; its two "dharma" pairs remain.
    settings->setSections({QStringLiteral("1.2")});
    WordByWordSearcher searcher;
    search(searcher, settings);
    auto found = results(searcher);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->origins().size(), 1u);
    const auto& origin = found->origins().front();
    EXPECT_EQ(origin->text, QStringLiteral("dharma"));
    ASSERT_EQ(origin->translations.size(), 2u);
    QStringList translations{origin->translations[0]->text, origin->translations[1]->text};
    // Sorted because this part checks which translations are there, not which of them ranks first.
    translations.sort();
    EXPECT_EQ(translations, (QStringList{"duty", "religion"}));
    ASSERT_EQ(found->books().size(), 1u);
    ASSERT_EQ(found->books().front()->sections().size(), 1u);
    const auto section = found->books().front()->sections().front();
    EXPECT_EQ(section->code(), QStringLiteral("1.2"));
    EXPECT_EQ(section->items().size(), 2u);
    // Both hits are spread over the translations without loss or repetition, matching the
    // section's two items.
    EXPECT_EQ(origin->translations[0]->items.size() + origin->translations[1]->items.size(), 2u);

    // Books, origins and translations stand in the order of their best hit.
    search(searcher, original("dharm", C::WordStartsWith));
    // The second run on the same searcher brings new results, so they have to be fetched again.
    found = results(searcher);
    ASSERT_TRUE(found);
    const auto& items = found->items()->items();
    ASSERT_FALSE(items.empty());
    // The overall best hit must lie in the first book, and below it must also be the first item of
    // the first translation of the first origin.
    EXPECT_EQ(found->books().front()->bookId(), items.front()->section()->book()->bookId());
    const auto firstOrigin = found->origins().front();
    EXPECT_EQ(firstOrigin->translations.front()->items.front(), items.front());

    // Both sides given: only the original is searched.
    auto both = original("yoga", C::ExactWord);
    // No pair joins "yoga" with "duty" (its translation is "union"), so requiring both sides would
    // find nothing. One hit shows that the translation was ignored.
    both->setTranslationQuery(QStringLiteral("duty"));
    search(searcher, both);
    found = results(searcher);
    ASSERT_EQ(found->origins().size(), 1u);
    EXPECT_EQ(found->origins().front()->text, QStringLiteral("yoga"));
    EXPECT_EQ(found->totalFreq(), 1);

    // Text that makes no token: nothing searched, empty results (its
    // warning: WarningsComeAfterTheRunsEnd).
    search(searcher, original("?!", C::ExactWord));
    ASSERT_EQ(searcher.status(), C::SearchFinished);
    EXPECT_TRUE(results(searcher)->books().empty());
}

// The query builder logs nothing itself; a run logs its warnings once its
// end is posted, so the reader's answer never waits for the log.
TEST_F(WordByWordSearcherTest, WarningsComeAfterTheRunsEnd)
{
    const auto reader = s_library->wordByWordIndex.getReader();
    // More categories than the clause limit allows: the scope raises it.
    const int32_t limit = Lucene::BooleanQuery::getMaxClauseCount();
    std::vector<int> categories;
    // Ten ids more than the limit. With a limit of 1024 these are ids 1 to 1034, and the message
    // names 1035, one above the number of ids.
    for (int id = 1; id <= limit + 10; ++id)
        categories.push_back(id);
    const QString raised = QStringLiteral("BooleanQuery::maxClauseCount changed to %1").arg(limit + 11);
    struct Case
    {
        const char* what;
        std::shared_ptr<WBWSearchSettings> settings;
        QString warning;
    };
    const Case cases[] = {
        {"no token", original("?!", C::ExactWord), QStringLiteral("Query is empty (0x26519562)")},
        {"no token, translation side", translation("—"), QStringLiteral("Query is empty (0x26519562)")},
        {"a wide scope", original("yoga", C::ExactWord), raised},
    };
    for (const Case& one : cases) {
        // The case is const but its settings are reached through a pointer, so the long category
        // list can still be filled in here.
        if (one.warning == raised)
            one.settings->setCategories(categories);
        {
            MessageLog log;
            // Building the query alone must leave the log empty and hand the warning back in
            // query.warnings.
            const WordByWordSearcher::Query query = WordByWordSearcher::createQuery(*one.settings, reader);
            EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty()) << one.what;
            ASSERT_EQ(query.warnings.size(), 1u) << one.what;
            // A warning is kept as a printf format with its argument, so the text is only put
            // together here, as it is when logged.
            EXPECT_EQ(QString::asprintf(query.warnings.front().first, query.warnings.front().second), one.warning)
                << one.what;
        }
        // createQuery has just raised the limit. Without setting it back, the run below would
        // start from the raised value and have no reason to report a change.
        if (one.warning == raised)
            Lucene::BooleanQuery::setMaxClauseCount(limit);

        WordByWordSearcher searcher;
        std::vector<RunWarnings::Warning> warnings;
        {
            // Must be in place before the run starts and is dropped right after it. Its warnings
            // are copied out first because the object ends with this block.
            const RunWarnings log(searcher);
            search(searcher, one.settings);
            warnings = log.warnings();
        }
        EXPECT_EQ(searcher.status(), C::SearchFinished) << one.what;
        // Compares the whole list, so a second warning, or one logged while the run was still
        // going, fails too.
        EXPECT_EQ(warnings, (std::vector<RunWarnings::Warning>{{one.warning, C::SearchFinished}}))
            << one.what << ": logged once, after the end was posted";
    }
    // The last case raised the limit again during its run; put it back for the tests that follow.
    Lucene::BooleanQuery::setMaxClauseCount(limit);
}

TEST_F(WordByWordSearcherTest, FailedRunsSayWhy)
{
    WordByWordSearcher searcher;
    // Three different values other than 0, so that a write of zeros or a mix-up of the arguments
    // would show.
    int polledBooks = 4, polledItems = 5, polledFreq = 6;
    searcher.getNumberOfResults(polledBooks, polledItems, polledFreq);
    EXPECT_EQ(std::vector<int>({polledBooks, polledItems, polledFreq}), std::vector<int>({4, 5, 6}))
        << "nothing to tell before any search";

    // Lives to the end of the test, so the checks below search everything logged since here.
    MessageLog log;
    struct Case
    {
        const char* what;
        SearchSettingsConstPtr settings;
        QString error;
    };
    // The query itself is valid, so the language alone must cause the error.
    auto noLanguage = original("dharma", C::ExactWord);
    noLanguage->setLanguage(C::InvalidLanguage);
    // Both sides are filled in but hold only blanks and wildcards, which leaves nothing to search
    // for.
    auto blanks = original(" * ?? ", C::Contains);
    blanks->setTranslationQuery(QStringLiteral("  "));
    const Case cases[] = {
        {"neither side", std::make_shared<WBWSearchSettings>(C::English), QStringLiteral("Ничего не указано!")},
        // Blanks and wildcards alone are told as nothing at all.
        {"blanks and wildcards", blanks, QStringLiteral("Ничего не указано!")},
        {"longer than a reader could type", original(QString(2001, QLatin1Char('d')).toUtf8().constData(), C::ExactWord),
         QStringLiteral("Запрос длиннее 2000 знаков. Сократите его.")},
        {"no mode", original("dharma", C::InvalidOriginalChoise), QStringLiteral("Режим не поддерживается!")},
        {"no language", noLanguage, QStringLiteral("Invalid language")},
        {"settings of another kind", std::make_shared<GlossarySearchSettings>(C::English),
         QStringLiteral("ERROR 0x18694767")},
    };
    for (const Case& c : cases) {
        // A good run first, so that there are results for the failing run to clear; otherwise the
        // null check below would prove nothing.
        search(searcher, original("dharma", C::ExactWord));
        ASSERT_TRUE(searcher.searchResults()) << c.what;
        EXPECT_EQ(search(searcher, c.settings), c.error) << c.what;
        // A failed run ends in the invalid state, not in the finished one, and the same error text
        // goes both to the signal and, with a prefix, to the log.
        EXPECT_EQ(searcher.status(), C::InvalidSearchStatus) << c.what;
        EXPECT_FALSE(searcher.searchResults()) << c.what;
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("WBWSearch error: ") + c.error)) << c.what;
    }
    // More words than one search compares together: said in the reader's
    // words, not Lucene's "maxClauseCount is set to ...".
    const int32_t limit = Lucene::BooleanQuery::getMaxClauseCount();
    // Three words need three clauses in one group, one more than this limit. The outer query has
    // just two, the language and the group, so it still fits.
    Lucene::BooleanQuery::setMaxClauseCount(2);
    EXPECT_EQ(search(searcher, original("dharma karma yoga", C::ExactWord)),
              QStringLiteral("В запросе слишком много слов, или он подходит к слишком многим словам. Сократите запрос "
                             "или уточните его."));
    // Put back at once, as the limit holds for the whole process and the next search must fail for
    // another reason.
    Lucene::BooleanQuery::setMaxClauseCount(limit);
    // Lucene's own wording is kept for the log, while the reader gets the plain sentence.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("maxClauseCount")));

    // With an empty lookup the searcher cannot reach an index. TearDown installs the library's
    // lookup again for the next test.
    setSharedIndexLookup({});
    EXPECT_EQ(search(searcher, original("dharma", C::ExactWord)), QStringLiteral("Index is closed"));
}

} // namespace
