// The recorder's pump on real sound servers: what is played into the
// PulseAudio null sink comes back from its monitor into the document, and
// JACK's dummy driver and ALSA's null device deliver frames at the nominal
// rate.
#include "support/DeviceWait.h"
#include "devices/core/AsioList.h"
#include "devices/core/WavInpASIO.h"
#include "devices/core/WavInpMM.h"
#include "devices/core/WavType.h"
#include "devices/core/WavinpDX.h"
#include "devices/core/WavoutDX.h"
#include "devices/core/sndportdll.h"
#include "mainwindow/core/KlsRecordPump.h"
#include "platform/alsa/MMPcm.h"
#include "platform/jack/AsioDriver.h"
#include "wavedata/store/WavTmp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const bool serversChosen = (setenv("PULSE_SERVER", KLS_TEST_PULSE_SERVER, 1),
                            setenv("JACK_DEFAULT_SERVER", KLS_TEST_JACK_SERVER, 1), true);

// Pumps for Ms of wall time, every 20 ms as the main window does.
void pumpFor(TKlsRecordPump &Pump, int Ms, const std::function<void()> &Between = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        QCoreApplication::processEvents();
        if (Between)
            Between();
        EXPECT_EQ(Pump.Pump(), TRecordStop::None);
        QThread::msleep(20);
    }
}

// Frames per second the device delivers into the pump, measured over Ms
// after a warm-up.
double measuredRate(TWavInp &In, int FrameBytes, int Ms)
{
    TWavTmp tmp;
    EXPECT_TRUE(tmp.Open(QString(), nullptr, false));
    TKlsRecordPump pump;
    pump.Input = &In;
    pump.Tmp = &tmp;
    pump.BytesPerFrame = FrameBytes;
    pumpFor(pump, 300);
    const int64_t before = In.GetByteCount() / FrameBytes;
    const int64_t lengthBefore = pump.Length;
    QElapsedTimer t;
    t.start();
    pumpFor(pump, Ms);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const int64_t captured = In.GetByteCount() / FrameBytes - before;
    // The pump keeps up with the device: no more than the device's ring and
    // a block behind.
    EXPECT_NEAR(double(pump.Length - lengthBefore), double(captured), In.BufferSize() / FrameBytes + 512.0);
    return double(captured) / seconds;
}

TEST(RecordingOnServers, ThePulseMonitorRecordsWhatWasPlayed)
{
    ASSERT_TRUE(LoadSndPortDll());
    // Half a second of a known noise, between silences.
    std::vector<TStereoFrame> signal(22050);
    uint32_t seed = 12345;
    for (auto &f : signal) {
        seed = seed * 1664525u + 1013904223u;
        const float l = float(int(seed >> 16) - 32768) / 65536.0f;
        seed = seed * 1664525u + 1013904223u;
        const float r = float(int(seed >> 16) - 32768) / 65536.0f;
        f = TStereoFrame{l, r};
    }
    TWavInpDX in; // the server's default source: the null sink's monitor
    in.SetBufferSize(44100 * 4);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    TWavOutDX out; // the server's default sink
    out.SetBufferSize(44100 * 4 * 2);
    out.SetOpen(true);
    out.SetStart(true);
    ASSERT_TRUE(out.Start());

    TWavTmp tmp;
    ASSERT_TRUE(tmp.Open(QString(), nullptr, false));
    TKlsRecordPump pump;
    pump.Input = &in;
    pump.Tmp = &tmp;
    // The server delivers before the signal starts, and until well after it.
    ASSERT_TRUE(devicetest::waitFor([&] { return pump.Pump() == TRecordStop::None && pump.Length >= 4410; }, 10000));
    ASSERT_TRUE(out.WriteFloat(signal.data(), int(signal.size())));
    out.Flush();
    const int64_t until = pump.Length + int64_t(signal.size()) + 22050;
    ASSERT_TRUE(devicetest::waitFor([&] { return pump.Pump() == TRecordStop::None && pump.Length >= until; }, 10000));
    const int64_t captured = in.GetByteCount() / 4;
    in.SetStart(false);
    ASSERT_GT(pump.Length, int64_t(signal.size())) << captured << " captured, " << in.GetOverrunFrames() << " lost";

    std::vector<TStereoFrame> doc(size_t(pump.Length));
    tmp.ReadFrames(0, int(pump.Length), doc.data());
    // The normalised cross-correlation of a stretch from the middle of the
    // signal with the recording, at the best lag, per channel.
    const size_t n = 4096, from = 8192;
    for (const bool left : {true, false}) {
        auto at = [&](const std::vector<TStereoFrame> &v, size_t i) { return double(left ? v[i].Left : v[i].Right); };
        double ss = 0;
        for (size_t i = 0; i < n; ++i)
            ss += at(signal, from + i) * at(signal, from + i);
        double best = 0;
        for (size_t lag = 0; lag + n <= doc.size(); ++lag) {
            double sd = 0, dd = 0;
            for (size_t i = 0; i < n; ++i) {
                sd += at(signal, from + i) * at(doc, lag + i);
                dd += at(doc, lag + i) * at(doc, lag + i);
            }
            if (dd > 0)
                best = std::max(best, sd / std::sqrt(ss * dd));
        }
        EXPECT_GE(best, 0.99) << (left ? "left" : "right");
    }
}

TEST(RecordingOnServers, JackDummyDeliversTheNominalRate)
{
    ASSERT_TRUE(kls::asio::SelectAsioBackend("jack"));
    TAsioDriverList list;
    GetAsioDriverList(list);
    int index = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Name == QStringLiteral(KLS_TEST_JACK_SERVER))
            index = int(i);
    ASSERT_GE(index, 0);
    TWavInpASIO in;
    in.SetDevNr(index);
    in.SetBufferSize(5 * 48000 * 4);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    const double rate = measuredRate(in, 4, 1500);
    EXPECT_NEAR(rate / in.Frequency(), 1.0, 0.05) << rate << " frames/s at " << in.Frequency();
}

TEST(RecordingOnServers, AlsaNullDeliversTheNominalRate)
{
    ASSERT_TRUE(kls::mm::SelectPcmBackend("alsa"));
    const QStringList names = kls::mm::CurrentPcmBackend().InputDevices();
    int index = -1;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(QLatin1String("Discard all samples")))
            index = i;
    ASSERT_GE(index, 0) << names.join(", ").toStdString();
    TWavInpMM in;
    in.SetDevNr(index);
    in.SetBufferSize(5 * 44100 * 4);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    const double rate = measuredRate(in, 4, 1500);
    EXPECT_NEAR(rate / 44100.0, 1.0, 0.05) << rate << " frames/s";
}

} // namespace
