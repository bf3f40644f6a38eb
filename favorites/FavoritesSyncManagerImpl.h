#pragma once
// One synchronisation of the reader's folders and favorites with the account
// server, as a chain of requests over IFavoritesSyncApi: the server's status
// decides whether to run (or to wait for, or abort, another device's run);
// the times of change of both sides and the local change journal give what
// to fetch, send and delete; server changes are applied here (folders before
// favorites, parents before children), local ones sent, and the completion
// recorded on both sides. Journal rows leave only in the completion's
// transaction, so a run broken off at any point is repeated by the next one
// from fresh server and local state without losing an edit.
//
// GUI thread, on the library connection it is given. The manager makes one
// object per run and deletes it after syncFinished or syncError.

#include "core/FavoriteRecords.h"
#include "favorites/IFavoritesSyncApi.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class FavoriteHelper;
class QTimer;
class TarnolixDB;

struct FavoritesSyncRunTiming
{
    // The wait before retrying while another device runs grows by this much
    // per retry; a stale run aborted is retried after one step.
    int restartStepMs = 1000;
    // Now, in whole seconds since the epoch (the age of another device's run).
    std::function<qint64()> nowSeconds;
};

class FavoritesSyncManagerImpl : public QObject
{
    Q_OBJECT

public:
    using SyncStatusInfo = IFavoritesSyncApi::SyncStatusInfo;

    using Timing = FavoritesSyncRunTiming;

    // Another device's run older than this (seconds) is aborted.
    static constexpr qint64 kStaleRunSeconds = 600;

    // What the comparison of the two sides gives, for folders or favorites.
    struct ItemsToSync
    {
        // Journal rows read for this run, and the rows the run adds for its
        // own deletions: removed at completion where they still match.
        std::vector<FavoritesSyncItem> items;
        std::set<QUuid> localAdd;
        std::set<QUuid> localUpdate;
        std::set<QUuid> localDelete;
        std::set<QUuid> remoteAdd;
        std::set<QUuid> remoteUpdate;
        std::set<QUuid> remoteDelete;
    };

    struct StatusDecision
    {
        bool needSync = false;
        bool canSync = false;
        bool needAbortSync = false;
    };

    // `api` becomes the run's child; `deviceId` is the one the API client
    // sends (a "started" status of another id is another device's run).
    FavoritesSyncManagerImpl(IFavoritesSyncApi* api, const QByteArray& deviceId, std::shared_ptr<TarnolixDB> db,
                             FavoriteHelper* favoriteHelper, QObject* parent = nullptr, Timing timing = {});
    ~FavoritesSyncManagerImpl() override;

    // A restart of the whole run is pending (another device runs).
    bool isTimerRestartActive() const { return m_timerRestartActive; }
    // The restart's wait, 0 before the first.
    int restartInterval() const;
    // The run is emitting the favorites service's signals for server changes.
    bool applyingRemoteChanges() const { return m_applyingRemoteChanges; }

    static ItemsToSync getItemsToSync(const FavoriteTimeOfChangeInfoMap& local,
                                      const FavoriteTimeOfChangeInfoMap& remote,
                                      const std::vector<FavoritesSyncItem>& journal);
    // `needFlag`: the library's "needFavoritesSync"; `journalPending`: a
    // journal row waits; `localSyncTime`: "favoritesSyncTime", 0 for none.
    static StatusDecision decide(const SyncStatusInfo& info, qint64 localSyncTime, bool needFlag,
                                 bool journalPending, const QByteArray& deviceId, qint64 nowSeconds);

signals:
    void syncFinished();
    void syncError();
    void timerRestartActiveChanged();

public slots:
    void startSync();

private slots:
    void onUnknownError(const QString& error);
    void onGetFavoritesSyncStatusFinished(const IFavoritesSyncApi::SyncStatusInfo& syncStatusInfo);
    void onGetFavoritesSyncStatusError(const QString& error);
    void onStartSynchronizationFinished();
    void onStartSynchronizationError(const QString& error);
    void onCompleteSynchronizationFinished(const IFavoritesSyncApi::SyncStatusInfo& syncStatusInfo);
    void onCompleteSynchronizationError(const QString& error);
    void onSetSynchronizationErrorFinished();
    void onGetFolderModificationTimeInfoFinished(const FavoriteTimeOfChangeInfoMap& foldersTimeOfChangeInfo);
    void onGetFolderModificationTimeInfoError(const QString& error);
    void onGetFavoriteModificationTimeInfoFinished(const FavoriteTimeOfChangeInfoMap& favoritesTimeOfChangeInfo);
    void onGetFavoriteModificationTimeInfoError(const QString& error);
    void onGetFoldersFinished(const FavoriteFolderConstArray& favoriteFolders);
    void onGetFoldersError(const QString& error);
    void onAddFoldersFinished();
    void onAddFoldersError(const QString& error);
    void onUpdateFoldersFinished();
    void onUpdateFoldersError(const QString& error);
    void onDeleteFoldersFinished();
    void onDeleteFoldersError(const QString& error);
    void onGetFavoriteFinished(const FavoritePtr& favorite);
    void onGetFavoriteError(const QString& error);
    void onAddFavoriteFinished();
    void onAddFavoriteError(const QString& error);
    void onUpdateFavoriteFinished();
    void onUpdateFavoriteError(const QString& error);
    void onDeleteFavoritesFinished();
    void onDeleteFavoritesError(const QString& error);

private:
    // Runs one step; an exception is logged with `where` and fails the run.
    void guarded(const char* where, const std::function<void()>& step);
    void stepFailed(const char* slot, const QString& error);
    void fail(const QString& error);
    void startTimerStartSync(int ms);

    void addAndUpdateLocalFolders();
    void applyReceivedFolder(const std::shared_ptr<const FavoriteFolder>& folder, FavoriteFolderConstArray& added,
                             FavoriteFolderConstArray& changed);
    void afterAddAndUpdateLocalFolders();
    // Folders whose parents lead back to themselves: the newest of each
    // loop goes to the top with a new time of change and is sent back.
    void repairFolderLoops();
    void addAndUpdateLocalFavorites();
    void checksAndLocalDeletions();
    void checkFoldersAddedInDeletedFolders();
    void checkFavoritesAddedInDeletedFolders();
    void checkLocalDeleteFoldersChildren();
    void deleteLocalFavorites();
    void deleteLocalFolders();
    void addAndUpdateRemoteFolders();
    void deleteRemoteFavorites();
    void addAndUpdateRemoteFavorites();
    void deleteRemoteFolders();
    void completeSynchronization();
    bool isFolderExists(const QUuid& uuid);
    // Emits the favorites service's signals for the run's own changes with
    // applyingRemoteChanges raised (lowered again whatever happens).
    void emitAsRemote(const std::function<void()>& emission);
    void onLocalFavoritesChanged();
    qint64 nowMs() const;

    QTimer* m_timerRestart = nullptr;
    bool m_timerRestartActive = false;
    std::shared_ptr<TarnolixDB> m_db;
    FavoriteHelper* m_favoriteHelper;
    IFavoritesSyncApi* m_api;
    QByteArray m_deviceId;
    Timing m_timing;
    bool m_needFavoritesSync = false;
    ItemsToSync m_folders;
    ItemsToSync m_favorites;
    // The server's items as its time lists named them.
    FavoriteTimeOfChangeInfoMap m_remoteFolderTimes;
    FavoriteTimeOfChangeInfoMap m_remoteFavoriteTimes;
    // Received folders moved to the top to open a loop: sent back once stored.
    std::set<QUuid> m_foldersToResend;
    bool m_applyingRemoteChanges = false;
    bool m_error = false;
    bool m_abortAnotherSync = false;
    std::optional<qint64> m_completedTime;
    bool m_favoritesDataChanged = false;
    // The status was decided; a local change since keeps "needFavoritesSync".
    bool m_decided = false;
    bool m_localChangeSinceDecision = false;
};
