/*
 * Takes the first person of the photo queue, decides whether a photo has to be fetched, downloads
 * it, stores it and goes on to the next. loadNextPhoto() begins a round and replyFinished() ends
 * one that came to a download; both work on the current person id and source, where id 0 means no
 * person is being worked on. A person leaves the queue once settled: stored, already current,
 * without a source, not fetchable or missing for good. After a failure that may pass, the person
 * stays queued and the timer starts another round.
 */
#include "api/PersonPhotoLoader.h"

#include "core/Exception.h"
#include "core/TarnolixEvents.h"
#include "database/TarnolixDB.h"

#include <exception>

namespace {

const char kPhotoFormat[] = "format";

// Answers that no retry changes: the photo is missing for good.
bool isMissingForGood(const ImageReply& reply)
{
    switch (reply.outcome()) {
    case ImageReply::Outcome::NotAnImage:
    case ImageReply::Outcome::TooLarge:
        return true;
    case ImageReply::Outcome::NetworkError:
        break;
    default:
        return false;
    }
    // The network error is judged first, then the status: 404 and 410 are final, while 500, or 0
    // when no answer came, is worth a retry.
    const int status = reply.httpStatus();
    switch (reply.networkError()) {
    case QNetworkReply::ProtocolUnknownError:
    // A redirect out of the origin, or in a circle, is refused every time.
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return true;
    default:
        return status == 404 || status == 410;
    }
}

} // namespace

PersonPhotoLoader::PersonPhotoLoader(QNetworkAccessManager* manager, std::shared_ptr<TarnolixDB> database,
                                     const ImageLoaderOptions& options, const QUrl& apiBaseUrl, QObject* parent)
    : ImageQueueLoader("PersonPhotoLoader", manager, std::move(database), options, parent)
    , m_base(apiBaseUrl)
{
    // The base class only starts and stops the timer. This connection is what makes the sign-in
    // delay, the wait for book downloads and the retries lead to a round.
    connect(&m_timer, &QTimer::timeout, this, &PersonPhotoLoader::loadNextPhoto);
    if (TarnolixEvents* events = TarnolixEvents::current())
        connect(events, &TarnolixEvents::rersonForLoadPhotoChanged, this,
                &PersonPhotoLoader::rersonForLoadPhotoChanged);
}

PersonPhotoLoader::~PersonPhotoLoader() = default;

void PersonPhotoLoader::rersonForLoadPhotoChanged()
{
    // When signed out, busy or already due, nothing is started here: the next round reads the
    // queue afresh and finds the change.
    if (isIdle(m_currentPersonId))
        loadNextPhoto();
}

void PersonPhotoLoader::scheduleRetry(int delayMs)
{
    // With the id at 0 only the running timer keeps isIdle() false, so a queue change during the
    // delay does not cut it short.
    m_currentPersonId = 0;
    m_currentSource.clear();
    m_timer.stop();
    m_timer.start(delayMs);
}

// "/p/7.png" becomes that path on the base's host. A reference starting with "//" has no scheme
// and is resolved too, but keeps the host it names. With an empty base a relative reference stays
// without a host and comes back empty.
QUrl PersonPhotoLoader::resolvePhotoUrl(const QString& reference, const QUrl& base)
{
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty())
        return QUrl();
    QUrl url(trimmed, QUrl::TolerantMode);
    if (url.isRelative())
        url = base.resolved(url);
    return imagefetch::isFetchable(url) ? url : QUrl();
}

void PersonPhotoLoader::skipCurrent()
{
    // Must come before scheduleRetry(), which clears the id used here.
    m_database->deleteFromPFLP(m_currentPersonId);
    scheduleRetry(m_options.nextItemMs);
}

void PersonPhotoLoader::loadNextPhoto()
{
    if (!beginRound()) {
        m_currentPersonId = 0;
        m_currentSource.clear();
        return;
    }
    try {
        // beginRound() has stopped the timer, so with an empty queue the loader rests until the
        // queue changes or the reader signs in again.
        if (m_database->countPFLP() == 0) {
            qDebug("All person photo loaded!");
            m_currentPersonId = 0;
            m_currentSource.clear();
            return;
        }
        m_currentPersonId = m_database->selectFirstPFLP();
        try {
            m_currentSource = m_database->selectPersonPhotoSource(m_currentPersonId);
        } catch (const DBNotFound&) {
            // The person left the library while waiting: nothing to load.
            qWarning("PersonPhotoLoader: person %d is not in the library", m_currentPersonId);
            skipCurrent();
            return;
        }
        // The library names no photo for this person, so one stored earlier is removed along with
        // the queue entry.
        if (m_currentSource.isEmpty()) {
            m_database->deleteFromPFLP(m_currentPersonId);
            m_database->deletePersonPhoto(m_currentPersonId);
            scheduleRetry(m_options.nextItemMs);
            return;
        }
        try {
            // DBNotFound from this call is no failure: no link is stored to compare with, so the
            // download goes on.
            if (m_database->selectPersonPhotoDownloadLink(m_currentPersonId) == m_currentSource) {
                // The stored photo is current.
                skipCurrent();
                return;
            }
        } catch (const DBNotFound&) {
        }
        const QUrl url = resolvePhotoUrl(m_currentSource, m_base);
        if (url.isEmpty()) {
            qWarning("Invalid photo url: %s", qUtf8Printable(m_currentSource));
            skipCurrent();
            return;
        }
        // The format is judged by the path alone, not by the reply: "/p/7.JPG" is lower-cased and
        // gives Jpeg, while "/p/7" gives NoFormat and the person is skipped.
        const imagefetch::Format format = imagefetch::formatOf(url.path().toLower());
        if (format == imagefetch::NoFormat) {
            qWarning("Invalid image format: %s", qUtf8Printable(m_currentSource));
            skipCurrent();
            return;
        }
        ImageReply* reply = fetch(url);
        // Travels with the reply, so that replyFinished() can store it beside the bytes.
        reply->setProperty(kPhotoFormat, static_cast<int>(format));
        connect(reply, &ImageReply::finished, this, &PersonPhotoLoader::replyFinished);
        qDebug("Download person photo: %s", qUtf8Printable(m_currentSource));
    } catch (const std::exception& e) {
        qWarning("Init load next person photo error: %s", e.what());
        scheduleRetry(m_options.retryMs);
    }
}

void PersonPhotoLoader::replyFinished()
{
    ImageReply* reply = finishedReply();
    // A discarded reply starts nothing, as the timer of the next sign-in does that. The old person
    // id may stay set, since the next round overwrites or clears it.
    if (!reply)
        return;
    if (reply->outcome() != ImageReply::Outcome::Image) {
        const bool missing = isMissingForGood(*reply);
        qWarning("Load person photo failed (HTTP %d); %s: %s (%s)", reply->httpStatus(),
                 missing ? "skip missing photo" : "retry after delay", qUtf8Printable(reply->failureText()),
                 qUtf8Printable(reply->url().toString()));
        try {
            // A retry keeps the person first in the queue.
            if (missing && m_currentPersonId != 0)
                m_database->deleteFromPFLP(m_currentPersonId);
            // By default the next person follows after 10 ms, while a retry waits 5000 ms.
            scheduleRetry(missing ? m_options.nextItemMs : m_options.retryMs);
        } catch (const std::exception& e) {
            qWarning("Photo retry scheduling failed: %s", e.what());
            scheduleRetry(m_options.retryMs);
        }
        return;
    }
    try {
        if (m_currentPersonId == 0)
            throw Exception("m_currentPersonId=0");
        // Stored before it leaves the queue: a failure in between loads it
        // again, or finds it current.
        m_database->insertPersonPhoto(m_currentPersonId, reply->property(kPhotoFormat).toInt(), reply->body(),
                                      m_currentSource);
        m_database->deleteFromPFLP(m_currentPersonId);
    } catch (const std::exception& e) {
        qWarning("Process load person photo reply error: %s", e.what());
        // The id is left as it is; after the pause loadNextPhoto() reads person and source from
        // the database again.
        m_timer.start(m_options.errorPauseMs);
        return;
    }
    // Called directly, without the pause between items. finished() arrives queued, so successive
    // downloads do not nest on the stack.
    loadNextPhoto();
}
