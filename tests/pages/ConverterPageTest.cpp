// The converter's page, byte for byte: the same document for every request.

#include "pages/ContentSecurityPolicy.h"
#include "pages/HTMLCreator.h"
#include "tests/pages/PagePolicyChecks.h"
#include "urls/UrlCreatorImpl.h"

#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace tarnolix::test {
namespace {

// Checks the same bytes three ways: the whole document against a literal, the choosers' option
// order read back out of it, and the page again for other requests. The expectations don't stop
// the test, so one run can report a markup change and an order change together.
TEST(ConverterPage, ByteForByte)
{
    // No frame state is set on this creator, so the expected text shows the defaults: a body
    // without a zoom style and the light colour class.
    HTMLCreator creator;
    const QByteArray page = creator.getConverterPage(UrlCreatorImpl::fromUrl(QUrl(QStringLiteral("tarnolix://converter.ru"))));
    // Adjacent literals merge first; the policy's meta element is then joined in between them at
    // run time. A change to the policy's wording therefore doesn't break this comparison, but
    // moving the element away from its place after the character set does.
    const QByteArray expected =
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "    <meta charset=\"utf-8\">\n" +
        contentSecurityPolicyMeta() +
        "    <link href=\"/resource/web/css/app.css\" rel=\"preload\" as=\"style\">\n"
        "    <link href=\"/resource/web/css/app.css\" rel=\"stylesheet\">\n"
        "  <script type=\"application/javascript\" src=\"/resource/web/js/converter.js\"></script></head>\n"
        "<body>\n"
        "<div id=\"page\" class=\"invisible content-inner light\">\n"
        "<div id=\"content\">\n"
        "<div class=\"converter-page\">"
        "<div class=\"converter-title\">Конвертер</div>"
        "<div class=\"converter-intro\">Введите текст в поле или "
        "<a href=\"\" data-action=\"paste-clipboard\"> вставьте из буфера обмена</a></div>"
        "<textarea id=\"textSource\" class=\"converter-text-area\"></textarea>"
        "<div class=\"flex converter-bottom-margin\">"
        "<select id=\"comboBoxSource\" class=\"converter-combobox\">"
        "<option value=\"4\">IAST</option>"
        "<option value=\"1\">Balaram</option>"
        "<option value=\"2\">Velthius</option>"
        "<option value=\"3\">HK</option>"
        "<option value=\"5\">Cyrillic (Russian)</option>"
        "<option value=\"7\">Cyrillic IAST (Russian)</option>"
        "<option value=\"6\">Cyrillic (Ukrainian)</option>"
        "</select>"
        "<div class=\"converter-use-m\">"
        "<input id=\"checkBoxUseM\" type=\"checkbox\">"
        "<label for=\"checkBoxUseM\">Использовать \"\xE1\xB9\x83\"</label>"
        "</div>"
        "</div>"
        "<div class=\"converter-output\">"
        "<textarea id=\"textResult\" class=\"converter-text-area\" readonly=\"readonly\"></textarea>"
        "</div>"
        "<div class=\"flex\">"
        "<select id=\"comboBoxTarget\" class=\"converter-combobox\">"
        "<option value=\"5\">Cyrillic (Russian)</option>"
        "<option value=\"7\">Cyrillic IAST (Russian)</option>"
        "<option value=\"6\">Cyrillic (Ukrainian)</option>"
        "<option value=\"4\">IAST</option>"
        "<option value=\"1\">Balaram</option>"
        "<option value=\"3\">HK</option>"
        "<option value=\"2\">Velthius</option>"
        "</select>"
        "<button class=\"button converter-copy-button\" type=\"button\" data-action=\"copy-result\">"
        "Копировать текст</button>"
        "</div>"
        "</div>"
        "</div>\n"
        "</div>\n</body>\n</html>\n";
    EXPECT_EQ(page, expected);
    // Looks at the page produced and not at the literal above, so it still has its say when page
    // and literal are edited together.
    EXPECT_TRUE(actionsWithoutInlineHandlers(QString::fromUtf8(page)));

    // Seven options in each chooser, in their orders; nothing selected.
    const QString text = QString::fromUtf8(page);
    // Cuts one chooser out of the page and returns its option values in document order, joined by
    // commas. An id the page doesn't hold gives an empty text, which fails the comparison.
    const auto values = [&](const QString& select) {
        const int start = text.indexOf(QStringLiteral("<select id=\"%1\"").arg(select));
        // The closing tag is searched for from the chooser's own start. Searched from the
        // beginning, the second chooser would find the first one's end and get a negative length.
        const QString options = text.mid(start, text.indexOf(QStringLiteral("</select>"), start) - start);
        QStringList found;
        // Matches one digit and no further attribute. An option with value 10, or with an
        // attribute after its value, would drop out of the list and so change the joined text.
        auto it = QRegularExpression(QStringLiteral("<option value=\"(\\d)\">")).globalMatch(options);
        while (it.hasNext())
            found << it.next().captured(1);
        return found.join(',');
    };
    EXPECT_EQ(values(QStringLiteral("comboBoxSource")), QStringLiteral("4,1,2,3,5,7,6"));
    EXPECT_EQ(values(QStringLiteral("comboBoxTarget")), QStringLiteral("5,7,6,4,1,3,2"));
    // Searches the whole page, so this word in a class name or a label would fail it too.
    EXPECT_FALSE(page.contains("selected"));

    // Neither the request's language nor its path changes the page.
    for (const char* url : {"tarnolix://converter.en", "tarnolix://converter.st/Book-5/Section-a?catalogTab=Names&tabId=3"}) {
        EXPECT_EQ(creator.getConverterPage(UrlCreatorImpl::fromUrl(QUrl(QString::fromLatin1(url)))), page) << url;
    }
    // A default-constructed request, made from no URL at all, must give the same bytes as well.
    EXPECT_EQ(creator.getConverterPage(UrlCreatorImpl()), page);
}

} // namespace
} // namespace tarnolix::test
