/*
 * Runs a full-text search limited to the open book and steps through its matches.
 * startSearchInBook hands settings to a search thread; its queued reports pass isCurrentRequest
 * before searchThreadStatusChanged stores the results, the highlighting and the hit pointer.
 * showOnPage passes the state on to the OpenBookStatus, whose FindTextHelper keeps the cursor that
 * stepMatch moves. Each request has its own generation number and settings object, and a report
 * that does not fit both is ignored. cancelRequest must therefore come before any state is torn
 * down.
 */
#include "tabs/SearchInBookStatus.h"

#include "core/Exception.h"
#include "search/searchers/FTSearchThread.h"
#include "searchpages/SRHighlighting.h"
#include "tabs/FTSearchPageStatus.h"
#include "tabs/FindTextHelper.h"
#include "tabs/OpenBookStatus.h"
#include "tabs/PageSearchData.h"
#include "tabs/SearchDataStorage.h"
#include "tabs/TabServices.h"
#include "tabs/TabStatus.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>
#include <exception>

using C = TarnolixConstants;

namespace {

// A step this long after the previous one starts again from where the
// reader is, unless the hit cursor is still near the view.
constexpr qint64 kStepRestartMs = 1000;
// The current section may lie this many loaded sections before or after
// the cursor's section and still count as near it.
constexpr qint64 kNearBefore = 3;
constexpr qint64 kNearAfter = 2;

} // namespace

SearchInBookStatus::SearchInBookStatus(QObject* parent)
    : QObject(parent)
    , m_searchData(new FTSearchData(this))
{
}

SearchInBookStatus::~SearchInBookStatus()
{
    // The page is told first, because it may have been given m_searchData, a child of this object
    // that is deleted with it.
    if (m_openBookStatus)
        m_openBookStatus->setInBookSearchShown(nullptr, nullptr);
    cancelRequest();
    releaseSearchThread();
}

void SearchInBookStatus::setOpenBookStatus(OpenBookStatus* status)
{
    if (status == m_openBookStatus)
        return;
    // The old page must no longer be able to stop a search that now belongs to another page, and
    // it must let go of the data shown on it before the new page gets it.
    QObject::disconnect(m_pageStopConnection);
    if (m_openBookStatus)
        m_openBookStatus->setInBookSearchShown(nullptr, nullptr);
    m_openBookStatus = status;
    if (status)
        m_pageStopConnection =
            connect(status, &OpenBookStatus::inBookSearchStopRequested, this, [this] { reset(false); });
    showOnPage();
    emit openBookStatusChanged();
}

void SearchInBookStatus::showOnPage()
{
    // The data is handed over only for a finished search, while the highlighting goes along in
    // every state. Callers therefore set or reset m_highlightSettings before they call this.
    if (m_openBookStatus)
        m_openBookStatus->setInBookSearchShown(m_status == C::SearchFinished ? m_searchData : nullptr,
                                               m_highlightSettings);
}

tarnolix::FTSearchThread* SearchInBookStatus::searchThread() const
{
    return m_searchThread;
}

QString SearchInBookStatus::query() const
{
    return m_settings ? m_settings->query() : QString();
}

// ---- requests -------------------------------------------------------------

void SearchInBookStatus::startSearchInBook(const QString& query)
{
    try {
        // The thread is taken at the first search and kept for later ones. Once there is a thread,
        // a new query is refused while a search is running.
        if (!m_searchThread) {
            tarnolix::FTSearchThreadManager* manager = FTSearchPageStatus::threadManager();
            if (!manager)
                throw Exception("No search thread manager");
            m_searchThread = manager->acquireThread(nullptr);
        } else if (m_status == C::Searching || m_searchThread->status() == C::Searching) {
            // Also while the thread has not yet reported the request it
            // was given: a second one would queue behind it.
            throw Exception("Searching in process...");
        }
        const TabStatus* tab = m_openBookStatus ? m_openBookStatus->tabStatus() : nullptr;
        if (!tab)
            throw Exception("SearchInBookStatus: no tab");

        auto settings = std::make_shared<tarnolix::FTSearchSettings>(tab->pageLanguage());
        settings->setFieldName(tarnolix::FTFieldName(false, false, false));
        // The search covers only the tab's current book. isCurrentRequest compares this book and
        // the language with the tab again when reports arrive.
        settings->setSearchInBook(tab->bookId());
        settings->setQuery(query);

        // The helper and the highlighting belong to the previous query and go before the new one
        // starts.
        dropFindTextHelper();
        m_highlightSettings.reset();
        showOnPage();
        // Connected before search() is called, so that not even the first report can be missed.
        attachRequest(settings);
        m_searchThread->search(settings);
        // Searching from the start, not from the thread's queued report: a
        // navigation still pending is cancelled before its answer comes.
        dropResults();
        setStatus(C::Searching);
    } catch (const std::exception& e) {
        const QString text = exceptionText(e);
        qWarning("startSearchInBook: %s", qUtf8Printable(text));
        PageStatus::showError(text);
    }
}

void SearchInBookStatus::cancelRequest()
{
    // A queued call posted before the disconnect is still delivered. It carries the old number,
    // say 4 when the counter is now 5, and isCurrentRequest turns it away.
    ++m_generation;
    QObject::disconnect(m_statusConnection);
    QObject::disconnect(m_errorConnection);
    m_settings.reset();
}

void SearchInBookStatus::attachRequest(std::shared_ptr<const tarnolix::FTSearchSettings> settings)
{
    // Has to come first: it resets m_settings, which would wipe the new settings, and it raises
    // the generation that the lambdas below capture.
    cancelRequest();
    m_settings = std::move(settings);
    tarnolix::FTSearchThread* thread = m_searchThread;
    const quint32 generation = m_generation;
    m_statusConnection = connect(
        thread, &tarnolix::Searcher::statusChanged, this,
        [this, thread, generation](C::SearchStatus status) {
            // Only InvalidSearchStatus, the end of a failed run, may arrive when the thread no
            // longer holds settings. Searching and SearchFinished need the running settings to be
            // this request's own.
            if (isCurrentRequest(thread, generation, status == C::InvalidSearchStatus))
                searchThreadStatusChanged(status);
        },
        Qt::QueuedConnection);
    m_errorConnection = connect(
        thread, &tarnolix::Searcher::error, this,
        [this, thread, generation](const QString& error) {
            if (isCurrentRequest(thread, generation, true))
                onSearchError(error);
        },
        Qt::QueuedConnection);
}

bool SearchInBookStatus::isCurrentRequest(const tarnolix::FTSearchThread* thread, quint32 generation,
                                          bool afterRelease) const
{
    const TabStatus* tab = m_openBookStatus ? m_openBookStatus->tabStatus() : nullptr;
    // The tab may have moved to another book or language since the request was made; its reports
    // no longer fit the page then.
    if (!thread || thread != m_searchThread || generation != m_generation || !m_settings || !tab
        || m_settings->searchInBook() != tab->bookId() || m_settings->language() != tab->pageLanguage())
        return false;
    const SearchSettingsConstPtr running = m_searchThread->searchSettings();
    // A failed run is released before its error and its end arrive: the
    // thread then holds no settings, and the reader must still hear of it.
    return running == std::static_pointer_cast<const SearchSettings>(m_settings) || (afterRelease && !running);
}

void SearchInBookStatus::searchThreadStatusChanged(TarnolixConstants::SearchStatus status)
{
    try {
        switch (status) {
        case C::SearchFinished: {
            const SearchResultsPtr results = m_searchThread ? m_searchThread->searchResults() : nullptr;
            if (!results)
                throw Exception("searchResults=0");
            if (results->searchType() != C::FullText)
                throw Exception("Invalid search type");
            // Compared by pointer, not by content: results of an earlier run with an equal query
            // are still not this request's, and the state stays as it is.
            if (searchrecords::resultsSettings(*results) != std::static_pointer_cast<const SearchSettings>(m_settings))
                return;
            const TabStatus* tab = m_openBookStatus ? m_openBookStatus->tabStatus() : nullptr;
            m_highlightSettings = makeHTMLCreatorSRSettings(tab ? quint32(tab->id()) : 0, results);
            // setStatus does nothing when the status is already SearchFinished, so the new
            // highlighting is handed to the page here. After Searching, the later setStatus shows
            // the page again, this time with the data.
            showOnPage();
            const auto& books = static_cast<const tarnolix::BooksSearchResults&>(*results);
            setNothingFound(books.books().empty());
            setResults(results);
            // An existing pointer object is kept and only attached to the new results, so the
            // change signal is sent just when one is made.
            if (!m_searchResultsPointer) {
                m_searchResultsPointer = searchrecords::newSearchResultsPointer(this);
                emit searchResultsPointerChanged();
            }
            // The pointer gets a new mask of its own, apart from the one in m_searchData.
            searchrecords::attachSearchResultsPointer(*m_searchResultsPointer, results,
                                                      searchrecords::newHiddenSearchResults());
            // Last, so that listeners to statusChanged find the results, the pointer and
            // nothingFound already up to date.
            setStatus(C::SearchFinished);
            break;
        }
        case C::Searching:
            dropResults();
            setStatus(C::Searching);
            break;
        default:
            dropResults();
            setStatus(C::InvalidSearchStatus);
            break;
        }
    } catch (const std::exception& e) {
        const QString text = exceptionText(e);
        qCritical("SearchInBookStatus::searchThreadStatusChanged: %s", qUtf8Printable(text));
        PageStatus::showError(text);
        // A failure may come halfway, with highlighting or results already set; both are dropped
        // so that no part of them stays under an invalid status.
        dropResults();
        setStatus(C::InvalidSearchStatus);
    }
}

void SearchInBookStatus::onSearchError(const QString& error)
{
    TabServices::showErrorOrLog(QCoreApplication::translate("SearchInBookStatus", "Ошибка при поиске"), error);
}

// ---- ending ---------------------------------------------------------------

void SearchInBookStatus::endSearchInBook()
{
    if (m_status != C::SearchFinished) {
        qWarning("SearchInBookStatus::endSearchInBook: Invalid status");
        return;
    }
    reset(false);
}

void SearchInBookStatus::reset(bool releaseThread)
{
    // Comes first, so that a report still in the queue cannot bring back the state cleared below.
    // With releaseThread false the thread stays here for the next search.
    cancelRequest();
    dropFindTextHelper();
    dropResults();
    setNothingFound(false);
    setStatus(C::InvalidSearchStatus);
    if (releaseThread)
        releaseSearchThread();
}

void SearchInBookStatus::releaseSearchThread()
{
    if (!m_searchThread)
        return;
    tarnolix::FTSearchThread* thread = m_searchThread;
    // Cleared before the thread is handed back: isCurrentRequest then refuses its reports, and the
    // next search acquires a thread again.
    m_searchThread = nullptr;
    if (tarnolix::FTSearchThreadManager* manager = FTSearchPageStatus::threadManager())
        manager->releaseThread(thread);
    else
        thread->deleteLater();
}

// ---- state ----------------------------------------------------------------

void SearchInBookStatus::setStatus(TarnolixConstants::SearchStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    // The page is brought up to date before the signal, so listeners see page and status agree.
    showOnPage();
    emit statusChanged();
}

void SearchInBookStatus::setNothingFound(bool nothingFound)
{
    if (nothingFound == m_nothingFound)
        return;
    m_nothingFound = nothingFound;
    emit nothingFoundChanged();
}

void SearchInBookStatus::setResults(const SearchResultsPtr& results)
{
    if (results == m_results)
        return;
    m_results = results;
    m_searchData->setSearchResults(results);
    emit searchResultsChanged();
}

void SearchInBookStatus::dropResults()
{
    // Reset before showOnPage, which passes it on; the page thus gives up the highlighting before
    // the results themselves go.
    m_highlightSettings.reset();
    showOnPage();
    setResults(nullptr);
    if (m_searchResultsPointer) {
        // Deleted later, since code up the call stack or a QML binding may still be using it. The
        // member is null before the signal, so readers do not pick up the old object.
        m_searchResultsPointer->deleteLater();
        m_searchResultsPointer = nullptr;
        emit searchResultsPointerChanged();
    }
}

void SearchInBookStatus::dropFindTextHelper()
{
    if (m_openBookStatus)
        m_openBookStatus->dropFindTextHelper();
}

bool SearchInBookStatus::canLeaveHighlightText() const
{
    const TabStatus* tab = m_openBookStatus ? m_openBookStatus->tabStatus() : nullptr;
    // Without a tab, results or a request there is no query to compare.
    if (!tab || !m_results || !m_settings)
        return false;
    const SearchDataStorage* storage = tab->searchDataStorage();
    const PageSearchData* stored = storage->searchData();
    if (!storage->hasSearchResults() || !stored || stored->searchType() != C::FullText)
        return false;
    // The tab's own full-text search counts as the same when its query text equals this one,
    // whatever its other settings are. Settings of another class give null and so false.
    const auto settings =
        std::dynamic_pointer_cast<const tarnolix::FTSearchSettings>(searchrecords::resultsSettings(*stored->searchResults()));
    return settings && settings->query() == m_settings->query();
}

// ---- stepping through the matches -----------------------------------------

QVariant SearchInBookStatus::getNextMatchInBook()
{
    return stepMatch(true);
}

QVariant SearchInBookStatus::getPreviousMatchInBook()
{
    return stepMatch(false);
}

QVariant SearchInBookStatus::stepMatch(bool forward)
{
    OpenBookStatus* page = m_openBookStatus;
    const TabStatus* tab = page ? page->tabStatus() : nullptr;
    if (!page || !tab)
        return {};
    std::shared_ptr<FindTextHelper> helper;
    try {
        // The helper is asked for by the tab's current book. A failure is only logged, and the
        // caller gets an invalid QVariant, as it does when there is no match.
        helper = page->getFindTextHelper(quint32(tab->bookId()));
    } catch (const std::exception& e) {
        qWarning("matchBookFindFirstIsNeed: Init error: %s", qUtf8Printable(exceptionText(e)));
        return {};
    }
    // Needs a cursor section, so it is called only after a seek or step that succeeded. The
    // kLastMark value becomes -1, which stands for the last match of the section; other marks go
    // out as their index.
    const auto report = [&helper]() -> QVariant {
        return QVariantMap{{QStringLiteral("sectionCode"), helper->cursorSection()->code()},
                           {QStringLiteral("matchIndex"), helper->cursorMark() == FindTextSection::kLastMark
                                                              ? -1
                                                              : qint64(helper->cursorMark())}};
    };

    const QString current = tab->sectionCode();
    // The first step has no cursor yet and starts at the section being read, whichever direction
    // was asked for.
    if (!helper->cursorSection()) {
        m_stepTimer.start();
        return helper->seekFrom(current) ? report() : QVariant();
    }
    // Exactly 1000 ms after the previous step still counts as quick, 1001 ms as late. Quick steps
    // go on from the cursor even when the tab reports another section.
    const bool late = !m_stepTimer.isValid() || m_stepTimer.elapsed() > kStepRestartMs;
    m_stepTimer.start();
    if (late && helper->cursorSection()->code() != current) {
        if (!page->isBookOpen()) {
            qCritical("Book not open!");
            return {};
        }
        const BookMngr& book = page->bookMngr();
        const qint64 first = qint64(book.firstShownIndex());
        const qint64 last = qint64(book.lastShownIndex());
        const qint64 cursor = book.sectionIndexOf(helper->cursorSection()->code());
        const qint64 reading = book.sectionIndexOf(current);
        const bool loaded = cursor >= first && cursor <= last && last >= first;
        // With sections 10 to 20 loaded and the cursor in 12, the near range runs from max(10, 9)
        // = 10 to min(20, 14) = 14. A reader in 14 steps on from the cursor; one in 15 starts
        // again from section 15.
        const bool near = loaded && reading >= std::max(first, cursor - kNearBefore)
            && reading <= std::min(last, cursor + kNearAfter);
        if (!near)
            return helper->seekFrom(current) ? report() : QVariant();
    }
    // No further match in this direction gives an invalid QVariant, not a jump to the other end
    // made here.
    if (!(forward ? helper->next() : helper->previous()))
        return {};
    return report();
}

// Compiled here, where OpenBookStatus is complete (the property's type).
#include "moc_SearchInBookStatus.cpp"
