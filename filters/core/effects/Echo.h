#pragma once
// Echo: two delayed copies of the signal with feedback, each with its own
// delay, feedback and left and right volume, fed in one of three routings.

#include "filters/core/effects/RealTimeEffect.h"

#include <vector>
#include <span>

class QString;
class TCustomIniFile;
template <class TSettings>
class TSettingsKey;

struct TEchoSettings {
    static constexpr int MaxDelay = 1000; // ms, the longest the bars offer

    int Mode = 0;    // 0 normal, 1 linked, other stereo
    int Delay1 = 500, Delay2 = 250;       // ms, 0..1000
    int Feedback1 = 50, Feedback2 = 50;   // %, 0..100
    int LVolume1 = -10, RVolume1 = -90;   // dB, -90..0
    int LVolume2 = -90, RVolume2 = -10;   // dB, -90..0
    int MasterVolume = 0;                 // dB: 0 or -6

    static constexpr const char *Section = "EchoProcessor";
    static std::span<const TSettingsKey<TEchoSettings>> Keys();
    void Normalize();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

class TEchoProcessor final : public TRealTimeEffect {
public:
    TEchoProcessor();

    // Keeps the rings; a changed delay reads its new place at once.
    void SetSettings(const TEchoSettings &Settings);
    const TEchoSettings &Settings() const { return FSettings; }

    // Sizes both rings for the longest delay at this rate (clears them).
    void SetFrequency(int Rate) override;
    void ResetState() override;
    void ProcessStereo(TStereoFrame *Frames, int Count) override;
    int RingSize() const { return FRingSize; }

private:
    struct TUnit {
        int Delay = 0; // frames; 0: the unit's own input of this frame
        float Feedback = 0.0f;
        float LeftGain = 0.0f, RightGain = 0.0f;
        std::vector<float> Ring;
        int Pos = 0;
        // The value put Delay frames ago (Delay > 0).
        float Tap() const
        {
            const int i = Pos - Delay;
            return Ring[i < 0 ? i + int(Ring.size()) : i];
        }
        void Receive(float X)
        {
            Ring[Pos] = X;
            if (++Pos == int(Ring.size()))
                Pos = 0;
        }
    };
    void Recompute();

    TEchoSettings FSettings;
    float FMaster = 1.0f;
    int FRingSize = 0;
    TUnit FUnit[2];
};
