/*
 * Builds 16-bit WAV files with a 44-byte header in memory, runs sox for other recordings, and
 * opens a file through the program's loader. Two small append helpers put the header and samples
 * together little-endian. An opened file's loader lands in the shared data only on success.
 */
#include "BatchTestFiles.h"

#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFile>
#include <QProcess>

#include <cmath>

namespace batchtest {

namespace {

void Put16(QByteArray &B, uint16_t V)
{
    B.append(char(V & 0xff));
    B.append(char(V >> 8));
}

void Put32(QByteArray &B, uint32_t V)
{
    Put16(B, uint16_t(V & 0xffff));
    Put16(B, uint16_t(V >> 16));
}

} // namespace

bool WriteWav(const QString &File, int Rate, int Channels, const std::vector<float> &Samples)
{
    const uint32_t data = uint32_t(Samples.size() * 2);
    QByteArray b;
    b.append("RIFF");
    // 36 is what follows this field before the samples: 4 bytes of WAVE, 24 of the format chunk, 8
    // of the data chunk's head.
    Put32(b, 36 + data);
    b.append("WAVEfmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, uint16_t(Channels));
    Put32(b, uint32_t(Rate));
    Put32(b, uint32_t(Rate * Channels * 2));
    Put16(b, uint16_t(Channels * 2));
    Put16(b, 16);
    b.append("data");
    Put32(b, data);
    // 0.5 becomes 16384; 1.0 is clamped first and becomes 32767, as 32768 would wrap to the
    // negative end.
    for (float s : Samples)
        Put16(b, uint16_t(int16_t(std::lrint(std::clamp(s, -1.0f, 32767.0f / 32768.0f) * 32768.0f))));
    QFile f(File);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

bool Sox(const QStringList &Arguments)
{
    QProcess sox;
    sox.start("sox", Arguments);
    return sox.waitForFinished(120000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

OpenFile::OpenFile(const QString &File)
{
    TWav wav;
    TWavLoad *loader = nullptr;
    if (OpenAudioFileByExtension(&Owner, File, wav, loader) == oaOpened)
        Data.Loader = loader;
}

OpenFile::~OpenFile() = default;

} // namespace batchtest
