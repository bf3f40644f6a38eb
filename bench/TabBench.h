#pragma once
// Shared by the benchmarks that drive real tabs of the program: waiting on a
// condition while events run, and the program started in temporary XDG
// folders with a Russian interface around one benchmark run.

#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "core/LocationInfo.h"
#include "tabs/TabStatus.h"
#include "urls/UrlCreator.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QQuickWindow>
#include <QVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class Tarnolix;

namespace bench {

// Waits for events rather than spinning: a busy loop on the GUI thread
// would take its cores from the web engine's processes, on both sides. A
// 1 ms tick wakes the wait for conditions that change without an event.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(1);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs `script` through the bench window's QML function `function` (which
// counts the answers in its property "answers") and waits for its answer.
inline bool runScriptIn(QObject* root, const char* function, const QString& script)
{
    const int before = root->property("answers").toInt();
    QMetaObject::invokeMethod(root, function, Q_ARG(QVariant, script));
    return waitFor([&] { return root->property("answers").toInt() > before; });
}

// Waits until `window` has painted a frame after now.
inline bool painted(QQuickWindow* window)
{
    bool swapped = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window->update();
    const bool done = waitFor([&] { return swapped; });
    QObject::disconnect(connection);
    return done;
}

// The frames the window swaps from reset() on: how many, and how long its
// render thread took from the start of each one's drawing to its swap.
// Without a GPU (Xvfb) the processor draws and copies the whole window at
// every frame, on the cores the web engine's processes use too: a side
// whose window changes more often pays for it in time.
class FrameCost
{
public:
    explicit FrameCost(QQuickWindow* window)
    {
        // Heard on the render thread, where both signals come; the counts
        // are shared with the handlers, which may outlive this object until
        // the window goes.
        QObject::connect(
            window, &QQuickWindow::beforeRendering, window, [counts = m_counts] { counts->start = now(); },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [counts = m_counts] {
                const qint64 start = counts->start.exchange(0);
                if (start == 0)
                    return;
                counts->drawingNs += now() - start;
                ++counts->frames;
            },
            Qt::DirectConnection);
    }
    void reset()
    {
        m_counts->frames = 0;
        m_counts->drawingNs = 0;
    }
    int frames() const { return m_counts->frames; }
    double drawingMs() const { return double(m_counts->drawingNs) / 1e6; }

private:
    struct Counts
    {
        std::atomic<qint64> start{0};
        std::atomic<qint64> drawingNs{0};
        std::atomic<int> frames{0};
    };
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    const std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};

// One line: the p50 of each side's frame count and drawing time a span.
inline void printFrameCosts(const std::vector<double>& oursFrames, const std::vector<double>& oursDrawing,
                            const std::vector<double>& bareFrames, const std::vector<double>& bareDrawing)
{
    std::printf("the window's frames in the span: ours p50 %.0f, their drawing p50 %.2f ms; bare p50 %.0f, their "
                "drawing p50 %.2f ms\n",
                percentiles(oursFrames).p50, percentiles(oursDrawing).p50, percentiles(bareFrames).p50,
                percentiles(bareDrawing).p50);
}

// Opens the tab's new-tab page and waits until it has loaded in `view`, the
// tab's web view, the tab has heard so and shows it, and the window has drawn
// it: a timed opening starts from there, as the reader's starts from the page
// they see. The view says it has loaded a moment before it reports it, and
// the tab shows the new-tab page only once the page has laid itself out; an
// opening before then would count the end of this one's presentation.
inline bool openNewTabPage(TabStatus* tab, QQuickItem* view)
{
    QMetaObject::invokeMethod(tab, "openBasePage");
    waitFor([&] { return view->property("loading").toBool(); }, 2000);
    if (!waitFor([&] {
            return tab->pageStatusType() == UrlCreator::NewTab && !view->property("loading").toBool()
                && !tab->pageLoading() && view->opacity() == 1.0;
        })) {
        std::fprintf(stderr, "the new-tab page did not load\n");
        return false;
    }
    return painted(view->window());
}

// The web engine's environment as the program's start chose it for this
// process (set by runInProgram).
inline WebEngineEnvironment& startEnvironment()
{
    static WebEngineEnvironment environment;
    return environment;
}

// Prints how `window` and the web engine draw, and counts as a goal that it
// is the program's own drawing path: Qt Quick's OpenGL renderer (not the
// software one, which leaves out the tinted icons) and the web engine
// compositing with GL (through the software renderer where there is no
// GPU), as the start chose for both sides alike; in software only where the
// reader's own switches ask for it (scripts/bench's TARNOLIX_BENCH_PATHS
// runs each benchmark that way too, to show what GL costs).
inline bool checkDrawingPath(QQuickWindow* window)
{
    const QSGRendererInterface* renderer = window->rendererInterface();
    const bool openGl = renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL;
    const WebEngineEnvironment& environment = startEnvironment();
    const WebEngineCompositing compositing = environment.compositing;
    const char* engine = compositing == WebEngineCompositing::Gpu          ? "GL on the GPU"
                         : compositing == WebEngineCompositing::SoftwareGl ? "GL through the software renderer"
                                                                           : "in software";
    const QByteArray loop = qgetenv("QSG_RENDER_LOOP");
    std::printf("drawing: Qt Quick's %s renderer (render loop %s), the web engine compositing %s, both sides\n",
                openGl ? "OpenGL" : "software", loop.isEmpty() ? "as Qt chooses" : loop.constData(), engine);
    return outcome("drawn on the program's own path (Qt Quick's OpenGL renderer, the engine compositing with GL "
                   "unless the reader's switches turn the GPU off)",
                   openGl && (compositing != WebEngineCompositing::Software || environment.gpuDisabledBySwitch));
}

inline bool makeXdgFolders(const QString& root)
{
    const std::pair<const char*, const char*> folders[] = {{"config", "XDG_CONFIG_HOME"},
                                                           {"data", "XDG_DATA_HOME"},
                                                           {"cache", "XDG_CACHE_HOME"},
                                                           {"state", "XDG_STATE_HOME"},
                                                           {"runtime", "XDG_RUNTIME_DIR"}};
    for (const auto& [name, variable] : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        if (!QDir().mkpath(path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
    return true;
}

// As a sign-in does: the bench account's half of the text key, then its
// library, and the program's start on it.
inline void openBenchAccount(Tarnolix& app)
{
    const QString account = QStringLiteral("bench@tarnolix.invalid");
    app.cipherKeyPair().setKeyFromString(account);
    app.locationInfo()->selectAccountLibrary(account);
    app.tarnolixStartup(std::this_thread::get_id());
}

// The program made as main makes it, in fresh XDG folders, then `run`.
inline int runInProgram(int argc, char** argv, const std::function<int(Tarnolix&)>& run)
{
    QTemporaryDir root;
    if (!root.isValid() || !makeXdgFolders(root.path())) {
        std::fprintf(stderr, "cannot make the temporary XDG folders\n");
        return 1;
    }
    {
        QSettings settings(root.path() + QStringLiteral("/config/Tarnolix/Tarnolix.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    }
    ProgramStart start(argc, argv);
    startEnvironment() = start.webEngineEnvironment();
    try {
        return run(start.app());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        return 1;
    }
}

} // namespace bench
