/*
 * Owns one database connection and runs SQL on it. Queries start from newQuery(), which goes
 * through connection() and throws when nothing is open. Failed statements become a DBException
 * through throwQueryError(), while transaction(), commit() and rollback() return false and keep
 * the error text. Statements run by execKept() stay prepared until close(), which has to drop them
 * before it removes the connection.
 */
#include "database/Database.h"

#include "core/Exception.h"
#include "core/OverrideCursorGuard.h"
#include "database/DatabaseTransaction.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>

namespace {

// The texts are marked where they stand (QT_TRANSLATE_NOOP), so that
// lupdate files them under the context they are looked up in.
QString translatedText(const char* text)
{
    return QCoreApplication::translate("Database", text);
}

[[noreturn]] void throwNotConnected()
{
    throw DBException(translatedText(QT_TRANSLATE_NOOP("Database", "Соединение с базой данных не установлено!")));
}

} // namespace

// Fills "?" placeholders from left to right, so the list must follow their order in the SQL, and
// the query must already be prepared.
void bindValues(QSqlQuery& query, const QVariantList& values)
{
    for (const QVariant& value : values)
        query.addBindValue(value);
}

void bindValues(QSqlQuery& query, const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString& key = it.key();
        // Keys may come with or without the colon: "key" and ":key" both bind to :key.
        query.bindValue(key.startsWith(QLatin1Char(':')) ? key : QLatin1Char(':') + key, it.value());
    }
}

Database::Database() = default;

Database::~Database()
{
    if (m_isTransaction)
        qWarning("Database::~Database: isTransaction=true");
    close();
}

QSqlDatabase& Database::connection()
{
    // The pointer is null before open() and after close(). Callers may use m_db directly once this
    // has returned.
    if (!m_db || !m_db->isOpen())
        throwNotConnected();
    return *m_db;
}

void Database::initialize()
{
    // The Settings table marks a database that has been created already, which makes a second call
    // harmless.
    QSqlQuery q = newQuery();
    if (isTableExist(q, QStringLiteral("Settings")))
        return;

    const bool foreignKeys = foreignKeysEnabled();
    setForeignKeys(false);
    try {
        execInTransaction(createTablesStatements());
        if (foreignKeys)
            setForeignKeys(true);
    } catch (...) {
        // The earlier setting comes back on failure too, before the original exception goes on to
        // the caller.
        if (foreignKeys)
            setForeignKeys(true);
        throw;
    }
}

bool Database::transaction()
{
    if (!connection().transaction()) {
        setTransactionError(m_db->lastError());
        qWarning("Database::transaction error: %s", qUtf8Printable(m_transactionError));
        return false;
    }
    // Set only once the transaction has really begun. Without a connection the call above throws
    // instead of returning false.
    m_isTransaction = true;
    return true;
}

bool Database::commit()
{
    // After a failed commit m_isTransaction stays true, as the transaction still counts as open
    // and can be rolled back.
    if (!connection().commit()) {
        setTransactionError(m_db->lastError());
        qWarning("Database::commit error: %s", qUtf8Printable(m_transactionError));
        return false;
    }
    m_isTransaction = false;
    return true;
}

bool Database::rollback()
{
    if (!connection().rollback()) {
        setTransactionError(m_db->lastError());
        qWarning("QSqlDatabase::rollback error: %s", qUtf8Printable(m_transactionError));
        return false;
    }
    m_isTransaction = false;
    return true;
}

void Database::throwQueryError(const QSqlQuery& query)
{
    throwQueryError(query, translatedText(QT_TRANSLATE_NOOP("Database", "Ошибка базы данных")));
    // Overrides always throw; this keeps the promise if one ever returns.
    throw DBException(
        queryErrorMessage(query, translatedText(QT_TRANSLATE_NOOP("Database", "Ошибка базы данных"))));
}

QString Database::queryErrorMessage(const QSqlQuery& query, const QString& title)
{
    return queryErrorMessage(title, query.lastError().text(), query.lastQuery());
}

QString Database::queryErrorMessage(const QString& title, const QString& error, QString statement)
{
    // Keeps messages short: a statement of 450 characters is shown as its first 300 and three
    // dots, one of exactly 300 in full.
    if (statement.size() > 300)
        statement = statement.left(300) + QStringLiteral("...");
    // The three texts go in with one arg() call, which replaces in a single pass. Chained calls
    // would take a "%2" inside an error text or SQL for a placeholder.
    return translatedText(QT_TRANSLATE_NOOP("Database", "%1: %2\nПоследний запрос: %3"))
        .arg(title, error, statement);
}

void Database::throwQueryError(const QSqlQuery& query, const QString& title)
{
    const QString message = queryErrorMessage(query, title);
    qWarning("%s", qUtf8Printable(message));
    throw DBException(message);
}

QStringList Database::createTablesStatements() const
{
    // A longer list must still create this table: initialize() looks for it and would otherwise
    // run the statements again, and the settings methods read and write it.
    return {QStringLiteral("CREATE TABLE Settings ([key] TEXT PRIMARY KEY UNIQUE, value BLOB)")};
}

QSqlQuery Database::newQuery()
{
    return QSqlQuery(connection());
}

QSqlQuery Database::query(const QString& sql)
{
    QSqlQuery q = newQuery();
    // A failed prepare is logged here but not thrown, unlike in execBound(); the caller still gets
    // the query.
    if (!q.prepare(sql)) {
        qCritical("Database::query: Prepare failed: %s. Query was: %s",
                  qUtf8Printable(q.lastError().text()), qUtf8Printable(sql));
    }
    return q;
}

QSqlQuery Database::execSql(const QString& sql)
{
    OverrideCursorGuard cursor(m_waitCursorOnTransaction, m_waitCursorShape);
    QSqlQuery q = newQuery();
    if (!q.exec(sql))
        throwQueryError(q);
    return q;
}

QSqlQuery Database::execSql(const QString& sql, bool forwardOnly)
{
    OverrideCursorGuard cursor(m_waitCursorOnTransaction, m_waitCursorShape);
    QSqlQuery q = newQuery();
    // Has to be set before the query runs. A forward-only result can be stepped through with
    // next() but not backwards.
    q.setForwardOnly(forwardOnly);
    if (!q.exec(sql))
        throwQueryError(q);
    return q;
}

// Values is a list for "?" placeholders or a map for named ones, and its type picks the
// bindValues() overload. Binding must come after prepare() and before exec().
template <typename Values>
QSqlQuery Database::execBound(const QString& sql, const Values& values, bool forwardOnly)
{
    OverrideCursorGuard cursor(m_waitCursorOnTransaction, m_waitCursorShape);
    QSqlQuery q = newQuery();
    q.setForwardOnly(forwardOnly);
    if (!q.prepare(sql))
        throwQueryError(q);
    bindValues(q, values);
    if (!q.exec())
        throwQueryError(q);
    return q;
}

QSqlQuery Database::execSql(const QString& sql, const QVariantList& values, bool forwardOnly)
{
    return execBound(sql, values, forwardOnly);
}

QSqlQuery Database::execSql(const QString& sql, const QVariantMap& values, bool forwardOnly)
{
    return execBound(sql, values, forwardOnly);
}

// Prepares each SQL text once and runs it again on later calls. The returned reference points into
// the cache: another call with the same text replaces its rows, and close() ends it, so finish
// reading before either.
QSqlQuery& Database::execKept(const QString& sql, const QVariantList& values)
{
    OverrideCursorGuard cursor(m_waitCursorOnTransaction, m_waitCursorShape);
    auto it = m_keptQueries.find(sql);
    if (it == m_keptQueries.end()) {
        QSqlQuery q = newQuery();
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throwQueryError(q);
        // Stored only after prepare() succeeded, so a statement that can't be prepared is not
        // kept.
        it = m_keptQueries.insert(sql, q);
    }
    QSqlQuery& q = it.value();
    // Binding by position overwrites what the last call left: after {5}, a call with {9} puts 9 in
    // slot 0. Pass a value for every placeholder, since a slot left out is not cleared here.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        // Leave nothing behind that a later call could trip over.
        const QSqlQuery failed = q;
        // q refers to the entry erased here, so the error and the statement's text are read from
        // the copy.
        m_keptQueries.erase(it);
        throwQueryError(failed);
    }
    return q;
}

void Database::exec(QSqlQuery& query)
{
    OverrideCursorGuard cursor(m_waitCursorOnTransaction, m_waitCursorShape);
    if (!query.exec())
        throwQueryError(query);
}

void Database::exec(QSqlQuery& query, const QString& sql)
{
    OverrideCursorGuard cursor(m_waitCursorOnTransaction, m_waitCursorShape);
    if (!query.exec(sql))
        throwQueryError(query);
}

QSqlQuery Database::execInTransaction(const QStringList& statements)
{
    // Works only on an object owned by a shared_ptr, because the transaction is given a shared
    // pointer to it. On any other object lock() gives null.
    std::shared_ptr<Database> self = weak_from_this().lock();
    if (!self)
        throw Exception("ERROR 0x8A3C1E07");

    DatabaseTransaction transaction(self);
    QSqlQuery q = newQuery();
    for (const QString& statement : statements)
        exec(q, statement);
    // Reached only when every statement succeeded, since exec() throws on the first that fails.
    // The returned query is the one that ran the last statement.
    transaction.commit();
    return q;
}

QVariant Database::getSetting(const QString& key)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT value FROM Settings WHERE key=? LIMIT 1"), QVariantList{key});
    // Only a missing row throws; a row that holds NULL is returned as a null QVariant.
    if (!q.next())
        throw DBNotFound(QStringLiteral("%1 Not found").arg(key));
    return q.value(0);
}

QVariant Database::getSettingOr(const QString& key, const QVariant& defaultValue)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT value FROM Settings WHERE key=? LIMIT 1"), QVariantList{key});
    // The default stands in for a missing row, not for a stored NULL.
    if (!q.next())
        return defaultValue;
    return q.value(0);
}

void Database::setSetting(const QString& key, const QVariant& value)
{
    // The upsert names the value once: a placeholder used twice would need the
    // driver to bind one name to two slots.
    execSql(QStringLiteral("INSERT INTO Settings(key, value) VALUES(:key, :value) "
                           "ON CONFLICT(key) DO UPDATE SET value=excluded.value"),
            QVariantMap{{QStringLiteral(":key"), key}, {QStringLiteral(":value"), value}});
}

bool Database::isColumnExist(const QString& table, const QString& column)
{
    QSqlQuery q = newQuery();
    return isColumnExist(q, table, column);
}

bool Database::addColumnIfNotExist(const QString& table, const QString& column, const QString& type)
{
    QSqlQuery q = newQuery();
    return addColumnIfNotExist(q, table, column, type);
}

void Database::open(const QSqlDatabase& database)
{
    close();
    // open() is not const, so it is called on a copy; copies of a QSqlDatabase refer to the same
    // connection.
    QSqlDatabase db = database;
    // The old connection is already closed here. If opening fails, m_db stays empty and isOpen()
    // returns false.
    if (!db.open())
        throw DBException(QStringLiteral("Open database error: ") + db.lastError().text());
    m_db = std::make_unique<QSqlDatabase>(db);
}

void Database::close()
{
    if (!m_db)
        return;
    // Statements must go before the connection they were prepared on.
    releaseHandleResources();
    m_keptQueries.clear();
    // The name is taken while the connection object still exists. removeDatabase() must come last,
    // after m_db is gone, because Qt warns when a connection is removed while still in use.
    const QString name = m_db->connectionName();
    m_db->close();
    m_db.reset();
    m_isTransaction = false;
    QSqlDatabase::removeDatabase(name);
}

bool Database::isOpen() const
{
    return m_db && m_db->isOpen();
}

QSqlDatabase Database::sqlDatabase() const
{
    // Without a connection the result is an invalid QSqlDatabase. Callers must let go of their
    // copy before close().
    return m_db ? *m_db : QSqlDatabase();
}

QString Database::lastErrorText() const
{
    return m_db ? m_db->lastError().text() : QString();
}

// Table and column names can't be bound as values, so they have to be checked before they become
// part of SQL text. "Books_2" passes; "2Books" and "my table" throw.
void Database::checkIdentifier(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw Exception(QStringLiteral("Invalid SQL identifier: %1 (0x8A3C1E08)").arg(name));
}
