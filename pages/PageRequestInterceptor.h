#pragma once
// The request filter of a tab's web profile. A page of the "tarnolix"
// scheme (any address but the static files, covers and photos) is served
// only to the navigation of the view's main frame: the scheme handler tells
// the tab of every page it serves and runs the searches pages show. The same
// address asked for by anything within a page (an image, a style sheet, a
// script's fetch, a frame...), whoever wrote it there, is blocked here,
// before it reaches the handler, whose request job says nothing of what
// asks. Requests of other schemes are the page policy's and the tab's
// navigation rule's.

#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

class QUrl;

class PageRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Blocks what allowed() refuses, with a warning.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether a request of `type` for `url` may go on.
    static bool allowed(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type);
};
