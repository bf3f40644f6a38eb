#include "core/ServerConfig.h"

#include "tests/core/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SettingsSandbox.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

using Server = ServerConfig::Server;

const Server kAll[] = {Server::Api,        Server::Images,  Server::Statistics, Server::CrashReport,
                       Server::UpdateList, Server::WebSite, Server::AiChat,     Server::Translator,
                       Server::UpdateDownload};

class ServerConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { unsetAll(); }
    void TearDown() override { unsetAll(); }

    static void unsetAll()
    {
        for (Server server : kAll)
            qunsetenv(ServerConfig::environmentVariable(server));
    }

    tarnolix::test::SettingsSandbox m_sandbox;
    QSettings m_settings;
};

TEST_F(ServerConfigTest, DefaultsLieUnderTheInvalidDomain)
{
    const struct
    {
        Server server;
        const char* setting;
        const char* environment;
        const char* origin;
    } expected[] = {
        {Server::Api, "Servers/api", "TARNOLIX_API_URL", "https://api.tarnolix.invalid"},
        {Server::Images, "Servers/images", "TARNOLIX_IMAGES_URL", "https://images.tarnolix.invalid"},
        {Server::Statistics, "Servers/statistics", "TARNOLIX_STATISTICS_URL", "https://statistics.tarnolix.invalid"},
        {Server::CrashReport, "Servers/crashReport", "TARNOLIX_CRASH_REPORT_URL",
         "ftp://tarnolix:reportbox@reports.tarnolix.invalid:21"},
        {Server::UpdateList, "Servers/updateList", "TARNOLIX_UPDATE_LIST_URL", "https://update.tarnolix.invalid"},
        {Server::WebSite, "Servers/webSite", "TARNOLIX_WEB_SITE_URL", "https://tarnolix.invalid"},
        {Server::AiChat, "Servers/aiChat", "TARNOLIX_AI_CHAT_URL", "https://ai.tarnolix.invalid"},
        {Server::Translator, "Servers/translator", "TARNOLIX_TRANSLATOR_URL", "https://translate.tarnolix.invalid/"},
        {Server::UpdateDownload, "Servers/updateDownload", "TARNOLIX_UPDATE_DOWNLOAD_URL",
         "https://download.tarnolix.invalid"},
    };
    const ServerConfig defaults;
    const ServerConfig loaded = ServerConfig::load(nullptr);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.setting);
        EXPECT_STREQ(ServerConfig::settingKey(e.server), e.setting);
        EXPECT_STREQ(ServerConfig::environmentVariable(e.server), e.environment);
        EXPECT_EQ(defaults.origin(e.server).toString(), e.origin);
        EXPECT_EQ(loaded.origin(e.server), defaults.origin(e.server));
    }
    EXPECT_EQ(defaults.apiOrigin().toString() + "/user", "https://api.tarnolix.invalid/user");
}

// Each origin reads its own setting and variable, not a neighbour's.
TEST_F(ServerConfigTest, EveryOriginTakesItsOwnOverrides)
{
    for (int i = 0; i < ServerConfig::kServerCount; ++i) {
        const Server server = kAll[i];
        const QString scheme = server == Server::CrashReport ? "ftp" : "http";
        m_settings.setValue(ServerConfig::settingKey(server), QString("%1://127.0.0.1:%2").arg(scheme).arg(1000 + i));
        if (i % 2 == 0)
            qputenv(ServerConfig::environmentVariable(server), QString("%1://localhost:%2").arg(scheme).arg(2000 + i).toUtf8());
    }
    const ServerConfig config = ServerConfig::load(&m_settings);
    for (int i = 0; i < ServerConfig::kServerCount; ++i) {
        const QUrl url = config.origin(kAll[i]);
        SCOPED_TRACE(ServerConfig::settingKey(kAll[i]));
        EXPECT_EQ(url.host(), i % 2 == 0 ? "localhost" : "127.0.0.1");
        EXPECT_EQ(url.port(), i % 2 == 0 ? 2000 + i : 1000 + i);
    }
    EXPECT_EQ(config.apiOrigin().port(), 2000);
    EXPECT_EQ(config.imagesOrigin().port(), 1001);
    EXPECT_EQ(config.statisticsOrigin().port(), 2002);
    EXPECT_EQ(config.crashReportOrigin().port(), 1003);
    EXPECT_EQ(config.updateListOrigin().port(), 2004);
    EXPECT_EQ(config.webSiteOrigin().port(), 1005);
    EXPECT_EQ(config.aiChatOrigin().port(), 2006);
    EXPECT_EQ(config.translatorUrl().port(), 1007);
    EXPECT_EQ(config.updateDownloadOrigin().port(), 2008);
}

TEST_F(ServerConfigTest, WebOriginOverrides)
{
    const QString fallback = ServerConfig().apiOrigin().toString();
    const QByteArray env = ServerConfig::kApiEnvironment;
    const struct
    {
        const char* setting;
        const char* environment;
        QString expected;
        int warnings;
    } cases[] = {
        {"http://127.0.0.1:8080", "", "http://127.0.0.1:8080", 0},
        {" http://localhost:8080/ ", "", "http://localhost:8080", 0},
        {"http://[::1]:9", "", "http://[::1]:9", 0},
        {"HTTPS://API.Example.ORG:8443", "", "https://api.example.org:8443", 0},
        {"https://127.0.0.1:8443", "", "https://127.0.0.1:8443", 0},
        {"https://api.example.org", "http://127.0.0.1:1", "http://127.0.0.1:1", 0},
        {"", "", fallback, 0},
        // Unusable overrides are ignored, each on its own.
        {"http://api.example.org", "", fallback, 1},
        {"http://127.0.0.2:8080", "", fallback, 1},
        {"http://127.0.0.1.example.org", "", fallback, 1},
        {"https://user:secret@api.example.org", "", fallback, 1},
        {"https://api.example.org/v1", "", fallback, 1},
        {"https://api.example.org/?x=1", "https://api.example.org/#top", fallback, 2},
        {"ftp://127.0.0.1", "127.0.0.1:8080", fallback, 2},
        {"https://", "not a url", fallback, 2},
        {"https://api.example.org:99999", "", fallback, 1},
        {"http://api.example.org", "http://localhost:7", "http://localhost:7", 1},
        {"http://localhost:7", "http://api.example.org", "http://localhost:7", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " / " + c.environment);
        m_settings.setValue(ServerConfig::kApiSetting, QString::fromUtf8(c.setting));
        qputenv(env.constData(), c.environment);
        LogCapture log;
        EXPECT_EQ(ServerConfig::load(&m_settings).apiOrigin().toString(), c.expected);
        const QStringList warnings = log.warnings();
        EXPECT_EQ(warnings.size(), c.warnings) << warnings.join('\n').toStdString();
        for (const QString& warning : warnings) {
            EXPECT_TRUE(warning.contains("Servers/api") || warning.contains("TARNOLIX_API_URL")) << warning.toStdString();
            EXPECT_FALSE(warning.contains("secret")) << "an override may hold a password";
        }
    }
}

// The translator is a page, so a path is part of it.
TEST_F(ServerConfigTest, TranslatorAddressKeepsItsPath)
{
    const QString fallback = ServerConfig().translatorUrl().toString();
    const struct
    {
        const char* setting;
        QString expected;
    } cases[] = {
        {"http://127.0.0.1:5/translate", "http://127.0.0.1:5/translate"},
        {"https://translate.example.org", "https://translate.example.org/"},
        {"https://translate.example.org/?sl=auto", fallback},
        {"http://translate.example.org/", fallback},
    };
    for (const auto& c : cases) {
        m_settings.setValue(ServerConfig::kTranslatorSetting, QString::fromUtf8(c.setting));
        LogCapture log;
        EXPECT_EQ(ServerConfig::load(&m_settings).translatorUrl().toString(), c.expected) << c.setting;
    }
}

TEST_F(ServerConfigTest, CrashReportOriginFromDefaultSettingAndEnvironment)
{
    const QByteArray env = ServerConfig::kCrashReportEnvironment;
    const QUrl fallback = ServerConfig().crashReportOrigin();
    EXPECT_EQ(fallback.toString(), "ftp://tarnolix:reportbox@reports.tarnolix.invalid:21");

    const struct
    {
        QString setting;
        QString environment;
        QString expected;
    } cases[] = {
        {"ftp://127.0.0.1:2121", "", "ftp://tarnolix:reportbox@127.0.0.1:2121"},
        {"ftp://u:p@127.0.0.1", "", "ftp://u:p@127.0.0.1:21"},
        {"ftp://127.0.0.1:2121", "ftp://other:secret@localhost:21", "ftp://other:secret@localhost:21"},
        {"ftp://127.0.0.1:2121/", "ftp://localhost:9", "ftp://tarnolix:reportbox@localhost:9"},
        // Unusable overrides are ignored, each on its own.
        {"http://127.0.0.1:2121", "", fallback.toString()},
        {"ftp://127.0.0.1/Reports", "ftp://", fallback.toString()},
        {"not a url", "ftp://localhost:9", "ftp://tarnolix:reportbox@localhost:9"},
        {"ftp://127.0.0.1:2121", "ftp://h?x=1", "ftp://tarnolix:reportbox@127.0.0.1:2121"},
    };
    for (const auto& c : cases) {
        m_settings.setValue(QLatin1String(ServerConfig::kCrashReportSetting), c.setting);
        qputenv(env.constData(), c.environment.toUtf8());
        LogCapture log;
        EXPECT_EQ(ServerConfig::load(&m_settings).crashReportOrigin().toString(), c.expected)
            << c.setting.toStdString() << " / " << c.environment.toStdString();
    }
}

} // namespace
