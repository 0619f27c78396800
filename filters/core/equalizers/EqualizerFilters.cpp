/*
 * Connects the two equalizers and the band, rumble and notch filters to the filter framework: a
 * descriptor for each names the filter, loads its settings and makes its job, and for the
 * equalizers a real-time processor too. The functions at the end are the way in, as the descriptor
 * classes are local here. Both equalizers look up profiles through one shared function, which
 * leaves the actual loading to two callbacks. The graphic equalizer is wrapped in classes that
 * hold a whole profile, because its curve can be worked out only once the rate is known.
 */
#include "filters/core/equalizers/EqualizerFilters.h"

#include "filters/core/effects/EffectFilterEngine.h"
#include "filters/core/equalizers/BandFilter.h"
#include "filters/core/equalizers/BinCutFilter.h"
#include "filters/core/equalizers/Equalizer.h"
#include "filters/core/equalizers/Equalizer10.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterProfileStore.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/IniFile.h"

// The names come in index order, one for each preset, and callers rely on that: a position in this
// list is used as the preset index.
QStringList EqualizerPresetNames(const char *TextFile, const char *(*Key)(int Index), int Count)
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QLatin1String(TextFile));
    QStringList names;
    for (int i = 0; i < Count; ++i) {
        const QString key = QLatin1String(Key(i));
        const QString name = texts.GetText(key);
        // A text that begins with '?' is not used as a name; the key takes its place, so the list
        // never loses an entry and the later positions stay right.
        names << (name.startsWith(QLatin1Char('?')) ? key : name);
    }
    return names;
}

namespace {

// Compares without regard to case and returns the preset index, or -1 for an empty or unknown
// name.
int BuiltInIndex(const QStringList &Names, const QString &Name)
{
    if (Name.isEmpty())
        return -1;
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// How both equalizers' windows load a profile: a built-in preset by name;
// a user preset from "<Section>.<name>"; with no name the main section,
// whose "Preset" key, when set, names the profile to load instead. Load
// takes the main section's settings and Section's; Preset the built-in one.
QString LoadEqualizerProfile(const QString &Name, const QString &Section, const QStringList &BuiltIn,
                             const std::function<void(TCustomIniFile &Ini, const QString &Section)> &Load,
                             const std::function<void(TCustomIniFile &Ini, int Preset)> &Preset)
{
    TIniFile file(CfgIniFileName());
    QString name = TFilterProfileStore::NormalizeProfileName(Name);
    // A "Preset" key naming the main section again ends the chain.
    for (int depth = 0; depth < 2; ++depth) {
        // Looked up first, so a built-in preset wins over a user preset of the same name.
        const int builtIn = BuiltInIndex(BuiltIn, name);
        if (builtIn >= 0) {
            Preset(file, builtIn);
            return BuiltIn[builtIn];
        }
        if (!name.isEmpty()) {
            Load(file, Section + QLatin1Char('.') + name);
            return name;
        }
        const QString stored =
            TFilterProfileStore::NormalizeProfileName(file.ReadString(Section, QStringLiteral("Preset"), {}));
        // The main section is loaded even if a preset follows. With no name given and Preset=Rock
        // stored, this pass loads the main section, and the next one loads "<Section>.Rock" and
        // returns "Rock".
        Load(file, Section);
        if (stored.isEmpty())
            return QString();
        name = stored;
    }
    return name;
}

// These settings hold at every rate, so jobs and processors get them complete when they are made,
// and the engine adapts its bin gains to the rate itself.
class TEqualizer10Descriptor final : public TFilterDescriptorOf<TEqualizer10Settings> {
public:
    TEqualizer10Descriptor()
        : TFilterDescriptorOf({"fiEqu10", TFilterCategory::Frequency, TEqualizer10Settings::Section,
                               "klsequalizer10.txr", {"Processing"},
                               false, true})
    {
    }
    QStringList PresetNames() const override
    {
        return EqualizerPresetNames("klsequalizer10.txr", &TEqualizer10Settings::PresetKey, TEqualizer10Settings::PresetCount);
    }
    QString LoadProfile(TFilterSetup &Setup, const QString &Profile) const override
    {
        TEqualizer10Settings &settings = SettingsOf<TEqualizer10Settings>(Setup);
        // Both callbacks write straight into the settings inside Setup. The returned name is that
        // of the profile loaded, or empty when only the main section was.
        return LoadEqualizerProfile(
            Profile, Section(), PresetNames(), [&](TCustomIniFile &Ini, const QString &S) { settings.Load(Ini, S); },
            [&](TCustomIniFile &, int Preset) { settings = TEqualizer10Settings::Preset(Preset); });
    }
    std::unique_ptr<TFilterJob> NewJob(const TEqualizer10Settings &Settings) const override
    {
        auto equalizer = std::make_unique<TEqualizer10>();
        // SetSettings clamps its own copy, so the values need no Normalize here.
        equalizer->SetSettings(Settings);
        return std::make_unique<TBlockFilterJob>(std::make_unique<TEffectFilterEngine>(std::move(equalizer), true));
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TEqualizer10Settings &Settings) const override
    {
        auto equalizer = std::make_unique<TEqualizer10>();
        equalizer->SetSettings(Settings);
        return equalizer;
    }
};

// The graphic equalizer takes its curve at the run's rate before it starts.
class TEqualizerProfileEngine final : public TFilterEngine {
public:
    explicit TEqualizerProfileEngine(const TEqualizerProfile &Profile) : FProfile(Profile) {}

    void Start(const TFilterFormat &Format) override
    {
        // Set before the settings, so that the curve built from them is already the one for this
        // rate.
        FEqualizer.SetFrequency(Format.Frequency);
        FEqualizer.SetSettings(FProfile.At(Format.Frequency));
        FEqualizer.SetStereo(Format.Stereo);
        // Left alone gives the range 0..0, right alone 1..1 and both 0..1; with neither it is
        // 1..0, which is empty.
        FEqualizer.SetChannelRange(Format.Processes(0) ? 0 : 1, Format.Processes(1) ? 1 : 0);
        // Needed for a second Start: SetSettings keeps the transform when its size is unchanged,
        // and with it the sound left from the run before.
        FEqualizer.ResetState();
    }
    void ProcessBlock(TStereoFrame *Frames, int Count) override { FEqualizer.ProcessStereo(Frames, Count); }
    int SampleDelay() const override { return FEqualizer.GetSampleDelay(); }

private:
    TEqualizerProfile FProfile;
    TEqualizer FEqualizer;
};

// The same in real time: a new rate takes the curve again.
class TEqualizerProfileProcessor final : public TRealTimeProcessor {
public:
    explicit TEqualizerProfileProcessor(const TEqualizerProfile &Profile) : FProfile(Profile)
    {
        // Makes the processor usable before any SetFrequency, with the curve for the rate the
        // equalizer begins with.
        FEqualizer.SetSettings(FProfile.At(FEqualizer.Frequency()));
    }

    void SetFrequency(int Rate) override
    {
        // The base class takes the rate first, and Frequency() then passes the value it holds to
        // both the equalizer and the profile.
        TRealTimeProcessor::SetFrequency(Rate);
        FEqualizer.SetFrequency(Frequency());
        // SetFrequency alone would keep slider frequencies resolved for the old rate. Going from
        // 44100 to 32000, a top slider taken from the table has to move from 22050 to 11025 Hz.
        FEqualizer.SetSettings(FProfile.At(Frequency()));
    }
    void SetStereo(bool Value) override
    {
        TRealTimeProcessor::SetStereo(Value);
        FEqualizer.SetStereo(Value);
    }
    void ResetState() override { FEqualizer.ResetState(); }
    void ProcessStereo(TStereoFrame *Frames, int Count) override { FEqualizer.ProcessStereo(Frames, Count); }
    void ProcessMono(float *Samples, int Count) override { FEqualizer.ProcessMono(Samples, Count); }
    int GetSampleDelay() const override { return FEqualizer.GetSampleDelay(); }

private:
    TEqualizerProfile FProfile;
    TEqualizer FEqualizer;
};

// Its settings type is the profile, not finished settings, so a built-in preset or stored curve
// stays independent of the rate until a job or processor asks for it.
class TEqualizerDescriptor final : public TFilterDescriptorOf<TEqualizerProfile> {
public:
    TEqualizerDescriptor()
        : TFilterDescriptorOf({"fiEqu", TFilterCategory::Frequency, TEqualizerSettings::Section, "klsequalizer.txr",
                               {"Processing"}, false, true})
    {
    }
    QStringList PresetNames() const override
    {
        return EqualizerPresetNames("klsequalizer.txr", &TEqualizerSettings::PresetKey, TEqualizerSettings::PresetCount);
    }
    QString LoadProfile(TFilterSetup &Setup, const QString &Profile) const override
    {
        TEqualizerProfile &profile = SettingsOf<TEqualizerProfile>(Setup);
        return LoadEqualizerProfile(
            Profile, Section(), PresetNames(), [&](TCustomIniFile &Ini, const QString &S) { profile.Load(Ini, S); },
            [&](TCustomIniFile &Ini, int Preset) {
                // A preset keeps the stored mode and transform size.
                TEqualizerSettings mode;
                mode.LoadMode(Ini);
                // Starts afresh, so that a curve loaded earlier does not stay in the profile
                // beside the preset.
                profile = TEqualizerProfile();
                profile.Mode = mode.Block.Mode;
                profile.Bits = mode.Block.Bits;
                profile.Preset = Preset;
            });
    }
    std::unique_ptr<TFilterJob> NewJob(const TEqualizerProfile &Profile) const override
    {
        // The rate is not known yet, so the engine takes the profile whole and resolves it in
        // Start.
        return std::make_unique<TBlockFilterJob>(std::make_unique<TEqualizerProfileEngine>(Profile));
    }
    std::unique_ptr<TRealTimeProcessor> NewRealTime(const TEqualizerProfile &Profile) const override
    {
        return std::make_unique<TEqualizerProfileProcessor>(Profile);
    }
};

// Indexed by the value of TBandFilterKind, so the order must follow that enum.
const char *const BandIds[] = {"fiBandPass", "fiLoPass", "fiHiPass", "fiBandStop"};

// One class serves all four kinds. FKind is fixed when the descriptor is made and is written into
// the settings at each step, so they cannot end up with the kind of another descriptor.
class TBandDescriptor final : public TFilterDescriptorOf<TBandFilterSettings> {
public:
    explicit TBandDescriptor(TBandFilterKind Kind)
        : TFilterDescriptorOf({BandIds[int(Kind)], TFilterCategory::Frequency, TBandFilterSettings::SectionOf(Kind),
                               "klsfilterbandpass.txr",
                               {"Processing"}})
        , FKind(Kind)
    {
    }
    TBandFilterSettings Defaults() const override
    {
        // Settings made by default do not know which descriptor they belong to, so the kind is
        // added here.
        TBandFilterSettings s;
        s.Kind = FKind;
        return s;
    }
    void Load(TCustomIniFile &Ini, const QString &Section, TBandFilterSettings &Settings) const override
    {
        // Settings may come in with another kind, so it is replaced before the section is read.
        Settings.Kind = FKind;
        Settings.Load(Ini, Section);
    }
    std::unique_ptr<TFilterJob> NewJob(const TBandFilterSettings &Settings) const override
    {
        TBandFilterSettings s = Settings;
        // The descriptor's kind overrides the one passed in, and is set before Normalize so that
        // the values are checked with the kind they will run with.
        s.Kind = FKind;
        s.Normalize();
        auto engine = std::make_unique<TBandFilter>();
        engine->SetSettings(s);
        return std::make_unique<TBlockFilterJob>(std::move(engine));
    }

private:
    TBandFilterKind FKind;
};

class TRumbleDescriptor final : public TFilterDescriptorOf<TRumbleFilterSettings> {
public:
    TRumbleDescriptor()
        : TFilterDescriptorOf({"fiRumpel", TFilterCategory::Frequency, TRumbleFilterSettings::Section,
                               "klsfilterrumpel.txr", {"Processing"}})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TRumbleFilterSettings &Settings) const override
    {
        // Settings is const, so a copy is normalized and handed to the engine; the caller's values
        // stay as they were.
        TRumbleFilterSettings s = Settings;
        s.Normalize();
        auto engine = std::make_unique<TRumbleFilter>();
        engine->SetSettings(s);
        return std::make_unique<TBlockFilterJob>(std::move(engine));
    }
};

class TNotchDescriptor final : public TFilterDescriptorOf<TNotchFilterSettings> {
public:
    TNotchDescriptor()
        : TFilterDescriptorOf({"fiNotch", TFilterCategory::Frequency, TNotchFilterSettings::Section,
                               "klsfilternotch.txr", {"Processing"}})
    {
    }
    std::unique_ptr<TFilterJob> NewJob(const TNotchFilterSettings &Settings) const override
    {
        TNotchFilterSettings s = Settings;
        // The two edges depend on each other, so they are normalized together on the copy before
        // the engine sees them.
        s.Normalize();
        auto engine = std::make_unique<TNotchFilter>();
        engine->SetSettings(s);
        return std::make_unique<TBlockFilterJob>(std::move(engine));
    }
};

} // namespace

// The descriptor is made on the first call and lives until the program ends, so the reference can
// be kept.
const TFilterDescriptorOf<TEqualizer10Settings> &Equalizer10FilterDescriptor()
{
    static const TEqualizer10Descriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TEqualizerProfile> &EqualizerFilterDescriptor()
{
    static const TEqualizerDescriptor descriptor;
    return descriptor;
}

const TFilterDescriptorOf<TBandFilterSettings> &BandFilterDescriptor(TBandFilterKind Kind)
{
    // Kind is the index, so this order must agree with the enum and with BandIds, and Kind must be
    // one of the four.
    static const TBandDescriptor descriptors[] = {TBandDescriptor(TBandFilterKind::BandPass),
                                                  TBandDescriptor(TBandFilterKind::LowPass),
                                                  TBandDescriptor(TBandFilterKind::HighPass),
                                                  TBandDescriptor(TBandFilterKind::BandStop)};
    return descriptors[int(Kind)];
}

const TFilterDescriptorOf<TRumbleFilterSettings> &RumbleFilterDescriptor()
{
    static const TRumbleDescriptor descriptor;
    return descriptor;
}

// The shared descriptor is const and each NewJob builds a new engine, so one object serves all
// callers.
const TFilterDescriptorOf<TNotchFilterSettings> &NotchFilterDescriptor()
{
    static const TNotchDescriptor descriptor;
    return descriptor;
}
