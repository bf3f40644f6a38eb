// The frame every generated page begins with, the reader page shell and the
// new-tab page, byte for byte.

#include "pages/ContentSecurityPolicy.h"
#include "pages/HTMLCreator.h"
#include "tests/support/MessageLog.h"

#include <QMap>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace tarnolix::test {
namespace {

using C = TarnolixConstants;

// The page policy right after the character set, before anything it governs.
const QByteArray kHead = "<!DOCTYPE html>\n"
                         "<html>\n"
                         "<head>\n"
                         "    <meta charset=\"utf-8\">\n" +
                         contentSecurityPolicyMeta() +
                         "    <link href=\"/resource/web/css/app.css\" rel=\"preload\" as=\"style\">\n"
                         "    <link href=\"/resource/web/css/app.css\" rel=\"stylesheet\">\n";

// Works on a copy, so the caller's state keeps its flags. Colour mode and zoom are passed on as
// they are.
PageFrameState allHidden(PageFrameState state)
{
    state.showSanskrit = state.showDiacritic = state.showWordByWord = state.showTranslate = state.showComment = false;
    return state;
}

// Each case pairs a state with options and gives only the bytes after the common head. That head
// stops before its closing tag, because scripts are written between the style sheet links and
// </head>.
TEST(PageFrame, ByteForByte)
{
    PageFrameOptions plain;
    PageFrameOptions twoScripts;
    twoScripts.scripts = {"a.js", "b.js"};
    PageFrameOptions hiding;
    hiding.hideClasses = true;
    PageFrameOptions outer;
    // Without inner content the colour class and the hide classes are left out, even though
    // hideClasses is on; the extra classes still come.
    outer.contentInner = false;
    outer.hideClasses = true;
    outer.extraClasses = "glossary-base";
    PageFrameOptions extra;
    extra.extraClasses = "glossary-base";

    PageFrameState light;
    PageFrameState zoomed;
    zoomed.webviewZoomFactor = 1.25;
    PageFrameState nearlyOne;
    // Written with six decimals this is 1.000000, the same as no zoom, but the value isn't equal
    // to 1, so the style must still appear.
    nearlyOne.webviewZoomFactor = 1.0000001;
    PageFrameState mixed;
    mixed.colorMode = C::Mixed;
    PageFrameState hideTwo;
    hideTwo.showDiacritic = false;
    hideTwo.showComment = false;

    struct Case
    {
        const char* what;
        PageFrameState state;
        PageFrameOptions options;
        QByteArray expected; // after the head
    };
    const Case cases[] = {
        {"zoom 1 writes a bare body", light, plain,
         "</head>\n<body>\n<div id=\"page\" class=\"invisible content-inner light\">\n"},
        {"zoom in fixed notation", zoomed, plain,
         "</head>\n<body style=\"zoom: 1.250000;\">\n<div id=\"page\" class=\"invisible content-inner light\">\n"},
        {"only exactly 1 is no zoom", nearlyOne, plain,
         "</head>\n<body style=\"zoom: 1.000000;\">\n<div id=\"page\" class=\"invisible content-inner light\">\n"},
        {"two scripts on one line", light, twoScripts,
         "  <script type=\"application/javascript\" src=\"/resource/web/js/a.js\"></script>"
         "  <script type=\"application/javascript\" src=\"/resource/web/js/b.js\"></script></head>\n<body>\n"
         "<div id=\"page\" class=\"invisible content-inner light\">\n"},
        {"hide classes in their order", allHidden(mixed), hiding,
         "</head>\n<body>\n<div id=\"page\" class=\"invisible content-inner mixed hide-sanskrit hide-diacritic "
         "hide-word-by-word hide-translate hide-comment\">\n"},
        {"only the parts switched off", hideTwo, hiding,
         "</head>\n<body>\n<div id=\"page\" class=\"invisible content-inner light hide-diacritic hide-comment\">\n"},
        {"hide classes only when asked", allHidden(light), plain,
         "</head>\n<body>\n<div id=\"page\" class=\"invisible content-inner light\">\n"},
        {"no inner content: invisible and the extra classes alone", allHidden(light), outer,
         "</head>\n<body>\n<div id=\"page\" class=\"invisible glossary-base\">\n"},
        {"extra classes last", light, extra,
         "</head>\n<body>\n<div id=\"page\" class=\"invisible content-inner light glossary-base\">\n"},
    };
    HTMLCreator creator;
    for (const Case& c : cases) {
        // One creator serves all cases. Setting a state replaces the former one whole, so the
        // hidden parts of one case must not show in the next.
        creator.setFrameState(c.state);
        // New for each case, since getHtmlPage appends and would otherwise leave the former page
        // in front.
        QByteArray out;
        creator.getHtmlPage(out, c.options);
        EXPECT_EQ(out, kHead + c.expected) << c.what;
    }

    // Appended to what the output holds, reserved for the hint in pages of 256 bytes.
    QByteArray out = "x";
    PageFrameOptions big;
    big.reserveHint = 100;
    creator.getHtmlPage(out, big);
    EXPECT_TRUE(out.startsWith("x<!DOCTYPE html>\n"));
    // 100 times 256 is 25600 bytes. This is a lower bound, as the array may allocate more than was
    // asked for.
    EXPECT_GE(out.capacity(), 100 * 256);
}

// What the policy lets a page do: load and connect only to the program's
// scheme (images also from data:), run scripts only from the program's
// script folder and no inline script or handler at all; no form, frame,
// object, media or base address.
TEST(PageFrame, ThePolicyKeepsPagesOnTheProgramsScheme)
{
    QMap<QString, QStringList> directives;
    // Splits the policy into a map from directive name to its sources. The map keeps one entry per
    // name, so the order of directives doesn't matter here, but the order of the sources within
    // one does.
    for (const QString& directive : QString::fromLatin1(contentSecurityPolicy()).split(QLatin1Char(';'))) {
        QStringList words = directive.simplified().split(QLatin1Char(' '));
        // insert takes the list by reference and copies it only after takeFirst has removed the
        // name, so the stored value holds the sources alone.
        directives.insert(words.takeFirst(), words);
    }
    const QMap<QString, QStringList> sources = {
        {"default-src", {"'none'"}},
        {"style-src", {"tarnolix:", "'unsafe-inline'"}},
        {"img-src", {"tarnolix:", "data:"}},
        {"font-src", {"tarnolix:"}},
        {"connect-src", {"tarnolix:"}},
        {"form-action", {"'none'"}},
        {"base-uri", {"'none'"}},
    };
    // A directive that is absent reads as an empty list. Every entry in the table has at least one
    // source, so absence fails here too.
    for (auto it = sources.begin(); it != sources.end(); ++it)
        EXPECT_EQ(directives.value(it.key()), it.value()) << it.key().toStdString();
    // Frames, objects, media and workers fall back to default-src.
    for (const char* name : {"frame-src", "child-src", "object-src", "media-src", "worker-src"})
        EXPECT_FALSE(directives.contains(QLatin1String(name))) << name;

    // No 'unsafe-hashes', 'unsafe-inline', hash or nonce: nothing inline runs.
    EXPECT_EQ(directives.value(QStringLiteral("script-src")), QStringList{"tarnolix://*/resource/web/js/"});
    // The seven directives in the table and script-src. An extra directive fails here even if no
    // other line looks for it, and so does a semicolon at the end, which would add an entry with
    // an empty name.
    EXPECT_EQ(directives.size(), 8);

    // In an attribute as it stands.
    EXPECT_EQ(contentSecurityPolicyMeta(), "    <meta http-equiv=\"Content-Security-Policy\" content=\""
                                               + contentSecurityPolicy() + "\">\n");
    // A double quote would end the content attribute early. The single quotes around words such as
    // 'none' do no harm there.
    EXPECT_FALSE(contentSecurityPolicy().contains('"'));
}

TEST(PageFrame, AnUnknownColourModeIsWarnedAndWritesNoClass)
{
    HTMLCreator creator;
    PageFrameState state;
    state.colorMode = C::InvalidColorMode;
    creator.setFrameState(state);
    // Created before the page is built, because the warning comes during getHtmlPage and has to be
    // collected then.
    MessageLog log;
    QByteArray out;
    creator.getHtmlPage(out, PageFrameOptions());
    // The class list ends right after content-inner, without a stray space where the colour would
    // stand.
    EXPECT_TRUE(out.endsWith("<div id=\"page\" class=\"invisible content-inner\">\n"));
    // Compares the whole list of warnings, so a second warning for the same page would fail as
    // well.
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{QStringLiteral("Invalid color mode")});
}

TEST(PageFrame, DarkReaderPageShell)
{
    HTMLCreator creator;
    PageFrameState dark;
    dark.colorMode = C::Dark;
    creator.setFrameState(dark);
    EXPECT_EQ(creator.getBookPage(),
              kHead + "  <script type=\"application/javascript\" src=\"/resource/web/js/book.js\"></script></head>\n"
                      "<body>\n"
                      "<div id=\"page\" class=\"invisible content-inner dark\">\n"
                      "<div id=\"content\">\n"
                      "</div>\n"
                      "</div>\n</body>\n</html>\n");
    // The shell carries the hide classes; the new-tab page does not.
    creator.setFrameState(allHidden(dark));
    // The same creator gives a different shell after the state is set again, so the page is built
    // from the state at the time of the call.
    EXPECT_TRUE(creator.getBookPage().contains("dark hide-sanskrit hide-diacritic hide-word-by-word hide-translate "
                                               "hide-comment\">\n"));
    // The quote straight after "dark" shows that no hide class follows, although all five parts
    // are still switched off.
    EXPECT_TRUE(creator.getNewTabPage().contains("class=\"invisible content-inner dark\">\n"));
}

// With the default state the page has no script and no inner content element, unlike the reader
// shell.
TEST(PageFrame, NewTabPage)
{
    HTMLCreator creator;
    EXPECT_EQ(creator.getNewTabPage(),
              kHead + "</head>\n<body>\n<div id=\"page\" class=\"invisible content-inner light\">\n"
                      "<div class=\"new-tab\"><h2>Новая вкладка</h2><div>Воспользуйтесь поиском "
                      "<span class=\"gray-text-color\">(сверху)</span><br>или откройте любую книгу из каталога"
                      "<span class=\"gray-text-color\">(слева)</span></div></div>"
                      "</div>\n</body>\n</html>\n");
}

// The state is set on the test's thread and read on a pool thread, which must see all of it: zoom,
// colour and the hidden part.
TEST(PageFrame, PoolThreadsBuildWithTheLatestState)
{
    HTMLCreator creator;
    PageFrameState state;
    state.webviewZoomFactor = 1.5;
    state.colorMode = C::Mixed;
    state.showTranslate = false;
    creator.setFrameState(state);
    // The lambda holds the creator by reference. result() waits for the task to finish, so the
    // creator outlives its use on the other thread.
    const QByteArray page = QtConcurrent::run(QThreadPool::globalInstance(), [&creator] {
        return creator.getBookPage();
    }).result();
    // The quote after hide-translate closes the class list, so the four parts still shown must add
    // no class. A zoom of 1.5 is written with six decimals.
    EXPECT_TRUE(page.contains("<body style=\"zoom: 1.500000;\">\n"
                              "<div id=\"page\" class=\"invisible content-inner mixed hide-translate\""));
}

} // namespace
} // namespace tarnolix::test
