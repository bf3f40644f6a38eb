/*
 * Checks how a catalog item is turned into the chain of its parents, and how that chain becomes a
 * path of ids or a line of readable names. The fixture fills a small library by SQL, and build()
 * and text() run the path builder on it in one language. The tests then vary the tab, the item
 * type and the excluded categories, and damage the parent links to see that the walk still ends.
 * The expected paths depend on the rows of SetUp(), so a change there has to be carried into them.
 */
#include "database/ItemPathBuilder.h"

#include "tests/database/CatalogFixture.h"

#include "core/Exception.h"
#include "tests/core/ExceptionText.h"
#include "tests/core/LogCapture.h"

using C = TarnolixConstants;

// Categories 3 > 5 and 9 (5 comes first in Russian order, 9 in English);
// book 77 "Бхагавад-гита" in 5 and 9 by authors 10 and 20, with sections
// 1 > 1.2; book 78 in no category and by no author; folders outer > inner.
class ItemPathBuilder : public CatalogFixture
{
protected:
    void SetUp() override
    {
        CatalogFixture::SetUp();
        db->execSql(QStringLiteral("INSERT INTO Categories(id, parentId, [left], leftEn, name_ru) VALUES"
                                   "(3, NULL, 1, 1, 'Писания'), (5, 3, 2, 20, 'Гиты'), (9, NULL, 10, 2, 'Другое')"));
        addBookInfo(kRu, 77, QStringLiteral("Бхагавад-гита"));
        addBookInfo(kRu, 78, QStringLiteral("Сборник"));
        // Category 9 is linked before category 5, yet the paths go through 5. This shows that the
        // choice follows the category order and not the order of the links.
        link("BookBaseCategories", "categoryId", 77, 9);
        link("BookBaseCategories", "categoryId", 77, 5);
        // Author 10 is linked first and has the smaller id, but the path of the book in the
        // Authors tab is expected to go through author 20.
        link("BookBaseAuthors", "authorId", 77, 10);
        link("BookBaseAuthors", "authorId", 77, 20);
        db->execSql(QStringLiteral("INSERT INTO Persons(id, spiritalName_ru, spiritalNameLC_ru) VALUES"
                                   "(10, 'Вьяса', 'вьяса'), (20, 'Шрила Прабхупада', 'шрила прабхупада')"));
        db->execSql(QStringLiteral("INSERT INTO BookSections2(code, bookId, parentCode, title) VALUES"
                                   "('1', 77, NULL, 'Глава 1'), ('1.2', 77, '1', 'Текст 2')"));
        // The three values are bound in order: outer as a root folder, then inner with outer as
        // its parent.
        db->execSql(QStringLiteral("INSERT INTO FavoritesCatalog(uuid, parentUuid, name) VALUES(?, NULL, 'a'), "
                                   "(?, ?, 'b')"),
                    {outer, inner, outer});
    }

    HierarchyItems build(C::CatalogTab tab, C::CatalogItemType type, const QVariant& id,
                         const std::unordered_set<int>* excluded = nullptr, bool* several = nullptr)
    {
        return buildItemPath(*db, kRu, tab, type, id, excluded, several);
    }

    // Gives the path as text with one "/Type-id" part per item, root first, which makes the
    // expected values easy to compare.
    QString text(C::CatalogTab tab, C::CatalogItemType type, const QVariant& id)
    {
        return parentHierarchyItemsToPath(build(tab, type, id), false);
    }

    // Set when the fixture object is built, before SetUp() uses them. Each test has its own
    // fixture object and so its own pair of ids.
    const QString outer = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString inner = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(ItemPathBuilder, PathsFollowTheTab)
{
    struct Case
    {
        C::CatalogTab tab;
        C::CatalogItemType type;
        QVariant id;
        QString path;
    };
    // The tab decides what stands above the item. Section 1.2 gets categories, book and parent
    // section in Categories, but starts at the book when the tab is InvalidCatalogTab. A category
    // asked for in the Authors tab stands alone, without its parent 3.
    const std::vector<Case> cases = {
        {C::Categories, C::Section, QStringLiteral("1.2"),
         QStringLiteral("/Category-3/Category-5/Book-77/Section-1/Section-1.2")},
        {C::FavoritesByBooks, C::Book, 77, QStringLiteral("/Category-3/Category-5/Book-77")},
        {C::Categories, C::Category, 5, QStringLiteral("/Category-3/Category-5")},
        {C::Authors, C::Book, 77, QStringLiteral("/Letter-Ш/Author-20/Book-77")},
        {C::Authors, C::Author, 10, QStringLiteral("/Letter-В/Author-10")},
        {C::Names, C::Section, QStringLiteral("1"), QStringLiteral("/Letter-Б/Book-77/Section-1")},
        {C::InvalidCatalogTab, C::Section, QStringLiteral("1.2"), QStringLiteral("/Book-77/Section-1/Section-1.2")},
        {C::AllFavorites, C::FavoriteFolder, inner,
         QStringLiteral("/FavoriteFolder-") + outer + QStringLiteral("/FavoriteFolder-") + inner},
        {C::AllFavorites, C::FavoriteItemId, inner, QStringLiteral("/FavoriteItemId-") + inner},
        {C::SearchResults, C::SRItemId, 4, QStringLiteral("/SRItemId-4")},
        {C::Authors, C::Category, 5, QStringLiteral("/Category-5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(text(c.tab, c.type, c.id), c.path);
    }
}

TEST_F(ItemPathBuilder, ExcludedCategoriesAndTheSeveralCategoriesMark)
{
    bool several = false;
    // Book 77 is in categories 5 and 9 and nothing is excluded, so the mark is set.
    build(C::Categories, C::Book, 77, nullptr, &several);
    EXPECT_TRUE(several);

    const std::unordered_set<int> firstExcluded{5};
    // With 5 excluded only 9 is left. The path moves there, and the call has to write false over
    // the true left by the call before.
    const HierarchyItems items = build(C::Categories, C::Book, 77, &firstExcluded, &several);
    EXPECT_EQ(parentHierarchyItemsToPath(items, false), QStringLiteral("/Category-9/Book-77"));
    EXPECT_FALSE(several);

    const std::unordered_set<int> secondExcluded{9};
    build(C::Categories, C::Book, 77, &secondExcluded, &several);
    EXPECT_FALSE(several);

    // With no category left the build fails instead of giving a path that starts at the book. Book
    // 78, which has no category at all, fails too.
    const std::unordered_set<int> both{5, 9};
    EXPECT_EQ(errorOf([&] { build(C::Categories, C::Book, 77, &both); }), QStringLiteral("Book category not found!"));
    EXPECT_THROW(build(C::Categories, C::Book, 78), DBNotFound);
}

TEST_F(ItemPathBuilder, ErrorsOfItemsAndTabs)
{
    EXPECT_EQ(errorOf([&] { build(C::Glossaries, C::Glossary, 1); }), QStringLiteral("ERROR 0x58465451"));
    EXPECT_EQ(errorOf([&] { build(C::SearchResults, C::Book, 77); }), QStringLiteral("Unknown error 0x87962234"));
    // Book 78 exists but has no author links, so the Authors tab has no parent to offer.
    EXPECT_EQ(errorOf([&] { build(C::Authors, C::Book, 78); }), QStringLiteral("Book authors not found!"));
    EXPECT_THROW(build(C::Categories, C::Section, QStringLiteral("7")), DBNotFound);
    EXPECT_THROW(build(C::AllFavorites, C::FavoriteFolder, QUuid::createUuid().toString(QUuid::WithoutBraces)),
                 DBNotFound);
}

TEST_F(ItemPathBuilder, ParentLoopsEndTheWalk)
{
    // Now 3 and 5 are parents of each other. From 5 the walk takes 5, then 3, and stops when it
    // meets 5 again, so the path is the same as without the loop. The section and folder links are
    // closed in the same way.
    db->execSql(QStringLiteral("UPDATE Categories SET parentId=5 WHERE id=3"));
    db->execSql(QStringLiteral("UPDATE BookSections2 SET parentCode='1.2' WHERE code='1'"));
    db->execSql(QStringLiteral("UPDATE FavoritesCatalog SET parentUuid=? WHERE uuid=?"), {inner, outer});

    LogCapture log;
    EXPECT_EQ(text(C::Categories, C::Category, 5), QStringLiteral("/Category-3/Category-5"));
    EXPECT_EQ(text(C::InvalidCatalogTab, C::Section, QStringLiteral("1.2")),
              QStringLiteral("/Book-77/Section-1/Section-1.2"));
    EXPECT_EQ(text(C::AllFavorites, C::FavoriteFolder, inner),
              QStringLiteral("/FavoriteFolder-") + outer + QStringLiteral("/FavoriteFolder-") + inner);
    // Three looped walks leave three warnings in all.
    EXPECT_EQ(log.warnings().size(), 3);
}

TEST_F(ItemPathBuilder, ReadablePathJoinsNames)
{
    // The letter is shown in upper case. The search result item at the end has no name to show and
    // adds neither text nor a separator.
    const HierarchyItems items = {{C::Letter, QVariant(QChar(u'a'))},
                                  {C::Category, 5},
                                  {C::Author, 20},
                                  {C::Book, 77},
                                  {C::Section, QStringLiteral("1.2")},
                                  {C::SRItemId, 3}};
    EXPECT_EQ(toReadablePath(*db, kRu, items),
              QStringLiteral("A • Гиты • Шрила Прабхупада • Бхагавад-гита • Текст 2"));
    // A category without a name keeps its place.
    EXPECT_EQ(toReadablePath(*db, C::English, {{C::Category, 5}, {C::FavoriteItemId, QString()}, {C::Category, 3}}),
              QStringLiteral(" • "));
    EXPECT_EQ(toReadablePath(*db, kRu, {}), QString());

    // The valid book in front does not help: one item of an unsupported type makes the whole call
    // fail.
    for (C::CatalogItemType type : {C::Glossary, C::FavoriteFolder, C::InvalidCatalogItemType}) {
        EXPECT_EQ(errorOf([&] { toReadablePath(*db, kRu, {{C::Book, 77}, {type, 1}}); }),
                  QStringLiteral("toReadablePath: Invalid type"));
    }
    EXPECT_THROW(toReadablePath(*db, kRu, {{C::Book, 79}}), DBNotFound);
}
