/*
 * Answers a glossary search request and supplies the title query and result keys for its page. A
 * request in another language is first redirected to English; the English one becomes a job whose
 * callback renders the searcher's results. Settings and results arrive as base types and are cast
 * to the glossary kinds, a failed cast meaning there is nothing of this kind to show.
 */
#include "tabs/GlossarySearchPageStatus.h"

#include "core/Exception.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/GlossarySearcher.h"
#include "tabs/TabStatus.h"
#include "urls/UrlCreatorImpl.h"

using C = TarnolixConstants;

GlossarySearchPageStatus::GlossarySearchPageStatus(QObject* parent)
    : RequestSearchPageStatus(parent)
{
}

GlossarySearchPageStatus::~GlossarySearchPageStatus() = default;

PageSearchData* GlossarySearchPageStatus::createSearchData(QObject* parent) const
{
    return new GlossarySearchData(parent);
}

bool GlossarySearchPageStatus::isPageData(const PageSearchData* data) const
{
    return qobject_cast<const GlossarySearchData*>(data) != nullptr;
}

void GlossarySearchPageStatus::setSearchResultsHidden(const QVariantList&, bool)
{
}

QVariantList GlossarySearchPageStatus::visibleSearchResults()
{
    QVariantList list;
    // The cast gives null both for absent results and for results of another kind, so either
    // yields an empty list.
    const auto results = std::dynamic_pointer_cast<const tarnolix::GlossarySearchResults>(searchResults());
    if (!results)
        return list;
    for (const auto& found : results->glossaries())
        list.append(glossaryKey(*found->glossary));
    return list;
}

QString GlossarySearchPageStatus::titleQuery() const
{
    const TabStatus* tab = tabStatus();
    const auto settings = tab ? std::dynamic_pointer_cast<const tarnolix::GlossarySearchSettings>(
                                    tab->urlCreator().searchSettings())
                              : nullptr;
    return settings ? settings->query() : QString();
}

SchemeHandlerTab::SearchAnswer GlossarySearchPageStatus::answerRequest(const UrlCreatorImpl& request, const QUrl& url)
{
    // Checked before the language, so a request without glossary settings throws instead of being
    // redirected.
    const auto settings = std::dynamic_pointer_cast<const tarnolix::GlossarySearchSettings>(request.searchSettings());
    if (!settings)
        throw Exception("ERROR 0x97687195");
    if (request.language() != C::English) {
        // Glossaries are searched in English (the request and its settings).
        UrlCreatorImpl english = request;
        // Changes a copy, as the request is const. The redirected request then arrives in English
        // and passes this branch by, so there is no redirect loop.
        english.setLanguage(C::English);
        SchemeHandlerTab::SearchAnswer answer;
        answer.redirect = english.toUrl(request.tabId());
        return answer;
    }
    // The callback runs after this method has returned, so it captures the shared pointer and a
    // copy of the URL, which keeps the generator alive until the page is built.
    const std::shared_ptr<const HTMLCreator> creator = pageCreator();
    return searchJob(tarnolix::JobSearcher::makeShared<tarnolix::GlossarySearcher>(), settings,
                     [creator, url](const UrlCreatorImpl& request, tarnolix::Searcher& searcher) {
                         // A run that failed has told the reader already: its
                         // page shows nothing.
                         const auto results =
                             std::dynamic_pointer_cast<const tarnolix::GlossarySearchResults>(searcher.searchResults());
                         return creator->getGlossarySearchPage(results.get(), request, url);
                     });
}
