#pragma once
// The track processor's pre-processing page: inverse RIAA with its gain, a
// speed correction (a record speed pair or a free percentage) and a
// playback equalisation curve with its gain, all in the session's
// pre-processing record. It also gives the run the two steps that need the
// RIAA plug-in (through the editor's pre-processing engine, no window), and
// asks on leaving whether the tracks' volume should be scaled afterwards.

#include <QObject>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;
class TTrackProcessorForm;
class TTxtRscAdapter;
class TVclxSpinEdit;
class TVclxSpinEditDouble;
struct TWav;
struct TWavEditorPreProcessSettings;

class TTrackProcessorPreprocessPage : public QObject {
public:
    explicit TTrackProcessorPreprocessPage(TTrackProcessorForm &Form);

    // Shows a record on the page (and takes it as the session's).
    void ApplyPreprocessSettings(const TWavEditorPreProcessSettings &Settings);
    // Asked by Next when inverse RIAA or equalisation is on; false keeps
    // the user on the page.
    bool ConfirmVolumeScaleAfterPreprocess();
    // The RIAA plug-in can be used; ShowErrors says why not in a box.
    bool PluginUsable(bool ShowErrors);

    void cbInverseRiaaClick();
    void sedInverseRiaaVolumeChange();
    void cbSpeedCorrectionClick();
    void cbxSpeedCorrectionChange();
    void sedSpeedCorrectionUserChange();
    void cbEqualizationClick();
    void cbxEqualizationChange();
    void sedEqualizationVolumeChange();

    // Whether the plug-in is usable, in place of asking the editor; tests
    // set it.
    std::function<bool(bool ShowErrors)> CheckPlugin;

    QCheckBox *cbInverseRiaa = nullptr, *cbSpeedCorrection = nullptr, *cbEqualization = nullptr;
    QWidget *InverseRiaaPanel = nullptr, *SpeedCorrectionPanel = nullptr, *EqualizationPanel = nullptr;
    TVclxSpinEdit *sedInverseRiaaVolume = nullptr, *sedEqualizationVolume = nullptr;
    QComboBox *cbxSpeedCorrection = nullptr, *cbxEqualization = nullptr;
    TVclxSpinEditDouble *sedSpeedCorrectionUser = nullptr;
    QLabel *SpeedCorrectionPercentLabel = nullptr;

    QString Text(const QString &Key) const;

private:
    TWavEditorPreProcessSettings &Settings() const;
    void FillEqualizationList();
    void ShowSpeedUser();

    TTrackProcessorForm &FForm;
    TTxtRscAdapter *FTexts = nullptr;
    bool FFilling = false;
};
