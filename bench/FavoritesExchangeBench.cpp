// Exporting and importing favorites files over the generated library
// (tools/gen-library): 5,000 favorites in 200 folders over 100 books, and a
// set ten times as large (50,000 in 2,000 folders; --large sets the factor, 1
// leaves it out). Every favorite quotes the
// text its book shows; a tenth have no note.
//
// Export: the exporter collecting everything and writing the file (the
// reader waits for both), beside a bare export: prepared SELECTs of the same
// columns, the same JSON built with QJsonDocument, written through
// QSaveFile. Goal: ours at most 1.3 times the bare.
// Import: loading the exported file and importing it at the top level of a
// copy of the library without favorites, beside a bare import: QJsonDocument's
// parse, a prepared slug lookup per position, the same FavoritesValidator
// calls, prepared inserts of the rows and their journal rows in one
// transaction. Goal: ours at most 1.5 times the bare. Each round copies the
// library for both sides outside the timer; the sides take turns at going
// first, and a first round that warms the caches is not counted.
// Goals too: the two exports write the same bytes and the two imports the
// same number of rows, the set's, in every round.
//
//   bench_favoritesexchange [--plan books=N,sections=N,seed=N] [--rounds N] [--large FACTOR]

#include "bench/BenchSupport.h"
#include "bench/GeneratedLibrary.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "core/BookRecords.h"
#include "core/Exception.h"
#include "core/TarnolixText.h"
#include "database/DatabasePool.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesExporter.h"
#include "favorites/FavoritesImporter.h"
#include "favorites/FavoritesServices.h"
#include "favorites/FavoritesValidator.h"
#include "pages/HTMLCreator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <map>
#include <thread>

namespace {

using Language = TarnolixConstants::Language;
using FavoritePtr = std::shared_ptr<Favorite>;
using FolderPtr = std::shared_ptr<FavoriteFolder>;

// The plan has to supply at least kBooks books, or quotedFavorites() ends the run. --plan may
// change the seed and the sections freely, but not go below 100 books.
const char kDefaultPlan[] = "books=100,sections=100,seed=1";
constexpr int kBooks = 100;
// Shared out evenly: 5,000 over 100 books is 50 places a book. The count is a target, and
// quotedFavorites() accepts down to nine tenths of it.
constexpr int kFavorites = 5000;
constexpr int kFolders = 200;
constexpr int kLargeFactor = 10;

// Ends the process from any depth, lambdas and service callbacks included, so callers need no
// error path of their own. std::exit does not unwind the stack: locals of the calling functions
// are not destroyed.
[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "bench_favoritesexchange: %s\n", qUtf8Printable(text));
    std::exit(2);
}

void benchMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type >= QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

// What the favorites code under test asks for its database, helper and renderer, once main() has
// made it current. Nobody is there to read a message, so an error ends the run instead of letting
// a failed round be timed, and information is dropped.
class BenchServices final : public FavoritesServices
{
public:
    FavoriteHelper* favoriteHelper() override { return helper; }
    std::shared_ptr<TarnolixDB> guiDatabase() override { return db; }
    std::shared_ptr<const HTMLCreator> htmlCreator() override { return creator; }
    void postShowError(const QString& message) override { fail(message); }
    void showError(const QString& message) override { fail(message); }
    void showInformation(const QString&, const QString&) override {}

    // Not owned. It points at a helper on the stack of one import round, which sets it back to
    // null before that helper goes out of scope.
    FavoriteHelper* helper = nullptr;
    // Swapped for each side that needs it and null in between: a reference left here would keep a
    // finished round's connection open.
    std::shared_ptr<TarnolixDB> db;
    std::shared_ptr<const HTMLCreator> creator = std::make_shared<HTMLCreator>();
};

// Each call makes a new TarnolixDB, so a round starts on a connection no earlier round has used.
// The callers open it before starting their timer.
std::shared_ptr<TarnolixDB> openLibrary(const QString& path)
{
    auto db = std::make_shared<TarnolixDB>();
    openTarnolixDB(*db, path, 60000);
    return db;
}

void copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so the last round's target has to go first. The result is
    // not looked at because in the first round there is nothing to remove; a file that could not
    // be removed makes the copy below fail.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

// Favorites of the first books of the library, each a third into a section
// with a unique slug, quoting up to 30 characters exactly as the validator
// renders them. Folders: a fifth at the top, the rest four to a top folder.
struct FavoriteSet
{
    // Top folders come first, so a folder's parent stands before it in the list. Favorites name
    // their folder by uuid, not by position.
    std::vector<FolderPtr> folders;
    std::vector<FavoritePtr> favorites;
};

// Walks books, their editions and their sections, and makes at most one favorite per section until
// the edition's share is reached. A section that cannot give a quotation the validator accepts is
// passed over, so the result may be shorter than count.
std::vector<FavoritePtr> quotedFavorites(const std::shared_ptr<TarnolixDB>& db, int count)
{
    QSqlQuery books(db->sqlDatabase());
    books.exec(QStringLiteral("SELECT id FROM BookBase ORDER BY id LIMIT %1").arg(kBooks));
    std::vector<int> bookIds;
    while (books.next())
        bookIds.push_back(books.value(0).toInt());
    if (int(bookIds.size()) < kBooks)
        fail(QStringLiteral("the library has %1 books, %2 needed").arg(bookIds.size()).arg(kBooks));

    const HTMLCreator creator;
    FavoritesValidator validator(db);
    std::vector<FavoritePtr> favorites;
    // With 5,000 places and 100 books this is 50. A book with two editions gives 25 from each;
    // were the share 51, the first edition would take the odd one, 26 and 25.
    const int perBook = count / kBooks;
    for (std::size_t b = 0; b < bookIds.size(); ++b) {
        const int bookId = bookIds[b];
        // Whether a book has an edition in a language is found by asking for it: DBNotFound means
        // no. A book with neither leaves the list empty, and the loop that divides by its size is
        // not entered.
        std::vector<Language> editions;
        for (const Language language : {TarnolixConstants::Russian, TarnolixConstants::English}) {
            try {
                db->selectBookInfo(bookId, language);
                editions.push_back(language);
            } catch (const DBNotFound&) {
            }
        }
        for (std::size_t e = 0; e < editions.size(); ++e) {
            const Language language = editions[e];
            // The validator works on one book and language at a time, so init() comes before
            // getFavoriteText() and check(). An edition it refuses is skipped, and its share is
            // not handed to the other one.
            if (!validator.init(bookId, language))
                continue;
            const auto info = db->selectBookInfo(bookId, language);
            const auto slugs = db->selectSectionCodesAndSlugs(bookId, language);
            // The book's share, split between its editions.
            const int wanted = perBook / int(editions.size()) + (e == 0 ? perBook % int(editions.size()) : 0);
            int made = 0;
            for (std::size_t s = 0; s < slugs.size() && made < wanted; ++s) {
                const auto& [code, slug] = slugs[s];
                // The file names a section by slug alone, and the import looks it up by that. A
                // slug shared by two sections could bring the favorite back in the wrong one, so
                // only a slug with exactly one match is used.
                if (db->selectSectionCodesBySlug(bookId, language, slug).size() != 1)
                    continue;
                auto favorite = std::make_shared<Favorite>();
                favorite->setUuid(QUuid::createUuid());
                favorite->setBookId(bookId);
                favorite->setLanguage(language);
                // Both ends get the same slug: the quotation stays inside one section.
                favorite->startSelectedPosition().setSectionSlug(slug);
                favorite->endSelectedPosition().setSectionSlug(slug);
                // Only uuid, book, language and slugs are set so far, so the slugs have to come
                // before this call. The offsets wait until the length of the rendered text is
                // known.
                FavoritesValidator::restorePositions(*db, *favorite);
                BookSectionItem item;
                item.section = db->selectBookSection(code, language).first;
                try {
                    item.part = db->selectBookPart(code, language);
                } catch (const Exception&) {
                    continue; // a heading without text of its own
                }
                const QString html = creator.getBookSections(info, item, nullptr);
                // The position of the end of the html, taken as the section's length in the units
                // the offsets use.
                const int visible = TarnolixText::getAbsolutePosition(html, html.size());
                // With 12 as the least, a third is at least 4, so no quotation is shorter than
                // four characters.
                if (visible < 12)
                    continue;
                favorite->startSelectedPosition().setOffset(visible / 3);
                // For a length of 300 the quotation runs from 100 to 130; for 60 it runs from 20
                // to 40. The end never passes two thirds of the section.
                favorite->endSelectedPosition().setOffset(visible / 3 + qMin(30, visible / 3));
                const QStringList fragments = validator.getFavoriteText(*favorite);
                // A favorite stores one text, so a selection rendered as several fragments, or
                // none, is not used.
                if (fragments.size() != 1)
                    continue;
                favorite->setFavoriteText(TarnolixText::getClearText(fragments.front(), fragments.front().size()));
                // The same check runs again in bareImport(), where a refusal ends the benchmark. A
                // place that would fail there is dropped here, before anything is timed.
                if (favorite->favoriteText()->isEmpty() || !validator.check(*favorite))
                    continue;
                favorites.push_back(favorite);
                ++made;
            }
        }
    }
    // For 5,000 the floor is 4,500. Below it the printed timings would belong to a set much
    // smaller than the one described.
    if (int(favorites.size()) < count * 9 / 10)
        fail(QStringLiteral("only %1 favorites could be placed").arg(favorites.size()));
    return favorites;
}

// Scales the set without new quotations: folders are multiplied by factor and every quoted place
// is copied factor times, each copy with its own uuid, folder, title and time. The quoted
// favorites are left unchanged, so the same list serves both sizes.
FavoriteSet makeSet(const std::vector<FavoritePtr>& quoted, int factor)
{
    FavoriteSet set;
    const int folders = kFolders * factor;
    // Factor 1 gives 200 folders, 40 of them at the top; the other 160 fall four to each.
    const int tops = folders / 5;
    for (int i = 0; i < folders; ++i) {
        auto folder = std::make_shared<FavoriteFolder>();
        folder->setUuid(QUuid::createUuid());
        // Folder 40 goes under folder 0, folder 79 under 39, folder 80 under 0 again. The parent's
        // index is always below tops, so it is already in the list when it is read.
        if (i >= tops)
            folder->setParentUuid(set.folders[std::size_t(i % tops)]->uuid());
        folder->setName(QStringLiteral("Папка %1").arg(i + 1));
        folder->setTimeOfChange(1000 + i);
        set.folders.push_back(folder);
    }
    int n = 0;
    for (int copy = 0; copy < factor; ++copy) {
        for (const FavoritePtr& base : quoted) {
            auto favorite = std::make_shared<Favorite>(*base);
            favorite->setUuid(QUuid::createUuid());
            // One in eleven at the top level.
            const int slot = n % (folders + folders / 10);
            // With 200 folders n runs through 220 slots: 0 to 199 name a folder, and 200 to 219
            // leave the catalog uuid null, which is 20 of 220 at the top level.
            if (slot < folders)
                favorite->setCatalogUuid(set.folders[std::size_t(slot)]->uuid());
            favorite->setTitle(QStringLiteral("Закладка %1").arg(n + 1));
            // Every tenth favorite, from the first on, keeps no note, so both exports and both
            // imports also meet a null in that column.
            if (n % 10 != 0)
                favorite->setNote(QStringLiteral("Заметка к закладке %1").arg(n + 1));
            favorite->setTimeOfChange(2000 + n);
            set.favorites.push_back(favorite);
            ++n;
        }
    }
    return set;
}

// Folders go in ahead of the favorites that name them, and one transaction covers both lists.
void storeSet(const std::shared_ptr<TarnolixDB>& db, const FavoriteSet& set)
{
    DatabaseTransaction transaction(db);
    db->insertFavoriteCatalogs(set.folders);
    db->insertFavorites(set.favorites);
    transaction.commit();
}

// Describes a table's columns in the order of the cells in its rows. Rows are plain arrays without
// names, so a change to a list passed here needs the same change in the row built in bareExport().
// The order of name and type does not matter, since QJsonObject sorts its keys.
QJsonArray columns(const std::vector<std::pair<const char*, const char*>>& list)
{
    QJsonArray result;
    for (const auto& [name, type] : list)
        result.append(QJsonObject{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("type"), QLatin1String(type)}});
    return result;
}

// Keeps a database null as a JSON null. toString() alone would make it an empty string, and a
// folder at the top level could no longer be told by its null parent.
QJsonValue textOrNull(const QSqlQuery& q, int column)
{
    return q.isNull(column) ? QJsonValue() : QJsonValue(q.value(column).toString());
}

// The least an export does: read the two tables, build the same document,
// replace the file.
void bareExport(QSqlDatabase sql, const QString& path)
{
    // The query has no ORDER BY, so rows are written as the database delivers them. The two files
    // can only match byte for byte while the exporter takes its rows in the same order.
    QSqlQuery folders(sql);
    folders.setForwardOnly(true);
    // The columns the exporter reads, though the file needs fewer.
    folders.prepare(QStringLiteral("SELECT uuid, parentUuid, name, timeOfChange FROM FavoritesCatalog"));
    folders.exec();
    // The file puts the name before the parent, so the query's columns are taken in the order 0,
    // 2, 1.
    QJsonArray folderRows;
    while (folders.next())
        folderRows.append(QJsonArray{folders.value(0).toString(), folders.value(2).toString(), textOrNull(folders, 1)});

    QSqlQuery favorites(sql);
    favorites.setForwardOnly(true);
    // Codes, indexes and the time of change are read but not written. The file carries only slug
    // and offset for each end, and an import finds code and index again from the slug.
    favorites.prepare(QStringLiteral(
        "SELECT uuid, catalogUuid, startSectionCode, startSectionIndex, startOffset, endSectionCode, endSectionIndex, "
        "endOffset, bookId, language, timeOfChange, startSectionSlug, endSectionSlug, title, note, favoriteText "
        "FROM Favorites"));
    favorites.exec();
    QJsonArray favoriteRows;
    const QString offset = QStringLiteral("offset");
    const QString slug = QStringLiteral("sectionSlug");
    while (favorites.next()) {
        // Nine cells, in the order of the columns listed below; bareImport() reads them back by
        // these positions, 0 to 8.
        favoriteRows.append(QJsonArray{
            favorites.value(0).toString(), textOrNull(favorites, 1), favorites.value(8).toInt(),
            languageToString(Language(favorites.value(9).toInt())),
            QJsonObject{{offset, favorites.value(4).toInt()}, {slug, favorites.value(11).toString()}},
            QJsonObject{{offset, favorites.value(7).toInt()}, {slug, favorites.value(12).toString()}},
            favorites.value(13).toString(), textOrNull(favorites, 14), textOrNull(favorites, 15)});
    }

    const QJsonObject root{
        {QStringLiteral("favoriteCatalogs"),
         QJsonObject{{QStringLiteral("columns"), columns({{"uuid", "String"}, {"name", "String"}, {"parentUuid", "String"}})},
                     {QStringLiteral("rows"), folderRows}}},
        {QStringLiteral("favorites"),
         QJsonObject{{QStringLiteral("columns"),
                      columns({{"uuid", "String"},
                               {"catalogUuid", "String"},
                               {"bookId", "Double"},
                               {"language", "String"},
                               {"startSelectedPosition", "Object"},
                               {"endSelectedPosition", "Object"},
                               {"title", "String"},
                               {"note", "String"},
                               {"favoriteText", "String"}})},
                     {QStringLiteral("rows"), favoriteRows}}},
    };
    // QSaveFile writes to a temporary file and puts it in the target's place on commit(), so the
    // bare side's time includes that replacement.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("bare export cannot open %1").arg(path));
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    // The result of write() needs no test of its own: commit() returns false if an earlier write
    // failed.
    if (!file.commit())
        fail(QStringLiteral("bare export cannot write %1").arg(path));
}

// A failed statement ends the run, so a round that wrote only part of its rows is never counted as
// a fast one.
void execOrFail(QSqlQuery& q)
{
    if (!q.exec())
        fail(QStringLiteral("bare import: %1").arg(q.lastError().text()));
}

// The least an import does: parse, find each position's section, check every
// favorite's text the same way, write rows and journal rows in one
// transaction. Rows written.
int bareImport(const std::shared_ptr<TarnolixDB>& db, const QString& path)
{
    const QJsonObject root = QJsonDocument::fromJson(readAll(path)).object();
    const QJsonObject folderTable = root.value(QLatin1String("favoriteCatalogs")).toObject();
    const QJsonObject favoriteTable = root.value(QLatin1String("favorites")).toObject();
    // Columns by name, in the writer's order.
    const QJsonArray folderRows = folderTable.value(QLatin1String("rows")).toArray();
    // The columns lists in the file are not read. The cells below are taken by position, so the
    // file must have the column order that bareExport() writes.
    const QJsonArray favoriteRows = favoriteTable.value(QLatin1String("rows")).toArray();

    QSqlDatabase sql = db->sqlDatabase();
    // One prepared query per language, because the language is part of the table's name and a
    // table name cannot be bound as a parameter.
    std::map<int, QSqlQuery> slugLookup;
    for (const Language language : {TarnolixConstants::Russian, TarnolixConstants::English}) {
        QSqlQuery q(sql);
        q.setForwardOnly(true);
        // The brackets are needed because index is an SQL keyword.
        q.prepare(QStringLiteral("SELECT code, [index] FROM BookSections%1 WHERE bookId=? AND slug=?").arg(int(language)));
        slugLookup.emplace(int(language), std::move(q));
    }
    // Turns a slug and offset from the file into a full position. It takes the first match, which
    // is enough because quotedFavorites() only used slugs with a single one.
    auto restore = [&](int bookId, Language language, const QJsonObject& object, SelectedPosition& position) {
        QSqlQuery& q = slugLookup.at(int(language));
        const QString slug = object.value(QLatin1String("sectionSlug")).toString();
        q.addBindValue(bookId);
        q.addBindValue(slug);
        execOrFail(q);
        if (!q.next())
            fail(QStringLiteral("bare import: no section %1").arg(slug));
        position.setSectionSlug(slug);
        position.setSectionCode(q.value(0).toString());
        // The table's index is one higher than the position's: a section stored with 1 becomes 0
        // here.
        position.setSectionIndex(quint64(q.value(1).toInt() - 1));
        position.setOffset(object.value(QLatin1String("offset")).toInt());
        // Ends the read while keeping the statement prepared for the next position, so no SELECT
        // is left open when the writing starts.
        q.finish();
    };

    std::vector<FavoritePtr> favorites;
    favorites.reserve(std::size_t(favoriteRows.size()));
    // Book, then language, then its favorites, so that the validator is set up once per edition
    // and not once per favorite. The pointers are borrowed from the favorites list, which has to
    // outlive the checks.
    std::map<int, std::map<int, std::vector<const Favorite*>>> groups;
    for (const QJsonValue& value : favoriteRows) {
        const QJsonArray row = value.toArray();
        auto favorite = std::make_shared<Favorite>();
        favorite->setUuid(QUuid::fromString(row.at(0).toString()));
        // A null cell means the top level. The catalog uuid then stays null, which is what the
        // insert below tests for.
        if (!row.at(1).isNull())
            favorite->setCatalogUuid(QUuid::fromString(row.at(1).toString()));
        favorite->setBookId(row.at(2).toInt());
        favorite->setLanguage(languageFromString(row.at(3).toString()));
        // Book and language have to be set by now: restore() picks its query by the language and
        // binds the book.
        restore(favorite->bookId(), favorite->language(), row.at(4).toObject(), favorite->startSelectedPosition());
        restore(favorite->bookId(), favorite->language(), row.at(5).toObject(), favorite->endSelectedPosition());
        favorite->setTitle(row.at(6).toString());
        if (!row.at(7).isNull())
            favorite->setNote(row.at(7).toString());
        if (!row.at(8).isNull())
            favorite->setFavoriteText(row.at(8).toString());
        // Has to come before the move on the next line, which empties the shared pointer. The
        // object itself stays where it is, so the stored pointer remains good.
        groups[favorite->bookId()][favorite->language()].push_back(favorite.get());
        favorites.push_back(std::move(favorite));
    }
    // All texts are checked before the transaction begins, so a changed text stops the import with
    // nothing written.
    FavoritesValidator validator(db);
    for (const auto& [bookId, languages] : groups) {
        for (const auto& [language, group] : languages) {
            if (!validator.init(bookId, language))
                fail(QStringLiteral("bare import: book %1 missing").arg(bookId));
            for (const Favorite* favorite : group) {
                if (!validator.check(*favorite))
                    fail(QStringLiteral("bare import: text of %1 changed").arg(favorite->uuid().toString()));
            }
        }
    }

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Every folder gets its new uuid before the first insert, so a child can name its parent's new
    // uuid even if the parent comes later in the file. Keys are the uuids as the file spells them;
    // the favorites look theirs up without braces, so the file has to spell them that way too.
    QHash<QString, QString> renumbered;
    for (const QJsonValue& value : folderRows)
        renumbered.insert(value.toArray().at(0).toString(), QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!sql.transaction())
        fail(QStringLiteral("bare import: no transaction"));
    QSqlQuery folderInsert(sql);
    folderInsert.prepare(QStringLiteral("INSERT INTO FavoritesCatalog(uuid, parentUuid, name, timeOfChange) VALUES(?,?,?,?)"));
    QSqlQuery folderJournal(sql);
    folderJournal.prepare(QStringLiteral("INSERT OR REPLACE INTO FavoritesCatalogToSync(itemUuid, action) VALUES(?,1)"));
    for (const QJsonValue& value : folderRows) {
        const QJsonArray row = value.toArray();
        const QString uuid = renumbered.value(row.at(0).toString());
        folderInsert.addBindValue(uuid);
        // A QVariant of type String without a value is bound as NULL, which marks a top folder. An
        // empty string would be stored as a value.
        folderInsert.addBindValue(row.at(2).isNull() ? QVariant(QVariant::String)
                                                     : QVariant(renumbered.value(row.at(2).toString())));
        folderInsert.addBindValue(row.at(1).toString());
        folderInsert.addBindValue(now);
        execOrFail(folderInsert);
        folderJournal.addBindValue(uuid);
        execOrFail(folderJournal);
    }
    QSqlQuery favoriteInsert(sql);
    favoriteInsert.prepare(QStringLiteral(
        "INSERT INTO Favorites(uuid, catalogUuid, bookId, language, startSectionSlug, startSectionCode, "
        "startSectionIndex, startOffset, endSectionSlug, endSectionCode, endSectionIndex, endOffset, title, note, "
        "favoriteText, timeOfChange) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    QSqlQuery favoriteJournal(sql);
    favoriteJournal.prepare(QStringLiteral("INSERT OR REPLACE INTO FavoritesToSync(itemUuid, action) VALUES(?,1)"));
    const QVariant nullText(QVariant::String);
    for (const FavoritePtr& favorite : favorites) {
        // As with the folders, the uuid from the file is not kept. The same new one goes into the
        // row and its journal row, which ties the two together.
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        favoriteInsert.addBindValue(uuid);
        favoriteInsert.addBindValue(favorite->catalogUuid().isNull()
                                        ? nullText
                                        : QVariant(renumbered.value(favorite->catalogUuid().toString(QUuid::WithoutBraces))));
        favoriteInsert.addBindValue(favorite->bookId());
        favoriteInsert.addBindValue(int(favorite->language()));
        // Binding is by position: four values for the start, then four for the end, in the order
        // slug, code, index, offset of the INSERT's columns. They fill parameters 5 to 8 and 9 to
        // 12.
        for (const SelectedPosition* p : {&favorite->startSelectedPosition(), &favorite->endSelectedPosition()}) {
            favoriteInsert.addBindValue(*p->sectionSlug());
            favoriteInsert.addBindValue(p->sectionCode());
            // Stored as the position holds it, already one lower than in the section table;
            // nothing is added back.
            favoriteInsert.addBindValue(qint64(*p->sectionIndex()));
            favoriteInsert.addBindValue(p->offset());
        }
        favoriteInsert.addBindValue(favorite->title().value_or(QString()));
        favoriteInsert.addBindValue(favorite->note() ? QVariant(*favorite->note()) : nullText);
        favoriteInsert.addBindValue(favorite->favoriteText() ? QVariant(*favorite->favoriteText()) : nullText);
        favoriteInsert.addBindValue(now);
        execOrFail(favoriteInsert);
        favoriteJournal.addBindValue(uuid);
        execOrFail(favoriteJournal);
    }
    if (!sql.commit())
        fail(QStringLiteral("bare import: commit failed"));
    // Folders and favorites only, without the journal rows, so that the number can be compared
    // with favoriteRowCount().
    return folderRows.size() + int(favorites.size());
}

// Counts everything in both tables, not just what an import added. The two are equal only because
// each import starts from a copy without favorites.
int favoriteRowCount(TarnolixDB& db)
{
    return db.selectFavoritesCount() + int(db.selectEveryFavoriteFolder().size());
}

// One entry per counted round on each side, in milliseconds; equal indexes belong to the same
// round.
struct Timings
{
    std::vector<double> ours;
    std::vector<double> bare;
};

// The goal is handed to the p50 comparison alone. The p90 ratio is printed beside it without a
// limit.
void printRow(const char* what, const Timings& t, double goal)
{
    const bench::Percentiles ours = bench::percentiles(t.ours);
    const bench::Percentiles bare = bench::percentiles(t.bare);
    std::printf("  %-28s ours p50 %8.1f ms p90 %8.1f ms | bare p50 %8.1f ms p90 %8.1f ms | ours/bare p50 %s, "
                "p90 %.2fx\n",
                what, ours.p50, ours.p90, bare.p50, bare.p90, bench::ratioAtMost(ours.p50, bare.p50, goal).c_str(),
                bench::ratio(ours.p90, bare.p90));
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// Copies the library once as clean.db, picks the quoted places there, then for each size stores
// the set in a source file, times the exports from it and times the imports into fresh copies of
// clean.db. The imports read the file the last export round left, so the exports have to run
// first.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& fallback) { return bench::optionValue(args, name, fallback); };
    const QString plan = option("--plan", QLatin1String(kDefaultPlan));
    const int rounds = option("--rounds", QStringLiteral("9")).toInt();
    const int largeFactor = option("--large", QString::number(kLargeFactor)).toInt();
    qInstallMessageHandler(benchMessages);

    const bench::GeneratedLibrary library = bench::loadGeneratedLibrary(plan);
    // Holds every database and exported file of the run, and is removed with its contents when
    // main() returns.
    QTemporaryDir work;
    const QString clean = work.filePath(QStringLiteral("clean.db"));
    copyFile(library.databasePath, clean);

    BenchServices services;
    FavoritesServices::setCurrent(&services);
    // The function refers to clean, and the services and the global pool pointer refer to locals
    // too, which is why both globals are reset at the end of main().
    DatabasePool pool(std::this_thread::get_id(), [&] { return clean; });
    setDatabasePool(&pool);
    // Puts one connection both in this thread's slot of the pool and in the services, so code that
    // asks either gets the same database. With nullptr it lets go of both references.
    auto use = [&](const std::shared_ptr<TarnolixDB>& db) {
        pool.database(std::this_thread::get_id(), false, 0) = db;
        services.db = db;
    };

    QElapsedTimer setup;
    setup.start();
    std::vector<FavoritePtr> quoted;
    {
        const auto db = openLibrary(clean);
        use(db);
        quoted = quotedFavorites(db, kFavorites);
        // The pool and the services have to let go as well as the local variable, so that the
        // connection can close before clean.db is copied as a plain file.
        use(nullptr);
    }
    std::printf("Favorites files over the generated library %s (%d cores); %zu quoted places, set up in %.1f s\n",
                qUtf8Printable(plan), QThread::idealThreadCount(), quoted.size(), double(setup.elapsed()) / 1000);

    std::vector<int> factors{1};
    // A factor of 1 would repeat the first size, and 0 or less would give an empty set; both leave
    // only the normal one.
    if (largeFactor > 1)
        factors.push_back(largeFactor);
    for (const int factor : factors) {
        const FavoriteSet set = makeSet(quoted, factor);
        const QString source = work.filePath(QStringLiteral("source-%1.db").arg(factor));
        copyFile(clean, source);
        {
            // The scope ends this connection before the rounds open their own on the same file.
            // The set is written once per size, and the exports only read it.
            const auto db = openLibrary(source);
            storeSet(db, set);
        }
        std::printf("%zu favorites in %zu folders:\n", set.favorites.size(), set.folders.size());
        // An export takes under a second at any size: every size gets every
        // round, a p50 of three being one run's luck. An import of the large
        // set takes seconds a side, and its goal has room: a third of them.
        const int exportRounds = rounds;
        // For the large set 9 rounds become 3 and 15 become 5; 6 would give 2 and are raised to 3.
        const int importRounds = factor == 1 ? rounds : qMax(3, rounds / 3);

        // Round 0 warms the allocator and the page cache and is not counted;
        // the sides take turns at going first.
        const auto runRounds = [&](int roundCount, Timings& timings, const std::function<double()>& ours,
                                   const std::function<double()>& bare, const std::function<void()>& check) {
            // Runs one round more than it counts: 9 means rounds 0 to 9. Ours goes first in the
            // even ones, so of the nine counted, bare goes first in five and ours in four.
            for (int round = 0; round <= roundCount; ++round) {
                double oursMs = 0;
                double bareMs = 0;
                if (round % 2 == 0) {
                    oursMs = ours();
                    bareMs = bare();
                } else {
                    bareMs = bare();
                    oursMs = ours();
                }
                // Runs after both sides, in the uncounted round too, so a difference there is
                // noticed as well.
                check();
                if (round > 0) {
                    timings.ours.push_back(oursMs);
                    timings.bare.push_back(bareMs);
                }
            }
        };

        // The goals that both sides' results are the same: the first round
        // whose results differ, else the last.
        QByteArray oursBytes;
        QByteArray bareBytes;
        // False until the first pair of files has been read. After that a new pair replaces the
        // kept one only while the kept one matches, so the first differing pair stays to the end.
        bool exported = false;
        Timings exports;
        const QString oursFile = work.filePath(QStringLiteral("ours.tlxf"));
        const QString bareFile = work.filePath(QStringLiteral("bare.tlxf"));
        runRounds(
            exportRounds, exports,
            [&] {
                const auto db = openLibrary(source);
                use(db);
                // Connection and exporter are made before the timer starts; collecting the
                // favorites and writing the file are both inside it.
                FavoritesExporter exporter;
                QElapsedTimer timer;
                timer.start();
                if (!exporter.exportAllFavorites() || !exporter.doExport(QUrl::fromLocalFile(oursFile)))
                    fail(QStringLiteral("export failed"));
                // Taken before the connection is let go, so closing it is not part of the time.
                const double ms = msSince(timer);
                use(nullptr);
                return ms;
            },
            [&] {
                const auto db = openLibrary(source);
                QElapsedTimer timer;
                timer.start();
                // Needs no use(): the bare export is handed its connection and asks neither the
                // pool nor the services.
                bareExport(db->sqlDatabase(), bareFile);
                return msSince(timer);
            },
            [&] {
                if (!exported || bench::sameAndPresent(oursBytes, bareBytes)) {
                    exported = true;
                    oursBytes = readAll(oursFile);
                    bareBytes = readAll(bareFile);
                }
            });
        printRow("export everything", exports, 1.3);
        bench::sameResults("  export: both sides wrote the same bytes", oursBytes, bareBytes);

        Timings imports;
        const QString oursTarget = work.filePath(QStringLiteral("ours-target.db"));
        const QString bareTarget = work.filePath(QStringLiteral("bare-target.db"));
        int oursRows = 0;
        int bareRows = 0;
        // The number both sides have to reach: 5,200 for the normal set and 52,000 for the large
        // one when every place was found.
        const int setRows = int(set.folders.size() + set.favorites.size());
        // A count cannot be negative, so -1 marks that no round has been kept yet.
        int oursShown = -1;
        int bareShown = -1;
        runRounds(
            importRounds, imports,
            [&] {
                // Copied from clean, not from source: the target must hold no favorites, or the
                // row count would include old ones.
                copyFile(clean, oursTarget);
                const auto db = openLibrary(oursTarget);
                // The import writes on a worker thread through that
                // thread's connection of the current pool: a pool of its
                // own on the target, whose connections close with it.
                DatabasePool targetPool(std::this_thread::get_id(), [&] { return oursTarget; });
                setDatabasePool(&targetPool);
                // This thread uses the connection opened above, so the pool, the services and the
                // helper all work on the one target.
                targetPool.database(std::this_thread::get_id(), false, 0) = db;
                services.db = db;
                FavoriteHelper helper(db);
                services.helper = &helper;
                FavoritesImporter importer;
                QElapsedTimer timer;
                timer.start();
                // The file is read and the import runs off the calling
                // thread: each step ends with its signal.
                const auto step = [&](auto signal, const std::function<bool()>& start) {
                    // The loop is the receiver of the connection, so the slot runs in this thread
                    // and is disconnected when the step returns; the second step cannot reach the
                    // first one's variables. The connection is made before start(), so the signal
                    // is not missed, but it must be delivered after start() has returned, since a
                    // quit() before exec() does not stop the loop.
                    QEventLoop loop;
                    bool ok = false;
                    QObject::connect(&importer, signal, &loop, [&](bool done) {
                        ok = done;
                        loop.quit();
                    });
                    // A step that did not start is not waited for; entering the loop here could
                    // block forever.
                    if (!start())
                        return false;
                    loop.exec();
                    return ok;
                };
                // The import begins only after loading has signalled success. Both steps fall
                // within the time, as parsing does on the bare side.
                if (!step(&FavoritesImporter::loaded, [&] { return importer.loadFavorites(QUrl::fromLocalFile(oursFile)); })
                    || !step(&FavoritesImporter::imported, [&] { return importer.import(QString()); }))
                    fail(QStringLiteral("import failed"));
                const double ms = msSince(timer);
                // The helper is a local of this round, so the services must drop the pointer
                // before it goes out of scope.
                services.helper = nullptr;
                oursRows = favoriteRowCount(*db);
                // The order matters: the target's pool gives up the connection, the outer pool
                // becomes current again before targetPool is destroyed, and use() then clears the
                // services, since it writes to the outer pool and not to this one.
                targetPool.database(std::this_thread::get_id(), false, 0) = nullptr;
                setDatabasePool(&pool);
                use(nullptr);
                return ms;
            },
            [&] {
                copyFile(clean, bareTarget);
                const auto db = openLibrary(bareTarget);
                services.db = db;
                QElapsedTimer timer;
                timer.start();
                // Reads the exporter's file, not the bare one, so both imports parse the same
                // bytes.
                const int written = bareImport(db, oursFile);
                const double ms = msSince(timer);
                bareRows = favoriteRowCount(*db);
                // Compares what the tables hold with what the import says it wrote, so a mismatch
                // ends the run instead of entering the comparison.
                if (bareRows != written)
                    fail(QStringLiteral("the bare import wrote %1 rows").arg(bareRows));
                services.db = nullptr;
                return ms;
            },
            [&] {
                // Keeps the newest counts while the kept ones equal each other and the set's size.
                // The first pair that does not is kept, so a later good round cannot hide it.
                if (oursShown < 0 || (oursShown == bareShown && oursShown == setRows)) {
                    oursShown = oursRows;
                    bareShown = bareRows;
                }
            });
        printRow("import into a copy", imports, 1.5);
        bench::sameCount("  import: rows imported", oursShown, bareShown, setRows);
    }
    // Both globals point at locals of main(), so they are cleared before those are destroyed.
    setDatabasePool(nullptr);
    FavoritesServices::setCurrent(nullptr);
    // The status comes from the goals, while a run that could not be finished leaves through
    // fail() with 2.
    return bench::goalsExitStatus();
}
