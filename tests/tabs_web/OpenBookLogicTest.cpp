// An open book read in a real tab under Xvfb, inside the real application
// object: the first screen, wheel scrolling that adds one section at a time
// at either end while the tab's URL, section and title follow, moves inside
// the book without a page load, cancelled navigations, the reload after a
// library update, the restore after an in-book search and the loss of the
// book.
#include "app/Tarnolix.h"
#include "core/Settings.h"
#include "core/TarnolixEvents.h"
#include "database/DatabasePool.h"
#include "pages/BookSectionItem.h"
#include "pages/HTMLCreator.h"
#include "tabs/OpenBookStatus.h"
#include "tabs/PageStatus.h"
#include "tabs/TabStatus.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"
#include "tests/tabs/NumberedBook.h"
#include "tests/support/TabWindowTest.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace tarnolix::test;
using C = TarnolixConstants;
namespace nb = tarnolix::test::numbered;

// A snapshot of the open page filled by state(): the run of sections it holds and where the view
// stands in it. start and end are zero-based and inclusive, so a run reaching the end of the book
// has end equal to nb::kSectionCount - 1.
struct View
{
    int start = -1;
    int end = -1;
    double scrollY = 0;
    double scrollHeight = 0;
    double viewHeight = 0;
    QString sampled; // the section at 15% of the view
};

// The fixture drives the QML window and judges it from outside. Actions go in through invokeMethod
// or real wheel events. Results come back through lists and counters on root ("opened",
// "callbacks", "resets"), through the tab's status and through scripts run in the page. The lists
// on root only grow during a test, so a wait compares with a size taken earlier or with the total
// expected so far.
class OpenBookInTab : public TabWindowTest
{
protected:
    // The books go into the database before the window opens, and the wait for the new tab page
    // gives each test a loaded tab, whose id bookUrl() needs.
    void SetUp() override
    {
        // Sign-in sets the text key from the reader's e-mail.
        app().cipherKeyPair().setKeyFromString(QStringLiteral("reader@tarnolix.invalid"));
        nb::insertNumberedBooks(*currentDatabase(), true);
        openWindow(kOpenBookWindow);
        ASSERT_TRUE(waitUntil([&] { return loadEnded() && tab()->pageType() == UrlCreator::NewTab; },
                              20000));
    }

    // Looked up on each call instead of being kept, so a test gets the status of the tab as it is
    // at that moment, also after the page kind has changed.
    TabStatus* tab() const { return current()->property("status").value<TabStatus*>(); }
    QQuickItem* view() const { return current()->property("webView").value<QQuickItem*>(); }
    QObject* logic() const { return tab()->pageLogic(); }
    // Null while the tab shows another kind of page, because the cast fails. The tests use it only
    // after open() has succeeded.
    OpenBookStatus* book() const { return qobject_cast<OpenBookStatus*>(tab()->pageStatus()); }
    QStringList callbacks() const { return root->property("callbacks").toStringList(); }

    QUrl bookUrl(int bookId, const QString& section = QString()) const
    {
        return QUrl(QStringLiteral("tarnolix://openbook.ru/Book-%1%2?catalogTab=Names&tabId=%3")
                        .arg(bookId)
                        .arg(section.isEmpty() ? QString() : QStringLiteral("/Section-") + section)
                        .arg(tab()->id()));
    }

    // Opens the URL and waits for the opening's report.
    bool open(const QUrl& url)
    {
        // Counted before the call, so that the report of an earlier opening in the same test is
        // not taken for this one.
        const int before = root->property("opened").toList().size();
        QMetaObject::invokeMethod(current(), "openUrl", Q_ARG(QVariant, url));
        if (!waitUntil([&] { return root->property("opened").toList().size() > before; }, 20000))
            return false;
        // A report only says that the opening ended. Its value must also be true, and the page
        // must then come to rest, which may take up to another 15 seconds.
        return root->property("opened").toList().last().toBool() && settled();
    }

    // No navigation or script pending, the refill done and the view still
    // for 300 ms.
    bool settled(int timeoutMs = 15000)
    {
        QObject* content = current()->property("presentationContent").value<QObject*>();
        QElapsedTimer quiet;
        // The clock is not started here. The first poll therefore finds it invalid, starts it and
        // returns false, so even a page already at rest is watched for the full 300 ms.
        QPointF last(-1, -1);
        return waitUntil([&] {
            const QPointF position = view()->property("scrollPosition").toPointF();
            // All three must hold in the same poll: scroll events are being heeded again, no
            // refill is waiting on its timer, and no script is still running in the page.
            const bool idle = !logic()->property("ignoreScroll").toBool() &&
                              !logic()->property("timerAddContentIsNeed").toBool() &&
                              content->property("activeScriptCount").toInt() == 0;
            // Any activity or movement starts the count again from zero. If the page is still for
            // 200 ms and then a refill begins, those 200 ms do not count, so a late refill cannot
            // slip in behind a true result.
            if (!idle || position != last || !quiet.isValid()) {
                last = position;
                quiet.start();
                return false;
            }
            return quiet.elapsed() > 300;
        }, timeoutMs);
    }


    // Everything is read by one script, so the range, the scroll position and the sampled section
    // belong to the same moment. Call it after settled(), or a refill may change the page right
    // after the reading.
    View state()
    {
        // The sample point lies 15% in from the left and top edges: in a view of 1000 by 800 it is
        // (150, 120). If no section encloses that point, sampled stays empty.
        const QVariantMap m = run(QStringLiteral(
            "(function () { var r = getSectionsRange() || {}; var s = document.scrollingElement;"
            " var at = enclosingSection(document.elementFromPoint(innerWidth * 0.15, innerHeight * 0.15));"
            " return { start: r.start, end: r.end, y: s.scrollTop, h: s.scrollHeight, vh: s.clientHeight,"
            " sampled: at ? at.id : '' }; })()")).toMap();
        View v;
        v.start = m.value("start", -1).toInt();
        v.end = m.value("end", -1).toInt();
        v.scrollY = m.value("y").toDouble();
        v.scrollHeight = m.value("h").toDouble();
        v.viewHeight = m.value("vh").toDouble();
        v.sampled = m.value("sampled").toString();
        return v;
    }

    // The sections on the page are the run start..end, in order, each once.
    void expectContiguous()
    {
        // Only direct children of #content are taken, in document order, so one comparison of
        // neighbours finds gaps, repeats and wrong order: 4, 5, 7 and 4, 5, 5 both fail at i = 2.
        // A failed ASSERT leaves this helper but not the test that called it.
        const QVariantList indexes = run(QStringLiteral(
            "Array.prototype.map.call(document.querySelectorAll('#content > [data-section-index]'),"
            " function (e) { return parseInt(e.getAttribute('data-section-index'), 10); })")).toList();
        ASSERT_FALSE(indexes.isEmpty());
        for (int i = 1; i < indexes.size(); ++i)
            ASSERT_EQ(indexes[i].toInt(), indexes[i - 1].toInt() + 1) << i;
    }

    // Negative: towards the end of the book.
    void wheel(int notches)
    {
        // The event goes to the window and not to the web view, so the point must be in scene
        // coordinates. The middle of the view makes sure that the page is what lies under the
        // pointer.
        const QPointF at = view()->mapToScene(QPointF(view()->width() / 2, view()->height() / 2));
        const int step = notches < 0 ? -120 : 120; // a negative angle scrolls down
        for (int i = 0; i < std::abs(notches); ++i) {
            // The pixel delta is left empty, so the movement comes from the angle alone, where 120
            // is one notch of an ordinary wheel.
            QWheelEvent event(at, root->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, step), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(root, &event);
            // Runs the event loop between notches so that the page can scroll and refill on the
            // way. wheel(-40) therefore takes at least 1.2 seconds.
            QTest::qWait(30);
        }
    }

    // The first batch of an opening, as the page kind serves it: sections
    // until 30 or until the script reaches 2500 characters.
    static int firstBatchSize()
    {
        // Works out the expected size from the texts in the database, with the same HTML creator
        // and escaping as the page status, so the test needs no fixed number when the sample texts
        // or the markup change.
        const auto db = currentDatabase();
        const auto info = db->selectBookInfo(nb::kBookId, C::Russian);
        const auto rows = nb::numberedSections();
        int length = 0;
        int count = 0;
        // The length is tested before a section is added, so the one that crosses the limit still
        // counts. With sections of 1000 characters the lengths before each step are 0, 1000 and
        // 2000, the loop ends at 3000, and the batch is 3.
        for (; count < 30 && length < 2500; ++count) {
            const QString code = rows[static_cast<std::size_t>(count)].code;
            BookSectionItem item{db->selectBookSection(code, C::Russian).first, db->selectBookPart(code, C::Russian),
                                 static_cast<quint64>(count)};
            // The limit applies to the script and not to the bare text: each section costs its
            // escaped HTML plus 19 characters for the call around it.
            length += PageStatus::escapeJS(PageStatus::htmlCreator()->getBookSections(info, item, nullptr)).size() +
                      int(qstrlen("appendSection(\"\");\n"));
        }
        return count;
    }

    // The reader's zoom that makes the web view's exactly 1.
    static void setUnitWebZoom()
    {
        // dp is the part of the web view's zoom that does not come from the reader's setting. In
        // floating point 1 / dp times dp may miss 1 by a rounding step, so the two neighbouring
        // doubles are tried as well. If none gives exactly 1, the setting is left unchanged.
        const double dp = app().webviewZoomFactor() / app().settings()->zoomFactor();
        for (double zoom : {1 / dp, std::nextafter(1 / dp, 0.0), std::nextafter(1 / dp, 2.0)}) {
            if (zoom * dp == 1.0) {
                app().settings()->setZoomFactor(zoom);
                return;
            }
        }
    }

    // The least distance expected between the view and the edge of the loaded sections, unless the
    // book ends there. A view 800 high needs 2400; below a height of 400 the floor of 1200
    // applies.
    double reserve(const View& v) const { return std::max(1200.0, 3 * v.viewHeight); }
};

TEST_F(OpenBookInTab, OpeningShowsAFirstBatchAndCommitsTheSectionInView)
{
    ASSERT_TRUE(open(bookUrl(nb::kBookId)));
    // Taken when the opening reported, before any refill.
    const QVariantMap first = root->property("openedRange").toMap();
    const int batch = firstBatchSize();
    // These bounds make sure that the character limit ended the batch and not the limit of 30
    // sections; otherwise the check of the range below would not exercise the character limit.
    ASSERT_GT(batch, 1);
    ASSERT_LT(batch, 30);
    EXPECT_EQ(first.value("start").toInt(), 0);
    EXPECT_EQ(first.value("end").toInt(), batch - 1);

    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("intro"));
    EXPECT_TRUE(tab()->url().toString().contains(QStringLiteral("/Book-120/Section-intro")));
    EXPECT_TRUE(waitUntil([&] { return book()->tabTitle() == QStringLiteral("Река - Вступление"); }, 10000))
        << book()->tabTitle().toStdString();

    // The refill then keeps a reserve below the view.
    const View v = state();
    // What remains below the view: with a scroll height of 5000, a view of 800 and scrollY 0 it is
    // 4200, enough for the 2400 required.
    EXPECT_GE(v.scrollHeight - v.viewHeight - v.scrollY, reserve(v));
    expectContiguous();
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("open-book-start")).isEmpty());
}

TEST_F(OpenBookInTab, WheelScrollingAddsSectionsAtBothEndsAndTheTabFollows)
{
    ASSERT_TRUE(open(bookUrl(nb::kBookId)));
    const View before = state();

    wheel(-40);
    ASSERT_TRUE(settled());
    View after = state();
    EXPECT_GT(after.scrollY, before.scrollY);
    EXPECT_GT(after.end, before.end);
    // At the last section there is nothing left to append, so the reserve is asked for only before
    // that.
    EXPECT_TRUE(after.end == nb::kSectionCount - 1 ||
                after.scrollHeight - after.viewHeight - after.scrollY >= reserve(after));
    expectContiguous();
    // The tab follows the section in view (some 250 ms later).
    ASSERT_TRUE(waitUntil([&] { return tab()->sectionCode() == after.sampled; }, 10000))
        << tab()->sectionCode().toStdString() << " / " << after.sampled.toStdString();
    // Which section ends up in view depends on the window and the fonts, so the expected title is
    // looked up from the sampled code and not written out.
    const auto section = currentDatabase()->selectBookSection(after.sampled, C::Russian).first;
    EXPECT_TRUE(waitUntil([&] { return book()->tabTitle() == QStringLiteral("Река - ") + section->name; }, 10000));
    EXPECT_TRUE(tab()->url().toString().contains(QStringLiteral("/Section-") + after.sampled));
    EXPECT_FALSE(window->screenshot(QStringLiteral("open-book-scrolled")).isEmpty());

    // Opened in the middle, the run starts above; scrolling up prepends and
    // the text in view stays where it was.
    ASSERT_TRUE(open(bookUrl(nb::kBookId, QStringLiteral("s2c3v1"))));
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("s2c3v1"));
    const View middle = state();
    EXPECT_GT(middle.start, 0);
    EXPECT_EQ(middle.sampled, QStringLiteral("s2c3v1"));
    wheel(30);
    ASSERT_TRUE(settled());
    const View up = state();
    EXPECT_LT(up.start, middle.start);
    // Above the view the reserve is simply scrollY, and section 0 lifts the requirement as the
    // last section does below.
    EXPECT_TRUE(up.start == 0 || up.scrollY >= reserve(up));
    expectContiguous();
    ASSERT_TRUE(waitUntil([&] { return tab()->sectionCode() == up.sampled; }, 10000));
}

TEST_F(OpenBookInTab, AtEitherEndNothingIsInsertedOrLogged)
{
    ASSERT_TRUE(open(bookUrl(nb::kBookId, QStringLiteral("s3c5v9"))));
    View v = state();
    // The last section must already be on the page; otherwise scrolling down could rightly append
    // more and the next checks would mean nothing.
    ASSERT_EQ(v.end, nb::kSectionCount - 1);
    MessageLog log;
    wheel(-20);
    ASSERT_TRUE(settled());
    v = state();
    EXPECT_EQ(v.end, nb::kSectionCount - 1);
    // One pixel is allowed because scrollTop can be fractional while scrollHeight and clientHeight
    // are whole numbers.
    EXPECT_NEAR(v.scrollHeight - v.viewHeight, v.scrollY, 1);

    ASSERT_TRUE(open(bookUrl(nb::kBookId, QStringLiteral("intro"))));
    // Drops what the second opening logged, so the checks at the end cover only the scrolling at
    // the two ends.
    log.clear();
    wheel(20);
    ASSERT_TRUE(settled());
    v = state();
    EXPECT_EQ(v.start, 0);
    EXPECT_EQ(v.scrollY, 0);
    expectContiguous();
    EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty()) << log.texts(QtWarningMsg).join('\n').toStdString();
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty()) << log.texts(QtCriticalMsg).join('\n').toStdString();
}

TEST_F(OpenBookInTab, MovesInsideTheBookNeedNoPageLoadAndANewerOneCancelsTheOlder)
{
    setUnitWebZoom();
    ASSERT_EQ(app().webviewZoomFactor(), 1.0);
    ASSERT_TRUE(open(bookUrl(nb::kBookId)));
    // A variable on window lives as long as the document. A page load would replace the window and
    // the later reads would give 0, so reading 7 proves that the moves stayed in the same page.
    run(QStringLiteral("window.sameDocument = 7"));
    // The timer is kept for its interval, which shows after a move which delay was chosen for the
    // second scroll: 20 ms here, 50 ms when zoomed.
    QObject* delay = logic()->findChild<QObject*>(QStringLiteral("timerScrollDelay"));
    ASSERT_NE(delay, nullptr);

    // A section of the open book, as the catalogue opens it.
    const QVariantList path{QVariantMap{{"type", int(C::Book)}, {"id", nb::kBookId}},
                            QVariantMap{{"type", int(C::Section)}, {"id", QStringLiteral("s2c4v2")}}};
    QMetaObject::invokeMethod(current(), "openBookSection", Q_ARG(QVariant, int(C::Russian)),
                              Q_ARG(QVariant, int(C::Names)), Q_ARG(QVariant, path));
    ASSERT_TRUE(waitUntil([&] { return tab()->sectionCode() == QStringLiteral("s2c4v2"); }, 5000));
    ASSERT_TRUE(settled());
    EXPECT_EQ(run(QStringLiteral("window.sameDocument")).toInt(), 7);
    EXPECT_EQ(state().sampled, QStringLiteral("s2c4v2"));
    // Not on the page: rebuilt around it, scrolled again after 20 ms.
    EXPECT_EQ(delay->property("interval").toInt(), 20);
    EXPECT_NEAR(run(QStringLiteral("document.getElementById('s2c4v2').getBoundingClientRect().top")).toDouble(), 0,
                4);

    // A newer navigation cancels the pending one: its callback never runs.
    QMetaObject::invokeMethod(root, "seek", Q_ARG(QVariant, "older"), Q_ARG(QVariant, "s1c2v1"));
    // Sent straight after the older one, with no event loop run in between by the test, so it
    // arrives while the first navigation is still unfinished.
    QMetaObject::invokeMethod(root, "seek", Q_ARG(QVariant, "newer"), Q_ARG(QVariant, "s3c1v2"));
    ASSERT_TRUE(waitUntil([&] { return !callbacks().isEmpty(); }, 5000));
    // Settled: no script is owed, so the older callback cannot come later.
    ASSERT_TRUE(settled());
    // The whole list is compared, so a late or false report from "older" would fail here too.
    EXPECT_EQ(callbacks(), QStringList{"newer:true"});
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("s3c1v2"));

    // A positioning script that fails ends the navigation false.
    QMetaObject::invokeMethod(root, "scrollWith", Q_ARG(QVariant, "failing"), Q_ARG(QVariant, "s1c4v1"),
                              Q_ARG(QVariant, "false"));
    ASSERT_TRUE(waitUntil([&] { return callbacks().size() == 2; }, 5000));
    EXPECT_EQ(callbacks().last(), QStringLiteral("failing:false"));
    // The tab must keep the section of the last navigation that succeeded; a failed one commits
    // nothing.
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("s3c1v2"));

    // Zoomed, the second scroll waits 50 ms.
    app().settings()->setZoomFactor(1.5);
    // Makes sure that the new setting really takes the web view off 1, since the result also
    // depends on the other factor in its zoom.
    ASSERT_NE(app().webviewZoomFactor(), 1.0);
    QMetaObject::invokeMethod(root, "seek", Q_ARG(QVariant, "zoomed"), Q_ARG(QVariant, "intro"));
    ASSERT_TRUE(waitUntil([&] { return callbacks().size() == 3; }, 5000));
    EXPECT_EQ(callbacks().last(), QStringLiteral("zoomed:true"));
    EXPECT_EQ(delay->property("interval").toInt(), 50);
    EXPECT_EQ(run(QStringLiteral("window.sameDocument")).toInt(), 7);
}

TEST_F(OpenBookInTab, AChapterJumpOfThePageKindMovesTheView)
{
    ASSERT_TRUE(open(bookUrl(nb::kBookId, QStringLiteral("s1c1v1"))));
    EXPECT_EQ(book()->numberCodePoem(), 1);
    // From the first verse of chapter 1.1 the jump lands on s1c2, the section of the chapter
    // itself, and not on one of its verses.
    book()->goToNextChapter();
    ASSERT_TRUE(waitUntil([&] { return tab()->sectionCode() == QStringLiteral("s1c2"); }, 5000));
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().sampled, QStringLiteral("s1c2"));
    EXPECT_EQ(book()->numberCodeChapter(), 2);
    EXPECT_TRUE(waitUntil([&] { return book()->tabTitle() == QStringLiteral("Река - Глава 1.2"); }, 10000));
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("open-book-chapter-jump")).isEmpty());
}

TEST_F(OpenBookInTab, ALibraryUpdateRefillsAroundTheReadingPlaceAndWaitsForAPageLoad)
{
    ASSERT_TRUE(open(bookUrl(nb::kBookId, QStringLiteral("s2c2v1"))));
    // Moves the view away from where the opening put it, so the refill has to restore a place
    // inside the text and not merely scroll to the opened section.
    wheel(-3);
    ASSERT_TRUE(settled());
    const QVariantMap anchor = run(QStringLiteral("captureBookReadingAnchor()")).toMap();
    // Without this check two empty anchors would compare equal further down and the test would
    // pass with nothing restored.
    ASSERT_FALSE(anchor.value("sectionCode").toString().isEmpty());

    // Shown: the page refills around the anchor, which keeps its place.
    nb::insertNumberedBooks(*currentDatabase(), true, 0, QStringLiteral("Вторая редакция. "));
    // The new text is stored before the signal, because the refill it sets off must find the
    // revised book in the database.
    emit TarnolixEvents::current()->bookContentChanged(nb::kBookId);
    // Each edition carries its own words, so finding them in the page shows which version of the
    // book it was filled from.
    const QString revised = QStringLiteral("document.body.innerText.indexOf('%1') >= 0");
    ASSERT_TRUE(waitUntil([&] { return run(revised.arg(QStringLiteral("Вторая редакция"))).toBool(); }, 5000));
    ASSERT_TRUE(settled());
    const QVariantMap restored = run(QStringLiteral("captureBookReadingAnchor()")).toMap();
    EXPECT_EQ(restored.value("sectionCode"), anchor.value("sectionCode"));
    EXPECT_EQ(restored.value("elementIndex"), anchor.value("elementIndex"));
    EXPECT_NEAR(restored.value("top").toDouble(), anchor.value("top").toDouble(), 2);
    expectContiguous();

    // During a page load nothing happens; the loaded page opens the changed
    // book at its section.
    QMetaObject::invokeMethod(current(), "openUrl", Q_ARG(QVariant, bookUrl(nb::kBookId, QStringLiteral("s2c3v2"))));
    // The change must fall within the page load, so the test goes on only once the view reports
    // that it is loading.
    ASSERT_TRUE(waitUntil([&] { return view()->property("loading").toBool(); }, 5000));
    // Taken before the change is announced, so the wait below ends with the report of this page
    // load.
    const int opened = root->property("opened").toList().size();
    nb::insertNumberedBooks(*currentDatabase(), true, 0, QStringLiteral("Третья редакция. "));
    emit TarnolixEvents::current()->bookContentChanged(nb::kBookId);
    ASSERT_TRUE(waitUntil([&] { return root->property("opened").toList().size() > opened; }, 20000));
    EXPECT_TRUE(root->property("opened").toList().last().toBool());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(run(revised.arg(QStringLiteral("Третья редакция"))).toBool());
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("s2c3v2"));
    EXPECT_EQ(state().sampled, QStringLiteral("s2c3v2"));

    // The next change is acted on again.
    nb::insertNumberedBooks(*currentDatabase(), true, 0, QStringLiteral("Четвёртая редакция. "));
    emit TarnolixEvents::current()->bookContentChanged(nb::kBookId);
    EXPECT_TRUE(waitUntil([&] { return run(revised.arg(QStringLiteral("Четвёртая редакция"))).toBool(); }, 5000));
}

TEST_F(OpenBookInTab, RestoringAfterASearchPutsTheReadingPlaceBack)
{
    setUnitWebZoom();
    ASSERT_TRUE(open(bookUrl(nb::kBookId, QStringLiteral("s1c3v1"))));
    wheel(-2);
    ASSERT_TRUE(settled());
    const QVariantMap anchor = run(QStringLiteral("captureBookReadingAnchor()")).toMap();
    // The mark exists only in the page and not in the book's text. Sections built anew come
    // without it, so its disappearance proves that the content was replaced and not just scrolled.
    run(QStringLiteral("document.getElementById('%1').setAttribute('data-old', '1')")
            .arg(anchor.value("sectionCode").toString()));

    QMetaObject::invokeMethod(root, "restore");
    ASSERT_TRUE(waitUntil([&] { return root->property("resets").toInt() == 1; }, 5000));
    // The reset is counted separately from the content, so the test also waits for the marked
    // element to go before it measures the place.
    ASSERT_TRUE(waitUntil([&] { return run(QStringLiteral("document.querySelector('[data-old]') === null")).toBool(); },
                          5000));
    ASSERT_TRUE(settled());
    const QVariantMap restored = run(QStringLiteral("captureBookReadingAnchor()")).toMap();
    EXPECT_EQ(restored.value("sectionCode"), anchor.value("sectionCode"));
    EXPECT_EQ(restored.value("elementIndex"), anchor.value("elementIndex"));
    EXPECT_NEAR(restored.value("top").toDouble(), anchor.value("top").toDouble(), 2);

    // Nothing readable in view: the content stays and a warning says why.
    run(QStringLiteral("getContentElement().style.display = 'none'"));
    MessageLog log;
    QMetaObject::invokeMethod(root, "restore");
    ASSERT_TRUE(waitUntil([&] { return root->property("resets").toInt() == 2; }, 5000));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral(
                                               "Search restoration: reading anchor unavailable; retaining current content")));
    EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('[data-old]').length")).toInt(), 0);
    // Scroll handling must be back on after the fallback as well; if the flag stayed set, the page
    // would go on ignoring the reader's scrolling.
    EXPECT_FALSE(logic()->property("ignoreScroll").toBool());
}

TEST_F(OpenBookInTab, ARevokedBookGivesWayToTheNewTabPage)
{
    ASSERT_TRUE(open(bookUrl(nb::kPlainBookId)));
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("p1"));
    // Deleted before the signal, which carries no book id: the tab has to find out for itself that
    // the book it shows is gone.
    currentDatabase()->deleteBook(nb::kPlainBookId);
    emit TarnolixEvents::current()->booksForIndexingChanged();
    EXPECT_TRUE(waitUntil([&] { return tab()->pageType() == UrlCreator::NewTab && loadEnded(); },
                          20000));
    // Leaving the page must also clear the tab's book mode, not only change the page type.
    EXPECT_FALSE(tab()->bookMode());
}

} // namespace
