/*
 * Hosts the tab control in a QML window and reads the current tab through the properties of its
 * QML objects. openWindow() sets the pointers the other helpers start from and closeWindow()
 * clears them. The current tab is looked up anew on each call, so a switch of tabs is seen at
 * once, and a missing tab comes back as null or 0.
 */
#include "tests/support/TabWindowTest.h"

#include "app/Tarnolix.h"
#include "core/Settings.h"
#include "tabs/TabStatus.h"
#include "tests/support/TestSupport.h"

#include <QTest>

namespace tarnolix::test {

void TabWindow::openWindow(const char* file)
{
    // Set before the load, so that a zoom left by an earlier test does not reach the new window.
    app().settings()->setZoomFactor(1.0);
    window = std::make_unique<QmlWindow>();
    ASSERT_TRUE(window->load(QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/") + QLatin1String(file))))
        << window->warnings().join('\n').toStdString();
    root = window->window();
    tabs = root->property("tabs").value<QQuickItem*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(window->show());
}

bool TabWindow::activateWindow()
{
    root->requestActivate();
    return QTest::qWaitForWindowActive(root);
}

bool TabWindow::firstPageLoaded(int timeoutMs)
{
    // Without a current tab this is false at once; the timeout covers the loading alone.
    return current() != nullptr
        && waitUntil([&] { return loadEnded(); }, timeoutMs);
}

bool TabWindow::loadEnded() const
{
    const QQuickItem* view = currentView();
    const TabStatus* status = currentStatus();
    return view && status && !view->property("loading").toBool() && !status->pageLoading();
}

void TabWindow::closeWindow()
{
    // There is no window when openWindow() failed before its load.
    if (window && window->window()) {
        const auto contents = window->window()->findChildren<QObject*>(QStringLiteral("contentView"));
        // The result is not used: after ten seconds the window closes even with scripts still
        // pending.
        waitUntil(
            [&] {
                for (QObject* content : contents) {
                    if (content->property("activeScriptCount").toInt() != 0)
                        return false;
                }
                return true;
            },
            10000);
    }
    window.reset();
    root = nullptr;
    tabs = nullptr;
    app().setTabControl(nullptr);
}

QQuickItem* TabWindow::current() const
{
    return tabs ? tabs->property("currentTab").value<QQuickItem*>() : nullptr;
}

TabStatus* TabWindow::currentStatus() const
{
    return current() ? current()->property("status").value<TabStatus*>() : nullptr;
}

QQuickItem* TabWindow::currentView() const
{
    return current() ? current()->property("webView").value<QQuickItem*>() : nullptr;
}

QObject* TabWindow::currentContent() const
{
    return current() ? current()->property("presentationContent").value<QObject*>() : nullptr;
}

int TabWindow::activeScripts() const
{
    QObject* content = currentContent();
    return content ? content->property("activeScriptCount").toInt() : 0;
}

void TabWindowTest::SetUpTestSuite()
{
    ASSERT_TRUE(openReaderRuntimeOnce());
}

void TabWindowTest::TearDown()
{
    app().setMainWindowDPCalculate(nullptr);
    closeWindow();
    app().settings()->setZoomFactor(1.0);
}

} // namespace tarnolix::test
