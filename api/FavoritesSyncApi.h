#pragma once
// The favorites synchronisation requests over the account API client: each
// operation sends one request through TarnolixAPI (which adds the origin,
// the device id, the token and the time-out) and its reply comes back as the
// operation's Finished or Error signal. One request is pending at a time: a
// new one forgets the old, whose late reply is left to the client.

#include "favorites/IFavoritesSyncApi.h"

#include <functional>

class TarnolixAPI;
class TarnolixAPIResult;

class FavoritesSyncApi : public IFavoritesSyncApi
{
    Q_OBJECT

public:
    // `api` is not owned and must outlive this object.
    explicit FavoritesSyncApi(TarnolixAPI* api, QObject* parent = nullptr);
    ~FavoritesSyncApi() override;

    void getFavoritesSyncStatus() override;
    void startSynchronization() override;
    void completeSynchronization(std::optional<qint64> completedTime) override;
    void setSynchronizationError(const QString& message) override;
    void getFolderModificationTimeInfo() override;
    void getFavoriteModificationTimeInfo() override;
    void getFolders(const std::vector<QUuid>& uuids) override;
    void addFolders(const FavoriteFolderConstArray& folders) override;
    void updateFolders(const FavoriteFolderConstArray& folders) override;
    void deleteFolders(const std::vector<QUuid>& uuids) override;
    void getFavorite(const QUuid& uuid) override;
    void addFavorite(const std::shared_ptr<const Favorite>& favorite) override;
    void updateFavorite(const std::shared_ptr<const Favorite>& favorite) override;
    void deleteFavorites(const std::vector<QUuid>& uuids) override;

private slots:
    void onReceived(int requestId);

private:
    using Success = std::function<void()>;
    using Failure = std::function<void(const QString&)>;

    void expect(int requestId, Success success, Failure failure);
    void get(const QString& path, Success success, Failure failure);
    void post(const QString& path, const QByteArray& body, Success success, Failure failure);
    void sendDelete(const QString& path, const QByteArray& body, Success success, Failure failure);
    // The reply's "data" of the result being handled; `noResult` is thrown
    // when there is none.
    QJsonValue replyData(const char* noResult) const;
    // The reply's "code" equals `code`.
    bool replyCode(const char* code) const;

    TarnolixAPI* m_api;
    int m_pendingId = -1;
    Success m_success;
    Failure m_failure;
    TarnolixAPIResult* m_result = nullptr;
};
