#pragma once
// What the page policy (pages/ContentSecurityPolicy.h) asks of a generated
// page or fragment: every inline handler in it is one the policy allows by
// its hash, or the web view would refuse to run it.

#include "pages/ContentSecurityPolicy.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tarnolix::test {

// The inline handlers (on...="...") of `html`, as the browser reads them.
inline QStringList inlineHandlers(const QString& html)
{
    static const QRegularExpression attribute(QStringLiteral("\\son[a-z]+=\"([^\"]*)\""));
    QStringList handlers;
    for (auto it = attribute.globalMatch(html); it.hasNext();) {
        QString text = it.next().captured(1);
        text.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        handlers << text;
    }
    return handlers;
}

// Fails with the handler the policy does not allow; `html` must hold at
// least one handler, so that a check of a page without any proves nothing.
inline ::testing::AssertionResult onlyAllowedHandlers(const QString& html)
{
    const QStringList handlers = inlineHandlers(html);
    if (handlers.isEmpty())
        return ::testing::AssertionFailure() << "no inline handler in " << html.left(300).toStdString();
    for (const QString& handler : handlers) {
        if (!pagehandler::all().contains(handler.toUtf8()))
            return ::testing::AssertionFailure() << "not allowed by the page policy: " << handler.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace tarnolix::test
