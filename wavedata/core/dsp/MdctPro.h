#pragma once
// MDCT with the spectrum seen as pairs of neighbouring coefficients, each with
// an amplitude and a direction, for the 10-band equalizer.

#include "wavedata/core/dsp/MDCT.h"

#include <vector>

// Two cells (Re, Im) of a spectrum with a cached amplitude and unit direction.
class TMDCTproComplex {
public:
    TMDCTproComplex(float *Re, float *Im) : FRe(Re), FIm(Im) {}

    float Re() const { return *FRe; }
    float Im() const { return *FIm; }
    // Writing a cell directly invalidates the cache.
    void SetRe(float V)
    {
        *FRe = V;
        FValid = false;
    }
    void SetIm(float V)
    {
        *FIm = V;
        FValid = false;
    }

    float GetAmplitude();
    // Keeps the direction; anything not >= 0 becomes 0.
    void SetAmplitude(float V);
    void Invalidate() { FValid = false; }
    bool Valid() const { return FValid; }

private:
    void Update();

    float *FRe;
    float *FIm;
    float FAmplitude = 0.0f;
    float FDirRe = 0.0f;
    float FDirIm = 0.0f;
    bool FValid = false;
};

class TMDCTpro : public TMDCT {
public:
    void SetSize(int S) override;
    void Clear() override;
    int HSize() const { return FHSize; }

    // Input into Coefficients; every pair's cache becomes invalid.
    void Forward();
    // Coefficients into Output.
    void Inverse();

    // S values each.
    std::vector<float> Coefficients, Input, Output;
    // HSize pairs, pair j over Coefficients[2j] and Coefficients[2j+1].
    std::vector<TMDCTproComplex> Pairs;

private:
    int FHSize = 0;
};

class TMDCTproStereo : public TMDCTStereoPair<TMDCTpro> {
public:
    void Forward()
    {
        Split();
        ForEachChannel([](TMDCTpro &C) { C.Forward(); });
    }
    void Inverse()
    {
        ForEachChannel([](TMDCTpro &C) { C.Inverse(); });
        Join();
    }
};
