// Playing into a file on the virtual-clock backend: Run > Play into file asks
// for the target through the save dialog and writes the played range into it
// (sox reads it back, sample for sample), locks the loop meanwhile and gives
// it back, and applies to one playback only.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "support/Mp3Tools.h"
#include "wavedata/core/formats/WavOutFile.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/formats/WavSaveDialogData.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QDir>
#include <QFileInfo>

namespace {

using namespace mainformtest;

class PlayFile : public MainFormTest {
protected:
    // A ramp of Frames opened in an editor, its frames First..Last selected.
    void editRamp(int Frames, int32_t First, int32_t Last)
    {
        start();
        holdTimers();
        ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("ramp.wav", RampWav(Frames)), true, false, 1.0f));
        form->BtnEdit->SetDown(true);
        form->BtnEditClick();
        settle();
        ASSERT_TRUE(form->CurrentEditor());
        form->CurrentEditor()->SetSelection(First, Last);
        QDir().mkpath(file("out"));
    }
    void loopOn()
    {
        form->BtnLoop->SetDown(true);
        form->BtnLoopClick();
        settle();
        ASSERT_TRUE(form->BtnLoop->Down());
    }
    // The menu item as the user chooses it.
    void choosePlayFile()
    {
        QAction *item = form->Item(QStringLiteral("MnuRunPlayFile"));
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        settle();
    }
    // The ramp indices of the frames sox reads from File.
    static std::vector<int> soxIndices(const QString &File)
    {
        QByteArray raw;
        EXPECT_TRUE(mp3tools::run("sox", {File, "-t", "raw", "-e", "signed", "-b", "16", "-c", "2", "-"}, &raw));
        return RampIndices(raw);
    }
    bool intoFile() const { return dynamic_cast<TWavOutFile *>(form->Session->Output()) != nullptr; }
};

TEST_F(PlayFile, TheFileHoldsThePlayedRangeOnceAndTheLoopComesBack)
{
    editRamp(100000, 30000, 69999);
    loopOn();
    const QString target = file("out/played.wav");
    dialogs->answerFile(target, sfRiffPcm);
    choosePlayFile();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Save file - Play into file");
    ASSERT_TRUE(form->Session->Playing());
    ASSERT_TRUE(intoFile());
    EXPECT_FALSE(form->BtnLoop->Down()) << "locked off while the file is written";
    form->MnuRunPlayEndlessLoopClick();
    EXPECT_FALSE(form->BtnLoop->Down()) << "the loop item cannot switch it on";
    ASSERT_TRUE(form->PlayFileProgress);
    EXPECT_TRUE(form->PlayFileProgress->isVisible());
    EXPECT_EQ(form->PlayFileProgress->Caption(), "Play into file > " + target);
    const qsizetype played = vb().Played().size();

    // The file does not wait for a clock: the pump writes the range and stops.
    for (int tick = 0; tick < 4 && form->Session->Playing(); ++tick) {
        form->PlayProcTimerTimer();
        settle();
    }
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(intoFile()) << "the sound card is back";
    EXPECT_EQ(vb().Played().size(), played) << "nothing went to the sound card";
    EXPECT_FALSE(form->PlayFileProgress);
    EXPECT_TRUE(form->BtnLoop->Down()) << "the loop is on again";
    EXPECT_FALSE(form->Item(QStringLiteral("MnuRunPlayFile"))->isChecked());
    EXPECT_FALSE(form->Item(QStringLiteral("MnuPopupRunPlayFile"))->isChecked());

    const std::vector<int> got = soxIndices(target);
    ASSERT_EQ(got.size(), 40000u) << "the range, once";
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], 30000 + int(i)) << i;
    EXPECT_EQ(QDir(file("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"played.wav"});

    // The next playback goes to the sound card again.
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_FALSE(intoFile());
    form->StopPlayback();
}

// In player mode the frames come from the file's loader, and the popup
// menu's item does the same as the Run menu's.
TEST_F(PlayFile, PlayerModeWritesTheWholeDocumentFromItsFile)
{
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("ramp.wav", RampWav(30000)), true, false, 1.0f));
    ASSERT_FALSE(form->Session->State.EditMode);
    QDir().mkpath(file("out"));
    const QString target = file("out/whole.wav");
    dialogs->answerFile(target, sfRiffPcm);
    QAction *popup = form->Item(QStringLiteral("MnuPopupRunPlayFile"));
    ASSERT_TRUE(popup && popup->isEnabled());
    popup->trigger();
    settle();
    EXPECT_TRUE(form->Item(QStringLiteral("MnuRunPlayFile"))->isChecked()) << "both marks go together";
    ASSERT_TRUE(intoFile());
    for (int tick = 0; tick < 4 && form->Session->Playing(); ++tick) {
        form->PlayProcTimerTimer();
        settle();
    }
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(popup->isChecked());
    const std::vector<int> got = soxIndices(target);
    ASSERT_EQ(got.size(), 30000u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int(i)) << i;
}

// Without a target nothing plays; the loop stays as it was and the item is
// cleared. Cancel in the progress window stops the playback like Stop: the
// file is finished with what was played so far.
TEST_F(PlayFile, ACancelledChoiceOrProgressWindowEndsIt)
{
    editRamp(50000, 0, 49999);
    loopOn();
    dialogs->answerFile(QString()); // the save dialog cancelled
    choosePlayFile();
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(intoFile());
    EXPECT_TRUE(form->BtnLoop->Down());
    EXPECT_FALSE(form->Item(QStringLiteral("MnuRunPlayFile"))->isChecked());
    EXPECT_FALSE(form->PlayFileProgress);

    // Cancelled before the pump ran: a finished file of no frames takes the
    // old file's place.
    const QString target = file("out/old.wav");
    ASSERT_TRUE(SoxWav(target, {"synth", "1", "sine", "440"}));
    dialogs->answerFile(target, sfRiffPcm);
    choosePlayFile();
    ASSERT_TRUE(intoFile());
    ASSERT_TRUE(form->PlayFileProgress);
    form->PlayFileProgress->BtnCancelClick();
    form->UpdatePositionDisplay();
    settle();
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(intoFile());
    EXPECT_TRUE(form->BtnLoop->Down());
    QByteArray frames;
    ASSERT_TRUE(mp3tools::run("soxi", {"-s", target}, &frames));
    EXPECT_EQ(frames.trimmed(), "0");
    EXPECT_EQ(QDir(file("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"old.wav"});
}

// Into an MP3 through the outside encoder: when the range has played, the
// encoder runs in its own window (here a program that starts its output,
// notes its process id and waits a minute). Its Cancel stops the encoder, the
// failure is said in a box, and the file that was there stays as it was.
TEST_F(PlayFile, TheOutsideEncoderRunsInItsWindowAndItsCancelStopsIt)
{
    editRamp(20000, 0, 19999);
    const QString pidFile = file("encoder.pid");
    const QString encoder = file("slow-encoder");
    ASSERT_TRUE(klstest::writeSlowEncoder(encoder, pidFile));
    form->Cfg.MP3Extern.FileName = encoder;
    const QString target = file("out/song.mp3");
    ASSERT_TRUE(klstest::writeAll(target, "old"));
    dialogs->answerFile(target, sfMP3Extern);
    dialogs->answer(kls::MsgResult::Ok); // the file could not be made
    choosePlayFile();
    ASSERT_TRUE(intoFile());

    // The user waits for the encoder's window, then presses its Cancel.
    qint64 pid = 0;
    bool windowSeen = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (pid == 0)
            pid = klstest::notedPid(pidFile);
        if (pid == 0)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = dynamic_cast<TProgressBarForm *>(w);
            if (!window || window == form->PlayFileProgress || !window->isVisible())
                continue;
            windowSeen = true;
            window->BtnCancelClick();
            user.stop();
        }
    });
    user.start();
    for (int tick = 0; tick < 4 && form->Session->Playing(); ++tick) {
        form->PlayProcTimerTimer();
        settle();
    }
    user.stop();

    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(intoFile());
    ASSERT_GT(pid, 0) << "the encoder never ran";
    EXPECT_TRUE(windowSeen) << "no window while the encoder ran";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) << "the encoder still runs";
    ASSERT_FALSE(dialogs->asked().isEmpty());
    EXPECT_TRUE(dialogs->asked().last().Text.startsWith(KlsGeneralText("ErrorWhileSaving"))) << dialogs->asked().last().Text.toStdString();
    EXPECT_EQ(klstest::readAll(target), QByteArray("old"));
}

} // namespace
