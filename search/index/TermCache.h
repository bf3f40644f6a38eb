#pragma once
// A bounded map from terms to the forms a token filter made of them, kept
// flat: open-addressed slots in one array and every key and value in one
// character pool. A lookup reads a slot and the pool, where a node-based map
// reads a bucket, a node and a string, each a cache miss once the table
// outgrows the cache; and starting afresh frees nothing term by term.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnolix {

class TermCache
{
public:
    // Holds up to `maxTerms` terms; the next insert starts it afresh.
    explicit TermCache(std::size_t maxTerms);

    // The value stored for the `length` characters at `term`: its characters
    // in `value` (valid until the next insert) and its length in
    // `valueLength`; false when the term is not held.
    bool find(const wchar_t* term, std::size_t length, const wchar_t*& value, std::size_t& valueLength) const;

    // Stores a term that find() does not hold.
    void insert(const wchar_t* term, std::size_t length, const wchar_t* value, std::size_t valueLength);

    std::size_t size() const { return m_count; }
    void clear();

private:
    struct Slot
    {
        uint32_t hash = 0;
        // Where the entry starts in the pool, plus one; 0 for a free slot.
        uint32_t start = 0;
    };

    static uint32_t hashOf(const wchar_t* term, std::size_t length);
    std::size_t freeSlot(uint32_t hash) const;
    void grow();

    std::size_t m_maxTerms;
    std::size_t m_count = 0;
    // A power of two in size, empty until the first insert.
    std::vector<Slot> m_slots;
    // Per entry: the key's length, the value's length, the key, the value.
    std::vector<wchar_t> m_pool;
};

} // namespace tarnolix
