// AVI soundtracks: the input is a whole file, opened by the AVI reader.
// - A reader that opens reports frames, and for a PCM stream never more
//   than the file's bytes can hold in whole frames; a compressed stream is
//   read as the 16-bit PCM its decoder gives.
// - Reading every frame delivers no more than reported, within -1..1;
//   positioning anywhere and reading again gives the same frames (for PCM;
//   decoders only the same count); a twin from Clone reads the same.
// - The frames read, written as RIFF float, read back equal with the rate.

#include "FuzzWave.h"

#include "wavedata/core/formats/WavLoadAVI.h"

#include <QFile>

#include <cstdint>

namespace {

// Frames read at most: enough for every file the fuzzer makes.
constexpr int64_t ReadLimit = 1 << 21;

void check(const QString &Path, int64_t FileSize, uint32_t Seed)
{
    TWavLoadAVI loader;
    if (!loader.Open(Path))
        return;
    const int64_t frames = loader.NumSamples();
    FUZZ_CHECK(frames > 0, QString::number(frames));
    const bool pcm = FileFormatNumber(loader.FormatType()) == WAVE_FORMAT_PCM;
    if (pcm) {
        const int64_t frameBytes = int64_t(loader.Stereo() ? 2 : 1) * PcmSampleBytes(loader.BitsPerSample());
        FUZZ_CHECK(frames * frameBytes <= FileSize,
                   QStringLiteral("%1 frames of %2 bytes from a %3-byte file").arg(frames).arg(frameBytes).arg(FileSize));
    }
    const std::vector<TStereoFrame> all =
        klsfuzz::exercise(loader, Seed, ReadLimit, klsfuzz::TValues::Bounded, pcm);
    if (all.empty() || all.size() != size_t(frames))
        return;
    klsfuzz::checkWriteBackAsFloat(loader.Stereo(), loader.Frequency(), all);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 20))
        return 0;
    const QString path = klsfuzz::inputFile(Data, Size, ".avi");
    check(path, int64_t(Size), klsfuzz::inputSeed(Data, Size));
    QFile::remove(path);
    return 0;
}
