#include "tests/support/WindowTest.h"

#include "core/LocationInfo.h"
#include "core/Settings.h"
#include "core/TarnolixConstants.h"
#include "core/TranslatorMngr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

namespace tarnolix::test {

QUrl fixtureUrl(const QString& fileName)
{
    return QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/tests/app_window/") + fileName);
}

// The folder's name is the SHA-256 of the address in UTF-8 as 64 hex digits. The address is hashed
// as given, so another case or an added space names another folder.
QString accountLibraryFolder(const QString& email)
{
    return app().locationInfo()->dataLocation() + QStringLiteral("/Accounts/") +
           QString::fromLatin1(QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// For a path "/x" and 300 ms the plan reads "mode=delay,delay_ms=300,path=/x,count=1".
void delayNextRequest(const QString& path, int ms)
{
    // The count belongs in the plan: beside it the stand-in ignores it.
    standinControl(standinOrigin(), "POST", QStringLiteral("faults"),
                   QJsonObject{{QStringLiteral("plan"),
                                QStringLiteral("mode=delay,delay_ms=%1,path=%2,count=1").arg(ms).arg(path)}});
}

void holdNextRequest(const QString& path)
{
    delayNextRequest(path, 60000);
}

void releaseHeldRequests()
{
    // Clearing the faults ends every delay still running.
    standinControl(standinOrigin(), "DELETE", QStringLiteral("faults"));
}

// The deletions come before pred, so it can check that an object given to deleteLater() is gone.
// What pred looks at can go between two checks too: fetch it anew each time or hold it in a
// QPointer.
bool settle(const std::function<bool()>& pred, int timeoutMs)
{
    return waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        },
        timeoutMs);
}

void pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The timeout lies a second beyond the wanted time, so the clock in the predicate ends the
    // wait.
    settle([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

QList<QMessageBox*> visibleMessageBoxes()
{
    QList<QMessageBox*> boxes;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// A box without an OK button gets its first button clicked; one with no buttons fails the test.
void clickOk(QMessageBox* box)
{
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (!ok && !box->buttons().isEmpty())
        ok = box->buttons().constFirst();
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
}

QFileDialog* visibleFileDialog()
{
    QFileDialog* found = nullptr;
    // Looks through the top-level widgets on every check, since the dialog may be created only
    // after the call.
    settle([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

// Closing one box can bring up the next, so it works in rounds until a pause passes with none
// showing. The limit of 20 rounds keeps a notice that always returns from holding the test
// forever.
int closeMessageBoxes()
{
    int closed = 0;
    for (int round = 0; round < 20; ++round) {
        const QList<QMessageBox*> boxes = visibleMessageBoxes();
        if (boxes.isEmpty()) {
            // A queued notice opens on the next turn.
            pause(50);
            if (visibleMessageBoxes().isEmpty())
                break;
            // A box came up during the pause; the next round collects and closes it.
            continue;
        }
        for (QMessageBox* box : boxes) {
            clickOk(box);
            ++closed;
        }
        pause(20);
    }
    // The window system's focus changes that the closing caused come now.
    QGuiApplication::sync();
    return closed;
}

bool nextFrame(QQuickWindow* window)
{
    // The render thread swaps, a frame behind: the first swap seen can be of
    // a frame laid out before the call, the second is of one laid out after.
    // The count is kept on this thread.
    // A window can go while its frames are awaited (a dialog closing itself).
    int drawn = 0;
    // Declared after the counter and so destroyed before it: that drops the connection and any
    // queued call, and no late swap writes to a counter that is gone.
    QObject receiver;
    const QPointer<QQuickWindow> guard(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, &receiver, [&] { ++drawn; }, Qt::QueuedConnection);
    for (int frames = 1; frames <= 2; ++frames) {
        if (guard.isNull())
            return false;
        // Asked for in each pass, because a window with nothing to change need not draw a second
        // frame by itself.
        guard->update();
        // The loss of the window ends the wait as well; the second look at the guard tells that
        // case from a drawn frame.
        if (!settle([&] { return guard.isNull() || drawn >= frames; }, 10000) || guard.isNull())
            return false;
    }
    return true;
}

QString screenshotOf(QQuickWindow* window, const QString& name)
{
    if (!window)
        return QString();
    const QImage image = window->grabWindow();
    const QString path = screenshotDir() + QLatin1Char('/') + name + QLatin1String(".png");
    // A failed grab and a failed save both give the empty path.
    return !image.isNull() && image.save(path) ? path : QString();
}

// Connects by signal name, since the timer and its parent are known here just as QObjects. The
// parent must be the object that has requestIdChanged(). Both signals append to one list, which
// thus keeps their order.
SignInTiming::SignInTiming(QObject* busyTimer)
    : m_busyTimer(busyTimer)
    , m_halfSecond([this] { m_order.append(QStringLiteral("half second")); })
    , m_request([this] { m_order.append(QStringLiteral("request")); })
{
    QObject::connect(busyTimer, SIGNAL(triggered()), &m_halfSecond, SLOT(call()));
    QObject::connect(busyTimer->parent(), SIGNAL(requestIdChanged()), &m_request, SLOT(call()));
}

bool SignInTiming::over() const
{
    return !m_busyTimer->property("running").toBool();
}

bool SignInTiming::pendingAtHalfSecond() const
{
    // The request id changes when the request starts and again when it ends. A quick reply gives
    // "request,request" and perhaps a later "half second", which is no match. Ask after the
    // request has ended: until then the last entry is missing and the answer is false.
    return m_order == QStringList{QStringLiteral("request"), QStringLiteral("half second"), QStringLiteral("request")};
}

// Takes over http and https alone; other schemes still go to the system. The handlers are global
// to the program, so a second catcher replaces the first, and the end of either removes them.
BrowserCatcher::BrowserCatcher()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

BrowserCatcher::~BrowserCatcher()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void WindowTest::SetUp()
{
    // The settings belong to the application object, which all tests share. They are cleared
    // before openRoot(), so that the window loads without a stored sign-in, user or window state.
    Settings& settings = *app().settings();
    settings.remove(QStringLiteral("Login"));
    settings.remove(QStringLiteral("User"));
    settings.remove(QStringLiteral("Window"));
    settings.setEnableHighDpiScaling(true);
    settings.setDefaultScale(1.0);
    app().translatorMngr()->setLanguage(TarnolixConstants::Russian);
    standinControl(standinOrigin(), "DELETE", QStringLiteral("faults"));
}

void WindowTest::TearDown()
{
    // Boxes go first, since a modal one would keep the rest of the program waiting for an answer.
    closeMessageBoxes();
    if (app().runtimeReady()) {
        EXPECT_TRUE(logoutAndWait());
    }
    m_window.reset();
    // The predicate holds at once, so this is a single delivery of the deletions that closing the
    // window left behind.
    settle([] { return true; }, 0);
    app().translatorMngr()->setLanguage(TarnolixConstants::Russian);
    app().settings()->setDefaultScale(1.0);
    standinControl(standinOrigin(), "DELETE", QStringLiteral("faults"));
}

// False at the first step that fails. The window must be active before the form is awaited, as key
// input needs it.
bool WindowTest::openRoot(bool waitForSignIn)
{
    m_window = std::make_unique<QmlWindow>();
    // Qt.quit() of a dialog must not end the tests' process: it stays a signal.
    QObject::disconnect(&m_window->engine(), SIGNAL(quit()), QCoreApplication::instance(), SLOT(quit()));
    if (!m_window->load(QUrl(QStringLiteral("qrc:/main.qml"))) || !m_window->show())
        return false;
    if (!QTest::qWaitForWindowActive(m_window->window()))
        return false;
    return !waitForSignIn || settle([this] { return item(QStringLiteral("loginForm")) != nullptr; });
}

bool WindowTest::shown(QQuickWindow* window)
{
    if (!window || !settle([&] { return window->isVisible() && window->isExposed(); }))
        return false;
    QGuiApplication::sync();
    window->requestActivate();
    QGuiApplication::sync();
    // The keys themselves, not activation: a window counts as active while
    // its transient parent has the keys, so a dialog's activation could be
    // still on its way and the next key go to the window below, or arrive
    // after the dialog closed and take the keys along with it.
    return settle([&] { return QGuiApplication::focusWindow() == window; });
}

QQuickItem* WindowTest::item(const QString& name) const
{
    return m_window ? itemIn(m_window->window(), name) : nullptr;
}

// Follows QObject parents alone, without the visual search of item(). An item created by a
// delegate or popup may be found by item() and not here.
QObject* WindowTest::object(const QString& name) const
{
    return m_window && m_window->window() ? m_window->window()->findChild<QObject*>(name) : nullptr;
}

QQuickItem* WindowTest::itemIn(QObject* parent, const QString& name)
{
    if (!parent)
        return nullptr;
    if (auto* found = parent->findChild<QQuickItem*>(name))
        return found;
    // Items of popups and delegates are below their visual parents only.
    if (auto* window = qobject_cast<QQuickWindow*>(parent))
        parent = window->contentItem();
    // Searches depth first and returns the first match, so with equal names the one earlier among
    // its siblings wins.
    const std::function<QQuickItem*(QQuickItem*)> below = [&](QQuickItem* root) -> QQuickItem* {
        for (QQuickItem* child : root->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = below(child))
                return found;
        }
        return nullptr;
    };
    // A parent that is neither an item nor a window has no visual children to search.
    auto* root = qobject_cast<QQuickItem*>(parent);
    return root ? below(root) : nullptr;
}

namespace {

// Scene coordinates are those of the window, as QTest expects them. An unscaled item of 101 by 30
// at (10, 20) has its centre at (60.5, 35), which rounds to (61, 35).
QPoint centreOf(const QQuickItem* target)
{
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
}

} // namespace

// A failed check ends this function but not the caller's, which has to look for fatal failures
// itself if it must stop.
void WindowTest::click(QQuickItem* target, Qt::MouseButton button)
{
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->window(), nullptr);
    // Where the reader sees it: the last change laid out and drawn.
    const QPointer<QQuickItem> guard(target);
    ASSERT_TRUE(nextFrame(target->window()));
    ASSERT_FALSE(guard.isNull()) << "the item went away before the click";
    if (button == Qt::RightButton) {
        // Menus open where the window system's pointer is.
        const QPoint global = target->window()->mapToGlobal(centreOf(target));
        QCursor::setPos(global);
        ASSERT_TRUE(settle([&] { return QCursor::pos() == global; }, 10000));
    }
    // The centre is worked out after the frame, so an item that the new layout moved is still hit.
    QTest::mouseClick(target->window(), button, Qt::NoModifier, centreOf(target));
}

// Unlike click(), neither waits for a frame nor checks for null: the target must be in a window
// and laid out already.
void WindowTest::press(QQuickItem* target)
{
    QTest::mousePress(target->window(), Qt::LeftButton, Qt::NoModifier, centreOf(target));
}

void WindowTest::release(QQuickItem* target)
{
    // The centre is taken anew, so an item that moved since the press is released where it stands
    // now.
    QTest::mouseRelease(target->window(), Qt::LeftButton, Qt::NoModifier, centreOf(target));
}

void WindowTest::typeInto(QQuickItem* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    // The composite fields hold their text input under the name "field"; a plain input is used
    // itself.
    QQuickItem* input = field->findChild<QQuickItem*>(QStringLiteral("field"));
    if (!input)
        input = field;
    click(input);
    // The first typed character replaces the selected old text. An empty text types nothing, so
    // the branch below deletes the selection by key.
    QMetaObject::invokeMethod(input, "selectAll");
    if (text.isEmpty()) {
        QTest::keyClick(input->window(), Qt::Key_Delete);
        return;
    }
    // ASCII goes as key clicks, anything else as the text of an event without a key: "a" takes the
    // first way, "ж" (U+0436) the second.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(input->window(), char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, input->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void WindowTest::key(QQuickItem* target, Qt::Key key)
{
    QTest::keyClick(target->window(), key);
}

void WindowTest::submitSignIn(const QString& email, const QString& password)
{
    typeInto(item(QStringLiteral("emailField")), email);
    typeInto(item(QStringLiteral("passwordField")), password);
    // Return goes to the window and reaches the password field because typeInto() has just clicked
    // it.
    key(item(QStringLiteral("passwordField")), Qt::Key_Return);
}

bool WindowTest::signIn(bool withLibraryUpdate)
{
    return signInAs(kReaderEmail, kReaderPassword, withLibraryUpdate);
}

bool WindowTest::signInAs(const QString& email, const QString& password, bool withLibraryUpdate)
{
    submitSignIn(email, password);
    if (!settle([this] { return item(QStringLiteral("mainWindow")) != nullptr; }, 15000))
        return false;
    // Set before the account refresh ends, which is when the dialog would load.
    if (!withLibraryUpdate)
        object(QStringLiteral("updateDialogSelector"))->setProperty("updateDialogSource", QUrl());
    return true;
}

bool WindowTest::signOutByHeader()
{
    click(item(QStringLiteral("logoutButton")));
    QQuickItem* accept = nullptr;
    // The question is loaded on demand, so loader, dialog and button are each looked up again on
    // every check. The button counts once its window is exposed, as a click needs.
    if (!settle([&] {
            QObject* loader = object(QStringLiteral("logoutLoader"));
            QObject* dialog = loader ? loader->property("item").value<QObject*>() : nullptr;
            accept = dialog ? itemIn(dialog, QStringLiteral("acceptButton")) : nullptr;
            return accept && accept->window() && accept->window()->isExposed();
        }))
        return false;
    click(accept);
    // Both are needed: with the form back but the runtime still open, TearDown() would log out a
    // second time.
    return settle([this] { return item(QStringLiteral("loginForm")) != nullptr && !app().runtimeReady(); }, 10000);
}

QQuickWindow* WindowTest::openSettingsByMenu()
{
    QQuickItem* button = item(QStringLiteral("settingsButton"));
    if (!button)
        return nullptr;
    click(button);
    QQuickWindow* settings = nullptr;
    const bool shown = settle([&] {
        // Fetched on each check, since the loader has no item until the dialog is made. An item
        // that is not a window counts as none.
        QObject* loader = object(QStringLiteral("settingsLoader"));
        settings = loader ? qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>()) : nullptr;
        return settings && settings->isExposed();
    });
    return shown ? settings : nullptr;
}

QQuickWindow* WindowTest::openOtherSettings(QQuickWindow* settings)
{
    QQuickItem* button = itemIn(settings, QStringLiteral("otherSettingsButton"));
    if (!button)
        return nullptr;
    click(button);
    QQuickWindow* other = nullptr;
    const bool shown = settle([&] {
        // Looked for below the settings window, which therefore has to stay open while the second
        // dialog is used.
        QObject* loader = settings->findChild<QObject*>(QStringLiteral("settings2Loader"));
        other = loader ? qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>()) : nullptr;
        return other && other->isExposed();
    });
    return shown ? other : nullptr;
}

QObject* WindowTest::loadFakeTabControl()
{
    QObject* loader = object(QStringLiteral("tabControlLoader"));
    if (!loader)
        return nullptr;
    loader->setProperty("source", fixtureUrl(QStringLiteral("FakeTabControl.qml")));
    // Read without a wait: a Loader that is not asynchronous has created a local file's item when
    // the source is set. Null means that the load failed or is not over.
    return loader->property("item").value<QObject*>();
}

} // namespace tarnolix::test
