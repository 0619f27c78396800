/*
 * Reads a typed pause by splitting it at the colon and then at the dot, and formats milliseconds
 * back for display.
 */
#include "cdburnfront/core/KlsCdbCmdLine.h"

#include <QStringList>

#include <climits>
#include <cstdint>

namespace {

// A part of a time text as a whole number, or -1.
int TimePart(const QString &Text)
{
    bool ok = false;
    const int value = Text.left(7).toInt(&ok, 10);
    return ok ? value : -1;
}

} // namespace

int TimeTextToMsStrict(const QString &Text)
{
    const QString text = Text.trimmed();
    const QStringList minSec = text.split(QLatin1Char(':'));
    if (text.isEmpty() || minSec.size() > 2)
        return -1;
    const int minutes = TimePart(minSec[0]);
    int seconds = 0, hundredths = 0;
    if (minSec.size() == 2) {
        const QStringList secHund = minSec[1].split(QLatin1Char('.'));
        if (secHund.size() > 2)
            return -1;
        seconds = TimePart(secHund[0]);
        if (secHund.size() == 2) {
            hundredths = TimePart(secHund[1]);
        }
    }
    // A part that is no number arrives as -1, so "1:" and "1:x" are refused here with the
    // out-of-range ones. "1:02.5" passes and gives 60000 + 2000 + 50 = 62050.
    if (minutes < 0 || seconds < 0 || seconds > 59 || hundredths < 0 || hundredths > 99)
        return -1;
    // Seven digits of minutes pass what a count of milliseconds holds.
    const int64_t ms = int64_t(minutes) * 60000 + seconds * 1000 + hundredths * 10;
    return ms <= INT_MAX ? int(ms) : -1;
}

// Shows whole seconds and drops the rest: 62050 gives "01:02".
QString MsToMinSecText(int Ms)
{
    return QStringLiteral("%1:%2").arg(Ms / 60000, 2, 10, QLatin1Char('0')).arg((Ms / 1000) % 60, 2, 10, QLatin1Char('0'));
}
