// The root page of all favorites in a real tab, from a shown new-tab page to
// its first 20 items laid out and painted (the page request with its search,
// the page logic's first batch through the page kind), beside a bare side in
// the same run: a page of our scheme loaded anew, its two columns and the
// same 20 items appended by one script, concatenated after one prepared read
// of the root folders, all favorites newest first and those items' book and
// section names. The library: 2,000 favorites in 100 folders (10 at the top
// with 9 each inside) over a book of our own; each side goes first in every
// other round.
// Drawn as the reader without a GPU gets it, both sides alike: the window by
// Qt Quick's OpenGL renderer, which the processor runs and which draws the
// whole window at every frame, and the web engine compositing with GL
// through the software renderer, as the program's start chooses
// (bench::checkDrawingPath). Goal: ours p50 <= 1.5 x bare, the whole span.
// Printed apart: how often the first batch had to wait for the results, and
// the window's frames drawn in each side's span with the time their drawing
// took (bench::FrameCost). The page's fill below the view, after the timed
// first batch, ends before the next run of either side.
// Needs a display (scripts/bench runs it under Xvfb).
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/TabBench.h"
#include "core/FavoriteRecords.h"
#include "core/LocationInfo.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "tabs/TabStatus.h"
#include "tests/tabs/NumberedBook.h"
#include "urls/UrlCreatorImpl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>
#include <random>

namespace {

using bench::waitFor;

namespace nb = tarnolix::test::numbered;
using C = TarnolixConstants;

constexpr int kFavorites = 2000;

constexpr int kRounds = 20;

std::atomic<int> g_waited{0};
std::atomic<int> g_batches{0};
QtMessageHandler g_previous = nullptr;

// When the page's first ask for items found no results yet, and how long
// its last wait took: from that ask to its batch.
QElapsedTimer g_clock;
qint64 g_waitStartNs = -1;
double g_lastWaitMs = 0;

void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("ERROR 0x58413555")) {
        ++g_waited;
        g_waitStartNs = g_clock.nsecsElapsed();
    } else if (text == QLatin1String("appendFavorite: append 20 items")) {
        ++g_batches;
        if (g_waitStartNs >= 0)
            g_lastWaitMs = double(g_clock.nsecsElapsed() - g_waitStartNs) / 1e6;
        g_waitStartNs = -1;
    }
    if (type != QtDebugMsg && g_previous)
        g_previous(type, context, text);
}

void insertFavorites(TarnolixDB& db)
{
    nb::insertNumberedBooks(db, false);
    const std::vector<nb::Numbered> sections = nb::numberedSections();
    std::vector<std::shared_ptr<FavoriteFolder>> folders;
    for (int top = 0; top < 10; ++top) {
        auto parent = std::make_shared<FavoriteFolder>();
        parent->setUuid(QUuid::createUuid());
        parent->setName(QStringLiteral("Папка %1").arg(top + 1));
        folders.push_back(parent);
        for (int child = 0; child < 9; ++child) {
            auto folder = std::make_shared<FavoriteFolder>();
            folder->setUuid(QUuid::createUuid());
            folder->setParentUuid(parent->uuid());
            folder->setName(QStringLiteral("Папка %1.%2").arg(top + 1).arg(child + 1));
            folders.push_back(folder);
        }
    }
    db.insertFavoriteCatalogs(folders);
    std::mt19937 random(11);
    std::vector<TarnolixDB::FavoritePtr> rows;
    for (int i = 0; i < kFavorites; ++i) {
        const nb::Numbered& at = sections[std::size_t(1 + random() % (sections.size() - 1))];
        auto f = std::make_shared<Favorite>();
        f->setUuid(QUuid::createUuid());
        f->setCatalogUuid(folders[std::size_t(i % 100)]->uuid());
        f->setBookId(nb::kBookId);
        f->setLanguage(C::Russian);
        for (SelectedPosition* p : {&f->startSelectedPosition(), &f->endSelectedPosition()}) {
            p->setSectionCode(at.code);
            p->setSectionSlug(at.slug);
            p->setSectionIndex(1);
        }
        f->setTitle(QStringLiteral("Избранное %1").arg(i));
        f->setFavoriteText(QStringLiteral("Река течёт к морю, и каждый стих — как камень на её берегу. ")
                               .repeated(1 + int(random() % 6)));
        if (i % 3 == 0)
            f->setNote(QStringLiteral("Заметка о стихе %1").arg(at.code));
        f->setTimeOfChange(1700000000000 + i);
        rows.push_back(f);
    }
    db.insertFavorites(rows);
}

// The bare side's work: the reads and the items' HTML, as one script that
// appends them to the shorter column each.
QString bareScript(TarnolixDB& db)
{
    QStringList items;
    QSqlQuery folders(db.sqlDatabase());
    folders.setForwardOnly(true);
    folders.prepare(QStringLiteral("SELECT uuid, name FROM FavoritesCatalog WHERE parentUuid IS NULL"));
    folders.exec();
    while (folders.next() && items.size() < 20)
        items << QStringLiteral("<div id=\"favoriteFolder-%1\" class=\"favorite-item\"><div class=\"favorite-item-ref-block\">"
                                "<a class=\"favorite-item-name\" href=\"#\">%2</a></div></div>")
                     .arg(folders.value(0).toString(), folders.value(1).toString().toHtmlEscaped());
    QSqlQuery favorites(db.sqlDatabase());
    favorites.setForwardOnly(true);
    favorites.prepare(QStringLiteral(
        "SELECT uuid, title, note, favoriteText, bookId, startSectionCode FROM Favorites ORDER BY rowid DESC"));
    favorites.exec();
    struct Row
    {
        QString uuid, title, note, text, code;
        int bookId = 0;
    };
    std::vector<Row> rows;
    while (favorites.next())
        rows.push_back({favorites.value(0).toString(), favorites.value(1).toString(), favorites.value(2).toString(),
                        favorites.value(3).toString(), favorites.value(5).toString(), favorites.value(4).toInt()});
    for (std::size_t i = 0; i < rows.size() && items.size() < 20; ++i) {
        const Row& row = rows[i];
        const QString book = db.selectBookInfo(row.bookId, C::Russian)->name;
        const QString section = db.selectBookSection(row.code, C::Russian).first->name;
        QString html = QStringLiteral("<div id=\"favorite-%1\" class=\"favorite-item\"><div class=\"favorite-item-ref-block\">"
                                      "<a class=\"favorite-item-ref\" href=\"#\">%2</a></div>"
                                      "<div class=\"favorite-item-path-block\"><span class=\"favorite-item-path\">%3 • %4</span></div>"
                                      "<div class=\"favorite-item-text-block\">%5</div>")
                           .arg(row.uuid, row.title.toHtmlEscaped(), book.toHtmlEscaped(), section.toHtmlEscaped(),
                                row.text.left(800).toHtmlEscaped());
        if (!row.note.isEmpty())
            html += QStringLiteral("<div class=\"favorite-item-divider\"></div><div class=\"favorite-item-note\">"
                                   "<div class=\"favorite-item-note-text\">%1</div></div>")
                        .arg(row.note.left(150).toHtmlEscaped());
        items << html + QStringLiteral("</div>");
    }
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact);
    return QStringLiteral("(function () { var l = document.getElementById('favorite-column-1');"
                          " var r = document.getElementById('favorite-column-2');")
        + QStringLiteral(" var items = ") + QString::fromUtf8(json)
        + QStringLiteral("; items.forEach(function (h) { var t = document.createElement('template'); t.innerHTML = h;"
                         " (l.offsetHeight <= r.offsetHeight ? l : r).appendChild(t.content.firstChild); });"
                         " return document.querySelectorAll('.favorite-item').length; })()");
}

void print(const char* what, const std::vector<double>& times)
{
    bench::printTimes(what, times, 60);
}

int run(Tarnolix& app)
{
    bench::openBenchAccount(app);
    const auto db = currentDatabase();
    insertFavorites(*db);

    auto engine = createQmlEngine(app);
    engine->load(QUrl::fromLocalFile(QStringLiteral(TARNOLIX_BENCH_SOURCE_DIR "/OpenBookTabBench.qml")));
    auto* root = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().last());
    if (!root) {
        std::fprintf(stderr, "the bench window did not load\n");
        return 1;
    }
    root->show();
    bench::checkDrawingPath(root);
    bench::FrameCost frames(root);
    auto* tabs = root->property("tabs").value<QQuickItem*>();
    auto currentTab = [&] { return tabs->property("currentTab").value<QQuickItem*>(); };
    auto* bare = root->property("bare").value<QQuickItem*>();
    auto* bareStatus = root->property("bareStatus").value<TabStatus*>();
    if (!waitFor([&] { return currentTab() && !currentTab()->property("webView").value<QQuickItem*>()->property("loading").toBool(); })) {
        std::fprintf(stderr, "no tab\n");
        return 1;
    }
    TabStatus* tab = currentTab()->property("status").value<TabStatus*>();
    QQuickItem* view = currentTab()->property("webView").value<QQuickItem*>();
    QObject* content = currentTab()->property("presentationContent").value<QObject*>();

    // Scripts and their answers, both sides.
    auto runIn = [&](const char* function, const QString& script) { return bench::runScriptIn(root, function, script); };
    auto painted = [&] { return bench::painted(root); };

    // The bare page: a page of our scheme with the two columns.
    bare->setProperty("url", QUrl(QStringLiteral("tarnolix://newtab.ru?tabId=%1").arg(bareStatus->id())));
    if (!waitFor([&] { return !bare->property("loading").toBool() && bare->property("loadProgress").toInt() == 100; })) {
        std::fprintf(stderr, "the bare page did not load\n");
        return 1;
    }
    const QString columns = QStringLiteral(
        "document.getElementById('page').innerHTML = '<div class=\"favorite-content\">"
        "<div id=\"favorite-column-1\" class=\"favorite-column-left\"></div>"
        "<div id=\"favorite-column-2\" class=\"favorite-column-right\"></div></div>'; showPage()");

    g_clock.start();
    g_previous = qInstallMessageHandler(countingHandler);
    std::vector<double> ours;
    std::vector<double> bareTimes;
    int waitedRounds = 0;
    // Ours' times and waits by the side that went first in the round.
    std::vector<double> oursFirst, oursSecond, waits;
    // The window's frames in each span and their drawing time.
    std::vector<double> oursFrames, oursDrawing, bareFrames, bareDrawing;
    int waitedFirst = 0;
    // Each side goes first in every other round: the second finds what the
    // first read in the caches, and the web engine's processes warmed.
    for (int round = 0; round < kRounds + 2; ++round) {
        double oursMs = 0;
        double bareMs = 0;
        bool waited = false;
        double waitMs = 0;
        int oursFrameCount = 0, bareFrameCount = 0;
        double oursDrawingMs = 0, bareDrawingMs = 0;
        const auto runOurs = [&] {
            // From a shown new-tab page.
            if (!bench::openNewTabPage(tab, view))
                return false;
            const int waitedBefore = g_waited;
            const int batchesBefore = g_batches;
            QElapsedTimer timer;
            frames.reset();
            timer.start();
            QMetaObject::invokeMethod(tab, "openAllFavorites");
            if (!waitFor([&] { return g_batches > batchesBefore && content->property("activeScriptCount").toInt() == 0; })
                || !painted()) {
                std::fprintf(stderr, "the favorites did not show\n");
                return false;
            }
            oursMs = timer.nsecsElapsed() / 1e6;
            oursFrameCount = frames.frames();
            oursDrawingMs = frames.drawingMs();
            waited = g_waited > waitedBefore;
            waitMs = waited ? g_lastWaitMs : 0;
            // The page goes on filling below the view, a batch every 100 ms:
            // the next run, either side's, starts once it has ended.
            int batches = g_batches;
            QElapsedTimer quiet;
            quiet.start();
            if (!waitFor([&] {
                    if (g_batches != batches || content->property("activeScriptCount").toInt() != 0) {
                        batches = g_batches;
                        quiet.start();
                    }
                    return quiet.elapsed() > 300;
                })) {
                std::fprintf(stderr, "the favorites page did not settle\n");
                return false;
            }
            return true;
        };
        // Bare: a page of our scheme loaded anew while the items are read,
        // then the columns and the items by one script.
        const auto runBare = [&] {
            QElapsedTimer timer;
            frames.reset();
            timer.start();
            QMetaObject::invokeMethod(bare, "reload");
            const QString script = columns + QStringLiteral(";\n") + bareScript(*db);
            waitFor([&] { return bare->property("loading").toBool(); }, 2000);
            if (!waitFor([&] { return !bare->property("loading").toBool(); }) || !runIn("runInBare", script)
                || !painted()) {
                std::fprintf(stderr, "the bare page did not take the items\n");
                return false;
            }
            bareMs = timer.nsecsElapsed() / 1e6;
            bareFrameCount = frames.frames();
            bareDrawingMs = frames.drawingMs();
            return true;
        };
        const bool done = round % 2 == 0 ? runOurs() && runBare() : runBare() && runOurs();
        if (!done)
            return 1;
        if (round >= 2) {
            ours.push_back(oursMs);
            bareTimes.push_back(bareMs);
            (round % 2 == 0 ? oursFirst : oursSecond).push_back(oursMs);
            waits.push_back(waitMs);
            oursFrames.push_back(oursFrameCount);
            oursDrawing.push_back(oursDrawingMs);
            bareFrames.push_back(bareFrameCount);
            bareDrawing.push_back(bareDrawingMs);
            if (waited) {
                ++waitedRounds;
                if (round % 2 == 0)
                    ++waitedFirst;
            }
        }
    }
    qInstallMessageHandler(g_previous);

    print("all favorites in the tab, first 20 items laid out, painted:", ours);
    print("bare: page loaded, one read, 20 items by one script, painted:", bareTimes);
    const bench::Percentiles a = bench::percentiles(ours);
    const bench::Percentiles b = bench::percentiles(bareTimes);
    std::printf("ratio p50 %s, p90 %.2fx\n", bench::ratioAtMost(a.p50, b.p50, 1.5).c_str(), bench::ratio(a.p90, b.p90));
    std::printf("the first batch waited for the results in %d of %zu rounds\n", waitedRounds, ours.size());
    print("  of ours: the first batch's wait for the results (0 if none):", waits);
    std::printf("ours when it went first: p50 %.2f ms, waited in %d of %zu; after the bare side: p50 %.2f ms, waited in "
                "%d of %zu\n",
                bench::percentiles(oursFirst).p50, waitedFirst, oursFirst.size(), bench::percentiles(oursSecond).p50,
                waitedRounds - waitedFirst, oursSecond.size());

    bench::printFrameCosts(oursFrames, oursDrawing, bareFrames, bareDrawing);

    engine.reset();
    app.setTabControl(nullptr);
    app.setMainWindowDPCalculate(nullptr);
    return bench::goalsExitStatus();
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runInProgram(argc, argv, run);
}
