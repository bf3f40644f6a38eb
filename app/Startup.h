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

// What the start decided about the web engine's environment, told in the
// log once the log file is open (logWebEngineEnvironment).
struct WebEngineEnvironment
{
    // The effective user is root: the engine's sandbox cannot start then,
    // and without it the engine ends the program at its first page.
    bool sandboxOffForRoot = false;
    // The display has no GPU (Xvfb, a virtual desktop): the engine renders
    // in software from the start, as the tests run it, instead of failing
    // its GPU process first.
    bool softwareRendering = false;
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
// display without a GPU such as Xvfb; true when there is no X display to ask
// (another platform decides for itself).
bool displayHasGpu(const DisplayConnection& display);

// The tabs' pages start the program's navigations themselves (faster: the
// page's renderer stays). Without a gesture of the reader in the page, the
// web engine would mark every page so left as one that back and forward
// skip; its "HistoryManipulationIntervention" is turned off before it starts.
// As root the sandbox is turned off ("QTWEBENGINE_DISABLE_SANDBOX"); on a
// display without a GPU the engine gets "--disable-gpu", and Qt Quick's text
// glyph caches grow by upload (kGlyphCacheUploadVariable set to 1 unless
// set already).
extern const char kGlyphCacheUploadVariable[]; // "QML_USE_GLYPHCACHE_WORKAROUND"
WebEngineEnvironment setWebEngineSwitches(const DisplayConnection& display);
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
