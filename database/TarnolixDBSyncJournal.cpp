// The favorites synchronisation journal: local additions and deletions of
// favorites and folders that the account server has not been told of yet,
// and the times of change the synchronisation compares.

#include "database/TarnolixDB.h"

#include "core/Exception.h"
#include "database/DatabaseTransaction.h"
#include "database/LibrarySettingsKeys.h"

#include <QSqlQuery>

namespace {

const QString kFavoritesJournal = QStringLiteral("FavoritesToSync");
const QString kFoldersJournal = QStringLiteral("FavoritesCatalogToSync");

// A NULL itemUuid would be stored (the key is not an INTEGER key) and then
// fail every later read of the journal.
void requireUuid(const FavoritesSyncItem& item)
{
    if (item.itemUuid().isNull())
        throw Exception("ERROR 0x8A3C5E17");
}

// Makes one journal item per element, all with the same action. uuidOf gets the UUID out of an
// element, so the same code serves favorites, folders and plain UUIDs.
template <typename Container, typename UuidOf>
std::vector<FavoritesSyncItem> itemsOf(const Container& elements, int action, UuidOf uuidOf)
{
    std::vector<FavoritesSyncItem> items;
    items.reserve(elements.size());
    for (const auto& element : elements)
        items.emplace_back(uuidOf(element), action);
    return items;
}

// Lets lists that already hold UUIDs go through itemsOf().
QUuid sameUuid(const QUuid& uuid)
{
    return uuid;
}

} // namespace

void TarnolixDB::upsertFavoriteSyncItem(const Favorite& favorite, int action)
{
    upsertSyncItem(kFavoritesJournal, FavoritesSyncItem(favorite.uuid(), action));
}

void TarnolixDB::upsertFolderSyncItem(const FavoritesSyncItem& item)
{
    upsertSyncItem(kFoldersJournal, item);
}

// Writes a single item and opens no transaction of its own; the batch form is
// upsertFavoriteItemsToSync().
void TarnolixDB::upsertSyncItem(const QString& table, const FavoritesSyncItem& item)
{
    requireUuid(item);
    QSqlQuery q = query(syncJournalUpsertStatement(table));
    bindSyncItem(q, item);
    exec(q);
}

// Writes the whole batch or nothing. Despite its name it serves both journals, chosen by table.
void TarnolixDB::upsertFavoriteItemsToSync(const QString& table, const std::vector<FavoritesSyncItem>& items)
{
    // All items are checked before the transaction begins, so a null UUID anywhere in the list
    // throws with nothing written.
    for (const FavoritesSyncItem& item : items)
        requireUuid(item);
    // shared_from_this() requires this object to be owned by a shared_ptr already. If a statement
    // throws below, the guard is left without a commit.
    DatabaseTransaction guard(shared_from_this(), "upsertFavoriteItemsToSync");
    // Prepared once and bound again for each item.
    QSqlQuery q = query(syncJournalUpsertStatement(table));
    for (const FavoritesSyncItem& item : items) {
        bindSyncItem(q, item);
        exec(q);
    }
    guard.commit();
}

void TarnolixDB::queueFavoritesForSync(const FavoriteList& favorites, int action)
{
    // The list's pointers are dereferenced without a test, so it must hold no null entries.
    upsertFavoriteItemsToSync(kFavoritesJournal,
                              itemsOf(favorites, action, [](const FavoritePtr& f) { return f->uuid(); }));
}

void TarnolixDB::queueFavoriteIdsForSync(const std::vector<QUuid>& uuids, int action)
{
    upsertFavoriteItemsToSync(kFavoritesJournal, itemsOf(uuids, action, sameUuid));
}

void TarnolixDB::queueFoldersForSync(const std::vector<std::shared_ptr<FavoriteFolder>>& folders, int action)
{
    upsertFavoriteItemsToSync(
        kFoldersJournal,
        itemsOf(folders, action, [](const std::shared_ptr<FavoriteFolder>& folder) { return folder->uuid(); }));
}

void TarnolixDB::queueFolderIdsForSync(const std::vector<QUuid>& uuids, int action)
{
    upsertFavoriteItemsToSync(kFoldersJournal, itemsOf(uuids, action, sameUuid));
}

std::vector<FavoritesSyncItem> TarnolixDB::selectFavoritesToSync()
{
    return selectSyncItems(kFavoritesJournal);
}

std::vector<FavoritesSyncItem> TarnolixDB::selectFavoriteFoldersToSync()
{
    return selectSyncItems(kFoldersJournal);
}

// True if either journal has a row. EXISTS stops at the first row it finds, so the size of the
// journals doesn't matter.
bool TarnolixDB::hasFavoritesToSync()
{
    QSqlQuery q = execSql(QStringLiteral("SELECT EXISTS(SELECT 1 FROM ") + kFoldersJournal +
                          QStringLiteral(") OR EXISTS(SELECT 1 FROM ") + kFavoritesJournal + QStringLiteral(")"));
    return q.next() && q.value(0).toBool();
}

// One row with a malformed UUID makes uuidFromString() throw, and then no items are returned at
// all. This is why requireUuid() guards the writing side.
std::vector<FavoritesSyncItem> TarnolixDB::selectSyncItems(const QString& table)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT itemUuid, action FROM ") + table, true);
    std::vector<FavoritesSyncItem> items;
    while (q.next()) {
        const int action = intFromVariantMax2(q.value(1));
        items.emplace_back(uuidFromString(q.value(0).toString()), action);
    }
    return items;
}

void TarnolixDB::removeFavoritesFromSync(const std::vector<FavoritesSyncItem>& items)
{
    deleteSyncItems(kFavoritesJournal, items);
}

void TarnolixDB::removeFoldersFromSync(const std::vector<FavoritesSyncItem>& items)
{
    deleteSyncItems(kFoldersJournal, items);
}

// Removes the batch in one transaction. An item that is no longer in the journal matches no row
// and is passed over without an error.
void TarnolixDB::deleteSyncItems(const QString& table, const std::vector<FavoritesSyncItem>& items)
{
    DatabaseTransaction guard(shared_from_this(), "deleteSyncItems");
    // Both the UUID and the action must match. If an item was read with action 1 and its row has
    // since been changed to action 2, deleting the item as read leaves the newer row to be
    // synchronised.
    QSqlQuery q = query(QStringLiteral("DELETE FROM %1 WHERE itemUuid=:itemUuid AND action=:action").arg(table));
    for (const FavoritesSyncItem& item : items) {
        bindSyncItem(q, item);
        exec(q);
    }
    guard.commit();
}

TarnolixDB::TimesOfChange TarnolixDB::selectFavoritesTimes()
{
    return selectTimesOfChange(QStringLiteral("Favorites"));
}

TarnolixDB::TimesOfChange TarnolixDB::selectFavoriteFoldersTimes()
{
    return selectTimesOfChange(QStringLiteral("FavoritesCatalog"));
}

// Maps each UUID to its time of change, for both favorites and folders. A NULL time reads as 0,
// and a malformed UUID throws and ends the whole read.
TarnolixDB::TimesOfChange TarnolixDB::selectTimesOfChange(const QString& table)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT uuid, timeOfChange FROM ") + table, true);
    TimesOfChange times;
    while (q.next())
        times.emplace(uuidFromString(q.value(0).toString()), q.value(1).toLongLong());
    return times;
}

// An absent row means no synchronisation was asked for. The value is written by
// setNeedFavoritesSync().
bool TarnolixDB::needFavoritesSync()
{
    return getSettingOr(QString::fromLatin1(LibrarySettingsKeys::NeedFavoritesSync), false).toBool();
}
