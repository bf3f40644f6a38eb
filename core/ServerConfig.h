#pragma once
// Where the servers the program talks to are. Every origin has a default
// under "tarnolix.invalid"; the setting "Servers/<name>" overrides it and the
// environment variable "TARNOLIX_<NAME>_URL" overrides both, so a demo or a
// test can point the program at the stand-in server. An override that is not
// a usable URL is logged and ignored.

#include <QString>
#include <QUrl>

class QSettings;

class ServerConfig
{
public:
    // The setting key and environment variable of the crash-report upload.
    static const char* const kCrashReportSetting;     // "Servers/crashReport"
    static const char* const kCrashReportEnvironment; // "TARNOLIX_CRASH_REPORT_URL"

    // The defaults only.
    ServerConfig();

    // The defaults with the overrides of `settings` (may be null) and of the
    // environment applied.
    static ServerConfig load(const QSettings* settings);

    // "ftp://user:password@host:port" of the crash-report upload; a user,
    // password or port that an override leaves out keeps the default's.
    QUrl crashReportOrigin() const { return m_crashReport; }

private:
    QUrl m_crashReport;
};
