// IMA ADPCM as stored in RIFF files: blocks of nBlockAlign bytes, each
// starting with a 4-byte header per channel (first sample, step index), then
// the 4-bit codes in groups of four bytes (eight samples) per channel, low
// nibble first.
#include "platform/compression/CompressionDriver.h"

#include <algorithm>

namespace {

// Indexed by the whole code. The sign bit makes no difference, so both halves are alike: small
// codes lower the step index by one, large ones raise it by up to 8.
const int IndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
const int StepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Decoder and encoder share this state and both advance it through Step, which keeps the encoder's
// prediction equal to what a decoder will compute from the same codes.
struct TImaChannelState {
    int Predictor = 0;
    int Index = 0;

    // Applies one code and returns the new sample.
    int Step(int Code)
    {
        // The step is read before Index moves, so a code is scaled by the step in force when it
        // was made. Code must be 0..15, and Index must be within the table.
        const int step = StepTable[Index];
        // An eighth of the step is added whatever the code, so even code 0 moves the predictor
        // once the step is 8 or more.
        int diff = step >> 3;
        if (Code & 4)
            diff += step;
        if (Code & 2)
            diff += step >> 1;
        if (Code & 1)
            diff += step >> 2;
        Predictor += (Code & 8) ? -diff : diff;
        Predictor = std::clamp(Predictor, -32768, 32767);
        Index = std::clamp(Index + IndexTable[Code], 0, 88);
        return Predictor;
    }

    // Finds the code by successive subtraction of the step, its half and its quarter. With
    // Predictor 0, Index 0 and sample 10, the step is 7: 10 - 7 leaves 3, 3 - 3 leaves 0, so the
    // code is 6. Step then rebuilds 7 + 3 = 10 and raises Index to 6.
    int Encode(int Sample)
    {
        int diff = Sample - Predictor;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        int step = StepTable[Index];
        if (diff >= step) {
            code |= 4;
            diff -= step;
        }
        step >>= 1;
        if (diff >= step) {
            code |= 2;
            diff -= step;
        }
        step >>= 1;
        if (diff >= step)
            code |= 1;
        // The predictor must follow the rounded value, not the true sample, or coding errors would
        // add up in the decoder.
        Step(code);
        return code;
    }
};

// Two codes per byte after the headers, plus the one sample each header holds. A mono block of 256
// bytes gives 252 * 2 + 1 = 505. Channels must not be zero.
int imaMaxSamplesPerBlock(int BlockAlign, int Channels)
{
    return (BlockAlign - 4 * Channels) * 2 / Channels + 1;
}

bool isIma(const WAVEFORMATEX &f)
{
    if (f.wFormatTag != WAVE_FORMAT_IMA_ADPCM || f.wBitsPerSample != 4 || (f.nChannels != 1 && f.nChannels != 2)
        || f.nSamplesPerSec == 0 || f.cbSize < 2)
        return false;
    const int ch = f.nChannels;
    // Codes come in groups of four bytes per channel, so the data must be a whole number of such
    // groups for all channels, and at least one.
    if (f.nBlockAlign <= 4 * ch || (f.nBlockAlign - 4 * ch) % (4 * ch) != 0)
        return false;
    const int spb = acmformat::ExtraWord(f, 0);
    // The upper bound keeps the block loops of both codecs inside nBlockAlign bytes, as they run
    // to the stored sample count without checking again.
    return spb >= 1 && spb <= imaMaxSamplesPerBlock(f.nBlockAlign, ch);
}

int samplesPerBlock(const WAVEFORMATEX &f) { return acmformat::ExtraWord(f, 0); }

class TImaDecode : public TCompressionBlockCodec {
public:
    explicit TImaDecode(const WAVEFORMATEX &f)
        : TCompressionBlockCodec(f.nBlockAlign, samplesPerBlock(f) * f.nChannels * 2), FChannels(f.nChannels),
          FSamples(samplesPerBlock(f))
    {
    }

private:
    void ConvertBlock(const uint8_t *In, uint8_t *Out) override
    {
        const int ch = FChannels;
        for (int c = 0; c < ch; ++c) {
            TImaChannelState &s = FState[c];
            s.Predictor = acmformat::Get16(In + 4 * c);
            // The index byte comes from the file, so it is limited to the last entry of StepTable
            // before Step uses it. Predictor and Index are both replaced here, which lets each
            // block decode without the one before.
            s.Index = std::min<int>(In[4 * c + 2], 88);
            acmformat::Put16(Out + 2 * c, s.Predictor);
        }
        const uint8_t *data = In + 4 * ch;
        for (int n = 1; n < FSamples; ++n) {
            const int k = n - 1;           // code number within the channel
            const int group = k / 8;       // four-byte group per channel
            const int within = k % 8;
            for (int c = 0; c < ch; ++c) {
                // For stereo, sample 10 of channel 1 has k = 9, group 1, within 1, so its code is
                // the high nibble of data byte (1 * 2 + 1) * 4 + 0 = 12.
                const uint8_t byte = data[(group * ch + c) * 4 + within / 2];
                const int code = (within & 1) ? byte >> 4 : byte & 0x0F;
                acmformat::Put16(Out + 2 * (n * ch + c), FState[c].Step(code));
            }
        }
    }

    int FChannels;
    int FSamples;
    TImaChannelState FState[2];
};

class TImaEncode : public TCompressionBlockCodec {
public:
    explicit TImaEncode(const WAVEFORMATEX &f)
        : TCompressionBlockCodec(samplesPerBlock(f) * f.nChannels * 2, f.nBlockAlign), FChannels(f.nChannels),
          FSamples(samplesPerBlock(f))
    {
    }

    // Step indexes carry over from block to block while encoding, so a new run has to put them
    // back to 0 to give the same output as a new codec.
    void Reset() override
    {
        for (TImaChannelState &s : FState)
            s = TImaChannelState{};
    }

private:
    void ConvertBlock(const uint8_t *In, uint8_t *Out) override
    {
        const int ch = FChannels;
        // Codes are merged in below with OR, so the block must start at zero. This also sets the
        // fourth header byte and any groups beyond the sample count.
        std::fill(Out, Out + DestUnit(), uint8_t(0));
        for (int c = 0; c < ch; ++c) {
            TImaChannelState &s = FState[c];
            // Only the predictor restarts from the true sample. Index keeps the value reached in
            // the previous block and is written to the header for the decoder.
            s.Predictor = acmformat::Get16(In + 2 * c);
            acmformat::Put16(Out + 4 * c, s.Predictor);
            Out[4 * c + 2] = uint8_t(s.Index);
        }
        uint8_t *data = Out + 4 * ch;
        for (int n = 1; n < FSamples; ++n) {
            const int k = n - 1, group = k / 8, within = k % 8;
            for (int c = 0; c < ch; ++c) {
                const int code = FState[c].Encode(acmformat::Get16(In + 2 * (n * ch + c)));
                data[(group * ch + c) * 4 + within / 2] |= uint8_t((within & 1) ? code << 4 : code);
            }
        }
    }

    int FChannels;
    int FSamples;
    TImaChannelState FState[2];
};

class TImaDriver : public TCompressionDriver {
public:
    void Describe(COMPRESSIONDRIVERDETAILS &Details) const override
    {
        acmformat::Describe(Details, COMPRESSION_MID_OWN, 2, COMPRESSIONDRIVERDETAILS_SUPPORTF_CODEC, "IMA ADPCM", "IMA ADPCM CODEC",
                            "Compresses 16-bit PCM into 4-bit IMA ADPCM blocks.");
    }

    std::vector<TCompressionFormatTag> Tags() const override { return {{WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM"}}; }

    std::vector<TWaveFormatRecord> Formats(uint16_t Tag) const override
    {
        if (Tag != WAVE_FORMAT_IMA_ADPCM)
            return {};
        return acmformat::AdpcmFormats(Tag, imaMaxSamplesPerBlock);
    }

    bool Knows(const WAVEFORMATEX &Format) const override { return isIma(Format); }

    std::unique_ptr<TCompressionCodec> Open(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest) const override
    {
        // Both codec classes read the samples per block from the format they are given, so that
        // must be the ADPCM side, not the PCM side.
        return acmformat::OpenAdpcm<TImaDecode, TImaEncode>(Source, Dest, isIma, imaMaxSamplesPerBlock);
    }
};

} // namespace

std::unique_ptr<TCompressionDriver> MakeImaAdpcmDriver()
{
    return std::make_unique<TImaDriver>();
}
