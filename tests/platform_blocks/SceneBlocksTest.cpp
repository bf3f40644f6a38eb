#include "platform/SceneBlocks.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using SceneBlocks::kBlockSize;

namespace {

// Called through volatile pointers, so that the compiler keeps every
// allocation and free the tests make.
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;
void* (*volatile reallocate)(void*, std::size_t) = std::realloc;

#define REQUIRE_HELD_BLOCKS(hold)                                                                            \
    if (!SceneBlocks::keepFreed(hold))                                                                       \
    GTEST_SKIP() << "the sanitizers' allocator holds freed memory back itself"

std::uint64_t load(const std::uint64_t* word)
{
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

} // namespace

TEST(SceneBlocks, OnlyTheRenderersBlockSizeIsHeldOnceAsked)
{
    void* before = allocate(kBlockSize);
    EXPECT_FALSE(SceneBlocks::isHeld(before));
    REQUIRE_HELD_BLOCKS(200ms);
    // A block from before goes back where it came from.
    release(before);

    for (const std::size_t size : {std::size_t(1), kBlockSize - 1, kBlockSize + 1, 2 * kBlockSize}) {
        void* other = allocate(size);
        EXPECT_FALSE(SceneBlocks::isHeld(other)) << size;
        release(other);
    }
    void* zeroed = std::calloc(1, kBlockSize);
    EXPECT_FALSE(SceneBlocks::isHeld(zeroed));
    release(zeroed);

    auto* block = static_cast<unsigned char*>(allocate(kBlockSize));
    ASSERT_TRUE(SceneBlocks::isHeld(block));
    EXPECT_GE(malloc_usable_size(block), kBlockSize);
    std::memset(block, 0xab, kBlockSize);
    // Moved out by realloc with its content; the C library's realloc of its
    // own blocks is untouched.
    auto* grown = static_cast<unsigned char*>(reallocate(block, 3 * kBlockSize));
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(SceneBlocks::isHeld(grown));
    EXPECT_EQ(grown[0], 0xab);
    EXPECT_EQ(grown[kBlockSize - 1], 0xab);
    auto* shrunk = static_cast<unsigned char*>(reallocate(grown, kBlockSize));
    EXPECT_EQ(shrunk[kBlockSize - 1], 0xab);
    release(shrunk);
}

TEST(SceneBlocks, AFreedBlockKeepsItsContentAndIsHandedOutAgainOnlyAfterTheHold)
{
    REQUIRE_HELD_BLOCKS(300ms);
    auto* block = static_cast<std::uint64_t*>(allocate(kBlockSize));
    ASSERT_TRUE(SceneBlocks::isHeld(block));
    std::memset(block, 0x5a, kBlockSize);
    release(block);

    // What a walk that began before the free reads from now on: the list as
    // it was (the C library's free writes its own links into a block).
    std::size_t changed = 0;
    for (std::size_t i = 0; i < kBlockSize / sizeof(std::uint64_t); ++i)
        changed += load(block + i) != 0x5a5a5a5a5a5a5a5aULL;
    EXPECT_EQ(changed, 0u);

    std::vector<void*> taken;
    for (int i = 0; i < 20; ++i) {
        taken.push_back(allocate(kBlockSize));
        EXPECT_NE(taken.back(), block) << "handed out again " << i << " allocations after its free";
    }
    for (void* pointer : taken)
        release(pointer);
    taken.clear();

    std::this_thread::sleep_for(400ms);
    // Blocks come back in the order of their frees: this one after those
    // freed before it.
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i) {
        taken.push_back(allocate(kBlockSize));
        back = taken.back() == block;
    }
    EXPECT_TRUE(back);
    for (void* pointer : taken)
        release(pointer);
}

// The renderer's pattern: a thread links lists through its blocks, publishes
// them, frees the blocks and only then forgets the list, while other
// threads walk the lists. A walk must meet the old list (or the zeros of
// pages never written), never another allocation's data; the C library's
// free writes its own links into a block at once, and hands it to the next
// allocation of any thread.
TEST(SceneBlocks, WalksThroughBlocksFreedUnderThemMeetTheOldList)
{
    // No block comes back within the test: what a walk meets is the old
    // list, whatever the threads' timing: at most some 1,200 blocks in the
    // test's 300 ms, well within the allocator's slots.
    REQUIRE_HELD_BLOCKS(5s);
    struct Entry
    {
        std::uint64_t values[32];
        std::uint64_t count;
        Entry* next;
    };
    constexpr std::uint64_t kValue = 0x7a6e6f6c69786e;
    constexpr std::size_t kOffsets[] = {0, 0x100, 0x8000, kBlockSize - 16 - sizeof(Entry)};
    constexpr int kWriters = 2;
    std::atomic<Entry*> heads[kWriters] = {};
    std::atomic<bool> stop{false};
    std::atomic<long> walks{0};
    std::atomic<long> bad{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            while (!stop.load()) {
                void* blocks[4];
                Entry* previous = nullptr;
                Entry* first = nullptr;
                for (int b = 0; b < 4; ++b) {
                    blocks[b] = allocate(kBlockSize);
                    auto* entry = reinterpret_cast<Entry*>(static_cast<char*>(blocks[b]) + kOffsets[b]);
                    for (std::uint64_t& value : entry->values)
                        value = kValue;
                    entry->count = 32;
                    entry->next = nullptr;
                    if (previous)
                        previous->next = entry;
                    else
                        first = entry;
                    previous = entry;
                }
                heads[w].store(first, std::memory_order_release);
                std::this_thread::yield();
                for (void* block : blocks)
                    release(block);
                // Other sizes freed and taken meanwhile, as the rest of a
                // program does.
                release(allocate(4096));
                heads[w].store(nullptr, std::memory_order_release);
                // Some thousands of blocks a second, as a busy window frees.
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                for (auto& head : heads) {
                    for (const Entry* entry = head.load(std::memory_order_acquire); entry;) {
                        const std::uint64_t count = load(&entry->count);
                        if (count != 0 && count != 32) {
                            ++bad;
                            break;
                        }
                        for (std::uint64_t i = 0; i < count; ++i) {
                            const std::uint64_t value = load(&entry->values[i]);
                            bad += value != 0 && value != kValue;
                        }
                        const auto* next =
                            reinterpret_cast<const Entry*>(load(reinterpret_cast<const std::uint64_t*>(&entry->next)));
                        if (next && !SceneBlocks::isHeld(next)) {
                            ++bad;
                            break;
                        }
                        entry = next;
                    }
                    ++walks;
                }
            }
        });
    }
    std::this_thread::sleep_for(300ms);
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GT(walks.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}
