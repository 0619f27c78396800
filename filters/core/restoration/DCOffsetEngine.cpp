/*
 * Subtracts a running mean from the processed channels in place. Start turns the corner frequency
 * and the sample rate into the gain of the mean and clears the state, so it has to run before the
 * first ProcessBlock. The means then carry over from one block to the next.
 */
#include "filters/core/restoration/DCOffsetEngine.h"

#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace {

using DS = TDCOffsetSettings;
const TSettingsKey<DS> DCOffsetKeys[] = {
    {"Frequency", &DS::Frequency, DS::MinFrequency, DS::MaxFrequency, DS::FrequencyStep},
};

} // namespace

std::span<const TSettingsKey<DS>> TDCOffsetSettings::Keys()
{
    return DCOffsetKeys;
}

void TDCOffsetSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
}

void TDCOffsetSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

TDCOffsetEngine::TDCOffsetEngine(const TDCOffsetSettings &Settings)
{
    SetSettings(Settings);
}

void TDCOffsetEngine::SetSettings(const TDCOffsetSettings &Settings)
{
    FSettings = Settings;
    ClampSettingsKeys(FSettings, TDCOffsetSettings::Keys());
}

float TDCOffsetEngine::MeanFrames(int SampleRate, int Frequency)
{
    if (SampleRate <= 0 || Frequency <= 0)
        return 0.0f;
    // At 44100 Hz and a corner of 10 Hz this is 44100 / 30 = 1470 frames, which gives Start a gain
    // of 1 / 1471.
    return float(std::nearbyint(double(SampleRate) / (3.0 * Frequency)));
}

void TDCOffsetEngine::Start(const TFilterFormat &Format)
{
    FFormat = Format;
    FGain = 1.0 / (double(MeanFrames(Format.Frequency, FSettings.Frequency)) + 1.0);
    FMean[0] = FMean[1] = 0.0;
    FFirst = true;
}

namespace {

// M := (K M + x) / (K + 1), written as M + (x - M) / (K + 1): the same mean,
// but a mean that has reached a constant input stays on it exactly, and in
// double no rounding drift builds up over K frames.
void RemoveMean(TStereoFrame *Frames, int Count, float TStereoFrame::*Channel, double &Mean, double Gain)
{
    double m = Mean;
    for (int i = 0; i < Count; ++i) {
        const double x = Frames[i].*Channel;
        // The mean takes in the sample before it is subtracted: with K = 1470, a jump from 0 to
        // 1.0 comes out as 1470 / 1471 and then decays.
        m += (x - m) * Gain;
        Frames[i].*Channel = float(x - m);
    }
    Mean = m;
}

} // namespace

void TDCOffsetEngine::ProcessBlock(TStereoFrame *Frames, int Count)
{
    if (Count <= 0)
        return;
    if (FFirst) {
        // Starting from 0 instead, the mean would have to climb to a constant offset, which would
        // be heard until it got there.
        FMean[0] = Frames[0].Left;
        FMean[1] = Frames[0].Right;
        FFirst = false;
    }
    if (FFormat.Processes(0))
        RemoveMean(Frames, Count, &TStereoFrame::Left, FMean[0], FGain);
    if (FFormat.Processes(1))
        RemoveMean(Frames, Count, &TStereoFrame::Right, FMean[1], FGain);
}
