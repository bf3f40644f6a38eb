/*
 * Sends favourites synchronisation requests through the API client and turns their replies into
 * signals. Each operation supplies a Reader, which runs on a worker thread and returns a Delivery,
 * a function that emits the right signal back on this object's thread. One request is awaited at a
 * time: m_pendingId and m_reader belong to the latest, and m_generation lets late worker results
 * be recognised and dropped. A caller should therefore wait for one operation's signal before
 * starting the next, or the earlier one ends without any.
 */
#include "api/FavoritesSyncApi.h"

#include "api/TarnolixAPI.h"
#include "core/Exception.h"
#include "favorites/FavoritesSyncWire.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <QtDebug>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

using Reply = FavoritesSyncApi::Reply;
using Delivery = FavoritesSyncApi::Delivery;
using Reader = FavoritesSyncApi::Reader;
using Api = IFavoritesSyncApi;
using Info = IFavoritesSyncApi::SyncStatusInfo;

// The reply envelope as the API client reads it: a body that is not a JSON
// object reads as an empty one (no success, no data).
Reply envelope(const QByteArray& body, const QString& networkText, bool tooLarge)
{
    QJsonObject root;
    // A body cut off at its cap is not parsed: it is no whole document.
    if (!tooLarge) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            qWarning("TarnolixAPIResult: Parse JSON error: %s", qUtf8Printable(error.errorString()));
        else if (!document.isObject())
            qWarning("TarnolixAPIResult: root is not object");
        else
            root = document.object();
    }
    Reply reply;
    // A missing or non-boolean field counts as failure, so an unparsed or oversized body takes the
    // failure path.
    reply.success = root.value(QLatin1String("success")).toBool(false);
    reply.code = root.value(QLatin1String("code")).toString();
    const QJsonValue message = root.value(QLatin1String("message"));
    // The server's own message wins when it is a non-empty string; otherwise the network text is
    // used.
    reply.errorText = message.isString() && !message.toString().isEmpty() ? message.toString() : networkText;
    const QJsonValue data = root.value(QLatin1String("data"));
    // An absent field becomes JSON null, so readers do not meet an undefined value.
    reply.data = data.isUndefined() ? QJsonValue() : data;
    reply.tooLarge = tooLarge;
    return reply;
}

// Logs at once, on whichever thread calls it, but emits only when the returned delivery is run.
Delivery unknownErrorDelivery(const QString& text)
{
    qWarning("FavoritesSyncApi::onReceived: Error: %s", qUtf8Printable(text));
    return [text](FavoritesSyncApi& api) { emit api.unknownError(text); };
}

// On a worker: the envelope, then the operation's reader. A record that
// breaks the rules is told as unknownError, the reader's Error signal not run.
Delivery readReply(const QByteArray& body, const QString& networkText, bool tooLarge, const Reader& reader)
{
    // Caught on the worker, because an exception leaving the task would come out of the watcher's
    // result() on this object's thread instead.
    try {
        const Reply reply = envelope(body, networkText, tooLarge);
        if (!reply.success)
            qWarning("FavoritesSyncApi::onReceived: Error: code=%s; text: %s", qUtf8Printable(reply.code),
                     qUtf8Printable(reply.errorText));
        return reader(reply);
    } catch (const std::exception& e) {
        return unknownErrorDelivery(QString::fromUtf8(e.what()));
    }
}

// A reader whose success makes the Finished delivery from the data and
// whose failure emits `failed` with "Response error: " and the text.
template<typename OnData>
Reader reading(OnData onData, void (Api::*failed)(const QString&))
{
    // Everything is captured by value, as the reader runs long after the operation that made it
    // has returned. A message of "Busy" reaches the failed signal as "Response error: Busy".
    return [onData, failed](const Reply& reply) -> Delivery {
        if (reply.success)
            return onData(reply.data);
        const QString error = QStringLiteral("Response error: ") + reply.errorText;
        return [failed, error](FavoritesSyncApi& api) { (api.*failed)(error); };
    };
}

// A reader of a request that answers nothing but its success.
Reader finishing(void (Api::*finished)(), void (Api::*failed)(const QString&))
{
    // The data is ignored, so whatever a successful reply carries does not matter.
    return reading([finished](const QJsonValue&) -> Delivery { return [finished](FavoritesSyncApi& api) { (api.*finished)(); }; },
                   failed);
}

// A time-of-change list; the server's code for "none" is an empty list.
Reader timeList(void (Api::*finished)(const FavoriteTimeOfChangeInfoMap&), void (Api::*failed)(const QString&),
                const char* noneCode)
{
    const Reader read = reading(
        [finished](const QJsonValue& data) -> Delivery {
            // Parsed on the worker and held by shared pointer, so copies of the delivery share one
            // map.
            auto times = std::make_shared<FavoriteTimeOfChangeInfoMap>(FavoritesSyncWire::readTimeOfChangeList(data));
            return [finished, times](FavoritesSyncApi& api) { (api.*finished)(*times); };
        },
        failed);
    // The code is tested before the general reader, which would report this reply as a failure.
    // The code's pointer is kept, not its text, so it must be a string that lives on, such as a
    // literal.
    return [read, finished, noneCode](const Reply& reply) -> Delivery {
        if (!reply.success && reply.code == QLatin1String(noneCode))
            return [finished](FavoritesSyncApi& api) { (api.*finished)(FavoriteTimeOfChangeInfoMap()); };
        return read(reply);
    };
}

Info statusOf(const QJsonValue& data)
{
    return FavoritesSyncWire::readSyncStatus(data);
}

} // namespace

namespace W = FavoritesSyncWire;

FavoritesSyncApi::FavoritesSyncApi(TarnolixAPI* api, QObject* parent) : IFavoritesSyncApi(parent), m_api(api)
{
    // The signal carries just an id, so onReceived has to pick out the awaited request itself.
    connect(m_api, &TarnolixAPI::received, this, &FavoritesSyncApi::onReceived);
}

FavoritesSyncApi::~FavoritesSyncApi() = default;

void FavoritesSyncApi::expect(int requestId, Reader reader)
{
    // A new generation invalidates any worker still parsing an earlier reply or building an
    // earlier body, and the new id makes a reply to the earlier request go unmatched.
    ++m_generation;
    m_pendingId = requestId;
    m_reader = std::move(reader);
}

void FavoritesSyncApi::get(const QString& path, Reader reader, qint64 maxReplyBytes)
{
    // The request is sent first, since its id is what expect records.
    expect(m_api->get(path, maxReplyBytes), std::move(reader));
}

void FavoritesSyncApi::post(const QString& path, const QByteArray& body, Reader reader)
{
    expect(m_api->post(path, body, kJson, kMaxReplyBytes), std::move(reader));
}

void FavoritesSyncApi::sendDelete(const QString& path, const QByteArray& body, Reader reader)
{
    expect(m_api->sendDelete(path, body, kJson, kMaxReplyBytes), std::move(reader));
}

// For bodies costly enough to build off this thread. The build function runs on a worker, so it
// must own its data and not touch this object.
void FavoritesSyncApi::postBuilt(const QString& path, std::function<QByteArray()> build, Reader reader)
{
    // A newer request made meanwhile forgets this one, as a reply would be.
    const quint64 generation = ++m_generation;
    // No reply is awaited during the build, so one to an earlier request is ignored.
    m_pendingId = -1;
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, generation, path, reader] {
        const QByteArray body = watcher->result();
        watcher->deleteLater();
        if (generation == m_generation)
            post(path, body, reader);
    });
    // Set after connecting, so that a build that finishes quickly cannot be missed.
    watcher->setFuture(QtConcurrent::run(std::move(build)));
}

void FavoritesSyncApi::deliver(const Delivery& delivery)
{
    delivery(*this);
}

void FavoritesSyncApi::onReceived(int requestId)
{
    // Replies to superseded requests stop here, since their id was replaced.
    if (requestId != m_pendingId)
        return;
    m_pendingId = -1;
    // Moved out and then cleared explicitly, because a moved-from std::function is left in an
    // unspecified state.
    const Reader reader = std::move(m_reader);
    m_reader = nullptr;
    const TarnolixAPIResult* result = m_api->getResult(requestId);
    // Without a result there is nothing to parse, so the error is delivered directly, with no
    // worker.
    if (!result) {
        m_api->removeResult(requestId);
        deliver(unknownErrorDelivery(QStringLiteral("Api getResult error")));
        return;
    }
    // Copied out before removeResult, so neither the lines below nor the worker depend on the
    // client's result object.
    const QByteArray body = result->body();
    const bool tooLarge = result->replyTooLarge() > 0;
    const QString networkText = tooLarge ? result->getErrorText() : result->replyErrorString();
    m_api->removeResult(requestId);

    // Read without raising it: this reply belongs to the latest request. Only a request started
    // while the worker parses changes the number and drops the delivery.
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<Delivery>(this);
    connect(watcher, &QFutureWatcher<Delivery>::finished, this, [this, watcher, generation] {
        const Delivery delivery = watcher->result();
        watcher->deleteLater();
        // A newer request went out meanwhile: this reply is forgotten.
        if (generation == m_generation)
            deliver(delivery);
    });
    // The task receives copies and no pointer to this object; the object itself comes in only when
    // the delivery runs.
    watcher->setFuture(QtConcurrent::run(
        [body, networkText, tooLarge, reader] { return readReply(body, networkText, tooLarge, reader); }));
}

void FavoritesSyncApi::getFavoritesSyncStatus()
{
    const Reader read = reading(
        [](const QJsonValue& data) -> Delivery {
            const Info info = statusOf(data);
            return [info](FavoritesSyncApi& api) { emit api.getFavoritesSyncStatusFinished(info); };
        },
        &Api::getFavoritesSyncStatusError);
    get(QStringLiteral("/favorites/status/get"), [read](const Reply& reply) -> Delivery {
        // A server that has no status yet is a normal answer, reported as finished with a
        // default-constructed status.
        if (!reply.success && reply.code == QLatin1String("STATUS_NOT_FOUND"))
            return [](FavoritesSyncApi& api) { emit api.getFavoritesSyncStatusFinished(Info()); };
        return read(reply);
    });
}

void FavoritesSyncApi::startSynchronization()
{
    // Fetched here and captured, because the reader runs on a worker and should not call the
    // client from there.
    const QByteArray deviceId = m_api->deviceId();
    post(QStringLiteral("/favorites/status/started"), QByteArray(),
         reading(
             [deviceId](const QJsonValue& data) -> Delivery {
                 const Info info = statusOf(data);
                 // Success alone is not enough: the returned status must be Started and name this
                 // device. If it names another device, the start is reported as an error.
                 if (info.status == Info::Started && info.deviceId == deviceId)
                     return [](FavoritesSyncApi& api) { emit api.startSynchronizationFinished(); };
                 qWarning("ERRPR 0xA74C7942");
                 return [](FavoritesSyncApi& api) {
                     emit api.startSynchronizationError(QStringLiteral("ERRPR 0xA74C7942"));
                 };
             },
             &Api::startSynchronizationError));
}

void FavoritesSyncApi::completeSynchronization(std::optional<qint64> completedTime)
{
    // The -1 appears only in the log; the request body is built from the optional itself.
    qDebug() << "FavoritesSyncApi::completeSynchronization: completedTime:" << completedTime.value_or(-1);
    post(QStringLiteral("/favorites/status/completed"), W::completedBody(completedTime),
         reading(
             [](const QJsonValue& data) -> Delivery {
                 const Info info = statusOf(data);
                 // A successful reply with any other status counts as an error, so finished is
                 // emitted only for a status the server confirms as completed.
                 if (info.status == Info::Completed)
                     return [info](FavoritesSyncApi& api) { emit api.completeSynchronizationFinished(info); };
                 qWarning("ERRPR 0xA74C7943");
                 return [](FavoritesSyncApi& api) {
                     emit api.completeSynchronizationError(QStringLiteral("ERRPR 0xA74C7943"));
                 };
             },
             &Api::completeSynchronizationError));
}

void FavoritesSyncApi::setSynchronizationError(const QString& message)
{
    // Finished whether the server took it or not.
    post(QStringLiteral("/favorites/status/error"), W::errorBody(message), [](const Reply&) -> Delivery {
        return [](FavoritesSyncApi& api) { emit api.setSynchronizationErrorFinished(); };
    });
}

void FavoritesSyncApi::getFolderModificationTimeInfo()
{
    get(QStringLiteral("/favorites/folders/get-time-info"),
        timeList(&Api::getFolderModificationTimeInfoFinished, &Api::getFolderModificationTimeInfoError,
                 "FAVORITES_FOLDERS_NOT_FOUND"));
}

void FavoritesSyncApi::getFavoriteModificationTimeInfo()
{
    get(QStringLiteral("/favorites/items/get-time-info"),
        timeList(&Api::getFavoriteModificationTimeInfoFinished, &Api::getFavoriteModificationTimeInfoError,
                 "FAVORITES_ITEMS_NOT_FOUND"));
}

void FavoritesSyncApi::getFolders(const std::vector<QUuid>& uuids)
{
    post(QStringLiteral("/favorites/folders/get"), W::uuidsBody(uuids),
         reading(
             [](const QJsonValue& data) -> Delivery {
                 // An exception thrown while reading the folders is caught in readReply and ends
                 // as unknownError, not as getFoldersError.
                 const FavoriteFolderConstArray folders = W::readFolders(data);
                 return [folders](FavoritesSyncApi& api) { emit api.getFoldersFinished(folders); };
             },
             &Api::getFoldersError));
}

void FavoritesSyncApi::addFolders(const FavoriteFolderConstArray& folders)
{
    // The array is captured by value, so the worker building the body does not refer to the
    // caller's argument.
    postBuilt(QStringLiteral("/favorites/folders/add"), [folders] { return W::foldersBody(folders); },
              finishing(&Api::addFoldersFinished, &Api::addFoldersError));
}

void FavoritesSyncApi::updateFolders(const FavoriteFolderConstArray& folders)
{
    postBuilt(QStringLiteral("/favorites/folders/update"), [folders] { return W::foldersBody(folders); },
              finishing(&Api::updateFoldersFinished, &Api::updateFoldersError));
}

void FavoritesSyncApi::deleteFolders(const std::vector<QUuid>& uuids)
{
    sendDelete(QStringLiteral("/favorites/folders/delete"), W::uuidsBody(uuids),
               finishing(&Api::deleteFoldersFinished, &Api::deleteFoldersError));
}

void FavoritesSyncApi::getFavorite(const QUuid& uuid)
{
    // Refusals carry the uuid, so the receiver can tell which item could not be taken. They are
    // kept apart from getFavoriteError, which reports an unsuccessful reply.
    const auto refused = [uuid](const QString& reason) -> Delivery {
        return [uuid, reason](FavoritesSyncApi& api) { emit api.getFavoriteRefused(uuid, reason); };
    };
    const Reader read = reading(
        [refused](const QJsonValue& data) -> Delivery {
            FavoritePtr favorite;
            // Caught here and not left to readReply, which would turn one unreadable item into an
            // unknownError without its uuid.
            try {
                favorite = W::readFavorite(data);
            } catch (const std::exception& e) {
                return refused(QString::fromUtf8(e.what()));
            }
            return [favorite](FavoritesSyncApi& api) { emit api.getFavoriteFinished(favorite); };
        },
        &Api::getFavoriteError);
    get(
        QStringLiteral("/favorites/items/get/") + W::uuidText(uuid),
        [read, refused](const Reply& reply) -> Delivery { return reply.tooLarge ? refused(reply.errorText) : read(reply); },
        kMaxFavoriteReplyBytes);
}

void FavoritesSyncApi::addFavorite(const std::shared_ptr<const Favorite>& favorite)
{
    // The body is built right here on the calling thread, and the pointer is dereferenced
    // unchecked, so it must not be null.
    post(QStringLiteral("/favorites/items/add"), W::itemBody(*favorite),
         finishing(&Api::addFavoriteFinished, &Api::addFavoriteError));
}

void FavoritesSyncApi::updateFavorite(const std::shared_ptr<const Favorite>& favorite)
{
    post(QStringLiteral("/favorites/items/update"), W::itemBody(*favorite),
         finishing(&Api::updateFavoriteFinished, &Api::updateFavoriteError));
}

void FavoritesSyncApi::deleteFavorites(const std::vector<QUuid>& uuids)
{
    // The uuids travel in the body of the DELETE request, so one call covers the whole list and is
    // answered by a single signal.
    sendDelete(QStringLiteral("/favorites/items/delete"), W::uuidsBody(uuids),
               finishing(&Api::deleteFavoritesFinished, &Api::deleteFavoritesError));
}
