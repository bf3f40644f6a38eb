// The sync driver (tarnolix-sync-driver), a program of its own per run: killed
// with SIGKILL at every step boundary of a run with changes on both sides,
// after which new runs end exactly where an unbroken run ends; and two library
// folders of one account, each with its own settings and device id, edited
// apart and synchronised in turns and at the same time, ending equal to the
// server.
#include "api/FavoritesSyncApi.h"
#include "core/Settings.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesSyncWire.h"
#include "tests/favorites_sync/SyncFixture.h"
#include "tests/support/FolderRemoval.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace tarnolix::test {
namespace {

namespace W = FavoritesSyncWire;

// Outcome of one driver process. The defaults describe a run that has not ended properly, so a
// result that was not filled in cannot pass for a success.
struct DriverRun
{
    // True for a CrashExit, which Qt reports for death by signal as well as for a crash, so a test
    // that asked for a kill also has to check where the run stopped.
    bool killed = false;
    int exitCode = -1;
    // Non-empty lines of standard output in the order printed. The kill test reads the "boundary "
    // lines from here and takes the last one as the place of death.
    QStringList lines;
};

class SyncDriverTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        // Has to come first, because the lines below already use dir and db.
        SyncFixture::SetUp();
        // A library holding the fixture's book and nothing else.
        templatePath = dir->filePath(QStringLiteral("template.db"));
        // VACUUM INTO writes a complete, consistent copy of the open database into a single new
        // file, so newLibrary() can clone it with a plain file copy while db stays open.
        db->execSql(QStringLiteral("VACUUM INTO ?"), QVariantList{templatePath});
    }

    // A library folder of its own, copied from the template.
    QString newLibrary(const QString& name)
    {
        const QString folder = dir->filePath(name);
        // QFile::copy refuses to overwrite, and the kill loop asks for the same folder name again
        // for each boundary. Removing the whole folder also drops side files that a killed process
        // may have left, which SQLite would otherwise apply to the fresh copy.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function that returns a string.
        EXPECT_TRUE(QFile::copy(templatePath, folder + QStringLiteral("/Tarnolix.db")));
        return folder;
    }

    // Works on the library of `folder` with the favorites service, as the
    // program does; every change marks the library as the manager would.
    static void edit(const QString& folder, const std::function<void(TarnolixDB&, FavoriteHelper&)>& work)
    {
        // The library and the service are local to this call, so the edit is over before the
        // caller starts a driver process on the same file.
        auto library = std::make_shared<TarnolixDB>();
        library->open(folder + QStringLiteral("/Tarnolix.db"), 5000);
        library->initialize();
        FavoriteHelper service(library);
        work(*library, service);
        // Set after the work and regardless of what it changed. A settled library shows
        // "needFavoritesSync 0" in its snapshot, so this is part of the state a run has to clear.
        library->setNeedFavoritesSync(true);
    }
    static QStringList snapshotOf(const QString& folder)
    {
        // Opens the file anew for each snapshot, so it reads what another process has committed
        // and not the state of an older connection.
        auto library = std::make_shared<TarnolixDB>();
        library->open(folder + QStringLiteral("/Tarnolix.db"), 5000);
        return librarySnapshot(*library);
    }

    // Blocks until the driver ends. With the default killAt of -1 no kill is requested. A run
    // stopped by the time limit also comes back with killed set, and only the recorded failure
    // tells it from a requested kill.
    DriverRun drive(const QString& folder, const QString& device, int killAt = -1)
    {
        QProcess process;
        // Keeps error output out of lines, whose text is compared literally between runs.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(driverProgram(), driverArguments(folder, device, killAt));
        DriverRun result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the driver did not end";
        }
        result.killed = process.exitStatus() == QProcess::CrashExit;
        result.exitCode = process.exitCode();
        result.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // A killed run is expected to stop short, so only a run that ended by itself with an error
        // prints the tail of its error output.
        if (!result.killed && result.exitCode != 0)
            std::cerr << process.readAllStandardError().right(4000).toStdString();
        return result;
    }
    static QString driverProgram() { return QStringLiteral(TARNOLIX_SYNC_DRIVER); }
    // Shared by drive() and the test that starts two processes side by side, which passes a
    // shorter restartStepMs of 100.
    QStringList driverArguments(const QString& folder, const QString& device, int killAt, int restartStepMs = 1000)
    {
        QStringList arguments{QStringLiteral("--library"), folder,           QStringLiteral("--origin"), origin(),
                              QStringLiteral("--device-id"), device,         QStringLiteral("--token"),  readerToken(),
                              QStringLiteral("--restart-step-ms"), QString::number(restartStepMs)};
        // Boundaries are counted from 1, so 0 and negative values mean an unbroken run and leave
        // the option out.
        if (killAt > 0)
            arguments << QStringLiteral("--kill-at") << QString::number(killAt);
        return arguments;
    }

    // Runs without a kill until one changes nothing on either side; false
    // when a run fails or none settles within `limit` runs.
    bool runUntilSettled(const QString& folder, const QString& device, int limit = 4)
    {
        // The run that changes nothing counts towards the limit too: with 4, at most three runs
        // may change something and the fourth has to confirm the result.
        for (int i = 0; i < limit; ++i) {
            // Both sides go into one list, so a run that altered only the server still counts as
            // not settled.
            const QStringList before = snapshotOf(folder) + serverSnapshot();
            const DriverRun run = drive(folder, device);
            if (run.killed || run.exitCode != 0) {
                ADD_FAILURE() << "run " << i << " failed: " << run.lines.join('\n').toStdString();
                return false;
            }
            if (snapshotOf(folder) + serverSnapshot() == before)
                return true;
        }
        // Records no failure of its own for reaching the limit; the caller has to check the
        // result.
        return false;
    }

    // Runs the synchronisation in this process, as the driver does, with the
    // library of `folder` and `device` as its device id, until the library
    // and the server hold `local` and `server`; false when a run fails or
    // three runs do not get there.
    bool recoverTo(const QString& folder, const QString& device, const QStringList& local, const QStringList& server)
    {
        auto library = std::make_shared<TarnolixDB>();
        library->open(folder + QStringLiteral("/Tarnolix.db"), 5000);
        FavoriteHelper service(library);
        Settings* settings = Settings::current();
        // The device id setting is swapped only while deviceApi is constructed, and the previous
        // value is put back at once, so code that reads the setting later in this process does not
        // see the other device's id.
        const QVariant ownId = settings->value(QStringLiteral("deviceId"));
        settings->setValue(QStringLiteral("deviceId"), device.toUtf8());
        TarnolixAPI deviceApi;
        settings->setValue(QStringLiteral("deviceId"), ownId);
        deviceApi.setToken(readerToken());
        // Reads both sides afresh at each call. The loop asks before its first run as well, since
        // a kill at a late boundary may leave nothing to do.
        const auto reached = [&] { return librarySnapshot(*library) == local && serverSnapshot() == server; };
        for (int i = 0; i < 3 && !reached(); ++i) {
            // A new manager for each round, so nothing held in the manager's memory carries over,
            // much as with a new program start. What the recovery knows has to come from the
            // library and the server.
            FavoritesSyncManagerImpl run(new FavoritesSyncApi(&deviceApi), deviceApi.deviceId(), library, &service);
            // 0 while the run is going, 1 when it finished, 2 on an error. The signals are
            // connected before startSync(), so one emitted during that call is not missed.
            int outcome = 0;
            QObject::connect(&run, &FavoritesSyncManagerImpl::syncFinished, [&] { outcome = 1; });
            QObject::connect(&run, &FavoritesSyncManagerImpl::syncError, [&] { outcome = 2; });
            run.startSync();
            if (!waitUntil([&] { return outcome != 0; }, 30000) || outcome != 1) {
                ADD_FAILURE() << "recovery run " << i << " failed";
                return false;
            }
        }
        if (reached())
            return true;
        // Reached when three successful runs did not lead to the expected state. Comparing the
        // sides separately makes the test output show which of them differs.
        EXPECT_EQ(librarySnapshot(*library), local);
        EXPECT_EQ(serverSnapshot(), server);
        return false;
    }

    // Set in SetUp(). The kill test writes its scenario into this file before the first copy, so
    // all its libraries start from the same rows.
    QString templatePath;
};

// The library side and the server side of the kill scenario: changes on both
// sides, and a folder the server no longer has that holds what this library
// added into it.
void buildKillScenario(TarnolixDB& local)
{
    using I = FavoritesSyncItem;
    // One less than the 1700000000001 that seedKillScenario() gives to the server's completed
    // status.
    const qint64 stamp = 1700000000000;
    // With action 0 the row is stored without a sync item, like something already synchronised;
    // another action also records the change as pending.
    const auto folder = [&](int n, const QUuid& parent, qint64 time, const QString& name, int action = 0) {
        local.insertFavoriteFolder(*makeFolder(folderId(n), parent, time, name));
        if (action)
            local.upsertFolderSyncItem(I(folderId(n), action));
    };
    // The last argument of makeFavorite runs from 1 to 7 (n = 6 gives 7, n = 9 gives 3).
    // seedKillScenario() uses the same formula, so favorites present on both sides differ only in
    // what the scenario intends.
    const auto favorite = [&](int n, const QUuid& folderUuid, qint64 time, const QString& title, int action = 0) {
        const auto f = makeFavorite(favoriteId(n), folderUuid, time, title, 1 + n % 7);
        local.insertFavorite(*f);
        if (action)
            local.upsertFavoriteSyncItem(*f, action);
    };
    folder(1, {}, 100, QStringLiteral("Общая"));
    folder(2, {}, 100, QStringLiteral("Старое имя"));
    folder(3, {}, 400, QStringLiteral("Переименована здесь"));
    // Missing on the server and without a sync item here, which is how a deletion on the server
    // looks. Folder 6 is missing there too, but its Added item marks it as new and it has to be
    // kept.
    folder(4, {}, 100, QStringLiteral("Удалена на сервере"));
    // Added here but inside folder 4, so it has to go together with its parent in spite of its
    // Added item.
    folder(5, folderId(4), 500, QStringLiteral("Добавлена здесь в удалённую"), I::Added);
    folder(6, folderId(1), 600, QStringLiteral("Добавлена здесь"), I::Added);
    // A deletion made here leaves only the sync item and no folder row, while the server still has
    // folder 7.
    local.upsertFolderSyncItem(I(folderId(7), I::Deleted));
    favorite(1, folderId(1), 100, QStringLiteral("Общее"));
    favorite(2, {}, 100, QStringLiteral("Старое"));
    favorite(3, folderId(3), 400, QStringLiteral("Изменено здесь"));
    favorite(4, {}, 500, QStringLiteral("Добавлено здесь"), I::Added);
    favorite(5, folderId(4), 500, QStringLiteral("Добавлено здесь в удалённую"), I::Added);
    // The server has this favorite as well, and its record there names folder 4, which the server
    // does not list.
    favorite(6, folderId(4), 100, QStringLiteral("Было в удалённой"));
    local.upsertFavoriteSyncItem(*makeFavorite(favoriteId(7), {}, 100, QString()), I::Deleted);
    favorite(9, {}, 100, QStringLiteral("Удалено на сервере"));
    local.setFavoritesSyncTime(stamp);
    local.setNeedFavoritesSync(true);
}

// The counterpart of buildKillScenario(), with the same numbers for the same things. It has to be
// called before each run that starts from the beginning, because a run changes the server.
void seedKillScenario()
{
    const auto folder = [](int n, const QUuid& parent, qint64 time, const QString& name) {
        return W::folderRecord(*makeFolder(folderId(n), parent, time, name));
    };
    const auto favorite = [](int n, const QUuid& folderUuid, qint64 time, const QString& title) {
        return W::favoriteRecord(*makeFavorite(favoriteId(n), folderUuid, time, title, 1 + n % 7));
    };
    // The times decide the conflicts: folder 2 is newer here (300 against 100 in the library),
    // folder 3 is older (100 against 400), and favorites 2 and 3 repeat the pattern. Folder 8 and
    // favorite 8 exist only on the server.
    seedServer({folder(1, {}, 100, QStringLiteral("Общая")), folder(2, {}, 300, QStringLiteral("Новое имя")),
                folder(3, {}, 100, QStringLiteral("Старое имя здесь")), folder(7, {}, 100, QStringLiteral("Удалена здесь")),
                folder(8, {}, 700, QStringLiteral("Новая на сервере"))},
               {favorite(1, folderId(1), 100, QStringLiteral("Общее")),
                favorite(2, {}, 300, QStringLiteral("Изменено на сервере")),
                favorite(3, folderId(3), 100, QStringLiteral("Старое здесь")),
                favorite(6, folderId(4), 100, QStringLiteral("Было в удалённой")),
                favorite(7, {}, 100, QStringLiteral("Удалено здесь")),
                favorite(8, folderId(8), 700, QStringLiteral("Новое на сервере"))},
               completedStatus(1700000000001));
}

// The unbroken run supplies both the expected end state and the list of kill points; the loop then
// repeats the scenario once for each of those points.
TEST_F(SyncDriverTest, AKillAtAnyStepEndsWhereAnUnbrokenRunEnds)
{
    {
        // The inner block lets go of the library before newLibrary() copies the file, since only
        // that one file is copied.
        auto library = std::make_shared<TarnolixDB>();
        library->open(templatePath, 5000);
        library->initialize();
        buildKillScenario(*library);
    }
    // The unbroken run.
    const QString reference = newLibrary(QStringLiteral("reference"));
    seedKillScenario();
    const DriverRun first = drive(reference, QStringLiteral("device-kill"));
    ASSERT_FALSE(first.killed);
    ASSERT_EQ(first.exitCode, 0) << first.lines.join('\n').toStdString();
    ASSERT_TRUE(runUntilSettled(reference, QStringLiteral("device-kill")));
    const QStringList expectedLocal = snapshotOf(reference);
    const QStringList expectedServer = serverSnapshot();
    // Taken from the first run alone. The settling runs after it start from another state, and
    // their boundaries would not match the numbers passed to the killed runs.
    const QStringList boundaries = first.lines.filter(QStringLiteral("boundary "));
    // Guards against a loop that passes because there was little or nothing to kill.
    ASSERT_GE(boundaries.size(), 25) << first.lines.join('\n').toStdString();
    // What the unbroken run leaves: the server's view of this library.
    EXPECT_EQ(expectedServer.filter(QStringLiteral("folders ")).size(), 5) << expectedServer.join('\n').toStdString();
    // Favorites 1, 2, 3, 4 and 8 remain. 5 and 6 go with folder 4, 7 was deleted here and 9 on the
    // server. Of the folders, 1, 2, 3, 6 and 8 remain in the same way.
    EXPECT_EQ(expectedServer.filter(QStringLiteral("items ")).size(), 5) << expectedServer.join('\n').toStdString();
    // No pending change may be left, or a later run would send it again.
    EXPECT_EQ(expectedLocal.filter(QStringLiteral("journal")).size(), 0);
    EXPECT_TRUE(expectedLocal.contains(QStringLiteral("needFavoritesSync 0")));

    // n is the number passed to the driver and counts from 1, while the list counts from 0: kill 1
    // belongs to boundaries.at(0).
    for (int n = 1; n <= boundaries.size(); ++n) {
        SCOPED_TRACE(boundaries.at(n - 1).toStdString());
        const QString library = newLibrary(QStringLiteral("killed"));
        seedKillScenario();
        const DriverRun killed = drive(library, QStringLiteral("device-kill"), n);
        ASSERT_TRUE(killed.killed) << killed.lines.join('\n').toStdString();
        // Requires the driver to pass the boundaries in the same order with the same text in each
        // run; otherwise kill n would test another step than the trace names.
        ASSERT_EQ(killed.lines.constLast(), boundaries.at(n - 1)) << "killed where the unbroken run was";
        // The next runs of the same library and device, in this process:
        // one program start per kill keeps the test quick.
        EXPECT_TRUE(recoverTo(library, QStringLiteral("device-kill"), expectedLocal, expectedServer));
    }
}

// "folder uuid parent name time" and "favorite uuid folder title note text
// time" of a library, and the same read from the server's records.
QStringList contentsOf(TarnolixDB& library)
{
    // Holds only what a library and the server have in common. The row formats have to stay
    // identical to those in serverContents(), because the tests compare the two lists directly.
    QStringList rows;
    for (const auto& folder : library.selectEveryFavoriteFolder())
        rows << QStringLiteral("folder %1 %2 %3 %4")
                    .arg(folder->uuid().toString(), folder->parentUuid().toString(), folder->name())
                    .arg(folder->timeOfChange());
    // The arg() with several strings fills its markers in one pass, and the second arg() then
    // fills the lowest marker left. A title containing something like "%1" would disturb that, so
    // test titles should not have one.
    for (const auto& favorite : library.selectFavoritesInFolder(std::nullopt, false, 15))
        rows << QStringLiteral("favorite %1 %2 %3 %4 %5 %6")
                    .arg(favorite->uuid().toString(), favorite->catalogUuid().toString(), *favorite->title(),
                         favorite->note().value_or(QStringLiteral("-")), *favorite->favoriteText())
                    .arg(favorite->timeOfChange());
    // Sorted because the library and the server may give their records in different orders, which
    // does not matter here.
    rows.sort();
    return rows;
}

QStringList serverContents()
{
    // Goes through the program's own record readers, so times and ids get the same form as in
    // contentsOf(). The results are dereferenced unchecked, so the store must hold only readable
    // records.
    QStringList rows;
    const QJsonObject store = serverStore();
    for (const QJsonValue& value : store.value(QStringLiteral("folders")).toArray()) {
        const auto folder = W::readFolderRecord(value);
        rows << QStringLiteral("folder %1 %2 %3 %4")
                    .arg(folder->uuid().toString(), folder->parentUuid().toString(), folder->name())
                    .arg(folder->timeOfChange());
    }
    for (const QJsonValue& value : store.value(QStringLiteral("items")).toArray()) {
        const auto favorite = W::readFavorite(value);
        rows << QStringLiteral("favorite %1 %2 %3 %4 %5 %6")
                    .arg(favorite->uuid().toString(), favorite->catalogUuid().toString(), *favorite->title(),
                         favorite->note().value_or(QStringLiteral("-")), *favorite->favoriteText())
                    .arg(favorite->timeOfChange());
    }
    rows.sort();
    return rows;
}

TEST_F(SyncDriverTest, TwoLibraryFoldersOfOneAccountConverge)
{
    const QString one = newLibrary(QStringLiteral("one"));
    const QString two = newLibrary(QStringLiteral("two"));
    const auto contents = [](const QString& folder) {
        auto library = std::make_shared<TarnolixDB>();
        library->open(folder + QStringLiteral("/Tarnolix.db"), 5000);
        return contentsOf(*library);
    };
    // Writes the row and its Added item itself and then emits the service's signal, so that a
    // listener finds both already stored. The current time makes it comparable with edits made
    // through the service.
    const auto newFavorite = [](TarnolixDB& library, FavoriteHelper& service, const QUuid& folder,
                                const QString& title) {
        const auto favorite = makeFavorite(QUuid::createUuid(), folder, QDateTime::currentMSecsSinceEpoch(), title, 2);
        library.insertFavorite(*favorite);
        library.upsertFavoriteSyncItem(*favorite, FavoritesSyncItem::Added);
        emit service.favoritesAdded({favorite});
        return favorite->uuid();
    };
    // Runs the two folders in turn until a whole round changes nothing. A change from "one" can
    // reach "two" in the same round, but a change from "two" reaches "one" only in the next, so a
    // further round is needed to confirm the end.
    const auto settle = [&] {
        for (int round = 0; round < 4; ++round) {
            const QStringList before = contents(one) + contents(two) + serverContents();
            for (const QString& folder : {one, two}) {
                // A folder has to keep its device id through all runs, including the simultaneous
                // ones below.
                const DriverRun run = drive(folder, folder == one ? QStringLiteral("device-one") : QStringLiteral("device-two"));
                if (run.exitCode != 0 || run.killed) {
                    ADD_FAILURE() << run.lines.join('\n').toStdString();
                    return false;
                }
            }
            if (contents(one) + contents(two) + serverContents() == before)
                return true;
        }
        return false;
    };

    QUuid k, m, y;
    edit(one, [&](TarnolixDB& library, FavoriteHelper& service) {
        k = service.addFolder({}, QStringLiteral("К"))->uuid();
        m = service.addFolder({}, QStringLiteral("М"))->uuid();
        newFavorite(library, service, k, QStringLiteral("Х в К"));
        y = newFavorite(library, service, {}, QStringLiteral("У"));
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(contents(two), contents(one)) << "the new device took everything";
    // Two folders and two favorites.
    EXPECT_EQ(contents(one).size(), 4);

    // One favorite edited on both (the later edit wins), a favorite added
    // into a folder the other deletes, other edits on both.
    QUuid z;
    edit(one, [&](TarnolixDB& library, FavoriteHelper& service) {
        service.updateFavorite(y.toString(), QStringLiteral("У от первой"), QString(), QString());
        z = newFavorite(library, service, k, QStringLiteral("Я в К"));
        service.renameFolder(m.toString(), QStringLiteral("М переименована"));
    });
    // The times are in milliseconds. Without the pause both edits of the same favorite could carry
    // the same time, and the later one would not be defined.
    QTest::qWait(5);
    QUuid n;
    edit(two, [&](TarnolixDB&, FavoriteHelper& service) {
        service.updateFavorite(y.toString(), QStringLiteral("У от второй"), QString(), QString());
        // A failing ASSERT here leaves only the lambda, not the test, and n would then stay a null
        // id.
        ASSERT_TRUE(tarnolix::test::removeFolderAndWait(service, k));
        n = service.addFolder({}, QStringLiteral("Н"))->uuid();
    });
    ASSERT_TRUE(settle());
    const QStringList server = serverContents();
    EXPECT_EQ(contents(one), server);
    EXPECT_EQ(contents(two), server);
    EXPECT_EQ(server.filter(QStringLiteral("У от второй")).size(), 1) << server.join('\n').toStdString();
    // A favorite's row contains its folder's id, so an empty result rules out both the folder and
    // anything still filed in it.
    EXPECT_TRUE(server.filter(k.toString()).isEmpty()) << "the folder and both favorites in it are gone";
    EXPECT_TRUE(server.filter(z.toString()).isEmpty());
    EXPECT_EQ(server.filter(n.toString()).size(), 1);
    EXPECT_EQ(server.filter(QStringLiteral("М переименована")).size(), 1);

    // Both at once: one waits for the other's run (or, started at the same
    // moment, is refused), then both settle.
    edit(one, [&](TarnolixDB& library, FavoriteHelper& service) {
        // The two sides touch different rows: each adds a favorite to the folder that the other
        // renames. The expected result is therefore the same whichever run gets through first.
        newFavorite(library, service, m, QStringLiteral("Первая в М"));
        service.renameFolder(n.toString(), QStringLiteral("Н от первой"));
    });
    edit(two, [&](TarnolixDB& library, FavoriteHelper& service) {
        newFavorite(library, service, n, QStringLiteral("Вторая в Н"));
        service.renameFolder(m.toString(), QStringLiteral("М от второй"));
    });
    QProcess first;
    QProcess second;
    // Started directly and not through drive(), which would wait for the first process to end
    // before the second could begin.
    first.start(driverProgram(), driverArguments(one, QStringLiteral("device-one"), -1, 100));
    second.start(driverProgram(), driverArguments(two, QStringLiteral("device-two"), -1, 100));
    ASSERT_TRUE(first.waitForFinished(60000) && second.waitForFinished(60000));
    // The one whose start the server refused (the other had just started)
    // fails and is left to the next run; the other finishes.
    int finished = 0;
    // A failed process is accepted only with exit code 1 and the expected text in its error
    // output; any other failure fails the test. Both processes may also succeed, one after the
    // other.
    for (QProcess* process : {&first, &second}) {
        const QByteArray errors = process->readAllStandardError();
        if (process->exitCode() == 0)
            ++finished;
        else
            EXPECT_TRUE(process->exitCode() == 1 && errors.contains("ERRPR 0xA74C7942")) << errors.right(3000).toStdString();
    }
    EXPECT_GE(finished, 1);
    // Carries over the edits of a refused run, which are still pending in its library.
    ASSERT_TRUE(settle());
    const QStringList final = serverContents();
    EXPECT_EQ(contents(one), final);
    EXPECT_EQ(contents(two), final);
    // Exactly one row shows that the addition was neither lost nor stored twice by the overlapping
    // or repeated runs.
    EXPECT_EQ(final.filter(QStringLiteral("Первая в М")).size(), 1);
    EXPECT_EQ(final.filter(QStringLiteral("Вторая в Н")).size(), 1);
    EXPECT_EQ(final.filter(QStringLiteral("Н от первой")).size(), 1);
    EXPECT_EQ(final.filter(QStringLiteral("М от второй")).size(), 1);
}

} // namespace
} // namespace tarnolix::test
