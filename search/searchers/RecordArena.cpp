/*
 * Hands out record memory by moving a pointer forward through large blocks, and takes it back only
 * as a whole. An arena draws its blocks from a shared pool, carves records from the newest one,
 * and gives all the blocks back in its destructor, which the last release runs. The pool's mutex
 * guards its lists and limits; the arena's own allocation state has no lock, only its reference
 * count is atomic. Blocks are handed over by move, so each has one owner at a time.
 */
#include "search/searchers/RecordArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace tarnolix {

// RecordBlock -----------------------------------------------------------------

RecordBlock::RecordBlock(Kind kind)
    : m_kind(kind)
{
    if (kind == First) {
        m_data = new std::byte[kFirstSize];
        return;
    }
    // Mapped twice the size and trimmed to a huge page's alignment: only an
    // aligned range can be backed by huge pages.
    const std::size_t mapped = 2 * kLargeSize;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to a multiple of 2 MiB. With the mapping at 5 MiB, start is 6 MiB: 1 MiB is
    // unmapped before it and 1 MiB after 8 MiB. A base already aligned gives up the whole second
    // half.
    const std::uintptr_t start = (base + kLargeSize - 1) / kLargeSize * kLargeSize;
    if (start != base)
        munmap(raw, start - base);
    if (const std::size_t tail = base + mapped - (start + kLargeSize))
        munmap(reinterpret_cast<void*>(start + kLargeSize), tail);
    // Without huge pages the block is still whole, in small pages.
    madvise(reinterpret_cast<void*>(start), kLargeSize, MADV_HUGEPAGE);
    m_data = reinterpret_cast<std::byte*>(start);
}

RecordBlock::RecordBlock(RecordBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_kind(other.m_kind)
{
}

RecordBlock& RecordBlock::operator=(RecordBlock&& other) noexcept
{
    // Without this test a self-move would free the block and then keep a null pointer.
    if (this != &other) {
        free();
        m_data = std::exchange(other.m_data, nullptr);
        // The kind must travel with the pointer, since it decides between delete[] and munmap.
        m_kind = other.m_kind;
    }
    return *this;
}

RecordBlock::~RecordBlock()
{
    free();
}

void RecordBlock::free() noexcept
{
    if (!m_data)
        return;
    if (m_kind == First)
        delete[] m_data;
    else
        munmap(m_data, kLargeSize);
    m_data = nullptr;
}

// RecordBlockPool -------------------------------------------------------------

RecordBlock RecordBlockPool::take(RecordBlock::Kind kind)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<RecordBlock>& kept = m_kept[kind];
        if (!kept.empty()) {
            RecordBlock block = std::move(kept.back());
            // The entry was moved from and holds null, so removing it frees nothing.
            kept.pop_back();
            return block;
        }
    }
    // Made after the lock is dropped, so a slow mapping holds up no other thread.
    return RecordBlock(kind);
}

void RecordBlockPool::give(std::vector<RecordBlock>& blocks)
{
    std::vector<RecordBlock> surplus;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& block : blocks) {
            std::vector<RecordBlock>& kept = m_kept[block.kind()];
            (kept.size() < m_limit[block.kind()] ? kept : surplus).push_back(std::move(block));
        }
    }
    blocks.clear();
    // Freed outside the lock.
}

std::vector<RecordBlock> RecordBlockPool::setKeptBlocks(std::size_t largeBlocks, bool firstBlocks)
{
    std::vector<RecordBlock> surplus;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit[RecordBlock::First] = firstBlocks ? kKeptFirstBlocks : 0;
    m_limit[RecordBlock::Large] = largeBlocks;
    for (const RecordBlock::Kind kind : {RecordBlock::First, RecordBlock::Large}) {
        std::vector<RecordBlock>& kept = m_kept[kind];
        // A lower limit takes effect at once: with five blocks kept and a limit of three, two move
        // to the surplus. A higher one fetches nothing.
        while (kept.size() > m_limit[kind]) {
            surplus.push_back(std::move(kept.back()));
            kept.pop_back();
        }
    }
    return surplus;
}

std::size_t RecordBlockPool::size(RecordBlock::Kind kind) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept[kind].size();
}

// RecordArena -----------------------------------------------------------------

RecordArena* RecordArena::create(std::shared_ptr<RecordBlockPool> pool)
{
    return new RecordArena(std::move(pool));
}

RecordArena::RecordArena(std::shared_ptr<RecordBlockPool> pool)
    : m_pool(std::move(pool))
{
}

RecordArena::~RecordArena()
{
    m_pool->give(m_blocks);
}

void RecordArena::release() noexcept
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier work on the records visible before
    // the deletion.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void* RecordArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    // A request that would waste much of a block gets storage of its own.
    if (bytes + alignment > RecordBlock::kFirstSize / 4) {
        // The extra bytes leave room for rounding up: a base of 1040 aligned to 64 gives 1088,
        // skipping 48. The current block stays in use for later small records.
        const std::size_t size = bytes + alignment;
        m_large.emplace_back(new std::byte[size]);
        const auto base = reinterpret_cast<std::uintptr_t>(m_large.back().get());
        return reinterpret_cast<void*>((base + alignment - 1) / alignment * alignment);
    }
    auto place = [&]() -> std::byte* {
        const auto next = reinterpret_cast<std::uintptr_t>(m_next);
        const std::uintptr_t start = (next + alignment - 1) / alignment * alignment;
        if (!m_next || start + bytes > reinterpret_cast<std::uintptr_t>(m_end))
            return nullptr;
        m_next = reinterpret_cast<std::byte*>(start + bytes);
        return reinterpret_cast<std::byte*>(start);
    };
    if (std::byte* storage = place())
        return storage;
    // The old block's remaining bytes go unused. If take throws, the arena's pointers are still
    // unchanged.
    m_blocks.push_back(m_pool->take(m_blocks.empty() ? RecordBlock::First : RecordBlock::Large));
    m_next = m_blocks.back().data();
    m_end = m_next + m_blocks.back().size();
    // This always fits: size and alignment together are at most 64 KiB here, and the smallest
    // block has 256 KiB.
    return place();
}

} // namespace tarnolix
