/*
 * Learns the spectrum of the background noise in a range of audio and turns it into a threshold
 * for each frequency bin. Execute runs the stages in a fixed order: it measures the level range,
 * draws quiet blocks at random, thins them to the most uniform ones, improves that set by a scan
 * of the range, then averages the spectra and derives the thresholds. The stages share the block
 * sets, their counts and the acceptance threshold. Block measurements work on one read buffer, so
 * ReadBlock has to come before them.
 */
#include "filters/core/restoration/FFTNoiseFilter.h"

#include "platform/core/Clock.h"
#include "wavedata/core/dsp/MdctPro2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

double LevelDb(double x)
{
    // The clamp keeps log10 away from zero: silence reads as -200 dB, and anything above full
    // scale as 0 dB.
    return 20.0 * std::log10(std::clamp(x, 1e-10, 1.0));
}

double MeanOf(const double *Values, int Lo, int Hi)
{
    // Both bounds are inclusive, so Hi below Lo is an empty span.
    if (Hi < Lo)
        return 0.0;
    double sum = 0.0;
    for (int i = Lo; i <= Hi; ++i)
        sum += Values[i];
    return sum / (Hi - Lo + 1);
}

double MeanVariance(const double *Values, int N)
{
    if (N < 2)
        return 0.0;
    const double mean = MeanOf(Values, 0, N - 1);
    double sum = 0.0;
    for (int i = 0; i < N; ++i)
        sum += (Values[i] - mean) * (Values[i] - mean);
    // The sample variance divided by N once more, which is the squared standard error of the mean.
    // The values 1 and 3 give 2 / 1 / 2 = 1. It falls both when values agree better and when there
    // are more of them.
    return sum / (N - 1) / N;
}

void LinearFit(const double *X, const double *Y, int N, double &A, double &B)
{
    A = B = 0.0;
    if (N <= 0)
        return;
    const double mx = MeanOf(X, 0, N - 1), my = MeanOf(Y, 0, N - 1);
    double sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < N; ++i) {
        sxy += (X[i] - mx) * (Y[i] - my);
        sxx += (X[i] - mx) * (X[i] - mx);
    }
    // Equal X values, or a single point, have no slope; the result is then a flat line through the
    // mean of Y.
    B = sxx > 0.0 ? sxy / sxx : 0.0;
    A = my - B * mx;
}

namespace {

// Relative-level limits of the block search by escalation; from the tenth
// escalation on every block is taken.
constexpr double AcceptTable[10] = {0.05, 0.08, 0.10, 0.12, 0.15, 0.15, 0.20, 0.25, 0.30, 0.50};
constexpr int RandomBlocks = 100;
constexpr int ThinnedBlocks = 50;
constexpr double SilencePeak = 1e-4; // -80 dB

int RoundInt(double x)
{
    return int(std::nearbyint(x));
}

// Variance measure (MeanVariance) of N values given their sum and sum of
// squares: what a block search compares thousands of times per run.
double MeanVarianceOfSums(double Sum, double SumSq, int N)
{
    if (N < 2)
        return 0.0;
    // Uses the identity that the squared deviations add up to SumSq - Sum * Sum / N: for 1 and 3
    // that is 10 - 16 / 2 = 2. Rounding can take the difference of two nearly equal numbers
    // slightly below zero, hence the max.
    return std::max(0.0, SumSq - Sum * Sum / N) / (N - 1) / N;
}

// A seed from the wall clock, with a count of the calls added so that two
// runs within one millisecond still draw different seeds.
uint32_t ClockSeed()
{
    static std::atomic<uint32_t> calls{0};
    const auto ms = uint64_t(kls::clock().wallNow());
    return uint32_t(ms ^ (ms >> 32)) + calls.fetch_add(1) * 0x9E3779B9u;
}

} // namespace

TFFTNoiseProfiler::TFFTNoiseProfiler()
    : FTransform(std::make_unique<TMDCTpro2>())
    , FBuffer(ReadCapacity)
{
    for (int ch = 0; ch < 2; ++ch) {
        Profile[ch].assign(MaxSize, 0.0);
        Threshold[ch].assign(MaxSize, 0.0);
        MinLevel[ch] = MaxLevel[ch] = FloorLevel[ch] = 0.0;
    }
    // The size comes first because SetNoiseMinimum converts with the gain offset that SetSize
    // works out.
    SetSize(2048);
    SetNoiseLimit(-30);
    SetNoiseMinimum(-120);
}

TFFTNoiseProfiler::~TFFTNoiseProfiler() = default;

void TFFTNoiseProfiler::SetSize(int Value)
{
    Value = std::clamp(Value, 2, MaxSize);
    FTransform->SetSize(Value);
    // For a size of 2048 this is 3 * log2(8192) = 39 dB, so ToLevel multiplies a bin magnitude by
    // about 89. The bins depend on the size too and have to be worked out again.
    GainOffsetDb = 3.0 * std::log2(4.0 * Value);
    UpdateBins();
}

int TFFTNoiseProfiler::GetSize() const
{
    return FTransform->Size();
}

void TFFTNoiseProfiler::SetSampleRate(int Hz)
{
    FSampleRate = std::max(Hz, 1);
    UpdateBins();
}

void TFFTNoiseProfiler::SetInterpolationFrequency(int Hz)
{
    FInterpolationFrequency = std::max(Hz, 0);
    UpdateBins();
}

void TFFTNoiseProfiler::SetProfileLoFrequency(int Hz)
{
    FProfileLoFrequency = std::max(Hz, 0);
    UpdateBins();
}

void TFFTNoiseProfiler::SetProfileHiFrequency(int Hz)
{
    FProfileHiFrequency = std::max(Hz, 0);
    UpdateBins();
}

void TFFTNoiseProfiler::SetNoiseMinimum(int dB)
{
    NoiseMinimumDb = dB;
    NoiseMinimumLinear = std::pow(10.0, dB / 20.0);
    NoiseMinimumScaled = FromLevel(NoiseMinimumLinear);
}

void TFFTNoiseProfiler::SetNoiseLimit(int dB)
{
    // Zero or a positive value switches the limit off: the linear cap of 100 lies 40 dB above full
    // scale.
    if (dB < 0) {
        NoiseLimitDb = dB;
        NoiseLimitLinear = std::pow(10.0, dB / 20.0);
    } else {
        NoiseLimitDb = 0.0;
        NoiseLimitLinear = 100.0;
    }
}

int TFFTNoiseProfiler::GetNoiseLimitDb() const
{
    return RoundInt(NoiseLimitDb);
}

double TFFTNoiseProfiler::ToLevel(double x) const
{
    return x > 0.0 ? x * std::pow(10.0, GainOffsetDb / 20.0) : 0.0;
}

double TFFTNoiseProfiler::FromLevel(double x) const
{
    return x > 0.0 ? x / std::pow(10.0, GainOffsetDb / 20.0) : 0.0;
}

void TFFTNoiseProfiler::UpdateBins()
{
    const int size = GetSize();
    const double half = FSampleRate / 2.0;
    // Frequencies far above half the rate (settings of another rate) would
    // overflow the bin arithmetic; every bin is held below Size anyway.
    auto bin = [&](double Hz) { return RoundInt(std::min(Hz / half, 2.0) * size); };
    // At 44100 Hz and a size of 2048, 1000 Hz falls on bin 1000 / 22050 * 2048, rounded to 93. The
    // crossover to the fitted line runs from 20 percent below the interpolation frequency to 20
    // percent above it.
    InterpLoBin = bin(0.8 * FInterpolationFrequency);
    InterpHiBin = bin(1.2 * FInterpolationFrequency);
    ProfileLoBin = bin(FProfileLoFrequency);
    ProfileHiBin = std::min(bin(FProfileHiFrequency), size - 1);
    // Keeps the profile band from being empty or reversed when the low frequency is set at or
    // above the high one.
    ProfileLoBin = std::min(ProfileLoBin, RoundInt(0.95 * ProfileHiBin));
    InterpHiBin = std::min(InterpHiBin, size - 1);
    // An interpolation frequency of 0 puts both bins at 0 and the low one then at -1, which
    // BuildProfile takes as no interpolation.
    if (InterpLoBin >= InterpHiBin)
        InterpLoBin = InterpHiBin - 1;
}

bool TFFTNoiseProfiler::ReportProgress(int Phase, int Channel, double Fraction, int Step)
{
    if (OnProgress) {
        // In stereo the per-channel steps are spread out so that the two channels differ: step 2
        // becomes 2 for the left and 3 for the right.
        if (Stereo && Step > 1)
            Step = (2 * Step - 2) | (Channel & 1);
        const int percent = RoundInt(Fraction * 100.0);
        if (percent != LastPercent) {
            LastPercent = percent;
            OnProgress(Phase, percent, RoundInt(AcceptThreshold * 100.0), Phases, Step, Stereo ? Channel : 255);
        } else {
            Idle();
        }
    }
    // Read after the callback, so an abort requested from within it stops the calling stage at
    // once.
    return Aborted;
}

float TFFTNoiseProfiler::ReadBlock(int32_t P)
{
    const int n = 2 * GetSize();
    // Replaces the buffer that MeanAbs, AnalyzeBlock and BandLevel work on, so their results
    // belong to the block read last. The returned peak covers both channels in stereo.
    OnRead(P, n, FBuffer.data());
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(FBuffer[i].Left));
        if (Stereo)
            peak = std::max(peak, std::fabs(FBuffer[i].Right));
    }
    return peak;
}

double TFFTNoiseProfiler::MeanAbs(int Ch) const
{
    const int n = 2 * GetSize();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += std::fabs(Ch == 0 ? FBuffer[i].Left : FBuffer[i].Right);
    return sum / n;
}

void TFFTNoiseProfiler::AnalyzeBlock(int Ch)
{
    const int size = GetSize();
    // The block is two transform sizes long and goes in as two halves in time order; callers use
    // the magnitudes left after the second.
    for (int half = 0; half < 2; ++half) {
        const TStereoFrame *frames = FBuffer.data() + half * size;
        for (int i = 0; i < size; ++i)
            FTransform->Input[i] = Ch == 0 ? frames[i].Left : frames[i].Right;
        FTransform->Analyze();
    }
}

double TFFTNoiseProfiler::BandLevel(int Ch)
{
    AnalyzeBlock(Ch);
    if (ProfileHiBin < ProfileLoBin)
        return LevelDb(0.0);
    double sum = 0.0;
    for (int k = ProfileLoBin; k <= ProfileHiBin; ++k)
        sum += LevelDb(FTransform->Magnitude[k]);
    return sum / (ProfileHiBin - ProfileLoBin + 1);
}

bool TFFTNoiseProfiler::Execute()
{
    // Cleared before the checks below, so a run that fails on them leaves no profile of an earlier
    // run behind.
    for (int ch = 0; ch < 2; ++ch) {
        ProfileMean[ch] = 0.0;
        std::fill(Profile[ch].begin(), Profile[ch].end(), 0.0);
        std::fill(Threshold[ch].begin(), Threshold[ch].end(), 0.0);
        Count[ch] = 0;
    }
    Aborted = false;
    LastPercent = -1;
    FError = TNoiseProfileError::None;
    if (!OnRead) {
        FError = TNoiseProfileError::NoReader;
        return false;
    }
    // A shorter range holds no whole measuring block: the level statistics
    // would divide by zero blocks.
    if (int64_t(EndFrame) - StartFrame + 1 < MinimumFrames()) {
        FError = TNoiseProfileError::RangeTooShort;
        return false;
    }
    // The last channel is held to the first or above, so at least one channel is worked on.
    FirstChannel = std::clamp(FirstChannel, 0, 1);
    LastChannel = std::clamp(LastChannel, FirstChannel, 1);
    Phases = Stereo ? 4 : 3;

    MeasureLevels();
    CollectRandomBlocks();
    for (int ch = FirstChannel; ch <= LastChannel; ++ch)
        ThinOutBlocks(ch);
    for (int ch = FirstChannel; ch <= LastChannel; ++ch)
        OptimizeBlocks(ch);
    for (int ch = FirstChannel; ch <= LastChannel; ++ch)
        BuildProfile(ch);
    // After an abort the thresholds stay at zero rather than being built from an incomplete
    // profile.
    if (!Aborted)
        BuildThresholds();
    if (Aborted)
        FError = TNoiseProfileError::Aborted;
    return !Aborted;
}

void TFFTNoiseProfiler::MeasureLevels()
{
    const int size = GetSize();
    for (int ch = 0; ch < 2; ++ch) {
        MinLevel[ch] = 1e37;
        MaxLevel[ch] = -1e37;
        FloorLevel[ch] = 0.0;
    }
    int blocks = 0;
    for (int32_t p = StartFrame; p < EndFrame - 2 * size;) {
        ReadBlock(p);
        p += 2 * size;
        ++blocks;
        for (int ch = 0; ch < 2; ++ch) {
            float smallest = 1e30f;
            for (int i = 0; i < 2 * size; ++i)
                smallest = std::min(smallest, std::fabs(ch == 0 ? FBuffer[i].Left : FBuffer[i].Right));
            // The floor is the average over the blocks of their smallest absolute sample. The
            // later stages reject blocks whose mean level is under a quarter of it.
            FloorLevel[ch] += smallest;
            const double m = MeanAbs(ch);
            MinLevel[ch] = std::min(MinLevel[ch], m);
            MaxLevel[ch] = std::max(MaxLevel[ch], m);
        }
        if (ReportProgress(0, 255, double(p - StartFrame) / (EndFrame - StartFrame), 0))
            return;
    }
    for (int ch = 0; ch < 2; ++ch) {
        FloorLevel[ch] /= std::max(blocks, 1);
        // A range of constant level would leave a spread of zero to divide by. This leaves a
        // spread below 1e-15, which the block searches test for and then skip the division.
        if (!(MaxLevel[ch] > MinLevel[ch]))
            MaxLevel[ch] = MinLevel[ch] + 1e-16;
    }
}

void TFFTNoiseProfiler::CollectRandomBlocks()
{
    if (Aborted)
        return;
    // The seed is kept in SeedUsed, so a run can be repeated by passing it in as Seed.
    SeedUsed = Seed ? *Seed : ClockSeed();
    std::mt19937 rng(SeedUsed);
    // Every block start whose block lies wholly inside the range.
    std::uniform_int_distribution<int32_t> pick(StartFrame, LastBlockStart());
    int escalation = 0, misses = 0;
    AcceptThreshold = AcceptTable[0];
    Count[0] = Count[1] = 0;
    while (Count[0] < RandomBlocks || Count[1] < RandomBlocks) {
        const int32_t p = pick(rng);
        const float peak = ReadBlock(p);
        // From the tenth escalation on even silent blocks are taken, which lets the search finish
        // on a range that is silent throughout.
        if (peak < SilencePeak && escalation <= 9) {
            ++misses;
        } else {
            for (int ch = FirstChannel; ch <= LastChannel; ++ch) {
                if (Count[ch] >= RandomBlocks)
                    continue;
                const double spread = MaxLevel[ch] - MinLevel[ch];
                const double m = MeanAbs(ch);
                // The relative level places the block between the quietest and the loudest one
                // measured. With levels from 0.001 to 0.101 and a threshold of 0.05, blocks with a
                // mean below 0.006 are accepted.
                if (spread < 1e-15 || escalation > 9 ||
                    (m >= FloorLevel[ch] / 4 && (m - MinLevel[ch]) / spread < AcceptThreshold)) {
                    Blocks[ch].Position[Count[ch]] = p;
                    Blocks[ch].Level[Count[ch]] = BandLevel(ch);
                    ++Count[ch];
                    misses = 0;
                    // The loop waits for both counts, so with one channel the other count has to
                    // follow or it would not end.
                    if (FirstChannel == LastChannel)
                        Count[1 - ch] = Count[ch];
                } else {
                    ++misses;
                }
            }
        }
        // More than 100 misses since the last accepted block mean the limit is too strict. Both
        // sets start again under the next limit, so that a finished set was gathered under a
        // single one. OptimizeBlocks later uses the limit reached here.
        if (misses > 100) {
            Count[0] = Count[1] = 0;
            ++escalation;
            AcceptThreshold = AcceptTable[std::min(escalation, 9)];
            Idle();
            if (Aborted)
                return;
            misses = 0;
        }
        if (ReportProgress(1, 255, (Count[0] + Count[1]) / 200.0, 1))
            return;
    }
}

void TFFTNoiseProfiler::ThinOutBlocks(int Ch)
{
    if (Aborted)
        return;
    TBlockSet &set = Blocks[Ch];
    // Each round drops the block whose removal leaves the lowest variance measure, which is the
    // worst outlier: of -60, -61 and -40 dB it is -40. Taking one value out of the sums spares a
    // pass over the set for each candidate.
    while (Count[Ch] > ThinnedBlocks) {
        const int n = Count[Ch];
        double sum = 0.0, sumSq = 0.0;
        for (int i = 0; i < n; ++i) {
            sum += set.Level[i];
            sumSq += set.Level[i] * set.Level[i];
        }
        int best = 0;
        double bestValue = 0.0;
        for (int i = 0; i < n; ++i) {
            const double v = set.Level[i];
            const double value = MeanVarianceOfSums(sum - v, sumSq - v * v, n - 1);
            if (i == 0 || value < bestValue) {
                best = i;
                bestValue = value;
            }
        }
        // Closes the gap in both arrays alike, since a position and its level share an index.
        std::copy(set.Position + best + 1, set.Position + n, set.Position + best);
        std::copy(set.Level + best + 1, set.Level + n, set.Level + best);
        --Count[Ch];
    }
}

void TFFTNoiseProfiler::OptimizeBlocks(int Ch)
{
    if (Aborted)
        return;
    const int size = GetSize();
    TBlockSet &set = Blocks[Ch];
    const double spread = MaxLevel[Ch] - MinLevel[Ch];
    // The step is the size divided by this number. It shrinks to a sixteenth after a block was
    // kept, to search its surroundings closely, and widens again up to a third while nothing
    // useful turns up. For a size of 2048 that is 128 to 682 frames.
    int divisor = 8;
    // Only blocks that lie wholly inside the range are read.
    const int32_t last = LastBlockStart();
    for (int32_t p = StartFrame; p <= last;) {
        const float peak = ReadBlock(p);
        if (peak < SilencePeak) {
            if (divisor > 3)
                --divisor;
            p += size / divisor;
        } else {
            const double m = MeanAbs(Ch);
            const double relative = spread < 1e-15 ? 0.0 : (m - MinLevel[Ch]) / spread;
            if (m < FloorLevel[Ch] / 4 || relative >= AcceptThreshold) {
                p += size / 3;
            } else {
                const double v = BandLevel(Ch);
                const int c = Count[Ch];
                double sum = 0.0, sumSq = 0.0;
                for (int i = 0; i < c; ++i) {
                    sum += set.Level[i];
                    sumSq += set.Level[i] * set.Level[i];
                }
                const double current = MeanVarianceOfSums(sum, sumSq, c);
                bool kept = false;
                if (c < MaxBlocks) {
                    // A block is added only if it lowers the measure. Levels 1 and 3 measure 1;
                    // adding 2 gives 1 / 3 and is kept, adding 10 gives about 7.4 and is not.
                    if (MeanVarianceOfSums(sum + v, sumSq + v * v, c + 1) < current) {
                        set.Level[c] = v;
                        set.Position[c] = p;
                        ++Count[Ch];
                        kept = true;
                    }
                } else {
                    // With the set full, the new block can only replace one. The swap that lowers
                    // the measure most is made, and none if no swap lowers it.
                    int best = -1;
                    double bestValue = current;
                    for (int j = 0; j < c; ++j) {
                        const double l = set.Level[j];
                        const double value = MeanVarianceOfSums(sum - l + v, sumSq - l * l + v * v, c);
                        if (value < bestValue) {
                            best = j;
                            bestValue = value;
                        }
                    }
                    if (best >= 0) {
                        set.Level[best] = v;
                        set.Position[best] = p;
                        kept = true;
                    }
                }
                if (kept)
                    divisor = 16;
                else if (divisor > 3)
                    --divisor;
                p += size / divisor;
            }
        }
        if (ReportProgress(3, Ch, double(p - StartFrame) / (EndFrame - StartFrame), 2))
            return;
    }
}

void TFFTNoiseProfiler::BuildProfile(int Ch)
{
    std::vector<double> &profile = Profile[Ch];
    std::fill(profile.begin(), profile.end(), 0.0);
    if (Count[Ch] <= 0 || Aborted)
        return;
    const int size = GetSize();
    for (int i = 0; i < Count[Ch]; ++i) {
        ReadBlock(Blocks[Ch].Position[i]);
        AnalyzeBlock(Ch);
        for (int k = 0; k < size; ++k)
            profile[k] += FTransform->Magnitude[k];
    }
    for (int k = 0; k < size; ++k)
        profile[k] /= Count[Ch];

    const double a = AvgNoiseProfile;
    if (a > 0.0) {
        // Smooths from the highest bin down, starting from that bin's own value so that it stays
        // unchanged. With a = 3, a running value of 1 and a bin of 5 give (3 + 5) / 4 = 2.
        double s = profile[size - 1];
        for (int k = size - 1; k >= 0; --k) {
            s = (s * a + profile[k]) / (a + 1.0);
            profile[k] = s;
        }
    }

    if (Interpolate && ProfileHiBin >= ProfileLoBin && InterpLoBin >= 0) {
        const int n = ProfileHiBin - ProfileLoBin + 1;
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = ProfileLoBin + i;
        double fa, fb;
        LinearFit(x.data(), profile.data() + ProfileLoBin, n, fa, fb);
        // The straight line continued below the profile band; a noise that
        // rises with frequency would take it below zero, and a negative
        // noise magnitude would add to the signal instead of subtracting.
        auto line = [&](int k) { return std::max(fa + fb * k, 0.0); };
        const int span = std::max(InterpHiBin - InterpLoBin, 1);
        for (int k = InterpLoBin; k <= InterpHiBin; ++k) {
            // The weight runs from 0 at the low bin, where the line counts alone, to 1 at the high
            // bin, where the measured profile does, so neither end has a jump.
            const double f = double(k - InterpLoBin) / span;
            profile[k] = f * profile[k] + (1.0 - f) * line(k);
        }
        for (int k = 0; k < InterpLoBin; ++k)
            profile[k] = line(k);
    }

    if (NoChangeLoFrequency > 0) {
        const double half = FSampleRate / 2; // whole hertz, as stored
        // Bins below a tenth of the frequency get no noise at all, and a raised cosine brings the
        // profile back to full by 1.1 times the frequency, passing one half midway. For 100 Hz at
        // 44100 Hz and size 2048 the ramp runs from bin 1 to bin 10.
        const int lo = std::min(RoundInt(0.1 * NoChangeLoFrequency / half * size), size - 1);
        const int hi = std::min(RoundInt(1.1 * NoChangeLoFrequency / half * size), size - 1);
        for (int k = 0; k < lo; ++k)
            profile[k] = 0.0;
        if (hi > lo) {
            for (int k = lo; k <= hi; ++k)
                profile[k] *= (1.0 - std::cos(M_PI * (k - lo) / (hi - lo))) * 0.5;
        } else {
            // Both ends fell on one bin, where the ramp would divide by zero.
            profile[lo] = 0.0;
        }
    }
    // Taken last, so the mean includes the smoothing, the interpolation and the low-frequency
    // fade.
    ProfileMean[Ch] = MeanOf(profile.data(), ProfileLoBin, ProfileHiBin);
}

void TFFTNoiseProfiler::BuildThresholds()
{
    ReductionFactor = std::clamp(ReductionFactor, 50.0, 150.0);
    const double r = ReductionFactor;
    // The slope of the factor against level is g / h. At a reduction of 50, g is 0 and the factor
    // is 1 at every level; at 100, g is 1 and h is 20.
    const double h = (100.0 - 0.6 * r) / 2.0;
    const double g = r >= 100.0 ? 1.0 : (r - 50.0) / 50.0;
    const double cap = FromLevel(NoiseLimitLinear);
    const int size = GetSize();
    for (int ch = FirstChannel; ch <= LastChannel; ++ch) {
        for (int k = 0; k < size; ++k) {
            const double u = ToLevel(Profile[ch][k]);
            double a = u > NoiseMinimumLinear ? 20.0 * std::log10(u) : NoiseMinimumDb;
            a = std::min(a, NoiseLimitDb);
            const double f = std::max(a - NoiseMinimumDb, 0.0);
            // f is the decibels of the bin above the noise minimum. At a reduction of 100, f = 10
            // gives the profile itself, f = 30 gives 1 + 20 / 20 = 2 times the profile and f = 0
            // half of it. The cap is in the same scale as the profile, not in levels.
            Threshold[ch][k] = std::min((1.0 + (f - 10.0) * g / h) * Profile[ch][k], cap);
        }
    }
}
