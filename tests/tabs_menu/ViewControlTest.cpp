// The view control bar under a tab's page and the two panels that slide up
// from it, in the program's main window over the numbered books and a third
// edition of their archive book (Russian and Sanskrit, two authors, one of
// them with a name made of markup): what the bar shows on each kind of
// section, its pickers, number lists, zoom and colour modes, and what the
// panels list and open.
#include "tests/tabs_menu/BookWindow.h"

#include "app/Tarnolix.h"
#include "core/Settings.h"
#include "core/TranslatorMngr.h"
#include "database/TarnolixDB.h"
#include "tests/support/MessageLog.h"

#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>

using namespace tarnolix::test;

namespace {

namespace nb = tarnolix::test::numbered;
using L = TarnolixConstants::Language;

// Clicks the parts of the view control bar and its panels and checks what they show and where they
// lead. A test opens a section in a new tab, finds items by object name under the current tab,
// clicks them, and waits for the tab's status or a panel's progress before reading properties. The
// third edition shares its archive book with the numbered book, which gives the other-editions
// button and panel more to list. Zoom, colour mode, reading mode, interface language and library
// rows outlast a test, so the fixture or the test itself restores them.
constexpr int kThirdEditionId = 123;
// Holds characters that mean something to HTML, to Markdown, to script template strings and to
// quoted strings. It serves as a person's name and as a book's name, and must come out of both
// character for character.
const QString kMarkupName =
    QStringLiteral("<img src=x onerror=\"window.hit=1\"> <b>Жирный</b> `код` ${1} \"кавычка\"");

// Items are looked up afresh from the current tab because each tab has its own bar and panels; a
// pointer taken in one tab says nothing about another.
class ViewControlBar : public BookWindow
{
protected:
    void SetUp() override
    {
        BookWindow::SetUp();
        // The settings belong to the application and keep the last test's values. The zoom test
        // counts its steps from 1.0, and the colour test relies on starting from dark.
        app().settings()->setZoomFactor(1.0);
        app().settings()->setColorMode(TarnolixConstants::Dark);
    }

    void TearDown() override
    {
        // The current tab is checked first because tab() needs one. Reading mode would otherwise
        // add the colour control to the bar in later tests.
        if (currentTab() && tab()->bookMode())
            tab()->setBookMode(false);
        // Later tabs take the catalogue of this one: not the glossary, which
        // the sample library lacks.
        if (currentTab() && tab()->catalog() != TarnolixConstants::RussianCatalog) {
            // The function is declared in QML, so the enum values travel as integers inside
            // QVariants.
            QMetaObject::invokeMethod(currentTab(), "selectBookCatalog",
                                      Q_ARG(QVariant, int(TarnolixConstants::RussianCatalog)), Q_ARG(QVariant, int(L::Russian)));
            // Closes message boxes until a pass finds none, for at most a second. The result is
            // ignored: this only tidies up.
            settle([] { return closeMessageBoxes() == 0; }, 1000);
        }
        app().settings()->setZoomFactor(1.0);
        BookWindow::TearDown();
    }

    // Book 123: song 1 in Russian and
    // Sanskrit, by two authors, one named with markup, no commentator.
    void addToLibrary() override
    {
        // GoogleTest makes a new fixture object for each test, so the flag is static to last for
        // the whole program.
        static bool added = false;
        if (added)
            return;
        added = true;
        insertThirdEdition();
    }
    static void insertThirdEdition()
    {
        TarnolixDB& db = *app().guiDatabase();
        // The ids 123 and 204 are fixed, so rows left from an earlier insertion are deleted before
        // new ones go in.
        db.deleteBook(kThirdEditionId);
        db.execSql(QStringLiteral("DELETE FROM Persons WHERE id=204"));
        // The name is bound as a parameter instead of being written into the statement, so its
        // quotes and signs reach the row unchanged.
        db.execSql(QStringLiteral("INSERT INTO Persons(id, spiritalName_ru) VALUES(204, ?)"), QVariantList{kMarkupName});
        BookBase base;
        base.id = kThirdEditionId;
        // The shared archive book is what makes this book an edition of the same work as the
        // numbered one.
        base.archiBookId = nb::kArchiBookId;
        base.slug = QStringLiteral("tretya-kniga");
        base.name = kMarkupName;
        base.languages = {L::Russian, L::Sanskrit};
        // 201 is the author whom the numbered book also names, and 204 is the person inserted
        // above. No commentator is set, so the commentators' row has to stay hidden.
        base.authors = {201, 204};
        db.insertBookBase(base);
        std::vector<nb::Numbered> songOne;
        for (const nb::Numbered& row : nb::numberedSections()) {
            // Keeps the rows of song 1, so this edition has nothing to offer for a verse such as
            // 2.1.1.
            if (row.section == 1)
                songOne.push_back(row);
        }
        // The prefixes keep the two languages' section codes apart: s1c1v1 becomes iii-s1c1v1 in
        // Russian and iii-st-s1c1v1 in Sanskrit.
        nb::insertEdition(db, kThirdEditionId, L::Russian, QStringLiteral("Третья книга"), QStringLiteral("Третья"),
                          QString(), songOne, QStringLiteral("iii-"), true);
        nb::insertEdition(db, kThirdEditionId, L::Sanskrit, QStringLiteral("Tṛtīya"), QStringLiteral("Tṛtīya"),
                          QString(), songOne, QStringLiteral("iii-st-"), true);
    }

    QQuickItem* rightPart() const { return itemIn(currentTab(), QStringLiteral("rightPart")); }
    // Null in a tab that has not yet shown a page with a bar, which differs from a bar that exists
    // but is hidden.
    QQuickItem* bar() const { return itemIn(currentTab(), QStringLiteral("viewControl")); }
    // Records a failure for a missing part but still returns null. Where absence is a valid
    // answer, itemIn is used directly, as in shownInBar.
    QQuickItem* barItem(const QString& name) const
    {
        QQuickItem* found = itemIn(bar(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QQuickItem* pickerPart(const QString& picker, const QString& part) const { return itemIn(barItem(picker), part); }
    QQuickItem* panel(const QString& name) const { return itemIn(currentTab(), name); }
    // The window's scale for design sizes: a length of 40 in the design takes 40 times this value
    // in item coordinates.
    double dp() const { return window()->property("dp").toDouble(); }

    // The bar's shown elements, left to right.
    QStringList shownInBar() const
    {
        QStringList names;
        // The order of the result comes from this list and not from the items' positions, so a
        // comparison tells which parts are shown.
        for (const char* name : {"bookInfoButton", "anotherLanguageSlot", "linkedBooksButton", "sectionPicker",
                                 "chapterPicker", "poemPicker", "colorModeControl", "zoomControl"}) {
            if (QQuickItem* found = itemIn(bar(), QLatin1String(name)); found && found->isVisible())
                names << QLatin1String(name);
        }
        return names;
    }
    // "2.1.—" style: the three pickers' shown numbers, "" for a hidden one.
    QString pickers() const
    {
        QStringList numbers;
        for (const char* name : {"sectionPicker", "chapterPicker", "poemPicker"}) {
            QQuickItem* picker = itemIn(bar(), QLatin1String(name));
            QQuickItem* number = itemIn(picker, QStringLiteral("numberButton"));
            // The number is read from the button's content item. A hidden picker adds an empty
            // string but keeps its dot: a song heading with only the first picker shown gives
            // "2..".
            numbers << (picker->isVisible()
                            ? number->property("contentItem").value<QQuickItem*>()->property("text").toString()
                            : QString());
        }
        return numbers.join(QLatin1Char('.'));
    }
    // False for a missing arrow as well as for a hidden one.
    bool arrowShown(const QString& picker, const QString& arrow) const
    {
        QQuickItem* found = pickerPart(picker, arrow);
        return found && found->isVisible();
    }

    // Whether the panel has slid all the way up.
    bool panelShown(const QString& progress) { return waitPanel(progress, true); }
    // The progress runs from 0.0 to 1.0, and exact comparison works because the wait is for the
    // end values. A property that does not exist also reads as 0, so a misspelt name would pass as
    // a closed panel.
    bool waitPanel(const QString& progress, bool shown)
    {
        return settle([&] { return rightPart()->property(progress.toUtf8()).toDouble() == (shown ? 1.0 : 0.0); },
                      5000);
    }

    // The texts of the shown children of a panel's row, its label first.
    static QStringList rowTexts(QQuickItem* row)
    {
        // Looks at direct children only. A shown child without a text property adds an empty
        // string, so it still counts in the size of the list.
        QStringList texts;
        for (QQuickItem* child : row->childItems()) {
            if (child->isVisible())
                texts << child->property("text").toString();
        }
        return texts;
    }
    // The whole text must match and the item must be shown; otherwise null, which the caller then
    // passes to click.
    static QQuickItem* childWithText(QQuickItem* row, const QString& text)
    {
        for (QQuickItem* child : row->childItems()) {
            if (child->isVisible() && child->property("text").toString() == text)
                return child;
        }
        return nullptr;
    }
    // The Text items below `root` (delegates included) that show `text`.
    static QList<QQuickItem*> textsShowing(QQuickItem* root, const QString& text)
    {
        QList<QQuickItem*> found;
        // Follows the visual children, which include what delegates create. A button has a text
        // property too, so the type test keeps it from being counted along with the Text inside
        // it. std::function lets the lambda call itself.
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->isVisible() && item->inherits("QQuickText") && item->property("text").toString() == text)
                found << item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(root);
        return found;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (QMessageBox* box : visibleMessageBoxes())
            texts << box->text();
        return texts;
    }

    // Opens book 123 at a section of its Russian edition.
    bool openThirdEdition(const QString& code)
    {
        // The code is used twice: as the section in the address, and as the id of the element that
        // must exist before the page counts as ready.
        return openInNewTab(QStringLiteral("tarnolix://openbook.ru/Book-%1/Section-%2?catalogTab=Names")
                                .arg(kThirdEditionId)
                                .arg(code),
                            UrlCreator::OpenBook, QStringLiteral("!!document.getElementById('%1')").arg(code));
    }
    bool atSection(const QString& code)
    {
        // The section code can be set before the page is ready, so idle() is required too before a
        // test clicks or reads on.
        return settle([&] { return tab()->sectionCode() == code && idle(); }, 15000);
    }
};

TEST_F(ViewControlBar, ShowsWhatEachSectionOffers)
{
    // A verse in three editions: every button, the three pickers.
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c1v1")));
    EXPECT_TRUE(bar()->isVisible());
    // The height is rounded up to whole units: at a scale of 1.33, 40 gives 53.2 and the bar is 54
    // high.
    EXPECT_EQ(bar()->height(), std::ceil(dp() * 40));
    EXPECT_EQ(shownInBar(), (QStringList{"bookInfoButton", "anotherLanguageSlot", "linkedBooksButton",
                                         "sectionPicker", "chapterPicker", "poemPicker", "zoomControl"}));
    // The two others are the English second edition and book 123, the same two that the panel
    // lists.
    EXPECT_EQ(barItem(QStringLiteral("linkedBooksButton"))->property("text").toString(), QStringLiteral("2"));
    EXPECT_EQ(barItem(QStringLiteral("anotherLanguageButton"))->property("text").toString(),
              QStringLiteral("Eng"));
    EXPECT_EQ(pickers(), QStringLiteral("1.1.1"));
    // The first verse of the chapter has nothing before it, so only the way forward is offered.
    EXPECT_FALSE(arrowShown(QStringLiteral("poemPicker"), QStringLiteral("previousButton")));
    EXPECT_TRUE(arrowShown(QStringLiteral("poemPicker"), QStringLiteral("nextButton")));

    // The right arrow of the section moves to song 2's heading: no verse, no
    // other editions.
    click(pickerPart(QStringLiteral("sectionPicker"), QStringLiteral("nextButton")));
    ASSERT_TRUE(atSection(QStringLiteral("s2")));
    EXPECT_EQ(pickers(), QStringLiteral("2.."));
    EXPECT_FALSE(barItem(QStringLiteral("linkedBooksButton"))->isVisible());

    // A chapter heading that another edition holds too: still no other
    // editions without a verse; the verse picker shows "—" and the way on.
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c2")));
    EXPECT_EQ(pickers(), QStringLiteral("1.2.—"));
    EXPECT_FALSE(arrowShown(QStringLiteral("poemPicker"), QStringLiteral("previousButton")));
    EXPECT_TRUE(arrowShown(QStringLiteral("poemPicker"), QStringLiteral("nextButton")));
    EXPECT_FALSE(barItem(QStringLiteral("linkedBooksButton"))->isVisible());
    click(pickerPart(QStringLiteral("poemPicker"), QStringLiteral("nextButton")));
    ASSERT_TRUE(atSection(QStringLiteral("s1c2v1")));
    EXPECT_EQ(pickers(), QStringLiteral("1.2.1"));
    EXPECT_TRUE(barItem(QStringLiteral("linkedBooksButton"))->isVisible());

    // A verse of one edition only.
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s2c1v1")));
    // Book 123 holds only song 1. The language button stays because it concerns the same book in
    // another language, not other editions.
    EXPECT_FALSE(barItem(QStringLiteral("linkedBooksButton"))->isVisible());
    EXPECT_TRUE(barItem(QStringLiteral("anotherLanguageSlot"))->isVisible());

    // A book in one language without numbers: the information and the zoom.
    ASSERT_TRUE(openInNewTab(QStringLiteral("tarnolix://openbook.ru/Book-%1/Section-p1?catalogTab=Names").arg(nb::kPlainBookId),
                             UrlCreator::OpenBook, QStringLiteral("!!document.getElementById('p1')")));
    // The linked-books button, the language slot and the three pickers all go, though the bar
    // itself remains.
    EXPECT_EQ(shownInBar(), (QStringList{"bookInfoButton", "zoomControl"}));

    // A glossary search: only the zoom, and the colours in reading mode.
    QMetaObject::invokeMethod(currentTab(), "selectSearchCatalog", Q_ARG(QVariant, int(TarnolixConstants::GlossaryCatalog)),
                              Q_ARG(QVariant, int(L::English)), Q_ARG(QVariant, int(UrlCreator::GlossarySearch)));
    QQuickItem* search = itemIn(currentTab(), QStringLiteral("searchInputField"));
    QMetaObject::invokeMethod(search, "setText", Q_ARG(QVariant, QStringLiteral("river")));
    // The sample library has no glossary tree to show in the catalogue: its
    // error is closed as it comes.
    settle([] { return !visibleMessageBoxes().isEmpty(); }, 5000);
    closeMessageBoxes();
    click(itemIn(search, QStringLiteral("searchButton")));
    // The boxes are closed on each pass because the error can come while the search is still
    // loading. The wait looks at the page type and the view's loading flag.
    ASSERT_TRUE(settle([&] {
        closeMessageBoxes();
        return tab()->pageType() == UrlCreator::GlossarySearch && !view()->property("loading").toBool();
    }, 20000));
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(shownInBar(), QStringList{"zoomControl"});
    tab()->setBookMode(true);
    // The bar follows the application's view of the current tab's mode, so the test waits for that
    // flag before reading what is shown.
    ASSERT_TRUE(settle([] { return app().curTabBookMode(); }));
    EXPECT_EQ(shownInBar(), (QStringList{"colorModeControl", "zoomControl"}));
    tab()->setBookMode(false);

    // The new-tab page has no bar (a new tab makes none until it shows a
    // book or a glossary search), and the page takes its room.
    ASSERT_TRUE(openInNewTab(QStringLiteral("tarnolix://newtab.ru/"), UrlCreator::NewTab));
    // Null and not merely hidden: this tab has not shown a book or a glossary search. A tab that
    // goes from a book to an author keeps its bar but hides it.
    EXPECT_EQ(bar(), nullptr);
    // The bottom edge of the page is its y plus its height, and it must reach the full height of
    // the right part, rounded down.
    EXPECT_EQ(content()->property("height").toDouble() + content()->property("y").toDouble(),
              std::floor(rightPart()->height()));
}

// Without another language the bar names none: neither the page nor a
// switch of the interface language (which makes every text again) asks for
// the name of no language.
TEST_F(ViewControlBar, NoOtherLanguageIsNamedWhenThereIsNone)
{
    // Started before the page opens, so it covers both moments at which the language's name could
    // be asked for: making the bar and switching the interface.
    MessageLog log;
    ASSERT_TRUE(openInNewTab(QStringLiteral("tarnolix://openbook.ru/Book-%1/Section-p1?catalogTab=Names").arg(nb::kPlainBookId),
                             UrlCreator::OpenBook, QStringLiteral("!!document.getElementById('p1')")));
    EXPECT_FALSE(barItem(QStringLiteral("anotherLanguageSlot"))->isVisible());
    app().translatorMngr()->setLanguage(TarnolixConstants::English);
    // The second switch makes the texts again once more and returns to Russian, which other tests
    // expect in the labels they compare.
    app().translatorMngr()->setLanguage(TarnolixConstants::Russian);
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("languageToString: Invalid language")));
}

// The pickers' names are cut with "…" only when the bar is short of room:
// the narrowest window in reading mode (with the colour choice), in both
// interface languages.
TEST_F(ViewControlBar, PickerNamesAreCutOnlyWhenTheBarIsShortOfRoom)
{
    // Kept so that the window can be given back its size at the end, since later tests use the
    // same window.
    const QSize before = window()->size();
    window()->resize(window()->minimumWidth(), before.height());
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c1v1")));
    // Switches the tab to reading mode, which adds the colour control and so makes the bar as full
    // as it gets.
    QMetaObject::invokeMethod(currentTab(), "changeBookMode");
    ASSERT_TRUE(settle([] { return app().curTabBookMode(); }));
    for (const auto language : {TarnolixConstants::Russian, TarnolixConstants::English}) {
        app().translatorMngr()->setLanguage(language);
        ASSERT_TRUE(settle([&] { return idle(); }));
        // idle() covers scripts, loading and the page but not the bar's layout, so the new texts
        // get a moment to settle before widths are read.
        pause(100);
        double needed = 0;
        int shown = 0;
        for (const char* name : {"bookInfoButton", "anotherLanguageSlot", "linkedBooksButton", "sectionPicker",
                                 "chapterPicker", "poemPicker", "colorModeControl", "zoomControl"}) {
            QQuickItem* part = barItem(QLatin1String(name));
            if (part->isVisible()) {
                // The implicit width is what a part would like to have. The actual width of a cut
                // name is already reduced and would hide the shortage.
                needed += part->implicitWidth();
                ++shown;
            }
        }
        // The bar's margins and the gaps between its parts.
        needed += 2 * 12 * dp() + (shown - 1) * 16 * dp();
        // With eight parts shown, margins and gaps add 2 * 12 + 7 * 16 = 136 design units to the
        // sum of the parts' widths.
        const bool shortOfRoom = needed > bar()->width();
        for (const char* picker : {"sectionPicker", "chapterPicker", "poemPicker"}) {
            QQuickItem* name = pickerPart(QLatin1String(picker), QStringLiteral("name"));
            // Checks one direction only: a cut name requires a shortage, while a shortage does not
            // require each name to be cut.
            EXPECT_TRUE(!name->property("truncated").toBool() || shortOfRoom)
                << picker << " \"" << name->property("text").toString().toStdString() << "\" needs "
                << needed << " in " << bar()->width();
        }
        EXPECT_FALSE(screenshotOf(window(), QStringLiteral("view-control-narrow-%1")
                                                .arg(language == TarnolixConstants::Russian ? "ru" : "en"))
                         .isEmpty());
    }
    // The loop ends in English, so the language has to be set back along with the size.
    app().translatorMngr()->setLanguage(TarnolixConstants::Russian);
    window()->resize(before);
}

TEST_F(ViewControlBar, AnotherLanguageOpensTheSameSectionOrSaysTheBookIsMissing)
{
    // The second verse is used so that a switch that landed on the first section of the other
    // edition would be noticed.
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c1v2")));
    click(barItem(QStringLiteral("anotherLanguageButton")));
    ASSERT_TRUE(settle([&] { return tab()->pageLanguage() == L::English && idle(); }, 15000));
    EXPECT_EQ(tab()->bookId(), nb::kBookId);
    // The English sections carry the prefix "en-", so the same verse has a different code but the
    // same numbers.
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("en-s1c1v2"));

    // The other language's edition is gone from the library meanwhile: the
    // reader is told, and the page stays.
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c1v2")));
    ASSERT_TRUE(barItem(QStringLiteral("anotherLanguageButton"))->isVisible());
    // Remembered to show afterwards that the failed switch did not move the page.
    const QUrl shown = tab()->url();
    // Removes the English parts, sections and information but leaves the Russian ones, so the page
    // on show still belongs to a book in the library.
    app().guiDatabase()->deleteBookParts(nb::kBookId, L::English);
    app().guiDatabase()->deleteBookSections(nb::kBookId, L::English);
    app().guiDatabase()->deleteBookInfo(nb::kBookId, L::English);
    // Clicked before the program hears of the change (click() would let it).
    press(barItem(QStringLiteral("anotherLanguageButton")));
    release(barItem(QStringLiteral("anotherLanguageButton")));
    EXPECT_TRUE(settle([&] { return messageTexts().contains(QStringLiteral("Книга не найдена")); }));
    // A navigation still under way could change the address later, so the tab must be idle before
    // the comparison.
    EXPECT_TRUE(settle([&] { return idle(); }));
    EXPECT_EQ(tab()->url(), shown);
    closeMessageBoxes();
    // Puts back the English edition for later tests. The checks after the deletion are EXPECTs, so
    // a failure there does not skip this.
    nb::insertNumberedBooks(*app().guiDatabase(), true);
}

TEST_F(ViewControlBar, NumberListsZoomAndColourModes)
{
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s3c4v1")));
    QQuickItem* zoom = barItem(QStringLiteral("zoomControl"));
    // The popup is not an item in the visual tree, so it is found through the object tree instead
    // of itemIn.
    QObject* popup = bar()->findChild<QObject*>(QStringLiteral("numberPopup"));
    ASSERT_NE(popup, nullptr);
    QQuickItem* list = popup->findChild<QQuickItem*>(QStringLiteral("numberList"));
    ASSERT_NE(list, nullptr);

    // Five chapters: 7.5 times the zoom control's height, the current one chosen.
    click(pickerPart(QStringLiteral("chapterPicker"), QStringLiteral("numberButton")));
    ASSERT_TRUE(settle([&] { return popup->property("opened").toBool(); }));
    EXPECT_EQ(list->property("count").toInt(), 5);
    EXPECT_DOUBLE_EQ(popup->property("height").toDouble(), 7.5 * zoom->implicitHeight());
    EXPECT_EQ(popup->property("width").toDouble(), std::floor(0.35 * zoom->implicitWidth()));
    // The index counts from 0, so chapter 4 is at 3.
    EXPECT_EQ(list->property("currentIndex").toInt(), 3);
    // Five entries in a list of five: every one shows whole, the first at the top.
    const auto shownWhole = [&](int index) {
        QQuickItem* entry = nullptr;
        // A list view gives null for an entry it has not created; that counts as not shown.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        if (!entry)
            return false;
        const QRectF inList = entry->mapRectToItem(list, QRectF(0, 0, entry->width(), entry->height()));
        // Half a unit of tolerance at each edge absorbs rounding in the layout.
        return inList.top() >= -0.5 && inList.bottom() <= list->height() + 0.5;
    };
    // The first and the last entry being whole at the same time means that the three between them
    // are whole as well.
    EXPECT_TRUE(settle([&] { return shownWhole(0) && shownWhole(4); }))
        << "the list " << list->height() << " high holds " << list->property("contentHeight").toDouble();
    EXPECT_FALSE(screenshotOf(window(), QStringLiteral("view-control-number-list")).isEmpty());
    // Choosing 2 goes to chapter 3.2 and closes the list.
    QQuickItem* second = nullptr;
    // Index 1 is the entry with the number 2.
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, second), Q_ARG(int, 1));
    ASSERT_NE(second, nullptr);
    click(second);
    ASSERT_TRUE(atSection(QStringLiteral("s3c2")));
    EXPECT_FALSE(popup->property("visible").toBool());
    EXPECT_EQ(pickers(), QStringLiteral("3.2.—"));

    // Nine verses in chapter 3.5: 165 dp, the list scrolls.
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s3c5v1")));
    // The new tab has its own bar, so the popup, its list and the zoom control are looked up
    // again; the old pointers belong to the previous tab.
    popup = bar()->findChild<QObject*>(QStringLiteral("numberPopup"));
    list = popup->findChild<QQuickItem*>(QStringLiteral("numberList"));
    zoom = barItem(QStringLiteral("zoomControl"));
    click(pickerPart(QStringLiteral("poemPicker"), QStringLiteral("numberButton")));
    ASSERT_TRUE(settle([&] { return popup->property("opened").toBool(); }));
    EXPECT_GT(list->property("count").toInt(), 5);
    // More than five entries no longer follow the 7.5 rule used above; the height is a fixed 165
    // design units and the rest is reached by scrolling.
    EXPECT_DOUBLE_EQ(popup->property("height").toDouble(), 165 * dp());
    // Closed so that the popup does not take the clicks meant for the zoom buttons.
    QMetaObject::invokeMethod(popup, "close");

    // Zoom: five steps down from 100 % end at exactly 50 %, the minus off.
    QQuickItem* minus = itemIn(zoom, QStringLiteral("minusButton"));
    // The steps go 90, 80, 70, 60, 50. The button must be enabled before each click and disabled
    // after the last.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(minus->isEnabled()) << i;
        click(minus);
    }
    // Compared exactly on purpose: subtracting 0.1 five times in binary floating point ends
    // slightly above 0.5, so a plain running subtraction would fail here.
    EXPECT_EQ(app().settings()->zoomFactor(), 0.5);
    EXPECT_FALSE(minus->isEnabled());
    EXPECT_EQ(itemIn(zoom, QStringLiteral("value"))->property("text").toString(), QStringLiteral("50%"));
    click(itemIn(zoom, QStringLiteral("plusButton")));
    EXPECT_EQ(app().settings()->zoomFactor(), 0.6);
    app().settings()->setZoomFactor(1.0);

    // Reading mode adds the colour modes; each click sets the mode and the
    // page follows.
    QMetaObject::invokeMethod(currentTab(), "changeBookMode");
    ASSERT_TRUE(settle([] { return app().curTabBookMode(); }));
    QQuickItem* colours = barItem(QStringLiteral("colorModeControl"));
    ASSERT_TRUE(colours->isVisible());
    // Ties each button to the setting it must store and the class the page must carry. SetUp
    // starts in dark, so with light first and dark last each click makes a real change.
    const struct
    {
        const char* button;
        TarnolixConstants::ColorMode mode;
        const char* pageClass;
    } modes[] = {{"lightButton", TarnolixConstants::Light, "light"},
                 {"mixedButton", TarnolixConstants::Mixed, "mixed"},
                 {"darkButton", TarnolixConstants::Dark, "dark"}};
    for (const auto& mode : modes) {
        click(itemIn(colours, QLatin1String(mode.button)));
        EXPECT_EQ(app().settings()->colorMode(), mode.mode) << mode.button;
        // The setting is checked at once after the click, but the page takes it over through a
        // script and so is polled.
        EXPECT_TRUE(settle([&] {
            return run(QStringLiteral("document.querySelector('.%1') !== null").arg(QLatin1String(mode.pageClass))).toBool();
        })) << mode.pageClass;
        // Goes through the three buttons again for each mode, so exactly one of them may carry the
        // mark.
        for (const auto& other : modes) {
            QQuickItem* bar = itemIn(itemIn(colours, QLatin1String(other.button)), QStringLiteral("checkedBar"));
            EXPECT_EQ(bar->isVisible(), other.mode == mode.mode) << mode.button << " " << other.button;
        }
        // The class can be set before the new colours are painted, so drawing is awaited ahead of
        // the screenshot.
        EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
        EXPECT_FALSE(screenshotOf(window(), QStringLiteral("view-control-reading-%1").arg(QLatin1String(mode.pageClass)))
                         .isEmpty());
    }
}

TEST_F(ViewControlBar, BookInformationListsPersonsAndOpensThem)
{
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c1v1")));
    // Made when first asked for, and kept.
    EXPECT_EQ(panel(QStringLiteral("bookInfo")), nullptr);
    // This pointer stays good while the tab is kept, and the test clicks the same button several
    // times to open and close the panel.
    QQuickItem* button = barItem(QStringLiteral("bookInfoButton"));
    click(button);
    // The geometry below holds only once the panel has come to rest, so the full progress is
    // awaited first.
    ASSERT_TRUE(panelShown(QStringLiteral("bookInfoProgress")));
    QQuickItem* info = panel(QStringLiteral("bookInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(button->property("checked").toBool());
    // The page ends where the panel begins.
    EXPECT_EQ(content()->property("y").toDouble() + content()->property("height").toDouble(), std::floor(info->y()));
    EXPECT_EQ(itemIn(info, QStringLiteral("bookName"))->property("text").toString(), QStringLiteral("Сказание о реке"));
    QQuickItem* authors = itemIn(info, QStringLiteral("authorsRow"));
    // value() gives an empty string for a missing index, so a short row fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(rowTexts(authors).value(0), QStringLiteral("Авторы:"));
    EXPECT_EQ(rowTexts(authors).value(1), QStringLiteral("Нарада Муни"));
    QQuickItem* commentators = itemIn(info, QStringLiteral("commentatorsRow"));
    ASSERT_NE(commentators, nullptr);
    EXPECT_TRUE(commentators->isVisible());
    EXPECT_EQ(rowTexts(commentators).value(0), QStringLiteral("Комментарий: "));
    // The label and one name: the numbered book has a single commentator.
    EXPECT_EQ(rowTexts(commentators).size(), 2);
    EXPECT_FALSE(screenshotOf(window(), QStringLiteral("view-control-book-info")).isEmpty());

    // The button again: closed, and unchecked.
    click(button);
    EXPECT_TRUE(waitPanel(QStringLiteral("bookInfoProgress"), false));
    EXPECT_FALSE(button->property("checked").toBool());
    // Hidden but not destroyed, which is why the same pointer can be used when the panel opens
    // again.
    EXPECT_FALSE(info->isVisible());

    // A section change closes the panel.
    click(button);
    ASSERT_TRUE(panelShown(QStringLiteral("bookInfoProgress")));
    click(pickerPart(QStringLiteral("poemPicker"), QStringLiteral("nextButton")));
    ASSERT_TRUE(atSection(QStringLiteral("s1c1v2")));
    EXPECT_TRUE(waitPanel(QStringLiteral("bookInfoProgress"), false));
    EXPECT_FALSE(button->property("checked").toBool());

    // A person opens in this tab...
    click(button);
    ASSERT_TRUE(panelShown(QStringLiteral("bookInfoProgress")));
    click(childWithText(itemIn(info, QStringLiteral("authorsRow")), QStringLiteral("Нарада Муни")));
    ASSERT_TRUE(settle([&] { return tab()->pageStatusType() == UrlCreator::OpenAuthor && idle(); }, 15000));
    EXPECT_EQ(tab()->authorId(), 201);
    // The tab keeps the bar it made for the book, so here it is found but hidden.
    EXPECT_FALSE(bar()->isVisible());

    // ... or, by its menu, in a new one.
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c1v1")));
    click(barItem(QStringLiteral("bookInfoButton")));
    ASSERT_TRUE(panelShown(QStringLiteral("bookInfoProgress")));
    // The book was opened in another tab, whose panel is a separate object; the earlier pointer
    // must not be used for it.
    info = panel(QStringLiteral("bookInfo"));
    ASSERT_NE(info, nullptr);
    const int tabCount = tabs()->property("count").toInt();
    // Taken before the menu is used, because the new tab becomes the current one and this tab
    // could not be reached through currentTab() any more.
    QQuickItem* bookTab = currentTab();
    click(childWithText(itemIn(info, QStringLiteral("authorsRow")), QStringLiteral("Нарада Муни")), Qt::RightButton);
    QObject* menu = info->findChild<QObject*>(QStringLiteral("bookInfoNewTabMenu"));
    ASSERT_TRUE(settle([&] { return menu->property("opened").toBool(); }));
    QQuickItem* entry = nullptr;
    // The first entry of the menu is the one that opens a tab; its text is checked before the
    // click.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 0));
    EXPECT_EQ(entry->property("text").toString(), QStringLiteral("Открыть в новой вкладке"));
    click(entry);
    ASSERT_TRUE(settle([&] { return tabs()->property("count").toInt() == tabCount + 1; }));
    ASSERT_TRUE(settle([&] { return tab()->pageStatusType() == UrlCreator::OpenAuthor && idle(); }, 15000));
    EXPECT_EQ(tab()->authorId(), 201);
    // Read from the saved tab item, as tab() now refers to the new tab. The book must still be
    // open in the old one.
    EXPECT_EQ(bookTab->property("status").value<TabStatus*>()->pageStatusType(), UrlCreator::OpenBook);
}

TEST_F(ViewControlBar, NamesFromTheLibraryShowAsWritten)
{
    MessageLog log;
    ASSERT_TRUE(openThirdEdition(QStringLiteral("iii-s1c1v1")));
    click(barItem(QStringLiteral("bookInfoButton")));
    ASSERT_TRUE(panelShown(QStringLiteral("bookInfoProgress")));
    QQuickItem* info = panel(QStringLiteral("bookInfo"));
    ASSERT_NE(info, nullptr);
    // Two authors, no commentator row.
    QQuickItem* authors = itemIn(info, QStringLiteral("authorsRow"));
    // Compared as a whole, so a third name, another order or a changed character in the marked-up
    // name would fail.
    EXPECT_EQ(rowTexts(authors), (QStringList{"Авторы:", "Нарада Муни", kMarkupName}));
    EXPECT_FALSE(itemIn(info, QStringLiteral("commentatorsRow"))->isVisible());
    const QList<QQuickItem*> shown = textsShowing(info, kMarkupName);
    // Exactly one Text shows the name literally. Had the markup been interpreted, the panel could
    // still hold the string, so the format is checked as well.
    ASSERT_EQ(shown.size(), 1);
    // 0 is the value of Text.PlainText. The default, automatic detection, could take this string
    // for rich text.
    EXPECT_EQ(shown.front()->property("textFormat").toInt(), 0) << "plain text";
    EXPECT_FALSE(screenshotOf(window(), QStringLiteral("view-control-book-info-markup-names")).isEmpty());
    // The panel's own button is the other way to close it, beside the button in the bar.
    click(itemIn(info, QStringLiteral("closeButton")));
    EXPECT_TRUE(waitPanel(QStringLiteral("bookInfoProgress"), false));

    // The edition's name in the other-editions panel of the numbered book.
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c1v1")));
    click(barItem(QStringLiteral("linkedBooksButton")));
    ASSERT_TRUE(panelShown(QStringLiteral("linkedBooksProgress")));
    QQuickItem* linked = panel(QStringLiteral("linkedBooks"));
    ASSERT_NE(linked, nullptr);
    // The label joins the name and the dash in one Text, so the dash belongs to the string that is
    // searched for.
    const QList<QQuickItem*> edition = textsShowing(linked, kMarkupName + QStringLiteral(" — "));
    ASSERT_EQ(edition.size(), 1);
    EXPECT_EQ(edition.front()->property("textFormat").toInt(), 0) << "plain text";
    // An img tag taken as markup would make Qt Quick try to load "x" and warn that it cannot open
    // it. The log has run since before both panels were made.
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Cannot open")));
}

TEST_F(ViewControlBar, OtherEditionsListTheirLanguagesAndOpenThere)
{
    ASSERT_TRUE(openBookInNewTab(QStringLiteral("s1c1v1")));
    EXPECT_EQ(panel(QStringLiteral("linkedBooks")), nullptr);
    QQuickItem* button = barItem(QStringLiteral("linkedBooksButton"));
    click(button);
    ASSERT_TRUE(panelShown(QStringLiteral("linkedBooksProgress")));
    QQuickItem* linked = panel(QStringLiteral("linkedBooks"));
    ASSERT_NE(linked, nullptr);
    EXPECT_TRUE(button->property("checked").toBool());
    EXPECT_EQ(itemIn(linked, QStringLiteral("archiBookName"))->property("text").toString(), QStringLiteral("Сказание"));
    // The panel takes at most 60 percent of the right part's height, rounded down, so the page
    // stays partly in view.
    EXPECT_LE(linked->height(), std::floor(0.6 * rightPart()->height()));
    QQuickItem* list = itemIn(linked, QStringLiteral("bookList"));
    ASSERT_EQ(list->property("count").toInt(), 2);
    // Each edition's line: its name, then its languages between "|".
    const auto line = [&](int index) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
        QStringList texts;
        // Stops at an item with one of the three names, since going further would add the text
        // inside a language button a second time.
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->isVisible() && (item->objectName() == QLatin1String("editionName") ||
                                      item->objectName() == QLatin1String("separator") ||
                                      item->objectName() == QLatin1String("languageButton"))) {
                texts << item->property("text").toString();
                return;
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(row);
        return texts;
    };
    // Editions in the library's order.
    const int third = line(0).value(0).startsWith(QLatin1String("The Tale")) ? 1 : 0;
    // The rows are 0 and 1, so 1 - third is always the other one: 1 when the third edition is
    // first, 0 when it is second.
    EXPECT_EQ(line(1 - third), (QStringList{"The Tale, second edition — ", "eng"}));
    // Two languages give one separator between them and none at the ends; the single language
    // above gives none.
    EXPECT_EQ(line(third), (QStringList{kMarkupName + QStringLiteral(" — "), "рус", "|", "san"}));
    EXPECT_FALSE(screenshotOf(window(), QStringLiteral("view-control-other-editions")).isEmpty());

    // "рус" by its menu in a new tab, then "san" here.
    const auto languageButton = [&](int index, const QString& label) -> QQuickItem* {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
        // Searches for the label's Text and then checks its direct parent, so the same word
        // elsewhere in the row is not taken for the button.
        for (QQuickItem* found : textsShowing(row, label)) {
            if (QQuickItem* b = found->parentItem(); b && b->objectName() == QLatin1String("languageButton"))
                return b;
        }
        return nullptr;
    };
    // Kept to tell later whether the edition opened in a new tab or in this one.
    QQuickItem* bookTab = currentTab();
    click(languageButton(third, QStringLiteral("рус")), Qt::RightButton);
    QObject* menu = linked->findChild<QObject*>(QStringLiteral("linkedBooksNewTabMenu"));
    ASSERT_TRUE(settle([&] { return menu->property("opened").toBool(); }));
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 0));
    click(entry);
    ASSERT_TRUE(settle([&] { return currentTab() != bookTab; }));
    ASSERT_TRUE(settle([&] { return tab()->bookId() == kThirdEditionId && idle(); }, 15000));
    EXPECT_EQ(tab()->pageLanguage(), L::Russian);
    // The Russian prefix "iii-" with the same verse: the other edition opens at the place being
    // read and not at its beginning.
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("iii-s1c1v1"));

    // The new tab is last, at count - 1, so the book's tab is the one before it: with three tabs,
    // index 1. The next line confirms it.
    QMetaObject::invokeMethod(tabs(), "commitTab", Q_ARG(QVariant, tabs()->property("count").toInt() - 2));
    ASSERT_EQ(currentTab(), bookTab);
    // Switching tabs closed the panel.
    EXPECT_TRUE(waitPanel(QStringLiteral("linkedBooksProgress"), false));
    // The button, the panel and the list were taken from this tab, so they can be used again now
    // that it is current.
    click(button);
    ASSERT_TRUE(panelShown(QStringLiteral("linkedBooksProgress")));
    // A left click this time: the edition replaces the book in the same tab, which the comparison
    // with bookTab confirms.
    click(languageButton(third, QStringLiteral("san")));
    ASSERT_TRUE(settle([&] { return tab()->bookId() == kThirdEditionId && idle(); }, 15000));
    EXPECT_EQ(currentTab(), bookTab);
    EXPECT_EQ(tab()->pageLanguage(), L::Sanskrit);
    EXPECT_EQ(tab()->sectionCode(), QStringLiteral("iii-st-s1c1v1"));
    // Moving to another book closes the panel, just as switching tabs did above.
    EXPECT_TRUE(waitPanel(QStringLiteral("linkedBooksProgress"), false));
}

} // namespace
