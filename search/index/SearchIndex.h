#pragma once
// The base of every holder of a Lucene index (book index of a language,
// glossary, word by word): it opens the index directory in one of four
// modes, shares one reader among the searchers, hands out the analyzers and
// optimises the index. Subclasses name the directory and keep the mark that
// an optimisation failed.
//
// Writing is transactional: changes become visible only by commit(). Closing
// the index, reopening it in any mode and the destructor roll a writer back,
// so a stopped run never publishes a half-written book.
//
// Readers handed out by getReader() each hold a reference of their own on the
// Lucene reader: closing or reopening the index never closes a reader under a
// searcher; it closes when its last holder lets go.
//
// Locks: the index's own mutex first, then the process-wide one that every
// index holds while it opens or closes its writer or reader.
//
// An index may be opened on a thread of its own (deferOpening): every other
// caller waits until that opening is done, so none finds the index half
// open or opens it a second time beside it.

#include "search/index/Analyzers.h"
#include "search/index/LuceneClass.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace tarnolix {

// The RAM buffer of the program's index writers, in MB.
constexpr double kIndexWriterRamBufferMB = 128.0;
// The smaller buffers of the writers that index a library update's books:
// the two languages' writers and the word-by-word writer fill theirs beside
// the update's own work, and Lucene keeps a writer's buffer allocated once
// filled, so all three stand in the update's peak memory. A full buffer is
// flushed to a segment on disk; a run ends in one optimisation, so the index
// it leaves is the same. The word-by-word writer's:
constexpr double kLibraryUpdateRamBufferMB = 4.0;
// The full-text writers': at 4 MB their many small segments cost the update
// about a tenth of its time in flushes and merges. The memory it takes comes
// out of the update's bound on the books it holds (HeldBytes).
constexpr double kLibraryUpdateTextRamBufferMB = 8.0;

// The settings of every writer of the program's indexes: its RAM buffer,
// merge factor 20, merges on half the cores.
void configureIndexWriter(const Lucene::IndexWriterPtr& writer, double ramBufferMB = kIndexWriterRamBufferMB);

class SearchIndex : public QObject
{
    Q_OBJECT

public:
    enum OpenMode : int32_t {
        Closed = 0,
        ReadOnly = 1,  // IndexReader::open, read-only
        ReadWrite = 2, // IndexReader::open, may delete
        Write = 3,     // IndexWriter on the existing index, created when there is none
        Create = 4,    // IndexWriter on a new empty index in place of any existing one
    };

    explicit SearchIndex(QObject* parent = nullptr);
    ~SearchIndex() override;

    // The index directory.
    virtual QString indexPath() const = 0;
    // A prepared library's index may only be opened read-only.
    virtual bool isPreparedLibrary() const;
    // The RAM buffer its writers are opened with, in MB.
    virtual double writerRamBufferMB() const;
    // The persistent mark that an optimisation of this index failed.
    virtual bool optimizeError() = 0;
    virtual void setOptimizeError(bool error) = 0;

    // Creates the Russian and the English analyzer; before the first open.
    void initAnalyzers();

    // Puts `opening` (the subclass's open) off until startDeferredOpening(),
    // or until a caller needs the index before; it then runs on a thread of
    // its own, its failure logged. Until it is done every other caller of
    // this index waits for it; the opening itself does not. A subclass's
    // destructor ends it first (endBackgroundOpening): the opening calls its
    // overrides. An index destroyed first drops it unrun.
    void deferOpening(std::function<void()> opening);
    void startDeferredOpening();
    // Returns once no opening runs in the background (starting a deferred
    // one); at once on the opening's own thread.
    void waitForBackgroundOpening();
    // Drops a deferred opening unrun and waits for one under way.
    void endBackgroundOpening();
    // A search met a failure reading this index that damage may explain
    // (IndexCheck.h): the index is marked for a check and opened again on a
    // thread of its own (openAfterCheck), every other caller waiting, so that
    // none reads it before the check has run; a damaged index is set aside
    // and made anew there. Any thread; nothing for a prepared library.
    void checkAfterReadFailure();

    // Closes whatever is open, then opens in `mode`. lockSelf false: the
    // caller holds indexMutex(). Throws Exception "Prepared library indexes
    // are read-only" before closing anything, "Invalid open mode" with the
    // index closed; Lucene++ failures pass with the index closed. Opening a
    // writer first checks the committed segments this process has not seen
    // whole (IndexCheck.h): a damaged index is marked for a check and fails
    // with Lucene's CorruptIndexException.
    void open(bool lockSelf, int32_t mode);
    // The check a writer's open makes, on its own (the index closed): true
    // when a committed segment this process has not seen whole is damaged
    // (the index is then marked for a check).
    bool committedSegmentsDamaged();
    // Rolls the writer back and closes the reader; errors are logged.
    void close(bool lockSelf);
    // Drops the reader when nobody else holds it: a read-only index closes,
    // an index open for writing keeps its writer.
    void closeIfNotUsed();

    // The shared reader: the writer's near-real-time reader while writing,
    // else the opened reader; a closed index is opened read-only first.
    // Throws Exception "Open base index error" when there is none.
    Lucene::IndexReaderPtr getReader();
    // The next getReader takes a fresh reader (after each indexed book).
    void resetReader();

    // Makes the writer's changes visible and durable. Throws Exception
    // "Index writer: Not open for write!" when not open for writing.
    void commit();

    // Throws Exception "Prepared library indexes are read-only" for a
    // prepared library's index, then "Index writer: Not open for write!"
    // when no writer is open (also after a failed optimisation released it).
    void checkIndexWritable();
    // A writer is open (Write or Create).
    bool isWriterOpen() const { return m_mode.load() >= Write; }

    // The Russian analyzer for language 2, the English one for any other,
    // made plain or HTML-aware for `html`. Shared: the index's own thread only.
    Lucene::AnalyzerPtr getAnalyzer(int language);
    Lucene::AnalyzerPtr getHtmlAnalyzer(int language, const std::wstring& html);

    // Merges the index down. Skipped (with a warning) once an optimisation
    // has failed, until a Create open clears the mark. A failure is logged,
    // commits and closes the index and sets the mark; it is not thrown.
    void optimize();

    // The opening that follows a read failure's mark: the subclass's own
    // (a marked index is checked first, see IndexRuns.h).
    virtual void openAfterCheck();

    // A new directory object over indexPath(); every open goes through it
    // (tests put a failing directory in its place).
    virtual Lucene::DirectoryPtr directory();
    // Creates the data directory that holds the index directory when it is
    // missing; the index directory itself is left to the open modes.
    void prepareIndexDirectory();

    int32_t mode() const { return m_mode.load(); }

    // What the open writers of this process hold in their RAM buffers now,
    // in bytes (a diagnostic: an index busy opening or closing is skipped).
    static qint64 writersRamBytes();

protected:
    std::mutex& indexMutex() { return m_mutex; }
    // The writer, for adding and deleting documents. Takes the own mutex;
    // throws as commit() when not open for writing.
    Lucene::IndexWriterPtr indexWriter();
    // The writer after the checks of checkIndexWritable.
    Lucene::IndexWriterPtr writableIndexWriter();

private:
    void closeLocked(bool commitWriter);
    bool committedSegmentsDamagedLocked();
    void closeReaderLocked();
    Lucene::IndexWriterPtr writerOrThrow();

    std::atomic<int32_t> m_mode{Closed};
    // Runs an opening on its thread; m_openingMutex held.
    void launchOpeningLocked(std::function<void()> opening);

    // The background opening: due or under way while m_opening holds (due
    // while m_deferredOpening holds it); its thread is joined by the next
    // opening and by the destructor.
    std::atomic<bool> m_opening{false};
    std::function<void()> m_deferredOpening;
    std::mutex m_openingMutex;
    std::condition_variable m_openingDone;
    std::thread m_openingThread;
    std::thread::id m_openingThreadId;
    std::mutex m_mutex;
    Lucene::IndexWriterPtr m_writer;
    Lucene::IndexReaderPtr m_reader;
    // Committed segments this process checked, wrote or found in its own
    // commits: they are not checked again.
    std::set<std::wstring> m_wholeSegments;
    boost::shared_ptr<RussianAnalyzer> m_russianAnalyzer;
    boost::shared_ptr<EnglishAnalyzer> m_englishAnalyzer;
};

} // namespace tarnolix
