// libburn's own MMC code on the simulated writer: the writer is presented
// as a Linux SCSI CD device ("/dev/sr9") whose SG_IO calls it answers, the
// wrapper burns the tracks onto it, and the written disc is read back from
// the writer: each track bit for bit, the pauses chosen.
#include "OnSimulatedWriter.h"

#include "cdburnfront/core/KlsCdbWrapLibburn.h"
#include "cdburnfront/core/LibburnWrap.h"

#include "CdBurnRig.h"
#include "platform/cdrom/SimulatedCdWriter.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace kls::cdrom;

// Gives the tests a folder for their audio files and a readable list of the calls the device layer
// turned down. The plain tests use it directly; the two parameterised suites derive from it.
class LibburnOnSimulatedWriter : public OnSimulatedWriter {
protected:
    // Joins what sgshim recorded into one line for failure messages, so that a drive that is not
    // found shows which ioctl or fcntl went unanswered. The record is kept for the whole program,
    // so it can hold entries from tests that ran earlier.
    std::string Refused() const
    {
        std::string s;
        for (const std::string &r : sgshim::Refused())
            s += r + "; ";
        return s;
    }

    klstest::TempFolder Dir;
};

// The parameter is true for track-at-once and false for disc-at-once.
class LibburnWriteModes : public LibburnOnSimulatedWriter, public ::testing::WithParamInterface<bool> {};

TEST_P(LibburnWriteModes, TheLibraryFindsTheWriterAndBurnsTheTracks)
{
    TCDBurnWrapperLibburn w;
    QStringList log;
    // Errors and log lines share one list to keep their order; the prefix tells them apart.
    w.OnErrorLog = [&log](TCDBurnWrapper *, const QString &Text) { log << QStringLiteral("E: ") + Text; };
    w.OnLogLine = [&log](TCDBurnWrapper *, const QString &Text) { log << Text; };
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(libburnwGetDeviceInfoCount(), 1) << Refused() << log.join("\n").toStdString();
    EXPECT_GT(sgshim::SgIoCommands(), 0);
    // One second and two seconds of audio, 75 and 150 sectors, both under the 300 sectors of the
    // four-second minimum.
    const QString a = cdbtest::MakeTrack(Dir, QStringLiteral("a.wav"), 44100, 1);
    const QString b = cdbtest::MakeTrack(Dir, QStringLiteral("b.wav"), 44100 * 2, 2);
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(a, QStringLiteral("One"), QStringLiteral("Me"), 2000));
    ASSERT_TRUE(w.AddTrack(b, QStringLiteral("Two"), QStringLiteral("You"), 2000));
    w.SetDeviceIndex(0);
    // Without cdbwoNoEject the tray could open after the burn, and the writer would then report
    // NoDisc instead of Closed.
    w.Options = cdbwoWrite | cdbwoNoEject | (GetParam() ? cdbwoTrackAtOnce : 0);
    // The result is only expected, not asserted, so that a failed burn still reports the state it
    // left the disc in.
    const bool burnt = w.Burn();
    EXPECT_TRUE(burnt) << Refused() << log.join("\n").toStdString();
    EXPECT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Closed) << log.join("\n").toStdString();
    const SimDisc disc = Writer->DiscCopy();
    // This must stop the test on a mismatch: a disc with another number of tracks also ends up
    // here, and the lines below index both tracks.
    ASSERT_EQ(TrackMismatch(disc, {a, b}), "") << log.join("\n").toStdString();
    // Both tracks are shorter than the four seconds an audio track takes at
    // least: silence fills them up.
    EXPECT_EQ(disc.Tracks[0].Sectors(), 300 + 150);
    // The 150 extra sectors of the first track are the second track's pause of 2000 ms, at 75
    // sectors a second. Nothing follows the last track, so it has its 300 sectors alone.
    EXPECT_EQ(disc.Tracks[1].Sectors(), 300);
    // The tracks have titles, but without cdbwoCdText none of them may reach the disc.
    EXPECT_TRUE(Writer->CdTextPacks().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, LibburnWriteModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &I) {
                             return std::string(I.param ? "TrackAtOnce" : "DiscAtOnce");
                         });

// A simulation writes nothing and says so; "simulation, then burn" burns
// after a simulation that went well. The major phases tell the window which
// pass runs: simulation first, then writing.
struct SimulationCase {
    const char *Name;
    bool TrackAtOnce;
    // False stops after the simulation; true adds cdbwoWrite to the options.
    bool ThenBurn;
};

class LibburnSimulation : public LibburnOnSimulatedWriter, public ::testing::WithParamInterface<SimulationCase> {};

TEST_P(LibburnSimulation, ASimulationWritesNothingAndTheBurnAfterItWritesTheTracks)
{
    const SimulationCase c = GetParam();
    TCDBurnWrapperLibburn w;
    // The list log takes every line for the failure messages, library only libburn's own lines,
    // and shown only what a window would display.
    QStringList log, library, shown;
    std::vector<int> phases;
    w.OnErrorLog = [&](TCDBurnWrapper *, const QString &Text) { log << QStringLiteral("E: ") + Text, shown << Text; };
    w.OnLogLine = [&](TCDBurnWrapper *, const QString &Text) { log << Text, shown << Text; };
    w.OnPhase = [&](TCDBurnWrapper *, const QString &Text) { shown << Text; };
    // These lines are kept out of shown on purpose; the search for libburn's words further down
    // relies on that split.
    w.OnLibraryLog = [&](TCDBurnWrapper *, const QString &Text) { log << Text, library << Text; };
    w.OnMajorPhase = [&phases](TCDBurnWrapper *, int Code) { phases.push_back(Code); };
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(w.DeviceCount, 1) << Refused();
    const QString a = cdbtest::MakeTrack(Dir, QStringLiteral("a.wav"), 44100 * 4, 1);
    // Five seconds and 588 more sample frames make 375 + 1 = 376 sectors, above the minimum length
    // and ending on a whole sector.
    const QString b = cdbtest::MakeTrack(Dir, QStringLiteral("b.wav"), 44100 * 5 + 588, 2);
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(a, QStringLiteral("One"), QStringLiteral("Me"), 2000));
    ASSERT_TRUE(w.AddTrack(b, QStringLiteral("Two"), QStringLiteral("You"), 2000));
    w.SetDeviceIndex(0);
    // The two flags together ask for both passes in one Burn call; cdbwoSimulate alone asks for
    // the first only.
    w.Options = cdbwoSimulate | (c.ThenBurn ? cdbwoWrite : 0) | cdbwoNoEject | (c.TrackAtOnce ? cdbwoTrackAtOnce : 0);
    ASSERT_TRUE(w.Burn()) << Refused() << log.join("\n").toStdString();
    // libburn's own lines (English, technical: its SCSI traffic) reach only
    // the library log; what a window shows is the library's own messages.
    EXPECT_TRUE(library.join(QLatin1Char('\n')).contains(QStringLiteral("MODE SENSE"))) << library.join("\n").toStdString();
    EXPECT_FALSE(shown.isEmpty());
    for (const QString &text : shown)
        for (const char *word : {"SCSI", "Async", "nwa", "TOC", "Simulating", "Writing"})
            EXPECT_FALSE(text.contains(QLatin1String(word))) << text.toStdString();
    if (!c.ThenBurn) {
        // Comparing the whole list also catches a pass reported twice or a writing phase that
        // should not come.
        EXPECT_EQ(phases, std::vector<int>{libburnwMajorSimulating});
        EXPECT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Blank) << log.join("\n").toStdString();
        return;
    }
    // The order counts here, not only the presence of both phases.
    EXPECT_EQ(phases, (std::vector<int>{libburnwMajorSimulating, libburnwMajorWriting}));
    ASSERT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Closed) << log.join("\n").toStdString();
    const SimDisc disc = Writer->DiscCopy();
    ASSERT_EQ(TrackMismatch(disc, {a, b}), "");
    // The second track's audio starts after the first one's 300 sectors and the 150 sectors of its
    // own pause, at 450.
    EXPECT_EQ(disc.StartLba(1), 300 + 150);
}

INSTANTIATE_TEST_SUITE_P(Modes, LibburnSimulation,
                         ::testing::Values(SimulationCase{"DiscAtOnceOnly", false, false},
                                           SimulationCase{"TrackAtOnceOnly", true, false},
                                           SimulationCase{"DiscAtOnceThenBurn", false, true},
                                           SimulationCase{"TrackAtOnceThenBurn", true, true}),
                         [](const ::testing::TestParamInfo<SimulationCase> &I) { return std::string(I.param.Name); });

// Checks the written texts by reading the packs back from the writer, and also that a pause of 0
// joins the two tracks directly.
TEST_F(LibburnOnSimulatedWriter, CdTextReachesTheLeadInWhenChosen)
{
    TCDBurnWrapperLibburn w;
    QStringList log;
    w.OnErrorLog = [&log](TCDBurnWrapper *, const QString &Text) { log << Text; };
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(libburnwGetDeviceInfoCount(), 1) << Refused();
    const QString a = cdbtest::MakeTrack(Dir, QStringLiteral("a.wav"), 44100 * 4, 1);
    const QString b = cdbtest::MakeTrack(Dir, QStringLiteral("b.wav"), 44100 * 5 + 588, 2);
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(a, QStringLiteral("First Song"), QStringLiteral("Singer"), 2000));
    // No pause before the second track.
    ASSERT_TRUE(w.AddTrack(b, QStringLiteral("Second"), QStringLiteral("Band"), 0));
    w.CDTitle = QStringLiteral("My Album");
    w.CDArtist = QStringLiteral("Various");
    w.SetDeviceIndex(0);
    // Leaving out cdbwoTrackAtOnce selects disc-at-once, which CD-TEXT needs.
    w.Options = cdbwoWrite | cdbwoNoEject | cdbwoCdText;
    ASSERT_TRUE(w.Burn()) << log.join("\n").toStdString();
    ASSERT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Closed);
    const SimDisc disc = Writer->DiscCopy();
    ASSERT_EQ(disc.Tracks.size(), 2u);
    // Four seconds of audio and no pause sectors, since the second track asked for 0 ms.
    EXPECT_EQ(disc.Tracks[0].Sectors(), 300);
    // The expected length comes from the file itself: 221088 sample frames / 588 = 376 sectors.
    EXPECT_EQ(disc.Tracks[1].Sectors(), cdbtest::SectorsOf(cdbtest::WavData(b)));
    const std::vector<uint8_t> packs = Writer->CdTextPacks();
    // The number in each pair is the track, with 0 for the album as a whole; the titles come
    // first, then the performers.
    EXPECT_EQ(cdbtest::CdTextMismatch(packs, {{0, "My Album"}, {1, "First Song"}, {2, "Second"}},
                                      {{0, "Various"}, {1, "Singer"}, {2, "Band"}}),
              "");
}

// The CD-TEXT block declares ISO-8859-1: its texts are written in it, as a
// player shows them; a character the set lacks is written as "?" and the
// log says which text lost one.
TEST_F(LibburnOnSimulatedWriter, CdTextIsWrittenInTheCharacterSetItDeclares)
{
    TCDBurnWrapperLibburn w;
    // Lost characters are reported through OnLogLine, not as errors, so the two kinds are gathered
    // apart.
    QStringList log, lines;
    w.OnErrorLog = [&log](TCDBurnWrapper *, const QString &Text) { log << Text; };
    w.OnLogLine = [&lines](TCDBurnWrapper *, const QString &Text) { lines << Text; };
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(libburnwGetDeviceInfoCount(), 1) << Refused();
    const QString a = cdbtest::MakeTrack(Dir, QStringLiteral("a.wav"), 44100 * 4, 1);
    const QString b = cdbtest::MakeTrack(Dir, QStringLiteral("b.wav"), 44100 * 4, 2);
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(a, QStringLiteral("Sänger"), QStringLiteral("Ærø Ensemble"), 2000));
    ASSERT_TRUE(w.AddTrack(b, QStringLiteral("Dvořák"), QStringLiteral("Chœur"), 2000));
    // The note sign is missing from ISO-8859-1 while the umlaut and the sharp s are in it, so this
    // one text tests both outcomes.
    w.CDTitle = QStringLiteral("Grüße ♪");
    w.CDArtist = QStringLiteral("Çà et là");
    w.SetDeviceIndex(0);
    w.Options = cdbwoWrite | cdbwoNoEject | cdbwoCdText;
    ASSERT_TRUE(w.Burn()) << log.join("\n").toStdString();
    const std::vector<uint8_t> packs = Writer->CdTextPacks();
    // ISO-8859-1 bytes, written by hand.
    EXPECT_EQ(cdbtest::CdTextMismatch(packs, {{0, "Gr\xFC\xDF" "e ?"}, {1, "S\xE4nger"}, {2, "Dvo?\xE1k"}},
                                      {{0, "\xC7\xE0 et l\xE0"}, {1, "\xC6r\xF8 Ensemble"}, {2, "Ch?ur"}}),
              "");
    // The size-information pack names the character set: 00h, ISO-8859-1.
    bool declared = false;
    // A pack is 18 bytes long: four header bytes, twelve of data and two of checksum. The bound
    // keeps the reads inside the last whole pack, and an empty list skips the loop.
    for (size_t p = 0; p + 18 <= packs.size(); p += 18)
        if (packs[p] == 0x8F && packs[p + 1] == 0) {
            // Byte 4 is the first data byte, right after the header.
            EXPECT_EQ(packs[p + 4], 0x00);
            declared = true;
        }
    // Without this the test would pass when no size-information pack was written at all, as the
    // check in the loop would not run.
    EXPECT_TRUE(declared);
    QStringList said;
    for (const QString &line : lines)
        if (line.contains(QStringLiteral("ISO-8859-1")))
            said << line;
    // Three of the six texts lose a character: the album title, the second track's title and its
    // performer. The other three fit the set and must cause no line.
    EXPECT_EQ(said.size(), 3) << lines.join("\n").toStdString();
    // The log has to quote each text as the user typed it, not with the "?" put in.
    for (const char *text : {"Grüße ♪", "Dvořák", "Chœur"})
        EXPECT_TRUE(said.join(QLatin1Char('\n')).contains(QString::fromUtf8(text))) << text;
}

// CD-TEXT goes into the lead-in of a disc-at-once burn only: a track-at-once
// burn that asks for it is refused before anything is written, with a reason.
TEST_F(LibburnOnSimulatedWriter, CdTextWithTrackAtOnceIsRefusedBeforeTheBurn)
{
    TCDBurnWrapperLibburn w;
    QStringList errors;
    w.OnErrorLog = [&errors](TCDBurnWrapper *, const QString &Text) { errors << Text; };
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(w.DeviceCount, 1) << Refused();
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(cdbtest::MakeTrack(Dir, QStringLiteral("a.wav"), 44100 * 4, 1), QStringLiteral("First Song"),
                           QStringLiteral("Singer"), 2000));
    w.SetDeviceIndex(0);
    w.Options = cdbwoWrite | cdbwoNoEject | cdbwoCdText | cdbwoTrackAtOnce;
    EXPECT_FALSE(w.Burn());
    EXPECT_EQ(Writer->DiscState(), SimulatedCdWriter::State::Blank);
    // The sector count is checked besides the disc state, so that a write which left the disc
    // looking blank would be noticed too.
    EXPECT_EQ(Writer->SectorsWritten(), 0);
    // Exactly one reason is wanted, and the next line reads errors[0], which needs the list not to
    // be empty.
    ASSERT_EQ(errors.size(), 1) << errors.join("|").toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("disc-at-once"), Qt::CaseInsensitive)) << errors[0].toStdString();
}

// Choosing a drive reads its record again only once the last reading is 2000 ms old. The number of
// SG_IO commands shows whether the drive was asked.
TEST_F(LibburnOnSimulatedWriter, ADriveChosenRightAfterItsRecordWasReadIsNotTakenAgain)
{
    // The test moves the time itself, so the limit is met to the millisecond however slowly the
    // machine runs. The clock is in place before Init, whose reading starts the 2000 ms.
    kls::VirtualClock clock;
    kls::ScopedClock scope(clock);
    TCDBurnWrapperLibburn w;
    ASSERT_TRUE(w.Init());
    ASSERT_EQ(w.DeviceCount, 1) << Refused();
    // The counter runs on for the whole program, so only its change from this value means
    // anything.
    const int read = sgshim::SgIoCommands();
    w.SetDeviceIndex(0);
    // At 1999 ms the record still counts as fresh; the one millisecond added further down makes
    // 2000 and brings a new reading.
    clock.advance(1999);
    w.SetDeviceIndex(0);
    // Covers both choices so far, the one at 0 ms and the one at 1999 ms.
    EXPECT_EQ(sgshim::SgIoCommands(), read);
    clock.advance(1);
    w.SetDeviceIndex(0);
    EXPECT_GT(sgshim::SgIoCommands(), read);
    EXPECT_EQ(w.Devices[0].Name, QStringLiteral("KLSVEND SIM-RW 52X"));
}

} // namespace
