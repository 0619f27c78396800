#pragma once
// The save dialog's page for RIFF PCM and float: rate, bits, channels,
// extensible header and float samples, and a button for the CD format.

#include "platform/compression/WaveFormat.h"
#include "wavedata/forms/dialogs/WavSaveDialogPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TWavSaveDialogPCMForm : public TWavSaveDialogPage {
    Q_OBJECT
public:
    explicit TWavSaveDialogPCMForm(QWidget *Parent = nullptr);

    QLabel *FrequencyLabel, *BitsLabel, *ChannelsLabel, *OptionsLabel;
    QComboBox *coboxFrequency, *coboxBits, *coboxChannels;
    QCheckBox *cbExtensible, *cbFloat;
    QPushButton *BtnCDROM;

    // The page's format; the dialog copies it into its record on OnChanged.
    WAVEFORMATEXTENSIBLE Format;

    void Localize(const TTxtRscAbstract *Texts);
    void SetWaveFormat(const WAVEFORMATEXTENSIBLE &Value) { Format = Value; }
    // Builds Format (as the PCM record does) and makes the two boxes fit it:
    // extensible only above 16 bits, float only at 32.
    void SetFormat(int Rate, int Bits, bool Float, bool Extensible, int Channels);
    // The controls show Format.
    void Refresh();

    void SetLayout(int LabelLeft, int ControlLeft, int ControlWidth, int CancelLeft, int CancelWidth) override;

    void coboxFrequencyChange();
    void coboxBitsChange();
    void coboxChannelsChange();
    void cbExtensibleClick();
    void cbFloatClick();
    void BtnCDROMClick();

private:
    // Rebuilds Format from the controls' choices.
    void Rebuild(int Rate, int Bits, int Channels);
};
