/*
 * Lets each request pass or blocks it as `allowed` decides, which needs only the address and the
 * resource type and so can be asked without a live request.
 */
#include "pages/PageRequestInterceptor.h"

#include "pages/TarnolixScheme.h"
#include "pages/TarnolixSchemeHandler.h"

#include <QUrl>

void PageRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (allowed(info.requestUrl(), info.resourceType()))
        return;
    qWarning("A page's request for a page refused (resource type %d): %s", int(info.resourceType()),
             qUtf8Printable(info.requestUrl().toDisplayString().left(200)));
    info.block(true);
}

bool PageRequestInterceptor::allowed(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type)
{
    // Tested first, so a main-frame navigation passes whatever its address.
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return true;
    if (url.scheme().compare(QLatin1String(tarnolixSchemeName()), Qt::CaseInsensitive) != 0)
        return true;
    return !TarnolixSchemeHandler::isPageUrl(url);
}
