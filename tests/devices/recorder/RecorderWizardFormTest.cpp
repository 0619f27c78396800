// The recorder window: it edits the main window's record in place, stores a
// good base name at once, refuses to start with a bad one, and reports its
// buttons as commands.
#include "RecorderFixture.h"

#include "devices/forms/KlsRecorderWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

using rectest::RecorderTest;

// Stands in for the main window: it owns the record, collects the commands and counts the close
// notices. The form shares the record with the test, so checks on cfg see each edit at once.
class RecorderWindow : public RecorderTest {
protected:
    void SetUp() override
    {
        // The base comes first, because readCfg needs the folders and the configuration it sets
        // up.
        RecorderTest::SetUp();
        cfg = readCfg();
        cfg.FileType = FileTypeFromNumber(1);
        cfg.FileFormat = FileFormatFromNumber(1);
    }
    void TearDown() override
    {
        // The pointer is null when the window has already freed itself, and deleting null does
        // nothing. A window still open goes before the dialogs and plug-ins are taken down.
        delete window.data();
        RecorderTest::TearDown();
    }
    // The window is made with new and has no other owner, since it deletes itself when closed. The
    // callbacks are set before SetCfg and show(), so no early notice is lost.
    TKlsRecorderWizardForm &open()
    {
        window = new TKlsRecorderWizardForm;
        window->OnCommand = [this](QObject *, TKlsRecorderWizardCommand C) { commands.push_back(C); };
        window->OnCloseNotify = [this](QObject *) { ++closed; };
        window->SetCfg(cfg);
        window->show();
        return *window;
    }
    void type(const QString &Text)
    {
        window->edFileName->setText(Text);
        emit window->edFileName->textEdited(Text);
    }

    // Edited in place by the window, so it has to live as long as the window does.
    TCfg cfg;
    // Becomes null by itself when the window is deleted, which is how the tests see that it is
    // gone.
    QPointer<TKlsRecorderWizardForm> window;
    std::vector<TKlsRecorderWizardCommand> commands;
    int closed = 0;
};

TEST_F(RecorderWindow, EditsTheRecordItWasGiven)
{
    cfg.FileType = FileTypeFromNumber(2);
    cfg.FileFormat = FileFormatFromNumber(3);
    TKlsRecorderWizardForm &w = open();
    EXPECT_EQ(w.coboxFileFormat->currentText(), "KLS Audio Compressor");
    EXPECT_FALSE(w.CfgChanged);
    choose(w.coboxFileFormat, "MP3");
    EXPECT_EQ(FileTypeNumber(cfg.FileType), 3);
    EXPECT_EQ(FileFormatNumber(cfg.FileFormat), 85);
    // MP3 has no bit depth to choose, so the list is left without a selection.
    EXPECT_EQ(w.coboxBits->currentIndex(), -1);
    EXPECT_EQ(w.lblTargetFileName->text(), recordings + "Recorder.mp3");
    choose(w.coboxFrequency, "96000 Hz");
    EXPECT_EQ(cfg.Frequency, 96000);
    // The format has to change first: MP3 keeps the bit depth list disabled, and KLS PCM makes "24
    // Bit" a valid choice again.
    choose(w.coboxFileFormat, "KLS PCM");
    choose(w.coboxBits, "24 Bit");
    EXPECT_EQ(cfg.Bits, 24);
    w.cbQueryOverwrite->click();
    // readCfg() still gives the old value from the ini, so the edit is in the shared record but
    // has not been written.
    EXPECT_EQ(cfg.QueryOverwrite, !readCfg().QueryOverwrite);
    EXPECT_TRUE(w.CfgChanged);
    // CD quality: 44.1 kHz, 16 bit, stereo as WAV.
    w.BtnCDROM->Click();
    // The steps before left 96000 Hz, 24 bit and type 2, so the button has to change each of
    // these.
    EXPECT_EQ(cfg.Frequency, 44100);
    EXPECT_EQ(cfg.Bits, 16);
    EXPECT_TRUE(cfg.Stereo);
    EXPECT_EQ(FileTypeNumber(cfg.FileType), 1);
    EXPECT_EQ(w.coboxFileFormat->currentText(), "WAV RIFF PCM");
    EXPECT_EQ(w.coboxBits->currentText(), "16 Bit");
}

// The type number of a plug-in depends on which plug-ins are installed, so a stored number can go
// stale. The extension "flac" decides: opening the window turns the stale 12 into 8.
TEST_F(RecorderWindow, APlugInIsFoundByItsExtension)
{
    cfg.FileType = FileTypeFromNumber(12); // the code it had when more plug-ins were installed
    cfg.AudioPluginExtension = "flac";
    TKlsRecorderWizardForm &w = open();
    EXPECT_EQ(w.coboxFileFormat->currentText(), "FLAC audio");
    EXPECT_EQ(FileTypeNumber(cfg.FileType), 8);
    EXPECT_EQ(FileFormatNumber(cfg.FileFormat), 1);
    // Set without a user's edit, because the corrected number differs from the stored one and
    // needs saving.
    EXPECT_TRUE(w.CfgChanged);
    EXPECT_EQ(w.lblTargetFileName->text(), recordings + "Recorder.flac");
}

// A name passes the check on one of two ways, the timer's tick or a start. A good one is stored on
// either, a bad one is kept out of the ini and holds back the start command.
TEST_F(RecorderWindow, AGoodNameIsStoredAtOnceABadOneBlocksTheStart)
{
    TKlsRecorderWizardForm &w = open();
    type("Tape 1 side A");
    EXPECT_TRUE(w.FileNameChangedTimer->isActive());
    EXPECT_EQ(ReadRecorderFileName(), "Recorder") << "not before the timer's tick";
    // Calls the tick directly instead of waiting for it.
    w.FileNameChangedTimerTimer();
    EXPECT_EQ(ReadRecorderFileName(), "Tape 1 side A");

    // A start runs the pending check first.
    type("Tape: 2");
    dialogs->answer(kls::MsgResult::Ok);
    w.BtnStartClick();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked()[0].Text.startsWith("The file name is not valid"));
    EXPECT_EQ(dialogs->asked()[0].Caption, "Recorder");
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(ReadRecorderFileName(), "Tape 1 side A") << "a bad name is not stored";

    type("");
    dialogs->answer(kls::MsgResult::Ok);
    w.BtnStartClick();
    // asked() also keeps the question from the first refusal, so the newest one is read from the
    // end.
    EXPECT_EQ(dialogs->asked().last().Text, "Please enter a file name.");
    EXPECT_TRUE(commands.empty());

    type("Tape 2");
    w.BtnStartClick();
    // One single command proves that the two refused starts before sent nothing.
    EXPECT_EQ(commands, std::vector<TKlsRecorderWizardCommand>{rwzStart});
    // No tick ran in between, so the start itself stored the name.
    EXPECT_EQ(ReadRecorderFileName(), "Tape 2");
}

// The window only reports what was clicked. Its state changes when the main window calls
// ShowRecording, ShowPaused or ShowStopped, which the test does here in its place.
TEST_F(RecorderWindow, ButtonsAreCommandsAndTheMainWindowSetsTheState)
{
    TKlsRecorderWizardForm &w = open();
    // The picture works as a switch: it asks for a start while stopped, and for a stop during a
    // recording.
    w.RecorderImageClick();
    w.ShowRecording();
    EXPECT_FALSE(w.BtnStart->isEnabled());
    for (QWidget *c : std::initializer_list<QWidget *>{w.coboxFrequency, w.coboxBits, w.coboxStereo, w.coboxTarget,
                                                       w.coboxFileFormat, w.edFileName, w.BtnLevel, w.BtnCDROM,
                                                       w.cbLiveWaveDisplay, w.cbQueryOverwrite})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(w.BtnStop->isEnabled());
    EXPECT_TRUE(w.BtnMixer->isEnabled());
    w.BtnPause->Click();
    w.ShowPaused();
    EXPECT_TRUE(w.BtnStart->isEnabled());
    EXPECT_EQ(w.BtnStart->Caption(), "&Resume");
    // A pause is still a recording, so its settings stay locked until ShowStopped.
    EXPECT_FALSE(w.coboxFrequency->isEnabled());
    w.BtnMixer->Click();
    w.BtnStart->Click();
    w.ShowRecording();
    w.RecorderImageClick(); // the picture stops while recording
    w.ShowStopped();
    EXPECT_EQ(w.BtnStart->Caption(), "&Start");
    EXPECT_TRUE(w.coboxFrequency->isEnabled());
    w.BtnLevel->Click();
    w.BtnExtendedSettings->Click();
    // In order: picture, Pause, Mixer, Start while it reads Resume, picture, Level, extended
    // settings. Resuming sends rwzStart too, so the main window has to know by itself that it is
    // paused.
    EXPECT_EQ(commands, (std::vector<TKlsRecorderWizardCommand>{rwzStart, rwzPause, rwzMixer, rwzStart, rwzStop,
                                                                rwzLevel, rwzExtended}));
    // 61999 ms are 61 full seconds. The rest is cut off and not rounded, which gives 01:01 and not
    // 01:02.
    w.ShowTime(61999);
    EXPECT_EQ(w.TimeLabel->text(), "01:01");
    // A marker in the label shows whether it is written again. 61500 ms lie in second 61 as well,
    // so the marker must survive.
    w.TimeLabel->setText("x");
    w.ShowTime(61500);
    EXPECT_EQ(w.TimeLabel->text(), "x") << "the same second is not written again";
}

TEST_F(RecorderWindow, EscapeInAnyControlClosesIt)
{
    for (const char *control : {"edFileName", "coboxTarget", "BtnStart"}) {
        SCOPED_TRACE(control);
        // The counter belongs to the fixture and would otherwise carry over from the control
        // before.
        closed = 0;
        TKlsRecorderWizardForm &w = open();
        QWidget *target = w.findChild<QWidget *>(control);
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(closed, 1);
        QTest::qWait(1);
        // The window deletes itself through a posted event. Sending it here makes sure that it is
        // gone before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "the window frees itself";
    }
}

TEST_F(RecorderWindow, PicturesInEnglishAndGerman)
{
    for (int language : {1, 0}) {
        SetProgramLanguage(language);
        TKlsRecorderWizardForm &w = open();
        // 83000 ms show as 01:23.
        w.ShowTime(83000);
        QTest::qWait(20);
        EXPECT_TRUE(w.grab().save(klstest::artifactsFolder()
                                  + (language ? "recorder-window-en.png" : "recorder-window-de.png")));
        for (TVclxButton *b : {w.BtnStart, w.BtnPause, w.BtnStop, w.BtnLevel, w.BtnMixer})
            EXPECT_LE(b->sizeHint().width(), b->width()) << b->Caption().toStdString();
        // open() overwrites the pointer, so the window of the first language has to go before the
        // next one is made.
        delete window.data();
    }
}

} // namespace
