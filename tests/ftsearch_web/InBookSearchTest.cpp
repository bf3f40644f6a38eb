// The search inside an open book in a real tab under Xvfb, with the real
// search thread on the fixture index: a search with no match ends itself
// where the reader is, a finished one shows its first match from the
// reading place and F4/F3 step through the matches, a late step starts
// again from the reading place unless the cursor is near it, late answers
// and pending navigations are dropped, and closing it brings back the
// library search's highlighting only when that search's query differs.
// F3/F4 also step through the hits of a library search.
#include "app/Tarnolix.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/FTSearchThread.h"
#include "tabs/FTSearchPageStatus.h"
#include "tabs/OpenBookStatus.h"
#include "tabs/PageSearchData.h"
#include "tabs/SearchInBookStatus.h"
#include "tabs/TabStatus.h"
#include "tests/ftsearch_web/ResultsLibrary.h"
#include "tests/support/TabWindowTest.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace tarnolix::test {
namespace {

using C = TarnolixConstants;

// Joins the test fixture with a real tab window. The accessors fetch the tab's objects anew on
// each call because a navigation can replace them, and the helpers start an action and then wait
// until the page is still. A test that reads marks or positions before settled() may see a page
// that is still changing.
class InBookSearch : public ::testing::Test, public TabWindow
{
protected:
    void SetUp() override
    {
        // Called for its effect: the library is there before the window opens.
        resultsLibrary();
        ASSERT_NO_FATAL_FAILURE(openWindow(kOpenBookWindow));
        // The keys of F3 and F4 are sent to the window, so it is activated before a test starts.
        ASSERT_TRUE(activateWindow());
        // The new tab page has to be loaded first, or its late end of loading could be taken for
        // that of the test's own page.
        ASSERT_TRUE(waitUntil([&] { return loadEnded() && tab()->pageType() == UrlCreator::NewTab; },
                              20000));
    }

    void TearDown() override { closeWindow(); }

    TabStatus* tab() const { return current()->property("status").value<TabStatus*>(); }
    QQuickItem* view() const { return current()->property("webView").value<QQuickItem*>(); }
    QObject* logic() const { return tab()->pageLogic(); }
    // Null while the tab shows something other than an open book.
    OpenBookStatus* book() const { return qobject_cast<OpenBookStatus*>(tab()->pageStatus()); }
    // Goes through book() without a check, so it may be called just while a book is open.
    SearchInBookStatus* inBook() const { return qobject_cast<SearchInBookStatus*>(book()->searchInBookStatus()); }
    // The object of the page logic that drives the page, as opposed to inBook(), which holds the
    // status and the results. A search shown in the page is ended through this one.
    QObject* searchInBook() const { return logic()->property("searchInBook").value<QObject*>(); }
    // The outcomes of navigations started by seek, as text such as "move:true", in the order of
    // their arrival.
    QStringList callbacks() const { return root->property("callbacks").toStringList(); }

    QUrl bookUrl(const QString& section) const
    {
        return QUrl(QStringLiteral("tarnolix://openbook.en/Book-%1/Section-%2?catalogTab=Names&tabId=%3")
                        .arg(ResultsLibrary::kSigmaBookId)
                        .arg(section)
                        .arg(tab()->id()));
    }

    bool openBook(const QString& section)
    {
        // Counting the entries, and not looking at the last one, makes it possible to open the
        // same section twice and still tell the new opening from the old.
        const int before = root->property("opened").toList().size();
        QMetaObject::invokeMethod(current(), "openUrl", Q_ARG(QVariant, bookUrl(section)));
        if (!waitUntil([&] { return root->property("opened").toList().size() > before; }, 20000))
            return false;
        return root->property("opened").toList().last().toBool() && settled();
    }

    // The library search of `query` shown in the tab.
    bool openResults(const QString& query)
    {
        QMetaObject::invokeMethod(current(), "openUrl",
                                  Q_ARG(QVariant, ResultsLibrary::resultsUrl(query, tab()->id()).toString()));
        // The page status is of another kind until the results page is there, and the cast then
        // gives null, so the wait simply goes on.
        return waitUntil(
            [&] {
                auto* page = qobject_cast<FTSearchPageStatus*>(tab()->pageStatus());
                return page && page->status() == C::SearchFinished && loadEnded()
                    && activeScripts() == 0;
            },
            30000);
    }

    // No navigation or script pending and the view still for 300 ms.
    bool settled(int timeoutMs = 15000)
    {
        // Not started yet, which makes the first sample below count as a disturbance and start the
        // clock.
        QElapsedTimer quiet;
        QPointF last(-1, -1);
        // Declared outside the lambda so that the last sample can be reported when the wait runs
        // out.
        bool ignoreScroll = false, addContent = false;
        int scripts = 0, moves = 0;
        const bool done = waitUntil(
            [&] {
                const QPointF position = view()->property("scrollPosition").toPointF();
                QObject* l = logic();
                ignoreScroll = l && l->property("ignoreScroll").toBool();
                addContent = l && l->property("timerAddContentIsNeed").toBool();
                scripts = activeScripts();
                const bool idle = l && !ignoreScroll && !addContent && scripts == 0;
                if (position != last)
                    ++moves;
                // A busy page or a moved view starts the 300 ms again. A pause of 200 ms between
                // two scripts is therefore not taken for the end.
                if (!idle || position != last || !quiet.isValid()) {
                    last = position;
                    quiet.start();
                    return false;
                }
                return quiet.elapsed() > 300;
            },
            timeoutMs);
        // The wait failed: print which of the conditions held it up, since the caller learns
        // nothing but false.
        if (!done) {
            std::fprintf(stderr,
                         "not settled in %d ms: logic %s, ignoreScroll %d, timerAddContentIsNeed %d, scripts %d, "
                         "scroll position (%g, %g) after %d moves\n",
                         timeoutMs, logic() ? "present" : "missing", ignoreScroll, addContent, scripts, last.x(),
                         last.y(), moves);
        }
        return done;
    }

    // The section of the match shown as current; empty when none.
    QString currentMatch()
    {
        return run(QStringLiteral("(function () { var m = document.querySelector('.current-highlight');"
                                  " var s = m ? enclosingSection(m) : null; return s ? s.id : ''; })()"))
            .toString();
    }
    // The distinct texts of the marks on the page, lower case, sorted.
    QStringList markTexts()
    {
        // A section may carry many marks of one word. Dropping repeats and sorting makes the list
        // comparable with the expected words, whatever their number and order on the page.
        QStringList texts;
        for (const QVariant& v : run(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.highlight'),"
                                                    " function (e) { return e.textContent.toLowerCase(); })"))
                                     .toList()) {
            if (!texts.contains(v.toString()))
                texts << v.toString();
        }
        texts.sort();
        return texts;
    }
    QVariantMap range() { return run(QStringLiteral("getSectionsRange()")).toMap(); }
    double scrollY() { return run(QStringLiteral("document.scrollingElement.scrollTop")).toDouble(); }

    // Starts the in-book search and waits until its first match is shown.
    bool searchAndShow(const QString& query)
    {
        // The status turns to searching within this call, so the wait below cannot be met by an
        // earlier search that had finished. The query must have a match: a search without one ends
        // itself and leaves the finished status.
        inBook()->startSearchInBook(query);
        return waitUntil([&] { return inBook()->status() == C::SearchFinished; }, 30000) && settled();
    }

    void press(Qt::Key key)
    {
        QTest::keyClick(root, key);
    }
    // Presses the key and waits until the current match is in `section`.
    bool stepTo(Qt::Key key, const QString& section)
    {
        press(key);
        // Each try gives the page up to 3 s to come to rest and then compares the match, until 15
        // s have passed. Without settled() the mark could be read in the middle of a step.
        return waitUntil([&] { return settled(3000) && currentMatch() == section; }, 15000);
    }
};

// The range of loaded sections, the scroll position and the section code are compared before and
// after, to show that an empty search leaves the page as it was.
TEST_F(InBookSearch, NoMatchEndsItselfWhereTheReaderIs)
{
    ASSERT_TRUE(openBook(QStringLiteral("5.30")));
    const QVariantMap before = range();
    const double y = scrollY();
    QList<bool> nothingFound;
    // Records each value as it changes, because the flag is true just briefly and a later look
    // would miss it.
    QObject::connect(inBook(), &SearchInBookStatus::nothingFoundChanged, inBook(),
                     [&] { nothingFound << inBook()->nothingFound(); });
    MessageLog log;

    inBook()->startSearchInBook(QStringLiteral("zebra"));
    EXPECT_EQ(inBook()->status(), C::Searching);
    ASSERT_TRUE(waitUntil([&] { return nothingFound.size() == 2; }, 30000));
    EXPECT_EQ(nothingFound, (QList<bool>{true, false})) << "found nothing, then ended";
    ASSERT_TRUE(settled());
    EXPECT_EQ(inBook()->status(), C::InvalidSearchStatus);
    EXPECT_EQ(range(), before) << "nothing was rebuilt";
    EXPECT_NEAR(scrollY(), y, 1.0);
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("5.30"));

    // No step leads anywhere.
    QVariant stepped;
    // The page logic reports through its return value whether it had a match to go to.
    QMetaObject::invokeMethod(searchInBook(), "goToNextBookSearchResult", Q_RETURN_ARG(QVariant, stepped),
                              Q_ARG(QVariant, false));
    EXPECT_FALSE(stepped.toBool());
    EXPECT_FALSE(inBook()->getNextMatchInBook().isValid());
    EXPECT_FALSE(inBook()->getPreviousMatchInBook().isValid());
}

// The fixture has "sigma" in 5.10, 5.25, 5.26 and 5.40, as the steps of these tests show. Read
// from 5.20, the match in 5.10 is passed over and the first one shown is 5.25.
TEST_F(InBookSearch, TheFirstMatchIsTakenFromTheReadingPlaceAndF4AndF3Step)
{
    ASSERT_TRUE(openBook(QStringLiteral("5.20")));
    ASSERT_TRUE(searchAndShow(QStringLiteral("sigma")));
    EXPECT_FALSE(inBook()->nothingFound());
    EXPECT_NE(inBook()->searchResultsPointer(), nullptr);
    EXPECT_EQ(currentMatch(), QStringLiteral("5.25"));
    EXPECT_EQ(markTexts(), QStringList{QStringLiteral("sigma")}) << "the sections carry the in-book highlighting";

    ASSERT_TRUE(stepTo(Qt::Key_F4, QStringLiteral("5.26")));
    ASSERT_TRUE(stepTo(Qt::Key_F4, QStringLiteral("5.40")));
    // The page has to be drawn before the picture is taken.
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("in_book_search_f4")).isEmpty());
    // Back from 5.40 to the match before it, not to the first one.
    ASSERT_TRUE(stepTo(Qt::Key_F3, QStringLiteral("5.26")));
}

TEST_F(InBookSearch, ALateStepStartsAgainFromTheReadingPlaceUnlessTheCursorIsNear)
{
    // The expected section tells which way was taken. At 5.27 a step of the cursor gives 5.26,
    // while a start from the reading place would give 5.40. At 5.22 the cursor gives 5.26 and the
    // reading place 5.25. Near thus means up to two sections after the cursor or three before it.
    const struct
    {
        const char* reading;
        const char* expected;
    } cases[] = {
        {"5.27", "5.26"}, // two sections after the cursor's 5.25: the cursor steps on
        {"5.28", "5.40"}, // three after: the first match from 5.28
        {"5.22", "5.26"}, // three before: still near
        {"5.21", "5.25"}, // four before: the first match from 5.21
    };
    ASSERT_TRUE(openBook(QStringLiteral("5.20")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        // The cursor on 5.25, the first match from 5.20.
        ASSERT_TRUE(openBook(QStringLiteral("5.20")));
        ASSERT_TRUE(searchAndShow(QStringLiteral("sigma")));
        ASSERT_EQ(currentMatch(), QStringLiteral("5.25"));
        const int before = callbacks().size();
        // Moves the reader without moving the cursor of the search, which stays on 5.25.
        QMetaObject::invokeMethod(root, "seek", Q_ARG(QVariant, QStringLiteral("move")),
                                  Q_ARG(QVariant, QString::fromLatin1(c.reading)));
        ASSERT_TRUE(waitUntil([&] { return callbacks().size() > before; }, 15000));
        ASSERT_EQ(callbacks().last(), QStringLiteral("move:true"));
        ASSERT_TRUE(settled());
        ASSERT_EQ(tab()->sectionCode(), QString::fromLatin1(c.reading));
        // The reader waits longer than the second after which a step starts
        // from the reading place again.
        QTest::qWait(1100);
        ASSERT_TRUE(stepTo(Qt::Key_F4, QString::fromLatin1(c.expected))) << currentMatch().toStdString();
        // Ends the search so that the next case opens the book without one.
        QMetaObject::invokeMethod(searchInBook(), "endSearchInBook");
        ASSERT_TRUE(settled());
    }
}

TEST_F(InBookSearch, WhileSearchingEndingOnlyWarnsAndASecondStartIsRefused)
{
    ASSERT_TRUE(openBook(QStringLiteral("5.20")));
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    MessageLog log;
    // No event is processed between these calls, so the thread's answer cannot be delivered yet
    // and the status is sure to be searching when the end and the second start come.
    inBook()->startSearchInBook(QStringLiteral("sigma"));
    inBook()->endSearchInBook();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SearchInBookStatus::endSearchInBook: Invalid status")));
    // The refused end must not have changed the status, or the running search could no longer
    // deliver its matches.
    EXPECT_EQ(inBook()->status(), C::Searching);
    inBook()->startSearchInBook(QStringLiteral("delta"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("startSearchInBook: Searching in process...")));
    ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; }));
    EXPECT_EQ(errors.last().at(1).toString(), QStringLiteral("Searching in process..."));

    // The running search goes on and is shown.
    ASSERT_TRUE(waitUntil([&] { return inBook()->status() == C::SearchFinished; }, 30000));
    ASSERT_TRUE(settled());
    EXPECT_EQ(inBook()->query(), QStringLiteral("sigma"));
    EXPECT_EQ(currentMatch(), QStringLiteral("5.25"));
}

// A run that fails tells the reader why, as the library search does.
TEST_F(InBookSearch, AFailedSearchTellsTheReaderWhy)
{
    ASSERT_TRUE(openBook(QStringLiteral("5.20")));
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    inBook()->startSearchInBook(QStringLiteral("sigma AND ("));
    // The open bracket makes the query fail in the parser, so the error comes from the search
    // thread and has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; }, 30000));
    EXPECT_EQ(errors.last().at(0).toString(), QStringLiteral("Ошибка при поиске"));
    EXPECT_TRUE(errors.last().at(1).toString().startsWith(QStringLiteral("Ошибка в синтаксисе запроса: Cannot parse")))
        << errors.last().at(1).toString().toStdString();
    // Waited for and not read at once, since the status may change after the message is sent.
    EXPECT_TRUE(waitUntil([&] { return inBook()->status() == C::InvalidSearchStatus; }));
}

TEST_F(InBookSearch, ALateAnswerOfAnOvertakenRequestIsDropped)
{
    ASSERT_TRUE(openBook(QStringLiteral("5.20")));
    ASSERT_TRUE(searchAndShow(QStringLiteral("sigma")));
    QStringList delivered;
    // Connected after the first search was shown, so the list holds just what is delivered from
    // here on.
    QObject::connect(inBook(), &SearchInBookStatus::searchResultsChanged, inBook(), [&] {
        if (const PageSearchData* data = inBook()->searchData(); data && data->searchResults()) {
            // The query is read from the settings stored with the results, not from
            // inBook()->query(), which already names the newer request when a late answer arrives.
            const auto settings = std::dynamic_pointer_cast<const FTSearchSettings>(
                searchrecords::resultsSettings(*data->searchResults()));
            delivered << (settings ? settings->query() : QStringLiteral("?"));
        }
    });
    QList<bool> nothingFound;
    QObject::connect(inBook(), &SearchInBookStatus::nothingFoundChanged, inBook(),
                     [&] { nothingFound << inBook()->nothingFound(); });

    // The thread reports the finished "sigma" once more, queued, and a new
    // request overtakes it before it is delivered.
    FTSearchThread* thread = inBook()->searchThread();
    ASSERT_NE(thread, nullptr);
    // Emitted by hand to get the overlap reliably. The new request must follow before the event
    // loop runs, otherwise the repeated answer would be delivered first and rightly accepted.
    emit thread->statusChanged(C::SearchFinished);
    inBook()->startSearchInBook(QStringLiteral("zebra"));
    ASSERT_TRUE(waitUntil([&] { return nothingFound.size() == 2; }, 30000));
    ASSERT_TRUE(settled());
    // If the late answer got through, "sigma" would stand in this list as well.
    EXPECT_EQ(delivered, QStringList{QStringLiteral("zebra")});
    EXPECT_EQ(inBook()->status(), C::InvalidSearchStatus);
}

TEST_F(InBookSearch, StartingCancelsAPendingNavigation)
{
    ASSERT_TRUE(openBook(QStringLiteral("5.5")));
    // Deliberately not waited for: the navigation must still be pending when the search starts.
    QMetaObject::invokeMethod(root, "seek", Q_ARG(QVariant, QStringLiteral("far")), Q_ARG(QVariant, QStringLiteral("5.50")));
    inBook()->startSearchInBook(QStringLiteral("sigma"));
    ASSERT_TRUE(waitUntil([&] { return inBook()->status() == C::SearchFinished; }, 30000));
    // Settled, no script is owed: the cancelled callback cannot come later.
    ASSERT_TRUE(settled());
    EXPECT_TRUE(callbacks().filter(QStringLiteral("far:")).isEmpty()) << callbacks().join(' ').toStdString();
    // The search began at 5.5. Had the jump to 5.50 gone ahead, the match in 5.10 would lie behind
    // the reader.
    EXPECT_EQ(currentMatch(), QStringLiteral("5.10")) << "the first match from where the reader was";
}

TEST_F(InBookSearch, ClosingBringsBackTheLibraryHighlightingOnlyForAnotherQuery)
{
    const struct
    {
        const char* libraryQuery;
        bool rebuilt;
        QStringList marks;
    } cases[] = {
        {"delta", true, {QStringLiteral("delta")}},
        {"sigma", false, {QStringLiteral("sigma")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.libraryQuery);
        // The library search comes first and the book is opened in the same tab, which is how the
        // book gets that search's highlighting.
        ASSERT_TRUE(openResults(QString::fromLatin1(c.libraryQuery)));
        ASSERT_TRUE(openBook(QStringLiteral("5.20")));
        EXPECT_EQ(markTexts(), QStringList{QString::fromLatin1(c.libraryQuery)});
        ASSERT_TRUE(searchAndShow(QStringLiteral("sigma")));
        ASSERT_EQ(markTexts(), QStringList{QStringLiteral("sigma")});
        // Sections that a rebuild would replace.
        const int probes = run(QStringLiteral("(function () { var s = document.querySelectorAll('#content > [data-section-index]');"
                                              " for (var i = 0; i < s.length; ++i) s[i].setAttribute('data-probe', '1');"
                                              " return s.length; })()"))
                               .toInt();
        ASSERT_GT(probes, 0);
        // Looks up the section at a point 15 percent in from the left and the top of the view. The
        // same point is asked before and after the end of the search. A scroll offset would not
        // do, because a rebuild may change what lies above.
        const QString sampled = QStringLiteral(
            "(function () { var s = enclosingSection(document.elementFromPoint(innerWidth * 0.15, innerHeight * 0.15));"
            " return s ? s.id : ''; })()");
        const QString reading = run(sampled).toString();
        MessageLog log;

        QMetaObject::invokeMethod(searchInBook(), "endSearchInBook");
        ASSERT_TRUE(waitUntil([&] { return inBook()->status() == C::InvalidSearchStatus; }));
        ASSERT_TRUE(settled());
        const int kept = run(QStringLiteral("document.querySelectorAll('[data-probe]').length")).toInt();
        // For "delta" the marks differ, so no old element may remain. For "sigma" both searches
        // mark the same words, and each of the sections must still be the old one.
        if (c.rebuilt)
            EXPECT_EQ(kept, 0);
        else
            EXPECT_EQ(kept, probes);
        EXPECT_EQ(markTexts(), c.marks);
        EXPECT_EQ(run(sampled).toString(), reading) << "the reading place stays";
        // This message would mean that the content was kept because the reading place could not be
        // found, and not because the queries agree.
        EXPECT_FALSE(log.contains(QtWarningMsg,
                                  QStringLiteral("Search restoration: reading anchor unavailable; retaining current content")));
    }
}

TEST_F(InBookSearch, F3AndF4StepThroughTheHitsOfTheLibrarySearch)
{
    ASSERT_TRUE(openResults(QStringLiteral("sigma")));
    // Takes the address of the first link on the results page that carries a hit number starting
    // with 1 to 9, so links without a hit are passed over.
    const QString hit = run(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#content a'),"
                                           " function (a) { return a.href; })"
                                           ".filter(function (h) { return /SRItemId-[1-9]/.test(h); })[0]"))
                            .toString();
    ASSERT_FALSE(hit.isEmpty());
    const int before = root->property("opened").toList().size();
    QMetaObject::invokeMethod(current(), "openUrl", Q_ARG(QVariant, hit));
    ASSERT_TRUE(waitUntil([&] { return root->property("opened").toList().size() > before; }, 20000));
    ASSERT_TRUE(settled());
    // The first hit lies in 5.10. The keys then go on through the hits of the library search with
    // no in-book search started.
    ASSERT_EQ(tab()->sectionCode(), QStringLiteral("5.10"));

    press(Qt::Key_F4);
    // The section code can change before the page has come to rest, so both are required before
    // the next key is pressed.
    ASSERT_TRUE(waitUntil([&] { return tab()->sectionCode() == QStringLiteral("5.25") && settled(3000); }, 20000))
        << tab()->sectionCode().toStdString();
    press(Qt::Key_F4);
    ASSERT_TRUE(waitUntil([&] { return tab()->sectionCode() == QStringLiteral("5.26") && settled(3000); }, 20000))
        << tab()->sectionCode().toStdString();
    press(Qt::Key_F3);
    ASSERT_TRUE(waitUntil([&] { return tab()->sectionCode() == QStringLiteral("5.25") && settled(3000); }, 20000))
        << tab()->sectionCode().toStdString();

    // With an in-book search the keys step through its matches instead.
    ASSERT_TRUE(searchAndShow(QStringLiteral("delta")));
    // The section of the first in-book match. The test needs no fixed section here: it is enough
    // that F4 moves the current mark to another one.
    const QString first = currentMatch();
    press(Qt::Key_F4);
    ASSERT_TRUE(waitUntil([&] { return settled(3000) && currentMatch() != first; }, 15000));
}

} // namespace
} // namespace tarnolix::test
