#pragma once
// The audio configuration wizard: leads through the driver model, the
// playback and recording devices with their mixers, tests which formats the
// devices really run, proposes a playback and a recording format, verifies
// the proposal and stores everything into its copy of the configuration,
// which the opener takes over only after Save.

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class TAudioTester;
class TTxtRscAdapter;
struct TCfg;

class TAudioConfigWizardForm : public QDialog {
public:
    explicit TAudioConfigWizardForm(QWidget *Owner = nullptr);
    ~TAudioConfigWizardForm() override;

    // The wizard's own copy of the configuration.
    TCfg &Cfg() { return *m_cfg; }
    QString Text(const char *Key) const;

    QLabel *Image1, *CapSelectionLabel;
    QStackedWidget *pgc;
    QWidget *tsWelcome, *tsDriver, *tsPlay, *tsRecord, *tsTest, *tsSave;
    QRadioButton *rbMMSystem, *rbDirectX, *rbAsio;
    QCheckBox *cbUseMixer;
    QComboBox *cbxAudioPlay, *cbxMixerPlay;
    QLabel *PlaybackDeviceLabel, *MixerPlaybackDeviceLabel, *PlaybackDeviceInfoLabel;
    QComboBox *cbxAudioRecord, *cbxMixerRecord;
    QLabel *RecordDeviceLabel, *MixerRecordDeviceLabel, *RecordDeviceInfoLabel;
    QProgressBar *TestProgressGauge;
    QPlainTextEdit *PlayMemo, *RecordMemo;
    QLabel *TestInfoLabelPlay, *testInfoLabelRecord;
    QWidget *TestSuggestPanel;
    QComboBox *cbxPlayFrequency, *cbxPlayBits, *cbxRecordFrequency, *cbxRecordBits;
    QCheckBox *cbPlayStereo, *cbRecordStereo;
    QPushButton *BtnConfigSuggestion;
    QLabel *SaveDriverLabel, *SavePlayDeviceLabel, *SaveRecordDeviceLabel, *SavePlayParamsLabel,
        *SaveRecordParamsLabel, *SavePlayMixerPrompt, *SavePlayMixerLabel, *SaveRecordMixerPrompt,
        *SaveRecordMixerLabel;
    QPushButton *BtnPrev, *BtnNext, *BtnCancel;
    QTimer *TestTimer;

    // Test state, readable by tests.
    bool PlayPageReady = false, RecordPageReady = false, TestsValid = false;
    int TestIndex = -1, BestPlayIndex = -1, BestRecordIndex = -1;
    bool Record16BitOK = false, SuggestionVerified = false;
    bool PlaySameNameAsked = false, RecordSameNameAsked = false;
    // A test of the sequence or of the verification is running.
    bool Testing() const { return !m_tester.isNull(); }

    void BtnNextClick();
    void BtnPrevClick();
    void BtnConfigSuggestionClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildPages();
    void LoadTexts();
    void DriverClick(int Mode);
    void UseMixerClick(bool On);
    // Leaving the current page; false keeps it.
    bool pgcChanging();
    void pgcChange();
    void FillPlayPage();
    void FillRecordPage();
    void FillDeviceList(bool Recording);
    void FillMixerList(QComboBox *List, bool Recording, int Selected);
    void CheckPlayDevices(bool Ask);
    void CheckRecordDevices(bool Ask);
    void CheckDevices(bool Recording, bool Ask);
    void cbxAudioPlayChange();
    void cbxMixerPlayChange();
    void cbxAudioRecordChange();
    void cbxMixerRecordChange();
    // The driver or a device changed: the results no longer belong to them.
    void InvalidateTests();
    void PrepareTests();
    void TestTimerTimer();
    void NextPlayTest();
    void NextTest(bool Recorder);
    // A memo of the test page: the direction's heading and Line.
    void ShowInMemo(bool Recorder, const QString &Line);
    void PlayTestDone(bool Success);
    void NextRecordTest();
    void RecordTestDone(bool Success);
    void Record16BitDone(bool Success);
    void FinishTests();
    void ShowCurrentFormats();
    void ShowSuggestedFormats();
    void SuggestionChanged();
    void VerifySuggestion();
    void VerifyPlayDone(bool Success);
    void VerifyRecordDone(bool Success);
    void EnableNavigation(bool On);
    void FillSavePage();
    // Starts one test of the sequence or the verification.
    void RunTester(bool Recorder, int Rate, int Bits, int Channels, void (TAudioConfigWizardForm::*Done)(bool));
    QString DriverCaption() const;
    QString FormatLine(int Rate, int Bits, int Channels) const;

    std::unique_ptr<TCfg> m_cfg;
    TTxtRscAdapter *m_texts = nullptr;
    QString m_testPlaybackText, m_testRecorderText;
    QPointer<TAudioTester> m_tester;
    bool Loading = false;
    // Changes of driver or device so far, and their count when the running
    // test sequence began.
    unsigned m_testInputs = 0, m_sequenceInputs = 0;
};

// Runs the wizard modally on a copy of Cfg; Cfg takes the wizard's copy only
// when it ended with Save. True then.
bool ShowAudioConfigWizard(QWidget *Owner, TCfg &Cfg);
