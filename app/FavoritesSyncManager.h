#pragma once
// Decides when the signed-in reader's favorites are synchronised: after
// sign-in, after every local change of favorites or folders (bursts delay
// the run), when automatic synchronisation is switched on, and again after a
// failure with a doubled wait. One run (FavoritesSyncManagerImpl) at a time,
// a new object for each; none while books are being downloaded. QML reads
// `active` (the favorites page puts reloads off while it is true), binds the
// debug window's check box to `enabled` and asks isNeedFavoritesSync() before
// signing out. GUI thread.

#include "favorites/FavoritesSyncManagerImpl.h"

#include <QObject>

#include <memory>

class FavoriteHelper;
class QTimer;
class Settings;
class TarnolixAPI;
class TarnolixDB;

// The timer's intervals, in milliseconds.
struct FavoritesSyncTiming
{
    int afterSignInMs = 5000;
    int afterChangeMs = 1000;
    int afterEnablingMs = 1;
    int whileBooksDownloadMs = 9876;
    // After a failure the wait doubles from at least this, up to the ceiling.
    int failureFloorMs = 1000;
    int failureCeilingMs = 18000000;
    FavoritesSyncRunTiming run;
};

class FavoritesSyncManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    using Timing = FavoritesSyncTiming;

    FavoritesSyncManager(Settings* settings, TarnolixAPI* api, std::shared_ptr<TarnolixDB> db,
                         FavoriteHelper* favoriteHelper, QObject* parent = nullptr, Timing timing = {});
    ~FavoritesSyncManager() override;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // A run exists and is not waiting on its own restart.
    bool active() const;

    Q_INVOKABLE bool isNeedFavoritesSync();

    // For tests and the debug tools: the timer and the current run.
    bool isTimerActive() const;
    int timerInterval() const;
    FavoritesSyncManagerImpl* currentRun() const { return m_sync; }

signals:
    void enabledChanged();
    void activeChanged();

public slots:
    void setIsAuthorized(bool isAuthorized);

private slots:
    void onFavoritesChanged();
    void onTimerStartSyncTimeout();
    void onSyncFinished();
    void onSyncError();
    void onTimerRestartActiveChanged();

private:
    void startTimer(int ms);
    void dropRun();

    Settings* m_settings;
    TarnolixAPI* m_api;
    std::shared_ptr<TarnolixDB> m_db;
    FavoriteHelper* m_favoriteHelper;
    QTimer* m_timerStartSync;
    FavoritesSyncManagerImpl* m_sync = nullptr;
    bool m_isAuthorized = false;
    bool m_enabled = true;
    Timing m_timing;
};
