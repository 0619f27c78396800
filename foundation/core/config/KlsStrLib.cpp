/*
 * Converts millisecond counts to clock-style text and back, cleans control characters out of text,
 * and hashes byte strings. The formatters put the sign in front and work on the magnitude. The
 * parsers check each part's range and then join the parts in combine, with -1 standing for both
 * malformed and too large input.
 */
#include "foundation/core/config/KlsStrLib.h"

#include "platform/core/TextUtil.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <iterator>

QString ZeroPadInt(qint64 Value, int Width)
{
    if (Value < 0)
        return QString::number(Value);
    // Width is a minimum: longer numbers are not cut, and requests above 10 pad to 10 digits.
    return QStringLiteral("%1").arg(Value, std::clamp(Width, 0, 10), 10, QLatin1Char('0'));
}

namespace {

// Returns the prefix and makes ms positive in place. Callers store the result in a statement of
// its own, because the operands of + have no fixed evaluation order.
QString sign(qint64 &ms)
{
    if (ms >= 0)
        return QString();
    ms = -ms;
    return QStringLiteral("-");
}

QString minSec(qint64 ms)
{
    return ZeroPadInt(ms / 60000, 2) + QLatin1Char(':') + ZeroPadInt((ms % 60000) / 1000, 2);
}

} // namespace

QString FormatMsMinSecMs(qint64 Ms)
{
    // The play position is written many times a second: in one go, from the
    // last digit back, without a text for each part.
    const bool negative = Ms < 0;
    // Unsigned negation gives the right magnitude even for the lowest 64-bit value.
    quint64 rest = negative ? 0 - quint64(Ms) : quint64(Ms);
    // The longest result has 23 characters: a sign, 15 minute digits, two separators and five
    // digits for seconds and milliseconds.
    char16_t out[32];
    char16_t *p = std::end(out);
    auto digits = [&p](quint64 Value, int Width) {
        do {
            *--p = char16_t(u'0' + Value % 10);
            Value /= 10;
        } while (--Width > 0 || Value > 0);
    };
    // For -61005 the parts are written as 005, 01 and 01, giving "-01:01.005".
    digits(rest % 1000, 3);
    *--p = u'.';
    rest /= 1000;
    digits(rest % 60, 2);
    *--p = u':';
    digits(rest / 60, 2);
    if (negative)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar *>(p), std::end(out) - p);
}

QString FormatMsMinSec(qint64 Ms)
{
    const QString prefix = sign(Ms);
    return prefix + minSec(Ms);
}

QString FormatMsHourMinSec(qint64 Ms)
{
    const QString prefix = sign(Ms);
    // The remainder keeps minSec below 60 minutes: 3661000 ms gives "01:01:01", where
    // FormatMsMinSec gives "61:01".
    return prefix + ZeroPadInt(Ms / 3600000, 2) + QLatin1Char(':') + minSec(Ms % 3600000);
}

QString FormatTimeHMS(const QTime &Time)
{
    return Time.toString(QStringLiteral("HH:mm:ss"));
}

QString FormatTimeHMS(const QDateTime &Time)
{
    return FormatTimeHMS(Time.time());
}

QTime MsToDateTime(qint64 Ms)
{
    // QTime holds one day only, so 86400000 ms already gives an invalid time.
    if (Ms < 0 || Ms >= 24 * 3600000LL)
        return QTime();
    return QTime(int(Ms / 3600000), int((Ms / 60000) % 60), int((Ms / 1000) % 60), int(Ms % 1000));
}

namespace {

bool inRange(QStringView text, qint32 low, qint32 high, qint32 &value)
{
    return kls::parseDecimalInt(text, value) && value >= low && value <= high;
}

qint32 combine(qint32 minutes, qint32 seconds, qint32 ms)
{
    // Added in 64 bits, since 35792 minutes alone exceed the 32-bit range; the largest time
    // accepted is 35791:23.647.
    const qint64 total = qint64(minutes) * 60000 + qint64(seconds) * 1000 + ms;
    return total > 2147483647LL ? -1 : qint32(total);
}

} // namespace

qint32 ParseMinSecText(const QString &Text)
{
    const qsizetype colon = Text.indexOf(QLatin1Char(':'));
    qint32 minutes = 0, seconds = 0;
    if (colon < 0 || !inRange(QStringView(Text).left(colon), 0, 2147483647, minutes)
        || !inRange(QStringView(Text).mid(colon + 1), 0, 59, seconds))
        return -1;
    return combine(minutes, seconds, 0);
}

qint32 ParseMinSecMsText(const QString &Text)
{
    const qint32 plain = ParseMinSecText(Text);
    if (plain >= 0)
        return plain;
    const qsizetype colon = Text.indexOf(QLatin1Char(':'));
    const qsizetype dot = colon < 0 ? -1 : Text.indexOf(QLatin1Char('.'), colon + 1);
    qint32 minutes = 0, seconds = 0, ms = 0;
    // The digits after the dot are a plain count of milliseconds, so "1:02.5" gives 62005.
    if (dot < 0 || !inRange(QStringView(Text).left(colon), 0, 2147483647, minutes)
        || !inRange(QStringView(Text).mid(colon + 1, dot - colon - 1), 0, 59, seconds)
        || !inRange(QStringView(Text).mid(dot + 1), 0, 999, ms))
        return -1;
    return combine(minutes, seconds, ms);
}

QString NormalizeWhitespace(const QString &Text)
{
    QString s = Text;
    qsizetype i = 0;
    while (i < s.size()) {
        const char16_t c = s[i].unicode();
        const bool hasNext = i + 1 < s.size();
        const char16_t next = hasNext ? s[i + 1].unicode() : 0;
        // After a removal i stays put, so the character that moved up is tested too. In "a\r\nb"
        // the \r goes and the \n becomes a blank, while runs of plain blanks are kept.
        if (c <= 32 && hasNext && next < 32) {
            s.remove(i, 1); // blank or control before a control character
        } else if (c < 32 && (!hasNext || next == 32)) {
            s.remove(i, 1); // control before a blank or at the end
        } else {
            if (c < 32)
                s[i] = QLatin1Char(' ');
            ++i;
        }
    }
    return kls::trimControls(s);
}

quint32 TextHash(QByteArrayView Bytes)
{
    quint32 h = 0;
    for (char byte : Bytes) {
        // The cast keeps bytes from 0x80 up positive where char is signed, so the hash is the same
        // on every platform.
        h = (h << 4) + quint8(byte);
        const quint32 g = h & 0xF0000000u;
        if (g != 0) {
            // Folds the top four bits into bits 4 to 7 and clears them, so the next shift by four
            // loses nothing.
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h % 1000003u;
}

quint32 TextHash(const QString &Text)
{
    return TextHash(QByteArrayView(Text.toUtf8()));
}
