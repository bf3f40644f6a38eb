// The favorites page kind on the fixture library with the real favorites
// service and searcher: what each page does on each change (one table), the
// items it hands out, its menus' reads, and the request that makes its
// searcher (run by the job, on a pool thread, while the page kind may be
// replaced or gone).
#include "core/Exception.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesPageStatus.h"
#include "pages/HTMLCreator.h"
#include "pages/TarnolixSchemeHandler.h"
#include "search/searchers/FavoritesSearcher.h"
#include "search/searchers/SearchUrlRegistration.h"
#include "tabs/TabStatus.h"
#include "tests/favorites/FakeFavoritesServices.h"
#include "tests/pages/FakeContentRequest.h"
#include "tests/search_searchers/FavoritesLibrary.h"
#include "tests/support/FolderRemoval.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"
#include "tests/tabs/TabFakes.h"
#include "urls/UrlCreatorImpl.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <functional>

namespace tarnolix::test {
namespace {

using C = TarnolixConstants;

// Runs the favorites page kind inside a tab with faked services. A URL from listingUrl or
// searchUrl goes to open, which gives the tab a new page kind, runs the job of its search request
// and waits until the page holds results. Items can then be drawn one by one, and changes made
// through the helper reach the page as signals, whose answers the tests count with spies. One tab
// and one current page are shared by the helpers here, so opening a URL replaces the page before
// it.
QUrl listingUrl(C::CatalogTab catalogTab, const HierarchyItems& path, int tabId)
{
    UrlCreatorImpl request;
    request.setQueryType(UrlCreator::Favorites);
    request.setLanguage(catalogTab == C::AllFavorites ? C::English : C::Russian);
    request.setCatalogTab(catalogTab);
    request.setItemPathItems(path);
    return request.toUrl(tabId);
}

// Sets no query type, unlike listingUrl, and hands over search settings instead. The page kind
// refuses a request that has such settings together with the plain Favorites type, as a later test
// shows.
QUrl searchUrl(const QString& text, int tabId)
{
    auto settings = std::make_shared<FavoritesSearchSettings>();
    settings->setLanguage(C::Russian);
    settings->setText(text);
    UrlCreatorImpl request;
    request.setSearchSettings(settings);
    return request.toUrl(tabId);
}

// Owns the tab, the helper and the current page. The table test calls SetUp and TearDown itself
// many times within one test, so both must leave the members ready for another round.
class FavoritesPage : public FavoritesLibrary
{
protected:
    void SetUp() override
    {
        // Goes first because the lines below use the library the base makes.
        FavoritesLibrary::SetUp();
        registerSearchUrlFamilies();
        services.creator = std::make_shared<HTMLCreator>();
        favorites.db = db;
        favorites.creator = services.creator;
        helper = std::make_unique<FavoriteHelper>(db);
        // A borrowed pointer: the services do not own the helper, so TearDown has to clear it
        // before the helper is destroyed.
        favorites.helper = helper.get();
        tab = std::make_unique<TabStatus>();
        tab->setTabItem(&item);
    }
    void TearDown() override
    {
        // The page holds a pointer to the tab and therefore goes before it. If a test has already
        // deleted the page, the QPointer is null and the delete does nothing.
        delete page.data();
        tab.reset();
        favorites.helper = nullptr;
        helper.reset();
        // Jobs still on the pool may read the library, so they must end before the base tears it
        // down. The events they posted are delivered afterwards.
        QThreadPool::globalInstance()->waitForDone();
        deliver();
        FavoritesLibrary::TearDown();
    }
    static void deliver()
    {
        // Handling one event can post another or ask for a deletion, so a single round may leave
        // work behind. Deferred deletes are requested by type because the plain call leaves them
        // pending when no event loop is running.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The page kind of `url` made as the page logic makes it, and the
    // request's job run here; true when the results arrived.
    bool open(const QUrl& url, bool search = false)
    {
        // The tab gets its URL before the new page kind is attached, so the page meets a tab that
        // already stands at the right address.
        tab->setUrl(url);
        delete page.data();
        page = search ? new FavoritesSearchPageStatus : new FavoritesPageStatus;
        page->setTabStatus(tab.get());
        tab->setPageStatus(page);
        // A request can come back without an answer or without a job. That counts as a failed
        // open, and the job is not called.
        const auto answer = tab->searchRequest(tab->urlCreator(), url);
        if (!answer || !answer->work)
            return false;
        // The job runs directly on the test's thread, which makes its end certain here; the second
        // part of its result is the page's HTML.
        pageHtml = std::get<1>(answer->work(tab->urlCreator()));
        // The results reach the page apart from the job's return value, so they have to be awaited
        // before items are drawn.
        return waitUntil([&] { return page->results() != nullptr; });
    }
    QStringList items()
    {
        // Draws items until the page answers with an empty string. This moves the page's cursor to
        // the end, so afterwards the whole list counts as handed out.
        QStringList list;
        for (QString html = page->getNextFavoriteItem(); !html.isEmpty(); html = page->getNextFavoriteItem())
            list << html;
        return list;
    }

    FakeTabServices tabServices;
    FakeFavoritesServices favorites;
    std::unique_ptr<FavoriteHelper> helper;
    FakeTabItem item;
    std::unique_ptr<TabStatus> tab;
    // Becomes null by itself when the page is deleted, which lets tests delete the page midway
    // without leaving a pointer to a dead object.
    QPointer<FavoritesPageStatus> page;
    QByteArray pageHtml;
};

// Element ids in the page's HTML contain the uuid without braces, while QUuid::toString adds them
// by default.
QString id(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

} // namespace

// Crosses 7 changes with 5 pages, so 35 cells are run, each with its expected signal and log line.
TEST_F(FavoritesPage, EachPageAnswersEachChangeAsTheTableSays)
{
    // Nothing means that no signal was sent; the other three stand for needReloadPage,
    // needUpdateElements and needRemoveElements.
    enum Outcome { Nothing, Reload, Update, Removal };
    struct Page
    {
        const char* name;
        // A function and not a ready URL: SetUp makes a new tab for each cell, so the tab's id and
        // the folder's uuid must be read after that.
        std::function<QUrl()> url;
        bool search;
    };
    const std::vector<Page> pages{
        {"root", [this] { return listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id()); }, false},
        {"folder", [this] { return listingUrl(C::AllFavorites, {{C::FavoriteFolder, id(river)}}, tab->id()); }, false},
        {"by books", [this] { return listingUrl(C::FavoritesByBooks, {}, tab->id()); }, false},
        {"book", [this] { return listingUrl(C::FavoritesByBooks, {{C::Category, 1}, {C::Book, 101}}, tab->id()); }, false},
        {"search", [this] { return searchUrl(QStringLiteral("stone"), tab->id()); }, true},
    };
    struct Change
    {
        const char* name;
        std::function<void()> make;
        // Per page, in the order above, with the log line that says why.
        std::vector<std::pair<Outcome, const char*>> outcomes;
    };
    const char* const searchPage = "Обновление страницы для поиска не производится";
    const std::vector<Change> changes{
        {"favorite added to the folder and book",
         [this] {
             // The record is made by the fixture and the signal is sent by hand, so this row tests
             // the page's answer without the helper's own way of adding.
             auto added = favorite("fifth", 101, QStringLiteral("101.2.1"), river, QStringLiteral("Пятое"),
                                     std::nullopt, QStringLiteral("Текст"));
             emit helper->favoritesAdded({added});
         },
         {{Reload, "Открыта страница со всем избранным, перезагрузка страницы..."},
          {Reload, "Избранное добавлено в текущую папку, перезагрузка страницы..."},
          {Reload, "Открыта корневая страница с избранным по книгам, перезагрузка страницы..."},
          {Reload, "Избранное добавлено в открытую книгу, перезагрузка страницы..."},
          {Nothing, searchPage}}},
        {"favorite changed",
         [this] {
             // The folder passed is the one the favorite is already in, so this is a plain change
             // of texts and not a move.
             helper->updateFavorite(id(uuids["first"]), QStringLiteral("Новое"), QString(), id(river));
         },
         {{Update, "будет обновленно"}, {Update, "будет обновленно"}, {Nothing, "FavoritesPageStatus::onFavoritesChanged"},
          {Update, "будет обновленно"}, {Nothing, searchPage}}},
        {"favorite moved to another folder",
         [this] {
             // A move looks different from each page: the folder it left removes the element, the
             // book keeps it and updates it, and the root reloads.
             helper->updateFavorite(id(uuids["fourth"]), QStringLiteral("Четвёртое"), QStringLiteral("Заметка"),
                                      id(writings));
         },
         {{Reload, "Изменена папка избранного дочерней папки текущей страницы, перезагрузка страницы..."},
          {Removal, "будет удалено"}, {Nothing, "FavoritesPageStatus::onFavoritesChanged"},
          {Update, "будет обновленно"}, {Nothing, searchPage}}},
        {"favorite deleted",
         [this] { helper->deleteFavorite(id(uuids["first"])); },
         {{Removal, "будет удалено"}, {Removal, "будет удалено"},
          {Reload, "Удалено избранное дочерней книги текущей страницы, перезагрузка страницы..."},
          {Removal, "будет удалено"}, {Nothing, searchPage}}},
        {"folder added in the folder",
         [this] { helper->addFolder(river, QStringLiteral("Новая")); },
         {{Update, "Была добавлена папка в дочернюю папку"},
          {Reload, "FavoritesPageStatus::onFavoriteFoldersAdded: need reload = 1"},
          {Nothing, "FavoritesPageStatus::onFavoriteFoldersAdded"}, {Nothing, "FavoritesPageStatus::onFavoriteFoldersAdded"},
          {Nothing, "FavoritesPageStatus::onFavoriteFoldersAdded"}}},
        {"folder renamed",
         [this] { helper->renameFolder(id(river), QStringLiteral("river & stone")); },
         {{Update, "FavoritesPageStatus::onFavoriteFoldersChanged"}, {Nothing, "FavoritesPageStatus::onFavoriteFoldersChanged"},
          {Nothing, "FavoritesPageStatus::onFavoriteFoldersChanged"}, {Nothing, "FavoritesPageStatus::onFavoriteFoldersChanged"},
          {Update, "FavoritesPageStatus::onFavoriteFoldersChanged"}}},
        {"folder inside the folder deleted",
         [this] { ASSERT_TRUE(tarnolix::test::removeFolderAndWait(*helper, nested)); },
         {{Update, "Была удалена папка из дочерней папки"},
          {Removal, "FavoritesPageStatus::onFavoriteFoldersDeleted: ids to remove:"},
          {Nothing, "FavoritesPageStatus::onFavoriteFoldersDeleted"}, {Nothing, "FavoritesPageStatus::onFavoriteFoldersDeleted"},
          {Update, "Была удалена папка из дочерней папки"}}},
    };

    for (const Change& change : changes) {
        for (std::size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(std::string(change.name) + " on the " + pages[p].name + " page");
            // Every cell on the library as the fixture made it.
            TearDown();
            // The framework's own SetUp was ended by the TearDown above, and the framework's
            // TearDown ends the last one made here, so the calls stay paired.
            SetUp();
            ASSERT_TRUE(open(pages[p].url(), pages[p].search));
            // With the whole list handed out, a change concerns an element that the page has
            // already shown.
            items(); // all handed out
            // The spies are attached after opening, so signals sent while the page was being
            // filled are not counted.
            QSignalSpy reload(page.data(), &FavoritesPageStatus::needReloadPage);
            QSignalSpy update(page.data(), &FavoritesPageStatus::needUpdateElements);
            QSignalSpy removal(page.data(), &FavoritesPageStatus::needRemoveElements);
            MessageLog log;
            change.make();
            deliver();
            // Picks the first kind of signal that came. The total checked below must be 0 or 1, so
            // a second signal cannot hide behind this order.
            const Outcome seen = reload.count() ? Reload : update.count() ? Update : removal.count() ? Removal : Nothing;
            EXPECT_EQ(seen, change.outcomes[p].first);
            EXPECT_EQ(reload.count() + update.count() + removal.count(), seen == Nothing ? 0 : 1);
            // The signal alone cannot tell why a page stayed still or reloaded; the log line shows
            // which branch was taken.
            EXPECT_TRUE(log.contains(QtDebugMsg, QString::fromUtf8(change.outcomes[p].second)))
                << log.texts(QtDebugMsg).join('\n').toStdString();
        }
    }
}

TEST_F(FavoritesPage, ItemsComeFoldersFirstThenBooksThenFavorites)
{
    ASSERT_TRUE(open(listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id())));
    const QStringList html = items();
    // Two folders and four favorites. The favorites run from the fourth down to the first, at
    // indexes 2 to 5.
    ASSERT_EQ(html.size(), 6);
    EXPECT_TRUE(html[0].contains(QStringLiteral("id=\"favoriteFolder-") + id(river)));
    EXPECT_TRUE(html[1].contains(QStringLiteral("id=\"favoriteFolder-") + id(writings)));
    EXPECT_TRUE(html[2].contains(QStringLiteral("id=\"favorite-") + id(uuids["fourth"])));
    EXPECT_TRUE(html[5].contains(QStringLiteral("id=\"favorite-") + id(uuids["first"])));
    // Asking past the end keeps giving an empty string and does not start the list over.
    EXPECT_EQ(page->getNextFavoriteItem(), QString());
    EXPECT_TRUE(pageHtml.contains("favorites.js"));

    ASSERT_TRUE(open(listingUrl(C::FavoritesByBooks, {}, tab->id())));
    const QStringList books = items();
    ASSERT_EQ(books.size(), 2);
    // The two books are joined into one text, so the check does not depend on their order.
    EXPECT_TRUE(books.join(QString()).contains(QStringLiteral("data-book-id=\"101\"")));
}

TEST_F(FavoritesPage, ARemovalKeepsTheCursorAfterTheLastItemHandedOut)
{
    // The list is river, writings, fourth, third, second, first. Four draws put the cursor behind
    // third, the item that is then deleted.
    ASSERT_TRUE(open(listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id())));
    // Two folders and two favorites (fourth, third) handed out.
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(page->getNextFavoriteItem().isEmpty());
    QSignalSpy removal(page.data(), &FavoritesPageStatus::needRemoveElements);
    helper->deleteFavorite(id(uuids["third"]));
    // The signal is already counted without delivering events, so the page reacts within the
    // delete call.
    ASSERT_EQ(removal.count(), 1);
    // The argument is the element's id in single quotes, the prefix "favorite-" followed by the
    // uuid.
    EXPECT_EQ(removal.front().front().toString(),
              QStringLiteral("'favorite-") + id(uuids["third"]) + QLatin1Char('\''));
    // The next is the one after "fourth", the last handed out still listed.
    EXPECT_TRUE(page->getNextFavoriteItem().contains(id(uuids["second"])));

    // When none handed out remains, the list starts over.
    ASSERT_TRUE(open(listingUrl(C::AllFavorites, {{C::FavoriteFolder, id(river)}}, tab->id())));
    ASSERT_FALSE(page->getNextFavoriteItem().isEmpty()); // the nested folder
    // Inside the folder the first favorite comes ahead of the fourth, the reverse of their order
    // on the root page.
    ASSERT_TRUE(page->getNextFavoriteItem().contains(id(uuids["first"])));
    helper->deleteFavorite(id(uuids["first"]));
    EXPECT_TRUE(page->getNextFavoriteItem().contains(id(uuids["fourth"])));
}

TEST_F(FavoritesPage, DeletingTheShownFolderOpensAllFavorites)
{
    ASSERT_TRUE(open(listingUrl(C::AllFavorites, {{C::FavoriteFolder, id(writings)}}, tab->id())));
    QSignalSpy reload(page.data(), &FavoritesPageStatus::needReloadPage);
    MessageLog log;
    ASSERT_TRUE(tarnolix::test::removeFolderAndWait(*helper, writings));
    deliver();
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Current folder deleted, will open all favorites")));
    // The page leaves by handing its tab item a new URL. That replaces the page, so the reload
    // count checked below stays at zero.
    ASSERT_FALSE(item.urls.isEmpty());
    EXPECT_EQ(UrlCreatorImpl::fromUrl(item.urls.back()).catalogTab(), C::AllFavorites);
    EXPECT_EQ(reload.count(), 0);
}

TEST_F(FavoritesPage, NothingChangesWhileAReloadIsPending)
{
    ASSERT_TRUE(open(listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id())));
    // Marks a reload as already on its way; the three changes that follow would otherwise each
    // reach the page.
    page->setDelayedPageReload(true);
    QSignalSpy reload(page.data(), &FavoritesPageStatus::needReloadPage);
    QSignalSpy update(page.data(), &FavoritesPageStatus::needUpdateElements);
    QSignalSpy removal(page.data(), &FavoritesPageStatus::needRemoveElements);
    helper->deleteFavorite(id(uuids["first"]));
    helper->renameFolder(id(river), QStringLiteral("x"));
    emit helper->favoritesAdded({});
    EXPECT_EQ(reload.count() + update.count() + removal.count(), 0);
    // The library has lost one favorite, but the page still holds all four: it leaves its results
    // alone and not just its signals.
    EXPECT_EQ(page->results()->favorites().size(), 4u);
}

TEST_F(FavoritesPage, PageInfoPerPage)
{
    struct Case
    {
        QUrl url;
        bool search;
        bool all;
        int book;
        QString folder;
    };
    // Each kind of page fills its own field: the root the flag, a folder its uuid, a book its
    // number. A search fills none.
    const std::vector<Case> cases{
        {listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id()), false, true, 0, {}},
        {listingUrl(C::AllFavorites, {{C::FavoriteFolder, id(river)}}, tab->id()), false, false, 0, id(river)},
        {listingUrl(C::FavoritesByBooks, {{C::Category, 1}, {C::Book, 101}}, tab->id()), false, false, 101, {}},
        {searchUrl(QStringLiteral("stone"), tab->id()), true, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        ASSERT_TRUE(open(c.url, c.search));
        // A key that is absent reads as false, 0 or an empty string, so the search row holds
        // whether the page leaves the keys out or sets them so.
        const QVariantMap info = page->getPageInfo().toMap();
        EXPECT_EQ(info.value(QStringLiteral("allFavorites")).toBool(), c.all);
        EXPECT_EQ(info.value(QStringLiteral("bookId")).toInt(), c.book);
        EXPECT_EQ(info.value(QStringLiteral("favoriteFolderUuid")).toString(), c.folder);
    }
}

TEST_F(FavoritesPage, CopyAndNamesForTheMenus)
{
    ASSERT_TRUE(open(listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id())));
    page->copyFavorite(id(uuids["fourth"]));
    // The parts come in the order title, text, note, with blank lines between them and a heading
    // before the note.
    EXPECT_EQ(tabServices.clipboard,
              QStringLiteral("Четвёртое\n\nТекст четвёртого\n\nЗаметка:\nЗаметка"));
    EXPECT_TRUE(tabServices.clipboardPlain);
    page->copyFavorite(id(uuids["third"]));
    // This favorite has neither title nor note, and the copied text shows no leftover blank lines
    // or heading for them.
    EXPECT_EQ(tabServices.clipboard, QStringLiteral("Текст третьего"));
    page->copyFavorite(id(QUuid::createUuid()));
    EXPECT_TRUE(tabServices.errors.join(' ').contains(QStringLiteral("ERROR 0x861FF641")));

    EXPECT_EQ(page->getFavoriteFolderName(id(river)), QStringLiteral("river, stone"));
    EXPECT_EQ(page->getFavoriteFolderName(id(nested)), QStringLiteral("Вложенная")); // read from the library
    // Text that is no uuid gives an empty name rather than an error.
    EXPECT_EQ(page->getFavoriteFolderName(QStringLiteral("bad")), QString());
    EXPECT_EQ(page->getBookName(101, C::Russian), QStringLiteral("Бхагавад-гита"));
}

// Sends requests through the scheme handler as a page load would, first with a page of the wrong
// kind and then with the right one, and ends with two requests that the page kind refuses by
// throwing.
TEST_F(FavoritesPage, RequestsOfTheKind)
{
    TarnolixSchemeHandler handler(tab.get(), nullptr);
    // A page kind of another kind: the program's error page, and logged.
    tab->setUrl(listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id()));
    // The tab's URL asks for favorites while the page attached to it is of another kind, a
    // mismatch that the handler has to notice.
    FakePage other(UrlCreator::NewTab);
    tab->setPageStatus(&other);
    MessageLog log;
    auto* wrong = new FakeRequest(&handler, listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id()));
    handler.dispatchRequest(wrong);
    // A value of -1 means that the request was not failed: the error arrives as an ordinary page
    // with content.
    EXPECT_EQ(wrong->failCode, -1);
    EXPECT_TRUE(wrong->data.contains("ERROR 0x56286527"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("ERROR 0x56286527")));
    // The fake page lives on this test's stack while the tab lasts until TearDown, so it is
    // detached once it has served.
    tab->setPageStatus(nullptr);

    // Kind 14: the settings come from the URL's language, tab and path.
    page = new FavoritesPageStatus;
    page->setTabStatus(tab.get());
    tab->setPageStatus(page);
    const QUrl folderUrl = listingUrl(C::AllFavorites, {{C::FavoriteFolder, id(river)}}, tab->id());
    tab->setUrl(folderUrl);
    auto* request = new FakeRequest(&handler, folderUrl);
    handler.dispatchRequest(request);
    // Waits for content or for a failure; with content alone, a failed request would show up
    // merely as a timeout.
    ASSERT_TRUE(waitUntil([&] { return !request->data.isEmpty() || request->failCode != -1; }));
    EXPECT_EQ(request->mimeType, QByteArray("text/html"));
    EXPECT_TRUE(request->data.contains("<div class=\"favorite-page-title\">river, stone</div>"));
    // The HTML and the results arrive separately, so having the page's text does not mean that the
    // results are there yet.
    ASSERT_TRUE(waitUntil([&] { return page->results() != nullptr; }));
    const auto settings =
        std::dynamic_pointer_cast<const FavoritesSearchSettings>(page->searcher()->searchSettings());
    ASSERT_TRUE(settings && settings->catalog());
    EXPECT_EQ(settings->catalog()->catalogTab, C::AllFavorites);
    EXPECT_EQ(settings->catalog()->path, (HierarchyItems{{C::FavoriteFolder, id(river)}}));
    EXPECT_EQ(page->results()->favorites().size(), 2u);

    // The coded refusals of the page kind.
    UrlCreatorImpl bare = UrlCreatorImpl::fromUrl(folderUrl);
    // The query type says search, but the URL it was read from carries no search settings.
    bare.setQueryType(UrlCreator::FavoritesSearch);
    EXPECT_EQ(thrownText([&] { page->searchRequest(bare, folderUrl); }), QStringLiteral("ERROR 0x88787947"));
    UrlCreatorImpl withSettings = UrlCreatorImpl::fromUrl(searchUrl(QStringLiteral("x"), tab->id()));
    // The opposite mismatch: search settings are present, but the type is that of a plain listing.
    withSettings.setQueryType(UrlCreator::Favorites);
    EXPECT_EQ(thrownText([&] { page->searchRequest(withSettings, folderUrl); }), QStringLiteral("ERROR 0x88787946"));
}

// Covers two orders of events that a quick reader can cause: an older request that finishes last,
// and a tab closed before its job has run.
TEST_F(FavoritesPage, TwoQuickRequestsAndAClosedTabMidSearch)
{
    page = new FavoritesPageStatus;
    page->setTabStatus(tab.get());
    tab->setPageStatus(page);
    const QUrl rootUrl = listingUrl(C::AllFavorites, {{C::FavoriteFolder, QString()}}, tab->id());
    const QUrl folderUrl = listingUrl(C::AllFavorites, {{C::FavoriteFolder, id(river)}}, tab->id());
    tab->setUrl(rootUrl);
    auto first = page->searchRequest(UrlCreatorImpl::fromUrl(rootUrl), rootUrl);
    tab->setUrl(folderUrl);
    // Asking again makes the page hold a new searcher, so from here on the first request's results
    // no longer concern it.
    auto second = page->searchRequest(UrlCreatorImpl::fromUrl(folderUrl), folderUrl);
    ASSERT_TRUE(first && second);
    // The second job finishes first, then the first: the page heeds only
    // the searcher it holds, the second's, with its own settings.
    auto late = QtConcurrent::run([&] { return second->work(UrlCreatorImpl::fromUrl(folderUrl)); });
    // Waiting here before starting the other job fixes the order of finishing, which chance would
    // otherwise decide.
    late.waitForFinished();
    auto early = QtConcurrent::run([&] { return first->work(UrlCreatorImpl::fromUrl(rootUrl)); });
    early.waitForFinished();
    first.reset();
    second.reset();
    deliver();
    ASSERT_TRUE(waitUntil([&] { return page->results() != nullptr; }));
    EXPECT_EQ(page->results()->favorites().size(), 2u); // the folder's, not the root's four
    // The root would show two folders here, so this count also tells the two result sets apart.
    EXPECT_EQ(page->results()->folders().size(), 1u);

    // A closed tab while its job still searches: the job owns its searcher.
    tab->setUrl(rootUrl);
    auto third = page->searchRequest(UrlCreatorImpl::fromUrl(rootUrl), rootUrl);
    ASSERT_TRUE(third);
    // Watches the searcher without keeping it alive, so it shows exactly when the object is gone.
    QPointer<FavoritesSearcher> searcher = page->searcher();
    delete page.data();
    tab.reset();
    // The copied function becomes the one thing that keeps the searcher alive once the page, the
    // tab and the request are gone.
    auto work = third->work;
    third.reset();
    auto orphan = QtConcurrent::run([work, rootUrl] { return work(UrlCreatorImpl::fromUrl(rootUrl)); });
    orphan.waitForFinished();
    EXPECT_TRUE(std::get<1>(orphan.result()).contains("favorites.js"));
    EXPECT_TRUE(searcher);
    // Lets go of the test's copy. The pool task had a copy of its own, so the pool is waited for
    // before the deferred deletion is delivered.
    work = nullptr;
    QThreadPool::globalInstance()->waitForDone();
    deliver();
    EXPECT_FALSE(searcher); // deleted later on this thread once both let it go
}

TEST_F(FavoritesPage, AWaitForResultsSurvivesThePageKindGoing)
{
    page = new FavoritesPageStatus;
    page->setTabStatus(tab.get());
    tab->setPageStatus(page);
    // No results will come; the page kind goes while the item is awaited.
    QTimer::singleShot(30, [this] { delete page.data(); });
    MessageLog log;
    EXPECT_EQ(page->getNextFavoriteItem(), QString());
    // Shows that the deletion really happened during the wait, without which the empty item would
    // prove little.
    EXPECT_FALSE(page);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("ERROR 0x58413555")));
    // The two codes belong to different outcomes of the wait; the page's disappearance must be
    // logged under the first and not under this one.
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("ERROR 0x58413556")));
}

} // namespace tarnolix::test
