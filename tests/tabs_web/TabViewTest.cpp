// A tab in a real web view: the profile it was handed answers through the
// tab's own scheme handler, which tells the tab each page's URL before
// serving it, and the pages' clicks reach the application through the tab's
// web-channel object.
#include "app/Tarnolix.h"
#include "tabs/TabStatus.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace tarnolix::test;

class TabInView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(openReaderRuntimeOnce());
    }

    void SetUp() override
    {
        window = std::make_unique<QmlWindow>();
        ASSERT_TRUE(window->load(QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/tests/tabs_web/TabView.qml"))))
            << window->warnings().join('\n').toStdString();
        root = window->window();
        tab = root->property("tab").value<TabStatus*>();
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(window->show());
    }

    // Waits for the next finished load; true when it succeeded.
    bool loaded(int loadsBefore)
    {
        return waitUntil([&] { return root->property("loads").toInt() > loadsBefore; }, 20000)
            && root->property("lastLoadOk").toBool();
    }

    QVariant run(const QString& script)
    {
        return runScriptInRoot(root, script, "runScript");
    }

    bool channelConnected()
    {
        return waitUntil([&] { return run(QStringLiteral("typeof g_tabWebChannel === 'object' && !!g_tabWebChannel")).toBool(); },
                         10000);
    }

    std::unique_ptr<QmlWindow> window;
    QQuickWindow* root = nullptr;
    TabStatus* tab = nullptr;
};

TEST_F(TabInView, FollowsThePagesItsViewLoadsAndTheirCallsReachTheApplication)
{
    QSignalSpy urlChanged(tab, &TabStatus::urlChanged);

    // A fixed page opened by the tab: the tab follows the view (the engine
    // writes the empty path as "/"), and the same URL again changes nothing.
    int loads = root->property("loads").toInt();
    tab->openBasePage();
    ASSERT_TRUE(loaded(loads));
    EXPECT_EQ(tab->pageType(), UrlCreator::NewTab);
    const QUrl shown = root->property("view").value<QObject*>()->property("url").toUrl();
    EXPECT_EQ(tab->url(), shown);
    const int changes = urlChanged.count();
    EXPECT_GE(changes, 1);
    tab->setUrl(shown);
    EXPECT_EQ(urlChanged.count(), changes);
    EXPECT_FALSE(tab->pageLoading());
    ASSERT_TRUE(channelConnected());
    EXPECT_EQ(run(QStringLiteral("g_tabWebChannel.tabId")).toInt(), tab->id());

    // A book page of this tab: the reader page shell, whose script asks the
    // tab's channel about favorites and passes footnote clicks on.
    loads = root->property("loads").toInt();
    const QUrl book(QStringLiteral("tarnolix://openbook.ru/Book-77/Section-r-2?catalogTab=Names&tabId=%1").arg(tab->id()));
    QMetaObject::invokeMethod(root, "openUrl", Q_ARG(QVariant, book));
    ASSERT_TRUE(loaded(loads));
    EXPECT_EQ(tab->pageType(), UrlCreator::OpenBook);
    EXPECT_EQ(tab->bookId(), 77);
    EXPECT_EQ(tab->sectionCode(), QStringLiteral("r-2"));
    ASSERT_TRUE(channelConnected());

    QSignalSpy messages(&app(), &Tarnolix::message);
    run(QStringLiteral("appendContent('<div class=\"book-page\" data-section-index=\"0\">"
                       "<button type=\"button\" id=\"fav\" class=\"favorite-button\" data-action=\"favorite-message\" "
                       "data-uuid=\"6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11\">*</button>"
                       "<p><span class=\"footnote\" data-footnote-number=\" 3 \" "
                       "data-footnote-content=\"Пояснение\">3</span>"
                       "<span class=\"footnote\" data-footnote-number=\"3a\" data-footnote-content=\"x\">x</span>"
                       "</p></div>');"
                       "document.querySelectorAll('.footnote').forEach(function (e) { e.click() }); true"));
    ASSERT_TRUE(waitUntil([&] { return messages.count() > 0; }, 5000));
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("Примечание №3"));
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("Пояснение"));

    QSignalSpy favoriteClicked(&app(), &Tarnolix::favoriteMessageButtonClicked);
    run(QStringLiteral("document.getElementById('fav').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return favoriteClicked.count() > 0; }, 5000));
    EXPECT_EQ(favoriteClicked.at(0).at(0).toString(), QStringLiteral("6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11"));
    EXPECT_EQ(messages.count(), 1); // the footnote numbered "3a" showed nothing

    // The clipboard both ways, and a converter call from a book page.
    QGuiApplication::clipboard()->setText(QStringLiteral("из буфера"));
    run(QStringLiteral("g_tabWebChannel.clipboardText = 'со страницы'; true"));
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("со страницы"); }, 5000));
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    run(QStringLiteral("window.__converted = 'pending'; g_tabWebChannel.convertText('kṛṣṇa', '4', '5', false, "
                       "function (r) { window.__converted = r }); true"));
    EXPECT_TRUE(waitUntil([&] { return run(QStringLiteral("window.__converted")).toString().isEmpty(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; }, 5000));
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("ERROR 0x58578221"));
}

// Should a document of another scheme ever load in a tab's view, the
// program's scripts leave it neither the channel's transport nor the tab's
// object; the program's own pages keep both.
TEST_F(TabInView, ADocumentOfAnotherSchemeHasNoChannel)
{
    LocalHttpServer site(QByteArrayLiteral("<!doctype html><title>other</title><script>"
                                           "window.__seen = typeof qt;</script><p>another site</p>"));
    ASSERT_TRUE(site.listening());
    int loads = root->property("loads").toInt();
    QMetaObject::invokeMethod(root, "openUrl", Q_ARG(QVariant, site.url(QStringLiteral("/page"))));
    ASSERT_TRUE(loaded(loads));
    // The engine may also ask the site for its icon once the page is in.
    ASSERT_EQ(site.requests().count(QStringLiteral("/page")), 1) << site.requests().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run(QStringLiteral("window.__seen")).toString(), QStringLiteral("undefined")) << "before its own scripts";
    EXPECT_EQ(run(QStringLiteral("[typeof qt, typeof QWebChannel, typeof showPage, typeof g_tabWebChannel].join()"))
                  .toString(),
              QStringLiteral("undefined,undefined,undefined,undefined"));

    loads = root->property("loads").toInt();
    tab->openBasePage();
    ASSERT_TRUE(loaded(loads));
    EXPECT_TRUE(channelConnected());
}

// Markup that got onto a page (a sanitizer's miss, say) and names the
// program's functions finds nothing to run: no inline handler runs at all,
// however exact its text, and an action name in a paragraph is no control
// of the page. The program's own favorite button beside it still works.
TEST_F(TabInView, MarkupCallingTheProgramsFunctionsRunsNothing)
{
    int loads = root->property("loads").toInt();
    QMetaObject::invokeMethod(
        root, "openUrl",
        Q_ARG(QVariant, QUrl(QStringLiteral("tarnolix://openbook.ru/Book-77/Section-r-2?tabId=%1").arg(tab->id()))));
    ASSERT_TRUE(loaded(loads));
    ASSERT_TRUE(channelConnected());

    // The handlers the pages once carried, verbatim, and the functions they called.
    const QStringList handlers = {
        QStringLiteral("contentClicked(this, event)"),
        QStringLiteral("g_tabWebChannel.favoriteMessageButtonClicked(this.dataset.uuid)"),
        QStringLiteral("authorMatchExpandBooks(this.dataset.block)"),
        QStringLiteral("authorMatchCollapseBooks(this.dataset.block)"),
        QStringLiteral("coverBookExpandBooks()"),
        QStringLiteral("coverBookCollapseBooks()"),
        QStringLiteral("shortNameMatchAnyLangClicked(JSON.parse(this.dataset.variants), this, this.dataset.block)"),
        QStringLiteral("return converterInsertFromClipboard()"),
        QStringLiteral("converterConvert()"),
        QStringLiteral("converterCopyText()"),
        QStringLiteral("g_tabWebChannel.favoriteExportClicked()"),
        QStringLiteral("g_tabWebChannel.favoriteImportClicked()"),
        QStringLiteral("g_tabWebChannel.favoriteItemMenuClicked(this.dataset.uuid)"),
        QStringLiteral("g_tabWebChannel.favoriteFolderMenuClicked(this.dataset.uuid)"),
        QStringLiteral("g_tabWebChannel.favoriteBookMenuClicked(Number(this.dataset.bookId))"),
        QStringLiteral("g_tabWebChannel.showFootNote(1, 'x')"),
        QStringLiteral("g_tabWebChannel.clipboardText = 'overwritten'"),
        QStringLiteral("footnoteClicked(event)"),
    };
    QString markup;
    for (const QString& handler : handlers) {
        const QString text = handler.toHtmlEscaped();
        markup += QStringLiteral("<img src=\"x\" onerror=\"%1\"><button data-uuid=\"%2\" "
                                 "data-block=\"b\" data-book-id=\"5\" data-variants=\"[]\" "
                                 "onclick=\"%1\">h</button>")
                      .arg(text, QStringLiteral("0b9e4b8a-8c1c-4d39-9a4e-0d6f3a1f5c11"));
    }
    // The program's action names, in a paragraph.
    for (const char* action : {"favorite-message", "favorite-item-menu", "favorite-folder-menu", "favorite-book-menu",
                               "favorite-export", "favorite-import", "paste-clipboard", "copy-result"})
        markup += QStringLiteral("<button class=\"favorite-button action\" data-action=\"%1\" data-uuid=\"%2\" "
                                 "data-book-id=\"5\">a</button>")
                      .arg(QLatin1String(action), QStringLiteral("0b9e4b8a-8c1c-4d39-9a4e-0d6f3a1f5c11"));

    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QSignalSpy messages(&app(), &Tarnolix::message);
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    clicks.push_back(std::make_unique<QSignalSpy>(&app(), &Tarnolix::favoriteMessageButtonClicked));
    clicks.push_back(std::make_unique<QSignalSpy>(&app(), &Tarnolix::favoriteFolderMenuClicked));
    clicks.push_back(std::make_unique<QSignalSpy>(&app(), &Tarnolix::favoriteBookMenuClicked));
    clicks.push_back(std::make_unique<QSignalSpy>(&app(), &Tarnolix::favoriteItemMenuClicked));
    clicks.push_back(std::make_unique<QSignalSpy>(&app(), &Tarnolix::favoriteExportClicked));
    clicks.push_back(std::make_unique<QSignalSpy>(&app(), &Tarnolix::favoriteImportClicked));

    // Put in as a section's paragraph, the way the page puts the library's
    // text in; every handler is refused by the page policy, each refusal
    // reported once.
    run(QStringLiteral("window.__refused = 0; document.addEventListener('securitypolicyviolation', function (e) {"
                       " if (e.violatedDirective.indexOf('script-src') === 0) ++window.__refused; });"
                       "appendContent(%1); true")
            .arg(jsString(QStringLiteral("<div class=\"book-page\" data-section-index=\"0\" id=\"s\">"
                                           "<button type=\"button\" id=\"own\" class=\"favorite-button\" "
                                           "data-action=\"favorite-message\" data-uuid=\"6e1a3c1e-0c55-4b43-8a7e-"
                                           "2f9d1b6f0a11\">*</button><div><div class=\"paragraph\"><div>")
                            + markup + QStringLiteral("</div></div></div></div>"))));
    run(QStringLiteral("document.querySelectorAll('#s .paragraph button').forEach(function (b) { b.click(); }); true"));
    const int expected = 2 * int(handlers.size());
    EXPECT_TRUE(waitUntil([&] { return run(QStringLiteral("window.__refused")).toInt() >= expected; }, 10000))
        << run(QStringLiteral("window.__refused")).toInt();

    // The program's own button, clicked last: its call comes after any the
    // markup could have made.
    run(QStringLiteral("document.getElementById('own').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return clicks.front()->count() > 0; }, 10000));
    EXPECT_EQ(clicks.front()->takeFirst().at(0).toString(), QStringLiteral("6e1a3c1e-0c55-4b43-8a7e-2f9d1b6f0a11"));
    for (const auto& spy : clicks)
        EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
    EXPECT_EQ(messages.count(), 0) << "no footnote shown";
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(run(QStringLiteral("window.__refused")).toInt(), expected);
}

// A page of the program's scheme is served only to the view's own
// navigation: an image, a style sheet, a fetch or a frame of a page that
// names a search, the favorites or another page of the book runs no search,
// leaves the tab's address and page kind as they are, and gets no page;
// the program's images still load.
TEST_F(TabInView, APagesOwnRequestsGetNoPageAndLeaveTheTabAlone)
{
    int loads = root->property("loads").toInt();
    const QUrl book(QStringLiteral("tarnolix://openbook.ru/Book-77/Section-r-2?tabId=%1").arg(tab->id()));
    QMetaObject::invokeMethod(root, "openUrl", Q_ARG(QVariant, book));
    ASSERT_TRUE(loaded(loads));
    ASSERT_TRUE(channelConnected());
    ASSERT_EQ(tab->pageType(), UrlCreator::OpenBook);
    ASSERT_FALSE(tab->searchDataStorage()->hasSearchResults());
    const QUrl shown = tab->url();
    QSignalSpy urlChanged(tab, &TabStatus::urlChanged);
    QSignalSpy pageStatusChanged(tab, &TabStatus::pageStatusChanged);
    MessageLog log;

    const QStringList targets = {
        QStringLiteral("tarnolix://ftsearch.ru/?query=%D0%BC%D0%B8%D1%80&tabId=%1").arg(tab->id()),
        QStringLiteral("tarnolix://favorites.ru/?catalogTab=AllFavorites&tabId=%1").arg(tab->id()),
        QStringLiteral("/Book-78/Section-r-1?tabId=%1").arg(tab->id()),
    };
    // Each kind of request, for each address; the outcome of each is written
    // into window.__outcomes by its index.
    const QString script = QStringLiteral(
        "window.__outcomes = {}; var host = document.querySelector('#content');"
        "%1.forEach(function (target, i) {"
        " var img = document.createElement('img');"
        " img.onload = function () { __outcomes['img' + i] = 'page'; };"
        " img.onerror = function () { __outcomes['img' + i] = 'refused'; };"
        " img.src = target; host.appendChild(img);"
        " var link = document.createElement('link'); link.rel = 'stylesheet';"
        " link.onload = function () { __outcomes['css' + i] = 'page'; };"
        " link.onerror = function () { __outcomes['css' + i] = 'refused'; };"
        " link.href = target; document.head.appendChild(link);"
        " ['cors', 'no-cors'].forEach(function (mode) {"
        "  fetch(target, { mode: mode }).then(function (r) { return r.text().then(function (t) {"
        "   __outcomes[mode + i] = 'page ' + r.status + ' ' + t.length; }); },"
        "   function () { __outcomes[mode + i] = 'refused'; }); });"
        " var frame = document.createElement('iframe'); frame.src = target; host.appendChild(frame);"
        "});"
        "var icon = document.createElement('img');"
        "icon.onload = function () { __outcomes.icon = 'loaded'; };"
        "icon.onerror = function () { __outcomes.icon = 'failed'; };"
        "icon.src = '/resource/web/images/IconsBook.svg'; host.appendChild(icon); true")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(targets)).toJson(QJsonDocument::Compact)));
    run(script);
    const int outcomes = 4 * int(targets.size()) + 1;
    ASSERT_TRUE(waitUntil([&] { return run(QStringLiteral("Object.keys(window.__outcomes).length")).toInt() >= outcomes; },
                          20000))
        << run(QStringLiteral("JSON.stringify(window.__outcomes)")).toString().toStdString();
    QVariantMap expected{{QStringLiteral("icon"), QStringLiteral("loaded")}};
    for (int i = 0; i < targets.size(); ++i) {
        for (const char* kind : {"img", "css", "cors", "no-cors"})
            expected.insert(QLatin1String(kind) + QString::number(i), QStringLiteral("refused"));
    }
    EXPECT_EQ(run(QStringLiteral("window.__outcomes")).toMap(), expected);

    // The image and the style sheet of each came to the filter and went no
    // further (the engine itself fetches nothing of the scheme, and the
    // page policy lets no frame load).
    const QStringList refused = log.texts(QtWarningMsg).filter(QStringLiteral("A page's request for a page refused"));
    for (const QString& target : targets) {
        const QString url = QUrl(target).isRelative() ? book.resolved(QUrl(target)).toDisplayString()
                                                      : QUrl(target).toDisplayString();
        for (const char* type : {"type 2)", "type 4)"})
            EXPECT_EQ(refused.filter(QLatin1String(type) + QStringLiteral(": ") + url).size(), 1)
                << type << " " << url.toStdString() << "\n" << refused.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_FALSE(log.contains(QtDebugMsg, QStringLiteral("Request:")));
    EXPECT_EQ(tab->url(), shown);
    EXPECT_EQ(tab->pageType(), UrlCreator::OpenBook);
    EXPECT_EQ(tab->bookId(), 77);
    EXPECT_EQ(urlChanged.count(), 0);
    EXPECT_EQ(pageStatusChanged.count(), 0);
    EXPECT_FALSE(tab->searchDataStorage()->hasSearchResults());
    EXPECT_EQ(root->property("view").value<QObject*>()->property("url").toUrl(), book);
}

} // namespace
