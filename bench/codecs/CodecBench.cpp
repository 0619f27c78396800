// UAC encode and decode, and ADPCM both ways, as multiples of real time on
// one core (goal: UAC encode >= 50x, decode >= 200x), on 44.1 kHz stereo.

#include "common/RatioReport.h"

#include "wavedata/core/formats/KlsAdPcm.h"
#include "wavedata/core/uac/UacEncoder.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
// Four seconds at 44,100 Hz give 176,400 frames, or 352,800 interleaved floats, which is what one
// pass of a benchmark works through, less a tail too short for a whole frame or block.
constexpr int Seconds = 4;

// A chord over a bass with some noise: music-like material, stereo.
const std::vector<float> &Material()
{
    // Built on the first call and shared by all benchmarks. Each of them calls it before its timed
    // loop, so making the tones is never timed.
    static const std::vector<float> material = [] {
        // The fixed seed gives each run the same noise, so times can be compared between runs.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> x(2 * Rate * Seconds);
        for (int i = 0; i < Rate * Seconds; ++i) {
            const double t = static_cast<double>(i) / Rate;
            // Four sines at 0.08 each stay within 0.32, and the noise adds at most 0.02, so no
            // sample passes 0.34 and nothing needs clipping.
            const double chord = 0.08 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) +
                                         std::sin(2 * M_PI * 329.6 * t) + std::sin(2 * M_PI * 55 * t));
            x[2 * i] = static_cast<float>(chord + 0.02 * noise(rng));
            // A second noise draw keeps the right channel from being just a scaled copy of the
            // left.
            x[2 * i + 1] = static_cast<float>(0.8 * chord + 0.02 * noise(rng));
        }
        return x;
    }();
    return material;
}

// Benchmarks get an index into this table, not the bit rate itself: the DenseRange(0, 2)
// registrations and the loop in Summary must match its length.
const int KbpsCases[] = {128, 192, 320};

// Must run before FramesPerFrame is asked for or a frame is encoded. The sub-band count is worked
// out from the same rate, bit rate and stereo setting given to the encoder.
void Setup(TUacFrameEncoder &Encoder, int Kbps)
{
    Encoder.SetStereo(true);
    Encoder.SetFrequency(Rate);
    Encoder.SetKbps(Kbps);
    Encoder.SetNumSubBands(UacSubBandCount(Rate, Kbps, true));
    Encoder.Reset();
}

// Whole UAC frames of the material.
int FrameCount(const TUacFrameEncoder &Encoder)
{
    // Halving turns interleaved floats into stereo frames; the division then drops an incomplete
    // last frame, so EncodeFrame never reads past the material.
    return static_cast<int>(Material().size() / 2 / Encoder.FramesPerFrame());
}

void BM_UacEncode(benchmark::State &State)
{
    TUacFrameEncoder encoder(true);
    Setup(encoder, KbpsCases[State.range(0)]);
    const int frames = FrameCount(encoder);
    std::vector<uint8_t> out(UacMaxFrameBytes);
    // The encoder is set up once, so each pass goes on from the state the pass before left.
    for (auto _ : State) {
        for (int f = 0; f < frames; ++f) {
            const int bytes =
                encoder.EncodeFrame(Material().data() + static_cast<size_t>(f) * encoder.FramesPerFrame() * 2,
                                    out.data());
            benchmark::DoNotOptimize(bytes);
        }
    }
}

void BM_UacDecode(benchmark::State &State)
{
    TUacFrameEncoder encoder(true);
    Setup(encoder, KbpsCases[State.range(0)]);
    const int frames = FrameCount(encoder);
    std::vector<std::vector<uint8_t>> encoded;
    std::vector<uint8_t> buffer(UacMaxFrameBytes);
    for (int f = 0; f < frames; ++f) {
        const int bytes = encoder.EncodeFrame(
            Material().data() + static_cast<size_t>(f) * encoder.FramesPerFrame() * 2, buffer.data());
        // Each frame keeps just the bytes the encoder reported, since the decoder is given the
        // frame's size.
        encoded.emplace_back(buffer.begin(), buffer.begin() + bytes);
    }
    TUacFrameDecoder decoder;
    std::vector<float> out(16 * UacStepSamples);
    for (auto _ : State) {
        for (const auto &frame : encoded)
            benchmark::DoNotOptimize(decoder.DecodeFrame(frame.data(), frame.size(), out.data(), out.size()));
    }
}

BENCHMARK(BM_UacEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UacDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

std::vector<int16_t> Pcm16()
{
    std::vector<int16_t> pcm(Material().size());
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lrint(Material()[i] * 32767.0f));
    return pcm;
}

int AdPcmBlocks()
{
    return static_cast<int>(Material().size() / 2 / AdPcmStereoBlockFrames);
}

void BM_AdPcmEncode(benchmark::State &State)
{
    const std::vector<int16_t> pcm = Pcm16();
    const int blocks = AdPcmBlocks();
    std::vector<uint8_t> out(static_cast<size_t>(blocks) * AdPcmBlockBytes);
    for (auto _ : State) {
        // Declared inside the loop so that the chain of indices starts anew on each pass.
        TAdPcmIndices indices;
        for (int b = 0; b < blocks; ++b) {
            uint8_t *block = out.data() + static_cast<size_t>(b) * AdPcmBlockBytes;
            // A block's first two bytes carry the indices returned by the block before it, so they
            // are set before the call that encodes it.
            block[0] = static_cast<uint8_t>(indices.Left);
            block[1] = static_cast<uint8_t>(indices.Right);
            indices = AdPcmEncodeStereoBlock(pcm.data() + static_cast<size_t>(b) * 2 * AdPcmStereoBlockFrames, block);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_AdPcmDecode(benchmark::State &State)
{
    const std::vector<int16_t> pcm = Pcm16();
    const int blocks = AdPcmBlocks();
    // The zero fill matters: here the returned indices are not carried on, so each block goes to
    // the encoder with 0 in its two index bytes.
    std::vector<uint8_t> coded(static_cast<size_t>(blocks) * AdPcmBlockBytes, 0);
    for (int b = 0; b < blocks; ++b)
        AdPcmEncodeStereoBlock(pcm.data() + static_cast<size_t>(b) * 2 * AdPcmStereoBlockFrames,
                               coded.data() + static_cast<size_t>(b) * AdPcmBlockBytes);
    std::vector<int16_t> out(2 * AdPcmStereoBlockFrames);
    for (auto _ : State) {
        for (int b = 0; b < blocks; ++b)
            AdPcmDecodeStereoBlock(coded.data() + static_cast<size_t>(b) * AdPcmBlockBytes, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_AdPcmEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdPcmDecode)->Unit(benchmark::kMillisecond);

void Summary(const klsbench::TTimes &Times)
{
    TUacFrameEncoder encoder(true);
    Setup(encoder, 192);
    // Seconds of audio in one pass. The 192 kbps setup stands for all three rates, which holds
    // only while the frame length doesn't depend on the bit rate.
    const double uacSeconds = static_cast<double>(FrameCount(encoder)) * encoder.FramesPerFrame() / Rate;
    std::printf("Codecs on 44.1 kHz stereo, one core, as multiples of real time\n");
    std::printf("%-22s %12s %12s\n", "", "encode", "decode");
    for (int i = 0; i < 3; ++i) {
        const std::string arg = "/" + std::to_string(i);
        const double enc = klsbench::TimeOf(Times, "BM_UacEncode" + arg);
        const double dec = klsbench::TimeOf(Times, "BM_UacDecode" + arg);
        // With a benchmark filter, a row lacking both times is left out; if one is missing, it
        // shows as 0x.
        if (enc < 0 && dec < 0)
            continue;
        // Audio seconds over seconds per pass: 4 s encoded in 0.02 s would print 200x.
        std::printf("UAC %3d kbps %10s %11.0fx %11.0fx\n", KbpsCases[i], "", enc > 0 ? uacSeconds / enc : 0.0,
                    dec > 0 ? uacSeconds / dec : 0.0);
    }
    std::printf("%-22s %11s  %11s\n", "UAC goal", ">= 50x", ">= 200x");
    const double adSeconds = static_cast<double>(AdPcmBlocks()) * AdPcmStereoBlockFrames / Rate;
    const double enc = klsbench::TimeOf(Times, "BM_AdPcmEncode");
    const double dec = klsbench::TimeOf(Times, "BM_AdPcmDecode");
    if (enc > 0 || dec > 0)
        std::printf("%-22s %11.0fx %11.0fx\n", "ADPCM", enc > 0 ? adSeconds / enc : 0.0,
                    dec > 0 ? adSeconds / dec : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    return klsbench::RunWithSummary(argc, argv, Summary);
}
