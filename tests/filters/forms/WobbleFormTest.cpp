// The wobble generator window: the range edits enabling the measurement,
// a measurement and a self-calibration of the sweep through the internal
// loop driven as the owner drives it, the outside-signal loop, closing, and
// its pictures.
#include "filters/forms/tools/KlsWobble.h"

#include "RestorationFormSupport.h"

#include "ControlTestSupport.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/alsa/VirtualPcm.h"
#include "wavedata/core/store/WavTmp.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void Click(TVclxButton *Button)
{
    QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center());
}

void Type(QLineEdit *Edit, const QString &Text)
{
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, Text);
}

// The owner's part: Seconds of sweep samples, a monitor step after every
// 882; the texts the calibration label showed, in order, without repeats.
QStringList Play(TWobbleGeneratorForm &Form, double Seconds)
{
    QStringList shown;
    const int count = int(Seconds * Form.Sweep().Rate);
    for (int n = 1; n <= count; ++n) {
        Form.NextSample();
        if (n % 882 == 0) {
            Form.MonitorStep();
            if (shown.isEmpty() || shown.last() != Form.CalInfoLabel->text())
                shown << Form.CalInfoLabel->text();
        }
    }
    return shown;
}

// The window bound to a 44100 Hz document and shown.
struct TBoundForm {
    TWav Wav;
    TWobbleGeneratorForm Form;
    TBoundForm()
    {
        Wav.Frequency = 44100;
        Form.SetWav(&Wav);
        Form.show();
    }
};

} // namespace

TEST(WobbleForm, RangeEditsEnableTheMeasurement)
{
    restorationtest::TSettings settings;
    TWobbleGeneratorForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Klarisonic - Wobble Generator"));
    EXPECT_EQ(form.cbLog->text(), QStringLiteral("Logarithmic"));
    EXPECT_EQ(form.CalInfoLabel->text(), QStringLiteral("Not calibrated"));
    EXPECT_EQ(form.VolumeRangePanel->text(), QStringLiteral("-20 dB"));
    EXPECT_NEAR(form.Sweep().Amplitude, 3276.8, 0.01);

    TWav wav;
    wav.Frequency = 22050;
    form.SetWav(&wav);
    EXPECT_EQ(form.edflo->text(), QStringLiteral("1"));
    EXPECT_EQ(form.edfhi->text(), QStringLiteral("11025"));
    EXPECT_TRUE(form.BtnMon->isEnabled());
    EXPECT_TRUE(form.BtnCal->isEnabled());

    const struct {
        const char *Low, *High, *Period;
        bool Enabled;
    } cases[] = {
        {"1", "11026", "10", false}, {"1000", "1050", "10", false}, {"1000", "1100", "10", true},
        {"1", "11025", "0.5", false}, {"1", "11025", "101", false}, {"1", "11025", "100", true},
    };
    for (const auto &c : cases) {
        Type(form.edflo, QString::fromLatin1(c.Low));
        Type(form.edfhi, QString::fromLatin1(c.High));
        Type(form.edWobblePeriod, QString::fromLatin1(c.Period));
        EXPECT_EQ(form.BtnMon->isEnabled(), c.Enabled) << c.Low << " " << c.High << " " << c.Period;
        EXPECT_EQ(form.BtnCal->isEnabled(), c.Enabled);
    }
    EXPECT_EQ(form.Sweep().Period, 100.0);

    form.VolumeUpDown->setValue(-40);
    EXPECT_NEAR(form.Sweep().Amplitude, 327.68, 0.01);
}

// Calibrate, then measure: the label runs through its three texts across two
// sweep restarts, the button pops up and the next period reads flat.
TEST(WobbleForm, CalibratesAndMeasuresTheInternalLoop)
{
    restorationtest::TSettings settings;
    TBoundForm bound;
    TWobbleGeneratorForm &form = bound.Form;
    Type(form.edflo, QStringLiteral("100"));
    Type(form.edfhi, QStringLiteral("15100"));
    Type(form.edWobblePeriod, QStringLiteral("2"));
    form.StartSweep(true);
    EXPECT_TRUE(form.BtnMon->Down());

    Click(form.BtnCal);
    EXPECT_EQ(form.CalInfoLabel->text(), QStringLiteral("Waiting for the next period"));
    const QStringList shown = Play(form, 4.5);
    EXPECT_EQ(shown, (QStringList{"Waiting for the next period", "Calibrating ...", "Calibrated"}));
    EXPECT_FALSE(form.BtnCal->Down());

    Play(form, 1.48); // on to just before the end of the period from 4 s to 6 s
    const double target = std::pow(10.0, -20.0 / 20.0);
    for (double hz : {1000.0, 5000.0, 12000.0}) {
        const int bin = int(hz * 4096 / 44100);
        EXPECT_NEAR(20.0 * std::log10(form.Monitor().Response[bin] / target), 0.0, 0.5) << hz;
    }
    form.cbLog->setChecked(true);
    ctltest::saveArtifact(&form, QStringLiteral("wobble-generator"));

    Click(form.BtnReset);
    EXPECT_EQ(form.CalInfoLabel->text(), QStringLiteral("Not calibrated"));
    EXPECT_EQ(form.Monitor().LastPeak, -1);
    EXPECT_EQ(form.Monitor().Calibration[100], 1.0);
    EXPECT_EQ(form.Sweep().Counter(), 0u);
}

// The sweep returning through the sound input: when the sweep begins again
// the samples captured so far are dropped, so the first block that comes in
// after the restart shows where the sweep stands now.
TEST(WobbleForm, ARestartOfTheSweepDropsTheCapturedSamples)
{
    restorationtest::TSettings settings;
    ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
    struct TBackBackend {
        ~TBackBackend() { kls::mm::SelectPcmBackend("alsa"); }
    } back;
    kls::mm::VirtualPcmBackend &vb = kls::mm::VirtualPcmBackend::Instance();
    vb.Reset();
    // The signal at the sound input: a tone whose frequency the test sets.
    double tone = 15000.0;
    vb.SetInputGenerator([&tone](uint8_t *Dest, int Bytes, int64_t Offset) {
        for (int i = 0; i + 1 < Bytes; i += 2) {
            const double n = double((Offset + i) / 2);
            const auto v = int16_t(std::lrint(16000.0 * std::sin(2.0 * M_PI * tone * n / 44100.0)));
            Dest[i] = uint8_t(v & 0xFF);
            Dest[i + 1] = uint8_t((v >> 8) & 0xFF);
        }
    });

    TBoundForm bound;
    TWobbleGeneratorForm &form = bound.Form;
    Type(form.edWobblePeriod, QStringLiteral("1"));
    form.MonitorSources->button(1)->click();
    form.StartSweep(true);
    ASSERT_TRUE(form.BtnMon->Down());
    const auto bin = [](double Hz) { return int(Hz * 4096 / 44100); };
    for (int i = 0; i < 10; ++i) {
        vb.Advance(20);
        form.MonitorStep();
    }
    ASSERT_NEAR(form.Monitor().LastPeak, bin(15000.0), 2);

    // One period of sweep samples, to the restart.
    const int length = int(form.Sweep().Rate * form.Sweep().Period);
    for (int n = 0; n < length; ++n)
        form.NextSample();
    ASSERT_EQ(form.Sweep().Counter(), 0u);

    tone = 1000.0;
    vb.Advance(20); // one block of 882 samples
    form.MonitorStep();
    EXPECT_NEAR(form.Monitor().LastPeak, bin(1000.0), 2);
}

// An outside signal: the sweep is silent and the monitor runs until the
// source changes; closing calls the owner's event.
TEST(WobbleForm, OutsideSignalLoopsUntilTheSourceChanges)
{
    restorationtest::TSettings settings;
    TBoundForm bound;
    TWobbleGeneratorForm &form = bound.Form;
    int changes = 0;
    form.OnSourceChange = [&](QObject *) { ++changes; };
    bool silent = false, looping = false;
    QTimer::singleShot(50, &form, [&] {
        silent = form.NextSample() == 0.0f;
        looping = form.MonitorLoop();
        form.MonitorSources->button(0)->click();
    });
    form.MonitorSources->button(2)->click(); // returns once the source changed
    EXPECT_TRUE(silent);
    EXPECT_TRUE(looping);
    EXPECT_FALSE(form.MonitorLoop());
    EXPECT_EQ(changes, 2);
    form.StartSweep(false);
    form.NextSample();
    EXPECT_NE(form.NextSample(), 0.0f);

    bool closed = false;
    form.OnCloseEvent = [&](QObject *) { closed = true; };
    form.close();
    EXPECT_TRUE(closed);
}
