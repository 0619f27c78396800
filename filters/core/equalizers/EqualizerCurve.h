#pragma once
// The graphic equalizer's control points (the slider block the curve editor
// and the equalizer share) and the magnitude response made from them: linear
// in dB over a linear frequency axis between the points, the full range down
// outside the first and the last one.

#include <cstdint>

struct TEqualizerSliderBlock {
    static constexpr int MaxSliders = 10;
    static constexpr int MaxPoints = 16384;

    int32_t Mode = 1;       // 1 FFT, 0 convolution
    int32_t Bits = 11;      // 5..14: transform size 2^Bits
    int32_t Range = 20;     // dB, 10..100
    int32_t Volume = 0;     // dB, -20..20
    int32_t NumSlider = 10; // 1..10
    int32_t Freq[MaxSliders] = {};
    int32_t Gain[MaxSliders] = {};

    // Points of the response: 2^Bits in FFT mode, half of that in
    // convolution mode.
    int Points() const { return Mode == 1 ? 1 << Bits : (1 << Bits) / 2; }
    // Gains held to +-Range, the other values to their ranges.
    void Normalize();
    // The frequencies of the slider table for the current NumSlider at Rate.
    void TableFrequencies(int Rate);
    static int TableFrequency(int NumSlider, int Index, int Rate);
};

// Writes the linear gain of point k (at k / Points · Rate / 2) into
// Response[k] for every point; nothing when there is no slider or the last
// one lies at 0 Hz.
void BuildEqualizerCurve(const TEqualizerSliderBlock &Block, int Rate, float *Response);
