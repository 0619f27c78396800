/*
 * Turns a wave format record into one line of hexadecimal ini text and back. Both directions put
 * byte 0 at the end of the text, so little-endian fields read naturally: a format tag of 0x0055
 * makes the text end in 0055.
 */
#include "wavedata/core/formats/CodecFormatIni.h"

#include "foundation/core/config/CacheIniFile.h"
#include "platform/core/IniFile.h"

namespace {

// 0..15 for a hexadecimal digit, else -1.
int hexDigit(QChar C)
{
    const char16_t c = C.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

void ReadAcmFormatIni(TCustomIniFile &Ini, const QString &Section, const QString &Key, TWaveFormatRecord &Format)
{
    Format.Clear();
    const QString text = Ini.ReadString(Section, Key, QString());
    // 36 digits are the 18 bytes of the fixed part.
    if (text.size() < 36)
        return;
    // From the end, two digits at a time; an odd digit left at the front is not read.
    int count = 0;
    // Digits beyond a full record, at the front of an overlong text, are ignored.
    for (qsizetype at = text.size() - 2; at >= 0 && count < WAVEFORMAT_RECORD_SIZE; at -= 2) {
        const int high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0) {
            // Drops the bytes already stored, so a damaged value never leaves half a format.
            Format.Clear();
            return;
        }
        Format.Bytes[count++] = uint8_t(high << 4 | low);
    }
}

void WriteAcmFormatIni(TCustomIniFile &Ini, const QString &Section, const QString &Key, const WAVEFORMATEX &Format)
{
    TWaveFormatRecord record;
    record.Assign(&Format);
    QString text;
    // Prepending each pair is what reverses the byte order.
    for (int i = 0; i < record.Length(); ++i)
        text.prepend(QStringLiteral("%1").arg(record.Bytes[i], 2, 16, QLatin1Char('0')).toUpper());
    Ini.WriteString(Section, Key, text);
}

void ReadCodecFormat(const QString &IniFileName, const QString &Section, const QString &Key, TWaveFormatRecord &Format)
{
    TIniFile ini(IniFileName);
    ReadAcmFormatIni(ini, Section, Key, Format);
}

void WriteCodecFormat(const QString &IniFileName, const QString &Section, const QString &Key, const WAVEFORMATEX &Format)
{
    TCacheIniFile ini(IniFileName);
    WriteAcmFormatIni(ini, Section, Key, Format);
    // Writes the change to the file before the local object goes away.
    ini.UpdateFile();
}
