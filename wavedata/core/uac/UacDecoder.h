#pragma once
// UAC decoding: the step decoder over 32 sub-bands and the frame decoder.
//
// Frame: "UAC1", a 16-bit length L of what follows (the frame takes 6 + L
// bytes), 16-bit flags, then the channel steps as a bit stream. Flags: bits
// 0-2 step code s (2s + 2 steps per frame), bits 3-7 rate code b (16·(b + 1)
// kbps), bit 8 VBR, bit 9 full rate, bit 10 stereo, bits 11-13 sample-rate
// code (8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000). A step is 5
// bits N - 1, then sub-bands 0 .. N-1; stereo steps alternate left, right.

#include "wavedata/core/uac/UacBitStream.h"
#include "wavedata/core/uac/UacSubBand.h"
#include "wavedata/core/uac/UacTransform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr int UacSubBandCountMax = 32;
// The largest frame: 6 bytes of magic and length, then up to 65,535 bytes.
constexpr int UacMaxFrameBytes = 6 + 65535;

// Sample rate of rate code 0..7.
int UacRateOfCode(int Code);
// Rate code of a sample rate; rates without a code give 0.
int UacCodeOfRate(int Rate);

class TUacDecoder {
public:
    TUacDecoder();
    virtual ~TUacDecoder();
    TUacDecoder(const TUacDecoder &) = delete;
    TUacDecoder &operator=(const TUacDecoder &) = delete;

    virtual void SetSampleRate(int Rate) { FSampleRate = Rate; }
    virtual void SetNumSubBands(int N);
    // Decodes one step from Stream into the spectrum; the encoder overrides
    // it to encode.
    virtual void CodeStep(TUacBitStream &Stream);

    int SampleRate() const { return FSampleRate; }
    int NumSubBands() const { return FNumSubBands; }
    // Sub-band i works on Block + 64·i (2048 values in all).
    void SetSpectrum(float *Block);
    float *Spectrum() const { return FSpectrum; }
    TUacSubBand &SubBand(int I) { return FSubBands[I]; }
    const TUacSubBand &SubBand(int I) const { return FSubBands[I]; }
    // The sub-bands the last decoded step carried (0 before the first).
    int StepSubBands() const { return FStepSubBands; }

protected:
    int FSampleRate = 44100;
    int FNumSubBands = 30;
    int FStepSubBands = 0;
    TUacSubBand FSubBands[UacSubBandCountMax];
    float *FSpectrum = nullptr;
};

class TUacFrameDecoder {
public:
    TUacFrameDecoder();

    // Called per decoded channel step with the step's 2048 coefficients.
    std::function<void(TUacFrameDecoder *Sender, const float *Spectrum)> OnStepSpectrum[2];

    // Resets both channels' transforms.
    void Reset();
    // Decodes the frame of Bytes bytes at Frame into Output (stereo
    // interleaved), which holds Capacity floats. Returns the frames written;
    // 0 for a wrong magic, a frame that would not fit Output, or a bit stream
    // that runs past the frame's end.
    int DecodeFrame(const uint8_t *Frame, size_t Bytes, float *Output, size_t Capacity);

    // The step decoder, as it stands after the step just decoded.
    const TUacDecoder &StepDecoder() const { return FDecoder; }

    // From the flags of the last frame.
    int Frequency() const { return FFrequency; }
    bool Stereo() const { return FStereo; }
    int kbps() const { return FKbps; }
    bool FullRate() const { return FFullRate; }
    bool VBR() const { return FVBR; }
    int StepsPerFrame() const { return FStepsPerFrame; }

private:
    int FFrequency = 44100;
    bool FStereo = false;
    int FKbps = 0;
    bool FFullRate = false;
    bool FVBR = false;
    int FStepsPerFrame = 0;
    std::vector<uint32_t> FWords;
    TUacBitStream FStream;
    TUacDecoder FDecoder;
    TUacTransform FTransforms[2];
};
