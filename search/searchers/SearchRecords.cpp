/*
 * Implements what a search leaves behind: the status of the run, the registered result set, and
 * its tree of books, sections and hits, with a hash table that finds a hit by id. registerResults
 * ties a result set and its status to one id, which SRItem::update writes into the hit's address,
 * so registration has to come before addresses are made. Database rows and addresses are read on
 * first use and then kept. A hit finds its section, and a section its book, through weak pointers,
 * so the parents must still be alive when an address or a book row is asked for.
 */
#include "search/searchers/SearchRecords.h"

#include "core/Exception.h"
#include "database/DatabasePool.h"
#include "database/ItemPathBuilder.h"
#include "database/TarnolixDB.h"
#include "search/index/ActiveLibraryKey.h"
#include "urls/UrlCreatorImpl.h"

#include <QtDebug>

#include <array>
#include <functional>
#include <mutex>
#include <utility>

namespace tarnolix {

namespace {

// The live result sets by id. Ids only grow, so one marks one result set for
// the life of the process.
class SearchResultsManager
{
public:
    static SearchResultsManager& instance()
    {
        static SearchResultsManager manager;
        return manager;
    }

    int insert(const std::shared_ptr<SearchResults2>& results)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Incremented first, so ids start at 1 and 0 is left to mean not registered.
        const int id = ++m_counter;
        m_results[id] = results;
        return id;
    }

    void erase(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A result set that was never registered still has id 0, which insert does not hand out,
        // so its destructor ends in this warning and removes nothing.
        if (m_results.erase(id) == 0)
            qWarning("SearchResultsManager::erase: Object not found");
    }

private:
    std::mutex m_mutex;
    int m_counter = 0;
    // Weak, so the registry does not keep a result set alive; the destructor of the set removes
    // its entry.
    std::map<int, std::weak_ptr<SearchResults2>> m_results;
};

// The lazy caches of a result tree are filled by whichever thread reads
// first (page jobs and the GUI). A few striped mutexes guard them; none is
// held while the library is read, and none is taken while another is held.
std::mutex& cacheMutex(const void* record)
{
    static std::array<std::mutex, 31> mutexes;
    // The divisor is odd, so addresses that are all multiples of 16 still reach every stripe where
    // the hash is the address itself. Two records may share a stripe, which costs only waiting.
    return mutexes[std::hash<const void*>()(record) % mutexes.size()];
}

// Reads `cache` once: a load that throws leaves it empty for the next try.
// Two first readers may both load; the first to finish is kept.
template <typename T, typename Load>
std::shared_ptr<T> cached(const void* record, std::shared_ptr<T>& cache, Load load)
{
    std::mutex& mutex = cacheMutex(record);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (cache)
            return cache;
    }
    std::shared_ptr<T> loaded = load();
    std::lock_guard<std::mutex> lock(mutex);
    // Tested again because another thread may have filled the cache during the load. A load that
    // returns null leaves it empty, so the next call reads again.
    if (!cache)
        cache = std::move(loaded);
    return cache;
}

TarnolixConstants::Language languageOf(const SearchStatus& status)
{
    if (!status.settings())
        throw Exception("Search status without settings");
    return status.settings()->language();
}

bool keepsLibraryKey(const SearchSettingsConstPtr& settings)
{
    return settings
        && (settings->searchType() == TarnolixConstants::FullText
            || settings->searchType() == TarnolixConstants::WordByWord);
}

} // namespace

// SearchStatus ----------------------------------------------------------------

SearchStatus::SearchStatus(SearchSettingsConstPtr settings)
    : m_settings(std::move(settings))
{
    // Tests the member, not the parameter, which has been moved from by now.
    if (keepsLibraryKey(m_settings))
        m_activeLibraryKey = activeLibraryCacheKey(currentDatabase()->sqlDatabase());
}

SearchStatus::SearchStatus(SearchSettingsConstPtr settings, QByteArray activeLibraryKey)
    : m_settings(std::move(settings))
    , m_activeLibraryKey(std::move(activeLibraryKey))
{
}

SearchStatus::~SearchStatus() = default;

bool SearchStatus::checkState() const
{
    if (!m_settings)
        return false;
    if (!keepsLibraryKey(m_settings))
        return true;
    // The key is read anew at each call, on the calling thread's connection. Without the first
    // test two empty keys would compare equal and pass.
    return !m_activeLibraryKey.isEmpty()
        && m_activeLibraryKey == activeLibraryCacheKey(currentDatabase()->sqlDatabase());
}

// SearchResults2 --------------------------------------------------------------

SearchResults2::~SearchResults2()
{
    SearchResultsManager::instance().erase(m_id);
}

// `results` must not be null, while `status` may be.
void SearchResults2::registerResults(const std::shared_ptr<SearchResults2>& results,
                                     const std::shared_ptr<SearchStatus>& status)
{
    const int id = SearchResultsManager::instance().insert(results);
    results->m_id = id;
    results->m_status = status;
    if (status)
        status->m_resultsId = id;
}

// BooksSearchResults ----------------------------------------------------------

BooksSearchResults::BooksSearchResults()
    : m_booksById(8)
{
}

std::shared_ptr<SRBook> BooksSearchResults::findBook(unsigned bookId) const
{
    const auto found = m_booksById.find(bookId);
    return found != m_booksById.end() ? found->second : nullptr;
}

void BooksSearchResults::setBooks(BookList&& books, BookMap&& booksById, std::shared_ptr<SRItemsContainer> items)
{
    m_books = std::move(books);
    m_booksById = std::move(booksById);
    m_items = std::move(items);
}

// Copies the list and the map but shares the books and the hit container. While the caller keeps
// its pointer to that container, takeItems does not count as its only holder and returns nothing.
void BooksSearchResults::setBooks(const BookList& books, const BookMap& booksById,
                                  const std::shared_ptr<SRItemsContainer>& items)
{
    m_books = books;
    m_booksById = booksById;
    m_items = items;
}

std::vector<std::shared_ptr<SRItem>> BooksSearchResults::takeItems()
{
    std::vector<std::shared_ptr<SRItem>> items;
    // The hits are moved out of the container itself, so another holder would see its list become
    // empty; when there is one, only the reference is dropped.
    if (m_items && m_items.use_count() == 1)
        items = m_items->takeItems();
    m_items.reset();
    return items;
}

BooksSearchResults::BookList BooksSearchResults::takeBooks()
{
    // The map owns the books too, so it has to go first, or they would live on after the caller
    // frees the list. The swap also releases the buckets, which clear() may keep.
    BookMap().swap(m_booksById);
    return std::exchange(m_books, {});
}

// SRBook ----------------------------------------------------------------------

SRBook::SRBook(std::shared_ptr<SearchStatus> status, unsigned bookId)
    : m_status(std::move(status))
    , m_bookId(bookId)
{
}

SRBook::~SRBook() = default;

// Needs a non-null status; languageOf throws when that status has no settings.
std::shared_ptr<BookInfo> SRBook::bookInfo()
{
    return cached(this, m_bookInfo,
                  [this] { return currentDatabase()->selectBookInfo(int(m_bookId), languageOf(*m_status)); });
}

void SRBook::addSection(std::shared_ptr<SRSection> section)
{
    // Catches up on sections that addNewSection put in without indexing. After three of those the
    // loop enters positions 0, 1 and 2, and the new section is then tried at position 3.
    for (; m_indexedSections < m_sections.size(); ++m_indexedSections)
        m_sectionsByCode.emplace(m_sections[m_indexedSections]->code(), m_indexedSections);
    // The position entered is the one push_back is about to fill. For a code already present
    // emplace changes nothing, so the list and the counter grow only together.
    if (m_sectionsByCode.emplace(section->code(), m_sections.size()).second) {
        m_sections.push_back(std::move(section));
        ++m_indexedSections;
    }
}

// SRSection -------------------------------------------------------------------

SRSection::SRSection(const std::shared_ptr<SRBook>& book, const QString& code)
    : m_status(book->status())
    , m_book(book)
    , m_code(code)
{
}

SRSection::~SRSection() = default;

std::shared_ptr<SRBook> SRSection::book() const
{
    // This constructor throws for an expired pointer, where weak_ptr::lock would give null.
    return std::shared_ptr<SRBook>(m_book);
}

std::shared_ptr<BookInfo> SRSection::bookInfo() const
{
    return book()->bookInfo();
}

std::shared_ptr<BookSection> SRSection::bookSection()
{
    return cached(this, m_bookSection,
                  [this] { return currentDatabase()->selectBookSection(m_code, languageOf(*m_status)).first; });
}

std::shared_ptr<BookPart> SRSection::bookPart()
{
    // The part's cache is another object than the section's: its own stripe.
    return cached(&m_bookPart, m_bookPart,
                  [this] { return currentDatabase()->selectBookPart(m_code, languageOf(*m_status)); });
}

// Replaces whatever is cached, and bookSection() then returns it without a read. Setting null
// makes the next bookSection() read the row.
void SRSection::setBookSection(std::shared_ptr<BookSection> bookSection)
{
    std::lock_guard<std::mutex> lock(cacheMutex(this));
    m_bookSection = std::move(bookSection);
}

std::shared_ptr<BookSection> SRSection::cachedBookSection() const
{
    std::lock_guard<std::mutex> lock(cacheMutex(this));
    return m_bookSection;
}

// SRItem ----------------------------------------------------------------------

SRItem::SRItem(unsigned id, std::weak_ptr<SRSection> section, double score)
    : m_id(id)
    , m_section(std::move(section))
    , m_score(score)
{
}

SRItem::~SRItem() = default;

std::shared_ptr<SRSection> SRItem::section() const
{
    return std::shared_ptr<SRSection>(m_section);
}

// Builds the path outside the lock and makes the text for the tab under it. Two threads may both
// build; the later one finds the work done and drops its own.
QString SRItem::update(int tabId)
{
    std::mutex& mutex = cacheMutex(this);
    // A creator that reports itself empty, or an empty readable path, counts as not built, so a
    // later update tries again.
    const auto built = [this] { return m_urlCreator && !m_urlCreator->isEmpty() && !m_readablePath.isEmpty(); };
    // Call only with the mutex held and m_urlCreator set, as it writes m_url. One text is kept at
    // a time: calls for tabs 3, 3 and 4 make it twice. The empty test is needed for tab 0, which a
    // new address already carries before any text exists.
    const auto forTab = [this, tabId] {
        if (m_urlCreator->tabId() != tabId || m_url.isEmpty()) {
            m_urlCreator->setTabId(tabId);
            m_url = m_urlCreator->toString();
        }
        return m_url;
    };
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (built())
            return forTab();
    }

    // The local pointer keeps the section alive through the database reads below.
    const std::shared_ptr<SRSection> owner = section();
    const TarnolixConstants::Language language = languageOf(*owner->status());
    TarnolixDB& db = *currentDatabase();
    UrlCreatorImpl address;
    address.setSearchId(owner->status()->resultsId());
    address.setTabId(0);
    address.tryCreateSectionResultPath(db, language, owner->code(), int(m_id));
    QString readable = toReadablePath(db, language, address.itemPathItems());

    std::lock_guard<std::mutex> lock(mutex);
    if (!built()) {
        m_urlCreator = std::make_unique<UrlCreatorImpl>(std::move(address));
        m_readablePath = std::move(readable);
    }
    return forTab();
}

QString SRItem::url() const
{
    // The copy is made under the lock because update may replace the text on another thread.
    std::lock_guard<std::mutex> lock(cacheMutex(this));
    return m_url;
}

QString SRItem::readablePath() const
{
    std::lock_guard<std::mutex> lock(cacheMutex(this));
    return m_readablePath;
}

// SRItemsContainer ------------------------------------------------------------

SRItemsContainer::SRItemsContainer(std::size_t capacity)
{
    m_items.reserve(capacity);
    growSlots(capacity);
}

SRItemsContainer::SRItemsContainer(std::vector<std::shared_ptr<SRItem>>&& items)
    : m_items(std::move(items))
{
    // Sized for all hits at once, so index() does not have to rebuild the table on the way. Hits
    // are indexed in list order, which lets the first of a repeated id win.
    growSlots(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i)
        index(m_items[i]->id(), int(i));
}

std::size_t SRItemsContainer::slotOf(unsigned id) const
{
    // Ids are document numbers, often consecutive: Fibonacci hashing
    // spreads them over the table.
    const std::size_t mask = m_slots.size() - 1;
    // In a table of 16 slots the mask is 15, and ids 1, 2 and 3 start at slots 9, 2 and 12. The
    // mask works only because the size is a power of two.
    std::size_t slot = std::size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    // Ends because at least half of the slots are empty; with a full table and an unknown id it
    // would run forever.
    while (m_slots[slot].position >= 0 && m_slots[slot].id != id)
        slot = (slot + 1) & mask;
    return slot;
}

void SRItemsContainer::growSlots(std::size_t items)
{
    // At most half full.
    std::size_t size = 16;
    // 8 items fit in 16 slots, while 20 items need 40 and get 64.
    while (size < 2 * items)
        size *= 2;
    if (size <= m_slots.size())
        return;
    std::vector<Slot> old(size, Slot{0, -1});
    // Swapped before the entries are put back, because slotOf searches m_slots and takes its mask
    // from the new size. Positions in m_items do not change.
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (slot.position >= 0)
            m_slots[slotOf(slot.id)] = slot;
    }
}

void SRItemsContainer::index(unsigned id, int position)
{
    // Must precede slotOf, which cannot work on an empty table: the first hit of a default-made
    // container creates 16 slots. With 8 ids in 16 slots the ninth gives 18 > 16, and the table
    // grows to 32.
    if (2 * (m_indexed + 1) > m_slots.size())
        growSlots(m_indexed + 1);
    Slot& slot = m_slots[slotOf(id)];
    if (slot.position >= 0)
        return;
    slot = Slot{id, position};
    ++m_indexed;
}

std::vector<std::shared_ptr<SRItem>> SRItemsContainer::takeItems()
{
    std::vector<Slot>().swap(m_slots);
    // Reset along with the slots, so that a later append starts a new table with a right count.
    m_indexed = 0;
    return std::exchange(m_items, {});
}

void SRItemsContainer::append(std::shared_ptr<SRItem> item)
{
    // Indexed before the push, while the size is still the position the hit will get.
    index(item->id(), int(m_items.size()));
    m_items.push_back(std::move(item));
}

std::shared_ptr<SRItem> SRItemsContainer::find(unsigned id) const
{
    const int position = indexOf(id);
    return position >= 0 ? m_items[std::size_t(position)] : nullptr;
}

int SRItemsContainer::indexOf(unsigned id) const
{
    // Without slots the mask in slotOf would wrap to the largest value and the probe would read
    // outside the array.
    if (m_slots.empty())
        return -1;
    // For an unknown id the probe stops at an empty slot, whose position of -1 is the answer.
    return m_slots[slotOf(id)].position;
}

} // namespace tarnolix
