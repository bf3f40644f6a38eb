// The favorites pages in a real tab under Xvfb: items come 20 to a script,
// the first batch right after the page is shown, more as the reader scrolls
// and after removals; the page script puts each item into the shorter column
// and logs ids it cannot find; a reload asked while the tab is hidden runs
// once it shows; the reader's texts are shown as they were typed, nothing of
// them runs, and the library's private-use letters in them draw in each of
// the page's fonts. Screenshots of each view go into the build's screenshots/.
#include "app/Tarnolix.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesPageStatus.h"
#include "pages/HTMLCreator.h"
#include "pages/PageServices.h"
#include "search/searchers/FavoritesSearchRecords.h"
#include "search/searchers/FavoritesSearchResults.h"
#include "tabs/TabStatus.h"
#include "tests/favorites/FakeFavoritesServices.h"
#include "tests/search_searchers/FavoritesLibrary.h"
#include "tests/support/InkImages.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TabWindowTest.h"
#include "tests/support/TestSupport.h"
#include "urls/UrlCreatorImpl.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace tarnolix::test {
namespace {

using C = TarnolixConstants;

const QString kInjection = QStringLiteral("<img src=x onerror=\"window.hit=1\"> `${window.hit=2}` 'q' \"qq\"");

// Whatever page services ran before the fixture's come back after it.
struct KeptPageServices
{
    PageServices* previous = PageServices::current();
    ~KeptPageServices() { PageServices::setCurrent(previous); }
};

class FavoritesWeb : public KeptPageServices, public FavoritesLibrary, public TabWindow
{
protected:
    void SetUp() override
    {
        FavoritesLibrary::SetUp();
        services.creator = std::make_shared<HTMLCreator>();
        favorites.db = db;
        favorites.creator = services.creator;
        helper = std::make_unique<FavoriteHelper>(db);
        favorites.helper = helper.get();

        ASSERT_NO_FATAL_FAILURE(openWindow());
        tab = current();
        ASSERT_NE(tab, nullptr);
        status = currentStatus();
        view = currentView();
        ASSERT_TRUE(firstPageLoaded());
    }
    void TearDown() override
    {
        closeWindow();
        // No job of the closed tab may still read the fixture's library.
        QThreadPool::globalInstance()->waitForDone();
        favorites.helper = nullptr;
        helper.reset();
        FavoritesLibrary::TearDown();
    }

    // Many favorites at the top level, each with a few lines of text.
    void addMany(int count)
    {
        for (int i = 0; i < count; ++i)
            favorite("many", 101, QStringLiteral("101.1.2"), {}, QStringLiteral("Много %1").arg(i), std::nullopt,
                     QString(QStringLiteral("Строка текста избранного. ")).repeated(8 + i % 5));
    }

    FavoritesPageStatus* page() const { return qobject_cast<FavoritesPageStatus*>(status->pageStatus()); }
    QObject* content() const { return tab->property("presentationContent").value<QObject*>(); }
    int activeScripts() const { return content()->property("activeScriptCount").toInt(); }

    void open(const QUrl& url) { QMetaObject::invokeMethod(tab, "openUrl", Q_ARG(QVariant, url.toString())); }
    // The page of `url` (any when empty) loaded, its results there and its
    // scripts run.
    bool settled(const QUrl& url = {})
    {
        return waitUntil([&] {
                   return (url.isEmpty()
                           || UrlCreatorImpl::fromUrl(view->property("url").toUrl()).toString()
                               == UrlCreatorImpl::fromUrl(url).toString())
                       && page() && page()->results()
                       && !view->property("loading").toBool();
               },
                         30000)
            && scriptsQuiet();
    }
    // No script of the page has run for 300 ms: the page has stopped
    // filling itself.
    bool scriptsQuiet()
    {
        QElapsedTimer quiet;
        return waitUntil(
            [&] {
                if (activeScripts() != 0 || !quiet.isValid()) {
                    quiet.start();
                    return false;
                }
                return quiet.elapsed() > 300;
            },
            20000);
    }
    bool openAll()
    {
        QMetaObject::invokeMethod(status, "openAllFavorites");
        return settled();
    }
    bool openListing(C::CatalogTab catalogTab, const HierarchyItems& path)
    {
        UrlCreatorImpl request;
        request.setQueryType(UrlCreator::Favorites);
        request.setLanguage(C::Russian);
        request.setCatalogTab(catalogTab);
        request.setItemPathItems(path);
        const QUrl url = request.toUrl(status->id());
        open(url);
        return settled(url);
    }
    bool openSearch(const QString& text)
    {
        auto settings = std::make_shared<FavoritesSearchSettings>();
        settings->setLanguage(C::Russian);
        settings->setText(text);
        UrlCreatorImpl request;
        request.setSearchSettings(settings);
        const QUrl url = request.toUrl(status->id());
        open(url);
        return settled(url);
    }

    int items()
    {
        return run(QStringLiteral("document.querySelectorAll('#favorite-column-1 > *, #favorite-column-2 > *').length"))
            .toInt();
    }
    void wheel(int notches)
    {
        const QPointF at(view->mapToScene(QPointF(view->width() / 2, view->height() / 2)));
        for (int i = 0; i < notches; ++i) {
            QWheelEvent event(at, root->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(root, &event);
            QTest::qWait(30);
        }
    }

    FakeFavoritesServices favorites;
    std::unique_ptr<FavoriteHelper> helper;
    QQuickItem* tab = nullptr;
    TabStatus* status = nullptr;
    QQuickItem* view = nullptr;
};

} // namespace

TEST_F(FavoritesWeb, BatchesOfTwentyThenMoreOnScrollAndAfterRemovals)
{
    // More than the batches shown below, so removals always leave some to fill the gap with.
    addMany(110);
    MessageLog log;
    ASSERT_TRUE(openAll());
    EXPECT_TRUE(run(QStringLiteral("document.querySelector('div.invisible') === null")).toBool());
    // 2 folders and 112 favorites: the first script held 20, and one screen
    // took no second batch, unless the check ran before the fonts laid the page out.
    EXPECT_TRUE(items() == 20 || items() == 40) << items();
    EXPECT_EQ(log.texts(QtDebugMsg).count(QStringLiteral("appendFavorite: append 20 items")), items() / 20);
    EXPECT_FALSE(window->screenshot(QStringLiteral("favorites-all")).isEmpty());
    // The fill goes by the page's own measure of its height, taken after
    // each change: the view hears of the same height later.
    QObject* logic = status->pageLogic();
    const auto measured = [&] { return logic->property("measuredContentHeight").toDouble(); };
    EXPECT_GT(measured(), view->height());
    EXPECT_TRUE(waitUntil([&] { return std::abs(measured() - view->property("contentsSize").toSizeF().height()) < 1; }))
        << measured() << " " << view->property("contentsSize").toSizeF().height();

    // Down to the end of the page with the wheel, whose scroll the engine
    // animates: once it has come to rest, the next batch comes.
    const auto script = [&](const QString& text) { return run(text); };
    const QString atEnd = QStringLiteral(
        "window.scrollY + window.innerHeight >= document.scrollingElement.scrollHeight - 1");
    for (int i = 0; i < 20 && items() < 40 && !run(atEnd).toBool(); ++i) {
        wheel(5);
        ASSERT_TRUE(scrollSettled(script));
    }
    ASSERT_TRUE(waitUntil([&] { return items() >= 40; }, 20000)) << items();
    ASSERT_TRUE(waitUntil([&] { return activeScripts() == 0; }, 20000));

    // At the end of the page the next batch comes too; then removing shown
    // favorites leaves a gap below the view that the page fills again.
    run(QStringLiteral("window.scrollTo(0, document.scrollingElement.scrollHeight); true"));
    ASSERT_TRUE(waitUntil([&] { return items() >= 60; }, 20000)) << items();
    ASSERT_TRUE(waitUntil([&] { return activeScripts() == 0; }, 20000));
    run(QStringLiteral("window.scrollTo(0, document.scrollingElement.scrollHeight); true"));
    ASSERT_TRUE(scriptsQuiet());
    const int before = items();
    const auto& listed = page()->results()->favorites();
    std::vector<QString> shown;
    for (int i = 0; i < 10; ++i)
        shown.push_back(listed[std::size_t(i)].favorite()->uuid().toString(QUuid::WithoutBraces));
    for (const QString& uuid : shown)
        helper->deleteFavorite(uuid);
    ASSERT_TRUE(waitUntil(
        [&] {
            return run(QStringLiteral("document.getElementById('favorite-%1') === null").arg(shown.front())).toBool();
        },
        20000));
    EXPECT_TRUE(waitUntil([&] { return items() > before - 10; }, 20000)) << items() << " after " << before;
}

TEST_F(FavoritesWeb, TheScriptFillsTheShorterColumnAndLogsMissingIds)
{
    addMany(5);
    ASSERT_TRUE(openAll());
    MessageLog log;
    const QString heights = QStringLiteral(
        "[document.getElementById('favorite-column-1').offsetHeight,"
        " document.getElementById('favorite-column-2').offsetHeight]");
    for (int i = 0; i < 3; ++i) {
        const QVariantList before = run(heights).toList();
        run(QStringLiteral("appendFavorite('<div id=\"probe%1\" style=\"height:%2px\">x</div>')").arg(i).arg(300 + 100 * i));
        const QString column = run(QStringLiteral("document.getElementById('probe%1').parentElement.id").arg(i)).toString();
        const bool leftShorter = before.at(0).toInt() <= before.at(1).toInt();
        EXPECT_EQ(column, leftShorter ? QStringLiteral("favorite-column-1") : QStringLiteral("favorite-column-2"))
            << before.at(0).toInt() << " " << before.at(1).toInt();
    }
    run(QStringLiteral("replaceElement('nowhere', '<div></div>'); removeElements(['gone']); 1"));
    EXPECT_TRUE(waitUntil([&] { return log.contains(QtWarningMsg, QStringLiteral("element(nowhere) not found"))
                                        || log.contains(QtDebugMsg, QStringLiteral("element(nowhere) not found")); }));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("element(gone) not found"))
                || log.contains(QtWarningMsg, QStringLiteral("element(gone) not found")));
}

TEST_F(FavoritesWeb, AReloadAskedWhileHiddenRunsOnceWhenShown)
{
    ASSERT_TRUE(openAll());
    QQuickItem* first = tab;
    QVariant added;
    QMetaObject::invokeMethod(tabs, "addTab", Q_RETURN_ARG(QVariant, added));
    ASSERT_TRUE(waitUntil([&] { return !first->isVisible(); }));
    MessageLog log;
    auto fresh = favorite("fresh", 101, QStringLiteral("101.2.1"), {}, QStringLiteral("Свежее"), std::nullopt,
                          QStringLiteral("Новый текст"));
    emit helper->favoritesAdded({fresh});
    emit helper->favoritesAdded({fresh});
    QCoreApplication::processEvents();
    EXPECT_TRUE(page()->delayedPageReload());
    EXPECT_EQ(log.texts(QtDebugMsg).count(QStringLiteral("Страница будет перезагружена позже: страница не показывается")), 1);

    QMetaObject::invokeMethod(tabs, "selectTab", Q_ARG(QVariant, 0));
    ASSERT_TRUE(waitUntil([&] { return first->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return log.contains(QtDebugMsg, QStringLiteral("Отложенная перезагрузка страницы")); }));
    EXPECT_FALSE(page()->delayedPageReload());
    // The reload may not have started yet when the old page looks settled: wait for its result.
    EXPECT_TRUE(waitUntil([&] {
        return run(QStringLiteral("document.getElementById('favorite-%1') !== null")
                       .arg(fresh->uuid().toString(QUuid::WithoutBraces)))
            .toBool();
    }, 30000));
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.texts(QtDebugMsg).count(QStringLiteral("Отложенная перезагрузка страницы")), 1);
}

// All favorites opened while the new-tab page still loads, or just after its
// view says it has loaded but before the tab heard it: the engine reports
// the new-tab page's end after the view was set to the favorites page. That
// end is not the favorites page's: its first batch waits for the page it
// asked for and goes into it, beginning with the first folder.
TEST_F(FavoritesWeb, OpenedWhileTheNewTabPageEndsItsLoadTheFirstBatchGoesIntoItsOwnPage)
{
    addMany(110);
    const std::pair<const char*, std::function<bool()>> moments[] = {
        {"while it loads", [&] { return view->property("loading").toBool(); }},
        {"once the view says it loaded",
         [&] { return status->pageStatusType() == UrlCreator::NewTab && !view->property("loading").toBool(); }},
    };
    for (const auto& [moment, reached] : moments) {
        SCOPED_TRACE(moment);
        ASSERT_TRUE(openAll());
        QMetaObject::invokeMethod(status, "openBasePage");
        ASSERT_TRUE(waitUntil([&] { return status->pageStatusType() == UrlCreator::NewTab; }, 30000));
        // One pass of the event loop at a time: the view's own state and its
        // report of it come in passes of their own.
        QElapsedTimer waited;
        waited.start();
        QTimer tick;
        tick.start(5);
        while (!reached() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_TRUE(reached());
        MessageLog log;
        QMetaObject::invokeMethod(status, "openAllFavorites");
        ASSERT_TRUE(settled());
        EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("ERROR 0x58413555")));
        for (QtMsgType type : {QtWarningMsg, QtCriticalMsg})
            EXPECT_FALSE(log.contains(type, QStringLiteral("appendFavorite is not defined")));
        EXPECT_TRUE(items() == 20 || items() == 40) << items();
        const QString first = HTMLCreator::favoriteFolderElementId(page()->results()->folders().front().folder()->uuid());
        EXPECT_EQ(run(QStringLiteral("document.querySelector('.favorite-item').id")).toString(), first);
    }
}

// The reader leaves the page, and a favorite is added before the next page
// has come (the end of a synchronisation asks its reload the same way): the
// reload gives way, and the tab reaches the page asked for.
TEST_F(FavoritesWeb, AReloadAskedWhileTheTabLeavesThePageGivesWay)
{
    ASSERT_TRUE(openAll());
    MessageLog log;
    auto fresh = favorite("leaving", 101, QStringLiteral("101.2.1"), {}, QStringLiteral("На выходе"), std::nullopt,
                          QStringLiteral("Новый текст"));
    QMetaObject::invokeMethod(status, "openBasePage");
    emit helper->favoritesAdded({fresh});
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("ContentView: no reload while another page is on its way")));
    EXPECT_TRUE(waitUntil([&] {
        return status->pageStatusType() == UrlCreator::NewTab && !view->property("loading").toBool();
    }, 30000)) << "the tab stayed on " << qPrintable(view->property("url").toString());
}

// The other order: the page's reload is asked (a favorite added, the end of
// a synchronisation), and the reader leaves the page before that reload has
// begun to load. The navigation asked for wins over the reload.
TEST_F(FavoritesWeb, TheReaderLeavingThePageJustAfterItsReloadWasAskedReachesThePageAskedFor)
{
    ASSERT_TRUE(openAll());
    MessageLog log;
    auto fresh = favorite("reloading", 101, QStringLiteral("101.2.1"), {}, QStringLiteral("Перед выходом"),
                          std::nullopt, QStringLiteral("Новый текст"));
    emit helper->favoritesAdded({fresh});
    QMetaObject::invokeMethod(status, "openBasePage");
    EXPECT_TRUE(waitUntil([&] {
        return status->pageStatusType() == UrlCreator::NewTab && !view->property("loading").toBool();
    }, 30000)) << "the tab stayed on " << qPrintable(view->property("url").toString());
}

TEST_F(FavoritesWeb, TheReadersTextsAreShownLiterallyAndNothingRuns)
{
    const QUuid folderUuid = folder(reinterpret_cast<const char16_t*>(kInjection.utf16()), {});
    auto marked = favorite("marked", 101, QStringLiteral("101.1.1"), folderUuid, kInjection, kInjection, kInjection);
    ASSERT_TRUE(openAll());
    const QString id = marked->uuid().toString(QUuid::WithoutBraces);
    const QString element = QStringLiteral("document.getElementById('favorite-%1')").arg(id);
    EXPECT_EQ(run(element + QStringLiteral(".querySelector('.favorite-item-ref').textContent")).toString(), kInjection);
    EXPECT_EQ(run(element + QStringLiteral(".querySelector('.favorite-item-note-text').textContent")).toString(),
              kInjection);
    EXPECT_EQ(run(element + QStringLiteral(".querySelector('.favorite-item-text-block').textContent")).toString(),
              kInjection);
    EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('#favorite-column-1 img[src=x], #favorite-column-2 img[src=x]').length")).toInt(), 0);
    EXPECT_EQ(run(QStringLiteral("String(window.hit)")).toString(), QStringLiteral("undefined"));
    EXPECT_FALSE(window->screenshot(QStringLiteral("favorites-injection")).isEmpty());

    // A changed item is replaced through the same escaping.
    helper->renameFolder(folderUuid.toString(QUuid::WithoutBraces), kInjection + QStringLiteral("!"));
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("document.getElementById('favoriteFolder-%1').querySelector('.favorite-item-name').textContent")
                       .arg(folderUuid.toString(QUuid::WithoutBraces)))
                   .toString()
            == kInjection + QStringLiteral("!");
    }));
    EXPECT_EQ(run(QStringLiteral("String(window.hit)")).toString(), QStringLiteral("undefined"));
}

// The items' menu buttons reach the program: the page's script acts on each
// button's action and takes its item from the button's data.
TEST_F(FavoritesWeb, TheMenuButtonsReachTheProgram)
{
    ASSERT_TRUE(openListing(C::AllFavorites, {{C::FavoriteFolder, river.toString(QUuid::WithoutBraces)}}));
    MessageLog log;
    const QString folderId = nested.toString(QUuid::WithoutBraces);
    const QString favoriteId = uuids["fourth"].toString(QUuid::WithoutBraces);
    run(QStringLiteral("document.querySelector('#favoriteFolder-%1 .favorite-item-menu-button').click();"
                       " document.querySelector('#favorite-%2 .favorite-item-menu-button').click(); true")
            .arg(folderId, favoriteId));
    EXPECT_TRUE(waitUntil([&] {
        return log.contains(QtDebugMsg, QStringLiteral("favoriteFolderMenuClicked: favoriteFolderUuid=") + folderId)
            && log.contains(QtDebugMsg, QStringLiteral("favoriteItemMenuClicked: favoriteUuid=") + favoriteId);
    }, 10000));

    ASSERT_TRUE(openListing(C::FavoritesByBooks, {}));
    run(QStringLiteral("document.querySelector('.favorite-item-menu-button[data-book-id=\"101\"]').click(); true"));
    EXPECT_TRUE(waitUntil([&] { return log.contains(QtDebugMsg, QStringLiteral("favoriteBookMenuClicked: bookId=101")); },
                          10000));
    EXPECT_FALSE(log.contains(QtCriticalMsg, QStringLiteral("Refused to execute")));
}

TEST_F(FavoritesWeb, EachViewForTheEye)
{
    ASSERT_TRUE(openListing(C::AllFavorites, {{C::FavoriteFolder, river.toString(QUuid::WithoutBraces)}}));
    EXPECT_EQ(items(), 3);
    EXPECT_FALSE(window->screenshot(QStringLiteral("favorites-folder")).isEmpty());
    ASSERT_TRUE(openListing(C::FavoritesByBooks, {}));
    EXPECT_EQ(items(), 2);
    EXPECT_FALSE(window->screenshot(QStringLiteral("favorites-by-books")).isEmpty());
    ASSERT_TRUE(openListing(C::FavoritesByBooks, {{C::Category, 1}, {C::Book, 101}}));
    EXPECT_EQ(items(), 3);
    EXPECT_FALSE(window->screenshot(QStringLiteral("favorites-book")).isEmpty());
    ASSERT_TRUE(openSearch(QStringLiteral("stone")));
    EXPECT_EQ(items(), 2);
    EXPECT_FALSE(run(QStringLiteral("document.body.innerHTML.indexOf('favorite-export') >= 0")).toBool());
    EXPECT_FALSE(window->screenshot(QStringLiteral("favorites-search")).isEmpty());
}

// Sanskrit words as the library's Russian text writes them, with private-use
// letters, in each font of the page: the title and the favorite's name and
// note (PT Serif), the folder's name (PT Sans) and the quoted text (Tarnolix
// Serif). Each letter draws as in the face of ours that has it, not as a box.
TEST_F(FavoritesWeb, ThePrivateUseLettersInTheReadersTextsDrawInEachFont)
{
    const QUuid lamp = folder(u"Светильник в х\uF115дайе", {});
    folder(u"Д\uF121па\uF11B джвалати", lamp);
    favorite("lamp", 101, QStringLiteral("101.1.1"), lamp, QStringLiteral("\uF50Eтм\uF101 и \uF11Cива"),
             QStringLiteral("Заметка о с\uF11Fтре, \uF110ьяйе и \uF10Fе"), QStringLiteral("х\uF115дайе д\uF121па\uF11B"));
    ASSERT_TRUE(openListing(C::AllFavorites, {{C::FavoriteFolder, lamp.toString(QUuid::WithoutBraces)}}));
    EXPECT_FALSE(window->screenshot(QStringLiteral("favorites-private-use-letters")).isEmpty());

    // Each text made large and black, in its own font; after its first
    // private-use letter, the same letter in the face that should draw it.
    ASSERT_EQ(run(QStringLiteral(R"(
(function () {
    var out = {};
    var serif = '"Tarnolix Serif"', sans = '"Tarnolix Sans Letters"';
    [['.favorite-page-title', serif], ['.favorite-item-name', sans], ['.favorite-item-ref', serif],
     ['.favorite-item-note-text', serif], ['.favorite-item-text-block', serif]].forEach(function (pair) {
        var selector = pair[0];
        var element = Array.from(document.querySelectorAll(selector)).find(function (e) {
            return /[\uE000-\uF8FF]/.test(e.textContent);
        });
        if (!element)
            return;
        element.style.fontSize = '40px';
        element.style.lineHeight = '1.2';
        element.style.color = '#000000';
        var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT), node, at = -1;
        while (at < 0 && (node = walker.nextNode()))
            at = node.data.search(/[\uE000-\uF8FF]/);
        if (at < 0)
            return;
        // The letter and its probe each with room on both sides: no ink of
        // a neighbour reaches into their boxes.
        var letterNode = node.splitText(at), rest = letterNode.splitText(1);
        var room = document.createElement('span');
        room.style.margin = '0 0.5em';
        letterNode.parentNode.insertBefore(room, letterNode);
        room.appendChild(letterNode);
        var probe = document.createElement('span');
        probe.textContent = letterNode.data;
        probe.style.fontFamily = pair[1];
        probe.style.margin = '0 0.5em';
        rest.parentNode.insertBefore(probe, rest);
        out[selector] = { letter: letterNode.data, node: letterNode, probe: probe };
    });
    // Each probe in its own face, not in one swapped in while that loads;
    // the places are taken once the faces have loaded.
    window.probes = out;
    window.probesReady = false;
    Promise.all(Object.keys(out).map(function (selector) {
        var style = getComputedStyle(out[selector].probe);
        return document.fonts.load(style.fontStyle + ' ' + style.fontWeight + ' 40px ' + style.fontFamily,
                                   out[selector].letter);
    })).then(function () {
        requestAnimationFrame(function () { requestAnimationFrame(function () { window.probesReady = true; }); });
    });
    return Object.keys(out).length;
})()
)")).toInt(), 5);
    ASSERT_TRUE(waitUntil([&] { return run(QStringLiteral("window.probesReady")).toBool(); }, 20000));
    const QVariantMap boxes = run(QStringLiteral(R"(
(function () {
    // In the view's pixels: the rectangles leave out the body's zoom. The
    // letter and its probe share a line, so the same rows hold both.
    var rects = {}, zoom = parseFloat(getComputedStyle(document.body).zoom) || 1;
    Object.keys(window.probes).forEach(function (selector) {
        var probe = window.probes[selector], range = document.createRange();
        range.setStart(probe.node, probe.node.data.length - 1);
        range.setEnd(probe.node, probe.node.data.length);
        var a = range.getBoundingClientRect(), b = probe.probe.getBoundingClientRect();
        var top = Math.min(a.top, b.top), bottom = Math.max(a.bottom, b.bottom);
        rects[selector] = [probe.letter, a.left * zoom, b.left * zoom, top * zoom,
                           Math.max(a.width, b.width) * zoom, (bottom - top) * zoom];
    });
    return rects;
})()
)")).toMap();
    ASSERT_EQ(boxes.size(), 5) << QStringList(boxes.keys()).join(' ').toStdString();

    // The letter's box and its probe's, the same size, in the window's pixels.
    const QPointF origin = view->mapToScene(QPointF(0, 0));
    const auto rects = [&](const QVariantList& box) {
        const QSize size(qCeil(box[4].toDouble()), qCeil(box[5].toDouble()));
        const int top = qRound(origin.y() + box[3].toDouble());
        const auto at = [&](int x) { return QRect(QPoint(qRound(origin.x() + box[x].toDouble()), top), size); };
        return std::make_pair(at(1), at(2));
    };
    // The letter and its probe in `shot`, compared in the rows of the
    // probe's ink and a little more: a mark of the next line (an accent
    // above it) can reach into the bottom of the letter's box.
    struct Drawn
    {
        QImage letter, probe;
        int ink = 0, mismatch = 0;
    };
    const auto drawn = [&](const QImage& shot, const QVariantList& box) {
        const auto [letterRect, probeRect] = rects(box);
        const QRect probeInk = inkBounds(shot.copy(probeRect));
        const auto rows = [&](const QRect& rect) {
            return probeInk.isNull() ? rect
                                     : QRect(rect.left(), rect.top() + probeInk.top() - 3, rect.width(),
                                             probeInk.height() + 6)
                                           .intersected(rect);
        };
        Drawn result{shot.copy(rows(letterRect)), shot.copy(rows(probeRect))};
        result.ink = inkCount(result.letter);
        result.mismatch = inkMismatch(result.letter, result.probe);
        return result;
    };
    // A face swapped in once loaded (the faces are "font-display: swap")
    // reaches the window some frames after the page knows it: the window is
    // looked at until each letter matches its probe, or for 20 s.
    QImage shot;
    waitUntil([&] {
        shot = window->window()->grabWindow();
        return std::all_of(boxes.begin(), boxes.end(), [&](const QVariant& box) {
            const Drawn d = drawn(shot, box.toList());
            return d.ink > 50 && d.mismatch <= 6;
        });
    }, 20000);
    shot.save(screenshotDir() + QStringLiteral("/favorites-private-use-letters-large.png"));
    const QRect shown(origin.toPoint(), view->size().toSize());
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
        const QVariantList box = it.value().toList();
        SCOPED_TRACE(QStringLiteral("%1 U+%2").arg(it.key()).arg(box[0].toString().at(0).unicode(), 4, 16).toStdString());
        const auto [letterRect, probeRect] = rects(box);
        EXPECT_TRUE(shown.contains(letterRect) && shown.contains(probeRect));
        const Drawn d = drawn(shot, box);
        EXPECT_GT(d.ink, 50);
        EXPECT_LE(d.mismatch, 6) << "letter at " << box[1].toDouble() << ", probe at " << box[2].toDouble()
                                 << ", top " << box[3].toDouble();
        if (d.ink <= 50 || d.mismatch > 6) {
            const QString name = QString(it.key()).remove(QLatin1Char('.'));
            d.letter.save(screenshotDir() + QStringLiteral("/favorites-letter-failed-%1.png").arg(name));
            d.probe.save(screenshotDir() + QStringLiteral("/favorites-letter-probe-failed-%1.png").arg(name));
        }
    }
}

} // namespace tarnolix::test
