// The UAC codec's test window over files that sox made, played on the
// virtual-clock device backend.
#include "wavedata/forms/dialogs/UAC_Test.h"

#include "foundation/forms/controls/VclxButton.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "wavedata/core/formats/WavLoadRiff.h"

#include "ControlTestSupport.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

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
    klstest::TempFolder tmp;
};

TEST_F(UacTestWindow, MonoFileStartsAtHalfTheRate)
{
    TUAC_TestForm form;
    form.SetupTest(tone("mono.wav", 1), 128, 0, false, false, -1);
    form.StartupTimer->stop();
    ASSERT_TRUE(form.OpenFile(tmp.file(QStringLiteral("mono.wav"))));
    EXPECT_EQ(form.sedKBPS->value(), 64);
    EXPECT_FALSE(form.cbMono->isEnabled());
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

TEST_F(UacTestWindow, PlaysThroughTheDevice)
{
    const QString file = tone("stereo.wav", 2, 6.0);
    TUAC_TestForm form;
    form.SetLanguage(1);
    form.SetupTest(file, 128, 0, false, false, -1);
    form.StartupTimer->stop();
    ASSERT_TRUE(form.OpenFile(file));
    form.show();
    form.BtnPlay->SetDown(true);
    form.BtnPlayClick();
    ASSERT_TRUE(form.Playing());
    EXPECT_FALSE(form.BtnLoad->isEnabled());
    for (int i = 0; i < 20; ++i) {
        form.PlayTimerTimer();
        vb().Advance(50);
    }
    EXPECT_GT(vb().Played().size(), 44100 * 4 / 2); // half a second at least
    form.updateDisplay();
    EXPECT_TRUE(form.kbpsPanel->text().endsWith(QStringLiteral(" kbps")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("VELTRAX Audio Compressor - Test Utility"));
    ctltest::saveArtifact(&form, QStringLiteral("uac-test-window"));
    form.BtnPlay->SetDown(false);
    form.BtnPlayClick();
    EXPECT_FALSE(form.Playing());
    EXPECT_TRUE(form.BtnLoad->isEnabled());
}

} // namespace

namespace {

// The window's captions in both languages: German at creation.
TEST(UacTestWindowTexts, CaptionsInBothLanguages)
{
    TUAC_TestForm form;
    EXPECT_EQ(form.windowTitle(), "VELTRAX Audio Compressor - Testprogramm");
    EXPECT_EQ(form.cbEnc->text(), "&Kodierung");
    form.SetLanguage(1);
    EXPECT_EQ(form.windowTitle(), "VELTRAX Audio Compressor - Test Utility");
    EXPECT_EQ(form.cbEnc->text(), "&Encoding");
}

} // namespace
