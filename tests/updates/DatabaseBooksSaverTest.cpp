// The book archive saver over a temporary library and word-by-word index:
// archives built in the test, read entry by entry, buffered, saved in
// batches that are all or nothing, and favorites re-anchored by slug.

#include "updates/BookParser.h"
#include "updates/DatabaseBooksSaver.h"
#include "updates/WordByWordFeeder.h"

#include "core/Exception.h"
#include "core/FavoriteRecords.h"
#include "database/DatabasePool.h"
#include "search/index/WordByWordIndex.h"
#include "tests/core/ExceptionText.h"
#include "tests/search_index/IndexTestLibrary.h"
#include "tests/support/MessageLog.h"
#include "tests/updates/BookArchiveFixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include <quazip.h>

using namespace tarnolix;
using namespace tarnolix::test;
using Language = TarnolixConstants::Language;

namespace {

// A connection whose commits fail, as a full disk or a lost lock would.
class CommitFailsDB : public TarnolixDB
{
public:
    // Reports failure without calling the base class, so the transaction's writes never reach the
    // file. The saver has to act on the returned false, because nothing is thrown here.
    bool commit() override { return false; }
};

// GoogleTest builds a new fixture for each test, so the library, the index and the recorded calls
// start fresh every time. Savers are locals of the test bodies and die before these members, which
// their callbacks reach through this.
class DatabaseBooksSaverTest : public ::testing::Test
{
protected:
    // The pool is asked by thread id, so the connection belongs to the calling thread and must not
    // be handed to another one.
    std::shared_ptr<TarnolixDB> connection()
    {
        return library.pool->database(std::this_thread::get_id(), true, 60000);
    }

    // Builds an initialised saver on the given connection, or on this thread's pooled one when db
    // is null. Both callbacks write to the same list, so a test can check their order as well as
    // their arguments, for example "saved 2" and then "ids 9,8".
    std::unique_ptr<DatabaseBooksSaver> makeSaver(std::shared_ptr<TarnolixDB> db = {})
    {
        auto saver = std::make_unique<DatabaseBooksSaver>(
            db ? db : connection(), index,
            [this](int count) { calls << QStringLiteral("saved %1").arg(count); },
            [this](const std::vector<int>& ids) {
                QStringList list;
                for (const int id : ids)
                    list << QString::number(id);
                calls << QStringLiteral("ids %1").arg(list.join(','));
                // What a run killed right after this call would find.
                committedAtIdsSaved = IndexTestLibrary::committedBooks(library.locations->index2Path());
            });
        // The saver reads the time through this lambda, so a test ages a batch by changing now.
        // Tests that leave now at 0 never trigger a save by age.
        saver->setClock([this] { return now; });
        saver->init();
        return saver;
    }

    // Runs one archive through the saver on the calling thread. The zip is passed unopened, so
    // open errors come out of processBookArchive itself. The buffer and the zip end with this
    // call, and the saver must keep no reference to them.
    static void process(DatabaseBooksSaver& saver, const QByteArray& archive, int expectedId)
    {
        QBuffer buffer;
        // The data must be set before the buffer is opened, as QBuffer ignores setData on an open
        // device.
        buffer.setData(archive);
        buffer.open(QIODevice::ReadOnly);
        QuaZip zip(&buffer);
        saver.processBookArchive(zip, expectedId);
    }

    // Gives the error text of a failed archive. When nothing is thrown errorOf returns "<no
    // exception>", so a comparison with an expected message fails as it should.
    static QString processError(DatabaseBooksSaver& saver, const QByteArray& archive, int expectedId)
    {
        return errorOf([&] { process(saver, archive, expectedId); });
    }

    // Codes come in the order the database returns the sections. A code is the book id and the
    // section's place counted from 1, so the second section of book 101 is "101.2".
    QStringList sectionCodes(int bookId, Language language = TarnolixConstants::Russian)
    {
        QStringList codes;
        for (const auto& section : library.db().selectBookSections(bookId, language))
            codes << section->code;
        return codes;
    }

    // Looks at the index file by its path instead of asking the index object, so it shows what is
    // committed. The result maps a book id to its count: an edition of two sections and one of a
    // single section give 3.
    std::map<int, int> committedPairs() { return IndexTestLibrary::committedBooks(library.locations->index2Path()); }

    IndexTestLibrary library;
    WordByWordIndex index;
    QStringList calls;
    // Written by each ids callback, so after several batches it holds the state seen at the last
    // one.
    std::map<int, int> committedAtIdsSaved;
    // In milliseconds, as the one-second batch age is tested with steps of 1000 and 1.
    qint64 now = 0;
};

TEST_F(DatabaseBooksSaverTest, EntriesAreTakenByNameInAnyOrder)
{
    auto saver = makeSaver();
    MessageLog log;
    // An edition stands before the base here, so the saver cannot count on knowing the book when
    // it meets an edition. The two entries it does not know are logged and passed over without
    // failing the archive.
    process(*saver,
            zipOf({{QStringLiteral("book_en.xml"), editionXml(101, {QStringLiteral("a")})},
                   {QStringLiteral("notes.txt"), "hello"},
                   {QStringLiteral("base.xml"), baseXml(101, {QStringLiteral("ru"), QStringLiteral("en")})},
                   {QStringLiteral("book_ru.xml"), editionXml(101, {QStringLiteral("a"), QStringLiteral("b")})},
                   {QStringLiteral("Base.xml"), "not a base: names are case-sensitive"}}),
            101);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Unknown file in archive. File name: notes.txt")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Unknown file in archive. File name: Base.xml")));
    EXPECT_EQ(saver->bufferedBooksCount(), 1);
    EXPECT_TRUE(saver->isBookBuffered(101));
    EXPECT_FALSE(saver->isBookBuffered(102));

    // Saving stores the book's rows, while the pairs are committed on another thread. Without the
    // wait the index check below would race with that commit.
    saver->saveBufferedBooks();
    saver->waitIndexed();
    EXPECT_EQ(saver->bufferedBooksCount(), 0);
    EXPECT_EQ(sectionCodes(101), (QStringList{"101.1", "101.2"}));
    EXPECT_EQ(sectionCodes(101, TarnolixConstants::English), QStringList{"101.1"});
    EXPECT_EQ(library.db().countBFI(TarnolixConstants::Russian), 1);
    EXPECT_EQ(library.db().countBFI(TarnolixConstants::English), 1);
    EXPECT_EQ(library.db().countBFLC(), 1);
    // Two Russian sections and one English section make 3.
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{101, 3}}));
    saver->completeUpdate();
}

TEST_F(DatabaseBooksSaverTest, ABaseOnlyArchiveStillQueuesItsLanguages)
{
    auto saver = makeSaver();
    process(*saver, zipOf({{QStringLiteral("base.xml"), baseXml(7, {QStringLiteral("en")})}}), 7);
    saver->saveBufferedBooks();
    saver->waitIndexed();
    EXPECT_TRUE(library.db().isBookExists(7));
    // The base names English but the archive has no English edition, and the book is still queued
    // for that language.
    EXPECT_EQ(library.db().selectBFI(TarnolixConstants::English), (std::vector<std::pair<int, int>>{{7, 1}}));
    EXPECT_EQ(calls, (QStringList{"saved 1", "ids 7"}));
}

TEST_F(DatabaseBooksSaverTest, WithoutAnExpectedIdTheEditionsTakeTheBasesId)
{
    auto saver = makeSaver();
    // An expected id of 0 turns off the check against the base's id, so the 205 found below can
    // only come from the archive.
    process(*saver, bookZip(205), 0);
    saver->saveBufferedBooks();
    saver->waitIndexed();
    const auto info = library.db().selectBookInfo(205, TarnolixConstants::Russian);
    // Must be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bookId, 205);
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{205, 2}}));
}

TEST_F(DatabaseBooksSaverTest, AFailingArchiveBuffersNothingAndLeavesEarlierOnes)
{
    // One archive that must be refused. The error is compared as a prefix, because some messages
    // go on with an error code or parser details that the test does not fix.
    struct Case
    {
        const char* what;
        QByteArray archive;
        int expectedId;
        QString error;
    };
    QByteArray damaged = zipOf({{QStringLiteral("base.xml"), baseXml(102)}}, true);
    // The replacement has the same length, so the offsets and sizes in the zip stay right and only
    // the checksum of the content fails. It also needs the text to stand in the archive bytes as
    // it is, uncompressed.
    damaged.replace("Book 102", "Book 1o2"); // the entry no longer matches its CRC
    // The cases use 102 as the expected id, while the good book buffered before them is 101. A
    // leftover of a refused archive would therefore show up as a second book.
    const std::vector<Case> cases = {
        {"unknown language",
         zipOf({{QStringLiteral("base.xml"), baseXml(102)},
                {QStringLiteral("book_xx.xml"), editionXml(102, {QStringLiteral("a")})}}),
         102, QStringLiteral("Unknown book language: xx. File name: book_xx.xml")},
        {"no base", zipOf({{QStringLiteral("book_ru.xml"), editionXml(102, {QStringLiteral("a")})}}), 102,
         QStringLiteral("base.xml not found in archive")},
        {"another book", bookZip(103), 102, QStringLiteral("Invalid book received(different identifiers)")},
        {"no entries", zipOf({}), 102, QStringLiteral("Open zip error. Error code: ")},
        {"a damaged entry", damaged, 102, QStringLiteral("Error read zip archive. Error code: ")},
        {"a broken edition", zipOf({{QStringLiteral("base.xml"), baseXml(102)}, {QStringLiteral("book_ru.xml"), "<data><pr"}}),
         102, QStringLiteral("XML parse error")},
        {"two entries for one language",
         zipOf({{QStringLiteral("base.xml"), baseXml(102)},
                {QStringLiteral("book_ru.xml"), editionXml(102, {QStringLiteral("a")})},
                {QStringLiteral("book_ru.xml"), editionXml(102, {QStringLiteral("b")})}}),
         102, QStringLiteral("Archive holds two editions in language ru: book_ru.xml and book_ru.xml")},
        {"a stray copy of an edition",
         zipOf({{QStringLiteral("base.xml"), baseXml(102)},
                {QStringLiteral("book_ru.xml"), editionXml(102, {QStringLiteral("a")})},
                {QStringLiteral("book_ru.xml.bak"), editionXml(102, {QStringLiteral("b")})}}),
         102, QStringLiteral("Archive holds two editions in language ru: book_ru.xml and book_ru.xml.bak")},
        {"a stray copy alone", zipOf({{QStringLiteral("base.xml"), baseXml(102)},
                                      {QStringLiteral("book_ru.xml.bak"), editionXml(102, {QStringLiteral("a")})}}),
         102, QStringLiteral("Unexpected entry in archive: book_ru.xml.bak")},
        {"two bases", zipOf({{QStringLiteral("base.xml"), baseXml(102)}, {QStringLiteral("base.xml"), baseXml(102)}}),
         102, QStringLiteral("Archive holds two base entries: base.xml and base.xml")},
        {"a second base under another name",
         zipOf({{QStringLiteral("base.xml"), baseXml(102)}, {QStringLiteral("base.old.xml"), baseXml(102)}}), 102,
         QStringLiteral("Archive holds two base entries: base.xml and base.old.xml")},
        {"a base under another name alone", zipOf({{QStringLiteral("base.xml.1"), baseXml(102)}}), 102,
         QStringLiteral("Unexpected entry in archive: base.xml.1")},
        {"a broken edition after a good one",
         zipOf({{QStringLiteral("base.xml"), baseXml(102)},
                {QStringLiteral("book_en.xml"), editionXml(102, {QStringLiteral("a")})},
                {QStringLiteral("book_ru.xml"), "<data><pr"}}),
         102, QStringLiteral("XML parse error")},
    };

    auto saver = makeSaver();
    // A good book goes in first, so the loop can show that a refused archive leaves the buffer as
    // it was.
    process(*saver, bookZip(101), 101);
    for (const Case& c : cases) {
        // The streamed text is evaluated only when the check fails, and then the archive is
        // processed a second time to show its message.
        EXPECT_TRUE(processError(*saver, c.archive, c.expectedId).startsWith(c.error))
            << c.what << ": " << processError(*saver, c.archive, c.expectedId).toStdString();
        // The count of 1 is book 101. A refused archive must neither add its own book nor drop the
        // earlier one.
        EXPECT_EQ(saver->bufferedBooksCount(), 1) << c.what;
        EXPECT_FALSE(saver->isBookBuffered(102)) << c.what;
    }
    // The bytes begin like a zip entry but have no central directory, so opening fails before any
    // entry is looked at.
    EXPECT_TRUE(processError(*saver, "PK\3\4 not a zip at all", 102).startsWith(QStringLiteral("Open zip error. Error code: ")));

    saver->saveBufferedBooks();
    saver->waitIndexed();
    // The refused archives leave no trace in the batch: one book is saved and only 101 is
    // reported.
    EXPECT_EQ(calls, (QStringList{"saved 1", "ids 101"}));
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{101, 2}}));
}

// Nothing bounds what the server sends: an entry that would inflate beyond
// the cap is refused before it is read, whatever it compresses to.
TEST_F(DatabaseBooksSaverTest, AnEntryAboveTheSizeCapIsRefused)
{
    auto saver = makeSaver();
    saver->setMaxEntrySize(4096);
    // The blanks inflate to 1,048,576 bytes, 256 times the cap of 4096, while the base stays below
    // it. The error therefore names the edition.
    const QByteArray bomb = zipOf({{QStringLiteral("base.xml"), baseXml(101)},
                                   {QStringLiteral("book_ru.xml"), QByteArray(1 << 20, ' ')}});
    // Makes sure the archive itself is small, so its size gives no hint of how much the entry
    // inflates to.
    ASSERT_LT(bomb.size(), 8192) << "a megabyte of blanks compresses well";
    EXPECT_TRUE(processError(*saver, bomb, 101).startsWith(QStringLiteral("Archive entry is too large: book_ru.xml")));
    EXPECT_EQ(saver->bufferedBooksCount(), 0);
    process(*saver, bookZip(101), 101);
    EXPECT_EQ(saver->bufferedBooksCount(), 1) << "entries under the cap pass";
    // Dropping the buffered book keeps the saver's destructor from warning about buffered data.
    saver->clearBuffers();
}

// One text or tag longer than the token cap refuses its book as it
// inflates, before the XML reader holds it whole; a text past the book's own
// limits refuses it once read. At the token cap an annotation passes, cut to
// its own limit.
TEST_F(DatabaseBooksSaverTest, ATextPastItsLimitsRefusesItsBook)
{
    const qint64 tokenCap = DatabaseBooksSaver::kMaxXmlTokenBytes;
    // Puts an annotation after the edition's name. The lambda returns a copy, which matters
    // because replace gives back a reference into a temporary.
    const auto withAnnotation = [](const QByteArray& text) {
        return editionXml(102, {QStringLiteral("a")})
            .replace("<name>Edition</name>", "<name>Edition</name><annotation>" + text + "</annotation>");
    };
    const auto archive = [](const QByteArray& base, const QByteArray& edition) {
        return zipOf({{QStringLiteral("base.xml"), base}, {QStringLiteral("book_ru.xml"), edition}});
    };
    auto saver = makeSaver();
    // One byte over the token cap is the smallest text that must be refused. The same annotation
    // at exactly the cap passes further down, so the two fix the boundary from both sides.
    EXPECT_EQ(processError(*saver, archive(baseXml(102), withAnnotation(QByteArray(tokenCap + 1, 'a'))), 102),
              QStringLiteral("Archive entry holds a text or tag longer than %1 bytes: book_ru.xml").arg(tokenCap));
    QByteArray longName = baseXml(102);
    // One character over the name limit. This text is far from being a token problem, so it is
    // read whole and then refused by the book's own limit, with the book id in the message.
    longName.replace("<name>Book 102</name>",
                     "<name>" + QByteArray(BookTextLimits::kName + 1, 'n') + "</name>");
    EXPECT_EQ(processError(*saver, archive(longName, editionXml(102, {QStringLiteral("a")})), 102),
              QStringLiteral("Book text too long: book name of more than %1 characters (bookId=102)")
                  .arg(BookTextLimits::kName));
    EXPECT_EQ(saver->bufferedBooksCount(), 0);

    MessageLog log;
    process(*saver, archive(baseXml(102), withAnnotation(QByteArray(tokenCap, 'a'))), 102);
    EXPECT_EQ(saver->bufferedBooksCount(), 1);
    saver->saveBufferedBooks();
    saver->waitIndexed();
    // An annotation that is too long is shortened and logged, whereas a name that is too long
    // refuses the book.
    EXPECT_EQ(library.db().selectBookInfo(102, TarnolixConstants::Russian)->annotation,
              QString(BookTextLimits::kAnnotation, QLatin1Char('a')));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("annotation longer than %1 characters cut")
                                               .arg(BookTextLimits::kAnnotation)));
}

// The entries of one archive together inflate to no more than the archive
// cap; entries that are not part of a book are never inflated at all.
TEST_F(DatabaseBooksSaverTest, AnArchiveAboveItsTotalCapIsRefusedAndUnknownEntriesAreNotRead)
{
    auto saver = makeSaver();
    const QByteArray edition = editionXml(101, {QStringLiteral("a")});
    const QByteArray base = baseXml(101, {QStringLiteral("ru"), QStringLiteral("en")});
    // One byte less than the book needs. With a base of b bytes and two editions of e bytes each,
    // the cap is b + 2e - 1 and the entries add up to b + 2e. The second half sets the cap to
    // exactly b + 2e and the same book passes.
    saver->setMaxArchiveSize(base.size() + 2 * edition.size() - 1);
    const QByteArray both = zipOf({{QStringLiteral("base.xml"), base},
                                   {QStringLiteral("book_ru.xml"), edition},
                                   {QStringLiteral("book_en.xml"), edition}});
    EXPECT_TRUE(processError(*saver, both, 101).startsWith(QStringLiteral("Archive is too large")))
        << processError(*saver, both, 101).toStdString();
    EXPECT_EQ(saver->bufferedBooksCount(), 0);

    // A megabyte of blanks beside the book is skipped, not inflated.
    saver->setMaxArchiveSize(base.size() + 2 * edition.size());
    MessageLog log;
    // The cap now fits the three book entries with nothing to spare. If the padding counted
    // towards the total, the archive would be refused, even though the padding comes first.
    process(*saver,
            zipOf({{QStringLiteral("padding.bin"), QByteArray(1 << 20, ' ')},
                   {QStringLiteral("base.xml"), base},
                   {QStringLiteral("book_ru.xml"), edition},
                   {QStringLiteral("book_en.xml"), edition}}),
            101);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Unknown file in archive. File name: padding.bin")));
    EXPECT_EQ(saver->bufferedBooksCount(), 1);
    saver->clearBuffers();
}

TEST_F(DatabaseBooksSaverTest, TheFiftyFirstArchiveSavesTheBatch)
{
    auto saver = makeSaver();
    // The clock stands still, so only the number of books can start a save. Fifty books stay
    // buffered and no callback comes.
    for (int id = 1; id <= 50; ++id)
        process(*saver, bookZip(id), id);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(saver->bufferedBooksCount(), 50);
    // The new book joins the batch before the batch is saved, which is why the report says 51 and
    // the buffer is empty afterwards.
    process(*saver, bookZip(51), 51);
    saver->waitIndexed();
    // Both callbacks come only after the pairs are committed, hence the wait above. The size is
    // asserted because calls[0] is read next.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("saved 51"));
    EXPECT_EQ(saver->bufferedBooksCount(), 0);
    EXPECT_TRUE(library.db().isBookExists(51));
}

TEST_F(DatabaseBooksSaverTest, ABatchOlderThanASecondSavesWithTheNextArchive)
{
    auto saver = makeSaver();
    now = 5000;
    process(*saver, bookZip(1), 1);
    // The batch began at 5000 and the clock is now 6000. An age of 1000 does not exceed the limit,
    // so book 2 is only buffered.
    now += 1000;
    process(*saver, bookZip(2), 2);
    EXPECT_TRUE(calls.isEmpty()) << "exactly a second is not older";
    // At 6001 the age is 1001, so the next archive starts the save and is itself part of the
    // batch.
    now += 1;
    process(*saver, bookZip(3), 3);
    saver->waitIndexed();
    EXPECT_EQ(calls, (QStringList{"saved 3", "ids 1,2,3"}));

    // The next batch starts with its first archive.
    now += 10000;
    // Ten idle seconds passed since the last save. If the age were counted from that save, book 4
    // would be written at once; counted from book 4 itself, the age is only 500 when book 5
    // arrives.
    process(*saver, bookZip(4), 4);
    now += 500;
    process(*saver, bookZip(5), 5);
    EXPECT_EQ(saver->bufferedBooksCount(), 2);
    saver->clearBuffers();
}

// Archives handed to the parse threads are buffered in the order they came,
// whatever order their parses end in (a large archive first, a broken one
// among them); until taken they are held, not buffered.
TEST_F(DatabaseBooksSaverTest, AcceptedArchivesAreBufferedInTheOrderTheyCame)
{
    auto saver = makeSaver();
    QStringList manySlugs;
    // Four hundred sections make the first archive much slower to parse than those behind it, so
    // the later ones are likely to finish earlier.
    for (int i = 0; i < 400; ++i)
        manySlugs << QStringLiteral("s%1").arg(i);
    saver->acceptBookArchive(bookZip(9, manySlugs), 9);
    saver->acceptBookArchive(bookZip(3), 3);
    // This archive has no base, so its parse fails. The failure must come out at its own place in
    // the order, between 3 and 4.
    saver->acceptBookArchive(zipOf({{QStringLiteral("book_ru.xml"), editionXml(5, {QStringLiteral("a")})}}), 5);
    saver->acceptBookArchive(bookZip(4), 4);
    // An archive counts as parsing until it is taken, even when its parse has already ended, so
    // the number does not depend on thread timing.
    EXPECT_EQ(saver->parsingCount(), 4);
    EXPECT_EQ(saver->heldBooksCount(), 4);
    EXPECT_TRUE(saver->isBookHeld(9));
    EXPECT_TRUE(saver->isBookHeld(5));
    EXPECT_FALSE(saver->isBookBuffered(3));

    // Waits for the parses to end but buffers nothing. Moving the results into the buffer is left
    // to takeParsed, on this thread.
    saver->waitParsed();
    std::vector<int> taken;
    QStringList failures;
    // takeParsed hands over one archive per call and returns false when none is left. For a failed
    // archive it throws, but it sets the id first, which is how the failure below can be listed
    // under 5.
    for (bool more = true; more;) {
        int id = 0;
        const QString error = errorOf([&] {
            more = saver->takeParsed(id);
            if (more)
                taken.push_back(id);
        });
        if (error != QStringLiteral("<no exception>")) {
            failures << QStringLiteral("%1: %2").arg(id).arg(error);
            // One failed archive must not end the loop, as later ones may still wait to be taken.
            more = true;
        }
    }
    EXPECT_EQ(taken, (std::vector<int>{9, 3, 4}));
    EXPECT_EQ(failures, QStringList{"5: base.xml not found in archive"});
    EXPECT_EQ(saver->parsingCount(), 0);
    // Taking a failed archive also releases its book, so the book is no longer held and can be
    // asked for again.
    EXPECT_FALSE(saver->isBookHeld(5));
    EXPECT_EQ(saver->bufferedBooksCount(), 3);

    saver->saveBufferedBooks();
    saver->waitIndexed();
    EXPECT_EQ(calls, (QStringList{"saved 3", "ids 9,3,4"}));
    EXPECT_EQ(sectionCodes(9).size(), 400);
    saver->completeUpdate();
}

// What a run ends with: archives still parsing are waited for and buffered,
// the broken ones left out; completing with one unparsed is refused.
TEST_F(DatabaseBooksSaverTest, FinishingTheParsesBuffersTheGoodArchives)
{
    auto saver = makeSaver();
    saver->acceptBookArchive(bookZip(1), 1);
    saver->acceptBookArchive("not a zip", 2);
    saver->acceptBookArchive(bookZip(3), 3);
    MessageLog log;
    // Waits for the parses and takes all the results. Unlike takeParsed it logs a failed archive
    // instead of throwing, so books 1 and 3 still get into the buffer.
    saver->finishParsing();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("DatabaseBooksSaver: book 2 not buffered: Open zip error")));
    EXPECT_EQ(saver->parsingCount(), 0);
    EXPECT_EQ(saver->bufferedBooksCount(), 2);
    saver->saveBufferedBooks();
    saver->acceptBookArchive(bookZip(4), 4);
    saver->waitParsed();
    // Book 4 is parsed but not taken, and that alone is enough for completeUpdate to refuse, with
    // the same message as for buffered books.
    EXPECT_EQ(errorOf([&] { saver->completeUpdate(); }),
              QStringLiteral("DatabaseBooksSaver::completeUpdate: has buffered data"));
    saver->finishParsing();
    saver->saveBufferedBooks();
    saver->completeUpdate();
    // No waitIndexed was called, so completeUpdate itself waits for the commits. The calls come in
    // pairs, batch after batch.
    EXPECT_EQ(calls, (QStringList{"saved 2", "ids 1,3", "saved 1", "ids 4"}));
}

// The pairs of a batch are committed before its ids are reported saved, so
// a run killed after that call never leaves a saved book without its pairs.
TEST_F(DatabaseBooksSaverTest, CallbacksAndEventsFollowTheCommittedBatch)
{
    QStringList events;
    // Without a context object the handler runs directly in the emitting thread. It writes to a
    // local list, and the saver is declared after that list so that it is destroyed first.
    QObject::connect(library.events.get(), &TarnolixEvents::bookContentChanged,
                     [&](int id) { events << QStringLiteral("content %1").arg(id); });
    QObject::connect(library.events.get(), &TarnolixEvents::booksForIndexingChanged,
                     [&] { events << QStringLiteral("indexing"); });
    QObject::connect(library.events.get(), &TarnolixEvents::booksForLoadCoversChanged,
                     [&] { events << QStringLiteral("covers"); });
    QObject::connect(library.events.get(), &TarnolixEvents::booksBaseChanged,
                     [&](Language language) { events << QStringLiteral("base %1").arg(int(language)); });

    auto saver = makeSaver();
    process(*saver,
            zipOf({{QStringLiteral("base.xml"), baseXml(9, {QStringLiteral("en"), QStringLiteral("ru")})},
                   {QStringLiteral("book_ru.xml"), editionXml(9, {QStringLiteral("a")})},
                   {QStringLiteral("book_en.xml"), editionXml(9, {QStringLiteral("a")})}}),
            9);
    process(*saver, bookZip(8), 8);
    saver->saveBufferedBooks();
    saver->waitIndexed();
    QCoreApplication::processEvents();

    EXPECT_EQ(calls, (QStringList{"saved 2", "ids 9,8"}));
    // The snapshot was taken inside the ids callback, so both books had their pairs in the file by
    // the time they were reported.
    EXPECT_EQ(committedAtIdsSaved, (std::map<int, int>{{8, 2}, {9, 2}}));
    // Content events come once per book, in buffer order. The other events are sent once for the
    // batch, or once per language, however many books it holds.
    EXPECT_EQ(events, (QStringList{"content 9", "content 8", "indexing", "covers", "base 1", "base 2"}));

    // Saving a book again replaces its pairs rather than adding to them.
    process(*saver, bookZip(8, {QStringLiteral("x")}), 8);
    saver->saveBufferedBooks();
    saver->waitIndexed();
    // Book 8 now has a single section. Its count falls from 2 to 1, where adding to the old pairs
    // would give 3, and book 9 is untouched.
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{8, 1}, {9, 2}}));
    saver->completeUpdate();
}

// Rows are stored at once, the pairs on the writer thread: until their
// commit the books stay held and unreported, and a saver stopped before it
// leaves no pair behind, so the book is stored and indexed again next time.
TEST_F(DatabaseBooksSaverTest, StoredBooksAreReportedOnlyOnceTheirPairsAreCommitted)
{
    // Built by hand because makeSaver calls init itself, and the commit delay is set before that
    // call.
    auto saver = std::make_unique<DatabaseBooksSaver>(
        connection(), index, [this](int count) { calls << QStringLiteral("saved %1").arg(count); },
        [this](const std::vector<int>&) { calls << QStringLiteral("ids"); });
    // Ten minutes, far longer than the test runs, so the commit does not come by itself between
    // the checks.
    saver->setIndexCommitDelayMs(600000);
    saver->init();
    process(*saver, bookZip(31), 31);
    saver->saveBufferedBooks();
    EXPECT_TRUE(library.db().isBookExists(31));
    EXPECT_EQ(saver->bufferedBooksCount(), 0);
    // The book has left the buffer but is still held, because its pairs are not committed.
    // Counting only buffered books would make it look finished.
    EXPECT_EQ(saver->heldBooksCount(), 1);
    EXPECT_TRUE(saver->isBookHeld(31));
    // Reports batches whose pairs are committed. There are none yet, so even the "saved" callback
    // must not come.
    saver->takeIndexed();
    EXPECT_TRUE(calls.isEmpty());
    // Destroying the saver throws away the pending pairs instead of committing them, and reports
    // nothing.
    saver.reset();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(committedPairs().count(31), 0u);

    auto again = makeSaver();
    process(*again, bookZip(31), 31);
    again->saveBufferedBooks();
    again->waitIndexed();
    EXPECT_FALSE(again->isBookHeld(31));
    EXPECT_EQ(calls, (QStringList{"saved 1", "ids 31"}));
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{31, 2}}));
    again->completeUpdate();
}

// A batch the index refuses is reported with its books and rolled back; the
// writer goes on with the next batch.
TEST_F(DatabaseBooksSaverTest, TheWriterThreadReportsAFailedBatchAndGoesOn)
{
    // No saver takes part in this test, so indexing has to be begun by hand before the feeder
    // writes.
    index.beginIndexing();
    // Atomic because the feeder's callback may run on its writer thread. It is declared before the
    // feeder, so it outlives that thread.
    std::atomic<int> finished{0};
    WordByWordFeeder feeder(index, [&] { ++finished; });
    // setBook is left out on purpose, and the index refuses pairs without a book.
    auto orphan = std::make_shared<WordByWordDataForIndex>(TarnolixConstants::Russian);
    feeder.add({{41}, {orphan}, {}});
    feeder.waitIdle();
    WordByWordFeeder::Done done = feeder.takeDone();
    // ASSERT stops the test here, as reading failed[0] of an empty list would be undefined
    // behaviour.
    ASSERT_EQ(done.failed.size(), 1u);
    EXPECT_EQ(done.failed[0].bookIds, std::vector<int>{41});
    EXPECT_TRUE(done.indexed.empty());
    EXPECT_EQ(done.error, QStringLiteral("WordByWordIndex::index: the book is not set"));

    auto base = std::make_shared<BookBase>();
    base->id = 42;
    auto pairs = std::make_shared<WordByWordDataForIndex>(TarnolixConstants::Russian);
    pairs->merge({{QStringLiteral("42.1"), {{QStringLiteral("slovo"), QStringLiteral("word")}}}});
    pairs->setBook(base);
    feeder.add({{42}, {pairs}, {}});
    feeder.waitIdle();
    done = feeder.takeDone();
    EXPECT_TRUE(done.failed.empty());
    ASSERT_EQ(done.indexed.size(), 1u);
    EXPECT_EQ(done.indexed[0].bookIds, std::vector<int>{42});
    // The callback comes once for each batch, whether it failed or not: one for book 41 and one
    // for book 42.
    EXPECT_EQ(finished.load(), 2);
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{42, 1}}));
}

// A stored book is deleted and inserted in the batch's transaction: when
// that transaction fails, the old book stays whole, no new row or pair is
// left, no id is reported saved and the error reaches the caller.
TEST_F(DatabaseBooksSaverTest, ABatchFailingAtItsCommitLeavesNothing)
{
    {
        // Stores the old version with three sections. The inner block destroys this saver before
        // the failing connection is opened.
        auto saver = makeSaver();
        process(*saver, bookZip(101, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), 101);
        saver->saveBufferedBooks();
        saver->completeUpdate();
    }
    // Clears the reports of the first save, so that an empty list later speaks for the failing
    // batch alone.
    calls.clear();

    // A separate connection to the same database file, opened outside the pool, so that only this
    // saver meets the failing commit.
    auto failing = std::make_shared<CommitFailsDB>();
    openTarnolixDB(*failing, library.dataDir + QStringLiteral("/Tarnolix.db"), 60000);
    auto saver = makeSaver(failing);
    // The batch replaces a stored book and adds a new one, so a partial rollback would show either
    // as one section left of 101 or as a row for 102.
    process(*saver, bookZip(101, {QStringLiteral("a")}), 101);
    process(*saver, bookZip(102), 102);
    MessageLog log;
    EXPECT_TRUE(errorOf([&] { saver->saveBufferedBooks(); }).startsWith(QStringLiteral("Cannot commit database transaction")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Save buffered books error: Cannot commit")));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(saver->bufferedBooksCount(), 0) << "the batch is dropped";
    EXPECT_FALSE(library.db().isBookExists(102));
    // All three old sections are still there, so the deletion was undone together with the
    // insertion.
    EXPECT_EQ(sectionCodes(101), (QStringList{"101.1", "101.2", "101.3"}));
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{101, 3}}));

    // The index is not left holding the failed batch: the next batch
    // commits only its own pairs.
    auto good = makeSaver();
    process(*good, bookZip(103), 103);
    good->saveBufferedBooks();
    good->waitIndexed();
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{101, 3}, {103, 2}}));
    good->completeUpdate();
}

TEST_F(DatabaseBooksSaverTest, FavoritesFollowTheirSlugsOrLoseBothEnds)
{
    {
        auto saver = makeSaver();
        process(*saver, bookZip(101, {QStringLiteral("intro"), QStringLiteral("verse-1"), QStringLiteral("verse-2")}),
                101);
        saver->saveBufferedBooks();
    }
    // Stores a favorite with code "old" and indexes 7 and 8, values no section of the book has.
    // Whatever the checks find afterwards must come from the saver.
    const auto favorite = [&](const QString& startSlug, const QString& endSlug) {
        Favorite f;
        f.setUuid(QUuid::createUuid());
        f.setBookId(101);
        f.setLanguage(TarnolixConstants::Russian);
        f.startSelectedPosition().setSectionSlug(startSlug);
        f.startSelectedPosition().setSectionCode(QStringLiteral("old"));
        f.startSelectedPosition().setSectionIndex(7);
        f.endSelectedPosition().setSectionSlug(endSlug);
        f.endSelectedPosition().setSectionCode(QStringLiteral("old"));
        f.endSelectedPosition().setSectionIndex(8);
        f.setTimeOfChange(1234);
        library.db().insertFavorite(f);
        return f.uuid();
    };
    const QUuid moved = favorite(QStringLiteral("verse-1"), QStringLiteral("verse-2"));
    const QUuid duplicated = favorite(QStringLiteral("intro"), QStringLiteral("twice"));
    const QUuid vanished = favorite(QStringLiteral("verse-2"), QStringLiteral("gone"));

    // The new version: verses reordered, "twice" on two sections, "gone" gone.
    auto saver = makeSaver();
    // The new positions counted from 0 are intro 0, verse-2 1, twice 2, verse-1 3 and twice 4.
    process(*saver,
            bookZip(101, {QStringLiteral("intro"), QStringLiteral("verse-2"), QStringLiteral("twice"),
                          QStringLiteral("verse-1"), QStringLiteral("twice")}),
            101);
    MessageLog log;
    saver->saveBufferedBooks();
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("slugs duplicate found! bookId=101 slug='twice'")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Restore favorite section codes failed. favorite uuid: ") +
                                               duplicated.toString()));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Restore favorite section codes failed. favorite uuid: ") +
                                               vanished.toString()));
    EXPECT_FALSE(log.contains(QtWarningMsg, moved.toString()));

    std::map<QUuid, QString> ends;
    for (const auto& f : library.db().selectFavoritesOfBook(101, TarnolixConstants::Russian)) {
        const auto describe = [](const SelectedPosition& p) {
            // The index is optional, so a cleared end with an empty code prints as "@none".
            return QStringLiteral("%1@%2").arg(p.sectionCode(), p.sectionIndex() ? QString::number(*p.sectionIndex())
                                                                                   : QStringLiteral("none"));
        };
        ends[f->uuid()] = describe(f->startSelectedPosition()) + QStringLiteral(" ") + describe(f->endSelectedPosition());
        EXPECT_EQ(f->timeOfChange(), 1234) << "re-anchoring is no change of the reader's";
    }
    // Each end follows its own slug: verse-1 is now fourth, code 101.4 and index 3, and verse-2 is
    // second, code 101.2 and index 1. The start now lies behind the end, and the saver does not
    // swap them.
    EXPECT_EQ(ends[moved], QStringLiteral("101.4@3 101.2@1"));
    // The start slug "intro" still exists and is unique, yet it is cleared too, because the end
    // slug fits two sections. A favorite keeps both ends or neither.
    EXPECT_EQ(ends[duplicated], QStringLiteral("@none @none"));
    EXPECT_EQ(ends[vanished], QStringLiteral("@none @none"));
    saver->completeUpdate();
}

TEST_F(DatabaseBooksSaverTest, CompletingWithBufferedBooksIsRefused)
{
    auto saver = makeSaver();
    process(*saver, bookZip(1), 1);
    EXPECT_EQ(errorOf([&] { saver->completeUpdate(); }),
              QStringLiteral("DatabaseBooksSaver::completeUpdate: has buffered data"));
    MessageLog log;
    // The refused call left the book in the buffer. The destructor can only warn about it and
    // drops it unsaved.
    saver.reset();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("DatabaseBooksSaver: has buffered data")));
}

TEST_F(DatabaseBooksSaverTest, AddBookSavesAnArchiveFileOnTheThreadsConnection)
{
    const QString path = library.dataDir + QStringLiteral("/picked.zip");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bookZip(321));
    // Closing flushes the file, so addBook reads the whole archive.
    file.close();
    DatabaseBooksSaver::addBook(path, index);
    EXPECT_TRUE(library.db().isBookExists(321));
    // Checked without any wait, so addBook returns only after the pairs are committed.
    EXPECT_EQ(committedPairs(), (std::map<int, int>{{321, 2}}));

    // A missing file gives the same kind of error as an unreadable archive.
    EXPECT_TRUE(errorOf([&] { DatabaseBooksSaver::addBook(library.dataDir + QStringLiteral("/missing.zip"), index); })
                    .startsWith(QStringLiteral("Open zip error")));
}

} // namespace
