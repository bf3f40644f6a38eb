// The fourteen synchronisation requests as the stand-in received them
// (method, path, compact body, content type, the client's headers), the
// readers of their replies over a table of JSON answers, a reply to a request
// that a newer one replaced, and malformed replies from the stand-in.
#include "api/FavoritesSyncApi.h"
#include "favorites/FavoritesSyncWire.h"
#include "tests/app_account/FakeNetwork.h"
#include "tests/favorites_sync/SyncFixture.h"
#include "tests/favorites_sync/SyncSignals.h"
#include "tests/support/MessageLog.h"
#include "tests/support/StandinControl.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace tarnolix::test {
namespace {

class SyncApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IFavoritesSyncApi::registerMetaTypes();
        clearServer();
        clearFaults();
        clearRequests();
        client = std::make_unique<TarnolixAPI>();
        client->setToken(readerToken());
        api = std::make_unique<FavoritesSyncApi>(client.get());
        spy = std::make_unique<SyncSignals>(api.get());
    }
    void TearDown() override { clearFaults(); }

    // Waits for the operation's one signal; its line, or "<none>".
    QString outcome(int timeoutMs = 15000)
    {
        // The wait's result is not checked: a timeout leaves the list empty and comes back as "<0
        // signals>", and two signals as "<2 signals>", neither of which matches an expected line.
        waitUntil([&] { return !spy->entries.empty(); }, timeoutMs);
        const QStringList lines = spy->lines();
        // Cleared after the lines are copied, so that the next outcome() waits for a new signal
        // instead of returning at once with this one.
        spy->clear();
        return lines.size() == 1 ? lines.front() : QStringLiteral("<%1 signals>").arg(lines.size());
    }

    // The order of these members matters: they are destroyed from last to first, so the spy goes
    // before the api it watches, and the api before the client whose raw pointer it was given.
    std::unique_ptr<TarnolixAPI> client;
    std::unique_ptr<FavoritesSyncApi> api;
    std::unique_ptr<SyncSignals> spy;
};

TEST_F(SyncApiTest, TheFourteenRequestsOnTheWire)
{
    const auto f1 = makeFolder(folderId(1), {}, 1000, QStringLiteral("Стихи"));
    // The quotes in this name check the double escaping. A folder's `data` is a JSON text held as
    // a string inside the JSON body, so a quote in the name is escaped once for the inner text and
    // again for the outer one, and reaches the wire as three backslashes and a quote.
    const auto f2 = makeFolder(folderId(2), folderId(1), 1001, QStringLiteral("Глава \"1\""));
    auto renamed = makeFolder(folderId(1), {}, 2000, QStringLiteral("Избранные стихи"));
    const auto favorite = makeFavorite(favoriteId(1), folderId(2), 3000, QStringLiteral("Светильник"), 2);
    auto edited = makeFavorite(favoriteId(1), folderId(2), 4000, QStringLiteral("Светильник"), 2);
    edited->setNote(std::nullopt);
    const QString u1 = QStringLiteral("f0000000-0000-4000-8000-000000000001");
    const QString u2 = QStringLiteral("f0000000-0000-4000-8000-000000000002");
    const QString a1 = QStringLiteral("a0000000-0000-4000-8000-000000000001");
    // The favorite's inner JSON, already escaped for the outer body. Its keys stand in
    // alphabetical order because QJsonObject keeps them sorted. %1 is the folder uuid; %2 is the
    // whole note value with any quotes of its own, so that both a text and a bare null fit.
    const QString favoriteData = QStringLiteral(
        "{\\\"bookId\\\":7,\\\"endSelectedPosition\\\":{\\\"offset\\\":5,\\\"sectionSlug\\\":\\\"ch-2\\\"},"
        "\\\"favoriteText\\\":\\\"Стих 2\\\",\\\"folderUuid\\\":\\\"%1\\\",\\\"language\\\":\\\"ru\\\",\\\"note\\\":%2,"
        "\\\"startSelectedPosition\\\":{\\\"offset\\\":0,\\\"sectionSlug\\\":\\\"ch-2\\\"},"
        "\\\"title\\\":\\\"Светильник\\\"}");

    // The rows run in order against one server whose state carries over, so they cannot be moved
    // freely. The status and both time lists are asked for while the server is still empty; the
    // folders are added, then folder 1 is renamed, so getFolders must give its new name and time
    // 2000; the favorite is added, edited, read and only then deleted.
    const struct
    {
        const char* method;
        QString path;
        QString body;
        std::function<void()> send;
        // The start of the expected line, not the whole of it: the last row stops at the opening
        // bracket, so the status that comes with completion is not compared there.
        QString outcome;
    } cases[] = {
        {"GET", "/favorites/status/get", "", [&] { api->getFavoritesSyncStatus(); },
         "getFavoritesSyncStatusFinished(status=-1 started=-1 completed=-1 device=)"},
        {"POST", "/favorites/status/started", "", [&] { api->startSynchronization(); },
         "startSynchronizationFinished()"},
        {"GET", "/favorites/folders/get-time-info", "", [&] { api->getFolderModificationTimeInfo(); },
         "getFolderModificationTimeInfoFinished()"},
        {"GET", "/favorites/items/get-time-info", "", [&] { api->getFavoriteModificationTimeInfo(); },
         "getFavoriteModificationTimeInfoFinished()"},
        {"POST", "/favorites/folders/add",
         QStringLiteral("{\"folders\":[{\"data\":\"{\\\"name\\\":\\\"Стихи\\\",\\\"parentUuid\\\":null}\","
                        "\"timeOfChange\":1000,\"uuid\":\"%1\"},{\"data\":\"{\\\"name\\\":\\\"Глава \\\\\\\"1\\\\\\\"\\\","
                        "\\\"parentUuid\\\":\\\"%1\\\"}\",\"timeOfChange\":1001,\"uuid\":\"%2\"}]}")
             .arg(u1, u2),
         [&] { api->addFolders({f1, f2}); }, "addFoldersFinished()"},
        {"POST", "/favorites/folders/update",
         QStringLiteral("{\"folders\":[{\"data\":\"{\\\"name\\\":\\\"Избранные стихи\\\",\\\"parentUuid\\\":null}\","
                        "\"timeOfChange\":2000,\"uuid\":\"%1\"}]}")
             .arg(u1),
         [&] { api->updateFolders({renamed}); }, "updateFoldersFinished()"},
        {"POST", "/favorites/folders/get", QStringLiteral("{\"uuids\":[\"%1\",\"%2\"]}").arg(u2, u1),
         [&] { api->getFolders({folderId(2), folderId(1)}); },
         QStringLiteral("getFoldersFinished(%2 %1 Глава \"1\" 1001; %1 - Избранные стихи 2000)").arg(u1, u2)},
        {"POST", "/favorites/items/add",
         QStringLiteral("{\"item\":{\"data\":\"%1\",\"timeOfChange\":3000,\"uuid\":\"%2\"}}")
             .arg(favoriteData.arg(u2, QStringLiteral("\\\"заметка к «Светильник»\\\"")), a1),
         [&] { api->addFavorite(favorite); }, "addFavoriteFinished()"},
        {"POST", "/favorites/items/update",
         QStringLiteral("{\"item\":{\"data\":\"%1\",\"timeOfChange\":4000,\"uuid\":\"%2\"}}")
             .arg(favoriteData.arg(u2, QStringLiteral("null")), a1),
         [&] { api->updateFavorite(edited); }, "updateFavoriteFinished()"},
        {"GET", "/favorites/items/get/" + a1, "", [&] { api->getFavorite(favoriteId(1)); },
         QStringLiteral("getFavoriteFinished(%1 %2 7 ru ch-2/0-ch-2/5 Светильник <none> Стих 2 4000)").arg(a1, u2)},
        {"DELETE", "/favorites/items/delete", QStringLiteral("{\"uuids\":[\"%1\"]}").arg(a1),
         [&] { api->deleteFavorites({favoriteId(1)}); }, "deleteFavoritesFinished()"},
        {"DELETE", "/favorites/folders/delete", "{\"uuids\":[]}", [&] { api->deleteFolders({}); },
         "deleteFoldersFinished()"},
        {"POST", "/favorites/status/error", "{\"message\":\"Сеть пропала\"}",
         [&] { api->setSynchronizationError(QStringLiteral("Сеть пропала")); }, "setSynchronizationErrorFinished()"},
        {"POST", "/favorites/status/completed", "{\"completedTime\":null}",
         [&] { api->completeSynchronization(std::nullopt); }, "completeSynchronizationFinished("},
    };

    // The requests actually seen are also printed as a Markdown table, one line per row, so a
    // run's output can be read or kept as a record of the wire format.
    std::cout << "| method | path | body | content type |\n| --- | --- | --- | --- |\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Leaves only this row's request in the log, which is what the size check of 1 below
        // depends on.
        clearRequests();
        c.send();
        EXPECT_TRUE(outcome().startsWith(c.outcome)) << c.outcome.toStdString();
        const QJsonArray log = standinRequests(origin());
        // ASSERT rather than EXPECT, since log.at(0) needs an element; a failure here ends the
        // whole test, and the later rows depend on this one's effect anyway.
        ASSERT_EQ(log.size(), 1);
        const QJsonObject request = log.at(0).toObject();
        const QJsonValue type = loggedHeader(request, QStringLiteral("Content-Type"));
        EXPECT_EQ(request.value(QStringLiteral("method")).toString(), QLatin1String(c.method));
        EXPECT_EQ(request.value(QStringLiteral("path")).toString(), c.path);
        EXPECT_EQ(request.value(QStringLiteral("body")).toString(), c.body);
        // A content type is expected with any body and with every POST, even an empty one: the
        // bodyless POST to /favorites/status/started must have application/json, while a bodyless
        // GET must have none, its missing header reading as an empty string. The DELETE rows carry
        // a body and so fall under the first case.
        EXPECT_EQ(type.toString(), c.body.isEmpty() && QLatin1String(c.method) != QLatin1String("POST")
                                       ? QString()
                                       : QStringLiteral("application/json"));
        EXPECT_EQ(loggedHeader(request, QStringLiteral("accept")).toString(), QStringLiteral("application/json"));
        EXPECT_EQ(loggedHeader(request, QStringLiteral("device-id")).toString().toUtf8(), client->deviceId());
        EXPECT_EQ(loggedHeader(request, QStringLiteral("Api-Authorization")).toString(), readerToken());
        std::cout << "| " << c.method << " | " << c.path.toStdString() << " | "
                  << request.value(QStringLiteral("body")).toString().toStdString() << " | "
                  << (type.isNull() ? std::string("-") : type.toString().toStdString()) << " |\n";
    }

    // A favorite without its title or text is refused before anything is sent.
    clearRequests();
    // Three favorites that each lack one required part. A missing title and a missing text give
    // the same error code, a missing section slug its own.
    auto untitled = makeFavorite(favoriteId(2), {}, 1, QString());
    untitled->setTitle(std::nullopt);
    auto textless = makeFavorite(favoriteId(3), {}, 1, QStringLiteral("t"));
    textless->setFavoriteText(std::nullopt);
    auto slugless = makeFavorite(favoriteId(4), {}, 1, QStringLiteral("t"));
    slugless->endSelectedPosition().setSectionSlug(std::nullopt);
    // The refusal comes as an exception thrown out of the call itself, not as a signal, so
    // thrownText takes it directly and nothing is waited for.
    EXPECT_EQ(thrownText([&] { api->addFavorite(untitled); }), QStringLiteral("ERROR 0x4F781473"));
    EXPECT_EQ(thrownText([&] { api->updateFavorite(textless); }), QStringLiteral("ERROR 0x4F781473"));
    EXPECT_EQ(thrownText([&] { api->addFavorite(slugless); }), QStringLiteral("ERROR 0xC4876413"));
    // Gives the event loop time to send a request that was queued in spite of the exception;
    // without this wait the two checks below could pass before such a request had a chance to
    // show.
    QTest::qWait(200);
    EXPECT_EQ(standinRequests(origin()).size(), 0);
    EXPECT_TRUE(spy->entries.empty());
}

// The readers over answers the test gives through a network manager of its
// own: each row an operation, the reply's status and body, and the one
// signal it must give (a reader's failure comes as unknownError).
class SyncReadersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IFavoritesSyncApi::registerMetaTypes();
        // The client gets its network manager from this factory, which keeps a plain pointer to it
        // in `network` so that answer() can reach the replies. The lambda captures the fixture,
        // which outlives the client it owns.
        client = std::make_unique<TarnolixAPI>(nullptr, NetworkManagerFactory(), TarnolixAPI::kRecoveryDelayMs,
                                               [this](QObject* owner) {
                                                   network = new FakeNetworkManager(owner, true);
                                                   return network;
                                               });
        api = std::make_unique<FavoritesSyncApi>(client.get());
        spy = std::make_unique<SyncSignals>(api.get());
    }

    // Plays one exchange from start to end: sends the operation, finds the reply object the client
    // is waiting on, fills it and returns the signal that follows. No signal gives an empty
    // string, and several are joined with " + ".
    QString answer(const std::function<void()>& send, int status, const QByteArray& body)
    {
        spy->clear();
        send();
        // The last entry must be non-null as well as present, because it is dereferenced right
        // after.
        if (!waitUntil([&] { return !network->replies.isEmpty() && network->replies.constLast(); }))
            return QStringLiteral("<no request>");
        FakeReply* reply = network->replies.constLast();
        // Emptied before the reply is finished, with the pointer already copied, so that the next
        // call waits for its own request and does not answer this old one.
        network->replies.clear();
        // The status and body are put in place before the finish, since finishing is what tells
        // the client that the reply can be read.
        reply->respond(status);
        reply->push(body);
        // One network error serves for all failing statuses, so a 500 also ends as
        // ContentNotFoundError. What separates the refused rows is therefore the status and the
        // code in the body, not the kind of network error.
        reply->finishWith(status >= 400 ? QNetworkReply::ContentNotFoundError : QNetworkReply::NoError);
        waitUntil([&] { return !spy->entries.empty(); });
        const QStringList lines = spy->lines();
        return lines.size() == 1 ? lines.front() : lines.join(QStringLiteral(" + "));
    }

    std::unique_ptr<TarnolixAPI> client;
    // Null until the client calls the factory from SetUp. answer() uses it after sending, so the
    // factory must have run by then.
    FakeNetworkManager* network = nullptr;
    std::unique_ptr<FavoritesSyncApi> api;
    std::unique_ptr<SyncSignals> spy;
};

// Wraps `data` in the envelope of a successful reply. It is pasted in as raw JSON, so callers give
// a complete value: a list for the status and folder rows, an object for a favorite.
QByteArray ok(const QByteArray& data)
{
    return QByteArrayLiteral("{\"success\":true,\"code\":null,\"message\":null,\"data\":") + data + '}';
}

// The envelope of a refusal. The code decides how the operation takes it, while the message ends
// up in the text of its Error signal. Both are pasted in unescaped, so they must hold no quotes or
// backslashes.
QByteArray refused(const QByteArray& code, const QByteArray& message)
{
    return "{\"success\":false,\"code\":\"" + code + "\",\"message\":\"" + message + "\",\"data\":null}";
}

// One completed status from device "dev". `members` is either empty or starts with a comma, as in
// `,"completed_time":5`, because it follows the last fixed member directly. Rows that need another
// status or device write their body out themselves.
QByteArray status(const QByteArray& members)
{
    return ok("[{\"status\":\"completed\",\"device_id\":\"dev\"" + members + "}]");
}

// All three arguments are JSON literals with their own quotes, which lets a row give a member the
// wrong type: time as `"7"` makes it a text, and data as `{}` makes it an object where a text is
// expected. The default uuid is that of folderId(1).
QByteArray folderRecord(const QByteArray& data, const QByteArray& uuid = "\"f0000000-0000-4000-8000-000000000001\"",
                        const QByteArray& time = "7")
{
    return "{\"uuid\":" + uuid + ",\"timeOfChange\":" + time + ",\"data\":" + data + "}";
}

// A favorite record whose data has `changes` in place of members (a member
// given as `"name":absent` is left out).
QByteArray favoriteRecord(const QJsonObject& changes)
{
    // Starts from a record that reads without error, so a row changes just the member it is about
    // and any refusal can be put down to that change.
    QJsonObject data{{"folderUuid", QJsonValue::Null},
                     {"bookId", 7},
                     {"language", "ru"},
                     {"startSelectedPosition", QJsonObject{{"sectionSlug", "ch-1"}, {"offset", 1}}},
                     {"endSelectedPosition", QJsonObject{{"sectionSlug", "ch-2"}, {"offset", 9}}},
                     {"title", "Т"},
                     {"note", "N"},
                     {"favoriteText", "текст"}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The text "absent" is a marker here and cannot be used as a member's real value. Leaving
        // a member out differs from setting it to null: a null note is read as no note, while a
        // missing one refuses the favorite.
        if (it.value() == QJsonValue(QStringLiteral("absent")))
            data.remove(it.key());
        else
            data.insert(it.key(), it.value());
    }
    // The data goes in as a string holding compact JSON, the same nesting as in the requests. The
    // fractional time checks truncation: 12.9 must be read as 12.
    const QJsonObject record{{"uuid", "a0000000-0000-4000-8000-000000000001"},
                             {"timeOfChange", 12.9},
                             {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

TEST_F(SyncReadersTest, EachAnswerGivesItsSignal)
{
    // Each lambda is one operation with fixed arguments, shared by the rows that vary only its
    // reply. They run later, inside answer(), after the spy has been cleared.
    const auto getStatus = [this] { api->getFavoritesSyncStatus(); };
    const auto started = [this] { api->startSynchronization(); };
    const auto completed = [this] { api->completeSynchronization(5); };
    const auto setError = [this] { api->setSynchronizationError(QStringLiteral("x")); };
    const auto folderTimes = [this] { api->getFolderModificationTimeInfo(); };
    const auto favoriteTimes = [this] { api->getFavoriteModificationTimeInfo(); };
    const auto folders = [this] { api->getFolders({folderId(1)}); };
    const auto favorite = [this] { api->getFavorite(favoriteId(1)); };
    // Taken from the client because a started status counts only if it names this very device: the
    // same reply with "other" in its place must give startSynchronizationError.
    const QByteArray device = client->deviceId();
    const QString f1 = QStringLiteral("f0000000-0000-4000-8000-000000000001");
    const QString a1 = QStringLiteral("a0000000-0000-4000-8000-000000000001");

    // How the status rows read: "completed" prints as 2, "error" as 0, and an unknown or missing
    // status as -1, as does a time that is not there. A completed_time of 0 or of the wrong type
    // also ends as -1 but with a warning, whereas null is accepted silently. Reader failures split
    // by operation: a bad status or time list gives unknownError, a bad folder is dropped from the
    // list, and a bad favorite gives getFavoriteRefused. That signal's uuid comes from the
    // request, since it is there even when the reply is an empty array.
    const struct
    {
        const char* name;
        std::function<void()> send;
        int status;
        QByteArray body;
        // Compared as a prefix, so a row can stop where the rest is not fixed: for a body that is
        // no JSON it ends after "Response error: ", before the parser's own words.
        QString expected;
        // A warning that must be logged while the reply is read. Null means that the log is not
        // checked for this row, not that it must be empty.
        const char* warning;
    } cases[] = {
        // The status object.
        {"a whole status", getStatus, 200, status(",\"started_time\":1700000000,\"completed_time\":1700000000123"),
         "getFavoritesSyncStatusFinished(status=2 started=1700000000 completed=1700000000123 device=dev)", nullptr},
        {"completed_time 0", getStatus, 200, status(",\"completed_time\":0"),
         "getFavoritesSyncStatusFinished(status=2 started=-1 completed=-1 device=dev)",
         "FavoritesSyncApi::dataToSyncStatusInfo: get completed_time error"},
        {"completed_time \"x\"", getStatus, 200, status(",\"completed_time\":\"x\""),
         "getFavoritesSyncStatusFinished(status=2 started=-1 completed=-1 device=dev)",
         "FavoritesSyncApi::dataToSyncStatusInfo: get completed_time error"},
        {"completed_time null", getStatus, 200, status(",\"completed_time\":null,\"started_time\":null"),
         "getFavoritesSyncStatusFinished(status=2 started=-1 completed=-1 device=dev)", nullptr},
        {"started_time 0", getStatus, 200, status(",\"started_time\":0"),
         "getFavoritesSyncStatusFinished(status=2 started=-1 completed=-1 device=dev)",
         "FavoritesSyncApi::dataToSyncStatusInfo: get favoritesSyncTime error"},
        {"an unknown status", getStatus, 200, ok("[{\"status\":\"paused\"}]"),
         "getFavoritesSyncStatusFinished(status=-1 started=-1 completed=-1 device=)",
         "Unknown favorites sync status: paused"},
        {"error status", getStatus, 200, ok("[{\"status\":\"error\",\"device_id\":\"d\"}]"),
         "getFavoritesSyncStatusFinished(status=0 started=-1 completed=-1 device=d)", nullptr},
        {"no status element", getStatus, 200, ok("[]"), "unknownError(ERROR 0xF5479431)", nullptr},
        {"two status elements", getStatus, 200, ok("[{\"status\":\"error\"},{\"status\":\"error\"}]"),
         "unknownError(ERROR 0xF5479431)", nullptr},
        {"an empty status", getStatus, 200, ok("[{}]"), "unknownError(ERROR 0xF5479432)", nullptr},
        {"status not in an array", getStatus, 200, ok("{\"status\":\"completed\"}"), "unknownError(ERROR 0xF5479430)",
         nullptr},
        {"no data", getStatus, 200, "{\"success\":true}", "unknownError(ERROR 0xF5479430)", nullptr},
        {"STATUS_NOT_FOUND", getStatus, 404, refused("STATUS_NOT_FOUND", "Нет"),
         "getFavoritesSyncStatusFinished(status=-1 started=-1 completed=-1 device=)", nullptr},
        {"another refusal", getStatus, 500, refused("HTTP_500", "Сбой"), "getFavoritesSyncStatusError(Response error: Сбой)",
         "FavoritesSyncApi::onReceived: Error: code=HTTP_500; text: Сбой"},
        // Started and completed must name this device and the right status.
        {"started here", started, 200, ok("[{\"status\":\"started\",\"device_id\":\"" + device + "\"}]"),
         "startSynchronizationFinished()", nullptr},
        {"started elsewhere", started, 200, ok("[{\"status\":\"started\",\"device_id\":\"other\"}]"),
         "startSynchronizationError(ERRPR 0xA74C7942)", "ERRPR 0xA74C7942"},
        {"started answered completed", started, 200, ok("[{\"status\":\"completed\",\"device_id\":\"" + device + "\"}]"),
         "startSynchronizationError(ERRPR 0xA74C7942)", nullptr},
        {"completed", completed, 200, status(",\"completed_time\":5"),
         "completeSynchronizationFinished(status=2 started=-1 completed=5 device=dev)", nullptr},
        {"completed answered started", completed, 200, ok("[{\"status\":\"started\",\"device_id\":\"dev\"}]"),
         "completeSynchronizationError(ERRPR 0xA74C7943)", "ERRPR 0xA74C7943"},
        {"the error status refused", setError, 500, refused("HTTP_500", "x"), "setSynchronizationErrorFinished()", nullptr},
        // Time-of-change lists.
        {"a repeated uuid keeps the first", folderTimes, 200,
         ok("[{\"uuid\":\"" + f1.toUtf8() + "\",\"timeOfChange\":5.9},{\"uuid\":\"{" + f1.toUpper().toUtf8()
            + "}\",\"timeOfChange\":7}]"),
         "getFolderModificationTimeInfoFinished(" + f1 + ":5)", nullptr},
        {"a negative time truncates toward zero", favoriteTimes, 200,
         ok("[{\"uuid\":\"" + a1.toUtf8() + "\",\"timeOfChange\":-5.9}]"),
         "getFavoriteModificationTimeInfoFinished(" + a1 + ":-5)", nullptr},
        {"FAVORITES_FOLDERS_NOT_FOUND", folderTimes, 404, refused("FAVORITES_FOLDERS_NOT_FOUND", "Нет"),
         "getFolderModificationTimeInfoFinished()", nullptr},
        {"FAVORITES_ITEMS_NOT_FOUND", favoriteTimes, 404, refused("FAVORITES_ITEMS_NOT_FOUND", "Нет"),
         "getFavoriteModificationTimeInfoFinished()", nullptr},
        {"FAVORITES_ITEMS_NOT_FOUND for folders", folderTimes, 404, refused("FAVORITES_ITEMS_NOT_FOUND", "Нет"),
         "getFolderModificationTimeInfoError(Response error: Нет)", nullptr},
        {"a time entry not an object", favoriteTimes, 200, ok("[5]"), "unknownError(ERROR 0xFA477844)", nullptr},
        {"a time entry without uuid", favoriteTimes, 200, ok("[{\"uuid\":\"x\",\"timeOfChange\":1}]"),
         "unknownError(ERROR 0xFA477841)", nullptr},
        {"a time entry without time", favoriteTimes, 200, ok("[{\"uuid\":\"" + a1.toUtf8() + "\"}]"),
         "unknownError(ERROR 0xFA477843)", nullptr},
        {"a time as text", favoriteTimes, 200, ok("[{\"uuid\":\"" + a1.toUtf8() + "\",\"timeOfChange\":\"1\"}]"),
         "unknownError(ERROR 0xFA477842)", nullptr},
        // Folder records: one that cannot be read is left out, with a warning.
        {"a top folder", folders, 200, ok("[" + folderRecord("\"{\\\"parentUuid\\\":null,\\\"name\\\":\\\"Я\\\"}\"") + "]"),
         "getFoldersFinished(" + f1 + " - Я 7)", nullptr},
        {"a folder record not an object", folders, 200, ok("[1]"),
         "getFoldersFinished()", "Get favorite folder error 0xC3417890"},
        {"a folder without uuid", folders, 200, ok("[" + folderRecord("\"{}\"", "\"\"") + "]"),
         "getFoldersFinished()", "Get favorite folder uuid error 0xC3417891"},
        {"a folder time as text", folders, 200, ok("[" + folderRecord("\"{}\"", "\"" + f1.toUtf8() + "\"", "\"7\"") + "]"),
         "getFoldersFinished()", "Get favorite folder timeOfChange error 0xC3417892"},
        {"folder data not a text", folders, 200, ok("[" + folderRecord("{}") + "]"),
         "getFoldersFinished()", "Get favorite folder data error 0xC3417893"},
        {"folder data not JSON", folders, 200, ok("[" + folderRecord("\"{\"") + "]"),
         "getFoldersFinished()", "Get favorite folder data error(0xAB415193): "},
        {"folder data not an object", folders, 200, ok("[" + folderRecord("\"[1]\"") + "]"),
         "getFoldersFinished()", "Get favorite folder data error 0xEB415194"},
        {"a folder without parentUuid", folders, 200, ok("[" + folderRecord("\"{\\\"name\\\":\\\"Я\\\"}\"") + "]"),
         "getFoldersFinished()", "Get favorite folder parentUuid error 0xC3417894"},
        {"a folder with a broken parentUuid", folders, 200,
         ok("[" + folderRecord("\"{\\\"parentUuid\\\":\\\"zz\\\",\\\"name\\\":\\\"Я\\\"}\"") + "]"),
         "getFoldersFinished()", "Get favorite folder parentUuid error 0xC3417895"},
        {"a folder named null", folders, 200, ok("[" + folderRecord("\"{\\\"parentUuid\\\":null,\\\"name\\\":null}\"") + "]"),
         "getFoldersFinished()", "Get favorite string error(name) 0xD5417896"},
        // Favorite records: one that cannot be read is refused alone.
        {"a whole favorite", favorite, 200, ok(favoriteRecord({})),
         "getFavoriteFinished(" + a1 + " - 7 ru ch-1/1-ch-2/9 Т N текст 12)", nullptr},
        {"a favorite with a null note", favorite, 200, ok(favoriteRecord({{"note", QJsonValue::Null}})),
         "getFavoriteFinished(" + a1 + " - 7 ru ch-1/1-ch-2/9 Т <none> текст 12)", nullptr},
        {"a favorite titled null", favorite, 200, ok(favoriteRecord({{"title", QJsonValue::Null}})),
         "getFavoriteRefused(" + a1 + ": Get favorite string error(title) 0xD5417896)", nullptr},
        {"a favorite without title", favorite, 200, ok(favoriteRecord({{"title", "absent"}})),
         "getFavoriteRefused(" + a1 + ": Get favorite string error(title) 0xD5417894)", nullptr},
        {"a favorite text not a text", favorite, 200, ok(favoriteRecord({{"favoriteText", 5}})),
         "getFavoriteRefused(" + a1 + ": Get favorite string error(favoriteText) 0xD5417895)", nullptr},
        {"a favorite without note", favorite, 200, ok(favoriteRecord({{"note", "absent"}})),
         "getFavoriteRefused(" + a1 + ": Get favorite string error(note) 0xD5417892)", nullptr},
        {"a note not a text", favorite, 200, ok(favoriteRecord({{"note", 5}})),
         "getFavoriteRefused(" + a1 + ": Get favorite string error(note) 0xD5417893)", nullptr},
        {"a favorite without folderUuid", favorite, 200, ok(favoriteRecord({{"folderUuid", "absent"}})),
         "getFavoriteRefused(" + a1 + ": Get favorite folderUuid error 0xFB417894)", nullptr},
        {"a broken folderUuid", favorite, 200, ok(favoriteRecord({{"folderUuid", "zz"}})),
         "getFavoriteRefused(" + a1 + ": Get favorite folderUuid error 0xFB417895)", nullptr},
        {"a book id as text", favorite, 200, ok(favoriteRecord({{"bookId", "7"}})),
         "getFavoriteRefused(" + a1 + ": Get favorite bookId error 0xFB417896)", nullptr},
        {"a language not a text", favorite, 200, ok(favoriteRecord({{"language", 2}})),
         "getFavoriteRefused(" + a1 + ": Get favorite language error 0xFB417896)", nullptr},
        {"no start position", favorite, 200, ok(favoriteRecord({{"startSelectedPosition", "absent"}})),
         "getFavoriteRefused(" + a1 + ": Get favorite selected position error(startSelectedPosition) 0xD5417891)", nullptr},
        {"a position not an object", favorite, 200, ok(favoriteRecord({{"endSelectedPosition", 1}})),
         "getFavoriteRefused(" + a1 + ": Неверный формат файла избранного(0xF4512471))", nullptr},
        {"a position without slug", favorite, 200,
         ok(favoriteRecord({{"endSelectedPosition", QJsonObject{{"sectionSlug", ""}, {"offset", 1}}}})),
         "getFavoriteRefused(" + a1 + ": Неверный формат файла избранного(0xF4512472))", nullptr},
        {"a favorite not an object", favorite, 200, ok("[]"), "getFavoriteRefused(" + a1 + ": ERROR 0xF5479428)", nullptr},
        {"FAVORITES_ITEM_NOT_FOUND", favorite, 404, refused("FAVORITES_ITEM_NOT_FOUND", "Избранное не найдено"),
         "getFavoriteError(Response error: Избранное не найдено)", nullptr},
        {"a body that is no JSON", favorite, 200, "{\"success\":tr", "getFavoriteError(Response error: ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row and before the reply is answered, so a warning is caught as it is
        // logged and one from an earlier row cannot satisfy this one.
        MessageLog log;
        const QString got = answer(c.send, c.status, c.body);
        EXPECT_TRUE(got.startsWith(c.expected)) << got.toStdString() << "\n expected " << c.expected.toStdString();
        if (c.warning) {
            EXPECT_TRUE(log.contains(QtWarningMsg, QString::fromUtf8(c.warning))) << c.warning;
        }
    }
}

// A reply to a request that a newer one replaced is left alone: no signal,
// and its result stays with the client for its own expiry.
TEST_F(SyncApiTest, AReplyToAReplacedRequestIsIgnored)
{
    // Holds the first request's reply back for 1.5 seconds, long enough for the second request to
    // be sent and answered before it.
    armFault(QStringLiteral("mode=delay,delay_ms=1500,path=/favorites/status/get"));
    std::vector<int> received;
    QObject::connect(client.get(), &TarnolixAPI::received, [&](int id) { received.push_back(id); });
    api->getFavoritesSyncStatus();
    api->getFolderModificationTimeInfo();
    // Waits for both replies to reach the client, not just for the first signal; otherwise the
    // check for a single signal would prove nothing about the late one.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }, 15000));
    // Ids grow with each request, so a larger id at the front of the arrival list shows that the
    // replies really came in reverse order, which the rest of the test relies on.
    EXPECT_GT(received.front(), received.back()) << "the newer request answered first";
    EXPECT_EQ(spy->lines(), QStringList{QStringLiteral("getFolderModificationTimeInfoFinished()")});
    EXPECT_NE(client->getResult(received.back()), nullptr) << "the replaced request's result is kept";
    // Polled rather than checked at once, since the result may still be held for a while after its
    // signal has been seen.
    EXPECT_TRUE(waitUntil([&] { return client->getResult(received.front()) == nullptr; }, 10000))
        << "the taken one is dropped";
}

// Records the stand-in breaks reach unknownError, but for one favorite's,
// which refuses that favorite alone, and a folder list's, which leaves that
// folder out; a body cut in half is a failed reply, the operation's own
// Error signal.
TEST_F(SyncApiTest, MalformedRepliesFromTheStandin)
{
    // One readable folder, one favorite and a completed status, written with the same
    // FavoritesSyncWire functions as real records, so that whatever goes wrong below comes from
    // the armed fault. Each fault is armed before the request that is to meet it.
    seedServer({FavoritesSyncWire::folderRecord(*makeFolder(folderId(1), {}, 1, QStringLiteral("Я")))},
               {FavoritesSyncWire::favoriteRecord(*makeFavorite(favoriteId(1), {}, 2, QStringLiteral("Т")))},
               completedStatus(5));
    armFault(QStringLiteral("mode=malformed,path=/favorites/folders/get-time-info"));
    api->getFolderModificationTimeInfo();
    // The same code as the table's "a time entry not an object" row: one bad entry fails the whole
    // time list, unlike a folder list.
    EXPECT_EQ(outcome(), QStringLiteral("unknownError(ERROR 0xFA477844)"));
    armFault(QStringLiteral("mode=malformed,path=/favorites/folders/get"));
    api->getFolders({folderId(1)});
    EXPECT_EQ(outcome(), QStringLiteral("getFoldersFinished(f0000000-0000-4000-8000-000000000001 - Я 1)"))
        << "the whole record kept, the broken ones left out";
    // The path ends with a slash because the favorite's uuid follows it in the request; this also
    // keeps it apart from /favorites/items/get-time-info.
    armFault(QStringLiteral("mode=malformed,path=/favorites/items/get/"));
    api->getFavorite(favoriteId(1));
    // The record's own uuid is what could not be read, so the one named here is the uuid that was
    // asked for.
    EXPECT_EQ(outcome(), QStringLiteral("getFavoriteRefused(a0000000-0000-4000-8000-000000000001: Get favorite uuid error "
                                        "0xFB417891)"));
    // With kind=empty the status list has no element, which gives the same code as the "no status
    // element" row.
    armFault(QStringLiteral("mode=malformed,kind=empty,path=/favorites/status/get"));
    api->getFavoritesSyncStatus();
    EXPECT_EQ(outcome(), QStringLiteral("unknownError(ERROR 0xF5479431)"));
    armFault(QStringLiteral("mode=malformed,kind=body,path=/favorites/items/get-time-info"));
    api->getFavoriteModificationTimeInfo();
    // Only the start is compared, as what follows describes the parse failure of the cut body.
    EXPECT_TRUE(outcome().startsWith(QStringLiteral("getFavoriteModificationTimeInfoError(Response error: ")));
}

} // namespace
} // namespace tarnolix::test
