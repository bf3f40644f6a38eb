// Book listings of the catalogue: one language's BookInfo rows for an author,
// a commentator, a category, the filter's hits or an archive book.

#include "database/TarnolixDB.h"

#include "core/Exception.h"
#include "core/NaturalCompare.h"
#include "database/TarnolixDBNames.h"

#include <QSqlQuery>

#include <algorithm>

using Language = TarnolixConstants::Language;
using tarnolixdb::intColumn;

namespace {

// listingRow reads these columns by position, so a column added, removed or moved here needs the
// same change there and in kListingColumnCount.
const char kListingColumns[] =
    "SELECT bi.id, bi.name, bi.shortName, bi.cover, bi.annotation, bi.parentTranslatorId, bi.translatorId, "
    "bi.editorId, bi.publisherId, bi.publishingYear, bi.pagesCount, bi.bookCopies, bi.downloadFiles, "
    "bi.searchMacrosSection";
// Doubles as the index of a column appended after the list: the columns above take 0 to 13, so the
// categoryId in selectBooksWithCategories is at 14.
constexpr int kListingColumnCount = 14;

// Throws for a language outside the library's list, before any SQL is run.
QString bookInfoTable(Language language)
{
    return tarnolixdb::languageTable("BookInfo", language);
}

// Expects q to stand on a row that begins with kListingColumns. The language is not among the
// columns, so the caller passes the one whose table it queried. A NULL number reads as 0 and a
// NULL text as an empty string.
std::shared_ptr<BookInfo> listingRow(const QSqlQuery& q, Language language)
{
    auto info = makeBookInfo();
    info->bookId = q.value(0).toInt();
    info->language = language;
    info->name = q.value(1).toString();
    info->shortName = q.value(2).toString();
    info->cover = q.value(3).toString();
    info->annotation = q.value(4).toString();
    info->parentTranslatorId = q.value(5).toInt();
    info->translatorId = q.value(6).toInt();
    info->editorId = q.value(7).toInt();
    info->publisherId = q.value(8).toInt();
    info->publishingYear = q.value(9).toInt();
    info->pagesCount = q.value(10).toInt();
    info->bookCopies = q.value(11).toInt();
    info->downloadFiles = TarnolixDB::downloadFilesFromBytes(q.value(12).toByteArray());
    info->searchMacrosSection = q.value(13).toString();
    return info;
}

// Natural order of the short names ("Part 9" before "Part 10"), then id.
void sortListing(TarnolixDB::BookInfoList& books)
{
    // Decides the final order of a listing, whatever order the SQL returned. Books with equal
    // short names fall back to the id, so 12 comes before 15 and repeated calls give the same
    // sequence.
    std::stable_sort(books.begin(), books.end(), [](const auto& a, const auto& b) {
        const int order = naturalCompare(a->shortName, b->shortName);
        return order != 0 ? order < 0 : a->bookId < b->bookId;
    });
}

// A null pointer means no restriction and leaves the SQL alone. Otherwise the text begins with
// AND, so it must follow an existing condition and come before ORDER BY. The ids are written into
// the statement itself and take no bound values.
void appendIdFilter(QString& sql, const std::unordered_set<int>* ids)
{
    if (!ids)
        return;
    sql += QStringLiteral(" AND bi.id IN(");
    TarnolixDB::appendIdList(sql, *ids);
    sql += QLatin1Char(')');
}

const QString kByShortName = QStringLiteral(" ORDER BY bi.shortNameLC ASC");

} // namespace

// Shared path of the full listings: runs the query, builds a BookInfo from each row, then sorts.
// The SQL must select kListingColumns first, and values must follow the order of its question
// marks.
TarnolixDB::BookInfoList TarnolixDB::selectListing(const QString& sql, const QVariantList& values, Language language)
{
    QSqlQuery q = execSql(sql, values);
    BookInfoList books;
    while (q.next())
        books.push_back(listingRow(q, language));
    sortListing(books);
    return books;
}

TarnolixDB::BookInfoList TarnolixDB::selectBooksByAuthor(int authorId, Language language)
{
    // The inner join with the language's own table leaves out the author's books that have no row
    // in that language.
    return selectListing(QLatin1String(kListingColumns) +
                             QStringLiteral(" FROM %1 bi INNER JOIN BookBaseAuthors a ON a.authorId=? AND "
                                            "bi.id=a.bookId")
                                 .arg(bookInfoTable(language)) +
                             kByShortName,
                         {authorId}, language);
}

TarnolixDB::BookInfoList TarnolixDB::selectBooksByCommentator(int commentatorId, Language language)
{
    return selectListing(QLatin1String(kListingColumns) +
                             QStringLiteral(" FROM %1 bi INNER JOIN BookBaseCommentators c ON c.commentatorId=? AND "
                                            "bi.id=c.bookId")
                                 .arg(bookInfoTable(language)) +
                             kByShortName,
                         {commentatorId}, language);
}

TarnolixDB::BookInfoList TarnolixDB::selectBooksByCategory(int categoryId, Language language,
                                                           const std::unordered_set<int>* ids)
{
    QString sql = QLatin1String(kListingColumns) +
                  QStringLiteral(" FROM %1 bi INNER JOIN BookBaseCategories c ON c.categoryId=? AND bi.id=c.bookId")
                      .arg(bookInfoTable(language));
    // Added before kByShortName, since a condition cannot follow ORDER BY.
    appendIdFilter(sql, ids);
    return selectListing(sql + kByShortName, {categoryId}, language);
}

TarnolixDB::BookInfoList TarnolixDB::selectBookNamesByCategory(int categoryId, Language language)
{
    // A lighter form of selectBooksByCategory that reads only the id and the two names; the
    // remaining fields keep what makeBookInfo gives them. The columns are numbered for this query
    // alone, so listingRow cannot be used on it.
    QSqlQuery q = execSql(QStringLiteral("SELECT bi.id, bi.name, bi.shortName FROM %1 bi INNER JOIN BookBaseCategories c "
                                         "ON c.categoryId=? AND bi.id=c.bookId")
                                  .arg(bookInfoTable(language)) +
                              kByShortName,
                          QVariantList{categoryId});
    BookInfoList books;
    while (q.next()) {
        auto info = makeBookInfo();
        info->bookId = q.value(0).toInt();
        info->language = language;
        info->name = q.value(1).toString();
        info->shortName = q.value(2).toString();
        books.push_back(std::move(info));
    }
    sortListing(books);
    return books;
}

TarnolixDB::BookInfoList TarnolixDB::selectBooksFromCatalogSearch(Language language,
                                                                  const std::unordered_set<int>* ids)
{
    // The hits must already be in CatalogSearch when this runs. Its rows carry a type as well as
    // an id, so the type test keeps a hit of another kind with the same number from being taken
    // for a book.
    QString sql = QLatin1String(kListingColumns) +
                  QStringLiteral(" FROM %1 bi INNER JOIN CatalogSearch cs ON cs.type=%2 AND cs.id=bi.id")
                      .arg(bookInfoTable(language))
                      .arg(CatalogSearchBook);
    appendIdFilter(sql, ids);
    return selectListing(sql + kByShortName, {}, language);
}

std::unordered_map<int, TarnolixDB::BookInfoList> TarnolixDB::selectBooksWithCategories(Language language)
{
    // Reads the books of all categories in one query. A book in two categories gives two rows, and
    // so a separate BookInfo in each list; a category without books in this language gets no entry
    // in the map.
    QSqlQuery q = execSql(QLatin1String(kListingColumns) +
                              QStringLiteral(", c.categoryId FROM %1 bi INNER JOIN BookBaseCategories c ON "
                                             "bi.id=c.bookId")
                                  .arg(bookInfoTable(language)) +
                              kByShortName,
                          true);
    std::unordered_map<int, BookInfoList> byCategory;
    // Points at a list inside byCategory. It stays valid as entries are added, because an
    // unordered_map does not move its elements when it rehashes.
    BookInfoList* current = nullptr;
    int currentCategory = 0;
    while (q.next()) {
        const int categoryId = q.value(kListingColumnCount).toInt();
        // Rows are ordered by name, not by category, so a category can come back later. For
        // categories 5, 5, 7, 5 the map is looked up at the first, third and fourth rows, and the
        // last one continues the list already begun for 5.
        if (!current || categoryId != currentCategory) {
            current = &byCategory[categoryId];
            currentCategory = categoryId;
        }
        current->push_back(listingRow(q, language));
    }
    for (auto& entry : byCategory)
        sortListing(entry.second);
    return byCategory;
}

TarnolixDB::BookInfoList TarnolixDB::selectArchiBookBooksBySectionSlug(int archiBookId, Language language,
                                                                       const QString& slug)
{
    // Lists books of the archive book that have a section with this slug in the given language.
    // The first question mark is the archive book id and the second the slug. No ORDER BY is
    // needed, as selectListing sorts the result.
    return selectListing(QLatin1String(kListingColumns) +
                             QStringLiteral(" FROM %1 bi INNER JOIN BookBase b, %2 s ON b.archiBookId=? AND "
                                            "b.id=s.bookId AND s.slug=? AND bi.id=b.id")
                                 .arg(bookInfoTable(language), tarnolixdb::languageTable("BookSections", language)),
                         {archiBookId, slug}, language);
}

std::vector<int> TarnolixDB::selectBookIdsByAuthor(int authorId, Language language)
{
    // The order here is the database's own by shortNameLC, with no natural sort afterwards. By
    // plain text "part 10" precedes "part 9", so these ids can be in a different sequence from
    // selectBooksByAuthor.
    QSqlQuery q = execSql(QStringLiteral("SELECT bi.id FROM %1 bi INNER JOIN BookBaseAuthors a ON a.authorId=? AND "
                                         "bi.id=a.bookId ORDER BY bi.shortNameLC ASC")
                              .arg(bookInfoTable(language)),
                          QVariantList{authorId});
    return intColumn(q);
}

std::vector<int> TarnolixDB::selectBookIdsByCategory(int categoryId, Language language)
{
    // Same ordering as selectBookIdsByAuthor: by shortNameLC alone, without sortListing.
    QSqlQuery q = execSql(QStringLiteral("SELECT bi.id FROM %1 bi INNER JOIN BookBaseCategories c ON "
                                         "c.categoryId=? AND bi.id=c.bookId ORDER BY bi.shortNameLC ASC")
                              .arg(bookInfoTable(language)),
                          QVariantList{categoryId});
    return intColumn(q);
}

std::vector<int> TarnolixDB::selectBookAuthorIds(int bookId, Language language)
{
    // The join acts as a check on the language: a book without a row in that language's table
    // gives an empty list even when it has authors.
    QSqlQuery q = execSql(QStringLiteral("SELECT bba.authorId FROM BookBaseAuthors bba INNER JOIN %1 bi ON "
                                         "bba.bookId=? AND bba.bookId=bi.id")
                              .arg(bookInfoTable(language)),
                          QVariantList{bookId});
    return intColumn(q);
}

namespace {

int countOrThrow(QSqlQuery& q)
{
    // A count query gives a row even for zero matches, so a missing row is an error and not a
    // count of 0.
    if (!q.next())
        throw Exception("ERROR 0x87985459");
    return q.value(0).toInt();
}

} // namespace

int TarnolixDB::selectBooksCountByAuthor(int authorId, Language language)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT count(*) FROM %1 bi INNER JOIN BookBaseAuthors a ON a.authorId=? "
                                         "AND bi.id=a.bookId")
                              .arg(bookInfoTable(language)),
                          QVariantList{authorId}, false);
    return countOrThrow(q);
}

int TarnolixDB::selectBooksCountByCategory(int categoryId, Language language, const std::unordered_set<int>* ids)
{
    // An empty set allows no book, so the answer is 0 without a query. A null pointer is
    // different: it counts the whole category.
    if (ids && ids->empty())
        return 0;
    // Uses the same join and id filter as selectBooksByCategory, so a change to one condition
    // belongs in the other too, or the count and the listing will disagree.
    QString sql = QStringLiteral("SELECT count(*) FROM %1 bi INNER JOIN BookBaseCategories c ON c.categoryId=? AND "
                                 "bi.id=c.bookId")
                      .arg(bookInfoTable(language));
    appendIdFilter(sql, ids);
    QSqlQuery q = execSql(sql, QVariantList{categoryId}, false);
    return countOrThrow(q);
}

TarnolixDB::BookInfoList TarnolixDB::selectBooksWithFavorites(Language language)
{
    // Testing with IN instead of joining Favorites keeps a book with several favorites to one row.
    return selectListing(QLatin1String(kListingColumns) +
                             QStringLiteral(" FROM %1 bi WHERE bi.id IN(SELECT DISTINCT bookId FROM Favorites WHERE "
                                            "language=?)")
                                 .arg(bookInfoTable(language)),
                         {static_cast<int>(language)}, language);
}
