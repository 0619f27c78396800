// A save that stops half way, for the tests of what a save that is killed
// leaves behind: it writes four blocks of noise into the file named on the
// command line, says "saving" on standard output once the first block is
// out, and then waits there until it is killed.
#include "foundation/core/config/KlsCfgRecord.h"
#include "saving/core/SaveDriver.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QObject owner;
    TWav wav;
    InitWav(wav, QStringLiteral("doc.wav"), 44100, 16, true, FileTypeFromNumber(1), FileFormatFromNumber(1), true);
    wav.Tmp->Open(QString(), nullptr, true);
    std::vector<TStereoFrame> frames(4 * 65536);
    uint32_t x = 1;
    for (TStereoFrame &f : frames) {
        x = x * 1664525u + 1013904223u;
        f.Left = f.Right = float(int16_t(x >> 16)) / 32768.0f;
    }
    wav.Tmp->WriteFrames(0, int(frames.size()), frames.data());
    wav.NumSamples = int32_t(frames.size());
    wav.Modified = true;
    TCfg cfg;
    const auto halfWay = [](QObject *, int) {
        std::printf("saving\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
    TSaveWaveFileOptions save;
    save.OnProgress = halfWay;
    SaveWaveFile(QString::fromLocal8Bit(argv[1]), wav, 0, wav.NumSamples - 1, cfg, save);
    return 1;
}
