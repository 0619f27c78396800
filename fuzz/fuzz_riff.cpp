// RIFF WAVE readers: the input is a whole file, opened by the PCM, the float
// and the compression-layer reader in turn.
// - A reader that opens reports frames, and never more than the data can
//   hold: whole frames of the data bytes for PCM and float, and for coded
//   formats no more than five per byte (no driver decodes more; GSM, the
//   densest, gives 320 frames from 65 bytes).
// - Reading every frame delivers exactly that many, integer sources within
//   -1..1; positioning anywhere and reading again gives the same frames (for
//   block codecs too; only GSM carries state a jump cannot restore); a twin
//   from Clone reads the same.
// - The frames written by our writer (float, and PCM of the file's container
//   size for PCM files) read back equal, with the rate.

#include "FuzzWave.h"

#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <QFile>

#include <cstdint>

namespace {

// Frames read at most: enough for every file the fuzzer makes.
constexpr int64_t ReadLimit = 1 << 22;

void check(TWavLoadRiff &Loader, const QString &Path, int64_t FileSize, uint32_t Seed)
{
    if (!Loader.Open(Path))
        return;
    const int64_t frames = Loader.NumSamples();
    FUZZ_CHECK(frames > 0, QString::number(frames));
    const int channels = Loader.Channels();
    FUZZ_CHECK(channels > 0 && Loader.Stereo() == (channels > 1), QString::number(channels));
    const int tag = FileFormatNumber(Loader.FormatType());
    const bool coded = tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT && tag != WAVE_FORMAT_EXTENSIBLE;
    // RIFF header, "fmt " chunk and data chunk header lie outside the data.
    const int64_t dataRoom = FileSize - 12 - 8 - 8 - 16;
    FUZZ_CHECK(Loader.DataSize() <= dataRoom, QStringLiteral("data size %1 of a %2-byte file").arg(Loader.DataSize()).arg(FileSize));
    if (coded) {
        FUZZ_CHECK(frames <= 5 * Loader.DataSize(),
                   QStringLiteral("%1 frames from %2 data bytes").arg(frames).arg(Loader.DataSize()));
    } else {
        const int64_t frameBytes = int64_t(channels) * PcmSampleBytes(Loader.GetWaveFormat().wBitsPerSample);
        FUZZ_CHECK(frames * frameBytes <= Loader.DataSize(),
                   QStringLiteral("%1 frames of %2 bytes from %3 data bytes").arg(frames).arg(frameBytes).arg(Loader.DataSize()));
    }

    const bool isFloat = Loader.Float();
    const std::vector<TStereoFrame> all =
        klsfuzz::exercise(Loader, Seed, ReadLimit, isFloat ? klsfuzz::TValues::Any : klsfuzz::TValues::Bounded,
                          tag != WAVE_FORMAT_GSM610);
    if (all.size() != size_t(frames))
        return;

    const int32_t rate = Loader.Frequency();
    const bool stereo = Loader.Stereo();
    const int bits = Loader.BitsPerSample();
    Loader.Close();
    klsfuzz::checkWriteBackAsFloat(stereo, rate, all);
    if (!coded && !isFloat) {
        TWavSaveRiffPcm pcmSaver;
        pcmSaver.SetStereo(stereo);
        pcmSaver.SetBitsPerSample(8 * PcmSampleBytes(bits));
        TWavLoadRiffPCM pcmLoader;
        klsfuzz::checkWriteBack(pcmSaver, pcmLoader, all, rate);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 20))
        return 0;
    const QString path = klsfuzz::inputFile(Data, Size, ".wav");
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);
    {
        TWavLoadRiffPCM pcm;
        check(pcm, path, int64_t(Size), seed);
    }
    {
        TWavLoadRiffFloat floats;
        check(floats, path, int64_t(Size), seed);
    }
    {
        TWavLoadRiffCodec coded;
        check(coded, path, int64_t(Size), seed);
    }
    QFile::remove(path);
    return 0;
}
