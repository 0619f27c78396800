/*
 * Checks TWavLoadRiffCodec against sox, which both encodes the test files and decodes them again
 * for reference. Each codec in the table yields a short WAV; the reader's frames must equal sox's
 * 16-bit decoding, converted to float, bit for bit. The reader's own straight read then serves as
 * the reference for seeking. The last test patches the bytes of one good IMA ADPCM file to see
 * which damage makes Open refuse and which only shortens the length.
 */
#include "FormatFixtures.h"

#include "support/TestSupport.h"
#include "wavedata/core/formats/WavLoadRiff.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fmttest;
using klstest::TempFolder;

namespace {

// One row per format: encoding is sox's name for it and also names the file, while tag and driver
// are what the opened reader must report.
struct TCodec {
    const char *name;
    const char *encoding;
    int channels;
    int rate;
    int tag;
    const char *driver;
};

// The order matters: the damage test takes entry 3, mono IMA ADPCM, and its block arithmetic holds
// for that entry only.
const TCodec Codecs[] = {
    {"A-law", "a-law", 2, 8000, 6, "CCITT G.711"},
    {"u-law", "mu-law", 1, 11025, 7, "CCITT G.711"},
    {"IMA ADPCM stereo", "ima-adpcm", 2, 44100, 0x11, "IMA ADPCM"},
    {"IMA ADPCM mono", "ima-adpcm", 1, 8000, 0x11, "IMA ADPCM"},
    {"MS ADPCM stereo", "ms-adpcm", 2, 22050, 2, "MS ADPCM"},
    {"GSM 6.10", "gsm-full-rate", 1, 8000, 0x31, "GSM 6.10"},
};

// A file sox encodes from a sweep with a little noise; seconds long.
QString makeFile(TempFolder &Tmp, const TCodec &C, double Seconds)
{
    // Both IMA rows give the same name, so the later file replaces the earlier one; each must be
    // used before the next is made.
    const QString wav = Tmp.file(QString("%1.wav").arg(C.encoding));
    // In stereo the sweep goes in at 0.8 on the left and 0.5 on the right, so swapped channels
    // would fail the comparison.
    sox({"-n", "-r", QString::number(C.rate), "-c", QString::number(C.channels), "-e", C.encoding, wav, "synth",
         QString::number(Seconds), "sine", "100-3000", "whitenoise", "remix", "-m", "1v0.8,2v0.1",
         QString::number(C.channels) == "2" ? "1v0.5,2v0.1" : "1v0.5"});
    return wav;
}

// Mono samples go to both sides, as the comparison expects of the reader's frames.
std::vector<TStereoFrame> soxFrames(const QString &File, int Channels)
{
    const auto s = soxDecode16(File, Channels);
    std::vector<TStereoFrame> out(s.size() / Channels);
    for (size_t i = 0; i < out.size(); ++i) {
        const float l = SmallIntToFloat(s[i * Channels]);
        out[i] = MakeStereo(l, Channels > 1 ? SmallIntToFloat(s[i * Channels + 1]) : l);
    }
    return out;
}

// Compares bits, not values: there is no tolerance, and 0.0 and -0.0 would count as different.
bool sameFrames(const TStereoFrame *A, const TStereoFrame *B, int Count)
{
    return std::memcmp(A, B, sizeof(TStereoFrame) * size_t(Count)) == 0;
}

} // namespace

TEST(WavLoadRiffCodec, DecodesWhatSoxWroteAsSoxDoes)
{
    TempFolder tmp;
    for (const TCodec &c : Codecs) {
        SCOPED_TRACE(c.name);
        const QString wav = makeFile(tmp, c, 3.0);
        const auto ref = soxFrames(wav, c.channels);
        ASSERT_GT(ref.size(), 1000u);

        TWavLoadRiffCodec load;
        ASSERT_TRUE(load.Open(wav));
        EXPECT_EQ(FileFormatNumber(load.FormatType()), c.tag);
        EXPECT_EQ(load.Frequency(), c.rate);
        EXPECT_EQ(load.Stereo(), c.channels > 1);
        // The width of the decoded samples, whatever the codec stores.
        EXPECT_EQ(load.BitsPerSample(), 16);
        // The fact chunk counts the frames; sox decodes the padding of the last block too.
        EXPECT_EQ(load.NumSamples(), 3 * c.rate);
        COMPRESSIONDRIVERDETAILS dd;
        ASSERT_TRUE(load.GetDriverDetails(dd));
        EXPECT_STREQ(dd.szShortName, c.driver);
        COMPRESSIONFORMATDETAILS fd;
        ASSERT_TRUE(load.GetFormatDetails(fd));
        EXPECT_EQ(int(fd.dwFormatTag), c.tag);
        EXPECT_GT(std::strlen(fd.szFormat), 0u);

        // 4321 is no multiple of the block length, so reads end inside blocks: with 505 frames a
        // block, the first stops 281 frames into the ninth.
        const auto got = readFrames(load, 4321);
        ASSERT_EQ(int64_t(got.size()), load.NumSamples());
        ASSERT_GE(ref.size(), got.size());
        EXPECT_TRUE(sameFrames(got.data(), ref.data(), int(got.size())));
        load.Close();
        EXPECT_FALSE(load.GetDriverDetails(dd));
    }
}

TEST(WavLoadRiffCodec, SeeksGiveTheSameFramesAsReadingThrough)
{
    TempFolder tmp;
    for (const TCodec &c : Codecs) {
        SCOPED_TRACE(c.name);
        const QString wav = makeFile(tmp, c, 8.0);
        TWavLoadRiffCodec load;
        ASSERT_TRUE(load.Open(wav));
        const auto all = readFrames(load, 65536);
        const int64_t n = int64_t(all.size());
        ASSERT_EQ(n, load.NumSamples());

        // A second reader, so that the jumps don't start from the state the full read left behind.
        TWavLoadRiffCodec seek;
        ASSERT_TRUE(seek.Open(wav));
        // Far forward, back, into the current chunk, just behind it, to 0, to the end.
        const int64_t targets[] = {n / 2, 17, n - 300, n - 250, n / 3, 0, 1, n * 5 / 6, n / 2, n - 5};
        // After n - 300 the position is n - 100, so n - 250 steps back into frames just read. At n
        // - 5 only 5 of the 200 frames remain.
        for (int64_t t : targets) {
            SCOPED_TRACE(t);
            seek.SetPosition(t);
            TStereoFrame buf[200];
            const int got = seek.ReadSamples(buf, 200);
            ASSERT_EQ(got, int(std::min<int64_t>(200, n - t)));
            EXPECT_TRUE(sameFrames(buf, all.data() + t, got));
            EXPECT_EQ(seek.Position(), t + got);
        }
        // Single frames continue where the block reads left off.
        seek.SetPosition(1000);
        TStereoFrame f;
        seek.ReadSample(f);
        EXPECT_TRUE(sameFrames(&f, &all[1000], 1));
        // The end itself is a valid position: a single read there gives silence, a block read
        // gives 0.
        seek.SetPosition(n);
        seek.ReadSample(f);
        EXPECT_EQ(f.Left, 0.0f);
        EXPECT_EQ(seek.ReadSamples(&f, 1), 0);

        // The twin starts at 0 although its source stands at the end.
        std::unique_ptr<TWavLoad> twin(seek.Clone(nullptr));
        ASSERT_TRUE(twin);
        EXPECT_EQ(twin->Position(), 0);
        EXPECT_EQ(twin->NumSamples(), n);
    }
}

TEST(WavLoadRiffCodec, DamagedOrUnknownFilesAreRefusedOrReadAsFarAsTheyGo)
{
    TempFolder tmp;
    const QString ima = makeFile(tmp, Codecs[3], 1.0);
    const QByteArray good = klstest::readAll(ima);
    const int fmtAt = good.indexOf("fmt "), factAt = good.indexOf("fact"), dataAt = good.indexOf("data");
    ASSERT_GT(fmtAt, 0);
    ASSERT_GT(factAt, 0);

    QByteArray noFact = good;
    // Only the chunk's name changes; its size stays, so the chunks after it are still found.
    noFact.replace(factAt, 4, "junk");
    QByteArray unknownTag = good;
    // The payload starts 8 bytes after the chunk's name, with the format tag first; the block size
    // lies 12 bytes further, at 20.
    unknownTag.replace(fmtAt + 8, 2, le16(0x1234));
    QByteArray badAlign = good;
    badAlign.replace(fmtAt + 20, 2, le16(3));
    QByteArray bigCb = riff({{"fmt ", fmtPayload(0x11, 1, 8000, 4, 256, QByteArray(600, 1))}, {"fact", le32(100)}, {"data", QByteArray(256, 0)}});
    struct Case {
        const char *name;
        QByteArray file;
    };
    const Case refused[] = {
        {"no fact chunk", noFact},
        {"unknown format", unknownTag},
        {"damaged block size", badAlign},
        {"extra data above 512 bytes", bigCb},
        {"cut inside fmt", good.left(fmtAt + 12)},
        {"random bytes", noiseBytes(4000, 11)},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(klstest::writeAll(tmp.file("bad.wav"), c.file));
        TWavLoadRiffCodec load;
        // Opening a good file first shows that a failed Open also drops the file held before.
        ASSERT_TRUE(load.Open(ima));
        EXPECT_FALSE(load.Open(tmp.file("bad.wav")));
        EXPECT_TRUE(load.FileName().isEmpty());
        TStereoFrame f[2];
        EXPECT_EQ(load.ReadSamples(f, 2), 0);
    }

    // Data cut short of what the fact chunk promises: the frames of the whole
    // blocks that are there, as a PCM file cut short counts what it holds.
    ASSERT_TRUE(klstest::writeAll(tmp.file("cut.wav"), good.left(dataAt + 8 + 256 * 3 + 100)));
    TWavLoadRiffCodec cut;
    ASSERT_TRUE(cut.Open(tmp.file("cut.wav")));
    // A mono IMA block holds one sample in its 4-byte header and two in each of the other 252
    // bytes: 1 + 504 = 505.
    EXPECT_EQ(cut.NumSamples(), 3 * 505);
    const auto frames = readFrames(cut, 1000);
    ASSERT_EQ(int64_t(frames.size()), cut.NumSamples());
    TWavLoadRiffCodec whole;
    ASSERT_TRUE(whole.Open(ima));
    // 8000 frames need 16 blocks, which hold 8080; the fact count cuts off the last 80.
    EXPECT_EQ(whole.NumSamples(), 8000) << "the fact chunk's count, within the last block";
    const auto ref = readFrames(whole, 1000);
    EXPECT_TRUE(sameFrames(frames.data(), ref.data(), 3 * 505));

    // A fact count far beyond the data, and data shorter than one block.
    const QByteArray fmtIma = fmtPayload(0x11, 1, 8000, 4, 256, le16(505), true);
    // 300 bytes hold one block and 44 bytes over, so the length is 505 whatever the fact chunk
    // claims.
    ASSERT_TRUE(klstest::writeAll(tmp.file("claims.wav"),
                                  riff({{"fmt ", fmtIma}, {"fact", le32(0xFFFFFFFFu)}, {"data", good.mid(dataAt + 8, 300)}})));
    TWavLoadRiffCodec claims;
    ASSERT_TRUE(claims.Open(tmp.file("claims.wav")));
    EXPECT_EQ(claims.NumSamples(), 505);
    // Here the fact count is plausible, but 200 bytes don't fill a block of 256.
    ASSERT_TRUE(klstest::writeAll(tmp.file("partial.wav"),
                                  riff({{"fmt ", fmtIma}, {"fact", le32(505)}, {"data", good.mid(dataAt + 8, 200)}})));
    TWavLoadRiffCodec partial;
    EXPECT_FALSE(partial.Open(tmp.file("partial.wav"))) << "no whole block, no frame";
}
