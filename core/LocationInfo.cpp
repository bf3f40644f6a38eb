/*
 * Settles which directory holds the data and which library an account opens, and builds the
 * database, index and log paths from them. The data directory is fixed at construction. Selecting
 * an account keeps the library there when its database names that account as owner, and otherwise
 * switches to a private directory named by a hash of the id. The path getters read this state
 * without a lock, so selection and freezing come before worker threads use the paths. Releasing
 * falls back to the data directory and permits another selection.
 */
#include "core/LocationInfo.h"

#include "core/Exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kDataKey[] = "Locations/Data";

// Not owned: the destructor withdraws the pointer, nothing here deletes the object.
std::atomic<LocationInfo*> g_currentLocations{nullptr};

// Sets dataDir only on success, so a caller can try several locations with one variable. A failed
// attempt may still leave the new directory behind.
bool tryDataLocation(const QString& location, QString& dataDir)
{
    const QString candidate = location + QLatin1String("/Data");
    if (!QDir(candidate).exists() && !QDir().mkpath(candidate))
        return false;
    // Creating a real file proves the directory is writable, which its mere existence does not.
    QFile probe(candidate + QLatin1String("/tarnolix.tmp"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    dataDir = candidate;
    return true;
}

enum class DirState { Ready, Symlink, CannotCreate, CannotProtect };

// Creates `path` (and its parents) when missing and leaves it readable,
// writable and searchable by its owner only. A symbolic link is refused, also
// one that appears between the creation and the permission change.
DirState makePrivateDirectory(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat looks at the entry itself; stat would follow a link and hide it.
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return DirState::Symlink;
    } else {
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(path).absolutePath()))
            return DirState::CannotCreate;
        // The mode keeps others out from the moment the directory exists. EEXIST means someone
        // created the entry after the lstat, and the open below decides whether it is acceptable.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return DirState::CannotCreate;
    }
    // O_DIRECTORY turns away a plain file and O_NOFOLLOW a link. Changing the mode through the
    // descriptor affects exactly the directory opened here, even if the path is replaced
    // meanwhile; it also narrows a directory that existed with wider permissions.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? DirState::Symlink : DirState::CannotCreate;
    const bool protectedOk = ::fchmod(fd, S_IRWXU) == 0;
    ::close(fd);
    return protectedOk ? DirState::Ready : DirState::CannotProtect;
}

// Only the recorded owner is trimmed here; the id must already be. " Anna " matches "anna".
bool sameAccount(const QString& owner, const QString& normalisedId)
{
    return owner.trimmed().compare(normalisedId, Qt::CaseInsensitive) == 0;
}

} // namespace

LocationInfo::LocationInfo(QSettings& settings, QObject* parent)
    : QObject(parent)
{
    // A stored path is taken as it is, without a new search or write probe.
    m_dataDir = settings.value(QLatin1String(kDataKey)).toString();
    if (m_dataDir.isEmpty()) {
        // Only the per-user application-data locations: an installed program's
        // directory is not the reader's, and a build tree must not collect data.
        m_dataDir = findDataDirectory(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation));
        settings.setValue(QLatin1String(kDataKey), m_dataDir);
    }
}

LocationInfo::~LocationInfo()
{
    // Clears the global pointer only if it still names this object, so one set later survives. The
    // local copy is needed because a failed exchange overwrites its first argument.
    LocationInfo* self = this;
    g_currentLocations.compare_exchange_strong(self, nullptr);
}

LocationInfo* LocationInfo::current()
{
    return g_currentLocations.load();
}

void LocationInfo::setCurrent(LocationInfo* locations)
{
    g_currentLocations.store(locations);
}

QString LocationInfo::findDataDirectory(const QStringList& locations)
{
    QString dataDir;
    // With "/u/Local/App" before "/u/Roaming/App" the second is tried first. If it fails, the
    // search stops here and the loop below takes the locations in their given order.
    for (const QString& location : locations) {
        if (location.contains(QLatin1String("Roaming"), Qt::CaseInsensitive)) {
            if (tryDataLocation(location, dataDir))
                return dataDir;
            break;
        }
    }
    for (const QString& location : locations) {
        if (tryDataLocation(location, dataDir))
            return dataDir;
    }
    throw Exception("Directory for data not found!");
}

QString LocationInfo::libraryBase() const
{
    return m_accountLibraryDir.isEmpty() ? m_dataDir : m_accountLibraryDir;
}

QString LocationInfo::dataLocation() const
{
    return m_dataDir;
}

QString LocationInfo::databasePath() const
{
    return libraryBase() + QLatin1String("/Tarnolix.db");
}

QString LocationInfo::indexPath(unsigned languageId) const
{
    return libraryBase() + QLatin1String("/Index_") + QString::number(languageId);
}

QString LocationInfo::index2Path() const
{
    return libraryBase() + QLatin1String("/Index2");
}

QString LocationInfo::index3Path() const
{
    return libraryBase() + QLatin1String("/Index3");
}

// Logs stay in the data directory whichever account is selected.
QString LocationInfo::logPath() const
{
    return m_dataDir + QLatin1String("/Log");
}

// The members change only after every check has passed, so a throw leaves the previous paths in
// force and the selection still open.
void LocationInfo::selectAccountLibrary(const QString& accountId)
{
    const QString normalisedId = accountId.trimmed().toLower();
    if (thread() != QThread::currentThread() || m_pathsFrozen || m_accountSelected || normalisedId.isEmpty())
        throw Exception("Legacy account library can only be selected once before worker startup");

    // A library here without a recorded owner is not claimed: the account then gets its own
    // directory.
    if (const QString owner = readAccountLibraryOwner(m_dataDir + QLatin1String("/Tarnolix.db"));
        !owner.isEmpty() && sameAccount(owner, normalisedId)) {
        // m_accountLibraryDir stays empty, which makes libraryBase() return the data directory.
        m_accountSelected = true;
        return;
    }

    const QString accountsDir = m_dataDir + QLatin1String("/Accounts");
    switch (makePrivateDirectory(accountsDir)) {
    case DirState::Ready:
        break;
    // One refusal for both: whatever stands in the way is not our directory.
    case DirState::Symlink:
    case DirState::CannotCreate:
        throw Exception("Account libraries directory is a symlink");
    case DirState::CannotProtect:
        throw Exception("Cannot protect account libraries directory");
    }

    // The hash gives 64 hex digits whatever characters the id holds, so a "/" in it cannot alter
    // the path. Lower-casing first makes "Anna" and "anna" share one directory.
    const QByteArray digest = QCryptographicHash::hash(normalisedId.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString accountDir = accountsDir + QLatin1Char('/') + QString::fromLatin1(digest);
    switch (makePrivateDirectory(accountDir)) {
    case DirState::Ready:
        break;
    case DirState::Symlink:
    case DirState::CannotCreate:
        throw Exception("Cannot create private account library directory");
    case DirState::CannotProtect:
        throw Exception("Cannot protect account library directory");
    }

    const QString owner = readAccountLibraryOwner(accountDir + QLatin1String("/Tarnolix.db"));
    // An empty owner is accepted, since a new library has no database yet.
    if (!owner.isEmpty() && !sameAccount(owner, normalisedId))
        throw Exception("Account library owner mismatch");
    m_accountLibraryDir = accountDir;
    m_accountSelected = true;
}

// After this selectAccountLibrary() throws until the paths are released, even if no account was
// chosen.
void LocationInfo::freezeLibraryPaths()
{
    if (thread() != QThread::currentThread())
        throw Exception("Library paths must be frozen on the startup thread");
    m_pathsFrozen = true;
}

void LocationInfo::releaseLibraryPaths()
{
    if (thread() != QThread::currentThread())
        throw Exception("Library paths must be released on the startup thread");
    m_pathsFrozen = false;
    m_accountSelected = false;
    m_accountLibraryDir.clear();
}

QString readAccountLibraryOwner(const QString& databasePath)
{
    struct stat st;
    if (::lstat(QFile::encodeName(databasePath).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw Exception(QStringLiteral("Cannot inspect account library owner: ")
                        + QString::fromLocal8Bit(std::strerror(errno)));
    }
    // A dangling link counts too: the database layer would create its target.
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode))
        throw Exception("Account library database is not a regular file");

    // Connection names are global to the process, and adding a name already in use would replace
    // that connection.
    const QString connection = QStringLiteral("account-owner-") + QUuid::createUuid().toString();
    QString owner;
    QString error;
    bool failed = false;
    {
        // This block ends before removeDatabase() because the handle and its queries must be gone
        // by then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databasePath);
        // Read-only opening keeps the inspection from creating or changing a library.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            failed = true;
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT value FROM Settings WHERE key='DBOwned' LIMIT 1"))) {
                if (query.next())
                    owner = query.value(0).toString();
            } else {
                // Only a database with no schema at all (left by a first start
                // that ended before the schema was made) is an ownerless library
                // of ours; any other file without Settings belongs to something
                // else and must not be adopted.
                error = query.lastError().text();
                QSqlQuery schema(db);
                // An empty database counts 0 entries and passes as ownerless; one with three
                // foreign tables counts 3 and fails.
                failed = !schema.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !schema.next() ||
                         schema.value(0).toInt() != 0;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // Thrown only after the connection is removed, so a failure leaves none registered.
    if (failed)
        throw LibraryOpenError(databasePath, QStringLiteral("Cannot inspect account library owner: ") + error);
    return owner;
}
