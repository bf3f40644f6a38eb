/*
 * Keeps one language's index in step with the library's queue of changed books. IndexWriterThread
 * owns a thread and its worker, IndexWriterThreadImpl; init opens or rebuilds the index there,
 * then a timer drives indexStep, which handles one book per tick. Once the queue is empty and no
 * library update runs, flushIndexingBooks commits and only then deletes the books' rows, so an
 * interrupted run is repeated from them. Other threads reach the worker through queued calls,
 * atomics and the init mutex, and hold it by shared_ptr while they use it.
 */
#include "search/index/IndexWriterThread.h"

#include "core/EnvironmentLocale.h"
#include "core/FatalError.h"
#include "core/LocationInfo.h"
#include "core/TarnolixConstants.h"
#include "core/TarnolixEvents.h"
#include "database/DatabasePool.h"
#include "database/LibrarySettingsKeys.h"
#include "database/TarnolixDB.h"
#include "search/index/BookDocuments.h"
#include "search/index/ErrorText.h"
#include "search/index/IndexCheck.h"
#include "search/index/IndexLocations.h"
#include "search/index/IndexRuns.h"
#include "search/index/IndexWriterHost.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <thread>
#include <vector>

namespace tarnolix {

namespace {

constexpr int kNoKeysRetryMs = 100;
// This interval also serves as state: databaseUpdatingChanged knows a run waiting for an update by
// it, so no other wait may use the same value.
constexpr int kUpdateRunningPollMs = 10000;
constexpr int kBookRetryMs = 1000;
constexpr int kFirstFlushRetryMs = 1000;
// The value is above INT_MAX, so the cast gives a negative number with the same 32 bits.
constexpr int kCriticalExitCode = static_cast<int>(0x81354679u);

TarnolixConstants::Language asLanguage(quint32 languageId)
{
    return static_cast<TarnolixConstants::Language>(languageId);
}

} // namespace

// ---- IndexWriterThreadImpl

IndexWriterThreadImpl::IndexWriterThreadImpl(quint32 languageId, IndexWriterHost* host, QObject* parent)
    : SearchIndex(parent)
    , m_languageId(languageId)
    , m_host(host)
{
    initAnalyzers();
}

IndexWriterThreadImpl::~IndexWriterThreadImpl() = default;

QString IndexWriterThreadImpl::indexPath() const
{
    return indexLocations().indexPath(m_languageId);
}

bool IndexWriterThreadImpl::isPreparedLibrary() const
{
    return isPreparedLibraryIndex();
}

double IndexWriterThreadImpl::writerRamBufferMB() const
{
    return kLibraryUpdateTextRamBufferMB;
}

bool IndexWriterThreadImpl::optimizeError()
{
    // The connection is fetched by initNow on the worker's thread; before that there is nowhere to
    // read or write the setting.
    if (!m_db)
        throw Exception("Index writer: no library connection");
    return m_db->getSettingOr(QLatin1String(LibrarySettingsKeys::IndexOptimizeError), false).toBool();
}

void IndexWriterThreadImpl::setOptimizeError(bool error)
{
    if (!m_db)
        throw Exception("Index writer: no library connection");
    m_db->setSetting(QLatin1String(LibrarySettingsKeys::IndexOptimizeError), error);
}

bool IndexWriterThreadImpl::isAuthorized() const
{
    return m_host && m_host->isAuthorized();
}

bool IndexWriterThreadImpl::updateCompleterExists() const
{
    return m_host && m_host->updateCompleterExists();
}

// Runs in the ending thread itself, because a Qt timer can be killed only from the thread it
// belongs to. Unlike stopIndexBooks it sends no signals and queues no books again: uncommitted
// work is dropped and its rows stay for the next start.
void IndexWriterThreadImpl::threadFinished()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
        m_timerInterval = -1;
    }
    m_books.clear();
    m_queue.clear();
    m_uncommitted = false;
    close(true);
}

// Must be called before the thread starts, as create does. init then waits until
// startDeferredInit, a caller of waitForInit or closeThread lets it go on.
void IndexWriterThreadImpl::deferInit()
{
    std::lock_guard<std::mutex> lock(m_initMutex);
    m_initDeferred = true;
}

void IndexWriterThreadImpl::startDeferredInit()
{
    {
        std::lock_guard<std::mutex> lock(m_initMutex);
        m_initDeferred = false;
    }
    m_initCondition.notify_all();
}

void IndexWriterThreadImpl::waitForInit()
{
    // init runs on this very thread, so waiting for it here would never end.
    if (QThread::currentThread() == thread())
        return;
    std::unique_lock<std::mutex> lock(m_initMutex);
    // A caller that needs the index ends the deferral itself instead of waiting for
    // startDeferredInit.
    m_initDeferred = false;
    m_initCondition.notify_all();
    // Stopping also ends the wait, since a stopped worker may never get to its init. The wait
    // tells only that init is over, not that it opened the index.
    m_initCondition.wait(lock, [this] { return m_initDone || m_stop.load() != 0; });
}

void IndexWriterThreadImpl::checkAfterReadFailure()
{
    // The exchange lets the first of several failing searches through; the others find the flag
    // set and queue no second check.
    if (isPreparedLibrary() || m_recheckQueued.exchange(true))
        return;
    qWarning("Index writer %u: a search failed reading the index: it is checked before it is read again", m_languageId);
    // Set at once and not in recheck: the mark is on disk even if the program ends before the
    // queued call runs, and it is what makes initNow run the check.
    setCheckMark(indexPath());
    {
        // Readers wait from now on, as they do for the first init.
        std::lock_guard<std::mutex> lock(m_initMutex);
        m_initDone = false;
    }
    QMetaObject::invokeMethod(this, "recheck", Qt::QueuedConnection);
}

void IndexWriterThreadImpl::recheck()
{
    // Cleared before the work, so that a read failure reported during it can queue another check.
    m_recheckQueued = false;
    if (m_stop.load() == 0) {
        // The run and the open index go first; initNow then finds the mark, checks the files and
        // opens or rebuilds the index.
        stopIndexBooks();
        close(true);
        initNow();
    }
    // Called for a stopped worker too: readers have been waiting since checkAfterReadFailure
    // cleared m_initDone.
    initEnded();
}

void IndexWriterThreadImpl::initEnded()
{
    {
        std::lock_guard<std::mutex> lock(m_initMutex);
        // Set under the mutex, so that a waiter which has just tested its condition cannot miss
        // the notification.
        m_initDone = true;
    }
    m_initCondition.notify_all();
}

void IndexWriterThreadImpl::init()
{
    {
        // This holds up the whole worker thread, so its queued slots do not run before the
        // deferral ends either.
        std::unique_lock<std::mutex> lock(m_initMutex);
        m_initCondition.wait(lock, [this] { return !m_initDeferred || m_stop.load() != 0; });
    }
    // A worker stopped before its init opens nothing: its thread is ending.
    if (m_stop.load() == 0)
        initNow();
    initEnded();
}

void IndexWriterThreadImpl::initNow()
{
    // A prepared library is opened to read and nothing more: no signals are connected and no
    // library connection is taken, so nothing here can start a run.
    if (isPreparedLibrary()) {
        try {
            prepareIndexDirectory();
            open(true, ReadOnly);
        } catch (const std::exception& error) {
            qWarning("Prepared library index error: %s", qUtf8Printable(errorText(error)));
            close(true);
            reportCriticalError(QStringLiteral("Prepared library index requires recovery"));
        }
        return;
    }

    // initNow runs again after each recheck. Without this flag the signals would be connected
    // twice and each slot called twice.
    if (!m_connected) {
        m_connected = true;
        if (m_host) {
            connect(m_host, &IndexWriterHost::isAuthorizedChanged, this, &IndexWriterThreadImpl::isAuthorizedChanged,
                    Qt::QueuedConnection);
            connect(m_host, &IndexWriterHost::updateCompleterChanged, this,
                    &IndexWriterThreadImpl::updateCompleterChanged, Qt::QueuedConnection);
        }
        if (TarnolixEvents* events = TarnolixEvents::current()) {
            connect(events, &TarnolixEvents::booksForIndexingChanged, this,
                    &IndexWriterThreadImpl::booksForIndexingChanged, Qt::QueuedConnection);
            connect(events, &TarnolixEvents::bookContentChanged, this, &IndexWriterThreadImpl::bookContentChanged,
                    Qt::QueuedConnection);
            connect(events, &TarnolixEvents::dbAllDataDeleted, this, &IndexWriterThreadImpl::dbAllDataDeleted,
                    Qt::QueuedConnection);
            connect(events, &TarnolixEvents::databaseUpdaterActiveChanged, this,
                    &IndexWriterThreadImpl::databaseUpdatingChanged, Qt::QueuedConnection);
        }
    }

    // The inner try cures what a new index can cure. Whatever else fails, the cure itself
    // included, reaches the outer handler, which closes the index and reports a critical error.
    try {
        try {
            qDebug("Intitializate indexing thread");
            prepareIndexDirectory();
            DatabasePool* pool = databasePool();
            if (!pool)
                throw Exception("No library database is open");
            m_db = pool->database(std::this_thread::get_id(), true, DatabasePool::kWriterBusyTimeoutMs);
            m_db->setWaitCursorOnTransaction(false);
            // A merge the program did not live through, or damage met
            // before: checked before anything reads the index.
            if (hasCheckMark(indexPath()) && rebuildIfDamaged(false))
                return;
            // Reading is enough for now: indexStep opens the writer when it takes the first book.
            open(true, ReadOnly);
            // Rows left from an interrupted run are picked up here. Without authorisation they
            // wait for isAuthorizedChanged.
            if (isAuthorized() && !isActive()) {
                const int count = m_db->countBFI(asLanguage(m_languageId));
                if (count != 0) {
                    qInfo("bookForIndexingCount: %d. Start indexing...", count);
                    startIndexBooks();
                }
            }
        } catch (const Lucene::NoSuchDirectoryException&) {
            Lucene::FSDirectory::open(indexPath().toStdWString())->createDir();
            recreateIndex();
        } catch (const Lucene::FileNotFoundException&) {
            recreateIndex();
        } catch (const Lucene::LuceneException& error) {
            // Without a library connection the books could not be queued again and the new index
            // would stay empty, so the failure is passed on.
            if (isPreparedLibrary() || !m_db)
                throw;
            // A damaged index would stop every start: it is set aside and
            // built anew from the library, and the reader is told once.
            if (!discardCutCreation(*this)) {
                qWarning("Index writer %u: the index cannot be opened: %s", m_languageId,
                         qUtf8Printable(errorText(error)));
                setDamagedIndexAside(*this);
                if (m_host)
                    m_host->reportIndexRebuild();
            }
            // A cut-off creation comes here too, with its segments files removed. It held no data,
            // so nothing is set aside and the reader is not told.
            recreateIndex();
        }
    } catch (const std::exception& error) {
        close(true);
        reportCriticalError(QStringLiteral("init error: ") + errorText(error));
    }
}

void IndexWriterThreadImpl::recreateIndex()
{
    // The run must end first: its books marked as done are not in the new index, and a later flush
    // would delete their rows.
    stopIndexBooks();
    open(true, Create);
    // The new empty index replaces a missing one: readers find an index at once.
    commit();
    // Rows are deleted only after a commit, so if the rebuild is cut off, the next init counts
    // what is left and goes on.
    m_db->queueAllBooksForIndexing(asLanguage(m_languageId), BookForIndexing::Index);
    if (isAuthorized()) {
        const int count = m_db->countBFI(asLanguage(m_languageId));
        if (count != 0) {
            qInfo("bookForIndexingCount(2): %d. Start indexing...", count);
            startIndexBooks();
        }
    }
}

// True means that a new index stands and its run may have started already, so the caller has
// nothing left to do. With knownDamaged the child-process check is skipped. An index that proves
// whole loses its mark but stays closed: the caller or the next step opens it again.
bool IndexWriterThreadImpl::rebuildIfDamaged(bool knownDamaged)
{
    if (isPreparedLibrary() || !m_db)
        return false;
    const QString path = indexPath();
    close(true);
    if (!knownDamaged && !indexIsDamaged(path)) {
        clearCheckMark(path);
        return false;
    }
    qWarning("Index writer %u: the index is damaged", m_languageId);
    // The mark is cleared after the move, so that a folder that cannot be moved is checked again
    // next time.
    setDamagedIndexAside(*this);
    clearCheckMark(path);
    if (m_host)
        m_host->reportIndexRebuild();
    recreateIndex();
    return true;
}

void IndexWriterThreadImpl::reportCriticalError(const QString& text)
{
    qWarning("IndexWriterThreadImpl: Critical error: %s", qUtf8Printable(text));
    emit criticalError(text);
}

// Only raises the flag; the owner ends the thread with quit. init, indexStep and the callback in
// indexBook look at it, so a long book can be left halfway.
void IndexWriterThreadImpl::closeThread()
{
    {
        // Under the lock: a deferred init or a waiter sees it.
        std::lock_guard<std::mutex> lock(m_initMutex);
        m_stop.exchange(1);
    }
    m_initCondition.notify_all();
}

void IndexWriterThreadImpl::startIndexBooks()
{
    startRun(0);
}

// The interval delays the first step: 0 for a normal start, longer after a failed flush.
void IndexWriterThreadImpl::startRun(int interval)
{
    if (isPreparedLibrary())
        return;
    if (isActive())
        qCritical("startIndexBooks: Already active");
    if (updateCompleterExists()) {
        qDebug("IndexWriterThreadImpl: wait UpdateCompleter finished");
        // The request is remembered, and updateCompleterChanged starts the run once the completer
        // is gone.
        m_waitingForUpdateCompleter = true;
        if (isActive())
            stopIndexBooks();
        return;
    }
    // After a failed flush the timer is still running. The books are dropped and read anew from
    // their rows, so skipped ones get another try, and startIndexTimer only changes the interval.
    m_books.clear();
    m_queue.clear();
    cachedDocumentClear(m_cachedDocument);
    startIndexTimer(interval);
}

void IndexWriterThreadImpl::stopIndexBooks()
{
    // Whatever this run has not committed is discarded with it; its rows stay.
    if (m_uncommitted)
        discardChanges();
    // discardChanges puts rolled-back books into the queue again, so the lists are cleared after
    // it. After a successful flush nothing is uncommitted and the run is simply forgotten.
    m_books.clear();
    m_queue.clear();
    cachedDocumentReset(m_cachedDocument);
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
        m_timerInterval = -1;
        emit activeChanged(false);
    }
}

// Starts a run or changes the pace of a running one. Only a start resets the count and reports
// activity; a change of interval swaps the timer silently. With interval 0 Qt fires the timer
// whenever the event loop has handled its waiting events, so queued slots get their turn between
// two books.
void IndexWriterThreadImpl::startIndexTimer(int interval)
{
    if (m_timerId != 0) {
        if (m_timerInterval == interval)
            return;
        killTimer(m_timerId);
    } else {
        m_indexedCount = 0;
        emit activeChanged(true);
        emit progress(0, 0);
    }
    m_timerId = startTimer(interval, Qt::CoarseTimer);
    m_timerInterval = interval;
}

void IndexWriterThreadImpl::timerEvent(QTimerEvent* event)
{
    if (m_timerId != 0 && event->timerId() == m_timerId)
        indexStep();
    else
        SearchIndex::timerEvent(event);
}

void IndexWriterThreadImpl::booksForIndexingChanged()
{
    // A running pass is not restarted: indexStep sees the flag after the book in hand and reads
    // the rows again.
    if (!isActive())
        startIndexBooks();
    else
        m_changedWhileBusy = true;
}

void IndexWriterThreadImpl::bookContentChanged(int bookId)
{
    // The update queues a book it stores again with the action its row
    // already holds, which loadBooksForIndexing cannot tell from the row this
    // run handled: without this the flush would drop the row and the index
    // keep the text read before (a rebuild's run meeting an update).
    const auto found = m_books.find(bookId);
    // The order of the conditions matters: queueAgainIfHandled does the queueing. If the book is
    // also the last one tried, its count starts again, so that the new text gets its full number
    // of attempts.
    if (found != m_books.end() && queueAgainIfHandled(found->second) && m_currentBookId == bookId)
        m_currentBookAttempts = 0;
}

void IndexWriterThreadImpl::databaseUpdatingChanged()
{
    // A run waiting for the update to end goes on at once instead of at its
    // next look: the books the update queued last are indexed and committed
    // without the wait.
    if (m_timerId != 0 && m_timerInterval == kUpdateRunningPollMs && m_host && !m_host->isDatabaseUpdating())
        startIndexTimer(0);
}

void IndexWriterThreadImpl::updateCompleterChanged()
{
    if (!updateCompleterExists() && m_waitingForUpdateCompleter) {
        m_waitingForUpdateCompleter = false;
        startIndexBooks();
    }
}

void IndexWriterThreadImpl::isAuthorizedChanged()
{
    // The direction of the change is not asked: a run started without authorisation ends at its
    // first indexStep. An active run needs no second start.
    if (isPreparedLibrary() || isActive() || !m_db)
        return;
    try {
        const int count = m_db->countBFI(asLanguage(m_languageId));
        if (count != 0) {
            qInfo("IndexWriterThreadImpl::isAuthorizedChanged: bookForIndexingCount=%d. Start indexing...", count);
            startIndexBooks();
        }
    } catch (const std::exception& error) {
        qWarning("IndexWriterThreadImpl::isAuthorizedChanged: error: %s", qUtf8Printable(errorText(error)));
    }
}

void IndexWriterThreadImpl::dbAllDataDeleted()
{
    if (isPreparedLibrary())
        return;
    try {
        // Rolls back the run's uncommitted books first. Unlike recreateIndex, nothing is queued
        // afterwards, and the empty index is the final state.
        stopIndexBooks();
        qWarning("IndexWriterThreadImpl::dbAllDataDeleted");
        open(true, Create);
        // Emptied for good: the library it indexed is gone.
        commit();
    } catch (const std::exception& error) {
        qCritical("IndexWriterThreadImpl::dbAllDataDeleted: Clear index error: %s", qUtf8Printable(errorText(error)));
        if (m_host)
            m_host->postShowError(tr("Требуется переиндексация!"));
    }
}

void IndexWriterThreadImpl::doCloseIfNotUsed()
{
    closeIfNotUsed();
}

// Merges the library's rows into the run. A row stays until the flush, so a known book with the
// same action is passed over and not indexed twice. Say book 7 was indexed and its row now says
// Delete: the action is replaced, done is cleared and the book goes to the end of the queue. If it
// was still waiting, only its action changes.
void IndexWriterThreadImpl::loadBooksForIndexing()
{
    for (const auto& [bookId, action] : m_db->selectBFI(asLanguage(m_languageId))) {
        const auto found = m_books.find(bookId);
        if (found == m_books.end()) {
            auto book = std::make_shared<BookForIndexing>();
            book->bookId = bookId;
            book->action = static_cast<quint8>(action);
            m_books.emplace(bookId, book);
            m_queue.push_back(book);
            continue;
        }
        BookForIndexing& book = *found->second;
        if (book.action == static_cast<quint8>(action))
            continue;
        book.action = static_cast<quint8>(action);
        queueAgainIfHandled(found->second);
    }
}

// Keeps the rule that a book neither done nor skipped is already in m_queue, so none is ever
// queued twice.
bool IndexWriterThreadImpl::queueAgainIfHandled(const BookPtr& book)
{
    if (!book->done && !book->skipped)
        return false;
    book->done = false;
    book->skipped = false;
    m_queue.push_back(book);
    return true;
}

void IndexWriterThreadImpl::emitProgress()
{
    // Three books handled and five waiting give 3/8. If one of the three is queued again, the
    // total grows to 9.
    const int total = m_indexedCount + int(m_queue.size());
    qInfo("Index writer: progress: %d/%d", m_indexedCount, total);
    emit progress(m_indexedCount, total);
}

// One tick of the timer: it ends the run, waits, flushes, or handles a single book. Each way out
// either sets the interval for the next tick or ends the run.
void IndexWriterThreadImpl::indexStep()
{
    // The thread is closing: nothing more of this run is written or published.
    if (m_stop.load() != 0) {
        stopIndexBooks();
        return;
    }
    if (!isAuthorized()) {
        stopIndexBooks();
        return;
    }

    // Tells the handler below which book, if any, the error belongs to.
    BookPtr inHand;
    try {
        if (!m_db || !m_host || !m_host->bookTextKeysReady()) {
            startIndexTimer(kNoKeysRetryMs);
            return;
        }
        if (m_queue.empty()) {
            loadBooksForIndexing();
            if (m_queue.empty()) {
                // More books may come while the update runs, so the flush is put off and what is
                // done stays uncommitted. databaseUpdatingChanged cuts this wait short.
                if (m_host->isDatabaseUpdating()) {
                    startIndexTimer(kUpdateRunningPollMs);
                    return;
                }
                // No writer is open when, for example, each book of the run was skipped; then
                // there is nothing to commit and the rows stay.
                if (isWriterOpen()) {
                    try {
                        flushIndexingBooks();
                    } catch (const std::exception& error) {
                        // Returns without stopIndexBooks, because handleFlushError decides whether
                        // the run is tried again, rebuilt or stopped.
                        handleFlushError(error);
                        return;
                    }
                }
                stopIndexBooks();
                return;
            }
        }

        inHand = m_queue.front();
        // The count covers attempts in a row at one book; a different book at the front starts it
        // anew.
        if (inHand->bookId != m_currentBookId) {
            m_currentBookId = inHand->bookId;
            m_currentBookAttempts = 0;
        }
        // An unknown action goes the way of any other failure: it is tried again and in the end
        // skipped.
        if (inHand->action != BookForIndexing::Index && inHand->action != BookForIndexing::Delete)
            throw Exception(QStringLiteral("Unknown action: %1").arg(inHand->action));

        if (!isWriterOpen())
            open(true, Write);
        // Set before the first change, so that a failure in the delete or halfway through the book
        // is rolled back as well.
        m_uncommitted = true;
        // The old documents go first for both actions. Indexing a book again, after a retry or an
        // interrupted flush, therefore leaves no duplicates.
        writableIndexWriter()->deleteDocuments(bookIdTerm(inHand->bookId));
        if (inHand->action == BookForIndexing::Index)
            indexBook(inHand->bookId);
        resetReader();

        // Done before the queue is read again, so that a new action for this
        // very book puts it back in the queue.
        inHand->done = true;
        m_queue.pop_front();
        ++m_indexedCount;
        if (m_changedWhileBusy) {
            m_changedWhileBusy = false;
            loadBooksForIndexing();
        }
        // Returns to full speed after a retry or a wait had slowed the timer.
        startIndexTimer(0);
        emitProgress();
    } catch (const IndexWriterThreadExit&) {
        qWarning("Indexing rejected");
        // Part of the book's documents may already be in the writer; the stop rolls them back and
        // the row stays.
        stopIndexBooks();
    } catch (const std::exception& error) {
        // Once the book is done, the error came from reading the queue or reporting progress, and
        // is not counted against the book.
        handleStepError(error, inHand && !inHand->done ? inHand : BookPtr());
    }
}

// True means that a new index has replaced the old one and the caller must not go on with its own
// retry. False leaves the error to the usual retry, also when the rebuild itself failed.
bool IndexWriterThreadImpl::rebuildAfter(const std::exception& error)
{
    // A failed merge leaves the mark; a read or format error may come of
    // damage too. Either way the index is checked before it is used again.
    if (!isIndexFailure(error) && !hasCheckMark(indexPath()))
        return false;
    try {
        // A writer's open that reported damage has already checked the files, so the check is not
        // repeated.
        return rebuildIfDamaged(isDamagedIndexError(error));
    } catch (const std::exception& rebuildError) {
        qWarning("Index writer %u: the damaged index cannot be built anew: %s", m_languageId,
                 qUtf8Printable(errorText(rebuildError)));
        return false;
    }
}

void IndexWriterThreadImpl::handleStepError(const std::exception& error, const BookPtr& inHand)
{
    const QByteArray text = errorText(error).toUtf8();
    // The rollback takes the run's earlier uncommitted books as well. They go to the end of the
    // queue, while the failed book is still at the front and is tried next.
    discardChanges();
    if (rebuildAfter(error))
        return;
    if (!isAuthorized()) {
        qWarning("Process book error(none authorized): %s", text.constData());
        stopIndexBooks();
    } else if (inHand) {
        if (++m_currentBookAttempts >= kMaxBookAttempts) {
            qWarning("Process book %d error: %s. Book was skipped...", inHand->bookId, text.constData());
            try {
                // The book leaves the queue but stays in m_books, so that reading the rows does
                // not bring it back in this run. The flush leaves its row alone, and a later run
                // tries it again.
                inHand->skipped = true;
                const auto at = std::find(m_queue.begin(), m_queue.end(), inHand);
                if (at != m_queue.end())
                    m_queue.erase(at);
                qDebug("Book %d process skipped", inHand->bookId);
            } catch (const std::exception& skipError) {
                qWarning("Skip book process error: %s", qUtf8Printable(errorText(skipError)));
            }
        } else {
            qWarning("Process book %d error: %s. Will try again...", inHand->bookId, text.constData());
        }
    } else {
        qWarning("Process book error: %s", text.constData());
    }
    startIndexTimer(kBookRetryMs);
}

// Drops what the writer has not committed and makes the run's lists agree with the index again:
// books counted as done wait once more. Skipped books stay skipped.
void IndexWriterThreadImpl::discardChanges()
{
    if (isWriterOpen())
        close(true);
    m_uncommitted = false;

    // Their documents went with the rollback: they are indexed again.
    std::vector<BookPtr> undone;
    for (const auto& entry : m_books) {
        if (entry.second->done)
            undone.push_back(entry.second);
    }
    // Sorted by id, so the order of the repeated work does not depend on how m_books is ordered.
    std::sort(undone.begin(), undone.end(), [](const BookPtr& a, const BookPtr& b) { return a->bookId < b->bookId; });
    for (const BookPtr& book : undone) {
        book->done = false;
        m_queue.push_back(book);
    }
    if (!undone.empty()) {
        // With five books done and four waiting, a rollback turns 5/9 into 0/9: the undone books
        // move from the count to the queue and the total stays.
        m_indexedCount = std::max(0, m_indexedCount - int(undone.size()));
        emitProgress();
    }
}

void IndexWriterThreadImpl::handleFlushError(const std::exception& error)
{
    qWarning("Indexing completion error: %s", qUtf8Printable(errorText(error)));
    discardChanges();
    if (rebuildAfter(error))
        return;
    // Counts failures in a row, since a successful flush sets it to 0. The wait is 1000 << 0 =
    // 1000 ms after the first, then 2000 and 4000, as far as kMaxFlushFailures lets it go.
    ++m_flushFailures;
    if (m_flushFailures >= kMaxFlushFailures) {
        qWarning("Indexing completion failed %d times in a row: indexing stopped until the next change",
                 m_flushFailures);
        m_flushFailures = 0;
        // The rows are still in the library, so the next start of a run takes up the same books.
        stopIndexBooks();
        return;
    }
    // The run starts again after a delay that doubles with each failure.
    startRun(kFirstFlushRetryMs << (m_flushFailures - 1));
}

// Adds the book's documents in the worker's language; the caller has already deleted the old ones.
// A book that lacks this language, or has neither sections nor parts in it, adds nothing and still
// counts as done.
void IndexWriterThreadImpl::indexBook(int bookId)
{
    const std::shared_ptr<BookBase> base = m_db->selectBookBase(bookId);
    const auto language = asLanguage(m_languageId);
    for (const TarnolixConstants::Language bookLanguage : base->languages) {
        if (bookLanguage != language)
            continue;
        const auto sections = m_db->selectBookSections(bookId, language);
        const auto parts = m_db->selectBookParts(bookId, language);
        if (sections.empty() && parts.empty())
            continue;
        const std::shared_ptr<BookInfo> info = m_db->selectBookInfo(bookId, language);
        const Lucene::IndexWriterPtr writer = writableIndexWriter();
        indexBookDocuments(
            int(m_languageId), m_cachedDocument, *base, *info, sections, parts,
            [this] {
                // The exception is the way out of indexBookDocuments in mid-book; indexStep
                // catches it and rolls the half-written book back.
                if (m_stop.load() != 0)
                    throw IndexWriterThreadExit();
            },
            [this, &writer](const Lucene::DocumentPtr& document, const std::wstring& text) {
                writer->addDocument(document, getHtmlAnalyzer(int(m_languageId), text));
            });
    }
}

void IndexWriterThreadImpl::flushIndexingBooks()
{
    // A newly created index has an open writer but no books when the queue is empty; recreateIndex
    // has committed it already.
    if (m_books.empty())
        return;
    qDebug("flushIndexingBooks");
    optimize();
    // A failed optimisation released the writer: nothing is committed then.
    checkIndexWritable();
    commit();
    // Cleared right after the commit, so that the stopIndexBooks which follows does not roll
    // anything back.
    m_uncommitted = false;
    m_flushFailures = 0;

    std::vector<int> ids;
    for (const auto& entry : m_books) {
        if (entry.second->done && !entry.second->skipped)
            ids.push_back(entry.first);
    }
    std::sort(ids.begin(), ids.end());
    // The rows go after the commit. If the program ends between the two, the books are indexed
    // once more, whereas the other order would lose them.
    m_db->deleteFromBFI(asLanguage(m_languageId), ids);
    qDebug("flushIndexingBooks - Ok!");
}

// ---- IndexWriterThread

IndexWriterThread::IndexWriterThread(quint32 languageId, QObject* parent)
    : QObject(parent)
    , m_languageId(languageId)
{
}

IndexWriterThread::~IndexWriterThread()
{
    qDebug("Close index writer thread...");
    // The stop flag comes before quit, so that a worker busy with a book or waiting for its init
    // lets go. Deleting a QThread that still runs is a fatal error, hence the wait.
    releaseWorker();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

// The copy made under the lock keeps the worker alive for the caller even if create or close
// replaces it meanwhile.
std::shared_ptr<IndexWriterThreadImpl> IndexWriterThread::worker() const
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    return m_worker;
}

void IndexWriterThread::releaseWorker()
{
    std::shared_ptr<IndexWriterThreadImpl> worker;
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        // Swapped out under the lock but stopped outside it, so that this mutex is not held while
        // closeThread takes the init mutex.
        worker.swap(m_worker);
    }
    if (worker)
        worker->closeThread();
}

void IndexWriterThread::create(bool deferInit)
{
    // The index paths need the environment's locale; the worker must not
    // meet one this system lacks.
    ensureUsableLocale();
    releaseWorker();
    // The old thread, also one that close left without waiting, must be over before the new one
    // starts, so that two workers do not hold the same index.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        m_thread->deleteLater();
        m_thread = nullptr;
    }

    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("IndexWriterThread%1").arg(m_languageId));
    auto* raw = new IndexWriterThreadImpl(m_languageId, IndexWriterHost::current());
    // Before the thread starts, or init could run past the deferral.
    if (deferInit)
        raw->deferInit();
    // Moved before the start, so that its queued calls and timer events are handled in the new
    // thread. Qt moves only objects without a parent.
    raw->moveToThread(m_thread);
    // Shared with the callers of getReader and with the thread, which lets
    // go of it when it ends: the last holder deletes it, never under another.
    std::shared_ptr<IndexWriterThreadImpl> worker(raw);

    connect(m_thread, &QThread::started, raw, &IndexWriterThreadImpl::init);
    // The direct connection runs this in the ending thread, where the timer belongs. The reset
    // drops the thread's share there and then, not when the connection is destroyed.
    connect(
        m_thread, &QThread::finished, m_thread,
        [keep = worker]() mutable {
            keep->threadFinished();
            keep.reset();
        },
        Qt::DirectConnection);
    connect(raw, &IndexWriterThreadImpl::activeChanged, this, &IndexWriterThread::implActiveChanged,
            Qt::QueuedConnection);
    connect(raw, &IndexWriterThreadImpl::progress, this, &IndexWriterThread::implProgress, Qt::QueuedConnection);
    connect(raw, &IndexWriterThreadImpl::criticalError, this, &IndexWriterThread::implCriticalError,
            Qt::QueuedConnection);
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        m_worker = std::move(worker);
    }
    m_thread->start(QThread::InheritPriority);
}

void IndexWriterThread::close(bool wait)
{
    releaseWorker();
    if (!m_thread)
        return;
    // Without the wait m_thread stays set, and a later create, close or the destructor waits for
    // it.
    m_thread->quit();
    if (wait) {
        m_thread->wait();
        m_thread->deleteLater();
        m_thread = nullptr;
    }
}

void IndexWriterThread::startDeferredInit()
{
    if (const std::shared_ptr<IndexWriterThreadImpl> current = worker())
        current->startDeferredInit();
}

Lucene::IndexReaderPtr IndexWriterThread::getReader()
{
    const std::shared_ptr<IndexWriterThreadImpl> current = worker();
    if (!current)
        throw Exception("Index writer thread is closed");
    // Not before the damage check and the set-aside of a damaged index.
    current->waitForInit();
    return current->getReader();
}

void IndexWriterThread::closeIfNotUsed()
{
    // Queued, so that the index is closed on the worker's thread and not in the middle of one of
    // its steps.
    if (const std::shared_ptr<IndexWriterThreadImpl> current = worker())
        QMetaObject::invokeMethod(current.get(), "doCloseIfNotUsed", Qt::QueuedConnection);
}

void IndexWriterThread::checkAfterReadFailure()
{
    // Called directly, not queued: the mark must be set and new readers held back at once. The
    // worker queues the check itself.
    if (const std::shared_ptr<IndexWriterThreadImpl> current = worker())
        current->checkAfterReadFailure();
}

// This and the two slots below get their signals through queued connections, so their members are
// used on this object's thread and need no lock.
void IndexWriterThread::implActiveChanged(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

void IndexWriterThread::implProgress(int progress, int total)
{
    if (m_progress == progress && m_progressTotal == total)
        return;
    m_progress = progress;
    m_progressTotal = total;
    emit progressChanged();
}

void IndexWriterThread::implCriticalError(const QString& error)
{
    qWarning("INDEX WRITER CRITICAL ERROR(0x81354679)");
    reportFatalError(tr("Поисковый индекс недоступен, программа будет закрыта.\nОшибка: %1").arg(error),
                     kCriticalExitCode);
    // Asks the main event loop to return this code; it does not end the process on the spot.
    QCoreApplication::exit(kCriticalExitCode);
}

} // namespace tarnolix
