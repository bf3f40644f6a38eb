// The scheme handler and its request plumbing, with a stand-in for the
// engine's request (the wrapper's six operations are virtual) and a stand-in
// tab: the order of the checks, what each kind tells the tab, static
// resources, images from the library built on pool threads, failures and
// their engine errors, and requests that are gone before their answer.

#include "core/Exception.h"
#include "database/DatabasePool.h"
#include "pages/ContentSecurityPolicy.h"
#include "pages/ErrorPage.h"
#include "pages/HTMLCreator.h"
#include "pages/SchemeHandlerException.h"
#include "pages/SchemeHandlerJob.h"
#include "pages/SchemeHandlerTab.h"
#include "pages/TarnolixSchemeHandler.h"
#include "pages/WebResources.h"
#include "tests/database/CatalogFixture.h"
#include "tests/pages/FakePageServices.h"
#include "tests/pages/FakeContentRequest.h"
#include "tests/pages/FakeSearchFamilies.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

namespace tarnolix::test {
namespace {

using Kind = UrlCreator::QueryType;

// A tab whose page kind answers the search requests it is asked as the
// test says.
class FakeTab : public SchemeHandlerTab
{
public:
    using Answer = std::function<std::optional<SearchAnswer>(const UrlCreatorImpl&)>;

    // Keeps the URLs in the order they were told, repeats included; request() copies the list to
    // Outcome::toldTab, where an empty list means that the handler told the tab nothing.
    void setUrl(const QUrl& url) override { urls.append(url); }
    std::optional<SearchAnswer> searchRequest(const UrlCreatorImpl& request, const QUrl& url) override
    {
        // Recorded before the answer is worked out, so a request that the tab declines is counted
        // as well.
        searches << int(request.queryType());
        // The parsed request and the URL must mean the same page. Both sides are written back by
        // UrlCreatorImpl, so the check compares what the model holds and not how the URL was
        // spelled.
        EXPECT_EQ(request.toUrl(), UrlCreatorImpl::fromUrl(url).toUrl());
        // An empty std::function tests as false and gives nullopt, which stands for a page kind
        // that does not serve the search; calling it empty would throw std::bad_function_call.
        return answer ? answer(request) : std::nullopt;
    }

    QList<QUrl> urls;
    // Left empty, it makes searchRequest() decline.
    Answer answer;
    QList<int> searches;
};

// What one request came to.
struct Outcome
{
    int answers = 0;
    // Set when the request was failed with a code. A failure that is shown as the program's error
    // page leaves it empty, with the page in mimeType and data.
    std::optional<qint32> failCode;
    QByteArray mimeType;
    QByteArray data;
    QList<QUrl> toldTab;
    QUrl redirectedTo;
    QList<int> tabSearches;
};

// Gives each test a catalogue database, the page services, the registered search families and a
// database pool for the worker threads. Tests send a URL through request() and compare the
// Outcome; tabAnswer and withTab set up the tab beforehand.
class SchemeHandler : public CatalogFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because db and path are read from it further down.
        CatalogFixture::SetUp();
        initWebResources();
        registerFakeSearchFamilies();
        services.db = db;
        services.creator = std::make_shared<HTMLCreator>();
        // A local copy for the lambda to capture by value, so that it does not reach into the
        // fixture through this, whichever thread calls it.
        const QString file = path;
        pool = std::make_unique<DatabasePool>(std::this_thread::get_id(), [file] { return file; });
        // Passes a raw pointer; the fixture stays the owner, so TearDown() has to withdraw it
        // before the pool is destroyed.
        setDatabasePool(pool.get());
    }

    // Undoes SetUp() from its end to its beginning. The order matters: jobs on pool threads may
    // still use the database pool, so they finish first, and the base's own clean-up comes last.
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        // Delivers what finished jobs posted to this thread while the objects of the fixture still
        // exist.
        QCoreApplication::sendPostedEvents();
        // Withdrawn before the reset below, so that the global pointer does not outlive the pool.
        setDatabasePool(nullptr);
        pool.reset();
        withdrawSearchFamilies();
        CatalogFixture::TearDown();
    }

    // Dispatches one request and waits for its answer (jobs answer later).
    Outcome request(const QString& url, const QByteArray& method = "GET", const QString& initiator = {})
    {
        // Declared before the handler, which gets its address, and so destroyed after it.
        FakeTab tab;
        tab.answer = tabAnswer;
        // A new handler for each request, so nothing that one request leaves in it can affect the
        // next.
        TarnolixSchemeHandler handler(withTab ? &tab : nullptr, nullptr);
        auto* fake = new FakeRequest(&handler, QUrl(url), method, QUrl(initiator));
        handler.dispatchRequest(fake);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which gtest allows
        // only in functions returning void.
        EXPECT_TRUE(waitUntil([&] { return fake->answers > 0; })) << url.toStdString();
        // The wait above ends at the first answer. Letting the pool finish and delivering the
        // posted events gives a second answer time to arrive, so that the check for exactly one
        // can catch it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(fake->answers, 1) << url.toStdString();
        // A negative failCode means that fail() was not called. It becomes nullopt, while 0 stays
        // a value, because 0 is a real code (the one for an invalid initiator).
        const std::optional<qint32> failCode = fake->failCode < 0 ? std::nullopt : std::optional<qint32>(fake->failCode);
        // Filled by position: the order here must follow the order of the members of Outcome. The
        // values are copied out because tab and handler end with this function.
        return {fake->answers, failCode, fake->mimeType, fake->data, tab.urls, fake->redirectedTo, tab.searches};
    }

    // How the tab of the next requests answers its search requests; none:
    // it serves none. withTab false: the handler has no tab.
    FakeTab::Answer tabAnswer;
    // gtest builds a new fixture for each test, so a test that sets this to false need not set it
    // back.
    bool withTab = true;
    FakePageServices services;
    std::unique_ptr<DatabasePool> pool;
};

// The reader's text of the program's error page for a failure of `code`.
QByteArray errorTextOf(qint32 code)
{
    // An empty message, so the page differs between codes by the reader's text alone.
    const QByteArray page = errorPage(code, QString());
    const int start = page.indexOf("<p>");
    // Cuts from the first <p> to the end of its </p>; the 4 is the length of the closing tag. With
    // <p> at 10 and </p> at 30, mid(10, 24) takes positions 10 to 33, both tags included.
    return page.mid(start, page.indexOf("</p>") + 4 - start);
}

// A row that breaks two rules shows which one is checked first: a POST from a foreign initiator
// gives 0 and not 1. A POST of app.css, a file that a GET does serve, gives 1, so the method is
// checked for static files too.
TEST_F(SchemeHandler, ChecksInTheirOrder)
{
    const QString newTab = QStringLiteral("tarnolix://newtab.ru");
    const QString appCss = QStringLiteral("tarnolix://newtab.ru/resource/web/css/app.css");
    struct Case
    {
        const char* what;
        QString url;
        QByteArray method;
        QString initiator;
        // The codes are those of SchemeHandlerException; with errorPage set, the code picks the
        // text expected in the page.
        int code;       // -1: served
        bool errorPage; // the failure is answered with the program's error page
    };
    const Case cases[] = {
        {"initiator of another scheme", newTab, "GET", "https://example.invalid/", 0, false},
        {"initiator is checked before the method", newTab, "POST", "https://example.invalid/", 0, false},
        {"POST", newTab, "POST", {}, 1, false},
        {"POST of a static file", appCss, "POST", {}, 1, false},
        {"a method other than GET in lower case", newTab, "get", {}, 1, false},
        {"a static path that leaves the web tree", "tarnolix://newtab.ru/resource/web/../x", "GET", {}, 2, false},
        {"a static file that does not exist", "tarnolix://newtab.ru/resource/web/css/none.css", "GET", {}, 2, false},
        {"a URL that does not parse", "tarnolix://nosuchkind.ru/Book-5", "GET", {}, 3, true},
        {"an unknown language", "tarnolix://newtab.xx", "GET", {}, 3, true},
        {"a kind without its builder yet", "tarnolix://ftsearch.ru?query=a", "GET", {}, 2, true},
        {"a glossary page of a glossary not in the tree", "tarnolix://glossary.en/Category-1/Glossary-2", "GET", {}, 1,
         true},
        {"the converter page, built by a job", "tarnolix://converter.ru", "GET", {}, -1, false},
        {"no initiator (set by the program)", newTab, "GET", {}, -1, false},
        {"a page of ours as initiator", newTab, "GET", "tarnolix://openbook.ru/Book-5", -1, false},
        {"a static file", appCss, "GET", "tarnolix://openbook.ru/Book-5", -1, false},
    };
    for (const Case& c : cases) {
        const Outcome outcome = request(c.url, c.method, c.initiator);
        if (c.errorPage) {
            // An error page is an ordinary reply, so the engine sees no failure and the code can
            // be recognised only by its text.
            EXPECT_FALSE(outcome.failCode) << c.what;
            EXPECT_EQ(outcome.mimeType, "text/html") << c.what;
            // Looks for the paragraph within the page and not for equality, since the page may
            // also carry the failure's own message, which errorTextOf() leaves out.
            EXPECT_TRUE(outcome.data.contains(errorTextOf(c.code))) << c.what << ": " << outcome.data.constData();
        } else {
            // A served request has no code; value_or(-1) turns that into the table's mark for it,
            // so served and failed rows share one check.
            EXPECT_EQ(outcome.failCode.value_or(-1), c.code) << c.what;
        }
    }
}

// A page the program cannot serve shows the program's own page, with the
// reader's text for the failure and its own message escaped below it.
TEST_F(SchemeHandler, ThePagesErrorPageSaysWhatHappened)
{
    const struct
    {
        qint32 code;
        const char* text;
    } cases[] = {
        {SchemeHandlerException::NotFound, "Эта страница в программе пока не работает."},
        {SchemeHandlerException::InvalidRequest, "Адрес страницы не распознан."},
        {SchemeHandlerException::RequestFailed, "Не удалось открыть страницу."},
    };
    for (const auto& c : cases) {
        // The angle brackets in the message test the escaping: <7> has to arrive as &lt;7&gt;, or
        // the web view would read it as a tag.
        const QString page = QString::fromUtf8(errorPage(c.code, QStringLiteral("Книга <7> не найдена")));
        EXPECT_TRUE(page.contains(QStringLiteral("<title>Страница недоступна</title>"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("<h2>Страница недоступна</h2>"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("<p>") + QString::fromUtf8(c.text) + QStringLiteral("</p>")))
            << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Книга &lt;7&gt; не найдена"))) << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("invisible"))) << "it shows without a page script";
    }
    // Without a message of its own only the reader's text.
    EXPECT_FALSE(QString::fromUtf8(errorPage(2, QString())).contains(QStringLiteral("gray-text-color")));

    // A page job that fails, and a search its tab's page kind does not serve.
    const Outcome glossary = request(QStringLiteral("tarnolix://glossary.en/Category-1/Glossary-2"));
    // A failed page build is replied with a page, while a failed image request keeps its engine
    // error, as CoversAndPhotosFromThePoolThreads expects.
    EXPECT_FALSE(glossary.failCode);
    EXPECT_TRUE(QString::fromUtf8(glossary.data).contains(QStringLiteral("Glossary not found!(0x54878852)")));
    // With no answer set, FakeTab returns nullopt, the case of a tab that does not serve
    // word-by-word searches.
    tabAnswer = nullptr;
    const Outcome wordByWord = request(QStringLiteral("tarnolix://wbwsearch.ru?original=a"));
    EXPECT_FALSE(wordByWord.failCode);
    EXPECT_EQ(wordByWord.mimeType, "text/html");
    EXPECT_TRUE(QString::fromUtf8(wordByWord.data).contains(QStringLiteral("Не удалось открыть страницу.")));
    EXPECT_TRUE(wordByWord.data.contains("ERROR 0x54652386"));
}

TEST_F(SchemeHandler, FailuresAreLoggedWithTheUrl)
{
    // Created before the request, so that it is in place when the warning is written.
    MessageLog log;
    request(QStringLiteral("tarnolix://newtab.ru"), "POST");
    // The expected text repeats the handler's message letter for letter, with the URL in the form
    // QDebug gives a QUrl, so a change of wording there has to be made here too.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("TarnolixSchemeHandler: Procces request error: \"Invalid method\" "
                                                          "url: QUrl(\"tarnolix://newtab.ru\")")))
        << log.texts(QtWarningMsg).join('\n').toStdString();
}

TEST_F(SchemeHandler, StaticResourcesWithTheirTypes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"css/app.css", "text/css"},
        {"js/book.js", "application/javascript"},
        {"images/favorite_message.svg", "image/svg+xml"},
        {"css/fonts/PeltoPTSerif-Regular.ttf", "font/ttf"},
        {"css/fonts/PeltoPTSerif-Regular.woff2", "font/woff2"},
        {"css/fonts/LICENSE.txt", "text/plain"},
    };
    for (const auto& [file, type] : cases) {
        const Outcome outcome =
            request(QStringLiteral("tarnolix://newtab.ru/resource/web/") + QLatin1String(file));
        EXPECT_EQ(outcome.mimeType, QByteArray(type)) << file;
        // A path in Qt's resource system: what the scheme serves under /resource/web/ is the file
        // of the same name under :/web/, so the reply can be compared byte for byte.
        QFile resource(QStringLiteral(":/web/") + QLatin1String(file));
        // Fatal, because a resource that did not open has no content to compare the reply with.
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly)) << file;
        EXPECT_EQ(outcome.data, resource.readAll()) << file;
        // The host is that of the new tab page, which is told to the tab when asked for as a page;
        // the resource path alone makes the difference.
        EXPECT_TRUE(outcome.toldTab.isEmpty()) << file;
    }
    // ".." inside the web tree stays inside it.
    EXPECT_EQ(request(QStringLiteral("tarnolix://newtab.ru/resource/web/js/../css/app.css")).mimeType, "text/css");
}

TEST_F(SchemeHandler, WhichKindsTellTheTab)
{
    // Built by the model and not typed by hand, because the target is a URL inside the query of
    // another URL and has to be encoded for that.
    UrlCreatorImpl redirect;
    redirect.setLanguage(TarnolixConstants::Russian);
    redirect.setRedirect(QStringLiteral("tarnolix://newtab.ru"));
    // The rows stand in the order of the QueryType values, from 1 for openbook to 15 for
    // favoritessearch. A new kind belongs at the place of its value; the loop below counts along
    // and checks it.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("tarnolix://openbook.ru/Book-5/Section-a"), true},
        {QStringLiteral("tarnolix://openbookslug.ru/Book-dipa/Section-intro"), true},
        {QStringLiteral("tarnolix://openbookcover.ru/Book-5"), true},
        {QStringLiteral("tarnolix://getbookcover.ru/Book-5"), false},
        {QStringLiteral("tarnolix://openauthor.ru/Author-3"), true},
        {QStringLiteral("tarnolix://newtab.ru"), true},
        {QStringLiteral("tarnolix://ftsearch.ru?query=a"), true},
        {QStringLiteral("tarnolix://getpersonphoto.ru/Author-3"), false},
        {QStringLiteral("tarnolix://wbwsearch.ru?original=a"), true},
        {QStringLiteral("tarnolix://glossarysearch.en?query=a"), true},
        {redirect.toUrl().toString(QUrl::FullyEncoded), false},
        {QStringLiteral("tarnolix://glossary.en/Category-1/Glossary-2"), false},
        {QStringLiteral("tarnolix://converter.ru"), false},
        {QStringLiteral("tarnolix://favorites.ru?catalogTab=AllFavorites"), true},
        {QStringLiteral("tarnolix://favoritessearch.ru"), true},
    };
    int kind = 0;
    for (const auto& [url, told] : cases) {
        ++kind;
        // Keeps the table true to the enum: a row that is missing or out of place stops the test
        // here, before its expectation is applied to the wrong kind.
        ASSERT_EQ(UrlCreatorImpl::fromUrl(QUrl(url)).queryType(), kind) << url.toStdString();
        const Outcome outcome = request(url);
        // Told exactly once and with the URL as requested, or not at all. The tab is told whether
        // or not a page results: ftsearch, which ends in the error page, counts as told.
        EXPECT_EQ(outcome.toldTab, told ? QList<QUrl>{QUrl(url)} : QList<QUrl>{}) << url.toStdString();
        // Every kind is answered: a page, or its failure.
        EXPECT_EQ(outcome.answers, 1) << url.toStdString();
    }
}

TEST_F(SchemeHandler, PagesRepliedAtOnce)
{
    // Refers to the object that services.creator owns, so it must not be used after the reset()
    // further down.
    const auto& creator = *services.creator;
    Outcome book = request(QStringLiteral("tarnolix://openbook.ru/Book-5/Section-a"));
    EXPECT_EQ(book.mimeType, "text/html");
    // getBookPage() takes no argument: the reply to a book URL does not depend on the book or
    // section asked for.
    EXPECT_EQ(book.data, creator.getBookPage());
    Outcome newTab = request(QStringLiteral("tarnolix://newtab.ru"));
    EXPECT_EQ(newTab.mimeType, "text/html");
    EXPECT_EQ(newTab.data, creator.getNewTabPage());

    // The converter's page comes from a pool thread, the same for every request.
    Outcome converter = request(QStringLiteral("tarnolix://converter.en?tabId=4"));
    EXPECT_EQ(converter.mimeType, "text/html");
    EXPECT_EQ(converter.data, creator.getConverterPage(UrlCreatorImpl()));

    // With the account runtime closed there is no page generator: the
    // reader is told so on the program's own page.
    services.creator.reset();
    // The same URL was served a moment ago, so the generator is looked up for each request and may
    // go away between two of them.
    const Outcome closed = request(QStringLiteral("tarnolix://newtab.ru"));
    EXPECT_FALSE(closed.failCode);
    EXPECT_TRUE(QString::fromUtf8(closed.data).contains(QStringLiteral("No page generator")));
}

// Every document the scheme serves carries the page policy in its head,
// before the first element it governs: pages, the redirect page and the
// error page alike.
TEST_F(SchemeHandler, EveryDocumentCarriesThePagePolicyFirst)
{
    UrlCreatorImpl redirect;
    redirect.setLanguage(TarnolixConstants::Russian);
    redirect.setRedirect(QStringLiteral("tarnolix://newtab.ru"));
    const QString urls[] = {
        QStringLiteral("tarnolix://openbook.ru/Book-5/Section-a"),
        QStringLiteral("tarnolix://newtab.ru"),
        QStringLiteral("tarnolix://converter.en?tabId=4"),
        redirect.toUrl().toString(QUrl::FullyEncoded),
        QStringLiteral("tarnolix://nonsense.ru"),          // the error page
        QStringLiteral("tarnolix://openauthor.ru/Author-999"), // a failed build: the error page
    };
    // Trimmed, so that white space around the element, such as a line end, plays no part in the
    // search.
    const QByteArray meta = contentSecurityPolicyMeta().trimmed();
    for (const QString& url : urls) {
        const Outcome outcome = request(url);
        ASSERT_EQ(outcome.mimeType, "text/html") << url.toStdString();
        const int at = outcome.data.indexOf(meta);
        // Rejects both -1, no policy in the document, and 0, since the charset has to stand before
        // it.
        ASSERT_GT(at, 0) << url.toStdString();
        // Finds the first policy element of whatever content; a different one ahead of the
        // expected one would give a smaller index.
        EXPECT_EQ(outcome.data.indexOf("<meta http-equiv=\"Content-Security-Policy\""), at) << "only once";
        EXPECT_LT(outcome.data.indexOf("<meta charset=\"utf-8\">"), at) << url.toStdString();
        // A policy given in a meta element does not apply to content that precedes it, so a link
        // or script placed earlier would escape it.
        for (const char* governed : {"<link", "<script", "<body", "<meta http-equiv=\"refresh\"", "<img", "<title"}) {
            const int element = outcome.data.indexOf(governed);
            // An element that the document does not have gives -1 and passes; one that is there
            // must come after the policy.
            EXPECT_TRUE(element < 0 || element > at) << url.toStdString() << " " << governed;
        }
    }
}

TEST_F(SchemeHandler, RedirectPage)
{
    UrlCreatorImpl redirect;
    redirect.setLanguage(TarnolixConstants::Russian);
    // The target holds a space and an ampersand on purpose, as these are the characters that
    // change on their way into the page.
    redirect.setRedirect(QStringLiteral("tarnolix://openbook.ru/Book-5/Section-a b?catalogTab=Names&tabId=3"));
    const Outcome outcome = request(redirect.toUrl().toString(QUrl::FullyEncoded));
    EXPECT_EQ(outcome.mimeType, "text/html");
    // The whole page is compared. The space of "Section-a b" arrives as %20, and the & before
    // tabId as &amp;, since the URL stands inside an HTML attribute.
    EXPECT_EQ(outcome.data, "<!doctype html><meta charset=\"utf-8\">" + contentSecurityPolicyMeta().trimmed() +
                                "<meta http-equiv=\"refresh\" content=\"0; URL=tarnolix://openbook.ru/Book-5/"
                                "Section-a%20b?catalogTab=Names&amp;tabId=3\" />");

    // Only our own pages: a page may not send its view anywhere else.
    for (const char* target : {"https://example.invalid/", "javascript:alert(1)", "file:///etc/passwd", ""}) {
        redirect.setRedirect(QString::fromLatin1(target));
        const Outcome refused = request(redirect.toUrl().toString(QUrl::FullyEncoded));
        // A refused target is answered as an invalid request with the general message, and the
        // page does not repeat the target.
        EXPECT_EQ(refused.data, errorPage(SchemeHandlerException::InvalidRequest, QStringLiteral("Invalid request")))
            << target;
        EXPECT_FALSE(refused.data.contains("refresh")) << target;
    }
}

// The word-by-word, glossary and favorites requests go to the tab, whose
// answer the handler carries out: a redirect or a job; a page kind that does
// not serve the request's kind fails it with its code.
TEST_F(SchemeHandler, SearchRequestsAreAnsweredAsTheTabSays)
{
    // Hides the alias Kind of this file within the test; the rows here describe a request and not
    // a query type.
    struct Kind
    {
        QString url;
        // The glossary row needs an initiator: without one the handler answers with the Redirect
        // page and does not ask the tab, as the next test shows.
        QString initiator;
        // The message expected when the tab returns nullopt for this kind.
        const char* wrongPageKind;
    };
    const Kind kinds[] = {
        {QStringLiteral("tarnolix://wbwsearch.ru?original=a&originalChoise=exactword"), {}, "ERROR 0x54652386"},
        {QStringLiteral("tarnolix://glossarysearch.en?query=a"), QStringLiteral("tarnolix://newtab.en"),
         "ERROR 0x56278591"},
        {QStringLiteral("tarnolix://favorites.ru?catalogTab=AllFavorites"), {}, "ERROR 0x56286527"},
    };
    const QUrl elsewhere(QStringLiteral("tarnolix://newtab.ru"));
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.url.toStdString());
        const int queryType = int(UrlCreatorImpl::fromUrl(QUrl(kind.url)).queryType());
        tabAnswer = [&](const UrlCreatorImpl&) {
            SchemeHandlerTab::SearchAnswer answer;
            answer.redirect = elsewhere;
            // Both a redirect and work are given, and the redirect must win: the text "not this"
            // may not turn up in the reply.
            answer.work = [](const UrlCreatorImpl&) { return SchemeHandlerJob::Result{"text/html", "not this"}; };
            return std::make_optional(answer);
        };
        Outcome outcome = request(kind.url, "GET", kind.initiator);
        EXPECT_EQ(outcome.redirectedTo, elsewhere);
        EXPECT_TRUE(outcome.data.isEmpty());
        // The tab is asked once, with the query type that the URL parses to.
        EXPECT_EQ(outcome.tabSearches, QList<int>{queryType});
        EXPECT_EQ(outcome.toldTab, QList<QUrl>{QUrl(kind.url)}) << "told before it is asked";

        std::thread::id jobThread;
        tabAnswer = [&jobThread](const UrlCreatorImpl&) {
            SchemeHandlerTab::SearchAnswer answer;
            answer.work = [&jobThread](const UrlCreatorImpl& job) {
                // Written on the pool thread and read after request() has returned, which waits
                // for the pool to finish, so the two accesses do not overlap.
                jobThread = std::this_thread::get_id();
                return SchemeHandlerJob::Result{"text/html", job.toUrl().toEncoded()};
            };
            return std::make_optional(answer);
        };
        outcome = request(kind.url, "GET", kind.initiator);
        EXPECT_EQ(outcome.mimeType, "text/html");
        // The job sends back the request it was given, which shows that it works on the parsed
        // form of the URL that was asked for.
        EXPECT_EQ(outcome.data, UrlCreatorImpl::fromUrl(QUrl(kind.url)).toUrl().toEncoded());
        EXPECT_NE(jobThread, std::this_thread::get_id());

        // The reader sees the program's error page with the failure's code.
        MessageLog log;
        // Also drops the lambda that refers to jobThread, a variable of this round of the loop.
        tabAnswer = nullptr;
        outcome = request(kind.url, "GET", kind.initiator);
        EXPECT_FALSE(outcome.failCode);
        EXPECT_EQ(outcome.data, errorPage(SchemeHandlerException::RequestFailed, QLatin1String(kind.wrongPageKind)));
        // The same code goes to the log and to the page, so what a reader reports can be found in
        // the log.
        EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(kind.wrongPageKind)));
    }
    tabAnswer = nullptr;
}

TEST_F(SchemeHandler, SearchRequestsChecksOfTheirOwn)
{
    MessageLog log;
    // Declines what it is asked. The checks in this test come before the tab's turn, so its answer
    // must not matter.
    tabAnswer = [](const UrlCreatorImpl&) { return std::optional<SchemeHandlerTab::SearchAnswer>(); };

    // A glossary search the program set on the view (no initiator) is sent
    // to the Redirect page, which loads it again as a page of ours.
    const QString glossary = QStringLiteral("tarnolix://glossarysearch.en?query=a%20b&tabId=4");
    const Outcome redirected = request(glossary);
    EXPECT_TRUE(redirected.tabSearches.isEmpty());
    const UrlCreatorImpl target = UrlCreatorImpl::fromUrl(redirected.redirectedTo);
    EXPECT_EQ(target.queryType(), UrlCreator::Redirect);
    EXPECT_EQ(target.language(), TarnolixConstants::English);
    // The Redirect URL itself names no tab; the tabId=4 stays inside the wrapped glossary URL,
    // which the next check compares whole.
    EXPECT_EQ(target.tabId(), 0);
    // The query holds a%20b, so this also checks that the inner escape survives being encoded once
    // more and decoded again.
    EXPECT_EQ(QUrl(target.redirect()), QUrl(glossary));

    // Without a tab.
    withTab = false;
    // These codes differ from the ones for a tab of the wrong page kind: word by word gives
    // 0x54652387 without a tab and 0x54652386 when the tab declines.
    const std::pair<QString, const char*> untabbed[] = {
        {QStringLiteral("tarnolix://wbwsearch.ru?original=a"), "ERROR 0x54652387"},
        {QStringLiteral("tarnolix://favorites.ru?catalogTab=AllFavorites"), "ERROR 0x97687751"},
    };
    for (const auto& [url, code] : untabbed) {
        // Emptied for each row, so that a message of the row before cannot satisfy the check.
        log.clear();
        EXPECT_EQ(request(url).data, errorPage(SchemeHandlerException::RequestFailed, QLatin1String(code))) << code;
        EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(code))) << code;
    }
    log.clear();
    // Sent with an initiator of our own scheme to get past the redirect above and reach the check
    // for a tab.
    EXPECT_EQ(request(glossary, "GET", QStringLiteral("tarnolix://newtab.en")).data,
              errorPage(SchemeHandlerException::RequestFailed, QStringLiteral("ERROR 0x97687194")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("ERROR 0x97687194")));

    // Word-by-word settings missing or of another family; a URL always
    // carries them, so the request is made here.
    FakeTab tab;
    TarnolixSchemeHandler handler(&tab, nullptr);
    // Lives on the stack and has no parent, so that nothing else deletes it.
    FakeRequest fake(nullptr, QUrl(QStringLiteral("tarnolix://wbwsearch.ru")), "GET", {});
    UrlCreatorImpl bare;
    bare.setQueryType(UrlCreator::WBWSearch);
    bare.setLanguage(TarnolixConstants::Russian);
    UrlCreatorImpl fullText = bare;
    fullText.setSearchSettings(std::make_shared<FakeFullText>());
    // Set again after the settings, so that the kind is WBWSearch whatever setSearchSettings()
    // does to it. The request then fails for the family of its settings and not for its kind.
    fullText.setQueryType(UrlCreator::WBWSearch);
    EXPECT_EQ(thrownText([&] { handler.wordByWordSearch({fake, bare}); }), QStringLiteral("ERROR 0x54651388"));
    EXPECT_EQ(thrownText([&] { handler.wordByWordSearch({fake, fullText}); }), QStringLiteral("ERROR 0x54651389"));
    // Both calls threw before the tab was asked.
    EXPECT_TRUE(tab.searches.isEmpty());
}

TEST_F(SchemeHandler, CoversAndPhotosFromThePoolThreads)
{
    // The second argument is the stored image type, which decides the MIME type: 1 is served as
    // image/jpeg and 2 as image/png.
    db->insertBookCover(5, 1, "jpeg bytes");
    db->insertBookCover(6, 2, "png bytes");
    db->insertBookCover(7, 3, "gif bytes");
    db->insertPersonPhoto(3, 2, "photo bytes", QStringLiteral("/p/3.png"));

    const Outcome jpeg = request(QStringLiteral("tarnolix://getbookcover.ru/Book-5"));
    EXPECT_EQ(jpeg.mimeType, "image/jpeg");
    EXPECT_EQ(jpeg.data, "jpeg bytes");
    const Outcome png = request(QStringLiteral("tarnolix://getbookcover.en/Book-6"));
    EXPECT_EQ(png.mimeType, "image/png");
    EXPECT_EQ(png.data, "png bytes");
    // The row exists, but type 3 is not served; the request fails with the same code 1 as a cover
    // that is not stored.
    EXPECT_EQ(request(QStringLiteral("tarnolix://getbookcover.ru/Book-7")).failCode, 1);
    EXPECT_EQ(request(QStringLiteral("tarnolix://getbookcover.ru/Book-8")).failCode, 1); // none stored

    const Outcome photo = request(QStringLiteral("tarnolix://getpersonphoto.ru/Author-3"));
    EXPECT_EQ(photo.mimeType, "image/png");
    EXPECT_EQ(photo.data, "photo bytes");
    EXPECT_EQ(request(QStringLiteral("tarnolix://getpersonphoto.ru/Author-4")).failCode, 1);
    // Every job used its own thread's connection, never the GUI thread's.
    EXPECT_GE(pool->workerConnectionCount(), 1u);
}

// ---- The job and the wrapper ----

class Job : public SchemeHandler
{
protected:
    // Runs one job to its end for a fresh stand-in request.
    FakeRequest& runJob(SchemeHandlerJob::WorkFunction work)
    {
        // Owned by the fixture's parent object, so the reference returned below stays valid to the
        // end of the test.
        auto* fake = new FakeRequest(&parent, QUrl(QStringLiteral("tarnolix://newtab.ru")), "GET", {});
        QThreadPool::globalInstance()->start(new SchemeHandlerJob(fake, UrlCreatorImpl(), std::move(work)));
        EXPECT_TRUE(waitUntil([&] { return fake->answers > 0; }));
        return *fake;
    }

    QObject parent;
};

TEST_F(Job, FailuresBecomeEngineErrors)
{
    struct Case
    {
        const char* what;
        // Throws the exception of its row; the job's work calls it on the pool thread.
        std::function<void()> thrower;
        QWebEngineUrlRequestJob::Error error;
    };
    const Case cases[] = {
        {"not found", [] { throw SchemeHandlerException(2, "Resource not found"); }, QWebEngineUrlRequestJob::UrlNotFound},
        {"invalid", [] { throw SchemeHandlerException(3, "Invalid request"); }, QWebEngineUrlRequestJob::UrlInvalid},
        {"denied", [] { throw SchemeHandlerException(0, "Invalid initiator"); }, QWebEngineUrlRequestJob::RequestDenied},
        {"unknown code", [] { throw SchemeHandlerException(7, "x"); }, QWebEngineUrlRequestJob::RequestFailed},
        {"missing row", [] { throw DBNotFound(QStringLiteral("Book cover not found")); },
         QWebEngineUrlRequestJob::RequestFailed},
        {"standard exception", [] { throw std::runtime_error("boom"); }, QWebEngineUrlRequestJob::RequestFailed},
        {"anything else", [] { throw 42; }, QWebEngineUrlRequestJob::RequestFailed},
    };
    for (const Case& c : cases) {
        MessageLog log;
        // Taking c by reference is fine here, as runJob() returns after the job has answered. The
        // return below the throw just satisfies the result type.
        FakeRequest& fake = runJob([&c](const UrlCreatorImpl&) -> SchemeHandlerJob::Result {
            c.thrower();
            return {};
        });
        // Checked first because -1 means that no failure was reported, and engineError() would
        // then be given something that is not a code.
        ASSERT_GE(fake.failCode, 0) << c.what;
        // failCode is the program's own number and engineError() translates it: 0 becomes
        // RequestDenied, 2 UrlNotFound and 3 UrlInvalid, while an unknown one such as 7 becomes
        // RequestFailed.
        EXPECT_EQ(WebEngineContentRequest::engineError(fake.failCode), c.error) << c.what;
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SchemeHandlerJob: Handle request error: "))) << c.what;
    }
}

TEST_F(Job, EmptyDataIsStillReplied)
{
    FakeRequest& fake = runJob([](const UrlCreatorImpl&) { return SchemeHandlerJob::Result{"text/plain", {}}; });
    // An empty body is a valid result: it must not be taken for a failure, nor leave the request
    // without an answer.
    EXPECT_EQ(fake.failCode, -1);
    EXPECT_EQ(fake.answers, 1);
    EXPECT_EQ(fake.mimeType, "text/plain");
    EXPECT_TRUE(fake.data.isEmpty());
}

TEST_F(Job, ARequestGoneMeanwhileIsOnlyLogged)
{
    MessageLog log;
    // The two semaphores fix the order: started tells that the work is running, and release holds
    // it there until the request has been deleted. Otherwise the job could answer before the
    // deletion.
    QSemaphore started;
    QSemaphore release;
    auto* fake = new FakeRequest(&parent, QUrl(QStringLiteral("tarnolix://newtab.ru")), "GET", {});
    // A QPointer becomes null when its object is deleted, which lets the end of the test see that
    // the job is gone.
    QPointer<SchemeHandlerJob> job = new SchemeHandlerJob(fake, UrlCreatorImpl(), [&](const UrlCreatorImpl&) {
        started.release();
        release.acquire();
        return SchemeHandlerJob::Result{"text/html", "late"};
    });
    QThreadPool::globalInstance()->start(job.data());
    started.acquire();
    delete fake; // the tab closed
    release.release();
    // Fatal, since the job has to be done with its request before its deletion can be checked.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QtWarningMsg, QStringLiteral("SchemeHandlerJob: job=0")); }));
    // No event loop runs here to carry out a deleteLater(), so the deferred deletions are sent by
    // asking for that event type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(job.isNull());
}

TEST(WebEngineContentRequestWithoutJob, DeletesItselfAfterEveryAnswer)
{
    // One entry for each way to answer, as each of them has to end the life of the wrapper.
    const std::pair<const char*, std::function<void(WebEngineContentRequest&)>> answers[] = {
        {"reply", [](WebEngineContentRequest& r) { r.reply("text/html", "x"); }},
        {"redirect", [](WebEngineContentRequest& r) { r.redirect(QUrl(QStringLiteral("tarnolix://newtab.ru"))); }},
        {"fail", [](WebEngineContentRequest& r) { r.fail(2); }},
    };
    QObject handler;
    for (const auto& [what, answer] : answers) {
        QPointer<WebEngineContentRequest> request = new WebEngineContentRequest(nullptr, &handler);
        // Without an engine job the getters return empty values, so the wrapper can be questioned
        // even then.
        EXPECT_TRUE(request->requestMethod().isEmpty());
        EXPECT_TRUE(request->requestUrl().isEmpty());
        EXPECT_TRUE(request->initiator().isEmpty());
        answer(*request);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Its parent, handler, is still alive at this point, so the wrapper was deleted by its own
        // doing and not along with the parent.
        EXPECT_TRUE(request.isNull()) << what;
    }
}

} // namespace
} // namespace tarnolix::test
