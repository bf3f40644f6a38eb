// One synchronisation run over the fixture's library and the stand-in: the
// status decision and the comparison as tables, another device's run waited
// for or aborted, a new device's first run, a folder the server deleted with
// what this library added into it, the completion stamps, a failure and the
// next run, changes made while a run goes on, and folders that loop.
#include "api/FavoritesSyncApi.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoritesSyncWire.h"
#include "favorites/FavoriteLimits.h"
#include "tests/favorites_sync/ScriptedSyncApi.h"
#include "tests/favorites_sync/SyncFixture.h"
#include "tests/support/EventLoopGaps.h"
#include "tests/support/FolderRemoval.h"
#include "tests/support/MessageLog.h"
#include "tests/support/StandinControl.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

namespace tarnolix::test {
namespace {

using SyncRun = FavoritesSyncManagerImpl;
using Info = IFavoritesSyncApi::SyncStatusInfo;
namespace W = FavoritesSyncWire;

Info statusInfo(int status, std::optional<qint64> completed, const QByteArray& device = "other",
                std::optional<qint64> started = std::nullopt)
{
    Info info;
    info.status = status;
    info.completedTime = completed;
    info.deviceId = device;
    info.startedTime = started;
    return info;
}

TEST(SyncDecisionTest, StatusDecisionTable)
{
    const qint64 now = 1700001000;
    const struct
    {
        const char* name;
        Info info;
        qint64 local;
        bool flag;
        bool journal;
        bool needSync, canSync, needAbort;
    } cases[] = {
        {"in step", statusInfo(Info::Completed, 5), 5, false, false, false, true, false},
        {"no local stamp", statusInfo(Info::Completed, 5), 0, false, false, true, true, false},
        {"no server stamp", statusInfo(Info::Completed, std::nullopt), 5, false, false, true, true, false},
        {"another stamp", statusInfo(Info::Completed, 6), 5, false, false, true, true, false},
        {"marked", statusInfo(Info::Completed, 5), 5, true, false, true, true, false},
        {"journal rows wait", statusInfo(Info::Completed, 5), 5, false, true, true, true, false},
        {"no status at all", statusInfo(Info::Unknown, std::nullopt, ""), 0, false, false, true, true, false},
        {"after an error", statusInfo(Info::Error, 5), 5, false, false, false, true, false},
        {"started here", statusInfo(Info::Started, 5, "me", now - 5000), 0, false, false, true, true, false},
        {"started elsewhere 600 s ago", statusInfo(Info::Started, 5, "other", now - 600), 0, false, false, true, false,
         false},
        {"started elsewhere 601 s ago", statusInfo(Info::Started, 5, "other", now - 601), 0, false, false, true, false,
         true},
        {"started elsewhere, no start time", statusInfo(Info::Started, 5, "other"), 0, false, false, true, false, false},
        {"stale elsewhere, nothing to do", statusInfo(Info::Started, 5, "other", now - 601), 5, false, false, false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SyncRun::StatusDecision d = SyncRun::decide(c.info, c.local, c.flag, c.journal, "me", now);
        EXPECT_EQ(d.needSync, c.needSync);
        EXPECT_EQ(d.canSync, c.canSync);
        EXPECT_EQ(d.needAbortSync, c.needAbort);
    }
}

TEST(SyncDecisionTest, ComparisonTable)
{
    const QUuid a = folderId(1), b = folderId(2), c = folderId(3), d = folderId(4), e = folderId(5), f = folderId(6),
                g = folderId(7);
    const FavoriteTimeOfChangeInfoMap local{{a, 10}, {b, 10}, {c, 30}, {d, 10}, {e, 10}};
    const FavoriteTimeOfChangeInfoMap remote{{a, 10}, {b, 20}, {c, 20}, {f, 10}, {g, -1}};
    // d added here, e not journalled (the server deleted it); f deleted here,
    // g new on the server; a row of another item and a repeated one change nothing.
    const std::vector<FavoritesSyncItem> journal{{d, 1}, {f, 2}, {a, 1}, {d, 1}, {b, 2}};
    const SyncRun::ItemsToSync items = SyncRun::getItemsToSync(local, remote, journal);
    EXPECT_EQ(items.localUpdate, (std::set<QUuid>{b})) << "the server's newer time wins, journal or not";
    EXPECT_EQ(items.remoteUpdate, (std::set<QUuid>{c}));
    EXPECT_EQ(items.remoteAdd, (std::set<QUuid>{d}));
    EXPECT_EQ(items.localDelete, (std::set<QUuid>{e}));
    EXPECT_EQ(items.remoteDelete, (std::set<QUuid>{f}));
    EXPECT_EQ(items.localAdd, (std::set<QUuid>{g}));
    EXPECT_EQ(items.items.size(), journal.size());

    const SyncRun::ItemsToSync none = SyncRun::getItemsToSync({}, {}, journal);
    EXPECT_TRUE(none.localAdd.empty() && none.remoteAdd.empty() && none.localDelete.empty()
                && none.remoteDelete.empty());
}

class SyncRunTest : public SyncFixture
{
protected:
    // Another device's status, started `age` seconds ago (none: no start time).
    qint64 otherDeviceStarted(std::optional<int> age)
    {
        if (!age) {
            seedServer({}, {}, QJsonObject{{"status", "started"}, {"device_id", "another-device"}});
            return 0;
        }
        standinControl(origin(), "POST", QStringLiteral("favorites/status"),
                       QJsonObject{{"email", kReader}, {"status", "started"}, {"age", *age}});
        return qint64(serverStore().value("status").toObject().value("started_time").toDouble());
    }
    QStringList requestsWith(const QString& part)
    {
        return syncRequests().filter(part);
    }
    QString lastBody(const QString& path)
    {
        QString body;
        for (const QJsonValue& value : standinRequests(origin())) {
            if (value.toObject().value("path").toString() == path)
                body = value.toObject().value("body").toString();
        }
        return body;
    }
};

// Another device's run: waited for, 1, 2, 3 steps, up to 600 seconds or
// without a start time; aborted with an error status after 601, then retried
// after one step.
TEST_F(SyncRunTest, AnotherDevicesRunIsWaitedForOrAborted)
{
    for (const std::optional<int> age : {std::optional<int>(600), std::optional<int>()}) {
        SCOPED_TRACE(age ? "600 s" : "no start time");
        clearServer();
        clearRequests();
        // A library that has not synchronised yet, so the run after the wait has work to complete.
        db->setFavoritesSyncTime(0);
        const qint64 started = otherDeviceStarted(age);
        SyncRun::Timing timing;
        timing.restartStepMs = 60;
        timing.nowSeconds = [&] { return started + 600; };
        run = std::make_unique<SyncRun>(new FavoritesSyncApi(api.get()), api->deviceId(), db, helper.get(), nullptr,
                                    timing);
        QSignalSpy finished(run.get(), &SyncRun::syncFinished);
        QSignalSpy restartActive(run.get(), &SyncRun::timerRestartActiveChanged);
        std::vector<int> waits;
        QObject::connect(run.get(), &SyncRun::timerRestartActiveChanged, [&] {
            if (run->isTimerRestartActive())
                waits.push_back(run->restartInterval());
        });
        run->startSync();
        ASSERT_TRUE(waitUntil([&] { return waits.size() >= 3; }, 10000));
        // The other device finishes: the next try runs.
        seedServer({}, {}, completedStatus(5));
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10000));
        EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 3), (std::vector<int>{60, 120, 180}));
        EXPECT_FALSE(run->isTimerRestartActive());
        EXPECT_TRUE(requestsWith("/favorites/status/error").isEmpty());
        EXPECT_EQ(requestsWith("/favorites/status/completed").size(), 1);
    }

    clearServer();
    clearRequests();
    const qint64 started = otherDeviceStarted(601);
    SyncRun::Timing timing;
    timing.restartStepMs = 60;
    timing.nowSeconds = [&] { return started + 601; };
    ASSERT_EQ(runSync(timing), Outcome::Finished);
    EXPECT_EQ(syncRequests().mid(0, 4),
              (QStringList{"GET /favorites/status/get", "POST /favorites/status/error", "GET /favorites/status/get",
                           "POST /favorites/status/started"}));
    EXPECT_EQ(QJsonDocument::fromJson(lastBody("/favorites/status/error").toUtf8()).object().value("message").toString(),
              QStringLiteral("Прерывание синхронизации с другого устройства по истечение допустимого для "
                             "синхронизации времени"));
    EXPECT_EQ(serverStore().value("status").toObject().value("status").toString(), QStringLiteral("completed"));
}

// A new device: everything on the server comes (a child listed before its
// parent is stored after it; positions get this library's section codes),
// everything journalled here goes, and both sides end equal.
TEST_F(SyncRunTest, ANewDeviceTakesTheServersItemsAndSendsItsJournal)
{
    const auto parent = makeFolder(folderId(9), {}, 100, QStringLiteral("Родитель"));
    const auto child = makeFolder(folderId(1), folderId(9), 101, QStringLiteral("Ребёнок"));
    const auto inChild = makeFavorite(favoriteId(1), folderId(1), 102, QStringLiteral("В ребёнке"), 3);
    const auto unknownSlug = makeFavorite(favoriteId(2), {}, 103, QStringLiteral("Без раздела"), 3);
    unknownSlug->startSelectedPosition().setSectionSlug(QStringLiteral("no-such-slug"));
    seedServer({W::folderRecord(*child), W::folderRecord(*parent)},
               {W::favoriteRecord(*inChild), W::favoriteRecord(*unknownSlug)});
    const auto mine = helper->addFolder({}, QStringLiteral("Моя"));
    const auto marked = add(L::Russian, position(L::Russian, 2, QStringLiteral("альфа")),
                            position(L::Russian, 2, QStringLiteral("бета")), QStringLiteral("Моё"),
                            mine->uuid().toString());
    ASSERT_NE(marked, nullptr);

    MessageLog log;
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(requestsWith("POST /favorites/folders/get").size(), 1) << "one request for the folders";
    EXPECT_EQ(requestsWith("GET /favorites/items/get/").size(), 2) << "one per favorite";
    const auto stored = db->selectFavorite(favoriteId(1), 15);
    EXPECT_EQ(stored->startSelectedPosition().sectionCode(), QStringLiteral("c3"));
    EXPECT_EQ(stored->catalogUuid(), folderId(1));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("не удалось получить местоположение избранного")));
    EXPECT_NO_THROW(db->selectFavorite(favoriteId(2), 15)) << "stored without its section all the same";

    EXPECT_EQ(serverSnapshot().size(), 6) << serverSnapshot().join('\n').toStdString();
    EXPECT_EQ(librarySnapshot(*db).filter("journal").size(), 0);
    EXPECT_FALSE(db->needFavoritesSync());
    EXPECT_EQ(db->favoritesSyncTime(),
              qint64(serverStore().value("status").toObject().value("completed_time").toDouble()));
    // Nothing left to do: the next run only reads the status.
    clearRequests();
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(syncRequests(), QStringList{"GET /favorites/status/get"});
}

// The server deleted a folder that this library still holds: the folder
// goes here with its sub-folders and favorites, also those added or edited
// here since, and nothing of it is sent back; what the server still held of
// it is deleted there.
TEST_F(SyncRunTest, AServerDeletedFolderTakesWhatItHoldsAlong)
{
    const auto deleted = makeFolder(folderId(1), {}, 100, QStringLiteral("Удалена на сервере"));
    const auto inside = makeFolder(folderId(2), folderId(1), 100, QStringLiteral("Внутри"));
    const auto added = makeFolder(folderId(3), folderId(1), 100, QStringLiteral("Добавлена здесь"));
    const auto edited = makeFavorite(favoriteId(1), folderId(2), 200, QStringLiteral("Изменено здесь"));
    const auto fresh = makeFavorite(favoriteId(2), folderId(1), 100, QStringLiteral("Добавлено здесь"));
    storeFolder(deleted);
    storeFolder(inside);
    storeFolder(added, FavoritesSyncItem::Added);
    storeFavorite(edited);
    storeFavorite(fresh, FavoritesSyncItem::Added);
    db->setNeedFavoritesSync(true);
    auto older = makeFavorite(favoriteId(1), folderId(2), 150, QStringLiteral("Изменено здесь"));
    seedServer({W::folderRecord(*inside)}, {W::favoriteRecord(*older)}, completedStatus(5));

    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_TRUE(localFolders().isEmpty()) << localFolders().join('\n').toStdString();
    EXPECT_TRUE(localFavorites().isEmpty());
    EXPECT_TRUE(serverSnapshot().isEmpty()) << serverSnapshot().join('\n').toStdString();
    EXPECT_TRUE(requestsWith("/favorites/items/update").isEmpty());
    EXPECT_TRUE(requestsWith("/favorites/folders/add").isEmpty());
    EXPECT_EQ(librarySnapshot(*db).filter("journal").size(), 0) << "its own deletion rows leave at completion";
}

// Unchanged data completes with the server's own stamp; an upload or a
// deletion there with none, and the server makes a new one.
TEST_F(SyncRunTest, TheCompletionStamp)
{
    const qint64 stamp = 1700000000123;
    db->setNeedFavoritesSync(false);
    seedServer({}, {}, completedStatus(stamp));
    db->setFavoritesSyncTime(stamp);
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(syncRequests(), QStringList{"GET /favorites/status/get"}) << "in step: nothing to do";

    // A journal row alone (no mark) needs a run; its upload clears the stamp.
    helper->addFolder({}, QStringLiteral("Новая"));
    ASSERT_FALSE(db->needFavoritesSync());
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(lastBody("/favorites/status/completed"), QStringLiteral("{\"completedTime\":null}"));
    const qint64 fresh = qint64(serverStore().value("status").toObject().value("completed_time").toDouble());
    EXPECT_GT(fresh, stamp);
    EXPECT_EQ(db->favoritesSyncTime(), fresh);

    // Marked, nothing changed: the server's stamp is offered and kept.
    db->setNeedFavoritesSync(true);
    clearRequests();
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(lastBody("/favorites/status/completed"), QStringLiteral("{\"completedTime\":%1}").arg(fresh));
    EXPECT_EQ(db->favoritesSyncTime(), fresh);
    EXPECT_FALSE(db->needFavoritesSync());
}

// A failed status request: the failure is recorded on the server and the run
// ends in error; the next run completes.
TEST_F(SyncRunTest, AFailureIsRecordedAndTheNextRunCompletes)
{
    helper->addFolder({}, QStringLiteral("Новая"));
    armFault(QStringLiteral("mode=status,code=500,path=/favorites/status/get"));
    ASSERT_EQ(runSync(), Outcome::Error);
    EXPECT_EQ(syncRequests(), (QStringList{"GET /favorites/status/get", "POST /favorites/status/error"}));
    EXPECT_EQ(QJsonDocument::fromJson(lastBody("/favorites/status/error").toUtf8()).object().value("message").toString(),
              QStringLiteral("Response error: Stand-in fault: HTTP 500"));
    EXPECT_EQ(librarySnapshot(*db).filter("folder journal").size(), 1) << "kept for the next run";

    // A failure while recording the failure ends the run at once.
    armFault(QStringLiteral("mode=status,code=500,path=/favorites/status/"), 2);
    ASSERT_EQ(runSync(), Outcome::Error);

    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(serverSnapshot().size(), 1);
    EXPECT_EQ(librarySnapshot(*db).filter("journal").size(), 0);
}

// Changes the reader makes while a run goes on are not lost: the run does
// not clear the mark, the journal keeps their rows, and the next run sends them.
TEST_F(SyncRunTest, AChangeDuringARunWaitsForTheNext)
{
    db->setNeedFavoritesSync(true);
    armFault(QStringLiteral("mode=delay,delay_ms=800,path=/favorites/items/get-time-info"));
    run = std::make_unique<SyncRun>(new FavoritesSyncApi(api.get()), api->deviceId(), db, helper.get());
    QSignalSpy finished(run.get(), &SyncRun::syncFinished);
    run->startSync();
    ASSERT_TRUE(waitUntil([&] { return !requestsWith("items/get-time-info").isEmpty(); }, 10000));
    const auto folder = helper->addFolder({}, QStringLiteral("Во время синхронизации"));
    db->setNeedFavoritesSync(true); // as the manager marks every local change
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10000));
    EXPECT_TRUE(db->needFavoritesSync()) << "a change came after the status was read";
    EXPECT_EQ(librarySnapshot(*db).filter("folder journal").size(), 1);
    EXPECT_TRUE(serverSnapshot().isEmpty());

    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_FALSE(db->needFavoritesSync());
    EXPECT_EQ(serverSnapshot().size(), 1);
}

// Over a scripted API: a server version older than an edit made here while
// the run went on does not overwrite it; a completion without a stamp stores 0.
TEST_F(SyncRunTest, AnEditMadeMeanwhileStaysAndAMissingStampStoresZero)
{
    const auto mine = makeFavorite(favoriteId(1), {}, 100, QStringLiteral("Старое"));
    storeFavorite(mine);
    db->setFavoritesSyncTime(42);
    auto* scripted = new ScriptedSyncApi;
    run = std::make_unique<SyncRun>(scripted, "me", db, helper.get());
    QSignalSpy finished(run.get(), &SyncRun::syncFinished);
    // The run works out and writes on workers: each answer is given once
    // the run has asked for it.
    const auto asked = [&](const QString& call) {
        return waitUntil([&] { return !scripted->calls.isEmpty() && scripted->calls.constLast() == call; }, 10000);
    };
    run->startSync();
    emit scripted->getFavoritesSyncStatusFinished(statusInfo(Info::Completed, 41));
    emit scripted->startSynchronizationFinished();
    ASSERT_TRUE(asked("getFolderModificationTimeInfo"));
    emit scripted->getFolderModificationTimeInfoFinished({});
    ASSERT_TRUE(asked("getFavoriteModificationTimeInfo"));
    emit scripted->getFavoriteModificationTimeInfoFinished({{favoriteId(1), 200}});
    ASSERT_TRUE(asked("getFavorite " + favoriteId(1).toString(QUuid::WithoutBraces)));
    // The reader edits it now, after the times were compared.
    helper->updateFavorite(favoriteId(1).toString(), QStringLiteral("Новое"), QString(), QString());
    emit scripted->getFavoriteFinished(makeFavorite(favoriteId(1), {}, 200, QStringLiteral("С сервера")));
    ASSERT_TRUE(asked(QStringLiteral("completeSynchronization")));
    EXPECT_EQ(db->selectFavorite(favoriteId(1), 15)->title(), QStringLiteral("Новое"));
    EXPECT_EQ(scripted->completedTime, std::optional<qint64>(41)) << "nothing sent: the server's stamp";
    emit scripted->completeSynchronizationFinished(statusInfo(Info::Completed, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(db->favoritesSyncTime(), 0);
}

// Folders moved into each other on two devices: whoever meets the loop puts
// its newest folder at the top with a new time and sends it back; nothing
// vanishes and no run fails.
TEST_F(SyncRunTest, FoldersThatLoopAreOpened)
{
    // Received: a new device gets a loop from the server.
    const auto a = makeFolder(folderId(1), folderId(2), 100, QStringLiteral("А"));
    const auto b = makeFolder(folderId(2), folderId(1), 200, QStringLiteral("Б"));
    const auto inA = makeFavorite(favoriteId(1), folderId(1), 100, QStringLiteral("В А"));
    seedServer({W::folderRecord(*a), W::folderRecord(*b)}, {W::favoriteRecord(*inA)});
    MessageLog log;
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("closes a loop")));
    const auto top = db->selectFavoriteFolder(folderId(2));
    EXPECT_TRUE(top->parentUuid().isNull()) << "the newer one of the loop";
    EXPECT_GT(top->timeOfChange(), 200);
    EXPECT_EQ(db->selectFavoriteFolderParent(folderId(1)), folderId(2));
    EXPECT_EQ(requestsWith("/favorites/folders/update").size(), 1) << "sent back";
    const QString sentBack = QStringLiteral("folders ") + folderId(2).toString(QUuid::WithoutBraces) + QLatin1Char(' ');
    const QStringList server = serverSnapshot();
    const auto record = std::find_if(server.begin(), server.end(), [&](const QString& line) { return line.startsWith(sentBack); });
    ASSERT_NE(record, server.end());
    EXPECT_TRUE(record->contains(QStringLiteral("\"parentUuid\":null"))) << record->toStdString();
    EXPECT_NO_THROW(db->selectFavorite(favoriteId(1), 0));

    // Here: a loop kept from before is opened too, and a folder walk over
    // it ends.
    clearServer();
    db->execSql(QStringLiteral("DELETE FROM FavoritesCatalog"));
    db->execSql(QStringLiteral("DELETE FROM Favorites"));
    const auto c = makeFolder(folderId(3), folderId(4), 300, QStringLiteral("В"));
    const auto d = makeFolder(folderId(4), folderId(3), 300, QStringLiteral("Г"));
    storeFolder(c, FavoritesSyncItem::Added);
    storeFolder(d, FavoritesSyncItem::Added);
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_TRUE(db->selectFavoriteFolder(folderId(4))->parentUuid().isNull()) << "the greater uuid on a tie";
    EXPECT_EQ(serverSnapshot().size(), 2);
    db->execSql(QStringLiteral("UPDATE FavoritesCatalog SET parentUuid=? WHERE uuid=?"),
                QVariantList{TarnolixDB::uuidToString(folderId(3)), TarnolixDB::uuidToString(folderId(4))});
    ASSERT_TRUE(tarnolix::test::removeFolderAndWait(*helper, folderId(3)));
    EXPECT_TRUE(localFolders().isEmpty());
}

// 100,000 folders added here go up in batches, and come down to a library
// that has none, parents first; the window's loop keeps turning throughout
// and nothing is lost on the way.
TEST_F(SyncRunTest, AHundredThousandFoldersGoUpAndComeDownWhileTheWindowAnswers)
{
    std::vector<std::shared_ptr<FavoriteFolder>> folders;
    folders.reserve(100000);
    for (int top = 0; top < 1000; ++top) {
        folders.push_back(makeFolder(folderId(top * 100 + 1), {}, 1000, QStringLiteral("Папка %1").arg(top)));
        for (int child = 2; child <= 100; ++child)
            folders.push_back(makeFolder(folderId(top * 100 + child), folderId(top * 100 + 1), 1000,
                                         QStringLiteral("Папка %1.%2").arg(top).arg(child)));
    }
    {
        DatabaseTransaction transaction(db, "test");
        db->insertFavoriteCatalogs(folders);
        db->queueFoldersForSync(folders, FavoritesSyncItem::Added);
        transaction.commit();
    }
    storeFavorite(makeFavorite(favoriteId(1), folderId(100000), 1000, QStringLiteral("В последней")),
                  FavoritesSyncItem::Added);

    std::optional<EventLoopGaps> gaps(std::in_place);
    ASSERT_EQ(runSync({}, 600000), Outcome::Finished);
    expectTheWindowAnswered(*gaps, "100,000 folders sent");
    // The server's store is not dumped (a loaded stand-in takes longer than
    // its control allows): what it holds comes back in the second run.
    EXPECT_EQ(requestsWith("POST /favorites/folders/add").size(), 100000u / SyncRun::kListBatch) << "in batches";
    EXPECT_TRUE(db->selectFavoriteFoldersToSync().empty());

    // Another device: none of them here, all of them there.
    db->execSql(QStringLiteral("DELETE FROM FavoritesCatalog"));
    db->execSql(QStringLiteral("DELETE FROM Favorites"));
    db->setFavoritesSyncTime(0);
    clearRequests();
    gaps.emplace();
    ASSERT_EQ(runSync({}, 600000), Outcome::Finished);
    expectTheWindowAnswered(*gaps, "100,000 folders received");
    EXPECT_EQ(db->selectEveryFavoriteFolder().size(), 100000u);
    EXPECT_EQ(db->selectFavoriteFolderParent(folderId(100000)), folderId(99901));
    EXPECT_NO_THROW(db->selectFavorite(favoriteId(1), 0));
    EXPECT_EQ(requestsWith("POST /favorites/folders/get").size(), 100000u / SyncRun::kListBatch) << "in batches";
    EXPECT_TRUE(requestsWith("/favorites/folders/delete").isEmpty()) << "nothing deleted there";
    EXPECT_TRUE(requestsWith("/favorites/items/delete").isEmpty());
}

// A chain of 5,000 folders from the server: the hundred levels a reader's
// folders may have are taken, the deeper ones and what they hold stay on
// the server untouched (a log line each); the run ends as usual and the
// window's loop keeps turning.
TEST_F(SyncRunTest, FoldersDeeperThanAReadersStayOnTheServer)
{
    QJsonArray chain;
    for (int level = 1; level <= 5000; ++level)
        chain.prepend(W::folderRecord(
            *makeFolder(folderId(level), level > 1 ? folderId(level - 1) : QUuid(), 100, QStringLiteral("%1").arg(level))));
    const auto shallow = makeFavorite(favoriteId(1), folderId(100), 100, QStringLiteral("На сотом уровне"));
    const auto deep = makeFavorite(favoriteId(2), folderId(101), 100, QStringLiteral("На сто первом уровне"));
    seedServer(chain, {W::favoriteRecord(*shallow), W::favoriteRecord(*deep)});
    const QStringList server = serverSnapshot();

    MessageLog log;
    const EventLoopGaps gaps;
    ASSERT_EQ(runSync({}, 120000), Outcome::Finished);
    expectTheWindowAnswered(gaps, "a chain of 5,000 folders received");
    EXPECT_EQ(db->selectEveryFavoriteFolder().size(), 100u);
    EXPECT_TRUE(db->isFavoriteFolderExists(folderId(100)));
    EXPECT_FALSE(db->isFavoriteFolderExists(folderId(101)));
    EXPECT_NO_THROW(db->selectFavorite(favoriteId(1), 0));
    EXPECT_THROW(db->selectFavorite(favoriteId(2), 0), DBNotFound);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("it lies deeper than 100 levels")));
    EXPECT_EQ(serverSnapshot(), server) << "nothing deleted or changed there";
    EXPECT_TRUE(requestsWith("/favorites/folders/delete").isEmpty());
    EXPECT_TRUE(requestsWith("/favorites/items/delete").isEmpty());

    // The next run changes nothing either.
    db->setNeedFavoritesSync(true);
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(db->selectEveryFavoriteFolder().size(), 100u);
    EXPECT_EQ(serverSnapshot(), server);
}

// Received texts longer than a reader's may be are not taken, never cut:
// the folder with what it holds, the favorite alone; they stay on the
// server, and the rest arrives.
TEST_F(SyncRunTest, ReceivedTextsOverTheirCapsStayOnTheServer)
{
    const auto longName = makeFolder(folderId(1), {}, 100, QString(FavoriteLimits::kMaxFolderNameLength + 1, 'x'));
    const auto inside = makeFolder(folderId(2), folderId(1), 100, QStringLiteral("Внутри"));
    const auto plain = makeFolder(folderId(3), {}, 100, QStringLiteral("Обычная"));
    const auto inInside = makeFavorite(favoriteId(1), folderId(2), 100, QStringLiteral("Внутри длинной"));
    auto longNote = makeFavorite(favoriteId(2), folderId(3), 100, QStringLiteral("Длинная заметка"));
    longNote->setNote(QString(FavoriteLimits::kMaxNoteLength + 1, 'n'));
    auto longText = makeFavorite(favoriteId(3), {}, 100, QStringLiteral("Длинная цитата"));
    longText->setFavoriteText(QString(FavoriteLimits::kMaxQuotedTextLength + 1, 't'));
    const auto kept = makeFavorite(favoriteId(4), folderId(3), 100, QStringLiteral("Обычное"));
    seedServer({W::folderRecord(*longName), W::folderRecord(*inside), W::folderRecord(*plain)},
               {W::favoriteRecord(*inInside), W::favoriteRecord(*longNote), W::favoriteRecord(*longText),
                W::favoriteRecord(*kept)});
    const QStringList server = serverSnapshot();

    MessageLog log;
    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(localFolders().size(), 1) << localFolders().join('\n').toStdString();
    EXPECT_TRUE(db->isFavoriteFolderExists(folderId(3)));
    EXPECT_NO_THROW(db->selectFavorite(favoriteId(4), 0));
    for (const int n : {1, 2, 3})
        EXPECT_THROW(db->selectFavorite(favoriteId(n), 0), DBNotFound) << n;
    for (const QString& line : {QStringLiteral("its name is too long"), QStringLiteral("its note is too long"),
                                QStringLiteral("its favoriteText is too long")})
        EXPECT_TRUE(log.contains(QtWarningMsg, line)) << qPrintable(line);
    EXPECT_EQ(serverSnapshot(), server);
}

// The server's records as the stand-in digests them: "items <uuid> <time>
// <bytes> <sha256>", so that a store holding a huge one is compared without
// fetching it.
QStringList digestLines(const QJsonObject& store)
{
    QStringList all;
    for (const char* kind : {"folders", "items"}) {
        for (const QJsonValue& value : store.value(QLatin1String(kind)).toArray()) {
            const QJsonObject record = value.toObject();
            all << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(QLatin1String(kind), record.value("uuid").toString())
                       .arg(qint64(record.value("timeOfChange").toDouble()))
                       .arg(qint64(record.value("dataLength").toDouble()))
                       .arg(record.value("dataSha256").toString());
        }
    }
    return all;
}

QStringList serverDigest()
{
    // A loaded stand-in takes a while to read a huge record.
    return digestLines(standinControlBody(origin(), "GET", QStringLiteral("favorites/store?digest=1&email=") + kReader,
                                          QByteArray(), 120000)
                           .toObject());
}

// A favorite the program cannot take (a note of 100 MB, whose reply passes
// the cap of one favorite; a record that cannot be read) stops no run, nor
// does a folder record that cannot be read: each is left on the server as it
// is (the folder with what it holds), neither sent back nor deleted there,
// with a log line naming it, and the rest syncs. Later runs with edits on
// both sides complete too.
TEST_F(SyncRunTest, AnItemThatCannotBeTakenStaysOnTheServerAndTheRestSyncs)
{
    constexpr int kNoteBytes = 100 * 1024 * 1024;
    auto huge = makeFavorite(favoriteId(1), {}, 100, QStringLiteral("Сто мегабайт"));
    huge->setNote(QStringLiteral("@NOTE@"));
    const auto fromServer = makeFavorite(favoriteId(2), {}, 100, QStringLiteral("С сервера"));
    const QJsonObject unreadable{{"uuid", W::uuidText(favoriteId(4))}, {"timeOfChange", 100}, {"data", "{not JSON"}};
    const QJsonObject unreadableFolder{{"uuid", W::uuidText(folderId(1))}, {"timeOfChange", 100}, {"data", "{"}};
    const auto inside = makeFolder(folderId(2), folderId(1), 100, QStringLiteral("Внутри нечитаемой"));
    const auto inInside = makeFavorite(favoriteId(5), folderId(2), 100, QStringLiteral("Ещё глубже"));
    QByteArray seed =
        QJsonDocument(QJsonObject{{"email", kReader},
                                  {"folders", QJsonArray{unreadableFolder, W::folderRecord(*inside)}},
                                  {"items", QJsonArray{W::favoriteRecord(*huge), W::favoriteRecord(*fromServer), unreadable,
                                                       W::favoriteRecord(*inInside)}},
                                  {"status", completedStatus(5)}})
            .toJson(QJsonDocument::Compact);
    seed.replace("@NOTE@", QByteArray(kNoteBytes, 'n'));
    const QStringList server =
        digestLines(standinControlBody(origin(), "PUT", QStringLiteral("favorites/store?digest=1"), seed, 120000).toObject());
    seed.clear();
    ASSERT_EQ(server.size(), 6);
    const auto record = [](const QStringList& digest, const QUuid& uuid) {
        return digest.filter(W::uuidText(uuid)).value(0);
    };
    ASSERT_GT(record(server, favoriteId(1)).section(' ', 3, 3).toLongLong(), kNoteBytes);
    storeFavorite(makeFavorite(favoriteId(3), {}, 200, QStringLiteral("Моё")), FavoritesSyncItem::Added);

    MessageLog log;
    ASSERT_EQ(runSync({}, 120000), Outcome::Finished);
    for (const QString& line :
         {QStringLiteral("favorite {a0000000-0000-4000-8000-000000000001} is not taken: "
                         "The reply is larger than 4194304 bytes"),
          QStringLiteral("favorite {a0000000-0000-4000-8000-000000000004} is not taken: "
                         "Get favorite data error(0xFB415193)"),
          QStringLiteral("the folder record f0000000-0000-4000-8000-000000000001 is not taken: "
                         "Get favorite folder data error(0xAB415193)"),
          QStringLiteral("folder {f0000000-0000-4000-8000-000000000001} is not taken: it was not received")})
        EXPECT_TRUE(log.contains(QtWarningMsg, line)) << qPrintable(line);
    const auto localTitles = [&] {
        QStringList titles;
        for (const auto& favorite : db->selectFavoritesInFolder(std::nullopt, false, TarnolixDB::FavoriteTitle))
            titles << favorite->uuid().toString(QUuid::WithoutBraces).right(1) + QLatin1Char(' ') + *favorite->title();
        titles.sort();
        return titles;
    };
    EXPECT_EQ(localTitles(), (QStringList{"2 С сервера", "3 Моё"}));
    EXPECT_TRUE(localFolders().isEmpty());
    EXPECT_TRUE(db->selectFavoritesToSync().empty());
    const QStringList afterRun = serverDigest();
    QStringList expected = server;
    expected.insert(4, record(afterRun, favoriteId(3)));
    EXPECT_EQ(afterRun, expected) << "those not taken are there as they were, beside the one sent";
    EXPECT_EQ(requestsWith("/favorites/").filter(QRegularExpression("delete|items/update|folders/(add|update)")),
              QStringList());

    // An edit on each side, then a run with nothing to do.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        clearRequests();
        if (round == 1) {
            auto edited = makeFavorite(favoriteId(2), {}, 500, QStringLiteral("Правка с сервера"));
            FavoritesSyncApi serverSide(api.get());
            QSignalSpy done(&serverSide, &IFavoritesSyncApi::updateFavoriteFinished);
            serverSide.updateFavorite(edited);
            ASSERT_TRUE(done.wait(15000));
            clearRequests();
            helper->updateFavorite(favoriteId(3).toString(), QStringLiteral("Правка здесь"), QString(), QString());
            db->setNeedFavoritesSync(true); // as the manager marks every local change
        }
        ASSERT_EQ(runSync({}, 120000), Outcome::Finished);
        EXPECT_EQ(localTitles(), (QStringList{"2 Правка с сервера", "3 Правка здесь"}));
        const QStringList now = serverDigest();
        for (const QUuid& kept : {folderId(1), folderId(2), favoriteId(1), favoriteId(4), favoriteId(5)})
            EXPECT_EQ(record(now, kept), record(server, kept));
        EXPECT_TRUE(requestsWith("/delete").isEmpty());
        if (round == 1) {
            EXPECT_EQ(requestsWith("/favorites/items/update"), QStringList{"POST /favorites/items/update"});
            EXPECT_TRUE(lastBody("/favorites/items/update").contains(QStringLiteral("Правка здесь")));
        } else {
            EXPECT_TRUE(requestsWith("/favorites/items/").isEmpty()) << "nothing to do: nothing asked for";
        }
    }
}

// A reply past its cap is cut off as it arrives; the run ends with its
// error, recorded on the server, and loses nothing: the next run sends
// what waited.
TEST_F(SyncRunTest, AReplyPastItsCapEndsTheRunAndLosesNothing)
{
    const auto mine = helper->addFolder({}, QStringLiteral("Моя"));
    armFault(QStringLiteral("mode=huge,size_mb=40,path=/favorites/folders/get-time-info"));
    MessageLog log;
    ASSERT_EQ(runSync(), Outcome::Error);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("is larger than 33554432 bytes; aborted")));
    EXPECT_TRUE(lastBody("/favorites/status/error").contains(QStringLiteral("larger than 33554432 bytes")))
        << lastBody("/favorites/status/error").toStdString();
    EXPECT_EQ(db->selectFavoriteFoldersToSync().size(), 1u) << "its journal row waits";

    ASSERT_EQ(runSync(), Outcome::Finished);
    EXPECT_EQ(serverSnapshot().size(), 1);
    EXPECT_TRUE(db->selectFavoriteFoldersToSync().empty());
}

} // namespace
} // namespace tarnolix::test
