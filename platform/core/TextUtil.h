#pragma once
// Small text helpers shared by the readers of outside text (ini files, text
// resources, remote commands).

#include <QByteArrayView>
#include <QString>

namespace kls {

// Bytes as they come from a file or a peer: UTF-8 when they are valid UTF-8,
// else Latin-1, so that no byte is ever dropped or replaced.
QString decode8Bit(QByteArrayView bytes);

// Whether the bytes are valid UTF-8.
bool isValidUtf8(QByteArrayView bytes);

// Text without leading and trailing blanks and control characters (codes up
// to 32).
QString trimControls(QStringView text);

// A whole text that is a decimal integer with an optional sign, within 32
// bits: true and its value; anything else (blanks included): false.
bool parseDecimalInt(QStringView text, qint32 &value);

// The system's own words for an error number (errno), as the messages of the
// user's language give them: "No space left on device"; empty for 0.
QString systemErrorText(int error);

} // namespace kls
