/*
 * Exercises the word-by-word index through its public calls and checks what reached the disk. Most
 * tests build editions with edition(), pass them to index() between beginIndexing() and
 * finishIndexing(), then read the result through a separate read-only reader, which sees just what
 * was committed. The fixture's library supplies the path. Failures are provoked by a directory
 * that refuses writes on demand, a lock held by a second index, a library marked as prepared, and
 * damaged files put in place by hand.
 */
#include "search/index/WordByWordIndex.h"

#include "core/Exception.h"
#include "search/index/BookDocuments.h"
#include "search/index/StringReader.h"
#include "tests/search_index/FaultyDirectory.h"
#include "tests/search_index/IndexTestLibrary.h"
#include "tests/support/MessageLog.h"

#include <TermPositions.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace tarnolix;
using tarnolix::test::IndexTestLibrary;
using tarnolix::test::MessageLog;
using tarnolix::test::thrownText;
using Language = TarnolixConstants::Language;

namespace {

// Builds one edition, the unit that index() replaces: the pairs of one book in one language,
// grouped by section code. An edition made without categories gives documents that have no "c"
// field.
std::shared_ptr<WordByWordDataForIndex> edition(int bookId, Language language, WordByWordDataForIndex::PairsBySection pairs,
                                                std::vector<int> categories = {})
{
    auto base = std::make_shared<BookBase>();
    base->id = bookId;
    base->categories = std::move(categories);
    auto data = std::make_shared<WordByWordDataForIndex>(language);
    data->setBook(base);
    data->pairs = std::move(pairs);
    return data;
}

// Its files cannot be created while the faults say so.
class FaultyWordByWordIndex : public WordByWordIndex
{
public:
    // Wraps the real directory instead of replacing it, so what is written still lands where
    // committedReader() looks. Wrappers made by separate calls get the same faults object.
    Lucene::DirectoryPtr directory() override
    {
        return Lucene::newLucene<test::FaultyDirectory>(WordByWordIndex::directory(), faults);
    }
    // Held by pointer so that a test can switch faults on and off while the index is already open
    // and using a wrapper.
    const std::shared_ptr<test::DirectoryFaults> faults = std::make_shared<test::DirectoryFaults>();
};

class WordByWordIndexTest : public ::testing::Test
{
protected:
    // Opens the index from its path, apart from whatever reader or writer the tested object holds.
    // The reader is a snapshot of the last commit: pending additions and deletions do not show in
    // it, and the caller closes it.
    Lucene::IndexReaderPtr committedReader()
    {
        return Lucene::IndexReader::open(Lucene::FSDirectory::open(library.locations->index2Path().toStdWString()),
                                         true);
    }

    // "L/bid/s" of every committed document, in index order.
    QStringList committedEditions()
    {
        QStringList editions;
        const Lucene::IndexReaderPtr reader = committedReader();
        for (int32_t doc = 0; doc < reader->maxDoc(); ++doc) {
            // A deleted document keeps its number until a merge drops it. The loop therefore runs
            // to maxDoc() and skips the holes; stopping at numDocs() could miss live documents at
            // the end.
            if (reader->isDeleted(doc))
                continue;
            const Lucene::DocumentPtr document = reader->document(doc);
            editions << QString::fromStdWString(document->get(L"L") + L"/" + document->get(L"bid") + L"/" +
                                                document->get(L"s"));
        }
        reader->close();
        return editions;
    }

    // As a fixture member it exists before the test body creates an index and outlives that index.
    IndexTestLibrary library;
};

// One pair must give one document with two sets of fields: stored ones to read back and analysed
// ones to search. The names are spelled out because they are what the index holds on disk.
TEST_F(WordByWordIndexTest, APairBecomesOneDocument)
{
    WordByWordIndex index;
    index.open();
    index.beginIndexing();
    index.index({edition(42, TarnolixConstants::English, {{QStringLiteral("1.1"), {{"dharma", "duty"}}}}, {3, 17})});
    index.finishIndexing();

    const Lucene::IndexReaderPtr reader = committedReader();
    ASSERT_EQ(reader->numDocs(), 1);
    using Fields = std::map<std::wstring, std::wstring>;
    // Comparing whole maps also catches a stored field too many, such as a "cts1" field that
    // should be searchable but not stored. Categories 3 and 17 share one "c" field, joined by a
    // space.
    EXPECT_EQ(test::storedFields(reader->document(0)), (Fields{{L"L", L"en"},
                                                               {L"bid", L"42"},
                                                               {L"s", L"1.1"},
                                                               {L"c", L"3 17"},
                                                               {L"wwso", L"dharma"},
                                                               {L"wwst", L"duty"}}));
    EXPECT_EQ(test::hitCount(reader, L"cts1Awwo", {L"dharma"}), 1);
    // A marker on both sides shows that "dharma" is the whole original. In "dharma-ksetre
    // kuru-ksetre" just the left marker would stand next to it.
    EXPECT_EQ(test::hitCount(reader, L"cts1Ewwo", {L"lucenematch", L"dharma", L"lucenematch"}), 1)
        << "the exact-match field wraps the original in marker words";
    EXPECT_EQ(test::hitCount(reader, L"cts1Awwt", {L"duty"}), 1);
    // The two sides of a pair must stay apart: a word of the translation may not be found through
    // the original's field.
    EXPECT_EQ(test::hitCount(reader, L"cts1Awwo", {L"duty"}), 0);
    EXPECT_EQ(test::hitCount(reader, L"wwso", {L"dharma"}), 0) << "stored only";
    // Finding 17 alone shows that "3 17" was split into words and not indexed as a single term.
    EXPECT_EQ(test::hitCount(reader, L"c", {L"17"}), 1);
    reader->close();
}

// The first run writes 1 + 2 + 1 = 4 documents. The second replaces the two of ru/42 with one,
// which leaves 3. Since en/42 shares the book and ru/7 shares the language, a deletion that looked
// at one of the two alone would lose a neighbour.
TEST_F(WordByWordIndexTest, ReindexingAnEditionReplacesOnlyThatEdition)
{
    WordByWordIndex index;
    index.open();
    index.beginIndexing();
    index.index({edition(42, TarnolixConstants::English, {{QStringLiteral("1.1"), {{"dharma", "duty"}}}}),
                 edition(42, TarnolixConstants::Russian,
                         {{QStringLiteral("1.1"), {{"dharma", "долг"}, {"ksetre", "на поле"}}}}),
                 edition(7, TarnolixConstants::Russian, {{QStringLiteral("2.1"), {{"yoga", "йога"}}}})});
    index.finishIndexing();
    ASSERT_EQ(committedEditions().size(), 4);

    index.beginIndexing();
    index.index({edition(42, TarnolixConstants::Russian, {{QStringLiteral("1.2"), {{"atma", "душа"}}}})});
    index.finishIndexing();
    QStringList editions = committedEditions();
    // A replacement is written after the surviving documents, and their order is not what this
    // test is about.
    editions.sort();
    EXPECT_EQ(editions, (QStringList{"en/42/1.1", "ru/42/1.2", "ru/7/2.1"}));
    EXPECT_EQ(index.contentFields().size(), 3u) << "a second run adds no field names";
    std::vector<std::wstring> names;
    for (const FTFieldName& name : index.contentFields())
        names.push_back(name.toString());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"cts1Awwo", L"cts1Ewwo", L"cts1Awwt"}));
}

// A batch of many editions in both languages: every edition keeps its own
// analysis and its pairs' order, and an edition given twice its last.
TEST_F(WordByWordIndexTest, ABatchOfManyEditionsIsIndexedWhole)
{
    // 12 books in 2 languages, with 2 sections of 40 pairs, make 24 editions of 80 documents: 1920
    // before the repeated edition is counted.
    constexpr int kBooks = 12;
    constexpr int kPairs = 40;
    std::vector<std::shared_ptr<WordByWordDataForIndex>> batch;
    for (int book = 1; book <= kBooks; ++book) {
        for (const Language language : {TarnolixConstants::English, TarnolixConstants::Russian}) {
            WordByWordDataForIndex::PairsBySection pairs;
            for (const QString& code : {QStringLiteral("1.1"), QStringLiteral("1.2")}) {
                for (int i = 0; i < kPairs; ++i)
                    pairs[code].emplace_back(QStringLiteral("w%1").arg(i), QStringLiteral("книги"));
            }
            batch.push_back(edition(book, language, pairs));
        }
    }
    // Book 1 in English again, shorter: it replaces the first.
    batch.push_back(edition(1, TarnolixConstants::English, {{QStringLiteral("9.9"), {{"atma", "книги"}}}}));

    // "section/original" of each edition's documents, in the order given.
    std::map<QString, QStringList> expected;
    for (const auto& data : batch) {
        QStringList& documents = expected[languageToString(data->language) + QLatin1Char('/')
                                          + QString::number(data->book->id)];
        // Clearing models the rule that the last edition given wins. When English book 1 comes
        // round again, its 80 noted documents are dropped and "9.9/atma" alone remains.
        documents.clear();
        for (auto section = data->pairs.cbegin(); section != data->pairs.cend(); ++section) {
            for (const auto& pair : section.value())
                documents << section.key() + QLatin1Char('/') + pair.first;
        }
    }

    WordByWordIndex index;
    index.open();
    index.beginIndexing();
    index.index(batch);
    index.finishIndexing();

    // Each edition's documents come in its own order.
    std::map<QString, QStringList> indexed;
    const Lucene::IndexReaderPtr reader = committedReader();
    for (int32_t doc = 0; doc < reader->maxDoc(); ++doc) {
        if (reader->isDeleted(doc))
            continue;
        const Lucene::DocumentPtr document = reader->document(doc);
        // Grouping by edition leaves the order between editions open, while the order within an
        // edition is still compared.
        indexed[QString::fromStdWString(document->get(L"L") + L"/" + document->get(L"bid"))]
            << QString::fromStdWString(document->get(L"s") + L"/" + document->get(L"wwso"));
    }
    EXPECT_EQ(indexed, expected);

    // The Russian chain stems, the English one does not.
    EXPECT_EQ(test::hitCount(reader, L"cts1Awwt", {L"книг"}), kBooks * 2 * kPairs);
    // The stem is in all Russian documents, 12 * 2 * 40 = 960. The full form is left to the
    // English ones: 11 editions of 80 plus the single document of the repeated book 1, 881. A
    // batch that analysed an edition with the other language's chain would shift both counts.
    EXPECT_EQ(test::hitCount(reader, L"cts1Awwt", {L"книги"}), (kBooks - 1) * 2 * kPairs + 1);
    reader->close();
}

// Every term of every field with its documents and positions, and each
// analysed field's norms by document: what a search can tell two indexes by.
using Postings = std::map<std::pair<std::wstring, std::wstring>, std::vector<std::pair<int32_t, std::vector<int32_t>>>>;

// Flattens an index into a map, so that two indexes can be compared with one equality check.
// Document numbers are part of the result, so both must have been filled in the same order.
Postings postings(const Lucene::IndexReaderPtr& reader)
{
    Postings result;
    const Lucene::TermEnumPtr terms = reader->terms();
    while (terms->next()) {
        const Lucene::TermPtr term = terms->term();
        // The entry is made before any posting is read, so a term that has no documents left would
        // still appear and make the maps differ.
        auto& documents = result[{term->field(), term->text()}];
        const Lucene::TermPositionsPtr positions = reader->termPositions(term);
        while (positions->next()) {
            std::vector<int32_t> at;
            // nextPosition() may be called freq() times for the current document and no more.
            for (int32_t i = 0; i < positions->freq(); ++i)
                at.push_back(positions->nextPosition());
            documents.emplace_back(positions->doc(), std::move(at));
        }
        positions->close();
    }
    terms->close();
    return result;
}

// The cached document keeps the edition's and the section's fields from pair
// to pair and refills the pair's texts in place: each document must still be
// what a document made afresh for its pair gives, whatever came before it
// (longer texts, other categories, none, an edition without pairs).
TEST_F(WordByWordIndexTest, EachPairIndexesAsAFreshDocument)
{
    using Pairs = WordByWordDataForIndex::PairsBySection;
    // The order matters. Long texts come before short and empty ones, so leftover characters would
    // show. Book 4 has a category but no pairs, so its 6 must not turn up in book 3, and book 5
    // has no categories right after "5 8". The pairs add up to 4 + 2 + 0 + 2 + 1 = 9 documents.
    const std::vector<std::shared_ptr<WordByWordDataForIndex>> batch{
        edition(1, TarnolixConstants::English,
                Pairs{{QStringLiteral("1.1"), {{"dharma-ksetre kuru-ksetre", "on the field of dharma"}, {"yoga", "union"}}},
                      {QStringLiteral("1.2"), {}},
                      {QStringLiteral("1.3"), {{QStringLiteral("at\U0001D49Cma"), "self"}, {"", ""}}}},
                {3}),
        edition(2, TarnolixConstants::Russian,
                Pairs{{QStringLiteral("2.1"), {{"karma", "действие и долг"}, {"gita", "песнь"}}}}),
        edition(4, TarnolixConstants::Russian, Pairs{{QStringLiteral("4.1"), {}}}, {6}),
        edition(3, TarnolixConstants::English, Pairs{{QStringLiteral("3.1"), {{"dhrtarastra uvaca", "Dhritarashtra said"}}},
                                                     {QStringLiteral("3.2"), {{"sanjaya", "Sanjaya"}}}},
                {5, 8}),
        edition(5, TarnolixConstants::Russian, Pairs{{QStringLiteral("5.1"), {{"a", "ёлки"}}}}),
    };

    WordByWordIndex index;
    index.open();
    index.beginIndexing();
    index.index(batch);
    index.finishIndexing();

    // The reference index is written the plain way, with a new Document for each pair. It borrows
    // the tested index's analyzers, so a difference points to how the documents were filled and
    // not to how text is split.
    const auto expectedDirectory = Lucene::newLucene<Lucene::RAMDirectory>();
    {
        const auto writer = Lucene::newLucene<Lucene::IndexWriter>(
            expectedDirectory, index.getAnalyzer(int(TarnolixConstants::English)), true,
            Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
        const auto stored = [](const std::wstring& name, const std::wstring& value, Lucene::Field::Index mode) {
            return Lucene::newLucene<Lucene::Field>(name, value, Lucene::Field::STORE_YES, mode);
        };
        // A field built from a reader is indexed but not stored, which is why the texts are also
        // added under "wwso" and "wwst".
        const auto analysed = [](const std::wstring& name, const std::wstring& text) {
            return Lucene::newLucene<Lucene::Field>(name, Lucene::newLucene<StringReader>(text));
        };
        for (const auto& data : batch) {
            const std::wstring categories = joinedCategories(data->book->categories);
            for (auto section = data->pairs.cbegin(); section != data->pairs.cend(); ++section) {
                for (const auto& pair : section.value()) {
                    const std::wstring original = pair.first.toStdWString();
                    const std::wstring translation = pair.second.toStdWString();
                    const auto document = Lucene::newLucene<Lucene::Document>();
                    document->add(stored(L"L", languageToString(data->language).toStdWString(),
                                         Lucene::Field::INDEX_NOT_ANALYZED));
                    document->add(stored(L"bid", std::to_wstring(data->book->id), Lucene::Field::INDEX_NOT_ANALYZED));
                    document->add(stored(L"s", section.key().toStdWString(), Lucene::Field::INDEX_NOT_ANALYZED));
                    // Without categories the field is left out altogether; an empty stored "c"
                    // would make the stored fields differ.
                    if (!categories.empty())
                        document->add(stored(L"c", categories, Lucene::Field::INDEX_ANALYZED));
                    document->add(stored(L"wwso", original, Lucene::Field::INDEX_NO));
                    document->add(stored(L"wwst", translation, Lucene::Field::INDEX_NO));
                    document->add(analysed(L"cts1Awwo", original));
                    document->add(analysed(L"cts1Ewwo", L"lucenematch " + original + L" lucenematch"));
                    document->add(analysed(L"cts1Awwt", translation));
                    // The analyzer passed here takes precedence over the writer's English one, so
                    // Russian translations are stemmed in the reference too.
                    writer->addDocument(document, index.getAnalyzer(int(data->language)));
                }
            }
        }
        // Closing commits the documents, so it has to come before a reader is opened on this
        // directory.
        writer->close();
    }

    const Lucene::IndexReaderPtr reader = committedReader();
    const Lucene::IndexReaderPtr expected = Lucene::IndexReader::open(expectedDirectory, true);
    ASSERT_EQ(reader->numDocs(), 9);
    // Equal limits, with nothing deleted in the reference, let the loops below use one document
    // number for both readers.
    ASSERT_EQ(reader->maxDoc(), expected->maxDoc());
    for (int32_t doc = 0; doc < reader->maxDoc(); ++doc) {
        EXPECT_EQ(test::storedFields(reader->document(doc)), test::storedFields(expected->document(doc)))
            << "document " << doc;
    }
    EXPECT_EQ(postings(reader), postings(expected));
    for (const wchar_t* field : {L"cts1Awwo", L"cts1Ewwo", L"cts1Awwt", L"c"}) {
        // Norms pack a field's length into one byte per document and feed the scoring. The
        // postings do not contain them, so they are compared separately, also for documents that
        // have no "c" field.
        const Lucene::ByteArray norms = reader->norms(field);
        const Lucene::ByteArray expectedNorms = expected->norms(field);
        ASSERT_TRUE(norms && expectedNorms);
        for (int32_t doc = 0; doc < reader->maxDoc(); ++doc)
            EXPECT_EQ(norms[doc], expectedNorms[doc]) << Lucene::StringUtils::toUTF8(field) << " of document " << doc;
    }
    expected->close();
    reader->close();
}

// Book 1 exists in two languages, so removing books 1 and 3 takes three of the four documents and
// leaves book 2.
TEST_F(WordByWordIndexTest, DeletingBooksRemovesEveryEditionOfThem)
{
    WordByWordIndex index;
    index.open();
    index.beginIndexing();
    index.index({edition(1, TarnolixConstants::English, {{QStringLiteral("1.1"), {{"a", "b"}}}}),
                 edition(1, TarnolixConstants::Russian, {{QStringLiteral("1.1"), {{"a", "б"}}}}),
                 edition(2, TarnolixConstants::English, {{QStringLiteral("2.1"), {{"c", "d"}}}}),
                 edition(3, TarnolixConstants::English, {{QStringLiteral("3.1"), {{"e", "f"}}}})});
    index.finishIndexing();

    // With the index closed and no beginIndexing() call, deleteBooks() has to open the writer
    // itself.
    index.close(true);
    MessageLog log;
    index.deleteBooks({});
    EXPECT_EQ(index.mode(), SearchIndex::Write) << "an empty list still opens the writer";
    index.deleteBooks({1, 3});
    // The count is two because the call with the empty list reports success as well.
    EXPECT_EQ(log.texts(QtInfoMsg).count(QStringLiteral("WordByWordIndex::deleteBooks: Ok!")), 2);
    EXPECT_EQ(committedEditions().size(), 4) << "published when the run finishes";
    index.finishIndexing();
    EXPECT_EQ(committedEditions(), QStringList{"en/2/2.1"});
}

// Goes through the states in which index() and deleteBooks() must throw, and pins the exact texts.
// An open index is not enough for index(): it needs a run begun with beginIndexing() and not yet
// finished.
TEST_F(WordByWordIndexTest, Refusals)
{
    WordByWordIndex index;
    index.open();
    const auto data = edition(1, TarnolixConstants::English, {{QStringLiteral("1.1"), {{"a", "b"}}}});
    EXPECT_EQ(thrownText([&] { index.index({data}); }), "not initialized");

    index.beginIndexing();
    // Made without setBook(), so there is no book id to file the pairs under.
    auto bookless = std::make_shared<WordByWordDataForIndex>(TarnolixConstants::English);
    EXPECT_EQ(thrownText([&] { index.index({bookless}); }), "WordByWordIndex::index: the book is not set");

    // The flag changes in the middle of a run, so the refusal has to come from a check made by the
    // calls themselves and not just when the index is opened.
    library.locations->setPreparedLibrary(true);
    EXPECT_EQ(thrownText([&] { index.index({data}); }), "Prepared library indexes are read-only");
    EXPECT_EQ(thrownText([&] { index.deleteBooks({1}); }), "Prepared library indexes are read-only");
    library.locations->setPreparedLibrary(false);

    MessageLog log;
    index.finishIndexing();
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("WordByWordIndex::finishIndexing: Ok!")));
    EXPECT_EQ(thrownText([&] { index.index({data}); }), "not initialized") << "the run is over";
}

// Lucene allows one writer per directory. While the holder keeps its writer, the second index can
// still be opened, but its deletion cannot get the lock.
TEST_F(WordByWordIndexTest, AFailedDeletionClosesTheIndexAndIsPassedOn)
{
    WordByWordIndex holder;
    holder.open(); // a new index: its writer stays open and holds the lock
    ASSERT_TRUE(holder.isWriterOpen());
    WordByWordIndex index;
    index.open();

    MessageLog log;
    EXPECT_THROW(index.deleteBooks({5}), Lucene::LockObtainFailedException);
    // The caller gets the original exception, and by then the index has closed itself and logged
    // the reason, so no half-open state is left behind.
    EXPECT_EQ(index.mode(), SearchIndex::Closed);
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("WordByWordIndex::deleteBooks: Lock obtain timed out")));
}

// A batch whose documents cannot be written (a full disk) fails, closing
// the index returns at once with the batch rolled back, and the next run
// indexes as before.
TEST_F(WordByWordIndexTest, AFailedBatchRollsBackAndTheNextRunWorks)
{
    const auto pairs = [](const QString& word) {
        return WordByWordDataForIndex::PairsBySection{{QStringLiteral("1.1"), {{word, QStringLiteral("книги")}}}};
    };
    FaultyWordByWordIndex index;
    index.open();
    index.beginIndexing();
    index.index({edition(1, TarnolixConstants::English, pairs(QStringLiteral("atma")))});
    // This commit is the state that the failed batch has to fall back to.
    index.finishIndexing();
    ASSERT_EQ(committedEditions(), QStringList{QStringLiteral("en/1/1.1")});

    std::vector<std::shared_ptr<WordByWordDataForIndex>> batch;
    // Books 2 to 13 in two languages make 24 small editions, none of which may be visible after
    // the failure.
    for (int book = 2; book <= 13; ++book) {
        batch.push_back(edition(book, TarnolixConstants::English, pairs(QStringLiteral("yoga"))));
        batch.push_back(edition(book, TarnolixConstants::Russian, pairs(QStringLiteral("dharma"))));
    }
    index.beginIndexing();
    // Switched on after beginIndexing(), so the run starts normally and the failure strikes during
    // index().
    index.faults->failingWrites = -1;
    EXPECT_THROW(index.index(batch), std::exception);
    // An exception alone could have another cause; the counter ties it to the refused writes.
    EXPECT_GT(index.faults->failures.load(), 0) << "the documents' files were refused";
    // Writing is allowed again before the close, so the rollback and the next run meet a working
    // directory.
    index.faults->failingWrites = 0;
    index.close(true);
    EXPECT_EQ(index.mode(), SearchIndex::Closed);
    EXPECT_EQ(committedEditions(), QStringList{QStringLiteral("en/1/1.1")}) << "nothing of the failed batch is kept";

    // The same object is opened again, and an edition that was part of the failed batch must now
    // go in. Finding ru/2 beside en/1 shows that neither the writer nor the old data was spoiled.
    index.open();
    index.beginIndexing();
    index.index({edition(2, TarnolixConstants::Russian, pairs(QStringLiteral("dharma")))});
    index.finishIndexing();
    EXPECT_EQ(committedEditions(), (QStringList{QStringLiteral("en/1/1.1"), QStringLiteral("ru/2/1.1")}));
}

// A process killed while it created the index leaves a cut segments file
// and nothing else: the next open creates the index again. Beside segment
// data the same damage is not papered over.
TEST_F(WordByWordIndexTest, AnIndexWhoseCreationWasCutIsCreatedAgain)
{
    // The damaged file is placed before any index has been opened, so the directory has to be made
    // here.
    const QString path = library.locations->index2Path();
    ASSERT_TRUE(QDir().mkpath(path));
    // The file object closes when the lambda returns, so its bytes are written out before an index
    // opens the directory. A failed ASSERT_TRUE leaves just the lambda, not the test.
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(path + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    // The length is given because the data ends in zero bytes; read as a C string it would stop
    // after four of the six.
    write(QStringLiteral("segments_1"), QByteArray("\xff\xff\xff\xfd\x00\x00", 6));
    {
        // The inner scope destroys this index before its files are removed and damaged below.
        WordByWordIndex index;
        index.open();
        index.beginIndexing();
        index.index({edition(1, TarnolixConstants::English,
                             {{QStringLiteral("1.1"), {{QStringLiteral("atma"), QStringLiteral("книги")}}}})});
        index.finishIndexing();
        EXPECT_EQ(committedEditions(), QStringList{QStringLiteral("en/1/1.1")});
    }

    // The second case starts from an emptied directory with the same cut segments file. The one
    // difference is the segment data beside it.
    for (const QString& name : QDir(path).entryList(QDir::Files))
        QFile::remove(path + QLatin1Char('/') + name);
    write(QStringLiteral("segments_1"), QByteArray("\xff\xff\xff\xfd\x00\x00", 6));
    write(QStringLiteral("_0.cfs"), QByteArray("data"));
    WordByWordIndex index;
    EXPECT_THROW(index.open(), std::exception);
    // The refused open must also leave the data file alone, since creating a new index over it
    // could destroy what might still be recovered.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/_0.cfs")));
}

} // namespace
