/*
 * Checks how a book request that names its book and sections by id is rewritten to name them by
 * slug, against a small library filled in SetUp. A test builds its request with openBook and calls
 * toSlugMode, which looks the slugs up in db and replaces the item path in place. Refusals go
 * through slugError, which turns the thrown message into a value to compare and checks that the
 * request stayed as it was. The last test calls the database's slug lookup directly.
 */
#include "urls/UrlCreatorImpl.h"

#include "core/Exception.h"
#include "database/TarnolixDB.h"

#include "tests/database/LibraryFixture.h"

#include <gtest/gtest.h>

namespace {

using Items = UrlCreatorImpl::ItemPathItems;

class SlugForm : public LibraryFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the inserts below go through its db.
        LibraryFixture::SetUp();
        addBook(5, QStringLiteral("bhagavad-gita"));
        addSection(TarnolixConstants::Russian, 5, QStringLiteral("c-2"), QStringLiteral("glava-2"));
        addSection(TarnolixConstants::Russian, 5, QStringLiteral("c-2-13"), QStringLiteral("glava-2.stikh-13"));
        // The English row of the same verse has its own code and slug, so a lookup in the wrong
        // language's table cannot give the right answer by luck.
        addSection(TarnolixConstants::English, 5, QStringLiteral("e-2-13"), QStringLiteral("chapter-2.verse-13"));
        addBook(6, QStringLiteral("it's-a-slug"));
        // The apostrophes would end a quoted SQL string early if a query were put together as
        // text.
        addSection(TarnolixConstants::Russian, 6, QStringLiteral("c'1"), QStringLiteral("o'clock"));
    }

    void addBook(int id, const QString& slug)
    {
        db->execSql(QStringLiteral("INSERT INTO BookBase(id, slug) VALUES(?, ?)"), QVariantList{id, slug});
    }

    void addSection(TarnolixConstants::Language language, int bookId, const QString& code, const QString& slug)
    {
        // The language number is part of the table name, and a table name cannot be a bound
        // parameter, hence arg(). The values are bound, so "c'1" is stored unchanged.
        db->execSql(QStringLiteral("INSERT INTO BookSections%1(code, bookId, slug) VALUES(?, ?, ?)")
                        .arg(static_cast<int>(language)),
                    QVariantList{code, bookId, slug});
    }

    static UrlCreatorImpl openBook(TarnolixConstants::Language language, Items items)
    {
        UrlCreatorImpl request;
        request.setQueryType(UrlCreator::OpenBook);
        request.setLanguage(language);
        // Starting from Categories makes the switch to Names in toSlugMode visible.
        request.setCatalogTab(TarnolixConstants::Categories);
        request.setItemPathItems(std::move(items));
        return request;
    }

    // Returns the message of the refusal. If nothing is thrown, the marker text matches no
    // expected message, so the caller's comparison fails.
    QString slugError(UrlCreatorImpl& request)
    {
        // toSlugMode works on the request itself, so the fields to compare with must be copied
        // before the call.
        const UrlCreatorImpl before = request;
        try {
            request.toSlugMode(*db);
        } catch (const Exception& e) {
            // A refused request is left as it was.
            EXPECT_EQ(request.queryType(), before.queryType());
            EXPECT_EQ(request.catalogTab(), before.catalogTab());
            EXPECT_EQ(request.itemPathItems(), before.itemPathItems());
            return e.message();
        }
        return QStringLiteral("(nothing thrown)");
    }
};

} // namespace

TEST_F(SlugForm, IdPathBecomesBookAndSectionSlugs)
{
    UrlCreatorImpl request = openBook(TarnolixConstants::Russian, {{TarnolixConstants::Category, 3},
                                                                   {TarnolixConstants::Book, 5},
                                                                   {TarnolixConstants::Section, "c-2"},
                                                                   {TarnolixConstants::Section, "c-2-13"}});
    request.toSlugMode(*db);
    EXPECT_EQ(request.queryType(), UrlCreator::OpenBookSlug);
    EXPECT_EQ(request.catalogTab(), TarnolixConstants::Names);
    EXPECT_EQ(request.language(), TarnolixConstants::Russian);
    // Four items become two. The category and the parent section c-2 drop out, and the last
    // section alone supplies the slug, which already contains its parent's: "glava-2.stikh-13".
    const Items expected{{TarnolixConstants::Book, "bhagavad-gita"}, {TarnolixConstants::Section, "glava-2.stikh-13"}};
    EXPECT_EQ(request.itemPathItems(), expected);
}

TEST_F(SlugForm, SlugsAreLookedUpInTheRequestLanguage)
{
    // The book id is the text "5" here and the number 5 in the next request; both forms are
    // accepted.
    UrlCreatorImpl english =
        openBook(TarnolixConstants::English, {{TarnolixConstants::Book, "5"}, {TarnolixConstants::Section, "e-2-13"}});
    english.toSlugMode(*db);
    EXPECT_EQ(english.itemPathItems().at(1).second, "chapter-2.verse-13");

    UrlCreatorImpl wrongLanguage =
        openBook(TarnolixConstants::English, {{TarnolixConstants::Book, 5}, {TarnolixConstants::Section, "c-2-13"}});
    // c-2-13 has a row in the Russian table only, so an English request for it is refused instead
    // of falling back to Russian.
    EXPECT_EQ(slugError(wrongLanguage), QString::fromUtf8("Раздел книги не найден!(0x89742575)"));
}

TEST_F(SlugForm, QuotesInCodesAndSlugsAreData)
{
    UrlCreatorImpl request =
        openBook(TarnolixConstants::Russian, {{TarnolixConstants::Book, 6}, {TarnolixConstants::Section, "c'1"}});
    request.toSlugMode(*db);
    const Items expected{{TarnolixConstants::Book, "it's-a-slug"}, {TarnolixConstants::Section, "o'clock"}};
    EXPECT_EQ(request.itemPathItems(), expected);
}

TEST_F(SlugForm, RefusedRequests)
{
    UrlCreatorImpl cover = openBook(TarnolixConstants::Russian, {{TarnolixConstants::Book, 5}});
    cover.setQueryType(UrlCreator::OpenBookCover);
    EXPECT_EQ(slugError(cover), "OpenBook support only");

    UrlCreatorImpl noSection = openBook(TarnolixConstants::Russian, {{TarnolixConstants::Book, 5}});
    // The brackets hold the book id first and the section code last. Here the id 5 is known and
    // the code is empty.
    EXPECT_EQ(slugError(noSection), "Create slug error (0x05324532)(5;;)");

    UrlCreatorImpl noBook = openBook(TarnolixConstants::Russian, {{TarnolixConstants::Section, "c-2"}});
    // A path without a book reads as book id 0.
    EXPECT_EQ(slugError(noBook), "Create slug error (0x05324532)(0;;c-2)");

    // A section code of another book.
    UrlCreatorImpl otherBook =
        openBook(TarnolixConstants::Russian, {{TarnolixConstants::Book, 6}, {TarnolixConstants::Section, "c-2"}});
    // c-2 exists, but under book 5. The lookup needs both the code and the book id to match.
    EXPECT_EQ(slugError(otherBook), QString::fromUtf8("Раздел книги не найден!(0x89742575)"));
}

TEST_F(SlugForm, MissingOrEmptyBookSlug)
{
    // This section row has no book row behind it, so the refusal must name the book and not the
    // section.
    addSection(TarnolixConstants::Russian, 7, QStringLiteral("orphan"), QStringLiteral("s"));
    UrlCreatorImpl orphan =
        openBook(TarnolixConstants::Russian, {{TarnolixConstants::Book, 7}, {TarnolixConstants::Section, "orphan"}});
    EXPECT_EQ(slugError(orphan), QString::fromUtf8("Книга не найдена!(0x89742579)"));

    // A slug address without a book slug could not be opened again.
    addBook(8, QString());
    // Book 8 does have a row, so the lookup finds it; the refusal then comes from the empty slug
    // and carries a different code than a missing book.
    addSection(TarnolixConstants::Russian, 8, QStringLiteral("c-8"), QStringLiteral("s-8"));
    UrlCreatorImpl unnamed =
        openBook(TarnolixConstants::Russian, {{TarnolixConstants::Book, 8}, {TarnolixConstants::Section, "c-8"}});
    EXPECT_EQ(slugError(unnamed), "Create slug error (0x8C2E4A19)(8;;c-8)");
}

TEST_F(SlugForm, EmptySectionSlugIsReturnedAsIs)
{
    addSection(TarnolixConstants::Russian, 5, QStringLiteral("c-intro"), QString());
    QString bookSlug;
    // The old value shows that the lookup overwrites its output even when the stored slug is
    // empty. An empty section slug is no error here, while toSlugMode refuses an empty book slug.
    QString sectionSlug = QStringLiteral("stale");
    db->selectBookAndSectionSlugs(5, TarnolixConstants::Russian, QStringLiteral("c-intro"), bookSlug, sectionSlug);
    EXPECT_EQ(bookSlug, "bhagavad-gita");
    EXPECT_TRUE(sectionSlug.isEmpty());
}
