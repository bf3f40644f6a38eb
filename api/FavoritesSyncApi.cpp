#include "api/FavoritesSyncApi.h"

#include "api/TarnolixAPI.h"
#include "core/Exception.h"
#include "favorites/FavoritesSyncWire.h"

#include <QtDebug>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

} // namespace

namespace W = FavoritesSyncWire;

FavoritesSyncApi::FavoritesSyncApi(TarnolixAPI* api, QObject* parent) : IFavoritesSyncApi(parent), m_api(api)
{
    connect(m_api, &TarnolixAPI::received, this, &FavoritesSyncApi::onReceived);
}

FavoritesSyncApi::~FavoritesSyncApi() = default;

void FavoritesSyncApi::expect(int requestId, Success success, Failure failure)
{
    m_pendingId = requestId;
    m_success = std::move(success);
    m_failure = std::move(failure);
}

void FavoritesSyncApi::get(const QString& path, Success success, Failure failure)
{
    expect(m_api->get(path), std::move(success), std::move(failure));
}

void FavoritesSyncApi::post(const QString& path, const QByteArray& body, Success success, Failure failure)
{
    expect(m_api->post(path, body, kJson), std::move(success), std::move(failure));
}

void FavoritesSyncApi::sendDelete(const QString& path, const QByteArray& body, Success success, Failure failure)
{
    expect(m_api->sendDelete(path, body, kJson), std::move(success), std::move(failure));
}

QJsonValue FavoritesSyncApi::replyData(const char* noResult) const
{
    if (!m_result)
        throw Exception(noResult);
    return m_result->apiResultGetValue();
}

bool FavoritesSyncApi::replyCode(const char* code) const
{
    return m_result && m_result->apiResultGetString() == QLatin1String(code);
}

void FavoritesSyncApi::onReceived(int requestId)
{
    if (requestId != m_pendingId)
        return;
    m_pendingId = -1;
    // The handlers may send the next request, which replaces them.
    const Success success = std::move(m_success);
    const Failure failure = std::move(m_failure);
    m_result = m_api->getResult(requestId);
    try {
        if (!m_result)
            throw Exception("Api getResult error");
        if (m_result->isSuccess()) {
            success();
        } else {
            const QString text = m_result->getErrorText();
            qWarning("FavoritesSyncApi::onReceived: Error: code=%s; text: %s",
                     qUtf8Printable(m_result->apiResultGetString()), qUtf8Printable(text));
            failure(QStringLiteral("Response error: ") + text);
        }
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        qWarning("FavoritesSyncApi::onReceived: Error: %s", qUtf8Printable(text));
        emit unknownError(text);
    }
    m_api->removeResult(requestId);
    m_result = nullptr;
}

void FavoritesSyncApi::getFavoritesSyncStatus()
{
    get(
        QStringLiteral("/favorites/status/get"),
        [this] { emit getFavoritesSyncStatusFinished(W::readSyncStatus(replyData("ERROR 0xF5479429"))); },
        [this](const QString& error) {
            if (replyCode("STATUS_NOT_FOUND"))
                emit getFavoritesSyncStatusFinished(SyncStatusInfo());
            else
                emit getFavoritesSyncStatusError(error);
        });
}

void FavoritesSyncApi::startSynchronization()
{
    post(
        QStringLiteral("/favorites/status/started"), QByteArray(),
        [this] {
            const SyncStatusInfo info = W::readSyncStatus(replyData("ERROR 0xF5479429"));
            if (info.status == SyncStatusInfo::Started && info.deviceId == m_api->deviceId()) {
                emit startSynchronizationFinished();
            } else {
                qWarning("ERRPR 0xA74C7942");
                emit startSynchronizationError(QStringLiteral("ERRPR 0xA74C7942"));
            }
        },
        [this](const QString& error) { emit startSynchronizationError(error); });
}

void FavoritesSyncApi::completeSynchronization(std::optional<qint64> completedTime)
{
    qDebug() << "FavoritesSyncApi::completeSynchronization: completedTime:" << completedTime.value_or(-1);
    post(
        QStringLiteral("/favorites/status/completed"), W::completedBody(completedTime),
        [this] {
            const SyncStatusInfo info = W::readSyncStatus(replyData("ERROR 0xF5479429"));
            if (info.status == SyncStatusInfo::Completed) {
                emit completeSynchronizationFinished(info);
            } else {
                qWarning("ERRPR 0xA74C7943");
                emit completeSynchronizationError(QStringLiteral("ERRPR 0xA74C7943"));
            }
        },
        [this](const QString& error) { emit completeSynchronizationError(error); });
}

void FavoritesSyncApi::setSynchronizationError(const QString& message)
{
    post(
        QStringLiteral("/favorites/status/error"), W::errorBody(message),
        [this] { emit setSynchronizationErrorFinished(); },
        [this](const QString&) { emit setSynchronizationErrorFinished(); });
}

void FavoritesSyncApi::getFolderModificationTimeInfo()
{
    get(
        QStringLiteral("/favorites/folders/get-time-info"),
        [this] {
            emit getFolderModificationTimeInfoFinished(W::readTimeOfChangeList(replyData("ERROR 0xF5479429")));
        },
        [this](const QString& error) {
            if (replyCode("FAVORITES_FOLDERS_NOT_FOUND"))
                emit getFolderModificationTimeInfoFinished(FavoriteTimeOfChangeInfoMap());
            else
                emit getFolderModificationTimeInfoError(error);
        });
}

void FavoritesSyncApi::getFavoriteModificationTimeInfo()
{
    get(
        QStringLiteral("/favorites/items/get-time-info"),
        [this] {
            emit getFavoriteModificationTimeInfoFinished(W::readTimeOfChangeList(replyData("ERROR 0xF5479429")));
        },
        [this](const QString& error) {
            if (replyCode("FAVORITES_ITEMS_NOT_FOUND"))
                emit getFavoriteModificationTimeInfoFinished(FavoriteTimeOfChangeInfoMap());
            else
                emit getFavoriteModificationTimeInfoError(error);
        });
}

void FavoritesSyncApi::getFolders(const std::vector<QUuid>& uuids)
{
    post(
        QStringLiteral("/favorites/folders/get"), W::uuidsBody(uuids),
        [this] { emit getFoldersFinished(W::readFolders(replyData("ERROR 0xF5479429"))); },
        [this](const QString& error) { emit getFoldersError(error); });
}

void FavoritesSyncApi::addFolders(const FavoriteFolderConstArray& folders)
{
    post(
        QStringLiteral("/favorites/folders/add"), W::foldersBody(folders), [this] { emit addFoldersFinished(); },
        [this](const QString& error) { emit addFoldersError(error); });
}

void FavoritesSyncApi::updateFolders(const FavoriteFolderConstArray& folders)
{
    post(
        QStringLiteral("/favorites/folders/update"), W::foldersBody(folders), [this] { emit updateFoldersFinished(); },
        [this](const QString& error) { emit updateFoldersError(error); });
}

void FavoritesSyncApi::deleteFolders(const std::vector<QUuid>& uuids)
{
    sendDelete(
        QStringLiteral("/favorites/folders/delete"), W::uuidsBody(uuids), [this] { emit deleteFoldersFinished(); },
        [this](const QString& error) { emit deleteFoldersError(error); });
}

void FavoritesSyncApi::getFavorite(const QUuid& uuid)
{
    get(
        QStringLiteral("/favorites/items/get/") + W::uuidText(uuid),
        [this] { emit getFavoriteFinished(W::readFavorite(replyData("ERROR 0xF5479427"))); },
        [this](const QString& error) { emit getFavoriteError(error); });
}

void FavoritesSyncApi::addFavorite(const std::shared_ptr<const Favorite>& favorite)
{
    post(
        QStringLiteral("/favorites/items/add"), W::itemBody(*favorite), [this] { emit addFavoriteFinished(); },
        [this](const QString& error) { emit addFavoriteError(error); });
}

void FavoritesSyncApi::updateFavorite(const std::shared_ptr<const Favorite>& favorite)
{
    post(
        QStringLiteral("/favorites/items/update"), W::itemBody(*favorite), [this] { emit updateFavoriteFinished(); },
        [this](const QString& error) { emit updateFavoriteError(error); });
}

void FavoritesSyncApi::deleteFavorites(const std::vector<QUuid>& uuids)
{
    sendDelete(
        QStringLiteral("/favorites/items/delete"), W::uuidsBody(uuids), [this] { emit deleteFavoritesFinished(); },
        [this](const QString& error) { emit deleteFavoritesError(error); });
}
