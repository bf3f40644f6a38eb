// The style sheet ("app.css") and its fonts, read back as computed styles.
#include "tests/pages_web/BookFixtures.h"

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarnolix::test;

namespace {


// Loads the content and then shows it, so the tests read the styles of a visible page. Returns
// false without calling showPage() if the document does not load; callers wrap it in ASSERT_TRUE,
// since the checks after it would otherwise read a wrong document. A non-empty hideClasses is
// passed with a leading space.
bool openPage(const QByteArray& content, const QByteArray& colorClass = "light", const QByteArray& hideClasses = {})
{
    // Kept between calls: the first page gets tabId=501, so each call opens a URL this helper has
    // not used before.
    static int tab = 500;
    FrameOptions options;
    options.colorClass = colorClass;
    options.hideClasses = hideClasses;
    WebPage& page = WebPage::instance();
    if (!page.open(QUrl(QStringLiteral("tarnolix://openauthor.ru/Author-1?tabId=%1").arg(++tab)), pageDocument(options, content)))
        return false;
    page.run("showPage()");
    return true;
}

// Gives the element's own computed colour as text such as "rgb(248, 229, 113)". Background colour
// is not inherited: an element that merely lets its parent's colour show through reads as
// transparent, so a match means that a rule of the sheet reaches the element itself.
QString background(const QString& id)
{
    return scriptText(QStringLiteral("getComputedStyle(document.getElementById('%1')).backgroundColor").arg(id));
}

// The ordinary hit has one colour for light and mixed and another for dark; the current hit and
// the favourite keep theirs in the three modes. They are compared as text, so the spacing must be
// what the engine writes.
const QString hitYellow = "rgb(248, 229, 113)";
const QString hitDark = "rgb(183, 138, 84)";
const QString currentHit = "rgb(239, 200, 105)";
const QString favoriteYellow = "rgb(250, 237, 155)";

} // namespace

TEST(StyleSheet, AHitShowsOverAFavoriteWhicheverLiesInsideTheOther)
{
    // Both nestings are built for the ordinary hit and for the current one, with further elements
    // inside, because a rule that matches just the outer or the inner element would leave some of
    // these ids in the wrong colour.
    ASSERT_TRUE(openPage("<p><span class=\"favorite\" id=\"fav\">favourite <b id=\"favb\">bold</b> "
                         "<mark class=\"highlight\" id=\"hitInFav\">hit <i id=\"hitInFavI\">i</i></mark></span></p>"
                         "<p><mark class=\"highlight\" id=\"hit\">hit <span class=\"favorite\" id=\"favInHit\">"
                         "fav <b id=\"favInHitB\">b</b></span></mark></p>"
                         "<p><mark class=\"highlight current-highlight\" id=\"cur\"><span class=\"favorite\" id=\"favInCur\">x</span></mark>"
                         "<span class=\"favorite\"><mark class=\"highlight current-highlight\" id=\"curInFav\">y</mark></span></p>"));
    // The order matters: the mode is switched on one loaded page, and "dark" comes last so that
    // the text colour check after the loop reads the dark mode.
    struct Mode
    {
        const char* colorClass;
        QString hit;
    } modes[] = {{"light", hitYellow}, {"mixed", hitYellow}, {"dark", hitDark}};
    for (const Mode& mode : modes) {
        WebPage::instance().run(QStringLiteral("setColorMode('%1')").arg(mode.colorClass));
        // Includes favInHit and its bold child: inside a hit, the favourite gives up its own
        // yellow for the hit's colour.
        for (const char* id : {"hitInFav", "hitInFavI", "hit", "favInHit", "favInHitB"})
            EXPECT_EQ(background(id), mode.hit) << mode.colorClass << " " << id;
        // The current hit wins over the favourite in either nesting, and its colour does not vary
        // with the mode.
        for (const char* id : {"cur", "favInCur", "curInFav"})
            EXPECT_EQ(background(id), currentHit) << mode.colorClass << " " << id;
        // The part of the favourite outside the hit, and the bold text in it, keep the favourite's
        // yellow.
        for (const char* id : {"fav", "favb"})
            EXPECT_EQ(background(id), favoriteYellow) << mode.colorClass << " " << id;
    }
    EXPECT_EQ(scriptText("getComputedStyle(fav).color"), "rgb(58, 60, 64)"); // dark mode: favourite text stays dark
}

TEST(StyleSheet, ColourModesOfThePageElement)
{
    ASSERT_TRUE(openPage("<p>text</p>"));
    // Dark swaps the roles: its background is the text colour of the other two modes, and its text
    // colour is the background of mixed.
    struct Mode
    {
        const char* colorClass;
        const char* background;
        const char* color;
    } modes[] = {{"light", "rgb(254, 254, 254)", "rgb(58, 60, 64)"},
                 {"dark", "rgb(58, 60, 64)", "rgb(237, 237, 238)"},
                 {"mixed", "rgb(237, 237, 238)", "rgb(58, 60, 64)"}};
    for (const Mode& mode : modes) {
        WebPage::instance().run(QStringLiteral("setColorMode('%1')").arg(mode.colorClass));
        // The bare name page is the element with that id, which browsers expose as a global.
        EXPECT_EQ(scriptText("var s = getComputedStyle(page); s.backgroundColor + '|' + s.color"),
                  QString(mode.background) + "|" + mode.color);
    }
    // Order counts in this list: for a character the first family lacks, the engine goes on to the
    // next, so the added letters come after PT Sans and the generic family comes last.
    EXPECT_EQ(scriptText("getComputedStyle(document.body).fontFamily"), "\"PT Sans\", \"Tarnolix Sans Letters\", sans-serif");
}

TEST(StyleSheet, HideAppliesToDivSpanAndButtonOnly)
{
    // One class on six kinds of element, with nothing else to tell them apart.
    ASSERT_TRUE(openPage("<div class=\"hide\" id=\"d\">d</div><span class=\"hide\" id=\"s\">s</span>"
                         "<button class=\"hide\" id=\"b\">b</button><p class=\"hide\" id=\"p\">p</p>"
                         "<a class=\"hide\" id=\"a\">a</a><mark class=\"hide\" id=\"m\">m</mark>"));
    // The paragraph, the link and the mark keep their default display. Giving "hide" to such an
    // element has no effect, so whatever is to be hidden this way has to be a div, a span or a
    // button.
    EXPECT_EQ(scriptText("['d', 's', 'b', 'p', 'a', 'm'].map(function (id) { "
                   "return getComputedStyle(document.getElementById(id)).display; }).join()"),
              "none,none,none,block,inline,inline");
}

TEST(StyleSheet, EachHideClassHidesItsVerseParts)
{
    // One paragraph of each type, then a text paragraph with the block classes inside it, so that
    // both ways of marking a verse part are tested. "quote" has the same class as "sanskrit": the
    // two can only be hidden together, while the quote's translation has a type of its own.
    const QByteArray section =
        "<div id=\"s\" class=\"book-page\" data-section-index=\"0\"><h1 class=\"book-page-title\">T</h1><div>"
        "<div class=\"paragraph paragraph--type-sanskrit\" id=\"sanskrit\"><div>स</div></div>"
        "<div class=\"paragraph paragraph--type-diacritic\" id=\"diacritic\"><div>sa</div></div>"
        "<div class=\"paragraph paragraph--type-word-by-word\" id=\"wbw\"><div>w</div></div>"
        "<div class=\"paragraph paragraph--type-literary\" id=\"literary\"><div>l</div></div>"
        "<div class=\"paragraph paragraph--type-comment\" id=\"comment\"><div>c</div></div>"
        "<div class=\"paragraph paragraph--type-comment-plus\" id=\"commentPlus\"><div>c+</div></div>"
        "<div class=\"paragraph paragraph--type-sanskrit\" id=\"quote\"><div>q</div></div>"
        "<div class=\"paragraph paragraph--type-quote-sanskrit-translate\" id=\"quoteTranslate\"><div>qt</div></div>"
        "<div class=\"paragraph paragraph--type-text\" id=\"text\"><div>"
        "<div class=\"sanskrit-block\" id=\"sanskritBlock\">a</div><div class=\"diacritic-block\" id=\"diacriticBlock\">b</div>"
        "<div class=\"word-by-word-block\" id=\"wbwBlock\">c</div><div class=\"literary-block\" id=\"literaryBlock\">d</div>"
        "<div class=\"quote-sanskrit-block\" id=\"quoteBlock\">e</div></div></div></div></div>";
    struct Case
    {
        const char* hideClass;
        // Ids in page order, joined by commas; empty when nothing is to be hidden.
        const char* hidden;
    } cases[] = {
        {"", ""},
        {"hide-sanskrit", "sanskrit,quote,sanskritBlock"},
        {"hide-diacritic", "diacritic,diacriticBlock"},
        {"hide-word-by-word", "wbw,wbwBlock"},
        // The Sanskrit quotes stay with their translations hidden.
        {"hide-translate", "literary,quoteTranslate,literaryBlock"},
        {"hide-comment", "comment,commentPlus"},
    };
    // Looks at each element's own display. That value does not pass to descendants, so a block is
    // listed because a rule hides it, not because something around it is hidden. The section
    // itself is outside the selector.
    const QString hidden = "Array.prototype.filter.call(document.querySelectorAll('#s [id]'), function (e) { "
                           "return getComputedStyle(e).display === 'none'; }).map(function (e) { return e.id; }).join()";
    for (const Case& c : cases) {
        // A new page for each case, so that no hide class is left from the one before. The space
        // sets the class apart from the colour class in front of it; the first case passes nothing
        // at all.
        ASSERT_TRUE(openPage(section, "light", c.hideClass[0] ? QByteArray(" ") + c.hideClass : QByteArray()));
        EXPECT_EQ(scriptText(hidden), QString(c.hidden)) << c.hideClass;
    }
}

TEST(StyleSheet, ASectionIsAtMostMin1180pxAnd168chWideExceptInTheCompactLayout)
{
    WebPage& page = WebPage::instance();
    page.resize(1000, 700);
    struct Case
    {
        // Runs after the section is in place and before it is measured, to lift one limit or
        // switch the layout.
        const char* bodyScript;
        const char* expected; // "ch", "1180" or "full"
    } cases[] = {{"", "ch"},
                 {"document.body.style.setProperty('--book-readable-width', '3000px')", "1180"},
                 {"document.body.classList.add('compact-layout')", "full"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(openPage(verseSection(1, 0).toUtf8()));
        // At 1000 px the section could never reach 1180 px. With the readable width raised to
        // 3000px and a view of 1400 px, the 1180 limit is the smaller of the two and decides the
        // width.
        page.resize(c.expected == QByteArray("1180") ? 1400 : 1000, 700);
        page.run(c.bodyScript);
        // The ch unit depends on the font, so the probe is put inside the section to be sized in
        // the section's own font. The object literal stands in parentheses so that the script
        // reads it as a value and not as a block.
        const QVariantMap widths = page.run(
            "var s = document.getElementById('v1'); var probe = document.createElement('div');"
            "probe.style.width = '168ch'; s.appendChild(probe);"
            "({ section: s.getBoundingClientRect().width, ch: probe.getBoundingClientRect().width,"
            "   full: getContentElement().getBoundingClientRect().width, font: getComputedStyle(s).fontSize })").toMap();
        EXPECT_EQ(widths.value("font").toString(), "10px");
        // Comparing through QByteArray compares the characters; two plain char pointers would be
        // compared by address.
        const double expected = c.expected == QByteArray("ch") ? widths.value("ch").toDouble()
                                : c.expected == QByteArray("1180") ? 1180.0
                                                                   : widths.value("full").toDouble();
        EXPECT_NEAR(widths.value("section").toDouble(), expected, 0.5) << c.expected;
        // Equality with the limit would prove little if the limit happened to equal the width
        // available. The section must stay at least 10 px narrower than the content around it, so
        // that the limit is known to be at work.
        if (c.expected != QByteArray("full")) {
            EXPECT_LT(widths.value("section").toDouble(), widths.value("full").toDouble() - 10) << c.expected;
        }
    }
    // The tests share one page, so its size is put back for those that come after.
    page.resize(1000, 700);
}

TEST(StyleSheet, EveryFontFaceLoadsAndTheBookFontsCoverTheirScripts)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openPage("<p>x</p>"));
    // Loading runs on after the script returns, so the outcome is left in a global for the wait
    // below. Each face turns its own failure into a line of text; otherwise one bad face would
    // reject the whole Promise.all and fontResult would stay undefined, with no hint of which face
    // it was.
    page.run("var fontResult; Promise.all(Array.from(document.fonts).map(function (f) { return f.load().then("
             "function () { return f.family + ' ' + f.style + ' ' + f.weight + ' ' + f.status; }, "
             "function (e) { return f.family + ' failed ' + e; }); })).then(function (r) { fontResult = r.sort(); })");
    ASSERT_TRUE(page.waitFor("fontResult !== undefined", 20000));
    const QStringList faces = page.run("fontResult").toStringList();
    // Sixteen is the sum of the four groups checked below, four faces each; the message lists them
    // when the count is off.
    EXPECT_EQ(faces.size(), 16) << faces.join('\n').toStdString();
    for (const QString& face : faces)
        EXPECT_TRUE(face.endsWith(" loaded")) << face.toStdString();
    // Two styles times two weights give the four faces. The pattern is anchored at both ends, so a
    // failed face or another weight does not count.
    EXPECT_EQ(faces.filter(QRegularExpression("^Tarnolix Serif (normal|italic) (400|700) loaded$")).size(), 4);
    EXPECT_EQ(faces.filter(QRegularExpression("^Tarnolix Sans Letters (normal|italic) (400|700) loaded$")).size(), 4);
    // These four faces share family, style and weight, so their lines are equal, and the filter
    // counts equal lines one by one.
    EXPECT_EQ(faces.filter("PT Sans normal 400 loaded").size(), 4);
    EXPECT_EQ(faces.filter("PT Serif normal 400 loaded").size(), 4);

    // Every font file in the resources is a font the engine can load (the
    // installed PT fonts may win over the sheets' files, so load the files).
    const QStringList files = {"jizaRExUiTo99u79D0-ExdGM.woff2", "jizaRExUiTo99u79D0aExdGM.woff2",
                               "jizaRExUiTo99u79D0yExdGM.woff2", "jizaRExUiTo99u79D0KExQ.woff2",
                               "EJRVQgYoZZY2vCFuvAFbzr-tdg.woff2", "EJRVQgYoZZY2vCFuvAFSzr-tdg.woff2",
                               "EJRVQgYoZZY2vCFuvAFYzr-tdg.woff2", "EJRVQgYoZZY2vCFuvAFWzr8.woff2",
                               "TarnolixSerif-Regular.woff2", "TarnolixSerif-Italic.woff2",
                               "TarnolixSerif-Bold.woff2", "TarnolixSerif-BoldItalic.woff2",
                               "TarnolixSansLetters-Regular.woff2", "TarnolixSansLetters-Italic.woff2",
                               "TarnolixSansLetters-Bold.woff2", "TarnolixSansLetters-BoldItalic.woff2",
                               "PeltoPTSerif-Regular.woff2", "PeltoPTSerif-Italic.woff2",
                               "PeltoPTSerif-Bold.woff2", "PeltoPTSerif-BoldItalic.woff2",
                               "PeltoPTSerif-Regular.ttf", "PeltoPTSerif-Italic.ttf",
                               "PeltoPTSerif-Bold.ttf", "PeltoPTSerif-BoldItalic.ttf"};
    // (The engine's fetch() refuses custom schemes; XMLHttpRequest reads them.)
    page.run(QStringLiteral("function readFile(name) { return new Promise(function (done, fail) {"
                            " var x = new XMLHttpRequest(); x.open('GET', '/resource/web/css/fonts/' + name);"
                            " x.responseType = 'arraybuffer'; x.onload = function () { done(x.response); };"
                            " x.onerror = function () { fail('not served'); }; x.send(); }); }"
                            "var fileResult; Promise.all(%1.map(function (name) {"
                            " return readFile(name).then(function (data) { return new FontFace('probe', data).load(); })"
                            " .then(function () { return name + ' ok'; }, function (e) { return name + ' ' + e; }); }))"
                            ".then(function (r) { fileResult = r; })")
                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact))));
    // Success and failure both end as text that begins with the file name, so the wait also ends
    // when a file is bad, and the loop below names it.
    ASSERT_TRUE(page.waitFor("fileResult !== undefined", 20000));
    for (const QString& result : page.run("fileResult").toStringList())
        EXPECT_TRUE(result.endsWith(" ok")) << result.toStdString();

    // A family covers a text when the fallback after it never shows: the
    // widths do not change with the generic family that follows it.
    const QString covers = "function covers(family, text) { var c = document.createElement('canvas').getContext('2d');"
                           " c.font = '32px \"' + family + '\", monospace'; var a = c.measureText(text).width;"
                           " c.font = '32px \"' + family + '\", cursive'; return a === c.measureText(text).width; }"
                           "document.fonts.load('32px \"Tarnolix Serif\"').then(function () { coverage = ["
                           " covers('Tarnolix Serif', 'ṛ ṝ ṣ ṭ ḍ ḥ ṃ ṁ ṅ ñ ṇ ś ā ī ū ḷ Ṛ Ṣ Ā'),"
                           " covers('Tarnolix Serif', 'Светильник в сердце'),"
                           " covers('Noto Sans Devanagari', 'हृदये दीपः ज्वलति ॥1॥'),"
                           " covers('PT Serif', 'ṛ ṣ ṭ ḥ ṃ')]; })";
    // The variable is declared first because the wait reads it before the font has loaded; an
    // undeclared name would throw there instead of giving undefined.
    page.run("var coverage; " + covers);
    ASSERT_TRUE(page.waitFor("coverage !== undefined"));
    // PT Serif lacks the letters with a dot below: the check can fail.
    EXPECT_EQ(page.run("coverage").toList(), (QVariantList{true, true, true, false}));
}

TEST(StyleSheet, OnlyTheFootnoteNumberTakesThePointer)
{
    // The number is not in the text: it comes from the data attribute through the ::after element.
    ASSERT_TRUE(openPage("<div class=\"paragraph\"><span class=\"footnote\" id=\"f\" data-footnote-number=\"3\">words</span></div>"));
    // The span lets the pointer through while its ::after takes it back, so a click on the words
    // does not land on the footnote. A computed content value keeps its quotes, hence "3" with
    // them.
    EXPECT_EQ(scriptText("var s = getComputedStyle(f), a = getComputedStyle(f, '::after');"
                   "[s.pointerEvents, s.whiteSpace, a.pointerEvents, a.content, a.color, a.cursor, a.top].join()"),
              "none,nowrap,auto,\"3\",rgb(183, 138, 84),pointer,-10px");
}

TEST(StyleSheet, ASampleSectionInEachColourMode)
{
    WebPage& page = WebPage::instance();
    ASSERT_TRUE(openBookPage());
    // Brings together the things whose colours depend on the mode or the sheet: a favourite, an
    // ordinary and a current hit, and the three kinds of link whose icons are read at the end. The
    // open p tags are closed by the HTML parser at the next p.
    const QString commentary = "The wind here is restless desire. <span id=\"favorite_f1_span_1\" class=\"favorite\">A flame "
                               "sheltered from it stands straight</span>, and its <mark class=\"highlight current-highlight\">"
                               "light</mark> reaches the corners of the room.<p>The ṛṣis compared the mind to such a flame; "
                               "the <mark class=\"highlight\">marks</mark> of ḥ, ṃ, ṭ and ā show how the verse is sounded."
                               "<p>Compare <a class=\"link-to-poem\" data-book-id=\"dipa-samhita\" data-poem-id=\"glava-1.stikh-1\">"
                               "verse 1.1</a>, <a class=\"link-to-book\" href=\"#\">The Lamp Collection</a> and "
                               "<a class=\"link-to-person\" href=\"#\">Gopala Charana</a>.";
    appendSection(verseSection(1, 0));
    appendSection(verseSection(2, 1, 1, {"f1"}, commentary), true);
    // The second section holds the marked commentary, so it is brought into view for the
    // screenshots.
    page.run("document.querySelector('#v2 .book-page-title').scrollIntoView()");
    struct Mode
    {
        const char* colorClass;
        // The same colours as the computed ones tested above, here as pixels: 0x3a, 0x3c, 0x40 are
        // 58, 60, 64.
        QRgb background;
    } modes[] = {{"light", qRgb(0xfe, 0xfe, 0xfe)}, {"dark", qRgb(0x3a, 0x3c, 0x40)}, {"mixed", qRgb(0xed, 0xed, 0xee)}};
    for (const Mode& mode : modes) {
        page.run(QStringLiteral("setColorMode('%1')").arg(mode.colorClass));
        // The page draws the mode at once; the window shows it once the
        // compositor hands the frame over, which a busy machine delays.
        QImage shot;
        // A new screenshot is taken on each try, and shot lives outside the lambda so that the
        // last one is there for the checks. The pixel lies 5 from the left edge at half height,
        // where the page's background is expected; the mask drops the alpha byte.
        waitUntil([&] {
            const QString path = page.screenshot(QStringLiteral("pages-web-section-%1").arg(mode.colorClass));
            shot = path.isEmpty() ? QImage() : QImage(path);
            return !shot.isNull() && (shot.pixel(5, shot.height() / 2) & 0xffffff) == (mode.background & 0xffffff);
        }, 10000);
        // Must come before the pixel is read, since a null image has none.
        ASSERT_FALSE(shot.isNull());
        // The result of the wait is not used, so a mode that never arrived fails here, with its
        // name in the message.
        EXPECT_EQ(shot.pixel(5, shot.height() / 2) & 0xffffff, mode.background & 0xffffff) << mode.colorClass;
    }
    // The link icons are masks coloured by their backgrounds: gold, and yellow laid over it.
    EXPECT_EQ(scriptText("['person', 'book', 'poem'].map(function (k) { var e = document.querySelector('.link-to-' + k);"
                         " var b = getComputedStyle(e, '::before'), a = getComputedStyle(e, '::after');"
                         " return [b.backgroundColor, a.backgroundColor, a.opacity, b.webkitMaskImage.slice(0, 9)].join(); }).join('|')"),
              "rgb(201, 156, 102),rgb(248, 229, 113),0,url(\"data|rgb(183, 138, 84),rgb(248, 229, 113),0,url(\"data|"
              "rgb(183, 138, 84),rgb(248, 229, 113),0,url(\"data");
    // The book's first section with its title, in the light mode.
    page.run("setColorMode('light'); window.scrollTo(0, 0)");
    // An empty path stands for a screenshot that was not made.
    EXPECT_FALSE(page.screenshot("pages-web-book-start-light").isEmpty());
}

// A favorite's button stands in a column of its own at 85% of its section:
// no line of that section's text reaches it, at any width of the view, with
// the narrow gutters of the compact layout, and where the section is at its
// widest. A section without a favorite keeps its whole measure.
TEST(StyleSheet, NoLineOfAFavoritesSectionReachesItsButton)
{
    WebPage& page = WebPage::instance();
    // The first closing span tag ends the favourite that verse() opens in front of this text, so
    // the words must always be used behind an opening span.
    const QString words = "<i>vāyunā</i> — by the wind</span>; <i>na</i> — not; <i>calati</i> — wavers; "
                          "<i>yaḥ</i> — who; <i>dhyāne</i> — in contemplation; <i>sthitaḥ</i> — is settled; "
                          "<i>nivartayet</i> — should turn back";
    const auto verse = [&](const char* id, int index, const QStringList& favorites) {
        // Without favourites a plain span is opened, so that the closing tag in the words still
        // has its partner and both sections have the same structure.
        const QString open = favorites.isEmpty() ? "<span>" : "<span id=\"favorite_f1_span_1\" class=\"favorite\">";
        const QString comment = QString::fromUtf8(sampleVerse(2).commentary);
        // The translation carries favourite f1 and the commentary f2, so a section given both ids
        // has a marked span for each button. The section with index 0 also gets the book's title.
        return sectionHtml(
            id, index, "Verse 2.2",
            {{"paragraph--type-diacritic", {}, QString::fromUtf8(sampleVerse(2).iast)},
             {"paragraph--type-word-by-word", "Word-by-word translation:", open + words},
             {"paragraph--type-comment", "Commentary:",
              favorites.isEmpty() ? comment : "<span id=\"favorite_f2_span_1\" class=\"favorite\">" + comment + "</span>"}},
            favorites, index == 0 ? "The Lamp Collection" : QString());
    };
    // The right end of a section's lines of text, its buttons' left edges and
    // where they stand in it.
    const QString measure =
        "(function (id) { var s = document.getElementById(id), right = 0, n,"
        " w = document.createTreeWalker(s, NodeFilter.SHOW_TEXT);"
        " while ((n = w.nextNode())) { if (!n.textContent.trim()) continue; var r = document.createRange();"
        "  r.selectNodeContents(n); Array.prototype.forEach.call(r.getClientRects(), function (q) {"
        "  right = Math.max(right, q.right); }); }"
        " var box = s.getBoundingClientRect(), buttons = s.querySelectorAll('.favorite-button');"
        " return { right: right - box.left, width: box.width,"
        "  left: Array.prototype.map.call(buttons, function (b) { return b.getBoundingClientRect().left - box.left; }) };"
        "})('%1')";
    struct Case
    {
        int width;
        // Adds the narrow gutters for the last case; the others keep the normal layout.
        const char* bodyScript;
    } cases[] = {{1000, ""}, {760, ""}, {1600, ""}, {700, "document.body.classList.add('compact-layout')"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        page.resize(c.width, 700);
        ASSERT_TRUE(openBookPage());
        // Done before the sections are added, so their buttons are placed in the layout that is
        // measured.
        page.run(c.bodyScript);
        appendSection(verse("v2", 0, {"f1", "f2"}), true);
        appendSection(verse("v3", 1, {}), true);
        // A button counts as placed once its style has a top value. Measuring earlier could catch
        // it before it stands beside its text.
        ASSERT_TRUE(page.waitFor("document.querySelectorAll('#v2 .favorite-button').length === 2 &&"
                                 " Array.prototype.every.call(document.querySelectorAll('.favorite-button'),"
                                 " function (b) { return b.style.top !== ''; })"));
        // Positions are relative to the section's left edge. The text's right end comes from the
        // rectangles of its text nodes, one or more per line, and not from the paragraph's box,
        // which may be wider than the words in it.
        const QVariantMap marked = page.run(measure.arg("v2")).toMap();
        const QVariantMap plain = page.run(measure.arg("v3")).toMap();
        const double width = marked.value("width").toDouble();
        // With a width of 0 the shares below would mean nothing, so the test stops here.
        ASSERT_GT(width, 0);
        // In a section 800 px wide the button must start at 680 px, give or take 1, and the
        // longest line must end before it.
        for (const QVariant& left : marked.value("left").toList()) {
            EXPECT_NEAR(left.toDouble(), 0.85 * width, 1) << "the button at its place";
            EXPECT_LT(marked.value("right").toDouble(), left.toDouble())
                << "text to " << marked.value("right").toDouble() << ", a button from " << left.toDouble();
        }
        // Keeps the check above from passing on text that is missing or squeezed: in the 800 px
        // example the lines must reach beyond 480 px.
        EXPECT_GT(marked.value("right").toDouble(), 0.6 * width) << "the lines fill the text column";
        // The text without a favourite runs past the place where a button would stand, so the
        // narrower column belongs to marked sections alone.
        EXPECT_GT(plain.value("right").toDouble(), 0.85 * width) << "without a favorite, the whole measure";
        page.run("document.getElementById('v2').scrollIntoView()");
        EXPECT_FALSE(page.screenshot(QStringLiteral("pages-web-favorite-buttons-%1").arg(c.width)).isEmpty());
    }
    page.resize(1000, 700);
}

// A selection reads as dark text on light gold in every colour mode: the
// engine lays an opaque selection colour over the page translucently, which
// over the dark page would darken it to brown under dark text.
TEST(StyleSheet, ASelectionIsDarkTextOnLightGoldInEveryColourMode)
{
    WebPage& page = WebPage::instance();
    for (const char* mode : {"light", "dark", "mixed"}) {
        SCOPED_TRACE(mode);
        // Large letters with a line height of 1 give a block big enough to count pixels in. The
        // mode is set as the page loads, not switched afterwards.
        ASSERT_TRUE(openPage("<p id=\"sel\" style=\"font-size: 40px; line-height: 1; margin: 40px\">mmmm mmmm</p>", mode));
        // Selects the paragraph's whole content through a range, after dropping any selection
        // there was.
        page.run("var r = document.createRange(); r.selectNodeContents(sel);"
                 " getSelection().removeAllRanges(); getSelection().addRange(r); true");
        // Measured in CSS pixels, together with the width of the view, which is needed to convert
        // them into pixels of the image.
        const QVariantMap box = page.run("var q = document.createRange(); q.selectNodeContents(sel);"
                                         " var b = q.getBoundingClientRect();"
                                         " ({ left: b.left, top: b.top, right: b.right, bottom: b.bottom,"
                                         "    width: window.innerWidth })").toMap();
        // Counted in the middle of the selection, away from its edges.
        const auto goldShare = [&](const QImage& shot) {
            // A screenshot can have more pixels than the view has CSS pixels: an image 2000 wide
            // of a view 1000 wide gives 2, and the box is scaled by it.
            const double scale = shot.width() / box.value("width").toDouble();
            const int x0 = int(box.value("left").toDouble() * scale) + 4, x1 = int(box.value("right").toDouble() * scale) - 4;
            const int y0 = int(box.value("top").toDouble() * scale) + 2, y1 = int(box.value("bottom").toDouble() * scale) - 2;
            int gold = 0, all = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x, ++all) {
                    const QRgb p = shot.pixel(x, y);
                    // A pixel counts when each channel is within 6 of 201, 156, 102, which allows
                    // for small differences in blending; the comparison adds 0 or 1.
                    gold += std::abs(qRed(p) - 0xc9) <= 6 && std::abs(qGreen(p) - 0x9c) <= 6 && std::abs(qBlue(p) - 0x66) <= 6;
                }
            }
            // An image that could not be read has width 0, so the scaled box is empty, no pixel is
            // counted, and the share is 0 instead of a division by zero.
            return all > 0 ? double(gold) / all : 0.0;
        };
        double share = 0;
        // Tries again with a new screenshot, as the frame may reach the window later than the
        // script returns.
        waitUntil([&] {
            const QString path = page.screenshot(QStringLiteral("pages-web-selection-%1").arg(mode));
            share = path.isEmpty() ? 0 : goldShare(QImage(path));
            // The letters cover a good part of the box, so the share cannot come near 1; 0.3 is
            // enough to show that the gold lies behind them.
            return share > 0.3;
        }, 10000);
        EXPECT_GT(share, 0.3) << "the selection's background";
        // The expected colour is the same in the three modes, so in dark mode the selection must
        // override the page's light text.
        EXPECT_EQ(scriptText("getComputedStyle(sel, '::selection').color"), "rgb(58, 60, 64)");
    }
    // Leaves no selection behind on the shared page.
    page.run("getSelection().removeAllRanges(); true");
}
