/*
 * Checks SQLiteDatabase and DatabaseTransaction on a real SQLite file in a temporary folder. The
 * fixture opens and initialises one connection; tests that need a second reader or writer open
 * another on the same file, some through SQLiteDatabase and some through plain Qt, which goes past
 * the program's own bookkeeping. Covered are settings, error types and texts, schema creation,
 * nested transaction guards, statements kept between calls, and the look that tells whether the
 * library may have changed. The three ways of running a kept statement share one set of checks,
 * checkKeptStatement.
 */
#include "core/Exception.h"
#include "database/DatabaseTransaction.h"
#include "database/SQLiteDatabase.h"
#include "tests/core/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A small schema with a unique key, so constraint failures can be provoked.
class TestDb : public SQLiteDatabase
{
public:
    // Extends the base list instead of replacing it, because the tests also need the base tables
    // such as Settings. initialize runs the list when Settings does not exist yet.
    QStringList createTablesStatements() const override
    {
        QStringList list = SQLiteDatabase::createTablesStatements();
        list << QStringLiteral("CREATE TABLE Items (id INTEGER PRIMARY KEY, name TEXT UNIQUE)");
        return list;
    }
    int statementsRun = 0;
};

class Connection : public ::testing::Test
{
protected:
    // The order matters: the folder must exist before the file is opened, and the connection must
    // be open before initialize can create the tables.
    void SetUp() override
    {
        dir = tarnolix::test::makeTempDir();
        db = std::make_shared<TestDb>();
        db->open(dir->filePath(QStringLiteral("lib.db")), 1000);
        db->initialize();
    }

    // The table name is pasted into the statement, so pass only fixed names. A result of -1 means
    // that no row came back, which an empty table, counted as 0, never gives.
    int count(const QString& table)
    {
        QSqlQuery q = db->execSql(QStringLiteral("SELECT count(*) FROM ") + table);
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Drops and recreates Items and reopens db on the way. Afterwards Items holds just id 1 with
    // the name 'd', so a test that goes on after it must not count on earlier rows.
    void checkKeptStatement(const std::function<QString(int)>& nameOf);

    // Declared before db so that it is destroyed after it: members go in reverse order, and the
    // connection has to let go of the file before the folder is removed.
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<TestDb> db;
};

} // namespace

TEST_F(Connection, SettingsRows)
{
    // A try block in place of EXPECT_THROW, since the text must be checked as well: it names the
    // missing key.
    try {
        db->getSetting(QStringLiteral("DatabaseVersion"));
        FAIL() << "a missing key must throw";
    } catch (const DBNotFound& e) {
        EXPECT_STREQ(e.what(), "DatabaseVersion Not found");
    }
    EXPECT_EQ(db->getSettingOr(QStringLiteral("DatabaseVersion"), 7).toInt(), 7);

    db->setSetting(QStringLiteral("DBOwned"), QStringLiteral("a@b.c"));
    db->setSetting(QStringLiteral("DBOwned"), QStringLiteral("x@y.z"));
    EXPECT_EQ(db->getSetting(QStringLiteral("DBOwned")).toString(), QStringLiteral("x@y.z"));
    // One row in all: the second setSetting replaced the first value, and getSettingOr did not
    // store its fallback of 7.
    EXPECT_EQ(count(QStringLiteral("Settings")), 1);

    // Keys and values travel bound: quotes neither fail nor change the statement.
    const QString quoted = QStringLiteral("it's' OR '1'='1");
    db->setSetting(quoted, QStringLiteral("v'; DROP TABLE Settings; --"));
    EXPECT_EQ(db->getSetting(quoted).toString(), QStringLiteral("v'; DROP TABLE Settings; --"));
    // Read as SQL this key would match every row. Bound as a value it matches none, and the
    // fallback comes back.
    EXPECT_EQ(db->getSettingOr(QStringLiteral("x' OR '1'='1"), QStringLiteral("none")).toString(),
              QStringLiteral("none"));
}

TEST_F(Connection, ConstraintAndSyntaxErrors)
{
    db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES(?)"), QVariantList{QStringLiteral("a")});
    EXPECT_THROW(db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES(?)"), QVariantList{QStringLiteral("a")}),
                 DBUniqueConstraint);
    // The first insert gave 'a' the id 1, so this row collides on the primary key although its
    // name is new. Both kinds of collision give the same exception type.
    EXPECT_THROW(db->execSql(QStringLiteral("INSERT INTO Items(id, name) VALUES(1, 'b')")), DBUniqueConstraint);

    // The statement is 406 characters long, 6 and 400, which is over the 300 that the message
    // quotes. The message therefore ends with the first 300 characters and three dots.
    const QString longStatement = QStringLiteral("SELEC ") + QString(400, QLatin1Char('x'));
    try {
        db->execSql(longStatement);
        FAIL() << "a syntax error must throw";
    } catch (const DBUniqueConstraint&) {
        FAIL() << "a syntax error is not a constraint violation";
    } catch (const DBException& e) {
        const QString text = e.message();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("Ошибка базы данных: "))) << e.what();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8("\nПоследний запрос: ") + longStatement.left(300) +
                                  QStringLiteral("...")))
            << e.what();
    }

    // Named and positional values bind alike.
    db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES(:name)"), QVariantMap{{QStringLiteral("name"), "c"}});
    // Counts 'a', inserted by position, and 'c', inserted by name. The key in the map is written
    // without the colon that the placeholder has.
    QSqlQuery q = db->execSql(QStringLiteral("SELECT count(*) FROM Items WHERE name IN (?, ?)"),
                              QVariantList{QStringLiteral("a"), QStringLiteral("c")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
}

TEST_F(Connection, TablesColumnsAndPragmas)
{
    QSqlQuery q = db->newQuery();
    EXPECT_TRUE(db->isTableExist(q, QStringLiteral("Items")));
    EXPECT_FALSE(db->isTableExist(q, QStringLiteral("Missing")));
    // The quote is part of the name looked for, not of the statement, so the added condition does
    // not make the answer true.
    EXPECT_FALSE(db->isTableExist(q, QStringLiteral("Items' OR '1'='1")));

    EXPECT_TRUE(db->isColumnExist(QStringLiteral("Items"), QStringLiteral("name")));
    EXPECT_FALSE(db->isColumnExist(QStringLiteral("Items"), QStringLiteral("Name"))) << "case-sensitive";
    // The result tells whether a column was added: false for the existing one, true for the new
    // one.
    EXPECT_FALSE(db->addColumnIfNotExist(QStringLiteral("Items"), QStringLiteral("name"), QStringLiteral("TEXT")));
    EXPECT_TRUE(db->addColumnIfNotExist(QStringLiteral("Items"), QStringLiteral("note"), QStringLiteral("TEXT")));
    EXPECT_TRUE(db->isColumnExist(QStringLiteral("Items"), QStringLiteral("note")));
    // Identifiers cannot be bound, so a column name that is not a plain one is refused with an
    // exception. The check below that Items still exists shows that the second statement did not
    // run.
    EXPECT_THROW(db->addColumnIfNotExist(QStringLiteral("Items"), QStringLiteral("x; DROP TABLE Items"),
                                         QStringLiteral("TEXT")),
                 Exception);
    EXPECT_TRUE(db->isTableExist(q, QStringLiteral("Items")));

    EXPECT_TRUE(db->foreignKeysEnabled());
    // Switched to write-ahead logging first, so that the checkpoint after it has a log to work on.
    EXPECT_TRUE(db->setJournalMode(QStringLiteral("wal")));
    EXPECT_TRUE(db->walCheckpoint(QStringLiteral("PASSIVE")));
    // The mode is also part of the statement's text and is refused in the same way.
    EXPECT_THROW(db->setJournalMode(QStringLiteral("wal; DROP TABLE Items")), Exception);
}

TEST_F(Connection, InitializeRunsOnceAndRestoresForeignKeys)
{
    db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES('kept')"));
    db->initialize(); // Settings exists: nothing runs, nothing is recreated
    EXPECT_EQ(count(QStringLiteral("Items")), 1);
    EXPECT_TRUE(db->foreignKeysEnabled());

    // Its first statement is valid and its second is cut off, so the failure comes after one table
    // has been created. Without that first table the test could not tell a rollback from nothing
    // having been done.
    class BrokenDb : public SQLiteDatabase
    {
    public:
        QStringList createTablesStatements() const override
        {
            return {QStringLiteral("CREATE TABLE Settings ([key] TEXT PRIMARY KEY, value BLOB)"),
                    QStringLiteral("CREATE TABLE Broken (")};
        }
    };
    auto broken = std::make_shared<BrokenDb>();
    broken->open(dir->filePath(QStringLiteral("broken.db")), 1000);
    EXPECT_THROW(broken->initialize(), DBException);
    EXPECT_TRUE(broken->foreignKeysEnabled()) << "foreign keys come back on after a failed schema";
    QSqlQuery q = broken->newQuery();
    // A Settings table left behind would make the next initialize take the schema for complete and
    // skip the rest.
    EXPECT_FALSE(broken->isTableExist(q, QStringLiteral("Settings"))) << "the schema is all or nothing";
}

TEST_F(Connection, ClosedConnectionRefusesWork)
{
    db->close();
    // Closing a second time is allowed and does nothing.
    db->close();
    EXPECT_FALSE(db->isOpen());
    try {
        db->execSql(QStringLiteral("SELECT 1"));
        FAIL() << "a closed connection must refuse statements";
    } catch (const DBException& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Соединение с базой данных не установлено!"));
    }
    // A connection never opened refuses work just as a closed one does.
    SQLiteDatabase unopened;
    EXPECT_THROW(unopened.newQuery(), DBException);

    // SQLite creates a missing file but not a missing folder, so this open is bound to fail.
    auto dirFile = dir->filePath(QStringLiteral("no/such/dir/lib.db"));
    SQLiteDatabase bad;
    try {
        bad.open(dirFile, 100);
        FAIL() << "opening a file in a missing folder must fail";
    } catch (const DBException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Open database error: "))) << e.what();
    }
    // A failed open must leave the object closed, or later calls would run on a connection that
    // does not work.
    EXPECT_FALSE(bad.isOpen());
}

TEST_F(Connection, TwoConnectionsOnOneFile)
{
    auto other = std::make_shared<TestDb>();
    // No initialize here: the second connection uses the tables that the fixture's connection
    // created in the same file.
    other->open(dir->filePath(QStringLiteral("lib.db")), 1000);
    db->setSetting(QStringLiteral("k"), 1);
    EXPECT_EQ(other->getSetting(QStringLiteral("k")).toInt(), 1);
}

TEST_F(Connection, TransactionGuard)
{
    {
        // The guard begins the transaction in its constructor, so the insert below already runs
        // inside it.
        DatabaseTransaction t(db);
        db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES('rolled back')"));
    }
    EXPECT_EQ(count(QStringLiteral("Items")), 0) << "destruction without commit rolls back";
    EXPECT_FALSE(db->isTransaction());

    {
        DatabaseTransaction outer(db, "outer");
        EXPECT_TRUE(outer.isActive());
        {
            DatabaseTransaction inner(db);
            EXPECT_FALSE(inner.isActive()) << "a nested guard joins the open transaction";
            db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES('inner')"));
            inner.commit(); // does nothing
        }
        // The inner guard's commit must not end the transaction, or the outer guard could no
        // longer undo the insert.
        EXPECT_TRUE(db->isTransaction()) << "the inner guard neither commits nor rolls back";
    }
    EXPECT_EQ(count(QStringLiteral("Items")), 0) << "the outer rollback undoes the inner statements";

    {
        DatabaseTransaction t(db);
        db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES('kept')"));
        t.commit();
        // A second commit is harmless, and the row is stored once. The guard is inactive from the
        // first commit on, so its destructor rolls nothing back.
        t.commit();
        EXPECT_FALSE(t.isActive());
    }
    EXPECT_EQ(count(QStringLiteral("Items")), 1);

    // A failure half-way through execInTransaction leaves nothing behind.
    EXPECT_THROW(db->execInTransaction({QStringLiteral("INSERT INTO Items(name) VALUES('x')"),
                                        QStringLiteral("INSERT INTO Items(name) VALUES('kept')")}),
                 DBUniqueConstraint);
    // The name 'kept' is already taken, so the second insert fails, and 'x', inserted just before
    // it, is undone as well.
    EXPECT_EQ(count(QStringLiteral("Items")), 1);
}

TEST_F(Connection, SecondWriterWaitsThenFailsToBegin)
{
    auto other = std::make_shared<TestDb>();
    other->open(dir->filePath(QStringLiteral("lib.db")), 50);
    // This guard takes the write lock at once, before any statement is run; a plain BEGIN would
    // take it only at the first write, and the second guard would then start without trouble.
    DatabaseTransaction writer(db);
    try {
        DatabaseTransaction blocked(other);
        FAIL() << "BEGIN IMMEDIATE must not succeed while another writer holds the lock";
    } catch (const DBException& e) {
        // The cause reaches the reader and the log, not an empty text after the colon.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot start database transaction: database is locked")))
            << e.what();
    }
    // The guard's constructor threw, so its destructor never runs. The connection itself must not
    // go on believing that it is in a transaction.
    EXPECT_FALSE(other->isTransaction());
}

TEST_F(Connection, TransactionShowsTheWaitCursor)
{
    // Override cursors form one stack for the whole application, so a cursor left by an earlier
    // test would upset every check below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        DatabaseTransaction t(db);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        t.commit();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "commit takes the cursor down";
    }
    {
        // With a cursor already shown the guard adds none and removes none. That leaves a single
        // entry on the stack, which the one restoreOverrideCursor below takes away.
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        {
            DatabaseTransaction t(db);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor) << "not shown twice, not taken down";
        QGuiApplication::restoreOverrideCursor();
    }
    db->setWaitCursorOnTransaction(false);
    {
        DatabaseTransaction t(db);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// What every kind of kept statement must do; nameOf reads an item's name
// through one, and throws DBNotFound when there is none.
void Connection::checkKeptStatement(const std::function<QString(int)>& nameOf)
{
    db->execSql(QStringLiteral("INSERT INTO Items(id, name) VALUES(?, ?)"), QVariantList{1, "a"});
    EXPECT_EQ(nameOf(1), "a");

    // The statement was reset after reading: it holds no read snapshot, so a
    // write through another connection is seen, and that writer is not kept
    // from checkpointing.
    auto other = std::make_shared<TestDb>();
    other->open(dir->filePath(QStringLiteral("lib.db")), 1000);
    other->execSql(QStringLiteral("UPDATE Items SET name=? WHERE id=?"), QVariantList{"b", 1});
    EXPECT_EQ(nameOf(1), "b");
    // The first column of the result is SQLite's busy flag: 0 when the checkpoint could finish, 1
    // when a reader or writer stood in its way. A kept statement still standing on its row would
    // be such a reader.
    QSqlQuery checkpoint = other->execSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    ASSERT_TRUE(checkpoint.next());
    EXPECT_EQ(checkpoint.value(0).toInt(), 0) << "checkpoint blocked by a reader";
    // Resets this query too, so that it does not hold the second connection's statement open
    // during the steps below.
    checkpoint.finish();

    // A reader that throws leaves the statement reset and usable.
    EXPECT_THROW(nameOf(2), DBNotFound);
    // The row comes from the other connection after a failed read, so the next call must both work
    // again and see new data.
    other->execSql(QStringLiteral("INSERT INTO Items(id, name) VALUES(?, ?)"), QVariantList{2, "c"});
    EXPECT_EQ(nameOf(2), "c");

    // A statement that stops working fails as any other and is prepared
    // afresh once its table is back.
    db->execSql(QStringLiteral("DROP TABLE Items"));
    // The kept statement was prepared against the dropped table, so this error comes from a
    // statement that had worked before, not from one run for the first time.
    EXPECT_THROW(nameOf(1), DBException);
    db->execSql(QStringLiteral("CREATE TABLE Items (id INTEGER PRIMARY KEY, name TEXT UNIQUE)"));
    db->execSql(QStringLiteral("INSERT INTO Items(id, name) VALUES(?, ?)"), QVariantList{1, "d"});
    EXPECT_EQ(nameOf(1), "d");

    // Closing drops kept statements with the connection; a reopened one
    // prepares them again.
    db->close();
    // Opened without initialize: the file still has its tables and the last row written, 'd'.
    db->open(dir->filePath(QStringLiteral("lib.db")), 1000);
    EXPECT_EQ(nameOf(1), "d");
}

// One text for all three tests, so that each repeated call asks for the same statement and can
// meet the one kept from the call before.
const QString kSelectName = QStringLiteral("SELECT name FROM Items WHERE id=?");

TEST_F(Connection, KeptStatementsSeeNewRowsAndSurviveErrors)
{
    checkKeptStatement([&](int id) {
        // Here the callback gets the query before its first row and must call next itself, unlike
        // the in-place readers below, which are handed a row. What it returns becomes the result
        // of execPrepared.
        return db->execPrepared(kSelectName, QVariantList{id}, [](QSqlQuery& q) {
            if (!q.next())
                throw DBNotFound(QStringLiteral("no item"));
            return q.value(0).toString();
        });
    });
}

TEST_F(Connection, StatementsReadInPlaceSeeNewRowsAndSurviveErrors)
{
    checkKeptStatement([&](int id) {
        // The id travels as text. SQLite converts it when comparing with the INTEGER column, so
        // "1" still finds row 1.
        return db->readInPlace(kSelectName, QString::number(id), [](const SQLiteDatabase::InPlaceRow& row) {
            if (!row.found())
                throw DBNotFound(QStringLiteral("no item"));
            return row.text(0);
        });
    });
}

TEST_F(Connection, AllRowsReadInPlaceComeInOrderAndLeaveTheStatementReset)
{
    checkKeptStatement([&](int id) {
        QStringList names;
        // The callback is not called when nothing matches, so a missing item shows only as an
        // empty list after the walk, and the exception is thrown outside the reader. A reader that
        // throws during the walk is tested further down.
        db->readAllInPlace(kSelectName, QString::number(id),
                           [&](const SQLiteDatabase::InPlaceRow& row) { names << row.text(0); });
        if (names.isEmpty())
            throw DBNotFound(QStringLiteral("no item"));
        return names.join(QLatin1Char(','));
    });

    db->execSql(QStringLiteral("CREATE TABLE Numbers (kind TEXT, n INTEGER, label TEXT)"));
    // The rows are inserted out of label order, and the third has a NULL number, made by a
    // QVariant that has a type but no value.
    for (const QVariantList& row : {QVariantList{"x", 3, "c"}, QVariantList{"x", 1, "a"},
                                    QVariantList{"x", QVariant(QVariant::Int), "z"}, QVariantList{"y", 2, "b"}})
        db->execSql(QStringLiteral("INSERT INTO Numbers VALUES(?, ?, ?)"), row);
    const QString select = QStringLiteral("SELECT n, label FROM Numbers WHERE kind=? ORDER BY label");
    using Rows = std::vector<std::pair<int, QString>>;
    const auto readAll = [&](const QString& kind) {
        Rows rows;
        db->readAllInPlace(select, kind, [&](const SQLiteDatabase::InPlaceRow& row) {
            rows.emplace_back(row.integer(0), row.text(1));
        });
        return rows;
    };
    // Sorted by label: a, c, z. The NULL number of 'z' reads as 0, and the row of kind 'y' is
    // filtered out.
    EXPECT_EQ(readAll("x"), (Rows{{1, "a"}, {3, "c"}, {0, "z"}}));
    EXPECT_EQ(readAll("none"), Rows{});

    // A reader that throws ends the walk there; the next walk starts afresh.
    int seen = 0;
    EXPECT_THROW(db->readAllInPlace(select, QStringLiteral("x"),
                                    [&](const SQLiteDatabase::InPlaceRow&) {
                                        ++seen;
                                        throw DBNotFound(QStringLiteral("stop"));
                                    }),
                 DBNotFound);
    // Three rows match, but the reader ran only once before its exception ended the walk.
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(readAll("x").size(), 3u);
}

TEST_F(Connection, RowsReadInPlaceGiveTextsAndBlobsAndTheirHandleIsReleased)
{
    db->execSql(QStringLiteral("CREATE TABLE Blobs (code TEXT PRIMARY KEY, title TEXT, data BLOB)"));
    // The blob starts with a zero byte, so its length of 3 is given explicitly; read as a C string
    // it would be empty.
    db->execSql(QStringLiteral("INSERT INTO Blobs VALUES(?, ?, ?)"),
                QVariantList{"a", QStringLiteral("Глава"), QByteArray("\x00\x01\xff", 3)});
    db->execSql(QStringLiteral("INSERT INTO Blobs VALUES(?, ?, ?)"),
                QVariantList{"b", QVariant(QVariant::String), QByteArray()});
    const QString select = QStringLiteral("SELECT title, data FROM Blobs WHERE code=?");
    const auto read = [&](const QString& code) {
        return db->readInPlace(select, code, [](const SQLiteDatabase::InPlaceRow& row) {
            // The size stays -1 when no row was found. QByteArray made from a null pointer is
            // empty whatever size is given, so that case needs no branch of its own.
            int size = -1;
            const char* data = row.found() ? row.blob(1, size) : nullptr;
            // Both parts of the pair are copies, so the result stays valid after the callback
            // returns and the statement is reset.
            return std::make_pair(row.found() ? row.text(0) : QStringLiteral("(none)"), QByteArray(data, size));
        });
    };
    EXPECT_EQ(read("a"), std::make_pair(QStringLiteral("Глава"), QByteArray("\x00\x01\xff", 3)));
    const auto empty = read("b");
    // A NULL title gives a null QString, which a caller can tell from a stored empty text.
    EXPECT_TRUE(empty.first.isNull());
    EXPECT_TRUE(empty.second.isEmpty());
    EXPECT_EQ(read("c").first, QStringLiteral("(none)"));

    // Another statement text is one more statement; a broken one says why.
    EXPECT_EQ(db->readInPlace(QStringLiteral("SELECT count(*) FROM Blobs WHERE code>=?"), QStringLiteral("a"),
                              [](const SQLiteDatabase::InPlaceRow& row) { return row.text(0); }),
              QStringLiteral("2"));
    try {
        // The column does not exist, so preparing the statement already fails and the callback
        // never runs.
        db->readInPlace(QStringLiteral("SELECT missing FROM Blobs WHERE code=?"), QStringLiteral("a"),
                        [](const SQLiteDatabase::InPlaceRow&) { return 0; });
        FAIL() << "a statement that cannot be prepared must throw";
    } catch (const DBException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no such column: missing"))) << e.what();
    }

    // The statements go before the connection: closing or destroying it
    // leaves no handle on the file behind.
    const auto openHandles = [&] {
        int handles = 0;
        // The links under /proc/self/fd show resolved paths, so the file's own path must be
        // resolved too; a temporary folder reached through a symbolic link would otherwise never
        // compare equal.
        const QString file = QFileInfo(dir->filePath(QStringLiteral("lib.db"))).canonicalFilePath();
        // Reads the process's open descriptors, which works on Linux only. The file's companions
        // with other names, such as its log, are not counted.
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            handles += fd.symLinkTarget() == file ? 1 : 0;
        return handles;
    };
    // Without a count above 0 while the connection is open, the two checks for 0 below would also
    // pass if the lookup found nothing at all.
    ASSERT_GT(openHandles(), 0);
    db->close();
    EXPECT_EQ(openHandles(), 0) << "closing";
    db->open(dir->filePath(QStringLiteral("lib.db")), 1000);
    // Prepares a statement on the reopened connection, so that destroying it has a kept statement
    // to release as well.
    EXPECT_EQ(read("a").first, QStringLiteral("Глава"));
    // The fixture holds the only reference here, so this destroys the database object.
    db.reset();
    EXPECT_EQ(openHandles(), 0) << "destroying";
}

TEST_F(Connection, TransactionEndedByTheEngineLeavesLaterGuardsWorking)
{
    // SQLite ends the whole transaction by itself after some errors (a full
    // disk, an I/O error, RAISE(ROLLBACK)); the trigger provokes it at will.
    db->execSql(QStringLiteral("CREATE TRIGGER RefuseBad BEFORE INSERT ON Items WHEN NEW.name='bad' "
                               "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"));
    {
        DatabaseTransaction t(db);
        db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES('first')"));
        EXPECT_THROW(db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES('bad')")), DBException);
    }
    // If the connection still believed itself in a transaction, the next guard would take itself
    // for a nested one, and its rows would be neither committed nor rolled back by it.
    EXPECT_FALSE(db->isTransaction());
    // The row 'first' is gone too: the trigger undid the whole transaction, not just the failing
    // insert.
    EXPECT_EQ(count(QStringLiteral("Items")), 0);

    // The same after a caller went on and tried to commit.
    {
        DatabaseTransaction t(db);
        EXPECT_THROW(db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES('bad')")), DBException);
        // The commit has to fail loudly, since the caller's work is already lost and a silent
        // success would hide that.
        EXPECT_THROW(t.commit(), DBException);
    }
    EXPECT_FALSE(db->isTransaction());

    {
        DatabaseTransaction t(db);
        EXPECT_TRUE(t.isActive()) << "the next guard begins a transaction of its own";
        db->execSql(QStringLiteral("INSERT INTO Items(name) VALUES('uncommitted')"));
    }
    EXPECT_EQ(count(QStringLiteral("Items")), 0) << "a guard left without commit still rolls back";
}

TEST_F(Connection, ReopeningAtOnceReplacesNothing)
{
    LogCapture log;
    // Opens again without closing in between. Qt logs a warning when a connection name still in
    // use is replaced or removed, so the empty list of warnings shows that neither happened.
    for (int i = 0; i < 20; ++i)
        db->open(dir->filePath(QStringLiteral("lib.db")), 1000);
    EXPECT_EQ(log.warnings(), QStringList());
    db->setSetting(QStringLiteral("k"), 2);
    EXPECT_EQ(db->getSetting(QStringLiteral("k")).toInt(), 2);
}

TEST_F(Connection, LibraryLookVouchesOnlyWhileNothingCouldHaveChanged)
{
    const QString path = dir->filePath(QStringLiteral("lib.db"));
    // In this mode changes go to a separate log file first, which is where the look below finds
    // writes from outside the program.
    ASSERT_TRUE(db->setJournalMode(QStringLiteral("WAL")));
    db->setSetting(QStringLiteral("k"), 1);
    // Files just written vouch for nothing: a write in the same tick of the
    // file system's clock would leave them as they are.
    EXPECT_FALSE(db->lookAtLibrary().unchangedSince(db->lookAtLibrary()));

    // Lets the files grow old enough to be believed; only then can two looks agree.
    tarnolix::test::settleLibraryFiles(path);
    tarnolix::LibraryLook before = db->lookAtLibrary();
    EXPECT_TRUE(db->lookAtLibrary().unchangedSince(before));
    // Reads move nothing.
    EXPECT_EQ(db->getSetting(QStringLiteral("k")).toInt(), 1);
    EXPECT_TRUE(db->lookAtLibrary().unchangedSince(before));

    // A commit through one of the program's connections moves the generation
    // at once, whatever the files show.
    const quint64 generation = tarnolix::libraryGeneration();
    db->setSetting(QStringLiteral("k"), 2);
    EXPECT_GT(tarnolix::libraryGeneration(), generation);
    EXPECT_FALSE(db->lookAtLibrary().unchangedSince(before));

    // A write by a connection the program did not open moves no counter:
    // the log file shows it.
    tarnolix::test::settleLibraryFiles(path);
    before = db->lookAtLibrary();
    const quint64 untouched = tarnolix::libraryGeneration();
    {
        // A plain Qt connection bypasses SQLiteDatabase, so it does not move the generation. The
        // inner block destroys the query and the handle before removeDatabase, which Qt requires
        // to be called with no user of the connection left.
        QSqlDatabase outside = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        outside.setDatabaseName(path);
        ASSERT_TRUE(outside.open());
        QSqlQuery write(outside);
        ASSERT_TRUE(write.exec(QStringLiteral("UPDATE Settings SET value='3' WHERE key='k'")))
            << qPrintable(write.lastError().text());
        write.finish();
        outside.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
    EXPECT_EQ(tarnolix::libraryGeneration(), untouched);
    EXPECT_FALSE(db->lookAtLibrary().unchangedSince(before));
    // Also once the write has settled.
    tarnolix::test::settleLibraryFiles(path);
    // Age alone does not make the looks equal again: the log file now differs from the state
    // recorded in `before`.
    EXPECT_FALSE(db->lookAtLibrary().unchangedSince(before));

    // Inside a transaction of its own the connection's changes are not
    // committed yet: its look vouches for nothing.
    tarnolix::test::settleLibraryFiles(path);
    before = db->lookAtLibrary();
    {
        DatabaseTransaction transaction(db);
        transaction.begin();
        // Nothing was written in this transaction. Its being open is enough to make the look vouch
        // for nothing.
        EXPECT_FALSE(db->lookAtLibrary().unchangedSince(before));
    }
    // Another connection opened is a change of its own.
    auto other = std::make_shared<TestDb>();
    other->open(path, 1000);
    EXPECT_FALSE(db->lookAtLibrary().unchangedSince(before));
    // An in-memory library has no file to look at.
    auto memory = std::make_shared<TestDb>();
    memory->open(QStringLiteral(":memory:"), 1000);
    // Two looks taken one after the other with nothing in between still do not agree, so callers
    // can never skip work for such a library.
    EXPECT_FALSE(memory->lookAtLibrary().unchangedSince(memory->lookAtLibrary()));
}

// The look the searches share: a commit of the program's own shows at once,
// a writer outside the program once the shared look is kShareMs old.
TEST_F(Connection, SharedLibraryLookShowsEveryWriterWithinItsWindow)
{
    const QString path = dir->filePath(QStringLiteral("lib.db"));
    ASSERT_TRUE(db->setJournalMode(QStringLiteral("WAL")));
    db->setSetting(QStringLiteral("k"), 1);
    // Writes through a connection that the program does not count. A failed ASSERT inside the
    // lambda leaves only the lambda, and the test itself goes on to its next check.
    const auto writeOutside = [&path](int value) {
        QSqlDatabase outside = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        outside.setDatabaseName(path);
        ASSERT_TRUE(outside.open());
        QSqlQuery write(outside);
        ASSERT_TRUE(write.exec(QStringLiteral("UPDATE Settings SET value='%1' WHERE key='k'").arg(value)));
        write.finish();
        outside.close();
        // Lets go of the handle before removeDatabase; Qt warns if a copy of the connection is
        // still around.
        outside = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("outside"));
    };
    // Waits until more than kShareMs have passed on the given timer, polling instead of sleeping
    // for a fixed time.
    const auto windowPassed = [](const QElapsedTimer& since) {
        return tarnolix::test::waitUntil([&since] { return since.elapsed() > tarnolix::LibraryLook::kShareMs; });
    };

    tarnolix::test::settleLibraryFiles(path);
    QElapsedTimer taken;
    taken.start();
    // The argument true asks for the shared look, which may be up to kShareMs old; without it the
    // files are examined on every call.
    tarnolix::LibraryLook before = db->lookAtLibrary(true);
    EXPECT_TRUE(db->lookAtLibrary(true).unchangedSince(before));
    db->setSetting(QStringLiteral("k"), 2);
    EXPECT_FALSE(db->lookAtLibrary(true).unchangedSince(before)) << "the program's own commit, within the window";

    // Within the window the outside write may stay unseen; once it has
    // passed, the next look sees it, settled or not.
    for (const bool settle : {false, true}) {
        tarnolix::test::settleLibraryFiles(path);
        taken.restart();
        before = db->lookAtLibrary(true);
        writeOutside(settle ? 4 : 3);
        if (settle)
            tarnolix::test::settleLibraryFiles(path);
        ASSERT_TRUE(windowPassed(taken));
        EXPECT_FALSE(db->lookAtLibrary(true).unchangedSince(before)) << "settled " << settle;
    }

    // The window is what saves the file system calls: a look taken within
    // it is the one before (tried until two looks fall within one window on
    // a loaded machine).
    // The writer's connection is opened and its statement prepared before
    // the window opens, and it does not wait for the disk: only its write
    // has to fall within the window, which a sanitizer build's connection
    // opening would not.
    bool shared = false;
    {
        QSqlDatabase outside = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside-kept"));
        outside.setDatabaseName(path);
        ASSERT_TRUE(outside.open());
        QSqlQuery write(outside);
        ASSERT_TRUE(write.exec(QStringLiteral("PRAGMA synchronous=OFF")));
        ASSERT_TRUE(write.prepare(QStringLiteral("UPDATE Settings SET value=? WHERE key='k'")));
        for (int attempt = 0; attempt < 20 && !shared; ++attempt) {
            tarnolix::test::settleLibraryFiles(path);
            // The shared look of the round before must have run out, so that the next call takes a
            // new one and a new window starts with it.
            ASSERT_TRUE(windowPassed(taken));
            taken.restart();
            before = db->lookAtLibrary(true);
            write.addBindValue(QString::number(5 + attempt));
            ASSERT_TRUE(write.exec());
            // Expected to equal `before` in spite of the write in between: inside the window the
            // files are not examined again, and the outside write moves no counter.
            const tarnolix::LibraryLook after = db->lookAtLibrary(true);
            // The timer was started before the first look, so a reading under kShareMs proves that
            // both looks fell within one window. A slower attempt proves nothing and is tried
            // again, up to 20 times.
            if (taken.elapsed() < tarnolix::LibraryLook::kShareMs)
                shared = after.unchangedSince(before);
        }
        write.finish();
        // The query is released first, then the handle, and only then is the connection removed by
        // name.
        write = QSqlQuery();
        outside.close();
        outside = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("outside-kept"));
    }
    EXPECT_TRUE(shared);
    // The plain look always takes the files' state anew.
    before = db->lookAtLibrary();
    writeOutside(30);
    // Looked at straight after the write, without settling and without waiting for a window to
    // pass.
    EXPECT_FALSE(db->lookAtLibrary().unchangedSince(before));
}
