#pragma once
// Where the servers the program talks to are. Every origin has a default
// under "tarnolix.invalid"; the setting "Servers/<name>" overrides it and the
// environment variable "TARNOLIX_<NAME>_URL" overrides both, so a demo or a
// test can point the program at the stand-in server. An override that is not
// a usable URL is logged and ignored.
//
// Web origins are "https://host[:port]" with no path; plain "http" is accepted
// only for a loopback host (127.0.0.1, localhost, ::1), where the stand-in
// server runs. User names and passwords are refused there, so an origin can
// be logged; only the crash-report upload carries them.

#include <QString>
#include <QUrl>

class QSettings;

class ServerConfig
{
public:
    enum class Server : int {
        Api,         // account API, library data, book archives, glossaries archive
        Images,      // book covers and person photos
        Statistics,  // the usage-statistics address file
        CrashReport, // FTP upload of crash reports
        UpdateList,  // program update list and installer
        WebSite,     // the maker's public web site (account pages, legal texts, book links)
        AiChat,      // the AI chat site
        Translator,  // the online translator's page (may have a path)
        UpdateDownload, // where program installers may also come from, beside the update list's origin
    };
    static constexpr int kServerCount = 9;

    // The setting key and environment variable of each origin.
    static const char* const kApiSetting;             // "Servers/api"
    static const char* const kApiEnvironment;         // "TARNOLIX_API_URL"
    static const char* const kImagesSetting;          // "Servers/images"
    static const char* const kImagesEnvironment;      // "TARNOLIX_IMAGES_URL"
    static const char* const kStatisticsSetting;      // "Servers/statistics"
    static const char* const kStatisticsEnvironment;  // "TARNOLIX_STATISTICS_URL"
    static const char* const kCrashReportSetting;     // "Servers/crashReport"
    static const char* const kCrashReportEnvironment; // "TARNOLIX_CRASH_REPORT_URL"
    static const char* const kUpdateListSetting;      // "Servers/updateList"
    static const char* const kUpdateListEnvironment;  // "TARNOLIX_UPDATE_LIST_URL"
    static const char* const kWebSiteSetting;         // "Servers/webSite"
    static const char* const kWebSiteEnvironment;     // "TARNOLIX_WEB_SITE_URL"
    static const char* const kAiChatSetting;          // "Servers/aiChat"
    static const char* const kAiChatEnvironment;      // "TARNOLIX_AI_CHAT_URL"
    static const char* const kTranslatorSetting;      // "Servers/translator"
    static const char* const kTranslatorEnvironment;  // "TARNOLIX_TRANSLATOR_URL"
    static const char* const kUpdateDownloadSetting;     // "Servers/updateDownload"
    static const char* const kUpdateDownloadEnvironment; // "TARNOLIX_UPDATE_DOWNLOAD_URL"

    static const char* settingKey(Server server);
    static const char* environmentVariable(Server server);

    // The defaults only.
    ServerConfig();

    // The defaults with the overrides of `settings` (may be null) and of the
    // environment applied.
    static ServerConfig load(const QSettings* settings);

    QUrl origin(Server server) const { return m_origins[static_cast<int>(server)]; }

    // "https://api.tarnolix.invalid": scheme, host and port, no trailing "/";
    // request paths are appended to its text.
    QUrl apiOrigin() const { return origin(Server::Api); }
    QUrl imagesOrigin() const { return origin(Server::Images); }
    // The host of "/programs_statistic_server.txt".
    QUrl statisticsOrigin() const { return origin(Server::Statistics); }
    // "ftp://user:password@host:port" of the crash-report upload; a user,
    // password or port that an override leaves out keeps the default's.
    QUrl crashReportOrigin() const { return origin(Server::CrashReport); }
    QUrl updateListOrigin() const { return origin(Server::UpdateList); }
    // A second origin an installer link may name (the update list's own
    // origin always may).
    QUrl updateDownloadOrigin() const { return origin(Server::UpdateDownload); }
    QUrl webSiteOrigin() const { return origin(Server::WebSite); }
    QUrl aiChatOrigin() const { return origin(Server::AiChat); }
    // The translator's page; the caller adds the query items.
    QUrl translatorUrl() const { return origin(Server::Translator); }

private:
    QUrl m_origins[kServerCount];
};
