/*
 * Reads the section tree of books and the packed texts of sections from tables chosen per language
 * by languageTable(). The statements share sectionColumns() and sectionOrder(), and the helpers at
 * the top turn their rows into BookSection and BookPart objects. Queries run in one of three ways:
 * once through execSql(), kept prepared through execPrepared(), or read in place for opening a
 * book or a section. Lookups of a single row report a missing row with DBNotFound, unless
 * selectParentSection() is given a found flag, while list queries return an empty container when
 * nothing matches.
 */
#include "database/TarnolixDB.h"

#include "core/Exception.h"
#include "database/BookTables.h"
#include "database/TarnolixDBNames.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <map>

using tarnolixdb::languageTable;
using booktables::sectionColumns;
using booktables::sectionOrder;

namespace {

// A row of sectionColumns() through the row's text and integer readers.
template <typename Text, typename Integer>
std::shared_ptr<BookSection> sectionFrom(const Text& text, const Integer& integer)
{
    auto section = std::make_shared<BookSection>();
    // The positions 0 to 12 follow the column order of sectionColumns(). A column moved or
    // inserted there must be moved here too, or fields silently take each other's values.
    section->code = text(0);
    section->parentCode = text(1);
    section->left = integer(2);
    section->right = integer(3);
    section->depth = integer(4);
    section->index = integer(5);
    section->slug = text(6);
    section->name = text(7);
    section->numberCodeSection = integer(8);
    section->numberCodeChapter = integer(9);
    section->numberCodePoem = integer(10);
    section->numberOtherPoems = integer(11);
    section->title = text(12);
    return section;
}

std::shared_ptr<BookSection> sectionFromRow(const QSqlQuery& q)
{
    // A NULL column becomes an empty string or 0, so a top-level section, whose parentCode is
    // NULL, comes out with an empty parentCode. That is the same form parentFilter() expects.
    return sectionFrom([&q](int column) { return q.value(column).toString(); },
                       [&q](int column) { return q.value(column).toInt(); });
}

std::shared_ptr<BookSection> sectionFromRow(const SQLiteDatabase::InPlaceRow& row)
{
    // Shares sectionFrom() with the QSqlQuery overload, so both ways of reading keep a single
    // mapping of columns to fields.
    return sectionFrom([&row](int column) { return row.text(column); },
                       [&row](int column) { return row.integer(column); });
}

// Takes an executed query that still stands before its first row, and reads it to the end; a row
// already stepped over would be lost.
std::vector<std::shared_ptr<BookSection>> readSections(QSqlQuery& q)
{
    std::vector<std::shared_ptr<BookSection>> sections;
    while (q.next())
        sections.push_back(sectionFromRow(q));
    return sections;
}

// Collects column 0 of every remaining row, so the statement must select the wanted text first. It
// also serves directly as the row reader of execPrepared().
std::vector<QString> readStrings(QSqlQuery& q)
{
    std::vector<QString> strings;
    while (q.next())
        strings.push_back(q.value(0).toString());
    return strings;
}

// " AND parentCode IS NULL" for the top level, else "=?" with the code bound.
QString parentFilter(const QString& parentCode, QVariantList& values)
{
    // In SQL a comparison with NULL using "=" is never true, so top-level sections need IS NULL
    // and no bound value.
    if (parentCode.isEmpty())
        return QStringLiteral(" AND parentCode IS NULL");
    // The code goes to the end of values, so the caller must already have added the values of all
    // earlier placeholders. For a child lookup the list becomes book id, then parent code.
    values << parentCode;
    return QStringLiteral(" AND parentCode=?");
}

// Throws for a language outside the library.
QString sectionsStatement(TarnolixConstants::Language language)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE bookId=?").arg(sectionColumns(), languageTable("BookSections", language))
         + sectionOrder();
}

// Throws for a language outside the library.
QString partStatement(TarnolixConstants::Language language)
{
    // selectBookPart() reads title as column 0 and data as column 1, so this order is fixed.
    return QStringLiteral("SELECT title, data FROM %1 WHERE sectionCode=?").arg(languageTable("BookParts", language));
}

// The packed data must stand right after the title. selectBookParts() selects sectionCode, title,
// data and passes 1, so the title comes from column 1 and the data from column 2.
std::shared_ptr<BookPart> partFromRow(const QSqlQuery& q, const QString& code, int titleColumn)
{
    auto part = std::make_shared<BookPart>();
    part->sectionCode = code;
    part->title = q.value(titleColumn).toString();
    part->entities =
        TarnolixDB::bookEntitiesFromBytes(TarnolixDB::unpackBookPart(q.value(titleColumn + 1).toByteArray()));
    return part;
}

} // namespace

// Returns the section together with its book id, which has no field in sectionFrom() and is taken
// from the same row at kSectionBookIdColumn.
std::pair<std::shared_ptr<BookSection>, int> TarnolixDB::selectBookSection(const QString& code,
                                                                           TarnolixConstants::Language language)
{
    // Kept prepared: an import looks up every position's section.
    return execPrepared(
        QStringLiteral("SELECT %1 FROM %2 WHERE code=?").arg(sectionColumns(), languageTable("BookSections", language)),
        QVariantList{code}, [&](QSqlQuery& q) -> std::pair<std::shared_ptr<BookSection>, int> {
            if (!q.next())
                throw DBNotFound(QString::fromLatin1(kBookSectionNotFound).arg(code).arg(static_cast<int>(language)));
            return {sectionFromRow(q), q.value(booktables::kSectionBookIdColumn).toInt()};
        });
}

// An empty result means that the section exists at the top level. A caller that must tell this
// from a missing section passes found, which is then set on both paths and replaces the exception;
// without it a missing section throws.
QString TarnolixDB::selectParentSection(const QString& code, TarnolixConstants::Language language, bool* found)
{
    QSqlQuery q =
        execSql(QStringLiteral("SELECT parentCode FROM %1 WHERE code=?").arg(languageTable("BookSections", language)),
                QVariantList{code});
    if (!q.next()) {
        if (found) {
            *found = false;
            return QString();
        }
        throw DBNotFound(QString::fromLatin1(kParentSectionNotFound).arg(code).arg(static_cast<int>(language)));
    }
    if (found)
        *found = true;
    return q.value(0).toString();
}

// Finds the book from the section code alone, for callers that don't know the book id yet.
int TarnolixDB::selectSectionBookId(const QString& code, TarnolixConstants::Language language)
{
    QSqlQuery q =
        execSql(QStringLiteral("SELECT bookId FROM %1 WHERE code=?").arg(languageTable("BookSections", language)),
                QVariantList{code});
    if (!q.next())
        throw DBNotFound(kSectionBookIdNotFound);
    return q.value(0).toInt();
}

// Two failures are kept apart: no such section in this book throws DBNotFound, while a section
// whose slug is NULL or empty throws a plain Exception.
QString TarnolixDB::selectSectionSlug(int bookId, TarnolixConstants::Language language, const QString& code)
{
    QSqlQuery q = execSql(
        QStringLiteral("SELECT slug FROM %1 WHERE bookId=? AND code=?").arg(languageTable("BookSections", language)),
        QVariantList{bookId, code});
    if (!q.next())
        throw DBNotFound(tarnolixdb::translated("Раздел книги не найден!(0x89742577)"));
    const QString slug = q.value(0).toString();
    if (slug.isEmpty())
        throw Exception("ERROR 0xB4794175: section slug is empty");
    return slug;
}

// Several sections of a book may share a slug, so all matching codes are returned, in no set
// order; no match gives an empty vector.
std::vector<QString> TarnolixDB::selectSectionCodesBySlug(int bookId, TarnolixConstants::Language language,
                                                          const QString& slug)
{
    std::vector<QString> codes = execPrepared(
        QStringLiteral("SELECT code FROM %1 WHERE bookId=? AND slug=?").arg(languageTable("BookSections", language)),
        QVariantList{bookId, slug}, readStrings);
    // An empty code can't stand for a section: parentFilter() would take it as the top level.
    for (const QString& code : codes) {
        if (code.isEmpty())
            throw Exception("ERROR 0xF4579457");
    }
    return codes;
}

// Lists the codes in the same order in which selectBookSections() returns the sections, since both
// end with sectionOrder().
std::vector<QString> TarnolixDB::selectBookSectionCodes(int bookId, TarnolixConstants::Language language)
{
    QSqlQuery q =
        execSql(QStringLiteral("SELECT code FROM %1 WHERE bookId=?").arg(languageTable("BookSections", language)) +
                    sectionOrder(),
                QVariantList{bookId});
    return readStrings(q);
}

// The statement has no ORDER BY, so callers can't rely on the order of the pairs.
std::vector<std::pair<QString, QString>> TarnolixDB::selectSectionCodesAndSlugs(int bookId,
                                                                                TarnolixConstants::Language language)
{
    QSqlQuery q =
        execSql(QStringLiteral("SELECT code, slug FROM %1 WHERE bookId=?").arg(languageTable("BookSections", language)),
                QVariantList{bookId});
    std::vector<std::pair<QString, QString>> pairs;
    while (q.next())
        pairs.emplace_back(q.value(0).toString(), q.value(1).toString());
    return pairs;
}

// An empty parentCode lists the top-level sections of the book. Unlike selectChildSections(), this
// sets no order on the result.
std::vector<QString> TarnolixDB::selectChildSectionCodes(int bookId, TarnolixConstants::Language language,
                                                         const QString& parentCode)
{
    // The book id goes in first because its placeholder precedes the one parentFilter() may add.
    QVariantList values{bookId};
    const QString sql =
        QStringLiteral("SELECT code FROM %1 WHERE bookId=?").arg(languageTable("BookSections", language)) +
        parentFilter(parentCode, values);
    QSqlQuery q = execSql(sql, values);
    return readStrings(q);
}

int TarnolixDB::selectChildSectionsCount(int bookId, TarnolixConstants::Language language, const QString& parentCode)
{
    // The catalogue counts every node it shows: kept prepared.
    QVariantList values{bookId};
    // The book id and parent code are bound, not written into the text, so for one language only
    // two texts arise: one for the top level and one for a given parent. This keeps the number of
    // prepared statements small.
    const QString sql =
        QStringLiteral("SELECT count(*) FROM %1 WHERE bookId=?").arg(languageTable("BookSections", language)) +
        parentFilter(parentCode, values);
    return execPrepared(sql, values, [](QSqlQuery& q) {
        // count(*) yields one row even when nothing matches, so a parent without children gives 0
        // and a missing row is an error.
        if (!q.next())
            throw Exception("ERROR 0x88975269");
        return q.value(0).toInt();
    });
}

int TarnolixDB::selectChildSectionsCountInCodes(int bookId, TarnolixConstants::Language language,
                                                const QString& parentCode, const QStringList& codes)
{
    // No codes means no children to count, so 0 is returned before an empty IN() is built.
    // selectChildSectionsInCodes() throws for the same input.
    if (codes.isEmpty())
        return 0;
    QVariantList values{bookId};
    QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE bookId=?").arg(languageTable("BookSections", language)) +
                  parentFilter(parentCode, values) + QStringLiteral(" AND code IN(");
    // Runs after parentFilter(), so whatever it adds to values follows the book id and the parent
    // code, just as its text follows theirs.
    appendQuotedStringList(sql, codes, values);
    sql += QLatin1Char(')');
    QSqlQuery q = execSql(sql, values);
    if (!q.next())
        throw Exception("ERROR 0x88975269");
    return q.value(0).toInt();
}

std::vector<std::shared_ptr<BookSection>> TarnolixDB::selectBookSections(int bookId,
                                                                         TarnolixConstants::Language language)
{
    // Opening a book reads its whole section list: the statement is kept
    // prepared on the connection and the rows read where SQLite holds them.
    static const std::map<TarnolixConstants::Language, QString> statements = [] {
        // Runs on the first call only; C++ initialises a static local once even if several threads
        // arrive together, and the map is only read afterwards.
        std::map<TarnolixConstants::Language, QString> texts;
        for (const TarnolixConstants::Language each : languageList())
            texts.emplace(each, sectionsStatement(each));
        return texts;
    }();
    // A language that languageList() doesn't hold isn't in the map; its statement is then built on
    // the spot, which throws for a language outside the library.
    const auto statement = statements.find(language);
    std::vector<std::shared_ptr<BookSection>> sections;
    // The book id is passed as decimal text, 12 as "12", where the other queries bind an integer.
    readAllInPlace(statement != statements.end() ? statement->second : sectionsStatement(language),
                   QString::number(bookId), [&](const InPlaceRow& row) { sections.push_back(sectionFromRow(row)); });
    return sections;
}

std::vector<std::shared_ptr<BookSection>>
TarnolixDB::selectChildSections(int bookId, TarnolixConstants::Language language, const QString& parentCode)
{
    // Read for every node the catalogue opens: kept prepared.
    QVariantList values{bookId};
    // The order clause must come last, after the parent condition. As in
    // selectChildSectionsCount(), only the language and the choice between top level and parent
    // change the text.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE bookId=?")
                            .arg(sectionColumns(), languageTable("BookSections", language)) +
                        parentFilter(parentCode, values) + sectionOrder();
    return execPrepared(sql, values, [](QSqlQuery& q) { return readSections(q); });
}

// Returns those children of parentCode whose code is also in codes, in section order and not in
// the order of codes. The list must not be empty, so callers test it first or handle the
// exception.
std::vector<std::shared_ptr<BookSection>> TarnolixDB::selectChildSectionsInCodes(int bookId,
                                                                                 TarnolixConstants::Language language,
                                                                                 const QString& parentCode,
                                                                                 const QStringList& codes)
{
    QVariantList values{bookId};
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE bookId=?")
                      .arg(sectionColumns(), languageTable("BookSections", language)) +
                  parentFilter(parentCode, values) + QStringLiteral(" AND code IN(");
    appendQuotedStringList(sql, codes,
                           values); // throws "ids is empty(2)" for no codes
    sql += QLatin1Char(')') + sectionOrder();
    QSqlQuery q = execSql(sql, values);
    return readSections(q);
}

// Reads the sections of all books in one pass, keyed by book id. A book without sections has no
// entry, so look it up with find() and don't expect an empty vector to be there.
std::unordered_map<int, std::vector<std::shared_ptr<BookSection>>>
TarnolixDB::selectAllSections(TarnolixConstants::Language language)
{
    // Sorting by bookId first puts each book's rows together, and the index and left columns then
    // set the order inside its vector.
    QSqlQuery q = execSql(QStringLiteral("SELECT %1 FROM %2 ORDER BY bookId ASC, [index] ASC, [left] ASC")
                              .arg(sectionColumns(), languageTable("BookSections", language)),
                          true);
    std::unordered_map<int, std::vector<std::shared_ptr<BookSection>>> sections;
    // Adding keys to an unordered_map may rehash it but never moves its elements, so this pointer
    // stays valid as the map grows.
    std::vector<std::shared_ptr<BookSection>>* current = nullptr;
    int currentBookId = 0;
    // Rows come grouped by book: look the map up only when the book changes.
    while (q.next()) {
        const int bookId = q.value(booktables::kSectionBookIdColumn).toInt();
        // The null test makes the first row look up its vector even if its book id is 0, the
        // starting value of currentBookId. Rows with book ids 3, 3, 7 need two lookups, for the
        // first 3 and for the 7.
        if (!current || bookId != currentBookId) {
            current = &sections[bookId];
            currentBookId = bookId;
        }
        current->push_back(sectionFromRow(q));
    }
    return sections;
}

// Reads one section's title and text. The code both selects the row and is stored in the part, so
// the statement needn't select it.
std::shared_ptr<BookPart> TarnolixDB::selectBookPart(const QString& code, TarnolixConstants::Language language)
{
    // Opening a section runs this more than anything else: its statement text
    // is made once per language, the statement kept prepared on the
    // connection, and the packed text unpacked where SQLite holds it.
    static const std::map<TarnolixConstants::Language, QString> statements = [] {
        std::map<TarnolixConstants::Language, QString> texts;
        for (const TarnolixConstants::Language each : languageList())
            texts.emplace(each, partStatement(each));
        return texts;
    }();
    const auto statement = statements.find(language);
    // The fallback covers a language absent from the map, as in selectBookSections().
    return readInPlace(statement != statements.end() ? statement->second : partStatement(language), code,
                       [&](const InPlaceRow& row) {
                           // The reader is also called when no row matched, so found() must be
                           // tested before a column is touched.
                           if (!row.found()) {
                               qDebug("Book part not found by code: %s", qUtf8Printable(code));
                               throw DBNotFound(tarnolixdb::translated("Раздел книги не найден!"));
                           }
                           auto part = std::make_shared<BookPart>();
                           part->sectionCode = code;
                           part->title = row.text(0);
                           // The packed bytes may contain zeros, so their length comes from blob()
                           // through size and not from a terminator. Unpacking happens inside this
                           // callback, while the row is still at hand.
                           int size = 0;
                           const char* data = row.blob(1, size);
                           part->entities = bookEntitiesFromBytes(unpackBookPart(data, size));
                           return part;
                       });
}

// Parts are tied to a book only through their section, hence the join. A section without a part
// gives no entry, and with no ORDER BY the parts come in no set order; match them to sections by
// sectionCode.
std::vector<std::shared_ptr<BookPart>> TarnolixDB::selectBookParts(int bookId, TarnolixConstants::Language language)
{
    QSqlQuery q = execSql(QStringLiteral("SELECT p.sectionCode, p.title, p.data "
                                         "FROM %1 AS p INNER JOIN %2 AS s "
                                         "ON s.bookId=? AND p.sectionCode=s.code")
                              .arg(languageTable("BookParts", language), languageTable("BookSections", language)),
                          QVariantList{bookId});
    std::vector<std::shared_ptr<BookPart>> parts;
    while (q.next())
        parts.push_back(partFromRow(q, q.value(0).toString(), 1));
    return parts;
}
