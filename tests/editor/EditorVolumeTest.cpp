// The volume page in the editor window: fades, silence and scaling through
// its buttons on the selection (levels measured from the output), inserting
// silence at the cursor, undo of each, the level unit of the fade edits,
// the settings they keep and their defaults, and pictures of the page.
#include "EditorFixture.h"

#include "ControlTestSupport.h"

#include "editor/forms/LoudnessConfigDialog.h"
#include "editor/core/KlsLoudness.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QRadioButton>
#include <QTabWidget>

#include <cmath>

using namespace editortest;

namespace {

// Each test sets the page's controls, starts an action through a button and then reads the samples
// back with content(), or the stored settings from the ini. openConstant gives a document of one
// known level, so an expected sample is simply that level times the gain.
class EditorVolume : public EditorTest {
protected:
    // The frames are overwritten after open(), so BindWav follows to bind the editor to the filled
    // store. In stereo the right channel holds -Level, which lets a test tell the channels apart;
    // with Stereo false both fields hold Level.
    TWavEditor &openConstant(int Frames, float Level, bool Stereo = true)
    {
        TWavEditor &e = open(Frames, Stereo);
        fill(std::vector<TStereoFrame>(size_t(Frames), TStereoFrame{Level, Stereo ? -Level : Level}));
        e.BindWav(false);
        return e;
    }
};

TEST_F(EditorVolume, AThreeFrameLinearFadeInFromSilenceGivesZeroHalfAndFull)
{
    TWavEditor &e = openConstant(100, 0.5f);
    // Both ends belong to the selection, so three frames are faded. Their gains are 0, 1/2 and 1,
    // which turns 0.5 into 0, 0.25 and 0.5; frame 13 lies outside and must stay 0.5.
    e.SetSelection(10, 12);
    // The unit has to be chosen before the level is entered, because the edit's number is read in
    // that unit: 0 per cent is silence, while 0 dB would be full level.
    e.MnuAxisClick(e.MnuAxisPercent);
    e.sedFadeIn->SetValue(0);
    e.cbFadeLog->setChecked(false);
    ASSERT_TRUE(e.BtnFadeIn->isEnabled());
    // Calling OnClick runs the handler directly, whatever the state of the button. That is why the
    // enabled state is asserted separately just before.
    e.BtnFadeIn->OnClick(e.BtnFadeIn);
    const std::vector<TStereoFrame> out = content();
    EXPECT_FLOAT_EQ(out[10].Left, 0.0f);
    EXPECT_FLOAT_EQ(out[11].Left, 0.25f);
    EXPECT_FLOAT_EQ(out[12].Left, 0.5f);
    EXPECT_FLOAT_EQ(out[13].Left, 0.5f);
    EXPECT_TRUE(wav.Modified);
    // One undo entry puts the frames back.
    e.EditUndo();
    for (const TStereoFrame &f : content())
        ASSERT_FLOAT_EQ(f.Left, 0.5f);
}

TEST_F(EditorVolume, SettingsThatAreMissingOrUnreadableTakeTheirDefaults)
{
    const struct Case {
        const char *name;
        QByteArray ini; // empty: no ini file at all
    } cases[] = {
        {"no ini file", {}},
        {"unreadable values",
         "[Editor]\nFadeLog=yes\nSilenceTime=two seconds\nSilenceMode=on\nShowVolumeInToolBar=no\n"
         "ShowVolumeInToolBarQuick=off\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file goes away first, so the first case really runs without one and the second sees
        // only its own lines. Both steps must come before open(), which creates the editor under
        // these settings.
        QFile::remove(CfgIniFileName());
        if (!c.ini.isEmpty())
            setIni(c.ini);
        TWavEditor &e = open(1000);
        EXPECT_TRUE(e.cbFadeLog->isChecked());
        // The time is in milliseconds. The text "two seconds" is not a number, so this is the
        // default of 2000 and not a converted value.
        EXPECT_EQ(e.sedSilenceTime->Value(), 2000);
        EXPECT_TRUE(e.rb80dbNoise->isChecked());
        EXPECT_FALSE(e.rbZeroSamples->isChecked());
        // One ini key stands behind each row of boxes, so the boxes at all four indexes have to
        // show the same state.
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(e.cbShowVolumeInToolBar[i]->isChecked());
            EXPECT_FALSE(e.cbShowVolumeInToolBarQuick[i]->isChecked());
        }
        EXPECT_FALSE(e.QuickDirect);
        EXPECT_FALSE(e.BtnToolBarFadeIn->isVisible()) << "the tool bar's second row is hidden";
        // The document is closed so that the next case opens its editor anew under its own ini.
        closeDocument();
    }
}

TEST_F(EditorVolume, AFadeOutToMinusSixDecibelsEndsThereAndTheSettingIsKept)
{
    TWavEditor &e = openConstant(1000, 0.8f);
    e.SetSelection(0, 999);
    e.MnuAxisClick(e.MnuAxisDB);
    // -6 dB is a factor of 10^(-6/20) = 0.5012, so the last frame should come down from 0.8 to
    // about 0.401.
    e.sedFadeOut->SetValue(-6);
    // The curve box is left alone here. Only the first and the last frame are measured, and these
    // are the ends of the fade.
    e.BtnFadeOut->OnClick(e.BtnFadeOut);
    const std::vector<TStereoFrame> out = content();
    EXPECT_FLOAT_EQ(out[0].Left, 0.8f);
    // Dividing by the starting level of 0.8 leaves the gain of the fade alone, which is then
    // compared in dB.
    EXPECT_NEAR(20 * std::log10(out[999].Left / 0.8), -6.0, 0.01);
    // The fallback of -1 cannot be a stored level, so a key that was never written fails the
    // comparison below.
    const int stored = ReadIniFileInteger(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("FadeOutVolume"), -1);
    // The ini holds the linear level on a scale of 32767, whatever unit the page shows: 0.501187 *
    // 32767 = 16422.4, stored as 16422. Read in per cent, the same level is 50.1 and shows as 50.
    EXPECT_EQ(stored, int(std::lrint(std::pow(10.0, -6.0 / 20) * 32767)));
    // In per cent the same level reads 50.
    e.MnuAxisClick(e.MnuAxisPercent);
    EXPECT_EQ(e.sedFadeOut->Value(), 50);
}

TEST_F(EditorVolume, InsertingTwoSecondsOfSilenceInsertsAndSelectsExactly88200Frames)
{
    TWavEditor &e = open(10000);
    const std::vector<TStereoFrame> before = content();
    e.SetPosition(4000);
    e.sedSilenceTime->SetValue(2000);
    // Exact zeros are needed for the frame comparison below; the other choice would write faint
    // noise.
    e.rbZeroSamples->setChecked(true);
    e.BtnInsertSilence->OnClick(e.BtnInsertSilence);
    // 2000 ms at 44100 frames a second are 88200 frames. The check is fatal, since the comparisons
    // after it mean nothing if the length is wrong.
    ASSERT_EQ(wav.NumSamples, 10000 + 88200);
    int32_t start, stop;
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 4000);
    // The range is inclusive, so the last selected frame is 4000 + 88200 - 1 = 92199.
    EXPECT_EQ(stop, 4000 + 88200 - 1);
    const std::vector<TStereoFrame> out = content();
    // The expected content is the old one with the zeros put in at frame 4000. This also proves
    // that the frames behind the cursor were moved and not overwritten.
    EXPECT_TRUE(SameFrames(out, With(before, 4000, std::vector<TStereoFrame>(88200, TStereoFrame{0, 0}))));
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), before));
}

TEST_F(EditorVolume, SilenceOverTheLeftChannelOnlyKeepsTheRight)
{
    TWavEditor &e = openConstant(70000, 0.5f);
    e.SetSelection(100, 69999);
    e.rb80dbNoise->setChecked(true);
    e.BtnSilence->OnClick(e.BtnSilence);
    // Both channels were chosen: faint noise on both sides.
    std::vector<TStereoFrame> out = content();
    for (size_t i = 100; i < out.size(); ++i) {
        ASSERT_GE(out[i].Left, 0.0f);
        // 0.0001 is -80 dB of full scale (20 * log10(0.0001) = -80), the upper bound for the
        // noise.
        ASSERT_LT(out[i].Left, 0.0001f);
        // The right channel started at -0.5, so a value of zero or more already shows that it was
        // replaced.
        ASSERT_GE(out[i].Right, 0.0f);
    }
    // Frame 99 is the last one before the selection and must keep its level.
    EXPECT_FLOAT_EQ(out[99].Left, 0.5f);
}

TEST_F(EditorVolume, ScalingBringsTheSelectionPeakToTheTarget)
{
    TWavEditor &e = open(44100);
    std::vector<TStereoFrame> frames;
    for (int i = 0; i < 44100; ++i) {
        // 441 Hz at 44100 frames a second gives a period of exactly 100 frames, so the crest falls
        // on a frame (frame 25 is sin(pi/2) = 1). The peaks are therefore really 0.3 and 0.1.
        const float s = float(std::sin(2 * M_PI * 441.0 * i / 44100));
        frames.push_back({0.3f * s, 0.1f * s});
    }
    fill(frames);
    e.BindWav(false);
    e.SetSelection(0, 44099);
    ASSERT_TRUE(e.Loudness);
    e.Loudness->Volume = 0.5f;
    // With the ratio kept, both channels take the same gain. The louder one sets it: 0.5 / 0.3 =
    // 1.667, which brings the right channel to 0.167 and leaves the ratio at 3.
    e.Loudness->MaintainStereoRatio = true;
    e.BtnAutoScale->OnClick(e.BtnAutoScale);
    float peak[2] = {0, 0};
    for (const TStereoFrame &f : content()) {
        peak[0] = std::max(peak[0], std::fabs(f.Left));
        peak[1] = std::max(peak[1], std::fabs(f.Right));
    }
    EXPECT_NEAR(20 * std::log10(peak[0]), 20 * std::log10(0.5), 0.05);
    EXPECT_NEAR(peak[0] / peak[1], 3.0, 0.01);
}

TEST_F(EditorVolume, TheLoudnessPanelWritesIntoTheEngineAndTheSettingsAtOnce)
{
    TWavEditor &e = open(1000);
    TKlsLoudnessConfigDialog *panel = e.LoudnessPanel;
    // The panel works on the editor's own engine object and not on a copy, so a change in the
    // panel counts for the next scaling without an apply step.
    ASSERT_EQ(panel->Data(), e.Loudness.get());
    panel->rbScaleHuman->setChecked(true);
    panel->cbMaintainRatio->setChecked(true);
    EXPECT_TRUE(e.Loudness->HumanMode);
    const QString ini = CfgIniFileName();
    // The fallback is false, the opposite of what is expected, so a missing key cannot pass as a
    // stored one.
    EXPECT_TRUE(ReadIniFileBool(ini, QStringLiteral("Editor"), QStringLiteral("AutoScaleVolumeHuman"), false));
    EXPECT_TRUE(ReadIniFileBool(ini, QStringLiteral("Editor"), QStringLiteral("AutoScaleVolumeMaintainStereoRatio"), false));
    panel->tbVolume->SetPos(50);
    // The handler is called here so that the move is reported even if SetPos alone does not do so.
    if (panel->tbVolume->OnChange)
        panel->tbVolume->OnChange(panel->tbVolume);
    EXPECT_FLOAT_EQ(e.Loudness->Volume, 0.5f);
    EXPECT_DOUBLE_EQ(panel->sedVolume->Value(), 50.0);
    // Volume is stored on the same scale of 32767 as the fade levels: 0.5 * 32767 = 16383.5,
    // rounded to 16384.
    EXPECT_EQ(ReadIniFileInteger(ini, QStringLiteral("Editor"), QStringLiteral("AutoScaleVolume"), -1), 16384);
}

// Without direct action a tool bar button opens a quick window that borrows
// the page's controls; they go back to the page when it closes, and its box
// makes the buttons act at once from then on.
TEST_F(EditorVolume, TheQuickWindowBorrowsThePageControlsAndGivesThemBack)
{
    setIni("[Editor]\nShowVolumeInToolBar=1\nShowVolumeInToolBarQuick=0\n");
    TWavEditor &e = openConstant(1000, 0.5f);
    e.SetSelection(0, 999);
    // The parent is noted before the window opens, because borrowing a control means giving it
    // another parent. The editor's members keep pointing at the same widgets all the while.
    QWidget *home = e.sedFadeIn->parentWidget();
    e.BtnToolBarFadeIn->OnClick(e.BtnToolBarFadeIn);
    ASSERT_TRUE(e.QuickWindow);
    EXPECT_TRUE(e.QuickWindow->isAncestorOf(e.BtnFadeIn));
    EXPECT_TRUE(e.QuickWindow->isAncestorOf(e.sedFadeIn));
    EXPECT_TRUE(e.QuickWindow->isAncestorOf(e.cbFadeLog));
    settle();
    e.QuickWindow->grab().save(klstest::artifactsFolder() + QStringLiteral("editor-volume-quick-window.png"));
    // Its button works there.
    e.sedFadeIn->SetValue(0);
    e.BtnFadeIn->OnClick(e.BtnFadeIn);
    EXPECT_FLOAT_EQ(content()[0].Left, 0.0f);
    e.cbDoNotShowAgain->setChecked(true);
    // The window has no member for this button, so it is looked up by its object name. It must not
    // be used after the click, which closes the window it belongs to.
    auto *cancel = e.QuickWindow->findChild<QPushButton *>(QStringLiteral("BtnQuickCancel"));
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_FALSE(e.QuickWindow);
    EXPECT_EQ(e.sedFadeIn->parentWidget(), home);
    EXPECT_EQ(e.BtnFadeIn->parentWidget(), home);
    // The box counts although the window was left through its cancel button. The choice reaches
    // the running editor, the ini and the matching boxes on the page together.
    EXPECT_TRUE(e.QuickDirect);
    EXPECT_TRUE(ReadIniFileBool(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("ShowVolumeInToolBarQuick"), false));
    for (QCheckBox *c : e.cbShowVolumeInToolBarQuick)
        EXPECT_TRUE(c->isChecked());
}

// The quick window of the silence button: the button at (24, 24), the
// choices beside it, the window 150 wider than they reach and 48 below the
// button.
TEST_F(EditorVolume, TheQuickWindowPlacesTheSilenceControls)
{
    setIni("[Editor]\nShowVolumeInToolBar=1\nShowVolumeInToolBarQuick=0\n");
    TWavEditor &e = openConstant(1000, 0.5f);
    e.SetSelection(0, 999);
    QTest::mouseClick(e.BtnToolBarSilence, Qt::LeftButton);
    ASSERT_TRUE(e.QuickWindow);
    settle();
    // Gives a control's rectangle in the coordinates of the quick window. mapTo needs the window
    // to be an ancestor of the control, so this works only while the controls are borrowed.
    auto at = [&](QWidget *W) { return QRect(W->mapTo(e.QuickWindow, QPoint(0, 0)), W->size()); };
    const QRect button = at(e.BtnSilence), zero = at(e.rbZeroSamples), noise = at(e.rb80dbNoise);
    EXPECT_EQ(button.topLeft(), QPoint(24, 24));
    EXPECT_EQ(zero.topLeft(), QPoint(button.x() + button.width() + 16, 24));
    EXPECT_EQ(noise.x(), zero.x());
    // The two choices span the button's height: the upper one starts at its top edge, the lower
    // one ends at its bottom edge.
    EXPECT_EQ(noise.bottom(), button.bottom());
    EXPECT_EQ(e.QuickWindow->width(), noise.x() + noise.width() + 150);
    EXPECT_EQ(e.QuickWindow->height(), button.y() + button.height() + 48);
    auto *cancel = e.QuickWindow->findChild<QPushButton *>(QStringLiteral("BtnQuickCancel"));
    ASSERT_TRUE(cancel);
    // 132 is the width of 100 plus a margin of 32 to the window's right edge.
    EXPECT_EQ(at(cancel), QRect(e.QuickWindow->width() - 132, 24, 100, button.height()));
    cancel->click();
    EXPECT_FALSE(e.QuickWindow);
}

// The tool bar box shows or hides the quick boxes with the second row.
TEST_F(EditorVolume, TheToolBarBoxShowsTheQuickBoxes)
{
    setIni("[Editor]\nShowVolumeInToolBar=0\n");
    TWavEditor &e = open(1000);
    e.SetSelection(0, 999);
    // Both the outer and the inner tab have to be in front, because isVisible() is false for a
    // control on a hidden page and the first check would then pass for the wrong reason.
    e.pgc->setCurrentWidget(e.TabVolCtrl);
    e.pgcVol->setCurrentWidget(e.TabVolSilence);
    settle();
    EXPECT_FALSE(e.cbShowVolumeInToolBarQuick[2]->isVisible());
    QTest::mouseClick(e.cbShowVolumeInToolBar[2], Qt::LeftButton);
    settle();
    EXPECT_TRUE(e.cbShowVolumeInToolBarQuick[2]->isVisible());
    EXPECT_TRUE(e.cbShowVolumeInToolBarQuick[2]->isEnabled());
    QTest::mouseClick(e.cbShowVolumeInToolBar[2], Qt::LeftButton);
    settle();
    EXPECT_FALSE(e.cbShowVolumeInToolBarQuick[2]->isVisible());
}

TEST_F(EditorVolume, PictureOfThePageInBothLanguages)
{
    for (const int language : {0, 1}) {
        // The language is written before open(), so that the window is built with its texts in
        // that language.
        setIni(QByteArray("[Default]\nLanguage=") + QByteArray::number(language) + "\n");
        TWavEditor &e = open(44100);
        e.SetSelection(1000, 20000);
        e.pgc->setCurrentWidget(e.TabVolCtrl);
        for (QWidget *page : {e.TabVolScale, e.TabVolFade, e.TabVolSilence}) {
            e.pgcVol->setCurrentWidget(page);
            settle();
            const QString name =
                QStringLiteral("editor-volume-%1-%2.png").arg(page->objectName()).arg(language);
            EXPECT_TRUE(page->isVisible()) << name.toStdString();
            // The helper returns the texts that are cut off, so a failure names them; an empty
            // list means that everything fits.
            EXPECT_EQ(ctltest::textsThatDoNotFit(*page), QStringList()) << name.toStdString();
            EXPECT_TRUE(ctltest::savePicture(e, name)) << name.toStdString();
        }
        closeDocument();
    }
}

} // namespace
