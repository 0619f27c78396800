// The drive objects: write speeds probed and restored, media changes that
// concern a drive and those that do not, the tray and lock after a job,
// and one job at a time.
#include "CdBurnRig.h"

#include "cdengine/core/CdBurnDevice.h"
#include "cdengine/core/CdBurnTrack.h"

#include <gtest/gtest.h>

using namespace kls::cdrom;

namespace {

using namespace cdbtest;

TEST(Device, WriteSpeedsAreTheOnesTheDriveConfirmsAndItsSpeedsComeBack)
{
    WriterRig rig;
    // 4, 8, 16, 24 and 32x at 176.4 kB/s each, as drives count them.
    rig.Writer->SetWriteSpeeds({706, 1411, 2822, 4234, 5645});
    rig.MakeDevices();
    TCDBurnDevice *d = rig.Device();
    // Write speed 16 is set before the probing so that there is something to put back: after
    // GetWriteSpeeds both the device's answer (16) and the drive's own setting (2822 kB/s, 16
    // times 176.4) must still be what was chosen here.
    ASSERT_TRUE(d->SetSpeeds(24, 16));
    EXPECT_EQ(d->GetWriteSpeeds(), (std::vector<int>{4, 8, 16, 24, 32}));
    int read = 0, maxRead = 0, maxWrite = 0, write = 0;
    ASSERT_TRUE(d->GetSpeeds(read, maxRead, maxWrite, write));
    EXPECT_EQ(write, 16);
    EXPECT_EQ(rig.Writer->CurrentWriteSpeed(), 2822);
    EXPECT_EQ(maxWrite, 32);
    EXPECT_EQ(d->Info()->DriveLetter(), 'D');
    EXPECT_EQ(d->Info()->DisplayName(), "KLSVEND SIM-RW 52X");
}

TEST(Device, AMediaChangeReachesOnlyItsOwnDrive)
{
    // The clock and the bus are in place before the devices are created and, being declared first,
    // outlive them. The drive added second gets the letter E.
    kls::VirtualClock clock;
    kls::ScopedClock clockScope(clock);
    SimulatedCdBus bus;
    ScopedCdBus busScope(bus);
    auto first = std::make_shared<SimulatedCdWriter>("KLSVEND", "FIRST");
    auto second = std::make_shared<SimulatedCdWriter>("KLSVEND", "SECOND");
    bus.Add("/dev/sr0", first);
    bus.Add("/dev/sr1", second);
    first->InsertBlank(SimMedia::CdR, Sectors74Min);
    TCDBurnDevices devices;
    ASSERT_EQ(devices.Count(), 2);
    TCDBurnDevice *d = devices.GetDevice(0), *e = devices.GetDevice(1);
    EXPECT_EQ(e->Address().DriveLetter, 'E');
    QStringList heard;
    d->OnDiskInsert = [&heard](TCDBurnDevice *) { heard << "D in"; };
    d->OnDiskRemove = [&heard](TCDBurnDevice *) { heard << "D out"; };
    e->OnDiskInsert = [&heard](TCDBurnDevice *S) { heard << QStringLiteral("E in ") + S->DiskInfo()->Profile().Text; };
    e->OnDiskRemove = [&heard](TCDBurnDevice *) { heard << "E out"; };
    // Counts the GET CONFIGURATION commands (0x46) the first drive has had so far; a refresh of it
    // caused by the other drive's new disc would raise the number.
    const int asked = first->Count(0x46);
    second->InsertBlank(SimMedia::CdRw, Sectors74Min);
    ASSERT_TRUE(WaitFor([&heard] { return heard.size() == 1; }));
    EXPECT_EQ(heard, QStringList{"E in CD-RW"}); // refreshed before the event
    EXPECT_EQ(first->Count(0x46), asked);          // the other drive was not asked
    first->ForceTrayOpen();
    ASSERT_TRUE(WaitFor([&heard] { return heard.size() == 2; }));
    EXPECT_EQ(heard.last(), "D out");
}

TEST(Device, AfterABurnTheTrayIsUnlockedAndEjectedOnlyWhenAsked)
{
    klstest::TempFolder dir;
    for (bool eject : {false, true}) {
        SCOPED_TRACE(eject);
        // Each round has a rig of its own, so the tray and disc left by the first burn cannot
        // decide the second round's result.
        WriterRig rig;
        TCDBurnAudioTracks tracks;
        // 20000 samples at 588 a sector are 34 sectors and 8 samples over, so the track does not
        // end on a sector boundary.
        ASSERT_EQ(tracks.AddFile(MakeTrack(dir, QStringLiteral("a.wav"), 20000, 1)), 0);
        TBurnSettings settings;
        settings.WriteType = TWriteType::SessionAtOnce;
        settings.EjectAfterBurn = eject;
        ASSERT_EQ(rig.Burn(tracks, settings), TScsiError::Err_None);
        EXPECT_EQ(rig.Device()->DiskInfo()->GetProfile(*new TScsiProfileDeviceDiscTypes) == TScsiError::Err_None, true);
        TScsiProfileDeviceDiscTypes profile;
        rig.Device()->DiskInfo()->GetProfile(profile);
        EXPECT_EQ(profile.Text, eject ? "NONE" : "CD-R"); // an open tray shows no disc
        // Unlocked: the tray opens (again) on request.
        EXPECT_EQ(rig.Device()->Eject(), TScsiError::Err_None);
    }
}

TEST(Device, OneJobAtATime)
{
    WriterRig rig(SimMedia::CdRw);
    klstest::TempFolder dir;
    TCDBurnAudioTracks tracks;
    ASSERT_EQ(tracks.AddFile(MakeTrack(dir, QStringLiteral("a.wav"), 20000, 1)), 0);
    rig.MakeDevices();
    // Holds the drive at its BLANK command (0xA1), which keeps the first erase unfinished for as
    // long as the test needs to try further jobs.
    rig.Writer->HoldAt([](const uint8_t *Cdb) { return Cdb[0] == 0xA1; });
    TBurnSettings settings;
    settings.EraseType = 1;
    rig.Device()->StartErase(settings);
    ASSERT_TRUE(WaitFor([&rig] { return rig.Writer->Held(); }));
    EXPECT_TRUE(rig.Device()->Busy());
    rig.Device()->StartBurn(&tracks, settings, nullptr);
    rig.Device()->StartErase(settings);
    // Released only after both further starts: had the erase ended before them, they would have
    // met an idle drive. One BLANK and no WRITE (10) (0x2A) in the counts below show that neither
    // reached the drive.
    rig.Writer->Release();
    ASSERT_TRUE(WaitFor([&rig] { return rig.Finished(); }));
    EXPECT_EQ(rig.Result, TScsiError::Err_None);
    EXPECT_EQ(rig.Writer->Count(0xA1), 1);
    EXPECT_EQ(rig.Writer->Count(0x2A), 0);
    EXPECT_FALSE(rig.Device()->Busy());
}

} // namespace
