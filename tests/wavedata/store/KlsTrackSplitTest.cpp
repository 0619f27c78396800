/*
 * Feeds synthetic recordings, mostly long tones separated by silence, to the track splitter and
 * checks which tracks it finds and on which frames they begin and end. Recording builds the
 * frames, Splitter passes them through ProcessFrames and Finish and collects what OnTrack reports,
 * and Snap works out the expected borders. Track ends are inclusive, so a track ends one frame
 * before the next one begins. The last tests call SetTrack and SnapToGrid directly, without audio.
 */
#include "wavedata/core/store/KlsTrackSplit.h"

#include "devices/core/WavType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Block = Rate / 10; // frames per level
constexpr int Grid = 588;        // 1/75 s at 44.1 kHz

// A recording made of stretches: loud ones are a 1 kHz square wave of the
// given amplitude, quiet ones digital silence.
struct Stretch {
    double Seconds;
    float Amplitude;
};

std::vector<TStereoFrame> Recording(std::initializer_list<Stretch> stretches)
{
    std::vector<TStereoFrame> frames;
    for (const auto &s : stretches) {
        const int n = int(std::lrint(s.Seconds * Rate));
        for (int i = 0; i < n; ++i) {
            // Each half wave lasts 22 frames, so a period is 44 frames and the tone 44100 / 44,
            // about 1002 Hz.
            const float v = ((i / 22) % 2 ? -s.Amplitude : s.Amplitude);
            frames.push_back({v, v});
        }
    }
    return frames;
}

struct Reported {
    int Index;
    int32_t Start, End;
};

struct Splitter {
    TTrackSplit split;
    std::vector<Reported> reported;

    Splitter()
    {
        split.SetFrequency(Rate);
        // The callback holds this, so a Splitter must stay where it was constructed: a copy would
        // still report into the first one's list.
        split.OnTrack = [this](TTrackSplit *, int index, int32_t start, int32_t end) {
            reported.push_back({index, start, end});
        };
    }
    void Feed(const std::vector<TStereoFrame> &frames)
    {
        split.ProcessFrames(frames.data(), int(frames.size()));
        split.Finish();
    }
};

int32_t Snap(int64_t frame)
{
    // Integer division drops the remainder: 1389150 / 588 gives 2362, and 2362 * 588 is 1388856.
    return int32_t(frame / Grid * Grid);
}

TEST(TrackSplit, LevelsOfSilenceAndFullScaleTone)
{
    Splitter s;
    s.Feed(Recording({{1.0, 0.0f}, {1.0, 1.0f}}));
    const auto &levels = s.split.Levels();
    ASSERT_EQ(levels.size(), 20u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(levels[size_t(i)], -90) << i;
    // The tone starts at level 10, which is left unchecked.
    for (int i = 11; i < 20; ++i) {
        EXPECT_LE(levels[size_t(i)], 0) << i;
        EXPECT_GE(levels[size_t(i)], -12) << i;
    }
}

TEST(TrackSplit, GapSplitsHalfWayBackSnappedToTheCdGrid)
{
    Splitter s;
    s.Feed(Recording({{30.0, 0.8f}, {3.0, 0.0f}, {30.0, 0.8f}}));
    // The second stretch begins at block 330; 31 blocks since the last loud
    // one, half of them (15) back: block 315.
    const int32_t split = Snap(315LL * Block);
    const int32_t total = int32_t(63LL * Rate);
    ASSERT_EQ(s.split.GetTrackCount(), 2);
    EXPECT_EQ(s.split.GetTrackStart(0), 0);
    EXPECT_EQ(s.split.GetTrackEnd(0), split - 1);
    EXPECT_EQ(s.split.GetTrackStart(1), split);
    // The 2778300 frames are exactly 4725 grid units, so the last track ends on the very last
    // frame, 2778299.
    EXPECT_EQ(s.split.GetTrackEnd(1), Snap(total + 1) - 1);
    ASSERT_EQ(s.reported.size(), 2u);
    EXPECT_EQ(s.reported[0].Index, 0);
    EXPECT_EQ(s.reported[1].Index, 1);
    EXPECT_EQ(s.reported[1].Start, split);
}

TEST(TrackSplit, ShortGapsAndShortPiecesDoNotSplit)
{
    {
        SCOPED_TRACE("a gap of 1.5 s is below the 2 s gap time");
        Splitter s;
        s.Feed(Recording({{30.0, 0.8f}, {1.5, 0.0f}, {30.0, 0.8f}}));
        EXPECT_EQ(s.split.GetTrackCount(), 1);
    }
    {
        SCOPED_TRACE("a first piece of 10 s becomes the start of the next track");
        Splitter s;
        s.Feed(Recording({{10.0, 0.8f}, {3.0, 0.0f}, {30.0, 0.8f}, {3.0, 0.0f}, {30.0, 0.8f}}));
        ASSERT_EQ(s.split.GetTrackCount(), 2);
        EXPECT_EQ(s.split.GetTrackStart(0), 0);
        // Sound returns at block 130, but no border is set there. The second gap covers blocks 430
        // to 459, so the split falls at 460 - 31 / 2 = 445.
        EXPECT_EQ(s.split.GetTrackEnd(0), Snap(445LL * Block) - 1);
        EXPECT_EQ(s.split.GetTrackStart(1), Snap(445LL * Block));
    }
}

TEST(TrackSplit, FinishReportsOnlyAnOpenTrack)
{
    {
        SCOPED_TRACE("trailing silence after a confirmed gap stays with the last track");
        Splitter s;
        s.Feed(Recording({{30.0, 0.8f}, {5.0, 0.0f}}));
        ASSERT_EQ(s.split.GetTrackCount(), 1);
        // 350 blocks are 1543500 frames, a multiple of 588, so the track keeps all five silent
        // seconds.
        EXPECT_EQ(s.split.GetTrackEnd(0), Snap(350LL * Block + 1) - 1);
    }
    {
        SCOPED_TRACE("silence only: nothing");
        Splitter s;
        s.Feed(Recording({{10.0, 0.0f}}));
        EXPECT_EQ(s.split.GetTrackCount(), 0);
        EXPECT_TRUE(s.reported.empty());
    }
}

TEST(TrackSplit, ThresholdFloorMakesEveryBlockLoud)
{
    Splitter s;
    s.split.SetThreshold(-150);
    // The threshold stops at -140. That is below the -90 measured for digital silence, so the 3 s
    // gap counts as loud too.
    EXPECT_EQ(s.split.Threshold(), -140);
    s.Feed(Recording({{30.0, 0.8f}, {3.0, 0.0f}, {30.0, 0.8f}}));
    ASSERT_EQ(s.split.GetTrackCount(), 1);
    EXPECT_EQ(s.split.GetTrackStart(0), 0);
}

TEST(TrackSplit, RescanReusesTheLevels)
{
    Splitter s;
    s.Feed(Recording({{30.0, 0.8f}, {3.0, 0.001f}, {30.0, 0.8f}}));
    ASSERT_EQ(s.split.GetTrackCount(), 2);
    const int32_t split = s.split.GetTrackStart(1);

    // The quiet stretch still lies above -140 dB: one track.
    s.split.SetThreshold(-140);
    // With false the threshold just set is kept; no frames are fed again.
    s.split.Rescan(false);
    EXPECT_EQ(s.split.GetTrackCount(), 1);

    // Half-way between the quietest and the loudest level, truncated toward zero.
    const auto &levels = s.split.Levels();
    const int lowest = *std::min_element(levels.begin(), levels.end());
    const int highest = *std::max_element(levels.begin(), levels.end());
    ASSERT_LT(lowest, -50);
    s.split.Rescan(true);
    EXPECT_EQ(s.split.Threshold(), (lowest + highest) / 2);
    ASSERT_EQ(s.split.GetTrackCount(), 2);
    EXPECT_EQ(s.split.GetTrackStart(1), split);
    EXPECT_EQ(levels.size(), 630u);
}

TEST(TrackSplit, SetTrackAppendsEmptyTracksAndSnaps)
{
    Splitter s;
    s.split.SetTrack(3, 1000, 5000);
    // Asking for index 3 on an empty list also creates tracks 0 to 2, and all four are reported in
    // order.
    ASSERT_EQ(s.reported.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.reported[size_t(i)].Index, i);
    ASSERT_EQ(s.split.GetTrackCount(), 4);
    EXPECT_EQ(s.split.GetTrackStart(3), 588);
    // 5000 / 588 gives 8, so the border falls to 8 * 588 = 4704.
    EXPECT_EQ(s.split.GetTrackEnd(3), 4704 - 1);
    s.split.SetTrack(-1, 0, 0);
    EXPECT_EQ(s.split.GetTrackCount(), 4);
}

TEST(TrackSplit, GridCanBeChangedOrTurnedOff)
{
    TTrackSplit split;
    split.SetFrequency(48000);
    EXPECT_EQ(split.SnapToGrid(1000), 640); // 1/75 s = 640 frames at 48 kHz
    // The two numbers form a fraction of a second: 1/1 makes the unit 48000 frames, so 100000
    // falls to 96000. A zero numerator turns snapping off.
    split.SetGrid(1, 1);
    EXPECT_EQ(split.SnapToGrid(100000), 96000);
    split.SetGrid(0, 75);
    EXPECT_EQ(split.SnapToGrid(12345), 12345);
}

} // namespace
