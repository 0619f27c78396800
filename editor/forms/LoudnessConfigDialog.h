#pragma once
// The settings of a loudness engine, edited in place: peak or mean of the
// loudest seconds, level or perceived loudness, keeping the stereo ratio,
// and the target volume in per cent or dB as the engine's VolumeMode says.
// Every change goes straight into the bound engine and is reported. The
// editor embeds the panel in its volume page; TKlsLoudnessConfigDialogFull
// is the same panel in a modal dialog with OK and Cancel.

#include "foundation/forms/controls/VclxTypes.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLabel;
class QRadioButton;
class TKlsLoudness;
class TTxtRscAdapter;
class TVclxHTrackBar;
class TVclxSpinEditDouble;

class TKlsLoudnessConfigDialog : public QWidget {
    Q_OBJECT
public:
    explicit TKlsLoudnessConfigDialog(QWidget *Parent = nullptr);

    TKlsLoudness *Data() const { return FData; }
    // The same engine again changes nothing; another one fills the panel.
    void SetData(TKlsLoudness *Value);
    // Shows the bound engine's current values.
    void Refresh();
    TNotifyEvent OnChanged;

    QWidget *rgVolScaleMode = nullptr, *rgVolScaleLoudness = nullptr;
    QRadioButton *rbScalePeak = nullptr, *rbScaleMean = nullptr, *rbScaleLevel = nullptr, *rbScaleHuman = nullptr;
    QCheckBox *cbMaintainRatio = nullptr;
    TVclxSpinEditDouble *sedVolume = nullptr;
    TVclxHTrackBar *tbVolume = nullptr;
    QLabel *lblVolumeMode = nullptr;
    QLabel *lblVolume = nullptr;

private:
    void Fill();
    void ShowVolume();
    void ModeChanged();
    void VolumeChanged(double V, bool FromBar);
    bool DbDisplay() const;

    TKlsLoudness *FData = nullptr;
    TTxtRscAdapter *FTexts = nullptr;
    bool FFilling = false; // the panel is being filled
    bool FSyncing = false; // spin edit and bar are being kept in step
};

class TKlsLoudnessConfigDialogFull : public QDialog {
    Q_OBJECT
public:
    explicit TKlsLoudnessConfigDialogFull(QWidget *Parent = nullptr);
    TKlsLoudnessConfigDialog *Panel = nullptr;
};
