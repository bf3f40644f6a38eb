// The favorites searcher on a fixture library: its three listings and their
// failures as one table, the entries' lazy reads, the edits of a result set,
// and the threads: a search on a pool thread reports on the GUI thread.
#include "core/Exception.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/FavoritesSearcher.h"
#include "tests/search_searchers/FavoritesLibrary.h"
#include "tests/support/MessageLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

using namespace tarnolix;
using C = TarnolixConstants;
using tarnolix::test::MessageLog;

namespace {

using Path = HierarchyItems;

// Settings that name a catalogue tab and a path but carry no text, the counterpart of byText().
// The last path element decides what is listed or which failure follows, so a row can pass a path
// that is wrong on purpose.
SearchSettingsConstPtr listing(C::CatalogTab tab, Path path)
{
    return std::make_shared<FavoritesSearchSettings>(C::Russian, tab, std::move(path));
}

// Settings with a text and no node. Without the setText() call they would be the "neither node nor
// text" row below, which fails.
SearchSettingsConstPtr byText(const QString& text)
{
    auto settings = std::make_shared<FavoritesSearchSettings>();
    settings->setText(text);
    return settings;
}

// Runs the queued status calls the search posted.
void deliver()
{
    // Has to run on the GUI thread, where the searcher lives: calls queued from a pool thread wait
    // there. Tests that check status() or count signals call this first, while results can be
    // taken as soon as search() returns.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Turns a result set into plain string lists, so a table row can state its expected entries and
// their order at once.
class FavoritesSearch : public test::FavoritesLibrary
{
protected:
    QStringList folderNames(const FavoritesSearchResults& results)
    {
        QStringList list;
        for (const auto& entry : results.folders())
            list << entry.folder()->name();
        return list;
    }
    // Names favorites by their fixture label, since their uuids are new on each run. Looking up an
    // unknown uuid adds an empty label to the map, so a stray favorite shows up as a mismatch in
    // the list. That lookup is also why the method is not const.
    QStringList favoriteLabels(const FavoritesSearchResults& results)
    {
        QStringList list;
        for (const auto& entry : results.favorites())
            list << labels[entry.favorite()->uuid()];
        return list;
    }
    static QStringList bookIds(const FavoritesSearchResults& results)
    {
        QStringList list;
        for (const auto& entry : results.books())
            list << QString::number(entry.book()->bookId);
        return list;
    }
};

} // namespace

TEST_F(FavoritesSearch, ListingsAndFailuresAsOneTable)
{
    struct Case
    {
        const char* name;
        // Called inside the loop, after the row's first search has finished, so the lambdas may
        // use the folder uuids that SetUp() filled in.
        std::function<SearchSettingsConstPtr()> settings;
        QStringList folders;
        QStringList books;
        QStringList favorites;
        QString error; // empty: the search succeeds
    };
    // The top level is a path with one folder element whose id is this default QString. An empty
    // path is something else and fails with 0x87414580.
    const QString root;
    // The order of favorites differs by listing: the root gives fourth to first, newest first,
    // while a folder or a book gives them as stored. The nested folder is missing from the root
    // row because its parent is river.
    const std::vector<Case> cases{
        {"root: top folders, every favorite newest first",
         [&] { return listing(C::AllFavorites, {{C::FavoriteFolder, root}}); },
         {"river, stone", "Писания"}, {}, {"fourth", "third", "second", "first"}, {}},
        {"a folder: its own folders and favorites in stored order",
         [&] { return listing(C::AllFavorites, {{C::FavoriteFolder, river.toString(QUuid::WithoutBraces)}}); },
         {"Вложенная"}, {}, {"first", "fourth"}, {}},
        {"a folder below another",
         [&] {
             // The last element wins: river holds a folder and two favorites, but the listing is
             // that of nested, which holds nothing. Three empty lists still count as a finished
             // search, not as a failure.
             return listing(C::AllFavorites, {{C::FavoriteFolder, river.toString(QUuid::WithoutBraces)},
                                              {C::FavoriteFolder, nested.toString(QUuid::WithoutBraces)}});
         },
         {}, {}, {}, {}},
        {"two elements, the last no uuid", [&] {
             // The valid river uuid before it does not help: the last element is the one that must
             // parse.
             return listing(C::AllFavorites, {{C::FavoriteFolder, river.toString(QUuid::WithoutBraces)},
                                              {C::FavoriteFolder, QStringLiteral("not-a-uuid")}});
         }, {}, {}, {}, "ERROR 0x87414582"},
        {"empty folder path", [&] { return listing(C::AllFavorites, {}); }, {}, {}, {}, "ERROR 0x87414580"},
        {"folder path ending in a book", [&] { return listing(C::AllFavorites, {{C::Book, 101}}); }, {}, {}, {},
         "ERROR 0x87414581"},
        {"by books without path: the books", [&] { return listing(C::FavoritesByBooks, {}); }, {},
         {"102", "101"}, {}, {}},
        {"by books, a book", [&] { return listing(C::FavoritesByBooks, {{C::Category, 1}, {C::Book, 101}}); }, {},
         {}, {"first", "second", "fourth"}, {}},
        {"by books, a section: only what starts there",
         [&] {
             // Book 101 has three favorites. The first and fourth start in 101.1.1 and are listed;
             // the second starts in 101.2.1 and is left out.
             return listing(C::FavoritesByBooks, {{C::Book, 101}, {C::Section, QStringLiteral("101.1")},
                                                  {C::Section, QStringLiteral("101.1.1")}});
         },
         {}, {}, {"first", "fourth"}, {}},
        {"by books, a section without its book",
         [&] { return listing(C::FavoritesByBooks, {{C::Section, QStringLiteral("101.1.1")}}); }, {}, {}, {},
         "ERROR 0x66745130"},
        {"by books, neither book nor section", [&] { return listing(C::FavoritesByBooks, {{C::Category, 1}}); },
         {}, {}, {}, "ERROR 0x66745131"},
        {"another catalogue tab", [&] { return listing(C::Categories, {}); }, {}, {}, {}, "ERROR 0x87414579"},
        {"neither node nor text", [] { return std::make_shared<FavoritesSearchSettings>(); }, {}, {}, {},
         "ERROR 0x87414578"},
        {"settings of another family", [] { return std::make_shared<FTSearchSettings>(C::Russian); }, {}, {}, {},
         "ERROR 0x88796581"},
        {"text: case, punctuation and diacritics do not count",
         [] { return byText(QStringLiteral("RIVER STONE")); }, {"river, stone"}, {}, {"second"}, {}},
        {"text in Cyrillic finds titles and quoted texts", [] { return byText(QStringLiteral("ЧЕТВЁРТ")); }, {},
         {}, {"fourth"}, {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FavoritesSearcher searcher;
        // Connected before the row's search, and new with the searcher in each round, so the count
        // of one below belongs to this row alone.
        QSignalSpy errors(&searcher, &Searcher::error);
        // A result set from before: a failure keeps it.
        ASSERT_TRUE(searcher.search(listing(C::FavoritesByBooks, {})));
        // Status calls of the preparing search must be through before the row's search, otherwise
        // they could mix with the status checked at the end.
        deliver();
        const auto before = searcher.searchResults();
        ASSERT_TRUE(before);

        // Starts after the preparing search, so the warning looked for below comes from the row
        // itself.
        MessageLog log;
        const bool found = searcher.search(c.settings());
        deliver();
        if (c.error.isEmpty()) {
            EXPECT_TRUE(found);
            EXPECT_EQ(searcher.status(), C::SearchFinished);
            EXPECT_EQ(errors.count(), 0);
            const auto results = std::dynamic_pointer_cast<FavoritesSearchResults>(searcher.searchResults());
            ASSERT_TRUE(results);
            // Compares pointers: a successful search puts a new result set in place instead of
            // refilling the old one, so whoever still holds the old one keeps its contents.
            EXPECT_NE(results, before);
            // The status carries the id of the result set it belongs to; the two must match.
            EXPECT_EQ(results->status()->resultsId(), results->id());
            EXPECT_EQ(folderNames(*results), c.folders);
            EXPECT_EQ(bookIds(*results), c.books);
            EXPECT_EQ(favoriteLabels(*results), c.favorites);
        } else {
            EXPECT_FALSE(found);
            // After a failure the status is invalid although searchResults() still returns the
            // earlier set, so having results does not mean that the last search succeeded.
            EXPECT_EQ(searcher.status(), C::InvalidSearchStatus);
            // Must stop the test here on a mismatch, because front() on an empty spy is not
            // allowed.
            ASSERT_EQ(errors.count(), 1);
            EXPECT_EQ(errors.front().front().toString(), c.error);
            EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("FavoritesSearcher error: ") + c.error));
            EXPECT_EQ(searcher.searchResults(), before);
        }
    }
}

TEST_F(FavoritesSearch, CountsAreNotKeptAndTakingLeavesNoResults)
{
    FavoritesSearcher searcher;
    QSignalSpy books(&searcher, &Searcher::numberBooksFoundChanged);
    ASSERT_TRUE(searcher.search(listing(C::FavoritesByBooks, {})));
    deliver();
    // Two books are found, yet the searcher's own counter stays at 0 and sends no change. The
    // number has to be taken from the result set.
    EXPECT_EQ(books.count(), 0);
    EXPECT_EQ(searcher.numberBooksFound(), 0);
    // Hands the result set over: the searcher keeps no reference, so a second take returns null
    // until another search has run.
    const auto taken = searcher.takeResults();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->books().size(), 2u);
    EXPECT_FALSE(searcher.searchResults());
    EXPECT_FALSE(searcher.takeResults());
}

TEST_F(FavoritesSearch, EntriesReadWhatPagesShowOnce)
{
    FavoritesSearcher searcher;
    ASSERT_TRUE(searcher.search(listing(C::AllFavorites, {{C::FavoriteFolder, QString()}})));
    auto results = searcher.takeResults();
    ASSERT_TRUE(results);

    // A reference into the result set, so it is good only while results lives and its folder list
    // is not rebuilt. The three items are the nested folder, the first favorite and the fourth.
    FavoritesFoundFolder& riverEntry = results->folders().front();
    EXPECT_EQ(riverEntry.itemsCount(), 3); // a folder and two favorites
    const QString river7 = riverEntry.url(7);
    EXPECT_TRUE(river7.startsWith(QStringLiteral("tarnolix://favorites.en/FavoriteFolder-"))) << river7.toStdString();
    EXPECT_TRUE(river7.contains(river.toString(QUuid::WithoutBraces)));
    EXPECT_TRUE(river7.contains(QStringLiteral("tabId=7")));
    {
        // Asked again for the same tab: nothing is read.
        test::StatementCounter statements(*db);
        EXPECT_EQ(riverEntry.url(7), river7);
        EXPECT_EQ(riverEntry.itemsCount(), 3);
        EXPECT_EQ(statements.count, 0);
    }
    // The kept address is tied to its tab id: another tab must get its own and not the one built
    // for tab 7.
    EXPECT_TRUE(riverEntry.url(8).contains(QStringLiteral("tabId=8")));
    // A count read anew after its folder changed.
    db->deleteFavoriteFolders({nested});
    // The deletion went straight to the database, so the entry still gives its kept count of 3.
    // resetItemsCount(0) drops it for the folder at index 0, and the next call reads 2. With two
    // folders listed, index 2 is the first one out of range.
    EXPECT_EQ(riverEntry.itemsCount(), 3);
    results->resetItemsCount(0);
    EXPECT_EQ(riverEntry.itemsCount(), 2);
    EXPECT_THROW(results->resetItemsCount(2), std::out_of_range);

    // The fourth favorite: title and note read together, then the text.
    FavoritesFoundFavorite& fourth = results->favorites().front();
    // The listing leaves the title unread in the record, which is why title() on the entry has to
    // fetch it.
    EXPECT_FALSE(fourth.favorite()->title());
    {
        test::StatementCounter statements(*db);
        EXPECT_EQ(fourth.title(), QStringLiteral("Четвёртое"));
        EXPECT_EQ(fourth.note(), QStringLiteral("Заметка"));
        // One statement for both: asking for the title brings the note along, so the second call
        // reads nothing.
        EXPECT_EQ(statements.count, 1);
    }
    EXPECT_EQ(fourth.favoriteText(), QStringLiteral("Текст четвёртого"));
    const QString place = fourth.url(3);
    EXPECT_TRUE(place.contains(QStringLiteral("Section-101.1.1"))) << place.toStdString();
    EXPECT_TRUE(place.contains(QStringLiteral("FavoriteItemId-") + uuids[QStringLiteral("fourth")].toString(QUuid::WithoutBraces)));
    EXPECT_TRUE(fourth.readablePath().contains(QStringLiteral("Стих 101.1.1"))) << fourth.readablePath().toStdString();
    // The second favorite has a note only: the title reads as "".
    FavoritesFoundFavorite& second = results->favorites()[2];
    // Index 2 is the second favorite because the root listing runs fourth, third, second, first.
    EXPECT_EQ(second.title(), QString());
    EXPECT_EQ(second.note(), QStringLiteral("Ríver — Stóne!"));
}

TEST_F(FavoritesSearch, BookEntriesCountAndNameTheirAuthor)
{
    FavoritesSearcher searcher;
    ASSERT_TRUE(searcher.search(listing(C::FavoritesByBooks, {})));
    auto results = searcher.takeResults();
    ASSERT_TRUE(results);
    ASSERT_EQ(results->books().size(), 2u);
    // Picks book 101 by its id, so the test does not depend on the order of the books. Its three
    // favorites are the first, second and fourth.
    FavoritesFoundBook& gita = results->books()[results->books()[0].book()->bookId == 101 ? 0 : 1];
    EXPECT_EQ(gita.favoritesCount(), 3);
    EXPECT_EQ(gita.getAuthorSpiritalName(), QStringLiteral("Вьяса"));
    EXPECT_TRUE(gita.url(2).contains(QStringLiteral("Book-101"))) << gita.url(2).toStdString();
    EXPECT_TRUE(gita.url(2).contains(QStringLiteral("catalogTab=FavoritesByBooks")));

    // A Russian book whose author has a spiritual name in English only.
    FavoritesFoundBook apostrophe(db->selectBookInfo(103, kRu));
    EXPECT_EQ(apostrophe.getAuthorSpiritalName(), QStringLiteral("Nameless"));
    // A book without authors: "" and the warning each time.
    db->execSql(QStringLiteral("DELETE FROM BookBaseAuthors WHERE bookId = 104"));
    // Built from a book record without any search: an entry looks up its author by itself. The
    // author rows are deleted beforehand so that this lookup finds none.
    FavoritesFoundBook alphabet(db->selectBookInfo(104, kRu));
    MessageLog log;
    EXPECT_EQ(alphabet.getAuthorSpiritalName(), QString());
    EXPECT_EQ(alphabet.getAuthorSpiritalName(), QString());
    EXPECT_EQ(log.texts(QtWarningMsg).count(QStringLiteral("FavoritesFoundBook::getAuthorSpiritalName: author not found")), 2);
}

TEST_F(FavoritesSearch, EditsKeepOrderAndLeaveTheCallersRecordsAlone)
{
    FavoritesSearcher searcher;
    ASSERT_TRUE(searcher.search(listing(C::AllFavorites, {{C::FavoriteFolder, QString()}})));
    auto results = searcher.takeResults();
    ASSERT_TRUE(results);

    // Only what is present is removed, and reported in its former order.
    const QUuid absent = QUuid::createUuid();
    // Asked for as first, absent, third but reported as third, first: the order is that of the
    // listing, not of the request. The unknown uuid is skipped without an error.
    EXPECT_EQ(results->removeFavorites({uuids["first"], absent, uuids["third"]}),
              (std::vector<QUuid>{uuids["third"], uuids["first"]}));
    EXPECT_EQ(favoriteLabels(*results), (QStringList{"fourth", "second"}));
    EXPECT_EQ(results->removeFolders({writings}), std::vector<QUuid>{writings});
    EXPECT_EQ(folderNames(*results), QStringList{"river, stone"});

    // A changed favorite: the entry takes a copy; the caller's record is
    // never written by later lazy reads.
    auto changed = std::make_shared<Favorite>(*db->selectFavorite(uuids["second"], 0));
    // Shares the object with changed. Had the entry kept this pointer instead of a copy, the note
    // it reads below would appear here too, and the last two checks would fail.
    const auto callers = std::shared_ptr<const Favorite>(changed);
    const auto updated = results->updateFavorites({callers});
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_NE(updated.front()->favorite().get(), callers.get());
    EXPECT_EQ(updated.front()->note(), QStringLiteral("Ríver — Stóne!"));
    EXPECT_FALSE(callers->note());
    EXPECT_FALSE(callers->title());

    auto renamed = std::make_shared<FavoriteFolder>(*db->selectFavoriteFolder(river));
    renamed->setName(QStringLiteral("Новое имя"));
    // The second record was never given the uuid of a listed folder, so it matches no entry and is
    // ignored; one updated entry comes back for two records.
    const auto folders = results->updateFolders({renamed, std::make_shared<FavoriteFolder>()});
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front()->folder()->name(), QStringLiteral("Новое имя"));
}

TEST_F(FavoritesSearch, APoolThreadSearchReportsOnTheGuiThreadAndShowsTheCursorThere)
{
    // The override cursor belongs to QGuiApplication, so the test cannot run under a plain
    // QCoreApplication.
    ASSERT_TRUE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    MessageLog log;
    FavoritesSearcher searcher;
    std::vector<std::pair<C::SearchStatus, bool>> seen; // status, cursor shown
    // Connected without a context object, so the lambda runs directly on whichever thread emits.
    // The thread check inside therefore tests the searcher, not a queued connection that would
    // have moved the call over.
    QObject::connect(&searcher, &Searcher::statusChanged, [&](C::SearchStatus status) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen.emplace_back(status, cursor && cursor->shape() == Qt::BusyCursor);
    });

    // The search waits inside its first statement until the GUI thread has
    // tried a second search.
    std::promise<void> entered;
    // Two signals in opposite directions: entered tells the GUI thread that the search is running,
    // release lets the search go on. The future is shared because Hook stores a copy, and a plain
    // std::future cannot be copied.
    std::promise<void> release;
    auto released = release.get_future().share();
    // Needs no lock: the worker writes it, and it is read after join().
    bool result = false;
    std::thread worker([&] {
        struct Hook
        {
            std::promise<void>* entered;
            std::shared_future<void> released;
            bool once = false;
        } hook{&entered, released};
        // Fetched on the worker because a Qt database connection may be used only on the thread
        // that opened it, and the hook must sit on the connection this search uses.
        const QVariant handle = currentDatabase()->sqlDatabase().driver()->handle();
        // The QVariant holds the sqlite3 pointer itself, so constData() is a pointer to that
        // pointer.
        sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
        // SQLite calls back when a statement starts to run. A C callback cannot capture, so the
        // hook arrives through the context argument.
        sqlite3_trace_v2(
            sqlite, SQLITE_TRACE_STMT,
            [](unsigned, void* self, void*, void*) {
                auto* h = static_cast<Hook*>(self);
                // The callback fires for later statements too, and setting a promise twice throws.
                if (!h->once) {
                    h->once = true;
                    h->entered->set_value();
                    h->released.wait();
                }
                return 0;
            },
            &hook);
        result = searcher.search(byText(QStringLiteral("stone")));
        // The hook lives on this thread's stack. The trace must be off before the lambda ends, or
        // the connection would keep a dangling pointer.
        sqlite3_trace_v2(sqlite, 0, nullptr, nullptr);
    });
    entered.get_future().wait();
    try {
        // The overlapping call throws to its caller, unlike the failures in the table, which
        // return false and emit error.
        searcher.search(listing(C::FavoritesByBooks, {}));
        ADD_FAILURE() << "a second search while one runs must throw";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "ERROR 0x84526489");
    }
    // Must come before join(): the worker is still blocked inside the trace callback and would
    // never finish.
    release.set_value();
    worker.join();
    EXPECT_TRUE(result);
    deliver();

    ASSERT_EQ(seen.size(), 2u);
    // The busy cursor is already up when the Searching signal arrives. For the finished status
    // only the end state counts: no override cursor is left.
    EXPECT_EQ(seen[0], std::make_pair(C::Searching, true));
    EXPECT_EQ(seen[1].first, C::SearchFinished);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_EQ(searcher.status(), C::SearchFinished);
    const auto results = std::dynamic_pointer_cast<FavoritesSearchResults>(searcher.searchResults());
    ASSERT_TRUE(results);
    // The text matches the second favorite's note. The first and fourth lie in a folder named
    // "river, stone", but a folder's name does not make its favorites match.
    EXPECT_EQ(favoriteLabels(*results), QStringList{"second"});
    // Qt prints warnings that mention threads when objects or connections are used from the wrong
    // one; none may appear.
    for (const QString& text : log.texts(QtWarningMsg))
        EXPECT_FALSE(text.contains(QStringLiteral("thread"), Qt::CaseInsensitive)) << text.toStdString();
}

TEST_F(FavoritesSearch, ASearcherGoneBeforeItsStatusArrivesDropsIt)
{
    MessageLog log;
    auto* searcher = new FavoritesSearcher;
    std::thread worker([searcher] { searcher->search(byText(QStringLiteral("stone"))); });
    // The search is over before the searcher is deleted, so what remains is just the status calls
    // still queued for the GUI thread.
    worker.join();
    delete searcher;
    deliver();
    // The Searching call would have set the busy cursor, with no living searcher left to take it
    // back.
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty()) << log.texts(QtWarningMsg).join('\n').toStdString();
}
