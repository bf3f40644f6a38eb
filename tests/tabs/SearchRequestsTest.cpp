// The word-by-word and glossary results pages: their requests through the
// tab's own scheme handler (redirects, a job with a searcher of its own, the
// stored results served again, coded failures), the page kinds that follow
// the searcher they hold, and the hand-over between request, job and page
// kind when a second search comes or the tab closes while a run goes on.
#include "app/Tarnolix.h"
#include "core/LocationInfo.h"
#include "core/TarnolixEvents.h"
#include "database/BookTextCipher.h"
#include "pages/HTMLCreator.h"
#include "pages/TarnolixSchemeHandler.h"
#include "pages/WebEngineContentRequest.h"
#include "search/searchers/SearchUrlRegistration.h"
#include "search/searchers/WordByWordSearcher.h"
#include "tabs/GlossarySearchPageStatus.h"
#include "tabs/WBWSearchPageStatus.h"
#include "tests/pages/FakePageServices.h"
#include "tests/pages/FakeContentRequest.h"
#include "tests/search_run/WordLibrary.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"
#include "tests/tabs/TabFakes.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tarnolix::test {
namespace {

using C = TarnolixConstants;

// The word library and a page generator, installed for the suite in place
// of the application's, which come back afterwards.
class SearchRequests : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_saved = new Saved{LocationInfo::current(), TarnolixEvents::current(), databasePool(), &bookTextCipher(),
                            PageServices::current()};
        s_library = new WordLibrary;
        s_services = new FakePageServices;
        s_services->creator = std::make_shared<HTMLCreator>();
        // The glossary pages link each glossary found.
        s_services->glossaries = s_library->glossaries;
    }
    static void TearDownTestSuite()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete s_services;
        delete s_library;
        LocationInfo::setCurrent(s_saved->locations);
        TarnolixEvents::setCurrent(s_saved->events);
        setDatabasePool(s_saved->pool);
        setBookTextCipher(s_saved->cipher);
        PageServices::setCurrent(s_saved->pages);
        delete s_saved;
    }

    void SetUp() override
    {
        registerSearchUrlFamilies();
        s_library->install();
        tab = std::make_unique<TabStatus>();
        handler = std::make_unique<TarnolixSchemeHandler>(tab.get(), nullptr);
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        delete page;
        handler.reset();
        tab.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page kind the page logic makes for the tab.
    template <class Page>
    Page* newPage()
    {
        delete page;
        auto* made = new Page;
        page = made;
        made->setTabStatus(tab.get());
        tab->setPageStatus(made);
        made->initialize();
        return made;
    }

    // A request of the tab's view; from a page of ours unless `fromProgram`.
    FakeRequest* request(const QUrl& url, bool fromProgram = false)
    {
        auto* made = new FakeRequest(handler.get(), url, "GET",
                                     fromProgram ? QUrl() : QUrl(QStringLiteral("tarnolix://newtab.en")));
        handler->dispatchRequest(made);
        return made;
    }
    // Waits until the request is answered and the page kind has taken the
    // end of its searcher's run.
    bool answered(FakeRequest* made)
    {
        const bool done = waitUntil([&] { return made->answers > 0; }, 20000);
        QThreadPool::globalInstance()->waitForDone();
        const bool followed = waitUntil([&] {
            auto* search = qobject_cast<RequestSearchPageStatus*>(page.data());
            Searcher* searcher = search ? search->searcher() : nullptr;
            return !searcher || (searcher->status() != C::Searching && search->status() == searcher->status());
        });
        return done && followed;
    }

    // `url` made for the tab.
    QUrl tabUrl(const QString& url) const
    {
        return QUrl(url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?"))
                    + QStringLiteral("tabId=%1").arg(tab->id()));
    }

    FakeTabServices services;
    std::unique_ptr<TabStatus> tab;
    std::unique_ptr<TarnolixSchemeHandler> handler;
    QPointer<PageStatus> page;

    struct Saved
    {
        LocationInfo* locations;
        TarnolixEvents* events;
        DatabasePool* pool;
        const CipherKeyPair* cipher;
        PageServices* pages;
    };
    static inline Saved* s_saved = nullptr;
    static inline WordLibrary* s_library = nullptr;
    static inline FakePageServices* s_services = nullptr;
};

std::shared_ptr<WBWSearchResults> wordByWordResults(SearchPageStatus& page)
{
    return std::dynamic_pointer_cast<WBWSearchResults>(page.searchResults());
}

TEST_F(SearchRequests, WordByWordSearchedByAJobOfItsOwnAndTitled)
{
    auto* wbw = newPage<WBWSearchPageStatus>();
    const QUrl url = tabUrl(QStringLiteral("tarnolix://wbwsearch.en?original=dharma&originalChoise=exactword"));
    tab->setUrl(url);
    FakeRequest* made = request(url);
    ASSERT_TRUE(answered(made));
    ASSERT_EQ(wbw->status(), C::SearchFinished);
    const auto results = wordByWordResults(*wbw);
    ASSERT_TRUE(results);
    EXPECT_EQ(made->data, s_services->creator->getWBWSearchPage(results.get(), quint32(tab->id()), nullptr));
    EXPECT_EQ(results->totalFreq(), 6);
    EXPECT_EQ(wbw->totalFreq(), 6);
    EXPECT_EQ(wbw->numberBooksFound(), 2);
    EXPECT_EQ(wbw->searchData(), tab->searchDataStorage()->searchData());
    EXPECT_FALSE(wbw->resultsPageRestored());
    // The hit pointer walks the results.
    EXPECT_TRUE(wbw->searchData()->searchResultsPointer()->hasNext());
    // The visible list: every hit's number.
    EXPECT_EQ(wbw->setSearchResultsVisibleAll().size(), int(results->items()->items().size()));

    // Titles: the original transliterated, else the translation; none.
    struct Title
    {
        const char* url;
        QString title;
    };
    const Title titles[] = {
        {"tarnolix://wbwsearch.en?original=K%E1%B9%9B%E1%B9%A3%E1%B9%87a&originalChoise=exactword", "Krsna - Поиск"},
        {"tarnolix://wbwsearch.en?translation=duty", "duty - Поиск"},
        {"tarnolix://wbwsearch.en", "Поиск"},
    };
    for (const Title& t : titles) {
        tab->setUrl(QUrl(QString::fromLatin1(t.url)));
        wbw->initializePage();
        EXPECT_EQ(wbw->tabTitle(), t.title) << t.url;
    }
}

TEST_F(SearchRequests, WordByWordRedirectsStoredResultsAndFailures)
{
    // An original word without a mode: the same search in ExactWord mode.
    newPage<WBWSearchPageStatus>();
    const QUrl bare = tabUrl(QStringLiteral("tarnolix://wbwsearch.en?original=yoga"));
    FakeRequest* made = request(bare);
    ASSERT_TRUE(answered(made));
    EXPECT_TRUE(made->redirectedTo.query().contains(QStringLiteral("originalChoise=exactword")))
        << made->redirectedTo.toString().toStdString();
    const UrlCreatorImpl redirected = UrlCreatorImpl::fromUrl(made->redirectedTo);
    EXPECT_EQ(redirected.tabId(), tab->id());
    const auto settings = std::dynamic_pointer_cast<const WBWSearchSettings>(redirected.searchSettings());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->originalQuery(), QStringLiteral("yoga"));
    EXPECT_EQ(settings->originalChoise(), C::ExactWord);
    EXPECT_EQ(static_cast<WBWSearchPageStatus*>(page.data())->searcher(), nullptr) << "no search for a redirect";

    // Searched; then the same URL again while the tab loads it (back from a
    // hit): the stored results answer, without a searcher.
    tab->setUrl(made->redirectedTo);
    made = request(made->redirectedTo);
    ASSERT_TRUE(answered(made));
    auto* first = static_cast<WBWSearchPageStatus*>(page.data());
    const auto results = wordByWordResults(*first);
    ASSERT_TRUE(results);
    tab->setPageLoading(true);
    auto* again = newPage<WBWSearchPageStatus>();
    made = request(redirected.toUrl(tab->id()));
    EXPECT_TRUE(again->resultsPageRestored());
    EXPECT_EQ(again->searcher(), nullptr);
    EXPECT_EQ(again->searchResults(), results);
    EXPECT_EQ(again->status(), C::SearchFinished);
    EXPECT_EQ(again->totalFreq(), 1);
    ASSERT_TRUE(answered(made));
    EXPECT_EQ(made->data, s_services->creator->getWBWSearchPage(results.get(), quint32(tab->id()), nullptr));
    tab->setPageLoading(false);

    // A failed search: the reader is told, with the title of search errors.
    made = request(tabUrl(QStringLiteral("tarnolix://wbwsearch.en")));
    ASSERT_TRUE(answered(made));
    EXPECT_EQ(services.errors, QStringList{"Ошибка при поискеНичего не указано!"});
    EXPECT_EQ(again->status(), C::InvalidSearchStatus);
    EXPECT_FALSE(again->searchResults());

    // A word-by-word request on another page kind; a glossary one on this:
    // the program's error page with the code, and logged.
    MessageLog log;
    newPage<GlossarySearchPageStatus>();
    made = request(tabUrl(QStringLiteral("tarnolix://wbwsearch.en?original=yoga&originalChoise=exactword")));
    EXPECT_EQ(made->failCode, -1);
    EXPECT_TRUE(made->data.contains("ERROR 0x54652386"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("ERROR 0x54652386")));
    newPage<WBWSearchPageStatus>();
    made = request(tabUrl(QStringLiteral("tarnolix://glossarysearch.en?query=yoga")));
    EXPECT_EQ(made->failCode, -1);
    EXPECT_TRUE(made->data.contains("ERROR 0x56278591"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("ERROR 0x56278591")));
    auto* glossary = newPage<GlossarySearchPageStatus>();
    const UrlCreatorImpl wordByWord = UrlCreatorImpl::fromUrl(tabUrl(QStringLiteral("tarnolix://wbwsearch.en?original=a")));
    EXPECT_EQ(thrownText([&] { glossary->answerRequest(wordByWord, {}); }), QStringLiteral("ERROR 0x97687195"));
}

// Results found before the library changed are dropped when they arrive,
// and the reader is told to search again.
TEST_F(SearchRequests, WordByWordResultsOfALibraryThatChangedAreDropped)
{
    class Finished : public Searcher
    {
    public:
        C::SearchType searchType() const override { return C::WordByWord; }
        SearchSettingsConstPtr searchSettings() const override { return nullptr; }
        std::shared_ptr<SearchResults2> searchResults() const override { return results; }
        bool search(SearchSettingsConstPtr) override { return true; }
        void getNumberOfResults(int&, int&, int&) override {}
        std::shared_ptr<SearchResults2> results;
    };
    auto* wbw = newPage<WBWSearchPageStatus>();
    auto searcher = std::make_shared<Finished>();
    auto settings = std::make_shared<WBWSearchSettings>(C::English);
    searcher->results = WBWSearchResults::create(std::make_shared<WBWSearchStatus>(settings, QByteArray("before")));
    wbw->setSearcher(searcher);
    MessageLog log;
    wbw->searchThreadStatusChanged(C::SearchFinished);
    EXPECT_EQ(services.errors, QStringList{"Библиотека изменилась или недоступна. Повторите поиск после обновления."});
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("WBWSearchPageStatus::searchThreadStatusChanged: ")));
    EXPECT_EQ(wbw->status(), C::InvalidSearchStatus);
    EXPECT_FALSE(wbw->searchResults());
}

TEST_F(SearchRequests, GlossaryRedirectsSearchesAndHidesNoSingleHit)
{
    auto* glossary = newPage<GlossarySearchPageStatus>();
    // Set on the view by the program: served through the Redirect page.
    const QUrl english = tabUrl(QStringLiteral("tarnolix://glossarysearch.en?query=dharma"));
    FakeRequest* made = request(english, true);
    ASSERT_TRUE(answered(made));
    const UrlCreatorImpl redirect = UrlCreatorImpl::fromUrl(made->redirectedTo);
    EXPECT_EQ(redirect.queryType(), UrlCreator::Redirect);
    EXPECT_EQ(QUrl(redirect.redirect()), english);
    EXPECT_EQ(glossary->searcher(), nullptr);

    // Russian: the same search in English.
    made = request(tabUrl(QStringLiteral("tarnolix://glossarysearch.ru?query=dharma&category=3")));
    ASSERT_TRUE(answered(made));
    const UrlCreatorImpl inEnglish = UrlCreatorImpl::fromUrl(made->redirectedTo);
    EXPECT_EQ(inEnglish.language(), C::English);
    EXPECT_EQ(inEnglish.tabId(), tab->id());
    const auto settings = std::dynamic_pointer_cast<const GlossarySearchSettings>(inEnglish.searchSettings());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->language(), C::English);
    EXPECT_EQ(settings->categories(), std::vector<int>{3});

    tab->setUrl(english);
    glossary->initializePage();
    EXPECT_EQ(glossary->tabTitle(), QStringLiteral("dharma - Поиск"));
    made = request(english);
    ASSERT_TRUE(answered(made));
    ASSERT_EQ(glossary->status(), C::SearchFinished);
    const auto results = std::dynamic_pointer_cast<GlossarySearchResults>(glossary->searchResults());
    ASSERT_TRUE(results);
    EXPECT_EQ(made->data,
              s_services->creator->getGlossarySearchPage(results.get(), UrlCreatorImpl::fromUrl(english), english));
    ASSERT_TRUE(results && results->word());
    EXPECT_EQ(results->word()->id, 1);
    EXPECT_EQ(glossary->totalFreq(), 3);

    // No single hit is hidden; hiding or showing all gives the glossaries.
    glossary->setSearchResultsHidden({0, 1, 2}, true);
    EXPECT_TRUE(glossary->hiddenSearchResults()->bitMaskIsEmpty());
    const QVariantList keys{QByteArray("3 30"), QByteArray("3 10"), QByteArray("2 20")};
    EXPECT_EQ(glossary->setSearchResultsHiddenAll(), keys);
    EXPECT_EQ(glossary->setSearchResultsVisibleAll(), keys);
}

// Each job runs the searcher it was made with, and keeps it until its page
// is built: a second search in the tab while the first is held, then a tab
// closed while its run is held. Run under the sanitizers, a searcher used
// after it went would show.
TEST_F(SearchRequests, ASecondSearchOrAClosedTabLeavesEachJobItsOwnSearcher)
{
    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> hold{true};
    GlossarySearcher::setGlossaryTreeProvider(
        [&](std::shared_ptr<const GlossaryTree>*, std::shared_ptr<const GlossaryContainer>* container) {
            if (hold.exchange(false)) {
                entered.release();
                release.acquire();
            }
            *container = s_library->glossaries;
        });

    auto* glossary = newPage<GlossarySearchPageStatus>();
    FakeRequest* first = request(tabUrl(QStringLiteral("tarnolix://glossarysearch.en?query=dharma")));
    entered.acquire();
    QPointer<Searcher> firstSearcher = glossary->searcher();
    ASSERT_FALSE(firstSearcher.isNull());
    ASSERT_TRUE(waitUntil([&] { return glossary->status() == C::Searching; }));

    // A second search while the first run is held: the page follows the new
    // searcher, which finishes first.
    FakeRequest* second = request(tabUrl(QStringLiteral("tarnolix://glossarysearch.en?query=yoga")));
    ASSERT_TRUE(waitUntil([&] { return second->answers > 0 && glossary->status() == C::SearchFinished; }, 20000));
    ASSERT_NE(glossary->searcher(), firstSearcher.data());
    EXPECT_EQ(glossary->searcher()->searchSettings()->compare(
                  UrlCreatorImpl::fromUrl(second->url).searchSettings()), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<GlossarySearchResults>(glossary->searchResults())->word()->id, 4);
    ASSERT_FALSE(firstSearcher.isNull()) << "its job still holds it";
    EXPECT_EQ(static_cast<const GlossarySearchSettings&>(*firstSearcher->searchSettings()).query(),
              QStringLiteral("dharma"));

    // The first run ends: its request gets its page, the page kind stays with
    // the second search, and the first searcher goes.
    release.release();
    ASSERT_TRUE(answered(first));
    EXPECT_TRUE(first->data.contains("<div class=\"glossary-pageHeader\">Dharma, дхарма</div>"));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstSearcher.isNull();
    }));
    EXPECT_EQ(std::dynamic_pointer_cast<GlossarySearchResults>(glossary->searchResults())->word()->id, 4);
    EXPECT_EQ(glossary->status(), C::SearchFinished);

    // The tab closes while a run is held: page kind, handler with its
    // pending request, and tab go; the run ends alone.
    hold = true;
    MessageLog log;
    request(tabUrl(QStringLiteral("tarnolix://glossarysearch.en?query=krsna")));
    entered.acquire();
    QPointer<Searcher> orphan = glossary->searcher();
    delete page;
    handler.reset();
    tab.reset();
    release.release();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return orphan.isNull() && log.contains(QtWarningMsg, QStringLiteral("SchemeHandlerJob: job=0"));
    }));
}

TEST_F(SearchRequests, BothPageKindsAreQmlTypes)
{
    QmlWindow window;
    ASSERT_TRUE(window.loadData(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Tarnolix 1.0
Window {
    property var pages: [wbw, glossary]
    WBWSearchPageStatus { id: wbw }
    GlossarySearchPageStatus { id: glossary }
}
)")) << window.warnings().join('\n').toStdString();
    const QVariantList pages = window.window()->property("pages").toList();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].value<PageStatus*>()->type(), UrlCreator::WBWSearch);
    EXPECT_EQ(pages[1].value<PageStatus*>()->type(), UrlCreator::GlossarySearch);
}

} // namespace
} // namespace tarnolix::test
