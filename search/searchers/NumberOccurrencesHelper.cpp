#include "search/searchers/NumberOccurrencesHelper.h"

#include "core/ProgramConstants.h"
#include "core/SteadyClock.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/index/ActiveLibraryFilter.h"
#include "search/index/Analyzers.h"
#include "search/index/FTFieldName.h"
#include "search/index/IndexCheck.h"
#include "search/index/ScopeQueries.h"
#include "search/index/Utf16Units.h"
#include "search/index/WideText.h"
#include "search/query/CountingQueries.h"
#include "search/query/QueryLimits.h"
#include "search/query/QueryParser.h"
#include "search/query/ResultCollector.h"
#include "search/query/SpanQueries.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/SearchIndexLookup.h"
#include "search/searchers/SearchSettingsCreator.h"

#include <LuceneHeaders.h>
#include <ReaderUtil.h>

#include <QVariantList>
#include <QVariantMap>
#include <QtDebug>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tarnolix {

namespace {

constexpr int32_t kCountPostingsBatch = 1024;
// Terms of a phrase further apart than this do not add to the total.
constexpr int32_t kTotalSlop = 20;
// Fewer letters than this in all are not counted.
constexpr int32_t kMinLetters = 3;

struct CountEntry
{
    Lucene::TermPtr term;
    int freq = 0;
};

bool onlyPlainTerms(const SpanQueries& queries)
{
    return !queries.termQueries().empty() && queries.spanNearQueries().empty() && queries.prefixQueries().empty()
        && queries.wildcardQueries().empty() && queries.phraseQueries().empty()
        && queries.multiPhraseQueries().empty() && queries.fuzzyQueries().empty()
        && queries.matchAllDocsQueries().empty() && queries.termRangeQueries().empty();
}

// Postings read a batch at a time, the count's checkpoint before each batch.
// The batch arrays are this thread's, made once: a count of a rare word is
// short, and making and zeroing 8 KB of arrays for each was a good part of
// it. One walk at a time on a thread.
class PostingsBatches
{
public:
    // Hands each batch of the postings `termDocs` stands on to take(count),
    // reading on while it returns true; closes them whichever way it ends.
    template <typename Take>
    void walk(const Lucene::TermDocsPtr& termDocs, const std::function<void()>& checkpoint, Take take)
    {
        const Closer closer{termDocs};
        for (;;) {
            checkpoint();
            const int32_t count = termDocs->read(docs, freqs);
            if (count == 0 || !take(count))
                return;
        }
    }

    PostingsBatches()
        : docs(arrays().docs)
        , freqs(arrays().freqs)
    {
    }

    const Lucene::Collection<int32_t>& docs;
    const Lucene::Collection<int32_t>& freqs;

private:
    struct Arrays
    {
        Lucene::Collection<int32_t> docs = Lucene::Collection<int32_t>::newInstance(kCountPostingsBatch);
        Lucene::Collection<int32_t> freqs = Lucene::Collection<int32_t>::newInstance(kCountPostingsBatch);
    };
    static Arrays& arrays()
    {
        thread_local Arrays kept;
        return kept;
    }

    struct Closer
    {
        const Lucene::TermDocsPtr& termDocs;
        // Read-only postings: nothing is lost when closing them fails.
        ~Closer()
        {
            try {
                termDocs->close();
            } catch (...) {
            }
        }
    };
};

// Each term's occurrences in the documents `matches` holds.
void countTermsIn(const FastContainsCollector& matches, const Lucene::IndexReaderPtr& reader,
                  std::vector<CountEntry>& entries, const std::function<void()>& checkpoint)
{
    PostingsBatches postings;
    for (CountEntry& entry : entries) {
        postings.walk(reader->termDocs(entry.term), checkpoint, [&](int32_t count) {
            for (int32_t i = 0; i < count; ++i) {
                if (matches.contains(postings.docs[i]))
                    entry.freq += postings.freqs[i];
            }
            return true;
        });
    }
}

// One term's occurrences in the documents `library` lets through (every
// document when it is null): one walk of its postings, segment by segment
// (under the library's document sets), as the search's own scorer would
// walk them (deleted documents are passed over by both). Segment by segment
// even without a library: the whole reader's postings would add each
// segment's base to every document number only for them to be dropped.
int64_t countOneTerm(const Lucene::IndexReaderPtr& reader, const Lucene::TermPtr& term,
                     const Lucene::FilterPtr& library, const std::function<void()>& checkpoint)
{
    PostingsBatches postings;
    int64_t total = 0;
    auto segments = Lucene::Collection<Lucene::IndexReaderPtr>::newInstance();
    Lucene::ReaderUtil::gatherSubReaders(segments, reader);
    for (const Lucene::IndexReaderPtr& segment : segments) {
        if (!library) {
            postings.walk(segment->termDocs(term), checkpoint, [&](int32_t count) {
                for (int32_t i = 0; i < count; ++i)
                    total += postings.freqs[i];
                return true;
            });
            continue;
        }
        const Lucene::DocIdSetPtr set = library->getDocIdSet(segment);
        const Lucene::DocIdSetIteratorPtr allowed = set ? set->iterator() : Lucene::DocIdSetIteratorPtr();
        if (!allowed)
            continue;
        int32_t next = -1;
        postings.walk(segment->termDocs(term), checkpoint, [&](int32_t count) {
            for (int32_t i = 0; i < count; ++i) {
                const int32_t doc = postings.docs[i];
                if (next < doc)
                    next = allowed->advance(doc);
                if (next == doc)
                    total += postings.freqs[i];
            }
            return next != Lucene::DocIdSetIterator::NO_MORE_DOCS;
        });
    }
    return total;
}

// A count's matches, taken in document order. Over the whole index the
// query is searched alone: joined with the scope's match-all clause it finds
// the same documents through a conjunction over every document, and in
// document order Lucene++ keeps the query's own disjunction scorer rather
// than its bucket scorer (a heap object per search). A scope's join takes
// its documents in order either way.
class InOrderMatches : public FastContainsCollector
{
public:
    using FastContainsCollector::FastContainsCollector;
    TARNOLIX_LUCENE_CLASS(InOrderMatches);
    bool acceptsDocsOutOfOrder() override { return false; }
};

bool isWholeIndex(const SearchScope& scope)
{
    return scope.searchInBook == 0 && scope.categories.empty() && scope.books.empty() && scope.sections.isEmpty();
}

Lucene::AnalyzerPtr analyzerFor(TarnolixConstants::Language language, const Lucene::AnalyzerPtr& english,
                                const Lucene::AnalyzerPtr& russian)
{
    switch (language) {
    case TarnolixConstants::English:
    case TarnolixConstants::Sanskrit:
        return english;
    case TarnolixConstants::Russian:
        return russian;
    default:
        throw Exception("Invalid language");
    }
}

} // namespace

QVariant countQueryOccurrences(const FTSearchSettings& settings, const Lucene::IndexReaderPtr& reader,
                               const Lucene::AnalyzerPtr& analyzer, const Lucene::FilterPtr& library,
                               const std::function<void()>& checkpoint, OccurrenceTimes* times)
{
    // A query no search takes is not counted either.
    if (isQueryTooLong(settings.query()) || isBlankQuery(settings.query()))
        return {};
    const std::wstring field = FTFieldName(true, false, false).toString();
    const auto queries = std::make_shared<SpanQueries>();
    const auto parser = Lucene::newLucene<QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, field, analyzer);
    parser->setLeadingWildcardAllowed(true);
    parser->setQueryCollector(queries);
    const Lucene::QueryPtr parsed = parser->parse(settings.query().toStdWString());
    if (!onlyPlainTerms(*queries))
        return {};

    // Only plain terms: they are the query's terms in the order the text
    // gives them, with nothing to expand.
    std::map<std::wstring, std::size_t> byText;
    std::vector<CountEntry> entries;
    int32_t letters = 0;
    for (const Lucene::TermQueryPtr& query : queries->termQueries()) {
        const Lucene::TermPtr term = query->getTerm();
        const std::wstring text = term->text();
        if (!byText.emplace(text, entries.size()).second)
            continue;
        entries.push_back({term, 0});
        letters += utf16Units(text, 0, int32_t(text.size()));
    }
    if (letters < kMinLetters)
        return {};

    const int64_t start = steadyNanoseconds();
    const SearchScope scope = settings.scope();
    int64_t searched = 0;
    int64_t counted = 0;
    int total = 0;
    if (queries->termQueries().size() == 1 && boost::dynamic_pointer_cast<Lucene::TermQuery>(parsed)
        && isWholeIndex(scope)) {
        // The query is one term over the whole index: its occurrences are
        // the total, in one walk of its postings.
        total = entries.front().freq = int(countOneTerm(reader, entries.front().term, library, checkpoint));
        searched = counted = steadyNanoseconds();
    } else {
        const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(reader);
        if (queries->termQueries().size() == 1) {
            // One term in a scope: counted by the search's own scorer in one
            // walk of its postings.
            checkpoint();
            const auto collector = Lucene::newLucene<ResultCollector>(true, 0);
            searcher->search(restrictQueryToScope(scope, parsed), library, collector);
            searched = counted = steadyNanoseconds();
            total = entries.front().freq = int(collector->totalOccurrences());
        } else {
            const auto matches = Lucene::newLucene<InOrderMatches>(reader->maxDoc());
            searcher->search(isWholeIndex(scope) ? parsed : restrictQueryToScope(scope, parsed), library, matches);
            searched = steadyNanoseconds();
            countTermsIn(*matches, reader, entries, checkpoint);
            counted = steadyNanoseconds();
            total = entries.front().freq;
        }
        if (entries.size() > 1) {
            // The registry's phrase kind, so that the collector counts it.
            const auto phrase = Lucene::newLucene<CountingPhraseQuery>();
            phrase->setSlop(kTotalSlop);
            for (const CountEntry& entry : entries)
                phrase->add(Lucene::newLucene<Lucene::Term>(entry.term->field(), entry.term->text()));
            const auto collector = Lucene::newLucene<ResultCollector>(true, 0);
            searcher->search(restrictQueryToScope(scope, phrase), library, collector);
            total = int(collector->totalOccurrences());
        }
    }
    QVariantList terms;
    terms.reserve(int(entries.size()));
    for (const CountEntry& entry : entries) {
        terms.append(QVariantMap{{QStringLiteral("term"), fromWide(entry.term->text())},
                                 {QStringLiteral("freq"), entry.freq}});
    }
    const QVariantMap result{{QStringLiteral("totalFreq"), total}, {QStringLiteral("terms"), terms}};
    checkpoint();
    const int64_t end = steadyNanoseconds();
    if (times)
        *times = {searched - start, counted - searched, end - counted};
    return result;
}

Lucene::FilterPtr OccurrenceFilter::read(SQLiteDatabase& database, int language, const Lucene::IndexReaderPtr& reader)
{
    // The last read's answer, while its filter lives (null: every document
    // passes).
    Lucene::FilterPtr answer;
    const Lucene::LuceneObjectPtr readerKey = reader ? reader->getFieldCacheKey() : Lucene::LuceneObjectPtr();
    const bool answered = reader && m_readThrough == &database && m_readLanguage == language
                       && m_reader.lock() == readerKey && (m_admitsEveryDocument || (answer = m_library.lock()));
    if (answered && m_readAt.stillRecent())
        return answer;
    // Before the read: a change after it moves the look.
    const LibraryLook look = database.lookAtLibrary(true);
    if (answered && look.unchangedSince(m_readAt)) {
        // Nothing changed since the read: its answer stands, and this look
        // vouches for it from now on.
        m_readAt = look;
        return answer;
    }
    m_readThrough = nullptr;
    ++m_libraryReads;
    const Lucene::FilterPtr library = readActiveLibraryBooks(database, language, IndexField::bid);
    if (!library || !reader)
        return library;
    if (m_library.lock() != library || m_reader.lock() != readerKey) {
        m_admitsEveryDocument = admitsEveryDocument(library, reader);
        m_library = library;
        m_reader = readerKey;
    }
    m_readThrough = &database;
    m_readLanguage = language;
    m_readAt = look;
    return m_admitsEveryDocument ? Lucene::FilterPtr() : library;
}

namespace {

// A count's two lines go out on its worker just after its answer, while the
// reader's thread takes that answer: formatted by the C library, as Qt's
// printf took most of their time.
void logOccurrenceTimes(const OccurrenceTimes& times)
{
    const auto ms = [](int64_t nanoseconds) { return static_cast<unsigned long long>(nanoseconds / 1000000); };
    char line[200];
    std::snprintf(line, sizeof line,
                  "NumberOccurrences time: %llu milliseconds(searchDuration=%llu getFreqDuration=%llu "
                  "getTotalFreqDuration=%llu",
                  ms(times.search + times.freq + times.total), ms(times.search), ms(times.freq), ms(times.total));
    qInfo("%s", line);
}

void logOccurrenceQuery(const FTSearchSettings* settings)
{
    const QByteArray line = "NumberOccurrences for: " + (settings ? settings->query().toUtf8() : QByteArrayLiteral("null"));
    qInfo("%s", line.constData());
}

} // namespace

NumberOccurrencesHelper::NumberOccurrencesHelper(QObject* parent)
    : QObject(parent)
{
}

NumberOccurrencesHelper::~NumberOccurrencesHelper()
{
    if (m_threadStarted) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_condition.notify_all();
        m_thread.join();
    }
    m_searchSettings.reset();
    m_result = QVariant();
}

void NumberOccurrencesHelper::setSearchSettingsCreator(SearchSettingsCreator* creator)
{
    if (creator == m_searchSettingsCreator)
        return;
    if (m_searchSettingsCreator) {
        disconnect(m_searchSettingsCreator, &QObject::destroyed, this,
                   &NumberOccurrencesHelper::searchSettingsCreatorDestroyed);
        disconnect(m_searchSettingsCreator, &SearchSettingsCreator::queryChanged, this,
                   &NumberOccurrencesHelper::onQueryChanged);
    }
    m_searchSettingsCreator = creator;
    if (creator) {
        connect(creator, &QObject::destroyed, this, &NumberOccurrencesHelper::searchSettingsCreatorDestroyed);
        connect(creator, &SearchSettingsCreator::queryChanged, this, &NumberOccurrencesHelper::onQueryChanged);
    }
    emit searchSettingsCreatorChanged();
}

void NumberOccurrencesHelper::searchSettingsCreatorDestroyed()
{
    if (sender() != m_searchSettingsCreator || !m_searchSettingsCreator)
        return;
    m_searchSettingsCreator = nullptr;
    emit searchSettingsCreatorChanged();
}

void NumberOccurrencesHelper::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}

SearchSettingsConstPtr NumberOccurrencesHelper::currentSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searchSettings;
}

void NumberOccurrencesHelper::reset()
{
    if (!m_threadStarted)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_searchSettings)
            return;
        m_searchSettings.reset();
        ++m_requestId;
    }
    // Active until the worker answers the request.
    setActive(true);
    m_condition.notify_all();
}

void NumberOccurrencesHelper::onQueryChanged()
{
    try {
        if (!m_searchSettingsCreator || m_searchSettingsCreator->searchType() != TarnolixConstants::FullText
            || !m_searchSettingsCreator->hasValidSearchScope()) {
            reset();
            return;
        }
        SearchSettingsConstPtr settings = m_searchSettingsCreator->createSearchSettings();
        if (!settings || settings->searchType() != TarnolixConstants::FullText)
            throw Exception("ERROR 0x87941455");
        {
            // Only this thread changes the settings.
            const SearchSettingsConstPtr current = m_searchSettings;
            if (current && current->compare(settings) == 0)
                return;
        }
        startThread();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_searchSettings = std::move(settings);
            ++m_requestId;
        }
        // Active until the worker answers the request.
        setActive(true);
        m_condition.notify_all();
    } catch (const std::exception& e) {
        qCritical("NumberOccurrencesHelper: Error: %s", e.what());
    }
}

void NumberOccurrencesHelper::threadCompleted(SearchSettingsConstPtr searchSettings, int requestId, QVariant result)
{
    if (uint32_t(requestId) != m_requestId.load())
        return;
    // The newest request is answered: the worker waits for the next.
    const ActiveEnd end{*this};
    // Only this thread changes the settings: read without the lock.
    if (searchSettings != m_searchSettings)
        return;
    if (result == m_result)
        return;
    m_result = result;
    emit finished();
}

void NumberOccurrencesHelper::startThread()
{
    if (m_threadStarted)
        return;
    m_thread = std::thread([this] { run(); });
    m_threadStarted = true;
}

void NumberOccurrencesHelper::checkRequest(uint32_t requestId) const
{
    if (m_stop.load())
        throw Exception("Rejected");
    if (m_requestId.load() != requestId)
        throw CancelNumberOccurrences();
}

void NumberOccurrencesHelper::run()
{
    const Lucene::AnalyzerPtr english = Lucene::newLucene<EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
    const Lucene::AnalyzerPtr russian = Lucene::newLucene<RussianAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
    OccurrenceFilter libraryFilter;
    SearchSettingsConstPtr taken;
    uint32_t takenId = 0;
    for (;;) {
        uint32_t requestId = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_condition.wait(lock, [&] { return m_stop.load() || m_requestId.load() != takenId; });
            if (m_stop.load())
                return;
            taken = m_searchSettings;
            requestId = m_requestId.load();
            takenId = requestId;
        }
        const auto settings = std::dynamic_pointer_cast<const FTSearchSettings>(taken);

        QVariant result;
        OccurrenceTimes times;
        try {
            if (settings && !settings->query().isEmpty() && settings->language() != TarnolixConstants::InvalidLanguage) {
                const Lucene::AnalyzerPtr analyzer = analyzerFor(settings->language(), english, russian);
                const Lucene::IndexReaderPtr reader = bookIndexReader(unsigned(settings->language()));
                const Lucene::FilterPtr library = libraryFilter.read(*currentDatabase(), settings->language(), reader);
                result = countQueryOccurrences(*settings, reader, analyzer, library,
                                               [this, requestId] { checkRequest(requestId); }, &times);
            }
        } catch (const CancelNumberOccurrences&) {
        } catch (const Lucene::QueryParserError& e) {
            // A query being typed is often incomplete (an open quote or
            // bracket): it has no counts yet, and that is no fault.
            qDebug("NumberOccurrencesHelper::thread: incomplete query: %s",
                   qUtf8Printable(QString::fromStdWString(e.getError())));
        } catch (const Lucene::LuceneException& e) {
            qWarning("NumberOccurrencesHelper::thread: Error: %s",
                     qUtf8Printable(QString::fromStdWString(e.getError())));
            if (settings && isIndexReadFailure(e))
                checkBookIndexAfterReadFailure(unsigned(settings->language()));
        } catch (const std::exception& e) {
            qWarning("NumberOccurrencesHelper::thread: Error: %s", e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, taken, requestId, result] { threadCompleted(taken, int(requestId), result); },
            Qt::QueuedConnection);
        // A count's lines once its answer is on its way: the reader does
        // not wait for them.
        if (result.isValid())
            logOccurrenceTimes(times);
        logOccurrenceQuery(settings.get());
    }
}

} // namespace tarnolix
