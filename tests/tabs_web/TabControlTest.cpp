// The tab area in real web views under Xvfb, inside the real application
// object: the tab bar driven by mouse and keys, the splitter dragged, the
// content view's script queue, page showing, zoom and settings calls read
// back from the pages, and a new-window link becoming a tab.
#include "app/Tarnolix.h"
#include "core/TranslatorMngr.h"
#include "core/Settings.h"
#include "tabs/NewTabStatus.h"
#include "tabs/TabStatus.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"
#include "tests/tabs_web/BrowserStandIn.h"
#include "tests/support/TabWindowTest.h"
#include "tests/support/WindowTest.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QtWebEngine/QQuickWebEngineProfile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace tarnolix::test;

const char kMaxTabs[] = "Открыто максимальное количество вкладок!";

class TabArea : public TabWindowTest
{
protected:
    void SetUp() override
    {
        openWindow();
        ASSERT_TRUE(shown(current()));
    }

    int count() const { return tabs->property("count").toInt(); }
    QList<QQuickItem*> items() const { return window->find<QQuickItem>(QStringLiteral("tabStack"))->childItems(); }
    int currentIndex() const { return items().indexOf(current()); }
    static TabStatus* statusOf(QQuickItem* tab) { return tab->property("status").value<TabStatus*>(); }
    static QObject* viewOf(QQuickItem* tab) { return tab->property("webView").value<QObject*>(); }
    static QObject* contentOf(QQuickItem* tab) { return tab->property("presentationContent").value<QObject*>(); }

    QQuickItem* addTab()
    {
        QVariant tab;
        QMetaObject::invokeMethod(tabs, "addTab", Q_RETURN_ARG(QVariant, tab));
        return tab.value<QQuickItem*>();
    }
    void call(const char* function, int index) { QMetaObject::invokeMethod(tabs, function, Q_ARG(QVariant, index)); }

    // The tab's page loaded and visible.
    static bool shown(QQuickItem* tab)
    {
        QObject* view = viewOf(tab);
        return waitUntil([&] { return !view->property("loading").toBool() && view->property("opacity").toDouble() == 1.0; },
                         20000);
    }

    void queue(const QString& script) { QMetaObject::invokeMethod(root, "queue", Q_ARG(QVariant, script)); }
    int answers() const { return root->property("answers").toList().size(); }

    QPoint centerOf(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // Puts a link to `url` (with that target, when given) on top of the
    // tab's page and clicks it with `button`, as the reader would.
    void clickLinkInPage(QQuickItem* tab, const QString& url, Qt::MouseButton button, const QString& target = {})
    {
        const QVariantList at =
            run(QStringLiteral("(function () { var a = document.createElement('a'); a.href = %1; a.target = %2;"
                               " a.textContent = 'away'; a.style.cssText = 'position: fixed; left: 40px; top: 40px;"
                               " font-size: 40px; z-index: 100; background: white';"
                               " document.body.appendChild(a); var r = a.getBoundingClientRect();"
                               " var z = parseFloat(getComputedStyle(document.body).zoom) || 1;"
                               " return [(r.left + r.width / 2) * z, (r.top + r.height / 2) * z]; })()")
                    .arg(jsString(url), jsString(target)))
                .toList();
        ASSERT_EQ(at.size(), 2);
        auto* view = qobject_cast<QQuickItem*>(viewOf(tab));
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(root, button, {}, view->mapToScene(QPointF(at[0].toDouble(), at[1].toDouble())).toPoint());
    }
};

TEST_F(TabArea, AddButtonStopsAtFifteenTabsAndClosingMovesToTheLeftNeighbour)
{
    auto* addButton = window->find<QQuickItem>(QStringLiteral("addTabButton"));
    ASSERT_NE(addButton, nullptr);
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);

    // The add button: a new tab, current, showing the new-tab page.
    QTest::mouseClick(root, Qt::LeftButton, {}, centerOf(addButton));
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(currentIndex(), 1);
    ASSERT_TRUE(shown(current()));
    EXPECT_EQ(statusOf(current())->pageType(), UrlCreator::NewTab);
    EXPECT_EQ(statusOf(current())->pageStatus()->tabTitle(), NewTabStatus().tabTitle());
    EXPECT_EQ(app().curTabStatus(), statusOf(current()));

    while (count() < 15) {
        ASSERT_NE(addTab(), nullptr);
    }
    EXPECT_FALSE(addButton->isEnabled());
    EXPECT_EQ(addTab(), nullptr);
    EXPECT_EQ(count(), 15);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(1).toString(), QString::fromUtf8(kMaxTabs));
    QTest::mouseClick(root, Qt::LeftButton, {}, centerOf(addButton));
    EXPECT_EQ(count(), 15);

    // Closing: the left neighbour becomes current, also when another tab
    // was current; closing the first makes the second current.
    const QList<QQuickItem*> before = items();
    call("commitTab", 2);
    call("closeTab", 10);
    EXPECT_EQ(count(), 14);
    EXPECT_TRUE(addButton->isEnabled());
    EXPECT_EQ(current(), before.at(9));
    EXPECT_FALSE(items().contains(before.at(10)));
    call("closeTab", 0);
    EXPECT_EQ(current(), before.at(1));
    EXPECT_EQ(currentIndex(), 0);
    EXPECT_EQ(app().curTabStatus(), statusOf(before.at(1)));

    // Selecting through the owner, and not at all while it is busy.
    call("selectTab", 3);
    EXPECT_EQ(currentIndex(), 3);
    tabs->setProperty("presentationBusy", true);
    call("selectTab", 4);
    call("closeTab", 3);
    EXPECT_EQ(currentIndex(), 3);
    EXPECT_EQ(count(), 13);
    EXPECT_EQ(addTab(), nullptr);
    tabs->setProperty("presentationBusy", false);
}

TEST_F(TabArea, TheLastTabStaysAndShowsTheNewTabPage)
{
    QQuickItem* only = current();
    statusOf(only)->openConverter();
    ASSERT_TRUE(waitUntil([&] { return statusOf(only)->pageType() == UrlCreator::Converter; }, 20000));
    call("closeTab", 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(current(), only);
    ASSERT_TRUE(waitUntil([&] { return statusOf(only)->pageType() == UrlCreator::NewTab; }, 20000));
    EXPECT_TRUE(shown(only));
}

TEST_F(TabArea, ArrowKeysMoveTheSelectionAndStopAtTheEnds)
{
    addTab();
    addTab();
    auto* bar = window->find<QQuickItem>(QStringLiteral("tabBar"));
    bar->forceActiveFocus();
    QTest::keyClick(root, Qt::Key_Right);
    EXPECT_EQ(currentIndex(), 2);
    QTest::keyClick(root, Qt::Key_Left);
    QTest::keyClick(root, Qt::Key_Left);
    EXPECT_EQ(currentIndex(), 0);
    QTest::keyClick(root, Qt::Key_Left);
    EXPECT_EQ(currentIndex(), 0);

    // A click on a tab button selects it; its close button closes it.
    QQuickItem* last = items().at(2);
    QObject* button = nullptr;
    for (QObject* child : bar->findChildren<QObject*>()) {
        if (child->property("tabStatus").value<TabStatus*>() == statusOf(last))
            button = child;
    }
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(root, Qt::LeftButton, {}, centerOf(qobject_cast<QQuickItem*>(button)));
    EXPECT_EQ(current(), last);
    auto* close = button->findChild<QQuickItem*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    // It fades in on the selected tab: a click before it shows selects the
    // tab again, as it would for a reader.
    ASSERT_TRUE(waitUntil([&] { return close->isVisible() && close->opacity() == 1.0; }));
    QTest::mouseClick(root, Qt::LeftButton, {}, centerOf(close));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(currentIndex(), 1);
}

// The bar's unseen highlight takes the current tab's size at once. Were it
// animated, a tab whose width changes (each new tab halves the others')
// would keep the window drawing every frame for a second or more, each
// frame holding the GUI thread, where the web engine works too.
TEST_F(TabArea, TheTabBarsHighlightTakesTheCurrentTabsWidthAtOnce)
{
    auto* bar = window->find<QQuickItem>(QStringLiteral("tabBar"));
    auto* list = bar->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(list, nullptr);
    const double whole = list->property("currentItem").value<QQuickItem*>()->width();
    ASSERT_NE(addTab(), nullptr);
    auto* button = list->property("currentItem").value<QQuickItem*>();
    auto* highlight = list->property("highlightItem").value<QQuickItem*>();
    ASSERT_TRUE(button && highlight);
    ASSERT_TRUE(waitUntil([&] { return button->width() > 0 && button->width() < whole * 0.75; }));
    QTest::qWait(100);
    EXPECT_NEAR(highlight->width(), button->width(), 1.0) << "the tab is " << button->width() << " wide, was " << whole;
    EXPECT_NEAR(highlight->x(), button->x(), 1.0);
}

TEST_F(TabArea, TheSplitterStopsBetweenItsLimits)
{
    auto* grab = current()->findChild<QQuickItem*>(QStringLiteral("splitterGrabArea"));
    auto* panel = current()->findChild<QQuickItem*>(QStringLiteral("catalogPanel"));
    ASSERT_NE(grab, nullptr);
    const double dp = root->property("dp").toDouble();
    EXPECT_EQ(panel->width(), std::ceil(dp * 288));

    struct Case { int windowWidth; int dragTo; double expected; };
    const Case cases[] = {
        {1280, 2000, std::min(std::floor(dp * 488), 1280 - std::ceil(dp * 320))},
        {700, 2000, std::max(std::ceil(dp * 288), std::min(std::floor(dp * 488), 700 - std::ceil(dp * 320)))},
        {1280, 5, std::ceil(dp * 288)},
        {1280, 350, 350},
    };
    for (const Case& c : cases) {
        root->resize(c.windowWidth, 800);
        ASSERT_TRUE(waitUntil([&] { return int(current()->width()) == c.windowWidth; }));
        const QPoint start = centerOf(grab);
        QTest::mousePress(root, Qt::LeftButton, {}, start);
        QTest::mouseMove(root, QPoint(start.x() + 10, start.y()));
        QTest::mouseMove(root, QPoint(std::min(c.dragTo, c.windowWidth - 1), start.y()));
        QTest::mouseRelease(root, Qt::LeftButton, {}, QPoint(std::min(c.dragTo, c.windowWidth - 1), start.y()));
        EXPECT_EQ(panel->width(), std::min(c.expected, double(c.windowWidth - 1)))
            << "window " << c.windowWidth << " drag to " << c.dragTo;
    }
}

TEST_F(TabArea, ReadingModeOnlyOnABookButAlwaysLeft)
{
    TabStatus* tab = statusOf(current());
    QMetaObject::invokeMethod(current(), "changeBookMode");
    EXPECT_FALSE(tab->bookMode());
    tab->setBookMode(true);
    EXPECT_EQ(current()->state(), QStringLiteral("bookMode"));
    EXPECT_FALSE(current()->findChild<QQuickItem*>(QStringLiteral("catalogPanel"))->isVisible());
    EXPECT_EQ(current()->findChild<QQuickItem*>(QStringLiteral("rightPart"))->x(), 0);
    QMetaObject::invokeMethod(current(), "changeBookMode");
    EXPECT_FALSE(tab->bookMode());
    EXPECT_EQ(current()->state(), QString());
}

TEST_F(TabArea, ChoosingAnotherCatalogLeavesOnlyAnIncompatibleResultsPage)
{
    struct Case {
        const char* results;
        TarnolixConstants::Catalog catalog;
        TarnolixConstants::Language language;
        UrlCreator::QueryType resultType;
        TarnolixConstants::Catalog tabCatalog;
        TarnolixConstants::Language tabCatalogLanguage;
        bool opensNewTab;
    };
    using C = TarnolixConstants;
    const Case cases[] = {
        {"tarnolix://wbwsearch.en?original=a", C::WordByWordCatalog, C::Russian, UrlCreator::WBWSearch,
         C::WordByWordCatalog, C::English, true},
        {"tarnolix://wbwsearch.en?original=a", C::WordByWordCatalog, C::English, UrlCreator::WBWSearch,
         C::WordByWordCatalog, C::English, false},
        {"tarnolix://ftsearch.ru?query=mind", C::EnglishCatalog, C::English, UrlCreator::FTSearch,
         C::RussianCatalog, C::Russian, true},
        {"tarnolix://ftsearch.ru?query=mind", C::RussianCatalog, C::Russian, UrlCreator::FTSearch,
         C::RussianCatalog, C::Russian, false},
    };
    QQuickItem* item = current();
    TabStatus* tab = statusOf(item);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results);
        tab->setUrl(QUrl(QString::fromLatin1(c.results)));
        ASSERT_NE(tab->pageType(), UrlCreator::NewTab);
        tab->setCatalog(c.tabCatalog);
        tab->setCatalogLanguage(c.tabCatalogLanguage);
        MessageLog log;
        QMetaObject::invokeMethod(item, "selectSearchCatalog", Q_ARG(QVariant, int(c.catalog)),
                                  Q_ARG(QVariant, int(c.language)), Q_ARG(QVariant, int(c.resultType)));
        EXPECT_EQ(tab->catalog(), c.catalog);
        // Opening goes through the content view, which logs each URL.
        EXPECT_EQ(log.contains(QtDebugMsg, QStringLiteral("ContentView::openUrl: tarnolix://newtab")), c.opensNewTab);
        if (c.opensNewTab) {
            EXPECT_TRUE(waitUntil([&] { return tab->pageType() == UrlCreator::NewTab; }, 20000));
        }
        EXPECT_TRUE(shown(item));
    }
}

TEST_F(TabArea, QueuedScriptsRunOneAtATimeAndDieWithTheirDocument)
{
    QObject* content = contentOf(current());
    const auto countNow = [&] { return content->property("activeScriptCount").toInt(); };

    // Two scripts: the second waits for the first's answer.
    ASSERT_TRUE(waitUntil([&] { return countNow() == 0; }));
    root->setProperty("countHistory", QVariantList{});
    queue(QStringLiteral("window.__seq = 'a'; 1"));
    queue(QStringLiteral("window.__seq += 'b'; 2"));
    EXPECT_EQ(countNow(), 2);
    ASSERT_TRUE(waitUntil([&] { return answers() == 2; }));
    EXPECT_EQ(root->property("countHistory").toList().mid(0), (QVariantList{1, 2, 1, 0}));
    EXPECT_EQ(root->property("answers").toList(), (QVariantList{1, 2}));
    EXPECT_EQ(root->property("queueSeen").toList(), (QVariantList{1, 0}));
    EXPECT_EQ(run(QStringLiteral("window.__seq")).toString(), QStringLiteral("ab"));

    // An anchor jump in the same document keeps the queue and shows the page.
    for (int i = 0; i < 3; ++i)
        queue(QStringLiteral("3"));
    TabStatus* tab = statusOf(current());
    QMetaObject::invokeMethod(current(), "openUrl", Q_ARG(QVariant, QUrl(tab->url().toString() + QStringLiteral("#top"))));
    ASSERT_TRUE(waitUntil([&] { return tab->urlHasFragment(); }, 10000));
    EXPECT_EQ(viewOf(current())->property("opacity").toDouble(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return answers() == 5; }));
    EXPECT_EQ(countNow(), 0);

    // Another document while three wait: their callbacks never run and the
    // count drops by the waiting ones at once.
    const int answersBefore = answers();
    queue(QStringLiteral("var t = Date.now(); while (Date.now() - t < 200) {} 4"));
    for (int i = 0; i < 3; ++i)
        queue(QStringLiteral("5"));
    EXPECT_EQ(countNow(), 4);
    statusOf(current())->openConverter();
    // At 0 the running script has answered too.
    ASSERT_TRUE(waitUntil([&] { return countNow() == 0; }, 10000));
    EXPECT_EQ(answers(), answersBefore);
    const QVariantList history = root->property("countHistory").toList();
    ASSERT_GE(history.size(), 6);
    // ... 1, 2, 3, 4 while queueing, then the three waiting ones at once.
    const QString counts = QVariant(history).toStringList().join(',');
    EXPECT_TRUE(counts.contains(QStringLiteral("1,2,3,4,1,0"))) << counts.toStdString();
}

TEST_F(TabArea, APageOpensTheNextOneInItsOwnRendererAndStaysInTheHistory)
{
    QQuickItem* item = current();
    QObject* view = viewOf(item);
    TabStatus* tab = statusOf(item);
    ASSERT_EQ(tab->pageType(), UrlCreator::NewTab);
    const qint64 renderer = view->property("renderProcessPid").toLongLong();
    ASSERT_GT(renderer, 0);
    const auto showsResults = [&] {
        return tab->pageType() == UrlCreator::FTSearch && !view->property("loading").toBool()
            && view->property("url").toUrl().host().startsWith(QLatin1String("ftsearch"));
    };

    // Another host: a renderer of its own would cost its start first.
    QMetaObject::invokeMethod(item, "openUrl", Q_ARG(QVariant, QUrl(QStringLiteral("tarnolix://ftsearch.ru?query=mind"))));
    ASSERT_TRUE(waitUntil(showsResults, 20000));
    EXPECT_TRUE(run(QStringLiteral("!!document.getElementById('page')")).toBool());
    EXPECT_EQ(view->property("renderProcessPid").toLongLong(), renderer);

    // Left without a gesture of the reader, the new-tab page is still where
    // back goes, and forward comes back.
    ASSERT_TRUE(view->property("canGoBack").toBool());
    QMetaObject::invokeMethod(view, "goBack");
    ASSERT_TRUE(waitUntil([&] { return tab->pageType() == UrlCreator::NewTab && shown(item); }, 20000));
    ASSERT_TRUE(view->property("canGoForward").toBool());
    QMetaObject::invokeMethod(view, "goForward");
    EXPECT_TRUE(waitUntil(showsResults, 20000));
}

TEST_F(TabArea, ZoomAndWidthSetTheLayoutClassesAndTheNewTabKeepsItsBodyAtOne)
{
    QQuickItem* item = current();
    QObject* view = viewOf(item);
    const double baseScale = app().webviewZoomFactor(); // zoom 1
    ASSERT_GT(baseScale, 0.0);

    // Widens the window until the view is `width` pixels wide: the window
    // system resizes the window, the tab area lays out at the next frame,
    // and the catalogue panel takes its share of a change.
    const auto viewWidth = [&](int width) {
        const auto viewNow = [&] { return int(view->property("width").toDouble()); };
        for (int i = 0; i < 3 && viewNow() != width; ++i) {
            const int asked = root->width() + width - viewNow();
            root->resize(asked, root->height());
            if (!waitUntil([&] { return root->width() == asked; }, 10000) || !nextFrame(root))
                return false;
        }
        return viewNow() == width;
    };
    struct Case { int width; double zoom; bool compact; bool extreme; };
    const Case cases[] = {{1440, 2, true, false}, {1441, 2, false, false}, {1600, 4, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(viewWidth(c.width));
        QMetaObject::invokeMethod(item, "setZoomFactor", Q_ARG(QVariant, c.zoom / baseScale));
        ASSERT_DOUBLE_EQ(app().webviewZoomFactor(), c.zoom);
        EXPECT_TRUE(waitUntil([&] {
            return run(QStringLiteral("document.body.classList.contains('compact-layout') === %1 && "
                                      "document.body.classList.contains('extreme-zoom') === %2")
                           .arg(c.compact ? "true" : "false", c.extreme ? "true" : "false"))
                .toBool();
        }));
        // The new-tab page: zoom only in its two size variables.
        EXPECT_EQ(run(QStringLiteral("[document.body.style.zoom, document.body.style.getPropertyValue('--new-tab-text-size'),"
                                     " document.body.style.getPropertyValue('--new-tab-title-size'),"
                                     " document.body.classList.contains('new-tab-page')].join('|')"))
                      .toString(),
                  QStringLiteral("1|%1px|%2px|true").arg(14 * c.zoom).arg(20 * c.zoom));
    }
}

TEST_F(TabArea, ANewTabPageThatDoesNotConfirmItsLayoutStaysHidden)
{
    QQuickItem* item = current();
    QObject* view = viewOf(item);
    MessageLog log;
    run(QStringLiteral("document.getElementById('page').remove(); true"));
    QMetaObject::invokeMethod(contentOf(item), "handleLoadingChanged", Q_ARG(QVariant, false),
                              Q_ARG(QVariant, view->property("url")));
    EXPECT_TRUE(waitUntil([&] { return log.contains(QtWarningMsg, QStringLiteral("New tab preparation failed; keeping the dark placeholder")); }));
    EXPECT_EQ(view->property("opacity").toDouble(), 0.0);
    EXPECT_EQ(contentOf(item)->property("color").value<QColor>(), TarnolixConstants::lightBlack());

    // A page that confirms comes back.
    QMetaObject::invokeMethod(view, "reload");
    EXPECT_TRUE(shown(item));
}

// The page's busy indicator shows at once when a page starts loading and
// stops after its fade; the new-tab page's load never shows it, although the
// tab still names the page it leaves until the new-tab page's request comes.
TEST_F(TabArea, TheBusyIndicatorShowsWhileAPageLoadsButNeverForTheNewTabPage)
{
    QQuickItem* item = current();
    TabStatus* tab = statusOf(item);
    auto* busy = contentOf(item)->findChild<QQuickItem*>(QStringLiteral("busyIndicator"));
    ASSERT_NE(busy, nullptr);
    ASSERT_FALSE(busy->isVisible());
    QList<bool> shownStates;
    // The window as it stands once the change that started the indicator
    // has been handled.
    QString loadingShot;
    QObject::connect(busy, &QQuickItem::visibleChanged, busy, [&] {
        shownStates << busy->isVisible();
        if (busy->isVisible() && shownStates.size() == 1) {
            QTimer::singleShot(0, busy, [&] {
                if (busy->isVisible())
                    loadingShot = window->screenshot(QStringLiteral("tab-page-loading"));
            });
        }
    });

    tab->openConverter();
    ASSERT_TRUE(waitUntil([&] { return tab->pageType() == UrlCreator::Converter && shown(item); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return !busy->isVisible(); }, 5000));
    EXPECT_EQ(shownStates, QList<bool>({true, false}));
    EXPECT_EQ(busy->opacity(), 0.0) << "faded out before it stopped";
    EXPECT_FALSE(loadingShot.isEmpty());
    // The page's own content shows once its logic has shown it.
    EXPECT_TRUE(waitUntil([&] { return run(QStringLiteral("!document.querySelector('div.invisible')")).toBool(); }, 10000));
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("tab-page-loaded")).isEmpty());

    shownStates.clear();
    tab->openBasePage();
    ASSERT_TRUE(waitUntil([&] { return tab->pageType() == UrlCreator::NewTab && shown(item); }, 20000));
    EXPECT_TRUE(shownStates.isEmpty());
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("tab-new-tab-page-after-a-page")).isEmpty());
}

TEST_F(TabArea, ContentSettingsAndColourModeReachThePage)
{
    QQuickItem* item = current();
    TabStatus* tab = statusOf(item);
    run(QStringLiteral("window.__calls = []; ['showContent', 'hideContent', 'setColorMode'].forEach(function (f) {"
                       " window[f] = function (c) { window.__calls.push(f + ':' + c) } }); true"));
    Settings* settings = app().settings();
    settings->setShowSanskrit(false);
    settings->setShowDiacritic(false);
    settings->setShowWordByWord(false);
    settings->setShowTranslate(false);
    settings->setShowComment(false);
    settings->setShowComment(true);
    settings->setShowSanskrit(true);
    settings->setShowDiacritic(true);
    settings->setShowWordByWord(true);
    settings->setShowTranslate(true);
    // The application's colour mode follows the current tab's book mode.
    QString expected = QStringLiteral("hideContent:hide-sanskrit hideContent:hide-diacritic hideContent:hide-word-by-word "
                                      "hideContent:hide-translate hideContent:hide-comment showContent:hide-comment "
                                      "showContent:hide-sanskrit showContent:hide-diacritic showContent:hide-word-by-word "
                                      "showContent:hide-translate");
    const auto before = app().currentColorMode();
    tab->setBookMode(true);
    const auto reading = app().currentColorMode();
    tab->setBookMode(false);
    if (reading != before) {
        expected += QStringLiteral(" setColorMode:%1 setColorMode:%2")
                        .arg(app().constants()->convertColorModeToString(reading),
                             app().constants()->convertColorModeToString(before));
    }
    const int calls = expected.count(' ') + 1;
    EXPECT_TRUE(waitUntil([&] { return run(QStringLiteral("window.__calls.length")).toInt() >= calls; }));
    EXPECT_EQ(run(QStringLiteral("window.__calls.join(' ')")).toString(), expected);

}

TEST_F(TabArea, ANewWindowLinkOpensANewTabAndTheNewTabLogicStays)
{
    QQuickItem* first = current();
    TabStatus* tab = statusOf(first);
    QObject* logic = tab->pageLogic();
    ASSERT_NE(logic, nullptr);
    PageStatus* kind = tab->pageStatus();

    // The reader's click on a link that asks for a new window; the same
    // window asked for by the page alone opens none.
    MessageLog log;
    run(QStringLiteral("window.open('tarnolix://newtab.en', '_blank'); true"));
    ASSERT_TRUE(waitUntil([&] {
        return log.contains(QtWarningMsg, QStringLiteral("a new window the page asked for on its own refused"));
    }, 10000));
    EXPECT_EQ(count(), 1);
    clickLinkInPage(first, QStringLiteral("tarnolix://newtab.en"), Qt::LeftButton, QStringLiteral("_blank"));
    ASSERT_TRUE(waitUntil([&] { return count() == 2; }, 10000));
    QQuickItem* second = current();
    EXPECT_NE(second, first);
    ASSERT_TRUE(waitUntil([&] { return statusOf(second)->pageType() == UrlCreator::NewTab; }, 20000));
    EXPECT_TRUE(shown(second));

    QMetaObject::invokeMethod(first, "openUrl", Q_ARG(QVariant, QUrl(QStringLiteral("tarnolix://newtab.ru"))));
    ASSERT_TRUE(waitUntil([&] { return tab->url().host() == QStringLiteral("newtab.ru"); }, 20000));
    ASSERT_TRUE(shown(first));
    EXPECT_EQ(tab->pageLogic(), logic);
    EXPECT_EQ(tab->pageStatus(), kind);

    // The interface language: the pages reload and every new tab is
    // retitled.
    for (QQuickItem* item : {first, second})
        statusOf(item)->pageStatus()->setTabTitle(QStringLiteral("x"));
    run(QStringLiteral("window.__marker = 1; true"));
    TranslatorMngr* translator = app().translatorMngr();
    const auto language = translator->language();
    translator->setLanguage(language == TarnolixConstants::English ? TarnolixConstants::Russian : TarnolixConstants::English);
    translator->setLanguage(language);
    for (QQuickItem* item : {first, second})
        EXPECT_EQ(statusOf(item)->pageStatus()->tabTitle(), NewTabStatus().tabTitle());
    EXPECT_TRUE(waitUntil([&] { return run(QStringLiteral("window.__marker === undefined")).toBool(); }, 20000));
    EXPECT_TRUE(shown(second));

    // Three titled new-tab pages, each served through its own tab's scheme
    // handler.
    QQuickItem* third = addTab();
    QMetaObject::invokeMethod(third, "openUrl", Q_ARG(QVariant, QUrl(QStringLiteral("tarnolix://newtab.en"))));
    ASSERT_TRUE(shown(third));
    EXPECT_EQ(statusOf(third)->pageType(), UrlCreator::NewTab);
    EXPECT_EQ(run(QStringLiteral("g_tabWebChannel.tabId")).toInt(), statusOf(third)->id());
    // Let the compositor deliver the page's frame first.
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("tab-area-three-new-tabs")).isEmpty());
}

// A tab shows only the program's pages. Another site's address opens in the
// system browser only on the reader's own click on a link (or the reader's
// middle click); a click a script makes, a script's navigation, a refresh,
// a form or a window the page opens on its own goes nowhere, each with a
// log line. Other schemes go nowhere; a frame of another site never loads,
// one of the page's own markup runs nothing; and nothing the page offers is
// downloaded.
TEST_F(TabArea, ATabStaysOnTheProgramsPagesAndDownloadsNothing)
{
    // Were it ever shown in a tab, this page would reach for the tab's
    // channel and report what it found.
    LocalHttpServer site(QByteArrayLiteral("<!doctype html><script>fetch('/ran?' + typeof qt);</script>"));
    ASSERT_TRUE(site.listening());
    BrowserStandIn browser;
    QQuickItem* item = current();
    QObject* view = viewOf(item);
    const QUrl shown = view->property("url").toUrl();
    ASSERT_EQ(shown.scheme(), QStringLiteral("tarnolix"));
    auto* profile = qobject_cast<QQuickWebEngineProfile*>(view->property("profile").value<QObject*>());
    ASSERT_NE(profile, nullptr);
    const std::unique_ptr<QTemporaryDir> downloads = makeTempDir();
    profile->setDownloadPath(downloads->path());
    MessageLog log;
    const auto opened = [&](const QString& path) {
        return waitUntil([&] {
            return std::any_of(browser.urls.begin(), browser.urls.end(),
                               [&](const QUrl& url) { return url.path() == path; });
        }, 10000);
    };
    const auto warned = [&](const QString& text) {
        return waitUntil([&] { return log.contains(QtWarningMsg, text); }, 10000);
    };
    const QString origin = site.origin();

    run(QStringLiteral("var f = document.createElement('iframe'); f.src = '%1/frame';"
                       " document.body.appendChild(f); true").arg(origin));
    // A frame of the page's own markup (the page policy does not stop a
    // srcdoc) runs nothing and has neither the channel nor the page's.
    run(QStringLiteral("var d = document.createElement('iframe'); d.id = 'inner'; d.srcdoc = '<p id=\\'mark\\'>in</p>"
                       "<script>parent.__framed = typeof parent.g_tabWebChannel</script>'; document.body.appendChild(d);"
                       " true"));
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("var w = document.getElementById('inner').contentWindow;"
                                  " w.document.readyState === 'complete' && w.document.getElementById('mark') !== null"))
            .toBool();
    }, 10000));
    EXPECT_EQ(run(QStringLiteral("var w = document.getElementById('inner').contentWindow;"
                                 " [typeof window.__framed, typeof w.qt, typeof w.g_tabWebChannel].join()"))
                  .toString(),
              QStringLiteral("undefined,undefined,undefined"));

    // The page's own doings, each refused with its line.
    run(QStringLiteral("var a = document.createElement('a'); a.href = '%1/scripted-click'; document.body.appendChild(a);"
                       " a.click(); true").arg(origin));
    EXPECT_TRUE(warned(QStringLiteral("%1/scripted-click").arg(origin)));
    run(QStringLiteral("location.href = '%1/script'; true").arg(origin));
    EXPECT_TRUE(warned(QStringLiteral("a page's own navigation to another site refused: %1/script").arg(origin)));
    run(QStringLiteral("var f = document.createElement('form'); f.action = '%1/form'; f.method = 'get';"
                       " var i = document.createElement('input'); i.name = 'q'; i.value = '1'; f.appendChild(i);"
                       " document.body.appendChild(f); f.submit(); true").arg(origin));
    EXPECT_TRUE(waitUntil([&] { return log.contains(QtCriticalMsg, QStringLiteral("Refused to send form data")); },
                          10000));
    run(QStringLiteral("var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
                       " m.content = '0; URL=%1/refresh'; document.head.appendChild(m); true").arg(origin));
    EXPECT_TRUE(warned(QStringLiteral("a page's own navigation to another site refused: %1/refresh").arg(origin)));
    run(QStringLiteral("window.open('%1/window', '_blank'); true").arg(origin));
    EXPECT_TRUE(warned(QStringLiteral("a new window the page asked for on its own refused: %1/window").arg(origin)));
    EXPECT_EQ(browser.urls, QList<QUrl>());
    EXPECT_EQ(count(), 1);

    // The reader's click on a link, and a middle click on another.
    clickLinkInPage(item, origin + QStringLiteral("/link"), Qt::LeftButton);
    EXPECT_TRUE(opened(QStringLiteral("/link")));
    clickLinkInPage(item, origin + QStringLiteral("/middle"), Qt::MiddleButton);
    EXPECT_TRUE(opened(QStringLiteral("/middle")));
    EXPECT_EQ(count(), 1) << "the new window opened no tab";
    EXPECT_EQ(browser.urls.size(), 2);

    // Other schemes open nothing anywhere.
    const int before = browser.urls.size();
    QMetaObject::invokeMethod(item, "openUrl", Q_ARG(QVariant, QUrl(QStringLiteral("file:///etc/hostname"))));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("navigation dropped: file:///etc/hostname")));
    run(QStringLiteral("var a = document.createElement('a'); a.href = 'data:text/html,<p>x</p>';"
                       " document.body.appendChild(a); a.click(); window.open('file:///etc/hostname'); true"));

    // A download the page starts is refused.
    run(QStringLiteral("var a = document.createElement('a'); a.download = 'notes.txt';"
                       " a.href = URL.createObjectURL(new Blob(['notes'])); document.body.appendChild(a);"
                       " a.click(); true"));
    // The page's requests come in order: the last one's refusal shows the
    // others were answered.
    EXPECT_TRUE(waitUntil([&] { return log.contains(QtWarningMsg, QStringLiteral("Download refused")); }, 10000));

    EXPECT_EQ(browser.urls.size(), before) << "only http and https reach the browser";
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(view->property("url").toUrl().scheme(), QStringLiteral("tarnolix"));
    EXPECT_EQ(site.requests(), QStringList()) << "the other site was never asked for anything";
    EXPECT_EQ(QDir(downloads->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

// The tab's rule for what its view loads: pages of the program's scheme in
// the main frame only; another site's page opens in the system browser when
// the program or the reader asks, never for the page alone; no frame loads
// anything, of the program's scheme either.
TEST_F(TabArea, TheTabsViewLoadsOnlyTheProgramsPagesAndNoFrames)
{
    BrowserStandIn browser;
    TabStatus* tab = statusOf(current());
    expectNavigationRule(browser, [tab](const QUrl& url, bool mainFrame) { return tab->acceptNavigation(url, mainFrame); },
                         {
                             {"tarnolix://newtab.ru", true, true, false},
                             {"TARNOLIX://openbook.ru/Book-5", true, true, false},
                             {"https://example.invalid/page", true, false, true},
                             {"http://127.0.0.1:1/page", true, false, true},
                             {"file:///etc/hostname", true, false, false},
                             {"about:blank", true, false, false},
                             {"tarnolix://newtab.ru", false, false, false},
                             {"about:srcdoc", false, false, false},
                             {"about:blank", false, false, false},
                             {"https://example.invalid/frame", false, false, false},
                         });
    // The reader's click goes where the program's word goes; the page's own
    // navigation (a refresh, a script, a form) keeps to the program's pages.
    expectNavigationRule(browser,
                         [tab](const QUrl& url, bool mainFrame) {
                             return tab->acceptNavigation(url, mainFrame, TabStatus::ReaderNavigation);
                         },
                         {
                             {"tarnolix://ftsearch.ru/?query=x", true, true, false},
                             {"https://example.invalid/page", true, false, true},
                             {"https://example.invalid/frame", false, false, false},
                             {"file:///etc/hostname", true, false, false},
                         });
    expectNavigationRule(browser,
                         [tab](const QUrl& url, bool mainFrame) {
                             return tab->acceptNavigation(url, mainFrame, TabStatus::PageNavigation);
                         },
                         {
                             {"tarnolix://redirect.ru/?redirect=tarnolix%3A%2F%2Fnewtab.ru", true, true, false},
                             {"https://example.invalid/page", true, false, false},
                             {"HTTP://127.0.0.1:1/page", true, false, false},
                             {"https://example.invalid/frame", false, false, false},
                             {"file:///etc/hostname", true, false, false},
                         });
}

// A tab's title (a book's or section's name, a search query) is shown as
// it is: markup in it is text, and nothing it names is fetched.
TEST_F(TabArea, ATitleHoldingMarkupIsShownAsTextAndFetchesNothing)
{
    LocalHttpServer site;
    ASSERT_TRUE(site.listening());
    QQuickItem* item = current();
    TabStatus* tab = statusOf(item);
    const QString query = QStringLiteral("<img src=\"%1/x.png\" width=\"400\"><b>mind</b>").arg(site.origin());
    QUrl search(QStringLiteral("tarnolix://ftsearch.ru"));
    QUrlQuery items;
    items.addQueryItem(QStringLiteral("query"), query);
    search.setQuery(items);
    QMetaObject::invokeMethod(item, "openUrl", Q_ARG(QVariant, search));
    ASSERT_TRUE(waitUntil([&] {
        return tab->pageType() == UrlCreator::FTSearch && tab->pageStatus()
            && tab->pageStatus()->tabTitle().startsWith(query);
    }, 20000));
    QQuickItem* title = nullptr;
    for (QQuickItem* label : window->window()->findChildren<QQuickItem*>(QStringLiteral("title"))) {
        if (label->property("text").toString() == tab->pageStatus()->tabTitle())
            title = label;
    }
    ASSERT_NE(title, nullptr) << "the tab's button shows the title";
    ASSERT_TRUE(shown(item));
    // The title laid out and drawn: an image in it would have been asked for.
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_TRUE(nextFrame(root));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("tab-area-title-with-markup")).isEmpty());
    EXPECT_EQ(site.requests(), QStringList()) << "the title fetched its image";
}

} // namespace
