#include "filters/restoration/FFTDNRFilterSettings.h"

#include "platform/core/IniFile.h"

#include <algorithm>
#include <cmath>

void TFFTDNRFilterSettings::Normalize()
{
    LowpassFrequency = std::clamp(LowpassFrequency, MinLowpassFrequency, MaxLowpassFrequency);
    BandPassAttackTimeX10 = std::clamp(BandPassAttackTimeX10, MinAttackTimeX10, MaxAttackTimeX10);
    BandPassDecayTimeX10 = std::clamp(BandPassDecayTimeX10, MinDecayTimeX10, MaxDecayTimeX10);
    BandPassHoldTimeX10 = std::clamp(BandPassHoldTimeX10, MinHoldTimeX10, MaxHoldTimeX10);
    NoiseMinimum = std::clamp(NoiseMinimum, MinNoiseMinimum, MaxNoiseMinimum);
}

void TFFTDNRFilterSettings::Load(TCustomIniFile &Ini, const QString &S)
{
    const TFFTDNRFilterSettings d;
    auto integer = [&](const char *Key, int Default) { return Ini.ReadInteger(S, QString::fromLatin1(Key), Default); };
    LowpassFrequency = integer("LowpassFrequency", d.LowpassFrequency);
    BandPassAttackTimeX10 = integer("BandPassAttackTimeX10", d.BandPassAttackTimeX10);
    BandPassDecayTimeX10 = integer("BandPassDecayTimeX10", d.BandPassDecayTimeX10);
    BandPassHoldTimeX10 = integer("BandPassHoldTimeX10", d.BandPassHoldTimeX10);
    NoiseMinimum = integer("NoiseMinimum", d.NoiseMinimum);
    ExtractNoise = integer("ExtractNoise", d.ExtractNoise ? 1 : 0) != 0;
    Normalize();
}

void TFFTDNRFilterSettings::Save(TCustomIniFile &Ini, const QString &S) const
{
    auto integer = [&](const char *Key, int Value) { Ini.WriteInteger(S, QString::fromLatin1(Key), Value); };
    integer("LowpassFrequency", LowpassFrequency);
    integer("BandPassAttackTimeX10", BandPassAttackTimeX10);
    integer("BandPassDecayTimeX10", BandPassDecayTimeX10);
    integer("BandPassHoldTimeX10", BandPassHoldTimeX10);
    integer("NoiseMinimum", NoiseMinimum);
    integer("ExtractNoise", ExtractNoise ? 1 : 0);
}

int TFFTDNRFilterSettings::TimeIncrement(double Ms)
{
    if (Ms < 50)
        return 1;
    if (Ms < 100)
        return 5;
    if (Ms < 500)
        return 10;
    return 50;
}
