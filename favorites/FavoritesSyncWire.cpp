/*
 * Turns folders, favorites and run times into the JSON the sync server takes, and its replies back
 * into records. On the way out, a record's own members are first written as compact JSON text, and
 * that text becomes one string member of an outer record, which the body functions wrap under a
 * single key. On the way in, the outer record is checked first, then its text is parsed and each
 * member is read through a helper that throws on a wrong shape. The functions share no changing
 * state, so they may be called in any order. Writers and readers must agree on member names and on
 * which members may be null.
 */
#include "favorites/FavoritesSyncWire.h"

#include "core/Exception.h"
#include "favorites/SelectedPositionJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtDebug>

#include <cmath>
#include <limits>

namespace FavoritesSyncWire {

namespace {

const QString kUuid = QStringLiteral("uuid");
const QString kTimeOfChange = QStringLiteral("timeOfChange");
const QString kData = QStringLiteral("data");

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A null uuid, meaning no parent, goes out as JSON null and not as a text of zeros; parentMember
// turns the null back into a null QUuid, while it refuses a zero uuid given as text.
QJsonValue uuidOrNull(const QUuid& uuid)
{
    return uuid.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(uuidText(uuid));
}

// A double holds whole numbers exactly up to 2^53, about 9.0e15, far above any present time in
// milliseconds since the epoch, so toInt64 gets the same value back.
QJsonValue timeValue(qint64 time)
{
    return QJsonValue(double(time));
}

// Data is serialised twice: the object {"name":"A"} travels as the string "{\"name\":\"A\"}".
// dataObject undoes this, so the nesting has to change in both places together.
QJsonObject itemRecord(const QUuid& uuid, qint64 timeOfChange, const QJsonObject& data)
{
    return QJsonObject{{kUuid, uuidText(uuid)},
                       {kTimeOfChange, timeValue(timeOfChange)},
                       {kData, QString::fromUtf8(compact(data))}};
}

// An empty array passes and gives an empty list, while a missing or null "data" throws. A caller
// can therefore tell "nothing there" from a reply without a list.
QJsonArray requireArray(const QJsonValue& data)
{
    if (!data.isArray())
        throw Exception("ERROR 0xF5479430");
    return data.toArray();
}

// The parsed "data" text of a record; `parseError` is followed by the
// parser's text, `notObject` is thrown for any other document.
QJsonObject dataObject(const QJsonObject& record, const char* notString, const char* parseError,
                       const char* notObject)
{
    const QJsonValue data = record.value(kData);
    if (!data.isString())
        throw Exception(notString);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Exception(QString::fromLatin1(parseError) + error.errorString());
    // Text such as [1] is valid JSON without being an object. object() would then return an empty
    // object, and the failure would show up later as a misleading missing member.
    if (!document.isObject())
        throw Exception(notObject);
    return document.object();
}

// Null for JSON null; otherwise the member must give a uuid.
QUuid parentMember(const QJsonObject& data, const QString& name, const char* missing, const char* invalid)
{
    // value() gives Undefined for an absent name, and Undefined is not null, so absence needs its
    // own test to be reported with its own text.
    if (!data.contains(name))
        throw Exception(missing);
    const QJsonValue value = data.value(name);
    if (value.isNull())
        return QUuid();
    // A number or other non-string gives an empty text here, and unreadable text gives a null
    // uuid. Both throw, so a damaged parent never passes for "no parent" and silently moves the
    // item to the top.
    const QUuid uuid = QUuid::fromString(value.toString());
    if (uuid.isNull())
        throw Exception(invalid);
    return uuid;
}

// Absent, null and non-string members each throw with a code of their own. An empty string is
// accepted.
QString requiredString(const QJsonObject& data, const QString& name)
{
    if (!data.contains(name))
        throw Exception(QStringLiteral("Get favorite string error(%1) 0xD5417894").arg(name));
    const QJsonValue value = data.value(name);
    if (value.isNull())
        throw Exception(QStringLiteral("Get favorite string error(%1) 0xD5417896").arg(name));
    if (!value.isString())
        throw Exception(QStringLiteral("Get favorite string error(%1) 0xD5417895").arg(name));
    return value.toString();
}

// The name must be present even when there is no value: null gives nullopt, while an empty string
// stays a present, empty text. favoriteRecord keeps to this by writing a missing note as null
// instead of leaving it out.
std::optional<QString> optionalString(const QJsonObject& data, const QString& name)
{
    if (!data.contains(name))
        throw Exception(QStringLiteral("Get favorite string error(%1) 0xD5417892").arg(name));
    const QJsonValue value = data.value(name);
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw Exception(QStringLiteral("Get favorite string error(%1) 0xD5417893").arg(name));
    return value.toString();
}

// Fills the caller's position in place. Only the member's presence is tested here; its shape is
// left to selectedPositionFromJson.
void readPosition(const QJsonObject& data, const QString& name, SelectedPosition& position)
{
    if (!data.contains(name))
        throw Exception(QStringLiteral("Get favorite selected position error(%1) 0xD5417891").arg(name));
    selectedPositionFromJson(data.value(name), position);
}

// A stamp of the status object: absent for a missing or null member; a
// member that gives 0 (or is no number) is absent too, with a warning.
std::optional<qint64> statusTime(const QJsonObject& object, const QString& name, const char* warning)
{
    if (!object.contains(name) || object.value(name).isNull())
        return std::nullopt;
    const qint64 time = toInt64(object.value(name).toDouble());
    if (time == 0) {
        qWarning("%s", warning);
        return std::nullopt;
    }
    return time;
}

} // namespace

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

qint64 toInt64(double value)
{
    // A double at or beyond 2^63 has no int64; the cast would be undefined.
    constexpr double kLimit = 9223372036854775808.0;
    // Every comparison with NaN is false, so without this test NaN would pass both range checks
    // and reach the cast.
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    // -2^63 itself fits in int64, so including it in the comparison changes nothing: the result is
    // the same minimum either way.
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

QJsonObject folderRecord(const FavoriteFolder& folder)
{
    return itemRecord(folder.uuid(), folder.timeOfChange(),
                      QJsonObject{{QStringLiteral("parentUuid"), uuidOrNull(folder.parentUuid())},
                                  {QStringLiteral("name"), folder.name()}});
}

QJsonObject favoriteRecord(const Favorite& favorite)
{
    // Both texts are optional in the record and are dereferenced below, so this test must come
    // first. readFavorite demands both as strings, so a record without them could not be read back
    // either.
    if (!favorite.title() || !favorite.favoriteText())
        throw Exception("ERROR 0x4F781473");
    const QJsonObject data{
        {QStringLiteral("folderUuid"), uuidOrNull(favorite.catalogUuid())},
        {QStringLiteral("bookId"), favorite.bookId()},
        {QStringLiteral("language"), languageToString(favorite.language())},
        {QStringLiteral("startSelectedPosition"), selectedPositionToJson(favorite.startSelectedPosition())},
        {QStringLiteral("endSelectedPosition"), selectedPositionToJson(favorite.endSelectedPosition())},
        {QStringLiteral("title"), *favorite.title()},
        {QStringLiteral("note"), favorite.note() ? QJsonValue(*favorite.note()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("favoriteText"), *favorite.favoriteText()}};
    return itemRecord(favorite.uuid(), favorite.timeOfChange(), data);
}

QByteArray itemBody(const Favorite& favorite)
{
    return compact(QJsonObject{{QStringLiteral("item"), favoriteRecord(favorite)}});
}

// The array keeps the order of the input, so folders passed parents first are also listed parents
// first in the request.
QByteArray foldersBody(const FavoriteFolderConstArray& folders)
{
    QJsonArray array;
    for (const auto& folder : folders)
        array.append(folderRecord(*folder));
    return compact(QJsonObject{{QStringLiteral("folders"), array}});
}

QByteArray uuidsBody(const std::vector<QUuid>& uuids)
{
    QJsonArray array;
    for (const QUuid& uuid : uuids)
        array.append(uuidText(uuid));
    return compact(QJsonObject{{QStringLiteral("uuids"), array}});
}

// The key is written in both cases, with null when the run has no completion time.
QByteArray completedBody(std::optional<qint64> completedTime)
{
    return compact(QJsonObject{
        {QStringLiteral("completedTime"), completedTime ? timeValue(*completedTime) : QJsonValue(QJsonValue::Null)}});
}

QByteArray errorBody(const QString& message)
{
    return compact(QJsonObject{{QStringLiteral("message"), message}});
}

IFavoritesSyncApi::SyncStatusInfo readSyncStatus(const QJsonValue& data)
{
    const QJsonArray array = requireArray(data);
    // The status comes as a list of exactly one object; an empty list is an error, not "never
    // synchronised".
    if (array.size() != 1)
        throw Exception("ERROR 0xF5479431");
    const QJsonObject object = array.at(0).toObject();
    // toObject gives an empty object for an element of another type, so this one test refuses both
    // {} and, say, a bare number.
    if (object.isEmpty())
        throw Exception("ERROR 0xF5479432");

    using Info = IFavoritesSyncApi::SyncStatusInfo;
    Info info;
    const QString status = object.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("completed")) {
        info.status = Info::Completed;
    } else if (status == QLatin1String("error")) {
        info.status = Info::Error;
    } else if (status == QLatin1String("started")) {
        info.status = Info::Started;
    } else {
        // An unfamiliar or missing status is logged and returned as Unknown, not thrown, which
        // leaves the choice to the code that decides on the run.
        qWarning("Unknown favorites sync status: %s", qUtf8Printable(status));
        info.status = Info::Unknown;
    }
    // A missing or non-string id becomes an empty byte array without any error.
    info.deviceId = object.value(QStringLiteral("device_id")).toString().toUtf8();
    info.completedTime = statusTime(object, QStringLiteral("completed_time"),
                                    "FavoritesSyncApi::dataToSyncStatusInfo: get completed_time error");
    info.startedTime = statusTime(object, QStringLiteral("started_time"),
                                  "FavoritesSyncApi::dataToSyncStatusInfo: get favoritesSyncTime error");
    return info;
}

// One bad entry fails the whole list, unlike in readFolders. The run compares this list with the
// local items, and an entry dropped quietly would look like an item the server does not have.
FavoriteTimeOfChangeInfoMap readTimeOfChangeList(const QJsonValue& data)
{
    FavoriteTimeOfChangeInfoMap times;
    for (const QJsonValue& element : requireArray(data)) {
        if (!element.isObject())
            throw Exception("ERROR 0xFA477844");
        const QJsonObject entry = element.toObject();
        const QUuid uuid = QUuid::fromString(entry.value(kUuid).toString());
        if (uuid.isNull())
            throw Exception("ERROR 0xFA477841");
        if (!entry.contains(kTimeOfChange))
            throw Exception("ERROR 0xFA477843");
        const QJsonValue time = entry.value(kTimeOfChange);
        if (!time.isDouble())
            throw Exception("ERROR 0xFA477842");
        // The first of a repeated uuid stays.
        times.emplace(uuid, toInt64(time.toDouble()));
    }
    return times;
}

// The folder is handed out only once every member has been read; a throw on the way discards the
// half-filled object.
std::shared_ptr<FavoriteFolder> readFolderRecord(const QJsonValue& element)
{
    if (!element.isObject())
        throw Exception("Get favorite folder error 0xC3417890");
    const QJsonObject record = element.toObject();
    auto folder = std::make_shared<FavoriteFolder>();
    folder->setUuid(QUuid::fromString(record.value(kUuid).toString()));
    if (folder->uuid().isNull())
        throw Exception("Get favorite folder uuid error 0xC3417891");
    if (!record.value(kTimeOfChange).isDouble())
        throw Exception("Get favorite folder timeOfChange error 0xC3417892");
    folder->setTimeOfChange(toInt64(record.value(kTimeOfChange).toDouble()));
    const QJsonObject data = dataObject(record, "Get favorite folder data error 0xC3417893",
                                        "Get favorite folder data error(0xAB415193): ",
                                        "Get favorite folder data error 0xEB415194");
    folder->setParentUuid(parentMember(data, QStringLiteral("parentUuid"),
                                       "Get favorite folder parentUuid error 0xC3417894",
                                       "Get favorite folder parentUuid error 0xC3417895"));
    folder->setName(requiredString(data, QStringLiteral("name")));
    return folder;
}

FavoriteFolderConstArray readFolders(const QJsonValue& data)
{
    FavoriteFolderConstArray folders;
    for (const QJsonValue& element : requireArray(data)) {
        // The try stands inside the loop, so a bad record costs only itself and the folders after
        // it are still read, in the order of the reply.
        try {
            folders.push_back(readFolderRecord(element));
        } catch (const std::exception& e) {
            // A record that is no object at all gives an empty text here, and the log then says
            // "without uuid".
            const QString uuid = element.toObject().value(kUuid).toString();
            qWarning("FavoritesSyncApi: the folder record %s is not taken: %s",
                     qUtf8Printable(uuid.isEmpty() ? QStringLiteral("without uuid") : uuid), e.what());
        }
    }
    return folders;
}

// Nothing is caught here: any unreadable member throws to the caller, and no partly read favorite
// gets out.
FavoritePtr readFavorite(const QJsonValue& value)
{
    if (!value.isObject())
        throw Exception("ERROR 0xF5479428");
    const QJsonObject record = value.toObject();
    auto favorite = std::make_shared<Favorite>();
    favorite->setUuid(QUuid::fromString(record.value(kUuid).toString()));
    if (favorite->uuid().isNull())
        throw Exception("Get favorite uuid error 0xFB417891");
    if (!record.value(kTimeOfChange).isDouble())
        throw Exception("Get favorite timeOfChange error 0xFB417892");
    favorite->setTimeOfChange(toInt64(record.value(kTimeOfChange).toDouble()));
    const QJsonObject data = dataObject(record, "Get favorite data error 0xFB417893",
                                        "Get favorite data error(0xFB415193): ", "Get favorite data error 0xFB415194");
    favorite->setCatalogUuid(parentMember(data, QStringLiteral("folderUuid"), "Get favorite folderUuid error 0xFB417894",
                                          "Get favorite folderUuid error 0xFB417895"));
    const QJsonValue bookId = data.value(QStringLiteral("bookId"));
    if (!bookId.isDouble())
        throw Exception("Get favorite bookId error 0xFB417896");
    const qint64 id = toInt64(bookId.toDouble());
    // The id is limited while still 64 bits wide. Casting 3000000000 straight to int would
    // typically wrap to -1294967296, a different id; here it becomes 2147483647.
    favorite->setBookId(int(qBound<qint64>(std::numeric_limits<int>::min(), id, std::numeric_limits<int>::max())));
    const QJsonValue language = data.value(QStringLiteral("language"));
    if (!language.isString())
        throw Exception("Get favorite language error 0xFB417896");
    favorite->setLanguage(languageFromString(language.toString()));
    // FavoritesValidator::restorePositions can work out the section codes and indexes from these
    // slugs, using the local library.
    readPosition(data, QStringLiteral("startSelectedPosition"), favorite->startSelectedPosition());
    readPosition(data, QStringLiteral("endSelectedPosition"), favorite->endSelectedPosition());
    favorite->setTitle(requiredString(data, QStringLiteral("title")));
    favorite->setNote(optionalString(data, QStringLiteral("note")));
    favorite->setFavoriteText(requiredString(data, QStringLiteral("favoriteText")));
    return favorite;
}

} // namespace FavoritesSyncWire
