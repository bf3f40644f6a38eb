// The shared page script ("myscript.js"), injected as the tab's view injects it.
#include "tests/pages_web/WebPage.h"

#include "urls/UrlCreatorImpl.h"

#include <QMetaEnum>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace tarnolix::test;

namespace {

// A fresh URL each time, so every test loads its own document.
bool openSearchPage(const QByteArray& content = {}, const QByteArray& colorClass = "light")
{
    // Static, so the number keeps rising from test to test within the process; the increment comes
    // before use, so the first page gets tabId=301 and the next 302.
    static int tab = 300;
    FrameOptions options;
    options.colorClass = colorClass;
    options.scripts = {"searchresults.js"};
    return WebPage::instance().open(QUrl(QStringLiteral("tarnolix://ftsearch.ru/?query=x&tabId=%1").arg(++tab)),
                                    pageDocument(options, content));
}

// Five rows of `rowClass`, the last two hidden, and the pair of buttons
// under them, as the author match block (whose id is `block`) and the cover
// page write them.
QByteArray bookRows(const QByteArray& rowClass, const QByteArray& block = {})
{
    // With no block id the attribute is left out altogether, so the cover page's buttons carry no
    // data-block. The leading space parts it from the attribute written before it.
    const QByteArray data = block.isEmpty() ? QByteArray() : " data-block=\"" + block + "\"";
    QByteArray rows = "<div>";
    // Rows 1 to 3 keep the bare class; for rows 4 and 5 the test i > 3 appends " hide", with its
    // space so that it stays a class of its own.
    for (int i = 1; i <= 5; ++i)
        rows += "<div class=\"flex " + rowClass + QByteArray(i > 3 ? " hide" : "") + "\">Book " +
                QByteArray::number(i) + "</div>";
    // The starting state is the collapsed one: the expand button shows and the collapse button
    // carries "hide", which rowsState reads as "vvvhhvh".
    rows += "</div><div><div><button type=\"button\" data-button-type=\"expand\" class=\"link\" "
            "data-action=\"expand-books\"" + data + ">Смотреть весь список</button></div><div><button type=\"button\" "
            "data-button-type=\"collapse\" class=\"link hide\" data-action=\"collapse-books\"" + data +
            ">Свернуть</button></div></div>";
    return rows;
}

// "v" or "h" for each row of `rowClass` and each button, in page order.
QString rowsState(const QString& rowClass)
{
    // querySelectorAll returns elements in document order whatever the order in the selector, so
    // the five rows come first, then the expand and the collapse button: seven letters. "vvvvvhv"
    // means five rows shown, expand hidden, collapse shown. The letters follow the "hide" class
    // and not the computed display. A NodeList has no map of its own, hence the call through
    // Array.prototype.
    return scriptText("Array.prototype.map.call(document.querySelectorAll('." + rowClass + ", button'), "
                      "function (e) { return e.classList.contains('hide') ? 'h' : 'v'; }).join('')");
}

} // namespace

TEST(SharedScript, ConnectsToTheTabsChannelAndShowsThePageOnce)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openSearchPage());
    // Two typeof results joined: the first proves the shared script has run, the second that the
    // channel object already has its method by the time open() returns.
    EXPECT_EQ(scriptText("typeof htmlToElement + typeof g_tabWebChannel.showFootNote"), "functionfunction");
    // The page element starts out with the "invisible" class, and the computed opacity of 0 shows
    // that the style sheet acts on it.
    EXPECT_EQ(scriptText("getContentInnerElement().className"), "invisible content-inner light");
    EXPECT_EQ(scriptText("getComputedStyle(getContentInnerElement()).opacity"), "0");

    page.run("showPage()");
    EXPECT_EQ(scriptText("getContentInnerElement().className"), "content-inner light");
    EXPECT_EQ(scriptText("getComputedStyle(getContentInnerElement()).opacity"), "1");
    // Has to stand before the second showPage(): the first call still finds div.invisible, so the
    // warning must not be in the console yet.
    EXPECT_FALSE(page.consoleHas("div.invisible not found!"));
    // The class is already gone, so the same call now finds no div.invisible and leaves a warning.
    page.run("showPage()");
    EXPECT_TRUE(page.consoleHas("warning: div.invisible not found!")) << page.console().join('\n').toStdString();

    page.run("showPageDelay(100)");
    EXPECT_TRUE(page.waitFor("document.querySelector('div.invisible') === null"));
}

TEST(SharedScript, ColourModeAndVersePartClassesOnThePageElement)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openSearchPage());
    // The new mode takes the place of "light" instead of joining it. "invisible" stays, because
    // showPage() is not called in this test.
    page.run("setColorMode('dark')");
    EXPECT_EQ(scriptText("getContentInnerElement().className"), "invisible content-inner dark");
    // Set twice on purpose: the second call must not add a second "mixed" to the class list.
    page.run("setColorMode('mixed'); setColorMode('mixed')");
    EXPECT_EQ(scriptText("getContentInnerElement().className"), "invisible content-inner mixed");

    // The part class is added behind the colour class, and showContent takes off just that name,
    // so the colour mode outlives both calls.
    page.run("hideContent('hide-comment')");
    EXPECT_EQ(scriptText("getContentInnerElement().className"), "invisible content-inner mixed hide-comment");
    page.run("showContent('hide-comment')");
    EXPECT_EQ(scriptText("getContentInnerElement().className"), "invisible content-inner mixed");
}

TEST(SharedScript, ContentIsFilledClearedAndItsElementsHiddenById)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openSearchPage("<div id=\"r2\">two</div>\n"));
    // The new content goes in on either side of the r2 that came with the document, which gives
    // r1, r2, r3. The spaces around r3 test padded input; they cannot disturb the next check,
    // since children lists elements and no text nodes.
    page.run("appendContent('  <div id=\"r3\">three</div>  '); prependContent('<div id=\"r1\">one</div>')");
    EXPECT_EQ(scriptText("Array.prototype.map.call(getContentElement().children, function (e) { return e.id; }).join()"),
              "r1,r2,r3");

    // No element has the id "missing": the call must pass over it and still reach r3, hence the
    // count of 2. The bare r1 in the script works because browsers expose elements with an id as
    // globals.
    page.run("hideElements(['r1', 'missing', 'r3'])");
    EXPECT_EQ(scriptText("document.querySelectorAll('.hide').length + ':' + getComputedStyle(r1).display"), "2:none");
    // Only r3 is named, so its class list becomes empty, which leaves nothing after the bar, while
    // r1 stays hidden.
    page.run("showElements(['r3'])");
    EXPECT_EQ(scriptText("r1.className + '|' + r3.className"), "hide|");

    page.run("clearContent()");
    // childNodes counts text nodes too, so whitespace left between the removed elements would fail
    // this check where children would not.
    EXPECT_EQ(page.run("getContentElement().childNodes.length").toInt(), 0);
}

TEST(SharedScript, ScrollPositionOfAResultsPageIsRestoredOnTheSameElement)
{
    WebPage& page = WebPage::instance();
    QByteArray items;
    // Forty rows of 90 px make at least 3600 px of content, which leaves room to scroll to the
    // 1000 and 700 used below.
    for (int i = 0; i < 40; ++i)
        items += "<div id=\"item" + QByteArray::number(i) + "\" style=\"height: 90px\"><p>result " +
                 QByteArray::number(i) + "</p></div>";
    ASSERT_TRUE(openSearchPage(items));
    page.run("showPage(); window.scrollTo(0, 1000)");
    // The script picks the element itself. The test takes over whatever id and offset it reports
    // and asks only that this same element comes back to that offset.
    const QVariantMap position = page.run("getElementScrollPosition()").toMap();
    ASSERT_TRUE(position.contains("id"));
    const QString id = position.value("id").toString();
    const double yOffset = position.value("yOffset").toDouble();

    // Back to the top first, so that the restore has to move the page; without this the check
    // would pass with nothing done.
    page.run("window.scrollTo(0, 0)");
    page.run(QStringLiteral("restoreElementScrollPosition('%1', %2)").arg(id).arg(yOffset));
    // getBoundingClientRect() measures from the top of the view, as yOffset does; one pixel of
    // tolerance absorbs rounding of the scroll position.
    EXPECT_NEAR(page.run(QStringLiteral("document.getElementById('%1').getBoundingClientRect().top").arg(id)).toDouble(),
                yOffset, 1.0);

    // An id that is not in the document is reported in the console as an error.
    page.run("restoreElementScrollPosition('nothing', 0)");
    EXPECT_TRUE(page.consoleHas("error: restoreElementScrollPosition: Element not found"));

    // The book mode switch: the element at the centre returns to its place.
    page.run("window.scrollTo(0, 700); saveScrollPosition()");
    // Taken before the page is scrolled again, so it is the element's place at scroll position
    // 700, the value the live element is compared with after the restore.
    const double centreTop = page.run("g_savedScrollPosition.rect.top").toDouble();
    page.run("window.scrollTo(0, 0); restoreScrollPosition()");
    EXPECT_NEAR(page.run("g_savedScrollPosition.element.getBoundingClientRect().top").toDouble(), centreTop, 1.0);
    // Once the saved position is removed the restore has nothing to go by, and it says so with a
    // warning.
    page.run("removeSavedScrollPosition(); restoreScrollPosition()");
    EXPECT_TRUE(page.consoleHas("warning: g_savedScrollPosition = 0"));
}

TEST(SharedScript, BookRowsCollapseFromTheFourthAndSwapTheButtons)
{
    WebPage& page = WebPage::instance();

    // An author match block, by its id.
    ASSERT_TRUE(openSearchPage("<div id=\"authorMatch7\"><div class=\"author-books\"><div>" +
                               bookRows("author-book-item", "authorMatch7") +
                               "</div></div></div>"));
    // Goes through the button's own click handling, while the collapse below calls the function
    // directly with the block id, so both ways in are covered.
    page.run("document.querySelector('[data-button-type=expand]').click()");
    EXPECT_EQ(rowsState("author-book-item"), "vvvvvhv");
    // Rows 1 to 3 stay and rows 4 and 5 are hidden again, and the two buttons trade places:
    // "vvvvvhv" becomes "vvvhhvh".
    page.run("authorMatchCollapseBooks('authorMatch7')");
    EXPECT_EQ(rowsState("author-book-item"), "vvvhhvh");
    // Asked before the calls below that are meant to fail, so it speaks only for the regular
    // expand and collapse.
    EXPECT_FALSE(page.consoleHas("Ожидалось"));

    // The document holds authorMatch7 but no authorMatch8, so the lookup of the block fails and is
    // logged with its code.
    page.run("authorMatchExpandBooks('authorMatch8')");
    EXPECT_TRUE(page.consoleHas("error: Error 0x85796512"));
    // The collapse button is given a type the function does not know; expanding the block must
    // then report that button with a warning.
    page.run("document.querySelector('[data-button-type=collapse]').setAttribute('data-button-type', 'other');"
             "authorMatchExpandBooks('authorMatch7')");
    EXPECT_TRUE(page.consoleHas("warning: Неизвестный тип кнопки"));

    // The cover page's related books, over the whole document, with the
    // page's own script.
    FrameOptions options;
    // Replaces searchresults.js, so the clicks below are handled with the cover page's script
    // loaded.
    options.scripts = {"coverbook.js"};
    ASSERT_TRUE(page.open(QUrl(QStringLiteral("tarnolix://openbookcover.ru/Book-5?tabId=9")),
                          pageDocument(options, "<div class=\"page cover-book\"><div class=\"cover-book-section\">" +
                                                    bookRows("cover-book-book-item") +
                                                    "</div></div>")));
    // Read before any click: the page must still be collapsed after its scripts have run.
    EXPECT_EQ(rowsState("cover-book-book-item"), "vvvhhvh");
    page.run("document.querySelector('[data-button-type=expand]').click()");
    EXPECT_EQ(rowsState("cover-book-book-item"), "vvvvvhv");
    page.run("document.querySelector('[data-button-type=collapse]').click()");
    EXPECT_EQ(rowsState("cover-book-book-item"), "vvvhhvh");
    EXPECT_FALSE(page.consoleHas("Ожидалось"));
}

TEST(SharedScript, ShortNameLanguageButtonCyclesThroughTheVariants)
{
    WebPage& page = WebPage::instance();
    // The variants' labels are text: markup in them is shown as it is.
    const QByteArray variants =
        "[{&quot;text&quot;:&quot;Показать на английском языке&quot;,&quot;language&quot;:&quot;ru&quot;},"
        "{&quot;text&quot;:&quot;&lt;b&gt;Показать на санскрите&lt;/b&gt;&quot;,&quot;language&quot;:&quot;en&quot;},"
        "{&quot;text&quot;:&quot;Показать на русском языке&quot;,&quot;language&quot;:&quot;st&quot;}]";
    // Each variant pairs a language with the label the button bears while that language is shown.
    // Index 0 is "ru", whose label offers English, and it agrees with the one inner div that has
    // no "hide" class and with the button's own text.
    const QByteArray block =
        "<div class=\"search-priority-book-section priority-results\" id=\"shortNameMatchx\">"
        "<div class=\"short-name-match-content\">"
        "<div class=\"short-name-match-content-inner\" data-language=\"ru\">ru</div>"
        "<div class=\"short-name-match-content-inner hide\" data-language=\"en\">en</div>"
        "<div class=\"short-name-match-content-inner hide\" data-language=\"st\">st</div>"
        "<button type=\"button\" class=\"link dashed switch-content-language-button\" data-action=\"switch-language\" "
        "data-current-index=\"0\" data-block=\"shortNameMatchx\" data-variants=\"" + variants +
        "\">Показать на английском языке</button></div></div>";
    ASSERT_TRUE(openSearchPage(block));
    // Visible texts are joined with commas, so two languages shown at once would give "ru,en" and
    // fail; after the bar comes the button's label.
    const QString shown = "Array.prototype.filter.call(document.querySelectorAll('.short-name-match-content-inner'), "
                          "function (e) { return getComputedStyle(e).display !== 'none'; })"
                          ".map(function (e) { return e.textContent; }).join() + '|' + "
                          "document.querySelector('button').textContent";
    // Starting from index 0, the clicks lead to 1, 2 and back to 0. The tags in the first label
    // must come back as characters: had they been parsed as markup, textContent would return the
    // words without them.
    const char* const expected[] = {"en|<b>Показать на санскрите</b>", "st|Показать на русском языке",
                                    "ru|Показать на английском языке"};
    for (const char* after : expected) {
        page.run("document.querySelector('button').click()");
        EXPECT_EQ(scriptText(shown), QString::fromUtf8(after));
    }

    // No element has the id "none". The variables b and variants are globals of the page and serve
    // the next call as well.
    page.run("var b = document.createElement('button'); var variants = [ { text: 'x', language: 'ru' } ];"
             "shortNameMatchAnyLangClicked(variants, b, 'none')");
    EXPECT_TRUE(page.consoleHas("error: Error 0x85794112"));
    // This block exists but has no language divs inside; it logs a code of its own, which tells
    // the two failures apart.
    page.run("appendContent('<div id=\"empty\"></div>'); shortNameMatchAnyLangClicked(variants, b, 'empty')");
    EXPECT_TRUE(page.consoleHas("error: Error 0x85794111"));
}

TEST(SharedScript, UrlTwinWritesAndReadsItemPathUrls)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openSearchPage());
    // Items become "Type-id" path parts in the order they were added, and the flag is written as
    // 1. The catalogue tab, search id and tab id were not set and so do not appear in the URL.
    EXPECT_EQ(scriptText("var u = new UrlCreator(); u.queryType = QueryType.OpenBookSlug; u.language = Language.Russian;"
                   "u.addItemPath(CatalogItemType.Book, 'abc'); u.addItemPath(CatalogItemType.Section, '3.1');"
                   "u.findInAnotherLanguageIfNotExists = true; u.toUrl()"),
              "tarnolix://openbookslug.ru/Book-abc/Section-3.1?findInAnotherLanguageIfNotExists=1");

    // Every key in order, a Cyrillic letter percent-encoded, and back again.
    EXPECT_EQ(scriptText("var u = new UrlCreator(); u.queryType = QueryType.OpenBook; u.language = Language.English;"
                   "u.catalogTab = CatalogTab.Names; u.searchId = 5; u.tabId = 4;"
                   "u.addItemPath(CatalogItemType.Letter, 'Б'); u.addItemPath(CatalogItemType.Book, 12);"
                   "u.addItemPath(CatalogItemType.Section, '3.1.7'); u.toUrl()"),
              "tarnolix://openbook.en/Letter-%D0%91/Book-12/Section-3.1.7?catalogTab=Names&searchId=5&tabId=4");
    // The u of the evaluation before is still there as a global. Reading its URL gives the letter
    // back decoded and Book as the number 12, while the section code stays text.
    EXPECT_EQ(scriptText("var v = new UrlCreator(); [v.fromUrl(u.toUrl()), JSON.stringify(v)].join(' ')"),
              "true {\"queryType\":\"openbook\",\"language\":\"en\",\"catalogTab\":\"Names\",\"searchId\":5,"
              "\"tabId\":4,\"findInAnotherLanguageIfNotExists\":false,\"itemPath\":[{\"type\":\"Letter\",\"id\":\"Б\"},"
              "{\"type\":\"Book\",\"id\":12},{\"type\":\"Section\",\"id\":\"3.1.7\"}]}");
    // There is no author in the path, and join() writes a missing value as nothing, hence the two
    // commas in a row.
    EXPECT_EQ(scriptText("[v.getBookId(), v.getSectionCode(), v.getAuthorId(), v.isValid()].join()"), "12,3.1.7,,true");

    // In slug form every value is text; unknown keys and parts without "-" are skipped with a warning.
    EXPECT_EQ(scriptText("var s = new UrlCreator(); s.fromUrl('tarnolix://openbookslug.ru/Book-12/Section-1%202/Bad?x=1"
                   "&findInAnotherLanguageIfNotExists=2'); JSON.stringify([s.itemPath, s.findInAnotherLanguageIfNotExists])"),
              "[[{\"type\":\"Book\",\"id\":\"12\"},{\"type\":\"Section\",\"id\":\"1 2\"}],true]");
    // This one belongs to the part "Bad", which has no "-"; the parameter x has its own warning
    // below. Neither stops the parts around it from being read.
    EXPECT_TRUE(page.consoleHas("warning: fromUrl: ERROR 0x86549752"));
    EXPECT_TRUE(page.consoleHas("warning: fromUrl: Unknown parameter: x"));

    // Failures log their reason and leave the object cleared.
    struct Case
    {
        const char* url;
        // The reason without the "error: " prefix, which the check adds.
        const char* error;
    } cases[] = {{"qrc:/web/js/book.js", "Invalid protocol"},
                 {"tarnolix://openbook/Book-1", "Parse url error 0x87896546"}};
    for (const Case& c : cases) {
        // Emptied for each case, so that a message left by the one before cannot satisfy the
        // check.
        page.clearConsole();
        // The object is given a type and a book beforehand, so that a failed fromUrl has something
        // to clear. The first URL has a foreign scheme; the second has the host "openbook" without
        // the ".language" ending.
        EXPECT_EQ(scriptText(QStringLiteral("var f = new UrlCreator(); f.queryType = 'openbook'; f.addItemPath('Book', 1);"
                                      "[f.fromUrl('%1'), JSON.stringify(f)].join(' ')").arg(c.url)),
                  "false {\"queryType\":\"\",\"language\":\"\",\"catalogTab\":\"\",\"searchId\":0,\"tabId\":0,"
                  "\"findInAnotherLanguageIfNotExists\":false,\"itemPath\":[]}")
            << c.url;
        EXPECT_TRUE(page.consoleHas(QStringLiteral("error: ") + c.error)) << c.url;
    }
    page.clearConsole();
    // A request with nothing set yields an empty string and a console error, not an exception.
    EXPECT_EQ(scriptText("new UrlCreator().toUrl()"), "");
    EXPECT_TRUE(page.consoleHas("error: Invalid UrlCreator"));
    EXPECT_EQ(scriptText("[QueryType.GlossarySearch, QueryType.FavoritesSearch, Object.isFrozen(QueryType)].join()"),
              "glossarySearch,favoritesSearch,true");
}

// The twin and the program's URL model read each other's URLs alike.
TEST(SharedScript, UrlTwinAndTheProgramsUrlModelAgree)
{
    ASSERT_TRUE(openSearchPage());
    struct Case
    {
        const char* twin; // statements on a fresh UrlCreator u
        // The enum value whose key name, in lower case, must be the first word of the host.
        UrlCreator::QueryType kind;
        const char* language;
    } cases[] = {
        {"u.queryType = QueryType.OpenBookSlug; u.language = Language.Russian; u.addItemPath('Book', 'abc');"
         "u.addItemPath('Section', '3.1'); u.findInAnotherLanguageIfNotExists = true;",
         UrlCreator::OpenBookSlug, "ru"},
        {"u.queryType = QueryType.OpenBook; u.language = Language.English; u.catalogTab = CatalogTab.Names;"
         "u.searchId = 5; u.tabId = 4; u.addItemPath('Letter', 'Б'); u.addItemPath('Book', 12); u.addItemPath('Section', '3.1.7');",
         UrlCreator::OpenBook, "en"},
        {"u.queryType = QueryType.Favorites; u.language = Language.Sanskrit; u.catalogTab = CatalogTab.AllFavorites;"
         "u.addItemPath('FavoriteFolder', '6f1c3a52-59d4-4b4e-9d0e-0a3b5c7d9e11');",
         UrlCreator::Favorites, "st"},
        {"u.queryType = QueryType.GlossarySearch; u.language = Language.English;", UrlCreator::GlossarySearch, "en"},
        {"u.queryType = QueryType.FavoritesSearch; u.language = Language.Russian;", UrlCreator::FavoritesSearch, "ru"},
    };
    for (const Case& c : cases) {
        // Evaluated in the page's global scope, so u stays available to the checks further down.
        // QUrl lowers the case of a host, so "glossarySearch.en" reads as "glossarysearch.en"; the
        // enum key is lowered to match.
        const QString twinUrl = scriptText(QStringLiteral("var u = new UrlCreator(); %1 u.toUrl()").arg(c.twin));
        // The host as URL parsers read it is the program's host word of the kind.
        EXPECT_EQ(QUrl(twinUrl).host(),
                  QString::fromLatin1(QMetaEnum::fromType<UrlCreator::QueryType>().valueToKey(c.kind)).toLower() + "." +
                      c.language);
        // For these two kinds the host is the whole check.
        if (c.kind == UrlCreator::GlossarySearch || c.kind == UrlCreator::FavoritesSearch)
            continue; // the twin writes no search settings: nothing more to read
        const UrlCreatorImpl parsed = UrlCreatorImpl::fromUrl(QUrl(twinUrl));
        EXPECT_EQ(parsed.queryType(), c.kind) << twinUrl.toStdString();
        // scriptText hands back text, so the flag is turned into a string and compared with
        // "true".
        EXPECT_EQ(parsed.findInAnotherLanguageIfNotExists(), scriptText("String(u.findInAnotherLanguageIfNotExists)") == "true");
        // The favourites case has no section; the fallback turns a missing code into the empty
        // text that the program's model is expected to give.
        EXPECT_EQ(parsed.getSectionCode(), scriptText("u.getSectionCode() || ''"));
        // The program's URL of the same request reads back into the same twin fields.
        EXPECT_EQ(scriptText(QStringLiteral("var v = new UrlCreator(); v.fromUrl(%1); JSON.stringify(v) === JSON.stringify(u)")
                                 .arg(jsString(parsed.toUrl().toString(QUrl::FullyEncoded)))),
                  "true")
            << twinUrl.toStdString() << " / " << parsed.toUrl().toString().toStdString();
    }
}
