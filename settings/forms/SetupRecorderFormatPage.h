#pragma once
// The recorder's format page: rate, resolution and channels of a
// recording, the CD preset, and the file format it is written as (memory,
// RIFF PCM, MP3, the program's own formats or a codec plug-in's format).

#include "devices/forms/KlsRecordTarget.h"
#include "settings/forms/SetupPage.h"

#include <vector>

class QComboBox;
class TRadioGroup;
class TVclxButton;

class TSetupRecorderFormatPage : public TSetupPage {
    Q_OBJECT
public:
    // Items of rgFileFormat.
    enum : int {
        ffEditorBuffer = 0, ffRiffPcm = 1, ffMp3 = 2, ffCompressor = 3, ffAdpcm = 4, ffKlsPcm = 5, ffPlugin = 6
    };

    explicit TSetupRecorderFormatPage(TDlgSetup &Dialog);

    QComboBox *cbxFrequency, *cbxResolution, *cbxSound;
    TVclxButton *BtnAudioCDROMStandard;
    TRadioGroup *rgFileFormat;
    QComboBox *coboxAudioPluginFile;

    void LoadControls() override;
    void rgFileFormatClick();
    void coboxAudioPluginFileChange(int Index);
    void BtnAudioCDROMStandardClick();
    // Chooses a file-format item (its handler runs).
    void ChooseFileFormat(int Item);

private:
    // The codec plug-in formats that record (of the record-type list).
    std::vector<TRecordType> FPluginTypes;
};

// The rates of cbxFrequency, in list order.
extern const int SetupRecorderRates[11];
