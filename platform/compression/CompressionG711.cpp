// CCITT G.711 A-law and u-law: 8-bit companded samples and 16-bit PCM into
// each other, rate and channels kept.
#include "platform/compression/CompressionDriver.h"

namespace {

// Segment ends of the 13-bit (A-law) and 14-bit (u-law) magnitudes.
const int ALawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
const int ULawSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

// Returns the index of the first segment whose end is not below Value, or 8 when the value lies
// beyond the last end. Callers pass a magnitude that is no longer negative and must handle 8
// themselves, as it does not fit the three segment bits of a code.
int segment(int Value, const int (&Ends)[8])
{
    for (int i = 0; i < 8; ++i)
        if (Value <= Ends[i])
            return i;
    return 8;
}

// Packs sign, three segment bits and four step bits, then flips bits with the mask that
// aLawToLinear undoes. For 1000, v is 125, the segment is 2 and the step bits are 15, so 0x2F ^
// 0xD5 gives 0xFA, which decodes to 1008.
uint8_t linearToALaw(int16_t Pcm)
{
    int v = Pcm >> 3;
    int mask;
    if (v >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Maps -1..-4096 onto 0..4095, so the lowest input still fits the last segment end. A
        // plain negation would give 4096.
        v = -v - 1;
    }
    const int seg = segment(v, ALawSegmentEnd);
    if (seg >= 8)
        return uint8_t(0x7F ^ mask);
    int a = seg << 4;
    // The two lowest segments share one step width, hence the fixed shift by 1. Above them the
    // step doubles with each segment.
    a |= seg < 2 ? (v >> 1) & 0x0F : (v >> seg) & 0x0F;
    return uint8_t(a ^ mask);
}

int16_t aLawToLinear(uint8_t Code)
{
    const int a = Code ^ 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    // Each branch adds half a step, so the result lies in the middle of the interval the code
    // stands for. Segment 0 lacks the leading bit that the others restore with 0x100.
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return int16_t((a & 0x80) ? t : -t);
}

constexpr int ULawBias = 0x84;
constexpr int ULawClip = 8159;

// Adding the bias before the segment search makes each segment start at a power of two. For 1000,
// v is 250, with the bias 283, in segment 3 with step bits 1, so 0x31 ^ 0xFF gives 0xCE, which
// decodes to 988.
uint8_t linearToULaw(int16_t Pcm)
{
    int v = Pcm >> 2;
    int mask;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    // A clipped value plus the bias of 33 is 8192, just past the last segment end, so it takes the
    // branch for segment 8 and becomes the largest code: 32767 gives 0x80, decoded as 32124.
    if (v > ULawClip)
        v = ULawClip;
    v += ULawBias >> 2;
    const int seg = segment(v, ULawSegmentEnd);
    if (seg >= 8)
        return uint8_t(0x7F ^ mask);
    const int u = (seg << 4) | ((v >> (seg + 1)) & 0x0F);
    return uint8_t(u ^ mask);
}

int16_t uLawToLinear(uint8_t Code)
{
    const int u = ~Code & 0xFF;
    int t = ((u & 0x0F) << 3) + ULawBias;
    t <<= (u & 0x70) >> 4;
    return int16_t((u & 0x80) ? (ULawBias - t) : (t - ULawBias));
}

// One byte per sample makes the block align equal to the channel count. The codecs size their
// units from the channel count alone and rely on this.
bool isLaw(const WAVEFORMATEX &f)
{
    return (f.wFormatTag == WAVE_FORMAT_ALAW || f.wFormatTag == WAVE_FORMAT_MULAW) && f.wBitsPerSample == 8
           && (f.nChannels == 1 || f.nChannels == 2) && f.nBlockAlign == f.nChannels && f.nSamplesPerSec > 0;
}

class TG711Decode : public TCompressionCodec {
public:
    TG711Decode(int Channels, bool ALaw) : TCompressionCodec(Channels, 2 * Channels)
    {
        // There are just 256 codes, so all of them are expanded once here and Convert needs only a
        // lookup per sample.
        for (int i = 0; i < 256; ++i)
            FTable[i] = ALaw ? aLawToLinear(uint8_t(i)) : uLawToLinear(uint8_t(i));
    }
    void Convert(const uint8_t *Source, uint8_t *Dest, int Units) override
    {
        const int n = Units * SourceUnit();
        for (int i = 0; i < n; ++i)
            acmformat::Put16(Dest + 2 * i, FTable[Source[i]]);
    }

private:
    int16_t FTable[256];
};

class TG711Encode : public TCompressionCodec {
public:
    TG711Encode(int Channels, bool ALaw) : TCompressionCodec(2 * Channels, Channels), FALaw(ALaw) {}
    void Convert(const uint8_t *Source, uint8_t *Dest, int Units) override
    {
        // A destination unit is one byte per channel, so this counts samples over all channels,
        // not source bytes.
        const int n = Units * DestUnit();
        for (int i = 0; i < n; ++i) {
            const int16_t v = acmformat::Get16(Source + 2 * i);
            Dest[i] = FALaw ? linearToALaw(v) : linearToULaw(v);
        }
    }

private:
    bool FALaw;
};

class TG711Driver : public TCompressionDriver {
public:
    void Describe(COMPRESSIONDRIVERDETAILS &Details) const override
    {
        acmformat::Describe(Details, COMPRESSION_MID_OWN, 1, COMPRESSIONDRIVERDETAILS_SUPPORTF_CODEC, "CCITT G.711",
                            "CCITT G.711 A-Law and u-Law", "Compresses 16-bit PCM into 8-bit A-law or u-law samples.");
    }

    std::vector<TCompressionFormatTag> Tags() const override
    {
        return {{WAVE_FORMAT_ALAW, "CCITT A-Law"}, {WAVE_FORMAT_MULAW, "CCITT u-Law"}};
    }

    std::vector<TWaveFormatRecord> Formats(uint16_t Tag) const override
    {
        std::vector<TWaveFormatRecord> out;
        if (Tag != WAVE_FORMAT_ALAW && Tag != WAVE_FORMAT_MULAW)
            return out;
        for (int rate : acmformat::CodecRates)
            for (int ch : {1, 2})
                out.push_back(acmformat::Make(Tag, ch, rate, 8, ch, rate * ch));
        return out;
    }

    bool Knows(const WAVEFORMATEX &Format) const override { return isLaw(Format); }

    std::unique_ptr<TCompressionCodec> Open(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest) const override
    {
        // Channels and law come from the compressed side, which is the source when decoding and
        // the destination when encoding.
        switch (acmformat::Direction(Source, Dest, isLaw)) {
        case acmformat::TCompressionDirection::Decode:
            return std::make_unique<TG711Decode>(Source.nChannels, Source.wFormatTag == WAVE_FORMAT_ALAW);
        case acmformat::TCompressionDirection::Encode:
            return std::make_unique<TG711Encode>(Dest.nChannels, Dest.wFormatTag == WAVE_FORMAT_ALAW);
        default:
            return nullptr;
        }
    }
};

} // namespace

std::unique_ptr<TCompressionDriver> MakeG711Driver()
{
    return std::make_unique<TG711Driver>();
}
