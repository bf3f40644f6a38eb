#pragma once
// The program's own page for a request of a page it cannot serve (a kind no
// page serves, a resource that is not there, an address it does not
// understand, a failed build): a complete document that shows at once, so
// the reader sees what happened instead of the web engine's error page. Any
// thread.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// `code` is the SchemeHandlerException code of the failure; `detail`, the
// failure's own message, is shown below the reader's text, escaped.
QByteArray errorPage(qint32 code, const QString& detail);
