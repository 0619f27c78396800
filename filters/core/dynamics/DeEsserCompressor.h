#pragma once
// The de-esser's compressor: attenuates a full-scale signal by the current
// depth in dB, less and less (linearly in dB) towards -90 dBFS. The depth
// follows its target (set by the detector) with its own attack, hold and
// decay; the signal is delayed by the attack time so the gain leads it.

#include "filters/core/dynamics/LevelFollower.h"

class TDeEsserCompressor {
public:
    static constexpr float MaxDepth = 85.0f;

    TDeEsserCompressor() { Recompute(); }

    void SetFrequency(int Rate);
    int Frequency() const { return FRate; }
    // Times in ms; each recomputes the constants and the look-ahead length.
    void SetAttackTime(int Ms);
    void SetDecayTime(int Ms);
    void SetHoldTime(int Ms);
    int AttackTime() const { return FAttack; }
    int DecayTime() const { return FDecay; }
    int HoldTime() const { return FHold; }
    // When the time changes, the depth jumps to its target.
    void SetDepthAttackTime(int Ms);
    void SetDepthDecayTime(int Ms);
    void SetDepthHoldTime(int Ms);
    int DepthAttackTime() const { return FDepthAttack; }
    int DepthDecayTime() const { return FDepthDecay; }
    int DepthHoldTime() const { return FDepthHold; }
    // Target depth in dB, 0..85.
    void SetDepth(float Db);
    float Depth() const { return FTarget; }
    float CurrentDepth() const { return FDepthFollower.Level(); }

    int GetSampleDelay() const { return FLine.Length(); }
    // Levels from silence, the depth at its target, the look-ahead emptied.
    void ResetState();
    float ProcessSample(float X);

private:
    void Recompute();

    int FRate = 44100;
    int FAttack = 2, FHold = 10, FDecay = 100;
    int FDepthAttack = 1, FDepthHold = 50, FDepthDecay = 150;
    float FTarget = 15.0f;
    TLookAhead FLine;
    TLevelFollower FFollower;
    TLevelFollower FDepthFollower;
};
