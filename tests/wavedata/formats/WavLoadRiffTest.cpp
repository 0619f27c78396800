/*
 * Checks the RIFF WAVE loaders on files made in two ways: by sox from raw noise, and chunk by
 * chunk with riff() and fmtPayload(), which allows odd, damaged or huge layouts. The sample bytes
 * of the larger files are turned into frames a second time here, in memory, and what the loader
 * returns must equal them exactly. Small blocks and reads of the whole file are both compared,
 * because they take different paths through the loader. Refused files must also leave a loader
 * closed, even if it had a good file open before.
 */
#include "FormatFixtures.h"

#include "support/TestSupport.h"
#include "wavedata/core/formats/WavLoadRiff.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

using namespace fmttest;
using klstest::TempFolder;

namespace {

// The value a sample of Width bytes at p stands for, by the reader's rules.
float expectedSample(const uint8_t *p, int Width, bool Float)
{
    switch (Width) {
    case 1: return ByteToFloat(p[0]);
    case 2: return SmallIntToFloat(int16_t(p[0] | p[1] << 8));
    // The three bytes go into the top of a 32-bit word, and the signed shift back by 8 copies the
    // sign bit down. Bytes 00 00 80 become 0x80000000 and then -8388608; without the detour they
    // would read as +8388608.
    case 3: return Int24ToFloat(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8);
    default: {
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (Float) {
            float f;
            // Copies the bit pattern; a conversion from v would give the numeric value of the
            // integer instead.
            std::memcpy(&f, &v, 4);
            return f;
        }
        return IntToFloat(int32_t(v));
    }
    }
}

// Float samples that survive sox's integer path exactly: multiples of 2^-15 in [-1, 1).
QByteArray floatNoise(int Samples)
{
    // Two noise bytes make one 16-bit value, hence twice as many bytes as samples.
    const QByteArray n = noiseBytes(Samples * 2, 7);
    QByteArray out;
    for (int i = 0; i < Samples; ++i) {
        // A float's 24-bit significand holds any 16-bit integer, and dividing by a power of two
        // loses nothing: 0x8000 gives exactly -1.0 and 0x7FFF gives 32767/32768.
        const float f = int16_t(uint8_t(n[2 * i]) | uint8_t(n[2 * i + 1]) << 8) / 32768.0f;
        out.append(reinterpret_cast<const char *>(&f), 4);
    }
    return out;
}

// Builds the frames a loader should return for the data bytes in Raw. Bytes after the last whole
// frame are dropped by the integer division.
std::vector<TStereoFrame> expectedFrames(const QByteArray &Raw, int Width, int Channels, bool Float)
{
    const auto *p = reinterpret_cast<const uint8_t *>(Raw.constData());
    const int frames = Raw.size() / (Width * Channels);
    std::vector<TStereoFrame> out(frames);
    for (int i = 0; i < frames; ++i, p += Width * Channels) {
        out[i].Left = expectedSample(p, Width, Float);
        // Mono is copied to both sides. With more than two channels only the first two count,
        // while p still steps over the whole frame.
        out[i].Right = Channels > 1 ? expectedSample(p + Width, Width, Float) : out[i].Left;
    }
    return out;
}

// Compares exactly, with no tolerance, and reports only the first differing frame, so that one
// shift in the data does not print thousands of failures.
void expectSameFrames(const std::vector<TStereoFrame> &Got, const std::vector<TStereoFrame> &Want)
{
    // Leaves only this helper when the sizes differ; the calling test carries on. The check also
    // keeps Want[i] in range below.
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t i = 0; i < Got.size(); ++i) {
        if (Got[i].Left != Want[i].Left || Got[i].Right != Want[i].Right) {
            ADD_FAILURE() << "frame " << i << ": got " << Got[i].Left << "/" << Got[i].Right << ", want "
                          << Want[i].Left << "/" << Want[i].Right;
            return;
        }
    }
}

} // namespace

TEST(WavLoadRiff, ReadsEverySoxLayoutBitExactly)
{
    struct Case {
        const char *encoding;
        int width;
        int channels;
        bool isFloat;
        int formatType;
    };
    // The last column is the format tag expected in the file: 1 for plain PCM of up to 16 bits and
    // two channels, 0xFFFE once integer samples are wider or there are more channels, and 3 for
    // float, even with four channels.
    const Case cases[] = {
        {"unsigned-integer", 1, 1, false, 1},
        {"unsigned-integer", 1, 2, false, 1},
        {"signed-integer", 2, 1, false, 1},
        {"signed-integer", 2, 2, false, 1},
        {"signed-integer", 2, 3, false, 0xFFFE}, // more than two channels: extensible
        {"signed-integer", 2, 4, false, 0xFFFE},
        {"signed-integer", 3, 2, false, 0xFFFE},
        {"signed-integer", 3, 6, false, 0xFFFE},
        {"signed-integer", 4, 2, false, 0xFFFE},
        {"floating-point", 4, 1, true, 3},
        {"floating-point", 4, 2, true, 3},
        {"floating-point", 4, 4, true, 3},
    };
    TempFolder tmp;
    // Several cache entries, long reads of every kind and a ragged end.
    const int frames = 140009;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 x%2 ch%3").arg(c.encoding).arg(c.width).arg(c.channels).toStdString());
        // Both branches yield frames * channels * width bytes, since floatNoise makes 4 bytes per
        // sample and the float cases have width 4.
        const QByteArray raw = c.isFloat ? floatNoise(frames * c.channels) : noiseBytes(frames * c.channels * c.width);
        const QString rawFile = tmp.file("in.raw"), wav = tmp.file("out.wav");
        ASSERT_TRUE(klstest::writeAll(rawFile, raw));
        // The same format is given for input and output, so sox only wraps the samples in a WAV
        // header and raw stays a valid reference.
        const QStringList fmt = {"-r", "44100", "-e", c.encoding, "-b", QString::number(8 * c.width),
                                 "-c", QString::number(c.channels)};
        // -D turns off dither, which could change low bits, and -L states the byte order of the
        // raw input, which expectedSample also assumes.
        ASSERT_TRUE(sox(QStringList{"-D", "-t", "raw"} + fmt + QStringList{"-L", rawFile} + fmt + QStringList{wav}));

        const std::unique_ptr<TWavLoad> load = riffLoader(c.isFloat);
        ASSERT_TRUE(load->Open(wav));
        EXPECT_EQ(FileFormatNumber(load->FormatType()), c.formatType);
        EXPECT_EQ(load->NumSamples(), frames);
        EXPECT_EQ(load->Frequency(), 44100);
        // Files with more than two channels report stereo too, matching the two channels
        // expectedFrames keeps.
        EXPECT_EQ(load->Stereo(), c.channels > 1);
        EXPECT_EQ(load->Float(), c.isFloat);
        const std::vector<TStereoFrame> want = expectedFrames(raw, c.width, c.channels, c.isFloat);
        expectSameFrames(readFrames(*load, 777), want);
        // Long reads stream past the entries, from the start and from an odd frame.
        expectSameFrames(readFrames(*load, frames), want);
        // Three frames in is an offset such as 3 bytes for 8-bit mono or 54 for six 24-bit
        // channels, so a long read has to begin away from any round boundary.
        load->SetPosition(3);
        std::vector<TStereoFrame> rest(frames - 3);
        ASSERT_EQ(load->ReadSamples(rest.data(), frames - 3), frames - 3);
        expectSameFrames(rest, std::vector<TStereoFrame>(want.begin() + 3, want.end()));
    }
}

TEST(WavLoadRiff, ReadersRefuseEachOthersFormats)
{
    TempFolder tmp;
    const QString pcm = tmp.file("pcm.wav"), flt = tmp.file("float.wav"), alaw = tmp.file("alaw.wav");
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-b", "16", pcm, "synth", "0.1", "sine", "440"}));
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-e", "floating-point", "-b", "32", flt, "synth", "0.1", "sine", "440"}));
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-e", "a-law", alaw, "synth", "0.1", "sine", "440"}));
    TWavLoadRiffPCM p;
    TWavLoadRiffFloat f;
    EXPECT_TRUE(p.Open(pcm));
    EXPECT_FALSE(p.Open(flt));
    EXPECT_FALSE(p.Open(alaw));
    EXPECT_EQ(p.LastError(), TWavError::Format);
    // p had pcm open before, so the empty name shows that a refused Open also lets go of the
    // earlier file.
    EXPECT_TRUE(p.FileName().isEmpty());
    EXPECT_TRUE(f.Open(flt));
    EXPECT_FALSE(f.Open(pcm));
    EXPECT_FALSE(f.Open(alaw));
}

TEST(WavLoadRiff, ChunkLayouts)
{
    // Negative samples are passed as their two's complement: -100 becomes 65436, stored as 9C FF.
    const QByteArray pcm4 = le16(100) + le16(uint16_t(-100)) + le16(200) + le16(uint16_t(-200)); // two stereo frames
    const QByteArray fmt16 = fmtPayload(1, 2, 8000, 16, 4);
    struct Case {
        const char *name;
        QByteArray file;
        int64_t frames;
    };
    // In the cut-off case, 44 bytes are headers (12 for RIFF, 24 for fmt, 8 for data), so 6 data
    // bytes remain: one whole 4-byte frame and a dropped half. A fact chunk limits the count only
    // when it comes before data.
    const Case cases[] = {
        {"plain", riff({{"fmt ", fmt16}, {"data", pcm4}}), 2},
        {"data before fmt", riff({{"data", pcm4}, {"fmt ", fmt16}}), 2},
        {"odd chunk with pad byte", riff({{"LIST", "abc"}, {"fmt ", fmt16}, {"data", pcm4}}), 2},
        {"fmt of 18 bytes with cbSize", riff({{"fmt ", fmtPayload(1, 2, 8000, 16, 4, {}, true)}, {"data", pcm4}}), 2},
        {"fact after data is not read", riff({{"fmt ", fmt16}, {"data", pcm4}, {"fact", le32(1)}}), 2},
        {"fact before data counts", riff({{"fmt ", fmt16}, {"fact", le32(1)}, {"data", pcm4}}), 1},
        {"data chunk cut off", riff({{"fmt ", fmt16}, {"data", pcm4}}).left(44 + 6) , 1},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(klstest::writeAll(tmp.file("x.wav"), c.file));
        TWavLoadRiffPCM load;
        ASSERT_TRUE(load.Open(tmp.file("x.wav")));
        EXPECT_EQ(load.NumSamples(), c.frames);
        const auto frames = readFrames(load);
        // Must stop the test on a mismatch, because frames[0] is read next. Only that frame is
        // checked, as two of the cases hold no second one.
        ASSERT_EQ(int64_t(frames.size()), c.frames);
        EXPECT_FLOAT_EQ(frames[0].Left, 100 / 32768.0f);
        EXPECT_FLOAT_EQ(frames[0].Right, -100 / 32768.0f);
    }
}

TEST(WavLoadRiff, SpareLowBitsOfExtensibleSamplesAreCleared)
{
    auto extensible = [](uint16_t bits, uint16_t valid) {
        const uint16_t align = bits / 8;
        // Makes 22 extra bytes: 2 for the valid bits, 4 for the channel mask and 16 for the
        // subformat.
        const QByteArray extra = le16(valid) + le32(4) + QByteArray::fromHex("0100000000001000800000aa00389b71");
        return fmtPayload(0xFFFE, 1, 48000, bits, align, extra);
    };
    struct Case {
        uint16_t bits, valid;
        QByteArray sample;
        int32_t expected; // top-aligned 32-bit value
    };
    // The bytes are little-endian: ff123456 reads as 0x563412FF, and 24 valid bits clear the low
    // 8. ff3456 top-aligned is 0x5634FF00, where 20 valid bits clear the low 12. The last case has
    // no spare bits and must keep its ff.
    const Case cases[] = {
        {32, 24, QByteArray::fromHex("ff123456"), 0x56341200},
        {24, 20, QByteArray::fromHex("ff3456"), 0x5634f000},
        {24, 24, QByteArray::fromHex("ff3456"), 0x5634ff00},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.valid);
        ASSERT_TRUE(klstest::writeAll(tmp.file("x.wav"), riff({{"fmt ", extensible(c.bits, c.valid)}, {"data", c.sample}})));
        TWavLoadRiffPCM load;
        ASSERT_TRUE(load.Open(tmp.file("x.wav")));
        TStereoFrame f;
        load.ReadSample(f);
        EXPECT_EQ(f.Left, IntToFloat(c.expected));
    }
}

TEST(WavLoadRiff, SpareLowBitsAreClearedInLongReads)
{
    struct Case {
        uint16_t bits, valid;
        uint32_t mask; // of the top-aligned 32-bit value
    };
    // Spare bits are counted from the 32-bit top-aligned value, not from the container: 32 - 24
    // leaves 8 to clear, and 32 - 20 leaves 12.
    const Case cases[] = {{32, 24, 0xFFFFFF00u}, {24, 20, 0xFFFFF000u}};
    TempFolder tmp;
    const int frames = 70001;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        const int width = c.bits / 8;
        const QByteArray extra = le16(c.valid) + le32(3) + QByteArray::fromHex("0100000000001000800000aa00389b71");
        const QByteArray raw = noiseBytes(frames * 2 * width, 9);
        ASSERT_TRUE(klstest::writeAll(
            tmp.file("x.wav"),
            riff({{"fmt ", fmtPayload(0xFFFE, 2, 48000, c.bits, uint16_t(2 * width), extra)}, {"data", raw}})));
        // Each sample top-aligned in 32 bits, with the spare bits cleared.
        const auto *p = reinterpret_cast<const uint8_t *>(raw.constData());
        // The shift puts the last byte in the top 8 bits at either width: bytes of a 24-bit sample
        // move by 8, 16 and 24, those of a 32-bit one by 0, 8, 16 and 24.
        auto sample = [&](int Index) {
            uint32_t v = 0;
            for (int b = 0; b < width; ++b)
                v |= uint32_t(p[Index * width + b]) << (8 * (b + 4 - width));
            return IntToFloat(int32_t(v & c.mask));
        };
        std::vector<TStereoFrame> want(frames);
        for (int i = 0; i < frames; ++i)
            want[i] = MakeStereo(sample(2 * i), sample(2 * i + 1));
        TWavLoadRiffPCM load;
        ASSERT_TRUE(load.Open(tmp.file("x.wav")));
        expectSameFrames(readFrames(load, frames), want);
    }
}

TEST(WavLoadRiff, SeeksAnywhereAndStopsAtTheEnd)
{
    TempFolder tmp;
    const int frames = 50000;
    const QByteArray raw = noiseBytes(frames * 4, 3);
    ASSERT_TRUE(klstest::writeAll(tmp.file("x.wav"), riff({{"fmt ", fmtPayload(1, 2, 44100, 16, 4)}, {"data", raw}})));
    const auto want = expectedFrames(raw, 2, 2, false);
    TWavLoadRiffPCM load;
    ASSERT_TRUE(load.Open(tmp.file("x.wav")));
    // One long read streams past the cache; small ones go through it.
    expectSameFrames(readFrames(load, frames), want);
    expectSameFrames(readFrames(load, 333), want);
    // Jumps back and forth across more places than the cache holds.
    for (int64_t pos : {40000, 10, 49990, 8191, 4095, 30000, 10, 0}) {
        SCOPED_TRACE(pos);
        load.SetPosition(pos);
        TStereoFrame buf[20];
        const int n = load.ReadSamples(buf, 20);
        // Near the end a read is cut short: from 49990 only 10 of the 20 frames are left.
        ASSERT_EQ(n, std::min<int64_t>(20, frames - pos));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(buf[i].Left, want[pos + i].Left);
        EXPECT_EQ(load.Position(), pos + n);
    }
    // A position past the end is kept as given, not clamped. A block read there returns nothing
    // and leaves the buffer alone, whereas ReadSample writes silence; neither moves the position.
    load.SetPosition(frames + 5);
    TStereoFrame untouched[2] = {{9, 9}, {9, 9}};
    EXPECT_LE(load.ReadSamples(untouched, 2), 0);
    EXPECT_EQ(untouched[0].Left, 9);
    TStereoFrame f{9, 9};
    load.ReadSample(f);
    EXPECT_EQ(f.Left, 0);
    EXPECT_EQ(load.Position(), frames + 5);
}

TEST(WavLoadRiff, CloneReadsTheSameFileIndependently)
{
    TempFolder tmp;
    const QByteArray raw = noiseBytes(4000, 5);
    ASSERT_TRUE(klstest::writeAll(tmp.file("x.wav"), riff({{"fmt ", fmtPayload(1, 1, 8000, 16, 2)}, {"data", raw}})));
    TWavLoadRiffPCM load;
    ASSERT_TRUE(load.Open(tmp.file("x.wav")));
    load.SetPosition(100);
    std::unique_ptr<TWavLoad> twin(load.Clone(nullptr));
    ASSERT_TRUE(twin);
    EXPECT_NE(dynamic_cast<TWavLoadRiffPCM *>(twin.get()), nullptr);
    // The twin starts at frame 0 and does not take over the original's position of 100.
    EXPECT_EQ(twin->Position(), 0);
    // 4000 bytes of 16-bit mono are 2000 frames. Reading them all must not move the original,
    // which is checked next.
    EXPECT_EQ(readFrames(*twin).size(), 2000u);
    EXPECT_EQ(load.Position(), 100);
}

TEST(WavLoadRiff, BadFilesAreRefusedAndLeaveTheLoaderClosed)
{
    const QByteArray fmt = fmtPayload(1, 2, 8000, 16, 4);
    const QByteArray good = riff({{"fmt ", fmt}, {"data", noiseBytes(400)}});
    QByteArray hugeList = riff({{"LIST", "abcd"}, {"fmt ", fmt}, {"data", noiseBytes(40)}});
    // Offset 16 is the size field of the first chunk, after the 12-byte RIFF header and the 4-byte
    // id. The new size reaches far beyond the file, so fmt cannot be found by skipping LIST.
    hugeList.replace(16, 4, le32(0x7FFFFFF0));
    QByteArray bigCb = riff({{"fmt ", fmtPayload(0x11, 1, 8000, 4, 256, QByteArray(600, 0))}, {"data", noiseBytes(40)}});
    struct Case {
        const char *name;
        QByteArray file;
    };
    // The cuts of good follow its layout: 12 ends the RIFF header, 30 falls inside the fmt payload
    // at 20 to 35, and 36 is where the data chunk would start.
    const Case cases[] = {
        {"empty", {}},
        {"header only", good.left(12)},
        {"cut inside fmt", good.left(30)},
        {"cut before data", good.left(36)},
        {"wrong magic", QByteArray("RIFX") + good.mid(4)},
        {"not WAVE", good.left(8) + "AVI " + good.mid(12)},
        {"random bytes", noiseBytes(5000, 99)},
        {"oversized chunk before fmt", hugeList},
        {"extra data above 512 bytes", bigCb},
        {"no data chunk", riff({{"fmt ", fmt}})},
        {"no fmt chunk", riff({{"data", noiseBytes(40)}})},
        {"empty data chunk", riff({{"fmt ", fmt}, {"data", {}}})},
        {"zero channels", riff({{"fmt ", fmtPayload(1, 0, 8000, 16, 4)}, {"data", noiseBytes(40)}})},
        {"fmt too short", riff({{"fmt ", fmt.left(14)}, {"data", noiseBytes(40)}})},
        {"64-bit integers", riff({{"fmt ", fmtPayload(1, 1, 8000, 64, 8)}, {"data", noiseBytes(80)}})},
    };
    TempFolder tmp;
    ASSERT_TRUE(klstest::writeAll(tmp.file("good.wav"), good));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(klstest::writeAll(tmp.file("bad.wav"), c.file));
        for (int kind = 0; kind < 2; ++kind) {
            const std::unique_ptr<TWavLoad> load = riffLoader(kind == 1);
            // Only the PCM loader has a file open beforehand, so both a reused and a fresh loader
            // are tried; good.wav is PCM, which the float loader refuses.
            if (kind == 0) {
                ASSERT_TRUE(load->Open(tmp.file("good.wav")));
            }
            EXPECT_FALSE(load->Open(tmp.file("bad.wav")));
            EXPECT_EQ(load->LastError(), TWavError::Format);
            EXPECT_TRUE(load->FileName().isEmpty());
            TStereoFrame buf[4];
            EXPECT_LE(load->ReadSamples(buf, 4), 0);
        }
        // A failed Open must not have changed the file on disk.
        EXPECT_EQ(klstest::readAll(tmp.file("bad.wav")), c.file);
    }
    TWavLoadRiffPCM missing;
    EXPECT_FALSE(missing.Open(tmp.file("none.wav")));
    // A file that cannot be opened is told apart from one with bad contents, which gives Format.
    EXPECT_EQ(missing.LastError(), TWavError::FileOpen);
}

TEST(WavLoadRiff, DataBeyondTwoGigabytesIsFound)
{
    // A 3 GiB chunk before fmt and data; the file is sparse, so the test stays small on disk.
    const uint32_t junk = 0xC0000000u;
    // mid(12) removes the RIFF header, leaving just the fmt and data chunks to put after the junk.
    const QByteArray tail = riff({{"fmt ", fmtPayload(1, 1, 8000, 16, 2)}, {"data", le16(1000) + le16(2000)}}).mid(12);
    TempFolder tmp;
    QFile f(tmp.file("big.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write("RIFF" + le32(0xFFFFFFFFu) + "WAVE" + "JUNK" + le32(junk)), 20);
    // The size 0xC0000000 is 3221225472, above the signed 32-bit limit of 2147483647, so the sum
    // is made in 64 bits. Writing after this seek leaves a hole where the junk would be.
    ASSERT_TRUE(f.seek(20 + int64_t(junk)));
    ASSERT_EQ(f.write(tail), tail.size());
    // Flushes QFile's buffer, so the loader finds the tail on disk.
    f.close();

    TWavLoadRiffPCM load;
    ASSERT_TRUE(load.Open(tmp.file("big.wav")));
    EXPECT_EQ(load.NumSamples(), 2);
    TStereoFrame frames[2];
    ASSERT_EQ(load.ReadSamples(frames, 2), 2);
    EXPECT_EQ(frames[1].Left, SmallIntToFloat(2000));
}
