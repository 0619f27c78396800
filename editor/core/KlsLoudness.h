#pragma once
// Scales a stretch of audio in two passes: a measuring pass fed frame by
// frame, then a pass that multiplies every frame by per-channel gains. The
// target is the peak ("level" scaling) or a perceived loudness ("human"
// scaling: a spectral weighting and the mean of the loudest seconds),
// optionally with both channels at the same gain. Several tracks can be
// measured and brought to one loudness; the editor uses one.
//
// Calling order per stretch: Restart, Measure for every frame (or
// SetPeakLevels), FinishMeasure, CalcGains, Process for every frame,
// EndScale.

#include "devices/core/WavType.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class TFaltung;

enum TKlsLoudnessPeakMode { pmMax, pmAvg };
// How Volume is shown in the settings panel only.
enum TKlsLoudnessVolumeMode { vmPercent, vmDB };

struct TKlsLoudnessTrackLevels {
    float Peak = 0;   // largest magnitude of the raw samples
    float Level = 0;  // the measured loudness
    float Smooth[2] = {0, 0};
    float Gain = 1;
};

class TKlsLoudness {
public:
    TKlsLoudness();
    ~TKlsLoudness();
    TKlsLoudness(const TKlsLoudness &) = delete;
    TKlsLoudness &operator=(const TKlsLoudness &) = delete;

    // Changing the rate or the channel count resets the measurement and
    // rebuilds the weighting filters.
    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value);
    bool Stereo() const { return FStereo; }
    void SetStereo(bool Value);
    // Delay of the weighting filter in frames.
    int SampleDelay() const { return 64; }

    TKlsLoudnessPeakMode PeakMode = pmMax;
    // Target of the loudest resulting channel peak, 0..1.
    float Volume = 0.95f;
    TKlsLoudnessVolumeMode VolumeMode = vmPercent;
    bool MaintainStereoRatio = false;
    bool HumanMode = false;

    int TrackCount() const { return int(FTracks.size()); }
    // Values <= 0 become 1.
    void SetTrackCount(int Value);
    int CurrentTrack() const { return FCurrentTrack; }
    // Clamped to 0 .. TrackCount - 1.
    void SetCurrentTrack(int Value);

    bool GetChannelEnabled(int Channel) const;
    void SetChannelEnabled(int Channel, bool Enabled);

    // Where the settings live in the program ini.
    QString Section = QStringLiteral("Loudness");
    // Key Index: 0 volume, 1 peak mode, 2 human mode, 3 maintain ratio.
    void SetKeyName(int Index, const QString &Name);
    QString KeyName(int Index) const;
    void LoadSettings(const QString &IniFileName);
    void SaveSettings(const QString &IniFileName) const;

    void Restart();
    void RestartTrack(int Index);
    void Measure(const TStereoFrame &Frame);
    // Instead of measuring: Peak and Level of the current track (the right
    // channel only in stereo).
    void SetPeakLevels(float Left, float Right);
    void FinishMeasure();
    // False when there is nothing to scale by (every level or every
    // resulting peak is 0, as in silence): the gains stay 1 then, so the
    // material passes unchanged.
    bool CalcGains();
    void Process(const TStereoFrame &InFrame, TStereoFrame &OutFrame) const;
    void EndScale() {}

    const TKlsLoudnessTrackLevels &Levels(int Track, int Channel) const { return FTracks[size_t(Track)][size_t(Channel)]; }
    // Seconds measured so far, the current partial one included.
    int SecondsInUse() const { return FSecondsInUse; }

private:
    void Reset();
    void SetFormat(int Frequency, bool Stereo);
    void BuildFilters();
    void MeasureSample(int Channel, float X);
    bool Weighted() const;

    int FFrequency = 44100;
    bool FStereo = false;
    int FCurrentTrack = 0;
    std::array<bool, 2> FChannelEnabled = {true, true};
    std::array<QString, 4> FKeys;
    std::vector<std::array<TKlsLoudnessTrackLevels, 2>> FTracks;
    // Per second and channel the largest magnitude of the (weighted) signal.
    std::vector<std::array<float, 2>> FHistory;
    int FFrameInSecond = 0;
    int FSecond = 0;
    int FSecondsInUse = 1;
    std::array<std::unique_ptr<TFaltung>, 2> FFilters;
};
