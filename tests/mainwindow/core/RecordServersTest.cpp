// The recorder's pump on real sound servers: what is played into the
// PulseAudio null sink comes back from its monitor into the document, and
// JACK's dummy driver and ALSA's null device deliver frames at the nominal
// rate.
#include "RecordPattern.h"
#include "support/DeviceWait.h"
#include "devices/core/JackDriverList.h"
#include "devices/core/WavInpJack.h"
#include "devices/core/WavInpAlsa.h"
#include "devices/core/WavType.h"
#include "devices/core/WavInpPulse.h"
#include "devices/core/WavOutPulse.h"
#include "devices/core/SndPortLoader.h"
#include "mainwindow/core/KlsRecordPump.h"
#include "platform/alsa/MMPcm.h"
#include "platform/jack/AudioDriver.h"
#include "wavedata/core/store/WavTmp.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const bool serversChosen = (setenv("PULSE_SERVER", klstest::paths::PulseServer, 1),
                            setenv("JACK_DEFAULT_SERVER", klstest::paths::JackServer, 1), true);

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
//
// The dummy and null devices pace themselves by the wall clock: on a busy
// machine they fall behind (a loaded eight-core machine measured 0.82 of
// the rate), never ahead. A wrong frame size or channel count shows as half
// or twice the rate, which the bounds below catch.
constexpr double LeastRateShare = 0.7, MostRateShare = 1.1;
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

class RecordingOnPulse : public ::testing::Test {
protected:
    // The library goes before the program ends, as it would in the program.
    void TearDown() override { UnloadSndPortLibrary(); }
};

TEST_F(RecordingOnPulse, ThePulseMonitorRecordsWhatWasPlayed)
{
    ASSERT_TRUE(LoadSndPortLibrary());
    const std::vector<TStereoFrame> signal = recordtest::KnownNoise();
    TWavInpPulse in; // the server's default source: the null sink's monitor
    in.SetBufferSize(44100 * 4);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    TWavOutPulse out; // the server's default sink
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
    // A stretch from the middle of the signal is in the recording, in both channels.
    EXPECT_GE(recordtest::BestCorrelation(signal, 8192, 4096, doc, true), 0.99);
    EXPECT_GE(recordtest::BestCorrelation(signal, 8192, 4096, doc, false), 0.99);
}

TEST(RecordingOnServers, JackDummyDeliversTheNominalRate)
{
    ASSERT_TRUE(kls::jackio::SelectDriverBackend("jack"));
    TJackDriverList list;
    GetAsioDriverList(list);
    int index = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Name == QString::fromUtf8(klstest::paths::JackServer))
            index = int(i);
    ASSERT_GE(index, 0);
    TWavInpJack in;
    in.SetDevNr(index);
    in.SetBufferSize(5 * 48000 * 4);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    const double rate = measuredRate(in, 4, 1500);
    EXPECT_GE(rate / in.Frequency(), LeastRateShare) << rate << " frames/s at " << in.Frequency();
    EXPECT_LE(rate / in.Frequency(), MostRateShare) << rate << " frames/s at " << in.Frequency();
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
    TWavInpAlsa in;
    in.SetDevNr(index);
    in.SetBufferSize(5 * 44100 * 4);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    const double rate = measuredRate(in, 4, 1500);
    EXPECT_GE(rate / 44100.0, LeastRateShare) << rate << " frames/s";
    EXPECT_LE(rate / 44100.0, MostRateShare) << rate << " frames/s";
}

} // namespace
