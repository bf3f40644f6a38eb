// The storage of a run's records: blocks that outlive the builder while any
// record holds them, and come back to the pool for the next run.
#include "search/searchers/RecordArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace tarnolix;

namespace {

struct Record
{
    explicit Record(std::pmr::memory_resource* memory)
        : children(memory)
    {
    }
    std::pmr::vector<std::shared_ptr<Record>> children;
    std::string text = "a text too long for the string's own buffer";
};

std::shared_ptr<Record> makeRecord(RecordArena* arena)
{
    return std::allocate_shared<Record>(RecordAllocator<Record>(arena), arena);
}

TEST(RecordArena, RecordsOutliveTheBuilderAndGiveTheirBlocksBackFromAnyThread)
{
    const auto pool = std::make_shared<RecordBlockPool>();
    pool->setKeptBlocks(8);
    std::shared_ptr<Record> root;
    {
        RecordArena::Owner arena(RecordArena::create(pool));
        root = makeRecord(arena.get());
        for (int i = 0; i < 5000; ++i)
            root->children.push_back(makeRecord(arena.get()));
        EXPECT_GT(arena->blocksUsed(), 1u);
    }
    // The builder is gone; the records are whole and hold their blocks.
    EXPECT_EQ(pool->size(), 0u);
    EXPECT_EQ(root->children.size(), 5000u);
    EXPECT_EQ(root->children.back()->text, root->text);

    std::thread([&root] { root.reset(); }).join();
    const std::size_t returned = pool->size();
    EXPECT_GT(returned, 1u);
    EXPECT_LE(returned, 8u);

    // The next run takes a kept block instead of a new one.
    RecordArena::Owner next(RecordArena::create(pool));
    const std::shared_ptr<Record> reused = makeRecord(next.get());
    EXPECT_EQ(pool->size(), returned - 1);
}

TEST(RecordArena, ThePoolKeepsNoMoreThanItIsToldAndLargeRequestsStayOutOfIt)
{
    const auto pool = std::make_shared<RecordBlockPool>();
    pool->setKeptBlocks(2);
    {
        RecordArena::Owner arena(RecordArena::create(pool));
        // Four of these fit a block.
        for (int i = 0; i < 12; ++i)
            EXPECT_NE(arena->allocate(RecordBlockPool::kBlockSize / 5, 8), nullptr);
        EXPECT_EQ(arena->blocksUsed(), 3u);
        // A quarter of a block and more has storage of its own, aligned as
        // asked.
        void* large = arena->allocate(RecordBlockPool::kBlockSize, 64);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % 64, 0u);
        EXPECT_EQ(arena->blocksUsed(), 3u);
    }
    EXPECT_EQ(pool->size(), 2u);
    pool->setKeptBlocks(0);
    EXPECT_EQ(pool->size(), 0u);
}

TEST(RecordArena, RecentPeakIsTheLargestOfTheLastRuns)
{
    RecentPeak peak;
    EXPECT_EQ(peak.note(40), 40u);
    EXPECT_EQ(peak.note(3), 40u);
    for (std::size_t i = 2; i < RecentPeak::kRuns; ++i)
        EXPECT_EQ(peak.note(5), 40u);
    // The large run is now more than kRuns runs ago.
    EXPECT_EQ(peak.note(5), 5u);
    peak.clear();
    EXPECT_EQ(peak.note(1), 1u);
}

} // namespace
