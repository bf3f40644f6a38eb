// A full-text search run on an indexed library: query forms, name matches
// beside the text hits, counts, sorts and failures.
#include "tests/search_run/SearchLibrary.h"

#include "core/Exception.h"
#include "search/searchers/NameMatches.h"
#include "tests/support/HeapBytes.h"
#include "tests/support/MessageLog.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <thread>

using namespace tarnolix;
using namespace tarnolix::test;

namespace {

class SearchRunTest : public SearchLibraryTest
{
protected:
    void SetUp() override { thread.start(); }

    FTSearchThread thread;
};

struct Hit
{
    QString section;
    unsigned long long entity;
    unsigned long long paragraph;
    unsigned freq;
    bool operator==(const Hit& o) const
    {
        return section == o.section && entity == o.entity && paragraph == o.paragraph && freq == o.freq;
    }
};

std::ostream& operator<<(std::ostream& out, const Hit& hit)
{
    return out << qPrintable(hit.section) << "/" << hit.entity << "/" << hit.paragraph << " x" << hit.freq;
}

std::vector<Hit> hitsOf(const FTSearchResults& results)
{
    std::vector<Hit> hits;
    for (const auto& item : results.items()->items()) {
        const auto& ft = dynamic_cast<const FTSRItem&>(*item);
        hits.push_back({ft.section()->code(), ft.entity()->entityIndex(), ft.positionIndex(), ft.freq()});
    }
    return hits;
}

std::vector<Hit> sortedHits(std::vector<Hit> hits)
{
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return std::tie(a.section, a.entity, a.paragraph) < std::tie(b.section, b.entity, b.paragraph);
    });
    return hits;
}

// Brute force over the fixture's words: a paragraph matches when it holds
// every term (counting their occurrences) or, for a pair, the two words
// next to each other (counting such places; in either order unless ordered).
struct Expected
{
    std::vector<Hit> hits;
    std::map<QString, int> sections;
    std::map<unsigned, int> books;
    int total = 0;
};

Expected bruteForce(const QStringList& terms, bool pair, bool ordered, int book = 0)
{
    Expected expected;
    for (const FixtureParagraph& p : fixtureParagraphs()) {
        if (book != 0 && p.book != book)
            continue;
        const QStringList words = QString::fromLatin1(p.text).split(QLatin1Char(' '));
        int count = 0;
        if (pair) {
            for (int i = 0; i + 1 < words.size(); ++i) {
                if ((words[i] == terms[0] && words[i + 1] == terms[1])
                    || (!ordered && words[i] == terms[1] && words[i + 1] == terms[0]))
                    ++count;
            }
        } else {
            bool all = true;
            for (const QString& term : terms)
                all = all && words.contains(term);
            if (all) {
                for (const QString& term : terms)
                    count += words.count(term);
            }
        }
        if (count == 0)
            continue;
        expected.hits.push_back({QString::fromLatin1(p.section), unsigned(p.entity), unsigned(p.paragraph), unsigned(count)});
        expected.sections[QString::fromLatin1(p.section)] += count;
        expected.books[unsigned(p.book)] += count;
        expected.total += count;
    }
    expected.hits = sortedHits(expected.hits);
    return expected;
}

// Both counts of queries whose hits are disjoint: one joined by OR.
Expected either(Expected first, const Expected& second)
{
    for (const Hit& hit : second.hits) {
        EXPECT_TRUE(std::none_of(first.hits.begin(), first.hits.end(), [&hit](const Hit& h) {
            return h.section == hit.section && h.entity == hit.entity && h.paragraph == hit.paragraph;
        })) << "the fixture's cases keep the two apart";
        first.hits.push_back(hit);
    }
    first.hits = sortedHits(first.hits);
    for (const auto& [section, count] : second.sections)
        first.sections[section] += count;
    for (const auto& [book, count] : second.books)
        first.books[book] += count;
    first.total += second.total;
    return first;
}

TEST_F(SearchRunTest, CountsPerItemSectionBookAndTotalEqualABruteForceCount)
{
    struct Case
    {
        const char* query;
        int searchInBook;
        QStringList terms;
        bool pair;
        bool ordered;
        bool exact = false;
        // A word the query also takes, joined by OR.
        QString orWord = {};
    };
    const QStringList alpha{QStringLiteral("alpha")};
    const QStringList alphaBeta{QStringLiteral("alpha"), QStringLiteral("beta")};
    const Case cases[] = {
        {"alpha", 0, alpha, false, false, true},            // a term: counted by the collector
        {"alpha beta", 0, alphaBeta, true, true, true},     // a phrase: counted by the collector
        {"alpha beta", 1, alphaBeta, true, true, true},     // a phrase in one book: the postings pass
        {"alpha", 0, alpha, false, false},                  // a prefix: the postings pass
        {"alpha beta", 0, alphaBeta, false, false},
        {"alpha", 1, alpha, false, false, true},            // one book: the postings pass
        {"alpha", 1, alpha, false, false},
        {"alpha alph*", 0, alpha, false, false},            // "alpha" listed twice, read once
        {"\"alpha beta\"/0", 0, alphaBeta, true, true},     // proximity, ordered
        {"\"alpha beta\"@0", 0, alphaBeta, true, false},    // proximity, either order
        {"\"alpha beta\"@0", 1, alphaBeta, true, false},
        // Beside an optional clause: the proximity matches are walked again.
        {"\"alpha beta\"/0 OR zeta", 0, alphaBeta, true, true, false, QStringLiteral("zeta")},
        {"\"alpha beta\"@0 OR zeta", 1, alphaBeta, true, false, false, QStringLiteral("zeta")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " in book " + std::to_string(c.searchInBook) + (c.exact ? " exact" : ""));
        auto settings = settingsFor(QString::fromUtf8(c.query));
        settings->setSearchInBook(c.searchInBook);
        settings->setFieldName(FTFieldName(c.exact, false, false));
        const SearchRun run = runSearch(thread, settings);
        ASSERT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors.join(QLatin1Char('\n')));
        ASSERT_TRUE(run.results);
        Expected expected = bruteForce(c.terms, c.pair, c.ordered, c.searchInBook);
        if (!c.orWord.isEmpty())
            expected = either(expected, bruteForce({c.orWord}, false, false, c.searchInBook));
        EXPECT_EQ(sortedHits(hitsOf(*run.results)), expected.hits);
        std::map<QString, int> sections;
        std::map<unsigned, int> books;
        for (const auto& book : run.results->books()) {
            books[book->bookId()] = book->freq();
            for (const auto& section : book->sections())
                sections[section->code()] = section->freq();
        }
        EXPECT_EQ(sections, expected.sections);
        EXPECT_EQ(books, expected.books);
        EXPECT_EQ(run.results->totalFreq(), expected.total);
        EXPECT_EQ(run.totalFreq, expected.total);
        EXPECT_EQ(run.items, int(expected.hits.size()));
        EXPECT_EQ(run.books, int(expected.books.size()));
    }
}

TEST_F(SearchRunTest, ABookThatLeavesTheLibraryLeavesTheNextSearch)
{
    // What a run keeps of the library between runs follows a change made
    // through another connection.
    const auto booksFound = [this] {
        auto settings = settingsFor(QStringLiteral("alpha"));
        settings->setFieldName(FTFieldName(true, false, false));
        const SearchRun run = runSearch(thread, settings);
        EXPECT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors.join(QLatin1Char('\n')));
        std::set<unsigned> ids;
        if (run.results) {
            for (const auto& book : run.results->books())
                ids.insert(book->bookId());
        }
        return ids;
    };
    TarnolixDB& db = s_library->library.db();
    EXPECT_EQ(booksFound(), (std::set<unsigned>{1, 2}));
    db.execSql(QStringLiteral("CREATE TEMP TABLE KeptInfo AS SELECT * FROM BookInfo1 WHERE id=2"));
    db.execSql(QStringLiteral("DELETE FROM BookInfo1 WHERE id=2"));
    EXPECT_EQ(booksFound(), std::set<unsigned>{1});
    db.execSql(QStringLiteral("INSERT INTO BookInfo1 SELECT * FROM KeptInfo"));
    db.execSql(QStringLiteral("DROP TABLE KeptInfo"));
    EXPECT_EQ(booksFound(), (std::set<unsigned>{1, 2}));
}

TEST_F(SearchRunTest, QueryFormsAndTheLogOfARun)
{
    struct Case
    {
        const char* query;
        bool exact;
        bool diacritics;
        std::vector<QString> sections;
        const char* logged;
    };
    const Case cases[] = {
        // Exact mode: one phrase; the plain field would take the words apart.
        {"gamma alpha", true, false, {QStringLiteral("1.1")}, "E:\"gamma alpha\""},
        {"gamma alpha", false, false, {QStringLiteral("1.1"), QStringLiteral("1.1.12")}, "A:gamma*"},
        // An unclosed leading quote is closed.
        {"  \"gamma alpha ", false, false, {QStringLiteral("1.1")}, "E:\"gamma alpha\""},
        // Only an address carries the diacritics switch: it searches the
        // field of its exact-match bit.
        {"epsilon", false, true, {QStringLiteral("3.1")}, "A:epsilon"},
        {"gamma alpha", true, true, {QStringLiteral("1.1")}, "E:\"gamma alpha\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.exact ? " exact" : "") + (c.diacritics ? " diacritics" : ""));
        MessageLog log;
        auto settings = settingsFor(QString::fromUtf8(c.query));
        settings->setFieldName(FTFieldName(c.exact, c.diacritics, false));
        const SearchRun run = runSearch(thread, settings);
        ASSERT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors.join(QLatin1Char('\n')));
        std::vector<QString> sections;
        for (const Hit& hit : sortedHits(hitsOf(*run.results)))
            sections.push_back(hit.section);
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(run.statuses, (QList<int>{kSearching, kFinished}));
        // Logged by the worker once it has answered.
        ASSERT_TRUE(waitUntil([&] { return log.contains(QtInfoMsg, QStringLiteral("Search time: ")); }));
        const QString field = QString::fromUtf8(c.logged);
        EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Query: \""))) << qPrintable(log.texts(QtInfoMsg).join('\n'));
        EXPECT_TRUE(log.contains(QtInfoMsg, field)) << qPrintable(log.texts(QtInfoMsg).join('\n'));
        EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("\". Search...")));
        EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Search time: ")));
        EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("0 authors found, 0 book names found and %1 section found")
                                                .arg(c.sections.size())));
    }
}

TEST_F(SearchRunTest, NameMatchesJoinTheTextHitsOfUnrestrictedSearchesOnly)
{
    MessageLog log;
    const SearchRun run = runSearch(thread, settingsFor(QStringLiteral("Valmiki")));
    ASSERT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors.join(QLatin1Char('\n')));
    ASSERT_EQ(run.results->authorMatches().size(), 1u);
    const AuthorMatch& author = *run.results->authorMatches().front();
    EXPECT_EQ(author.person->id, 7);
    std::vector<int> authorBooks;
    for (const auto& book : author.books)
        authorBooks.push_back(book->bookId);
    EXPECT_EQ(authorBooks, (std::vector<int>{1, 2}));
    EXPECT_EQ(author.address.getAuthorId(), 7);
    ASSERT_EQ(run.results->bookNameMatches().size(), 1u);
    EXPECT_EQ(run.results->bookNameMatches().front()->book->id, 2);
    // Logged once the run has answered.
    EXPECT_TRUE(waitUntil(
        [&] { return log.contains(QtInfoMsg, QStringLiteral("1 authors found, 1 book names found and 1 section found")); }));
    // One hit per name match for its books, then the text hit.
    std::map<unsigned, int> books;
    for (const auto& book : run.results->books())
        books[book->bookId()] = book->freq();
    EXPECT_EQ(books, (std::map<unsigned, int>{{1, 1}, {2, 2}, {3, 1}}));

    // No name search in one book, in exact mode or with the diacritics switch.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        auto settings = settingsFor(QStringLiteral("valmiki"));
        if (variant == 0)
            settings->setSearchInBook(3);
        else
            settings->setFieldName(FTFieldName(variant == 1, variant == 2, false));
        const SearchRun restricted = runSearch(thread, settings);
        ASSERT_TRUE(restricted.errors.isEmpty()) << qPrintable(restricted.errors.join(QLatin1Char('\n')));
        EXPECT_TRUE(restricted.results->authorMatches().empty());
        EXPECT_TRUE(restricted.results->bookNameMatches().empty());
        EXPECT_EQ(restricted.results->books().size(), 1u);
    }
}

TEST_F(SearchRunTest, SortsOrderBooksAndItemsWithTheirTieBreaks)
{
    s_library->setCatalogPositions({{QStringLiteral("2.1"), 1}, {QStringLiteral("1.1"), 5}, {QStringLiteral("1.1.12"), 6}});
    const auto sectionsOf = [](const SearchRun& run) {
        std::vector<std::pair<QString, unsigned long long>> order;
        for (const Hit& hit : hitsOf(*run.results))
            order.emplace_back(hit.section, hit.entity * 10 + hit.paragraph);
        return order;
    };
    const auto booksOf = [](const SearchRun& run) {
        std::vector<unsigned> ids;
        for (const auto& book : run.results->books())
            ids.push_back(book->bookId());
        return ids;
    };
    using Order = std::vector<std::pair<QString, unsigned long long>>;

    // Catalogue order: position, then entity, then paragraph.
    SearchRun run = runSearch(thread, settingsFor(QStringLiteral("beta"), TarnolixConstants::ByCatalog));
    EXPECT_EQ(sectionsOf(run), (Order{{"2.1", 0}, {"1.1", 0}, {"1.1", 10}, {"1.1.12", 1}}));
    EXPECT_EQ(booksOf(run), (std::vector<unsigned>{2, 1}));
    run = runSearch(thread, settingsFor(QStringLiteral("alpha"), TarnolixConstants::ByCatalog));
    EXPECT_EQ(sectionsOf(run), (Order{{"2.1", 0}, {"1.1", 0}, {"1.1.12", 0}, {"1.1.12", 1}}));

    // Books by their hit count; items by their book's count, then position.
    run = runSearch(thread, settingsFor(QStringLiteral("alpha"), TarnolixConstants::ByRelevance));
    EXPECT_EQ(booksOf(run), (std::vector<unsigned>{1, 2}));
    run = runSearch(thread, settingsFor(QStringLiteral("alpha"), TarnolixConstants::ByMatch));
    EXPECT_EQ(booksOf(run), (std::vector<unsigned>{1, 2}));
    const Order byMatch = sectionsOf(run);
    ASSERT_EQ(byMatch.size(), 4u);
    EXPECT_EQ(byMatch[0].first, "1.1");
    EXPECT_EQ(byMatch[1].first, "1.1.12");
    EXPECT_EQ(byMatch[2].first, "1.1.12");
    EXPECT_EQ(byMatch[3].first, "2.1");

    // Books found by name only follow those with text hits.
    run = runSearch(thread, settingsFor(QStringLiteral("valmiki"), TarnolixConstants::ByCatalog));
    ASSERT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors.join(QLatin1Char('\n')));
    const std::vector<unsigned> books = booksOf(run);
    ASSERT_EQ(books.size(), 3u);
    EXPECT_EQ(books.front(), 3u);
    s_library->setCatalogPositions({});
}

TEST_F(SearchRunTest, FailuresEndWithStateZeroAndAnErrorForTheReader)
{
    struct Case
    {
        QString query;
        int language;
        QString error;
        QString warning;
    };
    const Case cases[] = {
        // The reader gets the parser's first line: where, and what was met.
        {QStringLiteral("alpha AND ("), 1,
         QStringLiteral("Ошибка в синтаксисе запроса: Cannot parse 'alpha AND (': Encountered \"<EOF>\" at line 1, "
                        "column 11."),
         QStringLiteral("Query parse error: Cannot parse 'alpha AND (': Encountered \"<EOF>\" at line 1, column 11.\n"
                        "Was expecting one of:")},
        {QStringLiteral("alpha"), 4, QStringLiteral("indexWriterThread"), QStringLiteral("Search error: ")},
        // Longer than a reader could type: refused before the parse, which
        // grows with the text.
        {QStringLiteral("alpha ").repeated(334).left(2001), 1,
         QStringLiteral("Запрос длиннее 2000 знаков. Сократите его."),
         QStringLiteral("Search error: Запрос длиннее 2000 знаков")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // A finished search first: a failure drops its records.
        ASSERT_TRUE(runSearch(thread, settingsFor(QStringLiteral("alpha"))).results);
        MessageLog log;
        auto settings = settingsFor(c.query);
        settings->setLanguage(TarnolixConstants::Language(c.language));
        const SearchRun run = runSearch(thread, settings);
        ASSERT_EQ(run.errors.size(), 1);
        EXPECT_TRUE(run.errors.front().startsWith(c.error)) << qPrintable(run.errors.front());
        EXPECT_FALSE(run.errors.front().contains(QLatin1Char('\n'))) << qPrintable(run.errors.front());
        EXPECT_TRUE(log.contains(QtWarningMsg, c.warning));
        EXPECT_EQ(run.statuses, (QList<int>{kSearching, kInvalid}));
        EXPECT_FALSE(run.results);
        EXPECT_FALSE(thread.searchSettings());
    }
}

// Blanks and wildcards alone are no query: the reader is told what an
// empty query is told, and nothing is found (not every paragraph of the
// library).
TEST_F(SearchRunTest, BlanksAndWildcardsAloneAreToldAsAnEmptyQuery)
{
    const SearchRun empty = runSearch(thread, settingsFor(QString()));
    ASSERT_EQ(empty.errors.size(), 1);
    EXPECT_TRUE(empty.errors.front().startsWith(QStringLiteral("Ошибка в синтаксисе запроса: Cannot parse ''")))
        << qPrintable(empty.errors.front());
    for (const char* query : {"   ", "*", "? * ??", " *** "}) {
        SCOPED_TRACE(query);
        const SearchRun run = runSearch(thread, settingsFor(QString::fromLatin1(query)));
        EXPECT_EQ(run.errors, empty.errors);
        EXPECT_EQ(run.statuses, empty.statuses);
        EXPECT_EQ(run.items, empty.items);
        EXPECT_EQ(run.books, empty.books);
        EXPECT_EQ(run.items, 0);
    }
    // A wildcard with a letter is a query.
    EXPECT_GT(runSearch(thread, settingsFor(QStringLiteral("alph*"))).items, 0);
}

// Holds every run that reaches for its index, until opened.
class IndexGate
{
public:
    explicit IndexGate(SearchLibrary& library)
        : m_library(library)
    {
        sem_init(&m_gate, 0, 0);
        IndexWriterThread* writer = library.writer.get();
        setIndexWriterThreadLookup([this, writer](unsigned) {
            sem_wait(&m_gate);
            return writer;
        });
    }
    ~IndexGate()
    {
        open();
        m_library.installLookup();
    }
    void open()
    {
        if (!m_open) {
            m_open = true;
            sem_post(&m_gate);
        }
    }

private:
    SearchLibrary& m_library;
    bool m_open = false;
    sem_t m_gate;
};

TEST_F(SearchRunTest, ReleasingARunningSearchRejectsItAndLeavesNothing)
{
    MessageLog log;
    QSignalSpy status(&thread, &Searcher::statusChanged);
    QSignalSpy errors(&thread, &Searcher::error);
    {
        IndexGate gate(*s_library);
        ASSERT_TRUE(thread.search(settingsFor(QStringLiteral("alpha"))));
        ASSERT_TRUE(waitUntil([&] { return thread.status() == kSearching; }));
        // Shown as searching once queued; busy once the worker took it.
        ASSERT_TRUE(waitUntil([&] { return thread.worker()->status() == kSearching; }));
        // The run is busy: a second search is refused at once.
        EXPECT_EQ(thrownText([&] { thread.search(settingsFor(QStringLiteral("beta"))); }), "Search in process...");
        // The busy cursor is up on the GUI thread while it runs.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        EXPECT_TRUE(thread.release());
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return status.count() >= 2 && thread.status() == kInvalid; }));
    }
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().at(0).toString(), QStringLiteral("Search rejected"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Search error: Search rejected")));
    EXPECT_FALSE(thread.searchResults());
    EXPECT_FALSE(thread.searchSettings());
    EXPECT_EQ(thread.status(), kInvalid);
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::overrideCursor() == nullptr; }));

    // The thread searches again afterwards.
    const SearchRun run = runSearch(thread, settingsFor(QStringLiteral("epsilon")));
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_EQ(run.items, 1);
}

TEST(NameMatchKindsTest, TheQueryShapeDecidesWhichNamesAreSearched)
{
    struct Case
    {
        const char* query;
        bool authors;
        bool bookNames;
        bool shortNames;
    };
    const Case cases[] = {
        {"valmiki", true, true, false},
        {"a b c d e f", false, true, false},   // six words: too many for an author
        {"a b c d e f g h i j k", false, false, false},
        {"bg 12", false, false, true},
        {"bg 2 12", false, false, true},
        {"sb 1 2 3", false, false, false},
        {"rama and sita", false, false, false},
        {"RAMA OR sita", false, false, false},
        {"ram*", false, false, false},
        {"\"rama\"", false, false, false},
        {"", false, false, false},
        {"ram", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const NameMatchKinds kinds = nameMatchKinds(QString::fromUtf8(c.query));
        EXPECT_EQ(kinds.authors, c.authors);
        EXPECT_EQ(kinds.bookNames, c.bookNames);
        EXPECT_EQ(kinds.shortNames, c.shortNames);
    }
}

TEST_F(SearchRunTest, AShortNameFindsEachSectionOnceWithItsPath)
{
    const SearchRun run = runSearch(thread, settingsFor(QStringLiteral("bg 12")));
    ASSERT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors.join(QLatin1Char('\n')));
    EXPECT_TRUE(run.results->authorMatches().empty());
    EXPECT_TRUE(run.results->bookNameMatches().empty());
    // Both paragraphs of 1.1.12 carry the name: one match.
    ASSERT_EQ(run.results->shortNameMatches().size(), 1u);
    const ShortNameMatch& match = *run.results->shortNameMatches().front();
    EXPECT_EQ(match.text, QStringLiteral("Chapter One • Text 12"));
    EXPECT_EQ(match.book->id, 1);
    EXPECT_EQ(match.section->code, QStringLiteral("1.1.12"));
    EXPECT_EQ(match.address.getSectionCode(), QStringLiteral("1.1.12"));
    EXPECT_TRUE(match.counterparts.empty());
}

TEST_F(SearchRunTest, AFailedNameSearchFailsTheRun)
{
    // The short name is indexed, its section is gone from the library.
    s_library->library.db().execSql(QStringLiteral("DELETE FROM BookSections1 WHERE code=?"),
                                    QVariantList{QStringLiteral("4.1")});
    MessageLog log;
    const SearchRun run = runSearch(thread, settingsFor(QStringLiteral("zz 5")));
    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Search error: ")));
    EXPECT_EQ(run.statuses, (QList<int>{kSearching, kInvalid}));
    EXPECT_FALSE(run.results);
}

// A failure whose copy takes a while: Qt stores a copy of what a task threw,
// holding the task's future while it copies.
class SlowlyCopiedFailure : public Exception
{
public:
    using Exception::Exception;
    Exception* clone() const override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return Exception::clone();
    }
};

TEST_F(SearchRunTest, ANameSearchFailingAsTheRunAsksForItsMatchesFailsTheRun)
{
    // Books enough that a search thread takes some milliseconds to read the
    // library's members on a connection of its own: the name task, failing
    // at once, is storing its failure by the time the run asks for it.
    for (const QString& table : {QStringLiteral("BookBase"), QStringLiteral("BookInfo1")}) {
        s_library->library.db().execSql(
            QStringLiteral("WITH RECURSIVE n(id) AS (SELECT 1000 UNION ALL SELECT id + 1 FROM n WHERE id < 10999) "
                           "INSERT INTO %1(id) SELECT id FROM n")
                .arg(table));
    }
    struct BooksRemoved
    {
        ~BooksRemoved()
        {
            for (const QString& table : {QStringLiteral("BookBase"), QStringLiteral("BookInfo1")})
                s_library->library.db().execSql(QStringLiteral("DELETE FROM %1 WHERE id >= 1000").arg(table));
        }
    } booksRemoved;

    const QString path = s_library->library.dataDir + QStringLiteral("/Tarnolix.db");
    const std::thread::id gui = std::this_thread::get_id();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The name task's thread cannot open the library; the search
        // thread can. Both new, the search thread reads the members afresh.
        QThread* searchThread = nullptr;
        DatabasePool pool(gui, [&] {
            if (std::this_thread::get_id() != gui && QThread::currentThread() != searchThread)
                throw SlowlyCopiedFailure("The library cannot be opened here");
            return path;
        });
        struct PoolInstalled
        {
            explicit PoolInstalled(DatabasePool* pool) { setDatabasePool(pool); }
            ~PoolInstalled() { setDatabasePool(s_library->library.pool.get()); }
        } installed(&pool);
        FTSearchThread searcher;
        searcher.start();
        searchThread = searcher.worker()->thread();
        // An empty pool starts the task on a new thread at once: no idle
        // thread is woken for it, so the run cannot take it over itself.
        QThreadPool::globalInstance()->waitForDone();
        MessageLog log;
        const SearchRun run = runSearch(searcher, settingsFor(QStringLiteral("bg 12")));
        EXPECT_EQ(run.errors, QStringList{QStringLiteral("The library cannot be opened here")});
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Search error: The library cannot be opened here")));
        EXPECT_EQ(run.statuses, (QList<int>{kSearching, kInvalid}));
        EXPECT_FALSE(run.results);
    }
}

// Settings whose end waits for the test. The last to hold a run's settings
// are its results, so the worker stands still where it frees those.
class HeldSettings : public FTSearchSettings
{
public:
    HeldSettings(sem_t& freeing, sem_t& goOn, std::atomic<bool>& freed)
        : FTSearchSettings(kEnglish)
        , m_freeing(freeing)
        , m_goOn(goOn)
        , m_freed(freed)
    {
        setQuery(QStringLiteral("alpha"));
    }
    ~HeldSettings() override
    {
        sem_post(&m_freeing);
        sem_wait(&m_goOn);
        m_freed = true;
    }

private:
    sem_t& m_freeing;
    sem_t& m_goOn;
    std::atomic<bool>& m_freed;
};

TEST_F(SearchRunTest, TheCountPollNeverWaitsWhileOldResultsAreFreed)
{
    struct Case
    {
        const char* name;
        std::function<void()> dropResults;
        int endStatus;
    };
    const Case cases[] = {
        {"the next run", [this] { EXPECT_TRUE(thread.search(settingsFor(QStringLiteral("beta")))); }, kFinished},
        {"a release", [this] { EXPECT_TRUE(thread.release()); }, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sem_t freeing, goOn;
        sem_init(&freeing, 0, 0);
        sem_init(&goOn, 0, 0);
        std::atomic<bool> freed{false};
        {
            const SearchRun run = runSearch(thread, std::make_shared<HeldSettings>(freeing, goOn, freed));
            ASSERT_TRUE(run.errors.isEmpty());
        }
        QSignalSpy status(&thread, &Searcher::statusChanged);
        c.dropResults();
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 30;
        ASSERT_EQ(sem_timedwait(&freeing, &until), 0) << "the old results were never freed";

        // While the worker frees them, the poll of another thread answers.
        std::promise<void> answered;
        std::thread poll([this, &answered] {
            int books = 0, items = 0, total = 0;
            thread.getNumberOfResults(books, items, total);
            answered.set_value();
        });
        EXPECT_EQ(answered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the poll waited for the old results to be freed";
        sem_post(&goOn);
        poll.join();
        EXPECT_TRUE(waitUntil([&] { return !status.isEmpty() && status.last().at(0).toInt() == c.endStatus; }, 30000));
        // The run's end is posted before the worker frees what it replaced:
        // the semaphores go (and the next case's take their place) only once
        // the worker has left them. A waiter still waking from one that was
        // made anew would wait on it for good.
        ASSERT_TRUE(waitUntil([&] { return freed.load(); }, 30000));
        sem_destroy(&freeing);
        sem_destroy(&goOn);
    }
}

// A release's way through the threads, told when its wait runs out: when the
// test asked, when the worker reached it and answered (calls queued beside
// it, and its answer heard on its own thread), when this thread heard the
// answer, how often the wait looked, and where each thread of the process
// stood at the limit.
class ReleaseTimeline
{
public:
    explicit ReleaseTimeline(FTSearchThread& thread)
        : m_thread(thread)
    {
    }

    ~ReleaseTimeline()
    {
        QObject::disconnect(m_answered);
        QObject::disconnect(m_heard);
    }

    bool release()
    {
        FTSearchThreadImpl* worker = m_thread.worker();
        const std::shared_ptr<Marks> marks = m_marks;
        m_answered = QObject::connect(
            worker, &FTSearchThreadImpl::statusChanged, worker,
            [marks](TarnolixConstants::SearchStatus status, quint64) {
                marks->answeredStatus = status;
                marks->answered = marks->now();
            },
            Qt::DirectConnection);
        m_heard = QObject::connect(&m_thread, &Searcher::statusChanged, [marks](TarnolixConstants::SearchStatus status) {
            marks->heardStatus = status;
            marks->heard = marks->now();
        });
        QMetaObject::invokeMethod(worker, [marks] { marks->reached = marks->now(); }, Qt::QueuedConnection);
        marks->asked = marks->now();
        const bool posted = m_thread.release();
        QMetaObject::invokeMethod(worker, [marks] { marks->left = marks->now(); }, Qt::QueuedConnection);
        return posted;
    }

    // Whether the release's answer came within `limitMs`.
    bool waitForAnswer(int limitMs = 5000)
    {
        const auto answered = [this] {
            const qint64 now = m_marks->now();
            if (m_lastLook >= 0 && now - m_lastLook > m_longestGap) {
                m_longestGap = now - m_lastLook;
                m_longestGapEnd = now;
            }
            m_lastLook = now;
            ++m_looks;
            return m_thread.status() == kInvalid && !m_thread.searchResults();
        };
        if (waitUntil(answered, limitMs))
            return true;
        m_atLimit = m_marks->now();
        m_statusAtLimit = m_thread.status();
        m_resultsAtLimit = m_thread.searchResults() != nullptr;
        m_workerStatusAtLimit = m_thread.worker()->status();
        m_threadsAtLimit = threadStates();
        // Whether it comes at all, and when.
        if (waitUntil(answered, 60000))
            m_answerAfterLimit = m_marks->now();
        return false;
    }

    friend std::ostream& operator<<(std::ostream& out, const ReleaseTimeline& t)
    {
        const Marks& m = *t.m_marks;
        const auto at = [](qint64 us) {
            std::ostringstream text;
            if (us < 0)
                text << "never";
            else
                text << std::fixed << std::setprecision(1) << double(us) / 1000.0 << " ms";
            return text.str();
        };
        out << "release asked at " << at(m.asked) << ", the worker reached it at " << at(m.reached)
            << ", answered " << m.answeredStatus.load() << " at " << at(m.answered) << ", went on at " << at(m.left)
            << "; this thread heard " << m.heardStatus.load() << " at " << at(m.heard) << "; the wait looked "
            << t.m_looks << " times, longest gap " << at(t.m_longestGap) << " ending at " << at(t.m_longestGapEnd)
            << "; at the limit (" << at(t.m_atLimit) << "): status " << t.m_statusAtLimit << ", results "
            << (t.m_resultsAtLimit ? "held" : "gone") << ", the worker's status " << t.m_workerStatusAtLimit
            << "; the answer met the wait after the limit at " << at(t.m_answerAfterLimit) << " (60 s more)\n"
            << "threads at the limit (name state wchan ran queued):\n"
            << t.m_threadsAtLimit;
        return out;
    }

private:
    struct Marks
    {
        qint64 now() const
        {
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        }
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        std::atomic<qint64> asked{-1}, reached{-1}, answered{-1}, left{-1}, heard{-1};
        std::atomic<int> answeredStatus{-1}, heardStatus{-1};
    };

    // Each thread's name, state, kernel wait channel and its time on a
    // processor and waiting for one.
    static std::string threadStates()
    {
        std::string states;
        const auto read = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
        };
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            const QString dir = QStringLiteral("/proc/self/task/") + task + QLatin1Char('/');
            const QString stat = read(dir + QStringLiteral("stat"));
            const QStringList sched = read(dir + QStringLiteral("schedstat")).split(QLatin1Char(' '));
            const int close = stat.lastIndexOf(QLatin1Char(')'));
            states += task.toStdString() + " " + read(dir + QStringLiteral("comm")).toStdString() + " "
                    + stat.mid(close + 2, 1).toStdString() + " " + read(dir + QStringLiteral("wchan")).toStdString();
            if (sched.size() >= 2)
                states += " " + std::to_string(sched[0].toLongLong() / 1000000) + "ms "
                        + std::to_string(sched[1].toLongLong() / 1000000) + "ms";
            states += "\n";
        }
        return states;
    }

    FTSearchThread& m_thread;
    const std::shared_ptr<Marks> m_marks = std::make_shared<Marks>();
    QMetaObject::Connection m_answered;
    QMetaObject::Connection m_heard;
    qint64 m_lastLook = -1;
    qint64 m_longestGap = -1;
    qint64 m_longestGapEnd = -1;
    int m_looks = 0;
    qint64 m_atLimit = -1;
    int m_statusAtLimit = -1;
    bool m_resultsAtLimit = false;
    int m_workerStatusAtLimit = -1;
    std::string m_threadsAtLimit;
    qint64 m_answerAfterLimit = -1;
};

// A thread that once searched thousands of sections keeps nothing of that
// run's records: every later run would pay to empty what it kept.
TEST(SearchRunRecordsTest, ARunLeavesNoRecordsBehindForTheNextRun)
{
    constexpr int kSections = 3000;
    std::vector<std::string> codes;
    for (int i = 1; i <= kSections; ++i)
        codes.push_back("1." + std::to_string(i));
    std::vector<FixtureParagraph> paragraphs;
    std::vector<SearchLibrary::SectionRow> sections;
    for (int i = 0; i < kSections; ++i) {
        paragraphs.push_back({1, codes[std::size_t(i)].c_str(), 0, 0, i == 0 ? "common rare" : "common"});
        const QString code = QString::fromStdString(codes[std::size_t(i)]);
        sections.push_back({code, QString(), code, QString::number(i + 1)});
    }
    SearchLibrary library(paragraphs, sections);
    FTSearchThread thread;
    thread.start();

    // Prefixes: their hits are counted after the search, from the records.
    const auto heldAfter = [&thread](const QString& query, int hits) {
        {
            const SearchRun run = runSearch(thread, settingsFor(query));
            EXPECT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors.join(QLatin1Char('\n')));
            EXPECT_EQ(run.items, hits);
            EXPECT_EQ(run.totalFreq, hits);
        }
        // The results go with the release; what the thread holds stays.
        ReleaseTimeline timeline(thread);
        EXPECT_TRUE(timeline.release());
        EXPECT_TRUE(timeline.waitForAnswer()) << timeline;
        return test::heapBytes();
    };
    // A run of one hit puts the reader's caches in place.
    const std::size_t before = heldAfter(QStringLiteral("rar*"), 1);
    const std::size_t after = heldAfter(QStringLiteral("comm*"), kSections);
    // Its slots and section tables alone would keep over 100 KB.
    EXPECT_LT(after, before + 24 * 1024) << "before: " << before << " after: " << after;
}

} // namespace
