// The main window playing through real sound servers: ALSA's null device
// with the program's own timers, and the PulseAudio test server through the
// sound-device library, where the monitor of the null sink hears it.
#include "MainFormFixture.h"
#include "PulseSink.h"
#include "RecordPattern.h"

#include "devices/core/WavOut.h"
#include "devices/core/WavInpPulse.h"
#include "devices/core/WavOutPulse.h"
#include "wavedata/core/store/WavTmp.h"
#include "devices/core/SndPortLoader.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "filters/forms/framework/KlsFilter.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/alsa/MMPcm.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

using namespace mainformtest;

class Devices : public RealDevicesTest {
protected:
    // The Record button records into a new document from the monitor of
    // Own's sink; Sink is the sink's playback device.
    void recordFrom(const OwnSink &Own, int &Sink);
};

TEST_F(Devices, PlaysThroughAlsasNullDeviceToTheEndAndRewinds)
{
    const QStringList names = kls::mm::CurrentPcmBackend().OutputDevices();
    int null = -1;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith("Discard all samples"))
            null = i;
    ASSERT_GE(null, 0) << names.join(", ").toStdString();
    EXPECT_NE(null, 0) << "device 0, which a first start plays on, is the system's default, not the null device";
    setIni("Playback", "Device", QString::number(null));
    setIni("Playback", "DeviceStr", names[null]);
    const QString take = writeFile("take.wav", RampWav(44100 * 3 / 2));
    start({take});
    ASSERT_TRUE(form->Session->Playing()) << "the command-line file plays";
    ASSERT_TRUE(waitFor([&] { return form->Transport->PositionMs > 500; }, 5000)) << "the position follows the device";
    EXPECT_TRUE(form->BtnPlay->Down());
    ASSERT_TRUE(waitFor([&] { return !form->Session->Playing(); }, 8000)) << "the end stops playing";
    EXPECT_EQ(form->Transport->PositionMs, 0);
    EXPECT_FALSE(form->BtnPlay->Down());
}

void Devices::recordFrom(const OwnSink &Own, int &Sink)
{
    ASSERT_NO_FATAL_FAILURE(recordFromMonitor(Own, Sink));
    setIni("Default", "FileType", "0");
}

TEST_F(Devices, PulseAudioMonitorHearsTheDocument)
{
    OwnSink own;
    ASSERT_FALSE(own.module.isEmpty()) << "pactl made the sink";
    ASSERT_TRUE(LoadSndPortLibrary());
    auto find = [](bool capture, const QString &prefix) {
        for (int i = 0; i < 32; ++i) {
            const QString name = capture ? GetCaptureDeviceName(i, 1) : GetPlaybackDeviceName(i, 1);
            if (name.startsWith(prefix))
                return i;
        }
        return -1;
    };
    const int sink = find(false, own.description);
    const int monitor = find(true, "Monitor of " + own.description);
    ASSERT_GE(sink, 0);
    ASSERT_GE(monitor, 0);
    setIni("Audio", "DriverMode", "1");
    setIni("Playback", "Device", QString::number(sink));
    setIni("Playback", "DeviceStr", GetPlaybackDeviceName(sink, 1));
    setIni("Playback", "Buffer", "2");

    // 1 kHz on the left at half scale, silence on the right, made by sox.
    const QString tone = file("tone.wav");
    ASSERT_TRUE(SoxWav(tone, {"4", "sine", "1000", "sine", "0", "remix", "1v0.5", "2v0"}));

    TWavInpPulse in;
    in.SetDevNr(monitor);
    in.SetBufferSize(176400);
    in.SetOpen(true);
    ASSERT_TRUE(in.Open());
    in.SetStart(true);
    ASSERT_TRUE(in.Start());

    start({tone});
    ASSERT_TRUE(form->Session->Playing());
    std::vector<TStereoFrame> captured, chunk(441);
    waitFor(
        [&] {
            while (in.ReadFloat(chunk.data(), 441))
                captured.insert(captured.end(), chunk.begin(), chunk.end());
            return captured.size() >= 44100 * 3;
        },
        10000);
    in.SetOpen(false);
    EXPECT_TRUE(form->Session->Playing()) << "still playing the 4-second file";
    ASSERT_GE(captured.size(), size_t(44100 * 2));

    // The tone in the second and third second heard, in windows of 0.1 s:
    // its level and its frequency (the share of the energy at 1 kHz) on the
    // left, silence on the right. A machine busy with other tests starves
    // the sound server now and then and drops windows; a fault of ours
    // (silence, noise, a wrong rate or channel) leaves none clean.
    const int window = 4410;
    int windows = 0, clean = 0;
    for (size_t at = 44100; at + window <= std::min<size_t>(captured.size(), 3 * 44100); at += window) {
        double sumL = 0, sumR = 0, re = 0, im = 0;
        for (int i = 0; i < window; ++i) {
            const TStereoFrame &f = captured[at + size_t(i)];
            sumL += double(f.Left) * f.Left;
            sumR += double(f.Right) * f.Right;
            re += f.Left * std::cos(2 * M_PI * 1000 * i / 44100.0);
            im += f.Left * std::sin(2 * M_PI * 1000 * i / 44100.0);
        }
        const double rms = std::sqrt(sumL / window);
        const double toneShare = (re * re + im * im) * 2 / window / std::max(sumL, 1e-12);
        ++windows;
        if (std::abs(rms - 0.5 / std::sqrt(2.0)) < 0.02 && toneShare > 0.98 && std::sqrt(sumR / window) < 0.001)
            ++clean;
    }
    ASSERT_GE(windows, 10);
    EXPECT_GE(clean, windows / 2) << clean << " of " << windows << " windows hold the tone";
}

// The Record button on the sound-device library: the main window records
// from the monitor of a null sink while a known noise is played into it, and
// the new document holds that noise.
TEST_F(Devices, RecordsWhatThePulseMonitorHears)
{
    OwnSink own;
    ASSERT_FALSE(own.module.isEmpty()) << "pactl made the sink";
    ASSERT_TRUE(LoadSndPortLibrary());
    int sink = -1;
    ASSERT_NO_FATAL_FAILURE(recordFrom(own, sink));
    start();
    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    ASSERT_TRUE(form->IsRecording());
    TWav &wav = form->Documents->ActiveWav();
    ASSERT_TRUE(waitFor([&] { return wav.NumSamples >= 4410; }, 10000)) << "the server delivers";

    const std::vector<TStereoFrame> signal = recordtest::KnownNoise();
    TWavOutPulse out;
    out.SetDevNr(sink);
    out.SetBufferSize(44100 * 4 * 2);
    out.SetOpen(true);
    out.SetStart(true);
    ASSERT_TRUE(out.Start());
    ASSERT_TRUE(out.WriteFloat(signal.data(), int(signal.size())));
    out.Flush();
    const int32_t until = wav.NumSamples + int32_t(signal.size()) + 22050;
    ASSERT_TRUE(waitFor([&] { return wav.NumSamples >= until; }, 10000));
    out.SetOpen(false);
    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    EXPECT_FALSE(form->IsRecording());
    ASSERT_GE(wav.NumSamples, until - 1000);

    std::vector<TStereoFrame> doc(size_t(wav.NumSamples));
    wav.Tmp->ReadFrames(0, wav.NumSamples, doc.data());
    EXPECT_GE(recordtest::BestCorrelation(signal, 8192, 4096, doc, true), 0.99);
    EXPECT_GE(recordtest::BestCorrelation(signal, 8192, 4096, doc, false), 0.99);
}

// The recorder's first filter, the limiter by its display name (limit 50 %,
// saturation 5 %), bends a 1 kHz tone played at 90 % into the null sink:
// the document holds the tone at no more than 55 %, where it holds it at
// 90 % without the filter.
TEST_F(Devices, TheRecorderFilterLimitsWhatThePulseMonitorHears)
{
    OwnSink own;
    ASSERT_FALSE(own.module.isEmpty()) << "pactl made the sink";
    ASSERT_TRUE(LoadSndPortLibrary());
    int sink = -1;
    ASSERT_NO_FATAL_FAILURE(recordFrom(own, sink));
    setIni("LimiterFilter", "Limit", "50");
    setIni("LimiterFilter", "Saturation", "5");

    auto recordTone = [&](const QString &Filter) {
        form.reset();
        setIni("Recorder", "Filter01", Filter);
        start();
        form->BtnRecord->SetDown(true);
        form->BtnRecordClick();
        EXPECT_TRUE(form->IsRecording());
        TWav &wav = form->Documents->ActiveWav();
        EXPECT_TRUE(waitFor([&] { return wav.NumSamples >= 4410; }, 10000)) << "the server delivers";
        std::vector<TStereoFrame> tone(44100);
        for (size_t i = 0; i < tone.size(); ++i) {
            const float x = float(0.9 * std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0));
            tone[i] = TStereoFrame{x, x};
        }
        TWavOutPulse out;
        out.SetDevNr(sink);
        out.SetBufferSize(44100 * 4 * 2);
        out.SetOpen(true);
        out.SetStart(true);
        EXPECT_TRUE(out.Start());
        EXPECT_TRUE(out.WriteFloat(tone.data(), int(tone.size())));
        out.Flush();
        const int32_t until = wav.NumSamples + int32_t(tone.size()) + 22050;
        EXPECT_TRUE(waitFor([&] { return wav.NumSamples >= until; }, 10000));
        out.SetOpen(false);
        form->BtnRecord->SetDown(false);
        form->BtnRecordClick();
        std::vector<TStereoFrame> doc(size_t(wav.NumSamples));
        wav.Tmp->ReadFrames(0, wav.NumSamples, doc.data());
        float peak = 0;
        int loud = 0;
        for (const TStereoFrame &f : doc) {
            peak = std::max({peak, std::fabs(f.Left), std::fabs(f.Right)});
            loud += std::fabs(f.Left) > 0.45f ? 1 : 0;
        }
        // The tone's crests: about a third of its frames lie above 45 %.
        EXPECT_GT(loud, 10000) << "the tone was recorded";
        return peak;
    };
    const float plain = recordTone(QStringLiteral("-"));
    EXPECT_NEAR(plain, 0.9f, 0.01f);
    const float limited = recordTone(GetFilterText(QStringLiteral("fiLimiter")));
    EXPECT_LE(limited, 0.551f);
    EXPECT_GT(limited, 0.5f);
}

} // namespace
