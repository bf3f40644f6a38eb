/*
 * Converts folders and favorites to and from the JSON exchange file, a root object with one table
 * for each kind. Reading goes from read, which bounds the size, through fromJson to the two table
 * readers, and a broken rule throws, so the caller gets the whole file or nothing. Writing first
 * loads the parts the favorites lack through the database, then builds the JSON in memory and
 * replaces the target file in one step. Both directions share the key names below.
 */
#include "favorites/FavoritesImportData.h"

#include "core/Exception.h"
#include "core/JsonTableSaver.h"
#include "database/TarnolixDB.h"
#include "favorites/SelectedPositionJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <map>

namespace {

// These names are the file format itself: renaming a table or column key would make files written
// earlier unreadable, as the readers look them up by the same constants.
const QString kFolderTable = QStringLiteral("favoriteCatalogs");
const QString kFavoriteTable = QStringLiteral("favorites");

const QString kUuid = QStringLiteral("uuid");
const QString kName = QStringLiteral("name");
const QString kParentUuid = QStringLiteral("parentUuid");
const QString kCatalogUuid = QStringLiteral("catalogUuid");
const QString kBookId = QStringLiteral("bookId");
const QString kLanguage = QStringLiteral("language");
const QString kStart = QStringLiteral("startSelectedPosition");
const QString kEnd = QStringLiteral("endSelectedPosition");
const QString kTitle = QStringLiteral("title");
const QString kNote = QStringLiteral("note");
const QString kFavoriteText = QStringLiteral("favoriteText");

// The reader's messages for a file that is not a favorites file, or a
// damaged one; the code says which rule it broke.
const char kBadFormat[] = QT_TRANSLATE_NOOP("FavoritesImportData", "Неверный формат файла избранного");
// Marked for translation here but translated only in throwFormat, so the language in use at the
// time of the error applies.
const char kBadFolderUuid[] = QT_TRANSLATE_NOOP("FavoritesImportData", "Неверный формат файла избранного(0xF4512474)");
const char kBadParentUuid[] = QT_TRANSLATE_NOOP("FavoritesImportData", "Неверный формат файла избранного(0xF4512480)");
const char kBadFavoriteUuid[] = QT_TRANSLATE_NOOP("FavoritesImportData", "Неверный формат файла избранного(0xF4510074)");
const char kBadFolderOfFavorite[] = QT_TRANSLATE_NOOP("FavoritesImportData", "Неверный формат файла избранного(0xF4512483)");
const char kBadBookOrLanguage[] = QT_TRANSLATE_NOOP("FavoritesImportData", "Неверный формат файла избранного(0xF4512473)");

QString tr(const char* text)
{
    return QCoreApplication::translate("FavoritesImportData", text);
}

// Being noreturn, it lets callers go on without an else: after a failed check no later statement
// runs.
[[noreturn]] void throwFormat(const char* text)
{
    throw Exception(tr(text));
}

// A null UUID becomes a JSON null, which the readers take as "no folder", not as a damaged UUID.
QJsonValue uuidCell(const QUuid& uuid)
{
    return uuid.isNull() ? QJsonValue() : QJsonValue(uuid.toString(QUuid::WithoutBraces));
}

// Keeps an absent text apart from an empty one: absent is written as null, empty as "".
// optionalFromCell reverses this.
QJsonValue optionalCell(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue();
}

// A UUID cell with or without braces; null, unparsable and the null UUID
// all fail with `error`.
QUuid uuidFromCell(const QJsonValue& cell, const char* error)
{
    // toString gives an empty string for a cell that is not a string, and that parses to the null
    // UUID, so a cell of the wrong type fails here too.
    const QUuid uuid = QUuid::fromString(cell.toString());
    if (uuid.isNull())
        throwFormat(error);
    return uuid;
}

std::optional<QString> optionalFromCell(const QJsonValue& cell)
{
    if (cell.isNull())
        return std::nullopt;
    return cell.toString();
}

FavoritesImportData::FolderList readFolders(const QJsonValue& member)
{
    const JsonTableSaver table(member.toObject());
    // Cells are reached through column indexes looked up by name, so the reader does not depend on
    // the order of the columns in the file.
    const int uuidColumn = table.columnIndex(kUuid, QJsonValue::String);
    const int nameColumn = table.columnIndex(kName, QJsonValue::String);
    const int parentColumn = table.columnIndex(kParentUuid, QJsonValue::String);

    FavoritesImportData::FolderList folders;
    folders.reserve(static_cast<std::size_t>(table.rowCount()));
    for (int i = 0; i < table.rowCount(); ++i) {
        const QJsonArray row = table.row(i);
        auto folder = std::make_shared<FavoriteFolder>();
        folder->setUuid(uuidFromCell(JsonTableSaver::cell(row, uuidColumn), kBadFolderUuid));
        folder->setName(JsonTableSaver::cell(row, nameColumn).toString());
        const QJsonValue parent = JsonTableSaver::cell(row, parentColumn);
        // Only a null cell means a top-level folder. A parent that is present but unparsable fails
        // the file, so a damaged reference does not quietly move the folder to the top.
        if (!parent.isNull())
            folder->setParentUuid(uuidFromCell(parent, kBadParentUuid));
        folders.push_back(std::move(folder));
    }
    return folders;
}

FavoritesImportData::FavoriteList readFavorites(const QJsonValue& member)
{
    const JsonTableSaver table(member.toObject());
    const int uuidColumn = table.columnIndex(kUuid, QJsonValue::String);
    const int catalogColumn = table.columnIndex(kCatalogUuid, QJsonValue::String);
    const int bookColumn = table.columnIndex(kBookId, QJsonValue::Double);
    const int languageColumn = table.columnIndex(kLanguage, QJsonValue::String);
    const int startColumn = table.columnIndex(kStart, QJsonValue::Object);
    const int endColumn = table.columnIndex(kEnd, QJsonValue::Object);
    const int titleColumn = table.columnIndex(kTitle, QJsonValue::String);
    const int noteColumn = table.columnIndex(kNote, QJsonValue::String);
    const int textColumn = table.columnIndex(kFavoriteText, QJsonValue::String);

    FavoritesImportData::FavoriteList favorites;
    favorites.reserve(static_cast<std::size_t>(table.rowCount()));
    for (int i = 0; i < table.rowCount(); ++i) {
        const QJsonArray row = table.row(i);
        auto favorite = std::make_shared<Favorite>();
        favorite->setUuid(uuidFromCell(JsonTableSaver::cell(row, uuidColumn), kBadFavoriteUuid));
        const QJsonValue folder = JsonTableSaver::cell(row, catalogColumn);
        // As with a folder's parent, null means no folder, while a value that does not parse is an
        // error.
        if (!folder.isNull())
            favorite->setCatalogUuid(uuidFromCell(folder, kBadFolderOfFavorite));
        // toInt yields 0 for a cell that is not a whole number, 12.5 for instance, and the check
        // below then refuses the row.
        favorite->setBookId(JsonTableSaver::cell(row, bookColumn).toInt());
        favorite->setLanguage(languageFromString(JsonTableSaver::cell(row, languageColumn).toString()));
        selectedPositionFromJson(JsonTableSaver::cell(row, startColumn), favorite->startSelectedPosition());
        selectedPositionFromJson(JsonTableSaver::cell(row, endColumn), favorite->endSelectedPosition());
        // The title is read as plain text, so a null cell becomes an empty title, while a null
        // note or quoted text stays absent.
        favorite->setTitle(JsonTableSaver::cell(row, titleColumn).toString());
        favorite->setNote(optionalFromCell(JsonTableSaver::cell(row, noteColumn)));
        favorite->setFavoriteText(optionalFromCell(JsonTableSaver::cell(row, textColumn)));
        // One bad row throws and with it the rows already read are discarded: a file is not taken
        // in part.
        if (favorite->bookId() == 0 || favorite->language() == TarnolixConstants::InvalidLanguage)
            throwFormat(kBadBookOrLanguage);
        favorites.push_back(std::move(favorite));
    }
    return favorites;
}

// The parts of the record that were never loaded, as the database's
// column mask.
TarnolixDB::FavoriteColumns missingParts(const Favorite& favorite)
{
    TarnolixDB::FavoriteColumns mask = 0;
    // One flag stands for the slugs of both ends, so lacking either one asks for both.
    if (!favorite.startSelectedPosition().sectionSlug() || !favorite.endSelectedPosition().sectionSlug())
        mask |= TarnolixDB::FavoriteSectionSlugs;
    if (!favorite.title())
        mask |= TarnolixDB::FavoriteTitle;
    if (!favorite.note())
        mask |= TarnolixDB::FavoriteNote;
    if (!favorite.favoriteText())
        mask |= TarnolixDB::FavoriteQuotedText;
    return mask;
}

} // namespace

FavoritesImportData::FavoritesImportData(FolderList folders, FavoriteList favorites)
    : folders(std::move(folders)), favorites(std::move(favorites))
{
}

std::shared_ptr<FavoritesImportData> FavoritesImportData::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(tr("Не удалось открыть файл \"%1\". Ошибка: %2").arg(path, file.errorString()));
    // A file that is not regular may report no size: the read is bounded too.
    QByteArray bytes;
    // The reported size is checked first to avoid reading a large file at all. Asking for one byte
    // over the limit then shows an excess: a result of kMaxFileSize + 1 bytes is too long, while
    // one of exactly kMaxFileSize is accepted.
    if (file.size() <= kMaxFileSize)
        bytes = file.read(kMaxFileSize + 1);
    if (file.size() > kMaxFileSize || bytes.size() > kMaxFileSize) {
        qWarning("FavoritesImportData::read: \"%s\" holds more than %lld bytes", qUtf8Printable(path),
                 static_cast<long long>(kMaxFileSize));
        throwFormat(kBadFormat);
    }
    // read returns the bytes it got even when it stopped on an error, so without this check a
    // partial read would go on to the parser.
    if (file.error() != QFileDevice::NoError)
        throw Exception(tr("Не удалось открыть файл \"%1\". Ошибка: %2").arg(path, file.errorString()));
    return fromJson(bytes, path);
}

std::shared_ptr<FavoritesImportData> FavoritesImportData::fromJson(const QByteArray& json, const QString& path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // `path` serves only the messages; the data comes from `json` alone.
    if (error.error != QJsonParseError::NoError)
        throw Exception(tr("Не удалось распарсить файл \"%1\". Ошибка: %2").arg(path, error.errorString()));
    if (!document.isObject())
        throwFormat(kBadFormat);
    const QJsonObject root = document.object();

    const auto folderMember = root.constFind(kFolderTable);
    FolderList folders;
    // A table that is present is read before the missing ones are reported, so a bad UUID in it is
    // named by its own code even if the other table is absent.
    if (folderMember != root.constEnd())
        folders = readFolders(*folderMember);
    const auto favoriteMember = root.constFind(kFavoriteTable);
    FavoriteList favorites;
    if (favoriteMember != root.constEnd())
        favorites = readFavorites(*favoriteMember);
    // Both tables must be there, though either may have no rows; toJson accordingly writes both
    // each time.
    if (folderMember == root.constEnd() || favoriteMember == root.constEnd()) {
        qWarning("ERROR 0xF9612473");
        throwFormat(kBadFormat);
    }
    return std::make_shared<FavoritesImportData>(std::move(folders), std::move(favorites));
}

QByteArray FavoritesImportData::toJson() const
{
    JsonTableSaver folderTable;
    folderTable.addColumn(kUuid, QJsonValue::String);
    folderTable.addColumn(kName, QJsonValue::String);
    folderTable.addColumn(kParentUuid, QJsonValue::String);
    for (const auto& folder : folders)
        folderTable.addRow({uuidCell(folder->uuid()), folder->name(), uuidCell(folder->parentUuid())});

    JsonTableSaver favoriteTable;
    favoriteTable.addColumn(kUuid, QJsonValue::String);
    favoriteTable.addColumn(kCatalogUuid, QJsonValue::String);
    favoriteTable.addColumn(kBookId, QJsonValue::Double);
    favoriteTable.addColumn(kLanguage, QJsonValue::String);
    favoriteTable.addColumn(kStart, QJsonValue::Object);
    favoriteTable.addColumn(kEnd, QJsonValue::Object);
    favoriteTable.addColumn(kTitle, QJsonValue::String);
    favoriteTable.addColumn(kNote, QJsonValue::String);
    favoriteTable.addColumn(kFavoriteText, QJsonValue::String);
    for (const auto& favorite : favorites) {
        // Nine cells in the order of the nine columns. An absent title is written as an empty
        // string, unlike note and quoted text, which are written as null.
        favoriteTable.addRow({uuidCell(favorite->uuid()), uuidCell(favorite->catalogUuid()), favorite->bookId(),
                              languageToString(favorite->language()),
                              selectedPositionToJson(favorite->startSelectedPosition()),
                              selectedPositionToJson(favorite->endSelectedPosition()),
                              favorite->title().value_or(QString()), optionalCell(favorite->note()),
                              optionalCell(favorite->favoriteText())});
    }

    // Compact output leaves out the indentation and line breaks, which keeps the file smaller and
    // the reader does not need.
    const QJsonObject root{{kFolderTable, folderTable.toJson()}, {kFavoriteTable, favoriteTable.toJson()}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void FavoritesImportData::write(const std::shared_ptr<TarnolixDB>& db, const QString& path)
{
    // The favorites that lack parts, by the parts they lack: one read
    // completes hundreds of them.
    std::map<TarnolixDB::FavoriteColumns, std::vector<Favorite*>> incomplete;
    for (const auto& favorite : favorites) {
        if (const TarnolixDB::FavoriteColumns missing = missingParts(*favorite))
            incomplete[missing].push_back(favorite.get());
    }
    // A connection is needed only if something is missing: a complete set can be written with a
    // null `db`.
    if (!incomplete.empty() && !db)
        throw Exception("FavoritesImportData::write: no library connection to complete a favorite");
    for (const auto& [missing, group] : incomplete)
        db->selectFavoritesFields(group, missing);
    // Built whole before the file is touched.
    const QByteArray bytes = toJson();

    // Written beside the file and moved over it only once complete: a
    // failure keeps the reader's old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(tr("Не удалось открыть файл \"%1\" для записи. Ошибка: %2").arg(path, file.errorString()));
    // Qt's commit misses a short write that only its closing flush meets
    // (a full disk) and would put a truncated file in place: each write is
    // checked here.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The message is taken before cancelWriting, so the later call cannot affect the text the
        // reader gets.
        const QString error = file.errorString();
        // Marks the save as abandoned, so the temporary file is discarded and the file at `path`
        // stays as it was.
        file.cancelWriting();
        throw Exception(tr("Не удалось записать файл \"%1\". Ошибка: %2").arg(path, error));
    }
    // The rename happens here, so it can still fail after all bytes were written; the caller must
    // not report success before this returns.
    if (!file.commit())
        throw Exception(tr("Не удалось записать файл \"%1\". Ошибка: %2").arg(path, file.errorString()));
}
