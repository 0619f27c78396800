#pragma once
// The samples of a written WAV file, for comparing them byte by byte.

#include <QByteArray>
#include <QString>

namespace klstest {

// The bytes of the "data" chunk of a RIFF WAV file; empty without one.
QByteArray wavDataChunk(const QString &path);

} // namespace klstest
