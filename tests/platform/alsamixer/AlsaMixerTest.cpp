// The ALSA simple mixer without a sound card: on the control device of ALSA's
// PulseAudio plug-in, against a server of the test's own; and the sound
// server's volumes as the mixer a user meets on a PulseAudio desktop, checked
// with pactl.
#include "fixtures/PrivateServers.h"
#include "platform/alsamixer/AlsaMixer.h"
#include "support/DeviceWait.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace kls::mixer;

// The playback destination's volume control (the server's one volume is the
// destination's own line).
bool masterVolume(MixerDevice &m, ControlInfo &Volume)
{
    LineInfo line;
    std::vector<ControlInfo> controls;
    if (!m.GetDestination(0, line) || !m.GetLineControls(line.LineId, controls))
        return false;
    for (const auto &c : controls)
        if (c.Type == CT_VOLUME)
            return Volume = c, true;
    return false;
}

// A value written through one device reaches the other as a change on its
// watcher thread; while that thread is inside ALSA's event handling, every
// call of the other waits for it.
TEST(AlsaMixer, CallsWaitWhileTheWatcherHandlesEvents)
{
    klstest::TempFolder dir;
    fixturetest::PrivatePulseServer server(dir.path());
    ASSERT_TRUE(server.Start());
    auto watched = OpenAlsaMixer("pulse");
    auto writer = OpenAlsaMixer("pulse");
    ASSERT_TRUE(watched && writer);
    ControlInfo volume;
    ASSERT_TRUE(masterVolume(*writer, volume));

    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    watched->SetChangeCallback([&](bool, uint32_t) {
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
    });
    int32_t values[2] = {};
    ASSERT_TRUE(writer->GetValues(volume.ControlId, 2, 0, values));
    values[0] = values[1] = values[0] == volume.Maximum ? volume.Minimum : volume.Maximum;
    ASSERT_TRUE(writer->SetValues(volume.ControlId, 2, 0, values));
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    std::atomic<bool> let{false};
    const std::vector<std::function<void()>> calls = {
        [&] { watched->ProductName(); },
        [&] { LineInfo l; watched->GetDestination(1, l); },
        [&] { LineInfo l; watched->GetSource(0, 0, l); },
        [&] { std::vector<ControlInfo> c; watched->GetLineControls(0x10000, c); },
        [&] { int32_t v[2]; watched->GetValues(volume.ControlId, 2, 0, v); },
        [&] { watched->SetValues(volume.ControlId, 2, 0, values); },
        [&] { std::vector<std::string> t; watched->GetListTexts(volume.ControlId, 1, t); },
    };
    std::vector<std::future<bool>> done;
    for (const auto &call : calls)
        done.push_back(std::async(std::launch::async, [&, call] {
            call();
            return let.load();
        }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time for every call to reach the mixer
    let = true;
    release.set_value();
    for (size_t i = 0; i < done.size(); ++i)
        EXPECT_TRUE(done[i].get()) << "call " << i << " ran while the watcher handled events";

    int32_t back[2] = {};
    ASSERT_TRUE(watched->GetValues(volume.ControlId, 2, 0, back));
    EXPECT_EQ(back[0], values[0]);
    watched->SetChangeCallback(nullptr);
}

// pactl's word on a device: the first channel's volume as a share of the
// server's normal volume, or whether it is muted.
bool pactl(const QStringList &Args, QString *Out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), Args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (Out)
        *Out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

double serverVolume(const QString &Kind)
{
    QString out;
    pactl({QStringLiteral("get-%1-volume").arg(Kind), QStringLiteral("@DEFAULT_%1@").arg(Kind.toUpper())}, &out);
    const auto m = QRegularExpression(QStringLiteral(":\\s*(\\d+)\\s*/")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() / 65536.0 : -1;
}

bool serverMuted(const QString &Kind)
{
    QString out;
    pactl({QStringLiteral("get-%1-mute").arg(Kind), QStringLiteral("@DEFAULT_%1@").arg(Kind.toUpper())}, &out);
    return out.contains(QStringLiteral("yes"));
}

int pulseDevice(MixerBackend &b)
{
    for (int i = 0; i < b.DeviceCount(); ++i)
        if (b.DeviceName(i) == "PulseAudio")
            return i;
    return -1;
}

// On a machine whose sound goes through PulseAudio the mixer lists the server
// first; each destination's own line carries the volume and mute of the
// server's default output or input, so the master controls and the level
// wizard find them there. Without a server it is not listed.
TEST(AlsaMixer, ListsTheSoundServerWithItsDefaultVolumes)
{
    klstest::TempFolder dir;
    fixturetest::PrivatePulseServer server(dir.path());
    ASSERT_TRUE(server.Start());
    MixerBackend &backend = CurrentMixerBackend();
    ASSERT_EQ(pulseDevice(backend), 0) << "the sound server comes before the cards";
    auto device = backend.Open(0);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->ProductName(), "PulseAudio");

    struct Case {
        int Destination;
        uint32_t Target;
        const char *Kind;
    };
    for (const Case &c : {Case{0, TARGET_WAVEOUT, "sink"}, Case{1, TARGET_WAVEIN, "source"}}) {
        SCOPED_TRACE(c.Kind);
        const QString kind = QLatin1String(c.Kind);
        LineInfo dest;
        ASSERT_TRUE(device->GetDestination(c.Destination, dest));
        EXPECT_EQ(dest.TargetType, c.Target);
        std::vector<ControlInfo> controls;
        ASSERT_TRUE(device->GetLineControls(dest.LineId, controls));
        const auto volume = std::find_if(controls.begin(), controls.end(), [](auto &i) { return i.Type == CT_VOLUME; });
        const auto mute = std::find_if(controls.begin(), controls.end(), [](auto &i) { return i.Type == CT_MUTE; });
        ASSERT_NE(volume, controls.end());
        ASSERT_NE(mute, controls.end());
        const double range = volume->Maximum - volume->Minimum;

        // Written here, read by pactl.
        for (double share : {0.3, 0.8}) {
            const int32_t v = int32_t(std::lround(volume->Minimum + share * range));
            const int32_t both[2] = {v, v};
            ASSERT_TRUE(device->SetValues(volume->ControlId, 2, 0, both));
            EXPECT_NEAR(serverVolume(kind), share, 0.02);
        }
        // Set with pactl, read here.
        ASSERT_TRUE(pactl({QStringLiteral("set-%1-volume").arg(kind), QStringLiteral("@DEFAULT_%1@").arg(kind.toUpper()),
                           QStringLiteral("55%")}));
        int32_t read[2] = {};
        EXPECT_TRUE(devicetest::waitFor([&] {
            return device->GetValues(volume->ControlId, 2, 0, read) &&
                   std::abs((read[0] - volume->Minimum) / range - 0.55) < 0.02;
        }, 20000)) << read[0];
        // Muted here, seen by pactl.
        const int32_t on[1] = {1}, off[1] = {0};
        ASSERT_TRUE(device->SetValues(mute->ControlId, 1, 0, on));
        EXPECT_TRUE(serverMuted(kind));
        ASSERT_TRUE(device->SetValues(mute->ControlId, 1, 0, off));
        EXPECT_FALSE(serverMuted(kind));
    }

    const QByteArray nothing = "unix:" + dir.file(QStringLiteral("none")).toUtf8();
    klstest::ScopedEnv none("PULSE_SERVER", nothing.constData());
    EXPECT_EQ(pulseDevice(backend), -1);
}

} // namespace
