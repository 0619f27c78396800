// The suite's RIAA plug-in run by the plug-in filter form over tones that
// sox makes: its playback curve against the one computed here from the
// three time constants, at three rates; the volume; the curve texts it
// hands out one character per parameter.
#include "filters/forms/plugins/KlsFilterPlugin.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include "support/SoxSynth.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using namespace doctest;

namespace {

// 20 log10 |H(f) / H(1 kHz)| of H(s) = (1 + s 318 µs) / ((1 + s 3180 µs)(1 + s 75 µs)).
double RiaaDb(double F)
{
    auto h = [](double f) {
        const std::complex<double> s(0, 2 * std::numbers::pi * f);
        return std::abs((1.0 + s * 318e-6) / ((1.0 + s * 3180e-6) * (1.0 + s * 75e-6)));
    };
    return 20 * std::log10(h(F) / h(1000));
}

// Seconds of a sine of Frequency at Amplitude in both channels, from sox.
std::vector<TStereoFrame> SoxSine(int Rate, double Frequency, double Seconds, double Amplitude)
{
    return dsptest::ToFrames(klstest::soxSynth(Rate, 2,
                                               {QString::number(Seconds), QStringLiteral("sine"),
                                                QString::number(Frequency), QStringLiteral("vol"),
                                                QString::number(Amplitude)}),
                             2);
}

class RiaaPlugin : public DocTest {
protected:
    filtertest::TSettingsFolder FSettings;

    // The gain in dB the plug-in gives a tone of Frequency at Rate (the
    // left channel measured over the last half, after the filter settled).
    double GainDb(int Rate, double Frequency, int VolumeDb, bool Stereo = true)
    {
        const double amplitude = 0.01;
        const std::vector<TStereoFrame> tone = SoxSine(Rate, Frequency, 2.0, amplitude);
        const int n = int(tone.size());
        Doc doc(n, Stereo);
        doc.Wav.Frequency = Rate;
        doc.Wav.Tmp->WriteFrames(0, n, tone.data());
        TPluginFilterForm form;
        EXPECT_TRUE(form.LoadPlugin(QString::fromUtf8(klstest::paths::RiaaPlugin))) << form.LoadError().toStdString();
        form.SetParameter(-1, 0);
        form.SetParameter(11, 0);
        form.SetParameter(12, VolumeDb);
        form.SetParameter(13, 1);
        form.SetParameter(14, 0);
        form.SetFrequency(Rate);
        form.SetStereo(Stereo);
        form.WavTmp = doc.Wav.Tmp.get();
        form.StartFrame = 0;
        form.EndFrame = n - 1;
        form.NumSamples = n;
        form.SetChannelSelected(0, true);
        form.SetChannelSelected(1, true);
        EXPECT_TRUE(form.Process());
        form.SetParameter(-1, -1);
        const std::vector<TStereoFrame> out = doc.Content();
        std::vector<float> left;
        for (size_t i = size_t(n / 2); i < out.size(); ++i)
            left.push_back(out[i].Left);
        return dsptest::Db(dsptest::ToneAmplitude(left.data(), left.size(), 1, Frequency, Rate) / amplitude);
    }
};

TEST_F(RiaaPlugin, FollowsThePlaybackCurveAtLowMiddleAndHighFrequencies)
{
    // Standard figures: +19.3 dB at 20 Hz, 0 at 1 kHz, -19.6 dB at 20 kHz.
    for (int rate : {44100, 48000, 96000})
        for (double f : {20.0, 1000.0, 20000.0}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, tone " << f << " Hz");
            EXPECT_NEAR(GainDb(rate, f, 0), RiaaDb(f), 0.5);
        }
    EXPECT_NEAR(RiaaDb(20), 19.27, 0.01);
    EXPECT_NEAR(RiaaDb(20000), -19.62, 0.01);
}

TEST_F(RiaaPlugin, TheVolumeShiftsTheWholeCurveAndMonoWorksAlike)
{
    EXPECT_NEAR(GainDb(44100, 1000, -15), -15.0, 0.1);
    EXPECT_NEAR(GainDb(44100, 100, -15, false), RiaaDb(100) - 15.0, 0.5);
}

TEST_F(RiaaPlugin, HandsOutItsCurvesOneCharacterAtATime)
{
    TPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(QString::fromUtf8(klstest::paths::RiaaPlugin)));
    QString version;
    form.GetVersionText(version);
    EXPECT_EQ(version, QStringLiteral("6.50"));
    const int count = form.GetParameter(10);
    ASSERT_GE(count, 2);
    for (int curve = 0; curve < count; ++curve) {
        form.SetParameter(91, curve);
        QString name;
        for (int i = 100; form.GetParameter(i) != 0; ++i) {
            ASSERT_LT(i, 200) << "a name without its end";
            name += QChar(form.GetParameter(i));
        }
        EXPECT_FALSE(name.isEmpty()) << curve;
        if (curve == 0) {
            EXPECT_EQ(name, QStringLiteral("RIAA"));
        }
        EXPECT_NE(form.GetParameter(200), 0) << "curve " << curve << " has a description";
    }
}

} // namespace
