/*
 * Decides when favorites are synchronized and owns the single run that may exist, held in m_sync.
 * Local changes mark the library as needing a sync and, for a signed-in user with syncing enabled,
 * start the timer; signing in and enabling the feature start it too. When the timer fires with no
 * run present and no books loading, a new run is created and started. The run's end clears m_sync,
 * and an error also schedules another attempt after a delay that grows up to a ceiling.
 */
#include "app/FavoritesSyncManager.h"

#include "api/FavoritesSyncApi.h"
#include "api/TarnolixAPI.h"
#include "app/Tarnolix.h"
#include "core/Settings.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "updates/DatabaseUpdater.h"

#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {

const char kEnabledKey[] = "FavoritesSyncEnabled";

void postShowError(const QString& message)
{
    // Without an application object the message is dropped.
    if (Tarnolix* app = Tarnolix::instance())
        app->postShowError(message);
}

} // namespace

FavoritesSyncManager::FavoritesSyncManager(Settings* settings, TarnolixAPI* api, std::shared_ptr<TarnolixDB> db,
                                           FavoriteHelper* favoriteHelper, QObject* parent, Timing timing)
    : QObject(parent)
    , m_settings(settings)
    , m_api(api)
    , m_db(std::move(db))
    , m_favoriteHelper(favoriteHelper)
    , m_timerStartSync(new QTimer(this))
    , m_timing(std::move(timing))
{
    // Repeating: while a run goes on it keeps firing and starts the next run
    // once the first is gone.
    m_enabled = m_settings ? m_settings->value(QLatin1String(kEnabledKey), true).toBool() : true;
    connect(m_timerStartSync, &QTimer::timeout, this, &FavoritesSyncManager::onTimerStartSyncTimeout);
    using H = FavoriteHelper;
    // All six kinds of change share one slot, because a run is scheduled the same way whatever
    // changed.
    connect(m_favoriteHelper, &H::favoriteFoldersAdded, this, &FavoritesSyncManager::onFavoritesChanged);
    connect(m_favoriteHelper, &H::favoriteFoldersChanged, this, &FavoritesSyncManager::onFavoritesChanged);
    connect(m_favoriteHelper, &H::favoriteFoldersDeleted, this, &FavoritesSyncManager::onFavoritesChanged);
    connect(m_favoriteHelper, &H::favoritesAdded, this, &FavoritesSyncManager::onFavoritesChanged);
    connect(m_favoriteHelper, &H::favoritesChanged, this, &FavoritesSyncManager::onFavoritesChanged);
    connect(m_favoriteHelper, &H::favoritesDeleted, this, &FavoritesSyncManager::onFavoritesChanged);
    if (!m_enabled)
        qInfo("Синхронизация избранного отключена");
}

FavoritesSyncManager::~FavoritesSyncManager() = default;

bool FavoritesSyncManager::active() const
{
    // A run that is waiting on its own restart timer still exists but does not count as active.
    return m_sync && !m_sync->isTimerRestartActive();
}

bool FavoritesSyncManager::isTimerActive() const
{
    return m_timerStartSync->isActive();
}

int FavoritesSyncManager::timerInterval() const
{
    return m_timerStartSync->interval();
}

void FavoritesSyncManager::startTimer(int ms)
{
    qDebug("Запуск таймера для синхронизации избранного с таймаутом %d мс.", ms);
    // Starting a running timer begins its wait anew, so a series of quick changes keeps pushing
    // the run back until they pause.
    m_timerStartSync->start(ms);
}

void FavoritesSyncManager::setIsAuthorized(bool isAuthorized)
{
    m_isAuthorized = isAuthorized;
    if (!isAuthorized) {
        // The timer goes first, so no new run can start for a user who has signed out.
        m_timerStartSync->stop();
        if (m_sync) {
            qWarning("Прерывание синхронизации избранного после logout'а");
            dropRun();
        }
        return;
    }
    if (m_enabled)
        startTimer(m_timing.afterSignInMs);
}

void FavoritesSyncManager::dropRun()
{
    // Its requests are abandoned: their replies reach no handler.
    const auto apis = m_sync->findChildren<IFavoritesSyncApi*>(QString(), Qt::FindDirectChildrenOnly);
    for (IFavoritesSyncApi* api : apis)
        disconnect(m_api, nullptr, api, nullptr);
    // The object lives until the event loop deletes it. Cutting its signals now keeps a late
    // syncFinished or syncError from clearing a newer run that m_sync may hold by then.
    disconnect(m_sync, nullptr, this, nullptr);
    m_sync->deleteLater();
    m_sync = nullptr;
    emit activeChanged();
}

void FavoritesSyncManager::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    qDebug("FavoritesSyncManager::setEnabled: %d", int(enabled));
    m_enabled = enabled;
    if (m_settings)
        m_settings->setValue(QLatin1String(kEnabledKey), enabled);
    emit enabledChanged();
    // Disabling stops the pending timer only; a run already under way is left to finish. Enabling
    // while signed out starts nothing, since setIsAuthorized starts the timer at sign-in.
    if (!enabled)
        m_timerStartSync->stop();
    else if (m_isAuthorized)
        startTimer(m_timing.afterEnablingMs);
}

void FavoritesSyncManager::onFavoritesChanged()
{
    // These changes come from the run writing what it received. Treating them as local would mark
    // the library again and schedule another run in answer to each sync.
    if (m_sync && m_sync->applyingRemoteChanges())
        return;
    try {
        // Marked whoever is signed in: the change waits for the next run of
        // this library, whenever it comes.
        qDebug("FavoritesSyncManager::onFavoritesChanged");
        m_db->setNeedFavoritesSync(true);
        if (!m_isAuthorized) {
            qWarning("Было изменено избранное, но пользователь ещё не авторизован");
            return;
        }
        if (!m_enabled) {
            qDebug("Было изменено избранное, но синхронизация избранного отключена");
            return;
        }
        // The slot is queued to run again from the event loop, and the timer starts only on a pass
        // that finds the transaction over.
        if (m_db->isTransaction()) {
            qWarning("FavoritesSyncManager::onFavoritesChanged: active transaction");
            QMetaObject::invokeMethod(this, &FavoritesSyncManager::onFavoritesChanged, Qt::QueuedConnection);
            return;
        }
        startTimer(m_timing.afterChangeMs);
    } catch (const std::exception& e) {
        qWarning("FavoritesSyncManager::onFavoritesChanged: error: %s", e.what());
        postShowError(tr("Не удалось синхронизировать избранное!"));
    }
}

void FavoritesSyncManager::onTimerStartSyncTimeout()
{
    if (m_sync) {
        qDebug("Сработал таймер синхронизации избранного, но синхронизация идёт в данный момент");
        return;
    }
    // The timer is left running during the download, so it keeps checking. Its interval is changed
    // only on the first such firing; later ones find it already set and just return.
    if (DatabaseUpdater::isUpdatingWithStatus(DatabaseUpdaterPrivate::LoadingBooks)) {
        if (m_timerStartSync->interval() != m_timing.whileBooksDownloadMs) {
            qDebug("Сработал таймер синхронизации избранного, но в данный момент идёт загрузка книг. Синхронизация "
                   "избранного будет выполнена после загрузки книг");
            startTimer(m_timing.whileBooksDownloadMs);
        }
        return;
    }
    // Stops the repeating timer for the length of the run. The interval stays readable after the
    // stop, and onSyncError uses it as the base of its next delay.
    m_timerStartSync->stop();
    qDebug("Сработал таймер синхронизации избранного, инициализация синхронизации");
    m_sync = new FavoritesSyncManagerImpl(new FavoritesSyncApi(m_api), m_api->deviceId(), m_db, m_favoriteHelper,
                                          this, m_timing.run);
    // Connected before startSync, so a signal emitted during the start is not missed.
    connect(m_sync, &FavoritesSyncManagerImpl::syncFinished, this, &FavoritesSyncManager::onSyncFinished);
    connect(m_sync, &FavoritesSyncManagerImpl::syncError, this, &FavoritesSyncManager::onSyncError);
    connect(m_sync, &FavoritesSyncManagerImpl::timerRestartActiveChanged, this,
            &FavoritesSyncManager::onTimerRestartActiveChanged);
    m_sync->startSync();
    emit activeChanged();
}

void FavoritesSyncManager::onSyncFinished()
{
    if (!m_sync)
        return;
    // Deletion is deferred because this slot is called from a signal of the very object being
    // deleted.
    m_sync->deleteLater();
    m_sync = nullptr;
    emit activeChanged();
}

void FavoritesSyncManager::onSyncError()
{
    if (!m_sync)
        return;
    m_sync->deleteLater();
    m_sync = nullptr;
    emit activeChanged();
    // Doubled from at least the floor: the 1 ms after enabling must not
    // turn into a burst of failing runs.
    const qint64 base = std::max<qint64>(m_timerStartSync->interval(), m_timing.failureFloorMs);
    // As an illustration, with a floor of 10000 and a ceiling of 60000, an interval of 1 gives
    // base 10000 and a delay of 20000; further failures give 40000, then 60000, where it stays.
    // The 64-bit arithmetic keeps the doubling from overflowing before the ceiling is applied.
    startTimer(int(std::min<qint64>(2 * base, m_timing.failureCeilingMs)));
}

void FavoritesSyncManager::onTimerRestartActiveChanged()
{
    // active() depends on the run's restart timer, so its value can change while m_sync stays the
    // same.
    emit activeChanged();
}

// True when the stored flag is set or either journal has entries; the journals are queried only if
// the flag is clear. A database error is shown to the user and answered with false, so false does
// not prove that nothing is waiting.
bool FavoritesSyncManager::isNeedFavoritesSync()
{
    try {
        // Additions and deletions still in the journal wait too.
        const bool need = m_db->needFavoritesSync() || !m_db->selectFavoriteFoldersToSync().empty() ||
                          !m_db->selectFavoritesToSync().empty();
        qDebug("needFavoritesSync=%d", int(need));
        return need;
    } catch (const std::exception& e) {
        qWarning("FavoritesSyncManager::isNeedFavoritesSync: error: %s", e.what());
        postShowError(tr("Не удалось проверить статус синхронизации избранного"));
        return false;
    }
}
