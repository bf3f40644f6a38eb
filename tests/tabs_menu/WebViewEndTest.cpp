// A web view that goes while its page still owes a script's answer. A part
// of the interface that is unloaded (the main window at sign-out, a closed
// tab) is deleted on a later turn, its QML context before its children: a
// view deleted then may still have the answer delivered, without an engine,
// which crashes the web engine's callback. The views go at once instead,
// while their context stands.
#include "tests/tabs_menu/BookWindow.h"

#include "app/Tarnolix.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QMetaObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QWindow>

using namespace tarnolix::test;

namespace {

class WebViewEnd : public BookWindow
{
protected:
    // Starts a script that keeps the page busy, its answer owed to a callback.
    QPointer<QQuickItem> viewOwingAnAnswer()
    {
        QPointer<QQuickItem> pageView = view();
        QQmlEngine::setObjectOwnership(pageView, QQmlEngine::CppOwnership);
        QJSEngine& engine = qml().engine();
        QJSValue start = engine.evaluate(QStringLiteral(
            "(function (view) { view.runJavaScript('var t = Date.now(); while (Date.now() - t < 300) {} 1',"
            " function (r) {}) })"));
        start.call({engine.newQObject(pageView)});
        return pageView;
    }
};

int webViewsOutsideWindows()
{
    int count = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
            if (item->inherits("QQuickWebEngineView") && !item->window())
                ++count;
        }
    }
    return count;
}

TEST_F(WebViewEnd, AClosedTabsViewGoesAtOnce)
{
    ASSERT_TRUE(openBookInNewTab());
    ASSERT_EQ(tabs()->property("count").toInt(), 2);
    QPointer<QQuickItem> pageView = viewOwingAnAnswer();
    const int warningsBefore = qml().warnings().size();
    QMetaObject::invokeMethod(tabs(), "closeTab", Q_ARG(QVariant, 1));
    EXPECT_TRUE(pageView.isNull());
    EXPECT_EQ(tabs()->property("count").toInt(), 1);
    // Past the time the page takes to answer; the other tab still works.
    pause(600);
    EXPECT_EQ(run(QStringLiteral("6 * 7")).toInt(), 42);
    EXPECT_FALSE(screenshotOf(window(), QStringLiteral("tab-closed-owing-a-script")).isEmpty());
    // The closed tab's bindings saw its view go without an error.
    const QStringList warnings = qml().warnings().mid(warningsBefore);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WebViewEnd, SigningOutDeletesTheMainWindowsViewsAtOnce)
{
    ASSERT_TRUE(openBookInNewTab());
    QPointer<QQuickItem> pageView = viewOwingAnAnswer();
    QSignalSpy loginRequired(&app(), &Tarnolix::startupLoginRequired);
    const int warningsBefore = qml().warnings().size();
    app().logout();
    EXPECT_TRUE(pageView.isNull());
    EXPECT_EQ(webViewsOutsideWindows(), 0);
    ASSERT_TRUE(settle([&] { return loginRequired.count() > 0; }, 15000));
    pause(600);
    const QStringList warnings = qml().warnings().mid(warningsBefore);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();

    // Signed out: the next test signs in with a window of its own.
    m_window.reset();
}

} // namespace
