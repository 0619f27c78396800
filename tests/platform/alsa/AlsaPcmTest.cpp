// The ALSA PCM layer: whether it can work, a capture that cannot start
// because its sound server went away, and playback on the PulseAudio bridge,
// which keeps a long queue at the server yet can replace most of it.
#include "fixtures/PrivateServers.h"
#include "platform/alsa/MMPcm.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace kls::mm;

TEST(AlsaDevices, AvailableWhileAlsaListsADevice)
{
    EXPECT_TRUE(PcmBackendAvailable(QStringLiteral("alsa"))) << "ALSA's null device at least";
    {
        klstest::TempFolder dir;
        const QString empty = dir.file(QStringLiteral("asound.conf"));
        ASSERT_TRUE(klstest::writeAll(empty, QByteArray()));
        const QByteArray path = empty.toUtf8();
        klstest::ScopedEnv config("ALSA_CONFIG_PATH", path.constData());
        EXPECT_FALSE(PcmBackendAvailable(QStringLiteral("alsa"))) << "a configuration without devices";
        EXPECT_TRUE(CurrentPcmBackend().InputDevices().isEmpty());
    }
    EXPECT_TRUE(PcmBackendAvailable(QStringLiteral("alsa")));
    EXPECT_TRUE(PcmBackendAvailable(QStringLiteral("virtual")));
    EXPECT_FALSE(PcmBackendAvailable(QStringLiteral("nonesuch")));
}

// A hold keeps both lists as one listing found them; released, the lists
// follow ALSA's configuration again.
TEST(AlsaDevices, HeldListsStayAsListedUntilReleased)
{
    const QStringList outputs = CurrentPcmBackend().OutputDevices();
    const QStringList inputs = CurrentPcmBackend().InputDevices();
    ASSERT_FALSE(outputs.isEmpty()) << "ALSA's null device at least";
    klstest::TempFolder dir;
    const QString empty = dir.file(QStringLiteral("asound.conf"));
    ASSERT_TRUE(klstest::writeAll(empty, QByteArray()));
    const QByteArray path = empty.toUtf8();
    {
        std::shared_ptr<void> hold = CurrentPcmBackend().HoldDevices();
        ASSERT_TRUE(hold);
        EXPECT_EQ(CurrentPcmBackend().HoldDevices(), hold) << "one listing for every holder";
        // The listing may still run: it must have read the configuration
        // before the configuration changes.
        EXPECT_EQ(CurrentPcmBackend().OutputDevices(), outputs);
        klstest::ScopedEnv config("ALSA_CONFIG_PATH", path.constData());
        EXPECT_EQ(CurrentPcmBackend().OutputDevices(), outputs) << "held";
        EXPECT_EQ(CurrentPcmBackend().InputDevices(), inputs) << "held";
        hold.reset();
        EXPECT_TRUE(CurrentPcmBackend().OutputDevices().isEmpty()) << "released: listed anew";
        EXPECT_TRUE(CurrentPcmBackend().InputDevices().isEmpty());
    }
    EXPECT_EQ(CurrentPcmBackend().OutputDevices(), outputs);
}

TEST(AlsaCapture, StartFailsWhenTheSoundServerIsGone)
{
    klstest::TempFolder dir;
    fixturetest::PrivatePulseServer server(dir.path());
    ASSERT_TRUE(server.Start());
    const int pulse = int(CurrentPcmBackend().InputDevices().indexOf(QStringLiteral("PulseAudio Sound Server")));
    ASSERT_GE(pulse, 0) << CurrentPcmBackend().InputDevices().join(QStringLiteral(", ")).toStdString();
    auto input = CurrentPcmBackend().OpenInput(pulse, PcmFormat{44100, 16, 2});
    ASSERT_TRUE(input);

    std::vector<std::vector<uint8_t>> memory(8, std::vector<uint8_t>(1764));
    std::vector<uint8_t *> chunks;
    for (auto &m : memory)
        chunks.push_back(m.data());
    ASSERT_TRUE(input->Start(chunks.data(), 8, 1764, nullptr));
    input->Reset();
    ASSERT_TRUE(server.Stop());
    EXPECT_FALSE(input->Start(chunks.data(), 8, 1764, nullptr)) << "the device is gone";
    EXPECT_EQ(input->Position(), 0);
}

// Every promise of the looped output while it plays, and how much of what
// it took may still be replaced: on the bridge the server's queue of about
// 400 ms, less what is heard and rendered now (ALSA's own output would keep
// all it took plus a period).
TEST(AlsaPulseBridge, KeepsALongQueueAndReplacesMostOfIt)
{
    klstest::TempFolder dir;
    fixturetest::PrivatePulseServer server(dir.path());
    ASSERT_TRUE(server.Start());
    // Someone listens, as on a desktop: the sink keeps a short latency of
    // its own instead of rendering seconds ahead.
    QProcess listener;
    listener.setStandardOutputFile(QProcess::nullDevice());
    listener.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("klarisonic_general.monitor"),
                                             QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(listener.waitForStarted(30000));
    const int pulse = int(CurrentPcmBackend().OutputDevices().indexOf(QStringLiteral("PulseAudio Sound Server")));
    ASSERT_GE(pulse, 0) << CurrentPcmBackend().OutputDevices().join(QStringLiteral(", ")).toStdString();
    constexpr int Frame = 4, Rate = 44100;
    auto output = CurrentPcmBackend().OpenOutput(pulse, PcmFormat{Rate, 16, 2});
    ASSERT_TRUE(output);
    std::vector<uint8_t> ring(size_t(2 * Rate * Frame), 0x11);
    output->SetWritten(int64_t(ring.size()));

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(output->Play(ring.data(), int64_t(ring.size())));
        QElapsedTimer clock;
        clock.start();
        while (output->Position() < Rate * Frame / 4 && clock.elapsed() < 20000)
            QThread::msleep(5);
        ASSERT_GE(output->Position(), Rate * Frame / 4) << "nothing was played";
        ASSERT_GT(output->Chunk(), 0);
        int64_t last = 0, mostReplaceable = 0;
        for (int i = 0; i < 50; ++i) {
            const int64_t played = output->Position(), replaceable = output->Replaceable(), taken = output->Taken();
            EXPECT_GE(played, last) << "the position went back";
            EXPECT_EQ(played % Frame, 0);
            // Whole steps of 50 ms, as a device's periods: what shows the
            // time then changes no oftener than 20 times a second.
            EXPECT_EQ(played % (Rate * Frame / 20), 0) << "the played time moves in whole steps";
            EXPECT_EQ(replaceable % Frame, 0);
            EXPECT_LE(played, taken);
            EXPECT_GE(replaceable, played) << "what is heard now cannot be replaced";
            mostReplaceable = std::max(mostReplaceable, taken - replaceable);
            // Sent again in place: nothing moves back or stops.
            output->Rewritten(replaceable, taken);
            last = played;
            QThread::msleep(10);
        }
        EXPECT_GE(mostReplaceable, int64_t(Rate) * Frame / 10) << "less than 100 ms of the queue can be replaced";
        // The played time keeps pace with the clock between the server's
        // timing reports, a few a second, and across them.
        const int64_t from = output->Position();
        QElapsedTimer wall;
        wall.start();
        QThread::msleep(1500);
        const double heardMs = double(output->Position() - from) * 1000.0 / (Rate * Frame);
        EXPECT_NEAR(heardMs, double(wall.elapsed()), 150.0) << "the played time runs off the clock";
        // The played time moves a step at a time.
        clock.restart();
        while (output->Position() <= last && clock.elapsed() < 5000)
            QThread::msleep(5);
        EXPECT_GT(output->Position(), last) << "playing stopped";
        output->Reset();
        EXPECT_EQ(output->Position(), 0);
    }
    listener.kill();
    listener.waitForFinished(10000);
}

} // namespace
