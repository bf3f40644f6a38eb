// The favorites synchronisation of a new device against the stand-in, from
// startSync to syncFinished, over a copy of the generated library:
//   fetch: the account holds 200 favorites in 100 folders (a fifth of them
//          at the top, the rest four levels under them), this library none;
//   send:  this library holds the same, all journalled as added; the account
//          holds nothing.
// Each beside a bare client doing the same essential work: a
// QNetworkAccessManager making the same requests one after another with the
// same headers and bodies, reading the local times and journal, and writing
// the same rows with prepared sqlite3 statements, a transaction per reply
// (finding each received favorite's section by its slug, as ours does).
// Goal: ours at most 1.3 times the bare. The library copy and the account's
// store are reset outside the timer; the sides take turns at going first; a
// first round that warms the caches is not counted. Goals too: both sides
// leave the same number of rows (fetch) or favorites on the server (send),
// the set's, in every round.
// Each favorite is a request of its own on both sides, so the time grows
// with the count and the ratio does not: 200 in three counted rounds keeps a
// run to a few minutes (each request waits 50-90 ms on the stand-in, on
// either side: 2,000 in five rounds took 100-190 s a side a round, 500 in
// three nine minutes).
//
//   bench_favoritessync [--favorites N] [--rounds N] [--plan books=N,sections=N,seed=N]

#include "api/FavoritesSyncApi.h"
#include "api/TarnolixAPI.h"
#include "bench/GeneratedLibrary.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/StandinProcess.h"
#include "core/Exception.h"
#include "core/ServerConfig.h"
#include "core/Settings.h"
#include "core/TarnolixText.h"
#include "database/DatabasePool.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesSyncManagerImpl.h"
#include "favorites/FavoritesSyncWire.h"
#include "tools/support/SignIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Language = TarnolixConstants::Language;
namespace W = FavoritesSyncWire;

const char kDefaultPlan[] = "books=20,sections=60,seed=1";
const char kEmail[] = "reader@tarnolix.invalid";
const char kPassword[] = "lamp-of-verses";
// Both sides present themselves under this id: the bare client sends it as a header and main
// stores it in the settings. It must differ from the device named in the seeded status, so that
// the account was last synchronised elsewhere.
const char kDeviceId[] = "bench-device";
// Not changed by --favorites. makeSet derives its shape from it: a fifth, 20, are top folders, and
// a tenth, 10, is the number of top-level slots in each cycle of favorites.
constexpr int kFolders = 100;

// Ends the whole program with status 2, so helpers can use it deep inside a run without returning
// an error to their callers.
[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "bench_favoritessync: %s\n", qUtf8Printable(text));
    std::exit(2);
}

// Drops debug, info and warning messages, so that logging from the measured code neither mixes
// with the results nor adds console output to the timed runs. After a fatal message Qt still
// aborts once this returns.
void benchMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

QString argument(const QStringList& args, const QString& name, const QString& fallback)
{
    const int at = args.indexOf(name);
    // A flag standing last has no value after it and counts as absent. The word after the flag is
    // taken as it is, even if it looks like another flag.
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

void copyFile(const QString& from, const QString& to)
{
    // The target goes first because QFile::copy refuses to overwrite. Its -wal and -shm go too:
    // left from an earlier round, they would belong to another database than the one copied in.
    // Only the main file is copied, so the source has to be closed, with nothing still waiting in
    // its own -wal.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(to + suffix);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

struct FavoriteSet
{
    // Parents stand before their children here, which makeSet relies on when it looks up a parent
    // by position.
    std::vector<std::shared_ptr<FavoriteFolder>> folders;
    std::vector<std::shared_ptr<Favorite>> favorites;
};

// Favorites on sections of the library's books whose slugs are unique in
// their book, each quoting a line; one in eleven at the top level.
FavoriteSet makeSet(TarnolixDB& db, int count)
{
    FavoriteSet set;
    const int tops = kFolders / 5;
    for (int i = 0; i < kFolders; ++i) {
        auto folder = std::make_shared<FavoriteFolder>();
        folder->setUuid(QUuid::createUuid());
        // Each folder hangs under the one 20 places earlier, which gives five levels of 20. Folder
        // 85, for example, lies under 65, then 45, 25 and 5, and 5 is a top folder. The parent
        // exists already because its index is smaller.
        if (i >= tops)
            folder->setParentUuid(set.folders[std::size_t(i - tops)]->uuid());
        folder->setName(QStringLiteral("Папка %1").arg(i + 1));
        // One apart, so that no two folders share a time. The favorites start 100000 later and are
        // likewise one apart.
        folder->setTimeOfChange(1700000000000 + i);
        set.folders.push_back(folder);
    }

    struct Place
    {
        int bookId;
        Language language;
        QString slug;
    };
    std::vector<Place> places;
    QSqlQuery books = db.execSql(QStringLiteral("SELECT id FROM BookBase ORDER BY id"), true);
    // The ids are read out completely before the section queries begin, so those do not run in the
    // middle of a half-read result.
    std::vector<int> bookIds;
    while (books.next())
        bookIds.push_back(books.value(0).toInt());
    for (const int bookId : bookIds) {
        for (const Language language : {TarnolixConstants::Russian, TarnolixConstants::English}) {
            for (const auto& [code, slug] : db.selectSectionCodesAndSlugs(bookId, language)) {
                // Asking back by slug must give exactly one section. If two sections of a book
                // share a slug, neither is used, so bareFetch's lookup by book, language and slug
                // has one possible answer and need not choose between rows.
                if (!slug.isEmpty() && db.selectSectionCodesBySlug(bookId, language, slug).size() == 1)
                    places.push_back({bookId, language, slug});
            }
        }
    }
    // Besides giving a clear message, this keeps the modulo in the loop below from dividing by
    // zero.
    if (places.empty())
        fail(QStringLiteral("the library has no sections with unique slugs"));

    for (int n = 0; n < count; ++n) {
        // Wraps around when there are more favorites than places, so several favorites may point
        // into the same section.
        const Place& place = places[std::size_t(n) % places.size()];
        auto favorite = std::make_shared<Favorite>();
        favorite->setUuid(QUuid::createUuid());
        // Runs through 110 slots: 0 to 99 are folders, 100 to 109 leave the favorite at the top.
        // Favorite 99 goes into the last folder, 100 to the top, and 110 into the first folder
        // again. With 200 favorites, 190 are in folders and 10 at the top.
        const int slot = n % (kFolders + kFolders / 10);
        if (slot < kFolders)
            favorite->setCatalogUuid(set.folders[std::size_t(slot)]->uuid());
        favorite->setBookId(place.bookId);
        favorite->setLanguage(place.language);
        favorite->startSelectedPosition().setSectionSlug(place.slug);
        // Start and end move together, 10 to 16 and 60 to 66, so each selection spans 50 while
        // favorites in the same section can still differ.
        favorite->startSelectedPosition().setOffset(10 + n % 7);
        favorite->endSelectedPosition().setSectionSlug(place.slug);
        favorite->endSelectedPosition().setOffset(60 + n % 7);
        favorite->setTitle(QStringLiteral("Закладка %1").arg(n + 1));
        // Every tenth favorite, beginning with the first, has no note, so the set covers records
        // both with and without one.
        if (n % 10 != 0)
            favorite->setNote(QStringLiteral("Заметка к закладке %1 о прочитанном").arg(n + 1));
        favorite->setFavoriteText(
            QStringLiteral("Строка текста избранного номер %1, как читатель её выделил в книге.").arg(n + 1));
        favorite->setTimeOfChange(1700000100000 + n);
        set.favorites.push_back(favorite);
    }
    return set;
}

// ---- the bare client ------------------------------------------------------

class Bare
{
public:
    Bare(const QString& origin, const QByteArray& token)
        : m_origin(origin)
        , m_token(token)
    {
    }

    // One request, waited for; its reply's "data", and whether it succeeded.
    QJsonValue call(const QByteArray& verb, const QString& path, const QByteArray& body, bool* success = nullptr)
    {
        QNetworkRequest request(QUrl(m_origin + path));
        // Null and empty differ here: a GET passes a null array and gets no content type, while
        // the "started" POST passes an empty but non-null one and is still declared as JSON.
        if (!body.isNull())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("accept", "application/json");
        request.setRawHeader("device-id", kDeviceId);
        request.setRawHeader("Api-Authorization", m_token);
        QNetworkReply* reply = verb == "GET" ? m_network.get(request)
                               : verb == "POST" ? m_network.post(request, body)
                                                : m_network.sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A quit that comes before exec is lost, so waiting for a reply that has already finished
        // would never end.
        if (!reply->isFinished())
            loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        // Success is read from the JSON answer, not from the HTTP status. An empty or unparsable
        // body gives an empty object and therefore counts as failure.
        const bool ok = answer.value(QLatin1String("success")).toBool();
        // A caller that passes a flag accepts a refusal and goes on with whatever "data" holds.
        // Without a flag a refusal ends the program, so a broken run cannot be timed as a fast
        // one.
        if (success)
            *success = ok;
        else if (!ok)
            fail(QStringLiteral("bare %1 %2 failed").arg(QString::fromLatin1(verb), path));
        return answer.value(QLatin1String("data"));
    }

private:
    QString m_origin;
    QByteArray m_token;
    QNetworkAccessManager m_network;
};

// A thin owner of one connection and the statements prepared on it. finalize() has to be called
// before the object goes: sqlite3_close refuses to close a connection that still has statements,
// and the destructor does not finalize them.
class Sqlite
{
public:
    explicit Sqlite(const QString& path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            fail(QStringLiteral("cannot open %1").arg(path));
        // Waits up to 60 seconds for a lock held by another connection instead of failing at once
        // with SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 60000);
    }
    ~Sqlite() { sqlite3_close(m_db); }

    // The statement stays owned by this object. Callers reset and reuse it but do not finalize it,
    // and the pointer is dead after finalize().
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail(QStringLiteral("sqlite: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        m_statements.push_back(statement);
        return statement;
    }
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("sqlite: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    }
    // For statements whose rows do not matter, such as INSERT and DELETE. A row, if there is one,
    // is discarded by the reset, so the selects here call sqlite3_step themselves. The reset keeps
    // the bound values, which is why the loops bind each parameter anew, nulls included.
    void step(sqlite3_stmt* statement)
    {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            fail(QStringLiteral("sqlite: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        sqlite3_reset(statement);
    }
    void finalize()
    {
        for (sqlite3_stmt* statement : m_statements)
            sqlite3_finalize(statement);
        m_statements.clear();
    }

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because bytes is gone when this
    // returns, before the statement is stepped. A null QString is stored as empty text, not as
    // NULL.
    sqlite3_bind_text(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
}

void bindTextOrNull(sqlite3_stmt* statement, int index, const QJsonValue& value)
{
    // A JSON null, a missing key and a value of another type all become NULL. Only a real string,
    // even an empty one, is stored as text.
    if (value.isString())
        bindText(statement, index, value.toString());
    else
        sqlite3_bind_null(statement, index);
}

QString columnText(sqlite3_stmt* statement, int column)
{
    // SQLite's pointer is valid only until the statement is stepped or reset, so the text is
    // copied into a QString here.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

QJsonValue columnTextOrNull(sqlite3_stmt* statement, int column)
{
    // NULL becomes a JSON null, so the key is still present in the record that is sent, and an
    // empty text stays distinct from no text.
    return sqlite3_column_type(statement, column) == SQLITE_NULL ? QJsonValue() : QJsonValue(columnText(statement, column));
}

QByteArray compact(const QJsonObject& object)
{
    // Used for request bodies and also for the JSON text that records carry inside their "data"
    // string.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString uuidText(const QJsonValue& value)
{
    // Brings a uuid to one spelling, lower case and without braces, whichever way it was received,
    // so that parent and folder references match the uuid columns as text.
    return QUuid(value.toString()).toString(QUuid::WithoutBraces);
}

// The status, the start, both time lists, and the local times and journal.
struct BareStart
{
    QJsonValue status;
    QJsonArray folderTimes;
    QJsonArray favoriteTimes;
    // The rows are read because a synchronisation has to read them. No decision hangs on the
    // counts: the bare client is told its direction by which of bareFetch and bareSend is called.
    qint64 localFolders = 0;
    qint64 localFavorites = 0;
    std::vector<QString> folderJournal;
    std::vector<QString> favoriteJournal;
};

BareStart bareStart(Bare& bare, Sqlite& db)
{
    BareStart start;
    bool found = false;
    // Read before the run is announced as started, since bareFetch later sends back the
    // completed_time found here. The three GETs pass a flag because an account may hold nothing
    // yet, as in the send comparison. Their "data" then converts to an empty array and the loops
    // over it do nothing. The POST between them has no flag and must succeed.
    start.status = bare.call("GET", QStringLiteral("/favorites/status/get"), QByteArray(), &found);
    bare.call("POST", QStringLiteral("/favorites/status/started"), QByteArrayLiteral(""));
    bool ok = false;
    start.folderTimes = bare.call("GET", QStringLiteral("/favorites/folders/get-time-info"), QByteArray(), &ok).toArray();
    start.favoriteTimes = bare.call("GET", QStringLiteral("/favorites/items/get-time-info"), QByteArray(), &ok).toArray();
    sqlite3_stmt* folders = db.prepare("SELECT uuid, timeOfChange FROM FavoritesCatalog");
    // Stepping to the end also ends the read, so these selects hold no lock when the write
    // transactions begin later on the same connection.
    while (sqlite3_step(folders) == SQLITE_ROW)
        ++start.localFolders;
    sqlite3_stmt* favorites = db.prepare("SELECT uuid, timeOfChange FROM Favorites");
    while (sqlite3_step(favorites) == SQLITE_ROW)
        ++start.localFavorites;
    sqlite3_stmt* folderJournal = db.prepare("SELECT itemUuid FROM FavoritesCatalogToSync");
    while (sqlite3_step(folderJournal) == SQLITE_ROW)
        start.folderJournal.push_back(columnText(folderJournal, 0));
    sqlite3_stmt* favoriteJournal = db.prepare("SELECT itemUuid FROM FavoritesToSync");
    while (sqlite3_step(favoriteJournal) == SQLITE_ROW)
        start.favoriteJournal.push_back(columnText(favoriteJournal, 0));
    return start;
}

// Closes the run on the server first and only then in the library. The stamp may be null, which is
// sent as a JSON null. The server answers with an array whose first entry carries the time to
// remember.
void bareComplete(Bare& bare, Sqlite& db, const BareStart& start, const QJsonValue& stamp)
{
    const QJsonArray status =
        bare.call("POST", QStringLiteral("/favorites/status/completed"), compact({{QStringLiteral("completedTime"), stamp}}))
            .toArray();
    const double completed = status.at(0).toObject().value(QLatin1String("completed_time")).toDouble();
    // The new time and the emptied journal are committed together, so the library cannot end up
    // with one and not the other.
    db.exec("BEGIN");
    sqlite3_stmt* setting = db.prepare(
        "INSERT INTO Settings(key, value) VALUES('favoritesSyncTime', ?) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    // The time arrives as a double, and the cast cuts off any fraction: 1700000200.75 would be
    // stored as 1700000200.
    sqlite3_bind_int64(setting, 1, qint64(completed));
    db.step(setting);
    // Removes just the entries read at the start, one uuid at a time, and only those with action
    // 1. Entries for other items or with other actions stay for a later run.
    sqlite3_stmt* folder = db.prepare("DELETE FROM FavoritesCatalogToSync WHERE itemUuid=? AND action=1");
    for (const QString& uuid : start.folderJournal) {
        bindText(folder, 1, uuid);
        db.step(folder);
    }
    sqlite3_stmt* favorite = db.prepare("DELETE FROM FavoritesToSync WHERE itemUuid=? AND action=1");
    for (const QString& uuid : start.favoriteJournal) {
        bindText(favorite, 1, uuid);
        db.step(favorite);
    }
    db.exec("COMMIT");
}

// A new device's first run with everything on the server: folders in one
// reply and one transaction, then each favorite in its own.
void bareFetch(Bare& bare, const QString& libraryPath)
{
    // Opened within the timed run, as ourRun opens its library too, so both sides pay for it.
    Sqlite db(libraryPath);
    const BareStart start = bareStart(bare, db);

    QJsonArray uuids;
    // All the server's folders are requested without comparing times, because the library starts
    // with none.
    for (const QJsonValue& entry : start.folderTimes)
        uuids.append(uuidText(entry.toObject().value(QLatin1String("uuid"))));
    const QJsonArray folders =
        bare.call("POST", QStringLiteral("/favorites/folders/get"), compact({{QStringLiteral("uuids"), uuids}})).toArray();
    sqlite3_stmt* insertFolder =
        db.prepare("INSERT INTO FavoritesCatalog(uuid, parentUuid, name, timeOfChange) VALUES(?, ?, ?, ?)");
    db.exec("BEGIN");
    for (const QJsonValue& value : folders) {
        const QJsonObject record = value.toObject();
        // "data" is a string that itself contains JSON, so it is parsed a second time. The uuid
        // and the time stand outside it, in the record.
        const QJsonObject data = QJsonDocument::fromJson(record.value(QLatin1String("data")).toString().toUtf8()).object();
        bindText(insertFolder, 1, uuidText(record.value(QLatin1String("uuid"))));
        const QJsonValue parent = data.value(QLatin1String("parentUuid"));
        // The type is checked before uuidText, which would turn a missing parent into the text of
        // a null uuid where the column needs NULL.
        bindTextOrNull(insertFolder, 2, parent.isString() ? QJsonValue(uuidText(parent)) : QJsonValue());
        bindText(insertFolder, 3, data.value(QLatin1String("name")).toString());
        // JSON numbers are doubles, but these times, about 1.7e12, lie far below 2^53 and come
        // through exactly.
        sqlite3_bind_int64(insertFolder, 4, qint64(record.value(QLatin1String("timeOfChange")).toDouble()));
        db.step(insertFolder);
    }
    db.exec("COMMIT");

    // By language id: English 1, Russian 2.
    sqlite3_stmt* sections[] = {nullptr, db.prepare("SELECT code, [index] FROM BookSections1 WHERE bookId=? AND slug=?"),
                                db.prepare("SELECT code, [index] FROM BookSections2 WHERE bookId=? AND slug=?")};
    // Prepared once and reused for all favorites. Columns 5 to 8 describe the start and 9 to 12
    // the end in the same order, which lets one loop below fill both.
    sqlite3_stmt* insertFavorite = db.prepare(
        "INSERT INTO Favorites(uuid, catalogUuid, bookId, language, startSectionSlug, startSectionCode, "
        "startSectionIndex, startOffset, endSectionSlug, endSectionCode, endSectionIndex, endOffset, title, note, "
        "favoriteText, timeOfChange) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const QJsonValue& entry : start.favoriteTimes) {
        const QString uuid = uuidText(entry.toObject().value(QLatin1String("uuid")));
        // The request is made before BEGIN, so no transaction stays open while the reply is
        // awaited.
        const QJsonObject record = bare.call("GET", QStringLiteral("/favorites/items/get/") + uuid, QByteArray()).toObject();
        const QJsonObject data = QJsonDocument::fromJson(record.value(QLatin1String("data")).toString().toUtf8()).object();
        const int bookId = data.value(QLatin1String("bookId")).toInt();
        const Language language = languageFromString(data.value(QLatin1String("language")).toString());
        db.exec("BEGIN");
        bindText(insertFavorite, 1, uuidText(record.value(QLatin1String("uuid"))));
        const QJsonValue folder = data.value(QLatin1String("folderUuid"));
        bindTextOrNull(insertFavorite, 2, folder.isString() ? QJsonValue(uuidText(folder)) : QJsonValue());
        sqlite3_bind_int(insertFavorite, 3, bookId);
        sqlite3_bind_int(insertFavorite, 4, int(language));
        // The first parameter of the current position: slug, code, index and offset follow one
        // another. The start fills 5, 6, 7 and 8, then column moves on by 4 and the end fills 9,
        // 10, 11 and 12. Title follows at 13.
        int column = 5;
        for (const char* name : {"startSelectedPosition", "endSelectedPosition"}) {
            const QJsonObject position = data.value(QLatin1String(name)).toObject();
            const QString slug = position.value(QLatin1String("sectionSlug")).toString();
            bindText(insertFavorite, column, slug);
            // Anything other than English is looked up in the second table.
            sqlite3_stmt* section = sections[language == TarnolixConstants::English ? 1 : 2];
            sqlite3_bind_int(section, 1, bookId);
            bindText(section, 2, slug);
            if (sqlite3_step(section) == SQLITE_ROW) {
                bindText(insertFavorite, column + 1, columnText(section, 0));
                // The favorite stores the section's index less one: an [index] of 5 is written as
                // 4.
                sqlite3_bind_int64(insertFavorite, column + 2, sqlite3_column_int64(section, 1) - 1);
            } else {
                // A slug this library does not know still leaves a complete favorite: the slug
                // stays, and code and index become NULL. Without these binds the values of the
                // previous favorite would be written again.
                sqlite3_bind_null(insertFavorite, column + 1);
                sqlite3_bind_null(insertFavorite, column + 2);
            }
            // Needed before the statement is bound again, for the end position or the next
            // favorite, since SQLite rejects binds on a statement still standing on a row. The
            // code was copied above, so nothing still points into that row.
            sqlite3_reset(section);
            sqlite3_bind_int(insertFavorite, column + 3, position.value(QLatin1String("offset")).toInt());
            column += 4;
        }
        bindTextOrNull(insertFavorite, 13, data.value(QLatin1String("title")));
        bindTextOrNull(insertFavorite, 14, data.value(QLatin1String("note")));
        bindTextOrNull(insertFavorite, 15, data.value(QLatin1String("favoriteText")));
        sqlite3_bind_int64(insertFavorite, 16, qint64(record.value(QLatin1String("timeOfChange")).toDouble()));
        db.step(insertFavorite);
        db.exec("COMMIT");
    }
    // Nothing was sent: the server's own stamp.
    bareComplete(bare, db, start,
                 start.status.toArray().at(0).toObject().value(QLatin1String("completed_time")));
    db.finalize();
}

// The column numbers count from 0 in bareSend's SELECT: 4 and 5 are the start's slug and offset, 6
// and 7 the end's.
QJsonObject positionObject(sqlite3_stmt* row, int slugColumn, int offsetColumn)
{
    return QJsonObject{{QStringLiteral("offset"), sqlite3_column_int(row, offsetColumn)},
                       {QStringLiteral("sectionSlug"), columnText(row, slugColumn)}};
}

// A new device's first run sending everything journalled here: the folders
// in one request, then each favorite in its own.
void bareSend(Bare& bare, const QString& libraryPath)
{
    Sqlite db(libraryPath);
    const BareStart start = bareStart(bare, db);

    // Takes the whole table, not the journal, because in this library all folders are journalled.
    // Without an ORDER BY, a child may come before its parent in the request.
    sqlite3_stmt* folders = db.prepare("SELECT uuid, parentUuid, name, timeOfChange FROM FavoritesCatalog");
    QJsonArray folderRecords;
    while (sqlite3_step(folders) == SQLITE_ROW) {
        const QJsonObject data{{QStringLiteral("parentUuid"), columnTextOrNull(folders, 1)},
                               {QStringLiteral("name"), columnText(folders, 2)}};
        folderRecords.append(QJsonObject{{QStringLiteral("uuid"), columnText(folders, 0)},
                                         {QStringLiteral("timeOfChange"), double(sqlite3_column_int64(folders, 3))},
                                         {QStringLiteral("data"), QString::fromUtf8(compact(data))}});
    }
    bare.call("POST", QStringLiteral("/favorites/folders/add"), compact({{QStringLiteral("folders"), folderRecords}}));

    sqlite3_stmt* favorite = db.prepare(
        "SELECT uuid, catalogUuid, bookId, language, startSectionSlug, startOffset, endSectionSlug, endOffset, title, "
        "note, favoriteText, timeOfChange FROM Favorites WHERE uuid=?");
    // Goes by the journal, so a journalled favorite that has no row means a wrongly prepared
    // library and ends the program.
    for (const QString& uuid : start.favoriteJournal) {
        bindText(favorite, 1, uuid);
        if (sqlite3_step(favorite) != SQLITE_ROW)
            fail(QStringLiteral("bare send: favorite %1 not found").arg(uuid));
        const QJsonObject data{
            {QStringLiteral("folderUuid"), columnTextOrNull(favorite, 1)},
            {QStringLiteral("bookId"), sqlite3_column_int(favorite, 2)},
            {QStringLiteral("language"), languageToString(Language(sqlite3_column_int(favorite, 3)))},
            {QStringLiteral("startSelectedPosition"), positionObject(favorite, 4, 5)},
            {QStringLiteral("endSelectedPosition"), positionObject(favorite, 6, 7)},
            {QStringLiteral("title"), columnTextOrNull(favorite, 8)},
            {QStringLiteral("note"), columnTextOrNull(favorite, 9)},
            {QStringLiteral("favoriteText"), columnTextOrNull(favorite, 10)}};
        const QJsonObject record{{QStringLiteral("uuid"), uuid},
                                 {QStringLiteral("timeOfChange"), double(sqlite3_column_int64(favorite, 11))},
                                 {QStringLiteral("data"), QString::fromUtf8(compact(data))}};
        // Resetting has to wait until data and record are built, as the columns cannot be read
        // afterwards. It comes before the request, so the read does not stay open while the reply
        // is awaited.
        sqlite3_reset(favorite);
        bare.call("POST", QStringLiteral("/favorites/items/add"), compact({{QStringLiteral("item"), record}}));
    }
    // Data was sent: no stamp of ours.
    bareComplete(bare, db, start, QJsonValue());
    db.finalize();
}

// ---- ours -----------------------------------------------------------------

void ourRun(TarnolixAPI& api, const QString& libraryPath)
{
    auto db = std::make_shared<TarnolixDB>();
    openTarnolixDB(*db, libraryPath, 60000);
    FavoriteHelper helper(db);
    // Declared after db and helper, and so destroyed before them, because it works with both.
    FavoritesSyncManagerImpl run(new FavoritesSyncApi(&api), api.deviceId(), db, &helper);
    QEventLoop loop;
    // Both signals end the loop. This flag tells a finished run from a failed one, which would
    // otherwise be timed as if it had done the work.
    bool finished = false;
    QObject::connect(&run, &FavoritesSyncManagerImpl::syncFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&run, &FavoritesSyncManagerImpl::syncError, &loop, &QEventLoop::quit);
    // The loop starts only after this call, and a quit sent before exec has no effect, so the
    // closing signal has to come from the event loop and not from within startSync itself.
    run.startSync();
    loop.exec();
    if (!finished)
        fail(QStringLiteral("our run failed"));
}

// ---- the account's store --------------------------------------------------

QJsonValue control(const QString& origin, const QByteArray& verb, const QString& what, const QJsonObject& body = {})
{
    // A manager of its own for each call keeps this traffic off the connections that the bare
    // client is measured with. The reply belongs to the manager and is deleted before it goes.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/_control/") + what));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // An empty object means no body at all, which is how the GET in serverFavorites is sent.
    QNetworkReply* reply = network.sendCustomRequest(request, verb, body.isEmpty() ? QByteArray() : compact(body));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    if (!answer.value(QLatin1String("success")).toBool())
        fail(QStringLiteral("control %1 %2 failed").arg(QString::fromLatin1(verb), what));
    return answer.value(QLatin1String("data"));
}

int serverFavorites(const QString& origin)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("email"), QLatin1String(kEmail));
    // Counts items only, not folders, so the send comparison expects the number of favorites
    // alone.
    return control(origin, "GET", QStringLiteral("favorites/store?") + query.toString(QUrl::FullyEncoded))
        .toObject()
        .value(QLatin1String("items"))
        .toArray()
        .size();
}

qint64 libraryFavorites(const QString& path)
{
    Sqlite db(path);
    // Favorites and folders in one number: 200 and 100 should give 300, the value main computes as
    // rows.
    sqlite3_stmt* count = db.prepare("SELECT (SELECT count(*) FROM Favorites) + (SELECT count(*) FROM FavoritesCatalog)");
    sqlite3_step(count);
    const qint64 rows = sqlite3_column_int64(count, 0);
    db.finalize();
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchMessages);
    const QStringList args = app.arguments();
    const int count = argument(args, QStringLiteral("--favorites"), QStringLiteral("200")).toInt();
    // Only timed rounds are counted here. The loop makes one more for warming up, so 3 means four
    // runs of each side.
    const int rounds = argument(args, QStringLiteral("--rounds"), QStringLiteral("3")).toInt();
    const QString plan = argument(args, QStringLiteral("--plan"), QLatin1String(kDefaultPlan));

    const bench::GeneratedLibrary library = bench::loadGeneratedLibrary(plan);
    QTemporaryDir dir;
    // Declared after the temporary directory and so destroyed before it, which lets the server go
    // before its files are removed.
    bench::StandinProcess server(dir.filePath(QStringLiteral("standin")));
    QDir().mkpath(dir.filePath(QStringLiteral("standin")));
    if (!server.start(QStringLiteral("books=2,sections=2,seed=1")))
        fail(QStringLiteral("the stand-in did not start"));
    const QString origin = server.origin();

    // This program's own settings, device id and origin.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv(ServerConfig::kApiEnvironment, origin.toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnolix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnolix"));
    Settings settings;
    Settings::setCurrent(&settings);
    settings.setValue(QStringLiteral("deviceId"), QByteArray(kDeviceId));

    QString token;
    toolsupport::signIn(QLatin1String(kEmail), QLatin1String(kPassword), [&](TarnolixAPIResult* reply) {
        if (reply && reply->isSuccess())
            token = reply->getToken();
    });
    // Tested straight after the call, so the callback must have run by the time signIn returns. A
    // null reply, a refusal and an empty token all end up here.
    if (token.isEmpty())
        fail(QStringLiteral("sign-in failed"));

    // Two starting libraries: without favorites, and with the set journalled
    // as added; and the set's records as the server stores them.
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    // empty and full are templates that stay unchanged once prepared. Each run works on a fresh
    // copy of one of them at work.
    const QString full = dir.filePath(QStringLiteral("full.db"));
    const QString work = dir.filePath(QStringLiteral("work.db"));
    copyFile(library.databasePath, empty);
    copyFile(library.databasePath, full);
    QJsonArray folderRecords;
    QJsonArray itemRecords;
    {
        // The block lets go of this connection before full is first copied, which matters because
        // copyFile takes the main file only.
        auto db = std::make_shared<TarnolixDB>();
        openTarnolixDB(*db, full, 60000);
        const FavoriteSet set = makeSet(*db, count);
        // Folders, favorites and both journals go in as one transaction, so full does not hold
        // favorites that are missing from the journal.
        DatabaseTransaction transaction(db);
        db->insertFavoriteCatalogs(set.folders);
        db->insertFavorites(set.favorites);
        std::vector<QUuid> folderIds;
        for (const auto& folder : set.folders) {
            folderIds.push_back(folder->uuid());
            // The same objects supply both the rows of full and the records for the server, so
            // fetching and sending move the same set.
            folderRecords.append(W::folderRecord(*folder));
        }
        std::vector<QUuid> favoriteIds;
        for (const auto& favorite : set.favorites) {
            favoriteIds.push_back(favorite->uuid());
            itemRecords.append(W::favoriteRecord(*favorite));
        }
        db->queueFolderIdsForSync(folderIds, FavoritesSyncItem::Added);
        db->queueFavoriteIdsForSync(favoriteIds, FavoritesSyncItem::Added);
        transaction.commit();
    }
    const QJsonObject account{{QStringLiteral("email"), QLatin1String(kEmail)}};
    const QJsonObject status{{QStringLiteral("status"), QStringLiteral("completed")},
                             {QStringLiteral("device_id"), QStringLiteral("another-device")},
                             {QStringLiteral("started_time"), 1700000000},
                             {QStringLiteral("completed_time"), 1700000200.0}};

    // This object and the bare client live through all rounds, so what they set up in the
    // uncounted round, such as open connections, can serve the later ones.
    TarnolixAPI api;
    api.setToken(token);
    Bare bare(origin, token.toUtf8());

    struct Side
    {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> run;
        // What the run left: rows in the library, favorites on the server.
        std::function<qint64()> check;
        std::vector<double> ms;
        // The first round's result that was not the expected one, else the last.
        qint64 left = -1;
    };
    const auto seedAccount = [&] {
        // Starts from a copy of account, because emptyAccount sends account itself and must not
        // carry the records along.
        QJsonObject body = account;
        body.insert(QStringLiteral("folders"), folderRecords);
        body.insert(QStringLiteral("items"), itemRecords);
        body.insert(QStringLiteral("status"), status);
        control(origin, "PUT", QStringLiteral("favorites/store"), body);
    };
    const auto emptyAccount = [&] { control(origin, "DELETE", QStringLiteral("favorites/store"), account); };
    const qint64 rows = count + kFolders;
    const auto fetched = [&] { return qint64(libraryFavorites(work)); };
    const auto sent = [&] { return qint64(serverFavorites(origin)); };

    struct Comparison
    {
        Side ours;
        Side bare;
        const char* left;
        qint64 expected;
    };
    std::vector<Comparison> comparisons;
    // The lambdas hold references to main's variables, so this list must not outlive them. Both
    // sides of a comparison share the same preparation and the same check and differ only in the
    // run.
    comparisons.push_back({Side{"fetch ours", [&] { copyFile(empty, work); seedAccount(); }, [&] { ourRun(api, work); }, fetched, {}},
                           Side{"fetch bare", [&] { copyFile(empty, work); seedAccount(); }, [&] { bareFetch(bare, work); }, fetched, {}},
                           "fetch: rows in the library, every round", rows});
    comparisons.push_back({Side{"send ours", [&] { copyFile(full, work); emptyAccount(); }, [&] { ourRun(api, work); }, sent, {}},
                           Side{"send bare", [&] { copyFile(full, work); emptyAccount(); }, [&] { bareSend(bare, work); }, sent, {}},
                           "send: favorites on the server, every round", count});

    for (Comparison& comparison : comparisons) {
        Side& ours = comparison.ours;
        Side& bareSide = comparison.bare;
        const qint64 expected = comparison.expected;
        for (int round = 0; round <= rounds; ++round) {
            Side* order[] = {&ours, &bareSide};
            // Ours goes first in rounds 0 and 2, the bare client in 1 and 3, so neither side
            // always meets the machine as the other left it.
            if (round % 2)
                std::swap(order[0], order[1]);
            for (Side* side : order) {
                // The copy and the account's reset stay outside the clock, as does the check
                // below. Every run needs them anew, because the run before it, from either side,
                // has changed the library and the account.
                side->prepare();
                QElapsedTimer clock;
                clock.start();
                side->run();
                const double ms = double(clock.nsecsElapsed()) / 1e6;
                // Once a wrong result is stored it is kept: with 300 expected, results of 300, 298
                // and 300 leave 298, so one bad round cannot be hidden by later good ones. The
                // uncounted round is checked too.
                if (side->left < 0 || side->left == expected)
                    side->left = side->check();
                if (round > 0)
                    side->ms.push_back(ms);
            }
        }
        const bench::Percentiles o = bench::percentiles(ours.ms);
        const bench::Percentiles b = bench::percentiles(bareSide.ms);
        std::printf("%-11s p50 %8.1f ms  p90 %8.1f ms\n", ours.name, o.p50, o.p90);
        std::printf("%-11s p50 %8.1f ms  p90 %8.1f ms\n", bareSide.name, b.p50, b.p90);
        // The limit applies to the medians only: with a bare p50 of 10000 ms, ours may take up to
        // 13000 ms. The p90 ratio is printed without a limit.
        std::printf("%-11s ratio p50 %s, p90 %.2fx\n", ours.name, bench::ratioAtMost(o.p50, b.p50, 1.3).c_str(),
                    bench::ratio(o.p90, b.p90));
        // Passes both sides' results and the expected number, so two sides that agree on a wrong
        // count can still be told from a good round.
        bench::sameCount(comparison.left, ours.left, bareSide.left, expected);
    }
    // settings is a local of main, so the global pointer to it is cleared before it is destroyed.
    Settings::setCurrent(nullptr);
    return bench::goalsExitStatus();
}
