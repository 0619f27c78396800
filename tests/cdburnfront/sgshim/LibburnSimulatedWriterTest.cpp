// libburn's own MMC code on the simulated writer: the writer is presented
// as a Linux SCSI CD device ("/dev/sr9") whose SG_IO calls it answers, the
// wrapper burns the tracks onto it, and the written disc is read back from
// the writer: each track bit for bit, the pauses chosen.
#include "SimulatedSgDevices.h"

#include "cdburnfront/core/klscdbWrapNero.h"
#include "cdburnfront/core/nerowrapdll.h"

#include "CdBurnRig.h"
#include "platform/cdrom/SimulatedCdWriter.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace kls::cdrom;

class LibburnOnSimulatedWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        Writer->InsertBlank(SimMedia::CdR, Sectors74Min);
        Writer->SetUnlimitedSpeed(true);
        sgshim::Add(Path, Writer);
        const char *addresses[] = {Path};
        nerowSetDriveAddresses(addresses, 1);
    }
    void TearDown() override
    {
        nerowSetDriveAddresses(nullptr, 0);
        sgshim::Remove(Path);
    }
    std::string Refused() const
    {
        std::string s;
        for (const std::string &r : sgshim::Refused())
            s += r + "; ";
        return s;
    }

    static constexpr const char *Path = "/dev/sr9";
    std::shared_ptr<SimulatedCdWriter> Writer = std::make_shared<SimulatedCdWriter>("KLSVEND", "SIM-RW 52X");
    klstest::TempFolder Dir;
};

class LibburnWriteModes : public LibburnOnSimulatedWriter, public ::testing::WithParamInterface<bool> {};

TEST_P(LibburnWriteModes, TheLibraryFindsTheWriterAndBurnsTheTracks)
{
    TCDBurnWrapperNero w;
    QStringList log;
    w.OnErrorLog = [&log](TCDBurnWrapper *, const QString &Text) { log << QStringLiteral("E: ") + Text; };
    w.OnLogLine = [&log](TCDBurnWrapper *, const QString &Text) { log << Text; };
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(nerowGetDeviceInfoCount(), 1) << Refused() << log.join("\n").toStdString();
    EXPECT_GT(sgshim::SgIoCommands(), 0);
    const QString a = cdbtest::MakeTrack(Dir, QStringLiteral("a.wav"), 44100, 1);
    const QString b = cdbtest::MakeTrack(Dir, QStringLiteral("b.wav"), 44100 * 2, 2);
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(a, QStringLiteral("One"), QStringLiteral("Me"), 2000));
    ASSERT_TRUE(w.AddTrack(b, QStringLiteral("Two"), QStringLiteral("You"), 2000));
    w.SetDeviceIndex(0);
    w.Options = cdbwoWrite | cdbwoNoEject | (GetParam() ? cdbwoTrackAtOnce : 0);
    const bool burnt = w.Burn();
    EXPECT_TRUE(burnt) << Refused() << log.join("\n").toStdString();
    EXPECT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Closed) << log.join("\n").toStdString();
    const SimDisc disc = Writer->DiscCopy();
    ASSERT_EQ(disc.Tracks.size(), 2u) << log.join("\n").toStdString();
    const QByteArray pcm[2] = {cdbtest::WavData(a), cdbtest::WavData(b)};
    for (int i = 0; i < 2; ++i) {
        const SimTrack &t = disc.Tracks[size_t(i)];
        QByteArray bytes(qsizetype(t.ByteLength), '\0');
        t.Fill(0, reinterpret_cast<uint8_t *>(bytes.data()), int(bytes.size()));
        EXPECT_TRUE(bytes.left(pcm[i].size()) == pcm[i]) << i;
        EXPECT_EQ(bytes.mid(pcm[i].size()).count('\0'), bytes.size() - pcm[i].size()) << i;
    }
    // Both tracks are shorter than the four seconds an audio track takes at
    // least: silence fills them up.
    EXPECT_EQ(disc.Tracks[0].Sectors(), 300 + 150);
    EXPECT_EQ(disc.Tracks[1].Sectors(), 300);
    EXPECT_TRUE(Writer->CdTextPacks().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, LibburnWriteModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &I) {
                             return std::string(I.param ? "TrackAtOnce" : "DiscAtOnce");
                         });

TEST_F(LibburnOnSimulatedWriter, CdTextReachesTheLeadInWhenChosen)
{
    TCDBurnWrapperNero w;
    QStringList log;
    w.OnErrorLog = [&log](TCDBurnWrapper *, const QString &Text) { log << Text; };
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(nerowGetDeviceInfoCount(), 1) << Refused();
    const QString a = cdbtest::MakeTrack(Dir, QStringLiteral("a.wav"), 44100 * 4, 1);
    const QString b = cdbtest::MakeTrack(Dir, QStringLiteral("b.wav"), 44100 * 5 + 588, 2);
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(a, QStringLiteral("First Song"), QStringLiteral("Singer"), 2000));
    // No pause before the second track.
    ASSERT_TRUE(w.AddTrack(b, QStringLiteral("Second"), QStringLiteral("Band"), 0));
    w.CDTitle = QStringLiteral("My Album");
    w.CDArtist = QStringLiteral("Various");
    w.SetDeviceIndex(0);
    w.Options = cdbwoWrite | cdbwoNoEject | cdbwoCdText;
    ASSERT_TRUE(w.Burn()) << log.join("\n").toStdString();
    ASSERT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Closed);
    const SimDisc disc = Writer->DiscCopy();
    ASSERT_EQ(disc.Tracks.size(), 2u);
    EXPECT_EQ(disc.Tracks[0].Sectors(), 300);
    EXPECT_EQ(disc.Tracks[1].Sectors(), cdbtest::SectorsOf(cdbtest::WavData(b)));
    const std::vector<uint8_t> packs = Writer->CdTextPacks();
    EXPECT_EQ(cdbtest::CdTextMismatch(packs, {{0, "My Album"}, {1, "First Song"}, {2, "Second"}},
                                      {{0, "Various"}, {1, "Singer"}, {2, "Band"}}),
              "");
}

TEST_F(LibburnOnSimulatedWriter, ADriveChosenRightAfterItsRecordWasReadIsNotTakenAgain)
{
    kls::VirtualClock clock;
    kls::ScopedClock scope(clock);
    TCDBurnWrapperNero w;
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(w.DeviceCount, 1) << Refused();
    const int read = sgshim::SgIoCommands();
    w.SetDeviceIndex(0);
    clock.advance(1999);
    w.SetDeviceIndex(0);
    EXPECT_EQ(sgshim::SgIoCommands(), read);
    clock.advance(1);
    w.SetDeviceIndex(0);
    EXPECT_GT(sgshim::SgIoCommands(), read);
    EXPECT_EQ(w.Devices[0].Name, QStringLiteral("KLSVEND SIM-RW 52X"));
}

} // namespace
