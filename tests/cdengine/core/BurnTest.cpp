// Whole burns on the simulated writer, read back through the suite's CD
// loader: five sox-made tracks of odd lengths with pauses of 0 and 2 s,
// disc-at-once and track-at-once. Every track's samples must equal its
// source bit for bit, the table of contents must start each track where
// its length and the pauses before it put it (worked out here from the
// frame counts the tracks were made with), the lead-out must follow the
// last track at once (the disc holds the list, either way it is written),
// the log must name the addresses the disc holds, and the disc must be
// closed.
// Also simulation, the command sequence the drive sees, and erasing.
#include "CdBurnRig.h"

#include "cdengine/core/CDBurnThread.h"
#include "cdengine/core/CdBurnDevice.h"
#include "cdengine/core/CdBurnTrack.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kls::cdrom;

namespace {

using namespace cdbtest;

constexpr int FramesOf[] = {45334, 17657, 22053, 61111, 3001};
constexpr int PauseOf[] = {2000, 0, 2000, 0, 2000};

class Burn : public ::testing::Test {
protected:
    void MakeList(bool AllPausesTwoSeconds)
    {
        for (int i = 0; i < 5; ++i) {
            const QString file = MakeTrack(Dir, QStringLiteral("track%1.wav").arg(i + 1), FramesOf[i], i + 1);
            Sources.push_back(WavData(file));
            ASSERT_EQ(Tracks.AddFile(file), i);
            Tracks.Get(i)->SetPause(AllPausesTwoSeconds ? 2000 : PauseOf[i]);
        }
    }
    // Where each track must start: its predecessors' whole sectors and the
    // pauses (a track-at-once drive puts two seconds before each).
    std::vector<int> ExpectedStarts(bool Dao) const
    {
        std::vector<int> starts{0};
        for (int i = 1; i < 5; ++i) {
            const int pause = !Dao || PauseOf[i] > 0 ? 150 : 0;
            starts.push_back(starts.back() + (FramesOf[i - 1] + 587) / 588 + pause);
        }
        starts.push_back(starts.back() + (FramesOf[4] + 587) / 588);
        return starts;
    }
    void ExpectDiscHoldsTheList(bool Dao)
    {
        EXPECT_EQ(Rig.Writer->DiscState(), SimulatedCdWriter::State::Closed);
        const ReadBack back = ReadDisc();
        ASSERT_TRUE(back.Opened);
        EXPECT_EQ(back.Starts, ExpectedStarts(Dao));
        ASSERT_EQ(back.Tracks.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(Sources[size_t(i)].size(), FramesOf[i] * 4);
            EXPECT_TRUE(back.Tracks[size_t(i)].left(Sources[size_t(i)].size()) == Sources[size_t(i)])
                << "the samples differ from the source";
            const QByteArray rest = back.Tracks[size_t(i)].mid(Sources[size_t(i)].size());
            EXPECT_EQ(rest, QByteArray(rest.size(), '\0'));
        }
        // A closed disc has no writable track left.
        TCDBurnTrackRecord free;
        EXPECT_NE(Rig.Device()->DiskInfo()->ReadTrackRecord(255, free), TScsiError::Err_None);
        EXPECT_EQ(free.SessionNumber, 0);
    }

    klstest::TempFolder Dir;
    WriterRig Rig;
    TCDBurnAudioTracks Tracks;
    std::vector<QByteArray> Sources;
};

TEST_F(Burn, DiscAtOnceWritesEveryTrackBitForBitWhereTheCueSheetPutsIt)
{
    MakeList(false);
    TBurnSettings settings;
    settings.WriteType = TWriteType::SessionAtOnce;
    settings.EjectAfterBurn = false;
    Rig.Writer->SetWriteSpeeds({1411}); // 8x: the buffer drains on the virtual clock
    ASSERT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_None) << Rig.Statuses.join('\n').toStdString();
    ExpectDiscHoldsTheList(true);
    const QStringList expected{"btStartBurn",    "btBurnDiscAtOnce", "btSetWriteMode",
                               "btPowerCalibration", "btSendCueSheet", "btSession 1, btTrack 1, LBA 0, track1",
                               "btSyncCacheDao", "btDone"};
    for (const QString &line : expected)
        EXPECT_TRUE(Rig.Statuses.contains(line)) << line.toStdString();
    // Each track's line names where the disc holds its start, once.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(Rig.Statuses.filter(QRegularExpression(QStringLiteral("^btSession 1, btTrack %1, LBA \\d+, track%1$")
                                                             .arg(i)))
                      .size(),
                  1)
            << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Rig.Statuses.contains(
            QStringLiteral("btSession 1, btTrack %1, LBA %2, track%1").arg(i + 1).arg(ExpectedStarts(true)[size_t(i)])))
            << Rig.Statuses.join('\n').toStdString();
    // The cue sheet the drive got ends with the lead-out where the disc ends.
    const std::vector<uint8_t> cue = Rig.Writer->CueSheet();
    ASSERT_GE(cue.size(), 8u);
    const uint8_t *leadOut = cue.data() + cue.size() - 8;
    EXPECT_EQ(leadOut[1], 0xAA);
    EXPECT_EQ((leadOut[5] * 60 + leadOut[6]) * 75 + leadOut[7] - 150, ExpectedStarts(true)[5]);
    // The buffer was kept from overflowing: the drive never had to wait.
    EXPECT_LE(Rig.Writer->BufferHighWater(), 2 * 1024 * 1024);
}

TEST_F(Burn, TrackAtOnceWritesEveryTrackBitForBitWithTwoSecondPauses)
{
    MakeList(true);
    TBurnSettings settings;
    settings.WriteType = TWriteType::TrackAtOnce;
    settings.EjectAfterBurn = false;
    // A small buffer draining at 8x on the virtual clock stays well filled
    // within each track; emptied by the flush at each track's end, it has
    // not run dry when the next track begins.
    Rig.Writer->SetBufferBytes(64 * 1024);
    Rig.Writer->SetWriteSpeeds({1411});
    ASSERT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_None) << Rig.Statuses.join('\n').toStdString();
    ExpectDiscHoldsTheList(false);
    EXPECT_FALSE(Rig.Statuses.contains("btBufferEmpty")) << Rig.Statuses.join('\n').toStdString();
    EXPECT_GE(Rig.Writer->BufferHighWater(), 32 * 1024);
    EXPECT_EQ(Rig.Writer->Count(0x5B), 5 + 1); // each track closed, then the session
    EXPECT_TRUE(Rig.Statuses.contains("btCloseSession"));
    // Track-at-once names each track's own next writable address.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Rig.Statuses.contains(
            QStringLiteral("btSession 1, btTrack %1, LBA %2, track%1").arg(i + 1).arg(ExpectedStarts(false)[size_t(i)])));
    // No pre-emphasis: the tracks play as recorded.
    EXPECT_EQ(Rig.Writer->WriteParameters()[3] & 0x0F, 0);
}

TEST_F(Burn, ASimulationWritesNothingAndSaysWhatItSimulated)
{
    MakeList(true);
    for (int writeType : {1, 2}) {
        SCOPED_TRACE(writeType);
        TBurnSettings settings;
        settings.WriteType = TWriteType(writeType);
        settings.Simulation = true;
        settings.EjectAfterBurn = false;
        Rig.Writer->ClearCommands();
        const int64_t before = Rig.Writer->SectorsWritten();
        ASSERT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_None) << Rig.Statuses.join('\n').toStdString();
        EXPECT_EQ(Rig.Writer->DiscState(), SimulatedCdWriter::State::Blank);
        EXPECT_GT(Rig.Writer->SectorsWritten(), before); // it went through the motions
        EXPECT_EQ(Rig.Writer->Count(0x54), 0);          // no power calibration
        EXPECT_EQ(Rig.Writer->WriteParameters()[2] & 0x10, 0x10);
        EXPECT_TRUE(Rig.Statuses.contains("btStartSimulation"));
        EXPECT_FALSE(ReadDisc().Opened);
        // It says it was a simulation, and names each track where the burn
        // would put it (the drive writes nothing, so it reports the same
        // next writable address throughout).
        EXPECT_EQ(Rig.Statuses.last(), "btSimulationDone");
        EXPECT_FALSE(Rig.Statuses.contains("btDone"));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(Rig.Statuses.contains(QStringLiteral("btSession 1, btTrack %1, LBA %2, track%1")
                                                  .arg(i + 1)
                                                  .arg(ExpectedStarts(false)[size_t(i)])))
                << i + 1 << "\n" << Rig.Statuses.join('\n').toStdString();
    }
}

TEST_F(Burn, OneTenSectorTrackIsOneHundredSixtySectorsInWritesOfSixteen)
{
    ASSERT_EQ(Tracks.AddFile(MakeTrack(Dir, QStringLiteral("ten.wav"), 5880, 3)), 0);
    TBurnSettings settings;
    settings.WriteType = TWriteType::SessionAtOnce;
    settings.EjectAfterBurn = false;
    ASSERT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_None);
    EXPECT_EQ(Rig.Writer->SectorsWritten(), 160); // the pregap and the track
    EXPECT_EQ(Rig.Writer->Count(0x2A), 10);
    const ReadBack back = ReadDisc();
    EXPECT_EQ(back.Starts, (std::vector<int>{0, 10}));
}

// The same list written either way reads back the same: two-second pauses
// and nothing behind the last track.
TEST_F(Burn, TrackAtOnceAndDiscAtOnceGiveTheSameDisc)
{
    MakeList(true);
    std::vector<std::vector<int>> starts;
    for (int writeType : {1, 2}) {
        SCOPED_TRACE(writeType);
        Rig.Writer->InsertBlank(writeType == 1 ? SimMedia::CdRw : SimMedia::CdR, Sectors74Min);
        TBurnSettings settings;
        settings.WriteType = TWriteType(writeType);
        settings.EjectAfterBurn = false;
        ASSERT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_None) << Rig.Statuses.join('\n').toStdString();
        starts.push_back(ReadDisc().Starts);
    }
    EXPECT_EQ(starts[0], ExpectedStarts(false));
    EXPECT_EQ(starts[1], starts[0]);
}

TEST_F(Burn, ADriveWithoutPowerCalibrationBurnsAnyway)
{
    ASSERT_EQ(Tracks.AddFile(MakeTrack(Dir, QStringLiteral("a.wav"), 30000, 1)), 0);
    Rig.Writer->WriterFaults.OpcUnsupported = true;
    TBurnSettings settings;
    settings.WriteType = TWriteType::SessionAtOnce;
    settings.EjectAfterBurn = false;
    EXPECT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_None);
    EXPECT_TRUE(Rig.Statuses.contains("btPowerCalibrationNotSupported"));
    EXPECT_EQ(Rig.Writer->DiscState(), SimulatedCdWriter::State::Closed);
}

// Without a disc the drive is not ready: "btErrDeviceNotReady", then
// "btFail", with the error of the command that failed. A closed disc has
// no writable track: the drive refuses READ TRACK INFORMATION for it, and
// the job fails with "btFail" alone (no "btDiskFull": the query failed,
// it did not name a track 0). Nothing is written.
TEST_F(Burn, NoDiscOrAClosedDiscFailsBeforeAnythingIsWritten)
{
    ASSERT_EQ(Tracks.AddFile(MakeTrack(Dir, QStringLiteral("a.wav"), 30000, 1)), 0);
    for (int writeType : {2, 1}) {
        SCOPED_TRACE(writeType);
        TBurnSettings settings;
        settings.WriteType = TWriteType(writeType);
        settings.EjectAfterBurn = false;
        // The access layer answers every failed request with Err_Unknown.
        const auto failsUnwritten = [&](const char *Status) {
            Rig.Writer->ClearCommands();
            EXPECT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_Unknown);
            if (Status) {
                EXPECT_TRUE(Rig.Statuses.contains(Status)) << Rig.Statuses.join('\n').toStdString();
            }
            EXPECT_FALSE(Rig.Statuses.contains("btDiskFull")) << Rig.Statuses.join('\n').toStdString();
            ASSERT_FALSE(Rig.Statuses.isEmpty());
            EXPECT_EQ(Rig.Statuses.last(), "btFail");
            EXPECT_EQ(Rig.Writer->Count(0x2A), 0);
        };
        Rig.Writer->RemoveDisc();
        failsUnwritten("btErrDeviceNotReady");
        Rig.Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
        ASSERT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_None) << Rig.Statuses.join('\n').toStdString();
        ASSERT_EQ(Rig.Writer->DiscState(), SimulatedCdWriter::State::Closed);
        failsUnwritten(nullptr);
    }
}

// A refused write-parameter page or cue sheet, or a READ TRACK INFORMATION
// that fails, ends the job with "btFail" and no line of its own; an
// exception in the thread ends it with no final line at all. Nothing is
// written and the result is the failure.
TEST_F(Burn, ARefusedCommandOrAnExceptionEndsTheJobWithoutLinesOfItsOwn)
{
    ASSERT_EQ(Tracks.AddFile(MakeTrack(Dir, QStringLiteral("a.wav"), 30000, 1)), 0);
    const QStringList dao{"btStartBurn", "btBurnDiscAtOnce", "btSetWriteMode"};
    const QStringList tao{"btStartBurn", "btBurnTrackAtOnce", "btSetWriteMode"};
    const QStringList cue{"btPowerCalibration", "btSendCueSheet"};
    const struct {
        const char *Name;
        int WriteType;
        int Refused;
        QStringList Statuses;
    } cases[] = {
        {"write parameters, disc at once", 2, 0x55, dao + QStringList{"btFail"}},
        {"write parameters, track at once", 1, 0x55, tao + QStringList{"btFail"}},
        {"cue sheet", 2, 0x5D, dao + cue + QStringList{"btFail"}},
        {"next writable track, disc at once", 2, 0x52, dao + cue + QStringList{"btFail"}},
        {"next writable track, track at once", 1, 0x52,
         tao + QStringList{"btPowerCalibration", "btCloseSession", "btFail"}},
        {"an exception at the first WRITE", 2, -1, dao + cue + QStringList{"btSession 1, btTrack 1, LBA 0, a"}},
    };
    TCDBurnThreadBase::SetExceptionHandler([](const QString &) {});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Rig.Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
        Rig.Writer->Faults.RefusedOpCode = c.Refused;
        if (c.Refused < 0)
            Rig.Writer->HoldAt([](const uint8_t *Cdb) -> bool {
                if (Cdb[0] == 0x2A)
                    throw std::runtime_error("the drive's firmware crashed");
                return false;
            });
        Rig.Writer->ClearCommands();
        TBurnSettings settings;
        settings.WriteType = TWriteType(c.WriteType);
        settings.EjectAfterBurn = false;
        EXPECT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_Unknown);
        EXPECT_EQ(Rig.Statuses, c.Statuses) << Rig.Statuses.join('\n').toStdString();
        EXPECT_EQ(Rig.Writer->SectorsWritten(), 0);
        Rig.Writer->HoldAt(nullptr);
        Rig.Writer->Faults.RefusedOpCode = -1;
    }
    TCDBurnThreadBase::SetExceptionHandler(nullptr);
}

TEST_F(Burn, ALongWriteInProgressIsAskedAgainEveryTenthOfASecond)
{
    ASSERT_EQ(Tracks.AddFile(MakeTrack(Dir, QStringLiteral("a.wav"), 30000, 1)), 0);
    Rig.Writer->WriterFaults.LongWriteAtLba = 20;
    Rig.Writer->WriterFaults.LongWriteTimes = 3;
    for (int writeType : {2, 1}) {
        SCOPED_TRACE(writeType);
        Rig.Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
        Rig.Writer->WriterFaults.LongWriteAtLba = 20;
        TBurnSettings settings;
        settings.WriteType = TWriteType(writeType);
        settings.EjectAfterBurn = false;
        Rig.Clock.clearSleeps();
        EXPECT_EQ(Rig.Burn(Tracks, settings), TScsiError::Err_None) << Rig.Statuses.join('\n').toStdString();
        EXPECT_EQ(Rig.Clock.sleeps().count(100), 3);
        EXPECT_EQ(Rig.Writer->DiscState(), SimulatedCdWriter::State::Closed);
    }
}

TEST_F(Burn, CancelInTheWriteLoopEndsAbortedAndStillClosesTrackAndSession)
{
    MakeList(true);
    for (int writeType : {2, 1}) {
        SCOPED_TRACE(writeType);
        Rig.Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
        Rig.Writer->ClearCommands();
        // Hold the WRITE that reaches the third track.
        const int third = ExpectedStarts(writeType == 2)[2] + 10;
        Rig.Writer->HoldAt([third](const uint8_t *Cdb) {
            const int lba = int(int32_t(uint32_t(Cdb[2]) << 24 | Cdb[3] << 16 | Cdb[4] << 8 | Cdb[5]));
            return Cdb[0] == 0x2A && lba <= third && third < lba + 16;
        });
        TBurnSettings settings;
        settings.WriteType = TWriteType(writeType);
        settings.EjectAfterBurn = false;
        Rig.StartBurn(Tracks, settings);
        ASSERT_TRUE(WaitFor([this] { return Rig.Writer->Held(); }));
        Rig.Device()->CancelBurn();
        Rig.Device()->CancelBurn();
        Rig.Writer->Release();
        ASSERT_TRUE(WaitFor([this] { return Rig.Finished(); }));
        EXPECT_EQ(Rig.Result, TScsiError::Err_Aborted);
        EXPECT_EQ(Rig.Statuses.count("btCanceling"), 1);
        EXPECT_EQ(Rig.Statuses.last(), "btErrCancel");
        if (writeType == 1) {
            EXPECT_GE(Rig.Writer->Count(0x5B), 2); // CLOSE TRACK and CLOSE SESSION after the cancel
            EXPECT_TRUE(Rig.Statuses.contains("btCloseSession"));
        } else {
            EXPECT_EQ(Rig.Writer->Count(0x35), 1); // the cache is still flushed
        }
        ASSERT_TRUE(WaitFor([this] { return !Rig.Device()->Busy(); }));
    }
}

TEST_F(Burn, ErasingBlanksARewritableDiscQuickAndFull)
{
    WriterRig rig(SimMedia::CdRw);
    SimDisc written;
    written.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(2352 * 300, 7)));
    for (int type : {1, 0}) {
        SCOPED_TRACE(type);
        rig.Writer->InsertWritten(SimMedia::CdRw, Sectors74Min, written);
        rig.Clock.clearSleeps();
        EXPECT_EQ(rig.Erase(type), TScsiError::Err_None);
        EXPECT_EQ(rig.Statuses, (QStringList{"etErase", "etDone"}));
        EXPECT_EQ(rig.Writer->DiscState(), SimulatedCdWriter::State::Blank);
        // A full blank passes the disc at the write speed; a quick one is
        // short. Meanwhile the drive is asked how far it got, each second.
        const QList<qint64> sleeps = rig.Clock.sleeps();
        qint64 took = 0;
        for (qint64 ms : sleeps)
            took += ms;
        if (type == 0) {
            EXPECT_GT(took, 60000);
        } else {
            EXPECT_LE(took, 60000);
        }
        EXPECT_LE(*std::max_element(sleeps.begin(), sleeps.end()), 1000);
        // The progress the drive reported, rising to 100.
        ASSERT_GE(rig.Progress.size(), 3) << took;
        EXPECT_TRUE(std::is_sorted(rig.Progress.begin(), rig.Progress.end()));
        EXPECT_TRUE(std::any_of(rig.Progress.begin(), rig.Progress.end(), [](int P) { return P > 10 && P < 90; }));
        EXPECT_EQ(rig.Progress.last(), 100);
        EXPECT_FALSE(rig.Device()->Busy());
    }
    // A CD-R cannot be blanked: the failure is the result alone, with no
    // status line between the two.
    rig.Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
    EXPECT_EQ(rig.Erase(1), TScsiError::Err_Unknown);
    EXPECT_EQ(rig.Statuses, (QStringList{"etErase", "etDone"}));
}

TEST_F(Burn, AnExceptionInTheEraseThreadStillEndsTheJob)
{
    WriterRig rig(SimMedia::CdRw);
    QString shown;
    TCDBurnThreadBase::SetExceptionHandler([&shown](const QString &What) { shown = What; });
    rig.MakeDevices();
    rig.Writer->HoldAt([](const uint8_t *Cdb) -> bool {
        if (Cdb[0] == 0xA1)
            throw std::runtime_error("the drive's firmware crashed");
        return false;
    });
    EXPECT_EQ(rig.Erase(1), TScsiError::Err_Unknown);
    EXPECT_TRUE(WaitFor([&shown] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, "the drive's firmware crashed");
    EXPECT_FALSE(rig.Device()->Busy());
    rig.Writer->Release();
    TCDBurnThreadBase::SetExceptionHandler(nullptr);
}

} // namespace
