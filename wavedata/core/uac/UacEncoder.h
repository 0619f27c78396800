#pragma once
// UAC encoding: the psychoacoustic allocation of resolutions to sub-bands,
// the step encoder and the frame encoder with its constant-rate padding.

#include "wavedata/core/uac/UacDecoder.h"

#include <cstdint>
#include <functional>

// Sub-bands (1..32) that the bandwidth for a bit rate spans; mono bit rates
// count double.
int UacSubBandCount(int SampleRate, int Kbps, bool Stereo);

// Chooses each sub-band's resolution per step: a weighting by frequency,
// masking by louder neighbours and a bit budget.
class TUacPsycho : public TUacDecoder {
public:
    // Bit budget per channel step.
    int BitRate() const { return FBudget; }
    void SetBitRate(int Bits) { FBudget = Bits; }
    bool VBR() const { return FVBR; }
    void SetVBR(bool Value) { FVBR = Value; }

    // Total bits of the step as now allocated.
    int TotalBits() const { return FTotal; }
    float BandLevel(int I) const { return FLevel[I]; }

protected:
    // Analyses the coded sub-bands at resolution 6 and sums their bits.
    void AnalyseBands();
    // Lowers the resolutions until the step fits the budget (constant rate)
    // or follows the targets (VBR).
    void Allocate();

private:
    bool Lower(int I, int R, bool AllowZero);
    bool WithinBudget() const { return FTotal <= FBudget; }

    float FLevel[UacSubBandCountMax] = {};
    float FTarget[UacSubBandCountMax] = {};
    float FReference = 0.0f;
    int FTotal = 0;
    bool FVBR = false;
    int FBudget = 2000;
};

class TUacEncoder : public TUacPsycho {
public:
    TUacEncoder();

    bool FullRate() const { return FFullRate; }
    void SetFullRate(bool Value) { FFullRate = Value; }

    // Encodes the spectrum as one step into Stream.
    void CodeStep(TUacBitStream &Stream) override;

private:
    bool FFullRate = false;
};

class TUacFrameEncoder {
public:
    // AllowStereo is fixed for the encoder's life.
    explicit TUacFrameEncoder(bool AllowStereo);

    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value);
    bool Stereo() const { return FStereo; }
    // Ignored unless stereo is allowed.
    void SetStereo(bool Value);
    // The bit rate in force: the one asked for, rounded down to a multiple of
    // 16 and held to 16..512, and lowered further where a frame at that rate
    // would not fit its 16-bit length at this sample rate and step count.
    int kbps() const { return FKbps; }
    void SetKbps(int Value);
    bool FullRate() const { return FFullRate; }
    void SetFullRate(bool Value);
    bool VBR() const { return FVBR; }
    void SetVBR(bool Value);
    int NumSubBands() const { return FEncoder.NumSubBands(); }
    void SetNumSubBands(int Value);
    // Rounded down to an even number, held to 2..16.
    int StepsPerFrame() const { return FStepsPerFrame; }
    void SetStepsPerFrame(int Value);

    // Called per channel step with the coefficients about to be coded.
    std::function<void(TUacFrameEncoder *Sender, const float *Spectrum)> OnStepSpectrum[2];

    // Clears the totals and the transforms' history.
    void Reset();
    // Encodes StepsPerFrame·1952 samples of Frames (frames interleaved when
    // stereo) into Output, which holds at least UacMaxFrameBytes bytes.
    // Returns the frame's length in bytes.
    int EncodeFrame(const float *Frames, uint8_t *Output);

    // Bits per frame and the first step's budget.
    int FrameBudget() const { return FFrameBudget; }
    int StepBudget() const { return FEncoder.BitRate(); }
    int64_t TotalFrames() const { return FTotalFrames; }
    int64_t TotalBits() const { return FTotalBits; }
    // Frames one UAC frame holds at the current settings.
    int FramesPerFrame() const { return FStepsPerFrame * (FStereo ? UacStepSamples / 2 : UacStepSamples); }

private:
    void Recompute();

    bool FAllowStereo;
    int FFrequency = 44100;
    bool FStereo = false;
    int FRequestedKbps = 256;
    int FKbps = 256;
    bool FFullRate = false;
    bool FVBR = false;
    int FStepsPerFrame = 16;
    int FFrameBudget = 0;
    int64_t FTotalFrames = 0;
    int64_t FTotalBits = 0;
    TUacTransform FTransforms[2];
    TUacEncoder FEncoder;
    std::vector<uint32_t> FWords;
    TUacBitStream FStream;
};
