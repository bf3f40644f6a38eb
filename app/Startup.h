#pragma once
// The program's start, in steps that main (app/main.cpp) and the in-process
// tests share, so both build the same application object the same way.

#include <QByteArray>
#include <QString>
#include <QVector>
#include <Qt>

#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;

class EngineLogWatch;
class LocationInfo;
class QObject;
class QQmlApplicationEngine;
class Settings;
class Tarnolix;

// The process's malloc arenas, limited to kAllocatorArenas: glibc gives a
// thread that meets another in the allocator an arena of its own, up to
// eight per core, and what a thread frees stays in its arena for that
// arena's later allocations. The program's many workers (index writers and
// their merges, the update's parse threads, the search and network
// workers) would each keep their own peak's free pages. Called first by
// ProgramStart, and by any other executable that runs the program's workers,
// before a thread starts.
constexpr int kAllocatorArenas = 2;
void limitAllocatorArenas();

// The argument the web engine reads for smooth scrolling; always last.
extern const char kSmoothScrollingArgument[]; // "--enable-smooth-scrolling"

// argv with kSmoothScrollingArgument appended (and a closing null pointer);
// count() is argc + 1 and is handed to the application object by reference.
class ProgramArguments
{
public:
    ProgramArguments(int argc, char** argv);

    int& count() { return m_count; }
    char** vector() { return m_vector.data(); }
    // The entries, the appended one included.
    std::vector<const char*> entries() const;

private:
    std::vector<char*> m_vector;
    int m_count;
};

// The web engine's switches ("QTWEBENGINE_CHROMIUM_FLAGS") with `feature`
// among the disabled features: added to a "--disable-features=" switch that
// is there, or as one of its own; the other switches are kept as they are.
QByteArray withDisabledWebEngineFeature(const QByteArray& switches, const QByteArray& feature);

// `switches` with `word` added as a switch of its own unless it is there.
QByteArray withWebEngineSwitch(const QByteArray& switches, const QByteArray& word);

// How the web engine composites its pages.
enum class WebEngineCompositing {
    // With GL on the display's GPU.
    Gpu,
    // With GL through a software renderer (Mesa's llvmpipe): where there is
    // no usable GPU. The engine's own software output device is avoided: in
    // Qt WebEngine 5.15 its frame swap and the scene graph's reading of a
    // frame take the same two locks in opposite orders and can freeze.
    SoftwareGl,
    // In software, as the reader's "--disable-gpu" asks, or without any GL.
    Software,
};

// What the start decided about the web engine's environment, told in the
// log once the log file is open (logWebEngineEnvironment).
struct WebEngineEnvironment
{
    // The effective user is root: the engine's sandbox cannot start then,
    // and without it the engine ends the program at its first page.
    bool sandboxOffForRoot = false;
    // The X display offers direct rendering (DRI3 or DRI2).
    bool directRendering = true;
    // GL_RENDERER and GL_VERSION of Qt's own GL context; empty when none
    // could be made.
    QByteArray glRenderer;
    QByteArray glVersion;
    // The reader's QTWEBENGINE_CHROMIUM_FLAGS turn the GPU off.
    bool gpuDisabledBySwitch = false;
    // The renderer is an llvmpipe that walks other contexts' scenes
    // unlocked, so its freed scene blocks are held back from reuse
    // (SceneBlocks::keepFreed).
    bool sceneBlocksHeld = false;
    WebEngineCompositing compositing = WebEngineCompositing::Gpu;
};

// A connection to the X display in DISPLAY, closed when this goes; none when
// there is no X display to ask (another platform, or the display refused).
class DisplayConnection
{
public:
    DisplayConnection();
    ~DisplayConnection();

    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    xcb_connection_t* get() const { return m_connection; }

private:
    xcb_connection_t* m_connection = nullptr;
};

// Whether the X display offers direct rendering (DRI3 or DRI2): false for a
// display without a GPU such as Xvfb, VNC or xrdp; true when there is no X
// display to ask (another platform decides for itself).
bool displayHasGpu(const DisplayConnection& display);

// Whether a GL_RENDERER names a software rasteriser (llvmpipe, softpipe,
// swrast and the like).
bool isSoftwareGlRenderer(const QByteArray& renderer);

struct GlStrings
{
    QByteArray renderer;
    QByteArray version;
};

// GL_RENDERER and GL_VERSION of Qt's GL context (the shared one the web
// engine will use, else a new one), read on an offscreen surface; empty when
// there is none. Needs the application object.
GlStrings currentGlStrings();

// Whether the GL is Mesa's llvmpipe from before Mesa 25.0, whose contexts
// read each other's scenes without the scene's lock (see
// platform/SceneBlocks.h). A version string that names no Mesa release
// counts as such an llvmpipe.
bool softwareRendererReadsScenesUnlocked(const GlStrings& gl);

// Whether the engine's switches turn its GPU off ("--disable-gpu" or
// "--disable-gpu-compositing" as a switch of its own).
bool switchesDisableGpu(const QByteArray& switches);

// The path the engine takes: the reader's "--disable-gpu" (or
// "--disable-gpu-compositing") in `readerSwitches` wins; no GL context means
// software; no direct rendering or a software GL renderer means GL through
// the software renderer.
WebEngineCompositing chooseWebEngineCompositing(bool directRendering, const QByteArray& glRenderer,
                                                const QByteArray& readerSwitches);

// The switches the engine gets ("QTWEBENGINE_CHROMIUM_FLAGS"): the reader's,
// then the program's. Once that variable is set the engine reads no switch
// from the arguments, so kSmoothScrollingArgument is repeated here. The
// tabs' pages start the program's navigations themselves (faster: the
// page's renderer stays); without a gesture of the reader in the page, the
// engine would mark every page so left as one that back and forward skip:
// its "HistoryManipulationIntervention" is turned off. GL through a software
// renderer needs "--ignore-gpu-blocklist" (the engine's list would otherwise
// send such a renderer to its software output device) and keeps the pages'
// rasterisation on the processor ("--disable-gpu-rasterization").
QByteArray webEngineSwitches(const QByteArray& readerSwitches, WebEngineCompositing compositing);

// The environment before the engine starts, in two steps. Before the
// application object: as root the sandbox is turned off
// ("QTWEBENGINE_DISABLE_SANDBOX") and the display is asked for direct
// rendering. After it, before any web view or profile exists: Qt's GL
// renderer is read, the path chosen and the switches set; without a GPU Qt
// Quick's text glyph caches grow by upload (kGlyphCacheUploadVariable set to
// 1 unless set already).
extern const char kGlyphCacheUploadVariable[]; // "QML_USE_GLYPHCACHE_WORKAROUND"
WebEngineEnvironment prepareWebEngineEnvironment(const DisplayConnection& display);
void setWebEngineSwitches(WebEngineEnvironment& environment);
void logWebEngineEnvironment(const WebEngineEnvironment& environment);

// Organisation "Tarnolix", application "Tarnolix", domain "tarnolix.invalid":
// they place the settings file (~/.config/Tarnolix/Tarnolix.conf).
void setApplicationNames();

// The Qt attributes of the start, in the order they are set: OpenGL ES only
// when asked for, then always no Qt high-DPI scaling (the interface scales
// itself), high-DPI pixmaps and shared OpenGL contexts.
QVector<Qt::ApplicationAttribute> applicationAttributes(bool useOpenGLES);
void setApplicationAttributes(const Settings& settings);

// Steps 1 to 7 of the start: names, settings, attributes, the "tarnolix"
// scheme, the web engine, then the application object. The objects live as
// long as this; they go in reverse order (application object, settings).
class ProgramStart
{
public:
    ProgramStart(int argc, char** argv);
    ~ProgramStart();

    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    ProgramArguments& arguments() { return m_arguments; }
    Settings& settings() { return *m_settings; }
    Tarnolix& app() { return *m_app; }
    const WebEngineEnvironment& webEngineEnvironment() const { return m_webEngine; }

private:
    ProgramArguments m_arguments;
    WebEngineEnvironment m_webEngine;
    // Where the engine composites with GL: hears it fall back to software.
    std::unique_ptr<EngineLogWatch> m_engineLog;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Tarnolix> m_app;
};

// The start's log lines: the build with the arguments, the settings file,
// the data locations.
void logStartup(const ProgramArguments& arguments, const Settings& settings, const LocationInfo& locations);

// Whether the program was started as the crash-report sender ("--SENDREPORT").
bool crashReportModeRequested();

// Deletes, now, the web views of an unloaded part of the interface: those
// under the program's windows that no longer belong to a window's scene. An
// unloaded item is deleted on a later turn and its QML context is dropped
// before its children go; a view still owing a page's answer to a script
// then gets the answer without an engine (see QmlEngineDeleter).
void deleteUnloadedWebViews();

// Deletes, now, the web views under `root` (a closed tab, out of its window
// and not yet deleted), for the same reason.
void deleteWebViewsOf(QObject* root);

// Deletes a QML engine after the web views of its windows. A view that goes
// with its window finds its QML context already gone; a page's answer to a
// script that the view's end still delivers then crashes the web engine's
// callback, which asks that context for its engine.
struct QmlEngineDeleter
{
    void operator()(QQmlApplicationEngine* engine) const;
};
using QmlEnginePtr = std::unique_ptr<QQmlApplicationEngine, QmlEngineDeleter>;

// The QML engine of the program with everything its interface needs before
// the root file loads: image provider, fonts, meta types, the module
// "Tarnolix" and the re-translation on every change of the interface language.
QmlEnginePtr createQmlEngine(Tarnolix& app);

// Runs `block` and turns an exception that leaves it into main's exit code,
// logged critical: the program's Exception -2 and any other standard
// exception -3, each shown with `showMessage`; anything else -4, not shown.
int runGuarded(const std::function<int()>& block, const std::function<void(const QString&)>& showMessage);

// The message box of an exception that reaches main.
void showStartupError(const QString& text);
