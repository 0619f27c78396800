#pragma once
// The recorder settings that the recorder window and the recorder start
// dialog show alike: audio format, target (memory or file), file format,
// base file name with its check and file dialog, and CD quality. The forms
// differ in what they edit (the main window's record or a private copy) and
// in what a name edit does; those differences are the virtual hooks.

#include "devices/forms/KlsRecordTarget.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QImage;
class QLabel;
class QLayout;
class QLineEdit;
class QTimer;
class TTxtRscAdapter;
class TVclxButton;

// The clickable record picture: a record dot while a click starts, a stop
// square while a click stops.
class TKlsRecorderImage : public QWidget {
public:
    explicit TKlsRecorderImage(QWidget *Parent);
    bool Stops() const { return FStops; }
    void SetStops(bool Value);
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    bool FStops = false;
};

class TKlsRecorderSettingsForm : public QDialog {
    Q_OBJECT
public:
    // Index of the targets in coboxTarget.
    static constexpr int TargetBuffer = 0, TargetFile = 1;

    QComboBox *coboxFrequency = nullptr;
    QComboBox *coboxBits = nullptr;
    QComboBox *coboxStereo = nullptr;
    QComboBox *coboxTarget = nullptr;
    QComboBox *coboxFileFormat = nullptr;
    QLineEdit *edFileName = nullptr;
    TVclxButton *BtnSelectFileName = nullptr;
    QLabel *lblFileName = nullptr;
    QLabel *lblTarget = nullptr; // the target file name
    TVclxButton *BtnCDROM = nullptr;
    TVclxButton *BtnExtendedSettings = nullptr;
    TKlsRecorderImage *RecorderImage = nullptr;
    QTimer *EnumFileWarningTimer = nullptr;

    // The settings dialog on its recorder page, page changes disallowed;
    // true when it was confirmed (Cfg then holds its result). While the
    // program has none, the extended settings buttons are hidden.
    static std::function<bool(QWidget *Owner, TCfg &Cfg)> RunSetupDialog;

    // The file format list as it is shown.
    const std::vector<TRecordType> &RecordTypes() const { return FTypes; }
    // The name check's result for the field as it stands.
    TRecordNameCheck NameState() const { return FNameState; }
    // The text of a key of the form's text resource.
    QString Text(const QString &Key) const;

    void coboxFrequencyChange();
    void coboxBitsChange();
    void coboxStereoChange();
    void coboxFileFormatChange();
    void coboxTargetChange();
    void BtnCDROMClick();
    void BtnSelectFileNameClick();
    void EnumFileWarningTimerTimer();
    // A name the user typed (or chose, or cut short).
    virtual void FileNameEdited() = 0;

protected:
    // Builds the shared controls; TxrName is the form's text resource
    // (opened by LoadTexts once the form's own controls exist).
    TKlsRecorderSettingsForm(QWidget *Owner, const QString &TxrName);
    void LoadTexts();
    // The shared controls in rows: format, target and file format, file
    // name, target file name.
    QLayout *SettingsLayout();
    // Shows *FCfg in the controls (the copy or the main window's record).
    void ShowCfg();
    // Checks the field's name: colour, hint, target label and the numbering
    // warning.
    TRecordNameCheck CheckName();
    // The file-name controls show for #File with [Recorder] EnterFileName.
    void UpdateFileControls();
    void showEvent(QShowEvent *Event) override;

    // The record edited changed (the subclass's flag).
    virtual void MarkChanged() = 0;
    // The name is to be checked again after a format or target change.
    virtual void RecheckName() { CheckName(); }
    // What the form names its target label's text after a check.
    virtual void ShowTargetText(const QString &Hint);

    TCfg *FCfg = nullptr;
    TTxtRscAdapter *Texts = nullptr;
    std::vector<TRecordType> FTypes;
    bool FHandlersActive = false; // changes count once the form shows
    bool FUpdating = false;       // the form itself sets the controls
    bool FEnumWarningShown = false;
    int FBitsIndex = 1;           // the bit depth entry to return to
    TRecordNameCheck FNameState = TRecordNameCheck::Empty;
    QColor FNormalBase;

private:
    // Applies the file format entry Index (bit depth list, the record).
    void ApplyFileFormat(int Index);
    QString FTxrName;
};

// The picture named like the program file with its extension replaced by
// Suffix ("wizardsmall.jpg"); null when there is none.
QImage ProgramPicture(const QString &Suffix);

// The number before Unit ("Hz", "Bit") in an entry, case-insensitive and
// trimmed; false when it does not parse.
bool ParseNumberBefore(const QString &Entry, const QString &Unit, int &Value);
