#pragma once
// The favorites synchronisation's JSON on the wire: the item records of
// folders and favorites (uuid, time of change, and their data object carried
// as compact JSON text), the request bodies, and the readers of the replies'
// "data": time-of-change lists, folder lists, one favorite and the sync
// status. Every reader throws Exception with the texts the protocol gives;
// nothing here talks to the network.

#include "core/FavoriteRecords.h"
#include "favorites/IFavoritesSyncApi.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace FavoritesSyncWire {

// 36 characters, lower-case, without braces.
QString uuidText(const QUuid& uuid);

// A JSON number read back as a time or id: truncated toward zero, held to
// the type's range.
qint64 toInt64(double value);

// {"uuid", "timeOfChange", "data": "{\"parentUuid\":...,\"name\":...}"}.
QJsonObject folderRecord(const FavoriteFolder& folder);
// {"uuid", "timeOfChange", "data": "{\"folderUuid\",\"bookId\",...}"};
// Exception "ERROR 0x4F781473" without title or quoted text, "ERROR
// 0xC4876413" for a position without section slug.
QJsonObject favoriteRecord(const Favorite& favorite);

// Request bodies, compact UTF-8 JSON.
QByteArray itemBody(const Favorite& favorite);
QByteArray foldersBody(const FavoriteFolderConstArray& folders);
QByteArray uuidsBody(const std::vector<QUuid>& uuids);
QByteArray completedBody(std::optional<qint64> completedTime);
QByteArray errorBody(const QString& message);

// Readers of a reply's "data" (null when it has none). A folder list's
// record that cannot be read is left out with a log line: that folder is
// refused, not the list.
IFavoritesSyncApi::SyncStatusInfo readSyncStatus(const QJsonValue& data);
FavoriteTimeOfChangeInfoMap readTimeOfChangeList(const QJsonValue& data);
FavoriteFolderConstArray readFolders(const QJsonValue& data);
// One favorite record (an object); its positions carry slugs and offsets only.
FavoritePtr readFavorite(const QJsonValue& data);
std::shared_ptr<FavoriteFolder> readFolderRecord(const QJsonValue& record);

} // namespace FavoritesSyncWire
