// A right click on a selection in an open book, from the click to the first
// frame painted with the page context menu shown (the engine's context menu
// request, the menu loaded on the first one, the page asked for the
// selection's position through the tab's script queue, the entries chosen
// and the menu opened at the pointer), beside a bare side in the same run:
// the same right click on a bare web view over the tab's, holding a copy of
// the same document and selection, whose request runs a bare runJavaScript of
// the position, then opens a plain menu of the same entries, to its first
// frame painted. Both
// sides stop at the first frame with the menu visible. Printed apart: the
// time from the click to the engine's request in our tab, and the menu's
// fade-in (VMenu's 100 ms) from the menu shown to its end, with the frames
// drawn meanwhile. Each side goes first in every other round.
// Goal: ours p50 <= 1.3 x bare.
// Needs a display (scripts/bench runs it under Xvfb).
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "bench/Goals.h"
#include "bench/Percentiles.h"
#include "bench/TabBench.h"
#include "core/LocationInfo.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "tabs/TabStatus.h"
#include "tests/tabs/NumberedBook.h"

#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <cstdio>

namespace {

using bench::waitFor;

namespace nb = tarnolix::test::numbered;

constexpr int kRounds = 60;

void print(const char* what, const std::vector<double>& times)
{
    bench::printTimes(what, times, 64);
}

int run(Tarnolix& app)
{
    bench::openBenchAccount(app);
    nb::insertNumberedBooks(*currentDatabase(), true);

    auto engine = createQmlEngine(app);
    engine->load(QUrl::fromLocalFile(QStringLiteral(TARNOLIX_BENCH_SOURCE_DIR "/ContextMenuBench.qml")));
    auto* root = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().last());
    if (!root) {
        std::fprintf(stderr, "the bench window did not load\n");
        return 1;
    }
    root->show();
    root->requestActivate();
    bench::checkDrawingPath(root);
    auto* tabs = root->property("tabs").value<QQuickItem*>();
    auto currentTab = [&] { return tabs->property("currentTab").value<QQuickItem*>(); };
    if (!waitFor([&] { return currentTab() && currentTab()->property("status").value<TabStatus*>()->pageStatusType() ==
                                                 UrlCreator::NewTab; })) {
        std::fprintf(stderr, "no tab\n");
        return 1;
    }
    TabStatus* tab = currentTab()->property("status").value<TabStatus*>();
    QQuickItem* view = currentTab()->property("webView").value<QQuickItem*>();
    QObject* content = currentTab()->property("presentationContent").value<QObject*>();
    QObject* plainMenu = root->property("plainMenu").value<QObject*>();

    // Scripts in the tab's page, answered through the engine.
    QJSValue call = engine->evaluate(QStringLiteral(
        "(function (view, script, done) { view.runJavaScript(script, function (r) { done.answer = r; done.ok = true }) })"));
    auto runInPage = [&](const QString& script) {
        QJSValue done = engine->newObject();
        call.call({engine->newQObject(view), script, done});
        QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
        waitFor([&] { return done.property(QStringLiteral("ok")).toBool(); });
        return done.property(QStringLiteral("answer")).toVariant();
    };

    QMetaObject::invokeMethod(currentTab(), "openUrl",
                              Q_ARG(QVariant, QUrl(QStringLiteral("tarnolix://openbook.ru/Book-%1/Section-s1c1v1?"
                                                                  "catalogTab=Names&tabId=%2")
                                                       .arg(nb::kBookId)
                                                       .arg(tab->id()))));
    if (!waitFor([&] {
            return tab->pageStatusType() == UrlCreator::OpenBook && !view->property("loading").toBool() &&
                   view->property("opacity").toDouble() == 1.0 && content->property("activeScriptCount").toInt() == 0;
        })) {
        std::fprintf(stderr, "the book did not open\n");
        return 1;
    }
    // Ten characters of the verse's first paragraph, selected; their centre.
    const QVariantMap at = runInPage(QStringLiteral(
        "(function () { var node = document.getElementById('s1c1v1'); var walker = document.createTreeWalker(node,"
        " NodeFilter.SHOW_TEXT); var text; while ((text = walker.nextNode()) && text.data.indexOf('Река') < 0) {}"
        " var from = text.data.indexOf('Река'); var range = document.createRange(); range.setStart(text, from);"
        " range.setEnd(text, from + 10); var s = getSelection(); s.removeAllRanges(); s.addRange(range);"
        " var b = range.getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; })()"))
                                 .toMap();
    if (at.isEmpty()) {
        std::fprintf(stderr, "no selection\n");
        return 1;
    }
    const QPoint point = view->mapToScene(QPointF(at.value(QStringLiteral("x")).toDouble(),
                                                  at.value(QStringLiteral("y")).toDouble()) *
                                          app.webviewZoomFactor())
                             .toPoint();
    QCursor::setPos(root->mapToGlobal(point));

    // The bare view: a copy of the tab's document with the same selection.
    QQuickItem* bareView = root->property("bare").value<QQuickItem*>();
    const QString html = runInPage(QStringLiteral("document.documentElement.outerHTML")).toString();
    QMetaObject::invokeMethod(bareView, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, tab->url()));
    auto runInBare = [&](const QString& script) {
        QJSValue done = engine->newObject();
        call.call({engine->newQObject(bareView), script, done});
        QQmlEngine::setObjectOwnership(bareView, QQmlEngine::CppOwnership);
        waitFor([&] { return done.property(QStringLiteral("ok")).toBool(); });
        return done.property(QStringLiteral("answer")).toVariant();
    };
    if (!waitFor([&] { return !bareView->property("loading").toBool() && bareView->property("loadProgress").toInt() == 100; })) {
        std::fprintf(stderr, "the bare copy did not load\n");
        return 1;
    }
    const QVariantMap bareAt = runInBare(QStringLiteral(
        "(function () { if (typeof showPage === 'function') showPage(); var p = document.getElementById('page');"
        " if (p) p.style.opacity = 1; var node = document.getElementById('s1c1v1');"
        " var walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT); var text;"
        " while ((text = walker.nextNode()) && text.data.indexOf('Река') < 0) {}"
        " var from = text.data.indexOf('Река'); var range = document.createRange(); range.setStart(text, from);"
        " range.setEnd(text, from + 10); var s = getSelection(); s.removeAllRanges(); s.addRange(range);"
        " node.scrollIntoView(); var b = range.getBoundingClientRect();"
        " return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; })()")).toMap();
    if (bareAt.isEmpty()) {
        std::fprintf(stderr, "no selection in the bare copy\n");
        return 1;
    }
    const QPoint barePoint = bareView->mapToScene(QPointF(bareAt.value(QStringLiteral("x")).toDouble(),
                                                          bareAt.value(QStringLiteral("y")).toDouble()) *
                                                  bareView->property("zoomFactor").toDouble())
                                 .toPoint();

    // Heard on the render thread.
    std::atomic<bool> swapped{false};
    std::atomic<int> framesSwapped{0};
    QObject::connect(root, &QQuickWindow::frameSwapped, root, [&] { swapped = true; ++framesSwapped; },
                     Qt::DirectConnection);
    // The first frame swapped once `shown` holds.
    auto paintedWhen = [&](const std::function<bool()>& shown) {
        if (!waitFor(shown, 10000))
            return false;
        swapped = false;
        root->update();
        return waitFor([&] { return swapped.load(); }, 10000);
    };
    QObject* ourMenu = nullptr;
    auto menuOf = [&]() -> QObject* {
        QObject* loader = content->findChild<QObject*>(QStringLiteral("contextMenuLoader"));
        QObject* item = loader ? loader->property("item").value<QObject*>() : nullptr;
        return item ? item->property("menu").value<QObject*>() : nullptr;
    };
    auto closeAndWait = [&](QObject* menu) {
        QMetaObject::invokeMethod(menu, "close");
        return waitFor([&] { return !menu->property("visible").toBool(); }, 5000);
    };

    std::vector<double> ours;
    std::vector<double> oursRequest;
    std::vector<double> oursOpened;
    std::vector<double> fades;
    std::vector<double> fadeFrames;
    std::vector<double> bare;
    // Each side goes first in every other round; the pointer is moved to
    // its side's selection before its click, outside the timed span.
    for (int round = 0; round < kRounds + 3; ++round) {
        double oursMs = 0, requestMs = 0, openedMs = 0, bareMs = 0, shownMs = -1;
        int framesAtShown = 0, framesAtOpened = 0;
        const auto runOurs = [&] {
            QCursor::setPos(root->mapToGlobal(point));
            waitFor([&] { return false; }, 30);
            QElapsedTimer timer;
            const qint64 clickedAt = QDateTime::currentMSecsSinceEpoch();
            timer.start();
            QTest::mouseClick(root, Qt::RightButton, Qt::NoModifier, point);
            if (!paintedWhen([&] {
                    ourMenu = menuOf();
                    const bool shown = ourMenu && ourMenu->property("visible").toBool();
                    if (shown && shownMs < 0) {
                        shownMs = timer.nsecsElapsed() / 1e6;
                        framesAtShown = framesSwapped;
                    }
                    return shown;
                })) {
                std::fprintf(stderr, "our menu did not show\n");
                return false;
            }
            oursMs = timer.nsecsElapsed() / 1e6;
            requestMs = double(root->property("requestArrival").toLongLong() - clickedAt);
            if (!waitFor([&] { return ourMenu->property("opened").toBool(); }, 5000)) {
                std::fprintf(stderr, "our menu's fade-in did not end\n");
                return false;
            }
            openedMs = timer.nsecsElapsed() / 1e6;
            framesAtOpened = framesSwapped;
            if (!closeAndWait(ourMenu)) {
                std::fprintf(stderr, "our menu did not close\n");
                return false;
            }
            return true;
        };
        // Bare: the same right click on the copy.
        const auto runBare = [&] {
            QCursor::setPos(root->mapToGlobal(barePoint));
            waitFor([&] { return false; }, 30);
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(root, Qt::RightButton, Qt::NoModifier, barePoint);
            if (!paintedWhen([&] { return plainMenu->property("visible").toBool(); })) {
                std::fprintf(stderr, "the plain menu did not show\n");
                return false;
            }
            bareMs = timer.nsecsElapsed() / 1e6;
            if (!closeAndWait(plainMenu)) {
                std::fprintf(stderr, "the plain menu did not close\n");
                return false;
            }
            return true;
        };
        const bool done = round % 2 == 0 ? runOurs() && runBare() : runBare() && runOurs();
        if (!done)
            return 1;
        // The first rounds load the menu and warm both sides.
        if (round >= 3) {
            ours.push_back(oursMs);
            oursRequest.push_back(requestMs);
            oursOpened.push_back(openedMs);
            fades.push_back(openedMs - shownMs);
            fadeFrames.push_back(framesAtOpened - framesAtShown);
            bare.push_back(bareMs);
        }
    }
    if (!root->property("canAddFavorite").toBool()) {
        std::fprintf(stderr, "the page did not place the selection\n");
        return 1;
    }

    print("right click on a book selection to the menu's first frame:", ours);
    print("bare: same click on a copy, runJavaScript, plain menu, first frame:", bare);
    print("printed apart: ours, click to the engine's request (1 ms steps):", oursRequest);
    print("printed apart: ours to the end of the menu's 100 ms fade-in:", oursOpened);
    print("printed apart: the fade-in, from the menu shown to its end:", fades);
    std::printf("  frames drawn in the fade-in: p50 %.0f\n", bench::percentiles(fadeFrames).p50);
    const bench::Percentiles a = bench::percentiles(ours);
    const bench::Percentiles b = bench::percentiles(bare);
    std::printf("ratio p50 %s, p90 %.2fx\n", bench::ratioAtMost(a.p50, b.p50, 1.3).c_str(), bench::ratio(a.p90, b.p90));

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
