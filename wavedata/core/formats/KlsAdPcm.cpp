/*
 * Codes 16-bit samples as 4-bit differences from a running prediction, with a step size that
 * adapts to the signal, and decodes them again. The encoder moves its TAdPcmState exactly as the
 * decoder will, so both hold the same prediction after each code and rounding errors do not pile
 * up. Each block stores its starting index and first sample, while the index an encoder returns
 * can seed the next block.
 */
#include "wavedata/core/formats/KlsAdPcm.h"

#include <algorithm>
#include <cmath>

namespace {

struct TStepTable {
    int Step[128];
    TStepTable()
    {
        // The ends are 0 + 1 = 1 and 127 + 8064 = 8191; no step is 0, so the encoder can divide by
        // it.
        for (int i = 0; i < 128; ++i)
            Step[i] = static_cast<int>(std::nearbyint(i + std::pow(8064.0L, i / 127.0L)));
    }
};

const TStepTable &Steps()
{
    static const TStepTable table;
    return table;
}

// Indexed by magnitude: small differences (0 to 2) shrink the step, larger ones grow it, the
// largest fastest.
const int Adjustment[8] = {-3, -2, -1, 1, 2, 3, 5, 8};

int ClampSample(int V)
{
    return std::clamp(V, -32768, 32767);
}

int16_t ReadInt16(const uint8_t *P)
{
    return static_cast<int16_t>(P[0] | P[1] << 8);
}

void WriteInt16(uint8_t *P, int16_t V)
{
    P[0] = static_cast<uint8_t>(V);
    // Made unsigned before the shift so that a negative sample gives its plain high byte.
    P[1] = static_cast<uint8_t>(static_cast<uint16_t>(V) >> 8);
}

} // namespace

int64_t AdPcmDataSize(int64_t NumSamples, bool Stereo)
{
    const int64_t perBlock = Stereo ? AdPcmStereoBlockFrames : AdPcmMonoBlockFrames;
    // Rounds up to whole blocks: 2042 mono samples take 1024 bytes, 2043 take 2048, and 0 or fewer
    // take none.
    return (std::max<int64_t>(NumSamples, 0) + perBlock - 1) / perBlock * AdPcmBlockBytes;
}

int AdPcmStep(int Index)
{
    return Steps().Step[std::clamp(Index, 0, 127)];
}

int AdPcmEncodeSample(TAdPcmState &State, int Sample)
{
    // State.Index must lie in 0..127, as it is not checked here.
    const int step = Steps().Step[State.Index];
    int d = Sample - State.Predicted;
    int sign = 0;
    if (d < 0) {
        sign = 8;
        d = -d;
    }
    const int m = std::min(d / step, 7);
    // Adds half a step to the magnitude, in integers. From index 0 and prediction 0, sample 100
    // has step 1 and m = 7, so delta is 75 / 10 = 7, the prediction becomes 7 and the index 8.
    const int delta = step * (10 * m + 5) / 10;
    State.Predicted = ClampSample(sign ? State.Predicted - delta : State.Predicted + delta);
    State.Index = std::clamp(State.Index + Adjustment[m], 0, 127);
    return sign | m;
}

int AdPcmDecodeSample(TAdPcmState &State, int Code)
{
    const int m = Code & 7;
    // The step must be read before the index moves, as in the encoder.
    const int step = Steps().Step[State.Index];
    State.Index = std::clamp(State.Index + Adjustment[m], 0, 127);
    const int delta = step * (10 * m + 5) / 10;
    State.Predicted = ClampSample(Code & 8 ? State.Predicted - delta : State.Predicted + delta);
    return State.Predicted;
}

int AdPcmEncodeMonoBlock(const int16_t *Samples, uint8_t *Block)
{
    TAdPcmState state;
    // The caller sets byte 0 before the call; it is read here and not written.
    state.Index = std::min<int>(Block[0], 127);
    state.Predicted = Samples[0];
    WriteInt16(Block + 1, Samples[0]);
    for (int k = 0; k < 1020; ++k) {
        const int low = AdPcmEncodeSample(state, Samples[2 * k + 1]);
        const int high = AdPcmEncodeSample(state, Samples[2 * k + 2]);
        Block[3 + k] = static_cast<uint8_t>(low | high << 4);
    }
    // 1 stored sample and 2040 paired codes leave one over, so the high nibble of the last byte
    // stays 0.
    Block[1023] = static_cast<uint8_t>(AdPcmEncodeSample(state, Samples[2041]));
    return state.Index;
}

bool AdPcmDecodeMonoBlock(const uint8_t *Block, int16_t *Samples)
{
    // Checked before anything is written, so Samples is untouched on failure.
    if (Block[0] > 127)
        return false;
    TAdPcmState state;
    state.Index = Block[0];
    state.Predicted = ReadInt16(Block + 1);
    Samples[0] = static_cast<int16_t>(state.Predicted);
    for (int k = 0; k < 1020; ++k) {
        Samples[2 * k + 1] = static_cast<int16_t>(AdPcmDecodeSample(state, Block[3 + k] & 15));
        Samples[2 * k + 2] = static_cast<int16_t>(AdPcmDecodeSample(state, Block[3 + k] >> 4));
    }
    Samples[2041] = static_cast<int16_t>(AdPcmDecodeSample(state, Block[1023] & 15));
    return true;
}

TAdPcmIndices AdPcmEncodeStereoBlock(const int16_t *Frames, uint8_t *Block)
{
    TAdPcmState left, right;
    left.Index = std::min<int>(Block[0], 127);
    right.Index = std::min<int>(Block[1], 127);
    left.Predicted = Frames[0];
    right.Predicted = Frames[1];
    WriteInt16(Block + 2, Frames[0]);
    WriteInt16(Block + 4, Frames[1]);
    // The 1018 code bytes fill the block exactly, from byte 6 to byte 1023.
    for (int k = 0; k < AdPcmStereoBlockFrames - 1; ++k) {
        const int l = AdPcmEncodeSample(left, Frames[2 * (k + 1)]);
        const int r = AdPcmEncodeSample(right, Frames[2 * (k + 1) + 1]);
        Block[6 + k] = static_cast<uint8_t>(l | r << 4);
    }
    return TAdPcmIndices{left.Index, right.Index};
}

bool AdPcmDecodeStereoBlock(const uint8_t *Block, int16_t *Frames)
{
    if (Block[0] > 127 || Block[1] > 127)
        return false;
    // Each channel has its own state; they share only the bytes of the block.
    TAdPcmState left, right;
    left.Index = Block[0];
    right.Index = Block[1];
    left.Predicted = ReadInt16(Block + 2);
    right.Predicted = ReadInt16(Block + 4);
    Frames[0] = static_cast<int16_t>(left.Predicted);
    Frames[1] = static_cast<int16_t>(right.Predicted);
    for (int k = 0; k < AdPcmStereoBlockFrames - 1; ++k) {
        Frames[2 * (k + 1)] = static_cast<int16_t>(AdPcmDecodeSample(left, Block[6 + k] & 15));
        Frames[2 * (k + 1) + 1] = static_cast<int16_t>(AdPcmDecodeSample(right, Block[6 + k] >> 4));
    }
    return true;
}
