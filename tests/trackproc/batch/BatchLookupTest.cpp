// Song information from a disc lookup: which tracks the chosen titles go
// to, and the marks placed from the lookup's lengths or spread without
// them; every expected frame worked out by hand (1000 frames a second).
#include "trackproc/batch/core/KlsTrackProcessorBatchLookup.h"

#include <gtest/gtest.h>

namespace {

TBatchLookupResult Lookup(int First, std::vector<bool> Selected)
{
    TBatchLookupResult r;
    r.FirstTrackNumber = First;
    for (size_t i = 0; i < Selected.size(); ++i)
        r.Entries.push_back({Selected[i], QStringLiteral("Title %1").arg(i + 1), 0, QString()});
    return r;
}

using M = TBatchLookupMark;
using E = TBatchLookupMarkError;

} // namespace

TEST(BatchLookup, SelectedEntriesFillTracksFromTheLookupsFirstNumber)
{
    // Three tracks, five entries chosen: the list grows to five.
    TBatchLookupPlan p = PlanBatchLookupImport(1, 3, Lookup(1, {true, true, true, true, true}));
    EXPECT_FALSE(p.Refused);
    EXPECT_EQ(p.First, 0);
    EXPECT_EQ(p.NewCount, 5);
    EXPECT_EQ(p.EntryOfTrack, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(p.Last(), 4);
    EXPECT_EQ(p.NextLookupTrack, 6);

    // Unticked entries are passed over; the import starts at track 3 of 1..
    p = PlanBatchLookupImport(1, 6, Lookup(3, {false, true, false, true}));
    EXPECT_EQ(p.First, 2);
    EXPECT_EQ(p.NewCount, 6);
    EXPECT_EQ(p.EntryOfTrack, (std::vector<int>{1, 3}));
    EXPECT_EQ(p.NextLookupTrack, 5);

    // Beyond the list's end it grows from the first index on.
    p = PlanBatchLookupImport(5, 2, Lookup(8, {true, true}));
    EXPECT_EQ(p.First, 3);
    EXPECT_EQ(p.NewCount, 5);
    EXPECT_EQ(p.NextLookupTrack, 10);

    // Nothing ticked: no track filled, the next start stays the lookup's.
    p = PlanBatchLookupImport(1, 2, Lookup(2, {false, false}));
    EXPECT_LT(p.Last(), p.First);
    EXPECT_EQ(p.NewCount, 2);
    EXPECT_EQ(p.NextLookupTrack, 2);
}

TEST(BatchLookup, AFirstNumberBelowTheFilesFirstTrackIsRefused)
{
    const TBatchLookupPlan p = PlanBatchLookupImport(5, 3, Lookup(3, {true, true, true}));
    EXPECT_TRUE(p.Refused);
    EXPECT_TRUE(p.EntryOfTrack.empty());
    EXPECT_EQ(p.NewCount, 3);
}

TEST(BatchLookup, LengthsPastTheEndCutTheCrossingTrackAndStopTheNext)
{
    std::vector<M> marks(4);
    const std::vector<int32_t> ms{4000, 5000, 3000, 2000};
    const auto errors = PlaceBatchLookupMarks(marks, 0, 3, 0, &ms, 10000, 1000);
    EXPECT_EQ(marks, (std::vector<M>{{0, 3999}, {4000, 8999}, {9000, 9999}, {-1, -1}}));
    EXPECT_EQ(errors, (std::vector<E>{{3, false}, {4, true}}));
}

TEST(BatchLookup, LengthsThenTheRestOfTheFileThenSpreading)
{
    // Three lengths, three more tracks: the next takes the rest, then gives
    // up a third of it to each of the two after it.
    std::vector<M> marks(6);
    const std::vector<int32_t> ms{2000, 2000, 2000};
    auto errors = PlaceBatchLookupMarks(marks, 0, 2, 0, &ms, 10000, 1000);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(marks, (std::vector<M>{{0, 1999}, {2000, 3999}, {4000, 5999}, {6000, 7332}, {7333, 8666},
                                     {8667, 9999}}));

    // From the second track on: it starts after the first; a length of
    // 999 ms or less keeps the track's marks.
    marks = {{0, 2999}, {3000, 5999}, {6000, 9999}};
    const std::vector<int32_t> ms2{999, 1500};
    errors = PlaceBatchLookupMarks(marks, 1, 2, 3, &ms2, 10000, 1000);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(marks, (std::vector<M>{{0, 2999}, {3000, 5999}, {3000, 4499}}));

    // Less than a second left for the track after the last length.
    marks.assign(3, M{});
    const std::vector<int32_t> ms3{9500};
    errors = PlaceBatchLookupMarks(marks, 0, 0, 0, &ms3, 10000, 1000);
    EXPECT_EQ(errors, (std::vector<E>{{1, false}}));
    // Track 1 (from index 1 on) then spreads over what follows the first's start.
    EXPECT_EQ(marks, (std::vector<M>{{0, 3165}, {3166, 6582}, {6583, 9999}}));
}

TEST(BatchLookup, WithoutLengthsTheAddedTracksShareTheEndWithTheFormerLast)
{
    std::vector<M> marks{{0, 4999}, {5000, 9999}, {}, {}};
    const auto errors = PlaceBatchLookupMarks(marks, 0, 3, 2, nullptr, 10000, 1000);
    EXPECT_TRUE(errors.empty());
    // d = 4999 div 3 = 1666: the former last keeps 5000..6665.
    EXPECT_EQ(marks, (std::vector<M>{{0, 4999}, {5000, 6665}, {6666, 8332}, {8333, 9999}}));

    // A list that was empty: the whole file is spread.
    std::vector<M> fresh(4);
    PlaceBatchLookupMarks(fresh, 0, 3, 0, nullptr, 10000, 1000);
    EXPECT_EQ(fresh, (std::vector<M>{{0, 2499}, {2500, 4999}, {5000, 7499}, {7500, 9999}}));

    // Too little room (2 frames a track or less): the marks stay.
    std::vector<M> tight{{0, 3}, {}, {}};
    PlaceBatchLookupMarks(tight, 0, 2, 1, nullptr, 5, 1000);
    EXPECT_EQ(tight, (std::vector<M>{{0, 0}, {}, {}}));
}
