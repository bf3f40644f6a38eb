// The scripts of the word-by-word and glossary results pages in a real web
// view: after hits are hidden or shown by id, the separators follow the
// visible hits and emptied groups are hidden.
#include "tests/pages_web/WebPage.h"

#include <gtest/gtest.h>

using namespace tarnolix::test;

namespace {

// A span of a word-by-word body as the page writes it.
QByteArray hitSpan(int id, bool separator)
{
    return "<span id=\"" + QByteArray::number(id) + "\"><a href=\"#\">Book&nbsp;1." + QByteArray::number(id)
           + "</a>" + (separator ? ",&nbsp;" : "") + "</span>";
}

QByteArray wordByWordPage()
{
    FrameOptions options;
    options.scripts = {"wbwsearch.js"};
    const QByteArray content =
        "<div class=\"wbw-search-item\"><div class=\"search-item-title wbw-search-item-title\">dharma</div>"
        "<div id=\"body1\" class=\"wbw-search-item-body\">law&nbsp;—&nbsp;" + hitSpan(1, true) + hitSpan(2, true)
        + hitSpan(3, false) + "</div>"
        "<div id=\"body2\" class=\"wbw-search-item-body\">duty&nbsp;—&nbsp;" + hitSpan(4, false) + "</div></div>"
        "<div id=\"block2\" class=\"wbw-search-item\"><div class=\"search-item-title wbw-search-item-title\">dharmah</div>"
        "<div class=\"wbw-search-item-body\">faith&nbsp;—&nbsp;" + hitSpan(5, false) + "</div></div>";
    return pageDocument(options, content);
}

class WordPagesScripts : public ::testing::Test
{
protected:
    WebPage& view = WebPage::instance();

    QVariant run(const char* script) { return view.run(QString::fromUtf8(script)); }
    QString text(const char* id)
    {
        return view.run(QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id))).toString();
    }
    bool hidden(const char* id)
    {
        return view.run(QStringLiteral("document.getElementById('%1').classList.contains('hide')")
                            .arg(QLatin1String(id)))
            .toBool();
    }
};

TEST_F(WordPagesScripts, WordByWordSeparatorsFollowTheVisibleHits)
{
    ASSERT_TRUE(view.open(QUrl(QStringLiteral("tarnolix://pages/wbw")), wordByWordPage()));
    const QString separator = QStringLiteral(",\u00a0");

    // The last visible hit loses its separator; showing it again restores it.
    run("hideElements([\"3\"]); wbwSearchProcessHiddenElements()");
    EXPECT_EQ(text("2"), QStringLiteral("Book\u00a01.2"));
    EXPECT_EQ(text("1"), QStringLiteral("Book\u00a01.1") + separator);
    run("showElements([\"3\"]); wbwSearchProcessHiddenElements()");
    EXPECT_EQ(text("2"), QStringLiteral("Book\u00a01.2") + separator);
    EXPECT_EQ(text("3"), QStringLiteral("Book\u00a01.3"));
    // Twice over changes nothing.
    run("wbwSearchProcessHiddenElements()");
    EXPECT_EQ(text("2"), QStringLiteral("Book\u00a01.2") + separator);

    // A hidden hit in the middle keeps its separator; its neighbours keep theirs.
    run("hideElements([\"2\"]); wbwSearchProcessHiddenElements()");
    EXPECT_EQ(text("1"), QStringLiteral("Book\u00a01.1") + separator);
    EXPECT_EQ(text("2"), QStringLiteral("Book\u00a01.2") + separator);
    EXPECT_EQ(text("3"), QStringLiteral("Book\u00a01.3"));

    // A body with every hit hidden is hidden; its block stays while another
    // body shows.
    run("hideElements([\"1\", \"2\", \"3\"]); wbwSearchProcessHiddenElements()");
    EXPECT_TRUE(hidden("body1"));
    EXPECT_FALSE(hidden("body2"));
    EXPECT_FALSE(run("document.querySelector('.wbw-search-item').classList.contains('hide')").toBool());
    // Every body hidden: the block goes; one hit shown brings both back.
    run("hideElements([\"4\", \"5\"]); wbwSearchProcessHiddenElements()");
    EXPECT_TRUE(run("document.querySelector('.wbw-search-item').classList.contains('hide')").toBool());
    EXPECT_TRUE(hidden("block2"));
    EXPECT_EQ(run("getComputedStyle(document.getElementById('block2')).display").toString(), QStringLiteral("none"));
    run("showElements([\"1\"]); wbwSearchProcessHiddenElements()");
    EXPECT_FALSE(run("document.querySelector('.wbw-search-item').classList.contains('hide')").toBool());
    EXPECT_FALSE(hidden("body1"));
    EXPECT_TRUE(hidden("body2"));
    EXPECT_EQ(text("1"), QStringLiteral("Book\u00a01.1")) << "the last visible hit, hidden ones after it";
    EXPECT_TRUE(hidden("block2"));
    EXPECT_TRUE(view.console().filter(QStringLiteral("rror")).isEmpty()) << view.console().join('\n').toStdString();
}

TEST_F(WordPagesScripts, GlossaryCategoriesFollowTheirGlossaries)
{
    FrameOptions options;
    options.scripts = {"glossary.js"};
    const QByteArray content =
        "<div id=\"2\" class=\"glossary-category\"><div class=\"glossary-category-name\">Top: Sub</div>"
        "<div id=\"2 10\" class=\"glossary-glossary\"><a href=\"#\">One</a>text</div>"
        "<div id=\"2 11\" class=\"glossary-glossary\"><a href=\"#\">Two</a>text</div></div>"
        "<div id=\"3\" class=\"glossary-category\"><div class=\"glossary-category-name\">Solo</div>"
        "<div id=\"3 12\" class=\"glossary-glossary\"><a href=\"#\">Three</a>text</div></div>";
    ASSERT_TRUE(view.open(QUrl(QStringLiteral("tarnolix://pages/glossary")), pageDocument(options, content)));

    run("hideElements([\"2 10\"]); glossarySearchProcessHiddenElements()");
    EXPECT_FALSE(hidden("2"));
    run("hideElements([\"2 11\"]); glossarySearchProcessHiddenElements()");
    EXPECT_TRUE(hidden("2"));
    EXPECT_FALSE(hidden("3"));
    run("showElements([\"2 11\"]); glossarySearchProcessHiddenElements()");
    EXPECT_FALSE(hidden("2"));
    EXPECT_TRUE(hidden("2 10"));
}

} // namespace
