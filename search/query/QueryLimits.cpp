/*
 * Tests the raw query text before it is parsed and words the refusals. An empty query counts as
 * blank, since the loop meets no character that speaks against it, and a query of exactly 2000
 * UTF-16 units still passes.
 */
#include "search/query/QueryLimits.h"

#include <QCoreApplication>

namespace tarnolix {

bool isBlankQuery(const QString& query)
{
    for (const QChar c : query) {
        if (!c.isSpace() && c != QLatin1Char('*') && c != QLatin1Char('?'))
            return false;
    }
    return true;
}

bool isQueryTooLong(const QString& query)
{
    return query.size() > kMaxQueryLength;
}

QString queryTooLongText()
{
    return QCoreApplication::translate("QueryLimits", "Запрос длиннее %1 знаков. Сократите его.").arg(kMaxQueryLength);
}

QString queryTooManyWordsText()
{
    return QCoreApplication::translate("QueryLimits",
                                       "В запросе слишком много слов, или он подходит к слишком многим словам. "
                                       "Сократите запрос или уточните его.");
}

} // namespace tarnolix
