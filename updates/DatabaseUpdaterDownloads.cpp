// The book downloads: at most eight at a time, their archives parsed by the
// books saver's threads while the next ones download, with the failures
// counted per book and the pauses the server asks for.

#include "updates/DatabaseUpdaterPrivate.h"

#include "core/SharedHelpers.h"
#include "database/RetainedBooks.h"
#include "updates/BookReply.h"
#include "updates/DatabaseBooksSaver.h"
#include "updates/DatabaseUpdaterInternal.h"
#include "updates/LibraryUpdateClient.h"
#include "updates/UpdateConnectionRetry.h"

#include <QTimer>

#include <algorithm>

using UpdateProtocol::Request;

// --- Book downloads ---

void DatabaseUpdaterPrivate::startBooksTimer(int ms)
{
    if (m_booksTimer->isActive() && m_booksTimer->remainingTime() >= ms)
        return;
    m_booksTimer->start(ms);
}

void DatabaseUpdaterPrivate::onBooksTimer()
{
    if (m_stop.load() || m_status != LoadingBooks)
        return;
    loadBooks(-1);
    checkBooksComplete();
}

void DatabaseUpdaterPrivate::loadBooks(int exceptId)
{
    if (m_stop.load() || m_status != LoadingBooks || m_booksTimer->isActive() || m_connectionRetry->isPending()
        || int(m_activeBooks.size()) >= UpdateProtocol::kMaxActiveBooks || archivesWaitingFull())
        return;
    if (m_saved.booksToLoad.empty()) {
        qDebug("loadBooks: books for load is empty");
        return;
    }
    if (m_api->recentRequestCount() >= m_options.requestBudget) {
        startBooksTimer(UpdateProtocol::kRequestBudgetWaitMs);
        return;
    }
    int started = 0;
    for (const int bookId : m_saved.booksToLoad) {
        const auto failures = m_bookFailures.find(bookId);
        if ((failures != m_bookFailures.end() && failures->second >= UpdateProtocol::kMaxBookFailures)
            || bookId == exceptId || m_booksSaver->isBookHeld(bookId))
            continue;
        if (std::any_of(m_activeBooks.begin(), m_activeBooks.end(),
                        [bookId](const auto& entry) { return entry.second == bookId; }))
            continue;
        const int requestId = m_api->send(Request::Book, bookId);
        m_activeBooks.emplace_back(requestId, bookId);
        ++started;
        if (int(m_activeBooks.size()) >= UpdateProtocol::kMaxActiveBooks || archivesWaitingFull())
            break;
        if (m_api->recentRequestCount() >= m_options.requestBudget) {
            startBooksTimer(UpdateProtocol::kRequestBudgetWaitMs);
            break;
        }
    }
    qDebug("loadBooks: Start load count: %d", started);
}

void DatabaseUpdaterPrivate::handleBookReply(int id)
{
    int bookId = 0;
    isActiveBook(id, &bookId);
    m_activeBooks.erase(std::remove_if(m_activeBooks.begin(), m_activeBooks.end(),
                                       [id](const auto& entry) { return entry.first == id; }),
                        m_activeBooks.end());
    if (m_stop.load()) {
        m_api->removeResult(id);
        return;
    }
    const LibraryUpdateBookOutcome outcome =
        ::handleBookReply(m_api->takeBookReply(id), bookId, *m_booksSaver, m_debugArchiveDir,
                          [this, bookId] { loadBooks(bookId); }, m_options.maxBookReplyBytes);
    switch (outcome.kind) {
    case LibraryUpdateBookOutcome::Accepted:
        // Done once parsed and buffered (booksParsed).
        break;
    case LibraryUpdateBookOutcome::RateLimited:
        startBooksTimer(outcome.delayMs);
        bookFailed(bookId, outcome.text);
        break;
    case LibraryUpdateBookOutcome::Failed:
        bookFailed(bookId, outcome.text);
        break;
    }
    if (m_status == LoadingBooks)
        checkBooksComplete();
}

bool DatabaseUpdaterPrivate::archivesWaitingFull() const
{
    // Downloads in flight and archives waiting for their parse together:
    // while the saver parses, the next archives download, never more; and
    // none while what the books hold has reached the saver's bound.
    return int(m_activeBooks.size()) + m_booksSaver->parsingCount()
               >= UpdateProtocol::kMaxActiveBooks + DatabaseBooksSaver::kMaxWaitingArchives
           || m_booksSaver->heldBytesFull();
}

void DatabaseUpdaterPrivate::booksParsed()
{
    // A stopped run takes what was parsed when it completes.
    if (!m_booksSaver || m_stop.load() || m_status != LoadingBooks)
        return;
    for (;;) {
        int bookId = 0;
        try {
            if (!m_booksSaver->takeParsed(bookId))
                break;
            m_bookFailures.erase(bookId);
            clearErrorState();
        } catch (const std::exception& error) {
            qWarning("Database updater: processBook error: bookId=%d error: %s", bookId, error.what());
            bookFailed(bookId, UpdateProtocol::bookProcessingFailureText(bookId));
        }
        if (m_status != LoadingBooks)
            return;
    }
    loadBooks(-1);
    checkBooksComplete();
    saveStatus(false);
}

void DatabaseUpdaterPrivate::bookFailed(int bookId, const QString& text)
{
    const int failures = ++m_bookFailures[bookId];
    if (failures < UpdateProtocol::kMaxBookFailures) {
        setErrorText(text);
        if (!m_saved.booksToLoad.insert(bookId).second)
            qWarning("Book will already be loaded");
        markDirty();
        startBooksTimer(m_options.bookRetryMs);
        loadBooks(-1);
        return;
    }
    qWarning("Deferring book %d after %d failures; retaining it for the next update attempt", bookId, failures);
    setErrorText(QStringLiteral("Книга %1 не загружена после нескольких попыток. Остальные книги сохраняются. ")
                     .arg(bookId)
                 + text);
    loadBooks(-1);
}

void DatabaseUpdaterPrivate::saveBufferedBooks()
{
    try {
        m_booksSaver->saveBufferedBooks();
    } catch (const std::exception& error) {
        qWarning("Save buffered books error: %s", error.what());
        batchFailed();
    }
}

void DatabaseUpdaterPrivate::batchFailed()
{
    // Every batch is downloaded again before the next write, and each good
    // download clears the error count: a batch that can never be written
    // would be fetched forever. Its failures add up until a batch is stored
    // and indexed.
    m_errorCount = std::max(m_errorCount, m_saveErrorCount++);
    if (countError() && !m_stop.load() && m_status == LoadingBooks && !m_booksTimer->isActive()
        && !m_connectionRetry->isPending() && int(m_activeBooks.size()) < UpdateProtocol::kMaxActiveBooks)
        loadBooks(-1);
}

void DatabaseUpdaterPrivate::booksIndexed()
{
    if (!m_booksSaver)
        return;
    // Books committed to the index are done even when the run has stopped:
    // the saved status may count them.
    m_booksSaver->takeIndexed();
    if (m_stop.load() || m_status != LoadingBooks)
        return;
    // The pairs indexed have given their bytes back.
    loadBooks(-1);
    checkBooksComplete();
    saveStatus(false);
}

void DatabaseUpdaterPrivate::checkBooksComplete()
{
    int deferred = 0;
    for (const int bookId : m_saved.booksToLoad) {
        const auto failures = m_bookFailures.find(bookId);
        if (failures != m_bookFailures.end() && failures->second >= UpdateProtocol::kMaxBookFailures)
            ++deferred;
    }
    // Archives still being parsed are held but not yet buffered: their
    // parse's end checks again.
    if (!m_activeBooks.empty() || m_booksSaver->parsingCount() > 0
        || m_booksSaver->heldBooksCount() + deferred != int(m_saved.booksToLoad.size()))
        return;
    saveBufferedBooks();
    if (m_status != LoadingBooks || !m_activeBooks.empty())
        return;
    // Stored books count as done once the writer thread has indexed them.
    if (m_saved.booksToLoad.empty()) {
        clearErrorState();
        loadGlossariesMd5();
        return;
    }
    if (deferred == int(m_saved.booksToLoad.size())) {
        m_deferredBooksMessage =
            QStringLiteral("Не удалось загрузить %1 книг. Остальные книги сохранены. Повторите обновление.")
                .arg(deferred);
        clearErrorState();
        loadGlossariesMd5();
    }
}
