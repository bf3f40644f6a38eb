// The worker's records of a run: its hits turned into books, sections,
// entities and items, their occurrences counted and the whole sorted in the
// settings' order (the run itself is in FTSearchThread.cpp).

#include "search/searchers/FTSearchThread.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "core/SectionsCatalogPositions.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/WideText.h"
#include "search/query/ResultCollector.h"
#include "search/searchers/NameMatches.h"

#include <LuceneHeaders.h>
#include <ReaderUtil.h>

#include <algorithm>
#include <deque>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarnolix {

namespace {

constexpr int32_t kRecordsPostingsBatch = 1024;
// After every recorded catalogue position, and a book without sections after
// those.
constexpr int64_t kNoSectionPosition = int64_t(SectionsCatalogPositions::kUnknownPosition) + 1;

constexpr std::size_t kScratchBlock = std::size_t(64) << 10;

} // namespace

// What the tables find is a place in the records (a section in its book's
// list, an entity in its section's), never an owner: nothing in them needs
// a destructor, so the arena's rewind drops them.
struct FTSearchThreadImpl::ScratchTables
{
    struct SectionPlace
    {
        SRBook* book;
        std::size_t index;
    };
    static_assert(std::is_trivially_destructible_v<SectionPlace>);

    // An entity of a section, by the section's record and the entity's "ei".
    struct EntityKey
    {
        const FTSRSection* section;
        unsigned long long index;

        bool operator==(const EntityKey& other) const { return section == other.section && index == other.index; }
    };

    struct EntityKeyHash
    {
        std::size_t operator()(const EntityKey& key) const
        {
            return std::hash<const void*>()(key.section) ^ (std::hash<unsigned long long>()(key.index) * 0x9E3779B97F4A7C15ull);
        }
    };

    ScratchTables(std::pmr::memory_resource* memory, std::size_t sectionCodes)
        : sections(sectionCodes, SectionPlace{nullptr, 0}, memory)
        , entities(memory)
    {
    }

    // By the collector's number of the section code; no book yet for a code
    // not met.
    std::pmr::vector<SectionPlace> sections;
    std::pmr::unordered_map<EntityKey, std::size_t, EntityKeyHash> entities;
    // The code of the current section.
    uint32_t code = 0;
};

void* FTSearchThreadImpl::ScratchArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    while (true) {
        if (m_block < m_blocks.size()) {
            Block& block = m_blocks[m_block];
            const std::size_t start = (m_offset + alignment - 1) / alignment * alignment;
            if (start <= block.size && bytes <= block.size - start) {
                m_offset = start + bytes;
                return block.data.get() + start;
            }
            // A block too small for the request stays for later runs; the
            // new one goes in front of it.
            if (m_offset != 0 || bytes + alignment <= block.size) {
                ++m_block;
                m_offset = 0;
                continue;
            }
        }
        const std::size_t last = m_blocks.empty() ? kScratchBlock : m_blocks.back().size;
        const std::size_t size = std::max({bytes + alignment, kScratchBlock, std::min(last * 2, std::size_t(64) << 20)});
        m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(m_block), Block{std::unique_ptr<std::byte[]>(new std::byte[size]), size});
        m_offset = 0;
    }
}

void FTSearchThreadImpl::ScratchArena::reset()
{
    // Blocks that no recent run reached go: one large search leaves no
    // lasting weight.
    const std::size_t kept = m_used.note(std::min(m_block + 1, m_blocks.size()));
    if (kept < m_blocks.size())
        m_blocks.resize(kept);
    m_block = 0;
    m_offset = 0;
}

void FTSearchThreadImpl::ScratchArena::clear()
{
    std::vector<Block>().swap(m_blocks);
    m_block = 0;
    m_offset = 0;
    m_used.clear();
}

void FTSearchThreadImpl::releaseRunRecords(bool storage)
{
    // Replaced rather than cleared: a cleared table keeps the buckets of the
    // largest run so far, and every later run, however few its hits, would
    // pay to empty them again.
    const auto release = [](auto& container) { std::decay_t<decltype(container)>().swap(container); };
    release(m_books);
    release(m_bookById);
    // Its tables hold no owner: they go with the rewind, unwalked.
    m_scratch = nullptr;
    if (storage)
        m_scratchArena.clear();
    else
        m_scratchArena.reset();
    m_recordArena.reset();
    if (storage) {
        m_recordBlocks->setKeptBlocks(0, false);
        m_recordBlocksPeak.clear();
        m_recentHits.clear();
        release(m_placedHits);
    }
    // Plain numbers and pointers: emptied in no time, its storage kept
    // unless a far larger run left it.
    if (storage || m_hitSlots.capacity() > 2 * m_recentHits.peak() + 4096)
        release(m_hitSlots);
    else
        m_hitSlots.clear();
    release(m_pendingItems);
    m_currentBook.reset();
    m_currentSection.reset();
    m_positions.reset();
}

void FTSearchThreadImpl::addBook(unsigned bookId)
{
    const auto found = m_bookById.find(bookId);
    if (found != m_bookById.end()) {
        m_currentBook = found->second;
        return;
    }
    m_currentBook = std::make_shared<FTSRBook>(m_searchStatus, bookId);
    m_bookById.emplace(bookId, m_currentBook);
    m_books.push_back(m_currentBook);
}

void FTSearchThreadImpl::addSection(uint32_t code, std::wstring_view text)
{
    // Hits of one section mostly follow each other: the one before needs no
    // look-up.
    if (m_currentSection && m_scratch->code == code)
        return;
    m_scratch->code = code;
    ScratchTables::SectionPlace& place = m_scratch->sections[code];
    if (place.book) {
        m_currentSection = std::static_pointer_cast<FTSRSection>(place.book->sections()[place.index]);
        return;
    }
    // A code not met before is new to every book: the book need not look.
    auto section = std::allocate_shared<FTSRSection>(RecordAllocator<FTSRSection>(m_recordArena.get()), m_currentBook,
                                                     fromWide(text), m_recordArena.get());
    place = ScratchTables::SectionPlace{m_currentBook.get(), m_currentBook->sections().size()};
    m_currentBook->addNewSection(section);
    m_currentSection = std::move(section);
}

void FTSearchThreadImpl::processDocs(FTSearchResults& results, const FTSearchSettings& settings)
{
    std::vector<ResultCollector::PlacedHit>& docs = m_collector->placedHits();
    using Hit = ResultCollector::PlacedHit;
    if (settings.sort() == TarnolixConstants::ByRelevance) {
        // Best first; among equal scores the smaller document number.
        std::sort(docs.begin(), docs.end(), [](const Hit& a, const Hit& b) {
            return a.score != b.score ? a.score > b.score : a.doc < b.doc;
        });
    } else if (!std::is_sorted(docs.begin(), docs.end(), [](const Hit& a, const Hit& b) { return a.doc < b.doc; })) {
        // The other orders are the records' own: the hits stay in document
        // order, the order their sections and entities are read best in.
        std::sort(docs.begin(), docs.end(), [](const Hit& a, const Hit& b) { return a.doc < b.doc; });
    }
    // The collector counted while it collected; otherwise the postings pass
    // counts the hits afterwards.
    const bool collectorCounted = m_collectorCounts;

    releaseRunRecords();
    if (!collectorCounted)
        m_hitSlots.reserve(std::size_t(docs.size()));
    const std::pmr::deque<std::pmr::wstring>& sectionCodes = m_collector->sectionCodes();
    m_scratch = new (m_scratchArena.allocate(sizeof(ScratchTables), alignof(ScratchTables)))
        ScratchTables(&m_scratchArena, sectionCodes.size());
    m_recordArena.reset(RecordArena::create(m_recordBlocks));

    // Name matches first, one hit each for their books.
    const TarnolixConstants::Language language = settings.language();
    for (const auto& match : results.authorMatches()) {
        for (const auto& book : match->books) {
            const bool inLanguage = std::any_of(book->editions.begin(), book->editions.end(),
                                                [language](const MatchedEdition& e) { return e.language == language; });
            if (inLanguage) {
                addBook(unsigned(book->bookId));
                m_currentBook->addFreq(1);
            }
        }
    }
    for (const auto& match : results.bookNameMatches()) {
        addBook(unsigned(match->book->id));
        m_currentBook->addFreq(1);
    }
    for (const auto& match : results.shortNameMatches()) {
        if (!match->archiPages)
            continue;
        std::set<int> taken;
        for (const ArchiBookEdition& edition : match->archiPages->editions) {
            if (edition.language != language || !edition.book || !taken.insert(edition.book->bookId).second)
                continue;
            addBook(unsigned(edition.book->bookId));
            m_currentBook->addFreq(1);
        }
    }

    std::vector<std::shared_ptr<SRItem>> items;
    items.reserve(std::size_t(docs.size()));
    int totalFreq = 0;
    const auto add = [&totalFreq](SRItem& item, SRSection& section, SRBook& book, int freq) {
        item.addFreq(unsigned(freq));
        section.addFreq(freq);
        book.addFreq(freq);
        totalFreq += freq;
    };
    // The entity of the hit before: the next hit is often in it too.
    ScratchTables::EntityKey lastEntity{nullptr, 0};
    std::size_t lastEntityPlace = 0;
    for (const Hit& hit : docs) {
        checkStop();
        const unsigned long long entityIndex = hit.entity;
        const unsigned long long positionIndex = hit.paragraph;
        addBook(unsigned(hit.bookId));
        addSection(hit.section, sectionCodes[hit.section]);

        const ScratchTables::EntityKey entityKey{m_currentSection.get(), entityIndex};
        if (!(entityKey == lastEntity)) {
            const auto place = m_scratch->entities.try_emplace(entityKey, m_currentSection->entities().size());
            if (place.second)
                m_currentSection->addEntity(std::allocate_shared<FTSREntity>(
                    RecordAllocator<FTSREntity>(m_recordArena.get()), entityIndex, m_recordArena.get()));
            lastEntity = entityKey;
            lastEntityPlace = place.first->second;
        }
        const std::shared_ptr<FTSREntity>& entity = m_currentSection->entities()[lastEntityPlace];
        auto item = std::allocate_shared<FTSRItem>(RecordAllocator<FTSRItem>(m_recordArena.get()), m_currentSection, entity,
                                                   positionIndex, unsigned(hit.doc), hit.score);
        entity->addItem(item);
        if (collectorCounted) {
            // The book and section counts order the results: they take their
            // hits' counts here as the postings pass gives them there.
            add(*item, *m_currentSection, *m_currentBook, int(hit.occurrences));
        } else {
            if (m_collectorCountsProximity)
                add(*item, *m_currentSection, *m_currentBook, hit.proximityMatches);
            m_hitSlots.push_back({hit.doc, HitSlot{m_currentBook.get(), m_currentSection.get(), item.get()}});
        }
        items.push_back(std::move(item));
    }

    if (!collectorCounted) {
        const auto byDoc = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(m_hitSlots.begin(), m_hitSlots.end(), byDoc))
            std::sort(m_hitSlots.begin(), m_hitSlots.end(), byDoc);
        totalFreq += countOccurrences();
    }
    results.setTotalFreq(totalFreq);
    m_pendingItems = std::move(items);
    // Those the pool lets go are unmapped after the answer.
    for (RecordBlock& block : m_recordBlocks->setKeptBlocks(
             std::min(m_recordBlocksPeak.note(m_recordArena->largeBlocksUsed()), kMaxKeptRecordBlocks)))
        m_retired.blocks.push_back(std::move(block));
    // The hit list goes back to the worker for the next run, unless it is
    // far larger than recent runs needed.
    if (docs.capacity() <= 2 * m_recentHits.note(docs.size()) + 4096)
        m_placedHits.swap(docs);
}

int FTSearchThreadImpl::countOccurrences()
{
    const std::shared_ptr<SpanQueries> spanQueries = m_searchStatus->spanQueries();
    int totalFreq = 0;
    const auto add = [&totalFreq](HitSlot& slot, int freq) {
        slot.item->addFreq(unsigned(freq));
        slot.section->addFreq(freq);
        slot.book->addFreq(freq);
        totalFreq += freq;
    };

    // The hits are far fewer than a common word's postings: each term's
    // postings skip from hit to hit. A term the span collection lists twice
    // is still read once. A query of proximities alone lists no term and
    // opens no postings: a fresh stream costs a read before its first use.
    if (!spanQueries->allTerms().empty() && !m_hitSlots.empty()) {
        std::set<std::pair<Lucene::String, Lucene::String>> seen;
        const Lucene::TermDocsPtr termDocs = m_reader->termDocs();
        struct Closer
        {
            const Lucene::TermDocsPtr& termDocs;
            ~Closer() { termDocs->close(); }
        } closer{termDocs};
        for (const Lucene::TermPtr& term : spanQueries->allTerms()) {
            if (!seen.emplace(term->field(), term->text()).second)
                continue;
            termDocs->seek(term);
            int32_t moved = 0;
            bool more = true;
            for (auto& [doc, slot] : m_hitSlots) {
                if (++moved % kRecordsPostingsBatch == 0)
                    checkStop();
                if (moved == 1 || termDocs->doc() < doc)
                    more = termDocs->skipTo(doc);
                if (!more)
                    break;
                if (termDocs->doc() == doc)
                    add(slot, termDocs->freq());
            }
        }
    }
    // Each proximity match is one occurrence; the collector has counted them
    // when the query's scorers all stood on its hits.
    if (!spanQueries->spanNearQueries().empty() && !m_collectorCountsProximity) {
        std::vector<int32_t> hits;
        hits.reserve(m_hitSlots.size());
        for (const auto& entry : m_hitSlots)
            hits.push_back(entry.first);
        spanQueries->collectSpans(m_reader, hits, [this] { checkStop(); });
        for (auto& [doc, slot] : m_hitSlots) {
            if (const auto spans = spanQueries->findSpans(doc))
                add(slot, int(spans->size()));
        }
    }
    if (!spanQueries->phraseQueries().empty())
        countPhrases(spanQueries->phraseQueries(), add);
    return totalFreq;
}

void FTSearchThreadImpl::countPhrases(const std::vector<Lucene::PhraseQueryPtr>& phrases,
                                      const std::function<void(HitSlot&, int)>& add)
{
    // The postings of a phrase's words do not say where they stand together:
    // the phrase's own scorer, moved along the hits, counts its matches.
    auto segments = Lucene::Collection<Lucene::IndexReaderPtr>::newInstance();
    Lucene::ReaderUtil::gatherSubReaders(segments, m_reader);
    const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(m_reader);
    const auto byDoc = [](const std::pair<int32_t, HitSlot>& entry, int32_t doc) { return entry.first < doc; };

    std::set<Lucene::String> seen;
    for (const Lucene::PhraseQueryPtr& phrase : phrases) {
        if (!seen.insert(phrase->toString()).second)
            continue;
        const Lucene::WeightPtr weight = phrase->weight(searcher);
        int32_t docBase = 0;
        auto hit = m_hitSlots.begin();
        for (const Lucene::IndexReaderPtr& segment : segments) {
            const int32_t docEnd = docBase + segment->maxDoc();
            const auto segmentEnd = std::lower_bound(hit, m_hitSlots.end(), docEnd, byDoc);
            if (hit != segmentEnd) {
                if (const Lucene::ScorerPtr scorer = weight->scorer(segment, true, false)) {
                    int32_t moved = 0;
                    for (; hit != segmentEnd; ++hit) {
                        if (++moved % kRecordsPostingsBatch == 0)
                            checkStop();
                        const int32_t doc = hit->first - docBase;
                        int32_t at = scorer->docID();
                        if (at < doc)
                            at = scorer->advance(doc);
                        if (at == doc)
                            add(hit->second, int(std::ceil(scorer->termFreq())));
                    }
                }
                hit = segmentEnd;
            }
            docBase = docEnd;
        }
    }
}

int FTSearchThreadImpl::catalogPosition(const SRSection& section) const
{
    return m_positions ? m_positions->position(section.code()) : SectionsCatalogPositions::kUnknownPosition;
}

void FTSearchThreadImpl::sortBooks()
{
    std::stable_sort(m_books.begin(), m_books.end(),
                     [](const std::shared_ptr<SRBook>& a, const std::shared_ptr<SRBook>& b) {
                         return a->freq() > b->freq();
                     });
}

void FTSearchThreadImpl::sortBooksByCatalog()
{
    // A book found only by a name match has no section: it follows the
    // books with text hits.
    const auto key = [this](const SRBook& book) -> int64_t {
        return book.sections().empty() ? kNoSectionPosition : int64_t(catalogPosition(*book.sections().front()));
    };
    std::stable_sort(m_books.begin(), m_books.end(),
                     [&key](const std::shared_ptr<SRBook>& a, const std::shared_ptr<SRBook>& b) {
                         return key(*a) < key(*b);
                     });
}

void FTSearchThreadImpl::sortItemsByCatalog(std::vector<std::shared_ptr<SRItem>>& items) const
{
    std::stable_sort(items.begin(), items.end(), [this](const std::shared_ptr<SRItem>& a, const std::shared_ptr<SRItem>& b) {
        const auto* left = dynamic_cast<const FTSRItem*>(a.get());
        const auto* right = dynamic_cast<const FTSRItem*>(b.get());
        if (!left || !right)
            return false;
        const int leftPosition = catalogPosition(*left->section());
        const int rightPosition = catalogPosition(*right->section());
        if (leftPosition != rightPosition)
            return leftPosition < rightPosition;
        const unsigned long long leftEntity = left->entity()->entityIndex();
        const unsigned long long rightEntity = right->entity()->entityIndex();
        if (leftEntity != rightEntity)
            return leftEntity < rightEntity;
        return left->positionIndex() < right->positionIndex();
    });
}

void FTSearchThreadImpl::sortItemsByMatch(std::vector<std::shared_ptr<SRItem>>& items) const
{
    std::stable_sort(items.begin(), items.end(), [this](const std::shared_ptr<SRItem>& a, const std::shared_ptr<SRItem>& b) {
        const std::shared_ptr<SRSection> left = a->section();
        const std::shared_ptr<SRSection> right = b->section();
        const int leftFreq = left->book()->freq();
        const int rightFreq = right->book()->freq();
        if (leftFreq != rightFreq)
            return leftFreq > rightFreq;
        return catalogPosition(*left) < catalogPosition(*right);
    });
}

void FTSearchThreadImpl::sortResults(const FTSearchSettings& settings, std::shared_ptr<SRItemsContainer>& items)
{
    std::vector<std::shared_ptr<SRItem>> list = std::move(m_pendingItems);
    m_pendingItems.clear();
    const TarnolixConstants::SearchSort sort = settings.sort();
    if (sort == TarnolixConstants::ByCatalog || sort == TarnolixConstants::ByMatch)
        m_positions = currentDatabase()->sectionsCatalogPositions(int(settings.language()));
    switch (sort) {
    case TarnolixConstants::ByRelevance:
        sortBooks();
        break;
    case TarnolixConstants::ByCatalog:
        sortBooksByCatalog();
        sortItemsByCatalog(list);
        break;
    case TarnolixConstants::ByMatch:
        sortBooks();
        sortItemsByMatch(list);
        break;
    }
    items = std::make_shared<SRItemsContainer>(std::move(list));
}

} // namespace tarnolix
