/*
 * Tests how TarnolixDB lists books by author, commentator, category and catalog search, and how it
 * keeps covers and the indexing and cover queues. Listing tests store books, tie them to ids
 * through link tables and compare the returned ids, order included. Queue tests write the same key
 * more than once and then check which row survived. Languages have their own data, so several
 * tests store a row under one language and look for it under another.
 */
#include "tests/database/CatalogFixture.h"

#include "core/Exception.h"
#include "core/TextNormalization.h"

#include <QDataStream>


namespace {

// Keeps the listing's order, so comparing the result with a vector checks sorting as well as
// membership.
std::vector<int> idsOf(const TarnolixDB::BookInfoList& books)
{
    std::vector<int> ids;
    for (const auto& b : books)
        ids.push_back(b->bookId);
    return ids;
}

// Builds the blob as a quint32 count followed by the files in order. With one file the first four
// bytes are 0, 0, 0, 1, since QDataStream writes big-endian by default.
QByteArray downloadFilesBytes(const std::vector<BookInfo::DownloadFile>& files)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Must come before the first write: without a fixed version the encoding would follow the Qt
    // release in use.
    out.setVersion(QDataStream::Qt_5_12);
    out << quint32(files.size());
    for (const auto& f : files)
        writeDownloadFile(out, f);
    return bytes;
}

} // namespace

using Listings = CatalogFixture;

TEST_F(Listings, NaturalOrderOfShortNamesThenId)
{
    // Stored so that shortNameLC order ("part 10" < "part 9") is wrong.
    addBookInfo(kEn, 3, QStringLiteral("part 9"));
    // Compared as numbers, 9 comes before 10, so this book goes last. Books 2 and 3 differ only in
    // case and tie, so the id decides, which gives 2, 3, 1. Book 3 is stored first so that
    // insertion order can't produce that result.
    addBookInfo(kEn, 1, QStringLiteral("Part 10"));
    addBookInfo(kEn, 2, QStringLiteral("Part 9"));
    for (int id : {1, 2, 3}) {
        link("BookBaseAuthors", "authorId", id, 50);
        link("BookBaseCategories", "categoryId", id, 60);
        link("BookBaseCommentators", "commentatorId", id, 70);
    }
    // Id 2 gets a second row under type 2, which must not list book 2 twice.
    db->execSql(QStringLiteral("INSERT INTO CatalogSearch(id, type) VALUES(1, 1), (2, 1), (3, 1), (2, 2)"));
    const std::vector<int> natural{2, 3, 1};
    EXPECT_EQ(idsOf(db->selectBooksByAuthor(50, kEn)), natural);
    EXPECT_EQ(idsOf(db->selectBooksByCommentator(70, kEn)), natural);
    EXPECT_EQ(idsOf(db->selectBooksByCategory(60, kEn, nullptr)), natural);
    EXPECT_EQ(idsOf(db->selectBooksFromCatalogSearch(kEn, nullptr)), natural);
    EXPECT_EQ(idsOf(db->selectBooksWithCategories(kEn).at(60)), natural);
    // Id lists keep the statement's order: "part 10" sorts first as text.
    EXPECT_EQ(db->selectBookIdsByAuthor(50, kEn).front(), 1);
    EXPECT_EQ(db->selectBookIdsByCategory(60, kEn).front(), 1);

    // The filter removes book 2 from 2, 3, 1 and leaves the order of the rest alone, hence 3, 1.
    const std::unordered_set<int> some{1, 3};
    EXPECT_EQ(idsOf(db->selectBooksByCategory(60, kEn, &some)), (std::vector<int>{3, 1}));
    EXPECT_EQ(idsOf(db->selectBooksFromCatalogSearch(kEn, &some)), (std::vector<int>{3, 1}));
    EXPECT_EQ(db->selectBooksCountByCategory(60, kEn, &some), 2);
}

TEST_F(Listings, ListingRowsCarryTheirFieldsAndDownloadFiles)
{
    BookInfo::DownloadFile pdf{QStringLiteral("f/1.pdf"), QStringLiteral("Book"), QStringLiteral("pdf"), 1234, 2};
    addBookInfo(kRu, 4, QStringLiteral("Книга"), downloadFilesBytes({pdf}));
    link("BookBaseAuthors", "authorId", 4, 50);
    const auto books = db->selectBooksByAuthor(50, kRu);
    // ASSERT ends the test here, because indexing an empty list below would be undefined
    // behaviour.
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0]->language, kRu);
    EXPECT_EQ(books[0]->name, QStringLiteral("Книга (full)"));
    EXPECT_EQ(books[0]->publishingYear, 1904);
    EXPECT_EQ(books[0]->editorId, 0);
    ASSERT_EQ(books[0]->downloadFiles.size(), 1u);
    EXPECT_EQ(books[0]->downloadFiles[0].file, pdf.file);
    EXPECT_EQ(books[0]->downloadFiles[0].size, 1234);
    EXPECT_EQ(books[0]->downloadFiles[0].order, 2);
}

TEST_F(Listings, OnlyBooksOfTheLanguageAndOnlyTheRightLinkTable)
{
    // Author 50 is linked to a book in each language, while 51 is linked only as a commentator. A
    // query that ignored the language or read the wrong link table would return an extra book.
    addBookInfo(kEn, 1, QStringLiteral("One"));
    addBookInfo(kRu, 2, QStringLiteral("Два"));
    link("BookBaseAuthors", "authorId", 1, 50);
    link("BookBaseAuthors", "authorId", 2, 50);
    link("BookBaseCommentators", "commentatorId", 1, 51);
    EXPECT_EQ(idsOf(db->selectBooksByAuthor(50, kEn)), (std::vector<int>{1}));
    EXPECT_EQ(db->selectBooksCountByAuthor(50, kEn), 1);
    EXPECT_EQ(db->selectBookAuthorIds(1, kEn), (std::vector<int>{50}));
    // Book 2 is linked to author 50 but has no English edition, so the link alone isn't enough.
    EXPECT_TRUE(db->selectBookAuthorIds(2, kEn).empty());
    EXPECT_TRUE(db->selectBooksByAuthor(51, kEn).empty());
    EXPECT_EQ(db->selectBooksCountByAuthor(51, kEn), 0);
    EXPECT_EQ(idsOf(db->selectBooksByCommentator(51, kEn)), (std::vector<int>{1}));
    EXPECT_TRUE(db->selectBooksByCommentator(50, kEn).empty());
}

TEST_F(Listings, EmptyIdFiltersAreRefusedByListingsAndCountZero)
{
    addBookInfo(kEn, 1, QStringLiteral("One"));
    link("BookBaseCategories", "categoryId", 1, 60);
    const std::unordered_set<int> none;
    // A null filter means no filter, while an empty set allows no book. Listings reject the empty
    // set with an exception, but the count answers 0, so callers can't treat the two alike.
    EXPECT_THROW(db->selectBooksByCategory(60, kEn, &none), Exception);
    EXPECT_THROW(db->selectBooksFromCatalogSearch(kEn, &none), Exception);
    EXPECT_EQ(db->selectBooksCountByCategory(60, kEn, &none), 0);
    EXPECT_EQ(db->selectBooksCountByCategory(60, kEn, nullptr), 1);
}

TEST_F(Listings, BooksWithCategoriesGiveOneRecordPerCategory)
{
    addBookInfo(kEn, 1, QStringLiteral("One"));
    addBookInfo(kEn, 2, QStringLiteral("Two"));
    link("BookBaseCategories", "categoryId", 1, 60);
    link("BookBaseCategories", "categoryId", 1, 61);
    link("BookBaseCategories", "categoryId", 2, 60);
    const auto byCategory = db->selectBooksWithCategories(kEn);
    ASSERT_EQ(byCategory.size(), 2u);
    EXPECT_EQ(idsOf(byCategory.at(60)), (std::vector<int>{1, 2}));
    EXPECT_EQ(idsOf(byCategory.at(61)), (std::vector<int>{1}));
    // Book 1 is in both categories and gets a separate object in each list, so changing one leaves
    // the other as it was.
    EXPECT_NE(byCategory.at(60)[0].get(), byCategory.at(61)[0].get());
}

using Queues = LibraryFixture;

TEST_F(Queues, CoversFallBackToTheCommonCoverOnlyWhenAsked)
{
    db->insertBookCover(7, 1, QByteArray("jpeg"));
    // Russian has no cover of its own yet, so the flag decides: true returns the common cover,
    // false throws.
    EXPECT_EQ(db->selectBookCover(7, kRu, true), std::make_pair(1, QByteArray("jpeg")));
    try {
        db->selectBookCover(7, kRu, false);
        FAIL() << "no exception";
    } catch (const DBNotFound& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Book cover not found"));
    }
    db->insertBookLanguageCover(7, kRu, 2, QByteArray("png"));
    db->insertBookLanguageCover(7, kRu, 2, QByteArray("png2")); // replaces
    EXPECT_EQ(db->selectBookCover(7, kRu, false), std::make_pair(2, QByteArray("png2")));
    // The Russian cover doesn't affect English, which still falls back to the common one.
    EXPECT_EQ(db->selectBookCover(7, kEn, true).second, QByteArray("jpeg"));
    EXPECT_THROW(db->selectBookCover(8, kEn, true), DBNotFound);
}

TEST_F(Queues, IndexingQueueKeepsTheLatestActionPerBookAndLanguage)
{
    // No language is passed, so the action is queued for each of the three. The second call
    // overwrites the first, leaving book 5 with action 2, IndexRemove.
    db->upsertBFI(5, TarnolixDB::IndexAdd);
    db->upsertBFI(5, TarnolixDB::IndexRemove);
    for (Lang language : {kRu, kEn, kSt})
        EXPECT_EQ(db->selectBFI(language), (std::vector<std::pair<int, int>>{{5, 2}}));

    // This form touches one language: English goes from one row to three and book 5 turns back to
    // IndexAdd, while Russian keeps its single row.
    db->upsertBFIList(kEn, {6, 7, 5}, TarnolixDB::IndexAdd);
    EXPECT_EQ(db->countBFI(kEn), 3);
    EXPECT_EQ(db->selectBFI(kRu).size(), 1u);
    db->deleteFromBFI(kEn, {5, 6});
    EXPECT_EQ(db->selectBFI(kEn), (std::vector<std::pair<int, int>>{{7, 1}}));
    try {
        // An empty list throws and deletes nothing, so book 7 is still queued afterwards.
        db->deleteFromBFI(kEn, {});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ids is empty"));
    }
    EXPECT_EQ(db->countBFI(kEn), 1);
}

TEST_F(Queues, QueueingAllBooksReplacesTheQueueWithTheLanguagesEditions)
{
    // Book 99 has no English edition, so its row shows whether the old queue was really cleared.
    db->upsertBFIList(kEn, {99}, TarnolixDB::IndexRemove);
    db->execSql(QStringLiteral("INSERT INTO BookInfo1(id) VALUES(1), (2)"));
    db->queueAllBooksForIndexing(kEn, TarnolixDB::IndexAdd);
    EXPECT_EQ(db->selectBFI(kEn), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    // Text '1' could read back as the same number, so the storage class is checked in SQL.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM BFI1 WHERE typeof(action)='integer'")), 2);
    db->upsertBFIList(kSt, {3}, TarnolixDB::IndexAdd);
    // No edition is stored in this language, so the one queued row is replaced by nothing.
    db->queueAllBooksForIndexing(kSt, TarnolixDB::IndexAdd);
    EXPECT_EQ(db->countBFI(kSt), 0);
}

TEST_F(Queues, CoverQueueHoldsEachBookOnce)
{
    EXPECT_EQ(db->countBFLC(), 0);
    try {
        db->selectFirstBFLC();
        FAIL() << "no exception";
    } catch (const DBNotFound& e) {
        EXPECT_TRUE(e.message().isEmpty());
    }
    // Book 3 is queued twice, in separate calls, yet the count is 2.
    db->insertBFLC({4, 3});
    db->insertBFLC({3});
    EXPECT_EQ(db->countBFLC(), 2);
    // Which book comes first is left open; the test only needs the queue to move on once that one
    // is deleted.
    const int first = db->selectFirstBFLC();
    db->deleteFromBFLC(first);
    EXPECT_EQ(db->countBFLC(), 1);
    EXPECT_NE(db->selectFirstBFLC(), first);
    // ON CONFLICT needs a unique key on itemUuid. A later action for the same item then overwrites
    // the earlier one instead of adding a row.
    EXPECT_EQ(TarnolixDB::syncJournalUpsertStatement(QStringLiteral("FavoritesToSync")),
              QStringLiteral("INSERT INTO FavoritesToSync(action, itemUuid) VALUES(:action, :itemUuid) "
                             "ON CONFLICT(itemUuid) DO UPDATE SET action=:action"));
}
