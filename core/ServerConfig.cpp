#include "core/ServerConfig.h"

#include <QSettings>
#include <QtGlobal>

const char* const ServerConfig::kApiSetting = "Servers/api";
const char* const ServerConfig::kApiEnvironment = "TARNOLIX_API_URL";
const char* const ServerConfig::kImagesSetting = "Servers/images";
const char* const ServerConfig::kImagesEnvironment = "TARNOLIX_IMAGES_URL";
const char* const ServerConfig::kStatisticsSetting = "Servers/statistics";
const char* const ServerConfig::kStatisticsEnvironment = "TARNOLIX_STATISTICS_URL";
const char* const ServerConfig::kCrashReportSetting = "Servers/crashReport";
const char* const ServerConfig::kCrashReportEnvironment = "TARNOLIX_CRASH_REPORT_URL";
const char* const ServerConfig::kUpdateListSetting = "Servers/updateList";
const char* const ServerConfig::kUpdateListEnvironment = "TARNOLIX_UPDATE_LIST_URL";
const char* const ServerConfig::kWebSiteSetting = "Servers/webSite";
const char* const ServerConfig::kWebSiteEnvironment = "TARNOLIX_WEB_SITE_URL";
const char* const ServerConfig::kAiChatSetting = "Servers/aiChat";
const char* const ServerConfig::kAiChatEnvironment = "TARNOLIX_AI_CHAT_URL";
const char* const ServerConfig::kTranslatorSetting = "Servers/translator";
const char* const ServerConfig::kTranslatorEnvironment = "TARNOLIX_TRANSLATOR_URL";
const char* const ServerConfig::kUpdateDownloadSetting = "Servers/updateDownload";
const char* const ServerConfig::kUpdateDownloadEnvironment = "TARNOLIX_UPDATE_DOWNLOAD_URL";

namespace {

enum class Kind {
    WebOrigin, // https (http to loopback), no path
    WebPage,   // as WebOrigin, with a path
    FtpOrigin, // ftp with credentials, no path
};

struct Entry
{
    const char* const* setting;
    const char* const* environment;
    const char* fallback;
    Kind kind;
};

// In the order of ServerConfig::Server.
const Entry kEntries[ServerConfig::kServerCount] = {
    {&ServerConfig::kApiSetting, &ServerConfig::kApiEnvironment, "https://api.tarnolix.invalid", Kind::WebOrigin},
    {&ServerConfig::kImagesSetting, &ServerConfig::kImagesEnvironment, "https://images.tarnolix.invalid",
     Kind::WebOrigin},
    {&ServerConfig::kStatisticsSetting, &ServerConfig::kStatisticsEnvironment, "https://statistics.tarnolix.invalid",
     Kind::WebOrigin},
    {&ServerConfig::kCrashReportSetting, &ServerConfig::kCrashReportEnvironment,
     "ftp://tarnolix:reportbox@reports.tarnolix.invalid:21", Kind::FtpOrigin},
    {&ServerConfig::kUpdateListSetting, &ServerConfig::kUpdateListEnvironment, "https://update.tarnolix.invalid",
     Kind::WebOrigin},
    {&ServerConfig::kWebSiteSetting, &ServerConfig::kWebSiteEnvironment, "https://tarnolix.invalid", Kind::WebOrigin},
    {&ServerConfig::kAiChatSetting, &ServerConfig::kAiChatEnvironment, "https://ai.tarnolix.invalid", Kind::WebOrigin},
    {&ServerConfig::kTranslatorSetting, &ServerConfig::kTranslatorEnvironment, "https://translate.tarnolix.invalid/",
     Kind::WebPage},
    {&ServerConfig::kUpdateDownloadSetting, &ServerConfig::kUpdateDownloadEnvironment,
     "https://download.tarnolix.invalid", Kind::WebOrigin},
};

const Entry& entry(ServerConfig::Server server)
{
    return kEntries[static_cast<int>(server)];
}

bool hasOnlyRoot(const QUrl& url)
{
    return (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() && !url.hasFragment();
}

// An FTP origin from an override, completed from `fallback`; invalid when
// the text is not an FTP URL with a host and nothing but an origin in it.
QUrl ftpOrigin(const QString& text, const QUrl& fallback)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("ftp") || url.host().isEmpty() || !hasOnlyRoot(url))
        return QUrl();
    url.setPath(QString());
    if (url.port() == -1)
        url.setPort(fallback.port());
    if (url.userName().isEmpty()) {
        url.setUserName(fallback.userName(QUrl::FullyDecoded), QUrl::DecodedMode);
        if (url.password().isEmpty())
            url.setPassword(fallback.password(QUrl::FullyDecoded), QUrl::DecodedMode);
    }
    return url;
}

bool isLoopback(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

// A web origin (or, for a page, an address with a path) from an override;
// invalid unless it is https, or http to a loopback host, without user info,
// query or fragment. Plain http elsewhere would hand the account token and
// the library to anyone on the way.
QUrl webUrl(const QString& text, bool pathAllowed)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QUrl();
    const QString scheme = url.scheme();
    if (!(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()))))
        return QUrl();
    if (!pathAllowed) {
        if (!hasOnlyRoot(url))
            return QUrl();
        url.setPath(QString());
    } else if (url.path().isEmpty()) {
        url.setPath(QStringLiteral("/"));
    }
    return url;
}

// The origin `current` with the override named `source` applied when that is
// usable.
QUrl applyOverride(const QUrl& current, const QString& text, const char* source, Kind kind)
{
    if (text.trimmed().isEmpty())
        return current;
    const QUrl url = kind == Kind::FtpOrigin ? ftpOrigin(text, current) : webUrl(text, kind == Kind::WebPage);
    if (url.isValid())
        return url;
    // The text itself is not logged: it may hold a password.
    if (kind == Kind::FtpOrigin)
        qWarning("ServerConfig: ignoring %s: not an ftp origin", source);
    else
        qWarning("ServerConfig: ignoring %s: not an https %s (plain http only to 127.0.0.1, localhost or ::1)", source,
                 kind == Kind::WebPage ? "address" : "origin");
    return current;
}

} // namespace

const char* ServerConfig::settingKey(Server server)
{
    return *entry(server).setting;
}

const char* ServerConfig::environmentVariable(Server server)
{
    return *entry(server).environment;
}

ServerConfig::ServerConfig()
{
    for (int i = 0; i < kServerCount; ++i)
        m_origins[i] = QUrl(QString::fromLatin1(kEntries[i].fallback), QUrl::StrictMode);
}

ServerConfig ServerConfig::load(const QSettings* settings)
{
    ServerConfig config;
    for (int i = 0; i < kServerCount; ++i) {
        const Entry& e = kEntries[i];
        QUrl& origin = config.m_origins[i];
        if (settings)
            origin = applyOverride(origin, settings->value(QLatin1String(*e.setting)).toString(), *e.setting, e.kind);
        origin = applyOverride(origin, qEnvironmentVariable(*e.environment), *e.environment, e.kind);
    }
    return config;
}
