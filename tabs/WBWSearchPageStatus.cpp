/*
 * Works out which of three answers a word-by-word request gets, trying them in a fixed order and
 * stopping at the first that fits. A successful restore leaves its outcome in m_restoreSettings
 * and in the adopted search data, and answerRequest reads both straight afterwards to fill its
 * job. A new search passes the base class a searcher and a function that builds the page once
 * results exist. Both ways end in wordByWordPage, and the lambdas capture shared pointers and
 * plain values, not this object.
 */
#include "tabs/WBWSearchPageStatus.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "core/TextNormalization.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/HiddenSearchResults.h"
#include "search/searchers/WordByWordSearcher.h"
#include "tabs/SearchDataStorage.h"
#include "tabs/TabStatus.h"
#include "urls/UrlCreatorImpl.h"

using C = TarnolixConstants;

namespace {

// Null results, or results of another kind, reach the creator as a null pointer through the
// dynamic_cast. A null `hidden` means there is no mask of unchecked hits to apply.
QByteArray wordByWordPage(const HTMLCreator& creator, const SearchResultsPtr& results, quint32 tabId,
                          const tarnolix::HiddenSearchResults* hidden)
{
    // A run that failed has told the reader already: its page shows nothing.
    return creator.getWBWSearchPage(dynamic_cast<const tarnolix::WBWSearchResults*>(results.get()), tabId, hidden);
}

} // namespace

WBWSearchPageStatus::WBWSearchPageStatus(QObject* parent)
    : RequestSearchPageStatus(parent)
{
}

WBWSearchPageStatus::~WBWSearchPageStatus() = default;

PageSearchData* WBWSearchPageStatus::createSearchData(QObject* parent) const
{
    return new WBWSearchData(parent);
}

// A null `data` is refused too, because qobject_cast passes null through.
bool WBWSearchPageStatus::isPageData(const PageSearchData* data) const
{
    return qobject_cast<const WBWSearchData*>(data) != nullptr;
}

QVariantList WBWSearchPageStatus::visibleSearchResults()
{
    // The list stays empty when there are no results, when they are of another kind, or when they
    // carry no item list.
    QVariantList list;
    const auto results = std::dynamic_pointer_cast<const tarnolix::WBWSearchResults>(searchResults());
    if (!results || !results->items())
        return list;
    list.reserve(int(results->items()->items().size()));
    for (const auto& item : results->items()->items())
        list.append(item->id());
    return list;
}

QString WBWSearchPageStatus::titleQuery() const
{
    // The settings come from the tab's current address, not from the stored results, so a title is
    // available before results arrive. Without a tab or word-by-word settings the title is empty.
    const TabStatus* tab = tabStatus();
    const auto settings =
        tab ? std::dynamic_pointer_cast<const tarnolix::WBWSearchSettings>(tab->urlCreator().searchSettings()) : nullptr;
    if (!settings)
        return QString();
    if (!settings->originalQuery().isEmpty())
        return transliterateText(settings->language(), settings->originalQuery());
    return settings->translationQuery();
}

void WBWSearchPageStatus::checkResults(const SearchResultsPtr& results)
{
    // `results` is dereferenced unchecked, so callers must pass a non-null pointer. Refusal is
    // reported by the exception alone.
    if (!searchrecords::resultsStillValid(*results))
        throw Exception(tr("Библиотека изменилась или недоступна. Повторите поиск после обновления."));
}

void WBWSearchPageStatus::resultsSet(const SearchResultsPtr& results)
{
    if (WBWSearchData* data = searchData())
        searchrecords::attachSearchResultsPointer(*data->searchResultsPointer(), results, data->hiddenSearchResults());
}

void WBWSearchPageStatus::setResultsPageRestored(bool restored)
{
    // Setting the same value again emits nothing, so QML bindings are woken only by a real change.
    if (restored == m_resultsPageRestored)
        return;
    m_resultsPageRestored = restored;
    emit resultsPageRestoredChanged();
}

bool WBWSearchPageStatus::tryRestoreSearchResultsPage(const QUrl& url, const UrlCreatorImpl& request)
{
    // The old outcome is cleared first, so any early return below leaves no settings of an earlier
    // restore behind. Restoring a page that was already restored therefore signals twice: true to
    // false here, then false to true.
    setResultsPageRestored(false);
    m_restoreUrl.clear();
    m_restoreSettings.reset();

    TabStatus* tab = tabStatus();
    auto* data = tab ? qobject_cast<WBWSearchData*>(tab->searchDataStorage()->searchData()) : nullptr;
    if (!tab || !(tab->pageLoading() || tab->url() == url) || !data || !data->hasSearchResults())
        return false;
    const SearchResultsPtr results = data->searchResults();
    const SearchSettingsConstPtr settings = searchrecords::resultsSettings(*results);
    // A compare result of 0 means equal settings; any difference sends the caller on to a new
    // search.
    if (!settings || !request.searchSettings() || settings->compare(request.searchSettings()) != 0)
        return false;

    // A searcher still at work on other results is no longer followed.
    if (tarnolix::Searcher* held = searcher()) {
        // Results are matched by id, not by pointer. A searcher without results counts as working
        // on others and is let go.
        const SearchResultsPtr heldResults = held->searchResults();
        if (!heldResults || heldResults->id() != results->id())
            releaseSearcher();
    }
    m_restoreUrl = url;
    m_restoreSettings = settings;
    setResultsPageRestored(true);
    adoptSearchData(data);
    const auto* books = dynamic_cast<const tarnolix::BooksSearchResults*>(results.get());
    setNumberBooksFound(books ? int(books->books().size()) : 0);
    setTotalFreq(results->totalFreq());
    // The page shows finished results.
    setStatus(C::SearchFinished);
    return true;
}

SchemeHandlerTab::SearchAnswer WBWSearchPageStatus::answerRequest(const UrlCreatorImpl& request, const QUrl& url)
{
    const auto settings = std::dynamic_pointer_cast<const tarnolix::WBWSearchSettings>(request.searchSettings());
    if (!settings)
        throw Exception("ERROR 0x54651389");
    SchemeHandlerTab::SearchAnswer answer;

    // This check comes before the restore, so a search without a mode is never matched against
    // stored results. A request with only a translation passes on, since its original query is
    // empty.
    if (settings->originalChoise() == C::InvalidOriginalChoise && !settings->originalQuery().isEmpty()) {
        // The request's settings are const and shared, so the mode is changed on a clone.
        const SearchSettingsPtr exactWord = settings->clone();
        static_cast<tarnolix::WBWSearchSettings&>(*exactWord).setOriginalChoise(C::ExactWord);
        answer.redirect = UrlCreatorImpl(request, exactWord).toUrl(int(tabId()));
        return answer;
    }

    const std::shared_ptr<const HTMLCreator> creator = pageCreator();
    // The call must come before m_restoreSettings and searchResults() are read below, because it
    // is what fills them.
    if (tryRestoreSearchResultsPage(url, request)) {
        // The job owns what the page is built from, the stored settings and
        // results: never the page kind or the search data, which a closed
        // tab frees.
        // The mask is copied: the reader may uncheck hits while the page is
        // built, and those reach the page by script.
        auto hidden = std::make_shared<tarnolix::HiddenSearchResults>();
        if (WBWSearchData* data = searchData(); data && data->hiddenSearchResults())
            hidden->assign(*data->hiddenSearchResults());
        answer.work = [creator, settings = m_restoreSettings, results = searchResults(), hidden,
                       tab = tabId()](const UrlCreatorImpl&) {
            return SchemeHandlerJob::Result{QByteArray(HttpWord::textHtml),
                                            wordByWordPage(*creator, results, tab, hidden.get())};
        };
        return answer;
    }
    return searchJob(tarnolix::JobSearcher::makeShared<tarnolix::WordByWordSearcher>(), settings,
                     [creator, tab = tabId()](const UrlCreatorImpl&, tarnolix::Searcher& searcher) {
                         return wordByWordPage(*creator, searcher.searchResults(), tab, nullptr);
                     });
}
