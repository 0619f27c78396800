// The audio device test on the real driver models, in real time: ALSA's null
// device (multimedia), the PulseAudio null sink through the sound-device
// library, and JACK's dummy driver; a driver model whose server is not
// there fails the test instead of bringing the program down.
#include "support/DeviceWait.h"
#include "support/TestSupport.h"

#include "devices/core/JackDriverList.h"
#include "devices/core/KlsAudioTestWavIO.h"
#include "devices/core/SndPortLoader.h"
#include "platform/alsa/MMPcm.h"
#include "platform/jack/AudioDriver.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using devicetest::waitFor;

const bool serversChosen = (setenv("PULSE_SERVER", klstest::paths::PulseServer, 1),
                            setenv("JACK_DEFAULT_SERVER", klstest::paths::JackServer, 1), true);

// The device a driver model offers for the test servers; -1 when it has none.
int testDevice(int Mode, bool Capture)
{
    if (Mode == 0) {
        const QStringList names = Capture ? kls::mm::CurrentPcmBackend().InputDevices()
                                          : kls::mm::CurrentPcmBackend().OutputDevices();
        for (int i = 0; i < names.size(); ++i)
            if (names[i].startsWith(QLatin1String("Discard all samples")))
                return i;
        return -1;
    }
    if (Mode == 1)
        return 0; // the server's default sink or source: the null sink and its monitor
    TJackDriverList list;
    GetAsioDriverList(list);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Name == QString::fromUtf8(klstest::paths::JackServer))
            return int(i);
    return -1;
}

// Runs one test in real time; the result, or nothing when no report came.
std::optional<bool> measure(int Mode, int DevNr, bool Capture, int Rate, int Bits, int Channels)
{
    TAudioTestWavIO t;
    t.AudioDriverMode = uint8_t(Mode);
    t.AudioRecorder = Capture;
    t.DevNr = DevNr;
    t.Frequency = Rate;
    t.BitsPerSample = Bits;
    t.Channels = Channels;
    bool reported = false;
    t.OnResult = [&](QObject *) { reported = true; };
    t.Start();
    if (!waitFor([&] { return reported; }, 15000))
        return std::nullopt;
    return t.Result();
}

class AudioTestServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kls::mm::SelectPcmBackend("alsa"));
        ASSERT_TRUE(kls::jackio::SelectDriverBackend("jack"));
        ASSERT_TRUE(LoadSndPortLibrary());
    }
    // The library lets go of its server before the process ends.
    void TearDown() override { UnloadSndPortLibrary(); }
};

TEST_F(AudioTestServers, EachDriverModelRunsAtItsRate)
{
    struct Case {
        int mode;
        bool capture;
        int rate, bits, channels;
    } cases[] = {
        {0, false, 44100, 16, 2}, {0, true, 48000, 24, 1}, {1, false, 44100, 16, 2},
        {1, true, 44100, 16, 2},  {2, false, 44100, 24, 2}, {2, true, 44100, 16, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.capture);
        const int dev = testDevice(c.mode, c.capture);
        ASSERT_GE(dev, 0);
        // The servers run without real-time priority here, so a machine busy
        // with other work can starve one for a whole window; a model at a
        // wrong rate fails every try.
        std::optional<bool> ok;
        for (int attempt = 0; attempt < 3 && ok != std::optional<bool>(true); ++attempt)
            ok = measure(c.mode, dev, c.capture, c.rate, c.bits, c.channels);
        EXPECT_EQ(ok, std::optional<bool>(true));
    }
}

TEST_F(AudioTestServers, MissingDevicesAndServersFail)
{
    // A device number past the end of each list.
    EXPECT_EQ(measure(0, 999, false, 44100, 16, 2), std::optional<bool>(false));
    EXPECT_EQ(measure(2, 999, true, 44100, 16, 2), std::optional<bool>(false));
    {
        klstest::TempFolder dir;
        const QByteArray nowhere = "unix:" + dir.file(QStringLiteral("no-server")).toUtf8();
        klstest::ScopedEnv noPulse("PULSE_SERVER", nowhere.constData());
        EXPECT_EQ(measure(1, 0, false, 44100, 16, 2), std::optional<bool>(false));
        EXPECT_EQ(measure(1, 0, true, 44100, 16, 2), std::optional<bool>(false));
    }
    {
        klstest::ScopedEnv noJack("JACK_DEFAULT_SERVER", "klsnone-no-such-server");
        EXPECT_EQ(measure(2, 0, false, 44100, 16, 2), std::optional<bool>(false));
    }
}

} // namespace
