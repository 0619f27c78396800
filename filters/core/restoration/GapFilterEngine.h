#pragma once
// The work of the gap filter: drop-outs (stretches in which a channel stays
// at a nearly constant level inside running audio, as tape drop-outs and
// faulty transfers leave them) are found per channel and bridged with the
// waveform's periods before and after them, cross-faded into each other and
// blended into the audio over 2 ms at both ends.

#include "filters/core/framework/FilterEngine.h"
#include "filters/core/restoration/RangeFilterRun.h"

#include <cstdint>
#include <span>
#include <vector>

class QString;
class TCustomIniFile;
class TFrameRange;
template <class TSettings>
class TSettingsKey;

struct TGapFilterSettings {
    static constexpr const char *Section = "GapFilter";
    static constexpr int DetectLimitMin = -80;
    static constexpr int DetectLimitMax = -40;
    static constexpr int MinGapWidthMin = 1;
    static constexpr int MinGapWidthMax = 100;

    int DetectLimit = -70; // "DetectLimit": flatness tolerance in dB of full scale
    int MinGapWidth = 30;  // "MinGapWidth": shortest gap in tenths of a millisecond

    static std::span<const TSettingsKey<TGapFilterSettings>> Keys();
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

class TGapFilterEngine {
public:
    const TGapFilterSettings &Settings() const { return FSettings; }
    void SetSettings(const TGapFilterSettings &Settings) { FSettings = Settings; }

    // Bridges the gaps of each channel the format processes, at its rate;
    // progress is reported with the channel as stage. Not Completed after a
    // cancel (the gap being measured then is left as it was).
    TRangeFilterResult Process(TFrameRange &Range, const TFilterFormat &Format, const TRangeFilterEvents &Events);

    // Sizes of the last run, in frames: the blends (2 ms), the compared
    // stretch of the period search (5 ms), the longest period and the
    // search behind a gap (50 ms), the shortest gap.
    int32_t CrossFade() const { return FCrossFade; }
    int32_t CompareLength() const { return FCompareLength; }
    int32_t MaxSearch() const { return FMaxSearch; }
    int32_t GapWindow() const { return FGapWindow; }

private:
    // False on a cancel.
    bool ScanChannel(int C);
    // Gap GapStart..GapEnd of channel C with After frames of audio behind it.
    void RepairGap(int C, int32_t GapStart, int32_t GapEnd, int32_t After);
    // The lag in First..Last whose stretch of CompareLength frames from Origin
    // (going in Direction) best matches the one at Origin; First when none.
    int32_t BestLag(int32_t Origin, int Direction, int32_t First, int32_t Last) const;
    double X(int32_t Frame) const { return FX[size_t(Frame - FXFirst)]; }

    TGapFilterSettings FSettings;
    TFilterFormat FFormat;
    int32_t FCrossFade = 0;
    int32_t FCompareLength = 0;
    int32_t FMaxSearch = 0;
    int32_t FGapWindow = 0;
    double FLimit = 0.0;

    TFrameRange *FRange = nullptr;
    const TRangeFilterEvents *FEvents = nullptr;
    bool FModified = false;
    bool FCancelled = false;
    // One channel of the frames around a gap, from frame FXFirst on.
    std::vector<double> FX;
    int32_t FXFirst = 0;
    std::vector<double> FFwd;
    std::vector<double> FBwd;
    std::vector<float> FOut;
};
