/*
 * Exercises the base class of the search indexes through TestIndex, a small subclass with a free
 * path and plain members in place of the library's settings. The tests follow an index through its
 * modes and check who holds the reader and the writer at each step: what a reopening closes, what
 * an uncommitted change leaves behind, how long a reader given out stays usable. Committed content
 * is read back with a reader of its own, apart from the index under test. Later tests run the
 * opening and the damage check in the background, where callers on other threads have to wait for
 * the result.
 */
#include "search/index/SearchIndex.h"

#include "core/Exception.h"
#include "core/ProgramConstants.h"
#include "search/index/BookDocuments.h"
#include "search/index/IndexCheck.h"
#include "tests/support/IndexDamage.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <ConcurrentMergeScheduler.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

using namespace tarnolix;
using tarnolix::test::thrownText;
using tarnolix::test::MessageLog;

namespace {

// The least an index has to supply. The prepared flag, the optimize mark and the buffer size are
// public members, so a test can change them between two calls.
class TestIndex : public SearchIndex
{
public:
    explicit TestIndex(QString path) : m_path(std::move(path)) { initAnalyzers(); }
    // A background opening uses this object, its path and its overrides. It has to end here, while
    // they exist: by the time the base class's destructor runs, this part of the object is gone.
    ~TestIndex() override { endBackgroundOpening(); }

    QString indexPath() const override { return m_path; }
    bool isPreparedLibrary() const override { return prepared; }
    bool optimizeError() override { return mark; }
    void setOptimizeError(bool error) override { mark = error; }
    double writerRamBufferMB() const override { return ramBufferMB; }

    using SearchIndex::indexWriter;

    // Needs an index open for writing, as indexWriter() throws otherwise. The id is indexed as one
    // unanalysed term, so a document can be found and deleted by the exact id.
    void add(int bookId)
    {
        const auto document = Lucene::newLucene<Lucene::Document>();
        document->add(Lucene::newLucene<Lucene::Field>(IndexField::bid, std::to_wstring(bookId),
                                                       Lucene::Field::STORE_YES,
                                                       Lucene::Field::INDEX_NOT_ANALYZED));
        indexWriter()->addDocument(document);
    }

    bool prepared = false;
    bool mark = false;
    double ramBufferMB = kIndexWriterRamBufferMB;

private:
    const QString m_path;
};

class SearchIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::makeTempDir();
        path = dir->filePath(QStringLiteral("Data/Index_2"));
        // The folder exists but is empty, so a test starts without an index unless it calls
        // makeIndex.
        QDir().mkpath(path);
    }

    // The committed documents, as a newly opened reader sees them.
    int committedDocs()
    {
        const auto directory = Lucene::FSDirectory::open(path.toStdWString());
        // -1 tells a folder without an index from one with an empty index, which gives 0.
        if (!Lucene::IndexReader::indexExists(directory))
            return -1;
        const Lucene::IndexReaderPtr reader = Lucene::IndexReader::open(directory, true);
        const int count = reader->numDocs();
        reader->close();
        return count;
    }

    // An index with `count` committed documents.
    void makeIndex(int count)
    {
        // The index is destroyed on return and lets go of its writer, so the test can open the
        // same folder for writing.
        TestIndex index(path);
        index.open(true, SearchIndex::Create);
        for (int i = 0; i < count; ++i)
            index.add(i + 1);
        index.commit();
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

TEST_F(SearchIndexTest, EachModeOpensWhatItsTableSays)
{
    makeIndex(2);
    TestIndex index(path);

    index.open(true, SearchIndex::ReadOnly);
    EXPECT_EQ(index.mode(), SearchIndex::ReadOnly);
    EXPECT_EQ(index.getReader()->numDocs(), 2);
    // The reader's class is the visible difference between the two reading modes: this one cannot
    // delete documents, the one of ReadWrite can.
    EXPECT_EQ(index.getReader()->getClassName(), L"ReadOnlyDirectoryReader");
    EXPECT_EQ(thrownText([&] { index.indexWriter(); }), "Index writer: Not open for write!");

    index.open(true, SearchIndex::ReadWrite);
    EXPECT_EQ(index.mode(), SearchIndex::ReadWrite);
    EXPECT_EQ(index.getReader()->getClassName(), L"DirectoryReader");

    // Set by hand to see which of the following openings clears it.
    index.mark = true;
    index.open(true, SearchIndex::Write);
    EXPECT_EQ(index.mode(), SearchIndex::Write);
    // Write continues the existing index with its two documents, whereas the writer of Create
    // below starts from none.
    EXPECT_EQ(index.indexWriter()->maxDoc(), 2);
    EXPECT_TRUE(index.mark) << "only a new index clears the optimize mark";

    index.open(true, SearchIndex::Create);
    EXPECT_EQ(index.mode(), SearchIndex::Create);
    EXPECT_EQ(index.indexWriter()->maxDoc(), 0);
    EXPECT_FALSE(index.mark);
    EXPECT_EQ(committedDocs(), 2) << "the old documents stay until the new index is committed";
    index.commit();
    EXPECT_EQ(committedDocs(), 0);
}

TEST_F(SearchIndexTest, WriteModeCreatesAMissingIndex)
{
    // Nothing makes this folder beforehand. The fixture's path is changed as well, because
    // committedDocs() reads from it.
    path = dir->filePath(QStringLiteral("Data/Index_1"));
    TestIndex index(path);
    index.open(true, SearchIndex::Write);
    index.add(5);
    index.commit();
    EXPECT_EQ(committedDocs(), 1);
}

TEST_F(SearchIndexTest, InvalidModeLeavesTheIndexClosed)
{
    TestIndex index(path);
    for (const int mode : {0, 5, -1}) {
        // Opens a writer on each pass, so there is something to close when the invalid mode is
        // refused.
        index.open(true, SearchIndex::Write);
        EXPECT_EQ(thrownText([&] { index.open(true, mode); }), "Invalid open mode") << mode;
        EXPECT_EQ(index.mode(), SearchIndex::Closed) << mode;
    }
    // The writer's lock went with it: another holder can write.
    TestIndex other(path);
    other.open(true, SearchIndex::Write);
    EXPECT_EQ(other.mode(), SearchIndex::Write);
}

TEST_F(SearchIndexTest, PreparedLibraryRefusesWritingBeforeClosingAnything)
{
    makeIndex(1);
    TestIndex index(path);
    index.prepared = true;
    index.open(true, SearchIndex::ReadOnly);
    const Lucene::IndexReaderPtr reader = index.getReader();
    // 7 is no mode at all, yet the answer is the one about the prepared library: that check comes
    // before the mode is looked at.
    for (const int mode : {int(SearchIndex::ReadWrite), int(SearchIndex::Write), int(SearchIndex::Create), 7}) {
        EXPECT_EQ(thrownText([&] { index.open(true, mode); }), "Prepared library indexes are read-only") << mode;
        EXPECT_EQ(index.mode(), SearchIndex::ReadOnly) << mode;
    }
    // The same object, so the reader was not closed and reopened behind the unchanged mode.
    EXPECT_EQ(index.getReader().get(), reader.get());
    // This refusal is thrown to the caller, while a failure of the optimisation itself is logged.
    EXPECT_EQ(thrownText([&] { index.optimize(); }), "Prepared library indexes are read-only");
    EXPECT_EQ(index.mode(), SearchIndex::ReadOnly);
}

TEST_F(SearchIndexTest, GetReaderOnAClosedIndexOpensItReadOnlyOnce)
{
    makeIndex(3);
    TestIndex index(path);
    MessageLog log;
    const Lucene::IndexReaderPtr first = index.getReader();
    EXPECT_EQ(index.mode(), SearchIndex::ReadOnly);
    EXPECT_EQ(first->numDocs(), 3);
    const Lucene::IndexReaderPtr second = index.getReader();
    EXPECT_EQ(second.get(), first.get());
    // One message for two calls: the second finds the reader already open.
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{"getReader: Try open for read..."});
}

TEST_F(SearchIndexTest, GetReaderOfAMissingIndexFailsWithTheIndexClosed)
{
    TestIndex index(dir->filePath(QStringLiteral("Data/Index_3")));
    EXPECT_THROW(index.getReader(), Lucene::LuceneException);
    EXPECT_EQ(index.mode(), SearchIndex::Closed);
}

TEST_F(SearchIndexTest, WritersReaderSeesNewDocumentsAfterReset)
{
    TestIndex index(path);
    index.open(true, SearchIndex::Create);
    index.add(1);
    const Lucene::IndexReaderPtr first = index.getReader();
    EXPECT_EQ(first->numDocs(), 1) << "the near-real-time reader sees what is not committed";
    index.add(2);
    // While a reader is kept, getReader gives it out again, and it still shows the moment it was
    // opened: 1 document, not 2.
    EXPECT_EQ(index.getReader().get(), first.get());
    EXPECT_EQ(index.getReader()->numDocs(), 1);

    // Drops the kept reader, so the next getReader asks the writer for a new one that includes
    // both documents.
    index.resetReader();
    const Lucene::IndexReaderPtr fresh = index.getReader();
    EXPECT_NE(fresh.get(), first.get());
    EXPECT_EQ(fresh->numDocs(), 2);
    EXPECT_EQ(first->numDocs(), 1) << "a dropped reader still serves its holder";
    // 0 and not -1: the new index has been created in the folder, but neither of its documents is
    // committed.
    EXPECT_EQ(committedDocs(), 0);
}

TEST_F(SearchIndexTest, WriterSettings)
{
    TestIndex index(path);
    // Every writer opens with its index's buffer: 128 MB unless the index
    // asks less (the writers of a library update's books).
    for (const auto& [ramBufferMB, mode] : {std::pair{128.0, int(SearchIndex::Write)},
                                           std::pair{128.0, int(SearchIndex::Create)},
                                           std::pair{kLibraryUpdateRamBufferMB, int(SearchIndex::Write)},
                                           std::pair{kLibraryUpdateTextRamBufferMB, int(SearchIndex::Write)}}) {
        // Set before the opening, because the writer gets its buffer size when it is made.
        index.ramBufferMB = ramBufferMB;
        index.open(true, mode);
        const Lucene::IndexWriterPtr writer = index.indexWriter();
        EXPECT_EQ(writer->getRAMBufferSizeMB(), ramBufferMB);
        EXPECT_EQ(writer->getMergeFactor(), 20);
        const auto scheduler =
            boost::dynamic_pointer_cast<Lucene::ConcurrentMergeScheduler>(writer->getMergeScheduler());
        ASSERT_TRUE(scheduler);
        // Half of the processor's threads, and at least one: 8 give 4, while 1 would give 0
        // without the lower bound.
        EXPECT_EQ(scheduler->getMaxThreadCount(), std::max(1, QThread::idealThreadCount() / 2));
    }
}

TEST_F(SearchIndexTest, UncommittedChangesAreDiscardedByEveryClose)
{
    makeIndex(1);
    struct Case
    {
        const char* name;
        std::function<void(std::unique_ptr<TestIndex>&)> discard;
    };
    const Case cases[] = {
        {"close", [](std::unique_ptr<TestIndex>& index) { index->close(true); }},
        {"reopen for writing", [](std::unique_ptr<TestIndex>& index) { index->open(true, SearchIndex::Write); }},
        {"reopen for reading", [](std::unique_ptr<TestIndex>& index) { index->open(true, SearchIndex::ReadOnly); }},
        {"destructor", [](std::unique_ptr<TestIndex>& index) { index.reset(); }},
        {"closeIfNotUsed", [](std::unique_ptr<TestIndex>& index) {
             // With a writer open this drops at most the reader, so it is the close after it that
             // discards the changes.
             index->closeIfNotUsed();
             index->close(true);
         }},
    };
    for (const Case& each : cases) {
        // Held by pointer so that the destructor case can destroy it in the middle of the pass.
        auto index = std::make_unique<TestIndex>(path);
        index->open(true, SearchIndex::Write);
        index->add(2);
        // One book added and one deleted leaves the count at 1, before and after. The count alone
        // therefore cannot show whether the changes were discarded, and the terms are checked as
        // well.
        index->indexWriter()->deleteDocuments(bookIdTerm(1));
        EXPECT_EQ(index->getReader()->numDocs(), 1) << each.name;
        each.discard(index);
        EXPECT_EQ(committedDocs(), 1) << each.name;

        TestIndex again(path);
        again.open(true, SearchIndex::ReadOnly);
        const Lucene::IndexReaderPtr reader = again.getReader();
        EXPECT_EQ(reader->docFreq(bookIdTerm(1)), 1) << each.name;
        // Together with the count above this settles it: had both changes been committed, the
        // count would still be 1 but book 2 would be found here.
        EXPECT_EQ(reader->docFreq(bookIdTerm(2)), 0) << each.name;
    }

    // The counterpart: the same addition with a commit before the close stays, 1 + 1 documents.
    TestIndex index(path);
    index.open(true, SearchIndex::Write);
    index.add(2);
    index.commit();
    index.close(true);
    EXPECT_EQ(committedDocs(), 2);
}

TEST_F(SearchIndexTest, CommitNeedsAWriter)
{
    makeIndex(1);
    TestIndex index(path);
    // Unlike getReader, commit does not open a closed index on its own.
    EXPECT_EQ(thrownText([&] { index.commit(); }), "Index writer: Not open for write!");
    index.open(true, SearchIndex::ReadOnly);
    EXPECT_EQ(thrownText([&] { index.commit(); }), "Index writer: Not open for write!");
}

TEST_F(SearchIndexTest, OptimizeMergesAndAFailureSetsTheMark)
{
    TestIndex index(path);
    index.open(true, SearchIndex::Create);
    for (int i = 1; i <= 3; ++i) {
        index.add(i);
        index.commit(); // a segment each
    }
    MessageLog log;
    // Three commits left three segments, too few for Lucene to merge by itself at a merge factor
    // of 20, so a single one afterwards is the work of this call.
    index.optimize();
    index.commit();
    EXPECT_EQ(log.texts(QtInfoMsg), (QStringList{"Optimize index...", "Index optimize finished"}));
    // A reader kept from before would go on showing the old segments.
    index.resetReader();
    EXPECT_EQ(index.getReader()->getSequentialSubReaders().size(), 1);
    EXPECT_FALSE(index.mark);

    log.clear();
    index.open(true, SearchIndex::ReadOnly);
    // Without a writer the optimisation fails. The error is logged and not thrown, but the index
    // ends closed and marked.
    index.optimize();
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{"Index optimize error: Index writer: Not open for write!"});
    EXPECT_EQ(index.mode(), SearchIndex::Closed);
    EXPECT_TRUE(index.mark);

    log.clear();
    index.open(true, SearchIndex::Write);
    // There is a writer now, but the mark from the failure still stands, so nothing is tried until
    // a new index clears it.
    index.optimize();
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{"Index optimize skipped"});
    EXPECT_EQ(index.mode(), SearchIndex::Write) << "a skipped optimisation leaves the writer alone";

    index.open(true, SearchIndex::Create);
    EXPECT_FALSE(index.mark);
}

TEST_F(SearchIndexTest, CloseIfNotUsedRespectsOutsideHolders)
{
    makeIndex(2);
    TestIndex index(path);
    Lucene::IndexReaderPtr held = index.getReader();
    // `held` is a holder outside the index, so the call leaves everything open. Once it is reset,
    // the same call closes the index.
    index.closeIfNotUsed();
    EXPECT_EQ(index.mode(), SearchIndex::ReadOnly);
    EXPECT_EQ(index.getReader().get(), held.get());
    held.reset();
    index.closeIfNotUsed();
    EXPECT_EQ(index.mode(), SearchIndex::Closed);

    // Open for writing, only the reader goes, and only when nobody holds it:
    // the writer's run goes on.
    index.open(true, SearchIndex::Write);
    index.add(3);
    held = index.getReader();
    index.closeIfNotUsed();
    EXPECT_EQ(index.getReader().get(), held.get());
    held.reset();
    index.closeIfNotUsed();
    EXPECT_EQ(index.mode(), SearchIndex::Write);
    index.add(4);
    // The two committed documents and books 3 and 4: had the writer been closed in between, book 3
    // would be missing.
    EXPECT_EQ(index.getReader()->numDocs(), 4);
    index.commit();
    EXPECT_EQ(committedDocs(), 4);
}

TEST_F(SearchIndexTest, AHeldReaderOutlivesCloseAndClosesWithItsLastHolder)
{
    makeIndex(2);
    for (const int mode : {int(SearchIndex::ReadOnly), int(SearchIndex::Write)}) {
        TestIndex index(path);
        index.open(true, mode);
        Lucene::IndexReaderPtr first = index.getReader();
        Lucene::IndexReaderPtr second = index.getReader();
        // Reaches the reader itself behind the handles given out. This pointer is not counted as a
        // holder, so it can watch the count without keeping the reader open.
        const auto reader = boost::static_pointer_cast<Lucene::IndexReader>(first->shared_from_this());
        // Three holders: the index, `first` and `second`.
        EXPECT_EQ(reader->getRefCount(), 3) << mode;

        index.open(true, SearchIndex::ReadOnly); // closes the index's own
        EXPECT_NE(index.getReader().get(), first.get());
        EXPECT_EQ(reader->getRefCount(), 2) << mode;
        {
            // The index has moved on to another reader, but the held one still searches.
            const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(first);
            const auto hits = searcher->search(Lucene::newLucene<Lucene::TermQuery>(bookIdTerm(2)), 10);
            EXPECT_EQ(hits->totalHits, 1) << mode;
        }

        first.reset();
        EXPECT_EQ(second->numDocs(), 2) << mode;
        second.reset();
        EXPECT_EQ(reader->getRefCount(), 0) << mode << ": closed with its last holder";
    }
}

// The opening is held until the caller on another thread has come to the
// index: a caller that did not wait would open the index first and see its
// work undone by the opening, or find another reader than the one it opened.
TEST_F(SearchIndexTest, CallersWaitForABackgroundOpeningAndKeepWhatItOpened)
{
    makeIndex(2);
    struct Case
    {
        const char* caller;
        std::function<void(TestIndex&, Lucene::IndexReaderPtr&)> call;
        // The mode once both are done. It is the caller's where the caller changes it, such as
        // Write, which shows that the call took effect after the opening and was not overwritten
        // by it.
        int32_t modeAfter;
    };
    const Case cases[] = {
        {"getReader", [](TestIndex& index, Lucene::IndexReaderPtr& got) { got = index.getReader(); },
         SearchIndex::ReadOnly},
        {"open for writing", [](TestIndex& index, Lucene::IndexReaderPtr&) { index.open(true, SearchIndex::Write); },
         SearchIndex::Write},
        {"close", [](TestIndex& index, Lucene::IndexReaderPtr&) { index.close(true); }, SearchIndex::Closed},
        {"commit", [](TestIndex& index, Lucene::IndexReaderPtr&) {
             // The opening was for reading, so a commit that waited for it fails for want of a
             // writer and leaves the mode alone.
             EXPECT_EQ(thrownText([&] { index.commit(); }), "Index writer: Not open for write!");
         },
         SearchIndex::ReadOnly},
    };
    for (const Case& c : cases) {
        TestIndex index(path);
        // Keeps the opening blocked until set_value, so the test decides when it may go on.
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        Lucene::IndexReaderPtr opened;
        index.deferOpening([&] {
            released.wait();
            // The opening's own calls do not wait for it.
            index.open(true, SearchIndex::ReadOnly);
            opened = index.getReader();
        });
        index.startDeferredOpening();
        std::atomic<bool> entered{false}, done{false};
        Lucene::IndexReaderPtr got;
        std::thread caller([&] {
            entered = true;
            c.call(index, got);
            done = true;
        });
        // Shows that the caller's thread has started and is about to make its call; without this,
        // an unfinished call might just mean a thread not yet running.
        ASSERT_TRUE(test::waitUntil([&] { return entered.load(); })) << c.caller;
        // The call has to stay unfinished for the whole wait, as the opening is still blocked.
        EXPECT_FALSE(test::waitUntil([&] { return done.load(); }, 100)) << c.caller << " did not wait";
        release.set_value();
        caller.join();
        // `opened` is written on the opening's thread, so it is read here only after that work is
        // over.
        index.waitForBackgroundOpening();
        EXPECT_EQ(index.mode(), c.modeAfter) << c.caller;
        if (got) {
            EXPECT_EQ(got.get(), opened.get()) << c.caller << ": the opening's reader";
        }
    }
}

// A missing index made by the opening (commit included) is the one its
// callers find; its failure is logged, and the index stays usable.
TEST_F(SearchIndexTest, ABackgroundOpeningCreatesOrFailsWithoutStoppingItsCallers)
{
    {
        TestIndex index(path);
        index.deferOpening([&] {
            index.open(true, SearchIndex::Create);
            index.commit();
        });
        index.startDeferredOpening();
        // Called right after the start: it waits for the creation and commit and finds the new,
        // empty index instead of failing on a missing one.
        EXPECT_EQ(index.getReader()->numDocs(), 0);
        EXPECT_EQ(index.mode(), SearchIndex::Create);
    }
    MessageLog log;
    TestIndex index(dir->filePath(QStringLiteral("Data/none")));
    // There is no index at this path, so the opening throws on its own thread, where no caller
    // could catch it. It is logged there and the wait returns normally.
    index.deferOpening([&] { index.open(true, SearchIndex::ReadOnly); });
    index.startDeferredOpening();
    index.waitForBackgroundOpening();
    EXPECT_EQ(index.mode(), SearchIndex::Closed);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Cannot open the index")));
    index.open(true, SearchIndex::Create);
    EXPECT_EQ(index.mode(), SearchIndex::Create);
}

TEST_F(SearchIndexTest, ADeferredOpeningRunsWhenStartedOrFirstNeededAndNotAfterTheIndexIsGone)
{
    makeIndex(2);
    // Counts across all blocks of the test, so the expected value goes from 0 to 1 to 2 and then
    // stays.
    std::atomic<int> runs{0};
    // The opening keeps a reference to its index, so it must not run once that index is destroyed;
    // the last block checks this.
    const auto opening = [&](TestIndex& index) {
        return [&] {
            ++runs;
            index.open(true, SearchIndex::ReadOnly);
        };
    };
    {
        TestIndex index(path);
        index.deferOpening(opening(index));
        // Deferring just stores the opening: nothing has run and the index is still closed.
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(index.mode(), SearchIndex::Closed);
        index.startDeferredOpening();
        index.waitForBackgroundOpening();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(index.mode(), SearchIndex::ReadOnly);
    }
    {
        // Needed first: the caller's thread waits for it, on its own thread.
        TestIndex index(path);
        index.deferOpening(opening(index));
        Lucene::IndexReaderPtr got;
        // Nobody has started the opening, so the first call that needs the index sets it off and
        // waits for it.
        std::thread([&] { got = index.getReader(); }).join();
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(got->numDocs(), 2);
        // The opening has been used up by then, so starting it again does nothing.
        index.startDeferredOpening();
        index.waitForBackgroundOpening();
        EXPECT_EQ(runs, 2) << "an opening runs once";
    }
    {
        TestIndex index(path);
        // Neither started nor needed before the block ends.
        index.deferOpening(opening(index));
    }
    EXPECT_EQ(runs, 2) << "dropped with its index";
}

// Expects one of the program's two analyzers: whatever is not the English one is taken for the
// Russian one, without a check.
bool hasTagPositions(const Lucene::AnalyzerPtr& analyzer)
{
    if (const auto english = boost::dynamic_pointer_cast<EnglishAnalyzer>(analyzer))
        return english->hasHTMLTagsPositions();
    return boost::dynamic_pointer_cast<RussianAnalyzer>(analyzer)->hasHTMLTagsPositions();
}

// Bytes overwritten in the middle of a segment's postings pass the open
// (and the program's look at the files), but a search that reads them
// crashes the process or fails inside Lucene++; the checker, in a child
// process, finds them.
TEST_F(SearchIndexTest, DamagedPostingsPassTheOpenButNotASearchThatReadsThem)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style the child process runs this test again from its start, so it writes
    // and damages an index before it gets to the search.
    test::writeWordsIndex(path, 200);
    const auto open = [&] { return Lucene::IndexReader::open(Lucene::FSDirectory::open(path.toStdWString()), true); };
    EXPECT_GT(test::searchEveryWord(open()), 200) << "whole, every posting reads";
    ASSERT_TRUE(test::writeNoiseIntoMiddle(path + QStringLiteral("/_0.frq")));

    const Lucene::IndexReaderPtr reader = open();
    EXPECT_EQ(reader->maxDoc(), 200);
    EXPECT_EXIT(
        {
            try {
                test::searchEveryWord(reader);
            } catch (const Lucene::LuceneException&) {
                // A Lucene error ends the child with 3, a crash ends it with a signal, and 0 is
                // left for a search that noticed nothing. The predicate below accepts the first
                // two. _exit skips the cleanup of a process that may already be corrupted.
                _exit(3);
            }
            _exit(0);
        },
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
    EXPECT_TRUE(indexIsDamaged(path));
}

// After a search's read failure the index is checked before anything reads
// it again: callers wait while the check runs on a thread of its own; a
// damaged index is set aside and an empty one takes its place, a whole one
// keeps its documents. Either way the mark goes.
TEST_F(SearchIndexTest, AReadFailureHasTheIndexCheckedBeforeItIsReadAgain)
{
    // Counts the folders beside the index that carry its name and ".damaged-", where a damaged
    // index is moved.
    const auto asideCount = [&] {
        const QFileInfo index(path);
        return index.dir().entryList({index.fileName() + QStringLiteral(".damaged-*")}, QDir::Dirs).size();
    };
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        // Each pass writes its own index, but folders set aside stay. The whole index therefore
        // goes first: after the damaged one the count would be 1 for both.
        QDir(path).removeRecursively();
        test::writeWordsIndex(path, 200);
        const qint64 hits =
            test::searchEveryWord(Lucene::IndexReader::open(Lucene::FSDirectory::open(path.toStdWString()), true));
        ASSERT_GT(hits, 200);
        if (damaged) {
            ASSERT_TRUE(test::writeNoiseIntoMiddle(path + QStringLiteral("/_0.frq")));
        }
        TestIndex index(path);
        index.open(true, SearchIndex::ReadOnly);
        MessageLog log;
        // The calling thread has ended before the index is used again, so the reader asked for
        // next has to wait for the check and not for the caller.
        std::thread([&] { index.checkAfterReadFailure(); }).join();
        const Lucene::IndexReaderPtr reader = index.getReader();
        EXPECT_FALSE(hasCheckMark(path));
        EXPECT_EQ(asideCount(), damaged ? 1 : 0);
        // The index that replaces a damaged one is empty, so the same search finds 0; a whole one
        // gives as many hits as before.
        EXPECT_EQ(test::searchEveryWord(reader), damaged ? 0 : hits);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("failed a search's read")));
        const QString verdict = damaged ? QStringLiteral("the index is damaged") : QStringLiteral(": whole");
        EXPECT_TRUE(log.contains(damaged ? QtWarningMsg : QtInfoMsg, verdict));
        EXPECT_FALSE(log.writtenOn(verdict, QThread::currentThread())) << "checked on the index's own thread";
    }
}

TEST_F(SearchIndexTest, AnalyzersByLanguage)
{
    TestIndex index(path);
    for (const int language : {0, 1, 2, 3}) {
        const Lucene::AnalyzerPtr html = index.getHtmlAnalyzer(language, L"<p>a</p>");
        // Language 2 has the Russian analyzer; the others tried here, 0 included, get the English
        // one.
        EXPECT_EQ(html->getClassName(), language == 2 ? L"RussianAnalyzer" : L"EnglishAnalyzer");
        EXPECT_TRUE(hasTagPositions(html));
        const Lucene::AnalyzerPtr plain = index.getAnalyzer(language);
        // Both calls give out one shared analyzer, and the plain one clears the tag positions.
        // `html` has lost them too by now, so text with tags must be analysed before getAnalyzer
        // is called for that language.
        EXPECT_EQ(plain.get(), html.get());
        EXPECT_FALSE(hasTagPositions(plain));
    }
}

TEST_F(SearchIndexTest, PreparingMakesTheDataDirectoryOnly)
{
    // Neither of the two folders exists yet, so the whole chain has to be made.
    const QString data = dir->filePath(QStringLiteral("Other/Data"));
    TestIndex index(data + QStringLiteral("/Index_1"));
    index.prepareIndexDirectory();
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_FALSE(QDir(data + QStringLiteral("/Index_1")).exists());
    // So the missing index still takes the callers' rebuild path.
    EXPECT_THROW(index.open(true, SearchIndex::ReadOnly), Lucene::NoSuchDirectoryException);
    EXPECT_EQ(index.mode(), SearchIndex::Closed);
}

} // namespace
