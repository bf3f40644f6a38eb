// The settings of the four search families: comparison, cloning, and their
// trip through a results page's address.
#include "core/Exception.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/FavoritesSearchRecords.h"
#include "search/searchers/GlossarySearchRecords.h"
#include "search/searchers/SearchUrlRegistration.h"
#include "search/searchers/WBWSearchRecords.h"
#include "tests/support/MessageLog.h"
#include "urls/SearchUrlFamilies.h"
#include "urls/UrlCreatorImpl.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <functional>

using namespace tarnolix;
using C = TarnolixConstants;

namespace {

// Checks the settings records of the full-text, word-by-word, glossary and favorites searches.
// Small builders make a filled record for each family, and changed clones one and alters it, so
// the table rows leave the original as it is. In the tables compare gives 0 for the same search, 2
// when the sort order alone differs, and 1 for another search. The tests then rely on that result:
// a clone, or a record read back from an address, must compare as 0. The address test registers
// the families before it writes or reads anything.
std::shared_ptr<FTSearchSettings> fullText()
{
    auto settings = std::make_shared<FTSearchSettings>(C::Russian);
    settings->setQuery(QStringLiteral("рама сита"));
    // Not in ascending order, so a copy that sorted the list would compare as different.
    settings->setCategories({4, 2});
    settings->setBooks({101});
    settings->setSections({QStringLiteral("101.1"), QStringLiteral("101.2")});
    return settings;
}

// The original side alone has a query. The translation side is left empty, and tests that need it
// move the text over.
std::shared_ptr<WBWSearchSettings> wordByWord()
{
    auto settings = std::make_shared<WBWSearchSettings>(C::Russian);
    settings->setOriginalQuery(QStringLiteral("dharma"));
    settings->setOriginalChoise(C::ExactWord);
    settings->setCategories({4});
    settings->setBooks({101, 102});
    settings->setSections({QStringLiteral("101.1")});
    return settings;
}

std::shared_ptr<GlossarySearchSettings> glossary()
{
    auto settings = std::make_shared<GlossarySearchSettings>(C::English);
    settings->setQuery(QStringLiteral("dharma"));
    settings->setCategories({3, 1});
    settings->setGlossaries({12});
    return settings;
}

// Returns a new list at each call, so tests can alter the last item freely. The values differ in
// kind: the folder has a text id and the book a number.
HierarchyItems folderPath()
{
    return {{C::FavoriteFolder, QStringLiteral("0d1b6c3e-2f4a-4b9e-9c1d-5e6f7a8b9c0d")}, {C::Book, 101}};
}

std::shared_ptr<FavoritesSearchSettings> favoritesNode()
{
    return std::make_shared<FavoritesSearchSettings>(C::Russian, C::AllFavorites, folderPath());
}

// Calls setText even for an empty string. The record then holds a text that is empty, which is not
// the same as holding none.
std::shared_ptr<FavoritesSearchSettings> favoritesText(const QString& text)
{
    auto settings = std::make_shared<FavoritesSearchSettings>();
    settings->setLanguage(C::Russian);
    settings->setText(text);
    return settings;
}

// Returns an altered clone and leaves the given record alone. Callers must name the family,
// because it cannot be deduced from a lambda passed where std::function is expected.
template <typename Settings>
std::shared_ptr<Settings> changed(const std::shared_ptr<Settings>& settings, const std::function<void(Settings&)>& change)
{
    // The static cast holds because a clone has the family of its original.
    auto copy = std::static_pointer_cast<Settings>(settings->clone());
    change(*copy);
    return copy;
}

} // namespace

TEST(SearchSettingsRecords, CompareTellsTheSameSearchAnotherOrderOrAnotherSearch)
{
    const auto ft = fullText();
    const auto wbw = wordByWord();
    using FT = FTSearchSettings;
    using WBW = WBWSearchSettings;
    struct Row
    {
        std::string name;
        SearchSettingsConstPtr other;
        int expected;
    };
    // Both sort orders give 2, so neither is the default. Lists are compared in order: categories
    // 2, 4 against 4, 2 count as another search, just like one item more or less.
    const Row ftRows[] = {
        {"clone", ft->clone(), 0},
        {"sort", changed<FT>(ft, [](FT& s) { s.setSort(C::ByCatalog); }), 2},
        {"sort by match", changed<FT>(ft, [](FT& s) { s.setSort(C::ByMatch); }), 2},
        {"language", changed<FT>(ft, [](FT& s) { s.setLanguage(C::English); }), 1},
        {"query", changed<FT>(ft, [](FT& s) { s.setQuery(QStringLiteral("рама")); }), 1},
        {"exact match", changed<FT>(ft, [](FT& s) { s.setFieldName(FTFieldName(true, false, false)); }), 1},
        {"diacritics", changed<FT>(ft, [](FT& s) { s.setFieldName(FTFieldName(false, true, false)); }), 1},
        {"field base", changed<FT>(ft, [](FT& s) { s.setFieldName(FTFieldName(false, false, false, L"x")); }), 1},
        {"search in book", changed<FT>(ft, [](FT& s) { s.setSearchInBook(101); }), 1},
        {"categories reordered", changed<FT>(ft, [](FT& s) { s.setCategories({2, 4}); }), 1},
        {"one category more", changed<FT>(ft, [](FT& s) { s.setCategories({4, 2, 7}); }), 1},
        {"one category less", changed<FT>(ft, [](FT& s) { s.setCategories({4}); }), 1},
        {"one book more", changed<FT>(ft, [](FT& s) { s.setBooks({101, 102}); }), 1},
        {"no books", changed<FT>(ft, [](FT& s) { s.setBooks({}); }), 1},
        {"sections reordered",
         changed<FT>(ft, [](FT& s) { s.setSections({QStringLiteral("101.2"), QStringLiteral("101.1")}); }), 1},
        {"one section less", changed<FT>(ft, [](FT& s) { s.setSections({QStringLiteral("101.1")}); }), 1},
        {"other family", wbw, 1},
        {"none", nullptr, 1},
    };
    for (const Row& row : ftRows) {
        EXPECT_EQ(ft->compare(row.other), row.expected) << row.name;
        // The row with no record can be tried in one direction only, since there is nothing to
        // call compare on.
        if (row.other) {
            // The result must not depend on which record is asked, including when the two are of
            // different families.
            EXPECT_EQ(row.other->compare(ft), row.expected) << row.name << " (the other way)";
        }
    }

    const Row wbwRows[] = {
        {"clone", wbw->clone(), 0},
        {"sort", changed<WBW>(wbw, [](WBW& s) { s.setSort(C::ByCatalog); }), 2},
        {"language", changed<WBW>(wbw, [](WBW& s) { s.setLanguage(C::Sanskrit); }), 1},
        {"other side", changed<WBW>(wbw,
                                    [](WBW& s) {
                                        // The text is copied to the translation side before the
                                        // original is cleared. The other way round both would end
                                        // up empty, and the row would no longer test a query that
                                        // changed sides.
                                        s.setTranslationQuery(s.originalQuery());
                                        s.setOriginalQuery(QString());
                                    }),
         1},
        {"original choice", changed<WBW>(wbw, [](WBW& s) { s.setOriginalChoise(C::Contains); }), 1},
        {"one category more", changed<WBW>(wbw, [](WBW& s) { s.setCategories({4, 5}); }), 1},
        {"books reordered", changed<WBW>(wbw, [](WBW& s) { s.setBooks({102, 101}); }), 1},
        {"no sections", changed<WBW>(wbw, [](WBW& s) { s.setSections({}); }), 1},
        {"other family", ft, 1},
    };
    // These rows have no null record, so both directions run without a check.
    for (const Row& row : wbwRows) {
        EXPECT_EQ(wbw->compare(row.other), row.expected) << row.name;
        EXPECT_EQ(row.other->compare(wbw), row.expected) << row.name << " (the other way)";
    }
}

TEST(SearchSettingsRecords, GlossaryAndFavoritesCompareTheirOwnMembers)
{
    const auto gl = glossary();
    const auto node = favoritesNode();
    const auto text = favoritesText(QStringLiteral("рама"));
    using GL = GlossarySearchSettings;
    using FAV = FavoritesSearchSettings;
    struct Row
    {
        std::string name;
        SearchSettingsConstPtr one;
        SearchSettingsConstPtr other;
        int expected;
    };
    // Takes the path by value, so each row hands over its own copy and the prepared paths stay
    // intact.
    const auto nodeWith = [](C::CatalogTab tab, HierarchyItems path) {
        return std::make_shared<FAV>(C::Russian, tab, std::move(path));
    };
    HierarchyItems otherType = folderPath();
    // Changes the type and keeps the value: an author 101 in place of the book 101. The path below
    // keeps the type and changes the value to 102.
    otherType.back().first = C::Author;
    HierarchyItems otherValue = folderPath();
    otherValue.back().second = 102;
    HierarchyItems longer = folderPath();
    // Adds an item and leaves the first two as they were, so a comparison that stopped at the
    // shorter path would miss it.
    longer.emplace_back(C::Section, QStringLiteral("101.1"));
    // An empty text against none gives 1, while two records with neither a text nor a node give 0.
    // Letter case counts in the glossary's query.
    const Row rows[] = {
        {"glossary clone", gl, gl->clone(), 0},
        {"glossary sort", gl, changed<GL>(gl, [](GL& s) { s.setSort(C::ByCatalog); }), 2},
        {"glossary language", gl, changed<GL>(gl, [](GL& s) { s.setLanguage(C::Russian); }), 1},
        {"glossary query case", gl, changed<GL>(gl, [](GL& s) { s.setQuery(QStringLiteral("Dharma")); }), 1},
        {"glossary categories reordered", gl, changed<GL>(gl, [](GL& s) { s.setCategories({1, 3}); }), 1},
        {"glossary one glossary more", gl, changed<GL>(gl, [](GL& s) { s.setGlossaries({12, 13}); }), 1},
        {"glossary against full text", gl, fullText(), 1},
        {"glossary against none", gl, nullptr, 1},
        {"node clone", node, node->clone(), 0},
        {"node sort", node, changed<FAV>(node, [](FAV& s) { s.setSort(C::ByCatalog); }), 2},
        {"node tab", node, nodeWith(C::FavoritesByBooks, folderPath()), 1},
        {"node item type", node, nodeWith(C::AllFavorites, otherType), 1},
        {"node item value", node, nodeWith(C::AllFavorites, otherValue), 1},
        {"node path longer", node, nodeWith(C::AllFavorites, longer), 1},
        {"node against text", node, text, 1},
        {"text clone", text, text->clone(), 0},
        {"text differs", text, favoritesText(QStringLiteral("сита")), 1},
        {"empty text against no text", favoritesText(QString()), std::make_shared<FAV>(), 1},
        {"neither against neither", std::make_shared<FAV>(), std::make_shared<FAV>(), 0},
        {"text against glossary", text, gl, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.one->compare(row.other), row.expected) << row.name;
        if (row.other) {
            EXPECT_EQ(row.other->compare(row.one), row.expected) << row.name << " (the other way)";
        }
    }
}

TEST(SearchSettingsRecords, ATextSearchDropsTheNodeAndClonesKeepWhichIsSet)
{
    const auto settings = favoritesNode();
    ASSERT_TRUE(settings->catalog());
    EXPECT_FALSE(settings->text());
    // Even an empty string makes this a text search: the node is dropped and a text is present,
    // though it has no characters.
    settings->setText(QString());
    EXPECT_FALSE(settings->catalog());
    ASSERT_TRUE(settings->text());
    EXPECT_TRUE(settings->text()->isEmpty());

    // A node copied into a record that held a text loses the text.
    const auto target = favoritesText(QStringLiteral("рама"));
    // The given record is filled and handed back, not replaced by a new one.
    EXPECT_EQ(favoritesNode()->clone(target), target);
    ASSERT_TRUE(target->catalog());
    EXPECT_FALSE(target->text());
    EXPECT_EQ(target->catalog()->catalogTab, C::AllFavorites);
    EXPECT_TRUE(sameItemPath(target->catalog()->path, folderPath()));

    const auto gl = glossary();
    // Not the default sort, so a clone that lost it would show.
    gl->setSort(C::ByMatch);
    const auto copy = std::dynamic_pointer_cast<GlossarySearchSettings>(gl->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->query(), QStringLiteral("dharma"));
    EXPECT_EQ(copy->categories(), (std::vector<int>{3, 1}));
    EXPECT_EQ(copy->glossaries(), std::vector<int>{12});
    EXPECT_EQ(copy->sort(), C::ByMatch);
}

TEST(SearchSettingsRecords, ClonesCopyEveryMemberIntoANewOrTheGivenRecord)
{
    auto ft = fullText();
    // These values are not the defaults, so a member that a clone skipped would differ from its
    // original.
    ft->setSort(C::ByMatch);
    ft->setFieldName(FTFieldName(true, true, false));
    ft->setSearchInBook(101);
    const auto copy = std::dynamic_pointer_cast<FTSearchSettings>(ft->clone());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, ft);
    // A lost sort order would give 2 here, so 0 covers it along with the other members.
    EXPECT_EQ(copy->compare(ft), 0);
    // G is the name for exact match together with diacritics. Exact match alone gives E.
    EXPECT_EQ(copy->fieldName().toString(), L"G");
    EXPECT_EQ(copy->sort(), C::ByMatch);
    // Brings the three lists and the single book together in one value.
    const SearchScope scope = copy->scope();
    EXPECT_EQ(scope.categories, (std::vector<int>{4, 2}));
    EXPECT_EQ(scope.books, std::vector<int>{101});
    EXPECT_EQ(scope.sections, (QStringList{QStringLiteral("101.1"), QStringLiteral("101.2")}));
    EXPECT_EQ(scope.searchInBook, 101);

    // Begins with default values, so what makes the comparison come out as 0 must have been
    // copied.
    const auto target = std::make_shared<FTSearchSettings>();
    EXPECT_EQ(ft->clone(target), target);
    EXPECT_EQ(target->compare(ft), 0);

    const auto wbw = wordByWord();
    const auto wbwTarget = std::make_shared<WBWSearchSettings>();
    EXPECT_EQ(wbw->clone(wbwTarget), wbwTarget);
    EXPECT_EQ(wbwTarget->compare(wbw), 0);
    EXPECT_EQ(wbwTarget->originalChoise(), C::ExactWord);
    // A word-by-word record has no single book set, and its scope says so with 0.
    EXPECT_EQ(wbwTarget->scope().searchInBook, 0);

    // The base part refuses to copy into nothing.
    try {
        // Naming the base class calls its part directly and not the override, with null as the
        // record to copy into.
        ft->SearchSettings::clone(nullptr);
        // Reached when no exception came. Without it the test would pass silently.
        ADD_FAILURE() << "nothing thrown";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "clone must not be null");
    }
}

TEST(SearchSettingsRecords, EveryFamilyTravelsInAResultsAddress)
{
    registerSearchUrlFamilies();
    auto ft = fullText();
    // Quotation marks, plus, percent and ampersand have a meaning of their own in an address.
    // Unless they are encoded, the text would come back cut short or altered and the comparison
    // would give 1.
    ft->setQuery(QStringLiteral("\"рама + сита\" 50% a&b"));
    ft->setFieldName(FTFieldName(true, false, false));
    ft->setSort(C::ByCatalog);
    ft->setSearchInBook(7);
    auto wbw = wordByWord();
    // Moves the query to the translation side, so the address is also tried with an empty original
    // side.
    wbw->setOriginalQuery(QString());
    wbw->setTranslationQuery(QStringLiteral("a + b"));
    wbw->setLanguage(C::English);

    auto gl = glossary();
    gl->setQuery(QStringLiteral("a&b 50%"));
    const std::vector<SearchSettingsConstPtr> all{ft, wbw, gl, favoritesText(QStringLiteral("рама & сита"))};
    for (const SearchSettingsConstPtr& settings : all) {
        UrlCreatorImpl request;
        request.setSearchSettings(settings);
        const QUrl url = request.toUrl(3);
        const UrlCreatorImpl back = UrlCreatorImpl::fromUrl(url);
        // Stops the test if no settings were read back, since the next lines use them.
        ASSERT_TRUE(back.searchSettings()) << url.toString().toStdString();
        // 0 and not 2, so the sort order has to make the trip as well. The full-text record
        // carries one that is not the default.
        EXPECT_EQ(back.searchSettings()->compare(settings), 0) << url.toString().toStdString();
        EXPECT_EQ(back.searchSettings()->searchType(), settings->searchType());
    }

    // A favorites search without a text reads back without one.
    UrlCreatorImpl listing;
    // The search for a favorites node has no text. Its address brings back a favorites record, but
    // the node itself does not travel: both optional parts are empty afterwards.
    listing.setSearchSettings(std::make_shared<FavoritesSearchSettings>(C::Russian, C::AllFavorites, folderPath()));
    const UrlCreatorImpl back = UrlCreatorImpl::fromUrl(listing.toUrl(1));
    const auto favorites = std::dynamic_pointer_cast<const FavoritesSearchSettings>(back.searchSettings());
    ASSERT_TRUE(favorites);
    EXPECT_FALSE(favorites->text());
    EXPECT_FALSE(favorites->catalog());

    // Settings of another family are not written as full-text keys.
    test::MessageLog log;
    QUrlQuery query;
    // The kind asks for full-text keys while the record is a word-by-word one. The mismatch is
    // logged, and the query stays empty and not half written.
    searchurl::writeKeys(UrlCreator::FTSearch, wbw.get(), query);
    EXPECT_TRUE(query.isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("toUrl: cast search settings error")));
}
