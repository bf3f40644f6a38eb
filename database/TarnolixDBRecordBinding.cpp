// Bindings of persons, favorites and journal items to prepared statements,
// and the readers of favorite rows.

#include "database/TarnolixDB.h"

#include "core/Exception.h"
#include "database/TarnolixDBNames.h"

#include <QSqlQuery>

using tarnolixdb::optionalIndexValue;
using tarnolixdb::optionalTextValue;

namespace {

// Keeps NULL apart from 0. Without the check a missing index would convert to 0 and look like a
// real one.
std::optional<quint64> indexFromColumn(const QSqlQuery& query, int column)
{
    const QVariant value = query.value(column);
    if (value.isNull())
        return std::nullopt;
    return value.toULongLong();
}

// NULL reads back as absent.
std::optional<QString> optionalTextColumn(const QSqlQuery& query, int column)
{
    const QVariant value = query.value(column);
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// Reads three neighbouring columns: section code, section index and offset. The section slug is
// not among them; it arrives through readFavoriteTextColumns when asked for.
void readPosition(const QSqlQuery& query, int firstColumn, SelectedPosition& position)
{
    position.setSectionCode(query.value(firstColumn).toString());
    position.setSectionIndex(indexFromColumn(query, firstColumn + 1));
    position.setOffset(query.value(firstColumn + 2).toInt());
}

// The prefix picks the end of the selection: start gives :startSectionSlug, :startSectionCode,
// :startSectionIndex and :startOffset, the column names of the Favorites table. Unlike
// readPosition, this handles the slug too.
void bindPosition(QSqlQuery& query, const QString& prefix, const SelectedPosition& position)
{
    query.bindValue(QLatin1Char(':') + prefix + QStringLiteral("SectionSlug"),
                    optionalTextValue(position.sectionSlug()));
    query.bindValue(QLatin1Char(':') + prefix + QStringLiteral("SectionCode"), position.sectionCode());
    query.bindValue(QLatin1Char(':') + prefix + QStringLiteral("SectionIndex"),
                    optionalIndexValue(position.sectionIndex()));
    query.bindValue(QLatin1Char(':') + prefix + QStringLiteral("Offset"), position.offset());
}

// Ties one flag to the SQL columns it stands for. A flag may cover several columns, as the slug
// flag does with its start and end.
struct TextColumns
{
    TarnolixDB::FavoriteColumn bit;
    const char* columns;
};

// The order here is the order of columns in the SELECT, and readFavoriteTextColumns reads by
// position in that same order. A new or moved entry needs the same change there, or texts end up
// in the wrong fields.
const TextColumns kTextColumns[] = {
    {TarnolixDB::FavoriteSectionSlugs, "startSectionSlug,endSectionSlug"},
    {TarnolixDB::FavoriteTitle, "title"},
    {TarnolixDB::FavoriteNote, "note"},
    {TarnolixDB::FavoriteQuotedText, "favoriteText"},
};

} // namespace

// Sets every placeholder of the statement in insertPersons, so a query reused over a list carries
// nothing over from the previous person.
void TarnolixDB::bindPerson(QSqlQuery& query, const Person& person)
{
    query.bindValue(QStringLiteral(":id"), person.id);
    query.bindValue(QStringLiteral(":birthdayDay"), person.birthdayDay);
    query.bindValue(QStringLiteral(":birthdayMonth"), person.birthdayMonth);
    query.bindValue(QStringLiteral(":birthdayYear"), person.birthdayYear);
    query.bindValue(QStringLiteral(":slug"), person.slug);
    query.bindValue(QStringLiteral(":photo"), person.photo);
    // A NULL would also hide the person from the role filters, since NULL LIKE any pattern is not
    // true.
    QString roles = QLatin1String(""); // never NULL: no role is an empty text
    // Roles a and b become "a;b;", in the order the set yields them. A person without a role set
    // is stored like one with an empty set.
    if (person.roles) {
        for (const QString& role : *person.roles)
            roles += role + QLatin1Char(';');
    }
    query.bindValue(QStringLiteral(":roles"), roles);
    bindPerLanguage(query, QStringLiteral("name"), person.name, false);
    bindPerLanguage(query, QStringLiteral("lastName"), person.lastName, false);
    bindPerLanguage(query, QStringLiteral("middleName"), person.middleName, false);
    bindPerLanguage(query, QStringLiteral("spiritalName"), person.spiritualName, false);
    // Derived from the same names as spiritalName, so the search key is rewritten whenever the
    // display name is. Letter filters and the exact-name search work on this column.
    bindPerLanguage(query, QStringLiteral("spiritalNameLC"), person.spiritualName, true);
    bindPerLanguage(query, QStringLiteral("description"), person.description, false);
}

// Both checks come before the first bind, so a refused favorite leaves the query's values
// untouched. Slugs are required because some readers do not load them, such as
// readFavoriteRowOfBook; without the check, storing such a favorite again could replace its slugs
// with NULL.
void TarnolixDB::bindFavorite(QSqlQuery& query, const Favorite& favorite)
{
    if (!favorite.startSelectedPosition().sectionSlug() || !favorite.endSelectedPosition().sectionSlug())
        throw Exception(QStringLiteral("Не удалось добавить избранное: ERROR 0xA7B41495"));
    // A row stored without a uuid could never be updated or deleted, and it
    // would fail every later read of the times of change.
    if (favorite.uuid().isNull())
        throw Exception(QStringLiteral("Не удалось добавить избранное: ERROR 0x93E0C25B"));
    query.bindValue(QStringLiteral(":uuid"), uuidToVariant(favorite.uuid()));
    // Unlike the favorite's own uuid, the catalog's uuid is not checked and may be null here.
    query.bindValue(QStringLiteral(":catalogUuid"), uuidToVariant(favorite.catalogUuid()));
    query.bindValue(QStringLiteral(":bookId"), favorite.bookId());
    query.bindValue(QStringLiteral(":language"), static_cast<int>(favorite.language()));
    bindPosition(query, QStringLiteral("start"), favorite.startSelectedPosition());
    bindPosition(query, QStringLiteral("end"), favorite.endSelectedPosition());
    query.bindValue(QStringLiteral(":title"), optionalTextValue(favorite.title()));
    query.bindValue(QStringLiteral(":note"), optionalTextValue(favorite.note()));
    query.bindValue(QStringLiteral(":favoriteText"), optionalTextValue(favorite.favoriteText()));
    query.bindValue(QStringLiteral(":timeOfChange"), favorite.timeOfChange());
}

// Fills the two placeholders of syncJournalUpsertStatement.
void TarnolixDB::bindSyncItem(QSqlQuery& query, const FavoritesSyncItem& item)
{
    query.bindValue(QStringLiteral(":itemUuid"), uuidToVariant(item.itemUuid()));
    query.bindValue(QStringLiteral(":action"), item.actionVariant());
}

// Extends a column list that may already have entries. For the title and note flags, "uuid"
// becomes "uuid,title,note" and an empty text becomes "title,note".
void TarnolixDB::appendFavoriteTextColumns(QString& sql, FavoriteColumns columns)
{
    for (const TextColumns& text : kTextColumns) {
        if (!(columns & text.bit))
            continue;
        // The comma goes in front of an entry and only when something precedes it, so the text
        // passed in must not end with a comma.
        if (!sql.isEmpty())
            sql += QLatin1Char(',');
        sql += QLatin1String(text.columns);
    }
}

// Must get the same flags that built the SELECT, and firstColumn must be where the text columns
// begin. Fields whose flag is not set are left as they are. With firstColumn 11 and the title and
// quoted-text flags, title is read from 11 and favoriteText from 12.
void TarnolixDB::readFavoriteTextColumns(const QSqlQuery& query, Favorite& favorite, FavoriteColumns columns,
                                         int firstColumn)
{
    // By position, in the order appendFavoriteTextColumns lays them out: a
    // look-up by name builds the whole record once per column and row.
    int column = firstColumn;
    // This flag takes up two columns, start before end, so the column number moves by two.
    if (columns & FavoriteSectionSlugs) {
        favorite.startSelectedPosition().setSectionSlug(optionalTextColumn(query, column++));
        favorite.endSelectedPosition().setSectionSlug(optionalTextColumn(query, column++));
    }
    if (columns & FavoriteTitle)
        favorite.setTitle(optionalTextColumn(query, column++));
    if (columns & FavoriteNote)
        favorite.setNote(optionalTextColumn(query, column++));
    if (columns & FavoriteQuotedText)
        favorite.setFavoriteText(optionalTextColumn(query, column++));
}

// Expects a fixed layout: uuid 0, catalogUuid 1, start position 2 to 4, end position 5 to 7,
// bookId 8, language 9, timeOfChange 10, then the optional texts from 11. A SELECT feeding this
// must keep that order.
TarnolixDB::FavoritePtr TarnolixDB::readFavoriteRow(const QSqlQuery& query, FavoriteColumns columns)
{
    auto favorite = std::make_shared<Favorite>();
    favorite->setUuid(uuidFromColumn(query, 0));
    favorite->setCatalogUuid(uuidFromColumn(query, 1));
    readPosition(query, 2, favorite->startSelectedPosition());
    readPosition(query, 5, favorite->endSelectedPosition());
    favorite->setBookId(query.value(8).toInt());
    favorite->setLanguage(static_cast<TarnolixConstants::Language>(query.value(9).toInt()));
    favorite->setTimeOfChange(query.value(10).toLongLong());
    readFavoriteTextColumns(query, *favorite, columns, 11);
    return favorite;
}

// For queries already limited to one book and language: those two come from the arguments, not the
// row, so timeOfChange is in column 8 here instead of 10. No slugs or other texts are read, and
// bindFavorite rejects a favorite whose slugs are missing.
TarnolixDB::FavoritePtr TarnolixDB::readFavoriteRowOfBook(const QSqlQuery& query, int bookId,
                                                          TarnolixConstants::Language language)
{
    auto favorite = std::make_shared<Favorite>();
    favorite->setUuid(uuidFromColumn(query, 0));
    favorite->setCatalogUuid(uuidFromColumn(query, 1));
    readPosition(query, 2, favorite->startSelectedPosition());
    readPosition(query, 5, favorite->endSelectedPosition());
    favorite->setBookId(bookId);
    favorite->setLanguage(language);
    favorite->setTimeOfChange(query.value(8).toLongLong());
    return favorite;
}
