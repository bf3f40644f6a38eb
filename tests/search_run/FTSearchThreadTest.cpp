// The search threads: the pool, the worker's own state deciding what a call
// does, and the end of a thread.
#include "tests/search_run/SearchLibrary.h"

#include "tests/support/MessageLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tarnolix;
using namespace tarnolix::test;

namespace {

class FTSearchThreadTest : public SearchLibraryTest
{
protected:
    // Every run waits at its index until the gate opens; counts the runs
    // that got there.
    void gateTheIndex()
    {
        IndexWriterThread* writer = s_library->writer.get();
        setIndexWriterThreadLookup([this, writer](unsigned) {
            ++reachedIndex;
            sem_wait(&gate);
            return writer;
        });
    }

    // The worker's thread waits on `hold` before it takes what is posted.
    static void holdTheWorker(FTSearchThread& thread, sem_t& hold)
    {
        auto* busy = new QObject;
        busy->moveToThread(thread.workerThread());
        QObject::connect(thread.workerThread(), &QThread::finished, busy, &QObject::deleteLater);
        QMetaObject::invokeMethod(busy, [&hold] { sem_wait(&hold); }, Qt::QueuedConnection);
    }

    sem_t gate;
    std::atomic<int> reachedIndex{0};

    void SetUp() override { sem_init(&gate, 0, 0); }
};


TEST_F(FTSearchThreadTest, ThePoolHandsBackIdleThreadsAndSkipsSearchingOnes)
{
    MessageLog log;
    auto* manager = new FTSearchThreadManager;
    QObject page;

    FTSearchThread* first = manager->acquireThread(&page);
    ASSERT_NE(first->workerThread(), nullptr);
    EXPECT_EQ(first->workerThread()->objectName(), QStringLiteral("SearchThread"));
    EXPECT_TRUE(first->workerThread()->isRunning());
    EXPECT_EQ(first->parent(), &page);
    EXPECT_TRUE(manager->releaseThread(first));
    EXPECT_EQ(first->parent(), manager);
    EXPECT_EQ(manager->acquireThread(&page), first);
    EXPECT_EQ(manager->poolSize(), 0u);

    // The second thread searches, held at its index, when it goes back last.
    FTSearchThread* second = manager->acquireThread(&page);
    ASSERT_NE(second, first);
    gateTheIndex();
    QSignalSpy errors(second, &Searcher::error);
    ASSERT_TRUE(second->search(settingsFor(QStringLiteral("alpha"))));
    ASSERT_TRUE(waitUntil([&] { return second->status() == kSearching; }));
    manager->releaseThread(first);
    manager->releaseThread(second);
    EXPECT_EQ(manager->acquireThread(&page), first);

    // Given back while it ran: rejected, and empty afterwards.
    sem_post(&gate);
    ASSERT_TRUE(waitUntil([&] { return second->status() == kInvalid && errors.count() == 1; }));
    EXPECT_EQ(errors.first().at(0).toString(), QStringLiteral("Search rejected"));
    EXPECT_FALSE(second->searchResults());
    EXPECT_FALSE(second->searchSettings());

    // Destroying the manager ends each pooled thread once.
    manager->releaseThread(first);
    log.clear();
    delete manager;
    EXPECT_EQ(log.texts(QtDebugMsg).count(QStringLiteral("Close SearchThread...")), 2);
}

TEST_F(FTSearchThreadTest, TwoQuickSearchesRunInTurn)
{
    FTSearchThread thread;
    thread.start();
    // Both are posted before the worker takes the first: a worker already
    // searching refuses the second ("Search in process...").
    sem_t hold;
    sem_init(&hold, 0, 0);
    holdTheWorker(thread, hold);
    QSignalSpy status(&thread, &Searcher::statusChanged);
    ASSERT_TRUE(thread.search(settingsFor(QStringLiteral("alpha"))));
    ASSERT_TRUE(thread.search(settingsFor(QStringLiteral("epsilon"))));
    sem_post(&hold);
    ASSERT_TRUE(waitUntil([&] { return status.count() == 4; }, 10000));
    sem_destroy(&hold);
    QList<int> statuses;
    for (const QList<QVariant>& args : status)
        statuses << args.at(0).toInt();
    EXPECT_EQ(statuses, (QList<int>{kSearching, kFinished, kSearching, kFinished}));
    const auto settings = std::dynamic_pointer_cast<const FTSearchSettings>(thread.searchSettings());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->query(), QStringLiteral("epsilon"));
    EXPECT_EQ(thread.numberItemsFound(), 1);
}

TEST_F(FTSearchThreadTest, TheResultsASearchReplacedAreFreedOnceItHasReported)
{
    FTSearchThread thread;
    thread.start();
    std::weak_ptr<FTSearchResults> first = runSearch(thread, settingsFor(QStringLiteral("alpha"))).results;
    ASSERT_FALSE(first.expired());

    // Seen on the worker's thread as the next search reports.
    std::atomic<int> firstAliveAtFinish{-1};
    QObject::connect(
        thread.worker(), &FTSearchThreadImpl::statusChanged, &thread,
        [&](TarnolixConstants::SearchStatus status) {
            if (status == kFinished)
                firstAliveAtFinish = first.expired() ? 0 : 1;
        },
        Qt::DirectConnection);
    const SearchRun second = runSearch(thread, settingsFor(QStringLiteral("epsilon")));
    ASSERT_TRUE(second.results);
    EXPECT_EQ(second.items, 1);
    EXPECT_EQ(firstAliveAtFinish.load(), 1);
    EXPECT_TRUE(waitUntil([&] { return first.expired(); }));
    EXPECT_EQ(thread.searchResults(), second.results);
}

TEST_F(FTSearchThreadTest, ARunLogsItsExpansionAndQueryAfterItsEnd)
{
    MessageLog log;
    FTSearchThread thread;
    thread.start();
    // Seen on the worker's thread as the run reports.
    std::atomic<int> linesAtFinish{-1};
    QObject::connect(
        thread.worker(), &FTSearchThreadImpl::statusChanged, &thread,
        [&](TarnolixConstants::SearchStatus status) {
            if (status == kFinished)
                linesAtFinish = int(log.texts(QtInfoMsg).filter(QStringLiteral("SpanQueries::init")).size());
        },
        Qt::DirectConnection);
    const SearchRun run = runSearch(thread, settingsFor(QStringLiteral("alpha")));
    ASSERT_TRUE(run.results);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QtInfoMsg, QStringLiteral("Search time: ")); }));
    EXPECT_EQ(linesAtFinish.load(), 0);
    const QStringList infos = log.texts(QtInfoMsg);
    const QStringList expansion = infos.filter(QStringLiteral("SpanQueries::init: "));
    ASSERT_EQ(expansion.size(), 1) << qPrintable(infos.join('\n'));
    // The plain search makes the word a prefix: no fast count.
    EXPECT_TRUE(expansion.first().endsWith(QStringLiteral("fast freq disabled"))) << qPrintable(expansion.first());
    // The expansion's line, then the query's, then the times.
    const auto at = [&infos](const char* start) {
        for (int i = 0; i < infos.size(); ++i) {
            if (infos[i].startsWith(QLatin1String(start)))
                return i;
        }
        return -1;
    };
    EXPECT_LT(at("SpanQueries::init: "), at("Query: \""));
    EXPECT_LT(at("Query: \""), at("Search time: "));
}

TEST_F(FTSearchThreadTest, ResultsKeptAfterTheirThreadMovedOnStayWhole)
{
    // Every book, section, entity and hit of a search's records, as text.
    const auto walk = [](const FTSearchResults& results) {
        QStringList seen;
        for (const auto& book : results.books()) {
            for (const auto& section : book->sections()) {
                for (const auto& entity : static_cast<const FTSRSection&>(*section).entities()) {
                    for (const auto& item : entity->items()) {
                        seen << QStringLiteral("%1 %2 %3 %4 %5")
                                    .arg(book->bookId())
                                    .arg(section->code())
                                    .arg(entity->entityIndex())
                                    .arg(static_cast<const FTSRItem&>(*item).positionIndex())
                                    .arg(item->id());
                    }
                }
            }
        }
        return seen;
    };
    FTSearchThread thread;
    thread.start();
    const std::shared_ptr<FTSearchResults> kept = runSearch(thread, settingsFor(QStringLiteral("alpha"))).results;
    ASSERT_TRUE(kept);
    const QStringList before = walk(*kept);
    ASSERT_EQ(before.size(), 4);

    // Two more runs free what the thread held of the first one.
    EXPECT_EQ(runSearch(thread, settingsFor(QStringLiteral("beta"))).items, 4);
    EXPECT_EQ(runSearch(thread, settingsFor(QStringLiteral("delta"))).items, 2);
    EXPECT_EQ(walk(*kept), before);
}

// The cursor is the GUI thread's: it shows while the worker searches and goes
// whichever way the run ends, including a thread closed in the middle.
TEST_F(FTSearchThreadTest, TheBusyCursorShowsWhileTheWorkerSearchesAndGoesWithTheRun)
{
    const auto cursorShape = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? int(cursor->shape()) : -1;
    };
    ASSERT_EQ(cursorShape(), -1);
    gateTheIndex();
    struct Case
    {
        const char* query;
        int endStatus;
    };
    for (const Case& c : {Case{"alpha", kFinished}, Case{"alpha AND", kInvalid}}) {
        SCOPED_TRACE(c.query);
        FTSearchThread thread;
        thread.start();
        ASSERT_TRUE(thread.search(settingsFor(QString::fromUtf8(c.query))));
        EXPECT_TRUE(waitUntil([&] { return thread.status() == kSearching; }));
        EXPECT_EQ(cursorShape(), int(Qt::BusyCursor));
        sem_post(&gate);
        EXPECT_TRUE(waitUntil([&] { return thread.status() == c.endStatus; }));
        EXPECT_EQ(cursorShape(), -1);
    }
    {
        FTSearchThread thread;
        thread.start();
        ASSERT_TRUE(thread.search(settingsFor(QStringLiteral("alpha"))));
        EXPECT_TRUE(waitUntil([&] { return thread.status() == kSearching; }));
        EXPECT_EQ(cursorShape(), int(Qt::BusyCursor));
        sem_post(&gate);
        thread.close();
        QCoreApplication::processEvents();
        EXPECT_EQ(cursorShape(), -1) << "closing mid-run leaves no cursor behind";
    }
}

TEST_F(FTSearchThreadTest, CloseStopsASearchThatWasOnlyPosted)
{
    FTSearchThread thread;
    thread.start();
    // The worker's thread is busy, so the search waits in its queue.
    sem_t hold;
    sem_init(&hold, 0, 0);
    holdTheWorker(thread, hold);
    gateTheIndex();
    sem_post(&gate); // a run that did start would not hang the test
    ASSERT_TRUE(thread.search(settingsFor(QStringLiteral("alpha"))));
    std::thread release([&hold] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sem_post(&hold);
    });
    thread.close();
    release.join();
    EXPECT_EQ(reachedIndex.load(), 0);
    EXPECT_EQ(thread.workerThread(), nullptr);
    EXPECT_FALSE(thread.search(settingsFor(QStringLiteral("alpha"))));
    sem_destroy(&hold);
}

} // namespace
