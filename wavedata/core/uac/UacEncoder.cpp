/*
 * Encodes blocks of samples into UAC frames by fitting sub-band resolutions to a bit budget. The
 * frame encoder transforms a channel step, hands its coefficients and budget to the step encoder,
 * and that one analyses the bands, lowers resolutions and writes the result. Setters go through
 * Recompute, which derives the rate and budgets and clears the running totals. Those totals tie
 * frames together at constant rate, as padding is worked out from the whole run since they were
 * last cleared.
 */
#include "wavedata/core/uac/UacEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct TBandwidth {
    int Kbps;
    int Hz;
};
// Ascending by rate, which the downward search in UacSubBandCount relies on to find the highest
// row not above the rate.
const TBandwidth Bandwidths[17] = {{16, 4000},   {32, 5000},   {48, 6000},   {56, 7000},   {64, 8000},
                                   {80, 10000},  {96, 12000},  {112, 14000}, {128, 15000}, {144, 16000},
                                   {160, 17000}, {192, 18000}, {208, 19000}, {224, 20000}, {256, 21000},
                                   {272, 22000}, {288, 23000}};

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int RoundToInt(double X)
{
    return static_cast<int>(std::nearbyint(X));
}

// Level weighting by frequency: a lift toward 3 kHz, falling off above.
float Weight(float F)
{
    // The pieces meet at their ends: 0 at 1000 Hz, 6 at 3000 Hz, -10 at 12000 Hz and -60 at 22050
    // Hz.
    if (F < 1000.0f)
        return 0.0f;
    if (F < 3000.0f)
        return (F - 1000.0f) * 6.0f / 2000.0f;
    if (F < 12000.0f)
        return 6.0f - (F - 3000.0f) * 16.0f / 9000.0f;
    return -10.0f - (F - 12000.0f) * 50.0f / 10050.0f;
}

} // namespace

int UacSubBandCount(int SampleRate, int Kbps, bool Stereo)
{
    // At 44100 Hz, stereo 128 and mono 64 both look up 128: 15000 / 22050 · 32 = 21.8, so 22
    // bands. A rate below the first row uses the first row.
    const int k = Stereo ? Kbps : 2 * Kbps;
    int row = 0;
    for (int i = 16; i >= 0; --i) {
        if (Bandwidths[i].Kbps <= k) {
            row = i;
            break;
        }
    }
    const int half = std::max(1, SampleRate / 2);
    return std::clamp(RoundToInt(static_cast<double>(Bandwidths[row].Hz) / half * 32.0), 1, 32);
}

// ---- TUacPsycho -------------------------------------------------------------

void TUacPsycho::AnalyseBands()
{
    FReference = 0.0f;
    FTotal = 4;
    for (int i = 0; i < FNumSubBands; ++i) {
        TUacSubBand &band = FSubBands[i];
        band.Analyse();
        FTarget[i] = 6.0f;
        // The band's centre frequency; at 44100 Hz band 0 lies at about 345 Hz.
        const float f = (FSampleRate / 2.0f) * (i + 0.5f) / 32.0f;
        // The peak level is on the 0..127 scale of maxAM. The floor at 0 is what Allocate later
        // recognises as a silent band.
        FLevel[i] = std::max(0.0f, static_cast<float>(band.maxAM()) + Weight(f));
        // The reference is the highest level among bands centred between 2 and 12 kHz, and stays 0
        // if there is none.
        if (f > 2000.0f && f < 12000.0f && FLevel[i] > FReference)
            FReference = FLevel[i];
        FTotal += band.CodedBits();
    }
}

// Resolutions go down here, never up: a request at or above the present one changes nothing.
// FTotal is adjusted by the difference, so WithinBudget is current after every call.
bool TUacPsycho::Lower(int I, int R, bool AllowZero)
{
    // Without AllowZero the request stops at 1, yet the band can still end at 0 when all its
    // values quantise to 0.
    if (R < 1 && !AllowZero)
        R = 1;
    TUacSubBand &band = FSubBands[I];
    if (R >= band.Resolution())
        return false;
    const int before = band.CodedBits();
    band.SetResolution(R);
    FTotal += band.CodedBits() - before;
    return band.CodedBits() < before;
}

// The stages run from mild to severe. Constant rate stops at the first point where the step fits;
// VBR ignores the budget and goes through to the targets, ending at the lower of the level-based
// and target-based resolution. AnalyseBands must have run for the same spectrum, as it supplies
// levels, targets and the total.
void TUacPsycho::Allocate()
{
    const int n = FNumSubBands;
    const bool cbr = !FVBR;

    // By level, from the top band down.
    for (int i = n - 1; i >= 0; --i) {
        const float level = FLevel[i];
        const int r = level >= 60 ? 6 : level >= 50 ? 5 : level >= 40 ? 4 : level >= 30 ? 3 : level >= 20 ? 2 : 1;
        Lower(i, r, false);
        if (cbr && WithinBudget())
            return;
    }
    if (cbr && WithinBudget())
        return;

    // Masking by louder neighbours.
    float mask[UacSubBandCountMax] = {};
    // Bands 0 and 1 are never masked. A band at level 50 beside one at 74 gets 24 / 6 = 4, which
    // takes its target from 6 to 2.
    for (int i = 2; i < n; ++i) {
        const float up = std::max(0.0f, FLevel[i - 1] - FLevel[i]);
        const float down = i + 1 < n ? std::max(0.0f, FLevel[i + 1] - FLevel[i]) : 0.0f;
        const float m = std::max(up, down);
        mask[i] = m >= 6.0f ? m / 6.0f : 0.0f;
    }
    // The added 100 has no effect on the outcome, since both branches below subtract the highest
    // or lowest target again.
    for (int i = 0; i < n; ++i)
        FTarget[i] = std::max(FTarget[i] - mask[i], 1.0f) + 100.0f;
    // Bands far below the reference need less.
    for (int i = 0; i < n; ++i)
        FTarget[i] -= std::max((FReference - FLevel[i]) / 6.0f, 0.0f);

    // Silent bands go.
    for (int i = n - 1; i >= 0; --i) {
        if (FSubBands[i].Resolution() >= 1 && FLevel[i] <= 0.0f) {
            Lower(i, 0, true);
            if (cbr && WithinBudget())
                return;
        }
    }

    if (!cbr) {
        float top = 0.0f;
        for (int i = 0; i < n; ++i)
            top = std::max(top, FTarget[i]);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            // The highest target becomes 6; the second shift then centres the targets on 3. With a
            // mean of 4, a target of 6 ends at 5.
            FTarget[i] = FTarget[i] - top + 6.0f;
            sum += std::max(FTarget[i], 1.0f);
        }
        const float mean = sum / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            FTarget[i] = FTarget[i] - mean + 3.0f;
            // The lowest bands keep a higher minimum: 3 for bands 0 and 1, 2 for bands 2 to 4.
            const float floor = i < 2 ? 3.0f : i < 5 ? 2.0f : 1.0f;
            FTarget[i] = std::max(FTarget[i], floor);
            Lower(i, RoundToInt(FTarget[i]), false);
        }
        return;
    }

    float low = FTarget[0];
    for (int i = 1; i < n; ++i)
        low = std::min(low, FTarget[i]);
    // The lowest target becomes 6 and the rest lie above it, so the bands with high targets hold
    // resolution 6 longest. A target of 6 first drops at b = 2/3 (5.33 rounds to 5), a target of 9
    // at b = 3 2/3.
    for (int i = 0; i < n; ++i)
        FTarget[i] = FTarget[i] - low + 6.0f;
    // The limit on b ends the loop when the minimum resolutions alone exceed the budget, as no
    // further pass could then lower anything.
    float b = 0.0f;
    while (b < 100.0f && !WithinBudget()) {
        b += 1.0f / 3.0f;
        for (int i = n - 1; i >= 0 && !WithinBudget(); --i) {
            int r = RoundToInt(FTarget[i] - b);
            if (i == 0)
                r = std::max(r, 2);
            Lower(i, r, false);
        }
    }
    // Still over: drop the quietest coded band, as long as there is one.
    while (!WithinBudget()) {
        int quietest = -1;
        for (int i = 0; i < n; ++i) {
            if (FSubBands[i].Resolution() > 0 && (quietest < 0 || FLevel[i] < FLevel[quietest]))
                quietest = i;
        }
        // Every pass sets one band to 0, so the loop ends by fitting or by running out of coded
        // bands.
        if (quietest < 0)
            break;
        Lower(quietest, 0, true);
    }
}

// ---- TUacEncoder ------------------------------------------------------------

TUacEncoder::TUacEncoder()
{
    SetNumSubBands(30);
}

void TUacEncoder::CodeStep(TUacBitStream &Stream)
{
    AnalyseBands();
    // At full rate the resolutions stay as analysed: 6, or 0 for a band that quantised to nothing.
    if (!FFullRate)
        Allocate();
    // Trailing bands of resolution 0 are left out. If no band is coded, top stays 0 and band 0 is
    // still written, because the field holds the count minus one.
    int top = 0;
    for (int i = 0; i < FNumSubBands; ++i) {
        if (FSubBands[i].Resolution() != 0)
            top = i;
    }
    Stream.WriteBits(static_cast<uint32_t>(top), 5);
    for (int i = 0; i <= top; ++i)
        FSubBands[i].Write(Stream);
}

// ---- TUacFrameEncoder -------------------------------------------------------

TUacFrameEncoder::TUacFrameEncoder(bool AllowStereo)
    : FAllowStereo(AllowStereo), FWords((UacMaxFrameBytes + 3) / 4 + 1, 0)
{
    FTransforms[1].Channel = 1;
    FStream.SetBuffer(FWords.data(), FWords.size());
    FEncoder.SetSampleRate(FFrequency);
    Recompute();
}

void TUacFrameEncoder::SetFrequency(int Value)
{
    FFrequency = std::max(1, Value);
    FEncoder.SetSampleRate(FFrequency);
    Recompute();
}

void TUacFrameEncoder::SetStereo(bool Value)
{
    if (FAllowStereo)
        FStereo = Value;
    Recompute();
}

void TUacFrameEncoder::SetKbps(int Value)
{
    FRequestedKbps = Value;
    Recompute();
}

// The modes and the band count act only when they change: setting one to its
// value leaves the constant-rate totals of the file running.
void TUacFrameEncoder::SetFullRate(bool Value)
{
    if (Value == FFullRate)
        return;
    FFullRate = Value;
    FEncoder.SetFullRate(Value);
    Recompute();
}

void TUacFrameEncoder::SetVBR(bool Value)
{
    if (Value == FVBR)
        return;
    FVBR = Value;
    FEncoder.SetVBR(Value);
    Recompute();
}

void TUacFrameEncoder::SetNumSubBands(int Value)
{
    // Compared after clamping, as the stored count is clamped: asking for 40 while at 32 changes
    // nothing.
    if (std::clamp(Value, 1, UacSubBandCountMax) == FEncoder.NumSubBands())
        return;
    FEncoder.SetNumSubBands(Value);
    Recompute();
}

void TUacFrameEncoder::SetStepsPerFrame(int Value)
{
    // Integer division drops the odd step: 7 becomes 6, and 1 becomes 0 and then 2.
    Value = Value / 2 * 2;
    FStepsPerFrame = Value <= 0 ? 2 : std::min(Value, 16);
    Recompute();
}

// The frame budget follows the bit rate; every setting that acts clears the
// totals.
// A frame's length field counts at most 65,535 bytes, and the constant-rate
// padding fills a frame up to the bit rate, so the rate is held to what
// such a frame can carry for the frames it spans.
void TUacFrameEncoder::Recompute()
{
    int kbps = std::clamp(FRequestedKbps / 16 * 16, 16, 512);
    const double framesPerFrame = FramesPerFrame();
    const double maxBits = (UacMaxFrameBytes - 2) * 8.0;
    // For mono at 8000 Hz with 16 steps (31232 frames) this gives 134, rounded down to 128, so a
    // request for 512 ends at 128.
    const int fitting = static_cast<int>(maxBits * FFrequency / (1000.0 * framesPerFrame)) / 16 * 16;
    FKbps = std::max(16, std::min(kbps, fitting));
    // The 64 bits taken off are the magic, length and flags written ahead of the steps.
    FFrameBudget = RoundToInt(FKbps * 1000.0 * framesPerFrame / FFrequency) - 64;
    FEncoder.SetBitRate(RoundToInt(static_cast<double>(FFrameBudget) / FStepsPerFrame));
    // The padding target applies the present rate to all frames counted, so totals from other
    // settings would distort it.
    FTotalFrames = 0;
    FTotalBits = 0;
}

void TUacFrameEncoder::Reset()
{
    FTotalFrames = 0;
    FTotalBits = 0;
    FTransforms[0].Reset();
    FTransforms[1].Reset();
}

int TUacFrameEncoder::EncodeFrame(const float *Frames, uint8_t *Output)
{
    const int channels = FStereo ? 2 : 1;
    FStream.SetBuffer(FWords.data(), FWords.size());
    for (const char c : {'U', 'A', 'C', '1'})
        FStream.WriteBits(static_cast<uint8_t>(c), 8);
    // A placeholder; the length is known after padding and is written over it at the end.
    FStream.WriteBits(0, 16);
    // The inverse of the parsing in DecodeFrame: 16 steps give code 7, and 256 kbps gives code 15.
    const uint32_t flags = static_cast<uint32_t>(FStepsPerFrame / 2 - 1) |
                           static_cast<uint32_t>(FKbps / 16 - 1) << 3 | (FVBR ? 1u : 0u) << 8 |
                           (FFullRate ? 1u : 0u) << 9 | (FStereo ? 1u : 0u) << 10 |
                           static_cast<uint32_t>(UacCodeOfRate(FFrequency)) << 11;
    FStream.WriteBits(flags, 16);

    int remaining = FFrameBudget;
    int stepsLeft = FStepsPerFrame;
    int frames = 0;
    for (int step = 0; step < FStepsPerFrame; ++step) {
        const int channel = FStereo && (step & 1) ? 1 : 0;
        TUacTransform &transform = FTransforms[channel];
        transform.Stereo = FStereo;
        transform.Analyse(Frames + static_cast<size_t>(frames) * channels);
        // What one step leaves unused is shared among the later ones: with 1000 bits for 4 steps
        // the first gets 250, and if it takes 200 the next gets 800 / 3 = 267.
        if (!FVBR)
            FEncoder.SetBitRate(RoundToInt(static_cast<double>(remaining) / stepsLeft));
        FEncoder.SetSpectrum(transform.Work());
        if (OnStepSpectrum[channel])
            OnStepSpectrum[channel](this, transform.Work());
        const uint32_t before = FStream.Position();
        FEncoder.CodeStep(FStream);
        if (!FVBR) {
            --stepsLeft;
            remaining -= static_cast<int>(FStream.Position() - before);
        }
        if (channel == channels - 1)
            frames += UacStepSamples;
    }
    FStream.ByteAlign();

    size_t bytes = FStream.Position() / 8;
    FTotalFrames += frames;
    FTotalBits += static_cast<int64_t>(bytes) * 8;
    // Working from running totals keeps rounding from adding up. If 181301 bits are due and 160000
    // written, 2662 bytes are added and the 5 bits left over carry into the next frame. A frame
    // over the rate makes the difference negative, so later frames pad less.
    if (!FVBR && !FFullRate) {
        // Pad with zero bytes up to the bit rate, within the length field.
        const int64_t target = static_cast<int64_t>(
            std::nearbyint(static_cast<double>(FTotalFrames) / FFrequency * FKbps * 1000.0));
        int64_t missing = (target - FTotalBits) / 8;
        missing = std::min<int64_t>(missing, static_cast<int64_t>(UacMaxFrameBytes) - static_cast<int64_t>(bytes));
        if (missing > 0) {
            // The buffer is reused between frames, so bytes beyond the stream can hold an earlier
            // frame's data.
            std::memset(reinterpret_cast<uint8_t *>(FWords.data()) + bytes, 0, static_cast<size_t>(missing));
            bytes += static_cast<size_t>(missing);
            FTotalBits += missing * 8;
        }
    }
    // Bit 32 follows the four magic bytes; the length leaves out those and its own two.
    FStream.SeekBit(32);
    FStream.WriteBits(static_cast<uint32_t>(bytes - 6), 16);
    std::memcpy(Output, FWords.data(), bytes);
    return static_cast<int>(bytes);
}
