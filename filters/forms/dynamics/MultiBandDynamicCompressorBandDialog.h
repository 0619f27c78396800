#pragma once
// One band's pane of the multiband compressor's window: its curve (chosen or
// drawn), attack, hold and decay, gain, crossover and on/off switch. Each
// edit goes to the band in both channel rows at once and is reported to the
// window through an event.

#include "filters/forms/dynamics/DynamicCurvePlot.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class TDynamicCompressor;
class TMultiBandDynamicCompressor;
class TVclxSpinEdit;
class TVclxVTrackBar;

class TMultiBandDynamicCompressorBandForm : public QWidget {
    Q_OBJECT
public:
    explicit TMultiBandDynamicCompressorBandForm(QWidget *Parent = nullptr);

    QComboBox *coBoxMode = nullptr;
    TVclxSpinEdit *sedAttackTime = nullptr;
    TVclxSpinEdit *sedHoldTime = nullptr;
    TVclxSpinEdit *sedDecayTime = nullptr;
    TVclxVTrackBar *VolumeTrackBar = nullptr;
    TVclxSpinEdit *sedBandFrequency = nullptr;
    QLabel *BandFrequencyLabel = nullptr;
    QLabel *BandFrequencyUnitLabel = nullptr;
    QCheckBox *cbEnabled = nullptr;
    QWidget *GraphPanel = nullptr;
    QWidget *PaintBox = nullptr;

    int Language = 0;
    TMultiBandDynamicCompressor *Compressor = nullptr;
    int BandIndex = 0;
    int BandFrequency() const;
    // Does not fire BandFrequencyChanged.
    void SetBandFrequency(int Hz);
    // Hides the crossover controls (the last band has none).
    void SetFrequencyVisible(bool Visible);

    TNotifyEvent BandFrequencyChanged, ParamsChanged, PinsChanged, VolumeChanged, EnabledChanged, PresetChanged;

    int GetPresetIndex() const;
    // Sets the curve box and applies the shape to the band in both rows,
    // without firing PresetChanged.
    void SetPresetIndex(int Index);
    // The controls from row 0's band (no events fire meanwhile).
    void RefreshFromBand();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The band in each row of the compressor.
    template <class F> void ForBoth(F f);
    TDynamicCompressor *Band() const;
    void Fire(const TNotifyEvent &Event);
    void ModeChange();

    bool FReady = false;
    int FDragPoint = -1;
    QString FOutCaption, FInCaption;
};
