#include "wavedata/core/dsp/WavResample.h"

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/SimdVec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numeric>

static_assert(sizeof(TStereoFrame) == 2 * sizeof(float), "frames are pairs of floats");

namespace {

// The low-pass, in periods of the lower rate: its half width, its cutoff as
// a fraction of the lower rate's Nyquist frequency and the Kaiser window's
// beta. Together they keep the pass band within 0.03 dB up to 0.9 of the
// Nyquist frequency and everything from the Nyquist frequency on at least
// 96 dB down (alias and image products alike).
constexpr double HalfWidth = 56.0;
constexpr double CutoffFraction = 0.944;
constexpr double KaiserBeta = 9.73;
// Conversions steeper than about 1:36 keep this width, and their transition
// band widens instead.
constexpr int MaxHalfWidth = 2048;
// A table of one row per exact phase as long as it stays this small (floats);
// beyond it, rows 1/256 of the lower rate's period apart, read with linear
// interpolation (its error stays below -110 dB).
constexpr int64_t MaxExactTable = 1 << 18;
constexpr double InterpolatedPhases = 256.0;
// Input frames taken in before older ones are dropped from the history.
constexpr int HistoryBlock = 4096;

double BesselI0(double X)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 500; ++k) {
        const double h = X / (2.0 * k);
        term *= h * h;
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}

// What one call of ConvertReady works on.
struct TRun {
    const float *Table;
    const float *Slope;
    const float *History[2];
    float *Dst;
    int64_t Up, Down;
    int Taps, Phases, Fill, Stride;
    // Frame output from one channel: the right side copies the left.
    bool CopyLeft;
    int64_t Position;
};

// Weighted sums of Taps held frames per channel; C the coefficients (with
// Slope · F added when interpolating between rows).
template <bool Interpolate, int Channels>
__attribute__((always_inline)) inline void Dot(const float *C, const float *S, float F, const float *const *X,
                                               int Taps, float *Out)
{
    const v8sf f = SplatV(F);
    auto coefficients = [&](int M) {
        if constexpr (Interpolate)
            return LoadV(C + M) + f * LoadV(S + M);
        else
            return LoadV(C + M);
    };
    v8sf a0 = SplatV(0.0f), a1 = a0, b0 = a0, b1 = a0;
    int m = 0;
    for (; m + 16 <= Taps; m += 16) {
        const v8sf c0 = coefficients(m), c1 = coefficients(m + 8);
        a0 += c0 * LoadV(X[0] + m);
        a1 += c1 * LoadV(X[0] + m + 8);
        if constexpr (Channels == 2) {
            b0 += c0 * LoadV(X[1] + m);
            b1 += c1 * LoadV(X[1] + m + 8);
        }
    }
    if (m < Taps) {
        const v8sf c0 = coefficients(m);
        a0 += c0 * LoadV(X[0] + m);
        if constexpr (Channels == 2)
            b0 += c0 * LoadV(X[1] + m);
    }
    Out[0] = SumV(a0 + a1);
    if constexpr (Channels == 2)
        Out[1] = SumV(b0 + b1);
}

template <bool Interpolate, int Channels>
__attribute__((always_inline)) inline int ConvertLoop(TRun &R)
{
    int written = 0;
    int64_t position = R.Position;
    // An output frame is due as soon as its newest tap is held.
    for (;;) {
        const int64_t start = position / R.Up;
        if (start + R.Taps > R.Fill)
            break;
        const int64_t phase = position - start * R.Up;
        const float *x[2] = {R.History[0] + start, R.History[1] + start};
        const float *c, *s = nullptr;
        float f = 0.0f;
        if constexpr (Interpolate) {
            const int64_t fine = phase * R.Phases;
            const int64_t row = fine / R.Up;
            f = static_cast<float>(static_cast<double>(fine - row * R.Up) / static_cast<double>(R.Up));
            c = R.Table + row * R.Taps;
            s = R.Slope + row * R.Taps;
        } else {
            c = R.Table + phase * R.Taps;
        }
        float *out = R.Dst + static_cast<std::ptrdiff_t>(written) * R.Stride;
        Dot<Interpolate, Channels>(c, s, f, x, R.Taps, out);
        if (Channels == 1 && R.CopyLeft)
            out[1] = out[0];
        ++written;
        position += R.Down;
    }
    R.Position = position;
    return written;
}

// Writes every output frame whose input is held; returns their number.
KLS_VECTOR_CLONES
int ConvertReady(TRun &R, bool Interpolate, int Channels)
{
    if (Interpolate)
        return Channels == 2 ? ConvertLoop<true, 2>(R) : ConvertLoop<true, 1>(R);
    return Channels == 2 ? ConvertLoop<false, 2>(R) : ConvertLoop<false, 1>(R);
}

} // namespace

TWavResample::TWavResample() = default;

TWavResample::~TWavResample() = default;

void TWavResample::FreeFilters()
{
    FTable = {};
    FSlope = {};
    FHistory[0] = {};
    FHistory[1] = {};
    FFill = 0;
    FPosition = 0;
    FTaps = 0;
    FLag = 0;
}

void TWavResample::Init()
{
    FreeFilters();
    FInFrequency = std::max(1, InFrequency);
    FOutFrequency = std::max(1, OutFrequency);
    FStereo = Stereo;
    FStep = static_cast<double>(FInFrequency) / FOutFrequency;
    FUpsampling = FOutFrequency > FInFrequency;
    FRatio = FUpsampling ? static_cast<double>(FInFrequency) / FOutFrequency
                         : static_cast<double>(FOutFrequency) / FInFrequency;
    FLag = 0;
    if (FInFrequency == FOutFrequency)
        return;

    const int64_t g = std::gcd(FInFrequency, FOutFrequency);
    FUp = FOutFrequency / g;
    FDown = FInFrequency / g;
    // Everything in input frames: the lower rate's period relative to them.
    const double lower = FUpsampling ? 1.0 : FRatio;
    const double wanted = std::min<double>(MaxHalfWidth, std::ceil(HalfWidth / lower));
    const int half = (static_cast<int>(wanted) + 3) / 4 * 4;
    FTaps = 2 * half;
    FInterpolate = FUp * FTaps > MaxExactTable;
    FPhases = FInterpolate ? std::max(16, static_cast<int>(std::ceil(InterpolatedPhases * lower)))
                           : static_cast<int>(FUp);

    // Row p weighs the held frames, oldest first, for an output time
    // p / FPhases of a frame after the newest of the older half; each row
    // sums to 1, so a constant comes out unchanged at every phase.
    const double cutoff = CutoffFraction * 0.5 * lower;
    const double norm = 1.0 / BesselI0(KaiserBeta);
    const int rows = FPhases + (FInterpolate ? 1 : 0);
    FTable.resize(static_cast<size_t>(rows) * FTaps);
    std::vector<double> row(FTaps);
    for (int p = 0; p < rows; ++p) {
        const double phase = static_cast<double>(p) / FPhases;
        double sum = 0.0;
        for (int m = 0; m < FTaps; ++m) {
            const double t = phase + half - 1 - m;
            const double u = t / half;
            const double window = std::fabs(u) < 1.0 ? BesselI0(KaiserBeta * std::sqrt(1.0 - u * u)) * norm : 0.0;
            const double x = 2.0 * cutoff * t;
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            row[m] = sinc * window;
            sum += row[m];
        }
        for (int m = 0; m < FTaps; ++m)
            FTable[static_cast<size_t>(p) * FTaps + m] = static_cast<float>(row[m] / sum);
    }
    if (FInterpolate) {
        FSlope.resize(static_cast<size_t>(FPhases) * FTaps);
        for (size_t i = 0; i < FSlope.size(); ++i)
            FSlope[i] = FTable[i + FTaps] - FTable[i];
        FTable.resize(FSlope.size());
    }

    // The largest whole output lag at which no output frame falls due
    // before the first input frame: then every call yields at most
    // Count · OutFrequency / InFrequency + 1 frames, and a second yields
    // exactly OutFrequency.
    FLag = static_cast<int>(half * FUp / FDown);
    const int64_t lag = static_cast<int64_t>(FLag) * FDown;
    const int64_t lead = (lag + FUp - 1) / FUp;
    // Silence before the first input frame, as far back as output frame 0
    // reaches.
    FFill = static_cast<int>(half - 1 + lead);
    FPosition = lead * FUp - lag;
    const size_t capacity = static_cast<size_t>(FTaps + HistoryBlock);
    const int channels = FStereo ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        FHistory[c].assign(capacity, 0.0f);
}

int TWavResample::ResampleStereo(const TStereoFrame *Src, TStereoFrame *Dst, int Count)
{
    return Resample(reinterpret_cast<const float *>(Src), Count, false, reinterpret_cast<float *>(Dst));
}

int TWavResample::ResampleMono(const float *Src, float *Dst, int Count)
{
    return Resample(Src, Count, true, Dst);
}

// Drops the held frames that no coming output frame needs.
void TWavResample::Compact()
{
    const int drop = static_cast<int>(std::min<int64_t>(FPosition / FUp, FFill));
    const int channels = FStereo ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        std::memmove(FHistory[c].data(), FHistory[c].data() + drop, sizeof(float) * (FFill - drop));
    FFill -= drop;
    FPosition -= drop * FUp;
}

int TWavResample::Resample(const float *Src, int Count, bool Mono, float *Dst)
{
    if (Count <= 0)
        return 0;
    const int channels = (FStereo && !Mono) ? 2 : 1;
    // Frame mode walks pairs of floats; mono mode single floats.
    const int stride = Mono ? 1 : 2;

    if (FTable.empty()) {
        if (Mono) {
            std::memmove(Dst, Src, sizeof(float) * Count);
        } else {
            for (int i = 0; i < Count; ++i) {
                const float left = Src[2 * i];
                Dst[2 * i] = left;
                Dst[2 * i + 1] = FStereo ? Src[2 * i + 1] : left;
            }
        }
        return Count;
    }

    const int capacity = static_cast<int>(FHistory[0].size());
    TRun run{};
    run.Table = FTable.data();
    run.Slope = FSlope.data();
    run.Up = FUp;
    run.Down = FDown;
    run.Taps = FTaps;
    run.Phases = FPhases;
    run.Stride = stride;
    run.CopyLeft = !Mono && channels == 1;
    int written = 0;
    for (int done = 0; done < Count;) {
        if (FFill == capacity)
            Compact();
        const int n = std::min(Count - done, capacity - FFill);
        float *left = FHistory[0].data() + FFill;
        if (Mono) {
            std::memcpy(left, Src + done, sizeof(float) * n);
        } else if (channels == 2) {
            float *right = FHistory[1].data() + FFill;
            for (int i = 0; i < n; ++i) {
                left[i] = Src[2 * (done + i)];
                right[i] = Src[2 * (done + i) + 1];
            }
        } else {
            for (int i = 0; i < n; ++i)
                left[i] = Src[2 * (done + i)];
        }
        FFill += n;
        done += n;

        run.History[0] = FHistory[0].data();
        run.History[1] = channels == 2 ? FHistory[1].data() : nullptr;
        run.Dst = Dst + static_cast<std::ptrdiff_t>(written) * stride;
        run.Fill = FFill;
        run.Position = FPosition;
        written += ConvertReady(run, FInterpolate, channels);
        FPosition = run.Position;
    }
    return written;
}
