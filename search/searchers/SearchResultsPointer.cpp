/*
 * Walks a cursor forwards and backwards through the hits of one full-text or word-by-word result
 * set and turns the hit it reaches into an address. After a step to a hit, m_position is one more
 * than its index, so it is also the index where the forward walk goes on. With m_queueSkipped set,
 * long runs of hidden hits are put into m_pending, which hasNext and the backward walk take into
 * account. hasNext and hasPrevious keep their answers until invalidate, and moves emit changed()
 * so that listeners ask again.
 */
#include "search/searchers/SearchResultsPointer.h"

#include "search/searchers/HiddenSearchResults.h"
#include "search/searchers/SearchRecords.h"
#include "search/searchers/SearchServices.h"

#include <exception>

namespace tarnolix {

namespace {

// A stretch of at least this many hidden hits after a hidden one is stepped
// over in one go.
constexpr std::size_t kSkipRun = 50;

void reportError(const char* where, const QString& text)
{
    qWarning("SearchResultsPointer::%s: %s", where, qUtf8Printable(text));
    if (SearchServices* services = SearchServices::current())
        services->showError(text);
}

} // namespace

SearchResultsPointer::SearchResultsPointer(bool queueSkipped, QObject* parent)
    : QObject(parent)
    , m_queueSkipped(queueSkipped)
{
}

SearchResultsPointer::~SearchResultsPointer() = default;

void SearchResultsPointer::setResults(std::shared_ptr<SearchResults2> results,
                                      std::shared_ptr<HiddenSearchResults> hidden)
{
    // A null pointer casts to null, so missing results also end with an empty container. After
    // this method m_items is not null, and a null m_items tells the other methods that no results
    // are set.
    const auto* books = dynamic_cast<const BooksSearchResults*>(results.get());
    const auto type = results ? results->searchType() : TarnolixConstants::InvalidSearchType;
    if (books && (type == TarnolixConstants::FullText || type == TarnolixConstants::WordByWord)) {
        m_items = books->items() ? books->items() : std::make_shared<SRItemsContainer>();
    } else {
        m_items = std::make_shared<SRItemsContainer>();
        qWarning("FATAL ERROR 0x81741275");
    }
    m_results = std::move(results);
    m_hidden = std::move(hidden);
    m_hasPreviousCached = m_hasPreviousValid = m_hasNextCached = m_hasNextValid = false;
    // Before the first hit: the next step takes index 0.
    m_position = 0;
    m_pending.clear();
    m_pendingIds.clear();
    emit changed();
}

void SearchResultsPointer::clear()
{
    m_results.reset();
    m_items.reset();
    m_hidden.reset();
    m_hasPreviousCached = m_hasPreviousValid = m_hasNextCached = m_hasNextValid = false;
    m_position = kNoItem;
    m_pending.clear();
    m_pendingIds.clear();
    emit changed();
}

// False means only that no results are set. An id that is not found moves the pointer to kNoItem
// and still gives true.
bool SearchResultsPointer::seek(uint32_t itemId)
{
    if (!m_items)
        return false;
    const int index = m_items->indexOf(itemId);
    const auto& items = m_items->items();
    // A found hit gets its index plus one: index 4 gives position 5, so that hit is the current
    // one and the next step takes index 5. The queue is left as it is.
    uint64_t position = kNoItem;
    if (index < 0)
        qWarning("SearchResultsPointer::seek: srItem not found!");
    else if (std::size_t(index) >= items.size())
        qWarning("SearchResultsPointer::seek: Invalid index!");
    else if (!items[std::size_t(index)] || items[std::size_t(index)]->id() != itemId)
        qWarning("SearchResultsPointer::seek: ERROR 0x88752135");
    else
        position = uint64_t(index) + 1;
    if (position != m_position) {
        m_position = position;
        // The answers held were for the old place.
        invalidate();
        emit changed();
    }
    return true;
}

QString SearchResultsPointer::getNextUrl(int tabId)
{
    // nextItem emits nothing itself, so a move is recognised by comparing the position and the
    // queue length with these.
    const uint64_t before = m_position;
    const std::size_t queued = m_pending.size();
    QString url;
    try {
        // nextItem returns hidden hits too when their run is too short to be skipped; the loop
        // drops them. If update throws, the position has already advanced, the address stays empty
        // and changed() is still emitted.
        for (ItemPtr item = nextItem(); item; item = nextItem()) {
            if (!isHidden(*item)) {
                url = item->update(tabId);
                break;
            }
        }
    } catch (const std::exception& e) {
        reportError("getNextUrl", QString::fromUtf8(e.what()));
        url.clear();
    } catch (...) {
        reportError("getNextUrl", QStringLiteral("unknown error"));
        url.clear();
    }
    // The buttons read their state again after a move.
    if (m_position != before || m_pending.size() != queued)
        emit changed();
    return url;
}

QString SearchResultsPointer::getPreviousUrl(int tabId)
{
    try {
        // previousItem emits changed() itself, so nothing is compared here. The pointer has
        // already moved back if update throws.
        if (const ItemPtr item = previousItem())
            return item->update(tabId);
    } catch (const std::exception& e) {
        reportError("getPreviousUrl", QString::fromUtf8(e.what()));
    } catch (...) {
        reportError("getPreviousUrl", QStringLiteral("unknown error"));
    }
    return QString();
}

// Unlike getNextUrl this may return a hidden hit, so a caller that wants visible ones must test
// for it.
SearchResultsPointer::ItemPtr SearchResultsPointer::next()
{
    const uint64_t before = m_position;
    const std::size_t queued = m_pending.size();
    ItemPtr item = nextItem();
    if (m_position != before || m_pending.size() != queued)
        emit changed();
    return item;
}

void SearchResultsPointer::hiddenChanged()
{
    // Both kept answers depend on which hits are hidden. The position and the queue stay, and the
    // queue is tested again at the next step.
    invalidate();
    emit changed();
}

SearchResultsPointer::ItemPtr SearchResultsPointer::nextItem()
{
    if (!m_items)
        return nullptr;
    const auto& items = m_items->items();
    // Without queueing, each hit is returned in turn, hidden or not.
    if (!m_queueSkipped) {
        if (m_position >= items.size())
            return nullptr;
        invalidate();
        return items[std::size_t(m_position++)];
    }

    // A queued hit shown again since, and everything queued before it.
    ItemPtr candidate;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (!isHidden(**it)) {
            candidate = *it;
            m_pending.erase(m_pending.begin(), it + 1);
            m_pendingIds.clear();
            // The answers held counted it.
            invalidate();
            break;
        }
    }
    if (m_position >= items.size())
        return candidate;

    invalidate();
    ItemPtr item = items[std::size_t(m_position++)];
    if (!isHidden(*item))
        return item;

    // m_position is the index of the hit after `item`.
    const std::size_t next = std::size_t(m_position);
    // If the hidden `item` has index 9, `next` is 10 and indexes 10 to 59 must all exist and be
    // hidden. With 59 hits in the list only 49 follow, so `item` is returned as it is.
    if (items.size() - next < kSkipRun)
        return item;
    for (std::size_t i = next; i < next + kSkipRun; ++i) {
        if (!isHidden(*items[i]))
            return item;
    }
    m_pending.push_back(std::move(item));
    m_pendingIds.clear();
    // Continues past the tested stretch to the first visible hit. If 9 to 69 are hidden and 70 is
    // not, 61 hits are queued, 70 is returned and the position becomes 71. If none is visible, the
    // position ends at the list's size with a null result, which callers still see as a move.
    while (m_position < items.size()) {
        ItemPtr following = items[std::size_t(m_position++)];
        if (!isHidden(*following))
            return following;
        m_pending.push_back(std::move(following));
    }
    return nullptr;
}

SearchResultsPointer::ItemPtr SearchResultsPointer::previousItem()
{
    if (!m_items)
        return nullptr;
    fillPendingIds();
    const auto& items = m_items->items();
    // Unsigned, so position 0 wraps to the largest value and the range test below catches it as
    // having no current hit.
    const uint64_t current = m_position - 1;
    if (current >= items.size())
        return nullptr;
    invalidate();
    if (current == 0)
        return nullptr;
    // Starts one before the current hit: from position 5 it tries indexes 3, 2, 1 and 0, and a
    // match at 2 sets position 3. Queued hits are passed over even when visible again. Without a
    // match the position stays.
    for (uint64_t index = current; index-- > 0;) {
        const ItemPtr& item = items[std::size_t(index)];
        if (m_pendingIds.count(item->id()) == 0 && !isHidden(*item)) {
            m_position = index + 1;
            emit changed();
            return item;
        }
    }
    return nullptr;
}

bool SearchResultsPointer::hasNext() const
{
    if (!m_items)
        return false;
    if (m_hasNextValid)
        return m_hasNextCached;
    // The scan may cross a long hidden tail, so its answer is kept. Whatever changes the position,
    // the queue or the hidden hits must call invalidate or reset the flags, or the old answer
    // stays.
    m_hasNextValid = true;
    m_hasNextCached = false;
    for (const ItemPtr& item : m_pending) {
        if (!isHidden(*item)) {
            m_hasNextCached = true;
            return true;
        }
    }
    const auto& items = m_items->items();
    for (uint64_t index = m_position; index < items.size(); ++index) {
        if (!isHidden(*items[std::size_t(index)])) {
            m_hasNextCached = true;
            break;
        }
    }
    return m_hasNextCached;
}

bool SearchResultsPointer::hasPrevious() const
{
    if (!m_items)
        return false;
    if (m_hasPreviousValid)
        return m_hasPreviousCached;
    fillPendingIds();
    m_hasPreviousValid = true;
    m_hasPreviousCached = false;
    const auto& items = m_items->items();
    const uint64_t current = m_position - 1;
    if (current >= items.size())
        return false;
    // The same walk and test as in previousItem, without moving. The two must stay alike, or this
    // would promise a step that previousItem does not make.
    for (uint64_t index = current; index-- > 0;) {
        const ItemPtr& item = items[std::size_t(index)];
        if (m_pendingIds.count(item->id()) == 0 && !isHidden(*item)) {
            m_hasPreviousCached = true;
            break;
        }
    }
    return m_hasPreviousCached;
}

std::vector<uint32_t> SearchResultsPointer::queuedIds() const
{
    std::vector<uint32_t> ids;
    ids.reserve(m_pending.size());
    for (const ItemPtr& item : m_pending)
        ids.push_back(item->id());
    return ids;
}

bool SearchResultsPointer::isHidden(const SRItem& item) const
{
    // Without a hidden set every hit counts as visible.
    if (!m_hidden)
        return false;
    // Hit ids are document numbers and fit; a larger one reads as an id
    // beyond the mask.
    return m_hidden->bitMaskTest(item.id() > uint32_t(INT32_MAX) ? -1 : int32_t(item.id()));
}

void SearchResultsPointer::fillPendingIds() const
{
    // An empty set means not built yet, so code that changes m_pending has to clear the set, or
    // the backward walk would use old ids. With an empty queue the loop has nothing to add.
    if (!m_pendingIds.empty())
        return;
    for (const ItemPtr& item : m_pending)
        m_pendingIds.insert(item->id());
}

void SearchResultsPointer::invalidate() const
{
    m_hasPreviousValid = false;
    m_hasNextValid = false;
}

} // namespace tarnolix
