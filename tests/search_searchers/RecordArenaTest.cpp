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
        for (int i = 0; i < 50000; ++i)
            root->children.push_back(makeRecord(arena.get()));
        EXPECT_GT(arena->largeBlocksUsed(), 1u);
    }
    // The builder is gone; the records are whole and hold their blocks.
    EXPECT_EQ(pool->size(RecordBlock::First), 0u);
    EXPECT_EQ(pool->size(RecordBlock::Large), 0u);
    EXPECT_EQ(root->children.size(), 50000u);
    EXPECT_EQ(root->children.back()->text, root->text);

    std::thread([&root] { root.reset(); }).join();
    const std::size_t returned = pool->size(RecordBlock::Large);
    EXPECT_GT(returned, 1u);
    EXPECT_LE(returned, 8u);
    EXPECT_EQ(pool->size(RecordBlock::First), 1u);

    // The next run takes kept blocks instead of new ones: its first block,
    // then a large one.
    RecordArena::Owner next(RecordArena::create(pool));
    std::vector<std::shared_ptr<Record>> reused{makeRecord(next.get())};
    EXPECT_EQ(pool->size(RecordBlock::First), 0u);
    while (next->blocksUsed() < 2)
        reused.push_back(makeRecord(next.get()));
    EXPECT_EQ(pool->size(RecordBlock::Large), returned - 1);
}

TEST(RecordArena, ThePoolKeepsNoMoreThanItIsToldAndLargeRequestsStayOutOfIt)
{
    const auto pool = std::make_shared<RecordBlockPool>();
    pool->setKeptBlocks(2);
    {
        RecordArena::Owner arena(RecordArena::create(pool));
        // Four of these fit the first block, forty a large one.
        const std::size_t piece = RecordBlock::kFirstSize / 5 / 8 * 8;
        for (int i = 0; i < 4 + 3 * 40; ++i) {
            auto* storage = static_cast<char*>(arena->allocate(piece, 8));
            ASSERT_NE(storage, nullptr);
            // Every byte is writable.
            storage[0] = storage[piece - 1] = 1;
        }
        EXPECT_EQ(arena->blocksUsed(), 4u);
        EXPECT_EQ(arena->largeBlocksUsed(), 3u);
        // A quarter of a first block and more has storage of its own,
        // aligned as asked.
        void* large = arena->allocate(RecordBlock::kFirstSize, 64);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % 64, 0u);
        EXPECT_EQ(arena->blocksUsed(), 4u);
    }
    EXPECT_EQ(pool->size(RecordBlock::Large), 2u);
    EXPECT_EQ(pool->size(RecordBlock::First), 1u);
    // A released search keeps nothing.
    pool->setKeptBlocks(0, false);
    EXPECT_EQ(pool->size(RecordBlock::Large), 0u);
    EXPECT_EQ(pool->size(RecordBlock::First), 0u);
}

TEST(RecordArena, LargeBlocksAreAlignedForHugePages)
{
    for (int i = 0; i < 3; ++i) {
        const RecordBlock block(RecordBlock::Large);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % RecordBlock::kLargeSize, 0u);
        block.data()[0] = block.data()[RecordBlock::kLargeSize - 1] = std::byte{1};
    }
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
