// The glossary searcher on the word library's glossary index and tree: the
// query it builds, which hit's word it takes and which articles, what it
// reports when a run fails (a read of the index that fails has the index
// checked), and the results in the glossary tree's order.
#include "core/Exception.h"
#include "search/index/IndexCheck.h"
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/GlossarySearcher.h"
#include "tests/search_index/FaultyDirectory.h"
#include "tests/search_run/WordLibrary.h"
#include "tests/support/IndexDamage.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <LuceneHeaders.h>

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tarnolix;
using namespace tarnolix::test;
using C = TarnolixConstants;

namespace {

class GlossarySearcherTest : public WordLibraryTest
{
protected:
    static std::shared_ptr<GlossarySearchSettings> settings(const char* query, std::vector<int> categories = {},
                                                            std::vector<int> glossaries = {})
    {
        auto made = std::make_shared<GlossarySearchSettings>(C::English);
        made->setQuery(QString::fromUtf8(query));
        made->setCategories(std::move(categories));
        made->setGlossaries(std::move(glossaries));
        return made;
    }

    static QString search(GlossarySearcher& searcher, SearchSettingsConstPtr with) { return searchOnPool(searcher, with); }

    std::shared_ptr<GlossarySearchResults> results(const GlossarySearcher& searcher)
    {
        return std::dynamic_pointer_cast<GlossarySearchResults>(searcher.searchResults());
    }

    static std::vector<int> glossaryIds(const GlossarySearchResults& found)
    {
        std::vector<int> ids;
        for (const auto& hit : found.glossaries())
            ids.push_back(hit->glossary->id);
        return ids;
    }

};

TEST_F(GlossarySearcherTest, TheQueryOfOneWordOrMoreAndItsFilter)
{
    MessageLog log;
    const auto one = boost::dynamic_pointer_cast<Lucene::TermQuery>(GlossarySearcher::createQuery(*settings("Dhārma")));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->getTerm()->field(), L"E");
    EXPECT_EQ(one->getTerm()->text(), L"dharma") << "folded as the index folds it";
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Words count")));

    const auto two = boost::dynamic_pointer_cast<Lucene::PhraseQuery>(GlossarySearcher::createQuery(*settings("bhakti yoga")));
    ASSERT_TRUE(two);
    ASSERT_EQ(two->getTerms().size(), 2);
    EXPECT_EQ(two->getTerms()[1]->text(), L"yoga");
    EXPECT_EQ(two->getSlop(), 0);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("GlossarySearcher::createQuery: Words count: 2")));

    EXPECT_FALSE(GlossarySearcher::createQuery(*settings("?! —", {5})));

    // A category given twice is one clause; glossaries come after.
    log.clear();
    const auto scoped = boost::dynamic_pointer_cast<Lucene::BooleanQuery>(
        GlossarySearcher::createQuery(*settings("yoga", {5, 5, 7}, {30})));
    ASSERT_TRUE(scoped);
    ASSERT_EQ(scoped->getClauses().size(), 2);
    EXPECT_TRUE(scoped->getClauses()[0]->isRequired());
    EXPECT_TRUE(scoped->getClauses()[1]->isRequired());
    const auto filter = boost::dynamic_pointer_cast<Lucene::BooleanQuery>(scoped->getClauses()[0]->getQuery());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->toString(), L"c:5 c:7 gls:30");
    EXPECT_EQ(scoped->getClauses()[1]->getQuery()->toString(), L"E:yoga");
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("maxClauseCount"))) << "1024 clauses are plenty";

    EXPECT_THROW(GlossarySearcher::createQuery(GlossarySearchSettings()), Exception) << "no language";
}

// The query's warnings from a run come after its end is posted.
TEST_F(GlossarySearcherTest, ARunLogsAWideFilterAfterItsEnd)
{
    const int32_t limit = Lucene::BooleanQuery::getMaxClauseCount();
    std::vector<int> categories;
    for (int id = 1; id <= limit + 10; ++id)
        categories.push_back(id);
    GlossarySearcher searcher;
    std::vector<RunWarnings::Warning> warnings;
    {
        const RunWarnings log(searcher);
        EXPECT_TRUE(search(searcher, settings("bhakti yoga", categories)).isEmpty());
        warnings = log.warnings();
    }
    Lucene::BooleanQuery::setMaxClauseCount(limit);
    EXPECT_EQ(searcher.status(), C::SearchFinished);
    EXPECT_EQ(warnings, (std::vector<RunWarnings::Warning>{
                            {QStringLiteral("GlossarySearcher::createQuery: Words count: 2"), C::SearchFinished},
                            {QStringLiteral("BooleanQuery::maxClauseCount changed to %1").arg(limit + 11),
                             C::SearchFinished}}));
}

TEST_F(GlossarySearcherTest, TheBestHitNamedAsTheQueryWithItsArticlesInScope)
{
    GlossarySearcher searcher;
    EXPECT_TRUE(search(searcher, settings("dharma")).isEmpty());
    ASSERT_EQ(searcher.status(), C::SearchFinished);
    auto found = results(searcher);
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->word());
    EXPECT_EQ(found->word()->id, 1) << "not the \"Dharma shastra\" hit";
    // Glossary 10, reached in categories 3 and 1, stands once and counts once.
    EXPECT_EQ(glossaryIds(*found), (std::vector<int>{30, 10, 20}));
    EXPECT_EQ(found->totalFreq(), 3);
    EXPECT_EQ(searcher.totalFreq(), 3);
    EXPECT_EQ(searcher.numberItemsFound(), 2);
    int articles = 0;
    for (const auto& [category, glossaries] : found->articles()) {
        for (const auto& [glossary, article] : glossaries) {
            EXPECT_EQ(article, glossaryArticle(category->id, glossary->id, 1));
            ++articles;
        }
    }
    EXPECT_EQ(articles, 4);

    // Names match up to case and diacritics; the Cyrillic name too.
    for (const char* query : {"DHARMA", "krsna", "Kṛṣṇa", "дхарма"}) {
        search(searcher, settings(query));
        found = results(searcher);
        ASSERT_TRUE(found && found->word()) << query;
    }

    // Limited to category 1: the first "yoga" lies in it without a glossary
    // of it and is passed over; the second is taken, the run stops there.
    search(searcher, settings("yoga", {1}));
    found = results(searcher);
    ASSERT_TRUE(found && found->word());
    EXPECT_EQ(found->word()->id, 5);
    EXPECT_EQ(glossaryIds(*found), std::vector<int>{10});
    // Without a limit the first counts.
    search(searcher, settings("yoga"));
    EXPECT_EQ(results(searcher)->word()->id, 4);
    // Limited to a glossary: only its articles.
    search(searcher, settings("dharma", {}, {20}));
    EXPECT_EQ(glossaryIds(*results(searcher)), std::vector<int>{20});

    // Nothing to look up: no search, empty results.
    search(searcher, settings("?!"));
    ASSERT_EQ(searcher.status(), C::SearchFinished);
    found = results(searcher);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->word());
    EXPECT_TRUE(found->glossaries().empty());
    EXPECT_EQ(found->totalFreq(), 0);
    EXPECT_EQ(searcher.totalFreq(), 0);
}

TEST_F(GlossarySearcherTest, AFailedRunSaysWhyAndKeepsNothing)
{
    GlossarySearcher searcher;
    MessageLog log;
    struct Case
    {
        const char* what;
        SearchSettingsConstPtr settings;
        QString error;
    };
    const Case cases[] = {
        {"a stored word id 0", settings("zero"), QStringLiteral("Read wordId failed")},
        {"full-text settings", std::make_shared<FTSearchSettings>(C::English), QStringLiteral("ERROR 0x18671767")},
        {"no language", std::make_shared<GlossarySearchSettings>(), QStringLiteral("Invalid language")},
    };
    for (const Case& c : cases) {
        search(searcher, settings("dharma"));
        ASSERT_TRUE(searcher.searchResults()) << c.what;
        EXPECT_EQ(search(searcher, c.settings), c.error) << c.what;
        EXPECT_EQ(searcher.status(), C::InvalidSearchStatus) << c.what;
        EXPECT_FALSE(searcher.searchResults()) << c.what;
        EXPECT_FALSE(searcher.searchSettings()) << c.what;
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("GlossarySearch error: ") + c.error)) << c.what;
    }

    // A glossary the tree does not know; then no tree at all.
    GlossarySearcher::setGlossaryTreeProvider(
        [](std::shared_ptr<const GlossaryTree>*, std::shared_ptr<const GlossaryContainer>* container) {
            *container = std::make_shared<const GlossaryContainer>(GlossaryTree());
        });
    EXPECT_EQ(search(searcher, settings("dharma")), QStringLiteral("ERROR 0x76819416"));
    GlossarySearcher::setGlossaryTreeProvider({});
    EXPECT_EQ(search(searcher, settings("dharma")), QStringLiteral("No glossary tree"));
    // No index.
    setSharedIndexLookup({});
    EXPECT_EQ(search(searcher, settings("dharma")), QStringLiteral("Index is closed"));
}

// The word library's glossary index, its reads made to fail on demand.
class ReadFailingGlossaryIndex : public GlossaryIndex
{
public:
    ReadFailingGlossaryIndex() { faults->readsCanFail = true; }
    ~ReadFailingGlossaryIndex() override { endBackgroundOpening(); }
    Lucene::DirectoryPtr directory() override
    {
        return Lucene::newLucene<FaultyDirectory>(GlossaryIndex::directory(), faults);
    }

    const std::shared_ptr<DirectoryFaults> faults = std::make_shared<DirectoryFaults>();
};

// A Lucene++ failure while a search reads the index is the search's error,
// never a crash, and has the index checked before anything reads it again:
// a whole index stays as it is, a damaged one (here cut in half) is set
// aside and an empty one takes its place.
TEST(GlossaryReadFailureTest, AFailedReadHasTheIndexCheckedAndADamagedOneSetAside)
{
    WordLibrary words;
    // One holder of the folder, as in the program: the library's lets go of
    // the writer its indexing left open.
    words.glossaryIndex.close(true);
    ReadFailingGlossaryIndex index;
    index.open();
    setSharedIndexLookup([&](SharedIndex which) -> SearchIndex* {
        return which == SharedIndex::Glossary ? static_cast<SearchIndex*>(&index) : &words.wordByWordIndex;
    });
    const QString path = index.indexPath();
    const auto asideCount = [&] {
        const QFileInfo folder(path);
        return folder.dir().entryList({folder.fileName() + QStringLiteral(".damaged-*")}, QDir::Dirs).size();
    };
    auto query = std::make_shared<GlossarySearchSettings>(C::English);
    query->setQuery(QStringLiteral("dharma"));
    GlossarySearcher searcher;
    const auto foundWord = [&] {
        const auto found = std::dynamic_pointer_cast<GlossarySearchResults>(searcher.searchResults());
        return found && found->word();
    };
    ASSERT_EQ(searchOnPool(searcher, query), QString());
    ASSERT_TRUE(foundWord());

    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        MessageLog log;
        if (damaged) {
            const QStringList segments = QDir(path).entryList({QStringLiteral("*.cfs")}, QDir::Files);
            ASSERT_EQ(segments.size(), 1);
            ASSERT_TRUE(cutInHalf(QDir(path).filePath(segments.front())));
        }
        index.faults->failingReads = 1;
        EXPECT_EQ(searchOnPool(searcher, query), QStringLiteral("Input/output error"));
        EXPECT_EQ(searcher.status(), C::InvalidSearchStatus);
        index.waitForBackgroundOpening();
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("failed a search's read")));
        EXPECT_FALSE(hasCheckMark(path));
        EXPECT_EQ(asideCount(), damaged ? 1 : 0);

        // The next search reads the index the check left.
        EXPECT_EQ(searchOnPool(searcher, query), QString());
        EXPECT_EQ(foundWord(), !damaged);
    }
}

TEST_F(GlossarySearcherTest, SettingsCompareAndCopy)
{
    const auto a = settings("yoga", {1, 2});
    auto sorted = std::static_pointer_cast<GlossarySearchSettings>(a->clone());
    sorted->setSort(C::ByCatalog);
    EXPECT_EQ(a->compare(a->clone()), 0);
    EXPECT_EQ(a->compare(sorted), 2);
    EXPECT_EQ(a->compare(settings("yoga", {2, 1})), 1);
    EXPECT_EQ(a->compare(settings("Yoga", {1, 2})), 1);
    EXPECT_EQ(a->compare(settings("yoga", {1, 2}, {3})), 1);
    EXPECT_EQ(a->compare(std::make_shared<FTSearchSettings>(C::English)), 1);
}

// The page's view: top-level categories, their subcategories' glossaries
// and their own, all in the tree's order, whatever order the search met
// them in.
TEST_F(GlossarySearcherTest, ThePreparedViewFollowsTheTreesOrder)
{
    GlossarySearcher searcher;
    search(searcher, settings("dharma"));
    const auto found = results(searcher);
    ASSERT_TRUE(found);
    const GlossarySearchResultsPrepared prepared(*found);
    EXPECT_EQ(prepared.articleCount(), 4);

    QStringList shown;
    for (const auto& [top, group] : prepared.categories()) {
        shown << top->name;
        for (const auto& [sub, glossaries] : group.subcategories) {
            shown << QStringLiteral("  ") + sub->name;
            for (const auto& [glossary, article] : glossaries)
                shown << QStringLiteral("    ") + glossary->name;
        }
        for (const auto& [glossary, article] : group.glossaries) {
            shown << QStringLiteral("  ") + glossary->name;
            EXPECT_EQ(article, glossaryArticle(top->id, glossary->id, 1));
        }
    }
    EXPECT_EQ(shown, (QStringList{"Veda", "  Upanishad", "    Atma", "  Agni", "Purana", "  Bhagavata", "  Agni"}));
}

} // namespace
