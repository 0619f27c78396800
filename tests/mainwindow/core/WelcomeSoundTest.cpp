// The welcome sound's thread on the virtual-clock playback backend: a sound
// shorter than the device's start threshold is played whole, a stop request
// ends it within a block, a device that never plays ends it after ten times
// the sound's length, and a file that cannot be opened plays nothing.
#include "mainwindow/core/KlsWelcomeSound.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

namespace {

using kls::mm::VirtualPcmBackend;

// Each wait plays that long on the virtual device when Plays is set.
class PumpClock : public kls::Clock {
public:
    explicit PumpClock(bool Plays) : m_plays(Plays) {}
    qint64 now() override { return m_now; }
    void sleep(qint64 ms) override
    {
        m_now += ms;
        if (m_plays)
            VirtualPcmBackend::Instance().Advance(int(ms));
        if (OnSleep)
            OnSleep(m_now - 5000);
    }
    std::function<void(qint64 Elapsed)> OnSleep;

private:
    std::atomic<qint64> m_now{5000};
    const bool m_plays;
};

class WelcomeSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        vb().Reset();
        vb().KeepPlayed(true);
    }
    void TearDown() override { kls::mm::SelectPcmBackend("alsa"); }
    static VirtualPcmBackend &vb() { return VirtualPcmBackend::Instance(); }

    // A tone made by sox: Seconds of Hz, 16-bit stereo at 44.1 kHz.
    QString tone(const QString &Name, double Seconds, int Hz)
    {
        const QString path = folder.file(Name);
        QProcess sox;
        sox.start("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", QString::number(Seconds), "sine",
                          QString::number(Hz), "vol", "0.5"});
        EXPECT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);
        return path;
    }
    // Frames of the played sound that are not silent.
    static int soundingFrames()
    {
        const QByteArray played = vb().Played();
        const auto *s = reinterpret_cast<const int16_t *>(played.constData());
        int first = -1, last = -1;
        for (int i = 0; i < int(played.size() / 4); ++i)
            if (std::abs(s[2 * i]) > 300) {
                if (first < 0)
                    first = i;
                last = i;
            }
        return first < 0 ? 0 : last - first + 1;
    }
    static void play(const QString &File)
    {
        TWelcomeSound sound;
        sound.FileName = File;
        sound.start();
        ASSERT_TRUE(sound.wait(30000));
    }

    klstest::TempFolder folder;
};

TEST_F(WelcomeSound, AShortSoundIsPlayedWhole)
{
    // 0.2 s is far below the device's start threshold: the flush plays it.
    const QString file = tone("short.wav", 0.2, 1000);
    PumpClock clock(true);
    const kls::ScopedClock scope(clock);
    play(file);
    EXPECT_NEAR(soundingFrames(), 8820, 100);
}

TEST_F(WelcomeSound, AStopRequestEndsItWithinABlock)
{
    const QString file = tone("long.wav", 5, 1000);
    PumpClock clock(true);
    const kls::ScopedClock scope(clock);
    TWelcomeSound sound;
    sound.FileName = file;
    std::atomic<qint64> stoppedAt{-1};
    clock.OnSleep = [&](qint64 Elapsed) {
        if (Elapsed >= 1500 && stoppedAt < 0) {
            stoppedAt = Elapsed;
            sound.requestInterruption();
        }
    };
    sound.start();
    ASSERT_TRUE(sound.wait(30000));
    EXPECT_TRUE(sound.DeviceStarted());
    ASSERT_GE(stoppedAt, 0);
    // 1.5 s minus the first 0.5 s of waiting: one second was heard, not five.
    EXPECT_NEAR(soundingFrames(), 44100, 2205);
    EXPECT_LE(clock.now() - 5000 - stoppedAt, 10) << "no wait after the request";
}

TEST_F(WelcomeSound, ADeviceThatNeverPlaysEndsItAfterTenTimesTheLength)
{
    const QString file = tone("tone.wav", 0.5, 1000);
    PumpClock clock(false);
    const kls::ScopedClock scope(clock);
    play(file);
    // 500 ms first, then ten times 0.5 s.
    EXPECT_NEAR(clock.now() - 5000, 500 + 5000, 20);
    EXPECT_EQ(soundingFrames(), 0);
}

TEST_F(WelcomeSound, AFileThatCannotBeOpenedPlaysNothing)
{
    const QString broken = folder.file("broken.mp3");
    ASSERT_TRUE(klstest::writeAll(broken, QByteArray(4000, 'x')));
    PumpClock clock(true);
    const kls::ScopedClock scope(clock);
    for (const QString &file : {broken, folder.file("missing.mp3")}) {
        SCOPED_TRACE(file.toStdString());
        TWelcomeSound sound;
        sound.FileName = file;
        sound.start();
        ASSERT_TRUE(sound.wait(30000));
        EXPECT_FALSE(sound.DeviceStarted());
    }
    EXPECT_TRUE(vb().Played().isEmpty());
}

} // namespace
