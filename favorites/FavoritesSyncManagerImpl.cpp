#include "favorites/FavoritesSyncManagerImpl.h"

#include "core/Exception.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesValidator.h"

#include <QDateTime>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <map>

namespace {

using FolderPtr = std::shared_ptr<FavoriteFolder>;
using Info = IFavoritesSyncApi::SyncStatusInfo;

// Every field of a favorite: an upload or a stored copy must carry them all.
constexpr TarnolixDB::FavoriteColumns kAllColumns = TarnolixDB::FavoriteSectionSlugs | TarnolixDB::FavoriteTitle |
                                                    TarnolixDB::FavoriteNote | TarnolixDB::FavoriteQuotedText;

const char kAnotherDeviceStale[] =
    "Прерывание синхронизации с другого устройства по истечение допустимого для синхронизации времени";

QByteArray braced(const QUuid& uuid)
{
    return uuid.toString().toUtf8();
}

QString uuidList(const std::set<QUuid>& uuids)
{
    QStringList texts;
    for (const QUuid& uuid : uuids)
        texts << uuid.toString();
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::vector<QUuid> toVector(const std::set<QUuid>& uuids)
{
    return std::vector<QUuid>(uuids.begin(), uuids.end());
}

template <typename T>
std::vector<std::shared_ptr<const T>> syncConstArray(const std::vector<std::shared_ptr<T>>& records)
{
    return std::vector<std::shared_ptr<const T>>(records.begin(), records.end());
}

// Whether the library holds this folder's parent; nullopt when the folder
// itself is gone (the reader deleted it while the run went on).
std::optional<QUuid> storedFolderParent(TarnolixDB& db, const QUuid& uuid)
{
    try {
        return db.selectFavoriteFolderParent(uuid);
    } catch (const DBNotFound&) {
        return std::nullopt;
    }
}

std::optional<QUuid> storedFavoriteFolder(TarnolixDB& db, const QUuid& uuid)
{
    try {
        return db.selectFavoriteFolderUuid(uuid);
    } catch (const DBNotFound&) {
        return std::nullopt;
    }
}

TarnolixDB::FavoritePtr storedFavorite(TarnolixDB& db, const QUuid& uuid)
{
    try {
        return db.selectFavorite(uuid, kAllColumns);
    } catch (const DBNotFound&) {
        return nullptr;
    }
}

FolderPtr storedFolder(TarnolixDB& db, const QUuid& uuid)
{
    try {
        return db.selectFavoriteFolder(uuid);
    } catch (const DBNotFound&) {
        return nullptr;
    }
}

// The member of a loop that moves to the top: the one changed last (so the
// move that closed the loop is the one undone), the greater uuid on a tie;
// every device that meets the loop picks the same.
template <typename TimeOf>
QUuid loopBreaker(const std::vector<QUuid>& loop, TimeOf timeOf)
{
    return *std::max_element(loop.begin(), loop.end(), [&](const QUuid& a, const QUuid& b) {
        const qint64 ta = timeOf(a);
        const qint64 tb = timeOf(b);
        return ta != tb ? ta < tb : a < b;
    });
}

} // namespace

FavoritesSyncManagerImpl::FavoritesSyncManagerImpl(IFavoritesSyncApi* api, const QByteArray& deviceId,
                                                   std::shared_ptr<TarnolixDB> db, FavoriteHelper* favoriteHelper,
                                                   QObject* parent, Timing timing)
    : QObject(parent)
    , m_db(std::move(db))
    , m_favoriteHelper(favoriteHelper)
    , m_api(api)
    , m_deviceId(deviceId)
    , m_timing(std::move(timing))
{
    if (!m_timing.nowSeconds)
        m_timing.nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
    m_api->setParent(this);
    using A = IFavoritesSyncApi;
    using S = FavoritesSyncManagerImpl;
    connect(m_api, &A::unknownError, this, &S::onUnknownError);
    connect(m_api, &A::getFavoritesSyncStatusFinished, this, &S::onGetFavoritesSyncStatusFinished);
    connect(m_api, &A::getFavoritesSyncStatusError, this, &S::onGetFavoritesSyncStatusError);
    connect(m_api, &A::startSynchronizationFinished, this, &S::onStartSynchronizationFinished);
    connect(m_api, &A::startSynchronizationError, this, &S::onStartSynchronizationError);
    connect(m_api, &A::completeSynchronizationFinished, this, &S::onCompleteSynchronizationFinished);
    connect(m_api, &A::completeSynchronizationError, this, &S::onCompleteSynchronizationError);
    connect(m_api, &A::setSynchronizationErrorFinished, this, &S::onSetSynchronizationErrorFinished);
    connect(m_api, &A::getFolderModificationTimeInfoFinished, this, &S::onGetFolderModificationTimeInfoFinished);
    connect(m_api, &A::getFolderModificationTimeInfoError, this, &S::onGetFolderModificationTimeInfoError);
    connect(m_api, &A::getFavoriteModificationTimeInfoFinished, this, &S::onGetFavoriteModificationTimeInfoFinished);
    connect(m_api, &A::getFavoriteModificationTimeInfoError, this, &S::onGetFavoriteModificationTimeInfoError);
    connect(m_api, &A::getFoldersFinished, this, &S::onGetFoldersFinished);
    connect(m_api, &A::getFoldersError, this, &S::onGetFoldersError);
    connect(m_api, &A::addFoldersFinished, this, &S::onAddFoldersFinished);
    connect(m_api, &A::addFoldersError, this, &S::onAddFoldersError);
    connect(m_api, &A::updateFoldersFinished, this, &S::onUpdateFoldersFinished);
    connect(m_api, &A::updateFoldersError, this, &S::onUpdateFoldersError);
    connect(m_api, &A::deleteFoldersFinished, this, &S::onDeleteFoldersFinished);
    connect(m_api, &A::deleteFoldersError, this, &S::onDeleteFoldersError);
    connect(m_api, &A::getFavoriteFinished, this, &S::onGetFavoriteFinished);
    connect(m_api, &A::getFavoriteError, this, &S::onGetFavoriteError);
    connect(m_api, &A::addFavoriteFinished, this, &S::onAddFavoriteFinished);
    connect(m_api, &A::addFavoriteError, this, &S::onAddFavoriteError);
    connect(m_api, &A::updateFavoriteFinished, this, &S::onUpdateFavoriteFinished);
    connect(m_api, &A::updateFavoriteError, this, &S::onUpdateFavoriteError);
    connect(m_api, &A::deleteFavoritesFinished, this, &S::onDeleteFavoritesFinished);
    connect(m_api, &A::deleteFavoritesError, this, &S::onDeleteFavoritesError);

    // The reader's own changes while the run goes on keep the library marked
    // as needing another run.
    if (m_favoriteHelper) {
        using H = FavoriteHelper;
        connect(m_favoriteHelper, &H::favoritesAdded, this, &S::onLocalFavoritesChanged);
        connect(m_favoriteHelper, &H::favoritesChanged, this, &S::onLocalFavoritesChanged);
        connect(m_favoriteHelper, &H::favoritesDeleted, this, &S::onLocalFavoritesChanged);
        connect(m_favoriteHelper, &H::favoriteFoldersAdded, this, &S::onLocalFavoritesChanged);
        connect(m_favoriteHelper, &H::favoriteFoldersChanged, this, &S::onLocalFavoritesChanged);
        connect(m_favoriteHelper, &H::favoriteFoldersDeleted, this, &S::onLocalFavoritesChanged);
    }
}

FavoritesSyncManagerImpl::~FavoritesSyncManagerImpl() = default;

int FavoritesSyncManagerImpl::restartInterval() const
{
    return m_timerRestart ? m_timerRestart->interval() : 0;
}

qint64 FavoritesSyncManagerImpl::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void FavoritesSyncManagerImpl::onLocalFavoritesChanged()
{
    if (m_decided && !m_applyingRemoteChanges)
        m_localChangeSinceDecision = true;
}

void FavoritesSyncManagerImpl::emitAsRemote(const std::function<void()>& emission)
{
    struct Raised
    {
        bool& flag;
        explicit Raised(bool& f) : flag(f) { flag = true; }
        ~Raised() { flag = false; }
    } raised(m_applyingRemoteChanges);
    if (m_favoriteHelper)
        emission();
}

void FavoritesSyncManagerImpl::guarded(const char* where, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        qWarning("FavoritesSyncManagerImpl::%s: error: %s", where, qUtf8Printable(text));
        fail(text);
    }
}

// Step 1

void FavoritesSyncManagerImpl::startSync()
{
    if (m_timerRestartActive) {
        m_timerRestartActive = false;
        emit timerRestartActiveChanged();
    }
    m_needFavoritesSync = false;
    m_folders = ItemsToSync();
    m_favorites = ItemsToSync();
    m_remoteFolderTimes.clear();
    m_remoteFavoriteTimes.clear();
    m_foldersToResend.clear();
    m_error = false;
    m_abortAnotherSync = false;
    m_completedTime.reset();
    m_favoritesDataChanged = false;
    m_decided = false;
    m_localChangeSinceDecision = false;
    guarded("startSync", [&] {
        qDebug("Запрос статуса синхронизации избранного...");
        m_api->getFavoritesSyncStatus();
    });
}

// Step 2

FavoritesSyncManagerImpl::StatusDecision FavoritesSyncManagerImpl::decide(const SyncStatusInfo& info,
                                                                          qint64 localSyncTime, bool needFlag,
                                                                          bool journalPending,
                                                                          const QByteArray& deviceId,
                                                                          qint64 nowSeconds)
{
    StatusDecision decision;
    decision.needSync = needFlag || journalPending || localSyncTime == 0 || !info.completedTime ||
                        localSyncTime != *info.completedTime;
    decision.canSync = info.status == Info::Started ? info.deviceId == deviceId : true;
    decision.needAbortSync = decision.needSync && !decision.canSync && info.startedTime &&
                             nowSeconds - *info.startedTime > kStaleRunSeconds;
    return decision;
}

void FavoritesSyncManagerImpl::onGetFavoritesSyncStatusFinished(const SyncStatusInfo& info)
{
    guarded("onGetFavoritesSyncStatusFinished", [&] {
        const qint64 localSyncTime = m_db->favoritesSyncTime();
        m_needFavoritesSync = m_db->needFavoritesSync();
        // Additions and deletions not yet sent need a run whatever the flag says.
        const bool journalPending = !m_db->selectFavoriteFoldersToSync().empty() ||
                                    !m_db->selectFavoritesToSync().empty();
        const StatusDecision decision =
            decide(info, localSyncTime, m_needFavoritesSync, journalPending, m_deviceId, m_timing.nowSeconds());
        m_completedTime = info.completedTime;
        m_favoritesDataChanged = info.status != Info::Completed;
        m_decided = true;
        m_localChangeSinceDecision = false;
        qDebug() << "onGetFavoritesSyncStatusFinished: needFavoritesSync:" << m_needFavoritesSync
                 << "journalPending:" << journalPending << "localFavoritesSyncTime:" << localSyncTime
                 << "syncStatusInfo.status:" << info.status
                 << "syncStatusInfo.startedTime:" << info.startedTime.value_or(-1)
                 << "syncStatusInfo.favoritesSyncTime:" << info.completedTime.value_or(-1)
                 << "syncStatusInfo.deviceId:" << info.deviceId << "needSync:" << decision.needSync
                 << "canSync:" << decision.canSync << "needAbortSync:" << decision.needAbortSync;

        if (!decision.needSync) {
            qDebug("Синхронизация избранного не требуется");
            emit syncFinished();
        } else if (decision.canSync) {
            qInfo("Начало синхронизация избранного");
            m_api->startSynchronization();
        } else if (decision.needAbortSync) {
            qInfo("%s", kAnotherDeviceStale);
            m_abortAnotherSync = true;
            m_api->setSynchronizationError(QString::fromUtf8(kAnotherDeviceStale));
        } else {
            qInfo("В данный момент синхронизация с сервером выполняется из другого места, повторная попытка "
                  "через....");
            startTimerStartSync(m_timerRestart ? m_timerRestart->interval() + m_timing.restartStepMs
                                               : m_timing.restartStepMs);
        }
    });
}

// Steps 3 to 5

void FavoritesSyncManagerImpl::onStartSynchronizationFinished()
{
    guarded("onStartSynchronizationFinished", [&] { m_api->getFolderModificationTimeInfo(); });
}

void FavoritesSyncManagerImpl::onGetFolderModificationTimeInfoFinished(const FavoriteTimeOfChangeInfoMap& remote)
{
    guarded("onGetFolderModificationTimeInfoFinished", [&] {
        m_remoteFolderTimes = remote;
        m_folders = getItemsToSync(m_db->selectFavoriteFoldersTimes(), remote, m_db->selectFavoriteFoldersToSync());
        m_api->getFavoriteModificationTimeInfo();
    });
}

void FavoritesSyncManagerImpl::onGetFavoriteModificationTimeInfoFinished(const FavoriteTimeOfChangeInfoMap& remote)
{
    bool compared = false;
    guarded("onGetFavoriteModificationTimeInfoFinished", [&] {
        m_remoteFavoriteTimes = remote;
        m_favorites = getItemsToSync(m_db->selectFavoritesTimes(), remote, m_db->selectFavoritesToSync());
        qDebug("FavoritesSyncManagerImpl::processItemsToSync");
        compared = true;
    });
    if (compared)
        addAndUpdateLocalFolders();
}

FavoritesSyncManagerImpl::ItemsToSync FavoritesSyncManagerImpl::getItemsToSync(
    const FavoriteTimeOfChangeInfoMap& local, const FavoriteTimeOfChangeInfoMap& remote,
    const std::vector<FavoritesSyncItem>& journal)
{
    qDebug("FavoritesSyncManagerImpl::getItemsToSync: localTimeOfChangeInfo.size=%zu "
           "remoteTimeOfChangeInfo.size=%zu itemsToSync.size=%zu",
           local.size(), remote.size(), journal.size());
    const auto journalled = [&](const QUuid& uuid, int action) {
        return std::any_of(journal.begin(), journal.end(), [&](const FavoritesSyncItem& item) {
            return item.itemUuid() == uuid && item.action() == action;
        });
    };
    ItemsToSync result;
    for (const auto& [uuid, localTime] : local) {
        const auto remoteEntry = remote.find(uuid);
        if (remoteEntry != remote.end()) {
            if (localTime < remoteEntry->second)
                result.localUpdate.insert(uuid);
            else if (localTime > remoteEntry->second)
                result.remoteUpdate.insert(uuid);
        } else if (journalled(uuid, FavoritesSyncItem::Added)) {
            result.remoteAdd.insert(uuid);
        } else {
            result.localDelete.insert(uuid);
        }
    }
    for (const auto& entry : remote) {
        if (local.count(entry.first))
            continue;
        if (journalled(entry.first, FavoritesSyncItem::Deleted))
            result.remoteDelete.insert(entry.first);
        else
            result.localAdd.insert(entry.first);
    }
    qDebug() << "localAdd" << uuidList(result.localAdd);
    qDebug() << "localUpdate" << uuidList(result.localUpdate);
    qDebug() << "localDelete" << uuidList(result.localDelete);
    qDebug() << "remoteAdd" << uuidList(result.remoteAdd);
    qDebug() << "remoteUpdate" << uuidList(result.remoteUpdate);
    qDebug() << "remoteDelete" << uuidList(result.remoteDelete);
    result.items = journal;
    return result;
}

// Step 6

void FavoritesSyncManagerImpl::addAndUpdateLocalFolders()
{
    guarded("addAndUpdateLocalFolders", [&] {
        qDebug("FavoritesSyncManagerImpl::addAndUpdateLocalFolders");
        if (m_folders.localAdd.empty() && m_folders.localUpdate.empty()) {
            afterAddAndUpdateLocalFolders();
            return;
        }
        std::vector<QUuid> uuids = toVector(m_folders.localAdd);
        uuids.insert(uuids.end(), m_folders.localUpdate.begin(), m_folders.localUpdate.end());
        m_api->getFolders(uuids);
    });
}

void FavoritesSyncManagerImpl::onGetFoldersFinished(const FavoriteFolderConstArray& favoriteFolders)
{
    bool applied = false;
    guarded("onGetFoldersFinished", [&] {
        qDebug("FavoritesSyncManagerImpl::onGetFoldersFinished: favoriteFolders.size=%zu", favoriteFolders.size());
        FavoriteFolderConstArray added;
        FavoriteFolderConstArray changed;
        DatabaseTransaction transaction(m_db, "onGetFoldersFinished");
        // Parents first, in passes: a folder whose parent is still waiting
        // waits for the next pass.
        FavoriteFolderConstArray pending = favoriteFolders;
        while (!pending.empty()) {
            std::set<QUuid> waiting;
            for (const auto& folder : pending)
                waiting.insert(folder->uuid());
            FavoriteFolderConstArray next;
            for (const auto& folder : pending) {
                if (waiting.count(folder->parentUuid()))
                    next.push_back(folder);
                else
                    applyReceivedFolder(folder, added, changed);
            }
            if (next.size() == pending.size()) {
                // Every folder left waits for another: their parents form a
                // loop (folders moved into each other on two devices). The
                // loop's newest folder goes to the top; the rest follow.
                std::map<QUuid, std::shared_ptr<const FavoriteFolder>> byUuid;
                for (const auto& folder : next)
                    byUuid.emplace(folder->uuid(), folder);
                std::vector<QUuid> path;
                std::set<QUuid> seen;
                QUuid current = next.front()->uuid();
                while (seen.insert(current).second) {
                    path.push_back(current);
                    current = byUuid.at(current)->parentUuid();
                }
                const std::vector<QUuid> loop(std::find(path.begin(), path.end(), current), path.end());
                const QUuid breaker =
                    loopBreaker(loop, [&](const QUuid& uuid) { return byUuid.at(uuid)->timeOfChange(); });
                auto moved = std::make_shared<FavoriteFolder>(*byUuid.at(breaker));
                qWarning("FavoritesSyncManagerImpl::onGetFoldersFinished: folder %s closes a loop of %zu folders, "
                         "moved to the top",
                         braced(breaker).constData(), loop.size());
                moved->setParentUuid(QUuid());
                moved->setTimeOfChange(std::max(nowMs(), moved->timeOfChange() + 1));
                m_foldersToResend.insert(breaker);
                for (auto& folder : next) {
                    if (folder->uuid() == breaker)
                        folder = moved;
                }
            }
            pending = std::move(next);
        }
        transaction.commit();
        emitAsRemote([&] {
            if (!added.empty())
                emit m_favoriteHelper->favoriteFoldersAdded(added);
            if (!changed.empty())
                emit m_favoriteHelper->favoriteFoldersChanged(changed);
        });
        m_folders.localAdd.clear();
        m_folders.localUpdate.clear();
        applied = true;
    });
    if (applied)
        afterAddAndUpdateLocalFolders();
}

void FavoritesSyncManagerImpl::applyReceivedFolder(const std::shared_ptr<const FavoriteFolder>& folder,
                                                   FavoriteFolderConstArray& added, FavoriteFolderConstArray& changed)
{
    const QUuid uuid = folder->uuid();
    const bool parentExists = isFolderExists(folder->parentUuid());
    const bool resend = m_foldersToResend.count(uuid) != 0;
    if (m_folders.localAdd.count(uuid)) {
        if (parentExists) {
            m_db->insertFavoriteFolder(*folder);
            added.push_back(folder);
        } else {
            qInfo("Папка избранного %s не будет добавлена и помечена для удаления на сервере, так как родительская "
                  "папка(%s) отсутствует",
                  braced(uuid).constData(), braced(folder->parentUuid()).constData());
            m_folders.remoteDelete.insert(uuid);
            return;
        }
    } else if (m_folders.localUpdate.count(uuid)) {
        if (!parentExists) {
            qWarning("Папка избранного %s будет удалена, так как родительская папка(%s) отсутствует",
                     braced(uuid).constData(), braced(folder->parentUuid()).constData());
            m_folders.localDelete.insert(uuid);
            m_folders.remoteDelete.insert(uuid);
            return;
        }
        // A change the reader made since the times were compared is newer:
        // it stays, and the next run sends it.
        const FolderPtr stored = storedFolder(*m_db, uuid);
        if (!stored || stored->timeOfChange() >= folder->timeOfChange()) {
            qInfo("FavoritesSyncManagerImpl: folder %s changed here meanwhile, kept", braced(uuid).constData());
            return;
        }
        m_db->updateFavoriteFolder(*folder);
        changed.push_back(folder);
    } else {
        throw Exception("ERROR 0xB471A456: сервер вернул папку избранного, но такая папка не ожидается");
    }
    if (resend)
        m_folders.remoteUpdate.insert(uuid);
}

bool FavoritesSyncManagerImpl::isFolderExists(const QUuid& uuid)
{
    if (uuid.isNull())
        return true;
    if (m_folders.localDelete.count(uuid)) {
        qWarning("FavoritesSyncManagerImpl::isFolderExists: Папка %s помечена для удаления(1)", braced(uuid).constData());
        return false;
    }
    if (m_folders.remoteDelete.count(uuid)) {
        qWarning("FavoritesSyncManagerImpl::isFolderExists: Папка %s помечена для удаления(2)", braced(uuid).constData());
        return false;
    }
    return m_db->isFavoriteFolderExists(uuid);
}

void FavoritesSyncManagerImpl::afterAddAndUpdateLocalFolders()
{
    bool repaired = false;
    guarded("afterAddAndUpdateLocalFolders", [&] {
        qDebug("FavoritesSyncManagerImpl::afterAddAndUpdateLocalFolders");
        repairFolderLoops();
        repaired = true;
    });
    if (repaired)
        addAndUpdateLocalFavorites();
}

void FavoritesSyncManagerImpl::repairFolderLoops()
{
    const auto folders = m_db->selectEveryFavoriteFolder();
    std::map<QUuid, FolderPtr> byUuid;
    for (const auto& folder : folders)
        byUuid.emplace(folder->uuid(), folder);

    FavoriteFolderConstArray moved;
    std::set<QUuid> placed;
    // Opened at the first loop: a library without loops writes nothing.
    std::optional<DatabaseTransaction> transaction;
    for (const auto& [start, unused] : byUuid) {
        std::vector<QUuid> path;
        std::set<QUuid> onPath;
        QUuid current = start;
        while (!current.isNull() && byUuid.count(current) && !placed.count(current) && onPath.insert(current).second) {
            path.push_back(current);
            current = byUuid.at(current)->parentUuid();
        }
        placed.insert(path.begin(), path.end());
        if (current.isNull() || !onPath.count(current))
            continue;
        const std::vector<QUuid> loop(std::find(path.begin(), path.end(), current), path.end());
        const QUuid breaker = loopBreaker(loop, [&](const QUuid& uuid) { return byUuid.at(uuid)->timeOfChange(); });
        auto folder = std::make_shared<FavoriteFolder>(*byUuid.at(breaker));
        qWarning("FavoritesSyncManagerImpl::repairFolderLoops: folder %s closes a loop of %zu folders, moved to the top",
                 braced(breaker).constData(), loop.size());
        folder->setParentUuid(QUuid());
        folder->setTimeOfChange(std::max(nowMs(), folder->timeOfChange() + 1));
        if (!transaction)
            transaction.emplace(m_db, "repairFolderLoops");
        m_db->updateFavoriteFolder(*folder);
        byUuid[breaker] = folder;
        moved.push_back(folder);
        // Sent back: the server holds the loop too, or will be told of it.
        if (!m_folders.remoteAdd.count(breaker))
            m_folders.remoteUpdate.insert(breaker);
    }
    if (!transaction)
        return;
    transaction->commit();
    emitAsRemote([&] { emit m_favoriteHelper->favoriteFoldersChanged(moved); });
}

// Step 7

void FavoritesSyncManagerImpl::addAndUpdateLocalFavorites()
{
    bool done = false;
    guarded("addAndUpdateLocalFavorites", [&] {
        qDebug("FavoritesSyncManagerImpl::addAndUpdateLocalFavorites");
        if (m_favorites.localAdd.empty() && m_favorites.localUpdate.empty()) {
            qDebug("FavoritesSyncManagerImpl::afterAddAndUpdateLocalFavorites");
            done = true;
            return;
        }
        m_api->getFavorite(!m_favorites.localAdd.empty() ? *m_favorites.localAdd.begin()
                                                         : *m_favorites.localUpdate.begin());
    });
    if (done)
        checksAndLocalDeletions();
}

void FavoritesSyncManagerImpl::onGetFavoriteFinished(const FavoritePtr& favorite)
{
    bool next = false;
    guarded("onGetFavoriteFinished", [&] {
        const QUuid uuid = favorite->uuid();
        qDebug("FavoritesSyncManagerImpl::onGetFavoriteFinished: uuid=%s", braced(uuid).constData());
        const bool parentExists = isFolderExists(favorite->catalogUuid());
        if (m_favorites.localAdd.count(uuid)) {
            if (!parentExists) {
                qInfo("Избранное %s не будет добавлено и помечено для удаления на сервере, так как родительская "
                      "папка(%s) отсутствует",
                      braced(uuid).constData(), braced(favorite->catalogUuid()).constData());
                m_favorites.remoteDelete.insert(uuid);
            } else {
                try {
                    FavoritesValidator::restorePositions(*m_db, *favorite);
                } catch (const std::exception& e) {
                    qWarning("При синхронизации избранного не удалось получить местоположение избранного в книге. "
                             "Ошибка: %s",
                             e.what());
                }
                m_db->insertFavorite(*favorite);
                emitAsRemote([&] { emit m_favoriteHelper->favoritesAdded(FavoriteConstArray{favorite}); });
            }
            m_favorites.localAdd.erase(uuid);
        } else if (m_favorites.localUpdate.count(uuid)) {
            m_favorites.localUpdate.erase(uuid);
            if (!parentExists) {
                qInfo("Избранное %s будет удалено, так как родительская папка(%s) отсутствует", braced(uuid).constData(),
                      braced(favorite->catalogUuid()).constData());
                m_favorites.localDelete.insert(uuid);
                m_favorites.remoteDelete.insert(uuid);
            } else if (const auto stored = storedFavorite(*m_db, uuid);
                       stored && stored->timeOfChange() < favorite->timeOfChange()) {
                // Positions are never taken from the server on update.
                favorite->setStartSelectedPosition(stored->startSelectedPosition());
                favorite->setEndSelectedPosition(stored->endSelectedPosition());
                m_db->updateFavorite(*favorite);
                emitAsRemote([&] {
                    emit m_favoriteHelper->favoritesChanged(ChangedFavorites{{stored, favorite}});
                });
            } else {
                // Deleted or changed here since the times were compared: the
                // reader's version stays for the next run.
                qInfo("FavoritesSyncManagerImpl: favorite %s changed here meanwhile, kept", braced(uuid).constData());
            }
        } else {
            throw Exception("ERROR 0xF4517945: сервер вернул избранное, но такое uuid не ожидается");
        }
        next = true;
    });
    if (next)
        addAndUpdateLocalFavorites();
}

// Step 8

void FavoritesSyncManagerImpl::checksAndLocalDeletions()
{
    bool localDone = false;
    guarded("deleteLocalFavorites", [&] {
        if (!m_folders.remoteAdd.empty())
            checkFoldersAddedInDeletedFolders();
        if (!m_favorites.remoteAdd.empty())
            checkFavoritesAddedInDeletedFolders();
        if (!m_folders.localDelete.empty())
            checkLocalDeleteFoldersChildren();
        // What is deleted here is neither added nor updated on the server;
        // what the server still holds of it is deleted there too.
        for (auto* kind : {&m_folders, &m_favorites}) {
            const auto& remote = kind == &m_folders ? m_remoteFolderTimes : m_remoteFavoriteTimes;
            for (const QUuid& uuid : kind->localDelete) {
                kind->remoteAdd.erase(uuid);
                kind->remoteUpdate.erase(uuid);
                if (remote.count(uuid))
                    kind->remoteDelete.insert(uuid);
            }
        }
        deleteLocalFavorites();
        localDone = true;
    });
    if (!localDone)
        return;
    bool foldersDone = false;
    guarded("deleteLocalFolders", [&] {
        deleteLocalFolders();
        foldersDone = true;
    });
    if (foldersDone)
        addAndUpdateRemoteFolders();
}

void FavoritesSyncManagerImpl::checkFoldersAddedInDeletedFolders()
{
    qDebug("FavoritesSyncManagerImpl::checkFoldersAddedInDeletedFolders");
    std::map<QUuid, QUuid> parents;
    std::vector<QUuid> pending;
    for (const QUuid& uuid : m_folders.remoteAdd) {
        if (const auto parent = storedFolderParent(*m_db, uuid)) {
            parents.emplace(uuid, *parent);
            pending.push_back(uuid);
        }
    }
    // Parents first; a pass without progress leaves folders whose parents
    // loop among themselves, none of them under a deleted folder.
    while (!pending.empty()) {
        const std::set<QUuid> waiting(pending.begin(), pending.end());
        std::vector<QUuid> next;
        for (const QUuid& uuid : pending) {
            const QUuid& parent = parents.at(uuid);
            if (waiting.count(parent)) {
                next.push_back(uuid);
                continue;
            }
            if (m_folders.localDelete.count(parent)) {
                qInfo("Папка избранного %s будет удалена, так как родительская папка(%s) была удалена на сервере",
                      braced(uuid).constData(), braced(parent).constData());
                m_folders.remoteAdd.erase(uuid);
                m_folders.localDelete.insert(uuid);
            }
        }
        if (next.size() == pending.size())
            break;
        pending = std::move(next);
    }
}

void FavoritesSyncManagerImpl::checkFavoritesAddedInDeletedFolders()
{
    qDebug("FavoritesSyncManagerImpl::checkFavoritesAddedInDeletedFolders");
    for (const QUuid& uuid : std::set<QUuid>(m_favorites.remoteAdd)) {
        const auto folder = storedFavoriteFolder(*m_db, uuid);
        if (folder && !folder->isNull() && m_folders.localDelete.count(*folder)) {
            qInfo("Избранное %s будет удалено, так как родительская папка(%s) была удалена на сервере",
                  braced(uuid).constData(), braced(*folder).constData());
            m_favorites.remoteAdd.erase(uuid);
            m_favorites.localDelete.insert(uuid);
        }
    }
}

void FavoritesSyncManagerImpl::checkLocalDeleteFoldersChildren()
{
    qDebug("FavoritesSyncManagerImpl::checkLocalDeleteFoldersChildren");
    std::vector<QUuid> stack = toVector(m_folders.localDelete);
    while (!stack.empty()) {
        const QUuid folder = stack.back();
        stack.pop_back();
        if (folder.isNull()) {
            qWarning("FavoritesSyncManagerImpl::deleteLocalFolders: folderUuid is null");
            continue;
        }
        // A folder already listed is not walked again, so loops end.
        for (const QUuid& child : m_db->selectFavoriteFolderIds(folder)) {
            if (m_folders.localDelete.insert(child).second) {
                qInfo("Папка %s будет удалена вместе с родительской папкой", braced(child).constData());
                stack.push_back(child);
            }
        }
        for (const QUuid& favorite : m_db->selectFavoriteIdsInFolder(folder)) {
            if (m_favorites.localDelete.insert(favorite).second)
                qInfo("Избранное %s будет удалено вместе с родительской папкой", braced(favorite).constData());
        }
    }
}

void FavoritesSyncManagerImpl::deleteLocalFavorites()
{
    qDebug("FavoritesSyncManagerImpl::deleteLocalFavorites");
    if (m_favorites.localDelete.empty())
        return;
    const std::vector<QUuid> uuids = toVector(m_favorites.localDelete);
    const auto records = m_db->selectFavoritesByIds(uuids, 0);
    DatabaseTransaction transaction(m_db, "deleteLocalFavorites");
    m_db->deleteFavorites(uuids);
    m_db->queueFavoriteIdsForSync(uuids, FavoritesSyncItem::Deleted);
    transaction.commit();
    for (const QUuid& uuid : uuids)
        m_favorites.items.emplace_back(uuid, FavoritesSyncItem::Deleted);
    if (!records.empty())
        emitAsRemote([&] { emit m_favoriteHelper->favoritesDeleted(syncConstArray(records)); });
    m_favorites.localDelete.clear();
}

void FavoritesSyncManagerImpl::deleteLocalFolders()
{
    qDebug("FavoritesSyncManagerImpl::deleteLocalFolders");
    if (!m_folders.localDelete.empty()) {
        const std::vector<QUuid> uuids = toVector(m_folders.localDelete);
        const auto records = m_db->selectFavoriteFoldersByIds(uuids);
        DatabaseTransaction transaction(m_db, "deleteLocalFolders");
        m_db->deleteFavoriteFolders(uuids);
        m_db->queueFolderIdsForSync(uuids, FavoritesSyncItem::Deleted);
        transaction.commit();
        for (const QUuid& uuid : uuids)
            m_folders.items.emplace_back(uuid, FavoritesSyncItem::Deleted);
        if (!records.empty())
            emitAsRemote([&] { emit m_favoriteHelper->favoriteFoldersDeleted(syncConstArray(records)); });
        m_folders.localDelete.clear();
    }
    qDebug("FavoritesSyncManagerImpl::afterDeleteLocalFolders");
}

// Step 9

void FavoritesSyncManagerImpl::addAndUpdateRemoteFolders()
{
    bool done = false;
    guarded("addAndUpdateRemoteFolders", [&] {
        qDebug("FavoritesSyncManagerImpl::addAndUpdateRemoteFolders");
        for (auto* set : {&m_folders.remoteAdd, &m_folders.remoteUpdate}) {
            if (set->empty())
                continue;
            m_favoritesDataChanged = true;
            const auto folders = syncConstArray(m_db->selectFavoriteFoldersByIds(toVector(*set)));
            const bool add = set == &m_folders.remoteAdd;
            set->clear();
            if (add)
                m_api->addFolders(folders);
            else
                m_api->updateFolders(folders);
            return;
        }
        qDebug("FavoritesSyncManagerImpl::AfterAddAndUpdateRemoteFolders");
        done = true;
    });
    if (done)
        deleteRemoteFavorites();
}

void FavoritesSyncManagerImpl::onAddFoldersFinished()
{
    addAndUpdateRemoteFolders();
}

void FavoritesSyncManagerImpl::onUpdateFoldersFinished()
{
    addAndUpdateRemoteFolders();
}

// Step 10

void FavoritesSyncManagerImpl::deleteRemoteFavorites()
{
    bool done = false;
    guarded("deleteRemoteFavorites", [&] {
        qDebug("FavoritesSyncManagerImpl::deleteRemoteFavorites");
        if (!m_favorites.remoteDelete.empty()) {
            m_favoritesDataChanged = true;
            const std::vector<QUuid> uuids = toVector(m_favorites.remoteDelete);
            m_favorites.remoteDelete.clear();
            m_api->deleteFavorites(uuids);
            return;
        }
        qDebug("FavoritesSyncManagerImpl::afterDeleteRemoteFavorites");
        done = true;
    });
    if (done)
        addAndUpdateRemoteFavorites();
}

void FavoritesSyncManagerImpl::onDeleteFavoritesFinished()
{
    qDebug("FavoritesSyncManagerImpl::onDeleteFavoritesFinished");
    qDebug("FavoritesSyncManagerImpl::afterDeleteRemoteFavorites");
    addAndUpdateRemoteFavorites();
}

// Step 11

void FavoritesSyncManagerImpl::addAndUpdateRemoteFavorites()
{
    bool done = false;
    guarded("addAndUpdateRemoteFavorites", [&] {
        qDebug("FavoritesSyncManagerImpl::addAndUpdateRemoteFavorites");
        for (auto* set : {&m_favorites.remoteAdd, &m_favorites.remoteUpdate}) {
            while (!set->empty()) {
                m_favoritesDataChanged = true;
                const QUuid uuid = *set->begin();
                set->erase(set->begin());
                // Deleted here since the comparison: its journal row sends the deletion next time.
                const auto favorite = storedFavorite(*m_db, uuid);
                if (!favorite)
                    continue;
                if (set == &m_favorites.remoteAdd)
                    m_api->addFavorite(favorite);
                else
                    m_api->updateFavorite(favorite);
                return;
            }
        }
        qDebug("FavoritesSyncManagerImpl::afterAddAndUpdateRemoteFavorites");
        done = true;
    });
    if (done)
        deleteRemoteFolders();
}

void FavoritesSyncManagerImpl::onAddFavoriteFinished()
{
    addAndUpdateRemoteFavorites();
}

void FavoritesSyncManagerImpl::onUpdateFavoriteFinished()
{
    addAndUpdateRemoteFavorites();
}

void FavoritesSyncManagerImpl::deleteRemoteFolders()
{
    bool done = false;
    guarded("deleteRemoteFolders", [&] {
        if (!m_folders.remoteDelete.empty()) {
            m_favoritesDataChanged = true;
            const std::vector<QUuid> uuids = toVector(m_folders.remoteDelete);
            m_folders.remoteDelete.clear();
            m_api->deleteFolders(uuids);
            return;
        }
        qDebug("FavoritesSyncManagerImpl::afterDeleteRemoteFolders");
        done = true;
    });
    if (done)
        completeSynchronization();
}

void FavoritesSyncManagerImpl::onDeleteFoldersFinished()
{
    qDebug("FavoritesSyncManagerImpl::onDeleteFoldersFinished");
    qDebug("FavoritesSyncManagerImpl::afterDeleteRemoteFolders");
    completeSynchronization();
}

// Step 12

void FavoritesSyncManagerImpl::completeSynchronization()
{
    guarded("completeSynchronization", [&] {
        qDebug("FavoritesSyncManagerImpl::completeSynchronization m_favoritesDataChanged=%d",
               int(m_favoritesDataChanged));
        m_api->completeSynchronization(m_favoritesDataChanged ? std::nullopt : m_completedTime);
    });
}

void FavoritesSyncManagerImpl::onCompleteSynchronizationFinished(const SyncStatusInfo& info)
{
    bool completed = false;
    guarded("onCompleteSynchronizationFinished", [&] {
        qDebug() << "FavoritesSyncManagerImpl::onCompleteSynchronizationFinished: favoritesSyncTime:"
                 << info.completedTime.value_or(-1);
        DatabaseTransaction transaction(m_db, "onCompleteSynchronizationFinished");
        // A change the reader made after the status was read is not in what
        // the server now holds: the library still needs a run.
        if (!m_localChangeSinceDecision)
            m_db->setNeedFavoritesSync(false);
        // Without a stamp, 0: the next status decision synchronises again.
        m_db->setFavoritesSyncTime(info.completedTime.value_or(0));
        m_db->removeFoldersFromSync(m_folders.items);
        m_db->removeFavoritesFromSync(m_favorites.items);
        transaction.commit();
        qInfo("Синхронизация избранного завершилась успешно");
        completed = true;
    });
    if (completed)
        emit syncFinished();
}

// Step 13

void FavoritesSyncManagerImpl::stepFailed(const char* slot, const QString& error)
{
    qWarning("FavoritesSyncManagerImpl::%s %s", slot, qUtf8Printable(error));
    fail(error);
}

void FavoritesSyncManagerImpl::fail(const QString& error)
{
    qDebug("FavoritesSyncManagerImpl::fail m_error=%d", int(m_error));
    qWarning("Синхронизация избранного завершилось ошибкой");
    if (m_error) {
        emit syncError();
        return;
    }
    m_error = true;
    try {
        m_api->setSynchronizationError(error);
    } catch (const std::exception& e) {
        qWarning("FavoritesSyncManagerImpl::fail: %s", e.what());
        emit syncError();
    }
}

void FavoritesSyncManagerImpl::onSetSynchronizationErrorFinished()
{
    qDebug("FavoritesSyncManagerImpl::onSetSynchronizationErrorFinished: m_abortAnotherSync=%d",
           int(m_abortAnotherSync));
    if (!m_abortAnotherSync) {
        emit syncError();
        return;
    }
    m_abortAnotherSync = false;
    startTimerStartSync(m_timing.restartStepMs);
}

void FavoritesSyncManagerImpl::onUnknownError(const QString& error)
{
    stepFailed("onUnknownError", error);
}

void FavoritesSyncManagerImpl::onGetFavoritesSyncStatusError(const QString& error)
{
    stepFailed("onGetFavoritesSyncStatusError", error);
}

void FavoritesSyncManagerImpl::onStartSynchronizationError(const QString& error)
{
    stepFailed("onStartSynchronizationError", error);
}

void FavoritesSyncManagerImpl::onCompleteSynchronizationError(const QString& error)
{
    stepFailed("onCompleteSynchronizationError", error);
}

void FavoritesSyncManagerImpl::onGetFolderModificationTimeInfoError(const QString& error)
{
    stepFailed("onGetFolderModificationTimeInfoError", error);
}

void FavoritesSyncManagerImpl::onGetFavoriteModificationTimeInfoError(const QString& error)
{
    stepFailed("onGetFavoriteModificationTimeInfoError", error);
}

void FavoritesSyncManagerImpl::onGetFoldersError(const QString& error)
{
    stepFailed("onGetFoldersError", error);
}

void FavoritesSyncManagerImpl::onAddFoldersError(const QString& error)
{
    stepFailed("onAddFolderError", error);
}

void FavoritesSyncManagerImpl::onUpdateFoldersError(const QString& error)
{
    stepFailed("onUpdateFolderError", error);
}

void FavoritesSyncManagerImpl::onDeleteFoldersError(const QString& error)
{
    stepFailed("onDeleteFoldersError", error);
}

void FavoritesSyncManagerImpl::onGetFavoriteError(const QString& error)
{
    stepFailed("onGetFavoriteError", error);
}

void FavoritesSyncManagerImpl::onAddFavoriteError(const QString& error)
{
    stepFailed("onAddFavoriteError", error);
}

void FavoritesSyncManagerImpl::onUpdateFavoriteError(const QString& error)
{
    stepFailed("onUpdateFavoriteError", error);
}

void FavoritesSyncManagerImpl::onDeleteFavoritesError(const QString& error)
{
    stepFailed("onDeleteFavoritesError", error);
}

// Step 14

void FavoritesSyncManagerImpl::startTimerStartSync(int ms)
{
    qDebug("FavoritesSyncManagerImpl::startTimerStartSync %d", ms);
    if (!m_timerRestart) {
        m_timerRestart = new QTimer(this);
        m_timerRestart->setSingleShot(true);
        connect(m_timerRestart, &QTimer::timeout, this, &FavoritesSyncManagerImpl::startSync);
    }
    m_timerRestart->start(ms);
    if (!m_timerRestartActive) {
        m_timerRestartActive = true;
        emit timerRestartActiveChanged();
    }
}
