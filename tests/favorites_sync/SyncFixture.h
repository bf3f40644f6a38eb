#pragma once
// The favorites synchronisation against the stand-in of this executable: the
// fixture's library (one book, favorites added through the service) on one
// side, the reader's account on the stand-in on the other, its store emptied
// and its request log cleared before each test. Records with fixed uuids and
// times build both sides the same way every time.

#include "api/TarnolixAPI.h"
#include "favorites/FavoritesSyncManagerImpl.h"
#include "tests/favorites/FavoritesFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace tarnolix::test {

inline const QString kReader = QStringLiteral("reader@tarnolix.invalid");

// The stand-in's origin; a token of the sample reader, signed in once.
QString origin();
QString readerToken();

// Control of the reader's store: read, seed unchecked, empty.
QJsonObject serverStore();
void seedServer(const QJsonArray& folders, const QJsonArray& items, const QJsonValue& status = QJsonValue());
void clearServer();
// The request log since it was last cleared, favorites requests only:
// "METHOD path" each.
QStringList syncRequests();
void clearRequests();
// Arms a stand-in fault ("mode=...,path=...") for `count` requests.
void armFault(const QString& plan, int count = 1);
void clearFaults();

// uuid n (1-based) of a kind: fixed texts, so both sides and every run agree.
QUuid folderId(int n);
QUuid favoriteId(int n);

// A favorite of the fixture's book, section `section` (1-7), from offset 0
// to 5, held in `folder` (null: top level).
std::shared_ptr<Favorite> makeFavorite(const QUuid& uuid, const QUuid& folder, qint64 time, const QString& title,
                                       int section = 1);
std::shared_ptr<FavoriteFolder> makeFolder(const QUuid& uuid, const QUuid& parent, qint64 time, const QString& name);
QJsonObject completedStatus(qint64 stamp, const QString& device = QStringLiteral("another-device"));

// Rows of a library as text: folders, favorites (uuid, folder, title, note,
// time), the two journals and the needFavoritesSync setting.
QStringList librarySnapshot(TarnolixDB& db);
// The server's folders and favorites as text, the status left out.
QStringList serverSnapshot();

class SyncFixture : public FavoritesFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    enum class Outcome { Finished, Error, Timeout };
    // One run over the fixture's library with the real API client, given
    // `timeoutMs` to end.
    Outcome runSync(FavoritesSyncManagerImpl::Timing timing = {}, int timeoutMs = 30000);
    // The run object of the last runSync, kept until the next.
    std::unique_ptr<FavoritesSyncManagerImpl> run;

    // Straight into the library, with a journal row of `action` (0: none).
    void storeFolder(const std::shared_ptr<FavoriteFolder>& folder, int action = 0);
    void storeFavorite(const std::shared_ptr<Favorite>& favorite, int action = 0);
    QStringList localFolders();
    QStringList localFavorites();

    std::unique_ptr<TarnolixAPI> api;
};

} // namespace tarnolix::test
