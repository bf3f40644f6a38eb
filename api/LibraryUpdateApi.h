#pragma once
// The library update's side of the account API client: its requests sent
// through a TarnolixAPI, the JSON payload taken out of a result, a failed
// reply classified, and a book reply taken as it came for the update
// engine. LibraryUpdateApiClient is the engine's LibraryUpdateClient over
// them.

#include "updates/LibraryUpdateClient.h"
#include "updates/UpdateProtocol.h"

#include <QJsonArray>

#include <optional>

class QNetworkReply;
class TarnolixAPI;
class TarnolixAPIResult;

namespace LibraryUpdateApi {

// Sends a JSON request or a book download through the client; `argument` is
// the changed-ids time or the book id. Returns the request id.
int send(TarnolixAPI& api, UpdateProtocol::Request request, qint64 argument = 0);

// The glossaries checksum or archive: a plain GET on the client's network
// manager, on the API origin, without the account headers, with its
// transfer time-out. The caller owns the reply.
QNetworkReply* getGlossaries(TarnolixAPI& api, UpdateProtocol::Request request);

// The array of request `id`'s reply; the result is dropped once taken.
// Throws Exception "Api getResult error", "Response error: ...",
// "Response data in not array!".
QJsonArray takePayloadArray(TarnolixAPI& api, int id);

// How a reply failed, as the connection-retry rule needs it.
using ReplyFailure = LibraryUpdateReplyFailure;
ReplyFailure classify(const TarnolixAPIResult& result);
ReplyFailure classify(const QNetworkReply& reply);

// The book reply of request `id`, none when it has no result; the result
// is dropped.
std::optional<LibraryUpdateBookReply> takeBookReply(TarnolixAPI& api, int id);

} // namespace LibraryUpdateApi

class LibraryUpdateApiClient final : public LibraryUpdateClient
{
    Q_OBJECT

public:
    // Takes ownership of `api`, which must have no parent.
    explicit LibraryUpdateApiClient(TarnolixAPI* api, QObject* parent = nullptr);

    TarnolixAPI& api() const { return *m_api; }

    void setToken(const QString& token) override;
    void setMaxReplyBytes(qint64 bytes) override;
    int send(UpdateProtocol::Request request, qint64 argument = 0) override;
    QNetworkReply* getGlossaries(UpdateProtocol::Request request) override;
    QJsonArray takePayloadArray(int id) override;
    void removeResult(int id) override;
    bool hasReply(int id) const override;
    LibraryUpdateReplyFailure classify(int id) const override;
    std::optional<LibraryUpdateBookReply> takeBookReply(int id) override;
    void cancelBookDownloads() override;
    int recentRequestCount() const override;
    QByteArray payloadHash(const QJsonArray& array) const override;

private:
    TarnolixAPI* m_api;
};
