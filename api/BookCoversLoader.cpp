/*
 * Works through a queue of books in the database and stores their cover images, one download at a
 * time. loadNextBookCovers picks the first queued book and its languages, loadNextCover chooses
 * the next reference, loadCover starts the fetch, and replyFinished stores the image and calls
 * loadNextCover again. When the languages run out, the book leaves the queue and the timer starts
 * the next round. The steps share m_currentBookId, where 0 means no book, and m_languages, which
 * shrinks as editions are tried.
 */
#include "api/BookCoversLoader.h"

#include "core/Exception.h"
#include "core/TarnolixEvents.h"
#include "database/TarnolixDB.h"

#include <exception>

namespace {

// Dynamic property names under which loadCover leaves a cover's language and format on the reply,
// for replyFinished to read back.
const char kCoverLanguage[] = "language";
const char kCoverFormat[] = "format";

} // namespace

BookCoversLoader::BookCoversLoader(QNetworkAccessManager* manager, std::shared_ptr<TarnolixDB> database,
                                   const ImageLoaderOptions& options, QObject* parent)
    : ImageQueueLoader("BookCoversLoader", manager, std::move(database), options, parent)
{
    connect(&m_timer, &QTimer::timeout, this, &BookCoversLoader::loadNextBookCovers);
    if (TarnolixEvents* events = TarnolixEvents::current())
        connect(events, &TarnolixEvents::booksForLoadCoversChanged, this,
                &BookCoversLoader::booksForLoadCoversChanged);
}

BookCoversLoader::~BookCoversLoader() = default;

void BookCoversLoader::booksForLoadCoversChanged()
{
    // A signal that arrives while a book is in progress can be dropped, because each round asks
    // the database for the queue afresh.
    if (isIdle(m_currentBookId))
        loadNextBookCovers();
}

void BookCoversLoader::loadNextBookCovers()
{
    if (!beginRound())
        return;
    try {
        const int count = m_database->countBFLC();
        if (count == 0) {
            // The timer is not started here, so an empty queue is not polled.
            qDebug("All covers loaded!");
            m_currentBookId = 0;
            return;
        }
        qDebug("%d books(BookBase) covers left to download", count);
        m_currentBookId = m_database->selectFirstBFLC();
        std::shared_ptr<BookBase> base;
        try {
            base = m_database->selectBookBase(m_currentBookId);
        } catch (const DBNotFound&) {
            // The book left the library while it waited: nothing to load.
            qWarning("BookCoversLoader: book %d is not in the library", m_currentBookId);
            // With no languages left, loadNextCover goes straight to its end-of-book branch and
            // deletes the queue entry. Otherwise the same missing book could be selected again.
            m_languages.clear();
            loadNextCover();
            return;
        }
        m_languages = base->languages;
        QString cover;
        try {
            cover = m_database->selectBookBaseCover(m_currentBookId);
        } catch (const DBNotFound&) {
        }
        if (cover.isEmpty())
            loadNextCover();
        else
            loadCover(cover, 0);
    } catch (const std::exception& e) {
        qWarning("Init load next book covers error: %s", e.what());
        m_currentBookId = 0;
        m_timer.start(m_options.retryMs);
    }
}

void BookCoversLoader::loadNextCover()
{
    if (m_currentBookId == 0)
        return;
    try {
        // End of the book. A failed delete is only logged, so the timer still starts and the queue
        // keeps moving.
        if (m_languages.empty()) {
            try {
                m_database->deleteFromBFLC(m_currentBookId);
            } catch (const std::exception& e) {
                qWarning("Remove book for load cover error: %s", e.what());
            }
            m_timer.start(m_options.nextItemMs);
            return;
        }
        // The language is removed before its cover is tried, so a bad reference is passed over,
        // not repeated. With languages {1, 2}, 2 is tried first, then 1, then the book ends.
        const TarnolixConstants::Language language = m_languages.back();
        m_languages.pop_back();
        QString cover;
        try {
            cover = m_database->selectBookInfoCover(m_currentBookId, language);
        } catch (const DBNotFound&) {
        }
        if (cover.isEmpty())
            loadNextCover();
        else
            loadCover(cover, language);
    } catch (const std::exception& e) {
        qWarning("Load next cover error: %s", e.what());
        m_currentBookId = 0;
        m_timer.start(m_options.errorPauseMs);
    }
}

void BookCoversLoader::loadCover(const QString& reference, int language)
{
    const QUrl url = QUrl::fromUserInput(reference);
    // An unusable reference moves on through loadNextCover, which may call back here. The
    // recursion ends because each pass takes one language away.
    if (!imagefetch::isFetchable(url)) {
        qWarning("Invalid cover url: %s", qUtf8Printable(reference));
        loadNextCover();
        return;
    }
    // The format is judged from the reference text, so an unsupported one costs no download.
    const imagefetch::Format format = imagefetch::formatOf(reference.toLower());
    if (format == imagefetch::NoFormat) {
        qWarning("Invalid image format: %s", qUtf8Printable(reference));
        loadNextCover();
        return;
    }
    ImageReply* reply = fetch(url);
    reply->setProperty(kCoverLanguage, language);
    reply->setProperty(kCoverFormat, static_cast<int>(format));
    connect(reply, &ImageReply::finished, this, &BookCoversLoader::replyFinished);
    qDebug("Download book cover: %s", qUtf8Printable(url.toString()));
}

void BookCoversLoader::replyFinished()
{
    ImageReply* reply = finishedReply();
    if (!reply)
        return;
    // A failed download skips this cover only; the book's remaining languages are still tried.
    if (reply->outcome() != ImageReply::Outcome::Image) {
        qWarning("Load cover reply error(Cover will skipped): %s (%s)", qUtf8Printable(reply->failureText()),
                 qUtf8Printable(reply->url().toString()));
        loadNextCover();
        return;
    }
    try {
        if (m_currentBookId == 0)
            throw Exception("m_currentBookId=0");
        const int language = reply->property(kCoverLanguage).toInt();
        const int format = reply->property(kCoverFormat).toInt();
        // Language 0 marks the book's own cover, as passed by loadNextBookCovers; other values
        // name an edition.
        if (language == 0)
            m_database->insertBookCover(m_currentBookId, format, reply->body());
        else
            m_database->insertBookLanguageCover(m_currentBookId, static_cast<TarnolixConstants::Language>(language),
                                                format, reply->body());
    } catch (const std::exception& e) {
        qWarning("Process load cover reply error: %s", e.what());
        // The book starts over from the queue.
        m_timer.start(m_options.errorPauseMs);
        return;
    }
    loadNextCover();
}
