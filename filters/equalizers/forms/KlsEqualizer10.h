#pragma once
// The 10-band equalizer's window: ten band sliders and a volume slider in
// tenths of a dB, the smooth curve they give, the built-in and user presets,
// and the real-time processing of its engine. One class serves as a dialog,
// as the effects rack's window (TEqualizer10FormRealTime, freed when closed)
// and, never shown, as the processor of an offline run
// (TEqualizer10FormInvisible).
//
// How a host uses it: create it, SetStartPreset when wanted, SetFrequency,
// SetStereo, then either show it (it starts itself and loads its settings)
// or Start(false); ResetState before a stream, then ProcessStereo or
// ProcessMono block by block. OK saves the settings (section "Equalizer10")
// and minimizes when OnMinimize is set.

#include "filters/equalizers/Equalizer10.h"
#include "filters/framework/forms/ProcessorWindowEvents.h"

#include <QDialog>

#include <atomic>
#include <mutex>

class QComboBox;
class QLabel;
class QPainter;
class TEqualizerLevelAlarm;
class TTxtRsc;
class TVclxButton;
class TVclxVTrackBar;

class TEqualizer10Form : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *Section = TEqualizer10Settings::Section;
    static constexpr const char *TextFile = "klsequalizer10.txr";

    explicit TEqualizer10Form(QWidget *Owner = nullptr);
    ~TEqualizer10Form() override;

    TVclxVTrackBar *s[TEqualizer10Settings::Bands] = {};
    TVclxVTrackBar *volume = nullptr;
    QLabel *L[TEqualizer10Settings::Bands] = {};
    QLabel *VolumeLabel = nullptr;
    QComboBox *cbxPreset = nullptr;
    TVclxButton *BtnReset = nullptr, *BtnMin = nullptr, *BtnMax = nullptr, *BtnDefault = nullptr;
    TVclxButton *BtnOk = nullptr, *BtnCancel = nullptr, *BtnSave = nullptr, *BtnDelete = nullptr;
    TVclxButton *BtnMinimize = nullptr;
    QWidget *TopPaintBox = nullptr, *GraphPaintBox = nullptr, *SliderPaintBox = nullptr, *BottomPaintBox = nullptr;
    TEqualizerLevelAlarm *LevelAlarm = nullptr;

    TCloseAction CloseAction = caHide;
    TCloseEvent OnClose;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnModeChange; // kept for hosts; this window has no modes

    // Loads the settings (the start preset, else section "Equalizer10").
    // Async: as when shown, the settings may be saved afterwards.
    void Start(bool Async);
    bool Started() const { return FStarted; }

    void SetFrequency(int Hz);
    void SetStereo(bool Value);
    void SetChannelRange(int First, int Last);
    void ResetState();
    int SampleDelay() const { return FEngine.GetSampleDelay(); }
    void ProcessStereo(TStereoFrame *Frames, int Count);
    void ProcessMono(float *Samples, int Count);

    void SetStartPreset(const QString &Name) { FStartPreset = Name; }
    // The box text without the "#" marks.
    QString GetPresetName() const;
    // The built-in presets' names (the texts of their keys).
    static QStringList PresetNames();
    static void FillProfiles(QStringList &List, bool Clear, bool AtTop);

    // Name: a built-in preset, a user preset, or empty for section
    // "Equalizer10" (whose "Preset" then names the current one). Defaults:
    // from an empty ini.
    void LoadUserCfg(const QString &Name, bool Defaults);
    // Only once loaded (shown, or after OK): under Name, or in section
    // "Equalizer10" with the box's preset name.
    void SaveUserCfg(const QString &Name);

    // The settings the sliders show, and the engine they drive.
    TEqualizer10Settings Settings() const;
    const TEqualizer10 &Engine() const { return FEngine; }

    void s0Change();
    void cbxPresetChange();
    void BtnResetClick();
    void BtnMinClick();
    void BtnMaxClick();
    void BtnOkClick();
    void BtnCancelClick();
    void BtnDefaultClick();
    void BtnSaveClick();
    void BtnDeleteClick();

    void TopPaintBoxPaint(QPainter &Canvas);
    void SliderPaintBoxPaint(QPainter &Canvas);
    void BottomPaintBoxPaint(QPainter &Canvas);
    void GraphPaintBoxPaint(QPainter &Canvas);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Message1025(bool Async);
    void Message1026();
    // Sets the eleven bars without computing the curve between them.
    void ShowSettings(const TEqualizer10Settings &S);
    // The curve from the bars, with the preset kept (the box's guard).
    void ComputeCurveKeepPreset();
    void Deselect();
    void UpdateDeleteButton();
    QString Text(const char *Key) const;

    TEqualizer10 FEngine;
    mutable std::mutex FLock; // the engine between the window and the processing thread
    QStringList FPresetNames;
    TTxtRsc *FTexts = nullptr; // owned by the window
    QString FPresetName, FStartPreset;
    bool FLoaded = false, FStarted = false;
    bool FResetGuard = false;  // BtnReset's Tag: bars move without a curve
    bool FPresetGuard = false; // cbxPreset's Tag: a new curve keeps the preset
    std::atomic<bool> FVisible{false};
};

// The effects rack's instance: freed when closed.
class TEqualizer10FormRealTime final : public TEqualizer10Form {
    Q_OBJECT
public:
    explicit TEqualizer10FormRealTime(QWidget *Owner = nullptr);
};

// The processor of an offline run: never shown.
class TEqualizer10FormInvisible final : public TEqualizer10Form {
    Q_OBJECT
public:
    explicit TEqualizer10FormInvisible(QWidget *Owner = nullptr);
    void setVisible(bool Visible) override;
};
