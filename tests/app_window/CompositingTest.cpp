// The web engine's compositing path as the start chose it for this display:
// under Xvfb (no direct rendering, Mesa's software GL) the engine composites
// with GL through the software renderer, never with its software output
// device. The engine's own GPU page says what it does.
#include "app/EngineLogWatch.h"
#include "app/Startup.h"
#include "platform/SceneBlocks.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using tarnolix::test::QmlWindow;
using tarnolix::test::runScriptInRoot;
using tarnolix::test::waitUntil;

const char kGpuPageWindow[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QtWebEngine 1.10

Window {
    id: root
    width: 800
    height: 600
    property var lastResult
    property int results: 0
    property alias view: view
    function run(script) {
        view.runJavaScript(script, function (result) {
            root.lastResult = result
            root.results += 1
        })
    }
    WebEngineView {
        id: view
        anchors.fill: parent
        profile: WebEngineProfile { offTheRecord: true }
    }
}
)";

// The page's text, its shadow trees included (the GPU page draws in them).
const char kPageText[] = R"(
(function text(node) {
    let out = '';
    for (const child of node.childNodes) {
        if (child.nodeType === Node.TEXT_NODE)
            out += child.textContent;
        else
            out += ' ' + text(child);
        if (child.shadowRoot)
            out += ' ' + text(child.shadowRoot);
    }
    return out;
})(document.documentElement).replace(/\s+/g, ' ')
)";

TEST(CompositingTest, WithoutAGpuTheEngineCompositesWithGlThroughTheSoftwareRenderer)
{
    const QByteArray switches = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_TRUE(switches.split(' ').contains("--ignore-gpu-blocklist")) << switches.constData();
    EXPECT_FALSE(switches.split(' ').contains("--disable-gpu")) << switches.constData();
    EXPECT_TRUE(switches.split(' ').contains("--enable-smooth-scrolling")) << switches.constData();
    EXPECT_TRUE(switches.split(' ').contains("--disable-gpu-rasterization")) << switches.constData();
    const QByteArray renderer = currentGlStrings().renderer;
    EXPECT_TRUE(isSoftwareGlRenderer(renderer)) << renderer.constData();

    QmlWindow window;
    ASSERT_TRUE(window.loadData(kGpuPageWindow));
    ASSERT_TRUE(window.show());
    EXPECT_EQ(window.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    QObject* view = window.window()->property("view").value<QObject*>();
    view->setProperty("url", QUrl(QStringLiteral("chrome://gpu")));

    // The page fills its sections one after another: the engine's command
    // line (version information) can come well after the feature status.
    QString text;
    waitUntil(
        [&] {
            text = runScriptInRoot(window.window(), QString::fromLatin1(kPageText)).toString();
            return text.contains(QLatin1String("Compositing:")) && text.contains(QLatin1String("--enable-smooth-scrolling"));
        },
        30000);
    ASSERT_TRUE(text.contains(QLatin1String("Compositing:"))) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Compositing: Hardware accelerated"))) << text.left(4000).toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Compositing: Software only"))) << text.left(4000).toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Rasterization: Software only"))) << text.left(4000).toStdString();
    // The engine's own command line carries the program's switches.
    EXPECT_TRUE(text.contains(QLatin1String("--enable-smooth-scrolling"))) << text.left(4000).toStdString();
    EXPECT_FALSE(window.pageScreenshot(QStringLiteral("compositing-gpu-page")).isEmpty());
}

// The start held llvmpipe's freed scene blocks back exactly where this
// machine's Mesa reads other contexts' scenes unlocked: a block of their size
// comes from the held pages then, from the C library's allocator otherwise
// (the sanitizers keep their own allocator, and freed memory back with it).
TEST(CompositingTest, TheSoftwareRenderersSceneBlocksAreHeldBackWhereItWalksScenesUnlocked)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator stays the process's";
#else
    const GlStrings gl = currentGlStrings();
    ASSERT_TRUE(gl.renderer.toLower().contains("llvmpipe")) << gl.renderer.constData();
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* block = allocate(SceneBlocks::kBlockSize);
    EXPECT_EQ(SceneBlocks::isHeld(block), softwareRendererReadsScenesUnlocked(gl)) << gl.version.constData();
    std::free(block);
#endif
}

TEST(CompositingTest, TheEnginesGpuFailureLinesAreKnown)
{
    const struct
    {
        const char* line;
        const char* failure;
    } rows[] = {
        {"[1:2:1216/172235.655972:ERROR:viz_main_impl.cc(150)] Exiting GPU process due to errors during "
         "initialization",
         "initialization"},
        {"[1:2:1216/172235.655972:ERROR:gpu_channel_manager.cc(371)] Exiting GPU process because some drivers "
         "can't recover from errors. GPU process will restart shortly.",
         "driver"},
        {"[1:2:1216/172235.655972:ERROR:command_buffer_proxy_impl.cc(141)] ContextResult::kTransientFailure: "
         "Failed to send GpuChannelMsg_CreateCommandBuffer.",
         ""},
        {"Exiting GPU process", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(engineGpuFailure(row.line), QByteArray(row.failure)) << row.line;
}

// The engine writes to standard error as this does: the program hears a
// line that says its GPU failed, whichever way the bytes were cut.
TEST(CompositingTest, AFallBackToSoftwareAtRunTimeIsLogged)
{
    tarnolix::test::MessageLog log;
    const char first[] = "[1:2:1216/172235.655972:ERROR:viz_main_impl.cc(150)] Exiting GPU process due ";
    const char second[] = "to errors during initialization\n";
    ASSERT_EQ(::write(STDERR_FILENO, first, std::strlen(first)), ssize_t(std::strlen(first)));
    ASSERT_EQ(::write(STDERR_FILENO, second, std::strlen(second)), ssize_t(std::strlen(second)));
    const QString expected =
        QStringLiteral("The web engine's GPU failed (initialization): it composites in software from now on");
    EXPECT_TRUE(waitUntil([&] { return log.contains(QtWarningMsg, expected); }, 10000))
        << log.texts(QtWarningMsg).join('\n').toStdString();
}

// A relay started and never listened to, as when the engine turns out to
// composite in software, goes with its watch: standard error is the file it
// was again, not the relay's pipe.
TEST(CompositingTest, ARelayNeverListenedToGoesWithItsWatch)
{
    struct stat before {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &before), 0);
    auto watch = std::make_unique<EngineLogWatch>();
    ASSERT_TRUE(watch->start());
    struct stat relayed {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &relayed), 0);
    EXPECT_TRUE(S_ISFIFO(relayed.st_mode));
    EXPECT_FALSE(relayed.st_dev == before.st_dev && relayed.st_ino == before.st_ino);
    watch.reset();
    struct stat after {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &after), 0);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

} // namespace
