/*
 * Logs and prints each report at once, then keeps the first one under a mutex, so that one thread
 * can report and another can ask for the text and exit code.
 */
#include "core/FatalError.h"

#include <QtGlobal>

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
bool g_reported = false;
int g_exitCode = 0;
QString g_text;

} // namespace

void reportFatalError(const QString& text, int exitCode)
{
    qCritical("Fatal error: %s", qUtf8Printable(text));
    // The log file is not where a reader at a terminal looks.
    std::fprintf(stderr, "Tarnolix: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_reported)
        return;
    g_reported = true;
    g_exitCode = exitCode;
    g_text = text;
}

bool fatalErrorReported()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_reported;
}

int fatalErrorExitCode()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_exitCode;
}

QString takeFatalError()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    QString text;
    // Only the text is emptied: g_reported and g_exitCode stay set, and later reports do not fill
    // it again.
    text.swap(g_text);
    return text;
}
