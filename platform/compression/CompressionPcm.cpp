// The PCM converter: 8-bit and 16-bit PCM into each other (or copied), rate
// and channels kept.
#include "platform/compression/CompressionDriver.h"

#include <cstring>

namespace {

// The block-align test ties the header to the frame size the codec works out for itself: 16-bit
// stereo must declare 2 * 16 / 8 = 4 bytes.
bool isPcm(const WAVEFORMATEX &f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16)
           && (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 0
           && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

class TPcmCodec : public TCompressionCodec {
public:
    // One unit is one frame on either side, so 16-bit to 8-bit stereo reads 4 bytes and writes 2
    // per unit.
    TPcmCodec(int Channels, int SourceBits, int DestBits)
        : TCompressionCodec(Channels * SourceBits / 8, Channels * DestBits / 8), FChannels(Channels), FSourceBits(SourceBits),
          FDestBits(DestBits)
    {
    }

    void Convert(const uint8_t *Source, uint8_t *Dest, int Units) override
    {
        // Channels stay interleaved in the same order, so the loops can treat a buffer as one run
        // of samples.
        const int samples = Units * FChannels;
        if (FSourceBits == FDestBits) {
            std::memcpy(Dest, Source, size_t(Units) * SourceUnit());
        } else if (FSourceBits == 8) {
            // 8-bit PCM is unsigned with silence at 128, 16-bit PCM is signed: 0 becomes -32768,
            // 128 becomes 0 and 255 becomes 32512.
            for (int i = 0; i < samples; ++i)
                acmformat::Put16(Dest + 2 * i, int16_t((Source[i] - 128) << 8));
        } else {
            for (int i = 0; i < samples; ++i) {
                // Round to the nearer 8-bit step, staying inside the range.
                const int v = acmformat::Get16(Source + 2 * i);
                // Only the top needs a clamp: 32767 rounds to 128 and is held at 127, while -32768
                // gives -128, stored as 0.
                const int r = (v + 128) >> 8;
                Dest[i] = uint8_t((r > 127 ? 127 : r) + 128);
            }
        }
    }

private:
    int FChannels, FSourceBits, FDestBits;
};

class TPcmDriver : public TCompressionDriver {
public:
    void Describe(COMPRESSIONDRIVERDETAILS &Details) const override
    {
        acmformat::Describe(Details, COMPRESSION_MID_PCM_CONVERTER, COMPRESSION_PID_PCM_CONVERTER, COMPRESSIONDRIVERDETAILS_SUPPORTF_CONVERTER,
                            "PCM", "PCM Converter", "Converts between 8-bit and 16-bit PCM.");
    }

    std::vector<TCompressionFormatTag> Tags() const override { return {{WAVE_FORMAT_PCM, "PCM"}}; }

    std::vector<TWaveFormatRecord> Formats(uint16_t Tag) const override
    {
        std::vector<TWaveFormatRecord> out;
        if (Tag != WAVE_FORMAT_PCM)
            return out;
        // These rates are only the ones listed; Open() takes any rate above 0 that passes isPcm().
        for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000})
            for (int bits : {8, 16})
                for (int ch : {1, 2})
                    out.push_back(acmformat::Make(WAVE_FORMAT_PCM, ch, rate, bits, ch * bits / 8, rate * ch * bits / 8));
        return out;
    }

    bool Knows(const WAVEFORMATEX &Format) const override { return isPcm(Format); }

    std::unique_ptr<TCompressionCodec> Open(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest) const override
    {
        // Convert() neither mixes nor resamples, so channels and rate must match; only the sample
        // width may differ.
        if (!isPcm(Source) || !isPcm(Dest) || Source.nChannels != Dest.nChannels
            || Source.nSamplesPerSec != Dest.nSamplesPerSec)
            return nullptr;
        return std::make_unique<TPcmCodec>(Source.nChannels, Source.wBitsPerSample, Dest.wBitsPerSample);
    }
};

} // namespace

std::unique_ptr<TCompressionDriver> MakePcmDriver()
{
    return std::make_unique<TPcmDriver>();
}
