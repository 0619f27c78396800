/*
 * Moves a filter's settings between ini sections and the filter's own OnLoad and OnSave callbacks.
 * Loading picks a source, either a preset's in-memory ini or the file at FileName, settles which
 * section applies and hands both to OnLoad; saving picks a section of the program ini and hands it
 * to OnSave. FUserProfile carries the current profile between calls, so a save without a name
 * still knows it. FLoading blocks saving and clearing while a profile load runs the callback.
 * Section must be set first, because section names are built from it at each call.
 */
#include "filters/core/framework/FilterProfileStore.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/CacheIniFile.h"
#include "platform/core/DialogService.h"
#include "platform/core/MemIniFile.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

namespace {

// Both keys live in section S of stored inis, so renaming one would leave profiles chosen earlier
// unrecognised.
const QString KeyUser = QStringLiteral("User");
const QString KeyPreset = QStringLiteral("Preset");

// The profile section of Name below Section.
QString ProfileSection(const QString &Section, const QString &Name)
{
    return Section + QLatin1Char('.') + Name;
}

} // namespace

TFilterProfileStore::TFilterProfileStore(QObject *Owner)
    : QObject(Owner)
{
    // The enum values in the header index this array. The texts are fetched once here, so a later
    // change of the source texts does not reach an existing store.
    FQueries[QueryOverwrite] = KlsGeneralText(QStringLiteral("QueryOverwriteUserProfile"));
    FQueries[QueryDelete] = KlsGeneralText(QStringLiteral("QueryDeleteUserProfile"));
    FQueries[QueryName] = KlsGeneralText(QStringLiteral("QueryUserProfileName"));
}

// Defined here because the header only declares TMemIniFile, and destroying the presets'
// unique_ptr needs the complete type.
TFilterProfileStore::~TFilterProfileStore() = default;

QString TFilterProfileStore::NormalizeProfileName(const QString &Name)
{
    QString n = Name.trimmed();
    int first = 0, last = int(n.size()) - 1;
    while (first <= last && n[first] == QLatin1Char('#'))
        ++first;
    while (last >= first && n[last] == QLatin1Char('#'))
        --last;
    // For "# Hall #" first stops at 1 and last at 6, which leaves " Hall " for the second trim. A
    // name of marks alone, such as "##", ends with first at 2 and last at 1, so the length is 0
    // and the result is empty.
    return n.mid(first, last - first + 1).trimmed();
}

QString TFilterProfileStore::QueryText(int Which, const QString &Name) const
{
    QString text = FQueries[Which];
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        text.replace(at, 2, Name);
    return text;
}

QString TFilterProfileStore::ProfileText() const
{
    // SaveCurrent normalises this text again, so the marks around a preset's name do not end up in
    // a section name.
    return PresetIndex(FUserProfile) >= 0 ? PresetItem(FUserProfile) : FUserProfile;
}

QString TFilterProfileStore::DialogCaption() const
{
    return ProductName();
}

bool TFilterProfileStore::AskYesNo(const QString &Text)
{
    return kls::messageBox(Text, DialogCaption(), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, parent()) ==
           kls::MsgResult::Yes;
}

// ---- presets ------------------------------------------------------------------------

int TFilterProfileStore::AddPreset(const QString &Name)
{
    const QString name = NormalizeProfileName(Name);
    if (PresetIndex(name) >= 0)
        return -1;
    FPresets.push_back(TPreset{name, std::make_unique<TMemIniFile>(QStringLiteral("_dummy_._!_"))});
    AddProfileItem(PresetItem(name));
    return int(FPresets.size()) - 1;
}

void TFilterProfileStore::SetPresetValue(int Index, const QString &Key, const QString &Value)
{
    if (Index < 0 || Index >= PresetCount())
        return;
    const TPreset &p = FPresets[size_t(Index)];
    // A preset's values sit under S.<name> in its own ini, the same layout as a user profile, so
    // LoadFrom reads both alike. Changing Section afterwards would leave these values under the
    // old section name.
    p.Ini->WriteString(ProfileSection(Section, p.Name), Key, Value);
}

QString TFilterProfileStore::PresetName(int Index) const
{
    return Index >= 0 && Index < PresetCount() ? FPresets[size_t(Index)].Name : QString();
}

int TFilterProfileStore::PresetIndex(const QString &Name) const
{
    const QString name = NormalizeProfileName(Name);
    if (name.isEmpty())
        return -1;
    for (size_t i = 0; i < FPresets.size(); ++i)
        if (FPresets[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// ---- listing ------------------------------------------------------------------------

QStringList TFilterProfileStore::UserProfilesOf(TCustomIniFile &Ini, const QString &Section)
{
    QStringList result;
    // The full stop belongs to the prefix, so with "Echo" the section "ECHO.Hall" yields "Hall",
    // while "Echo" itself and "Echo2.Hall" are passed over. An empty Section leaves just the stop,
    // which the size check rejects.
    const QString prefix = Section.trimmed().toLower() + QLatin1Char('.');
    if (prefix.size() < 2)
        return result;
    QStringList sections;
    Ini.ReadSections(sections);
    for (const QString &s : sections) {
        if (!s.toLower().startsWith(prefix))
            continue;
        const QString name = s.mid(prefix.size());
        // A name the file holds twice is one profile.
        if (!name.isEmpty() && !result.contains(name, Qt::CaseInsensitive))
            result.append(name);
    }
    return result;
}

void TFilterProfileStore::ListProfiles(QStringList &Strings, bool WithPresets)
{
    if (Section.isEmpty())
        return;
    TIniFile ini(FileName);
    Strings.append(UserProfilesOf(ini, Section));
    // Each prepend pushes the earlier ones back, so running from the last preset to the first
    // keeps their own order: B goes in front, then A in front of B.
    if (WithPresets)
        for (int i = PresetCount() - 1; i >= 0; --i)
            Strings.prepend(PresetItem(FPresets[size_t(i)].Name));
}

// ---- loading ------------------------------------------------------------------------

void TFilterProfileStore::LoadProfile(const QString &Name, bool RefreshList)
{
    QString name = NormalizeProfileName(Name);
    const int preset = PresetIndex(name);
    TIniFile file(FileName);
    TCustomIniFile &source = preset >= 0 ? static_cast<TCustomIniFile &>(*FPresets[size_t(preset)].Ini)
                                         : static_cast<TCustomIniFile &>(file);
    if (RefreshList && HasProfileList()) {
        QStringList items = UserProfilesOf(source, Section);
        for (const TPreset &p : FPresets)
            items.append(PresetItem(p.Name));
        // The bare name is compared, while presets were appended in their marked form, so the
        // match has to come from a profile section. An unlisted name is cleared, and LoadFrom then
        // falls back on what section S names or holds.
        if (!items.contains(name, Qt::CaseInsensitive))
            name.clear();
        SetProfileItems(items);
    }
    // A preset stored in S wins here even over a user profile asked for by name; a preset asked
    // for directly skips this check.
    if (RefreshList && preset < 0) {
        const int stored = PresetIndex(file.ReadString(Section, KeyPreset, QString()));
        if (stored >= 0) {
            const QString presetName = FPresets[size_t(stored)].Name;
            // Passing false skips both the list and the stored preset check, so the nested call
            // goes straight to loading and cannot recurse again.
            LoadProfile(presetName, false);
            FUserProfile = presetName;
            SetProfileText(PresetItem(presetName));
            UpdateButtons();
            return;
        }
    }
    LoadFrom(source, name);
    // FUserProfile is shown rather than name, since LoadFrom may have replaced an empty name with
    // the profile that S refers to.
    if (RefreshList && !FUserProfile.isEmpty())
        SetProfileText(FUserProfile);
    UpdateButtons();
}

void TFilterProfileStore::LoadFrom(TCustomIniFile &Source, QString Name)
{
    Name = NormalizeProfileName(Name);
    if (Name.isEmpty()) {
        // Section S may name the profile whose settings are current.
        const QString user = NormalizeProfileName(Source.ReadString(Section, KeyUser, QString()));
        // A "User" entry whose section is gone is ignored, and the settings are then read from S
        // itself with no profile current.
        if (!user.isEmpty() && Source.SectionExists(ProfileSection(Section, user))) {
            Name = user;
        }
    }
    // Set ahead of the callback, so OnLoad already sees the new profile through UserProfile, and
    // set even when no callback is bound.
    FUserProfile = Name;
    if (!OnLoad)
        return;
    FLoading = true;
    // The destructor resets the flag however OnLoad is left, also by an exception. A flag left
    // true would make every later SaveProfile and ClearProfile do nothing.
    struct Done {
        bool &Flag;
        ~Done() { Flag = false; }
    } done{FLoading};
    OnLoad(this, Source, Name.isEmpty() ? Section : ProfileSection(Section, Name));
}

void TFilterProfileStore::LoadDefaults()
{
    if (OnLoad) {
        // An ini without keys makes OnLoad fall back on its default for each setting. FLoading
        // stays false here, so Loading does not report this call.
        TMemIniFile empty(QStringLiteral("_default_._dummy_"));
        OnLoad(this, empty, Section);
    }
    FUserProfile.clear();
    SetProfileText(QString());
}

void TFilterProfileStore::ClearProfile()
{
    if (FLoading)
        return;
    FUserProfile.clear();
    SetProfileText(QString());
    UpdateButtons();
}

// ---- saving -------------------------------------------------------------------------

// 1. The name is normalised.
// 2. HandlePreset: a preset's name alone goes into section S ("Preset"), and
//    the run ends; any other name removes "Preset" from S.
// 3. A name saves into S.<name> (asking first, with AskOverwrite, when that
//    section exists) and becomes the current profile; no name saves into S
//    under the current profile.
// 4. The current profile being a preset ends the run.
// 5. S names the profile ("User") or, without one, loses that key. With
//    EraseFirst and a name, S is emptied first and only names the profile;
//    otherwise OnSave writes the settings into the target section.
bool TFilterProfileStore::SaveProfile(const QString &Name, bool AskOverwrite, bool EraseFirst, bool HandlePreset)
{
    if (FLoading)
        return false;
    QString name = NormalizeProfileName(Name);
    TCacheIniFile ini(CfgIniFileName());
    if (HandlePreset) {
        const int preset = PresetIndex(name);
        if (preset >= 0) {
            // Erasing first removes old settings and any "User" key, so S ends up holding nothing
            // but the preset's name.
            ini.EraseSection(Section);
            ini.WriteString(Section, KeyPreset, FPresets[size_t(preset)].Name);
            return true;
        }
        ini.DeleteKey(Section, KeyPreset);
    }
    QString target;
    if (!name.isEmpty()) {
        target = ProfileSection(Section, name);
        if (AskOverwrite && ini.SectionExists(target) && !AskYesNo(QueryText(QueryOverwrite, name)))
            return false;
        FUserProfile = name;
    } else {
        target = Section;
        name = FUserProfile;
    }
    // Reached for a preset when HandlePreset is off or when the current profile stands in for an
    // empty name. Returning here keeps the settings from being written over S.
    if (PresetIndex(name) >= 0)
        return true;
    // The settings are expected in S.<name> already, from an earlier call, so S keeps only the
    // reference and OnSave is not run.
    const bool base = EraseFirst && !name.isEmpty();
    if (base)
        ini.EraseSection(Section);
    if (!name.isEmpty())
        ini.WriteString(Section, KeyUser, name);
    else
        ini.DeleteKey(Section, KeyUser);
    if (!base && OnSave)
        OnSave(this, ini, target);
    return true;
}

void TFilterProfileStore::SaveCurrent()
{
    if (Section.isEmpty())
        return;
    const QString name = NormalizeProfileName(ProfileText());
    const bool named = !name.isEmpty() && SaveProfile(name, false, false, true);
    if (named) {
        const int preset = PresetIndex(name);
        if (preset >= 0) {
            FUserProfile = FPresets[size_t(preset)].Name;
            SetProfileText(PresetItem(FUserProfile));
        } else {
            if (!ProfileItems().contains(name, Qt::CaseInsensitive))
                AddProfileItem(name);
            SetProfileText(name);
            FUserProfile = name;
        }
    }
    // The second call tidies S. For a user profile "Hall", the first call wrote S.Hall, and this
    // one empties S down to User=Hall. For a preset, HandlePreset is false, so the "Preset" key
    // just written survives. Without a name, this call is the one that writes the settings into S
    // and drops "Preset".
    SaveProfile(QString(), false, named, !named);
}

void TFilterProfileStore::DeleteProfile(const QString &Name)
{
    const QString name = NormalizeProfileName(Name);
    // Without a name the section would come out as "S.", so nothing is erased. A "User" key in S
    // that names the deleted profile stays, and LoadFrom skips it once the section is missing.
    if (name.isEmpty() || Section.isEmpty())
        return;
    TCacheIniFile ini(CfgIniFileName());
    ini.EraseSection(ProfileSection(Section, name));
}
