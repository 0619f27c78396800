// FFT against FFTW (estimate and measure plans) for sizes 256 to 65,536, and
// the resampler against libsoxr's high-quality setting, with speed ratios,
// stop band, images and pass band side by side.

#include "common/RatioReport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/FftCore.h"
#include "wavedata/core/dsp/Fourier.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/dsp/FftLib.h"

#include <fftw3.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using dsptest::RandomSignal;

// ---- FFT -------------------------------------------------------------------

void BM_FourierTransform(benchmark::State &State)
{
    const int n = static_cast<int>(State.range(0));
    // Seeds 1 and 2 give the real and imaginary parts different noise, made before the loop so
    // that it is not timed. Both are const and the results go to arrays of their own, so each
    // iteration transforms the same data without a refill.
    const std::vector<float> re = RandomSignal(n, 1), im = RandomSignal(n, 2);
    std::vector<float> outRe(n), outIm(n);
    for (auto _ : State) {
        FourierTransform(-6.2831855f, n, re.data(), im.data(), outRe.data(), outIm.data(), false);
        benchmark::DoNotOptimize(outRe.data());
    }
}

void BM_RealFFT(benchmark::State &State)
{
    const int n = static_cast<int>(State.range(0));
    const std::vector<float> x = RandomSignal(n, 3);
    std::vector<float> data(n);
    for (auto _ : State) {
        // RealFFT works in place, so the signal is put back before each call; otherwise an
        // iteration would transform the previous one's result. This copy falls inside the timed
        // loop and is part of the figure.
        std::copy(x.begin(), x.end(), data.begin());
        RealFFT(data.data(), n, 1);
        benchmark::DoNotOptimize(data.data());
    }
}

// Times an FFTW plan made by Plan(n, flags) over buffers it allocates.
template <typename TMakePlan>
void Fftw(benchmark::State &State, unsigned Flags, TMakePlan Plan)
{
    const int n = static_cast<int>(State.range(0));
    float *in = fftwf_alloc_real(2 * n);
    // Sized for either kind of plan. With n = 256, a complex transform writes 256 pairs, 512
    // floats, and a real one 129 pairs, 258 floats; 514 are allocated. The input's 2n floats hold
    // n complex values, of which a real plan reads the first n.
    float *out = fftwf_alloc_real(2 * n + 2);
    // Planning stays outside the timed loop, so the long search of FFTW_MEASURE does not count
    // against the transform.
    fftwf_plan plan = Plan(n, in, out, Flags);
    // Planning with FFTW_MEASURE overwrites the input: fill it afterwards.
    const std::vector<float> x = RandomSignal(2 * n, 1);
    // One fill is enough: both plans are forward and out of place, and FFTW leaves the input of
    // such plans intact by default.
    std::copy(x.begin(), x.end(), in);
    for (auto _ : State) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// Takes the input as N interleaved pairs of real and imaginary part, which is how fftwf_complex
// lies in memory; FourierTransform gets the two parts as separate arrays instead.
fftwf_plan ComplexPlan(int N, float *In, float *Out, unsigned Flags)
{
    return fftwf_plan_dft_1d(N, reinterpret_cast<fftwf_complex *>(In), reinterpret_cast<fftwf_complex *>(Out),
                             FFTW_FORWARD, Flags);
}

// A real input has a symmetric spectrum, so FFTW writes just N / 2 + 1 complex values.
fftwf_plan RealPlan(int N, float *In, float *Out, unsigned Flags)
{
    return fftwf_plan_dft_r2c_1d(N, In, reinterpret_cast<fftwf_complex *>(Out), Flags);
}

void BM_FftwComplexEstimate(benchmark::State &State) { Fftw(State, FFTW_ESTIMATE, ComplexPlan); }
void BM_FftwComplexMeasure(benchmark::State &State) { Fftw(State, FFTW_MEASURE, ComplexPlan); }
void BM_FftwRealEstimate(benchmark::State &State) { Fftw(State, FFTW_ESTIMATE, RealPlan); }
void BM_FftwRealMeasure(benchmark::State &State) { Fftw(State, FFTW_MEASURE, RealPlan); }

// A multiplier of 4 gives the sizes 256, 1024, 4096, 16384 and 65536, and each becomes the end of
// a benchmark's name, such as "/4096". Summary rebuilds these names with a loop of its own, so a
// changed range must be changed there too, and alike for all six.
BENCHMARK(BM_FourierTransform)->RangeMultiplier(4)->Range(256, 65536);
BENCHMARK(BM_FftwComplexEstimate)->RangeMultiplier(4)->Range(256, 65536);
BENCHMARK(BM_FftwComplexMeasure)->RangeMultiplier(4)->Range(256, 65536);
BENCHMARK(BM_RealFFT)->RangeMultiplier(4)->Range(256, 65536);
BENCHMARK(BM_FftwRealEstimate)->RangeMultiplier(4)->Range(256, 65536);
BENCHMARK(BM_FftwRealMeasure)->RangeMultiplier(4)->Range(256, 65536);

// ---- Resampler ----------------------------------------------------------------

constexpr int ResampleSeconds = 2;

struct TRates {
    int In, Out;
};
// The pairs the converter must serve cleanly, and one whose ratio does not
// reduce to small numbers (a device clock a little off its nominal rate).
const TRates RateCases[] = {{44100, 48000}, {48000, 44100}, {96000, 44100}, {44100, 22050},
                            {8000, 44100},  {44100, 44056}};
constexpr int RateCaseCount = static_cast<int>(std::size(RateCases));

// Stereo noise, the same for both converters.
const std::vector<float> &ResampleInput(int Rate)
{
    // Filled on first use and kept until the program ends. Adding another rate to a std::map does
    // not move the existing entries, so references handed out earlier stay valid.
    static std::map<int, std::vector<float>> inputs;
    std::vector<float> &input = inputs[Rate];
    if (input.empty())
        input = RandomSignal(2 * static_cast<size_t>(Rate) * ResampleSeconds, static_cast<unsigned>(Rate));
    return input;
}

void BM_WavResample(benchmark::State &State)
{
    const TRates rates = RateCases[State.range(0)];
    const std::vector<float> &in = ResampleInput(rates.In);
    const int frames = static_cast<int>(in.size() / 2);
    // Room for the converted frames and two spare, two floats each. From 44100 to 48000, 88200
    // frames become 96000, so 96002 frames are reserved. The cast to size_t matters: 88200 * 48000
    // is about 4.2 billion, more than an int holds.
    std::vector<float> out(2 * (static_cast<size_t>(frames) * rates.Out / rates.In + 2));
    TWavResample r;
    // The rates are set before Init. Setting up happens once, outside the timed loop, and the same
    // converter then serves all iterations.
    r.InFrequency = rates.In;
    r.OutFrequency = rates.Out;
    r.Init();
    for (auto _ : State) {
        // The casts view each pair of floats as one TStereoFrame, so they rely on that type being
        // two packed floats.
        const int n = r.ResampleStereo(reinterpret_cast<const TStereoFrame *>(in.data()),
                                       reinterpret_cast<TStereoFrame *>(out.data()), frames);
        benchmark::DoNotOptimize(n);
    }
}

// Shared by the timing and the quality runs, so that both judge the same setting: interleaved
// floats in and out, high quality, one thread. The caller owns the result and releases it with
// soxr_delete.
soxr_t CreateSoxr(const TRates &Rates, unsigned Channels)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    return soxr_create(Rates.In, Rates.Out, Channels, &error, &io, &quality, &runtime);
}

void BM_SoxrHQ(benchmark::State &State)
{
    const TRates rates = RateCases[State.range(0)];
    const std::vector<float> &in = ResampleInput(rates.In);
    const size_t frames = in.size() / 2;
    std::vector<float> out(2 * (frames * rates.Out / rates.In + 64));
    soxr_t soxr = CreateSoxr(rates, 2);
    for (auto _ : State) {
        size_t done = 0, written = 0;
        // The stream is not ended between iterations: what the filter still holds back comes out
        // with the next block, so this times steady streaming. SoxrConversion, which needs the
        // complete output, drains it.
        soxr_process(soxr, in.data(), frames, &done, out.data(), out.size() / 2, &written);
        benchmark::DoNotOptimize(written);
    }
    soxr_delete(soxr);
}

// The argument is an index into RateCases, not a rate: "/0" is 44100 to 48000. Summary finds the
// times by the same index.
BENCHMARK(BM_WavResample)->DenseRange(0, RateCaseCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxrHQ)->DenseRange(0, RateCaseCount - 1)->Unit(benchmark::kMillisecond);

// Level (dB relative to the tone) of everything a converter lets through
// that is not the wanted signal: for a tone above the lower Nyquist frequency
// the whole output, otherwise the output with the tone fitted out. The
// middle half of the output is measured, away from the filters' settling.
double SpuriousDb(const std::vector<float> &Y, double Frequency, int Rate, bool InBand)
{
    const size_t skip = Y.size() / 4, count = Y.size() - 2 * skip;
    const float *x = Y.data() + skip;
    // The RMS of a sine is its amplitude divided by the square root of 2, so the factor turns it
    // back into an amplitude. An alias as loud as the input tone has an RMS of 0.707 and gives 1.
    const double level = InBand ? dsptest::ToneResidual(x, count, Frequency, Rate)
                                : dsptest::Rms(x, count) * std::sqrt(2.0);
    // The floor keeps a silent output from asking for the logarithm of zero.
    return dsptest::Db(std::max(level, 1e-15));
}

// Level of the tone itself in the output (dB relative to the input's).
double ToneDb(const std::vector<float> &Y, double Frequency, int Rate)
{
    const size_t skip = Y.size() / 4, count = Y.size() - 2 * skip;
    // Tone makes its sines with amplitude 1, so the measured amplitude is already relative to the
    // input.
    return dsptest::Db(dsptest::ToneAmplitude(Y.data() + skip, count, 1, Frequency, Rate));
}

std::vector<float> Tone(int Rate, double Frequency)
{
    // One second of signal, as many samples as the rate.
    std::vector<float> x(Rate);
    for (int i = 0; i < Rate; ++i)
        x[i] = static_cast<float>(std::sin(2 * M_PI * Frequency * i / Rate));
    return x;
}

std::vector<float> OurConversion(const TRates &Rates, const std::vector<float> &X)
{
    TWavResample r;
    r.Stereo = false;
    r.InFrequency = Rates.In;
    r.OutFrequency = Rates.Out;
    r.Init();
    std::vector<float> y(X.size() * Rates.Out / Rates.In + 2);
    // Cut to the count the converter returned, so that the unused end of the buffer does not shift
    // the middle half that is measured.
    y.resize(r.ResampleMono(X.data(), y.data(), static_cast<int>(X.size())));
    return y;
}

std::vector<float> SoxrConversion(const TRates &Rates, const std::vector<float> &X)
{
    soxr_t soxr = CreateSoxr(Rates, 1);
    std::vector<float> y(X.size() * Rates.Out / Rates.In + 64);
    size_t done = 0, written = 0, tail = 0;
    soxr_process(soxr, X.data(), X.size(), &done, y.data(), y.size(), &written);
    // A null input tells soxr that the signal has ended, and it hands out the samples its filter
    // still held. They go right behind the first part; in mono a frame is one float, so written
    // serves as the offset.
    soxr_process(soxr, nullptr, 0, nullptr, y.data() + written, y.size() - written, &tail);
    soxr_delete(soxr);
    y.resize(written + tail);
    return y;
}

// Worst figures of one converter over tones across the band: the loudest
// alias of tones from the lower Nyquist frequency up to the input's, the
// loudest images and noise beside tones in the pass band, and the widest
// deviation of those tones' level, up to 0.9 of the lower Nyquist frequency.
struct TWorst {
    // The low start values give way to the first measured level. Alias keeps its own when the rate
    // does not fall, and Summary then prints a dash.
    double Alias = -1000.0, Images = -1000.0, PassBand = 0.0;
};

template <typename TConvert>
TWorst WorstOf(const TRates &Rates, TConvert Convert)
{
    TWorst worst;
    const double nyquist = std::min(Rates.In, Rates.Out) / 2.0;
    if (Rates.Out < Rates.In) {
        // The shares run from the lower Nyquist frequency to just short of the input's, closest
        // together near the lower edge. From 96000 to 44100, a share of 0.5 is 35025 Hz. A share
        // of 1 would be useless: a sine at exactly half the rate is sampled at its zero crossings.
        for (double share : {0.0, 0.01, 0.05, 0.2, 0.5, 0.9, 0.99}) {
            const double f = nyquist + share * (Rates.In / 2.0 - nyquist);
            worst.Alias = std::max(worst.Alias, SpuriousDb(Convert(Rates, Tone(Rates.In, f)), f, Rates.Out, false));
        }
    }
    for (double share : {0.01, 0.1, 0.3, 0.5, 0.7, 0.8, 0.85, 0.9}) {
        const double f = share * nyquist;
        const std::vector<float> y = Convert(Rates, Tone(Rates.In, f));
        worst.Images = std::max(worst.Images, SpuriousDb(y, f, Rates.Out, true));
        // Compared by size but kept with its sign, so -0.2 dB replaces 0.1 dB and the table shows
        // whether the level fell or rose.
        const double level = ToneDb(y, f, Rates.Out);
        if (std::fabs(level) > std::fabs(worst.PassBand))
            worst.PassBand = level;
    }
    return worst;
}

// The first two tables come from the collected times and leave out rows whose benchmarks did not
// run. The quality tables convert tones of their own here, so they appear whatever benchmarks were
// chosen.
void Summary(const klsbench::TTimes &Times)
{
    std::printf("FFT, time per transform (ratio = ours / FFTW measure; goal at 4096: <= 1.5)\n");
    std::printf("%8s %12s %12s %12s %8s | %12s %12s %12s %8s\n", "size", "complex", "FFTW est.", "FFTW meas.",
                "ratio", "real", "FFTW est.", "FFTW meas.", "ratio");
    for (int n = 256; n <= 65536; n *= 4) {
        const std::string size = "/" + std::to_string(n);
        const double c = klsbench::TimeOf(Times, "BM_FourierTransform" + size);
        const double ce = klsbench::TimeOf(Times, "BM_FftwComplexEstimate" + size);
        const double cm = klsbench::TimeOf(Times, "BM_FftwComplexMeasure" + size);
        const double r = klsbench::TimeOf(Times, "BM_RealFFT" + size);
        const double re = klsbench::TimeOf(Times, "BM_FftwRealEstimate" + size);
        const double rm = klsbench::TimeOf(Times, "BM_FftwRealMeasure" + size);
        if (c < 0 || cm < 0 || r < 0 || rm < 0)
            continue; // filtered out
        // The ratio is our time over the reference's, so above 1 means slower;
        // PrintThroughputRatio divides the other way round.
        std::printf("%8d %10.2fus %10.2fus %10.2fus %8.2f | %10.2fus %10.2fus %10.2fus %8.2f\n", n, c * 1e6,
                    ce * 1e6, cm * 1e6, cm > 0 ? c / cm : 0.0, r * 1e6, re * 1e6, rm * 1e6, rm > 0 ? r / rm : 0.0);
    }

    std::printf("\nResampler, %d s of stereo noise (ratio = ours / libsoxr HQ)\n", ResampleSeconds);
    std::printf("%16s %12s %12s %8s %14s %14s\n", "rates", "ours", "soxr HQ", "ratio", "ours x real", "soxr x real");
    for (int i = 0; i < RateCaseCount; ++i) {
        const std::string arg = "/" + std::to_string(i);
        const double ours = klsbench::TimeOf(Times, "BM_WavResample" + arg);
        const double soxr = klsbench::TimeOf(Times, "BM_SoxrHQ" + arg);
        if (ours < 0 || soxr < 0)
            continue;
        char rates[32];
        std::snprintf(rates, sizeof rates, "%d->%d", RateCases[i].In, RateCases[i].Out);
        // The last two columns are seconds of sound converted per second of work: 10 ms for the 2
        // s input gives 200.
        std::printf("%16s %10.2fms %10.2fms %8.2f %14.0f %14.0f\n", rates, ours * 1e3, soxr * 1e3,
                    soxr > 0 ? ours / soxr : 0.0, ours > 0 ? ResampleSeconds / ours : 0.0,
                    soxr > 0 ? ResampleSeconds / soxr : 0.0);
    }

    std::printf("\nResampler quality, level of what is not the wanted tone (dB below a full-scale tone)\n");
    std::printf("%16s %10s %28s %10s %10s\n", "rates", "tone", "measures", "ours", "soxr HQ");
    struct TQuality {
        TRates Rates;
        double Frequency;
        bool InBand;
        const char *What;
    };
    // The first two tones lie above 22050 Hz, half the output rate, so whatever gets through is an
    // alias: 22800 Hz would fold to 21300 Hz. The others lie below it and are fitted out before
    // measuring.
    const TQuality cases[] = {
        {{48000, 44100}, 22800.0, false, "stopband (alias)"},
        {{48000, 44100}, 23500.0, false, "stopband (alias)"},
        {{44100, 48000}, 1000.0, true, "images and noise"},
        {{44100, 48000}, 15000.0, true, "images and noise"},
        {{48000, 44100}, 1000.0, true, "images and noise"},
    };
    for (const auto &c : cases) {
        const std::vector<float> x = Tone(c.Rates.In, c.Frequency);
        char rates[32];
        std::snprintf(rates, sizeof rates, "%d->%d", c.Rates.In, c.Rates.Out);
        std::printf("%16s %8.0fHz %28s %10.1f %10.1f\n", rates, c.Frequency, c.What,
                    SpuriousDb(OurConversion(c.Rates, x), c.Frequency, c.Rates.Out, c.InBand),
                    SpuriousDb(SoxrConversion(c.Rates, x), c.Frequency, c.Rates.Out, c.InBand));
    }

    std::printf("\nResampler, worst over tones across the band (dB): aliases of tones above the lower Nyquist\n"
                "frequency, images and noise beside tones up to 0.9 of it, and those tones' level\n");
    std::printf("%16s %10s %10s %10s %10s %10s %10s\n", "rates", "alias", "soxr HQ", "images", "soxr HQ",
                "pass band", "soxr HQ");
    for (const TRates &rates : RateCases) {
        const TWorst ours = WorstOf(rates, OurConversion), soxr = WorstOf(rates, SoxrConversion);
        char name[32], alias[16] = "-", soxrAlias[16] = "-";
        std::snprintf(name, sizeof name, "%d->%d", rates.In, rates.Out);
        if (rates.Out < rates.In) {
            std::snprintf(alias, sizeof alias, "%.1f", ours.Alias);
            std::snprintf(soxrAlias, sizeof soxrAlias, "%.1f", soxr.Alias);
        }
        std::printf("%16s %10s %10s %10.1f %10.1f %10.3f %10.3f\n", name, alias, soxrAlias, ours.Images,
                    soxr.Images, ours.PassBand, soxr.PassBand);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return klsbench::RunWithSummary(argc, argv, Summary);
}
