/*
 * Stores the parsed queries in one vector per kind, then expand walks those vectors and fills
 * m_terms, m_allTerms, m_fields and m_spans from the index. The collect calls must therefore come
 * before init or initWithoutSpans. Both run the same expansion and differ in the proximity
 * matches: init walks them over the whole index, while initWithoutSpans records only their fields
 * and leaves the positions to a later collectSpans. findSpans reads whichever of the two filled
 * m_spans. An exception from the stop check passes through and leaves what was gathered so far in
 * the members.
 */
#include "search/query/SpanQueries.h"

#include "core/SteadyClock.h"

#include <PrefixTermEnum.h>
#include <SingleTermEnum.h>
#include <WildcardTermEnum.h>

#include <QString>
#include <QtDebug>

#include <algorithm>

namespace tarnolix {

namespace {

// Steps of a term or span walk between two stop checks.
constexpr int kStopCheckInterval = 256;

bool hasWildcard(const Lucene::String& text)
{
    return text.find_first_of(L"*?") != Lucene::String::npos;
}

} // namespace

void SpanQueries::collectWildcard(const Lucene::WildcardQueryPtr& query)
{
    m_wildcardQueries.push_back(query);
}

void SpanQueries::collectMatchAll(const Lucene::MatchAllDocsQueryPtr& query)
{
    m_matchAllDocsQueries.push_back(query);
}

void SpanQueries::collectRange(const Lucene::TermRangeQueryPtr& query)
{
    m_termRangeQueries.push_back(query);
}

void SpanQueries::collectFuzzy(const Lucene::FuzzyQueryPtr& query)
{
    m_fuzzyQueries.push_back(query);
}

void SpanQueries::collectPrefix(const Lucene::PrefixQueryPtr& query)
{
    m_prefixQueries.push_back(query);
}

void SpanQueries::collectMultiPhrase(const Lucene::MultiPhraseQueryPtr& query)
{
    m_multiPhraseQueries.push_back(query);
}

void SpanQueries::collectPhrase(const Lucene::PhraseQueryPtr& query)
{
    m_phraseQueries.push_back(query);
}

void SpanQueries::collectTerm(const Lucene::TermQueryPtr& query)
{
    m_termQueries.push_back(query);
}

void SpanQueries::collectBoolean(const Lucene::BooleanQueryPtr& query)
{
    m_booleanQueries.push_back(query);
}

void SpanQueries::collectSpanNear(const Lucene::SpanNearQueryPtr& query)
{
    m_spanNearQueries.push_back(query);
}

void SpanQueries::init(const SearchScope& scope, const Lucene::IndexReaderPtr& reader, const StopCheck& stopCheck)
{
    expand(scope, reader, stopCheck, true, InitLog::Now);
}

void SpanQueries::initWithoutSpans(const SearchScope& scope, const Lucene::IndexReaderPtr& reader,
                                   const StopCheck& stopCheck, InitLog log)
{
    expand(scope, reader, stopCheck, false, log);
}

void SpanQueries::logInit() const
{
    // Still negative when no expansion has run, or when one was cut short by an exception, since
    // expand sets the time only near its end.
    if (m_initMs < 0)
        return;
    qInfo("SpanQueries::init: %lldms. elapsed. fast freq %s", static_cast<long long>(m_initMs),
          m_fastFreq ? "enabled" : "disabled");
}

void SpanQueries::expand(const SearchScope& scope, const Lucene::IndexReaderPtr& reader, const StopCheck& stopCheck,
                         bool walkSpans, InitLog log)
{
    const int64_t start = steadyMilliseconds();

    // Stays true when no boolean query was collected, as for a single term; one clause that is
    // optional or prohibited, in any of them, makes it false.
    bool allRequired = true;
    for (const Lucene::BooleanQueryPtr& query : m_booleanQueries) {
        for (const Lucene::BooleanClausePtr& clause : query->getClauses())
            allRequired = allRequired && clause->getOccur() == Lucene::BooleanClause::MUST;
    }
    m_allRequired = allRequired;
    m_fastFreq = m_prefixQueries.empty() && m_wildcardQueries.empty() && m_spanNearQueries.empty()
              && scope.categories.empty() && scope.books.empty() && scope.sections.isEmpty() && allRequired;

    // These three kinds are only reported: their terms and fields are not added below.
    if (!m_multiPhraseQueries.empty())
        qWarning("multiPhraseQueries is not empty!!!");
    if (!m_matchAllDocsQueries.empty())
        qWarning("matchAllDocsQueries is not empty!!!");
    if (!m_termRangeQueries.empty())
        qWarning("termRangeQueries is not empty!!!");

    // A phrase contributes its fields but not its terms, so allTerms and terms do not show them.
    for (const Lucene::PhraseQueryPtr& query : m_phraseQueries) {
        for (const Lucene::TermPtr& term : query->getTerms())
            m_fields.insert(term->field());
    }
    for (const Lucene::TermQueryPtr& query : m_termQueries)
        addTerm(query->getTerm());
    for (const Lucene::PrefixQueryPtr& query : m_prefixQueries)
        addEnumTerms(Lucene::newLucene<Lucene::PrefixTermEnum>(reader, query->getPrefix()), query, stopCheck);
    for (const Lucene::WildcardQueryPtr& query : m_wildcardQueries) {
        const Lucene::TermPtr term = query->getTerm();
        // A pattern without * or ? can match one term at most, so it is looked up directly instead
        // of being compared with a range of the vocabulary.
        if (hasWildcard(term->text()))
            addEnumTerms(Lucene::newLucene<Lucene::WildcardTermEnum>(reader, term), query, stopCheck);
        else
            addEnumTerms(Lucene::newLucene<Lucene::SingleTermEnum>(reader, term), query, stopCheck);
    }
    for (const Lucene::SpanNearQueryPtr& query : m_spanNearQueries) {
        // addSpans records the field itself; without the walk it has to be added here, or fields()
        // would lack it.
        if (walkSpans)
            addSpans(query, reader, stopCheck);
        else
            m_fields.insert(query->getField());
    }

    // Must precede logInit, which prints nothing while the time is negative.
    m_initMs = steadyMilliseconds() - start;
    if (log == InitLog::Now)
        logInit();
}

std::shared_ptr<const SpanQueries::SpanList> SpanQueries::findSpans(int32_t doc) const
{
    const auto found = m_spans.find(doc);
    return found != m_spans.end() ? found->second : nullptr;
}

// Leapfrogs between the sorted docs and the matches. With docs 3, 10, 40 and matches in 3, 7, 12,
// 40: 3 is stored, 7 moves the target to 10, skipTo(10) lands on 12, which moves it to 40, and 40
// is stored. Lists are appended to, so walking a document twice would store its matches twice.
void SpanQueries::collectSpans(const Lucene::IndexReaderPtr& reader, const std::vector<int32_t>& docs,
                               const StopCheck& stopCheck)
{
    // The first skipTo below dereferences docs.begin().
    if (docs.empty())
        return;
    for (const Lucene::SpanNearQueryPtr& query : m_spanNearQueries) {
        const Lucene::SpansPtr spans = query->getSpans(reader);
        int walked = 0;
        auto wanted = docs.begin();
        // Positioned on a match at or after *wanted, or at the end.
        bool more = spans->skipTo(*wanted);
        while (more && wanted != docs.end()) {
            if (stopCheck && ++walked % kStopCheckInterval == 0)
                stopCheck();
            const int32_t doc = spans->doc();
            // Searching from the current target is enough because spans come in document order;
            // further matches in the same document leave it in place.
            wanted = std::lower_bound(wanted, docs.end(), doc);
            if (wanted == docs.end())
                break;
            // The target is now past doc, so skipTo moves forward.
            if (*wanted != doc) {
                more = spans->skipTo(*wanted);
                continue;
            }
            std::shared_ptr<SpanList>& list = m_spans[doc];
            if (!list)
                list = std::make_shared<SpanList>();
            list->emplace_back(spans->start(), spans->end());
            more = spans->next();
        }
    }
}

void SpanQueries::addTerm(const Lucene::TermPtr& term)
{
    // A repeated text replaces the entry here, while m_allTerms keeps both.
    m_terms[term->field()][term->text()] = term;
    m_allTerms.push_back(term);
    m_fields.insert(term->field());
}

void SpanQueries::addEnumTerms(const Lucene::FilteredTermEnumPtr& termEnum, const Lucene::QueryPtr& query,
                               const StopCheck& stopCheck)
{
    // Closes the enumeration on every way out, including an exception from the stop check.
    struct Closer
    {
        const Lucene::FilteredTermEnumPtr& termEnum;
        ~Closer() { termEnum->close(); }
    } closer{termEnum};

    int added = 0;
    // A filtered enumeration already stands on its first match once constructed, so the term is
    // read before next(); a null term means there was no match.
    do {
        const Lucene::TermPtr term = termEnum->term();
        if (!term)
            break;
        // Tested only once a further term is at hand: with a limit of 1024, exactly 1024 matches
        // pass without a warning and the 1025th raises it.
        if (added >= m_expansionLimit) {
            qWarning("SpanQueries::init: %s expands to more than %d terms; only their occurrences are counted!!!",
                     qUtf8Printable(QString::fromStdWString(query->toString())), m_expansionLimit);
            break;
        }
        // Zero counts too, so the check runs before the first term and then after 256, 512 and so
        // on.
        if (stopCheck && added % kStopCheckInterval == 0)
            stopCheck();
        addTerm(term);
        ++added;
    } while (termEnum->next());
}

void SpanQueries::addSpans(const Lucene::SpanNearQueryPtr& query, const Lucene::IndexReaderPtr& reader,
                           const StopCheck& stopCheck)
{
    const Lucene::SpansPtr spans = query->getSpans(reader);
    int walked = 0;
    // Unlike a term enumeration, spans start before their first match, so next() comes first.
    while (spans->next()) {
        if (stopCheck && ++walked % kStopCheckInterval == 0)
            stopCheck();
        std::shared_ptr<SpanList>& list = m_spans[spans->doc()];
        if (!list)
            list = std::make_shared<SpanList>();
        list->emplace_back(spans->start(), spans->end());
    }
    m_fields.insert(query->getField());
}

} // namespace tarnolix
