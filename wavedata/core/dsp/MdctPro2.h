#pragma once
// MDCT with the spectrum split into magnitude and sign, for filters that
// change magnitudes only (FFT noise filter, dynamic noise reduction, rumble
// and notch, graphic equalizer).

#include "wavedata/core/dsp/MDCT.h"

#include <vector>

class TMDCTpro2 : public TMDCT {
public:
    void SetSize(int S) override;
    void Clear() override;

    // Input into Spectrum, then Magnitude = |Spectrum| and Sign = +1 / -1.
    void Analyze();
    // Spectrum = Magnitude·Sign, then the inverse into Output.
    void Synthesize();

    // S values each.
    std::vector<float> Spectrum, Input, Output, Magnitude, Sign;
};

class TMDCTpro2Stereo : public TMDCTStereoPair<TMDCTpro2> {
public:
    // Input frames into each channel's analysis.
    void Analyze()
    {
        Split();
        ForEachChannel([](TMDCTpro2 &C) { C.Analyze(); });
    }
    // Each channel's synthesis into Output frames (Right = Left in mono).
    void Synthesize()
    {
        ForEachChannel([](TMDCTpro2 &C) { C.Synthesize(); });
        Join();
    }
};
