/*
 * Keeps the program-wide pointer to the installed update services, which it does not own, and
 * breaks a network reply down into HTTP status, effective error and connection failure.
 */
#include "updates/UpdateServices.h"

#include "core/Exception.h"
#include "updates/LibraryUpdateClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>

namespace {

std::atomic<UpdateServices*> g_currentUpdateServices{nullptr};

} // namespace

UpdateServices::~UpdateServices()
{
    UpdateServices* self = this;
    // Clears the pointer only if it still names this object, so destroying an old instance leaves
    // a later installed one in place. The local copy is needed because a failed exchange writes
    // into it.
    g_currentUpdateServices.compare_exchange_strong(self, nullptr);
}

UpdateServices* UpdateServices::current()
{
    return g_currentUpdateServices.load();
}

void UpdateServices::setCurrent(UpdateServices* services)
{
    g_currentUpdateServices.store(services);
}

UpdateServices& updateServices()
{
    UpdateServices* services = UpdateServices::current();
    if (!services)
        throw Exception("Update services are not installed");
    return *services;
}

LibraryUpdateClient::~LibraryUpdateClient() = default;

LibraryUpdateReplyFailure LibraryUpdateClient::classifyReply(const QNetworkReply& reply)
{
    LibraryUpdateReplyFailure failure;
    failure.httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    failure.networkError = UpdateProtocol::effectiveNetworkError(reply);
    // Uses the effective error, so a transfer the client timed out itself counts as a connection
    // failure.
    failure.connectionFailure = UpdateProtocol::isConnectionFailure(failure.httpStatus, failure.networkError);
    return failure;
}
