// The application object's own behaviour outside the runtime's opening:
// current tab and colour mode, zoom, the authorised flag across threads,
// reader notices and the invokables' failures.
#include "app/Tarnolix.h"
#include "database/TarnolixDB.h"
#include "tabs/TabStatus.h"
#include "tests/app/Fakes.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using tarnolix::test::app;
using tarnolix::test::MessageLog;
using tarnolix::test::waitUntil;

TEST(AppObjectTest, ColorModeIsLightUnlessTheCurrentTabIsInBookMode)
{
    // Dark is set before any tab exists: the setting alone must not change the colour mode, which
    // stays Light until a current tab is in book mode.
    Settings& settings = *app().settings();
    settings.setColorMode(TarnolixConstants::Dark);
    EXPECT_EQ(app().currentColorMode(), TarnolixConstants::Light);

    QSignalSpy tabChanged(&app(), &Tarnolix::curTabStatusChanged);
    QSignalSpy modeChanged(&app(), &Tarnolix::currentColorModeChanged);
    auto tab = std::make_unique<TabStatus>();
    app().setCurTabStatus(tab.get());
    ASSERT_EQ(tabChanged.count(), 1);
    // The signal carries the previous tab first and the new one second; here there was none
    // before.
    EXPECT_EQ(tabChanged.at(0).at(0).value<QObject*>(), nullptr);
    EXPECT_EQ(tabChanged.at(0).at(1).value<QObject*>(), tab.get());
    EXPECT_EQ(app().currentColorMode(), TarnolixConstants::Light);
    // The tab changed, but the mode was Light before and after, so no signal for the mode is due.
    EXPECT_EQ(modeChanged.count(), 0);

    tab->setBookMode(true);
    EXPECT_TRUE(app().curTabBookMode());
    EXPECT_EQ(app().currentColorMode(), TarnolixConstants::Dark);
    EXPECT_EQ(modeChanged.count(), 1);
    settings.setColorMode(TarnolixConstants::Mixed);
    EXPECT_EQ(app().currentColorMode(), TarnolixConstants::Mixed);

    // A tab already in book mode brings its mode along; closing it ends it.
    auto second = std::make_unique<TabStatus>();
    // The first tab is still in book mode, yet it no longer counts: the mode follows whichever tab
    // is current.
    app().setCurTabStatus(second.get());
    EXPECT_EQ(app().currentColorMode(), TarnolixConstants::Light);
    second->setBookMode(true);
    tab->setBookMode(false); // no longer current: ignored
    EXPECT_EQ(app().currentColorMode(), TarnolixConstants::Mixed);
    tabChanged.clear();
    // Destroying the current tab is enough. The application object notices it, resets its pointer
    // and reports the change with a null new tab.
    second.reset();
    EXPECT_EQ(app().curTabStatus(), nullptr);
    ASSERT_EQ(tabChanged.count(), 1);
    EXPECT_EQ(tabChanged.at(0).at(1).value<QObject*>(), nullptr);
    EXPECT_FALSE(app().curTabBookMode());
    EXPECT_EQ(app().currentColorMode(), TarnolixConstants::Light);
    settings.setColorMode(TarnolixConstants::Dark);
}

TEST(AppObjectTest, ZoomIsTheSettingTimesTheMainWindowsDefaultScale)
{
    Settings& settings = *app().settings();
    MessageLog log;
    // The first checks need an application object without a scale object, so a leftover from an
    // earlier test stops this one here.
    ASSERT_EQ(app().mainWindowDPCalculate(), nullptr);
    settings.setZoomFactor(1.5);
    EXPECT_EQ(app().webviewZoomFactor(), 1.0); // no scale object: unchanged
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("m_mainWindowDPCalculate=0")));

    // The screen's scale counts, the reader's default scale does not.
    QSignalSpy zoomChanged(&app(), &Tarnolix::webviewZoomFactorChanged);
    // The default scale is set to 2.0 so that it would show up if it were multiplied in: the zoom
    // must be 1.5 * 1.0, not 3.0.
    settings.setDefaultScale(2.0);
    auto scale = std::make_unique<DPCalculate>();
    scale->setScreenName(QStringLiteral("no such screen")); // screen scale 1.0
    app().setMainWindowDPCalculate(scale.get());
    EXPECT_DOUBLE_EQ(app().webviewZoomFactor(), 1.5);
    QScreen* screen = QGuiApplication::primaryScreen();
    // On a screen with 144 dots per inch this is 1.5, and the zoom below becomes 1.5 * 1.5 = 2.25.
    const double screenScale = screen->logicalDotsPerInch() / 96.0;
    scale->setScreenName(screen->name());
    EXPECT_DOUBLE_EQ(app().webviewZoomFactor(), 1.5 * screenScale);
    settings.setZoomFactor(1.0);
    EXPECT_DOUBLE_EQ(app().webviewZoomFactor(), screenScale);
    settings.setEnableHighDpiScaling(false);
    EXPECT_DOUBLE_EQ(app().webviewZoomFactor(), 1.0);
    // The number of signals so far depends on the screen, since a scale of 1.0 makes some steps no
    // change at all. The test therefore compares with this count instead of a fixed one.
    const int changes = zoomChanged.count();
    settings.setDefaultScale(1.0); // the screen scale is the same: no signal
    EXPECT_EQ(zoomChanged.count(), changes);
    // The settings are shared with the other tests, so scaling is switched on again.
    settings.setEnableHighDpiScaling(true);

    QSignalSpy scaleChanged(&app(), &Tarnolix::mainWindowDPCalculateChanged);
    // The scale object belongs to the test. Destroying it must clear the application's pointer,
    // with one signal, instead of leaving it dangling.
    scale.reset();
    EXPECT_EQ(app().mainWindowDPCalculate(), nullptr);
    EXPECT_EQ(scaleChanged.count(), 1);
}

TEST(AppObjectTest, TabControlIsForgottenWhenDestroyed)
{
    QSignalSpy changed(&app(), &Tarnolix::tabControlChanged);
    auto control = std::make_unique<QObject>();
    app().setTabControl(control.get());
    EXPECT_EQ(app().tabControl(), control.get());
    // No call tells the application about this; the second of the two signals counted below comes
    // from the destruction alone.
    control.reset();
    EXPECT_EQ(app().tabControl(), nullptr);
    EXPECT_EQ(changed.count(), 2);
}

TEST(AppObjectTest, IsAuthorizedSetFromAWorkerArrivesQueuedOnTheGuiThread)
{
    ASSERT_FALSE(app().isAuthorized());
    QThread* deliveredOn = nullptr;
    QList<bool> values;
    // The connection ends with this object. It is declared after the variables that the lambda
    // refers to and so is destroyed before them, which means no late signal can reach dead locals.
    QObject context;
    QObject::connect(&app(), &Tarnolix::isAuthorizedChanged, &context, [&](bool value) {
        deliveredOn = QThread::currentThread();
        values.append(value);
    });
    // The join makes sure that the worker's call has finished, so the flag still being false below
    // shows queued delivery and is not a matter of timing.
    std::thread([] { app().setIsAuthorized(true); }).join();
    EXPECT_FALSE(app().isAuthorized()); // not yet: it waits for the GUI thread
    EXPECT_TRUE(values.isEmpty());
    // The wait lets the GUI thread process its events, and that is when the queued change is
    // carried out.
    ASSERT_TRUE(waitUntil([&] { return !values.isEmpty(); }));
    EXPECT_EQ(values, QList<bool>{true});
    EXPECT_EQ(deliveredOn, app().thread());
    EXPECT_TRUE(app().isAuthorized());

    app().setIsAuthorized(true); // unchanged: no signal
    // On the GUI thread the change takes effect within the call, so the values are compared
    // without waiting.
    app().setIsAuthorized(false);
    EXPECT_EQ(values, (QList<bool>{true, false}));
}

// Each notice: its log level and text, and its signal with the title.
TEST(AppObjectTest, NoticesAreLoggedAndSignalled)
{
    using Notice = void (Tarnolix::*)(const QString&, const QString&);
    using Short = void (Tarnolix::*)(const QString&);
    // Both forms of a notice share one overloaded name; the type of each field decides which
    // overload its pointer takes.
    struct Case
    {
        const char* name;
        Short shortForm;
        Notice longForm;
        void (Tarnolix::*signal)(const QString&, const QString&);
        QtMsgType level;
        QString shortLog;
        QString longLog;
    };
    const Case cases[] = {
        {"error", &Tarnolix::showError, &Tarnolix::showError, &Tarnolix::errorMessage, QtCriticalMsg,
         "showError: Msg: Книга не найдена!", "showError: Title: Ошибка; Msg: Книга не найдена!"},
        {"warning", &Tarnolix::showWarning, &Tarnolix::showWarning, &Tarnolix::warningMessage, QtWarningMsg,
         "showWarning: Msg: Книга не найдена!", "showWarning: Title: Ошибка; Msg: Книга не найдена!"},
        {"information", &Tarnolix::showInformation, &Tarnolix::showInformation, &Tarnolix::informationMessage,
         QtInfoMsg, "showInformation: Msg: Книга не найдена!",
         "showInformation: Title: Ошибка; Msg: Книга не найдена!"},
        {"message", &Tarnolix::showMessage, &Tarnolix::showMessage, &Tarnolix::message, QtInfoMsg,
         "showMessage: Msg: Книга не найдена!", "showMessage: Title: Ошибка; Msg: Книга не найдена!"},
    };
    const QString msg = QStringLiteral("Книга не найдена!");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(&app(), c.signal);
        MessageLog log;
        (app().*c.shortForm)(msg);
        (app().*c.longForm)(QStringLiteral("Ошибка"), msg);
        // The lists are compared whole, so an additional message at this level would fail the test
        // as well.
        EXPECT_EQ(log.texts(c.level), (QStringList{c.shortLog, c.longLog}));
        ASSERT_EQ(spy.count(), 2);
        // The short form signals an empty title, which leaves the choice of a heading to the
        // receiver.
        EXPECT_EQ(spy.at(0), (QList<QVariant>{QString(), msg}));
        EXPECT_EQ(spy.at(1), (QList<QVariant>{QStringLiteral("Ошибка"), msg}));
    }
}

TEST(AppObjectTest, ErrorsFromWorkersAreShownOnTheGuiThread)
{
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    // One thread posts both errors, so they must arrive in that order: the one without a title
    // first, then the titled one.
    std::thread([] {
        app().postShowError(QStringLiteral("a"));
        app().postShowErrorWithTitle(QStringLiteral("t"), QStringLiteral("b"));
    }).join();
    // Joining the worker runs no events on this thread, so nothing may have been shown yet.
    EXPECT_EQ(errors.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return errors.count() == 2; }));
    EXPECT_EQ(errors.at(0), (QList<QVariant>{QString(), QStringLiteral("a")}));
    EXPECT_EQ(errors.at(1), (QList<QVariant>{QStringLiteral("t"), QStringLiteral("b")}));
}

TEST(AppObjectTest, InvokablesWithoutALibraryShowTheErrorAndReturnNeutralValues)
{
    // The test is about calls made before a library is open, so it stops if an earlier test left
    // one open.
    ASSERT_FALSE(app().runtimeReady());
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    MessageLog log;
    // The failure must not leave an invokable as an exception: QML gets an empty text or false,
    // while the reader gets the error and the log a line with the method's name.
    EXPECT_EQ(app().getBookSlug(5), QString());
    EXPECT_FALSE(app().isNeedUpdateDatabase());
    app().addHistoryQuery(QStringLiteral("dharma"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("getBookSlug: ")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("isNeedUpdateDatabase: ")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("addHistoryQuery: ")));
    // Each of the three calls shows one error. The second comes from isNeedUpdateDatabase, and its
    // text is the signal's second argument, after the title.
    ASSERT_EQ(errors.count(), 3);
    EXPECT_EQ(errors.at(1).at(1).toString(), QStringLiteral("ERROR 0x58962426"));
}

TEST(AppObjectTest, LibraryInvokablesUseTheGuiConnection)
{
    ASSERT_TRUE(tarnolix::test::openAccountRuntime(QStringLiteral("reader@tarnolix.invalid")));
    TarnolixDB& db = *app().guiDatabase();
    // The answer follows the status stored in the database: 2 needs no update, 1 does.
    db.setDatabaseStatus(2);
    EXPECT_FALSE(app().isNeedUpdateDatabase());
    db.setDatabaseStatus(1);
    EXPECT_TRUE(app().isNeedUpdateDatabase());

    // The same query is added twice on purpose: the history keeps both entries and does not merge
    // them.
    app().addHistoryQuery(QStringLiteral("dharma"));
    app().addHistoryQuery(QStringLiteral("dharma"));
    QSqlQuery history = db.execSql(QStringLiteral("SELECT query FROM QueriesHistory ORDER BY rowId DESC"));
    QStringList queries;
    while (history.next())
        queries.append(history.value(0).toString());
    EXPECT_EQ(queries, (QStringList{QStringLiteral("dharma"), QStringLiteral("dharma")}));

    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    EXPECT_EQ(app().getBookSlug(404), QString()); // no such book: shown
    EXPECT_EQ(errors.count(), 1);
    // The library is closed again, because other tests here expect an application object without
    // one.
    EXPECT_TRUE(tarnolix::test::logoutAndWait());
}

TEST(AppObjectTest, TheOnlineTranslatorGetsTheTextAsItIs)
{
    // The catcher is registered for both schemes, so the links land in its list and no browser
    // starts.
    UrlCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    // The text holds the characters that a query would misread if they were not encoded (+, &, %
    // and #), along with letters outside Latin.
    const QString text = QStringLiteral("dharma + karma & 100% #1 धर्म дхарма");
    app().translateUsingOnlineTranslator(text);
    // The variable is set after the first call and still changes the second, so the address has to
    // be looked up on each call.
    qputenv("TARNOLIX_TRANSLATOR_URL", "http://127.0.0.1:9/translate");
    app().translateUsingOnlineTranslator(QStringLiteral("yoga"));
    qunsetenv("TARNOLIX_TRANSLATOR_URL");
    // The handlers refer to a local object, so they must be removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

    ASSERT_EQ(browser.urls.size(), 2);
    const QUrl first = browser.urls.at(0);
    EXPECT_EQ(first.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("https://translate.tarnolix.invalid/")));
    const QUrlQuery query(first);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
              (QList<QPair<QString, QString>>{{"sl", "auto"}, {"tl", "ru"}, {"text", text}}));
    EXPECT_FALSE(first.toEncoded().contains('+')); // a "+" would read as a space
    EXPECT_EQ(browser.urls.at(1).adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("http://127.0.0.1:9/translate")));
}

// With no browser to start (none installed, none named), the reader is
// told so, with the translator's address to open by hand.
TEST(AppObjectTest, WithoutABrowserTheReaderGetsTheTranslatorsAddress)
{
    // An empty directory as the whole PATH means that no browser program can be found by name.
    const auto emptyPath = tarnolix::test::makeTempDir();
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    const QByteArray defaultBrowser = qgetenv("DEFAULT_BROWSER");
    qputenv("PATH", QFile::encodeName(emptyPath->path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    QSignalSpy messages(&app(), &Tarnolix::message);
    MessageLog log;
    app().translateUsingOnlineTranslator(QStringLiteral("дхарма & karma"));
    // The environment is put back before the first assertion, since a failing ASSERT leaves the
    // test at once and would pass the empty PATH on to the next.
    qputenv("PATH", path);
    // A null array means that the variable was not set at all; it then stays unset instead of
    // coming back empty.
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    if (!defaultBrowser.isNull())
        qputenv("DEFAULT_BROWSER", defaultBrowser);

    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("Перевести онлайн"));
    // The message has two lines, the explanation and the bare address, so the reader can copy the
    // second one whole.
    const QStringList lines = messages.at(0).at(1).toString().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0),
              QStringLiteral("Не удалось запустить веб-браузер. Откройте эту ссылку в браузере, чтобы перевести текст:"));
    const QUrl url(lines.at(1));
    EXPECT_EQ(url.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("https://translate.tarnolix.invalid/")));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), QStringLiteral("дхарма & karma"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("translateUsingOnlineTranslator: no web browser")));
}

TEST(AppObjectTest, SmallInvokables)
{
    // The version is written out here, so this line has to change together with the program's
    // version.
    EXPECT_EQ(app().sVersion(), QStringLiteral("2.1.27"));
    EXPECT_FALSE(app().storeBuild());
    EXPECT_FALSE(app().preparedLibraryEnabled());

    MessageLog log;
    // An unknown screen gives the origin and a warning, not an error for the reader.
    EXPECT_EQ(app().getCursorPosition(QStringLiteral("no such screen")), QPoint(0, 0));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("getCursorPosition: Screen 'no such screen' not found")));

    // With true the text is taken as HTML and reaches the clipboard without tags; without the flag
    // even "<b>" is copied literally.
    app().setClipboardText(QStringLiteral("<p>Бхагавад-гита <b>2.13</b></p>"), true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Бхагавад-гита 2.13"));
    app().setClipboardText(QStringLiteral("<b>as is</b>"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<b>as is</b>"));
}

} // namespace
