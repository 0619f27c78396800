/*
 * Checks the RIFF saver that encodes through a codec by examining its files as raw bytes, through
 * the codec reader and, in some tests, through sox. A saver gets its input rate and target format
 * from SetCodecFormat, is opened, fed frames in one or more calls, and closed before its file is
 * read. The helpers supply a tone and a signal-to-noise figure, because lossy codecs cannot be
 * held to exact equality. The last test covers formats for which Open must fail.
 */
#include "FormatFixtures.h"

#include "support/TestSupport.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace fmttest;
using klstest::TempFolder;

namespace {

std::vector<TStereoFrame> acmTone(int Frames, int Rate, double Hz)
{
    std::vector<TStereoFrame> out(Frames);
    for (int i = 0; i < Frames; ++i) {
        const float v = float(0.5 * std::sin(2 * M_PI * Hz * i / Rate));
        out[i] = MakeStereo(v, -0.8f * v);
    }
    return out;
}

// Signal energy over error energy in dB, taken on the left channel alone and over the shorter of
// the two lists. For a mono file the reference is the mean of both source channels. The floor on
// the error keeps an exact match from dividing by zero.
double snrDb(const std::vector<TStereoFrame> &Ref, const std::vector<TStereoFrame> &Got, bool Stereo)
{
    double sig = 0, err = 0;
    for (size_t i = 0; i < std::min(Ref.size(), Got.size()); ++i) {
        const float want = Stereo ? Ref[i].Left : (Ref[i].Left + Ref[i].Right) / 2;
        sig += double(want) * want;
        err += double(want - Got[i].Left) * (want - Got[i].Left);
    }
    return 10 * std::log10(sig / std::max(err, 1e-12));
}

uint32_t acmU32(const QByteArray &b, int at)
{
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

} // namespace

TEST(WavSaveRiffCodec, EncodesFilesThatSoxAndOurReaderDecodeAlike)
{
    struct Case {
        const char *name;
        uint16_t tag;
        int channels, rate, bits;
        // Lowest acceptable snrDb; 10 means the signal carries ten times the energy of the error.
        double minSnr;
    };
    const Case cases[] = {
        {"A-law", WAVE_FORMAT_ALAW, 2, 8000, 0, 30},
        {"u-law", WAVE_FORMAT_MULAW, 1, 22050, 0, 30},
        {"IMA ADPCM", WAVE_FORMAT_IMA_ADPCM, 2, 44100, 0, 20},
        {"MS ADPCM", WAVE_FORMAT_ADPCM, 1, 11025, 0, 20},
        {"GSM 6.10", WAVE_FORMAT_GSM610, 1, 8000, 0, 10},
        {"PCM 8-bit", WAVE_FORMAT_PCM, 2, 11025, 8, 35},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TWaveFormatRecord format = acmFormat(c.tag, c.channels, c.rate, c.bits);
        ASSERT_EQ(format.Ex.wFormatTag, c.tag);
        // Two seconds and a remainder, so that block codecs end in a partial block: at 8000 Hz
        // this is 16123 frames, or 50 GSM blocks of 320 and 123 more.
        const int frames = c.rate * 2 + 123;
        const auto signal = acmTone(frames, c.rate, 440);
        const QString out = tmp.file("acm.wav");

        TWavSaveRiffCodec save;
        save.SetCodecFormat(c.rate, &format.Ex);
        ASSERT_TRUE(save.Open(out));
        EXPECT_EQ(save.Frequency(), c.rate);
        EXPECT_EQ(save.Stereo(), c.channels > 1);
        // Bulk, single and bulk writes must join without a gap; the three counts add up to the
        // whole signal.
        ASSERT_TRUE(save.WriteSamples(signal.data(), 5000));
        for (int i = 5000; i < 5010; ++i)
            ASSERT_TRUE(save.WriteSample(signal[i]));
        ASSERT_TRUE(save.WriteSamples(signal.data() + 5010, frames - 5010));
        EXPECT_EQ(save.NumSamples(), frames);
        save.Close();
        EXPECT_EQ(save.LastError(), TWavError::None);

        // Header: the format as chosen, a fact chunk with the frames, sizes patched.
        const QByteArray b = klstest::readAll(out);
        // F is the length of the format record, which begins at byte 20. The fact chunk takes the
        // 12 bytes after it and the data chunk's header 8 more, so the samples start at 40 + F.
        const int F = format.Length();
        ASSERT_EQ(int(acmU32(b, 16)), F);
        EXPECT_EQ(b.mid(20, F), QByteArray(reinterpret_cast<const char *>(format.Bytes), F));
        EXPECT_EQ(b.mid(20 + F, 4), "fact");
        EXPECT_EQ(int(acmU32(b, 28 + F)), frames);
        EXPECT_EQ(b.mid(32 + F, 4), "data");
        const uint32_t data = acmU32(b, 36 + F);
        EXPECT_EQ(int64_t(b.size()), 40 + F + data);
        // The RIFF size leaves out the file's first 8 bytes: 40 + F + data - 8.
        EXPECT_EQ(acmU32(b, 4), data + 20 + F + 12);

        TWavLoadRiffCodec load;
        ASSERT_TRUE(load.Open(out));
        EXPECT_EQ(load.NumSamples(), frames);
        const auto back = readFrames(load, 10000);
        ASSERT_EQ(int(back.size()), frames);
        EXPECT_GT(snrDb(signal, back, c.channels > 1), c.minSnr);
        const auto viaSox = soxDecode16(out, c.channels);
        // sox may give more than was written, so only a lower bound is asked and the loop stops at
        // the source's length.
        ASSERT_GE(int(viaSox.size()), frames * c.channels);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(SmallIntToFloat(viaSox[size_t(i) * c.channels]), back[i].Left) << i;
    }
}

TEST(WavSaveRiffCodec, ResamplesFramesOfAnotherRate)
{
    TempFolder tmp;
    const TWaveFormatRecord format = acmFormat(WAVE_FORMAT_IMA_ADPCM, 1, 22050);
    TWavSaveRiffCodec save;
    // The first argument is the rate of the frames handed in; the format holds the rate of the
    // file.
    save.SetCodecFormat(44100, &format.Ex);
    ASSERT_TRUE(save.Open(tmp.file("r.wav")));
    EXPECT_EQ(save.Frequency(), 22050);
    const auto signal = acmTone(44100, 44100, 1000);
    ASSERT_TRUE(save.WriteSamples(signal.data(), int(signal.size())));
    save.Close();
    // One second at 44100 Hz should give 22050 frames; the tolerance leaves room for the
    // resampler's ends.
    EXPECT_NEAR(double(save.NumSamples()), 22050, 64);

    TWavLoadRiffCodec load;
    ASSERT_TRUE(load.Open(tmp.file("r.wav")));
    EXPECT_EQ(load.Frequency(), 22050);
    EXPECT_EQ(load.NumSamples(), save.NumSamples());
    // Still a 1 kHz tone: two sign changes per period.
    const auto back = readFrames(load);
    // The first and last 1000 frames are skipped, which leaves size - 2001 neighbouring pairs to
    // compare. With 22050 frames that is 0.909 s and about 1818 crossings.
    int crossings = 0;
    for (size_t i = 1000; i + 1 < back.size() - 1000; ++i)
        crossings += (back[i].Left < 0) != (back[i + 1].Left < 0);
    const double seconds = (back.size() - 2001.0) / 22050;
    EXPECT_NEAR(crossings / seconds, 2000, 20);
}

TEST(WavSaveRiffCodec, LastBlockIsPaddedAndFlushInsertsNoSilence)
{
    TempFolder tmp;
    const TWaveFormatRecord format = acmFormat(WAVE_FORMAT_IMA_ADPCM, 1, 8000); // 256-byte blocks of 505
    const auto signal = acmTone(1000, 8000, 300);
    auto write = [&](const QString &File, bool FlushBetween) {
        TWavSaveRiffCodec save;
        save.SetCodecFormat(8000, &format.Ex);
        EXPECT_TRUE(save.Open(File));
        EXPECT_TRUE(save.WriteSamples(signal.data(), 300));
        // 300 frames do not fill a block of 505, so a flush that padded the open block would shift
        // all later samples and make the two files differ.
        if (FlushBetween) {
            EXPECT_TRUE(save.Flush());
        }
        EXPECT_TRUE(save.WriteSamples(signal.data() + 300, 700));
        save.Close();
    };
    write(tmp.file("a.wav"), false);
    write(tmp.file("b.wav"), true);
    const QByteArray a = klstest::readAll(tmp.file("a.wav"));
    EXPECT_EQ(a, klstest::readAll(tmp.file("b.wav")));
    const int F = format.Length();
    // 1000 frames fill one block and 495 places of a second: the fact chunk keeps the true count,
    // while the data takes two whole blocks, 2 * 256 = 512 bytes.
    EXPECT_EQ(acmU32(a, 28 + F), 1000u);
    EXPECT_EQ(acmU32(a, 36 + F), 512u);
}

TEST(WavSaveRiffCodec, PlainPcmGetsNoDither)
{
    TempFolder tmp;
    const TWaveFormatRecord format = acmFormat(WAVE_FORMAT_PCM, 1, 8000, 16);
    ASSERT_EQ(format.Ex.wBitsPerSample, 16);
    TWavSaveRiffCodec save;
    save.SetCodecFormat(8000, &format.Ex);
    ASSERT_TRUE(save.Open(tmp.file("p.wav")));
    const std::vector<TStereoFrame> half(100, MakeStereo(0.5f, 0.5f));
    ASSERT_TRUE(save.WriteSamples(half.data(), 100));
    save.Close();
    const auto s = soxDecode16(tmp.file("p.wav"), 1);
    ASSERT_EQ(s.size(), 100u);
    // 0.5 * 32768 is exactly 16384; dither would scatter some samples to neighbouring values.
    for (int16_t v : s)
        ASSERT_EQ(v, 16384);
}

TEST(WavSaveRiffCodec, FormatsNoDriverEncodesAreRefused)
{
    TempFolder tmp;
    TWavSaveRiffCodec none;
    // Without SetCodecFormat there is nothing to encode to, and the refusal must come before a
    // file is created.
    EXPECT_FALSE(none.Open(tmp.file("n.wav")));
    EXPECT_EQ(none.LastError(), TWavError::Unsupported);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("n.wav")));

    TWaveFormatRecord odd = acmFormat(WAVE_FORMAT_GSM610, 1, 8000);
    odd.Ex.nChannels = 2; // GSM is mono only
    TWavSaveRiffCodec stereoGsm;
    stereoGsm.SetCodecFormat(8000, &odd.Ex);
    EXPECT_FALSE(stereoGsm.Open(tmp.file("g.wav")));
    const TStereoFrame f{0, 0};
    EXPECT_FALSE(stereoGsm.WriteSample(f));

    // 120 kbit/s: no MPEG version has that rate.
    TWaveFormatRecord mp3;
    // The fourth field is the average bytes per second: 15000 * 8 = 120000 bit/s.
    mp3.Ex = {WAVE_FORMAT_MPEGLAYER3, 2, 44100, 15000, 1, 0, 0};
    TWavSaveRiffCodec oddRate;
    oddRate.SetCodecFormat(44100, &mp3.Ex);
    EXPECT_FALSE(oddRate.Open(tmp.file("m.wav")));
}
