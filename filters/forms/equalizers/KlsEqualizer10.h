#pragma once
// The 10-band equalizer's window: ten band sliders and a volume slider in
// tenths of a dB, the smooth curve they give, the built-in and user presets
// (section "Equalizer10"), and the real-time processing of its engine. One
// class serves as a dialog and as the effects rack's window
// (TEqualizer10FormRealTime, freed when closed); offline runs take the
// equalizer's settings without it.

#include "filters/core/equalizers/Equalizer10.h"
#include "filters/forms/equalizers/EqualizerWindow.h"

class QLabel;
class QPainter;
class TVclxVTrackBar;

class TEqualizer10Form : public TEqualizerWindow {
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
    TVclxButton *BtnReset = nullptr, *BtnMin = nullptr, *BtnMax = nullptr;
    QWidget *TopPaintBox = nullptr, *GraphPaintBox = nullptr, *SliderPaintBox = nullptr, *BottomPaintBox = nullptr;

    // The built-in presets' names (the texts of their keys).
    static QStringList PresetNames();
    static void FillProfiles(QStringList &List, bool Clear, bool AtTop);

    void LoadUserCfg(const QString &Name, bool Defaults) override;
    void SaveUserCfg(const QString &Name) override;

    // The settings the sliders show, and the engine they drive.
    TEqualizer10Settings Settings() const;
    const TEqualizer10 &Engine() const { return FEngine; }

    void s0Change();
    void cbxPresetChange() { PresetChange(); }
    void BtnResetClick();
    void BtnMinClick();
    void BtnMaxClick();
    void BtnDefaultClick();

    void TopPaintBoxPaint(QPainter &Canvas);
    void SliderPaintBoxPaint(QPainter &Canvas);
    void BottomPaintBoxPaint(QPainter &Canvas);
    void GraphPaintBoxPaint(QPainter &Canvas);

protected:
    void PresetChange() override;

private:
    // Sets the eleven bars without computing the curve between them.
    void ShowSettings(const TEqualizer10Settings &S);
    // The curve from the bars, with the preset kept (the box's guard).
    void ComputeCurveKeepPreset();

    TEqualizer10 FEngine;
    bool FResetGuard = false;  // BtnReset's Tag: bars move without a curve
    bool FPresetGuard = false; // cbxPreset's Tag: a new curve keeps the preset
};

// The effects rack's instance: freed when closed.
class TEqualizer10FormRealTime final : public TEqualizer10Form {
    Q_OBJECT
public:
    explicit TEqualizer10FormRealTime(QWidget *Owner = nullptr) : TEqualizer10Form(Owner) { SetRealTimeClass(); }
};
