// The root window from its start: its size, the sign-in form with its
// checks, the busy page of a slow reply, the server's refusal, the main
// window after a sign-in and a fresh form after signing out.
#include "tests/support/WindowTest.h"

#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>

using namespace tarnolix::test;

namespace {

// The helpers look items up by object name in the window now open and use the result unchecked, so
// call them while the sign-in form is loaded. Once a sign-in succeeds the form is gone and its
// items are null.
class SignInTest : public WindowTest
{
protected:
    // The number covers the whole list the server hands back, so a test takes it before its action
    // and compares afterwards instead of expecting zero.
    int signInRequests() const
    {
        int count = 0;
        const QJsonArray requests = standinRequests(standinOrigin());
        for (const QJsonValue& request : requests) {
            if (request.toObject().value(QStringLiteral("path")).toString() == QStringLiteral("/auth/login"))
                ++count;
        }
        return count;
    }
    bool fieldError(const char* name) const
    {
        return item(QString::fromLatin1(name))->property("error").toBool();
    }
    QQuickItem* generalError() const { return item(QStringLiteral("loginGeneralError")); }
};

TEST_F(SignInTest, EmptyFieldsAreMarkedAndNothingIsSent)
{
    ASSERT_TRUE(openRoot());
    EXPECT_EQ(window()->title(), QStringLiteral("Tarnolix"));
    EXPECT_FALSE(generalError()->isVisible());
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-sign-in-form")).isEmpty());
    // Taken before the first click, so that both submissions below, by button and by Enter, are
    // covered by the comparison at the end.
    const int before = signInRequests();

    click(item(QStringLiteral("signInButton")));
    EXPECT_TRUE(fieldError("emailField"));
    EXPECT_TRUE(fieldError("passwordField"));
    // Looked up beneath the field itself, so a label of the same name elsewhere in the window is
    // not taken for this one.
    EXPECT_TRUE(item(QStringLiteral("emailField"))->findChild<QQuickItem*>(QStringLiteral("errorLabel"))->isVisible());
    EXPECT_TRUE(generalError()->isVisible());
    EXPECT_EQ(generalError()->property("text").toString(), QStringLiteral("Укажите корректные данные"));
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-sign-in-empty-fields")).isEmpty());

    // Only the password empty: only it is marked; Enter in the e-mail field submits.
    typeInto(item(QStringLiteral("emailField")), kReaderEmail);
    key(item(QStringLiteral("emailField")), Qt::Key_Return);
    EXPECT_FALSE(fieldError("emailField"));
    EXPECT_TRUE(fieldError("passwordField"));
    EXPECT_TRUE(generalError()->isVisible());
    // The form started no request (its pending request stays 0), so none can reach the server.
    EXPECT_EQ(object(QStringLiteral("busyTimer"))->parent()->property("requestId").toInt(), 0);
    EXPECT_EQ(signInRequests(), before);
}

TEST_F(SignInTest, AWrongPasswordShowsTheServersMessageAndKeepsTheForm)
{
    ASSERT_TRUE(openRoot());
    submitSignIn(kReaderEmail, QStringLiteral("not-the-lamp"));
    ASSERT_TRUE(settle([&] { return generalError()->isVisible(); }, 10000));
    EXPECT_EQ(generalError()->property("text").toString(), QStringLiteral("Неверный e-mail или пароль"));
    EXPECT_TRUE(item(QStringLiteral("loginForm"))->isEnabled());
    // Page 0 of the stack is the form, page 1 the busy page.
    EXPECT_EQ(item(QStringLiteral("loginStack"))->property("currentIndex").toInt(), 0);
    EXPECT_FALSE(app().runtimeReady());
    // The address is stored by a successful sign-in; a refused one leaves the setting empty.
    EXPECT_EQ(app().settings()->getString(QStringLiteral("Login/LastLoginEmail")), QString());
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-sign-in-wrong-password")).isEmpty());
}

// The busy page comes only for a reply slower than half a second.
TEST_F(SignInTest, TheBusyPageShowsOnlyForASlowReply)
{
    // At 0 the reply comes at its own pace. At 4000 ms it is held eight times as long as the half
    // second, which leaves about 3.5 s, less the fade, to see the busy page.
    const struct
    {
        int delayMs;
        bool busyPage;
    } cases[] = {{0, false}, {4000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delayMs);
        ASSERT_TRUE(openRoot());
        // Set up before the form is submitted, as it applies to the next request for that path.
        if (c.delayMs > 0) {
            delayNextRequest(QStringLiteral("/auth/login"), c.delayMs);
        }
        QQuickItem* stack = item(QStringLiteral("loginStack"));
        // The spy exists before the submit, or the switch to the busy page could go uncounted. The
        // signal is named by string because the stack is known here only as a QQuickItem.
        QSignalSpy switches(stack, SIGNAL(currentIndexAnimationChanged()));
        ASSERT_NE(object(QStringLiteral("busyTimer")), nullptr);
        // Bound to this window's timer, so each case makes its own after opening its window, and
        // before the submit that the timing is about.
        const SignInTiming timing(object(QStringLiteral("busyTimer")));
        submitSignIn(kReaderEmail, QStringLiteral("not-the-lamp"));
        EXPECT_FALSE(item(QStringLiteral("loginForm"))->isEnabled()) << "disabled while the request is pending";
        if (c.busyPage) {
            // The busy page stands from its half second and fade until the
            // reply: a reply held long enough that a loaded machine cannot
            // end it before the page has been seen.
            ASSERT_TRUE(settle([&] { return stack->property("currentIndex").toInt() == 1 &&
                                            !stack->property("animating").toBool(); }, 15000));
            EXPECT_TRUE(item(QStringLiteral("loginBusyIndicator"))->isVisible());
            EXPECT_FALSE(qml().screenshot(QStringLiteral("window-sign-in-busy")).isEmpty());
        }
        // The password is wrong in both cases, so the error text marks the arrival of the reply
        // whether or not the busy page came.
        ASSERT_TRUE(settle([&] { return generalError()->isVisible(); }, 10000));
        ASSERT_TRUE(settle([&] { return stack->property("currentIndex").toInt() == 0 &&
                                        !stack->property("animating").toBool(); }));
        // Past the half second: a reply within it never switched.
        ASSERT_TRUE(settle([&] { return timing.over(); }));
        if (c.busyPage) {
            EXPECT_TRUE(timing.pendingAtHalfSecond()) << timing.order().toStdString();
        }
        // The count follows what was measured, not the case: on a slow machine even the undelayed
        // reply may take, say, 600 ms, and the busy page is then right. Two switches are there and
        // back; a reply within the half second gives none.
        EXPECT_EQ(switches.count(), timing.pendingAtHalfSecond() ? 2 : 0) << timing.order().toStdString();
        EXPECT_FALSE(item(QStringLiteral("loginBusyIndicator"))->isVisible());
        // The next case needs a window with an untouched form and timer; the item pointers taken
        // above end with this one.
        m_window.reset();
    }
}

TEST_F(SignInTest, ASignInReachesTheMainWindowAndSigningOutGivesAFreshForm)
{
    ASSERT_TRUE(openRoot());
    // Ticked before the sign-in, since the token is expected in the settings afterwards because of
    // it.
    click(item(QStringLiteral("rememberBox")));
    ASSERT_TRUE(item(QStringLiteral("rememberBox"))->property("checked").toBool());
    ASSERT_TRUE(signIn());
    EXPECT_TRUE(app().isAuthorized());
    EXPECT_TRUE(app().runtimeReady());
    EXPECT_EQ(item(QStringLiteral("loginForm")), nullptr) << "the form is gone";
    EXPECT_EQ(app().settings()->getString(QStringLiteral("Login/LastLoginEmail")), kReaderEmail);
    EXPECT_FALSE(app().settings()->get(QStringLiteral("Login/Token")).toByteArray().isEmpty()) << "remembered";

    ASSERT_TRUE(signOutByHeader());
    EXPECT_FALSE(app().isAuthorized());
    EXPECT_EQ(item(QStringLiteral("mainWindow")), nullptr);
    // Of what the form held, the address alone comes back; the password, the tick and the stored
    // token are gone.
    EXPECT_EQ(item(QStringLiteral("emailField"))->property("text").toString(), kReaderEmail);
    EXPECT_EQ(item(QStringLiteral("passwordField"))->property("text").toString(), QString());
    EXPECT_FALSE(item(QStringLiteral("rememberBox"))->property("checked").toBool());
    EXPECT_FALSE(item(QStringLiteral("loginGeneralError"))->isVisible());
    EXPECT_TRUE(app().settings()->get(QStringLiteral("Login/Token")).toByteArray().isEmpty());
}

// A remembered account opens on the start-up page until its refresh ends.
TEST_F(SignInTest, ARememberedAccountShowsTheStartupPageWhileItIsChecked)
{
    ASSERT_TRUE(openRoot());
    click(item(QStringLiteral("rememberBox")));
    // A real sign-in writes the settings, so the test need not know what a remembered account
    // consists of.
    ASSERT_TRUE(signIn());
    // The next start of the program: what it remembered, without this run's runtime.
    Settings& settings = *app().settings();
    // Copied before the logout, which would take the token with it, and written back once the
    // logout has ended.
    QVariantMap remembered;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        if (key.startsWith(QLatin1String("Login/")) || key.startsWith(QLatin1String("User/")))
            remembered.insert(key, settings.value(key));
    }
    m_window.reset();
    ASSERT_TRUE(logoutAndWait());
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it)
        settings.setValue(it.key(), it.value());
    // Held before the window opens, so that the account check cannot finish before the page has
    // been looked at.
    holdNextRequest(QStringLiteral("/user"));

    ASSERT_TRUE(openRoot(false));
    ASSERT_TRUE(settle([&] { return item(QStringLiteral("startupTitle")) != nullptr; }));
    EXPECT_EQ(item(QStringLiteral("startupTitle"))->property("text").toString(), QStringLiteral("Проверка аккаунта"));
    EXPECT_TRUE(item(QStringLiteral("startupProgress"))->property("indeterminate").toBool());
    EXPECT_EQ(item(QStringLiteral("startupNote"))->property("text").toString(),
              QStringLiteral("Установленные данные сохраняются до завершения проверки новой библиотеки."));
    // While the check runs, closing is the one choice open among these four buttons.
    EXPECT_FALSE(item(QStringLiteral("retryButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("signInAgainButton"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("closeButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("offlineButton"))->isVisible());
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-startup-page")).isEmpty());

    releaseHeldRequests();
    ASSERT_TRUE(settle([&] { return item(QStringLiteral("mainWindow")) != nullptr; }, 10000));
    EXPECT_EQ(item(QStringLiteral("startupTitle")), nullptr);
    EXPECT_TRUE(app().isAuthorized());
}

// A library that cannot be opened: the start-up page says so and offers to
// set it aside; after that the sign-in form comes back and a new library
// opens. The damaged file is kept beside it.
TEST_F(SignInTest, ADamagedLibraryIsOfferedToBeSetAsideAndTheNextSignInOpensANewOne)
{
    // An account of its own: the library folder follows from the address, so the reader's library
    // used by other tests is not damaged.
    const QString email = QStringLiteral("pupil@tarnolix.invalid");
    const QString folder = accountLibraryFolder(email);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile damaged(folder + QStringLiteral("/Tarnolix.db"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file exists and is not empty, but its bytes are no library. Closing it puts them on disk
    // before the sign-in tries to open it.
    damaged.write(QByteArray(8192, 'x'));
    damaged.close();

    ASSERT_TRUE(openRoot());
    submitSignIn(email, QStringLiteral("свеча-у-окна"));
    ASSERT_TRUE(settle([&] { return item(QStringLiteral("setLibraryAsideButton")) != nullptr; }, 15000));
    QQuickItem* setAside = item(QStringLiteral("setLibraryAsideButton"));
    ASSERT_TRUE(settle([&] { return setAside->isVisible(); }));
    EXPECT_TRUE(item(QStringLiteral("startupNote"))->property("text").toString().startsWith(
        QStringLiteral("Библиотеку аккаунта не удаётся открыть")));
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-startup-damaged-library")).isEmpty());
    // The error's own box comes as well. Awaited, not given a few seconds:
    // one that came later would block the form the sign-in is typed into.
    ASSERT_TRUE(settle([] { return !visibleMessageBoxes().isEmpty(); }, 15000));
    for (QMessageBox* box : visibleMessageBoxes())
        box->accept();
    // The click needs an active window, and the boxes accepted above had taken the activation.
    ASSERT_TRUE(shown(window())) << "the keys came back to the window";
    click(setAside);
    ASSERT_TRUE(settle([&] { return item(QStringLiteral("loginForm")) != nullptr; }, 10000));
    ASSERT_TRUE(visibleMessageBoxes().isEmpty());
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("Damaged-*")}, QDir::Dirs).size(), 1);
    // The same address leads to the same folder, now without the damaged file, so a ready runtime
    // means a new library was opened there.
    ASSERT_TRUE(signInAs(email, QStringLiteral("свеча-у-окна"), false));
    EXPECT_TRUE(app().runtimeReady());
}

// Adds nothing to WindowTest; GoogleTest names a suite after its fixture, so the geometry tests
// get a name of their own.
class RootGeometryTest : public WindowTest
{
};

TEST_F(RootGeometryTest, OpensAtTheStoredSizeCappedToTheScreenAndKeepsTheWindowedSize)
{
    Settings& settings = *app().settings();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The stored size is used as it is, replaced by 1248 x 702 when absent, or capped to the
    // screen less 40 in height. With 1920 x 1080 available, the last case stores 2220 x 1380 and
    // expects 1920 x 1040. The first case needs at least 1150 x 740 available.
    const struct
    {
        int storedWidth;
        int storedHeight;
        QSize expected;
    } cases[] = {
        {1150, 700, QSize(1150, 700)},
        {0, 0, QSize(qMin(1248, available.width()), qMin(702, available.height() - 40))},
        {available.width() + 300, available.height() + 300, QSize(available.width(), available.height() - 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedWidth);
        settings.remove(QStringLiteral("Window"));
        // A width of 0 stands for nothing stored: neither key is written.
        if (c.storedWidth > 0) {
            settings.set(QStringLiteral("Window/width"), c.storedWidth);
            settings.set(QStringLiteral("Window/height"), c.storedHeight);
        }
        ASSERT_TRUE(openRoot());
        EXPECT_EQ(window()->size(), c.expected);
        // The minimum is capped like the size, so that it never exceeds the screen: with 1024 x
        // 600 available it is 1024 x 560 instead of 1088 x 612.
        EXPECT_EQ(window()->minimumWidth(), qMin(1088, available.width()));
        EXPECT_EQ(window()->minimumHeight(), qMin(612, available.height() - 40));
        m_window.reset();
    }

    // Closing in the windowed state keeps the size; maximised, it does not.
    settings.remove(QStringLiteral("Window"));
    ASSERT_TRUE(openRoot());
    // Above the usual minimum and unlike the default size, so the values read back below can only
    // come from this resize.
    window()->resize(1200, 650);
    ASSERT_TRUE(settle([&] { return window()->size() == QSize(1200, 650); }));
    window()->close();
    EXPECT_EQ(settings.get(QStringLiteral("Window/width")).toInt(), 1200);
    EXPECT_EQ(settings.get(QStringLiteral("Window/height")).toInt(), 650);
    m_window.reset();
    ASSERT_TRUE(openRoot());
    window()->showMaximized();
    // Closed any earlier, the window might still count as windowed and store its size.
    ASSERT_TRUE(settle([&] { return window()->visibility() == QWindow::Maximized; }));
    window()->close();
    // Still the values of the first close: the maximised window wrote nothing over them.
    EXPECT_EQ(settings.get(QStringLiteral("Window/width")).toInt(), 1200);
    EXPECT_EQ(settings.get(QStringLiteral("Window/height")).toInt(), 650);
}

} // namespace
