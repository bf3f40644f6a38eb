// The "tarnolix" URL grammar, written and read back by UrlCreatorImpl.

#include "urls/UrlCreatorImpl.h"

#include "core/Exception.h"
#include "tests/pages/FakeSearchFamilies.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <thread>

using namespace tarnolix::test;
using C = TarnolixConstants;

namespace {

// The search kinds are read and written through handlers registered per family for the whole
// process. SetUp installs the fake ones, and TearDown withdraws them so that they do not reach
// other tests.
class UrlGrammar : public ::testing::Test
{
protected:
    void SetUp() override { registerFakeSearchFamilies(); }
    void TearDown() override { withdrawSearchFamilies(); }
};

// Builds a request of a path kind. The defaults for tab and tabId are the values that write no
// key, so a case that leaves them out expects a URL without a query.
UrlCreatorImpl pathRequest(UrlCreator::QueryType kind, C::Language language, HierarchyItems items,
                           C::CatalogTab tab = C::InvalidCatalogTab, int tabId = 0)
{
    UrlCreatorImpl request;
    request.setQueryType(kind);
    request.setLanguage(language);
    request.setItemPathItems(std::move(items));
    request.setCatalogTab(tab);
    request.setTabId(tabId);
    return request;
}

// Builds a search request. It sets neither kind nor language, because setSearchSettings takes both
// from the settings.
template <typename Fake, typename Keys>
UrlCreatorImpl searchRequest(C::Language language, const Keys& keys, int tabId = 0,
                             C::SearchSort sort = C::ByRelevance)
{
    // The sort is set while the settings are still held here as their own type; the request hands
    // them out as const.
    auto settings = std::make_shared<Fake>(keys, language);
    settings->setSort(sort);
    UrlCreatorImpl request;
    request.setSearchSettings(settings);
    request.setTabId(tabId);
    return request;
}

// The other keys keep their defaults, so a test sees the effect of the query text alone.
FullTextSearchKeys fullTextQuery(const QString& query)
{
    FullTextSearchKeys keys;
    keys.query = query;
    return keys;
}

// Every character that URLs treat specially, with spaces and Cyrillic.
const QString kAwkward = QString::fromUtf8("a&b#c%d+e f=g?h Жё%41%2B");

// One case for writing a request and reading it back. Where expected is null, just the round trip
// is checked.
struct RoundTrip
{
    const char* what;
    UrlCreatorImpl request;
    const char* expected; // the URL text, when the case pins it
};

std::vector<RoundTrip> roundTrips()
{
    UrlCreatorImpl redirect;
    redirect.setLanguage(C::Russian);
    // The value is itself an encoded URL, with %23, %25 and %2B and a bare space. Writing has to
    // encode its percent signs once more and reading has to undo exactly that one layer; otherwise
    // the inner section code or the inner "&tabId=3" would be taken apart.
    redirect.setRedirect(QStringLiteral("tarnolix://openbook.ru/Book-5/Section-a%23b%25c%2Bd e?catalogTab=Names&tabId=3"));

    UrlCreatorImpl withKeys = pathRequest(UrlCreator::OpenBook, C::English, {{C::Book, 7}, {C::Section, "1.2"}},
                                          C::Authors, 9);
    // Gives the request both optional keys that stand between catalogTab and tabId in the expected
    // text.
    withKeys.setSearchId(12);
    withKeys.setFindInAnotherLanguageIfNotExists(true);

    FullTextSearchKeys ft;
    // "&" and "%" would cut or change the query if they were written bare, while "+" has to come
    // back as a plus and not as a space.
    ft.query = QString::fromUtf8("ум + \"сердце\" & 50%");
    ft.exactMatch = true;
    ft.categoryIds = {3, 4};
    ft.bookIds = {7};
    // A list is written as one key per value, so an awkward code in second place also shows that
    // the values are not joined and split again.
    ft.sectionCodes = QStringList{QStringLiteral("1.2"), kAwkward};
    ft.searchInBook = 7;

    WordByWordSearchKeys wbw;
    // The reader takes a bare "+" in word by word texts as a space, so this one survives only if
    // it is written as %2B.
    wbw.original = QStringLiteral("a+b");
    wbw.translation = QString::fromUtf8("сын + дочь");
    wbw.originalChoise = C::WordStartsWith;
    wbw.categoryIds = {1};
    wbw.bookIds = {2, 3};
    wbw.sectionCodes = QStringList{QStringLiteral("x")};

    GlossarySearchKeys glossary;
    glossary.query = kAwkward;
    glossary.categoryIds = {5};
    glossary.glossaryIds = {6, 8};

    FavoritesSearchKeys favorites;
    // A bare "#" would start the fragment and cut the text off after the first word.
    favorites.text = QString::fromUtf8("заметка #1");

    // The expected texts are in QUrl's readable form, where Cyrillic stays unencoded: the letter
    // given as QChar(0x0411) appears as its UTF-8 bytes \xD0\x91. Rows with awkward characters
    // mostly pin no text, and their proof is that they read back equal.
    return {
        {"book and section", pathRequest(UrlCreator::OpenBook, C::Russian, {{C::Book, 5}, {C::Section, "abc"}}),
         "tarnolix://openbook.ru/Book-5/Section-abc"},
        {"letter, tab and tab id",
         pathRequest(UrlCreator::OpenBook, C::Russian, {{C::Letter, QChar(0x0411)}, {C::Book, 12}, {C::Section, "3.1.7"}},
                     C::Names, 4),
         "tarnolix://openbook.ru/Letter-\xD0\x91/Book-12/Section-3.1.7?catalogTab=Names&tabId=4"},
        {"awkward section code", pathRequest(UrlCreator::OpenBook, C::Russian, {{C::Book, 5}, {C::Section, kAwkward}}),
         nullptr},
        {"slug form keeps texts",
         pathRequest(UrlCreator::OpenBookSlug, C::English, {{C::Book, "gita"}, {C::Section, kAwkward}}, C::Names),
         nullptr},
        {"search id and other language", withKeys,
         "tarnolix://openbook.en/Book-7/Section-1.2?catalogTab=Authors&searchId=12&"
         "findInAnotherLanguageIfNotExists=1&tabId=9"},
        {"favorites folder", pathRequest(UrlCreator::Favorites, C::Russian,
                                         {{C::FavoriteFolder, "6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11"}}, C::AllFavorites),
         "tarnolix://favorites.ru/FavoriteFolder-6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11?catalogTab=AllFavorites"},
        {"new tab", pathRequest(UrlCreator::NewTab, C::Sanskrit, {}), "tarnolix://newtab.st"},
        {"redirect", redirect, nullptr},
        {"full text", searchRequest<FakeFullText>(C::Russian, ft, 2, C::ByCatalog), nullptr},
        {"empty full text", searchRequest<FakeFullText>(C::English, FullTextSearchKeys{}),
         "tarnolix://ftsearch.en?query=&exactMatch=false&accountOfDiacritics=false&sort=ByRelevance"},
        {"word by word with a literal plus", searchRequest<FakeWordByWord>(C::English, wbw, 5), nullptr},
        {"glossary", searchRequest<FakeGlossary>(C::English, glossary), nullptr},
        {"favorites", searchRequest<FakeFavorites>(C::Russian, favorites, 1), nullptr},
    };
}

} // namespace

TEST_F(UrlGrammar, RoundTripsThroughUrlAndText)
{
    for (const auto& c : roundTrips()) {
        SCOPED_TRACE(c.what);
        const QUrl url = c.request.toUrl();
        // An invalid URL would make the comparisons below pointless, so the test ends here with
        // QUrl's own reason.
        ASSERT_TRUE(url.isValid()) << qPrintable(url.errorString());
        if (c.expected) {
            EXPECT_EQ(url.toString(), QString::fromUtf8(c.expected));
        }

        // The request is read back in three ways: from the QUrl, from the readable text and from
        // the encoded text. describe puts the fields into one text, so a difference shows which
        // field was lost.
        const UrlCreatorImpl back = UrlCreatorImpl::fromUrl(url);
        EXPECT_EQ(describe(back), describe(c.request));
        // Writing the result again must give an equal URL, so reading and writing do not drift
        // apart when repeated.
        EXPECT_EQ(back.toUrl(), url);
        // The text form, as tabs and page scripts pass it on.
        EXPECT_EQ(describe(UrlCreatorImpl::fromString(c.request.toString())), describe(c.request));
        // toEncoded gives plain ASCII bytes, so Latin-1 is enough to turn them into a string.
        EXPECT_EQ(describe(UrlCreatorImpl::fromString(QString::fromLatin1(url.toEncoded()))), describe(c.request));
    }
}

TEST_F(UrlGrammar, KeysInTheirOrder)
{
    FullTextSearchKeys ft;
    ft.query = QStringLiteral("mind");
    ft.exactMatch = true;
    ft.categoryIds = {3, 4};
    ft.bookIds = {7};
    ft.sectionCodes = QStringList{QStringLiteral("1.2")};
    // The order is fixed: query, the two flags, categories, books, sections, sort and then tabId.
    // The flag that is false is written too, and the two categories repeat their key.
    EXPECT_EQ(searchRequest<FakeFullText>(C::Russian, ft, 2, C::ByCatalog).toString(),
              "tarnolix://ftsearch.ru?query=mind&exactMatch=true&accountOfDiacritics=false&category=3&category=4"
              "&book=7&section=1.2&sort=ByCatalog&tabId=2");

    WordByWordSearchKeys wbw;
    // The plus and the space are both in one text, because they must not end up the same: the plus
    // becomes %2B and the space stays a space in the readable form.
    wbw.original = QStringLiteral("a+b c");
    wbw.originalChoise = C::ExactWord;
    wbw.bookIds = {2};
    // The literal "+" travels encoded; an empty translation is left out.
    EXPECT_EQ(searchRequest<FakeWordByWord>(C::English, wbw).toString(),
              "tarnolix://wbwsearch.en?original=a%2Bb c&originalChoise=exactword&book=2");

    GlossarySearchKeys glossary;
    glossary.glossaryIds = {6};
    // An empty glossary query is left out, while an empty full text query is still written as
    // "query=". No sort key appears here, although searchRequest sets a sort on these settings as
    // well.
    EXPECT_EQ(searchRequest<FakeGlossary>(C::English, glossary, 3).toString(),
              "tarnolix://glossarysearch.en?glossary=6&tabId=3");
}

TEST_F(UrlGrammar, APlusFromOutsideIsASpaceInWordByWordTextsOnly)
{
    // A bare "+" has to be told from "%2B" before the text is decoded: "a+b" gives "a b" and
    // "c%2Bd+e" gives "c+d e". Decoding first would turn the literal plus into a space too.
    const UrlCreatorImpl wbw = UrlCreatorImpl::fromString(
        QStringLiteral("tarnolix://wbwsearch.ru?original=a+b&translation=c%2Bd+e"));
    // The cast gives null both for missing settings and for those of another family, so the one
    // assertion below covers both.
    const auto* settings = dynamic_cast<const FakeWordByWord*>(wbw.searchSettings().get());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->keys.original, "a b");
    EXPECT_EQ(settings->keys.translation, "c+d e");

    // Other keys keep "+": it is part of the query language.
    const UrlCreatorImpl ft = UrlCreatorImpl::fromString(QStringLiteral("tarnolix://ftsearch.ru?query=a+b"));
    const auto* ftSettings = dynamic_cast<const FakeFullText*>(ft.searchSettings().get());
    ASSERT_TRUE(ftSettings);
    EXPECT_EQ(ftSettings->keys.query, "a+b");
}

TEST_F(UrlGrammar, WritingIsTheSameOnEveryThread)
{
    // Built once, before the threads start; they then read this list without changing it.
    const std::vector<RoundTrip> cases = roundTrips();
    // The expected texts come from a run on the main thread alone, before there is anything to
    // compete with.
    QStringList expected;
    for (const auto& c : cases)
        expected << c.request.toString() + QStringLiteral(" => ") + describe(UrlCreatorImpl::fromUrl(c.request.toUrl()));

    constexpr int kThreads = 6;
    // The vector has its full size from the start and thread t writes to slot t alone. That needs
    // no lock, and nothing is moved in memory while the threads run.
    std::vector<QStringList> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads start.
        threads.emplace_back([&cases, &results, t] {
            // Repeating the whole list makes it likely that the threads overlap inside the reading
            // and writing code.
            for (int round = 0; round < 20; ++round) {
                QStringList texts;
                for (const auto& c : cases) {
                    // Each thread works on its own copy.
                    const UrlCreatorImpl copy = c.request;
                    texts << copy.toString() + QStringLiteral(" => ") + describe(UrlCreatorImpl::fromUrl(copy.toUrl()));
                }
                results[t] = texts;
            }
        });
    }
    // The results may be read only after the threads are done, and destroying a thread that was
    // not joined would end the program.
    for (auto& thread : threads)
        thread.join();
    // The comparison is made here on the main thread, so a failure names the thread that produced
    // the differing texts.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], expected) << "thread " << t;
}

TEST_F(UrlGrammar, UrlsThatDoNotParse)
{
    // Each row pairs a URL with the warning that tells the cause. A missing language, an unknown
    // kind or language, a path part without "-", a foreign scheme and a kind word that cannot be
    // requested are covered.
    const struct
    {
        const char* url;
        const char* warning;
    } cases[] = {
        {"tarnolix://openbook/Book-5", "fromUrl: Prase host error"},
        {"tarnolix://nosuchkind.ru/Book-5", "Parse URL error: tarnolix://nosuchkind.ru/Book-5"},
        {"tarnolix://openbook.xx/Book-5", "languageFromString: Not found"},
        {"tarnolix://newtab.ru?language=xx", "languageFromString: Not found"},
        {"tarnolix://openbook.ru/Book5", "parentHierarchyItemsFromPath: ERROR 1. path:/Book5"},
        {"tarnolix://openbook.ru/Book-5/Section5", "parentHierarchyItemsFromPath: ERROR 1. path:"},
        {"https://openbook.ru/Book-5", "Parse URL error: https://openbook.ru/Book-5"},
        {"tarnolix://invalidquery.ru", "Parse URL error:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A new log for each row, so that a warning from one URL cannot satisfy the check of the
        // next.
        MessageLog log;
        const UrlCreatorImpl request = UrlCreatorImpl::fromUrl(QUrl(QString::fromUtf8(c.url)));
        // A URL that does not parse gives an empty request back; the caller has to ask isValid, as
        // nothing is thrown.
        EXPECT_FALSE(request.isValid());
        EXPECT_TRUE(request.isEmpty());
        EXPECT_TRUE(log.contains(QtWarningMsg, QString::fromUtf8(c.warning)))
            << qPrintable(log.texts(QtWarningMsg).join('\n'));
        // The general line is logged in addition to the specific cause.
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Parse URL error:")));
    }

    MessageLog log;
    // A default QUrl is refused too, but it is not treated as a parse error.
    EXPECT_FALSE(UrlCreatorImpl::fromUrl(QUrl()).isValid());
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Parse URL error:"))) << "an invalid URL is not logged";
}

TEST_F(UrlGrammar, KeysThatAreReadLeniently)
{
    MessageLog log;
    // An unknown item type is kept, as type 0 with an integer.
    const UrlCreatorImpl unknownType =
        UrlCreatorImpl::fromString(QStringLiteral("tarnolix://openbook.ru/Book-5/Chapter-3"));
    EXPECT_TRUE(unknownType.isValid());
    // "Chapter-3" has the right form of word, "-" and id, so it is kept under the invalid type
    // with the integer 3. "Section5" without the "-" makes the whole URL fail instead.
    const HierarchyItems expectedItems{{C::Book, 5}, {C::InvalidCatalogItemType, 3}};
    EXPECT_EQ(unknownType.itemPathItems(), expectedItems);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("parentHierarchyItemsFromPath: Invalid item type: Chapter")));

    // The "language" key overrides the host; the host word is read in any case.
    EXPECT_EQ(UrlCreatorImpl::fromString(QStringLiteral("tarnolix://newtab.ru?language=en")).language(), C::English);
    // QUrl lowers the case of a host by itself, so the mixed-case words reach the parser as
    // glossarysearch and favoritessearch.
    const UrlCreatorImpl glossary =
        UrlCreatorImpl::fromUrl(QUrl(QStringLiteral("tarnolix://glossarySearch.en?query=x")));
    EXPECT_EQ(glossary.queryType(), UrlCreator::GlossarySearch);
    EXPECT_EQ(UrlCreatorImpl::fromString(QStringLiteral("tarnolix://FavoritesSearch.ru")).queryType(),
              UrlCreator::FavoritesSearch);

    // A bad tab id is logged and left 0; so is a bad search id; an unknown
    // catalogue tab is -1; another kind's keys do nothing.
    log.clear();
    // Several bad values in one URL show that none of them stops the reading of the others or
    // makes the request invalid.
    const UrlCreatorImpl lenient = UrlCreatorImpl::fromString(
        QStringLiteral("tarnolix://openbook.ru/Book-5?tabId=4x&searchId=s&catalogTab=Nope&query=abc&"
                       "findInAnotherLanguageIfNotExists=7"));
    EXPECT_TRUE(lenient.isValid());
    EXPECT_EQ(lenient.tabId(), 0);
    EXPECT_EQ(lenient.searchId(), 0);
    EXPECT_EQ(lenient.catalogTab(), C::InvalidCatalogTab);
    // 7 reads as true, though the writer puts 1 for this key.
    EXPECT_TRUE(lenient.findInAnotherLanguageIfNotExists());
    // "query" belongs to the search kinds, so an OpenBook request makes no settings from it.
    EXPECT_EQ(lenient.searchSettings(), nullptr);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("fromUrl: Convert tab id error(value: 4x)")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("fromUrl: Convert search id error(value: s)")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("fromUrl: catalogTabFromString failed")));

    // A "redirect" key on another kind does not make it a Redirect.
    const UrlCreatorImpl book = UrlCreatorImpl::fromString(QStringLiteral("tarnolix://openbook.ru/Book-5?redirect=x"));
    EXPECT_EQ(book.queryType(), UrlCreator::OpenBook);
    // The value is still stored, even though the kind stays OpenBook.
    EXPECT_EQ(book.redirect(), "x");
}

TEST_F(UrlGrammar, WhatIsNotWritten)
{
    // Tab id 0 and catalogue tab -1 write no keys: no query at all.
    const UrlCreatorImpl plain = pathRequest(UrlCreator::OpenBookCover, C::Russian, {{C::Book, 5}});
    // The query must be absent altogether, not present and empty, which would leave a bare "?" at
    // the end.
    EXPECT_FALSE(plain.toUrl().hasQuery());
    // The argument supplies the tab id for this one URL. plain is const and keeps its own tab id
    // of 0.
    EXPECT_EQ(plain.toUrl(3).toString(), "tarnolix://openbookcover.ru/Book-5?tabId=3");

    MessageLog log;
    UrlCreatorImpl noLanguage = plain;
    // The language is part of the host, so without one there is no address to write. The result is
    // an empty URL and a warning, not an exception.
    noLanguage.setLanguage(C::InvalidLanguage);
    EXPECT_TRUE(noLanguage.toUrl().isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("toUrl: Invalid urlcreator")));

    // A favorites search without a text writes no "query".
    FavoritesSearchKeys noText;
    EXPECT_EQ(searchRequest<FakeFavorites>(C::Russian, noText).toString(), "tarnolix://favoritessearch.ru");
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("toUrl: searchByText is empty!")));
    // A text set to a null string must give the same URL as one that was never set.
    FavoritesSearchKeys emptyText;
    emptyText.text = QString();
    EXPECT_EQ(searchRequest<FakeFavorites>(C::Russian, emptyText).toString(), "tarnolix://favoritessearch.ru");
}

TEST_F(UrlGrammar, SearchKindsWithSettingsOfAnotherFamily)
{
    // Each kind logs its own variant of the warning, so the number in it tells which writer met
    // the foreign settings.
    const struct
    {
        UrlCreator::QueryType kind;
        const char* warning;
    } cases[] = {
        {UrlCreator::FTSearch, "toUrl: cast search settings error"},
        {UrlCreator::WBWSearch, "toUrl: cast search settings error(2)"},
        {UrlCreator::GlossarySearch, "toUrl: cast search settings error(3)"},
        {UrlCreator::FavoritesSearch, "toUrl: cast search settings error(4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        UrlCreatorImpl request;
        // Favorites settings under every kind but their own, full text under theirs.
        if (c.kind == UrlCreator::FavoritesSearch)
            request.setSearchSettings(std::make_shared<FakeFullText>(FullTextSearchKeys{}, C::Russian));
        else
            request.setSearchSettings(
                std::make_shared<FakeFavorites>(FavoritesSearchKeys{QStringLiteral("q")}, C::Russian));
        // This must come after setSearchSettings, which sets the kind to that of the settings'
        // family. In the other order the two would match and there would be nothing to test.
        request.setQueryType(c.kind);
        request.setTabId(2);
        MessageLog log;
        const QUrl url = request.toUrl();
        // The keys of the search are dropped, but those that do not depend on the settings are
        // still written.
        EXPECT_EQ(QUrlQuery(url).toString(), "tabId=2");
        // Comparing the whole list also shows that there was exactly one warning.
        EXPECT_EQ(log.texts(QtWarningMsg), QStringList{QString::fromUtf8(c.warning)});
    }

    // A search kind with no settings at all behaves like one with foreign settings. The language
    // has to be set by hand, as there are no settings to take it from.
    UrlCreatorImpl none;
    none.setQueryType(UrlCreator::FTSearch);
    none.setLanguage(C::Russian);
    MessageLog log;
    EXPECT_EQ(none.toString(), "tarnolix://ftsearch.ru");
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("toUrl: cast search settings error")));
}

TEST_F(UrlGrammar, AFamilyThatHasNotRegisteredWritesNoKeysAndDoesNotParse)
{
    const UrlCreatorImpl request = searchRequest<FakeFullText>(C::Russian, fullTextQuery(QStringLiteral("q")));
    // Written while the family is still registered, so it carries the search keys that are read
    // back at the end.
    const QUrl url = request.toUrl();
    // An empty registration replaces the fake one and takes away both directions at once: writing
    // leaves the keys out and reading refuses the kind.
    registerFullTextSearchUrls({});

    MessageLog log;
    EXPECT_EQ(request.toString(), "tarnolix://ftsearch.ru");
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("toUrl: cast search settings error")));
    EXPECT_FALSE(UrlCreatorImpl::fromUrl(url).isValid());
    // The other families still work.
    EXPECT_TRUE(UrlCreatorImpl::fromString(QStringLiteral("tarnolix://wbwsearch.ru?original=x")).isValid());

    registerFullTextSearchUrls(fakeFamily<FakeFullText, FullTextSearchKeys>());
    // The request kept its settings while the family was away, so once it is registered again the
    // earlier URL reads back as the same request.
    EXPECT_EQ(describe(UrlCreatorImpl::fromUrl(url)), describe(request));
}

TEST(UrlBooleans, WordsAnyCaseOrAPositiveNumber)
{
    // "yes" is not one of the words, "-3" and "0" are integers but not positive, and "1.5" is not
    // an integer. These, like the empty text, count as false without an error.
    const struct
    {
        const char* value;
        bool expected;
    } cases[] = {
        {"true", true}, {"TRUE", true}, {"True", true}, {"1", true},   {"7", true},    {"false", false},
        {"FALSE", false}, {"yes", false}, {"0", false},  {"-3", false}, {"", false},   {"1.5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchurl::boolFromValue(QString::fromLatin1(c.value)), c.expected) << c.value;

    // This test does not use the UrlGrammar fixture, so it has to install the families itself and
    // withdraw them at the end.
    registerFakeSearchFamilies();
    const UrlCreatorImpl request =
        UrlCreatorImpl::fromString(QStringLiteral("tarnolix://ftsearch.ru?exactMatch=TRUE&accountOfDiacritics=yes"));
    const auto* settings = dynamic_cast<const FakeFullText*>(request.searchSettings().get());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->keys.exactMatch);
    // "yes" leaves the flag false and does not make the URL fail.
    EXPECT_FALSE(settings->keys.accountOfDiacritics);
    withdrawSearchFamilies();
}

TEST(UrlSearchSettings, KindComesFromTheFamily)
{
    // One row per search family with the kind that its settings must select.
    const struct
    {
        SearchSettingsConstPtr settings;
        UrlCreator::QueryType kind;
    } cases[] = {
        {std::make_shared<FakeFullText>(FullTextSearchKeys{}, C::English), UrlCreator::FTSearch},
        {std::make_shared<FakeWordByWord>(WordByWordSearchKeys{}, C::English), UrlCreator::WBWSearch},
        {std::make_shared<FakeGlossary>(GlossarySearchKeys{}, C::English), UrlCreator::GlossarySearch},
        {std::make_shared<FakeFavorites>(FavoritesSearchKeys{}, C::English), UrlCreator::FavoritesSearch},
    };
    for (const auto& c : cases) {
        // The request starts as a Russian OpenBook, which is neither the kind nor the language of
        // the settings, so both changes can be seen.
        UrlCreatorImpl request = pathRequest(UrlCreator::OpenBook, C::Russian, {{C::Book, 1}});
        request.setSearchSettings(c.settings);
        EXPECT_EQ(request.queryType(), c.kind);
        EXPECT_EQ(request.language(), C::English);
        // This compares pointers: the request holds the given record itself and not a copy.
        EXPECT_EQ(request.searchSettings(), c.settings);
    }

    using Invalid = FakeSettings<FavoritesSearchKeys, C::InvalidSearchType>;
    using Beyond = FakeSettings<FavoritesSearchKeys, static_cast<C::SearchType>(5)>;
    // Settings that select no kind: the invalid type, a number without a name, and no settings at
    // all. The message shows the type's name if it has one and otherwise the number, so 5 ends as
    // "(5)"; null is reported like the invalid type.
    const struct
    {
        SearchSettingsConstPtr settings;
        const char* message;
    } refused[] = {
        {std::make_shared<Invalid>(), "INVALID SEARCH TYPE(0x54456215)(InvalidSearchType)"},
        {std::make_shared<Beyond>(), "INVALID SEARCH TYPE(0x54456215)(5)"},
        {nullptr, "INVALID SEARCH TYPE(0x54456215)(InvalidSearchType)"},
    };
    for (const auto& c : refused) {
        UrlCreatorImpl request = pathRequest(UrlCreator::OpenBook, C::Russian, {{C::Book, 1}});
        const QString before = describe(request);
        try {
            request.setSearchSettings(c.settings);
            // Reached only when setSearchSettings did not throw.
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
        // A refusal changes nothing: kind, language and path are still those of the OpenBook
        // request.
        EXPECT_EQ(describe(request), before);
    }
}

TEST(UrlSearchSettings, ChangesNeverReachASharedRecord)
{
    // This record is soon held three times: here, in request and in copy. A change made through
    // one request must not show in the others.
    const auto shared = std::make_shared<FakeFullText>(fullTextQuery(QStringLiteral("q")), C::Russian);
    UrlCreatorImpl request;
    request.setSearchSettings(shared);

    const UrlCreatorImpl copy = request;
    request.setLanguage(C::English);
    request.setSort(C::ByMatch);
    // setLanguage and setSort gave request its own copy of the settings first. The original is
    // therefore still Russian and ByRelevance, while request has English and ByMatch.
    EXPECT_EQ(shared->language(), C::Russian);
    EXPECT_EQ(shared->sort(), C::ByRelevance);
    EXPECT_EQ(copy.searchSettings()->language(), C::Russian);
    EXPECT_EQ(request.searchSettings()->language(), C::English);
    EXPECT_EQ(request.searchSettings()->sort(), C::ByMatch);
    // The new copy has kept its family and its keys. The cast to a reference throws if the type
    // was lost on the way.
    EXPECT_EQ(dynamic_cast<const FakeFullText&>(*request.searchSettings()).keys.query, "q");

    // A request re-issued with other settings keeps its other fields.
    const auto other = std::make_shared<FakeFullText>(fullTextQuery(QStringLiteral("r")), C::English);
    const UrlCreatorImpl reissued(copy, other);
    // The new settings are taken as they are, by pointer, in place of those that copy holds.
    EXPECT_EQ(reissued.searchSettings(), other);
    EXPECT_EQ(reissued.queryType(), UrlCreator::FTSearch);

    // Moving hands the path, the settings and the redirect over.
    UrlCreatorImpl moved(std::move(request));
    EXPECT_EQ(moved.searchSettings()->language(), C::English);
    // Reading the moved-from request is intended here: its settings pointer has been handed over
    // and is null.
    EXPECT_EQ(request.searchSettings(), nullptr);
}

TEST(UrlRequest, EmptyValidClearAndPathParts)
{
    // Two books and two sections in one path show which one the getters choose.
    UrlCreatorImpl request = pathRequest(UrlCreator::Favorites, C::Russian,
                                         {{C::Author, 4}, {C::Book, 9}, {C::Book, 10}, {C::Section, "1"},
                                          {C::Section, "1.2"}, {C::SRItemId, 31},
                                          {C::FavoriteItemId, "6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11"}},
                                         C::AllFavorites, 3);
    EXPECT_TRUE(request.isValid());
    EXPECT_FALSE(request.isEmpty());
    // The first book counts, so 9 and not 10.
    EXPECT_EQ(request.getBookId(), 9);
    EXPECT_EQ(request.getAuthorId(), 4);
    // For sections the last one counts. Parents stand before their children, so "1.2" is the
    // section meant and "1" leads to it.
    EXPECT_EQ(request.getSectionCode(), "1.2");
    int srItemId = 0;
    QUuid favorite;
    // Parts that are not wanted are passed as null, and the others are written through their
    // pointers.
    request.pathComponents(nullptr, nullptr, nullptr, &srItemId, nullptr, &favorite);
    EXPECT_EQ(srItemId, 31);
    EXPECT_EQ(favorite, QUuid(QStringLiteral("6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11")));

    // The QML form and back.
    const QVariantList qml = request.itemPathVariant();
    // The list has an entry for each item, the second book included, so the way back can restore
    // the path exactly.
    ASSERT_EQ(qml.size(), 7);
    EXPECT_EQ(qml.at(0).toMap().value(QStringLiteral("type")).toInt(), C::Author);
    UrlCreatorImpl fromQml;
    fromQml.setItemPathVariant(qml);
    // Numbers and texts must both survive the change into variant maps and back, or the items
    // would not compare equal.
    EXPECT_EQ(fromQml.itemPathItems(), request.itemPathItems());

    request.clear();
    EXPECT_TRUE(request.isEmpty());
    // Comparing with a new request also covers fields that isEmpty might not look at.
    EXPECT_EQ(describe(request), describe(UrlCreatorImpl()));
}
