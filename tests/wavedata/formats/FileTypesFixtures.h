#pragma once
// Fixtures of the loader and saver choice tests: a document record with its
// owner, and the outside tools that make and inspect files.

#include "devices/core/WavType.h"
#include "support/Mp3Tools.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <QObject>
#include <QStringList>

#include <cmath>
#include <vector>

namespace filetypestest {

// A document record as the program keeps one: store and tags made by
// InitWav, owned by Owner, freed at the end with the loader.
struct TestDoc {
    QObject Owner;
    TWav Wav;
    TWavLoad *Loader = nullptr;

    explicit TestDoc(int Frequency = 44100, int Bits = 16, bool Stereo = true)
    {
        InitWav(Wav, QString(), Frequency, Bits, Stereo, FileTypeFromNumber(1), FileFormatFromNumber(1), true);
    }
    ~TestDoc()
    {
        delete Loader;
        Wav = TWav{};
    }
};

// Two tones: 440 Hz at half scale left, 660 Hz at quarter scale right.
inline std::vector<TStereoFrame> tone(int Count, int Rate)
{
    std::vector<TStereoFrame> out(Count);
    for (int i = 0; i < Count; ++i) {
        const double t = double(i) / Rate;
        out[i] = MakeStereo(float(0.5 * std::sin(2 * M_PI * 440 * t)), float(0.25 * std::sin(2 * M_PI * 660 * t)));
    }
    return out;
}

// Runs Program with Args; true when it ended with exit code 0.
using mp3tools::run;

} // namespace filetypestest
