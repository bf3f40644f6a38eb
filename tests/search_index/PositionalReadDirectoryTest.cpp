/*
 * Checks that files read through PositionalReadDirectory give the right bytes at the right places,
 * and that failures come as the exceptions Lucene code expects. The fixture writes one file of
 * 10000 bytes whose content follows from the position, so expectRead can verify a read from
 * anywhere without a second copy. Inputs are opened with a buffer of 1024 bytes, which lets the
 * tests choose between reads served from the buffer and longer ones that go past it. The last test
 * puts a whole Lucene index into the same folder and compares it with what FSDirectory reads
 * there.
 */
#include "search/index/PositionalReadDirectory.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

using namespace tarnolix;

namespace {

// The byte at `position` of the test file: no two neighbouring runs alike,
// so a read at a wrong place shows.
uint8_t byteAt(int64_t position)
{
    // The product alone repeats after 256 bytes, so a read off by a whole buffer would go
    // unnoticed. The quotient breaks that: position 0 gives 0, position 256 gives 1 and position
    // 1024 gives 4.
    return uint8_t((position * 131 + position / 251) & 0xFF);
}

class PositionalReadDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        directory = Lucene::newLucene<PositionalReadDirectory>(m_folder.path().toStdWString());
        // Written through the directory under test, so its output side is used too. The output is
        // closed before a test opens the file, since bytes may be buffered until then.
        const Lucene::IndexOutputPtr out = directory->createOutput(L"bytes");
        for (int64_t i = 0; i < kSize; ++i)
            out->writeByte(byteAt(i));
        out->close();
    }

    // `length` bytes read from `input` at `position`, each checked.
    static void expectRead(const Lucene::IndexInputPtr& input, int64_t position, int32_t length)
    {
        // One spare byte on each side: the data goes in from offset 1, and the first and last byte
        // must still be 0 afterwards.
        std::vector<uint8_t> bytes(std::size_t(length) + 2, 0);
        input->seek(position);
        input->readBytes(bytes.data(), 1, length);
        for (int32_t i = 0; i < length; ++i)
            ASSERT_EQ(bytes[std::size_t(i) + 1], byteAt(position + i)) << "at " << position + i;
        EXPECT_EQ(bytes.front(), 0) << "wrote before its offset";
        EXPECT_EQ(bytes.back(), 0) << "wrote past its length";
        // The next read without a seek continues from here, so the position has to advance by
        // exactly the length read.
        EXPECT_EQ(input->getFilePointer(), position + length);
    }

    static constexpr int64_t kSize = 10000;
    static constexpr int32_t kBuffer = 1024;
    QTemporaryDir m_folder;
    Lucene::DirectoryPtr directory;
};

TEST_F(PositionalReadDirectoryTest, ReadsEveryByteWhereverAndHoweverItIsAsked)
{
    const Lucene::IndexInputPtr input = directory->openInput(L"bytes", kBuffer);
    EXPECT_EQ(input->length(), kSize);
    // Lucene opens some files without a buffer size: they read the same way.
    EXPECT_TRUE(boost::dynamic_pointer_cast<PositionalReadInput>(directory->openInput(L"bytes")));
    struct Row
    {
        const char* what;
        int64_t position;
        int32_t length;
    };
    // The rows share one input, so each starts with the buffer the row before left. The third runs
    // from 1014 to 1043, over the boundary at 1024; the fourth asks for 3079 bytes and ends at
    // 6079, after which position 50 lies well behind.
    const Row rows[] = {
        {"the first byte", 0, 1},
        {"inside one buffer", 100, 200},
        {"across a buffer's end", kBuffer - 10, 30},
        {"longer than a buffer, read straight", 3000, 3 * kBuffer + 7},
        {"back before the buffer held", 50, 10},
        {"the file's last bytes", kSize - 17, 17},
        {"the whole file", 0, int32_t(kSize)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expectRead(input, row.position, row.length);
    }
    input->seek(kSize - 1);
    EXPECT_EQ(input->readByte(), byteAt(kSize - 1));
    input->close();
}

TEST_F(PositionalReadDirectoryTest, ReadingPastTheEndFailsAsLuceneExpects)
{
    const Lucene::IndexInputPtr input = directory->openInput(L"bytes", kBuffer);
    std::vector<uint8_t> bytes(64);
    // Ten bytes are left and twenty are asked for: a partial read must not pass as a success.
    input->seek(kSize - 10);
    EXPECT_THROW(input->readBytes(bytes.data(), 0, 20), Lucene::IOException);
    // Seeking to the very end is allowed; the read from there is what fails.
    input->seek(kSize);
    EXPECT_THROW(input->readByte(), Lucene::IOException);
    // Longer than the buffer: straight from the file, which ends first.
    std::vector<uint8_t> more(4 * kBuffer);
    // Position 8976 leaves 1024 bytes, while 4096 are asked for.
    input->seek(kSize - kBuffer);
    EXPECT_THROW(input->readBytes(more.data(), 0, int32_t(more.size())), Lucene::IOException);
    EXPECT_THROW(directory->openInput(L"missing", kBuffer), Lucene::FileNotFoundException);

    // A file cut short after it was opened: the read fails, nothing is
    // made up or left unread.
    const Lucene::IndexInputPtr cut = directory->openInput(L"bytes", kBuffer);
    // `cut` was opened while the file had 10000 bytes, and now the file ends at 4000.
    std::filesystem::resize_file(m_folder.filePath(QStringLiteral("bytes")).toStdString(), 4000);
    // Byte 3990 is still in the file, yet reading it fails: even a one-byte read fills a buffer,
    // and the file ends ten bytes on.
    cut->seek(3990);
    EXPECT_THROW(cut->readByte(), Lucene::IOException);
    cut->seek(5000);
    EXPECT_THROW(cut->readBytes(more.data(), 0, int32_t(more.size())), Lucene::IOException);
    // The input survives both failures: a read that lies wholly within the 4000 bytes still works.
    expectRead(cut, 100, 50);
}

TEST_F(PositionalReadDirectoryTest, ClonesReadOnTheirOwnAndStopWithTheOriginal)
{
    const Lucene::IndexInputPtr input = directory->openInput(L"bytes", kBuffer);
    input->seek(5000);
    const auto clone = boost::dynamic_pointer_cast<Lucene::IndexInput>(input->clone());
    // A clone starts where the original stood when it was cloned, and from then on each keeps its
    // own position, as the mixed reads that follow show.
    EXPECT_EQ(clone->getFilePointer(), 5000);
    expectRead(clone, 7000, 2500);
    expectRead(input, 200, 300);
    expectRead(clone, 9000, 5);

    // Threads reading clones of one file at once each get their own bytes.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Cloned inside the thread, so cloning one input from several threads at once is
            // covered as well.
            const auto own = boost::dynamic_pointer_cast<Lucene::IndexInput>(input->clone());
            for (int round = 0; round < 200; ++round) {
                // The remainder is at most 9399, so a read of 600 bytes ends at 9999 at the latest
                // and stays inside the file.
                const int64_t position = (round * 97 + t * 1013) % (kSize - 600);
                std::vector<uint8_t> bytes(600);
                own->seek(position);
                own->readBytes(bytes.data(), 0, int32_t(bytes.size()));
                for (std::size_t i = 0; i < bytes.size(); ++i)
                    wrong += bytes[i] != byteAt(position + int64_t(i));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);

    // A clone's close leaves the file open; the original's closes it, and a
    // clone then fails rather than read another file that took the number.
    clone->close();
    expectRead(input, 0, 10);
    input->close();
    // Opened after the close so that the system can hand the freed descriptor number to another
    // file, which a clone still using the old number would then read.
    const Lucene::IndexOutputPtr other = directory->createOutput(L"other");
    other->writeByte(7);
    other->close();
    const Lucene::IndexInputPtr reopened = directory->openInput(L"other", kBuffer);
    // Twice the buffer's size, so the clone has to go to the file and cannot answer from bytes it
    // still holds.
    std::vector<uint8_t> bytes(2 * kBuffer);
    clone->seek(0);
    EXPECT_THROW(clone->readBytes(bytes.data(), 0, int32_t(bytes.size())), Lucene::AlreadyClosedException);
    reopened->close();
}

// An index written and searched through the directory reads the same stored
// fields as Lucene++'s own directory does.
TEST_F(PositionalReadDirectoryTest, AnIndexReadsAsLuceneWroteIt)
{
    const auto writer = Lucene::newLucene<Lucene::IndexWriter>(
        directory, Lucene::newLucene<Lucene::WhitespaceAnalyzer>(), true, Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
    constexpr int kDocuments = 3000;
    for (int i = 0; i < kDocuments; ++i) {
        const auto document = Lucene::newLucene<Lucene::Document>();
        document->add(Lucene::newLucene<Lucene::Field>(L"n", Lucene::StringUtils::toString(i), Lucene::Field::STORE_YES,
                                                       Lucene::Field::INDEX_NOT_ANALYZED));
        document->add(Lucene::newLucene<Lucene::Field>(L"text", i % 3 == 0 ? L"every third" : L"the others",
                                                       Lucene::Field::STORE_YES, Lucene::Field::INDEX_ANALYZED));
        writer->addDocument(document);
        // Commits after documents 999, 1999 and 2999, so the index is written in several steps and
        // not in a single flush at the close.
        if (i % 1000 == 999)
            writer->commit();
    }
    writer->close();

    const Lucene::IndexReaderPtr ours = Lucene::IndexReader::open(directory, true);
    const Lucene::IndexReaderPtr theirs =
        Lucene::IndexReader::open(Lucene::FSDirectory::open(m_folder.path().toStdWString()), true);
    ASSERT_EQ(ours->numDocs(), kDocuments);
    // Steps of 7 keep the comparison short and still meet both kinds of text, as 7 is not a
    // multiple of 3.
    for (int doc = 0; doc < kDocuments; doc += 7) {
        ASSERT_EQ(ours->document(doc)->get(L"n"), theirs->document(doc)->get(L"n")) << doc;
        ASSERT_EQ(ours->document(doc)->get(L"text"), theirs->document(doc)->get(L"text")) << doc;
    }
    const auto searcher = Lucene::newLucene<Lucene::IndexSearcher>(ours);
    // The limit equals the number of documents, so no hit is cut off and the loop below sees each
    // of them.
    const Lucene::TopDocsPtr third =
        searcher->search(Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(L"text", L"third")),
                         kDocuments);
    // The multiples of 3 from 0 to 2997 are 1000 documents.
    EXPECT_EQ(third->totalHits, kDocuments / 3);
    for (const Lucene::ScoreDocPtr& hit : third->scoreDocs)
        ASSERT_EQ(Lucene::StringUtils::toInt(searcher->doc(hit->doc)->get(L"n")) % 3, 0);
    ours->close();
    theirs->close();
}

} // namespace
