#pragma once
// How often each word of the full-text query being typed occurs in the
// search scope, and the whole query's total, for the suggestion box under
// the search field. The helper follows its settings creator's query and
// counts on a worker thread of its own; only the newest request counts: an
// overtaken count is abandoned at its next check and its answer dropped.
//
// `active` holds from a request until the worker has answered the newest one;
// the worker posts one answer per request it takes.
//
// Result: invalid when nothing is counted, else a map
//   "totalFreq"  int, occurrences of the whole query in the scope
//   "terms"      list of {"term": text as indexed, "freq": int}, one per
//                distinct term in order of first appearance

#include "core/Exception.h"
#include "core/SearchSettings.h"
#include "database/LibraryGeneration.h"
#include "search/index/LuceneClass.h"
#include "search/searchers/SearchSettingsCreator.h"

#include <QObject>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class SQLiteDatabase;

namespace tarnolix {

class FTSearchSettings;

// Thrown inside the worker when its request is overtaken.
class CancelNumberOccurrences : public Exception
{
public:
    CancelNumberOccurrences() : Exception("") {}
};

// Nanoseconds of the three stages of one count (the log gives milliseconds).
struct OccurrenceTimes
{
    int64_t search = 0;
    int64_t freq = 0;
    int64_t total = 0;
};

// Counts the query of `settings` on `reader`: only queries of plain terms
// whose distinct texts have three UTF-16 units or more in all; anything else
// gives an invalid QVariant. Only documents inside the settings' scope that
// `library` lets through count (a null filter lets every document through).
// `checkpoint` is called before every batch of postings and before the
// result is returned, and may throw to abandon the count. Logs nothing: the
// caller logs `times` once its answer is on its way.
QVariant countQueryOccurrences(const FTSearchSettings& settings, const Lucene::IndexReaderPtr& reader,
                               const Lucene::AnalyzerPtr& analyzer, const Lucene::FilterPtr& library,
                               const std::function<void()>& checkpoint, OccurrenceTimes* times = nullptr);

// The active library's filter as a count applies it: none when the library
// keeps every document of the reader, so that the postings pay nothing for
// it. The filter is the one readActiveLibraryBooks keeps for the connection
// until its stamp moves; whether it can be left out is decided again only
// for another filter or another reader. While the library's look taken
// before the last read is still recent (LibraryLook::stillRecent), the same
// database, language and reader get that read's answer without asking
// again: a count of a rare word is short, and the stamp's and the filter's
// lookups, cold after other work, were a tenth of it. Later, a new look that
// finds the library unchanged since that one keeps the answer too, and
// stands for it from then on. Holds no reader alive; a reader is known by
// its own object, not by the pointer handed out, since each handing-out of
// the index's reader is a hold of its own that dies with the count.
class OccurrenceFilter
{
public:
    // The filter of `language` ("bid") read through `database`, as applied.
    Lucene::FilterPtr read(SQLiteDatabase& database, int language, const Lucene::IndexReaderPtr& reader);
    // How many reads asked the database (tests and diagnostics).
    int libraryReads() const { return m_libraryReads; }

private:
    boost::weak_ptr<Lucene::Filter> m_library;
    boost::weak_ptr<Lucene::LuceneObject> m_reader;
    bool m_admitsEveryDocument = false;
    // The last read's question and the look taken before it.
    const SQLiteDatabase* m_readThrough = nullptr;
    int m_readLanguage = 0;
    LibraryLook m_readAt;
    int m_libraryReads = 0;
};

class NumberOccurrencesHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tarnolix::SearchSettingsCreator* searchSettingsCreator READ searchSettingsCreator WRITE
                   setSearchSettingsCreator NOTIFY searchSettingsCreatorChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit NumberOccurrencesHelper(QObject* parent = nullptr);
    // Stops the worker and waits for it.
    ~NumberOccurrencesHelper() override;

    SearchSettingsCreator* searchSettingsCreator() const { return m_searchSettingsCreator; }
    void setSearchSettingsCreator(SearchSettingsCreator* creator);
    bool active() const { return m_active; }

    Q_INVOKABLE void setActive(bool active);
    Q_INVOKABLE QVariant getResult() const { return m_result; }
    // Drops the current request; the worker answers with an invalid result.
    Q_INVOKABLE void reset();

    // The id of the current request (tests and diagnostics).
    uint32_t requestId() const { return m_requestId.load(); }
    SearchSettingsConstPtr currentSettings() const;

signals:
    void searchSettingsCreatorChanged();
    void activeChanged();
    void finished();

public slots:
    void searchSettingsCreatorDestroyed();
    void onQueryChanged();
    void threadCompleted(SearchSettingsConstPtr searchSettings, int requestId, QVariant result);

private:
    // Ends the active state when it goes, whichever way the answer is taken.
    struct ActiveEnd
    {
        NumberOccurrencesHelper& helper;
        ~ActiveEnd() { helper.setActive(false); }
    };

    void startThread();
    void run();
    void checkRequest(uint32_t requestId) const;

    SearchSettingsCreator* m_searchSettingsCreator = nullptr;
    SearchSettingsConstPtr m_searchSettings;
    std::atomic<uint32_t> m_requestId{0};
    bool m_threadStarted = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    QVariant m_result;
    bool m_active = false;
};

} // namespace tarnolix
