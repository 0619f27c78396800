// MS ADPCM as stored in RIFF files: blocks of nBlockAlign bytes, each with a
// header per channel (predictor number, step, the two first samples), then
// 4-bit codes, high nibble first, channels interleaved. The format's extra
// data holds the samples per block and the predictor coefficient pairs.
#include "platform/compression/CompressionDriver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Factors in 1/256 for the next step, indexed by the unsigned code. With a step of 100, code 0
// shrinks it to 89 and code 7 grows it to 239. Entry 8 belongs to code -8, the largest move.
const int AdaptationTable[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// Pairs in 1/256 that weigh the last sample and the one before it. Formats writes them into the
// extra data in this order, and block headers refer to them by position.
const int16_t StandardCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

struct TCoef {
    int C1, C2;
};

struct TMsAdpcmChannelState {
    int Sample1 = 0, Sample2 = 0, Delta = 16;
    TCoef Coef{256, 0};

    // Linear prediction from the last two samples. With the pair 512, -256 and samples 100 and,
    // before it, 90, the result is (51200 - 23040) >> 8 = 110, which continues the slope.
    int Predict() const { return (Sample1 * Coef.C1 + Sample2 * Coef.C2) >> 8; }

    // Applies one code (0..15) and returns the new sample.
    int Step(int Code)
    {
        const int signedCode = Code >= 8 ? Code - 16 : Code;
        const int s = std::clamp(Predict() + signedCode * Delta, -32768, 32767);
        // Damaged blocks must not let the step overflow.
        Delta = std::clamp((AdaptationTable[Code] * Delta) >> 8, 16, INT32_MAX / 768);
        // The older sample must be saved before Sample1 is overwritten, and both only after
        // Predict has used them.
        Sample2 = Sample1;
        Sample1 = s;
        return s;
    }

    // Delta must not be zero on entry. Stepping the state with the chosen code leaves the
    // decoder's value in Sample1, which Trial compares with the input.
    int Encode(int Sample)
    {
        const int err = Sample - Predict();
        // The nearest step, within the 4-bit range.
        int code = (err >= 0 ? err + Delta / 2 : err - Delta / 2) / Delta;
        code = std::clamp(code, -8, 7) & 0x0F;
        Step(code);
        return code;
    }
};

// Each channel's header takes 7 bytes and already holds two samples. A mono block of 256 bytes
// gives 249 * 2 + 2 = 500.
int msAdpcmMaxSamplesPerBlock(int BlockAlign, int Channels)
{
    return (BlockAlign - 7 * Channels) * 2 / Channels + 2;
}

bool isMsAdpcm(const WAVEFORMATEX &f)
{
    if (f.wFormatTag != WAVE_FORMAT_ADPCM || f.wBitsPerSample != 4 || (f.nChannels != 1 && f.nChannels != 2)
        || f.nSamplesPerSec == 0 || f.cbSize < 4)
        return false;
    const int coefs = acmformat::ExtraWord(f, 1);
    // At least one pair is required, since the decoder limits predictor numbers to the last pair.
    // The pairs must also fit the extra data after the two leading words, so seven pairs need 32
    // bytes.
    if (coefs < 1 || 4 + 4 * coefs > f.cbSize || f.nBlockAlign <= 7 * f.nChannels)
        return false;
    const int spb = acmformat::ExtraWord(f, 0);
    return spb >= 2 && spb <= msAdpcmMaxSamplesPerBlock(f.nBlockAlign, f.nChannels);
}

std::vector<TCoef> coefficients(const WAVEFORMATEX &f)
{
    std::vector<TCoef> out(acmformat::ExtraWord(f, 1));
    // The casts restore the sign of the stored words: 0xFF00 becomes -256. Pairs begin at word 2,
    // after the samples per block and the pair count.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {int16_t(acmformat::ExtraWord(f, 2 + 2 * int(i))), int16_t(acmformat::ExtraWord(f, 3 + 2 * int(i)))};
    return out;
}

class TMsAdpcmDecode : public TCompressionBlockCodec {
public:
    explicit TMsAdpcmDecode(const WAVEFORMATEX &f)
        : TCompressionBlockCodec(f.nBlockAlign, acmformat::ExtraWord(f, 0) * f.nChannels * 2), FChannels(f.nChannels),
          FSamples(acmformat::ExtraWord(f, 0)), FCoefs(coefficients(f))
    {
    }

private:
    void ConvertBlock(const uint8_t *In, uint8_t *Out) override
    {
        const int ch = FChannels;
        for (int c = 0; c < ch; ++c) {
            TMsAdpcmChannelState &s = FState[c];
            // Header fields are grouped by kind, not by channel. In stereo the predictor numbers
            // are at bytes 0 and 1, the steps at 2, the newer samples at 6, the older ones at 10
            // and the codes at 14. A predictor number beyond the list takes the last pair.
            s.Coef = FCoefs[std::min<size_t>(In[c], FCoefs.size() - 1)];
            s.Delta = acmformat::Get16(In + ch + 2 * c);
            s.Sample1 = acmformat::Get16(In + 3 * ch + 2 * c);
            s.Sample2 = acmformat::Get16(In + 5 * ch + 2 * c);
            // Sample2 is the older of the two, so it is output first although the header stores it
            // last.
            acmformat::Put16(Out + 2 * c, s.Sample2);
            acmformat::Put16(Out + 2 * (ch + c), s.Sample1);
        }
        const uint8_t *data = In + 7 * ch;
        int k = 0;
        for (int n = 2; n < FSamples; ++n) {
            // The code counter runs on across channels, so in stereo a byte holds the left code in
            // its high nibble and the right one in its low nibble.
            for (int c = 0; c < ch; ++c, ++k) {
                const uint8_t byte = data[k / 2];
                const int code = (k & 1) ? byte & 0x0F : byte >> 4;
                acmformat::Put16(Out + 2 * (n * ch + c), FState[c].Step(code));
            }
        }
    }

    int FChannels;
    int FSamples;
    std::vector<TCoef> FCoefs;
    TMsAdpcmChannelState FState[2];
};

class TMsAdpcmEncode : public TCompressionBlockCodec {
public:
    explicit TMsAdpcmEncode(const WAVEFORMATEX &f)
        : TCompressionBlockCodec(acmformat::ExtraWord(f, 0) * f.nChannels * 2, f.nBlockAlign), FChannels(f.nChannels),
          FSamples(acmformat::ExtraWord(f, 0)), FCoefs(coefficients(f)), FSamplesIn(FSamples)
    {
    }

private:
    // Codes one channel of a block with a predictor and a first step; the
    // squared error of the result, codes into Codes when given.
    int64_t Trial(const int *x, TCoef Coef, int Delta, uint8_t *Codes) const
    {
        // A local state lets each trial start from the same point, so the candidates can be
        // compared and the winning one repeated exactly.
        TMsAdpcmChannelState s;
        s.Coef = Coef;
        s.Delta = Delta;
        s.Sample2 = x[0];
        s.Sample1 = x[1];
        int64_t err = 0;
        for (int n = 2; n < FSamples; ++n) {
            const int code = s.Encode(x[n]);
            if (Codes)
                Codes[n] = uint8_t(code);
            // Encode has just put the rebuilt sample into Sample1, so this is the coding error.
            // Its square can exceed 32 bits, hence the 64-bit sum.
            const int64_t d = x[n] - s.Sample1;
            err += d * d;
        }
        return err;
    }

    // Works channel by channel: it picks a first step, tries the predictors without storing codes,
    // then runs the best again to keep them. Nothing carries over between blocks, so each is coded
    // on its own.
    void ConvertBlock(const uint8_t *In, uint8_t *Out) override
    {
        const int ch = FChannels;
        std::fill(Out, Out + DestUnit(), uint8_t(0));
        uint8_t *data = Out + 7 * ch;
        std::vector<uint8_t> codes(FSamples);
        for (int c = 0; c < ch; ++c) {
            for (int n = 0; n < FSamples; ++n)
                FSamplesIn[n] = acmformat::Get16(In + 2 * (n * ch + c));
            // The first step from the size of the opening differences.
            int spread = 0;
            for (int n = 1; n < std::min(FSamples, 9); ++n)
                spread += std::abs(FSamplesIn[n] - FSamplesIn[n - 1]);
            // Half the mean of the first eight differences, and at least 16. Differences of 80 sum
            // to 640 and give 40. Even eight differences of 65535 give 32767, which still fits the
            // signed 16-bit header field.
            const int delta = std::max(16, spread / 8 / 2);
            size_t best = 0;
            int64_t bestErr = INT64_MAX;
            // At most the first seven pairs of the format are tried. On equal error the earlier
            // pair stays, because the comparison is strict.
            for (size_t p = 0; p < FCoefs.size() && p < 7; ++p) {
                const int64_t e = Trial(FSamplesIn.data(), FCoefs[p], delta, nullptr);
                if (e < bestErr) {
                    bestErr = e;
                    best = p;
                }
            }
            Trial(FSamplesIn.data(), FCoefs[best], delta, codes.data());
            Out[c] = uint8_t(best);
            acmformat::Put16(Out + ch + 2 * c, delta);
            acmformat::Put16(Out + 3 * ch + 2 * c, FSamplesIn[1]);
            acmformat::Put16(Out + 5 * ch + 2 * c, FSamplesIn[0]);
            for (int n = 2; n < FSamples; ++n) {
                // The position of this code in the interleaved stream, matching the running
                // counter of the decoder. Channels are written one after the other, so two of them
                // may share a byte, which is why nibbles are merged into the cleared block.
                const int k = (n - 2) * ch + c;
                data[k / 2] |= uint8_t((k & 1) ? codes[n] : codes[n] << 4);
            }
        }
    }

    int FChannels;
    // Must stay declared before FSamplesIn, whose size is taken from it, as members are
    // initialized in the order of declaration.
    int FSamples;
    std::vector<TCoef> FCoefs;
    // Holds one channel of the current block as scratch space, so two threads must not convert
    // with the same codec at once.
    std::vector<int> FSamplesIn;
};

class TMsAdpcmDriver : public TCompressionDriver {
public:
    void Describe(COMPRESSIONDRIVERDETAILS &Details) const override
    {
        acmformat::Describe(Details, COMPRESSION_MID_OWN, 3, COMPRESSIONDRIVERDETAILS_SUPPORTF_CODEC, "MS ADPCM", "MS ADPCM CODEC",
                            "Compresses 16-bit PCM into 4-bit MS ADPCM blocks.");
    }

    std::vector<TCompressionFormatTag> Tags() const override { return {{WAVE_FORMAT_ADPCM, "MS ADPCM"}}; }

    std::vector<TWaveFormatRecord> Formats(uint16_t Tag) const override
    {
        if (Tag != WAVE_FORMAT_ADPCM)
            return {};
        // The pair count as a 16-bit word, low byte first, followed by the pairs in the same byte
        // order: -256 becomes 0x00, 0xFF. This is the layout that coefficients reads back from
        // word 1 on.
        std::vector<uint8_t> coefficients = {7, 0};
        for (const auto &c : StandardCoefficients)
            for (int16_t v : c) {
                coefficients.push_back(uint8_t(v));
                coefficients.push_back(uint8_t(uint16_t(v) >> 8));
            }
        return acmformat::AdpcmFormats(Tag, msAdpcmMaxSamplesPerBlock, coefficients);
    }

    bool Knows(const WAVEFORMATEX &Format) const override { return isMsAdpcm(Format); }

    std::unique_ptr<TCompressionCodec> Open(const WAVEFORMATEX &Source, const WAVEFORMATEX &Dest) const override
    {
        return acmformat::OpenAdpcm<TMsAdpcmDecode, TMsAdpcmEncode>(Source, Dest, isMsAdpcm, msAdpcmMaxSamplesPerBlock);
    }
};

} // namespace

std::unique_ptr<TCompressionDriver> MakeMsAdpcmDriver()
{
    return std::make_unique<TMsAdpcmDriver>();
}
