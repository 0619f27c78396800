#pragma once
// Fixtures for the file format tests: reference files made by sox, RIFF
// files assembled chunk by chunk, and reading a loader to its end.

#include "FormatRecords.h"
#include "devices/core/WavType.h"
#include "platform/compression/WaveFormat.h"
#include "wavedata/KlsTestUtil.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace fmttest {

// Runs sox with the arguments; true when it ended with exit code 0.
bool sox(const QStringList &args);

// Deterministic noise: Count bytes.
QByteArray noiseBytes(int Count, uint32_t Seed = 1);

// One chunk: id, payload; the pad byte after an odd payload is added unless Pad is false.
struct Chunk {
    QByteArray Id;
    QByteArray Payload;
    bool Pad = true;
};
QByteArray riff(const std::vector<Chunk> &Chunks);
// A "fmt " payload of 16 bytes (Extra empty and Tag 1 or 3) or 18 + Extra.
QByteArray fmtPayload(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits, uint16_t BlockAlign,
                      const QByteArray &Extra = {}, bool WithCbSize = false);
QByteArray le16(uint16_t v);
QByteArray le32(uint32_t v);

// The RIFF float reader or writer when Float, else the PCM one.
std::unique_ptr<TWavLoad> riffLoader(bool Float);
std::unique_ptr<TWavSave> riffSaver(bool Float);

// Every frame from Position 0 to the end (shared with the codec tests).
using klstestutil::readFrames;

// The compression layer's own format of a tag (shared with the save tests).
inline TWaveFormatRecord acmFormat(uint16_t Tag, int Channels, int Rate, int Bits = 0)
{
    return formatrecords::AcmFormat(Tag, Channels, Rate, Bits);
}

// What soxi reports for File with one option ("-r", "-c", "-b", "-s", "-e"),
// trimmed; empty when soxi fails.
QString soxi(const QString &File, const QString &Option);

// Frames written as 16-bit PCM by sox from a file: decoded by sox, not by us.
std::vector<int16_t> soxDecode16(const QString &File, int Channels);

} // namespace fmttest
