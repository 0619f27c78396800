// The graphic equalizer's window and its offline filter: a control point
// dragged in the curve editor, saved by OK and run over a document of sox
// tones in both modes, measured at the control points; a built-in preset
// chosen in the box and heard; settings from a damaged ini; the mode
// switch; user presets saved, loaded and deleted; and a picture in both
// languages.
#include "filters/forms/equalizers/KlsFilterEqualizer.h"

#include "ControlTestSupport.h"
#include "EqualizerFormSupport.h"
#include "FilterTestSupport.h"
#include "SoxToneSupport.h"
#include "support/ScriptedDialogs.h"

#include "filters/forms/equalizers/EqualizerMixer.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxVTrackBar.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QCoreApplication>

#include <gtest/gtest.h>

using filtertest::IniLayout;

namespace {

using eqtest::TSettingsFolder;
using EqualizerForm = eqtest::EqualizerWindowTest;

// Drags control point N's knob to Db with the mouse.
void DragKnob(TEqualizerForm &Window, int N, int Db)
{
    TEqualizerMixer &mixer = *Window.Mixer;
    mixer.SliderPaintBox->grab(); // paints once: the knobs' places
    // The press goes to the place of the point's present frequency and gain, so it meets the knob
    // wherever an earlier edit left it.
    const QPoint knob(mixer.XOf(Window.Block().Freq[N]), mixer.YOf(Window.Block().Gain[N]));
    mixer.SliderPaintBoxMouseDown(Qt::LeftButton, knob);
    // Only the height changes. Keeping x where the press was leaves the point's frequency alone
    // while its gain follows the mouse.
    mixer.SliderPaintBoxMouseMove({knob.x(), mixer.YOf(Db)});
    mixer.SliderPaintBoxMouseUp(Qt::LeftButton);
}

// Chooses an item as a user would: setCurrentIndex does not emit activated, so the signal is sent
// by hand. If the item is missing, ASSERT_GE leaves only this helper; the calling test is marked
// as failed but runs on.
void ChoosePreset(QComboBox *Box, const QString &Item)
{
    const int index = Box->findText(Item);
    ASSERT_GE(index, 0) << Item.toStdString();
    Box->setCurrentIndex(index);
    emit Box->activated(index);
}

TEST_F(EqualizerForm, APointDraggedInTheEditorIsHeardInBothModes)
{
    struct Case {
        bool faltung;
        int point;      // from 0, of the seven of the default table
        double hz;      // its frequency
        double otherHz; // a point left at 0 dB
        int db;
    } cases[] = {
        {false, 3, 4000, 1000, 6},
        {false, 2, 2000, 8000, -9},
        {true, 3, 4000, 1000, 6},
        {true, 4, 8000, 2000, -8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz);
        SCOPED_TRACE(c.faltung ? "convolution" : "FFT");
        TSettingsFolder settings;
        {
            TEqualizerForm window;
            window.resize(window.size());
            window.show();
            QCoreApplication::processEvents();
            ASSERT_EQ(window.Block().NumSlider, 7);
            // Ties the case's index to its frequency. If the default table changed, the tones
            // would be measured beside the dragged point, and this stops the test before that.
            ASSERT_EQ(window.Block().Freq[c.point], int(c.hz));
            if (c.faltung)
                window.BtnModeFaltung->Click();
            DragKnob(window, c.point, c.db);
            // The gain has gone from decibels to a pixel row and back, and must still come out as
            // the exact whole number.
            EXPECT_EQ(window.Block().Gain[c.point], c.db);
            window.BtnOk->Click();
        }
        const std::vector<TStereoFrame> in = tonetest::SoxSines({c.hz, c.otherHz}, 0.2, 2);
        ASSERT_FALSE(in.empty());
        const std::vector<TStereoFrame> out = eqtest::RunFilter<TEqualizerFilter>(in);
        EXPECT_NEAR(tonetest::ChangeDb(in, out, c.hz, 22050), c.db, 0.5);
        // Catches a gain that spreads to a point nobody moved, which the measurement at the
        // dragged point cannot show.
        EXPECT_NEAR(tonetest::ChangeDb(in, out, c.otherHz, 22050), 0.0, 0.5);
    }
}

TEST_F(EqualizerForm, TheTelephonePresetPassesOnlyItsBand)
{
    TSettingsFolder settings;
    {
        TEqualizerForm window;
        window.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ChoosePreset(window.cboxPreset, QStringLiteral("# Telephone #"));
        EXPECT_EQ(window.Block().Range, 100);
        EXPECT_EQ(window.Block().NumSlider, 2);
        window.BtnOk->Click();
    }
    EXPECT_TRUE(settings.ReadIni().contains("Preset=Telephone"));
    // The preset's two points lie at 300 and 4000 Hz, so 1000 Hz falls between them, with 8000 Hz
    // above and 100 Hz below the band.
    const std::vector<TStereoFrame> in = tonetest::SoxSines({1000, 8000, 100}, 0.2, 2);
    ASSERT_FALSE(in.empty());
    const std::vector<TStereoFrame> out = eqtest::RunFilter<TEqualizerFilter>(in);
    EXPECT_NEAR(tonetest::ChangeDb(in, out, 1000, 22050), 0.0, 0.5);
    // Outside the band only a limit is checked, not an exact depth: -40 dB means that less than a
    // hundredth of the amplitude is left.
    EXPECT_LT(tonetest::ChangeDb(in, out, 8000, 22050), -40.0);
    EXPECT_LT(tonetest::ChangeDb(in, out, 100, 22050), -40.0);
}

TEST_F(EqualizerForm, SettingsFromADamagedIni)
{
    struct Case {
        const char *name;
        const char *ini;
        // Bits is the exponent of the size: 11 stands for 2048. It is held between 5 and 14, so 4
        // becomes 5 and 15 becomes 14. Bits without a Mode beside it is not used: Bits=8 alone
        // still gives mode 1 with 11. Range=500, NumSlider=40 and Volume=-99 are held at 100, 10
        // and -20.
        int mode, bits, range, numSlider, volume;
        // A gain is held within the corrected range: with Range=500 cut to 100, "100 150" gives
        // 100 Hz at 100 dB. A point that does not consist of two numbers is replaced whole by the
        // default table's: "4000" without a gain becomes 5000 Hz at 0 dB, and the three numbers of
        // Slider3 become 22050 Hz at 0 dB. Points beyond NumSlider read as zero.
        std::array<int, 3> freq, gain; // of the first three points
    } cases[] = {
        {"no section", "", 1, 11, 20, 7, 0, {0, 1000, 2000}, {0, 0, 0}},
        {"bits below the sizes", "[Equalizer]\nMode=1\nBits=4\n", 1, 5, 20, 7, 0, {0, 1000, 2000}, {0, 0, 0}},
        {"bits above the sizes", "[Equalizer]\nMode=0\nBits=15\n", 0, 14, 20, 7, 0, {0, 1000, 2000}, {0, 0, 0}},
        {"bits without a mode", "[Equalizer]\nBits=8\n", 1, 11, 20, 7, 0, {0, 1000, 2000}, {0, 0, 0}},
        {"values beyond their ranges",
         "[Equalizer]\nMode=7\nBits=x\nRange=500\nNumSlider=40\nVolume=-99\nSlider1=100 150\n", 1, 11, 100, 10, -20,
         {100, 500, 1000}, {100, 0, 0}},
        {"broken points",
         "[Equalizer]\nNumSlider=3\nRange=10\nSlider1=abc\nSlider2=4000\nSlider3=6000 -30 7\n", 1, 11, 10, 3, 0,
         {0, 5000, 22050}, {0, 0, 0}},
        {"a user preset",
         "[Equalizer]\nPreset=Mine\n[Equalizer.Mine]\nNumSlider=2\nSlider1=200 -5\nSlider2=9000 3\n", 1, 11, 20, 2, 0,
         {200, 9000, 0}, {-5, 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(c.ini));
        TEqualizerForm window;
        window.Start(false);
        const TEqualizerSliderBlock &b = window.Block();
        EXPECT_EQ(b.Mode, c.mode);
        EXPECT_EQ(b.Bits, c.bits);
        EXPECT_EQ(b.Range, c.range);
        EXPECT_EQ(b.NumSlider, c.numSlider);
        EXPECT_EQ(b.Volume, c.volume);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(b.Freq[n], c.freq[size_t(n)]) << n;
            EXPECT_EQ(b.Gain[n], c.gain[size_t(n)]) << n;
        }
        EXPECT_EQ(window.coboxFFTSize->currentText(), QString::number(1 << c.bits));
        // Mode 1, the FFT, delays by twice its size: 11 bits give 4096 samples. Mode 0, the
        // convolution, delays by half the kernel less one: 14 bits give 8191.
        EXPECT_EQ(window.SampleDelay(), c.mode == 1 ? 2 << c.bits : (1 << c.bits) / 2 - 1);
        EXPECT_EQ(window.Engine().Settings().Block.Range, c.range);
    }
}

TEST_F(EqualizerForm, ModeSwitchMovesTheSizeByThreeSteps)
{
    TSettingsFolder settings;
    TEqualizerForm window;
    window.Start(false);
    int changes = 0;
    window.OnModeChange = [&](QObject *) { ++changes; };
    struct Step {
        TVclxButton *button;
        // The last number is a running total of mode changes, not the count for one step. It stays
        // at 1 for the second click on the same button, as choosing the current mode must not
        // notify again.
        int size, delay, changes;
    } steps[] = {
        {window.BtnModeFaltung, 256, 127, 1},
        {window.BtnModeFaltung, 256, 127, 1}, // already there
        {window.BtnModeFFT, 2048, 4096, 2},
    };
    for (const Step &s : steps) {
        // From the default of 11 bits the convolution takes three off, 8 bits or 256. Going back
        // to the FFT adds three again and returns to 2048.
        s.button->Click();
        EXPECT_EQ(1 << window.Block().Bits, s.size);
        EXPECT_EQ(window.coboxFFTSize->currentText(), QString::number(s.size));
        EXPECT_EQ(window.SampleDelay(), s.delay);
        EXPECT_EQ(changes, s.changes);
    }
    // The smallest transform gives the smallest kernel, the largest kernel
    // the largest transform.
    window.coboxFFTSize->setCurrentIndex(1);
    window.BtnModeFaltung->Click();
    // Three steps down from a small transform would pass the lower end, so the size is held at 32.
    // The way up is held at 16384 in the same manner.
    EXPECT_EQ(1 << window.Block().Bits, 32);
    window.coboxFFTSize->setCurrentIndex(8);
    window.BtnModeFFT->Click();
    EXPECT_EQ(1 << window.Block().Bits, 16384);
}

TEST_F(EqualizerForm, EditsOfTheCurveAtHalfTheRate)
{
    TSettingsFolder settings;
    TEqualizerForm window;
    window.SetFrequency(22050);
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Below 40 kHz the table's frequencies are halved.
    window.NumSliderUpDown->SetValue(10);
    // The last point is 11025 Hz, half of the 22050 Hz rate and so the highest frequency such a
    // signal can hold.
    const int table[10] = {0, 250, 500, 1000, 1500, 2500, 4000, 6000, 8000, 11025};
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(window.Block().Freq[n], table[n]) << n;
    // The presets keep their own frequencies.
    ChoosePreset(window.cboxPreset, QStringLiteral("# Telephone #"));
    EXPECT_EQ(window.Block().Freq[0], 300);
    EXPECT_EQ(window.Block().Freq[1], 4000);

    // A smaller range holds every gain within it.
    window.BtnMax->Click();
    // The button raises the points to the current range, which is still the telephone preset's
    // 100. The edit also drops the preset's name.
    EXPECT_EQ(window.Block().Gain[1], 100);
    EXPECT_EQ(window.GetPresetName(), QString());
    window.RangeUpDown->SetValue(15);
    EXPECT_EQ(window.Block().Gain[0], 15);
    window.BtnMin->Click();
    // The lowest gain follows the new range of 15, not the 100 that applied before.
    EXPECT_EQ(window.Block().Gain[1], -15);

    // The volume follows its bar once the bar rests.
    window.VolumeTrackBar->SetPos(-6);
    EXPECT_EQ(window.VolumeTrackBarLabel->text(), QStringLiteral("-6dB")) << "the number followed by \"dB\"";
    // Moving the bar updates the label at once but leaves the block alone until the timer fires.
    EXPECT_EQ(window.Block().Volume, 0);
    ASSERT_TRUE(window.VolumeTrackBarChangeTimer->isActive());
    // Calls the timer's handler directly instead of waiting for it. The check above has shown that
    // moving the bar really started the timer.
    window.VolumeTrackBarChangeTimerTimer();
    EXPECT_EQ(window.Block().Volume, -6);
    EXPECT_EQ(window.Engine().Settings().Block.Volume, -6);
    window.BtnReset->Click();
    // The reset reaches the block without another timer step, unlike a move of the bar.
    EXPECT_EQ(window.Block().Volume, 0);
    EXPECT_EQ(window.VolumeTrackBarLabel->text(), QStringLiteral("0dB"));
    EXPECT_EQ(window.Block().Gain[1], 0);

    for (int i = 0; i < 70; ++i)
        window.BtnZoomIn->Click();
    // Seventy clicks are more than it takes to reach the limit, so this also shows that further
    // clicks leave the zoom at 64. The way back is held at 1.
    EXPECT_EQ(window.Mixer->Zoom(), 64);
    for (int i = 0; i < 70; ++i)
        window.BtnZoomOut->Click();
    EXPECT_EQ(window.Mixer->Zoom(), 1);
}

TEST_F(EqualizerForm, UserPresetsAreSavedLoadedAndDeleted)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    {
        TEqualizerForm window;
        window.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Three points put the default table at 0, 5000 and 22050 Hz, so the knob dragged below,
        // point 1, is the one at 5000 Hz.
        window.NumSliderUpDown->SetValue(3);
        window.RangeUpDown->SetValue(30);
        DragKnob(window, 1, -12);
        klstest::ScriptedDialogs dialogs;
        dialogs.answerText(QStringLiteral("Dull"));
        window.BtnSave->Click();
        EXPECT_EQ(window.cboxPreset->currentText(), QStringLiteral("Dull"));
        EXPECT_TRUE(window.BtnDelete->isEnabled());
    }
    // Mode and size are written to the common section and not to the preset. There is no Preset
    // key yet, because that is written by OK and here only the preset was saved.
    EXPECT_EQ(IniLayout(), (QStringList{"[Equalizer.Dull] Zoom=1 Scroll=0 Range=30 Volume=0 NumSlider=3 "
                                        "Slider1=0 0 Slider2=5000 -12 Slider3=22050 0",
                                        "[Equalizer] Mode=1 Bits=11"}));

    TEqualizerForm window;
    window.SetStartPreset(QStringLiteral("dull"));
    window.Start(false);
    EXPECT_EQ(window.Block().Gain[1], -12);
    EXPECT_EQ(window.Block().Range, 30);
    EXPECT_EQ(window.GetPresetName(), QStringLiteral("Dull"));
    // After an edit the current preset chosen again is loaded anew.
    window.BtnReset->Click();
    // Without this check the -12 expected below might simply have survived the reset, and the
    // reload would prove nothing.
    ASSERT_EQ(window.Block().Gain[1], 0);
    ChoosePreset(window.cboxPreset, QStringLiteral("Dull"));
    EXPECT_EQ(window.Block().Gain[1], -12);
    EXPECT_EQ(window.Block().Range, 30);
    // OK with a preset names it and keeps no curve of its own.
    window.BtnOkClick();
    // QStringList::contains compares whole entries, so the section must end after Scroll=0. A
    // Range, NumSlider or Slider key behind it would fail the test.
    EXPECT_TRUE(IniLayout().contains(QStringLiteral("[Equalizer] Mode=1 Bits=11 Preset=Dull Zoom=1 Scroll=0")))
        << IniLayout().join(QLatin1Char('|')).toStdString();

    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Yes);
    window.BtnDelete->Click();
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, QStringLiteral("Delete \"Dull\" ?"));
    EXPECT_EQ(window.cboxPreset->findText(QStringLiteral("Dull")), -1);
    EXPECT_EQ(window.cboxPreset->currentText(), QStringLiteral("# Default #"));
    // Deleting the current preset loads "# Default #", which has ten points, whereas a window
    // without stored settings starts with seven.
    EXPECT_EQ(window.Block().NumSlider, 10);
    EXPECT_FALSE(settings.ReadIni().contains("Equalizer.Dull"));
}

TEST_F(EqualizerForm, PictureInBothLanguages)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[Equalizer]\nNumSlider=10\nRange=20\nVolume=-5\nSlider1=0 5\nSlider2=500 0\n"
                                  "Slider3=1000 -5\nSlider4=2000 -5\nSlider5=3000 -3\nSlider6=5000 0\n"
                                  "Slider7=8000 5\nSlider8=12000 9\nSlider9=16000 12\nSlider10=22050 15\n"));
    for (int language : {0, 1}) {
        KlsCfgFlags.LanguageIndex = language;
        TEqualizerForm window;
        window.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The ini counts points from 1 and the block from 0, so Slider10=22050 15 is Gain[9]. Its
        // 15 lies within the range of 20 and is loaded uncut.
        EXPECT_EQ(window.Block().Gain[9], 15);
        // repaint draws at once, where update would only queue the drawing, so the curve and its
        // axis are up to date when the picture is taken.
        window.Mixer->SliderPaintBox->repaint();
        window.Mixer->AxisPaintBox->repaint();
        ctltest::saveArtifact(&window, language == 0 ? QStringLiteral("equalizer-de") : QStringLiteral("equalizer-en"));
    }
}

} // namespace
