#pragma once
// The two building blocks of the compressors: a level follower that rises
// with an attack constant, holds, then falls with a decay constant; and the
// look-ahead line that delays the signal so the gain reacts before a peak
// reaches the output.

#include "wavedata/core/dsp/Fifo.h"

#include <cmath>

class TLevelFollower {
public:
    // Constants from times in milliseconds at Rate: a time constant is a
    // third of the time in frames, the hold is the time in frames.
    void SetTimes(int Rate, int AttackMs, int HoldMs, int DecayMs)
    {
        FAttack = float(Rate) * float(AttackMs) / 1000.0f / 3.0f;
        FDecay = float(Rate) * float(DecayMs) / 1000.0f / 3.0f;
        FHoldLength = int(std::lrint(double(Rate) * HoldMs / 1000.0));
    }
    void Reset(float Level = 0.0f)
    {
        FLevel = Level;
        FHold = 0;
    }
    float Level() const { return FLevel; }
    int HoldLength() const { return FHoldLength; }

    float Step(float R)
    {
        if (R > FLevel) {
            FLevel = (FAttack * FLevel + R) / (FAttack + 1.0f);
            FHold = 0;
        } else {
            if (FHold <= FHoldLength)
                ++FHold; // stops counting once past the hold, so it never wraps
            if (FHold > FHoldLength)
                FLevel = (FDecay * FLevel + R) / (FDecay + 1.0f);
        }
        return FLevel;
    }

private:
    float FAttack = 0.0f;
    float FDecay = 0.0f;
    int FHoldLength = 0;
    float FLevel = 0.0f;
    int FHold = 0;
};

// Delays by exactly Length() samples; a length of 0 passes the sample on.
class TLookAhead {
public:
    // A new length starts silent.
    void SetLength(int Frames) { FLine.SetSize(Frames); }
    int Length() const { return FLine.Size(); }
    void Clear() { FLine.Clear(); }
    float Step(float X)
    {
        if (FLine.Size() == 0)
            return X;
        const float y = FLine.Items()[FLine.Pos()];
        FLine.Put(X);
        return y;
    }

private:
    TSingleFifo FLine;
};
