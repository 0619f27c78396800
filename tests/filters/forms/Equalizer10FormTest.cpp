// The 10-band equalizer's window and its offline filter: a band moved in the
// window, saved by OK and run over a document of sox tones, measured at the
// band centres; the input given back in place by the flat curve; settings
// from a damaged ini; user presets saved, loaded and deleted; and a picture
// in both languages.
#include "filters/forms/equalizers/KlsFilterEqualizer10.h"

#include "ControlTestSupport.h"
#include "EqualizerFormSupport.h"
#include "FilterTestSupport.h"
#include "SoxToneSupport.h"
#include "support/ScriptedDialogs.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxVTrackBar.h"

#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

using filtertest::IniLayout;

namespace {

using eqtest::TSettingsFolder;
using Equalizer10Form = eqtest::EqualizerWindowTest;

// The window and the filter meet only through the stored settings here: OK writes the bars out,
// and RunFilter has the filter read them back before it processes the document. A failure can
// therefore lie in the saving, the loading or the filtering.
TEST_F(Equalizer10Form, ABandMovedInTheWindowIsHeardAtItsCentre)
{
    struct Case {
        int band;
        double hz;      // its centre
        double otherHz; // the centre of a band left at 0 dB
        // Bar position in tenths of a decibel: 60 is +6.0 dB and -45 is -4.5 dB. The check divides
        // by 10.0, not 10, so that the half decibel of -4.5 is kept.
        int tenths;
    } cases[] = {
        {1, 170, 3000, 60},
        {5, 1000, 12000, -90},
        {7, 6000, 310, 120},
        {9, 16000, 600, -45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz);
        // Declared outside the window's block, because the folder must outlive the window: the
        // filter loads from it after the window is gone.
        TSettingsFolder settings;
        {
            TEqualizer10Form window;
            window.Start(false);
            window.s[c.band]->SetPos(c.tenths);
            window.BtnOkClick();
        }
        const std::vector<TStereoFrame> in = tonetest::SoxSines({c.hz, c.otherHz}, 0.2, 2);
        ASSERT_FALSE(in.empty());
        const std::vector<TStereoFrame> out = eqtest::RunFilter<TEqualizerFilter10>(in);
        EXPECT_NEAR(tonetest::ChangeDb(in, out, c.hz, 22050), c.tenths / 10.0, 0.5);
        // The second tone sits at the centre of an untouched band, so a gain applied to the whole
        // spectrum would pass the check above and fail this one.
        EXPECT_NEAR(tonetest::ChangeDb(in, out, c.otherHz, 22050), 0.0, 0.5);
    }
}

TEST_F(Equalizer10Form, TheFlatCurveGivesTheInputBackInPlace)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[Equalizer10]\nPreset=Default\n"));
    const std::vector<TStereoFrame> in = tonetest::SoxSines({440, 5000}, 0.3, 1);
    ASSERT_FALSE(in.empty());
    const std::vector<TStereoFrame> out = eqtest::RunFilter<TEqualizerFilter10>(in);
    // Stops the test on a length mismatch, since the loop below indexes the output by the input's
    // size.
    ASSERT_EQ(out.size(), in.size());
    // The transform's two hops are written back: frame for frame the same,
    // but for the fade at the range's start and end.
    for (size_t i = 8192; i + 8192 < in.size(); ++i) {
        // The loop's bound adds 8192 to i instead of subtracting it from the unsigned size, which
        // would wrap round for a short input. Frames are compared only if there are more than
        // 16384 of them. ASSERT ends the test at the first differing frame instead of reporting
        // thousands.
        ASSERT_NEAR(out[i].Left, in[i].Left, 1e-3) << i;
        ASSERT_NEAR(out[i].Right, in[i].Right, 1e-3) << i;
    }
}

TEST_F(Equalizer10Form, SettingsFromADamagedIni)
{
    struct Case {
        const char *name;
        const char *ini;
        // Entries left out of an initialiser are zero, so {120, -120, 0, 35} also expects bands 4
        // to 9 at 0. In that case 500 and -999 are held at the ends, 120 and -120, the text "x"
        // counts as 0 and 35 passes unchanged. A preset name that is not found gives a flat curve,
        // even with Slider0=50 beside it.
        std::array<int, 10> sliders;
        int volume;
        const char *preset; // what the box shows
    } cases[] = {
        {"no section", "", {}, 0, ""},
        {"out of range and no numbers",
         "[Equalizer10]\nSlider0=500\nSlider1=-999\nSlider2=x\nSlider3=35\nVolume=abc\n",
         {120, -120, 0, 35},
         0,
         ""},
        {"volume beyond the bar", "[Equalizer10]\nVolume=300\n", {}, 120, ""},
        {"a built-in preset with its marks", "[Equalizer10]\nPreset=#  damp low frequencies #\n", {-60, -30}, 0,
         "# Damp low frequencies #"},
        {"a user preset that is gone", "[Equalizer10]\nPreset=Gone\nSlider0=50\n", {}, 0, ""},
        {"a user preset", "[Equalizer10]\nPreset=Mine\n[Equalizer10.Mine]\nSlider4=-20\nVolume=-10\n",
         {0, 0, 0, 0, -20}, -10, "Mine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(c.ini));
        TEqualizer10Form window;
        window.Start(false);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(window.s[k]->Pos(), c.sliders[size_t(k)]) << k;
        EXPECT_EQ(window.volume->Pos(), c.volume);
        // A box without a selected item has a negative index and is compared as an empty name.
        EXPECT_EQ(window.cbxPreset->currentIndex() < 0 ? QString() : window.cbxPreset->currentText(),
                  QString::fromUtf8(c.preset));
        // The bars alone would not show that the corrected values went further than the display,
        // so the engine's own settings are compared as well.
        EXPECT_EQ(window.Engine().Settings().Slider, c.sliders);
    }
}

TEST_F(Equalizer10Form, UserPresetsAreSavedLoadedAndDeleted)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    {
        TEqualizer10Form window;
        window.Start(false);
        window.s[2]->SetPos(70);
        window.volume->SetPos(-25);
        klstest::ScriptedDialogs dialogs;
        // The answer has to be queued before the click that opens the dialog. The marks round the
        // typed name are dropped: "# Warm #" is stored and listed as "Warm".
        dialogs.answerText(QStringLiteral("# Warm #"));
        window.BtnSaveClick();
        EXPECT_EQ(window.cbxPreset->currentText(), QStringLiteral("Warm"));
        EXPECT_TRUE(window.BtnDelete->isEnabled());
        // A built-in name is no name for a user preset.
        dialogs.answerText(QStringLiteral("default"));
        // "default" collides with "# Default #" although case and marks differ. The ini check
        // below proves the refusal, as it finds no second preset section.
        window.BtnSaveClick();
    }
    // The list must match as a whole: saving a preset writes its own section at once, and without
    // OK there is no [Equalizer10] section.
    EXPECT_EQ(IniLayout(), QStringList{"[Equalizer10.Warm] Slider0=0 Slider1=0 Slider2=70 Slider3=0 Slider4=0 "
                                       "Slider5=0 Slider6=0 Slider7=0 Slider8=0 Slider9=0 Volume=-25"});

    TEqualizer10Form window;
    // Set before Start, which loads the preset. The lower-case name still finds "Warm", and the
    // window then reports the stored spelling.
    window.SetStartPreset(QStringLiteral("warm"));
    window.Start(false);
    EXPECT_EQ(window.s[2]->Pos(), 70);
    EXPECT_EQ(window.volume->Pos(), -25);
    EXPECT_EQ(window.GetPresetName(), QStringLiteral("Warm"));
    // After an edit the current preset chosen again is loaded anew.
    window.BtnReset->Click();
    // Makes sure that the reset cleared the bar, so that the 70 expected below can only come from
    // loading the preset again.
    ASSERT_EQ(window.s[2]->Pos(), 0);
    const int warm = window.cbxPreset->findText(QStringLiteral("Warm"));
    ASSERT_GE(warm, 0);
    window.cbxPreset->setCurrentIndex(warm);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it itself.
    emit window.cbxPreset->activated(warm);
    EXPECT_EQ(window.s[2]->Pos(), 70);
    EXPECT_EQ(window.volume->Pos(), -25);

    // A built-in preset chosen in the box replaces the bars.
    const int damp = window.cbxPreset->findText(QStringLiteral("# Damp high frequencies #"));
    ASSERT_GE(damp, 0);
    window.cbxPreset->setCurrentIndex(damp);
    window.cbxPresetChange();
    EXPECT_EQ(window.s[8]->Pos(), -30);
    EXPECT_EQ(window.s[9]->Pos(), -60);
    // Band 2 stood at 70 from "Warm". The built-in preset sets it back to 0, so no bar keeps a
    // value from the preset before.
    EXPECT_EQ(window.s[2]->Pos(), 0);
    EXPECT_FALSE(window.BtnDelete->isEnabled());

    window.cbxPreset->setCurrentIndex(window.cbxPreset->findText(QStringLiteral("Warm")));
    window.cbxPresetChange();
    EXPECT_EQ(window.s[2]->Pos(), 70);
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::No);
    window.BtnDeleteClick();
    // After the answer No the preset must still be listed, at index 8, behind eight other entries.
    EXPECT_EQ(window.cbxPreset->findText(QStringLiteral("Warm")), 8);
    dialogs.answer(kls::MsgResult::Yes);
    window.BtnDeleteClick();
    // Each click on delete asks once, the refused one included. The count is asserted first
    // because the next lines read the second question.
    ASSERT_EQ(dialogs.asked().size(), 2);
    EXPECT_EQ(dialogs.asked()[1].Text, QStringLiteral("Delete \"Warm\" ?"));
    EXPECT_EQ(dialogs.asked()[1].Caption, QStringLiteral("Delete equalizer preset"));
    EXPECT_TRUE(IniLayout().isEmpty());
    EXPECT_EQ(window.cbxPreset->findText(QStringLiteral("Warm")), -1);
    EXPECT_EQ(window.cbxPreset->currentText(), QStringLiteral("# Default #"));
    EXPECT_EQ(window.s[2]->Pos(), 0);
}

TEST_F(Equalizer10Form, OkSavesTheCurrentPresetOrTheBars)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    TEqualizer10Form window;
    window.Start(false);
    window.cbxPreset->setCurrentIndex(window.cbxPreset->findText(QStringLiteral("# Force low frequencies #")));
    window.cbxPresetChange();
    window.BtnOkClick();
    // The name is stored without its marks. The space that ends the prefix separates it from the
    // next key, so a longer name would not match.
    EXPECT_TRUE(IniLayout().first().startsWith(QStringLiteral("[Equalizer10] Preset=Force low frequencies ")));
    // Moving a bar leaves the preset.
    window.s[0]->SetPos(10);
    EXPECT_EQ(window.GetPresetName(), QString());
    window.BtnOkClick();
    // Only Slider0=10 comes from the edit. Slider1=30 and Volume=-50 are what the preset left in
    // the bars, now written out as values because no preset name is current any more.
    EXPECT_EQ(IniLayout(), QStringList{"[Equalizer10] Preset= Slider0=10 Slider1=30 Slider2=0 Slider3=0 Slider4=0 "
                                       "Slider5=0 Slider6=0 Slider7=0 Slider8=0 Slider9=0 Volume=-50"});
    // Cancel saves nothing.
    window.s[0]->SetPos(-10);
    window.BtnCancelClick();
    EXPECT_TRUE(settings.ReadIni().contains("Slider0=10"));
}

TEST_F(Equalizer10Form, PictureInBothLanguages)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[Equalizer10]\nSlider0=60\nSlider1=30\nSlider3=-30\nSlider4=-50\n"
                                  "Slider5=-60\nSlider6=-30\nSlider7=20\nSlider8=60\nSlider9=90\nVolume=-50\n"));
    for (int language : {0, 1}) {
        // The settings folder's constructor switches to English, so the language is set after it,
        // and before the window is built.
        KlsCfgFlags.LanguageIndex = language;
        TEqualizer10Form window;
        window.Start(false);
        window.show();
        QCoreApplication::processEvents();
        // Proves that the stored curve was loaded, so that the picture does not show a flat one.
        EXPECT_EQ(window.s[9]->Pos(), 90);
        ctltest::saveArtifact(&window, language == 0 ? QStringLiteral("equalizer10-de") : QStringLiteral("equalizer10-en"));
    }
}

} // namespace
