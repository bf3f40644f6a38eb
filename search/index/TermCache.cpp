/*
 * Remembers what a filter made of each term, so that repeated words need no second computation. A
 * hash picks a slot, linear probing settles collisions, and the slot points to the entry in the
 * pool. Single entries are never removed; a full cache is emptied whole.
 */
#include "search/index/TermCache.h"

#include <algorithm>
#include <cwchar>

namespace tarnolix {

TermCache::TermCache(std::size_t maxTerms) : m_maxTerms(std::max<std::size_t>(1, maxTerms)) {}

uint32_t TermCache::hashOf(const wchar_t* term, std::size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    for (std::size_t i = 0; i < length; ++i)
        h = (h ^ uint32_t(term[i])) * 0x100000001B3ull;
    // The slot index uses the low bits only, so the high ones are folded down into them.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return uint32_t(h);
}

bool TermCache::find(const wchar_t* term, std::size_t length, const wchar_t*& value, std::size_t& valueLength) const
{
    // The slot array may still be empty, and its mask would then be meaningless.
    if (m_count == 0)
        return false;
    const uint32_t hash = hashOf(term, length);
    const std::size_t mask = m_slots.size() - 1;
    // Ends because at least half the slots are free.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.start == 0)
            return false;
        if (slot.hash != hash)
            continue;
        const wchar_t* entry = m_pool.data() + (slot.start - 1);
        if (std::size_t(entry[0]) != length || std::wmemcmp(entry + 2, term, length) != 0)
            continue;
        valueLength = std::size_t(entry[1]);
        value = entry + 2 + length;
        return true;
    }
}

// Duplicates are not looked for. Neither pointer may point into the pool, which can move as it
// grows.
void TermCache::insert(const wchar_t* term, std::size_t length, const wchar_t* value, std::size_t valueLength)
{
    if (m_count >= m_maxTerms)
        clear();
    // A Lucene term is far below these bounds; a longer one is not kept.
    if (length > 0xFFFF || valueLength > 0xFFFF || m_pool.size() + 2 + length + valueLength >= 0xFFFFFFFFu)
        return;
    // At most half full, so that probes stay short; grown as it fills, for
    // the chains that see a few words only.
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    const uint32_t hash = hashOf(term, length);
    Slot& slot = m_slots[freeSlot(hash)];
    slot.hash = hash;
    slot.start = uint32_t(m_pool.size() + 1);
    m_pool.push_back(wchar_t(length));
    m_pool.push_back(wchar_t(valueLength));
    m_pool.insert(m_pool.end(), term, term + length);
    m_pool.insert(m_pool.end(), value, value + valueLength);
    ++m_count;
}

std::size_t TermCache::freeSlot(uint32_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i].start != 0)
        i = (i + 1) & mask;
    return i;
}

void TermCache::grow()
{
    std::vector<Slot> old(std::max<std::size_t>(16, 2 * m_slots.size()));
    old.swap(m_slots);
    // Positions depend on the mask, so slots are placed anew by their stored hash; the pool stays
    // untouched.
    for (const Slot& slot : old) {
        if (slot.start != 0)
            m_slots[freeSlot(slot.hash)] = slot;
    }
}

void TermCache::clear()
{
    // Both arrays keep their memory for the next filling.
    std::fill(m_slots.begin(), m_slots.end(), Slot());
    m_pool.clear();
    m_count = 0;
}

} // namespace tarnolix
