#pragma once
// The root window of the program (qrc:/main.qml) in a test: loading it,
// finding its items, real mouse and key input, signing in to the stand-in,
// native message boxes and the addresses handed to the system browser.
// Needs APP app_standin (or app_standin_tls). A test of the signed-in main
// window starts with two lines:
//     class MyWindow : public WindowTest {};
//     TEST_F(MyWindow, Shows) { ASSERT_TRUE(openSignedIn()); ... }

#include "app/Tarnolix.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/SignalCall.h"
#include "tests/support/StandinControl.h"
#include "tests/support/StandinServer.h"
#include "tests/support/TestSupport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

class QFileDialog;
class QMessageBox;
class QQuickItem;
class QQuickWindow;

namespace tarnolix::test {

inline const QString kReaderEmail = QStringLiteral("reader@tarnolix.invalid");
inline const QString kReaderPassword = QStringLiteral("lamp-of-verses");

inline QString standinOrigin()
{
    return appStandin()->httpOrigin();
}

// Makes the stand-in answer the next request whose path starts with `path`
// `ms` milliseconds late.
void delayNextRequest(const QString& path, int ms);
// Holds back the stand-in's answer to the next request whose path starts
// with `path` until releaseHeldRequests() (a minute at most): a test checks
// what the program shows while it waits, however slow the machine.
void holdNextRequest(const QString& path);
// Lets the held answers go and disarms the stand-in's faults.
void releaseHeldRequests();

// A fixture file of tests/app_window/ as a URL.
QUrl fixtureUrl(const QString& fileName);

// The folder of the account's own library under this run's data folder.
QString accountLibraryFolder(const QString& email);

// waitUntil that also delivers deferred deletions, which a test body outside
// any event loop never sees otherwise.
bool settle(const std::function<bool()>& pred, int timeoutMs = 5000);
// Lets `ms` pass on the event loop.
void pause(int ms);

// The visible message boxes (the native notices' widgets), oldest first.
QList<QMessageBox*> visibleMessageBoxes();
// Clicks the OK button of `box`.
void clickOk(QMessageBox* box);
// Closes every visible message box; how many there were.
int closeMessageBoxes();
// The visible file dialog once one shows (the widget dialog that stands in
// for a native one); null when none showed.
QFileDialog* visibleFileDialog();

// Asks `window` for frames until one laid out after the call is drawn:
// whatever changed before is laid out and shown by then.
bool nextFrame(QQuickWindow* window);

// Renders `window` into <build>/screenshots/<name>.png; its path, empty on failure.
QString screenshotOf(QQuickWindow* window, const QString& name);

// The sign-in form's half second against its request: the busy page is due
// only when the half second ends while the request is pending, which a busy
// machine can bring about for even a quick reply. Made before the form is
// submitted.
class SignInTiming
{
public:
    explicit SignInTiming(QObject* busyTimer);
    // The half second is over (or was never started).
    bool over() const;
    // It ended while the request was pending.
    bool pendingAtHalfSecond() const;
    QString order() const { return m_order.join(QLatin1Char(',')); }

private:
    QObject* m_busyTimer;
    QStringList m_order;
    SignalCall m_halfSecond;
    SignalCall m_request;
};

// Catches what the program opens in the system browser.
class BrowserCatcher : public QObject
{
    Q_OBJECT
public:
    BrowserCatcher();
    ~BrowserCatcher() override;
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// A window test: the root window, signed out at the start and at the end.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads and shows qrc:/main.qml; true once the sign-in form is there
    // (or, without `waitForSignIn`, once the window shows).
    bool openRoot(bool waitForSignIn = true);
    QQuickWindow* window() const { return m_window ? m_window->window() : nullptr; }
    QmlWindow& qml() { return *m_window; }

    // The item or object of that objectName in the root window (the items
    // of loaded pages and dialogs included); null when none.
    QQuickItem* item(const QString& name) const;
    QObject* object(const QString& name) const;
    // The same below `parent`.
    static QQuickItem* itemIn(QObject* parent, const QString& name);

    // Once `window` shows and has the keys, activated as a window manager
    // would. The focus changes the window system still owes (a closed
    // message box's) are taken in first, so that none comes after the
    // test's next input.
    static bool shown(QQuickWindow* window);

    // Real input to the window that shows `target`.
    static void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton);
    static void press(QQuickItem* target);
    static void release(QQuickItem* target);
    // Clicks into an InputField or InputFieldError, selects all and types.
    static void typeInto(QQuickItem* field, const QString& text);
    static void key(QQuickItem* target, Qt::Key key);

    // Fills the sign-in form and submits it with Return.
    void submitSignIn(const QString& email, const QString& password);
    // Signs in the sample reader; true once the main window shows. Unless
    // `withLibraryUpdate`, the main window shows no library update dialog.
    bool signIn(bool withLibraryUpdate = false);
    bool signInAs(const QString& email, const QString& password, bool withLibraryUpdate);
    // openRoot() and signIn(): true once the main window shows.
    bool openSignedIn(bool withLibraryUpdate = false) { return openRoot() && signIn(withLibraryUpdate); }
    // Signs out by the header's icon and the question; true once the form is back.
    bool signOutByHeader();
    // Opens the settings by the left menu's button; the dialog once it shows, else null.
    QQuickWindow* openSettingsByMenu();
    // Clicks "Другое" in the settings and returns its dialog once shown, or null.
    static QQuickWindow* openOtherSettings(QQuickWindow* settings);
    // Puts the test tab control into the main window; its first tab is current.
    QObject* loadFakeTabControl();

    std::unique_ptr<QmlWindow> m_window;
};

} // namespace tarnolix::test
