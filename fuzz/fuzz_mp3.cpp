// MPEG audio files: the input is a whole file, opened by the MP3 reader
// (the frame scan, the tags at either end, the decoder library).
// - A reader that opens reports no more frames than the densest stream
//   can hold (none when every frame lies inside the encoder delay its info
//   frame names: mpg123 decodes nothing from such a file either): an MPEG-2 layer II frame of 8 kbit/s at 24 kHz carries 1,152
//   frames in 48 bytes, so at most 24 frames per byte.
// - Reading every frame delivers no more than reported, within -1..1; a
//   position anywhere followed by a read gives as many frames as in order
//   (a decoder's state after a jump is not bit for bit that of a straight
//   read); a twin from Clone reads the same.
// - The frames read, written as RIFF float, read back equal with the rate.

#include "FuzzWave.h"

#include "wavedata/core/formats/WavLoadMP3.h"

#include <QFile>

#include <cstdint>

namespace {

// Decoding costs: reading stops after this many frames.
constexpr int64_t ReadLimit = 1 << 20;

void check(const QString &Path, int64_t FileSize, uint32_t Seed)
{
    TWavLoadMP3 loader;
    if (!loader.Open(Path))
        return;
    // The length as documents take it; reading then never changes it.
    const int64_t frames = loader.WaitForLength();
    FUZZ_CHECK(frames >= 0, QString::number(frames));
    FUZZ_CHECK(frames <= 24 * FileSize, QStringLiteral("%1 frames from a %2-byte file").arg(frames).arg(FileSize));
    FUZZ_CHECK(loader.Frequency() >= 8000 && loader.Frequency() <= 48000, QString::number(loader.Frequency()));
    const std::vector<TStereoFrame> all = klsfuzz::exercise(loader, Seed, ReadLimit, klsfuzz::TValues::Bounded, false);
    if (all.empty() || all.size() != size_t(frames))
        return;
    klsfuzz::checkWriteBackAsFloat(loader.Stereo(), loader.Frequency(), all);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 20))
        return 0;
    const QString path = klsfuzz::inputFile(Data, Size, ".mp3");
    check(path, int64_t(Size), klsfuzz::inputSeed(Data, Size));
    QFile::remove(path);
    return 0;
}
