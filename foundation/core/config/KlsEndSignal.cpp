/*
 * Passes each request for the sound to the installed player, or to a silent one, so callers need
 * no check for a missing player.
 */
#include "foundation/core/config/KlsEndSignal.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/core/Clock.h"
#include "platform/core/InstalledService.h"

namespace kls {

EndSignalPlayer::~EndSignalPlayer() = default;

namespace {

class SilentPlayer : public EndSignalPlayer {
public:
    void play() override {}
};

SilentPlayer silent;
// Constant initialisation fills the slot before any dynamic initialiser runs.
constinit InstalledService<EndSignalPlayer> current{silent};

} // namespace

EndSignalPlayer *setEndSignalPlayer(EndSignalPlayer *player)
{
    return current.install(player);
}

} // namespace kls

void PlayEndSignal()
{
    kls::current.get().play();
}

bool PlayEndSignalAfterJob(const TCfg &Cfg, qint64 StartedMs)
{
    // Short jobs end while the user still watches.
    constexpr qint64 LongJobMs = 10000;
    // Exactly 10,000 ms still counts as short.
    if (!Cfg.AcousticEndSignal || kls::clock().now() - StartedMs <= LongJobMs)
        return false;
    PlayEndSignal();
    return true;
}
