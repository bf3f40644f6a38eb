// The importer: every refusal leaves tables, journal and listeners as they
// were; a success makes new copies under the chosen folder, stamped once,
// journalled and announced; a retry after a refusal works; and favorites
// exported from one library arrive equal in another with the same book.

#include "tests/favorites/ExchangeFixture.h"

#include "core/TarnolixText.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoritesExporter.h"
#include "favorites/FavoritesImporter.h"
#include "favorites/FavoriteLimits.h"
#include "tests/support/EventLoopGaps.h"
#include "tests/support/MessageLog.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

namespace tarnolix::test {
namespace {

// Drives the favorites importer against a real temporary library. Marks are stored through the
// fixture, read back as file records by fileCopy, joined with folders from fileFolder, written by
// saveFile, then loaded and imported. The outcome is read from table snapshots, from the signals
// gathered by listen and from the messages kept in services.errors. Order matters: marks must be
// stored before they can be copied, and snapshots and listeners are taken just before the import
// so that preparation does not show in them.
constexpr TarnolixDB::FavoriteColumns kEveryPart = TarnolixDB::FavoriteSectionSlugs | TarnolixDB::FavoriteTitle
                                                   | TarnolixDB::FavoriteNote | TarnolixDB::FavoriteQuotedText;

using FolderPtr = std::shared_ptr<FavoriteFolder>;
using FavoritePtr = std::shared_ptr<Favorite>;

// Builds a folder record in memory alone; nothing reaches the library. A null parent puts it at
// the top of the file. The result stays mutable, so a test can rewrite the parent afterwards and
// build a cycle.
FolderPtr fileFolder(const QString& name, const QUuid& parent = {})
{
    auto f = std::make_shared<FavoriteFolder>();
    f->setUuid(QUuid::createUuid());
    f->setParentUuid(parent);
    f->setName(name);
    return f;
}

// Keeps the four marks the tests share, with helpers to put them in a file and to describe what
// arrived. The mark pointers stay empty until addMarks runs, so a test must call it before
// fileCopy.
class FavoritesImporterTest : public ExchangeFixture
{
protected:
    // Favorites whose texts are what the book shows: inside one section,
    // across two, in English, and after a character outside the BMP.
    void addMarks(const QUuid& outer = {}, const QUuid& inner = {})
    {
        // The start follows "альфа " and the end follows "альфа бета", both in section 3, which
        // leaves "бета" as the quoted text. This mark goes to the inner folder; english and wide
        // go to the outer one, and two has no folder. The export test counts on that split.
        one = mark(L::Russian, 3, "альфа ", 3, "альфа бета", "бета", "Один", inner);
        // The range runs from section 3 into section 4, so its text holds the rest of one section,
        // the heading "Глава 4" and the start of the next verse.
        two = mark(L::Russian, 3, "альфа ", 4, "Стих 4: альфа", "бета гамма\nГлава 4\nСтих 4: альфа", "Два");
        english = mark(L::English, 3, "alpha ", 3, "alpha beta", "beta", "Three", outer, QString());
        // QString stores U+1D11E as two UTF-16 units, so this quote is 12 characters but 13 units
        // long. An offset counted in characters would land one unit short.
        wide = mark(L::Russian, 2, "Стих 2: ", 2, "бета", QStringLiteral("\U0001D11E альфа бета"), "Четыре", outer);
    }

    // A copy of a stored favorite as a file carries it.
    FavoritePtr fileCopy(const std::shared_ptr<const Favorite>& stored, const QUuid& folder = {})
    {
        // Read from the library with its optional parts, because the mark itself is held through a
        // const pointer and tests need to alter the copy. The uuid stays that of the stored
        // favorite.
        FavoritePtr f = db->selectFavorite(stored->uuid(), kEveryPart);
        // A folder uuid that is not among the file's folders gets the import refused, so the
        // stored folder is replaced by the given one, or by none.
        f->setCatalogUuid(folder);
        return f;
    }

    QUrl saveFile(const std::vector<FolderPtr>& folders, const std::vector<FavoritePtr>& favorites)
    {
        // The counter outlives the call, so two files saved in one test get different names,
        // file1.tlxf and file2.tlxf for instance, and the second does not overwrite the first.
        static int n = 0;
        const QString name = QStringLiteral("file%1.tlxf").arg(++n);
        writeBytes(filePath(name), FavoritesImportData(folders, favorites).toJson());
        return fileUrl(name);
    }

    // The signals of imports while it lives, in the order they came.
    struct Announced
    {
        // The connected lambdas hold a raw pointer to this object while the helper lives on.
        // Without the disconnect, a signal sent after a loop pass has dropped its listener would
        // write into freed memory.
        ~Announced()
        {
            for (const auto& c : connections)
                QObject::disconnect(c);
        }
        // Names pile up here over several imports until a test clears them, while the two lists
        // below are replaced by each signal and so show the latest import.
        QStringList order;
        FavoriteFolderConstArray folders;
        FavoriteConstArray favorites;
        std::vector<QMetaObject::Connection> connections;
    };
    std::unique_ptr<Announced> listen()
    {
        auto announced = std::make_unique<Announced>();
        // The lambdas capture this address. It stays valid when the unique_ptr is handed to the
        // caller, since the object itself does not move.
        Announced* a = announced.get();
        a->connections = {
            QObject::connect(helper.get(), &FavoriteHelper::favoriteFoldersAdded,
                             [a](const FavoriteFolderConstArray& folders) {
                                 a->order << "folders";
                                 a->folders = folders;
                             }),
            QObject::connect(helper.get(), &FavoriteHelper::favoritesAdded, [a](const FavoriteConstArray& favorites) {
                a->order << "favorites";
                a->favorites = favorites;
            }),
        };
        return announced;
    }

    // The favorite's folder path by names, from below `root` (exclusive).
    static QString folderPath(TarnolixDB& library, QUuid folder, const QUuid& root = {})
    {
        // Climbs from the folder to its parents and puts each name in front, so "Внутренняя"
        // inside "Внешняя" gives "Внешняя/Внутренняя". With "Внешняя" as root it gives
        // "Внутренняя", and root itself gives an empty path. The folders on the way must exist,
        // since the result of each lookup is used at once.
        QStringList names;
        while (!folder.isNull() && folder != root) {
            const auto f = library.selectFavoriteFolder(folder);
            names.prepend(f->name());
            folder = f->parentUuid();
        }
        return names.join('/');
    }
    // Everything an import must keep of a stored favorite.
    static QString describe(TarnolixDB& library, const QUuid& uuid, const QUuid& root = {})
    {
        // The uuid and the time of change are left out on purpose of the comparison: an import
        // gives new ones, so equal favorites would otherwise differ.
        const auto f = library.selectFavorite(uuid, kEveryPart);
        // The folder path must stay the first part. Callers that compare without folders cut the
        // string at its first '|'.
        QStringList parts{folderPath(library, f->catalogUuid(), root), QString::number(f->bookId()),
                          languageToString(f->language())};
        // A missing optional value is written as "-", which keeps it apart from one that is
        // present but empty.
        for (const SelectedPosition* p : {&f->startSelectedPosition(), &f->endSelectedPosition()})
            parts << p->sectionSlug().value_or("-") << p->sectionCode()
                  << (p->sectionIndex() ? QString::number(*p->sectionIndex()) : "-") << QString::number(p->offset());
        parts << f->title().value_or("-") << f->note().value_or("-") << f->favoriteText().value_or("-");
        return parts.join('|');
    }

    std::shared_ptr<const Favorite> one, two, english, wide;
};

// One importer goes through the whole table, so a refusal must also leave it fit to load the next
// file. Each case compares a snapshot taken just before the import with one taken after it.
TEST_F(FavoritesImporterTest, EveryRefusalWritesNothingAnnouncesNothingAndSaysWhy)
{
    addMarks();
    // A range whose start lies past its section: without the range check its
    // second section alone would match this text.
    FavoritePtr pastStart = fileCopy(two);
    pastStart->startSelectedPosition().setOffset(1000);
    {
        // The file's text is set to what the validator itself yields for this out-of-range start.
        // The text comparison alone would then match, so the refusal has to come from the range
        // check.
        FavoritesValidator::restorePositions(*db, *pastStart);
        FavoritesValidator validator(db);
        ASSERT_TRUE(validator.init(kBookId, L::Russian));
        const QStringList fragments = validator.getFavoriteText(*pastStart);
        // The range covers two sections but gives one fragment: the first section has nothing left
        // after offset 1000.
        ASSERT_EQ(fragments.size(), 1);
        pastStart->setFavoriteText(TarnolixText::getClearText(fragments.front(), fragments.front().size()));
        ASSERT_TRUE(pastStart->favoriteText()->endsWith("Стих 4: альфа"));
    }
    auto withText = [&](const std::shared_ptr<const Favorite>& stored, const QString& text) {
        // A fresh copy per call keeps the cases apart; changing one record does not alter another
        // case that starts from the same mark.
        FavoritePtr f = fileCopy(stored);
        f->setFavoriteText(text);
        return f;
    };
    auto withOffsets = [&](int start, int end) {
        FavoritePtr f = withText(one, QString());
        f->startSelectedPosition().setOffset(start);
        f->endSelectedPosition().setOffset(end);
        return f;
    };
    FavoritePtr unknownSlug = fileCopy(one);
    // The start keeps its valid slug, so the unknown section must be noticed at the end position
    // too.
    unknownSlug->endSelectedPosition().setSectionSlug(QStringLiteral("ch-99"));

    const FolderPtr a = fileFolder("A");
    const FolderPtr b = fileFolder("B", a->uuid());
    // The loop can be closed only now, because B needed A's uuid first. Both parents are present
    // in the file, so merely looking a parent up would find nothing wrong; the folders must be
    // traced to the top.
    a->setParentUuid(b->uuid());
    const FolderPtr self = fileFolder("self");
    self->setParentUuid(self->uuid());
    const FolderPtr twin = fileFolder("twin");
    // The copy keeps the uuid, so the file holds two folders with one uuid and different names.
    const FolderPtr twinAgain = std::make_shared<FavoriteFolder>(*twin);
    twinAgain->setName("twin again");
    const QString prefix = QStringLiteral("Не удалось импортировать избранное: ");

    struct Case
    {
        // Serves as the trace label and also picks out the case whose log is checked below, so
        // renaming the repeated-uuid case would silently drop that check.
        const char* name;
        std::vector<FolderPtr> folders;
        std::vector<FavoritePtr> favorites;
        QString target;
        QString message;
    };
    // Several cases place a good folder or favorite ahead of the bad one, which shows that records
    // already checked are not written when a later one fails. Offsets out of range are reported in
    // the same words as a changed text.
    const std::vector<Case> cases = {
        {"target not a uuid", {}, {fileCopy(one)}, "folder", "ERROR 0x54759415"},
        {"repeated folder uuid", {twin, twinAgain}, {}, "", "Файл повреждён: uuid папок дублируются"},
        {"parent not in the file", {fileFolder("orphan", QUuid::createUuid())}, {}, "",
         "Файл повреждён: parentUuid не существует"},
        {"A in B in A", {fileFolder("top"), a, b}, {fileCopy(one, b->uuid())}, "",
         "Файл повреждён: parentUuid не существует"},
        {"a folder in itself", {self}, {}, "", "Файл повреждён: parentUuid не существует"},
        {"folder not in the file", {}, {fileCopy(one, QUuid::createUuid())}, "",
         "Файл повреждён: folderUuid не существует"},
        {"slug of no section", {}, {fileCopy(two), unknownSlug}, "", "Раздел книги не найден! (ERROR 0xE7841469)"},
        {"text changed", {}, {fileCopy(two), withText(one, "другой")}, "", prefix + "содержимое книги было изменено!"},
        {"offset below 0", {}, {withOffsets(-3, 2)}, "", prefix + "содержимое книги было изменено!"},
        {"offset past its section", {}, {withOffsets(1000, 1004)}, "", prefix + "содержимое книги было изменено!"},
        {"end before start", {}, {withOffsets(20, 19)}, "", prefix + "содержимое книги было изменено!"},
        {"start past its section", {}, {pastStart}, "", prefix + "содержимое книги было изменено!"},
        {"target gone", {fileFolder("F")}, {fileCopy(one)}, QUuid::createUuid().toString(),
         "Папка для импорта больше не существует. Выберите другую папку."},
    };

    // Nothing loaded yet.
    FavoritesImporter importer;
    // An import before any load is refused with a code of its own, different from the one for a
    // target that is no uuid.
    EXPECT_FALSE(importInto(importer, ""));
    EXPECT_EQ(services.errors, QStringList{"ERROR 0x54759411"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading accepts these broken files. The folder tree, the slugs and the texts are judged
        // by the import, which is why the load is asserted to succeed.
        ASSERT_TRUE(load(importer, saveFile(c.folders, c.favorites)));
        const QStringList before = snapshot(*db);
        const auto announced = listen();
        // The fake collects messages across cases, and the check below expects exactly one.
        services.errors.clear();
        MessageLog log;
        EXPECT_FALSE(importInto(importer, c.target));
        EXPECT_EQ(services.errors, QStringList{c.message});
        EXPECT_EQ(snapshot(*db), before);
        EXPECT_TRUE(announced->order.isEmpty());
        // The reader's message names no code for this case; the code goes to the log as a warning.
        if (QString(c.name) == "repeated folder uuid") {
            EXPECT_TRUE(log.contains(QtWarningMsg, "ERROR 0x78746547"));
        }
    }
}

// The two files differ in the Russian favorite alone, which separates a missing edition from a
// missing edition that comes together with a changed text.
TEST_F(FavoritesImporterTest, ABookMissingInTheLanguageIsToldApartFromAChangedText)
{
    addMarks();
    FavoritePtr changed = fileCopy(one);
    changed->setFavoriteText(QStringLiteral("другой"));
    // The Russian favorite still matches its book, so the missing English edition is the sole
    // reason to refuse.
    const QUrl onlyMissing = saveFile({}, {fileCopy(english), fileCopy(one)});
    // The missing edition comes first in the file. To name both reasons the import has to go on
    // checking after it instead of stopping there.
    const QUrl both = saveFile({}, {fileCopy(english), changed});
    // The English sections stay, so the slugs resolve; the edition does not.
    db->execSql(QStringLiteral("DELETE FROM BookInfo1 WHERE id=%1").arg(kBookId));

    const QString prefix = QStringLiteral("Не удалось импортировать избранное: ");
    const std::pair<QUrl, QString> cases[] = {
        {onlyMissing, prefix + "нужная книга отсутствует!"},
        {both, prefix + "нужная книга отсутствует или её содержимое было изменено!"},
    };
    FavoritesImporter importer;
    for (const auto& [file, message] : cases) {
        ASSERT_TRUE(load(importer, file));
        const QStringList before = snapshot(*db);
        services.errors.clear();
        MessageLog log;
        EXPECT_FALSE(importInto(importer, ""));
        EXPECT_EQ(services.errors, QStringList{message});
        EXPECT_EQ(snapshot(*db), before);
        // The missing edition surfaces as a failed validator init, logged at info level and not as
        // a warning.
        EXPECT_TRUE(log.contains(QtInfoMsg, "FavoritesValidator: init failed: "));
    }
}

// Follows one successful import from the file to the signals, the tables and the journal. The
// marks copied into the file still exist in this library, so reusing their uuids would clash with
// stored rows.
TEST_F(FavoritesImporterTest, AnImportMakesNewCopiesUnderTheTargetStampedOnceJournalledAndAnnounced)
{
    addMarks();
    const auto target = folder({}, QStringLiteral("Цель"));
    const FolderPtr outer = fileFolder("Внешняя");
    const FolderPtr inner = fileFolder("Внутренняя", outer->uuid());
    // The four favorites cover three places: one in the nested folder, one in the outer folder,
    // and two with no folder, which must end up directly in the target.
    const QUrl file = saveFile({outer, inner}, {fileCopy(one, inner->uuid()), fileCopy(two), fileCopy(english, outer->uuid()),
                                                fileCopy(wide)});
    FavoritesImporter importer;
    ASSERT_TRUE(load(importer, file));
    const QStringList beforeRows = snapshot(*db);
    // A set of the old rows lets the new ones be picked out later by lookup.
    const std::set<QString> before(beforeRows.begin(), beforeRows.end());
    const auto announced = listen();
    // Taken before the import, so it is a lower bound for the stamp the import gives.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(importInto(importer, target->uuid().toString())) << qPrintable(services.errors.join('\n'));
    // Folders are announced ahead of favorites, so a listener already knows a folder when a
    // favorite refers to it.
    EXPECT_EQ(announced->order, (QStringList{"folders", "favorites"}));
    ASSERT_EQ(announced->folders.size(), 2u);
    ASSERT_EQ(announced->favorites.size(), 4u);

    // Gathers the change time of two folders and four favorites. A single entry at the end means
    // that they share one stamp.
    std::set<qint64> times;
    std::set<QUuid> fileUuids{outer->uuid(), inner->uuid(), one->uuid(), two->uuid(), english->uuid(), wide->uuid()};
    for (const auto& f : announced->folders) {
        EXPECT_EQ(fileUuids.count(f->uuid()), 0u);
        EXPECT_TRUE(db->isFavoriteFolderExists(f->uuid()));
        // A folder without a journal row would answer -1 here.
        EXPECT_EQ(journalAction("FavoritesCatalogToSync", f->uuid()), 1);
        times.insert(f->timeOfChange());
    }
    // The file's top folder moves under the target, while the inner folder follows the new uuid of
    // its parent, not the one written in the file.
    EXPECT_EQ(announced->folders[0]->parentUuid(), target->uuid());
    EXPECT_EQ(announced->folders[1]->parentUuid(), announced->folders[0]->uuid());
    EXPECT_EQ(announced->folders[1]->name(), "Внутренняя");
    for (const auto& f : announced->favorites) {
        EXPECT_EQ(fileUuids.count(f->uuid()), 0u);
        EXPECT_EQ(journalAction("FavoritesToSync", f->uuid()), 1);
        EXPECT_EQ(db->selectFavorite(f->uuid(), 0)->timeOfChange(), f->timeOfChange());
        times.insert(f->timeOfChange());
    }
    // Must stop the test when it fails, because the next line reads the first element of the set.
    ASSERT_EQ(times.size(), 1u);
    EXPECT_GE(*times.begin(), start);

    const auto& favorites = announced->favorites;
    // The announced list keeps the file's order, so index 0 is the mark from the inner folder,
    // index 1 the one without a folder and index 2 the one from the outer folder.
    EXPECT_EQ(favorites[0]->catalogUuid(), announced->folders[1]->uuid());
    EXPECT_EQ(favorites[1]->catalogUuid(), target->uuid());
    EXPECT_EQ(favorites[2]->catalogUuid(), announced->folders[0]->uuid());
    // Codes and indexes found again from the slugs.
    const auto stored = db->selectFavorite(favorites[1]->uuid(), kEveryPart);
    EXPECT_EQ(stored->startSelectedPosition().sectionCode(), "c3");
    EXPECT_EQ(stored->endSelectedPosition().sectionCode(), "c4");
    // Section indexes count from 0, so the fourth section, with code "c4", has index 3.
    EXPECT_EQ(stored->endSelectedPosition().sectionIndex(), std::optional<quint64>(3));
    EXPECT_EQ(stored->favoriteText(), two->favoriteText());
    // Six new rows in each table pair, nothing else changed.
    const QStringList after = snapshot(*db);
    std::vector<QString> added;
    for (const QString& row : after) {
        if (!before.count(row))
            added.push_back(row);
    }
    // Two folders and four favorites make six records, and each brings its own row and a journal
    // row: 6 × 2 = 12.
    EXPECT_EQ(added.size(), 12u);
    // A changed row would have been counted among the new ones, and a lost row would make this
    // total too small. Together the two checks show the old rows untouched.
    EXPECT_EQ(after.size(), static_cast<int>(before.size()) + 12);
}

// The file is loaded once and imported three times: refused, then to the top, then into a folder.
// An import must therefore leave the loaded records as they were, or the later copies would carry
// earlier uuids or parents.
TEST_F(FavoritesImporterTest, TheSameFileImportsAgainAsAnotherCopyAlsoAfterARefusal)
{
    addMarks();
    const FolderPtr outer = fileFolder("Внешняя");
    FavoritesImporter importer;
    ASSERT_TRUE(load(importer, saveFile({outer}, {fileCopy(one, outer->uuid()), fileCopy(english)})));
    const auto folders = db->selectEveryFavoriteFolder().size();
    const int favorites = db->selectFavoritesCount();

    // The dialog stays open after a refusal; the reader picks another folder.
    const auto gone = QUuid::createUuid();
    // A well-formed uuid that names no folder: the refusal must not drop the loaded file, which
    // the next import uses without loading again.
    EXPECT_FALSE(importInto(importer, gone.toString()));
    const auto announced = listen();
    ASSERT_TRUE(importInto(importer, "")) << qPrintable(services.errors.join('\n'));
    ASSERT_EQ(announced->folders.size(), 1u);
    EXPECT_TRUE(announced->folders[0]->parentUuid().isNull());
    EXPECT_TRUE(announced->favorites[1]->catalogUuid().isNull());
    // Copied because the next import replaces the announced list, and the uuids of both imports
    // are compared.
    const FavoriteConstArray first = announced->favorites;

    const auto target = folder({}, QStringLiteral("Цель"));
    ASSERT_TRUE(importInto(importer, target->uuid().toString())) << qPrintable(services.errors.join('\n'));
    EXPECT_EQ(announced->folders[0]->parentUuid(), target->uuid());
    EXPECT_NE(announced->folders[0]->uuid(), outer->uuid());
    EXPECT_NE(announced->favorites[0]->uuid(), first[0]->uuid());
    EXPECT_EQ(announced->favorites[0]->catalogUuid(), announced->folders[0]->uuid());
    // Two imports bring one folder each, and the target written above is the third. The favorites
    // grow by 2 × 2 = 4.
    EXPECT_EQ(db->selectEveryFavoriteFolder().size(), folders + 3);
    EXPECT_EQ(db->selectFavoritesCount(), favorites + 4);

    // An empty file imports nothing and still announces both lists.
    ASSERT_TRUE(load(importer, saveFile({}, {})));
    // The listener has already noted two imports, so the order is cleared to show this one alone.
    announced->order.clear();
    ASSERT_TRUE(importInto(importer, ""));
    EXPECT_EQ(announced->order, (QStringList{"folders", "favorites"}));
    EXPECT_TRUE(announced->folders.empty() && announced->favorites.empty());

    // A file that cannot be read keeps the one loaded before.
    EXPECT_FALSE(load(importer, fileUrl("missing.tlxf")));
    // The import succeeds after the failed load, so the empty file read before is still in place.
    ASSERT_TRUE(importInto(importer, ""));
    EXPECT_TRUE(announced->favorites.empty());
}

// Exports from this library in four ways and imports each file into a copy that has the book but
// no favorites, then compares descriptions, since uuids and times differ by design.
TEST_F(FavoritesImporterTest, ExportedFavoritesArriveEqualInAnotherLibraryWithTheSameBook)
{
    // The other library: this one before any favorite.
    const QString otherPath = filePath("other.db");
    // SQLite writes a full copy of the database as it is at this moment, so it must run before the
    // first folder or mark is stored.
    db->execSql(QStringLiteral("VACUUM INTO '%1'").arg(otherPath));
    auto other = std::make_shared<TarnolixDB>();
    other->open(otherPath, 1000);

    const auto outer = folder({}, QStringLiteral("Внешняя"));
    const auto inner = folder(outer->uuid(), QStringLiteral("Внутренняя"));
    addMarks(outer->uuid(), inner->uuid());
    // A folder without favorites shows that a full export carries folders for their own sake.
    folder({}, QStringLiteral("Пустая"));

    struct Export
    {
        const char* name;
        std::function<bool(FavoritesExporter&)> collect;
        // The folder from which expected paths are counted. Exporting "Внешняя" leaves that folder
        // itself out: its favorites arrive at the top and "Внешняя/Внутренняя" arrives as
        // "Внутренняя".
        QUuid root;
        std::vector<std::shared_ptr<const Favorite>> favorites;
    };
    // The export of a book is bound to a language, so the English mark of the same book is missing
    // from its expected list.
    const Export exports[] = {
        {"everything", [](FavoritesExporter& e) { return e.exportAllFavorites(); }, {}, {one, two, english, wide}},
        {"a folder", [&](FavoritesExporter& e) { return e.exportFavoriteFolder(outer->uuid().toString()); },
         outer->uuid(), {one, english, wide}},
        {"a book", [](FavoritesExporter& e) { return e.exportFavoritesFromBook(kBookId, L::Russian); }, {}, {one, two, wide}},
        {"one favorite", [&](FavoritesExporter& e) { return e.exportFavorite(wide->uuid().toString()); }, {}, {wide}},
    };
    for (const Export& x : exports) {
        SCOPED_TRACE(x.name);
        FavoritesExporter exporter;
        ASSERT_TRUE(x.collect(exporter));
        ASSERT_TRUE(exporter.doExport(fileUrl("roundtrip.tlxf")));

        FavoritesImporter importer;
        ASSERT_TRUE(load(importer, fileUrl("roundtrip.tlxf")));
        const auto announced = listen();
        useLibrary(other);
        const bool imported = importInto(importer, "");
        // Switched back before the result is asserted: a failing ASSERT leaves the test at once
        // and would otherwise leave the other library installed.
        useLibrary(db);
        ASSERT_TRUE(imported) << qPrintable(services.errors.join('\n'));

        // A book's or a favorite's export carries no folders.
        const bool keepsFolders = QString(x.name) == "everything" || QString(x.name) == "a folder";
        // A multiset ignores the order of arrival but still notices a favorite that came twice.
        std::multiset<QString> expected;
        for (const auto& f : x.favorites) {
            QString d = describe(*db, f->uuid(), x.root);
            // Drops the folder path and keeps the rest from the first '|', since these favorites
            // have a folder here but arrive without one.
            if (!keepsFolders)
                d = d.mid(d.indexOf('|'));
            expected.insert(d);
        }
        std::multiset<QString> arrived;
        for (const auto& f : announced->favorites) {
            // The new uuid must be unknown to the source library, which shows that the import
            // wrote to the other one under fresh uuids.
            EXPECT_EQ(db->selectFavoritesByIds({f->uuid()}, 0).size(), 0u);
            QString d = describe(*other, f->uuid());
            if (!keepsFolders)
                d = d.mid(d.indexOf('|'));
            arrived.insert(d);
        }
        EXPECT_EQ(arrived, expected);
        std::multiset<QString> folderPaths;
        for (const auto& f : announced->folders)
            folderPaths.insert(folderPath(*other, f->uuid()));
        const std::multiset<QString> expectedFolders =
            QString(x.name) == "everything"   ? std::multiset<QString>{"Внешняя", "Внешняя/Внутренняя", "Пустая"}
            : QString(x.name) == "a folder" ? std::multiset<QString>{"Внутренняя"}
                                            : std::multiset<QString>{};
        EXPECT_EQ(folderPaths, expectedFolders);

        // Start the next export's arrival on an empty library.
        other->execSql(QStringLiteral("DELETE FROM Favorites"));
        other->execSql(QStringLiteral("DELETE FROM FavoritesCatalog"));
    }
}

// A file of 100,000 folders (a thousand at the top, 99 in each) and a few
// hundred favorites: read and imported off the window's thread, whose event
// loop keeps turning; the import shows how far it has come, and everything
// arrives with its journal row.
TEST_F(FavoritesImporterTest, AHundredThousandFoldersImportWhileTheWindowAnswers)
{
    addMarks();
    std::vector<FolderPtr> folders;
    // 1,000 parents and 1,000 × 99 children make exactly 100,000.
    folders.reserve(100000);
    for (int top = 0; top < 1000; ++top) {
        const FolderPtr parent = fileFolder(QStringLiteral("Папка %1").arg(top));
        folders.push_back(parent);
        for (int child = 0; child < 99; ++child)
            folders.push_back(fileFolder(QStringLiteral("Папка %1.%2").arg(top).arg(child), parent->uuid()));
    }
    std::vector<FavoritePtr> favorites;
    for (int i = 0; i < 300; ++i) {
        // Spreads the favorites over the tree. Each parent and its children take 100 places, so
        // index 333 is "Папка 3.32"; the highest index, 299 × 333 = 99,567, stays inside the list.
        FavoritePtr f = fileCopy(i % 2 ? one : two, folders[std::size_t(i * 333)]->uuid());
        // The 300 records are copies of two marks, so each needs a uuid of its own.
        f->setUuid(QUuid::createUuid());
        favorites.push_back(f);
    }
    const QUrl file = saveFile(folders, favorites);
    const std::size_t foldersBefore = db->selectEveryFavoriteFolder().size();
    const int favoritesBefore = db->selectFavoritesCount();

    FavoritesImporter importer;
    std::vector<int> progress;
    QObject::connect(&importer, &FavoritesImporter::progressChanged, [&] { progress.push_back(importer.progress()); });
    const auto announced = listen();
    // Started before the load, so the measured time covers reading the file as well as importing
    // it.
    const EventLoopGaps gaps;
    ASSERT_TRUE(load(importer, file));
    ASSERT_TRUE(importInto(importer, "")) << qPrintable(services.errors.join('\n'));
    expectTheWindowAnswered(gaps, "import of 100,000 folders");

    // A folder counts as one step and a favorite as two, so the total is 100,000 + 600 = 100,600.
    EXPECT_EQ(importer.progressTotal(), 100000 + 2 * 300);
    EXPECT_EQ(importer.progress(), importer.progressTotal());
    ASSERT_FALSE(progress.empty());
    // Three different values rule out a progress that shows nothing but its start and its end.
    EXPECT_GE(std::set<int>(progress.begin(), progress.end()).size(), 3u) << "the import shows its way";
    EXPECT_EQ(announced->folders.size(), 100000u);
    EXPECT_EQ(announced->favorites.size(), 300u);
    EXPECT_EQ(db->selectEveryFavoriteFolder().size(), foldersBefore + 100000);
    EXPECT_EQ(db->selectFavoritesCount(), favoritesBefore + 300);
    // The marks were stored without folders, so the journal holds the imported folders and no
    // others.
    EXPECT_EQ(db->selectFavoriteFoldersToSync().size(), 100000u);
    EXPECT_FALSE(importer.busy());
}

// Folders nested deeper than the reader's may be are refused before any
// work that grows with them, counting the target's own level: nothing is
// written, and the window's loop keeps turning.
TEST_F(FavoritesImporterTest, FoldersNestedTooDeepAreRefusedWhole)
{
    addMarks();
    // Links each level to the one before it, starting from a null parent, so level 1 lies at the
    // top. After the reversal a chain of 3 reads 3, 2, 1.
    const auto chain = [&](int depth) {
        std::vector<FolderPtr> folders;
        QUuid parent;
        for (int level = 1; level <= depth; ++level) {
            folders.push_back(fileFolder(QStringLiteral("Уровень %1").arg(level), parent));
            parent = folders.back()->uuid();
        }
        // Deepest first: the file's order is no help.
        std::reverse(folders.begin(), folders.end());
        return folders;
    };
    const auto deep = chain(5000);
    const auto top = folder({}, QStringLiteral("Верхняя"));
    const auto second = folder(top->uuid(), QStringLiteral("Вторая"));

    // The limit is 100 levels with the target's depth added: 100 at the top pass, 99 + 1 = 100
    // pass, and 99 + 2 = 101 are refused.
    const struct
    {
        const char* name;
        std::vector<FolderPtr> folders;
        QString target;
        bool imported;
    } cases[] = {
        {"5,000 levels", deep, "", false},
        {"100 levels at the top", chain(100), "", true},
        {"99 levels in a folder of the top", chain(99), top->uuid().toString(), true},
        {"99 levels in a folder of the second level", chain(99), second->uuid().toString(), false},
    };
    FavoritesImporter importer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The front of the reversed chain is the deepest folder, so an accepted import must also
        // carry a favorite at its last level.
        const std::vector<FavoritePtr> favorites{fileCopy(one, c.folders.front()->uuid())};
        ASSERT_TRUE(load(importer, saveFile(c.folders, favorites)));
        const QStringList before = snapshot(*db);
        services.errors.clear();
        const EventLoopGaps gaps;
        EXPECT_EQ(importInto(importer, c.target), c.imported);
        expectTheWindowAnswered(gaps, c.name);
        if (c.imported) {
            EXPECT_TRUE(services.errors.isEmpty()) << qPrintable(services.errors.join('\n'));
            // The chain's folders and one favorite each bring a row and a journal row; for 100
            // levels that is 2 × (100 + 1) = 202.
            EXPECT_EQ(snapshot(*db).size(), before.size() + 2 * int(c.folders.size() + 1));
        } else {
            EXPECT_EQ(services.errors, QStringList{FavoriteLimits::folderDepthError()});
            EXPECT_EQ(snapshot(*db), before);
        }
    }
    // The cases compare with the function's own result, so the wording and the number in it are
    // pinned here separately.
    EXPECT_EQ(FavoriteLimits::folderDepthError(),
              QStringLiteral("Папки вложены глубже 100 уровней: такие папки не принимаются."));
}

// A folder or favorite whose texts are longer than a reader's may be is
// left out alone (a folder with what it holds), each with a log line; the
// rest arrives whole and the reader is told how many stayed out.
TEST_F(FavoritesImporterTest, OverlongTextsLeaveOnlyTheirOwnRecordsOut)
{
    addMarks();
    const FolderPtr kept = fileFolder(QStringLiteral("Обычная"));
    // One character over the limit, while the folder named with 'y' has exactly the limit and must
    // pass. The notes below test the same edge.
    const FolderPtr longName = fileFolder(QString(FavoriteLimits::kMaxFolderNameLength + 1, QLatin1Char('x')));
    const FolderPtr inside = fileFolder(QStringLiteral("Внутри"), longName->uuid());
    const FolderPtr exact = fileFolder(QString(FavoriteLimits::kMaxFolderNameLength, QLatin1Char('y')));
    FavoritePtr longNote = fileCopy(one, kept->uuid());
    longNote->setNote(QString(FavoriteLimits::kMaxNoteLength + 1, QLatin1Char('n')));
    FavoritePtr longTitle = fileCopy(two);
    longTitle->setTitle(QString(FavoriteLimits::kMaxTitleLength + 1, QLatin1Char('t')));
    FavoritePtr longestNote = fileCopy(one, exact->uuid());
    longestNote->setNote(QString(FavoriteLimits::kMaxNoteLength, QLatin1Char('n')));
    // Its own texts are short, but it lies two levels below the overlong name, so it must go with
    // the folder that is left out.
    const FavoritePtr inLongName = fileCopy(two, inside->uuid());
    const FavoritePtr plain = fileCopy(english, kept->uuid());

    FavoritesImporter importer;
    ASSERT_TRUE(load(importer, saveFile({kept, longName, inside, exact},
                                        {longNote, longTitle, longestNote, inLongName, plain})));
    const auto announced = listen();
    MessageLog log;
    // Leaving records out is not a refusal: the import still succeeds and the reader gets an
    // information, not an error.
    ASSERT_TRUE(importInto(importer, "")) << qPrintable(services.errors.join('\n'));
    QStringList names;
    // Cut to eight characters so that the name at the limit stays readable in the comparison.
    for (const auto& f : announced->folders)
        names << f->name().left(8);
    EXPECT_EQ(names, (QStringList{"Обычная", "yyyyyyyy"}));
    ASSERT_EQ(announced->favorites.size(), 2u);
    EXPECT_EQ(announced->favorites[0]->note()->size(), FavoriteLimits::kMaxNoteLength) << "never cut";
    EXPECT_EQ(announced->favorites[1]->language(), L::English);
    // The five are the folder with the long name, the folder inside it, the favorite in that one,
    // and the two favorites with a long note and a long title.
    EXPECT_EQ(services.informations,
              QStringList{"Импорт избранного: Не импортировано элементов: 5. Их названия или тексты длиннее, чем "
                          "бывают у избранного."});
    for (const QString& line : {QStringLiteral("its name is too long"), QStringLiteral("its note is too long"),
                                QStringLiteral("its title is too long")})
        EXPECT_TRUE(log.contains(QtWarningMsg, line)) << qPrintable(line);
}

} // namespace
} // namespace tarnolix::test
