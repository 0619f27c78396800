// The MP3 encoder test window: the encoder configuration it builds, and files
// that sox made encoded by the encoder library, decoded by the decoder
// library and played on the virtual-clock device backend, where everything
// played is kept and measured.
#include "settings/forms/KlsSetupMP3Test.h"

#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "wavedata/core/formats/WavFile.h"

#include "ControlTestSupport.h"
#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The text is built from the record alone. With VBR off it is plain CBR. With VBR on it names the
// quality number in brackets and its percentage, so quality 4 reads VBR[4] (60%).
TEST(MP3TestConfig, ModeText)
{
    TCfgMP3Encoder s;
    EXPECT_EQ(TKlsSetupMP3TestForm::ModeText(s), QStringLiteral("CBR"));
    s.VBR = true;
    s.VBRQuality = 4;
    EXPECT_EQ(TKlsSetupMP3TestForm::ModeText(s), QStringLiteral("VBR[4] (60%)"));
}

// The first argument chooses the record layout that EncoderConfig fills: 1 gives the LAME layout,
// 2 the MP3 one. Only the member that matches ConfigType is read after each call.
TEST(MP3TestConfig, EncoderConfiguration)
{
    TCfgMP3Encoder s;
    // The bit rate lies above the VBR maximum on purpose. The 192 expected below in both Bitrate
    // and MaxBitrate can then only come from VBRMaxkbps.
    s.kbps = 256;
    s.VBR = true;
    s.VBRMaxkbps = 192;
    s.VBRQuality = 3;
    s.JointStereo = true;
    s.Quality = 3;
    BE_CONFIG c = TKlsSetupMP3TestForm::EncoderConfig(1, 44100, true, s);
    EXPECT_EQ(c.ConfigType, BE_CONFIG_LAME);
    EXPECT_EQ(c.Lame.StructVersion, 1u);
    // The size is written as a number, not as a sizeof, so a change to the structure's fields or
    // packing fails here.
    EXPECT_EQ(c.Lame.StructSize, 332u);
    EXPECT_EQ(c.Lame.Bitrate, 192u);
    EXPECT_EQ(c.Lame.MaxBitrate, 192u);
    EXPECT_EQ(c.Lame.Mode, BE_MP3_MODE_JSTEREO);
    EXPECT_EQ(c.Lame.PresetQuality, LQP_VERYHIGH_QUALITY);
    EXPECT_TRUE(c.Lame.EnableVBR);
    EXPECT_EQ(c.Lame.VBRQuality, 3);
    EXPECT_TRUE(c.Lame.Original);
    EXPECT_FALSE(c.Lame.WriteVBRHeader);
    EXPECT_EQ(c.Lame.ReSampleRate, 0u); // automatic

    // A rate the encoder cannot make falls back to the source's.
    s = TCfgMP3Encoder();
    s.AutoFrequency = false;
    s.ResampleFrequency = 11025;
    // The third argument tells stereo from mono: with false the mode becomes mono. The unusable
    // 11025 is replaced by the 32000 passed as the source rate.
    c = TKlsSetupMP3TestForm::EncoderConfig(1, 32000, false, s);
    EXPECT_EQ(c.Lame.ReSampleRate, 32000u);
    EXPECT_EQ(c.Lame.Mode, BE_MP3_MODE_MONO);
    EXPECT_EQ(c.Lame.Bitrate, 192u);
    // With VBR off there is no upper limit to hand over, so the maximum stays 0 while Bitrate
    // carries the constant rate.
    EXPECT_EQ(c.Lame.MaxBitrate, 0u);

    s.CRC = true;
    s.VBR = true;
    s.VBRQuality = 4;
    c = TKlsSetupMP3TestForm::EncoderConfig(2, 44100, true, s);
    EXPECT_EQ(c.ConfigType, BE_CONFIG_MP3);
    // The checksum flag sits in bit 0 and the VBR quality starts at bit 12: 4 << 12 is 16384, so
    // the whole word is 16385.
    EXPECT_EQ(c.Mp3.CrcWord, 1u | 4u << 12);
    EXPECT_EQ(c.Mp3.Mode, BE_MP3_MODE_STEREO);
}

// The form plays into a device whose clock moves only when a test advances it. A test makes a
// tone, opens the form on it, calls the timer handlers by hand and then measures the samples the
// device kept, so results do not depend on the speed of the machine.
class MP3TestWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the virtual device.
        ASSERT_TRUE(kls::mm::SelectPcmBackend(QStringLiteral("virtual")));
        // The backend is one instance shared by all tests of the program. Without the reset, sound
        // kept from an earlier test would be counted in the next one.
        vb().Reset();
        vb().KeepPlayed(true);
    }
    static kls::mm::VirtualPcmBackend &vb() { return kls::mm::VirtualPcmBackend::Instance(); }
    QString tone(const char *name, int channels, double seconds, double frequency = 1000)
    {
        const QString f = tmp.file(QLatin1String(name));
        // An ASSERT cannot be used in a function that returns a value, so a failed sox run is
        // recorded here and the test goes on with the path.
        EXPECT_TRUE(mp3tools::soxTone(f, 44100, channels, seconds, frequency, -20));
        return f;
    }
    // Runs the pump as the timer would, the device clock moving 55 ms a tick,
    // until playing stops (at most Seconds of ticks).
    static int pump(TKlsSetupMP3TestForm &Form, double Seconds)
    {
        int ticks = 0;
        // The limit ends the loop for a form that never stops: 10 seconds allow 182 ticks. Callers
        // check Playing() afterwards to tell the two endings apart.
        while (Form.Playing() && ticks < Seconds * 1000 / 55) {
            // The handler runs before the clock moves, so the form has done its work for a tick
            // before the device plays the next 55 ms.
            Form.PlayTimerTimer();
            vb().Advance(55);
            ++ticks;
        }
        return ticks;
    }
    // The left channel of what the device played, as floats.
    static std::vector<double> playedLeft()
    {
        const QByteArray bytes = vb().Played();
        const auto *pcm = reinterpret_cast<const int16_t *>(bytes.constData());
        // The device data is read as 16-bit stereo, 4 bytes a frame, for mono files too. Three
        // seconds at 44100 Hz are 529200 bytes and give 132300 left samples.
        std::vector<double> left(size_t(bytes.size() / 4));
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = pcm[2 * i] / 32768.0;
        return left;
    }
    // Frequency by rising zero crossings over [From, From + Count) at Rate.
    static double frequency(const std::vector<double> &S, size_t From, size_t Count, double Rate = 44100)
    {
        // The window must lie inside S. Only the first and last rising crossings matter for the
        // length, so a window that cuts a period at either end does not distort the result.
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = From + 1; i < From + Count; ++i)
            if (S[i - 1] < 0 && S[i] >= 0) {
                if (!crossings)
                    first = i;
                last = i;
                ++crossings;
            }
        // N crossings enclose N - 1 periods. At 1000 Hz they lie 44.1 samples apart, so 11
        // crossings span 441 samples and give 10 * 44100 / 441 = 1000. Fewer than two enclose no
        // period and would divide by zero, so they give 0.
        return crossings < 2 ? 0 : (crossings - 1) * Rate / double(last - first);
    }
    static double rmsDb(const std::vector<double> &S, size_t From, size_t Count)
    {
        double sum = 0;
        for (size_t i = From; i < From + Count; ++i)
            sum += S[i] * S[i];
        // Ten times the logarithm of the mean square equals twenty times that of the RMS value,
        // which saves the square root.
        return 10 * std::log10(sum / double(Count));
    }
    klstest::TempFolder tmp;
};

TEST_F(MP3TestWindow, PlaysTheFileAsItsTone)
{
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        vb().Reset();
        vb().KeepPlayed(true);
        const QString file = tone(channels == 2 ? "stereo.wav" : "mono.wav", channels, 3.0);
        TKlsSetupMP3TestForm form;
        TCfgMP3Encoder settings;
        settings.kbps = 128;
        form.SetupTest(file, settings);
        // The startup handler is called by hand below. With its timer stopped it runs once, at a
        // known point.
        form.StartupTimer->stop();
        form.PlayTimer->stop();
        form.StartupTimerTimer();
        ASSERT_TRUE(form.Playing());
        EXPECT_TRUE(form.BtnPlay->Down());
        EXPECT_FALSE(form.BtnLoad->isEnabled());
        EXPECT_EQ(form.ModeLabel->text(), QStringLiteral("CBR"));
        pump(form, 10);
        EXPECT_FALSE(form.Playing());
        EXPECT_FALSE(form.BtnPlay->Down());
        EXPECT_TRUE(form.BtnLoad->isEnabled());
        EXPECT_EQ(form.FrequencyLabel->text(), QStringLiteral("44100 Hz"));
        EXPECT_EQ(form.kbpsLabel->text(), QStringLiteral("128 kbps"));
        EXPECT_GT(form.FramesFound(), 100); // 3 s are 115 frames
        const std::vector<double> left = playedLeft();
        // The whole file played, and little more.
        EXPECT_GE(left.size(), size_t(3 * 44100));
        // The upper bound allows 0.3 s more than the file, 13230 samples, for the padding of whole
        // MP3 frames and the end of the last buffer.
        EXPECT_LT(left.size(), size_t(3.3 * 44100));
        // The middle second is measured, which keeps the codec's delay at the start and the
        // padding at the end out of the result.
        EXPECT_NEAR(frequency(left, 44100, 44100), 1000.0, 2.0);
        // The RMS value of a sine lies 3.01 dB below its peak, so a tone with its peak at -20 dB
        // measures about -23 dB.
        EXPECT_NEAR(rmsDb(left, 44100, 44100), -20 - 3.01, 0.5);
    }
}

TEST_F(MP3TestWindow, AStreamAtAnotherRatePlaysTheFileOnce)
{
    // 22050 Hz chosen by hand; the encoder also lowers the rate on its own
    // at low bit rates (64 kbps stereo comes out at 24000 Hz).
    const struct {
        // Rate is the rate the stream must come out at. It is also passed to the encoder when Auto
        // is false; otherwise the encoder gets 0 and has to arrive at Rate itself.
        bool Auto;
        int Kbps, Rate;
    } cases[] = {{false, 128, 22050}, {true, 64, 24000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Rate);
        vb().Reset();
        vb().KeepPlayed(true);
        const QString file = tone("stereo.wav", 2, 2.0);
        TKlsSetupMP3TestForm form;
        TCfgMP3Encoder settings;
        settings.kbps = c.Kbps;
        settings.AutoFrequency = c.Auto;
        settings.ResampleFrequency = c.Auto ? 0 : c.Rate;
        form.SetupTest(file, settings);
        form.StartupTimer->stop();
        form.StartupTimerTimer();
        form.PlayTimer->stop();
        ASSERT_TRUE(form.Playing());
        pump(form, 10);
        EXPECT_FALSE(form.Playing());
        EXPECT_EQ(form.FrequencyLabel->text(), QStringLiteral("%1 Hz").arg(c.Rate));
        // Two seconds of the stream's frames: the file once, no long tail of silence.
        const std::vector<double> left = playedLeft();
        EXPECT_GE(left.size(), size_t(2 * c.Rate));
        // The bounds count frames at the stream's rate: 44100 to 50715 for 22050 Hz. Two seconds
        // counted at the source's 44100 Hz would be 88200 and fail.
        EXPECT_LT(left.size(), size_t(2.3 * c.Rate));
        // The stream's rate has to be passed in. With the default of 44100 the tone in the 22050
        // Hz stream would measure 2000 Hz.
        EXPECT_NEAR(frequency(left, size_t(c.Rate / 2), size_t(c.Rate), c.Rate), 1000.0, 2.0);
        EXPECT_EQ(form.ScrollBar->value(), 100);
        EXPECT_EQ(form.ProgressLabel->text(), QStringLiteral("2 s"));
    }
}

TEST_F(MP3TestWindow, AFileShorterThanTheRingStillPlays)
{
    const QString file = tone("short.wav", 2, 0.25, 500);
    TKlsSetupMP3TestForm form;
    form.SetupTest(file, TCfgMP3Encoder());
    form.StartupTimer->stop();
    form.PlayTimer->stop();
    form.StartupTimerTimer();
    ASSERT_TRUE(form.Playing());
    pump(form, 10);
    EXPECT_FALSE(form.Playing());
    const std::vector<double> left = playedLeft();
    // This stops the test before the measurement below could read past the end: the window reaches
    // sample 8000, and a quarter of a second holds 11025.
    ASSERT_GE(left.size(), size_t(0.25 * 44100));
    EXPECT_NEAR(frequency(left, 2000, 6000), 500.0, 2.0);
}

TEST_F(MP3TestWindow, SeekingStopsAndResumes)
{
    const QString file = tone("stereo.wav", 2, 4.0);
    TKlsSetupMP3TestForm form;
    form.SetupTest(file, TCfgMP3Encoder());
    form.StartupTimer->stop();
    form.StartupTimerTimer();
    form.PlayTimer->stop();
    for (int i = 0; i < 10; ++i) {
        form.PlayTimerTimer();
        vb().Advance(55);
    }
    ASSERT_TRUE(form.Device()->Start());
    // The bar counts in percent, so 75 of 4 s is 3 s. Moving it only stops playing and starts
    // SeekTimer; playing resumes in that timer's handler, which is called by hand below.
    form.ScrollBar->setValue(75);
    EXPECT_FALSE(form.Playing());
    EXPECT_FALSE(form.BtnPlay->isEnabled());
    EXPECT_TRUE(form.SeekTimer->isActive());
    EXPECT_EQ(form.ProgressLabel->text(), QStringLiteral("3 s"));
    form.SeekTimerTimer();
    EXPECT_TRUE(form.Playing());
    EXPECT_TRUE(form.BtnPlay->isEnabled());
    EXPECT_TRUE(form.BtnPlay->Down());
    EXPECT_EQ(form.Loader()->Position(), 3 * 44100);
    form.PlayTimer->stop();
    // The last second plays, and playing stops at the file's end.
    const size_t before = playedLeft().size();
    pump(form, 10);
    EXPECT_FALSE(form.Playing());
    const std::vector<double> left = playedLeft();
    EXPECT_GE(left.size() - before, size_t(44100));
    EXPECT_LT(left.size() - before, size_t(1.3 * 44100));
    EXPECT_NEAR(frequency(left, before + 22050, 11025), 1000.0, 2.0);
}

TEST_F(MP3TestWindow, AFileNoLoaderOpensOffersTheOpenDialog)
{
    klstest::ScriptedDialogs dialogs;
    const QString bad = tmp.file(QStringLiteral("bad.wav"));
    ASSERT_TRUE(klstest::writeAll(bad, QByteArray("RIFF not really")));
    // The answer is queued before the startup handler runs, because the dialog opens inside that
    // handler.
    dialogs.answerFile(QString()); // cancelled
    TKlsSetupMP3TestForm form;
    form.SetupTest(bad, TCfgMP3Encoder());
    form.StartupTimerTimer();
    EXPECT_FALSE(form.Playing());
    EXPECT_FALSE(form.BtnPlay->isEnabled());
    // A good file chosen in the dialog can be played.
    dialogs.answerFile(tone("good.wav", 2, 1.0));
    form.BtnLoadClick();
    EXPECT_TRUE(form.BtnPlay->isEnabled());
    // The file has two channels and lasts one second, so NumSamples counts sample frames, not
    // single values.
    EXPECT_EQ(form.Loader()->NumSamples(), 44100);
}

TEST_F(MP3TestWindow, PicturesInBothLanguages)
{
    for (int language : {1, 0}) {
        SetProgramLanguage(language);
        TKlsSetupMP3TestForm form;
        form.SetupTest(tone("stereo.wav", 2, 3.0), TCfgMP3Encoder());
        form.StartupTimer->stop();
        form.StartupTimerTimer();
        form.PlayTimer->stop();
        form.show();
        // Thirty ticks are 1.65 s of a 3 s file, so the picture shows the window in the middle of
        // playing.
        for (int i = 0; i < 30; ++i) {
            form.PlayTimerTimer();
            vb().Advance(55);
        }
        ctltest::saveArtifact(&form, language ? QStringLiteral("setup-mp3-test-en") : QStringLiteral("setup-mp3-test-de"));
    }
    // The language holds for the whole program, so it is set back to 1 for the tests that follow.
    SetProgramLanguage(1);
}

} // namespace
