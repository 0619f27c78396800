/*
 * Builds test input and reads results back without the code under test: RIFF files are put
 * together byte by byte from chunks, and sox and soxi run as child processes to make, inspect and
 * decode files. The byte helpers feed fmtPayload, whose result goes as a chunk payload into riff.
 * Failures of the tools come back as false or an empty result, so callers have to check before
 * they compare.
 */
#include "FormatFixtures.h"

#include "platform/compression/Compression.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <QProcess>

namespace fmttest {

bool sox(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("sox"), args);
    // Also false when sox could not be started, so a machine without it fails here and not later.
    if (!p.waitForFinished(60000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray noiseBytes(int Count, uint32_t Seed)
{
    QByteArray out(Count, 0);
    uint32_t s = Seed;
    for (int i = 0; i < Count; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every machine.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. Seed 1 gives 1015568748 and a first byte of 60.
        s = s * 1664525u + 1013904223u;
        out[i] = static_cast<char>(s >> 24);
    }
    return out;
}

QByteArray le16(uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    return QByteArray(b, 2);
}

QByteArray le32(uint32_t v)
{
    return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16));
}

QByteArray riff(const std::vector<Chunk> &Chunks)
{
    QByteArray body = "WAVE";
    for (const Chunk &c : Chunks) {
        // The chunk's size leaves out the pad byte, while the RIFF size counts it. A single 3-byte
        // payload is written as size 3 in a body of 4 + 8 + 3 + 1 = 16 bytes.
        body += c.Id + le32(uint32_t(c.Payload.size())) + c.Payload;
        if (c.Pad && (c.Payload.size() & 1))
            body += '\0';
    }
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

QByteArray fmtPayload(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits, uint16_t BlockAlign,
                      const QByteArray &Extra, bool WithCbSize)
{
    // The byte rate is Rate * BlockAlign, as for formats whose block is one frame: 44100 * 4 =
    // 176400.
    QByteArray p = le16(Tag) + le16(Channels) + le32(Rate) + le32(Rate * BlockAlign) + le16(BlockAlign) + le16(Bits);
    if (WithCbSize || !Extra.isEmpty())
        p += le16(uint16_t(Extra.size())) + Extra;
    return p;
}

std::unique_ptr<TWavLoad> riffLoader(bool Float)
{
    if (Float)
        return std::make_unique<TWavLoadRiffFloat>();
    return std::make_unique<TWavLoadRiffPCM>();
}

std::unique_ptr<TWavSave> riffSaver(bool Float)
{
    if (Float)
        return std::make_unique<TWavSaveRiffFloat>();
    return std::make_unique<TWavSaveRiffPcm>();
}

QString soxi(const QString &File, const QString &Option)
{
    QProcess p;
    p.start(QStringLiteral("soxi"), {Option, File});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

std::vector<int16_t> soxDecode16(const QString &File, int Channels)
{
    QProcess p;
    p.start(QStringLiteral("sox"), {File, "-t", "raw", "-e", "signed", "-b", "16", "-c", QString::number(Channels),
                                    "-L", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<int16_t> out(raw.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint8_t(raw[int(2 * i)]) | uint8_t(raw[int(2 * i + 1)]) << 8);
    return out;
}

} // namespace fmttest
