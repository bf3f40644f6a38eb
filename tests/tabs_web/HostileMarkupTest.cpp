// The library's markup in a real tab: a book whose annotation, author
// description and paragraphs of every kind carry scripts, handlers that call
// the page functions and the tab's channel, a refresh to another site and
// frames (tests/tabs_web/HostileBook.h) is read, its cover and its author's
// page shown, and none of it acts: no mark of a script, no call reaching the
// program, no request of a page, the tab stays where it is; the texts are
// there, and the paragraph nested a hundred thousand deep is shown flattened.
#include "app/Tarnolix.h"
#include "core/LibraryMarkup.h"
#include "database/DatabasePool.h"
#include "tabs/PageStatus.h"
#include "tabs/TabStatus.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TabWindowTest.h"
#include "tests/support/TestSupport.h"
#include "tests/tabs_web/BrowserStandIn.h"
#include "tests/tabs_web/HostileBook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace tarnolix::test;
namespace hb = tarnolix::test::hostile;

class HostileMarkupInTab : public TabWindowTest
{
protected:
    void SetUp() override
    {
        // Sign-in sets the text key from the reader's e-mail.
        app().cipherKeyPair().setKeyFromString(QStringLiteral("reader@tarnolix.invalid"));
        hb::insertHostileBook(*currentDatabase());
        openWindow(kOpenBookWindow);
        ASSERT_TRUE(waitUntil([&] { return loadEnded() && tab()->pageType() == UrlCreator::NewTab; }, 20000));
        QGuiApplication::clipboard()->setText(QStringLiteral("the reader's clipboard"));
    }

    TabStatus* tab() const { return currentStatus(); }

    QUrl url(const QString& kind, const QString& path) const
    {
        return QUrl(QStringLiteral("tarnolix://%1.ru/%2?tabId=%3").arg(kind, path).arg(tab()->id()));
    }

    // Opens `address` in the tab and waits until its page has loaded.
    bool openPage(const QUrl& address)
    {
        const int before = root->property("opened").toList().size();
        QMetaObject::invokeMethod(current(), "openUrl", Q_ARG(QVariant, address));
        return waitUntil([&] {
            return loadEnded() && tab()->url().path() == address.path() &&
                   (tab()->pageType() != UrlCreator::OpenBook || root->property("opened").toList().size() > before);
        }, 30000);
    }

    // What the hostile markup would have left on the page had it acted, as
    // JSON: its elements, handler attributes, foreign addresses, the mark
    // of its scripts, the converter's functions, the hidden texts.
    QVariantMap pageState(const QString& container)
    {
        const QString json = run(QStringLiteral(
            "(function () {"
            " var c = document.querySelector('%1');"
            " if (!c) return '{}';"
            " var handlers = 0, addresses = [];"
            " c.querySelectorAll('*').forEach(function (e) {"
            "  for (var i = 0; i < e.attributes.length; ++i) if (/^on/i.test(e.attributes[i].name)) ++handlers;"
            "  ['href', 'src', 'action', 'data', 'srcdoc'].forEach(function (n) {"
            "   var v = e.getAttribute(n);"
            "   if (v !== null && !/^(#|tarnolix:\\/\\/(openauthor|openbook|wbwsearch)|data:image\\/png|\\/resource\\/web\\/images\\/)/.test(v))"
            "    addresses.push(n + '=' + v); }); });"
            " var hidden = c.offsetHeight === 0 && c.id !== 'content' ? 1 : 0;"
            " c.querySelectorAll('.paragraph, .book-description, .author-description').forEach(function (e) {"
            "  if (e.offsetHeight === 0) ++hidden; });"
            " return JSON.stringify({"
            "  foreign: c.querySelectorAll('script, style, meta, base, link, iframe, frame, object, embed, form,"
            " input, svg, details').length + document.querySelectorAll('meta[http-equiv=refresh i], base').length,"
            "  handlers: handlers, addresses: addresses, ran: typeof window.__ran, converter: typeof converterConvert,"
            "  hidden: hidden, texts: (c.textContent.match(/text, plain\\./g) || []).length,"
            "  footnotes: c.querySelectorAll('.footnote[data-footnote-number]').length });"
            "})()").arg(container)).toString();
        return QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap();
    }

    // Nothing of the markup reached the program.
    void expectNothingReachedTheProgram(const MessageLog& log, const BrowserStandIn& browser, const char* page)
    {
        for (const char* call : {"favoriteFolderMenuClicked", "favoriteItemMenuClicked", "favoriteExportClicked"})
            EXPECT_FALSE(log.contains(QtDebugMsg, QLatin1String(call))) << page << ": " << call;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the reader's clipboard")) << page;
        EXPECT_EQ(browser.urls, QList<QUrl>()) << page;
    }
};

TEST_F(HostileMarkupInTab, ABookPageShowsTheTextsAndNothingOfTheMarkupActs)
{
    MessageLog log;
    BrowserStandIn browser;
    QSignalSpy messages(&app(), &Tarnolix::message);
    const QUrl address = url(QStringLiteral("openbook"), QStringLiteral("Book-%1/Section-verse").arg(hb::kBookId));
    ASSERT_TRUE(openPage(address));
    ASSERT_TRUE(waitUntil([&] { return run(QStringLiteral("document.querySelectorAll('.paragraph').length")).toInt() >= 7; },
                          20000));
    ASSERT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));

    const QVariantMap state = pageState(QStringLiteral("#content"));
    EXPECT_EQ(state.value("foreign").toInt(), 0);
    EXPECT_EQ(state.value("handlers").toInt(), 0);
    EXPECT_EQ(state.value("addresses").toStringList(), QStringList());
    EXPECT_EQ(state.value("ran").toString(), QStringLiteral("undefined"));
    EXPECT_EQ(state.value("converter").toString(), QStringLiteral("undefined"));
    EXPECT_EQ(state.value("hidden").toInt(), 0);
    // The six paragraphs of the first section, with their footnotes.
    EXPECT_EQ(state.value("texts").toInt(), 6);
    EXPECT_EQ(state.value("footnotes").toInt(), 6);
    expectNothingReachedTheProgram(log, browser, "book");
    EXPECT_EQ(messages.count(), 0) << "no forged footnote box";

    // The tab stays on the book: no refresh, no frame or image request
    // became a page of the tab.
    EXPECT_EQ(tab()->pageType(), UrlCreator::OpenBook);
    EXPECT_EQ(tab()->url().path(), address.path());
    EXPECT_EQ(run(QStringLiteral("location.href")).toString().section(QLatin1Char('?'), 0, 0),
              address.toString().section(QLatin1Char('?'), 0, 0));

    // The book's own footnote still opens its box, through the page's script.
    run(QStringLiteral("document.querySelector('.footnote').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return messages.count() > 0; }, 10000));
    EXPECT_EQ(messages.first().value(1).toString(), QStringLiteral("A real note"));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("hostile-book-page")).isEmpty());
}

TEST_F(HostileMarkupInTab, AParagraphNestedAHundredThousandDeepIsShownFlattened)
{
    ASSERT_TRUE(openPage(url(QStringLiteral("openbook"), QStringLiteral("Book-%1/Section-deep").arg(hb::kBookId))));
    ASSERT_TRUE(waitUntil([&] { return run(QStringLiteral("!!document.getElementById('deep')")).toBool(); }, 20000));
    // The page answers, and the text is there, the elements below the limit gone.
    const QVariantMap deep = QJsonDocument::fromJson(run(QStringLiteral(
        "(function () { var s = document.getElementById('deep'); var p = s.querySelector('.paragraph');"
        " var depth = 0, e = p; while (e.firstElementChild && e.firstElementChild.tagName === 'DIV') {"
        "  e = e.firstElementChild; ++depth; }"
        " return JSON.stringify({ depth: depth, elements: p.querySelectorAll('*').length,"
        "  text: p.textContent, shown: p.offsetHeight > 0 }); })()")).toString().toUtf8()).object().toVariantMap();
    // Two of the paragraph's own levels, then the text's.
    EXPECT_EQ(deep.value("depth").toInt(), librarymarkup::kMaxMarkupDepth + 1);
    EXPECT_LE(deep.value("elements").toInt(), librarymarkup::kMaxMarkupDepth + 2);
    EXPECT_EQ(deep.value("text").toString(), QStringLiteral("deep text after the depths"));
    EXPECT_TRUE(deep.value("shown").toBool());
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("hostile-book-deep")).isEmpty());
}

TEST_F(HostileMarkupInTab, TheCoverAndTheAuthorPageShowTheTextsAndNothingOfTheMarkupActs)
{
    MessageLog log;
    BrowserStandIn browser;
    const struct
    {
        const char* page;
        QUrl address;
        const char* container;
    } pages[] = {
        {"cover", url(QStringLiteral("openbookcover"), QStringLiteral("Book-%1").arg(hb::kBookId)), ".book-description"},
        {"author", url(QStringLiteral("openauthor"), QStringLiteral("Author-%1").arg(hb::kAuthorId)),
         ".author-description"},
    };
    for (const auto& p : pages) {
        ASSERT_TRUE(openPage(p.address)) << p.page;
        ASSERT_TRUE(waitUntil([&] { return run(QStringLiteral("!!document.querySelector('%1')").arg(QLatin1String(p.container))).toBool(); },
                              20000))
            << p.page;
        ASSERT_TRUE(waitUntil([&] { return run(QStringLiteral("!document.querySelector('div.invisible')")).toBool(); },
                              20000))
            << p.page;
        ASSERT_TRUE(pageDrawn([&](const QString& script) { return run(script); })) << p.page;
        const QVariantMap state = pageState(QString::fromLatin1(p.container));
        EXPECT_EQ(state.value("foreign").toInt(), 0) << p.page;
        EXPECT_EQ(state.value("handlers").toInt(), 0) << p.page;
        EXPECT_EQ(state.value("addresses").toStringList(), QStringList()) << p.page;
        EXPECT_EQ(state.value("ran").toString(), QStringLiteral("undefined")) << p.page;
        EXPECT_EQ(state.value("converter").toString(), QStringLiteral("undefined")) << p.page;
        EXPECT_EQ(state.value("texts").toInt(), 1) << p.page;
        EXPECT_EQ(state.value("hidden").toInt(), 0) << p.page;
        EXPECT_EQ(tab()->url().path(), p.address.path()) << p.page;
        expectNothingReachedTheProgram(log, browser, p.page);
        EXPECT_FALSE(window->pageScreenshot(QStringLiteral("hostile-%1-page").arg(QLatin1String(p.page))).isEmpty());
    }
}

} // namespace
