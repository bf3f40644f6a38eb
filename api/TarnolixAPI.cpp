/*
 * Sends HTTP requests and turns each finished reply into a result object kept under the request's
 * number. The public senders differ in the operation they hand to sendRequest(), which adds
 * headers, a number and the signal connections. Replies other than books pass through capReply(),
 * which collects the body and leaves it in a property for the result's constructor; books get
 * their body there from the transport. replyFinished() then stores the result and emits
 * received(). One timer expires stored results, another swaps the network manager after an unknown
 * network error, and m_replies keeps a replaced manager alive until its replies are gone.
 */
#include "api/TarnolixAPI.h"

#include "api/BookDownloadTransport.h"
#include "core/ServerConfig.h"
#include "core/Settings.h"
#include "updates/UpdateProtocol.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimerEvent>
#include <QUrl>
#include <QUuid>

#include <deque>
#include <memory>

namespace {

// Names of dynamic properties set on the replies themselves, so that slots given just a reply can
// tell its request number, whether it is a book and whether it was already handled.
const char kId[] = "TAPI_id";
const char kBook[] = "TAPI_book";
const char kFinished[] = "TAPI_finished";
// The cap a reply was refused for passing.
const char kTooLargeCap[] = "TAPI_tooLargeCap";
const char kDeviceIdKey[] = "deviceId";
constexpr int kResetDelayMs = 1000;
constexpr int kExpiryIntervalMs = 1000;
constexpr qint64 kSendLogWindowSeconds = 60;

// Send times of every instance, seconds since the epoch, oldest first.
QMutex g_sendLogMutex;
std::deque<qint64> g_sendLog;

// Under the mutex: entries older than the window go (one exactly 60 s old stays).
void trimSendLog(qint64 nowSeconds)
{
    // The log is oldest first, so the loop can stop at the first entry to keep. At 1000 the limit
    // is 940: an entry of 939 goes, one of 940 stays.
    while (!g_sendLog.empty() && g_sendLog.front() < nowSeconds - kSendLogWindowSeconds)
        g_sendLog.pop_front();
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Result

TarnolixAPIResult::TarnolixAPIResult(QNetworkReply* reply, int id, qint64 createdMs, QObject* parent)
    : QObject(parent)
    , m_reply(reply)
    , m_created(createdMs)
    , m_id(id)
{
    if (!m_reply)
        return;
    // The reply now lives as long as the result, so its headers, error and properties stay
    // readable until the result is deleted.
    m_reply->setParent(this);
    // A book's body was taken by the transport as it arrived.
    const QVariant taken = m_reply->property(BookDownloadTransport::kReplyBody);
    // capReply() leaves the bodies of the other requests in this same property, so this branch
    // serves both kinds of request.
    if (taken.isValid()) {
        m_body = taken.toByteArray();
        // Clearing the property leaves the bytes held by the result alone. Whatever is still
        // unread in the reply is appended after them.
        m_reply->setProperty(BookDownloadTransport::kReplyBody, QVariant());
        m_body += m_reply->readAll();
    } else {
        m_body = m_reply->readAll();
    }
    // A missing attribute converts to 0, which stands for no HTTP answer; the cap property below
    // works the same way.
    m_httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_tooLarge = m_reply->property(kTooLargeCap).toLongLong();
    connect(m_reply, &QObject::destroyed, this, &TarnolixAPIResult::replyDestroyed);
}

void TarnolixAPIResult::replyDestroyed()
{
    // The body, status and cap were copied in the constructor and stay usable; the token and the
    // network error are read from the reply and are lost with it.
    m_reply = nullptr;
    qWarning("TarnolixAPIResult::replyDestroyed");
}

QJsonObject TarnolixAPIResult::parse() const
{
    // An empty root counts as not parsed yet, so a body that is invalid or just {} is parsed again
    // on each call.
    if (!m_root.isEmpty())
        return m_root;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_body, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("TarnolixAPIResult: Parse JSON error: %s", qUtf8Printable(error.errorString()));
    else if (!document.isObject())
        qWarning("TarnolixAPIResult: root is not object");
    else
        m_root = document.object();
    return m_root;
}

bool TarnolixAPIResult::isSuccess() const
{
    // Strict about the type: a missing key, a number such as 1 or a text such as "true" all give
    // false.
    return parse().value(QLatin1String("success")).toBool(false);
}

QString TarnolixAPIResult::getErrorText() const
{
    // The cap comes first because a refused reply was aborted, and its own error text would speak
    // of the abort and not of the size. After that the server's message is preferred to the
    // network error's text.
    if (m_tooLarge > 0)
        return QStringLiteral("The reply is larger than %1 bytes").arg(m_tooLarge);
    const QJsonValue message = parse().value(QLatin1String("message"));
    if (message.isString() && !message.toString().isEmpty())
        return message.toString();
    return replyErrorString();
}

QString TarnolixAPIResult::getToken() const
{
    if (!m_reply)
        return QString();
    // The token comes from a header of the answer, not from the JSON body, so it has to be taken
    // while the reply exists.
    return QString::fromUtf8(m_reply->rawHeader("api-token"));
}

QString TarnolixAPIResult::apiResultGetString() const
{
    return parse().value(QLatin1String("code")).toString();
}

QString TarnolixAPIResult::apiResultGetMessage() const
{
    return parse().value(QLatin1String("message")).toString();
}

QJsonValue TarnolixAPIResult::apiResultGetValue() const
{
    const QJsonValue value = parse().value(QLatin1String("data"));
    // A missing "data" key is turned into JSON null, so callers need not tell undefined from null.
    return value.isUndefined() ? QJsonValue() : value;
}

QNetworkReply::NetworkError TarnolixAPIResult::networkError() const
{
    // Without a reply this gives NoError, while hasNetworkError() gives true; use that one to
    // decide whether the request failed.
    return m_reply ? m_reply->error() : QNetworkReply::NoError;
}

bool TarnolixAPIResult::hasNetworkError() const
{
    return !m_reply || m_reply->error() != QNetworkReply::NoError;
}

QString TarnolixAPIResult::replyErrorString() const
{
    return m_reply ? m_reply->errorString() : QString();
}

// Client

TarnolixAPI::TarnolixAPI(QObject* parent, NetworkManagerFactory transportFactory, int recoveryDelayMs,
                         NetworkManagerFactory managerFactory, int stallTimeoutMs, int resultLifetimeMs)
    : QObject(parent)
    , m_managerFactory(std::move(managerFactory))
    , m_resultLifetimeMs(resultLifetimeMs)
    , m_multipartNamePrefix("form-data; name=\"")
    , m_multipartNameSuffix("\"")
{
    m_manager = makeNetworkManager(m_managerFactory, this);
    m_transport = new BookDownloadTransport(std::move(transportFactory), recoveryDelayMs, stallTimeoutMs, this);
    m_deviceId = loadOrCreateDeviceId(Settings::current());
    // Origins are checked there: plain http only to a loopback host.
    m_baseUrl = ServerConfig::load(Settings::current()).apiOrigin().toString(QUrl::StripTrailingSlash);
}

TarnolixAPI::~TarnolixAPI()
{
    // Downloads are cancelled while the transport still exists; it is deleted below, after the
    // replies.
    cancelBookDownloads();
    // Replies and results before the managers they came from: a reply must
    // not outlive its manager.
    const QObjectList children = this->children();
    // The loop runs over a copy of the child list, because each delete removes an entry from the
    // real one. Replies already taken over by a result are deleted with that result.
    for (QObject* child : children) {
        if (qobject_cast<QNetworkReply*>(child) || qobject_cast<TarnolixAPIResult*>(child))
            delete child;
    }
    m_results.clear();
    delete m_transport;
    m_transport = nullptr;
}

QByteArray TarnolixAPI::loadOrCreateDeviceId(QSettings* settings)
{
    // A stored id wins, then the machine id, then a random UUID. With null settings nothing is
    // stored, so a UUID made here would differ on the next call.
    QByteArray id = settings ? settings->value(QLatin1String(kDeviceIdKey)).toByteArray() : QByteArray();
    if (!id.isEmpty()) {
        qDebug() << "deviceId:" << id;
        return id;
    }
    id = QSysInfo::machineUniqueId();
    if (!id.isEmpty()) {
        qDebug() << "deviceId created with QSysInfo::machineUniqueId:" << id;
    } else {
        id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        qDebug() << "deviceId created with UUID:" << id;
    }
    if (settings)
        settings->setValue(QLatin1String(kDeviceIdKey), id);
    return id;
}

void TarnolixAPI::setToken(const QString& token)
{
    // An unchanged token emits nothing, so tokenChanged() means a real change.
    if (token == m_token)
        return;
    m_token = token;
    // The UTF-8 form is kept beside the text because each request puts it into a header.
    m_tokenBytes = token.toUtf8();
    emit tokenChanged();
}

QNetworkRequest TarnolixAPI::apiBuildRequest(const QString& path, const QByteArray& contentType) const
{
    // The base URL was stored without its trailing slash, so `path` has to begin with one.
    QNetworkRequest request(QUrl(m_baseUrl + path, QUrl::TolerantMode));
    request.setTransferTimeout(kDefaultTransferTimeoutMs);
    // Without a type no header is set. For a multipart post Qt then fills it in itself, with the
    // boundary that separates the parts.
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("device-id", m_deviceId);
    if (!m_tokenBytes.isEmpty())
        request.setRawHeader("Api-Authorization", m_tokenBytes);
    return request;
}

int TarnolixAPI::sendRequest(const QString& path, const QByteArray& contentType,
                             const std::function<QNetworkReply*(const QNetworkRequest&)>& operation, bool book,
                             qint64 maxReplyBytes)
{
    const QUrl url(m_baseUrl + path, QUrl::TolerantMode);
    // Host and path are logged without the query.
    qDebug() << "TarnolixAPI::sendRequest" << url.host() << url.path();
    QNetworkAccessManager* manager = m_manager;
    // The operation runs right here, before this method returns, which is why the senders' lambdas
    // may capture their arguments by reference.
    QNetworkReply* reply = operation(apiBuildRequest(path, contentType));
    noteApiRequestSentAt(QDateTime::currentSecsSinceEpoch());
    // Numbers start at 1 and go on rising across reset(), so a number from before a reset does not
    // come back for a new request.
    const int id = ++m_lastRequestId;
    reply->setParent(this);
    reply->setProperty(kId, id);
    if (book) {
        reply->setProperty(kBook, true);
    } else {
        // Book replies are left out, since they come from the transport and not from m_manager.
        // The entry stays until the reply is destroyed, which may be long after it finished,
        // because its result owns it.
        m_replies.insert(reply, manager);
        connect(reply, &QObject::destroyed, this, [this, reply] { replyGone(reply); });
        capReply(reply, maxReplyBytes);
    }
    // Connected after capReply(), and the order matters: Qt calls slots in the order of
    // connection, so the collected body is in its property before the result is built.
    connect(reply, &QNetworkReply::finished, this, &TarnolixAPI::replyFinished);
    return id;
}

void TarnolixAPI::capReply(QNetworkReply* reply, qint64 cap)
{
    // Qt keeps no more than this unread: the body is taken as it arrives.
    reply->setReadBufferSize(BookDownloadTransport::kReadChunkBytes);
    // The three handlers below share this buffer; it is freed when the last of them goes with the
    // reply's connections.
    auto body = std::make_shared<QByteArray>();
    const auto refuse = [reply, body, cap] {
        if (reply->isFinished() || reply->property(UpdateProtocol::kReplyTooLarge).toBool())
            return;
        qWarning("TarnolixAPI: the reply of request=%d is larger than %lld bytes; aborted",
                 reply->property(kId).toInt(), static_cast<long long>(cap));
        *body = QByteArray();
        // Both marks are set before abort(), because abort() makes the reply emit finished: the
        // handlers it sets off must find the reply refused, and the result must find the cap.
        reply->setProperty(UpdateProtocol::kReplyTooLarge, true);
        reply->setProperty(kTooLargeCap, cap);
        reply->abort();
    };
    const auto take = [reply, body, cap, refuse] {
        if (reply->property(UpdateProtocol::kReplyTooLarge).toBool())
            return;
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        // A body of exactly the cap passes. With a cap of 100 and 60 bytes held, 40 more are taken
        // but 41 lead to a refusal.
        if (body->size() + available > cap) {
            refuse();
            return;
        }
        body->append(reply->read(available));
    };
    // A reply without a Content-Length reads as 0 here and passes; its bytes are then counted as
    // they arrive.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, cap, refuse] {
        // A body announced larger than the cap is not waited for.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap)
            refuse();
    });
    connect(reply, &QNetworkReply::readyRead, this, take);
    // Before replyFinished, which makes the result of what was read.
    connect(reply, &QNetworkReply::finished, this, [reply, body, take] {
        // Picks up bytes that came after the last readyRead. For a refused reply it does nothing,
        // and the property gets an empty body.
        take();
        reply->setProperty(BookDownloadTransport::kReplyBody, *body);
        *body = QByteArray();
    });
}

int TarnolixAPI::get(const QString& path)
{
    return get(path, kMaxReplyBytes);
}

int TarnolixAPI::get(const QString& path, qint64 maxReplyBytes)
{
    // The request is taken by value so that its time-out can be changed: "/user" and the two list
    // paths replace the default set by apiBuildRequest().
    return sendRequest(
        path, QByteArray(),
        [this, &path](QNetworkRequest request) {
            if (path == QLatin1String("/user"))
                request.setTransferTimeout(kUserTransferTimeoutMs);
            else if (path.startsWith(QLatin1String("/base/")) || path.startsWith(QLatin1String("/books/books?")))
                request.setTransferTimeout(kListTransferTimeoutMs);
            return m_manager->get(request);
        },
        false, maxReplyBytes);
}

int TarnolixAPI::post(const QString& path, const QByteArray& body, const QByteArray& contentType,
                      qint64 maxReplyBytes)
{
    return sendRequest(
        path, contentType, [this, &body](const QNetworkRequest& request) { return m_manager->post(request, body); },
        false, maxReplyBytes);
}

int TarnolixAPI::postMultiPart(const QString& path, const QVariant& fields)
{
    // If `fields` is no map, the post still goes out with no parts; a single value that cannot
    // become bytes is skipped and the others are sent.
    QVariantMap map;
    if (fields.canConvert<QVariantMap>())
        map = fields.toMap();
    else
        qWarning("TarnolixAPI::postMultiPart: Convert to QVariantMap error");
    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!it.value().canConvert<QByteArray>()) {
            qWarning("TarnolixAPI::postMultiPart: Convert to QByteArray error");
            continue;
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       m_multipartNamePrefix + it.key().toUtf8() + m_multipartNameSuffix);
        part.setBody(it.value().toByteArray());
        multiPart->append(part);
    }
    return sendRequest(path, QByteArray(), [this, &multiPart](const QNetworkRequest& request) {
        QNetworkReply* reply = m_manager->post(request, multiPart.get());
        // The parts must live until they have been sent, so the reply takes them over. Until
        // post() returns, the unique_ptr owns them.
        multiPart.release()->setParent(reply);
        return reply;
    });
}

int TarnolixAPI::sendCustomRequest(const QString& path, const QByteArray& verb, const QByteArray& body,
                                   const QByteArray& contentType, qint64 maxReplyBytes)
{
    return sendRequest(
        path, contentType,
        [this, &verb, &body](const QNetworkRequest& request) {
            return m_manager->sendCustomRequest(request, verb, body);
        },
        false, maxReplyBytes);
}

int TarnolixAPI::sendDelete(const QString& path, const QByteArray& body, const QByteArray& contentType,
                            qint64 maxReplyBytes)
{
    return sendCustomRequest(path, QByteArrayLiteral("DELETE"), body, contentType, maxReplyBytes);
}

int TarnolixAPI::getBook(int bookId)
{
    // Marked as a book, so sendRequest() applies no size cap and a swap of m_manager leaves the
    // download alone.
    return sendRequest(
        QStringLiteral("/books/download/%1").arg(bookId), QByteArray(),
        [this](const QNetworkRequest& request) { return m_transport->bookTransportStart(request); }, true);
}

TarnolixAPIResult* TarnolixAPI::getResult(int id) const
{
    return m_results.value(id, nullptr);
}

void TarnolixAPI::removeResult(int id)
{
    // Unknown or already removed numbers do nothing. The deletion is deferred, so a slot of
    // received() may remove the result it is still working with.
    TarnolixAPIResult* result = m_results.take(id);
    if (!result)
        return;
    result->deleteLater();
    switchExpiryTimer();
}

void TarnolixAPI::resultDestroyed()
{
    for (auto it = m_results.begin(); it != m_results.end(); ++it) {
        if (it.value() == sender()) {
            m_results.erase(it);
            break;
        }
    }
    switchExpiryTimer();
}

void TarnolixAPI::replyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Cancelled by replaceManager() or under the same mark elsewhere: the reply goes without a
    // result and received() is not emitted.
    if (reply->property(UpdateProtocol::kReplyCancelled).toBool()) {
        reply->deleteLater();
        return;
    }
    if (reply->property(kFinished).toBool())
        return;
    // Set before anything else happens, so a second finished signal of the same reply makes no
    // second result.
    reply->setProperty(kFinished, true);
    // The swap waits for a timer, and while that timer runs further errors do not start another:
    // several requests failing together cause one new manager. Book errors do not count, as books
    // do not use this manager.
    if (reply->error() == QNetworkReply::UnknownNetworkError && !reply->property(kBook).toBool() &&
        m_resetTimerId == 0)
        m_resetTimerId = startTimer(kResetDelayMs, Qt::CoarseTimer);

    const int id = reply->property(kId).toInt();
    auto* result = new TarnolixAPIResult(reply, id, nowMs(), this);
    if (TarnolixAPIResult* earlier = m_results.value(id, nullptr))
        earlier->deleteLater();
    m_results.insert(id, result);
    // The result is stored before the signal, so receivers can fetch it at once. The expiry timer
    // is looked at afterwards, when a receiver may already have removed it.
    emit received(id);
    switchExpiryTimer();
}

void TarnolixAPI::switchExpiryTimer()
{
    // Keeps the rule that the timer runs exactly while results are stored. It has to be called
    // after each change to m_results.
    if (m_results.isEmpty() && m_expiryTimerId != 0) {
        killTimer(m_expiryTimerId);
        m_expiryTimerId = 0;
    } else if (!m_results.isEmpty() && m_expiryTimerId == 0) {
        m_expiryTimerId = startTimer(kExpiryIntervalMs, Qt::CoarseTimer);
    }
}

void TarnolixAPI::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_expiryTimerId && m_expiryTimerId != 0) {
        const qint64 now = nowMs();
        for (auto it = m_results.begin(); it != m_results.end();) {
            // The age must exceed the lifetime: with 60000 ms, a result aged 60000 stays and one
            // aged 60001 goes. As the check comes about once a second, removal can be that much
            // late.
            if (now - it.value()->creationTime() > m_resultLifetimeMs) {
                it.value()->deleteLater();
                it = m_results.erase(it);
            } else {
                ++it;
            }
        }
        switchExpiryTimer();
    } else if (event->timerId() == m_resetTimerId && m_resetTimerId != 0) {
        // Qt timers repeat, so this one is killed on its first event. Requests still running may
        // finish on the old manager.
        killTimer(m_resetTimerId);
        m_resetTimerId = 0;
        replaceManager(false);
    } else {
        QObject::timerEvent(event);
    }
}

void TarnolixAPI::replaceManager(bool cancel)
{
    QNetworkAccessManager* old = m_manager;
    // The new manager is in place before anything is aborted, so a request sent from a slot during
    // the aborts already uses it.
    m_manager = makeNetworkManager(m_managerFactory, this);
    if (!old)
        return;
    // This includes finished replies that a stored result still owns, since they too must not
    // outlive their manager.
    QList<QNetworkReply*> running;
    for (auto it = m_replies.constBegin(); it != m_replies.constEnd(); ++it) {
        if (it.value() == old)
            running.append(it.key());
    }
    if (running.isEmpty()) {
        delete old;
        return;
    }
    // Entered before the aborts, because replyGone() deletes a manager only if it finds it in this
    // list.
    m_retiredManagers.append(old);
    if (!cancel)
        return;
    for (QNetworkReply* reply : running) {
        // A finished reply already has its result; the mark is for those still running, whose
        // finished signal then reaches replyFinished() as cancelled.
        if (reply->isFinished())
            continue;
        reply->setProperty(UpdateProtocol::kReplyCancelled, true);
        reply->abort();
    }
}

void TarnolixAPI::replyGone(QNetworkReply* reply)
{
    // The reply is being destroyed, so its pointer serves as a key and must not be used to reach
    // the object. The manager in use is not in the retired list and is left alone.
    QNetworkAccessManager* manager = m_replies.take(reply);
    if (!manager || !m_retiredManagers.contains(manager))
        return;
    for (QNetworkAccessManager* other : qAsConst(m_replies)) {
        if (other == manager)
            return;
    }
    m_retiredManagers.removeOne(manager);
    // Deferred because this runs from inside the destructor of one of the manager's replies.
    manager->deleteLater();
}

void TarnolixAPI::cancelBookDownloads()
{
    if (m_transport)
        m_transport->bookTransportCancelAll();
}

void TarnolixAPI::reset()
{
    cancelBookDownloads();
    // A swap still pending from an earlier error is dropped, or it would replace the manager made
    // just below. The token is not touched here.
    if (m_resetTimerId != 0) {
        killTimer(m_resetTimerId);
        m_resetTimerId = 0;
    }
    replaceManager(true);
    for (TarnolixAPIResult* result : qAsConst(m_results))
        result->deleteLater();
    // Cleared at once although the objects go later, so getResult() gives null for the old numbers
    // from here on. As they go, their replies release the retired manager through replyGone().
    m_results.clear();
    switchExpiryTimer();
}

int TarnolixAPI::recentApiRequestCount()
{
    return recentApiRequestCountAt(QDateTime::currentSecsSinceEpoch());
}

int TarnolixAPI::recentApiRequestCountAt(qint64 nowSeconds)
{
    QMutexLocker lock(&g_sendLogMutex);
    // Counting also shortens the log for good. With entries at 100, 130 and 165, asking at 170
    // drops 100 and returns 2.
    trimSendLog(nowSeconds);
    return int(g_sendLog.size());
}

void TarnolixAPI::noteApiRequestSentAt(qint64 nowSeconds)
{
    QMutexLocker lock(&g_sendLogMutex);
    // Added at the end without sorting; trimSendLog() relies on times being noted in ascending
    // order.
    g_sendLog.push_back(nowSeconds);
    // Trimmed here too: a program that sends but never counts must not
    // collect a send time per request for its whole run.
    trimSendLog(nowSeconds);
}

QByteArray TarnolixAPI::jsonArrayHash(const QJsonArray& array)
{
    // Gives the 16 raw bytes, not hex text. Compact text has no added spaces, so equal arrays hash
    // alike, while [1,2] and [2,1] differ.
    return QCryptographicHash::hash(QJsonDocument(array).toJson(QJsonDocument::Compact), QCryptographicHash::Md5);
}
