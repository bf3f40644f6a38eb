#include "search/searchers/JobSearcher.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "search/index/IndexCheck.h"
#include "search/query/QueryLimits.h"

#include <LuceneHeaders.h>

#include <QMetaObject>
#include <QtDebug>

#include <exception>

namespace tarnolix {

JobSearcher::JobSearcher(QObject* parent)
    : Searcher(parent)
{
    // Holders take the status signal queued.
    static const int registered = qRegisterMetaType<TarnolixConstants::SearchStatus>("TarnolixConstants::SearchStatus");
    Q_UNUSED(registered)
}

JobSearcher::~JobSearcher() = default;

bool JobSearcher::runSearch(const RunFrame& frame, const std::function<void()>& run,
                            const std::function<void()>& reset)
{
    beginRun(frame.busyError);
    std::lock_guard<std::mutex> lock(m_runMutex);
    m_runWarnings.clear();
    QString logText;
    QString errorText;
    try {
        run();
        endRun(TarnolixConstants::SearchFinished);
        return true;
    } catch (const Exception& e) {
        logText = errorText = e.message();
    } catch (const Lucene::TooManyClausesException& e) {
        // Lucene's "maxClauseCount is set to ..." says nothing to a reader.
        logText = QString::fromUtf8(e.what());
        errorText = queryTooManyWordsText();
    } catch (const Lucene::LuceneException& e) {
        if (isIndexReadFailure(e))
            checkSharedIndexAfterReadFailure(frame.index);
        else
            closeSharedIndexIfNotUsed(frame.index);
        logText = QString::fromUtf8(e.what());
        errorText = QString::fromStdWString(e.getError());
    } catch (const std::exception& e) {
        closeSharedIndexIfNotUsed(frame.index);
        logText = errorText = QString::fromUtf8(e.what());
    }
    reset();
    postError(errorText);
    endRun(TarnolixConstants::InvalidSearchStatus);
    qWarning(frame.logFormat, qUtf8Printable(logText));
    return false;
}

void JobSearcher::warnAfterRun(const char* format, int value)
{
    m_runWarnings.emplace_back(format, value);
}

void JobSearcher::flushRunWarnings()
{
    for (const auto& [format, value] : m_runWarnings)
        qWarning(format, value);
    m_runWarnings.clear();
}

void JobSearcher::announceRun()
{
    m_announced = true;
    m_busyCursor.set(Qt::BusyCursor);
    // Delivered as the run's own post was: after the request that queues
    // the run has been handled, and before the run's end, posted later.
    QMetaObject::invokeMethod(
        this, [this] { setStatus(TarnolixConstants::Searching); }, Qt::QueuedConnection);
}

void JobSearcher::beginRun(const char* busyError)
{
    int idle = m_runStatus.load();
    do {
        if (idle == TarnolixConstants::Searching)
            throw Exception(busyError);
    } while (!m_runStatus.compare_exchange_weak(idle, TarnolixConstants::Searching));
    // An announced run's searcher is Searching already: one post, the end.
    if (!m_announced.exchange(false))
        postStatus(TarnolixConstants::Searching);
}

void JobSearcher::endRun(TarnolixConstants::SearchStatus status)
{
    m_runStatus = status;
    postStatus(status);
    flushRunWarnings();
}

void JobSearcher::postError(const QString& text)
{
    // A searcher deleted meanwhile takes its queued calls with it.
    QMetaObject::invokeMethod(
        this, [this, text] { emit error(text); }, Qt::QueuedConnection);
}

void JobSearcher::postStatus(TarnolixConstants::SearchStatus status)
{
    QMetaObject::invokeMethod(
        this, [this, status] { onRunStatus(status); }, Qt::QueuedConnection);
}

void JobSearcher::onRunStatus(TarnolixConstants::SearchStatus status)
{
    // A Searching that arrives after its run has ended sets no cursor: no
    // later status would take it down.
    if (status != TarnolixConstants::Searching)
        m_busyCursor.restore();
    else if (runStatus() == TarnolixConstants::Searching)
        m_busyCursor.set(Qt::BusyCursor);
    setStatus(status);
}

SearchJobWork searchJobWork(std::shared_ptr<JobSearcher> searcher, SearchSettingsConstPtr settings,
                            SearchPageBuilder buildPage)
{
    searcher->announceRun();
    return [searcher = std::move(searcher), settings = std::move(settings),
            buildPage = std::move(buildPage)](const UrlCreatorImpl& request) {
        searcher->search(settings);
        return SearchJobResult{QByteArray(HttpWord::textHtml), buildPage(request, *searcher)};
    };
}

} // namespace tarnolix
