/*
 * Turns a filter's fixed description into what a run without a window needs: stage keys, preset
 * names in the program's language, loaded settings and an offline run. LoadProfile builds a
 * temporary profile store, registers the presets in it and hands it the setup's own Load as
 * callback, so the store picks the section and the setup reads the values. TFilterSetup::Run then
 * makes a new job from those settings for each run.
 */
#include "filters/core/framework/FilterDescriptor.h"

#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterProfileStore.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/IniFile.h"

namespace {

// The profile store as a filter window's profile list drives it, without
// the window: the list is kept in memory, so a load picks the profile the
// window would pick.
class TListedProfileStore final : public TFilterProfileStore {
protected:
    bool HasProfileList() const override { return true; }
    void SetProfileItems(const QStringList &Items) override { FItems = Items; }
    QStringList ProfileItems() const override { return FItems; }
    QString ProfileText() const override { return FText; }
    void SetProfileText(const QString &Text) override { FText = Text; }
    void AddProfileItem(const QString &Item) override { FItems.append(Item); }

private:
    QStringList FItems;
    QString FText;
};

} // namespace

TFilterDescriptor::TFilterDescriptor(TFilterInfo Info)
    : FInfo(std::move(Info))
{
}

TFilterDescriptor::~TFilterDescriptor() = default;

QString TFilterDescriptor::StageKey(int Stage) const
{
    if (Stage < 0 || Stage >= StageCount())
        return QString();
    return QString::fromLatin1(FInfo.StageKeys[size_t(Stage)]);
}

bool TFilterDescriptor::ChannelsUsable(const TFilterFormat &Format) const
{
    if (FInfo.StereoOnly && !Format.Stereo)
        return false;
    // With BothChannels set, a stereo format with flags {true, false} is refused, while a mono
    // format passes whatever its flags are.
    return !(FInfo.BothChannels && Format.Stereo && !(Format.Channel[0] && Format.Channel[1]));
}

QStringList TFilterDescriptor::PresetNames() const
{
    QStringList names;
    const std::span<const TFilterPreset> presets = Presets();
    if (presets.empty())
        return names;
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + TextFile());
    for (const TFilterPreset &preset : presets)
        names.append(texts.GetText(QLatin1String(preset.NameKey)));
    return names;
}

void TFilterDescriptor::AddPresets(TFilterProfileStore &Store) const
{
    if (Store.Section.isEmpty())
        Store.Section = Section();
    const std::span<const TFilterPreset> presets = Presets();
    const QStringList names = PresetNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // An empty name is skipped, not removed from the list, so that i still matches the preset
        // of the same position.
        if (names[i].isEmpty())
            continue;
        const int index = Store.AddPreset(names[i]);
        // An override of PresetNames may return more names than Presets() holds: with 3 names and
        // no presets, all three are registered and no values are set.
        if (index >= 0 && size_t(i) < presets.size())
            for (const TFilterPresetValue &v : presets[size_t(i)].Values)
                Store.SetPresetValue(index, v.Key, v.Value);
    }
}

QString TFilterDescriptor::LoadProfile(TFilterSetup &Setup, const QString &Profile) const
{
    // The section, callback and presets have to be in place before the store loads, since a preset
    // can only be found by name once it is listed. The callback holds Setup by reference, and the
    // store ends with this call.
    TListedProfileStore store;
    store.FileName = CfgIniFileName();
    store.Section = Section();
    store.OnLoad = [&Setup](QObject *, TCustomIniFile &Ini, const QString &S) { Setup.Load(Ini, S); };
    AddPresets(store);
    store.LoadProfile(Profile.trimmed(), true);
    return store.UserProfile();
}

TFilterSetup::~TFilterSetup() = default;

TFilterRunResult TFilterSetup::Run(TWavTmp &Store, int32_t Start, int32_t End, const TFilterFormat &Format,
                                   const TFilterJobEvents &Events, bool &Modified) const
{
    // Cleared first, so the early return below also reports an untouched store.
    Modified = false;
    if (!FDescriptor.ChannelsUsable(Format))
        return TFilterRunResult::Failed;
    const std::unique_ptr<TFilterJob> job = NewJob();
    const TFilterRunResult result = job->Run(Store, Start, End, Format, Events);
    Modified = job->Modified();
    return result;
}
