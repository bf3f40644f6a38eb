#include "tests/favorites_sync/SyncFixture.h"

#include "api/FavoritesSyncApi.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoritesSyncWire.h"
#include "tests/support/StandinControl.h"
#include "tests/support/StandinServer.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QVariantMap>

namespace tarnolix::test {

QString origin()
{
    return appStandin()->httpOrigin();
}

QString readerToken()
{
    // Kept for the life of the process, so later tests skip the sign-in. A failed attempt leaves
    // it empty, and the next call tries again.
    static QString token;
    if (!token.isEmpty())
        return token;
    TarnolixAPI api;
    int awaited = -1;
    bool answered = false;
    // The flag latches: once the awaited id has been seen, replies with other ids cannot reset it.
    QObject::connect(&api, &TarnolixAPI::received, [&](int id) { answered = answered || id == awaited; });
    awaited = api.postMultiPart(QStringLiteral("/auth/login"),
                                QVariantMap{{QStringLiteral("email"), kReader},
                                            {QStringLiteral("password"), QStringLiteral("lamp-of-verses")}});
    // The result is tested for null before its token is read; a timeout or a null result falls
    // through to the expectation below with an empty token.
    if (waitUntil([&] { return answered; }, 15000) && api.getResult(awaited))
        token = api.getResult(awaited)->getToken();
    EXPECT_FALSE(token.isEmpty()) << "sign-in failed";
    return token;
}

QJsonObject serverStore()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("email"), kReader);
    return standinControl(origin(), "GET", QStringLiteral("favorites/store?") + query.toString(QUrl::FullyEncoded))
        .toObject();
}

void seedServer(const QJsonArray& folders, const QJsonArray& items, const QJsonValue& status)
{
    standinControl(origin(), "PUT", QStringLiteral("favorites/store"),
                   QJsonObject{{QStringLiteral("email"), kReader},
                               {QStringLiteral("folders"), folders},
                               {QStringLiteral("items"), items},
                               {QStringLiteral("status"), status}});
}

void clearServer()
{
    standinControl(origin(), "DELETE", QStringLiteral("favorites/store"), QJsonObject{{QStringLiteral("email"), kReader}});
}

QStringList syncRequests()
{
    QStringList lines;
    for (const QJsonValue& value : standinRequests(origin())) {
        const QJsonObject request = value.toObject();
        const QString path = request.value(QStringLiteral("path")).toString();
        // The prefix keeps out the sign-in, which posts to /auth/login, so tests can compare the
        // whole list.
        if (path.startsWith(QLatin1String("/favorites/")))
            lines << request.value(QStringLiteral("method")).toString() + QLatin1Char(' ') + path;
    }
    return lines;
}

void clearRequests()
{
    standinControl(origin(), "DELETE", QStringLiteral("requests"));
}

void armFault(const QString& plan, int count)
{
    // The count is appended to the plan text: "mode=status,code=500" with 20 is sent as
    // "mode=status,code=500,count=20".
    standinControl(origin(), "POST", QStringLiteral("faults"),
                   QJsonObject{{QStringLiteral("plan"), plan + QStringLiteral(",count=%1").arg(count)}});
}

void clearFaults()
{
    standinControl(origin(), "DELETE", QStringLiteral("faults"));
}

QUuid folderId(int n)
{
    // n is written in decimal, padded with zeros to twelve digits: 1 ends in 000000000001. Only
    // the first digit differs from favoriteId, so the same n never gives a folder and a favorite
    // one uuid.
    return QUuid(QStringLiteral("{f0000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

QUuid favoriteId(int n)
{
    return QUuid(QStringLiteral("{a0000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

std::shared_ptr<Favorite> makeFavorite(const QUuid& uuid, const QUuid& folder, qint64 time, const QString& title,
                                       int section)
{
    auto favorite = std::make_shared<Favorite>();
    favorite->setUuid(uuid);
    favorite->setCatalogUuid(folder);
    favorite->setBookId(7);
    favorite->setLanguage(TarnolixConstants::Russian);
    for (SelectedPosition* position : {&favorite->startSelectedPosition(), &favorite->endSelectedPosition()}) {
        position->setSectionSlug(QStringLiteral("ch-%1").arg(section));
        position->setSectionCode(QStringLiteral("c%1").arg(section));
        // Sections count from 1 and the index from 0: section 3 has slug "ch-3", code "c3" and
        // index 2. Section 0 would wrap to a huge unsigned index.
        position->setSectionIndex(quint64(section - 1));
    }
    favorite->endSelectedPosition().setOffset(5);
    favorite->setTitle(title);
    favorite->setNote(QStringLiteral("заметка к «%1»").arg(title));
    favorite->setFavoriteText(QStringLiteral("Стих %1").arg(section));
    favorite->setTimeOfChange(time);
    return favorite;
}

std::shared_ptr<FavoriteFolder> makeFolder(const QUuid& uuid, const QUuid& parent, qint64 time, const QString& name)
{
    auto folder = std::make_shared<FavoriteFolder>();
    folder->setUuid(uuid);
    folder->setParentUuid(parent);
    folder->setTimeOfChange(time);
    folder->setName(name);
    return folder;
}

QJsonObject completedStatus(qint64 stamp, const QString& device)
{
    // The start time is fixed and only the completion time varies. As a double, the stamp stays
    // exact up to 2^53.
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                       {QStringLiteral("device_id"), device},
                       {QStringLiteral("started_time"), 1700000000},
                       {QStringLiteral("completed_time"), double(stamp)}};
}

namespace {

QStringList rows(TarnolixDB& db, const QString& sql, int columns)
{
    QStringList result;
    QSqlQuery q = db.execSql(sql, true);
    while (q.next()) {
        QStringList fields;
        // A database NULL becomes the word NULL, so a snapshot tells it from an empty string,
        // which leaves nothing between the bars.
        for (int i = 0; i < columns; ++i)
            fields << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        result << fields.join(QLatin1Char('|'));
    }
    return result;
}

} // namespace

QStringList librarySnapshot(TarnolixDB& db)
{
    // Each query is ordered by uuid, so two snapshots of equal content match line by line whatever
    // the order of insertion.
    QStringList all;
    for (const QString& row : rows(db, QStringLiteral("SELECT uuid, parentUuid, name, timeOfChange FROM FavoritesCatalog "
                                                      "ORDER BY uuid"),
                                   4))
        all << QStringLiteral("folder ") + row;
    for (const QString& row : rows(db, QStringLiteral("SELECT uuid, catalogUuid, title, note, favoriteText, timeOfChange "
                                                      "FROM Favorites ORDER BY uuid"),
                                   6))
        all << QStringLiteral("favorite ") + row;
    for (const QString& row : rows(db, QStringLiteral("SELECT itemUuid, action FROM FavoritesCatalogToSync ORDER BY 1"), 2))
        all << QStringLiteral("folder journal ") + row;
    for (const QString& row : rows(db, QStringLiteral("SELECT itemUuid, action FROM FavoritesToSync ORDER BY 1"), 2))
        all << QStringLiteral("favorite journal ") + row;
    all << QStringLiteral("needFavoritesSync %1").arg(db.needFavoritesSync());
    return all;
}

QStringList serverSnapshot()
{
    const QJsonObject store = serverStore();
    QStringList all;
    for (const char* kind : {"folders", "items"}) {
        for (const QJsonValue& record : store.value(QLatin1String(kind)).toArray()) {
            const QJsonObject object = record.toObject();
            // Kind and uuid are substituted in one call, and the data comes last, so percent signs
            // inside the data are never taken for placeholders. Records keep the order the store
            // returned them in.
            all << QStringLiteral("%1 %2 %3 %4")
                       .arg(QLatin1String(kind), object.value(QStringLiteral("uuid")).toString())
                       .arg(qint64(object.value(QStringLiteral("timeOfChange")).toDouble()))
                       .arg(object.value(QStringLiteral("data")).toString());
        }
    }
    return all;
}

void SyncFixture::SetUp()
{
    FavoritesFixture::SetUp();
    IFavoritesSyncApi::registerMetaTypes();
    clearServer();
    // Leftover faults go before readerToken below, which may have to send a real sign-in request.
    clearFaults();
    clearRequests();
    api = std::make_unique<TarnolixAPI>();
    api->setToken(readerToken());
}

void SyncFixture::TearDown()
{
    // The run was built on a raw pointer to the API client and on the base fixture's helper, so it
    // is destroyed before either. Clearing the faults keeps an unspent count from reaching the
    // next test.
    run.reset();
    api.reset();
    clearFaults();
    FavoritesFixture::TearDown();
}

SyncFixture::Outcome SyncFixture::runSync(FavoritesSyncManagerImpl::Timing timing, int timeoutMs)
{
    // The new run is built before the assignment destroys the previous one.
    run = std::make_unique<FavoritesSyncManagerImpl>(new FavoritesSyncApi(api.get()), api->deviceId(), db,
                                                     helper.get(), nullptr, std::move(timing));
    // Timeout doubles as "nothing heard yet": it is what the wait below tests for and what is
    // returned if neither signal arrives.
    Outcome outcome = Outcome::Timeout;
    // Both signals are connected before the start, so a run that ends inside startSync is still
    // noticed.
    QObject::connect(run.get(), &FavoritesSyncManagerImpl::syncFinished, [&] { outcome = Outcome::Finished; });
    QObject::connect(run.get(), &FavoritesSyncManagerImpl::syncError, [&] { outcome = Outcome::Error; });
    run->startSync();
    waitUntil([&] { return outcome != Outcome::Timeout; }, timeoutMs);
    // The run outlives this call, while the lambdas hold a reference to the local outcome; a late
    // signal would otherwise write to a dead variable.
    QObject::disconnect(run.get(), nullptr, nullptr, nullptr);
    return outcome;
}

void SyncFixture::storeFolder(const std::shared_ptr<FavoriteFolder>& folder, int action)
{
    db->insertFavoriteFolder(*folder);
    if (action)
        db->upsertFolderSyncItem(FavoritesSyncItem(folder->uuid(), action));
}

void SyncFixture::storeFavorite(const std::shared_ptr<Favorite>& favorite, int action)
{
    db->insertFavorite(*favorite);
    if (action)
        db->upsertFavoriteSyncItem(*favorite, action);
}

QStringList SyncFixture::localFolders()
{
    // Journal rows start with "folder journal", so a j after the space excludes them; a uuid never
    // begins with that letter.
    return librarySnapshot(*db).filter(QRegularExpression(QStringLiteral("^folder [^j]")));
}

QStringList SyncFixture::localFavorites()
{
    return librarySnapshot(*db).filter(QRegularExpression(QStringLiteral("^favorite [^j]")));
}

} // namespace tarnolix::test
