// CD drive access and the CD audio loader over simulated drives: the table
// of contents, track extents and every sample of discs given as bytes; the
// cache; names and volume; drive faults from a table.
#include "platform/cdrom/SimulatedCdDrive.h"
#include "platform/core/Clock.h"
#include "platform/core/ScriptedDialogService.h"
#include "wavedata/core/cd/ScsiCDAudio.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace kls::cdrom;

namespace {

constexpr int Raw = 2352;

// A track of random bytes (its length need not fill its last sector).
std::vector<uint8_t> RandomBytes(int64_t Length, uint32_t Seed)
{
    std::mt19937 gen(Seed);
    std::vector<uint8_t> bytes(static_cast<size_t>(Length));
    for (auto &b : bytes)
        b = uint8_t(gen());
    return bytes;
}

struct TDiscLayout {
    const char *Name;
    std::vector<int64_t> ByteLengths;
    int DataTrack; // index of a data track, -1 for none
};

class CdAudioTest : public ::testing::Test {
protected:
    void SetUp() override { TWavLoadScsiCD::ForgetDrives(); }
    void TearDown() override { TWavLoadScsiCD::ForgetDrives(); }

    std::shared_ptr<SimulatedCdDrive> AddDrive(const std::string &Path, const char *Product = "SIM-CD 52X")
    {
        auto drive = std::make_shared<SimulatedCdDrive>("KLSVEND", Product);
        Bus.Add(Path, drive);
        return drive;
    }

    // A new drive on a bus of its own, with the drive list made afresh.
    static std::shared_ptr<SimulatedCdDrive> OnlyDrive(SimulatedCdBus &Bus)
    {
        TWavLoadScsiCD::ForgetDrives();
        auto drive = std::make_shared<SimulatedCdDrive>("KLSVEND", "SIM-CD 52X");
        Bus.Add("/dev/sr0", drive);
        return drive;
    }

    // The disc of Layout, with the bytes of every track kept for comparison.
    SimDisc MakeDisc(const TDiscLayout &Layout)
    {
        SimDisc disc;
        Tracks.clear();
        for (size_t i = 0; i < Layout.ByteLengths.size(); ++i) {
            Tracks.push_back(RandomBytes(Layout.ByteLengths[i], uint32_t(i + 7)));
            SimTrack t = SimTrack::FromBytes(Tracks.back());
            t.Data = int(i) == Layout.DataTrack;
            t.CopyPermitted = i % 2 == 1;
            disc.Tracks.push_back(t);
        }
        return disc;
    }

    // The whole disc as the loader must read it: each track's bytes padded
    // with zeros to whole sectors.
    std::vector<uint8_t> DiscBytes() const
    {
        std::vector<uint8_t> all;
        for (const auto &t : Tracks) {
            all.insert(all.end(), t.begin(), t.end());
            all.resize((all.size() + Raw - 1) / Raw * Raw, 0);
        }
        return all;
    }

    kls::VirtualClock Clock;
    kls::ScopedClock ClockScope{Clock};
    SimulatedCdBus Bus;
    ScopedCdBus BusScope{Bus};
    std::vector<std::vector<uint8_t>> Tracks;
};

// Frames read back to 16-bit values: exact, since every 16-bit value is a
// float divided by 32768.
int16_t Back(float V) { return int16_t(std::lrint(double(V) * 32768.0)); }

int16_t LE16(const uint8_t *P) { return int16_t(uint16_t(P[0] | P[1] << 8)); }

TEST_F(CdAudioTest, DiscsReadBitForBitWithTheirTableOfContents)
{
    std::vector<int64_t> twelve, ninetyNine;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(int64_t(Raw) * (20 + 3 * i) + 4 * (i * 37 % 588)); // most end inside a sector
    for (int i = 0; i < 99; ++i)
        ninetyNine.push_back(int64_t(Raw) * (2 + i % 3) + (i % 4 == 0 ? 0 : 1000 + 4 * i));
    const TDiscLayout discs[] = {
        {"one track", {int64_t(Raw) * 300 + 1000}, -1},
        {"twelve tracks, a data track last", twelve, 11},
        {"ninety-nine tracks", ninetyNine, -1},
        {"a data track first", {int64_t(Raw) * 40, int64_t(Raw) * 75 + 4}, 0},
    };
    for (const TDiscLayout &disc : discs) {
        SCOPED_TRACE(disc.Name);
        SimulatedCdBus bus;
        ScopedCdBus scope(bus);
        auto drive = OnlyDrive(bus);
        drive->InsertDisc(MakeDisc(disc));

        TWavLoadScsiCD cd;
        ASSERT_TRUE(cd.Open(QStringLiteral("CD0 Track 1")));
        const int n = int(disc.ByteLengths.size());
        ASSERT_EQ(cd.GetTrackCount(), n);
        const TScsiCDTOCData &toc = cd.TOC();
        EXPECT_EQ(toc.FirstTrack, 1);
        EXPECT_EQ(toc.LastTrack, n);
        int lba = 0;
        for (int i = 0; i < n; ++i) {
            const int sectors = int((disc.ByteLengths[size_t(i)] + Raw - 1) / Raw);
            const TScsiCDTOCEntry &e = toc.Entries[size_t(i)];
            EXPECT_EQ(e.Track, i + 1);
            EXPECT_EQ(e.Lba, lba);
            EXPECT_EQ(e.Flags & TocAdr1, TocAdr1);
            EXPECT_EQ((e.Flags & TocDataTrack) != 0, i == disc.DataTrack) << "track " << i + 1;
            EXPECT_EQ((e.Flags & TocTwoChannel) != 0, i != disc.DataTrack) << "track " << i + 1;
            EXPECT_EQ((e.Flags & TocCopyPermitted) != 0, i % 2 == 1);
            TCDTrackInfo info;
            cd.GetTrackExtent(i, info);
            EXPECT_EQ(info.StartSector, lba);
            EXPECT_EQ(info.SectorCount, sectors);
            EXPECT_EQ(info.StartSample, lba * 588);
            EXPECT_EQ(info.SampleCount, sectors * 588);
            lba += sectors;
        }
        EXPECT_EQ(toc.Entries[size_t(n)].Track, 0xAA);
        EXPECT_EQ(toc.Entries[size_t(n)].Lba, lba);
        ASSERT_EQ(cd.NumSamples(), int64_t(lba) * 588);

        // Every frame, in pieces that straddle the sectors.
        const std::vector<uint8_t> bytes = DiscBytes();
        std::vector<TStereoFrame> frames(size_t(cd.NumSamples()) + 10);
        int64_t at = 0;
        for (int piece = 1; at < cd.NumSamples(); piece = piece * 3 % 2000 + 1) {
            const int got = cd.ReadSamples(frames.data() + at, piece);
            ASSERT_GT(got, 0);
            at += got;
        }
        EXPECT_EQ(cd.ReadSamples(frames.data(), 1), 0);
        int mismatches = 0;
        for (int64_t f = 0; f < cd.NumSamples(); ++f) {
            const uint8_t *p = bytes.data() + f * 4;
            mismatches += Back(frames[size_t(f)].Left) != LE16(p) || Back(frames[size_t(f)].Right) != LE16(p + 2);
        }
        EXPECT_EQ(mismatches, 0);

        // The last track from its start, after a seek.
        TCDTrackInfo last;
        cd.GetTrackExtent(n - 1, last);
        cd.SetPosition(last.StartSample);
        std::vector<TStereoFrame> tail(size_t(last.SampleCount));
        ASSERT_EQ(cd.ReadSamples(tail.data(), last.SampleCount), last.SampleCount);
        EXPECT_EQ(Back(tail.back().Right), LE16(bytes.data() + bytes.size() - 2));
        EXPECT_EQ(Back(tail.front().Left), LE16(bytes.data() + int64_t(last.StartSample) * 4));
    }
}

TEST_F(CdAudioTest, ASeekToTheNextBlockAfterReadingOneWholeDeliversThatBlock)
{
    auto drive = AddDrive("/dev/sr0");
    drive->InsertDisc(MakeDisc({"", {int64_t(Raw) * 40}, -1}));
    TWavLoadScsiCD cd;
    ASSERT_TRUE(cd.Open(QStringLiteral("CD0 1")));
    const int span = cd.SectorsPerRead() * TWavLoadScsiCD::FramesPerSector;
    const std::vector<uint8_t> bytes = DiscBytes();
    std::vector<TStereoFrame> frames(static_cast<size_t>(span));
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        // Read one block to its end, then seek to where the next begins.
        cd.SetPosition(int64_t(block) * span);
        ASSERT_EQ(cd.ReadSamples(frames.data(), span), span);
        cd.SetPosition(int64_t(block + 1) * span);
        TStereoFrame f;
        cd.ReadSample(f);
        EXPECT_EQ(Back(f.Left), LE16(bytes.data() + int64_t(block + 1) * span * 4));
    }
}

TEST_F(CdAudioTest, SeekingBackIntoTheCacheSendsNoReadAndVolumeScalesBelowOne)
{
    auto drive = AddDrive("/dev/sr0");
    drive->InsertDisc(MakeDisc({"", {int64_t(Raw) * 50}, -1}));
    TWavLoadScsiCD cd;
    ASSERT_TRUE(cd.Open(QStringLiteral("CD0 1")));
    std::vector<TStereoFrame> first(3000), again(3000);
    ASSERT_EQ(cd.ReadSamples(first.data(), 3000), 3000);
    const int reads = drive->Count(0xBE);
    EXPECT_EQ(reads, 6); // sectors 0..5, one per read
    cd.SetPosition(0);
    ASSERT_EQ(cd.ReadSamples(again.data(), 3000), 3000);
    EXPECT_EQ(drive->Count(0xBE), reads);
    EXPECT_EQ(std::memcmp(first.data(), again.data(), sizeof(TStereoFrame) * 3000), 0);

    // Volume: clamped to 0..1; samples scaled only below 0.999.
    cd.SetVolume(0.9995f);
    cd.SetPosition(0);
    ASSERT_EQ(cd.ReadSamples(again.data(), 10), 10);
    EXPECT_EQ(std::memcmp(first.data(), again.data(), sizeof(TStereoFrame) * 10), 0);
    cd.SetVolume(2.0f);
    EXPECT_EQ(cd.Volume(), 1.0f);
    cd.SetVolume(-1.0f);
    EXPECT_EQ(cd.Volume(), 0.0f);
    cd.SetVolume(0.5f);
    cd.SetPosition(0);
    ASSERT_EQ(cd.ReadSamples(again.data(), 10), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(again[size_t(i)].Left, first[size_t(i)].Left * 0.5f);
}

TEST_F(CdAudioTest, ASeventyFourMinuteDiscHasItsLeadOutAt333000)
{
    auto drive = AddDrive("/dev/sr0");
    SimDisc disc;
    SimTrack t;
    t.ByteLength = int64_t(333000) * Raw;
    t.Fill = [](int64_t, uint8_t *Dest, int Count) { std::memset(Dest, 0, size_t(Count)); };
    disc.Tracks = {t};
    drive->InsertDisc(disc);
    TWavLoadScsiCD cd;
    ASSERT_TRUE(cd.Open(QStringLiteral("CD0 1")));
    EXPECT_EQ(cd.NumSamples(), 195804000);
    TCDTrackInfo info;
    cd.GetTrackExtent(0, info);
    EXPECT_EQ(info.SectorCount, 333000);
}

TEST_F(CdAudioTest, TheDriveIsChosenByItsProductNameInTheTrackName)
{
    auto a = AddDrive("/dev/sr0", "FASTDRIVE");
    auto b = AddDrive("/dev/sr1", "SLOWDRIVE");
    a->InsertDisc(MakeDisc({"", {int64_t(Raw) * 10}, -1}));
    b->InsertDisc(MakeDisc({"", {int64_t(Raw) * 20}, -1}));
    TWavLoadScsiCD cd;
    EXPECT_EQ(TWavLoadScsiCD::GetDriveCount(), 2);
    QString name;
    TWavLoadScsiCD::GetDriveName(1, name);
    EXPECT_EQ(name, QStringLiteral("KLSVEND SLOWDRIVE"));
    EXPECT_FALSE(cd.Open(QStringLiteral("CD0 Track 1")));
    ASSERT_TRUE(cd.Open(QStringLiteral("CD1 slowdrive 1")));
    EXPECT_EQ(cd.DriveIndex(), 1);
    EXPECT_EQ(cd.NumSamples(), 20 * 588);
    std::unique_ptr<TWavLoad> twin(cd.Clone(nullptr));
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->NumSamples(), 20 * 588);
}

TEST_F(CdAudioTest, ADriveWhoseInquiryFailsIsListedAsUnknown)
{
    struct TMute : SimulatedCdDrive {
        TMute() : SimulatedCdDrive("X", "Y")
        {
            SetHandler(0x12, [](const ScsiCommand &, ScsiReply &R) { Fail(R, 0x05, 0x24, 0); });
        }
    };
    Bus.Add("/dev/sr0", std::make_shared<TMute>());
    QString name;
    TWavLoadScsiCD::GetDriveName(0, name);
    EXPECT_EQ(TWavLoadScsiCD::GetDriveCount(), 1);
    EXPECT_EQ(name, QStringLiteral("UNKNOWN"));
}

TEST(CdResultCode, FromStatusAndSense)
{
    auto sense = [](uint8_t S0, uint8_t S2, uint8_t S3 = 0) {
        ScsiReply r;
        r.TargetStatus = StatusCheckCondition;
        r.Sense[0] = S0;
        r.Sense[2] = S2;
        r.Sense[3] = S3;
        r.SenseLength = 18;
        return r;
    };
    ScsiReply good, timeout, gone, busy, bare;
    timeout.TimedOut = true;
    gone.NoDevice = true;
    busy.TargetStatus = StatusBusy;
    bare.TargetStatus = StatusCheckCondition;
    const struct {
        const char *Name;
        ScsiReply Reply;
        int Code;
    } cases[] = {
        {"good", good, 0},
        {"time-out", timeout, 28},
        {"no device", gone, 5},
        {"busy", busy, 23},
        {"check condition without sense data", bare, 22},
        {"not ready", sense(0x70, 0x02), 37},
        {"medium error, valid bit set", sense(0xF0, 0x03), 38},
        {"illegal request", sense(0x71, 0x05), 40},
        {"unit attention", sense(0x70, 0x06), 41},
        {"descriptor-format sense", sense(0x72, 0x05), 30},
        {"filemark", sense(0x70, 0x80), 31},
        {"end of medium", sense(0x70, 0x40), 32},
        {"incorrect length", sense(0x70, 0x20), 33},
        {"no sense, information bit", sense(0x70, 0x00, 0x80), 34},
        {"no sense at all", sense(0x70, 0x00), 35},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScsiResultCode(c.Reply), c.Code) << c.Name;
}

TEST_F(CdAudioTest, ReadCDChecksItsBufferBeforeSendingAnything)
{
    auto drive = AddDrive("/dev/sr0");
    drive->InsertDisc(MakeDisc({"", {int64_t(Raw) * 10}, -1}));
    TScsiCDDrive d("/dev/sr0", 0);
    std::vector<uint8_t> buf(Raw * 2 - 1);
    EXPECT_FALSE(d.ReadCD(0, 2, int(buf.size()), buf.data()));
    EXPECT_EQ(d.LastResult(), CdResultBadRequest);
    EXPECT_FALSE(d.ReadCD(0, 1, Raw, nullptr));
    EXPECT_EQ(drive->Count(0xBE), 0);
    EXPECT_EQ(d.GetBufferSize(), 2048);
}

TEST_F(CdAudioTest, ATableOfContentsIsBoundedByTheReplyAndNinetyNineTracks)
{
    // A drive that claims far more entries than it sends, and one that sends
    // more than 100 entries.
    struct TLiar : SimulatedCdDrive {
        TLiar(int Claimed, int Sent) : SimulatedCdDrive("X", "Y")
        {
            SetHandler(0x43, [Claimed, Sent](const ScsiCommand &C, ScsiReply &R) {
                std::vector<uint8_t> d(size_t(4 + 8 * Sent), 0);
                PutBE16(d.data(), uint32_t(2 + 8 * Claimed));
                d[2] = 1;
                d[3] = uint8_t(Sent - 1);
                for (int i = 0; i < Sent; ++i) {
                    d[size_t(4 + 8 * i + 1)] = 0x10;
                    d[size_t(4 + 8 * i + 2)] = uint8_t(i + 1);
                    PutBE32(d.data() + 4 + 8 * i + 4, uint32_t(i * 100));
                }
                Answer(C, R, d.data(), int(d.size()));
            });
        }
    };
    const struct {
        int Claimed, Sent, Expected;
    } cases[] = {{8000, 3, 3}, {3, 3, 3}, {150, 120, 100}, {2, 5, 2}};
    for (const auto &c : cases) {
        SimulatedCdBus bus;
        ScopedCdBus scope(bus);
        bus.Add("/dev/sr0", std::make_shared<TLiar>(c.Claimed, c.Sent));
        TScsiCDDrive d("/dev/sr0", 0);
        TScsiCDTOCData toc;
        ASSERT_EQ(d.ReadTOC(toc), 0);
        EXPECT_EQ(toc.Count, c.Expected) << c.Claimed << " claimed, " << c.Sent << " sent";
    }
}

// Drive faults: each gives the described answer or a clear error, never
// invented audio and never a wait beyond the commands' time-outs.
TEST_F(CdAudioTest, DriveFaultsGiveAClearErrorWithoutHanging)
{
    const int64_t length = int64_t(Raw) * 40;
    struct TCase {
        const char *Name;
        std::function<void(SimFaults &)> Set;
        bool Opens;
        int LastResult;      // of the drive after the failing command
        int64_t MaxWaitMs;   // virtual time the whole run may take
    };
    // No answer: four MODE SENSE forms and an INQUIRY while listing the
    // drive, then READ TOC, each after its 1-second time-out.
    const TCase cases[] = {
        {"not ready", [](SimFaults &F) { F.NotReady = true; }, false, 37, 0},
        {"medium removed mid-read", [](SimFaults &F) { F.RemoveMediumAfterReads = 7; }, true, 37, 0},
        {"unreadable sector", [](SimFaults &F) { F.UnreadableLba = 12; }, true, 38, 0},
        {"short reply", [](SimFaults &F) { F.ShortReplyBytes = 4; }, false, 19, 0},
        {"no answer", [](SimFaults &F) { F.NoAnswer = true; }, false, 28, 6 * 1000},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SimulatedCdBus bus;
        ScopedCdBus scope(bus);
        auto drive = OnlyDrive(bus);
        drive->InsertDisc(MakeDisc({"", {length}, -1}));
        const qint64 start = Clock.now();
        c.Set(drive->Faults);
        TWavLoadScsiCD cd;
        const bool opened = cd.Open(QStringLiteral("CD0 1"));
        ASSERT_EQ(opened, c.Opens);
        if (!opened) {
            EXPECT_EQ(cd.NumSamples(), 0);
            EXPECT_EQ(cd.GetTrackCount(), 0);
        } else {
            std::vector<TStereoFrame> frames(size_t(cd.NumSamples()));
            int64_t at = 0;
            int got = 0;
            while (at < cd.NumSamples() && (got = cd.ReadSamples(frames.data() + at, 1000)) > 0)
                at += got;
            EXPECT_EQ(got, -1);
            EXPECT_EQ(cd.LastError(), TWavError::Read);
            EXPECT_LT(at, cd.NumSamples());
            EXPECT_EQ(cd.Position(), at); // the failed piece is not counted as read
        }
        EXPECT_LE(Clock.now() - start, c.MaxWaitMs);
        // The sense data of the failing command is kept.
        TScsiCDDrive probe("/dev/sr0", 0);
        std::vector<uint8_t> buf(Raw);
        if (c.LastResult) {
            probe.ReadCD(12, 1, Raw, buf.data());
            EXPECT_EQ(probe.LastResult(), c.LastResult);
        }
    }
}

TEST_F(CdAudioTest, AnUnreadableSectorReadsOnceTheDriveRecovers)
{
    auto drive = AddDrive("/dev/sr0");
    drive->InsertDisc(MakeDisc({"", {int64_t(Raw) * 30}, -1}));
    drive->Faults.UnreadableLba = 3;
    drive->Faults.UnreadableTimes = 1;
    TWavLoadScsiCD cd;
    ASSERT_TRUE(cd.Open(QStringLiteral("CD0 1")));
    std::vector<TStereoFrame> frames(30 * 588);
    EXPECT_EQ(cd.ReadSamples(frames.data(), 30 * 588), -1);
    // The caller's retry (the store asks the user) reads it all.
    cd.SetPosition(0);
    ASSERT_EQ(cd.ReadSamples(frames.data(), 30 * 588), 30 * 588);
    const std::vector<uint8_t> bytes = DiscBytes();
    EXPECT_EQ(Back(frames[3 * 588].Left), LE16(bytes.data() + 3 * Raw));
}

TEST_F(CdAudioTest, AMediaChangeIsRetriedOnceOnAFreshDevice)
{
    auto drive = AddDrive("/dev/sr0");
    drive->InsertDisc(MakeDisc({"", {int64_t(Raw) * 10}, -1}));
    TScsiCDDrive d("/dev/sr0", 0);
    std::vector<uint8_t> buf(Raw);
    drive->Faults.UnitAttentions = 1;
    const int opens = Bus.Opens();
    EXPECT_TRUE(d.ReadCD(0, 1, Raw, buf.data()));
    EXPECT_EQ(Bus.Opens(), opens + 2);
    // Twice in a row is reported.
    drive->Faults.UnitAttentions = 2;
    EXPECT_FALSE(d.ReadCD(0, 1, Raw, buf.data()));
    EXPECT_EQ(d.LastResult(), 41);
}

// A document's store over a CD: a sector the drive cannot read makes the
// store ask the user, and after Retry it holds the disc's audio, not silence.
TEST_F(CdAudioTest, TheStoreAsksWhenASectorCannotBeRead)
{
    auto drive = AddDrive("/dev/sr0");
    drive->InsertDisc(MakeDisc({"", {int64_t(Raw) * 250}, -1}));
    auto *cd = new TWavLoadScsiCD;
    ASSERT_TRUE(cd->Open(QStringLiteral("CD0 1")));
    TWavTmp store;
    ASSERT_TRUE(store.Open({}, cd, true));
    kls::ScriptedDialogService dialogs;
    kls::DialogService *previous = kls::setDialogService(&dialogs);
    drive->Faults.UnreadableLba = 120; // in the store's second block
    drive->Faults.UnreadableTimes = 1;
    dialogs.answer(kls::MsgResult::Retry);
    TStereoFrame f;
    const int frame = 120 * 588 + 7;
    store.ReadFrame(frame, f);
    kls::setDialogService(previous);
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_TRUE(dialogs.asked()[0].Text.startsWith(QStringLiteral("CD0 1")));
    EXPECT_TRUE(dialogs.asked()[0].Text.contains(QStringLiteral("Error while reading file stream.")));
    const std::vector<uint8_t> bytes = DiscBytes();
    EXPECT_EQ(Back(f.Left), LE16(bytes.data() + int64_t(frame) * 4));
    EXPECT_EQ(Back(f.Right), LE16(bytes.data() + int64_t(frame) * 4 + 2));
}

// The SG_IO bus itself, on what every machine has: a path that does not
// exist opens nothing, and a device that takes no SCSI commands is "no
// device" at once, after the one retry on a fresh handle.
TEST(CdRealBus, AnswersWithoutACdDrive)
{
    EXPECT_EQ(cdBus().Open("/dev/klarisonic-no-such-drive"), nullptr);
    for (const char *path : {"/dev/klarisonic-no-such-drive", "/dev/null"}) {
        TScsiCDDrive drive(path, 0, true);
        std::vector<uint8_t> buf(Raw);
        EXPECT_FALSE(drive.ReadCD(0, 1, Raw, buf.data())) << path;
        EXPECT_EQ(drive.LastResult(), CdResultNoDevice) << path;
        TScsiCDTOCData toc;
        EXPECT_EQ(drive.ReadTOC(toc), CdResultNoDevice) << path;
        EXPECT_EQ(toc.Count, 0);
    }
    // Whatever drives the machine has are listed by their device paths.
    for (const std::string &path : cdBus().DrivePaths())
        EXPECT_TRUE(path.rfind("/dev/sr", 0) == 0 || path.rfind("/dev/sg", 0) == 0) << path;
}

} // namespace
