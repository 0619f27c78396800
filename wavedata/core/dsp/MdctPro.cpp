/*
 * Lets a caller rescale neighbouring MDCT coefficients as pairs between Forward and Inverse. The
 * pairs point into Coefficients, so an amplitude edit reaches Inverse without a copy step;
 * amplitude and direction are computed on demand.
 */
#include "wavedata/core/dsp/MdctPro.h"

#include <algorithm>
#include <cmath>

void TMDCTproComplex::Update()
{
    if (FValid)
        return;
    FAmplitude = std::sqrt(*FRe * *FRe + *FIm * *FIm);
    if (FAmplitude > 0.0f) {
        FDirRe = *FRe / FAmplitude;
        FDirIm = *FIm / FAmplitude;
    } else {
        FDirRe = FDirIm = 0.0f;
    }
    FValid = true;
}

float TMDCTproComplex::GetAmplitude()
{
    Update();
    return FAmplitude;
}

void TMDCTproComplex::SetAmplitude(float V)
{
    // Fetches the direction before the cells are overwritten: (3, 4) set to 10 becomes (6, 8),
    // while a silent pair has direction 0 and stays silent.
    Update();
    FAmplitude = V >= 0.0f ? V : 0.0f;
    *FRe = FDirRe * FAmplitude;
    *FIm = FDirIm * FAmplitude;
}

void TMDCTpro::SetSize(int S)
{
    S = std::max(S, 0);
    if (S == Size())
        return;
    FHSize = S / 2;
    for (auto *v : {&Coefficients, &Input, &Output})
        v->assign(S, 0.0f);
    Pairs.clear();
    Pairs.reserve(FHSize);
    for (int j = 0; j < FHSize; ++j)
        Pairs.emplace_back(&Coefficients[2 * j], &Coefficients[2 * j + 1]);
    // Comes last because it calls the virtual Clear, which walks the arrays and pairs built above.
    TMDCT::SetSize(S);
}

void TMDCTpro::Clear()
{
    TMDCT::Clear();
    for (auto *v : {&Coefficients, &Input, &Output})
        std::fill(v->begin(), v->end(), 0.0f);
    for (auto &pair : Pairs)
        pair.Invalidate();
}

void TMDCTpro::Forward()
{
    if (Size() == 0)
        return;
    TMDCT::Forward(Input.data(), Coefficients.data());
    for (auto &pair : Pairs)
        pair.Invalidate();
}

void TMDCTpro::Inverse()
{
    if (Size() == 0)
        return;
    TMDCT::Inverse(Coefficients.data(), Output.data());
}
