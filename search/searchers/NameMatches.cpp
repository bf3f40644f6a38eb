/*
 * Finds authors, books and sections whose names match a full-text query, by looking in the library
 * database and, for sections, in the Lucene index too. searchNameMatches is the entry: it makes
 * the results, leaves them empty for a restricted search, and lets the shape of the query text
 * decide which of the three matchers run. The matchers run one after another on the same database
 * connection, each reading the settings from the status and appending finished match records to
 * the shared results. An exception from a matcher ends the whole search, except that a missing
 * language edition is skipped.
 */
#include "search/searchers/NameMatches.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/ActiveLibraryFilter.h"
#include "search/index/ScopeQueries.h"
#include "search/index/WideText.h"
#include "search/searchers/FTSearchRecords.h"

#include <LuceneHeaders.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tarnolix {

namespace {

using Language = TarnolixConstants::Language;

const QString kSectionSeparator = QStringLiteral(" • ");

// Every hit with its score; grows with the hits, not with the index.
class AllHitsCollector : public Lucene::Collector
{
public:
    // The document number is index-wide, so it can be handed to the searcher's doc() after the
    // search.
    struct Hit
    {
        int32_t doc;
        double score;
    };

    TARNOLIX_LUCENE_CLASS(AllHitsCollector);

    // Called for each segment before its documents are collected. The collector holds the scorer
    // weakly and can lock it in collect because the running search keeps it alive.
    void setScorer(const Lucene::ScorerPtr& scorer) override { m_scorer = scorer; }
    // Lucene passes numbers relative to the segment: document 5 of a segment with base 1000 is
    // stored as 1005.
    void collect(int32_t doc) override { m_hits.push_back({m_docBase + doc, m_scorer.lock()->score()}); }
    void setNextReader(const Lucene::IndexReaderPtr&, int32_t docBase) override { m_docBase = docBase; }
    // Order of arrival does not matter, since sortedHits orders the hits afterwards.
    bool acceptsDocsOutOfOrder() override { return true; }

    // Best first; equal scores by document number.
    std::vector<Hit> sortedHits() const
    {
        std::vector<Hit> hits = m_hits;
        // Document numbers are unique, so the tie-break gives equal scores one fixed order and the
        // same search lists its hits alike each time.
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            return a.score != b.score ? a.score > b.score : a.doc < b.doc;
        });
        return hits;
    }

private:
    Lucene::ScorerWeakPtr m_scorer;
    int32_t m_docBase = 0;
    std::vector<Hit> m_hits;
};

const FTSearchSettings& settingsOf(const FTSearchStatus& status)
{
    if (!status.ftSettings())
        throw Exception("cast search settings error");
    return *status.ftSettings();
}

// True when the search names a book, categories, books or sections; any one of them is enough.
bool restricted(const FTSearchSettings& settings)
{
    return settings.searchInBook() != 0 || !settings.categories().empty() || !settings.books().empty()
        || !settings.sections().isEmpty();
}

// The same book's page in `language`, or nothing when the library lacks
// that edition.
bool bookEdition(TarnolixDB& db, int bookId, Language language, MatchedEdition& edition)
{
    // Only DBNotFound means a missing edition; any other database failure passes to the caller. On
    // false the language and address have not been filled, so the caller must drop the edition.
    try {
        edition.info = db.selectBookInfo(bookId, language);
    } catch (const DBNotFound&) {
        return false;
    }
    edition.language = language;
    edition.address.tryCreateCategoryPath(db, language, bookId, TarnolixConstants::Book);
    return true;
}

} // namespace

NameMatchKinds nameMatchKinds(const QString& query)
{
    const QString q = query.toLower();
    int letters = 0;
    int digits = 0;
    // Each space adds a word, so doubled, leading and trailing spaces raise the count. An empty
    // query has zero words and therefore selects no kind.
    int words = q.isEmpty() ? 0 : 1;
    // The words need a space on both sides, so a name that merely contains "and" or "or" is not
    // taken for a boolean query.
    bool operators = q.contains(QLatin1String(" and ")) || q.contains(QLatin1String(" or "))
                  || q.contains(QLatin1String(" not "));
    for (const QChar c : q) {
        if (c.isLetter())
            ++letters;
        else if (c.isDigit())
            ++digits;
        else if (c == QLatin1Char(' '))
            ++words;
        else if (QStringLiteral("\"%&'*?|").contains(c))
            operators = true;
    }
    NameMatchKinds kinds;
    if (operators)
        return kinds;
    // The kinds are independent and several may be set. "bg 2.13" has 2 letters, 3 digits and 2
    // words, the dot counting as none of them, so only shortNames is set; a plain name of 12
    // letters in 2 words sets authors and bookNames.
    kinds.authors = letters >= 4 && words >= 1 && words <= 5;
    kinds.bookNames = letters >= 4 && words >= 1 && words <= 10;
    kinds.shortNames = letters >= 1 && digits >= 1 && words >= 2 && words <= 3;
    return kinds;
}

std::shared_ptr<FTSearchResults> searchNameMatches(std::shared_ptr<FTSearchStatus> status,
                                                   Lucene::IndexSearcherPtr searcher)
{
    auto results = FTSearchResults::create(status);
    if (!status)
        throw Exception("cast search settings error");
    const FTSearchSettings& settings = settingsOf(*status);
    if (restricted(settings))
        return results;

    TarnolixDB& db = *currentDatabase();
    const NameMatchKinds kinds = nameMatchKinds(settings.query());
    if (kinds.authors)
        matchAuthors(db, *status, *results);
    if (kinds.bookNames)
        matchBookNames(db, *status, *results);
    if (kinds.shortNames)
        matchShortNames(db, searcher, *status, *results);
    return results;
}

void matchAuthors(TarnolixDB& db, const FTSearchStatus& status, FTSearchResults& results)
{
    const FTSearchSettings& settings = settingsOf(status);
    const Language language = settings.language();
    for (const TarnolixDB::PersonPtr& person :
         db.selectPersonsByExactName(language, settings.query().toLower(), QStringLiteral("author"))) {
        auto match = std::make_shared<AuthorMatch>();
        match->person = person;
        match->address.tryCreateCategoryPath(db, language, person->id, TarnolixConstants::Author);
        for (const Language bookLanguage : languageList()) {
            for (const auto& info : db.selectBooksByAuthor(person->id, bookLanguage)) {
                // The map slot is null the first time a book id appears. The new record is then
                // shared by the map and the ordered list, so a later language adds its edition to
                // the same record: a book found in two languages gives one entry with two
                // editions, placed where it was first met.
                std::shared_ptr<AuthorMatch::Book>& book = match->booksById[info->bookId];
                if (!book) {
                    book = std::make_shared<AuthorMatch::Book>();
                    book->bookId = info->bookId;
                    match->books.push_back(book);
                }
                MatchedEdition edition;
                edition.language = bookLanguage;
                edition.info = info;
                edition.address.tryCreateCategoryPath(db, bookLanguage, info->bookId, TarnolixConstants::Book);
                book->editions.push_back(std::move(edition));
            }
        }
        results.addAuthorMatch(std::move(match));
    }
}

void matchBookNames(TarnolixDB& db, const FTSearchStatus& status, FTSearchResults& results)
{
    const FTSearchSettings& settings = settingsOf(status);
    const Language language = settings.language();
    for (const auto& info : db.selectBookInfoByShortName(settings.query().toLower(), language)) {
        auto match = std::make_shared<BookNameMatch>();
        match->book = db.selectBookBase(info->bookId);
        match->information = info;
        // The book itself is taken off the count, so 3 becomes 2; the lower bound keeps a count of
        // 0 from becoming -1.
        match->otherPublications = std::max(db.selectArchiBookSectionsCount(match->book->archiBookId) - 1, 0);
        match->address.tryCreateCategoryPath(db, language, info->bookId, TarnolixConstants::Book);
        match->authors = db.selectPersonsByIds(language, match->book->authors);
        for (const Language bookLanguage : languageList()) {
            MatchedEdition edition;
            if (bookEdition(db, info->bookId, bookLanguage, edition))
                match->languages.push_back(std::move(edition));
        }
        results.addBookNameMatch(std::move(match));
    }
}

void matchShortNames(TarnolixDB& db, const Lucene::IndexSearcherPtr& searcher, const FTSearchStatus& status,
                     FTSearchResults& results)
{
    const FTSearchSettings& settings = settingsOf(status);
    const Language language = settings.language();

    const auto parser =
        Lucene::newLucene<Lucene::QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, IndexField::sn, status.analyzer());
    // Every term of the query must match, so an abbreviation alone does not bring in all the
    // sections of its book.
    parser->setDefaultOperator(Lucene::QueryParser::AND_OPERATOR);
    const Lucene::QueryPtr query =
        restrictQueryToScope(settings.scope(), parser->parse(settings.query().trimmed().toStdWString()));
    const auto collector = Lucene::newLucene<AllHitsCollector>();
    // The filter limits hits to the active library's books in this language. All hits are
    // collected rather than a top few, because several may belong to one section and are merged
    // only below.
    searcher->search(query, readActiveLibraryBooks(db.sqlDatabase(), language, IndexField::bid), collector);

    std::set<QString> seenCodes;
    for (const AllHitsCollector::Hit& hit : collector->sortedHits()) {
        const Lucene::DocumentPtr document = searcher->doc(hit.doc);
        const int bookId = std::stoi(document->get(IndexField::bid));
        const QString code = fromWide(document->get(IndexField::s));
        // A hit without a usable book id or code stops the search instead of being skipped.
        if (bookId == 0 || code.isEmpty())
            throw Exception("Read bookId or section code failed");
        // Hits come best first, so the one kept for a code is its highest scoring.
        if (!seenCodes.insert(code).second)
            continue;

        auto match = std::make_shared<ShortNameMatch>();
        match->book = db.selectBookBase(bookId);
        match->information = db.selectBookInfo(bookId, language);
        match->section = db.selectBookSection(code, language).first;
        match->part = db.selectBookPart(code, language);
        // This refers into the match, so it must not be used once the match has been moved into
        // the results.
        const BookSection& section = *match->section;
        match->address.tryCreateCategoryPath(db, language, code, TarnolixConstants::Section);
        match->archiPages = otherLanguageBookUrls(db, language, match->book->archiBookId, bookId, section, false);

        for (const Language other : match->book->languages) {
            if (other == language)
                continue;
            // The language switch works on a copy, so the match's own address stays on the query's
            // language.
            UrlCreatorImpl there = match->address;
            try {
                there.findBookWithDifferentLanguage(db, other);
            } catch (const DBNotFound&) {
                continue; // that edition is not in the library
            }
            const QString otherCode = there.getSectionCode();
            // Without a section code in that edition there is no counterpart to look up.
            if (otherCode.isEmpty())
                continue;
            match->counterparts.push_back(
                {other, db.selectBookSection(otherCode, other).first, db.selectBookPart(otherCode, other)});
        }

        // The path from the top section down to the hit's; a damaged parent
        // chain that loops ends at the first repeat.
        QStringList names{section.name};
        std::set<QString> visited{section.code};
        // The insert both tests and records the parent. For C under B under A, the names grow from
        // C to B, C and then A, B, C, and the walk stops at A's empty parent; if A named C as its
        // parent, the insert would fail and stop it there too.
        for (QString parent = section.parentCode; !parent.isEmpty() && visited.insert(parent).second;) {
            const std::shared_ptr<BookSection> upper = db.selectBookSection(parent, language).first;
            names.prepend(upper->name);
            parent = upper->parentCode;
        }
        match->text = names.join(kSectionSeparator);
        results.addShortNameMatch(std::move(match));
    }
}

} // namespace tarnolix
