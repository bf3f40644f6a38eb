/*
 * Carries the update engine's requests over TarnolixAPI and turns each result into what the engine
 * works with: a JSON array, a book reply or a classified failure. The free functions hold the
 * logic, and the client class forwards to them with the API object it owns. After send() and the
 * relayed received signal, a result is looked up by its request id. The take functions remove the
 * result they have read, while classify() and hasReply() leave it in place, so a failure has to be
 * classified before its result is removed.
 */
#include "api/LibraryUpdateApi.h"

#include "api/BookDownloadTransport.h"
#include "api/TarnolixAPI.h"
#include "core/Exception.h"
#include "core/ServerConfig.h"
#include "core/Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>


using UpdateProtocol::Request;

namespace LibraryUpdateApi {

// A book goes through getBook(), which gets the argument narrowed to int, so a book id must fit in
// one. Other requests are GETs of the path that UpdateProtocol builds.
int send(TarnolixAPI& api, Request request, qint64 argument)
{
    if (request == Request::Book)
        return api.getBook(int(argument));
    return api.get(UpdateProtocol::requestPath(request, argument));
}

QNetworkReply* getGlossaries(TarnolixAPI& api, Request request)
{
    const QUrl origin = ServerConfig::load(Settings::current()).apiOrigin();
    QNetworkRequest networkRequest(UpdateProtocol::glossariesUrl(origin, request));
    // The archive has a time limit of its own; any other request passed here gets the checksum's.
    networkRequest.setTransferTimeout(request == Request::GlossariesArchive
                                          ? UpdateProtocol::kGlossariesArchiveTimeoutMs
                                          : UpdateProtocol::kGlossariesMd5TimeoutMs);
    return api.networkManager()->get(networkRequest);
}

QJsonArray takePayloadArray(TarnolixAPI& api, int id)
{
    const TarnolixAPIResult* result = api.getResult(id);
    if (!result)
        throw Exception("Api getResult error");
    // payloadArray() throws for a failed result or a payload that is no array. removeResult() is
    // then not reached, so the result stays available to classify() until removeResult() is called
    // for it.
    const QJsonArray array =
        UpdateProtocol::payloadArray(result->isSuccess(), result->getErrorText(), result->apiResultGetValue());
    api.removeResult(id);
    return array;
}

ReplyFailure classify(const QNetworkReply& reply)
{
    return LibraryUpdateClient::classifyReply(reply);
}

ReplyFailure classify(const TarnolixAPIResult& result)
{
    if (const QNetworkReply* reply = result.reply()) {
        // The reply's own classification is the start, but the status is replaced by the result's.
        // The connection test depends on that status, so it has to be run again after the change.
        ReplyFailure failure = classify(*reply);
        failure.httpStatus = result.httpStatus();
        failure.connectionFailure = UpdateProtocol::isConnectionFailure(failure.httpStatus, failure.networkError);
        return failure;
    }
    // Without a network reply only these three fields can be filled; the others keep their
    // defaults.
    ReplyFailure failure;
    failure.httpStatus = result.httpStatus();
    failure.networkError = result.networkError();
    failure.connectionFailure = UpdateProtocol::isConnectionFailure(failure.httpStatus, failure.networkError);
    return failure;
}

std::optional<LibraryUpdateBookReply> takeBookReply(TarnolixAPI& api, int id)
{
    const TarnolixAPIResult* result = api.getResult(id);
    if (!result)
        return std::nullopt;
    LibraryUpdateBookReply reply;
    const QNetworkReply* networkReply = result->reply();
    // Read from a property set on the network reply, apart from the failure test; without a reply
    // or the property it is false.
    reply.tooLarge = networkReply && networkReply->property(UpdateProtocol::kReplyTooLarge).toBool();
    reply.failed = result->hasNetworkError();
    // A failed reply carries its failure details and no body, a good one its body alone.
    // Retry-After is passed on as raw bytes, empty when the server sent none.
    if (reply.failed) {
        reply.failure = classify(*result);
        reply.errorCode = int(result->networkError());
        reply.errorText = result->replyErrorString();
        if (networkReply)
            reply.retryAfter = networkReply->rawHeader("Retry-After");
    } else {
        reply.body = result->body();
    }
    // Comes last, since the header, error text and body above are all read through the result.
    api.removeResult(id);
    return reply;
}

} // namespace LibraryUpdateApi

LibraryUpdateApiClient::LibraryUpdateApiClient(TarnolixAPI* api, QObject* parent)
    : LibraryUpdateClient(parent)
    , m_api(api)
{
    // As a child, the API client is deleted with this object and also follows it when it is moved
    // to another thread.
    m_api->setParent(this);
    connect(m_api, &TarnolixAPI::received, this, &LibraryUpdateClient::received);
}

void LibraryUpdateApiClient::setToken(const QString& token)
{
    m_api->setToken(token);
}

void LibraryUpdateApiClient::setMaxReplyBytes(qint64 bytes)
{
    m_api->transport()->setMaxReplyBytes(bytes);
}

int LibraryUpdateApiClient::send(Request request, qint64 argument)
{
    return LibraryUpdateApi::send(*m_api, request, argument);
}

QNetworkReply* LibraryUpdateApiClient::getGlossaries(Request request)
{
    return LibraryUpdateApi::getGlossaries(*m_api, request);
}

QJsonArray LibraryUpdateApiClient::takePayloadArray(int id)
{
    return LibraryUpdateApi::takePayloadArray(*m_api, id);
}

void LibraryUpdateApiClient::removeResult(int id)
{
    m_api->removeResult(id);
}

// False for an unknown id as well as for a result with no network reply behind it.
bool LibraryUpdateApiClient::hasReply(int id) const
{
    const TarnolixAPIResult* result = m_api->getResult(id);
    return result && result->reply();
}

LibraryUpdateReplyFailure LibraryUpdateApiClient::classify(int id) const
{
    const TarnolixAPIResult* result = m_api->getResult(id);
    // An unknown id gives a default failure here, where takePayloadArray() throws.
    if (!result)
        return LibraryUpdateReplyFailure();
    return LibraryUpdateApi::classify(*result);
}

std::optional<LibraryUpdateBookReply> LibraryUpdateApiClient::takeBookReply(int id)
{
    return LibraryUpdateApi::takeBookReply(*m_api, id);
}

void LibraryUpdateApiClient::cancelBookDownloads()
{
    m_api->cancelBookDownloads();
}

int LibraryUpdateApiClient::recentRequestCount() const
{
    // A static function of TarnolixAPI, so the count is not tied to this client's m_api.
    return TarnolixAPI::recentApiRequestCount();
}

QByteArray LibraryUpdateApiClient::payloadHash(const QJsonArray& array) const
{
    return TarnolixAPI::jsonArrayHash(array);
}
