// The noise profiler on frames in memory: which ranges it accepts, that it
// reads nothing outside its range, and what it learns from noise of a known
// level (the expected MDCT magnitudes follow from the transform's definition).
#include "filters/core/restoration/FFTNoiseFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<TStereoFrame> GaussianNoise(size_t Count, double Sigma, unsigned Seed)
{
    std::mt19937 rng(Seed);
    std::normal_distribution<float> dist(0.0f, float(Sigma));
    std::vector<TStereoFrame> v(Count);
    for (TStereoFrame &f : v)
        f = TStereoFrame{dist(rng), dist(rng)};
    return v;
}

// Mean magnitude of an MDCT bin of white noise of deviation Sigma with
// N = 2·Size inputs: X = (4/N)·sum x·w·cos has variance (16/N²)·Sigma²·N/4,
// and the mean of |X| for a normal X is its deviation times sqrt(2/pi).
double NoiseMagnitude(double Sigma, int Size)
{
    return 2.0 * Sigma / std::sqrt(2.0 * Size) * std::sqrt(2.0 / M_PI);
}

// A profiler reading Frames, with plain settings: no smoothing, no
// interpolation, no unchanged low band, a fixed seed.
struct Reader {
    const std::vector<TStereoFrame> *Frames = nullptr;
    int32_t Lowest = INT32_MAX, Highest = INT32_MIN;

    void Bind(TFFTNoiseProfiler &P)
    {
        P.OnRead = [this](int32_t Position, int Count, TStereoFrame *Buffer) {
            ASSERT_LE(Count, TFFTNoiseProfiler::ReadCapacity);
            Lowest = std::min(Lowest, Position);
            Highest = std::max(Highest, Position + Count - 1);
            for (int i = 0; i < Count; ++i) {
                const int64_t at = int64_t(Position) + i;
                (*Buffer++) = at >= 0 && at < int64_t(Frames->size()) ? (*Frames)[size_t(at)] : TStereoFrame{0, 0};
            }
        };
    }
};

void PlainSettings(TFFTNoiseProfiler &P, int Size)
{
    P.SetSize(Size);
    P.SetNoiseMinimum(-120);
    P.Interpolate = false;
    P.NoChangeLoFrequency = 0;
    P.AvgNoiseProfile = 0;
    P.Seed = 7;
}

// A profiler with the plain settings at Size, reading all of Frames.
struct Profiling {
    Profiling(const std::vector<TStereoFrame> &Frames, int Size)
    {
        PlainSettings(P, Size);
        R.Frames = &Frames;
        R.Bind(P);
        P.StartFrame = 0;
        P.EndFrame = int32_t(Frames.size()) - 1;
    }
    TFFTNoiseProfiler P;
    Reader R;
};

bool AllFinite(const std::vector<double> &V)
{
    return std::all_of(V.begin(), V.end(), [](double x) { return std::isfinite(x); });
}

TEST(FFTNoiseProfiler, RangesTooShortForOneBlockAreRefusedAndNothingOutsideTheRangeIsRead)
{
    const std::vector<TStereoFrame> frames = GaussianNoise(200000, 0.01, 1);
    struct Case {
        int size;
        int32_t start;
        int32_t length;
        bool accepted;
    } cases[] = {
        // One profiler block is 2·Size frames; the level scan needs two more.
        {2048, 1000, 2 * 2048, false},
        {2048, 1000, 2 * 2048 + 1, false},
        {2048, 1000, 2 * 2048 + 2, true},
        {512, 0, 2 * 512 + 2, true},
        {2048, 5000, 3 * 2048, true},
        {4096, 777, 10 * 4096 + 5, true},
        {8192, 20000, 40000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", length " << c.length);
        for (unsigned seed : {1u, 2u, 3u}) {
            TFFTNoiseProfiler p;
            PlainSettings(p, c.size);
            p.Seed = seed;
            Reader reader{&frames};
            reader.Bind(p);
            p.StartFrame = c.start;
            p.EndFrame = c.start + c.length - 1;
            EXPECT_EQ(p.MinimumFrames(), 2 * c.size + 2);
            EXPECT_EQ(p.Execute(), c.accepted);
            EXPECT_EQ(p.LastError(),
                      c.accepted ? TNoiseProfileError::None : TNoiseProfileError::RangeTooShort);
            if (c.accepted) {
                EXPECT_GE(reader.Lowest, p.StartFrame);
                EXPECT_LE(reader.Highest, p.EndFrame);
                EXPECT_GT(p.ProfileMean[0], 0.0);
            } else {
                EXPECT_EQ(reader.Highest, INT32_MIN) << "nothing is read";
                EXPECT_EQ(p.ProfileMean[0], 0.0);
            }
            EXPECT_TRUE(AllFinite(p.Profile[0]) && AllFinite(p.Threshold[0]));
            EXPECT_TRUE(AllFinite(p.Profile[1]) && AllFinite(p.Threshold[1]));
        }
    }
}

TEST(FFTNoiseProfiler, WithoutReaderNothingRuns)
{
    TFFTNoiseProfiler p;
    p.StartFrame = 0;
    p.EndFrame = 100000;
    EXPECT_FALSE(p.Execute());
    EXPECT_EQ(p.LastError(), TNoiseProfileError::NoReader);
}

// The figures the settings turn into.
TEST(FFTNoiseProfiler, SettingsFigures)
{
    TFFTNoiseProfiler p;
    for (auto [size, offset] : {std::pair{2048, 39.0}, {512, 33.0}, {8192, 45.0}}) {
        p.SetSize(size);
        EXPECT_DOUBLE_EQ(p.GainOffsetDb, offset) << size;
    }
    p.SetSize(2048);
    // 5000 Hz is bin 464 of 2048 at 44.1 kHz; a low edge above 0.95 of the
    // high one is pulled down to it.
    p.SetProfileHiFrequency(5000);
    p.SetProfileLoFrequency(6000);
    EXPECT_EQ(p.ProfileHiBin, 464);
    EXPECT_EQ(p.ProfileLoBin, 441);
    p.SetNoiseLimit(0);
    EXPECT_EQ(p.NoiseLimitDb, 0.0);
    EXPECT_EQ(p.NoiseLimitLinear, 100.0);
    p.SetNoiseLimit(12);
    EXPECT_EQ(p.GetNoiseLimitDb(), 0);
    p.SetNoiseLimit(-30);
    EXPECT_EQ(p.GetNoiseLimitDb(), -30);
    EXPECT_NEAR(p.NoiseLimitLinear, 0.0316228, 1e-6);
}

TEST(FFTNoiseProfiler, LearnsTheNoiseOfTheQuietPartsNotTheMusic)
{
    // A loud chord for 3 s, noise alone for 2 s, the chord again: the
    // profile is that of the noise.
    const int rate = 44100;
    const double sigma = 0.003;
    std::vector<TStereoFrame> frames = GaussianNoise(size_t(8 * rate), sigma, 11);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i >= size_t(3 * rate) && i < size_t(5 * rate))
            continue;
        const double t = double(i) / rate;
        const float chord = float(0.2 * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 6600 * t) +
                                         std::sin(2 * M_PI * 9000 * t)));
        frames[i].Left += chord;
        frames[i].Right += chord;
    }
    for (int size : {1024, 2048, 4096}) {
        SCOPED_TRACE(size);
        Profiling run(frames, size);
        TFFTNoiseProfiler &p = run.P;
        ASSERT_TRUE(p.Execute());
        const double want = NoiseMagnitude(sigma, size);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(p.ProfileMean[ch] / want, 1.0, 0.05) << "channel " << ch;
            EXPECT_LE(p.Count[ch], TFFTNoiseProfiler::MaxBlocks);
            EXPECT_GE(p.Count[ch], 50);
            for (int i = 0; i < p.Count[ch]; ++i) {
                // Every kept block lies in the noise-only stretch.
                EXPECT_GE(p.Blocks[ch].Position[i], 3 * rate);
                EXPECT_LE(p.Blocks[ch].Position[i] + 2 * size, 5 * rate);
            }
        }
    }
}

TEST(FFTNoiseProfiler, ThresholdsFollowTheNoiseLevelAboveTheFloor)
{
    // With the floor at -120 dB (level scale: magnitude + 39 dB at size
    // 2048) and 100 % reduction, a bin 30 dB above the floor gets twice its
    // profile and a bin 10 dB above gets exactly its profile.
    const int size = 2048;
    struct Case {
        double levelDb; // of a bin on the level scale
        double ratio;
    } cases[] = {{-90.0, 2.0}, {-110.0, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.levelDb);
        const double magnitude = std::pow(10.0, (c.levelDb - 39.0) / 20.0);
        const double sigma = magnitude / NoiseMagnitude(1.0, size);
        const std::vector<TStereoFrame> frames = GaussianNoise(300000, sigma, 5);
        Profiling run(frames, size);
        TFFTNoiseProfiler &p = run.P;
        p.SetNoiseLimit(0);
        ASSERT_TRUE(p.Execute());
        double sum = 0.0;
        for (int k = p.ProfileLoBin; k <= p.ProfileHiBin; ++k)
            sum += p.Threshold[0][k] / p.Profile[0][k];
        EXPECT_NEAR(sum / (p.ProfileHiBin - p.ProfileLoBin + 1), c.ratio, 0.03);
    }
}

TEST(FFTNoiseProfiler, NoiseLimitCapsTheThresholds)
{
    const std::vector<TStereoFrame> frames = GaussianNoise(200000, 0.2, 3);
    Profiling run(frames, 2048);
    TFFTNoiseProfiler &p = run.P;
    p.SetNoiseLimit(-40);
    ASSERT_TRUE(p.Execute());
    const double cap = 0.01 / std::pow(10.0, 39.0 / 20.0);
    EXPECT_NEAR(*std::max_element(p.Threshold[0].begin(), p.Threshold[0].begin() + 2048), cap, cap * 1e-9);
}

TEST(FFTNoiseProfiler, ReductionFactorIsHeldToItsRange)
{
    const std::vector<TStereoFrame> frames = GaussianNoise(20000, 0.01, 3);
    for (auto [given, kept] : {std::pair{40.0, 50.0}, {200.0, 150.0}, {120.0, 120.0}}) {
        Profiling run(frames, 1024);
        TFFTNoiseProfiler &p = run.P;
        p.ReductionFactor = given;
        ASSERT_TRUE(p.Execute());
        EXPECT_EQ(p.ReductionFactor, kept);
    }
}

TEST(FFTNoiseProfiler, ShapingBelowTheProfileBand)
{
    // White noise with a steady 2 kHz tone far above it: the line through
    // the (white) profile band is flat, and below the interpolation band the
    // profile is that line, so the tone is not taken for noise. The unchanged
    // low band F = 1 kHz is zero below 0.1·F and fades in up to 1.1·F.
    const int size = 2048, rate = 44100;
    const double sigma = 0.01;
    std::vector<TStereoFrame> frames = GaussianNoise(400000, sigma, 9);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].Left += float(0.05 * std::sin(2 * M_PI * 2000.0 * double(i) / rate));
    Profiling run(frames, size);
    TFFTNoiseProfiler &p = run.P;
    p.Interpolate = true;
    p.NoChangeLoFrequency = 1000;
    ASSERT_TRUE(p.Execute());
    // The level of the band (the quiet blocks chosen sit a little below the
    // noise's long-term mean).
    const double want = p.ProfileMean[0];
    EXPECT_NEAR(want / NoiseMagnitude(sigma, size), 1.0, 0.05);
    const int lo = int(std::nearbyint(100.0 / (rate / 2) * size));  // 0.1·F
    const int hi = int(std::nearbyint(1100.0 / (rate / 2) * size)); // 1.1·F
    for (int k = 0; k <= lo; ++k)
        EXPECT_EQ(p.Profile[0][k], 0.0) << k;
    EXPECT_NEAR(p.Profile[0][(lo + hi) / 2] / want, 0.5, 0.05);
    // The line continued from the band to bin 100 is only as straight as
    // 200 overlapping blocks of noise make it.
    for (int k = hi; k < p.InterpLoBin; ++k)
        EXPECT_NEAR(p.Profile[0][k] / want, 1.0, 0.06) << k;
}

TEST(FFTNoiseProfiler, LineBelowTheBandNeverGoesNegative)
{
    // Noise that rises steeply with frequency (a first difference of white
    // noise): the straight line through its profile band falls below zero
    // at low bins, and a negative noise magnitude would add to the signal.
    std::vector<TStereoFrame> frames = GaussianNoise(300000, 0.01, 4);
    for (size_t i = frames.size() - 1; i > 0; --i) {
        frames[i].Left -= frames[i - 1].Left;
        frames[i].Right -= frames[i - 1].Right;
    }
    Profiling run(frames, 2048);
    TFFTNoiseProfiler &p = run.P;
    p.Interpolate = true;
    p.SetProfileLoFrequency(8000);
    p.SetProfileHiFrequency(9000);
    ASSERT_TRUE(p.Execute());
    for (int k = 0; k < 2048; ++k) {
        EXPECT_GE(p.Profile[0][k], 0.0) << k;
        EXPECT_GE(p.Threshold[0][k], 0.0) << k;
    }
}

TEST(FFTNoiseProfiler, DigitalSilenceEndsTheSearchAndGivesAZeroProfile)
{
    const std::vector<TStereoFrame> frames(100000, TStereoFrame{0, 0});
    for (bool stereo : {true, false}) {
        Profiling run(frames, 2048);
        TFFTNoiseProfiler &p = run.P;
        p.Stereo = stereo;
        p.FirstChannel = 0;
        p.LastChannel = stereo ? 1 : 0;
        std::vector<int> thresholds;
        p.OnProgress = [&](int Phase, int, int ThresholdPercent, int Phases, int, int) {
            EXPECT_EQ(Phases, stereo ? 4 : 3);
            if (Phase == 1)
                thresholds.push_back(ThresholdPercent);
        };
        ASSERT_TRUE(p.Execute());
        // Every escalation of the search was passed through: 5 % up to 50 %.
        ASSERT_FALSE(thresholds.empty());
        EXPECT_EQ(thresholds.front(), 5);
        EXPECT_EQ(thresholds.back(), 50);
        for (int ch = 0; ch <= (stereo ? 1 : 0); ++ch) {
            EXPECT_EQ(p.ProfileMean[ch], 0.0);
            EXPECT_TRUE(AllFinite(p.Threshold[ch]));
            EXPECT_EQ(*std::max_element(p.Profile[ch].begin(), p.Profile[ch].end()), 0.0);
        }
    }
}

TEST(FFTNoiseProfiler, AbortLeavesAZeroProfile)
{
    const std::vector<TStereoFrame> frames = GaussianNoise(300000, 0.01, 2);
    for (int abortInPhase : {0, 1, 3}) {
        SCOPED_TRACE(abortInPhase);
        Profiling run(frames, 2048);
        TFFTNoiseProfiler &p = run.P;
        std::vector<int> phases;
        p.OnProgress = [&](int Phase, int, int, int, int, int) {
            phases.push_back(Phase);
            if (Phase == abortInPhase)
                p.Abort();
        };
        EXPECT_FALSE(p.Execute());
        EXPECT_EQ(p.LastError(), TNoiseProfileError::Aborted);
        EXPECT_EQ(phases.back(), abortInPhase) << "no later stage reports";
        EXPECT_EQ(p.ProfileMean[0], 0.0);
        EXPECT_EQ(*std::max_element(p.Profile[0].begin(), p.Profile[0].end()), 0.0);
    }
}

} // namespace
