/*
 * Converts between milliseconds and time texts. Writing cuts to hundredths, so 83,456 ms becomes
 * "01:23.45". Reading splits at the first colon, then at the first point after it, and calculates
 * only when the parts have passed the digit checks.
 */
#include "cdengine/core/CdBurnUtils.h"

#include <cmath>
#include <limits>

QString MsToTimeText(int Ms)
{
    // Two digits are a minimum width: 6,000,000 ms gives "100:00.00".
    return QStringLiteral("%1:%2.%3")
        .arg(Ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(Ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(Ms % 1000 / 10, 2, 10, QLatin1Char('0'));
}

namespace {

bool AllDigits(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    for (QChar c : Text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

bool TimeTextToMs(const QString &Text, int &Ms)
{
    Ms = 0;
    const QString text = Text.trimmed();
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString minutesText = colon >= 0 ? text.left(colon) : QString();
    const QString secondsText = colon >= 0 ? text.mid(colon + 1) : text;
    const int point = secondsText.indexOf(QLatin1Char('.'));
    const QString wholeText = point >= 0 ? secondsText.left(point) : secondsText;
    const QString fractionText = point >= 0 ? secondsText.mid(point + 1) : QString();
    // "2." and ".5" are decimal numbers too; "." alone is not.
    const bool wholeOk = AllDigits(wholeText) || (point >= 0 && wholeText.isEmpty() && AllDigits(fractionText));
    const bool fractionOk = point < 0 || AllDigits(fractionText) || (fractionText.isEmpty() && AllDigits(wholeText));
    if ((colon >= 0 && !AllDigits(minutesText)) || !wholeOk || !fractionOk)
        return false;
    const double minutes = colon >= 0 ? minutesText.toDouble() : 0.0;
    const double seconds = wholeText.toDouble();
    // Rounding may reach a full second: "1.999" gives 100 hundredths, and the sum below makes it
    // 2000 ms.
    const double hundredths =
        point >= 0 ? std::nearbyint(QString(QStringLiteral("0.") + fractionText).toDouble() * 100.0) : 0.0;
    // Summed as double so that a large input meets the range check instead of overflowing an int:
    // 35,792 minutes are 2,147,520,000 ms, just too many.
    const double ms = minutes * 60000.0 + seconds * 1000.0 + hundredths * 10.0;
    if (ms > std::numeric_limits<int>::max())
        return false;
    Ms = int(ms);
    return true;
}
