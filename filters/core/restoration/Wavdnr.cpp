/*
 * Prepares and runs the level-triggered low-pass, one filter per channel. Start has to come before
 * ProcessBlock, since it stores the format and computes the factors that ProcessSample uses for
 * each sample. A new rate, degree or time goes through Setup and clears the filter's output and
 * detector, while a new trigger level only rescales.
 */
#include "filters/core/restoration/Wavdnr.h"

#include <algorithm>
#include <cmath>

TWavDNRFilter::TWavDNRFilter()
{
    Setup(44100, 10, 20, 200);
    // Has to follow Setup, which finds no trigger logarithm yet and leaves the degree scale at 0.
    SetTriggerLevel(TDNRFilterSettings().TriggerFraction());
}

void TWavDNRFilter::Setup(int SampleRate, int Degree, int AttackTime, int DecayTime)
{
    FSampleRate = SampleRate;
    FDegree = Degree;
    FAttackTime = AttackTime;
    FDecayTime = DecayTime;
    // The time becomes a one-pole constant in samples: 20 ms at 44100 Hz gives 441, so each step
    // takes 1/442 of the new level.
    FAttackCoef = float(SampleRate / 2000.0 * AttackTime);
    FDecayCoef = float(SampleRate / 2000.0 * DecayTime);
    FSmoothTake = 1.0f / (float(Degree) + 1.0f);
    FSmoothKeep = float(Degree) * FSmoothTake;
    FAttackTake = 1.0f / (FAttackCoef + 1.0f);
    FAttackKeep = FAttackCoef * FAttackTake;
    FDecayTake = 1.0f / (FDecayCoef + 1.0f);
    FDecayKeep = FDecayCoef * FDecayTake;
    FDegreeScale = FTriggerLog > 0.0f ? float(Degree) / FTriggerLog : 0.0f;
    Reset();
}

void TWavDNRFilter::SetSampleRate(int Hz)
{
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
    // Written so that a NaN also ends up at the smallest level.
    FTriggerLevel = Level > smallest ? Level : smallest;
    // The same log scale as the detector in ProcessSample, so the two compare directly: a level of
    // 0.01 gives about 2.52.
    FTriggerLog = float(std::log10(FTriggerLevel * 32768.0 + 1.0));
    FDegreeScale = float(FDegree) / FTriggerLog;
}

void TWavDNRFilter::Reset()
{
    FOutput = 0.0f;
    FSmooth = 0.0f;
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
    // Both channels in one pass: their chains of steps overlap.
    const bool left = FFormat.Processes(0), right = FFormat.Processes(1);
    if (left && right) {
        for (int i = 0; i < Count; ++i) {
            Frames[i].Left = FFilter[0].ProcessSample(Frames[i].Left);
            Frames[i].Right = FFilter[1].ProcessSample(Frames[i].Right);
        }
    } else if (left || right) {
        // Only the chosen channel is touched; the other keeps its samples, as both do when neither
        // is selected.
        TWavDNRFilter &filter = FFilter[left ? 0 : 1];
        float TStereoFrame::*sample = left ? &TStereoFrame::Left : &TStereoFrame::Right;
        for (int i = 0; i < Count; ++i)
            Frames[i].*sample = filter.ProcessSample(Frames[i].*sample);
    }
}
