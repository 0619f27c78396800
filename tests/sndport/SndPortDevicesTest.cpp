// The sound-device library's handle table and devices on the virtual-clock
// backend: exact totals, refusals and the half-ring start.
#include "platform/pulse/VirtualSound.h"
#include "sndport/SndPortApi.h"
#include "sndport/core/SndPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kls::snd::VirtualSoundBackend;

// Calls the sound-device library against a backend whose clock the tests move with Advance, so
// byte totals can be compared exactly instead of within a tolerance. The fixture selects and
// resets that backend before each test. A test then sets up devices, server state or input,
// attaches the library where it uses handles, opens a device and moves the clock between calls.
// Most tests go through the functions that take integer handles; two build device objects directly
// to see format fields and dropped bytes.
class SndPortVirtual : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend is a single shared object, so Reset clears what the test before left in it.
        ASSERT_TRUE(kls::snd::SelectSoundBackend("virtual"));
        vb().Reset();
    }
    void TearDown() override
    {
        // Some tests leave handles open, so the library is detached while the backend they were
        // opened on is still selected.
        kls::sndport::Detach();
        kls::snd::SelectSoundBackend("pulse");
    }
    static VirtualSoundBackend &vb() { return VirtualSoundBackend::Instance(); }
    static void attach() { kls::sndport::Attach(); }
};

TEST_F(SndPortVirtual, DeviceListsAndInfo)
{
    // The first description has 70 characters, more than the 64 that are kept, while the buffer of
    // 80 has room for all of them. The cut therefore comes from the library and not from the
    // buffer.
    vb().SetDevices({{"a", std::string(70, 'x'), "mod-a"}, {"b", "Speakers", "mod-b"}},
                    {{"c", "Mic", "mod-c"}});
    attach();
    int32_t play = -1, cap = -1;
    EXPECT_EQ(sndportGetNumDevices(&play, &cap), 1);
    EXPECT_EQ(play, 2);
    EXPECT_EQ(cap, 1);
    EXPECT_EQ(sndportGetNumDevices(nullptr, nullptr), 1);

    char desc[80], mod[4];
    // The buffer is filled with a visible character first, so the zero found in its last byte must
    // have been written by the call.
    std::memset(desc, 'Z', sizeof desc);
    ASSERT_EQ(sndportGetDeviceInfo(0, desc, sizeof desc, mod, sizeof mod), 1);
    EXPECT_EQ(std::string(desc), std::string(64, 'x')) << "texts are cut to 64 characters";
    EXPECT_EQ(desc[79], 0) << "zero-padded";
    EXPECT_EQ(std::string(mod, 4), "mod-") << "a full buffer stays unterminated";
    // Three bytes hold "Spe" and no end mark, which is why the string is built with a length. A
    // null module buffer of size 0 is accepted.
    ASSERT_EQ(sndportGetDeviceInfo(1, desc, 3, nullptr, 0), 1);
    EXPECT_EQ(std::string(desc, 3), "Spe");
    // With two playback devices the valid numbers are 0 and 1; the first number past the end and
    // -1 are both refused.
    EXPECT_EQ(sndportGetDeviceInfo(2, desc, sizeof desc, mod, sizeof mod), 0);
    EXPECT_EQ(sndportGetDeviceInfo(-1, desc, sizeof desc, mod, sizeof mod), 0);
    ASSERT_EQ(sndportGetCapDeviceInfo(0, desc, sizeof desc, nullptr, 0), 1);
    EXPECT_STREQ(desc, "Mic");
    EXPECT_EQ(sndportGetCapDeviceInfo(1, desc, sizeof desc, nullptr, 0), 0);
}

TEST_F(SndPortVirtual, HandlesAndInvalidHandles)
{
    vb().SetDevices({}, {{"c", "Mic", "m"}});
    attach();
    EXPECT_EQ(sndportOpen(nullptr, 0, 0), 0) << "empty playback list";
    std::vector<int32_t> handles;
    for (int i = 0; i < 255; ++i) {
        // Device -1 is the default one and opens although the playback list is empty, where number
        // 0 was refused just before.
        const int32_t h = sndportOpen(nullptr, -1, 0);
        // Handles run from 1 to 255, which leaves 0 free to mean failure.
        ASSERT_EQ(h, i + 1);
        handles.push_back(h);
    }
    EXPECT_EQ(sndportOpen(nullptr, -1, 0), 0) << "the 256th open";
    EXPECT_EQ(sndportClose(17), 1);
    EXPECT_EQ(sndportClose(17), 0);
    // This open is for capture and still gets the slot a playback device gave up: both kinds share
    // one table.
    EXPECT_EQ(sndportOpen(nullptr, 0, 1), 17) << "the first free slot is reused";

    uint32_t a, b;
    int32_t r, bits, ch;
    char caps[96] = {};
    uint8_t buf[4] = {};
    // The values just outside the table on both sides, and a negative one. Every call has to
    // refuse them.
    for (int32_t bad : {0, 256, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(sndportClose(bad), 0);
        EXPECT_EQ(sndportGetCaps(bad, caps), 0);
        EXPECT_EQ(sndportSetFormat(bad, 44100, 16, 2), 0);
        EXPECT_EQ(sndportGetFormat(bad, &r, &bits, &ch), 0);
        EXPECT_EQ(sndportStart(bad, 1000, 0), 0);
        EXPECT_EQ(sndportStop(bad), 0);
        EXPECT_EQ(sndportRead(bad, buf, 4), 0);
        EXPECT_EQ(sndportWrite(bad, buf, 4), 0);
        EXPECT_EQ(sndportLive(bad, buf, 4), 0);
        EXPECT_EQ(sndportFlush(bad), 0);
        EXPECT_EQ(sndportGetPosition(bad, &a, &b), 0);
    }
}

TEST_F(SndPortVirtual, FormatsAndBufferRounding)
{
    attach();
    const int32_t h = sndportOpen(nullptr, -1, 0);
    int32_t rate = 0, bits = 0, ch = 0;
    ASSERT_EQ(sndportGetFormat(h, &rate, &bits, &ch), 1);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(ch, 2);
    EXPECT_EQ(sndportSetFormat(h, 48000, 12, 2), 0);
    ASSERT_EQ(sndportGetFormat(h, &rate, nullptr, nullptr), 1);
    EXPECT_EQ(rate, 44100) << "a refused format keeps the old one";
    EXPECT_EQ(sndportSetFormat(h, 48000, 24, 2), 1);

    // The device object is made directly because its full format structure can be read there,
    // while sndportGetFormat gives only rate, bits and channels.
    kls::sndport::SndPortOutputDevice dev(nullptr, nullptr);
    ASSERT_TRUE(dev.SetFormat(48000, 24, 2));
    EXPECT_EQ(dev.GetFormat().Format.wFormatTag, 0xFFFE);
    EXPECT_EQ(dev.GetFormat().Format.cbSize, 22);
    EXPECT_EQ(dev.GetFormat().dwChannelMask, 0xFFFFFFFFu);
    EXPECT_EQ(dev.GetFormat().wValidBitsPerSample, 24);
    // 48000 frames of 2 channels with 3 bytes each: 48000 * 6 = 288000 bytes a second.
    EXPECT_EQ(dev.GetFormat().Format.nAvgBytesPerSec, 288000u);
    ASSERT_TRUE(dev.SetFormat(22050, 8, 1));
    // Going back to 8-bit mono gives the plain PCM tag and an empty channel mask, so nothing of
    // the 24-bit format is left over.
    EXPECT_EQ(dev.GetFormat().Format.wFormatTag, 1);
    EXPECT_EQ(dev.GetFormat().dwChannelMask, 0u);

    // The ring is rounded down to whole stereo frames of the width: from the
    // write cursor at the ring start, Live can show the whole ring and no more.
    struct Case {
        // From 100001 bytes, 24-bit stereo with 6 bytes a frame gives 16666 frames or 99996 bytes.
        // Frames of 4, 8 and 2 bytes all come to 100000.
        int bits, ring;
    } cases[] = {{16, 100000}, {24, 99996}, {32, 100000}, {8, 100000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        ASSERT_EQ(sndportSetFormat(h, 44100, c.bits, 2), 1);
        ASSERT_EQ(sndportStart(h, 100001, -1), 1);
        ASSERT_EQ(sndportFlush(h), 1);
        // One byte more than the ring, so that the call expected to be refused also gets a buffer
        // of the size it names.
        std::vector<uint8_t> buf(static_cast<size_t>(c.ring) + 1);
        EXPECT_EQ(sndportLive(h, buf.data(), c.ring), 1);
        EXPECT_EQ(sndportLive(h, buf.data(), c.ring + 1), 0);
        ASSERT_EQ(sndportStop(h), 1);
    }
    // The last format set was 8-bit stereo, whose frame takes 2 bytes, so a ring of 1 byte holds
    // no frame.
    EXPECT_EQ(sndportStart(h, 1, 0), 0) << "rounds to nothing";
}

TEST_F(SndPortVirtual, PlaybackStartsAtHalfRingAndRefusesOverrun)
{
    // Keeps the played bytes, so that their content can be compared below and not just their
    // number.
    vb().KeepPlayed(true);
    attach();
    const int32_t h = sndportOpen(nullptr, 1, 0);
    ASSERT_GT(h, 0);
    // 600000 is a whole number of 4-byte frames and stays as it is. Half of it is 300000 bytes,
    // reached with the 300th write of 1000.
    ASSERT_EQ(sndportStart(h, 600000, 1), 1);
    std::vector<uint8_t> block(1000);
    uint32_t played = 1, written = 1;
    for (int i = 1; i <= 300; ++i) {
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = uint8_t(i + k);
        ASSERT_EQ(sndportWrite(h, block.data(), 1000), 1);
        // 10 ms are 1764 bytes at 44100 frames of 4 bytes. While the device is armed this time
        // passes without anything being played.
        vb().Advance(10);
        ASSERT_EQ(sndportGetPosition(h, &played, &written), 1);
        // The 300th write starts playback and the clock moves on right after it, so the position
        // is no longer 0 in that round.
        if (i < 300) {
            ASSERT_EQ(played, 0u) << "armed until half the ring is written, write " << i;
        }
    }
    EXPECT_EQ(written, 300000u);
    vb().Advance(100); // 17640 bytes after the 1764 of the 300th round
    ASSERT_EQ(sndportGetPosition(h, &played, &written), 1);
    EXPECT_EQ(played, 19404u);
    // Byte k of block i is i + k, so byte 5 of the first block is 6. Playback began with the first
    // block written.
    EXPECT_EQ(vb().Played().substr(0, 1000)[5], char(1 + 5));

    // Fill up to the unplayed data; one byte more is refused and counts nothing.
    const int room = int(played + 600000 - written) - 1;
    // room is 19404 + 600000 - 300000 - 1 = 319403. The write leaves 599999 bytes unplayed, one
    // less than the ring.
    std::vector<uint8_t> big(static_cast<size_t>(room));
    ASSERT_EQ(sndportWrite(h, big.data(), room), 1);
    EXPECT_EQ(sndportWrite(h, big.data(), 1), 0);
    uint32_t played2, written2;
    ASSERT_EQ(sndportGetPosition(h, &played2, &written2), 1);
    EXPECT_EQ(written2, written + uint32_t(room));
    // The clock has not moved since the last reading, so neither write may change the played
    // total.
    EXPECT_EQ(played2, played);

    // Running totals survive ring wraps: 3 s = 529200 bytes more, then 4 s
    // (more than the ring) between two readings.
    for (int i = 0; i < 30; ++i)
        vb().Advance(100);
    ASSERT_EQ(sndportGetPosition(h, &played2, nullptr), 1);
    // The played total is now 548604 and after the next step 1254204, past the 619403 bytes
    // written: it follows the clock and does not stop at the end of the data.
    EXPECT_EQ(played2, played + 529200u);
    // 4 s are 705600 bytes, a full turn of the ring and 105600 more. The distance between two
    // cursor positions alone would lose that turn.
    vb().Advance(4000);
    ASSERT_EQ(sndportGetPosition(h, &played2, nullptr), 1);
    EXPECT_EQ(played2, played + 529200u + 705600u);

    EXPECT_EQ(sndportStop(h), 1);
    ASSERT_EQ(sndportGetPosition(h, &played, &written), 1) << "a stopped device still answers";
    EXPECT_EQ(played, 0u);
    EXPECT_EQ(written, 0u);
    // Stopping works once. A second stop and a write after it are refused, though the handle stays
    // open.
    EXPECT_EQ(sndportStop(h), 0);
    EXPECT_EQ(sndportWrite(h, block.data(), 10), 0);
}

TEST_F(SndPortVirtual, CapsBySizeField)
{
    attach();
    const int32_t out = sndportOpen(nullptr, -1, 0);
    const int32_t in = sndportOpen(nullptr, -1, 1);
    // The caller puts the size in bytes into the first field. 20 is too small for playback but
    // enough for capture, which writes back the 16 bytes it uses.
    uint32_t caps[24] = {20};
    EXPECT_EQ(sndportGetCaps(out, caps), 0);
    EXPECT_EQ(sndportGetCaps(in, caps), 1);
    EXPECT_EQ(caps[0], 16u);
    EXPECT_EQ(caps[3], 2u);
    // 96 bytes is the whole array of 24 four-byte fields.
    caps[0] = 96;
    EXPECT_EQ(sndportGetCaps(out, caps), 1);
    EXPECT_EQ(caps[0], 96u);
    EXPECT_EQ(sndportGetCaps(out, nullptr), 0);
}

TEST_F(SndPortVirtual, DeadDeviceWithoutServer)
{
    vb().SetServerUp(false);
    attach();
    // The counts start at -1, so the zeros below must have been written by the call.
    int32_t play = -1, cap = -1;
    sndportGetNumDevices(&play, &cap);
    EXPECT_EQ(play, 0);
    EXPECT_EQ(cap, 0);
    const int32_t h = sndportOpen(nullptr, -1, 0);
    ASSERT_GT(h, 0) << "the default device opens even without the server";
    EXPECT_EQ(sndportSetFormat(h, 48000, 16, 2), 1);
    // Without a server the failure shows at start and not at open or when setting the format. The
    // handle is valid all the same and has to be closed.
    EXPECT_EQ(sndportStart(h, 10000, 0), 0);
    uint8_t b[4] = {};
    EXPECT_EQ(sndportWrite(h, b, 4), 0);
    EXPECT_EQ(sndportClose(h), 1);
}

TEST_F(SndPortVirtual, CaptureTotalsReadAndLive)
{
    // Each captured byte is its offset in the stream modulo 251. The ring size is no multiple of
    // 251, so a byte read one turn too early or late has another value.
    vb().SetInputGenerator([](uint8_t *d, int n, int64_t off) {
        for (int i = 0; i < n; ++i)
            d[i] = uint8_t((off + i) % 251);
    });
    attach();
    const int32_t h = sndportOpen(nullptr, 0, 1);
    ASSERT_EQ(sndportStart(h, 40000, 0), 1);
    std::vector<uint8_t> buf(40000);
    EXPECT_EQ(sndportRead(h, buf.data(), 4), 0) << "nothing captured yet";
    uint32_t captured, consumed;
    int64_t taken = 0;
    // 25 rounds of 50 ms (8820 bytes each), read in between: the ring wraps often.
    for (int round = 0; round < 25; ++round) {
        vb().Advance(50);
        // A read takes the full amount or is refused. After each round exactly 8820 bytes wait, so
        // this one empties the ring and the single byte asked for below is refused.
        ASSERT_EQ(sndportRead(h, buf.data(), 8820), 1) << round;
        for (int i = 0; i < 8820; i += 97)
            ASSERT_EQ(buf[size_t(i)], uint8_t((taken + i) % 251)) << round << " " << i;
        taken += 8820;
        EXPECT_EQ(sndportRead(h, buf.data(), 1), 0);
    }
    ASSERT_EQ(sndportGetPosition(h, &captured, &consumed), 1);
    // 25 * 8820 = 220500 bytes, about five and a half turns of the ring.
    EXPECT_EQ(captured, 220500u);
    EXPECT_EQ(consumed, 220500u);

    // Live: the newest bytes, up to the read cursor, consuming nothing.
    vb().Advance(10); // 1764 bytes; read cursor at (220500 + 1764) % 40000 = 22264
    ASSERT_EQ(sndportLive(h, buf.data(), 400), 1);
    // The newest byte has offset 222263 and the block of 400 starts at 221864, so Live hands out
    // the end of the stream in order.
    EXPECT_EQ(buf[399], uint8_t((220500 + 1764 - 1) % 251));
    EXPECT_EQ(buf[0], uint8_t((220500 + 1764 - 400) % 251));
    // Only 22264 bytes lie between the ring start and the read cursor, and Live does not reach
    // back across the start, although the ring as a whole holds more.
    EXPECT_EQ(sndportLive(h, buf.data(), 30000), 0) << "would reach before the ring start";
    ASSERT_EQ(sndportGetPosition(h, &captured, &consumed), 1);
    EXPECT_EQ(consumed, 220500u);
    EXPECT_EQ(sndportFlush(h), 1);
}

// A reader that falls more than the ring behind: the totals keep the whole
// gap, the bytes the server wrote over are skipped and counted, and reading
// goes on with the oldest bytes the ring still holds.
TEST_F(SndPortVirtual, CaptureSlowReaderLosesOnlyWhatWasWrittenOver)
{
    vb().SetInputGenerator([](uint8_t *d, int n, int64_t off) {
        for (int i = 0; i < n; ++i)
            d[i] = uint8_t((off + i) % 251);
    });
    // The capture device is made directly, since its count of dropped bytes is read from the
    // object.
    kls::sndport::SndPortCaptureDevice dev(nullptr, nullptr);
    ASSERT_TRUE(dev.Start(40000, false));
    std::vector<uint8_t> buf(4000);
    vb().Advance(50); // 8820 bytes
    ASSERT_TRUE(dev.Read(buf.data(), 4000));

    // The distance between cursors would show just 52920 - 40000 = 12920 bytes; the total must
    // count the full turn too.
    vb().Advance(300); // 52920 bytes more in one go, more than the ring
    uint32_t captured = 0, consumed = 0;
    ASSERT_TRUE(dev.GetPosition(&captured, &consumed));
    EXPECT_EQ(captured, 61740u);
    // The lost bytes are not yet taken off here: the read position stays at 4000 until the next
    // read skips them.
    EXPECT_EQ(consumed, 4000u);
    ASSERT_TRUE(dev.Read(buf.data(), 1000));
    // 61740 captured less a ring of 40000 makes 21740 the oldest offset still held. Of the bytes
    // before it 4000 were read, which leaves 17740 dropped.
    const int oldest = 61740 - 40000;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(buf[size_t(i)], uint8_t((oldest + i) % 251)) << i;
    EXPECT_EQ(dev.DroppedBytes(), oldest - 4000);
    ASSERT_TRUE(dev.GetPosition(&captured, &consumed));
    EXPECT_EQ(consumed, uint32_t(oldest + 1000)) << "read position: read and dropped bytes";
    EXPECT_TRUE(dev.Read(buf.data(), 4000));
    EXPECT_EQ(buf[0], uint8_t((oldest + 1000) % 251)) << "in order from there";
    // The second read goes on at offset 22740 with nothing written over in between, so the dropped
    // count stays at 17740.
    EXPECT_EQ(dev.DroppedBytes(), oldest - 4000);
}

} // namespace
