/*
 * Splits each block's spectrum into magnitude and sign and rebuilds it, so a filter can edit
 * Magnitude between Analyze and Synthesize.
 */
#include "wavedata/core/dsp/MdctPro2.h"

#include <algorithm>
#include <cmath>

void TMDCTpro2::SetSize(int S)
{
    S = std::max(S, 0);
    if (S == Size())
        return;
    for (auto *v : {&Spectrum, &Input, &Output, &Magnitude, &Sign})
        v->assign(S, 0.0f);
    TMDCT::SetSize(S);
}

void TMDCTpro2::Clear()
{
    TMDCT::Clear();
    for (auto *v : {&Spectrum, &Input, &Output, &Magnitude, &Sign})
        std::fill(v->begin(), v->end(), 0.0f);
}

void TMDCTpro2::Analyze()
{
    if (Size() == 0)
        return;
    Forward(Input.data(), Spectrum.data());
    for (int k = 0; k < Size(); ++k) {
        Magnitude[k] = std::fabs(Spectrum[k]);
        // Zero takes +1, so a magnitude raised from 0 still reaches the spectrum.
        Sign[k] = Spectrum[k] >= 0.0f ? 1.0f : -1.0f;
    }
}

void TMDCTpro2::Synthesize()
{
    if (Size() == 0)
        return;
    // Overwrites Spectrum, so edits made directly to it are lost.
    for (int k = 0; k < Size(); ++k)
        Spectrum[k] = Magnitude[k] * Sign[k];
    Inverse(Spectrum.data(), Output.data());
}
