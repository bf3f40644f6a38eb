/*
 * Keeps one signed-in main window alive across the tests of the program and gives them helpers to
 * drive its tabs. The first SetUp opens the window, signs in and inserts the numbered books;
 * TearDown parks the window in a static pointer, from which the next SetUp takes it. A global test
 * environment signs out and destroys it after the last test. The helpers look up the current tab's
 * objects through QML properties on each call, and wait with settle() wherever the application
 * answers later.
 */
#include "tests/tabs_menu/BookWindow.h"

#include "app/Tarnolix.h"
#include "database/TarnolixDB.h"
#include "tests/support/MessageLog.h"

#include <QCursor>
#include <QJSValue>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

namespace tarnolix::test {

namespace {

// Signs out once, after the last test of the program.
class SignOutAtEnd : public ::testing::Environment
{
public:
    void TearDown() override
    {
        closeMessageBoxes();
        // The pointer is empty if no test of the program ever opened the window, and then there is
        // nothing to sign out of.
        if (BookWindow::s_window && app().runtimeReady()) {
            EXPECT_TRUE(logoutAndWait());
        }
        // Released here and not left to static destruction, which would come only after main has
        // returned.
        BookWindow::s_window.reset();
    }
};

// Registered during static initialization, before the tests start. GoogleTest owns the object and
// deletes it; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const kSignOutAtEnd = ::testing::AddGlobalTestEnvironment(new SignOutAtEnd);

} // namespace

// Holds the window only between tests; while one runs, m_window owns it.
std::unique_ptr<QmlWindow> BookWindow::s_window;

void BookWindow::SetUp()
{
    if (s_window) {
        m_window = std::move(s_window);
    } else {
        // The base setup, sign-in and book insertion happen only when no window is parked, so
        // later tests inherit the state of earlier ones, apart from what the two calls at the end
        // restore.
        WindowTest::SetUp();
        ASSERT_TRUE(openRoot());
        ASSERT_TRUE(signIn());
        ASSERT_TRUE(settle([] { return app().runtimeReady(); }, 15000));
        numbered::insertNumberedBooks(*app().guiDatabase(), true);
        // tabs() is tested first because currentTab() dereferences it unchecked.
        ASSERT_TRUE(settle([this] { return tabs() && currentTab(); }, 15000));
    }
    addToLibrary();
    closeOtherTabs();
}

void BookWindow::TearDown()
{
    closeMessageBoxes();
    settle([] { return true; }, 0);
    // The move leaves m_window empty, so destroying the fixture does not destroy the window.
    s_window = std::move(m_window);
}

QObject* BookWindow::tabs() const
{
    QQuickItem* main = item(QStringLiteral("mainWindow"));
    return main ? main->property("tabControl").value<QObject*>() : nullptr;
}

// Needs tabs() to be non-null; tab(), view() and content() in turn need a current tab.
QQuickItem* BookWindow::currentTab() const
{
    return tabs()->property("currentTab").value<QQuickItem*>();
}

TabStatus* BookWindow::tab() const
{
    return currentTab()->property("status").value<TabStatus*>();
}

QQuickItem* BookWindow::view() const
{
    return currentTab()->property("webView").value<QQuickItem*>();
}

QObject* BookWindow::content() const
{
    return currentTab()->property("presentationContent").value<QObject*>();
}

// Runs a script in the current page and waits for its result. The callback stores it on a
// JavaScript object that is polled here; without an answer in time the test is marked failed and
// an invalid QVariant comes back.
QVariant BookWindow::run(const QString& script)
{
    QJSValue function = qml().engine().evaluate(QStringLiteral(
        "(function (view, script, done) { view.runJavaScript(script, function (r) { done.answer = r; done.ok = true }) })"));
    QJSValue done = qml().engine().newObject();
    function.call({qml().engine().newQObject(view()), script, done});
    // Wrapping an object without a parent for the engine can hand it to the garbage collector, so
    // ownership is set back to C++ to keep the view alive.
    QQmlEngine::setObjectOwnership(view(), QQmlEngine::CppOwnership);
    // A separate flag marks the answer, since the script may rightly return false, null or
    // undefined.
    const bool answered = settle([&] { return done.property(QStringLiteral("ok")).toBool(); }, 10000);
    EXPECT_TRUE(answered) << script.toStdString();
    return done.property(QStringLiteral("answer")).toVariant();
}

bool BookWindow::idle() const
{
    return !view()->property("loading").toBool() && view()->property("opacity").toDouble() == 1.0 &&
           content()->property("activeScriptCount").toInt() == 0;
}

bool BookWindow::openInNewTab(const QString& path, UrlCreator::QueryType type, const QString& ready)
{
    QVariant added;
    QMetaObject::invokeMethod(tabs(), "addTab", Q_RETURN_ARG(QVariant, added));
    if (added.value<QObject*>() == nullptr || added.value<QObject*>() != currentTab())
        return false;
    // The base page is loaded and settled first, so the address is opened from a known, idle
    // state.
    tab()->openBasePage();
    if (!settle([&] { return tab()->pageStatusType() == UrlCreator::NewTab && idle(); }, 20000))
        return false;
    // A path with a query, such as "...?catalogTab=Names", gets "&tabId=7" for tab 7; one without
    // gets "?tabId=7".
    const QUrl url(path + (path.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
                   QStringLiteral("tabId=%1").arg(tab()->id()));
    QMetaObject::invokeMethod(currentTab(), "openUrl", Q_ARG(QVariant, url));
    // The page type and idle state come first, then the ready script is repeated until it yields
    // true, as the wanted element may appear later than the load.
    return settle([&] { return tab()->pageStatusType() == type && idle(); }, 20000) &&
           settle([&] { return run(ready).toBool() && idle(); }, 10000);
}

// The double negation turns the found element into a plain boolean, which run() can carry back.
bool BookWindow::openBookInNewTab(const QString& sectionCode)
{
    return openInNewTab(QStringLiteral("tarnolix://openbook.ru/Book-%1/Section-%2?catalogTab=Names")
                            .arg(numbered::kBookId)
                            .arg(sectionCode),
                        UrlCreator::OpenBook, QStringLiteral("!!document.getElementById('%1')").arg(sectionCode));
}

void BookWindow::closeOtherTabs()
{
    // Closing index 0 repeatedly leaves the last tab open. The loop relies on the count dropping
    // with each call.
    while (tabs()->property("count").toInt() > 1)
        QMetaObject::invokeMethod(tabs(), "closeTab", Q_ARG(QVariant, 0));
    settle([] { return true; }, 0);
}

void BookWindow::rightClickAt(QPointF pagePoint)
{
    // Page coordinates are scaled to view coordinates first: at zoom 1.5 the point (100, 40)
    // becomes (150, 60), and only then is it mapped into the window.
    const double zoom = app().webviewZoomFactor();
    const QPoint at = view()->mapToScene(pagePoint * zoom).toPoint();
    const QPoint global = window()->mapToGlobal(at);
    QCursor::setPos(global);
    // The real cursor is moved as well and must have arrived before the click, because the
    // synthetic click carries only window coordinates and does not place the cursor itself.
    ASSERT_TRUE(settle([&] { return QCursor::pos() == global; }, 10000));
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, at);
}

} // namespace tarnolix::test
