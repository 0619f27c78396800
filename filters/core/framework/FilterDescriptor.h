#pragma once
// A filter as the program knows it without any window: its id and texts,
// its settings (read from and written to profiles of the program ini), and
// the engine made from them, offline (a job over a range of a store) and
// in real time. The filter windows edit the same settings and show a
// running job; the editor, the remote control, the recorder, the racks and
// the track processor's chains run filters from here.
//
// TFilterSetup holds one filter's settings, whatever their type; a filter's
// own code and its window use the typed TFilterDescriptorOf<TSettings> and
// TFilterSetupOf<TSettings>.

#include "filters/core/framework/FilterRangeRun.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

class TCustomIniFile;
class TFilterJob;
class TFilterProfileStore;
class TFilterSetup;
class TRealTimeProcessor;
class TWavTmp;
struct TFilterJobEvents;

// A built-in preset: the text key of its name in the filter's text file,
// and the keys it sets (every other key takes its default).
struct TFilterPresetValue {
    QString Key;
    QString Value;
};
struct TFilterPreset {
    const char *NameKey;
    std::vector<TFilterPresetValue> Values;
};

// The group a filter is listed in; the numbers are the lists' own.
enum class TFilterCategory : int {
    Repair = 1,
    Noise = 2,
    Frequency = 3,
    Effect = 4,
    // Plug-ins, which have no descriptor.
    Plugin = 5,
};

struct TFilterInfo {
    // "fiClickPop": the filter id, also the key of its display name in
    // "klsfilter.txr".
    const char *Id;
    TFilterCategory Category;
    // The settings' section of the program ini; user profiles lie in
    // "<Section>.<name>".
    const char *Section;
    // The texts of the filter's window: its run's status texts and its
    // presets' names.
    const char *TextFile;
    // The status text key of each stage a run reports, by stage number.
    std::vector<const char *> StageKeys;
    // A stereo document must have both channels selected.
    bool BothChannels = false;
    // It also runs in real time (the recorder, the effects rack).
    bool RealTime = false;
    // It works on stereo documents only.
    bool StereoOnly = false;
};

class TFilterDescriptor {
public:
    explicit TFilterDescriptor(TFilterInfo Info);
    virtual ~TFilterDescriptor();
    TFilterDescriptor(const TFilterDescriptor &) = delete;
    TFilterDescriptor &operator=(const TFilterDescriptor &) = delete;

    QString Id() const { return QString::fromLatin1(FInfo.Id); }
    const char *IdLatin1() const { return FInfo.Id; }
    TFilterCategory Category() const { return FInfo.Category; }
    QString Section() const { return QString::fromLatin1(FInfo.Section); }
    QString TextFile() const { return QString::fromLatin1(FInfo.TextFile); }
    // The status text key of Stage; empty for a stage the filter does not
    // name.
    QString StageKey(int Stage) const;
    int StageCount() const { return int(FInfo.StageKeys.size()); }
    bool NeedsBothChannels() const { return FInfo.BothChannels; }
    bool RealTime() const { return FInfo.RealTime; }
    bool StereoOnly() const { return FInfo.StereoOnly; }
    // The channels Format selects suit the filter.
    bool ChannelsUsable(const TFilterFormat &Format) const;

    virtual std::span<const TFilterPreset> Presets() const { return {}; }
    // The presets' names in the program's language, in their order (a
    // filter whose presets are no key lists names them itself).
    virtual QStringList PresetNames() const;
    // Registers every named preset with Store (with its keys, where it has
    // them).
    void AddPresets(TFilterProfileStore &Store) const;

    // Settings with their defaults.
    virtual std::unique_ptr<TFilterSetup> NewSetup() const = 0;
    // Loads profile Profile into Setup as the filter's window would: a user
    // profile or a preset by name, or with an empty name (or one the window
    // would not list) what the filter's section holds or names. Returns the
    // profile in use afterwards (empty for the section's own settings).
    virtual QString LoadProfile(TFilterSetup &Setup, const QString &Profile) const;

private:
    TFilterInfo FInfo;
};

class TFilterSetup {
public:
    explicit TFilterSetup(const TFilterDescriptor &Descriptor) : FDescriptor(Descriptor) {}
    virtual ~TFilterSetup();
    TFilterSetup(const TFilterSetup &) = delete;
    TFilterSetup &operator=(const TFilterSetup &) = delete;

    const TFilterDescriptor &Descriptor() const { return FDescriptor; }

    // Every setting from Section, each missing or unusable key with its
    // default; Save writes them all.
    virtual void Load(TCustomIniFile &Ini, const QString &Section) = 0;
    virtual void Save(TCustomIniFile &Ini, const QString &Section) const = 0;
    // Every setting with its default.
    virtual void Reset() = 0;
    // The offline work with these settings.
    virtual std::unique_ptr<TFilterJob> NewJob() const = 0;
    // The real-time processor with these settings; null for a filter that
    // only runs offline.
    virtual std::unique_ptr<TRealTimeProcessor> NewRealTime() const = 0;

    // Loads a profile (see TFilterDescriptor::LoadProfile).
    QString LoadProfile(const QString &Profile) { return FDescriptor.LoadProfile(*this, Profile); }
    // The offline run over Start..End of Store: Failed without touching the
    // store when the channel choice does not suit the filter. Modified tells
    // whether the store holds frames of the run.
    TFilterRunResult Run(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                         const TFilterJobEvents &Events, bool &Modified) const;

private:
    const TFilterDescriptor &FDescriptor;
};

template <class TSettings>
class TFilterSetupOf;

// A filter whose settings are a TSettings: the struct reads and writes
// itself (its Load and Save over its key table) unless the descriptor says
// otherwise.
template <class TSettings>
class TFilterDescriptorOf : public TFilterDescriptor {
public:
    using Settings = TSettings;
    using TFilterDescriptor::TFilterDescriptor;

    virtual TSettings Defaults() const { return TSettings{}; }
    virtual void Load(TCustomIniFile &Ini, const QString &Section, TSettings &Settings) const
    {
        Settings.Load(Ini, Section);
    }
    virtual void Save(TCustomIniFile &Ini, const QString &Section, const TSettings &Settings) const
    {
        Settings.Save(Ini, Section);
    }
    virtual std::unique_ptr<TFilterJob> NewJob(const TSettings &Settings) const = 0;
    virtual std::unique_ptr<TRealTimeProcessor> NewRealTime(const TSettings &Settings) const
    {
        (void)Settings;
        return nullptr;
    }

    std::unique_ptr<TFilterSetup> NewSetup() const override { return std::make_unique<TFilterSetupOf<TSettings>>(*this); }
    std::unique_ptr<TFilterSetupOf<TSettings>> NewTypedSetup() const
    {
        return std::make_unique<TFilterSetupOf<TSettings>>(*this);
    }
};

template <class TSettings>
class TFilterSetupOf final : public TFilterSetup {
public:
    explicit TFilterSetupOf(const TFilterDescriptorOf<TSettings> &Descriptor)
        : TFilterSetup(Descriptor), Settings(Descriptor.Defaults()), FTyped(Descriptor)
    {
    }

    TSettings Settings;

    void Load(TCustomIniFile &Ini, const QString &Section) override { FTyped.Load(Ini, Section, Settings); }
    void Save(TCustomIniFile &Ini, const QString &Section) const override { FTyped.Save(Ini, Section, Settings); }
    void Reset() override { Settings = FTyped.Defaults(); }
    std::unique_ptr<TFilterJob> NewJob() const override { return FTyped.NewJob(Settings); }
    std::unique_ptr<TRealTimeProcessor> NewRealTime() const override { return FTyped.NewRealTime(Settings); }

private:
    const TFilterDescriptorOf<TSettings> &FTyped;
};

// The settings of a setup whose descriptor is a TFilterDescriptorOf<TSettings>;
// any other setup is a fault of the caller.
template <class TSettings>
TSettings &SettingsOf(TFilterSetup &Setup)
{
    auto *typed = dynamic_cast<TFilterSetupOf<TSettings> *>(&Setup);
    if (!typed)
        std::abort();
    return typed->Settings;
}
