#include "filters/core/restoration/GapFilterEngine.h"

#include "filters/restoration/DeclickMaterial.h"
#include "filters/core/restoration/FrameRange.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace declicktest;

struct TGapRun {
    std::vector<TStereoFrame> Out;
    TRangeFilterResult Result;
};

TGapRun Fill(const std::vector<TStereoFrame> &In, int Rate, TGapFilterSettings Settings = {},
          TFilterFormat Format = {}, const TRangeFilterEvents &Events = {})
{
    TGapRun run;
    run.Out = In;
    TBufferFrameRange range(run.Out.data(), int32_t(In.size()), 0, int32_t(In.size()) - 1);
    TGapFilterEngine engine;
    engine.SetSettings(Settings);
    Format.Frequency = Rate;
    run.Result = engine.Process(range, Format, Events);
    return run;
}

bool Same(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(TStereoFrame)) == 0;
}

// The tonal half of the mixture (plucked chord and bass, no noise) on both
// channels: a waveform a periodic fill can follow.
std::vector<TStereoFrame> Tonal(const QString &Folder, int Rate, double Seconds)
{
    std::vector<TStereoFrame> frames = Music(Folder, Rate, Seconds);
    for (TStereoFrame &f : frames)
        f.Right = f.Left;
    return frames;
}

// Drop-outs of 3.5 to 20 ms (the shortest gap is 3 ms by default) are
// bridged: the fill stays far closer to the lost audio than the gap, alike at
// every rate, and the audio away from the gaps is untouched.
TEST(GapFilterEngine, BridgesDropOutsAtEveryRate)
{
    klstest::TempFolder folder;
    const double seconds = 20;
    for (int rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const std::vector<TStereoFrame> clean = Tonal(folder.path(), rate, seconds);
        ASSERT_FALSE(clean.empty()) << "sox made no material";
        const std::vector<TGap> gaps = MakeGaps(rate, seconds, 30, 5, 3.5, 20.0);
        std::vector<TStereoFrame> damaged = clean;
        AddGaps(damaged, gaps);
        const TGapRun run = Fill(damaged, rate);
        EXPECT_TRUE(run.Result.Completed);
        EXPECT_TRUE(run.Result.Modified);

        const int32_t blend = rate / 500 + 2;
        double lost = 0.0, left = 0.0, worst = 1e9;
        std::vector<bool> near(clean.size() * 2, false);
        for (const TGap &g : gaps) {
            for (int c = 0; c < 2; ++c) {
                if (g.Channel >= 0 && g.Channel != c)
                    continue;
                const double a = ErrorEnergy(damaged, clean, c, g.Pos - blend, g.Pos + g.Length + blend);
                const double b = ErrorEnergy(run.Out, clean, c, g.Pos - blend, g.Pos + g.Length + blend);
                lost += a;
                left += b;
                worst = std::min(worst, Db(a / b));
                for (int32_t i = g.Pos - blend; i <= g.Pos + g.Length + blend; ++i)
                    near[size_t(2 * i + c)] = true;
            }
        }
        for (size_t i = 0; i < clean.size(); ++i) {
            for (int c = 0; c < 2; ++c) {
                if (!near[2 * i + c]) {
                    ASSERT_EQ(Sample(run.Out[i], c), Sample(damaged[i], c)) << i << " " << c;
                }
            }
        }
        const double gain = Db(lost / left);
        std::printf("%d Hz: the fill is %.1f dB closer to the lost audio than the gaps (the worst gap %.1f dB)\n", rate,
                    gain, worst);
        EXPECT_GT(gain, 20.0);
        EXPECT_GT(worst, 10.0);
    }
}

// Noise cannot be continued by its period: on the mixture's noisy channel
// the fill is about as far from the lost audio as the gap was.
TEST(GapFilterEngine, NoiseIsBridgedButNotFollowed)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> &clean = Music(folder.path(), 44100, 10);
    ASSERT_FALSE(clean.empty());
    std::vector<TGap> gaps = MakeGaps(44100, 10, 12, 6, 5.0, 20.0);
    for (TGap &g : gaps)
        g.Channel = 1;
    std::vector<TStereoFrame> damaged = clean;
    AddGaps(damaged, gaps);
    const TGapRun run = Fill(damaged, 44100);
    double lost = 0.0, left = 0.0;
    for (const TGap &g : gaps) {
        lost += ErrorEnergy(damaged, clean, 1, g.Pos, g.Pos + g.Length - 1);
        left += ErrorEnergy(run.Out, clean, 1, g.Pos, g.Pos + g.Length - 1);
    }
    std::printf("noisy channel: the fill is %.1f dB closer to the lost audio than the gaps\n", Db(lost / left));
    EXPECT_TRUE(run.Result.Modified);
    EXPECT_FALSE(Same(run.Out, damaged));
}

TEST(GapFilterEngine, LeavesMusicWithoutGapsAlone)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> &clean = Music(folder.path(), 44100, 10);
    ASSERT_FALSE(clean.empty());
    const TGapRun run = Fill(clean, 44100);
    EXPECT_TRUE(run.Result.Completed);
    EXPECT_FALSE(run.Result.Modified);
    EXPECT_EQ(run.Result.FirstWritten, -1);
    EXPECT_TRUE(Same(run.Out, clean));
}

// A tone whose period is a whole number of frames (441 and 882 Hz: 100
// frames) continues through a drop-out in step with the lost tone from both
// sides: the fill stays within -60 dB of it, whatever the gap's length.
TEST(GapFilterEngine, BothContinuationsKeepThePhaseOfAPeriodicTone)
{
    std::vector<TStereoFrame> clean(size_t(2 * 44100));
    for (size_t i = 0; i < clean.size(); ++i) {
        const float v = float(0.3 * std::sin(2 * M_PI * double(i) / 100.0) + 0.2 * std::sin(2 * M_PI * double(i) / 50.0));
        clean[i] = MakeStereo(v, v);
    }
    for (int32_t length : {150, 220, 441, 777}) {
        SCOPED_TRACE(length);
        std::vector<TStereoFrame> damaged = clean;
        AddGaps(damaged, {{-1, 44100 + 33, length}});
        const TGapRun run = Fill(damaged, 44100);
        const double lost = ErrorEnergy(damaged, clean, 0, 44100, 44100 + 33 + length + 200);
        const double left = ErrorEnergy(run.Out, clean, 0, 44100, 44100 + 33 + length + 200);
        EXPECT_GT(Db(lost / left), 60.0);
    }
}

// A stretch of exact zeros is found from its first frame: the repair starts
// one blend (2 ms) before it and ends one blend after the first frame of
// audio behind it.
TEST(GapFilterEngine, GapStartsAtTheFirstFlatFrame)
{
    klstest::TempFolder folder;
    std::vector<TStereoFrame> doc = Tonal(folder.path(), 44100, 2);
    ASSERT_FALSE(doc.empty());
    int32_t first = 30000;
    while (std::fabs(doc[size_t(first - 1)].Left) < 0.01f)
        ++first; // a gap breaking into audio, not into a zero crossing
    int32_t after = first + 400;
    while (std::fabs(doc[size_t(after)].Left) < 0.01f)
        ++after;
    for (int32_t i = first; i < after; ++i)
        doc[size_t(i)].Left = 0.0f;
    TFilterFormat left;
    left.Channel[1] = false;
    const TGapRun run = Fill(doc, 44100, {}, left);
    const int32_t blend = 88; // 2 ms
    EXPECT_EQ(run.Result.FirstWritten, first - blend);
    EXPECT_EQ(run.Result.LastWritten, after + blend);
}

// What counts as flat: DetectLimit -40 takes a quiet noise floor (-60 dB) for
// a gap, -70 and -80 do not; a stuck value is flat at any limit. Stretches in
// the first 52 ms of the document are never filled.
TEST(GapFilterEngine, DetectLimitDecidesWhatIsFlat)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> &music = Tonal(folder.path(), 44100, 2);
    ASSERT_FALSE(music.empty());
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> floor(-0.001f, 0.001f);
    struct Case {
        int Limit;
        bool Stuck;
        int32_t At;
        bool Filled;
    };
    for (const Case c : {Case{-40, false, 40000, true}, {-70, false, 40000, false}, {-80, false, 40000, false},
                         {-80, true, 40000, true}, {-40, true, 500, false}}) {
        SCOPED_TRACE(testing::Message() << c.Limit << (c.Stuck ? " stuck" : " floor") << " at " << c.At);
        std::vector<TStereoFrame> doc = music;
        for (int32_t i = c.At; i < c.At + 441; ++i)
            doc[size_t(i)].Left = c.Stuck ? 0.3f : floor(rng);
        TGapFilterSettings s;
        s.DetectLimit = c.Limit;
        const TGapRun run = Fill(doc, 44100, s);
        EXPECT_EQ(!Same(run.Out, doc), c.Filled);
    }
}

// Only the chosen channels change; a mono document stays mono.
TEST(GapFilterEngine, TouchesOnlyTheChosenChannels)
{
    klstest::TempFolder folder;
    std::vector<TStereoFrame> doc = Tonal(folder.path(), 44100, 3);
    ASSERT_FALSE(doc.empty());
    AddGaps(doc, {{-1, 60000, 400}});
    TFilterFormat right;
    right.Channel[0] = false;
    TGapRun run = Fill(doc, 44100, {}, right);
    for (size_t i = 0; i < doc.size(); ++i)
        ASSERT_EQ(run.Out[i].Left, doc[i].Left) << i;
    EXPECT_NE(run.Out[60200].Right, 0.0f);

    TFilterFormat mono;
    mono.Stereo = false;
    run = Fill(doc, 44100, {}, mono);
    EXPECT_NE(run.Out[60200].Left, 0.0f);
    for (const TStereoFrame &f : run.Out)
        ASSERT_EQ(f.Left, f.Right);
}

// A cancel ends the run at once: it is reported as such, not as done, and
// nothing after the point reached is written.
TEST(GapFilterEngine, CancelIsReportedAndStopsTheRun)
{
    klstest::TempFolder folder;
    std::vector<TStereoFrame> doc = Tonal(folder.path(), 44100, 6);
    ASSERT_FALSE(doc.empty());
    AddGaps(doc, MakeGaps(44100, 6, 8, 3, 4.0, 10.0));
    int32_t reached = -1;
    TRangeFilterEvents events;
    events.OnProgress = [&](int Stage, int32_t Position) {
        EXPECT_EQ(Stage, 0) << "the left channel comes first";
        reached = Position;
    };
    events.OnCancelQuery = [&] { return reached >= 44100 * 3; };
    const TGapRun run = Fill(doc, 44100, {}, {}, events);
    EXPECT_FALSE(run.Result.Completed);
    EXPECT_TRUE(run.Result.Modified);
    EXPECT_LE(run.Result.LastWritten, reached);
    for (size_t i = 0; i < doc.size(); ++i) {
        if (int32_t(i) > run.Result.LastWritten) {
            ASSERT_EQ(run.Out[i].Left, doc[i].Left) << i;
            ASSERT_EQ(run.Out[i].Right, doc[i].Right) << i;
        }
    }
}

} // namespace
