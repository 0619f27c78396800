#pragma once
// Long WAV files for the benchmarks, made in the temporary folder by our own
// writer: stereo 16-bit PCM, written block by block from a generator; and
// the same material in a memory store.

#include "wavedata/core/formats/WavSaveRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace klsbench {

// Fills Count frames of Block with the file's frames from First on.
using TBlockFill = std::function<void(int64_t First, TStereoFrame *Block, int Count)>;

// True when the whole file was written.
inline bool MakeBenchWav(const QString &Path, int Seconds, int Rate, const TBlockFill &Fill)
{
    TWavSaveRiffPcm save;
    save.SetWriteCache(true);
    save.SetFrequency(Rate);
    save.SetStereo(true);
    save.SetBitsPerSample(16);
    if (!save.Open(Path))
        return false;
    std::vector<TStereoFrame> block(WavTmpBlockFrames);
    const int64_t total = int64_t(Seconds) * Rate;
    for (int64_t first = 0; first < total; first += WavTmpBlockFrames) {
        const int n = int(std::min<int64_t>(WavTmpBlockFrames, total - first));
        Fill(first, block.data(), n);
        if (!save.WriteSamples(block.data(), n))
            return false;
    }
    save.Close();
    return QFileInfo(Path).size() > total * 4;
}

// The same material in a store in memory (an empty one when it cannot open).
inline std::unique_ptr<TWavTmp> MakeBenchStore(int Seconds, int Rate, const TBlockFill &Fill)
{
    auto store = std::make_unique<TWavTmp>();
    store->Open(QString(), nullptr, false);
    std::vector<TStereoFrame> block(WavTmpBlockFrames);
    const int64_t total = int64_t(Seconds) * Rate;
    for (int64_t first = 0; first < total; first += WavTmpBlockFrames) {
        const int n = int(std::min<int64_t>(WavTmpBlockFrames, total - first));
        Fill(first, block.data(), n);
        store->WriteFrames(int32_t(first), n, block.data());
    }
    return store;
}

// A file of the same block of noise over and over.
inline bool MakeNoiseBenchWav(const QString &Path, int Seconds, int Rate)
{
    std::vector<TStereoFrame> noise(WavTmpBlockFrames);
    uint32_t s = 1;
    for (auto &f : noise) {
        s = s * 1664525u + 1013904223u;
        f.Left = float(int32_t(s) >> 16) / 40000.0f;
        s = s * 1664525u + 1013904223u;
        f.Right = float(int32_t(s) >> 16) / 40000.0f;
    }
    return MakeBenchWav(Path, Seconds, Rate, [&noise](int64_t, TStereoFrame *Block, int Count) {
        std::copy(noise.begin(), noise.begin() + Count, Block);
    });
}

} // namespace klsbench
