#pragma once
// What the page policy (pages/ContentSecurityPolicy.h) asks of a generated
// page or fragment: no inline handler, which the web view would refuse to
// run; its controls name their actions in "data-action" instead.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tarnolix::test {

// The values of the "data-action" attributes of `html`, in order.
inline QStringList pageActions(const QString& html)
{
    static const QRegularExpression attribute(QStringLiteral("\\sdata-action=\"([^\"]*)\""));
    QStringList actions;
    for (auto it = attribute.globalMatch(html); it.hasNext();)
        actions << it.next().captured(1);
    return actions;
}

// Fails with the first inline handler (on...=) of `html`; `html` must name
// at least one action, so that a check of a fragment without any control
// proves nothing.
inline ::testing::AssertionResult actionsWithoutInlineHandlers(const QString& html)
{
    if (pageActions(html).isEmpty())
        return ::testing::AssertionFailure() << "no data-action in " << html.left(300).toStdString();
    // Within a tag: escaped text (&lt;img onerror=...) is no element.
    static const QRegularExpression handler(QStringLiteral("<[^>]*\\son[a-z]+\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = handler.match(html);
    if (match.hasMatch())
        return ::testing::AssertionFailure()
               << "inline handler: " << match.captured().right(80).toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace tarnolix::test
