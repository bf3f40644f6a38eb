// The account API client against the stand-in and against fake replies:
// ids, headers, time-outs, outcomes, result expiry, manager replacement and
// its thread.
#include "api/BookDownloadTransport.h"
#include "api/TarnolixAPI.h"
#include "core/ServerConfig.h"
#include "core/Settings.h"
#include "tests/app_account/AccountTestSupport.h"
#include "tests/support/MessageLog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using namespace tarnolix::test;

QJsonArray requestsSince(qint64 seq)
{
    QJsonArray newer;
    for (const QJsonValue& entry : standinRequests(origin())) {
        if (entry.toObject().value(QStringLiteral("seq")).toDouble() > seq)
            newer.append(entry);
    }
    return newer;
}

// The mark for requestsSince(), to be taken before the first request under test. An empty log
// gives 0. The last entry is taken as the newest, which relies on the log being in order of
// arrival.
qint64 lastSeq()
{
    const QJsonArray all = standinRequests(origin());
    return all.isEmpty() ? 0 : all.last().toObject().value(QStringLiteral("seq")).toDouble();
}

TEST(ApiClientTest, TakesTheApiOriginOfServerConfig)
{
    TarnolixAPI api;
    EXPECT_EQ(api.baseUrl(), origin());
    // Plain http elsewhere than a loopback host is ignored with a warning.
    const QByteArray saved = qgetenv(ServerConfig::kApiEnvironment);
    qputenv(ServerConfig::kApiEnvironment, "http://api.example.org");
    MessageLog log;
    TarnolixAPI other;
    qputenv(ServerConfig::kApiEnvironment, saved);
    // The rejected value does not leave the client without an origin: it falls back to the https
    // address.
    EXPECT_EQ(other.baseUrl(), QStringLiteral("https://api.tarnolix.invalid"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("ServerConfig: ignoring")));
}

TEST(ApiClientTest, NumbersRequestsPerInstanceAndSendsItsHeaders)
{
    // Two clients show that the counter belongs to the instance: the first hands out 1 and 2, and
    // the second starts at 1 again.
    TarnolixAPI first;
    TarnolixAPI second;
    const qint64 before = lastSeq();
    EXPECT_EQ(first.get(QStringLiteral("/user")), 1);
    EXPECT_EQ(first.get(QStringLiteral("/user")), 2);
    EXPECT_EQ(second.get(QStringLiteral("/user")), 1);
    // Contains characters that URL or form encoding would change, so the comparison below also
    // shows that the header carries the token verbatim.
    const QString token = QStringLiteral("t0k/en+=;x");
    second.setToken(token);
    EXPECT_EQ(second.postMultiPart(QStringLiteral("/auth/login"),
                                   QVariantMap{{QStringLiteral("password"), kReaderPassword},
                                               {QStringLiteral("email"), kReaderEmail}}),
              2);
    // The calls above return an id at once and the sending goes on in the event loop, so the log
    // is read only after the last request of each client has its result.
    ASSERT_NE(waitForResult(first, 2), nullptr);
    ASSERT_NE(waitForResult(second, 2), nullptr);

    const QJsonArray sent = requestsSince(before);
    ASSERT_EQ(sent.size(), 4);
    // Expected to reach 3: both requests of the first client, and the second client's request 1,
    // which was sent before setToken(). A token applies to requests made after it is set.
    int withoutToken = 0;
    for (const QJsonValue& value : sent) {
        const QJsonObject request = value.toObject();
        SCOPED_TRACE(request.value(QStringLiteral("path")).toString().toStdString());
        EXPECT_EQ(loggedHeader(request, QStringLiteral("accept")).toString(), QStringLiteral("application/json"));
        EXPECT_EQ(loggedHeader(request, QStringLiteral("device-id")).toString(),
                  QString::fromLatin1(first.deviceId()));
        const QJsonValue authorization = loggedHeader(request, QStringLiteral("Api-Authorization"));
        if (authorization.isNull())
            ++withoutToken;
        else
            EXPECT_EQ(authorization.toString(), token);
    }
    EXPECT_EQ(withoutToken, 3) << "no header at all with an empty token";

    // Looked up by its verb and not by its place, because requests of two clients may arrive in
    // another order than they were sent.
    QJsonObject login;
    for (const QJsonValue& value : sent) {
        if (value.toObject().value(QStringLiteral("method")).toString() == QLatin1String("POST"))
            login = value.toObject();
    }
    const QString body = login.value(QStringLiteral("body")).toString();
    // The map was written with the password first, but QVariantMap iterates in key order, so
    // "email" precedes "password" in the body.
    EXPECT_LT(body.indexOf(QStringLiteral("name=\"email\"")), body.indexOf(QStringLiteral("name=\"password\"")));
    // The empty line ends the headers of a part, so the value has to follow it directly and
    // unencoded.
    EXPECT_TRUE(body.contains(QStringLiteral("name=\"password\"\r\n\r\n") + kReaderPassword));
    EXPECT_TRUE(
        loggedHeader(login, QStringLiteral("Content-Type")).toString().startsWith(QStringLiteral("multipart/form-data")));
}

// A value that does not convert costs only its own part of the form: the list is left out with a
// warning, and since email and password still go out, the login succeeds.
TEST(ApiClientTest, PostMultiPartSendsWhatConvertsAndWarnsOfTheRest)
{
    TarnolixAPI api;
    MessageLog log;
    const qint64 before = lastSeq();
    const int id = api.postMultiPart(QStringLiteral("/auth/login"),
                                     QVariantMap{{QStringLiteral("email"), kReaderEmail},
                                                 {QStringLiteral("list"), QVariantList{1, 2}},
                                                 {QStringLiteral("password"), kReaderPassword}});
    TarnolixAPIResult* result = waitForResult(api, id);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isSuccess());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("TarnolixAPI::postMultiPart: Convert to QByteArray error")));
    const QString body = requestsSince(before).at(0).toObject().value(QStringLiteral("body")).toString();
    EXPECT_FALSE(body.contains(QStringLiteral("name=\"list\"")));

    log.clear();
    // 42 is no map, so there are no fields to send. The request is made all the same and its
    // result carries the server's 422, so a caller waiting for this id still gets an answer.
    const int empty = api.postMultiPart(QStringLiteral("/auth/login"), QVariant(42));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("TarnolixAPI::postMultiPart: Convert to QVariantMap error")));
    result = waitForResult(api, empty);
    ASSERT_NE(result, nullptr) << "still sent";
    EXPECT_EQ(result->httpStatus(), 422);
}

// Both factories make fake managers, so nothing reaches the network and the time-outs are read
// from the recorded requests. Book downloads have a factory of their own, the second argument; the
// other requests use the last one.
TEST(ApiClientTest, TransferTimeOutsFollowTheVerbAndPath)
{
    ManagerFactory managers(true);
    ManagerFactory books(true);
    TarnolixAPI api(nullptr, books.factory(), TarnolixAPI::kRecoveryDelayMs, managers.factory());
    struct Case
    {
        const char* what;
        std::function<void()> send;
        int timeoutMs;
        QByteArray verb;
    };
    // The query takes part in the choice. "/user" gets 15 s but "/user?x" the general 300 s, while
    // "/books/books?time=0" gets 30 s and the same path without a query 300 s. The verb counts
    // too: a POST to "/user" has 300 s.
    const Case cases[] = {
        {"GET /user", [&] { api.get(QStringLiteral("/user")); }, 15000, "GET"},
        {"GET /base/x", [&] { api.get(QStringLiteral("/base/x")); }, 30000, "GET"},
        {"GET /books/books?time=0", [&] { api.get(QStringLiteral("/books/books?time=0")); }, 30000, "GET"},
        {"GET /books/books", [&] { api.get(QStringLiteral("/books/books")); }, 300000, "GET"},
        {"GET /favorites/status/get", [&] { api.get(QStringLiteral("/favorites/status/get")); }, 300000, "GET"},
        {"GET /user?x", [&] { api.get(QStringLiteral("/user?x")); }, 300000, "GET"},
        {"POST /user", [&] { api.post(QStringLiteral("/user"), "{}", "application/json"); }, 300000, "POST"},
        {"DELETE", [&] { api.sendDelete(QStringLiteral("/favorites/items/delete"), "[]", "application/json"); },
         300000, "DELETE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager exists as soon as the client does. Checking that the list grows by exactly
        // one makes sure that last() below is the request of this case and not of the one before.
        const int before = managers.managers.at(0)->requests.size();
        c.send();
        ASSERT_EQ(managers.managers.at(0)->requests.size(), before + 1);
        const QNetworkRequest& request = managers.managers.at(0)->requests.last();
        EXPECT_EQ(request.transferTimeout(), c.timeoutMs);
        // This DELETE carries a body, which QNetworkAccessManager::deleteResource() cannot send,
        // so it goes out as a custom request with its verb in an attribute. GET and POST have no
        // such attribute to check.
        if (c.verb == "DELETE") {
            EXPECT_EQ(request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(), c.verb);
        }
    }
    api.getBook(101);
    ASSERT_EQ(books.managers.size(), 1);
    const QNetworkRequest& book = books.managers.at(0)->requests.at(0);
    EXPECT_EQ(book.url().toString(), origin() + QStringLiteral("/books/download/101"));
    EXPECT_EQ(book.transferTimeout(), 300000);
    EXPECT_EQ(book.rawHeader("accept"), QByteArrayLiteral("application/json"));
}

// Each outcome as a consumer sees it.
TEST(ApiClientTest, ReportsEveryOutcomeAsAResult)
{
    // A real login on a separate client. Each case below then decides for itself whether its
    // client gets the token.
    TarnolixAPI signIn;
    const QString token = loginToken(signIn, kReaderEmail, kReaderPassword);
    ASSERT_FALSE(token.isEmpty());

    struct Case
    {
        const char* what;
        // Sends the request on the given client and returns its id.
        std::function<int(TarnolixAPI&)> send;
        bool success;
        int status; // -1: either
        QNetworkReply::NetworkError error;
        QString errorText; // empty: the reply's error string
        // Text that the log must contain as a warning; null where none is checked.
        const char* warning;
    };
    // Success needs more than a clean transfer: the HTML page arrives with status 200 and no
    // network error, yet counts as a failure because its body is no JSON. For the 401 the error
    // text comes from the server's JSON and not from Qt.
    const Case cases[] = {
        {"success", [&](TarnolixAPI& api) { api.setToken(token); return api.get(QStringLiteral("/user")); }, true,
         200, QNetworkReply::NoError, QString(), nullptr},
        {"401 with JSON", [](TarnolixAPI& api) { return api.get(QStringLiteral("/user")); }, false, 401,
         QNetworkReply::AuthenticationRequiredError, QStringLiteral("Требуется авторизация"), nullptr},
        {"not JSON", [](TarnolixAPI& api) { return api.get(QStringLiteral("/privacy-policy.html")); }, false, 200,
         QNetworkReply::NoError, QString(), "TarnolixAPIResult: Parse JSON error"},
        {"time-out",
         [&](TarnolixAPI& api) {
             api.setToken(token);
             return api.get(QStringLiteral("/user?timeout"));
         },
         // Whether the headers came before the time-out depends on the machine's load.
         false, -1, QNetworkReply::OperationCanceledError, QString(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The time-out case stalls after the headers, with a short time-out.
        ManagerFactory network(false, [](QNetworkRequest& request) {
            // The other cases pass through unchanged. The limit of 300 ms runs out long before the
            // stall of 5 s ends, and Qt then aborts the reply, which shows as
            // OperationCanceledError.
            if (request.url().query() == QLatin1String("timeout")) {
                request.setTransferTimeout(300);
                request.setRawHeader("X-Standin-Fault", "mode=stall,hold_s=5");
            }
        });
        // A new client for each case, so that the token set by the first does not turn the 401
        // case into a success.
        TarnolixAPI api(nullptr, {}, TarnolixAPI::kRecoveryDelayMs, network.factory());
        MessageLog log;
        const int id = c.send(api);
        TarnolixAPIResult* result = waitForResult(api, id);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->isSuccess(), c.success);
        if (c.status >= 0) {
            EXPECT_EQ(result->httpStatus(), c.status);
        }
        EXPECT_EQ(result->networkError(), c.error);
        EXPECT_EQ(result->hasNetworkError(), c.error != QNetworkReply::NoError);
        EXPECT_EQ(result->getErrorText(), c.errorText.isEmpty() ? result->replyErrorString() : c.errorText);
        if (c.warning) {
            EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(c.warning)));
        }
        if (c.success) {
            EXPECT_EQ(result->apiResultGetValue().toObject().value(QStringLiteral("email")).toString(), kReaderEmail);
        }
    }
}

TEST(ApiClientTest, RefusedPortAndJsonArrayAreResultsToo)
{
    // A loopback port nobody listens on.
    const QByteArray saved = qgetenv(ServerConfig::kApiEnvironment);
    // The address is needed only while the client is constructed; the request below still goes to
    // port 9 although the variable is back by then.
    qputenv(ServerConfig::kApiEnvironment, "http://127.0.0.1:9");
    TarnolixAPI refused;
    qputenv(ServerConfig::kApiEnvironment, saved);
    TarnolixAPIResult* result = waitForResult(refused, refused.get(QStringLiteral("/user")));
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->isSuccess());
    EXPECT_EQ(result->networkError(), QNetworkReply::ConnectionRefusedError);
    // No response came, so there is no HTTP status and 0 stands for that. The error text then
    // falls back to the reply's own string, which must not be empty.
    EXPECT_EQ(result->httpStatus(), 0);
    EXPECT_EQ(result->getErrorText(), result->replyErrorString());
    EXPECT_FALSE(result->getErrorText().isEmpty());

    ManagerFactory fakes(true);
    TarnolixAPI api(nullptr, {}, TarnolixAPI::kRecoveryDelayMs, fakes.factory());
    const int id = api.get(QStringLiteral("/base/categories"));
    FakeReply* reply = fakes.replies().at(0);
    // The fake reply is driven by hand in the order of a real one: status, body, end. The result
    // is there as soon as the reply has finished, without running an event loop.
    reply->respond(200);
    reply->push("[{\"success\":true}]");
    reply->finishWith();
    MessageLog log;
    result = api.getResult(id);
    ASSERT_NE(result, nullptr);
    // The "success" inside the array does not count: the root has to be an object. Value and token
    // are then empty instead of being read from the first element.
    EXPECT_FALSE(result->isSuccess());
    EXPECT_TRUE(result->apiResultGetValue().isNull());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("TarnolixAPIResult: root is not object")));
    EXPECT_EQ(result->getToken(), QString());

    // A second finished of the same reply makes no second result.
    QSignalSpy received(&api, &TarnolixAPI::received);
    // Results are keyed by request id, so a repeated signal must neither announce the id again nor
    // replace the object a caller may already hold.
    emit reply->finished();
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(api.getResult(id), result);

    // Unknown ids are harmless.
    api.removeResult(999);
    EXPECT_EQ(api.getResult(999), nullptr);

    // A result whose reply is gone answers from what it kept.
    QPointer<TarnolixAPIResult> kept(result);
    // Status and body outlive the reply, but its error string does not. hasNetworkError() now says
    // true while networkError() says NoError, so the two agree only as long as the reply exists.
    delete result->reply();
    EXPECT_EQ(result->httpStatus(), 200);
    EXPECT_TRUE(result->hasNetworkError());
    EXPECT_EQ(result->networkError(), QNetworkReply::NoError);
    EXPECT_EQ(result->replyErrorString(), QString());
    EXPECT_EQ(result->body(), QByteArrayLiteral("[{\"success\":true}]"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("TarnolixAPIResult::replyDestroyed")));
}

TEST(ApiClientTest, AnUnfetchedResultExpires)
{
    ManagerFactory fakes(true);
    // The last argument is the lifetime of a result, shortened here to 300 ms; the next line
    // checks that a client made without it keeps results for 60000 ms.
    TarnolixAPI api(nullptr, {}, TarnolixAPI::kRecoveryDelayMs, fakes.factory(), 60000, 300);
    EXPECT_EQ(TarnolixAPI().resultLifetime(), 60000);
    const int id = api.get(QStringLiteral("/user"));
    fakes.replies().at(0)->finishWith();
    QPointer<TarnolixAPIResult> result = api.getResult(id);
    ASSERT_NE(result, nullptr);
    const qint64 created = result->creationTime();
    // Checked once a second: gone between the lifetime and about a second later.
    QThread::msleep(200);
    EXPECT_EQ(api.getResult(id), result.data());
    EXPECT_TRUE(waitUntil([&] { return api.getResult(id) == nullptr; }, 2500));
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - created, 300);
    // The client first forgets the result and the object is deleted later, so a pointer taken from
    // getResult() must not be kept beyond the lifetime.
    EXPECT_TRUE(waitUntilDeleted([&] { return result.isNull(); }));
}

// The timing carries this test. An unknown network error starts a timer of 1000 ms, after which
// the client makes a new manager. "/user" is answered only after 1800 ms, so it is still running
// on the old manager at the change and has to finish there.
TEST(ApiClientTest, ReplyInFlightCompletesAcrossAManagerReplacement)
{
    const QString token = [] {
        TarnolixAPI signIn;
        return loginToken(signIn, kReaderEmail, kReaderPassword);
    }();
    // "/fail" is answered by hand with an unknown network error; the rest go
    // to the stand-in, "/user" late.
    struct Mixed : FakeNetworkManager
    {
        using FakeNetworkManager::FakeNetworkManager;
        QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                     QIODevice* outgoing) override
        {
            // The reply is recorded and left open, so the test decides when it ends and with which
            // error.
            if (request.url().path() == QLatin1String("/fail")) {
                auto* reply = new FakeReply(operation, request, this);
                replies.append(reply);
                return reply;
            }
            QNetworkRequest late(request);
            late.setRawHeader("X-Standin-Fault", "mode=delay,delay_ms=1800");
            return QNetworkAccessManager::createRequest(operation, late, outgoing);
        }
    };
    QList<QPointer<Mixed>> managers;
    TarnolixAPI api(nullptr, {}, TarnolixAPI::kRecoveryDelayMs, [&](QObject* owner) {
        auto* manager = new Mixed(owner, false);
        managers.append(manager);
        return manager;
    });
    api.setToken(token);
    const int slow = api.get(QStringLiteral("/user"));
    const int failed = api.get(QStringLiteral("/fail"));
    // The first error starts the timer. The second, a few lines below, comes while it is running
    // and must not lead to another replacement, which the manager count of 2 checks near the end.
    managers.at(0)->replies.at(0)->finishWith(QNetworkReply::UnknownNetworkError);
    ASSERT_NE(api.getResult(failed), nullptr);
    const int again = api.get(QStringLiteral("/fail"));
    managers.at(0)->replies.at(1)->finishWith(QNetworkReply::UnknownNetworkError);

    ASSERT_TRUE(waitUntil([&] { return managers.size() == 2; }, 3000)) << "replaced after 1000 ms";
    EXPECT_EQ(api.networkManager(), managers.at(1).data());
    // Without this a deletion already requested would stay pending outside an event loop, and the
    // next check would pass even if the old manager had been given up too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(managers.at(0).isNull()) << "the old manager waits for its running reply";
    const int later = api.get(QStringLiteral("/fail"));
    ASSERT_EQ(managers.at(1)->replies.size(), 1) << "new requests go to the new manager";
    managers.at(1)->replies.at(0)->finishWith();

    TarnolixAPIResult* result = waitForResult(api, slow);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isSuccess());
    EXPECT_EQ(managers.size(), 2) << "the second error while the timer ran started nothing new";
    // Results refer to their replies, and the replies belong to a manager. Dropping the results
    // lets the old manager go after its last reply, while the new one has to stay as the client's
    // current manager.
    for (const int id : {slow, failed, again, later})
        api.removeResult(id);
    EXPECT_TRUE(waitUntilDeleted([&] { return managers.at(0).isNull(); })) << "the old manager goes after its last reply";
    EXPECT_FALSE(managers.at(1).isNull());
}

// Prepares one finished request whose result is waiting and one that is still running, because
// reset() must drop both kinds.
TEST(ApiClientTest, ResetDropsRunningRequestsAndResults)
{
    ManagerFactory fakes(true);
    TarnolixAPI api(nullptr, {}, TarnolixAPI::kRecoveryDelayMs, fakes.factory());
    const int done = api.get(QStringLiteral("/user"));
    fakes.replies().at(0)->finishWith();
    ASSERT_NE(api.getResult(done), nullptr);
    api.get(QStringLiteral("/favorites/status/get"));
    QPointer<FakeReply> running = fakes.replies().at(1);
    QPointer<FakeNetworkManager> old = fakes.managers.at(0);
    // Attached after the first request has finished, so anything it counts would come from the
    // running request that reset() aborts.
    QSignalSpy received(&api, &TarnolixAPI::received);

    api.reset();
    EXPECT_EQ(api.getResult(done), nullptr);
    EXPECT_TRUE(running->aborted());
    EXPECT_EQ(received.count(), 0) << "a dropped request makes no result";
    ASSERT_EQ(fakes.managers.size(), 2);
    EXPECT_EQ(api.networkManager(), fakes.managers.at(1).data());
    EXPECT_TRUE(waitUntilDeleted([&] { return running.isNull() && old.isNull(); }));
    // 1 and 2 were used before the reset. Since numbering does not restart, an id kept from before
    // cannot match a new request.
    EXPECT_EQ(api.get(QStringLiteral("/user")), 3) << "ids go on";
}

TEST(ApiClientTest, SendLogCountsTheLastMinuteAndIsTrimmedOnAppend)
{
    // The log is shared by all clients of the process and may hold requests of other tests. A
    // clock 1000000 s ahead makes those far older than a minute, so they do not add to the counts
    // below.
    const qint64 t = QDateTime::currentSecsSinceEpoch() + 1000000;
    TarnolixAPI::noteApiRequestSentAt(t - 70);
    TarnolixAPI::noteApiRequestSentAt(t - 70);
    for (int i = 0; i < 3; ++i)
        TarnolixAPI::noteApiRequestSentAt(t - 10);
    // Seen from t - 10 the minute begins at t - 70, so all 2 + 3 entries count. Seen from t it
    // begins at t - 60 and leaves 3. The order matters, since a query at t also discards what is
    // too old.
    EXPECT_EQ(TarnolixAPI::recentApiRequestCountAt(t - 10), 5) << "an entry exactly 60 s old stays";
    EXPECT_EQ(TarnolixAPI::recentApiRequestCountAt(t), 3);
    EXPECT_EQ(TarnolixAPI::recentApiRequestCountAt(t - 70), 3) << "the older two are forgotten";
    // Sending alone keeps the log short.
    TarnolixAPI::noteApiRequestSentAt(t + 1000);
    EXPECT_EQ(TarnolixAPI::recentApiRequestCountAt(t), 1);
}

TEST(ApiClientTest, JsonArrayHashIsTheMd5OfTheCompactText)
{
    EXPECT_EQ(TarnolixAPI::jsonArrayHash(QJsonArray()), QCryptographicHash::hash("[]", QCryptographicHash::Md5));
    // Compact text has no space after the comma, while the space inside the string stays. The
    // result is the raw digest, not its hexadecimal form.
    EXPECT_EQ(TarnolixAPI::jsonArrayHash(QJsonArray{1, QStringLiteral("a b")}),
              QCryptographicHash::hash("[1,\"a b\"]", QCryptographicHash::Md5));
}

TEST(ApiClientTest, DeviceIdIsMadeOnceAndNeverAgain)
{
    QTemporaryDir dir;
    // A settings file of its own, so that overwriting the id below leaves the program's real one
    // alone.
    QSettings settings(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
    const QByteArray made = TarnolixAPI::loadOrCreateDeviceId(&settings);
    EXPECT_FALSE(made.isEmpty());
    EXPECT_EQ(settings.value(QStringLiteral("deviceId")).toByteArray(), made);
    EXPECT_EQ(TarnolixAPI::loadOrCreateDeviceId(&settings), made);
    // A stored id stays, whatever the machine says now.
    settings.setValue(QStringLiteral("deviceId"), QByteArrayLiteral("stored-before"));
    EXPECT_EQ(TarnolixAPI::loadOrCreateDeviceId(&settings), QByteArrayLiteral("stored-before"));
    EXPECT_EQ(settings.value(QStringLiteral("deviceId")).toByteArray(), QByteArrayLiteral("stored-before"));
    // Every client of the program sends the same one.
    TarnolixAPI a;
    TarnolixAPI b;
    EXPECT_EQ(a.deviceId(), b.deviceId());
    EXPECT_EQ(a.deviceId(), Settings::current()->value(QStringLiteral("deviceId")).toByteArray());
}

// A client made on a worker thread keeps its replies, results and timers there.
TEST(ApiClientTest, RepliesResultsAndTimersStayOnTheClientsThread)
{
    QThread worker;
    worker.start();
    // Written on the worker while the test thread polls, hence the atomics.
    struct Seen
    {
        std::atomic<QThread*> receivedOn{nullptr};
        std::atomic<QThread*> resultOn{nullptr};
        std::atomic<QThread*> replyOn{nullptr};
        std::atomic<bool> expired{false};
    } seen;
    TarnolixAPI* api = nullptr;
    // Lives on the worker, so invokeMethod() on it runs the lambda there. A client constructed
    // inside that lambda belongs to the worker's thread, and so do the timers and replies it
    // creates.
    QObject anchor;
    anchor.moveToThread(&worker);
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            api = new TarnolixAPI(nullptr, {}, TarnolixAPI::kRecoveryDelayMs, {}, 60000, 200);
            // Connected before get() is called, so the signal cannot be missed. With the client as
            // context object the handler runs on the client's thread.
            QObject::connect(api, &TarnolixAPI::received, api, [&, api](int id) {
                seen.receivedOn = QThread::currentThread();
                TarnolixAPIResult* result = api->getResult(id);
                seen.resultOn = result->thread();
                seen.replyOn = result->reply()->thread();
            });
            QObject::connect(api, &TarnolixAPI::received, api, [&, api](int id) {
                // Expiry runs on the worker's timers.
                auto* poll = new QTimer(api);
                QObject::connect(poll, &QTimer::timeout, api, [&, api, id] {
                    if (!api->getResult(id))
                        seen.expired = true;
                });
                poll->start(50);
            });
            api->get(QStringLiteral("/user"));
        },
        Qt::BlockingQueuedConnection);
    // Waiting for this one flag is enough: polling starts only after received, whose first handler
    // has filled in the other three by then.
    EXPECT_TRUE(waitUntil([&] { return seen.expired.load(); }, 10000));
    EXPECT_EQ(seen.receivedOn.load(), &worker);
    EXPECT_EQ(seen.resultOn.load(), &worker);
    EXPECT_EQ(seen.replyOn.load(), &worker);
    // The client's timers may only be stopped on their own thread, so it is deleted there. The
    // blocking call makes sure this is done before the worker's event loop is told to end.
    QMetaObject::invokeMethod(&anchor, [&] { delete api; }, Qt::BlockingQueuedConnection);
    worker.quit();
    // The worker must have finished before it goes out of scope, because destroying a running
    // QThread ends the program.
    worker.wait();
}

} // namespace
