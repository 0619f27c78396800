/*
 * Helpers that turn outside bytes, text and error numbers into strings and integers; they keep no
 * state between calls.
 */
#include "platform/core/TextUtil.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace kls {

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

QString decode8Bit(QByteArrayView bytes)
{
    // Plain ASCII reads the same either way; most lines of the program's
    // own text and settings files are, and need no decoder.
    if (!bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), bytes.size());
    // Stateless makes a sequence cut off at the end of the input an error instead of saving it for
    // a next call. One error sends the whole input to Latin-1: the lone byte E9 becomes "é" that
    // way, while C3 A9 gives it as UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes.data(), bytes.size());
    return text;
}

bool parseDecimalInt(QStringView text, qint32 &value)
{
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        text = text.mid(1);
    }
    if (text.isEmpty())
        return false;
    qint64 magnitude = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        // Checked after each digit, so no length of input can overflow the 64 bits. 2147483648 has
        // to pass here because it is valid after a minus sign; the test after the loop refuses it
        // without one.
        if (magnitude > 2147483648LL)
            return false;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > 2147483647LL)
        return false;
    // Written only on success; after false the caller's value is unchanged.
    value = qint32(signedValue);
    return true;
}

QString trimControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin).toString();
}

QString systemErrorText(int error)
{
    return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

} // namespace kls
