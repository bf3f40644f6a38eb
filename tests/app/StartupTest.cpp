// The start's steps that run in process: arguments, attributes, the
// scheme, the guard around main's block, the crash-report switch.
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "core/Exception.h"
#include "pages/TarnolixScheme.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <stdexcept>

namespace {

using tarnolix::test::MessageLog;

TEST(ProgramArgumentsTest, AppendsSmoothScrollingLast)
{
    char program[] = "/opt/tarnolix/tarnolix";
    char option[] = "--SENDREPORT";
    char* argv[] = {program, option, nullptr};
    ProgramArguments arguments(2, argv);

    EXPECT_EQ(arguments.count(), 3);
    const std::vector<const char*> entries = arguments.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[0], program);
    EXPECT_STREQ(entries[1], option);
    EXPECT_STREQ(entries[2], "--enable-smooth-scrolling");
    EXPECT_EQ(arguments.vector()[3], nullptr);
}

TEST(ProgramArgumentsTest, TheApplicationSeesTheAppendedArgument)
{
    EXPECT_EQ(QCoreApplication::arguments().constLast(), QStringLiteral("--enable-smooth-scrolling"));
}

TEST(StartupTest, AttributesInTheirOrder)
{
    using Attributes = QVector<Qt::ApplicationAttribute>;
    EXPECT_EQ(applicationAttributes(false),
              (Attributes{Qt::AA_DisableHighDpiScaling, Qt::AA_UseHighDpiPixmaps, Qt::AA_ShareOpenGLContexts}));
    EXPECT_EQ(applicationAttributes(true), (Attributes{Qt::AA_UseOpenGLES, Qt::AA_DisableHighDpiScaling,
                                                       Qt::AA_UseHighDpiPixmaps, Qt::AA_ShareOpenGLContexts}));
    // The test main started as main does, with "useOpenGLES" false.
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_UseOpenGLES));
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling));
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
}

TEST(StartupTest, NamesPlaceTheSettings)
{
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Tarnolix"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tarnolix"));
    EXPECT_EQ(QCoreApplication::organizationDomain(), QStringLiteral("tarnolix.invalid"));
    const QString settingsFile = tarnolix::test::app().settings()->fileName();
    EXPECT_EQ(settingsFile, tarnolix::test::appTestRoot() + QStringLiteral("/config/Tarnolix/Tarnolix.conf"));
}

TEST(StartupTest, SchemeIsRegisteredBeforeTheWebEngine)
{
    const QWebEngineUrlScheme scheme = QWebEngineUrlScheme::schemeByName(QByteArrayLiteral("tarnolix"));
    EXPECT_EQ(scheme.name(), QByteArrayLiteral("tarnolix"));
    EXPECT_EQ(scheme.syntax(), QWebEngineUrlScheme::Syntax::Host);
    EXPECT_EQ(scheme.defaultPort(), int(QWebEngineUrlScheme::PortUnspecified));
    EXPECT_EQ(int(scheme.flags()), 0x87);
}

TEST(StartupTest, WebEngineSwitchesDisableTheHistoryInterventionKeepingTheOthers)
{
    const QByteArray f = QByteArrayLiteral("HistoryManipulationIntervention");
    const struct
    {
        const char* switches;
        const char* expected;
    } rows[] = {
        {"", "--disable-features=HistoryManipulationIntervention"},
        {"--disable-gpu", "--disable-gpu --disable-features=HistoryManipulationIntervention"},
        {"--disable-features=A --disable-gpu", "--disable-features=A,HistoryManipulationIntervention --disable-gpu"},
        {"--disable-features=A,HistoryManipulationIntervention", "--disable-features=A,HistoryManipulationIntervention"},
        {"--disable-features=", "--disable-features=HistoryManipulationIntervention"},
        {"--enable-features=B", "--enable-features=B --disable-features=HistoryManipulationIntervention"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(withDisabledWebEngineFeature(row.switches, f), QByteArray(row.expected)) << row.switches;
    // The program's own start has set them for its web engine.
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("HistoryManipulationIntervention"));
}

// Only llvmpipe from before Mesa 25.0 reads other contexts' scenes
// unlocked; a version that names no Mesa release is taken for one.
TEST(StartupTest, SceneBlocksAreHeldOnlyForAnLlvmpipeThatWalksScenesUnlocked)
{
    const struct
    {
        const char* renderer;
        const char* version;
        bool expected;
    } rows[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 22.3.6", true},
        {"llvmpipe (LLVM 17.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 24.3.4-1", true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 25.0.7-2~bpo12+1", false},
        {"llvmpipe (LLVM 19.1.7, 256 bits)", "4.5 (Compatibility Profile) Mesa 26.0.0-devel", false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "3.1 Mesa 9.2", true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) NotMesa 30.1", true},
        {"softpipe", "3.3 (Compatibility Profile) Mesa 22.3.6", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", "4.6 (Compatibility Profile) Mesa 22.3.6",
         false},
        {"", "", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(softwareRendererReadsScenesUnlocked({row.renderer, row.version}), row.expected)
            << row.renderer << " / " << row.version;
}

// The engine's path: the reader's switch wins, then no GL, then a display
// or renderer without a GPU.
TEST(StartupTest, CompositingPathFollowsTheDisplayTheRendererAndTheReader)
{
    using C = WebEngineCompositing;
    const struct
    {
        bool direct;
        const char* renderer;
        const char* switches;
        C expected;
    } rows[] = {
        {true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", "", C::Gpu},
        {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "--enable-logging", C::Gpu},
        {true, "llvmpipe (LLVM 15.0.6, 256 bits)", "", C::SoftwareGl},
        {true, "softpipe", "", C::SoftwareGl},
        {true, "Software Rasterizer", "", C::SoftwareGl},
        {true, "SWRAST", "", C::SoftwareGl},
        {false, "NVIDIA GeForce GTX 1060/PCIe/SSE2", "", C::SoftwareGl},
        {false, "", "", C::Software},
        {true, "", "", C::Software},
        {false, "llvmpipe (LLVM 15.0.6, 256 bits)", "--disable-gpu", C::Software},
        {true, "AMD Radeon RX 6600", "--enable-logging  --disable-gpu-compositing", C::Software},
        // A word that only starts like the switch is another switch.
        {true, "llvmpipe", "--disable-gpu-vsync", C::SoftwareGl},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(chooseWebEngineCompositing(row.direct, row.renderer, row.switches), row.expected)
            << row.renderer << " / " << row.switches;
    }
}

// Once QTWEBENGINE_CHROMIUM_FLAGS is set the engine reads no switch from the
// arguments: the program's own go into the variable, the reader's stay.
TEST(StartupTest, TheEngineGetsTheProgramsSwitchesBesideTheReaders)
{
    using C = WebEngineCompositing;
    const QByteArray h = QByteArrayLiteral("--disable-features=HistoryManipulationIntervention");
    const QByteArray s = QByteArrayLiteral("--enable-smooth-scrolling");
    const struct
    {
        const char* switches;
        C compositing;
        QByteArray expected;
    } rows[] = {
        {"", C::Gpu, h + ' ' + s},
        {"", C::SoftwareGl, h + ' ' + s + " --ignore-gpu-blocklist --disable-gpu-rasterization"},
        {"--disable-gpu", C::Software, "--disable-gpu " + h + ' ' + s},
        // The reader's own switches stay where they were, none twice.
        {"--enable-smooth-scrolling --ignore-gpu-blocklist", C::SoftwareGl,
         "--enable-smooth-scrolling --ignore-gpu-blocklist " + h + " --disable-gpu-rasterization"},
        {"--disable-features=Foo --enable-smooth-scrolling", C::Gpu, "--disable-features=Foo,HistoryManipulationIntervention " + s},
    };
    for (const auto& row : rows)
        EXPECT_EQ(webEngineSwitches(row.switches, row.compositing), row.expected) << row.switches;
    // The program's own start has set them for its web engine.
    const QByteArray set = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_TRUE(set.split(' ').contains(h)) << set.constData();
    EXPECT_TRUE(set.split(' ').contains(s)) << set.constData();
    EXPECT_FALSE(set.split(' ').contains("--disable-gpu")) << set.constData();
}

// The start probes the display for a GPU over a connection it keeps until
// the application has its own: an X server that resets when its last client
// leaves (Xvfb) would reset in between, and the application wait for it.
TEST(StartupTest, TheDisplayProbeLeavesItsConnectionOpen)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // This test program runs offscreen; the probe asks the X display itself.
    const bool platformSet = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const auto restorePlatform = [&] {
        if (platformSet)
            qputenv("QT_QPA_PLATFORM", platform);
        else
            qunsetenv("QT_QPA_PLATFORM");
    };
    qunsetenv("QT_QPA_PLATFORM");
    const DisplayConnection display;
    restorePlatform();
    ASSERT_NE(display.get(), nullptr);

    const WebEngineEnvironment environment = prepareWebEngineEnvironment(display);

    EXPECT_EQ(xcb_connection_has_error(display.get()), 0);
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(display.get(), xcb_get_input_focus(display.get()), nullptr);
    EXPECT_NE(reply, nullptr) << "the probe's connection no longer answers";
    std::free(reply);
    EXPECT_EQ(environment.directRendering, displayHasGpu(display));

    // Another platform, or no display: nothing to ask, a GPU assumed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const DisplayConnection none;
    restorePlatform();
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_TRUE(displayHasGpu(none));
}

TEST(StartupTest, NotTheCrashReportSender)
{
    EXPECT_FALSE(crashReportModeRequested());
}

// What leaves main's protected block: exit code, log line, message box.
TEST(StartupTest, ExceptionsReachingMainBecomeExitCodes)
{
    struct Case
    {
        const char* name;
        std::function<int()> block;
        int code;
        QString log;
        QStringList shown;
    };
    const Case cases[] = {
        {"normal end", [] { return 7; }, 7, QString(), {}},
        {"program exception", []() -> int { throw Exception(QStringLiteral("Приложение уже запущено!")); }, -2,
         QStringLiteral("main: Error: Приложение уже запущено!"), {QStringLiteral("Приложение уже запущено!")}},
        {"standard exception", []() -> int { throw std::runtime_error("disk full"); }, -3,
         QStringLiteral("main: Unknown exception: disk full"), {QStringLiteral("disk full")}},
        {"anything else", []() -> int { throw 42; }, -4, QStringLiteral("main: Unknown exception"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        QStringList shown;
        EXPECT_EQ(runGuarded(c.block, [&](const QString& text) { shown.append(text); }), c.code);
        EXPECT_EQ(shown, c.shown);
        const QStringList expectedLog = c.log.isEmpty() ? QStringList() : QStringList{c.log};
        EXPECT_EQ(log.texts(QtCriticalMsg), expectedLog);
    }
}

} // namespace
