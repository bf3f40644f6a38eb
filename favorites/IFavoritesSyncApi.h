#pragma once
// The favorites synchronisation requests as the sync run sees them: fourteen
// operations, each sending one request and returning at once; its outcome
// arrives later as one of a pair of signals (Finished or Error), or as
// unknownError when the reply breaks the record rules. One favorite that
// cannot be taken (getFavoriteRefused) stops no run: the rest goes on. The account API's
// transport (api/FavoritesSyncApi) implements it; tests may put another in.

#include "core/FavoriteRecords.h"
#include "favorites/FavoriteHelper.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// Folder or favorite uuid -> its time of change (ms since the epoch).
using FavoriteTimeOfChangeInfoMap = std::map<QUuid, qint64>;
using FavoritePtr = std::shared_ptr<Favorite>;

class IFavoritesSyncApi : public QObject
{
    Q_OBJECT

public:
    // The server's record of the account's last synchronisation.
    struct SyncStatusInfo
    {
        enum Status : int { Unknown = -1, Error = 0, Started = 1, Completed = 2 };
        int status = Unknown;
        // Seconds since the epoch.
        std::optional<qint64> startedTime;
        // The completion stamp, kept locally as "favoritesSyncTime".
        std::optional<qint64> completedTime;
        QByteArray deviceId;
    };

    explicit IFavoritesSyncApi(QObject* parent = nullptr);
    ~IFavoritesSyncApi() override;

    // The signal argument types by name, for queued connections and spies.
    static void registerMetaTypes();

    virtual void getFavoritesSyncStatus() = 0;
    virtual void startSynchronization() = 0;
    virtual void completeSynchronization(std::optional<qint64> completedTime) = 0;
    virtual void setSynchronizationError(const QString& message) = 0;
    virtual void getFolderModificationTimeInfo() = 0;
    virtual void getFavoriteModificationTimeInfo() = 0;
    virtual void getFolders(const std::vector<QUuid>& uuids) = 0;
    virtual void addFolders(const FavoriteFolderConstArray& folders) = 0;
    virtual void updateFolders(const FavoriteFolderConstArray& folders) = 0;
    virtual void deleteFolders(const std::vector<QUuid>& uuids) = 0;
    virtual void getFavorite(const QUuid& uuid) = 0;
    // Throw, before anything is sent, for a favorite without title or text
    // ("ERROR 0x4F781473") or a position without section slug.
    virtual void addFavorite(const std::shared_ptr<const Favorite>& favorite) = 0;
    virtual void updateFavorite(const std::shared_ptr<const Favorite>& favorite) = 0;
    virtual void deleteFavorites(const std::vector<QUuid>& uuids) = 0;

signals:
    void unknownError(const QString& error);
    void getFavoritesSyncStatusFinished(const SyncStatusInfo& syncStatusInfo);
    void getFavoritesSyncStatusError(const QString& error);
    void startSynchronizationFinished();
    void startSynchronizationError(const QString& error);
    void completeSynchronizationFinished(const SyncStatusInfo& syncStatusInfo);
    void completeSynchronizationError(const QString& error);
    // Whether the server took the error status or not.
    void setSynchronizationErrorFinished();
    void getFolderModificationTimeInfoFinished(const FavoriteTimeOfChangeInfoMap& foldersTimeOfChangeInfo);
    void getFolderModificationTimeInfoError(const QString& error);
    void getFavoriteModificationTimeInfoFinished(const FavoriteTimeOfChangeInfoMap& favoritesTimeOfChangeInfo);
    void getFavoriteModificationTimeInfoError(const QString& error);
    void getFoldersFinished(const FavoriteFolderConstArray& favoriteFolders);
    void getFoldersError(const QString& error);
    void addFoldersFinished();
    void addFoldersError(const QString& error);
    void updateFoldersFinished();
    void updateFoldersError(const QString& error);
    void deleteFoldersFinished();
    void deleteFoldersError(const QString& error);
    void getFavoriteFinished(const FavoritePtr& favorite);
    void getFavoriteError(const QString& error);
    void addFavoriteFinished();
    void addFavoriteError(const QString& error);
    void updateFavoriteFinished();
    void updateFavoriteError(const QString& error);
    void deleteFavoritesFinished();
    void deleteFavoritesError(const QString& error);
    // The favorite asked for is refused, not the run: its reply is over the
    // cap of one favorite, or its record breaks the rules. `reason` says which.
    void getFavoriteRefused(const QUuid& uuid, const QString& reason);
};

Q_DECLARE_METATYPE(IFavoritesSyncApi::SyncStatusInfo)
Q_DECLARE_METATYPE(FavoriteTimeOfChangeInfoMap)
Q_DECLARE_METATYPE(FavoritePtr)
