#pragma once
// The tab area in a test window, inside the real application object (APP
// app): tests/support/TabControlWindow.qml (or a window of the same shape)
// holds the application's tab control as "tabs" and runs scripts in the
// current tab's page with "run", counting its answers in "results" and
// keeping the last in "lastResult". TabWindow is the window and its helpers,
// for fixtures that derive from a test base of their own; TabWindowTest is
// the fixture over the sample reader's account runtime, opened once for the
// whole program. A new test of a page in a tab starts with two lines:
//     class MyPage : public TabWindowTest {};
//     TEST_F(MyPage, Shows) { ASSERT_NO_FATAL_FAILURE(openWindow()); ASSERT_TRUE(firstPageLoaded()); ... }

#include "tests/support/AppTestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

class TabStatus;

namespace tarnolix::test {

// The shared test windows, relative to the source tree.
inline constexpr char kTabControlWindow[] = "tests/support/TabControlWindow.qml";
inline constexpr char kOpenBookWindow[] = "tests/support/OpenBookWindow.qml";

class TabWindow
{
public:
    virtual ~TabWindow() = default;

    // Loads `file` (relative to the source tree) at the reader's zoom 1,
    // finds its tab area and shows it; fails the test when it cannot.
    void openWindow(const char* file = kTabControlWindow);
    // Activates the window, for key input; true once it is active.
    bool activateWindow();
    // Waits until the current tab's first page has loaded.
    bool firstPageLoaded(int timeoutMs = 20000);
    // The current tab's load has ended as both the web view and the tab see
    // it. The view's "loading" reads the engine at once, while its
    // loadingChanged, which the tab and its page logic follow, comes a turn
    // of the event loop later: between the two the page logic has not yet
    // heard of the end.
    bool loadEnded() const;
    // Waits until no script of a tab's page is due (a web view calls back
    // into its QML engine when a script answers), then closes the window and
    // lets the application forget its tab control.
    void closeWindow();

    QQuickItem* current() const;
    TabStatus* currentStatus() const;
    QQuickItem* currentView() const;
    // The current tab's content view, which counts its pending scripts.
    QObject* currentContent() const;
    int activeScripts() const;

    // The script's answer in the current tab's page, run at once.
    QVariant run(const QString& script) { return runScriptInRoot(root, script); }

    std::unique_ptr<QmlWindow> window;
    QQuickWindow* root = nullptr;
    QQuickItem* tabs = nullptr;
};

class TabWindowTest : public ::testing::Test, public TabWindow
{
protected:
    static void SetUpTestSuite();
    void TearDown() override;
};

} // namespace tarnolix::test
