// The exporter: what each collection gathers and how it places folders and
// favorites at the top of the file, its count and when it announces it, its
// refusals, and the writing of the collected set.

#include "tests/favorites/ExchangeFixture.h"

#include "database/TarnolixDB.h"
#include "favorites/FavoritesExporter.h"
#include "tests/support/MessageLog.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarnolix::test {
namespace {

// The tests share one small library: five folders, two of them empty, and four favorites, three
// Russian and one English, all in the same book. The totals expected below follow from these
// numbers, so adding an item here changes them. A test collects a set with one of the export
// calls, writes it with exported() and checks what is read back from the file.
class FavoritesExporterTest : public ExchangeFixture
{
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        // chosen: its own favorite, a subfolder with a favorite and an empty
        // subfolder of its own, and an empty subfolder.
        chosen = folder({}, QStringLiteral("Выбранная"));
        sub = folder(chosen->uuid(), QStringLiteral("Подпапка"));
        folder(sub->uuid(), QStringLiteral("Пустая в подпапке"));
        empty = folder(chosen->uuid(), QStringLiteral("Пустая"));
        other = folder({}, QStringLiteral("Другая"));
        // The title repeats the variable's name, so that a list of titles shows which favorites
        // reached the file and in what order.
        own = mark(L::Russian, 3, "альфа ", 3, "альфа бета", "бета", "own", chosen->uuid());
        inSub = mark(L::Russian, 4, "альфа ", 4, "альфа бета", "бета", "inSub", sub->uuid());
        inOther = mark(L::English, 3, "alpha ", 3, "alpha beta", "beta", "inOther", other->uuid());
        top = mark(L::Russian, 5, "альфа ", 5, "альфа бета", "бета", "top");
    }

    // The set as the file holds it.
    std::shared_ptr<FavoritesImportData> exported(FavoritesExporter& exporter)
    {
        // Writing uses up the collected set, so a second call without a new collection gives an
        // empty file. EXPECT is used because googletest allows ASSERT only in functions that
        // return void.
        EXPECT_TRUE(exporter.doExport(fileUrl("out.tlxf"))) << qPrintable(services.errors.join('\n'));
        return FavoritesImportData::read(filePath("out.tlxf"));
    }

    std::shared_ptr<FavoriteFolder> chosen, sub, empty, other;
    std::shared_ptr<const Favorite> own, inSub, inOther, top;
};

QStringList titles(const FavoritesImportData& data)
{
    QStringList result;
    // The marker keeps a favorite that lost its title apart from one whose title is an empty
    // string.
    for (const auto& favorite : data.favorites)
        result << favorite->title().value_or("(absent)");
    return result;
}

TEST_F(FavoritesExporterTest, AFolderGivesItsContentsWithTheFolderItselfLeftOut)
{
    FavoritesExporter exporter;
    // The folder "chosen" is the root of the export and is not written itself. Its direct contents
    // therefore move to the top of the file, while deeper items keep their place.
    ASSERT_TRUE(exporter.exportFavoriteFolder(chosen->uuid().toString()));
    // The subfolder and two favorites; the empty folders do not count.
    EXPECT_EQ(exporter.totalExportedElements(), 3);
    const auto data = exported(exporter);
    // Both empty folders are missing, the one directly in "chosen" and the one nested in "sub".
    ASSERT_EQ(data->folders.size(), 1u);
    EXPECT_EQ(data->folders[0]->uuid(), sub->uuid());
    EXPECT_EQ(data->folders[0]->name(), QStringLiteral("Подпапка"));
    // The parent was "chosen", which is not in the file, so the link is cleared rather than left
    // pointing at nothing. The same holds for the favorite "own" below.
    EXPECT_TRUE(data->folders[0]->parentUuid().isNull());
    EXPECT_EQ(titles(*data), (QStringList{"own", "inSub"}));
    EXPECT_TRUE(data->favorites[0]->catalogUuid().isNull());
    // The folder "sub" is in the file, so its favorite keeps the link to it.
    EXPECT_EQ(data->favorites[1]->catalogUuid(), sub->uuid());
    EXPECT_EQ(data->favorites[1]->favoriteText(), QStringLiteral("бета"));
    EXPECT_EQ(services.informations, QStringList{"Экспорт завершён!: Экспортировано элементов: 3"});

    // The library's records are not what the file changed.
    EXPECT_EQ(db->selectFavorite(own->uuid(), 0)->catalogUuid(), chosen->uuid());
}

TEST_F(FavoritesExporterTest, EverythingABookOrOneFavorite)
{
    FavoritesExporter exporter;
    ASSERT_TRUE(exporter.exportAllFavorites());
    // Five folders and four favorites make 9. Here the empty folders count, unlike in the export
    // of a single folder.
    EXPECT_EQ(exporter.totalExportedElements(), 9);
    auto data = exported(exporter);
    EXPECT_EQ(data->folders.size(), 5u);
    EXPECT_EQ(titles(*data), (QStringList{"own", "inSub", "inOther", "top"}));
    EXPECT_EQ(data->favorites[1]->catalogUuid(), sub->uuid());
    // The parent is part of a full export, so the link stays.
    EXPECT_EQ(data->folders[1]->parentUuid(), chosen->uuid());

    // A book's favorites are read with their positions only; the rest comes
    // from their rows as the file is written. None keeps its folder.
    ASSERT_TRUE(exporter.exportFavoritesFromBook(kBookId, L::Russian));
    // The three Russian favorites; "inOther" marks the same book but in English.
    EXPECT_EQ(exporter.totalExportedElements(), 3);
    data = exported(exporter);
    EXPECT_TRUE(data->folders.empty());
    EXPECT_EQ(titles(*data), (QStringList{"own", "inSub", "top"}));
    for (const auto& favorite : data->favorites) {
        EXPECT_TRUE(favorite->catalogUuid().isNull());
        EXPECT_EQ(favorite->note(), QStringLiteral("note"));
        EXPECT_EQ(favorite->favoriteText(), QStringLiteral("бета"));
    }
    EXPECT_EQ(data->favorites[1]->startSelectedPosition().sectionSlug(), QStringLiteral("ch-4"));

    ASSERT_TRUE(exporter.exportFavorite(inOther->uuid().toString()));
    data = exported(exporter);
    EXPECT_EQ(titles(*data), QStringList{"inOther"});
    // A favorite exported alone has no folder beside it in the file, so it too is placed at the
    // top.
    EXPECT_TRUE(data->favorites[0]->catalogUuid().isNull());
    EXPECT_EQ(data->favorites[0]->language(), L::English);

    // A book without favorites in the language is a success with total 0, whereas a folder with
    // nothing to export is refused.
    ASSERT_TRUE(exporter.exportFavoritesFromBook(kBookId, L::Sanskrit));
    EXPECT_EQ(exporter.totalExportedElements(), 0);
    EXPECT_TRUE(services.errors.isEmpty()) << qPrintable(services.errors.join('\n'));
}

TEST_F(FavoritesExporterTest, TheTotalIsAnnouncedOnlyWhenItChanges)
{
    FavoritesExporter exporter;
    QSignalSpy changed(&exporter, &FavoritesExporter::totalExportedElementsChanged);
    // The steps share one exporter and the signal count adds up, so their order matters. The
    // totals 9, 9, 1, 1, 0 change at the first, third and fifth step, which gives the counts 1, 1,
    // 2, 2, 3. The fourth step collects a different favorite but the same number of them, so it
    // announces nothing.
    const struct
    {
        std::function<bool()> collect;
        int total;
        int announced;
    } steps[] = {
        {[&] { return exporter.exportAllFavorites(); }, 9, 1},
        {[&] { return exporter.exportAllFavorites(); }, 9, 1},
        {[&] { return exporter.exportFavorite(top->uuid().toString()); }, 1, 2},
        {[&] { return exporter.exportFavoritesFromBook(kBookId, L::English); }, 1, 2},
        {[&] { return exporter.exportFavoritesFromBook(99, L::English); }, 0, 3},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(step.collect());
        EXPECT_EQ(exporter.totalExportedElements(), step.total);
        EXPECT_EQ(changed.count(), step.announced);
    }
}

TEST_F(FavoritesExporterTest, RefusalsTellTheReaderAndKeepTheTotal)
{
    FavoritesExporter exporter;
    // A successful collection first sets the total to 1, so that a refusal which reset it would be
    // noticed.
    ASSERT_TRUE(exporter.exportFavorite(top->uuid().toString()));
    // Created after that collection, so its own announcement is not counted and the expected
    // number is 0.
    QSignalSpy changed(&exporter, &FavoritesExporter::totalExportedElementsChanged);
    // Each message is only a part of the expected error text. The last two cases show that an
    // unknown uuid and a string that is no uuid get the same answer for a favorite, while for a
    // folder the answers differ.
    const struct
    {
        std::function<bool()> collect;
        QString message;
    } cases[] = {
        {[&] { return exporter.exportFavoriteFolder(empty->uuid().toString()); }, "Нечего экспортировать!"},
        {[&] { return exporter.exportFavoriteFolder("not a uuid"); }, "ERROR 0xF4571246"},
        {[&] { return exporter.exportFavoriteFolder(""); }, "ERROR 0xF4571246"},
        {[&] { return exporter.exportFavoriteFolder(QUuid::createUuid().toString()); }, "not found"},
        {[&] { return exporter.exportFavorite(QUuid::createUuid().toString()); }, "Favorite not found"},
        {[&] { return exporter.exportFavorite("x"); }, "Favorite not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.message));
        // Emptied for each case, so that exactly one error belongs to the call just made.
        services.errors.clear();
        EXPECT_FALSE(c.collect());
        ASSERT_EQ(services.errors.size(), 1);
        EXPECT_TRUE(services.errors.front().contains(c.message)) << qPrintable(services.errors.front());
        EXPECT_EQ(exporter.totalExportedElements(), 1);
    }
    EXPECT_EQ(changed.count(), 0);

    // A file that cannot be written: told, and the set is gone.
    services.errors.clear();
    // Collected anew, so that the failed write below has a set to lose.
    ASSERT_TRUE(exporter.exportFavorite(top->uuid().toString()));
    EXPECT_FALSE(exporter.doExport(fileUrl("no-such-folder/out.tlxf")));
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(services.errors.front().startsWith("Не удалось открыть файл")) << qPrintable(services.errors.front());
    EXPECT_TRUE(services.informations.isEmpty());
    // Writing to a valid path now succeeds but yields no favorites, which proves that the failed
    // attempt had already used up the set.
    EXPECT_TRUE(exported(exporter)->favorites.empty());
}

TEST_F(FavoritesExporterTest, WritingConsumesTheSetAndCountsWhatItWrote)
{
    // Before any collection: two empty tables, no library needed.
    {
        FavoritesExporter fresh;
        const auto data = exported(fresh);
        EXPECT_TRUE(data->folders.empty() && data->favorites.empty());
    }
    FavoritesExporter exporter;
    ASSERT_TRUE(exporter.exportFavoriteFolder(chosen->uuid().toString()));
    // The result is ignored; this call only serves to use up the set before the next write.
    exported(exporter);
    const auto again = exported(exporter);
    EXPECT_TRUE(again->folders.empty() && again->favorites.empty());
    // The collection's total stays; the reader is told what was written.
    EXPECT_EQ(exporter.totalExportedElements(), 3);
    // In order: the fresh exporter, the first write with one folder and two favorites, and the
    // repeated write with nothing left.
    EXPECT_EQ(services.informations,
              (QStringList{"Экспорт завершён!: Экспортировано элементов: 0", "Экспорт завершён!: Экспортировано элементов: 3",
                           "Экспорт завершён!: Экспортировано элементов: 0"}));
}

TEST_F(FavoritesExporterTest, FoldersWhoseParentsLoopAreWalkedOnce)
{
    // A inside B inside A, and C inside itself, as a synchronisation of
    // moves made on two devices can leave them.
    const auto a = folder({}, "A");
    const auto b = folder(a->uuid(), "B");
    // The loop needs two steps, because B can name A as its parent only once A has a uuid. The
    // change is made on the record and then stored, since the exporter reads the library.
    a->setParentUuid(b->uuid());
    db->updateFavoriteFolder(*a);
    const auto c = folder({}, "C");
    c->setParentUuid(c->uuid());
    db->updateFavoriteFolder(*c);
    mark(L::Russian, 6, "альфа", 6, "гамма", "x", "inB", b->uuid());
    mark(L::Russian, 6, "альфа", 6, "гамма", "x", "inC", c->uuid());

    FavoritesExporter exporter;
    MessageLog log;
    ASSERT_TRUE(exporter.exportFavoriteFolder(a->uuid().toString()));
    auto data = exported(exporter);
    // Going down from A leads to B and back to A. A is the exported folder, so it is not written
    // as B's child, and B comes out once, at the top.
    ASSERT_EQ(data->folders.size(), 1u);
    EXPECT_EQ(data->folders[0]->uuid(), b->uuid());
    EXPECT_TRUE(data->folders[0]->parentUuid().isNull());
    EXPECT_EQ(titles(*data), QStringList{"inB"});
    EXPECT_TRUE(log.contains(QtWarningMsg, "its parents loop"));

    ASSERT_TRUE(exporter.exportFavoriteFolder(c->uuid().toString()));
    data = exported(exporter);
    // C is both the exported folder and its own child, so no folder is written, but its favorite
    // still is.
    EXPECT_TRUE(data->folders.empty());
    EXPECT_EQ(titles(*data), QStringList{"inC"});
}

} // namespace
} // namespace tarnolix::test
