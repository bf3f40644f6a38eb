/*
 * Checks the gate that library HTML passes through, as a QString with sanitize or as bytes with
 * sanitizeUtf8. One table holds markup that must come out unchanged, another pairs unwanted markup
 * with what should be left of it. Further tests feed in very deep nesting and measure the result
 * with maxDepth and plainText, and the last one covers invalid UTF-8 and empty text.
 */
#include "core/LibraryMarkup.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

using librarymarkup::sanitize;
using librarymarkup::sanitizeUtf8;

namespace librarymarkup_test {
namespace {

struct Case
{
    const char* what;
    const char* input;
    const char* expected;
};

// The deepest nesting of elements in `html` (our own output: every element
// but br and img is closed, and no ">" stands in text or attributes).
int maxDepth(const QString& html)
{
    int depth = 0;
    int deepest = 0;
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-z0-9]+)[^>]*>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(2);
        // These two have no closing tag, so counting them would leave the depth too high at the
        // end.
        if (name == QLatin1String("br") || name == QLatin1String("img"))
            continue;
        depth += match.captured(1).isEmpty() ? 1 : -1;
        EXPECT_GE(depth, 0) << "closed before opened";
        deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(depth, 0) << "left open";
    return deepest;
}

// Drops the tags but does not decode entities, so it suits only texts without "&", "<" or ">".
QString plainText(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return html;
}

} // namespace

// What the library's markup uses comes through as it is.
TEST(LibraryMarkup, KeepsTheLibrarysOwnMarkup)
{
    // The samples are written just as the sanitizer writes its output, with double-quoted
    // attributes and &lt;, &gt;, &amp; and &quot; as entities. Another spelling could be equally
    // valid HTML and still fail, since the comparison is exact.
    const char* const kept[] = {
        "<p>Короткое собрание стихов о внутреннем светильнике с пословным переводом.</p>",
        "<p><b>Дипа</b> (dīpa) — светильник; в «Дипа-самхите» — образ внутреннего знания.</p>",
        "hṛdaye dīpaḥ jvalati |<br>nityaṁ śāntaḥ prakāśate ||1||",
        "verse line\nnext line",
        "<i><a href=\"tarnolix://wbwsearch.en?original=d%C4%ABpa\">dīpa</a></i> — a lamp; "
        "<i><a href=\"tarnolix://wbwsearch.ru?original=jyotis\">jyotis</a></i> — light",
        "A note<span class=\"footnote\" data-footnote-number=\"1\" data-footnote-content=\"The &quot;lamp&quot; &amp; "
        "its oil\">1</span> ends here.",
        "See <a class=\"link-to-poem\" data-book-id=\"101\" data-poem-id=\"glava-1.stikh-2\">verse 2</a>.",
        "<p>a <mark class=\"highlight\">lamp</mark> burns</p>",
        "<ol><li><strong>one</strong></li><li><em>two</em></li></ol><ul><li>three</li></ul>",
        "<h1>One</h1><h2>Two</h2><h3>Three</h3><div class=\"poem\"><p>text</p></div>",
        "<table><thead><tr><th>word</th></tr></thead><tbody><tr><td colspan=\"2\" rowspan=\"1\">cell</td></tr>"
        "</tbody></table>",
        "<a href=\"#munis\">the sages</a>",
        "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"lamp\" width=\"16\" height=\"16\">",
        "<img src=\"/resource/web/images/IconsBook.svg\">",
        "1 &lt; 2 &amp;&amp; 3 &gt; 2",
        "  blanks <b>around</b> and <i>between</i>  ",
        "outside the BMP: 𝔄 <b>𝔅</b>",
    };
    for (const char* text : kept) {
        const QString input = QString::fromUtf8(text);
        EXPECT_EQ(sanitize(input), input) << text;
        EXPECT_EQ(sanitizeUtf8(QByteArray(text)), QByteArray(text)) << text;
    }
}

TEST(LibraryMarkup, RemovesWhatIsNotTheLibrarysMarkup)
{
    // Two kinds of removal are mixed here. Elements such as script, style, iframe and title go
    // with their contents, while form, button, font or u lose only their tags and leave the text.
    // A refused address costs the attribute and not the element: a link to a web page becomes
    // "<a>w</a>", an image from another site "<img>".
    const Case cases[] = {
        {"inline script", "a<script>document.title='x'</script>b", "ab"},
        {"script of a program file", "a<script src=\"/resource/web/js/converter.js\"></script>b", "ab"},
        {"event handler calling a page function", "<img src=x onerror=\"converterCopyText()\">", "<img>"},
        {"handlers on kept elements", "<p onclick=\"x()\" onmouseover=\"y()\" class=\"c\">t</p>", "<p class=\"c\">t</p>"},
        {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0;url=http://example.com/\">text", "text"},
        {"base", "<base href=\"http://example.com/\">text", "text"},
        {"link", "<link rel=\"stylesheet\" href=\"http://example.com/a.css\">text", "text"},
        {"style element and attribute", "<style>p{display:none}</style><p style=\"color:red\">t</p>", "<p>t</p>"},
        {"frames", "<iframe src=\"tarnolix://ftsearch.ru?query=a\">inside</iframe><frameset><frame src=x></frameset>t",
         "t"},
        {"object and embed", "<object data=\"x.swf\">fallback</object><embed src=\"x.swf\">t", "t"},
        {"form and controls", "<form action=\"tarnolix://x\"><input name=q value=v><button>Go</button></form>",
         "Go"},
        {"javascript link", "<a href=\"javascript:alert(1)\">j</a>", "<a>j</a>"},
        {"javascript link hidden by case and blanks", "<a href=\" \tJaVa&#x0A;Script:alert(1)\">j</a>", "<a>j</a>"},
        {"data link", "<a href=\"data:text/html,<script>alert(1)</script>\">d</a>", "<a>d</a>"},
        {"web link", "<a href=\"https://example.com/\">w</a>", "<a>w</a>"},
        {"relative link", "<a href=\"ftsearch.ru?query=a\">r</a>", "<a>r</a>"},
        {"svg with script", "<svg onload=\"x()\"><script>alert(1)</script><text>t</text></svg>", "t"},
        {"image of a page address", "<img src=\"tarnolix://ftsearch.ru?query=a\">", "<img>"},
        {"image of another site", "<img src=\"http://example.com/a.png\">", "<img>"},
        {"svg image", "<img src=\"data:image/svg+xml,<svg onload=x()>\">", "<img>"},
        {"resource path climbing out", "<img src=\"/resource/../ftsearch.ru\"><img src=\"/resource//x\">",
         "<img><img>"},
        {"id and name", "<span id=\"content\">a</span><a name=\"g_tabWebChannel\">b</a>", "<span>a</span><a>b</a>"},
        {"unknown element keeps its text", "<font color=red>a</font><u>b</u>", "ab"},
        {"noscript, template and title go whole", "<noscript>n</noscript><template>t</template><title>x</title>a",
         "a"},
        {"comment and instruction", "a<!-- c --><?php x ?>b", "ab"},
        {"stray closing tag", "ab</i>cd", "abcd"},
        {"unclosed elements are closed", "<b>a<i>b", "<b>a<i>b</i></b>"},
        {"entities become characters", "a &mdash; b&nbsp;c &#x41;", "a — b\u00A0c A"},
        {"quote in an attribute", "<span class='a\"b'>t</span>", "<span class=\"a&quot;b\">t</span>"},
        {"duplicate attribute: the first counts", "<span class=\"a\" class=\"b\">t</span>",
         "<span class=\"a\">t</span>"},
        {"document tags", "<html><head><title>x</title></head><body>t</body></html>", "t"},
        {"body closed early", "a</body>b", "a<p>b</p>"},
    };
    for (const Case& c : cases) {
        const QString out = sanitize(QString::fromUtf8(c.input));
        EXPECT_EQ(out, QString::fromUtf8(c.expected)) << c.what;
        // The gate is stable: its output passes it unchanged.
        EXPECT_EQ(sanitize(out), out) << c.what;
    }
}

// Nesting deeper than a reader's text needs is flattened, whatever the
// nesting looks like; every piece of text stays.
TEST(LibraryMarkup, FlattensDeepNestingAndKeepsTheText)
{
    // Taken from the library, so the expected depth follows when the constant changes.
    const int limit = librarymarkup::kMaxMarkupDepth;
    struct Deep
    {
        const char* what;
        QString input;
        QString text;
    };
    QString levels;
    QString levelsText;
    // Builds "<span>0<span>1<span>2" and so on, with the text "012…99". Since each level has its
    // own number, a lost or moved piece changes the text. These 100 levels also cap the limit this
    // test can handle: with kMaxMarkupDepth above 100 this case could not reach it.
    for (int i = 0; i < 100; ++i) {
        levels += QStringLiteral("<span>%1").arg(i);
        levelsText += QString::number(i);
    }
    const Deep cases[] = {
        {"a hundred thousand divs", QStringLiteral("<div>").repeated(100000) + QStringLiteral("deep") +
                                        QStringLiteral("</div>").repeated(100000) + QStringLiteral("after"),
         QStringLiteral("deepafter")},
        {"text at every level", levels + QStringLiteral("</span>").repeated(100), levelsText},
        {"never closed", QStringLiteral("<b>x").repeated(5000), QStringLiteral("x").repeated(5000)},
        // Deep enough for the parser to start afresh, then end tags that
        // match nothing open.
        {"deep, then end tags of others",
         QStringLiteral("<span>").repeated(3000) + QStringLiteral("<b>t</b>") + QStringLiteral("</div>").repeated(3000) +
             QStringLiteral("end"),
         QStringLiteral("tend")},
    };
    for (const Deep& c : cases) {
        const QString out = sanitize(c.input);
        // Asks for equality and not just for an upper bound, so flattening more than necessary
        // fails as well.
        EXPECT_EQ(maxDepth(out), limit) << c.what;
        // The flattened levels may lose their tags but not their text, nor its order. For the
        // hundred thousand divs that also covers "after", which stands outside them.
        EXPECT_EQ(plainText(out), c.text) << c.what;
    }
    // Nesting up to the limit stays whole.
    const QString within = QStringLiteral("<i>").repeated(limit) + QStringLiteral("t") + QStringLiteral("</i>").repeated(limit);
    // Exactly at the limit nothing may be flattened, which together with the cases above fixes the
    // boundary from both sides.
    EXPECT_EQ(sanitize(within), within);
}

TEST(LibraryMarkup, Utf8VariantReadsInvalidBytesAsReplacementCharacters)
{
    // 0xFF cannot occur in UTF-8, so it becomes EF BF BD, the bytes of U+FFFD, while the valid C3
    // A9 passes through. The literals are split before "b" because it is a hex digit and would
    // join the escape.
    EXPECT_EQ(sanitizeUtf8(QByteArray("<b>a\xFF" "b</b><script>x</script>\xC3\xA9")),
              QByteArray("<b>a\xEF\xBF\xBD" "b</b>\xC3\xA9"));
    // Without markup the bytes are not touched at all.
    EXPECT_EQ(sanitizeUtf8(QByteArray("plain \xFF text")), QByteArray("plain \xFF text"));
    // QString treats null and empty as equal, so this asks only that no text appears.
    EXPECT_EQ(sanitize(QString()), QString());
}

} // namespace librarymarkup_test
