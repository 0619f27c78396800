// Readers of the own ".kls" container: the input is a whole file, opened by
// the PCM, the ADPCM and the UAC reader in turn (the tags at either end are
// read by each).
// - A reader that opens reports frames, and never more than the payload
//   can hold: whole PCM frames, whole ADPCM blocks, and for UAC no more than
//   a frame of the largest kind (31,232 frames) per nine payload bytes (the
//   smallest frame: prefix, flags and two five-bit steps).
// - Reading every frame delivers exactly that many, within -1..1 for PCM and
//   ADPCM and finite for UAC; positioning anywhere and reading again gives
//   the same frames; a twin from Clone reads the same.
// - Frames read from a PCM payload, written by the .kls PCM writer with the
//   same container size, and all frames written as RIFF float, read back
//   equal with the rate; ADPCM frames written by the ADPCM writer read back
//   as many.

#include "FuzzWave.h"

#include "wavedata/core/formats/KlsAdPcm.h"
#include "wavedata/core/formats/WavLoadKlsAdPcm.h"
#include "wavedata/core/formats/WavSaveKls.h"
#include "wavedata/core/formats/WavSaveKlsAdPcm.h"
#include "wavedata/core/uac/WavLoadKlsUAC.h"

#include <QFile>

#include <cstdint>

namespace {

// UAC frames cost much to decode: reading stops after this many frames, and
// the write-back is left to files no longer than that.
constexpr int64_t ReadLimit = 200000;

void checkPcm(const QString &Path, int64_t Payload, uint32_t Seed)
{
    TWavLoadKlsPcm loader;
    if (!loader.Open(Path) || loader.FormatType() != TWavFileFormat::PCM)
        return;
    const int64_t frameBytes = int64_t(loader.Stereo() ? 2 : 1) * PcmSampleBytes(loader.BitsPerSample());
    FUZZ_CHECK(loader.NumSamples() > 0 && loader.NumSamples() * frameBytes <= Payload,
               QStringLiteral("%1 frames of %2 bytes in %3").arg(loader.NumSamples()).arg(frameBytes).arg(Payload));
    const std::vector<TStereoFrame> all = klsfuzz::exercise(loader, Seed, ReadLimit, klsfuzz::TValues::Bounded, true);
    if (int64_t(all.size()) != loader.NumSamples())
        return;
    TWavSaveKlsPcm saver;
    saver.SetStereo(loader.Stereo());
    saver.SetBitsPerSample(8 * PcmSampleBytes(loader.BitsPerSample()));
    TWavLoadKlsPcm back;
    klsfuzz::checkWriteBack(saver, back, all, loader.Frequency());
    klsfuzz::checkWriteBackAsFloat(loader.Stereo(), loader.Frequency(), all);
}

void checkAdPcm(const QString &Path, int64_t Payload, uint32_t Seed)
{
    TWavLoadKlsAdPcm loader;
    if (!loader.Open(Path))
        return;
    const int64_t perBlock = loader.Stereo() ? AdPcmStereoBlockFrames : AdPcmMonoBlockFrames;
    FUZZ_CHECK(loader.NumSamples() > 0 && loader.NumSamples() <= Payload / AdPcmBlockBytes * perBlock,
               QStringLiteral("%1 frames in %2 bytes").arg(loader.NumSamples()).arg(Payload));
    const std::vector<TStereoFrame> all = klsfuzz::exercise(loader, Seed, ReadLimit, klsfuzz::TValues::Bounded, true);
    if (int64_t(all.size()) != loader.NumSamples())
        return;
    klsfuzz::checkWriteBackAsFloat(loader.Stereo(), loader.Frequency(), all);

    // The ADPCM writer codes anew (with loss): only the count comes back.
    const QString copy = klsfuzz::freshFile(".kls");
    TWavSaveKlsAdPcm saver;
    saver.SetStereo(loader.Stereo());
    saver.SetFrequency(loader.Frequency());
    if (saver.Open(copy)) {
        saver.WriteSamples(all.data(), int(all.size()));
        saver.Close();
        TWavLoadKlsAdPcm back;
        FUZZ_CHECK(back.Open(copy) && back.NumSamples() == int64_t(all.size()),
                   QStringLiteral("%1 ADPCM frames written, %2 back").arg(all.size()).arg(back.NumSamples()));
    }
    QFile::remove(copy);
}

void checkUac(const QString &Path, int64_t Payload, uint32_t Seed)
{
    TWavLoadKlsUAC loader;
    if (!loader.Open(Path))
        return;
    FUZZ_CHECK(loader.NumSamples() > 0 && loader.NumSamples() <= (Payload + 8) / 9 * 31232,
               QStringLiteral("%1 frames in %2 bytes").arg(loader.NumSamples()).arg(Payload));
    const std::vector<TStereoFrame> all = klsfuzz::exercise(loader, Seed, ReadLimit, klsfuzz::TValues::Finite, true);
    if (int64_t(all.size()) == loader.NumSamples())
        klsfuzz::checkWriteBackAsFloat(loader.Stereo(), loader.Frequency(), all);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 20))
        return 0;
    const QString path = klsfuzz::inputFile(Data, Size, ".kls");
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);
    // Whatever the tags take, the payload is no larger than the file less its header.
    const int64_t payload = int64_t(Size) - KlsHeader::Size;
    checkPcm(path, payload, seed);
    checkAdPcm(path, payload, seed);
    checkUac(path, payload, seed);
    QFile::remove(path);
    return 0;
}
