/*
 * Moves the track processor's settings between one record in memory and the [Trackprocessor]
 * section of an ini. A single table of keys drives both directions, and the filter chain is one
 * entry of that table with its own read and write functions. ReadWriteTrackProcessorOptions picks
 * the direction by whether it is given a form callback, and the record's ReadOnce flag makes later
 * plain reads return at once. The chain functions need NumFilter to be up to date, so its key
 * stands before theirs in the table.
 */
#include "trackproc/core/KlsTrackProcessorOptions.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/IniFile.h"

#include <algorithm>
#include <climits>

namespace {

const QString Section = QStringLiteral("Trackprocessor");
// This section is erased here, on a reset and on a save, but not read or written.
const QString WarningSection = QStringLiteral("Trackprocessor.Warning");

// Filter ids in chain order. ResetTrackProcessorFilterChain puts them at indices 0 to 2, so its
// NumFilter of 3 and its test for i < 3 have to change together with this array.
const char *const BuiltInFilters[3] = {"fiClickPop", "fiRumpel", "fiFFTNoise"};

using O = TTrackProcessorOptions;

// Pads the number to two digits: ("Filter", 3) gives "Filter03". The largest chain, 99 entries,
// still fits two digits.
QString ChainKey(const char *Name, int Number)
{
    return QLatin1String(Name) + QStringLiteral("%1").arg(Number, 2, 10, QLatin1Char('0'));
}

// The first NumFilter entries of the chain, three keys each; a read keeps
// an entry's value where its key is missing.
int ChainLength(const O &Options)
{
    // The arrays hold 99 entries, so the clamp keeps both loops inside them whatever the record
    // says: -2 gives 0 and 150 gives 99.
    return std::clamp(Options.NumFilter, 0, TrackProcessorMaxFilters);
}

// Uses the NumFilter that the preceding table entry has just read. Entries past that length are
// not touched, so they keep what the record held before.
void ReadChain(TCustomIniFile &Ini, const QString &S, O &Options, const TSettingsKey<O>::TUnreadable &)
{
    for (int i = 0; i < ChainLength(Options); ++i) {
        QString &name = Options.Filters[size_t(i)];
        name = Ini.ReadString(S, ChainKey("Filter", i + 1), name);
        QString &profile = Options.FilterUserProfiles[size_t(i)];
        profile = Ini.ReadString(S, ChainKey("FilterUserProfile", i + 1), profile);
        int &n = Options.FilterNumTimes[size_t(i)];
        n = Ini.ReadInteger(S, ChainKey("FilterNumTimes", i + 1), n);
        // A stored 0 becomes 1 and 5000 becomes 999, so a listed filter runs at least once.
        n = std::clamp(n, 1, 999);
    }
}

// Numbered keys beyond the current length are not removed here. They do no harm to a later read,
// which stops at the stored NumFilter.
void WriteChain(TCustomIniFile &Ini, const QString &S, const O &Options)
{
    for (int i = 0; i < ChainLength(Options); ++i) {
        Ini.WriteString(S, ChainKey("Filter", i + 1), Options.Filters[size_t(i)]);
        Ini.WriteString(S, ChainKey("FilterUserProfile", i + 1), Options.FilterUserProfiles[size_t(i)]);
        Ini.WriteInteger(S, ChainKey("FilterNumTimes", i + 1), Options.FilterNumTimes[size_t(i)]);
    }
}

// In the order the keys are read and written; a read value outside its
// range is clamped (the rates and bits: see ReadOptionKeys).
constexpr TSettingsKey<O> Keys[] = {
    TSettingsKey<O>::Mode<&O::FileFormat>("FileFormat", 0),
    {"ResampleFrequency", &O::ResampleFrequency, 1000, 1000000},
    {"ResampleBits", &O::ResampleBits, 8, 32},
    {"ResampleStereo", &O::ResampleStereo},
    {"Resample", &O::Resample},
    {"TrackStartNr", &O::TrackStartNr, 0},
    {"TrackPrefix", &O::TrackPrefix},
    {"SongInfoSyncID3v1v2", &O::SongInfoSyncID3v1v2},
    {"SongInfoTrackEnum", &O::SongInfoTrackEnum},
    {"UseOutputFormat", &O::UseOutputFormat},
    {"UseSameSettingsForAllTracks", &O::UseSameSettingsForAllTracks},
    TSettingsKey<O>::Mode<&O::TrackFileMode>("TrackFileMode", 0, 3),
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
    {"Filter", &ReadChain, &WriteChain},
};

// Each key with the record's value as its default. A rate or bit depth
// outside its range is no near miss: it takes the built-in default.
void ReadOptionKeys(TTrackProcessorOptions &Options, TCustomIniFile &Ini)
{
    static const TTrackProcessorOptions BuiltIn;
    // A copy, because Options is overwritten during the read while its earlier values still serve
    // as the defaults.
    const TTrackProcessorOptions current = Options;
    ReadSettingsKeys(Ini, Section, Options, Keys, current);
    // Has to come before the clamping below, which would hide that a value was out of range. A
    // stored rate of 500 becomes 44100 here instead of the lower limit 1000, and 64 bits become 16
    // instead of 32.
    for (int O::*field : {&O::ResampleFrequency, &O::ResampleBits}) {
        const TSettingsKey<O> &key = SettingsKeyOf(TSettingsKeysOf<O>(Keys), field);
        if (Options.*field < key.IntMin() || Options.*field > key.IntMax())
            Options.*field = BuiltIn.*field;
    }
    ClampSettingsKeys(Options, TSettingsKeysOf<O>(Keys));
}

} // namespace

// The scalar fields have their initial values in the class, but FilterNumTimes has none, so the
// chain must be filled before the record is used.
TTrackProcessorOptions::TTrackProcessorOptions()
{
    ResetTrackProcessorFilterChain(*this);
}

TTrackProcessorOptions &TrackProcessorOptions()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for the whole run.
    static TTrackProcessorOptions options;
    return options;
}

void ResetTrackProcessorFilterChain(TTrackProcessorOptions &Options)
{
    Options.NumFilter = 3;
    // Goes through all 99 entries, not just the first three, so no name or profile of a longer
    // chain is left to reappear when NumFilter grows again.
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
    // ReadOnce describes the run and is no setting. If the fresh record cleared it, the next plain
    // read would load the ini over the values just reset.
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
        // UseAsDefault is stored in the same section, so a reset removes it too and it reads as
        // false afterwards.
        Ini.EraseSection(Section);
        Ini.EraseSection(WarningSection);
        ResetTrackProcessorOptions(Options);
    }
    // An empty std::function converts to false, so passing none selects reading.
    const bool write = bool(FromForm);
    // A reset goes on even if the record was read before: with the section erased, the read below
    // finds no keys and the defaults just loaded stay.
    if (!write && !Reset && Options.ReadOnce)
        return;
    Options.ReadOnce = true;
    if (write) {
        // The per-track fields keep the record's values when the window has
        // no selected track; the chain falls back to the built-in one.
        TTrackProcessorOptions taken = Options;
        // The callback fills a copy, so the old per-track values are still in Options if it
        // returns false.
        if (FromForm(taken))
            Options = taken;
        else {
            // With no selected track, the program-wide fields are taken from the window, the eight
            // per-track fields below go back to their old values, and the chain is reset.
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
        // Set again because the callback may have replaced the whole record it was given.
        Options.ReadOnce = true;
    } else {
        // Missing chain keys keep the record's values, so the chain starts from the built-in one:
        // without a Filter01 key the first filter is fiClickPop, not one left from before.
        ResetTrackProcessorFilterChain(Options);
    }
    if (write) {
        // Saved options start afresh: the warnings silenced are asked again.
        Ini.EraseSection(WarningSection);
        SaveSettingsKeys(Ini, Section, Options, Keys);
    } else
        ReadOptionKeys(Options, Ini);
    // Also needed after a read, because a reset has erased sections that must reach the file.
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

// Applies no range, unlike the table above, so a caller has to check the number it gets.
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

// Does not call UpdateFile, so flushing the ini is left to the caller.
void SetTrackProcessorUseAsDefault(TCustomIniFile &Ini, bool Value)
{
    Ini.WriteBool(Section, QStringLiteral("UseAsDefault"), Value);
}
