/*
 * Runs one request's work function on a pool thread and carries the outcome back to the GUI
 * thread. run() stores a result or an exception in the members and then queues finished(), which
 * answers the request from them. No lock guards those members, because run() touches nothing after
 * queuing the call.
 */
#include "pages/SchemeHandlerJob.h"

#include "pages/ErrorPage.h"
#include "pages/SchemeHandlerException.h"

#include <QDebug>
#include <QMetaObject>

#include <exception>
#include <utility>

SchemeHandlerJob::SchemeHandlerJob(WebEngineContentRequest* request, const UrlCreatorImpl& url, WorkFunction work,
                                   bool errorPage)
    : m_request(request)
    , m_url(url)
    , m_work(std::move(work))
    , m_errorPage(errorPage)
{
    // The pool would otherwise delete the job when run() returns, with finished() perhaps still
    // queued; finished() ends the job's life through deleteLater().
    setAutoDelete(false);
}

void SchemeHandlerJob::run()
{
    try {
        std::tie(m_mimeType, m_data) = m_work(m_url);
    } catch (const SchemeHandlerException& e) {
        qWarning("SchemeHandlerJob: Handle request error: %s", e.what());
        m_code = e.code();
        m_message = e.message();
        m_failed = true;
    } catch (const std::exception& e) {
        qWarning("SchemeHandlerJob: Handle request error: %s", e.what());
        m_code = SchemeHandlerException::RequestFailed;
        m_message = QString::fromUtf8(e.what());
        m_failed = true;
    } catch (...) {
        // Nothing may escape into the pool.
        qWarning("SchemeHandlerJob: Handle request error: unknown exception");
        // m_message stays empty here, as nothing can be read from an object of unknown type.
        m_code = SchemeHandlerException::RequestFailed;
        m_failed = true;
    }
    // The last thing this thread does with the job: the GUI thread may delete
    // it as soon as the call is queued.
    QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
}

void SchemeHandlerJob::finished()
{
    if (m_request) {
        if (m_failed && m_errorPage)
            m_request->reply(QByteArrayLiteral("text/html"), errorPage(m_code, m_message));
        else if (m_failed)
            m_request->fail(m_code);
        else
            m_request->reply(m_mimeType, m_data);
    } else {
        qWarning("SchemeHandlerJob: job=0");
    }
    deleteLater();
}
