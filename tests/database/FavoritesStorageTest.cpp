/*
 * Checks how favorites and their folders are stored in the SQL library and read back, including
 * the texts of the generated statements and of the errors. Small builders make in-memory items
 * with fresh UUIDs; tests write them through db and then look at the rows either through the
 * shared row reader or as raw column values, which shows NULL apart from an empty text. The tests
 * count rows from zero, so they rely on the fixture handing over empty favorites and folder
 * tables. Batch tests put the bad item after good ones, because only then would a partial write
 * show.
 */
#include "tests/database/LibraryFixture.h"

#include "core/Exception.h"
#include "database/DatabaseTransaction.h"
#include "tests/core/ExceptionText.h"

using Lang = TarnolixConstants::Language;
using FolderPtr = std::shared_ptr<FavoriteFolder>;

namespace {

// Compared with the whole error text, so the wording and the code are both fixed. Single insert,
// batch insert and full update are expected to give this same message.
const QString kNoSlug = QStringLiteral("Не удалось добавить избранное: ERROR 0xA7B41495");

// An absent index and an absent slug are different cases: the index may be missing and is stored
// as NULL, while a favorite missing either slug is refused on writing.
SelectedPosition position(const QString& code, std::optional<quint64> index, int offset,
                          std::optional<QString> slug = QStringLiteral("slug"))
{
    SelectedPosition p;
    p.setSectionCode(code);
    p.setSectionIndex(index);
    p.setOffset(offset);
    p.setSectionSlug(slug);
    return p;
}

// The result can be inserted as it stands: UUID and both slugs are set, and a default folder means
// the top level. Title, note and quoted text stay absent. The start has index 4 and the end has
// none, so one item covers both a number and a NULL. A new UUID per call lets a test insert
// several without a key clash.
TarnolixDB::FavoritePtr favorite(const QUuid& folder = {})
{
    auto f = std::make_shared<Favorite>();
    f->setUuid(QUuid::createUuid());
    f->setCatalogUuid(folder);
    f->setBookId(12);
    f->setLanguage(TarnolixConstants::Russian);
    f->setStartSelectedPosition(position(QStringLiteral("1.2"), 4, 10, QStringLiteral("text-1-2")));
    f->setEndSelectedPosition(position(QStringLiteral("1.3"), std::nullopt, 5, QStringLiteral("text-1-3")));
    f->setTimeOfChange(1700000000123);
    return f;
}

// The UUID is new on each call even when the name repeats, so a test that needs the same folder
// twice must reuse the pointer.
FolderPtr folder(const QString& name, const QUuid& parent = {})
{
    auto f = std::make_shared<FavoriteFolder>();
    f->setUuid(QUuid::createUuid());
    f->setParentUuid(parent);
    f->setName(name);
    f->setTimeOfChange(1700000000000);
    return f;
}

// A set makes the comparison independent of row order. It also merges equal names, so a row
// returned twice would not be noticed here; tests that care about the number of rows check it
// separately.
std::set<QString> namesOf(const std::vector<FolderPtr>& folders)
{
    std::set<QString> names;
    for (const FolderPtr& f : folders)
        names.insert(f->name());
    return names;
}

} // namespace

class FavoritesStorage : public LibraryFixture
{
protected:
    // The favorite as the shared row reader sees it.
    TarnolixDB::FavoritePtr read(const QUuid& uuid, TarnolixDB::FavoriteColumns columns)
    {
        // These columns are read whatever the mask is. The text columns are appended after them,
        // and the same mask must go to the appender and to the row reader, so that the reader
        // looks only for columns that were selected.
        QString sql = QStringLiteral("SELECT uuid, catalogUuid, startSectionCode, startSectionIndex, startOffset, "
                                     "endSectionCode, endSectionIndex, endOffset, bookId, language, timeOfChange");
        TarnolixDB::appendFavoriteTextColumns(sql, columns);
        QSqlQuery q = db->execSql(sql + QStringLiteral(" FROM Favorites WHERE uuid=?"),
                                  QVariantList{TarnolixDB::uuidToString(uuid)});
        // A missing row gives a null pointer, so a test that is unsure of the row must assert on
        // the result before using it.
        return q.next() ? TarnolixDB::readFavoriteRow(q, columns) : nullptr;
    }

    // Bypasses the row reader to show what is really stored. Column and table names are pasted
    // into the SQL because identifiers cannot be bound as values; only the UUID is bound.
    QVariant column(const char* name, const QUuid& uuid, const char* table = "Favorites")
    {
        QSqlQuery q =
            db->execSql(QStringLiteral("SELECT %1 FROM %2 WHERE uuid=?").arg(QLatin1String(name), QLatin1String(table)),
                        QVariantList{TarnolixDB::uuidToString(uuid)});
        // A missing row yields a text instead of an empty QVariant. An empty one would count as
        // null, and an expectation of NULL would then pass although the row does not exist.
        return q.next() ? q.value(0) : QVariant(QStringLiteral("<no row>"));
    }

    int favorites() { return count(QStringLiteral("SELECT count(*) FROM Favorites")); }
};

TEST_F(FavoritesStorage, StatementsAreTheLibraryOnes)
{
    // The whole text is compared, so a renamed placeholder or a moved column fails here even if
    // the statement would still run.
    EXPECT_EQ(TarnolixDB::favoriteInsertStatement(),
              QStringLiteral("INSERT INTO Favorites(uuid, catalogUuid, bookId, language, startSectionSlug, "
                             "startSectionCode, startSectionIndex, startOffset, endSectionSlug, endSectionCode, "
                             "endSectionIndex, endOffset, title, note, favoriteText, timeOfChange) VALUES(:uuid, "
                             ":catalogUuid, :bookId, :language, :startSectionSlug, :startSectionCode, "
                             ":startSectionIndex, :startOffset, :endSectionSlug, :endSectionCode, :endSectionIndex, "
                             ":endOffset, :title, :note, :favoriteText, :timeOfChange)"));

    // The fields are set as note, title, folder, time, yet expected as time, folder, title, note:
    // the statement has its own fixed order. The null folder UUID still counts as a present field,
    // since it means a move to the top level.
    TarnolixDB::FavoriteUpdate edit;
    edit.note = QStringLiteral("n");
    edit.title = QStringLiteral("t");
    edit.catalogUuid = QUuid();
    edit.timeOfChange = 5;
    EXPECT_EQ(TarnolixDB::favoriteFieldsUpdateStatement(edit),
              QStringLiteral("UPDATE Favorites SET timeOfChange=:timeOfChange,catalogUuid=:catalogUuid,title=:title,"
                             "note=:note WHERE uuid=:uuid"));
    TarnolixDB::FavoriteUpdate positions;
    // Two levels of optional are at work. Assigning an empty inner optional makes the field
    // present with the value NULL, so endSectionIndex must appear in the SET list; a field never
    // assigned is left out.
    positions.endSectionIndex = std::optional<quint64>();
    positions.startSectionCode = QStringLiteral("2");
    positions.endSectionCode = QStringLiteral("3");
    positions.startSectionIndex = std::optional<quint64>(1);
    EXPECT_EQ(TarnolixDB::favoriteFieldsUpdateStatement(positions),
              QStringLiteral("UPDATE Favorites SET startSectionCode=:startSectionCode,"
                             "startSectionIndex=:startSectionIndex,endSectionCode=:endSectionCode,"
                             "endSectionIndex=:endSectionIndex WHERE uuid=:uuid"));
    // With no field present there is no valid SET list, so the result is an empty string that the
    // caller can recognise.
    EXPECT_EQ(TarnolixDB::favoriteFieldsUpdateStatement({}), QString());

    // Starting from a non-empty list, the first appended column needs a comma before it.
    QString columns = QStringLiteral("timeOfChange");
    TarnolixDB::appendFavoriteTextColumns(columns, TarnolixDB::FavoriteTitle | TarnolixDB::FavoriteNote);
    EXPECT_EQ(columns, QStringLiteral("timeOfChange,title,note"));
    // From an empty list there must be no leading comma. Mask 15 gives all five text columns, the
    // two slugs coming as a pair.
    columns.clear();
    TarnolixDB::appendFavoriteTextColumns(columns, 15);
    EXPECT_EQ(columns, QStringLiteral("startSectionSlug,endSectionSlug,title,note,favoriteText"));
}

TEST_F(FavoritesStorage, TopLevelFavoriteWithoutTextsIsStoredWithNullsAndReadBackWithoutThem)
{
    const auto f = favorite();
    db->insertFavorite(*f);
    // The top level is stored as NULL, not as the text of a null UUID; the lookups under a null
    // parent depend on the same convention for folders.
    EXPECT_TRUE(column("catalogUuid", f->uuid()).isNull());
    for (const char* name : {"title", "note", "favoriteText", "endSectionIndex"})
        EXPECT_TRUE(column(name, f->uuid()).isNull()) << name;
    // 32 hex digits and 4 hyphens make 36 characters; braces would make it 38. Lookups compare the
    // column as text, so the stored form must match what uuidToString gives.
    EXPECT_EQ(column("uuid", f->uuid()).toString().size(), 36); // no braces

    const auto all = read(f->uuid(), 15);
    // Stops the test here if the row is missing, since the lines below dereference the pointer.
    ASSERT_TRUE(all);
    EXPECT_EQ(all->uuid(), f->uuid());
    EXPECT_TRUE(all->catalogUuid().isNull());
    EXPECT_EQ(all->bookId(), 12);
    EXPECT_EQ(all->language(), TarnolixConstants::Russian);
    EXPECT_EQ(all->timeOfChange(), 1700000000123);
    EXPECT_EQ(all->startSelectedPosition().sectionCode(), QStringLiteral("1.2"));
    EXPECT_EQ(all->startSelectedPosition().sectionIndex(), std::optional<quint64>(4));
    EXPECT_EQ(all->startSelectedPosition().offset(), 10);
    EXPECT_EQ(all->endSelectedPosition().sectionIndex(), std::nullopt);
    EXPECT_EQ(all->startSelectedPosition().sectionSlug(), std::optional<QString>(QStringLiteral("text-1-2")));
    EXPECT_EQ(all->endSelectedPosition().sectionSlug(), std::optional<QString>(QStringLiteral("text-1-3")));
    EXPECT_FALSE(all->title() || all->note() || all->favoriteText());

    // The row does hold both slugs, as read above, but mask 0 leaves them unselected. Absent in
    // the object therefore means either NULL in the row or not asked for.
    const auto bare = read(f->uuid(), 0);
    EXPECT_FALSE(bare->startSelectedPosition().sectionSlug() || bare->endSelectedPosition().sectionSlug());
}

TEST_F(FavoritesStorage, TextsInAFolderRoundTripAndEmptyTextsStayPresent)
{
    const auto parent = folder(QStringLiteral("Стихи"));
    db->insertFavoriteFolder(*parent);
    auto f = favorite(parent->uuid());
    f->setTitle(QStringLiteral("Заголовок 🙏"));
    // A null QString inside a set optional is a present, empty note. It must not turn into SQL
    // NULL on the way, or it would read back as no note at all.
    f->setNote(QString());
    f->setFavoriteText(QStringLiteral("it's \"quoted\""));
    db->insertFavorite(*f);

    const auto back =
        read(f->uuid(), TarnolixDB::FavoriteTitle | TarnolixDB::FavoriteNote | TarnolixDB::FavoriteQuotedText);
    EXPECT_EQ(back->catalogUuid(), parent->uuid());
    EXPECT_EQ(back->title(), f->title());
    ASSERT_TRUE(back->note());
    EXPECT_TRUE(back->note()->isEmpty());
    EXPECT_EQ(back->favoriteText(), f->favoriteText());
    EXPECT_TRUE(db->isFolderHasFavorites(parent->uuid()));
    EXPECT_FALSE(db->isFolderHasFavorites(QUuid::createUuid()));

    // The reader of one book's rows takes book and language from its caller.
    QSqlQuery q = db->execSql(QStringLiteral("SELECT uuid, catalogUuid, startSectionCode, startSectionIndex, "
                                             "startOffset, endSectionCode, endSectionIndex, endOffset, timeOfChange "
                                             "FROM Favorites"));
    // The table holds just the one favorite inserted above, so the query needs no WHERE clause.
    ASSERT_TRUE(q.next());
    // The SELECT has no bookId and no language, and timeOfChange follows endOffset directly. The
    // values 12 and Russian passed here end up in the object unchecked against the row.
    const auto ofBook = TarnolixDB::readFavoriteRowOfBook(q, 12, TarnolixConstants::Russian);
    EXPECT_EQ(ofBook->uuid(), f->uuid());
    EXPECT_EQ(ofBook->endSelectedPosition().offset(), 5);
    EXPECT_EQ(ofBook->timeOfChange(), f->timeOfChange());
    EXPECT_EQ(ofBook->bookId(), 12);
}

TEST_F(FavoritesStorage, FavoriteWithoutBothSlugsIsRefusedAndBatchesAreAllOrNothing)
{
    auto noEndSlug = favorite();
    noEndSlug->endSelectedPosition().setSectionSlug(std::nullopt);
    EXPECT_EQ(errorOf([&] { db->insertFavorite(*noEndSlug); }), kNoSlug);
    EXPECT_EQ(favorites(), 0);

    // The item without a slug is last, so the two good ones ahead of it must leave no row behind.
    EXPECT_EQ(errorOf([&] { db->insertFavorites({favorite(), favorite(), noEndSlug}); }), kNoSlug);
    EXPECT_EQ(favorites(), 0);

    const auto first = favorite();
    // Here the items are valid one by one, and the failure comes from the repeated UUID in third
    // place. The count of 0 shows that the first two were not kept.
    EXPECT_THROW(db->insertFavorites({first, favorite(), first}), DBException);
    EXPECT_EQ(favorites(), 0);
    // The same favorite goes in now, which it could not if the failed batch had left its UUID in
    // the table.
    db->insertFavorites({first, favorite()});
    EXPECT_EQ(favorites(), 2);

    const auto top = folder(QStringLiteral("a"));
    // The same rule for folders: b and the first top precede the duplicate, and neither may
    // remain.
    EXPECT_THROW(db->insertFavoriteCatalogs({folder(QStringLiteral("b")), top, top}), DBException);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM FavoritesCatalog")), 0);

    // A full update needs the slugs too, and then leaves the row as it was.
    auto changed = std::make_shared<Favorite>(*first);
    // Changes a copy, so first still describes the stored row. The new title serves as a marker:
    // if the refused update wrote anything, the title column would no longer be NULL.
    changed->setTitle(QStringLiteral("new"));
    changed->startSelectedPosition().setSectionSlug(std::nullopt);
    EXPECT_EQ(errorOf([&] { db->updateFavorite(*changed); }), kNoSlug);
    EXPECT_TRUE(column("title", first->uuid()).isNull());
}

TEST_F(FavoritesStorage, ItemsWithoutAUuidAreRefusedSoTheTimesOfChangeStayReadable)
{
    // One valid favorite and one valid folder are stored first, so the final checks can tell that
    // the refused calls neither added a row nor changed these two.
    const auto kept = favorite();
    const auto keptFolder = folder(QStringLiteral("kept"));
    db->insertFavorite(*kept);
    db->insertFavoriteFolder(*keptFolder);

    auto noUuid = favorite();
    noUuid->setUuid(QUuid());
    auto noUuidFolder = folder(QStringLiteral("none"));
    noUuidFolder->setUuid(QUuid());
    // Favorites and folders report a missing UUID with different codes, and only the favorite's
    // message has a text before it. Insert, batch and update share the message of their kind.
    const QString favoriteRefused = QStringLiteral("Не удалось добавить избранное: ERROR 0x93E0C25B");
    const QString folderRefused = QStringLiteral("ERROR 0x5B17E8D4");
    EXPECT_EQ(errorOf([&] { db->insertFavorite(*noUuid); }), favoriteRefused);
    EXPECT_EQ(errorOf([&] { db->insertFavorites({favorite(), noUuid}); }), favoriteRefused);
    EXPECT_EQ(errorOf([&] { db->updateFavorite(*noUuid); }), favoriteRefused);
    EXPECT_EQ(errorOf([&] { db->insertFavoriteFolder(*noUuidFolder); }), folderRefused);
    EXPECT_EQ(errorOf([&] { db->insertFavoriteCatalogs({folder(QStringLiteral("x")), noUuidFolder}); }),
              folderRefused);
    EXPECT_EQ(errorOf([&] { db->updateFavoriteFolder(*noUuidFolder); }), folderRefused);

    // The list must hold exactly the one kept pair. This also covers the valid items that came
    // before the bad ones in the batches: had one been stored, its time would appear here.
    EXPECT_EQ(db->selectFavoritesTimes(), (TarnolixDB::TimesOfChange{{kept->uuid(), kept->timeOfChange()}}));
    EXPECT_EQ(db->selectFavoriteFoldersTimes(),
              (TarnolixDB::TimesOfChange{{keptFolder->uuid(), keptFolder->timeOfChange()}}));
}

TEST_F(FavoritesStorage, FullUpdateRewritesEveryColumnAndMovesToTheTopLevel)
{
    const auto parent = folder(QStringLiteral("p"));
    db->insertFavoriteFolder(*parent);
    const auto f = favorite(parent->uuid());
    f->setTitle(QStringLiteral("old"));
    db->insertFavorite(*f);

    // The copy keeps the UUID, by which the update finds its row.
    Favorite changed = *f;
    changed.setCatalogUuid(QUuid());
    // In a full update an absent title clears the stored "old" to NULL. In a field update an
    // absent title leaves the column alone, so the two calls cannot be swapped.
    changed.setTitle(std::nullopt);
    changed.setNote(QStringLiteral("note"));
    changed.startSelectedPosition().setOffset(99);
    changed.setTimeOfChange(42);
    db->updateFavorite(changed);
    const auto back = read(f->uuid(), 15);
    EXPECT_TRUE(back->catalogUuid().isNull());
    EXPECT_FALSE(back->title());
    EXPECT_EQ(back->note(), std::optional<QString>(QStringLiteral("note")));
    EXPECT_EQ(back->startSelectedPosition().offset(), 99);
    EXPECT_EQ(back->timeOfChange(), 42);
}

TEST_F(FavoritesStorage, FieldUpdateWritesOnlyThePresentFields)
{
    const auto parent = folder(QStringLiteral("p"));
    db->insertFavoriteFolder(*parent);
    auto f = favorite(parent->uuid());
    f->setNote(QStringLiteral("keep"));
    db->insertFavorite(*f);

    // Just the title is present. Note, folder and even timeOfChange must keep their values: the
    // update does not set a new time by itself, so a caller that wants one has to pass it.
    TarnolixDB::FavoriteUpdate title;
    title.title = QStringLiteral("only the title");
    db->updateFavoriteFields(f->uuid(), title);
    auto back = read(f->uuid(), 15);
    EXPECT_EQ(back->title(), title.title);
    EXPECT_EQ(back->note(), std::optional<QString>(QStringLiteral("keep")));
    EXPECT_EQ(back->catalogUuid(), parent->uuid());
    EXPECT_EQ(back->timeOfChange(), f->timeOfChange());

    TarnolixDB::FavoriteUpdate moved;
    // Present but empty, so the stored index 4 becomes NULL rather than being skipped.
    moved.startSectionIndex = std::optional<quint64>();
    // 2 to the power of 40 is 1099511627776, too large for 32 bits, so a narrowing on the way in
    // or out would change it. The cast comes before the shift because shifting a plain int that
    // far is undefined.
    moved.endSectionIndex = std::optional<quint64>(quint64(1) << 40);
    moved.startSectionCode = QStringLiteral("7.1");
    moved.catalogUuid = QUuid();
    moved.timeOfChange = 77;
    db->updateFavoriteFields(f->uuid(), moved);
    back = read(f->uuid(), 15);
    EXPECT_TRUE(column("startSectionIndex", f->uuid()).isNull());
    EXPECT_EQ(back->endSelectedPosition().sectionIndex(), std::optional<quint64>(quint64(1) << 40));
    EXPECT_EQ(back->startSelectedPosition().sectionCode(), QStringLiteral("7.1"));
    EXPECT_TRUE(column("catalogUuid", f->uuid()).isNull());
    EXPECT_EQ(back->timeOfChange(), 77);
    // This title came from the first update; the second did not carry one and so must not touch
    // it.
    EXPECT_EQ(back->title(), title.title);

    // Nothing to write: no statement runs, nothing fails.
    EXPECT_NO_THROW(db->updateFavoriteFields(f->uuid(), {}));
    EXPECT_EQ(read(f->uuid(), 15)->timeOfChange(), 77);
    // A UUID without a row is no error.
    EXPECT_NO_THROW(db->updateFavoriteFields(QUuid::createUuid(), title));
}

TEST_F(FavoritesStorage, DeletesTouchOnlyTheNamedRows)
{
    const auto a = favorite(), b = favorite(), c = favorite();
    db->insertFavorites({a, b, c});
    db->deleteFavorite(a->uuid());
    // Deleting an unknown UUID is no error and removes nothing, so three rows become two. The list
    // below mixes a real and an unknown UUID and again removes one.
    db->deleteFavorite(QUuid::createUuid());
    EXPECT_EQ(favorites(), 2);
    db->deleteFavorites({b->uuid(), QUuid::createUuid()});
    EXPECT_EQ(favorites(), 1);
    // An empty list is an error, not a request to do nothing, so callers must check for it before
    // calling. The folder delete and the folder lookup by ids behave alike.
    EXPECT_EQ(errorOf([&] { db->deleteFavorites({}); }), QStringLiteral("ids is empty(4)"));
    EXPECT_EQ(errorOf([&] { db->deleteFavoriteFolders({}); }), QStringLiteral("ids is empty(4)"));
    EXPECT_EQ(errorOf([&] { db->selectFavoriteFoldersByIds({}); }), QStringLiteral("ids is empty(4)"));

    // A folder goes alone: its sub-folders and favorites stay for the caller.
    const auto parent = folder(QStringLiteral("parent"));
    const auto child = folder(QStringLiteral("child"), parent->uuid());
    db->insertFavoriteCatalogs({parent, child});
    db->insertFavorite(*favorite(parent->uuid()));
    db->deleteFavoriteFolders({parent->uuid()});
    EXPECT_FALSE(db->isFavoriteFolderExists(parent->uuid()));
    EXPECT_TRUE(db->isFavoriteFolderExists(child->uuid()));
    // Still true although the folder row is gone, because the favorite keeps its catalogUuid.
    // Whoever deletes a folder has to delete or move its contents as well.
    EXPECT_TRUE(db->isFolderHasFavorites(parent->uuid()));
}

// Lists longer than one statement takes go in several, read whole and
// deleted all or none.
TEST_F(FavoritesStorage, ListsOfManyStatementsAreReadWholeAndDeletedAllOrNone)
{
    // Two full statements and one UUID over. If the limit were 100, this would be 201 items, split
    // as 100, 100 and 1, which covers a full part, a part in the middle and a short last one.
    const std::size_t n = 2 * TarnolixDB::kUuidsPerStatement + 1;
    std::vector<FolderPtr> folders;
    TarnolixDB::FavoriteList stored;
    std::vector<QUuid> folderIds, favoriteIds;
    for (std::size_t i = 0; i < n; ++i) {
        folders.push_back(folder(QStringLiteral("Папка %1").arg(i)));
        folderIds.push_back(folders.back()->uuid());
        stored.push_back(favorite());
        favoriteIds.push_back(stored.back()->uuid());
    }
    db->insertFavoriteCatalogs(folders);
    db->insertFavorites(stored);
    std::vector<QUuid> asked = folderIds;
    // The unknown UUID goes in at the position where the second part begins, so 2 * limit + 2 are
    // asked for. It shifts the later ones by one, and still exactly the n stored folders must be
    // found.
    asked.insert(asked.begin() + std::ptrdiff_t(TarnolixDB::kUuidsPerStatement), QUuid::createUuid());
    EXPECT_EQ(db->selectFavoriteFoldersByIds(asked).size(), n);
    EXPECT_EQ(db->selectFavoritesByIds(favoriteIds, 0).size(), n);

    // The last statement is refused: the ones before it are undone.
    db->execSql(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON FavoritesCatalog WHEN old.uuid = ? "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .replace(QLatin1Char('?'), QLatin1Char('\'') + TarnolixDB::uuidToString(folderIds.back()) +
                                                   QLatin1Char('\'')));
    // ABORT undoes only the DELETE that hit the trigger. The parts deleted before it come back
    // only if one transaction encloses the whole list, which is what the full count afterwards
    // proves.
    EXPECT_THROW(db->deleteFavoriteFolders(folderIds), DBException);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM FavoritesCatalog")), int(n));
    // With the trigger gone the same list must succeed, so the earlier failure came from the
    // trigger and not from the list.
    db->execSql(QStringLiteral("DROP TRIGGER refuse"));
    db->deleteFavoriteFolders(folderIds);
    db->deleteFavorites(favoriteIds);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM FavoritesCatalog")), 0);
    EXPECT_EQ(favorites(), 0);
}

TEST_F(FavoritesStorage, FoldersAreFoundUnderTheirParentWithNullAtTheTop)
{
    const auto top1 = folder(QStringLiteral("Первая"));
    const auto top2 = folder(QStringLiteral("Вторая"));
    const auto child = folder(QStringLiteral("Вложенная"), top1->uuid());
    db->insertFavoriteCatalogs({top1, top2});
    db->insertFavoriteFolder(*child);
    EXPECT_TRUE(column("parentUuid", top1->uuid(), "FavoritesCatalog").isNull());

    // A null UUID asks for the top level, where the column is NULL. In SQL a comparison with = is
    // never true for NULL, so this case needs a different condition from a real parent.
    const auto tops = db->selectFavoriteFolders(QUuid());
    EXPECT_EQ(namesOf(tops), (std::set<QString>{top1->name(), top2->name()}));
    for (const FolderPtr& f : tops)
        EXPECT_TRUE(f->parentUuid().isNull());
    // Three folders are stored but the answer is 2: only direct children are counted, and the
    // nested one belongs to top1.
    EXPECT_EQ(db->selectFavoriteFoldersCount(QUuid()), 2);
    EXPECT_EQ(db->selectFavoriteFoldersCount(top1->uuid()), 1);
    EXPECT_EQ(db->selectFavoriteFoldersCount(child->uuid()), 0);
    EXPECT_EQ(db->selectFavoriteFolderIds(top1->uuid()), std::vector<QUuid>{child->uuid()});
    const auto children = db->selectFavoriteFolders(top1->uuid());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children.front()->uuid(), child->uuid());
    EXPECT_EQ(children.front()->timeOfChange(), child->timeOfChange());

    const auto one = db->selectFavoriteFolder(child->uuid());
    EXPECT_EQ(one->uuid(), child->uuid());
    EXPECT_EQ(one->parentUuid(), top1->uuid());
    EXPECT_EQ(one->name(), child->name());
    EXPECT_EQ(db->selectFavoriteFolderParent(child->uuid()), top1->uuid());
    // A null result means the folder exists at the top level. A folder that does not exist raises
    // an error instead, so the two cases cannot be confused.
    EXPECT_TRUE(db->selectFavoriteFolderParent(top1->uuid()).isNull());
    EXPECT_EQ(namesOf(db->selectFavoriteFoldersByIds({child->uuid(), top2->uuid()})),
              (std::set<QString>{child->name(), top2->name()}));

    const QUuid missing = QUuid::createUuid();
    // The two lookups word their errors differently: this one prints the UUID with braces, the
    // parent lookup without them.
    EXPECT_EQ(errorOf([&] { db->selectFavoriteFolder(missing); }),
              QStringLiteral("Favorite folder (uuid=%1) not found").arg(missing.toString()));
    EXPECT_EQ(errorOf([&] { db->selectFavoriteFolderParent(missing); }),
              QStringLiteral("Favorite folder (uuid=%1) not exists").arg(missing.toString(QUuid::WithoutBraces)));
    EXPECT_THROW(db->selectFavoriteFolder(missing), DBNotFound);

    // Move and rename in one statement.
    FavoriteFolder moved = *child;
    moved.setParentUuid(QUuid());
    moved.setName(QStringLiteral("Наверху"));
    db->updateFavoriteFolder(moved);
    // The top level grows from 2 to 3, so the new parent was written as NULL, and the same call
    // also changed the name.
    EXPECT_EQ(db->selectFavoriteFoldersCount(QUuid()), 3);
    EXPECT_EQ(db->selectFavoriteFolder(child->uuid())->name(), QStringLiteral("Наверху"));
}

TEST_F(FavoritesStorage, FolderNameFilterMatchesSearchKeysAndNormalisesOnce)
{
    db->insertFavoriteCatalogs({folder(QStringLiteral("Молитвы")), folder(QStringLiteral("Стихи о КРИШНЕ")),
                                folder(QStringLiteral("Kṛṣṇa  notes"))});

    // The filter is passed as a variable because the call changes it: it normalises the text and
    // sets the flag. The lower-case fragment matches inside the upper-case word, so case is
    // ignored and a part of the name is enough.
    TarnolixDB::FavoritesFilterText filter{false, QStringLiteral("кришн")};
    EXPECT_EQ(namesOf(db->selectAllFavoriteFolders(TarnolixConstants::Russian, filter)),
              std::set<QString>{QStringLiteral("Стихи о КРИШНЕ")});
    EXPECT_TRUE(filter.normalized);

    // The folder name has diacritics and two spaces, the filter has neither and is in capitals.
    // They meet because both are brought to the same search key form.
    TarnolixDB::FavoritesFilterText latin{false, QStringLiteral("KRSNA NOTES")};
    EXPECT_EQ(namesOf(db->selectAllFavoriteFolders(TarnolixConstants::English, latin)),
              std::set<QString>{QStringLiteral("Kṛṣṇa  notes")});
    EXPECT_EQ(latin.text, QStringLiteral("krsna notes"));
    // Already normalised: the text is used as it stands.
    latin.text = QStringLiteral("KRSNA");
    // The flag is still true from the call before, so the capitals are not folded again and match
    // no key. Code that reuses a filter with a new text must reset the flag.
    EXPECT_TRUE(db->selectAllFavoriteFolders(TarnolixConstants::English, latin).empty());

    // An empty filter text matches all folders, so no separate call is needed for the unfiltered
    // list.
    TarnolixDB::FavoritesFilterText empty;
    const auto all = db->selectAllFavoriteFolders(TarnolixConstants::Russian, empty);
    EXPECT_EQ(all.size(), 3u);
    for (const FolderPtr& f : all)
        EXPECT_FALSE(f->uuid().isNull());
}

TEST_F(FavoritesStorage, SyncItemsBindIntoTheJournalAndReadBack)
{
    const FavoritesSyncItem item(QUuid::createUuid(), FavoritesSyncItem::Added);
    // One prepared query serves both writes; binding again replaces the earlier values before the
    // second run.
    QSqlQuery q = db->query(TarnolixDB::syncJournalUpsertStatement(QStringLiteral("FavoritesToSync")));
    TarnolixDB::bindSyncItem(q, item);
    db->exec(q);
    // Same UUID with another action. The journal keeps one row per item, so Deleted must replace
    // Added instead of adding a second row.
    TarnolixDB::bindSyncItem(q, FavoritesSyncItem(item.itemUuid(), FavoritesSyncItem::Deleted));
    db->exec(q);
    QSqlQuery rows = db->execSql(QStringLiteral("SELECT itemUuid, action FROM FavoritesToSync"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(TarnolixDB::uuidFromColumn(rows, 0), item.itemUuid());
    EXPECT_EQ(intFromVariantMax2(rows.value(1)), FavoritesSyncItem::Deleted);
    // No second row: the upsert changed the existing entry, and only the latest action is left.
    EXPECT_FALSE(rows.next());
}
