#pragma once
// What a scheme handler needs of the tab it serves: being told the request
// the tab's view now shows, before the page for it is built (the tab takes
// it as the handler parsed it, turns slug requests into id requests and
// switches its page kind), and the pages that depend on the search state the
// tab keeps. GUI thread only.

#include "pages/SchemeHandlerException.h"
#include "pages/SchemeHandlerJob.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

class UrlCreatorImpl;

class SchemeHandlerTab
{
public:
    virtual ~SchemeHandlerTab() = default;
    // `request` is `url` parsed.
    virtual void setRequest(const UrlCreatorImpl& request, const QUrl& url) = 0;

    // The answer to a full-text search request: `page` at once, or, when
    // `work` is set, a job running it (the tab's stored results answer the
    // request).
    struct FullTextAnswer
    {
        QByteArray page;
        SchemeHandlerJob::WorkFunction work;
    };
    // `request` has search settings; `url` is the request's URL.
    virtual FullTextAnswer fullTextSearch(const UrlCreatorImpl& request, const QUrl& url)
    {
        Q_UNUSED(request)
        Q_UNUSED(url)
        throw SchemeHandlerException(SchemeHandlerException::NotFound, "Request not supported");
    }

    // The answer to a search request whose page kind runs a searcher of its
    // own: the view sent on to `redirect` when that is valid, else a job
    // running `work`. The work function owns what it uses (its searcher,
    // shared with the page kind, and the settings) until its page is built,
    // so neither a newer request nor a closed tab frees anything under it;
    // the searcher stays on the GUI thread and the page kind heeds only the
    // one it holds.
    struct SearchAnswer
    {
        QUrl redirect;
        SchemeHandlerJob::WorkFunction work;
    };
    // None when the tab's page kind does not serve `request`'s kind.
    virtual std::optional<SearchAnswer> searchRequest(const UrlCreatorImpl& request, const QUrl& url)
    {
        Q_UNUSED(request)
        Q_UNUSED(url)
        return std::nullopt;
    }
};
