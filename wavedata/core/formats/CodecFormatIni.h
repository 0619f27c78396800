#pragma once
// The compressed RIFF format the user chose, kept in the program ini as
// hexadecimal text: two upper-case digits per byte of the format record
// (18 bytes and its extra data, at most 530), the last byte first.

#include "platform/compression/WaveFormat.h"

#include <QString>

class TCustomIniFile;

// The record from Ini; an all-zero record (no format chosen) when the value
// is shorter than 18 bytes or holds a pair that is not hexadecimal.
void ReadAcmFormatIni(TCustomIniFile &Ini, const QString &Section, const QString &Key, TWaveFormatRecord &Format);
void WriteAcmFormatIni(TCustomIniFile &Ini, const QString &Section, const QString &Key, const WAVEFORMATEX &Format);

// The same on the ini file IniFileName: read through a plain reader, written
// through the write-behind ini file in one rewrite.
void ReadCodecFormat(const QString &IniFileName, const QString &Section, const QString &Key, TWaveFormatRecord &Format);
void WriteCodecFormat(const QString &IniFileName, const QString &Section, const QString &Key,
                    const WAVEFORMATEX &Format);
