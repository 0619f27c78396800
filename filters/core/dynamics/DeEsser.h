#pragma once
// The de-esser: each channel is split at the cut frequency; the low band
// passes, the high band goes through a compressor whose depth the detector
// steers. TDeEsser is one channel; TDeEsserStereo, the real-time processor,
// runs two of them.

#include "filters/core/dynamics/DeEsserCompressor.h"
#include "filters/core/dynamics/DeEsserDetect.h"
#include "filters/core/framework/RealTimeProcessor.h"

#include <memory>

class TFaltung;

class TDeEsser {
public:
    TDeEsser();
    ~TDeEsser();

    // Each setter that changes a length or the filters sizes the lines again
    // (emptying those whose length changes).
    void SetFrequency(int Rate);
    int Frequency() const { return FFrequency; }
    void SetCutFrequency(int Hz);
    int CutFrequency() const { return FCutFrequency; }
    // 1..2: slopes of 6 x order dB per octave.
    void SetFilterOrder(float Order);
    float FilterOrder() const { return FFilterOrder; }
    void SetAttackTime(int Ms);
    void SetDecayTime(int Ms);
    void SetHoldTime(int Ms);
    void SetDepthAttackTime(int Ms) { FCompressor.SetDepthAttackTime(Ms); }
    void SetDepthDecayTime(int Ms) { FCompressor.SetDepthDecayTime(Ms); }
    void SetDepthHoldTime(int Ms) { FCompressor.SetDepthHoldTime(Ms); }
    // The most the high band is attenuated at a detector signal of 1, dB.
    void SetDepth(float Db);
    float Depth() const { return FDepth; }
    void SetGain(double Db) { FDetector.SetGain(Db); }
    void SetOffset(double Value) { FDetector.SetOffset(Value); }
    void SetAutoGain(bool Value) { FDetector.SetAutoGain(Value); }
    void SetAutoOffset(bool Value) { FDetector.SetAutoOffset(Value); }
    // Gives the change made (with the opposite sign) instead of the result.
    void SetInverse(bool Value) { FInverse = Value; }
    bool Inverse() const { return FInverse; }
    // Gives the input, delayed like the result.
    void SetBypass(bool Value) { FBypass = Value; }
    bool Bypass() const { return FBypass; }

    TDeEsserDetect &Detector() { return FDetector; }
    const TDeEsserDetect &Detector() const { return FDetector; }
    const TDeEsserCompressor &Compressor() const { return FCompressor; }
    // The last detector signal, 0..1.
    float DetectSignal() const { return FDetectSignal; }
    // The compressor's look-ahead plus the detector's transform length.
    int SampleDelay() const { return FCompressor.GetSampleDelay() + FDetector.SampleDelay(); }

    void ResetState();
    float ProcessSample(float X);

    // The 64 gains from 0 Hz to half of Rate of the low-pass of the
    // crossover; the high-pass is one minus it.
    static std::vector<float> LowPassResponse(int Rate, int Cut, float Order);

private:
    void BuildFilters();
    void SizeLines();

    int FFrequency = 44100;
    int FCutFrequency = 4000;
    float FFilterOrder = 1.5f;
    float FDepth = 15.0f;
    float FDetectSignal = 0.0f;
    bool FInverse = false;
    bool FBypass = false;
    TDeEsserDetect FDetector;
    TDeEsserCompressor FCompressor;
    std::unique_ptr<TFaltung> FLowPass, FHighPass;
    // The input lined up with the detector, the low band lined up with the
    // compressed high band, and the input lined up with the result.
    TLookAhead FAlign, FLowBand, FDry;
};

class TDeEsserStereo final : public TRealTimeProcessor {
public:
    TDeEsserStereo();

    void SetFrequency(int Rate) override;
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    int GetSampleDelay() const override { return FChannel[0].SampleDelay(); }

    // Each passes the value to both channels.
    void SetCutFrequency(int Hz);
    void SetFilterOrder(float Order);
    void SetAttackTime(int Ms);
    void SetDecayTime(int Ms);
    void SetDepth(float Db);
    void SetDepthAttackTime(int Ms);
    void SetDepthDecayTime(int Ms);
    void SetDepthHoldTime(int Ms);
    void SetAutoGain(bool Value);
    void SetAutoOffset(bool Value);
    void SetGain(double Db);
    void SetOffset(double Value);
    void SetInverse(bool Value);
    void SetBypass(bool Value);

    const TDeEsser &Channel(int Index) const { return FChannel[Index == 1 ? 1 : 0]; }
    // The last detector signal of channel 0 or 1.
    float GetDetectSignal(int Index) const { return Channel(Index).DetectSignal(); }

private:
    template <class F> void Both(F f)
    {
        f(FChannel[0]);
        f(FChannel[1]);
    }
    TDeEsser FChannel[2];
};
