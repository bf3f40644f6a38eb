// The synchronisation manager with its intervals given by the test: when its
// timer starts and with what, bursts of changes, its run's own changes, a
// change during a run, books being downloaded, failures backing off, the
// switch, sign-out, and the mark it keeps for the sign-out question.
#include "app/FavoritesSyncManager.h"
#include "app/Tarnolix.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoritesSyncWire.h"
#include "tests/favorites_sync/SyncFixture.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "updates/DatabaseUpdater.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tarnolix::test {
namespace {

const QString kEnabledKey = QStringLiteral("FavoritesSyncEnabled");

class SyncManagerTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        app().settings()->remove(kEnabledKey);
        db->setNeedFavoritesSync(false);
    }
    void TearDown() override
    {
        manager.reset();
        app().settings()->remove(kEnabledKey);
        SyncFixture::TearDown();
    }

    FavoritesSyncManager& make(FavoritesSyncManager::Timing timing = {})
    {
        manager = std::make_unique<FavoritesSyncManager>(app().settings(), api.get(), db, helper.get(), nullptr,
                                                         std::move(timing));
        return *manager;
    }
    static FavoritesSyncManager::Timing quick()
    {
        FavoritesSyncManager::Timing timing;
        timing.afterSignInMs = 50;
        timing.afterChangeMs = 300;
        timing.afterEnablingMs = 1;
        timing.whileBooksDownloadMs = 40;
        timing.failureFloorMs = 20;
        timing.failureCeilingMs = 100;
        return timing;
    }
    // Runs that the manager started so far, by the stand-in's status reads.
    int runsStarted() { return syncRequests().filter(QStringLiteral("GET /favorites/status/get")).size(); }
    bool idle() const { return manager->currentRun() == nullptr && !manager->isTimerActive(); }

    std::unique_ptr<FavoritesSyncManager> manager;
};

// The intervals with the program's own values, and the switch: stored,
// announced on change only, never starting a run while off.
TEST_F(SyncManagerTest, TheIntervalsAndTheSwitch)
{
    FavoritesSyncManager& m = make();
    QSignalSpy enabledChanged(&m, &FavoritesSyncManager::enabledChanged);
    EXPECT_TRUE(m.enabled()) << "on unless the setting says otherwise";
    EXPECT_FALSE(m.isTimerActive());

    // Signed out, a change still marks the library; the timer waits for a sign-in.
    helper->addFolder({}, QStringLiteral("До входа"));
    EXPECT_TRUE(db->needFavoritesSync());
    EXPECT_FALSE(m.isTimerActive());
    EXPECT_TRUE(m.isNeedFavoritesSync());

    m.setIsAuthorized(true);
    EXPECT_TRUE(m.isTimerActive());
    EXPECT_EQ(m.timerInterval(), 5000);
    helper->addFolder({}, QStringLiteral("После входа"));
    EXPECT_EQ(m.timerInterval(), 1000);

    m.setEnabled(false);
    EXPECT_FALSE(m.isTimerActive());
    EXPECT_EQ(enabledChanged.count(), 1);
    EXPECT_FALSE(app().settings()->value(kEnabledKey).toBool());
    m.setEnabled(false);
    EXPECT_EQ(enabledChanged.count(), 1) << "no change, no signal";
    helper->addFolder({}, QStringLiteral("Выключено"));
    EXPECT_FALSE(m.isTimerActive());

    // A manager made now reads the switch; signed in while off, it waits.
    make();
    FavoritesSyncManager& off = *manager;
    EXPECT_FALSE(off.enabled());
    off.setIsAuthorized(true);
    EXPECT_FALSE(off.isTimerActive());

    // On while books download: after 1 ms the timer finds the download and waits 9876 ms.
    DatabaseUpdater updater;
    updater.handleStatusChanged(DatabaseUpdaterPrivate::LoadingBooks);
    off.setEnabled(true);
    EXPECT_EQ(off.timerInterval(), 1);
    ASSERT_TRUE(waitUntil([&] { return off.timerInterval() == 9876; }));
    EXPECT_EQ(off.currentRun(), nullptr);
    updater.handleStatusChanged(DatabaseUpdaterPrivate::Invalid);

    // A failed run doubles from at least 1000 ms, not from 1.
    off.setEnabled(false);
    armFault(QStringLiteral("mode=status,code=500,path=/favorites/status/get"));
    off.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return off.currentRun() == nullptr && off.timerInterval() == 2000; }, 10000))
        << off.timerInterval();
    EXPECT_TRUE(off.isTimerActive());
    off.setIsAuthorized(false);
    EXPECT_FALSE(off.isTimerActive());
}

// Failures back off twice as long each time, up to the ceiling and no further.
TEST_F(SyncManagerTest, FailuresBackOffUpToTheCeiling)
{
    app().settings()->setValue(kEnabledKey, false);
    FavoritesSyncManager& m = make(quick());
    std::vector<int> firedAfter;
    QObject::connect(&m, &FavoritesSyncManager::activeChanged, [&] {
        if (m.currentRun())
            firedAfter.push_back(m.timerInterval());
    });
    armFault(QStringLiteral("mode=status,code=500,path=/favorites/status/get"), 20);
    m.setIsAuthorized(true);
    m.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return firedAfter.size() >= 5; }, 20000));
    m.setIsAuthorized(false);
    EXPECT_EQ(std::vector<int>(firedAfter.begin(), firedAfter.begin() + 5), (std::vector<int>{1, 40, 80, 100, 100}));
}

// Ten changes within a second start one run, one interval after the last.
TEST_F(SyncManagerTest, ABurstOfChangesStartsOneRun)
{
    // The program's own delay: gaps of 80 ms stay well inside it on a loaded machine.
    FavoritesSyncManager::Timing timing = quick();
    timing.afterChangeMs = 1000;
    FavoritesSyncManager& m = make(timing);
    m.setIsAuthorized(true);
    m.setEnabled(false);
    m.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return runsStarted() == 1 && idle(); }, 10000));
    clearRequests();

    QElapsedTimer clock;
    qint64 lastChange = 0;
    qint64 started = -1;
    QObject::connect(&m, &FavoritesSyncManager::activeChanged, [&] {
        if (m.currentRun() && started < 0)
            started = clock.elapsed();
    });
    clock.start();
    for (int i = 0; i < 10; ++i) {
        // Taken before the change: the delay starts inside it, so the run
        // can never be stamped nearer the change than the delay is long.
        lastChange = clock.elapsed();
        helper->addFolder({}, QStringLiteral("Папка %1").arg(i));
        QTest::qWait(80);
    }
    ASSERT_TRUE(waitUntil([&] { return started >= 0 && idle(); }, 10000));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(started - lastChange, 950);
    QTest::qWait(400);
    EXPECT_EQ(runsStarted(), 1);
    EXPECT_EQ(serverSnapshot().size(), 10);
    EXPECT_FALSE(db->needFavoritesSync());
}

// What the run itself changes (the server's favorites stored here) neither
// marks the library nor starts another run.
TEST_F(SyncManagerTest, ItsRunsOwnChangesAreNotLocalChanges)
{
    seedServer({FavoritesSyncWire::folderRecord(*makeFolder(folderId(1), {}, 1, QStringLiteral("С сервера")))},
               {FavoritesSyncWire::favoriteRecord(*makeFavorite(favoriteId(1), folderId(1), 2, QStringLiteral("Т")))});
    QSignalSpy added(helper.get(), &FavoriteHelper::favoritesAdded);
    FavoritesSyncManager& m = make(quick());
    m.setIsAuthorized(true);
    ASSERT_TRUE(waitUntil([&] { return added.count() == 1 && idle(); }, 10000));
    QTest::qWait(500);
    EXPECT_TRUE(idle());
    EXPECT_EQ(runsStarted(), 1);
    EXPECT_FALSE(db->needFavoritesSync());
    EXPECT_EQ(localFavorites().size(), 1);
}

// A change during a run: the timer keeps firing while the run goes on and
// starts the second run once the first has ended.
TEST_F(SyncManagerTest, AChangeDuringARunStartsASecondRun)
{
    FavoritesSyncTiming timing = quick();
    timing.afterChangeMs = 100;
    FavoritesSyncManager& m = make(timing);
    m.setIsAuthorized(true);
    armFault(QStringLiteral("mode=delay,delay_ms=700,path=/favorites/items/get-time-info"));
    helper->addFolder({}, QStringLiteral("Первая"));
    ASSERT_TRUE(waitUntil([&] { return !syncRequests().filter("items/get-time-info").isEmpty(); }, 10000));
    ASSERT_NE(m.currentRun(), nullptr);
    EXPECT_TRUE(m.active());
    MessageLog log;
    helper->addFolder({}, QStringLiteral("Вторая"));
    EXPECT_TRUE(m.isTimerActive());
    ASSERT_TRUE(waitUntil([&] { return runsStarted() == 2 && idle(); }, 10000));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("но синхронизация идёт в данный момент")));
    EXPECT_EQ(serverSnapshot().size(), 2);
    EXPECT_FALSE(db->needFavoritesSync());
    EXPECT_FALSE(m.isNeedFavoritesSync());
}

// While books download the timer fires every interval, says why once, and
// starts the run when the download is over.
TEST_F(SyncManagerTest, BooksBeingDownloadedPutTheRunOff)
{
    DatabaseUpdater updater;
    updater.handleStatusChanged(DatabaseUpdaterPrivate::LoadingBooks);
    FavoritesSyncManager& m = make(quick());
    MessageLog log;
    m.setIsAuthorized(true);
    QTest::qWait(400);
    EXPECT_EQ(m.currentRun(), nullptr);
    EXPECT_TRUE(m.isTimerActive());
    EXPECT_EQ(m.timerInterval(), 40);
    EXPECT_EQ(log.texts(QtDebugMsg).filter(QStringLiteral("идёт загрузка книг")).size(), 1);
    EXPECT_EQ(runsStarted(), 0);
    updater.handleStatusChanged(DatabaseUpdaterPrivate::Invalid);
    ASSERT_TRUE(waitUntil([&] { return runsStarted() == 1 && idle(); }, 10000));
}

// Signing out drops the run: its requests are abandoned, their replies go
// nowhere, and nothing more is sent or stored.
TEST_F(SyncManagerTest, SignOutDropsTheRun)
{
    FavoritesSyncManager& m = make(quick());
    helper->addFolder({}, QStringLiteral("Не отправлена"));
    QSignalSpy active(&m, &FavoritesSyncManager::activeChanged);
    armFault(QStringLiteral("mode=delay,delay_ms=600,path=/favorites/status/get"));
    m.setIsAuthorized(true);
    ASSERT_TRUE(waitUntil([&] { return m.active(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return runsStarted() == 1; }, 10000));
    MessageLog log;
    m.setIsAuthorized(false);
    EXPECT_FALSE(m.active());
    EXPECT_EQ(m.currentRun(), nullptr);
    EXPECT_FALSE(m.isTimerActive());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Прерывание синхронизации избранного после logout'а")));
    QTest::qWait(1200);
    EXPECT_EQ(syncRequests(), QStringList{"GET /favorites/status/get"});
    EXPECT_TRUE(db->needFavoritesSync());
    EXPECT_EQ(librarySnapshot(*db).filter("folder journal").size(), 1);
}

} // namespace
} // namespace tarnolix::test
