/*
 * Reduces noise with a one-pole low-pass whose strength follows the treble level: weak treble is
 * smoothed most, and once its envelope reaches the trigger the signal passes unchanged. TDNREngine
 * keeps one TWavDNRFilter for each channel, so left and right open independently. Start sets both
 * up and has to come first; ProcessBlock then filters in place, and since the filter memory runs
 * on from block to block, blocks must arrive in order.
 */
#include "filters/restoration/Wavdnr.h"

#include <algorithm>
#include <cmath>

namespace {

// One-pole step: (s·k + x) / (k + 1).
inline float Smooth1(float k, float x, float s)
{
    return (s * k + x) / (k + 1.0f);
}

} // namespace

TWavDNRFilter::TWavDNRFilter()
{
    Setup(44100, 10, 20, 200);
    SetTriggerLevel(TDNRFilterSettings().TriggerFraction());
}

void TWavDNRFilter::Setup(int SampleRate, int Degree, int AttackTime, int DecayTime)
{
    FSampleRate = SampleRate;
    FDegree = Degree;
    FAttackTime = AttackTime;
    FDecayTime = DecayTime;
    // Half the time in samples: at 44100 Hz, 10 ms gives 44100 / 2000 * 10 = 220.5 and 200 ms
    // gives 4410.
    FAttackCoef = float(SampleRate / 2000.0 * AttackTime);
    FDecayCoef = float(SampleRate / 2000.0 * DecayTime);
    Reset();
}

void TWavDNRFilter::SetSampleRate(int Hz)
{
    // Setup clears the filter memory, so an unchanged value stops here and leaves a running signal
    // undisturbed.
    if (Hz != FSampleRate)
        Setup(Hz, FDegree, FAttackTime, FDecayTime);
}

void TWavDNRFilter::SetDegree(int Value)
{
    if (Value != FDegree)
        Setup(FSampleRate, Value, FAttackTime, FDecayTime);
}

void TWavDNRFilter::SetAttackTime(int Ms)
{
    if (Ms != FAttackTime)
        Setup(FSampleRate, FDegree, Ms, FDecayTime);
}

void TWavDNRFilter::SetDecayTime(int Ms)
{
    if (Ms != FDecayTime)
        Setup(FSampleRate, FDegree, FAttackTime, Ms);
}

void TWavDNRFilter::SetTriggerLevel(double Level)
{
    // The output filter divides by the trigger's logarithm, which is 0 for a
    // level of 0.
    const double smallest = TDNRFilterSettings::MinTriggerLevel / 1000.0;
    FTriggerLevel = Level > smallest ? Level : smallest;
    FTriggerLog = float(std::log10(FTriggerLevel * 32768.0 + 1.0));
}

void TWavDNRFilter::Reset()
{
    FOutput = 0.0f;
    FSmooth = 0.0f;
}

float TWavDNRFilter::ProcessSample(float x)
{
    FSmooth = Smooth1(float(FDegree), x, FSmooth);
    // The log level of what the low-pass removes: the treble.
    const float a = std::log10(std::fabs(x - FSmooth) * 32768.0f + 1.0f);
    const float c = a > FEnvelope ? FAttackCoef : FDecayCoef;
    FEnvelope = (a + FEnvelope * c) / (c + 1.0f);
    // Capped so that the weight below cannot turn negative.
    const float d = std::min(FEnvelope, FTriggerLog);
    // The weight falls from FDegree at an envelope of 0 to 0 at the trigger, where Smooth1 returns
    // x itself. With a degree of 10 and the envelope at half of FTriggerLog it is 5, and the
    // output is (5·s + x) / 6.
    FOutput = Smooth1((1.0f - d / FTriggerLog) * FDegree, x, FOutput);
    return FOutput;
}

void TDNREngine::Start(const TFilterFormat &Format)
{
    FFormat = Format;
    TDNRFilterSettings s = FSettings;
    s.Normalize();
    for (TWavDNRFilter &f : FFilter) {
        f.Setup(Format.Frequency, s.Filtergrad, s.AttackTime, s.DecayTime);
        f.SetTriggerLevel(s.TriggerFraction());
    }
}

void TDNREngine::ProcessBlock(TStereoFrame *Frames, int Count)
{
    if (FFormat.Processes(0)) {
        for (int i = 0; i < Count; ++i)
            Frames[i].Left = FFilter[0].ProcessSample(Frames[i].Left);
    }
    if (FFormat.Processes(1)) {
        for (int i = 0; i < Count; ++i)
            Frames[i].Right = FFilter[1].ProcessSample(Frames[i].Right);
    }
}
