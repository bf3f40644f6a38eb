/*
 * Runs one word-by-word search, from its settings to a tree of results. run publishes the
 * settings, status, collector and results one after another, each under its own mutex, so getters
 * on other threads can read them while the search goes on. createQuery turns the text into index
 * queries and decides who counts the occurrences. collectResults then groups the hits and, where
 * the collector did not count, adds the frequencies from the postings. reset drops the whole state
 * again.
 */
#include "search/searchers/WordByWordSearcher.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/ActiveLibraryFilter.h"
#include "search/index/ActiveLibraryKey.h"
#include "search/index/DatabaseStamp.h"
#include "search/index/FTFieldName.h"
#include "search/index/ScopeQueries.h"
#include "search/index/WideText.h"
#include "search/query/CountingQueries.h"
#include "search/query/QueryLimits.h"
#include "search/query/ResultCollector.h"
#include "search/searchers/SearchAnalyzers.h"
#include "search/searchers/SearchIndexLookup.h"

#include <LuceneHeaders.h>
#include <MapFieldSelector.h>
#include <PrefixTermEnum.h>
#include <WildcardTermEnum.h>

#include <QtDebug>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

namespace tarnolix {

namespace {

using C = TarnolixConstants;

constexpr int32_t kWordByWordPostingsBatch = 1024;

// What a hit's records are made of.
const Lucene::FieldSelectorPtr& wordByWordHitFields()
{
    // Built once, on first use, and shared by later searches. A stored text that collectResults
    // reads from a hit's document has to be named here.
    static const Lucene::FieldSelectorPtr selector = Lucene::newLucene<Lucene::MapFieldSelector>(
        Lucene::newCollection<Lucene::String>(IndexField::bid, IndexField::s, IndexField::wwso, IndexField::wwst));
    return selector;
}

// `queries` all required; null, with its warning, when there is none.
Lucene::QueryPtr combineQueries(const std::vector<Lucene::QueryPtr>& queries,
                                std::vector<std::pair<const char*, int>>& warnings)
{
    // The 0 only fills the int that each warning carries; this text has no placeholder for it.
    if (queries.empty()) {
        warnings.emplace_back("Query is empty (0x26519562)", 0);
        return {};
    }
    // One query is returned as it is; two or more become a BooleanQuery in which each must match,
    // in whatever order the words stand.
    if (queries.size() == 1)
        return queries.front();
    const auto all = Lucene::newLucene<Lucene::BooleanQuery>();
    for (const Lucene::QueryPtr& query : queries)
        all->add(query, Lucene::BooleanClause::MUST);
    return all;
}

void collectTerms(const Lucene::FilteredTermEnumPtr& terms, std::vector<Lucene::TermPtr>& into)
{
    // A filtered enum already stands on its first match when it is made, so term() is read before
    // the first next(). With no match term() is null and nothing is added.
    do {
        if (const Lucene::TermPtr term = terms->term())
            into.push_back(term);
    } while (terms->next());
    terms->close();
}

// A hit's records by its document number, for the postings pass.
struct WordByWordHitSlot
{
    int32_t doc;
    // Plain pointers: the books, sections and items are owned by the tree that collectResults
    // builds, which outlives the slots.
    SRBook* book;
    SRSection* section;
    SRItem* item;
};

} // namespace

WordByWordSearcher::WordByWordSearcher(QObject* parent)
    : JobSearcher(parent)
{
}

WordByWordSearcher::~WordByWordSearcher() = default;

SearchSettingsConstPtr WordByWordSearcher::searchSettings() const
{
    // The caller gets its own shared pointer, so its settings stay alive when a later run replaces
    // the member.
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

std::shared_ptr<SearchResults2> WordByWordSearcher::searchResults() const
{
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return m_results;
}

void WordByWordSearcher::getNumberOfResults(int& numberBooksFound, int& numberItemsFound, int& totalFreq)
{
    // Takes both mutexes together with deadlock avoidance, so the order they are named in here and
    // in reset does not matter.
    std::scoped_lock lock(m_collectorMutex, m_resultsMutex);
    // Read once, so both tests below act on the same answer even if a run stores another one
    // meanwhile.
    const bool collectorCounts = m_countOccurrences.load();
    if (m_collector) {
        numberBooksFound = int(m_collector->bookCount());
        numberItemsFound = m_collector->hitCount();
        if (collectorCounts)
            totalFreq = int(m_collector->totalOccurrences());
    }
    if (!collectorCounts && m_results)
        totalFreq = m_results->totalFreq();
}

bool WordByWordSearcher::search(SearchSettingsConstPtr settings)
{
    return runSearch({"ERROR 0x18694766", "WBWSearch error: %s", SharedIndex::WordByWord}, [&] { run(settings); },
                     [this] { reset(); });
}

void WordByWordSearcher::run(const SearchSettingsConstPtr& sr)
{
    // Settings of another kind, or none, become null here. The null is stored first and the run
    // then ends with the exception below.
    const auto settings = std::dynamic_pointer_cast<const WBWSearchSettings>(sr);
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_settings = settings;
    }
    if (!settings)
        throw Exception("ERROR 0x18694767");

    // Kept as a member because collectResults must read the postings from the reader the query ran
    // on: document numbers hold for that reader alone.
    m_reader = sharedIndexReader(SharedIndex::WordByWord);
    const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(m_reader);
    // One look at the library's state serves the run's key and its filter.
    const std::shared_ptr<TarnolixDB>& connection = currentDatabase();
    const DatabaseStamp stamp = databaseStamp(*connection);
    const QSqlDatabase& database = connection->sqlDatabase();
    const auto status = std::make_shared<WBWSearchStatus>(settings, activeLibraryCacheKey(database, stamp));
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_status = status;
    }

    Query query = createQuery(*settings, m_reader);
    for (const auto& [format, value] : query.warnings)
        warnAfterRun(format, value);
    // Stored before the collector is published, so a poll that finds this run's collector also
    // finds out whether that collector counts.
    m_countOccurrences = query.countOccurrences;
    m_terms = std::move(query.terms);

    const auto collector = Lucene::newLucene<ResultCollector>(query.countOccurrences, m_reader->maxDoc());
    collector->setHitFields(wordByWordHitFields());
    {
        std::lock_guard<std::mutex> lock(m_collectorMutex);
        m_collector = collector;
    }
    // Without a query the search is skipped, yet a results object is still created and published
    // below.
    if (query.query) {
        const Lucene::FilterPtr library =
            readActiveLibraryBooks(database, settings->language(), IndexField::bid, stamp);
        // A null filter means no filter to Lucene. Where the library admits every document the
        // hits are the same, without testing each one against it.
        searcher->search(query.query, admitsEveryDocument(library, m_reader) ? Lucene::FilterPtr() : library,
                         collector);
    }

    // Published before it is filled, because getNumberOfResults takes totalFreq from here when the
    // postings do the counting.
    const std::shared_ptr<WBWSearchResults> results = WBWSearchResults::create(status);
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        m_results = results;
    }
    collectResults(*results, query.countOccurrences, m_terms);
    // collectResults was the last to need the reader; letting it go keeps this member from holding
    // the index between runs.
    m_reader.reset();
}

// Builds a query that requires the language, the scope if there is one, and the word part. The
// original text has precedence: the translation text is looked at only when the original is blank,
// so setting both searches the original side alone.
WordByWordSearcher::Query WordByWordSearcher::createQuery(const WBWSearchSettings& settings,
                                                          const Lucene::IndexReaderPtr& reader)
{
    Query result;
    const Lucene::AnalyzerPtr analyzer = searchAnalyzer(settings.language());
    const auto termOf = [](const std::wstring& field, const Lucene::String& text) {
        return Lucene::newLucene<Lucene::Term>(field, text);
    };

    Lucene::QueryPtr word;
    std::vector<Lucene::QueryPtr> queries;
    // Both texts are checked, even though at most one of them is searched.
    for (const QString* text : {&settings.originalQuery(), &settings.translationQuery()}) {
        if (isQueryTooLong(*text))
            throw Exception(queryTooLongText());
    }
    // Blanks and wildcards alone are no query, as an empty one.
    if (!isBlankQuery(settings.originalQuery())) {
        const QString& original = settings.originalQuery();
        switch (settings.originalChoise()) {
        case C::ExactWord: {
            const std::wstring field = FTFieldName(true, false, false, IndexField::wwo).toString();
            // Each token becomes a required term of its own: two tokens find the documents that
            // hold both, next to each other or not.
            for (const Lucene::String& token : analyzedTokens(analyzer, field, original)) {
                result.terms.push_back(termOf(field, token));
                queries.push_back(Lucene::newLucene<CountingTermQuery>(result.terms.back()));
            }
            word = combineQueries(queries, result.warnings);
            result.countOccurrences = true;
            break;
        }
        case C::Exact: {
            // The whole original: the words between the marks around it.
            const std::wstring field = FTFieldName(true, false, false, IndexField::wwo).toString();
            // add() without a position places each term one after the last. Two tokens give mark,
            // token, token, mark at positions 0 to 3, so an original with one more word before,
            // between or after them does not match.
            const auto phrase = Lucene::newLucene<CountingPhraseQuery>();
            phrase->add(termOf(field, IndexField::lucenematch));
            for (const Lucene::String& token : analyzedTokens(analyzer, field, original)) {
                // Only the tokens go into terms, not the marks; otherwise the marks would be
                // counted as occurrences when a scope moves the counting to the postings.
                result.terms.push_back(termOf(field, token));
                phrase->add(result.terms.back());
            }
            phrase->add(termOf(field, IndexField::lucenematch));
            word = phrase;
            result.countOccurrences = true;
            break;
        }
        case C::Contains: {
            const std::wstring field = FTFieldName(false, false, false, IndexField::wwo).toString();
            for (const Lucene::String& token : analyzedTokens(analyzer, field, original)) {
                // A token "ab" becomes "*ab*" and matches "cabd" as well as "ab". The leading
                // wildcard leaves no fixed prefix to seek to, so the terms of the field have to be
                // scanned.
                const Lucene::TermPtr pattern = termOf(field, L"*" + token + L"*");
                queries.push_back(Lucene::newLucene<Lucene::WildcardQuery>(pattern));
                // The enum gets the same pattern as the query, so terms lists what the query can
                // match. Two tokens may add the same term twice; collectResults skips the repeat.
                collectTerms(Lucene::newLucene<Lucene::WildcardTermEnum>(reader, pattern), result.terms);
            }
            // countOccurrences stays false in this mode and in the next: their queries are
            // Lucene's plain ones and not the counting kind, so the postings give the frequencies.
            word = combineQueries(queries, result.warnings);
            break;
        }
        case C::WordStartsWith: {
            const std::wstring field = FTFieldName(false, false, false, IndexField::wwo).toString();
            for (const Lucene::String& token : analyzedTokens(analyzer, field, original)) {
                // A token "ab" matches "ab" and "abc" but not "cab".
                const Lucene::TermPtr prefix = termOf(field, token);
                queries.push_back(Lucene::newLucene<Lucene::PrefixQuery>(prefix));
                collectTerms(Lucene::newLucene<Lucene::PrefixTermEnum>(reader, prefix), result.terms);
            }
            word = combineQueries(queries, result.warnings);
            break;
        }
        default:
            // Settings whose choice was never set end here too, since InvalidOriginalChoise is the
            // default.
            throw Exception(tr("Режим не поддерживается!"));
        }
    } else if (!isBlankQuery(settings.translationQuery())) {
        // The translation side has no match choice: each token is looked up as a whole term, and
        // all of them are required.
        const std::wstring field = FTFieldName(false, false, false, IndexField::wwt).toString();
        for (const Lucene::String& token : analyzedTokens(analyzer, field, settings.translationQuery())) {
            result.terms.push_back(termOf(field, token));
            queries.push_back(Lucene::newLucene<CountingTermQuery>(result.terms.back()));
        }
        word = combineQueries(queries, result.warnings);
        result.countOccurrences = true;
    } else {
        throw Exception(tr("Ничего не указано!"));
    }

    // The language and scope are left out, as there is nothing to combine them with; run takes the
    // null query as nothing to search, and the warning travels in the result.
    if (!word)
        return result;
    const auto query = Lucene::newLucene<Lucene::BooleanQuery>();
    query->add(Lucene::newLucene<Lucene::TermQuery>(
                   termOf(IndexField::L, languageToString(settings.language()).toStdWString())),
               Lucene::BooleanClause::MUST);
    // Stays 0 unless booksQuery had to raise the clause limit; otherwise it holds the number that
    // goes with the warning.
    int32_t raisedTo = 0;
    const Lucene::BooleanQueryPtr scope =
        booksQuery(settings.categories(), settings.books(), settings.sections(), &raisedTo);
    if (raisedTo != 0)
        result.warnings.emplace_back(kClauseLimitWarning, raisedTo);
    if (scope) {
        query->add(scope, Lucene::BooleanClause::MUST);
        // The collector's scorers would count the scope's terms with the
        // query's: the postings count only the query's.
        result.countOccurrences = false;
    }
    query->add(word, Lucene::BooleanClause::MUST);
    result.query = query;
    return result;
}

// The first pass turns each hit into an item and hangs it both under its book and section and
// under its pair of original and translation. The second pass runs only when the collector did not
// count, and adds the frequencies to the finished items. Needs m_reader and m_collector from the
// current run.
void WordByWordSearcher::collectResults(WBWSearchResults& results, bool countOccurrences,
                                        const std::vector<Lucene::TermPtr>& terms)
{
    const Lucene::Collection<Lucene::ScoreDocPtr> hits = m_collector->topDocs()->scoreDocs;
    const std::shared_ptr<SearchStatus>& status = results.status();

    // books keeps the order in which the hits met them and bookById finds a book again; both are
    // handed to the results at the end.
    BooksSearchResults::BookList books;
    BooksSearchResults::BookMap bookById;
    // Keyed by the stored texts as they come: a hit of a known section,
    // original or translation converts nothing.
    std::unordered_map<std::wstring, std::shared_ptr<WBWSRSection>> sections;
    struct Origin
    {
        std::shared_ptr<WBWSROrigin> origin;
        // Held per original, so one translation text under two originals gives two records, each
        // with its own hits.
        std::unordered_map<std::wstring, std::shared_ptr<WBWSRTranslate>> translations;
    };
    std::unordered_map<std::wstring, Origin> origins;
    auto items = std::make_shared<SRItemsContainer>(std::size_t(hits.size()));
    // Only the hits' document numbers, never a slot per document of the index.
    std::vector<WordByWordHitSlot> hitSlots;
    if (!countOccurrences)
        hitSlots.reserve(std::size_t(hits.size()));

    for (const Lucene::ScoreDocPtr& scoreDoc : hits) {
        ScoreDocEx& hit = static_cast<ScoreDocEx&>(*scoreDoc);
        // Taken out of the hit, so that a stored document need not stay in memory until the whole
        // list is done.
        const Lucene::DocumentPtr document = std::move(hit.document);
        const unsigned bookId = unsigned(hit.bookId);

        // operator[] inserts a null pointer for a book not met before, and the reference lets the
        // lines below fill it in place. Sections, originals and translations work the same way.
        std::shared_ptr<SRBook>& book = bookById[bookId];
        if (!book) {
            book = std::make_shared<SRBook>(status, bookId);
            books.push_back(book);
        }
        const Lucene::String code = document->get(IndexField::s);
        // Looked up by the code alone, without the book: a code is taken to belong to one book,
        // that of its first hit.
        std::shared_ptr<WBWSRSection>& section = sections[code];
        if (!section) {
            section = std::make_shared<WBWSRSection>(book, fromWide(code));
            book->addSection(section);
        }
        const Lucene::String originText = document->get(IndexField::wwso);
        Origin& origin = origins[originText];
        if (!origin.origin) {
            origin.origin = std::make_shared<WBWSROrigin>(fromWide(originText));
            results.addOrigin(origin.origin);
        }
        const Lucene::String translationText = document->get(IndexField::wwst);
        std::shared_ptr<WBWSRTranslate>& translation = origin.translations[translationText];
        if (!translation) {
            translation = std::make_shared<WBWSRTranslate>(fromWide(translationText));
            origin.origin->translations.push_back(translation);
        }
        // The item takes its section as a weak pointer, while the section owns the item, so the
        // two do not keep each other alive.
        auto item = std::make_shared<WBWSRItem>(section, unsigned(hit.doc), hit.score);
        if (countOccurrences) {
            // A hit with 3 occurrences adds 3 to its book, its section and the total, and sets its
            // own frequency to 3.
            const int occurrences = int(hit.occurrences);
            book->addFreq(occurrences);
            section->addFreq(occurrences);
            item->setFreq(unsigned(occurrences));
            results.addTotalFreq(occurrences);
        } else {
            hitSlots.push_back({hit.doc, book.get(), section.get(), item.get()});
        }
        section->addItem(item);
        translation->items.push_back(item);
        // Moved only now, after the section and the translation have taken their own pointers to
        // the item.
        items->append(std::move(item));
    }

    if (!countOccurrences && !terms.empty() && !hitSlots.empty()) {
        // Postings come in rising document order. The slots must be in that order too, for the
        // binary search and for moving forward only.
        std::sort(hitSlots.begin(), hitSlots.end(),
                  [](const WordByWordHitSlot& a, const WordByWordHitSlot& b) { return a.doc < b.doc; });
        // Each expanded term once, though two words of the query may have
        // expanded to it; a hit that holds several terms counts each.
        std::set<std::pair<Lucene::String, Lucene::String>> seen;
        const Lucene::TermDocsPtr termDocs = m_reader->termDocs();
        auto docs = Lucene::Collection<int32_t>::newInstance(kWordByWordPostingsBatch);
        auto freqs = Lucene::Collection<int32_t>::newInstance(kWordByWordPostingsBatch);
        for (const Lucene::TermPtr& term : terms) {
            if (!seen.emplace(term->field(), term->text()).second)
                continue;
            termDocs->seek(term);
            // Back to the first hit for each term, because its postings start again from the
            // lowest document.
            auto slot = hitSlots.begin();
            // read() fills the two arrays up to their size and returns how many entries it wrote,
            // 0 at the end of the postings. The loop also ends once no hit is left to match.
            for (int32_t read = termDocs->read(docs, freqs); read > 0 && slot != hitSlots.end();
                 read = termDocs->read(docs, freqs)) {
                // With hits in documents 5, 9 and 20 and postings for 3, 9 and 30, document 3
                // leaves the slot at 5 without a match, 9 moves it to 9 and adds the frequency,
                // and 30 moves it to the end, which stops both loops.
                for (int32_t i = 0; i < read && slot != hitSlots.end(); ++i) {
                    // A term's postings are few against the hits of a wide
                    // expansion: each one is looked up, not walked to.
                    slot = std::lower_bound(slot, hitSlots.end(), docs[i],
                                            [](const WordByWordHitSlot& s, int32_t doc) { return s.doc < doc; });
                    if (slot != hitSlots.end() && slot->doc == docs[i]) {
                        slot->item->addFreq(unsigned(freqs[i]));
                        slot->section->addFreq(freqs[i]);
                        slot->book->addFreq(freqs[i]);
                        results.addTotalFreq(freqs[i]);
                    }
                }
            }
        }
        termDocs->close();
    }

    // The results object has been visible to other threads since run published it, so its lists
    // are put in under the mutex the getters use.
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    results.setBooks(std::move(books), std::move(bookById), std::move(items));
}

void WordByWordSearcher::reset()
{
    // Held together, so getNumberOfResults sees the collector and the results both present or both
    // gone. m_terms and m_countOccurrences keep their values, as run sets both anew before using
    // them.
    std::scoped_lock lock(m_statusMutex, m_settingsMutex, m_collectorMutex, m_resultsMutex);
    m_reader.reset();
    m_settings.reset();
    m_status.reset();
    m_collector.reset();
    m_results.reset();
}

} // namespace tarnolix
