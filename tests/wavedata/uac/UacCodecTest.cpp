/*
 * Tests the UAC codec from the inside out: the transform alone, the encoder's settings and bit
 * budgets, the frame format, the bit allocation and finally whole encode-decode round trips.
 * Samples are interleaved, and a step codes 1952 samples of one channel, so 16 steps make 31232
 * mono frames but 15616 stereo ones. The tests make their settings first, mostly call Reset, then
 * encode. Decoded sound comes UacDecoderLag frames late, which every sample-by-sample comparison
 * has to allow for.
 */
#include "wavedata/core/uac/UacDecoder.h"
#include "wavedata/core/uac/UacEncoder.h"
#include "wavedata/core/uac/UacTransform.h"

#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/SoxMaterial.h"
#include "wavedata/uac/UacTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using uactest::DecodeAll;
using uactest::EncodeAll;
using dsptest::SnrDb;

// Runs one transform per channel over four steps of noise. The same objects serve all steps, since
// each step's output also depends on the history left by the one before.
TEST(UacTransform, AnalysisThenSynthesisGivesTheInput64SamplesLater)
{
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo);
        const int channels = stereo ? 2 : 1;
        const int steps = 4;
        const std::vector<float> x = dsptest::RandomSignal(steps * UacStepSamples * channels, 12);
        std::vector<float> y(x.size());
        TUacTransform t[2];
        for (int c = 0; c < channels; ++c) {
            t[c].Stereo = stereo;
            t[c].Channel = c;
        }
        for (int s = 0; s < steps; ++s) {
            for (int c = 0; c < channels; ++c) {
                // Both channels get the same start of the interleaved step; only Channel, set
                // above, tells the transforms which samples are theirs.
                t[c].Analyse(x.data() + s * UacStepSamples * channels);
                t[c].Synthesise(y.data() + s * UacStepSamples * channels);
            }
        }
        // The index runs over interleaved values, so the lag of 64 frames is 128 values in stereo.
        for (int i = 0; i < UacDecoderLag * channels; ++i)
            ASSERT_NEAR(y[i], 0.0f, 1e-6) << "the first 64 come from the silent history";
        for (size_t i = UacDecoderLag * channels; i < y.size(); ++i)
            ASSERT_NEAR(y[i], x[i - UacDecoderLag * channels], 2e-5) << i;
        t[0].Reset();
        EXPECT_EQ(t[0].Work()[5], 0.0f);
    }
}

TEST(UacFrameEncoder, SettersRoundAndLimit)
{
    struct Case {
        int Asked, Kbps;
    };
    TUacFrameEncoder encoder(true);
    encoder.SetStereo(true);
    // Rates land on multiples of 16 from 16 to 512: 100 becomes 96, while 5 and -40 rise to the
    // lower limit.
    for (const Case c : {Case{100, 96}, Case{5, 16}, Case{600, 512}, Case{-40, 16}, Case{192, 192}}) {
        encoder.SetKbps(c.Asked);
        EXPECT_EQ(encoder.kbps(), c.Kbps) << c.Asked;
    }
    // Kbps holds the expected step count here. Counts are even, from 2 to 16, and an odd one goes
    // down: 7 becomes 6.
    for (const Case c : {Case{7, 6}, Case{0, 2}, Case{20, 16}, Case{-3, 2}, Case{16, 16}}) {
        encoder.SetStepsPerFrame(c.Asked);
        EXPECT_EQ(encoder.StepsPerFrame(), c.Kbps) << c.Asked;
    }

    // The constructor argument permits stereo; without it the request leaves the encoder mono.
    TUacFrameEncoder monoOnly(false);
    monoOnly.SetStereo(true);
    EXPECT_FALSE(monoOnly.Stereo());
}

TEST(UacFrameEncoder, BudgetFollowsRateAndSteps)
{
    TUacFrameEncoder encoder(true);
    encoder.SetStereo(true);
    encoder.SetFrequency(44100);
    encoder.SetKbps(192);
    encoder.SetStepsPerFrame(16);
    // 192000 bits per second over 15616 frames at 44100 Hz are 67988 bits; less the 64 bits of the
    // frame header that leaves 67924. Divided among 16 steps and rounded down this is 4245.
    EXPECT_EQ(encoder.FrameBudget(), 67924);
    EXPECT_EQ(encoder.StepBudget(), 4245);
    EXPECT_EQ(encoder.FramesPerFrame(), 15616);
    encoder.SetStereo(false);
    EXPECT_EQ(encoder.FramesPerFrame(), 31232);
}

TEST(UacSubBandCount, BandwidthByRate)
{
    struct Case {
        int Rate, Kbps;
        bool Stereo;
        int Bands;
    };
    // 128 kbps stereo and 64 kbps mono both give 22 bands at 44100 Hz, as it is the rate per
    // channel that counts. A higher sample rate leaves fewer bands for the same bits: at 128 kbps
    // stereo, 8000 Hz still gets all 32.
    const Case cases[] = {
        {44100, 128, true, 22}, {44100, 64, false, 22}, {44100, 8, true, 6},    {44100, 512, true, 32},
        {8000, 128, true, 32},  {96000, 16, true, 3},   {48000, 192, true, 24},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UacSubBandCount(c.Rate, c.Kbps, c.Stereo), c.Bands) << c.Rate << " " << c.Kbps;
}

// A hand-made frame, bit by bit as the format fixes it: mono, two steps, the
// first with one band at resolution 1, the second silent.
TEST(UacFrameDecoder, DecodesAHandMadeFrame)
{
    std::vector<uint32_t> words(64, 0);
    TUacBitStream s;
    s.SetBuffer(words.data(), words.size());
    for (char c : {'U', 'A', 'C', '1'})
        s.WriteBits(static_cast<uint8_t>(c), 8);
    s.WriteBits(0, 16);         // length, patched below
    // Each field holds a code: 0 for 2 steps, 3 for 64 kbps (3 + 1 times 16), 5 for 44100 Hz.
    // Together they give 24 + 10240 = 0x2818, which is checked in the finished bytes below.
    s.WriteBits(0 | 3 << 3 | 5 << 11, 16); // 2 steps, 64 kbps, mono, 44100 Hz
    // Step 1: one band (N - 1 = 0), resolution 1 ("0"), maxAM 127, split 15,
    // offsets 0, 1, 2; values: bin 0 = +1 ("10"), bin 5 = -1 ("11"), rest 0 ("0").
    s.WriteBits(0, 5);
    s.WriteBit(0);
    s.WriteBits(127, 7);
    s.WriteBits(15, 4);
    s.WriteBits(0, 3);
    s.WriteBits(1, 3);
    s.WriteBits(2, 3);
    // A zero takes one bit; a one takes a set bit and then its sign. The stream sends low bits
    // first, so 0b01 arrives as "10". The 64 values need 66 bits.
    for (int i = 0; i < 64; ++i) {
        if (i == 0)
            s.WriteBits(0b01, 2); // "10" first bit first
        else if (i == 5)
            s.WriteBits(0b11, 2);
        else
            s.WriteBit(0);
    }
    // Step 2: one band at resolution 0 ("11111").
    s.WriteBits(0, 5);
    s.WriteBits(0x1F, 5);
    s.ByteAlign();
    // The header has 64 bits, step 1 has 26 of side information and 66 of values, step 2 has 10.
    // These 166 bits align to 168, which makes 21 bytes.
    const uint32_t bytes = s.Position() / 8;
    // The length field follows the four magic bytes and counts what comes after itself, here 21 -
    // 6 = 15. WriteBits changes only its own 16 bits, so the flags behind it stay.
    s.SeekBit(32);
    s.WriteBits(bytes - 6, 16);

    std::vector<uint8_t> frame(bytes);
    // The copy takes the words in memory order, which is the stream's byte order on a
    // little-endian machine.
    std::memcpy(frame.data(), words.data(), bytes);
    EXPECT_EQ(frame[6] | frame[7] << 8, 0x2818);

    TUacFrameDecoder decoder;
    std::vector<float> spectrum;
    // The callback can run once per step; only the first spectrum is kept, as the silent second
    // step would replace the values to be checked.
    decoder.OnStepSpectrum[0] = [&](TUacFrameDecoder *, const float *values) {
        if (spectrum.empty())
            spectrum.assign(values, values + UacBlockSize);
    };
    // Exactly the room two mono steps need, so that one value less can be tried at the end.
    std::vector<float> out(2 * UacStepSamples);
    ASSERT_EQ(decoder.DecodeFrame(frame.data(), frame.size(), out.data(), out.size()), 2 * UacStepSamples);
    EXPECT_EQ(decoder.StepsPerFrame(), 2);
    EXPECT_EQ(decoder.kbps(), 64);
    EXPECT_FALSE(decoder.Stereo());
    EXPECT_EQ(decoder.Frequency(), 44100);
    // Step = 0.75 · 1 · scale[127 - offset]: segment 0 (bins 0..4) offset 0 dB,
    // segment 1 (bins 5..58) offset 3 dB.
    ASSERT_EQ(spectrum.size(), static_cast<size_t>(UacBlockSize));
    // The bare 0.75 expects a scale of 1 at index 127. Bin 5 lies in the next segment, whose
    // offset of 3 leads to index 127 - 3 = 124.
    EXPECT_FLOAT_EQ(spectrum[0], 0.75f);
    EXPECT_FLOAT_EQ(spectrum[5], -0.75f * UacScale(124));
    for (int i = 1; i < UacBlockSize; ++i) {
        if (i != 5) {
            ASSERT_EQ(spectrum[i], 0.0f) << i;
        }
    }
    // The coefficients come back as samples: a cosine of bin 0 plus one of
    // bin 5, 64 samples late (the first step's output starts with 64 zeros of
    // history, faded in).
    EXPECT_NE(out[100], 0.0f);

    // Cut short, bit-flipped magic, or too little room: nothing decoded.
    EXPECT_EQ(decoder.DecodeFrame(frame.data(), frame.size() - 12, out.data(), out.size()), 0);
    // Flipping this bit turns the "C" of the magic into an "S" and leaves the length and contents
    // intact, so the magic alone must cause the refusal.
    std::vector<uint8_t> bad(frame);
    bad[2] ^= 0x10;
    EXPECT_EQ(decoder.DecodeFrame(bad.data(), bad.size(), out.data(), out.size()), 0);
    EXPECT_EQ(decoder.DecodeFrame(frame.data(), frame.size(), out.data(), out.size() - 1), 0);
}

TEST(UacFrameEncoder, FrameHeaderAndFrameSizes)
{
    struct Case {
        bool Stereo;
        int Steps, Rate, Kbps;
        // Bits 0 to 2 hold steps / 2 - 1, the bits from 3 on kbps / 16 - 1, bit 10 stereo, and the
        // bits from 11 on the rate code. For 16 steps, 256 kbps, stereo and 44100 Hz this is 7 +
        // (15 << 3) + (1 << 10) + (5 << 11) = 0x2C7F.
        uint16_t Flags;
        int Frames;
    };
    const Case cases[] = {
        {true, 16, 44100, 256, 0x2C7F, 15616},
        {false, 16, 44100, 256, 0x287F, 31232},
        {false, 2, 8000, 64, 0x0018, 3904},
        {true, 4, 96000, 128, 0x3C39, 3904},
        {true, 6, 24000, 96, 0x042A, 5856}, // 24 kHz has no rate code
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rate << " " << c.Kbps << " " << c.Stereo);
        TUacFrameEncoder encoder(true);
        encoder.SetStereo(c.Stereo);
        encoder.SetFrequency(c.Rate);
        encoder.SetKbps(c.Kbps);
        encoder.SetStepsPerFrame(c.Steps);
        encoder.Reset();
        ASSERT_EQ(encoder.FramesPerFrame(), c.Frames);
        const std::vector<float> x = dsptest::RandomSignal(static_cast<size_t>(c.Frames) * (c.Stereo ? 2 : 1), 2);
        std::vector<uint8_t> frame(UacMaxFrameBytes);
        const int bytes = encoder.EncodeFrame(x.data(), frame.data());
        ASSERT_GT(bytes, 8);
        EXPECT_EQ(std::string(frame.begin(), frame.begin() + 4), "UAC1");
        EXPECT_EQ(frame[4] | frame[5] << 8, bytes - 6);
        EXPECT_EQ(frame[6] | frame[7] << 8, c.Flags);

        TUacFrameDecoder decoder;
        // Room for the largest case, 16 steps. The size passed counts samples over both channels,
        // while DecodeFrame returns frames: 31232 values give 15616 in stereo.
        std::vector<float> out(16 * UacStepSamples);
        EXPECT_EQ(decoder.DecodeFrame(frame.data(), bytes, out.data(), out.size()), c.Frames);
        EXPECT_EQ(decoder.Stereo(), c.Stereo);
        EXPECT_EQ(decoder.kbps(), c.Kbps);
        EXPECT_EQ(decoder.StepsPerFrame(), c.Steps);
        // A rate without a code is written as code 0, which reads back as 8000 Hz.
        EXPECT_EQ(decoder.Frequency(), c.Rate == 24000 ? 8000 : c.Rate);
    }
}

// The length field counts 16 bits: a rate whose frames would not fit is
// lowered to the highest rate that fits.
TEST(UacFrameEncoder, RatesWhoseFramesWouldOverflowAreLowered)
{
    struct Case {
        bool Stereo;
        int Rate, Asked, Kbps;
    };
    // At 16 steps a mono frame at 8000 Hz lasts 3.904 seconds: 128 kbps fill 62464 bytes, but 144
    // kbps would need 70272, more than 16 bits can count. A stereo frame lasts half as long and so
    // carries 256 kbps.
    const Case cases[] = {
        {false, 8000, 512, 128}, {true, 8000, 512, 256}, {false, 11025, 320, 176},
        {false, 44100, 512, 512}, {false, 1000, 512, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rate << " " << c.Asked << " " << c.Stereo);
        TUacFrameEncoder encoder(true);
        encoder.SetKbps(c.Asked);
        encoder.SetStereo(c.Stereo);
        encoder.SetFrequency(c.Rate);
        EXPECT_EQ(encoder.kbps(), c.Kbps);
        encoder.Reset();
        const int channels = c.Stereo ? 2 : 1;
        // Three whole frames of silence: constant rate pads them to full size, and decoding must
        // return exactly as many samples as went in.
        const std::vector<float> x(static_cast<size_t>(encoder.FramesPerFrame()) * channels * 3, 0.0f);
        const auto encoded = EncodeAll(encoder, x);
        for (const auto &frame : encoded.Frames) {
            ASSERT_LE(frame.size(), static_cast<size_t>(UacMaxFrameBytes));
            ASSERT_EQ(frame[4] | frame[5] << 8, static_cast<int>(frame.size()) - 6);
        }
        EXPECT_EQ(DecodeAll(encoded, channels).size(), x.size());
    }
    // A rate asked for earlier comes back with a sample rate that carries it.
    TUacFrameEncoder encoder(true);
    encoder.SetKbps(320);
    encoder.SetFrequency(8000);
    EXPECT_EQ(encoder.kbps(), 128);
    encoder.SetFrequency(44100);
    EXPECT_EQ(encoder.kbps(), 320);
}

// Constant rate pads quiet passages up to the rate; VBR and full rate write
// what the content takes, whatever the rate.
TEST(UacFrameEncoder, ConstantRatePadsAndVariableRatesDoNot)
{
    struct Case {
        bool VBR, FullRate;
    };
    // Each mode is encoded at 128 and 320 kbps with the same tone, so the two sizes show whether
    // the rate had any influence.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "VBR " << c.VBR << " full rate " << c.FullRate);
        size_t bytes[2] = {};
        const int rates[2] = {128, 320};
        for (int r = 0; r < 2; ++r) {
            TUacFrameEncoder encoder(true);
            encoder.SetStereo(true);
            encoder.SetKbps(rates[r]);
            encoder.SetVBR(c.VBR);
            encoder.SetFullRate(c.FullRate);
            encoder.Reset();
            // Ten frames of a quiet tone.
            std::vector<float> x(static_cast<size_t>(encoder.FramesPerFrame()) * 2 * 10);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = 1e-4f * std::sin(0.05 * i);
            const auto encoded = EncodeAll(encoder, x);
            bytes[r] = encoded.Bytes;
            // The encoder's sample rate is not set here, so this figure relies on it starting at
            // 44100 Hz.
            const double seconds = 10.0 * encoder.FramesPerFrame() / 44100.0;
            if (!c.VBR && !c.FullRate) {
                // The ten frames last about 3.5 seconds, so the tolerance of 0.01 kbps allows a
                // deviation of only some four bytes in total.
                EXPECT_NEAR(encoded.Bytes * 8 / seconds / 1000.0, rates[r], 0.01);
            }
        }
        if (c.VBR || c.FullRate) {
            EXPECT_EQ(bytes[0], bytes[1]);
        }
    }
}

TEST(UacFrameEncoder, SettingAModeToItsValueKeepsTheConstantRateTotals)
{
    // The constant-rate totals run over the whole file; only a setting that
    // changes starts them again.
    const std::function<void(TUacFrameEncoder &)> setters[] = {
        [](TUacFrameEncoder &E) { E.SetVBR(E.VBR()); },
        [](TUacFrameEncoder &E) { E.SetFullRate(E.FullRate()); },
        [](TUacFrameEncoder &E) { E.SetNumSubBands(E.NumSubBands()); },
    };
    for (size_t s = 0; s < std::size(setters); ++s) {
        SCOPED_TRACE(testing::Message() << "setter " << s);
        TUacFrameEncoder encoder(true);
        encoder.SetStereo(true);
        encoder.SetKbps(192);
        encoder.Reset();
        const size_t perFrame = static_cast<size_t>(encoder.FramesPerFrame()) * 2;
        std::vector<float> x(perFrame);
        std::vector<uint8_t> out(UacMaxFrameBytes);
        int64_t bytes = 0;
        for (int frame = 0; frame < 3; ++frame) {
            // The phase counts on from frame to frame, so the tone has no jump at a frame border.
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = 1e-4f * static_cast<float>(std::sin(0.05 * static_cast<double>(frame * perFrame + i)));
            bytes += encoder.EncodeFrame(x.data(), out.data());
            // Called after every frame, the last included: a setter that restarted the totals
            // would leave them short of the sums expected below.
            setters[s](encoder);
        }
        EXPECT_EQ(encoder.TotalFrames(), 3 * 15616);
        // The total covers whole frames, header and padding included, since it must equal the
        // bytes returned.
        EXPECT_EQ(encoder.TotalBits(), 8 * bytes);
    }
}

TEST(UacEncoder, FullRateKeepsEveryAnalysedBandAtResolutionSix)
{
    TUacEncoder encoder;
    encoder.SetFullRate(true);
    encoder.SetBitRate(100); // far too small, and ignored
    std::vector<float> spectrum = dsptest::RandomSignal(UacBlockSize, 4);
    // The level falls by 60 dB towards the top, so an allocation guided by level would treat the
    // upper bands differently from the lower ones.
    for (int i = 0; i < UacBlockSize; ++i)
        spectrum[i] *= std::pow(10.0f, -3.0f * i / UacBlockSize);
    encoder.SetSpectrum(spectrum.data());
    std::vector<uint32_t> words(8192, 0);
    TUacBitStream s;
    s.SetBuffer(words.data(), words.size());
    // CodeStep fixes the resolutions as it writes, so the bands can only be examined afterwards.
    encoder.CodeStep(s);
    for (int i = 0; i < encoder.NumSubBands(); ++i)
        EXPECT_EQ(encoder.SubBand(i).Resolution(), 6) << i;
}

// However small the budget, the allocation ends; a constant-rate step then
// holds its budget unless not even all bands at resolution 0 would.
TEST(UacEncoder, AllocationEndsForAnyBudget)
{
    for (int budget : {0, 50, 160, 400, 1000, 3000}) {
        SCOPED_TRACE(budget);
        TUacEncoder encoder;
        encoder.SetNumSubBands(32);
        encoder.SetSampleRate(96000);
        encoder.SetBitRate(budget);
        std::vector<float> spectrum = dsptest::RandomSignal(UacBlockSize, 5);
        encoder.SetSpectrum(spectrum.data());
        std::vector<uint32_t> words(8192, 0);
        TUacBitStream s;
        s.SetBuffer(words.data(), words.size());
        encoder.CodeStep(s);
        // Even at resolution 0 each of the 32 bands costs 5 bits. The bound is therefore 164 for
        // the budgets 0, 50 and 160, and the budget itself from 400 on.
        const int floor = 4 + 32 * 5;
        EXPECT_LE(encoder.TotalBits(), std::max(budget, floor));
        EXPECT_GT(s.Position(), 0u);
    }
    // The case that used to spin: 32 bands, stereo at 16 kbps and 96 kHz.
    TUacFrameEncoder frames(true);
    frames.SetStereo(true);
    frames.SetFrequency(96000);
    frames.SetKbps(16);
    // By the calculation of the budget test a step gets 158 bits here, fewer than the 160 that 32
    // bands take at resolution 0, so no allocation can meet the budget.
    frames.SetNumSubBands(32);
    frames.Reset();
    const std::vector<float> x = dsptest::RandomSignal(static_cast<size_t>(frames.FramesPerFrame()) * 2, 6);
    std::vector<uint8_t> out(UacMaxFrameBytes);
    EXPECT_GT(frames.EncodeFrame(x.data(), out.data()), 8);
}

// One round trip: the signal by name, the encoder settings, and the signal-to-noise ratio in dB
// that the result must exceed.
struct RoundTripCase {
    const char *Material;
    bool Stereo;
    int Kbps;
    bool VBR, FullRate;
    double MinSnr;
};

// Encode-decode round trips on tones, noise and a music-like mixture.
TEST(UacCodec, RoundTripsOnRealMaterial)
{
    klstest::TempFolder folder;
    const int rate = 44100;
    // Both mixtures are made once and shared by the cases, since each needs a run of sox.
    const std::vector<float> mixture2 = soxmaterial::Mixture(folder.path(), rate, 2, 3.0);
    const std::vector<float> mixture1 = soxmaterial::Mixture(folder.path(), rate, 1, 3.0);
    ASSERT_FALSE(mixture2.empty()) << "sox could not make the mixture";
    ASSERT_FALSE(mixture1.empty());

    // Noise fills all bands evenly and leaves the codec little to save on, hence bounds far below
    // those of the tone at similar rates.
    const RoundTripCase cases[] = {
        {"tone", true, 64, false, false, 10.0},      {"tone", true, 192, false, false, 28.0},
        {"tone", false, 96, false, false, 28.0},     {"noise", true, 128, false, false, 2.5},
        {"noise", true, 320, false, false, 7.5},     {"noise", false, 160, false, false, 7.5},
        {"mixture", true, 128, false, false, 16.0},  {"mixture", true, 192, false, false, 22.0},
        {"mixture", true, 320, false, false, 26.0},  {"mixture", false, 96, false, false, 22.0},
        {"mixture", true, 192, true, false, 24.0},   {"mixture", true, 192, false, true, 25.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Material << (c.Stereo ? " stereo " : " mono ") << c.Kbps << " kbps"
                                        << (c.VBR ? " VBR" : "") << (c.FullRate ? " full rate" : ""));
        const int channels = c.Stereo ? 2 : 1;
        std::vector<float> x;
        if (std::string(c.Material) == "mixture") {
            x = c.Stereo ? mixture2 : mixture1;
        } else {
            const size_t frames = 2 * rate;
            x.resize(frames * channels);
            const std::vector<float> noise = dsptest::RandomSignal(x.size(), 8);
            for (size_t i = 0; i < frames; ++i) {
                for (int ch = 0; ch < channels; ++ch) {
                    // The right channel's tone is 550 Hz against 440 Hz on the left, so exchanged
                    // channels would ruin the ratio.
                    x[i * channels + ch] = std::string(c.Material) == "tone"
                                               ? static_cast<float>(0.1 * std::sin(2 * M_PI * (440 + 110 * ch) * i / rate))
                                               : 0.3f * noise[i * channels + ch];
                }
            }
        }
        TUacFrameEncoder encoder(true);
        encoder.SetStereo(c.Stereo);
        encoder.SetFrequency(rate);
        encoder.SetKbps(c.Kbps);
        encoder.SetVBR(c.VBR);
        encoder.SetFullRate(c.FullRate);
        // The band count is set explicitly to fit the rate. Bands left out lose their content, so
        // the count affects the ratio as well as the size.
        encoder.SetNumSubBands(UacSubBandCount(rate, c.Kbps, c.Stereo));
        encoder.Reset();
        const auto encoded = EncodeAll(encoder, x);
        const auto decoded = DecodeAll(encoded, channels);
        // The lag is passed on so that the decoder's delay does not count as noise.
        const double snr = SnrDb(x, decoded, channels, UacDecoderLag);
        // Time is taken from the decoded length because coding works in whole frames: two seconds
        // are 88200 frames, which is no multiple of 15616.
        const double kbps = encoded.Bytes * 8.0 / (decoded.size() / channels / double(rate)) / 1000.0;
        std::printf("[ figures  ] %-8s %s %3d kbps%s%s: SNR %5.1f dB at %6.1f kbps\n", c.Material,
                    c.Stereo ? "stereo" : "mono  ", c.Kbps, c.VBR ? " VBR" : "", c.FullRate ? " full rate" : "", snr,
                    kbps);
        EXPECT_GT(snr, c.MinSnr);
        // Only constant rate promises the asked rate; the other modes follow the content.
        if (!c.VBR && !c.FullRate) {
            EXPECT_NEAR(kbps, c.Kbps, 0.5);
        }
    }
}

} // namespace
