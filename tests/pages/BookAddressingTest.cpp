// Book and section addressing through a small library: item paths by
// catalogue tab, the slug and id forms of a book address, the same section
// in another language, links to the maker's web site, redirects and
// glossary addresses.

#include "urls/UrlCreatorImpl.h"

#include "core/Exception.h"
#include "core/Glossary.h"
#include "core/GlossaryContainer.h"
#include "tests/pages/BookLibraryFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarnolix::test;
using C = TarnolixConstants;

namespace {

constexpr auto En = C::English;
constexpr auto Ru = C::Russian;

using BookAddressingTest = BookLibraryFixture;

} // namespace

// findBookWithDifferentLanguage() rewrites a Russian request into an English one in place. The two
// editions use different section codes, so numbered sections are matched by chapter and verse:
// Russian r-2-13 is 2.13, the English edition has that verse inside 2.12-14, and the result is
// e-2-12. The request names just the book and the section, while the expected path also has the
// category, author or letter above the book and the parent section, so the whole chain has to be
// built from the database.
TEST_F(BookAddressingTest, TheSameSectionInAnotherLanguage)
{
    const struct
    {
        const char* code;
        C::CatalogTab tab;
        const char* path;
        // Differs from tab in the last row alone, where the tab asked for cannot show the book.
        C::CatalogTab resultTab;
    } cases[] = {
        // Name 2.13 in a section covering 2.12-14, reached through the same tab.
        {"r-2-13", C::Categories, "/Category-3/Category-5/Book-77/Section-e-2/Section-e-2-12", C::Categories},
        {"r-2-13", C::Authors, "/Letter-V/Author-10/Book-77/Section-e-2/Section-e-2-12", C::Authors},
        // Slugs "glava-3" (chapter 3, verse 0) and "glava-3.stikh-5-7" (verses 5 to 7).
        {"r-3", C::Names, "/Letter-D/Book-77/Section-e-3", C::Names},
        {"r-3-5", C::Names, "/Letter-D/Book-77/Section-e-3/Section-e-3-5", C::Names},
        // The name " 1.5 ", blanks around.
        {"r-1-5", C::Names, "/Letter-D/Book-77/Section-e-1-5", C::Names},
        // No number: the same slug.
        {"r-intro", C::Names, "/Letter-D/Book-77/Section-e-intro", C::Names},
        // Book 79 is under no category: the Names tab instead.
        {"t-5-1", C::Categories, "/Letter-T/Book-79/Section-u-5-1", C::Names},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The first letter of a code tells its book: t marks the Russian sections of book 79, r
        // those of book 77.
        const int book = QString::fromLatin1(c.code).startsWith('t') ? 79 : 77;
        UrlCreatorImpl r = request(UrlCreator::OpenBook, Ru, {{C::Book, book}, {C::Section, c.code}}, c.tab);
        r.findBookWithDifferentLanguage(*db, En);
        EXPECT_EQ(r.queryType(), UrlCreator::OpenBook);
        EXPECT_EQ(r.language(), En);
        EXPECT_EQ(r.catalogTab(), c.resultTab);
        EXPECT_EQ(path(r), QString::fromUtf8(c.path));
        // The 6 comes from request(). A change of language keeps the tab id, unlike
        // fromWebBookUrl(), which sets it back to 0.
        EXPECT_EQ(r.tabId(), 6);
    }
}

// A refusal must throw and also leave the request as it was; failure() checks both. The first row
// is the ambiguous one: Russian t-4-2 is verse 4.2, which lies inside English u-4-1 (4.1-3) and is
// also u-4-2 (4.2), so no choice is made. Chapter 9 exists in the Russian edition alone, so r-9-1
// has no match at all.
TEST_F(BookAddressingTest, NoCorrespondingSection)
{
    const struct
    {
        const char* what;
        UrlCreatorImpl r;
        // The exact text is compared because it tells apart a section without a counterpart, a
        // request without a section, an invalid request and an unknown code. In the last row
        // language=2 is the number of Russian, the same number that ends the name of its
        // BookSections2 table.
        const char* message;
    } cases[] = {
        {"two sections hold verse 4.2", request(UrlCreator::OpenBook, Ru, {{C::Book, 79}, {C::Section, "t-4-2"}}),
         "Corresponding section is unavailable in the requested language"},
        {"no chapter 9 in English", request(UrlCreator::OpenBook, Ru, {{C::Book, 77}, {C::Section, "r-9-1"}}),
         "Corresponding section is unavailable in the requested language"},
        {"no section", request(UrlCreator::OpenBook, Ru, {{C::Book, 77}}),
         "findBookWithDifferentLanguage: Section not found!"},
        {"no book", request(UrlCreator::OpenBook, Ru, {{C::Section, "r-2"}}), "UrlCreator not valid"},
        {"no kind", request(UrlCreator::InvalidQuery, Ru, {{C::Book, 77}, {C::Section, "r-2"}}), "UrlCreator not valid"},
        {"unknown code", request(UrlCreator::OpenBook, Ru, {{C::Book, 77}, {C::Section, "zz"}}),
         "Book section not found (code=\"zz\" language=2)"},
    };
    // Taken by value: failure() needs a request it may change, and the array is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(c.r, [this](UrlCreatorImpl& r) { r.findBookWithDifferentLanguage(*db, En); }),
                  QString::fromUtf8(c.message));
    }
}

// processSlugMode() looks up the slugs and replaces them with ids. The slug form names one
// section, so its parents have to be added: "glava-2.stikh-13" is section r-2-13, whose parent r-2
// goes before it in the path. The letter comes from the book's name in the resulting language, Д
// for the Russian edition of book 77 and D for the English one.
TEST_F(BookAddressingTest, SlugRequestsBecomeIdRequests)
{
    const struct
    {
        const char* url;
        // The language of the result, which is not that of the address when the search had to move
        // to another edition.
        C::Language language;
        const char* path;
    } cases[] = {
        {"tarnolix://openbookslug.ru/Book-dipa-samhita/Section-glava-2.stikh-13", Ru,
         "/Letter-Д/Book-77/Section-r-2/Section-r-2-13"},
        {"tarnolix://openbookslug.en/Book-dipa-samhita", En, "/Letter-D/Book-77"},
        // Only in English, asked in Russian: English it is.
        {"tarnolix://openbookslug.ru/Book-only-english/Section-chapter-1.verse-2?findInAnotherLanguageIfNotExists=1",
         En, "/Letter-O/Book-78/Section-x-1/Section-x-1-2"},
        // Found in the asked language first.
        {"tarnolix://openbookslug.en/Book-dipa-samhita/Section-intro?findInAnotherLanguageIfNotExists=1", En,
         "/Letter-D/Book-77/Section-e-intro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UrlCreatorImpl r = UrlCreatorImpl::fromString(QString::fromUtf8(c.url));
        // An address that does not parse ends the test here, as the checks below would say nothing
        // about slugs.
        ASSERT_TRUE(r.isValid());
        r.processSlugMode(*db);
        EXPECT_EQ(r.queryType(), UrlCreator::OpenBook);
        EXPECT_EQ(r.language(), c.language);
        // None of the addresses names a tab, and the result is the Names tab, which fits the
        // letter at the head of the path.
        EXPECT_EQ(r.catalogTab(), C::Names);
        EXPECT_EQ(path(r), QString::fromUtf8(c.path));
    }
}

// Finding the parents of a section means climbing from parent to parent, and here loop-a leads to
// loop-b and back to loop-a. The climb has to notice this, or the test would not finish.
TEST_F(BookAddressingTest, ASectionChainThatLoopsEnds)
{
    // Damaged data: two sections that are each other's parent.
    addSection(En, 78, "loop-a", "loop-b", "loop", "1.7");
    addSection(En, 78, "loop-b", "loop-a", "loop-b", "1.8");
    UrlCreatorImpl r = request(UrlCreator::OpenBookSlug, En, {{C::Book, "only-english"}, {C::Section, "loop"}});
    r.processSlugMode(*db);
    EXPECT_EQ(r.queryType(), UrlCreator::OpenBook);
    // The request still names the section whose slug was asked for, not the parent met on the way.
    EXPECT_EQ(r.getSectionCode(), "loop-a");
}

// The slug form takes one book slug and at most one section slug. A second section or a letter is
// refused by the name of the item that does not fit, and a section without a book is refused too.
// As in the other error tests, the request must come out unchanged.
TEST_F(BookAddressingTest, SlugRequestsThatCannotBeResolved)
{
    // Russian for "Book not found!". The same text serves for a slug that is unknown everywhere
    // and for a book that lacks an edition in the asked language while the search in other
    // languages is off.
    const QString notFound = QString::fromUtf8("Книга не найдена!");
    const struct
    {
        const char* what;
        UrlCreatorImpl r;
        QString message;
    } cases[] = {
        {"only in English, asked in Russian",
         request(UrlCreator::OpenBookSlug, Ru, {{C::Book, "only-english"}, {C::Section, "chapter-1"}}), notFound},
        {"in no language",
         [] {
             // Built in a lambda because request() has no parameter for this flag. With the flag
             // on, the other languages are tried as well, and the slug is still not found.
             UrlCreatorImpl r = request(UrlCreator::OpenBookSlug, Ru, {{C::Book, "nowhere"}});
             r.setFindInAnotherLanguageIfNotExists(true);
             return r;
         }(),
         notFound},
        {"id form", request(UrlCreator::OpenBook, Ru, {{C::Book, 77}}), QStringLiteral("OpenBookSlug support only")},
        {"two sections",
         request(UrlCreator::OpenBookSlug, Ru, {{C::Book, "dipa-samhita"}, {C::Section, "a"}, {C::Section, "b"}}),
         QStringLiteral("Slug not supported (0x05784531)(Section)")},
        {"a letter", request(UrlCreator::OpenBookSlug, Ru, {{C::Letter, "D"}, {C::Book, "dipa-samhita"}}),
         QStringLiteral("Slug not supported (0x05784537)(Letter)")},
        {"no book slug", request(UrlCreator::OpenBookSlug, Ru, {{C::Section, "intro"}}),
         QStringLiteral("Create slug error (0x05784532)")},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(c.r, [this](UrlCreatorImpl& r) { r.processSlugMode(*db); }), c.message);
    }
}

// The way to slugs and back keeps the section but not the route to it. The category and the parent
// section r-2 are dropped, the tab becomes Names, and the way back therefore yields the path under
// the letter Д instead of the category path. The tab id 6 survives in the address.
TEST_F(BookAddressingTest, IdAndSlugFormsRoundTrip)
{
    UrlCreatorImpl r = request(UrlCreator::OpenBook, Ru, {{C::Category, 3}, {C::Book, 77}, {C::Section, "r-2"},
                                                          {C::Section, "r-2-13"}},
                               C::Categories);
    r.toSlugMode(*db);
    EXPECT_EQ(r.toString(),
              "tarnolix://openbookslug.ru/Book-dipa-samhita/Section-glava-2.stikh-13?catalogTab=Names&tabId=6");
    // Goes through the text form, so that writing and parsing the Cyrillic-free slug address are
    // part of the round trip.
    UrlCreatorImpl back = UrlCreatorImpl::fromString(r.toString());
    back.processSlugMode(*db);
    EXPECT_EQ(path(back), QString::fromUtf8("/Letter-Д/Book-77/Section-r-2/Section-r-2-13"));

    // A book cover request is refused even though it holds a book and a section, as toSlugMode()
    // accepts the OpenBook kind alone.
    UrlCreatorImpl cover = request(UrlCreator::OpenBookCover, Ru, {{C::Book, 77}, {C::Section, "r-2"}});
    EXPECT_EQ(failure(cover, [this](UrlCreatorImpl& x) { x.toSlugMode(*db); }), "OpenBook support only");
}

// createPath() derives both the path and the kind of request from the tab and the item type. Book
// 77 gives a cover request under Categories but a Favorites request under FavoritesByBooks, with
// the same path in both, so the kind cannot be told from the path.
TEST_F(BookAddressingTest, ItemPathsAndTheirKinds)
{
    // Written without braces because the path shows the id in that form; with braces the last row
    // would not match.
    const QString folder = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A NULL parent makes this a top folder, which is why its path has a single item.
    db->execSql(QStringLiteral("INSERT INTO FavoritesCatalog(uuid, parentUuid, name) VALUES(?, NULL, 'f')"), {folder});
    const struct
    {
        C::CatalogTab mode;
        QVariant id;
        C::CatalogItemType type;
        UrlCreator::QueryType kind;
        QString path;
    } cases[] = {
        {C::Authors, 10, C::Author, UrlCreator::OpenAuthor, QStringLiteral("/Letter-В/Author-10")},
        {C::Categories, 77, C::Book, UrlCreator::OpenBookCover, QStringLiteral("/Category-3/Category-5/Book-77")},
        {C::FavoritesByBooks, 77, C::Book, UrlCreator::Favorites, QStringLiteral("/Category-3/Category-5/Book-77")},
        {C::Names, QStringLiteral("r-2-13"), C::Section, UrlCreator::OpenBook,
         QString::fromUtf8("/Letter-Д/Book-77/Section-r-2/Section-r-2-13")},
        {C::AllFavorites, folder, C::FavoriteFolder, UrlCreator::Favorites, "/FavoriteFolder-" + folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        UrlCreatorImpl r;
        // Set before createPath() to show that building a path replaces the kind, language, tab
        // and items but keeps the tab id.
        r.setTabId(2);
        r.createPath(*db, Ru, c.mode, c.id, c.type);
        EXPECT_EQ(r.queryType(), c.kind);
        EXPECT_EQ(r.language(), Ru);
        EXPECT_EQ(r.catalogTab(), c.mode);
        EXPECT_EQ(path(r), c.path);
        EXPECT_EQ(r.tabId(), 2);
    }

    // Item types that createPath() does not accept in the Categories tab, and a book that the tab
    // cannot place. Book 78 throws here, while tryCreateCategoryPath() turns the same case into a
    // Names path.
    const struct
    {
        C::CatalogItemType type;
        QVariant id;
        const char* message;
    } refused[] = {
        {C::Category, 5, "Invalid type(0x87965428)(Category)"},
        {C::Letter, "a", "Invalid type(0x87965428)(Letter)"},
        {C::SRItemId, 1, "Invalid type(0x87965428)(SRItemId)"},
        {C::InvalidCatalogItemType, 1, "Invalid type(0x87965428)(InvalidCatalogItemType)"},
        // Book 78 is under no category.
        {C::Book, 78, "Book category not found!"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        // Starts from a filled request, so that the comparison in failure() would show a path that
        // was cleared or half built before the exception.
        UrlCreatorImpl r = request(UrlCreator::OpenBook, En, {{C::Book, 77}, {C::Section, "e-2"}}, C::Names);
        EXPECT_EQ(failure(r, [&c, this](UrlCreatorImpl& x) { x.createPath(*db, En, C::Categories, c.id, c.type); }),
                  QString::fromLatin1(c.message));
    }
}

// The try methods build a category path where the book has a category and otherwise fall back to
// the Names tab. Book 77 stays under 3 and 5; book 78 goes under O, the first letter of "Only
// English".
TEST_F(BookAddressingTest, CategoryPathsFallBackToNames)
{
    UrlCreatorImpl inCategory;
    inCategory.tryCreateCategoryPath(*db, En, 77, C::Book);
    EXPECT_EQ(inCategory.catalogTab(), C::Categories);
    EXPECT_EQ(path(inCategory), "/Category-3/Category-5/Book-77");

    UrlCreatorImpl noCategory;
    noCategory.tryCreateCategoryPath(*db, En, 78, C::Book);
    EXPECT_EQ(noCategory.catalogTab(), C::Names);
    EXPECT_EQ(noCategory.queryType(), UrlCreator::OpenBookCover);
    EXPECT_EQ(path(noCategory), "/Letter-O/Book-78");

    UrlCreatorImpl hit;
    // The book is not passed: it follows from the section code. The search result number 14 is
    // added as the last item of the path.
    hit.tryCreateSectionResultPath(*db, En, QStringLiteral("x-1-2"), 14);
    EXPECT_EQ(hit.queryType(), UrlCreator::OpenBook);
    EXPECT_EQ(path(hit), "/Letter-O/Book-78/Section-x-1/Section-x-1-2/SRItemId-14");

    // A fresh id that is stored nowhere in this test, so the path has to take it as given.
    const QUuid favorite = QUuid::createUuid();
    UrlCreatorImpl mark;
    mark.tryCreateFavoriteItemPath(*db, Ru, QStringLiteral("r-2-13"), C::Section, favorite);
    EXPECT_EQ(path(mark), "/Category-3/Category-5/Book-77/Section-r-2/Section-r-2-13/FavoriteItemId-"
                              + favorite.toString(QUuid::WithoutBraces));
    QUuid read;
    // Null pointers stand for the parts that are not wanted; the sixth receives the favorite id.
    mark.pathComponents(nullptr, nullptr, nullptr, nullptr, nullptr, &read);
    EXPECT_EQ(read, favorite);
}

// fromWebBookUrl() reads a language, the word "books", a book slug and an optional section slug
// from the address path. The scheme may be http, the host may have www in front and capital
// letters, and a trailing slash is ignored. Percent-encoded text is decoded, as the Cyrillic slug
// in the last accepted row shows.
TEST_F(BookAddressingTest, LinksToTheMakersWebSite)
{
    const QUrl site(QStringLiteral("https://tarnolix.invalid"));
    const struct
    {
        const char* url;
        C::Language language;
        const char* path;
    } accepted[] = {
        {"https://tarnolix.invalid/ru/books/dipa-samhita/glava-2.stikh-13", Ru,
         "/Book-dipa-samhita/Section-glava-2.stikh-13"},
        {"https://www.tarnolix.invalid/en/books/dipa-samhita", En, "/Book-dipa-samhita"},
        {"http://WWW.Tarnolix.Invalid/en/books/dipa-samhita/", En, "/Book-dipa-samhita"},
        {"https://tarnolix.invalid/ru/books/%D0%B3%D0%B8%D1%82%D0%B0", Ru, "/Book-гита"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.url);
        // Filled with another book, tab and tab id 6, so that the checks below prove all of them
        // are replaced when a link is accepted.
        UrlCreatorImpl r = request(UrlCreator::OpenBook, En, {{C::Book, 1}}, C::Authors);
        ASSERT_TRUE(r.fromWebBookUrl(QUrl(QString::fromUtf8(c.url)), site));
        EXPECT_EQ(r.queryType(), UrlCreator::OpenBookSlug);
        EXPECT_EQ(r.language(), c.language);
        EXPECT_EQ(r.catalogTab(), C::Names);
        EXPECT_EQ(r.tabId(), 0);
        EXPECT_EQ(path(r), QString::fromUtf8(c.path));
    }
    UrlCreatorImpl slug;
    // Recognising the link needs no database and gives a slug request; processSlugMode() must
    // follow to get ids.
    ASSERT_TRUE(slug.fromWebBookUrl(QUrl(QString::fromUtf8(accepted[0].url)), site));
    slug.processSlugMode(*db);
    EXPECT_EQ(path(slug), QString::fromUtf8("/Letter-Д/Book-77/Section-r-2/Section-r-2-13"));

    // Each row breaks one condition: no slug, a wrong word before it, an unknown or absent
    // language, another subdomain, a host that merely begins with the site's name, another host,
    // another scheme, an empty address.
    const char* refused[] = {
        "https://tarnolix.invalid/ru/books/",
        "https://tarnolix.invalid/ru/book/dipa-samhita",
        "https://tarnolix.invalid/xx/books/dipa-samhita",
        "https://tarnolix.invalid/books/dipa-samhita",
        "https://sub.tarnolix.invalid/ru/books/dipa-samhita",
        "https://tarnolix.invalid.example/ru/books/dipa-samhita",
        "https://example.invalid/ru/books/dipa-samhita",
        "tarnolix://openbook.ru/Book-5",
        "",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        UrlCreatorImpl r = request(UrlCreator::OpenBook, En, {{C::Book, 1}}, C::Authors);
        // A refused link returns false instead of throwing, so failure() does not fit and the
        // request is compared by hand.
        const QString before = describe(r);
        EXPECT_FALSE(r.fromWebBookUrl(QUrl(QString::fromUtf8(url)), site));
        EXPECT_EQ(describe(r), before);
    }
}

TEST_F(BookAddressingTest, RedirectCarriesTheTabIdInsideOnly)
{
    // The section code holds characters with a meaning of their own in an address, besides a
    // Cyrillic letter. The target is nested inside the query of the redirect, so they must survive
    // being escaped and parsed twice.
    UrlCreatorImpl target =
        request(UrlCreator::OpenBook, Ru, {{C::Book, 77}, {C::Section, QString::fromUtf8("r#2 &+%Ж")}}, C::Names);
    target.setTabId(4);
    const QUrl redirectUrl = target.createRedirectUrl();
    // The query of the outer address is examined; the id 4 is there as escaped text within the
    // nested address. An unescaped & in the target would split off its tabId and fail this check.
    EXPECT_FALSE(QUrlQuery(redirectUrl).hasQueryItem(QStringLiteral("tabId")));
    EXPECT_EQ(redirectUrl.host(), "redirect.ru");

    const UrlCreatorImpl redirect = UrlCreatorImpl::fromUrl(redirectUrl);
    EXPECT_EQ(redirect.queryType(), UrlCreator::Redirect);
    EXPECT_EQ(redirect.language(), Ru);
    // Without a tabId in the address the value read is 0.
    EXPECT_EQ(redirect.tabId(), 0);
    EXPECT_EQ(redirect.redirect(), target.toString());
    const UrlCreatorImpl inner = UrlCreatorImpl::fromString(redirect.redirect());
    EXPECT_EQ(inner.tabId(), 4);
    EXPECT_EQ(describe(inner), describe(target));
}

TEST_F(BookAddressingTest, GlossaryAddresses)
{
    // Category 2 "Terms" > 3 "Names"; glossary 4 in both, glossary 7 in 3 only.
    GlossaryTree tree;
    auto terms = std::make_shared<GlossaryCategory>();
    terms->id = 2;
    auto names = std::make_shared<GlossaryCategory>();
    names->id = 3;
    terms->addCategory(names);
    tree.addCategory(terms);
    auto glossary4 = std::make_shared<Glossary>();
    glossary4->id = 4;
    glossary4->searchName = QStringLiteral("bhakti");
    // Glossary 4 is in two categories, and each place gets an object of its own because parent
    // refers to one category. Both have id 4, so comparing pointers further down tells which
    // category was searched.
    auto glossary4b = std::make_shared<Glossary>(*glossary4);
    glossary4b->parent.reset();
    auto glossary7 = std::make_shared<Glossary>();
    glossary7->id = 7;
    glossary7->searchName = QStringLiteral("yoga");
    terms->addGlossary(glossary4);
    names->addGlossary(glossary4b);
    names->addGlossary(glossary7);

    // Runs before services.glossaries is set, so no glossary can be found at this point.
    UrlCreatorImpl none;
    EXPECT_EQ(failure(none, [](UrlCreatorImpl& r) { r.createGlossaryPath(En, 7); }),
              "Glossary not found (id=7 tab=GlossariesNames)");

    // createGlossaryPath() takes no container as an argument; it finds this one through the
    // services, which must therefore be set before the calls below.
    services.glossaries = std::make_shared<GlossaryContainer>(tree);
    UrlCreatorImpl r;
    r.createGlossaryPath(En, 7);
    EXPECT_EQ(r.queryType(), UrlCreator::Glossary);
    EXPECT_EQ(r.catalogTab(), C::Glossaries);
    EXPECT_EQ(path(r), "/Category-2/Category-3/Glossary-7");
    EXPECT_EQ(r.findGlossaryByItemPath().first, glossary7);

    UrlCreatorImpl byLetter;
    byLetter.createPath(*db, En, C::GlossariesNames, 7, C::Glossary);
    // The letter is taken from searchName "yoga" and made upper case.
    EXPECT_EQ(path(byLetter), "/Letter-Y/Glossary-7");

    // The letter counts once an id was seen; the last category names the glossary's.
    UrlCreatorImpl withLetter = UrlCreatorImpl::fromString(
        QStringLiteral("tarnolix://glossary.en/Letter-z/Category-2/Category-3/Glossary-4/Letter-a"));
    // Letter-z comes before the first id and is passed over, Letter-a comes after one and is
    // returned. Category 3 follows category 2, so the glossary is the object under 3.
    const auto found = withLetter.findGlossaryByItemPath();
    EXPECT_EQ(found.first, glossary4b);
    EXPECT_EQ(found.second, QChar('a'));
    EXPECT_EQ(UrlCreatorImpl::fromString(QStringLiteral("tarnolix://glossary.en/Category-2/Glossary-4"))
                  .findGlossaryByItemPath()
                  .second,
              QChar());

    // Being below a category is not enough: glossary 7 is in category 3, a child of 2, and is not
    // found under 2. Without a category the search fails as well.
    for (const char* url : {"tarnolix://glossary.en/Category-2/Glossary-7", "tarnolix://glossary.en/Glossary-4"}) {
        SCOPED_TRACE(url);
        try {
            UrlCreatorImpl::fromString(QString::fromLatin1(url)).findGlossaryByItemPath();
            ADD_FAILURE() << "found";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Glossary not found!(0x54878852)");
        }
    }
}
