// What the track processor hands to and asks of the burner programs: the
// burn command line, speed lines and free-time answers from hand-written
// tables; the disc check against both real burners over simulated writers
// (answer files read and deleted, a list longer than the disc refused, a
// burner without a drive); the CD list written from a session's tracks and
// read back by the burners' own list reader.
#include "trackproc/core/KlsTrackProcessorCDBurn.h"

#include "trackproc/core/KlsCDBurnerLink.h"

#include "cdengine/core/CDBurnListFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "support/TestPaths.h"
#include "support/OwnProcessFolders.h"
#include "support/PreloadedSgWriter.h"
#include "support/TestSupport.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

TEST(CDBurnChoice, CommandLineInItsOrderAndAutomaticSwitchesOnlyForTheRun)
{
    TCDBurnChoice c;
    c.NoPause = c.DiscAtOnce = c.Simulation = c.AutoStart = c.Shutdown = true;
    // No drive, no speed, pressed by hand: no device, no automatic start,
    // no shutdown.
    EXPECT_EQ(CDBurnArguments(c), (QStringList{"-nosplash", "-nopause", "-dao", "-simulation"}));
    c.DriveLine = QStringLiteral("D: KLSVEND SIM-RW 52X");
    c.Speed = 16;
    c.ByRun = true;
    EXPECT_EQ(CDBurnArguments(c), (QStringList{"-nosplash", "-device", "D: KLSVEND SIM-RW 52X", "-nopause", "-dao",
                                               "-simulation", "-speed", "16", "-autostart", "-shutdown"}));
    TCDBurnChoice plain;
    plain.Speed = 0;
    EXPECT_EQ(CDBurnArguments(plain), QStringList{"-nosplash"});
}

TEST(CDBurnChoice, SpeedLinesAndTheSpeedToSelect)
{
    const QStringList lines{"4 x", "8x", "16 X"};
    const struct {
        QString Line;
        int Speed;
    } speeds[] = {{"4 x", 4}, {"8x", 8}, {"16 X", 16}, {" 24x (3600 KB/s)", 24}, {"x", -1}, {"fast", -1}, {"", -1}};
    for (const auto &s : speeds)
        EXPECT_EQ(CDBurnSpeedOfLine(s.Line), s.Speed) << s.Line.toStdString();
    const struct {
        int Wanted, Index;
    } picks[] = {{12, 1}, {16, 2}, {4, 0}, {100, 2}, {2, -1}, {0, -1}, {-1, -1}};
    for (const auto &p : picks)
        EXPECT_EQ(SelectCDBurnSpeedIndex(lines, p.Wanted), p.Index) << p.Wanted;
    EXPECT_EQ(SelectCDBurnSpeedIndex({}, 8), -1);
}

TEST(CDBurnChoice, FreeTimeAnswers)
{
    const struct {
        QString Line;
        int64_t Ms;
    } cases[] = {{"74:59.32", 4499000}, {"00:00.00", 0}, {"80:00", 4800000}, {"120:05.99", 7205000},
                 {"7459", -1},          {"ab:cd.00", -1}, {":30.00", -1},     {"74:", -1},
                 {"", -1},              {"-1:00.00", -1},
                 // Beyond any disc: no time at all rather than one that wrapped round.
                 {"7777777777777777777:00.00", -1}, {"0:7777777777777777777", -1}, {"99999:00.00", 5999940000}};
    for (const auto &c : cases)
        EXPECT_EQ(CDBurnFreeTimeMs(c.Line), c.Ms) << c.Line.toStdString();
}

TEST(CDBurnChoice, ListLengthCountsTheTracksAndTheirGaps)
{
    TTrackProcessorSession s;
    InitTrackProcessorSession(s, TTrackProcessorOptions());
    EXPECT_EQ(TrackProcessorCDListLengthMs(s, 44100, false), 0);
    for (int seconds : {60, 90}) {
        TTrackProcessorTrack t;
        t.Start = 44100;
        t.Stop = t.Start + seconds * 44100 - 1;
        s.Tracks.push_back(t);
    }
    EXPECT_EQ(TrackProcessorCDListLengthMs(s, 44100, false), 150000 + 2 * 2000);
    EXPECT_EQ(TrackProcessorCDListLengthMs(s, 44100, true), 150000 + 2000);
    TTrackProcessorTrack file;
    file.FileName = QStringLiteral("/music/a.wav");
    s.Tracks.push_back(file);
    EXPECT_EQ(TrackProcessorCDListLengthMs(s, 44100, true, [](const QString &) { return int64_t(5000); }),
              155000 + 2000);
}

// Both burner programs, started for real; each test has its own temporary
// and runtime folders, so burners of other suites are not taken for ours.
class CDBurnDiscCheck : public ::testing::Test {
protected:
    void SetUp() override { InitKlsCfg(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/klarisonic")); }
    static int Answers() { return int(QDir(QDir::tempPath()).entryList({QStringLiteral("klsanswer-*")}).size()); }
    klstest::OwnProcessFolders m_folders;
};

TEST_F(CDBurnDiscCheck, BlankDiscsPassAndAListLongerThanTheDiscIsRefused)
{
    klstest::ScopedEnv writers("KLARISONIC_SIMULATED_CD_WRITERS", "cdr74,cdr80");
    const QString drive = QStringLiteral("D: KLSVEND SIM-RW 52X");
    int64_t free = 0;
    // 74 minutes of a blank CD-R: a 60-minute list fits, a 75-minute one not.
    EXPECT_EQ(CheckCDBurnDisc(0, drive, 60 * 60000, &free), TCDBurnDiscCheck::Ok);
    EXPECT_EQ(free, 74 * 60000);
    EXPECT_EQ(CheckCDBurnDisc(0, drive, 75 * 60000, &free), TCDBurnDiscCheck::ListTooLong);
    EXPECT_EQ(CheckCDBurnDisc(0, drive, 74 * 60000, &free), TCDBurnDiscCheck::Ok);
    EXPECT_EQ(CheckCDBurnDisc(0, QString(), 0, &free), TCDBurnDiscCheck::NoDrive);
    EXPECT_EQ(free, -1);
    EXPECT_EQ(Answers(), 0);
}

TEST_F(CDBurnDiscCheck, NoDiscInTheDrive)
{
    klstest::ScopedEnv writers("KLARISONIC_SIMULATED_CD_WRITERS", "none");
    EXPECT_EQ(CheckCDBurnDisc(0, QStringLiteral("D: KLSVEND SIM-RW 52X"), 1000), TCDBurnDiscCheck::NoDisc);
    EXPECT_EQ(Answers(), 0);
}

TEST_F(CDBurnDiscCheck, ABurnerThatDoesNotAnswerGivesNoDiscAfterTheWaitAndTheTextSaysSo)
{
    // No drive at all: the burner leaves the disc answers unwritten.
    klstest::ScopedEnv writers("KLARISONIC_SIMULATED_CD_WRITERS", "");
    EXPECT_EQ(CheckCDBurnDisc(0, QStringLiteral("D: nowhere"), 1000, nullptr, 1500), TCDBurnDiscCheck::NoDisc);
    EXPECT_EQ(Answers(), 0);
    for (const char *key : {"ErrActivateCDBurn", "ErrNoCDBurnDriveSelected", "ErrNoCDBurnDisk", "ErrNoCDBurnDiskEmpty",
                            "ErrNoCDBurnTimeUnknown", "ErrNoCDBurnDiskFull", "ErrCDBurnListTooLong"}) {
        const QString text = TrackProcessorText(QLatin1String(key));
        EXPECT_FALSE(text.isEmpty() || text.startsWith(QLatin1Char('?')) || text == QLatin1String(key)) << key;
    }
}

TEST_F(CDBurnDiscCheck, TheFrontEndAnswersTheSameQuestions)
{
    // The front end over the burning library: its "stdio:" drive is a named
    // pipe of the test's own, a sequential drive whose room the library
    // states as its largest (4 TB less 32 kB) whatever the file system
    // holds; a plain file as the drive would have the file system's free
    // room, which other programs change and a small temporary folder lacks.
    // Wherever the test may mount one, the pipe lies on a file system of
    // 300 MB, less than the 80 minutes asked for.
    klstest::TempFolder dir;
    klstest::FullDiskFolder small(dir.file(QStringLiteral("small")), 300 << 20);
    const QByteArray pipe = QFile::encodeName(dir.file(QStringLiteral("small/drive")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    const QByteArray address = "stdio:" + pipe;
    klstest::ScopedEnv drives("KLARISONIC_BURN_DRIVES", address.constData());
    const auto devices = QueryCDBurner(1, QStringLiteral("devicelist"));
    ASSERT_TRUE(devices.has_value() && devices->size() == 1);
    int64_t free = 0;
    EXPECT_EQ(CheckCDBurnDisc(1, devices->first(), 80 * 60000, &free), TCDBurnDiscCheck::Ok);
    EXPECT_GT(free, 80 * 60000);
    // A list of twice that is too long.
    EXPECT_EQ(CheckCDBurnDisc(1, devices->first(), 2 * free, &free), TCDBurnDiscCheck::ListTooLong);
    EXPECT_EQ(Answers(), 0);
}

TEST_F(CDBurnDiscCheck, TheFrontEndAnswersForTheSimulatedWriterThroughItsLibrary)
{
    // The simulated writer shown to the front end's burning library as a
    // SCSI CD device.
    klstest::TempFolder dir;
    klstest::PreloadedSgWriter writer(dir.file(QStringLiteral("disc")));
    const auto answers = QueryCDBurnerAll(1, {QStringLiteral("devicelist"), QStringLiteral("speedlist")},
                                          {QStringLiteral("-device"), QStringLiteral("KLSVEND SIM-RW 52X")});
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(*answers[0], QStringList{QStringLiteral("KLSVEND SIM-RW 52X")});
    // The writer's speeds of 706 to 5645 kB/s at 176.4 kB/s a unit.
    ASSERT_TRUE(answers[1].has_value());
    EXPECT_EQ(*answers[1], (QStringList{"4 x", "8 x", "16 x", "24 x", "32 x"}));
    int64_t free = 0;
    EXPECT_EQ(CheckCDBurnDisc(1, answers[0]->first(), 60 * 60000, &free), TCDBurnDiscCheck::Ok);
    EXPECT_EQ(free, 74 * 60000);
    EXPECT_EQ(CheckCDBurnDisc(1, answers[0]->first(), 75 * 60000, &free), TCDBurnDiscCheck::ListTooLong);
    EXPECT_EQ(Answers(), 0);
}

TEST(CDBurnListOfSession, TargetFilesWithTitlesFromEitherTagVersion)
{
    klstest::TempFolder dir;
    TTrackProcessorSession s;
    InitTrackProcessorSession(s, TTrackProcessorOptions());
    s.TargetDir = dir.file(QString());
    for (int i = 0; i < 2; ++i) {
        TTrackProcessorTrack t;
        t.Start = i * 44100;
        t.Stop = t.Start + 44099;
        s.Tracks.push_back(t);
    }
    s.Tracks[0].ID3v2->SetTitle(QStringLiteral("Two Title"));
    s.Tracks[0].ID3v1->SetTitle(QStringLiteral("One Title"));
    s.Tracks[0].ID3v1->SetArtist(QStringLiteral("One Artist"));
    s.Tracks[1].ID3v1->SetTitle(QStringLiteral("Only One"));
    const QString list = dir.file(QStringLiteral("list.kcd"));
    ASSERT_TRUE(WriteTrackProcessorCDList(s, TWavFileType::Riff, list, false));
    TCDBurnList read;
    ASSERT_EQ(ReadCDBurnList(list, read), TCDBurnListError::None);
    ASSERT_EQ(read.Tracks.size(), 2);
    EXPECT_EQ(read.Tracks[0].File, TrackTargetFileName(s, 0, TWavFileType::Riff));
    EXPECT_EQ(read.Tracks[1].File, TrackTargetFileName(s, 1, TWavFileType::Riff));
    EXPECT_NE(read.Tracks[0].File, read.Tracks[1].File);
    EXPECT_EQ(read.Tracks[0].Title, "Two Title");
    EXPECT_EQ(read.Tracks[0].Artist, "One Artist");
    EXPECT_EQ(read.Tracks[1].Title, "Only One");

    // Appending the same tracks again: the caller says no to each.
    int asked = 0;
    ASSERT_TRUE(WriteTrackProcessorCDList(s, TWavFileType::Riff, list, true, [&asked](QObject *, const QString &, int &Action) {
        ++asked;
        Action = 7;
    }));
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(ReadCDBurnList(list, read), TCDBurnListError::None);
    EXPECT_EQ(read.Tracks.size(), 2);
}

} // namespace
