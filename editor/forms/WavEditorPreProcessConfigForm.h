#pragma once
// The settings dialog of processing on load: the four steps with their
// values, the equalisation curves as the RIAA plug-in names them, and OK
// only while the plug-in is usable (a label says why not).

#include "editor/core/PreProcessSteps.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TTxtRscAdapter;
class TVclxHTrackBar;
class TVclxSpinEdit;
class TVclxSpinEditDouble;

class TWavEditorPreProcessConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TWavEditorPreProcessConfigForm(QWidget *Parent = nullptr);

    // The dialog's copy; shown when the dialog shows.
    TWavEditorPreProcessSettings Settings;
    bool Valid() const { return FValid; }
    void SetValid(bool Value);
    QString PluginNotInstalledText() const { return FPluginNotInstalledText; }
    // Empty lines are left out.
    void SetPluginNotInstalledText(const QString &Value);

    // The curves of the plug-in (empty without it); unnamed ones left out.
    void LoadEqualizationList();
    int GetEqualizationCount() const { return int(FCurveNames.size()); }
    QString GetEqualizationName(int Index) const;
    QString GetEqualizationKey(int Index) const;

    // Puts Settings into the controls without feeding back.
    void ShowSettings();

    QCheckBox *cbInverseRIAA = nullptr, *cbResample = nullptr, *cbEqualization = nullptr, *cbRumbleFilter = nullptr,
              *cbVolumeScale = nullptr;
    TVclxHTrackBar *InverseRIAAvolumeTrackBar = nullptr, *EqualizationVolumeTrackBar = nullptr;
    QLabel *InverseRIAAvolumeLabel = nullptr, *EqualizationVolumeLabel = nullptr, *ResamplePercentLabel = nullptr,
           *VolumeScaleLabel = nullptr, *PluginNotInstalledLabel = nullptr;
    QComboBox *cbxResample = nullptr, *cbxEqualization = nullptr;
    TVclxSpinEditDouble *sedResamplePercent = nullptr;
    TVclxSpinEdit *sedVolumeScale = nullptr;
    QPlainTextEdit *EqualizationInfo = nullptr;
    QPushButton *BtnOk = nullptr, *BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void UpdateVisibility();
    void ShowVolume(QLabel *Label, int Db);
    void ControlChanged();

    TTxtRscAdapter *FTexts = nullptr;
    bool FValid = false;
    bool FGuard = false;
    QString FPluginNotInstalledText;
    QStringList FCurveNames, FCurveKeys;
};
