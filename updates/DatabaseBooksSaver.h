#pragma once
// Takes the downloaded archive of one book, parses its entries (on the
// parse pool's threads for acceptBookArchive, taken back in arrival order),
// buffers the results and writes them in batches into the library, one
// transaction per batch: the rows, the indexing and cover queues and the favorites
// re-anchored on the new section list. A failing batch is rolled back and
// reports no book saved. A stored batch's word-by-word pairs go to the
// index's writer thread (WordByWordFeeder); its books are reported saved only
// once their pairs are committed, so a run that dies before never counts a
// book without its pairs as done.
//
// Used on one thread, its owner's; the connection must belong to it.

#include "core/BookRecords.h"
#include "core/WordByWordDataForIndex.h"
#include "updates/HeldBytes.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class BookArchivePool;
class QByteArray;
class QuaZip;
class TarnolixDB;
class WordByWordFeeder;
struct ParsedBookArchive;

namespace tarnolix {
class WordByWordIndex;
}

class DatabaseBooksSaver
{
public:
    using BooksSaved = std::function<void(int count)>;
    using BookIdsSaved = std::function<void(const std::vector<int>& ids)>;
    // Books stored whose pairs could not be indexed, with the reason.
    using BookIdsNotIndexed = std::function<void(const std::vector<int>& ids, const QString& error)>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // More buffered archives than this save at once.
    static constexpr int kBatchBooks = 50;
    // A batch older than this saves with the next archive.
    static constexpr qint64 kBatchMs = 1000;
    // Nothing bounds what the server sends: larger entries are refused
    // before they are inflated, and an archive's entries together may not
    // inflate beyond the archive cap. The largest edition of the library's
    // longest scriptures is a few tens of megabytes of XML. Entries are
    // parsed as they inflate, so the archive cap bounds no memory: it stays
    // where it was, room for the base and three editions at the entry cap.
    static constexpr qint64 kDefaultMaxEntrySize = 64LL * 1024 * 1024;
    static constexpr qint64 kDefaultMaxArchiveSize = 256LL * 1024 * 1024;
    // The XML reader holds each text run, tag or comment whole, as UTF-16:
    // an entry holding a longer one is refused as it is read. Room for the
    // longest paragraph a book may hold (BookTextLimits) at more than three
    // UTF-8 bytes a character; the reader then holds 32 MB at most.
    static constexpr qint64 kMaxXmlTokenBytes = 16LL * 1024 * 1024;
    // A parse holds this many bytes for each byte its edition's entry
    // declares: its texts as QString (two bytes a character) and the
    // paragraph records around them, until the parts are packed.
    static constexpr qint64 kParseBytesPerEntryByte = 3;
    // A buffered batch holding more than this is written at once: half the
    // update's bound, so that the parses and the pairs waiting for their
    // writer keep the rest.
    static constexpr qint64 kBatchBytes = 16LL * 1024 * 1024;
    // Archives accepted and not yet buffered that the update lets wait
    // beside its downloads in flight; each holds its bytes, then its records.
    static constexpr int kMaxWaitingArchives = 8;
    // Parse threads at most (a quarter of the cores, at least two): the
    // word-by-word writer thread, not parsing, bounds a run's pace.
    static constexpr int kParseThreads = 4;
    // Archives buffered between two trims of the allocator's free pages.
    static constexpr int kArchivesPerTrim = 2;

    // Both callbacks are required when a batch is saved; they are called by
    // takeIndexed() on the owner's thread.
    DatabaseBooksSaver(std::shared_ptr<TarnolixDB> database, tarnolix::WordByWordIndex& wordByWordIndex,
                       BooksSaved onBooksSaved, BookIdsSaved onBookIdsSaved);
    ~DatabaseBooksSaver();

    DatabaseBooksSaver(const DatabaseBooksSaver&) = delete;
    DatabaseBooksSaver& operator=(const DatabaseBooksSaver&) = delete;

    // Called on the writer thread when stored batches have been indexed (or
    // failed): the owner then calls takeIndexed() on its own thread. Set
    // before init().
    void setIndexedNotifier(std::function<void()> notify) { m_indexedNotifier = std::move(notify); }
    void setOnNotIndexed(BookIdsNotIndexed onNotIndexed) { m_onNotIndexed = std::move(onNotIndexed); }
    // Called on a parse thread whenever an accepted archive's parse has
    // ended: the owner then calls takeParsed() on its own thread. Set
    // before init().
    void setParsedNotifier(std::function<void()> notify) { m_parsedNotifier = std::move(notify); }
    // Holds each commit of the pairs back (tests); set before init().
    void setIndexCommitDelayMs(int ms) { m_indexCommitDelayMs = ms; }
    // Holds each accepted archive's parse back (tests); set before init().
    void setParseDelayMs(int ms) { m_parseDelayMs = ms; }

    // Starts the word-by-word index's run, its writer thread and the parse
    // threads.
    void init();
    // Opens `zip` (made by the caller over a file or a buffer) and buffers
    // its book; `expectedBookId` is the id asked of the server, 0 when not
    // known. Entries are taken by their exact names ("base.xml",
    // "book_<language>.xml"); a second entry for the base or for one
    // language refuses the archive. Throws Exception; nothing of a failing
    // archive is buffered.
    void processBookArchive(QuaZip& zip, int expectedBookId);
    // The same for a downloaded archive, parsed on the parse threads: it
    // returns at once, and the archive is buffered by takeParsed().
    void acceptBookArchive(const QByteArray& archive, int expectedBookId);
    // Archives accepted and not yet taken.
    int parsingCount() const;
    // Buffers the first accepted archive not yet taken once its parse has
    // ended, then applies the batch rule as processBookArchive does; its
    // parse's or the batch's failure is thrown, with `bookId` set to its
    // book first. False while it is still being parsed, or none waits.
    bool takeParsed(int& bookId);
    // Waits until every accepted archive's parse has ended.
    void waitParsed();
    // Waits for every accepted archive's parse and buffers the good ones
    // (the end of a run).
    void finishParsing();
    // Writes every buffered book in one transaction and hands its pairs to
    // the writer thread, waiting while its queue is full. On failure the
    // batch is dropped, rolled back and rethrown.
    void saveBufferedBooks();
    // Reports the batches the writer thread has ended through the
    // callbacks.
    void takeIndexed();
    // Waits for the writer thread to end every stored batch, then
    // takeIndexed().
    void waitIndexed();
    // Ends the word-by-word index's run after waitIndexed(); throws while
    // anything is buffered.
    void completeUpdate();

    int bufferedBooksCount() const { return int(m_bases.size()); }
    // What the update holds of its books now, and the most it held, in
    // bytes (see HeldBytes::kLibraryUpdateBytes); 0 before init().
    qint64 heldBytes() const { return m_budget ? m_budget->held() : 0; }
    qint64 peakHeldBytes() const { return m_budget ? m_budget->peak() : 0; }
    // Whether the budget is reached: no more archives are fetched meanwhile.
    bool heldBytesFull() const { return m_budget && m_budget->held() >= m_budget->limit(); }
    bool isBookBuffered(int bookId) const;
    // Books accepted, buffered, or stored and not yet reported saved or not
    // indexed.
    int heldBooksCount() const;
    bool isBookHeld(int bookId) const;
    void clearBuffers();

    // The largest archive entry accepted, uncompressed.
    qint64 maxEntrySize() const { return m_maxEntrySize; }
    void setMaxEntrySize(qint64 bytes) { m_maxEntrySize = bytes; }
    // The most that one archive's entries inflate to together.
    qint64 maxArchiveSize() const { return m_maxArchiveSize; }
    void setMaxArchiveSize(qint64 bytes) { m_maxArchiveSize = bytes; }
    // The batch rule's clock (tests put their own).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Saves the book archive `fileName` on the calling thread's library
    // connection, in a run of its own; exceptions reach the caller.
    static void addBook(const QString& fileName, tarnolix::WordByWordIndex& wordByWordIndex);

private:
    bool buffersEmpty() const;
    void bufferArchive(ParsedBookArchive parsed);
    void restoreFavoritesSectionCodes(const Book& book);

    std::shared_ptr<TarnolixDB> m_db;
    tarnolix::WordByWordIndex& m_wordByWordIndex;
    BooksSaved m_onBooksSaved;
    BookIdsSaved m_onBookIdsSaved;
    BookIdsNotIndexed m_onNotIndexed;
    std::function<void()> m_indexedNotifier;
    std::function<void()> m_parsedNotifier;
    int m_indexCommitDelayMs = 0;
    int m_parseDelayMs = 0;
    Clock m_clock;
    // Start of the current batch; negative until the first book is buffered.
    qint64 m_batchStart = -1;
    std::vector<std::shared_ptr<BookBase>> m_bases;
    std::vector<std::shared_ptr<Book>> m_books;
    std::vector<std::shared_ptr<WordByWordDataForIndex>> m_wordByWord;
    // The budget's holds of the buffered books and of their pairs.
    std::vector<std::shared_ptr<HeldBytes::Hold>> m_booksHolds;
    std::vector<std::shared_ptr<HeldBytes::Hold>> m_pairsHolds;
    qint64 m_bufferedBytes = 0;
    // Archives buffered since the allocator last gave its free pages back.
    int m_archivesSinceTrim = 0;
    qint64 m_maxEntrySize = kDefaultMaxEntrySize;
    qint64 m_maxArchiveSize = kDefaultMaxArchiveSize;
    // Books stored whose pairs the writer thread has not yet reported.
    std::set<int> m_stored;
    // Made by init(); parses blocked on it are woken before the pool goes.
    std::shared_ptr<HeldBytes> m_budget;
    // Started by init(); last, so that it stops (rolling back what it has
    // not committed) before anything it reports to goes.
    std::unique_ptr<WordByWordFeeder> m_feeder;
    // Started by init(); after the feeder, so that it stops first.
    std::unique_ptr<BookArchivePool> m_pool;
};
