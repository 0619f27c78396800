// The speed page's live preview on the virtual-clock device backend: what
// is played (a sox tone's frequency after each kind of conversion, both
// channels in the mono preview), a parameter change taking effect while it
// plays, the wrap at the end of the document, the controls it locks, a
// device that does not start, and closing the editor during a preview.
#include "EditorFixture.h"
#include "SoxToneSupport.h"

#include "editor/forms/EditorRadioGroup.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QLabel>
#include <QTabWidget>

#include <cmath>
#include <cstring>

using namespace editortest;

namespace {

kls::mm::VirtualPcmBackend &vb()
{
    return kls::mm::VirtualPcmBackend::Instance();
}

// Time that moves only while the preview waits for the device; each wait
// plays that long on the virtual device and then runs the test's script.
class DeviceClock : public kls::VirtualClock {
public:
    void sleep(qint64 Ms) override
    {
        VirtualClock::sleep(Ms);
        vb().Advance(int(Ms));
        elapsed += Ms;
        if (OnTime)
            OnTime(elapsed);
    }
    qint64 elapsed = 0;
    std::function<void(qint64)> OnTime;
};

// One channel of what the device played (16-bit stereo), full scale 1.
std::vector<float> PlayedChannel(int Channel)
{
    const QByteArray bytes = vb().Played();
    std::vector<float> out(size_t(bytes.size()) / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        int16_t s;
        std::memcpy(&s, bytes.constData() + i * 4 + Channel * 2, 2);
        out[i] = float(s) / 32768.0f;
    }
    return out;
}

// The frequency of a tone from its rising zero crossings (interpolated)
// over Count samples from First.
double ToneFrequency(const std::vector<float> &X, size_t First, size_t Count, double Rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = First + 1; i < std::min(X.size(), First + Count); ++i)
        if (X[i - 1] < 0 && X[i] >= 0) {
            const double at = double(i - 1) + X[i - 1] / (X[i - 1] - X[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * Rate / (last - first) : 0.0;
}

class SpeedPreview : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        vb().Reset();
        vb().KeepPlayed(true);
        clockScope.emplace(clock);
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        clockScope.reset();
        vb().Reset();
        kls::mm::SelectPcmBackend("alsa");
    }
    // A document of a sox tone in an editor on the speed page (own
    // transposer, the multimedia driver on the virtual device).
    TWavEditor &openTone(double Seconds, int FreqL, int FreqR)
    {
        setIni("[Audio]\nDriverMode=0\n[Default]\nPlayBits=16\n[Flags]\nTransposerMode=0\n");
        // sox's sines at full scale, 6 dB down: 0.5.
        const std::vector<TStereoFrame> tone = tonetest::SoxFrames(
            {QString::number(Seconds), "sine", QString::number(FreqL), "sine", QString::number(FreqR), "gain", "-6"});
        EXPECT_FALSE(tone.empty());
        TWavEditor &e = open(int(tone.size()));
        fill(tone);
        e.pgc->setCurrentWidget(e.TabFmtSpeed);
        settle();
        return e;
    }
    static void page(TWavEditor &, TVclxButton *Mode)
    {
        Mode->SetDown(true);
        Mode->OnClick(Mode);
    }
    // Presses the preview button and runs the preview until Script releases
    // it (or the device gives up); Script sees the device's time in ms.
    void preview(TWavEditor &E, const std::function<void(qint64)> &Script)
    {
        clock.elapsed = 0;
        clock.OnTime = Script;
        E.BtnFmtSpeedPreview->SetDown(true);
        E.BtnFmtSpeedPreview->OnClick(E.BtnFmtSpeedPreview);
        settle();
        for (int i = 0; i < 100 && E.SpeedPreviewRunning(); ++i)
            settle();
        clock.OnTime = nullptr;
    }
    static void release(TWavEditor &E)
    {
        E.BtnFmtSpeedPreview->SetDown(false);
        E.BtnFmtSpeedPreview->OnClick(E.BtnFmtSpeedPreview);
    }
    DeviceClock clock;
    std::optional<kls::ScopedClock> clockScope;
};

TEST_F(SpeedPreview, EachModePlaysTheToneAtTheConvertedPitch)
{
    struct Case {
        const char *Name;
        std::function<void(TWavEditor &)> Set;
        double Expected;
        // The resampler alone is exact; the transposer's grains shift
        // the zero crossings a little.
        double Tolerance = 0.002;
    };
    const Case cases[] = {
        {"vinyl 33 1/3 -> 45",
         [](TWavEditor &e) {
             page(e, e.BtnFmtVinyl);
             e.rgSrcVinyl->SetItemIndex(1);
             e.rgDesVinyl->SetItemIndex(2);
         },
         1000.0 * 33333 / 45000},
        {"speed from 22050 Hz",
         [](TWavEditor &e) {
             page(e, e.BtnFmtSpeed);
             e.sedFmtSpeedSource->SetValue(22050);
         },
         2000.0},
        {"speed from 22050 Hz, pitch held",
         [](TWavEditor &e) {
             page(e, e.BtnFmtSpeed);
             e.sedFmtSpeedSource->SetValue(22050);
             e.cbHoldPitch->setChecked(true);
         },
         1000.0, 0.015},
        {"pitch +7 semitones",
         [](TWavEditor &e) {
             page(e, e.BtnFmtPitch);
             e.FmtPitchTrackBar->SetPos(7);
         },
         1000.0 * std::pow(2.0, 7.0 / 12.0), 0.015},
        {"pitch -5 semitones, time-stretch library",
         [](TWavEditor &e) {
             page(e, e.BtnFmtPitch);
             e.rbTransposeDiracLE->setChecked(true);
             e.FmtPitchTrackBar->SetPos(-5);
         },
         1000.0 * std::pow(2.0, -5.0 / 12.0), 0.015},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWavEditor &e = openTone(3.0, 1000, 1000);
        c.Set(e);
        vb().Reset();
        vb().KeepPlayed(true);
        bool lockedWhilePlaying = false;
        preview(e, [&](qint64 Ms) {
            if (Ms == 500) {
                // The page stays, track mode and the zoom are locked.
                e.pgc->setCurrentWidget(e.TabEditor);
                lockedWhilePlaying = e.pgc->currentWidget() == e.TabFmtSpeed && !e.BtnTrackMode->isEnabled()
                                     && e.BtnFmtSpeedPreview->isEnabled() && !e.BtnFmtSpeedStart->isEnabled();
            }
            if (Ms >= 1500)
                release(e);
        });
        EXPECT_TRUE(lockedWhilePlaying);
        EXPECT_FALSE(e.SpeedPreviewRunning());
        EXPECT_FALSE(e.BtnFmtSpeedPreview->Down());
        EXPECT_EQ(e.FmtSpeedPreviewInfoLabel->text(), QStringLiteral("0:00"));
        EXPECT_TRUE(e.BtnFmtSpeedStart->isEnabled());
        const std::vector<float> left = PlayedChannel(0), right = PlayedChannel(1);
        ASSERT_GT(left.size(), 44100u);
        EXPECT_NEAR(ToneFrequency(left, 8000, 30000, 44100), c.Expected, c.Expected * c.Tolerance);
        EXPECT_NEAR(ToneFrequency(right, 8000, 30000, 44100), c.Expected, c.Expected * c.Tolerance);
        if (c.Tolerance < 0.01) {
            EXPECT_GT(dsptest::ToneAmplitude(left.data() + 8000, 16384, 1, c.Expected, 44100), 0.3);
        }
        closeDocument();
    }
}

TEST_F(SpeedPreview, MonoPlaysBothChannelsMixedOnBothSides)
{
    TWavEditor &e = openTone(2.0, 1000, 2500);
    page(e, e.BtnFmtVinyl);
    e.rgSrcVinyl->SetItemIndex(2);
    e.rgDesVinyl->SetItemIndex(2);
    e.FmtCbPreviewMono->setChecked(true);
    preview(e, [&](qint64 Ms) {
        if (Ms >= 1000)
            release(e);
    });
    for (int channel : {0, 1}) {
        const std::vector<float> x = PlayedChannel(channel);
        ASSERT_GT(x.size(), 30000u);
        // sox's -6 dB tones (0.5), halved by the mix.
        EXPECT_NEAR(dsptest::ToneAmplitude(x.data() + 8000, 16384, 1, 1000, 44100), 0.25, 0.01) << channel;
        EXPECT_NEAR(dsptest::ToneAmplitude(x.data() + 8000, 16384, 1, 2500, 44100), 0.25, 0.01) << channel;
    }
}

TEST_F(SpeedPreview, AChangeWhilePlayingTakesEffectAndTheEndWrapsToTheStart)
{
    // Half a second of tone: the preview plays it over and over.
    TWavEditor &e = openTone(0.5, 1000, 1000);
    page(e, e.BtnFmtSpeed);
    e.sedFmtSpeedSource->SetValue(44100);
    QString shownTime;
    preview(e, [&](qint64 Ms) {
        if (Ms == 1200)
            e.sedFmtSpeedSource->SetValue(22050);
        if (Ms == 1300)
            shownTime = e.FmtSpeedPreviewInfoLabel->text();
        if (Ms >= 3000)
            release(e);
    });
    const std::vector<float> x = PlayedChannel(0);
    ASSERT_GT(x.size(), size_t(2.5 * 44100));
    // Three rounds of the whole document before the change, each the tone.
    EXPECT_NEAR(ToneFrequency(x, 2000, 18000, 44100), 1000.0, 2.0);
    EXPECT_NEAR(ToneFrequency(x, 24000, 18000, 44100), 1000.0, 2.0);
    EXPECT_GT(dsptest::ToneAmplitude(x.data() + 46000, 16384, 1, 1000, 44100), 0.45);
    // Twice as fast after it (windows shorter than a round, which lasts
    // 11025 frames now).
    EXPECT_GT(dsptest::ToneAmplitude(x.data() + x.size() - 12000, 8192, 1, 2000, 44100), 0.45);
    EXPECT_LT(dsptest::ToneAmplitude(x.data() + x.size() - 12000, 8192, 1, 1000, 44100), 0.02);
    EXPECT_TRUE(shownTime.contains(QLatin1Char(':'))) << shownTime.toStdString();
    EXPECT_NE(shownTime, QStringLiteral("0:00"));
}

TEST_F(SpeedPreview, ADeviceThatDoesNotOpenReleasesTheButton)
{
    TWavEditor &e = openTone(0.5, 1000, 1000);
    vb().FailNextOpen();
    preview(e, [&](qint64) { FAIL() << "no device to wait for"; });
    EXPECT_FALSE(e.SpeedPreviewRunning());
    EXPECT_FALSE(e.BtnFmtSpeedPreview->Down());
    EXPECT_TRUE(e.BtnFmtSpeedPreview->isEnabled());
    EXPECT_TRUE(vb().Played().isEmpty());
}

TEST_F(SpeedPreview, ClosingTheEditorStopsThePreviewAndTheNextCloseGoes)
{
    TWavEditor &e = openTone(1.0, 1000, 1000);
    bool firstClose = true;
    preview(e, [&](qint64 Ms) {
        if (Ms == 300)
            firstClose = e.close();
        if (Ms >= 5000)
            release(e); // never needed: the close stopped it
    });
    EXPECT_FALSE(firstClose);
    EXPECT_FALSE(e.SpeedPreviewRunning());
    EXPECT_LT(clock.elapsed, 1000);
    EXPECT_TRUE(e.close());
}

} // namespace
