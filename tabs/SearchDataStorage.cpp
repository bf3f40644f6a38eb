/*
 * Holds a plain pointer to the tab's search data and decides, for each new URL, whether that data
 * stays, is replaced by a clone from another tab or is dropped. Every change goes through
 * setSearchData or searchDataDestroyed, which keep the pointer, the connections and the two change
 * signals in step. After data is kept or cloned, the hit pointer is moved to the tab's result
 * item.
 */
#include "tabs/SearchDataStorage.h"

#include "tabs/SearchPageStatus.h"
#include "tabs/TabStatus.h"
#include "tabs/TabStatusMngr.h"
#include "urls/UrlCreatorImpl.h"

#include <QtGlobal>

#include <exception>

SearchDataStorage::SearchDataStorage(TabStatus* tab, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
{
}

void SearchDataStorage::setSearchData(PageSearchData* searchData)
{
    if (searchData == m_searchData)
        return;
    if (m_searchData) {
        // The old data is not deleted here and may still change, so both connections are cut;
        // otherwise its signals would be taken for those of the new data.
        disconnect(m_searchData, &PageSearchData::searchResultsChanged, this,
                   &SearchDataStorage::onSearchResultsChanged);
        disconnect(m_searchData, &QObject::destroyed, this, &SearchDataStorage::searchDataDestroyed);
    }
    m_searchData = searchData;
    if (m_searchData) {
        connect(m_searchData, &PageSearchData::searchResultsChanged, this, &SearchDataStorage::onSearchResultsChanged);
        connect(m_searchData, &QObject::destroyed, this, &SearchDataStorage::searchDataDestroyed);
    }
    emit searchDataChanged();
    emit hasSearchResultsChanged();
}

bool SearchDataStorage::hasSearchResults() const
{
    return m_searchData && m_searchData->hasSearchResults();
}

QString SearchDataStorage::getSearchUrl()
{
    if (!m_searchData || !m_searchData->searchResults())
        return QString();
    try {
        const SearchSettingsConstPtr settings = searchrecords::resultsSettings(*m_searchData->searchResults());
        UrlCreatorImpl url;
        url.setTabId(m_tab->id());
        // The URL gets a clone of the settings, so the ones the results hold stay as they were
        // when the search ran.
        url.setSearchSettings(settings ? settings->clone() : nullptr);
        return url.toString();
    } catch (const std::exception& e) {
        qWarning("getSearchUrl: %s", e.what());
        PageStatus::showError(QString::fromUtf8(e.what()));
        return QString();
    }
}

void SearchDataStorage::onSearchResultsChanged()
{
    emit hasSearchResultsChanged();
}

void SearchDataStorage::searchDataDestroyed()
{
    // Only the held object may empty the slot. The addresses are compared without touching the
    // object, which is already being destroyed.
    if (sender() != static_cast<QObject*>(m_searchData))
        return;
    // Cleared before the signals, so that a listener reading hasSearchResults does not reach into
    // the dying object.
    m_searchData = nullptr;
    emit searchDataChanged();
    // The results went with the data: bindings on hasSearchResults follow.
    emit hasSearchResultsChanged();
}

void SearchDataStorage::seekTabResultItem(PageSearchData& data) const
{
    if (m_tab->srItemId() < 0)
        return;
    // Glossary data is no PageBooksSearchData and has no hit pointer; the cast gives null and
    // nothing is moved.
    auto* books = qobject_cast<PageBooksSearchData*>(&data);
    if (books && books->searchResultsPointer())
        searchrecords::seekSearchResultsPointer(*books->searchResultsPointer(), m_tab->srItemId());
}

void SearchDataStorage::tryRestoreSearchResults(const UrlCreatorImpl& url)
{
    // Without a page kind, a language or the number of the tab that made it, the URL cannot be
    // traced to any results.
    if (url.queryType() == UrlCreator::InvalidQuery || url.language() == TarnolixConstants::InvalidLanguage
        || url.tabId() == 0) {
        setSearchData(nullptr);
        return;
    }

    // Made in this tab: a hit opened from the results shown here.
    if (url.tabId() == m_tab->id()) {
        if (m_searchData && m_searchData->hasSearchResults())
            seekTabResultItem(*m_searchData);
        else
            setSearchData(nullptr);
        return;
    }

    // Made in another tab: a hit of its finished search opened in this one.
    TabStatus* other = m_tab->tabStatusMngr() ? m_tab->tabStatusMngr()->getTab(url.tabId()) : nullptr;
    auto* otherPage = other && other->pageStatusIsSearch() ? qobject_cast<SearchPageStatus*>(other->pageStatus())
                                                           : nullptr;
    // A tab that is gone, has moved on to another kind of page or is still searching has no
    // finished results to offer, so this tab starts without any.
    if (!otherPage || otherPage->status() != TarnolixConstants::SearchFinished) {
        qWarning("tryRestoreSearchResults: page status not found!");
        setSearchData(nullptr);
        return;
    }
    PageSearchData* otherData = other->searchDataStorage()->searchData();
    if (!otherData || !otherData->hasSearchResults()) {
        qWarning("tryRestoreSearchResults: otherSearchData is null");
        setSearchData(nullptr);
        return;
    }
    // The null target makes clone create a new object, here a child of this tab. Seeking then
    // moves the clone's pointer and leaves the other tab's position alone.
    PageSearchData* copy = otherData->clone(m_tab, nullptr);
    setSearchData(copy);
    seekTabResultItem(*copy);
}
