#pragma once
// The page kind of a word-by-word results page. Its search request (through
// the tab) is answered by a redirect to the same search in ExactWord mode
// when an original word comes without a mode, by the page of the tab's
// stored results when they answer the request (no search), and otherwise by
// a job running a word-by-word searcher of its own, which this page holds
// to follow. The results stay in the tab's search data; results of a
// library that changed meanwhile are dropped with a word to the reader.
// GUI thread only.

#include "tabs/RequestSearchPageStatus.h"

#include <QUrl>

class WBWSearchPageStatus : public RequestSearchPageStatus
{
    Q_OBJECT
    Q_PROPERTY(bool resultsPageRestored READ resultsPageRestored NOTIFY resultsPageRestoredChanged)

public:
    explicit WBWSearchPageStatus(QObject* parent = nullptr);
    ~WBWSearchPageStatus() override;

    UrlCreator::QueryType type() const override { return UrlCreator::WBWSearch; }

    // The number of every hit of the results.
    QVariantList visibleSearchResults() override;
    bool resultsPageRestored() const { return m_resultsPageRestored; }
    WBWSearchData* searchData() const { return qobject_cast<WBWSearchData*>(pageSearchData()); }

    // Whether the tab's stored results answer `url` (the request
    // `request`): then the page adopts them and shows their numbers, and
    // drops a searcher of other results.
    bool tryRestoreSearchResultsPage(const QUrl& url, const UrlCreatorImpl& request);
    // `request` has word-by-word settings.
    SchemeHandlerTab::SearchAnswer answerRequest(const UrlCreatorImpl& request, const QUrl& url) override;

signals:
    void resultsPageRestoredChanged();

protected:
    TarnolixConstants::SearchType searchFamily() const override { return TarnolixConstants::WordByWord; }
    PageSearchData* createSearchData(QObject* parent) const override;
    bool isPageData(const PageSearchData* data) const override;
    const char* statusErrorFormat() const override { return "WBWSearchPageStatus::searchThreadStatusChanged: %s"; }
    // The original word transliterated, else the translation.
    QString titleQuery() const override;
    // Results of a library that changed since are refused.
    void checkResults(const SearchResultsPtr& results) override;
    // The hit pointer follows the results.
    void resultsSet(const SearchResultsPtr& results) override;

private:
    void setResultsPageRestored(bool restored);

    bool m_resultsPageRestored = false;
    QUrl m_restoreUrl;
    SearchSettingsConstPtr m_restoreSettings;
};
