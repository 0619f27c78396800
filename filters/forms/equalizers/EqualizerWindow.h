#pragma once
// What the two equalizer windows share around their own controls: starting
// (the settings loaded as when shown, or at once for a window that stays
// hidden), the real-time processing of the engine guarded against edits
// from the window's thread, the level alarm, the preset box with saving and
// deleting user presets, OK, Cancel and minimize, and closing with the
// host's events.
//
// How a host uses either window: create it, SetStartPreset when wanted,
// SetFrequency, SetStereo, then either show it (it starts itself and loads
// its settings) or Start(false); ResetState before a stream, then
// ProcessStereo or ProcessMono block by block. OK saves the settings and
// minimizes when OnMinimize is set, else ends the dialog.

#include "filters/core/effects/RealTimeEffect.h"
#include "filters/core/equalizers/ClipWatch.h"
#include "filters/core/framework/GuardedProcessor.h"
#include "filters/forms/framework/GuiHandover.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QDialog>

#include <mutex>

class QComboBox;
class TEqualizerLevelAlarm;
class TTxtRsc;
class TVclxButton;

class TEqualizerWindow : public QDialog {
    Q_OBJECT
public:
    TVclxButton *BtnDefault = nullptr, *BtnOk = nullptr, *BtnCancel = nullptr;
    TVclxButton *BtnSave = nullptr, *BtnDelete = nullptr, *BtnMinimize = nullptr;
    TEqualizerLevelAlarm *LevelAlarm = nullptr;

    TCloseAction CloseAction = caHide;
    TCloseEvent OnClose;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnModeChange;

    // Loads the settings (the start preset, else the window's own section).
    // Async: as when shown, the settings may be saved afterwards.
    void Start(bool Async);
    bool Started() const { return FStarted; }

    // The stream through the engine on the window's thread (a clip shows
    // at once).
    void SetFrequency(int Hz);
    int Frequency() const;
    void SetStereo(bool Value);
    void SetChannelRange(int First, int Last);
    void ResetState();
    int SampleDelay() const;
    void ProcessStereo(TStereoFrame *Frames, int Count);
    void ProcessMono(float *Samples, int Count);
    // The engine as hosts that chain processors run it, on any thread: under
    // the window's lock, nothing of the window; the level alarm and the
    // curve's rate follow on the window's thread.
    TRealTimeProcessor &RealTimeProcessor() { return FGuarded; }

    void SetStartPreset(const QString &Name) { FStartPreset = Name; }
    // The box text without the "#" marks.
    QString GetPresetName() const;

    // Name: a built-in preset, a user preset ("<section>.<name>"), or empty
    // for the window's section (whose "Preset" then names the current one).
    // Defaults: from an empty ini.
    virtual void LoadUserCfg(const QString &Name, bool Defaults) = 0;
    // Only once loaded (shown, or after OK): under Name, or in the window's
    // section with the box's preset named.
    virtual void SaveUserCfg(const QString &Name) = 0;

    void BtnOkClick();
    void BtnCancelClick();
    void CloseWithResult(int Result);
    void BtnSaveClick();
    void BtnDeleteClick();

protected:
    TEqualizerWindow(QWidget *Owner, TRealTimeEffect &Engine, const char *Section, const char *TextFile,
                     const QStringList &PresetNames);

    // Called by the window's constructor once its controls exist: the
    // shared buttons' handlers and the texts.
    void FormCreate(QComboBox *PresetBox);
    // The rack's kind: freed when closed, a minimize button when OnMinimize
    // is set.
    void SetRealTimeClass()
    {
        CloseAction = caFree;
        FRealTimeClass = true;
    }
    // The preset the box shows has been chosen.
    virtual void PresetChange() = 0;
    // After a new rate reached the engine.
    virtual void FrequencyChanged() {}
    // The engine while the window edits it.
    std::recursive_mutex &EngineLock() const { return FLock; }
    void Deselect();
    void UpdateDeleteButton();
    // The text of Key in the window's text file (the key when missing).
    QString Text(const char *Key) const;
    bool IsBuiltIn(const QString &Name) const;
    void SelectPreset(const QString &Name);

    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    const QString FSection;
    const QStringList FPresetNames;
    QComboBox *FPresetBox = nullptr;
    QString FPresetName;
    bool FLoaded = false;

private:
    void Message1025(bool Async);
    void Message1026();

    bool FRealTimeClass = false;
    TRealTimeEffect &FEngine;
    mutable std::recursive_mutex FLock;
    TClipWatch FWatch{FEngine};
    TGuardedProcessor FGuarded{FWatch, FLock};
    const char *FTextFile;
    TTxtRsc *FTexts = nullptr; // owned by the window
    QString FStartPreset;
    bool FStarted = false;
    bool FVisible = false;
    TGuiHandover FClipLook;
    TGuiHandover FRateLook;
};
