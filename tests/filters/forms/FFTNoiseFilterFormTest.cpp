// The FFT noise filter's dialog: its settings from the program ini in every
// shape a user's file may have, its coupled controls and presets, and runs
// over sox-made material: the noise learned from the range and taken off,
// a range too short to learn from, silence, and the question between the
// passes with "filter everything".
#include "filters/core/restoration/FFTNoiseFilterJob.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/restoration/KlsFilterFFTNoise.h"

#include "ControlTestSupport.h"
#include "RestorationFormSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace doctest;
using namespace restorationtest;

namespace {

// Sets both the rate sox renders at and the frames per second in every length and range below, so
// two seconds are 88200 frames.
constexpr int Rate = 44100;

// Queues the click for the next turn of the event loop. Call it before the blocking Configure,
// whose own loop then delivers it; the button is the timer's context, so the click is dropped if
// the button is gone by then.
void PressWhenShown(TVclxButton *Button)
{
    QTimer::singleShot(0, Button, [Button] { Button->Click(); });
}

// Interleaved stereo of sox's seeded synth with the given voices, at an RMS
// level in dBFS; empty when sox fails.
std::vector<float> SoxSynth(const QString &Folder, double Seconds, const QStringList &Voices, double LevelDb)
{
    // The name is fixed, so a second call with the same folder writes over the first file. That
    // does no harm, since the samples of the first call are in memory by then.
    const QString file = Folder + "synth.raw";
    QProcess sox;
    // -R keeps sox's random numbers the same from run to run, so the measured levels are
    // repeatable. Raw 32-bit floats have no header, so the bytes can be copied straight into the
    // vector.
    sox.start(QStringLiteral("sox"),
              QStringList{"-R", "-n", "-t", "raw", "-r", QString::number(Rate), "-c", "2", "-b", "32", "-e",
                          "floating-point", file, "synth", QString::number(Seconds)} +
                  Voices);
    // waitForFinished returns false when sox cannot be started as well as when a minute runs out;
    // both end in the empty vector the callers test for.
    if (!sox.waitForFinished(60000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // The integer division drops a trailing part of a float, so the copy below never reads past
    // the bytes.
    std::vector<float> v(size_t(bytes.size()) / sizeof(float));
    std::memcpy(v.data(), bytes.constData(), v.size() * sizeof(float));
    double sum = 0;
    for (float x : v)
        sum += double(x) * x;
    // One gain for both channels, from the RMS over all the samples, so their balance is kept. For
    // -20 dBFS the target is 0.1; a measured RMS of 0.25 gives a gain of 0.4.
    const double gain = std::pow(10.0, LevelDb / 20.0) / std::sqrt(sum / double(v.size()));
    for (float &x : v)
        x = float(x * gain);
    return v;
}

std::vector<float> SoxNoise(const QString &Folder, double Seconds, double LevelDb)
{
    return SoxSynth(Folder, Seconds, {"whitenoise"}, LevelDb);
}

// 10·log10 of the energy of frames First..Last of A - B (B empty: of A).
double EnergyDb(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B, size_t First, size_t Last)
{
    // Both ends count, so First must not lie beyond Last. The squares of left and right are added
    // and not halved: a steady 0.01 in both channels gives 2e-4, about -37 dB and not -40.
    double sum = 0;
    for (size_t i = First; i <= Last; ++i) {
        const double l = A[i].Left - (B.empty() ? 0.0 : B[i].Left);
        const double r = A[i].Right - (B.empty() ? 0.0 : B[i].Right);
        sum += l * l + r * r;
    }
    // The tiny addend keeps the logarithm finite: pure silence, or two identical stretches, reads
    // as -300 dB instead of minus infinity.
    return 10.0 * std::log10(sum / double(Last - First + 1) + 1e-30);
}

// Two seconds of noise alone, then four of a plucked chord (left) and a
// triangle bass (right) at -20 dBFS with the same noise under it; Clean is
// the music without the noise.
struct TNoisyMusic {
    // Counted in frames: 88200 is the first frame with music, and Lead - 1 the last frame of noise
    // alone. The tests select and measure by it.
    static constexpr size_t Lead = 2 * Rate;
    std::vector<TStereoFrame> Clean, Noisy;

    // When sox fails, both vectors stay empty and nothing is thrown; each test asserts that Noisy
    // is filled before it goes on.
    explicit TNoisyMusic(double NoiseDb)
    {
        klstest::TempFolder folder;
        // The remix puts voices 1, 3 and 4, the plucks, on the left and voice 2, the triangle, on
        // the right. The numbers after % are semitones from A at 440 Hz.
        const std::vector<float> music =
            SoxSynth(folder.path(), 4, {"pluck", "%-12", "triangle", "%-24", "pluck", "%0", "pluck", "%4", "remix",
                                        "1,3,4", "2"},
                     -20);
        const std::vector<float> noise = SoxNoise(folder.path(), 6, NoiseDb);
        // Two floats per frame: 4 s of music make 352800 values and 6 s of noise 529200. The loops
        // below index by these lengths without further checks, so a short file must stop here.
        if (music.size() != size_t(8 * Rate) || noise.size() != size_t(12 * Rate))
            return;
        // Six seconds in all, 264600 frames; the zeros of the first two seconds stay, as the music
        // is copied in behind them.
        Clean.assign(Lead + 4 * Rate, TStereoFrame{0, 0});
        for (size_t i = 0; i < 4 * size_t(Rate); ++i)
            Clean[Lead + i] = {music[2 * i], music[2 * i + 1]};
        // Copied before the noise is added, so that Noisy minus Clean is the noise alone, which is
        // what EnergyDb measures when given both.
        Noisy = Clean;
        for (size_t i = 0; i < Noisy.size(); ++i) {
            Noisy[i].Left += noise[2 * i];
            Noisy[i].Right += noise[2 * i + 1];
        }
    }
};

class FFTNoiseForm : public DocTest {
protected:
    // Declared before FUseClock, which is given a reference to it: members are built in this order
    // and destroyed in reverse, so the clock outlives the scope that uses it.
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// ---- settings ------------------------------------------------------------------------------------

TEST_F(FFTNoiseForm, SettingsFromEveryShapeOfIni)
{
    // The ini holds the profile band in Hz and the controls show kHz, so 3000 is expected as 3.0.
    // Unreadable values fall back to the defaults, while readable ones out of range go to the
    // nearest limit. Size differs inside the list: 1000 is not rounded to a neighbour but becomes
    // the default 2048. With the band upside down the low end stays at 8.0 and the high end moves
    // to 8.1.
    struct Case {
        const char *name;
        const char *ini;
        int reduction, size, noiseLimit, minNoise, rumble;
        double profileLo, profileHi;
        bool notch;
    } cases[] = {
        {"fresh ini", "", 100, 2048, -30, -100, 30, 5.0, 12.0, false},
        {"values", "[FFTNoiseFilter]\nReductionFactor=70\nSize=4096\nNoiseLimit=-45\nNoiseMinimum=-120\n"
                   "RumblingFrequency=80\nProfileLoFrequency=3000\nProfileHiFrequency=9000\nNotch=1\n",
         70, 4096, -45, -120, 80, 3.0, 9.0, true},
        {"not numbers", "[FFTNoiseFilter]\nReductionFactor=lots\nSize=big\nNoiseLimit=\nNotch=maybe\n", 100, 2048,
         -30, -100, 30, 5.0, 12.0, false},
        {"a size not offered", "[FFTNoiseFilter]\nSize=1000\n", 100, 2048, -30, -100, 30, 5.0, 12.0, false},
        {"above the list", "[FFTNoiseFilter]\nSize=10000\n", 100, 8192, -30, -100, 30, 5.0, 12.0, false},
        {"below the list", "[FFTNoiseFilter]\nSize=256\n", 100, 512, -30, -100, 30, 5.0, 12.0, false},
        {"too high", "[FFTNoiseFilter]\nReductionFactor=999\nSize=65536\nNoiseLimit=20\nNoiseMinimum=0\n"
                     "RumblingFrequency=100000\nProfileHiFrequency=99999999999\n", // beyond 32 bits: unreadable
         150, 8192, -5, -80, 150, 5.0, 12.0, false},
        {"too low", "[FFTNoiseFilter]\nReductionFactor=-5\nSize=0\nNoiseLimit=-1000\nNoiseMinimum=-1000\n"
                    "RumblingFrequency=-3\nProfileLoFrequency=-400\nProfileHiFrequency=-400\n",
         50, 512, -90, -150, 10, 0.0, 0.1, false},
        {"profile band upside down", "[FFTNoiseFilter]\nProfileLoFrequency=8000\nProfileHiFrequency=2000\n", 100,
         2048, -30, -100, 30, 8.0, 8.1, false},
        {"a preset", "[FFTNoiseFilter]\nPreset=Vinyl\n", 100, 2048, -30, -100, 30, 5.0, 15.0, false},
        {"junk", "\xff\xfe[\x01\n=5\n[]\n", 100, 2048, -30, -100, 30, 5.0, 12.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The ini must be in place before the form is built, because the controls are checked
        // straight after construction, with no dialog opened.
        TSettings settings(c.ini);
        TFFTNoiseFilterForm form;
        EXPECT_EQ(form.sedReductionFactor->Value(), c.reduction);
        EXPECT_EQ(form.ReductionFactorTrackBar->Pos(), c.reduction);
        EXPECT_EQ(form.coBoxFFTSize->currentText(), QString::number(c.size));
        EXPECT_EQ(form.sedNoiseLimit->Value(), c.noiseLimit);
        EXPECT_EQ(form.sedMinNoise->Value(), c.minNoise);
        EXPECT_EQ(form.sedRumbleLoFrequency->Value(), c.rumble);
        EXPECT_DOUBLE_EQ(form.sedProfileLoFrequency->Value(), c.profileLo);
        EXPECT_DOUBLE_EQ(form.sedProfileHiFrequency->Value(), c.profileHi);
        EXPECT_EQ(form.cbNotch->isChecked(), c.notch);
        // isHidden gives the panel's own state. The form is not shown yet, so isVisible would be
        // false for the panel in every case and prove nothing.
        EXPECT_EQ(form.NotchPanel->isHidden(), !c.notch);
        // Opens and cancels the dialog for every ini, so that a broken file is also shown not to
        // stop it from coming up and closing.
        PressWhenShown(form.SettingsPanel->BtnCfgCancel);
        EXPECT_FALSE(form.Configure());
    }
}

TEST_F(FFTNoiseForm, ConfigureSavesOnOkOnly)
{
    TSettings settings("[FFTNoiseFilter]\nLowpass=15\n");
    TFFTNoiseFilterForm form;
    const QSize designed = form.size();
    // Runs inside Configure's event loop, so the panels are checked while the dialog is really up,
    // and the cancel click is what lets Configure return.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_TRUE(form.CfgPanel->isVisible());
        EXPECT_TRUE(form.ProgressBarPanel->isHidden());
        form.sedLowpass->SetValue(9);
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    EXPECT_FALSE(form.Configure());
    EXPECT_EQ(form.sedLowpass->Value(), 15) << "cancel drops the edit";
    // Configure shows the settings without the progress panel; afterwards the form must be back at
    // the size it was built with.
    EXPECT_EQ(form.size(), designed);
    QTimer::singleShot(0, &form, [&] {
        form.sedLowpass->SetValue(9);
        form.coBoxFFTSize->setCurrentText(QStringLiteral("8192"));
        form.sedNoChangeLoFrequency->SetValue(0.7);
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    // A second form reads the ini afresh, so the values found here were saved and not merely left
    // in the first form's controls.
    TFFTNoiseFilterForm next;
    EXPECT_EQ(next.sedLowpass->Value(), 9);
    EXPECT_EQ(next.coBoxFFTSize->currentText(), QStringLiteral("8192"));
    EXPECT_DOUBLE_EQ(next.sedNoChangeLoFrequency->Value(), 0.7);
    // The control's 0.7 kHz is written as 700 Hz, the unit in which the settings are read back.
    EXPECT_TRUE(settings.ReadIni().contains("NoChangeLoFrequency=700"));
}

TEST_F(FFTNoiseForm, CoupledControlsAndPresets)
{
    TSettings settings;
    TFFTNoiseFilterForm form;
    // Track bar and spin edit drive each other; both directions are tried, since a missing link
    // would leave one of them showing an old value.
    form.ReductionFactorTrackBar->SetPos(120);
    EXPECT_EQ(form.sedReductionFactor->Value(), 120);
    form.sedReductionFactor->SetValue(60);
    EXPECT_EQ(form.ReductionFactorTrackBar->Pos(), 60);

    form.BtnNotch60Click();
    // The buttons set the cut three hertz to either side of their frequency: 57 to 63 for 60, and
    // 47 to 53 for 50.
    EXPECT_EQ(form.sedNotchLoFrequency->Value(), 57);
    EXPECT_EQ(form.sedNotchHiFrequency->Value(), 63);
    form.BtnNotch50Click();
    EXPECT_EQ(form.sedNotchLoFrequency->Value(), 47);
    EXPECT_EQ(form.sedNotchHiFrequency->Value(), 53);

    // The profile band stays at least 0.1 kHz wide from either end.
    form.sedProfileLoFrequency->SetValue(12.5);
    // The end being moved wins and the other gives way: a low end of 12.5 passes the default high
    // end of 12.0 and pushes it to 12.6.
    EXPECT_DOUBLE_EQ(form.sedProfileHiFrequency->Value(), 12.6);
    form.sedProfileHiFrequency->SetValue(3.0);
    // The same the other way round: a high end of 3.0 pulls the low end from 12.5 down to 2.9.
    EXPECT_DOUBLE_EQ(form.sedProfileLoFrequency->Value(), 2.9);

    // Extracting the noise turns the rumble and notch cuts off.
    form.cbNotch->click();
    form.cbRumble->click();
    EXPECT_FALSE(form.NotchPanel->isHidden());
    form.cbExtractNoise->click();
    EXPECT_FALSE(form.cbNotch->isChecked() || form.cbRumble->isChecked());
    // The two boxes are disabled as well as cleared, so neither cut can be switched back on by
    // hand while the noise is being extracted.
    EXPECT_FALSE(form.cbNotch->isEnabled() || form.cbRumble->isEnabled());
    EXPECT_TRUE(form.NotchPanel->isHidden() && form.RumblePanel->isHidden());

    // The presets are in the drop-down and load their values.
    const QStringList items = Items(form.SettingsPanel->coBoxUserCfg);
    // An assert, because the steps below pick the presets by index and would check the wrong
    // values if the order or the number changed.
    ASSERT_EQ(items, (QStringList{"# Gramophone #", "# Tape #", "# Vinyl #"}));
    form.SettingsPanel->coBoxUserCfg->setCurrentIndex(0);
    EXPECT_EQ(form.sedLowpass->Value(), 8);
    EXPECT_EQ(form.sedNoiseLimit->Value(), -10);
    EXPECT_TRUE(form.cbRumble->isChecked());
    EXPECT_EQ(form.sedRumbleLoFrequency->Value(), 150);
    EXPECT_DOUBLE_EQ(form.sedInterpolationFrequency->Value(), 1.5);
    form.SettingsPanel->coBoxUserCfg->setCurrentIndex(1);
    // Choosing an entry loads it at once, without OK, and over the preset before it: the limit
    // goes from -10 to -25.
    EXPECT_EQ(form.sedNoiseLimit->Value(), -25);
    EXPECT_DOUBLE_EQ(form.sedProfileHiFrequency->Value(), 10.0);
    form.SettingsPanel->coBoxUserCfg->setCurrentIndex(2);
    EXPECT_FALSE(form.cbDynamicFloor->isChecked());
    EXPECT_FALSE(form.sedDynamicFloor->isEnabled());
    EXPECT_DOUBLE_EQ(form.sedProfileHiFrequency->Value(), 15.0);

    // The quick parameters of the wave editor: rumble at 40 Hz, notch at 60.
    form.SetQuickParams(40, 60);
    // Neither Configure nor OK was used, so finding the values in a new form shows that
    // SetQuickParams writes them to the ini itself.
    TFFTNoiseFilterForm next;
    EXPECT_TRUE(next.cbRumble->isChecked());
    EXPECT_EQ(next.sedRumbleLoFrequency->Value(), 40);
    EXPECT_TRUE(next.cbNotch->isChecked());
    EXPECT_EQ(next.sedNotchLoFrequency->Value(), 57);
    EXPECT_EQ(next.sedNotchHiFrequency->Value(), 63);
}

// ---- runs ---------------------------------------------------------------------------------------------

TEST_F(FFTNoiseForm, LearnsTheNoiseOfTheRangeAndTakesItOff)
{
    TSettings settings;
    // The noise lies 20 dB under the music's -20 dBFS, and the first two seconds give the profile
    // a stretch with no music in it.
    const TNoisyMusic material(-40);
    ASSERT_FALSE(material.Noisy.empty()) << "sox made no material";
    TDoc doc(material.Noisy);
    TFFTNoiseFilterForm form;
    Bind(form, doc, 0, int32_t(material.Noisy.size()) - 1);
    TProgressLog log;
    log.Attach(form);
    EXPECT_TRUE(form.Process()) << form.ErrorText.toStdString();
    EXPECT_TRUE(form.Modified);
    log.ExpectSane();
    // The highest step is looked for instead of the last, because a filter form sends its gauge
    // back to 0 at the finish.
    int highest = 0;
    for (const TProgressLog::TStep &step : log.Steps)
        highest = std::max(highest, step.Percent);
    EXPECT_EQ(highest, 100);
    // One level for each step of Size, which is 2048 with an empty ini.
    ASSERT_EQ(form.ProfileLevels()[0].size(), 2048u);

    const std::vector<TStereoFrame> out = doc.Content();
    // Checked before the levels, so that a NaN in the output is reported as such and not as a
    // puzzling failure of the dB comparisons.
    ASSERT_TRUE(AllFinite(out));
    // Measured away from the edges of the range.
    const size_t lead = TNoisyMusic::Lead, end = out.size() - 1 - Rate / 4;
    // A quarter of a second, 11025 frames, is left out at both ends: frames 11025 to 77175 are
    // measured, clear of the start of the range and of the music at 88200.
    const double noiseBefore = EnergyDb(material.Noisy, {}, Rate / 4, lead - Rate / 4);
    const double noiseAfter = EnergyDb(out, {}, Rate / 4, lead - Rate / 4);
    // 6 dB less is about a quarter of the energy. Noise at -40 dBFS reads near -37 dB here, since
    // EnergyDb adds the two channels, so the result has to fall below about -43 dB.
    EXPECT_LT(noiseAfter, noiseBefore - 6.0) << noiseBefore << " -> " << noiseAfter;
    // Over the music the noise left (the error against the clean mixture)
    // is smaller than the noise put in.
    const double errorBefore = EnergyDb(material.Noisy, material.Clean, lead + Rate / 4, end);
    const double errorAfter = EnergyDb(out, material.Clean, lead + Rate / 4, end);
    // Measured against the clean music, so damage to the music counts like noise left over. A
    // filter that simply muted everything would leave the whole music as error, near -17 dB, and
    // fail.
    EXPECT_LT(errorAfter, errorBefore - 6.0) << errorBefore << " -> " << errorAfter;
    std::printf("noise alone %.1f -> %.1f dB, noise under the music %.1f -> %.1f dB\n", noiseBefore, noiseAfter,
                errorBefore, errorAfter);
}

TEST_F(FFTNoiseForm, RangesTooShortToLearnFromAreRefused)
{
    // Each size is tried at its limit and one frame below. With the default Size of 2048, 2 · 2048
    // + 2 = 4098 frames run and 4097 are refused; Size 512 gives 1026 and 1025.
    struct Case {
        const char *ini;
        int32_t frames;    // the range
        bool refused;
    } cases[] = {
        // One block of 2·Size frames and the level scan's two frames.
        {"", 4097, true},
        {"", 4098, false},
        {"[FFTNoiseFilter]\nSize=512\n", 1025, true},
        {"[FFTNoiseFilter]\nSize=512\n", 1026, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ini << c.frames);
        TSettings settings(c.ini);
        klstest::TempFolder folder;
        const std::vector<float> noise = SoxNoise(folder.path(), 1, -30);
        ASSERT_FALSE(noise.empty());
        // Two floats make a frame. The copy below relies on TStereoFrame being just Left and Right
        // in that order, as sox interleaves them.
        std::vector<TStereoFrame> in(noise.size() / 2);
        std::memcpy(in.data(), noise.data(), in.size() * sizeof(TStereoFrame));
        TDoc doc(in);
        TFFTNoiseFilterForm form;
        // The range starts at 1000 and its end is inclusive, hence the - 1. There are frames on
        // both sides of it in which a write out of place would show.
        Bind(form, doc, 1000, 1000 + c.frames - 1);
        klstest::ScriptedDialogs boxes; // none may come
        EXPECT_EQ(form.Process(), !c.refused);
        EXPECT_TRUE(boxes.asked().empty());
        const std::vector<TStereoFrame> out = doc.Content();
        ASSERT_TRUE(AllFinite(out));
        if (c.refused) {
            EXPECT_FALSE(form.Modified);
            EXPECT_TRUE(SameFrames(out, doc.Model));
            // Each refused row is one frame short, so frames + 1 is the smallest length that would
            // do: the message for 4097 frames has to contain 4098.
            EXPECT_TRUE(form.ErrorText.contains(QString::number(c.frames + 1))) << form.ErrorText.toStdString();
        } else {
            for (size_t i = 0; i < out.size(); ++i) {
                // Outside the range the samples must be exactly as before, not just close. The
                // assert stops at the first frame that differs instead of reporting thousands.
                if (i < 1000 || i >= size_t(1000 + c.frames)) {
                    ASSERT_TRUE(out[i].Left == in[i].Left && out[i].Right == in[i].Right) << i;
                }
            }
        }
    }
}

TEST_F(FFTNoiseForm, SilenceAndExtremeSettingsGiveFiniteOutput)
{
    // The rows use the ends of the ranges seen in the ini table: reduction 150, sizes 8192 and
    // 512, noise minimum -150, rumble 150. The last one also puts the profile's low end at 21900
    // Hz, just under half the sample rate, 22050 Hz.
    const char *inis[] = {
        "",
        "[FFTNoiseFilter]\nReductionFactor=150\nNoiseLimitEnabled=0\nDynamicFloorEnabled=0\nSize=8192\n",
        "[FFTNoiseFilter]\nExtractNoise=1\nNoiseMinimum=-150\nSize=512\n",
        "[FFTNoiseFilter]\nNotch=1\nRumbling=1\nRumblingFrequency=150\nLowpass=0\nProfileLoFrequency=21900\n",
    };
    for (const char *ini : inis) {
        for (bool silent : {true, false}) {
            SCOPED_TRACE(testing::Message() << ini << (silent ? " silence" : " noise"));
            TSettings settings(ini);
            // Three seconds are 132300 frames, well over the 2 · 8192 + 2 = 16386 that the largest
            // size needs, so no row is refused for its length.
            std::vector<TStereoFrame> in(3 * Rate, TStereoFrame{0, 0});
            // The material that is not silent is a steady tone in each channel, about 2106 Hz on
            // the left and 491 Hz on the right.
            if (!silent)
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = {float(0.01 * std::sin(0.3 * double(i))), float(0.02 * std::sin(0.07 * double(i)))};
            TDoc doc(in);
            TFFTNoiseFilterForm form;
            Bind(form, doc, 0, int32_t(in.size()) - 1);
            // Silence has to be processed, not refused: a profile learned from zeros must not lead
            // to a NaN or an infinity in the output.
            EXPECT_TRUE(form.Process()) << form.ErrorText.toStdString();
            ASSERT_TRUE(AllFinite(doc.Content()));
        }
    }
}

// The window seeds the profile pass's block choice anew for each run: two
// runs over the same noise take other seeds and learn from other blocks.
TEST_F(FFTNoiseForm, EachRunPicksOtherBlocks)
{
    TSettings settings;
    std::vector<TStereoFrame> in(3 * Rate);
    // A generator with a fixed start gives both runs the same material, so a difference between
    // them cannot come from the input. The unsigned arithmetic wraps at 32 bits by definition.
    uint32_t state = 1;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, which a float holds exactly, are scaled to 0 up to just under 1 and
        // then centred: samples lie between -0.005 and 0.005.
        return 0.01f * (float(state >> 8) / float(1 << 24) - 0.5f);
    };
    for (TStereoFrame &f : in)
        f = {noise(), noise()};
    std::vector<uint32_t> seeds;
    std::vector<std::vector<int32_t>> blocks;
    for (int run = 0; run < 2; ++run) {
        // Document and form are new for each run, so nothing learned in the first can carry over
        // to the second.
        TDoc doc(in);
        TFFTNoiseFilterForm form;
        Bind(form, doc, 0, int32_t(in.size()) - 1);
        ASSERT_TRUE(form.Process()) << form.ErrorText.toStdString();
        // The job is reached through the form, so what is needed of it is copied out before the
        // form is destroyed at the end of this turn.
        const auto *job = dynamic_cast<const TFFTNoiseFilterJob *>(form.LastJob());
        ASSERT_NE(job, nullptr);
        const TFFTNoiseProfiler &p = job->Passes.Profiler;
        seeds.push_back(p.SeedUsed);
        blocks.emplace_back();
        // Only the first Count[ch] positions are taken; the two channels are joined in one list,
        // so a different choice in either makes the runs differ.
        for (int ch = 0; ch < 2; ++ch)
            blocks.back().insert(blocks.back().end(), p.Blocks[ch].Position, p.Blocks[ch].Position + p.Count[ch]);
    }
    // An empty first list would differ from any filled one, so the comparison of the blocks means
    // something only after this.
    EXPECT_FALSE(blocks[0].empty());
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_NE(blocks[0], blocks[1]);
}

// The question between the passes; "filter everything" takes the profile of
// the range to the whole document. The picture of the dialog with the
// learned profile is taken while it asks.
TEST_F(FFTNoiseForm, QueryAppliesTheProfileOfTheRangeToEverything)
{
    TSettings settings("[FFTNoiseFilter]\nQuery=1\n");
    const TNoisyMusic material(-40);
    ASSERT_FALSE(material.Noisy.empty());
    TDoc doc(material.Noisy);
    TFFTNoiseFilterForm form;
    // The noise alone is selected.
    Bind(form, doc, 0, int32_t(TNoisyMusic::Lead) - 1);
    // The length of the document, to which "filter everything" widens the range: EndFrame is
    // expected to go from 88199 to 264599.
    form.NumSamples = int32_t(material.Noisy.size());
    int applyAllCalls = 0;
    form.OnApplyAll = [&](QObject *) { ++applyAllCalls; };
    // Process does not return until the question is answered, so the answer has to come from a
    // timer that looks for the panel while the run waits.
    QTimer poll;
    bool asked = false;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (asked || !form.InteractivePanel->isVisible())
            return;
        // Set before the picture and the click, so that a further tick during either cannot answer
        // a second time.
        asked = true;
        ctltest::saveArtifact(&form, QStringLiteral("fftnoise-filter-profile"));
        form.BtnApplyAll->Click();
    });
    poll.start(1);
    EXPECT_TRUE(form.Process()) << form.ErrorText.toStdString();
    poll.stop();
    EXPECT_TRUE(asked);
    EXPECT_EQ(applyAllCalls, 1);
    EXPECT_EQ(form.StartFrame, 0);
    EXPECT_EQ(form.EndFrame, int32_t(material.Noisy.size()) - 1);
    const std::vector<TStereoFrame> out = doc.Content();
    ASSERT_TRUE(AllFinite(out));
    // The music lies wholly outside the range the noise was learned from, so a smaller error here
    // shows that the profile was carried over to the rest of the document.
    const size_t lead = TNoisyMusic::Lead, end = out.size() - 1 - Rate / 4;
    const double errorBefore = EnergyDb(material.Noisy, material.Clean, lead + Rate / 4, end);
    const double errorAfter = EnergyDb(out, material.Clean, lead + Rate / 4, end);
    EXPECT_LT(errorAfter, errorBefore - 6.0) << errorBefore << " -> " << errorAfter;

    // Queued before Configure, which blocks: once the dialog is up its picture is taken and Cancel
    // closes it without saving.
    QTimer::singleShot(0, &form, [&] {
        ctltest::saveArtifact(&form, QStringLiteral("fftnoise-filter-settings"));
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    form.Configure();
}

// A hidden form whose progress shows in a separate window comes up for the
// question between the passes, and goes again after the answer.
TEST_F(FFTNoiseForm, AHiddenFormComesUpForTheQuestion)
{
    TSettings settings("[FFTNoiseFilter]\nQuery=1\n");
    const TNoisyMusic material(-40);
    ASSERT_FALSE(material.Noisy.empty());
    TDoc doc(material.Noisy);
    TFFTNoiseFilterForm form;
    // The members are set by hand and the form is never shown by the test, so if it comes up, the
    // run itself has done it.
    form.SetProgressBarMode(true);
    form.WavTmp = doc.Wav.Tmp.get();
    form.StartFrame = 0;
    form.EndFrame = int32_t(TNoisyMusic::Lead) - 1;
    form.NumSamples = int32_t(material.Noisy.size());
    ASSERT_FALSE(form.isVisible());
    QTimer poll;
    // Counts the ticks that find the panel, so a panel still up after the answer, or a second
    // question, makes the count differ from 1.
    int asked = 0;
    bool shown = false, windowGone = false;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        // Asks for the panel's own state, not its visibility. If the form failed to come up, the
        // question would still be answered and the test would fail on shown instead of hanging.
        if (form.InteractivePanel->isHidden())
            return;
        if (++asked > 1)
            return;
        // The state is noted here and checked after the run, because the form goes back to hidden
        // and to the separate window once the answer is given.
        shown = form.isVisible() && form.InteractivePanel->isVisible() && !form.ProgressWindowMode;
        windowGone = form.ProgressWindow == nullptr;
        // Unanswerable otherwise: the run stops through the progress window.
        form.BtnApply->Click();
    });
    poll.start(1);
    EXPECT_TRUE(form.Process()) << form.ErrorText.toStdString();
    poll.stop();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(windowGone);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.ProgressWindowMode);
    EXPECT_EQ(form.EndFrame, int32_t(TNoisyMusic::Lead) - 1) << "the range applied, not the whole document";
}

TEST_F(FFTNoiseForm, TextsAreLocalised)
{
    TSettings settings;
    TFFTNoiseFilterForm form;
    // An empty text, or one that begins with # or ?, counts as a text that was not found in the
    // language tables.
    for (const QString &text : {form.windowTitle(), form.cbLowPass->text(), form.cbQuery->text(),
                                form.BtnApply->Caption(), form.BtnApplyAll->Caption(), form.SettingsPanel->BtnCfgOk->Caption()})
        EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
}

} // namespace
