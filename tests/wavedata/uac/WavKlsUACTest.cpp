#include "wavedata/core/uac/WavLoadKlsUAC.h"
#include "wavedata/core/uac/WavSaveKlsUAC.h"

#include "support/TestSupport.h"
#include "wavedata/KlsTestUtil.h"
#include "wavedata/SoxMaterial.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/uac/UacEncoder.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using klstest::TempFolder;

namespace {

using dsptest::Interleave;
using dsptest::ToFrames;

// A chord with a little noise, 0.4 s at Rate; no sox needed for long tables.
std::vector<TStereoFrame> Chord(int Rate, double Seconds = 0.4)
{
    const int n = static_cast<int>(Rate * Seconds);
    const std::vector<float> noise = dsptest::RandomSignal(2 * n, 77);
    std::vector<TStereoFrame> frames(n);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double chord = 0.05 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t) +
                                     std::sin(2 * M_PI * 330 * t));
        frames[i] = MakeStereo(static_cast<float>(chord + 0.01 * noise[2 * i]),
                               static_cast<float>(chord * 0.7 + 0.01 * noise[2 * i + 1]));
    }
    return frames;
}

struct Settings {
    bool Stereo = true;
    int Rate = 44100;
    int Kbps = 192;
    bool VBR = false;
    bool FullRate = false;
    int Lowpass = 18000;
};

bool WriteUac(const QString &File, const std::vector<TStereoFrame> &Frames, const Settings &S, int Chunk = 5000,
              TWavError *Error = nullptr)
{
    TWavSaveKlsUAC saver;
    saver.SetStereo(S.Stereo);
    saver.SetFrequency(S.Rate);
    saver.SetkBitrate(S.Kbps);
    saver.SetVBR(S.VBR);
    saver.SetFullRate(S.FullRate);
    saver.SetLowpassFilter(S.Lowpass);
    const bool ok = klstestutil::WriteThrough(saver, File, Frames, Chunk);
    if (Error)
        *Error = saver.LastError();
    return ok;
}

using klstestutil::readFrames;
using klstestutil::U16;
using klstestutil::U32;

// The file decodes to exactly its frames, in time with the input to its
// last frame: the decoder's lag is taken out and its tail is in the file.
TEST(WavKlsUAC, RoundTripsTheMixtureToItsExactLength)
{
    TempFolder tmp;
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        const std::vector<float> mixture = soxmaterial::Mixture(tmp.path(), 44100, channels, 2.5);
        ASSERT_FALSE(mixture.empty()) << "sox could not make the mixture";
        // Input that ends 20 frames before a UAC frame border: the decoder's
        // last 64 frames need one frame more.
        std::vector<TStereoFrame> in = ToFrames(mixture, channels);
        const int perFrame = channels == 2 ? 15616 : 31232;
        in.resize(3 * perFrame - 20);
        Settings s;
        s.Stereo = channels == 2;
        s.Kbps = channels == 2 ? 192 : 96;
        const QString file = tmp.file("mix.kls");
        ASSERT_TRUE(WriteUac(file, in, s));

        const QByteArray bytes = klstest::readAll(file);
        EXPECT_EQ(U16(bytes, 16), 3);
        EXPECT_EQ(U16(bytes, 18), channels);
        EXPECT_EQ(U16(bytes, 20), 44100);
        EXPECT_EQ(U16(bytes, 22), 16);
        EXPECT_EQ(U16(bytes, 24), 1);
        EXPECT_EQ(U16(bytes, 26), 1);
        EXPECT_EQ(U32(bytes, 28), in.size());
        // Three frames for the input, a fourth for the decoder's last 64 frames.
        EXPECT_EQ(U32(bytes, 32), 4u);
        const double kbps = (bytes.size() - 128) * 8.0 / (4.0 * perFrame / 44100.0) / 1000.0;
        EXPECT_NEAR(kbps, s.Kbps, 0.5);

        TWavLoadKlsUAC loader;
        ASSERT_TRUE(loader.Open(file));
        EXPECT_EQ(loader.NumSamples(), int64_t(in.size()));
        EXPECT_EQ(loader.NumFrames(), 4);
        EXPECT_EQ(loader.Bitrate(), s.Kbps);
        EXPECT_FALSE(loader.VBR());
        const std::vector<TStereoFrame> out = readFrames(loader, 3000);
        ASSERT_EQ(out.size(), in.size());
        const std::vector<float> input = Interleave(in, channels), output = Interleave(out, channels);
        const double snr = dsptest::SnrDb(input, output, channels, 0);
        std::printf("[ figures  ] UAC file, mixture, %d channel(s) at %d kbps: SNR %.1f dB\n", channels, s.Kbps,
                    snr);
        EXPECT_GT(snr, 20.0);
        // The last 64 frames carry the input too: silence or a shifted tail
        // would give 0 dB or less; 64 frames of coded noise give about 9 dB.
        const std::vector<float> tailIn(input.end() - 64 * channels, input.end());
        const std::vector<float> tailOut(output.end() - 64 * channels, output.end());
        EXPECT_GT(dsptest::SnrDb(tailIn, tailOut, channels, 0), 6.0);
    }
}

TEST(WavKlsUAC, SeeksGiveWhatSequentialReadingGives)
{
    TempFolder tmp;
    const std::vector<TStereoFrame> in = Chord(44100, 4.0);
    const QString file = tmp.file("seek.kls");
    ASSERT_TRUE(WriteUac(file, in, Settings{}));
    TWavLoadKlsUAC loader;
    ASSERT_TRUE(loader.Open(file));
    const std::vector<TStereoFrame> all = readFrames(loader, 3000);
    ASSERT_EQ(all.size(), in.size());

    // Backwards into frame 5 after frame 9, across frame borders, to the end.
    const int64_t f = 15616;
    for (int64_t at : std::initializer_list<int64_t>{9 * f + 100, 5 * f + 7, 5 * f - 64, 5 * f - 65, 0, 10 * f, 3 * f + 5000, 2, 11 * f - 1,
                       int64_t(in.size()) - 1}) {
        SCOPED_TRACE(at);
        loader.SetPosition(at);
        TStereoFrame frames[3];
        const int n = loader.ReadSamples(frames, 3);
        ASSERT_GE(n, 1);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(frames[k].Left, all[at + k].Left);
            EXPECT_EQ(frames[k].Right, all[at + k].Right);
        }
    }
    loader.SetPosition(9 * f + 10);
    TStereoFrame one;
    loader.ReadSample(one);
    EXPECT_EQ(loader.Frame(), 9);
    loader.SetPosition(5 * f + 10);
    loader.ReadSample(one);
    EXPECT_EQ(loader.Frame(), 5);

    loader.SetPosition(loader.NumSamples());
    EXPECT_EQ(loader.ReadSamples(&one, 1), 0);
    std::unique_ptr<TWavLoad> twin(loader.Clone(nullptr));
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->NumSamples(), loader.NumSamples());
}

// Every bit rate and sample rate the settings offer, stereo and mono (half
// the rate), decodes again; rates the header cannot carry are refused.
TEST(WavKlsUAC, EveryOfferedRateDecodes)
{
    TempFolder tmp;
    const int kbpsItems[] = {64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 256, 288, 320};
    const int rates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000};
    for (int rate : rates) {
        const std::vector<TStereoFrame> in = Chord(rate, 0.3);
        for (bool stereo : {true, false}) {
            for (int kbps : kbpsItems) {
                SCOPED_TRACE(testing::Message() << rate << " Hz " << (stereo ? "stereo " : "mono ") << kbps);
                Settings s;
                s.Stereo = stereo;
                s.Rate = rate;
                s.Kbps = stereo ? kbps : kbps / 2;
                s.Lowpass = static_cast<int>(std::lrint(UacSubBandCount(44100, kbps, true) / 32.0 * 22050));
                const QString file = tmp.file("rate.kls");
                TWavError error = TWavError::None;
                const bool written = WriteUac(file, in, s, 5000, &error);
                if (rate == 88200 || rate == 192000) {
                    EXPECT_FALSE(written);
                    EXPECT_EQ(error, TWavError::RateTooHigh);
                    continue;
                }
                ASSERT_TRUE(written);
                TWavLoadKlsUAC loader;
                ASSERT_TRUE(loader.Open(file));
                EXPECT_EQ(loader.Frequency(), rate);
                EXPECT_EQ(loader.Stereo(), stereo);
                const std::vector<TStereoFrame> out = readFrames(loader, 3000);
                ASSERT_EQ(out.size(), in.size());
                const int channels = stereo ? 2 : 1;
                std::vector<TStereoFrame> mono(in);
                if (!stereo) {
                    for (TStereoFrame &f : mono)
                        f.Left = f.Right = (f.Left + f.Right) / 2;
                }
                const double snr = dsptest::SnrDb(Interleave(mono, channels), Interleave(out, channels), channels, 0);
                EXPECT_GT(snr, 8.0);
            }
        }
    }
}

TEST(WavKlsUAC, RatesOfFramesFromTheHeaderOrTheFrames)
{
    TempFolder tmp;
    const QString file = tmp.file("96k.kls");
    Settings s;
    s.Rate = 96000;
    s.Kbps = 256;
    ASSERT_TRUE(WriteUac(file, Chord(96000, 0.3), s));
    EXPECT_EQ(U16(klstest::readAll(file), 20), 30464);
    TWavLoadKlsUAC loader;
    ASSERT_TRUE(loader.Open(file));
    EXPECT_EQ(loader.Frequency(), 96000);

    // VBR files say so and have no padding to a rate.
    Settings vbr;
    vbr.VBR = true;
    ASSERT_TRUE(WriteUac(file, Chord(44100, 1.0), vbr));
    ASSERT_TRUE(loader.Open(file));
    EXPECT_TRUE(loader.VBR());
}

// Damaged files: Open refuses them, or they read without running past any
// buffer, the damaged frames as silence.
TEST(WavKlsUAC, DamagedFiles)
{
    TempFolder tmp;
    const QString good = tmp.file("good.kls");
    ASSERT_TRUE(WriteUac(good, Chord(44100, 1.5), Settings{}));
    const QByteArray bytes = klstest::readAll(good);
    const int frameCount = int(U32(bytes, 32));
    ASSERT_EQ(frameCount, 5);
    const int first = 6 + U16(bytes, 128 + 4);
    std::mt19937 rng(9);

    auto mutate = [&](auto Change) {
        QByteArray b = bytes;
        Change(b);
        return b;
    };
    struct Case {
        const char *Name;
        QByteArray Bytes;
        bool Opens;
        // UAC frames (from, to) that read as silence, the rest still reads;
        // -1: no check.
        int SilentFrom, SilentTo;
    };
    const Case cases[] = {
        {"header only", bytes.left(128), false, -1, -1},
        {"cut in the first frame", bytes.left(128 + first - 100), false, -1, -1},
        {"cut in the second frame", bytes.left(128 + first + 1000), true, 1, 5},
        {"first frame's magic flipped", mutate([](QByteArray &b) { b[128 + 2] = 'X'; }), false, -1, -1},
        {"second frame's magic flipped", mutate([&](QByteArray &b) { b[128 + first] = 'V'; }), true, 1, 5},
        {"second frame claims mono", mutate([&](QByteArray &b) { b[128 + first + 7] ^= 0x04; }), true, 1, 2},
        {"second frame claims two steps", mutate([&](QByteArray &b) { b[128 + first + 6] &= 0xF8; }), true, 1, 2},
        {"first length past the file", mutate([&](QByteArray &b) { b[128 + 4] = char(0xFF); b[128 + 5] = char(0xFF); }),
         false, -1, -1},
        {"second length too long", mutate([&](QByteArray &b) { b[128 + first + 5] = char(b[128 + first + 5] + 1); }),
         true, 2, 5},
        {"first length too short", mutate([&](QByteArray &b) { b[128 + 4] = 8; b[128 + 5] = 0; }), false, -1, -1},
        {"bit flips in the payload", mutate([&](QByteArray &b) {
             for (int i = 0; i < 300; ++i)
                 b[128 + 8 + int(rng() % (b.size() - 136))] ^= char(1 << (rng() % 8));
         }),
         true, -1, -1},
        {"random payload after the first prefix", mutate([&](QByteArray &b) {
             for (int i = 128 + 8; i < b.size(); ++i)
                 b[i] = char(rng());
         }),
         true, -1, -1},
        {"random payload", mutate([&](QByteArray &b) {
             for (int i = 128; i < b.size(); ++i)
                 b[i] = char(rng());
         }),
         false, -1, -1},
        {"ADPCM format number", mutate([](QByteArray &b) { b[16] = 2; }), false, -1, -1},
        {"frame count beyond the payload", mutate([](QByteArray &b) { b.replace(28, 4, QByteArray("\x00\x00\x00\x10", 4)); }),
         true, 5, 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = tmp.file("damaged.kls");
        ASSERT_TRUE(klstest::writeAll(file, c.Bytes));
        TWavLoadKlsUAC loader;
        ASSERT_EQ(loader.Open(file), c.Opens);
        if (!c.Opens) {
            EXPECT_EQ(loader.LastError(), TWavError::Format);
            continue;
        }
        // Read a bounded stretch, also far beyond what the file holds.
        const int64_t frames = std::min<int64_t>(loader.NumSamples(), 200000);
        std::vector<TStereoFrame> out(frames);
        loader.SetPosition(0);
        ASSERT_EQ(loader.ReadSamples(out.data(), int(frames)), frames);
        for (const TStereoFrame &f : out)
            ASSERT_TRUE(std::isfinite(f.Left) && std::isfinite(f.Right));
        if (c.SilentFrom >= 0) {
            // Decoded frame t + 64 is file frame t.
            const int64_t from = c.SilentFrom * 15616 - 64, to = std::min<int64_t>(c.SilentTo * 15616 - 64, frames);
            for (int64_t i = from; i < to; ++i)
                ASSERT_EQ(out[i].Left, 0.0f) << i;
            EXPECT_NE(out[from - 5000].Left, 0.0f) << "the frame before still reads";
            if (to + 5000 < frames) {
                EXPECT_NE(out[to + 5000].Left, 0.0f) << "the frame after reads again";
            }
        }
        // Seeking around a damaged file ends as well.
        for (int64_t at : {frames - 1, int64_t(40000), int64_t(3)}) {
            loader.SetPosition(at);
            TStereoFrame f;
            loader.ReadSample(f);
        }
    }
}

} // namespace

namespace {

// The header's frame count is a claim: a reader counts no more frames than
// the whole UAC frames of the payload decode to (each 15,616 stereo frames,
// less the decoder's lag of 64).
TEST(WavKlsUAC, CountsNoMoreFramesThanThePayloadHolds)
{
    TempFolder tmp;
    const QString good = tmp.file("good.kls");
    ASSERT_TRUE(WriteUac(good, Chord(44100, 1.5), Settings{}));
    const QByteArray bytes = klstest::readAll(good);
    ASSERT_EQ(U32(bytes, 32), 5u);
    const int first = 6 + U16(bytes, 128 + 4);
    QByteArray claims = bytes;
    claims.replace(28, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));
    QByteArray flipped = bytes;
    flipped[128 + first] = 'V';
    struct Case {
        const char *Name;
        QByteArray Bytes;
        int64_t Frames;
    } cases[] = {
        {"whole file", bytes, 66150},
        {"frame count beyond the payload", claims, 5 * 15616 - 64},
        {"cut in the second frame", bytes.left(128 + first + 1000), 15616 - 64},
        {"second frame's magic flipped", flipped, 15616 - 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(klstest::writeAll(tmp.file("c.kls"), c.Bytes));
        TWavLoadKlsUAC loader;
        ASSERT_TRUE(loader.Open(tmp.file("c.kls")));
        EXPECT_EQ(loader.NumSamples(), c.Frames);
    }
}

// A disk that fills while a file is written (the file may not grow past the
// limit): the header counts the UAC frames the file holds whole and the
// frames they decode to, and those read back as from the file written whole.
TEST(WavKlsUAC, AFullDiskLeavesAHeaderThatTellsWhatTheFileHolds)
{
    struct Case {
        const char *Name;
        bool Stereo;
        long long Limit; // bytes the file may reach
        uint32_t FramesPerFrame;
    } cases[] = {{"stereo", true, 128 + 30000, 15616}, {"mono", false, 128 + 20000, 31232}};
    const std::vector<TStereoFrame> frames = Chord(44100, 3.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder tmp;
        Settings settings;
        settings.Stereo = c.Stereo;
        ASSERT_TRUE(WriteUac(tmp.file("whole.kls"), frames, settings));
        TWavLoadKlsUAC whole;
        ASSERT_TRUE(whole.Open(tmp.file("whole.kls")));
        const std::vector<TStereoFrame> expected = readFrames(whole);

        const QString name = tmp.file("full.kls");
        TWavSaveKlsUAC saver;
        saver.SetStereo(c.Stereo);
        ASSERT_TRUE(klstestutil::WriteOntoAFullDisk(saver, name, frames, c.Limit)) << "the limit stops the writing";
        EXPECT_EQ(saver.LastError(), TWavError::Write);
        const QByteArray bytes = klstest::readAll(name);
        EXPECT_EQ(bytes.size(), c.Limit);
        // The frames whose bytes all reached the file, by their prefixes.
        uint32_t wholeFrames = 0;
        int at = 128;
        while (at + 6 <= bytes.size() && bytes.mid(at, 4) == "UAC1" && at + 6 + U16(bytes, at + 4) <= bytes.size()) {
            at += 6 + U16(bytes, at + 4);
            ++wholeFrames;
        }
        ASSERT_GE(wholeFrames, 1u);
        const uint32_t held = wholeFrames * c.FramesPerFrame - UacDecoderLag;
        EXPECT_EQ(U32(bytes, 32), wholeFrames);
        EXPECT_EQ(U32(bytes, 28), held);
        EXPECT_EQ(saver.UacFrames(), wholeFrames);

        TWavLoadKlsUAC loader;
        ASSERT_TRUE(loader.Open(name));
        EXPECT_EQ(loader.NumSamples(), held);
        const std::vector<TStereoFrame> back = readFrames(loader);
        ASSERT_EQ(back.size(), size_t(held));
        for (size_t i = 0; i < back.size(); ++i) {
            ASSERT_EQ(back[i].Left, expected[i].Left) << i;
            ASSERT_EQ(back[i].Right, expected[i].Right) << i;
        }
    }
}

// The last frame's bytes stay audio where they begin like an ID3v1 tag 128
// bytes before the end; the frame still decodes.
TEST(WavKlsUAC, AFrameThatEndsLikeATagStaysAFrame)
{
    TempFolder tmp;
    const QString good = tmp.file("good.kls");
    ASSERT_TRUE(WriteUac(good, Chord(44100, 1.5), Settings{}));
    QByteArray bytes = klstest::readAll(good);
    bytes.replace(bytes.size() - 128, 3, "TAG");
    ASSERT_TRUE(klstest::writeAll(tmp.file("tag.kls"), bytes));
    TWavLoadKlsUAC loader;
    ASSERT_TRUE(loader.Open(tmp.file("tag.kls")));
    EXPECT_EQ(loader.NumSamples(), 66150);
    EXPECT_FALSE(loader.ID3v1()->Enabled());
}

} // namespace
