#pragma once
// The save dialog's page for MP3 through the encoder library: constant bit
// rate or variable quality with its maximum, encoder quality, resampling,
// joint stereo and CRC.

#include "wavedata/forms/dialogs/WavSaveDialogPage.h"

#include <QStringList>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class TWavSaveDialogMP3Data;

class TWavSaveDialogMP3Form : public TWavSaveDialogPage {
    Q_OBJECT
public:
    explicit TWavSaveDialogMP3Form(QWidget *Parent = nullptr);

    QLabel *BitrateLabel, *QualityLabel, *OptionsLabel, *QualityHintLabel;
    QComboBox *coboxBitrate, *coboxVBRQuality, *coboxEncoderQuality, *coboxResample, *coboxVBRMaxBitrate;
    QCheckBox *cbCRC, *cbJointStereo;

    // The four quality hints, in the order of the encoder qualities.
    QStringList Hints;

    // The page's settings; the dialog copies them into its record on OnChanged.
    int32_t Bitrate = 128;
    bool VBR = false;
    int32_t VBRQuality = 4;
    int32_t VBRMaxBitrate = 320;
    bool CRC = false;
    int32_t Resample = 0;
    bool JointStereo = false;
    bool AutoResample = false;
    uint8_t Quality = 0;

    // The last entry chosen in each list, shown again when a list returns.
    int BitrateTag = 5, VBRQualityTag = 4, VBRMaxBitrateTag = 9, ResampleTag = 0;

    void Localize(const TTxtRscAbstract *Texts);
    void GetSettings(TWavSaveDialogMP3Data &Data) const;
    void SetSettings(const TWavSaveDialogMP3Data &Data);
    // The controls show the settings.
    void Refresh();

    void SetLayout(int LabelLeft, int ControlLeft, int ControlWidth, int CancelLeft, int CancelWidth) override;

    void coboxBitrateChange();
    void coboxVBRQualityChange();
    void coboxVBRMaxBitrateChange();
    void coboxResampleChange();
    void coboxEncoderQualityChange();
    void cbCRCClick();
    void cbJointStereoClick();

    // The entry of List whose number before Unit is Value; -1 when none.
    static int IndexOfValue(const QComboBox *List, int Value, const QString &Unit);

private:
    void ShowVBRMaximum(bool Enabled);
};
