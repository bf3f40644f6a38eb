#pragma once
// The favorites synchronisation requests over the account API client: each
// operation sends one request through TarnolixAPI (which adds the origin,
// the device id, the token and the time-out) and its reply comes back as the
// operation's Finished or Error signal. One request is pending at a time: a
// new one forgets the old, whose late reply is left to the client.
//
// A reply is read in chunks and refused past kMaxReplyBytes (one favorite's
// past kMaxFavoriteReplyBytes, and that favorite alone is refused); its JSON is
// parsed and its records read on a worker of the global pool, as a list of
// folders to send is written there, so that a library with many favorites
// never holds the window; the signals come on the GUI thread.

#include "favorites/IFavoritesSyncApi.h"

#include <QJsonValue>

#include <functional>

class TarnolixAPI;

class FavoritesSyncApi : public IFavoritesSyncApi
{
    Q_OBJECT

public:
    // The largest reply taken: a time-of-change list of about 450,000 items.
    static constexpr qint64 kMaxReplyBytes = 32LL * 1024 * 1024;
    // The largest reply to getFavorite: a favorite at its text caps is under
    // a megabyte on the wire, its data escaped twice. A larger one is
    // refused alone (getFavoriteRefused), having cost no more than this.
    static constexpr qint64 kMaxFavoriteReplyBytes = 4LL * 1024 * 1024;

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

    // A reply as the readers see it.
    struct Reply
    {
        bool success = false;
        // "code" and the error text (the reply's "message", else the
        // network's).
        QString code;
        QString errorText;
        QJsonValue data;
        // Cut off past its cap: the body is not all there.
        bool tooLarge = false;
    };
    // What a reply comes to: the signal to emit, on the GUI thread.
    using Delivery = std::function<void(FavoritesSyncApi&)>;
    // Reads a reply (on a worker; it may throw the record rules' Exception).
    using Reader = std::function<Delivery(const Reply&)>;

private slots:
    void onReceived(int requestId);

private:
    void expect(int requestId, Reader reader);
    void get(const QString& path, Reader reader, qint64 maxReplyBytes = kMaxReplyBytes);
    void post(const QString& path, const QByteArray& body, Reader reader);
    void sendDelete(const QString& path, const QByteArray& body, Reader reader);
    // Posts a body that a worker builds first (a list of folders).
    void postBuilt(const QString& path, std::function<QByteArray()> build, Reader reader);
    void deliver(const Delivery& delivery);

    TarnolixAPI* m_api;
    int m_pendingId = -1;
    Reader m_reader;
    // Bumped by every request sent: a reply still being read when a newer
    // request went out is dropped.
    quint64 m_generation = 0;
};
