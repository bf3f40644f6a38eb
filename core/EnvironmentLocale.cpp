#include "core/EnvironmentLocale.h"

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>

#include <locale>
#include <mutex>
#include <stdexcept>

bool localeExists(const char* name)
{
    try {
        std::locale locale(name);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void ensureUsableLocale()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (localeExists(""))
            return;
        // The variable that decided, for the log.
        QByteArray named;
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            named = qgetenv(variable);
            if (!named.isEmpty()) {
                named = QByteArray(variable) + '=' + named;
                break;
            }
        }
        // Qt keeps the system locale it read first: the interface language
        // still follows the reader's environment.
        (void)QLocale::system();
        const char* fallback = localeExists("C.UTF-8") ? "C.UTF-8" : "C";
        // LC_ALL outranks every other variable, for every later
        // std::locale("") of this process and for the web engine's
        // processes it starts.
        qputenv("LC_ALL", fallback);
        qWarning("The locale %s is not installed: the classic locale (%s) is used", named.constData(), fallback);
    });
}
