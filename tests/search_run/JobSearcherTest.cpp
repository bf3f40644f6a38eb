// The searchers that search requests' jobs run: the run on a pool thread
// while the object stays on the GUI thread, its status and busy cursor
// following there, one run at a time, and a searcher whose last holder is a
// pool thread deleted on the GUI thread.
#include "core/Exception.h"
#include "search/searchers/JobSearcher.h"
#include "tests/support/TestSupport.h"
#include "urls/UrlCreatorImpl.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace tarnolix;
using tarnolix::test::waitUntil;

namespace {

using Status = TarnolixConstants::SearchStatus;

// Searches until the test lets it go, counting hits meanwhile.
class HeldRunSearcher : public JobSearcher
{
public:
    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::GlossarySearch; }
    SearchSettingsConstPtr searchSettings() const override { return nullptr; }
    std::shared_ptr<SearchResults2> searchResults() const override { return nullptr; }
    bool search(SearchSettingsConstPtr) override
    {
        beginRun("busy");
        runThread = QThread::currentThread();
        hits = 3;
        started.release();
        go.acquire();
        hits = 7;
        if (warn)
            warnAfterRun("HeldRunSearcher: hits=%d", hits);
        if (fail)
            postError(QStringLiteral("failed"));
        endRun(fail ? TarnolixConstants::InvalidSearchStatus : TarnolixConstants::SearchFinished);
        return !fail;
    }
    void getNumberOfResults(int&, int& items, int&) override { items = hits; }

    QSemaphore started;
    QSemaphore go;
    std::atomic<QThread*> runThread{nullptr};
    std::atomic<int> hits{0};
    std::atomic<bool> fail{false};
    std::atomic<bool> warn{false};
};

// Counts the queued calls the searcher receives.
class QueuedCalls : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
    int count = 0;
};

// What the run's status was when each warning was logged.
std::vector<std::pair<QString, Status>> g_warnings;
const HeldRunSearcher* g_warned = nullptr;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && g_warned)
        g_warnings.emplace_back(text, g_warned->runStatus());
}

QCursor* busyCursor()
{
    QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BusyCursor ? cursor : nullptr;
}

TEST(JobSearcherTest, TheRunsThreadSearchesWhileStatusAndCursorFollowOnTheGuiThread)
{
    const auto searcher = JobSearcher::makeShared<HeldRunSearcher>();
    std::vector<std::pair<Status, bool>> statuses; // with: on the GUI thread
    QObject::connect(searcher.get(), &Searcher::statusChanged, [&](Status status) {
        statuses.emplace_back(status, QThread::currentThread() == qApp->thread());
    });
    QSignalSpy items(searcher.get(), &Searcher::numberItemsFoundChanged);

    QThreadPool::globalInstance()->start([searcher] { searcher->search(nullptr); });
    searcher->started.acquire();
    EXPECT_NE(searcher->runThread.load(), qApp->thread());
    EXPECT_EQ(searcher->thread(), qApp->thread()) << "the object never moves";
    ASSERT_TRUE(waitUntil([&] { return searcher->status() == TarnolixConstants::Searching; }));
    EXPECT_NE(busyCursor(), nullptr);
    // The count poll reads the run's counts while it goes on.
    ASSERT_TRUE(waitUntil([&] { return searcher->numberItemsFound() == 3; }, 2000));
    EXPECT_THROW(searcher->search(nullptr), Exception) << "one run at a time";

    searcher->go.release();
    ASSERT_TRUE(waitUntil([&] { return searcher->status() == TarnolixConstants::SearchFinished; }));
    EXPECT_EQ(searcher->numberItemsFound(), 7) << "final counts before the end";
    EXPECT_EQ(busyCursor(), nullptr);
    EXPECT_EQ(statuses, (std::vector<std::pair<Status, bool>>{{TarnolixConstants::Searching, true},
                                                              {TarnolixConstants::SearchFinished, true}}));
    QThreadPool::globalInstance()->waitForDone();
}

// The caller announces the run as it queues it: the busy cursor and
// Searching come from the GUI thread, and the run posts one call, its end;
// its warnings are logged after that.
TEST(JobSearcherTest, AnAnnouncedRunPostsOnlyItsEndAndLogsAfterIt)
{
    for (const bool announced : {true, false}) {
        const auto searcher = JobSearcher::makeShared<HeldRunSearcher>();
        searcher->warn = true;
        QueuedCalls calls;
        searcher->installEventFilter(&calls);
        std::vector<Status> statuses;
        QObject::connect(searcher.get(), &Searcher::statusChanged, [&](Status status) { statuses.push_back(status); });
        if (announced) {
            searcher->announceRun();
            EXPECT_NE(busyCursor(), nullptr) << "set at once";
            ASSERT_TRUE(waitUntil([&] { return searcher->status() == TarnolixConstants::Searching; }));
            calls.count = 0;
        }
        g_warnings.clear();
        g_warned = searcher.get();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        searcher->go.release();
        QThreadPool::globalInstance()->start([searcher] { searcher->search(nullptr); });
        ASSERT_TRUE(waitUntil([&] { return searcher->status() == TarnolixConstants::SearchFinished; }));
        QThreadPool::globalInstance()->waitForDone();
        qInstallMessageHandler(previous);
        g_warned = nullptr;
        EXPECT_EQ(statuses, (std::vector<Status>{TarnolixConstants::Searching, TarnolixConstants::SearchFinished}))
            << "announced " << announced;
        EXPECT_EQ(calls.count, announced ? 1 : 2) << "the run's posts, announced " << announced;
        EXPECT_EQ(busyCursor(), nullptr);
        EXPECT_EQ(g_warnings, (std::vector<std::pair<QString, Status>>{
                                  {QStringLiteral("HeldRunSearcher: hits=7"), TarnolixConstants::SearchFinished}}))
            << "logged once the end was posted";
        searcher->removeEventFilter(&calls);
    }
}

TEST(JobSearcherTest, AFailedRunSignalsItsErrorBeforeItsEndAndSearchesAgain)
{
    const auto searcher = JobSearcher::makeShared<HeldRunSearcher>();
    searcher->fail = true;
    QStringList events;
    QObject::connect(searcher.get(), &Searcher::error, [&](const QString& text) { events << text; });
    QObject::connect(searcher.get(), &Searcher::statusChanged,
                     [&](Status status) { events << QString::number(int(status)); });
    searcher->go.release();
    QThreadPool::globalInstance()->start([searcher] { searcher->search(nullptr); });
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (QStringList{"1", "failed", "0"}));
    EXPECT_EQ(busyCursor(), nullptr);

    searcher->fail = false;
    searcher->go.release();
    QThreadPool::globalInstance()->start([searcher] { searcher->search(nullptr); });
    ASSERT_TRUE(waitUntil([&] { return searcher->status() == TarnolixConstants::SearchFinished; }));
    QThreadPool::globalInstance()->waitForDone();
}

// The page kind lets the searcher go while its job still runs it: the job's
// thread drops the last hold, the searcher goes on the GUI thread, and its
// end status, queued meanwhile, goes with it.
TEST(JobSearcherTest, ASearcherLastHeldByItsJobIsDeletedOnTheGuiThread)
{
    auto searcher = JobSearcher::makeShared<HeldRunSearcher>();
    QPointer<HeldRunSearcher> watched = searcher.get();
    QThread* deletedOn = nullptr;
    QObject::connect(searcher.get(), &QObject::destroyed, [&] { deletedOn = QThread::currentThread(); });
    QByteArray page;
    SearchJobWork work =
        searchJobWork(searcher, nullptr, [](const UrlCreatorImpl&, Searcher& run) {
            return QByteArray::number(static_cast<HeldRunSearcher&>(run).hits.load());
        });
    HeldRunSearcher* held = searcher.get();
    searcher.reset();
    QThreadPool::globalInstance()->start([&page, work = std::move(work)]() mutable {
        page = std::get<1>(work(UrlCreatorImpl()));
        work = nullptr; // the job lets its searcher go on its own thread
    });
    held->started.acquire();
    EXPECT_FALSE(watched.isNull());
    held->go.release();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(page, "7") << "the page is built from the run's own searcher";
    // Deleted later, by the GUI thread's event loop.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    }));
    EXPECT_EQ(deletedOn, qApp->thread());
    QCoreApplication::processEvents();
}

} // namespace
