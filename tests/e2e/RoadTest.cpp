/*
 * Drives the program's main window the way a reader does, for the end-to-end tests: signing in,
 * waiting for the library, opening books, searching, scrolling. Most steps act first and then wait
 * in settle() for a condition on QML properties, because downloads, indexing, page loads and
 * scripts finish in their own time. What the web page holds is learnt through a QML probe: probe()
 * makes it on first use, run() sends scripts through it, and its list of openings tells when a
 * book has opened. Waits for an opening compare that list's length with one taken before the
 * click, so the order of count, action and wait matters. Helpers that look things up start from
 * the current tab at each call, so they follow a change of tab.
 */
#include "tests/e2e/RoadTest.h"

#include "app/IndexingProgressInfo.h"
#include "app/Tarnolix.h"
#include "core/TranslatorMngr.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "tests/support/SignalCall.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <memory>

namespace tarnolix::test {

using C = TarnolixConstants;

// The base's teardown comes last, since the steps before it still use the tab, the probe and the
// translator. The wait for scripts is bounded at ten seconds and its result is not checked, so a
// stuck script delays the end of a test but does not fail it here.
void RoadTest::TearDown()
{
    // Scripts still running would answer into a deleted view.
    if (QQuickItem* item = tabItem()) {
        QObject* content = item->property("presentationContent").value<QObject*>();
        settle([&] { return !content || content->property("activeScriptCount").toInt() == 0; }, 10000);
    }
    delete m_probe;
    // The next test begins in the interface's first language.
    app().translatorMngr()->setLanguage(C::Russian);
    WindowTest::TearDown();
}

// The name becomes the picture's name; a picture that could not be made fails the test but does
// not stop it.
void RoadTest::road(const QString& name)
{
    // A frame after the last change, so the picture shows it.
    EXPECT_TRUE(nextFrame(window()));
    EXPECT_FALSE(qml().screenshot(name).isEmpty()) << name.toStdString();
}

void RoadTest::armFault(const QString& plan, int count)
{
    // The count belongs to the plan; beside it the stand-in ignores it.
    const QString armed = count > 0 ? plan + QStringLiteral(",count=%1").arg(count) : plan;
    standinControl(standinOrigin(), "POST", QStringLiteral("faults"), QJsonObject{{QStringLiteral("plan"), armed}});
}

void RoadTest::clearRequests()
{
    standinControl(standinOrigin(), "DELETE", QStringLiteral("requests"));
}

std::set<int> RoadTest::downloadedBooks()
{
    std::set<int> ids;
    const QJsonArray requests = standinRequests(standinOrigin());
    for (const QJsonValue& value : requests) {
        const QJsonObject request = value.toObject();
        const QString path = request.value(QStringLiteral("path")).toString();
        if (path.startsWith(QLatin1String("/books/download/")) && request.value(QStringLiteral("status")).toInt() == 200)
            ids.insert(path.section(QLatin1Char('/'), -1).toInt());
    }
    return ids;
}

// Waits for the update dialog and then for its book stage, checks the texts seen in that stage and
// takes a picture if the dialog is still there. False means that the dialog or the stage was not
// seen in time; wrong texts fail the test but still return true. Call it before libraryReady(),
// which waits until the update is over.
bool RoadTest::firstDownloadShown()
{
    QObject* selector = object(QStringLiteral("updateDialogSelector"));
    if (!selector)
        return false;
    // Watched through signals, not polled: on a busy machine the updater's
    // queued changes can all come within one turn of a wait, and the book
    // stage would come and go between two looks.
    // A first start completes the program's own set-up in a dialog of its own
    // first (long enough to be seen on a slow build): the library's dialog
    // is the one the selector shows for the update.
    QPointer<QObject> dialog;
    // Guarded pointers, as the dialog can be destroyed during any wait below; they then read as
    // null instead of dangling.
    QPointer<QQuickItem> progress;
    QPointer<QQuickItem> headline;
    bool books = false;
    QString seenHeadline;
    QString seenProgress;
    // Runs at each watched signal. It first takes up a new dialog and connects itself to that
    // dialog's changes, then looks whether the book stage is on show. The texts are copied into
    // strings, so they outlive the dialog.
    SignalCall look([&] {
        QObject* current = selector->property("source").toUrl() == selector->property("updateDialogSource").toUrl()
                               ? selector->property("dialog").value<QObject*>()
                               : nullptr;
        // Holds once per dialog, so the same dialog is not connected again at each call, which
        // would multiply the calls.
        if (current && current != dialog) {
            dialog = current;
            progress = itemIn(dialog, QStringLiteral("progressText"));
            headline = itemIn(dialog, QStringLiteral("headline"));
            QObject::connect(dialog, SIGNAL(statusChanged()), &look, SLOT(call()));
            if (progress) {
                QObject::connect(progress, SIGNAL(textChanged(QString)), &look, SLOT(call()));
                QObject::connect(progress, SIGNAL(visibleChanged()), &look, SLOT(call()));
            }
            if (headline)
                QObject::connect(headline, SIGNAL(textChanged(QString)), &look, SLOT(call()));
        }
        // Bindings answer a change in no set order: the texts are taken
        // again at each change of the stage, so the last ones stand.
        if (dialog && progress && headline && dialog->property("status").toInt() == 2 && progress->isVisible()) {
            books = true;
            seenHeadline = headline->property("text").toString();
            seenProgress = progress->property("text").toString();
        }
    });
    QObject::connect(selector, SIGNAL(sourceChanged()), &look, SLOT(call()));
    QObject::connect(selector, SIGNAL(dialogChanged()), &look, SLOT(call()));
    // A dialog that was there before the connections were made sends no signal for it, so the
    // first look is made by hand.
    look.call();
    // The second condition covers a dialog that came, showed its books and closed before this wait
    // looked: the pointer is null by then, but the stage was seen.
    if (!settle([&] { return !dialog.isNull() || books; }, 60000)) {
        ADD_FAILURE() << "no update dialog; the selector shows "
                      << selector->property("source").toUrl().toString().toStdString();
        return false;
    }
    if (!settle([&] { return books; }, 20000)) {
        ADD_FAILURE() << "no book progress; status " << (dialog ? dialog->property("status").toInt() : -1);
        return false;
    }
    EXPECT_EQ(seenHeadline, QStringLiteral("Загрузка книг"));
    EXPECT_TRUE(seenProgress.startsWith(QStringLiteral("Ход загрузки: "))) << seenProgress.toStdString();
    EXPECT_TRUE(seenProgress.endsWith(QStringLiteral(" из 7"))) << seenProgress.toStdString();
    // The download may have ended, and its dialog closed, by now or while a
    // frame is awaited: a gone dialog has nothing to show.
    const QPointer<QQuickWindow> window = qobject_cast<QQuickWindow*>(dialog);
    if (window.isNull())
        return true;
    // Waiting for a frame runs the event loop, in which the dialog may close; the pointer is
    // therefore tested again before the result is judged.
    const bool drawn = nextFrame(window);
    if (window.isNull())
        return true;
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(screenshotOf(window, QStringLiteral("road-02-library-download")).isEmpty());
    return true;
}

// Waits in two steps: first for the update to end, then for the indexing that follows it. On
// failure the dialog's status and error text go into the report, as they are the only trace of why
// the update hung.
bool RoadTest::libraryReady()
{
    QObject* selector = object(QStringLiteral("updateDialogSelector"));
    if (!selector)
        return false;
    // The finished update closes its dialog by accepting it.
    if (!settle([&] { return !selector->property("showUpdate").toBool(); }, 120000)) {
        QObject* dialog = selector->property("dialog").value<QObject*>();
        QQuickItem* error = dialog ? itemIn(dialog, QStringLiteral("errorText")) : nullptr;
        ADD_FAILURE() << "the update did not finish; status "
                      << (dialog ? dialog->property("status").toInt() : -1) << ": "
                      << (error ? error->property("text").toString().toStdString() : std::string());
        return false;
    }
    bool indexingShown = false;
    IndexingProgressInfo* indexing = app().indexingProgressInfo();
    // Idle alone is not enough: the indexer is also idle before it has begun. The counts in the
    // database must be zero for all three languages as well.
    const auto indexed = [&] {
        if (!indexing || indexing->indexingActive())
            return false;
        auto& db = *currentDatabase();
        return db.countBFI(C::Russian) == 0 && db.countBFI(C::English) == 0 && db.countBFI(C::Sanskrit) == 0;
    };
    // Measures how long the finished state has lasted without a break; an invalid timer means it
    // does not hold at the moment.
    QElapsedTimer quiet;
    const bool done = settle(
        [&] {
            QPointer<QObject> dialog = selector->property("dialog").value<QObject*>();
            if (!indexingShown && dialog && selector->property("showIndexing").toBool()) {
                // Set before the frame is awaited, so one picture at most is tried, even if the
                // dialog goes meanwhile.
                indexingShown = true;
                // The indexing may end, and its dialog go, meanwhile.
                if (nextFrame(qobject_cast<QQuickWindow*>(dialog)) && dialog) {
                    EXPECT_FALSE(
                        screenshotOf(qobject_cast<QQuickWindow*>(dialog), QStringLiteral("road-03-indexing")).isEmpty());
                }
            }
            if (!indexed() || dialog) {
                // Any sign of work starts the count anew: if the dialog comes back after 300 ms of
                // quiet, a full 500 ms must pass again. A gap between two stretches of work is so
                // not taken for the end.
                quiet.invalidate();
                return false;
            }
            if (!quiet.isValid())
                quiet.start();
            return quiet.elapsed() > 500;
        },
        180000);
    if (!done)
        ADD_FAILURE() << "the indexing did not end";
    return done;
}

// The refresh must be over before libraryReady() looks: until then no update is shown yet, which
// would read as an update already finished.
bool RoadTest::signInWithLibrary()
{
    if (!signIn(true))
        return false;
    QObject* selector = object(QStringLiteral("updateDialogSelector"));
    // The account refresh decides; a library already there shows no dialog.
    if (!settle([&] { return !selector->property("refreshRunning").toBool(); }, 20000))
        return false;
    return libraryReady();
}

// Null while there is no tab control or no current tab; the helpers built on it pass that null on
// or test for it.
QQuickItem* RoadTest::tabItem() const
{
    QObject* tabs = object(QStringLiteral("tabControl"));
    return tabs ? tabs->property("currentTab").value<QQuickItem*>() : nullptr;
}

TabStatus* RoadTest::tab() const
{
    QQuickItem* item = tabItem();
    return item ? item->property("status").value<TabStatus*>() : nullptr;
}

QQuickItem* RoadTest::webView() const
{
    QQuickItem* item = tabItem();
    return item ? item->property("webView").value<QQuickItem*>() : nullptr;
}

// Collects, parents before children, the names that begin with the prefix, and cuts the prefix
// off: "catalogRow Д" gives "Д". A null or non-visual root gives an empty list.
QStringList RoadTest::visibleNames(QObject* below, const QString& prefix)
{
    QStringList names;
    auto* root = qobject_cast<QQuickItem*>(below);
    if (!root)
        return names;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
        for (QQuickItem* child : parent->childItems()) {
            // A hidden item is skipped with all below it, so rows of a folded or hidden view are
            // not listed.
            if (!child->isVisible())
                continue;
            if (child->objectName().startsWith(prefix))
                names.append(child->objectName().mid(prefix.size()));
            walk(child);
        }
    };
    walk(root);
    return names;
}

// Depth-first search that ends at the first visible match. Unlike visibleNames(), it also gives
// nothing when the root itself is hidden.
QQuickItem* RoadTest::visibleItem(QObject* below, const QString& objectName)
{
    auto* root = qobject_cast<QQuickItem*>(below);
    if (!root || !root->isVisible())
        return nullptr;
    // Delegates are below their view's content item only, as visual children.
    QQuickItem* found = nullptr;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
        for (QQuickItem* child : parent->childItems()) {
            if (found || !child->isVisible())
                continue;
            if (child->objectName() == objectName)
                found = child;
            else
                walk(child);
        }
    };
    walk(root);
    return found;
}

bool RoadTest::clickCatalogTab(const QString& objectName)
{
    QQuickItem* button = nullptr;
    // The button is looked up again at each turn, since it may not exist until the menu has built
    // it; the last one found is kept for the click.
    if (!settle([&] { return (button = item(objectName)) && button->isVisible(); }))
        return false;
    // A button the left menu has just shown gets its place from the row's
    // layout at the next frame, which click() waits for.
    click(button);
    return settle([&] { return button->property("checked").toBool(); });
}

QQuickItem* RoadTest::catalogRow(const QString& display) const
{
    return visibleItem(itemIn(tabItem(), QStringLiteral("catalogStack")), QStringLiteral("catalogRow ") + display);
}

QStringList RoadTest::catalogRows() const
{
    return visibleNames(itemIn(tabItem(), QStringLiteral("catalogStack")), QStringLiteral("catalogRow "));
}

QQuickItem* RoadTest::resultRow(const QString& display) const
{
    return visibleItem(itemIn(tabItem(), QStringLiteral("resultPlace")), QStringLiteral("resultRow ") + display);
}

QStringList RoadTest::resultRows() const
{
    return visibleNames(itemIn(tabItem(), QStringLiteral("resultPlace")), QStringLiteral("resultRow "));
}

// Makes the probe on first use and keeps it until TearDown(). Call it before the action whose
// opening is to be counted: a page logic that comes later is picked up through the tab's signal.
QObject* RoadTest::probe()
{
    if (!m_probe) {
        QQmlComponent component(&qml().engine(),
                                QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/tests/e2e/PageProbe.qml")));
        m_probe = component.create();
        if (!m_probe)
            ADD_FAILURE() << component.errorString().toStdString();
    }
    // Watches each new page logic that reports its openings.
    TabStatus* status = tab();
    if (m_probe && status) {
        QObject::connect(status, &TabStatus::pageLogicChanged, m_probe, [this, status] {
            QObject* logic = status->pageLogic();
            // Page logics without this signal report no openings and are passed over; one already
            // watched is not handed over twice, which would record its openings double.
            if (!logic || logic == m_watchedLogic || logic->metaObject()->indexOfSignal("pageOpened(bool)") < 0)
                return;
            m_watchedLogic = logic;
            QMetaObject::invokeMethod(m_probe, "watch", Q_ARG(QVariant, QVariant::fromValue(logic)),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject*>(webView())));
        }, Qt::UniqueConnection);
    }
    return m_probe;
}

// Makes an asynchronous script look like a plain call: the probe counts its answers, and this
// waits until the count has grown, say from 4 to 5, then reads the last answer. An invalid value
// means no page, or no answer within ten seconds; the latter also fails the test.
QVariant RoadTest::run(const QString& script)
{
    QObject* runner = probe();
    if (!runner || !webView())
        return {};
    const int before = runner->property("results").toInt();
    QMetaObject::invokeMethod(runner, "run", Q_ARG(QVariant, QVariant::fromValue<QObject*>(webView())),
                              Q_ARG(QVariant, script));
    if (!settle([&] { return runner->property("results").toInt() > before; }, 10000)) {
        ADD_FAILURE() << "script did not answer: " << script.toStdString();
        return {};
    }
    return runner->property("lastResult");
}

// Gives the last entry in the probe's list, so after several openings it speaks of the latest.
// Empty if the probe was not made or nothing has opened yet.
QVariantMap RoadTest::firstOpenedRange() const
{
    if (!m_probe)
        return {};
    const QVariantList ranges = m_probe->property("openedRanges").toList();
    return ranges.isEmpty() ? QVariantMap() : ranges.constLast().toMap();
}

// Counted in the database, so it does not depend on how much of the book the page has loaded.
int RoadTest::bookSectionCount(int bookId, TarnolixConstants::Language language)
{
    return int(currentDatabase()->selectBookSections(bookId, language).size());
}

// The argument is the length of the probe's list before the action; a count taken afterwards may
// already include the opening, and the wait would then run out.
bool RoadTest::openingReported(int before)
{
    return settle([&] { return m_probe && m_probe->property("openedRanges").toList().size() > before; }, 30000) &&
           settled();
}

// Waits until the page has been at rest for more than 300 ms: nothing loading, no script running,
// no content waiting to be added, and the scroll position unchanged. One idle look would not do,
// as the page can be idle for a moment between loading and scrolling to its place.
bool RoadTest::settled(int timeoutMs)
{
    QElapsedTimer quiet;
    QPointF last(-1, -1);
    return settle(
        [&] {
            QQuickItem* item = tabItem();
            QQuickItem* view = webView();
            if (!item || !view)
                return false;
            QObject* content = item->property("presentationContent").value<QObject*>();
            QObject* logic = tab()->pageLogic();
            const QPointF position = view->property("scrollPosition").toPointF();
            const bool idle = !view->property("loading").toBool() && content &&
                              content->property("activeScriptCount").toInt() == 0 &&
                              !(logic && logic->property("ignoreScroll").toBool()) &&
                              !(logic && logic->property("timerAddContentIsNeed").toBool());
            // A move or any work starts the 300 ms afresh, so the quiet time is unbroken when the
            // wait ends.
            if (!idle || position != last || !quiet.isValid()) {
                last = position;
                quiet.start();
                return false;
            }
            return quiet.elapsed() > 300;
        },
        timeoutMs);
}

// The row must already be visible; a missing one is reported together with the rows that are
// there. The click goes to the row's label.
bool RoadTest::openFromCatalogue(const QString& display)
{
    QQuickItem* row = catalogRow(display);
    if (!row) {
        ADD_FAILURE() << "no row " << display.toStdString() << " among "
                      << catalogRows().join(QStringLiteral(" | ")).toStdString();
        return false;
    }
    QObject* runner = probe();
    // Taken after probe() and before the click, so that the opening caused by the click is the one
    // that raises it.
    const int before = runner ? runner->property("openedRanges").toList().size() : 0;
    click(itemIn(row, QStringLiteral("labelArea")));
    return openingReported(before);
}

// Asks the page for the element's place and sends a real mouse click there. The point is at half
// height and at most 60 CSS pixels from the left edge, so it stays on the text of a wide element:
// with a left edge of 20, a width of 400 gives x = 80 and a width of 50 gives 45.
bool RoadTest::clickInPage(const QString& selector)
{
    // Where the reader sees the element, in the view's own units.
    const QVariantMap rect = run(QStringLiteral(
        "(function () { var b = document.querySelector('%1'); if (!b) return {};"
        " b.scrollIntoView({block: 'center'}); var r = b.getBoundingClientRect();"
        " return { x: r.left + Math.min(r.width / 2, 60), y: r.top + r.height / 2 }; })()").arg(selector)).toMap();
    if (rect.isEmpty()) {
        ADD_FAILURE() << "nothing on the page matches " << selector.toStdString();
        return false;
    }
    QQuickItem* view = webView();
    const double zoom = view->property("zoomFactor").toDouble();
    // The script answers in CSS pixels, the view is measured in its own units: at a zoom of 1.5, x
    // = 80 lies 120 into the view. mapToScene() then adds the view's place in the window.
    const QPointF at = view->mapToScene(QPointF(rect.value(QStringLiteral("x")).toDouble() * zoom,
                                                rect.value(QStringLiteral("y")).toDouble() * zoom));
    // Scrolled there and drawn so, before the click.
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    return true;
}

// The type is awaited first, because the page shown before could itself be settled and would end
// the wait too early.
bool RoadTest::pageSettled(UrlCreator::QueryType type)
{
    return settle([&] { return tab() && tab()->pageType() == type; }, 30000) && settled();
}

bool RoadTest::newTabShowsItsHints(bool russian)
{
    click(item(QStringLiteral("addTabButton")));
    if (!pageSettled(UrlCreator::NewTab))
        return false;
    const QString hint = russian ? QStringLiteral("из каталога (слева)") : QStringLiteral("from the catalogue (on the left)");
    // Text drawn by a ::before rule is not part of textContent, so each child's computed content
    // is put before its own text. The quotes around it are stripped, and "none", which stands for
    // no such content, becomes empty.
    const QString script = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('.new-tab div'), function (d) {"
        " return Array.prototype.map.call(d.childNodes, function (n) { return (n.nodeType === 1"
        "  ? getComputedStyle(n, '::before').content.replace(/^\"|\"$/g, '').replace(/^none$/, '') : '')"
        "  + n.textContent; }).join(''); }).join('')");
    QString shown;
    // The script is run again at each turn, as the hints may come after the page has settled; the
    // last text read is kept for the report.
    if (settle([&] { return (shown = run(script).toString()).contains(hint); }, 10000))
        return true;
    ADD_FAILURE() << "the new tab reads " << shown.toStdString();
    return false;
}

// Russian goes first and English last, so the interface is still English on return; TearDown()
// sets it back. The suffix, "ru" or "en", lets the walk give its pictures different names.
void RoadTest::inBothLanguages(const std::function<void(const QString& suffix)>& walk)
{
    for (const C::Language language : {C::Russian, C::English}) {
        SCOPED_TRACE(language == C::Russian ? "Russian interface" : "English interface");
        app().translatorMngr()->setLanguage(language);
        walk(language == C::Russian ? QStringLiteral("ru") : QStringLiteral("en"));
    }
}

// Goes by address instead of by clicks. The page being settled does not yet mean that the pickers
// are there, hence the second wait.
bool RoadTest::openEnglishVerse()
{
    QMetaObject::invokeMethod(tabItem(), "openUrl",
                              Q_ARG(QVariant, QUrl(QStringLiteral("tarnolix://openbookslug.en/Book-dipa-samhita/"
                                                                  "Section-chapter-2.verse-2?catalogTab=Names"))));
    if (!pageSettled(UrlCreator::OpenBook))
        return false;
    return settle([&] {
        QQuickItem* poem = item(QStringLiteral("poemPicker"));
        return poem && poem->isVisible();
    }, 10000);
}

// Looks only at the pickers on show, so a book without chapters passes. The width in the report
// tells how much room the cut name had.
void RoadTest::expectPickerNamesWhole(const QString& context)
{
    for (const char* picker : {"sectionPicker", "chapterPicker", "poemPicker"}) {
        QQuickItem* part = item(QString::fromLatin1(picker));
        if (!part || !part->isVisible())
            continue;
        QQuickItem* name = itemIn(part, QStringLiteral("name"));
        EXPECT_FALSE(name->property("truncated").toBool())
            << picker << " \"" << name->property("text").toString().toStdString() << "\" in " << part->width() << " "
            << context.toStdString();
    }
}

// Needs a results page with at least one hit on show. The left side of the condition runs first,
// so a failed click returns at once and does not wait for an opening.
bool RoadTest::openFirstHit()
{
    const int before = probe()->property("openedRanges").toList().size();
    return clickInPage(QStringLiteral(".search-item-body")) && openingReported(before);
}

bool RoadTest::readFromCoverPage()
{
    const int before = probe()->property("openedRanges").toList().size();
    return clickInPage(QStringLiteral(".cover-book-read-link")) && openingReported(before);
}

// Looks inside the current tab's own band, since other tabs may have items with the same names.
QQuickItem* RoadTest::bandItem(const QString& objectName) const
{
    QQuickItem* band = tabItem() ? tabItem()->findChild<QQuickItem*>(QStringLiteral("searchControl")) : nullptr;
    return band ? band->findChild<QQuickItem*>(objectName) : nullptr;
}

// Replaces what the field holds, key by key, and compares the result before Enter is sent, so a
// lost or changed letter is reported here and not as a strange search result. Without submit the
// query stays in the field and only the typing has its effects.
bool RoadTest::typeIntoBand(const QString& query, bool submit)
{
    QQuickItem* field = bandItem(QStringLiteral("searchTextField"));
    if (!field || !field->isVisible()) {
        ADD_FAILURE() << "no search field in the tab";
        return false;
    }
    // Typed as a reader types: focus, select what is there, the keys, Enter.
    QQuickWindow* root = field->window();
    click(field);
    QTest::keyClick(root, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(root, Qt::Key_Delete);
    // Cyrillic letters have no Qt key code of their own here, so each key goes out as unknown and
    // carries its letter as text.
    for (const QChar c : query)
        QTest::sendKeyEvent(QTest::Click, root, Qt::Key_unknown, QString(c), Qt::NoModifier);
    if (field->property("text").toString() != query) {
        ADD_FAILURE() << "the field holds " << field->property("text").toString().toStdString();
        return false;
    }
    if (submit)
        QTest::keyClick(root, Qt::Key_Return);
    return true;
}

// Returns true only when the search has finished, the page is settled and its hits are drawn, or
// the total is zero. A search without hits is so a success, and callers must check the count
// themselves.
bool RoadTest::search(const QString& query, TarnolixConstants::Language language)
{
    TabStatus* status = tab();
    if (!status)
        return false;
    // The band searches in the language of the catalogue shown.
    const char* catalogue = language == C::Russian ? "rusCatalogButton"
                          : language == C::English ? "engCatalogButton"
                                                   : "sanCatalogButton";
    click(item(QString::fromLatin1(catalogue)));
    // A results page already shown has finished its own search: this one's
    // counts only once its status has moved since (or its page is new).
    QPointer<QObject> earlier = status->pageType() == UrlCreator::FTSearch ? searchPage() : nullptr;
    // Made before the typing, so that no change of status is missed. It stays null when no results
    // page was open, and a finished status is then enough.
    std::unique_ptr<QSignalSpy> moved;
    if (earlier)
        moved = std::make_unique<QSignalSpy>(earlier.data(), SIGNAL(statusChanged()));
    if (!typeIntoBand(query))
        return false;
    // An old page that still reads as finished does not pass: either the page object must be
    // another one, or its status must have changed since the query was typed.
    const bool finished = settle(
        [&] {
            QObject* page = searchPage();
            return status->pageType() == UrlCreator::FTSearch && page &&
                   page->property("status").toInt() == C::SearchFinished &&
                   (!moved || page != earlier || moved->count() > 0);
        },
        30000);
    if (!finished) {
        ADD_FAILURE() << "the search did not finish";
        return false;
    }
    // The status can be finished before the rows are in the page, so the wait goes on until one is
    // there, unless the search found nothing.
    return settled() && settle([&] { return run(QStringLiteral("document.querySelectorAll('.search-item-body').length"))
                                                .toInt() > 0 ||
                                            searchPage()->property("totalFreq").toInt() == 0; }, 10000);
}

// Sends real wheel events to the middle of the view, 120 units for each notch as Qt counts them:
// wheel(-3) sends three events of -120 and scrolls down. Zero sends none.
void RoadTest::wheel(int notches)
{
    QQuickItem* view = webView();
    QQuickWindow* root = view->window();
    const QPointF at = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
    const int step = notches < 0 ? -120 : 120; // a negative angle scrolls down
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(at, root->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, step), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(root, &event);
        // Lets the event loop run between notches, so the page can take each one as a separate
        // turn of the wheel.
        QTest::qWait(30);
    }
}

// Scrolls in rounds because a page that adds content near its end grows while it is scrolled. It
// gives up silently after 20 rounds of 20 notches, so a caller that needs the end must check for
// it.
void RoadTest::scrollToEnd()
{
    for (int round = 0; round < 20; ++round) {
        wheel(-20);
        settled();
        // Less than 2 pixels left counts as the end, as scrollTop can be a fraction: with a height
        // of 5000, a view of 800 and scrollTop at 4199.5, 0.5 is left.
        const bool atEnd = run(QStringLiteral(
            "(function () { var s = document.scrollingElement;"
            " return s.scrollHeight - s.clientHeight - s.scrollTop < 2; })()")).toBool();
        if (atEnd)
            return;
    }
}

// True when each section's index is one more than that of the section before it: 4, 5, 6 passes,
// while 4, 6 (a gap) and 5, 5 (a double) fail. The first index may be any number, a single section
// passes, and a page without sections fails.
bool RoadTest::sectionsContiguous()
{
    const QVariantList indexes = run(QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('#content > [data-section-index]'),"
        " function (e) { return parseInt(e.getAttribute('data-section-index'), 10); })")).toList();
    if (indexes.isEmpty())
        return false;
    for (int i = 1; i < indexes.size(); ++i) {
        if (indexes[i].toInt() != indexes[i - 1].toInt() + 1)
            return false;
    }
    return true;
}

} // namespace tarnolix::test
