// The main window after a sign-in: its layout, the left menu and header
// driving the current tab (a test tab control in the tab area's place), book
// mode with its content settings, view switches refused while the bar
// slides, the settings dialog during the account refresh, the debug window.
#include "tests/support/WindowTest.h"

#include "app/DPCalculate.h"
#include "app/FavoritesSyncManager.h"
#include "core/Settings.h"
#include "core/TarnolixConstants.h"
#include "core/TranslatorMngr.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "urls/UrlCreator.h"

#include <QFile>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace tarnolix::test;

namespace {

// Drives the signed-in main window by clicks, keys and property changes, and checks what reaches
// the current tab, the application object and the settings. Most tests begin with
// openMainWindow(), which signs in and keeps the test tab control in m_tabs; currentTab(),
// status() and lastCall() read through that pointer, so they need it to have succeeded. The test
// tab records the catalogue choices it receives in "calls" and the scripts it is given in
// "scripts", which lets a test check a click by its arguments. The layout test and the settings
// test call openSignedIn() themselves, the first to see the window before it has a tab, the second
// to catch the account refresh while it runs.
class MainWindowTest : public WindowTest
{
protected:
    // Signs in and puts the test tab control in place.
    bool openMainWindow()
    {
        if (!openSignedIn())
            return false;
        m_tabs = loadFakeTabControl();
        // The order matters: currentTab() reads through m_tabs, so a control that failed to load
        // must end the check first.
        return m_tabs && currentTab();
    }
    QObject* currentTab() const { return m_tabs->property("currentTab").value<QObject*>(); }
    QObject* status() const { return currentTab()->property("status").value<QObject*>(); }
    // The current tab shows a book's section, by the address its view reports.
    void showBookPage() const
    {
        // The address carries the id of the tab that shows it, so the current tab's own id is put
        // in: id 3 gives "tabId=3".
        const int id = status()->property("id").toInt();
        status()->setProperty(
            "url", QUrl(QStringLiteral("tarnolix://openbook.ru/Book-77/Section-r-2?catalogTab=Names&tabId=%1").arg(id)));
    }
    QVariantList lastCall() const
    {
        // The newest call is the last entry, itself a list of arguments. With no calls an empty
        // list comes back, since constLast() must not be used on an empty list, and the caller's
        // comparison then fails normally.
        const QVariantList calls = currentTab()->property("calls").toList();
        return calls.isEmpty() ? QVariantList() : calls.constLast().toList();
    }
    QQuickItem* mainWindow() const { return item(QStringLiteral("mainWindow")); }

    // Null until openMainWindow() has run. Google Test makes a new fixture object for each test,
    // so no pointer carries over from one to the next.
    QObject* m_tabs = nullptr;
};

TEST_F(MainWindowTest, LaysOutItsPartsAndHandsItsScaleAndTabsToTheApplication)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* header = item(QStringLiteral("header"));
    QQuickItem* menu = item(QStringLiteral("leftMenu"));
    QQuickItem* area = item(QStringLiteral("tabArea"));
    EXPECT_GE(header->height(), 32);
    EXPECT_EQ(header->width(), window()->width());
    EXPECT_EQ(menu->width(), 48);
    EXPECT_EQ(menu->y(), header->height());
    EXPECT_EQ(area->x(), 48);
    // The header's height may be fractional, and the tab area starts at the next whole pixel: a
    // height of 32.4 puts it at 33, while the menu above starts at exactly 32.4.
    EXPECT_EQ(area->y(), std::ceil(header->height()));
    EXPECT_EQ(area->width(), window()->width() - 48);
    EXPECT_FALSE(item(QStringLiteral("contentSettings"))->isVisible()) << "at rest behind the header";
    // Compares pointers: the application must hold the window's own scale object, not another with
    // equal values.
    EXPECT_EQ(app().mainWindowDPCalculate(), window()->property("dpCalculate").value<DPCalculate*>());
    EXPECT_EQ(item(QStringLiteral("userNameButton"))->property("text").toString().trimmed().isEmpty(), false);
    EXPECT_TRUE(item(QStringLiteral("debugButton"))->isVisible()) << "debug mode";
    EXPECT_FALSE(item(QStringLiteral("bookModeButton"))->isEnabled()) << "no tab yet";
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-main")).isEmpty());

    // The tab control comes only now, because the check above needs a window without tabs to find
    // the book mode button disabled.
    QObject* tabs = loadFakeTabControl();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(app().tabControl(), tabs);
    QObject* tab = tabs->property("currentTab").value<QObject*>();
    ASSERT_NE(tab, nullptr) << "the first tab is added";
    QObject* status = tab->property("status").value<QObject*>();
    EXPECT_EQ(status->property("basePagesOpened").toInt(), 1) << "with its base page";
    EXPECT_EQ(app().curTabStatus(), status);
    // The tab's button state must reach the settings in both directions, so it is set and then
    // cleared; the setting ends as false.
    tab->setProperty("selectBooksButtonChecked", true);
    EXPECT_TRUE(app().settings()->advancedSearch());
    tab->setProperty("selectBooksButtonChecked", false);
    EXPECT_FALSE(app().settings()->advancedSearch());
}

// Russian, English, Sanskrit from the top; English first with an English
// interface. Each entry chooses its catalogue in the current tab.
TEST_F(MainWindowTest, TheCatalogueEntriesFollowTheInterfaceLanguage)
{
    ASSERT_TRUE(openMainWindow());
    const auto order = [this] {
        // The map sorts by its key, so the names come out from top to bottom. Two buttons at the
        // same height would share a key and leave two names, which fails the comparison as well.
        QMap<qreal, QString> byY;
        for (const char* name : {"rusCatalogButton", "engCatalogButton", "sanCatalogButton"})
            byY.insert(item(QString::fromLatin1(name))->mapToScene(QPointF()).y(), QString::fromLatin1(name));
        return byY.values();
    };
    EXPECT_EQ(order(), (QStringList{"rusCatalogButton", "engCatalogButton", "sanCatalogButton"}));
    // The interface stays English for the rest of the test, so the clicks below run with the
    // reordered menu.
    app().translatorMngr()->setLanguage(TarnolixConstants::English);
    EXPECT_EQ(order(), (QStringList{"engCatalogButton", "rusCatalogButton", "sanCatalogButton"}));
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-main-english")).isEmpty());

    using C = TarnolixConstants;
    const struct
    {
        const char* button;
        int catalog;
        int language;
        int resultType;
    } entries[] = {
        {"engCatalogButton", C::EnglishCatalog, C::English, UrlCreator::FTSearch},
        {"rusCatalogButton", C::RussianCatalog, C::Russian, UrlCreator::FTSearch},
        {"sanCatalogButton", C::SanskritCatalog, C::Sanskrit, UrlCreator::FTSearch},
        {"glossaryButton", C::GlossaryCatalog, C::English, UrlCreator::GlossarySearch},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.button);
        click(item(QString::fromLatin1(entry.button)));
        // One click must hand over catalogue, language and result type in this order: the first
        // row expects EnglishCatalog, English and FTSearch. The table keeps them as int, so both
        // lists hold plain numbers.
        EXPECT_EQ(lastCall(), (QVariantList{entry.catalog, entry.language, entry.resultType}));
        EXPECT_TRUE(item(QString::fromLatin1(entry.button))->property("checked").toBool());
    }
}

// The word-by-word entry keeps the word-by-word catalogue's language, and
// coming from another catalogue takes the interface's.
TEST_F(MainWindowTest, TheWordByWordEntryKeepsItsLanguage)
{
    ASSERT_TRUE(openMainWindow());
    using C = TarnolixConstants;
    QQuickItem* wbw = item(QStringLiteral("wbwSearchButton"));
    click(wbw);
    // The tab was not in the word-by-word catalogue before this click, so the language is the
    // interface's Russian.
    EXPECT_EQ(lastCall(), (QVariantList{C::WordByWordCatalog, C::Russian, UrlCreator::WBWSearch}));
    EXPECT_TRUE(wbw->property("checked").toBool());
    // The search band chose English word by word meanwhile.
    status()->setProperty("catalogLanguage", C::English);
    // The tab is already in the word-by-word catalogue, so this click must keep the English set on
    // the status instead of going back to the interface's Russian.
    click(wbw);
    EXPECT_EQ(lastCall(), (QVariantList{C::WordByWordCatalog, C::English, UrlCreator::WBWSearch}));
    // A visit to another catalogue ends the English choice, and the next word-by-word click starts
    // from the interface's language again.
    click(item(QStringLiteral("rusCatalogButton")));
    click(wbw);
    EXPECT_EQ(lastCall(), (QVariantList{C::WordByWordCatalog, C::Russian, UrlCreator::WBWSearch}));
}

// The content settings apply in book mode only; leaving it shows everything
// and the boxes keep their states for the next time.
TEST_F(MainWindowTest, BookModeAppliesTheContentSettingsAndLeavingItShowsEverything)
{
    ASSERT_TRUE(openMainWindow());
    Settings& settings = *app().settings();
    QQuickItem* bookMode = item(QStringLiteral("bookModeButton"));
    QQuickItem* toggle = item(QStringLiteral("contentSettingsButton"));
    QQuickItem* bar = item(QStringLiteral("contentSettings"));
    QQuickItem* header = item(QStringLiteral("header"));
    EXPECT_FALSE(bookMode->isEnabled()) << "not on a book page";
    EXPECT_FALSE(toggle->isVisible());
    showBookPage();
    ASSERT_TRUE(bookMode->isEnabled());

    click(bookMode);
    ASSERT_TRUE(app().curTabBookMode());
    EXPECT_EQ(bookMode->property("text").toString(), QStringLiteral("Выйти из режима чтения"));
    ASSERT_TRUE(toggle->isVisible());
    // The toggle keeps a gap of 30 to the left of the book mode button, with half a pixel allowed
    // for rounding: a toggle from 500 to 600 needs the button at 629.5 or further right.
    EXPECT_LE(toggle->x() + toggle->width() + 30, bookMode->x() + 0.5);
    click(toggle);
    // The bar slides into place, so its final position, right under the header, has to be waited
    // for.
    ASSERT_TRUE(settle([&] { return bar->isVisible() && bar->y() == header->height(); }));
    QQuickItem* tabArea = item(QStringLiteral("tabArea"));
    // The tab area gives way to the bar and again starts on a whole pixel: a bar at 32.4 with a
    // height of 40 ends at 72.4, and the area begins at 73.
    EXPECT_TRUE(settle([&] { return tabArea->y() == std::ceil(bar->y() + bar->height()); })) << tabArea->y();
    EXPECT_FALSE(qml().screenshot(QStringLiteral("window-main-content-settings")).isEmpty());

    QQuickItem* sanskrit = item(QStringLiteral("showSanskritBox"));
    click(sanskrit);
    EXPECT_FALSE(settings.showSanskrit());
    click(bookMode);
    ASSERT_FALSE(app().curTabBookMode());
    // The box and the setting part here: the setting returns to true so that the pages show
    // everything, while the box stays unchecked and keeps the reader's choice.
    EXPECT_TRUE(settings.showSanskrit()) << "outside book mode the pages show everything";
    EXPECT_FALSE(sanskrit->property("checked").toBool());
    EXPECT_TRUE(toggle->property("checked").toBool());
    ASSERT_TRUE(settle([&] { return !bar->isVisible(); })) << "back behind the header with the toggle on";
    EXPECT_EQ(item(QStringLiteral("tabArea"))->y(), std::ceil(header->height()));
    // Nothing touches the boxes between the two visits, so the hidden Sanskrit can come only from
    // the state kept by its box. The diacritics box was never clicked, and its setting stays true.
    click(bookMode);
    EXPECT_FALSE(settings.showSanskrit()) << "book mode again hides it";
    EXPECT_TRUE(settings.showDiacritic());
    // Leaving book mode once more puts the Sanskrit setting back to true, as checked above.
    click(bookMode);
}

// No view switch while the content settings bar slides (100 ms), nor while
// a tab hands over its language; otherwise a switch acts at once.
TEST_F(MainWindowTest, AViewSwitchIsRefusedWhileTheBarSlides)
{
    ASSERT_TRUE(openMainWindow());
    // The added tab becomes the current one, hence index 1 below; the test then needs to be back
    // on tab 0 to have a switch to ask for.
    QMetaObject::invokeMethod(m_tabs, "addTab");
    ASSERT_EQ(m_tabs->property("currentIndex").toInt(), 1);
    // A QML function with untyped parameters takes each as a QVariant, so the index must be passed
    // as one for the call to find the function.
    QMetaObject::invokeMethod(m_tabs, "selectTab", Q_ARG(QVariant, 0));
    EXPECT_EQ(m_tabs->property("currentIndex").toInt(), 0) << "at once";

    // The switch is asked for as the slide starts, whatever the machine's
    // speed: a slow one may end the 100 ms slide within one event.
    QQmlComponent watcher(&qml().engine());
    // The handler runs inside the change signal itself, when the slide has just begun. An
    // indexDuringSlide of -1 means that no switch has been tried yet, so only the first slide asks
    // for one, and the index read right after tells whether it was accepted.
    watcher.setData(R"(
import QtQuick 2.15
Connections {
    property QtObject tabs
    property int indexDuringSlide: -1
    function onContentSettingsSlidingChanged() {
        if (target.contentSettingsSliding && indexDuringSlide < 0) {
            tabs.selectTab(1)
            indexDuringSlide = tabs.currentIndex
        }
    }
})", QUrl());
    // Creation is split in two so that the target and the tabs are set before the Connections
    // object is completed.
    std::unique_ptr<QObject> watch(watcher.beginCreate(qml().engine().rootContext()));
    ASSERT_NE(watch, nullptr) << watcher.errorString().toStdString();
    watch->setProperty("target", QVariant::fromValue<QObject*>(mainWindow()));
    watch->setProperty("tabs", QVariant::fromValue(m_tabs));
    watcher.completeCreate();

    showBookPage();
    click(item(QStringLiteral("bookModeButton")));
    click(item(QStringLiteral("contentSettingsButton")));
    ASSERT_TRUE(settle([&] { return watch->property("indexDuringSlide").toInt() >= 0; })) << "the bar slides";
    // The watcher asked for tab 1 and then read the index: 0 means the request was refused, 1
    // would mean it went through.
    EXPECT_EQ(watch->property("indexDuringSlide").toInt(), 0) << "refused during the slide";
    ASSERT_TRUE(settle([&] { return !mainWindow()->property("contentSettingsSliding").toBool(); }));
    // A refused switch is dropped, not put off: the index is still 0 once the slide has ended.
    EXPECT_EQ(m_tabs->property("currentIndex").toInt(), 0);
    watch.reset();

    // The flag goes on tab 1, the one being switched to, while tab 0 stays current. The same
    // request is then repeated with the flag cleared, which shows that the flag alone held it
    // back.
    QObject* other = m_tabs->property("tabs").toList().at(1).value<QObject*>();
    other->setProperty("languageTransitionActive", true);
    QMetaObject::invokeMethod(m_tabs, "selectTab", Q_ARG(QVariant, 1));
    EXPECT_EQ(m_tabs->property("currentIndex").toInt(), 0) << "refused during a language hand-over";
    other->setProperty("languageTransitionActive", false);
    QMetaObject::invokeMethod(m_tabs, "selectTab", Q_ARG(QVariant, 1));
    EXPECT_EQ(m_tabs->property("currentIndex").toInt(), 1);
}

// An entry of the menu leaves book mode as it chooses its catalogue.
TEST_F(MainWindowTest, AMenuEntryLeavesBookMode)
{
    ASSERT_TRUE(openMainWindow());
    showBookPage();
    click(item(QStringLiteral("bookModeButton")));
    ASSERT_TRUE(status()->property("bookMode").toBool());
    click(item(QStringLiteral("sanCatalogButton")));
    EXPECT_EQ(lastCall().value(0).toInt(), int(TarnolixConstants::SanskritCatalog));
    // Book mode must end both in the tab's status and in what the application reports for the
    // current tab.
    EXPECT_FALSE(status()->property("bookMode").toBool());
    EXPECT_FALSE(app().curTabBookMode());
}

// F2 runs the debug script in the current tab, wherever the focus is.
TEST_F(MainWindowTest, TheDebugWindowRunsTheDebugScript)
{
    QTemporaryDir dir;
    const QString script = dir.path() + QStringLiteral("/probe.js");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("document.title = 'проба'");
    file.close();
    // The script's path is set before the window opens, and the file is already closed, so its
    // text is on disk when F2 reads it.
    qputenv("TARNOLIX_DEBUG_SCRIPT", QFile::encodeName(script));
    ASSERT_TRUE(openMainWindow());

    click(item(QStringLiteral("debugButton")));
    QQuickWindow* debug = qobject_cast<QQuickWindow*>(object(QStringLiteral("debugWindow")));
    ASSERT_NE(debug, nullptr);
    ASSERT_TRUE(settle([&] { return debug->isExposed(); }));
    EXPECT_EQ(debug->title(), QStringLiteral("Окно для отладки"));
    EXPECT_EQ(debug->size(), QSize(800, 600));
    EXPECT_TRUE(itemIn(debug, QStringLiteral("debugScriptNote"))->property("text").toString().contains(script));
    EXPECT_FALSE(screenshotOf(debug, QStringLiteral("window-debug")).isEmpty());

    // The key goes to the main window while the debug window is open, and the tab must receive the
    // file's text exactly once.
    QTest::keyClick(window(), Qt::Key_F2);
    EXPECT_EQ(currentTab()->property("scripts").toStringList(), QStringList{QStringLiteral("document.title = 'проба'")});

    // The folder for downloaded archives: its field writes the setting while
    // the box is checked; unchecking empties both.
    Settings& settings = *app().settings();
    // An empty folder is the starting point for the checks below: the box unchecked and the field
    // disabled.
    settings.setDebugSaveBookArchivesDir(QString());
    QQuickItem* box = itemIn(debug, QStringLiteral("saveArchivesBox"));
    QQuickItem* field = itemIn(debug, QStringLiteral("saveArchivesField"));
    // The field is typed into below, so the debug window has to be the active one first.
    debug->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(debug));
    click(itemIn(debug, QStringLiteral("booksTab")));
    ASSERT_TRUE(settle([&] { return box->isVisible(); }));
    EXPECT_FALSE(box->property("checked").toBool());
    EXPECT_FALSE(field->isEnabled());
    click(box);
    ASSERT_TRUE(field->isEnabled());
    typeInto(field, QStringLiteral("/tmp/archives"));
    EXPECT_EQ(settings.debugSaveBookArchivesDir(), QStringLiteral("/tmp/archives"));
    click(box);
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_EQ(settings.debugSaveBookArchivesDir(), QString());
    debug->close();
    qunsetenv("TARNOLIX_DEBUG_SCRIPT");
}

// The debug window's favorites tab switches the automatic synchronisation
// both ways; the sign-out question names favorites not yet synchronised,
// worked out each time it shows.
TEST_F(MainWindowTest, TheAutoSyncBoxAndTheSignOutQuestionAfterAnUnsyncedEdit)
{
    ASSERT_TRUE(openMainWindow());
    FavoritesSyncManager* sync = app().favoritesSyncMngr();
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(sync->enabled());

    click(item(QStringLiteral("debugButton")));
    QQuickWindow* debug = qobject_cast<QQuickWindow*>(object(QStringLiteral("debugWindow")));
    ASSERT_NE(debug, nullptr);
    ASSERT_TRUE(settle([&] { return debug->isExposed(); }));
    debug->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(debug));
    click(itemIn(debug, QStringLiteral("favoritesTab")));
    QQuickItem* box = itemIn(debug, QStringLiteral("autoSyncBox"));
    ASSERT_TRUE(settle([&] { return box->isVisible(); }));
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("Авто синхронизация"));
    EXPECT_TRUE(box->property("checked").toBool());
    EXPECT_FALSE(screenshotOf(debug, QStringLiteral("window-debug-favorites")).isEmpty());
    click(box);
    EXPECT_FALSE(sync->enabled());
    // The click must reach the stored setting as well as the running manager.
    EXPECT_FALSE(app().settings()->value(QStringLiteral("FavoritesSyncEnabled")).toBool());
    sync->setEnabled(true);
    EXPECT_TRUE(box->property("checked").toBool()) << "the manager's change shows";
    click(box);
    ASSERT_FALSE(sync->enabled()) << "no run takes the edit below away";
    debug->close();

    // Clicks the sign-out button and returns the dialog once it can be used. The loader's item is
    // not cast to a window here, so the wait goes through the reject button to the window that
    // holds it and asks whether that one is exposed.
    const auto question = [&]() -> QObject* {
        click(item(QStringLiteral("logoutButton")));
        QObject* dialog = nullptr;
        settle([&] {
            QObject* loader = object(QStringLiteral("logoutLoader"));
            dialog = loader ? loader->property("item").value<QObject*>() : nullptr;
            QQuickItem* reject = dialog ? itemIn(dialog, QStringLiteral("rejectButton")) : nullptr;
            return reject && reject->window() && reject->window()->isExposed();
        });
        return dialog;
    };
    const auto message = [&](QObject* dialog) {
        return itemIn(dialog, QStringLiteral("questionMessage"))->property("text").toString();
    };
    // Clears the mark for waiting favorites, so that the first question has nothing to name and
    // its message is empty.
    app().guiDatabase()->setNeedFavoritesSync(false);
    QObject* dialog = question();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(message(dialog), QString()) << "nothing waits";
    click(itemIn(dialog, QStringLiteral("rejectButton")));
    // The first question must be gone before the next one is asked, or the wait in question()
    // could be met by the window still showing.
    ASSERT_TRUE(settle([&] { return !itemIn(dialog, QStringLiteral("rejectButton"))->window()->isVisible(); }));

    // With the automatic synchronisation off, the new folder stays unsynchronised. The second
    // question must name it, although the first one had an empty message.
    app().favoriteHelperService()->addFolder({}, QStringLiteral("Не синхронизирована"));
    dialog = question();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(message(dialog), QStringLiteral("Несинхронизированное избранное останется на этом устройстве и "
                                              "синхронизируется при следующем входе в тот же аккаунт."));
    EXPECT_FALSE(screenshotOf(itemIn(dialog, QStringLiteral("rejectButton"))->window(),
                              QStringLiteral("window-signout-unsynced"))
                     .isEmpty());
    click(itemIn(dialog, QStringLiteral("rejectButton")));
    sync->setEnabled(true);
}

// The settings opened while the account is refreshed wait for the refresh
// before they check for library updates; an update found there goes to the
// main window's update dialog.
TEST_F(MainWindowTest, TheSettingsWaitForTheAccountRefresh)
{
    // The hold is placed before the sign-in, so that the refresh's request is caught and the
    // refresh is still running when the settings open.
    holdNextRequest(QStringLiteral("/user"));
    ASSERT_TRUE(openSignedIn());
    ASSERT_NE(app().initializer(), nullptr) << "the refresh runs";
    // With the level emptied the dialog has none to show and must say that it waits; the "full"
    // expected later then comes from the refresh.
    app().user()->setSubscribeLevel(QString());
    QQuickWindow* settings = openSettingsByMenu();
    ASSERT_NE(settings, nullptr);
    QQmlComponent fake(&qml().engine(), fixtureUrl(QStringLiteral("FakeDatabaseUpdater.qml")));
    QObject* updater = fake.create();
    ASSERT_NE(updater, nullptr);
    // The test updater takes its place while the refresh is held, so the check that follows the
    // refresh is counted on it.
    settings->setProperty("databaseUpdater", QVariant::fromValue(updater));
    QQuickItem* button = itemIn(settings, QStringLiteral("databaseUpdateButton"));
    EXPECT_EQ(itemIn(settings, QStringLiteral("accessLevel"))->property("text").toString(), QStringLiteral("Подождите..."));
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Подождите..."));
    EXPECT_TRUE(settings->property("waitingForProfile").toBool());
    EXPECT_FALSE(screenshotOf(settings, QStringLiteral("window-settings-waiting")).isEmpty());
    click(button);
    EXPECT_EQ(updater->property("checks").toInt(), 0);

    releaseHeldRequests();
    ASSERT_TRUE(settle([&] { return app().initializer() == nullptr; }, 10000));
    // Exactly one check: the click made during the wait was neither acted on then nor kept for
    // later.
    EXPECT_EQ(updater->property("checks").toInt(), 1) << "checked once the refresh ended";
    EXPECT_EQ(itemIn(settings, QStringLiteral("accessLevel"))->property("text").toString(), QStringLiteral("full"));

    // What the check found, on the button; a click acts on it.
    const struct
    {
        bool active;
        int status;
        bool exists;
        const char* text;
    } states[] = {{true, 2, false, "Проверка..."}, {false, 6, false, "Обновлений нет"},
                  {false, 7, false, "Ошибка"},      {false, 8, false, "Ошибка"},
                  {false, 0, false, "ERROR"},       {false, 6, true, "Есть обновления"}};
    // The text is read only after all three properties are set, so passing combinations do not
    // matter. Status 6 appears twice, and isUpdateExists decides between no updates and updates
    // found. The last row leaves isUpdateExists true for the steps below.
    for (const auto& s : states) {
        SCOPED_TRACE(s.text);
        updater->setProperty("isActive", s.active);
        updater->setProperty("status", s.status);
        updater->setProperty("isUpdateExists", s.exists);
        EXPECT_EQ(button->property("text").toString(), QString::fromUtf8(s.text));
    }
    // An update is still marked as found from the last row, yet with status 7 the click must check
    // again, which makes two checks with the one after the refresh.
    updater->setProperty("status", 7);
    click(button);
    EXPECT_EQ(updater->property("checks").toInt(), 2) << "a failed check is retried";
    updater->setProperty("status", 6);
    updater->setProperty("isUpdateExists", true);
    QObject* selector = object(QStringLiteral("updateDialogSelector"));
    // Cleared first, so that the true value expected below can come only from the click.
    selector->setProperty("showUpdate", false);
    click(button);
    EXPECT_FALSE(settings->isVisible()) << "the settings close";
    EXPECT_TRUE(selector->property("showUpdate").toBool()) << "the main window shows the update dialog";
    // The loader must let go of the closed dialog; an empty value and a null object pointer both
    // count as gone.
    ASSERT_TRUE(settle([&] { return object(QStringLiteral("settingsLoader"))->property("item").isNull() ||
                                    object(QStringLiteral("settingsLoader"))->property("item").value<QObject*>() == nullptr; }));
    // The object made by create() belongs to the caller. It is deleted only after the settings
    // dialog that used it has been unloaded.
    delete updater;
}

} // namespace
