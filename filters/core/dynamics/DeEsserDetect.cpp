/*
 * Collects samples until a block is full, then reduces its spectrum to one number and scales that
 * to 0..1 for the callbacks. With automatic gain, the running level and floor carry over from
 * block to block and supply the scale; otherwise the stored gain and offset do. The setters keep
 * the requested values apart from the working ones, so that automatic operation can be switched
 * off again without losing them.
 */
#include "filters/core/dynamics/DeEsserDetect.h"

#include <algorithm>
#include <cmath>

TDeEsserDetect::TDeEsserDetect()
{
    FFFT.SetFifo(true);
    FFFT.SetFilter(true);
    // FFrequency is still 0 here, so the call does not return early and the transform gets its
    // size.
    SetFrequency(44100);
}

void TDeEsserDetect::SetFrequency(int Rate)
{
    Rate = std::max(Rate, 1);
    if (Rate == FFrequency)
        return;
    FFrequency = Rate;
    const long target = std::lrint(Rate * 0.01);
    int size = 2;
    // At 44100 Hz the target is 441 samples, which gives 512.
    while (size < target)
        size *= 2;
    FFFT.SetSize(size);
    FFFT.SetFilter(true);
    FCount = 0;
}

void TDeEsserDetect::ResetState()
{
    FFFT.Clear();
    FCount = 0;
    FLevel = 0.0001;
    FFloor = 0;
}

void TDeEsserDetect::SetAutoGain(bool Value)
{
    FAutoGain = Value;
    if (!Value) {
        FWorkGain = std::pow(10.0, FGainDb / 20);
        // Analyse applies FWorkOffset under a fixed gain without looking at FAutoOffset, so the
        // offset is loaded here too.
        FWorkOffset = FOffset;
    }
}

void TDeEsserDetect::SetAutoOffset(bool Value)
{
    FAutoOffset = Value;
    if (!Value)
        FWorkOffset = FOffset;
}

void TDeEsserDetect::SetGain(double Db)
{
    FGainDb = Db;
    if (!FAutoGain)
        FWorkGain = std::pow(10.0, Db / 20);
}

double TDeEsserDetect::GetGain() const
{
    return 20 * std::log10(std::max(FWorkGain, 1e-30));
}

void TDeEsserDetect::SetOffset(double Value)
{
    FOffset = Value;
    if (!FAutoOffset)
        FWorkOffset = Value;
}

void TDeEsserDetect::Analyse()
{
    FFFT.Forward(true);
    static const double edges[] = {100, 200, 300, 400, 510};
    const int h = FFFT.HSize();
    const double half = FFrequency / 2.0;
    double m[4];
    for (int k = 0; k < 4; ++k) {
        const int lo = int(std::lrint(edges[k] / half * h));
        // The upper edge is left to the next band, so no bin counts twice. With 256 bins at 44100
        // Hz the bands are bins 1, 2, 3 to 4, and 5.
        const int hi = std::min(int(std::lrint(edges[k + 1] / half * h)) - 1, h - 1);
        m[k] = 0;
        for (int bin = lo; bin <= hi; ++bin)
            m[k] = std::max(m[k], double(FFFT.GetMagnitude(bin)));
    }
    // The mean of the three strongest bands: one weak band does not pull
    // the measure down.
    double a = 0;
    for (int pick = 0; pick < 3; ++pick) {
        int best = 0;
        for (int k = 1; k < 4; ++k) {
            if (m[k] > m[best])
                best = k;
        }
        a += m[best];
        // Clearing the band just taken lets the next pass find the next strongest: 0.9, 0.1, 0.6
        // and 0.3 give 1.8 / 3 = 0.6.
        m[best] = 0;
    }
    a /= 3;

    double s, lv, fl;
    const double offset = FWorkOffset;
    if (FAutoGain) {
        // The level rises by a sixth of the difference per block but falls by about a thousandth.
        // The floor moves by 1/101 either way, so it stays at or below the level.
        FLevel = a > FLevel ? (5 * FLevel + a) / 6 : (1000 * FLevel + a) / 1001;
        FFloor = (100 * FFloor + a) / 101;
        // A long silence must not make the gain infinite.
        FWorkGain = 1.0 / std::max(double(float(FLevel)), std::ldexp(1.0, -31));
        s = a * FWorkGain;
        lv = FLevel * FWorkGain;
        fl = FFloor * FWorkGain;
        if (FAutoOffset) {
            // The 0.01 keeps the divisor above zero when level and floor meet. A level of 0.5, a
            // floor of 0.1 and a measure of 0.4 give about 0.74.
            s = (s - fl) / (0.01 + lv - fl);
            lv = 1;
            fl = 0;
        } else if (offset > 0) {
            const double range = 0.01 + lv - offset;
            s = (s - offset) / range;
            fl = (fl - offset) / range;
            lv = (lv - offset) / range;
        }
    } else {
        lv = 1;
        fl = 0;
        s = a * FWorkGain;
        if (offset > 0)
            s = (s - offset) / (0.01 + 1 - offset);
    }
    // A block weaker than the floor comes out negative, and a sudden loud one exceeds 1 because
    // the level has only begun to follow.
    s = std::clamp(s, 0.0, 1.0);
    lv = std::clamp(lv, 0.0, 1.0);
    fl = std::clamp(fl, 0.0, 1.0);
    if (OnDebugSignal)
        OnDebugSignal(float(s), float(fl), float(lv));
    if (OnSignal)
        OnSignal(float(s));
}
