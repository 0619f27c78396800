#pragma once
// Block transform of the UAC codec for one channel: each step takes 1952 new
// samples, cosine-transforms them with the 96 samples before (edges faded
// over 32 samples) into 2048 coefficients, and the way back cross-fades the
// overlap. Decoded sample t corresponds to input sample t - 64.

#include <vector>

constexpr int UacStepSamples = 1952;
constexpr int UacBlockSize = 2048;
// Lag of the decoded signal behind the input, in samples.
constexpr int UacDecoderLag = 64;

class TUacTransform {
public:
    TUacTransform();

    // Samples interleaved two per frame when Stereo; Channel (0, 1) picks one.
    bool Stereo = false;
    int Channel = 0;

    // Zero history, work block and previous block.
    void Reset();
    // Encoder: reads 1952 samples from Input and leaves 2048 coefficients in
    // the work block.
    void Analyse(const float *Input);
    // Decoder: turns the coefficients in the work block into 1952 samples at
    // Output.
    void Synthesise(float *Output);

    // The 2048 values: samples, then coefficients (encoder) or coefficients,
    // then samples (decoder).
    float *Work() { return FWork.data(); }

private:
    float FWindow[32];
    std::vector<float> FRing;
    int FWriteIndex = 0;
    std::vector<float> FPrevious;
    std::vector<float> FWork;
};
