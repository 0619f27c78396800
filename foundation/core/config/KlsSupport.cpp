/*
 * Builds the version text and paces a loop through periodStart, which outlives the calls. Each
 * call measures the time since that start, yields briefly while the busy share lasts, then sleeps
 * out the period and starts the next.
 */
#include "foundation/core/config/KlsSupport.h"

#include "foundation/core/config/KlsVersion.h"
#include "platform/core/Clock.h"


#include <algorithm>
#include <cmath>

QString GetVersionText()
{
    return QStringLiteral("%1.%2").arg(KlsVersionMajor).arg(KlsVersionMinor, 2, 10, QLatin1Char('0'));
}

namespace {

// Start of the current period in multimedia-timer milliseconds.
quint32 periodStart = 0;

} // namespace

void ThrottleSleep(quint32 Period, quint32 MaxPause, quint32 Percent)
{
    kls::Clock &clock = kls::clock();
    if (Percent >= 100) {
        clock.sleep(1);
        return;
    }
    const float share = float(std::max<quint32>(Percent, 1)) * 0.01f;
    const quint32 busy = quint32(std::lrint(float(Period) * share));

    quint32 now = timeGetTime();
    // A counter that wrapped to 0, or a start over 9999 ms old as after a long gap between calls,
    // begins a new period.
    if (now < periodStart || now - periodStart > 9999)
        periodStart = now;
    const quint32 elapsed = now - periodStart;
    if (elapsed < busy) {
        clock.sleep(1);
        return;
    }
    // With Period 100 and Percent 25, busy is 25 ms; a call at 40 ms gives a total of 160 and a
    // pause of 120, before the MaxPause cap.
    const quint32 total = quint32(std::lrint(float(elapsed) / share));
    const quint32 pause = elapsed < total ? total - elapsed : 1;
    clock.sleep(std::min(pause, MaxPause));

    now = timeGetTime();
    if (now < periodStart)
        periodStart = now;
    while (now - periodStart < Period) {
        clock.sleep(Period - (now - periodStart));
        now = timeGetTime();
        if (now < periodStart)
            periodStart = now;
    }
    periodStart = now;
}
