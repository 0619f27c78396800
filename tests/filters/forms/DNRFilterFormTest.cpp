// The dynamic noise reduction's dialog: its settings from the program ini in
// every shape a user's file may have (the trigger level shown in percent,
// stored per mille), and runs over sox-made hiss, measured from the output:
// hiss alone is taken down, a loud tone opens the filter and stays.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/restoration/KlsFilterDNR.h"

#include "RestorationFormSupport.h"
#include "SoxToneSupport.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "platform/core/Clock.h"

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace doctest;
using namespace restorationtest;
using namespace tonetest;

namespace {

// Loads ini text into the noise reduction form and compares its four spin edits, then saves
// through the dialog and reads the keys back. For the audio test, generated hiss and a tone are
// mixed into a document, the form is bound to it and run, and levels before and after are compared
// in decibels. The fixture installs a stepping clock for each test, and settings are set up before
// the form because its constructor reads them.
class DNRForm : public DocTest {
protected:
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(DNRForm, SettingsFromEveryShapeOfIni)
{
    // The trigger is checked twice. A stored value above 999 is discarded for the default, so 1000
    // gives 5.0 percent, while 700 is accepted and then limited to 50.0. Zero and negative values
    // end at 0.1. The other settings are clamped: Filtergrad 99 to 20, AttackTime -1 to 0,
    // DecayTime 5 to 10.
    struct Case {
        const char *name;
        const char *ini;
        int grad;
        double triggerPercent;
        int attack, decay;
    } cases[] = {
        {"fresh", "", 10, 5.0, 1, 100},
        {"values", "[DNRFilter]\nFiltergrad=15\nTriggerLevel=123\nAttackTime=20\nDecayTime=400\n", 15, 12.3, 20, 400},
        {"trigger above 999", "[DNRFilter]\nTriggerLevel=1000\n", 10, 5.0, 1, 100},
        {"trigger above 500", "[DNRFilter]\nTriggerLevel=700\n", 10, 50.0, 1, 100},
        {"trigger 0", "[DNRFilter]\nTriggerLevel=0\n", 10, 0.1, 1, 100},
        {"trigger negative", "[DNRFilter]\nTriggerLevel=-8\n", 10, 0.1, 1, 100},
        {"not numbers", "[DNRFilter]\nFiltergrad=x\nTriggerLevel=\nAttackTime=soon\nDecayTime=later\n", 10, 5.0, 1,
         100},
        {"out of range", "[DNRFilter]\nFiltergrad=99\nAttackTime=-1\nDecayTime=5\n", 20, 5.0, 0, 10},
        {"junk", "\xff\xfe[\x01\n=5\n[]\n", 10, 5.0, 1, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings(c.ini);
        TDNRFilter form;
        EXPECT_EQ(form.sedFiltergrad->Value(), c.grad);
        EXPECT_DOUBLE_EQ(form.sedTriggerLevel->Value(), c.triggerPercent);
        EXPECT_EQ(form.sedAttackTime->Value(), c.attack);
        EXPECT_EQ(form.sedDecayTime->Value(), c.decay);
        QTimer::singleShot(0, &form, [&] { form.SettingsPanel->BtnCfgCancel->Click(); });
        EXPECT_FALSE(form.Configure());
    }
}

TEST_F(DNRForm, ConfigureStoresTheTriggerPerMille)
{
    TSettings settings;
    TDNRFilter form;
    QTimer::singleShot(0, &form, [&] {
        // 2.5 percent is stored as 25 per mille.
        form.sedTriggerLevel->SetValue(2.5);
        form.sedDecayTime->SetValue(300);
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    // OK writes all four keys, including the two left at their defaults.
    EXPECT_EQ(IniKeys(), QStringList{"[DNRFilter] AttackTime=1 DecayTime=300 Filtergrad=10 TriggerLevel=25"});
}

TEST_F(DNRForm, HissAloneGoesDownALoudToneStays)
{
    // One second of hiss, then hiss under a loud 5 kHz tone.
    const std::vector<TStereoFrame> hiss = SoxHiss(0.01, 3);
    const std::vector<TStereoFrame> tone = SoxSine(5000, 0.5, 2);
    ASSERT_EQ(hiss.size(), size_t(3 * Rate));
    ASSERT_EQ(tone.size(), size_t(2 * Rate));
    std::vector<TStereoFrame> in = hiss;
    // The tone is added from the second second on, so the first second stays pure hiss and both
    // parts pass through a single run.
    for (size_t i = 0; i < tone.size(); ++i)
        in[Rate + i] = {in[Rate + i].Left + tone[i].Left, in[Rate + i].Right + tone[i].Right};
    // The second setting opens the trigger at its lowest level. It is checked only for a completed
    // run and finite samples; its levels are just printed.
    for (const char *ini : {"", "[DNRFilter]\nTriggerLevel=0\n"}) {
        SCOPED_TRACE(ini);
        TSettings settings(ini);
        TDoc doc(in);
        TDNRFilter form;
        Bind(form, doc, 0, int32_t(in.size()) - 1);
        EXPECT_TRUE(form.Process());
        EXPECT_TRUE(form.Modified);
        const std::vector<TStereoFrame> out = doc.Content();
        for (const TStereoFrame &f : out)
            ASSERT_TRUE(std::isfinite(f.Left) && std::isfinite(f.Right));
        // Output level minus input level, so a negative figure means the hiss was taken down.
        // Measuring starts a quarter of a second in, past the filter's start.
        const double hissDown = EnergyDb(out, Rate / 4, Rate - Rate / 8) - EnergyDb(in, Rate / 4, Rate - Rate / 8);
        // Starts half a second after the tone sets in, which gives the filter time to open.
        const double toneChange = ChangeDb(in, out, 5000, size_t(Rate + Rate / 2));
        std::printf("dnr %s: hiss alone %.1f dB, 5 kHz tone %.2f dB\n", *ini ? "trigger 0" : "defaults", hissDown,
                    toneChange);
        // An empty ini means the default settings, the only ones with fixed limits: hiss at least
        // 6 dB down, about half the amplitude, and the tone within 1 dB.
        if (!*ini) {
            EXPECT_LT(hissDown, -6.0);
            EXPECT_LT(std::fabs(toneChange), 1.0);
        }
    }
}

TEST_F(DNRForm, TextsAreLocalised)
{
    TSettings settings;
    TDNRFilter form;
    for (const QString &text : {form.windowTitle(), form.lblDegree->text(), form.lblReleaseTime->text(),
                                form.ProcessingText})
        EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
}

} // namespace
