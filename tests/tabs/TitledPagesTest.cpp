// The cover and author page kinds: the tab's title read from the library off
// the GUI thread, an empty name kept empty, and a failed lookup shown to the
// reader instead of a title.
#include "core/Glossary.h"
#include "core/GlossaryContainer.h"
#include "tabs/GlossaryPageStatus.h"
#include "tabs/OpenAuthorStatus.h"
#include "tabs/OpenBookCoverStatus.h"
#include "tests/support/MessageLog.h"
#include "tests/tabs/TabFixture.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace tarnolix::test {
namespace {

// Runs page kinds against the fixture's tab and library, collecting reported errors in the fake
// services.
class TitledPages : public TabFixture
{
protected:
    // The title a fresh page kind of type P gives the tab at `url`; "(none)"
    // when no title came.
    template <class P>
    QString titleAt(const char* url)
    {
        // The address goes in before the page is attached and initialized, since the page takes
        // its Author, Book or Glossary from it.
        tab->setUrl(tabUrl(url));
        P page;
        // A marker no lookup yields, so an empty title that was really set can be told from a
        // title never set.
        page.setTabTitle(QStringLiteral("(none)"));
        page.setTabStatus(tab.get());
        QSignalSpy titled(&page, &PageStatus::tabTitleChanged);
        page.initializePage();
        EXPECT_EQ(page.tabTitle(), QStringLiteral("(none)")) << "the GUI thread does not wait for the library";
        // Finishing the pool's work is not enough: the title arrives only once this thread runs
        // its event loop, which the wait below does. After a failed lookup no signal comes, the
        // full 200 ms pass and the marker is returned.
        QThreadPool::globalInstance()->waitForDone();
        titled.wait(200);
        return page.tabTitle();
    }

    // Shares its name with the member of BookLibraryFixture, so code here must qualify that one to
    // reach it.
    FakeTabServices services;
};

TEST_F(TitledPages, TitlesFromTheLibraryInThePageLanguage)
{
    struct Case
    {
        bool cover;
        const char* url;
        QString title;
    };
    const Case cases[] = {
        {true, "tarnolix://openbookcover.ru/Category-3/Category-5/Book-77?tabId=%1", QStringLiteral("Дипа-самхита (full)")},
        {true, "tarnolix://openbookcover.en/Book-77?tabId=%1", QStringLiteral("Dipa Samhita (full)")},
        {false, "tarnolix://openauthor.ru/Author-10?tabId=%1", QStringLiteral("Вьяса")},
        {false, "tarnolix://openauthor.en/Author-10?tabId=%1", QStringLiteral("Vyasa")},
        // No name in Sanskrit: the title is empty.
        {false, "tarnolix://openauthor.st/Author-10?tabId=%1", QString()},
    };
    for (const Case& c : cases) {
        // The page kind is a template argument, so the flag picks between two instantiations at
        // run time.
        const QString title = c.cover ? titleAt<OpenBookCoverStatus>(c.url) : titleAt<OpenAuthorStatus>(c.url);
        EXPECT_EQ(title, c.title) << c.url;
    }
    // The author without a Sanskrit name must not count as a failed lookup.
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(TitledPages, AFailedLookupIsShownAndLeavesTheTitle)
{
    EXPECT_EQ(titleAt<OpenBookCoverStatus>("tarnolix://openbookcover.ru/Book-99?tabId=%1"), QStringLiteral("(none)"));
    EXPECT_EQ(titleAt<OpenAuthorStatus>("tarnolix://openauthor.ru/Author-99?tabId=%1"), QStringLiteral("(none)"));
    // One error for each of the two lookups, neither swallowed nor repeated.
    EXPECT_EQ(services.errors.size(), 2) << services.errors.join('\n').toStdString();
}

TEST_F(TitledPages, APageGoneBeforeTheAnswerIsNotTouched)
{
    tab->setUrl(tabUrl("tarnolix://openauthor.ru/Author-10?tabId=%1"));
    {
        // The inner block destroys the page right after its lookup is started, before this thread
        // has handled any answer.
        OpenAuthorStatus page;
        page.setTabStatus(tab.get());
        page.initializePage();
    }
    // Lets the lookup finish, then delivers whatever it posted. An answer still aimed at the
    // destroyed page would do its harm here, inside the test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(services.errors.isEmpty());
}

// Glossary titles come from a tree held in memory, built here with category 3 and glossary 5. The
// markup in the name must stay in the title as plain characters.
TEST_F(TitledPages, GlossaryTitledByNameAndLetterOrAsAGlossaryNotFound)
{
    auto category = std::make_shared<GlossaryCategory>();
    category->id = 3;
    category->name = QStringLiteral("Cat");
    auto glossary = std::make_shared<Glossary>();
    glossary->id = 5;
    glossary->name = QStringLiteral("Yoga <i>");
    category->addGlossary(glossary);
    GlossaryTree tree;
    tree.addCategory(category);
    // Has to be in place before the first page is initialized, because the pages look the glossary
    // up in it.
    BookLibraryFixture::services.glossaries = std::make_shared<GlossaryContainer>(tree);

    // Unlike titleAt, this does not wait for the thread pool; delivering the posted events is
    // enough for the title to be there.
    const auto titleOf = [&](const char* url) {
        tab->setUrl(tabUrl(url));
        GlossaryPageStatus page;
        page.setTabStatus(tab.get());
        page.initializePage();
        QCoreApplication::sendPostedEvents();
        return page.tabTitle();
    };
    EXPECT_EQ(titleOf("tarnolix://glossary.en/Category-3/Glossary-5?tabId=%1"), QStringLiteral("Yoga <i> словарь"));
    // The letter is shown in upper case: "Letter-k" gives "(K)".
    EXPECT_EQ(titleOf("tarnolix://glossary.en/Category-3/Glossary-5/Letter-k?tabId=%1"),
              QStringLiteral("Yoga <i> словарь (K)"));
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();

    MessageLog log;
    // Glossary 9 is not in the tree, so the title falls back to the bare word.
    EXPECT_EQ(titleOf("tarnolix://glossary.en/Category-3/Glossary-9?tabId=%1"), QStringLiteral("Словарь"));
    // The log line carries a second code that the reader's message below does not have.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Glossary not found!(0x54878852)(0x88224563)")));
    EXPECT_EQ(services.errors, QStringList{QStringLiteral("Glossary not found!(0x54878852)")});
}

} // namespace
} // namespace tarnolix::test
