// MPEG layer 3 inside RIFF files, read and written through the compression
// layer. The reference is mpg123 decoding the very frames of the data chunk.
#include "FileTypesFixtures.h"
#include "FormatFixtures.h"

#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fmttest;
using klstest::TempFolder;

namespace {

// The "fmt " payload of MPEG layer 3: 18 bytes and 12 of extra data.
QByteArray mp3Fmt(int Channels, int Rate, int Kbps, int BlockSize)
{
    const QByteArray extra = le16(1) + le32(0) + le16(uint16_t(BlockSize)) + le16(1) + le16(0);
    return fmtPayload(WAVE_FORMAT_MPEGLAYER3, uint16_t(Channels), uint32_t(Rate), 0, 1, extra)
        .replace(8, 4, le32(uint32_t(Kbps * 125)));
}

// The data chunk of a RIFF file.
QByteArray dataChunk(const QString &Wav)
{
    const QByteArray b = klstest::readAll(Wav);
    for (int pos = 12; pos + 8 <= b.size();) {
        const uint32_t size = klstestutil::U32(b, pos + 4);
        if (b.mid(pos, 4) == "data")
            return b.mid(pos + 8, int(size));
        pos += 8 + int(size) + int(size & 1);
    }
    return {};
}

// What mpg123 decodes from Bytes, as frames.
std::vector<TStereoFrame> mpg123Frames(TempFolder &Tmp, const QByteArray &Bytes, int Channels)
{
    const QString f = Tmp.file("frames.mp3");
    klstest::writeAll(f, Bytes);
    const std::vector<int16_t> s = mp3tools::mpg123Decode(f);
    std::vector<TStereoFrame> out(s.size() / size_t(Channels));
    for (size_t i = 0; i < out.size(); ++i) {
        const float l = SmallIntToFloat(s[i * Channels]);
        out[i] = MakeStereo(l, Channels == 2 ? SmallIntToFloat(s[i * Channels + 1]) : l);
    }
    return out;
}

bool sameFrames(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(TStereoFrame)) == 0;
}

struct TLameCase {
    const char *Name;
    int Rate, Channels, Kbps;
    QStringList Options;
    bool WithFact;
    QByteArray Junk; // put between the fifth and the sixth frame
};

const TLameCase LameCases[] = {
    {"44.1k stereo CBR 128k", 44100, 2, 128, {"-b", "128"}, true, {}},
    {"22.05k mono VBR", 22050, 1, 64, {"-V", "5", "-m", "m"}, false, {}},
    {"8k mono MPEG-2.5 16k", 8000, 1, 16, {"-b", "16", "-m", "m"}, true, {}},
    {"48k joint stereo 320k, junk between frames", 48000, 2, 320, {"-b", "320", "-m", "j"}, true,
     QByteArray("\x12\xFF\xFB\x90\x64junk", 10)},
};

// A RIFF file around the frames lame makes of a tone; the frames alone stay
// in "tone.mp3".
QString lameWav(TempFolder &Tmp, const TLameCase &C, double Seconds)
{
    const QString wav = Tmp.file("tone.wav"), mp3 = Tmp.file("tone.mp3"), out = Tmp.file("mp3.wav");
    if (!mp3tools::soxTone(wav, C.Rate, C.Channels, Seconds, 440, -6) || !mp3tools::lame(QStringList{"-t"} + C.Options, wav, mp3))
        return {};
    QByteArray frames = klstest::readAll(mp3);
    if (!C.Junk.isEmpty())
        frames.insert(int(mp3tools::frames(frames)[5].Offset), C.Junk);
    std::vector<Chunk> chunks = {{"fmt ", mp3Fmt(C.Channels, C.Rate, C.Kbps, 0)}};
    if (C.WithFact)
        chunks.push_back({"fact", le32(uint32_t(Seconds * C.Rate))});
    chunks.push_back({"data", frames});
    return klstest::writeAll(out, riff(chunks)) ? out : QString();
}

} // namespace

TEST(WavRiffMp3, ReadsEveryFrameAsMpg123DecodesIt)
{
    TempFolder tmp;
    for (const TLameCase &c : LameCases) {
        SCOPED_TRACE(c.Name);
        const QString wav = lameWav(tmp, c, 2.0);
        ASSERT_FALSE(wav.isEmpty());
        // The frames without the junk: mpg123 takes a sync pattern in it
        // for a frame of another stream.
        const auto ref = mpg123Frames(tmp, klstest::readAll(tmp.file("tone.mp3")), c.Channels);
        ASSERT_GT(ref.size(), size_t(2 * c.Rate));

        TWavLoadRiffCodec load;
        ASSERT_TRUE(load.Open(wav));
        EXPECT_EQ(FileFormatNumber(load.FormatType()), WAVE_FORMAT_MPEGLAYER3);
        EXPECT_EQ(load.Frequency(), c.Rate);
        EXPECT_EQ(load.Stereo(), c.Channels == 2);
        // All the frames hold, not the fewer samples a fact chunk counts.
        EXPECT_EQ(load.NumSamples(), int64_t(ref.size()));
        COMPRESSIONDRIVERDETAILS dd;
        ASSERT_TRUE(load.GetDriverDetails(dd));
        EXPECT_STREQ(dd.szShortName, "MPEG Layer-3");
        EXPECT_TRUE(sameFrames(readFrames(load, 3333), ref));
    }

    // By extension, the compression layer's reader takes the file.
    filetypestest::TestDoc doc;
    ASSERT_EQ(OpenAudioFileByExtension(&doc.Owner, lameWav(tmp, LameCases[0], 1.0), doc.Wav, doc.Loader), oaOpened);
    EXPECT_EQ(FileFormatNumber(doc.Wav.FileFormat), WAVE_FORMAT_MPEGLAYER3);
    EXPECT_TRUE(dynamic_cast<TWavLoadRiffCodec *>(doc.Loader));
}

TEST(WavRiffMp3, SeeksGiveTheFramesOfReadingThrough)
{
    TempFolder tmp;
    for (const TLameCase &c : {LameCases[0], LameCases[2]}) {
        SCOPED_TRACE(c.Name);
        const QString wav = lameWav(tmp, c, 8.0);
        TWavLoadRiffCodec load;
        ASSERT_TRUE(load.Open(wav));
        const auto all = readFrames(load, 65536);
        const int64_t n = int64_t(all.size());
        ASSERT_EQ(n, load.NumSamples());
        const int64_t targets[] = {n / 2, 17, n - 300, n - 250, n / 3, 0, 1151, 1152, n * 5 / 6, n - 5};
        for (int64_t t : targets) {
            SCOPED_TRACE(t);
            load.SetPosition(t);
            std::vector<TStereoFrame> buf(2000);
            const int got = load.ReadSamples(buf.data(), 2000);
            ASSERT_EQ(got, int(std::min<int64_t>(2000, n - t)));
            buf.resize(size_t(got));
            EXPECT_TRUE(sameFrames(buf, std::vector<TStereoFrame>(all.begin() + t, all.begin() + t + got)));
        }
    }
}

// Our writer's files: the data chunk is a frame stream mpg123 decodes as our
// reader does, the tone is there at its frequency and level, and nothing of
// its end is cut off.
TEST(WavRiffMp3, WritesFramesThatMpg123AndOurReaderDecodeAlike)
{
    struct Case {
        const char *Name;
        int Channels, Rate, Kbps;
        double LeftDb; // the 440 Hz tone in the left (or only) channel
    } cases[] = {
        {"44.1k stereo 128k", 2, 44100, 128, -6.02},
        {"22.05k mono 64k", 1, 22050, 64, -12.04},
        {"8k mono 16k", 1, 8000, 16, -12.04},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWaveFormatRecord format = acmFormat(WAVE_FORMAT_MPEGLAYER3, c.Channels, c.Rate);
        ASSERT_EQ(format.Ex.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
        format.Ex.nAvgBytesPerSec = uint32_t(c.Kbps * 125);
        const int frames = c.Rate * 3 + 777;
        const auto signal = filetypestest::tone(frames, c.Rate);
        const QString out = tmp.file("mp3.wav");
        TWavSaveRiffCodec save;
        save.SetCodecFormat(c.Rate, &format.Ex);
        ASSERT_TRUE(save.Open(out));
        ASSERT_TRUE(save.WriteSamples(signal.data(), frames));
        save.Close();
        ASSERT_EQ(save.LastError(), TWavError::None);
        EXPECT_EQ(save.NumSamples(), frames);

        const auto ref = mpg123Frames(tmp, dataChunk(out), c.Channels);
        // The encoder's delay comes in front; the end is all there.
        ASSERT_GE(ref.size(), size_t(frames + 1105));
        TWavLoadRiffCodec load;
        ASSERT_TRUE(load.Open(out));
        const auto back = readFrames(load, 5000);
        EXPECT_TRUE(sameFrames(back, ref));

        std::vector<float> left;
        for (size_t i = size_t(c.Rate / 2); i < size_t(frames); ++i)
            left.push_back(back[i].Left);
        EXPECT_NEAR(dsptest::Db(dsptest::ToneAmplitude(left.data(), left.size(), 1, 440, c.Rate)), c.LeftDb, 0.5);
    }
}
