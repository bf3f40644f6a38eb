#include "search/searchers/RecordArena.h"

#include <cstdint>
#include <utility>

namespace tarnolix {

// RecordBlockPool -------------------------------------------------------------

std::unique_ptr<std::byte[]> RecordBlockPool::take()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_blocks.empty()) {
            std::unique_ptr<std::byte[]> block = std::move(m_blocks.back());
            m_blocks.pop_back();
            return block;
        }
    }
    return std::unique_ptr<std::byte[]>(new std::byte[kBlockSize]);
}

void RecordBlockPool::give(std::vector<std::unique_ptr<std::byte[]>>& blocks)
{
    std::vector<std::unique_ptr<std::byte[]>> surplus;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& block : blocks) {
            if (m_blocks.size() < m_kept)
                m_blocks.push_back(std::move(block));
            else
                surplus.push_back(std::move(block));
        }
    }
    blocks.clear();
    // Freed outside the lock.
}

void RecordBlockPool::setKeptBlocks(std::size_t blocks)
{
    std::vector<std::unique_ptr<std::byte[]>> surplus;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_kept = blocks;
        while (m_blocks.size() > m_kept) {
            surplus.push_back(std::move(m_blocks.back()));
            m_blocks.pop_back();
        }
    }
}

std::size_t RecordBlockPool::keptBlocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept;
}

std::size_t RecordBlockPool::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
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
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void* RecordArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    // A request that would waste much of a block gets storage of its own.
    if (bytes + alignment > RecordBlockPool::kBlockSize / 4) {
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
    m_blocks.push_back(m_pool->take());
    m_next = m_blocks.back().get();
    m_end = m_next + RecordBlockPool::kBlockSize;
    return place();
}

} // namespace tarnolix
