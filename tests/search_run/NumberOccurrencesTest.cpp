// Occurrence counts of the query being typed: what is counted, the phrase
// total against the words' positions, the active library, and that only the
// newest request's answer is taken.
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/NumberOccurrencesHelper.h"
#include "search/searchers/SearchIndexLookup.h"
#include "search/searchers/SearchSettingsCreator.h"
#include "tests/search_run/SearchLibrary.h"
#include "tests/search_searchers/FakeSearchServices.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <LuceneHeaders.h>
#include <QueryWrapperFilter.h>
#include <ReaderUtil.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace tarnolix;
using namespace tarnolix::test;
using C = TarnolixConstants;

namespace {

struct Count
{
    int total;
    std::vector<std::pair<QString, int>> terms;
};

QVariant expected(const Count& count)
{
    QVariantList terms;
    for (const auto& [term, freq] : count.terms)
        terms.append(QVariantMap{{QStringLiteral("term"), term}, {QStringLiteral("freq"), freq}});
    return QVariantMap{{QStringLiteral("totalFreq"), count.total}, {QStringLiteral("terms"), terms}};
}

std::string describe(const QVariant& result)
{
    if (!result.isValid())
        return "invalid";
    return QJsonDocument::fromVariant(result).toJson(QJsonDocument::Compact).toStdString();
}

// A helper bound to a full-text creator over the English library.
class Counting
{
public:
    Counting()
    {
        creator.setLanguage(C::English);
        creator.setSearchType(C::FullText);
        creator.setSearchAreaTranslate(true);
        helper.setSearchSettingsCreator(&creator);
    }

    // Types `query` and waits for the worker's answer to be taken or dropped.
    QVariant countFor(const QString& query)
    {
        QSignalSpy active(&helper, &NumberOccurrencesHelper::activeChanged);
        creator.setQuery(query);
        EXPECT_TRUE(waitUntil([&] { return active.count() >= 2 && !helper.active(); }, 30000)) << query.toStdString();
        return helper.getResult();
    }

    FakeSearchServices services;
    SearchSettingsCreator creator;
    NumberOccurrencesHelper helper;
};

using NumberOccurrencesTest = SearchLibraryTest;

} // namespace

// alpha 7 (1 in book 2), beta 5, gamma 2; see the library's paragraphs.
TEST_F(NumberOccurrencesTest, CountsOnlyQueriesOfPlainWordsOfThreeLettersOrMore)
{
    struct Row
    {
        const char* query;
        QVariant result;
    };
    const QVariant invalid;
    const Row rows[] = {
        {"ab", invalid},
        {"x y", invalid},
        {"x y z", expected({0, {{"x", 0}, {"y", 0}, {"z", 0}}})},
        {"alpha", expected({7, {{"alpha", 7}}})},
        {"ALPHA alpha", expected({7, {{"alpha", 7}}})},
        {"gamma beta", expected({2, {{"gamma", 2}, {"beta", 5}}})},
        {"\"alpha beta\"", invalid},
        {"alph*", invalid},
        {"al?ha", invalid},
        {"alpha~", invalid},
        {"\"alpha beta\"@3", invalid},
        {"\"alpha beta\"/3", invalid},
        {"beta", expected({5, {{"beta", 5}}})},
    };
    Counting counting;
    for (const Row& row : rows) {
        const QVariant result = counting.countFor(QString::fromUtf8(row.query));
        EXPECT_EQ(describe(result), describe(row.result)) << row.query;
    }
}

TEST_F(NumberOccurrencesTest, CountsInsideTheScopeAndLogsItsTimes)
{
    Counting counting;
    counting.creator.setSearchInBook(1);
    MessageLog log;
    EXPECT_EQ(describe(counting.countFor(QStringLiteral("alpha"))), describe(expected({6, {{"alpha", 6}}})));
    // Logged by the worker once the answer is posted: it may come just after.
    QElapsedTimer waited;
    waited.start();
    while (!log.texts(QtInfoMsg).contains(QStringLiteral("NumberOccurrences for: alpha")) && waited.elapsed() < 5000)
        QThread::msleep(1);
    EXPECT_TRUE(log.texts(QtInfoMsg).contains(QStringLiteral("NumberOccurrences for: alpha")));
    const QStringList times = log.texts(QtInfoMsg).filter(QStringLiteral("NumberOccurrences time: "));
    ASSERT_EQ(times.size(), 1);
    EXPECT_TRUE(times.front().contains(QStringLiteral("milliseconds(searchDuration=")));
}

TEST_F(NumberOccurrencesTest, OnlyTheNewestRequestsAnswerIsTaken)
{
    Counting counting;
    QList<QVariant> taken;
    QObject::connect(&counting.helper, &NumberOccurrencesHelper::finished,
                     [&] { taken.append(counting.helper.getResult()); });
    QList<bool> active;
    QObject::connect(&counting.helper, &NumberOccurrencesHelper::activeChanged,
                     [&] { active.append(counting.helper.active()); });
    // Three requests before the worker's answers can be delivered: active
    // from the first request on, until the newest is answered.
    counting.creator.setQuery(QStringLiteral("alpha"));
    EXPECT_TRUE(counting.helper.active());
    counting.creator.setQuery(QStringLiteral("beta"));
    counting.creator.setQuery(QStringLiteral("gamma"));
    const QVariant gamma = expected({2, {{"gamma", 2}}});
    ASSERT_TRUE(waitUntil([&] { return !taken.isEmpty(); }, 30000));
    waitUntil([&] { return false; }, 300);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(describe(taken.front()), describe(gamma));
    EXPECT_EQ(active, (QList<bool>{true, false}));

    // Answers that come late: an older id, or the current id with other settings.
    const SearchSettingsConstPtr current = counting.helper.currentSettings();
    const int id = int(counting.helper.requestId());
    const QVariant other = expected({1, {{"zeta", 1}}});
    counting.helper.threadCompleted(current, id - 1, other);
    counting.helper.threadCompleted(settingsFor(QStringLiteral("gamma")), id, other);
    EXPECT_EQ(taken.size(), 1);
    counting.helper.threadCompleted(current, id, other);
    EXPECT_EQ(taken.size(), 2);
    EXPECT_EQ(describe(counting.helper.getResult()), describe(other));
}

TEST_F(NumberOccurrencesTest, AnEqualResultIsNotAnnouncedAndAResetClearsTheCounts)
{
    Counting counting;
    QSignalSpy finished(&counting.helper, &NumberOccurrencesHelper::finished);
    counting.countFor(QStringLiteral("beta"));
    EXPECT_EQ(finished.count(), 1);
    counting.countFor(QStringLiteral("Beta"));
    EXPECT_EQ(finished.count(), 1);

    // Another search type: the request is dropped and the counts cleared.
    counting.creator.setSearchType(C::GlossarySearch);
    EXPECT_FALSE(counting.countFor(QStringLiteral("alpha")).isValid());
    EXPECT_EQ(finished.count(), 2);

    counting.creator.setSearchType(C::FullText);
    EXPECT_TRUE(counting.countFor(QStringLiteral("beta")).isValid());
    // A catalogue filter without a catalogue: no valid scope.
    counting.creator.setSearchFilter(true);
    EXPECT_FALSE(counting.countFor(QStringLiteral("alpha")).isValid());
}

// While the reader types, the query is often not one yet: an open quote or
// bracket is no fault and fills no log.
TEST_F(NumberOccurrencesTest, AnIncompleteQueryHasNoCountsAndNoWarning)
{
    Counting counting;
    MessageLog log;
    for (const char* query : {"\"alpha", "alpha AND (", "alpha)"}) {
        EXPECT_FALSE(counting.countFor(QString::fromUtf8(query)).isValid()) << query;
    }
    EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty()) << log.texts(QtWarningMsg).join('\n').toStdString();
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty()) << log.texts(QtCriticalMsg).join('\n').toStdString();
    // The query once complete is counted again.
    EXPECT_EQ(describe(counting.countFor(QStringLiteral("alpha"))), describe(expected({7, {{"alpha", 7}}})));
}

TEST_F(NumberOccurrencesTest, AClosedIndexIsAnErrorNotACrash)
{
    Counting counting;
    EXPECT_TRUE(counting.countFor(QStringLiteral("beta")).isValid());
    setIndexWriterThreadLookup({});
    MessageLog log;
    EXPECT_FALSE(counting.countFor(QStringLiteral("alpha")).isValid());
    EXPECT_TRUE(log.texts(QtWarningMsg)
                    .contains(QStringLiteral("NumberOccurrencesHelper::thread: Error: Index writer thread is closed")));
}

// Book 2 (one "alpha") leaves the library: its edition row goes.
class NumberOccurrencesLibraryTest : public SearchLibraryTest
{
};

TEST_F(NumberOccurrencesLibraryTest, ABookOutsideTheLibraryAddsToNoCount)
{
    // The same worker, and so the same connection, counts before and after
    // each change, made through another connection.
    Counting counting;
    EXPECT_EQ(describe(counting.countFor(QStringLiteral("alpha"))), describe(expected({7, {{"alpha", 7}}})));
    QSqlQuery change(s_library->library.db().sqlDatabase());
    ASSERT_TRUE(change.exec(QStringLiteral("DELETE FROM BookInfo1 WHERE id=2")));
    EXPECT_EQ(describe(counting.countFor(QStringLiteral("alpha beta"))),
              describe(expected({3, {{"alpha", 6}, {"beta", 3}}})));
    EXPECT_EQ(describe(counting.countFor(QStringLiteral("alpha"))), describe(expected({6, {{"alpha", 6}}})));
    // Back in the library.
    ASSERT_TRUE(change.exec(QStringLiteral("INSERT INTO BookInfo1(id) VALUES(2)")));
    EXPECT_EQ(describe(counting.countFor(QStringLiteral("ALPHA"))), describe(expected({7, {{"alpha", 7}}})));
}

namespace {

// Documents of filler words holding "apple" and "pear" once each.
struct Placement
{
    int apple;
    int pear;
    int book;
};

// With `segmentSize`, a segment per that many documents; `deleted` are
// document numbers deleted after writing.
Lucene::IndexReaderPtr placementIndex(const std::vector<Placement>& placements, int segmentSize = 0,
                                      const std::vector<int32_t>& deleted = {})
{
    const auto directory = Lucene::newLucene<Lucene::RAMDirectory>();
    const auto writer = Lucene::newLucene<Lucene::IndexWriter>(
        directory, Lucene::newLucene<Lucene::WhitespaceAnalyzer>(), true, Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
    if (segmentSize > 0)
        writer->setMaxBufferedDocs(segmentSize);
    for (const Placement& p : placements) {
        std::vector<std::wstring> words(std::size_t(std::max(p.apple, p.pear) + 3), L"filler");
        words[std::size_t(p.apple)] = L"apple";
        words[std::size_t(p.pear)] = L"pear";
        std::wstring text;
        for (const std::wstring& word : words)
            text += word + L" ";
        const auto document = Lucene::newLucene<Lucene::Document>();
        document->add(Lucene::newLucene<Lucene::Field>(L"bid", std::to_wstring(p.book), Lucene::Field::STORE_YES,
                                                       Lucene::Field::INDEX_NOT_ANALYZED));
        document->add(
            Lucene::newLucene<Lucene::Field>(L"E", text, Lucene::Field::STORE_NO, Lucene::Field::INDEX_ANALYZED));
        writer->addDocument(document);
    }
    writer->close();
    if (!deleted.empty()) {
        const Lucene::IndexReaderPtr deleting = Lucene::IndexReader::open(directory, false);
        for (const int32_t doc : deleted)
            deleting->deleteDocument(doc);
        deleting->close();
    }
    return Lucene::IndexReader::open(directory, true);
}

QVariant countOn(const Lucene::IndexReaderPtr& reader, const QString& query, const Lucene::FilterPtr& library = {},
                 int searchInBook = 0)
{
    FTSearchSettings settings(C::English);
    settings.setQuery(query);
    settings.setSearchInBook(searchInBook);
    return countQueryOccurrences(settings, reader, Lucene::newLucene<Lucene::WhitespaceAnalyzer>(), library, [] {});
}

} // namespace

TEST(NumberOccurrencesTotal, TwoWordsCountWhereTheyStandWithinTwentyPositions)
{
    // Gaps in both orders around the edge of the slop.
    const std::vector<Placement> placements = {
        {0, 1, 1},   {0, 11, 1},  {0, 21, 1},  {0, 22, 1}, {3, 40, 1}, {10, 4, 1},
        {25, 5, 1},  {25, 6, 1},  {30, 10, 1}, {5, 5 + 21, 2}, {1, 2, 2},
    };
    const Lucene::IndexReaderPtr reader = placementIndex(placements);
    // Brute force: the phrase edit distance of two terms is how far the
    // second stands from the place right after the first.
    auto within = [](int first, int second) { return std::abs(second - (first + 1)) <= 20; };
    auto total = [&](bool appleFirst, int onlyBook) {
        int sum = 0;
        for (const Placement& p : placements) {
            if (onlyBook && p.book != onlyBook)
                continue;
            sum += appleFirst ? within(p.apple, p.pear) : within(p.pear, p.apple);
        }
        return sum;
    };
    const int all = int(placements.size());
    const int inBook1 = all - 2;
    EXPECT_EQ(describe(countOn(reader, QStringLiteral("apple pear"))),
              describe(expected({total(true, 0), {{"apple", all}, {"pear", all}}})));
    EXPECT_EQ(describe(countOn(reader, QStringLiteral("pear apple"))),
              describe(expected({total(false, 0), {{"pear", all}, {"apple", all}}})));
    // Only book 1 in the library.
    const Lucene::FilterPtr book1 = Lucene::newLucene<Lucene::QueryWrapperFilter>(
        Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(L"bid", L"1")));
    EXPECT_EQ(describe(countOn(reader, QStringLiteral("apple pear"), book1)),
              describe(expected({total(true, 1), {{"apple", inBook1}, {"pear", inBook1}}})));
}

TEST(NumberOccurrencesTotal, LettersAreCountedInUtf16Units)
{
    const Lucene::IndexReaderPtr reader = placementIndex({{0, 1, 1}});
    // U+1D538 takes two units: with "b" that makes three.
    EXPECT_TRUE(countOn(reader, QString::fromUtf8("\xF0\x9D\x94\xB8 b")).isValid());
    EXPECT_FALSE(countOn(reader, QString::fromUtf8("\xC3\xA9 b")).isValid());
}

// One word is counted from its postings alone, two from the matches of
// their query (searched alone over the whole index, joined with the scope's
// clause in a scope): every segment, under the library's document sets,
// without the deleted documents; the same as the scope's search gives.
TEST(NumberOccurrencesTotal, WordsCountEverySegmentsPostingsInTheLibrary)
{
    std::vector<Placement> placements;
    for (int i = 0; i < 13; ++i)
        placements.push_back({i % 4, 4 + i % 3, i % 3 == 0 ? 2 : 1});
    const std::vector<int32_t> deleted = {1, 6, 9};
    const Lucene::IndexReaderPtr reader = placementIndex(placements, 2, deleted);
    auto segments = Lucene::Collection<Lucene::IndexReaderPtr>::newInstance();
    Lucene::ReaderUtil::gatherSubReaders(segments, reader);
    ASSERT_GT(segments.size(), 3);
    auto inBook = [&](int book) {
        int sum = 0;
        for (int32_t doc = 0; doc < int32_t(placements.size()); ++doc) {
            if (std::find(deleted.begin(), deleted.end(), doc) == deleted.end()
                && (book == 0 || placements[std::size_t(doc)].book == book))
                ++sum;
        }
        return sum;
    };
    const auto bookFilter = [](const wchar_t* book) -> Lucene::FilterPtr {
        return Lucene::newLucene<Lucene::QueryWrapperFilter>(
            Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(L"bid", book)));
    };
    struct Row
    {
        const char* what;
        Lucene::FilterPtr library;
        int searchInBook;
        int expected;
    };
    const Row rows[] = {
        {"whole index", {}, 0, inBook(0)},
        {"library of book 1", bookFilter(L"1"), 0, inBook(1)},
        {"library of book 2", bookFilter(L"2"), 0, inBook(2)},
        {"library without a book of the index", bookFilter(L"9"), 0, 0},
        {"scope of book 2", {}, 2, inBook(2)},
        {"scope of book 2 in a library of book 1", bookFilter(L"1"), 2, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(describe(countOn(reader, QStringLiteral("apple"), row.library, row.searchInBook)),
                  describe(expected({row.expected, {{"apple", row.expected}}})))
            << row.what;
        // Each document holds both words once, within the total's slop.
        EXPECT_EQ(describe(countOn(reader, QStringLiteral("pear apple"), row.library, row.searchInBook)),
                  describe(expected({row.expected, {{"pear", row.expected}, {"apple", row.expected}}})))
            << row.what;
    }
}

// The filter read last stands while the library's look is recent: a change
// the program commits shows in the next read, and one from outside the
// program once the look before it is kShareMs old.
TEST_F(NumberOccurrencesLibraryTest, TheKeptFilterFollowsEveryChangeOfTheLibrary)
{
    OccurrenceFilter filter;
    const Lucene::IndexReaderPtr reader = bookIndexReader(C::English);
    const QString path = s_library->library.db().sqlDatabase().databaseName();
    const auto inLibrary = [&] {
        // Settled, so that the look vouches and the kept answer may stand.
        test::settleLibraryFiles(path);
        return !filter.read(*currentDatabase(), C::English, reader);
    };
    ASSERT_TRUE(inLibrary()) << "every book of the index in the library";
    ASSERT_TRUE(inLibrary());

    QSqlQuery change(s_library->library.db().sqlDatabase());
    ASSERT_TRUE(change.exec(QStringLiteral("DELETE FROM BookInfo1 WHERE id=2")));
    EXPECT_FALSE(inLibrary()) << "dropped by the program";
    ASSERT_TRUE(change.exec(QStringLiteral("INSERT INTO BookInfo1(id) VALUES(2)")));
    EXPECT_TRUE(inLibrary()) << "back through the program";

    const auto outside = [&](const QString& sql) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(sql));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("outside"));
        std::this_thread::sleep_for(std::chrono::milliseconds(LibraryLook::kShareMs + 1));
    };
    outside(QStringLiteral("DELETE FROM BookInfo1 WHERE id=2"));
    EXPECT_FALSE(inLibrary()) << "dropped outside the program";
    outside(QStringLiteral("INSERT INTO BookInfo1(id) VALUES(2)"));
    EXPECT_TRUE(inLibrary()) << "back from outside the program";
}

// The count's worker asks for the index's reader before every count, and
// each asking hands out a hold of its own that the count drops: the kept
// answer stands for the reader behind them, so that a count with nothing
// changed reads the library once.
TEST_F(NumberOccurrencesLibraryTest, TheKeptFilterStandsForTheReaderBehindEachHold)
{
    OccurrenceFilter filter;
    const QString path = s_library->library.db().sqlDatabase().databaseName();
    // Settled, and past the share of a look taken before that, so that the
    // read's look is its own and vouches.
    const auto pastTheShare = [] { std::this_thread::sleep_for(std::chrono::milliseconds(LibraryLook::kShareMs + 1)); };
    test::settleLibraryFiles(path);
    pastTheShare();
    EXPECT_FALSE(filter.read(*currentDatabase(), C::English, bookIndexReader(C::English)));
    // The answer then stands on a new look alone.
    pastTheShare();
    EXPECT_FALSE(filter.read(*currentDatabase(), C::English, bookIndexReader(C::English)));
    // And at once, on the look before.
    EXPECT_FALSE(filter.read(*currentDatabase(), C::English, bookIndexReader(C::English)));
    EXPECT_EQ(filter.libraryReads(), 1) << "the library read again for a reader handed out anew";
}

// The library's filter is left out only for the index whose every book the
// library holds; another reader is decided anew.
TEST_F(NumberOccurrencesLibraryTest, TheFilterIsLeftOutOnlyForAReaderOfLibraryBooks)
{
    OccurrenceFilter filter;
    const Lucene::IndexReaderPtr library = bookIndexReader(C::English);
    const Lucene::IndexReaderPtr stranger = placementIndex({{0, 1, 99}});
    EXPECT_FALSE(filter.read(*currentDatabase(), C::English, library));
    EXPECT_TRUE(filter.read(*currentDatabase(), C::English, stranger));
    EXPECT_FALSE(filter.read(*currentDatabase(), C::English, library));
}
