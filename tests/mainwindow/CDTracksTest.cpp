// Audio CD tracks opened into the main window's slots from a simulated drive,
// and the CD player's drive menu.
#include "MainFormFixture.h"

#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "mainwindow/forms/KlsCDPlayer.h"
#include "platform/cdrom/SimulatedCdDrive.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "mainwindow/core/KlsTransport.h"

#include <QAction>

#include <cstring>

using namespace kls::cdrom;

namespace {

using namespace mainformtest;

// The bytes of each track.
uint8_t Pattern(size_t I) { return uint8_t(I * 7 + I / 4096); }

class CDTracks : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        TWavLoadScsiCD::ForgetDrives();
        Drive = std::make_shared<SimulatedCdDrive>("KLSVEND", "SIM-CD");
        Bus.Add("/dev/sr0", Drive);
        SimDisc disc;
        for (const int sectors : {100, 250}) {
            std::vector<uint8_t> bytes(size_t(sectors) * RawSectorBytes);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = Pattern(i);
            disc.Tracks.push_back(SimTrack::FromBytes(bytes));
        }
        Drive->InsertDisc(disc);
    }
    void TearDown() override
    {
        form.reset();
        TWavLoadScsiCD::ForgetDrives();
        MainFormTest::TearDown();
    }

    SimulatedCdBus Bus;
    ScopedCdBus BusScope{Bus};
    std::shared_ptr<SimulatedCdDrive> Drive;
};

TEST_F(CDTracks, ATrackNameOpensTheDiscIntoTheSlot)
{
    start();
    ASSERT_TRUE(form->OpenFileIntoSlot(QStringLiteral("CD0 Track 2"), true, false, 1.0f));
    const TWav &wav = form->Documents->ActiveWav();
    EXPECT_EQ(wav.FileName, QStringLiteral("CD0 Track 2"));
    EXPECT_EQ(FileTypeNumber(wav.FileType), 1);
    EXPECT_EQ(FileFormatNumber(wav.FileFormat), 1);
    EXPECT_TRUE(wav.Stereo);
    EXPECT_EQ(wav.BitsPerSample, 16);
    EXPECT_EQ(wav.Frequency, 44100);
    EXPECT_EQ(wav.NumSamples, 350 * 588);
    EXPECT_EQ(wav.FileSize, 350 * 588 * 4);
    EXPECT_FALSE(wav.TagsSupported);
    auto *cd = dynamic_cast<TWavLoadScsiCD *>(form->Session->PlayLoader);
    ASSERT_TRUE(cd);
    EXPECT_EQ(cd->GetTrackCount(), 2);
    TStereoFrame f;
    cd->SetPosition(100 * 588);
    cd->ReadSample(f);
    // The first frame of track 2.
    EXPECT_EQ(std::lrint(double(f.Left) * 32768.0), int16_t(uint16_t(Pattern(0) | Pattern(1) << 8)));
    EXPECT_EQ(std::lrint(double(f.Right) * 32768.0), int16_t(uint16_t(Pattern(2) | Pattern(3) << 8)));
}

// Panel 0 names the track under the position and the disc's track count;
// the check timer's second tick keeps it following the position.
TEST_F(CDTracks, TheStatusBarNamesTheTrackUnderThePosition)
{
    start();
    holdTimers();
    form->CDTrackNames[0] = QStringLiteral("Side A");
    form->CDTrackNames[1] = QStringLiteral("Side B");
    ASSERT_TRUE(form->OpenFileIntoSlot(QStringLiteral("CD0 Track 1"), true, false, 1.0f));
    ASSERT_TRUE(form->CurrentCDLoader());
    EXPECT_EQ(form->StatusBar->PanelText(0), QStringLiteral("CD0 Track 1   Side A - 2 tracks"));
    // Track 2 starts at sector 100: frame 58,800, 1333.3 ms in.
    struct {
        qint64 ms;
        const char *name;
    } cases[] = {{1300, "Side A"}, {1340, "Side B"}, {4600, "Side B"}, {0, "Side A"}};
    for (const auto &c : cases) {
        form->Transport->PositionMs = c.ms;
        form->TmrCheckTimer();
        form->TmrCheckTimer();
        EXPECT_EQ(form->StatusBar->PanelText(0), QStringLiteral("CD0 Track 1   %1 - 2 tracks").arg(c.name)) << c.ms;
    }
    // In edit mode the document lives in its store: no CD reader, no track.
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    EXPECT_FALSE(form->CurrentCDLoader());
    EXPECT_TRUE(form->CDTrackText().isEmpty());
}

TEST_F(CDTracks, ADriveThatIsNotReadyGivesTheLoadingError)
{
    start();
    Drive->Faults.NotReady = true;
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(form->OpenFileIntoSlot(QStringLiteral("CD0 1"), true, false, 1.0f));
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked().back().Text, QStringLiteral("CD0 1\n\nThe file cannot be read."));
}

TEST_F(CDTracks, TheDriveMenuSwitchesThePlayer)
{
    start();
    form->FillCDPlayerMenu();
    QAction *first = form->Item(QStringLiteral("MnuToolsCDPlayer1"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->text().contains(QStringLiteral("KLSVEND SIM-CD")));
    EXPECT_FALSE(form->Item(QStringLiteral("MnuToolsCDPlayer2"))->isVisible());
    EXPECT_TRUE(first->isEnabled());

    form->ShowCDPlayer(true);
    ASSERT_TRUE(form->CDPlayerForm);
    first->trigger();
    EXPECT_TRUE(form->CDPlayerForm->CDEnabled());
    EXPECT_TRUE(form->CDPlayerForm->CDPlay());
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::Playing);
    // The checked item switches the player off.
    first->trigger();
    EXPECT_FALSE(form->CDPlayerForm->CDEnabled());
    EXPECT_FALSE(first->isChecked());
    form->ShowCDPlayer(false);
    EXPECT_FALSE(form->CDPlayerForm);
}

// A recording (of the CD, say) starting while the player pauses lets the
// disc play on.
TEST_F(CDTracks, ARecordingResumesAPausedCD)
{
    setIni("Default", "FileType", "0");
    setIni("Flags", "QueryRecord", "0");
    setIni("Recorder", "WaveFormDisplay", "0");
    setIni("Recorder", "EnterFileName", "0");
    start();
    holdTimers();
    form->FillCDPlayerMenu();
    form->ShowCDPlayer(true);
    ASSERT_TRUE(form->CDPlayerForm);
    form->Item(QStringLiteral("MnuToolsCDPlayer1"))->trigger();
    ASSERT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::Playing);
    form->CDPlayerForm->BtnPause->SetDown(true);
    form->CDPlayerForm->BtnPauseClick();
    ASSERT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::Paused);

    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    settle();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::Playing);
    EXPECT_FALSE(form->CDPlayerForm->BtnPause->Down());
    EXPECT_TRUE(form->CDPlayerForm->BtnPlay->Down());
    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    settle();
}

// The menu's last item starts the desktop's own CD player, and leaves the
// built-in one as it was.
TEST_F(CDTracks, TheSystemPlayerItemStartsTheDesktopsPlayer)
{
    int started = 0;
    const auto saved = TMainForm::StartSystemCDPlayer;
    TMainForm::StartSystemCDPlayer = [&started] {
        ++started;
        return true;
    };
    start();
    form->FillCDPlayerMenu();
    QAction *system = form->Item(QStringLiteral("MnuToolsCDPlayerWindows"));
    ASSERT_TRUE(system);
    EXPECT_TRUE(system->isVisible());
    EXPECT_TRUE(system->isEnabled());
    EXPECT_EQ(system->text(), QStringLiteral("&System CD player"));
    const bool playerOn = form->CDPlayerForm && form->CDPlayerForm->CDEnabled();
    system->trigger();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(form->CDPlayerForm && form->CDPlayerForm->CDEnabled(), playerOn);
    TMainForm::StartSystemCDPlayer = saved;
}

} // namespace

namespace {

// Rewind and End on an audio CD step by its tracks (the disc's two tracks
// start at frames 0 and 58,800 and it ends at frame 205,799).
TEST_F(CDTracks, RewindAndEndStepByTheDiscsTracks)
{
    start();
    ASSERT_TRUE(form->OpenFileIntoSlot(QStringLiteral("CD0 Track 1"), true, false, 1.0f));
    const TWav &wav = form->Documents->ActiveWav();
    const int32_t second = 100 * 588, last = 350 * 588 - 1;
    const auto at = [&] { return wav.Position; };
    // Rewind goes back to the last track that starts two seconds before.
    form->Transport->PositionMs = 4000;
    QTest::mouseClick(form->BtnRewind, Qt::LeftButton);
    EXPECT_EQ(at(), second);
    EXPECT_EQ(form->Transport->PositionMs, 1333);
    QTest::mouseClick(form->BtnRewind, Qt::LeftButton);
    EXPECT_EQ(at(), 0) << "within two seconds of its start: the track before";
    // End goes to the next track's start, and behind the last one to the end.
    QTest::mouseClick(form->BtnEndPos, Qt::LeftButton);
    EXPECT_EQ(at(), second);
    QTest::mouseClick(form->BtnEndPos, Qt::LeftButton);
    EXPECT_EQ(at(), last);
    EXPECT_EQ(form->Transport->PositionMs, 4667);
}

} // namespace
