// The gap filter's dialog: its settings from the program ini in every shape a
// user's file may have, the settings dialog and its profiles, runs over a
// document with drop-outs (whole, channel by channel, tiny ranges), the
// cancel that leaves the document as it was, and its pictures.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/restoration/KlsFilterGap.h"

#include "FilterTestSupport.h"
#include "RestorationFormSupport.h"
#include "support/ScriptedDialogs.h"

#include "ControlTestSupport.h"
#include "foundation/forms/controls/Handman.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace doctest;
using namespace restorationtest;
using filtertest::IniLayout;

namespace {

// Most runs start from a synthetic tone with stretches set to zero, bind it to a TGapFilterForm
// and compare the result with doc.Model, the content before the run, and at times with the
// undamaged tone. TSettings comes before the form in each test that makes its own, because the
// form loads the ini while it is constructed. Process and Configure return only when the run or
// the dialog has ended. The tests therefore act from inside them, through OnProgress during a run
// and through a zero timer queued before Configure.
constexpr int Rate = 44100;

// Seconds of 441 and 882 Hz (a period of exactly 100 frames) at half scale,
// the right channel a quarter period behind the left.
std::vector<TStereoFrame> Tone(double Seconds)
{
    // Rounded rather than cut off, so a length given as frames divided by Rate comes back as
    // exactly that number of frames.
    std::vector<TStereoFrame> frames(size_t(std::lrint(Seconds * Rate)));
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto at = [](double n) {
            // The argument is in frames: one turn per 100 frames is 441 Hz at 44100, one per 50 is
            // 882 Hz. The amplitudes 0.3 and 0.2 add up to at most 0.5, so the tone cannot clip.
            return float(0.3 * std::sin(2 * M_PI * n / 100.0) + 0.2 * std::sin(2 * M_PI * n / 50.0));
        };
        frames[i] = {at(double(i)), at(double(i) + 25.0)};
    }
    return frames;
}

// A stretch of Length frames from Pos that is set to zero. Pos + Length must not pass the end of
// the material, as WithDropOuts does not check it.
struct TDropOut {
    int Channel; // -1 both
    int32_t Pos, Length;
};

// Takes the frames by value, so the caller's clean tone stays intact and can serve as the
// reference for the repair.
std::vector<TStereoFrame> WithDropOuts(std::vector<TStereoFrame> Frames, const std::vector<TDropOut> &Gaps)
{
    for (const TDropOut &g : Gaps)
        for (int32_t i = g.Pos; i < g.Pos + g.Length; ++i) {
            // Written as "not the other channel" so that -1 passes both tests: 0 clears the left
            // only, 1 the right only, -1 both.
            if (g.Channel != 1)
                Frames[size_t(i)].Left = 0.0f;
            if (g.Channel != 0)
                Frames[size_t(i)].Right = 0.0f;
        }
    return Frames;
}

double Sq(double V)
{
    return V * V;
}

class GapForm : public DocTest {
protected:
    // Declared before FUseClock, which is given a reference to it: members are destroyed in
    // reverse order, so the clock outlives its installation.
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// ---- settings ------------------------------------------------------------------------------------

TEST_F(GapForm, SettingsFromEveryShapeOfIni)
{
    // Two rules show in the expected values. A whole number outside the range is clamped, so -10
    // gives -40 and 500 gives 100, while text that is no 32-bit whole number, such as 3ms, -55.5
    // or 99999999999, gives the defaults -70 and 30. Of duplicate keys or sections the first
    // counts. A named profile is read from its own section, GapFilter.Tape, and if that section is
    // absent the plain section's values apply and no profile is shown.
    struct Case {
        const char *name;
        const char *ini;
        int limit, width;
        const char *profile; // shown in the drop-down
    } cases[] = {
        {"fresh ini", "", -70, 30, ""},
        {"values", "[GapFilter]\nDetectLimit=-50\nMinGapWidth=45\n", -50, 45, ""},
        {"missing keys", "[GapFilter]\nOther=1\n", -70, 30, ""},
        {"empty values", "[GapFilter]\nDetectLimit=\nMinGapWidth=\n", -70, 30, ""},
        {"not numbers", "[GapFilter]\nDetectLimit=quiet\nMinGapWidth=3ms\n", -70, 30, ""},
        {"fractions", "[GapFilter]\nDetectLimit=-55.5\nMinGapWidth=2.5\n", -70, 30, ""},
        {"too high", "[GapFilter]\nDetectLimit=-10\nMinGapWidth=500\n", -40, 100, ""},
        {"too low", "[GapFilter]\nDetectLimit=-200\nMinGapWidth=0\n", -80, 1, ""},
        {"negative width", "[GapFilter]\nMinGapWidth=-30\n", -70, 1, ""},
        {"beyond 32 bits", "[GapFilter]\nDetectLimit=-99999999999\nMinGapWidth=99999999999\n", -70, 30, ""},
        {"duplicate keys", "[GapFilter]\nDetectLimit=-60\nDetectLimit=-45\nMinGapWidth=20\nMinGapWidth=90\n", -60,
         20, ""},
        {"duplicate sections", "[GapFilter]\nMinGapWidth=20\n[GapFilter]\nMinGapWidth=90\n", -70, 20, ""},
        {"a user profile", "[GapFilter]\nUser=Tape\n[GapFilter.Tape]\nDetectLimit=-45\nMinGapWidth=80\n", -45, 80,
         "Tape"},
        {"a broken user profile", "[GapFilter]\nUser=Tape\n[GapFilter.Tape]\nDetectLimit=none\nMinGapWidth=999\n", -70,
         100, "Tape"},
        {"a missing user profile", "[GapFilter]\nUser=Gone\nDetectLimit=-66\n", -66, 30, ""},
        {"junk", "\xff\xfe[\x01\n=5\n[]\n", -70, 30, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings(c.ini);
        TGapFilterForm form;
        EXPECT_EQ(form.sedGapLimit->Value(), c.limit);
        EXPECT_EQ(form.sedGapWidth->Value(), c.width);
        EXPECT_TRUE(form.sedGapLimit->IsValidText());
        EXPECT_TRUE(form.sedGapWidth->IsValidText());
        EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->currentText(), QString::fromLatin1(c.profile));
        // The loading state must be over once the constructor returns, however broken the ini was.
        EXPECT_FALSE(form.IsLoadingCfg());
        // The dialog opens whatever the file held.
        QTimer::singleShot(0, form.SettingsPanel->BtnCfgCancel, [&] { form.SettingsPanel->BtnCfgCancel->Click(); });
        // The zero timer was queued beforehand and fires in the dialog's own event loop. Without
        // it Configure would wait for a user; with it the cancel makes it return false.
        EXPECT_FALSE(form.Configure());
        EXPECT_EQ(form.sedGapLimit->Value(), c.limit);
    }
}

TEST_F(GapForm, ConfigureShowsTheSettingsAndSavesOnOkOnly)
{
    TSettings settings("[GapFilter]\nDetectLimit=-60\nMinGapWidth=20\n");
    TGapFilterForm form;
    EXPECT_EQ(form.sedGapLimit->MinValue(), -80);
    EXPECT_EQ(form.sedGapLimit->MaxValue(), -40);
    EXPECT_EQ(form.sedGapWidth->MinValue(), 1);
    EXPECT_EQ(form.sedGapWidth->MaxValue(), 100);
    // Shown before, as the filter chooser shows it.
    form.show();
    // The size before any dialog, needed twice: to work out the size while configuring and to
    // check that it is restored afterwards.
    const QSize designed = form.size();
    QSize shown;
    // Runs while Configure is waiting. The size is only recorded here and compared after the
    // return, and the edits are made so that the cancel has something to drop.
    QTimer::singleShot(0, &form, [&] {
        shown = form.size();
        EXPECT_TRUE(form.CfgPanel->isVisible());
        EXPECT_TRUE(form.ProgressBarPanel->isHidden());
        EXPECT_GE(form.InfoPanel->height(), form.CfgPanel->height()) << "the whole panel shows";
        form.sedGapLimit->SetValue(-45);
        form.sedGapWidth->SetValue(70);
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    EXPECT_FALSE(form.Configure());
    // While configuring, the form is as wide as the settings panel plus 2 pixels, and lower than
    // designed by the height of the hidden progress bar.
    const QSize configuring(form.CfgPanel->width() + 2, designed.height() - TFilterForm::ProgressBarHeight);
    EXPECT_EQ(shown, configuring);
    EXPECT_EQ(form.size(), designed);
    EXPECT_TRUE(form.CfgPanel->isHidden());
    EXPECT_EQ(form.sedGapLimit->Value(), -60) << "cancel drops the edits";
    EXPECT_EQ(form.sedGapWidth->Value(), 20);

    // Defaults, then OK.
    QTimer::singleShot(0, &form, [&] {
        // Catches a size that drifts: if the first dialog had not put everything back, the second
        // would be laid out from a wrong starting size.
        EXPECT_EQ(form.size(), configuring) << "the second time too";
        form.SettingsPanel->BtnCfgDefault->Click();
        EXPECT_EQ(form.sedGapLimit->Value(), -70);
        EXPECT_EQ(form.sedGapWidth->Value(), 30);
        // Edited after Default, so the saved line must mix both sources: -70 from the defaults and
        // 12 from this edit.
        form.sedGapWidth->SetValue(12);
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    // The file began with -60 and 20. The values of the accepted dialog replace them, and the
    // cancelled -45 and 70 appear nowhere.
    EXPECT_EQ(IniLayout(), QStringList{"[GapFilter] DetectLimit=-70 MinGapWidth=12"});
}

TEST_F(GapForm, ProfilesAreSavedAndDeleted)
{
    TSettings settings;
    klstest::ScriptedDialogs boxes;
    {
        // The block ends the first form before the second is made, so what the second one shows
        // can only have come from the ini.
        TGapFilterForm form;
        form.sedGapLimit->SetValue(-50);
        form.sedGapWidth->SetValue(44);
        form.SettingsPanel->coBoxUserCfg->setCurrentText(QStringLiteral("Tape"));
        // The answer is queued before the click, because the save asks for the profile's name
        // while Click is still running.
        boxes.answerText(QStringLiteral("Tape"));
        form.SettingsPanel->BtnUserCfgSave->Click();
        EXPECT_EQ(Items(form.SettingsPanel->coBoxUserCfg), QStringList{"Tape"});
        // A change leaves the profile; choosing it again loads it.
        form.sedGapWidth->SetValue(5);
        // The profile is only left, not altered: its section still holds 44, which selecting it
        // again brings back in place of the 5.
        EXPECT_TRUE(form.GetUserProfile().isEmpty());
        form.SettingsPanel->coBoxUserCfg->setCurrentIndex(0);
        EXPECT_EQ(form.sedGapWidth->Value(), 44);
        form.SaveUserCfg();
    }
    // With a profile chosen, the plain section keeps just its name, and the values stand in the
    // profile's own section.
    EXPECT_EQ(IniLayout(), (QStringList{"[GapFilter.Tape] DetectLimit=-50 MinGapWidth=44", "[GapFilter] User=Tape"}));
    {
        TGapFilterForm form;
        EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->currentText(), QStringLiteral("Tape"));
        EXPECT_EQ(form.sedGapLimit->Value(), -50);
        // Deleting asks for confirmation, so the Yes has to be waiting before the button is
        // clicked.
        boxes.answer(kls::MsgResult::Yes);
        form.SettingsPanel->BtnUserCfgDelete->Click();
        EXPECT_TRUE(Items(form.SettingsPanel->coBoxUserCfg).isEmpty());
        form.SaveUserCfg();
    }
    // Deleting removes the section and the User key but not the values in the dialog: -50 and 44
    // stay as the current settings and now go to the plain section.
    EXPECT_EQ(IniLayout(), QStringList{"[GapFilter] DetectLimit=-50 MinGapWidth=44"});
}

// ---- runs -------------------------------------------------------------------------------------------

// Drop-outs on both channels and on one are bridged with the tone they
// interrupt; nothing away from them changes.
TEST_F(GapForm, BridgesTheDropOutsOfTheRange)
{
    struct Case {
        const char *name;
        bool left, right;
    } cases[] = {{"both channels", true, true}, {"right channel only", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings;
        const std::vector<TStereoFrame> clean = Tone(3.0);
        // The three drop-outs cover both channels at once, the left alone and the right alone.
        // They lie far enough apart that their blend zones do not touch: the left one ends at
        // frame 88640 and the right one starts at 93200.
        const std::vector<TDropOut> gaps = {{-1, Rate, 220}, {0, 2 * Rate, 441}, {1, 2 * Rate + 5000, 300}};
        TDoc doc(WithDropOuts(clean, gaps));
        TGapFilterForm form;
        // The end frame is inclusive, so the whole document runs from 0 to NumSamples - 1.
        Bind(form, doc, 0, doc.Wav.NumSamples - 1);
        form.SetChannelSelected(0, c.left);
        form.SetChannelSelected(1, c.right);
        const QSize designed = form.size();
        EXPECT_TRUE(form.Process());
        EXPECT_TRUE(form.Modified);
        EXPECT_FALSE(form.Cancelled);
        EXPECT_EQ(form.size(), designed);
        // The engine's lengths in frames at 44100 Hz, about 2 ms for the blend, 5 ms for the
        // comparison and 50 ms for the search. A change of their rounding shows up here.
        EXPECT_EQ(form.CrossFade, 88);
        EXPECT_EQ(form.CompareLength, 220); // 220.5 rounded to even
        EXPECT_EQ(form.MaxSearch, 2205);

        const std::vector<TStereoFrame> out = doc.Content();
        // The repair may also alter frames next to a gap, here up to 90 on each side. For the
        // first gap that allows frames 44010 to 44409.
        const int32_t blend = form.CrossFade + 2;
        for (const TDropOut &g : gaps) {
            for (int ch = 0; ch < 2; ++ch) {
                // A channel this drop-out does not touch has no damage, and the strict comparison
                // below would then ask for zero to be less than zero.
                if (g.Channel >= 0 && g.Channel != ch)
                    continue;
                const bool chosen = ch == 0 ? c.left : c.right;
                // Both are summed squared distances from the clean tone, before the run and after
                // it. Being energies, a thousandth of the damage is 30 dB. For a channel that was
                // not selected the two sums must be exactly equal, since its samples are the same
                // and are added in the same order.
                double damage = 0.0, left = 0.0;
                for (int32_t i = g.Pos - blend; i < g.Pos + g.Length + blend; ++i) {
                    const auto sample = [ch](const TStereoFrame &f) { return double(ch == 0 ? f.Left : f.Right); };
                    damage += Sq(sample(doc.Model[size_t(i)]) - sample(clean[size_t(i)]));
                    left += Sq(sample(out[size_t(i)]) - sample(clean[size_t(i)]));
                }
                if (chosen)
                    EXPECT_LT(left, damage / 1000.0) << g.Pos << " " << ch << ": 30 dB closer to the lost tone";
                else
                    EXPECT_EQ(left, damage) << g.Pos << " " << ch;
            }
        }
        // The other half of the check: each frame outside a channel's blend zones must be
        // bit-identical. Asserting stops at the first difference instead of reporting thousands.
        for (size_t i = 0; i < out.size(); ++i) {
            const int32_t f = int32_t(i);
            bool near[2] = {false, false};
            for (const TDropOut &g : gaps)
                for (int ch = 0; ch < 2; ++ch)
                    if ((g.Channel < 0 || g.Channel == ch) && f >= g.Pos - blend && f < g.Pos + g.Length + blend)
                        near[ch] = true;
            if (!near[0]) {
                ASSERT_EQ(out[i].Left, doc.Model[i].Left) << i;
            }
            if (!near[1]) {
                ASSERT_EQ(out[i].Right, doc.Model[i].Right) << i;
            }
        }
    }
}

TEST_F(GapForm, MonoStaysMono)
{
    TSettings settings;
    std::vector<TStereoFrame> mono = WithDropOuts(Tone(2.0), {{-1, Rate, 300}});
    // Tone puts the right channel 25 frames ahead in its argument, so the left is copied over it
    // to make the material truly mono, gaps included.
    for (TStereoFrame &f : mono)
        f.Right = f.Left;
    TDoc doc(mono, false);
    TGapFilterForm form;
    form.SetStereo(false);
    Bind(form, doc, 0, doc.Wav.NumSamples - 1);
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    const std::vector<TStereoFrame> out = doc.Content();
    // Frame 44250 lies in the middle of the gap from 44100 to 44399, which held zeros before the
    // run.
    EXPECT_NE(out[size_t(Rate + 150)].Left, 0.0f);
    for (const TStereoFrame &f : out)
        ASSERT_EQ(f.Left, f.Right);
}

// Cancelled while the right channel is scanned, after the left one's gaps
// were bridged: those stay bridged, the gauge still shows full at the end,
// and Process returns true (Cancelled tells the cancel).
TEST_F(GapForm, CancelKeepsTheBridgedGapsAndProcessReturnsTrue)
{
    // The lambdas capture nothing, so they convert to plain function pointers and the three ways
    // of cancelling fit into one table.
    struct Case {
        const char *name;
        void (*act)(TGapFilterForm &);
    } cases[] = {
        {"cancel button", [](TGapFilterForm &f) { f.BtnCancel->Click(); }},
        {"escape", [](TGapFilterForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"closing the form", [](TGapFilterForm &f) { f.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings;
        TDoc doc(WithDropOuts(Tone(4.0), {{-1, Rate, 220}, {-1, 3 * Rate, 300}}));
        TGapFilterForm form;
        Bind(form, doc, 1000, doc.Wav.NumSamples - 1000);
        bool changedBeforeCancel = false;
        bool fullAfterCancel = false;
        // Called during the run, and the first branch must come first: once the cancel has been
        // given, the handler only watches for a final 100 and cannot cancel a second time.
        form.OnProgress = [&](QObject *, int Percent) {
            if (form.Cancelled) {
                fullAfterCancel = fullAfterCancel || Percent == 100;
                return;
            }
            // The second processing text marks the right channel's pass. Waiting for it, and for
            // 20 percent, makes sure the left channel is finished before the cancel comes.
            if (form.StatusText != form.ProcessingText[1] || Percent < 20)
                return;
            // Taken before the act, while the run is still going, so a difference here can only be
            // the left channel's bridged gaps.
            changedBeforeCancel = !SameFrames(doc.Content(), doc.Model);
            c.act(form);
        };
        EXPECT_TRUE(ExpectCancelKeepsWhatWasDone(form, doc, changedBeforeCancel));
        EXPECT_TRUE(fullAfterCancel);
    }
}

// Ranges shorter than the engine's windows, one frame, the document's last
// partial store block, a range ending inside a gap: the run completes,
// nothing outside the range changes, nothing past its end is read (loud
// audio there changes nothing), and the progress shows sane figures.
TEST_F(GapForm, TinyRangesAndTheDocumentsEnd)
{
    const int32_t b = WavTmpBlockFrames;
    // One full store block and 1234 frames of a second. The fixed drop-out below reaches frame
    // 44399, so WavTmpBlockFrames has to be at least 43166 for it to fit.
    const int32_t length = b + 1234;
    // Both ends are inclusive: {40000, 40000} is one frame and {40000, 40099} is 100. {44080,
    // 44200} begins 20 frames before the gap at 44100 and ends inside it. {b - 5000, length - 1}
    // crosses the block border and takes in the left gap and the right one at the very end, and
    // the last case is a single frame within that final gap.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{40000, 40000}, {0, 0}, {40000, 40099}, {44080, 44200}, {b - 5000, length - 1}, {length - 1, length - 1}};
    const std::vector<TStereoFrame> damaged =
        WithDropOuts(Tone(double(length) / Rate), {{-1, 44100, 300}, {0, b - 2000, 400}, {1, length - 200, 200}});
    CheckRangeEdges<TGapFilterForm>(damaged, cases);
}

TEST_F(GapForm, TextsAreLocalised)
{
    TSettings settings;
    TGapFilterForm form;
    for (const QString &text : {form.windowTitle(), form.lblGapDetectLimit->text(), form.lblMinGapWidth->text(),
                                form.SettingsPanel->BtnCfgOk->Caption(), form.SettingsPanel->BtnCfgDefault->Caption(), form.SettingsPanel->lblUserProfile->text(),
                                form.ProcessingText[0], form.ProcessingText[1]})
        EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
    // The two texts have to differ because the cancel test above recognises the right channel's
    // pass by comparing StatusText with the second one.
    EXPECT_NE(form.ProcessingText[0], form.ProcessingText[1]);
}

// ---- pictures ------------------------------------------------------------------------------------

TEST_F(GapForm, Pictures)
{
    TSettings settings;
    TDoc doc(WithDropOuts(Tone(4.0), {{-1, Rate, 220}}));
    TGapFilterForm form;
    Bind(form, doc, 0, doc.Wav.NumSamples - 1);
    bool saved = false;
    form.OnProgress = [&](QObject *, int Percent) {
        if (Percent < 40 || saved)
            return;
        // Set before the picture is taken, so later progress calls return at once and the run
        // yields a single picture.
        saved = true;
        for (int i = 0; i < 5; ++i) {
            // The animation is moved by hand, five ticks each 55 ms apart on the test's clock, so
            // the picture shows it under way without waiting for a real timer.
            FClock.sleep(55);
            form.HandManPanel->TimerTimer();
        }
        ctltest::saveArtifact(&form, QStringLiteral("gap-filter-running"));
    };
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(saved);
    // Queued only after the run has ended, so the second picture is taken in the settings dialog;
    // the cancel then lets Configure return.
    QTimer::singleShot(0, &form, [&] {
        ctltest::saveArtifact(&form, QStringLiteral("gap-filter-settings"));
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    form.Configure();
}

} // namespace
