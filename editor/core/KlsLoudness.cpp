/*
 * Measuring folds samples into the current track's raw peak, its level and a per-second history.
 * Finishing may replace the level by an average from that history, and the gain step weighs the
 * enabled channels of all tracks against each other, so every track must be measured and finished
 * before it. History, counters and filters are shared between tracks, so one track has to be
 * finished before the next is restarted.
 */
#include "editor/core/KlsLoudness.h"

#include "foundation/core/config/KlsCfgAccess.h"
#include "wavedata/core/dsp/Faltung.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int HistoryStep = 100; // seconds the history grows by
constexpr int LoudestSeconds = 30;
constexpr int ResponsePoints = 32;

// 9 dB less per octave below 2 kHz (constant below 100 Hz) and above 4 kHz.
float WeightingResponse(double F)
{
    // At 1000 Hz, one octave below 2000, t is 1.5 and b is 10^(-9/20), about 0.355. From 100 Hz
    // down the ratio is held at 20, which limits the cut to about 39 dB and keeps F = 0, the first
    // response point, out of the division.
    double b = 1.0, c = 1.0;
    if (F < 2000.0) {
        const double t = 1.5 * std::log2(F > 100.0 ? 2000.0 / F : 20.0);
        b = std::pow(10.0, -t * 6.0 / 20.0);
    }
    if (F > 4000.0) {
        const double t = 1.5 * std::log2(F / 4000.0);
        c = std::pow(10.0, -t * 6.0 / 20.0);
    }
    return float(b * c);
}

} // namespace

TKlsLoudness::TKlsLoudness()
    : FKeys{QStringLiteral("Volume"), QStringLiteral("PeakMode"), QStringLiteral("HumanMode"),
            QStringLiteral("MaintainStereoRatio")}
{
    // Reset indexes the current track, so one must exist first.
    FTracks.resize(1);
    BuildFilters();
    Reset();
}

TKlsLoudness::~TKlsLoudness() = default;

void TKlsLoudness::SetFrequency(int Value)
{
    SetFormat(Value, FStereo);
}

void TKlsLoudness::SetStereo(bool Value)
{
    SetFormat(FFrequency, Value);
}

void TKlsLoudness::SetFormat(int Frequency, bool Stereo)
{
    if (Frequency == FFrequency && Stereo == FStereo)
        return;
    FFrequency = Frequency;
    FStereo = Stereo;
    BuildFilters();
    Reset();
}

void TKlsLoudness::SetTrackCount(int Value)
{
    FTracks.resize(size_t(std::max(1, Value)));
    // Shrinking can leave the current index past the end: with track 3 current, a cut to 2 tracks
    // selects track 1.
    SetCurrentTrack(FCurrentTrack);
}

void TKlsLoudness::SetCurrentTrack(int Value)
{
    FCurrentTrack = std::clamp(Value, 0, TrackCount() - 1);
}

bool TKlsLoudness::GetChannelEnabled(int Channel) const
{
    return Channel >= 0 && Channel <= 1 && FChannelEnabled[size_t(Channel)];
}

void TKlsLoudness::SetChannelEnabled(int Channel, bool Enabled)
{
    if (Channel >= 0 && Channel <= 1)
        FChannelEnabled[size_t(Channel)] = Enabled;
}

void TKlsLoudness::SetKeyName(int Index, const QString &Name)
{
    if (Index >= 0 && Index < int(FKeys.size()))
        FKeys[size_t(Index)] = Name;
}

QString TKlsLoudness::KeyName(int Index) const
{
    return Index >= 0 && Index < int(FKeys.size()) ? FKeys[size_t(Index)] : QString();
}

void TKlsLoudness::LoadSettings(const QString &IniFileName)
{
    Volume = float(ReadIniFileInteger(IniFileName, Section, FKeys[0], 31129) / 32767.0);
    PeakMode = ReadIniFileInteger(IniFileName, Section, FKeys[1], 0) == 1 ? pmAvg : pmMax;
    HumanMode = ReadIniFileBool(IniFileName, Section, FKeys[2], false);
    MaintainStereoRatio = ReadIniFileBool(IniFileName, Section, FKeys[3], false);
}

void TKlsLoudness::SaveSettings(const QString &IniFileName) const
{
    // Rounding keeps the default volume stable: 0.95 × 32767 is 31128.65 and is stored as 31129,
    // where truncation would give 31128.
    WriteIniFileInteger(IniFileName, Section, FKeys[0], int(std::lrint(double(Volume) * 32767.0)));
    WriteIniFileInteger(IniFileName, Section, FKeys[1], PeakMode == pmAvg ? 1 : 0);
    WriteIniFileBool(IniFileName, Section, FKeys[2], HumanMode);
    WriteIniFileBool(IniFileName, Section, FKeys[3], MaintainStereoRatio);
}

// The points start at 0 Hz and end one step below half the sample rate; at 44,100 Hz they are
// about 689 Hz apart. The right filter is null in mono, where MeasureSample does not touch it
// because Weighted requires stereo.
void TKlsLoudness::BuildFilters()
{
    float response[ResponsePoints];
    for (int i = 0; i < ResponsePoints; ++i)
        response[i] = WeightingResponse(double(i) / ResponsePoints * FFrequency / 2.0);
    for (int c = 0; c < 2; ++c)
        FFilters[size_t(c)] = c == 0 || FStereo ? std::make_unique<TFaltung>(response, ResponsePoints, false) : nullptr;
}

// Clears every track and cuts the history back to 100 seconds, where Restart clears only the
// current track and keeps the history's grown size.
void TKlsLoudness::Reset()
{
    for (auto &track : FTracks)
        track = {};
    FHistory.assign(HistoryStep, {0.0f, 0.0f});
    Restart();
}

void TKlsLoudness::Restart()
{
    FTracks[size_t(FCurrentTrack)] = {};
    // Measuring keeps maxima, so values left from an earlier stretch would otherwise survive into
    // this one.
    std::fill(FHistory.begin(), FHistory.end(), std::array<float, 2>{0.0f, 0.0f});
    FFrameInSecond = 0;
    FSecond = 0;
    FSecondsInUse = 1;
    for (auto &f : FFilters)
        if (f)
            f->Reset();
}

void TKlsLoudness::RestartTrack(int Index)
{
    SetCurrentTrack(Index);
    Restart();
}

bool TKlsLoudness::Weighted() const
{
    // With a fixed stereo ratio and one track, FinishMeasure makes both levels equal, so CalcGains
    // divides them to 1 and only raw peaks decide; weighting could not change the gains.
    return FStereo && HumanMode && !(MaintainStereoRatio && TrackCount() <= 1);
}

void TKlsLoudness::MeasureSample(int Channel, float X)
{
    if (!FChannelEnabled[size_t(Channel)])
        return;
    const float a = Weighted() ? FFilters[size_t(Channel)]->Process(X) : X;
    TKlsLoudnessTrackLevels &l = FTracks[size_t(FCurrentTrack)][size_t(Channel)];
    // The peak is taken before weighting because the gains are applied to the raw signal.
    l.Peak = std::max(l.Peak, std::fabs(X));
    l.Level = std::max(l.Level, std::fabs(a));
    float &second = FHistory[size_t(FSecond)][size_t(Channel)];
    second = std::max(second, std::fabs(a));
}

void TKlsLoudness::Measure(const TStereoFrame &Frame)
{
    MeasureSample(0, Frame.Left);
    if (FStereo)
        MeasureSample(1, Frame.Right);
    if (++FFrameInSecond >= FFrequency) {
        FFrameInSecond = 0;
        ++FSecond;
        // Grown before the next sample arrives, since MeasureSample writes at FSecond without a
        // bounds check.
        if (FSecond >= int(FHistory.size()))
            FHistory.resize(FHistory.size() + HistoryStep, {0.0f, 0.0f});
        FSecondsInUse = FSecond + 1;
    }
}

void TKlsLoudness::SetPeakLevels(float Left, float Right)
{
    auto &track = FTracks[size_t(FCurrentTrack)];
    track[0].Peak = track[0].Level = Left;
    if (FStereo)
        track[1].Peak = track[1].Level = Right;
}

void TKlsLoudness::FinishMeasure()
{
    auto &track = FTracks[size_t(FCurrentTrack)];
    const int channels = FStereo ? 2 : 1;
    if (HumanMode || PeakMode == pmAvg) {
        // FSecondsInUse is at least 1, so the division by s is defined. With 10 seconds in use all
        // 10 are averaged, with 300 only the loudest 30.
        const int s = std::min(LoudestSeconds, FSecondsInUse);
        std::vector<float> seconds(static_cast<size_t>(FSecondsInUse));
        for (int c = 0; c < channels; ++c) {
            if (!FChannelEnabled[size_t(c)]) {
                track[size_t(c)].Level = 0;
                continue;
            }
            for (int i = 0; i < FSecondsInUse; ++i)
                seconds[size_t(i)] = FHistory[size_t(i)][size_t(c)];
            std::partial_sort(seconds.begin(), seconds.begin() + s, seconds.end(), std::greater<float>());
            double sum = 0;
            for (int i = 0; i < s; ++i)
                sum += seconds[size_t(i)];
            track[size_t(c)].Level = float(sum / s);
        }
    }
    if (FStereo && MaintainStereoRatio)
        track[0].Level = track[1].Level = std::max(track[0].Level, track[1].Level);
}

// First evens out the levels, then scales everything by one common factor. Levels 0.2 and 0.4 with
// peaks 0.4 and 0.5 give gains 2 and 1; the largest resulting peak is 0.8, so at Volume 0.95 both
// are multiplied by 1.1875, and the peaks become 0.95 and about 0.59.
bool TKlsLoudness::CalcGains()
{
    const int channels = FStereo ? 2 : 1;
    auto enabledChannels = [&](auto Act) {
        for (auto &track : FTracks)
            for (int c = 0; c < channels; ++c)
                if (FChannelEnabled[size_t(c)])
                    Act(track[size_t(c)]);
    };
    float lmax = 0;
    enabledChannels([&](TKlsLoudnessTrackLevels &l) { lmax = std::max(lmax, l.Level); });
    float p = 0;
    enabledChannels([&](TKlsLoudnessTrackLevels &l) {
        l.Gain = l.Level > 0 ? lmax / l.Level : 0.0f;
        p = std::max(p, l.Peak * l.Gain);
    });
    // Silent material has no level to scale by: it is left as it is.
    if (!(lmax > 0) || !(p > 0)) {
        enabledChannels([](TKlsLoudnessTrackLevels &l) { l.Gain = 1; });
        return false;
    }
    enabledChannels([&](TKlsLoudnessTrackLevels &l) { l.Gain *= Volume / p; });
    return true;
}

void TKlsLoudness::Process(const TStereoFrame &InFrame, TStereoFrame &OutFrame) const
{
    const auto &track = FTracks[size_t(FCurrentTrack)];
    // A disabled channel passes unscaled and unclamped.
    auto scale = [&](int Channel, float X) {
        return FChannelEnabled[size_t(Channel)] ? std::clamp(X * track[size_t(Channel)].Gain, -1.0f, 1.0f) : X;
    };
    OutFrame.Left = scale(0, InFrame.Left);
    OutFrame.Right = FStereo ? scale(1, InFrame.Right) : OutFrame.Left;
}
