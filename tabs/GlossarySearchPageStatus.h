#pragma once
// The page kind of a glossary results page. Its search request (through the
// tab) is answered by a redirect to the same search in English when it
// came in another language, and otherwise by a job running a glossary
// searcher of its own, which this page holds to follow. The results stay
// in the tab's search data. The page hides no single hit; hiding or showing
// all gives the found glossaries' keys. GUI thread only.

#include "tabs/RequestSearchPageStatus.h"

class GlossarySearchPageStatus : public RequestSearchPageStatus
{
    Q_OBJECT

public:
    explicit GlossarySearchPageStatus(QObject* parent = nullptr);
    ~GlossarySearchPageStatus() override;

    UrlCreator::QueryType type() const override { return UrlCreator::GlossarySearch; }

    // Does nothing: the page's entries are glossaries, not numbered hits.
    void setSearchResultsHidden(const QVariantList& docNumbers, bool hidden) override;
    // The key of every glossary found ("<category id> <glossary id>").
    QVariantList visibleSearchResults() override;
    GlossarySearchData* searchData() const { return qobject_cast<GlossarySearchData*>(pageSearchData()); }

    SchemeHandlerTab::SearchAnswer answerRequest(const UrlCreatorImpl& request, const QUrl& url) override;

protected:
    TarnolixConstants::SearchType searchFamily() const override { return TarnolixConstants::GlossarySearch; }
    PageSearchData* createSearchData(QObject* parent) const override;
    bool isPageData(const PageSearchData* data) const override;
    const char* statusErrorFormat() const override
    {
        return "GlossarySearchPageStatus::searchThreadStatusChanged: %s";
    }
    QString titleQuery() const override;
};
