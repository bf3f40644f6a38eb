// Stepping through the visible hits of a result set.
#include "search/searchers/FTSearchRecords.h"
#include "search/searchers/GlossarySearchRecords.h"
#include "search/searchers/HiddenSearchResults.h"
#include "search/searchers/SearchResultsPointer.h"
#include "tests/models/CatalogLibrary.h"
#include "tests/search_searchers/FakeSearchServices.h"
#include "tests/support/MessageLog.h"
#include "urls/UrlCreatorImpl.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <numeric>

using namespace tarnolix;
using C = TarnolixConstants;
using tarnolix::test::MessageLog;

namespace {

// Walks a SearchResultsPointer over small sets of full-text hits and checks which hit each step
// lands on. makeHits builds hits numbered from 1 with a mask and hands both to the pointer, hide
// then changes that same mask, and next and previous turn the returned address back into a hit id.
// Since the pointer shares the mask with the test, hits can be hidden or shown in the middle of a
// walk without setting the results again. makeHits has to run before hide, because it creates the
// mask.
constexpr int kTab = 4;

// The hit id an address names; 0 for no address.
int hitOf(const QString& url)
{
    if (url.isEmpty())
        return 0;
    // Starts at -1, so an address that yields no hit id cannot pass for the 0 that stands for no
    // address.
    int srItemId = -1;
    UrlCreatorImpl::fromString(url).pathComponents(nullptr, nullptr, nullptr, &srItemId, nullptr, nullptr);
    return srItemId;
}

// Both ends are included: range(2, 59) gives 58 ids. The subtraction is unsigned, so last must not
// be less than first - 1.
std::vector<uint32_t> range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> ids(last - first + 1);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// Stands in for results the pointer cannot walk: it differs from its base by the search type
// alone.
class GlossaryResults : public SearchResults2
{
public:
    C::SearchType searchType() const override { return C::GlossarySearch; }
};

class SearchResultsPointerTest : public test::CatalogLibrary
{
protected:
    // A full-text result set of `count` hits with ids 1..count in one
    // section, and its mask.
    void makeHits(uint32_t count)
    {
        status = std::make_shared<FTSearchStatus>(std::make_shared<FTSearchSettings>(kRu), nullptr);
        results = FTSearchResults::create(status);
        const auto book = std::make_shared<FTSRBook>(status, 101);
        section = std::make_shared<FTSRSection>(book, QStringLiteral("101.1.1"));
        const auto entity = std::make_shared<FTSREntity>(0);
        auto items = std::make_shared<SRItemsContainer>();
        for (uint32_t id = 1; id <= count; ++id)
            items->append(std::make_shared<FTSRItem>(section, entity, 0, id, 1.0));
        results->setBooks({book}, {{101u, book}}, items);
        // Built from the largest hit id, so the hits must already be in the results.
        hidden = std::make_shared<HiddenSearchResults>(largestHitId(*results));
        pointer.setResults(results, hidden);
    }
    // Both ends are included. Passing false as the third argument shows the hits again, and the
    // pointer is not told of either change.
    void hide(uint32_t first, uint32_t last, bool hide = true)
    {
        for (uint32_t id = first; id <= last; ++id)
            hidden->bitMaskSet(int32_t(id), hide);
    }
    int next() { return hitOf(pointer.getNextUrl(kTab)); }
    int previous() { return hitOf(pointer.getPreviousUrl(kTab)); }

    std::shared_ptr<FTSearchStatus> status;
    std::shared_ptr<FTSearchResults> results;
    // The strong reference that keeps the hits' section alive after makeHits returns. Resetting it
    // is how a test makes an address fail.
    std::shared_ptr<FTSRSection> section;
    std::shared_ptr<HiddenSearchResults> hidden;
    test::FakeSearchServices searchServices;
    // True turns on the queue for long hidden stretches. Declared last, the pointer is destroyed
    // before the services and results it works with.
    SearchResultsPointer pointer{true};
};

} // namespace

TEST_F(SearchResultsPointerTest, StepsThroughTheVisibleHitsAndBack)
{
    // Hits 1, 2, 5 and 6 stay visible once 3 and 4 are hidden.
    makeHits(6);
    hide(3, 4);
    EXPECT_TRUE(pointer.hasNext());
    EXPECT_FALSE(pointer.hasPrevious());
    // A step back before the first step forward finds nothing and does not move: the next step
    // still gives 1.
    EXPECT_EQ(previous(), 0);

    EXPECT_EQ(next(), 1);
    EXPECT_FALSE(pointer.hasPrevious());
    EXPECT_EQ(next(), 2);
    EXPECT_EQ(next(), 5);
    EXPECT_TRUE(pointer.hasPrevious());
    EXPECT_EQ(previous(), 2);
    EXPECT_EQ(previous(), 1);
    // The failed step back leaves the pointer on 1, so the step forward after it gives 2 and not 1
    // again.
    EXPECT_EQ(previous(), 0);
    EXPECT_EQ(next(), 2);
    EXPECT_EQ(next(), 5);
    EXPECT_EQ(next(), 6);
    EXPECT_FALSE(pointer.hasNext());
    EXPECT_EQ(next(), 0);
    // Short stretches of hidden hits are stepped over, not queued.
    EXPECT_TRUE(pointer.queuedIds().empty());
    // The address is the hit's page for the tab.
    EXPECT_TRUE(pointer.getPreviousUrl(kTab).contains(QStringLiteral("tabId=%1").arg(kTab)));
}

TEST_F(SearchResultsPointerTest, ALongHiddenStretchIsQueuedInOneStep)
{
    makeHits(60);
    hide(2, 59);
    EXPECT_EQ(next(), 1);
    // Going from 1 to 60 passes 58 hidden hits, and they land in the queue, whereas the stretch of
    // two in the test above did not.
    EXPECT_EQ(next(), 60);
    EXPECT_EQ(pointer.queuedIds(), range(2, 59));
    EXPECT_FALSE(pointer.hasNext());
    EXPECT_TRUE(pointer.hasPrevious());

    // A queued hit shown again is passed over backwards...
    hide(30, 30, false);
    EXPECT_EQ(previous(), 1);
    EXPECT_FALSE(pointer.hasPrevious());
    // ...until a step forward drops it (and what was queued before it) from
    // the queue: then it is met on the way.
    EXPECT_EQ(next(), 30);
    EXPECT_EQ(pointer.queuedIds(), range(31, 59));
    EXPECT_TRUE(pointer.hasPrevious());
    EXPECT_EQ(previous(), 1);
    EXPECT_EQ(next(), 30);
    EXPECT_EQ(next(), 60);
}

TEST_F(SearchResultsPointerTest, AtTheEndAQueuedHitShownAgainComesNext)
{
    makeHits(60);
    hide(2, 59);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(next(), 60);
    hide(30, 30, false);
    EXPECT_TRUE(pointer.hasPrevious());
    // True although the pointer is on the last hit, 60: a queued hit that is visible again counts
    // as a next one.
    EXPECT_TRUE(pointer.hasNext());
    EXPECT_EQ(next(), 30);
    EXPECT_EQ(pointer.queuedIds(), range(31, 59));
    EXPECT_FALSE(pointer.hasNext());
    EXPECT_TRUE(pointer.hasPrevious());
    // The queued hit was handed out without moving the place from 60. So there is still nothing
    // after it, and the step back reaches 30, which is no longer queued.
    EXPECT_EQ(previous(), 30);
}

TEST_F(SearchResultsPointerTest, WithoutQueueingEveryHiddenHitIsSteppedOn)
{
    SearchResultsPointer plain(false);
    // Creates the results and the mask, so it must come before they are given to the second
    // pointer.
    makeHits(60);
    hide(2, 59);
    plain.setResults(results, hidden);
    EXPECT_EQ(hitOf(plain.getNextUrl(kTab)), 1);
    EXPECT_EQ(hitOf(plain.getNextUrl(kTab)), 60);
    EXPECT_TRUE(plain.queuedIds().empty());
    EXPECT_EQ(hitOf(plain.getPreviousUrl(kTab)), 1);
}

TEST_F(SearchResultsPointerTest, NothingToWalk)
{
    // Nothing set, every hit hidden, cleared, results of another family.
    EXPECT_FALSE(pointer.hasNext());
    EXPECT_FALSE(pointer.hasPrevious());
    EXPECT_TRUE(pointer.getNextUrl(kTab).isEmpty());
    EXPECT_TRUE(pointer.getPreviousUrl(kTab).isEmpty());
    // Without results seek refuses. Once a result set is there it returns true, even for an id
    // that is not found.
    EXPECT_FALSE(pointer.seek(1));

    makeHits(60);
    hidden->bitMaskFillAll();
    EXPECT_FALSE(pointer.hasNext());
    EXPECT_FALSE(pointer.hasPrevious());
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(previous(), 0);
    // A hidden hit can be sought. It becomes the current place, though no visible hit lies on
    // either side of it.
    ASSERT_TRUE(pointer.seek(30));
    EXPECT_FALSE(pointer.hasNext());
    EXPECT_FALSE(pointer.hasPrevious());
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(previous(), 0);

    QSignalSpy changed(&pointer, &SearchResultsPointer::changed);
    pointer.clear();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(pointer.seek(1));
    EXPECT_EQ(next(), 0);

    for (const std::shared_ptr<SearchResults2>& other :
         std::vector<std::shared_ptr<SearchResults2>>{std::make_shared<GlossaryResults>(), nullptr}) {
        // A new log for each turn, so both the wrong family and the null pointer must give the
        // warning themselves.
        MessageLog log;
        pointer.setResults(other, hidden);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("FATAL ERROR 0x81741275")));
        EXPECT_FALSE(pointer.hasNext());
        EXPECT_EQ(next(), 0);
        EXPECT_TRUE(pointer.seek(1)); // something to walk, with nothing in it
    }
}

TEST_F(SearchResultsPointerTest, SeekMovesToAHitOrToNoHit)
{
    makeHits(60);
    hide(2, 59);
    QSignalSpy changed(&pointer, &SearchResultsPointer::changed);
    EXPECT_FALSE(pointer.hasPrevious());
    ASSERT_TRUE(pointer.seek(60));
    EXPECT_EQ(changed.count(), 1);
    // The answers follow the new place.
    EXPECT_TRUE(pointer.hasPrevious());
    EXPECT_FALSE(pointer.hasNext());
    EXPECT_EQ(previous(), 1);
    EXPECT_EQ(changed.count(), 2); // the step back moved too
    // The step back already stands on 1, so seeking it moves nothing and sends no signal.
    ASSERT_TRUE(pointer.seek(1));
    EXPECT_EQ(changed.count(), 2);

    MessageLog log;
    // An unknown id still returns true, but it clears the current hit: both directions then answer
    // no.
    ASSERT_TRUE(pointer.seek(999));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SearchResultsPointer::seek: srItem not found!")));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(pointer.hasNext());
    EXPECT_FALSE(pointer.hasPrevious());
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(previous(), 0);

    // With no current hit only a queued hit shown again can still come.
    ASSERT_TRUE(pointer.seek(1));
    // Passing 2 to 59 fills the queue, which outlives the seek to an unknown id. That is why 45,
    // shown again, can still be reached.
    EXPECT_EQ(next(), 60);
    ASSERT_TRUE(pointer.seek(999));
    hide(45, 45, false);
    EXPECT_EQ(next(), 45);
    EXPECT_EQ(next(), 0);
}

TEST_F(SearchResultsPointerTest, AStepForwardTellsTheButtons)
{
    makeHits(3);
    QSignalSpy changed(&pointer, &SearchResultsPointer::changed);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(next(), 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(pointer.hasPrevious());
    EXPECT_EQ(next(), 3);
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(changed.count(), 3); // nothing moved
}

TEST_F(SearchResultsPointerTest, AFailedAddressIsLoggedAndShown)
{
    makeHits(2);
    // The hits hold their section weakly: gone, they have no address.
    section.reset();
    MessageLog log;
    // An empty address also means that there is no next hit. The warning and the shown error are
    // what tell a failure apart.
    EXPECT_TRUE(pointer.getNextUrl(kTab).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SearchResultsPointer::getNextUrl: ")));
    // Puts the pointer on 2 so that hit 1 lies before it and the step back has an address to
    // build.
    ASSERT_TRUE(pointer.seek(2));
    EXPECT_TRUE(pointer.getPreviousUrl(kTab).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SearchResultsPointer::getPreviousUrl: ")));
    EXPECT_EQ(searchServices.errors.size(), 2);
}
