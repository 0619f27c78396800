// The rumble and notch filters' dialogs: their settings from the program ini
// in every shape a user's file may have, the notch's buttons and its guard
// against an empty band, and runs over sox-made tones, measured from the
// output: rumble and hum with its harmonics go, a 1 kHz tone stays.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/equalizers/KlsFilterNotch.h"
#include "filters/forms/equalizers/KlsFilterRumble.h"

#include "RestorationFormSupport.h"
#include "SoxToneSupport.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace doctest;
using namespace restorationtest;
using namespace tonetest;

namespace {

// Checks two dialogs at both ends: how they read and store their ini settings, and what their runs
// do to a document's frames. TSettings has to be built before a form, since the form takes its
// start values from that ini when it is constructed. For a run, Bind ties the form to a TDoc and a
// frame range, Process works on it, and doc.Content() gives the result to compare with the input.
class RumbleNotchForm : public DocTest {
protected:
    SteppingClock FClock;
    // Has to follow FClock: members are built in declaration order and destroyed in reverse, so
    // the clock exists for as long as it is in use.
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(RumbleNotchForm, RumbleSettingsFromEveryShapeOfIni)
{
    // Numbers outside 5 to 300 are moved to the nearer end (2 gives 5, 1000 gives 300), and text
    // that is no number gives the default 30. 99999999999 does not fit a 32-bit integer and counts
    // as unreadable, so it gives 30 and not 300.
    struct Case {
        const char *ini;
        int frequency;
    } cases[] = {
        {"", 30},
        {"[RumblingFilter]\nFrequency=80\n", 80},
        {"[RumblingFilter]\nFrequency=\n", 30},
        {"[RumblingFilter]\nFrequency=deep\n", 30},
        {"[RumblingFilter]\nFrequency=2\n", 5},
        {"[RumblingFilter]\nFrequency=1000\n", 300},
        {"[RumblingFilter]\nFrequency=-40\n", 5},
        {"[RumblingFilter]\nFrequency=99999999999\n", 30},
        {"\xff\xfe[\x01\n=5\n[]\n", 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        TSettings settings(c.ini);
        TRumbleFilterForm form;
        EXPECT_EQ(form.sedLoFrequency->Value(), c.frequency);
        // Configure waits for a button, so the Cancel click is queued first and fires once the
        // dialog's event loop runs.
        QTimer::singleShot(0, &form, [&] { form.SettingsPanel->BtnCfgCancel->Click(); });
        EXPECT_FALSE(form.Configure());
    }
}

TEST_F(RumbleNotchForm, NotchSettingsFromEveryShapeOfIni)
{
    // The edges are held to 10 to 150 and the harmonics to 0 to 99. An upper edge below the lower
    // one is raised to one above it: 60 and 50 become 60 and 61. At 150 there is no room above, so
    // 150 and 150 stay as an empty band.
    struct Case {
        const char *ini;
        int lo, hi, harmonics;
    } cases[] = {
        {"", 45, 55, 1},
        {"[NotchFilter]\nLoFrequency=57\nHiFrequency=63\nHarmonics=4\n", 57, 63, 4},
        {"[NotchFilter]\nLoFrequency=60\nHiFrequency=50\n", 60, 61, 1},
        {"[NotchFilter]\nLoFrequency=150\nHiFrequency=150\n", 150, 150, 1},
        {"[NotchFilter]\nLoFrequency=hum\nHiFrequency=\nHarmonics=many\n", 45, 55, 1},
        {"[NotchFilter]\nLoFrequency=1\nHiFrequency=1000\nHarmonics=500\n", 10, 150, 99},
        {"[NotchFilter]\nHarmonics=-3\n", 45, 55, 0},
        {"\xff\xfe[\x01\n=5\n[]\n", 45, 55, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        TSettings settings(c.ini);
        TNotchFilterForm form;
        EXPECT_EQ(form.sedLoFrequency->Value(), c.lo);
        EXPECT_EQ(form.sedHiFrequency->Value(), c.hi);
        EXPECT_EQ(form.sedHarmonics->Value(), c.harmonics);
        // OK needs a band of some width; of these rows only 150 to 150 leaves it disabled.
        EXPECT_EQ(form.SettingsPanel->BtnCfgOk->isEnabled(), c.lo < c.hi);
        QTimer::singleShot(0, &form, [&] { form.SettingsPanel->BtnCfgCancel->Click(); });
        EXPECT_FALSE(form.Configure());
    }
}

TEST_F(RumbleNotchForm, NotchButtonsAndTheEmptyBand)
{
    TSettings settings;
    TNotchFilterForm form;
    form.Btn60->Click();
    EXPECT_EQ(form.sedLoFrequency->Value(), 55);
    EXPECT_EQ(form.sedHiFrequency->Value(), 65);
    form.Btn50->Click();
    EXPECT_EQ(form.sedLoFrequency->Value(), 45);
    EXPECT_EQ(form.sedHiFrequency->Value(), 55);
    // The lower edge at 80 passes the upper one at 55, which disables OK. Edits are not corrected
    // as loaded values are; the user has to raise the upper edge to open the band again.
    form.sedLoFrequency->SetValue(80);
    EXPECT_FALSE(form.SettingsPanel->BtnCfgOk->isEnabled());
    form.sedHiFrequency->SetValue(90);
    EXPECT_TRUE(form.SettingsPanel->BtnCfgOk->isEnabled());
    // The edges are set again inside the running dialog, so the result does not depend on what
    // Configure does with values set before it.
    QTimer::singleShot(0, &form, [&] {
        form.sedLoFrequency->SetValue(80);
        form.sedHiFrequency->SetValue(90);
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    // OK stores all three settings, the untouched Harmonics with its default 1 included.
    EXPECT_EQ(IniKeys(), QStringList{"[NotchFilter] Harmonics=1 HiFrequency=90 LoFrequency=80"});
}

TEST_F(RumbleNotchForm, HumAndItsHarmonicsGoA1kHzToneStays)
{
    // 50 Hz hum with its harmonics up to 200 Hz; three harmonics notched
    // besides the fundamental.
    TSettings settings("[NotchFilter]\nLoFrequency=47\nHiFrequency=53\nHarmonics=3\n");
    const std::vector<double> hum = {50, 100, 150, 200};
    std::vector<double> voices = hum;
    voices.push_back(1000);
    const std::vector<TStereoFrame> in = SoxSines(voices, 0.15, 4);
    // Four seconds of frames; a missing or short tone ends the test here, before anything is
    // measured on it.
    ASSERT_EQ(in.size(), size_t(4 * Rate));
    TDoc doc(in);
    TNotchFilterForm form;
    // The end frame is inclusive, hence the size less one.
    Bind(form, doc, 0, int32_t(in.size()) - 1);
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    const std::vector<TStereoFrame> out = doc.Content();
    for (double f : hum) {
        const double cut = ChangeDb(in, out, f, Rate);
        // A change of -30 dB leaves about 3 % of the tone's amplitude.
        EXPECT_LT(cut, -30.0) << f;
        std::printf("notch: %.0f Hz %.1f dB\n", f, cut);
    }
    const double kept = ChangeDb(in, out, 1000, Rate);
    // The limit holds for gain and loss alike; 0.1 dB is a little over 1 % in amplitude.
    EXPECT_LT(std::fabs(kept), 0.1);
    std::printf("notch: 1000 Hz %.3f dB\n", kept);
}

// The filter has to be steep to pass: 25 Hz lies well under an octave below the 40 Hz setting and
// must still lose 30 dB.
TEST_F(RumbleNotchForm, RumbleGoesA1kHzToneStays)
{
    TSettings settings("[RumblingFilter]\nFrequency=40\n");
    const std::vector<TStereoFrame> in = SoxSines({15, 25, 1000}, 0.2, 4);
    ASSERT_EQ(in.size(), size_t(4 * Rate));
    TDoc doc(in);
    TRumbleFilterForm form;
    Bind(form, doc, 0, int32_t(in.size()) - 1);
    EXPECT_TRUE(form.Process());
    const std::vector<TStereoFrame> out = doc.Content();
    for (double f : {15.0, 25.0}) {
        const double cut = ChangeDb(in, out, f, Rate);
        EXPECT_LT(cut, -30.0) << f;
        std::printf("rumble: %.0f Hz %.1f dB\n", f, cut);
    }
    EXPECT_LT(std::fabs(ChangeDb(in, out, 1000, Rate)), 0.1);
}

TEST_F(RumbleNotchForm, RangesAreKeptTo)
{
    const std::vector<TStereoFrame> in = SoxSines({20, 50}, 0.3, 1);
    ASSERT_FALSE(in.empty());
    // A single frame, a stretch inside the document, and its last 100 frames; both ends belong to
    // the range.
    const std::pair<int32_t, int32_t> ranges[] = {{0, 0}, {500, 9000}, {Rate - 100, Rate - 1}};
    for (const auto &[start, end] : ranges) {
        SCOPED_TRACE(testing::Message() << start << ".." << end);
        for (int notch = 0; notch < 2; ++notch) {
            TSettings settings;
            // Each run gets a fresh document, since Process changes it. The form is declared after
            // it and so is destroyed first, while the document it is bound to still exists.
            TDoc doc(in);
            std::unique_ptr<TFilterForm> form;
            if (notch)
                form = std::make_unique<TNotchFilterForm>();
            else
                form = std::make_unique<TRumbleFilterForm>();
            Bind(*form, doc, start, end);
            EXPECT_TRUE(form->Process());
            const std::vector<TStereoFrame> out = doc.Content();
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_TRUE(std::isfinite(out[i].Left) && std::isfinite(out[i].Right)) << i;
                if (int32_t(i) < start || int32_t(i) > end) {
                    // Compared exactly, without a tolerance: frames outside the range must not
                    // even be rounded.
                    ASSERT_TRUE(out[i].Left == in[i].Left && out[i].Right == in[i].Right) << i;
                }
            }
        }
    }
}

// An empty text, or one that starts with # or ?, counts as a text that was not found.
TEST_F(RumbleNotchForm, TextsAreLocalised)
{
    TSettings settings;
    TRumbleFilterForm rumble;
    TNotchFilterForm notch;
    for (const QString &text : {rumble.windowTitle(), rumble.lblLoFrequency->text(), rumble.ProcessingText,
                                notch.windowTitle(), notch.lblHarmonics->text(), notch.ProcessingText})
        EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
}

} // namespace
