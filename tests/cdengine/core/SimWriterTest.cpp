// The simulated writer spoken to directly in MMC: what it tells of a blank
// disc, how its buffer fills and drains at the write speed on the virtual
// clock, what it refuses, how long a blank takes, its tray and media
// events. Expected values are the standard's fields and the arithmetic of
// sectors and speeds, worked out here by hand.
#include "platform/cdrom/SimulatedCdWriter.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

using namespace kls::cdrom;

namespace {

class SimWriter : public ::testing::Test {
protected:
    ScsiReply Send(std::initializer_list<int> Cdb, ScsiDirection Direction = ScsiDirection::None,
                   std::vector<uint8_t> *Data = nullptr)
    {
        ScsiCommand c;
        int i = 0;
        for (int b : Cdb)
            c.Cdb[i++] = uint8_t(b);
        c.CdbLength = i;
        c.Direction = Direction;
        c.Data = Data ? Data->data() : nullptr;
        c.DataLength = Data ? int(Data->size()) : 0;
        c.TimeoutMs = 10000;
        return Writer.Execute(c);
    }
    std::vector<uint8_t> In(std::initializer_list<int> Cdb, int Length)
    {
        std::vector<uint8_t> d(size_t(Length), 0);
        Last = Send(Cdb, ScsiDirection::In, &d);
        return d;
    }
    static uint32_t BE32(const uint8_t *P) { return uint32_t(P[0]) << 24 | P[1] << 16 | P[2] << 8 | P[3]; }

    // The write parameters page with the given bytes 2..4 sent back.
    ScsiReply SelectPage(uint8_t Byte2, uint8_t Byte3, uint8_t Byte4, bool Pf = true)
    {
        std::vector<uint8_t> list = In({0x5A, 0x08, 0x05, 0, 0, 0, 0, 0, 60, 0}, 60);
        std::memset(list.data(), 0, 8);
        list[10] = Byte2;
        list[11] = Byte3;
        list[12] = Byte4;
        return Send({0x55, Pf ? 0x10 : 0x00, 0, 0, 0, 0, 0, 0, 60, 0}, ScsiDirection::Out, &list);
    }
    int Free()
    {
        const std::vector<uint8_t> d = In({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
        return int(BE32(d.data() + 8));
    }
    ScsiReply WriteAt(int Lba, int Sectors)
    {
        std::vector<uint8_t> data(size_t(Sectors) * 2352, 0x5A);
        return Send({0x2A, 0, (Lba >> 24) & 0xFF, (Lba >> 16) & 0xFF, (Lba >> 8) & 0xFF, Lba & 0xFF, 0,
                     Sectors >> 8, Sectors & 0xFF, 0},
                    ScsiDirection::Out, &data);
    }
    static bool Sense(const ScsiReply &R, int Key, int Asc, int Ascq)
    {
        return R.TargetStatus == StatusCheckCondition && R.senseKey() == Key && R.asc() == Asc && R.Sense[13] == Ascq;
    }

    kls::VirtualClock Clock;
    kls::ScopedClock ClockScope{Clock};
    SimulatedCdWriter Writer{"KLSVEND", "SIM-RW 52X"};
    ScsiReply Last;
};

TEST_F(SimWriter, ABlankDiscReportsItselfEmptyWithItsWholeCapacityFree)
{
    Writer.InsertBlank(SimMedia::CdRw, Sectors80Min);
    const std::vector<uint8_t> disc = In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
    ASSERT_TRUE(Last.good());
    EXPECT_EQ(disc[2] & 0x03, 0);    // disc status: empty
    EXPECT_EQ(disc[2] & 0x10, 0x10); // erasable
    EXPECT_EQ(disc[4], 1);           // one (empty) session
    // Last possible lead-out: 80:00:00 of program area plus the 2 s offset.
    EXPECT_EQ(disc[21], 80);
    EXPECT_EQ(disc[22], 2);
    EXPECT_EQ(disc[23], 0);

    const std::vector<uint8_t> track = In({0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 36, 0}, 36);
    ASSERT_TRUE(Last.good());
    EXPECT_EQ(track[2], 1);
    EXPECT_EQ(track[3], 1);
    EXPECT_EQ(track[6] & 0x40, 0x40); // blank
    EXPECT_EQ(track[7] & 0x01, 0x01); // next writable address valid
    EXPECT_EQ(BE32(track.data() + 12), 0u);
    EXPECT_EQ(BE32(track.data() + 16), uint32_t(Sectors80Min));
    EXPECT_EQ(BE32(track.data() + 24), uint32_t(Sectors80Min));

    // No table of contents yet.
    In({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    EXPECT_TRUE(Sense(Last, 0x05, 0x24, 0x00));
}

TEST_F(SimWriter, SpeedsSnapToTheSupportedOnesBelowTheRequest)
{
    Writer.InsertBlank(SimMedia::CdR, Sectors74Min);
    Writer.SetWriteSpeeds({706, 1411, 2822});
    const std::pair<int, int> cases[] = {{1412, 1411}, {2000, 1411}, {2823, 2822}, {100, 706}, {0xFFFF, 2822}};
    for (const auto &[asked, got] : cases) {
        Send({0xBB, 0, 0xFF, 0xFF, asked >> 8, asked & 0xFF, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(Writer.CurrentWriteSpeed(), got) << asked;
    }
    // The capabilities page: the selected speed and the descriptors, fastest first.
    const std::vector<uint8_t> page = In({0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 60, 0}, 60);
    const uint8_t *p = page.data() + 8;
    EXPECT_EQ(p[0], 0x2A);
    EXPECT_EQ(p[20] << 8 | p[21], 2822);
    EXPECT_EQ(p[30] << 8 | p[31], 3);
    EXPECT_EQ(p[34] << 8 | p[35], 2822);
    EXPECT_EQ(p[42] << 8 | p[43], 706);
}

TEST_F(SimWriter, TheBufferFillsWithEachWriteAndDrainsAtTheWriteSpeed)
{
    Writer.InsertBlank(SimMedia::CdR, Sectors74Min);
    Send({0xBB, 0, 0xFF, 0xFF, 1412 >> 8, 1412 & 0xFF, 0, 0, 0, 0, 0, 0}); // 8x: 1411 kB/s
    ASSERT_TRUE(SelectPage(0x01, 0x00, 0x00).good());                   // track-at-once, audio
    const int size = 2 * 1024 * 1024;
    EXPECT_EQ(Free(), size);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(WriteAt(16 * i, 16).good()) << i;
    EXPECT_EQ(Free(), size - 40 * 16 * 2352);
    Clock.advance(100); // 1411 bytes a millisecond leave
    EXPECT_EQ(Free(), size - 40 * 16 * 2352 + 141100);
    Clock.advance(2000);
    EXPECT_EQ(Free(), size);
    // It ran dry while the track was being written: without
    // buffer-underrun-free recording the track is lost.
    EXPECT_TRUE(Sense(WriteAt(16 * 40, 16), 0x03, 0x0C, 0x09));
    EXPECT_EQ(Writer.DiscState(), SimulatedCdWriter::State::Spoilt);

    // With it, a write that does not fit waits, on the clock, until it does,
    // and a dry buffer only pauses the recording.
    Writer.InsertBlank(SimMedia::CdR, Sectors74Min);
    ASSERT_TRUE(SelectPage(0x41, 0x00, 0x00).good());
    for (int i = 0; i < 55; ++i)
        ASSERT_TRUE(WriteAt(16 * i, 16).good());
    Clock.clearSleeps();
    ASSERT_TRUE(WriteAt(16 * 55, 16).good());
    const int over = 56 * 16 * 2352 - size;
    ASSERT_EQ(Clock.sleeps().size(), 1);
    EXPECT_EQ(Clock.sleeps()[0], (over + 1410) / 1411);
    Clock.advance(5000);
    EXPECT_TRUE(WriteAt(16 * 56, 16).good());
    EXPECT_EQ(Writer.UnderrunsSurvived(), 1);
}

TEST_F(SimWriter, WriteParametersTakeOnlyWhatTheDriveCanChange)
{
    Writer.InsertBlank(SimMedia::CdR, Sectors74Min);
    // Page control 1: the changeable mask; 3 (saved values) is not there.
    const std::vector<uint8_t> mask = In({0x5A, 0x08, 0x45, 0, 0, 0, 0, 0, 60, 0}, 60);
    EXPECT_EQ(mask[8 + 2], 0x7F);
    EXPECT_EQ(mask[8 + 4], 0x0F);
    In({0x5A, 0x08, 0xC5, 0, 0, 0, 0, 0, 60, 0}, 60);
    EXPECT_TRUE(Sense(Last, 0x05, 0x39, 0x00));

    struct Case {
        const char *Name;
        uint8_t Byte2, Byte3, Byte4;
        bool Pf, Taken;
    };
    const Case cases[] = {
        {"track-at-once audio", 0x01, 0x00, 0x00, true, true},
        {"session-at-once, test write, BUFE", 0x52, 0x00, 0x00, true, true},
        {"raw writing", 0x03, 0x00, 0x00, true, false},
        {"packet writing", 0x00, 0x00, 0x00, true, false},
        {"audio blocks on a data track", 0x01, 0x04, 0x00, true, false},
        {"a reserved bit", 0x81, 0x00, 0x00, true, false},
        {"without the page format bit", 0x01, 0x00, 0x00, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const ScsiReply r = SelectPage(c.Byte2, c.Byte3, c.Byte4, c.Pf);
        EXPECT_EQ(r.good(), c.Taken);
        if (c.Taken) {
            EXPECT_EQ(Writer.WriteParameters()[2], c.Byte2);
        }
    }
}

TEST_F(SimWriter, CueSheetsMustDescribeAnAudioDiscThatFits)
{
    Writer.InsertBlank(SimMedia::CdR, 1000);
    auto cue = [this](std::vector<uint8_t> Sheet) {
        const int n = int(Sheet.size());
        return Send({0x5D, 0, 0, 0, 0, 0, 0, 0, n, 0}, ScsiDirection::Out, &Sheet);
    };
    // lead-in, track 1 index 0 and 1, lead-out after 300 sectors
    const std::vector<uint8_t> good = {0x01, 0x00, 0, 0x01, 0, 0, 0, 0,  0x01, 0x01, 0, 0, 0, 0, 0, 0,
                                       0x01, 0x01, 1, 0x00, 0, 0, 2, 0,  0x01, 0xAA, 1, 1, 0, 0, 6, 0};
    EXPECT_TRUE(Sense(cue(good), 0x05, 0x2C, 0x00)); // track-at-once is set
    ASSERT_TRUE(SelectPage(0x02, 0x00, 0x00).good());
    std::vector<uint8_t> backwards = good;
    backwards[22] = 1; // index 1 before index 0
    backwards[21] = 0;
    backwards[13] = 1;
    EXPECT_TRUE(Sense(cue(backwards), 0x05, 0x26, 0x00));
    std::vector<uint8_t> tooLong = good;
    tooLong[29] = 1; // lead-out at 01:06:00, beyond 1000 sectors
    EXPECT_TRUE(Sense(cue(tooLong), 0x05, 0x21, 0x00));
    EXPECT_TRUE(cue(good).good());
    EXPECT_EQ(Writer.CueSheet(), good);

    // The sectors must come in order from the first pregap on.
    EXPECT_TRUE(Sense(WriteAt(0, 16), 0x05, 0x21, 0x02));
    EXPECT_TRUE(WriteAt(-150, 150).good());
    EXPECT_TRUE(WriteAt(0, 150).good());
    EXPECT_TRUE(WriteAt(150, 150).good());
    EXPECT_TRUE(Sense(WriteAt(300, 1), 0x05, 0x21, 0x02)); // that is the lead-out
    EXPECT_TRUE(Send({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    EXPECT_EQ(Writer.DiscState(), SimulatedCdWriter::State::Closed);
    const std::vector<uint8_t> toc = In({0x43, 0, 0, 0, 0, 0, 0, 0, 100, 0}, 100);
    EXPECT_EQ(toc[3], 1);
    EXPECT_EQ(toc[14], 0xAA);
    EXPECT_EQ(BE32(toc.data() + 16), 300u); // the lead-out
}

TEST_F(SimWriter, BlankingTakesItsTimeOnRewritableDiscsOnly)
{
    Writer.InsertBlank(SimMedia::CdR, Sectors74Min);
    EXPECT_TRUE(Sense(Send({0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0x05, 0x30, 0x05));

    Writer.InsertBlank(SimMedia::CdRw, Sectors74Min);
    Writer.SetWriteSpeeds({1411}); // 600 sectors a second
    Clock.clearSleeps();
    ASSERT_TRUE(Send({0xA1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    ASSERT_EQ(Clock.sleeps().size(), 1);
    EXPECT_NEAR(double(Clock.sleeps()[0]), Sectors74Min / (1411000.0 / 2352) * 1000, 1.0);

    // Immediate: the drive answers at once and is busy until it is done.
    ASSERT_TRUE(Send({0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    EXPECT_TRUE(Sense(Send({0, 0, 0, 0, 0, 0}), 0x02, 0x04, 0x07));
    Clock.advance(20000);
    EXPECT_TRUE(Send({0, 0, 0, 0, 0, 0}).good());
}

TEST_F(SimWriter, TheTrayReportsMediaChangesAndObeysTheLock)
{
    Writer.InsertBlank(SimMedia::CdR, Sectors74Min);
    std::vector<bool> heard;
    const int id = Writer.AddMediaListener([&heard](bool Present) { heard.push_back(Present); });
    Send({0x1E, 0, 0, 0, 1, 0});
    EXPECT_TRUE(Sense(Send({0x1B, 0, 0, 0, 0x02, 0}), 0x05, 0x53, 0x02));
    Send({0x1E, 0, 0, 0, 0, 0});
    EXPECT_TRUE(Send({0x1B, 0, 0, 0, 0x02, 0}).good());
    EXPECT_TRUE(Sense(Send({0, 0, 0, 0, 0, 0}), 0x02, 0x3A, 0x02));
    EXPECT_TRUE(Send({0x1B, 0, 0, 0, 0x03, 0}).good());
    Writer.ForceTrayOpen();
    Writer.CloseTray();
    Writer.RemoveDisc();
    Writer.RemoveMediaListener(id);
    Writer.InsertBlank(SimMedia::CdR, Sectors74Min);
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false, true, false}));
}

} // namespace
