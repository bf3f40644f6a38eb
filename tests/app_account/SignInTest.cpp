// Sign-in, the remembered account and the start-up states, inside the real
// application object with the stand-in as the account server.
#include "api/TarnolixAPI.h"
#include "app/AccountSettings.h"
#include "app/Tarnolix.h"
#include "app/UserObject.h"
#include "core/BookRecords.h"
#include "core/CipherKeyPair.h"
#include "core/TarnolixConstants.h"
#include "database/LibrarySettingsKeys.h"
#include "database/TarnolixDB.h"
#include "tests/app_account/AccountTestSupport.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace tarnolix::test;

// The refresh leads to this one text for a revoked token, a blocked account and a token of another
// account alike. The tests compare it whole with startupError(), so a change of wording in the
// application has to be made here too.
const QString kOtherAccountText = QStringLiteral(
    "Сохранённая сессия принадлежит другому аккаунту. Книги не удалены. Закройте приложение и войдите снова.");

// The application's own settings object, not a second one on the same file, so tests and
// application see each other's writes at once.
Settings& settings()
{
    return *app().settings();
}

// What the login form does with a sign-in request and its result.
bool signIn(const QString& email, const QString& password, bool remember)
{
    // Works on the application's own client and user, in the order the form needs: request, user,
    // token, then loginApplication(). Returns false for a refused sign-in and also when the
    // account's library does not open.
    TarnolixAPI& api = *app().api();
    const int id = api.postMultiPart(QStringLiteral("/auth/login"),
                                     QVariantMap{{QStringLiteral("email"), email},
                                                 {QStringLiteral("password"), password}});
    TarnolixAPIResult* result = waitForResult(api, id);
    if (!result) {
        ADD_FAILURE() << "no answer to the sign-in";
        return false;
    }
    app().user()->fromResult(result);
    // Token and success are copied out first, because removeResult() gives the result up and the
    // pointer must not be used after it.
    const QString token = result->getToken();
    const bool success = result->isSuccess();
    api.removeResult(id);
    // A successful answer alone is not enough: without a user id or a token there is no account to
    // open a library for.
    if (!success || app().user()->id() == 0 || token.isEmpty())
        return false;
    // loginApplication() takes no token, so the client must hold it by then: the refresh that
    // follows sends it in its "/user" request.
    api.setToken(token);
    // Written whether or not the account is to be remembered; only loginApplication() is told
    // about `remember`.
    settings().setValue(QLatin1String(AccountSettings::kLastLoginEmail), email);
    return app().loginApplication(remember);
}

// The settings a previous run leaves for a remembered account, its token
// enciphered as that run did. Returns the token.
QString rememberAccount(const QString& email, const QString& password, const QString& storedEmail = QString())
{
    // A client of its own, so that the application's client and user stay signed out, as they are
    // when the program has just started.
    TarnolixAPI api;
    const int id = api.postMultiPart(QStringLiteral("/auth/login"),
                                     QVariantMap{{QStringLiteral("email"), email},
                                                 {QStringLiteral("password"), password}});
    TarnolixAPIResult* result = waitForResult(api, id);
    // On failure the test is marked as failed and an empty token returned, with nothing written to
    // the settings.
    if (!result || !result->isSuccess()) {
        ADD_FAILURE() << "no sign-in for " << email.toStdString();
        return QString();
    }
    User user;
    userFromJson(user, result->apiResultGetValue().toObject());
    // Replaced before the key is made below, so that the stored record and the token's key are
    // built from the same address.
    if (!storedEmail.isEmpty())
        user.setEmail(storedEmail);
    // The start-up derives the same pair again: the key from the stored e-mail, the initialization
    // vector from the data folder. If either differs here, the token does not decipher and the
    // start asks for a sign-in.
    CipherKeyPair keys;
    keys.setKeyFromString(user.email());
    keys.setIvFromString(app().locationInfo()->dataLocation());
    const QString token = result->getToken();
    AccountSettings::storeUser(settings(), user);
    // Without the time of a check, loadUser() would not grant AI access, even with the stored flag
    // set.
    AccountSettings::recordAiAccessCheck(settings(), user.aiAccess(), QDateTime::currentMSecsSinceEpoch());
    settings().setValue(QLatin1String(AccountSettings::kToken), AccountSettings::encipherToken(keys, token));
    settings().sync();
    return token;
}

// Enciphers the bytes just as given, without AccountSettings::encipherToken(), so that a test can
// store a clear text with a wrong "Token:" prefix or with nothing behind it. An `email` other than
// the remembered one gives a key that does not fit.
void storeToken(const QString& email, const QByteArray& clearText)
{
    CipherKeyPair keys;
    keys.setKeyFromString(email);
    keys.setIvFromString(app().locationInfo()->dataLocation());
    settings().setValue(QLatin1String(AccountSettings::kToken), keys.encryptCopy(clearText));
}

// Runs `change` on the library of `email`, opened for it alone.
void changeLibrary(const QString& email, const std::function<void(TarnolixDB&)>& change)
{
    // An ASSERT in a helper leaves only the helper: the test is marked as failed, but its next
    // statements still run.
    ASSERT_TRUE(openAccountRuntime(email));
    change(*app().guiDatabase());
    // Closes the library again, so that the caller can go on with a sign-in or a start from the
    // signed-out state.
    ASSERT_TRUE(logoutAndWait());
}

// Call it only while an account library is open, since it reads through the GUI database. A
// library without an owner gives an empty string.
QString libraryOwner()
{
    return app().guiDatabase()->getSettingOr(QLatin1String(LibrarySettingsKeys::DBOwned), QString()).toString();
}

// Every test starts signed out, with no remembered account.
class SignInTest : public ::testing::Test
{
protected:
    // The application object lives on from test to test. The asserts demand that the previous test
    // has closed its library and left no restart-required state; the rest clears what a test may
    // leave in the settings and in memory.
    void SetUp() override
    {
        ASSERT_FALSE(app().runtimeReady());
        ASSERT_FALSE(app().startupRestartRequired());
        settings().remove(QLatin1String(AccountSettings::kToken));
        settings().remove(QLatin1String(AccountSettings::kUserGroup));
        // Removing the stored token does not touch the copy the client holds, so client and user
        // are cleared as well.
        app().api()->setToken(QString());
        app().user()->clear();
    }
    // Undoes what tests change on the account server, then signs out. Changes inside a library are
    // not undone here: a test that makes them has to put them back itself. One test also calls
    // this between its cases.
    void TearDown() override
    {
        standinControl(origin(), "DELETE", QStringLiteral("faults"));
        for (const QString& email : {kReaderEmail, kPupilEmail}) {
            standinControl(origin(), "POST", QStringLiteral("accounts"),
                           QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("blocked"), false}});
        }
        // Only the reader's level is put back, because no test here changes the pupil's.
        standinControl(origin(), "POST", QStringLiteral("accounts"),
                       QJsonObject{{QStringLiteral("email"), kReaderEmail},
                                   {QStringLiteral("subscribe_level"), QStringLiteral("full")}});
        // Also ends the restart-required state that some tests reach; SetUp() would fail on it
        // otherwise.
        EXPECT_TRUE(logoutAndWait());
    }

    // Waits for the refresh that startApplication began to end one way or
    // the other.
    static bool waitForRefresh(QSignalSpy& ready)
    {
        // An outcome alone is not enough: the initializer must be gone too, or the next step would
        // run into a refresh still under way. Gives false if this takes longer than 20 seconds.
        return waitUntilDeleted(
            [&] { return (ready.count() > 0 || app().startupRestartRequired()) && !app().initializer(); }, 20000);
    }
};

TEST_F(SignInTest, TheSampleAccountSignsInAndItsTokenIsKeptEnciphered)
{
    QSignalSpy ready(&app(), &Tarnolix::startupReady);
    // The server's log goes on across tests. Its length now marks where this sign-in's requests
    // begin, so an earlier "/user" request cannot satisfy the check below.
    const qint64 before = standinRequests(origin()).size();
    ASSERT_TRUE(signIn(kReaderEmail, kReaderPassword, true));
    // Counted right after the sign-in: unlike the start of a remembered account, it shows the main
    // window without waiting for the refresh.
    EXPECT_EQ(ready.count(), 1);
    ASSERT_TRUE(app().runtimeReady());
    EXPECT_EQ(libraryOwner(), kReaderEmail);
    EXPECT_EQ(app().user()->id(), 7);
    EXPECT_EQ(app().user()->subscribeLevel(), QStringLiteral("full"));

    const QString token = app().api()->token();
    const QByteArray stored = settings().value(QLatin1String(AccountSettings::kToken)).toByteArray();
    ASSERT_FALSE(stored.isEmpty());
    // Looks for the token in the raw stored bytes; the next check shows that the application's key
    // pair gets the very same token back from them.
    EXPECT_FALSE(stored.contains(token.toUtf8()));
    EXPECT_EQ(AccountSettings::decipherToken(app().cipherKeyPair(), stored), std::optional<QString>(token));
    EXPECT_EQ(settings().value(QStringLiteral("User/id")).toInt(), 7);
    EXPECT_EQ(settings().value(QStringLiteral("User/email")).toString(), kReaderEmail);
    EXPECT_TRUE(settings().value(QStringLiteral("User/aiAccess")).toBool());
    EXPECT_GT(settings().value(QLatin1String(AccountSettings::kAiAccessVerifiedAt)).toLongLong(), 0);

    // The account refresh asks "/user" with the token.
    ASSERT_TRUE(waitUntil([] { return !app().initializer(); }, 20000));
    const QJsonArray requests = standinRequests(origin());
    bool refreshed = false;
    // The path alone would not do: the request must also carry this sign-in's token in its header.
    for (qsizetype i = before; i < requests.size(); ++i) {
        const QJsonObject request = requests.at(int(i)).toObject();
        refreshed |= request.value(QStringLiteral("path")).toString() == QLatin1String("/user") &&
                     loggedHeader(request, QStringLiteral("Api-Authorization")).toString() == token;
    }
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(ready.count(), 1) << "the sign-in's refresh shows no second main window";

    // The file that holds the token and its key's sources is the owner's only,
    // also after later writes.
    const QString file = settings().fileName();
    // Owner, group and others, as chmod sees them.
    const auto mode = [](const QString& path) { return int(QFileInfo(path).permissions() & 0x0777); };
    // Qt uses one hex digit for each class of users, with 4 for read, 2 for write and 1 for
    // execute. So 0x0600 lets the owner read and write and gives the others nothing. The folder
    // has 0x0700, since a folder needs execute to be entered.
    EXPECT_EQ(mode(file), 0x0600);
    EXPECT_EQ(mode(QFileInfo(file).absolutePath()), 0x0700);
    settings().setValue(QStringLiteral("Window/width"), 1000);
    // Makes QSettings write now instead of at a later turn of the event loop, so the mode is read
    // after the file has been rewritten.
    settings().sync();
    EXPECT_EQ(mode(file), 0x0600);
}

// The login form's part, from QML: the request, its result and the user.
TEST_F(SignInTest, QmlSendsTheSignInAndReadsItsResult)
{
    QmlWindow window;
    // The handler skips answers to other requests and copies what the test needs into properties
    // before it removes the result. Password and e-mail fill %1 and %2 in a single arg() call, so
    // a percent sign in the password could not be taken for the second marker.
    const QString qml = QStringLiteral(R"qml(
import QtQuick 2.15
import QtQuick.Window 2.15
import Tarnolix 1.0
Window {
    id: root
    property int requestId: 0
    property int resultId: 0
    property bool success: false
    property string token: ""
    Connections {
        target: Tarnolix.api
        function onReceived(id) {
            if (id !== root.requestId)
                return
            var result = Tarnolix.api.getResult(id)
            root.resultId = result.id
            root.success = result.isSuccess()
            root.token = result.getToken()
            Tarnolix.user.fromResult(result)
            Tarnolix.api.removeResult(id)
        }
    }
    Component.onCompleted: requestId = Tarnolix.api.postMultiPart("/auth/login",
                                                                   { "password": "%1", "email": "%2" })
}
)qml").arg(kPupilPassword, kPupilEmail);
    ASSERT_TRUE(window.loadData(qml.toUtf8())) << window.warnings().join(QLatin1Char('\n')).toStdString();
    QQuickWindow* root = window.window();
    // resultId is 0 until the answer comes. The handler sets the other properties and the user in
    // the same run, so they are all in place once the wait sees it change.
    ASSERT_TRUE(waitUntil([&] { return root->property("resultId").toInt() != 0; }, 15000));
    EXPECT_EQ(root->property("resultId"), root->property("requestId"));
    EXPECT_TRUE(root->property("success").toBool());
    EXPECT_FALSE(root->property("token").toString().isEmpty());
    EXPECT_EQ(app().user()->email(), kPupilEmail);
    EXPECT_EQ(app().user()->subscribeLevel(), QStringLiteral("basic"));
    EXPECT_FALSE(app().user()->aiAccess());
    EXPECT_TRUE(window.warnings().isEmpty()) << window.warnings().join(QLatin1Char('\n')).toStdString();
    const int id = root->property("requestId").toInt();
    EXPECT_TRUE(waitUntilDeleted([&] { return app().api()->getResult(id) == nullptr; }));
}

// Two stages: what startApplication() has done by the time it returns, and what the refresh adds.
// The record is stored with the level "full" and the server then set to "basic", so "basic" can
// only have come from the refresh.
TEST_F(SignInTest, TheNextStartRestoresTheAccountAndRefreshesIt)
{
    const QString token = rememberAccount(kReaderEmail, kReaderPassword);
    // The server changed the account meanwhile.
    standinControl(origin(), "POST", QStringLiteral("accounts"),
                   QJsonObject{{QStringLiteral("email"), kReaderEmail},
                               {QStringLiteral("subscribe_level"), QStringLiteral("basic")}});
    // The spies must exist before the start, because startupActivity and tokenLoaded are emitted
    // while startApplication() is still running.
    QSignalSpy activity(&app(), &Tarnolix::startupActivity);
    QSignalSpy ready(&app(), &Tarnolix::startupReady);
    QSignalSpy loginRequired(&app(), &Tarnolix::startupLoginRequired);
    QSignalSpy tokenLoaded(&app(), &Tarnolix::tokenLoaded);

    app().startApplication();
    // From here to the wait no events are processed: token and library are already restored, and
    // only the refresh is outstanding.
    EXPECT_EQ(activity.count(), 1);
    EXPECT_EQ(app().startupPhase(), QStringLiteral("fresh-identity"));
    EXPECT_TRUE(app().startupBusy());
    EXPECT_EQ(ready.count(), 0) << "the main window waits for the refresh";
    EXPECT_EQ(tokenLoaded.count(), 1);
    EXPECT_EQ(app().api()->token(), token);
    EXPECT_TRUE(app().runtimeReady());

    ASSERT_TRUE(waitForRefresh(ready));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(loginRequired.count(), 0);
    EXPECT_FALSE(app().startupBusy());
    EXPECT_FALSE(app().startupRestartRequired());
    EXPECT_EQ(app().user()->subscribeLevel(), QStringLiteral("basic"));
    EXPECT_EQ(settings().value(QStringLiteral("User/subscribeLevel")).toString(), QStringLiteral("basic"))
        << "a changed record of a remembered account is stored";
}

// A server error leaves the remembered account usable, while a refusal of its token forgets the
// account and blocks the start until a restart.
TEST_F(SignInTest, TheRefreshDecidesWhetherTheRememberedLibraryOpens)
{
    struct Case
    {
        const char* what;
        // Runs after rememberAccount(), which signs in itself: a blocked account would be refused
        // there, and revoking only affects tokens already given out.
        std::function<void()> arm;
        // Whether the main window is shown. The library itself is open in all three cases, as the
        // runtimeReady() check before the branch demands.
        bool opens;
    };
    const Case cases[] = {
        {"server error 500",
         [] {
             standinControl(origin(), "POST", QStringLiteral("faults"),
                            QJsonObject{{QStringLiteral("plan"), QStringLiteral("mode=status,code=500,path=/user")}});
         },
         true},
        {"401: tokens revoked",
         [] {
             standinControl(origin(), "POST", QStringLiteral("accounts"),
                            QJsonObject{{QStringLiteral("email"), kReaderEmail},
                                        {QStringLiteral("revoke_tokens"), true}});
         },
         false},
        {"403: account blocked",
         [] {
             standinControl(origin(), "POST", QStringLiteral("accounts"),
                            QJsonObject{{QStringLiteral("email"), kReaderEmail}, {QStringLiteral("blocked"), true}});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString token = rememberAccount(kReaderEmail, kReaderPassword);
        c.arm();
        QSignalSpy ready(&app(), &Tarnolix::startupReady);
        MessageLog log;
        app().startApplication();
        ASSERT_TRUE(waitForRefresh(ready));
        EXPECT_TRUE(app().runtimeReady());
        if (c.opens) {
            EXPECT_EQ(ready.count(), 1);
            EXPECT_FALSE(app().startupRestartRequired());
            EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Could not refresh saved account")));
            EXPECT_EQ(app().api()->token(), token);
            EXPECT_TRUE(settings().contains(QLatin1String(AccountSettings::kToken)));
            EXPECT_EQ(settings().value(QStringLiteral("User/id")).toInt(), 7);
        } else {
            EXPECT_EQ(ready.count(), 0);
            EXPECT_TRUE(app().startupRestartRequired());
            EXPECT_EQ(app().startupError(), kOtherAccountText);
            EXPECT_FALSE(app().startupBusy());
            EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Saved account session rejected")));
            // The refusal clears the account everywhere: in the settings, in the client, in the
            // user object and in the key pair.
            EXPECT_FALSE(settings().contains(QLatin1String(AccountSettings::kToken)));
            EXPECT_FALSE(settings().contains(QStringLiteral("User/id")));
            EXPECT_EQ(app().api()->token(), QString());
            EXPECT_EQ(app().user()->id(), 0);
            EXPECT_TRUE(app().cipherKeyPair().key().isEmpty());
            // Nothing signs in behind the restart-required page.
            EXPECT_FALSE(app().loginApplication(true));
        }
        // Gives the next case a signed-out application and a server without faults or blocks. The
        // SetUp() after it pairs with the TearDown() that gtest runs at the end of the test.
        TearDown();
        SetUp();
    }
}

TEST_F(SignInTest, ATokenOfAnotherAccountIsRefused)
{
    // The remembered user is the reader; the token is the pupil's.
    const QString token = rememberAccount(kPupilEmail, kPupilPassword);
    // Takes the pupil's stored record and gives it the reader's id and e-mail, leaving the pupil's
    // token as the only thing that does not fit.
    User reader = AccountSettings::loadUser(settings(), QDateTime::currentMSecsSinceEpoch());
    reader.setId(7);
    reader.setEmail(kReaderEmail);
    AccountSettings::storeUser(settings(), reader);
    // The key is made from the reader's e-mail, so the token deciphers without trouble. The
    // mismatch shows only when the refresh learns whose token it is.
    CipherKeyPair keys;
    keys.setKeyFromString(kReaderEmail);
    keys.setIvFromString(app().locationInfo()->dataLocation());
    settings().setValue(QLatin1String(AccountSettings::kToken), AccountSettings::encipherToken(keys, token));
    QSignalSpy ready(&app(), &Tarnolix::startupReady);
    MessageLog log;
    app().startApplication();
    ASSERT_TRUE(waitForRefresh(ready));
    EXPECT_EQ(ready.count(), 0);
    EXPECT_TRUE(app().startupRestartRequired());
    EXPECT_EQ(app().startupError(), kOtherAccountText);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Restored token belongs to a different account")));
    EXPECT_FALSE(settings().contains(QLatin1String(AccountSettings::kToken)));
}

TEST_F(SignInTest, ARememberedTokenThatDoesNotDecipherAsksForASignIn)
{
    struct Case
    {
        const char* what;
        std::function<void()> store;
    };
    // The first two decipher, but not to "Token:" with something behind it. The third is
    // enciphered with a key that does not fit the stored e-mail, and the fourth was not enciphered
    // at all.
    const Case cases[] = {
        {"no \"Token:\" in front", [] { storeToken(kReaderEmail, "Tokn:abcdef"); }},
        {"just \"Token:\"", [] { storeToken(kReaderEmail, "Token:"); }},
        {"another e-mail's key", [] { storeToken(kPupilEmail, "Token:abcdef"); }},
        {"not enciphered at all", [] { settings().setValue(QLatin1String(AccountSettings::kToken), "Token:abcdef"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stores a complete, valid account first, so that the token replaced by store() is the
        // only thing wrong.
        rememberAccount(kReaderEmail, kReaderPassword);
        c.store();
        QSignalSpy loginRequired(&app(), &Tarnolix::startupLoginRequired);
        QSignalSpy tokenLoaded(&app(), &Tarnolix::tokenLoaded);
        MessageLog log;
        app().startApplication();
        // Checked without a wait: the token is rejected inside startApplication(), before a
        // library is opened or a refresh begun.
        EXPECT_EQ(loginRequired.count(), 1);
        EXPECT_EQ(tokenLoaded.count(), 0);
        EXPECT_FALSE(app().runtimeReady());
        EXPECT_EQ(app().api()->token(), QString());
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("loadTokenAndUserAndInit: WARN1")));
        EXPECT_TRUE(app().cipherKeyPair().key().isEmpty());
    }
}

TEST(AccountSettingsTest, AiAccessCountsForOneDayAfterItsCheck)
{
    // A fixed moment handed to both functions, so the limits can be tested to the millisecond
    // without the real clock.
    const qint64 now = 1700000000000;
    struct Case
    {
        bool stored;
        qint64 verifiedAt;
        bool granted;
    };
    // One day is 86400000 ms. An age of exactly that still counts and one millisecond more does
    // not. A check time in the future, zero or negative does not count, and a fresh check does not
    // help when the stored flag is false.
    const Case cases[] = {
        {true, now - 86400000, true},  {true, now - 86400001, false}, {true, now, true},
        {true, now + 1, false},        {true, 0, false},              {true, -5, false},
        {false, now - 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << now - c.verifiedAt);
        EXPECT_EQ(AccountSettings::aiAccessStillVerified(c.stored, c.verifiedAt, now), c.granted);
        QTemporaryDir dir;
        // A file of its own for each case keeps the application's settings out of it. Declared
        // after `dir`, it is destroyed first and so writes its values while the folder still
        // exists.
        QSettings stored(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
        stored.setValue(QStringLiteral("User/aiAccess"), c.stored);
        stored.setValue(QLatin1String(AccountSettings::kAiAccessVerifiedAt), c.verifiedAt);
        EXPECT_EQ(AccountSettings::loadUser(stored, now).aiAccess(), c.granted);
    }
}

TEST_F(SignInTest, OwnerEmailsDifferingInCaseMatch)
{
    // The library stays on disk between tests, so the changed owner is put back at the end of this
    // one.
    changeLibrary(kReaderEmail, [](TarnolixDB& db) {
        db.setSetting(QLatin1String(LibrarySettingsKeys::DBOwned), QStringLiteral("Reader@TARNOLIX.invalid"));
    });
    ASSERT_TRUE(signIn(kReaderEmail, kReaderPassword, false));
    // The sign-in accepts the other spelling but leaves it as stored.
    EXPECT_EQ(libraryOwner(), QStringLiteral("Reader@TARNOLIX.invalid"));
    ASSERT_TRUE(waitUntil([] { return !app().initializer(); }, 20000));
    ASSERT_TRUE(logoutAndWait());
    changeLibrary(kReaderEmail, [](TarnolixDB& db) {
        db.setSetting(QLatin1String(LibrarySettingsKeys::DBOwned), kReaderEmail);
    });
}

TEST_F(SignInTest, WithoutRememberMeOnlyTheAiAccessCheckIsWritten)
{
    // A level changed between the sign-in and its refresh changes the user,
    // yet nothing of the account is remembered.
    standinControl(origin(), "POST", QStringLiteral("faults"),
                   QJsonObject{{QStringLiteral("plan"), QStringLiteral("mode=delay,delay_ms=1000,path=/user,count=1")}});
    // The answer to "/user" is held back for 1000 ms, so signIn() returns with the refresh still
    // under way and the level can be changed before it ends.
    ASSERT_TRUE(signIn(kReaderEmail, kReaderPassword, false));
    standinControl(origin(), "POST", QStringLiteral("accounts"),
                   QJsonObject{{QStringLiteral("email"), kReaderEmail},
                               {QStringLiteral("subscribe_level"), QStringLiteral("basic")}});
    ASSERT_TRUE(waitUntil([] { return !app().initializer(); }, 20000));
    EXPECT_EQ(app().user()->subscribeLevel(), QStringLiteral("basic"));
    EXPECT_FALSE(settings().contains(QLatin1String(AccountSettings::kToken)));
    settings().beginGroup(QLatin1String(AccountSettings::kUserGroup));
    const QStringList userKeys = settings().childKeys();
    // The group prefix belongs to the shared settings object: left open, it would be put before
    // each key used afterwards, by the application too.
    settings().endGroup();
    EXPECT_EQ(userKeys, QStringList{QStringLiteral("aiAccessVerifiedAt")});
    ASSERT_TRUE(logoutAndWait());

    // An account without AI access removes an earlier check time.
    settings().setValue(QLatin1String(AccountSettings::kAiAccessVerifiedAt), 12345);
    ASSERT_TRUE(signIn(kPupilEmail, kPupilPassword, false));
    EXPECT_FALSE(app().user()->aiAccess());
    // Asked before the wait for the refresh, so the sign-in itself has to remove the old time.
    EXPECT_FALSE(settings().contains(QLatin1String(AccountSettings::kAiAccessVerifiedAt)));
    EXPECT_FALSE(settings().contains(QLatin1String(AccountSettings::kToken)));
    ASSERT_TRUE(waitUntil([] { return !app().initializer(); }, 20000));
}

TEST_F(SignInTest, AnOwnerlessLibraryWithBooksIsRefusedAndAnotherAccountSignsIn)
{
    const auto makeOwnerless = [](TarnolixDB& db) {
        // Deletes the row instead of storing an empty owner, so the setting is really absent.
        db.execSql(QStringLiteral("DELETE FROM Settings WHERE key=?"),
                   QVariantList{QLatin1String(LibrarySettingsKeys::DBOwned)});
        // The book matters: a new, empty library simply takes the account that signs in as its
        // owner, as the test of the damaged library shows.
        BookInfo book;
        book.bookId = 900;
        book.language = languageList().constFirst();
        book.name = QStringLiteral("Book left by nobody");
        db.insertBookInfo(book);
    };
    changeLibrary(kPupilEmail, makeOwnerless);
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    QSignalSpy ready(&app(), &Tarnolix::startupReady);
    ASSERT_FALSE(signIn(kPupilEmail, kPupilPassword, true));
    // The message may come after signIn() has returned, so it is waited for. Its text is the
    // signal's second argument.
    ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; }));
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("ERROR 0x87895521"));
    EXPECT_EQ(ready.count(), 0);
    // The refused library is closed again, its paths released.
    EXPECT_FALSE(app().runtimeReady());
    EXPECT_FALSE(app().locationInfo()->isAccountSelected());
    // No restart is asked for here, unlike in the remembered start below: the sign-in form is
    // still there for another account.
    EXPECT_FALSE(app().startupRestartRequired());
    EXPECT_FALSE(settings().contains(QLatin1String(AccountSettings::kToken)));

    ASSERT_TRUE(signIn(kReaderEmail, kReaderPassword, false));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(libraryOwner(), kReaderEmail);
    ASSERT_TRUE(waitUntil([] { return !app().initializer(); }, 20000));
    ASSERT_TRUE(logoutAndWait());

    // A remembered account whose library is refused: the restart-required
    // page, with nothing left open behind it.
    rememberAccount(kPupilEmail, kPupilPassword);
    // The spy still holds the message of the first refusal, which would end the next wait at once.
    errors.clear();
    app().startApplication();
    EXPECT_TRUE(app().startupRestartRequired());
    EXPECT_FALSE(app().startupError().isEmpty());
    EXPECT_FALSE(app().runtimeReady());
    EXPECT_FALSE(app().locationInfo()->isAccountSelected());
    ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; }));
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("ERROR 0x87895521"));
    // Ends the restart-required state before the library is opened once more to be repaired.
    ASSERT_TRUE(logoutAndWait());

    // The pupil's library belongs to the pupil again for later tests.
    changeLibrary(kPupilEmail, [](TarnolixDB& db) {
        // Puts back only the owner; book 900 is not removed.
        db.setSetting(QLatin1String(LibrarySettingsKeys::DBOwned), kPupilEmail);
    });
}

TEST_F(SignInTest, ALibraryThatCannotOpenRequiresARestart)
{
    // Without an e-mail no account library can be selected.
    app().user()->setId(5);
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    MessageLog log;
    // The user has an id but no e-mail, since SetUp() cleared it, so loginApplication() fails
    // before there is a library to open.
    EXPECT_FALSE(app().loginApplication(true));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot open authenticated account library")));
    EXPECT_TRUE(app().startupRestartRequired());
    ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; }));
    EXPECT_EQ(errors.at(0).at(1).toString(),
              QStringLiteral("Не удалось открыть библиотеку аккаунта. Данные сохранены; закройте и повторно "
                             "откройте приложение."));
    EXPECT_FALSE(signIn(kReaderEmail, kReaderPassword, true)) << "every later sign-in is refused";
    EXPECT_FALSE(app().runtimeReady());
}

// A library whose database cannot be opened: besides the message, the
// start-up page offers to set it aside (moved, never deleted), after which a
// new library opens, at sign-in as for a remembered account.
TEST_F(SignInTest, ADamagedLibraryIsSetAsideOnRequestAndANewOneOpens)
{
    QString databasePath;
    // The path is known only while the account is selected, so it is taken inside the open library
    // and kept for the steps that follow.
    changeLibrary(kReaderEmail, [&](TarnolixDB&) { databasePath = app().locationInfo()->databasePath(); });
    ASSERT_FALSE(databasePath.isEmpty());
    const QByteArray garbage(16384, 'x');
    const auto damage = [&] {
        // The side files go as well, so that nothing of the old database is left for SQLite to
        // read beside the garbage. The garbage does not begin with SQLite's file header, so it
        // cannot open as a database.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(databasePath + suffix);
        QFile file(databasePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    };
    // Lists the folders beside the database anew at each call: one is expected after the first
    // round and two after the second.
    const auto asideFolders = [&] {
        return QFileInfo(databasePath).dir().entryList({QStringLiteral("Damaged-*")}, QDir::Dirs);
    };

    // At sign-in.
    damage();
    QSignalSpy activity(&app(), &Tarnolix::startupActivity);
    QSignalSpy loginRequired(&app(), &Tarnolix::startupLoginRequired);
    EXPECT_FALSE(signIn(kReaderEmail, kReaderPassword, false));
    EXPECT_TRUE(app().startupRestartRequired());
    EXPECT_TRUE(app().startupLibraryDamaged());
    EXPECT_FALSE(app().runtimeReady());
    EXPECT_TRUE(waitUntil([&] { return activity.count() > 0; })) << "the start-up page shows the offer";
    EXPECT_FALSE(signIn(kReaderEmail, kReaderPassword, false)) << "nothing opens until the reader chooses";
    // Lifts both the damaged and the restart-required state, so that the sign-in further down is
    // let through.
    ASSERT_TRUE(app().setDamagedLibraryAside());
    EXPECT_FALSE(app().startupLibraryDamaged());
    EXPECT_FALSE(app().startupRestartRequired());
    EXPECT_EQ(loginRequired.count(), 1) << "not remembered: the sign-in form again";
    ASSERT_EQ(asideFolders().size(), 1);
    QFile kept(QFileInfo(databasePath).dir().filePath(asideFolders().first() + QStringLiteral("/Tarnolix.db")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The same bytes under the same file name: the damaged file was moved, not repaired or
    // emptied.
    EXPECT_EQ(kept.readAll(), garbage);
    ASSERT_TRUE(signIn(kReaderEmail, kReaderPassword, false));
    EXPECT_EQ(libraryOwner(), kReaderEmail);
    EXPECT_EQ(app().guiDatabase()->selectBookIdSet().size(), 0u) << "a new library, to be downloaded";
    ASSERT_TRUE(waitUntil([] { return !app().initializer(); }, 20000));
    ASSERT_TRUE(logoutAndWait());

    // A remembered account.
    damage();
    // Signs in through its own client and opens no library, so the damaged file is still in place
    // when the application starts.
    rememberAccount(kReaderEmail, kReaderPassword);
    QSignalSpy ready(&app(), &Tarnolix::startupReady);
    app().startApplication();
    EXPECT_TRUE(app().startupLibraryDamaged());
    EXPECT_FALSE(app().startupError().isEmpty());
    // For a remembered account this also carries the start on: startupReady follows without
    // another startApplication() or a sign-in.
    ASSERT_TRUE(app().setDamagedLibraryAside());
    EXPECT_TRUE(waitUntil([&] { return ready.count() > 0; }, 20000));
    EXPECT_TRUE(app().runtimeReady());
    // The second damaged library gets a folder of its own, and the first one stays.
    EXPECT_EQ(asideFolders().size(), 2);
    ASSERT_TRUE(waitUntil([] { return !app().initializer(); }, 20000));
    ASSERT_TRUE(logoutAndWait());

    // Nothing to set aside without a damaged library.
    EXPECT_FALSE(app().setDamagedLibraryAside());
}

} // namespace
