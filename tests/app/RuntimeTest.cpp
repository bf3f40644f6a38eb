// Opening and closing the account runtime of the real application object.
#include "api/BookCoversLoader.h"
#include "api/PersonPhotoLoader.h"
#include "app/SecondThread.h"
#include "app/Tarnolix.h"
#include "app/WindowsEventFilter.h"
#include "core/CrashDumpCreator.h"
#include "core/Exception.h"
#include "core/LocationInfo.h"
#include "database/BookTextCipher.h"
#include "database/DatabasePool.h"
#include "database/LibrarySettingsKeys.h"
#include "database/TarnolixDB.h"
#include "models/ModelServices.h"
#include "search/index/IndexCheck.h"
#include "search/index/IndexWriterThread.h"
#include "search/searchers/SearchIndexLookup.h"
#include "tabs/TabStatus.h"
#include "tests/app/Fakes.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/IndexDamage.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QPointer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using tarnolix::test::app;
using tarnolix::test::logoutAndWait;
using tarnolix::test::openAccountRuntime;
using tarnolix::test::waitUntil;

// Opens the account runtime on the one application object, looks at what came up (database pool,
// second thread, index writers, event filters) and closes it again by logging out. The settings
// and the account libraries on disk outlast a logout, and several tests build on that: they store
// something, log out, and check what the next opening makes of it. Others check the order of the
// closing signals and the state left by a refused or failed opening. Objects owned by worker
// threads are examined on those threads or waited for.
const QString kReader = QStringLiteral("reader@tarnolix.invalid");
const QString kOther = QStringLiteral("other@tarnolix.invalid");

// Gives the message of the exception that the call throws, or a null string when it returns
// normally, so comparing with a non-empty message also proves that it threw.
QString exceptionText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Every test starts and ends with the runtime closed.
class RuntimeTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so a runtime left open is not
    // mistaken for one the test opened.
    void SetUp() override { ASSERT_FALSE(app().runtimeReady()); }
    // Runs even when an ASSERT has ended the body early, so a failed test does not leave its
    // runtime to the next one.
    void TearDown() override
    {
        if (app().runtimeReady()) {
            EXPECT_TRUE(logoutAndWait());
        }
    }

    // Looks the connection up at each call, because a logout and a new opening may replace it.
    // Call it only while the runtime is open.
    static TarnolixDB& db() { return *app().guiDatabase(); }
};

TEST_F(RuntimeTest, RefusesToOpenWithoutAnAccountLibrary)
{
    ASSERT_FALSE(app().locationInfo()->isAccountSelected());
    // The exact message tells this refusal from other failures of the startup.
    EXPECT_EQ(exceptionText([] { app().tarnolixStartup(std::this_thread::get_id()); }),
              QStringLiteral("Select an authenticated account library before opening workers"));
    EXPECT_FALSE(app().runtimeReady());
    EXPECT_EQ(app().databasePool(), nullptr);
}

TEST_F(RuntimeTest, OpensOnceAndASecondOpeningLeavesTheFirstIntact)
{
    // The spy is made before the opening, or the signal it counts would be missed.
    QSignalSpy initialized(&app(), &Tarnolix::runtimeInitialized);
    ASSERT_TRUE(openAccountRuntime(kReader));
    EXPECT_EQ(initialized.count(), 1);
    EXPECT_TRUE(app().runtimeReady());
    EXPECT_TRUE(app().locationInfo()->arePathsFrozen());
    DatabasePool* pool = app().databasePool();
    ASSERT_NE(pool, nullptr);
    // The free functions that the rest of the program calls must lead to the same pool, connection
    // and cipher as the application object.
    EXPECT_EQ(databasePool(), pool);
    EXPECT_EQ(currentDatabase(), app().guiDatabase());
    EXPECT_EQ(&bookTextCipher(), &app().cipherKeyPair());
    EXPECT_EQ(app().cipherKeyPair().iv().size(), 16);
    ASSERT_NE(app().indexingProgressInfo(), nullptr);
    ASSERT_NE(app().debugHelper(), nullptr);
    // Language numbers run from 1 to 3, so 0 and 4 are the nearest values outside on either side.
    EXPECT_THROW(app().indexWriterThread(0), std::out_of_range);
    EXPECT_THROW(app().indexWriterThread(4), std::out_of_range);
    for (unsigned language = 1; language <= 3; ++language) {
        tarnolix::IndexWriterThread* writer = app().indexWriterThread(language);
        EXPECT_EQ(writer->languageId(), language);
        ASSERT_NE(writer->writerThread(), nullptr);
        EXPECT_EQ(writer->writerThread()->objectName(), QStringLiteral("IndexWriterThread%1").arg(language));
        EXPECT_TRUE(writer->writerThread()->isRunning());
    }

    // Unlike a failed first opening, which closes everything, a refused second one must touch
    // nothing: no second signal, the same pool, and a connection that still writes and reads.
    EXPECT_EQ(exceptionText([] { app().tarnolixStartup(std::this_thread::get_id()); }),
              QStringLiteral("Runtime initialization is one-shot"));
    EXPECT_EQ(initialized.count(), 1);
    EXPECT_TRUE(app().runtimeReady());
    EXPECT_EQ(app().databasePool(), pool);
    db().setSetting(QStringLiteral("probe"), 5);
    EXPECT_EQ(db().getSetting(QStringLiteral("probe")).toInt(), 5);
}

// The index writers open nothing (no connection, no reader) until the
// current tab's first page has loaded; then all three start.
TEST_F(RuntimeTest, TheIndexWritersStartOnceTheFirstPageHasLoaded)
{
    ASSERT_TRUE(openAccountRuntime(kReader));
    // No signal tells that something did not happen, so a fixed wait gives the writers time to
    // connect if they wrongly would.
    QTest::qWait(400);
    // An upper bound and not an exact count, since the second thread connects on its own thread
    // and in its own time.
    EXPECT_LE(app().databasePool()->workerConnectionCount(), 1) << "the second thread's only";
    TabStatus tab;
    app().setCurTabStatus(&tab);
    tab.setPageLoading(true);
    QTest::qWait(400);
    EXPECT_LE(app().databasePool()->workerConnectionCount(), 1) << "still loading";
    tab.setPageLoading(false);
    // One connection of the second thread and one for each of the three index writers.
    EXPECT_TRUE(waitUntil([] { return app().databasePool()->workerConnectionCount() == 4; }, 10000));
    // The tab is a local object and is gone before TearDown logs out, so the application must let
    // go of it here.
    app().setCurTabStatus(nullptr);
}

TEST_F(RuntimeTest, TheSecondThreadHasItsOwnConnection)
{
    ASSERT_TRUE(openAccountRuntime(kReader));
    SecondThread* second = app().secondThread();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->workerThread()->isRunning());
    EXPECT_EQ(second->workerThread()->objectName(), QStringLiteral("TarnolixSecondThread"));
    // Its own, beside those of the three index writers, whose init waits
    // for the first page (none here) unless started.
    for (unsigned language = 1; language <= 3; ++language)
        app().indexWriterThread(language)->startDeferredInit();
    // Waiting for all four connections makes sure that the second thread has finished opening its
    // own before it is asked for it.
    ASSERT_TRUE(waitUntil([] { return app().databasePool()->workerConnectionCount() == 4; }));

    std::shared_ptr<TarnolixDB> own;
    std::shared_ptr<TarnolixDB> current;
    bool hasNetwork = false;
    QThread* ranOn = nullptr;
    std::vector<QThread*> loaderThreads;
    std::atomic<int> loadersDestroyed{0};
    // The call is run on the second thread while this one waits. The thread's objects are so read
    // where they live, and the locals captured by reference stay valid. Called from the second
    // thread itself, it would deadlock.
    QMetaObject::invokeMethod(
        second,
        [&] {
            own = second->database();
            current = currentDatabase();
            hasNetwork = second->networkAccessManager() != nullptr;
            ranOn = QThread::currentThread();
            for (QObject* loader : {static_cast<QObject*>(second->coversLoader()),
                                    static_cast<QObject*>(second->photoLoader())}) {
                // A missing loader is left out and does not crash the worker; the list then comes
                // out too short and the comparison below fails.
                if (!loader)
                    continue;
                loaderThreads.push_back(loader->thread());
                // Without a context object the handler runs on whichever thread destroys the
                // loader, hence the atomic counter.
                QObject::connect(loader, &QObject::destroyed, [&] { ++loadersDestroyed; });
            }
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(ranOn, second->workerThread());
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isOpen());
    EXPECT_EQ(own, current);
    EXPECT_NE(own, app().guiDatabase());
    EXPECT_FALSE(own->waitCursorOnTransaction());
    EXPECT_TRUE(hasNetwork);
    // The cover and photo loaders live there too, until the thread ends.
    EXPECT_EQ(loaderThreads, (std::vector<QThread*>{second->workerThread(), second->workerThread()}));
    ASSERT_TRUE(logoutAndWait());
    // The count is read right after the logout without further waiting, so the loaders must be
    // gone by the time logoutAndWait() returns.
    EXPECT_EQ(loadersDestroyed.load(), 2);
}

TEST_F(RuntimeTest, ASecondThreadWithoutALibraryTellsTheReaderOnce)
{
    ASSERT_EQ(databasePool(), nullptr);
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    {
        // The inner block ends the thread object's life before the messages are counted.
        SecondThread second;
        second.start();
        ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; }));
        // Both flags start with the value that would fail, so a call that never ran cannot pass
        // for a good answer.
        bool hasNetwork = false;
        bool hasLoader = true;
        QMetaObject::invokeMethod(
            &second,
            [&] {
                EXPECT_EQ(second.database(), nullptr);
                hasNetwork = second.networkAccessManager() != nullptr;
                hasLoader = second.coversLoader() || second.photoLoader();
            },
            Qt::BlockingQueuedConnection);
        EXPECT_TRUE(hasNetwork);
        EXPECT_FALSE(hasLoader) << "no loader without a connection";
    }
    // Delivers messages still queued from the worker thread. Without this a second one could
    // arrive after the count and go unnoticed.
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("Не удалось открыть базу данных! Поиск может не работать!"));
}

// The keys of the one-time upgrades, their current values, and what each
// resets when its stored value is lower.
TEST_F(RuntimeTest, OneTimeUpgradesRunOnceWhenTheirKeyIsBelowTheCurrentValue)
{
    Settings& settings = *app().settings();
    // One reading of everything the upgrades may reset, used both for the expected and for the
    // found state.
    struct State
    {
        int status;
        QByteArray updateStatus;
        qint64 booksTime;
        bool indexesKept;
    };
    const QByteArray saved("saved status");
    // Arms the library as an interrupted update left it, with index folders
    // (a marker file that the index writers leave alone shows them kept).
    auto arm = [&] {
        // Status 2, the saved text and 123 differ from the values a reset leaves (0, empty, 0), so
        // each reset can be seen.
        db().setDatabaseStatus(2);
        db().setSetting(QLatin1String(LibrarySettingsKeys::DatabaseUpdateStatus), saved);
        db().setSetting(QLatin1String(LibrarySettingsKeys::BooksUpdateTime), 123);
        for (unsigned language = 1; language <= 3; ++language) {
            const QString dir = app().locationInfo()->indexPath(language);
            QDir().mkpath(dir);
            QFile file(dir + QStringLiteral("/kept.marker"));
            file.open(QIODevice::WriteOnly);
        }
    };
    // The folders count as kept only if the marker is still there for all three languages.
    auto state = [&] {
        bool kept = true;
        for (unsigned language = 1; language <= 3; ++language)
            kept = kept && QFile::exists(app().locationInfo()->indexPath(language) + QStringLiteral("/kept.marker"));
        return State{db().databaseStatus(),
                     db().getSetting(QLatin1String(LibrarySettingsKeys::DatabaseUpdateStatus)).toByteArray(),
                     db().getSetting(QLatin1String(LibrarySettingsKeys::BooksUpdateTime)).toLongLong(), kept};
    };

    // The three numbers are the values stored before the opening; the current ones are 22, 14 and
    // 3.
    struct Case
    {
        const char* name;
        int reloadBooks;
        int reindex;
        int updateBooks;
        State expected;
    };
    // Each of the first three rows puts one key below its current value. RELOADBOOKS 21 is below
    // 22: status 2 becomes 0, the update status becomes empty and the books time 123 becomes 0.
    // UPDATEBOOKS 2 does the same but keeps the 123. REINDEX 13 removes the marked index folders
    // and leaves the database values alone.
    const Case cases[] = {
        {"RELOADBOOKS 21", 21, 14, 3, {0, QByteArray(""), 0, true}},
        {"REINDEX 13", 22, 13, 3, {2, saved, 123, false}},
        {"UPDATEBOOKS 2", 22, 14, 2, {0, QByteArray(""), 123, true}},
        {"all current", 22, 14, 3, {2, saved, 123, true}},
    };
    // Opened once before the loop because arm() writes through the open library and needs the
    // paths of the selected account.
    ASSERT_TRUE(openAccountRuntime(kReader));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arm();
        // The upgrades run while the runtime opens, so the library is armed, closed, given the old
        // key values and only then opened again.
        ASSERT_TRUE(logoutAndWait());
        settings.setValue(QStringLiteral("RELOADBOOKS"), c.reloadBooks);
        settings.setValue(QStringLiteral("REINDEX"), c.reindex);
        settings.setValue(QStringLiteral("UPDATEBOOKS"), c.updateBooks);
        ASSERT_TRUE(openAccountRuntime(kReader));
        const State after = state();
        EXPECT_EQ(after.status, c.expected.status);
        // This comparison cannot tell an empty value from NULL, as both read as an empty
        // QByteArray; the typeof() query below does.
        EXPECT_EQ(after.updateStatus, c.expected.updateStatus);
        // Stored as an empty value, not as NULL.
        QSqlQuery type = db().execSql(QStringLiteral("SELECT typeof(value) FROM Settings WHERE key=?"),
                                      QVariantList{QLatin1String(LibrarySettingsKeys::DatabaseUpdateStatus)});
        ASSERT_TRUE(type.next());
        EXPECT_NE(type.value(0).toString(), QStringLiteral("null"));
        // An unfinished SELECT holds its read snapshot: once another connection
        // has written, the next write here would fail as "database is locked".
        type.finish();
        EXPECT_EQ(after.booksTime, c.expected.booksTime);
        EXPECT_EQ(after.indexesKept, c.expected.indexesKept);
        // Whichever key was low, all three must now hold the current values, or the same upgrade
        // would run again at the next start.
        EXPECT_EQ(settings.value(QStringLiteral("RELOADBOOKS")).toInt(), 22);
        EXPECT_EQ(settings.value(QStringLiteral("REINDEX")).toInt(), 14);
        EXPECT_EQ(settings.value(QStringLiteral("UPDATEBOOKS")).toInt(), 3);

        // The second time nothing runs.
        arm();
        ASSERT_TRUE(logoutAndWait());
        ASSERT_TRUE(openAccountRuntime(kReader));
        const State again = state();
        // Here the armed values must survive in every row, as no key is below its current value
        // any more.
        EXPECT_EQ(again.status, 2);
        EXPECT_EQ(again.updateStatus, saved);
        EXPECT_EQ(again.booksTime, 123);
        EXPECT_TRUE(again.indexesKept);
    }
}

TEST_F(RuntimeTest, LogoutClosesInOrderOnceAndAnotherAccountOpens)
{
    ASSERT_TRUE(openAccountRuntime(kReader));
    const QString readerLibrary = app().locationInfo()->databasePath();
    // Stands for a signed-in reader. The logout must drop the token and the User/email entry but
    // keep the last login address.
    app().setIsAuthorized(true);
    app().settings()->setValue(QStringLiteral("Login/Token"), QByteArray("enciphered"));
    app().settings()->setValue(QStringLiteral("User/email"), kReader);
    app().settings()->setValue(QStringLiteral("Login/LastLoginEmail"), kReader);

    QStringList order;
    bool runtimeClosedWhenLoginShown = false;
    // Makes a handler that appends the given name. The name is copied into the handler, while the
    // list is shared by reference.
    auto record = [&order](const char* name) { return [&order, name] { order.append(QLatin1String(name)); }; };
    // The connections end with this object. It is declared after the list and the flag, so it is
    // destroyed first, and the logout in TearDown cannot reach locals that are gone.
    QObject context;
    QObject::connect(&app(), &Tarnolix::isAuthorizedChanged, &context, record("isAuthorizedChanged"));
    QObject::connect(&app(), &Tarnolix::accountRuntimeClosing, &context, record("accountRuntimeClosing"));
    QObject::connect(&app(), &Tarnolix::initializerChanged, &context, record("initializerChanged"));
    QObject::connect(&app(), &Tarnolix::updateCompleterChanged, &context, record("updateCompleterChanged"));
    QObject::connect(&app(), &Tarnolix::runtimeInitialized, &context, record("runtimeInitialized"));
    QObject::connect(&app(), &Tarnolix::startupChanged, &context, record("startupChanged"));
    QObject::connect(&app(), &Tarnolix::startupLoginRequired, &context, [&] {
        order.append(QStringLiteral("startupLoginRequired"));
        // Read inside the handler, because the question is what holds at the moment the login is
        // asked for, not some time later.
        runtimeClosedWhenLoginShown = !app().runtimeReady() && !databasePool();
    });

    // Watched, not compared by address: a new one may be allocated where the old one was.
    const QPointer<SecondThread> oldSecond = app().secondThread();
    app().logout();
    app().logout(); // still pending: does nothing
    // Only the first part of the logout is done within the call; the closing itself follows from
    // the event loop. A second logout that took effect would have added its names here.
    EXPECT_EQ(order, (QStringList{"isAuthorizedChanged", "accountRuntimeClosing"}));
    EXPECT_FALSE(app().isAuthorized());
    EXPECT_TRUE(app().runtimeReady()); // QML unloads the main window first
    EXPECT_FALSE(app().settings()->contains(QStringLiteral("Login/Token")));
    EXPECT_FALSE(app().settings()->contains(QStringLiteral("User/email")));
    EXPECT_TRUE(app().settings()->contains(QStringLiteral("Login/LastLoginEmail")));

    ASSERT_TRUE(waitUntil([&] { return order.contains(QStringLiteral("startupLoginRequired")); }));
    // The full list is compared, so a signal that is missing, repeated or out of place fails the
    // test.
    EXPECT_EQ(order, (QStringList{"isAuthorizedChanged", "accountRuntimeClosing", "initializerChanged",
                                  "updateCompleterChanged", "runtimeInitialized", "startupChanged",
                                  "startupLoginRequired"}));
    EXPECT_TRUE(runtimeClosedWhenLoginShown);
    EXPECT_FALSE(app().locationInfo()->isAccountSelected());
    EXPECT_FALSE(app().locationInfo()->arePathsFrozen());
    EXPECT_EQ(app().debugHelper(), nullptr);
    EXPECT_EQ(app().indexingProgressInfo(), nullptr);
    EXPECT_TRUE(app().cipherKeyPair().key().isEmpty());
    ASSERT_NE(app().secondThread(), nullptr);
    // Passes if the old object has been destroyed, or if it still exists and the application now
    // holds another one.
    EXPECT_TRUE(oldSecond.isNull() || app().secondThread() != oldSecond.data());
    EXPECT_FALSE(app().secondThread()->workerThread()->isRunning());
    // Models made now keep their workers on the GUI thread: a worker on a
    // thread that does not run would hang every blocking call into it.
    ASSERT_NE(ModelServices::current(), nullptr);
    // The services must follow the runtime: no thread while it is closed, the new running one
    // after the next opening.
    EXPECT_EQ(ModelServices::current()->secondThread(), nullptr);

    ASSERT_TRUE(openAccountRuntime(kOther));
    EXPECT_NE(app().locationInfo()->databasePath(), readerLibrary);
    EXPECT_TRUE(app().secondThread()->workerThread()->isRunning());
    EXPECT_EQ(ModelServices::current()->secondThread(), app().secondThread()->workerThread());
}

TEST_F(RuntimeTest, AFailedOpeningClosesWhatItOpened)
{
    const QString broken = QStringLiteral("broken@tarnolix.invalid");
    app().locationInfo()->selectAccountLibrary(broken);
    // A folder where the library file should be: the connection cannot open.
    const QString libraryPath = app().locationInfo()->databasePath();
    // A folder cannot be opened as a database file, so the startup gets past the account check and
    // fails at the connection.
    ASSERT_TRUE(QDir().mkpath(libraryPath));

    EXPECT_THROW(app().tarnolixStartup(std::this_thread::get_id()), std::exception);
    EXPECT_FALSE(app().runtimeReady());
    EXPECT_EQ(app().databasePool(), nullptr);
    EXPECT_EQ(databasePool(), nullptr);
    EXPECT_FALSE(app().locationInfo()->arePathsFrozen());
    EXPECT_FALSE(app().locationInfo()->isAccountSelected());
    // The reverse of the check on an open runtime: the program's cipher must no longer lead to the
    // key pair of the account that failed to open.
    EXPECT_NE(&bookTextCipher(), &app().cipherKeyPair());
    ASSERT_NE(app().secondThread(), nullptr);
    // The application again has a second thread object, but one that has not been started.
    EXPECT_FALSE(app().secondThread()->workerThread()->isRunning());

    ASSERT_TRUE(QDir(libraryPath).removeRecursively());
    // With the obstacle removed the same account opens, so the failure left nothing behind that
    // stands in the way of another attempt.
    EXPECT_TRUE(openAccountRuntime(broken));
}

// A run that ended in a crash may have crashed on damaged postings, which
// pass the open and crash the search that reads them. The crash handler's
// mark has the next start check every index before anything reads it, off
// the window's thread: a search's first look waits for the check, the
// damaged index is set aside and built anew, and the search reads that one.
TEST_F(RuntimeTest, AfterACrashADamagedIndexIsSetAsideBeforeASearchReadsIt)
{
    // This first opening is there to learn the paths, which depend on the selected account. The
    // logout then closes the library, so that its index can be replaced on disk.
    ASSERT_TRUE(openAccountRuntime(kReader));
    const QString path = app().locationInfo()->indexPath(1);
    const QString crashMark = CrashDumpCreator::crashMarkPath(*app().locationInfo());
    ASSERT_TRUE(logoutAndWait());
    ASSERT_TRUE(QDir(path).removeRecursively());
    tarnolix::test::writeWordsIndex(path, 200);
    ASSERT_TRUE(tarnolix::test::writeNoiseIntoMiddle(path + QStringLiteral("/_0.frq")));
    QFile mark(crashMark);
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly)) << "as the crash handler leaves it";
    // The file stays empty: its presence alone is the mark.
    mark.close();

    // Made before the opening, so that it also catches the warnings written during the startup.
    tarnolix::test::MessageLog log;
    ASSERT_TRUE(openAccountRuntime(kReader));
    EXPECT_FALSE(QFile::exists(crashMark)) << "told once";
    // The opening trades the one crash mark for a mark at the index, which stays until that index
    // has been checked.
    EXPECT_TRUE(tarnolix::hasCheckMark(path));
    // The search blocks until the check is over, so it runs on a pool thread while this one goes
    // on handling events.
    QFuture<qint64> search = QtConcurrent::run(
        [] { return tarnolix::test::searchEveryWord(tarnolix::bookIndexReader(1)); });
    ASSERT_TRUE(waitUntil([&] { return search.isFinished(); }, 60000));
    EXPECT_EQ(search.result(), 0) << "the index built anew, from a library without books";
    const QFileInfo folder(path);
    // The damaged index is renamed beside the new one: the parent folder must hold exactly one
    // entry with the index's name and ".damaged-" after it.
    EXPECT_EQ(folder.dir().entryList({folder.fileName() + QStringLiteral(".damaged-*")}, QDir::Dirs).size(), 1);
    EXPECT_FALSE(tarnolix::hasCheckMark(path));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("The last run ended in a crash")));
    const QString verdict = QStringLiteral("Index check of %1: the index is damaged").arg(path);
    EXPECT_TRUE(log.contains(QtWarningMsg, verdict));
    EXPECT_FALSE(log.writtenOn(verdict, QThread::currentThread())) << "checked off the window's thread";
}

TEST_F(RuntimeTest, TheKeyboardLayoutFilterIsMadeOnlyWithoutOpenGLES)
{
    Settings& settings = *app().settings();
    ASSERT_TRUE(openAccountRuntime(kReader));
    ASSERT_NE(app().windowsEventFilter(), nullptr);
    long result = 0;
    // An event type of another platform must be passed on: the filter answers false and does not
    // need the message, which is null here.
    EXPECT_FALSE(app().windowsEventFilter()->nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), nullptr,
                                                               &result));
    ASSERT_TRUE(logoutAndWait());
    EXPECT_EQ(app().windowsEventFilter(), nullptr);

    settings.setUseOpenGLES(true);
    const bool opened = openAccountRuntime(kReader);
    // Put back before the result is checked, because a failing ASSERT would leave the test with
    // the setting still on for those that follow.
    settings.setUseOpenGLES(false);
    ASSERT_TRUE(opened);
    EXPECT_EQ(app().windowsEventFilter(), nullptr);
}

TEST_F(RuntimeTest, TheClipboardWatcherLivesWithTheRuntime)
{
    TabStatus tab;
    tab.setWebViewActiveFocus(true);
    app().setCurTabStatus(&tab);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of the data, so a new object is made for each copy.
    auto copyHtml = [clipboard] {
        auto* data = new QMimeData;
        data->setHtml(QStringLiteral("<i>tat tvam asi</i>"));
        data->setText(QStringLiteral("tat tvam asi"));
        clipboard->setMimeData(data);
    };

    ASSERT_TRUE(openAccountRuntime(kReader));
    copyHtml();
    // Checked straight after the copy with no event loop in between, so the HTML has to be gone by
    // the time setMimeData() returns.
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());
    EXPECT_EQ(clipboard->text(), QStringLiteral("tat tvam asi"));

    ASSERT_TRUE(logoutAndWait());
    // Set again after the logout so that both halves have a focused web view as the current tab.
    // The closed runtime is then what explains why the HTML stays.
    app().setCurTabStatus(&tab);
    copyHtml();
    EXPECT_TRUE(clipboard->mimeData()->hasHtml());
    // The local tab must not remain the current one after the test returns.
    app().setCurTabStatus(nullptr);
}

} // namespace
