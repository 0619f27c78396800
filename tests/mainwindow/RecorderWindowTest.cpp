// The recorder window and the start dialog in the main window, on the
// virtual-clock capture backend: where the windows go, what their commands
// do, and that a cancelled start dialog changes nothing.
#include "ControlTestSupport.h"
#include "MainFormFixture.h"
#include "RecordPattern.h"

#include "devices/forms/KlsRecorderStart.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "wavedata/core/formats/WavSaveDialogData.h"
#include "mainwindow/forms/KlsRecordMonitor.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavSubEditor.h"
#include "wavedata/core/store/WavTmp.h"
#include "platform/core/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QCheckBox>
#include <QTest>

namespace {

using namespace mainformtest;

class RecorderWindow : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        setIni("Default", "FileType", "0");
        setIni("Flags", "QueryRecord", "0");
        setIni("Flags", "QueryOverwrite", "0");
        setIni("Recorder", "WaveFormDisplay", "0");
        setIni("Path", "Recorder", folder.path());
        setIni("Audio", "TimeGrid", "75");
        vb().SetInputGenerator(recordtest::PatternGenerator(2));
    }
    TMainForm &startShown()
    {
        start();
        holdTimers();
        form->resize(1000, 700);
        form->show();
        settle();
        return *form;
    }
    TWav &wav() { return form->Documents->ActiveWav(); }
    static void choose(QComboBox *Box, const QString &Text)
    {
        const int i = Box->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Box->setCurrentIndex(i);
        emit Box->activated(i);
    }
    static void type(QLineEdit *Edit, const QString &Text)
    {
        Edit->setText(Text);
        emit Edit->textEdited(Text);
    }
};

TEST_F(RecorderWindow, ACancelledStartDialogLeavesEverythingAsItWas)
{
    setIni("Recorder", "EnterFileName", "1");
    startShown();
    const QByteArray before = klstest::readAll(CfgIniFileName());
    bool shown = false;
    ctltest::whenModalShows<TKlsRecorderStartForm>([&](TKlsRecorderStartForm *d) {
        shown = true;
        choose(d->coboxTarget, d->coboxTarget->itemText(TKlsRecorderSettingsForm::TargetFile));
        choose(d->coboxFrequency, "22050 Hz");
        type(d->edFileName, "Other");
        d->BtnCancel->Click();
    });
    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    settle();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form->BtnRecord->Down());
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->Session->State.NewFileMode) << "no document was made";
    EXPECT_EQ(form->Cfg.Frequency, 44100);
    EXPECT_EQ(FileTypeNumber(form->Cfg.FileType), 0);
    EXPECT_EQ(ReadRecorderFileName(), "Recorder");
    EXPECT_EQ(klstest::readAll(CfgIniFileName()), before);
}

// Recording into a file leaves edit mode and makes the new document before
// the start dialog: a cancelled dialog finds the editors already closed.
TEST_F(RecorderWindow, IntoAFileTheEditorsCloseBeforeTheStartDialog)
{
    setIni("Recorder", "EnterFileName", "1");
    setIni("Default", "FileType", "1");
    startShown();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(44100)), true, false, 1.0f));
    QTest::mouseClick(form->BtnEdit, Qt::LeftButton);
    settle();
    ASSERT_TRUE(form->Session->State.EditMode);
    ASSERT_NE(form->CurrentEditor(), nullptr);
    bool shown = false, editorsAtDialog = true;
    ctltest::whenModalShows<TKlsRecorderStartForm>([&](TKlsRecorderStartForm *d) {
        shown = true;
        editorsAtDialog = form->HasEditors();
        d->BtnCancel->Click();
    });
    QTest::mouseClick(form->BtnRecord, Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(editorsAtDialog);
    EXPECT_FALSE(form->BtnRecord->Down());
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->Session->State.EditMode);
    EXPECT_TRUE(form->MdiArea->subWindowList().isEmpty());
}

// The dialog turns a recording into memory into one into a file: it goes
// into that file, not into the editor's document that New opened.
TEST_F(RecorderWindow, TheRunMenuAsksEvenWhenTheSettingsDoNot)
{
    setIni("Flags", "NewOpenEditor", "1");
    startShown();
    ctltest::whenModalShows<TKlsRecorderStartForm>([&](TKlsRecorderStartForm *d) {
        EXPECT_FALSE(d->cbShowDialog->isChecked());
        choose(d->coboxTarget, d->coboxTarget->itemText(TKlsRecorderSettingsForm::TargetFile));
        type(d->edFileName, "take");
        d->BtnStart->Click();
    });
    form->MnuRunRecordClick();
    settle();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_EQ(wav().FileName, file("take.wav")) << "straight into the file named in the dialog";
    EXPECT_EQ(ini("Default", "FileType"), "1");
    EXPECT_EQ(ini("Recorder", "FileName"), "take");
    record(1000);
    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    settle();
    const std::vector<int64_t> got = recordtest::SoxFrameIndices(file("take.wav"));
    ASSERT_GT(got.size(), 44100u - 1200);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int64_t(i)) << i;
}

// Closing the recorder window cascades the document windows only when
// editors exist: a display shown as a document window keeps its place.
TEST_F(RecorderWindow, ClosingItLeavesADisplayWindowWhereItIs)
{
    setIni("Flags", "ToolWindows", "2");
    startShown();
    form->Displays->Open(*form->Displays->Find(QStringLiteral("FFT")));
    settle();
    ASSERT_EQ(form->MdiArea->subWindowList().size(), 1);
    QMdiSubWindow *display = form->MdiArea->subWindowList().first();
    display->move(37, 41);
    form->MnuFileRecorderClick();
    settle();
    ASSERT_NE(form->RecorderWindow, nullptr);
    form->RecorderWindow->close();
    settle();
    EXPECT_EQ(form->RecorderWindow, nullptr);
    EXPECT_EQ(display->pos(), QPoint(37, 41));
    form->Displays->CloseAll();
    settle();
}

TEST_F(RecorderWindow, OpensCentredAndDrivesTheRecording)
{
    startShown();
    form->MnuFileRecorderClick();
    settle();
    TKlsRecorderWizardForm *w = form->RecorderWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    const QRect client(form->MdiArea->mapToGlobal(QPoint(0, 0)), form->MdiArea->size());
    EXPECT_EQ(w->frameGeometry().top(), client.top() + 8);
    // Centred over the documents, unless that would leave the work area.
    const QRect work = form->screen()->availableGeometry();
    EXPECT_NEAR(w->frameGeometry().center().x(),
                std::min(client.center().x(), work.right() - w->frameGeometry().width() / 2), 2);
    EXPECT_LE(w->frameGeometry().right(), work.right());
    // The Run menu and the record popup hold the same command.
    for (const char *item : {"MnuFileRecorder", "MnuRunRecorder", "MnuPopupRecorder"})
        EXPECT_NE(form->findChild<QAction *>(item), nullptr) << item;

    w->BtnStart->Click();
    settle();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_FALSE(w->BtnStart->isEnabled());
    EXPECT_TRUE(w->RecorderImage->Stops());
    record(1500);
    EXPECT_EQ(w->TimeLabel->text(), "00:01");
    w->BtnPause->Click();
    EXPECT_TRUE(form->BtnPause->Down());
    EXPECT_EQ(w->BtnStart->Caption(), "&Resume");
    // A window opened again during the pause shows the pause.
    w->close();
    settle();
    EXPECT_EQ(form->RecorderWindow, nullptr);
    EXPECT_TRUE(form->IsRecording()) << "closing the window leaves the recording alone";
    form->ShowRecorderWindow();
    w = form->RecorderWindow;
    EXPECT_TRUE(w->BtnStart->isEnabled());
    EXPECT_EQ(w->BtnStart->Caption(), "&Resume");
    EXPECT_FALSE(w->coboxFrequency->isEnabled());
    w->BtnStart->Click(); // resumes
    EXPECT_FALSE(form->BtnPause->Down());
    EXPECT_TRUE(form->IsRecording());
    EXPECT_FALSE(w->BtnStart->isEnabled());
    record(500);
    w->BtnStop->Click();
    settle();
    EXPECT_FALSE(form->IsRecording());
    EXPECT_TRUE(w->BtnStart->isEnabled());
    EXPECT_EQ(w->BtnStart->Caption(), "&Start");
    EXPECT_GT(wav().NumSamples, 44100);
    EXPECT_TRUE(wav().Modified) << "into a new document";
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.wav"}).isEmpty());
}

// A source whose new streams get their first audio 1.5 s late (a sound
// server's monitor does so): a take started from the recorder window holds
// what came in from the moment of Start until Stop, frame by frame.
TEST_F(RecorderWindow, ATakeHoldsWhatCameInFromTheMomentOfStart)
{
    setIni("Default", "FileType", "1");
    vb().SetInputFreeRunning(true);
    vb().SetInputStartDelay(1500);
    startShown();
    form->ShowRecorderWindow();
    TKlsRecorderWizardForm *w = form->RecorderWindow;
    ASSERT_NE(w, nullptr);
    record(3000); // the user looks at the window
    EXPECT_FALSE(form->IsRecording()) << "nothing records before Start";
    const int64_t startFrame = vb().TimeMs() * 44100 / 1000;
    w->BtnStart->Click();
    settle();
    ASSERT_TRUE(form->IsRecording());
    record(1000);
    EXPECT_EQ(w->TimeLabel->text(), "00:01") << "the time counts from Start";
    record(9000);
    const int64_t stopFrame = vb().TimeMs() * 44100 / 1000;
    w->BtnStop->Click();
    settle();
    ASSERT_FALSE(form->IsRecording());

    const std::vector<int64_t> got = recordtest::SoxFrameIndices(file("Recorder.wav"));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], startFrame) << "what came in at Start is the take's first frame";
    // Stop ends the take on the time grid (588 frames at 75 steps a second).
    EXPECT_NEAR(double(got.size()), double(stopFrame - startFrame), 588.0);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], got[0] + int64_t(i)) << i;
}

// "Show the waveform while recording" with a recording straight into a file:
// a window over the documents shows the wave as it comes in (the minimum and
// maximum of every 50 frames), and goes when the recording stops.
TEST_F(RecorderWindow, ARecordingIntoAFileShowsItsWave)
{
    setIni("Default", "FileType", "1");
    setIni("Recorder", "WaveFormDisplay", "1");
    // A square wave, left at half scale, right at a quarter.
    vb().SetInputGenerator([](uint8_t *Dest, int Bytes, int64_t Offset) {
        for (int i = 0; i < Bytes; ++i) {
            const int64_t at = Offset + i, frame = at / 4;
            const int16_t peak = (at / 2) % 2 == 0 ? 16384 : 8192;
            const int16_t v = (frame / 22) % 2 ? peak : int16_t(-peak);
            Dest[i] = uint8_t(at % 2 == 0 ? uint16_t(v) & 0xFF : uint16_t(v) >> 8);
        }
    });
    startShown();
    form->ShowRecorderWindow();
    form->RecorderWindow->BtnStart->Click();
    settle();
    ASSERT_TRUE(form->IsRecording());
    ASSERT_TRUE(form->RecordMonitor);
    QWidget *window = form->RecordMonitor->Window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    TWavSubEditor *view = form->RecordMonitor->View();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Started(); }, 5000));
    record(3000);

    // The monitor holds two frames for every 50 recorded: the extremes.
    const int64_t written = form->RecordMonitor->Written();
    EXPECT_NEAR(double(written), 3.0 * 44100 / 25, 2.0 * 512 / 25 + 2);
    std::vector<TStereoFrame> frames(static_cast<size_t>(written));
    view->Wav()->ReadFrames(0, int(written), frames.data());
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        ASSERT_NEAR(frames[i].Left, -0.5, 1e-3) << i;
        ASSERT_NEAR(frames[i + 1].Left, 0.5, 1e-3) << i;
        ASSERT_NEAR(frames[i].Right, -0.25, 1e-3) << i;
        ASSERT_NEAR(frames[i + 1].Right, 0.25, 1e-3) << i;
    }

    // Drawn: the recorded seconds at the view's left carry the wave, the
    // 25 s ahead of the end carry none.
    QTest::qWait(600); // the view's repaint interval
    record(200);
    settle();
    EXPECT_TRUE(window->grab().save(klstest::artifactsFolder() + "recorder-file-wave.png"));
    const QImage pane = view->LPaintBox->grab().toImage();
    ASSERT_GT(pane.width(), 100);
    const QRgb fill = view->Colors().LeftFillColor.rgb();
    // The view runs from 0 to 28 s (3 s recorded, 25 s ahead).
    const double perSecond = pane.width() / (double(view->NumSamples()) / form->RecordMonitor->Rate());
    int drawn = 0, ahead = 0;
    for (int x = 0; x < pane.width(); ++x) {
        bool any = false;
        for (int y = 0; y < pane.height() && !any; ++y)
            any = pane.pixel(x, y) == fill;
        if (x < int(2.5 * perSecond))
            drawn += any;
        else if (x > int(4 * perSecond))
            ahead += any;
    }
    EXPECT_GE(drawn, int(2.5 * perSecond) - 4);
    EXPECT_EQ(ahead, 0);

    form->RecorderWindow->BtnStop->Click();
    settle();
    EXPECT_FALSE(form->RecordMonitor) << "the window goes with the recording";
}

// A station that drops while it is recorded into a file: loud for 45 s,
// then ±1 LSB. Long after the drop (the window keeps only the stretch it
// shows, so what it holds has moved down meanwhile) the wave drawn after the
// drop is as flat as the file, and nothing stands ahead of its end: no loud
// blocks.
TEST_F(RecorderWindow, AfterADropTheWaveShowsTheQuietTheFileHolds)
{
    setIni("Default", "FileType", "1");
    setIni("Recorder", "WaveFormDisplay", "1");
    constexpr int64_t DropFrame = 45 * 44100;
    vb().SetInputGenerator([](uint8_t *Dest, int Bytes, int64_t Offset) {
        for (int i = 0; i < Bytes; ++i) {
            const int64_t at = Offset + i, frame = at / 4;
            const int16_t v = frame < DropFrame ? ((frame / 22) % 2 ? 16384 : -16384) : (frame % 2 ? 1 : -1);
            Dest[i] = uint8_t(at % 2 == 0 ? uint16_t(v) & 0xFF : uint16_t(v) >> 8);
        }
    });
    startShown();
    form->ShowRecorderWindow();
    form->RecorderWindow->BtnStart->Click();
    settle();
    ASSERT_TRUE(form->IsRecording());
    ASSERT_TRUE(form->RecordMonitor);
    TWavSubEditor *view = form->RecordMonitor->View();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Started(); }, 5000));
    for (int second = 0; second < 80; ++second)
        record(1000);
    QTest::qWait(600); // the view's repaint interval
    record(200);
    settle();
    const QImage pane = view->LPaintBox->grab().toImage();
    EXPECT_TRUE(pane.save(klstest::artifactsFolder() + "recorder-file-wave-drop.png"));
    ASSERT_GT(pane.width(), 100);
    const QRgb fill = view->Colors().LeftFillColor.rgb();
    // Where the recording's seconds lie in the pane.
    const double rate = form->RecordMonitor->Rate();
    const double firstSecond = (double(form->RecordMonitor->Base()) + view->GetViewStart()) / rate;
    const double perSecond = pane.width() / (double(view->GetViewStop() - view->GetViewStart() + 1) / rate);
    const double recorded = double(form->RecordMonitor->Written()) / rate;
    ASSERT_GT(recorded, 70.0);
    ASSERT_GT(firstSecond, 46.0) << "the pane shows only what came after the drop";
    // A ±1 LSB wave is drawn on the centre line, at most a pixel or two
    // tall; the seconds ahead of the end hold nothing yet.
    QStringList loud;
    for (int x = 0; x < pane.width(); ++x) {
        int tall = 0;
        for (int y = 0; y < pane.height(); ++y)
            tall += pane.pixel(x, y) == fill;
        if (tall > 3)
            loud << QString("%1 s: %2 px").arg(firstSecond + x / perSecond, 0, 'f', 1).arg(tall);
    }
    EXPECT_TRUE(loud.isEmpty()) << loud.size() << " loud columns, " << loud.mid(0, 10).join(", ").toStdString();
    form->RecorderWindow->BtnStop->Click();
    settle();
}

TEST_F(RecorderWindow, ChangedSettingsAreWrittenWhenItCloses)
{
    startShown();
    form->ShowRecorderWindow();
    TKlsRecorderWizardForm *w = form->RecorderWindow;
    choose(w->coboxTarget, w->coboxTarget->itemText(TKlsRecorderSettingsForm::TargetFile));
    choose(w->coboxFileFormat, "KLS PCM");
    EXPECT_EQ(FileTypeNumber(form->Cfg.FileType), 2) << "the window edits the main window's record";
    EXPECT_EQ(ini("Default", "FileType"), "0") << "not written yet";
    w->BtnLevel->Click();
    EXPECT_TRUE(form->BtnRecordLevel->Down()) << "level monitoring runs";
    EXPECT_EQ(ini("Default", "FileType"), "2") << "pending settings are saved first";
    choose(w->coboxFrequency, "48000 Hz");
    w->close();
    settle();
    EXPECT_EQ(ini("Default", "Frequency"), "48000");
    EXPECT_FALSE(form->BtnRecordLevel->Down()) << "closing stops the monitoring";
}

TEST_F(RecorderWindow, TheMixerOpensBelowTheWindow)
{
    startShown();
    std::vector<std::array<int, 4>> asked;
    form->ShowRecorderMixer = [&](int X, int Page, int Y, bool LevelWizard) {
        asked.push_back({X, Page, Y, LevelWizard ? 1 : 0});
    };
    form->ShowRecorderWindow();
    TKlsRecorderWizardForm *w = form->RecorderWindow;
    w->BtnMixer->Click();
    w->BtnLevel->Click();
    w->BtnMixer->Click();
    w->BtnStart->Click();
    w->BtnMixer->Click();
    const QRect r = w->frameGeometry();
    const int below = r.top() + r.height() + 8;
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], (std::array<int, 4>{r.left(), 1, below, 1})) << "the wizard page while idle";
    EXPECT_EQ(asked[1], (std::array<int, 4>{r.left(), 2, below, 1})) << "the record page while monitoring";
    EXPECT_EQ(asked[2], (std::array<int, 4>{r.left(), 2, below, 0})) << "no level wizard while recording";
    form->StopAll();
}

TEST_F(RecorderWindow, AWindowBelowGoesAboveWhenThereIsMoreRoom)
{
    startShown();
    form->ShowRecorderWindow();
    TKlsRecorderWizardForm *w = form->RecorderWindow;
    const QRect client(form->MdiArea->viewport()->mapToGlobal(QPoint(0, 0)), form->MdiArea->viewport()->size());
    auto *spectrum = form->MdiArea->addSubWindow(new QWidget);
    spectrum->show();
    // At the bottom of the document area: the window goes above it.
    w->move(w->x(), client.top() + client.height() - w->frameGeometry().height() - 10);
    settle();
    form->PlaceFFTBelowRecorder(spectrum);
    const QRect r = w->frameGeometry();
    EXPECT_EQ(spectrum->geometry().top(), 0);
    EXPECT_EQ(spectrum->geometry().width(), client.width() - 4);
    EXPECT_EQ(spectrum->geometry().height(), std::max(r.top() - client.top() - 5, 130) - 4);
    EXPECT_GE(spectrum->geometry().height(), 126);
    // At the top: below it, at least 130 high.
    w->move(w->x(), client.top() + 8);
    settle();
    form->PlaceFFTBelowRecorder(spectrum);
    const QRect r2 = w->frameGeometry();
    EXPECT_EQ(spectrum->geometry().top(), r2.top() + r2.height() + 5 - client.top());
    EXPECT_EQ(spectrum->geometry().height(), client.top() + client.height() - (r2.top() + r2.height()) - 5 - 4);
}

// With the recorder window open, a spectrum window shown as a document
// window goes below it, also when the 3-D spectrum opens; the keys stay with
// the recorder window.
TEST_F(RecorderWindow, ASpectrumOpenedWithTheRecorderGoesBelowIt)
{
    setIni("Flags", "ToolWindows", "2");
    setIni("Flags", "SaveMDIPositions", "0");
    startShown();
    form->ShowRecorderWindow();
    settle();
    TKlsRecorderWizardForm *w = form->RecorderWindow;
    ASSERT_TRUE(w);
    const QRect client(form->MdiArea->viewport()->mapToGlobal(QPoint(0, 0)), form->MdiArea->viewport()->size());
    w->move(w->x(), client.top() + 8);
    settle();
    const QRect r = w->frameGeometry();
    const QRect below(0, r.top() + r.height() + 5 - client.top(), client.width() - 4,
                      client.top() + client.height() - (r.top() + r.height()) - 5 - 4);

    // The user works in the main window meanwhile.
    form->activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), form.get());
    form->Displays->Open(*form->Displays->Find(QStringLiteral("FFT")));
    settle();
    QWidget *spectrum = form->Displays->Window(QStringLiteral("FFT"));
    ASSERT_TRUE(spectrum);
    auto *frame = qobject_cast<QMdiSubWindow *>(spectrum->parentWidget());
    ASSERT_TRUE(frame) << "a document window";
    EXPECT_EQ(frame->geometry(), below);
    EXPECT_EQ(QApplication::activeWindow(), w) << "the keys go back to the recorder window";

    frame->setGeometry(10, 10, 200, 120);
    form->activateWindow();
    settle();
    form->Displays->Open(*form->Displays->Find(QStringLiteral("FFT3D")));
    settle();
    EXPECT_EQ(frame->geometry(), below) << "placed again when the 3-D spectrum opens";
    EXPECT_EQ(QApplication::activeWindow(), w);
    // And when the recorder window's Level command starts monitoring.
    frame->setGeometry(10, 10, 200, 120);
    form->RecorderWindowCommand(w, rwzLevel);
    settle();
    EXPECT_TRUE(form->BtnRecordLevel->Down());
    EXPECT_EQ(frame->geometry(), below) << "placed again when monitoring starts from the recorder";
    form->RecorderWindowCommand(w, rwzLevel); // a second Level changes nothing
    form->StopLevelMonitoring();
    settle();
    // The document area with the recorder window painted where it stands.
    QImage picture = form->grab().toImage();
    QPainter p(&picture);
    p.drawPixmap(form->mapFromGlobal(w->geometry().topLeft()), w->grab());
    p.end();
    EXPECT_TRUE(picture.save(klstest::artifactsFolder() + "main-spectrum-below-recorder.png"));
}

TEST_F(RecorderWindow, AnEditorThatStaysOpenKeepsTheRecordButtonUp)
{
    setIni("Default", "FileType", "1");
    startShown();
    // A modified document in edit mode, whose save question is cancelled.
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    ASSERT_NE(form->CurrentEditor(), nullptr);
    wav().Modified = true;
    dialogs->answer(kls::MsgResult::Cancel);
    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    settle();
    EXPECT_NE(form->CurrentEditor(), nullptr);
    EXPECT_FALSE(form->BtnRecord->Down());
    EXPECT_FALSE(form->IsRecording());
}

// Run > Record into a file with an unmodified document open in its editor:
// the editor closes before the start dialog asks, and a cancelled dialog
// does not bring it back.
TEST_F(RecorderWindow, ACancelledRunRecordFindsTheUnmodifiedEditorClosed)
{
    setIni("Default", "FileType", "1");
    const QString take = file("open.wav");
    ASSERT_TRUE(SoxWav(take, {"1", "sine", "440"}));
    start({"-E", take});
    holdTimers();
    form->show();
    settle();
    ASSERT_NE(form->CurrentEditor(), nullptr);
    ASSERT_FALSE(wav().Modified);
    bool shown = false;
    ctltest::whenModalShows<TKlsRecorderStartForm>([&](TKlsRecorderStartForm *d) {
        shown = true;
        EXPECT_EQ(form->CurrentEditor(), nullptr) << "closed before the dialog asks";
        d->BtnCancel->Click();
    });
    form->MnuRunRecordClick();
    settle();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form->IsRecording());
    EXPECT_EQ(form->CurrentEditor(), nullptr);
    form->UpdateControls(true);
    EXPECT_FALSE(form->Item(QStringLiteral("MnuWindowCascade"))->isEnabled());
}

// The recorder stays above the main window's windows: a window it opens
// (its settings, the timer list) belongs to it, so the window manager puts
// it above the recorder rather than under it.
TEST_F(RecorderWindow, WindowsItOpensComeAboveIt)
{
    startShown();
    form->ShowRecorderWindow();
    settle();
    TKlsRecorderWizardForm *w = form->RecorderWindow;
    ASSERT_TRUE(w);
    QStringList owners;
    auto ownerOf = [&](QWidget *d) {
        owners << (d->parentWidget() ? d->parentWidget()->window()->objectName() : QStringLiteral("none"));
        d->close();
        return true;
    };
    ctltest::whenModalShows(std::function<bool(QWidget *)>(ownerOf));
    form->BtnAudioTimerClick();
    settle();
    ctltest::whenModalShows(std::function<bool(QWidget *)>(ownerOf));
    w->BtnExtendedSettings->Click();
    settle();
    EXPECT_EQ(owners, QStringList({w->objectName(), w->objectName()}));
    // Without the recorder they belong to the main window.
    w->close();
    settle();
    ctltest::whenModalShows(std::function<bool(QWidget *)>(ownerOf));
    form->BtnAudioTimerClick();
    settle();
    ASSERT_EQ(owners.size(), 3);
    EXPECT_EQ(owners[2], form->objectName());
}

// A recording into a new document, shown in its editor while it grows, is
// an edited document once saved: the status line no longer calls it new.
TEST_F(RecorderWindow, ASavedRecordingIsNoLongerANewFile)
{
    setIni("Recorder", "WaveFormDisplay", "1");
    startShown();
    form->ShowRecorderWindow();
    form->RecorderWindow->BtnStart->Click();
    settle();
    ASSERT_TRUE(form->IsRecording());
    ASSERT_NE(form->CurrentEditor(), nullptr);
    record(1000);
    form->RecorderWindow->BtnStop->Click();
    settle();
    EXPECT_EQ(form->StatusBar->PanelText(5).trimmed(), "New file");
    const QString target = file("kept.wav");
    dialogs->answerFile(target, sfRiffPcm);
    form->MnuFileSaveAsClick();
    settle();
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(wav().FileName, target);
    EXPECT_EQ(form->StatusBar->PanelText(5).trimmed(), "Edit mode");
}

// The recorder's access keys are its own: the main window's menus take the
// Alt keys of their titles in the recorder too, so a button sharing one
// would open a menu instead (Alt+T opened Tools instead of stopping).
TEST_F(RecorderWindow, ItsAccessKeysAreNotTheMenus)
{
    startShown();
    form->ShowRecorderWindow();
    settle();
    auto key = [](const QString &Caption) {
        const int at = Caption.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < Caption.size() ? Caption.at(at + 1).toLower() : QChar();
    };
    QString menus;
    for (QAction *a : form->menuBar()->actions())
        menus += key(a->text());
    TKlsRecorderWizardForm *w = form->RecorderWindow;
    for (const QString &caption : {w->BtnStart->Caption(), w->BtnStop->Caption(), w->BtnPause->Caption(),
                                   w->BtnLevel->Caption(), w->BtnMixer->Caption()}) {
        const QChar k = key(caption);
        EXPECT_FALSE(k.isNull()) << caption.toStdString();
        EXPECT_FALSE(menus.contains(k)) << caption.toStdString() << " shares its key with a menu (" << menus.toStdString()
                                        << ")";
    }
}

TEST_F(RecorderWindow, PictureWhileRecording)
{
    startShown();
    form->ShowRecorderWindow();
    form->RecorderWindow->BtnStart->Click();
    record(65000);
    EXPECT_EQ(form->RecorderWindow->TimeLabel->text(), "01:05");
    EXPECT_TRUE(form->RecorderWindow->grab().save(klstest::artifactsFolder() + "recorder-window-recording.png"));
    form->StopAll();
}

} // namespace
