// The book page script ("book.js") on the reader page shell, filled with
// sections as the open-book page logic fills it.
#include "tests/pages_web/BookFixtures.h"

#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace tarnolix::test;

// An index that does not adjoin its neighbour is reported on the console, yet the section is still
// inserted. The first three calls build the unbroken run 0, 1, 2, so that the later errors can
// only come from the gaps.
TEST(BookScript, SectionsAreInsertedAtBothEndsAndIndexGapsAreLogged)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    // With no section on the page there is no range; the script's empty answer arrives as an
    // invalid QVariant.
    EXPECT_FALSE(page.run("getSectionsRange()").isValid());
    EXPECT_EQ(appendSection(longSectionHtml("s1", 1)).toString(), "1");
    EXPECT_EQ(appendSection(longSectionHtml("s2", 2)).toString(), "2");
    EXPECT_EQ(prependSection(longSectionHtml("s0", 0)).toString(), "0");
    EXPECT_FALSE(page.consoleHas("CRITICAL ERROR"));

    // Index 5 follows 2, where 3 would adjoin.
    EXPECT_EQ(appendSection(longSectionHtml("s5", 5)).toString(), "5");
    EXPECT_TRUE(page.consoleHas("error: CRITICAL ERROR 0x89631245: Book view corrupted"));
    // Index 7 is put before 0. The logged pair is the index that stood first, then the new one.
    EXPECT_EQ(prependSection(longSectionHtml("s7", 7)).toString(), "7");
    EXPECT_TRUE(page.consoleHas("error: CRITICAL ERROR 0x89631244: Book view corrupted(0, 7)"));
    // Both misplaced sections are in the document, at the ends where they were put; nothing is
    // sorted by index.
    EXPECT_EQ(scriptText("Array.prototype.map.call(getContentElement().children, function (e) { return e.id; }).join()"),
              "s7,s0,s1,s2,s5");
    // The range is read from the first and the last section, so it runs from 7 to 5 here and is
    // not the lowest and highest index, 0 and 7.
    EXPECT_EQ(page.run("getSectionsRange()").toMap(), (QVariantMap{{"start", 7}, {"end", 5}}));

    // Replacing keeps the place; a missing code or a fragment that is no section changes nothing.
    EXPECT_TRUE(page.run(QStringLiteral("replaceSection('s1', %1)").arg(jsString(verseSection(1, 1)))).toBool());
    // v1 stands where s1 stood, between s0 and s2.
    EXPECT_EQ(scriptText("Array.prototype.map.call(getContentElement().children, function (e) { return e.id; }).join()"),
              "s7,s0,v1,s2,s5");
    // The code s1 left the page with the replaced section, so a second replacement finds no
    // target.
    EXPECT_FALSE(page.run(QStringLiteral("replaceSection('s1', %1)").arg(jsString(verseSection(2, 1)))).toBool());
    EXPECT_TRUE(page.consoleHas("info: Section not found"));
    EXPECT_FALSE(appendSection("<p>no section</p>").isValid());
    // Five as before: neither the failed replacement nor the rejected fragment added or removed
    // anything.
    EXPECT_EQ(page.run("getContentElement().children.length").toInt(), 5);
}

// Inserting above the view pushes the text down, so the page has to scroll by the height it
// gained. Each case is tried with zoom 1.0 and 1.5, since a mix-up of zoomed and unzoomed pixels
// would not show at 1.0.
TEST(BookScript, APrependedSectionLeavesTheTextOnScreenWhereItWas)
{
    WebPage& page = WebPage::instance();
    struct Case
    {
        double zoom;
        int scrollTop; // 0: the reader looks at the first section
    } cases[] = {{1.0, 0}, {1.0, 450}, {1.5, 0}, {1.5, 450}};
    for (const Case& c : cases) {
        // A fresh document for each case; otherwise the sections and the scroll position of the
        // last one would carry over.
        ASSERT_TRUE(openBookPage("light", c.zoom));
        appendSection(longSectionHtml("s10", 10));
        appendSection(longSectionHtml("s11", 11));
        page.run(QStringLiteral("window.scrollTo(0, %1)").arg(c.scrollTop));
        // The third paragraph of s10 is the mark. It belongs to a section that was there before
        // the insertion, so its distance from the top of the view can be compared before and
        // after.
        const QString watched = "bookViewportRect(document.querySelectorAll('#s10 .paragraph')[2]).top";
        const double before = scriptNumber(watched);
        // Index 9 adjoins 10, so no gap error is mixed into this test.
        EXPECT_EQ(prependSection(longSectionHtml("s9", 9)).toString(), "9");
        EXPECT_NEAR(scriptNumber(watched), before, 1.0) << "zoom " << c.zoom << " at " << c.scrollTop;
        // The text may stay in place only because the page scrolled: the offset must have grown by
        // more than 400, so from 450 to above 850. This also shows that the new section had a real
        // height.
        EXPECT_GT(scriptNumber("window.scrollY"), 400 + c.scrollTop) << "zoom " << c.zoom;
    }
}

// The hits are counted within one section, from 0, and -1 stands for the last. Scrolling returns
// the hit's element or null, while showing a hit returns whether there was one.
TEST(BookScript, SearchHitsAreCentredByIndexAndTheLastOneByMinusOne)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    // The filler after each hit keeps the three far apart, so centring one of them cannot pass for
    // centring another.
    const QString hits = sectionHtml(
        "hits", 21, "Verse with hits",
        {{"paragraph--type-text", {}, "<mark class=\"highlight\">First</mark> hit. " + QString("Filler text. ").repeated(80)},
         {"paragraph--type-text", {}, "The <mark class=\"highlight\">second</mark> one. " + QString("More text. ").repeated(80)},
         {"paragraph--type-text", {}, "And the <mark class=\"highlight\">third</mark>. " + QString("Last text. ").repeated(80)}});
    // The long sections on both sides give the page room to scroll; a hit close to either end of
    // the document could not reach the middle of the view.
    appendSection(longSectionHtml("before", 20, 12));
    appendSection(hits);
    appendSection(longSectionHtml("after", 22, 12));

    EXPECT_TRUE(page.run("scrollToSearchResult('hits', -1) === document.querySelectorAll('#hits .highlight')[2]").toBool());
    // The round brackets make the last braces an object literal; without them the script would
    // read a block.
    const QVariantMap rect = page.run("var r = document.querySelectorAll('#hits .highlight')[2].getBoundingClientRect();"
                                      "({ centre: (r.top + r.bottom) / 2, view: window.innerHeight })").toMap();
    EXPECT_NEAR(rect.value("centre").toDouble(), rect.value("view").toDouble() / 2, 2.0);

    // The warning names the index asked for, 5, and the number of hits found, 3.
    EXPECT_TRUE(page.run("scrollToSearchResult('hits', 5) === null").toBool());
    EXPECT_TRUE(page.consoleHas("warning: Element for scroll not found 5 3")) << page.console().join('\n').toStdString();
    // Cleared so that the next check sees only what the unknown section writes. That case returns
    // null and logs nothing.
    page.clearConsole();
    EXPECT_TRUE(page.run("scrollToSearchResult('nowhere', 0) === null").toBool());
    EXPECT_TRUE(page.console().isEmpty());

    // Showing hit 1 must take the mark of the current hit away from hit 0, so a single element
    // carries it afterwards.
    EXPECT_TRUE(page.run("showSearchResultInBook('hits', 0)").toBool());
    EXPECT_TRUE(page.run("showSearchResultInBook('hits', 1)").toBool());
    EXPECT_EQ(scriptText("Array.prototype.map.call(document.querySelectorAll('.current-highlight'), "
                   "function (e) { return e.textContent; }).join()"),
              "second");
    // With three hits, index 3 is the first one past the end.
    EXPECT_FALSE(page.run("showSearchResultInBook('hits', 3)").toBool());

    // Ending the search takes away the highlight marks but leaves their words: the text still
    // reads "First hit." without a break.
    page.run("endSearchInBook()");
    EXPECT_EQ(page.run("document.querySelectorAll('.highlight').length").toInt(), 0);
    EXPECT_TRUE(scriptText("document.getElementById('hits').textContent").startsWith("Verse with hitsFirst hit. Filler"));
}

// The current section is normally the one under a sampling point near the top left of the view.
// After a jump to a hit that point can still lie in the section before, so the target of the jump
// is remembered until the page scrolls again.
TEST(BookScript, TheSectionOfACentredHitStaysCurrentUntilTheReaderScrolls)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    appendSection(longSectionHtml("a", 30, 12));
    // The hit is the first word of its section. Once it is centred, little of b lies above the
    // middle, and a point at 15% of the height falls into a.
    appendSection(sectionHtml("b", 31, "B",
                              {{"paragraph--type-text", {}, "<mark class=\"highlight\">hit</mark> " + QString("b text ").repeated(300)}}));
    appendSection(longSectionHtml("c", 32, 12));
    // The point is a fraction of the window, so the test does not depend on one window size.
    const QString sample = "JSON.stringify(getSectionCodeByCoords(window.innerWidth * 0.15, window.innerHeight * 0.15))";

    page.run("scrollToSearchResult('b', 0)");
    // The sampling point lies in the section before the hit's.
    EXPECT_EQ(scriptText("enclosingSection(document.elementFromPoint(window.innerWidth * 0.15, window.innerHeight * 0.15)).id"), "a");
    // The answer is the hit's section although the point lies in a. The index comes as a string,
    // not a number.
    EXPECT_EQ(scriptText(sample), "{\"sectionCode\":\"b\",\"sectionIndex\":\"31\"}");
    // A single pixel is enough to drop the remembered section, and the point decides again.
    page.run("window.scrollBy(0, 1)");
    EXPECT_EQ(scriptText(sample), "{\"sectionCode\":\"a\",\"sectionIndex\":\"30\"}");
    // Back at the old position the answer stays a: the memory is gone, not merely tied to a scroll
    // offset.
    page.run("window.scrollBy(0, -1)");
    EXPECT_EQ(scriptText(sample), "{\"sectionCode\":\"a\",\"sectionIndex\":\"30\"}");

    // A jump to a section puts its top at the top of the view and makes it the current one. An
    // unknown code returns false.
    EXPECT_TRUE(page.run("scrollToSection('c')").toBool());
    EXPECT_NEAR(scriptNumber("document.getElementById('c').getBoundingClientRect().top"), 0.0, 1.0);
    EXPECT_EQ(scriptText(sample), "{\"sectionCode\":\"c\",\"sectionIndex\":\"32\"}");
    EXPECT_FALSE(page.run("scrollToSection('missing')").toBool());
    // Outside every section (the page's padding) there is no section.
    page.run("window.scrollTo(0, 0); g_navigationSection = null");
    // The remembered section was cleared by hand before this, so the answer rests on the point (2,
    // 2) alone.
    EXPECT_FALSE(page.run("getSectionCodeByCoords(2, 2)").isValid());
}

// A position is an offset into the outerHTML of its section, so tags and entities before it count
// with all their characters. The checks cut pieces out of that HTML around the offset, which tells
// at once whether it is off by one.
TEST(BookScript, SelectionsBecomeOffsetsIntoTheirSectionsHtml)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    appendSection(sectionHtml("sel1", 0, "One",
                              {{"paragraph--type-text", {}, "a&amp;b"},
                               {"paragraph--type-literary", "Translation:",
                                "Words <span id=\"favorite_u1_span_1\" class=\"favorite\">in a <i>fav</i>orite</span> "
                                "and &lt;more&gt; text x\U0001D538y."}}));
    // Blank text between two sections, used below as a place where a selection may start.
    page.run("getContentElement().appendChild(document.createTextNode('\\n'))");
    appendSection(sectionHtml("sel2", 1, "Two", {{"paragraph--type-text", {}, "second section"}}));
    // Text that belongs to no section, for the selections that must be refused.
    page.run("getContentElement().appendChild(htmlToElement('<div id=\"stray\">stray text</div>'))");
    // textNode counts the text nodes under an element from 0, a label included. select replaces
    // the present selection, and at reads n characters of the HTML from a position's offset. They
    // are declared in the page and stay usable in the later calls.
    page.run("function textNode(selector, index) { var w = document.createTreeWalker(document.querySelector(selector), "
             "NodeFilter.SHOW_TEXT); for (var i = 0; i <= index; ++i) w.nextNode(); return w.currentNode; }"
             "function select(a, ao, b, bo) { var r = document.createRange(); r.setStart(a, ao); r.setEnd(b, bo);"
             " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); }"
             "function at(p, n) { return p.html.substr(p.offset, n); }");

    // After the ampersand: "&amp;" counts as five characters of the section's HTML.
    page.run("select(textNode('#sel1 .paragraph--type-text > div', 0), 2, textNode('#sel1 .paragraph--type-text > div', 0), 3);"
             "var r = getSelectionTextPosition()");
    // The keys are compared by exact spelling and order, and the checks below read the result by
    // these names.
    EXPECT_EQ(scriptText("Object.keys(r).join() + '|' + Object.keys(r.startPosition).join()"),
              "startPosition,endPositon,selectedText|sectionCode,sectionIndex,html,offset");
    EXPECT_EQ(scriptText("[r.startPosition.sectionCode, r.startPosition.sectionIndex, r.selectedText].join()"), "sel1,0,b");
    EXPECT_EQ(scriptText("r.startPosition.html === document.getElementById('sel1').outerHTML"), "true");
    // The text is "a&b" and the selection is "b". The six characters before it in the HTML are "a"
    // and the five of "&amp;"; the end offset points just behind the "b", at the closing tag.
    EXPECT_EQ(scriptText("at(r.startPosition, 1) + '|' + r.startPosition.html.substr(r.startPosition.offset - 6, 6) + '|' + "
                   "at(r.endPositon, 6)"),
              "b|a&amp;|</div>");

    // Inside a favourite after an inner element, and after an escaped "<".
    page.run("select(textNode('#sel1 .paragraph--type-literary', 4), 0, textNode('#sel1 .paragraph--type-literary', 5), 8);"
             "r = getSelectionTextPosition()");
    // Node 0 is the label, so node 4 is "orite" and node 5 the text behind the favourite. Eight
    // characters of node 5 are " and <mo", and the HTML goes on with "re". The selected text has
    // the plain "<", while the offset has to pass the four characters of "&lt;".
    EXPECT_EQ(scriptText("r.selectedText + '|' + at(r.startPosition, 5) + '|' + at(r.endPositon, 2)"), "orite and <mo|orite|re");

    // A character outside the BMP counts two UTF-16 units.
    page.run("var t = textNode('#sel1 .paragraph--type-literary', 5); select(t, t.length - 2, t, t.length - 1);"
             "r = getSelectionTextPosition()");
    // The three units before the "y" are the "x" and the two halves of U+1D538. Counting that
    // character as one would put the offset one too low.
    EXPECT_EQ(scriptText("at(r.startPosition, 2) + '|' + r.startPosition.html.substr(r.startPosition.offset - 3, 3)"),
              QString::fromUtf8("y.|x\U0001D538"));

    // From one section into the next, over the line break between them.
    page.run("select(textNode('#sel1 .paragraph--type-text > div', 0), 0, textNode('#sel2 .paragraph', 0), 6);"
             "r = getSelectionTextPosition()");
    // Each end is given relative to its own section: the start to sel1, the end to sel2, where the
    // six characters before it spell "second".
    EXPECT_EQ(scriptText("[r.startPosition.sectionCode, r.endPositon.sectionCode, at(r.startPosition, 1), "
                   "r.endPositon.html.substr(r.endPositon.offset - 6, 6)].join()"),
              "sel1,sel2,a,second");
    // Starting on the blank text between sections: the next section's first text starts it.
    page.run("select(document.getElementById('sel2').previousSibling, 0, textNode('#sel2 .paragraph', 0), 3);"
             "r = getSelectionTextPosition()");
    // The first text of sel2 is its title, so the start moves to "Two" and not to the paragraph.
    EXPECT_EQ(scriptText("r.startPosition.sectionCode + '|' + at(r.startPosition, 3)"), "sel2|Two");

    // Text outside every section that is not blank gives nothing; so does an empty selection.
    page.run("select(document.getElementById('stray').firstChild, 0, document.getElementById('stray').firstChild, 5)");
    EXPECT_FALSE(page.run("getSelectionTextPosition()").isValid());
    // One end outside the sections is enough to refuse the selection, even when the other lies in
    // one.
    page.run("select(textNode('#sel2 .paragraph', 0), 3, document.getElementById('stray').firstChild, 5)");
    EXPECT_FALSE(page.run("getSelectionTextPosition()").isValid());
    // A collapsed selection still has one range, so it has to be recognised by being empty.
    page.run("var n = textNode('#sel2 .paragraph', 0); select(n, 2, n, 2)");
    EXPECT_FALSE(page.run("getSelectionTextPosition()").isValid());
    // Here there is no range at all, which is the case that logs the warning checked below.
    page.run("window.getSelection().removeAllRanges()");
    EXPECT_FALSE(page.run("getSelectionTextPosition()").isValid());
    EXPECT_TRUE(page.consoleHas("warning: getSelectionTextPosition: selection.rangeCount !== 1, selection.rangeCount=0"));
}

// The note is the label above the commentary that holds the selection. Where there is no such
// label the answer is still an object, with note set to null.
TEST(BookScript, TheNoteOfASelectionIsItsCommentaryLabel)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    appendSection(verseSection(1, 0));
    // This label contains a link, so the test can tell its plain text from its markup.
    appendSection(sectionHtml("plus", 1, "Verse",
                              {{"paragraph--type-comment-plus",
                                "Commentary by <a href=\"tarnolix://openauthor.en/Author-3\">Gopala Charana:</a>",
                                "The wind is restless desire."}}));
    // %1 takes the selector. The last child of a paragraph is its body, behind the label, and the
    // first child of that is a text node; characters 2 to 6 of it are selected. The value of the
    // last expression is what the script returns.
    const QString selectIn = "var e = document.querySelector('%1'); var r = document.createRange();"
                             "r.setStart(e.lastChild.firstChild, 2); r.setEnd(e.lastChild.firstChild, 6);"
                             "window.getSelection().removeAllRanges(); window.getSelection().addRange(r);"
                             "JSON.stringify(getSelectionTextNote())";
    EXPECT_EQ(scriptText(selectIn.arg("#v1 .paragraph--type-comment")), "{\"note\":\"Commentary:\"}");
    // This paragraph has a label too, "Translation:", but it is not a commentary.
    EXPECT_EQ(scriptText(selectIn.arg("#v1 .paragraph--type-literary")), "{\"note\":null}");
    EXPECT_EQ(scriptText(selectIn.arg("#plus .paragraph--type-comment-plus")), "{\"note\":\"Commentary by Gopala Charana:\"}");
    // A title holds its text directly, so the step to the body is left out of the script.
    EXPECT_EQ(scriptText(selectIn.arg("#v1 .book-page-title")
                       .replace("e.lastChild.firstChild", "e.firstChild")),
              "{\"note\":null}");
    page.run("window.getSelection().removeAllRanges()");
    EXPECT_EQ(scriptText("JSON.stringify(getSelectionTextNote())"), "{\"note\":null}");
    EXPECT_TRUE(page.consoleHas("warning: getSelectionTextNote: selection.rangeCount !== 1, selection.rangeCount=0"));
}

// Covers the helpers that read HTML piece by piece: one for an entity at a position, one for a
// tag, and the search that is built for text in which the same characters may be written
// differently.
TEST(BookScript, EntityReferencesAndTagsOfTheTolerantSearch)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    struct Case
    {
        const char* text;
        // The length is that of the whole reference in the source: "&#65;" gives "A" and 5. In the
        // cases below the digit is a literal of its own, because directly after a \x escape it
        // would be read as part of the escape.
        const char* result; // character and length, or "null"
        // With nullptr the console is not checked; it does not claim that nothing is logged.
        const char* log;
    } cases[] = {
        {"&#65;", "A5", nullptr},
        {"&#x41;", "null", "warning: getHTMLSpecialChar: Invalid special character: #x41"},
        {"&cent;", "\xEF\xBF\xA0" "6", nullptr},
        {"&pound;", "\xEF\xBF\xA1" "7", nullptr},
        {"&hArr;", "\xE2\x87\x94" "6", nullptr},
        {"&bogus;", "null", "warning: getHTMLSpecialChar: Unknown special character: bogus"},
        {"&amp", "null", nullptr},
        {"&a;", "null", nullptr},
        {"&nbsp;", "\xC2\xA0" "6", nullptr},
        {"&abcdefghijklmnopqrstuvw;", "null", nullptr},
    };
    // Fixes the size of the entity table, so an entry lost or added by accident is noticed.
    EXPECT_EQ(page.run("Object.keys(c_htmlSpecialChars).length").toInt(), 76);
    for (const Case& c : cases) {
        // Without this a warning from an earlier case could satisfy a later one.
        page.clearConsole();
        EXPECT_EQ(scriptText(QStringLiteral("var e = getHTMLSpecialChar(%1, 0); e ? e.character + e.length : 'null'")
                           .arg(jsString(QString::fromUtf8(c.text)))),
                  QString::fromUtf8(c.result))
            << c.text;
        if (c.log) {
            EXPECT_TRUE(page.consoleHas(c.log)) << c.text;
        }
    }
    // The result is the length of the tag with both brackets: 13 characters up to the "y" here, 6
    // for "</div>" below.
    EXPECT_EQ(page.run("getTag('<b class=\"x\">y', 0)").toInt(), 13);
    EXPECT_EQ(page.run("getTag('</div>', 0)").toInt(), 6);
    // 0 means no tag. A digit cannot begin a tag name, so this "<" is ordinary text, and the
    // helper says so on the console.
    EXPECT_EQ(page.run("getTag('<3 is less', 0)").toInt(), 0);
    EXPECT_TRUE(page.consoleHas("warning: getTag: Invalid tag: <3 is less"));
    // Without a closing ">" there is no tag either.
    EXPECT_EQ(page.run("getTag('<div no end', 0)").toInt(), 0);
    // Entities read on either side, line feeds of the first passed, tags skipped when asked.
    EXPECT_EQ(scriptText("JSON.stringify(tarnolixIndexOf('<p>x&#65;\\nb</p>', 'xA&#98;', 2, true))"),
              "{\"index\":3,\"extraLength\":4}");
    // The match begins behind the three characters of "<p>", hence index 3; with no entity in it
    // there is no extra length.
    EXPECT_EQ(scriptText("JSON.stringify(tarnolixIndexOf('<p>xyz</p>', 'xyz', 1, false))"), "{\"index\":3,\"extraLength\":0}");
    // The "x" matches but the "q" does not, and part of a match counts as none.
    EXPECT_EQ(scriptText("JSON.stringify(tarnolixIndexOf('<p>xyz</p>', 'xq', 1, false))"), "null");
}

// Hiding a part changes the height of the page above and below the view. What is held in place
// depends on the situation: the element being read, the title of its section if that element
// itself disappears, or the end of the book.
TEST(BookScript, HidingAVersePartKeepsTheReadingPlace)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    for (int i = 1; i <= 4; ++i)
        appendSection(verseSection(i, i, 3));
    // A word-by-word paragraph at the top of the view: its section's title takes the top.
    page.run("var w = document.querySelector('#v3 .paragraph--type-word-by-word');"
             "window.scrollBy(0, w.getBoundingClientRect().top + 3)");
    // Elements are counted from the title as 0, then the Devanagari, the IAST and the word-by-word
    // part as 3. The scroll put that paragraph's top edge 3 pixels above the view, so it is the
    // one being read.
    EXPECT_EQ(scriptText("captureBookReadingAnchor().elementIndex"), "3");
    page.run("hideContent('hide-word-by-word')");
    EXPECT_EQ(scriptText("getComputedStyle(w).display"), "none");
    // The element being read is gone, so there is nothing left to hold; the title takes the top
    // edge instead.
    EXPECT_NEAR(scriptNumber("document.querySelector('#v3 .book-page-title').getBoundingClientRect().top"), 0.0, 1.0);
    // Showing the part again must not jump back to the paragraph: the title is now the reading
    // place.
    page.run("showContent('hide-word-by-word')");
    EXPECT_NEAR(scriptNumber("document.querySelector('#v3 .book-page-title').getBoundingClientRect().top"), 0.0, 1.0);

    // Another part hidden above the reading element: the element stays put.
    page.run("var l = document.querySelector('#v2 .paragraph--type-literary'); window.scrollBy(0, l.getBoundingClientRect().top - 40)");
    // Measured after the scroll, with the paragraph about 40 pixels below the top. The Devanagari
    // of verses 1 and 2 lies above it, so hiding that part would pull it up if the page did not
    // scroll along.
    const double before = scriptNumber("l.getBoundingClientRect().top");
    page.run("hideContent('hide-sanskrit')");
    EXPECT_NEAR(scriptNumber("l.getBoundingClientRect().top"), before, 1.0);
    page.run("showContent('hide-sanskrit')");
    EXPECT_NEAR(scriptNumber("l.getBoundingClientRect().top"), before, 1.0);

    // At the end of the book the end stays in view, whether the page shrinks or grows.
    page.run("window.scrollTo(0, document.scrollingElement.scrollHeight)");
    // The commentaries are the longest parts, three copies in each verse, so this changes the
    // height of the page the most.
    page.run("hideContent('hide-comment')");
    EXPECT_LT(scriptNumber("spaceBelowView()"), 2.0);
    page.run("showContent('hide-comment')");
    EXPECT_LT(scriptNumber("spaceBelowView()"), 2.0);
    // After equal numbers of hide and show calls none of the hiding classes is left, only the
    // colour class the page was opened with.
    EXPECT_EQ(scriptText("getContentInnerElement().className"), "content-inner light");
}

// An anchor names a section by its code, an element by its position in it, and the distance of
// that element from the top of the view. Restoring it scrolls until the distance is the same
// again.
TEST(BookScript, TheReadingAnchorIsCapturedAndRestored)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    for (int i = 1; i <= 3; ++i)
        appendSection(verseSection(i, i, 3));
    page.run("window.scrollTo(0, 900); var anchor = captureBookReadingAnchor()");
    // All three must be plain values, because the anchor leaves the page and comes back as JSON.
    EXPECT_EQ(scriptText("typeof anchor.sectionCode + typeof anchor.elementIndex + typeof anchor.top"), "stringnumbernumber");
    page.run("window.scrollTo(0, 0)");
    EXPECT_TRUE(page.run("restoreBookReadingAnchor(anchor)").toBool());
    EXPECT_NEAR(scriptNumber("window.scrollY"), 900.0, 1.0);
    // The program hands the anchor back through QML: a copy of plain values.
    const QVariant anchor = page.run("anchor");
    // Back to the start, or the check below would pass on the position left by the first restore.
    page.run("window.scrollTo(0, 0)");
    EXPECT_TRUE(page.run(QStringLiteral("restoreBookReadingAnchor(%1)")
                             .arg(QString::fromUtf8(QJsonDocument::fromVariant(anchor).toJson(QJsonDocument::Compact))))
                    .toBool());
    EXPECT_NEAR(scriptNumber("window.scrollY"), 900.0, 1.0);

    // In order: no anchor, no fields, an index that is not whole, a distance that is not a number,
    // an unknown section, and an index past the end or below 0. Each must give false.
    const char* const refused[] = {"null", "{}", "{ sectionCode: 'v1', elementIndex: 1.5, top: 0 }",
                                   "{ sectionCode: 'v1', elementIndex: 1, top: NaN }",
                                   "{ sectionCode: 'v9', elementIndex: 1, top: 0 }",
                                   "{ sectionCode: 'v1', elementIndex: 99, top: 0 }",
                                   "{ sectionCode: 'v1', elementIndex: -1, top: 0 }"};
    for (const char* anchorText : refused)
        EXPECT_FALSE(page.run(QStringLiteral("restoreBookReadingAnchor(%1)").arg(anchorText)).toBool()) << anchorText;
    // The next anchor is well formed and its element exists, but element 1 is the Devanagari just
    // hidden, which has no place on the screen to scroll to.
    page.run("hideContent('hide-sanskrit')");
    EXPECT_FALSE(page.run("restoreBookReadingAnchor({ sectionCode: 'v1', elementIndex: 1, top: 0 })").toBool());
}

// A button belongs to a favourite by id and is placed at the height of the favourite's first span.
// The commentary holds a span for u1 only, so the section has one button with a target and one
// without.
TEST(BookScript, FavoriteButtonsStandBesideTheirSpans)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    const QString commentary = "The sage begins with an image.<p>Later <span id=\"favorite_u1_span_1\" class=\"favorite\">"
                               "a marked passage</span> follows.";
    page.clearConsole();
    // The second argument asks for the buttons to be placed during the insertion; the two log
    // lines below come from that.
    appendSection(verseSection(1, 0, 1, {"u1", "u2"}, commentary), true);
    EXPECT_TRUE(page.consoleHas("info: updateFavoriteButtonsPosition: button count: 2"));
    EXPECT_TRUE(page.consoleHas("info: Span not found. favoriteSpanId: favorite_u2_span_1"));
    // The button's top is the span's offsetTop plus 2. The button is positioned relative to the
    // section, v1, which is checked along with it. The variable b stays defined in the page and is
    // used again below.
    const QString placement = "var b = document.querySelector('[favorite-span-id=favorite_u1_span_1]');"
                              "var s = document.getElementById('favorite_u1_span_1');"
                              "[b.style.left, b.style.top === (s.offsetTop + 2) + 'px', b.offsetParent.id, "
                              "document.querySelector('[favorite-span-id=favorite_u2_span_1]').style.top].join()";
    // The empty last part is the button of u2: without a span it gets no top.
    EXPECT_EQ(scriptText(placement), "85%,true,v1,");

    // Load and resize ask the channel; with favourites the buttons are placed again.
    page.run("b.style.left = ''; b.style.top = ''");
    page.channel().favoritesExist = false;
    // The counter is kept so that the wait below can tell a new question from earlier ones.
    const int queries = page.channel().favoritesQueries;
    page.resize(900, 700);
    // The answer must have been asked for before the next check; otherwise the empty style would
    // prove nothing.
    EXPECT_TRUE(waitUntil([&] { return page.channel().favoritesQueries > queries; }));
    EXPECT_EQ(scriptText("b.style.left"), "");
    page.channel().favoritesExist = true;
    // A width other than the last one, so that the page gets another resize.
    page.resize(1000, 700);
    EXPECT_TRUE(page.waitFor("b.style.left === '85%'"));

    EXPECT_TRUE(page.run("scrollToFavorite('u1')").toBool());
    EXPECT_TRUE(page.consoleHas("info: scrollToFavorite (span id: favorite_u1_span_1) - Ok!"));
    // u2 has a button but no span, so there is nothing to scroll to.
    EXPECT_FALSE(page.run("scrollToFavorite('u2')").toBool());
    EXPECT_TRUE(page.consoleHas("info: Favorite span(favorite_u2_span_1) not found"));
}

// The link comes with a book id and a poem id but no href; inserting the section is what builds
// the address from them.
TEST(BookScript, VerseLinksOpenInThePagesLanguage)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    const QString link = "See <a class=\"link-to-poem\" data-book-id=\"dipa-samhita\" data-poem-id=\"glava-1.stikh-1\">1.1</a>.";
    appendSection(sectionHtml("links", 0, "Links", {{"paragraph--type-text", {}, link}}));
    EXPECT_EQ(scriptText("document.querySelector('#links .link-to-poem').getAttribute('href')"),
              "tarnolix://openbookslug.en/Book-dipa-samhita/Section-glava-1.stikh-1?findInAnotherLanguageIfNotExists=1");
    // The new markup again comes without an href, so replacing a section has to process its links
    // as inserting does.
    page.run(QStringLiteral("replaceSection('links', %1)")
                 .arg(jsString(sectionHtml("links", 0, "Links", {{"paragraph--type-text", {}, QString(link).replace("1.1\"", "2.1\"")}}))));
    EXPECT_TRUE(scriptText("document.querySelector('#links .link-to-poem').href").endsWith("/Section-glava-1.stikh-1?findInAnotherLanguageIfNotExists=1"));
    EXPECT_FALSE(page.consoleHas("processLinks error"));
}

// The note opens from the raised number, not from the words it belongs to. Real mouse clicks are
// used, so the page's own hit testing decides which element is struck.
TEST(BookScript, OnlyAFootnotesNumberTakesTheClick)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    appendSection(sectionHtml("notes", 0, "Notes",
                              {{"paragraph--type-text", {},
                                "Before <span class=\"footnote\" data-footnote-number=\"12\" data-footnote-content=\"A note.\">"
                                "the noted words</span> after."}}));
    // Find a point over the raised number: the footnote element answers there only.
    const QVariantMap point = page.run(
        "var f = document.querySelector('.footnote'); var r = f.getBoundingClientRect(); var found = null;"
        "for (var y = r.top - 12; y < r.bottom && !found; y += 1) for (var x = r.right - 1; x > r.right - 20 && !found; x -= 1)"
        "  if (document.elementFromPoint(x, y) === f) found = { x: x, y: y };"
        "({ number: found, text: { x: r.left + 5, y: (r.top + r.bottom) / 2 },"
        "   textTarget: document.elementFromPoint(r.left + 5, (r.top + r.bottom) / 2) === f })").toMap();
    // The scan goes from 12 pixels above the footnote's box down to its bottom, over the last 20
    // pixels at its right edge. Without a point found there the second click would have no target.
    ASSERT_TRUE(point.value("number").isValid());
    // Over the words themselves the footnote element is not the one struck.
    EXPECT_FALSE(point.value("textTarget").toBool());

    // The channel may still hold notes from an earlier test, since the page object is shared.
    page.channel().footNotes.clear();
    const QVariantMap textPoint = point.value("text").toMap();
    QTest::mouseClick(page.window().window(), Qt::LeftButton, {},
                      QPoint(textPoint.value("x").toInt(), textPoint.value("y").toInt()));
    const QVariantMap numberPoint = point.value("number").toMap();
    QTest::mouseClick(page.window().window(), Qt::LeftButton, {},
                      QPoint(numberPoint.value("x").toInt(), numberPoint.value("y").toInt()));
    // The clicks are handled in order: the first one's note would have come first.
    EXPECT_TRUE(waitUntil([&] { return !page.channel().footNotes.isEmpty(); }));
    // Exactly one note from two clicks: the click on the words gave none.
    ASSERT_EQ(page.channel().footNotes.size(), 1);
    EXPECT_EQ(page.channel().footNotes.first().toList(), (QVariantList{"12", "A note."}));
}

// The general hide and show functions must go through the book page's changeBookContentVisibility,
// which keeps the reading place. The test puts a recording wrapper in its place.
TEST(BookScript, SharedScriptRunsTheBookPagesScrollKeepingVariant)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    appendSection(verseSection(1, 0));
    // The wrapper notes the class and the wanted state, then calls the original, so the page still
    // changes. It lives in this document only; the next test opens another.
    page.run("var calls = []; var original = changeBookContentVisibility;"
             "changeBookContentVisibility = function (p, c, s) { calls.push(c + ':' + s); return original(p, c, s); }");
    // Hiding twice and showing once: the second hide must not add the class again, or one show
    // would leave it behind.
    page.run("hideContent('hide-comment'); hideContent('hide-comment'); showContent('hide-comment')");
    EXPECT_EQ(scriptText("calls.join()"), "hide-comment:false,hide-comment:false,hide-comment:true");
    EXPECT_EQ(scriptText("getContentInnerElement().className"), "content-inner light");
}
