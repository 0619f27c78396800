#pragma once
// Reverb: three room models built from one idea, a long delay line in which
// Schroeder all-pass sections work in place at fixed positions, with a
// low-passed feedback from the end of the line to its input and an output
// formed from a few taps. One room per channel.

#include "filters/core/effects/RealTimeEffect.h"

#include <memory>
#include <span>
#include <vector>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

// A ring of doubles: Tap(d) is the item written d puts ago (1 the newest;
// 0 and Size() the oldest, which the next put overwrites). The cells are a
// power of two, so a tap is a mask; items older than Size() are never read.
class TReverbFifo {
public:
    TReverbFifo() { SetSize(1); }
    int Size() const { return FSize; }
    void Clear();
    // N <= 0 becomes 1; a new size clears.
    void SetSize(int N);
    void Put(double X)
    {
        FItems[FPos] = X;
        FPos = (FPos + 1) & FMask;
    }
    // D from 0 to Size().
    double &Tap(int D) { return FItems[(FPos - D) & FMask]; }

private:
    std::vector<double> FItems;
    int FSize = 0;
    int FMask = 0;
    int FPos = 0;
};

// A Schroeder all-pass carried by its ring: length D between its input tap
// and its output tap (input tap + D - 1), gain G.
class TReverbAllPass {
public:
    void Bind(TReverbFifo *Ring) { FRing = Ring; }
    void SetTap(int T);
    void SetLength(int N);
    int InputTap() const { return FInputTap; }
    int OutputTap() const { return FOutputTap; }
    double Gain = 0.5;
    void Step()
    {
        double &p = FRing->Tap(FInputTap);
        double &q = FRing->Tap(FOutputTap);
        const double pv = p;
        const double b = q - Gain * pv;
        p = pv + Gain * b;
        q = b;
    }

private:
    TReverbFifo *FRing = nullptr;
    int FLength = 10;
    int FInputTap = 0;
    int FOutputTap = 9;
};

// The feedback's low-pass: a 16-tap FIR from a brick-wall response. It runs
// once per sample and room, so it keeps its own short delay line (twice
// over, the last 16 samples always in one run) instead of a general filter.
class TReverbLoPass {
public:
    static constexpr int Taps = 16;
    TReverbLoPass();
    // X: the cut-off relative to half the rate.
    void SetCutoff(double X);
    float Process(float Sample)
    {
        FDelay[FPos] = Sample;
        FDelay[FPos + Taps] = Sample;
        FPos = (FPos + 1) & (Taps - 1);
        const float *d = FDelay + FPos;
        float sum = 0.0f;
        for (int j = 0; j < Taps; ++j)
            sum += d[j] * FKernel[j];
        return sum;
    }
    void Reset();

private:
    float FKernel[Taps] = {};
    float FDelay[2 * Taps] = {};
    int FPos = 0;
};

enum class TReverbRoomType { Small = 1, Medium = 2, Large = 3 };

class TReverbVirtualRoom {
public:
    virtual ~TReverbVirtualRoom();
    static std::unique_ptr<TReverbVirtualRoom> Create(TReverbRoomType Type);

    int MsToFrames(double Ms) const;
    void SetFrequency(int Rate);
    void SetPreDelay(int Ms);
    double Feedback = 0.5;

    virtual int GetSampleDelay() const { return 0; }
    virtual void Reset();
    virtual void Recompute() = 0;
    virtual double Process(double X) = 0;
    // Process for each of Count values, In and Out may be the same.
    virtual void ProcessBlock(const double *In, double *Out, int Count) = 0;

protected:
    // The last OnSecondRing all-passes work in the second ring, the others
    // in the first.
    TReverbVirtualRoom(int Rings, int AllPasses, int OnSecondRing = 0);
    // All-pass N (from 0) at Tap ms (after the pre-delay when Shifted), Length ms, gain G.
    void SetAllPass(int N, double TapMs, double LengthMs, double G, bool Shifted = true);
    int FRate = 44100;
    int FPreDelay = 0;
    std::vector<TReverbFifo> FRings;
    std::vector<TReverbAllPass> FAllPasses;
    TReverbLoPass FLoPass;
};

struct TReverbSettings {
    int OriginalVolume = 0; // dB, -60..0
    int ReverbVolume = -10; // dB, -60..0
    int Feedback = 70;      // 0..100
    int Typ = 3;            // 1 small, 2 medium, other large
    bool MonoReverb = false;
    int Delay = 0; // ms, 0..100

    static constexpr const char *Section = "Reverb";
    static std::span<const TSettingsKey<TReverbSettings>> Keys();
    TReverbRoomType RoomType() const;
    void Normalize();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

class TReverbProcessor final : public TRealTimeEffect {
public:
    TReverbProcessor();
    ~TReverbProcessor() override;

    // Recreates the rooms when the type changed; keeps their state otherwise.
    void SetSettings(const TReverbSettings &Settings);
    const TReverbSettings &Settings() const { return FSettings; }

    void SetFrequency(int Rate) override;
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    // Leaves the stereo flag false afterwards.
    void ProcessMono(float *Samples, int Count) override;
    int GetSampleDelay() const override;

private:
    void CreateRooms();

    static constexpr int Chunk = 256;
    TReverbSettings FSettings;
    double FIn[2][Chunk], FOut[2][Chunk];
    float FDry = 1.0f, FWet = 1.0f;
    std::unique_ptr<TReverbVirtualRoom> FRoom[2];
};
