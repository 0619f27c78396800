// The format and speed pages, the manual click repair and the channel swap
// in the editor: what each does to the document (lengths, rates, channels,
// bytes), what a declined warning or a cancel leaves (the document as it
// was), the undo entries, and pictures of the pages in German.
#include "EditorFixture.h"

#include "ControlTestSupport.h"

#include "editor/forms/EditorRadioGroup.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "wavedata/core/store/KlsUndoManager.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace editortest;

namespace {

// The tests here share one pattern: open a document, keep a copy of its frames, set the page's
// controls, line up the answer to the warning, then press the start button and compare the
// document with the copy. The answer has to be given before the press, because the question comes
// up while the press is still being handled.
class EditorConvert : public EditorTest {
protected:
    void yes() { dialogs->answer(kls::MsgResult::Yes); }
    // Compares the raw bytes and not the float values, so a difference in the last bit fails, and
    // so would 0.0 against -0.0. The size check comes first because memcmp reads A's length from
    // both buffers.
    static bool SameBytes(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
    {
        return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(TStereoFrame)) == 0;
    }
};

// Finds a radio item by its visible text, so the tests don't depend on the order of the rates in
// the list. Returns -1 when no item has that text, the same value ItemIndex gives when nothing is
// chosen.
int ItemOf(const QString &Text, const TRadioGroup *Group)
{
    for (int i = 0; i < Group->Count(); ++i)
        if (Group->ItemText(i) == Text)
            return i;
    return -1;
}

TEST_F(EditorConvert, ARateChangeGivesTheExactLengthAndClearsTheUndoStore)
{
    TWavEditor &e = open(441000);
    // Both ends belong to the selection, so this delete takes out 101 frames. It is done only to
    // put an entry in the undo store, which the conversion must then clear.
    e.SetSelection(100, 200);
    e.BtnDeleteClick();
    ASSERT_TRUE(e.UndoManager->CanUndo());
    // The document is put back to 441000 frames so that the new length comes out whole: 441000 ×
    // 48000 / 44100 = 480000.
    fill(IndexFrames(0, 441000));
    wav.NumSamples = 441000;
    e.BindWav(false);
    EXPECT_EQ(e.rgSrcFrequency->ItemText(e.rgSrcFrequency->ItemIndex()), QStringLiteral("44100 Hz"));
    e.rgDesFrequency->SetItemIndex(ItemOf(QStringLiteral("48000 Hz"), e.rgDesFrequency));
    yes();
    press(e.BtnFmtCvtStart);
    EXPECT_TRUE(dialogs->asked().first().Text.contains(e.Text(QStringLiteral("WarnResample1"))));
    EXPECT_EQ(wav.NumSamples, 480000);
    EXPECT_EQ(wav.Frequency, 48000);
    EXPECT_TRUE(wav.Modified);
    EXPECT_FALSE(e.UndoManager->CanUndo());
    EXPECT_FALSE(e.BtnFmtCvtStart->Down());
    // The document now has the target rate, so the source group must have moved to it. Comparing
    // the indices works because both groups list this rate at the same position.
    EXPECT_EQ(e.rgSrcFrequency->ItemIndex(), e.rgDesFrequency->ItemIndex());
    EXPECT_EQ(processStarts, 1);
    EXPECT_EQ(processEnds, 1);
    EXPECT_GE(lengthChanges, 1);
}

TEST_F(EditorConvert, ChannelModesAtTheSameRate)
{
    // Stereo to mono: both channels become (left + right) × 0.5.
    {
        TWavEditor &e = open(1000);
        const std::vector<TStereoFrame> before = content();
        // Item 0 is mono and item 1 is stereo. The rate stays as it is, so the frame count must
        // stay too and the frames can be compared one by one.
        e.rgDesSound->SetItemIndex(0);
        yes();
        press(e.BtnFmtCvtStart);
        EXPECT_FALSE(wav.Stereo);
        const std::vector<TStereoFrame> after = content();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            // The mean is compared with a small float tolerance, while the next check wants the
            // two channels exactly equal.
            ASSERT_FLOAT_EQ(after[i].Left, (before[i].Left + before[i].Right) * 0.5f) << i;
            ASSERT_EQ(after[i].Left, after[i].Right) << i;
        }
        closeDocument();
    }
    // Mono to stereo: both channels equal, the document stereo.
    {
        TWavEditor &e = open(1000, false);
        e.rgDesSound->SetItemIndex(1);
        yes();
        press(e.BtnFmtCvtStart);
        EXPECT_TRUE(wav.Stereo);
        for (const TStereoFrame &f : content())
            ASSERT_EQ(f.Left, f.Right);
    }
}

TEST_F(EditorConvert, ACancelledChannelConversionLeavesTheDocumentAsItWas)
{
    TWavEditor &e = open(441000);
    const std::vector<TStereoFrame> before = content();
    e.rgDesSound->SetItemIndex(0);
    // The third time the run lets messages through, the progress window's
    // Cancel is pressed: half way through the document.
    int ticks = 0;
    QTimer cancel;
    // An interval of 0 makes the timer fire whenever the event loop runs. The conversion blocks
    // inside press, so the timer has to be started before it and can only tick when the run
    // processes events.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        // The count equals 3 just once, so Cancel is pressed at most once. If no progress window
        // existed at that tick, the run would go through to the end and the checks below would
        // fail.
        if (++ticks == 3 && e.ProgressWindow)
            e.ProgressWindow->BtnCancelClick();
    });
    cancel.start(0);
    yes();
    press(e.BtnFmtCvtStart);
    cancel.stop();
    // Shows that the run let events through at least three times. With fewer ticks Cancel would
    // never have been pressed.
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(wav.Stereo);
    EXPECT_EQ(wav.NumSamples, 441000);
    EXPECT_FALSE(wav.Modified);
    EXPECT_TRUE(SameBytes(content(), before));
    EXPECT_EQ(e.rgSrcSound->ItemIndex(), 1);
    EXPECT_FALSE(e.BtnFmtCvtStart->Down());
}

TEST_F(EditorConvert, ResolutionAndFloatChangeTheRecordOnly)
{
    TWavEditor &e = open(5000);
    const std::vector<TStereoFrame> before = content();
    // Only the float box, everything else equal: nothing happens, nothing is asked.
    e.rgDesBits->SetItemIndex(3);
    EXPECT_TRUE(e.cbDesFloat->isEnabled());
    e.rgDesBits->SetItemIndex(1);
    EXPECT_FALSE(e.cbDesFloat->isEnabled());
    // No answer is lined up for this press, since source and target are equal and no question is
    // expected.
    press(e.BtnFmtCvtStart);
    EXPECT_FALSE(wav.Modified);

    // 16 to 24 bit: no sample changes.
    e.rgDesBits->SetItemIndex(2);
    yes();
    press(e.BtnFmtCvtStart);
    EXPECT_EQ(wav.BitsPerSample, 24);
    EXPECT_TRUE(wav.Modified);
    EXPECT_TRUE(SameBytes(content(), before));

    // 32 bit float.
    e.rgDesBits->SetItemIndex(3);
    e.cbDesFloat->setChecked(true);
    yes();
    press(e.BtnFmtCvtStart);
    EXPECT_EQ(wav.BitsPerSample, 32);
    EXPECT_TRUE(wav.Float);
    EXPECT_EQ(FileFormatNumber(wav.FileFormat), 3);
    EXPECT_TRUE(SameBytes(content(), before));
}

TEST_F(EditorConvert, ADeclinedWarningChangesNothing)
{
    TWavEditor &e = open(5000);
    const std::vector<TStereoFrame> before = content();
    // Had the warning been accepted, 5000 frames at 44100 Hz would have become 2500 at 22050 Hz,
    // so an unchanged length shows that nothing ran.
    e.rgDesFrequency->SetItemIndex(ItemOf(QStringLiteral("22050 Hz"), e.rgDesFrequency));
    dialogs->answer(kls::MsgResult::No);
    press(e.BtnFmtCvtStart);
    EXPECT_EQ(wav.Frequency, 44100);
    EXPECT_EQ(wav.NumSamples, 5000);
    EXPECT_FALSE(wav.Modified);
    EXPECT_TRUE(SameBytes(content(), before));
    // The question comes before the process is announced, so a refusal must not leave a start
    // without its end.
    EXPECT_EQ(processStarts, 0);
}

TEST_F(EditorConvert, ARateNotListedIsReadFromTheDocument)
{
    // One second at 12000 Hz, a rate the source group has no item for. The conversion must
    // therefore take the rate from the document and not from the group: 12000 × 24000 / 12000 =
    // 24000 frames.
    TWavEditor &e = open(12000, true, 12000);
    EXPECT_EQ(e.rgSrcFrequency->ItemIndex(), -1);
    e.rgDesFrequency->SetItemIndex(ItemOf(QStringLiteral("24000 Hz"), e.rgDesFrequency));
    yes();
    press(e.BtnFmtCvtStart);
    EXPECT_EQ(wav.Frequency, 24000);
    EXPECT_EQ(wav.NumSamples, 24000);
}

TEST_F(EditorConvert, SpeedFromTheSpinEditHalvesTheLength)
{
    TWavEditor &e = open(44100);
    e.pgc->setCurrentWidget(e.TabFmtSpeed);
    settle();
    EXPECT_TRUE(e.BtnFmtSpeed->Down());
    EXPECT_EQ(e.sedFmtSpeedSource->Value(), 44100);
    // The arrow keys step by 50 Hz.
    e.sedFmtSpeedSource->setFocus();
    QTest::keyClick(e.sedFmtSpeedSource, Qt::Key_Up);
    EXPECT_EQ(e.sedFmtSpeedSource->Value(), 44150);
    QTest::keyClick(e.sedFmtSpeedSource, Qt::Key_Down);
    QTest::keyClick(e.sedFmtSpeedSource, Qt::Key_Down);
    EXPECT_EQ(e.sedFmtSpeedSource->Value(), 44050);
    // The percentage is the document's rate over the entered one: 44100 / 22050 = 2, shown as
    // 200.00 %.
    e.sedFmtSpeedSource->SetValue(22050);
    EXPECT_EQ(e.FmtSpeedTrackBar->Pos(), 200);
    EXPECT_TRUE(e.FmtCvtSpeedLabel->text().endsWith(QStringLiteral(" 200.00 %")));
    // The bar's position is not the percentage over its whole range: 40 gives 63000 Hz, and 44100
    // / 63000 is 70 %.
    e.FmtSpeedTrackBar->SetPos(40);
    EXPECT_EQ(e.sedFmtSpeedSource->Value(), 63000);
    // Moving the bar has overwritten the entered rate, so it is set again before the run. At
    // double speed 44100 frames become 22050, while the document's own rate stays 44100.
    e.sedFmtSpeedSource->SetValue(22050);
    yes();
    press(e.BtnFmtSpeedStart);
    EXPECT_EQ(wav.NumSamples, 22050);
    EXPECT_EQ(wav.Frequency, 44100);
    EXPECT_FALSE(e.BtnFmtSpeedStart->Down());
}

TEST_F(EditorConvert, VinylCorrectionMovesAToneAndKeepsTheChoice)
{
    TWavEditor &e = open(44100);
    std::vector<TStereoFrame> tone;
    for (int i = 0; i < 44100; ++i) {
        const float s = 0.5f * float(std::sin(2 * std::numbers::pi * 1000.0 * i / 44100.0));
        tone.push_back({s, s});
    }
    fill(tone);
    e.pgc->setCurrentWidget(e.TabFmtSpeed);
    e.BtnFmtVinyl->SetDown(true);
    e.BtnFmtVinylClick();
    // A 45 rpm record recorded at 33⅓.
    e.rgSrcVinyl->SetItemIndex(2);
    e.rgDesVinyl->SetItemIndex(1);
    yes();
    press(e.BtnFmtSpeedStart);
    // 33⅓ rpm is taken as 33333: 32666.34 frames, where exact thirds give 32666.67.
    EXPECT_EQ(wav.NumSamples, 32666);
    // The zero crossings of the middle: 1350 crossings a second.
    const std::vector<TStereoFrame> after = content();
    int up = 0, first = -1, last = -1;
    // Only upward crossings count, one for each period. The window stays clear of both ends of the
    // 32666 frames, where the resampling may disturb the tone.
    for (int i = 5000; i < 30000; ++i)
        if (after[size_t(i - 1)].Left < 0 && after[size_t(i)].Left >= 0) {
            first = first < 0 ? i : first;
            last = i;
            ++up;
        }
    // From the first crossing to the last there are up - 1 whole periods. About 765 crossings fit
    // in the window, so being a frame off at either end shifts the result by roughly 0.05 Hz, far
    // below the tolerance of 2.
    EXPECT_NEAR((up - 1) * 44100.0 / (last - first), 1350.0, 2.0);
    // After the run the source choice has moved from item 2 to the target's item 1, and the
    // settings file holds the matching 33. The default of 0 makes a missing entry fail.
    EXPECT_EQ(e.rgSrcVinyl->ItemIndex(), 1);
    EXPECT_EQ(ReadIniFileInteger(CfgIniFileName(), QStringLiteral("Editor"),
                                 QStringLiteral("SpeedVinylSourceFrequency"), 0),
              33);
}

TEST_F(EditorConvert, PitchShiftKeepsTheLengthAndCanBeUndone)
{
    setIni("[Flags]\nTransposerMode=0\n");
    TWavEditor &e = open(20000);
    const std::vector<TStereoFrame> before = content();
    e.pgc->setCurrentWidget(e.TabFmtSpeed);
    e.BtnFmtPitch->SetDown(true);
    e.BtnFmtPitchClick();
    // Nothing to do with both bars at 0.
    press(e.BtnFmtSpeedStart);
    EXPECT_FALSE(wav.Modified);
    // A negative position is shown with a b and the number without its sign.
    e.FmtPitchTrackBar->SetPos(-3);
    EXPECT_EQ(e.FmtPitchPanel->text(), QStringLiteral("b 3"));
    press(e.BtnFmtSpeedStart);
    // Unlike a rate change, the pitch shift keeps the frame count and leaves an undo entry that
    // brings back the exact bytes.
    EXPECT_EQ(wav.NumSamples, 20000);
    EXPECT_TRUE(wav.Modified);
    EXPECT_FALSE(SameBytes(content(), before));
    e.pgc->setCurrentWidget(e.TabEditor);
    e.EditUndo();
    EXPECT_TRUE(SameBytes(content(), before));
}

TEST_F(EditorConvert, ManualClickRepairWidensTheSelectionInsideTheDocument)
{
    TWavEditor &e = open(20000);
    std::vector<TStereoFrame> frames;
    for (int i = 0; i < 20000; ++i) {
        const float s = 0.2f * float(std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0));
        frames.push_back({s, -s});
    }
    std::vector<TStereoFrame> clicked = frames;
    // The click is three frames long and has opposite signs in the two channels, as the tone does,
    // so a repair that mixed the channels would show.
    for (int i = 19950; i < 19953; ++i) {
        clicked[size_t(i)].Left += 0.8f;
        clicked[size_t(i)].Right -= 0.8f;
    }
    fill(clicked);
    press(e.BtnManualClick);
    EXPECT_TRUE(e.ManualClickRepairPanel->isVisible());

    // A selection near the end: the 128-sample window ends on the last frame.
    e.SetSelection(19945, 19960);
    ASSERT_TRUE(e.BtnClickRepairLR->isEnabled());
    e.BtnClickRepairLRClick();
    int32_t start, stop;
    e.GetSelectedRange(start, stop);
    // A window of 128 centred on these 16 frames would run from 19889 to 20016, past the last
    // frame, so it has to shift back to 19872..19999.
    EXPECT_EQ(start, 20000 - 128);
    EXPECT_EQ(stop, 19999);
    const std::vector<TStereoFrame> after = content();
    float left = 0, right = 0;
    for (int i = 19940; i < 19970; ++i) {
        left = std::max(left, std::fabs(after[size_t(i)].Left - frames[size_t(i)].Left));
        right = std::max(right, std::fabs(after[size_t(i)].Right - frames[size_t(i)].Right));
    }
    // The click of 0.8 is gone down to a trace at the level of the music's
    // own small differences.
    EXPECT_LT(left, 0.15f);
    EXPECT_LT(right, 0.15f);
    // Both channels in one undo entry.
    e.EditUndo();
    EXPECT_TRUE(SameBytes(content(), clicked));
    EXPECT_FALSE(e.UndoManager->CanUndo());

    // At the start: 10..109 becomes 0..127.
    e.SetSelection(10, 109);
    e.BtnClickRepairLClick();
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 127);
}

TEST_F(EditorConvert, WhileTheClickBarIsOpenTheStatusLineSpeaksOfTheSelectedClick)
{
    TWavEditor &e = open(20000);
    press(e.BtnManualClick);
    const QString repair = e.Text(QStringLiteral("ManualClickRepair"));
    // The cases below look up their expected texts in the same way as this one, so a failed lookup
    // could match itself. A text that starts with "?(" is therefore refused first.
    ASSERT_FALSE(repair.startsWith(QStringLiteral("?(")));
    struct Case {
        int32_t From, To;
        QString Line, Label;
    };
    // The limit is 4096 samples with both ends counted: 100..4195 is just allowed and 100..4196 is
    // one too many. No selection (-1, -1) and the whole document are both treated as nothing
    // selected.
    const Case cases[] = {
        {-1, -1, repair, e.Text(QStringLiteral("lblManualClickNothingSelected"))},
        {0, 19999, repair, e.Text(QStringLiteral("lblManualClickNothingSelected"))},
        {100, 4195, repair + QStringLiteral("   N= 4096 ") + e.Text(QStringLiteral("Samples")), QString()},
        {100, 4196, e.Text(QStringLiteral("errManualClickTooMuchSamples")),
         e.Text(QStringLiteral("lblManualClickTooMuchPoints"))},
    };
    for (const Case &c : cases) {
        e.SetSelection(c.From, c.To);
        e.ShowStatus();
        EXPECT_EQ(e.StatusBar->text(), c.Line) << c.From << ".." << c.To;
        EXPECT_EQ(e.lblManualClickTooMuchPoints->text(), c.Label) << c.From << ".." << c.To;
    }
    // Closed again, the line shows the levels once more.
    e.BtnManualClick->SetDown(false);
    e.BtnManualClickClick();
    EXPECT_TRUE(e.StatusBar->text().startsWith(e.Text(QStringLiteral("Total"))));
    EXPECT_EQ(e.lblManualClickTooMuchPoints->text(), QString());
}

TEST_F(EditorConvert, FlipSwapsTheSelectionAndUndoRestoresIt)
{
    TWavEditor &e = open(200000);
    const std::vector<TStereoFrame> before = content();
    e.SetSelection(1000, 150000);
    // The cursor starts outside the selection, so its later position can only come from the run
    // itself.
    e.SetPosition(500);
    e.BtnFlipChannelsClick();
    // The cursor went to each multiple of 65,536 inside the range: the last is 131,072.
    EXPECT_EQ(e.SubEditor->Position(), 131072);
    const std::vector<TStereoFrame> after = content();
    // Checks the frames on either side of both borders: 1000 and 150000 are swapped, 999 and
    // 150001 are not.
    for (int i : {999, 1000, 150000, 150001}) {
        const bool inside = i >= 1000 && i <= 150000;
        EXPECT_EQ(after[size_t(i)].Left, inside ? before[size_t(i)].Right : before[size_t(i)].Left) << i;
    }
    EXPECT_TRUE(wav.Modified);
    e.EditUndo();
    EXPECT_TRUE(SameBytes(content(), before));
}

TEST_F(EditorConvert, DCOffsetIsRemovedToBelowATenThousandthOfFullScale)
{
    setIni("[Editor]\nFilterFading=0\n");
    TWavEditor &e = open(441000);
    std::vector<TStereoFrame> frames;
    for (int i = 0; i < 441000; ++i) {
        // At 441 Hz one period is exactly 100 frames, so a sum over whole periods leaves only the
        // offset. The channels get different offsets, 0.2 and -0.1, so each is checked for itself.
        const float s = 0.25f * float(std::sin(2 * std::numbers::pi * 441.0 * i / 44100.0));
        frames.push_back({0.2f + s, -0.1f - s});
    }
    fill(frames);
    e.BindWav(false);
    e.BtnDCOffsetClick();
    const std::vector<TStereoFrame> after = content();
    // Whole periods of the tone once the filter has settled.
    double left = 0, right = 0;
    // The second half holds 220500 frames, which is 2205 whole periods. The sums are double so
    // that rounding over so many additions stays far below the limit of 1e-4.
    for (int i = 220500; i < 441000; ++i) {
        left += after[size_t(i)].Left;
        right += after[size_t(i)].Right;
    }
    EXPECT_LT(std::fabs(left / 220500), 1e-4);
    EXPECT_LT(std::fabs(right / 220500), 1e-4);
}

TEST_F(EditorConvert, PicturesOfThePagesInGerman)
{
    // The language is a setting of the whole program, so it is put back at the end for the tests
    // that follow. It is switched before the editor opens, so that the window is built with the
    // German texts.
    const int language = GetProgramLanguage();
    SetProgramLanguage(0);
    TWavEditor &e = open(44100);
    e.resize(1000, 420);
    settle();
    auto picture = [&](QWidget *Page, const QString &Name) {
        settle();
        // The layouts are activated by hand, nested ones included, so that the widgets have their
        // final sizes before the texts are measured. The fit is checked on the given page only,
        // while the picture shows the whole editor window.
        for (QLayout *l : Page->findChildren<QLayout *>())
            l->activate();
        settle();
        EXPECT_EQ(ctltest::textsThatDoNotFit(*Page), QStringList()) << Name.toStdString();
        EXPECT_TRUE(e.grab().save(klstest::artifactsFolder() + Name)) << Name.toStdString();
    };
    e.pgc->setCurrentWidget(e.TabFmtCvt);
    picture(e.TabFmtCvt, QStringLiteral("editor-format-page.png"));
    e.pgc->setCurrentWidget(e.TabFmtSpeed);
    e.cbHoldPitch->setChecked(true);
    picture(e.TabFmtSpeed, QStringLiteral("editor-speed-page.png"));
    e.BtnFmtVinyl->SetDown(true);
    e.BtnFmtVinylClick();
    picture(e.TabFmtSpeed, QStringLiteral("editor-vinyl-page.png"));
    e.BtnFmtPitch->SetDown(true);
    e.BtnFmtPitchClick();
    picture(e.TabFmtSpeed, QStringLiteral("editor-pitch-page.png"));
    e.pgc->setCurrentWidget(e.TabExtra);
    e.pgcExtra->setCurrentWidget(e.TabxFlipChannels);
    picture(e.TabExtra, QStringLiteral("editor-swap-channels-page.png"));
    e.pgc->setCurrentWidget(e.TabEditor);
    e.SetSelection(1000, 1100);
    press(e.BtnManualClick);
    picture(e.ManualClickRepairPanel, QStringLiteral("editor-click-repair-bar.png"));
    SetProgramLanguage(language);
}

} // namespace
