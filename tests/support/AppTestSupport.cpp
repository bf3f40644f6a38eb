#include "tests/support/AppTestSupport.h"

#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "core/LocationInfo.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <thread>

namespace tarnolix::test {

namespace {

QString g_appTestRoot;

} // namespace

Tarnolix& app()
{
    Tarnolix* instance = Tarnolix::instance();
    if (!instance)
        std::terminate(); // only the APP app test main makes one
    return *instance;
}

QString appTestRoot()
{
    return g_appTestRoot;
}

void setAppTestRoot(const QString& root)
{
    g_appTestRoot = root;
}

bool openAccountRuntime(const QString& email)
{
    try {
        app().locationInfo()->selectAccountLibrary(email);
        app().tarnolixStartup(std::this_thread::get_id());
        return true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "opening the account runtime of " << email.toStdString() << ": " << e.what();
        return false;
    }
}

bool openReaderRuntimeOnce()
{
    return app().runtimeReady() || openAccountRuntime(QStringLiteral("reader@tarnolix.invalid"));
}

bool logoutAndWait()
{
    QSignalSpy loginRequired(&app(), &Tarnolix::startupLoginRequired);
    app().logout();
    return waitUntil([&] { return loginRequired.count() > 0; }) && !app().runtimeReady();
}

QmlWindow::QmlWindow()
    : m_engine(createQmlEngine(app()))
{
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            m_warnings.append(warning.toString());
    });
}

QmlWindow::~QmlWindow()
{
    // The window goes with the engine's root objects.
    m_engine.reset();
}

bool QmlWindow::load(const QUrl& url)
{
    m_engine->load(url);
    m_window = qobject_cast<QQuickWindow*>(root());
    return m_window != nullptr;
}

bool QmlWindow::loadData(const QByteArray& qml)
{
    m_engine->loadData(qml);
    m_window = qobject_cast<QQuickWindow*>(root());
    return m_window != nullptr;
}

QObject* QmlWindow::root() const
{
    const QList<QObject*> roots = m_engine->rootObjects();
    return roots.isEmpty() ? nullptr : roots.constLast();
}

bool QmlWindow::show()
{
    if (!m_window)
        return false;
    // The render thread swaps; the count is kept on this one.
    int painted = 0;
    QObject receiver;
    QObject::connect(m_window, &QQuickWindow::frameSwapped, &receiver, [&] { ++painted; }, Qt::QueuedConnection);
    m_window->show();
    m_window->requestActivate();
    return QTest::qWaitForWindowExposed(m_window) && waitUntil([&] { return painted > 0; }, 10000);
}

QVariant runScriptInRoot(QObject* root, const QString& script, const char* method)
{
    const int before = root->property("results").toInt();
    QMetaObject::invokeMethod(root, method, Q_ARG(QVariant, script));
    if (!waitUntil([&] { return root->property("results").toInt() > before; }, 10000)) {
        ADD_FAILURE() << "script did not answer: " << script.toStdString();
        return {};
    }
    return root->property("lastResult");
}

QString jsString(const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QImage QmlWindow::grab() const
{
    if (!m_window)
        return QImage();
    QImage image = m_window->grabWindow();
    // The software scene graph on the offscreen platform grabs nothing; the
    // screen holds what the window drew.
    if (image.isNull())
        image = m_window->screen()->grabWindow(m_window->winId()).toImage();
    return image;
}

QString QmlWindow::save(const QImage& image, const QString& name) const
{
    const QString path = screenshotDir() + QLatin1Char('/') + name + QLatin1String(".png");
    if (image.isNull() || !image.save(path))
        return QString();
    return path;
}

QString QmlWindow::screenshot(const QString& name) const
{
    return save(grab(), name);
}

namespace {

// Whether the area holds more than one colour. The page's scroll bar is
// drawn with the first frame, before the content's tiles: its strip is left
// out.
bool drawsContent(const QImage& image, QRect area)
{
    area.setRight(area.right() - 20);
    area &= image.rect();
    if (area.isEmpty())
        return false;
    const QRgb background = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); x += 2) {
            if (line[x] != background)
                return true;
        }
    }
    return false;
}

} // namespace

QString QmlWindow::pageScreenshot(const QString& name) const
{
    // A page's scripts see their frame drawn before the web engine has
    // rasterised it on its own threads; on a loaded machine the view shows
    // the blank background for a while after. The views are found through
    // the visual tree: items made by loaders and views need not be their
    // visual parent's children. A view that goes, or stays hidden, while
    // awaited fails.
    QList<QPointer<QQuickItem>> pages;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickWebEngineView")) {
            if (item->width() > 0 && item->height() > 0)
                pages.append(item);
            return;
        }
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    if (m_window)
        collect(m_window->contentItem());
    QImage image;
    const bool drawn = waitUntil(
        [&] {
            image = grab().convertToFormat(QImage::Format_RGB32);
            if (image.isNull() || pages.isEmpty())
                return false;
            const qreal ratio = image.devicePixelRatio();
            for (const QPointer<QQuickItem>& page : pages) {
                // A tab keeps its view transparent until it shows the page.
                if (!page || page->opacity() < 1.0)
                    return false;
                const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
                if (!drawsContent(image, QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect()))
                    return false;
            }
            return true;
        },
        15000);
    const QString path = save(image, name);
    return drawn ? path : QString();
}

} // namespace tarnolix::test
