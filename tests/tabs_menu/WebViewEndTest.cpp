// Web views that go while their pages still owe answers to scripts. A part
// of the interface that is unloaded (the main window at sign-out or when the
// server refuses the session, a closed tab) has its QML context torn down at
// once, but is deleted on a later turn: a view still alive then may have an
// answer delivered without an engine, which crashes the web engine's
// callback. The views go at once instead, while their context stands.
//
// A witness, a bare view in a window of its own, runs the same slow script
// when the pages start theirs: once it has answered, the pages' answers
// would have come too. The waits deliver no deferred deletion, so a view
// left for a later turn is still there when its answer comes.
#include "tests/tabs_menu/BookWindow.h"

#include "app/Tarnolix.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWindow>

#include <algorithm>

using namespace tarnolix::test;

namespace {

// Keeps the page busy for a while, then answers.
const QString kSlowScript = QStringLiteral("var t = Date.now(); while (Date.now() - t < 300) {} 1");

class Witness
{
public:
    Witness()
    {
        m_window.loadData(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QtWebEngine 1.10
Window {
    width: 200; height: 100; visible: true
    property int results: 0
    property bool ready: false
    function run(script) { view.runJavaScript(script, function (r) { results += 1 }) }
    WebEngineView {
        id: view
        anchors.fill: parent
        url: "about:blank"
        onLoadingChanged: if (loadRequest.status === WebEngineView.LoadSucceededStatus) ready = true
    }
})");
    }
    bool ready() const
    {
        return m_window.window() && waitUntil([&] { return m_window.window()->property("ready").toBool(); }, 20000);
    }
    void start() { QMetaObject::invokeMethod(m_window.window(), "run", Q_ARG(QVariant, kSlowScript)); }
    // Waits for the answer without delivering deferred deletions.
    bool answered() const
    {
        return waitUntil([&] { return m_window.window()->property("results").toInt() > 0; }, 20000);
    }

private:
    QmlWindow m_window;
};

class WebViewEnd : public BookWindow
{
protected:
    // The slow script through every way the interface runs one with a
    // callback: the tab's queue, its page logic and its view itself.
    void oweAnswers(QQuickItem* tab)
    {
        QJSEngine& engine = qml().engine();
        QJSValue owe = engine.evaluate(QStringLiteral(
            "(function (tab, script) {"
            " var ignore = function (r) {};"
            " tab.runScript(script, ignore);"
            " var logic = tab.presentationContent.pageLogic;"
            " if (logic) logic.runJavaScript(script, ignore);"
            " tab.webView.runJavaScript(script, ignore); })"));
        const QJSValue result = owe.call({engine.newQObject(tab), kSlowScript});
        EXPECT_FALSE(result.isError()) << result.toString().toStdString();
    }

    // A book in a second tab, then the slow script owed in both tabs; the
    // main window's views.
    QList<QPointer<QQuickItem>> owingInTwoTabs()
    {
        if (!openBookInNewTab()) {
            ADD_FAILURE() << "the book did not open";
            return {};
        }
        const QList<QPointer<QQuickItem>> views = tabViews();
        oweAnswers(currentTab());
        QMetaObject::invokeMethod(tabs(), "selectTab", Q_ARG(QVariant, 0));
        oweAnswers(currentTab());
        return views;
    }

    // The views of the main window (its tabs' and the chat's).
    QList<QPointer<QQuickItem>> tabViews() const
    {
        QList<QPointer<QQuickItem>> views;
        for (QQuickItem* view : window()->findChildren<QQuickItem*>()) {
            if (view->inherits("QQuickWebEngineView"))
                views.append(view);
        }
        return views;
    }
    static bool allGone(const QList<QPointer<QQuickItem>>& views)
    {
        return std::all_of(views.cbegin(), views.cend(), [](const QPointer<QQuickItem>& v) { return v.isNull(); });
    }

    QStringList warningsSince(int before) { return qml().warnings().mid(before); }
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

// Tabs closed at once, or after their page changed kind, while their pages
// owe answers; the remaining tab goes on working.
TEST_F(WebViewEnd, TabsClosedOrChangingKindWhileTheirPagesOweAnswers)
{
    Witness witness;
    ASSERT_TRUE(witness.ready());
    const int warningsBefore = qml().warnings().size();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(openBookInNewTab());
        ASSERT_EQ(tabs()->property("count").toInt(), 2);
        QPointer<QQuickItem> pageView = view();
        oweAnswers(currentTab());
        if (round % 2 == 1) {
            // Another page kind: the page logic the answers were meant for goes.
            QPointer<QObject> logic = content()->property("pageLogic").value<QObject*>();
            tab()->openBasePage();
            ASSERT_TRUE(settle([&] { return logic.isNull() && tab()->pageStatusType() == UrlCreator::NewTab; },
                               20000));
            oweAnswers(currentTab());
        }
        witness.start();
        QMetaObject::invokeMethod(tabs(), "closeTab", Q_ARG(QVariant, 1));
        EXPECT_TRUE(pageView.isNull());
        EXPECT_EQ(tabs()->property("count").toInt(), 1);
        ASSERT_TRUE(witness.answered());
    }
    EXPECT_EQ(run(QStringLiteral("6 * 7")).toInt(), 42);
    EXPECT_FALSE(screenshotOf(window(), QStringLiteral("tab-closed-owing-a-script")).isEmpty());
    // The closed tabs' bindings saw their views go without an error.
    const QStringList warnings = warningsSince(warningsBefore);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WebViewEnd, SigningOutDeletesTheMainWindowsViewsAtOnce)
{
    Witness witness;
    ASSERT_TRUE(witness.ready());
    const QList<QPointer<QQuickItem>> views = owingInTwoTabs();
    ASSERT_GE(views.size(), 2);
    QSignalSpy loginRequired(&app(), &Tarnolix::startupLoginRequired);
    const int warningsBefore = qml().warnings().size();
    witness.start();
    app().logout();
    EXPECT_TRUE(allGone(views));
    EXPECT_EQ(webViewsOutsideWindows(), 0);
    ASSERT_TRUE(witness.answered());
    ASSERT_TRUE(settle([&] { return loginRequired.count() > 0; }, 15000));
    const QStringList warnings = warningsSince(warningsBefore);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();

    // Signed out: the next test signs in with a window of its own.
    m_window.reset();
}

// The account refresh after a sign-in finds the session refused: the
// start-up page takes the main window's place at once, while its pages
// still owe answers.
TEST_F(WebViewEnd, ARefusedSessionTakesTheMainWindowsViewsAtOnce)
{
    // A sign-in of its own, whose account refresh the stand-in holds back.
    if (app().runtimeReady()) {
        ASSERT_TRUE(logoutAndWait());
    }
    m_window.reset();
    holdNextRequest(QStringLiteral("/user"));
    ASSERT_TRUE(openSignedIn());
    ASSERT_TRUE(settle([this] { return tabs() && currentTab(); }, 15000));
    Witness witness;
    ASSERT_TRUE(witness.ready());
    const QList<QPointer<QQuickItem>> views = owingInTwoTabs();
    ASSERT_GE(views.size(), 2);
    // Read when the start-up page is asked for, after the window's own handler.
    bool goneAtTheSwitch = false;
    int switches = 0;
    QObject receiver;
    QObject::connect(&app(), &Tarnolix::startupActivity, &receiver, [&] {
        ++switches;
        goneAtTheSwitch = allGone(views);
    });
    // The server forgets the session; the held refresh is then refused.
    standinControl(standinOrigin(), "POST", QStringLiteral("accounts"),
                   QJsonObject{{QStringLiteral("email"), kReaderEmail}, {QStringLiteral("revoke_tokens"), true}});
    witness.start();
    releaseHeldRequests();
    ASSERT_TRUE(waitUntil([&] { return switches > 0; }, 20000));
    EXPECT_TRUE(goneAtTheSwitch);
    EXPECT_EQ(webViewsOutsideWindows(), 0);
    ASSERT_TRUE(witness.answered());
    EXPECT_TRUE(settle([this] { return item(QStringLiteral("startupTitle")) || item(QStringLiteral("loginForm")); },
                       15000));
    EXPECT_FALSE(screenshotOf(window(), QStringLiteral("session-refused-owing-scripts")).isEmpty());

    if (app().runtimeReady()) {
        EXPECT_TRUE(logoutAndWait());
    }
    m_window.reset();
}

// The window closes (its engine goes) while its pages owe answers.
TEST_F(WebViewEnd, AWindowClosedWhileItsPagesOweAnswers)
{
    Witness witness;
    ASSERT_TRUE(witness.ready());
    const QList<QPointer<QQuickItem>> views = owingInTwoTabs();
    ASSERT_GE(views.size(), 2);
    witness.start();
    m_window.reset();
    EXPECT_TRUE(allGone(views));
    ASSERT_TRUE(witness.answered());
    EXPECT_TRUE(logoutAndWait());
}

} // namespace
