// The burner's commands as they reach a drive: command blocks and pages in
// the MMC standard's byte layouts (hand-built from the standard), replies
// decoded into records, the result codes of the access path, and the
// time-out of a drive that never answers.
#include "RecordingBus.h"

#include "cdengine/core/CDROMIOCTL.h"
#include "cdengine/core/SCSIUnit.h"
#include "cdengine/core/SCSIUtils.h"
#include "cdengine/core/MqScsi.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kls::cdrom;

namespace {

// Puts one simulated writer behind a recording bus, so that a test can check a call from both
// sides: the command bytes that went out, and the result, records and Context that came back.
class MmcCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
        TCdRomEnumTable table;
        ASSERT_TRUE(CdRomEnumDrives(table));
        const TCdRomEnumEntry &e = table.Drives.at(0);
        Drive.HaId = e.HaId;
        Drive.Target = e.Target;
        Drive.Lun = e.Lun;
        Drive.DriveLetter = e.DriveLetter;
        // Forgets the commands the enumeration sent, so that a test finds only its own in
        // Bus.Sent().
        Bus.Clear();
    }

    // Takes ints so that a table can mix hex and decimal values without a cast for each byte; a
    // value above 255 would be cut to its low eight bits.
    std::vector<uint8_t> Hex(std::initializer_list<int> Bytes)
    {
        std::vector<uint8_t> v;
        for (int b : Bytes)
            v.push_back(uint8_t(b));
        return v;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The bus needs the writer, and each scope needs the object it installs, so the
    // scopes must come after what they refer to and go before it.
    kls::VirtualClock Clock;
    kls::ScopedClock ClockScope{Clock};
    std::shared_ptr<SimulatedCdWriter> Writer = std::make_shared<SimulatedCdWriter>("KLSVEND", "SIM-RW 52X");
    RecordingBus Bus{Writer};
    ScopedCdBus BusScope{Bus};
    TCDBurnerInfo Drive;
    // Shared by the calls of a test; after a call it tells more than the result code does, such as
    // the SRB and host status and the sense data.
    TScsiRequestContext Context;
};

TEST_F(MmcCommands, TheDriveListNamesTheWriterWithLetterAndInquiryTexts)
{
    TCdRomEnumTable table;
    ASSERT_TRUE(CdRomEnumDrives(table));
    ASSERT_EQ(table.Drives.size(), 1u);
    EXPECT_EQ(table.Drives[0].DriveLetter, 'D');
    EXPECT_EQ(table.Drives[0].Vendor.trimmed(), "KLSVEND");
    EXPECT_EQ(table.Drives[0].Product.trimmed(), "SIM-RW 52X");
    // The last command of an enumeration is the INQUIRY (0x12), with room for 100 bytes of reply.
    // The texts above are trimmed because INQUIRY pads its fixed-width fields with blanks.
    EXPECT_EQ(Bus.Sent().back().Cdb, Hex({0x12, 0, 0, 0, 100, 0}));
}

TEST_F(MmcCommands, CommandBlocksCarryTheStandardsLayout)
{
    std::vector<uint8_t> data(16 * 2352);
    uint8_t reply[804];
    TCDBurnTrackRecord record;
    TCDBurnToc toc;
    TScsiProfileDeviceDiscTypes profile;
    int length = 431;
    struct Case {
        const char *Name;
        std::function<void()> Send;
        std::vector<uint8_t> Cdb;
    };
    // Multi-byte fields are big-endian. Speeds go out in kB/s: 8x is 1412 = 0x0584 and 16x is 2823
    // = 0x0B07. The address -150 travels as its two's complement, 0xFFFFFF6A. READ TOC asks for
    // 0x0324 = 804 bytes, a header of 4 and 100 descriptors of 8.
    const Case cases[] = {
        {"TEST UNIT READY", [&] { ScsiTestUnitReady(Drive, Context); }, Hex({0x00, 0, 0, 0, 0, 0})},
        {"START STOP UNIT, eject now", [&] { ScsiStartStopUnit(Drive, false, true, true, Context); },
         Hex({0x1B, 0x01, 0, 0, 0x02, 0})},
        {"PREVENT ALLOW MEDIUM REMOVAL", [&] { ScsiPreventAllowRemoval(Drive, true, Context); },
         Hex({0x1E, 0, 0, 0, 0x01, 0})},
        {"SET CD SPEED 8x read, 16x write", [&] { ScsiSetCdSpeed(Drive, 8, 16, Context); },
         Hex({0xBB, 0, 0x05, 0x84, 0x0B, 0x07, 0, 0, 0, 0, 0, 0})},
        {"WRITE (10) at -150, 16 blocks",
         [&] { ScsiWrite10(Drive, false, false, -150, 16, data.data(), int(data.size()), Context); },
         Hex({0x2A, 0, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 0x10, 0})},
        {"WRITE (10) with DPO and FUA", [&] { ScsiWrite10(Drive, true, true, 1, 1, data.data(), 2352, Context); },
         Hex({0x2A, 0x18, 0, 0, 0, 1, 0, 0, 1, 0})},
        {"CLOSE TRACK 3", [&] { ScsiCloseTrack(Drive, 3, false, Context); },
         Hex({0x5B, 0, 0x01, 0, 0, 0x03, 0, 0, 0, 0})},
        {"CLOSE SESSION, immediate", [&] { ScsiCloseSession(Drive, true, Context); },
         Hex({0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0})},
        {"SYNCHRONIZE CACHE", [&] { ScsiSynchronizeCache(Drive, Context); },
         Hex({0x35, 0x01, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"SEND CUE SHEET of 32 bytes", [&] { ScsiSendCueSheet(Drive, data.data(), 32, Context); },
         Hex({0x5D, 0, 0, 0, 0, 0, 0, 0, 0x20, 0})},
        {"SEND OPC INFORMATION", [&] { ScsiSendOpc(Drive, Context); }, Hex({0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"BLANK, minimal", [&] { ScsiBlank(Drive, 1, 0, Context); },
         Hex({0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"READ BUFFER CAPACITY", [&] { ScsiReadBufferCapacity(Drive, reply, Context); },
         Hex({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0})},
        {"GET CONFIGURATION, the profile list", [&] { ScsiGetCurrentProfile(Drive, profile, Context); },
         Hex({0x46, 0x02, 0, 0, 0, 0, 0, 0, 114, 0})},
        {"READ TRACK INFORMATION of track 255", [&] { ScsiReadTrackRecord(Drive, 255, record, Context); },
         Hex({0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 38, 0})},
        {"READ TOC", [&] { ScsiReadTocRecord(Drive, toc, Context); }, Hex({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0})},
        {"MODE SENSE (10) of the capabilities page",
         [&] { ScsiReadCapabilitiesPage(Drive, reply, length, Context); },
         Hex({0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0x01, 0x87, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared for each case, because the comparison below takes the first command recorded;
        // whatever a call sends after that one is not looked at.
        Bus.Clear();
        c.Send();
        ASSERT_FALSE(Bus.Sent().empty());
        EXPECT_EQ(Bus.Sent().front().Cdb, c.Cdb);
    }
}

TEST_F(MmcCommands, SpeedsTravelInKilobytesAtOneXOf17646)
{
    // The order of the results differs between the layers: this function gives the maximum read
    // speed before the current one, while the device's GetSpeeds gives the current one first. All
    // four are ints, so the compiler does not notice a mix-up.
    int maxRead = 0, read = 0, maxWrite = 0, write = 0;
    // The division must round, not cut off: 1764 / 176.46 is 9.997 and has to become 10, and 7056
    // / 176.46 is 39.99 and has to become 40.
    for (const auto &[kbps, x] : {std::pair{1764, 10}, std::pair{7056, 40}, std::pair{706, 4}}) {
        Writer->SetWriteSpeeds({kbps});
        ASSERT_EQ(ScsiGetDriveSpeeds(Drive, maxRead, read, maxWrite, write, Context), TScsiError::Err_None);
        EXPECT_EQ(write, x) << kbps << " kB/s";
        EXPECT_EQ(maxWrite, x);
    }
    EXPECT_EQ(maxRead, 40); // 7056 kB/s
    // These two tell 176.46 from 176.4: 8 times 176.46 is 1411.7, rounded 1412, where 176.4 would
    // give 1411; 16 times gives 2823 instead of 2822.
    EXPECT_EQ(SpeedToKBps(8), 1412);
    EXPECT_EQ(SpeedToKBps(16), 2823);
    EXPECT_EQ(KBpsToSpeed(1764), 10);
}

TEST_F(MmcCommands, TheCurrentProfileNamesTheDisc)
{
    struct Case {
        const char *Name;
        std::function<void()> Insert;
        int Number;
        const char *ProfileName, *Text;
    };
    SimDisc pressed;
    pressed.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(2352 * 10)));
    const Case cases[] = {
        {"CD-R", [&] { Writer->InsertBlank(SimMedia::CdR, Sectors74Min); }, 7, "pdfCD-R", "CD-R"},
        {"CD-RW", [&] { Writer->InsertBlank(SimMedia::CdRw, Sectors74Min); }, 8, "pdfCD-RW", "CD-RW"},
        {"pressed disc", [&] { Writer->InsertDisc(pressed); }, 6, "pdfCD-ROM", "CD-ROM"},
        {"no disc", [&] { Writer->RemoveDisc(); }, 0, "pdtNoCurrentProfile", "NONE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Insert();
        // Filled with values that no case expects, so a field the call leaves untouched shows up
        // as a failure. This matters most without a disc, where number 0 and "NONE" must be
        // written too.
        TScsiProfileDeviceDiscTypes profile{99, QStringLiteral("before"), QStringLiteral("before")};
        ScsiGetCurrentProfile(Drive, profile, Context);
        EXPECT_EQ(profile.Number, c.Number);
        EXPECT_EQ(profile.Name, c.ProfileName);
        EXPECT_EQ(profile.Text, c.Text);
    }
}

TEST_F(MmcCommands, TheTableOfContentsCountsItsDescriptorsWithTheLeadOut)
{
    SimDisc disc;
    // Tracks of 20 and 33 sectors start at 0 and 20, and the lead-out at 53. The reply's data
    // length counts 2 bytes for the track numbers and 3 descriptors of 8, so 26 gives back (26 -
    // 2) / 8 = 3 entries.
    for (int sectors : {20, 33})
        disc.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(size_t(2352 * sectors), 1)));
    disc.Tracks[1].CopyPermitted = true;
    Writer->InsertWritten(SimMedia::CdR, Sectors74Min, disc);
    TCDBurnToc toc;
    ASSERT_EQ(ScsiReadTocRecord(Drive, toc, Context), TScsiError::Err_None);
    EXPECT_EQ(toc.Count, 3); // data length 26
    EXPECT_EQ(toc.FirstTrack, 1);
    EXPECT_EQ(toc.LastTrack, 2);
    EXPECT_EQ(toc.Entries[0].Track, 1);
    EXPECT_EQ(toc.Entries[1].StartLba, 20);
    EXPECT_EQ(toc.Entries[2].Track, 0xAA);
    EXPECT_EQ(toc.Entries[2].StartLba, 53);
    EXPECT_EQ(toc.Entries[0].Flags, TocFlagAdr1 | TocFlagTwoChannelAudio);
    EXPECT_EQ(toc.Entries[1].Flags, TocFlagAdr1 | TocFlagTwoChannelAudio | TocFlagCopyPermitted);

    // A blank disc has none: the zeroed reply counts nothing.
    Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
    // The record still holds the three entries read above, so a count of 0 proves that a failed
    // read clears it and does not leave the old disc's contents standing.
    EXPECT_EQ(ScsiReadTocRecord(Drive, toc, Context), TScsiError::Err_Unknown);
    EXPECT_EQ(toc.Count, 0);
}

TEST_F(MmcCommands, TocEntryFlagsFollowAdrAndControl)
{
    // The high half of the byte is ADR and gives one flag, 1 shifted left by its value: 0 gives
    // 0x001, 3 gives 0x008. The low half is the control field: 0x14 is ADR 1 with control 4, so
    // 0x002 | 0x040. Control 0xC adds no flag at all, which leaves 0x1C with 0x002.
    const std::pair<int, int> cases[] = {
        {0x10, 0x002 | 0x080},         {0x14, 0x002 | 0x040}, {0x11, 0x002 | 0x080 | 0x010},
        {0x12, 0x002 | 0x080 | 0x020}, {0x18, 0x002 | 0x180}, {0x1C, 0x002},
        {0x00, 0x001 | 0x080},         {0x24, 0x004 | 0x040}, {0x30, 0x008 | 0x080},
    };
    for (const auto &[byte, flags] : cases)
        EXPECT_EQ(TocEntryFlags(uint8_t(byte)), flags) << std::hex << byte;
}

TEST_F(MmcCommands, TheWriteParametersPageIsReadAsCurrentValuesAndSentBigEndian)
{
    // The second round starts from the page the first one left in the drive and must send the same
    // bytes: setting the parameters again may not depend on what was there before.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Bus.Clear();
        ASSERT_EQ(ScsiSetWriteParameters(Drive, 2, true, true, 0, 0, 0, 0x01020304, 150, Context),
                  TScsiError::Err_None);
        const std::vector<SentCommand> sent = Bus.Sent();
        // Each MODE SENSE asks for the current values (page control 0).
        int senses = 0;
        for (const SentCommand &c : sent)
            if (c.Cdb[0] == 0x5A) {
                ++senses;
                // Byte 2 holds the page control in its top two bits and the page code in the other
                // six, so exactly 0x05 means page 5 with current values; asking for the default
                // values would make it 0x85.
                EXPECT_EQ(c.Cdb[2], 0x05);
            }
        EXPECT_GE(senses, 1);
        EXPECT_EQ(Context.PageControl, 0);
        const SentCommand select = Bus.Last(0x55);
        // 0x10 says that the data follows the standard's page format; the save bit beside it stays
        // clear. The length 60 is the 8-byte mode header, sent as zeros, and the 52-byte page
        // behind it.
        ASSERT_EQ(select.Cdb, Hex({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}));
        ASSERT_EQ(select.Out.size(), 60u);
        EXPECT_EQ(std::vector<uint8_t>(select.Out.begin(), select.Out.begin() + 8), std::vector<uint8_t>(8, 0));
        const uint8_t *page = select.Out.data() + 8;
        EXPECT_EQ(page[0], 0x05);
        EXPECT_EQ(page[1], 0x32);
        EXPECT_EQ(page[2], 0x40 | 0x10 | 0x02); // buffer-underrun-free, test write, session-at-once
        EXPECT_EQ(page[3], 0x00);
        EXPECT_EQ(page[4], 0x00);
        EXPECT_EQ(std::vector<uint8_t>(page + 10, page + 14), Hex({0x01, 0x02, 0x03, 0x04}));
        EXPECT_EQ(std::vector<uint8_t>(page + 14, page + 16), Hex({0x00, 0x96}));
        EXPECT_EQ(Writer->WriteParameters(), std::vector<uint8_t>(page, page + 52));
    }
}

TEST_F(MmcCommands, ModePagesNeedRoomAndAPage)
{
    // The length goes both ways: on entry the room in the buffer, on return the bytes stored
    // there. A missing buffer is refused as an argument error whatever the length says.
    int length = 54;
    EXPECT_EQ(ScsiReadModePage(Drive, 0x05, nullptr, length, Context), TScsiError::Err_InvalidArgument);
    uint8_t page[64];
    length = sizeof page;
    // The drive has no page 0x1D and answers with sense 05/24/00, illegal request, invalid field
    // in the command block.
    EXPECT_EQ(ScsiReadModePage(Drive, 0x1D, page, length, Context), TScsiError::Err_Unknown);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(Context.SenseIs(0x05, 0x24, 0x00));
    // Must be set again, since the failed call above left it at 0 and the next one would find no
    // room.
    length = sizeof page;
    ASSERT_EQ(ScsiReadModePage(Drive, 0x05, page, length, Context), TScsiError::Err_None);
    EXPECT_EQ(length, 52); // the whole page: two header bytes and 50
}

TEST_F(MmcCommands, StatusesMapToResultCodes)
{
    using E = TScsiError;
    struct Case {
        int Srb, Host, Target;
        E Error;
    };
    // SRB status 4 means the command ended in error, and only in those rows do the host and target
    // status pick the code: host 0x09 is a time-out, target 0x08 a busy drive. With both at 0 it
    // still counts as a check condition. Values the table does not know, such as host 5 or SRB
    // 0x55, become Err_Unknown.
    const Case cases[] = {
        {1, 0, 0, E::Err_None},          {0, 0, 0, E::Err_None},
        {2, 0, 0, E::Err_Aborted},       {3, 0, 0, E::Err_Aborted},
        {4, 0, 2, E::Err_CheckCondition}, {4, 0, 0, E::Err_CheckCondition},
        {4, 0, 0x08, E::Err_TargetBusy}, {4, 0, 0x18, E::Err_TargetReservationConflict},
        {4, 0, 0x28, E::Err_TargetQueueFull}, {4, 0x09, 0, E::Err_CommandTimeout},
        {4, 0x11, 0, E::Err_SelectionTimeout}, {4, 0x14, 0, E::Err_BusPhaseSequence},
        {4, 5, 0, E::Err_Unknown},       {0x80, 0, 0, E::Err_InvalidRequest},
        {0x81, 0, 0, E::Err_InvalidHostAdapter}, {0x82, 0, 0, E::Err_NoDevice},
        {0xE0, 0, 0, E::Err_InvalidSrb}, {0xE6, 0, 0, E::Err_BufferTooBig},
        {0x55, 0, 0, E::Err_Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScsiStatusToError(uint8_t(c.Srb), uint8_t(c.Host), uint8_t(c.Target)), c.Error)
            << c.Srb << "/" << c.Host << "/" << c.Target;
}

TEST_F(MmcCommands, SmallConversions)
{
    // The conversion adds no pregap: 150 frames at 75 a second are 00:02.00, and the last sector
    // of 74 minutes is 73:59.74.
    EXPECT_EQ(LbaToMsf(150).Minutes, 0);
    EXPECT_EQ(LbaToMsf(150).Seconds, 2);
    EXPECT_EQ(LbaToMsf(150).Frames, 0);
    const TMsf end = LbaToMsf(Sectors74Min - 1);
    EXPECT_EQ(end.Minutes, 73);
    EXPECT_EQ(end.Seconds, 59);
    EXPECT_EQ(end.Frames, 74);
    const std::pair<int, int> sizes[] = {{0, 2352}, {1, 2368}, {2, 2448}, {3, 2448}, {8, 2048}, {9, 2336},
                                         {10, 2048}, {11, 2056}, {12, 2324}, {13, 2332}, {7, 2048}};
    for (const auto &[type, bytes] : sizes)
        EXPECT_EQ(SectorSizeOfType(type), bytes) << type;
    EXPECT_EQ(Swap16(0x1234), 0x3412);
    EXPECT_EQ(Swap32(0x12345678u), 0x78563412u);
    uint8_t b[4];
    PutBigEndian(b, 0xA1B2C3D4u, 4);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), Hex({0xA1, 0xB2, 0xC3, 0xD4}));
    // The unit number sits in the top three bits of the byte: 1 gives 0x20, and with the low five
    // bits 0x1F that makes 0x3F.
    EXPECT_EQ(ScsiCdbByte1(1, 0x1F), 0x3F);
    EXPECT_EQ(ScsiCdbByte1(7, 0xFF), 0xFF);
    uint8_t ha = 0, target = 0, lun = 0;
    const uint32_t address = ScsiPackAddress(3, 5, 2, 'E');
    // Adapter 3 is the top byte and target 5 the next. The third byte is 0x45, the letter E, whose
    // top three bits are also 2, the unit number.
    EXPECT_EQ(address, 0x03054500u);
    ScsiUnpackAddress(address, ha, target, lun);
    EXPECT_EQ(ha, 3);
    EXPECT_EQ(target, 5);
    EXPECT_EQ(lun, 2);
    EXPECT_TRUE(BitTest(BitSet(0, 5), 5));
    EXPECT_EQ(BitClear(0xFF, 0), 0xFEu);

    // A set drops duplicates, so its size equals the number of codes only if each code has a name
    // of its own. One past the last code must give an empty text.
    std::set<QString> names;
    for (int i = 0; i < ScsiErrorCount; ++i)
        names.insert(ScsiErrorName(TScsiError(i)));
    EXPECT_EQ(names.size(), size_t(ScsiErrorCount));
    EXPECT_EQ(ScsiErrorName(TScsiError::Err_Unknown), "Err_Unknown");
    EXPECT_EQ(ScsiErrorName(TScsiError::Err_SenseReserved), "Err_SenseReserved");
    EXPECT_EQ(ScsiErrorName(TScsiError(ScsiErrorCount)), "");
}

TEST_F(MmcCommands, ADriveThatNeverAnswersTimesOutWithinItsCommandsBound)
{
    Writer->Faults.NoAnswer = true;
    // The virtual clock records each wait instead of spending it; clearing the list leaves only
    // the waits of the three commands below. Exactly three entries also show that a time-out is
    // not followed by another try.
    Clock.clearSleeps();
    EXPECT_EQ(ScsiTestUnitReady(Drive, Context), TScsiError::Err_CommandTimeout);
    EXPECT_EQ(Context.HostStatus, HASTAT_TIMEOUT);
    std::vector<uint8_t> data(2352);
    EXPECT_EQ(ScsiWrite(Drive, 0, 1, data.data(), 2352, Context), TScsiError::Err_CommandTimeout);
    EXPECT_EQ(ScsiBlank(Drive, 0, 0, Context), TScsiError::Err_CommandTimeout);
    const QList<qint64> waited = Clock.sleeps();
    ASSERT_EQ(waited.size(), 3);
    // Only the operation code is filled in, in blocks of the 6, 10 and 12 bytes these commands
    // have. The waits are compared with ScsiTimeoutOf, so a changed time-out needs no change here
    // unless it passes the limits below.
    const uint8_t tur[6] = {0}, write[10] = {0x2A}, blank[12] = {0xA1};
    EXPECT_EQ(waited[0], ScsiTimeoutOf(tur));
    EXPECT_EQ(waited[1], ScsiTimeoutOf(write));
    EXPECT_EQ(waited[2], ScsiTimeoutOf(blank));
    EXPECT_LE(waited[0], 60000);
    EXPECT_LE(waited[1], 5 * 60000);
    Writer->Faults.NoAnswer = false;
    EXPECT_EQ(ScsiTestUnitReady(Drive, Context), TScsiError::Err_None);
}

// A writer whose table of contents claims a hundred entries and sends two:
// the drive is outside input, its reply believed only as far as its bytes.
class ShortTocWriter : public SimulatedCdWriter {
public:
    ShortTocWriter() : SimulatedCdWriter("KLSVEND", "SHORT TOC")
    {
        SetHandler(0x43, [](const ScsiCommand &C, ScsiReply &R) {
            // The length 0x0322 = 802 stands for 100 descriptors of 8 bytes and the 2 track
            // numbers, but the reply is 20 bytes long: the header of 4 and two descriptors, at
            // addresses 0x10 = 16 and... 0x4E20 = 20000.
            const uint8_t reply[] = {0x03, 0x22, 1, 2, 0, 0x10, 1, 0, 0, 0, 0, 0, 0, 0x10, 2, 0, 0, 0, 0x4E, 0x20};
            Answer(C, R, reply, sizeof reply);
        });
    }
};

TEST(MmcReplies, ATableOfContentsCountsOnlyTheEntriesItsReplyHolds)
{
    const auto writer = std::make_shared<ShortTocWriter>();
    writer->InsertBlank(SimMedia::CdR, Sectors74Min);
    RecordingBus bus{writer};
    ScopedCdBus scope{bus};
    TCdRomEnumTable table;
    ASSERT_TRUE(CdRomEnumDrives(table));
    TCDBurnerInfo drive;
    drive.HaId = table.Drives.at(0).HaId;
    drive.Target = table.Drives.at(0).Target;
    drive.Lun = table.Drives.at(0).Lun;
    TScsiRequestContext context;
    TCDBurnToc toc;
    ASSERT_EQ(ScsiReadTocRecord(drive, toc, context), TScsiError::Err_None);
    EXPECT_EQ(toc.Count, 2);
    EXPECT_EQ(toc.FirstTrack, 1);
    EXPECT_EQ(toc.LastTrack, 2);
    EXPECT_EQ(toc.Entries[1].StartLba, 20000);
    // The entry behind the last one received stays zero and does not hold stray bytes.
    EXPECT_EQ(toc.Entries[2].Track, 0);
}

// A writer whose mode page claims 50 bytes and sends 2 of them.
class ShortPageWriter : public SimulatedCdWriter {
public:
    ShortPageWriter() : SimulatedCdWriter("KLSVEND", "SHORT PAGE")
    {
        SetHandler(0x5A, [](const ScsiCommand &C, ScsiReply &R) {
            // The header's 0x3A = 58 and the page's own 0x32 = 50 both announce a full page. With
            // 10 bytes sent, 8 of them header, 2 bytes of the page remain.
            const uint8_t reply[] = {0, 0x3A, 0, 0, 0, 0, 0, 0, 0x05, 0x32};
            Answer(C, R, reply, sizeof reply);
        });
    }
};

TEST(MmcReplies, AModePageIsTheBytesItsReplyHolds)
{
    const auto writer = std::make_shared<ShortPageWriter>();
    writer->InsertBlank(SimMedia::CdR, Sectors74Min);
    RecordingBus bus{writer};
    ScopedCdBus scope{bus};
    TCdRomEnumTable table;
    ASSERT_TRUE(CdRomEnumDrives(table));
    TCDBurnerInfo drive;
    drive.Target = table.Drives.at(0).Target;
    TScsiRequestContext context;
    uint8_t page[64];
    int length = sizeof page;
    EXPECT_EQ(ScsiReadModePage(drive, 0x05, page, length, context), TScsiError::Err_None);
    EXPECT_EQ(length, 2);
    // A page that came cut short is not sent back filled up with zeros.
    const uint8_t changed[4] = {0x05, 0x32, 0x42, 0x01};
    // The change covers 4 bytes where the drive gave only 2 of its page, so the write has to stop
    // after reading and never reach MODE SELECT (0x55).
    EXPECT_EQ(ScsiWriteModePage(drive, 0x05, changed, sizeof changed, context), TScsiError::Err_Unknown);
    for (const SentCommand &c : bus.Sent())
        EXPECT_NE(c.Cdb.at(0), 0x55) << "MODE SELECT sent";
}

TEST_F(MmcCommands, ACommandForNoDriveFailsWithoutReachingOne)
{
    TCDBurnerInfo nowhere = Drive;
    nowhere.Target = 9;
    // The result code alone does not tell that the drive is missing: a command gives Err_Unknown
    // and leaves SS_NO_DEVICE in the context, while a reset reports Err_NoDevice directly.
    EXPECT_EQ(ScsiTestUnitReady(nowhere, Context), TScsiError::Err_Unknown);
    EXPECT_EQ(Context.SrbStatus, SS_NO_DEVICE);
    EXPECT_EQ(ScsiResetDevice(nowhere, 5000), TScsiError::Err_NoDevice);
    EXPECT_EQ(ScsiResetDevice(Drive, 5000), TScsiError::Err_None);
    EXPECT_EQ(Writer->Resets(), 1);
}

} // namespace

namespace {

// A writer that answers TEST UNIT READY with good status and SenseBytes of
// sense data, and fails every query after scribbling over its buffer.
class ScribblingWriter : public SimulatedCdWriter {
public:
    ScribblingWriter() : SimulatedCdWriter("KLSVEND", "SCRIBBLER")
    {
        // Reads SenseBytes through this at each command, so a test can change the number between
        // two calls on the same writer.
        SetHandler(0x00, [this](const ScsiCommand &, ScsiReply &R) {
            R.SenseLength = SenseBytes;
            R.Sense[0] = 0x70;
        });
        for (uint8_t op : {uint8_t(0x52), uint8_t(0x43), uint8_t(0x46)})
            SetHandler(op, [](const ScsiCommand &C, ScsiReply &R) {
                if (C.Data)
                    std::memset(C.Data, 0xAB, size_t(C.DataLength));
                Fail(R, 0x02, 0x3A, 0x01); // medium not present
                // Claims a full transfer along with the failure, so neither the byte count nor the
                // buffer's contents give the error away; only the status does.
                R.Transferred = C.DataLength;
            });
    }
    int SenseBytes = 0;
};

} // namespace

// Only good status with no sense data (or the layer's clean 32 bytes) is a
// success; and a failed query reads as zeros whatever the drive left in the
// buffer, so a drive without a disc has no free blocks and no sessions.
TEST(MmcReplies, GoodStatusWithSenseDataFailsAndAFailedQueryReadsAsZeros)
{
    const auto writer = std::make_shared<ScribblingWriter>();
    RecordingBus bus{writer};
    ScopedCdBus scope{bus};
    TCdRomEnumTable table;
    ASSERT_TRUE(CdRomEnumDrives(table));
    TCDBurnerInfo drive;
    drive.HaId = table.Drives.at(0).HaId;
    drive.Target = table.Drives.at(0).Target;
    drive.Lun = table.Drives.at(0).Lun;
    TScsiRequestContext context;

    // 32 bytes of sense count as none, and the context then reports a length of 0. With 14 bytes
    // the same good status becomes SS_ERR, and the length stays 14.
    const struct {
        int SenseBytes;
        TScsiError Expected;
    } cases[] = {{0, TScsiError::Err_None}, {32, TScsiError::Err_None}, {14, TScsiError::Err_Unknown}};
    for (const auto &c : cases) {
        writer->SenseBytes = c.SenseBytes;
        EXPECT_EQ(ScsiTestUnitReady(drive, context), c.Expected) << c.SenseBytes << " sense bytes";
        EXPECT_EQ(context.SrbStatus, c.Expected == TScsiError::Err_None ? SS_COMP : SS_ERR) << c.SenseBytes;
        EXPECT_EQ(context.SenseLength, c.Expected == TScsiError::Err_None ? 0 : c.SenseBytes) << c.SenseBytes;
    }

    TCDBurnTrackRecord record;
    EXPECT_EQ(ScsiReadTrackRecord(drive, 255, record, context), TScsiError::Err_Unknown);
    // If the drive's bytes got through, this would be 0xABABABAB, a huge amount of free space on a
    // drive without a disc.
    EXPECT_EQ(record.FreeBlocks, 0u);
    EXPECT_EQ(record.TrackSize, 0u);
    EXPECT_EQ(record.SessionNumber, 0);
    TCDBurnToc toc;
    EXPECT_EQ(ScsiReadTocRecord(drive, toc, context), TScsiError::Err_Unknown);
    EXPECT_EQ(toc.Count, 0);
    EXPECT_EQ(toc.FirstTrack, 0);
    TScsiProfileDeviceDiscTypes profile;
    EXPECT_EQ(ScsiGetCurrentProfile(drive, profile, context), TScsiError::Err_Unknown);
    EXPECT_EQ(profile.Number, 0);
    EXPECT_EQ(profile.Text, "NONE");
}
