#include "filters/restoration/FFTNoiseFilterSettings.h"

#include "platform/core/IniFile.h"

#include <algorithm>
#include <iterator>

void TFFTNoiseFilterSettings::Normalize()
{
    ReductionFactor = std::clamp(ReductionFactor, MinReductionFactor, MaxReductionFactor);
    if (std::find(std::begin(Sizes), std::end(Sizes), Size) == std::end(Sizes))
        Size = 2048;
    AvgNoiseProfile = std::clamp(AvgNoiseProfile, 0, MaxAvgNoiseProfile);
    Lowpass = std::clamp(Lowpass, 0, MaxLowpass);
    NoiseLimit = std::clamp(NoiseLimit, MinNoiseLimit, MaxNoiseLimit);
    NoiseMinimum = std::clamp(NoiseMinimum, MinNoiseMinimum, MaxNoiseMinimum);
    DynamicFloor = std::clamp(DynamicFloor, 0, MaxDynamicFloor);
    NotchLoFrequency = std::clamp(NotchLoFrequency, MinHumFrequency, MaxHumFrequency);
    NotchHiFrequency = std::clamp(NotchHiFrequency, MinHumFrequency, MaxHumFrequency);
    RumblingFrequency = std::clamp(RumblingFrequency, MinHumFrequency, MaxHumFrequency);
    NoChangeLoFrequency = std::clamp(NoChangeLoFrequency, MinNoChangeLoFrequency, MaxNoChangeLoFrequency);
    InterpolationFrequency =
        std::clamp(InterpolationFrequency, MinInterpolationFrequency, MaxInterpolationFrequency);
    ProfileLoFrequency = std::clamp(ProfileLoFrequency, 0, MaxProfileLoFrequency);
    ProfileHiFrequency = std::clamp(ProfileHiFrequency, MinProfileHiFrequency, MaxProfileHiFrequency);
    if (ProfileHiFrequency < ProfileLoFrequency + 100)
        ProfileHiFrequency = ProfileLoFrequency + 100;
}

void TFFTNoiseFilterSettings::Load(TCustomIniFile &Ini, const QString &S)
{
    const TFFTNoiseFilterSettings d;
    auto integer = [&](const char *Key, int Default) { return Ini.ReadInteger(S, QString::fromLatin1(Key), Default); };
    auto boolean = [&](const char *Key, bool Default) { return Ini.ReadBool(S, QString::fromLatin1(Key), Default); };
    ReductionFactor = integer("ReductionFactor", d.ReductionFactor);
    Size = integer("Size", d.Size);
    AvgNoiseProfile = integer("AvgNoiseProfile", d.AvgNoiseProfile);
    Lowpass = integer("Lowpass", d.Lowpass);
    LowpassEnabled = boolean("LowpassEnabled", d.LowpassEnabled);
    NoiseLimitEnabled = boolean("NoiseLimitEnabled", d.NoiseLimitEnabled);
    NoiseLimit = integer("NoiseLimit", d.NoiseLimit);
    NoiseMinimum = integer("NoiseMinimum", d.NoiseMinimum);
    DynamicFloorEnabled = boolean("DynamicFloorEnabled", d.DynamicFloorEnabled);
    DynamicFloor = integer("DynamicFloor", d.DynamicFloor);
    Notch = boolean("Notch", d.Notch);
    NotchLoFrequency = integer("NotchLoFrequency", d.NotchLoFrequency);
    NotchHiFrequency = integer("NotchHiFrequency", d.NotchHiFrequency);
    Rumbling = boolean("Rumbling", d.Rumbling);
    RumblingFrequency = integer("RumblingFrequency", d.RumblingFrequency);
    NoChangeLoFrequencyEnabled = boolean("NoChangeLoFrequencyEnabled", d.NoChangeLoFrequencyEnabled);
    NoChangeLoFrequency = integer("NoChangeLoFrequency", d.NoChangeLoFrequency);
    InterpolateLoFrequency = boolean("InterpolateLoFrequency", d.InterpolateLoFrequency);
    InterpolationFrequency = integer("InterpolationFrequency", d.InterpolationFrequency);
    ProfileLoFrequency = integer("ProfileLoFrequency", d.ProfileLoFrequency);
    ProfileHiFrequency = integer("ProfileHiFrequency", d.ProfileHiFrequency);
    ExtractNoise = boolean("ExtractNoise", d.ExtractNoise);
    Query = boolean("Query", d.Query);
    Normalize();
}

void TFFTNoiseFilterSettings::Save(TCustomIniFile &Ini, const QString &S) const
{
    auto integer = [&](const char *Key, int Value) { Ini.WriteInteger(S, QString::fromLatin1(Key), Value); };
    auto boolean = [&](const char *Key, bool Value) { Ini.WriteBool(S, QString::fromLatin1(Key), Value); };
    integer("ReductionFactor", ReductionFactor);
    integer("Size", Size);
    integer("AvgNoiseProfile", AvgNoiseProfile);
    integer("Lowpass", Lowpass);
    boolean("LowpassEnabled", LowpassEnabled);
    boolean("NoiseLimitEnabled", NoiseLimitEnabled);
    integer("NoiseLimit", NoiseLimit);
    integer("NoiseMinimum", NoiseMinimum);
    boolean("DynamicFloorEnabled", DynamicFloorEnabled);
    integer("DynamicFloor", DynamicFloor);
    boolean("Notch", Notch);
    integer("NotchLoFrequency", NotchLoFrequency);
    integer("NotchHiFrequency", NotchHiFrequency);
    boolean("Rumbling", Rumbling);
    integer("RumblingFrequency", RumblingFrequency);
    boolean("NoChangeLoFrequencyEnabled", NoChangeLoFrequencyEnabled);
    integer("NoChangeLoFrequency", NoChangeLoFrequency);
    boolean("InterpolateLoFrequency", InterpolateLoFrequency);
    integer("InterpolationFrequency", InterpolationFrequency);
    integer("ProfileLoFrequency", ProfileLoFrequency);
    integer("ProfileHiFrequency", ProfileHiFrequency);
    boolean("ExtractNoise", ExtractNoise);
    boolean("Query", Query);
}

TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Grammophone()
{
    TFFTNoiseFilterSettings s;
    s.Lowpass = 8;
    s.NoiseLimitEnabled = true;
    s.NoiseLimit = -10;
    s.AvgNoiseProfile = 10;
    s.NoChangeLoFrequencyEnabled = true;
    s.NoChangeLoFrequency = 500;
    s.InterpolationFrequency = 1500;
    s.ProfileLoFrequency = 2000;
    s.ProfileHiFrequency = 6000;
    s.DynamicFloor = 3;
    s.DynamicFloorEnabled = true;
    s.Rumbling = true;
    s.RumblingFrequency = 150;
    return s;
}

TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Vinyl()
{
    TFFTNoiseFilterSettings s;
    s.DynamicFloor = 0;
    s.DynamicFloorEnabled = false;
    s.ProfileHiFrequency = 15000;
    s.Rumbling = true;
    s.RumblingFrequency = 30;
    return s;
}

TFFTNoiseFilterSettings TFFTNoiseFilterSettings::Tape()
{
    TFFTNoiseFilterSettings s;
    s.NoiseLimitEnabled = true;
    s.NoiseLimit = -25;
    s.DynamicFloor = 3;
    s.DynamicFloorEnabled = true;
    s.ProfileHiFrequency = 10000;
    return s;
}
