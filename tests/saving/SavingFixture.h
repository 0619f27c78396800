#pragma once
// A document in memory for the save tests, what sox reads from a file, and
// the files a folder holds.

#include "devices/core/WavType.h"
#include "wavedata/core/store/WavTmp.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace savingtest {

// A document whose store (in memory) holds Frames, modified.
struct TDoc {
    QObject Owner;
    TWav Wav;

    TDoc(int Rate, int Bits, bool Stereo, const std::vector<TStereoFrame> &Frames, bool Float = false);
    ~TDoc();
};

// Deterministic noise on the grid of Bits (values k / 2^(Bits-1), full
// scale); any float values when Bits is 0. Mono frames carry the same value twice.
std::vector<TStereoFrame> gridNoise(int Count, int Bits, bool Stereo, uint32_t Seed = 7);
// A tone of Hz at half scale, both channels.
std::vector<TStereoFrame> tone(int Count, int Rate, double Hz = 1000);

// Every frame of File through our reader for its extension; empty when it
// cannot be opened.
std::vector<TStereoFrame> readBack(const QString &File, int *Rate = nullptr, int *Channels = nullptr);

// What sox decodes from File as 32-bit integers or floats, interleaved.
bool soxS32(const QString &File, std::vector<int32_t> &Out);
bool soxF32(const QString &File, std::vector<float> &Out);
// soxi's answer for one option ("-r", "-c", "-s", "-b"), trimmed.
QString soxi(const QString &File, const QString &Option);

// The names in Folder, hidden ones included.
QStringList filesIn(const QString &Folder);

// Signal-to-difference ratio in dB of B against A over their common frames
// after Delay frames of B are skipped.
double snrDb(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B, int Delay = 0);

} // namespace savingtest
