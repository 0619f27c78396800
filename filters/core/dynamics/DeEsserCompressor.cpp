/*
 * Measures the level of the undelayed input, works out a gain from it and the current depth, and
 * applies that gain to the delayed input. Each time setter goes through Recompute, which refreshes
 * the delay length and both followers together.
 */
#include "filters/core/dynamics/DeEsserCompressor.h"

#include <algorithm>
#include <cmath>

namespace {
// Keeps the logarithm and the division in ProcessSample away from zero on silence.
const float LevelFloor = std::ldexp(1.0f, -31);
} // namespace

void TDeEsserCompressor::Recompute()
{
    // At 44100 Hz and 2 ms this is 88.2, rounded to 88 samples.
    FLine.SetLength(int(std::lrint(double(FRate) * FAttack / 1000)));
    FFollower.SetTimes(FRate, FAttack, FHold, FDecay);
    FDepthFollower.SetTimes(FRate, FDepthAttack, FDepthHold, FDepthDecay);
}

void TDeEsserCompressor::SetFrequency(int Rate)
{
    FRate = std::max(Rate, 1);
    Recompute();
}

void TDeEsserCompressor::SetAttackTime(int Ms)
{
    FAttack = std::max(Ms, 0);
    Recompute();
}

void TDeEsserCompressor::SetDecayTime(int Ms)
{
    FDecay = std::max(Ms, 0);
    Recompute();
}

void TDeEsserCompressor::SetHoldTime(int Ms)
{
    FHold = std::max(Ms, 0);
    Recompute();
}

void TDeEsserCompressor::SetDepthAttackTime(int Ms)
{
    // An unchanged time must not disturb a depth that is still moving to its target.
    if (Ms == FDepthAttack)
        return;
    FDepthAttack = std::max(Ms, 0);
    Recompute();
    FDepthFollower.Reset(FTarget);
}

void TDeEsserCompressor::SetDepthDecayTime(int Ms)
{
    if (Ms == FDepthDecay)
        return;
    FDepthDecay = std::max(Ms, 0);
    Recompute();
    FDepthFollower.Reset(FTarget);
}

void TDeEsserCompressor::SetDepthHoldTime(int Ms)
{
    if (Ms == FDepthHold)
        return;
    FDepthHold = std::max(Ms, 0);
    Recompute();
    FDepthFollower.Reset(FTarget);
}

void TDeEsserCompressor::SetDepth(float Db)
{
    FTarget = std::clamp(Db, 0.0f, MaxDepth);
}

void TDeEsserCompressor::ResetState()
{
    FLine.Clear();
    FFollower.Reset();
    FDepthFollower.Reset(FTarget);
}

float TDeEsserCompressor::ProcessSample(float X)
{
    const float delayed = FLine.Step(X);
    const float depth = FDepthFollower.Step(FTarget);
    const float level = std::max(FFollower.Step(std::fabs(X)), LevelFloor);
    float d = 20.0f * std::log10(level);
    if (d >= -90.0f)
        d = (d + 90.0f) * (90.0f - depth) / 90.0f - 90.0f;
    const float gain = std::pow(10.0f, d / 20.0f) / level;
    return std::isfinite(gain) ? delayed * gain : 0.0f;
}
