// The catalogue panel of a real tab under Xvfb, inside the real application
// object, over the sample library the update driver downloads from the
// stand-in: tabs and header, filter, check boxes, opening a section, search
// mode with a result tree, the footer and the language-change handshake;
// book and author rows open their cover and author pages, whose links lead
// on to reading.
#include "app/Tarnolix.h"
#include "core/CipherKeyPair.h"
#include "core/LocationInfo.h"
#include "core/Settings.h"
#include "core/TranslatorMngr.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "search/searchers/GlossarySearchRecords.h"
#include "tabs/TabStatus.h"
#include "tests/catalog_view/FakeSearchPage.h"
#include "tests/models/FakeTreeModel.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MessageLog.h"
#include "tests/support/StandinControl.h"
#include "tests/support/StandinServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowTest.h"
#include "urls/UrlCreator.h"
#include "urls/UrlCreatorImpl.h"

#include <QDir>
#include <QKeyEvent>
#include <QFileInfo>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using namespace tarnolix;
using namespace tarnolix::test;
using C = TarnolixConstants;

// The same address is used three times in the suite's set-up: to choose the account library, as
// the source of the text key, and as the driver's sign-in. The three have to agree, or the
// downloaded texts would not be read back with the key they need.
const QString kEmail = QStringLiteral("reader@tarnolix.invalid");
const QString kPassword = QStringLiteral("lamp-of-verses");

// Builds one step of a catalogue path. The id stays the QVariant it was given, so a number and a
// text remain different: element(12, ...) and element("12", ...) are two different steps for a
// search that compares strictly.
QVariantMap element(const QVariant& id, int type)
{
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("type"), type}};
}

// The fixture joins one long-lived application object with a window made anew for each test. What
// a test changes in the window goes with it, while settings, interface language, library contents
// and favorites last into the next test, so a test that alters a shared value the others rely on
// has to put it back.
class CatalogPanel : public ::testing::Test
{
protected:
    // The sample library, downloaded once into this run's account library.
    static void SetUpTestSuite()
    {
        // A suite derived from this fixture inherits this function, and it runs again for that
        // suite. The check keeps the download and the start-up to one run per process, while the
        // resolver further down is set each time because the tear-down of a suite clears it.
        if (!app().runtimeReady()) {
            app().locationInfo()->selectAccountLibrary(kEmail);
            // Sign-in sets the text key from the reader's e-mail.
            app().cipherKeyPair().setKeyFromString(kEmail);
            // The path is asked for after the account library has been chosen, since that choice
            // decides where the database lies. The folder is then created before the driver
            // starts; mkpath also succeeds when the folder is already there.
            const QString library = QFileInfo(app().locationInfo()->databasePath()).absolutePath();
            QDir().mkpath(library);
            QProcess driver;
            // With the channels merged, the readAll in the exit code check reports what the driver
            // wrote to its error output as well as to its normal output.
            driver.setProcessChannelMode(QProcess::MergedChannels);
            driver.start(QStringLiteral(TARNOLIX_UPDATE_DRIVER),
                         {QStringLiteral("--library"), library, QStringLiteral("--origin"), appStandin()->httpOrigin(),
                          QStringLiteral("--email"), kEmail, QStringLiteral("--password"), kPassword,
                          QStringLiteral("--data"), app().locationInfo()->dataLocation()});
            // The limit is in milliseconds, so the driver gets five minutes. A driver that runs
            // out of time ends the set-up here, before the application is started on a library
            // that is only partly filled.
            ASSERT_TRUE(driver.waitForFinished(300000));
            ASSERT_EQ(driver.exitCode(), 0) << driver.readAll().toStdString();
            try {
                // The start-up is told the id of the thread that runs the tests. An exception from
                // it becomes a test failure with its text instead of leaving the function.
                app().tarnolixStartup(std::this_thread::get_id());
            } catch (const std::exception& e) {
                FAIL() << e.what();
            }
        }
        // The resolver lets code that holds a plain QObject reach a search page through an
        // adapter. It wraps a FakeSearchStatus by reference, so the page must outlive the adapter,
        // and any other object gives null.
        SearchPageAccess::setResolver([](QObject* object) -> std::unique_ptr<SearchPageAccess> {
            auto* page = qobject_cast<FakeSearchStatus*>(object);
            return page ? std::make_unique<FakeSearchAccess>(*page) : nullptr;
        });
    }
    // Takes the resolver away again, so nothing after this suite resolves its pages through the
    // fake ones.
    static void TearDownTestSuite() { SearchPageAccess::setResolver({}); }

    void SetUp() override
    {
        // The setting belongs to the shared application object and decides whether check boxes
        // show. It is switched off before the window loads and again in the tear-down, so each
        // test begins without boxes whatever the last one did.
        app().settings()->setAdvancedSearch(false);
        window = std::make_unique<QmlWindow>();
        ASSERT_TRUE(window->load(
            QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/tests/catalog_view/CatalogWindow.qml"))))
            << window->warnings().join('\n').toStdString();
        // The order counts: the window must be loaded before its root exists, and the tab, the
        // panel and the scale are read from the root's properties.
        root = window->window();
        ASSERT_TRUE(window->show());
        tab = root->property("tab").value<QQuickItem*>();
        ASSERT_NE(tab, nullptr);
        status = tab->property("status").value<TabStatus*>();
        panel = root->property("panel").value<QQuickItem*>();
        ASSERT_NE(panel, nullptr);
        dp = root->property("dp").toReal();
        status->setCatalog(C::RussianCatalog);
        // The rows arrive some time after the catalogue is chosen. The conditions stand in this
        // order because proxy() reads through tree(), which may still be null on the first polls.
        // The tests can then rely on a filled first tree.
        ASSERT_TRUE(waitUntil([&] { return tree() && proxy() && proxy()->rowCount() > 0; }, 10000));
    }

    void TearDown() override
    {
        app().settings()->setAdvancedSearch(false);
        // Closing the window while a page script still runs would leave its answer without a
        // receiver, so the views get up to ten seconds to run dry. The result of the wait is not
        // checked: a script that hangs delays the tear-down but does not stop it.
        const auto contents = root->findChildren<QObject*>(QStringLiteral("contentView"));
        waitUntil([&] {
            for (QObject* content : contents) {
                if (content->property("activeScriptCount").toInt() != 0)
                    return false;
            }
            return true;
        }, 10000);
        // A view the close deletes first must not be used by its tab's logic
        // or script queue on the way.
        MessageLog log;
        // The window goes first and the search page last. The tab was handed the page as a bare
        // pointer, so the page must still exist while the window's objects are taken apart. The
        // log was opened just before, so it holds the messages of the close itself.
        window.reset();
        EXPECT_EQ(log.texts(QtWarningMsg).filter(QStringLiteral("TypeError")), QStringList());
        app().setTabControl(nullptr);
        searchStatus.reset();
    }

    // The property is read on each call, so the answer changes with the catalogue tab. A pointer
    // or row number kept from before a tab change belongs to the earlier tree.
    QQuickItem* tree() const { return panel->property("curTreeBookCatalog").value<QQuickItem*>(); }
    // The answer of a script run at once in the tab's page.
    QVariant run(const QString& script) { return runScriptInRoot(root, script); }
    // The tree that now fills the panel. Outside search mode it is the same as tree(); in search
    // mode it is the result tree, while tree() goes on giving the catalogue's own.
    QQuickItem* currentTree() const { return panel->property("currentTree").value<QQuickItem*>(); }
    // The view's model is a flat list of the rows now open, with a depth and an isExpanded role.
    // Expanding a row inserts its children below it, so row numbers found earlier may no longer
    // fit. The tree behind that list is what treeModel() gives.
    static QAbstractItemModel* proxyOf(QQuickItem* view) { return view->property("model").value<QAbstractItemModel*>(); }
    QAbstractItemModel* proxy() const { return proxyOf(tree()); }
    QObject* treeModel() const { return tree()->property("treeModel").value<QObject*>(); }
    QQuickItem* item(const QString& name) const { return window->find<QQuickItem>(name); }

    // Looks the role up backwards, from its name to its number. A name the model does not know
    // gives -1.
    static int role(QAbstractItemModel* model, const char* name) { return model->roleNames().key(name, -1); }
    static QVariant data(QAbstractItemModel* model, int row, const char* name)
    {
        return model->data(model->index(row, 0), role(model, name));
    }
    // The first row showing `display`; -1 when none.
    static int rowOf(QAbstractItemModel* model, const QString& display)
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (data(model, row, "display").toString() == display)
                return row;
        }
        return -1;
    }
    // Rows are searched in the order shown, so the answer depends on what is expanded: the first
    // book is the first one under the branches open at the time. The result is -1 while none is
    // there, which lets callers poll for it.
    static int rowOfType(QAbstractItemModel* model, int type)
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (data(model, row, "type").toInt() == type)
                return row;
        }
        return -1;
    }

    // The delegate of a row of a view, scrolled into sight.
    QQuickItem* rowItem(QQuickItem* view, int row, const QString& prefix = QStringLiteral("catalogRow "))
    {
        // A list view makes delegates just for the rows in and near its visible part, so the row
        // is brought to the top of the view first (mode 0 is the beginning), and the events are
        // processed to let its delegate appear.
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
        QCoreApplication::processEvents();
        // Delegates are told apart by an object name made of the prefix and the shown text, so two
        // rows with the same text cannot be distinguished here. Hidden children are passed over,
        // as a view may keep delegates that are not on show.
        const QString name = prefix + data(proxyOf(view), row, "display").toString();
        auto* content = view->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* child : content->childItems()) {
            if (child->objectName() == name && child->isVisible())
                return child;
        }
        return nullptr;
    }
    // Accepts a null row and hands the null on, so a lookup that failed is reported by the check
    // inside click() rather than by a crash here.
    static QQuickItem* part(QQuickItem* row, const QString& name) { return row ? row->findChild<QQuickItem*>(name) : nullptr; }

    void click(QQuickItem* target)
    {
        // A fatal check leaves just this helper; the test that called it goes on with its next
        // line.
        ASSERT_NE(target, nullptr);
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        // The click goes to the window at a scene position and not to the item itself, so it
        // reaches whatever lies on top there, as a reader's click would.
        QTest::mouseClick(root, Qt::LeftButton, {}, at);
    }
    void clickLeft(QQuickItem* target)
    {
        ASSERT_NE(target, nullptr);
        // The point lies 4 pixels in from the left edge at half the height, so it does not depend
        // on how wide the item is.
        const QPoint at = target->mapToScene(QPointF(4, target->height() / 2)).toPoint();
        QTest::mouseClick(root, Qt::LeftButton, {}, at);
    }

    // Typed into the focused item, a key press and release per character.
    void typeText(const QString& text)
    {
        // The events carry the letter as text with key code 0, because QTest's key functions take
        // a char, which cannot hold a Cyrillic letter. They are sent to the window, which passes
        // them to the focused item, so a field has to be clicked before typing.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(root, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(root, &release);
        }
    }

    QVariant call(QObject* object, const char* method, const QVariant& a = {}, const QVariant& b = {})
    {
        // Functions written in QML take and return QVariant. An argument left invalid counts as
        // not given, and that picks the call with none, one or two arguments. If no function fits,
        // the answer stays invalid, which callers notice through isValid() or a null pointer.
        QVariant answer;
        if (!b.isValid() && !a.isValid())
            QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, answer));
        else if (!b.isValid())
            QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, a));
        else
            QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b));
        return answer;
    }
    // Opens the branches along a path and gives the index of its last element in the flat list, or
    // an invalid value when a step is not found. The path starts at a root category.
    QVariant showItem(const QVariantList& path) { return call(tree(), "showItem", path); }
    QVariantList hierarchy(const QVariant& id, int type)
    {
        QVariantList path;
        QMetaObject::invokeMethod(treeModel(), "getParentHierarchy", Q_RETURN_ARG(QVariantList, path), Q_ARG(QVariant, id),
                                  Q_ARG(TarnolixConstants::CatalogItemType, C::CatalogItemType(type)));
        return path;
    }
    // The panel reports itself ready once a change of tab or catalogue has been carried out. Rows
    // may still arrive after that, so tests that need them wait for the row count as well.
    bool settled() { return waitUntil([&] { return panel->property("presentationReady").toBool(); }, 5000); }

    // A missing item and an item without text both give an empty string, so a comparison with a
    // real label fails cleanly in either case.
    QString text(const QString& name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
    bool checkedTab(const QString& name) const { return item(name) && item(name)->property("checked").toBool(); }
    // Turns a layout distance into whole pixels the way the rows are laid out. At a scale of 1.25,
    // 13 becomes 16.25 and so 16; at 1.5 it becomes 19.5 and so 20, as lround rounds halves away
    // from zero.
    int rounded(double value) const { return int(std::lround(value * dp)); }

    // Shows a search page in the tab with the given page logic.
    void enterSearchPage(QObject* logic)
    {
        // Needs searchStatus to be set already, since its id goes into the address. The address
        // comes first and makes the tab a search page, then the logic and the page itself are
        // attached to it.
        UrlCreator url;
        url.setQueryType(UrlCreator::FTSearch);
        url.setLanguage(C::Russian);
        url.setSearchId(searchStatus->getSearchId());
        url.setTabId(status->id());
        status->setUrl(url.toUrl());
        status->setPageLogic(logic);
        status->setPageStatus(searchStatus.get());
    }

    // Owns the QML window. The pointers below it lead to objects inside that window or held by it
    // and must not be used after the reset in the tear-down.
    std::unique_ptr<QmlWindow> window;
    QQuickWindow* root = nullptr;
    QQuickItem* tab = nullptr;
    TabStatus* status = nullptr;
    QQuickItem* panel = nullptr;
    // Pixels per layout unit, read from the loaded window. The layout checks multiply by it, so
    // they hold on screens of other scales.
    double dp = 1;
    // Owned by the test although the tab holds a pointer to it. As the last member it would be
    // destroyed before the window, which is why the tear-down resets both by hand in the opposite
    // order.
    std::unique_ptr<FakeSearchStatus> searchStatus;
};

// One window goes from books to glossaries, to favorites and back to books, and each step starts
// from the state the step before it left. Moving a block changes what the next one proves.
TEST_F(CatalogPanel, TabsHeaderAndCatalogueKindsFollowTheTab)
{
    // The book catalogue: its three tabs spread over the row, the first current.
    for (const auto& [name, label] : {std::pair{"tabCategories", "КАТЕГОРИИ"}, {"tabAuthors", "АВТОРЫ"}, {"tabNames", "НАЗВАНИЯ"}}) {
        EXPECT_TRUE(item(name)->isVisible()) << name;
        EXPECT_EQ(text(name), QString::fromUtf8(label));
    }
    for (const char* hidden : {"tabGlossaries", "tabGlossariesNames", "tabAllFavorites", "tabFavoritesFirst"})
        EXPECT_FALSE(item(hidden)->isVisible()) << hidden;
    EXPECT_TRUE(checkedTab("tabCategories"));
    EXPECT_EQ(status->catalogTab(), C::Categories);
    EXPECT_EQ(text("catalogTitle"), QStringLiteral("Книги на русском"));
    // A book model counts nothing itself (-1): the header shows the library's count of the language's books.
    EXPECT_EQ(treeModel()->property("totalCount").toInt(), -1);
    EXPECT_TRUE(item("catalogCount")->isVisible());
    EXPECT_EQ(text("catalogCount"), QStringLiteral("(5)")) << "five sample books have a Russian edition";
    window->screenshot("catalog-panel-categories");

    // Kept for comparison after two other tabs have been shown. The same pointer on return means
    // the panel did not build a new tree, so open branches and the scroll position have something
    // to survive in.
    QQuickItem* categoriesTree = tree();
    click(item("tabAuthors"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(status->catalogTab(), C::Authors);
    EXPECT_EQ(treeModel()->property("mode").toInt(), C::Authors);
    EXPECT_TRUE(waitUntil([&] { return proxy()->rowCount() > 0; }));
    click(item("tabNames"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(status->catalogTab(), C::Names);
    click(item("tabCategories"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(tree(), categoriesTree) << "a tab's tree is kept";

    // Another kind selects its first tab.
    click(item("tabNames"));
    // The change starts from the third book tab. Had it started from the first, a panel that
    // simply kept the position would pass the check as well. The glossaries are left from their
    // second tab for the same reason.
    status->setCatalog(C::GlossaryCatalog);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(checkedTab("tabGlossaries"));
    EXPECT_EQ(status->catalogTab(), C::Glossaries);
    EXPECT_EQ(text("tabGlossaries"), QStringLiteral("СЛОВАРИ"));
    EXPECT_EQ(text("tabGlossariesNames"), QStringLiteral("НАЗВАНИЯ"));
    EXPECT_FALSE(item("tabCategories")->isVisible());
    EXPECT_EQ(text("catalogTitle"), QStringLiteral("Санскритские словари"));
    ASSERT_TRUE(waitUntil([&] { return treeModel()->property("totalCount").toInt() > 0; }));
    // The number is taken from the model because it depends on the sample library. The wait before
    // it is needed, as the model counts after the panel is already ready.
    EXPECT_EQ(text("catalogCount"), QStringLiteral("(%1)").arg(treeModel()->property("totalCount").toInt()));
    window->screenshot("catalog-panel-glossaries");

    click(item("tabGlossariesNames"));
    auto* favorites = qobject_cast<FavoriteHelper*>(app().favoriteHelper());
    ASSERT_NE(favorites, nullptr);
    // Given a null id, the folder turns up as a row without any branch being opened. It is not
    // removed afterwards.
    favorites->addFolder(QUuid(), QStringLiteral("Светильник"));
    status->setCatalog(C::FavoritesCatalog);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(checkedTab("tabAllFavorites"));
    EXPECT_EQ(status->catalogTab(), C::AllFavorites);
    EXPECT_EQ(text("catalogTitle"), QStringLiteral("Избранное"));
    EXPECT_EQ(text("tabAllFavorites"), QStringLiteral("ВСЕ"));
    EXPECT_EQ(text("tabFavoritesFirst"), QStringLiteral("КНИГИ RU"));
    EXPECT_EQ(text("tabFavoritesSecond"), QStringLiteral("КНИГИ EN"));
    EXPECT_EQ(item("tabFavoritesFirst")->property("language").toInt(), C::Russian);
    EXPECT_TRUE(waitUntil([&] { return proxy() && rowOf(proxy(), QStringLiteral("Светильник")) >= 0; }))
        << "the folder added through the favorites service";
    // A folder without favorites: the count is 0 and not shown.
    EXPECT_EQ(treeModel()->property("totalCount").toInt(), 0);
    EXPECT_FALSE(item("catalogCount")->isVisible());
    window->screenshot("catalog-panel-favorites");

    // Under an English interface the English favorites by books come first.
    TranslatorMngr* translator = app().translatorMngr();
    translator->setLanguage(C::English);
    EXPECT_EQ(item("tabFavoritesFirst")->property("language").toInt(), C::English);
    EXPECT_EQ(item("tabFavoritesSecond")->property("language").toInt(), C::Russian);
    window->screenshot("catalog-panel-favorites-english");
    // The interface language belongs to the shared application object. Left in English, it would
    // make the Russian labels expected below and in later tests fail.
    translator->setLanguage(C::Russian);

    // Back to books: the Sanskrit catalogue holds one book.
    status->setCatalog(C::SanskritCatalog);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(checkedTab("tabCategories"));
    EXPECT_EQ(text("catalogTitle"), QStringLiteral("Книги на санскрите"));
    EXPECT_TRUE(waitUntil([&] { return text("catalogCount") == QStringLiteral("(1)"); }));
}

TEST_F(CatalogPanel, FilterMarksTheTextTakesTheNewestAndAFoundCategoryEndsIt)
{
    QQuickItem* field = item("catalogFilter");
    // Gives the field the keyboard focus, which typeText() relies on.
    click(field);
    typeText(QStringLiteral("гимн"));
    ASSERT_TRUE(waitUntil([&] { return panel->property("filterMode").toBool(); }, 10000));
    EXPECT_TRUE(tree()->property("searchMode").toBool());
    EXPECT_EQ(tree()->property("searchText").toString(), QStringLiteral("гимн"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(proxy(), QStringLiteral("Гимны")) >= 0; }));
    QQuickItem* label = part(rowItem(tree(), rowOf(proxy(), QStringLiteral("Гимны"))), "label");
    ASSERT_NE(label, nullptr);
    // The typed text is in small letters and the row begins with a capital. The match ignores
    // case, and the marked part keeps the row's own spelling: "гимн" marks "Гимн" inside "Гимны".
    EXPECT_TRUE(label->property("text").toString().contains(QStringLiteral(">Гимн</font>"))) << label->property("text").toString().toStdString();
    window->screenshot("catalog-panel-filter");

    // Two texts in a row: the older answer comes while the newer is awaited.
    MessageLog log;
    // The two calls follow each other with no events processed by the test in between, so the
    // first search is already outdated when its answer comes. The log was opened before both, so
    // it would show each answer that was put to use.
    call(panel, "startSearch", QStringLiteral("писан"));
    call(panel, "startSearch", QStringLiteral("утрен"));
    ASSERT_TRUE(waitUntil([&] { return !panel->property("filterSearching").toBool(); }, 10000));
    // A late answer to the first text could still arrive after the second was served. The pause
    // gives it time to do so before the text is checked, and the single useSearch message then
    // shows that one answer was used and the other dropped.
    QTest::qWait(200);
    EXPECT_EQ(panel->property("filterText").toString(), QStringLiteral("утрен"));
    EXPECT_EQ(tree()->property("searchText").toString(), QStringLiteral("утрен"));
    EXPECT_EQ(log.texts(QtDebugMsg).filter(QStringLiteral("CatalogTree::useSearch")).size(), 1);

    // A found category: the filter ends, its path opens in the full tree, no page opens.
    const QUrl before = status->url();
    ASSERT_TRUE(waitUntil([&] { return rowOf(proxy(), QStringLiteral("Утренние гимны")) >= 0; }));
    click(part(rowItem(tree(), rowOf(proxy(), QStringLiteral("Утренние гимны"))), "labelArea"));
    // These two are checked at once without waiting: the click itself ends the filter.
    EXPECT_FALSE(panel->property("filterMode").toBool());
    EXPECT_FALSE(tree()->property("searchMode").toBool());
    const int found = rowOf(proxy(), QStringLiteral("Утренние гимны"));
    ASSERT_GE(found, 0);
    // In the full tree the row lies under two parents: "Писания" at depth 0, "Гимны" at 1 and
    // "Утренние гимны" at 2. Among the filter's rows the same category stands at depth 0, so the 2
    // shows that the whole tree is back.
    EXPECT_EQ(data(proxy(), found, "depth").toInt(), 2);
    EXPECT_TRUE(data(proxy(), rowOf(proxy(), QStringLiteral("Писания")), "isExpanded").toBool());
    EXPECT_TRUE(data(proxy(), rowOf(proxy(), QStringLiteral("Гимны")), "isExpanded").toBool());
    // Something that should not happen can be checked only after giving it time. A page opened by
    // the click would have changed the address within this pause.
    QTest::qWait(300);
    EXPECT_EQ(status->url(), before);
    EXPECT_EQ(status->pageType(), UrlCreator::NewTab);
    window->screenshot("catalog-panel-filter-ended");
}

// In filter mode only the filter's own marks are markup: a row under a
// found one shows its name as it is, and nothing the name names is fetched.
TEST_F(CatalogPanel, FilterRowsShowNamesAsTextAndFetchNothing)
{
    LocalHttpServer site;
    ASSERT_TRUE(site.listening());
    // The name holds both an image on the local server and bold markup. Shown as markup it would
    // lose its tags and ask the server for the picture, so the label's text and the server's
    // request list are two separate proofs.
    const QString marked = QStringLiteral("<img src=\"%1/x.png\" width=\"80\"><b>Уша</b>").arg(site.origin());
    TarnolixDB& db = *app().guiDatabase();
    const auto names = [&] {
        // Gives two values when the book exists and an empty list when it does not. The size check
        // below therefore stops the test before it overwrites names it could not restore.
        QStringList out;
        QSqlQuery query = db.execSql(QStringLiteral("SELECT name, shortName FROM BookInfo2 WHERE id=102"));
        if (query.next())
            out << query.value(0).toString() << query.value(1).toString();
        return out;
    };
    const QStringList before = names();
    ASSERT_EQ(before.size(), 2);
    db.execSql(QStringLiteral("UPDATE BookInfo2 SET name=?, shortName=? WHERE id=102"), QVariantList{marked, marked});

    call(panel, "startSearch", QStringLiteral("утренние"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(proxy(), QStringLiteral("Утренние гимны")) >= 0; }, 10000));
    const int found = rowOf(proxy(), QStringLiteral("Утренние гимны"));
    EXPECT_EQ(data(proxy(), found, "depth").toInt(), 0);
    // Expands the row through the model's role instead of a click on its box. The children are
    // loaded afterwards, so the book's row has to be waited for.
    proxy()->setData(proxy()->index(found, 0), true, role(proxy(), "isExpanded"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(proxy(), marked) >= 0; }, 10000));
    QQuickItem* label = part(rowItem(tree(), rowOf(proxy(), marked)), "label");
    ASSERT_NE(label, nullptr);
    // The whole string must come back unchanged, tags included. A row the filter did find carries
    // font tags around the match instead.
    EXPECT_EQ(label->property("text").toString(), marked);
    // Laid out and drawn: an image in the name would have been asked for.
    EXPECT_TRUE(nextFrame(root));
    window->screenshot("catalog-panel-filter-markup");
    EXPECT_EQ(site.requests(), QStringList()) << "a row's name fetched its image";

    // The library is shared with the tests that follow, which look rows up by name, so both
    // columns get their old values back.
    db.execSql(QStringLiteral("UPDATE BookInfo2 SET name=?, shortName=? WHERE id=102"),
               QVariantList{before.at(0), before.at(1)});
    call(panel, "endSearch");
}

TEST_F(CatalogPanel, CheckBoxesFollowTheSettingTickPropagateAndAllOrNone)
{
    const int scriptures = rowOf(proxy(), QStringLiteral("Писания"));
    ASSERT_GE(scriptures, 0);
    // Opens the branch so that parent and child are both rows of the list. Opening it adds rows
    // below "Писания", whose own row number stays valid for the checks further down.
    click(part(rowItem(tree(), scriptures), "branchBox"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(proxy(), QStringLiteral("Гимны")) >= 0; }));
    const int hymns = rowOf(proxy(), QStringLiteral("Гимны"));

    // Off: no boxes, the label 13 right of the branch box.
    QQuickItem* row = rowItem(tree(), hymns);
    EXPECT_FALSE(part(row, "checkBox")->isVisible());
    EXPECT_FALSE(item("checkRow")->isVisible());
    QQuickItem* box = part(row, "branchBox");
    // The distance is worked out from the positions the row really has. Without check boxes the
    // label follows the branch box; once they are on, it follows the check box at the same
    // distance.
    EXPECT_EQ(part(row, "label")->x(), box->x() + box->width() + rounded(13));

    app().settings()->setAdvancedSearch(true);
    EXPECT_TRUE(item("checkRow")->isVisible());
    // The row is looked up again after the setting has changed, because its delegate may have been
    // made anew.
    row = rowItem(tree(), hymns);
    QQuickItem* check = part(row, "checkBox");
    ASSERT_TRUE(check->isVisible());
    EXPECT_EQ(part(row, "label")->x(), check->x() + check->width() + rounded(13));
    click(check);
    // A tick on the child reaches the parent as a partial state, since other entries under the
    // parent remain unticked. Both arrive later than the click, hence the two waits.
    EXPECT_TRUE(waitUntil([&] { return data(proxy(), hymns, "checkState").toInt() == Qt::Checked; }));
    EXPECT_TRUE(waitUntil([&] { return data(proxy(), scriptures, "checkState").toInt() == Qt::PartiallyChecked; }));
    window->screenshot("catalog-panel-checked");

    auto all = [&](int state) {
        // Checks the rows now in the list, not the branches still closed, and passes over rows
        // that cannot be ticked. The row count is read again on each poll.
        return waitUntil([&] {
            for (int r = 0; r < proxy()->rowCount(); ++r) {
                if (data(proxy(), r, "checkable").toBool() && data(proxy(), r, "checkState").toInt() != state)
                    return false;
            }
            return true;
        });
    };
    click(item("checkAllButton"));
    EXPECT_TRUE(all(Qt::Checked));
    click(item("uncheckAllButton"));
    EXPECT_TRUE(all(Qt::Unchecked));
}

TEST_F(CatalogPanel, ASectionOpensInTheTabAndItsRowIsFoundStrictly)
{
    // The first section of the first book of "Собрания стихов".
    ASSERT_TRUE(showItem({element(1, C::Category), element(12, C::Category)}).isValid());
    const int collection = rowOf(proxy(), QStringLiteral("Собрания стихов"));
    // A category and then a book are opened through the isExpanded role. The sections below a book
    // take time to load, so they are waited for, while the books are there at once.
    proxy()->setData(proxy()->index(collection, 0), true, role(proxy(), "isExpanded"));
    const int book = rowOfType(proxy(), C::Book);
    ASSERT_GE(book, 0);
    proxy()->setData(proxy()->index(book, 0), true, role(proxy(), "isExpanded"));
    ASSERT_TRUE(waitUntil([&] { return rowOfType(proxy(), C::Section) >= 0; }));
    const int section = rowOfType(proxy(), C::Section);
    // Id and name are noted before the click. The id is compared with the path and the section
    // code the tab reports; the name serves to find the row again once its number may have
    // changed.
    const QString code = data(proxy(), section, "id").toString();
    const QString name = data(proxy(), section, "display").toString();
    clickLeft(part(rowItem(tree(), section), "labelArea"));
    ASSERT_TRUE(waitUntil([&] { return status->pageType() == UrlCreator::OpenBook; }, 10000));
    const QVariantList path = status->itemPath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(path.last().toMap().value("id").toString(), code);
    EXPECT_EQ(path.last().toMap().value("type").toInt(), C::Section);
    EXPECT_EQ(status->sectionCode(), code);

    // Back in the panel: the row is selected and highlighted.
    ASSERT_TRUE(waitUntil([&] {
        // The row is searched for anew on each poll. It may be missing for a moment while the tree
        // shows the opened section, and a null row then means waiting on, not failing.
        QQuickItem* row = rowItem(tree(), rowOf(proxy(), name));
        return row && row->property("highlighted").toBool();
    }, 10000));
    // The section's text shows: the texts deciphered under the reader's key.
    EXPECT_TRUE(waitUntil([&] { return run(QStringLiteral("document.body.innerText.trim().length")).toInt() > 0; }, 10000));
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot("catalog-panel-open-section").isEmpty());

    // Ids compare strictly: the text "12" is not the category 12.
    MessageLog log;
    // The ids are the same when written out but differ in type, a text here and a number in the
    // tree. A strict comparison finds nothing, returns an invalid value and leaves one warning in
    // the log.
    EXPECT_FALSE(showItem({element(1, C::Category), element(QStringLiteral("12"), C::Category)}).isValid());
    EXPECT_EQ(log.texts(QtWarningMsg).filter(QStringLiteral("Item for show not found")).size(), 1);
    const QVariantList twelve{element(1, C::Category), element(12, C::Category)};
    const QModelIndex first = showItem(twelve).value<QModelIndex>();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(data(proxy(), first.row(), "display").toString(), QStringLiteral("Собрания стихов"));
    // Asked again with nothing changed: the shortcut, the same row.
    EXPECT_EQ(showItem(twelve).value<QModelIndex>().row(), first.row());
    EXPECT_EQ(log.texts(QtDebugMsg).filter(QStringLiteral("showItem optimized")).size(), 1);
    // After a collapse the rows are walked again.
    call(tree(), "collapse", QVariant::fromValue(proxy()->index(first.row(), 0)));
    EXPECT_EQ(showItem(twelve).value<QModelIndex>().row(), first.row());
    // The log keeps collecting from its start, so a count that is still 1 means this last call did
    // not take the shortcut: a collapse has to make the remembered position void.
    EXPECT_EQ(log.texts(QtDebugMsg).filter(QStringLiteral("showItem optimized")).size(), 1);

    // A near scroll is animated, but not while a language change is being prepared.
    call(tree(), "expandAllCategories");
    showItem(status->itemPath());
    // A low window makes the open tree at least 100 pixels taller than its view. Without that
    // there would be no way to scroll and both positions below would be equal.
    root->setHeight(360);
    ASSERT_TRUE(waitUntil([&] { return tree()->property("contentHeight").toReal() > tree()->height() + 100; }));
    const qreal start = tree()->property("contentY").toReal();
    // Marks the tab as preparing a language change, so the next scroll has to land within the call
    // itself. With the mark removed, the same function animates: the position is unchanged right
    // after the call and falls only later.
    tab->setProperty("presentationActive", true);
    call(tree(), "positionViewAtIndexAnimation", proxy()->rowCount() - 1, 0);
    const qreal far = tree()->property("contentY").toReal();
    EXPECT_GT(far, start) << "at once while preparing";
    tab->setProperty("presentationActive", false);
    call(tree(), "positionViewAtIndexAnimation", 0, 0);
    EXPECT_EQ(tree()->property("contentY").toReal(), far) << "the animation starts from where the view was";
    EXPECT_TRUE(waitUntil([&] { return tree()->property("contentY").toReal() < far; }, 2000));
    root->setHeight(760);

    // The language-change handshake over the open section.
    QMetaObject::invokeMethod(panel, "beginTransition", Q_ARG(QVariant, 4));
    // The answers come in the order asked: a stale generation's would come
    // before the current one's.
    QMetaObject::invokeMethod(root, "prepareTransition", Q_ARG(QVariant, 3));
    EXPECT_TRUE(root->property("transitionAnswers").toList().isEmpty()) << "a stale generation does nothing";
    QMetaObject::invokeMethod(root, "prepareTransition", Q_ARG(QVariant, 4));
    ASSERT_TRUE(waitUntil([&] { return !root->property("transitionAnswers").toList().isEmpty(); }));
    // Exactly one answer may be there. Had the stale generation 3 been answered late, its answer
    // would stand before this one and the list would have two entries.
    EXPECT_EQ(root->property("transitionAnswers").toList(), QVariantList{true}) << "a stale generation does nothing";
    EXPECT_TRUE(rowItem(tree(), rowOf(proxy(), name))->property("highlighted").toBool());
    // Released, or prepared in another tab of the catalogue, it does nothing or fails.
    QMetaObject::invokeMethod(panel, "releaseTransition", Q_ARG(QVariant, 4));
    QMetaObject::invokeMethod(root, "prepareTransition", Q_ARG(QVariant, 4));
    EXPECT_EQ(root->property("transitionAnswers").toList().size(), 1);
    click(item("tabAuthors"));
    QMetaObject::invokeMethod(panel, "beginTransition", Q_ARG(QVariant, 5));
    QMetaObject::invokeMethod(root, "prepareTransition", Q_ARG(QVariant, 5));
    // The wait is for the second answer, the one for generation 5, asked for in the authors' tab.
    // The whole list is then compared: true from generation 4 and false from 5, with no place for
    // an answer to the released request.
    ASSERT_TRUE(waitUntil([&] { return root->property("transitionAnswers").toList().size() >= 2; }));
    EXPECT_EQ(root->property("transitionAnswers").toList(), (QVariantList{true, false})) << "a released one does nothing";
}

TEST_F(CatalogPanel, SearchModeShowsTheResultTreeOnceTheSearchHasFinished)
{
    // The sections of the first collection's first book, for the results.
    ASSERT_TRUE(showItem({element(1, C::Category), element(12, C::Category)}).isValid());
    proxy()->setData(proxy()->index(rowOf(proxy(), QStringLiteral("Собрания стихов")), 0), true, role(proxy(), "isExpanded"));
    const int bookRow = rowOfType(proxy(), C::Book);
    // The book's real id, name and section code are taken from the catalogue, because the made-up
    // results must point to entries the library can name and open.
    const unsigned bookId = data(proxy(), bookRow, "id").toUInt();
    const QString bookName = data(proxy(), bookRow, "display").toString();
    proxy()->setData(proxy()->index(bookRow, 0), true, role(proxy(), "isExpanded"));
    ASSERT_TRUE(waitUntil([&] { return rowOfType(proxy(), C::Section) >= 0; }));
    const QString code = data(proxy(), rowOfType(proxy(), C::Section), "id").toString();

    // The 7 is the search's id. It goes into the page's address and must be found again in the
    // address of the section opened from the results.
    searchStatus = std::make_unique<FakeSearchStatus>(7);
    searchStatus->setTabStatus(status);
    QObject* logic = call(root, "makeBooksLogic", QVariant::fromValue<QObject*>(searchStatus.get())).value<QObject*>();
    ASSERT_NE(logic, nullptr);
    enterSearchPage(logic);
    EXPECT_TRUE(panel->property("searchMode").toBool());
    EXPECT_TRUE(item("busyIndicator")->isVisible()) << "before the search finishes only the busy indicator";
    // While the search runs neither the result tree nor the catalogue is visible, so an empty
    // result tree cannot be mistaken for a search without hits.
    EXPECT_FALSE(item("resultPlace")->isVisible());
    EXPECT_FALSE(item("catalogStack")->isVisible());
    EXPECT_TRUE(item("searchCounters")->isVisible());
    EXPECT_FALSE(item("catalogFilter")->isVisible());
    EXPECT_TRUE(item("returnButton")->isVisible());
    EXPECT_EQ(text("returnButton"), QStringLiteral("Вернуться к каталогу"));
    searchStatus->setCounts(3, 1);
    EXPECT_TRUE(waitUntil([&] { return text("totalFound") == "3" && text("booksFound") == "1"; }));
    window->screenshot("catalog-panel-search-busy");

    // Finished: the page logic's result tree fills the place.
    auto searchRun = std::make_shared<FTSearchStatus>(std::make_shared<FTSearchSettings>(C::Russian), nullptr);
    // The smallest result that fills a tree: one book with one section holding three hits. The
    // frequencies are added by hand to section and book and have to match the three items, as the
    // row shows that number.
    auto results = FTSearchResults::create(searchRun);
    {
        auto book = std::make_shared<FTSRBook>(searchRun, bookId);
        auto section = std::make_shared<FTSRSection>(book, code);
        auto entity = std::make_shared<FTSREntity>(0);
        for (unsigned id : {1u, 2u, 3u})
            entity->addItem(std::make_shared<FTSRItem>(section, entity, 0, id, 1.0));
        section->addEntity(entity);
        section->addFreq(3);
        book->addFreq(3);
        book->addSection(section);
        // The list and the map hold the same shared book, one for the order and one for finding it
        // by id. Both are moved into the results and are empty afterwards.
        BooksSearchResults::BookList list{book};
        BooksSearchResults::BookMap byId;
        byId[bookId] = book;
        results->setBooks(std::move(list), std::move(byId), nullptr);
    }
    // The results are put in place before the status changes, so they are there when the page is
    // told that the search has finished.
    searchStatus->results = results;
    searchStatus->setStatus(C::SearchFinished);
    ASSERT_TRUE(waitUntil([&] { return item("resultPlace")->isVisible(); }));
    EXPECT_FALSE(item("busyIndicator")->isVisible());
    auto* resultTree = logic->property("searchResultsTree").value<QQuickItem*>();
    ASSERT_NE(resultTree, nullptr);
    EXPECT_EQ(currentTree(), resultTree);
    // The tree belongs to the page logic and is placed in the panel, whose place sets its height.
    // The panel shows it and does not build one of its own.
    EXPECT_EQ(resultTree->parentItem(), item("resultPlace"));
    EXPECT_TRUE(resultTree->isVisible());
    EXPECT_EQ(resultTree->height(), item("resultPlace")->height());
    QAbstractItemModel* results2 = proxyOf(resultTree);
    ASSERT_TRUE(waitUntil([&] { return results2->rowCount() > 0; }));
    const int resultBook = rowOf(results2, bookName);
    ASSERT_GE(resultBook, 0);
    QQuickItem* bookItem = rowItem(resultTree, resultBook, QStringLiteral("resultRow "));
    ASSERT_NE(bookItem, nullptr);
    QQuickItem* freq = part(bookItem, "freq");
    EXPECT_EQ(freq->property("text").toString(), QStringLiteral("3"));
    // The right edge of the count has to stay 8 layout units left of the box, with half a pixel
    // allowed for rounding. At a scale of 1 and a box at x = 40, the count may reach 32.5.
    EXPECT_LE(freq->x() + freq->width(), part(bookItem, "branchBox")->x() - rounded(8) + 0.5)
        << "the count stands left of the book icon";
    window->screenshot("catalog-panel-search-results");

    // The check row reaches the result tree.
    const int checkedBefore = logic->property("allCheckedCount").toInt();
    const int uncheckedBefore = logic->property("allUncheckedCount").toInt();
    click(item("checkAllButton"));
    EXPECT_EQ(logic->property("allCheckedCount").toInt(), checkedBefore + 1);
    click(item("uncheckAllButton"));
    EXPECT_EQ(logic->property("allUncheckedCount").toInt(), uncheckedBefore + 1);

    // The return button shows the catalogue; a results page restored from history brings the results back.
    click(item("returnButton"));
    EXPECT_FALSE(panel->property("searchMode").toBool());
    EXPECT_TRUE(item("catalogStack")->isVisible());
    EXPECT_EQ(currentTree(), tree());
    // The page in the tab is still the same. Setting the restored flag is enough to bring search
    // mode back, with the very tree shown before the return button was pressed.
    searchStatus->setResultsPageRestored(true);
    EXPECT_TRUE(panel->property("searchMode").toBool());
    EXPECT_EQ(currentTree(), resultTree);

    // An anchor inside the results page keeps search mode.
    QUrl anchored = status->url();
    // Only the fragment differs, so this is a jump within the page. A panel that compared whole
    // addresses would take it for a new page and leave search mode.
    anchored.setFragment(QStringLiteral("hit-2"));
    status->setUrl(anchored);
    EXPECT_TRUE(panel->property("searchMode").toBool());

    // A result section opens with the search's id, and search mode ends.
    click(part(bookItem, "branchBox"));
    // Expanding the book inserts its one section directly below it, so the section's row is
    // resultBook + 1.
    ASSERT_TRUE(waitUntil([&] { return results2->rowCount() > resultBook + 1; }));
    QQuickItem* sectionItem = rowItem(resultTree, resultBook + 1, QStringLiteral("resultRow "));
    ASSERT_NE(sectionItem, nullptr);
    click(part(sectionItem, "label"));
    ASSERT_TRUE(waitUntil([&] { return status->pageType() == UrlCreator::OpenBook; }, 10000));
    UrlCreator opened;
    ASSERT_TRUE(opened.fromUrl(status->url()));
    EXPECT_EQ(opened.searchId(), 7);
    EXPECT_EQ(opened.getSectionCode(), code);
    EXPECT_FALSE(panel->property("searchMode").toBool());
    EXPECT_TRUE(item("catalogStack")->isVisible());
}

// In search mode the header keeps the count of the catalogue it names: a
// glossary search shows the glossaries' count, never the number of books.
TEST_F(CatalogPanel, TheHeaderKeepsTheGlossariesCountWhileAGlossarySearchShows)
{
    status->setCatalog(C::GlossaryCatalog);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return treeModel()->property("totalCount").toInt() > 0; }));
    const QString count = QStringLiteral("(%1)").arg(treeModel()->property("totalCount").toInt());
    ASSERT_EQ(text("catalogCount"), count);
    // Makes sure the test can tell the two apart. If the library happened to hold as many
    // glossaries as books, a header showing the wrong count would pass unnoticed.
    ASSERT_NE(count, QStringLiteral("(%1)").arg(app().guiDatabase()->selectBooksCount(status->language())))
        << "the test tells the glossaries' count from the books'";

    searchStatus = std::make_unique<FakeSearchStatus>(11);
    searchStatus->setTabStatus(status);
    QObject* logic = call(root, "makeBooksLogic", QVariant::fromValue<QObject*>(searchStatus.get())).value<QObject*>();
    ASSERT_NE(logic, nullptr);
    auto settings = std::make_shared<GlossarySearchSettings>(C::English);
    settings->setQuery(QStringLiteral("dipa"));
    UrlCreatorImpl request;
    request.setSearchSettings(settings);
    request.setSearchId(searchStatus->getSearchId());
    // The steps of enterSearchPage() are written out here because that helper builds the address
    // of a full-text search, and this test needs that of a glossary search, made from its settings
    // and its query.
    status->setUrl(request.toUrl(status->id()));
    status->setPageLogic(logic);
    status->setPageStatus(searchStatus.get());
    ASSERT_TRUE(panel->property("searchMode").toBool());
    EXPECT_EQ(status->catalog(), C::GlossaryCatalog);
    EXPECT_EQ(text("catalogTitle"), QStringLiteral("Санскритские словари"));
    EXPECT_TRUE(item("busyIndicator")->isVisible());
    EXPECT_EQ(text("catalogCount"), count) << "while the search runs";
    // An ended search without results is enough here: it puts the result tree in the catalogue's
    // place, which is the second state in which the header must keep its count.
    searchStatus->setStatus(C::InvalidSearchStatus);
    ASSERT_TRUE(waitUntil([&] { return item("resultPlace")->isVisible(); }));
    EXPECT_EQ(text("catalogCount"), count) << "with the result tree in the catalogue's place";
    window->screenshot("catalog-panel-glossary-search-count");
}

// A search that failed (a syntax error) or was stopped never finishes: the
// spinner stops all the same, over the tree's place left empty.
TEST_F(CatalogPanel, AFailedSearchStopsTheSpinnerAndLeavesTheTreeEmpty)
{
    searchStatus = std::make_unique<FakeSearchStatus>(9);
    searchStatus->setTabStatus(status);
    QObject* logic = call(root, "makeBooksLogic", QVariant::fromValue<QObject*>(searchStatus.get())).value<QObject*>();
    ASSERT_NE(logic, nullptr);
    enterSearchPage(logic);
    ASSERT_TRUE(item("busyIndicator")->isVisible()) << "the search runs";
    EXPECT_FALSE(item("resultPlace")->isVisible());

    // This status is not the finished one. The panel must therefore watch for the search no longer
    // running; if it waited for the finish alone, the indicator would turn for good.
    searchStatus->setStatus(C::InvalidSearchStatus);
    ASSERT_TRUE(waitUntil([&] { return !item("busyIndicator")->isVisible(); }));
    EXPECT_TRUE(item("resultPlace")->isVisible());
    EXPECT_TRUE(panel->property("searchMode").toBool());
    auto* resultTree = logic->property("searchResultsTree").value<QQuickItem*>();
    ASSERT_NE(resultTree, nullptr);
    QAbstractItemModel* rows = proxyOf(resultTree);
    ASSERT_NE(rows, nullptr);
    // The tree and its model exist even though no results were set, so the panel shows an empty
    // list in the place and not nothing at all.
    EXPECT_EQ(rows->rowCount(), 0);
    window->screenshot("catalog-panel-search-failed");

    // A new search of the page spins again.
    searchStatus->setStatus(C::Searching);
    // Going back to a running state shows that the panel follows the status both ways and does not
    // remember the failure.
    EXPECT_TRUE(waitUntil([&] { return item("busyIndicator")->isVisible(); }));
}

TEST_F(CatalogPanel, FooterScrollsToTheTopAfterBigChangesAndAWheelNotchMoves180)
{
    std::vector<FakeNodePtr> nodes;
    // Thirty roots with ten children each: 30 rows when closed and 30 + 300 = 330 when all are
    // open. The checks on the row counts below rest on these numbers.
    for (int n = 1; n <= 30; ++n) {
        std::vector<FakeNodePtr> children;
        for (int c = 1; c <= 10; ++c)
            children.push_back(node(QStringLiteral("Item %1.%2").arg(n).arg(c)));
        nodes.push_back(node(QStringLiteral("Item %1").arg(n), children));
    }
    FakeTreeModel model(nodes);
    model.loadRootItems();
    searchStatus = std::make_unique<FakeSearchStatus>(8);
    // The page is finished before it enters the tab, so the result tree is shown without a busy
    // phase.
    searchStatus->setStatus(C::SearchFinished);
    QObject* logic = call(root, "makePlainLogic", QVariant::fromValue<QObject*>(searchStatus.get()),
                          QVariant::fromValue<QObject*>(&model))
                         .value<QObject*>();
    enterSearchPage(logic);
    auto* view = logic->property("searchResultsTree").value<QQuickItem*>();
    ASSERT_TRUE(waitUntil([&] { return currentTree() == view; }));
    QAbstractItemModel* rows = proxyOf(view);

    click(item("expandButton"));
    EXPECT_EQ(rows->rowCount(), 330);
    // The top is compared with originY and not with 0, because a list view may move its origin
    // when rows are inserted or removed.
    EXPECT_EQ(view->property("contentY").toReal(), view->property("originY").toReal());

    // One notch of the wheel: 180 px.
    const QPointF at = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
    const qreal top = view->property("contentY").toReal();
    // An angle of -120 is one notch downwards. The pixel distance is left null, as with an
    // ordinary mouse wheel, so the view has to work out the step from the angle. The position is
    // checked right after the event, which leaves no time for an animation.
    QWheelEvent wheel(at, root->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(root, &wheel);
    EXPECT_EQ(view->property("contentY").toReal(), top + 180);

    // The view is moved well away from the top first; otherwise the return to the top after the
    // collapse would prove nothing.
    view->setProperty("contentY", top + 2000);
    click(item("collapseAllButton"));
    EXPECT_EQ(rows->rowCount(), 30);
    EXPECT_EQ(view->property("contentY").toReal(), view->property("originY").toReal()) << "300 rows went";

    // A small change keeps the place.
    call(view, "expand", QVariant::fromValue(rows->index(0, 0)));
    view->setProperty("contentY", top + 100);
    // The position is read back from the view instead of being assumed. The collapse then takes
    // the list from 40 rows to 30, a change of ten against the 300 before, and must leave the
    // place alone.
    const qreal kept = view->property("contentY").toReal();
    click(item("collapseAllButton"));
    EXPECT_EQ(rows->rowCount(), 30);
    EXPECT_EQ(view->property("contentY").toReal(), kept);
}


// ---- The book cover and author pages, opened from catalogue rows ----

class CatalogPages : public CatalogPanel
{
protected:
    // The page's text as it is shown, without hidden elements. The browser puts a tab between the
    // cells of a table row, which is why the expected texts have a tab between a label and its
    // value.
    QString pageText() { return run(QStringLiteral("document.body.innerText")).toString(); }
    QString tabTitle() const
    {
        // While one page replaces another the tab may have no page object, and the title is then
        // empty. Callers wait for the title they expect instead of reading it once.
        return status->pageStatus() ? status->pageStatus()->property("tabTitle").toString() : QString();
    }
    // The page of `type` loaded and shown (its logic removed "invisible").
    bool pageShown(int type)
    {
        // Two waits follow each other, first for the tab's own state and then for the document.
        // The script is not run until the first has succeeded, so it does not ask a page that is
        // still loading.
        return waitUntil([&] { return status->pageType() == type && !status->pageLoading(); }, 15000)
            && waitUntil([&] {
                   return run(QStringLiteral("document.getElementById('page') !== null && "
                                             "!document.getElementById('page').classList.contains('invisible')"))
                       .toBool();
               }, 10000);
    }
    // A real click on the centre of the first element `selector` names. The
    // body's zoom (the reader's zoom and screen scale) is not in the rect.
    void clickInPage(const QString& selector)
    {
        // The selector is set between single quotes in the script, so it may hold double quotes
        // but no single ones. At a zoom of 1.2 a box with left 100 and width 50 becomes 120 and
        // 60, and the click falls at 150. An element that is not found gives an empty list, which
        // fails the size check.
        const QVariantList rect =
            run(QStringLiteral("(function(){var e=document.querySelector('%1'); if(!e) return []; e.scrollIntoView();"
                               "var r=e.getBoundingClientRect(); var z=parseFloat(document.body.style.zoom)||1;"
                               "return [r.left*z, r.top*z, r.width*z, r.height*z];})()")
                    .arg(selector))
                .toList();
        ASSERT_EQ(rect.size(), 4) << selector.toStdString();
        auto* view = tab->property("webView").value<QQuickItem*>();
        ASSERT_NE(view, nullptr);
        const QPointF centre(rect[0].toReal() + rect[2].toReal() / 2, rect[1].toReal() + rect[3].toReal() / 2);
        QTest::mouseClick(root, Qt::LeftButton, {}, view->mapToScene(centre).toPoint());
    }

    // The first row of `type` under the category path, its row expanded.
    int bookRowIn(const QVariantList& categories, const QString& category)
    {
        // Gives -1 both when the path does not exist and when no book appears in time, since the
        // result of the wait is not looked at. Callers have to check the row before using it.
        if (!showItem(categories).isValid())
            return -1;
        proxy()->setData(proxy()->index(rowOf(proxy(), category), 0), true, role(proxy(), "isExpanded"));
        waitUntil([&] { return rowOfType(proxy(), C::Book) >= 0; });
        return rowOfType(proxy(), C::Book);
    }

    // From the cover page on screen: its title is the tab's, and the read
    // button opens the book.
    void readTheBook(int bookId, const QString& screenshot)
    {
        ASSERT_TRUE(pageShown(UrlCreator::OpenBookCover));
        EXPECT_EQ(status->bookId(), bookId);
        // The title is filled in after the page is shown. Without the wait, an empty title could
        // be compared with the heading.
        ASSERT_TRUE(waitUntil([&] { return !tabTitle().isEmpty(); }, 10000));
        EXPECT_EQ(run(QStringLiteral("document.querySelector('h1.book-name').textContent")).toString(), tabTitle());
        const QString text = pageText();
        EXPECT_TRUE(text.contains(QStringLiteral("Читать"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Выходные данные"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Язык перевода:\tРусский"))) << text.toStdString();
        EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
        EXPECT_FALSE(window->pageScreenshot(screenshot).isEmpty());

        clickInPage(QStringLiteral(".cover-book-read-link"));
        ASSERT_TRUE(waitUntil([&] { return status->pageType() == UrlCreator::OpenBook; }, 15000))
            << "page type " << status->pageType();
        EXPECT_EQ(status->bookId(), bookId);
        // The address changes before the page object behind it is replaced, so the new object is
        // waited for separately, and a missing one counts as not ready yet.
        EXPECT_TRUE(waitUntil([&] { return status->pageStatus() && status->pageStatus()->property("type").toInt() == UrlCreator::OpenBook; }, 10000));
    }
};

TEST_F(CatalogPages, ABookRowOpensItsCoverPageWhoseReadButtonOpensTheBook)
{
    // "Собрания стихов" holds the Dipa-samhita: its cover page has an
    // author, a commentator, a publisher and a related publication.
    const int row = bookRowIn({element(1, C::Category), element(12, C::Category)}, QStringLiteral("Собрания стихов"));
    ASSERT_GE(row, 0);
    // The id is read before the click, while the row number still fits the list, and is compared
    // with the tab's book on the cover page and again after reading has begun.
    const int bookId = data(proxy(), row, "id").toInt();
    clickLeft(part(rowItem(tree(), row), "labelArea"));
    ASSERT_TRUE(pageShown(UrlCreator::OpenBookCover));
    // The tab is titled with the edition's full name.
    EXPECT_TRUE(waitUntil([&] { return tabTitle() == QStringLiteral("Дипа-самхита. Собрание о светильнике"); }, 10000))
        << tabTitle().toStdString();
    const QString text = pageText();
    EXPECT_TRUE(text.contains(QStringLiteral("Шрутидхара Муни"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Издательство:\tИздательство «Светоч»"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Связанные книги"))) << text.toStdString();
    // No cover image is loaded into the library yet: the page shows none.
    EXPECT_EQ(run(QStringLiteral("document.images.length")).toInt(), 0);
    readTheBook(bookId, QStringLiteral("catalog-cover-page"));
}

TEST_F(CatalogPages, AnAuthorRowOpensTheAuthorPageAndItsBooksLeadToReading)
{
    click(item("tabAuthors"));
    ASSERT_TRUE(settled());
    // Authors stand under their name's first letter.
    ASSERT_TRUE(waitUntil([&] { return rowOf(proxy(), QStringLiteral("Ш")) >= 0; }));
    // The letter is a row of its own and has to be opened before the author's row exists in the
    // list.
    proxy()->setData(proxy()->index(rowOf(proxy(), QStringLiteral("Ш")), 0), true, role(proxy(), "isExpanded"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(proxy(), QStringLiteral("Шрутидхара Муни")) >= 0; }));
    const int row = rowOf(proxy(), QStringLiteral("Шрутидхара Муни"));
    // Letters and authors share one list, so the type shows that the row found by its text is an
    // author and that the click will open an author's page.
    EXPECT_EQ(data(proxy(), row, "type").toInt(), C::Author);
    clickLeft(part(rowItem(tree(), row), "labelArea"));
    ASSERT_TRUE(pageShown(UrlCreator::OpenAuthor));
    EXPECT_TRUE(waitUntil([&] { return tabTitle() == QStringLiteral("Шрутидхара Муни"); }, 10000))
        << tabTitle().toStdString();
    const QString text = pageText();
    EXPECT_TRUE(text.contains(QStringLiteral("Шрутидхара Муни"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Книги:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Древний мудрец"))) << text.toStdString();
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("catalog-author-page")).isEmpty());

    // The first Russian edition link leads to that book's cover page.
    clickInPage(QStringLiteral(".author-section a[href^=\"tarnolix://openbookcover.ru\"]"));
    ASSERT_TRUE(waitUntil([&] { return status->pageType() == UrlCreator::OpenBookCover; }, 15000));
    // The book is taken from the tab because the page decides which edition stands first. The read
    // button must then open that same book.
    readTheBook(status->bookId(), QStringLiteral("catalog-author-book-cover-page"));
}

} // namespace
