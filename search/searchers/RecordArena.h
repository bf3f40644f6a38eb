#pragma once
// Storage for the records of one search run. A run makes tens of thousands
// of small records that are built together and freed together: they are
// carved from large blocks, and the blocks go back to a pool once the last
// record of the run is gone, so that a later run writes into pages already
// mapped instead of faulting fresh ones in and giving them back.
//
// One thread allocates from an arena (the one building the run's records);
// the records may be dropped on any thread.

#include <atomic>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <vector>

namespace tarnolix {

// The largest of the last few runs' needs: storage kept from run to run
// follows it, so that a large search among small ones finds its storage
// mapped, and a burst of large ones leaves no lasting weight.
class RecentPeak
{
public:
    static constexpr std::size_t kRuns = 8;

    // Notes a run's need; returns the peak of the last kRuns runs.
    std::size_t note(std::size_t need)
    {
        m_needs[m_next] = need;
        m_next = (m_next + 1) % kRuns;
        return peak();
    }
    // The peak of the last kRuns runs noted.
    std::size_t peak() const
    {
        std::size_t peak = 0;
        for (const std::size_t each : m_needs)
            peak = peak > each ? peak : each;
        return peak;
    }
    void clear() { *this = RecentPeak(); }

private:
    std::size_t m_needs[kRuns] = {};
    std::size_t m_next = 0;
};

// A block of record storage. A run's first block is a plain 256 KiB heap
// block, so that the many small runs whose records a tab keeps for long stay
// small; the blocks after it are 2 MiB mappings advised as huge pages: a
// large run faults its storage in a few huge pages instead of thousands of
// small ones, each of which costs a fault far longer than filling its page.
class RecordBlock
{
public:
    enum Kind { First, Large };
    static constexpr std::size_t kFirstSize = std::size_t(256) << 10;
    static constexpr std::size_t kLargeSize = std::size_t(2) << 20;

    RecordBlock() = default;
    // Throws std::bad_alloc when the system has no room.
    explicit RecordBlock(Kind kind);
    RecordBlock(RecordBlock&& other) noexcept;
    RecordBlock& operator=(RecordBlock&& other) noexcept;
    ~RecordBlock();

    Kind kind() const { return m_kind; }
    std::byte* data() const { return m_data; }
    std::size_t size() const { return m_kind == First ? kFirstSize : kLargeSize; }

private:
    void free() noexcept;

    std::byte* m_data = nullptr;
    Kind m_kind = First;
};

class RecordBlockPool
{
public:
    // The first blocks it keeps: one for the run being built and one for
    // the run before, which may still be being freed.
    static constexpr std::size_t kKeptFirstBlocks = 2;

    RecordBlockPool() = default;
    RecordBlockPool(const RecordBlockPool&) = delete;
    RecordBlockPool& operator=(const RecordBlockPool&) = delete;

    // A block of that kind: a kept one, else a new one.
    RecordBlock take(RecordBlock::Kind kind);
    // Keeps the blocks up to its limits and frees the rest; `blocks` is left
    // empty. Any thread.
    void give(std::vector<RecordBlock>& blocks);
    // How many large blocks it keeps from now on, and whether it keeps first
    // blocks (kKeptFirstBlocks); returns those above, for the caller to free
    // where it will (dropped at once, they go at once).
    std::vector<RecordBlock> setKeptBlocks(std::size_t largeBlocks, bool firstBlocks = true);
    // The blocks of each kind it holds now.
    std::size_t size(RecordBlock::Kind kind) const;

private:
    mutable std::mutex m_mutex;
    // Indexed by RecordBlock::Kind.
    std::vector<RecordBlock> m_kept[2];
    std::size_t m_limit[2] = {kKeptFirstBlocks, 0};
};

class RecordArena final : public std::pmr::memory_resource
{
public:
    // The new arena holds one reference, its builder's.
    static RecordArena* create(std::shared_ptr<RecordBlockPool> pool);

    void retain() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the arena, its pool's blocks going back to it.
    void release() noexcept;
    // Pool blocks in use (the first one included); requests too large for a
    // first block's quarter have storage of their own and do not count.
    std::size_t blocksUsed() const { return m_blocks.size(); }
    std::size_t largeBlocksUsed() const { return m_blocks.empty() ? 0 : m_blocks.size() - 1; }

    // A builder's reference, released when it goes.
    struct Releaser
    {
        void operator()(RecordArena* arena) const noexcept { arena->release(); }
    };
    using Owner = std::unique_ptr<RecordArena, Releaser>;

private:
    explicit RecordArena(std::shared_ptr<RecordBlockPool> pool);
    ~RecordArena() override;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    // Storage goes with the arena.
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    const std::shared_ptr<RecordBlockPool> m_pool;
    std::atomic<std::size_t> m_references{1};
    std::vector<RecordBlock> m_blocks;
    std::vector<std::unique_ptr<std::byte[]>> m_large;
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;
};

// For std::allocate_shared: each record so made holds a reference to its
// arena, dropped when its storage is given back.
template <class T>
struct RecordAllocator
{
    using value_type = T;

    explicit RecordAllocator(RecordArena* memory) noexcept
        : arena(memory)
    {
    }
    template <class U>
    RecordAllocator(const RecordAllocator<U>& other) noexcept
        : arena(other.arena)
    {
    }

    T* allocate(std::size_t n)
    {
        void* storage = arena->allocate(n * sizeof(T), alignof(T));
        arena->retain();
        return static_cast<T*>(storage);
    }
    void deallocate(T*, std::size_t) noexcept { arena->release(); }

    template <class U>
    bool operator==(const RecordAllocator<U>& other) const noexcept
    {
        return arena == other.arena;
    }
    template <class U>
    bool operator!=(const RecordAllocator<U>& other) const noexcept
    {
        return arena != other.arena;
    }

    RecordArena* arena;
};

} // namespace tarnolix
