// The ALSA PCM layer: whether it can work, and a capture that cannot start
// because its sound server went away.
#include "fixtures/PrivateServers.h"
#include "platform/alsa/MMPcm.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
