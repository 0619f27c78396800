// The end-of-job sound over the virtual-clock device backend, asked for
// through the player the main window installs.
#include "mainwindow/forms/KlsEndSignalSound.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/InstalledService.h"

#include "support/Mp3Tools.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

class EndSignal : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdg.emplace("XDG_DATA_HOME", (folder.path() + "data/").toLocal8Bit().constData());
        // The program folder is the test's folder, where the sound lies.
        InitKlsCfg(folder.file(QStringLiteral("klarisonic")));
        ASSERT_TRUE(kls::mm::SelectPcmBackend(QStringLiteral("virtual")));
        vb().Reset();
        vb().KeepPlayed(true);
    }
    void TearDown() override
    {
        StopEndSignal();
        WaitForEndSignal();
        InitKlsCfg(klstest::programFile());
    }
    static kls::mm::VirtualPcmBackend &vb() { return kls::mm::VirtualPcmBackend::Instance(); }
    void makeSound(double seconds)
    {
        ASSERT_TRUE(mp3tools::soxTone(folder.file(QStringLiteral("tone.wav")), 44100, 2, seconds, 880));
        ASSERT_TRUE(mp3tools::lame({QStringLiteral("-b"), QStringLiteral("128")}, folder.file(QStringLiteral("tone.wav")),
                                  folder.file(QStringLiteral("endsignal.mp3"))));
    }
    // Lets the device play until the sound ends (or Ms of device time pass).
    bool playUntilDone(int ms)
    {
        for (int t = 0; t < ms && EndSignalPlaying(); t += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            vb().Advance(20);
        }
        QElapsedTimer wait;
        wait.start();
        while (EndSignalPlaying() && wait.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !EndSignalPlaying();
    }

    // Frames from the first to the last one above -60 dBFS in 16-bit stereo.
    static int audibleSpan(const QByteArray &Played)
    {
        const auto *samples = reinterpret_cast<const qint16 *>(Played.constData());
        const int frames = int(Played.size() / 4);
        int first = -1, last = -1;
        for (int f = 0; f < frames; ++f)
            if (std::abs(samples[2 * f]) > 32 || std::abs(samples[2 * f + 1]) > 32) {
                if (first < 0)
                    first = f;
                last = f;
            }
        return first < 0 ? 0 : last - first + 1;
    }

    klstest::TempFolder folder;
    std::optional<klstest::ScopedEnv> xdg;
    kls::ScopedService<kls::EndSignalPlayer, kls::setEndSignalPlayer> player{EndSignalSound()};
};

TEST_F(EndSignal, TwoQuickCallsPlayOneSoundToItsEnd)
{
    makeSound(0.3);
    PlayEndSignal();
    PlayEndSignal();
    EXPECT_TRUE(EndSignalPlaying());
    ASSERT_TRUE(playUntilDone(3000));
    // One sound: about 0.3 s of audible frames reached the device, not two
    // (the silence a busy device is fed while the end drains is not counted).
    const int oneSound = int(0.3 * 44100);
    const int audible = audibleSpan(vb().Played());
    EXPECT_GE(audible, oneSound * 9 / 10);
    EXPECT_LT(audible, oneSound * 3 / 2);
}

TEST_F(EndSignal, TheProgramsOwnSoundPlays)
{
    // The program folder's sound: 0.76 s (33516 frames, as sox made it).
    InitKlsCfg(klstest::programFile());
    PlayEndSignal();
    ASSERT_TRUE(playUntilDone(3000));
    // The device keeps playing its silent ring until the thread notices the
    // end, which under load can be late; what must have reached it whole is
    // the sound, from its first to its last audible frame.
    const int frames = audibleSpan(vb().Played());
    EXPECT_GE(frames, 33516 * 95 / 100);
    EXPECT_LT(frames, 33516 * 115 / 100); // with the frames of the MP3 encoder's delay
}

TEST_F(EndSignal, MissingSoundPlaysNothingAndClearsTheFlag)
{
    PlayEndSignal();
    WaitForEndSignal();
    EXPECT_FALSE(EndSignalPlaying());
    EXPECT_TRUE(vb().Played().isEmpty());
}

TEST_F(EndSignal, ClosingTheMainWindowEndsTheSound)
{
    makeSound(5.0);
    PlayEndSignal();
    vb().Advance(100);
    StopEndSignal();
    QElapsedTimer wait;
    wait.start();
    WaitForEndSignal();
    EXPECT_FALSE(EndSignalPlaying());
    EXPECT_LT(wait.elapsed(), 2000);
    EXPECT_LT(vb().Played().size(), 44100 * 4);
}

} // namespace
