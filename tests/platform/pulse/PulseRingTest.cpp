// The PulseAudio layer against the test server: whether it can work, and
// where a playback ring's cursors stand while it plays.
#include "platform/pulse/SoundRing.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace kls::snd;
using Clock = std::chrono::steady_clock;

const bool serverChosen = (setenv("PULSE_SERVER", klstest::paths::PulseServer, 1), true);

TEST(PulseServer, AvailableWhileItAnswers)
{
    std::vector<DeviceEntry> playback, capture;
    EXPECT_TRUE(SoundBackendAvailable("pulse"));
    EXPECT_TRUE(CurrentSoundBackend().Enumerate(playback, capture));
    {
        klstest::TempFolder dir;
        const QByteArray nothing = "unix:" + dir.file(QStringLiteral("native")).toUtf8();
        klstest::ScopedEnv none("PULSE_SERVER", nothing.constData());
        EXPECT_FALSE(SoundBackendAvailable("pulse"));
        EXPECT_FALSE(CurrentSoundBackend().Enumerate(playback, capture));
        EXPECT_EQ(CurrentSoundBackend().OpenDevice("", false), nullptr);
    }
    EXPECT_TRUE(SoundBackendAvailable("pulse")) << "and again once there is one";
}

// The play cursor is what has been heard: never ahead of the time that has
// passed since the start, behind what the server took by the stream's
// latency, and never going back. (A null sink may take a while to begin:
// until it does, nothing counts as heard.)
TEST(PulseRing, PlayCursorIsWhatWasHeard)
{
    auto device = CurrentSoundBackend().OpenDevice("klarisonic_general", false);
    ASSERT_TRUE(device);
    auto ring = device->CreateRing(RingFormat{44100, 16, 2}, 88200); // half a second of silence
    ASSERT_TRUE(ring);
    constexpr double bytesPerMs = 44100 * 4 / 1000.0;
    const auto start = Clock::now();
    ASSERT_TRUE(ring->Play());
    int64_t play = 0, write = 0, heard = 0, largestLag = 0;
    double ms = 0;
    while (write < 300 * bytesPerMs && ms < 5000) {
        ASSERT_TRUE(ring->GetCursors(play, write));
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ASSERT_LE(play, ms * bytesPerMs) << "heard before it could be, at " << ms << " ms";
        ASSERT_GE(play, heard);
        ASSERT_LE(play, write);
        heard = play;
        largestLag = std::max(largestLag, write - play);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(write, 300 * bytesPerMs) << "the server took 300 ms within 5 s";
    EXPECT_GE(largestLag, 10 * bytesPerMs) << "the server holds at least 10 ms of what it took";
    EXPECT_GE(play, write - 200 * bytesPerMs) << "and less than 200 ms";
    EXPECT_TRUE(ring->Stop());
}

} // namespace
