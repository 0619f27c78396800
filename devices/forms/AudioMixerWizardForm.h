#pragma once
// The recording-level wizard: finds the mixer line of the recording
// destination that carries the signal played into the sound card (each
// line is opened in turn while a capture device listens), selects it for
// recording, and keeps its volume so that the peaks reach a target level,
// or lets the user set it by hand while the level shows. Three pages:
// welcome (driver family and capture device), line selection, adjustment.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class TAudioMixer;
class TAudioMixerControl;
class TAudioMixerDestination;
class TAudioMixerElement;
class TAudioMixerLine;
class TTxtRscAbstract;
class TVclxAudioLevelVolumePanel;
class TVclxSpinEdit;
class TWavInp;
struct TStereoFrame;

class TAudioMixerWizardForm : public QWidget {
public:
    explicit TAudioMixerWizardForm(QWidget *Parent = nullptr);
    ~TAudioMixerWizardForm() override;

    void SetMixer(TAudioMixer *Mixer);
    // Frees the form once it has closed, stopping whatever runs.
    void Finish();
    std::function<void()> OnClosedNotify, OnCancelledNotify;

    QStackedWidget *pgc;
    QWidget *tsWelcome, *tsSelectChannel, *tsAdjustVolume;
    // Welcome.
    QLabel *WelcomeCaption, *WelcomeLabel, *DeviceLabel;
    QComboBox *coboxAudioDevice;
    QRadioButton *rbMMSystem, *rbDirectX, *rbAsio;
    QPushButton *BtnNext1, *BtnCancel;
    // Line selection.
    QLabel *SelectCaption, *SelectText, *DestinationLabel, *LinesLabel, *LinesActiveLabel, *DetectionLabel;
    QComboBox *coboxMixDestination;
    QPushButton *BtnScanDestination;
    QListWidget *lbxMixerLines, *lbxMixerLinesActive;
    TVclxSpinEdit *sedDetectionLevel;
    QCheckBox *cbManualSelect;
    QLabel *ScanPleaseWaitLabel, *ErrorLinesImage, *ErrorActiveLinesImage;
    QPushButton *BtnBack2, *BtnNext2;
    // Adjustment.
    QLabel *AdjustCaption, *AdjustText, *VolumeLevelLabel, *SetValueLabel;
    TVclxAudioLevelVolumePanel *AudioLevelVolumePanel;
    QLabel *dBLLabel, *dBRLabel, *SliderValueLLabel, *SliderValueRLabel, *PercentLabel;
    TVclxSpinEdit *sedDBSetValue;
    QRadioButton *rbAdjustVolumeAuto, *rbAdjustVolumeManu;
    QCheckBox *cbAdjustVolumeLR;
    QPushButton *BtnAdjustVolumeReset, *BtnBack3, *BtnNext3;
    QTimer *MixerDestinationTimer, *CancelTimer, *ScanTimer, *AdjustTimer;

    TAudioMixerElement *Element() const { return m_element; }
    int ScanState() const { return m_scanState; }
    int AdjustState() const { return m_adjustState; }
    double PeakDB(int Channel) const { return m_peak[Channel]; }
    TAudioMixerControl *AdjustControl() const { return m_adjControl; }
    const TTxtRscAbstract *Texts() const { return m_texts; }
    // The built-in texts with "\n" pairs as line breaks.
    QString Text(const char *Key) const;

    void BtnNext1Click();
    void BtnNext2Click();
    void BtnNext3Click();
    void BtnCancelClick();
    void BtnBackClick();
    void BtnScanDestinationClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct Saved {
        QPointer<TAudioMixerControl> Control;
        std::vector<int32_t> Values;
    };
    struct Entry {
        QString Text;
        int Tag; // line index * 65536 + control index
    };

    void FillDevices();
    void ReadSettings();
    void WriteInt(const char *Key, int Value);
    void WriteText(const char *Key, const QString &Value);
    void WriteBool(const char *Key, bool Value);
    void DestinationTick();
    void SaveValues();
    void RestoreValues();
    void FindSelector();
    bool IsVolumeType(const TAudioMixerControl *C) const;
    TAudioMixerControl *FirstVolume(const TAudioMixerLine *Line) const;
    TAudioMixerControl *FirstOfType(const TAudioMixerLine *Line, int Type) const;
    void SetBoth(TAudioMixerControl *C, int32_t Value);
    int FindSelectorItem(const TAudioMixerLine *Line) const;
    void MuteLinesWithoutVolume();
    void SetMute(TAudioMixerControl *C, bool Muted);
    bool StartCapture();
    void StopCapture();
    void ScanTick();
    void EndScan(bool Failed);
    void ManualSelectClick();
    void FillActiveByHand();
    void AdjustTick();
    void EndAdjust(bool Failed);
    void UpdatePercent();
    void ShowLevels();
    void RequestRestart() { m_restart = true; }
    void SelectLineForRecording();
    void ShowError(const char *Key);
    TAudioMixerControl *EntryControl(int Tag, TAudioMixerLine **Line = nullptr) const;

    TAudioMixer *m_mixer = nullptr;
    int m_language = 1;
    TTxtRscAbstract *m_texts = nullptr;
    TAudioMixerDestination *m_destination = nullptr;
    TAudioMixerControl *m_selector = nullptr;
    bool m_singleVolume = false;
    TAudioMixerControl *m_singleControl = nullptr, *m_singleMute = nullptr;
    TAudioMixerLine *m_singleLine = nullptr;
    std::vector<Saved> m_saved;
    std::vector<Entry> m_lines;
    bool m_scanRequested = false;

    int m_scanState = -1;
    int m_lineCounter = 0;
    double m_level = -90, m_bestLevel = -90;
    int m_bestEntry = 0;
    std::vector<TStereoFrame> m_buffer;
    std::unique_ptr<TWavInp> m_input;
    qint64 m_stamp = 0;
    qint64 m_decayStamp = -1; // when the held peaks last fell
    TAudioMixerLine *m_scanLine = nullptr;
    TAudioMixerControl *m_scanControl = nullptr;
    int m_scanItem = -1;
    int m_scanMute = -1;

    int m_adjustState = -1;
    TAudioMixerLine *m_adjLine = nullptr;
    TAudioMixerControl *m_adjControl = nullptr;
    int m_adjItem = -1;
    int m_adjMute = -1;
    bool m_muteMode = false;
    double m_target = -2;
    int m_step = 0;
    int32_t m_start[2] = {-1, -1};
    int32_t m_value[2] = {0, 0};
    double m_peak[2] = {-90, -90};
    TAudioMixerElement *m_element = nullptr;

    bool m_cancel = false, m_restart = false, m_applied = false, m_firstDestination = true, m_shown = false;
    bool m_freeOnClose = false, m_closedSent = false;
};

// The wizard's built-in texts (0 German, 1 English); "\n" in a text reads as a line break.
TTxtRscAbstract *CreateAudioMixerWizardTexts(int Language, QObject *Owner);
