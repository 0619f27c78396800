#pragma once
// The internal MP3 encoder's page: bit rate or VBR with its quality and
// highest rate, encoder quality, output rate, CRC and joint stereo, four
// presets and a test that plays a file through these settings.

#include "settings/forms/SetupPage.h"

#include <initializer_list>

class QComboBox;
class QGroupBox;
class QLabel;
class TVclxButton;

class TSetupMp3Page : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupMp3Page(TDlgSetup &Dialog);

    QComboBox *coboxMP3kbps, *coboxMP3vbrQuality, *coboxMP3vbrMaxBitrate, *coboxMP3quality, *coboxMP3resample;
    QCheckBox *cbMP3vbr, *cbMP3crc, *cbMP3jointstereo;
    QWidget *mp3vbrPanel;
    QLabel *lblMP3mono;
    TVclxButton *BtnMP3studio, *BtnMP3high, *BtnMP3medium, *BtnMP3low, *BtnMP3adaptive, *BtnMP3test;

    void LoadControls() override;

    // A user's choice in the bit-rate list (also the VBR item).
    void coboxMP3kbpsChange();
    void cbMP3vbrClick();
    void BtnMP3adaptiveClick();
    void BtnMP3testClick();

private:
    void Preset(const QString &Rate);
    void ShowMono();
    // The bit-rate item last chosen (the combo's Tag).
    int FKbpsTag = 6;
    int FQualityTag = 2;
};

// The layout both encoder pages share: two columns of settings, the
// presets beside them, the test button below.
void EncoderPageLayout(QWidget *Page, QWidget *Left, QWidget *Middle, QGroupBox *Presets,
                       std::initializer_list<TVclxButton *> PresetButtons, TVclxButton *Test);

// The test file: TestFileName when it names a file, else the one the user
// picks from the load folder (TestFileName then keeps it); empty when none.
QString ChooseTestFile(TSetupPage &Page, QWidget *Anchor);
