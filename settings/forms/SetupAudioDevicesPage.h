#pragma once
// The settings dialog's audio devices: the driver model, the playback and
// recording devices, the device buffer lengths and the playback format; an
// JACK driver's own control panel, the audio configuration wizard and a quick
// playback or recording test of the chosen format. Choosing a driver model
// binds or releases the sound-device library; nothing else leaves the record.

#include "settings/forms/SetupPage.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class TAudioTestWavIO;
class TVclxButton;
class TVclxSpinEdit;

class TSetupAudioDevicesPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupAudioDevicesPage(TDlgSetup &Dialog);
    ~TSetupAudioDevicesPage() override;

    QGroupBox *grpAudioInterface, *grpAudioDevice, *grpAudioBuffer, *grpAudioPlay;
    QRadioButton *rbMMSystem, *rbDirectX, *rbASIO; // ALSA, PulseAudio and JACK on this system
    QComboBox *coBoxPlayDevice, *coBoxRecordDevice;
    TVclxButton *BtnAsioConfigPlayDevice, *BtnAsioConfigRecordDevice;
    TVclxSpinEdit *sedPlayBuffer, *sedRecorderBuffer;
    QComboBox *cbxGrpPlayFrequency, *cbxGrpPlayResolution;
    QCheckBox *cbGrpPlayStereo;
    TVclxButton *BtnDevWizard, *BtnPlaybackTest;
    // On the recorder's format page (PlaceRecorderButtons).
    TVclxButton *BtnDevWizard2, *BtnRecorderTest;

    // Puts the recorder's wizard and test buttons below the page in Tab.
    void PlaceRecorderButtons(QWidget *Tab);

    void LoadControls() override;
    bool Busy() const override;
    void CancelJobs() override;

    void rbMMSystemClick();
    void rbDirectXClick();
    void rbASIOClick();
    void RefillDeviceLists(int DriverMode);
    void BtnAsioConfigClick(bool Recorder);
    void BtnDevWizardClick();
    void BtnTestClick(TVclxButton *Button);
    void AudioTestDone(QObject *Sender);

private:
    void SetGroupCaption();
    // Stores DriverMode, refills both lists for it and stores the devices
    // they show, each found again by the name shown before, else the first.
    void ChangeDriverMode(int DriverMode);
    // Fills a device list for the driver model and shows Device in it.
    void FillDeviceList(QComboBox *List, const QStringList &Names, int Device);
    // The device number of a list item, and the item of a device number.
    int DeviceOfItem(int Item) const;
    QString CheckedDriverCaption() const;
    void EnableForTest(bool On);

    // The running test, the button that started it and that button's hint.
    QPointer<TAudioTestWavIO> FTest;
    TVclxButton *FTestButton = nullptr;
    QString FTestHint;
    bool FTestResult = false;
    bool FLoading = false;
};

// The playback rates of cbxGrpPlayFrequency, in list order (0 = automatic).
extern const int SetupPlaybackRates[8];
