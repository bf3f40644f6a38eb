/*
 * Carries the results of a page's search from its searcher into the tab's search data.
 * searchRequest passes a request of the page's kind to answerRequest; searchJob holds the searcher
 * for the page and wraps it in a job. The searcher's reports arrive in searchThreadStatusChanged,
 * which checks finished results and gives them to setSearchResults. The data is shared with the
 * tab's SearchDataStorage and watched through a QPointer, so it can vanish between calls and is
 * adopted or created again when a report needs it.
 */
#include "tabs/RequestSearchPageStatus.h"

#include "core/Exception.h"
#include "tabs/SearchDataStorage.h"
#include "tabs/TabServices.h"
#include "tabs/TabStatus.h"
#include "urls/UrlCreatorImpl.h"

#include <QtGlobal>

#include <exception>
#include <type_traits>
#include <utility>

using C = TarnolixConstants;

// The engine's job work goes to the scheme handler as it is.
static_assert(std::is_same_v<tarnolix::SearchJobWork, SchemeHandlerJob::WorkFunction>);

RequestSearchPageStatus::~RequestSearchPageStatus() = default;

void RequestSearchPageStatus::initialize()
{
    // Without a tab adoptOrCreateSearchData throws. The reader is told and the title is still set,
    // since setTitle runs after the catch; the data is then made when the first status report
    // needs it.
    try {
        adoptOrCreateSearchData();
    } catch (const std::exception& e) {
        qWarning("Search page error: %s", e.what());
        showError(QString::fromUtf8(e.what()));
    }
    setTitle();
}

void RequestSearchPageStatus::initializePage()
{
    setTitle();
}

SearchResultsPtr RequestSearchPageStatus::searchResults()
{
    return m_searchData ? m_searchData->searchResults() : nullptr;
}

HiddenSearchResultsPtr RequestSearchPageStatus::hiddenSearchResults()
{
    return m_searchData ? m_searchData->hiddenSearchResults() : nullptr;
}

quint32 RequestSearchPageStatus::tabId() const
{
    return tabStatus() ? quint32(tabStatus()->id()) : 0;
}

std::shared_ptr<const HTMLCreator> RequestSearchPageStatus::pageCreator()
{
    std::shared_ptr<const HTMLCreator> creator = htmlCreator();
    if (!creator)
        throw Exception("No page generator");
    return creator;
}

// --- search data ---

void RequestSearchPageStatus::adoptSearchData(PageSearchData* data)
{
    if (data == m_searchData)
        return;
    // The data being replaced may live on under its parent, so its destroyed signal is cut off
    // before the pointer moves on. Null is accepted and leaves the page without data.
    if (m_searchData)
        disconnect(m_searchData, &QObject::destroyed, this, &RequestSearchPageStatus::searchDataDestroyed);
    m_searchData = data;
    if (m_searchData)
        connect(m_searchData, &QObject::destroyed, this, &RequestSearchPageStatus::searchDataDestroyed);
}

void RequestSearchPageStatus::searchDataDestroyed()
{
    // The QPointer is already null; a later result makes the data anew.
}

void RequestSearchPageStatus::adoptOrCreateSearchData()
{
    TabStatus* tab = tabStatus();
    if (!tab)
        throw Exception("tabStatus=0");
    PageSearchData* stored = tab->searchDataStorage()->searchData();
    // Data that isPageData refuses is not adopted: the page keeps what it has or makes its own,
    // which then takes over the tab's slot.
    if (stored && stored != m_searchData && isPageData(stored))
        adoptSearchData(stored);
    if (!m_searchData) {
        // The tab, not the page, is passed as parent, so that the data can outlive this page
        // object.
        PageSearchData* data = createSearchData(tab);
        adoptSearchData(data);
        tab->searchDataStorage()->setSearchData(data);
    }
}

// --- the searcher ---

std::optional<SchemeHandlerTab::SearchAnswer> RequestSearchPageStatus::searchRequest(const UrlCreatorImpl& request,
                                                                                     const QUrl& url)
{
    if (request.queryType() != type())
        return std::nullopt;
    return answerRequest(request, url);
}

void RequestSearchPageStatus::setSearcher(std::shared_ptr<tarnolix::Searcher> searcher)
{
    HeldSearcher::Handlers handlers;
    handlers.status = [this](C::SearchStatus status) { searchThreadStatusChanged(status); };
    handlers.numberBooksFound = [this](int count) { setNumberBooksFound(count); };
    handlers.totalFreq = [this](int count) { setTotalFreq(count); };
    handlers.error = [this](const QString& error) { onSearchError(error); };
    m_searcher.hold(this, std::move(searcher), std::move(handlers));
}

SchemeHandlerTab::SearchAnswer RequestSearchPageStatus::searchJob(std::shared_ptr<tarnolix::JobSearcher> searcher,
                                                                  SearchSettingsConstPtr settings,
                                                                  tarnolix::SearchPageBuilder buildPage)
{
    // The page takes its copy of the pointer first, because the next step moves the pointer into
    // the job. Page and job then share one searcher, and the page already follows it before the
    // job is handed out.
    setSearcher(searcher);
    SchemeHandlerTab::SearchAnswer answer;
    answer.work = tarnolix::searchJobWork(std::move(searcher), std::move(settings), std::move(buildPage));
    return answer;
}

void RequestSearchPageStatus::searchThreadStatusChanged(TarnolixConstants::SearchStatus status)
{
    try {
        switch (status) {
        case C::InvalidSearchStatus:
        case C::Searching:
            // A new run empties the page at once: the old results go and both counts fall to 0
            // while the search is on.
            setSearchResults(nullptr, status);
            break;
        case C::SearchFinished: {
            // The report carries only a status, so the results are fetched from the searcher held
            // now; all checks come before the data is touched.
            const SearchResultsPtr results = m_searcher ? m_searcher.get()->searchResults() : nullptr;
            if (!results)
                throw Exception("searchResults=0");
            if (results->searchType() != searchFamily())
                throw Exception("Invalid search type");
            checkResults(results);
            if (!m_searchData)
                adoptOrCreateSearchData();
            // The mask marks hit ids of the previous results. It is cleared before the new ones go
            // in, or new hits with the same ids would start hidden.
            m_searchData->hiddenSearchResults()->bitMaskClear();
            setSearchResults(results, C::SearchFinished);
            break;
        }
        }
    } catch (const std::exception& e) {
        qCritical(statusErrorFormat(), e.what());
        showError(QString::fromUtf8(e.what()));
        try {
            // This call can throw as well, for one when there is still no tab to make the data in.
            // The second failure is only logged, as the reader has already been told.
            setSearchResults(nullptr, C::InvalidSearchStatus);
        } catch (const std::exception& again) {
            qCritical(statusErrorFormat(), again.what());
        }
    }
}

void RequestSearchPageStatus::onSearchError(const QString& error)
{
    TabServices::showErrorOrLog(tr("Ошибка при поиске"), error);
}

void RequestSearchPageStatus::checkResults(const SearchResultsPtr&)
{
}

void RequestSearchPageStatus::resultsSet(const SearchResultsPtr&)
{
}

void RequestSearchPageStatus::setSearchResults(const SearchResultsPtr& results, TarnolixConstants::SearchStatus status)
{
    // The data may have been destroyed since the last report. Without a tab this throws before any
    // count or status has changed.
    if (!m_searchData)
        adoptOrCreateSearchData();
    m_searchData->setSearchResults(results);
    resultsSet(results);
    // A dynamic_cast of null gives null, so cleared results and results without books both show 0
    // books.
    const auto* books = dynamic_cast<const tarnolix::BooksSearchResults*>(results.get());
    setNumberBooksFound(books ? int(books->books().size()) : 0);
    setTotalFreq(results ? results->totalFreq() : 0);
    // The status goes last, so whoever reacts to SearchFinished already finds the results and
    // counts in place.
    setStatus(status);
}

void RequestSearchPageStatus::setTitle()
{
    const QString query = titleQuery();
    setTabTitle(query.isEmpty() ? tr("Поиск") : query + tr(" - Поиск"));
}
