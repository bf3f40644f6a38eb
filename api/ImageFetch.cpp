/*
 * Downloads one image into memory under a byte cap, and gives queue loaders their shared sign-in
 * gate, timer and session check. A derived loader connects the timer to its own round, calls
 * beginRound() first, starts a download with fetch(), and calls finishedReply() in its slot for
 * ImageReply::finished to learn whether the result still counts. A download settles on one
 * outcome, and its body is kept for Image alone. Signing out does not abort a download: it raises
 * the session number, and the reply is dropped when it ends.
 */
#include "api/ImageFetch.h"

#include "database/TarnolixDB.h"
#include "updates/DatabaseUpdater.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace imagefetch {

// Tests the ending alone, without asking for a dot: "a/b.jpg" gives Jpeg, but "a/b.JPG" and
// "a/b.jpg?x=1" give NoFormat. So the text must be lower-cased and free of a query beforehand.
Format formatOf(const QString& lowerCased)
{
    if (lowerCased.endsWith(QLatin1String("jpeg")) || lowerCased.endsWith(QLatin1String("jpg")))
        return Jpeg;
    if (lowerCased.endsWith(QLatin1String("png")))
        return Png;
    return NoFormat;
}

bool isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace imagefetch

namespace {

const char kReplySession[] = "session";

QString tooLargeText(qint64 maxBytes)
{
    return QStringLiteral("the image is larger than %1 bytes").arg(maxBytes);
}

} // namespace

ImageReply::ImageReply(QNetworkAccessManager& manager, const QUrl& url, qint64 maxBytes, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_maxBytes(maxBytes)
{
    QNetworkRequest request(url);
    // Qt 5 follows no redirect by itself and would hand over the 3xx body.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    m_reply = manager.get(request);
    // Makes the reply a child of this object instead of the manager, so both are deleted together.
    m_reply->setParent(this);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // A declared length past the cap ends the download before its body is gathered. A reply
        // without that header is caught by the count in readAvailable().
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBytes)
            abortTooLarge();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &ImageReply::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &ImageReply::replyFinished);
}

ImageReply::~ImageReply()
{
    if (m_reply) {
        // abort() emits finished at once, so the connections must go first, or replyFinished()
        // would run on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void ImageReply::readAvailable()
{
    if (m_outcome != Outcome::Running)
        return;
    m_body += m_reply->readAll();
    // A body of exactly the cap passes: with the default of 8388608 bytes, byte 8388609 aborts.
    if (m_body.size() > m_maxBytes)
        abortTooLarge();
}

void ImageReply::abortTooLarge()
{
    if (m_outcome != Outcome::Running)
        return;
    // Set before abort(), which runs replyFinished() before it returns; with the outcome still
    // Running, that would record the abort as a NetworkError.
    m_outcome = Outcome::TooLarge;
    m_failureText = tooLargeText(m_maxBytes);
    m_httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_body.clear();
    // Emits QNetworkReply::finished at once; replyFinished keeps this outcome.
    m_reply->abort();
}

void ImageReply::replyFinished()
{
    if (m_outcome == Outcome::Running) {
        m_httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_networkError = m_reply->error();
        if (m_networkError != QNetworkReply::NoError) {
            m_outcome = Outcome::NetworkError;
            m_failureText = m_reply->errorString();
        } else {
            // Bytes may be left that no readAvailable() call has taken, so the rest is read here
            // and the cap is tested again.
            m_body += m_reply->readAll();
            if (m_body.size() > m_maxBytes) {
                m_outcome = Outcome::TooLarge;
                m_failureText = tooLargeText(m_maxBytes);
            } else if (m_httpStatus == 200 && !m_body.isEmpty()) {
                m_outcome = Outcome::Image;
            } else {
                m_outcome = Outcome::NotAnImage;
                m_failureText = QStringLiteral("HTTP %1 with %2 bytes").arg(m_httpStatus).arg(m_body.size());
            }
        }
    }
    if (m_outcome != Outcome::Image) {
        m_body.clear();
        m_body.squeeze();
    }
    // With the connections gone replyFinished() cannot run a second time, which keeps finished()
    // to one emission.
    m_reply->disconnect(this);
    QMetaObject::invokeMethod(this, &ImageReply::finished, Qt::QueuedConnection);
}

ImageQueueLoader::ImageQueueLoader(const char* name, QNetworkAccessManager* manager,
                                   std::shared_ptr<TarnolixDB> database, const ImageLoaderOptions& options,
                                   QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_manager(manager)
    , m_database(std::move(database))
    , m_options(options)
    , m_timer(this)
{
    m_timer.setSingleShot(true);
}

ImageQueueLoader::~ImageQueueLoader() = default;

void ImageQueueLoader::onIsAuthorizedChanged(bool isAuthorized)
{
    // A repeated state changes nothing: a second sign-in signal does not push the first round
    // back, and a second sign-out does not count as another session.
    if (isAuthorized == m_authorized)
        return;
    m_authorized = isAuthorized;
    if (isAuthorized) {
        m_timer.start(m_options.signInDelayMs);
    } else {
        // Needed even if the reader signs in again before an old download ends: its reply carries
        // 0, say, while the session is now 1, so finishedReply() drops it.
        ++m_session;
        if (m_timer.isActive()) {
            qWarning("%s: interrupted(0)", m_name);
            m_timer.stop();
        }
    }
}

bool ImageQueueLoader::beginRound()
{
    // A round can also be started by a direct call while the timer runs; stopping it keeps a
    // second round from following.
    m_timer.stop();
    if (!m_authorized) {
        qWarning("%s: interrupted(1)", m_name);
        return false;
    }
    if (DatabaseUpdater::isUpdatingWithStatus(DatabaseUpdaterPrivate::LoadingBooks)) {
        m_timer.start(m_options.bookDownloadStepMs);
        return false;
    }
    return true;
}

ImageReply* ImageQueueLoader::fetch(const QUrl& url)
{
    auto* reply = new ImageReply(*m_manager, url, m_options.maxImageBytes, this);
    reply->setProperty(kReplySession, m_session);
    return reply;
}

ImageReply* ImageQueueLoader::finishedReply()
{
    // sender() is set only inside a slot that a signal called, so this must be called directly
    // from the slot connected to ImageReply::finished.
    auto* reply = qobject_cast<ImageReply*>(sender());
    if (!reply)
        return nullptr;
    // Marked for deletion before the session check, so a discarded reply is freed too. The caller
    // can use the returned one until its slot returns to the event loop.
    reply->deleteLater();
    if (!m_authorized || reply->property(kReplySession).toInt() != m_session) {
        qWarning("%s: interrupted(2)", m_name);
        return nullptr;
    }
    return reply;
}
