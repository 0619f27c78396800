// The JACK backend of the driver model against real servers: which servers
// are drivers, and how a server's changes under a running driver reach its
// owner.
#include "support/DeviceWait.h"
#include "fixtures/PrivateServers.h"
#include "platform/jack/AudioDriver.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using devicetest::waitFor;
using namespace kls::jackio;

// Keeps the order the backend lists them in, so comparing the result with a vector checks order
// and duplicates as well as membership.
std::vector<std::string> driverNames()
{
    std::vector<std::string> names;
    for (const auto &d : CurrentDriverBackend().ListDrivers())
        names.push_back(d.Name);
    return names;
}

// The process id keeps test processes running at the same time from sharing this name.
const std::string absent = "klsabsent-" + std::to_string(getpid());

TEST(JackServers, FoundByAskingJackForTheNamedAndTheDefaultServer)
{
    // Declared before the server that works in it, so it is destroyed after the server.
    klstest::TempFolder dir;
    fixturetest::PrivateJackServer other(dir.path());
    ASSERT_TRUE(other.Start());
    const std::string test = klstest::paths::JackServer;
    const std::string mine = other.Name().toStdString();
    // listed goes into KLARISONIC_JACK_SERVERS, fallback into JACK_DEFAULT_SERVER. In the second
    // case the list splits at the colons into mine, absent, an empty name and test, and the
    // fallback repeats mine; what remains is {mine, test}.
    struct Case {
        std::string listed, fallback;
        std::vector<std::string> drivers;
    } cases[] = {
        // A running server that nobody named is no driver.
        {test, absent, {test}},
        // In the order named, each once; names without a server are skipped.
        {mine + ":" + absent + "::" + test, mine, {mine, test}},
        // JACK's own default server name.
        {absent, test, {test}},
        {absent, absent + "-too", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.listed + " / " + c.fallback);
        klstest::ScopedEnv listed("KLARISONIC_JACK_SERVERS", c.listed.c_str());
        klstest::ScopedEnv fallback("JACK_DEFAULT_SERVER", c.fallback.c_str());
        EXPECT_EQ(driverNames(), c.drivers);
        // Availability must agree with the listing: in the last case neither variable names a
        // running server, so the list is empty and "jack" counts as unavailable.
        EXPECT_EQ(DriverBackendAvailable("jack"), !c.drivers.empty());
    }
    EXPECT_FALSE(DriverBackendAvailable("nonesuch"));
}

// What a driver's owner hears from it, from JACK's threads.
class Owner {
public:
    // The callbacks capture this, so the Owner has to outlive the driver's use of the block.
    Callbacks Block()
    {
        Callbacks cb;
        cb.BufferSwitchTimeInfo = [this](const TimeInfo &, int, bool) { ++switches; };
        cb.Message = [this](long Selector, long Value) {
            std::lock_guard g(m_lock);
            m_messages.emplace_back(Selector, Value);
            return 1L;
        };
        return cb;
    }
    // Returns a copy made under the lock, so the caller can search it while callbacks go on adding
    // messages.
    std::vector<std::pair<long, long>> Messages()
    {
        std::lock_guard g(m_lock);
        return m_messages;
    }
    // Searches all messages so far, so neither their order nor repeats matter.
    bool Heard(long Selector, long Value)
    {
        const auto m = Messages();
        return std::find(m.begin(), m.end(), std::make_pair(Selector, Value)) != m.end();
    }
    std::atomic<int> switches{0};

private:
    std::mutex m_lock;
    std::vector<std::pair<long, long>> m_messages;
};

TEST(JackDriver, ServerChangesReachTheOwnerAsResetRequests)
{
    klstest::TempFolder dir;
    fixturetest::PrivateJackServer server(dir.path());
    ASSERT_TRUE(server.Start(256));
    klstest::ScopedEnv listed("KLARISONIC_JACK_SERVERS", server.Name().constData());
    // With the fallback naming no server, the private one is the only entry, as the size check
    // below expects.
    klstest::ScopedEnv fallback("JACK_DEFAULT_SERVER", absent.c_str());
    const auto list = CurrentDriverBackend().ListDrivers();
    ASSERT_EQ(list.size(), 1u);
    auto driver = CurrentDriverBackend().CreateDriver(list[0]);
    ASSERT_TRUE(driver && driver->Init(nullptr));

    Owner owner;
    BufferInfo infos[2];
    infos[1].Channel = 1;
    ASSERT_TRUE(driver->CreateBuffers(infos, 2, 256, owner.Block()));
    ASSERT_TRUE(driver->Start());
    // More than two switches show that audio is running before the message list is checked for
    // being empty.
    ASSERT_TRUE(waitFor([&] { return owner.switches > 2; }));
    EXPECT_TRUE(owner.Messages().empty()) << "the size and rate JACK reports at the start are no changes";

    ASSERT_TRUE(server.SetBufferSize(512));
    // The message arrives on another thread, so the test polls for selector 4 with the new size as
    // its value.
    EXPECT_TRUE(waitFor([&] { return owner.Heard(4, 512); })) << "a buffer-size change";
    int min = 0, max = 0, preferred = 0, granularity = 0;
    ASSERT_TRUE(driver->GetBufferSize(min, max, preferred, granularity));
    EXPECT_EQ(preferred, 512) << "what a reset finds";

    ASSERT_TRUE(server.Stop());
    EXPECT_TRUE(waitFor([&] { return owner.Heard(3, 0); })) << "the server went away";
    int inputs = 0, outputs = 0;
    EXPECT_FALSE(driver->GetChannels(inputs, outputs)) << "a driver without its server is dead";
    EXPECT_FALSE(driver->Start());
    driver.reset(); // closing what is left of it is safe

    ASSERT_TRUE(server.Start(128));
    // Reuses the entry listed before the server stopped. The size of 128 differs from the earlier
    // 256 and 512, so a stale value would show.
    driver = CurrentDriverBackend().CreateDriver(list[0]);
    ASSERT_TRUE(driver && driver->Init(nullptr)) << "a new driver finds the server again";
    ASSERT_TRUE(driver->GetBufferSize(min, max, preferred, granularity));
    EXPECT_EQ(preferred, 128);
}

} // namespace
