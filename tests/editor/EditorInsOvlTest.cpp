// The insert/overlay dialog (its values, checks, units, settings and
// picture) and insert and overlay through the editor: the clipboard brought
// in with crossfades or mixed over the document, lengths and selection, and
// undo putting back every frame.
#include "EditorFixture.h"

#include "ControlTestSupport.h"

#include "editor/forms/VolumeMode.h"
#include "editor/forms/WavEditorDlgInsOvl.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace editortest;

namespace {

// Tests of the dialog on its own, without an editor. The configuration is read before a dialog
// exists, and make() gives each test a dialog that is already shown and laid out, with the
// position at frame 20,000.
class InsOvlDialog : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ReadCfg(cfg);
    }
    // A dialog for a 44.1 kHz document of 100,000 frames, shown.
    std::unique_ptr<TWavEditorDlgInsOvl> make(int32_t InsSize, bool Sample = false, int Rate = 44100)
    {
        auto d = std::make_unique<TWavEditorDlgInsOvl>();
        d->SetFrequency(Rate);
        d->WavBufSize = 100000;
        d->InsBufSize = InsSize;
        d->SetWavTitle(QStringLiteral("song.wav"));
        d->SetInsTitle(QStringLiteral("clipboard"));
        d->SetInsPosition(20000);
        d->SetSampleMode(Sample);
        // A child widget's isVisible() is true only while its window is shown, so the checks on
        // lblError need a shown dialog.
        d->show();
        settle();
        return d;
    }
};

TEST_F(InsOvlDialog, FadesLongerThanTheInsertionAreRefused)
{
    auto d = make(3000, true);
    // In sample mode the spin edits count frames: 2000 + 1500 = 3500 frames of fades do not fit
    // into an insertion of 3000.
    d->sedTopGap->SetValue(2000);
    d->sedEndGap->SetValue(1500);
    EXPECT_TRUE(d->lblError->isVisible());
    EXPECT_FALSE(d->BtnOk->isEnabled());
    EXPECT_FALSE(d->BtnPreview->isEnabled());
    // The insertion counts as nothing: the result stays the document's length.
    EXPECT_EQ(d->TotalSize(), 100000);
    d->sedEndGap->SetValue(500);
    EXPECT_FALSE(d->lblError->isVisible());
    EXPECT_TRUE(d->BtnOk->isEnabled());
    // Both crossfades overlap the document, so they are taken off the growth: 3000 - 2000 - 500 =
    // 500 frames.
    EXPECT_EQ(d->TotalSize(), 100000 + 500);
}

TEST_F(InsOvlDialog, PositionsTypedAsTimeOrFrames)
{
    auto d = make(10000);
    d->WavBufSize = 500000;
    // Time mode: 100 ms at 44.1 kHz are 4410 frames, so both fades take 8820 of the 10,000
    // inserted frames. The fades are valid, and the OK button then depends on the position alone.
    d->sedTopGap->SetValue(100);
    d->sedEndGap->SetValue(100);
    d->edPos->setText(QStringLiteral("0:01.500"));
    // QLineEdit emits textEdited for the user's typing but not for setText(), so the test emits it
    // by hand to have the dialog read the text.
    emit d->edPos->textEdited(d->edPos->text());
    // 1.5 s x 44100 = 66150.
    EXPECT_EQ(d->InsPosition(), 66150);
    EXPECT_TRUE(d->BtnOk->isEnabled());
    d->SetSampleMode(true);
    // From here the values are frames. The switch turned the end fade into 4410, so 1000 + 4410
    // still fit into 10,000.
    d->sedTopGap->SetValue(1000);
    d->edPos->setText(QStringLiteral("abc"));
    emit d->edPos->textEdited(d->edPos->text());
    EXPECT_FALSE(d->BtnOk->isEnabled());
    // Past the last place the head crossfade fits: invalid as well.
    d->edPos->setText(QStringLiteral("499500"));
    // A head crossfade of 1000 frames from 499,500 would end at 500,500, which is 500 frames past
    // the document's end.
    emit d->edPos->textEdited(d->edPos->text());
    EXPECT_FALSE(d->BtnOk->isEnabled());
    d->edPos->setText(QStringLiteral("5000"));
    emit d->edPos->textEdited(d->edPos->text());
    EXPECT_TRUE(d->BtnOk->isEnabled());
    EXPECT_EQ(d->InsPosition(), 5000);
}

// Switching the unit rewrites the numbers in the spin edits, while the fade lengths in frames stay
// the same. At 48 kHz 1000 ms are 48000 frames, and two such fades (96000) still fit into the
// 100,000 inserted.
TEST_F(InsOvlDialog, SampleModeConvertsTheFadeLengths)
{
    auto d = make(100000, false, 48000);
    d->sedTopGap->SetValue(1000);
    d->sedEndGap->SetValue(1000);
    EXPECT_EQ(d->TopGap(), 48000);
    d->SetSampleMode(true);
    EXPECT_EQ(d->sedTopGap->Value(), 48000);
    EXPECT_EQ(d->sedEndGap->Value(), 48000);
    EXPECT_EQ(d->EndGap(), 48000);
    d->SetSampleMode(false);
    EXPECT_EQ(d->sedTopGap->Value(), 1000);
}

TEST_F(InsOvlDialog, AmplitudeSpinEditsInPercentAndDecibels)
{
    TVclxSpinEdit e;
    // 16384 is half of the full scale of 32767, shown as 50 %. The same amplitude in decibels is
    // 20 x log10(0.5) = -6.02, shown as -6.
    SpinEditSetAmplitude(&e, volPercent, 16384);
    EXPECT_EQ(e.Value(), 50);
    // An amplitude of -1 changes the unit without giving a new value.
    SpinEditSetAmplitude(&e, volDB, -1); // shows the kept amplitude again
    EXPECT_EQ(e.Value(), -6);
    e.SetValue(0);
    EXPECT_EQ(SpinEditGetAmplitude(&e, volDB), 32767);
    // 32767 x 10^(-99/20) is about 0.37, less than one step, and comes back as 0.
    e.SetValue(-99);
    EXPECT_EQ(SpinEditGetAmplitude(&e, volDB), 0);
    // The logarithm of 0 has no finite value, so silence needs a fixed lowest number to show.
    SpinEditSetAmplitude(&e, volDB, 0); // silence shows as the lowest level
    EXPECT_EQ(e.Value(), -90);
}

TEST_F(InsOvlDialog, TheSettingsAreWrittenOnCloseAndReadByTheNextDialog)
{
    {
        auto d = make(10000);
        d->SetOverlayMode(true);
        d->cbFadeLog->setChecked(false);
        d->rbOverlayCrossFade->setChecked(true);
        d->cbMixRightChannel->setChecked(false);
        d->sedTopGap->SetValue(250);
        // The unit comes before the value, because 50 means something else in decibels.
        d->SetOverlayVolumeMode(volPercent);
        d->sedOverlayVolume->SetValue(50);
        // Closing writes the settings. It has to happen before the file is read below and before
        // the next dialog is made.
        d->close();
    }
    const QString ini = CfgIniFileName();
    EXPECT_EQ(ReadIniFileInteger(ini, QStringLiteral("EditorDlgInsOvl"), QStringLiteral("FadeInTime"), -1), 250);
    // The volume is stored as an amplitude and not as the 50 that was typed, so it does not depend
    // on the unit shown.
    EXPECT_EQ(ReadIniFileInteger(ini, QStringLiteral("EditorDlgInsOvl"), QStringLiteral("OverlayVolume"), -1), 16384);
    auto d = make(10000);
    EXPECT_FALSE(d->FadeLog());
    EXPECT_TRUE(d->OverlayVolumeCrossFade());
    EXPECT_TRUE(d->GetOverlayChannel(0));
    EXPECT_FALSE(d->GetOverlayChannel(1));
    EXPECT_EQ(d->OverlayVolume(), 16384);
    // 250 ms are 11025 frames, more than the 10,000 inserted. TopGap() still reports the length as
    // it was set.
    EXPECT_EQ(d->TopGap(), std::lrint(0.25 * 44100));
}

// The dialog ends with OK or Cancel far more often than through its frame:
// either way it keeps what the user set.
TEST_F(InsOvlDialog, OkAndCancelKeepTheSettingsToo)
{
    struct Case {
        bool Ok;
        int FadeIn;
    };
    // The two cases use different fade lengths, so the check after Cancel cannot pass on the value
    // that OK wrote before it.
    for (const Case &c : {Case{true, 300}, Case{false, 400}}) {
        auto d = make(10000, true);
        d->sedTopGap->SetValue(c.FadeIn);
        // Set here so that OK does not depend on a stored end fade: 300 + 100 or 400 + 100 frames
        // fit easily into 10,000.
        d->sedEndGap->SetValue(100);
        QPushButton *button = c.Ok ? d->BtnOk : d->BtnCancel;
        ASSERT_TRUE(button->isEnabled());
        button->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), c.Ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // The key takes the number as the spin edit shows it, here in frames, in the test above in
        // milliseconds.
        EXPECT_EQ(ReadIniFileInteger(CfgIniFileName(), QStringLiteral("EditorDlgInsOvl"), QStringLiteral("FadeInTime"), -1),
                  c.FadeIn)
            << (c.Ok ? "OK" : "Cancel");
    }
}

TEST_F(InsOvlDialog, PicturesInBothModesAndLanguages)
{
    for (const int language : {0, 1}) {
        // The language is set before the dialog is made, so its texts are built in that language.
        SetProgramLanguage(language);
        for (const bool overlay : {false, true}) {
            auto d = make(30000);
            d->SetOverlayMode(overlay);
            d->SetCanChangeOverlayMode(true);
            // 200 ms and 300 ms are 8820 + 13230 = 22050 frames, which fit into the 30,000
            // inserted, so the picture shows a valid state.
            d->sedTopGap->SetValue(200);
            d->sedEndGap->SetValue(300);
            // Frame 40,000 lies inside the inserted stretch, which starts at 20,000.
            d->SetPreviewNeedle(40000);
            d->resize(d->sizeHint());
            settle();
            // The resize is processed first, so that the layout is worked out for the final size
            // before texts are measured and the picture is taken.
            d->Relayout();
            const QString name =
                QStringLiteral("editor-insert-overlay-%1-%2.png").arg(overlay ? "overlay" : "insert").arg(language);
            EXPECT_EQ(ctltest::textsThatDoNotFit(*d), QStringList()) << name.toStdString();
            EXPECT_TRUE(ctltest::savePicture(*d, name)) << name.toStdString();
        }
    }
}

// ---- through the editor

class EditorInsOvl : public EditorTest {};

TEST_F(EditorInsOvl, AnotherEditorIsOfferedOnlyWhenThereIsOne)
{
    TWavEditor &alone = open(1000);
    alone.UpdateControls(true);
    EXPECT_FALSE(alone.BtnInsOvlEditor->isEnabled()) << "a window without a document area";

    QMdiArea area;
    area.resize(1000, 700);
    auto *first = new TWavEditor(&area);
    first->Wav = &wav;
    first->Cfg = &cfg;
    area.show();
    first->UpdateControls(true);
    EXPECT_FALSE(first->BtnInsOvlEditor->isEnabled()) << "the only editor of the area";
    auto *second = new TWavEditor(&area);
    second->Wav = &wav;
    second->Cfg = &cfg;
    // The first editor does not have to be told about the second: UpdateControls looks at the area
    // again, and the button follows what it finds.
    first->UpdateControls(true);
    EXPECT_TRUE(first->BtnInsOvlEditor->isEnabled());
    EXPECT_TRUE(first->BtnInsOvlFile->isEnabled());
    // removeSubWindow() takes the frame out of the area without deleting it, so the test has to
    // delete it.
    area.removeSubWindow(second->Frame());
    delete second->Frame();
    first->UpdateControls(true);
    EXPECT_FALSE(first->BtnInsOvlEditor->isEnabled());
}

TEST_F(EditorInsOvl, SpecialPasteInsertsWithCrossfadesAndUndoPutsEveryFrameBack)
{
    TWavEditor &e = open(60000);
    const std::vector<TStereoFrame> before = content();
    // Both ends are included: 10000 to 19999 are 10,000 frames.
    ASSERT_GT(clip->Copy(wav, 10000, 19999), 0);
    // With the axis in samples the dialog counts in frames, so the 1000 set below means 1000
    // frames and not one second.
    e.MnuAxisClick(e.MnuAxisSample);
    e.MnuAxisSample->setChecked(true);
    e.SetPosition(30000);
    // Registered before the click, because BtnSpecialPasteClick() does not return until the modal
    // dialog is closed.
    ctltest::whenModalShows<TWavEditorDlgInsOvl>([](TWavEditorDlgInsOvl *D) {
        D->SetOverlayMode(false);
        D->sedTopGap->SetValue(1000);
        D->sedEndGap->SetValue(1000);
        D->BtnOk->click();
    });
    e.BtnSpecialPasteClick();
    // 60000 + 10000 - 2 x 1000: each crossfade lays 1000 clipboard frames over 1000 document
    // frames.
    ASSERT_EQ(wav.NumSamples, 68000);
    int32_t start, stop;
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 30000);
    // The selection covers the 8000 frames of net growth, counted from the insert position with
    // the last frame included. It is shorter than the 10,000 frames the insertion wrote.
    EXPECT_EQ(stop, 37999);
    // Frames 30000 to 30999 hold the head crossfade, 31000 to 38999 the clipboard alone, 39000 to
    // 39999 the tail crossfade. Clipboard frame 1000 was document frame 11000, hence the offsets
    // below.
    const std::vector<TStereoFrame> out = content();
    // The middle of the clipboard, unchanged, after the head crossfade.
    for (int i = 0; i < 8000; ++i)
        ASSERT_EQ(out[size_t(31000 + i)].Left, before[size_t(11000 + i)].Left) << i;
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), before));
}

TEST_F(EditorInsOvl, AnOverlayFromTheClipboardMixesAndUndoPutsEveryFrameBack)
{
    TWavEditor &e = open(60000);
    const std::vector<TStereoFrame> before = content();
    ASSERT_GT(clip->Copy(wav, 0, 9999), 0);
    // 10,000 frames from 55,000 reach 5000 frames past the end, so the overlay both mixes and
    // lengthens the document.
    e.SetPosition(55000);
    ctltest::whenModalShows<TWavEditorDlgInsOvl>([](TWavEditorDlgInsOvl *D) {
        D->SetOverlayMode(true);
        // Without fades and at 100 % the source goes in at full level from its first frame, so the
        // result is a plain sum that can be checked.
        D->sedTopGap->SetValue(0);
        D->sedEndGap->SetValue(0);
        D->rbOverlayMix->setChecked(true);
        D->cbOverlayFileMakeLonger->setChecked(true);
        D->SetOverlayVolumeMode(volPercent);
        D->sedOverlayVolume->SetValue(100);
        D->BtnOk->click();
    });
    e.BtnInsOvlClipBoardClick();
    EXPECT_TRUE(e.rbOverlayFadeData->isChecked());
    ASSERT_EQ(wav.NumSamples, 65000);
    const std::vector<TStereoFrame> out = content();
    // Frame 56000 is 1000 frames into the overlay, so source frame 1000 was added to it.
    EXPECT_NEAR(out[56000].Left, before[56000].Left + before[1000].Left, 1e-6);
    EXPECT_NEAR(out[62000].Left, before[7000].Left, 1e-6); // past the old end: the source alone
    e.EditUndo();
    EXPECT_EQ(wav.NumSamples, 60000);
    EXPECT_TRUE(SameFrames(content(), before));
}

// The file question starts in the last load folder; without one in the
// folder of the file it gave last, and only then in the settings' folder.
TEST_F(EditorInsOvl, TheFileQuestionStartsWhereItsLastFileLay)
{
    QDir().mkpath(folder.file("load"));
    QDir().mkpath(folder.file("other"));
    setIni("[Path]\nLoad=" + folder.file("load/").toUtf8() + "\n");
    TWavEditor &e = open(1000);
    // Answers are laid down before the click, since the question is asked and answered inside it.
    // An empty name gives no file, so the second question starts in the same folder as the first.
    dialogs->answerFile(QString());
    e.BtnInsOvlFileClick();
    const QString other = folder.file("other/tone.wav");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    dialogs->answerFile(other); // an empty file: it does not open
    e.BtnInsOvlFileClick();
    dialogs->answerFile(QString());
    e.BtnInsOvlFileClick();
    std::vector<QString> folders;
    // Questions without a folder are skipped, leaving the file questions to be counted.
    for (const auto &q : dialogs->asked())
        if (!q.Folder.isEmpty())
            folders.push_back(q.Folder);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], folder.file("load/"));
    EXPECT_EQ(folders[1], folder.file("load/"));
    // The second question was answered with a file in other/, and its folder is remembered
    // although the file did not open.
    EXPECT_EQ(folders[2], folder.file("other/"));
}

// Time that moves only while the preview waits for the device.
class DeviceClock : public kls::VirtualClock {
public:
    void sleep(qint64 Ms) override
    {
        // Virtual time and the virtual device move by the same amount, then the hook runs. OnTime
        // is therefore called from inside the preview's own wait, while that preview is still
        // playing.
        VirtualClock::sleep(Ms);
        kls::mm::VirtualPcmBackend::Instance().Advance(int(Ms));
        elapsed += Ms;
        if (OnTime)
            OnTime(elapsed);
    }
    qint64 elapsed = 0;
    std::function<void(qint64)> OnTime;
};

// A start asked for while a preview plays (the dialog's restart: a stop,
// then a start) runs once the playing one has returned.
TEST_F(EditorInsOvl, APreviewAskedForWhileOnePlaysFollowsIt)
{
    ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
    kls::mm::VirtualPcmBackend::Instance().Reset();
    DeviceClock clock;
    // Declared after the clock, so it is destroyed before the clock it refers to.
    kls::ScopedClock useClock(clock);
    setIni("[Audio]\nDriverMode=0\n[Default]\nPlayBits=16\n");
    TWavEditor &e = open(200000);
    ASSERT_GT(clip->Copy(wav, 0, 9999), 0);
    e.SetPosition(30000);
    const std::vector<TStereoFrame> before = content();
    bool restartAsked = false, played = false;
    TWavEditorDlgInsOvl *dialog = nullptr;
    clock.OnTime = [&](qint64 Ms) {
        // An exact comparison: the device waits have to add up to exactly 100 ms at some point for
        // the restart to be asked for.
        if (Ms == 100 && dialog) {
            dialog->OnStopPreview(dialog);
            dialog->OnStartPreview(dialog);
            restartAsked = true;
        }
        // The first preview was stopped at 100 ms and time moves only while a preview waits, so
        // reaching 300 ms shows that a second one played. The flag makes this stop happen once.
        if (Ms >= 300 && !played && dialog) {
            played = true;
            dialog->OnStopPreview(dialog);
        }
    };
    ctltest::whenModalShows<TWavEditorDlgInsOvl>([&](TWavEditorDlgInsOvl *D) {
        dialog = D;
        D->SetOverlayMode(false);
        D->sedTopGap->SetValue(100); // ms: the fades fit the 10,000 frames
        D->sedEndGap->SetValue(100);
        // Preview as soon as the button takes it; closed once the restart
        // was asked for and no preview plays (or after a long wait).
        auto *poll = new QTimer(D);
        // Shared pointers copied into the slot keep the counters alive after this function has
        // returned. D and poll are copied for the same reason.
        auto idle = std::make_shared<int>(0), polls = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, D, [&, D, poll, idle, polls] {
            ++*polls;
            if (!D->BtnPreview->isChecked() && !restartAsked && *polls < 500) {
                if (D->BtnPreview->isEnabled())
                    QTest::mouseClick(D->BtnPreview, Qt::LeftButton);
                return;
            }
            // The idle count rises only when the restart was asked for and nothing plays. Closing
            // takes three such polls, which leaves the second preview time to start. 500 polls of
            // 20 ms, about ten seconds, end the wait in any case.
            if (*polls < 500 && (!restartAsked || e.InsOvlPreviewRunning() || ++*idle < 3))
                return;
            poll->stop();
            D->StopPreview();
            D->reject();
        });
        poll->start(20);
    });
    e.BtnSpecialPasteClick();
    // The hook still holds the pointer to the dialog, which is closed by now, so it is removed
    // before time can move again.
    clock.OnTime = nullptr;
    kls::mm::VirtualPcmBackend::Instance().Reset();
    // The backend is chosen for the whole process, so later tests need it set back.
    kls::mm::SelectPcmBackend("alsa");
    EXPECT_TRUE(restartAsked);
    EXPECT_TRUE(played) << "the second preview played on";
    EXPECT_GE(clock.elapsed, 300);
    EXPECT_TRUE(SameFrames(content(), before));
}

} // namespace
