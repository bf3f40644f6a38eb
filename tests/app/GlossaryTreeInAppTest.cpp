// The glossary tree manager inside the application: the page code finds
// glossaries through its lookup form, the catalogue filter writes its result
// there from the second thread, the glossary searches find the runtime's
// index and the manager's tree, and a logout leaves a fresh manager and no
// index for them.
#include "app/Tarnolix.h"
#include "database/TarnolixDB.h"
#include "models/FilterSearchThread.h"
#include "models/GlossaryTreeMngr.h"
#include "pages/PageServices.h"
#include "search/index/GlossaryIndex.h"
#include "search/searchers/GlossarySearcher.h"
#include "search/searchers/SearchIndexLookup.h"
#include "tests/models/GlossaryTreeSample.h"
#include "tests/search_run/WordLibrary.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using tarnolix::test::app;
using C = TarnolixConstants;

TEST(GlossaryTreeInAppTest, PagesAndTheFilterShareTheAccountsManagerUntilLogout)
{
    {
        // No library yet: the page code finds no glossary, and says why only in the log.
        tarnolix::test::MessageLog log;
        EXPECT_EQ(PageServices::current()->glossaryContainer(), nullptr);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("AppPageServices::glossaryContainer: ")));
    }

    ASSERT_TRUE(tarnolix::test::openAccountRuntime(QStringLiteral("reader@tarnolix.invalid")));
    GlossaryTreeMngr* manager = app().glossaryTreeMngr();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GlossaryTreeMngr::current(), manager);

    GlossaryTree tree;
    auto category = tarnolix::test::glossaryCategory(12, QStringLiteral("Upanishad"), QStringLiteral("upanishad"));
    tree.addCategory(category);
    category->addGlossary(tarnolix::test::glossaryEntry(345, QStringLiteral("Ātmā"), QStringLiteral("atma")));
    tree.glossariesCount = 1;
    app().guiDatabase()->setGlossaryTree(tree);

    const auto container = PageServices::current()->glossaryContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_NE(container->glossary(12, 345), nullptr);

    {
        FilterSearchThread filter;
        filter.setLanguage(C::English);
        QSignalSpy finished(&filter, &FilterSearchThread::searchFinished);
        QSignalSpy failed(&filter, &FilterSearchThread::searchError);
        filter.search(QStringLiteral("Ātm"), FilterSearchThread::Glossaries);
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(failed.count(), 0);
        const GlossaryTreeMngr::SearchResultPtr result = manager->searchResult();
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->glossaries.size(), 1u);
        EXPECT_EQ(result->glossaries[0]->id, 345);
    }

    // The glossary searches reach the runtime's index and this manager's
    // tree: a word of the glossary looked up on the pool finds its article.
    app().guiDatabase()->insertGlossaryWords({tarnolix::test::glossaryWord(7, {QStringLiteral("Ātmā")}, {{12, {345}}})});
    app().guiDatabase()->insertGlossaryWordsData({{QByteArray("<p>the self</p>"), 7, 345, 12}});
    app().glossaryIndex()->beginIndexing();
    app().glossaryIndex()->deleteAll();
    app().glossaryIndex()->addWord({tarnolix::test::glossaryWord(7, {QStringLiteral("Ātmā")}, {{12, {345}}})});
    app().glossaryIndex()->finishIndexing();
    {
        tarnolix::GlossarySearcher searcher;
        auto settings = std::make_shared<tarnolix::GlossarySearchSettings>(C::English);
        settings->setQuery(QStringLiteral("atma"));
        EXPECT_TRUE(tarnolix::test::searchOnPool(searcher, settings).isEmpty());
        const auto found = std::dynamic_pointer_cast<tarnolix::GlossarySearchResults>(searcher.searchResults());
        ASSERT_TRUE(found && found->word());
        EXPECT_EQ(found->word()->id, 7);
        ASSERT_EQ(found->glossaries().size(), 1u);
        EXPECT_EQ(found->glossaries().front()->glossary, container->glossary(12, 345));
        EXPECT_NO_THROW(tarnolix::sharedIndexReader(tarnolix::SharedIndex::WordByWord));
    }

    ASSERT_TRUE(tarnolix::test::logoutAndWait());
    EXPECT_EQ(tarnolix::test::thrownText([] { tarnolix::sharedIndexReader(tarnolix::SharedIndex::Glossary); }),
              QStringLiteral("Index is closed"));
    ASSERT_NE(app().glossaryTreeMngr(), nullptr);
    EXPECT_EQ(GlossaryTreeMngr::current(), app().glossaryTreeMngr());
    EXPECT_EQ(app().glossaryTreeMngr()->searchResult(), nullptr) << "the new manager starts empty";
}

} // namespace
