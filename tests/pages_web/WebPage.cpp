/*
 * Drives one QML web view from test code and records what the page reports back. Calls go out
 * through the view's QML root object; answers return as calls on the probe, so each request here
 * sets something going and then waits for a counter or a result entry to change. A page has to be
 * opened before scripts can say anything useful about it, because they run in whatever document
 * the view holds. The last part builds the HTML to serve: whole documents from the page generator,
 * and book sections assembled by hand.
 */
#include "tests/pages_web/WebPage.h"

#include "core/ProgramConstants.h"
#include "pages/HTMLCreator.h"
#include "pages/SchemeHandlerException.h"
#include "pages/TarnolixSchemeHandler.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QWebEngineUrlRequestJob>
#include <QtWebEngine/QQuickWebEngineProfile>

#include <gtest/gtest.h>

namespace tarnolix::test {

// Files the answer under its request id, where WebPage::run() is waiting for that key to appear.
void ScriptProbe::finished(int requestId, const QVariant& result)
{
    // Objects and arrays arrive from QML as script values: keep plain values.
    results.insert(requestId, result.userType() == qMetaTypeId<QJSValue>() ? result.value<QJSValue>().toVariant() : result);
}

void ScriptProbe::console(int level, const QString& message)
{
    static const char* const levels[] = {"info", "warning", "error"};
    // Levels outside 0 to 2 are clamped, so 5 is recorded as "error: ..." and the array is never
    // read out of bounds.
    consoleLines.append(QString::fromLatin1(levels[qBound(0, level, 2)]) + QLatin1String(": ") + message);
}

void ScriptProbe::loaded(bool ok)
{
    // A counter rather than a flag: load() compares it with an earlier value, so a previous page's
    // load can't pass for the new one.
    ++loads;
    lastLoadOk = ok;
}

bool FakeTabWebChannel::isExistsFovoritesInOpenedBook()
{
    ++favoritesQueries;
    return favoritesExist;
}

void FakeTabWebChannel::showFootNote(const QVariant& number, const QString& content)
{
    // The explicit QVariant keeps the pair together as one entry; appending the bare list would
    // add its two values separately.
    footNotes.append(QVariant(QVariantList{number, content}));
}

void FakeTabWebChannel::favoriteMessageButtonClicked(const QString& uuid)
{
    favoriteButtons.append(uuid);
}

namespace {

QString pageKey(const QUrl& url)
{
    // Scheme, query and fragment are left out of the key, so addresses that differ only in "?a=1"
    // or "#top" get the same page.
    return url.host() + url.path(QUrl::FullyDecoded);
}

void reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& data)
{
    // The reply is read after this function has returned, so the buffer must outlive it; as a
    // child of the job it is deleted with the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

} // namespace

void FixturePages::setPage(const QUrl& url, const QByteArray& html)
{
    m_pages.insert(pageKey(url), html);
}

void FixturePages::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const QString path = url.path(QUrl::FullyDecoded);
    // Resource paths are handled first and always return, so a fixture page set under this prefix
    // would never be served.
    if (path.startsWith(QLatin1String(HttpWord::webResourcePrefix))) {
        try {
            const auto [type, data] = readWebResource(path);
            reply(job, type, data);
        } catch (const SchemeHandlerException&) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
        return;
    }
    const auto page = m_pages.constFind(pageKey(url));
    if (page == m_pages.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    reply(job, "text/html", *page);
}

WebPage& WebPage::instance()
{
    static WebPage* page = new WebPage(nullptr); // lives until the process ends, with the web engine
    return *page;
}

WebPage::WebPage(QWebEngineUrlSchemeHandler* handler)
{
    m_window = std::make_unique<QmlWindow>();
    // Both objects are registered before the QML is loaded, so the names already exist when its
    // bindings are first evaluated.
    QQmlContext* context = m_window->engine().rootContext();
    context->setContextProperty(QStringLiteral("probe"), &m_probe);
    context->setContextProperty(QStringLiteral("tabWebChannel"), &m_channel);
    const bool loaded = m_window->load(
        QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/tests/pages_web/PageView.qml")));
    EXPECT_TRUE(loaded) << m_window->warnings().join(QLatin1Char('\n')).toStdString();
    // m_root stays null after a failed load, and load() and run() test for that before using the
    // view.
    if (!loaded)
        return;
    m_root = m_window->window();
    auto* profile = qvariant_cast<QQuickWebEngineProfile*>(m_root->property("profile"));
    EXPECT_TRUE(profile);
    if (profile)
        profile->installUrlSchemeHandler("tarnolix", handler ? handler : &m_pages);
    EXPECT_TRUE(m_window->show());
}

bool WebPage::open(const QUrl& url, const QByteArray& html)
{
    m_pages.setPage(url, html);
    return load(url);
}

bool WebPage::load(const QUrl& url)
{
    if (!m_root)
        return false;
    clearConsole();
    auto* view = qvariant_cast<QObject*>(m_root->property("view"));
    // Read before the url is set, so that a load finishing quickly is still seen as an increase.
    const int loadsBefore = m_probe.loads;
    view->setProperty("url", url);
    if (!waitUntil([&] { return m_probe.loads > loadsBefore; }, 20000) || !m_probe.lastLoadOk) {
        ADD_FAILURE() << "page did not load: " << url.toString().toStdString();
        return false;
    }
    // A finished load doesn't mean the channel is ready: the page's global is polled separately,
    // and typeof keeps the test from throwing while it is still undeclared.
    if (!waitFor(QStringLiteral("typeof g_tabWebChannel === 'object' && g_tabWebChannel !== null"), 10000)) {
        ADD_FAILURE() << "web channel not connected on " << url.toString().toStdString();
        return false;
    }
    return true;
}

QVariant WebPage::run(const QString& script, int timeoutMs)
{
    if (!m_root)
        return {};
    // Ids are not reused, so a late answer to a script that timed out can't be taken for the
    // answer to a later one.
    const int id = m_nextRequest++;
    QMetaObject::invokeMethod(m_root, "runScript", Q_ARG(QVariant, id), Q_ARG(QVariant, script));
    if (!waitUntil([&] { return m_probe.results.contains(id); }, timeoutMs)) {
        ADD_FAILURE() << "script did not answer: " << script.left(200).toStdString();
        return {};
    }
    return m_probe.results.take(id);
}

// Checks at least once, even with a timeout of 0. Running out of time only returns false, but a
// script that doesn't answer is reported as a failure by run(), whose own timeout can make the
// total wait longer than timeoutMs.
bool WebPage::waitFor(const QString& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        // The condition must be an expression. The parentheses make the negations cover all of it:
        // "a || b" becomes "!!(a || b)", a plain boolean.
        if (run(QStringLiteral("!!(") + condition + QLatin1Char(')')).toBool())
            return true;
        // The predicate is never true, so this is just a pause of about 20 ms between checks.
        waitUntil([] { return false; }, 20);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

// Matches part of a line, level prefix included, so searching for "error: " finds any line logged
// at that level.
bool WebPage::consoleHas(const QString& text) const
{
    for (const QString& line : m_probe.consoleLines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void WebPage::resize(int width, int height)
{
    // The page learns its new size later than the window does, hence the wait on its inner width
    // and height.
    m_window->window()->resize(width, height);
    waitFor(QStringLiteral("window.innerWidth === %1 && window.innerHeight === %2").arg(width).arg(height));
}

QString WebPage::screenshot(const QString& name)
{
    // Let the compositor deliver the frame that shows the latest changes.
    EXPECT_TRUE(pageDrawn([this](const QString& script) { return run(script); }));
    return m_window->pageScreenshot(name);
}

// ---- Documents ----

namespace {

// A page generator whose frame shows what `options` ask for.
std::unique_ptr<HTMLCreator> frameCreator(const QByteArray& colorClass, const QByteArray& hideClasses, double zoom)
{
    PageFrameState state;
    state.webviewZoomFactor = zoom;
    // Any class other than "dark" or "mixed", including an empty one, gives the light mode.
    state.colorMode = colorClass == "dark"    ? TarnolixConstants::Dark
                      : colorClass == "mixed" ? TarnolixConstants::Mixed
                                              : TarnolixConstants::Light;
    // Each part is shown unless its class is named: " hide-comment" turns off only the comments,
    // and an empty value shows all five.
    state.showSanskrit = !hideClasses.contains("hide-sanskrit");
    state.showDiacritic = !hideClasses.contains("hide-diacritic");
    state.showWordByWord = !hideClasses.contains("hide-word-by-word");
    state.showTranslate = !hideClasses.contains("hide-translate");
    state.showComment = !hideClasses.contains("hide-comment");
    auto creator = std::make_unique<HTMLCreator>();
    creator->setFrameState(state);
    return creator;
}

} // namespace

QByteArray pageDocument(const FrameOptions& options, const QByteArray& content)
{
    PageFrameOptions frame;
    frame.hideClasses = true;
    frame.scripts.assign(options.scripts.begin(), options.scripts.end());
    QByteArray out;
    frameCreator(options.colorClass, options.hideClasses, options.zoom)->getHtmlPage(out, frame);
    // The generator's output is left open at this point; the tail closes the content element, one
    // enclosing div, the body and the document.
    out += "<div id=\"content\">\n" + content + "</div>\n</div>\n</body>\n</html>\n";
    return out;
}

QByteArray bookPageShell(const QByteArray& colorClass, double zoom)
{
    return frameCreator(colorClass, {}, zoom)->getBookPage();
}

// Titles, labels and paragraph texts are inserted as markup without escaping, so callers must pass
// valid HTML. An empty book title, label or paragraph list leaves out its element altogether.
QString sectionHtml(const QString& code, int index, const QString& title, const QList<ParagraphFixture>& paragraphs,
                    const QStringList& favoriteButtons, const QString& bookTitle)
{
    QString out = QStringLiteral("<div id=\"%1\" class=\"book-page\" data-section-index=\"%2\">").arg(code).arg(index);
    for (const QString& uuid : favoriteButtons)
        out += QStringLiteral("<button type=\"button\" class=\"favorite-button\" favorite-span-id=\"favorite_%1_span_1\" "
                              "data-action=\"favorite-message\" data-uuid=\"%1\">"
                              "<img src=\"/resource/web/images/favorite_message.svg\" width=\"16\" height=\"16\">"
                              "</button>")
                   .arg(uuid);
    if (!bookTitle.isEmpty())
        out += QStringLiteral("<h1 class=\"book-title\">") + bookTitle + QStringLiteral("</h1>");
    out += QStringLiteral("<h1 class=\"book-page-title\">") + title + QStringLiteral("</h1>");
    if (!paragraphs.isEmpty()) {
        out += QStringLiteral("<div>");
        for (const ParagraphFixture& paragraph : paragraphs) {
            out += QStringLiteral("<div class=\"paragraph ") + paragraph.kindClass + QStringLiteral("\">");
            if (!paragraph.label.isEmpty())
                out += QStringLiteral("<div class=\"note\">") + paragraph.label + QStringLiteral("</div>");
            out += QStringLiteral("<div>") + paragraph.html + QStringLiteral("</div></div>");
        }
        out += QStringLiteral("</div>");
    }
    return out + QStringLiteral("</div>");
}

QString longSectionHtml(const QString& code, int index, int count)
{
    QList<ParagraphFixture> paragraphs;
    // Paragraphs are numbered from 1, and each repeats its sentence 12 times to gain height; a
    // count of 0 leaves only the section title.
    for (int i = 1; i <= count; ++i)
        paragraphs.append({QStringLiteral("paragraph--type-text"), {},
                           QStringLiteral("Paragraph %1 of section %2. ").arg(i).arg(code).repeated(12)});
    return sectionHtml(code, index, QStringLiteral("Section ") + code, paragraphs);
}

QString scriptText(const QString& script)
{
    return WebPage::instance().run(script).toString();
}

// A missing or non-numeric result also comes back as 0, so an expected 0 doesn't prove that the
// script produced a number.
double scriptNumber(const QString& script)
{
    return WebPage::instance().run(script).toDouble();
}

} // namespace tarnolix::test
