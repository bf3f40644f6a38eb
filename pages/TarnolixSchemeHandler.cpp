/*
 * Takes each request of a web view from the engine to its answer. requestStarted() wraps the
 * engine's job, dispatchRequest() passes what processRequest() throws to failRequest(), and
 * processRequest() checks initiator and method, serves static files, then parses the URL and
 * switches on its kind. Some kinds are first announced to the tab through tellTab(). Slow answers
 * go through startJob() to a pool thread, and from then on the job handles their failures, not
 * dispatchRequest().
 */
#include "pages/TarnolixSchemeHandler.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "pages/ContentSecurityPolicy.h"
#include "pages/ErrorPage.h"
#include "pages/HTMLCreator.h"
#include "pages/PageServices.h"
#include "pages/SchemeHandlerException.h"
#include "pages/SchemeHandlerTab.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>

#include <exception>
#include <utility>

namespace {

[[noreturn]] void notSupported()
{
    throw SchemeHandlerException(SchemeHandlerException::NotFound, "Request not supported");
}

// The account runtime's page generator; throws while none is open.
std::shared_ptr<const HTMLCreator> pageCreator()
{
    // The shared pointer keeps the generator alive while the caller uses it, even if the services
    // let go of theirs.
    std::shared_ptr<const HTMLCreator> creator = pageServices().htmlCreator();
    if (!creator)
        throw Exception("No page generator");
    return creator;
}

SchemeHandlerJob::Result image(const std::pair<int, QByteArray>& stored)
{
    // The first value of the pair is the stored format, 1 for JPEG and 2 for PNG; another number
    // throws, which the job turns into RequestFailed.
    switch (stored.first) {
    case 1:
        return {QByteArray(HttpWord::imageJpeg), stored.second};
    case 2:
        return {QByteArray(HttpWord::imagePng), stored.second};
    default:
        throw Exception("Unknown image format");
    }
}

} // namespace

std::pair<QByteArray, QByteArray> readWebResource(const QString& path)
{
    const auto notFound = []() {
        return SchemeHandlerException(SchemeHandlerException::NotFound, "Resource not found");
    };
    // "/resource/web/x" names ":/web/x"; ".." must not leave the web tree.
    const QString resource = QDir::cleanPath(QLatin1Char(':') + path.mid(int(sizeof("/resource") - 1)));
    // The test needs the cleaned path: "/resource/web/a.css" loses its first 9 characters and
    // becomes ":/web/a.css", while "/resource/web/../x" becomes ":/x" and is refused.
    if (!resource.startsWith(QLatin1String(":/web/")))
        throw notFound();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw notFound();

    // The web tree's own kinds by name: the system's MIME database, loaded on
    // its first use, would cost the first page of a start 2 to 7 ms on the
    // GUI thread.
    static const std::pair<QLatin1String, const char*> known[] = {
        {QLatin1String("css"), "text/css"},
        {QLatin1String("js"), "application/javascript"},
        {QLatin1String("svg"), "image/svg+xml"},
        {QLatin1String("txt"), "text/plain"},
        {QLatin1String("ttf"), "font/ttf"},
        {QLatin1String("woff2"), "font/woff2"},
    };
    // Only the part after the last dot counts, in lower case: "app.min.JS" gives "js" and is sent
    // as application/javascript.
    const QString suffix = QFileInfo(resource).suffix().toLower();
    for (const auto& [name, type] : known) {
        if (suffix == name)
            return {QByteArray(type), file.readAll()};
    }
    QByteArray mimeType = QMimeDatabase().mimeTypeForFile(resource, QMimeDatabase::MatchExtension).name().toLatin1();
    if (mimeType.isEmpty())
        mimeType = QByteArrayLiteral("application/octet-stream");
    return {mimeType, file.readAll()};
}

TarnolixSchemeHandler::TarnolixSchemeHandler(SchemeHandlerTab* tab, QObject* parent)
    : UrlSchemeHandler(parent)
    , m_tab(tab)
{
}

void TarnolixSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    // The handler is the wrapper's parent, so the wrapper dies with it if no answer comes first; a
    // job still at work then finds its QPointer null and drops the result.
    dispatchRequest(new WebEngineContentRequest(job, this));
}

void TarnolixSchemeHandler::dispatchRequest(WebEngineContentRequest* request)
{
    // SchemeHandlerException is caught first to keep its own code; other standard exceptions
    // become RequestFailed. Both handlers may still use the request, since an answer deletes it
    // only later, from the event loop.
    try {
        processRequest(*request);
    } catch (const SchemeHandlerException& e) {
        qWarning() << "TarnolixSchemeHandler: Procces request error:" << e.message() << "url:" << request->requestUrl();
        failRequest(*request, e.code(), e.message());
    } catch (const std::exception& e) {
        qWarning() << "TarnolixSchemeHandler: Procces request error:" << e.what() << "url:" << request->requestUrl();
        failRequest(*request, SchemeHandlerException::RequestFailed, QString::fromUtf8(e.what()));
    }
}

bool TarnolixSchemeHandler::isPageUrl(const QUrl& url)
{
    // Tested first, as in processRequest(), so that a static file never reaches the parser, whose
    // failure counts as a page.
    if (url.path(QUrl::FullyDecoded).startsWith(QLatin1String(HttpWord::webResourcePrefix)))
        return false;
    try {
        const UrlCreator::QueryType kind = UrlCreatorImpl::fromUrl(url).queryType();
        return kind != UrlCreator::GetBookCover && kind != UrlCreator::GetPersonPhoto;
    } catch (const std::exception&) {
        // An address we cannot read at all: as a page, the reader sees why.
        return true;
    }
}

// The error page goes out through reply(), so the engine sees an answered request. For example, a
// full-text search without a tab fails with NotFound and shows the error page, while a missing
// style sheet with the same code ends in fail().
void TarnolixSchemeHandler::failRequest(WebEngineContentRequest& request, qint32 code, const QString& message)
{
    // A request refused for who asked or how stays refused.
    if (code != SchemeHandlerException::InvalidInitiator && request.requestMethod() == HttpWord::get
        && isPageUrl(request.requestUrl()))
        request.reply(QByteArray(HttpWord::textHtml), errorPage(code, message));
    else
        request.fail(code);
}

void TarnolixSchemeHandler::processRequest(WebEngineContentRequest& request)
{
    const QUrl url = request.requestUrl();
    const QByteArray method = request.requestMethod();
    const QUrl initiator = request.initiator();

    // An empty initiator passes, and glossarySearch() relies on that to recognise a search the
    // program set on the view. Another scheme is refused before the tab is told or a file is read.
    if (!initiator.isEmpty() && initiator.scheme() != UrlWord::scheme)
        throw SchemeHandlerException(SchemeHandlerException::InvalidInitiator, "Invalid initiator");
    if (method != HttpWord::get)
        throw SchemeHandlerException(SchemeHandlerException::RequestFailed, "Invalid method");

    const QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1String(HttpWord::webResourcePrefix))) {
        const auto [mimeType, data] = readWebResource(path);
        request.reply(mimeType, data);
        return;
    }

    const UrlCreatorImpl parsed = UrlCreatorImpl::fromUrl(url);
    qDebug() << "Request:" << method << initiator << url << parsed.toString();
    if (!parsed.isValid())
        throw SchemeHandlerException(SchemeHandlerException::InvalidRequest, "Invalid request");

    const RequestData data{request, parsed};
    // Where tellTab() is called it comes before the answer, because the tab may switch its page
    // kind there and the searches below ask that page kind for their answer.
    switch (parsed.queryType()) {
    case UrlCreator::OpenBook:
    case UrlCreator::OpenBookSlug:
        tellTab(parsed, url);
        request.reply(QByteArray(HttpWord::textHtml), pageCreator()->getBookPage());
        break;
    case UrlCreator::OpenBookCover:
        tellTab(parsed, url);
        startPageJob(request, parsed, &TarnolixSchemeHandler::openBookCover);
        break;
    // An image is part of a page, so the tab keeps the request it has, and false makes a failed
    // job end with an engine error instead of an HTML page.
    case UrlCreator::GetBookCover:
        startJob(request, parsed, &TarnolixSchemeHandler::getBookCover, false);
        break;
    case UrlCreator::OpenAuthor:
        tellTab(parsed, url);
        startPageJob(request, parsed, &TarnolixSchemeHandler::getAuthorPage);
        break;
    case UrlCreator::NewTab:
        tellTab(parsed, url);
        request.reply(QByteArray(HttpWord::textHtml), pageCreator()->getNewTabPage());
        break;
    case UrlCreator::FTSearch:
        tellTab(parsed, url);
        fullTextSearch(data);
        break;
    case UrlCreator::GetPersonPhoto:
        startJob(request, parsed, &TarnolixSchemeHandler::getPersonPhoto, false);
        break;
    case UrlCreator::WBWSearch:
        tellTab(parsed, url);
        wordByWordSearch(data);
        break;
    case UrlCreator::GlossarySearch:
        tellTab(parsed, url);
        glossarySearch(data);
        break;
    case UrlCreator::Redirect:
        request.reply(QByteArray(HttpWord::textHtml), redirectPage(parsed.redirect()));
        break;
    case UrlCreator::Glossary:
        startPageJob(request, parsed, &TarnolixSchemeHandler::glossaryWords);
        break;
    case UrlCreator::Converter:
        startPageJob(request, parsed, &TarnolixSchemeHandler::converter);
        break;
    case UrlCreator::Favorites:
    case UrlCreator::FavoritesSearch:
        tellTab(parsed, url);
        favorites(data);
        break;
    default:
        notSupported();
    }
}

void TarnolixSchemeHandler::tellTab(const UrlCreatorImpl& request, const QUrl& url)
{
    // Without a tab the pages that need none are still served; the searches check m_tab themselves
    // and throw.
    if (m_tab)
        m_tab->setRequest(request, url);
}

void TarnolixSchemeHandler::startJob(WebEngineContentRequest& request, const UrlCreatorImpl& url,
                                     SchemeHandlerJob::WorkFunction work, bool page)
{
    // The job must be created on the GUI thread, since its finished() is queued to the thread it
    // was created on. From here on the job answers the request.
    QThreadPool::globalInstance()->start(new SchemeHandlerJob(&request, url, std::move(work), page));
}

void TarnolixSchemeHandler::startPageJob(WebEngineContentRequest& request, const UrlCreatorImpl& url, PageWork work)
{
    // Taken here, on the GUI thread: the job keeps the generator alive and
    // never asks the program-wide services from its pool thread.
    std::shared_ptr<const HTMLCreator> creator = pageCreator();
    // The lambda holds creator by value, so the reference given to work stays valid for the whole
    // run. If pageCreator() throws, no job exists yet and dispatchRequest() answers the failure.
    startJob(
        request, url, [creator, work](const UrlCreatorImpl& request) { return work(*creator, request); }, true);
}

SchemeHandlerJob::Result TarnolixSchemeHandler::openBookCover(const HTMLCreator& creator, const UrlCreatorImpl& url)
{
    try {
        return {QByteArray(HttpWord::textHtml), creator.getBookCoverPage(url)};
    } catch (const DBNotFound& e) {
        // Thrown again as Exception, a missing book ends as RequestFailed with a text that names
        // the step, not as NotFound.
        throw Exception(QStringLiteral("openBookCover: Not found: %1").arg(e.message()));
    }
}

SchemeHandlerJob::Result TarnolixSchemeHandler::getBookCover(const UrlCreatorImpl& url)
{
    // currentDatabase() is called inside the work function so that it yields the pool thread's own
    // connection.
    return image(currentDatabase()->selectBookCover(url.getBookId(), url.language(), true));
}

SchemeHandlerJob::Result TarnolixSchemeHandler::getAuthorPage(const HTMLCreator& creator, const UrlCreatorImpl& url)
{
    try {
        return {QByteArray(HttpWord::textHtml), creator.getAuthorPage(url)};
    } catch (const DBNotFound& e) {
        throw Exception(QStringLiteral("getAuthorPage: Not found: %1").arg(e.message()));
    }
}

SchemeHandlerJob::Result TarnolixSchemeHandler::getPersonPhoto(const UrlCreatorImpl& url)
{
    return image(currentDatabase()->selectPersonPhoto(url.getAuthorId()));
}

SchemeHandlerJob::Result TarnolixSchemeHandler::glossaryWords(const HTMLCreator& creator, const UrlCreatorImpl& url)
{
    return {QByteArray(HttpWord::textHtml), creator.getGlossaryPage(url)};
}

SchemeHandlerJob::Result TarnolixSchemeHandler::converter(const HTMLCreator& creator, const UrlCreatorImpl& url)
{
    return {QByteArray(HttpWord::textHtml), creator.getConverterPage(url)};
}

void TarnolixSchemeHandler::fullTextSearch(const RequestData& data)
{
    if (!data.url.searchSettings())
        throw Exception("ERROR 0x54652388");
    if (!m_tab)
        notSupported();
    SchemeHandlerTab::FullTextAnswer answer = m_tab->fullTextSearch(data.url, data.request.requestUrl());
    // A set work function wins and page is then ignored; true lets a failure of the job show the
    // error page.
    if (answer.work)
        startJob(data.request, data.url, std::move(answer.work), true);
    else
        data.request.reply(QByteArray(HttpWord::textHtml), answer.page);
}

void TarnolixSchemeHandler::wordByWordSearch(const RequestData& data)
{
    const SearchSettingsConstPtr& settings = data.url.searchSettings();
    if (!settings)
        throw Exception("ERROR 0x54651388");
    if (settings->searchType() != TarnolixConstants::WordByWord)
        throw Exception("ERROR 0x54651389");
    if (!m_tab)
        throw Exception("ERROR 0x54652387");
    if (!answerSearch(data))
        throw Exception("ERROR 0x54652386");
}

void TarnolixSchemeHandler::glossarySearch(const RequestData& data)
{
    // A search set by the program takes two passes. The first has no initiator and is redirected
    // to a Redirect URL carrying this address; redirectPage() then loads the same address from a
    // page of this scheme, so the second pass has an initiator and goes on to answerSearch().
    // Without that initiator the view would be redirected again.
    if (data.request.initiator().isEmpty()) {
        // Set on the view by the program: the search is served to the page
        // that the Redirect page loads it from.
        UrlCreatorImpl redirect;
        redirect.setLanguage(data.url.language());
        redirect.setRedirect(data.request.requestUrl().toString(QUrl::FullyEncoded));
        data.request.redirect(redirect.toUrl(0));
        return;
    }
    if (!m_tab)
        throw Exception("ERROR 0x97687194");
    if (!answerSearch(data))
        throw Exception("ERROR 0x56278591");
}

bool TarnolixSchemeHandler::answerSearch(const RequestData& data)
{
    if (!m_tab)
        return false;
    std::optional<SchemeHandlerTab::SearchAnswer> answer = m_tab->searchRequest(data.url, data.request.requestUrl());
    if (!answer)
        return false;
    // A valid redirect comes before work, so no search starts for a view that moves on. An answer
    // with neither throws, whereas returning false leaves the choice of error to the caller.
    if (answer->redirect.isValid())
        data.request.redirect(answer->redirect);
    else if (answer->work)
        startJob(data.request, data.url, std::move(answer->work), true);
    else
        notSupported();
    return true;
}

void TarnolixSchemeHandler::favorites(const RequestData& data)
{
    if (!m_tab)
        throw Exception("ERROR 0x97687751");
    if (!answerSearch(data)) {
        qWarning() << "ERROR 0x56286527" << data.request.requestUrl();
        throw Exception("ERROR 0x56286527");
    }
}

QByteArray TarnolixSchemeHandler::redirectPage(const QString& target)
{
    const QUrl url(target, QUrl::TolerantMode);
    // A page may only send its view on to another page of ours.
    if (!url.isValid() || url.scheme() != UrlWord::scheme)
        throw SchemeHandlerException(SchemeHandlerException::InvalidRequest, "Invalid request");
    QByteArray page = QByteArrayLiteral("<!doctype html><meta charset=\"utf-8\">");
    page += contentSecurityPolicyMeta().trimmed();
    page += "<meta http-equiv=\"refresh\" content=\"0; URL=";
    // toEncoded() gives ASCII, so fromLatin1() loses nothing. Escaping turns the & between query
    // items into an entity and keeps a quote from ending the attribute.
    page += QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded)).toHtmlEscaped().toUtf8();
    page += "\" />";
    return page;
}
