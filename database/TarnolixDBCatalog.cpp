// Categories, archive books and the catalogue filter's search table.

#include "database/TarnolixDB.h"

#include "core/Exception.h"
#include "core/TextNormalization.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDBNames.h"

#include <QSqlQuery>

using Language = TarnolixConstants::Language;
using tarnolixdb::intColumn;
using tarnolixdb::languageColumn;
using tarnolixdb::languageTable;
using tarnolixdb::likeContains;

namespace {

// Russian has its own catalogue order.
QString categoryOrder(Language language)
{
    // The text names the column through the alias c, so a query that appends it must select from
    // Categories under that alias. The leading space lets it follow any condition. Every language
    // other than Russian shares the leftEn order.
    return language == TarnolixConstants::Russian ? QStringLiteral(" ORDER BY c.left ASC")
                                                  : QStringLiteral(" ORDER BY c.leftEn ASC");
}

// Never NULL: an absent name is stored as an empty text.
QString nonNull(const QString& text)
{
    // Qt binds a null QString as SQL NULL, while a QString that is empty but not null is stored as
    // text. The conversion from the literal gives the second kind.
    return text.isNull() ? QLatin1String("") : text;
}

// The "WHERE c.parentId..." tail: a root has no parent row.
QString parentCondition(int parentId)
{
    // In SQL a comparison with NULL by "=" is never true, so roots need IS NULL. Parent 5 gives
    // "c.parentId=5" and parent 0 gives "c.parentId IS NULL". The number is written into the text,
    // so these queries have no placeholder for it.
    return parentId == 0 ? QStringLiteral(" IS NULL") : QStringLiteral("=") + QString::number(parentId);
}

} // namespace

void TarnolixDB::deleteCategories()
{
    execSql(QStringLiteral("DELETE FROM Categories"));
}

// Adds rows without clearing the table; replacing the whole list takes deleteCategories first.
// Every pointer in the list must be set, as the loop reads through it without a check.
void TarnolixDB::insertCategories(const std::vector<CategoryPtr>& categories)
{
    DatabaseTransaction guard(shared_from_this(), "insert categories");
    // The second list names columns that exist once per language. Their placeholders are bound
    // below through languageColumn, so both sides must use the same base names.
    static const QString sql = insertStatement(
        QStringLiteral("Categories"),
        {QStringLiteral("id"), QStringLiteral("parentId"), QStringLiteral("depth"), QStringLiteral("left"),
         QStringLiteral("right"), QStringLiteral("leftEn"), QStringLiteral("rightEn")},
        {QStringLiteral("name"), QStringLiteral("nameLC")});
    QSqlQuery q = query(sql);
    for (const CategoryPtr& category : categories) {
        q.bindValue(QStringLiteral(":id"), category->id);
        // A root is stored with NULL as its parent, which is the form parentCondition looks for. A
        // stored 0 would hide the category from the queries for roots.
        q.bindValue(QStringLiteral(":parentId"),
                    category->parentId == 0 ? QVariant(QVariant::Int) : QVariant(category->parentId));
        q.bindValue(QStringLiteral(":depth"), category->depth);
        q.bindValue(QStringLiteral(":left"), category->left);
        q.bindValue(QStringLiteral(":right"), category->right);
        q.bindValue(QStringLiteral(":leftEn"), category->leftEn);
        q.bindValue(QStringLiteral(":rightEn"), category->rightEn);
        // All languages are bound for each category, even those without a name. Otherwise the
        // prepared query would keep the name of the category before it.
        for (Language language : languageList()) {
            const auto it = category->names.find(language);
            const QString name = it == category->names.end() ? QString() : it->second;
            q.bindValue(QLatin1Char(':') + languageColumn("name", language), nonNull(name));
            // An empty name gets an empty normalised form without calling removeDiacritics.
            q.bindValue(QLatin1Char(':') + languageColumn("nameLC", language),
                        nonNull(name.isEmpty() ? QString() : removeDiacritics(language, name)));
        }
        exec(q);
    }
    guard.commit();
}

TarnolixDB::CategoryPtr TarnolixDB::selectCategory(int id, Language language)
{
    QSqlQuery q = execSql(
        QStringLiteral("SELECT id, parentId, %1 FROM Categories WHERE id=?").arg(languageColumn("name", language)),
        QVariantList{id});
    if (!q.next())
        throw DBNotFound(QString::fromUtf8(kCategoryNotFound));
    // The names map receives the requested language alone, so a category from here is not complete
    // enough to pass to insertCategories. A root has NULL as its parent, which reads as 0.
    auto category = std::make_shared<Category>();
    category->id = q.value(0).toInt();
    category->parentId = q.value(1).toInt();
    category->names[language] = q.value(2).toString();
    return category;
}

// Returns 0 for a root and throws for an unknown id. reloadBooksExists relies on this difference
// to tell the top of the tree from a category that is missing.
int TarnolixDB::selectCategoryParentId(int id)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT parentId FROM Categories WHERE id=?"), QVariantList{id});
    if (!q.next())
        throw DBNotFound(QString::fromUtf8(kCategoryNotExists));
    return q.value(0).toInt();
}

// Lists categories from one of two sources: the children of parentId, or the categories that the
// last fill left in CatalogSearch. The other arguments narrow or order that list, and a null ids
// pointer means no restriction by id.
std::vector<TarnolixDB::CategoryPtr> TarnolixDB::selectCategoryNames(int parentId, Language language,
                                                                     bool onlyWithBooks, bool fromCatalogSearch,
                                                                     bool ordered, const std::unordered_set<int>* ids)
{
    const QString name = languageColumn("name", language);
    QString sql;
    if (fromCatalogSearch) {
        // Search results come from all levels of the tree at once, so a parent makes no sense with
        // them and the query has no condition for one.
        if (parentId != 0)
            throw Exception("selectCategoryNames: ERROR 1");
        sql = QStringLiteral("SELECT c.id, c.%1 FROM Categories c INNER JOIN CatalogSearch cs ON cs.type=%2 AND "
                             "cs.id=c.id ")
                  .arg(name)
                  .arg(CatalogSearchCategory);
    } else {
        sql = QStringLiteral("SELECT c.id, %1 FROM Categories c WHERE c.parentId%2 ")
                  .arg(name, parentCondition(parentId));
    }
    // The condition is appended to whatever stands last, WHERE in one source and the ON of the
    // join in the other. For an inner join both places filter the same way, so one text serves
    // both.
    if (onlyWithBooks)
        sql += QStringLiteral("AND c.%1!=0 ").arg(languageColumn("booksExists", language));
    if (ids) {
        sql += QStringLiteral(" AND c.id IN(");
        appendIdList(sql, *ids);
        sql += QLatin1Char(')');
    }
    // The ordering has to come last, after all conditions, for the statement to remain valid SQL.
    if (ordered)
        sql += categoryOrder(language);

    QSqlQuery q = execSql(sql, true);
    std::vector<CategoryPtr> categories;
    while (q.next()) {
        auto category = std::make_shared<Category>();
        category->id = q.value(0).toInt();
        // This is the argument, not a column of the row. In search mode it is 0 for every result,
        // even for a category that lies deeper in the tree.
        category->parentId = parentId;
        category->names[language] = nonNull(q.value(1).toString());
        categories.push_back(std::move(category));
    }
    return categories;
}

// Returns ids alone and applies the category order in every case, whereas the other overload
// leaves ordering to its caller. Both build the same conditions, so a change to one filter usually
// belongs in both.
std::vector<int> TarnolixDB::selectCategoryNames(int parentId, Language language, bool onlyWithBooks,
                                                 bool fromCatalogSearch)
{
    QString sql;
    if (fromCatalogSearch) {
        if (parentId != 0)
            throw Exception("selectCategoryNames: ERROR 1");
        sql = QStringLiteral("SELECT c.id FROM Categories c INNER JOIN CatalogSearch cs ON cs.type=%1 AND "
                             "cs.id=c.id ")
                  .arg(CatalogSearchCategory);
    } else {
        sql = QStringLiteral("SELECT c.id FROM Categories c WHERE c.parentId%1 ").arg(parentCondition(parentId));
    }
    if (onlyWithBooks)
        sql += QStringLiteral("AND c.%1!=0 ").arg(languageColumn("booksExists", language));
    sql += categoryOrder(language);
    QSqlQuery q = execSql(sql, true);
    return intColumn(q);
}

int TarnolixDB::selectCategoriesCount(int parentId, Language language, bool onlyWithBooks,
                                      const std::unordered_set<int>* ids)
{
    // An empty set allows no category, so the answer is 0 without a query. A null pointer means
    // something else: no restriction at all.
    if (ids && ids->empty())
        return 0;
    // The table has no alias here, so the column names below are written without the "c." that the
    // listing queries use.
    QString sql = QStringLiteral("SELECT count(*) FROM Categories WHERE parentId") + parentCondition(parentId);
    if (onlyWithBooks)
        sql += QStringLiteral(" AND %1!=0").arg(languageColumn("booksExists", language));
    if (ids) {
        sql += QStringLiteral(" AND id IN(");
        appendIdList(sql, *ids);
        sql += QLatin1Char(')');
    }
    QSqlQuery q = execSql(sql, true);
    if (!q.next())
        throw Exception("ERROR 0x88975268");
    return q.value(0).toInt();
}

std::vector<int> TarnolixDB::selectCategoryIdsWithBooks(Language language)
{
    // A category with several books would appear once for each, and GROUP BY reduces it to one
    // row. The result holds categories that books name directly, without their ancestors.
    // Categories is not joined, so an id may have no row there.
    QSqlQuery q = execSql(QStringLiteral("SELECT bbc.categoryId FROM BookBaseCategories bbc INNER JOIN %1 bi ON "
                                         "bi.id=bbc.bookId GROUP BY bbc.categoryId")
                              .arg(languageTable("BookInfo", language)),
                          true);
    return intColumn(q);
}

std::vector<int> TarnolixDB::selectBookCategoryIds(int bookId, Language language)
{
    // Joining Categories supplies the order column and drops ids that have no category row.
    // Joining the description table gives an empty list when the book does not exist in this
    // language.
    QSqlQuery q = execSql(QStringLiteral("SELECT bbc.categoryId FROM BookBaseCategories bbc INNER JOIN %1 bi, "
                                         "Categories c ON bbc.bookId=? AND bbc.bookId=bi.id AND "
                                         "c.id=bbc.categoryId")
                                  .arg(languageTable("BookInfo", language)) +
                              categoryOrder(language),
                          QVariantList{bookId});
    return intColumn(q);
}

void TarnolixDB::resetCategoriesBooksExists()
{
    // The flag exists once per language, and no key column is passed, so the loop below supplies
    // every value the statement gets.
    static const QString sql = updateStatement(QStringLiteral("Categories"), {}, {QStringLiteral("booksExists")});
    QSqlQuery q = query(sql);
    for (Language language : languageList())
        q.bindValue(QLatin1Char(':') + languageColumn("booksExists", language), false);
    exec(q);
}

// Sets the flag of one language to the given value for the listed ids and leaves other categories
// as they are. Clearing old marks is a separate step, done by resetCategoriesBooksExists.
void TarnolixDB::updateCategoriesBooksExists(const std::set<int>& ids, Language language, bool value)
{
    QString sql = QStringLiteral("UPDATE Categories SET %1=%2 WHERE id IN(")
                      .arg(languageColumn("booksExists", language))
                      .arg(value ? 1 : 0);
    appendIdList(sql, std::vector<int>(ids.begin(), ids.end()));
    sql += QLatin1Char(')');
    execSql(sql);
}

// Marks, for each language, every category that has books itself or in a descendant. Suppose 9
// lies under 4, 4 and 6 lie under the root 1, and books name 9 and 6. The walk from 9 marks 9, 4
// and 1; the walk from 6 marks 6 and stops at 1, leaving 1, 4, 6 and 9 marked.
void TarnolixDB::reloadBooksExists()
{
    DatabaseTransaction guard(shared_from_this(), "reload booksExists");
    // The loop below sets flags and never clears one, so without this reset a category that has
    // lost its last book would stay marked.
    resetCategoriesBooksExists();
    for (Language language : languageList()) {
        // Starts empty for each language, since a book may have a description in one language and
        // not in another.
        std::set<int> marked;
        for (int start : selectCategoryIdsWithBooks(language)) {
            // Walk up until the root or a category already marked (its
            // ancestors are marked with it). A category met twice on one walk
            // means the parents form a cycle.
            std::set<int> walk;
            // The loop has no step of its own: the body replaces id with its parent, and the
            // root's parent, 0, ends it.
            for (int id = start; id != 0;) {
                // This test must precede the one on marked. With 5 under 8 and 8 under 5, the walk
                // visits 5 and 8 and meets 5 again; 5 is in both sets by then, and asking marked
                // first would end the walk without reporting the cycle.
                if (!walk.insert(id).second) {
                    qCritical("reloadBooksExists: category %d is its own ancestor", id);
                    break;
                }
                if (!marked.insert(id).second)
                    break;
                // A book may name a category the library does not have: it
                // is marked, and the walk ends there.
                try {
                    // One query for each newly marked category. Stopping at marked ones keeps
                    // shared ancestors from being looked up again within a language.
                    id = selectCategoryParentId(id);
                } catch (const DBNotFound&) {
                    qWarning("Categories %d not exists!", id);
                    break;
                }
            }
        }
        // With no marked category the id list would be empty and there is nothing to set, so the
        // update is left out.
        if (!marked.empty())
            updateCategoriesBooksExists(marked, language, true);
    }
    guard.commit();
}

void TarnolixDB::deleteArchiBooks()
{
    execSql(QStringLiteral("DELETE FROM ArchiBooks"));
}

// Adds rows without clearing the table, and every pointer must be set.
void TarnolixDB::insertArchiBooks(const std::vector<std::shared_ptr<ArchiBook>>& archiBooks)
{
    DatabaseTransaction guard(shared_from_this(), "insert archiBooks");
    static const QString sql =
        insertStatement(QStringLiteral("ArchiBooks"), {QStringLiteral("id")}, {QStringLiteral("name")});
    QSqlQuery q = query(sql);
    for (const auto& archiBook : archiBooks) {
        q.bindValue(QStringLiteral(":id"), archiBook->id);
        // As with categories, each language is bound on every pass, with an empty text where the
        // book has no name, so that no value remains from the previous row.
        for (Language language : languageList()) {
            const auto it = archiBook->names.find(language);
            q.bindValue(QLatin1Char(':') + languageColumn("name", language),
                        nonNull(it == archiBook->names.end() ? QString() : it->second));
        }
        exec(q);
    }
    guard.commit();
}

namespace {

// Archive books and publishers share their record: an id and names.
std::shared_ptr<ArchiBook> selectNamedRecord(TarnolixDB& db, const char* table, Language language, int id,
                                             const char* notFound)
{
    // A placeholder can stand for a value but not for a table or column, so those are put into the
    // text. The table must therefore be a fixed name given in code, as both callers do; the id is
    // bound.
    QSqlQuery q = db.execSql(QStringLiteral("SELECT %1 FROM %2 WHERE id=?")
                                 .arg(languageColumn("name", language), QLatin1String(table)),
                             QVariantList{id});
    if (!q.next())
        throw DBNotFound(QString::fromUtf8(notFound));
    auto record = std::make_shared<ArchiBook>();
    // The query returns the name alone, so the id is taken from the argument that selected the
    // row.
    record->id = id;
    record->names[language] = q.value(0).toString();
    return record;
}

} // namespace

std::shared_ptr<ArchiBook> TarnolixDB::selectArchiBook(int id, Language language)
{
    return selectNamedRecord(*this, "ArchiBooks", language, id, kArchiBookNotFound);
}

std::shared_ptr<Publisher> TarnolixDB::selectPublisher(Language language, int id)
{
    // The helper builds an ArchiBook, so this return relies on its shared_ptr converting to one of
    // Publisher. Note that the arguments come in the opposite order to selectArchiBook.
    return selectNamedRecord(*this, "Publishers", language, id, kPublisherNotFound);
}

namespace {

// Ties one link table and its value column to the BookBase vector that receives the ids, so a
// single loop can load all of them.
struct LinkList
{
    const char* column;
    const char* table;
    // A pointer to a member: it names the vector without belonging to a particular book, and is
    // applied to the object being filled.
    std::vector<int> BookBase::*ids;
};

// Each row must agree with the matching insertLinkRows call in insertBookBase. A column or vector
// paired wrongly would still compile and load ids into the wrong list.
const LinkList kBookBaseLinks[] = {
    {"authorId", "BookBaseAuthors", &BookBase::authors},
    {"commentatorId", "BookBaseCommentators", &BookBase::commentators},
    {"categoryId", "BookBaseCategories", &BookBase::categories},
    {"relatedBookId", "BookBaseRelatedBooks", &BookBase::relatedBooks},
    {"otherPublicationId", "BookBaseOtherPublications", &BookBase::otherPublications},
};

} // namespace

// Columns 1..5 of `q`: isArticle, slug, name, cover, languages.
static std::shared_ptr<BookBase> bookBaseFromRow(TarnolixDB& db, const QSqlQuery& q, int id, int archiBookId)
{
    auto book = std::make_shared<BookBase>();
    // Both ids come as arguments because column 0 differs between the callers:
    // selectArchiBookBooks selects the book id there and selectBookBase the archive book id. The
    // columns after it must keep the same order in both.
    book->id = id;
    book->archiBookId = archiBookId;
    book->isArticle = q.value(1).toBool();
    book->slug = q.value(2).toString();
    book->name = q.value(3).toString();
    book->cover = q.value(4).toString();
    book->languages = TarnolixDB::languagesFromString(q.value(5).toString());
    // Every book costs one selectIntColumn call for each link table. With five tables, a list of
    // ten books makes fifty such calls on top of its own query.
    for (const LinkList& link : kBookBaseLinks) {
        book.get()->*link.ids = db.selectIntColumn(QLatin1String(link.column), QLatin1String(link.table),
                                                   QStringLiteral("bookId"), id);
    }
    return book;
}

std::vector<std::shared_ptr<BookBase>> TarnolixDB::selectArchiBookBooks(int archiBookId)
{
    // An archive book without books gives an empty list and no exception. The rows come in no
    // stated order.
    QSqlQuery q = execSql(
        QStringLiteral("SELECT id, isArticle, slug, name, cover, languages FROM BookBase WHERE archiBookId=?"),
        QVariantList{archiBookId});
    std::vector<std::shared_ptr<BookBase>> books;
    while (q.next())
        books.push_back(bookBaseFromRow(*this, q, q.value(0).toInt(), archiBookId));
    return books;
}

std::shared_ptr<BookBase> TarnolixDB::selectBookBase(int bookId)
{
    QSqlQuery q = execSql(
        QStringLiteral("SELECT archiBookId, isArticle, slug, name, cover, languages FROM BookBase WHERE id=?"),
        QVariantList{bookId});
    if (!q.next())
        throw DBNotFound(QString::fromUtf8(kBookBaseNotFound));
    // A book without an archive book has NULL in column 0, which becomes 0.
    return bookBaseFromRow(*this, q, bookId, q.value(0).toInt());
}

// Adds up the section rows of all languages. A book with 10 sections in one language and 8 in
// another contributes 18, so this is not the number of distinct sections.
int TarnolixDB::selectArchiBookSectionsCount(int archiBookId)
{
    int count = 0;
    for (Language language : languageList()) {
        QSqlQuery q = execSql(QStringLiteral("SELECT count(b.id) FROM BookBase b INNER JOIN %1 s ON "
                                             "b.archiBookId=? AND b.id=s.bookId")
                                  .arg(languageTable("BookSections", language)),
                              QVariantList{archiBookId});
        if (q.next())
            count += q.value(0).toInt();
    }
    return count;
}

int TarnolixDB::selectArchiBookBooksCountBySectionSlug(int archiBookId, const QString& slug)
{
    // The ids are gathered in a set so that a book counts once however many languages contain the
    // slug. Book 12 found in two languages adds 1 to the result, where a sum of counts would add
    // 2.
    std::set<int> books;
    for (Language language : languageList()) {
        QSqlQuery q = execSql(QStringLiteral("SELECT b.id FROM BookBase b INNER JOIN %1 s ON b.archiBookId=? AND "
                                             "b.id=s.bookId AND s.slug=?")
                                  .arg(languageTable("BookSections", language)),
                              QVariantList{archiBookId, slug});
        while (q.next())
            books.insert(q.value(0).toInt());
    }
    return static_cast<int>(books.size());
}

void TarnolixDB::clearCatalogSearch()
{
    execSql(QStringLiteral("DELETE FROM CatalogSearch"));
}

namespace {

// Normalises the filter once, however many fills use it.
QString filterPattern(Language language, TarnolixDB::CatalogFilterText& filter)
{
    // Changes the caller's object, so the same filter can serve several fills without repeating
    // the work. It stays tied to the language of its first use: for another language or a new
    // text, the caller needs the original text with normalized set to false.
    if (!filter.normalized) {
        filter.text = removeDiacritics(language, filter.text);
        filter.normalized = true;
    }
    // The pattern is built anew on each call and never stored in the filter, so wildcards are not
    // added twice.
    return likeContains(filter.text);
}

// Prepares, binds and executes on a query object the caller supplies, which lets several
// statements share it in turn. A statement that cannot be prepared is reported before any value is
// bound.
void run(TarnolixDB& db, QSqlQuery& q, const QString& sql, const QVariantList& values = {})
{
    if (!q.prepare(sql))
        db.throwQueryError(q);
    bindValues(q, values);
    db.exec(q);
}

} // namespace

// Replaces the content of CatalogSearch with the matches of one filter. insertSql is an optional
// further INSERT and must have exactly one placeholder, which receives the same pattern as the
// book search.
void TarnolixDB::fillCatalogSearch(Language language, CatalogFilterText& filter, bool withBooks,
                                   const QString& insertSql)
{
    // The DELETE and the fills belong to one transaction, so the old matches are not given up
    // separately from writing the new ones.
    DatabaseTransaction guard(shared_from_this(), "fill CatalogSearch");
    QSqlQuery q = newQuery();
    const QString pattern = filterPattern(language, filter);
    run(*this, q, QStringLiteral("DELETE FROM CatalogSearch"));
    if (withBooks) {
        // The type column tells apart ids that come from different tables: a book and a category
        // may both have id 7. Readers of CatalogSearch must therefore compare type as well as id,
        // as selectCategoryNames does.
        run(*this, q,
            QStringLiteral("INSERT INTO CatalogSearch (id, type) SELECT id, %1 FROM %2 WHERE shortNameLC LIKE ? "
                           "ESCAPE '\\'")
                .arg(CatalogSearchBook)
                .arg(languageTable("BookInfo", language)),
            {pattern});
    }
    if (!insertSql.isEmpty())
        run(*this, q, insertSql, {pattern});
    guard.commit();
}

void TarnolixDB::fillCatalogSearchWithBooks(Language language, CatalogFilterText& filter)
{
    fillCatalogSearch(language, filter, true, {});
}

void TarnolixDB::fillCatalogSearchWithCategories(Language language, CatalogFilterText& filter)
{
    // Books are searched along with the categories. Categories qualify only when booksExists is
    // set for the language, so the result depends on reloadBooksExists having run since the books
    // or categories last changed.
    fillCatalogSearch(language, filter, true,
                      QStringLiteral("INSERT INTO CatalogSearch (id, type) SELECT id, %1 FROM Categories WHERE %2!=0 "
                                     "AND %3 LIKE ? ESCAPE '\\'")
                          .arg(QString::number(CatalogSearchCategory), languageColumn("booksExists", language),
                               languageColumn("nameLC", language)));
}

void TarnolixDB::fillCatalogSearchWithPersons(Language language, CatalogFilterText& filter)
{
    // Finds persons who are authors of a book described in this language; matching books are not
    // added. The join gives one row per book, so an author of three books would appear three times
    // without GROUP BY.
    fillCatalogSearch(language, filter, false,
                      QStringLiteral("INSERT INTO CatalogSearch (id, type) SELECT p.id, %1 FROM Persons p INNER JOIN "
                                     "BookBaseAuthors bba, %2 bi ON bi.id=bba.bookId AND bba.authorId=p.id WHERE "
                                     "p.%3 LIKE ? ESCAPE '\\' GROUP BY p.id")
                          .arg(QString::number(CatalogSearchPerson), languageTable("BookInfo", language),
                               languageColumn("spiritalNameLC", language)));
}

// Computes the stored search columns again from the visible names. Filters are normalised at query
// time and compared with these columns, so after a change to removeDiacritics the old values could
// stop matching until this has run.
void TarnolixDB::fixNormalixedTexts()
{
    qDebug("fixNormalixedTexts");
    DatabaseTransaction guard(shared_from_this(), "fixNormalixedTexts");
    for (Language language : languageList()) {
        updateNormalizedColumn(language, QStringLiteral("Categories"), QStringLiteral("id"),
                               languageColumn("name", language), languageColumn("nameLC", language));
        // Categories and Persons keep one column pair per language in a single table, so the
        // column names vary with the language here, while the next two calls vary the table
        // instead.
        updateNormalizedColumn(language, QStringLiteral("Persons"), QStringLiteral("id"),
                               languageColumn("spiritalName", language), languageColumn("spiritalNameLC", language));
        updateNormalizedColumn(language, languageTable("BookInfo", language), QStringLiteral("id"),
                               QStringLiteral("shortName"), QStringLiteral("shortNameLC"));
        // Sections are identified by code, not by a numeric id, so the key column differs from the
        // other three calls.
        updateNormalizedColumn(language, languageTable("BookSections", language), QStringLiteral("code"),
                               QStringLiteral("name"), QStringLiteral("nameLC"));
    }
    guard.commit();
}
