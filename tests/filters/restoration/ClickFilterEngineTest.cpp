#include "filters/core/restoration/ClickFilterEngine.h"

#include "filters/restoration/DeclickMaterial.h"
#include "filters/core/restoration/FrameRange.h"
#include "filters/core/restoration/WavTmpFrameRange.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace declicktest;

struct TRun {
    std::vector<TStereoFrame> Out;
    std::vector<TClickEvent> Events; // every event handed to the repair
    TRangeFilterResult Result;
    int Clicks = 0, Pops = 0;
};

// Runs the filter over all of In; every event is answered by Answer (Yes
// when none is given, which repairs as an unattended run does).
TRun Filter(const std::vector<TStereoFrame> &In, int Rate, TClickFilterSettings Settings = {},
            std::function<TClickAnswer(const TClickEvent &)> Answer = {}, TFilterFormat Format = {})
{
    TRun run;
    run.Out = In;
    TBufferFrameRange range(run.Out.data(), int32_t(In.size()), 0, int32_t(In.size()) - 1);
    TClickFilterEngine engine;
    Format.Frequency = Rate;
    Settings.Query = true;
    engine.SetSettings(Settings);
    engine.OnQuery = [&](const TClickEvent &e) {
        run.Events.push_back(e);
        return Answer ? Answer(e) : TClickAnswer::Yes;
    };
    run.Result = engine.Process(range, Format, TRangeFilterEvents{});
    run.Clicks = engine.ClickCount();
    run.Pops = engine.PopCount();
    return run;
}

// Seconds of music at 44.1 kHz with Count clicks (seeded by Seed).
std::vector<TStereoFrame> DamagedMusic(const klstest::TempFolder &Folder, double Seconds, int Count, unsigned Seed)
{
    std::vector<TStereoFrame> frames = Music(Folder.path(), 44100, Seconds);
    AddClicks(frames, MakeClicks(44100, Seconds, Count, Seed));
    return frames;
}

// A second of quiet noise (-60 dBFS) on both channels.
std::vector<TStereoFrame> QuietNoise(unsigned Seed)
{
    std::vector<TStereoFrame> frames(44100);
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<float> noise(-0.001f, 0.001f);
    for (TStereoFrame &f : frames)
        f = MakeStereo(noise(rng), noise(rng));
    return frames;
}

struct TScore {
    double Found = 0;       // share of the clicks with an event within 1 ms
    double Span[2] = {};    // median length of the click and the pop spans, seconds
    double Improvement = 0; // dB closer to the clean audio around the clicks
    double Away = 0;        // dB of change away from the clicks
};

TScore Score(const std::vector<TStereoFrame> &Clean, const std::vector<TStereoFrame> &Damaged, const TRun &Run,
             const std::vector<TClick> &Clicks, int Rate)
{
    TScore score;
    const int32_t ms = Rate / 1000;
    int found = 0;
    double damage = 0.0, left = 0.0;
    std::vector<double> spans[2];
    std::vector<bool> near(Clean.size() * 2, false);
    for (const TClick &c : Clicks) {
        bool hit = false;
        for (const TClickEvent &e : Run.Events) {
            if (e.Channel == c.Channel && e.Peak >= c.Pos - ms && e.Peak <= c.Pos + c.Width - 1 + ms) {
                hit = true;
                spans[e.Pop].push_back(double(e.End - e.Start) / Rate);
            }
        }
        found += hit;
        // Around: the click with the reach of a pop repair on both sides.
        damage += ErrorEnergy(Damaged, Clean, c.Channel, c.Pos - 30 * ms, c.Pos + c.Width + 30 * ms);
        left += ErrorEnergy(Run.Out, Clean, c.Channel, c.Pos - 30 * ms, c.Pos + c.Width + 30 * ms);
        for (int64_t i = std::max<int64_t>(0, c.Pos - 50 * ms); i < std::min<int64_t>(Clean.size(), c.Pos + 50 * ms); ++i)
            near[size_t(2 * i + c.Channel)] = true;
    }
    double change = 0.0, level = 0.0;
    for (size_t i = 0; i < Clean.size(); ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            if (near[2 * i + ch])
                continue;
            const double d = double(Sample(Run.Out[i], ch)) - Sample(Damaged[i], ch);
            change += d * d;
            level += double(Sample(Clean[i], ch)) * Sample(Clean[i], ch);
        }
    }
    score.Found = double(found) / Clicks.size();
    for (int pop = 0; pop < 2; ++pop) {
        std::vector<double> &v = spans[pop];
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        score.Span[pop] = v.empty() ? 0.0 : v[v.size() / 2];
    }
    score.Improvement = Db(damage / left);
    score.Away = Db(change / level);
    return score;
}

// Music with 80 clicks of 1 to 50 samples (at 44.1 kHz, as long in time at
// the other rates) standing out of it (peaks of 0.4 to 0.8, where the noisy
// channel peaks at 0.23), at 44.1, 48 and 96 kHz, at the default settings:
// the same clicks are found at every rate, within 1 ms, the click repairs
// cover as much time and the pop repairs as many frames (the detectors and
// buffers keep their sizes at every rate), and nothing else is touched.
TEST(ClickFilterEngine, FindsTheSameClicksAtEveryRate)
{
    klstest::TempFolder folder;
    const double seconds = 20;
    TScore at44;
    for (int rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const std::vector<TStereoFrame> &clean = Music(folder.path(), rate, seconds);
        ASSERT_FALSE(clean.empty()) << "sox made no material";
        const std::vector<TClick> clicks = MakeClicks(rate, seconds, 80, 7, 0.4, 0.8);
        std::vector<TStereoFrame> damaged = clean;
        AddClicks(damaged, clicks);
        const TRun run = Filter(damaged, rate);
        const TScore s = Score(clean, damaged, run, clicks, rate);
        std::printf("%d Hz: %.1f %% of the clicks found within 1 ms (%d click and %d pop repairs over %.2f and %.2f ms), "
                    "%.1f dB closer to the clean audio around them, %.1f dB of change away from them\n",
                    rate, 100 * s.Found, run.Clicks, run.Pops, 1000 * s.Span[0], 1000 * s.Span[1], s.Improvement, s.Away);
        EXPECT_TRUE(run.Result.Completed);
        EXPECT_TRUE(run.Result.Modified);
        EXPECT_GE(s.Found, 0.95);
        EXPECT_LT(s.Away, -60.0);
        // The repair subtracts magnitudes only: it keeps the phases of the
        // damaged spectrum and a click's lowest frequencies, which leaves
        // about 10 dB here.
        EXPECT_GT(s.Improvement, 9.0);
        if (rate == 44100) {
            at44 = s;
        } else {
            EXPECT_NEAR(s.Found, at44.Found, 0.05);
            EXPECT_NEAR(s.Improvement, at44.Improvement, 2.0);
            // Clicks are measured in time; the pop repairs work in buffers of
            // the same frame counts at every rate, so they cover as many frames.
            EXPECT_NEAR(s.Span[0] / at44.Span[0], 1.0, 0.25) << "click repairs cover as much time";
            EXPECT_NEAR(s.Span[1] * rate / (at44.Span[1] * 44100), 1.0, 0.25) << "pop repairs cover as many frames";
        }
    }
}

// Clean music at the default settings, and damaged music with both detections
// off, come out unchanged.
TEST(ClickFilterEngine, LeavesUndamagedOrUndetectedAudioAlone)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> &clean = Music(folder.path(), 44100, 10);
    ASSERT_FALSE(clean.empty());
    TRun run = Filter(clean, 44100);
    EXPECT_TRUE(run.Events.empty());
    EXPECT_FALSE(run.Result.Modified);
    EXPECT_EQ(run.Result.FirstWritten, -1);

    std::vector<TStereoFrame> damaged = clean;
    AddClicks(damaged, MakeClicks(44100, 10, 20, 3));
    TClickFilterSettings off;
    off.ClickDetect = off.PopDetect = false;
    run = Filter(damaged, 44100, off);
    EXPECT_TRUE(run.Result.Completed);
    EXPECT_FALSE(run.Result.Modified);
    EXPECT_TRUE(run.Events.empty());
    EXPECT_EQ(std::memcmp(run.Out.data(), damaged.data(), damaged.size() * sizeof(TStereoFrame)), 0);
}

// Extracting writes what the repair removes: the repaired audio minus the
// damaged audio, to the last frame; silence where nothing was repaired.
TEST(ClickFilterEngine, ExtractWritesWhatTheRepairRemoved)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> damaged = DamagedMusic(folder, 8, 16, 5);
    ASSERT_FALSE(damaged.empty());
    const TRun repaired = Filter(damaged, 44100);
    TClickFilterSettings extract;
    extract.ExtractClicks = true;
    const TRun extracted = Filter(damaged, 44100, extract);
    ASSERT_TRUE(extracted.Result.Completed);
    EXPECT_EQ(extracted.Events.size(), repaired.Events.size());
    int silent = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        for (int c = 0; c < 2; ++c) {
            const float want = Sample(repaired.Out[i], c) - Sample(damaged[i], c);
            ASSERT_EQ(Sample(extracted.Out[i], c), want) << i << " " << c;
            silent += want == 0.0f;
        }
    }
    EXPECT_GT(silent, int(damaged.size())) << "most of the audio was left as it was";

    // A mono document gets the removed signal on both sides; with only the
    // left channel of a stereo one chosen, the right stays as it was.
    std::vector<TStereoFrame> mono = damaged;
    for (TStereoFrame &f : mono)
        f.Right = f.Left;
    TFilterFormat format;
    format.Stereo = false;
    const TRun monoRun = Filter(mono, 44100, extract, {}, format);
    for (const TStereoFrame &f : monoRun.Out)
        ASSERT_EQ(f.Left, f.Right);
    format.Stereo = true;
    format.Channel[1] = false;
    const TRun leftRun = Filter(damaged, 44100, extract, {}, format);
    for (size_t i = 0; i < damaged.size(); ++i)
        ASSERT_EQ(leftRun.Out[i].Right, damaged[i].Right) << i;
    EXPECT_FALSE(leftRun.Events.empty());
}

// Extracting from audio without clicks leaves silence where the audio was:
// the document changed, and the run says so.
TEST(ClickFilterEngine, ExtractFromCleanAudioWritesSilenceAndSaysSo)
{
    const std::vector<TStereoFrame> quiet = QuietNoise(3);
    TClickFilterSettings extract;
    extract.ExtractClicks = true;
    const TRun run = Filter(quiet, 44100, extract);
    EXPECT_TRUE(run.Events.empty());
    EXPECT_TRUE(run.Result.Completed);
    EXPECT_TRUE(run.Result.Modified);
    for (const TStereoFrame &f : run.Out) {
        ASSERT_EQ(f.Left, 0.0f);
        ASSERT_EQ(f.Right, 0.0f);
    }
    // With both detections off nothing is scanned, so nothing is extracted
    // and the audio stays.
    extract.ClickDetect = extract.PopDetect = false;
    const TRun off = Filter(quiet, 44100, extract);
    EXPECT_FALSE(off.Result.Modified);
    EXPECT_EQ(std::memcmp(off.Out.data(), quiet.data(), quiet.size() * sizeof(TStereoFrame)), 0);
}

// The answers to the question before each repair.
TEST(ClickFilterEngine, AnswersDecideEachRepair)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> damaged = DamagedMusic(folder, 6, 12, 9);
    ASSERT_FALSE(damaged.empty());
    const TRun unattended = Filter(damaged, 44100);
    ASSERT_GT(unattended.Events.size(), 4u);
    const auto same = [&](const TRun &Run, const std::vector<TStereoFrame> &Want) {
        return std::memcmp(Run.Out.data(), Want.data(), Want.size() * sizeof(TStereoFrame)) == 0;
    };

    // No: nothing is written, and every later event is still asked about.
    TRun run = Filter(damaged, 44100, {}, [](const TClickEvent &) { return TClickAnswer::No; });
    EXPECT_TRUE(same(run, damaged));
    EXPECT_GE(run.Events.size(), 12u);
    EXPECT_TRUE(run.Result.Completed);
    EXPECT_FALSE(run.Result.Modified);

    // All: this and every later event are repaired without asking again.
    run = Filter(damaged, 44100, {}, [](const TClickEvent &) { return TClickAnswer::All; });
    EXPECT_EQ(run.Events.size(), 1u);
    EXPECT_TRUE(same(run, unattended.Out));

    // Cancel: the run ends there, nothing written, and it says so.
    run = Filter(damaged, 44100, {}, [](const TClickEvent &) { return TClickAnswer::Cancel; });
    EXPECT_EQ(run.Events.size(), 1u);
    EXPECT_FALSE(run.Result.Completed);
    EXPECT_TRUE(same(run, damaged));
}

// Frames that take no writes, so that no repair changes anything, as when
// the repair of a click is rejected every time.
class TUnwritableRange : public TFrameRange {
public:
    explicit TUnwritableRange(const std::vector<TStereoFrame> &Frames, int32_t Start = 0)
        : TFrameRange(Start, int32_t(Frames.size()) - 1), FFrames(Frames)
    {
    }

private:
    void ReadSource(int32_t Index, int Count, TStereoFrame *Frames) override
    {
        std::copy(FFrames.begin() + Index, FFrames.begin() + Index + Count, Frames);
    }
    void WriteSource(int32_t, int, const TStereoFrame *) override {}
    const std::vector<TStereoFrame> &FFrames;
};

// A click that stays after its repair is found again by each rescan and
// handed to the repair four times in all (repeats 0 to 3), not a fifth time.
TEST(ClickFilterEngine, MultiPassTriesOneSpanFourTimes)
{
    std::vector<TStereoFrame> quiet = QuietNoise(4);
    quiet[20000].Left += 0.5f;
    for (const bool multi : {true, false}) {
        SCOPED_TRACE(multi);
        TClickFilterSettings s;
        s.MultiPass = multi;
        s.PopDetect = false;
        s.Query = true;
        TClickFilterEngine engine;
        engine.SetSettings(s);
        std::vector<TClickEvent> events;
        engine.OnQuery = [&](const TClickEvent &e) {
            events.push_back(e);
            return TClickAnswer::Yes;
        };
        TUnwritableRange range(quiet);
        engine.Process(range, TFilterFormat{}, TRangeFilterEvents{});
        ASSERT_EQ(events.size(), multi ? 4u : 1u);
        for (const TClickEvent &e : events) {
            EXPECT_GE(e.Peak, events[0].Start);
            EXPECT_LE(e.Peak, events[0].End);
        }
    }
}

// A rescan starts its detectors at the frame it resumes from: the click it
// finds again is reported exactly as a run that starts at that frame
// reports it (the first rescan resumes one and a half click delays, 825
// frames at 44.1 kHz, before the repaired peak).
TEST(ClickFilterEngine, RescanReportsEventsLikeAFreshRun)
{
    std::vector<TStereoFrame> quiet = QuietNoise(6);
    for (int i = 0; i < 30; ++i)
        quiet[size_t(20000 + i)].Left += 0.4f * float(std::exp(-i / 6.0));
    TClickFilterSettings s;
    s.PopDetect = false;
    s.Query = true;
    const auto events = [&](int32_t Start, bool Multi) {
        s.MultiPass = Multi;
        TClickFilterEngine engine;
        engine.SetSettings(s);
        std::vector<TClickEvent> found;
        engine.OnQuery = [&](const TClickEvent &e) {
            found.push_back(e);
            return TClickAnswer::Yes;
        };
        TUnwritableRange range(quiet, Start);
        engine.Process(range, TFilterFormat{}, TRangeFilterEvents{});
        return found;
    };
    const std::vector<TClickEvent> rescanned = events(0, true);
    ASSERT_GE(rescanned.size(), 2u);
    const std::vector<TClickEvent> fresh = events(rescanned[0].Peak - 825, false);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(rescanned[1].Start, fresh[0].Start);
    EXPECT_EQ(rescanned[1].Peak, fresh[0].Peak);
    EXPECT_EQ(rescanned[1].End, fresh[0].End);
}

// Two runs in fresh engines over the same damaged music repair the same
// events and write the same samples, bit for bit.
TEST(ClickFilterEngine, SameInputGivesTheSameOutput)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> damaged = DamagedMusic(folder, 4, 40, 3);
    ASSERT_FALSE(damaged.empty()) << "sox made no material";
    const TRun first = Filter(damaged, 44100);
    const TRun second = Filter(damaged, 44100);
    EXPECT_EQ(first.Clicks, second.Clicks);
    EXPECT_EQ(first.Pops, second.Pops);
    ASSERT_EQ(first.Events.size(), second.Events.size());
    for (size_t i = 0; i < first.Events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first.Events[i].Peak, second.Events[i].Peak);
        EXPECT_EQ(first.Events[i].Repaired, second.Events[i].Repaired);
    }
    EXPECT_EQ(0, std::memcmp(first.Out.data(), second.Out.data(), first.Out.size() * sizeof(TStereoFrame)));
}

// A click within the first quarter buffer of the document is repaired with
// a buffer that starts at frame 0.
TEST(ClickFilterEngine, ClickNearTheStartIsRepairedFromFrameZero)
{
    std::vector<TStereoFrame> quiet = QuietNoise(5);
    quiet[300].Right -= 0.5f;
    TClickFilterSettings s;
    s.PopDetect = false;
    const TRun run = Filter(quiet, 44100, s);
    ASSERT_FALSE(run.Events.empty());
    EXPECT_EQ(run.Events[0].Channel, 1);
    EXPECT_NEAR(run.Events[0].Peak, 300, 16);
    EXPECT_EQ(run.Events[0].BufStart, 0);
}

// The filter over a range of a wave store (crossing a block boundary) does
// exactly what it does over the same frames in memory, and a cancel at the
// first progress report stops it with the written span told.
TEST(ClickFilterEngine, RunsOverAWaveStoreAndStopsOnCancel)
{
    klstest::TempFolder folder;
    const std::vector<TStereoFrame> damaged = DamagedMusic(folder, 4, 12, 8);
    ASSERT_FALSE(damaged.empty());
    const TRun inMemory = Filter(damaged, 44100);

    TWavTmp store;
    ASSERT_TRUE(store.Open({}, nullptr, false));
    store.WriteFrames(0, int(damaged.size()), damaged.data());
    TClickFilterEngine engine;
    {
        TWavTmpFrameRange range(&store, 0, int32_t(damaged.size()) - 1);
        const TRangeFilterResult result = engine.Process(range, TFilterFormat{}, TRangeFilterEvents{});
        EXPECT_TRUE(result.Completed);
        EXPECT_TRUE(result.Modified);
    }
    std::vector<TStereoFrame> got(damaged.size());
    store.ReadFrames(0, int(got.size()), got.data());
    EXPECT_EQ(std::memcmp(got.data(), inMemory.Out.data(), got.size() * sizeof(TStereoFrame)), 0);

    store.WriteFrames(0, int(damaged.size()), damaged.data());
    TWavTmpFrameRange range(&store, 0, int32_t(damaged.size()) - 1);
    TRangeFilterEvents events;
    int32_t reached = -1;
    events.OnProgress = [&](int Stage, int32_t Position) {
        EXPECT_EQ(Stage, ClickStageRemoving);
        reached = Position;
    };
    events.OnCancelQuery = [&] { return reached >= 0; };
    const TRangeFilterResult result = engine.Process(range, TFilterFormat{}, events);
    EXPECT_FALSE(result.Completed);
    store.ReadFrames(0, int(got.size()), got.data());
    for (size_t i = 0; i < got.size(); ++i) {
        if (int32_t(i) < result.FirstWritten || int32_t(i) > result.LastWritten) {
            ASSERT_EQ(got[i].Left, damaged[i].Left) << i;
            ASSERT_EQ(got[i].Right, damaged[i].Right) << i;
        }
    }
    EXPECT_LT(result.LastWritten, int32_t(damaged.size()) / 2) << "stopped early";
}

} // namespace
