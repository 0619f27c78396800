// The FFT dynamic noise reduction's dialog: its settings from the program ini
// in every shape a user's file may have (times shown in ms, stored in tenths),
// and runs over sox-made material measured from the output: hiss alone is
// taken down while a loud tone stays; bypass gives the input back in place;
// ranges shorter than the filter's delay leave everything around them alone.
// Hosted in real time it filters the playing blocks with what its controls
// show at that moment and its meters follow the noise of each channel.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/restoration/KlsFilterFFTDNR.h"

#include "RestorationFormSupport.h"
#include "SoxToneSupport.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "filters/forms/restoration/FFTDNRMeter.h"
#include "platform/core/Clock.h"

#include <QCheckBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace doctest;
using namespace restorationtest;
using namespace tonetest;

namespace {

class FFTDNRForm : public DocTest {
protected:
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(FFTDNRForm, SettingsFromEveryShapeOfIni)
{
    struct Case {
        const char *name;
        const char *ini;
        double lowpassKHz, attackMs, releaseMs, holdMs;
        int minNoise;
        bool extract;
    } cases[] = {
        {"fresh", "", 20.0, 0.1, 10.0, 80.0, -100, false},
        {"values",
         "[FFTDNRFilter]\nLowpassFrequency=15500\nBandPassAttackTimeX10=25\nBandPassDecayTimeX10=1200\n"
         "BandPassHoldTimeX10=405\nNoiseMinimum=-90\nExtractNoise=1\n",
         15.5, 2.5, 120.0, 40.5, -90, true},
        {"below the ranges",
         "[FFTDNRFilter]\nLowpassFrequency=100\nBandPassAttackTimeX10=0\nBandPassDecayTimeX10=-5\n"
         "BandPassHoldTimeX10=1\nNoiseMinimum=-200\n",
         4.0, 0.1, 1.0, 10.0, -120, false},
        {"above the ranges",
         "[FFTDNRFilter]\nLowpassFrequency=200000\nBandPassAttackTimeX10=1000\nBandPassDecayTimeX10=99999\n"
         "BandPassHoldTimeX10=99999\nNoiseMinimum=0\n",
         96.0, 10.0, 1000.0, 1000.0, -80, false},
        {"not numbers",
         "[FFTDNRFilter]\nLowpassFrequency=high\nBandPassAttackTimeX10=\nBandPassDecayTimeX10=slow\n"
         "BandPassHoldTimeX10=1e9x\nNoiseMinimum=quiet\nExtractNoise=maybe\n",
         20.0, 0.1, 10.0, 80.0, -100, false},
        {"junk", "\xff\xfe[\x01\n=5\n[]\n", 20.0, 0.1, 10.0, 80.0, -100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings(c.ini);
        TFFTDNRFilterForm form;
        EXPECT_DOUBLE_EQ(form.sedLowpass->Value(), c.lowpassKHz);
        EXPECT_DOUBLE_EQ(form.sedAttackTime->Value(), c.attackMs);
        EXPECT_DOUBLE_EQ(form.sedDecayTime->Value(), c.releaseMs);
        EXPECT_DOUBLE_EQ(form.sedHoldTime->Value(), c.holdMs);
        EXPECT_EQ(form.sedMinNoise->Value(), c.minNoise);
        EXPECT_EQ(form.cbExtractNoise->isChecked(), c.extract);
        EXPECT_FALSE(form.cbBypass->isChecked());
        QTimer::singleShot(0, &form, [&] { form.SettingsPanel->BtnCfgCancel->Click(); });
        EXPECT_FALSE(form.Configure());
    }
}

TEST_F(FFTDNRForm, ConfigureStoresTheTimesInTenthsAndStepsThemByTheirSize)
{
    TSettings settings;
    TFFTDNRFilterForm form;
    QTimer::singleShot(0, &form, [&] {
        form.sedDecayTime->SetValue(120);
        EXPECT_EQ(form.sedDecayTime->Increment(), 10);
        form.sedHoldTime->SetValue(40);
        EXPECT_EQ(form.sedHoldTime->Increment(), 1);
        form.sedAttackTime->SetValue(2.5);
        form.sedLowpass->SetValue(12.5);
        form.sedMinNoise->SetValue(-110);
        form.cbExtractNoise->setChecked(true);
        form.cbBypass->setChecked(true);
        const TFilterSettingsPanel &panel = *form.SettingsPanel;
        EXPECT_GT(panel.BtnCfgOk->mapTo(form.CfgPanel, QPoint(0, 0)).y(),
                  panel.coBoxUserCfg->mapTo(form.CfgPanel, QPoint(0, panel.coBoxUserCfg->height())).y())
            << "the buttons stand below the profile list";
        EXPECT_TRUE(form.grab().save(klstest::artifactsFolder() + QStringLiteral("fft-dnr-filter-settings.png")));
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    EXPECT_EQ(IniKeys(), QStringList{"[FFTDNRFilter] BandPassAttackTimeX10=25 BandPassDecayTimeX10=1200 "
                                     "BandPassHoldTimeX10=400 ExtractNoise=1 LowpassFrequency=12500 "
                                     "NoiseMinimum=-110"})
        << "the bypass is not stored";
}

// Hiss alone for two seconds, then the same hiss under a loud 1 kHz tone.
TEST_F(FFTDNRForm, HissAloneGoesDownALoudToneStays)
{
    const std::vector<TStereoFrame> hiss = SoxHiss(0.01, 4);
    const std::vector<TStereoFrame> tone = SoxSine(1000, 0.5, 2);
    ASSERT_EQ(hiss.size(), size_t(4 * Rate));
    ASSERT_EQ(tone.size(), size_t(2 * Rate));
    std::vector<TStereoFrame> in = hiss;
    for (size_t i = 0; i < tone.size(); ++i)
        in[2 * Rate + i] = {in[2 * Rate + i].Left + tone[i].Left, in[2 * Rate + i].Right + tone[i].Right};
    TSettings settings;
    TDoc doc(in);
    TFFTDNRFilterForm form;
    Bind(form, doc, 0, int32_t(in.size()) - 1);
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    const std::vector<TStereoFrame> out = doc.Content();
    ASSERT_TRUE(AllFinite(out));
    // After the half second in which the subtraction fades in.
    const double hissDown = EnergyDb(out, Rate, 2 * Rate - Rate / 8) - EnergyDb(in, Rate, 2 * Rate - Rate / 8);
    const double toneChange = ChangeDb(in, out, 1000, size_t(2 * Rate + Rate / 2));
    std::printf("fft dnr: hiss alone %.1f dB, 1 kHz tone %.2f dB\n", hissDown, toneChange);
    EXPECT_LT(hissDown, -6.0);
    EXPECT_LT(std::fabs(toneChange), 1.0);
}

// Bypass gives the input out, late by the filter's delay, and the run puts
// it back where it was read: the document is unchanged to the bit. Noise
// extraction gives the input minus the filtered signal: the hiss stays.
TEST_F(FFTDNRForm, BypassIsAlignedAndExtractionKeepsTheNoise)
{
    const std::vector<TStereoFrame> in = SoxHiss(0.01, 3);
    ASSERT_EQ(in.size(), size_t(3 * Rate));
    {
        SCOPED_TRACE("bypass");
        TSettings settings;
        TDoc doc(in);
        TFFTDNRFilterForm form;
        form.cbBypass->setChecked(true);
        Bind(form, doc, Rate / 2, 2 * Rate);
        EXPECT_TRUE(form.Process());
        EXPECT_TRUE(SameFrames(doc.Content(), in));
    }
    {
        SCOPED_TRACE("noise extracted");
        TSettings settings("[FFTDNRFilter]\nExtractNoise=1\n");
        TDoc doc(in);
        TFFTDNRFilterForm form;
        Bind(form, doc, 0, int32_t(in.size()) - 1);
        EXPECT_TRUE(form.Process());
        const std::vector<TStereoFrame> out = doc.Content();
        ASSERT_TRUE(AllFinite(out));
        const double change = EnergyDb(out, Rate, 3 * Rate - Rate / 8) - EnergyDb(in, Rate, 3 * Rate - Rate / 8);
        EXPECT_GT(change, -3.0) << "the noise is what comes out";
    }
}

// Ranges shorter than the filter's delay (two hops of 2048 frames), at the
// start, inside and at the end of the document: the run completes, the
// output is finite and nothing outside the range changes.
TEST_F(FFTDNRForm, RangesShorterThanTheDelayTouchNothingAround)
{
    const std::vector<TStereoFrame> in = SoxHiss(0.01, 1);
    ASSERT_EQ(in.size(), size_t(Rate));
    const int32_t last = int32_t(in.size()) - 1;
    struct Case {
        const char *name;
        int32_t start, end;
    } cases[] = {
        {"one frame at the start", 0, 0},
        {"100 frames inside", 20000, 20099},
        {"4000 frames at the end", last - 3999, last},
        {"one frame at the end", last, last},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings;
        TDoc doc(in);
        TFFTDNRFilterForm form;
        Bind(form, doc, c.start, c.end);
        EXPECT_TRUE(form.Process());
        const std::vector<TStereoFrame> out = doc.Content();
        ASSERT_EQ(out.size(), in.size());
        ASSERT_TRUE(AllFinite(out));
        for (size_t i = 0; i < out.size(); ++i) {
            if (int32_t(i) < c.start || int32_t(i) > c.end) {
                ASSERT_TRUE(out[i].Left == in[i].Left && out[i].Right == in[i].Right) << i;
            }
        }
    }
}

// Hosted, the window filters the playing blocks: a change of a control
// reaches the stream at once (bypass: the input, late by two 2,048-frame
// hops at 44.1 kHz), and the meters show each channel's noise — the left
// hiss 20 dB above the right reads about 20 dB higher — in stereo; in mono
// the right meters stay empty; hidden, they are left alone.
TEST_F(FFTDNRForm, HostedItFiltersThePlayingBlocksAndMetersTheNoise)
{
    TSettings settings;
    const std::vector<TStereoFrame> hiss = SoxHiss(0.01, 4);
    std::vector<TStereoFrame> in = hiss;
    for (TStereoFrame &f : in)
        f.Right *= 0.1f;
    TFFTDNRFilterForm form;
    form.SetFrequency(Rate);
    form.SetStereo(true);
    ASSERT_EQ(form.GetSampleDelay(), 4096);
    bool minimized = false;
    form.OnMinimize = [&](QObject *) { minimized = true; };
    form.ShowHosted(20, 20);
    EXPECT_TRUE(form.BtnMinimize->isVisible());
    EXPECT_TRUE(form.MeterPanel->isVisible());
    EXPECT_GE(form.height(), 316 + TFFTDNRMeter::DesignedHeight);
    EXPECT_EQ(form.InfoPaintBox->FloorDb(0), form.InfoPaintBox->NoiseMinimum() - 1) << "empty before a block";

    TRealTimeProcessor &rt = form.RealTimeProcessor();
    rt.ResetState();
    std::vector<TStereoFrame> out = in;
    for (size_t at = 0; at < out.size(); at += 512)
        rt.ProcessStereo(out.data() + at, int(std::min<size_t>(512, out.size() - at)));
    ASSERT_TRUE(AllFinite(out));
    EXPECT_LT(EnergyDb(out, Rate, 3 * Rate), EnergyDb(in, Rate, 3 * Rate) - 6.0) << "the hiss goes down";
    // The player's thread only leaves the values: the window shows them at
    // its next look.
    const int empty = form.InfoPaintBox->NoiseMinimum() - 1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.InfoPaintBox->FloorDb(0) != empty && form.InfoPaintBox->FloorDb(1) != empty; }, 30000));
    const int floorL = form.InfoPaintBox->FloorDb(0), floorR = form.InfoPaintBox->FloorDb(1);
    std::printf("fft dnr meters: floor L %d dB, R %d dB; level L %d dB, R %d dB\n", floorL, floorR,
                form.InfoPaintBox->LevelDb(0), form.InfoPaintBox->LevelDb(1));
    EXPECT_NEAR(floorL - floorR, 20, 3);
    EXPECT_EQ(floorL, int(std::lrint(form.Filter().GetNoiseFloorDb(0))));
    EXPECT_EQ(form.InfoPaintBox->LevelDb(1), int(std::lrint(form.Filter().GetNoiseLevelDb(1))));
    EXPECT_TRUE(form.grab().save(klstest::artifactsFolder() + QStringLiteral("fft-dnr-filter-realtime.png")));

    // Bypass, clicked while playing: from then on the input two hops late.
    form.cbBypass->click();
    std::vector<TStereoFrame> passed = in;
    for (size_t at = 0; at < passed.size(); at += 512)
        rt.ProcessStereo(passed.data() + at, int(std::min<size_t>(512, passed.size() - at)));
    for (size_t i = 4096; i < passed.size(); i += 997) {
        ASSERT_EQ(passed[i].Left, in[i - 4096].Left) << i;
        ASSERT_EQ(passed[i].Right, in[i - 4096].Right) << i;
    }
    form.cbBypass->click();

    // Mono blocks: the left meters follow, the right ones are emptied.
    std::vector<float> mono(static_cast<size_t>(Rate));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = in[i].Left;
    for (size_t at = 0; at < mono.size(); at += 512)
        rt.ProcessMono(mono.data() + at, int(std::min<size_t>(512, mono.size() - at)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.InfoPaintBox->FloorDb(1) == empty; }, 30000));
    EXPECT_EQ(form.InfoPaintBox->FloorDb(1), form.InfoPaintBox->NoiseMinimum() - 1);
    EXPECT_EQ(form.InfoPaintBox->LevelDb(1), form.InfoPaintBox->NoiseMinimum() - 1);
    EXPECT_GT(form.InfoPaintBox->FloorDb(0), form.InfoPaintBox->NoiseMinimum() - 1);

    // Hidden, the meters keep what they showed.
    form.hide();
    const int hiddenFloor = form.InfoPaintBox->FloorDb(1);
    rt.ProcessStereo(out.data(), 512);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.InfoPaintBox->FloorDb(1), hiddenFloor);

    // OK saves and minimizes.
    form.ShowHosted(20, 20);
    form.SettingsPanel->BtnCfgOk->Click();
    EXPECT_TRUE(minimized);
}

TEST_F(FFTDNRForm, TextsAreLocalisedAndFit)
{
    for (const char *ini : {"", "[Default]\nLanguage=0\n"}) {
        SCOPED_TRACE(*ini ? "German" : "English");
        TSettings settings(ini);
        TFFTDNRFilterForm form;
        for (const QString &text : {form.windowTitle(), form.lblLowpass->text(), form.lblHoldTime->text(),
                                    form.cbExtractNoise->text(), form.cbBypass->text(), form.ProcessingText})
            EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
        for (QWidget *w : {static_cast<QWidget *>(form.lblReleaseTime), static_cast<QWidget *>(form.cbBypass),
                           static_cast<QWidget *>(form.cbExtractNoise)})
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
        for (TVclxButton *b : {form.SettingsPanel->BtnUserCfgSave, form.SettingsPanel->BtnUserCfgDelete})
            EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->Caption()) + 4) << b->Caption().toStdString();
        if (*ini) {
            QTimer::singleShot(0, &form, [&] {
                EXPECT_TRUE(form.grab().save(klstest::artifactsFolder() +
                                             QStringLiteral("fft-dnr-filter-settings-german.png")));
                form.SettingsPanel->BtnCfgCancel->Click();
            });
            EXPECT_FALSE(form.Configure());
        }
    }
}

} // namespace
