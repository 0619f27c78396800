#include "trackproc/core/KlsTrackProcessorOptions.h"

#include "foundation/config/KlsCfg.h"
#include "platform/core/IniFile.h"

#include <algorithm>
#include <climits>
#include <variant>

namespace {

const QString Section = QStringLiteral("Trackprocessor");
const QString WarningSection = QStringLiteral("Trackprocessor.Warning");

const char *const BuiltInFilters[3] = {"fiClickPop", "fiRumpel", "fiFFTNoise"};

// One key of the section with its field and, for numbers, the range a read
// value is held to. A value outside it is clamped, or (OutsideIsDefault)
// replaced by the built-in default.
struct TOptionKey {
    const char *Key;
    std::variant<int TTrackProcessorOptions::*, bool TTrackProcessorOptions::*, QString TTrackProcessorOptions::*>
        Field;
    int Min = INT_MIN;
    int Max = INT_MAX;
    bool OutsideIsDefault = false;
};

using O = TTrackProcessorOptions;

// In the order the keys are read and written.
const TOptionKey Keys[] = {
    {"FileFormat", &O::FileFormat, 0},
    {"ResampleFrequency", &O::ResampleFrequency, 1000, 1000000, true},
    {"ResampleBits", &O::ResampleBits, 8, 32, true},
    {"ResampleStereo", &O::ResampleStereo},
    {"Resample", &O::Resample},
    {"TrackStartNr", &O::TrackStartNr, 0},
    {"TrackPrefix", &O::TrackPrefix},
    {"SongInfoSyncID3v1v2", &O::SongInfoSyncID3v1v2},
    {"SongInfoTrackEnum", &O::SongInfoTrackEnum},
    {"UseOutputFormat", &O::UseOutputFormat},
    {"UseSameSettingsForAllTracks", &O::UseSameSettingsForAllTracks},
    {"TrackFileMode", &O::TrackFileMode, 0, 3},
    {"LogFile", &O::LogFile},
    {"Shutdown", &O::Shutdown},
    {"KCDDriveIndex", &O::KCDDriveIndex, 0},
    {"KCDBurn", &O::KCDBurn},
    {"KCDSimulation", &O::KCDSimulation},
    {"KCDDiskAtOnce", &O::KCDDiskAtOnce},
    {"KCDNoPause", &O::KCDNoPause},
    {"KCDAutoStart", &O::KCDAutoStart},
    {"KCDSpeed", &O::KCDSpeed, -1},
    {"ScanPause", &O::ScanPause, 0, 3600000},
    {"ScanMinTrackLen", &O::ScanMinTrackLen, 0, 360000},
    {"ScanTriggerDB", &O::ScanTriggerDB, -140, 0},
    {"ScanTriggerAuto", &O::ScanTriggerAuto},
    {"UseFilters", &O::UseFilters},
    {"StartVolume", &O::StartVolume, 0, 10000},
    {"FinalVolume", &O::FinalVolume, 0, 10000},
    {"StartScale", &O::StartScale},
    {"FinalScale", &O::FinalScale},
    {"MeanScale", &O::MeanScale},
    {"MaintainStereoRatio", &O::MaintainStereoRatio},
    {"HumanScale", &O::HumanScale},
    {"NumFilter", &O::NumFilter, 0, TrackProcessorMaxFilters},
};

int Held(const TOptionKey &K, int Value, int Default)
{
    if (Value >= K.Min && Value <= K.Max)
        return Value;
    return K.OutsideIsDefault ? Default : std::clamp(Value, K.Min, K.Max);
}

void WalkKeys(TTrackProcessorOptions &Options, TCustomIniFile &Ini, bool Write)
{
    static const TTrackProcessorOptions Defaults;
    for (const TOptionKey &k : Keys) {
        const QString key = QLatin1String(k.Key);
        if (auto *f = std::get_if<int O::*>(&k.Field)) {
            OptionInteger(Ini, key, Options.**f, Write);
            if (!Write)
                Options.**f = Held(k, Options.**f, Defaults.**f);
        } else if (auto *b = std::get_if<bool O::*>(&k.Field)) {
            OptionBool(Ini, key, Options.**b, Write);
        } else {
            OptionString(Ini, key, Options.*std::get<QString O::*>(k.Field), Write);
        }
    }
    const TOptionKey times{"FilterNumTimes", &O::NumFilter, 1, 999};
    for (int i = 0; i < Options.NumFilter; ++i) {
        const QString nn = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        OptionString(Ini, QStringLiteral("Filter") + nn, Options.Filters[size_t(i)], Write);
        OptionString(Ini, QStringLiteral("FilterUserProfile") + nn, Options.FilterUserProfiles[size_t(i)], Write);
        int &n = Options.FilterNumTimes[size_t(i)];
        OptionInteger(Ini, QStringLiteral("FilterNumTimes") + nn, n, Write);
        if (!Write)
            n = Held(times, n, 1);
    }
}

} // namespace

TTrackProcessorOptions::TTrackProcessorOptions()
{
    ResetTrackProcessorFilterChain(*this);
}

TTrackProcessorOptions &TrackProcessorOptions()
{
    static TTrackProcessorOptions options;
    return options;
}

void ResetTrackProcessorFilterChain(TTrackProcessorOptions &Options)
{
    Options.NumFilter = 3;
    for (int i = 0; i < TrackProcessorMaxFilters; ++i) {
        Options.Filters[size_t(i)] = i < 3 ? QLatin1String(BuiltInFilters[i]) : QString();
        Options.FilterUserProfiles[size_t(i)].clear();
        Options.FilterNumTimes[size_t(i)] = 1;
    }
}

void ResetTrackProcessorOptions(TTrackProcessorOptions &Options)
{
    const int minTrackLen = Options.ScanMinTrackLen;
    const bool triggerAuto = Options.ScanTriggerAuto;
    const bool readOnce = Options.ReadOnce;
    Options = TTrackProcessorOptions();
    Options.ScanMinTrackLen = minTrackLen;
    Options.ScanTriggerAuto = triggerAuto;
    Options.ReadOnce = readOnce;
}

void ReadWriteTrackProcessorOptions(TTrackProcessorOptions &Options, TCustomIniFile &Ini,
                                    const TTrackProcessorOptionsFromForm &FromForm, bool Reset)
{
    if (Reset) {
        Ini.EraseSection(Section);
        Ini.EraseSection(WarningSection);
        ResetTrackProcessorOptions(Options);
    }
    const bool write = bool(FromForm);
    if (!write && !Reset && Options.ReadOnce)
        return;
    Options.ReadOnce = true;
    if (write) {
        // The per-track fields keep the record's values when the window has
        // no selected track; the chain falls back to the built-in one.
        TTrackProcessorOptions taken = Options;
        if (FromForm(taken))
            Options = taken;
        else {
            const TTrackProcessorOptions kept = Options;
            Options = taken;
            Options.UseFilters = kept.UseFilters;
            Options.StartVolume = kept.StartVolume;
            Options.FinalVolume = kept.FinalVolume;
            Options.StartScale = kept.StartScale;
            Options.FinalScale = kept.FinalScale;
            Options.MeanScale = kept.MeanScale;
            Options.MaintainStereoRatio = kept.MaintainStereoRatio;
            Options.HumanScale = kept.HumanScale;
            ResetTrackProcessorFilterChain(Options);
        }
        Options.ReadOnce = true;
    } else {
        ResetTrackProcessorFilterChain(Options);
    }
    WalkKeys(Options, Ini, write);
    Ini.UpdateFile();
}

void ReadWriteTrackProcessorOptions(const TTrackProcessorOptionsFromForm &FromForm, bool Reset)
{
    TIniFile ini(CfgIniFileName());
    ReadWriteTrackProcessorOptions(TrackProcessorOptions(), ini, FromForm, Reset);
}

void OptionString(TCustomIniFile &Ini, const QString &Key, QString &Value, bool Write)
{
    if (Write)
        Ini.WriteString(Section, Key, Value);
    else
        Value = Ini.ReadString(Section, Key, Value);
}

void OptionInteger(TCustomIniFile &Ini, const QString &Key, int &Value, bool Write)
{
    if (Write)
        Ini.WriteInteger(Section, Key, Value);
    else
        Value = Ini.ReadInteger(Section, Key, Value);
}

void OptionBool(TCustomIniFile &Ini, const QString &Key, bool &Value, bool Write)
{
    if (Write)
        Ini.WriteBool(Section, Key, Value);
    else
        Value = Ini.ReadBool(Section, Key, Value);
}

bool TrackProcessorUseAsDefault(TCustomIniFile &Ini)
{
    return Ini.ReadBool(Section, QStringLiteral("UseAsDefault"), false);
}

void SetTrackProcessorUseAsDefault(TCustomIniFile &Ini, bool Value)
{
    Ini.WriteBool(Section, QStringLiteral("UseAsDefault"), Value);
}
