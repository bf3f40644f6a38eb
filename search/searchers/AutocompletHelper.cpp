/*
 * Turns a typed prefix into an ordered list of index terms without blocking the object's thread.
 * request() stores the newest Request under m_mutex, raises m_requestSerial and wakes run(), which
 * copies it out, picks the index reader for its search type and lets suggestions() walk the
 * matching terms. The list travels back as a queued call to threadCompleted(), which drops it if
 * it no longer belongs to the current request. The worker never touches m_results.
 */
#include "search/searchers/AutocompletHelper.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "search/index/FTFieldName.h"
#include "search/index/WideText.h"
#include "search/searchers/SearchIndexLookup.h"
#include "search/searchers/SearchSettingsCreator.h"

#include <LuceneHeaders.h>
#include <PrefixTermEnum.h>

#include <QtDebug>

#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace tarnolix {

namespace {

// Terms walked between two looks at the stop flag.
constexpr int kStopCheckEvery = 1024;

// Texts the locale ranks as equal are one entry to the set, so only the first of them is kept.
struct LocaleAwareLess
{
    bool operator()(const QString& a, const QString& b) const { return QString::localeAwareCompare(a, b) < 0; }
};

// The term's text in `out`, whose buffer is reused from term to term: the
// walk allocates only for the terms it keeps.
void toQString(const Lucene::String& text, QString& out)
{
    // resize(0) keeps the capacity; a text already stored in the set keeps its characters, because
    // QString detaches on the first change.
    out.resize(0);
    for (const wchar_t c : text) {
        // A negative wchar_t becomes a huge char32_t and is replaced. Where wchar_t has 16 bits,
        // surrogate halves pass through unchanged; where it has 32, U+1D11E is split into D834 and
        // DD1E.
        const auto code = char32_t(c);
        if (code > 0x10FFFF) {
            out.append(QChar(QChar::ReplacementCharacter));
        } else if (QChar::requiresSurrogates(code)) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(char16_t(code)));
        }
    }
}

} // namespace

AutocompletHelper::AutocompletHelper(QObject* parent)
    : QObject(parent)
{
}

AutocompletHelper::~AutocompletHelper()
{
    if (m_threadStarted) {
        {
            // Set under the mutex, so the worker cannot test the flag, miss the change and sleep
            // through the notification; join() would then wait forever.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_condition.notify_all();
        m_thread.join();
    }
    m_results.clear();
    m_request.prefix.clear();
}

void AutocompletHelper::setSearchSettingsCreator(SearchSettingsCreator* creator)
{
    if (creator == m_searchSettingsCreator)
        return;
    if (m_searchSettingsCreator)
        disconnect(m_searchSettingsCreator, &QObject::destroyed, this, &AutocompletHelper::searchSettingsCreatorDestroyed);
    m_searchSettingsCreator = creator;
    if (creator)
        connect(creator, &QObject::destroyed, this, &AutocompletHelper::searchSettingsCreatorDestroyed);
    emit searchSettingsCreatorChanged();
}

void AutocompletHelper::searchSettingsCreatorDestroyed()
{
    // A signal from a creator that has since been replaced must not clear the new pointer.
    if (sender() != m_searchSettingsCreator || !m_searchSettingsCreator)
        return;
    m_searchSettingsCreator = nullptr;
    emit searchSettingsCreatorChanged();
}

void AutocompletHelper::setPrefix(const QString& prefix)
{
    if (!m_searchSettingsCreator) {
        qWarning("AutocompletHelper::setPrefix: no search settings creator");
        return;
    }
    // The settings are read at this moment; a later change to them counts from the next
    // setPrefix(). A language or search type of 0 makes the request empty, which clears the list.
    request({int(m_searchSettingsCreator->catalogModelLanguage()), int(m_searchSettingsCreator->searchType()),
             m_searchSettingsCreator->searchAreaOriginal(), prefix});
}

void AutocompletHelper::reset()
{
    request(Request());
}

void AutocompletHelper::request(const Request& request)
{
    bool emptied = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A repeat neither wakes the worker nor emits anything. A fresh helper already holds the
        // empty request, so reset() on it does nothing.
        if (request == m_request)
            return;
        // Comes before the request is stored: if the thread cannot be created, the exception
        // leaves the old request in place.
        startThread();
        m_request = request;
        ++m_requestSerial;
        // The list goes at once here, while a non-empty request keeps the old one until its own
        // arrives.
        if (request.empty()) {
            m_results.clear();
            emptied = true;
        }
    }
    m_condition.notify_all();
    // Outside the lock: a receiver may ask for the next request at once.
    if (emptied)
        emit finished();
}

void AutocompletHelper::threadCompleted(const Request& request, const QVariantList& results)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request != m_request)
            return;
    }
    if (results == m_results)
        return;
    m_results = results;
    emit finished();
}

void AutocompletHelper::startThread()
{
    if (m_threadStarted)
        return;
    m_thread = std::thread([this] { run(); });
    m_threadStarted = true;
}

// Glossary terms come out in locale order, all others by falling document frequency with one term
// for each frequency: a:7, b:7, c:9 gives c, a.
QVariantList AutocompletHelper::suggestions(const Request& request, const Lucene::IndexReaderPtr& reader,
                                            const std::atomic<bool>& stop)
{
    const bool wordByWordOriginal = request.searchType == TarnolixConstants::WordByWord && request.searchAreaOriginal;
    const FTFieldName field = wordByWordOriginal ? FTFieldName(true, false, false, IndexField::wwo)
                                                 : FTFieldName(true, false, false);
    const std::wstring prefix = request.prefix.toStdWString();
    // The enumerator already stands on its first match, so the loop reads before it advances;
    // `continue` jumps to the next() test, so skipped terms still move on.
    const auto terms =
        Lucene::newLucene<Lucene::PrefixTermEnum>(reader, Lucene::newLucene<Lucene::Term>(field.toString(), prefix));
    const bool alphabetical = request.searchType == TarnolixConstants::GlossarySearch;

    // Each keeps only its first kMaxSuggestions: what falls off the end
    // could never come back into them. Once a list is full, a term that
    // would fall off at once is turned away before anything is inserted:
    // short prefixes walk many terms, and most of them never enter.
    std::map<int32_t, std::wstring, std::greater<int32_t>> byFrequency;
    std::set<QString, LocaleAwareLess> byText;
    const LocaleAwareLess less{};
    QString text;
    int walked = 0;
    try {
        do {
            // Looked at on terms 1024, 2048 and so on. A newer request does not raise the flag, so
            // it waits for this walk to finish.
            if (++walked % kStopCheckEvery == 0 && stop.load())
                break;
            const Lucene::TermPtr term = terms->term();
            if (!term)
                continue;
            const Lucene::String termText = term->text();
            if (termText.empty())
                continue;
            // Every document of the original side holds the marker.
            if (wordByWordOriginal && termText == IndexField::lucenematch)
                continue;
            if (alphabetical) {
                toQString(termText, text);
                const bool full = byText.size() >= std::size_t(kMaxSuggestions);
                if (full && !less(text, *std::prev(byText.end())))
                    continue;
                // With 100 texts held, a new one makes 101 and the last goes; a duplicate inserts
                // nothing, so nothing may be erased.
                if (byText.insert(text).second && full)
                    byText.erase(std::prev(byText.end()));
            } else {
                const int32_t freq = terms->docFreq();
                // An equal frequency keeps the term already taken.
                if (byFrequency.size() >= std::size_t(kMaxSuggestions) && freq <= std::prev(byFrequency.end())->first)
                    continue;
                // With 100 held and 3 the lowest frequency, a new 4 enters and 3 leaves; if 4 is
                // already there, nothing changes.
                if (byFrequency.try_emplace(freq, termText).second
                    && byFrequency.size() > std::size_t(kMaxSuggestions))
                    byFrequency.erase(std::prev(byFrequency.end()));
            }
        } while (terms->next());
    } catch (...) {
        terms->close();
        throw;
    }
    terms->close();

    QVariantList list;
    if (alphabetical) {
        for (const QString& text : byText)
            list.append(text);
    } else {
        for (const auto& [freq, text] : byFrequency)
            list.append(fromWide(text));
    }
    return list;
}

void AutocompletHelper::run()
{
    Request taken;
    quint64 takenSerial = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The serial covers spurious wake-ups and notifications sent while the worker was
            // busy. If it moved from 3 to 5 meanwhile, request 4 is skipped.
            m_condition.wait(lock, [&] { return m_stop.load() || m_requestSerial != takenSerial; });
            if (m_stop.load())
                return;
            taken = m_request;
            takenSerial = m_requestSerial;
        }
        qInfo("Autocomplet for: %s", qUtf8Printable(taken.prefix));
        if (taken.empty())
            continue;
        // An exception that left run() would end the program; those caught below cost only this
        // request, and the earlier results stay.
        try {
            Lucene::IndexReaderPtr reader;
            switch (taken.searchType) {
            case TarnolixConstants::FullText:
            case TarnolixConstants::FavoritesSearch:
                reader = bookIndexReader(unsigned(taken.language));
                break;
            case TarnolixConstants::WordByWord:
                reader = taken.searchAreaOriginal ? sharedIndexReaderIfOpen(SharedIndex::WordByWord)
                                                  : bookIndexReader(unsigned(taken.language));
                break;
            case TarnolixConstants::GlossarySearch:
                reader = sharedIndexReaderIfOpen(SharedIndex::Glossary);
                break;
            default:
                throw Exception("Invalid search type!");
            }
            // A shared index the program has not opened (yet) has no words
            // to offer; that is no fault to log at every keystroke.
            const QVariantList list = reader ? suggestions(taken, reader, m_stop) : QVariantList();
            // Queued, so m_results changes and finished() is emitted on the object's thread; Qt
            // discards the call if the object is destroyed first. The captures are copies, as the
            // next round overwrites `taken`.
            QMetaObject::invokeMethod(
                this, [this, taken, list] { threadCompleted(taken, list); }, Qt::QueuedConnection);
        } catch (const Lucene::LuceneException& e) {
            qWarning("AutocompletHelper::thread: Error: %s", qUtf8Printable(QString::fromStdWString(e.getError())));
        } catch (const std::exception& e) {
            qWarning("AutocompletHelper::thread: Error: %s", e.what());
        }
    }
}

} // namespace tarnolix
