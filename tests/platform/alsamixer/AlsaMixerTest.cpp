// The ALSA simple mixer without a sound card: on the control device of ALSA's
// PulseAudio plug-in, against a server of the test's own.
#include "fixtures/PrivateServers.h"
#include "platform/alsamixer/AlsaMixer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace kls::mixer;

// The playback destination's first source and its volume control.
bool masterVolume(MixerDevice &m, ControlInfo &Volume)
{
    LineInfo line;
    std::vector<ControlInfo> controls;
    if (!m.GetSource(0, 0, line) || !m.GetLineControls(line.LineId, controls))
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

} // namespace
