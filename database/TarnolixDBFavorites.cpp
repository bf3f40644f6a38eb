// The reader's favorites and their folders: writes, and the folder reads.

#include "database/TarnolixDB.h"

#include "core/Exception.h"
#include "core/TextNormalization.h"
#include "database/DatabaseTransaction.h"
#include "database/FavoriteFolderCounts.h"
#include "database/TarnolixDBNames.h"

#include <QSqlQuery>

using Language = TarnolixConstants::Language;
using FolderPtr = std::shared_ptr<FavoriteFolder>;
using tarnolixdb::optionalIndexValue;
using tarnolixdb::optionalTextValue;

namespace {

// The placeholder names are those bindFolder binds, so a new column has to be added in both places
// and in the UPDATE of updateFavoriteFolder.
const QString kFolderInsert = QStringLiteral(
    "INSERT INTO FavoritesCatalog(uuid, parentUuid, name, timeOfChange) VALUES(:uuid, :parentUuid, :name, "
    ":timeOfChange)");

// A folder without a uuid is refused for the same reason as such a favorite.
void bindFolder(QSqlQuery& q, const FavoriteFolder& folder)
{
    // Checked before anything is bound, so neither an insert nor an update runs for such a folder.
    if (folder.uuid().isNull())
        throw Exception("ERROR 0x5B17E8D4");
    q.bindValue(QStringLiteral(":uuid"), TarnolixDB::uuidToVariant(folder.uuid()));
    // Folders of the top level are looked up with IS NULL, so a null parent has to reach the
    // column as NULL and not as a text.
    q.bindValue(QStringLiteral(":parentUuid"), TarnolixDB::uuidToVariant(folder.parentUuid()));
    q.bindValue(QStringLiteral(":name"), folder.name());
    q.bindValue(QStringLiteral(":timeOfChange"), folder.timeOfChange());
}

// "IS NULL" for the top level, else "=?" with the UUID appended to `values`.
QString parentCondition(const QUuid& parentUuid, QVariantList& values)
{
    // The result is only the tail of a condition: the caller's text must already end with the
    // column name and a space.
    if (parentUuid.isNull())
        return QStringLiteral("IS NULL");
    values << TarnolixDB::uuidToString(parentUuid);
    return QStringLiteral("=?");
}

// The folders directly under `parentUuid` (the top level when null).
QSqlQuery selectUnderParent(TarnolixDB& db, const char* columns, const QUuid& parentUuid)
{
    // `columns` is spliced in as text, because column names cannot be bound as values; pass
    // literals only. The callers use this for plain columns and for COUNT(*) alike.
    QVariantList values;
    const QString sql = QStringLiteral("SELECT %1 FROM FavoritesCatalog WHERE parentUuid ").arg(QLatin1String(columns));
    return db.execSql(sql + parentCondition(parentUuid, values), values);
}

// Columns: uuid, parentUuid, name, timeOfChange.
FolderPtr folderFromRow(const QSqlQuery& q)
{
    // Columns are read by position, so every SELECT feeding this function must keep the order
    // given above.
    auto folder = std::make_shared<FavoriteFolder>();
    folder->setUuid(TarnolixDB::uuidFromColumn(q, 0));
    folder->setParentUuid(TarnolixDB::uuidFromColumn(q, 1));
    folder->setName(q.value(2).toString());
    folder->setTimeOfChange(q.value(3).toLongLong());
    return folder;
}

// SELECT EXISTS yields one row holding 0 or 1 whether or not anything matches, so a missing row is
// an error and not a "no".
bool existsRow(QSqlQuery& q, const char* error)
{
    if (!q.next())
        throw Exception(error);
    return q.value(0).toBool();
}

} // namespace

// Shared by the single and the bulk insert. Its sixteen names are the same ones that
// updateFavorite uses, which lets bindFavorite serve all three.
QString TarnolixDB::favoriteInsertStatement()
{
    return QStringLiteral(
        "INSERT INTO Favorites(uuid, catalogUuid, bookId, language, startSectionSlug, startSectionCode, "
        "startSectionIndex, startOffset, endSectionSlug, endSectionCode, endSectionIndex, endOffset, title, note, "
        "favoriteText, timeOfChange) VALUES(:uuid, :catalogUuid, :bookId, :language, :startSectionSlug, "
        ":startSectionCode, :startSectionIndex, :startOffset, :endSectionSlug, :endSectionCode, :endSectionIndex, "
        ":endOffset, :title, :note, :favoriteText, :timeOfChange)");
}

// Builds an UPDATE of just the fields that have a value. With only title and note set it gives
// "UPDATE Favorites SET title=:title,note=:note WHERE uuid=:uuid"; with nothing set it gives an
// empty string.
QString TarnolixDB::favoriteFieldsUpdateStatement(const FavoriteUpdate& update)
{
    // Each name serves as both column and placeholder. updateFavoriteFields must bind a value
    // under the same name and the same condition, so a field added here has to be added there too.
    const std::pair<bool, const char*> fields[] = {
        {update.timeOfChange.has_value(), "timeOfChange"},
        {update.startSectionCode.has_value(), "startSectionCode"},
        {update.startSectionIndex.has_value(), "startSectionIndex"},
        {update.endSectionCode.has_value(), "endSectionCode"},
        {update.endSectionIndex.has_value(), "endSectionIndex"},
        {update.catalogUuid.has_value(), "catalogUuid"},
        {update.title.has_value(), "title"},
        {update.note.has_value(), "note"},
    };
    QString assignments;
    for (const auto& [present, column] : fields) {
        if (!present)
            continue;
        if (!assignments.isEmpty())
            assignments += QLatin1Char(',');
        assignments += QLatin1String(column) + QStringLiteral("=:") + QLatin1String(column);
    }
    if (assignments.isEmpty())
        return {};
    return QStringLiteral("UPDATE Favorites SET ") + assignments + QStringLiteral(" WHERE uuid=:uuid");
}

void TarnolixDB::insertFavorite(const Favorite& favorite)
{
    QSqlQuery q = query(favoriteInsertStatement());
    bindFavorite(q, favorite);
    exec(q);
}

// The statement is prepared once and bound anew for each favorite, all inside one transaction.
void TarnolixDB::insertFavorites(const std::vector<FavoritePtr>& favorites)
{
    // shared_from_this() requires this object to be owned by a shared_ptr; otherwise it throws
    // std::bad_weak_ptr.
    DatabaseTransaction guard(shared_from_this(), "insertFavorites");
    QSqlQuery q = query(favoriteInsertStatement());
    for (const FavoritePtr& favorite : favorites) {
        bindFavorite(q, *favorite);
        exec(q);
    }
    // Reached only after the last favorite; an exception in the loop, such as one for a bad
    // record, leaves the function before the commit.
    guard.commit();
}

void TarnolixDB::insertFavoriteFolder(const FavoriteFolder& folder)
{
    QSqlQuery q = query(kFolderInsert);
    bindFolder(q, folder);
    exec(q);
}

// Folders are written in the order given; parents are not moved ahead of their children.
void TarnolixDB::insertFavoriteCatalogs(const std::vector<std::shared_ptr<FavoriteFolder>>& folders)
{
    DatabaseTransaction guard(shared_from_this(), "insertFavoriteCatalogs");
    QSqlQuery q = query(kFolderInsert);
    for (const FolderPtr& folder : folders) {
        bindFolder(q, *folder);
        exec(q);
    }
    guard.commit();
}

// Rewrites every column except the uuid, so `favorite` must be fully loaded: a record read with
// only some columns would overwrite the others. Use updateFavoriteFields to change single fields.
void TarnolixDB::updateFavorite(const Favorite& favorite)
{
    QSqlQuery q = query(QStringLiteral(
        "UPDATE Favorites SET catalogUuid=:catalogUuid, bookId=:bookId, language=:language, "
        "startSectionSlug=:startSectionSlug, startSectionCode=:startSectionCode, startSectionIndex=:startSectionIndex, "
        "startOffset=:startOffset, endSectionSlug=:endSectionSlug, endSectionCode=:endSectionCode, "
        "endSectionIndex=:endSectionIndex, endOffset=:endOffset, title=:title, note=:note, "
        "favoriteText=:favoriteText, timeOfChange=:timeOfChange WHERE uuid=:uuid"));
    bindFavorite(q, favorite);
    exec(q);
}

void TarnolixDB::updateFavoriteFields(const QUuid& uuid, const FavoriteUpdate& update)
{
    const QString sql = favoriteFieldsUpdateStatement(update);
    // With no field set there is no statement to run, and the call returns without touching the
    // database.
    if (sql.isEmpty())
        return;
    // The uuid is always bound, because every statement built above ends with WHERE uuid=:uuid.
    QVariantMap values{{QStringLiteral(":uuid"), uuidToString(uuid)}};
    if (update.timeOfChange)
        values.insert(QStringLiteral(":timeOfChange"), *update.timeOfChange);
    if (update.startSectionCode)
        values.insert(QStringLiteral(":startSectionCode"), *update.startSectionCode);
    if (update.startSectionIndex)
        values.insert(QStringLiteral(":startSectionIndex"), optionalIndexValue(*update.startSectionIndex));
    if (update.endSectionCode)
        values.insert(QStringLiteral(":endSectionCode"), *update.endSectionCode);
    if (update.endSectionIndex)
        values.insert(QStringLiteral(":endSectionIndex"), optionalIndexValue(*update.endSectionIndex));
    // An absent catalogUuid leaves the favorite in its folder, while one that is present but null
    // is still written.
    if (update.catalogUuid)
        values.insert(QStringLiteral(":catalogUuid"), uuidToVariant(*update.catalogUuid));
    if (update.title)
        values.insert(QStringLiteral(":title"), optionalTextValue(update.title));
    if (update.note)
        values.insert(QStringLiteral(":note"), optionalTextValue(update.note));
    execSql(sql, values);
}

// Writing another parentUuid moves the folder with everything beneath it, because subfolders and
// favorites refer to it by its uuid, which stays the same.
void TarnolixDB::updateFavoriteFolder(const FavoriteFolder& folder)
{
    QSqlQuery q = query(QStringLiteral("UPDATE FavoritesCatalog SET name=:name, parentUuid=:parentUuid, "
                                       "timeOfChange=:timeOfChange WHERE uuid=:uuid"));
    bindFolder(q, folder);
    exec(q);
}

// A uuid without a row matches nothing, and the table stays as it was.
void TarnolixDB::deleteFavorite(const QUuid& uuid)
{
    execSql(QStringLiteral("DELETE FROM Favorites WHERE uuid=?"), QVariantList{uuidToString(uuid)});
}

namespace {

// Deletes the rows of `table` with these uuids: all of them or none, in
// however many statements.
void deleteByUuids(TarnolixDB& db, const char* table, const std::vector<QUuid>& uuids)
{
    // Opened outside the batches, so that one transaction spans all the DELETE statements.
    DatabaseTransaction transaction(db.shared_from_this(), "deleteByUuids");
    TarnolixDB::forUuidBatches(uuids, [&](const std::vector<QUuid>& batch) {
        // The table name is put into the text because SQL cannot bind it as a value; callers pass
        // literals. The uuids themselves go through `values`.
        QString sql = QStringLiteral("DELETE FROM %1 WHERE uuid IN(").arg(QLatin1String(table));
        QVariantList values;
        TarnolixDB::appendUuidList(sql, batch, values);
        db.execSql(sql + QLatin1Char(')'), values);
    });
    transaction.commit();
}

} // namespace

void TarnolixDB::deleteFavorites(const std::vector<QUuid>& uuids)
{
    deleteByUuids(*this, "Favorites", uuids);
}

// The statement names only the listed rows of FavoritesCatalog; it does not look for subfolders or
// for favorites lying in these folders.
void TarnolixDB::deleteFavoriteFolders(const std::vector<QUuid>& uuids)
{
    deleteByUuids(*this, "FavoritesCatalog", uuids);
}

std::shared_ptr<FavoriteFolder> TarnolixDB::selectFavoriteFolder(const QUuid& uuid)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT parentUuid, name, timeOfChange FROM FavoritesCatalog WHERE uuid = ?"),
                          QVariantList{uuidToString(uuid)});
    // The message text takes the uuid in braces, while the query above uses the form from
    // uuidToString.
    if (!q.next())
        throw DBNotFound(QString::fromUtf8(kFavoriteFolderNotFound).arg(uuid.toString(QUuid::WithBraces)));
    auto folder = std::make_shared<FavoriteFolder>();
    // The uuid is not selected, since the WHERE clause already fixes it, and is set from the
    // argument.
    folder->setUuid(uuid);
    folder->setParentUuid(uuidFromColumn(q, 0));
    folder->setName(q.value(1).toString());
    folder->setTimeOfChange(q.value(2).toLongLong());
    return folder;
}

QUuid TarnolixDB::selectFavoriteFolderParent(const QUuid& uuid)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT parentUuid FROM FavoritesCatalog WHERE uuid=?"),
                          QVariantList{uuidToString(uuid)});
    if (!q.next())
        throw DBNotFound(QString::fromUtf8(kFavoriteFolderNotExists).arg(uuidToString(uuid)));
    return uuidFromColumn(q, 0);
}

// Returns one level only, the direct subfolders; a null `parentUuid` gives the top level.
std::vector<FolderPtr> TarnolixDB::selectFavoriteFolders(const QUuid& parentUuid)
{
    QSqlQuery q = selectUnderParent(*this, "uuid, name, timeOfChange", parentUuid);
    std::vector<FolderPtr> folders;
    while (q.next()) {
        auto folder = std::make_shared<FavoriteFolder>();
        folder->setUuid(uuidFromColumn(q, 0));
        // Every row matched this parent, so it is set from the argument instead of being selected.
        folder->setParentUuid(parentUuid);
        folder->setName(q.value(1).toString());
        folder->setTimeOfChange(q.value(2).toLongLong());
        folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<QUuid> TarnolixDB::selectFavoriteFolderIds(const QUuid& parentUuid)
{
    QSqlQuery q = selectUnderParent(*this, "uuid", parentUuid);
    std::vector<QUuid> uuids;
    while (q.next())
        uuids.push_back(uuidFromColumn(q, 0));
    return uuids;
}

int TarnolixDB::selectFavoriteFoldersCount(const QUuid& parentUuid)
{
    QSqlQuery q = selectUnderParent(*this, "COUNT(*)", parentUuid);
    // COUNT(*) gives a row even when there are no subfolders, so no row means a failed read and
    // not a count of zero.
    if (!q.next())
        throw Exception("ERROR 0x8579FF42");
    return q.value(0).toInt();
}

// Uuids without a folder are skipped without an error, so the result may be shorter than `uuids`,
// and its order need not match.
std::vector<FolderPtr> TarnolixDB::selectFavoriteFoldersByIds(const std::vector<QUuid>& uuids)
{
    std::vector<FolderPtr> folders;
    forUuidBatches(uuids, [&](const std::vector<QUuid>& batch) {
        QString sql = QStringLiteral("SELECT uuid, parentUuid, name, timeOfChange FROM FavoritesCatalog WHERE uuid IN(");
        QVariantList values;
        appendUuidList(sql, batch, values);
        QSqlQuery q = execSql(sql + QLatin1Char(')'), values);
        while (q.next())
            folders.push_back(folderFromRow(q));
    });
    return folders;
}

std::vector<FolderPtr> TarnolixDB::selectEveryFavoriteFolder()
{
    QSqlQuery q = execSql(QStringLiteral("SELECT uuid, parentUuid, name, timeOfChange FROM FavoritesCatalog"), true);
    std::vector<FolderPtr> folders;
    while (q.next())
        folders.push_back(folderFromRow(q));
    return folders;
}

// Matches folder names only. A matching folder is returned without its parents, so a caller
// building a tree has to fetch those separately.
std::vector<FolderPtr> TarnolixDB::selectAllFavoriteFolders(Language language, FavoritesFilterText& filter)
{
    // The same step as in selectFavoriteTexts: one filter object can be passed to both, and
    // whichever call comes first normalizes it.
    if (!filter.normalized) {
        filter.text = removeDiacritics(language, filter.text);
        filter.normalized = true;
    }
    QSqlQuery q = execSql(QStringLiteral("SELECT uuid, parentUuid, name, timeOfChange FROM FavoritesCatalog"), true);
    std::vector<FolderPtr> folders;
    while (q.next()) {
        // An empty filter keeps every folder and is tested first, which spares normalizing each
        // name.
        if (!filter.text.isEmpty() && !removeDiacritics(language, q.value(2).toString()).contains(filter.text))
            continue;
        folders.push_back(folderFromRow(q));
    }
    return folders;
}

bool TarnolixDB::isFavoriteFolderExists(const QUuid& uuid)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT EXISTS(SELECT 1 FROM FavoritesCatalog WHERE uuid=?)"),
                          QVariantList{uuidToString(uuid)});
    return existsRow(q, "ERROR 0x87F41347");
}

// Meant for a real folder: favorites of the top level have a NULL catalogUuid, which "=" never
// matches. Favorites in subfolders do not count either.
bool TarnolixDB::isFolderHasFavorites(const QUuid& folderUuid)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT EXISTS(SELECT * FROM Favorites WHERE catalogUuid=?)"),
                          QVariantList{uuidToString(folderUuid)});
    return existsRow(q, "ERROR 0x8579FAA1");
}

// Counts direct subfolders for all parents in one query. If A holds B and C, and B holds D, the
// result is A with 2 and B with 1. Folders without subfolders have no entry, so look them up with
// a default of 0; top-level folders are not counted under any key.
QHash<QUuid, int> tarnolixdb::selectFavoriteFolderChildCounts(TarnolixDB& db)
{
    QSqlQuery q = db.execSql(QStringLiteral("SELECT parentUuid, COUNT(*) FROM FavoritesCatalog "
                                            "WHERE parentUuid IS NOT NULL GROUP BY parentUuid"),
                             true);
    QHash<QUuid, int> counts;
    while (q.next())
        counts.insert(TarnolixDB::uuidFromColumn(q, 0), q.value(1).toInt());
    return counts;
}
