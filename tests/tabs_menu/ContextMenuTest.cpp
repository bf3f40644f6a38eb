// The page context menu in the program's main window, signed in once to the
// stand-in for the whole executable, over the numbered book: which entries
// each right click offers and in which order, their enabled states, copying
// with the source line, the online translator's address, and a favorite added
// from a selection that stores what was selected when the menu opened.
#include "tests/tabs_menu/BookWindow.h"

#include "app/Tarnolix.h"
#include "core/FavoriteRecords.h"
#include "core/TarnolixEvents.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "tabs/TabStatus.h"
#include "tests/support/MessageLog.h"
#include "tests/tabs/NumberedBook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace tarnolix::test;

namespace {


// Opens the page context menu with right clicks and reads back which entries it offers and what
// they do. A typical test opens a page in a new tab, runs a script that selects text or adds an
// element, turns the returned coordinates into a click point, and compares the names from
// openMenuAt with an expected list. The menu and the favorite dialog are looked up again through
// the current tab on each use. An entry can be fetched only while a menu object exists, so
// openMenuAt comes before entry. Window, library and clipboard outlive a test, hence the cleanup
// in SetUp and TearDown.
class ContextMenu : public BookWindow
{
protected:
    void SetUp() override
    {
        BookWindow::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the cleanup would go on to use a database that may not be ready.
        if (!HasFatalFailure())
            clearFavorites();
    }

    void TearDown() override
    {
        // A test that stops at an assertion can leave the menu open, and the window goes on to the
        // next test. The lookup gives null when there is no tab or no loaded menu, so the property
        // is read only after the null check.
        if (QObject* menu = menuObject(); menu && menu->property("visible").toBool())
            QMetaObject::invokeMethod(menu, "close");
        // Dismissed with reject rather than save. This comes before the base TearDown, while the
        // tab that owns the dialog can still be looked up.
        if (QQuickWindow* dialog = favoriteDialog(); dialog && dialog->isVisible())
            QMetaObject::invokeMethod(dialog, "reject");
        BookWindow::TearDown();
    }

    // Dereferences the service without a check, so it may be called only once the application has
    // one, that is after the base SetUp succeeded.
    static FavoriteHelper& helper() { return *app().favoriteHelperService(); }
    static void clearFavorites()
    {
        const auto db = app().guiDatabase();
        // The query runs once, before the first deletion. Each favorite is then deleted through
        // the service by its uuid as text without braces, 36 characters instead of 38.
        for (const auto& favorite : db->selectFavoritesInFolder(std::nullopt, false, 0))
            helper().deleteFavorite(favorite->uuid().toString(QUuid::WithoutBraces));
    }

    // Null while the loader holds no item. It needs a current tab to look in, which is why
    // menuObject and favoriteDialog check for one before calling it.
    QObject* menuRoot() const
    {
        QObject* loader = itemIn(content(), QStringLiteral("contextMenuLoader"));
        return loader ? loader->property("item").value<QObject*>() : nullptr;
    }
    QObject* menuObject() const
    {
        QObject* root = tabs() && currentTab() ? menuRoot() : nullptr;
        return root ? root->property("menu").value<QObject*>() : nullptr;
    }
    // The dialog sits two loaders deep: the menu's item has a favoriteLoader, and that loader's
    // item is the dialog. Null at any stage means it is not loaded, so tests can poll this
    // function until the dialog appears or goes.
    QQuickWindow* favoriteDialog() const
    {
        QObject* root = tabs() && currentTab() ? menuRoot() : nullptr;
        QObject* loader = root ? root->property("favoriteLoader").value<QObject*>() : nullptr;
        return loader ? qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>()) : nullptr;
    }

    // Opens the menu with a right click; the object names of its shown
    // entries, top to bottom, a disabled one marked with a leading "-".
    QStringList openMenuAt(QPointF pagePoint)
    {
        // The earlier menu is closed and waited out first. Otherwise its "opened" could still be
        // true after the new click, and the entries of the previous opening would be read.
        if (QObject* menu = menuObject(); menu && menu->property("visible").toBool()) {
            QMetaObject::invokeMethod(menu, "close");
            settle([&] { return !menu->property("visible").toBool(); });
        }
        rightClickAt(pagePoint);
        // Waits for "opened" rather than "visible", because a Qt Quick popup sets it only after
        // its enter transition. The menu is looked up on each pass since it may not exist before
        // the click. On timeout the failure is recorded and an empty list returned, so the test
        // continues to its own comparison.
        if (!settle([&] {
                QObject* menu = menuObject();
                return menu && menu->property("opened").toBool();
            }, 10000)) {
            ADD_FAILURE() << "no menu";
            return {};
        }
        return shownEntries();
    }
    // Needs a loaded menu, as the pointer is used unchecked. The list includes hidden and disabled
    // entries and separators; an index without an item is skipped, so a place in the list need not
    // equal the menu's index.
    QList<QQuickItem*> entries() const
    {
        QObject* menu = menuObject();
        QList<QQuickItem*> all;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* entry = nullptr;
            // Called by name because the menu is held as a plain QObject. The return type given
            // here must match the one the method declares, or the call fails and the entry stays
            // null.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            if (entry)
                all << entry;
        }
        return all;
    }
    QStringList shownEntries() const
    {
        QStringList names;
        for (QQuickItem* entry : entries()) {
            // isVisible reports effective visibility, so the result means something only while the
            // menu is open. Separators are items with names too and appear in the expected lists
            // beside the real entries.
            if (entry->isVisible())
                names << (entry->isEnabled() ? QString() : QStringLiteral("-")) + entry->objectName();
        }
        return names;
    }
    // Also finds hidden and disabled entries, so a test checks the list from openMenuAt before it
    // clicks one. An unknown name records a failure and gives null.
    QQuickItem* entry(const QString& name) const
    {
        for (QQuickItem* entry : entries()) {
            if (entry->objectName() == name)
                return entry;
        }
        ADD_FAILURE() << "no entry " << name.toStdString();
        return nullptr;
    }

    // Selects `length` characters of the section's text from its first
    // "Река"; the selection's centre in the page.
    QPointF selectInSection(const QString& code, int length)
    {
        // The walker stops at the first text node that contains the word, or at null when there is
        // none. The range stays inside that one node, so the node must hold at least `length`
        // characters from the word on; otherwise setEnd throws and no map comes back.
        const QVariantMap r = run(QStringLiteral(
            "(function () { var node = document.getElementById('%1'); if (!node) return null;"
            " var walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);"
            " var text; while ((text = walker.nextNode()) && text.data.indexOf('Река') < 0) {}"
            " if (!text) return null; var from = text.data.indexOf('Река');"
            " var range = document.createRange(); range.setStart(text, from); range.setEnd(text, from + %2);"
            " var s = getSelection(); s.removeAllRanges(); s.addRange(range); var b = range.getBoundingClientRect();"
            " return { x: b.left + b.width / 2, y: b.top + b.height / 2, text: s.toString() }; })()")
                                      .arg(code)
                                      .arg(length)).toMap();
        EXPECT_FALSE(r.isEmpty()) << "no text to select in " << code.toStdString();
        // Keeps what the page itself reports as selected, so the clipboard, the translator's
        // address and the stored favorite are compared with the real text rather than a copy in
        // the test.
        m_selected = r.value(QStringLiteral("text")).toString();
        // Without a result both coordinates are 0, and the failure recorded above explains a click
        // in the corner.
        return QPointF(r.value(QStringLiteral("x")).toDouble(), r.value(QStringLiteral("y")).toDouble());
    }

    // A point of the page below its content (nothing there).
    QPointF emptyPoint() const { return QPointF(8, 8); }

    // Overwritten by each selectInSection call; a test that needs the text later takes its own
    // copy.
    QString m_selected;
};

// Compared as a whole list, so order counts, and because no name starts with "-", each entry must
// also be enabled.
const QStringList kBookSelectionEntries{"copyItem", "copyWithSourceItem", "favoriteSeparator", "addFavoriteItem",
                                        "translateItem", "clearSelectionItem"};

// One page serves the whole sequence. The link and the text field stay in it once added, at fixed
// positions, so the points computed for them remain valid for later clicks.
TEST_F(ContextMenu, EachKindOfRightClickOffersItsEntriesInOrder)
{
    ASSERT_TRUE(openBookInNewTab());
    ASSERT_EQ(tab()->pageStatusType(), UrlCreator::OpenBook);

    // A selection in the book, placed by the page: the whole book set.
    const QPointF selection = selectInSection(QStringLiteral("s1c1v1"), 10);
    EXPECT_EQ(openMenuAt(selection), kBookSelectionEntries);
    EXPECT_FALSE(screenshotOf(window(), QStringLiteral("context-menu-book-selection")).isEmpty());

    // An empty area of a page with history behind it, debugging on: back
    // enabled, forward not, then the debug entry.
    QMetaObject::invokeMethod(menuObject(), "close");
    // Removes the ten characters selected above, so that the next list depends on the empty area
    // alone.
    run(QStringLiteral("getSelection().removeAllRanges()"));
    EXPECT_EQ(openMenuAt(emptyPoint()),
              (QStringList{"backItem", "-forwardItem", "savePageItem"}));

    // A link: only opening it in a new tab.
    QMetaObject::invokeMethod(menuObject(), "close");
    // The fixed position keeps the link in place whatever the scroll offset, and the script
    // returns its centre as the click point.
    const QVariantMap link = run(QStringLiteral(
        "(function () { var a = document.createElement('a'); a.href = 'tarnolix://newtab.ru/'; a.textContent = 'LINK';"
        " a.style = 'position:fixed;left:40px;top:40px;font-size:30px'; document.body.appendChild(a);"
        " var b = a.getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; })()")).toMap();
    EXPECT_EQ(openMenuAt(QPointF(link.value("x").toDouble(), link.value("y").toDouble())),
              QStringList{"openInNewTabItem"});

    // An empty text field, then one with a selection.
    QMetaObject::invokeMethod(menuObject(), "close");
    // The field gets focus and a collapsed selection at 0, so it holds text but nothing is
    // selected. The click point lies 8 pixels inside its left edge, at half its height.
    const QVariantMap field = run(QStringLiteral(
        "(function () { var f = document.createElement('input'); f.id = 'probe'; f.value = 'abc def';"
        " f.style = 'position:fixed;left:40px;top:120px;width:300px;height:40px'; document.body.appendChild(f);"
        " f.focus(); f.setSelectionRange(0, 0); var b = f.getBoundingClientRect();"
        " return { x: b.left + 8, y: b.top + b.height / 2 }; })()")).toMap();
    const QPointF fieldPoint(field.value("x").toDouble(), field.value("y").toDouble());
    const QStringList plainField = openMenuAt(fieldPoint);
    // Without a selection copying is shown but disabled; the separator follows redo.
    ASSERT_GE(plainField.size(), 7);
    // The seven entries required above are undo, redo, the separator, cut, copy, paste and select
    // all; the first five are checked by position and the others by presence.
    EXPECT_EQ(plainField.mid(0, 2), (QStringList{"-undoItem", "-redoItem"}));
    EXPECT_EQ(plainField.mid(2, 3), (QStringList{"editSeparator", "-cutItem", "-copyItem"}));
    // Whether pasting is enabled depends on the clipboard, which this test does not set, so both
    // forms pass.
    EXPECT_TRUE(plainField.contains(QStringLiteral("pasteItem")) || plainField.contains(QStringLiteral("-pasteItem")));
    EXPECT_TRUE(plainField.contains(QStringLiteral("selectAllItem")));
    EXPECT_FALSE(plainField.contains(QStringLiteral("copyWithSourceItem")));
    QMetaObject::invokeMethod(menuObject(), "close");
    // Characters 0 to 3 of "abc def" are "abc"; with them selected, cutting and copying must lose
    // their "-".
    run(QStringLiteral("(function () { var f = document.getElementById('probe'); f.focus(); f.setSelectionRange(0, 3); })()"));
    const QStringList selectedField = openMenuAt(fieldPoint);
    EXPECT_TRUE(selectedField.contains(QStringLiteral("cutItem")));
    EXPECT_TRUE(selectedField.contains(QStringLiteral("copyItem")));
    QMetaObject::invokeMethod(menuObject(), "close");

    // The link's entry chosen: the reader's own new window, a new tab.
    const int tabCount = tabs()->property("count").toInt();
    ASSERT_TRUE(openMenuAt(QPointF(link.value("x").toDouble(), link.value("y").toDouble()))
                    .contains(QStringLiteral("openInNewTabItem")));
    click(entry(QStringLiteral("openInNewTabItem")));
    EXPECT_TRUE(settle([&] { return tabs()->property("count").toInt() == tabCount + 1; }, 10000));
}

TEST_F(ContextMenu, ResultsAndFavoritesPagesOfferTheirOwnEntries)
{
    // A full-text search for the book's word: a selection on the results
    // page is only copied or cleared.
    ASSERT_TRUE(openInNewTab(QStringLiteral("tarnolix://newtab.ru/"), UrlCreator::NewTab));
    QQuickItem* search = itemIn(currentTab(), QStringLiteral("searchInputField"));
    // Functions declared in QML take their untyped arguments as QVariant, hence the wrapped
    // string.
    QMetaObject::invokeMethod(search, "setText", Q_ARG(QVariant, QStringLiteral("перевозчик")));
    click(itemIn(search, QStringLiteral("searchButton")));
    // The page kind alone is not enough: the script below needs a page that has finished loading,
    // which idle() adds.
    ASSERT_TRUE(settle([&] { return tab()->pageStatusType() == UrlCreator::FTSearch && idle(); }, 20000));
    // Any text of the page (the numbered books are not indexed; the page
    // says so).
    QVariantMap hit;
    // Repeated because the page may not have laid out its text yet. Nodes with fewer than four
    // characters after trimming are passed over, as are ranges without width. In "  word" the
    // first non-space is at 2, so the range covers 2 to 5, and the four-character minimum
    // guarantees that it fits.
    ASSERT_TRUE(settle([&] {
        hit = run(QStringLiteral(
            "(function () { var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT); var text;"
            " while ((text = walker.nextNode())) { if (text.data.trim().length < 4) continue;"
            " var range = document.createRange(); var from = text.data.search(/\\S/); range.setStart(text, from);"
            " range.setEnd(text, from + 3); var b = range.getBoundingClientRect(); if (b.width <= 0) continue;"
            " var s = getSelection(); s.removeAllRanges(); s.addRange(range);"
            " return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; } return null; })()")).toMap();
        return !hit.isEmpty();
    }, 10000));
    ASSERT_FALSE(hit.isEmpty());
    EXPECT_EQ(openMenuAt(QPointF(hit.value("x").toDouble(), hit.value("y").toDouble())),
              (QStringList{"copyItem", "clearSelectionItem"}));
    QMetaObject::invokeMethod(menuObject(), "close");

    // The favorites page without a selection: history and the export, which
    // reaches the tab item.
    ASSERT_TRUE(openInNewTab(QStringLiteral("tarnolix://newtab.ru/"), UrlCreator::NewTab));
    click(item(QStringLiteral("favoritesButton")));
    ASSERT_TRUE(settle([&] { return tab()->pageStatusType() == UrlCreator::Favorites && idle(); }, 15000));
    EXPECT_EQ(openMenuAt(emptyPoint()), (QStringList{"backItem", "-forwardItem", "exportFavoritesItem", "savePageItem"}));
    // The spy must exist before the click to count the signal. The string form finds the signal by
    // name, so no C++ type is needed for the tab item.
    QSignalSpy exported(currentTab(), SIGNAL(exportAllFavoritesClicked()));
    click(entry(QStringLiteral("exportFavoritesItem")));
    EXPECT_EQ(exported.count(), 1);
    // The main window answers with the export dialog: closed again.
    QWindow* dialog = nullptr;
    // The dialog is recognised as a visible Quick window other than the main one. This is an
    // EXPECT, so a missing dialog does not skip the catalogue reset at the end.
    EXPECT_TRUE(settle([&] {
        for (QWindow* shown : QGuiApplication::topLevelWindows()) {
            if (shown != window() && shown->isVisible() && qobject_cast<QQuickWindow*>(shown))
                dialog = shown;
        }
        return dialog != nullptr;
    }));
    if (dialog) {
        dialog->close();
        // Later clicks go to the main window, so it must be active again before the test moves on.
        settle([&] { return !dialog->isVisible() && window()->isActive(); });
    }
    // Back to the book catalogue for the tabs that follow.
    QMetaObject::invokeMethod(currentTab(), "selectBookCatalog", Q_ARG(QVariant, int(TarnolixConstants::RussianCatalog)),
                              Q_ARG(QVariant, int(TarnolixConstants::Russian)));
}

TEST_F(ContextMenu, ASelectionOfFiftyThousandCharactersCannotBeAddedAndAnUnplacedOneNotCopiedWithSource)
{
    ASSERT_TRUE(openBookInNewTab());
    const QPointF selection = selectInSection(QStringLiteral("s1c1v1"), 10);
    // The page reports the real positions with a text of the given length.
    const auto reportLength = [&](int length) {
        // The page's function is saved only on the first call, so the second call wraps the
        // original rather than the first wrapper. Only the reported text changes; the page still
        // has its ten characters selected.
        run(QStringLiteral("(function () { if (!window.realSelectionPosition) window.realSelectionPosition = getSelectionTextPosition;"
                           " getSelectionTextPosition = function () { var r = realSelectionPosition();"
                           " if (r) r.selectedText = 'x'.repeat(%1); return r; }; })()")
                .arg(length));
    };
    reportLength(49999);
    EXPECT_EQ(openMenuAt(selection), kBookSelectionEntries);
    QMetaObject::invokeMethod(menuObject(), "close");
    reportLength(50000);
    // The limit lies between the two lengths: 49999 characters still allow a favorite, while at
    // 50000 both the favorite entry and its separator are left out.
    EXPECT_EQ(openMenuAt(selection),
              (QStringList{"copyItem", "copyWithSourceItem", "translateItem", "clearSelectionItem"}));
    QMetaObject::invokeMethod(menuObject(), "close");

    // A selection the page cannot place: no favorite, and no copy with the
    // source line, which would have no section to name.
    MessageLog log;
    // Replaces the wrapper with a function that reports no position. The log already exists, so it
    // catches the warning raised when the menu opens.
    run(QStringLiteral("getSelectionTextPosition = function () { return undefined; }"));
    EXPECT_EQ(openMenuAt(selection),
              (QStringList{"copyItem", "-copyWithSourceItem", "translateItem", "clearSelectionItem"}));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("getSelectionTextPosition failed")));
    QMetaObject::invokeMethod(menuObject(), "close");
    // Puts back the page's function, which the first reportLength call saved.
    run(QStringLiteral("getSelectionTextPosition = realSelectionPosition"));
}

// The three entries are tried on one selection, reopening the menu each time. Clearing comes last
// because it removes what the other two need.
TEST_F(ContextMenu, CopyWithSourceTranslationAndClearingActOnTheSelection)
{
    ASSERT_TRUE(openBookInNewTab());
    const QPointF selection = selectInSection(QStringLiteral("s1c1v1"), 10);
    ASSERT_FALSE(m_selected.isEmpty());

    // Emptied first, so that the wait below for some text can end only with a new copy.
    QGuiApplication::clipboard()->clear();
    ASSERT_EQ(openMenuAt(selection), kBookSelectionEntries);
    click(entry(QStringLiteral("copyWithSourceItem")));
    ASSERT_TRUE(settle([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 10000));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(m_selected)) << copied.toStdString();
    // The source line names the section by its numbers.
    EXPECT_TRUE(copied.contains(QStringLiteral("1.1.1"))) << copied.toStdString();

    // Must exist before the entry is clicked, so that the address opened by the click ends up in
    // its list.
    BrowserCatcher browser;
    ASSERT_EQ(openMenuAt(selection), kBookSelectionEntries);
    click(entry(QStringLiteral("translateItem")));
    ASSERT_TRUE(settle([&] { return !browser.urls.isEmpty(); }));
    const QUrlQuery query(browser.urls.front());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("sl")), QStringLiteral("auto"));
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("tl")).isEmpty());
    // Fully decoded because the default form keeps some escapes, such as %25 for a percent sign,
    // and would then differ from the selected text.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), m_selected);

    ASSERT_EQ(openMenuAt(selection), kBookSelectionEntries);
    click(entry(QStringLiteral("clearSelectionItem")));
    EXPECT_TRUE(settle([&] { return run(QStringLiteral("getSelection().toString()")).toString().isEmpty(); }));
}

TEST_F(ContextMenu, AnAcceptedFavoriteStoresTheSelectionOfItsOwnOpening)
{
    ASSERT_TRUE(openBookInNewTab());
    const QPointF first = selectInSection(QStringLiteral("s1c1v1"), 10);
    const QString firstText = m_selected;
    ASSERT_EQ(openMenuAt(first), kBookSelectionEntries);
    click(entry(QStringLiteral("addFavoriteItem")));
    QQuickWindow* dialog = nullptr;
    // Exposure is awaited as well as visibility, since a window that is not exposed has nothing
    // drawn for the screenshot.
    ASSERT_TRUE(settle([&] { dialog = favoriteDialog(); return dialog && dialog->isVisible() && dialog->isExposed(); }, 10000));
    EXPECT_FALSE(screenshotOf(dialog, QStringLiteral("context-menu-favorite-dialog")).isEmpty());

    // The menu resets its own selection on its next opening; the dialog
    // stores what it was given.
    QObject* menu = menuRoot();
    // Changes the menu's values while the dialog is open. If the dialog read them again on saving,
    // the stored text would be this word and the positions would be missing.
    menu->setProperty("selectedText", QStringLiteral("другое"));
    menu->setProperty("startSelectedPosition", QVariant());
    menu->setProperty("endSelectedPosition", QVariant());

    QSignalSpy added(&helper(), &FavoriteHelper::favoritesAdded);
    QMetaObject::invokeMethod(dialog, "setFavoriteTitle", Q_ARG(QVariant, QStringLiteral("Метка")));
    QMetaObject::invokeMethod(dialog, "save");
    ASSERT_TRUE(settle([&] { return added.count() == 1; }, 10000));
    // Reads the favorite back from the database by the uuid in the signal's first argument, so the
    // checks cover what was stored and not just what was announced.
    const auto stored = app().guiDatabase()->selectFavorite(
        added.at(0).at(0).value<FavoriteConstArray>().front()->uuid(),
        TarnolixDB::FavoriteTitle | TarnolixDB::FavoriteQuotedText);
    EXPECT_EQ(stored->title(), QStringLiteral("Метка"));
    EXPECT_EQ(stored->favoriteText(), firstText);
    EXPECT_EQ(stored->startSelectedPosition().sectionCode(), QStringLiteral("s1c1v1"));
    // The end offset is exclusive: a text of ten characters must give offsets ten apart.
    EXPECT_EQ(stored->endSelectedPosition().offset() - stored->startSelectedPosition().offset(), firstText.size());
    // The section marks the favorite's span.
    EXPECT_TRUE(settle([&] {
        // The marked text may be divided among several spans, so their texts are joined in
        // document order before the comparison.
        return run(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#s1c1v1 span.favorite'),"
                                  " function (s) { return s.textContent; }).join('')"))
                   .toString() == firstText;
    }, 10000));
}

TEST_F(ContextMenu, AnIdleDialogGoesAfterItsDelayAndRevokedAccessUnloadsTheMenu)
{
    ASSERT_TRUE(openBookInNewTab());
    const QPointF selection = selectInSection(QStringLiteral("s1c1v1"), 10);
    ASSERT_EQ(openMenuAt(selection), kBookSelectionEntries);
    QObject* loader = menuRoot()->property("favoriteLoader").value<QObject*>();
    // Shortened before the dialog opens, so that the unloading falls within the wait below; the
    // long interval is set again afterwards.
    loader->setProperty("unloadInterval", 200);
    click(entry(QStringLiteral("addFavoriteItem")));
    QQuickWindow* dialog = nullptr;
    ASSERT_TRUE(settle([&] { dialog = favoriteDialog(); return dialog && dialog->isVisible(); }, 10000));
    MessageLog log;
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_TRUE(settle([&] { return loader->property("item").value<QObject*>() == nullptr; }));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Delete FavoriteDlg(1)")));
    loader->setProperty("unloadInterval", 300000);

    // The book leaves the library: the tab goes to the new-tab page and the
    // menu is unloaded.
    QObject* menuLoader = itemIn(content(), QStringLiteral("contextMenuLoader"));
    // Proves that the menu is loaded now, so that a null item later means it was unloaded.
    ASSERT_NE(menuLoader->property("item").value<QObject*>(), nullptr);
    app().guiDatabase()->deleteBook(tarnolix::test::numbered::kBookId);
    emit app().events()->booksForIndexingChanged();
    EXPECT_TRUE(settle([&] {
        // A message box can appear at any point of the wait, so each pass closes what is open
        // before looking at the state.
        closeMessageBoxes();
        return menuLoader->property("item").value<QObject*>() == nullptr && tab()->pageStatusType() == UrlCreator::NewTab;
    }, 15000));
    // Later tests share this library. The check after the deletion is an EXPECT, so the books are
    // put back even when it fails.
    tarnolix::test::numbered::insertNumberedBooks(*app().guiDatabase(), true);
}

} // namespace
