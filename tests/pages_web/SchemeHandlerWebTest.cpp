// The scheme handler in a real web view: the view's profile has the handler
// of a tab, the account runtime's page generator builds the pages, and the
// page scripts and the style sheet come through the same handler.

#include "tests/pages_web/WebPage.h"

#include "app/DPCalculate.h"
#include "app/Tarnolix.h"
#include "pages/HTMLCreator.h"
#include "pages/SchemeHandlerTab.h"
#include "pages/SectionFavorites.h"
#include "pages/TarnolixSchemeHandler.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace tarnolix::test;
using C = TarnolixConstants;

namespace {

class RecordingTab : public SchemeHandlerTab
{
public:
    void setRequest(const UrlCreatorImpl&, const QUrl& url) override { urls.append(url); }
    QList<QUrl> urls;
};

class OneFavorite : public SectionFavorites
{
public:
    explicit OneFavorite(std::shared_ptr<const Favorite> favorite) : m_favorite(std::move(favorite)) {}
    FavoriteConstArray sectionFavorites(quint64) override
    {
        ++rendered;
        return {m_favorite};
    }
    int sectionCoverage(const Favorite&, quint64) const override { return 2; }
    void resetRenderedCount() override { rendered = 0; }
    int renderedCount() const override { return rendered; }
    int rendered = 0;

private:
    std::shared_ptr<const Favorite> m_favorite;
};

QString text(WebPage& page, const QString& script)
{
    return page.run(script).toString();
}

RecordingTab& tab()
{
    static auto* tab = new RecordingTab; // with the view, until the process ends
    return *tab;
}

// The view of a tab: its profile has the tab's own scheme handler.
WebPage& tabPage()
{
    static auto* handler = new TarnolixSchemeHandler(&tab(), nullptr);
    static auto* page = new WebPage(handler);
    return *page;
}

class SchemeHandlerInView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(openReaderRuntimeOnce());
        // The main window's scale object, so that the zoom setting counts.
        // An unknown screen keeps the scale at 1.0.
        static DPCalculate* scale = new DPCalculate;
        scale->setScreenName(QStringLiteral("no such screen"));
        app().setMainWindowDPCalculate(scale);
    }

    void SetUp() override
    {
        ASSERT_TRUE(app().htmlCreator());
        tab().urls.clear();
    }

    // A book page of the current tab, as in a reading tab: the colour mode
    // follows the settings only there.
    static void setBookTab(bool bookMode)
    {
        static TabStatus* bookTab = new TabStatus;
        bookTab->setBookMode(true);
        app().setCurTabStatus(bookMode ? bookTab : nullptr);
    }
};

TEST_F(SchemeHandlerInView, APageBuiltOnAPoolThreadShowsTheLatestSettings)
{
    Settings& settings = *app().settings();
    settings.setZoomFactor(1.2);
    settings.setColorMode(C::Mixed);
    setBookTab(true);
    settings.setShowComment(false);
    settings.setShowSanskrit(false);

    std::shared_ptr<const HTMLCreator> creator = app().htmlCreator();
    const QByteArray page =
        QtConcurrent::run(QThreadPool::globalInstance(), [creator] { return creator->getBookPage(); }).result();
    EXPECT_TRUE(page.contains("<body style=\"zoom: 1.200000;\">\n<div id=\"page\" class=\"invisible content-inner "
                              "mixed hide-sanskrit hide-comment\""))
        << page.toStdString();

    settings.setZoomFactor(1.0);
    settings.setColorMode(C::Dark);
    setBookTab(false);
    settings.setShowComment(true);
    settings.setShowSanskrit(true);
    const QByteArray back =
        QtConcurrent::run(QThreadPool::globalInstance(), [creator] { return creator->getBookPage(); }).result();
    EXPECT_TRUE(back.contains("<body>\n<div id=\"page\" class=\"invisible content-inner light\"")) << back.toStdString();
}

TEST_F(SchemeHandlerInView, NewTabPage)
{
    WebPage& page = tabPage();
    // With the path "/" that the view puts in an empty one.
    const QUrl url(QStringLiteral("tarnolix://newtab.ru/?tabId=1"));
    ASSERT_TRUE(page.load(url));
    page.run(QStringLiteral("showPage()"));
    EXPECT_EQ(tab().urls, QList<QUrl>{url});
    EXPECT_EQ(text(page, QStringLiteral("document.querySelector('.new-tab h2').textContent")),
              QCoreApplication::translate("HTMLCreator", "Новая вкладка"));

    // The style sheet came through the handler as a style sheet, and applies.
    EXPECT_EQ(text(page, QStringLiteral("(function () { var r = new XMLHttpRequest(); "
                                        "r.open('GET', '/resource/web/css/app.css', false); r.send(); "
                                        "return r.status + ' ' + r.getResponseHeader('content-type'); })()")),
              "200 text/css");
    EXPECT_EQ(page.run(QStringLiteral("document.styleSheets.length")).toInt(), 1);
    EXPECT_EQ(text(page, QStringLiteral("document.getElementById('page').className")), "content-inner light");
    // Its texts stand out from its dark ground, in the light colour mode too.
    EXPECT_EQ(text(page, QStringLiteral("getComputedStyle(document.querySelector('.new-tab')).backgroundColor")),
              "rgb(58, 60, 64)");
    EXPECT_EQ(text(page, QStringLiteral("getComputedStyle(document.querySelector('.new-tab h2')).color")),
              "rgb(237, 237, 238)");
    EXPECT_EQ(text(page, QStringLiteral("getComputedStyle(document.querySelector('.gray-text-color')).color")),
              "rgb(169, 170, 173)");
    // Each grey hint stands one space from the words before it: the line
    // before the second one ends without a space of its own.
    const QString gaps = text(page, QStringLiteral(
        "Array.from(document.querySelectorAll('.new-tab .gray-text-color')).map(function (hint) {"
        "  var words = hint.previousSibling; var last = words.data.trimEnd().length - 1;"
        "  var before = document.createRange(); before.setStart(words, last); before.setEnd(words, last + 1);"
        "  var end = before.getBoundingClientRect().right;"
        "  var first = document.createRange(); first.setStart(hint.firstChild, 0); first.setEnd(hint.firstChild, 1);"
        "  return Math.round(first.getBoundingClientRect().left - end); }).join(' ')"));
    const QStringList widths = gaps.split(QLatin1Char(' '));
    ASSERT_EQ(widths.size(), 2) << gaps.toStdString();
    const int space = text(page, QStringLiteral(
        "(function () { var c = document.createElement('canvas').getContext('2d');"
        "  c.font = getComputedStyle(document.querySelector('.new-tab div')).font;"
        "  return Math.round(c.measureText(' ').width); })()")).toInt();
    ASSERT_GT(space, 0);
    for (const QString& width : widths)
        EXPECT_NEAR(width.toInt(), space, 1) << gaps.toStdString() << " against a space of " << space;
    // Requests of the page for the page's own files do not touch the tab.
    EXPECT_EQ(tab().urls.size(), 1);
    // As the tab's web view shows it: over the whole view.
    page.run(QStringLiteral("document.body.classList.add('new-tab-page')"));
    EXPECT_FALSE(page.screenshot(QStringLiteral("scheme-handler-new-tab")).isEmpty());
}

TEST_F(SchemeHandlerInView, ReaderPageShellWithASection)
{
    Settings& settings = *app().settings();
    settings.setColorMode(C::Dark);
    setBookTab(true);

    WebPage& page = tabPage();
    const QUrl url(QStringLiteral("tarnolix://openbook.ru/Book-101/Section-v1?tabId=1"));
    ASSERT_TRUE(page.load(url));
    EXPECT_EQ(tab().urls, QList<QUrl>{url});
    EXPECT_EQ(text(page, QStringLiteral("document.getElementById('page').className")), "invisible content-inner dark");

    auto book = std::make_shared<BookInfo>();
    book->bookId = 101;
    book->language = C::Russian;
    book->name = QStringLiteral("Дипа-самхита & <светильник>");
    auto section = std::make_shared<BookSection>();
    section->code = QStringLiteral("v1");
    section->title = QStringLiteral("Стих 1.1");
    auto part = std::make_shared<BookPart>();
    const auto paragraph = [](int kind, const char* text) {
        return std::make_shared<BookEntity>(quint8(kind), QMap<QString, QString>{}, QStringList{QString::fromUtf8(text)});
    };
    part->entities = {
        paragraph(2, "हृदये दीपः ज्वलति ।<br>नित्यं शान्तः प्रकाशते ॥1॥"),
        paragraph(3, "hṛdaye dīpaḥ jvalati |<br>nityaṁ śāntaḥ prakāśate ||1||"),
        paragraph(4, "<i>hṛdaye</i> — в сердце; <i>dīpaḥ</i> — светильник; <i>jvalati</i> — горит"),
        paragraph(5, "В сердце горит светильник; спокойный, он всегда светит."),
        paragraph(6, "Мудрец начинает с образа, знакомого каждому: маленькое пламя в тёмной комнате."),
    };
    auto favorite = std::make_shared<Favorite>();
    favorite->setUuid(QUuid::fromString(QLatin1String("11111111-1111-4111-8111-111111111111")));
    favorite->startSelectedPosition().setSectionIndex(0);
    favorite->endSelectedPosition().setSectionIndex(0);
    // "горит светильник" in the translation: offsets count the section's
    // visible text (the book title, the section title, labels and texts).
    const int translationStart = QStringLiteral("Дипа-самхита & <светильник>Стих 1.1").size() +
                                 QStringLiteral("हृदये दीपः ज्वलति ।नित्यं शान्तः प्रकाशते ॥1॥").size() +
                                 QStringLiteral("hṛdaye dīpaḥ jvalati |nityaṁ śāntaḥ prakāśate ||1||").size() +
                                 QStringLiteral("Пословный перевод:hṛdaye — в сердце; dīpaḥ — светильник; jvalati — горит").size() +
                                 QStringLiteral("Перевод:В сердце ").size();
    favorite->startSelectedPosition().setOffset(translationStart);
    favorite->endSelectedPosition().setOffset(translationStart + QStringLiteral("горит светильник").size());
    OneFavorite favorites(favorite);
    const QString marked = app().htmlCreator()->getBookSections(book, {section, part, 0}, &favorites);

    page.run(QStringLiteral("appendSection(%1, true)").arg(jsString(marked)));
    page.run(QStringLiteral("showPage()"));
    EXPECT_EQ(text(page, QStringLiteral("document.querySelector('.book-title').textContent")), book->name);
    EXPECT_EQ(text(page, QStringLiteral("document.querySelector('span.favorite').textContent")),
              QStringLiteral("горит светильник"));
    ASSERT_TRUE(page.waitFor(QStringLiteral("document.querySelector('.favorite-button').style.top !== ''")));

    page.run(QStringLiteral("document.querySelector('span.favorite').scrollIntoView({block: 'center'})"));
    const QString path = page.screenshot(QStringLiteral("scheme-handler-reader-dark"));
    ASSERT_FALSE(path.isEmpty());
    const QImage shot(path);
    // The dark page's background at the left edge.
    EXPECT_LT(qGray(shot.pixel(5, shot.height() / 2)), 60);

    settings.setColorMode(C::Dark);
    setBookTab(false);
}

// The library's markup on a page of ours reaches neither the network nor
// the tab's channel. A section title holding markup is shown as text. The
// generator sanitizes the paragraphs; put into the page as they are stored,
// the page policy refuses an image of another site, an
// inline handler calling fetch and new Image, and the script of a frame
// reaching for the page's channel; the page's own scripts still work: the
// footnote, the favorite's button, the next section.
TEST_F(SchemeHandlerInView, LibraryMarkupReachesNeitherTheNetworkNorTheChannel)
{
    LocalHttpServer site;
    ASSERT_TRUE(site.listening());
    const QString other = site.origin();
    WebPage& page = tabPage();
    page.channel().footNotes.clear();
    page.channel().favoriteButtons.clear();
    ASSERT_TRUE(page.load(QUrl(QStringLiteral("tarnolix://openbook.ru/Book-101/Section-h1?tabId=1"))));
    page.run(QStringLiteral("window.__refused = []; document.addEventListener('securitypolicyviolation',"
                            " function (e) { window.__refused.push(e.effectiveDirective); }); true"));

    auto book = std::make_shared<BookInfo>();
    book->bookId = 101;
    book->language = C::English;
    book->name = QStringLiteral("Dipa-samhita");
    auto section = std::make_shared<BookSection>();
    section->code = QStringLiteral("h1");
    section->title = QStringLiteral("<img src=x onerror=\"window.__ran='title'\"><script>window.__ran='script'</script>"
                                    "<a href=\"javascript:window.__ran='link'\">link</a> Fish &amp; rice");
    auto part = std::make_shared<BookPart>();
    const auto paragraph = [](const QString& text) {
        return std::make_shared<BookEntity>(quint8(8), QMap<QString, QString>{}, QStringList{text});
    };
    const QStringList hostile = {
        QStringLiteral("<img src=\"%1/remote.png\">").arg(other),
        QStringLiteral("<img src=\"x\" onerror=\"fetch('%1/fetch'); new Image().src = '%1/image.png';"
                       " window.__ran = 'handler'\">").arg(other),
        QStringLiteral("<iframe srcdoc=\"<script>parent.__frame = typeof parent.g_tabWebChannel;"
                       " new Image().src = '%1/frame.png'</script>\"></iframe>").arg(other),
    };
    for (const QString& text : hostile)
        part->entities.push_back(paragraph(text));
    part->entities.push_back(paragraph(QStringLiteral("A note<span class=\"footnote\" data-footnote-number=\"1\" "
                                                      "data-footnote-content=\"The note\">1</span>")));
    auto favorite = std::make_shared<Favorite>();
    favorite->setUuid(QUuid::fromString(QLatin1String("22222222-2222-4222-8222-222222222222")));
    favorite->startSelectedPosition().setSectionIndex(0);
    favorite->endSelectedPosition().setSectionIndex(0);
    favorite->startSelectedPosition().setOffset(0);
    favorite->endSelectedPosition().setOffset(4);
    OneFavorite favorites(favorite);
    const HTMLCreator& creator = *app().htmlCreator();
    const QString first = creator.getBookSections(book, {section, part, 0}, &favorites);
    // The generator writes none of it (the sanitizer's own tests say what
    // stays); the policy stands behind it: the stored paragraphs are put
    // into the page as they are.
    for (const char* gone : {"onerror=\"", "<iframe", "remote.png"})
        EXPECT_FALSE(first.contains(QLatin1String(gone))) << gone;
    EXPECT_EQ(page.run(QStringLiteral("appendSection(%1, true)").arg(jsString(first))).toString(), QStringLiteral("0"));
    page.run(QStringLiteral("document.getElementById('h1').insertAdjacentHTML('beforeend', %1); true")
                 .arg(jsString(hostile.join(QString()))));
    page.run(QStringLiteral("showPage()"));

    // The title is its own text, elements and all.
    EXPECT_EQ(text(page, QStringLiteral("document.querySelector('.book-page-title').textContent")), section->title);
    EXPECT_EQ(page.run(QStringLiteral("document.querySelector('.book-page-title').querySelectorAll('img, script, a')"
                                      ".length")).toInt(),
              0);
    // The image and the handler are refused; the frame's script never runs.
    ASSERT_TRUE(page.waitFor(QStringLiteral("window.__refused.indexOf('img-src') >= 0 &&"
                                            " window.__refused.indexOf('script-src-attr') >= 0"), 10000))
        << text(page, QStringLiteral("JSON.stringify(window.__refused)")).toStdString();
    ASSERT_TRUE(page.waitFor(QStringLiteral("(function () { var f = document.querySelector('iframe');"
                                            " return f && f.contentDocument && f.contentDocument.readyState === 'complete'; })()")));
    EXPECT_EQ(text(page, QStringLiteral("typeof window.__ran + ' ' + typeof window.__frame")),
              QStringLiteral("undefined undefined"));
    EXPECT_EQ(site.requests(), QStringList()) << "nothing reached the other server";

    // The page's own handlers and functions.
    page.run(QStringLiteral("document.querySelector('.footnote').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return !page.channel().footNotes.isEmpty(); }, 10000));
    EXPECT_EQ(page.channel().footNotes.constFirst().toList().value(1).toString(), QStringLiteral("The note"));
    page.run(QStringLiteral("document.querySelector('.favorite-button').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return !page.channel().favoriteButtons.isEmpty(); }, 10000));
    EXPECT_EQ(page.channel().favoriteButtons, QStringList{QStringLiteral("22222222-2222-4222-8222-222222222222")});
    auto next = std::make_shared<BookSection>();
    next->code = QStringLiteral("h2");
    next->title = QStringLiteral("The next section");
    const QString second = creator.getBookSections(book, {next, nullptr, 1}, nullptr);
    EXPECT_EQ(page.run(QStringLiteral("appendSection(%1)").arg(jsString(second))).toString(), QStringLiteral("1"));
    EXPECT_EQ(text(page, QStringLiteral("JSON.stringify(getSectionsRange())")), QStringLiteral("{\"start\":0,\"end\":1}"));
    EXPECT_FALSE(page.screenshot(QStringLiteral("scheme-handler-title-as-text")).isEmpty());
    EXPECT_EQ(site.requests(), QStringList());
}

} // namespace
