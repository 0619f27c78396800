// GSM 6.10 full-rate speech coding through libgsm, in the RIFF framing: a
// 65-byte block holds two 160-sample frames (320 samples), mono.
#include "platform/compression/CompressionDriver.h"

#include <gsm.h>

#include <algorithm>

namespace {

constexpr int BlockBytes = 65;
constexpr int BlockSamples = 320;

// Extra data is optional, but when its first word is present it must say 320 samples, because the
// codec handles no other block size.
bool isGsm(const WAVEFORMATEX &f)
{
    return f.wFormatTag == WAVE_FORMAT_GSM610 && f.nChannels == 1 && f.nBlockAlign == BlockBytes
           && f.nSamplesPerSec > 0 && (f.cbSize < 2 || acmformat::ExtraWord(f, 0) == BlockSamples);
}

// One libgsm state in the RIFF packing; a new run gets a fresh state.
class TGsmCodec : public TCompressionBlockCodec {
public:
    explicit TGsmCodec(bool Encode)
        : TCompressionBlockCodec(Encode ? 2 * BlockSamples : BlockBytes, Encode ? BlockBytes : 2 * BlockSamples),
          FEncode(Encode)
    {
        // FGsm is already null here through its member initializer, so Reset creates the first
        // state without destroying anything.
        Reset();
    }
    ~TGsmCodec() override
    {
        if (FGsm)
            gsm_destroy(FGsm);
    }

    void Reset() override
    {
        if (FGsm)
            gsm_destroy(FGsm);
        // gsm_create may return null. The codec then stays usable, and ConvertBlock writes zero
        // bytes instead of calling libgsm.
        FGsm = gsm_create();
        int one = 1;
        // The option belongs to the state, so it must be set again after each gsm_create. Without
        // it libgsm uses its own 33-byte frames, and two of them would not fit the 65-byte block.
        if (FGsm)
            gsm_option(FGsm, GSM_OPT_WAV49, &one);
    }

private:
    // The two calls per block must stay paired and in order, since libgsm alternates between the
    // halves of the packing inside its state. The state also carries the speech history, so blocks
    // have to arrive in stream order.
    void ConvertBlock(const uint8_t *In, uint8_t *Out) override
    {
        gsm_signal pcm[BlockSamples] = {};
        if (!FGsm) {
            std::fill(Out, Out + DestUnit(), uint8_t(0));
        } else if (FEncode) {
            for (int i = 0; i < BlockSamples; ++i)
                pcm[i] = acmformat::Get16(In + 2 * i);
            // The first half takes 32 bytes and a nibble, the second the rest.
            gsm_encode(FGsm, pcm, Out);
            gsm_encode(FGsm, pcm + 160, Out + 32);
        } else {
            // gsm_decode takes a pointer to non-const bytes, hence the copy of the input.
            gsm_byte block[BlockBytes];
            std::copy(In, In + BlockBytes, block);
            // When decoding, the first half reads 33 bytes and the second starts at the byte after
            // them, unlike encoding, where the second starts at 32. A failure in either half
            // silences the whole block.
            if (gsm_decode(FGsm, block, pcm) < 0 || gsm_decode(FGsm, block + 33, pcm + 160) < 0)
                std::fill(pcm, pcm + BlockSamples, gsm_signal(0));
            for (int i = 0; i < BlockSamples; ++i)
                acmformat::Put16(Out + 2 * i, pcm[i]);
        }
    }

    bool FEncode;
    gsm FGsm = nullptr;
};

class TGsmDriver : public TCompressionDriver {
public:
    void Describe(COMPRESSIONDRIVERDETAILS &Details) const override
    {
        acmformat::Describe(Details, COMPRESSION_MID_OWN, 4, COMPRESSIONDRIVERDETAILS_SUPPORTF_CODEC, "GSM 6.10", "GSM 6.10 Audio CODEC",
                            "Compresses 16-bit mono PCM with GSM 6.10 full-rate speech coding.");
    }

    std::vector<TCompressionFormatTag> Tags() const override { return {{WAVE_FORMAT_GSM610, "GSM 6.10"}}; }

    std::vector<TWaveFormatRecord> Formats(uint16_t Tag) const override
    {
        std::vector<TWaveFormatRecord> out;
        if (Tag != WAVE_FORMAT_GSM610)
            return out;
        for (int rate : acmformat::CodecRates)
            out.push_back(acmformat::Make(WAVE_FORMAT_GSM610, 1, rate, 0, BlockBytes, rate * BlockBytes / BlockSamples,
                                          {uint8_t(BlockSamples & 0xFF), uint8_t(BlockSamples >> 8)}));
        return out;
    }

    bool Knows(const WAVEFORMATEX &Format) const override { return isGsm(Format); }

    std::unique_ptr<TCompressionCodec> Open(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest) const override
    {
        const auto way = acmformat::Direction(Source, Dest, isGsm);
        if (way == acmformat::TCompressionDirection::None)
            return nullptr;
        // Block sizes and channel count are fixed, so the direction is all the codec needs to
        // know.
        return std::make_unique<TGsmCodec>(way == acmformat::TCompressionDirection::Encode);
    }
};

} // namespace

std::unique_ptr<TCompressionDriver> MakeGsmDriver()
{
    return std::make_unique<TGsmDriver>();
}
