// Reads of the reader's favorites: single favorites and their texts, the
// favorites of a folder, a book or a uuid list, the text filter, counts, and
// the books, categories and sections seen through favorites.

#include "database/TarnolixDB.h"

#include "core/Exception.h"
#include "core/TextNormalization.h"
#include "database/TarnolixDBNames.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>

using Language = TarnolixConstants::Language;

namespace {

// The list stops after timeOfChange with no FROM, because rowColumns puts the optional text
// columns behind it and only then names the table.
const char kFavoriteRowColumns[] =
    "SELECT uuid, catalogUuid, startSectionCode, startSectionIndex, startOffset, endSectionCode, endSectionIndex, "
    "endOffset, bookId, language, timeOfChange";
// bookId and language are missing from the columns because the WHERE clause fixes them;
// favoriteRowsOfBook hands them to the row reader instead. Their two placeholders come first, so
// bound values must start with bookId and then language.
const char kFavoriteOfBookColumns[] =
    "SELECT uuid, catalogUuid, startSectionCode, startSectionIndex, startOffset, endSectionCode, endSectionIndex, "
    "endOffset, timeOfChange FROM Favorites WHERE bookId = ? AND language = ?";
// Used where a missing row is reported as a plain Exception; the other reads of favorites by uuid
// throw DBNotFound with kFavoriteNotFound.
const char kFavoriteNotFoundText[] = "Закладка не найдена";

// "catalogUuid IS NULL" for the top level, else "catalogUuid=?" with the
// uuid appended to `values`.
QString folderCondition(const QUuid& folderUuid, QVariantList& values)
{
    // In SQL a comparison with NULL is never true, so the top level needs its own condition. It
    // has no placeholder, and `values` therefore stays as it was.
    if (folderUuid.isNull())
        return QStringLiteral(" WHERE catalogUuid IS NULL");
    values << TarnolixDB::uuidToString(folderUuid);
    return QStringLiteral(" WHERE catalogUuid=?");
}

// The reader must get the same `columns` as this function, since the mask is its only word on
// which text columns follow the fixed ones.
QString rowColumns(TarnolixDB::FavoriteColumns columns)
{
    QString sql = QLatin1String(kFavoriteRowColumns);
    TarnolixDB::appendFavoriteTextColumns(sql, columns);
    return sql + QStringLiteral(" FROM Favorites");
}

// Expects a query that was executed but not yet advanced, since the loop makes the first next()
// itself. No rows give an empty list.
TarnolixDB::FavoriteList favoriteRows(QSqlQuery& q, TarnolixDB::FavoriteColumns columns)
{
    TarnolixDB::FavoriteList favorites;
    while (q.next())
        favorites.push_back(TarnolixDB::readFavoriteRow(q, columns));
    return favorites;
}

// `bookId` and `language` must be the values bound to the query, because the rows do not carry
// them and each record takes them from here.
TarnolixDB::FavoriteList favoriteRowsOfBook(QSqlQuery& q, int bookId, Language language)
{
    TarnolixDB::FavoriteList favorites;
    while (q.next())
        favorites.push_back(TarnolixDB::readFavoriteRowOfBook(q, bookId, language));
    return favorites;
}

// COUNT(*) without GROUP BY yields one row even for an empty table, so a missing row means the
// read itself went wrong and is thrown with the caller's error code.
int countRow(QSqlQuery& q, const char* error)
{
    if (!q.next())
        throw Exception(error);
    return q.value(0).toInt();
}

// Keeps a NULL column apart from an empty text, which a bare toString() would merge.
std::optional<QString> optionalText(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

TarnolixDB::FavoritePtr TarnolixDB::selectFavorite(const QUuid& uuid, FavoriteColumns columns)
{
    QSqlQuery q = execSql(rowColumns(columns) + QStringLiteral(" WHERE uuid = ?"), QVariantList{uuidToString(uuid)});
    if (!q.next())
        throw DBNotFound(QString::fromUtf8(kFavoriteNotFound));
    FavoritePtr favorite = readFavoriteRow(q, columns);
    favorite->setUuid(uuid);
    return favorite;
}

// Fills only the text columns named by `columns` into an existing record, which must already have
// its uuid; its other fields are not selected.
void TarnolixDB::selectFavoriteFields(Favorite& favorite, FavoriteColumns columns)
{
    QString list;
    appendFavoriteTextColumns(list, columns);
    // With no text column chosen the statement would read "SELECT  FROM Favorites", which is not
    // valid SQL, so such a mask is refused before the database is asked.
    if (list.isEmpty())
        throw Exception("Invalid args 0xFAB41248");
    execPrepared(QStringLiteral("SELECT %1 FROM Favorites WHERE uuid = ?").arg(list),
                 QVariantList{uuidToString(favorite.uuid())}, [&](QSqlQuery& q) {
                     if (!q.next())
                         throw DBNotFound(QString::fromUtf8(kFavoriteNotFound));
                     // The text columns start at 0 here because no uuid is selected ahead of them.
                     readFavoriteTextColumns(q, favorite, columns, 0);
                 });
}

void TarnolixDB::selectFavoritesFields(const std::vector<Favorite*>& favorites, FavoriteColumns columns)
{
    QString list;
    appendFavoriteTextColumns(list, columns);
    if (list.isEmpty())
        throw Exception("Invalid args 0xFAB41248");
    // One statement takes at most kUuidsPerStatement records. If that were 100, 250 favorites
    // would be read as 0 to 99, 100 to 199 and 200 to 249.
    for (std::size_t from = 0; from < favorites.size(); from += kUuidsPerStatement) {
        const std::size_t to = std::min(favorites.size(), from + kUuidsPerStatement);
        // A uuid may stand for several records.
        QHash<QString, std::vector<Favorite*>> byUuid;
        std::vector<QUuid> uuids;
        for (std::size_t i = from; i < to; ++i) {
            // operator[] creates an empty vector for a uuid not met before, so an empty `same`
            // marks its first appearance and the uuid enters the IN list once. The reference must
            // not be kept past this pass, because a later insertion may move the entries.
            std::vector<Favorite*>& same = byUuid[uuidToString(favorites[i]->uuid())];
            if (same.empty())
                uuids.push_back(favorites[i]->uuid());
            same.push_back(favorites[i]);
        }
        QString sql = QStringLiteral("SELECT uuid,%1 FROM Favorites WHERE uuid IN(").arg(list);
        QVariantList values;
        appendUuidList(sql, uuids, values);
        QSqlQuery q = execSql(sql + QLatin1Char(')'), values);
        int found = 0;
        while (q.next()) {
            // The key is the uuid as text, so the column has to hold the same form that
            // uuidToString writes.
            const auto same = byUuid.constFind(q.value(0).toString());
            if (same == byUuid.constEnd())
                continue;
            // Every record with this uuid is filled from the one row; index 1 skips the uuid
            // column.
            for (Favorite* favorite : *same)
                readFavoriteTextColumns(q, *favorite, columns, 1);
            ++found;
        }
        // Rows are compared with distinct uuids, not with records. Records with uuids A, A and B
        // make two keys; if B has no row, `found` is 1 and the call throws. By then the records of
        // A, and those of earlier batches, have already been filled.
        if (found != byUuid.size())
            throw DBNotFound(QString::fromUtf8(kFavoriteNotFound));
    }
}

// A missing favorite throws, so a returned value always stems from an existing row.
QUuid TarnolixDB::selectFavoriteFolderUuid(const QUuid& uuid)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT catalogUuid FROM Favorites WHERE uuid = ?"),
                          QVariantList{uuidToString(uuid)});
    if (!q.next())
        throw DBNotFound(QString::fromUtf8(kFavoriteNotFound));
    return uuidFromColumn(q, 0);
}

// A NULL text comes back as an empty string, so the caller cannot tell the two apart.
QString TarnolixDB::selectFavoriteText(const QUuid& uuid)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT favoriteText FROM Favorites WHERE uuid = ?"),
                          QVariantList{uuidToString(uuid)});
    if (!q.next())
        throw Exception(kFavoriteNotFoundText);
    return q.value(0).toString();
}

std::pair<QString, QString> TarnolixDB::selectFavoriteTitleNote(const QUuid& uuid)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT title, note FROM Favorites WHERE uuid = ?"),
                          QVariantList{uuidToString(uuid)});
    if (!q.next())
        throw Exception(kFavoriteNotFoundText);
    return {q.value(0).toString(), q.value(1).toString()};
}

// Takes only favorites lying directly in the folder, with a null uuid meaning the top level. No
// order is requested, so callers must not rely on one.
std::vector<QUuid> TarnolixDB::selectFavoriteIdsInFolder(const QUuid& folderUuid)
{
    QVariantList values;
    const QString sql = QStringLiteral("SELECT uuid FROM Favorites") + folderCondition(folderUuid, values);
    QSqlQuery q = execSql(sql, values);
    std::vector<QUuid> uuids;
    while (q.next())
        uuids.push_back(uuidFromString(q.value(0).toString()));
    return uuids;
}

// `folderUuid` has three cases: no value reads the favorites of all folders, a null uuid reads the
// top level, and any other uuid reads that folder alone.
TarnolixDB::FavoriteList TarnolixDB::selectFavoritesInFolder(const std::optional<QUuid>& folderUuid, bool newestFirst,
                                                             FavoriteColumns columns)
{
    QString sql = rowColumns(columns);
    QVariantList values;
    if (folderUuid)
        sql += folderCondition(*folderUuid, values);
    // Newness goes by rowid, not by timeOfChange, so editing a favorite's time does not bring it
    // to the front.
    if (newestFirst)
        sql += QStringLiteral(" ORDER BY rowid DESC");
    QSqlQuery q = execSql(sql, values);
    return favoriteRows(q, columns);
}

// Uuids without a row are left out silently, unlike in selectFavoritesFields. The result need not
// follow the order of `uuids`, since IN promises none.
TarnolixDB::FavoriteList TarnolixDB::selectFavoritesByIds(const std::vector<QUuid>& uuids, FavoriteColumns columns)
{
    FavoriteList favorites;
    forUuidBatches(uuids, [&](const std::vector<QUuid>& batch) {
        QString sql = rowColumns(columns) + QStringLiteral(" WHERE uuid IN(");
        QVariantList values;
        appendUuidList(sql, batch, values);
        QSqlQuery q = execSql(sql + QLatin1Char(')'), values);
        FavoriteList rows = favoriteRows(q, columns);
        favorites.insert(favorites.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    });
    return favorites;
}

TarnolixDB::FavoriteList TarnolixDB::selectFavoritesOfBook(int bookId, Language language)
{
    QSqlQuery q = execSql(QLatin1String(kFavoriteOfBookColumns), QVariantList{bookId, static_cast<int>(language)});
    return favoriteRowsOfBook(q, bookId, language);
}

// Returns favorites that start in section `code` or anywhere below it. Only the start section is
// compared, so a favorite that merely ends there is not included.
TarnolixDB::FavoriteList TarnolixDB::selectFavoriteRangesOfBook(int bookId, Language language, const QString& code)
{
    // Breadth-first below `code`; a code met twice is not walked again.
    std::set<QString> codes;
    std::vector<QString> level{code};
    while (!level.empty()) {
        std::vector<QString> next;
        for (const QString& current : level) {
            // `code` itself goes in on the first pass, so the IN list below is never empty. If A
            // has children B and C, and B has child D, the levels are {A}, {B, C} and {D}, and all
            // four codes are collected.
            codes.insert(current);
            for (const QString& child : selectChildSectionCodes(bookId, language, current)) {
                if (!codes.count(child))
                    next.push_back(child);
            }
        }
        level = std::move(next);
    }

    QString sql = QLatin1String(kFavoriteOfBookColumns) + QStringLiteral(" AND startSectionCode IN(");
    // The values for kFavoriteOfBookColumns come first because its placeholders precede the IN
    // list.
    QVariantList values{bookId, static_cast<int>(language)};
    appendQuotedStringList(sql, QStringList(codes.begin(), codes.end()), values);
    QSqlQuery q = execSql(sql + QLatin1Char(')'), values);
    return favoriteRowsOfBook(q, bookId, language);
}

// The records hold only the uuid and the two section slugs. They must not be passed to
// updateFavorite, which writes every column and would overwrite the rest of the row.
TarnolixDB::FavoriteList TarnolixDB::selectFavoriteSlugs(int bookId, Language language)
{
    QSqlQuery q =
        execSql(QStringLiteral("SELECT uuid, startSectionSlug, endSectionSlug FROM Favorites WHERE bookId = ? AND "
                               "language = ?"),
                QVariantList{bookId, static_cast<int>(language)});
    FavoriteList favorites;
    while (q.next()) {
        auto favorite = std::make_shared<Favorite>();
        favorite->setUuid(uuidFromColumn(q, 0));
        readFavoriteTextColumns(q, *favorite, FavoriteSectionSlugs, 1);
        favorites.push_back(std::move(favorite));
    }
    return favorites;
}

// Works in two passes: the first scans the texts of all favorites and keeps the matches, the
// second loads the rows of those matches and puts the kept texts in. `language` only steers the
// normalization; favorites of every language are searched.
TarnolixDB::FavoriteList TarnolixDB::selectFavoriteTexts(Language language, FavoritesFilterText& filter)
{
    // The filter is normalized in place and flagged, so a caller passing the same object again,
    // here or to selectAllFavoriteFolders, does not pay for it twice.
    if (!filter.normalized) {
        filter.text = removeDiacritics(language, filter.text);
        filter.normalized = true;
    }
    struct Texts
    {
        std::optional<QString> title;
        std::optional<QString> note;
        std::optional<QString> favoriteText;
    };
    QHash<QUuid, Texts> kept;
    std::vector<QUuid> uuids;
    QSqlQuery q = execSql(QStringLiteral("SELECT uuid, title, note, favoriteText FROM Favorites"), true);
    while (q.next()) {
        Texts texts{optionalText(q.value(1)), optionalText(q.value(2)), optionalText(q.value(3))};
        // any_of stops at the first hit, so the favorite's own text is normalized only when
        // neither title nor note matches.
        const std::optional<QString>* order[] = {&texts.title, &texts.note, &texts.favoriteText};
        const bool matches = std::any_of(std::begin(order), std::end(order), [&](const std::optional<QString>* t) {
            // An absent text is treated as empty. An empty filter is contained in any string, so
            // it keeps every favorite.
            return removeDiacritics(language, t->value_or(QString())).contains(filter.text);
        });
        if (!matches)
            continue;
        const QUuid uuid = uuidFromString(q.value(0).toString());
        uuids.push_back(uuid);
        kept.insert(uuid, std::move(texts));
    }
    if (uuids.empty())
        return {};

    // The mask is 0 because the texts are already in `kept` and need not be read again. A favorite
    // deleted since the first query is simply absent from the result.
    FavoriteList favorites = selectFavoritesByIds(uuids, 0);
    for (const FavoritePtr& favorite : favorites) {
        const auto it = kept.constFind(favorite->uuid());
        if (it == kept.constEnd())
            throw Exception("ERROR 0x91238516");
        favorite->setTitle(it->title);
        favorite->setNote(it->note);
        favorite->setFavoriteText(it->favoriteText);
    }
    return favorites;
}

// `exceptUuid` leaves one favorite out of the check, so that its own title does not count as
// taken; with a null uuid every favorite counts.
bool TarnolixDB::isFavoriteTitleExists(const QString& title, const QUuid& exceptUuid)
{
    QString sql = QStringLiteral("SELECT EXISTS(SELECT * FROM Favorites WHERE title=:title%1)");
    QVariantMap values{{QStringLiteral(":title"), title}};
    // The :uuid placeholder and its value are added together, so the statement never has a name
    // without a value or the reverse.
    if (exceptUuid.isNull()) {
        sql = sql.arg(QString());
    } else {
        sql = sql.arg(QStringLiteral(" AND uuid!=:uuid"));
        values.insert(QStringLiteral(":uuid"), uuidToString(exceptUuid));
    }
    QSqlQuery q = execSql(sql, values);
    if (!q.next())
        throw Exception("ERROR 0x8579FF42");
    return q.value(0).toBool();
}

int TarnolixDB::selectFavoritesCount()
{
    QSqlQuery q = execSql(QStringLiteral("SELECT COUNT(*) FROM Favorites"));
    return countRow(q, "ERROR 0x8579FF44");
}

int TarnolixDB::selectFavoritesCountOfBook(int bookId, Language language)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT COUNT(*) FROM Favorites WHERE bookId=? AND language=?"),
                          QVariantList{bookId, static_cast<int>(language)});
    return countRow(q, "ERROR 0x8579FF43");
}

// Counts the favorites lying directly in the folder, not those in its subfolders; a null uuid
// counts the top level.
int TarnolixDB::selectFavoritesCountInFolder(const QUuid& folderUuid)
{
    QVariantList values;
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM Favorites") + folderCondition(folderUuid, values);
    QSqlQuery q = execSql(sql, values);
    return countRow(q, "ERROR 0x85794912");
}

// Several favorites of one book give its id once, because the set drops repeats.
std::unordered_set<int> TarnolixDB::selectFavoriteBookIds(Language language)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT bookId FROM Favorites WHERE language=?"),
                          QVariantList{static_cast<int>(language)});
    std::unordered_set<int> ids;
    while (q.next())
        ids.insert(q.value(0).toInt());
    return ids;
}

// Gives the categories of books with favorites in this language, together with all their
// ancestors. If such a book is in category 7, whose parent is 3, whose parent is the top-level 1,
// the result holds 7, 3 and 1.
std::unordered_set<int> TarnolixDB::selectFavoriteCategoryTree(Language language)
{
    // id -> parent id; a NULL parent (top level) is no value.
    std::map<int, std::optional<int>> parents;
    // The whole parent table is loaded once, so climbing the tree below costs no query per step.
    QSqlQuery all = execSql(QStringLiteral("SELECT id, parentId FROM Categories"), true);
    while (all.next()) {
        const QVariant parent = all.value(1);
        parents.emplace(all.value(0).toInt(), parent.isNull() ? std::nullopt : std::optional<int>(parent.toInt()));
    }
    all.finish();

    std::unordered_set<int> ids;
    QSqlQuery q = execSql(QStringLiteral("SELECT DISTINCT c.id as categoryId, c.parentId as parentCategoryId FROM "
                                         "Categories c JOIN BookBaseCategories bbc ON bbc.categoryId=c.id JOIN "
                                         "Favorites f ON f.bookId=bbc.bookId WHERE f.language=?"),
                          QVariantList{static_cast<int>(language)});
    while (q.next()) {
        const int categoryId = q.value(0).toInt();
        ids.insert(categoryId);
        // `walked` starts afresh for each category. Finding an ancestor in `ids` only shows that
        // another category shares it, while finding it in `walked` proves a loop.
        std::set<int> walked{categoryId};
        const QVariant first = q.value(1);
        for (std::optional<int> parent = first.isNull() ? std::nullopt : std::optional<int>(first.toInt()); parent;) {
            // A loop of parents in the data would otherwise be walked forever.
            if (!walked.insert(*parent).second) {
                qCritical("selectFavoriteCategoryTree: category %d is its own ancestor", *parent);
                break;
            }
            ids.insert(*parent);
            const auto it = parents.find(*parent);
            // A parent id without a category row ends the whole call with an exception, whereas a
            // loop is only logged.
            if (it == parents.end())
                throw Exception("ERROR 0x5468FF86");
            parent = it->second;
        }
    }
    return ids;
}

// The result holds the start sections and all the parents reached from them, not the start
// sections alone.
QStringList TarnolixDB::selectStartSectionCodesWithFavorites(int bookId, Language language)
{
    QSqlQuery q =
        execSql(QStringLiteral("SELECT DISTINCT startSectionCode FROM Favorites WHERE bookId = ? AND language = ?"),
                QVariantList{bookId, static_cast<int>(language)});
    std::vector<QString> startCodes;
    while (q.next())
        startCodes.push_back(q.value(0).toString());
    // The codes are copied out and the query is finished before selectParentSection is called for
    // them.
    q.finish();

    // Collected codes end every later walk, so a loop of parents ends too.
    std::set<QString> collected;
    for (const QString& start : startCodes) {
        QString code = start;
        // The insert both records the code and tests it. If sections a and b share parent p, the
        // walk from a collects a, p and what lies above; the walk from b adds b and stops at p,
        // whose parents are already there.
        while (!code.isEmpty() && collected.insert(code).second) {
            bool found = true;
            code = selectParentSection(code, language, &found);
            // A section that is not found is only logged, and its code stays in the result. The
            // warning names the start of the walk, not the code that failed.
            if (!found)
                qWarning("selectStartSectionCodesWithFavorites: section not found(bookId=%d code=\"%s\" language=%d)",
                         bookId, qUtf8Printable(start), static_cast<int>(language));
        }
    }
    // Taken from a std::set, the codes are unique and sorted as strings, not in the order of the
    // book.
    return QStringList(collected.begin(), collected.end());
}
