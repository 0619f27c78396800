#pragma once
// The track processor's program-wide defaults: one record, read from the
// program ini once per run, written back from the window, reset on request.
// New tracks take their processing settings from it.

#include <QString>

#include <array>
#include <functional>

class TCustomIniFile;

constexpr int TrackProcessorMaxFilters = 99;

// What a files-mode run does with its source files; the numbers are stored.
enum class TTrackFileMode : int {
    NewTracks = 0, // new files in the target folder
    Backup = 1,    // the source is replaced, the old one kept as a backup
    Overwrite = 2, // the source is replaced
    CopyNames = 3, // the sources' names in the target folder
};

// The tracks take their sources' place.
constexpr bool WritesInPlace(TTrackFileMode Mode)
{
    return Mode == TTrackFileMode::Backup || Mode == TTrackFileMode::Overwrite;
}

// The output format as the format box's index, which is stored: the six
// built-in formats, then every codec plug-in that encodes.
enum class TTrackFormat : int {
    WavPcm = 0,
    Mp3Library = 1,
    Mp3Outside = 2,
    KlsCompressed = 3,
    KlsAdpcm = 4,
    KlsPcm = 5,
    FirstPlugin = 6,
};

struct TTrackProcessorOptions {
    TTrackFormat FileFormat = TTrackFormat::WavPcm;
    int ResampleFrequency = 44100;
    int ResampleBits = 16;
    bool ResampleStereo = true;
    bool Resample = false;
    bool SpeedCorrection = false;
    int SpeedCorrectionIndex = 4;
    int SpeedCorrectionUser = 10000; // percent x 100
    int TrackStartNr = 1;
    QString TrackPrefix = QStringLiteral("track");
    bool SongInfoSyncID3v1v2 = false;
    bool SongInfoTrackEnum = true;
    bool UseOutputFormat = false;
    bool UseSameSettingsForAllTracks = true;
    TTrackFileMode TrackFileMode = TTrackFileMode::NewTracks;
    bool LogFile = false;
    bool Shutdown = false;
    int KCDDriveIndex = 0;
    bool KCDBurn = false;
    bool KCDSimulation = false;
    bool KCDDiskAtOnce = false;
    bool KCDNoPause = false;
    bool KCDAutoStart = true;
    int KCDSpeed = -1;
    int ScanPause = 2000;      // ms
    int ScanMinTrackLen = 90;  // s
    int ScanTriggerDB = -50;
    bool ScanTriggerAuto = true;
    bool UseFilters = true;
    int StartVolume = 80;
    int FinalVolume = 95;
    bool StartScale = false;
    bool FinalScale = false;
    bool MeanScale = false;
    bool MaintainStereoRatio = true;
    bool HumanScale = false;
    int NumFilter = 3;
    std::array<QString, TrackProcessorMaxFilters> Filters;
    std::array<QString, TrackProcessorMaxFilters> FilterUserProfiles;
    std::array<int, TrackProcessorMaxFilters> FilterNumTimes;

    // Set by the first call of ReadWriteTrackProcessorOptions in the run.
    bool ReadOnce = false;

    TTrackProcessorOptions();
};

// The record every track-processor window of the run shares.
TTrackProcessorOptions &TrackProcessorOptions();

// Copies the window's controls into the record (the per-track fields and the
// filter chain too); returns whether the window had a selected track, that
// is whether it gave the per-track fields and the chain.
using TTrackProcessorOptionsFromForm = std::function<bool(TTrackProcessorOptions &Options)>;

// FromForm given: write the record from the window's controls. Without it:
// read (only once per run unless Reset). Reset first erases [Trackprocessor]
// and [Trackprocessor.Warning] and loads the built-in defaults.
void ReadWriteTrackProcessorOptions(TTrackProcessorOptions &Options, TCustomIniFile &Ini,
                                    const TTrackProcessorOptionsFromForm &FromForm, bool Reset);
// The same on the program ini and the shared record.
void ReadWriteTrackProcessorOptions(const TTrackProcessorOptionsFromForm &FromForm, bool Reset);

// The built-in defaults, except ScanMinTrackLen and ScanTriggerAuto, which
// keep their values.
void ResetTrackProcessorOptions(TTrackProcessorOptions &Options);
// Three built-in filters, nothing else in the chain.
void ResetTrackProcessorFilterChain(TTrackProcessorOptions &Options);

// One key of [Trackprocessor]: Write stores Value, else Value is read with
// itself as the default.
void OptionString(TCustomIniFile &Ini, const QString &Key, QString &Value, bool Write);
void OptionInteger(TCustomIniFile &Ini, const QString &Key, int &Value, bool Write);
void OptionBool(TCustomIniFile &Ini, const QString &Key, bool &Value, bool Write);

// "1" for true.
bool TrackProcessorUseAsDefault(TCustomIniFile &Ini);
void SetTrackProcessorUseAsDefault(TCustomIniFile &Ini, bool Value);
