#pragma once
// One synchronisation of the reader's folders and favorites with the account
// server, as a chain of requests over IFavoritesSyncApi: the server's status
// decides whether to run (or to wait for, or abort, another device's run);
// the times of change of both sides and the local change journal give what
// to fetch, send and delete; server changes are applied here (folders before
// favorites, parents before children), local ones sent, and the completion
// recorded on both sides. Journal rows leave only once the server has
// confirmed the completion, so a run broken off at any point is repeated by
// the next one from fresh server and local state without losing an edit.
//
// Lives on the GUI thread; the library file of the connection it is given
// is read and written by workers (below). The manager makes one object per
// run and deletes it after syncFinished or syncError.
//
// Whatever the number of folders and favorites, the window keeps answering:
// lists go to and come from the server in batches; what a step has to work
// out from the whole library (the comparison, the order in which received
// folders are placed, the checks before local deletions, loops of folders)
// and every write are made on a worker of the global pool over a connection
// of its own, in short transactions; this thread only sends, receives and
// announces. A folder or favorite received with a text longer than the reader's
// may be, or a folder deeper than the reader's folders may nest, is not
// taken (it stays on the server as it is, with what it holds), each with a
// log line; so is a favorite whose reply is over its cap or whose record
// cannot be read: one item never stops the account's synchronisation. What
// is not taken is neither sent back nor deleted on the server: a run takes
// it as arriving, and refuses it again.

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
    // Uuids or folders per list request, so that no request or reply grows
    // with the library.
    static constexpr int kListBatch = 2000;
    // Work a worker does in one transaction of a long step before it hands
    // back to the window's thread (which announces it) and commits.
    static constexpr int kSliceMs = 50;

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
    void onGetFavoriteRefused(const QUuid& uuid, const QString& reason);
    void onAddFavoriteFinished();
    void onAddFavoriteError(const QString& error);
    void onUpdateFavoriteFinished();
    void onUpdateFavoriteError(const QString& error);
    void onDeleteFavoritesFinished();
    void onDeleteFavoritesError(const QString& error);

private:
    using Continuation = std::function<void()>;

    // What the run works out and changes, shared with the workers that read
    // and write the library for it: the chain of steps hands it from one
    // side to the other, never both at once, and a worker still busy when
    // the run goes keeps it alive.
    struct State
    {
        ItemsToSync folders;
        ItemsToSync favorites;
        // The server's items as its time lists named them.
        std::shared_ptr<const FavoriteTimeOfChangeInfoMap> remoteFolderTimes;
        std::shared_ptr<const FavoriteTimeOfChangeInfoMap> remoteFavoriteTimes;
        // Received folders moved to the top to open a loop: sent back once stored.
        std::set<QUuid> foldersToResend;
        // Folders received and not taken, with everything inside them.
        std::set<QUuid> refusedFolders;
    };

    // Runs one step; an exception is logged with `where` and fails the run.
    void guarded(const char* where, const std::function<void()>& step);
    // Runs `work` on a worker of the global pool over a connection of its
    // own to the library, so that neither its reads over the whole library
    // nor its commits hold the window; the continuation it answers runs back
    // here, guarded as `where`. Each piece of work writes in transactions of
    // its own, short enough for the reader's own changes to go between.
    void aside(const char* where, std::function<Continuation(TarnolixDB&)> work);
    void stepFailed(const char* slot, const QString& error);
    void fail(const QString& error);
    void startTimerStartSync(int ms);

    void addAndUpdateLocalFolders();
    void requestFolders();
    void placeReceivedFolders();
    void applyReceivedFolders(std::shared_ptr<const std::vector<std::pair<std::shared_ptr<const FavoriteFolder>, bool>>> order,
                              std::size_t from);
    void afterAddAndUpdateLocalFolders();
    // Folders whose parents lead back to themselves: the newest of each
    // loop goes to the top with a new time of change and is sent back.
    void repairFolderLoops();
    void addAndUpdateLocalFavorites();
    // A favorite received or asked for and not taken: logged with `reason`,
    // left out of the run; the next favorite is asked for.
    void leaveOnServer(const QUuid& uuid, const QString& reason);
    void checksAndLocalDeletions();
    void deleteLocalFavorites(std::shared_ptr<const std::vector<QUuid>> uuids, std::size_t from);
    void deleteLocalFolders(std::shared_ptr<const std::vector<QUuid>> uuids, std::size_t from);
    void orderRemoteFolders();
    void addAndUpdateRemoteFolders();
    void deleteRemoteFavorites();
    void addAndUpdateRemoteFavorites();
    void deleteRemoteFolders();
    void completeSynchronization();
    // The journal rows the server confirmed from the `from`th on (folders'
    // first), then the completion.
    void removeConfirmedRows(std::size_t from, std::optional<qint64> completedTime);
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
    std::shared_ptr<State> m_state;
    // Folders still to ask for, and those received so far.
    std::vector<QUuid> m_foldersToGet;
    std::size_t m_foldersAsked = 0;
    FavoriteFolderConstArray m_receivedFolders;
    // Folders to add on the server, parents first, and how many are sent.
    FavoriteFolderConstArray m_remoteAddOrder;
    std::size_t m_remoteAddSent = 0;
    bool m_applyingRemoteChanges = false;
    bool m_error = false;
    bool m_abortAnotherSync = false;
    std::optional<qint64> m_completedTime;
    bool m_favoritesDataChanged = false;
    // The status was decided; a local change since keeps "needFavoritesSync".
    bool m_decided = false;
    bool m_localChangeSinceDecision = false;
};
