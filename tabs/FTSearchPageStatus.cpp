/*
 * Runs a tab's full-text search and feeds its results to the page as escaped HTML. initializePage
 * gets the search data kept in the tab's storage, then continues a restored page, shows stored
 * results again or starts a search thread. The thread's signals arrive queued, and its status
 * changes lead to setSearchResults, which replaces results, pointer, page and status together. The
 * page then reads matches by index and takes hits one by one from the shared pointer. For a
 * restore, tryRestoreSearchResultsPage has to succeed before initializePage runs.
 */
#include "tabs/FTSearchPageStatus.h"

#include "core/Exception.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/FTSearchThread.h"
#include "searchpages/SRPage.h"
#include "tabs/PageSearchData.h"
#include "tabs/TabServices.h"
#include "tabs/TabStatus.h"
#include "urls/UrlCreatorImpl.h"

#include <QVariantMap>
#include <QtGlobal>

#include <exception>

using C = TarnolixConstants;

namespace {

// One slot for the whole process. The QPointer turns null when the manager is destroyed, so users
// of threadManager() have to test it, as attaching and detaching do.
QPointer<tarnolix::FTSearchThreadManager>& managerSlot()
{
    static QPointer<tarnolix::FTSearchThreadManager> manager;
    return manager;
}

// Two null settings do not count as the same, so missing settings never let stored results be
// reused.
bool sameSettings(const SearchSettingsConstPtr& a, const SearchSettingsConstPtr& b)
{
    return a && b && a->compare(b) == 0;
}

// The page a state shows now, else the one kept; null with neither.
SRPage* shownPage(const SRPageState& state)
{
    return state.page ? state.page.get() : state.savedPage.get();
}

// Valid indexes run from 0 to size - 1: with 3 elements, 3 is already refused with a warning and
// an empty string. An element without html text is converted from its UTF-8 bytes instead.
template <class Element>
QString elementScript(std::vector<RenderedElement<Element>>& list, int i, const char* what)
{
    if (i < 0 || std::size_t(i) >= list.size()) {
        qWarning("%s: index %d out of range", what, i);
        return QString();
    }
    RenderedElement<Element>& element = list[std::size_t(i)];
    return PageStatus::escapeJS(element.html.isEmpty() ? QString::fromUtf8(element.utf8) : element.html);
}

} // namespace

FTSearchPageStatus::FTSearchPageStatus(QObject* parent)
    : SearchPageStatus(parent)
{
}

// The thread is on loan from the manager and has to go back before this object is gone.
FTSearchPageStatus::~FTSearchPageStatus()
{
    detachSearchThread();
}

void FTSearchPageStatus::setThreadManager(tarnolix::FTSearchThreadManager* manager)
{
    managerSlot() = manager;
}

tarnolix::FTSearchThreadManager* FTSearchPageStatus::threadManager()
{
    return managerSlot();
}

// 0 stands for no tab. The restore checks compare this number with the one a page was created for.
quint32 FTSearchPageStatus::tabId() const
{
    return tabStatus() ? quint32(tabStatus()->id()) : 0;
}

SearchResultsPtr FTSearchPageStatus::searchResults()
{
    return m_searchData ? m_searchData->searchResults() : nullptr;
}

HiddenSearchResultsPtr FTSearchPageStatus::hiddenSearchResults()
{
    return m_searchData ? m_searchData->hiddenSearchResults() : nullptr;
}

tarnolix::FTSearchThread* FTSearchPageStatus::searchThread() const
{
    return m_searchThread;
}

tarnolix::SearchResultsPointer* FTSearchPageStatus::searchResultsPointer() const
{
    return m_searchData ? m_searchData->searchResultsPointer() : nullptr;
}

QVariantList FTSearchPageStatus::visibleSearchResults()
{
    QVariantList list;
    const SearchResultsPtr results = searchResults();
    // Non-null results imply that m_searchData is set, so it can be dereferenced here without a
    // test of its own.
    if (!results || results->searchType() != C::FullText || !m_searchData->searchPageState())
        return list;
    const SRPagePtr& page = m_searchData->searchPageState()->page;
    if (!page)
        return list;
    list.reserve(int(page->items().size()));
    for (const auto& element : page->items()) {
        // The page does not keep its hits alive. A hit that no longer exists is skipped, so the
        // list may be shorter than the page.
        if (const auto item = element.element->item.lock())
            list.append(item->id());
    }
    return list;
}

void FTSearchPageStatus::hiddenSearchResultsChanged()
{
    if (tarnolix::SearchResultsPointer* pointer = searchResultsPointer())
        pointer->hiddenChanged();
}

// --- search data ---

void FTSearchPageStatus::adoptSearchData(FTSearchData* data)
{
    // Returning early for the same object keeps destroyed from being connected twice and spares
    // the listeners a signal without a change.
    if (data == m_searchData)
        return;
    // Without this, the later destruction of data no longer used here would still be announced as
    // a change.
    if (m_searchData)
        disconnect(m_searchData, &QObject::destroyed, this, &FTSearchPageStatus::searchDataDestroyed);
    m_searchData = data;
    if (m_searchData)
        connect(m_searchData, &QObject::destroyed, this, &FTSearchPageStatus::searchDataDestroyed);
    emit searchDataChanged();
}

void FTSearchPageStatus::searchDataDestroyed()
{
    // The QPointer is already null; QML bindings on the pointer follow.
    emit searchDataChanged();
}

// Data in the tab's storage wins over data already held here; new data is created, and stored for
// later pages of the tab, only when there is neither.
void FTSearchPageStatus::adoptOrCreateSearchData()
{
    TabStatus* tab = tabStatus();
    if (!tab)
        throw Exception("tabStatus=0");
    if (auto* stored = qobject_cast<FTSearchData*>(tab->searchDataStorage()->searchData()))
        adoptSearchData(stored);
    if (!m_searchData) {
        auto* data = new FTSearchData(tab);
        adoptSearchData(data);
        tab->searchDataStorage()->setSearchData(data);
    }
}

// --- start or restore ---

void FTSearchPageStatus::initializePage()
{
    // A failure to start is shown to the user and goes no further, so the title is set in either
    // case.
    try {
        adoptOrCreateSearchData();
        startOrRestoreSearch();
    } catch (const std::exception& e) {
        qWarning("Start search error: %s", e.what());
        showError(QString::fromUtf8(e.what()));
    }
    setTitle();
}

void FTSearchPageStatus::startOrRestoreSearch()
{
    TabStatus* tab = tabStatus();
    const SearchSettingsConstPtr settings = tab->urlCreator().searchSettings();
    if (!settings)
        throw Exception("searchSettings=0(0x12759332)");

    const SRPageStatePtr& state = m_searchData->searchPageState();
    // The url and settings are those tryRestoreSearchResultsPage noted; if the tab has moved on
    // since, the restore is dropped. canServeRestore runs again because hits may have been hidden
    // or shown in the meantime, and it has to stand before state->page, as it rules out a null
    // state.
    if (m_resultsPageRestored && tab->url() == m_restoreUrl && sameSettings(m_restoreSettings, settings)
        && canServeRestore(m_searchData) && state->page && state->page->tabId() == tabId()) {
        const SearchResultsPtr results = m_searchData->searchResults();
        tarnolix::SearchResultsPointer* pointer = m_searchData->searchResultsPointer();
        // The walk goes on after the last hit already on the page; the hits
        // it stepped over stay queued.
        const auto last = state->page->items().empty() ? nullptr : state->page->items().back().element->item.lock();
        // With hits 3, 7 and 12 on the page, the pointer is asked to go to 12. If it cannot, or
        // the page has no last hit, it is attached to the results afresh, and the seek is tried
        // once more when there is a hit to look for.
        if (!last || !pointer->seek(last->id())) {
            searchrecords::attachSearchResultsPointer(*pointer, results, m_searchData->hiddenSearchResults());
            if (last)
                pointer->seek(last->id());
        }
        qInfo("Results page restored");
        // The noted request serves one restore. A further run finds null settings, fails the test
        // above and takes the ordinary path, which also resets the restored flag.
        m_restoreUrl.clear();
        m_restoreSettings.reset();
        const auto* books = dynamic_cast<const tarnolix::BooksSearchResults*>(results.get());
        setNumberBooksFound(books ? int(books->books().size()) : 0);
        setTotalFreq(results->totalFreq());
        // The status is set directly because setSearchResults would clear the page state and with
        // it the page just restored.
        setStatus(C::SearchFinished);
        return;
    }
    setResultsPageRestored(false);

    // The same query needs no new search: the page is built anew from the stored results. The mask
    // of hidden hits is kept here, whereas a search that has just finished clears it.
    if (m_searchData->hasSearchResults()
        && sameSettings(searchrecords::resultsSettings(*m_searchData->searchResults()), settings)) {
        setSearchResults(m_searchData->searchResults(), C::SearchFinished, true);
        return;
    }

    // An idle thread is used again with its connections in place. One still searching is not given
    // a second search; it is released and the manager is asked for a thread.
    if (m_searchThread && m_searchThread->status() != C::Searching) {
        m_searchThread->search(settings);
        return;
    }
    detachSearchThread();
    // The signals have to be connected before search() is called, or its first status change could
    // be missed.
    attachSearchThread();
    m_searchThread->search(settings);
}

void FTSearchPageStatus::attachSearchThread()
{
    // Throws before m_searchThread is touched, so a missing manager leaves no half-attached
    // thread. The connections are queued: the slots run later from this object's event loop, not
    // inside the thread's emit, and the thread's status may have moved on by then.
    tarnolix::FTSearchThreadManager* manager = threadManager();
    if (!manager)
        throw Exception("No search thread manager");
    m_searchThread = manager->acquireThread(nullptr);
    connect(m_searchThread, &tarnolix::Searcher::statusChanged, this, &FTSearchPageStatus::searchThreadStatusChanged,
            Qt::QueuedConnection);
    connect(m_searchThread, &tarnolix::Searcher::numberBooksFoundChanged, this,
            &FTSearchPageStatus::setNumberBooksFound, Qt::QueuedConnection);
    connect(m_searchThread, &tarnolix::Searcher::totalFreqChanged, this, &FTSearchPageStatus::setTotalFreq,
            Qt::QueuedConnection);
    connect(m_searchThread, &tarnolix::Searcher::error, this, &FTSearchPageStatus::onSearchError,
            Qt::QueuedConnection);
}

void FTSearchPageStatus::detachSearchThread()
{
    if (!m_searchThread)
        return;
    // The member is cleared first, so a repeated call returns at once. The thread is then cut off
    // from this object and left without a parent, so that no parent deletes it while the manager
    // has it; without a manager it is deleted from the event loop.
    tarnolix::FTSearchThread* thread = m_searchThread;
    m_searchThread = nullptr;
    disconnect(thread, nullptr, this, nullptr);
    thread->setParent(nullptr);
    if (tarnolix::FTSearchThreadManager* manager = threadManager())
        manager->releaseThread(thread);
    else
        thread->deleteLater();
}

// The query "veda" gives "veda - Поиск". Without a tab, with settings of another type or with an
// empty query, the bare word is used.
void FTSearchPageStatus::setTitle()
{
    const TabStatus* tab = tabStatus();
    const auto settings = tab ? std::dynamic_pointer_cast<const tarnolix::FTSearchSettings>(
                                    tab->urlCreator().searchSettings())
                              : nullptr;
    if (settings && !settings->query().isEmpty())
        setTabTitle(settings->query() + tr(" - Поиск"));
    else
        setTabTitle(tr("Поиск"));
}

void FTSearchPageStatus::setResultsPageRestored(bool restored)
{
    if (restored == m_resultsPageRestored)
        return;
    m_resultsPageRestored = restored;
    emit resultsPageRestoredChanged();
}

// Tells whether the stored page still fits the stored results and mask. Differing counts of
// author, book name or short name matches mean that the page was not filled from these results.
// The page may be the current one or the saved one.
bool FTSearchPageStatus::canServeRestore(const FTSearchData* data)
{
    if (!data || !data->hasSearchResults() || !data->searchPageState()
        || searchPageStateIsEmpty(*data->searchPageState()))
        return false;
    const auto results = std::dynamic_pointer_cast<tarnolix::FTSearchResults>(data->searchResults());
    SRPage* page = shownPage(*data->searchPageState());
    if (!results || !page || page->authorMatches().size() != results->authorMatches().size()
        || page->bookNameMatches().size() != results->bookNameMatches().size()
        || page->shortNameMatches().size() != results->shortNameMatches().size())
        return false;
    // A hit the page stepped over while it was hidden and that is shown
    // now would be missing from the stored page.
    const HiddenSearchResultsPtr& mask = data->hiddenSearchResults();
    for (const uint32_t id : data->searchResultsPointer()->queuedIds()) {
        // The mask takes signed ids: 2147483647 is passed as it is, while 2147483648 would not fit
        // and is passed as -1.
        if (!mask->bitMaskTest(id > uint32_t(INT32_MAX) ? -1 : int32_t(id)))
            return false;
    }
    return true;
}

// Decides during page loading whether initializePage may continue the stored page. A refusal also
// wipes the request noted earlier, so an old approval cannot apply to another url. In the
// condition, canServeRestore has to come before the parts that dereference the results and the
// page state.
bool FTSearchPageStatus::tryRestoreSearchResultsPage(const QUrl& url, const UrlCreatorImpl& request)
{
    TabStatus* tab = tabStatus();
    auto* data = tab ? qobject_cast<FTSearchData*>(tab->searchDataStorage()->searchData()) : nullptr;
    const bool allowed = tab && tab->pageLoading() && tab->url() == url && canServeRestore(data)
        && sameSettings(searchrecords::resultsSettings(*data->searchResults()), request.searchSettings())
        && ((data->searchPageState()->page && data->searchPageState()->page->tabId() == tabId())
            || hasSavedPage(*data->searchPageState()));
    if (!allowed) {
        m_restoreUrl.clear();
        m_restoreSettings.reset();
        setResultsPageRestored(false);
        return false;
    }
    adoptSearchData(data);
    SRPageState& state = *data->searchPageState();
    // A saved page comes first and is passed this tab's id, since its own was not compared above.
    // Without one, the condition has already made sure that state.page belongs to this tab. Both
    // ways use the mask as it is now.
    if (hasSavedPage(state))
        searchPageStateNewPage(state, tabId(), data->hiddenSearchResults());
    else
        searchPageStateRenderAgain(state, data->hiddenSearchResults());
    m_restoreUrl = url;
    m_restoreSettings = request.searchSettings();
    qInfo("tryRestoreSearchResultsPage: Allow");
    setResultsPageRestored(true);
    return true;
}

// --- results from the search thread ---

void FTSearchPageStatus::searchThreadStatusChanged(TarnolixConstants::SearchStatus status)
{
    // On an exception the results are reset to the invalid status. That call may throw as well,
    // for instance when there is no search data, hence the inner try: nothing derived from
    // std::exception leaves this slot.
    try {
        switch (status) {
        case C::InvalidSearchStatus:
            setSearchResults(nullptr, C::InvalidSearchStatus, false);
            break;
        case C::Searching:
            setSearchResults(nullptr, C::Searching, false);
            break;
        case C::SearchFinished: {
            // The signal carries only the status; the results are fetched from the thread now. If
            // it has been detached meanwhile, this is null and is handled as an error.
            const SearchResultsPtr results = m_searchThread ? m_searchThread->searchResults() : nullptr;
            if (!results)
                throw Exception("searchResults=0");
            if (results->searchType() != C::FullText)
                throw Exception("Invalid search type");
            // A new result set starts with nothing hidden. This has to precede setSearchResults,
            // which attaches the pointer together with this mask.
            if (m_searchData)
                m_searchData->hiddenSearchResults()->bitMaskClear();
            setSearchResults(results, C::SearchFinished, true);
            break;
        }
        }
    } catch (const std::exception& e) {
        qCritical("FTSearchPageStatus::searchThreadStatusChanged: %s", e.what());
        showError(QString::fromUtf8(e.what()));
        try {
            setSearchResults(nullptr, C::InvalidSearchStatus, false);
        } catch (const std::exception& again) {
            qCritical("FTSearchPageStatus::searchThreadStatusChanged: %s", again.what());
        }
    }
}

void FTSearchPageStatus::onSearchError(const QString& error)
{
    TabServices::showErrorOrLog(tr("Ошибка при поиске"), error);
}

// Null results empty the data, the pointer and the page. attachPointer matters only when there are
// results.
void FTSearchPageStatus::setSearchResults(const SearchResultsPtr& results, TarnolixConstants::SearchStatus status,
                                          bool attachPointer)
{
    if (!m_searchData)
        throw Exception("searchData=0");
    // The nested call passes null results, which skip this test, so the recursion ends after one
    // level.
    if (results && !searchrecords::resultsStillValid(*results)) {
        setSearchResults(nullptr, C::InvalidSearchStatus, false);
        showError(tr("Библиотека изменилась или недоступна. Повторите поиск после обновления."));
        return;
    }

    tarnolix::SearchResultsPointer* pointer = m_searchData->searchResultsPointer();
    if (results) {
        // Results can come from the store while the thread is busy with another search. Detaching
        // it keeps signals it emits from now on from replacing them.
        if (m_searchThread && m_searchThread->status() != C::SearchFinished) {
            qWarning("FTSearchPageStatus::setSearchResults: Invalid search thread status");
            detachSearchThread();
        }
        m_searchData->setSearchResults(results);
        if (attachPointer)
            searchrecords::attachSearchResultsPointer(*pointer, results, m_searchData->hiddenSearchResults());
        const auto* books = dynamic_cast<const tarnolix::BooksSearchResults*>(results.get());
        setNumberBooksFound(books ? int(books->books().size()) : 0);
        setTotalFreq(results->totalFreq());
    } else {
        m_searchData->setSearchResults(nullptr);
        pointer->clear();
        setNumberBooksFound(0);
        setTotalFreq(0);
    }

    SRPageState& state = *m_searchData->searchPageState();
    // Also done for null results, so that no page of an earlier search remains.
    searchPageStateClear(state);
    if (results) {
        std::shared_ptr<const HTMLCreator> creator = htmlCreator();
        if (!creator)
            throw Exception("No page generator");
        state.page = SRPage::create(std::move(creator), tabId(), results);
    }

    // Compared before setStatus overwrites the old value. When SearchFinished follows
    // SearchFinished, this is false and the signal is sent by hand. The new page is already in
    // state by then, ready for listeners that read it.
    const bool changed = status != this->status();
    setStatus(status);
    // The page logic rebuilds the page on every result set, also the same
    // status again.
    if (!changed)
        emit statusChanged();
}

// --- the page's entries ---

namespace {

// Unlike shownPage, this ignores a saved page: the counts stay 0 and the matches empty until there
// is a current one.
SRPage* currentPage(FTSearchData* data)
{
    return data && data->searchPageState() ? data->searchPageState()->page.get() : nullptr;
}

} // namespace

int FTSearchPageStatus::getAuthorMatchCount()
{
    SRPage* page = currentPage(m_searchData);
    return page ? int(page->authorMatches().size()) : 0;
}

int FTSearchPageStatus::getBookNameMatchCount()
{
    SRPage* page = currentPage(m_searchData);
    return page ? int(page->bookNameMatches().size()) : 0;
}

int FTSearchPageStatus::getShortNameMatchCount()
{
    SRPage* page = currentPage(m_searchData);
    return page ? int(page->shortNameMatches().size()) : 0;
}

QString FTSearchPageStatus::getAuthorMatch(int i)
{
    SRPage* page = currentPage(m_searchData);
    return page ? elementScript(page->authorMatches(), i, "getAuthorMatch") : QString();
}

QString FTSearchPageStatus::getBookNameMatch(int i)
{
    SRPage* page = currentPage(m_searchData);
    return page ? elementScript(page->bookNameMatches(), i, "getBookNameMatch") : QString();
}

QString FTSearchPageStatus::getShortNameMatch(int i)
{
    SRPage* page = currentPage(m_searchData);
    return page ? elementScript(page->shortNameMatches(), i, "getShortNameMatch") : QString();
}

// Each call moves the shared pointer on by one hit, appends that hit to the page and returns its
// html with its hidden flag. An invalid QVariant means that there is no further hit, or that an
// error was logged.
QVariant FTSearchPageStatus::getNextSearchResult()
{
    tarnolix::SearchResultsPointer* pointer = searchResultsPointer();
    if (!pointer)
        return QVariant();
    try {
        const std::shared_ptr<tarnolix::SRItem> item = pointer->next();
        if (!item)
            return QVariant();
        SRPage* page = currentPage(m_searchData);
        if (!page)
            throw Exception("page=0");
        const HiddenSearchResultsPtr& mask = m_searchData->hiddenSearchResults();
        const bool hidden = mask->bitMaskTest(item->id() > uint32_t(INT32_MAX) ? -1 : int32_t(item->id()));
        const RenderedElement<SRElement>& element = page->appendItem(item, hidden);
        QVariantMap map;
        map.insert(QStringLiteral("html"), escapeJS(element.html));
        map.insert(QStringLiteral("hidden"), hidden);
        return map;
    } catch (const std::exception& e) {
        qWarning("getNextSearchResult: %s", e.what());
        return QVariant();
    }
}

// Gives text only when the search has finished and books and all three kinds of matches are empty.
// No books but one matching author still gives an empty string.
QString FTSearchPageStatus::getNothingFound()
{
    SRPage* page = currentPage(m_searchData);
    const auto* books = dynamic_cast<const tarnolix::BooksSearchResults*>(searchResults().get());
    if (status() != C::SearchFinished || !page || !books || !books->books().empty() || !page->authorMatches().empty()
        || !page->bookNameMatches().empty() || !page->shortNameMatches().empty())
        return QString();
    const std::shared_ptr<const HTMLCreator> creator = htmlCreator();
    return creator ? escapeJS(creator->getNothingFound()) : QString();
}

// True when the pointer has a hit to give, which the page can then fetch with getNextSearchResult.
bool FTSearchPageStatus::isHiddenResultsBecameVisible()
{
    tarnolix::SearchResultsPointer* pointer = searchResultsPointer();
    return pointer && pointer->hasNext();
}

void FTSearchPageStatus::setSearchResultFocusElement(const QString& elementId, int yOffset)
{
    if (!m_searchData)
        return;
    // Kept in the page state, not in this object, so the position stays with the tab's search
    // data.
    SRPageState& state = *m_searchData->searchPageState();
    state.focusElementId = elementId;
    state.focusOffset = yOffset;
}

QVariant FTSearchPageStatus::getSavedElemendScrollPositon()
{
    // An empty element id means that no position was saved; an offset of 0 is a valid one.
    if (!m_searchData || m_searchData->searchPageState()->focusElementId.isEmpty())
        return QVariant();
    const SRPageState& state = *m_searchData->searchPageState();
    QVariantMap map;
    map.insert(QStringLiteral("id"), state.focusElementId);
    map.insert(QStringLiteral("yOffset"), state.focusOffset);
    return map;
}
