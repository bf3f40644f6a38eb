// Finished runs' records: a few hits' at once, on the caller's thread; a
// large run's on a thread of its own, never beside a running search; and
// never while a page still holds them.
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/FTSearchThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace tarnolix;

namespace {

using Watched = std::vector<std::weak_ptr<SRBook>>;

// `books` books of one section, one entity and one hit each.
std::shared_ptr<FTSearchResults> makeResults(int books, Watched* watched)
{
    auto settings = std::make_shared<FTSearchSettings>(TarnolixConstants::English);
    auto status = std::make_shared<FTSearchStatus>(settings, Lucene::IndexReaderPtr(), QByteArray("key"));
    auto results = FTSearchResults::create(status);
    BooksSearchResults::BookList list;
    BooksSearchResults::BookMap byId;
    std::vector<std::shared_ptr<SRItem>> items;
    for (int b = 1; b <= books; ++b) {
        auto book = std::make_shared<FTSRBook>(status, unsigned(b));
        auto section = std::make_shared<FTSRSection>(book, QStringLiteral("S%1").arg(b));
        auto entity = std::make_shared<FTSREntity>(1);
        auto item = std::make_shared<FTSRItem>(section, entity, 1, unsigned(b), 1.0);
        entity->addItem(item);
        section->addEntity(entity);
        book->addNewSection(section);
        items.push_back(item);
        list.push_back(book);
        byId.emplace(unsigned(b), book);
        watched->push_back(book);
    }
    results->setBooks(std::move(list), std::move(byId), std::make_shared<SRItemsContainer>(std::move(items)));
    return results;
}

int freed(const Watched& watched)
{
    return int(std::count_if(watched.begin(), watched.end(), [](const auto& book) { return book.expired(); }));
}

constexpr int kAtOnce = int(FTSearchThreadImpl::kRecordsFreedAtOnce);

TEST(RunRecordsFreeing, ALargeRunIsFreedOnlyOnceTheSearchesEnd)
{
    Watched watched;
    {
        const FTSearchThreadImpl::SearchRunning running;
        FTSearchThreadImpl::disposeRetired({nullptr, nullptr, makeResults(kAtOnce + 1, &watched)});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(freed(watched), 0);
    }
    FTSearchThreadImpl::waitForRetiredFreed();
    EXPECT_EQ(freed(watched), kAtOnce + 1);
}

TEST(RunRecordsFreeing, AFewHitsAreFreedAtOnceEvenBesideASearch)
{
    // The worker disposes of a run while its own search still counts as
    // running.
    const FTSearchThreadImpl::SearchRunning running;
    for (const int hits : {1, kAtOnce}) {
        Watched watched;
        FTSearchThreadImpl::disposeRetired({nullptr, nullptr, makeResults(hits, &watched)});
        EXPECT_EQ(freed(watched), hits) << hits << " hits";
    }
}

TEST(RunRecordsFreeing, ResultsAPageHoldsStayWhole)
{
    for (const int books : {20, kAtOnce + 1}) {
        Watched watched;
        std::shared_ptr<FTSearchResults> results = makeResults(books, &watched);
        const std::shared_ptr<FTSearchResults> held = results;
        FTSearchThreadImpl::disposeRetired({nullptr, nullptr, std::move(results)});
        FTSearchThreadImpl::waitForRetiredFreed();
        EXPECT_EQ(freed(watched), 0) << books << " books";
        EXPECT_EQ(held->books().size(), std::size_t(books));
        ASSERT_TRUE(held->items());
        EXPECT_EQ(held->items()->items().size(), std::size_t(books));
        EXPECT_EQ(held->findBook(7), held->books()[6]);
    }
}

} // namespace
