// MP3 streams as they arrive over HTTP: the input is the bytes of a stream,
// fed to the stream decoder whole and in pieces whose sizes come from the
// input (many of a few bytes, so that reads end inside the headers of the
// frame chain).
// - The decoded samples never depend on where the reads end: every way of
//   feeding gives the same samples as the bytes fed at once.
// - No more samples come out than the densest frames can hold; stereo
//   samples come in pairs.
// - A stream the decoder found a frame in says its rate and channels, the
//   same however it was fed.

#include "FuzzSupport.h"

#include "wavedata/core/formats/WavLoadStreamMP3Http.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct TDecoded {
    std::vector<int16_t> Samples;
    int32_t Frequency = 0;
    bool Stereo = false;
};

// Feeds Data in pieces: all at once when Seed is 0, else of sizes drawn from
// Seed (mostly 1..8 bytes, now and then up to 700).
TDecoded decode(const uint8_t *Data, size_t Size, uint32_t Seed)
{
    static TMP3StreamDecoder *usable = new TMP3StreamDecoder();
    if (!usable->Usable())
        klsfuzz::fail("the decoder library is there", QStringLiteral("MP3DEC.DLL did not load"));
    TMP3StreamDecoder decoder;
    std::minstd_rand rng(Seed ? Seed : 1);
    TDecoded out;
    int16_t buffer[4096];
    for (size_t at = 0; at < Size;) {
        size_t n = Size - at;
        if (Seed)
            n = std::min(n, size_t(rng() % 4 ? 1 + rng() % 8 : 1 + rng() % 700));
        decoder.Feed(Data + at, int(n));
        at += n;
        // Drained after each piece, as the loader does, so the ring never fills.
        for (int got; (got = decoder.ReadSamples(buffer, 4096)) > 0;)
            out.Samples.insert(out.Samples.end(), buffer, buffer + got);
    }
    out.Frequency = decoder.Frequency();
    out.Stereo = decoder.Stereo();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 16))
        return 0;
    const TDecoded whole = decode(Data, Size, 0);
    const uint32_t seed = klsfuzz::inputSeed(Data, Size) | 1;
    const TDecoded pieces = decode(Data, Size, seed);
    const TDecoded bytes = decode(Data, Size, seed * 2654435761u | 1);

    for (const TDecoded *d : {&pieces, &bytes}) {
        FUZZ_CHECK(d->Samples.size() == whole.Samples.size(),
                   QStringLiteral("%1 samples whole, %2 in pieces").arg(whole.Samples.size()).arg(d->Samples.size()));
        FUZZ_CHECK(d->Samples == whole.Samples, QStringLiteral("the samples differ"));
        FUZZ_CHECK(d->Frequency == whole.Frequency && d->Stereo == whole.Stereo,
                   QStringLiteral("%1 Hz / %2 Hz").arg(whole.Frequency).arg(d->Frequency));
    }
    FUZZ_CHECK(whole.Samples.empty() || whole.Frequency > 0, QStringLiteral("samples without a rate"));
    if (whole.Stereo)
        FUZZ_CHECK(whole.Samples.size() % 2 == 0, QString::number(whole.Samples.size()));
    // The densest frames: MPEG-2 layer II at 8 kbit/s and 24 kHz, 1,152
    // samples a channel in 48 bytes; two channels at most.
    FUZZ_CHECK(whole.Samples.size() <= (Size / 48 + 1) * 2 * 1152,
               QStringLiteral("%1 samples from %2 bytes").arg(whole.Samples.size()).arg(Size));
    return 0;
}
