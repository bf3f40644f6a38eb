#pragma once
// A window of this folder in a test, inside the real application object
// whose account runtime is opened once for the whole program: the root of
// each window holds the tab area as "tabs" and runs scripts in the current
// tab's page with "run", counting its answers in "results" and keeping the
// last in "lastResult".

#include "app/Tarnolix.h"
#include "core/Settings.h"
#include "tabs/TabStatus.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarnolix::test {

class TabWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!app().runtimeReady()) {
            ASSERT_TRUE(openAccountRuntime(QStringLiteral("reader@tarnolix.invalid")));
        }
    }

    // Loads `file` of this folder at the reader's zoom 1, finds its tab area
    // and shows it.
    void openWindow(const char* file)
    {
        app().settings()->setZoomFactor(1.0);
        window = std::make_unique<QmlWindow>();
        ASSERT_TRUE(window->load(QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/tests/tabs_web/") +
                                                     QLatin1String(file))))
            << window->warnings().join('\n').toStdString();
        root = window->window();
        tabs = root->property("tabs").value<QQuickItem*>();
        ASSERT_NE(tabs, nullptr);
        ASSERT_TRUE(window->show());
    }

    void TearDown() override
    {
        app().setMainWindowDPCalculate(nullptr);
        // A web view calls back into its QML engine when a script answers:
        // no answer may be due when the engine goes.
        if (window && window->window()) {
            const auto contents = window->window()->findChildren<QObject*>(QStringLiteral("contentView"));
            waitUntil([&] {
                for (QObject* content : contents) {
                    if (content->property("activeScriptCount").toInt() != 0)
                        return false;
                }
                return true;
            }, 10000);
            QTest::qWait(200);
        }
        window.reset();
        app().setTabControl(nullptr);
        app().settings()->setZoomFactor(1.0);
    }

    QQuickItem* current() const { return tabs->property("currentTab").value<QQuickItem*>(); }

    // The script's answer in the current tab's page, run at once.
    QVariant run(const QString& script)
    {
        return runScriptInRoot(root, script);
    }

    std::unique_ptr<QmlWindow> window;
    QQuickWindow* root = nullptr;
    QQuickItem* tabs = nullptr;
};

} // namespace tarnolix::test
