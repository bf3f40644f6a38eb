// An open book in a real tab, beside a bare web view with the same page
// shell (its own scheme handler, no page logic), interleaved in one run:
// - the next section: the reader at the end of the shown run scrolls there,
//   the page logic serves the next section (read, unpacked, its HTML made
//   and escaped) and appends it, timed until the web view reports the
//   taller page; the bare view, showing the same sections, takes the same
//   jump (from as far above its end as the tab was) and, when its scroll
//   position changes, reads and unpacks the same section, puts it into
//   paragraph markup escaped for a script and appends it. Both views are
//   settled (quiet for 250 ms) before either side's step; each side steps
//   first in every other round. Goal: <= 1.2x bare.
// - opening the book from a loaded new-tab page as the catalogue does (the
//   book's URL in the tab), from the click until its first sections are laid
//   out and painted; the bare side is the least that needs: from a loaded
//   new-tab page of its own, shown as the tab shows its own (as tall), the
//   navigation to the same page shell (the
//   book's address), started by the page as the tab's is, while the same
//   sections (those the tab held when its page was laid out) are read and
//   unpacked from the library file and their texts put into paragraph markup
//   escaped for a script, then their HTML appended by one script once the
//   page has loaded, until it lays out and paints. Goal: <= 1.5x bare. Printed apart: each
//   side's navigation (to the page's load finished) and the rest; the time
//   until the tab shows the page, after the content view's show delay
//   (which the bare view has not); the next section appended after the
//   opening. Each side opens first in every other round.
// p50 and p90 of each side and their ratio are printed. Needs a display
// (scripts/bench runs it under Xvfb).
//
//   bench_openbooktab [--rounds N] [--open-rounds N]
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/SectionLibrary.h"
#include "bench/TabBench.h"
#include "core/LocationInfo.h"
#include "core/Settings.h"
#include "database/DatabasePool.h"
#include "pages/BookSectionItem.h"
#include "pages/HTMLCreator.h"
#include "tabs/OpenBookStatus.h"
#include "tabs/PageStatus.h"
#include "tabs/TabStatus.h"
#include "tests/tabs/NumberedBook.h"
#include "urls/UrlCreator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using bench::waitFor;

namespace nb = tarnolix::test::numbered;
using C = TarnolixConstants;

constexpr int kBookId = 130;
constexpr int kSections = 1500;
// Rounds of each part; "--rounds N" and "--open-rounds N" change them.
int g_rounds = 25;
int g_openRounds = 16;

// A long book: verses of the numbered fixture's text, 1500 sections.
void insertLongBook(TarnolixDB& db)
{
    std::vector<nb::Numbered> rows;
    for (int s = 1; static_cast<int>(rows.size()) < kSections; ++s) {
        for (int v = 1; v <= 50 && static_cast<int>(rows.size()) < kSections; ++v)
            rows.push_back({QStringLiteral("b%1v%2").arg(s).arg(v), QString(),
                            QStringLiteral("song-%1.verse-%2").arg(s).arg(v), s, 1, v});
    }
    db.deleteBook(kBookId);
    BookBase base;
    base.id = kBookId;
    base.slug = QStringLiteral("dolgaya-reka");
    base.name = QStringLiteral("Dolgaya reka");
    base.languages = {C::Russian};
    db.insertBookBase(base);
    nb::insertEdition(db, kBookId, C::Russian, QStringLiteral("Долгая река"), QStringLiteral("Долгая"), QString(),
                      rows, QString(), true);
}

// Runs `script` in the tab or the bare view and waits for its answer.
class Driver
{
public:
    explicit Driver(QQuickWindow* root)
        : m_root(root)
    {
    }

    bool run(const char* function, const QString& script)
    {
        const int before = m_root->property("answers").toInt();
        QMetaObject::invokeMethod(m_root, function, Q_ARG(QVariant, script));
        return waitFor([&] { return m_root->property("answers").toInt() > before; });
    }

    // Waits until `shown` holds, then for the next frame the window draws.
    bool painted(const std::function<bool()>& shown)
    {
        if (!waitFor(shown))
            return false;
        bool swapped = false;
        const auto connection = QObject::connect(m_root, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        m_root->update();
        const bool done = waitFor([&] { return swapped; });
        QObject::disconnect(connection);
        return done;
    }

private:
    QQuickWindow* m_root;
};

void print(const char* what, const std::vector<double>& times)
{
    bench::printTimes(what, times, 52);
}

// The p50 ratio beside its goal (none when `goal` is 0), counted.
void printRatio(double goal, const std::vector<double>& ours, const std::vector<double>& bare)
{
    const bench::Percentiles a = bench::percentiles(ours);
    const bench::Percentiles b = bench::percentiles(bare);
    if (goal > 0)
        std::printf("ratio p50 %s, p90 %.2fx\n\n", bench::ratioAtMost(a.p50, b.p50, goal).c_str(),
                    bench::ratio(a.p90, b.p90));
    else
        std::printf("ratio p50 %.2fx, p90 %.2fx (no goal)\n\n", bench::ratio(a.p50, b.p50), bench::ratio(a.p90, b.p90));
}

// What a bare reader must make of a section it has read to put it into a
// page: its title and texts in paragraph markup, escaped for a script's
// double-quoted string.
QString bareSectionHtml(const QString& code, const QString& title, const bench::Pieces& pieces)
{
    QString html = QStringLiteral("<div class=\"section\" id=\"") + code + QStringLiteral("\"><h2>")
                 + title.toHtmlEscaped() + QStringLiteral("</h2>");
    for (const QString& text : pieces.texts)
        html += QStringLiteral("<p>") + text + QStringLiteral("</p>");
    html += QStringLiteral("</div>");
    QString escaped;
    escaped.reserve(html.size() + html.size() / 16);
    for (const QChar c : html) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '"': escaped += QLatin1String("\\\""); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        case 0x2028: escaped += QLatin1String("\\u2028"); break;
        case 0x2029: escaped += QLatin1String("\\u2029"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The bare view's next section, asked for by the bench window's QML when
// the view scrolls: read and unpacked from the library file and put into
// paragraph markup escaped for a script, the work a bare reader does for
// it; the page takes the program's HTML of that section, made beforehand,
// so that both pages lay out the same.
class BareSections : public QObject
{
    Q_OBJECT
public:
    BareSections(bench::BareReader& reader, const std::vector<std::shared_ptr<BookSection>>& sections,
                 const std::function<QString(std::size_t)>& programHtml)
        : m_reader(reader)
        , m_sections(sections)
        , m_programHtml(programHtml)
    {
    }

    // The section `index` made ready to go in (its program HTML now made).
    void prepare(std::size_t index)
    {
        m_prepared = m_programHtml(index);
        m_index = index;
    }

    Q_INVOKABLE QString take()
    {
        QString title;
        bench::Pieces pieces;
        if (m_index >= m_sections.size() || !m_reader.read(m_sections[m_index]->code, title, pieces)) {
            std::fprintf(stderr, "the bare read failed\n");
            return QString();
        }
        m_made = bareSectionHtml(m_sections[m_index]->code, title, pieces);
        return m_made.isEmpty() ? QString() : m_prepared;
    }

private:
    bench::BareReader& m_reader;
    const std::vector<std::shared_ptr<BookSection>>& m_sections;
    std::function<QString(std::size_t)> m_programHtml;
    std::size_t m_index = 0;
    QString m_prepared;
    QString m_made;
};

int run(Tarnolix& app)
{
    bench::openBenchAccount(app);
    const auto db = currentDatabase();
    insertLongBook(*db);
    const auto info = db->selectBookInfo(kBookId, C::Russian);
    const auto sections = db->selectBookSections(kBookId, C::Russian);
    bench::BareReader reader(app.locationInfo()->databasePath(), app.cipherKeyPair());

    auto engine = createQmlEngine(app);
    engine->load(QUrl::fromLocalFile(QStringLiteral(TARNOLIX_BENCH_SOURCE_DIR "/OpenBookTabBench.qml")));
    auto* root = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().last());
    if (!root) {
        std::fprintf(stderr, "the bench window did not load\n");
        return 1;
    }
    root->show();
    Driver driver(root);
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
    auto openedCount = [&] { return root->property("opened").toList().size(); };
    auto lastOpened = [&] { return root->property("opened").toList().value(openedCount() - 1).toBool(); };

    // The catalogue's road to a book it shows: the book's URL in the tab.
    const QString url = QStringLiteral("tarnolix://openbook.ru/Book-%1?catalogTab=Names&tabId=%2").arg(kBookId);
    const QUrl bookUrl(url.arg(tab->id()));
    QMetaObject::invokeMethod(currentTab(), "openUrl", Q_ARG(QVariant, bookUrl));
    bare->setProperty("url", QUrl(url.arg(bareStatus->id())));
    if (!waitFor([&] { return openedCount() > 0; }) ||
        !waitFor([&] { return !bare->property("loading").toBool() && bare->property("loadProgress").toInt() == 100; })) {
        std::fprintf(stderr, "the book did not open\n");
        return 1;
    }
    auto page = [&] { return qobject_cast<OpenBookStatus*>(tab->pageStatus()); };
    // Quiet for 250 ms: no refill due, no navigation, no script queued.
    auto settled = [&] {
        QElapsedTimer quiet;
        return waitFor([&] {
            QObject* logic = tab->pageLogic();
            const bool idle = logic && !logic->property("timerAddContentIsNeed").toBool() &&
                              !logic->property("ignoreScroll").toBool() &&
                              content->property("activeScriptCount").toInt() == 0;
            if (!idle || !quiet.isValid()) {
                quiet.start();
                return false;
            }
            return quiet.elapsed() > 250;
        });
    };
    const auto creator = PageStatus::htmlCreator();
    auto sectionHtml = [&](std::size_t i) {
        const BookSectionItem item{sections[i], db->selectBookPart(sections[i]->code, C::Russian), i};
        return PageStatus::escapeJS(creator->getBookSections(info, item, nullptr));
    };
    const QString toEnd = QStringLiteral("window.scrollTo(0, document.scrollingElement.scrollHeight)");
    auto heightOf = [](QQuickItem* v) { return v->property("contentsSize").toSizeF().height(); };
    driver.run("runInBare", QStringLiteral("showPage()"));

    auto scrollOf = [](QQuickItem* v) { return v->property("scrollPosition").toPointF().y(); };
    // How far above its end a view's bottom stands.
    auto aboveEnd = [&](QQuickItem* v) { return heightOf(v) - scrollOf(v) - v->height(); };

    // The bare view stands as far above its end as the tab stood.
    auto bareStandAbove = [&](double distance) {
        const double from = std::max(0.0, heightOf(bare) - bare->height() - distance);
        driver.run("runInBare", QStringLiteral("window.scrollTo(0, %1); true").arg(from));
        return waitFor([&] { return std::abs(scrollOf(bare) - from) < 1; });
    };
    // The bare view quiet: no size or scroll change for 250 ms, then a frame.
    auto bareSettled = [&] {
        QElapsedTimer quiet;
        double height = -1;
        double scroll = -1;
        return waitFor([&] {
            if (heightOf(bare) != height || scrollOf(bare) != scroll || !quiet.isValid()) {
                height = heightOf(bare);
                scroll = scrollOf(bare);
                quiet.start();
                return false;
            }
            return quiet.elapsed() > 250;
        }) && driver.painted([] { return true; });
    };
    // The bare view's side of one step, to its end: when the view scrolls,
    // the next section is read, unpacked and put into markup, then appended
    // by script (the QML window's handler), as the page logic does without
    // its queue.
    BareSections bareSections(reader, sections, sectionHtml);
    root->setProperty("bareSections", QVariant::fromValue<QObject*>(&bareSections));
    auto bareNext = [&](std::size_t index, double& ms) {
        bareSections.prepare(index);
        root->setProperty("bareSectionDue", true);
        const double height = heightOf(bare);
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(root, "runInBare", Q_ARG(QVariant, toEnd));
        if (!waitFor([&] { return heightOf(bare) > height; }))
            return false;
        ms = timer.nsecsElapsed() / 1e6;
        return true;
    };
    // The tab's side: to the end of the run; the logic appends the next
    // section. `distance`: how far above the end the tab stood.
    auto tabNext = [&](double& ms, double& distance) {
        const double height = heightOf(view);
        distance = aboveEnd(view);
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(root, "runInTab", Q_ARG(QVariant, toEnd));
        if (!waitFor([&] { return heightOf(view) > height; }))
            return false;
        ms = timer.nsecsElapsed() / 1e6;
        return true;
    };

    // ---- The next section, in the open book.
    // Each step starts with both views settled: the tab's logic quiet, the
    // bare view showing the tab's sections, standing as far above its end,
    // and unchanged for 250 ms; after the first side's step, that side
    // settles before the other steps.
    std::vector<double> ours;
    std::vector<double> bareTimes;
    std::vector<double> oursFirst, bareFirst;
    std::size_t bareShown = 0;
    for (int round = 0; round < g_rounds; ++round) {
        if (!settled()) {
            std::fprintf(stderr, "the tab did not settle\n");
            return 1;
        }
        const std::size_t last = page()->bookMngr().lastShownIndex();
        if (last + 2 >= sections.size())
            break;
        const double distance = aboveEnd(view);
        QString catchUp;
        for (; bareShown <= last; ++bareShown)
            catchUp += QStringLiteral("appendSection(\"%1\");\n").arg(sectionHtml(bareShown));
        if ((!catchUp.isEmpty() && !driver.run("runInBare", catchUp + QStringLiteral("true")))
            || !bareStandAbove(distance) || !bareSettled()) {
            std::fprintf(stderr, "the bare view did not settle\n");
            return 1;
        }
        double oursMs = 0;
        double bareMs = 0;
        const auto runOurs = [&] {
            double stood = 0;
            if (!tabNext(oursMs, stood)) {
                std::fprintf(stderr, "no section came in the tab\n");
                return false;
            }
            return true;
        };
        const auto runBare = [&] {
            if (!bareNext(bareShown++, bareMs)) {
                std::fprintf(stderr, "no section came in the bare view\n");
                return false;
            }
            return true;
        };
        const bool done = round % 2 == 0 ? runOurs() && settled() && runBare()
                                         : runBare() && bareSettled() && runOurs();
        if (!done)
            return 1;
        ours.push_back(oursMs);
        bareTimes.push_back(bareMs);
        (round % 2 == 0 ? oursFirst : bareFirst).push_back(round % 2 == 0 ? oursMs : bareMs);
    }
    print("next section shown in the tab (page logic):", ours);
    print("bare web view: the same section read, made, appended:", bareTimes);
    printRatio(1.2, ours, bareTimes);
    std::printf("  p50 of each side when it stepped first: ours %.2f ms, bare %.2f ms\n\n",
                bench::percentiles(oursFirst).p50, bench::percentiles(bareFirst).p50);

    // ---- Opening the book to its first sections painted, then the next one.
    // The bare view opens with the sections the tab held when its page was
    // first laid out (the tab's last opening's, the same each time), and
    // steps on from the sections the tab showed once settled, from as far
    // above its end.
    struct Opened
    {
        std::size_t laidFirst = 0;
        std::size_t laidLast = 0;
        std::size_t first = 0;
        std::size_t last = 0;
        double distance = 0;
    } shown;
    const double zoom = app.webviewZoomFactor();
    const QString newTabLayout =
        QStringLiteral("document.body.style.zoom = 1; document.body.style.setProperty('--new-tab-text-size', '%1px');"
                       " document.body.style.setProperty('--new-tab-title-size', '%2px');"
                       " document.body.classList.add('new-tab-page');"
                       " document.body.classList.toggle('compact-layout', %3);"
                       " document.body.classList.toggle('extreme-zoom', %4);")
            .arg(14 * zoom)
            .arg(20 * zoom)
            .arg(bare->width() / zoom <= 720 ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(zoom >= 4 ? QStringLiteral("true") : QStringLiteral("false"));
    const QUrl bareNewTab(QStringLiteral("tarnolix://newtab.ru?tabId=%1").arg(bareStatus->id()));
    const QUrl bareBookUrl(url.arg(bareStatus->id()));
    std::vector<double> opens, reported, navigations, afterLoads, tallAfterLoads, nexts;
    std::vector<double> sectionCounts, tabHeightsBefore, bareHeightsBefore;
    // The tab's view's height on its new-tab page.
    double newTabViewHeight = 0;
    std::vector<double> reads, bareWholes, bareNavigations, bareAfterLoads, bareAnswers, bareTallAfterLoads, bareNexts;
    const auto oursOpen = [&] {
        // From the new-tab page, as a reader coming to the catalogue.
        const int before = openedCount();
        // The new-tab page loaded and shown: the book's load must not start
        // by cancelling the new tab's.
        QMetaObject::invokeMethod(tab, "openBasePage");
        waitFor([&] { return view->property("loading").toBool(); }, 2000);
        if (!waitFor([&] { return tab->pageStatusType() == UrlCreator::NewTab && !view->property("loading").toBool() &&
                                  view->property("url").toUrl().host().startsWith(QLatin1String("newtab")) &&
                                  view->opacity() == 1.0; })) {
            std::fprintf(stderr, "the new-tab page did not show\n");
            return false;
        }
        const int loadsBefore = root->property("tabLoads").toInt();
        const int sizesBefore = root->property("tabSizeChanges").toInt();
        tabHeightsBefore.push_back(heightOf(view));
        newTabViewHeight = view->height();
        QElapsedTimer timer;
        timer.start();
        double loadedMs = -1;
        double tallMs = -1;
        QMetaObject::invokeMethod(currentTab(), "openUrl", Q_ARG(QVariant, bookUrl));
        // The book's page loaded (noted within the wait's 1 ms tick) and its
        // sections laid out (the page is taller than the view), then painted
        // with the next frame.
        if (!driver.painted([&] {
                const bool loaded = root->property("tabLoads").toInt() > loadsBefore
                                    && view->property("url").toUrl().host().startsWith(QLatin1String("openbook"))
                                    && !view->property("loading").toBool();
                if (loaded && loadedMs < 0)
                    loadedMs = timer.nsecsElapsed() / 1e6;
                // The book's page has reported its own size: the new-tab
                // page's may still stand until then.
                if (!loaded || root->property("tabSizeChanges").toInt() == sizesBefore
                    || heightOf(view) <= view->height() || !page())
                    return false;
                tallMs = timer.nsecsElapsed() / 1e6;
                shown.laidFirst = page()->bookMngr().firstShownIndex();
                shown.laidLast = page()->bookMngr().lastShownIndex();
                return true;
            })) {
            std::fprintf(stderr, "the book's sections did not lay out\n");
            return false;
        }
        const double laidOutMs = timer.nsecsElapsed() / 1e6;
        // The opening reports its end once it has committed the section in view.
        if (!waitFor([&] { return openedCount() > before; }) || !lastOpened()) {
            std::fprintf(stderr, "the book did not open in the tab\n");
            return false;
        }
        // The view shows the page when the content view's 100 ms show timer,
        // started when the load finished, has run.
        if (!driver.painted([&] { return !view->property("loading").toBool() && view->opacity() == 1.0; })) {
            std::fprintf(stderr, "the book did not show in the tab\n");
            return false;
        }
        const double openMs = timer.nsecsElapsed() / 1e6;
        if (!settled()) {
            std::fprintf(stderr, "the tab did not settle\n");
            return false;
        }
        shown.first = page()->bookMngr().firstShownIndex();
        shown.last = page()->bookMngr().lastShownIndex();
        double nextMs = 0;
        if (!tabNext(nextMs, shown.distance)) {
            std::fprintf(stderr, "no section came in the tab\n");
            return false;
        }
        reported.push_back(laidOutMs);
        navigations.push_back(loadedMs);
        afterLoads.push_back(laidOutMs - loadedMs);
        tallAfterLoads.push_back(tallMs - loadedMs);
        opens.push_back(openMs);
        nexts.push_back(nextMs);
        return true;
    };
    // Bare: from its own new-tab page, the book's page shell navigated to
    // while the same sections are read, unpacked and put into markup, then
    // their HTML appended by one script once it has loaded, until laid out
    // and painted; then the same next step.
    const auto bareOpen = [&] {
        // As tall as the tab's view on its new-tab page, until the click.
        root->setProperty("bareHeight", newTabViewHeight);
        const int newTabLoads = root->property("bareLoads").toInt();
        const int newTabSizes = root->property("bareSizeChanges").toInt();
        bare->setProperty("url", bareNewTab);
        if (!waitFor([&] { return root->property("bareLoads").toInt() > newTabLoads && !bare->property("loading").toBool(); })) {
            std::fprintf(stderr, "the bare new-tab page did not load\n");
            return false;
        }
        // Shown as the tab's content view shows its new-tab page (its
        // layout for the view's width and the reader's zoom, then shown),
        // laid out and drawn: the opening starts from a page as tall as
        // the tab's.
        if (!driver.run("runInBare", newTabLayout + QStringLiteral("showPage(); true"))
            || !driver.painted([&] {
                   return root->property("bareSizeChanges").toInt() > newTabSizes && heightOf(bare) > 0;
               })) {
            std::fprintf(stderr, "the bare new-tab page did not show\n");
            return false;
        }
        QString script;
        for (std::size_t i = shown.laidFirst; i <= shown.laidLast; ++i)
            script += QStringLiteral("appendSection(\"%1\");\n").arg(sectionHtml(i));
        const int loadsBefore = root->property("bareLoads").toInt();
        const int sizesBefore = root->property("bareSizeChanges").toInt();
        bareHeightsBefore.push_back(heightOf(bare));
        // Started by the page, as the tab's view starts it: a navigation set
        // on the view moves to a new renderer when the host changes, one the
        // page starts stays in its renderer.
        const QString assign = QStringLiteral("location.assign(\"%1\"); true").arg(bareBookUrl.toString(QUrl::FullyEncoded));
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(root, "runInBare", Q_ARG(QVariant, assign));
        // The book's page in a view as tall as the tab's under the book's
        // bar: the tab's view shrinks likewise in its opening.
        root->setProperty("bareHeight", 0);
        QString title;
        bench::Pieces pieces;
        QString made;
        for (std::size_t i = shown.laidFirst; i <= shown.laidLast; ++i) {
            if (!reader.read(sections[i]->code, title, pieces)) {
                std::fprintf(stderr, "the bare read failed\n");
                return false;
            }
            made += bareSectionHtml(sections[i]->code, title, pieces);
        }
        const double readMs = timer.nsecsElapsed() / 1e6;
        if (made.isEmpty()) {
            std::fprintf(stderr, "the bare sections are empty\n");
            return false;
        }
        if (!waitFor([&] {
                return root->property("bareLoads").toInt() > loadsBefore
                    && bare->property("url").toUrl().host().startsWith(QLatin1String("openbook"))
                    && !bare->property("loading").toBool();
            })) {
            std::fprintf(stderr, "the bare view did not load the book's page\n");
            return false;
        }
        const double loadedMs = timer.nsecsElapsed() / 1e6;
        double answeredMs = -1;
        double tallMs = -1;
        if (!driver.run("runInBare", script + QStringLiteral("true")) || (answeredMs = timer.nsecsElapsed() / 1e6) < 0
            || !driver.painted([&] {
                   if (root->property("bareSizeChanges").toInt() == sizesBefore || heightOf(bare) <= bare->height())
                       return false;
                   tallMs = timer.nsecsElapsed() / 1e6;
                   return true;
               })) {
            std::fprintf(stderr, "the bare view did not take the sections\n");
            return false;
        }
        const double wholeMs = timer.nsecsElapsed() / 1e6;
        double bareNextMs = 0;
        // Up to the sections the tab showed once settled, as it stepped from there.
        QString catchUp;
        for (std::size_t i = shown.laidLast + 1; i <= shown.last; ++i)
            catchUp += QStringLiteral("appendSection(\"%1\");\n").arg(sectionHtml(i));
        const double heightBefore = heightOf(bare);
        if (!catchUp.isEmpty()
            && (!driver.run("runInBare", catchUp + QStringLiteral("true"))
                || !waitFor([&] { return heightOf(bare) > heightBefore; }))) {
            std::fprintf(stderr, "the bare view did not take the sections\n");
            return false;
        }
        if (!bareStandAbove(shown.distance) || !bareSettled() || !bareNext(shown.last + 1, bareNextMs)) {
            std::fprintf(stderr, "no section came in the bare view\n");
            return false;
        }
        reads.push_back(readMs);
        sectionCounts.push_back(double(shown.laidLast - shown.laidFirst + 1));
        bareWholes.push_back(wholeMs);
        bareNavigations.push_back(loadedMs);
        bareAfterLoads.push_back(wholeMs - loadedMs);
        bareAnswers.push_back(answeredMs - loadedMs);
        bareTallAfterLoads.push_back(tallMs - loadedMs);
        bareNexts.push_back(bareNextMs);
        return true;
    };
    // Ours first in the first round (the bare side opens what it opened),
    // then each side first in every other round.
    for (int round = 0; round < g_openRounds; ++round) {
        const bool done = round % 2 == 0 ? oursOpen() && bareOpen() : bareOpen() && oursOpen();
        if (!done)
            return 1;
    }
    print("book opened in the tab, from the click to its sections laid out, painted:", reported);
    print("bare: the page shell navigated to, the same sections read, appended, laid out, painted:", bareWholes);
    std::printf("the whole opening against the bare side's:\n");
    printRatio(1.5, reported, bareWholes);
    print("  ours: the navigation to the book's page, click to its load finished:", navigations);
    print("  bare: the same navigation, the sections read meanwhile:", bareNavigations);
    print("  bare: of which the sections read, unpacked, put into markup:", reads);
    std::printf("  sections the tab held when laid out, which the bare side appends: p50 %.0f\n",
                bench::percentiles(sectionCounts).p50);
    std::printf("  the new-tab page's height before the click, p50: the tab's %.0f px, the bare view's %.0f px (views "
                "%.0f px high)\n",
                bench::percentiles(tabHeightsBefore).p50, bench::percentiles(bareHeightsBefore).p50, view->height());
    print("  ours: from that load to the sections laid out, painted:", afterLoads);
    print("  bare: from that load to the sections appended, laid out, painted:", bareAfterLoads);
    printRatio(0, afterLoads, bareAfterLoads);
    print("  ours: from that load to the page's new height seen:", tallAfterLoads);
    print("  bare: from that load to the append script's answer:", bareAnswers);
    print("  bare: from that load to the page's new height seen:", bareTallAfterLoads);
    print("book shown in the tab after the content view's show delay:", opens);
    std::printf("shown to the reader, with the show delay the bare view has not:\n");
    printRatio(0, opens, bareWholes);
    print("after the opening, the next section appended in the tab:", nexts);
    print("  the same step in the bare view:", bareNexts);
    printRatio(0, nexts, bareNexts);
    engine.reset();
    app.setTabControl(nullptr);
    app.setMainWindowDPCalculate(nullptr);
    return bench::goalsExitStatus();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            g_rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--open-rounds") == 0)
            g_openRounds = std::max(1, std::atoi(argv[i + 1]));
    }
    return bench::runInProgram(argc, argv, run);
}

#include "OpenBookTabBench.moc"
