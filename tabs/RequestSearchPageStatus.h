#pragma once
// What the word-by-word and glossary results pages share: their searcher
// comes from the search request that serves the page (the tab hands the
// request to the page kind, which answers it with a job owning a searcher
// and keeps that searcher to follow its run), their results go into the
// tab's search data, and their title names the query. GUI thread only.

#include "pages/SchemeHandlerTab.h"
#include "search/searchers/JobSearcher.h"
#include "tabs/HeldSearcher.h"
#include "tabs/PageSearchData.h"
#include "tabs/SearchPageStatus.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class HTMLCreator;
class UrlCreatorImpl;

class RequestSearchPageStatus : public SearchPageStatus
{
    Q_OBJECT

public:
    using SearchPageStatus::SearchPageStatus;
    ~RequestSearchPageStatus() override;

    // Adopts or creates the tab's search data, then sets the title.
    void initialize() override;
    // Sets the title.
    void initializePage() override;

    SearchResultsPtr searchResults() override;
    HiddenSearchResultsPtr hiddenSearchResults() override;
    PageSearchData* pageSearchData() const { return m_searchData; }

    // The page's searcher, the one its latest request made: the page
    // follows its status, counts and errors (queued) and lets the one it
    // held before go.
    void setSearcher(std::shared_ptr<tarnolix::Searcher> searcher);
    // Null when none.
    tarnolix::Searcher* searcher() const { return m_searcher.get(); }

    // The tab's search request: answered (answerRequest) when it is of this
    // page's kind, none otherwise.
    std::optional<SchemeHandlerTab::SearchAnswer> searchRequest(const UrlCreatorImpl& request,
                                                                const QUrl& url) override;
    // The answer to a search request of this page's kind.
    virtual SchemeHandlerTab::SearchAnswer answerRequest(const UrlCreatorImpl& request, const QUrl& url) = 0;

public slots:
    void searchThreadStatusChanged(TarnolixConstants::SearchStatus status);
    void onSearchError(const QString& error);

protected:
    // The family of the page's search.
    virtual TarnolixConstants::SearchType searchFamily() const = 0;
    virtual PageSearchData* createSearchData(QObject* parent) const = 0;
    // Search data of the page's own class.
    virtual bool isPageData(const PageSearchData* data) const = 0;
    // "<page class>::searchThreadStatusChanged: %s"
    virtual const char* statusErrorFormat() const = 0;
    // The query text the title names; empty for none.
    virtual QString titleQuery() const = 0;
    // Takes finished results of the page's family: checks them (throwing
    // what the reader is to be told) before they are kept.
    virtual void checkResults(const SearchResultsPtr& results);
    // After the results, none or new, went into the search data.
    virtual void resultsSet(const SearchResultsPtr& results);

    void adoptSearchData(PageSearchData* data);
    void adoptOrCreateSearchData();
    void setTitle();
    // Keeps `results` (none: clears them) in the search data and shows their
    // numbers with `status`.
    void setSearchResults(const SearchResultsPtr& results, TarnolixConstants::SearchStatus status);
    void releaseSearcher() { m_searcher.release(); }
    quint32 tabId() const;
    // The shared page generator; throws without one.
    static std::shared_ptr<const HTMLCreator> pageCreator();
    // A job that searches with a new searcher of its own, held by this page
    // too, and builds the page from it.
    SchemeHandlerTab::SearchAnswer searchJob(std::shared_ptr<tarnolix::JobSearcher> searcher,
                                             SearchSettingsConstPtr settings, tarnolix::SearchPageBuilder buildPage);

private slots:
    void searchDataDestroyed();

private:
    QPointer<PageSearchData> m_searchData;
    HeldSearcher m_searcher;
};
