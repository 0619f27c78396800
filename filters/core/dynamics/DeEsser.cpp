/*
 * Splits each sample into a low and a high band, attenuates the high one by a depth the detector
 * derives from the whole input, and adds the two again. The detector calls back from inside Put
 * once per block, and that callback hands the scaled depth to the compressor. Delay lines keep
 * both bands and the dry signal in step, so a change of rate or attack time has to end in
 * SizeLines. The stereo class passes its settings to two such channels, each with its own detector
 * and state.
 */
#include "filters/core/dynamics/DeEsser.h"

#include "wavedata/core/dsp/Faltung.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int ResponsePoints = 64;
} // namespace

TDeEsser::TDeEsser()
{
    // The signal scales the depth: with FDepth at 15 and a signal of 0.4 the compressor's target
    // becomes 6 dB.
    FDetector.OnSignal = [this](float Signal) {
        FDetectSignal = Signal;
        FCompressor.SetDepth(Signal * FDepth);
    };
    FDetector.SetFrequency(FFrequency);
    FCompressor.SetFrequency(FFrequency);
    BuildFilters();
    // Comes last because it sizes the lines from the taps of the filters just built.
    ResetState();
}

// Defined here, where TFaltung is complete, because unique_ptr needs the full type to delete it.
TDeEsser::~TDeEsser() = default;

std::vector<float> TDeEsser::LowPassResponse(int Rate, int Cut, float Order)
{
    std::vector<float> v(ResponsePoints);
    const double half = Rate / 2.0;
    const double slope = 6.0 * Order;
    const double cut = std::max(Cut, 1);
    for (int i = 0; i < ResponsePoints; ++i) {
        // Point 0 is taken slightly above 0 Hz, since cut / f would otherwise divide by zero.
        const double f = i == 0 ? half * 0.0015625 : double(i) / ResponsePoints * half;
        // Both branches meet near one half at the cut. Order 1.5 gives 9 dB per octave, so an
        // octave above the cut the gain is -15 dB or 0.18, and an octave below it is 0.82.
        if (f >= cut)
            v[i] = float(std::pow(10.0, (-slope * std::log2(f / cut) - 6) / 20));
        else
            v[i] = float(1 - std::pow(10.0, (-slope * std::log2(cut / f) - 6) / 20));
    }
    return v;
}

void TDeEsser::BuildFilters()
{
    const std::vector<float> low = LowPassResponse(FFrequency, FCutFrequency, FFilterOrder);
    std::vector<float> high(low.size());
    for (size_t i = 0; i < low.size(); ++i)
        high[i] = 1.0f - low[i];
    FLowPass = std::make_unique<TFaltung>(low.data(), ResponsePoints, false);
    FHighPass = std::make_unique<TFaltung>(high.data(), ResponsePoints, false);
}

void TDeEsser::SizeLines()
{
    // The band filters delay by half their length; the alignment line makes
    // the way through them and the compressor as long as SampleDelay.
    const int taps = FLowPass->Taps();
    const int filterDelay = taps - 1 - taps / 2;
    // With 64 taps, a transform of 512 and a look-ahead of 88 samples, the lines become 481, 88
    // and 481 + 31 + 88 = 600. FDry reads the length of FAlign, so FAlign has to be set first.
    FAlign.SetLength(std::max(FDetector.SampleDelay() - filterDelay, 0));
    FLowBand.SetLength(FCompressor.GetSampleDelay());
    FDry.SetLength(FAlign.Length() + filterDelay + FCompressor.GetSampleDelay());
}

void TDeEsser::SetFrequency(int Rate)
{
    Rate = std::max(Rate, 1);
    if (Rate == FFrequency)
        return;
    FFrequency = Rate;
    FCompressor.SetFrequency(Rate);
    FDetector.SetFrequency(Rate);
    // The detector and the compressor already have the new rate here, because SizeLines reads
    // their delays.
    BuildFilters();
    SizeLines();
}

void TDeEsser::SetCutFrequency(int Hz)
{
    if (Hz == FCutFrequency)
        return;
    FCutFrequency = Hz;
    BuildFilters();
}

void TDeEsser::SetFilterOrder(float Order)
{
    if (Order == FFilterOrder)
        return;
    FFilterOrder = Order;
    BuildFilters();
}

void TDeEsser::SetAttackTime(int Ms)
{
    if (Ms == FCompressor.AttackTime())
        return;
    FCompressor.SetAttackTime(Ms);
    // The attack time is also the compressor's look-ahead, which FLowBand and FDry have to match.
    // Decay and hold change no length and need no resizing.
    SizeLines();
}

void TDeEsser::SetDecayTime(int Ms)
{
    if (Ms != FCompressor.DecayTime())
        FCompressor.SetDecayTime(Ms);
}

void TDeEsser::SetHoldTime(int Ms)
{
    if (Ms != FCompressor.HoldTime())
        FCompressor.SetHoldTime(Ms);
}

void TDeEsser::SetDepth(float Db)
{
    // Reaches the compressor with the next detector signal, not at once.
    FDepth = std::clamp(Db, 0.0f, TDeEsserCompressor::MaxDepth);
}

void TDeEsser::ResetState()
{
    FDetector.ResetState();
    FDetectSignal = 0;
    // Has to precede the compressor's reset, which makes the running depth jump to its target; the
    // high band then starts without attenuation.
    FCompressor.SetDepth(0);
    FCompressor.ResetState();
    FLowPass->Reset();
    FHighPass->Reset();
    SizeLines();
    FAlign.Clear();
    FLowBand.Clear();
    FDry.Clear();
}

float TDeEsser::ProcessSample(float X)
{
    FDetector.Put(X);
    // The lines, filters and compressor are stepped even in bypass, so their history is current
    // when bypass is switched off.
    const float dry = FDry.Step(X);
    const float a = FAlign.Step(X);
    const float lo = FLowBand.Step(FLowPass->Process(a));
    const float hi = FCompressor.ProcessSample(FHighPass->Process(a));
    if (FBypass)
        return dry;
    const float y = lo + hi;
    return FInverse ? y - dry : y;
}

TDeEsserStereo::TDeEsserStereo()
{
    SetFrequency(44100);
}

void TDeEsserStereo::SetFrequency(int Rate)
{
    TRealTimeProcessor::SetFrequency(Rate);
    // Passes on the rate as the base class stored it.
    Both([&](TDeEsser &d) { d.SetFrequency(FFrequency); });
}

void TDeEsserStereo::ResetState()
{
    Both([](TDeEsser &d) { d.ResetState(); });
}

void TDeEsserStereo::ProcessStereo(TStereoFrame *Frames, int Count)
{
    for (int i = 0; i < Count; ++i) {
        TStereoFrame &f = Frames[i];
        f.Left = FChannel[0].ProcessSample(f.Left);
        // In mono the right side repeats the processed left sample, and channel 1 is not stepped,
        // so its state stands still.
        f.Right = FStereo ? FChannel[1].ProcessSample(f.Right) : f.Left;
    }
}

// Both channels get the same value from each of these setters; GetSampleDelay reads channel 0
// alone and relies on that.
void TDeEsserStereo::SetCutFrequency(int Hz) { Both([&](TDeEsser &d) { d.SetCutFrequency(Hz); }); }
void TDeEsserStereo::SetFilterOrder(float Order) { Both([&](TDeEsser &d) { d.SetFilterOrder(Order); }); }
void TDeEsserStereo::SetAttackTime(int Ms) { Both([&](TDeEsser &d) { d.SetAttackTime(Ms); }); }
void TDeEsserStereo::SetDecayTime(int Ms) { Both([&](TDeEsser &d) { d.SetDecayTime(Ms); }); }
void TDeEsserStereo::SetDepth(float Db) { Both([&](TDeEsser &d) { d.SetDepth(Db); }); }
void TDeEsserStereo::SetDepthAttackTime(int Ms) { Both([&](TDeEsser &d) { d.SetDepthAttackTime(Ms); }); }
void TDeEsserStereo::SetDepthDecayTime(int Ms) { Both([&](TDeEsser &d) { d.SetDepthDecayTime(Ms); }); }
void TDeEsserStereo::SetDepthHoldTime(int Ms) { Both([&](TDeEsser &d) { d.SetDepthHoldTime(Ms); }); }
void TDeEsserStereo::SetAutoGain(bool Value) { Both([&](TDeEsser &d) { d.SetAutoGain(Value); }); }
void TDeEsserStereo::SetAutoOffset(bool Value) { Both([&](TDeEsser &d) { d.SetAutoOffset(Value); }); }
void TDeEsserStereo::SetGain(double Db) { Both([&](TDeEsser &d) { d.SetGain(Db); }); }
void TDeEsserStereo::SetOffset(double Value) { Both([&](TDeEsser &d) { d.SetOffset(Value); }); }
void TDeEsserStereo::SetInverse(bool Value) { Both([&](TDeEsser &d) { d.SetInverse(Value); }); }
void TDeEsserStereo::SetBypass(bool Value) { Both([&](TDeEsser &d) { d.SetBypass(Value); }); }
