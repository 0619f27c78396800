// The end-of-job sound's service: the installed player is asked once a job
// has run for more than ten seconds with [Flags] AcousticEndSignal on, and
// nothing plays before a player is installed.
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

namespace {

class CountingPlayer : public kls::EndSignalPlayer {
public:
    void play() override { ++Requests; }
    int Requests = 0;
};

using ScopedPlayer = kls::ScopedService<kls::EndSignalPlayer, kls::setEndSignalPlayer>;

TEST(EndSignalService, AJobLongerThanTenSecondsWithTheSettingOnAsksTheInstalledPlayer)
{
    const struct Case {
        bool setting;
        qint64 ms;
        bool plays;
    } cases[] = {
        {true, 10001, true}, {true, 10000, false}, {true, 0, false}, {false, 60000, false},
    };
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    CountingPlayer player;
    ScopedPlayer use(player);
    TCfg cfg;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.ms);
        cfg.AcousticEndSignal = c.setting;
        const int before = player.Requests;
        const qint64 started = clock.now();
        clock.advance(c.ms);
        EXPECT_EQ(PlayEndSignalAfterJob(cfg, started), c.plays);
        EXPECT_EQ(player.Requests - before, c.plays ? 1 : 0);
    }
}

TEST(EndSignalService, InstallingReturnsThePreviousPlayerAndTheSilentOneIsTheDefault)
{
    CountingPlayer first, second;
    EXPECT_EQ(kls::setEndSignalPlayer(&first), nullptr);
    EXPECT_EQ(kls::setEndSignalPlayer(&second), &first);
    PlayEndSignal();
    EXPECT_EQ(second.Requests, 1);
    EXPECT_EQ(kls::setEndSignalPlayer(nullptr), &second);
    PlayEndSignal(); // the silent player
    EXPECT_EQ(first.Requests + second.Requests, 1);
}

} // namespace
