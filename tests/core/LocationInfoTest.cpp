/*
 * Checks how the data directory is found and which library file an account gets, using real files
 * under a temporary root. The fixture supplies an INI settings store that already names a data
 * directory in that root. Helpers write small SQLite files that play owned, ownerless or foreign
 * libraries. A test then builds a LocationInfo, selects an account and compares paths, directory
 * modes or the exact error text. Selection comes before freezing, and both belong to the startup
 * thread; a release ends them and allows a new selection.
 */
#include "core/LocationInfo.h"

#include "core/Exception.h"
#include "tests/core/ExceptionText.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// errorOf runs inside the worker because an exception cannot leave a thread by itself. The
// captures are by reference, which holds because wait() returns only when the worker is done, so
// `text` needs no lock.
QString thrownTextOnWorker(const std::function<void()>& action)
{
    QString text;
    std::unique_ptr<QThread> worker(QThread::create([&] { text = errorOf(action); }));
    worker->start();
    worker->wait();
    return text;
}

// Uses lstat, so a symlink would report its own mode and not that of its target. The mask drops
// the file type: a directory with st_mode 040700 gives 0700. A path that cannot be read gives 0,
// which can't pass for the expected 0700.
unsigned modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Runs `statements` on a new SQLite file at `path`.
void makeDatabase(const QString& path, const QStringList& statements)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Connection names share one table for the whole process, so a random name keeps this
    // connection apart from the default one and from those of the code under test.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& statement : statements)
            ASSERT_TRUE(q.exec(statement)) << qPrintable(statement);
        db.close();
    }
    // A connection may be removed only when no QSqlDatabase or QSqlQuery uses it any more, hence
    // the inner block that ends the life of `db` and `q` first.
    QSqlDatabase::removeDatabase(name);
}

// A library file whose Settings table records `owner` (none when null).
void makeLibrary(const QString& path, const QString& owner, bool wal = false)
{
    QStringList statements;
    // SQLite records the WAL mode in the file itself, so it still holds when the library is opened
    // again later.
    if (wal)
        statements << "PRAGMA journal_mode=WAL";
    statements << "CREATE TABLE Settings ([key] TEXT PRIMARY KEY UNIQUE, value BLOB)";
    // The test is for null, not for empty: an empty but non-null owner would still get a row.
    if (!owner.isNull()) {
        QString quoted = owner;
        // A quote inside an SQL string is doubled, so o'neil becomes 'o''neil'. replace() changes
        // the string in place, which is why it works on a copy of `owner`.
        statements << "INSERT INTO Settings(key, value) VALUES('DBOwned', '" + quoted.replace("'", "''") + "')";
    }
    makeDatabase(path, statements);
}

// An SQLite file of another program: tables and rows, no Settings.
void makeForeignDatabase(const QString& path)
{
    makeDatabase(path, {"CREATE TABLE Notes (id INTEGER PRIMARY KEY, text TEXT)",
                        "INSERT INTO Notes(text) VALUES('someone else''s')"});
}

// Gives the expected name of an account's directory: the SHA-256 of the id as 64 lower-case hex
// digits. The caller must pass the id already trimmed and in lower case, so a selection of "
// Reader7 " is compared with the hash of "reader7".
QString accountHash(const char* normalisedId)
{
    return QString::fromLatin1(QCryptographicHash::hash(normalisedId, QCryptographicHash::Sha256).toHex());
}

// googletest builds a new fixture object for each test, so no files or settings pass from one test
// to another.
class LocationInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root->isValid());
        m_settings = std::make_unique<QSettings>(path("settings.conf"), QSettings::IniFormat);
        m_dataDir = path("data");
        // With this key stored, the search through the standard locations is skipped. The
        // directory itself is not created here; tests that need it beforehand make it themselves.
        m_settings->setValue("Locations/Data", m_dataDir);
    }

    QString path(const QString& relative) const { return m_root->filePath(relative); }
    std::unique_ptr<LocationInfo> makeLocations() { return std::make_unique<LocationInfo>(*m_settings); }

    // Declared before m_settings and so destroyed after it: QSettings writes pending changes in
    // its destructor, and its directory must still exist then.
    std::unique_ptr<QTemporaryDir> m_root = tarnolix::test::makeTempDir();
    std::unique_ptr<QSettings> m_settings;
    QString m_dataDir;
};

} // namespace

// Both XDG variables point into the temporary root and the stored key is removed, which forces a
// real search. The first half expects the data home to be taken and stored, the second half the
// fallback to the system directory.
TEST_F(LocationInfoTest, DataDirectoryIsFoundUnderXdgDataAndRemembered)
{
    const ScopedEnv home("XDG_DATA_HOME", QFile::encodeName(path("xdg-home")));
    const ScopedEnv dirs("XDG_DATA_DIRS", QFile::encodeName(path("xdg-sys")));
    m_settings->remove("Locations/Data");

    // Qt supplies the expected path because AppDataLocation also depends on the application and
    // organisation names. The assertion after it stops the test before anything is created if the
    // lookup does not lead into the temporary root.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Data";
    ASSERT_TRUE(expected.startsWith(path("xdg-home") + "/"));
    {
        const auto locations = makeLocations();
        EXPECT_EQ(locations->dataLocation(), expected);
        EXPECT_EQ(locations->property("dataLocation").toString(), expected);
    }
    // Read after the object is gone, so the value must have reached the settings and not just the
    // object.
    EXPECT_EQ(m_settings->value("Locations/Data").toString(), expected);
    EXPECT_TRUE(QDir(expected).exists());
    EXPECT_FALSE(QFile::exists(expected + "/tarnolix.tmp")) << "the write probe is removed";

    // A data home that cannot hold the directory gives way to the next location.
    m_settings->remove("Locations/Data");
    const ScopedEnv blocked("XDG_DATA_HOME", QFile::encodeName(path("not-a-dir")));
    // A regular file stands where the data home should be, so no directory can be made beneath it,
    // even for a user whom permission bits would not stop.
    QFile blocker(path("not-a-dir"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    // The list starts with the blocked data home; the fallback is the second entry, so there must
    // be at least two.
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(makeLocations()->dataLocation(), all.at(1) + "/Data");
    EXPECT_TRUE(all.at(1).startsWith(path("xdg-sys") + "/"));
}

// A stored directory is taken as it is, even when missing. All library paths then move together:
// from the data directory to the account directory on selection, and back on release, while the
// log path stays where it was.
TEST_F(LocationInfoTest, StoredDataDirectoryIsUsedUncheckedAndPathsFollowTheLibrary)
{
    m_settings->setValue("Locations/Data", path("missing/Data"));
    const auto stored = makeLocations();
    EXPECT_EQ(stored->dataLocation(), path("missing/Data"));
    EXPECT_FALSE(QFileInfo::exists(path("missing"))) << "nothing is created for a stored path";

    m_settings->setValue("Locations/Data", m_dataDir);
    const auto locations = makeLocations();
    EXPECT_EQ(locations->databasePath(), m_dataDir + "/Tarnolix.db");
    EXPECT_EQ(locations->indexPath(2), m_dataDir + "/Index_2");
    EXPECT_EQ(locations->index2Path(), m_dataDir + "/Index2");
    EXPECT_EQ(locations->index3Path(), m_dataDir + "/Index3");
    EXPECT_EQ(locations->logPath(), m_dataDir + "/Log");

    // Blanks around the id and its letter case do not count: "  Reader7 " leads to the directory
    // named by the hash of "reader7".
    locations->selectAccountLibrary("  Reader7 ");
    const QString accounts = m_dataDir + "/Accounts";
    const QString account = accounts + "/" + accountHash("reader7");
    EXPECT_TRUE(locations->isAccountSelected());
    EXPECT_EQ(locations->databasePath(), account + "/Tarnolix.db");
    EXPECT_EQ(locations->indexPath(1), account + "/Index_1");
    EXPECT_EQ(locations->index2Path(), account + "/Index2");
    EXPECT_EQ(locations->index3Path(), account + "/Index3");
    EXPECT_EQ(locations->logPath(), m_dataDir + "/Log") << "logs stay in the data directory";
    // Both levels are checked, since the account directory alone being 0700 would still let others
    // list the hashes in the parent.
    EXPECT_EQ(modeOf(accounts), 0700u);
    EXPECT_EQ(modeOf(account), 0700u);
    EXPECT_FALSE(QFile::exists(account + "/Tarnolix.db")) << "the database layer creates the file";

    // Existing directories with wider rights are narrowed again.
    locations->releaseLibraryPaths();
    EXPECT_EQ(locations->databasePath(), m_dataDir + "/Tarnolix.db");
    // chmod sets the wide mode exactly, whatever the umask is, so the 0700 found later must come
    // from the second selection.
    ASSERT_EQ(::chmod(QFile::encodeName(account).constData(), 0755), 0);
    locations->selectAccountLibrary("reader7");
    EXPECT_EQ(locations->databasePath(), account + "/Tarnolix.db");
    EXPECT_EQ(modeOf(account), 0700u);
}

TEST_F(LocationInfoTest, DataDirectoryLibraryServesOnlyItsOwner)
{
    const QString shared = m_dataDir + "/Tarnolix.db";
    makeLibrary(shared, " READER7@example.org ");

    const auto owner = makeLocations();
    owner->selectAccountLibrary("reader7@Example.org");
    EXPECT_EQ(owner->databasePath(), shared);
    EXPECT_FALSE(QFileInfo::exists(m_dataDir + "/Accounts"));

    QFile file(shared);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Whole contents are kept for comparison, so even a changed header field from opening the file
    // for writing would show.
    const QByteArray before = file.readAll();
    file.close();
    const auto other = makeLocations();
    other->selectAccountLibrary("someone@example.org");
    EXPECT_EQ(other->databasePath(),
              m_dataDir + "/Accounts/" + accountHash("someone@example.org") + "/Tarnolix.db");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "another account's library is left untouched";
}

// Each case puts one obstacle in the way of the account library. The selection must then fail with
// the given message and leave the object as if nothing had been selected, with the paths still in
// the data directory.
TEST_F(LocationInfoTest, RefusesLinksForeignLibrariesAndUnreadableFiles)
{
    const QString accounts = m_dataDir + "/Accounts";
    const QString account = accounts + "/" + accountHash("reader7");
    const QString elsewhere = path("elsewhere");
    QDir().mkpath(elsewhere);
    QDir().mkpath(m_dataDir);

    const struct
    {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"accounts directory is a link",
         [&] { QFile::link(elsewhere, accounts); }, "Account libraries directory is a symlink"},
        {"accounts directory is a dangling link",
         [&] { QFile::link(path("nowhere"), accounts); }, "Account libraries directory is a symlink"},
        {"accounts path is a file",
         [&] { QFile f(accounts); f.open(QIODevice::WriteOnly); }, "Account libraries directory is a symlink"},
        {"account directory is a link",
         [&] { QDir().mkpath(accounts); QFile::link(elsewhere, account); },
         "Cannot create private account library directory"},
        {"library file is a link",
         [&] { makeLibrary(elsewhere + "/real.db", "reader7"); QDir().mkpath(account);
               // The link leads to a valid library of the very account being selected, so the link
               // itself is the only ground for refusal.
               QFile::link(elsewhere + "/real.db", account + "/Tarnolix.db"); },
         "Account library database is not a regular file"},
        {"library file is a dangling link",
         [&] { QDir().mkpath(account); QFile::link(path("nowhere.db"), account + "/Tarnolix.db"); },
         "Account library database is not a regular file"},
        {"library file is a directory",
         [&] { QDir().mkpath(account + "/Tarnolix.db"); }, "Account library database is not a regular file"},
        {"library of another account",
         [&] { makeLibrary(account + "/Tarnolix.db", "someone-else"); }, "Account library owner mismatch"},
    };
    for (const auto& c : cases) {
        // Every case starts from an empty data directory. A leftover obstacle would be met first:
        // a link at the Accounts path, for example, would hide a case about the database file
        // further down.
        QDir(m_dataDir).removeRecursively();
        QFile::remove(accounts);
        QDir().mkpath(m_dataDir);
        c.arrange();
        const auto locations = makeLocations();
        EXPECT_EQ(errorOf([&] { locations->selectAccountLibrary(" Reader7"); }), c.message) << c.what;
        EXPECT_FALSE(locations->isAccountSelected()) << c.what;
        EXPECT_EQ(locations->databasePath(), m_dataDir + "/Tarnolix.db") << c.what;
    }

    QDir(m_dataDir).removeRecursively();
    QDir().mkpath(account);
    QFile junk(account + "/Tarnolix.db");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The path is a regular file, so it gets past the file type check, but 4096 bytes of 'j' carry
    // no SQLite header and the owner query fails. Only the fixed start of the message is compared,
    // since the error detail follows it.
    junk.write(QByteArray(4096, 'j'));
    junk.close();
    const auto locations = makeLocations();
    EXPECT_TRUE(errorOf([&] { locations->selectAccountLibrary("reader7"); })
                    .startsWith("Cannot inspect account library owner: "));
    EXPECT_FALSE(locations->isAccountSelected());
}

// Walks one object through its whole life: refused selections, one accepted, freeze, reads from a
// worker, release and a new selection. Selecting, freezing and releasing are tied to the startup
// thread; reading paths is not.
TEST_F(LocationInfoTest, SelectionOnceFreezingAndThreads)
{
    const QString once = "Legacy account library can only be selected once before worker startup";
    const auto locations = makeLocations();
    // An id of blanks alone is empty after trimming and gets the same message as a wrong thread or
    // a second selection. Neither failure here uses up the one selection, as the valid one below
    // still succeeds.
    EXPECT_EQ(errorOf([&] { locations->selectAccountLibrary("   "); }), once);
    EXPECT_EQ(thrownTextOnWorker([&] { locations->selectAccountLibrary("reader7"); }), once);
    EXPECT_FALSE(locations->isAccountSelected());

    locations->selectAccountLibrary("reader7");
    EXPECT_EQ(errorOf([&] { locations->selectAccountLibrary("reader8"); }), once);
    EXPECT_EQ(thrownTextOnWorker([&] { locations->freezeLibraryPaths(); }),
              "Library paths must be frozen on the startup thread");
    EXPECT_FALSE(locations->arePathsFrozen());
    locations->freezeLibraryPaths();
    EXPECT_TRUE(locations->arePathsFrozen());

    QString fromWorker;
    // Frozen paths can be read from other threads. `fromWorker` is looked at only after wait(), so
    // the write to it has finished.
    std::unique_ptr<QThread> reader(QThread::create([&] { fromWorker = locations->databasePath(); }));
    reader->start();
    reader->wait();
    EXPECT_EQ(fromWorker, m_dataDir + "/Accounts/" + accountHash("reader7") + "/Tarnolix.db");

    // A refused release must change nothing, so the paths are still frozen afterwards.
    EXPECT_EQ(thrownTextOnWorker([&] { locations->releaseLibraryPaths(); }),
              "Library paths must be released on the startup thread");
    EXPECT_TRUE(locations->arePathsFrozen());
    locations->releaseLibraryPaths();
    EXPECT_FALSE(locations->arePathsFrozen());
    EXPECT_FALSE(locations->isAccountSelected());
    // "reader8" was refused above while "reader7" was selected; the release cleared that selection
    // along with the freeze.
    locations->selectAccountLibrary("reader8");
    EXPECT_EQ(locations->databasePath(), m_dataDir + "/Accounts/" + accountHash("reader8") + "/Tarnolix.db");
}

// A missing file, a library without an owner row and a database without tables all give an empty
// result, whereas a database with other tables throws. QString compares null and empty as equal,
// so these checks do not tell the two apart.
TEST_F(LocationInfoTest, ReadsTheRecordedOwner)
{
    EXPECT_EQ(readAccountLibraryOwner(path("absent.db")), QString());
    EXPECT_EQ(readAccountLibraryOwner(path("absent-dir/x/absent.db")), QString());

    // A write-ahead-log library, closed (no -wal or -shm file left), opens read-only.
    makeLibrary(path("owned.db"), "reader7@example.org", true);
    // Makes sure the case is the intended one: SQLite removes the log when the last connection
    // closes cleanly, so the reader finds the main file alone.
    ASSERT_FALSE(QFile::exists(path("owned.db-wal")));
    EXPECT_EQ(readAccountLibraryOwner(path("owned.db")), "reader7@example.org");

    makeLibrary(path("unowned.db"), QString());
    EXPECT_EQ(readAccountLibraryOwner(path("unowned.db")), QString());

    // Created but never given its schema: no owner yet, the database layer
    // builds the schema on first open.
    QFile empty(path("empty.db"));
    // Opening for writing and closing leaves a file of zero bytes, which SQLite takes as an empty
    // database.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(readAccountLibraryOwner(path("empty.db")), QString());

    // A database of something else is not an ownerless library of ours.
    makeForeignDatabase(path("foreign.db"));
    EXPECT_TRUE(errorOf([&] { readAccountLibraryOwner(path("foreign.db")); })
                    .startsWith("Cannot inspect account library owner: no such table: Settings"));

    // Comes last so that it also covers the read of foreign.db that ended in an exception.
    EXPECT_TRUE(QSqlDatabase::connectionNames().filter("account-owner-").isEmpty())
        << "the private connections are removed";
}

// Tries both places where a selection looks for a library, the data directory and the account's
// own directory. Owner lookup must stop the selection in either, before anything is written to the
// file.
TEST_F(LocationInfoTest, AForeignDatabaseInTheLibraryPlaceIsRefusedAndLeftAsItWas)
{
    const QString places[] = {m_dataDir + "/Tarnolix.db",
                              m_dataDir + "/Accounts/" + accountHash("reader7") + "/Tarnolix.db"};
    for (const QString& place : places) {
        QDir(m_dataDir).removeRecursively();
        makeForeignDatabase(place);
        QFile file(place);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        const auto locations = makeLocations();
        EXPECT_TRUE(errorOf([&] { locations->selectAccountLibrary("reader7"); })
                        .startsWith("Cannot inspect account library owner: no such table: Settings"))
            << qPrintable(place);
        EXPECT_FALSE(locations->isAccountSelected());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << "no schema is made inside it";
        file.close();
    }

    // A library file that a first start left without any schema is ours.
    QDir(m_dataDir).removeRecursively();
    const QString account = m_dataDir + "/Accounts/" + accountHash("reader7");
    makeDatabase(account + "/Tarnolix.db", {"PRAGMA journal_mode=WAL"});
    const auto locations = makeLocations();
    locations->selectAccountLibrary("reader7");
    EXPECT_EQ(locations->databasePath(), account + "/Tarnolix.db");
}

// The shared pointer to the current object must return to null when that object dies, or later
// callers would get a dangling pointer.
TEST_F(LocationInfoTest, ProviderIsSetAndClearedWithItsObject)
{
    EXPECT_EQ(LocationInfo::current(), nullptr);
    {
        const auto locations = makeLocations();
        LocationInfo::setCurrent(locations.get());
        EXPECT_EQ(LocationInfo::current(), locations.get());
        // Declared later and so destroyed first, while `locations` is still the current object.
        const auto other = makeLocations();
    }
    EXPECT_EQ(LocationInfo::current(), nullptr) << "a deleted object is not handed out";
}
