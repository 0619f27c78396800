#pragma once
// The work of the click filter: per channel a click detector and a pop
// detector scan the range, every event they report is repaired in place,
// a stretch is scanned again after a repair to catch clicks hidden by bigger
// ones, and instead of the repaired audio the removed signal can be written.
// The form supplies the settings, the question before each repair and the
// progress display.

#include "devices/core/WavType.h"
#include "filters/core/framework/FilterEngine.h"
#include "filters/core/restoration/RangeFilterRun.h"
#include "filters/core/restoration/KlsFilterClickDetect.h"
#include "filters/core/restoration/KlsFilterClickRepair.h"
#include "wavedata/core/dsp/Fifo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QString;
class TCustomIniFile;
class TFilterJobPrompt;
class TFrameRange;
class TFrameReader;
template <class TSettings>
class TSettingsKey;

struct TClickFilterSettings {
    static constexpr const char *Section = "ClickFilter";
    // Both thresholds: the level edits' range and step.
    static constexpr float LevelMin = 2.0f;
    static constexpr float LevelMax = 50.0f;
    static constexpr float LevelStep = 0.1f;

    float ClickLevel = 10.0f;   // "ClickLevel": threshold of both click detectors
    float PopLevel = 15.0f;     // "PopLevel": threshold of both pop detectors
    bool ClickDetect = true;    // "ClickDetect"
    bool PopDetect = true;      // "PopDetect"
    bool MultiPass = true;      // "MultiPass": rescan after repairs
    bool Query = false;         // "Query": ask before each repair
    bool ExtractClicks = false; // "ExtractClicks": write what was removed

    // The keys with their ranges.
    static std::span<const TSettingsKey<TClickFilterSettings>> Keys();
    // Each key with its default when missing or unreadable, held to its range.
    void Load(TCustomIniFile &Ini, const QString &SectionName);
    void Save(TCustomIniFile &Ini, const QString &SectionName) const;
};

// Built-in presets: the text key of the name, then the values as ini strings.
struct TClickFilterPreset {
    const char *Name;
    const char *ClickDetect;
    const char *ClickLevel;
    const char *PopDetect;
    const char *PopLevel;
};
inline constexpr TClickFilterPreset ClickFilterPresets[] = {
    {"PresetClicksSmall", "1", "10", "0", "15"},
    {"PresetClicksBig", "1", "5", "0", "5"},
    {"PresetClicksPopsSmall", "1", "10", "1", "15"},
    {"PresetClicksPopsBig", "1", "5", "1", "5"},
};

// One detected event as the repair sees it.
struct TClickEvent {
    int Channel = 0;
    bool Pop = false;
    int32_t Start = 0, Peak = 0, End = 0;
    // First frame of the repair buffer.
    int32_t BufStart = 0;
    // The repair was kept (a repair that made the span louder is not).
    bool Repaired = false;
};

enum class TClickAnswer { Yes, No, All, Cancel };

// The stages a run reports progress under.
enum TClickFilterStage { ClickStageRemoving = 0, ClickStageExtracting = 1 };

class TClickFilterEngine {
public:
    TClickFilterEngine();
    ~TClickFilterEngine();

    const TClickFilterSettings &Settings() const { return FSettings; }
    void SetSettings(const TClickFilterSettings &Settings);

    // Removes (or extracts) the clicks and pops of the range in the channels
    // the format processes; the detectors' time constants follow its rate.
    // Not Completed after a cancel: the audio is then repaired up to where
    // the scan got.
    TRangeFilterResult Process(TFrameRange &Range, const TFilterFormat &Format, const TRangeFilterEvents &Events);

    // Asked before each repair is written while Query is set, until answered
    // All. No leaves the event as it was; Cancel also ends the run.
    std::function<TClickAnswer(const TClickEvent &Event)> OnQuery;
    // The counters changed (called with the progress, at most every 4096 frames).
    std::function<void()> OnStatus;
    // A repair was computed: the plot holds it.
    std::function<void()> OnPlot;
    // The three above through Prompt (which outlives the run).
    void BindPrompt(TFilterJobPrompt &Prompt);

    int ClickCount() const { return FClickCount; }
    int PopCount() const { return FPopCount; }
    int32_t LastPosition() const { return FLastPosition; }
    int LastChannel() const { return FLastChannel; }

    // The last repair: the buffer before and after.
    struct TPlot {
        std::vector<float> Unrepaired;
        std::vector<float> Repaired;
        bool Valid = false;
    };
    const TPlot &Plot() const { return FPlot; }

private:
    struct TScan {
        bool Pops = false;
        int32_t Pos = 0;
        int32_t Restart = 0;
        int32_t RewindAt = -1;
        int32_t LastEnd[2] = {-1, -1};
        int32_t LastStart[2] = {-1, -1};
        int32_t LastEventEnd[2] = {-1, -1};
        int Repeats[2] = {0, 0};
        std::unique_ptr<TFrameReader> Reader;
    };

    void SetFrequency(int Hz);
    TVirtualClickDetector &Detector(bool Pops, int Channel);
    void ResetScan(TScan &Scan, bool Pops);
    bool ScanStep(TScan &Scan, int32_t Limit);
    bool RepairEvent(int Channel, int32_t Start, int32_t Peak, int32_t End, bool Pop);
    // Every few thousand steps: the status and the progress; true on a cancel.
    bool Checkpoint();
    void Feed(const TStereoFrame &Frame);
    void FlushExtraction(int32_t UpTo);
    int BufferSize(bool Pop) const;

    int FFrequency = 44100;
    TClickFilterSettings FSettings;
    TClickDetector FClickDetectors[2];
    TPopDetector FPopDetectors[2];
    TClickRepair FRepair;
    std::vector<TStereoFrame> FRepairFrames;

    // The run.
    TFrameRange *FRange = nullptr;
    TFilterFormat FFormat;
    // The first and last channel the format processes.
    int FFirstProcessed = 0;
    int FLastProcessed = 1;
    const TRangeFilterEvents *FEvents = nullptr;
    TScan FClickScan;
    TScan FPopScan;
    int FClickCount = 0;
    int FPopCount = 0;
    int32_t FLastPosition = 0;
    int FLastChannel = 0;
    bool FStatusDirty = false;
    bool FRepairedAny = false;
    // The extraction wrote a frame that differs from what the store held.
    bool FExtractChanged = false;
    bool FAnswerAll = false;
    bool FCancelled = false;
    int32_t FFurthest = 0;
    TPlot FPlot;

    bool FExtracting = false;
    int32_t FExtractCount = 0;
    int32_t FExtractDelay = 0;
    TSingleFifo FExtractFifos[2];
};
