#pragma once
// The searchers that a search request's job runs (word by word, glossary,
// favorites): search() runs the whole search on the thread that calls it, a
// job of the global thread pool, while the object itself stays on the GUI
// thread with its status, count poll, busy cursor and signals. The run posts
// its status and its error there (queued); nothing of the object moves
// between threads.
//
// Held by shared pointer only (makeShared): the page kind holds the
// searcher of its latest request and the job holds its own until the page is
// built, so a second request or a closed tab never takes a searcher away
// from a run. The last holder, on whatever thread, has it deleted on the GUI
// thread, where its queued calls die with it.

#include "core/OverrideCursorGuard.h"
#include "search/searchers/SearchIndexLookup.h"
#include "search/searchers/Searcher.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

class UrlCreatorImpl;

namespace tarnolix {

class JobSearcher : public Searcher
{
    Q_OBJECT

public:
    // GUI thread. The searcher deletes later on its own thread once the last
    // holder lets go.
    template <class T, class... Args>
    static std::shared_ptr<T> makeShared(Args&&... args)
    {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* searcher) { searcher->deleteLater(); });
    }

    ~JobSearcher() override;

    // GUI thread, as the caller queues a run: the busy cursor at once, and
    // Searching once the GUI thread's events come round, so that the run
    // posts only its end. A run that was not announced posts its Searching
    // too.
    void announceRun();

    // The run's own state, any thread; the Searcher's status follows it on
    // the GUI thread.
    TarnolixConstants::SearchStatus runStatus() const
    {
        return TarnolixConstants::SearchStatus(m_runStatus.load());
    }

protected:
    explicit JobSearcher(QObject* parent = nullptr);

    // What a subclass's runs are told apart by.
    struct RunFrame
    {
        // Thrown to the caller while a run of this searcher goes on.
        const char* busyError;
        // The warning a failed run logs, with the failure's text.
        const char* logFormat;
        // The index to close when unused after a failure of Lucene++ or of
        // the standard library, so that the next run opens it anew.
        SharedIndex index;
    };
    // A whole run on the calling thread, one at a time: Searching (queued to
    // the searcher unless announced), `run`, SearchFinished. When `run`
    // throws (the program's Exception, a Lucene++ or another standard
    // exception) `reset` empties the searcher, the error is signalled with
    // the failure's text for the reader, the run ends InvalidSearchStatus
    // and the failure is logged; only the busy error reaches the caller.
    // The run's log lines are written after its end is posted. True when
    // `run` ended well.
    bool runSearch(const RunFrame& frame, const std::function<void()>& run, const std::function<void()>& reset);

    // The run's thread. Throws Exception `busyError` when a run of this
    // searcher goes on; else the run is Searching, and so, queued, is the
    // searcher.
    void beginRun(const char* busyError);
    // The run's end: SearchFinished, or InvalidSearchStatus after a failure;
    // then the run's warnings are logged.
    void endRun(TarnolixConstants::SearchStatus status);
    // The error signal, emitted on the GUI thread before the end status.
    void postError(const QString& text);
    // A warning of the run (`format` a printf format of one int, a string
    // literal), formatted and logged once the run's end is posted: the
    // reader's answer does not wait for the log.
    void warnAfterRun(const char* format, int value);

private:
    void postStatus(TarnolixConstants::SearchStatus status);
    void onRunStatus(TarnolixConstants::SearchStatus status);

    void flushRunWarnings();

    std::atomic<int> m_runStatus{TarnolixConstants::InvalidSearchStatus};
    // Set by announceRun, taken by the run it announced.
    std::atomic<bool> m_announced{false};
    std::mutex m_runMutex;
    // The run's warnings: only the run's thread touches them.
    std::vector<std::pair<const char*, int>> m_runWarnings;
    // Shown while the run searches; the cursor belongs to the GUI thread.
    OverrideCursorGuard m_busyCursor{false, Qt::BusyCursor};
};

// What a search request's job answers with, (MIME type, data), and the work
// that builds it on the job's pool thread from the request. The scheme
// handler above runs the job; the engine only hands the work up.
using SearchJobResult = std::tuple<QByteArray, QByteArray>;
using SearchJobWork = std::function<SearchJobResult(const UrlCreatorImpl& request)>;

// The page of a search request, built on the job's thread from the request
// and the searcher after its search.
using SearchPageBuilder = std::function<QByteArray(const UrlCreatorImpl& request, Searcher& searcher)>;

// The work of a search request's job: `searcher`'s search of `settings` on
// the pool thread, then the page ("text/html") from that same searcher. The
// work function holds the searcher (and through it the run's records) until
// the page is built; it touches no tab or page kind. GUI thread, as the job
// is queued: the searcher's run is announced here.
SearchJobWork searchJobWork(std::shared_ptr<JobSearcher> searcher, SearchSettingsConstPtr settings,
                            SearchPageBuilder buildPage);

} // namespace tarnolix
