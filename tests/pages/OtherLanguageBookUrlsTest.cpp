/*
 * Checks which editions of an archive book are linked to a passage, using a small catalogue of
 * four publications. The fixture writes the publications and sections, section() loads the passage
 * a test starts from, and rows() reduces the answer to tuples that can be compared as a list. The
 * tests go from matches by verse number to matches by slug, then to passages and books that must
 * not be linked, and end with an archive book that doesn't exist. Their expected rows depend on
 * the exact numbers and slugs in SetUp, so a row changed there can change several tests.
 */
#include "urls/OtherLanguageBookUrls.h"

#include "core/Exception.h"
#include "database/TarnolixDB.h"

#include "tests/database/CatalogFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>

namespace {

constexpr auto English = TarnolixConstants::English;
constexpr auto Russian = TarnolixConstants::Russian;
constexpr auto Sanskrit = TarnolixConstants::Sanskrit;
using Items = UrlCreatorImpl::ItemPathItems;

// Archive book 1: publication 101 in Russian and English, whose slugs differ
// by language, and 107 (the original text) in Russian and Sanskrit, which
// numbers its verses in ranges. Books 103 and 106 belong to no archive book.
class EditionLinks : public CatalogFixture
{
protected:
    void SetUp() override
    {
        // Runs first, because the statements below already use db, which this class doesn't create
        // itself.
        CatalogFixture::SetUp();
        db->execSql(QStringLiteral("INSERT INTO ArchiBooks(id, name_ru, name_en) VALUES(?, ?, ?)"),
                    QVariantList{1, QString::fromUtf8("Дипа-самхита"), QStringLiteral("Dipa Samhita")});

        addPublication(101, 1, QStringLiteral("dipa-samhita"));
        addBookInfo(Russian, 101, QString::fromUtf8("Дипа-самхита"));
        addBookInfo(English, 101, QStringLiteral("Dipa Samhita"));
        // Introductions and chapters leave all four number columns at 0, so those columns can't
        // tell chapter 2 from the introduction. The chapter match expected below has to come from
        // other data of the section.
        addSection(Russian, 101, "r-intro", "vvedenie", QString::fromUtf8("Введение"));
        addSection(Russian, 101, "r-2", "glava-2", QString::fromUtf8("Глава 2"));
        addSection(Russian, 101, "r-2-13", "glava-2.stikh-13", QStringLiteral("2.13"), {0, 2, 13, 0});
        addSection(Russian, 101, "r-2-14", "glava-2.stikh-14", QStringLiteral("2.14"), {0, 2, 14, 0});
        // Chapter 5 exists in Russian only, so no English row can appear for this verse.
        addSection(Russian, 101, "r-5-2", "glava-5.stikh-2", QStringLiteral("5.2"), {0, 5, 2, 0});
        addSection(English, 101, "e-intro", "introduction", QStringLiteral("Introduction"));
        addSection(English, 101, "e-2", "chapter-2", QStringLiteral("Chapter 2"));
        addSection(English, 101, "e-2-13", "chapter-2.verse-13", QStringLiteral("2.13"), {0, 2, 13, 0});
        addSection(English, 101, "e-2-14", "chapter-2.verse-14", QStringLiteral("2.14"), {0, 2, 14, 0});

        addPublication(107, 1, QStringLiteral("dipa-samhita-mula"));
        addBookInfo(Russian, 107, QString::fromUtf8("Дипа-самхита (мула)"));
        addBookInfo(Sanskrit, 107, QStringLiteral("Dipa-samhita mula"));
        addSection(Russian, 107, "m-intro", "vvedenie", QString::fromUtf8("Введение"));
        // The last number is the end of a range: this one section holds verses 12, 13 and 14 of
        // chapter 2.
        addSection(Russian, 107, "m-2-12", "glava-2.stikh-12-14", QStringLiteral("2.12-14"), {0, 2, 12, 14});
        // Counts an invocation as verse 1: the same verse is numbered one higher.
        addSection(Russian, 107, "m-5-2", "glava-5.stikh-2", QStringLiteral("5.2"), {0, 5, 3, 0});
        // Stored without numbers. Only the slug and the name say 2.13, and the verse must be found
        // from Russian all the same.
        addSection(Sanskrit, 107, "s-2-13", "2.13", QStringLiteral("2.13"));

        addPublication(103, 0, QStringLiteral("avadhana-shiksha"));
        addBookInfo(Russian, 103, QString::fromUtf8("Авадхана-шикша"));
        addSection(Russian, 103, "a-2-13", "glava-2.stikh-13", QStringLiteral("2.13"), {0, 2, 13, 0});
        addPublication(106, 0, QStringLiteral("zametka"));
        addBookInfo(Russian, 106, QString::fromUtf8("Заметка"));
        addSection(Russian, 106, "z-2-13", "glava-2.stikh-13", QStringLiteral("2.13"), {0, 2, 13, 0});
    }

    void addPublication(int id, int archiBookId, const QString& slug)
    {
        db->execSql(QStringLiteral("INSERT INTO BookBase(id, archiBookId, slug, name) VALUES(?, ?, ?, ?)"),
                    QVariantList{id, archiBookId, slug, slug});
    }

    // Numbers: section, chapter, poem, other poems.
    void addSection(TarnolixConstants::Language language, int bookId, const char* code, const char* slug,
                    const QString& name, const std::array<int, 4>& numbers = {})
    {
        // Each language has its own section table, named by the enum's number. A table name can't
        // be a bound value, so it is put into the text, while the row's data is bound.
        db->execSql(QStringLiteral("INSERT INTO BookSections%1(code, bookId, slug, name, numberCodeSection, "
                                   "numberCodeChapter, numberCodePoem, numberOtherPoems) VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(static_cast<int>(language)),
                    QVariantList{QString::fromUtf8(code), bookId, QString::fromUtf8(slug), name, numbers[0],
                                 numbers[1], numbers[2], numbers[3]});
    }

    // Tests dereference the result at once, so the code must exist in the table of the language
    // asked for.
    std::shared_ptr<BookSection> section(TarnolixConstants::Language language, const char* code)
    {
        return db->selectBookSection(QString::fromUtf8(code), language).first;
    }

    // (language, book id, section code, book slug, section slug) per edition.
    using Row = std::tuple<TarnolixConstants::Language, int, QString, QString, QString>;
    // Besides flattening the editions, checks what must hold for each one: the request opens by
    // slug in the names catalogue, its language and the book's agree with the edition's, both book
    // records have the same id, and the path is a book followed by a section.
    static std::vector<Row> rows(const ArchiBookInfo& info)
    {
        std::vector<Row> result;
        for (const ArchiBookEdition& edition : info.editions) {
            EXPECT_EQ(edition.request.queryType(), UrlCreator::OpenBookSlug);
            EXPECT_EQ(edition.request.catalogTab(), TarnolixConstants::Names);
            EXPECT_EQ(edition.request.language(), edition.language);
            EXPECT_EQ(edition.book->language, edition.language);
            EXPECT_EQ(edition.book->bookId, edition.bookBase->id);
            const Items& path = edition.request.itemPathItems();
            EXPECT_EQ(path.size(), 2u);
            EXPECT_EQ(path.at(0).first, TarnolixConstants::Book);
            EXPECT_EQ(path.at(1).first, TarnolixConstants::Section);
            result.emplace_back(edition.language, edition.bookBase->id, edition.section->code,
                                path.at(0).second.toString(), path.at(1).second.toString());
        }
        return result;
    }
};

} // namespace

TEST_F(EditionLinks, VerseNumbersFindThePassageInEveryLanguage)
{
    // The last argument decides whether the answer also has a request for the caller's own book:
    // false leaves bookRequest empty, true fills it in the tests below.
    const auto info = otherLanguageBookUrls(*db, Russian, 1, 101, *section(Russian, "r-2-13"), false);
    // Stops the test here if there is no archive book, since the next lines dereference it.
    ASSERT_TRUE(info->archiBook);
    EXPECT_EQ(info->archiBook->id, 1);
    EXPECT_EQ(info->archiBook->names.at(Russian), QString::fromUtf8("Дипа-самхита"));
    EXPECT_FALSE(info->bookRequest.has_value());

    // Russian, English, Sanskrit; the caller's own edition included; 107
    // holds verse 13 inside its range 12-14.
    const std::vector<Row> expected{
        {Russian, 101, "r-2-13", "dipa-samhita", "glava-2.stikh-13"},
        {Russian, 107, "m-2-12", "dipa-samhita-mula", "glava-2.stikh-12-14"},
        {English, 101, "e-2-13", "dipa-samhita", "chapter-2.verse-13"},
        {Sanskrit, 107, "s-2-13", "dipa-samhita-mula", "2.13"},
    };
    // Vectors compare element by element, so the order is checked too: by language first, and 101
    // before 107 within Russian.
    EXPECT_EQ(rows(*info), expected);
    // Index 2 is the English edition in the order above. The fixture was given the title without
    // "(full)"; the book record read back has it.
    EXPECT_EQ(info->editions.at(2).book->name, QStringLiteral("Dipa Samhita (full)"));
}

TEST_F(EditionLinks, StartingFromAnotherLanguage)
{
    const auto info = otherLanguageBookUrls(*db, English, 1, 101, *section(English, "e-2"), true);
    EXPECT_EQ(info->archiBook->names.at(English), QStringLiteral("Dipa Samhita"));
    // A chapter matches the chapter of the same number only; the original
    // text has no chapter section.
    const std::vector<Row> expected{
        {Russian, 101, "r-2", "dipa-samhita", "glava-2"},
        {English, 101, "e-2", "dipa-samhita", "chapter-2"},
    };
    // Verses don't stand in for their chapter: 107 has m-2-12 and s-2-13 from chapter 2, yet adds
    // no row.
    EXPECT_EQ(rows(*info), expected);

    ASSERT_TRUE(info->bookRequest.has_value());
    EXPECT_EQ(info->bookRequest->queryType(), UrlCreator::OpenBookSlug);
    EXPECT_EQ(info->bookRequest->language(), English);
    // The path has the slug of the caller's own language, chapter-2 and not glava-2.
    const Items own{{TarnolixConstants::Book, "dipa-samhita"}, {TarnolixConstants::Section, "chapter-2"}};
    EXPECT_EQ(info->bookRequest->itemPathItems(), own);
}

TEST_F(EditionLinks, SlugsDecideWhereNumbersDoNot)
{
    // No verse number: the same slug, which only editions in the same
    // language share.
    const auto intro = otherLanguageBookUrls(*db, Russian, 1, 101, *section(Russian, "r-intro"), false);
    // The English introduction has the slug "introduction", not "vvedenie", and no verse number to
    // match by, so no English row is expected.
    const std::vector<Row> introRows{
        {Russian, 101, "r-intro", "dipa-samhita", "vvedenie"},
        {Russian, 107, "m-intro", "dipa-samhita-mula", "vvedenie"},
    };
    EXPECT_EQ(rows(*intro), introRows);

    // Numbered differently in 107: no number matches there, the slug does.
    const auto verse = otherLanguageBookUrls(*db, Russian, 1, 101, *section(Russian, "r-5-2"), false);
    // The starting section is chapter 5, verse 2, while 107 stores its section as chapter 5, verse
    // 3. The numbers differ, but both slugs are glava-5.stikh-2, and that is enough within one
    // language.
    const std::vector<Row> verseRows{
        {Russian, 101, "r-5-2", "dipa-samhita", "glava-5.stikh-2"},
        {Russian, 107, "m-5-2", "dipa-samhita-mula", "glava-5.stikh-2"},
    };
    EXPECT_EQ(rows(*verse), verseRows);

    // An edition that lacks the verse is left out: the Sanskrit text has 2.13 only.
    const auto next = otherLanguageBookUrls(*db, Russian, 1, 101, *section(Russian, "r-2-14"), false);
    // Verse 14 is the last of the range 12-14, so this also shows that a range includes its end.
    const std::vector<Row> nextRows{
        {Russian, 101, "r-2-14", "dipa-samhita", "glava-2.stikh-14"},
        {Russian, 107, "m-2-12", "dipa-samhita-mula", "glava-2.stikh-12-14"},
        {English, 101, "e-2-14", "dipa-samhita", "chapter-2.verse-14"},
    };
    EXPECT_EQ(rows(*next), nextRows);
}

TEST_F(EditionLinks, AmbiguousPassageIsNotLinked)
{
    // Two sections of 101 in English would hold verse 13.
    addSection(English, 101, "e-2-13b", "chapter-2.verses-13-14", QStringLiteral("2.13-14"), {0, 2, 13, 14});
    // In English, e-2-13 holds verse 13 alone and e-2-13b holds 13 to 14, so both fit. The edition
    // is dropped; neither section is preferred, not even the one that fits exactly.
    const auto info = otherLanguageBookUrls(*db, Russian, 1, 101, *section(Russian, "r-2-13"), false);
    for (const ArchiBookEdition& edition : info->editions)
        EXPECT_NE(edition.language, English);
    // The ambiguity costs only the English edition. Russian 101, Russian 107 and Sanskrit 107
    // remain.
    EXPECT_EQ(info->editions.size(), 3u);
}

TEST_F(EditionLinks, BookWithoutArchiveBookHasNoLinks)
{
    // 103 and 106 share archive book id 0 and a verse slug, but are unrelated.
    const auto info = otherLanguageBookUrls(*db, Russian, 0, 103, *section(Russian, "a-2-13"), true);
    ASSERT_TRUE(info->archiBook);
    // Id 0 still gives an archive book object, with id 0, and not a null pointer.
    EXPECT_EQ(info->archiBook->id, 0);
    // Not even the caller's own edition is listed, unlike for a book that has an archive book.
    EXPECT_TRUE(info->editions.empty());
    // The request for the caller's own book doesn't depend on an archive book, so it is filled
    // here as well.
    ASSERT_TRUE(info->bookRequest.has_value());
    const Items own{{TarnolixConstants::Book, "avadhana-shiksha"}, {TarnolixConstants::Section, "glava-2.stikh-13"}};
    EXPECT_EQ(info->bookRequest->itemPathItems(), own);
}

// SetUp inserts archive book 1 only, so 9 names a missing row. That is an error, while 0 in the
// test above means that the book has none.
TEST_F(EditionLinks, MissingArchiveBookIsAnError)
{
    // Caught by hand because the message is checked too. FAIL leaves the test if nothing is
    // thrown, and an exception of an unrelated type passes this handler and is reported by the
    // test framework.
    try {
        otherLanguageBookUrls(*db, Russian, 9, 101, *section(Russian, "r-2-13"), false);
        FAIL() << "nothing thrown";
    } catch (const DBNotFound& e) {
        EXPECT_EQ(e.message(), "Archi book not found");
    }
}
