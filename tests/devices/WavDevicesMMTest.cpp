// The device base and the multimedia devices, on the virtual-clock backend
// (exact positions) and on ALSA's null device (real streaming).
#include "support/DeviceWait.h"
#include "devices/core/WavInpAlsa.h"
#include "devices/core/WavOutAlsa.h"
#include "devices/core/WavType.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using devicetest::waitFor;

using kls::mm::VirtualPcmBackend;

// Puts each test on the virtual backend, where time moves only through Advance and byte counts can
// be checked exactly. The backend is one shared instance, so it is reset before each test, and the
// real one is selected again afterwards.
class VirtualAlsa : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so a test written for the virtual
        // clock does not go on with another backend.
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        VirtualPcmBackend::Instance().Reset();
    }
    void TearDown() override { kls::mm::SelectPcmBackend("alsa"); }
    static VirtualPcmBackend &vb() { return VirtualPcmBackend::Instance(); }
};

// Byte i is i * 7 + seed modulo 256. The pattern repeats every 256 bytes, which does not divide
// the 12000-byte ring used below, so data from a lap earlier does not line up with new data.
// Different seeds tell blocks apart.
std::vector<uint8_t> ramp(int n, int seed = 0)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = uint8_t(i * 7 + seed);
    return v;
}

TEST_F(VirtualAlsa, FormatPropertiesClampAndFreezeWhileOpen)
{
    TWavOutAlsa out;
    // On a closed device a value out of range is pulled to the nearest limit instead of being
    // refused.
    out.SetFrequency(3000);
    EXPECT_EQ(out.Frequency(), 4000);
    out.SetBitsPerSample(4);
    EXPECT_EQ(out.BitsPerSample(), 8);
    out.SetBitsPerSample(40);
    EXPECT_EQ(out.BitsPerSample(), 32);
    out.SetChannels(0);
    EXPECT_EQ(out.Channels(), 1);

    TWavOutAlsa dev;
    dev.SetOpen(true);
    ASSERT_TRUE(dev.Open());
    // While the device is open these setters change nothing, so the getters below still give the
    // defaults.
    dev.SetFrequency(22050);
    dev.SetBitsPerSample(24);
    dev.SetChannels(1);
    dev.SetDevNr(1);
    dev.SetBufferSize(12000);
    EXPECT_EQ(dev.Frequency(), 44100);
    EXPECT_EQ(dev.BitsPerSample(), 16);
    EXPECT_EQ(dev.Channels(), 2);
    EXPECT_EQ(dev.DevNr(), -1);
    EXPECT_EQ(dev.BufferSize(), 600000);
}

// In these cases 8 and 16 bits with one or two channels give the plain header with tag 1; wider
// samples or a third channel give the extensible one. For 24-bit stereo the block is 24 / 8 * 2 =
// 6 bytes and the rate 6 * 44100 = 264600 bytes per second.
TEST_F(VirtualAlsa, WaveFormatPlainOrExtensible)
{
    struct Case {
        int bits, channels;
        uint16_t tag;
    } cases[] = {{16, 2, 1}, {8, 1, 1}, {24, 2, 0xFFFE}, {16, 3, 0xFFFE}, {32, 2, 0xFFFE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits * 10 + c.channels);
        TWavOutAlsa dev;
        dev.SetBitsPerSample(c.bits);
        dev.SetChannels(c.channels);
        dev.SetChannelMask(0x33);
        WAVEFORMATEXTENSIBLE f;
        // The non-zero fill exposes any field GetWaveFormatEx leaves unwritten, such as the
        // channel mask of a plain format.
        std::memset(&f, 0xEE, sizeof f);
        dev.GetWaveFormatEx(f);
        EXPECT_EQ(f.Format.wFormatTag, c.tag);
        EXPECT_EQ(f.Format.nBlockAlign, c.bits / 8 * c.channels);
        EXPECT_EQ(f.Format.nAvgBytesPerSec, uint32_t(c.bits / 8 * c.channels * 44100));
        if (c.tag == 1) {
            EXPECT_EQ(f.Format.cbSize, 0);
            EXPECT_EQ(f.dwChannelMask, 0u); // the rest of the 40 bytes is cleared
        } else {
            EXPECT_EQ(f.Format.cbSize, 22);
            EXPECT_EQ(f.wValidBitsPerSample, c.bits);
            EXPECT_EQ(f.dwChannelMask, 0x33u);
            const auto *subFormat = reinterpret_cast<const uint8_t *>(&f.SubFormat);
            EXPECT_EQ(subFormat[0], 1);
            EXPECT_EQ(subFormat[15], 0x71);
        }
    }
}

TEST_F(VirtualAlsa, OutputBufferAndThresholdRules)
{
    TWavOutAlsa dev;
    // Sizes are held between 6000 and 6000000 bytes and rounded down to whole frames, here 4
    // bytes: 600003 becomes 600000.
    struct {
        int set, want;
    } sizes[] = {{1000, 6000}, {10000000, 6000000}, {600001, 600000}, {600003, 600000}};
    for (const auto &c : sizes) {
        dev.SetBufferSize(c.set);
        EXPECT_EQ(dev.BufferSize(), c.want) << c.set;
    }
    // The largest ring raised the threshold with it; a smaller ring keeps it.
    dev.SetBufferSize(600000);
    EXPECT_EQ(dev.GetPreProcessLimit(), 6000000);
    // A threshold under the minimum is ignored, not clamped, so the old value stays. One above the
    // ring is cut to the ring size, and 100002 is rounded down to a whole 4-byte frame.
    dev.SetPreProcessLimit(5000);
    EXPECT_EQ(dev.GetPreProcessLimit(), 6000000);
    dev.SetPreProcessLimit(700000);
    EXPECT_EQ(dev.GetPreProcessLimit(), 600000);
    dev.SetPreProcessLimit(100002);
    EXPECT_EQ(dev.GetPreProcessLimit(), 100000);
    // Shrinking the ring does not pull the threshold down, so it may be larger than the ring.
    dev.SetBufferSize(60000);
    EXPECT_EQ(dev.GetPreProcessLimit(), 100000);
    // A larger ring raises a lower threshold to its size.
    dev.SetPreProcessLimit(30000);
    dev.SetBufferSize(120000);
    EXPECT_EQ(dev.GetPreProcessLimit(), 120000);
    // A width change re-rounds the ring to whole frames.
    dev.SetBufferSize(60004);
    // 60004 bytes are 15001 whole frames of 4 bytes, but 24-bit stereo needs 6 bytes a frame, so
    // the ring drops to 10000 frames.
    dev.SetBitsPerSample(24);
    EXPECT_EQ(dev.BufferSize(), 60000);
}

TEST_F(VirtualAlsa, OutputStartsAtThresholdAndPlaysWhatWasWritten)
{
    vb().KeepPlayed(true);
    TWavOutAlsa dev;
    dev.SetBufferSize(60000);
    dev.SetPreProcessLimit(20000);
    dev.SetOpen(true);
    ASSERT_TRUE(dev.Open());
    dev.SetStart(true);
    ASSERT_TRUE(dev.Start());

    const auto data = ramp(40000);
    // 16000 bytes stay under the threshold of 20000, so time can pass without anything being
    // consumed.
    ASSERT_TRUE(dev.Write(data.data(), 16000));
    vb().Advance(50);
    EXPECT_EQ(dev.GetByteCount(), 0) << "below the threshold nothing plays";
    ASSERT_TRUE(dev.Write(data.data() + 16000, 8000));
    EXPECT_EQ(dev.GetPreProcess(), 24000);
    // Reading the position is what starts playback here, so this call has to come before the clock
    // moves; the 100 ms below are counted from it.
    EXPECT_EQ(dev.GetByteCount(), 0) << "24000 queued: playing begins at this position check";
    vb().Advance(100); // 4410 frames = 17640 bytes
    EXPECT_EQ(dev.GetByteCount(), 17640);
    EXPECT_EQ(dev.GetPosition(), 4410);
    EXPECT_EQ(dev.GetTime(), 100);
    // This counts what was written since the start, not what is still queued: it stays at 24000
    // although 17640 bytes have played.
    EXPECT_EQ(dev.GetBufferByteCount(), 24000);
    EXPECT_FALSE(dev.GetEmpty());

    // Live shows the bytes about to be heard.
    std::vector<uint8_t> live(8000);
    // Live copies from the play position, byte 17640. Only 24000 - 17640 = 6360 bytes remain
    // queued, so 4000 can be served and 7000 cannot.
    ASSERT_TRUE(dev.Live(live.data(), 4000));
    EXPECT_EQ(0, std::memcmp(live.data(), data.data() + 17640, 4000));
    EXPECT_FALSE(dev.Live(live.data(), 7000)) << "fewer bytes queued than asked";

    vb().Advance(100);
    EXPECT_TRUE(dev.GetEmpty()) << "ran dry";
    const QByteArray played = vb().Played();
    // The second 100 ms outlast the 6360 bytes left, so the record is longer than the data; only
    // the written part is compared.
    ASSERT_GE(played.size(), 24000);
    EXPECT_EQ(0, std::memcmp(played.constData(), data.data(), 24000));
    dev.SetStart(false);
    EXPECT_EQ(dev.GetByteCount(), 0);
}

TEST_F(VirtualAlsa, OutputRefusesOverrunAndStartsWhenFull)
{
    TWavOutAlsa dev;
    dev.SetBufferSize(12000);
    dev.SetOpen(true);
    dev.SetStart(true);
    const auto data = ramp(12000);
    EXPECT_TRUE(dev.Write(data.data(), 6000));
    EXPECT_TRUE(dev.Write(data.data(), 5996));
    // Queued bytes must stay below the ring size: 11996 + 4 is exactly 12000 and is refused. The
    // refusal also starts playback, since otherwise a full ring below its threshold would never
    // drain.
    EXPECT_FALSE(dev.Write(data.data(), 4)) << "queued bytes would reach the ring size";
    EXPECT_EQ(dev.GetBufferByteCount(), 11996);
    vb().Advance(10); // the refused write started playback: 441 frames played
    EXPECT_EQ(dev.GetByteCount(), 1764);
    // After 1764 bytes have played, 10232 are queued, so 1000 more fit under 12000.
    EXPECT_TRUE(dev.Write(data.data(), 1000));
    EXPECT_FALSE(dev.Write(data.data(), 13000)) << "longer than the ring";
    EXPECT_FALSE(dev.Write(data.data(), 0));
}

// The ring has gone round more than once when the writer stops: what the
// card plays past the last byte written is silence, not what the ring held
// a lap earlier; and what is written after the card ran dry is heard at
// once, not a lap later.
TEST_F(VirtualAlsa, AnOutputThatRunsDryPlaysSilenceNeverOldData)
{
    vb().KeepPlayed(true);
    TWavOutAlsa dev;
    dev.SetBufferSize(12000);
    dev.SetPreProcessLimit(6000);
    dev.SetOpen(true);
    dev.SetStart(true);
    const auto first = ramp(6000, 1);
    ASSERT_TRUE(dev.Write(first.data(), 6000));
    EXPECT_EQ(dev.GetByteCount(), 0) << "playing begins at this position check";
    QByteArray sent(reinterpret_cast<const char *>(first.data()), 6000);
    // Each round plays 3528 bytes and writes as many, so the queue swings between 2472 and 6000
    // bytes: it neither runs dry nor fills up while the ring goes round.
    for (int k = 0; k < 6; ++k) {
        vb().Advance(20); // 3528 bytes
        const auto more = ramp(3528, 3 + k);
        ASSERT_TRUE(dev.Write(more.data(), 3528));
        sent.append(reinterpret_cast<const char *>(more.data()), 3528);
    }
    ASSERT_GT(sent.size(), 2 * 12000) << "the ring went round twice";
    // 300 ms are 52920 bytes and only 6000 are queued. The remaining 46920 cover more than three
    // laps of the ring, so old data left anywhere in it would show up.
    vb().Advance(300);
    EXPECT_TRUE(dev.GetEmpty()) << "ran dry";
    QByteArray played = vb().Played();
    ASSERT_GE(played.size(), sent.size() + 24000);
    EXPECT_EQ(played.left(sent.size()), sent);
    EXPECT_EQ(played.mid(sent.size()).count('\0'), played.size() - sent.size()) << "silence after the last byte";

    // The count includes the silence played after the data ran out, so it is also the place in the
    // record where the next write must appear.
    const int64_t at = dev.GetByteCount();
    EXPECT_EQ(at, played.size());
    const auto again = ramp(4000, 9);
    ASSERT_TRUE(dev.Write(again.data(), 4000));
    vb().Advance(50); // 8820 bytes
    played = vb().Played();
    ASSERT_EQ(played.size(), at + 8820);
    EXPECT_EQ(played.mid(at, 4000), QByteArray(reinterpret_cast<const char *>(again.data()), 4000))
        << "heard at once";
    // Of the 8820 bytes played, 4000 are the new block and the other 4820 must be silence again.
    EXPECT_EQ(played.mid(at + 4000).count('\0'), 4820);
    dev.SetStart(false);
}

TEST_F(VirtualAlsa, FlushStartsBelowThreshold)
{
    TWavOutAlsa dev;
    dev.SetOpen(true);
    dev.SetStart(true);
    const auto data = ramp(4000);
    ASSERT_TRUE(dev.Write(data.data(), 4000));
    vb().Advance(10);
    EXPECT_EQ(dev.GetByteCount(), 0);
    // Flush begins playback whatever the threshold; the next 10 ms play 441 frames, or 1764 bytes.
    dev.Flush();
    vb().Advance(10);
    EXPECT_EQ(dev.GetByteCount(), 1764);
}

// WriteFloat returns true when it takes the frames, even if the ring has no room and the device
// only keeps them. While a block is kept, the next call tries that one first, and false means the
// caller must offer its own frames again.
TEST_F(VirtualAlsa, WriteFloatKeepsRefusedBlockAndStopDropsIt)
{
    vb().KeepPlayed(true);
    TWavOutAlsa dev;
    dev.SetBufferSize(6000); // 1500 frames of 16-bit stereo
    dev.SetPreProcessLimit(6000);
    dev.SetOpen(true);
    dev.SetStart(true);
    std::vector<TStereoFrame> a(1000, MakeStereo(0.5f, -0.5f)), b(1000, MakeStereo(0.25f, 0.25f));

    EXPECT_TRUE(dev.WriteFloat(a.data(), 1000));
    EXPECT_TRUE(dev.WriteFloat(b.data(), 1000)) << "refused, kept, counted as taken";
    EXPECT_EQ(dev.GetBufferByteCount(), 4000);
    EXPECT_FALSE(dev.WriteFloat(a.data(), 1000)) << "the kept block still does not fit";
    vb().Advance(20); // 882 frames played, room for the kept block
    // The ring holds 4000 - 3528 = 472 bytes, so the kept 4000 fit below 6000, but another 4000
    // would not.
    EXPECT_FALSE(dev.WriteFloat(a.data(), 1000)) << "kept block accepted, these frames not taken";
    EXPECT_EQ(dev.GetBufferByteCount(), 8000);
    vb().Advance(40);
    const QByteArray played = vb().Played();
    int16_t s[2];
    // Byte 4000 is where the first block ends. A left sample of 0.25 gives 8192 in 16 bits; the
    // first block's 0.5 would give about twice that.
    std::memcpy(s, played.constData() + 4000, 4);
    EXPECT_EQ(s[0], 8192) << "the kept block follows the first";

    // A kept block does not survive a stop.
    EXPECT_TRUE(dev.WriteFloat(a.data(), 1000));
    // This second block does not fit and is kept. Had it survived the stop, the count at the end
    // would be 4400, not 400.
    EXPECT_TRUE(dev.WriteFloat(a.data(), 1000));
    dev.SetStart(false);
    dev.SetStart(true);
    EXPECT_TRUE(dev.WriteFloat(b.data(), 100));
    EXPECT_EQ(dev.GetBufferByteCount(), 400);
}

TEST_F(VirtualAlsa, EightBitSilenceAndOpenFailure)
{
    vb().KeepPlayed(true);
    TWavOutAlsa dev;
    dev.SetBitsPerSample(8);
    dev.SetChannels(1);
    dev.SetBufferSize(8000);
    dev.SetOpen(true);
    dev.SetStart(true);
    // With nothing written, Flush still starts the card, so what plays is the ring's initial fill.
    // Unsigned 8-bit samples rest at 0x80, not at zero.
    dev.Flush();
    vb().Advance(100);
    const QByteArray played = vb().Played();
    ASSERT_EQ(played.size(), 4410);
    EXPECT_EQ(played.count(char(0x80)), 4410) << "an empty 8-bit ring plays silence";

    TWavOutAlsa bad;
    // A bad device number is accepted by the setter and shows only at opening, where Open stays
    // false.
    bad.SetDevNr(5);
    bad.SetOpen(true);
    EXPECT_FALSE(bad.Open());
    vb().FailNextOpen();
    TWavInpAlsa in;
    in.SetOpen(true);
    EXPECT_FALSE(in.Open());
    // Starting a device that failed to open leaves Start false.
    in.SetStart(true);
    EXPECT_FALSE(in.Start());
}

TEST_F(VirtualAlsa, OutputPositionsPassTwoGigabytes)
{
    TWavOutAlsa dev;
    dev.SetFrequency(48000);
    dev.SetBitsPerSample(32);
    dev.SetOpen(true);
    dev.SetStart(true);
    // No data is written: Flush starts the output and the position grows on silence alone.
    dev.Flush();
    // 6000 s of 32-bit stereo at 48 kHz: 2,304,000,000 bytes, past 2^31.
    for (int i = 0; i < 60; ++i)
        vb().Advance(100000);
    EXPECT_EQ(dev.GetByteCount(), int64_t(2304000000));
    EXPECT_EQ(dev.GetTime(), 6000000);
}

// Chunks hold whole frames and are normally 10 ms long, 1764 bytes at the default format. A tiny
// buffer gets shorter chunks, 8 of 32 bytes, as 10 ms would give only three. A huge one gets
// longer chunks, so that the count stops at 1024.
TEST_F(VirtualAlsa, CaptureChunking)
{
    struct Case {
        int total, rate, bits, channels, chunk, count;
    } cases[] = {
        {256, 8000, 8, 1, 32, 8},
        {600000, 44100, 16, 2, 1764, 340},
        {100000000, 44100, 16, 2, 97564, 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.total);
        TWavInpAlsa in;
        in.SetFrequency(c.rate);
        in.SetBitsPerSample(c.bits);
        in.SetChannels(c.channels);
        in.SetBufferSize(c.total);
        in.SetOpen(true);
        ASSERT_TRUE(in.Open());
        EXPECT_EQ(in.Engine().ChunkBytes() % (c.bits / 8 * c.channels), 0);
        EXPECT_EQ(in.Engine().ChunkBytes(), c.chunk);
        EXPECT_EQ(in.Engine().ChunkCount(), c.count);
    }
}

// One thing is wrong at a time, so each refusal has a single cause: the float tag, a buffer one
// byte short of the 256 accepted above, a null format, and an oversized cbSize. The final format
// differs from the refused ones only in those points.
TEST_F(VirtualAlsa, CaptureEngineRefusesBadFormats)
{
    TAlsaWavein eng;
    WAVEFORMATEXTENSIBLE f{};
    f.Format = {3, 2, 44100, 352800, 8, 32, 0}; // float tag
    EXPECT_FALSE(eng.Open(-1, &f, 600000));
    f.Format.wFormatTag = 1;
    EXPECT_FALSE(eng.Open(-1, &f, 255));
    EXPECT_FALSE(eng.Open(-1, nullptr, 600000));
    f.Format.cbSize = 300;
    EXPECT_FALSE(eng.Open(-1, &f, 600000));
    f.Format.cbSize = 0;
    EXPECT_TRUE(eng.Open(-1, &f, 600000));
    EXPECT_FALSE(eng.Open(-1, &f, 600000)) << "already open";
}

TEST_F(VirtualAlsa, CaptureReadsInOrder)
{
    // Each byte depends only on its offset in the stream, so a lost, repeated or shifted byte
    // changes what the reader sees.
    vb().SetInputGenerator([](uint8_t *d, int n, int64_t off) {
        for (int i = 0; i < n; ++i)
            d[i] = uint8_t((off + i) * 3);
    });
    TWavInpAlsa in;
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    std::vector<uint8_t> buf(20000);
    EXPECT_FALSE(in.Read(buf.data(), 100));
    vb().Advance(100); // 17640 bytes = 10 chunks
    // Events queued for this thread are delivered before the count is read; the capture tests do
    // this after moving the clock.
    QCoreApplication::processEvents();
    EXPECT_EQ(in.GetByteCount(), 17640);
    // A request for one byte more than was captured is refused whole. It consumes nothing, as the
    // next read still starts at byte 0.
    EXPECT_FALSE(in.Read(buf.data(), 17641));
    ASSERT_TRUE(in.Read(buf.data(), 10000));
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(buf[size_t(i)], uint8_t(i * 3)) << i;
    ASSERT_TRUE(in.Read(buf.data(), 7640));
    EXPECT_EQ(buf[0], uint8_t(10000 * 3));
    // For capture this is the number of bytes the reader has used up, not the number waiting.
    EXPECT_EQ(in.GetBufferByteCount(), 17640);
    EXPECT_FALSE(in.Read(buf.data(), 4));

    // Unlike the output, whose count goes back to zero on a stop, capture keeps its total.
    in.SetStart(false);
    EXPECT_EQ(in.GetByteCount(), 17640) << "the last count stays after the stop";
}

// A reader that falls more than the ring behind gets the oldest bytes the
// ring still holds; the ones written over are counted, never handed out.
TEST_F(VirtualAlsa, CaptureSlowReaderLosesOnlyWhatWasWrittenOver)
{
    vb().SetInputGenerator([](uint8_t *d, int n, int64_t off) {
        for (int i = 0; i < n; ++i)
            d[i] = uint8_t((off + i) * 3);
    });
    TWavInpAlsa in;
    in.SetBufferSize(17640); // ten chunks of 1764 bytes
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    ASSERT_EQ(in.Engine().RingBytes(), 17640);
    std::vector<uint8_t> buf(1764);
    vb().Advance(50);
    QCoreApplication::processEvents();
    // The reader has now taken chunk 0, so its next byte in order would be 1764.
    ASSERT_TRUE(in.Read(buf.data(), 1764));

    vb().Advance(230); // 28 chunks in all: chunk 28 is being filled over chunk 18
    QCoreApplication::processEvents();
    EXPECT_EQ(in.GetByteCount(), 28 * 1764);
    // The ring holds ten chunks. With chunk 28 going over chunk 18, chunk 19 is the oldest one
    // still whole, and the reader is moved to its start at byte 33516.
    ASSERT_TRUE(in.Read(buf.data(), 1764));
    const int oldest = 19 * 1764;
    for (int i = 0; i < 1764; ++i)
        ASSERT_EQ(buf[size_t(i)], uint8_t((oldest + i) * 3)) << i;
    // Chunks 1 to 18 were lost: 18 * 1764 = 31752 bytes, or 7938 frames of 4 bytes.
    EXPECT_EQ(in.GetOverrunFrames(), (oldest - 1764) / 4);
    EXPECT_EQ(in.GetBufferByteCount(), oldest + 1764) << "read and dropped bytes";
    for (int chunk = 20; chunk < 28; ++chunk)
        ASSERT_TRUE(in.Read(buf.data(), 1764)) << chunk;
    EXPECT_FALSE(in.Read(buf.data(), 4)) << "all read";
    EXPECT_EQ(in.GetBufferByteCount(), in.GetByteCount());
}

TEST_F(VirtualAlsa, CaptureTotalsPassTwoGigabytes)
{
    // 5600 s of 32-bit stereo at 48 kHz: 2,150,400,000 bytes, past 2^31.
    TWavInpAlsa in;
    in.SetFrequency(48000);
    in.SetBitsPerSample(32);
    in.SetBufferSize(40000000); // large chunks keep the test quick
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    // One step brings 38,400,000 bytes, less than the buffer size asked for, and events are
    // processed before the next step.
    for (int i = 0; i < 56; ++i) {
        vb().Advance(100000);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(in.GetByteCount(), int64_t(2150400000));
    EXPECT_EQ(in.GetTime(), 5600000);
    std::vector<uint8_t> buf(1000);
    // Nothing was read so far and the ring holds only about 104 s, so this read must also skip
    // what was written over, with positions past 2^31.
    EXPECT_TRUE(in.Read(buf.data(), 1000)) << "reading goes on after the wrap of a 31-bit count";
}

TEST_F(VirtualAlsa, CaptureLiveAnswersOncePerMillisecond)
{
    // All four bytes of a frame carry the frame number modulo 256, so the first byte of a copy
    // tells at which frame it starts.
    vb().SetInputGenerator([](uint8_t *d, int n, int64_t off) {
        for (int i = 0; i < n; ++i)
            d[i] = uint8_t((off + i) / 4);
    });
    TWavInpAlsa in;
    in.SetOpen(true);
    in.SetStart(true);
    std::vector<uint8_t> buf(400);
    EXPECT_FALSE(in.Live(buf.data(), 400)) << "nothing captured yet";
    vb().Advance(50); // 5 chunks of 1764 bytes complete
    QCoreApplication::processEvents();
    // Live answers again only when the clock has moved on by a millisecond, hence the single steps
    // between the calls.
    vb().Advance(1);
    EXPECT_TRUE(in.Live(buf.data(), 400));
    EXPECT_FALSE(in.Live(buf.data(), 400)) << "same millisecond";
    vb().Advance(1);
    EXPECT_TRUE(in.Live(buf.data(), 400));
    // Estimated one chunk behind the last completed chunk plus 2 ms of frames.
    const int expectStart = 5 * 1764 - 1764 + 88 * 4;
    // The start is 8820 - 1764 + 352 = 7408 bytes, frame 1852, which leaves 60 modulo 256.
    EXPECT_EQ(buf[0], uint8_t(expectStart / 4));
    EXPECT_EQ(in.GetBufferByteCount(), 0) << "live copies consume nothing";
}

// ALSA's null device streams without a sound card.
int nullIndex(const QStringList &names)
{
    // The device is found by the start of its description, since its place in the list depends on
    // the machine.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(QLatin1String("Discard all samples")))
            return i;
    // -1 is also the device number a new device starts with, so callers must check the result
    // before passing it to SetDevNr.
    return -1;
}

TEST(AlsaNullDevice, PlaysAndRecords)
{
    ASSERT_TRUE(kls::mm::SelectPcmBackend("alsa"));
    auto &b = kls::mm::CurrentPcmBackend();
    const int out = nullIndex(b.OutputDevices());
    const int inp = nullIndex(b.InputDevices());
    ASSERT_GE(out, 0) << b.OutputDevices().join(", ").toStdString();
    ASSERT_GE(inp, 0);

    TWavOutAlsa dev;
    dev.SetDevNr(out);
    dev.SetBufferSize(44100 * 4);
    // The threshold equals the tone written below, 4410 frames of 4 bytes, so a single write is
    // enough to start playing.
    dev.SetPreProcessLimit(17640);
    dev.SetOpen(true);
    ASSERT_TRUE(dev.Open());
    dev.SetStart(true);
    std::vector<TStereoFrame> tone(4410, MakeStereo(0.1f, -0.1f));
    ASSERT_TRUE(dev.WriteFloat(tone.data(), 4410));
    // This backend runs in real time, so the test polls instead of moving a clock. Waiting for a
    // count above zero first proves that the tone really started before the wait for empty.
    ASSERT_TRUE(waitFor([&] { return dev.GetByteCount() > 0; }));
    ASSERT_TRUE(waitFor([&] { return dev.GetEmpty(); }));
    dev.SetOpen(false);
    EXPECT_FALSE(dev.Open());

    TWavInpAlsa in;
    in.SetDevNr(inp);
    in.SetBitsPerSample(24);
    in.SetOpen(true);
    ASSERT_TRUE(in.Open());
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    // The buffer is filled with ones because the null device records zeros: a zero in the last
    // frame shows that ReadFloat filled it to the end.
    std::vector<TStereoFrame> got(2000, MakeStereo(1, 1));
    ASSERT_TRUE(waitFor([&] { return in.ReadFloat(got.data(), 2000); }));
    EXPECT_EQ(got[1999].Left, 0.0f);
    EXPECT_GE(in.GetByteCount(), 2000 * 6);
    // The device is stopped and closed first, because the buffer size cannot be changed while it
    // is open.
    in.SetStart(false);
    in.SetOpen(false);

    // A reader that sleeps through more than the ring of 0.1 s.
    in.SetBufferSize(17640 * 3 / 2);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    // At 6 bytes a frame, 300 ms bring about 79380 bytes, three times the ring of 26460, so frames
    // must be lost.
    QThread::msleep(300);
    ASSERT_TRUE(waitFor([&] { return in.ReadFloat(got.data(), 1000); }));
    EXPECT_GT(in.GetOverrunFrames(), 0);
    // Dropped bytes count as used up, so what is left to read cannot exceed one ring.
    EXPECT_LE(in.GetByteCount() - in.GetBufferByteCount(), in.Engine().RingBytes());
}

} // namespace
