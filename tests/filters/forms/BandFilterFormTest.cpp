// The band filters' dialogs (band-pass, low-pass, high-pass, band-stop):
// their settings from the program ini in every shape a user's file may have,
// the cut-offs each kind shows, and runs over sox-made tones, measured from
// the output: what lies in the stop band is gone, what lies in the pass band
// keeps its level.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/equalizers/KlsFilterBandPass.h"

#include "ControlTestSupport.h"
#include "RestorationFormSupport.h"
#include "SoxToneSupport.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "platform/core/Clock.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace doctest;
using namespace restorationtest;
using namespace tonetest;

namespace {

// The other three dialogs convert to a pointer to the band-pass one, which is their base, so a
// test can drive each kind through the same members. BandPass leaves the switch by its break and
// takes the last return, so a result comes back on every path.
std::unique_ptr<TBandpassFilter> NewForm(TBandFilterKind Kind)
{
    switch (Kind) {
    case TBandFilterKind::LowPass:
        return std::make_unique<TLopassFilter>();
    case TBandFilterKind::HighPass:
        return std::make_unique<THipassFilter>();
    case TBandFilterKind::BandStop:
        return std::make_unique<TBandstopFilter>();
    case TBandFilterKind::BandPass:
        break;
    }
    return std::make_unique<TBandpassFilter>();
}

class BandFilterForm : public DocTest {
protected:
    // Must stay declared before FUseClock, which is built from it: members are constructed in this
    // order and destroyed in reverse, so the clock outlives its use.
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// ---- settings ------------------------------------------------------------------------------------

TEST_F(BandFilterForm, SettingsFromEveryShapeOfIni)
{
    // Two rules decide the expected numbers. A whole number out of range is held to the nearest
    // limit: 50000 Hz becomes 22000, -5 becomes 100, degree 99 becomes 30. Text that is no whole
    // number, or one too large for 32 bits, counts as absent and gives the default of 100 Hz,
    // 16000 Hz or degree 10; so 150.5 yields 100, not 150.
    struct Case {
        const char *name;
        TBandFilterKind kind;
        const char *ini;
        int lo, hi, grad; // what the run uses (Hz; 0 = the kind has no such cut-off)
    } cases[] = {
        {"band-pass fresh", TBandFilterKind::BandPass, "", 100, 16000, 10},
        {"band-pass values", TBandFilterKind::BandPass,
         "[BandPassFilter]\nFrequencyLo=2500\nFrequencyHi=8000\nFiltergrad=4\n", 2500, 8000, 4},
        {"low-pass ignores the low cut-off", TBandFilterKind::LowPass,
         "[LowPassFilter]\nFrequencyLo=5000\nFrequencyHi=3000\n", 0, 3000, 10},
        {"high-pass ignores the high cut-off", TBandFilterKind::HighPass,
         "[HighPassFilter]\nFrequencyLo=400\nFrequencyHi=900\n", 400, 0, 10},
        {"another kind's section", TBandFilterKind::HighPass, "[LowPassFilter]\nFrequencyLo=400\n", 100, 0, 10},
        {"not numbers", TBandFilterKind::BandStop,
         "[BandStopFilter]\nFrequencyLo=low\nFrequencyHi=\nFiltergrad=steep\n", 100, 16000, 10},
        {"fractions", TBandFilterKind::BandPass, "[BandPassFilter]\nFrequencyLo=150.5\nFiltergrad=2.5\n", 100, 16000,
         10},
        {"too high", TBandFilterKind::BandPass,
         "[BandPassFilter]\nFrequencyLo=50000\nFrequencyHi=99999\nFiltergrad=99\n", 22000, 22000, 30},
        {"too low", TBandFilterKind::BandStop, "[BandStopFilter]\nFrequencyLo=-5\nFrequencyHi=0\nFiltergrad=0\n",
         100, 100, 1},
        {"beyond 32 bits", TBandFilterKind::LowPass, "[LowPassFilter]\nFrequencyHi=99999999999\n", 0, 16000, 10},
        {"junk", TBandFilterKind::BandPass, "\xff\xfe[\x01\n=5\n[]\n", 100, 16000, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before the form, whose settings are checked without opening the dialog first.
        // Being declared earlier, it also outlives the form in each round.
        TSettings settings(c.ini);
        const std::unique_ptr<TBandpassFilter> form = NewForm(c.kind);
        const TBandFilterSettings s = form->Settings();
        EXPECT_EQ(s.FrequencyLo, c.lo);
        EXPECT_EQ(s.FrequencyHi, c.hi);
        EXPECT_EQ(s.Filtergrad, c.grad);
        // Zero can stand for "no such cut-off" because a stored value is never held below 100 Hz:
        // the "too low" case has FrequencyHi=0 and still expects a visible field.
        EXPECT_EQ(form->sedFilterFrequencyLo->isHidden(), c.lo == 0);
        EXPECT_EQ(form->sedFilterFrequencyHi->isHidden(), c.hi == 0);
        // Worth checking for each row, since the limits can push both cut-offs onto one frequency,
        // as in 22000 and 22000 or 100 and 100.
        for (float r : form->Response())
            ASSERT_TRUE(std::isfinite(r));
        // Queued before Configure, which only returns once a button is clicked: the zero timer
        // fires when the dialog runs its event loop. Queued afterwards, it would come too late and
        // the test would hang.
        QTimer::singleShot(0, form.get(), [&] { form->SettingsPanel->BtnCfgCancel->Click(); });
        EXPECT_FALSE(form->Configure());
    }
}

TEST_F(BandFilterForm, ConfigureSavesOnOkOnlyInTheKindsSection)
{
    TSettings settings("[HighPassFilter]\nFrequencyLo=300\n");
    THipassFilter form;
    QTimer::singleShot(0, &form, [&] {
        // The field counts in kHz while the settings and the ini hold whole Hz, so 0.8 here is the
        // 800 expected in the file below. Cancel has to drop it and leave the loaded 300.
        form.sedFilterFrequencyLo->SetValue(0.8);
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    EXPECT_FALSE(form.Configure());
    EXPECT_EQ(form.Settings().FrequencyLo, 300);
    QTimer::singleShot(0, &form, [&] {
        form.sedFilterFrequencyLo->SetValue(0.8);
        form.sedFiltergrad->SetValue(3);
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    // The list has exactly one entry, so a key written to another kind's section would fail too.
    // The cut-off that a high-pass lacks is stored as 0 rather than left out.
    EXPECT_EQ(IniKeys(), QStringList{"[HighPassFilter] Filtergrad=3 FrequencyHi=0 FrequencyLo=800"});
    EXPECT_EQ(form.GetSampleDelay(), 64);
}

// ---- runs ---------------------------------------------------------------------------------------------

TEST_F(BandFilterForm, StopBandsGoPassBandsStay)
{
    // The least cuts lie far below the design, because the FIR only follows it closely at its grid
    // frequencies. At the default degree 10 a skirt falls 60 dB per octave: 12 kHz is two octaves
    // above the 3 kHz low-pass, 120 dB by design, yet 40 are asked. The band-stop adds its two
    // skirts: 4 kHz is an octave inside both corners, so 0.001 + 0.001 makes -54 dB.
    struct Case {
        const char *name;
        TBandFilterKind kind;
        const char *ini;
        double stop;     // Hz, a tone in the stop band
        double minCutDb; // its least attenuation
        double pass;     // Hz, a tone in the pass band
    } cases[] = {
        // The default high-pass at 100 Hz, degree 10: 60 dB per octave.
        {"high-pass removes a 30 Hz tone", TBandFilterKind::HighPass, "", 30, 30, 1000},
        {"low-pass at 3 kHz", TBandFilterKind::LowPass, "[LowPassFilter]\nFrequencyHi=3000\n", 12000, 40, 500},
        {"band-pass 1 to 4 kHz, low side", TBandFilterKind::BandPass,
         "[BandPassFilter]\nFrequencyLo=1000\nFrequencyHi=4000\n", 200, 30, 2000},
        {"band-pass 1 to 4 kHz, high side", TBandFilterKind::BandPass,
         "[BandPassFilter]\nFrequencyLo=1000\nFrequencyHi=4000\n", 15000, 40, 2000},
        {"band-stop 2 to 8 kHz", TBandFilterKind::BandStop,
         "[BandStopFilter]\nFrequencyLo=2000\nFrequencyHi=8000\n", 4000, 30, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings(c.ini);
        // Both tones go through one run. At 0.4 each their sum peaks at 0.8 at most, within full
        // scale.
        const std::vector<TStereoFrame> stop = SoxSine(c.stop, 0.4, 3), pass = SoxSine(c.pass, 0.4, 3);
        // The loops below index both tones by the same counter, so a short or missing tone must
        // end the test here.
        ASSERT_EQ(stop.size(), size_t(3 * Rate));
        ASSERT_EQ(pass.size(), stop.size());
        std::vector<TStereoFrame> in(stop.size());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = {stop[i].Left + pass[i].Left, stop[i].Right + pass[i].Right};
        TDoc doc(in);
        const std::unique_ptr<TBandpassFilter> form = NewForm(c.kind);
        // The range's end is inclusive, hence the last index and not the size.
        Bind(*form, doc, 0, int32_t(in.size()) - 1);
        EXPECT_TRUE(form->Process());
        EXPECT_TRUE(form->Modified);
        const std::vector<TStereoFrame> out = doc.Content();
        const double stopIn = Amplitude(in, c.stop, Rate), stopOut = Amplitude(out, c.stop, Rate);
        const double passIn = Amplitude(in, c.pass, Rate), passOut = Amplitude(out, c.pass, Rate);
        // Negative means quieter: a tone falling from 0.4 to 0.004 gives -40 dB. A tone removed
        // completely gives minus infinity, which still passes the check.
        const double cutDb = 20 * std::log10(stopOut / stopIn), passDb = 20 * std::log10(passOut / passIn);
        EXPECT_LT(cutDb, -c.minCutDb);
        EXPECT_LT(std::fabs(passDb), 0.5);
        std::printf("%s: %.0f Hz %.1f dB, %.0f Hz %.2f dB\n", c.name, c.stop, cutDb, c.pass, passDb);
        // Aligned with the input: the pass tone comes out where it went in.
        double diff = 0, ref = 0;
        // Only the middle one of the three seconds is compared, away from both ends, where the
        // filter meets the edge of the signal.
        for (size_t i = Rate; i < 2 * size_t(Rate); ++i) {
            diff += std::pow(double(out[i].Left) - pass[i].Left, 2);
            ref += std::pow(double(pass[i].Left), 2);
        }
        // The error energy may reach a hundredth of the tone's. A shift alone uses that up at
        // about 0.1 radian, which at 1000 Hz is 16 microseconds, less than one frame at 44.1 kHz.
        // What remains of the stop tone counts as error as well.
        EXPECT_LT(10 * std::log10(diff / ref), -20.0) << "output shifted against the input";
    }
}

// The filter looks 64 frames ahead (its kernel is linear-phase), so the end
// of a range is filtered with what follows it; nothing outside the range
// changes, whatever its length.
TEST_F(BandFilterForm, RangesOfEveryLengthStayInside)
{
    const std::vector<TStereoFrame> tone = SoxSine(40, 0.5, 1);
    ASSERT_FALSE(tone.empty());
    // Both ends are inclusive: one frame, then 64 and 65 frames on either side of the look-ahead,
    // the whole tone, and the last 30 frames, where the look-ahead runs past the end of the
    // document.
    const std::pair<int32_t, int32_t> ranges[] = {{0, 0}, {100, 163}, {1000, 1064}, {0, Rate - 1}, {Rate - 30, Rate - 1}};
    for (const auto &[start, end] : ranges) {
        SCOPED_TRACE(testing::Message() << start << ".." << end);
        TSettings settings;
        TDoc doc(tone);
        THipassFilter form;
        Bind(form, doc, start, end);
        TProgressLog log;
        log.Attach(form);
        EXPECT_TRUE(form.Process());
        log.ExpectSane();
        const std::vector<TStereoFrame> out = doc.Content();
        bool changed = false;
        // Frames are compared exactly, without a tolerance: outside the range even a rounding
        // difference would mean that the run had written there. Inside, one differing frame is
        // enough to show that the filter ran.
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i].Left) && std::isfinite(out[i].Right)) << i;
            const bool same = out[i].Left == tone[i].Left && out[i].Right == tone[i].Right;
            if (int32_t(i) < start || int32_t(i) > end)
                ASSERT_TRUE(same) << i;
            else
                changed = changed || !same;
        }
        EXPECT_TRUE(changed) << "the 40 Hz tone lies below the 100 Hz cut-off";
    }
}

TEST_F(BandFilterForm, TextsAndPicture)
{
    TSettings settings("[BandPassFilter]\nFrequencyLo=300\nFrequencyHi=5000\nFiltergrad=4\n");
    for (TBandFilterKind kind : {TBandFilterKind::BandPass, TBandFilterKind::LowPass, TBandFilterKind::HighPass,
                                 TBandFilterKind::BandStop}) {
        const std::unique_ptr<TBandpassFilter> form = NewForm(kind);
        for (const QString &text : {form->windowTitle(), form->lblFilterOrder->text(), form->ProcessingText})
            EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
    }
    // A separate band-pass dialog for the picture, showing the 300 Hz, 5000 Hz and degree 4 stored
    // above.
    TBandpassFilter form;
    QTimer::singleShot(0, &form, [&] {
        // Saved from within the running dialog and before the click that closes it.
        ctltest::saveArtifact(&form, QStringLiteral("bandpass-filter-settings"));
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    form.Configure();
}

} // namespace
