// The favorites service: adding from the page's position maps (slugs,
// UTF-16 text offsets, refusals), editing, deleting, the folder cascade and
// the journal, each failure leaving the library and the listeners as they
// were.

#include "tests/favorites/FavoritesFixture.h"
#include "tests/support/FolderRemoval.h"

#include "core/Exception.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteLimits.h"
#include "tests/support/MessageLog.h"

#include <gtest/gtest.h>

namespace tarnolix::test {
namespace {

// Table names for journalAction. In the expectations below 1 follows an addition, 2 a deletion,
// and -1 means that the uuid has no journal row.
const QString kFavoritesJournal = QStringLiteral("FavoritesToSync");
const QString kFoldersJournal = QStringLiteral("FavoritesCatalogToSync");

// Gives the tests two ways round the service: `insert` puts a row in place without a signal or a
// journal entry, and `stored` reads back what the library really holds.
class FavoriteHelperTest : public FavoritesFixture
{
protected:
    std::shared_ptr<Favorite> stored(const QUuid& uuid)
    {
        // Slugs, title, note and quoted text are asked for by flag. Reading the row again checks
        // what was written, not the object that a signal carried.
        return db->selectFavorite(uuid, TarnolixDB::FavoriteSectionSlugs | TarnolixDB::FavoriteTitle
                                            | TarnolixDB::FavoriteNote | TarnolixDB::FavoriteQuotedText);
    }

    // A favorite written straight to the library, in folder `folder`.
    std::shared_ptr<Favorite> insert(const QUuid& folder, int bookId = kBookId, L language = L::Russian)
    {
        auto favorite = std::make_shared<Favorite>();
        favorite->setUuid(QUuid::createUuid());
        favorite->setCatalogUuid(folder);
        favorite->setBookId(bookId);
        favorite->setLanguage(language);
        // Both ends lie in the same section, and only the end gets an explicit offset. The note is
        // left unset, which the update test relies on.
        for (SelectedPosition* p : {&favorite->startSelectedPosition(), &favorite->endSelectedPosition()}) {
            p->setSectionCode(QStringLiteral("c1"));
            p->setSectionSlug(QStringLiteral("ch-1"));
            p->setSectionIndex(0);
        }
        favorite->endSelectedPosition().setOffset(3);
        favorite->setTitle(QStringLiteral("Stored"));
        // A time far in the past, so that a later write by the service is sure to show a larger
        // one.
        favorite->setTimeOfChange(1000);
        // Goes to the database directly, so a journal row found later for this uuid comes from the
        // call under test.
        db->insertFavorite(*favorite);
        return favorite;
    }

    // The reader's removal of the folder, waited for: true when it went.
    bool removed(const QUuid& folder)
    {
        return tarnolix::test::waitForFolderRemoval(*helper, folder,
                                                    [&] { helper->removeFolder(folder.toString()); });
    }
};

TEST_F(FavoriteHelperTest, OneSectionStoresItsSlugAtBothEndsWithTextOffsetsAndJournalsTheAddition)
{
    const auto added = add(L::Russian, position(L::Russian, 3, "альфа "), position(L::Russian, 3, "альфа бета"));
    ASSERT_TRUE(added);
    const auto row = stored(added->uuid());
    EXPECT_EQ(row->startSelectedPosition().sectionSlug(), QStringLiteral("ch-3"));
    EXPECT_EQ(row->endSelectedPosition().sectionSlug(), QStringLiteral("ch-3"));
    EXPECT_EQ(row->startSelectedPosition().sectionCode(), "c3");
    // Sections are numbered from 1 in the page positions but indexed from 0, so section 3 has
    // index 2.
    EXPECT_EQ(row->startSelectedPosition().sectionIndex(), std::optional<quint64>(2));
    // Text offsets, not HTML offsets: the selection is the word "бета".
    EXPECT_EQ(row->endSelectedPosition().offset() - row->startSelectedPosition().offset(), 4);
    // The stored end lies after "бета", yet it is smaller than the place where the word begins in
    // the HTML, because the markup before it is not counted.
    EXPECT_LT(row->endSelectedPosition().offset(), pageHtml(L::Russian, "c3").indexOf("бета"));
    EXPECT_EQ(row->title(), QStringLiteral("Mark"));
    EXPECT_EQ(row->favoriteText(), QStringLiteral("text"));
    // No folder was given, and a null folder uuid stands for the root.
    EXPECT_TRUE(row->catalogUuid().isNull());
    EXPECT_EQ(journalAction(kFavoritesJournal, added->uuid()), 1);
    EXPECT_TRUE(services.errors.isEmpty()) << qPrintable(services.errors.join('\n'));

    // The root folder reads back as an empty folder string.
    const QVariantMap info = helper->getFavoriteInfo(added->uuid().toString()).toMap();
    EXPECT_EQ(info.value("folderUuid").toString(), QString());
    EXPECT_EQ(info.value("sectionCode").toString(), "c3");
    // The map gives the uuid without braces, although the call above took it with them.
    EXPECT_EQ(info.value("uuid").toString(), added->uuid().toString(QUuid::WithoutBraces));
}

TEST_F(FavoriteHelperTest, TwoSectionsStoreBothSlugsAndTheFolder)
{
    // The selection runs from section 3 into section 5, so each end has to keep its own slug and
    // index instead of sharing those of the start.
    const auto target = folder({}, QStringLiteral("Folder"));
    const auto added = add(L::English, position(L::English, 3, "beta "), position(L::English, 5, "alpha"),
                           QStringLiteral("Mark"), target->uuid().toString());
    ASSERT_TRUE(added);
    const auto row = stored(added->uuid());
    EXPECT_EQ(row->startSelectedPosition().sectionSlug(), QStringLiteral("ch-3"));
    EXPECT_EQ(row->endSelectedPosition().sectionSlug(), QStringLiteral("ch-5"));
    EXPECT_EQ(row->endSelectedPosition().sectionIndex(), std::optional<quint64>(4));
    EXPECT_EQ(row->language(), L::English);
    EXPECT_EQ(row->catalogUuid(), target->uuid());
}

TEST_F(FavoriteHelperTest, OffsetsCountUtf16UnitsAfterACharacterOutsideTheBmp)
{
    // Section 2 holds U+1D11E (two UTF-16 units) before "альфа".
    const auto added = add(L::Russian, position(L::Russian, 2, "Стих 2: "), position(L::Russian, 2, "бета"));
    ASSERT_TRUE(added);
    const auto row = stored(added->uuid());
    // The character counts as 2, so the length is 2 + 1 + 5 + 1 + 4 = 13. Counting code points
    // would give 12 and shift the end by one.
    EXPECT_EQ(row->endSelectedPosition().offset() - row->startSelectedPosition().offset(),
              QStringLiteral("\U0001D11E альфа бета").size());

    // The stored offsets find the same text in the rendered section again.
    FavoritesValidator validator(db);
    ASSERT_TRUE(validator.init(kBookId, L::Russian));
    // `add` stores the fixed text "text", so the record in memory gets the words really selected
    // before the validator compares them with the section. The row in the library is not touched.
    row->setFavoriteText(QStringLiteral("\U0001D11E альфа бета"));
    EXPECT_TRUE(validator.check(*row));
}

TEST_F(FavoriteHelperTest, RefusedSelectionsStoreAndEmitNothingAndShowTheirText)
{
    const QString html3 = pageHtml(L::Russian, "c3");
    const int word = html3.lastIndexOf("альфа");
    // The last argument is an offset into the HTML. Here it points at the first letter of "альфа",
    // and word + 6 lies past its five letters and the space.
    const QVariantMap at = position("c3", 2, html3, word);
    QVariantMap withoutHtml = position("c3", 2, html3, word + 6);
    withoutHtml.remove("html");
    const QString cannot = QStringLiteral("Не удалось создать закладку");
    // Several cases show the reader the same message, so the logged warning is what tells which
    // check refused the selection. The codes ending in 1c and 1d separate a bad start from a bad
    // end.
    struct Case
    {
        const char* name;
        int bookId;
        QVariant start;
        QVariant end;
        const char* warning;
        QString message;
    };
    // Offset 1 falls just after the opening "<" of the page, and lastIndexOf("</") + 1 falls
    // between "<" and "/". Neither has a matching place in the text. Book 8 has two sections with
    // the slug "dup", so a slug could not lead back to one of them.
    const std::vector<Case> cases = {
        {"end equals start", kBookId, at, at, "ERROR 0x858f96f2", cannot},
        {"end before start", kBookId, position("c3", 2, html3, word + 6), at, "ERROR 0x858f96f2", cannot},
        {"start inside a tag", kBookId, position("c3", 2, html3, 1), at, "ERROR 0x858f961c", cannot},
        {"end inside a tag", kBookId, at, position("c3", 2, html3, html3.lastIndexOf("</") + 1), "ERROR 0x858f961d",
         cannot},
        {"start without html", kBookId, withoutHtml, position("c3", 2, html3, word + 8), "ERROR 0x858f961c", cannot},
        {"ambiguous slug", 8, position("d1", 0, html3, word), position("d1", 0, html3, word + 3),
         "checkUniqueSectionSlug: 2 sections found by slug: dup",
         QStringLiteral("Невозможно создать избранное для этого раздела книги!")},
        {"not a map", kBookId, QVariant(5), at, "selectedPositionFromVariant: Is not map",
         QStringLiteral("Раздел книги не найден!(0x89742577)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors, log and spy start afresh for each case. The library does not, so the count of 0
        // below also depends on the earlier cases having stored nothing.
        services.errors.clear();
        MessageLog log;
        QSignalSpy added(helper.get(), &FavoriteHelper::favoritesAdded);
        helper->addFavorite(c.bookId, L::Russian, c.start, c.end, "Mark", "", "text", "");
        EXPECT_EQ(added.count(), 0);
        EXPECT_EQ(db->selectFavoritesCount(), 0);
        EXPECT_EQ(services.errors, QStringList{c.message});
        EXPECT_TRUE(log.contains(QtWarningMsg, c.warning)) << qPrintable(log.texts(QtWarningMsg).join('\n'));
    }
    // One check after the loop is enough, as nothing empties the journal between the cases.
    EXPECT_TRUE(db->selectFavoritesToSync().empty());
}

TEST_F(FavoriteHelperTest, PositionMapKeysBeyondTheFourOnlyWarn)
{
    // The extra key makes the map five entries long. Inserting "sectionIndex" again replaces the
    // value that is already there, so it does not add a sixth.
    QVariantMap start = position(L::Russian, 1, "альфа ");
    start.insert("extra", 1);
    // The page may report the index as a numeric string.
    start.insert("sectionIndex", QStringLiteral("0"));
    MessageLog log;
    const auto added = add(L::Russian, start, position(L::Russian, 1, "бета"));
    ASSERT_TRUE(added);
    EXPECT_TRUE(log.contains(QtWarningMsg, "selectedPositionFromVariant: Map size != 4"));
    EXPECT_EQ(added->startSelectedPosition().sectionIndex(), std::optional<quint64>(0));
}

TEST_F(FavoriteHelperTest, FavoriteAndJournalRowAreOneTransaction)
{
    // Without its journal table the addition cannot be completed. A favorite left behind here
    // would be one that the journal knows nothing of, so the count must stay 0.
    db->execSql(QStringLiteral("DROP TABLE FavoritesToSync"));
    EXPECT_FALSE(add(L::Russian, position(L::Russian, 3, "альфа "), position(L::Russian, 3, "бета")));
    EXPECT_EQ(db->selectFavoritesCount(), 0);
    EXPECT_EQ(services.errors.size(), 1);
}

TEST_F(FavoriteHelperTest, UpdateWritesAndEmitsOnlyRealChanges)
{
    const auto favorite = insert({});
    QSignalSpy changed(helper.get(), &FavoriteHelper::favoritesChanged);

    helper->updateFavorite(favorite->uuid().toString(), "Stored", "", "");
    // The stored note is unset: an empty note is a change.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(stored(favorite->uuid())->note(), QString(""));
    const qint64 time = stored(favorite->uuid())->timeOfChange();
    // 1000 is the time that `insert` wrote.
    EXPECT_GT(time, 1000);

    // The same call again: the note is now stored as an empty string, so nothing differs. Neither
    // the signal count nor the time of change may move.
    helper->updateFavorite(favorite->uuid().toString(), "Stored", "", "");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored(favorite->uuid())->timeOfChange(), time);

    const auto target = folder({}, "Target");
    helper->updateFavorite(favorite->uuid().toString(), "New title", "", target->uuid().toString());
    ASSERT_EQ(changed.count(), 2);
    // The signal carries pairs of the old and the new record. Index 1 is the second emission,
    // since the first came from the change of the note.
    const auto pair = changed.at(1).at(0).value<ChangedFavorites>().at(0);
    EXPECT_EQ(pair.first->title(), QStringLiteral("Stored"));
    EXPECT_TRUE(pair.first->catalogUuid().isNull());
    EXPECT_EQ(pair.second->title(), QStringLiteral("New title"));
    EXPECT_EQ(pair.second->catalogUuid(), target->uuid());
    const auto row = stored(favorite->uuid());
    EXPECT_EQ(row->title(), QStringLiteral("New title"));
    EXPECT_EQ(row->catalogUuid(), target->uuid());
    // Edits are found by their time of change, not journalled.
    EXPECT_EQ(journalAction(kFavoritesJournal, favorite->uuid()), -1);

    // A malformed uuid is reported to the reader and goes no further. The list compared next holds
    // this one error only, so the earlier updates reported none.
    helper->updateFavorite("not a uuid", "x", "", "");
    EXPECT_EQ(services.errors, QStringList{"ERROR 0xF1477494"});
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FavoriteHelperTest, RemovingAFolderDeletesItsSubtreeJournalsEveryUuidAndEmitsFavoritesFirst)
{
    // The tree is Top > Child > Grandchild, with Other beside it. Child holds no favorite, so the
    // removal has to pass through a level without any to reach the one in Grandchild.
    const auto top = folder({}, "Top");
    const auto child = folder(top->uuid(), "Child");
    const auto grandchild = folder(child->uuid(), "Grandchild");
    const auto other = folder({}, "Other");
    const auto inTop = insert(top->uuid());
    const auto inGrandchild = insert(grandchild->uuid());
    const auto kept = insert(other->uuid());

    QStringList order;
    FavoriteConstArray deletedFavorites;
    FavoriteFolderConstArray deletedFolders;
    // Both handlers append to one list, which records the order of two different signals. Separate
    // spies would only give their counts.
    QObject::connect(helper.get(), &FavoriteHelper::favoritesDeleted, [&](const FavoriteConstArray& f) {
        order << "favorites";
        deletedFavorites = f;
    });
    QObject::connect(helper.get(), &FavoriteHelper::favoriteFoldersDeleted, [&](const FavoriteFolderConstArray& f) {
        order << "folders";
        deletedFolders = f;
    });
    ASSERT_TRUE(removed(top->uuid()));

    EXPECT_EQ(order, (QStringList{"favorites", "folders"}));
    // Two favorites, from Top and Grandchild, and three folders: the arrays cover the whole
    // subtree, not just the folder named in the call.
    EXPECT_EQ(deletedFavorites.size(), 2u);
    EXPECT_EQ(deletedFolders.size(), 3u);
    for (const auto& uuid : {inTop->uuid(), inGrandchild->uuid()})
        EXPECT_EQ(journalAction(kFavoritesJournal, uuid), 2);
    for (const auto& uuid : {top->uuid(), child->uuid(), grandchild->uuid()}) {
        EXPECT_EQ(journalAction(kFoldersJournal, uuid), 2);
        EXPECT_FALSE(db->isFavoriteFolderExists(uuid));
    }
    EXPECT_EQ(db->selectFavoritesCount(), 1);
    EXPECT_TRUE(db->isFavoriteFolderExists(other->uuid()));
    EXPECT_EQ(journalAction(kFavoritesJournal, kept->uuid()), -1);

    // A folder without favorites announces only the folder.
    order.clear();
    // Other still holds `kept`, so both signals are expected here. The folder made below is the
    // one without favorites.
    ASSERT_TRUE(removed(other->uuid()));
    EXPECT_EQ(order, (QStringList{"favorites", "folders"}));
    order.clear();
    const auto empty = folder({}, "Empty");
    ASSERT_TRUE(removed(empty->uuid()));
    EXPECT_EQ(order, QStringList{"folders"});
}

TEST_F(FavoriteHelperTest, FailedFolderRemovalChangesAndEmitsNothing)
{
    const auto top = folder({}, "Top");
    insert(top->uuid());
    // Only the folders' journal is dropped. The favorites' journal stays usable, so the last check
    // can show that no deletion was left in it when the removal failed.
    db->execSql(QStringLiteral("DROP TABLE FavoritesCatalogToSync"));
    QSignalSpy favorites(helper.get(), &FavoriteHelper::favoritesDeleted);
    QSignalSpy folders(helper.get(), &FavoriteHelper::favoriteFoldersDeleted);
    // The helper returns false when the folder did not go, and the reader gets exactly one message
    // for it.
    EXPECT_FALSE(removed(top->uuid()));
    EXPECT_EQ(favorites.count() + folders.count(), 0);
    EXPECT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(db->isFavoriteFolderExists(top->uuid()));
    EXPECT_EQ(db->selectFavoritesCount(), 1);
    EXPECT_TRUE(db->selectFavoritesToSync().empty());
}

TEST_F(FavoriteHelperTest, DeletingFavoritesJournalsThemAndABookWithoutFavoritesStillAnnounces)
{
    // One favorite is deleted by uuid, one through its book, and one belongs to another edition of
    // the same book and must survive both.
    const auto one = insert({});
    const auto ofBook = insert({});
    const auto otherLanguage = insert({}, kBookId, L::English);
    QSignalSpy deleted(helper.get(), &FavoriteHelper::favoritesDeleted);

    helper->deleteFavorite(one->uuid().toString());
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(journalAction(kFavoritesJournal, one->uuid()), 2);

    helper->deleteBookFavorites(kBookId, L::Russian);
    ASSERT_EQ(deleted.count(), 2);
    // `one` is already gone and the English favorite does not match the language, which leaves
    // `ofBook` alone.
    EXPECT_EQ(deleted.at(1).at(0).value<FavoriteConstArray>().size(), 1u);
    EXPECT_EQ(journalAction(kFavoritesJournal, ofBook->uuid()), 2);
    EXPECT_EQ(db->selectFavoritesCount(), 1) << "the English edition's favorite stays";

    // Nothing matches any more, yet the signal still comes, with an empty array. Listeners must
    // therefore cope with an empty list.
    helper->deleteBookFavorites(kBookId, L::Russian);
    ASSERT_EQ(deleted.count(), 3) << qPrintable(services.errors.join('\n'));
    EXPECT_TRUE(deleted.at(2).at(0).value<FavoriteConstArray>().empty());

    // Deleting a single favorite that no longer exists is an error instead: the signal count stays
    // at 3 and one message is shown.
    helper->deleteFavorite(one->uuid().toString());
    EXPECT_EQ(deleted.count(), 3);
    EXPECT_EQ(services.errors.size(), 1);
    EXPECT_EQ(journalAction(kFavoritesJournal, otherLanguage->uuid()), -1);
}

TEST_F(FavoriteHelperTest, FoldersAreAddedRenamedAsNewRecordsAndRenamingToTheSameNameWritesNothing)
{
    QSignalSpy added(helper.get(), &FavoriteHelper::favoriteFoldersAdded);
    QSignalSpy changed(helper.get(), &FavoriteHelper::favoriteFoldersChanged);
    const auto created = helper->addFolder({}, "Name");
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(journalAction(kFoldersJournal, created->uuid()), 1);
    // Kept to prove later that neither the rename nor updateFolder writes to this record.
    const qint64 createdTime = created->timeOfChange();

    helper->renameFolder(created->uuid().toString(), "Name");
    EXPECT_EQ(changed.count(), 0);

    // The record listeners were given is never changed: a new one is stored and announced.
    db->execSql(QStringLiteral("UPDATE FavoritesCatalog SET timeOfChange=1"));
    // The row's time was just set to 1, so a larger time in the announced record proves that the
    // rename stamped it, even when it runs in the same millisecond as the creation.
    helper->renameFolder(created->uuid().toString(), "Renamed");
    ASSERT_EQ(changed.count(), 1);
    const auto announced = changed.at(0).at(0).value<FavoriteFolderConstArray>().at(0);
    EXPECT_EQ(announced->name(), "Renamed");
    EXPECT_GT(announced->timeOfChange(), 1);
    // The caller still holds the old record with the old name and time, while the library and the
    // signal have the new one.
    EXPECT_EQ(created->name(), "Name");
    EXPECT_EQ(created->timeOfChange(), createdTime);
    EXPECT_EQ(db->selectFavoriteFolder(created->uuid())->name(), "Renamed");
    EXPECT_EQ(helper->getFolderName(created->uuid().toString()), "Renamed");

    auto renamed = std::make_shared<FavoriteFolder>(*created);
    renamed->setName("Direct");
    // updateFolder stamps a copy too: the record passed in keeps its time, and the returned
    // pointer is a different one. A caller that needs the new time must take the result.
    const auto result = helper->updateFolder(renamed);
    EXPECT_EQ(renamed->timeOfChange(), createdTime);
    EXPECT_NE(result.get(), renamed.get());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FavoriteHelperTest, BookSectionNameJoinsBookAndSection)
{
    const QVariantMap name = helper->getBookSectionName(kBookId, L::Russian, "c3").toMap();
    EXPECT_EQ(name.value("bookName").toString(), QStringLiteral("Гита"));
    EXPECT_EQ(name.value("sectionPath").toString(), QStringLiteral("Гита \u2022 Глава 3"));

    // With the section's name emptied, the path is the book's name alone, without a trailing
    // bullet.
    db->execSql(QStringLiteral("UPDATE BookSections1 SET name='' WHERE code='c2'"));
    const QVariantMap unnamed = helper->getBookSectionName(kBookId, L::English, "c2").toMap();
    EXPECT_EQ(unnamed.value("sectionPath").toString(), "Gita");

    // Section d1 is used with book 8 above, so asking for it under kBookId gives an invalid
    // variant and an error.
    EXPECT_FALSE(helper->getBookSectionName(kBookId, L::Russian, "d1").isValid());
    EXPECT_EQ(services.errors, QStringList{"Error 0x8123f451: Wrong bookId"});
}

TEST_F(FavoriteHelperTest, TitleLookupIgnoresTheEditedFavorite)
{
    const auto favorite = insert({});
    // An empty uuid excludes nothing, so the stored title is found. With the favorite's own uuid
    // it is passed over, and saving it under an unchanged title does not count as a duplicate.
    EXPECT_TRUE(helper->hasFavoriteWithTitle("Stored", ""));
    EXPECT_FALSE(helper->hasFavoriteWithTitle("Stored", favorite->uuid().toString()));
    const QVariantMap titleNote = helper->getFavoriteTitleAndNote(favorite->uuid().toString()).toMap();
    EXPECT_EQ(titleNote.value("title").toString(), "Stored");
}

// What the reader types longer than a reader's note, title or folder name
// may be is refused whole, with the reader's message; at the cap it is kept.
TEST_F(FavoriteHelperTest, TextsLongerThanTheirCapsAreRefusedWhereTheReaderTypesThem)
{
    // Each string is exactly as long as its limit allows, so one more character is the smallest
    // text that must be refused.
    const QString note = QString(FavoriteLimits::kMaxNoteLength, QLatin1Char('n'));
    const QString title = QString(FavoriteLimits::kMaxTitleLength, QLatin1Char('t'));
    const QString name = QString(FavoriteLimits::kMaxFolderNameLength, QLatin1Char('f'));
    // The limits are written out in these messages, so changing a constant in FavoriteLimits means
    // that the matching text here has to be looked at too.
    const QString noteError = QStringLiteral("Заметка длиннее 20000 знаков. Сократите её.");
    const QString titleError = QStringLiteral("Заголовок избранного длиннее 1000 знаков. Сократите его.");
    const QString nameError = QStringLiteral("Название папки длиннее 255 знаков. Сократите его.");
    // An empty result means that both texts are accepted.
    EXPECT_EQ(helper->favoriteTextsError(title, note), QString());
    EXPECT_EQ(helper->favoriteTextsError(title, note + 'x'), noteError);
    EXPECT_EQ(helper->favoriteTextsError(title + 't', note), titleError);

    QSignalSpy added(helper.get(), &FavoriteHelper::favoritesAdded);
    // The selection and the title are valid, so the note alone stops the addition. It is not cut
    // to fit.
    helper->addFavorite(kBookId, L::Russian, position(L::Russian, 3, "альфа "), position(L::Russian, 3, "бета"),
                        QStringLiteral("Mark"), note + 'x', "text", "");
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(services.errors, QStringList{noteError});
    EXPECT_EQ(db->selectFavoritesCount(), 0);

    // A title of exactly the maximum length passes through the whole service and is stored.
    const auto kept = add(L::Russian, position(L::Russian, 3, "альфа "), position(L::Russian, 3, "бета"), title);
    ASSERT_TRUE(kept);
    services.errors.clear();
    helper->updateFavorite(kept->uuid().toString(), title + 't', QString(), QString());
    EXPECT_EQ(services.errors, QStringList{titleError});
    EXPECT_EQ(stored(kept->uuid())->title(), title) << "kept as it was";

    services.errors.clear();
    const auto made = helper->addFolder({}, name);
    EXPECT_EQ(made->name(), name);
    // addFolder reports a long name by throwing, while renameFolder below shows the message and
    // returns. Callers of the two have to handle failure differently.
    EXPECT_THROW(helper->addFolder({}, name + 'f'), Exception);
    helper->renameFolder(made->uuid().toString(), name + 'f');
    EXPECT_EQ(services.errors, QStringList{nameError});
    EXPECT_EQ(db->selectFavoriteFolder(made->uuid())->name(), name);
    // Only the first folder exists, so the addition that threw left no row.
    EXPECT_EQ(db->selectEveryFavoriteFolder().size(), 1u);
}

} // namespace
} // namespace tarnolix::test
