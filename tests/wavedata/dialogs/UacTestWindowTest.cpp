// The UAC codec's test window over files that sox made, played on the
// virtual-clock device backend.
#include "wavedata/forms/dialogs/UAC_Test.h"

#include "foundation/forms/controls/VclxButton.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/uac/UacSubBand.h"

#include "ControlTestSupport.h"
#include "support/DeviceWait.h"
#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QImage>
#include <QProgressBar>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

class UacTestWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kls::mm::SelectPcmBackend(QStringLiteral("virtual")));
        vb().Reset();
        vb().KeepPlayed(true);
    }
    static kls::mm::VirtualPcmBackend &vb() { return kls::mm::VirtualPcmBackend::Instance(); }
    QString tone(const char *name, int channels, double seconds = 2.0)
    {
        const QString f = tmp.file(QLatin1String(name));
        EXPECT_TRUE(mp3tools::soxTone(f, 44100, channels, seconds, 1000, -20));
        return f;
    }
    // RMS of the left channel of frames [from, from + count).
    static double rms(const std::vector<TStereoFrame> &f, int from, int count)
    {
        double sum = 0;
        for (int i = from; i < from + count; ++i)
            sum += double(f[size_t(i)].Left) * f[size_t(i)].Left;
        return std::sqrt(sum / count);
    }
    // Opens File at Kbps as the settings dialog hands it over, shows the
    // window and starts playing; true when it plays.
    static bool startPlaying(TUAC_TestForm &Form, const QString &File, int Kbps)
    {
        Form.SetupTest(File, Kbps, 0, false, false, -1);
        Form.StartupTimer->stop();
        if (!Form.OpenFile(File))
            return false;
        Form.show();
        Form.BtnPlay->SetDown(true);
        Form.BtnPlayClick();
        return Form.Playing();
    }
    klstest::TempFolder tmp;
};

// The mono halving belongs to the file the window opens with: the window
// starts at half the rate for it, and a mono file loaded later through the
// Load button keeps the rate as it stands (128, 64, then 64 again).
TEST_F(UacTestWindow, MonoFileStartsAtHalfTheRateOnlyWhenTheWindowOpens)
{
    const QString mono = tone("mono.wav", 1), other = tone("other.wav", 1);
    TUAC_TestForm form;
    form.SetupTest(mono, 128, 0, false, false, -1);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Playing(); }, 20000)) << "the start-up timer opens and plays";
    EXPECT_EQ(form.sedKBPS->value(), 64);
    EXPECT_FALSE(form.cbMono->isEnabled());
    form.BtnPlay->SetDown(false);
    form.BtnPlayClick();
    {
        klstest::ScriptedDialogs dialogs;
        dialogs.answerFile(other);
        QTest::mouseClick(form.BtnLoad, Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_TRUE(form.BtnPlay->isEnabled()) << "the other file opened";
    EXPECT_EQ(form.sedKBPS->value(), 64);
    // A stereo file keeps the rate and offers the mono test.
    ASSERT_TRUE(form.OpenFile(tone("stereo.wav", 2)));
    EXPECT_EQ(form.sedKBPS->value(), 64);
    EXPECT_TRUE(form.cbMono->isEnabled());
}

TEST_F(UacTestWindow, EncodingOnCodesTheToneAndOffPassesItUnchanged)
{
    const QString file = tone("stereo.wav", 2, 3.0);
    TUAC_TestForm form;
    form.SetupTest(file, 128, 0, false, false, -1);
    form.StartupTimer->stop();
    ASSERT_TRUE(form.OpenFile(file));
    TWavLoadRiffPCM reference;
    ASSERT_TRUE(reference.Open(file));
    std::vector<TStereoFrame> original(size_t(16 * 1952 * 3));
    ASSERT_EQ(reference.ReadSamples(original.data(), int(original.size())), int(original.size()));

    // Encoded: the second frame (past the transform's start) keeps the tone's level.
    ASSERT_TRUE(form.ProcessStep());
    ASSERT_TRUE(form.ProcessStep());
    const int n = form.WorkFrames();
    EXPECT_EQ(n, 16 * 976);
    const double level = 20 * std::log10(rms(form.WorkBuffer(), 0, n) / rms(original, n, n));
    EXPECT_NEAR(level, 0.0, 1.0);
    const int kbps = form.MeasuredKbps();
    EXPECT_GT(kbps, 64);
    EXPECT_LE(kbps, 160);

    // Not encoded: the next frames exactly, kbps as it was.
    form.cbEnc->click();
    ASSERT_TRUE(form.ProcessStep());
    for (int i = 0; i < form.WorkFrames(); i += 97) {
        EXPECT_EQ(form.WorkBuffer()[size_t(i)].Left, original[size_t(2 * n + i)].Left) << i;
        EXPECT_EQ(form.WorkBuffer()[size_t(i)].Right, original[size_t(2 * n + i)].Right) << i;
    }
    EXPECT_EQ(form.MeasuredKbps(), kbps);
}

TEST_F(UacTestWindow, SeekingLandsOnAStep)
{
    const QString file = tone("stereo.wav", 2, 3.0);
    TUAC_TestForm form;
    ASSERT_TRUE(form.OpenFile(file));
    for (int value : {0, 333, 517, 1000}) {
        form.ScrollBarChange(value);
        form.SeekTimerTimer();
        const int64_t target = std::llround(double(value) / form.ScrollBar->maximum() * (3 * 44100));
        EXPECT_EQ(form.Loader()->Position() % 1952, 0) << value;
        EXPECT_LE(form.Loader()->Position(), target) << value;
        EXPECT_GT(form.Loader()->Position(), target - 1952) << value;
    }
}

// The bar seeks however the user moves it: its arrows, a click beside the
// handle or the keys, not only by dragging the handle.
TEST_F(UacTestWindow, EveryUserMoveOfTheBarSeeks)
{
    const QString file = tone("stereo.wav", 2, 3.0);
    TUAC_TestForm form;
    ASSERT_TRUE(form.OpenFile(file));
    form.show();
    // Five page steps of 10 out of 1000: frame 6615 of 132300, the step
    // before it starting at 3 x 1952.
    for (int i = 0; i < 5; ++i)
        form.ScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_TRUE(devicetest::waitFor([&] { return form.Loader()->Position() == 3 * 1952; }))
        << form.Loader()->Position();
    // One more: frame 7938, in the step starting at 4 x 1952.
    form.ScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_TRUE(devicetest::waitFor([&] { return form.Loader()->Position() == 4 * 1952; }))
        << form.Loader()->Position();
}

// The bandwidth beside the sub-band count: half the rate times the bands'
// share of the 2048 lines, fraction included.
TEST_F(UacTestWindow, BandwidthOfTheChosenSubBands)
{
    TUAC_TestForm form;
    form.SetupTest(tone("stereo.wav", 2), 128, 0, false, false, 3000);
    form.StartupTimer->stop();
    ASSERT_TRUE(form.OpenFile(tmp.file(QStringLiteral("stereo.wav"))));
    // 3000 Hz of 22050: round(4.35) = 4 bands, 22050 x 4 x 64 / 2048 Hz.
    ASSERT_EQ(form.sedSubBands->value(), 4);
    EXPECT_EQ(form.Label4->text(), "=2756.25 Hz");
    form.sedSubBands->setValue(32);
    EXPECT_EQ(form.Label4->text(), "=22050 Hz");
}

// The sub-band count is set by hand only while the automatic choice is off,
// from the window's first showing on.
TEST_F(UacTestWindow, TheSubBandCountIsSetByHandOnlyWithoutAuto)
{
    TUAC_TestForm form;
    ASSERT_TRUE(form.cbSubbBandAuto->isChecked());
    EXPECT_FALSE(form.sedSubBands->isEnabled());
    form.SetupTest(tone("stereo.wav", 2), 128, 0, false, false, 3000);
    form.StartupTimer->stop();
    EXPECT_FALSE(form.cbSubbBandAuto->isChecked());
    EXPECT_TRUE(form.sedSubBands->isEnabled());
    form.cbSubbBandAuto->click();
    EXPECT_FALSE(form.sedSubBands->isEnabled());
}

TEST_F(UacTestWindow, PlaysThroughTheDevice)
{
    const QString file = tone("stereo.wav", 2, 6.0);
    TUAC_TestForm form;
    form.SetLanguage(1);
    ASSERT_TRUE(startPlaying(form, file, 128));
    EXPECT_FALSE(form.BtnLoad->isEnabled());
    for (int i = 0; i < 20; ++i) {
        form.PlayTimerTimer();
        vb().Advance(50);
    }
    EXPECT_GT(vb().Played().size(), 44100 * 4 / 2); // half a second at least
    form.updateDisplay();
    EXPECT_TRUE(form.kbpsPanel->text().endsWith(QStringLiteral(" kbps")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("KLS Audio Compressor - Test Utility"));
    ctltest::saveArtifact(&form, QStringLiteral("uac-test-window"));
    form.BtnPlay->SetDown(false);
    form.BtnPlayClick();
    EXPECT_FALSE(form.Playing());
    EXPECT_TRUE(form.BtnLoad->isEnabled());
}

// With the graphics display on, a tick's processing ends 5 ms before the
// next tick is due even while the device still has room; without it, the
// tick fills the device. The clock moves 3 ms per look, so the display's
// tick ends after its second step (3 and 6 ms past a start at 0).
TEST_F(UacTestWindow, WithTheGraphicsDisplayATickEndsFiveMsBeforeTheNext)
{
    const QString file = tone("stereo.wav", 2, 20.0);
    int steps[2] = {-1, -1};
    for (const bool show : {false, true}) {
        TUAC_TestForm form;
        form.cbShow->setChecked(show);
        ASSERT_TRUE(startPlaying(form, file, 128));
        int64_t now = 0;
        form.TickClock = [&now] { return std::exchange(now, now + 3); };
        const int64_t before = form.Loader()->Position();
        form.PlayTimerTimer();
        steps[show] = int((form.Loader()->Position() - before) / (form.sedStepsPerFrame->value() * 976));
        form.BtnPlay->SetDown(false);
        form.BtnPlayClick();
    }
    EXPECT_GT(steps[false], 2);
    EXPECT_EQ(steps[true], 2);
}

// The peak of the spectrum picture in Hz: the columns whose red or lime
// line reaches highest, averaged, on the sub-bands the picture spans.
double pictureTone(TUAC_TestForm &Form, int Rate)
{
    const QImage picture = Form.pbx->grab().toImage();
    int top = picture.height();
    std::vector<int> columns;
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            const QColor c = picture.pixelColor(x, y);
            if (!(c.red() == 255 && c.green() == 0) && !(c.green() == 255 && c.red() == 0))
                continue;
            if (y < top) {
                top = y;
                columns.clear();
            }
            if (y <= top + 1)
                columns.push_back(x);
            break;
        }
    }
    if (columns.empty())
        return -1;
    double x = 0;
    for (int c : columns)
        x += c;
    x /= double(columns.size());
    const int bands = Form.sedSubBands->value();
    return (x + 0.5) / picture.width() * bands / 32.0 * Rate / 2.0;
}

// The olive bars the resolution picture stacks in the band of Hz.
int bars(TUAC_TestForm &Form, double Hz, int Rate)
{
    const QImage picture = Form.pbx2->grab().toImage();
    const int bands = Form.sedSubBands->value();
    const int band = int(Hz / (Rate / 2.0) * 32);
    const int x = int((band + 0.5) * picture.width() / bands);
    int count = 0;
    bool inBar = false;
    for (int y = 0; y < picture.height(); ++y) {
        const QColor c = picture.pixelColor(x, y);
        const bool olive = c.red() == 128 && c.green() == 128 && c.blue() == 0;
        count += olive && !inBar;
        inBar = olive;
    }
    return count;
}

// The picture shows the step being heard, not the newest one decoded: the
// device holds more than a second that is still to come.
TEST_F(UacTestWindow, TheSpectrumShowsTheStepBeingHeard)
{
    const QString low = tmp.file("low.wav"), high = tmp.file("high.wav"), both = tmp.file("both.wav");
    ASSERT_TRUE(mp3tools::soxTone(low, 44100, 2, 2.0, 1000, -30));
    ASSERT_TRUE(mp3tools::soxTone(high, 44100, 2, 2.0, 5000, -30));
    ASSERT_TRUE(mp3tools::run("sox", {low, high, both}));
    TUAC_TestForm form;
    ASSERT_TRUE(startPlaying(form, both, 256));
    form.sedSubBands->setValue(32);
    // One second heard; by then the window has coded well into the high tone.
    for (int i = 0; i < 20; ++i) {
        form.PlayTimerTimer();
        vb().Advance(50);
    }
    form.PlayTimerTimer();
    ASSERT_GT(form.Loader()->Position(), 2 * 44100 + 44100 / 4);
    form.updateDisplay();
    EXPECT_NEAR(pictureTone(form, 44100), 1000.0, 350.0);
    // Below it, more bars in the band of the tone than where only the
    // dither's noise is.
    EXPECT_GT(bars(form, 1000.0, 44100), bars(form, 19000.0, 44100));
    // The low bands alone: dotted lines where the bands' segments start.
    auto dotted = [&form] {
        const QImage picture = form.pbx->grab().toImage();
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += picture.pixelColor(x, y) == QColor(60, 60, 60);
        return n;
    };
    EXPECT_EQ(dotted(), 0);
    form.cbLow->click();
    EXPECT_GT(dotted(), 0);
    form.cbLow->click();
    // Later the picture follows into the high tone.
    for (int i = 0; i < 30; ++i) {
        form.PlayTimerTimer();
        vb().Advance(50);
    }
    form.PlayTimerTimer();
    form.updateDisplay();
    EXPECT_NEAR(pictureTone(form, 44100), 5000.0, 350.0);
    form.BtnPlay->SetDown(false);
    form.BtnPlayClick();
}

// Every five seconds of coding the gauges show, per resolution, how often
// each codebook family was used, in per cent, and the counting starts anew.
TEST_F(UacTestWindow, GaugesShowTheCodebookUsage)
{
    const QString file = tmp.file("noise.wav");
    ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", "4", "pinknoise",
                                      "gain", "-12"}));
    TUAC_TestForm form;
    ASSERT_TRUE(startPlaying(form, file, 192));
    ASSERT_TRUE(form.HistogramTimer->isActive());
    EXPECT_EQ(form.HistogramTimer->interval(), 5000);
    for (int i = 0; i < 10; ++i) {
        form.PlayTimerTimer();
        vb().Advance(50);
    }
    // Hidden gauges leave the counts alone.
    form.cbShow->click();
    EXPECT_FALSE(form.HuffmanPanel->isVisible());
    EXPECT_FALSE(form.GraphicsPanel->isVisible());
    form.HistogramTimerTimer();
    for (QProgressBar *g : form.Gauge)
        EXPECT_EQ(g->value(), 0);
    form.cbShow->click();
    ASSERT_TRUE(form.HuffmanPanel->isVisible());

    uint64_t counted = 0;
    for (int r = 2; r <= 6; ++r)
        for (int f = 0; f < 4; ++f)
            counted += UacCodecStatistics().Usage[r][f].load();
    ASSERT_GT(counted, 0u);
    form.HistogramTimerTimer();
    int rowsUsed = 0;
    for (int r = 0; r < 5; ++r) {
        int sum = 0;
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(form.Gauge[4 * r + f]->objectName(), QString("Gauge%1").arg(4 * r + f + 1));
            sum += form.Gauge[4 * r + f]->value();
        }
        if (sum > 0) {
            ++rowsUsed;
            EXPECT_NEAR(sum, 100, 2) << "resolution " << r + 2;
        }
    }
    EXPECT_GT(rowsUsed, 0);
    for (int r = 2; r <= 6; ++r)
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(UacCodecStatistics().Usage[r][f].load(), 0u);
    form.BtnPlay->SetDown(false);
    form.BtnPlayClick();
    EXPECT_FALSE(form.HistogramTimer->isActive());
}

} // namespace

namespace {

// The window's captions in both languages (German at creation), naming the
// compressor by the one name the program gives it.
TEST(UacTestWindowTexts, CaptionsInBothLanguages)
{
    TUAC_TestForm form;
    EXPECT_EQ(form.windowTitle(), "KLS Audio Compressor - Testprogramm");
    EXPECT_EQ(form.cbEnc->text(), "&Kodierung");
    form.SetLanguage(1);
    EXPECT_EQ(form.windowTitle(), "KLS Audio Compressor - Test Utility");
    EXPECT_EQ(form.cbEnc->text(), "&Encoding");
}

} // namespace
