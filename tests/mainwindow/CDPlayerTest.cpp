// The audio CD player on a simulated drive whose audio playback follows the
// virtual clock: power on, play, pause, seek, track changes, fast seek, the
// disc going away; the window's panels and buttons; a picture of it.
#include "mainwindow/forms/CDPlayer.h"
#include "mainwindow/forms/KlsCDPlayer.h"
#include "mainwindow/forms/KlsCDPlayerSelect.h"

#include "foundation/forms/controls/VclxButton.h"
#include "platform/cdrom/MciCdAudio.h"
#include "platform/cdrom/SimulatedCdDrive.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QTest>

#include <cstring>

using namespace kls::cdrom;

namespace {

// Sectors of the tracks: 3 min, 2 min, 1 min, 1 min.
const int TrackSectors[] = {13500, 9000, 4500, 4500};

SimDisc SilentDisc()
{
    SimDisc disc;
    for (const int sectors : TrackSectors) {
        SimTrack t;
        t.ByteLength = int64_t(sectors) * RawSectorBytes;
        t.Fill = [](int64_t, uint8_t *Dest, int Count) { std::memset(Dest, 0, size_t(Count)); };
        disc.Tracks.push_back(t);
    }
    return disc;
}

void Tick(QTimer *Timer) { QMetaObject::invokeMethod(Timer, "timeout"); }

class CDPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWavLoadScsiCD::ForgetDrives();
        Drive = std::make_shared<SimulatedCdDrive>("KLSVEND", "SIM-CD");
        Bus.Add("/dev/sr0", Drive);
        Drive->InsertDisc(SilentDisc());
    }
    void TearDown() override { TWavLoadScsiCD::ForgetDrives(); }

    // Player switched on drive 0 and playing, its track changes and stops counted.
    static void Playing(TCDPlayer &Player, int &LastTrack, int &Stops)
    {
        Player.OnTrackChange = [&LastTrack](QObject *, int Trk) { LastTrack = Trk; };
        Player.OnStop = [&Stops](QObject *) { ++Stops; };
        Player.SetDevNr(0);
        Player.SetEnabled(true);
        Player.SetPlay(true);
    }

    kls::VirtualClock Clock;
    kls::ScopedClock ClockScope{Clock};
    SimulatedCdBus Bus;
    ScopedCdBus BusScope{Bus};
    std::shared_ptr<SimulatedCdDrive> Drive;
};

TEST_F(CDPlayerTest, PowerOnReadsTheTableOfContents)
{
    TCDPlayer player;
    player.SetDevNr(0);
    EXPECT_EQ(ReadDefaultCDDrive(), 0);
    player.SetEnabled(true);
    ASSERT_TRUE(player.Enabled());
    EXPECT_EQ(player.TrackCount(), 4);
    EXPECT_EQ(player.TotalLength(), 31500 * 40 / 3);
    // The disc's time code starts at 2 s; track 1 is taken to start 50 ms on.
    EXPECT_EQ(player.TrackStart(1), 2050);
    EXPECT_EQ(player.TrackStart(2), 2050 + 180000);
    EXPECT_EQ(player.TrackLength(3), 60000);
    EXPECT_EQ(player.Track(), 1);
    EXPECT_EQ(player.StatusTimer->interval(), 2000);
    EXPECT_TRUE(player.StatusTimer->isActive());
    player.SetEnabled(false);
    EXPECT_FALSE(player.Enabled());
    EXPECT_EQ(player.TrackCount(), 0);
    EXPECT_EQ(player.Position(), 0);
}

TEST_F(CDPlayerTest, PlaysPausesSeeksAndChangesTracksOnTheClock)
{
    TCDPlayer player;
    int lastTrack = -1, stops = 0;
    Playing(player, lastTrack, stops);
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::Playing);
    EXPECT_EQ(player.StatusTimer->interval(), 900);

    Clock.advance(10000);
    EXPECT_EQ(player.Position(), 12000);
    EXPECT_EQ(player.TrackPosition(), 12000 - 2050);

    player.SetPause(true);
    EXPECT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::Paused);
    Clock.advance(5000);
    EXPECT_EQ(player.Position(), 12000);
    player.SetPause(false);
    Clock.advance(1000);
    EXPECT_EQ(player.Position(), 13000);

    // A track change while playing plays on from the new track's start.
    player.SetTrack(2);
    EXPECT_EQ(lastTrack, 2);
    EXPECT_TRUE(player.Play());
    EXPECT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::Playing);
    EXPECT_NEAR(player.Position(), 182050, 13);
    Clock.advance(2000);
    EXPECT_EQ(player.Track(), 2);
    EXPECT_NEAR(player.TrackPosition(), 2000, 13);

    player.NextTrack();
    EXPECT_EQ(player.Track(), 3);
    Clock.advance(1500);
    player.PrevTrack(); // 1.5 s into track 3: to track 2
    EXPECT_EQ(player.Track(), 2);
    Clock.advance(2500);
    player.PrevTrack(); // 2.5 s into track 2: to its start
    EXPECT_EQ(player.Track(), 2);
    EXPECT_LT(player.TrackPosition(), 20);

    // A seek while playing pauses the drive and resumes it a second later.
    player.SetPosition(310000);
    EXPECT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::None);
    EXPECT_TRUE(player.ResumeTimer->isActive());
    EXPECT_NEAR(player.Position(), 310000, 13);
    EXPECT_EQ(player.Track(), 3);
    Clock.advance(1000);
    Tick(player.ResumeTimer);
    EXPECT_FALSE(player.ResumeTimer->isActive());
    EXPECT_EQ(Drive->AudioState(), SimulatedCdDrive::Audio::Playing);
    Clock.advance(3000);
    EXPECT_NEAR(player.Position(), 313000, 13);

    // Near the end the player stops by itself.
    EXPECT_EQ(stops, 0);
    Clock.advance(player.TotalLength());
    player.Position();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(player.Play());
}

TEST_F(CDPlayerTest, FastSeekSpeedsUpWhileHeld)
{
    TCDPlayer player;
    player.SetDevNr(0);
    player.SetEnabled(true);
    player.SetPosition(60000);
    const int start = player.Position();
    player.StartFastSeek(1);
    EXPECT_NEAR(player.Position(), start + 1000, 13);
    for (int i = 0; i < 10; ++i)
        Tick(player.FastSeekTimer);
    EXPECT_NEAR(player.Position(), start + 1000, 13);
    for (int i = 0; i < 19; ++i) // ticks 11 to 29: 1 s each
        Tick(player.FastSeekTimer);
    EXPECT_NEAR(player.Position(), start + 20000, 13 * 20);
    Tick(player.FastSeekTimer); // tick 30: 5 s
    EXPECT_NEAR(player.Position(), start + 25000, 13 * 21);
    player.StopFastSeek();
    EXPECT_FALSE(player.FastSeekTimer->isActive());
    const int held = player.Position();
    player.StartFastSeek(-1);
    EXPECT_NEAR(player.Position(), held - 1000, 13);
    player.StopFastSeek();
}

TEST_F(CDPlayerTest, ADiscGoingAwayStopsThePlayerAndALaterDiscIsRead)
{
    TCDPlayer player;
    int lastTrack = -1, stops = 0;
    Playing(player, lastTrack, stops);
    Clock.advance(5000);
    Drive->RemoveDisc();
    // The status timer runs every 900 ms while playing.
    ASSERT_EQ(player.StatusTimer->interval(), 900);
    Tick(player.StatusTimer);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(lastTrack, 0);
    EXPECT_FALSE(player.Play());
    EXPECT_TRUE(player.Eject());
    EXPECT_EQ(player.TrackCount(), 0);

    Drive->InsertDisc(SilentDisc());
    Tick(player.StatusTimer);
    EXPECT_EQ(player.TrackCount(), 4);
    EXPECT_EQ(lastTrack, 1);
}

TEST_F(CDPlayerTest, WithoutADiscThePlayerIsOnButCannotPlay)
{
    Drive->RemoveDisc();
    TCDPlayer player;
    player.SetDevNr(0);
    player.SetEnabled(true);
    EXPECT_TRUE(player.Enabled());
    player.SetPlay(true);
    EXPECT_FALSE(player.Play());
    EXPECT_TRUE(player.StatusTimer->isActive());
}

TEST_F(CDPlayerTest, TheWindowFollowsThePlayerAndIsPictured)
{
    TCDPlayerForm form;
    bool enabledReport = false;
    form.OnCDEnabled = [&](QObject *, bool Yes) { enabledReport = Yes; };
    form.ChooseDrive = [](QWidget *, QPoint) { return 0; };
    form.show();
    EXPECT_FALSE(form.BtnPlay->isEnabled());
    EXPECT_EQ(form.TimePanel->text(), QStringLiteral("00:00"));

    form.BtnOnOff->SetDown(true);
    form.BtnOnOffClick();
    EXPECT_TRUE(enabledReport);
    EXPECT_TRUE(form.CDEnabled());
    EXPECT_TRUE(form.CDPlay()); // a switched-on player plays
    EXPECT_TRUE(form.BtnPlay->Down());
    EXPECT_TRUE(form.BtnPlay->isEnabled());
    EXPECT_TRUE(form.BtnEject->isEnabled());

    Clock.advance(65000);
    Tick(form.Player()->StatusTimer);
    EXPECT_EQ(form.TimePanel->text(), QStringLiteral("01:04")); // 67 s on the time code, track 1 from 2.05 s
    EXPECT_EQ(form.TrackPanel->text(), QStringLiteral("1"));
    const QString dir = klstest::artifactsFolder();
    form.resize(300, 70);
    EXPECT_TRUE(form.grab().save(dir + "cdplayer.png"));
    // Every button shows a sign: its caption's characters are in the fonts
    // at hand (a missing one is drawn as an empty box), or it has a picture.
    for (const TVclxCustomButton *b : form.findChildren<TVclxCustomButton *>()) {
        const QString caption = b->Caption();
        EXPECT_TRUE(!caption.isEmpty() || !b->GetGlyph().isNull()) << b->objectName().toStdString();
        for (const char32_t c : caption.toUcs4())
            EXPECT_TRUE(b->fontMetrics().inFontUcs4(c))
                << b->objectName().toStdString() << " U+" << QString::number(c, 16).toStdString();
    }

    // Stop twice while stopped in the middle of track 4: to its start, then to track 1.
    form.BtnStopClick();
    EXPECT_FALSE(form.BtnPlay->Down());
    form.Player()->SetTrack(4);
    form.Player()->SetTrackPosition(30000);
    form.BtnStopClick();
    EXPECT_EQ(form.Player()->Track(), 4);
    EXPECT_EQ(form.Player()->TrackPosition(), 0);
    form.BtnStopClick();
    EXPECT_EQ(form.Player()->Track(), 1);
    // Stopped at the start of track 1: the disc's length and track count.
    EXPECT_EQ(form.TimePanel->text(), FormatMinSec(31500 * 40 / 3 / 60000, 31500 * 40 / 3 / 1000 % 60));
    EXPECT_EQ(form.TrackPanel->text(), QStringLiteral("4"));

    form.BtnEjectClick();
    EXPECT_EQ(Drive->Count(0x1B), 1);
    EXPECT_FALSE(Drive->HasDisc() && form.Player()->TrackCount() > 0);

    form.BtnOnOff->SetDown(false);
    form.BtnOnOffClick();
    EXPECT_FALSE(enabledReport);
    EXPECT_FALSE(form.CDEnabled());
    EXPECT_EQ(form.TrackPanel->text(), QStringLiteral("0"));
}

TEST_F(CDPlayerTest, TheSystemPlayerChoiceLeavesThePlayerOff)
{
    TCDPlayerForm form;
    int started = 0;
    form.ChooseDrive = [](QWidget *, QPoint) { return 100; };
    form.StartSystemPlayer = [&] { return ++started > 0; };
    form.BtnOnOff->SetDown(true);
    form.BtnOnOffClick();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(form.CDEnabled());
    EXPECT_FALSE(form.BtnOnOff->Down());
}

TEST_F(CDPlayerTest, TheDriveChoiceListsEachDrive)
{
    auto second = std::make_shared<SimulatedCdDrive>("OTHER", "WRITER");
    Bus.Add("/dev/sr1", second);
    TCDPlayerSelectForm select;
    ASSERT_EQ(select.DriveListView->count(), 2);
    EXPECT_TRUE(select.DriveListView->item(1)->text().startsWith(QStringLiteral("OTHER WRITER\n")));
    EXPECT_FALSE(select.BtnOk->isEnabled());
    select.DriveListView->setCurrentRow(1);
    EXPECT_TRUE(select.BtnOk->isEnabled());
    EXPECT_EQ(select.Choice(), 1);
    select.BtnMediaPlayer->Click();
    EXPECT_EQ(select.Choice(), TCDPlayerSelectForm::SystemPlayerChoice);
    EXPECT_EQ(select.result(), QDialog::Accepted);
}

// Shown and focused, the drive list offers no drive on its own: OK waits
// for the user's choice.
TEST_F(CDPlayerTest, TheDriveChoiceWaitsForAChoice)
{
    TCDPlayerSelectForm select;
    select.show();
    select.activateWindow();
    select.DriveListView->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return select.DriveListView->hasFocus(); }, 20000));
    QApplication::processEvents();
    EXPECT_FALSE(select.BtnOk->isEnabled());
    select.DriveListView->setCurrentRow(0);
    EXPECT_TRUE(select.BtnOk->isEnabled());
    EXPECT_EQ(select.Choice(), 0);
}

TEST(FormatMinSecTest, TwoDigitsEach)
{
    EXPECT_EQ(FormatMinSec(0, 5), QStringLiteral("00:05"));
    EXPECT_EQ(FormatMinSec(74, 30), QStringLiteral("74:30"));
}

} // namespace
