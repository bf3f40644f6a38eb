#include "app/Startup.h"

#include "app/ApplicationFonts.h"
#include "app/EngineLogWatch.h"
#include "app/QmlRegistration.h"
#include "app/Tarnolix.h"
#include "app/TintedImageProvider.h"
#include "core/Exception.h"
#include "core/LocationInfo.h"
#include "core/Settings.h"
#include "core/TranslatorMngr.h"
#include "pages/TarnolixScheme.h"
#include "platform/SceneBlocks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtWebEngine>

#include <xcb/xcb.h>

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <exception>
#include <mutex>

#include <unistd.h>

const char kSmoothScrollingArgument[] = "--enable-smooth-scrolling";

ProgramArguments::ProgramArguments(int argc, char** argv)
    : m_count(argc + 1)
{
    m_vector.reserve(std::size_t(argc) + 2);
    m_vector.assign(argv, argv + argc);
    // Qt WebEngine reads its own switches from the application's arguments
    // while QTWEBENGINE_CHROMIUM_FLAGS is unset; webEngineSwitches repeats it.
    m_vector.push_back(const_cast<char*>(kSmoothScrollingArgument));
    m_vector.push_back(nullptr);
}

std::vector<const char*> ProgramArguments::entries() const
{
    return std::vector<const char*>(m_vector.begin(), m_vector.end() - 1);
}

QByteArray withDisabledWebEngineFeature(const QByteArray& switches, const QByteArray& feature)
{
    static const QByteArray disable = QByteArrayLiteral("--disable-features=");
    QList<QByteArray> parts = switches.split(' ');
    for (QByteArray& part : parts) {
        if (!part.startsWith(disable))
            continue;
        const QList<QByteArray> features = part.mid(disable.size()).split(',');
        if (!features.contains(feature))
            part += (features.size() == 1 && features.front().isEmpty() ? QByteArray() : QByteArrayLiteral(",")) + feature;
        return parts.join(' ');
    }
    const QByteArray kept = switches.trimmed();
    return (kept.isEmpty() ? QByteArray() : kept + ' ') + disable + feature;
}

QByteArray withWebEngineSwitch(const QByteArray& switches, const QByteArray& word)
{
    const QByteArray kept = switches.trimmed();
    if (kept.split(' ').contains(word))
        return switches;
    return (kept.isEmpty() ? QByteArray() : kept + ' ') + word;
}

DisplayConnection::DisplayConnection()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsEmpty("DISPLAY") || (!platform.isEmpty() && !platform.startsWith("xcb")))
        return;
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
}

DisplayConnection::~DisplayConnection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool displayHasGpu(const DisplayConnection& display)
{
    xcb_connection_t* connection = display.get();
    if (!connection)
        return true;
    bool direct = false;
    for (const char* name : {"DRI3", "DRI2"}) {
        const xcb_query_extension_cookie_t cookie = xcb_query_extension(connection, uint16_t(qstrlen(name)), name);
        if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr)) {
            direct = direct || reply->present;
            std::free(reply);
        }
    }
    return direct;
}

bool isSoftwareGlRenderer(const QByteArray& renderer)
{
    const QByteArray lower = renderer.toLower();
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
        if (lower.contains(name))
            return true;
    }
    return false;
}

GlStrings currentGlStrings()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    std::unique_ptr<QOpenGLContext> own;
    if (!context || !context->isValid()) {
        own = std::make_unique<QOpenGLContext>();
        if (!own->create())
            return {};
        context = own.get();
    }
    if (!surface.isValid() || !context->makeCurrent(&surface))
        return {};
    const auto read = [context](GLenum name) {
        const auto* text = reinterpret_cast<const char*>(context->functions()->glGetString(name));
        return QByteArray(text ? text : "");
    };
    GlStrings result{read(GL_RENDERER), read(GL_VERSION)};
    context->doneCurrent();
    return result;
}

bool softwareRendererReadsScenesUnlocked(const GlStrings& gl)
{
    if (!gl.renderer.toLower().contains("llvmpipe"))
        return false;
    // "4.5 (Compatibility Profile) Mesa 25.0.7-2~bpo12+1"
    static const QRegularExpression release(QStringLiteral("\\bMesa (\\d+)\\.\\d+"));
    const QRegularExpressionMatch match = release.match(QString::fromLatin1(gl.version));
    if (!match.hasMatch())
        return true;
    return match.captured(1).toInt() < 25;
}

bool switchesDisableGpu(const QByteArray& switches)
{
    const QList<QByteArray> words = switches.simplified().split(' ');
    return words.contains("--disable-gpu") || words.contains("--disable-gpu-compositing");
}

WebEngineCompositing chooseWebEngineCompositing(bool directRendering, const QByteArray& glRenderer,
                                                const QByteArray& readerSwitches)
{
    if (switchesDisableGpu(readerSwitches) || glRenderer.isEmpty())
        return WebEngineCompositing::Software;
    if (!directRendering || isSoftwareGlRenderer(glRenderer))
        return WebEngineCompositing::SoftwareGl;
    return WebEngineCompositing::Gpu;
}

QByteArray webEngineSwitches(const QByteArray& readerSwitches, WebEngineCompositing compositing)
{
    QByteArray switches =
        withDisabledWebEngineFeature(readerSwitches, QByteArrayLiteral("HistoryManipulationIntervention"));
    switches = withWebEngineSwitch(switches, QByteArray(kSmoothScrollingArgument));
    if (compositing == WebEngineCompositing::SoftwareGl) {
        switches = withWebEngineSwitch(switches, QByteArrayLiteral("--ignore-gpu-blocklist"));
        // Pages still raster on the processor, as they did in software:
        // a software renderer rasters them slower, and draws text otherwise.
        switches = withWebEngineSwitch(switches, QByteArrayLiteral("--disable-gpu-rasterization"));
    }
    return switches;
}

const char kGlyphCacheUploadVariable[] = "QML_USE_GLYPHCACHE_WORKAROUND";

namespace {
constexpr char kWebEngineSwitchesVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
}

WebEngineEnvironment prepareWebEngineEnvironment(const DisplayConnection& display)
{
    WebEngineEnvironment environment;
    if (::geteuid() == 0) {
        environment.sandboxOffForRoot = true;
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    environment.directRendering = displayHasGpu(display);
    return environment;
}

void setWebEngineSwitches(WebEngineEnvironment& environment)
{
    const QByteArray readerSwitches = qgetenv(kWebEngineSwitchesVariable);
    environment.gpuDisabledBySwitch = switchesDisableGpu(readerSwitches);
    const GlStrings gl = currentGlStrings();
    environment.glRenderer = gl.renderer;
    environment.glVersion = gl.version;
    // Qt Quick's render thread and the engine's GPU thread both draw through
    // it; see platform/SceneBlocks.h for the race this keeps harmless.
    if (softwareRendererReadsScenesUnlocked(gl))
        environment.sceneBlocksHeld = SceneBlocks::keepFreed();
    environment.compositing =
        chooseWebEngineCompositing(environment.directRendering, environment.glRenderer, readerSwitches);
    if (!environment.directRendering || isSoftwareGlRenderer(environment.glRenderer)) {
        // Qt Quick grows a text glyph cache by a GPU copy, whose shader a
        // software renderer compiles on the first page's road (some 30 ms);
        // with the cache's copy kept in memory it grows by a plain upload.
        if (!qEnvironmentVariableIsSet(kGlyphCacheUploadVariable))
            qputenv(kGlyphCacheUploadVariable, "1");
    }
    qputenv(kWebEngineSwitchesVariable, webEngineSwitches(readerSwitches, environment.compositing));
}

void logWebEngineEnvironment(const WebEngineEnvironment& environment)
{
    if (environment.sandboxOffForRoot)
        qWarning("Running as root: the web engine starts without its sandbox");
    const QByteArray renderer = environment.glRenderer.isEmpty() ? QByteArrayLiteral("none") : environment.glRenderer;
    switch (environment.compositing) {
    case WebEngineCompositing::Gpu:
        qInfo("The web engine composites with GL on the GPU (GL renderer: %s)", renderer.constData());
        break;
    case WebEngineCompositing::SoftwareGl:
        qInfo("No usable GPU (%s, GL renderer: %s, GL version: %s): the web engine composites with GL through the "
              "software renderer",
              environment.directRendering ? "direct rendering" : "no direct rendering", renderer.constData(),
              environment.glVersion.constData());
        break;
    case WebEngineCompositing::Software:
        if (environment.gpuDisabledBySwitch)
            qWarning("QTWEBENGINE_CHROMIUM_FLAGS turn the GPU off: the web engine composites in software");
        else
            qWarning("No OpenGL context: the web engine composites in software");
        break;
    }
    if (environment.sceneBlocksHeld)
        qInfo("The software renderer's freed scene blocks are held back from reuse for half a second");
}

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnolix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnolix"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarnolix.invalid"));
}

QVector<Qt::ApplicationAttribute> applicationAttributes(bool useOpenGLES)
{
    QVector<Qt::ApplicationAttribute> attributes;
    if (useOpenGLES)
        attributes.append(Qt::AA_UseOpenGLES);
    attributes << Qt::AA_DisableHighDpiScaling << Qt::AA_UseHighDpiPixmaps << Qt::AA_ShareOpenGLContexts;
    return attributes;
}

void setApplicationAttributes(const Settings& settings)
{
    for (const Qt::ApplicationAttribute attribute : applicationAttributes(settings.useOpenGLES()))
        QCoreApplication::setAttribute(attribute);
}

void limitAllocatorArenas()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
}

ProgramStart::ProgramStart(int argc, char** argv)
    : m_arguments(argc, argv)
{
    // The engine's log relay, first: a fork made later would share the
    // application's, the GL renderer's and the web engine's memory, and each
    // first write there would cost the program a copy and a flush of every
    // core's TLB for the rest of the start. Ended below if the engine
    // composites in software after all.
    bool relayed = false;
    if (!switchesDisableGpu(qgetenv(kWebEngineSwitchesVariable))) {
        m_engineLog = std::make_unique<EngineLogWatch>();
        relayed = m_engineLog->start();
    }
    limitAllocatorArenas();
    setApplicationNames();
    m_settings = std::make_unique<Settings>();
    Settings::setCurrent(m_settings.get());
    setApplicationAttributes(*m_settings);
    // The web engine must know the scheme before it starts.
    registerTarnolixScheme();
    // Held until the application has its own connection: an X server that
    // resets once its last client leaves (Xvfb as xvfb-run starts it) would
    // reset in between, and the application would wait out the reset.
    const DisplayConnection display;
    m_webEngine = prepareWebEngineEnvironment(display);
    QtWebEngine::initialize();
    m_app = std::make_unique<Tarnolix>(m_arguments.count(), m_arguments.vector(), m_settings.get());
    // The engine reads its switches when its first profile or view is made,
    // after this; Qt's GL renderer can only be read once the application is.
    setWebEngineSwitches(m_webEngine);
    if (m_webEngine.compositing == WebEngineCompositing::Software)
        m_engineLog.reset();
    else if (relayed)
        m_engineLog->listen();
    else
        qWarning("The web engine's log cannot be watched: a fall back to software compositing goes unreported");
}

ProgramStart::~ProgramStart()
{
    m_engineLog.reset();
    m_app.reset();
    m_settings.reset();
}

void logStartup(const ProgramArguments& arguments, const Settings& settings, const LocationInfo& locations)
{
    qInfo() << "Tarnolix 2.1.27.0 Linux build" << arguments.entries();
    qInfo() << "Settings file" << settings.format() << settings.scope() << settings.fileName();
    qInfo() << "Data locations" << locations.dataLocation();
}

bool crashReportModeRequested()
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("SENDREPORT")));
    // The sender's other arguments (the dumps, the web engine's switch) are
    // not ours to refuse.
    parser.parse(QCoreApplication::arguments());
    return parser.isSet(QStringLiteral("SENDREPORT"));
}

namespace {

// Deletes the web views among `roots`' descendants that `pick` chooses. A view
// can hold another (a page's dialog), hence the guarded pointers.
template <typename Roots, typename Pick>
void deleteWebViewsUnder(const Roots& roots, Pick pick)
{
    QList<QPointer<QQuickItem>> views;
    for (QObject* root : roots) {
        for (QQuickItem* item : root->findChildren<QQuickItem*>()) {
            if (item->inherits("QQuickWebEngineView") && pick(item))
                views.append(item);
        }
    }
    for (const QPointer<QQuickItem>& view : views)
        delete view.data();
}

} // namespace

void deleteUnloadedWebViews()
{
    deleteWebViewsUnder(QGuiApplication::topLevelWindows(), [](QQuickItem* view) { return !view->window(); });
}

void deleteWebViewsOf(QObject* root)
{
    if (root)
        deleteWebViewsUnder(QObjectList{root}, [](QQuickItem*) { return true; });
}

void QmlEngineDeleter::operator()(QQmlApplicationEngine* engine) const
{
    if (!engine)
        return;
    deleteWebViewsUnder(engine->rootObjects(), [](QQuickItem*) { return true; });
    delete engine;
}

QmlEnginePtr createQmlEngine(Tarnolix& app)
{
    QmlEnginePtr engine(new QQmlApplicationEngine);
    engine->addImageProvider(QStringLiteral("tinted-svg"), new TintedImageProvider);
    // Once per process: tests make an engine per window.
    static std::once_flag fontsOnce;
    std::call_once(fontsOnce, [] { loadApplicationFonts(); });
    registerMetaTypes();
    registerQmlTypes(&app);
    QObject::connect(app.translatorMngr(), &TranslatorMngr::languageChanged, engine.get(), &QQmlEngine::retranslate,
                     Qt::DirectConnection);
    return engine;
}

int runGuarded(const std::function<int()>& block, const std::function<void(const QString&)>& showMessage)
{
    // Exception first: it is a standard exception too.
    try {
        return block();
    } catch (const Exception& e) {
        qCritical("main: Error: %s", e.what());
        showMessage(QString::fromUtf8(e.what()));
        return -2;
    } catch (const std::exception& e) {
        qCritical("main: Unknown exception: %s", e.what());
        showMessage(QString::fromUtf8(e.what()));
        return -3;
    } catch (...) {
        qCritical("main: Unknown exception");
        return -4;
    }
}

void showStartupError(const QString& text)
{
    QMessageBox::warning(nullptr, QString(), text, QMessageBox::Ok);
}
