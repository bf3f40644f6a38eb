// A reader's session against the stand-in server, as the program shows it:
// the sign-in form with a wrong password and a slow reply, the account the
// server returns, the first library download through its dialog, the main
// window with its real tabs, the settings asking for the program update
// list, the favorites opened from the left menu, and the covers and author
// photos loaded in the background. Screenshots of each step go into the
// build's screenshots/ folder.
#include "tests/support/WindowTest.h"

#include "app/IndexingProgressInfo.h"
#include "app/SecondThread.h"
#include "app/Tarnolix.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "search/searchers/FavoritesSearchRecords.h"
#include "tabs/TabStatus.h"
#include "tests/support/AppTestSupport.h"
#include "urls/UrlCreatorImpl.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarnolix::test;

namespace {

using C = TarnolixConstants;

const QString kWrongPassword = QStringLiteral("not-the-lamp");

class DemoTest : public WindowTest
{
protected:
    // The cover and photo loaders of each sign-in start within a moment and
    // look again every half second while the update downloads books.
    void SetUp() override
    {
        SecondThread::LoaderOptions options;
        for (ImageLoaderOptions* loader : {&options.covers, &options.photos}) {
            loader->signInDelayMs = 200;
            loader->bookDownloadStepMs = 500;
        }
        SecondThread::setLoaderOptions(options);
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        SecondThread::setLoaderOptions({});
    }

    // From here on, requests() sees only what the stand-in logs later.
    void markRequests()
    {
        const QJsonArray all = standinRequests(standinOrigin());
        m_mark = all.isEmpty() ? 0 : all.last().toObject().value(QStringLiteral("seq")).toInt();
    }
    // The requests since the mark of `method` whose target starts with `prefix`.
    QList<QJsonObject> requests(const char* method, const QString& prefix) const
    {
        QList<QJsonObject> found;
        const QJsonArray all = standinRequests(standinOrigin());
        for (const QJsonValue& value : all) {
            const QJsonObject request = value.toObject();
            if (request.value(QStringLiteral("seq")).toInt() > m_mark &&
                request.value(QStringLiteral("method")).toString() == QLatin1String(method) &&
                request.value(QStringLiteral("path")).toString().startsWith(prefix))
                found.append(request);
        }
        return found;
    }
    static int replyStatus(const QJsonObject& request) { return request.value(QStringLiteral("status")).toInt(); }

    QQuickItem* generalError() const { return item(QStringLiteral("loginGeneralError")); }
    QQuickItem* loginStack() const { return item(QStringLiteral("loginStack")); }
    QObject* selector() const { return object(QStringLiteral("updateDialogSelector")); }
    QQuickWindow* selectorDialog() const
    {
        return qobject_cast<QQuickWindow*>(selector()->property("dialog").value<QObject*>());
    }

    // Signs in the sample reader and lets a library update that the new
    // account needs run in its dialog to the end, and the indexing after it.
    // True once the main window shows with a library; `downloaded` tells
    // whether this sign-in downloaded it.
    bool signInWithLibrary(bool* downloaded = nullptr)
    {
        if (!signIn(true))
            return false;
        const bool needed = selector()->property("showUpdate").toBool();
        if (downloaded)
            *downloaded = needed;
        if (needed) {
            QString failure;
            const bool finished = settle(
                [&] {
                    QQuickWindow* dialog = selectorDialog();
                    const int status = dialog && dialog->title() == QStringLiteral("Обновление базы")
                                           ? dialog->property("status").toInt() : 0;
                    if (status == 7 || status == 8) {
                        failure = itemIn(dialog, QStringLiteral("errorText"))->property("text").toString();
                        return true;
                    }
                    if (status == 2 && !m_downloadShot) {
                        m_downloadShot = true;
                        EXPECT_FALSE(screenshotOf(dialog, QStringLiteral("demo-library-download")).isEmpty());
                    }
                    return !selector()->property("showUpdate").toBool();
                },
                120000);
            EXPECT_TRUE(finished) << "the library download did not end";
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            if (!finished || !failure.isEmpty())
                return false;
        }
        // The indexing starts only after the first page, so a moment with no
        // dialog can come before it: done once no book waits to be indexed
        // and no writer is active (the indexing dialog, which is modal and
        // would take the next click, gone with it).
        return settle(
            [&] {
                if (selectorDialog() != nullptr)
                    return false;
                IndexingProgressInfo* indexing = app().indexingProgressInfo();
                if (!indexing || indexing->indexingActive())
                    return false;
                const std::shared_ptr<TarnolixDB>& db = app().guiDatabase();
                for (const C::Language language : languageList())
                    if (db->countBFI(language) != 0)
                        return false;
                return true;
            },
            120000);
    }

    QObject* tabs() const { return item(QStringLiteral("mainWindow"))->property("tabControl").value<QObject*>(); }
    QQuickItem* currentTab() const { return tabs()->property("currentTab").value<QQuickItem*>(); }
    static TabStatus* statusOf(QQuickItem* tab) { return tab->property("status").value<TabStatus*>(); }
    // The tab's page loaded and shown.
    static bool pageShown(QQuickItem* tab)
    {
        QObject* view = tab->property("webView").value<QObject*>();
        return settle([&] { return !view->property("loading").toBool() && view->property("opacity").toDouble() == 1.0; },
                      20000);
    }
    // What a script in the tab's page answers.
    QVariant runInTab(QQuickItem* tab, const QString& script)
    {
        QQmlComponent component(&qml().engine());
        component.setData(R"(
import QtQuick 2.15
QtObject {
    property var result
    property bool answered: false
    function run(tab, script) { tab.runScript(script, function(r) { result = r; answered = true }) }
})", QUrl());
        std::unique_ptr<QObject> runner(component.create());
        if (!runner) {
            ADD_FAILURE() << component.errorString().toStdString();
            return {};
        }
        QMetaObject::invokeMethod(runner.get(), "run", Q_ARG(QVariant, QVariant::fromValue<QObject*>(tab)),
                                  Q_ARG(QVariant, script));
        if (!settle([&] { return runner->property("answered").toBool(); }, 10000)) {
            ADD_FAILURE() << "no answer to " << script.toStdString();
            return {};
        }
        return runner->property("result");
    }

    int m_mark = 0;
    bool m_downloadShot = false;
};

// The form against the server: its refusal shown as the server words it,
// the busy page only for a reply slower than half a second, and the account
// the server returns in the header.
TEST_F(DemoTest, TheSignInFormAnswersTheStandinsReplies)
{
    ASSERT_TRUE(openRoot());
    EXPECT_FALSE(generalError()->isVisible());
    EXPECT_FALSE(qml().screenshot(QStringLiteral("demo-sign-in-form")).isEmpty());

    markRequests();
    delayNextRequest(QStringLiteral("/auth/login"), 200);
    QSignalSpy switches(loginStack(), SIGNAL(currentIndexAnimationChanged()));
    const SignInTiming timing(object(QStringLiteral("busyTimer")));
    submitSignIn(kReaderEmail, kWrongPassword);
    ASSERT_TRUE(settle([&] { return generalError()->isVisible(); }, 10000));
    EXPECT_EQ(generalError()->property("text").toString(), QStringLiteral("Неверный e-mail или пароль"));
    ASSERT_TRUE(settle([&] { return timing.over(); }));
    EXPECT_EQ(switches.count(), timing.pendingAtHalfSecond() ? 2 : 0)
        << "a reply within half a second shows no busy page: " << timing.order().toStdString();
    const QList<QJsonObject> refused = requests("POST", QStringLiteral("/auth/login"));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(replyStatus(refused.at(0)), 401);
    EXPECT_TRUE(refused.at(0).value(QStringLiteral("body")).toString().contains(kWrongPassword));
    EXPECT_FALSE(app().runtimeReady());
    EXPECT_FALSE(qml().screenshot(QStringLiteral("demo-sign-in-wrong-password")).isEmpty());

    markRequests();
    delayNextRequest(QStringLiteral("/auth/login"), 3000);
    // The library download waits for the account refresh; holding the
    // refresh back keeps it out of this test.
    holdNextRequest(QStringLiteral("/user"));
    QPointer<QQuickItem> stack = loginStack();
    submitSignIn(kReaderEmail, kReaderPassword);
    ASSERT_TRUE(settle([&] { return !stack || (stack->property("currentIndex").toInt() == 1 &&
                                               !stack->property("animating").toBool()); }, 3000));
    ASSERT_FALSE(stack.isNull()) << "a slow reply shows the busy page before the main window";
    EXPECT_EQ(stack->property("currentIndex").toInt(), 1) << "a slow reply shows the busy page";
    EXPECT_TRUE(item(QStringLiteral("loginBusyIndicator"))->isVisible());
    EXPECT_FALSE(qml().screenshot(QStringLiteral("demo-sign-in-busy")).isEmpty());
    ASSERT_TRUE(settle([&] { return item(QStringLiteral("mainWindow")) != nullptr; }, 15000));
    selector()->setProperty("updateDialogSource", QUrl());
    releaseHeldRequests();
    const QList<QJsonObject> accepted = requests("POST", QStringLiteral("/auth/login"));
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(replyStatus(accepted.at(0)), 200);

    // The account refresh asks for the user with the token of this sign-in.
    ASSERT_TRUE(settle([&] { return app().initializer() == nullptr; }, 10000));
    const QList<QJsonObject> users = requests("GET", QStringLiteral("/user"));
    ASSERT_FALSE(users.isEmpty());
    EXPECT_EQ(replyStatus(users.constLast()), 200);
    EXPECT_FALSE(loggedHeader(users.constLast(), QStringLiteral("Api-Authorization")).toString().isEmpty());
    EXPECT_EQ(item(QStringLiteral("userNameButton"))->property("text").toString(), QStringLiteral("Вера Читаева"));
    EXPECT_TRUE(app().isAuthorized());
}

// The first sign-in of the account downloads its library through the update
// dialog; the main window then shows the first tab's new-tab page beside the
// catalogue, and the settings show the library and the program update the
// stand-in's Linux list offers.
TEST_F(DemoTest, TheFirstLibraryDownloadFillsTheMainWindowAndTheSettings)
{
    ASSERT_TRUE(openRoot());
    markRequests();
    bool downloaded = false;
    ASSERT_TRUE(signInWithLibrary(&downloaded));
    ASSERT_TRUE(downloaded) << "the account's first sign-in in this run needs its library";
    EXPECT_FALSE(app().isNeedUpdateDatabase());
    const QList<QJsonObject> lists = requests("GET", QStringLiteral("/books/books?time=0"));
    ASSERT_FALSE(lists.isEmpty()) << "the account's whole list";
    for (const QJsonObject& request : lists)
        EXPECT_EQ(replyStatus(request), 200);
    QStringList books;
    for (const QJsonObject& request : requests("GET", QStringLiteral("/books/download/"))) {
        EXPECT_EQ(replyStatus(request), 200);
        books.append(request.value(QStringLiteral("path")).toString().section(QLatin1Char('/'), -1));
    }
    books.sort();
    EXPECT_EQ(books, (QStringList{"101", "102", "103", "104", "105", "106", "107"})) << "every book of the full level";

    QQuickItem* tab = currentTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tabs()->property("count").toInt(), 1);
    ASSERT_TRUE(pageShown(tab));
    EXPECT_EQ(statusOf(tab)->pageType(), UrlCreator::NewTab);
    const QString text = runInTab(tab, QStringLiteral("document.body.innerText")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Новая вкладка"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("из каталога(слева)"))) << text.toStdString();
    EXPECT_TRUE(item(QStringLiteral("catalogPanel"))->isVisible());
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return runInTab(tab, script); }));
    EXPECT_FALSE(qml().pageScreenshot(QStringLiteral("demo-main-window-after-download")).isEmpty());

    // The settings: the program's own updater asks the Linux list.
    markRequests();
    QQuickWindow* settings = openSettingsByMenu();
    ASSERT_NE(settings, nullptr);
    QQuickItem* programButton = itemIn(settings, QStringLiteral("programUpdateButton"));
    ASSERT_TRUE(settle([&] { return programButton->property("text").toString() == QStringLiteral("Доступна версия 2.1.28"); },
                       10000));
    const QList<QJsonObject> updateLists = requests("GET", QStringLiteral("/app-update/list/linux/"));
    ASSERT_EQ(updateLists.size(), 1);
    EXPECT_EQ(updateLists.at(0).value(QStringLiteral("path")).toString(), QStringLiteral("/app-update/list/linux/ru"));
    EXPECT_EQ(replyStatus(updateLists.at(0)), 200);
    QQuickItem* databaseButton = itemIn(settings, QStringLiteral("databaseUpdateButton"));
    EXPECT_TRUE(settle([&] { return databaseButton->property("text").toString() == QStringLiteral("Обновлений нет"); },
                       10000));
    EXPECT_NE(itemIn(settings, QStringLiteral("databaseVersion"))->property("text").toString(),
              QStringLiteral("База книг: загрузка не завершена"));
    EXPECT_EQ(itemIn(settings, QStringLiteral("accessLevel"))->property("text").toString(), QStringLiteral("full"));
    EXPECT_FALSE(screenshotOf(settings, QStringLiteral("demo-settings")).isEmpty());
    settings->close();
}

// The main window with its real tab control: a tab switch asked for while
// the content settings bar slides is ignored, and acts once it rests.
TEST_F(DemoTest, TheRealTabsIgnoreASwitchWhileTheBarSlides)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    QQuickItem* first = currentTab();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(pageShown(first));
    EXPECT_EQ(statusOf(first)->pageType(), UrlCreator::NewTab);

    click(item(QStringLiteral("addTabButton")));
    ASSERT_EQ(tabs()->property("count").toInt(), 2);
    QQuickItem* second = currentTab();
    ASSERT_NE(second, first);
    ASSERT_TRUE(pageShown(second));
    QMetaObject::invokeMethod(tabs(), "selectTab", Q_ARG(QVariant, 0));
    ASSERT_EQ(currentTab(), first) << "a switch at rest acts at once";

    const QUrl book(QStringLiteral("tarnolix://openbook.ru/Book-101?catalogTab=Names&tabId=%1").arg(statusOf(first)->id()));
    QMetaObject::invokeMethod(first, "openUrl", Q_ARG(QVariant, book));
    ASSERT_TRUE(settle([&] { return statusOf(first)->pageType() == UrlCreator::OpenBook; }, 20000));
    ASSERT_TRUE(pageShown(first));
    QQuickItem* bookMode = item(QStringLiteral("bookModeButton"));
    ASSERT_TRUE(settle([&] { return bookMode->isEnabled(); }));
    click(bookMode);
    ASSERT_TRUE(settle([&] { return statusOf(first)->bookMode(); }));

    // The switch is asked for as the slide starts, whatever the machine's
    // speed: a slow one may end the 100 ms slide within one event.
    QQmlComponent watcher(&qml().engine());
    watcher.setData(R"(
import QtQuick 2.15
Connections {
    property QtObject tabs
    property var tabDuringSlide: null
    property bool asked: false
    function onContentSettingsSlidingChanged() {
        if (target.contentSettingsSliding && !asked) {
            asked = true
            tabs.selectTab(1)
            tabDuringSlide = tabs.currentTab
        }
    }
})", QUrl());
    std::unique_ptr<QObject> watch(watcher.beginCreate(qml().engine().rootContext()));
    ASSERT_NE(watch, nullptr) << watcher.errorString().toStdString();
    watch->setProperty("target", QVariant::fromValue<QObject*>(item(QStringLiteral("mainWindow"))));
    watch->setProperty("tabs", QVariant::fromValue(tabs()));
    watcher.completeCreate();

    click(item(QStringLiteral("contentSettingsButton")));
    ASSERT_TRUE(settle([&] { return watch->property("asked").toBool(); })) << "the bar slides";
    EXPECT_EQ(watch->property("tabDuringSlide").value<QObject*>(), first) << "ignored during the slide";
    ASSERT_TRUE(settle([&] { return !item(QStringLiteral("mainWindow"))->property("contentSettingsSliding").toBool(); }));
    EXPECT_EQ(currentTab(), first);
    EXPECT_TRUE(item(QStringLiteral("contentSettings"))->isVisible());
    watch.reset();
    EXPECT_TRUE(pageShown(first));
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return runInTab(first, script); }));
    EXPECT_FALSE(qml().pageScreenshot(QStringLiteral("demo-book-mode-content-settings")).isEmpty());

    // At rest the switch acts; the second tab is not in book mode, so the
    // bar goes back behind the header.
    QMetaObject::invokeMethod(tabs(), "selectTab", Q_ARG(QVariant, 1));
    EXPECT_EQ(currentTab(), second);
    EXPECT_FALSE(app().curTabBookMode());
    EXPECT_TRUE(settle([&] { return !item(QStringLiteral("contentSettings"))->isVisible(); }));
}

// After the first download the covers and photos that the library names
// arrive in the background; a book's cover page and an author's page then
// show them.
TEST_F(DemoTest, TheCoverAndAuthorPagesShowTheImagesLoadedAfterTheDownload)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    const std::shared_ptr<TarnolixDB>& db = app().guiDatabase();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(settle([&] { return db->countBFLC() == 0 && db->countPFLP() == 0; }, 60000))
        << db->countBFLC() << " books and " << db->countPFLP() << " persons still queued";
    EXPECT_EQ(db->selectBookCover(101, C::Russian, false).first, 2) << "the Russian edition's own PNG cover";
    EXPECT_EQ(db->selectPersonPhoto(1).first, 1) << "the author's JPEG photo";
    for (const QJsonObject& request : requests("GET", QStringLiteral("/images/")))
        EXPECT_TRUE(loggedHeader(request, QStringLiteral("Api-Authorization")).isNull());

    QQuickItem* tab = currentTab();
    ASSERT_NE(tab, nullptr);
    const int tabId = statusOf(tab)->id();
    // The page's image, decoded and drawn at a size.
    const auto imageShown = [&](const char* selector) {
        return settle([&] {
            return runInTab(tab, QStringLiteral("(function() { var i = document.querySelector('%1');"
                                                " return !!i && i.complete && i.naturalWidth > 0 && i.width > 0; })()")
                                     .arg(QLatin1String(selector)))
                .toBool();
        }, 15000);
    };

    const auto open = [&](const char* address, UrlCreator::QueryType type) {
        QMetaObject::invokeMethod(tab, "openUrl",
                                  Q_ARG(QVariant, QUrl(QString::fromLatin1(address).arg(tabId))));
        return settle([&] { return statusOf(tab)->pageType() == type; }, 20000) && pageShown(tab);
    };

    ASSERT_TRUE(open("tarnolix://openbookcover.ru/Book-101?catalogTab=Names&tabId=%1", UrlCreator::OpenBookCover));
    EXPECT_TRUE(imageShown("img.cover-book-image")) << "the cover page shows the cover";
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return runInTab(tab, script); }));
    EXPECT_FALSE(qml().pageScreenshot(QStringLiteral("demo-book-cover-page")).isEmpty());

    ASSERT_TRUE(open("tarnolix://openauthor.ru/Author-1?catalogTab=Authors&tabId=%1", UrlCreator::OpenAuthor));
    EXPECT_TRUE(imageShown("img.author-image")) << "the author page shows the photo";
    EXPECT_TRUE(runInTab(tab, QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Шрутидхара Муни")));
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return runInTab(tab, script); }));
    EXPECT_FALSE(qml().pageScreenshot(QStringLiteral("demo-author-page")).isEmpty());
}

} // namespace

// The favorites of the signed-in reader: the left menu opens all of them in
// the current tab; then a folder, the books with favorites, one book, a text
// search, and a favorite whose texts look like markup.
TEST_F(DemoTest, TheLeftMenuOpensTheFavorites)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    FavoriteHelper* helper = app().favoriteHelperService();
    ASSERT_NE(helper, nullptr);
    const auto db = currentDatabase();
    const auto sections = db->selectBookSections(101, TarnolixConstants::Russian);
    ASSERT_GE(sections.size(), 3u);
    const auto folder = helper->addFolder(QUuid(), QStringLiteral("Любимые стихи"));
    helper->addFolder(folder->uuid(), QStringLiteral("Перечитать"));
    const QString marked = QStringLiteral("<img src=x onerror=\"window.hit=1\"> `${1}` \"кавычки\"");
    const struct
    {
        std::size_t section;
        QString title;
        QString note;
        QUuid folder;
    } rows[] = {{0, QStringLiteral("Начало пути"), QStringLiteral("Перечитать утром"), folder->uuid()},
                {1, QStringLiteral("О долге"), QString(), folder->uuid()},
                {2, QStringLiteral("Река и камень"), QStringLiteral("Сравнить с переводом"), QUuid()},
                {1, marked, marked, QUuid()}};
    FavoriteConstArray added;
    for (const auto& row : rows) {
        auto f = std::make_shared<Favorite>();
        f->setUuid(QUuid::createUuid());
        f->setCatalogUuid(row.folder);
        f->setBookId(101);
        f->setLanguage(TarnolixConstants::Russian);
        for (SelectedPosition* p : {&f->startSelectedPosition(), &f->endSelectedPosition()}) {
            p->setSectionCode(sections[row.section]->code);
            p->setSectionSlug(sections[row.section]->slug);
            p->setSectionIndex(row.section + 1);
        }
        f->setTitle(row.title);
        if (!row.note.isEmpty())
            f->setNote(row.note);
        f->setFavoriteText(row.title == marked ? marked
                                               : QStringLiteral("Текст отмеченного места: ") + sections[row.section]->name);
        f->setTimeOfChange(QDateTime::currentMSecsSinceEpoch());
        // With its journal row, as the favorites service adds one, so that
        // the account's synchronisation sends it instead of taking it for
        // one deleted on the server.
        db->insertFavorite(*f);
        db->upsertFavoriteSyncItem(*f, FavoritesSyncItem::Added);
        added.push_back(f);
    }
    emit helper->favoritesAdded(added);

    QQuickItem* tab = currentTab();
    ASSERT_NE(tab, nullptr);
    QQuickItem* button = item(QStringLiteral("favoritesButton"));
    ASSERT_NE(button, nullptr);
    click(button);
    TabStatus* status = statusOf(tab);
    ASSERT_TRUE(settle([&] { return status->pageType() == UrlCreator::Favorites; }, 20000));
    EXPECT_EQ(status->catalog(), TarnolixConstants::FavoritesCatalog);
    EXPECT_TRUE(button->property("checked").toBool());
    ASSERT_TRUE(pageShown(tab));
    const auto shown = [&](int count) {
        return settle([&] {
            return runInTab(tab, QStringLiteral("document.querySelectorAll('.favorite-item').length")).toInt() == count;
        }, 20000);
    };
    EXPECT_TRUE(shown(5)) << "one folder and four favorites";
    EXPECT_EQ(runInTab(tab, QStringLiteral("String(window.hit)")).toString(), QStringLiteral("undefined"));
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return runInTab(tab, script); }));
    EXPECT_FALSE(qml().pageScreenshot(QStringLiteral("demo-favorites-all")).isEmpty());

    const auto openAndShoot = [&](const QUrl& url, int count, const QString& name) {
        QMetaObject::invokeMethod(tab, "openUrl", Q_ARG(QVariant, url.toString()));
        ASSERT_TRUE(settle([&] {
            return UrlCreatorImpl::fromUrl(status->url()).toString() == UrlCreatorImpl::fromUrl(url).toString();
        }, 20000));
        ASSERT_TRUE(pageShown(tab));
        EXPECT_TRUE(shown(count)) << name.toStdString();
        EXPECT_TRUE(pageDrawn([&](const QString& script) { return runInTab(tab, script); }));
        EXPECT_FALSE(qml().pageScreenshot(name).isEmpty());
    };
    UrlCreatorImpl request;
    request.setQueryType(UrlCreator::Favorites);
    request.setLanguage(TarnolixConstants::English);
    request.setCatalogTab(TarnolixConstants::AllFavorites);
    request.setItemPathItems({{TarnolixConstants::FavoriteFolder, folder->uuid().toString(QUuid::WithoutBraces)}});
    openAndShoot(request.toUrl(status->id()), 3, QStringLiteral("demo-favorites-folder"));
    request.setLanguage(TarnolixConstants::Russian);
    request.setCatalogTab(TarnolixConstants::FavoritesByBooks);
    request.setItemPathItems({});
    openAndShoot(request.toUrl(status->id()), 1, QStringLiteral("demo-favorites-by-books"));
    request.setItemPathItems({{TarnolixConstants::Book, 101}});
    openAndShoot(request.toUrl(status->id()), 4, QStringLiteral("demo-favorites-book"));
    auto search = std::make_shared<tarnolix::FavoritesSearchSettings>();
    search->setLanguage(TarnolixConstants::Russian);
    search->setText(QStringLiteral("река"));
    UrlCreatorImpl searchRequest;
    searchRequest.setSearchSettings(search);
    openAndShoot(searchRequest.toUrl(status->id()), 1, QStringLiteral("demo-favorites-search"));
}
