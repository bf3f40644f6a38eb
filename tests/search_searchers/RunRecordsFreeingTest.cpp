// Finished runs' records: a few hits' at once, on the caller's thread; a
// large run's, and record blocks let go, on a thread of its own, never
// beside a running search; and never while a page still holds them.
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/FTSearchThread.h"
#include "search/searchers/RecordArena.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace tarnolix;

namespace {

using Watched = std::vector<std::weak_ptr<SRBook>>;

// `books` books of one section, one entity and one hit each.
std::shared_ptr<FTSearchResults> makeResults(
    int books, Watched* watched,
    std::shared_ptr<const FTSearchSettings> settings = std::make_shared<FTSearchSettings>(TarnolixConstants::English))
{
    auto status = std::make_shared<FTSearchStatus>(settings, Lucene::IndexReaderPtr(), QByteArray("key"));
    auto results = FTSearchResults::create(status);
    BooksSearchResults::BookList list;
    BooksSearchResults::BookMap byId;
    std::vector<std::shared_ptr<SRItem>> items;
    for (int b = 1; b <= books; ++b) {
        auto book = std::make_shared<FTSRBook>(status, unsigned(b));
        auto section = std::make_shared<FTSRSection>(book, QStringLiteral("S%1").arg(b));
        auto entity = std::make_shared<FTSREntity>(1);
        auto item = std::make_shared<FTSRItem>(section, entity, 1, unsigned(b), 1.0);
        entity->addItem(item);
        section->addEntity(entity);
        book->addNewSection(section);
        items.push_back(item);
        list.push_back(book);
        byId.emplace(unsigned(b), book);
        watched->push_back(book);
    }
    results->setBooks(std::move(list), std::move(byId), std::make_shared<SRItemsContainer>(std::move(items)));
    return results;
}

int freed(const Watched& watched)
{
    return int(std::count_if(watched.begin(), watched.end(), [](const auto& book) { return book.expired(); }));
}

constexpr int kAtOnce = int(FTSearchThreadImpl::kRecordsFreedAtOnce);

TEST(RunRecordsFreeing, ALargeRunIsFreedOnlyOnceTheSearchesEnd)
{
    Watched watched;
    {
        const FTSearchThreadImpl::SearchRunning running;
        FTSearchThreadImpl::disposeRetired({nullptr, nullptr, makeResults(kAtOnce + 1, &watched)});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(freed(watched), 0);
    }
    FTSearchThreadImpl::waitForRetiredFreed();
    EXPECT_EQ(freed(watched), kAtOnce + 1);
}

// Whether the page at `data` is mapped: mincore fails on an unmapped range.
bool mapped(const void* data)
{
    unsigned char resident = 0;
    return mincore(const_cast<void*>(data), std::size_t(sysconf(_SC_PAGESIZE)), &resident) == 0;
}

// A run hands the freeing thread the record blocks the pool stopped keeping,
// with records of a few hits or none: they are unmapped once no search runs,
// never on the worker before its answer.
TEST(RunRecordsFreeing, RecordBlocksLetGoAreUnmappedOnlyOnceTheSearchesEnd)
{
    for (const int hits : {0, 1}) {
        Watched watched;
        FTSearchThreadImpl::Retired retired;
        if (hits)
            retired.results = makeResults(hits, &watched);
        retired.blocks.emplace_back(RecordBlock::Large);
        const std::byte* const data = retired.blocks.back().data();
        ASSERT_TRUE(mapped(data));
        {
            const FTSearchThreadImpl::SearchRunning running;
            FTSearchThreadImpl::disposeRetired(std::move(retired));
            // The few hits' records go at once, as ever.
            EXPECT_EQ(freed(watched), hits);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(mapped(data)) << hits << " hits";
        }
        FTSearchThreadImpl::waitForRetiredFreed();
        EXPECT_FALSE(mapped(data)) << hits << " hits";
    }
}

TEST(RunRecordsFreeing, AFewHitsAreFreedAtOnceEvenBesideASearch)
{
    // The worker disposes of a run while its own search still counts as
    // running.
    const FTSearchThreadImpl::SearchRunning running;
    for (const int hits : {1, kAtOnce}) {
        Watched watched;
        FTSearchThreadImpl::disposeRetired({nullptr, nullptr, makeResults(hits, &watched)});
        EXPECT_EQ(freed(watched), hits) << hits << " hits";
    }
}

TEST(RunRecordsFreeing, ResultsAPageHoldsStayWhole)
{
    for (const int books : {20, kAtOnce + 1}) {
        Watched watched;
        std::shared_ptr<FTSearchResults> results = makeResults(books, &watched);
        const std::shared_ptr<FTSearchResults> held = results;
        FTSearchThreadImpl::disposeRetired({nullptr, nullptr, std::move(results)});
        FTSearchThreadImpl::waitForRetiredFreed();
        EXPECT_EQ(freed(watched), 0) << books << " books";
        EXPECT_EQ(held->books().size(), std::size_t(books));
        ASSERT_TRUE(held->items());
        EXPECT_EQ(held->items()->items().size(), std::size_t(books));
        EXPECT_EQ(held->findBook(7), held->books()[6]);
    }
}

// Settings that tell which thread freed them.
class FreedOnThread : public FTSearchSettings
{
public:
    explicit FreedOnThread(std::atomic<pid_t>& thread)
        : FTSearchSettings(TarnolixConstants::English)
        , m_thread(thread)
    {
    }
    ~FreedOnThread() override { m_thread = gettid(); }

private:
    std::atomic<pid_t>& m_thread;
};

// Threads that keep one processor busy while they live.
class BusyProcessor
{
public:
    BusyProcessor(int cpu, int threads)
    {
        for (int i = 0; i < threads; ++i) {
            m_threads.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyProcessor()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The freeing thread takes locks the searches take: its queue's, the result
// sets' registry, the allocator's. Starved on a busy processor, it would
// hold one of them for seconds once it lost the processor inside, and the
// next search would wait that long; so it gets its share beside the others.
TEST(RunRecordsFreeing, TheFreeingThreadGetsItsShareOfABusyProcessor)
{
    std::atomic<pid_t> freeing{0};
    {
        Watched watched;
        // Made apart: the arguments' temporaries would hold the settings
        // until the hand-over returns.
        std::shared_ptr<FTSearchResults> results =
            makeResults(kAtOnce + 1, &watched, std::make_shared<FreedOnThread>(freeing));
        FTSearchThreadImpl::disposeRetired({nullptr, nullptr, std::move(results)});
        FTSearchThreadImpl::waitForRetiredFreed();
    }
    ASSERT_NE(freeing.load(), 0);
    ASSERT_NE(freeing.load(), gettid());

    // On one processor with three busy threads: a fair share is a quarter of
    // it, where an idle-priority thread gets a few thousandths.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed))
        ++cpu;
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(freeing, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(freeing, sizeof one, &one), 0);
    constexpr int kBooks = 20000;
    const auto start = std::chrono::steady_clock::now();
    Watched watched;
    int freedInTime = 0;
    {
        const BusyProcessor busy(cpu, 3);
        FTSearchThreadImpl::disposeRetired({nullptr, nullptr, makeResults(kBooks, &watched)});
        while ((freedInTime = freed(watched)) < kBooks
               && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    sched_setaffinity(freeing, sizeof before, &before);
    FTSearchThreadImpl::waitForRetiredFreed();
    EXPECT_EQ(freedInTime, kBooks) << "in " << took.count() << " ms";
}

} // namespace
