#pragma once
// A filter's settings in the program ini: the current settings in the
// filter's own section S, named user profiles in sections "S.<name>", and
// built-in presets that live only in memory. Section S holds either the
// settings themselves, or only "User" naming the current user profile, or
// only "Preset" naming the current preset (presets are never written, only
// their name). The filter reads and writes its own keys through OnLoad and
// OnSave, so the store knows nothing of any filter's settings.
//
// The profile controls of a dialog (drop-down, save, delete, defaults) are
// bound by TFilterCfgManager, which overrides the list hooks below; without
// it the store keeps the profile name as the text a drop-down would show.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCustomIniFile;
class TMemIniFile;

using TFilterCfgManagerLoadSaveEvent =
    std::function<void(QObject *Sender, TCustomIniFile &Ini, const QString &Section)>;

class TFilterProfileStore : public QObject {
public:
    explicit TFilterProfileStore(QObject *Owner = nullptr);
    ~TFilterProfileStore() override;

    // The ini read for loading and listing; saving and deleting always go to
    // the program ini.
    QString FileName;
    // S, the filter's own section.
    QString Section;
    const QString &UserProfile() const { return FUserProfile; }
    // True while OnLoad runs for a profile load.
    bool Loading() const { return FLoading; }
    // OnLoad reads every setting from the section, each missing or unusable
    // key with its default; OnSave writes them all.
    TFilterCfgManagerLoadSaveEvent OnLoad;
    TFilterCfgManagerLoadSaveEvent OnSave;

    // Trimmed, every leading and trailing "#" removed, trimmed again: the
    // listed form of a preset, "# name #", gives the bare name.
    static QString NormalizeProfileName(const QString &Name);
    // The listed form of a preset name.
    static QString PresetItem(const QString &Name) { return QStringLiteral("# ") + Name + QStringLiteral(" #"); }

    // Loads profile Name (a preset, a user profile, or with an empty name
    // what section S names or holds). RefreshList fills the drop-down first
    // and lets a stored "Preset" take over.
    void LoadProfile(const QString &Name, bool RefreshList);
    // Every setting with its default; no profile is current afterwards.
    void LoadDefaults();
    // No profile is current (ignored while loading).
    void ClearProfile();
    // Saves the settings under Name (empty: under section S and the current
    // profile) in the program ini; see the .cpp for the steps. False while
    // loading and when the user declines to overwrite.
    bool SaveProfile(const QString &Name, bool AskOverwrite, bool EraseFirst, bool HandlePreset);
    // Saves under the profile the drop-down shows, or under section S when
    // it shows none.
    void SaveCurrent();
    // Removes user profile Name from the program ini.
    void DeleteProfile(const QString &Name);
    // Adds the user profile names of S found in FileName, then, WithPresets,
    // puts the listed preset names in front in their own order.
    void ListProfiles(QStringList &Strings, bool WithPresets);
    // The user profile names of Section in Ini: every section named S, a full
    // stop and a name (S compared without regard to case), in file order.
    static QStringList UserProfilesOf(TCustomIniFile &Ini, const QString &Section);

    // A preset of that name (normalised), or -1 when one exists already.
    int AddPreset(const QString &Name);
    // Key = Value in the preset's settings (ignored for a bad index).
    void SetPresetValue(int Index, const QString &Key, const QString &Value);
    int PresetCount() const { return int(FPresets.size()); }
    QString PresetName(int Index) const;
    // Index of the preset of that name (normalised, any case), or -1.
    int PresetIndex(const QString &Name) const;

protected:
    // The drop-down, as far as the store uses it. Without one there is no
    // list, and the text is the profile in use (marked when a preset), so a
    // save goes where the last load came from.
    virtual bool HasProfileList() const { return false; }
    virtual void SetProfileItems(const QStringList &Items) { Q_UNUSED(Items); }
    virtual QStringList ProfileItems() const { return {}; }
    virtual QString ProfileText() const;
    virtual void SetProfileText(const QString &Text) { Q_UNUSED(Text); }
    virtual void AddProfileItem(const QString &Item) { Q_UNUSED(Item); }
    virtual void UpdateButtons() {}
    // The caption of the questions: the product's name, or the dialog's.
    virtual QString DialogCaption() const;
    // A Yes/No question through the dialog service; true for Yes.
    bool AskYesNo(const QString &Text);
    // One of the three question texts with its first "%s" made Name.
    QString QueryText(int Which, const QString &Name) const;
    enum { QueryOverwrite, QueryDelete, QueryName };

    void SetUserProfile(const QString &Name) { FUserProfile = Name; }

private:
    struct TPreset {
        QString Name;
        std::unique_ptr<TMemIniFile> Ini;
    };

    void LoadFrom(TCustomIniFile &Source, QString Name);

    QString FUserProfile;
    QString FQueries[3];
    bool FLoading = false;
    std::vector<TPreset> FPresets;
};
