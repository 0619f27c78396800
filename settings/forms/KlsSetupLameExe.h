#pragma once
// The outside MP3 encoder's four command-line templates (mono, stereo, song
// information, further options) edited through controls. Each template is
// parsed into the controls when the window is shown; a control's change
// rewrites only its own option and leaves every other character of the
// template as it was, so hand-made additions survive.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class TTxtRscAdapter;
class TVclxButton;

// Template words: an option ("-b", "--tt") is found when it and a blank occur
// in the template and a blank; its value is the trimmed text after it up to
// the next "-" or "<" (a placeholder such as "<inputfile>") or the end.
bool HasOption(const QString &Template, const QString &Option);
// Trims Template, Option and Default. A missing option is inserted at the
// front with Default as its value. Pos: where the option starts (0-based);
// Count: the option and the text after it up to, not including, the next
// "-" or "<" or the end.
void FindOption(QString &Template, QString Option, QString Default, QString &Value, int &Count, int &Pos);
void GetOptionText(QString &Template, const QString &Option, const QString &Default, QString &Value);
// The value as a number; Default when it is none.
int GetOptionInt(QString &Template, const QString &Option, int Default);
void RemoveOption(QString &Template, const QString &Option);
void SetOption(QString &Template, const QString &Option, const QString &Value);
void SetOptionInt(QString &Template, const QString &Option, int Number);
// On: the option with Value. Off: the option goes, and Value (a placeholder)
// as an option of its own when given.
void SetOrRemoveOption(QString &Template, const QString &Option, bool On, const QString &Value = {});

class TKlsSetupLameExeForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsSetupLameExeForm(QWidget *Owner = nullptr);

    // 0 German, 1 English: the language of the window's texts.
    int Language() const { return FLanguage; }
    void SetLanguage(int Value) { FLanguage = Value; }
    QString CmdLineMono() const { return FCmdLineMono; }
    void SetCmdLineMono(const QString &Value);
    QString CmdLineStereo() const { return FCmdLineStereo; }
    void SetCmdLineStereo(const QString &Value);
    QString CmdLineID3() const { return FCmdLineID3; }
    void SetCmdLineID3(const QString &Value);
    QString CmdLineOptions() const { return FCmdLineOptions; }
    void SetCmdLineOptions(const QString &Value) { FCmdLineOptions = Value; }

    QGroupBox *grpBitrate, *grpID3, *grpOptions, *grpCmdLine;
    QLabel *lblMono, *lblStereo;
    QComboBox *coBoxBitrateMono, *coBoxBitrateStereo;
    QComboBox *coboxVBRMono, *coboxVBRStereo;
    QLabel *lblVBRQualityMono, *lblVBRQualityStereo, *lblVBRPercentMono, *lblVBRPercentStereo;
    QRadioButton *rbAutoStereo, *rbStereo, *rbJointStereo;
    QCheckBox *cbTitle, *cbArtist, *cbAlbum, *cbYear, *cbComment, *cbGenre, *cbTrack, *cbID3v2;
    QCheckBox *cbCopyright, *cbNonOriginal, *cbChecksum, *cbLowpass;
    QSpinBox *sedLowpass;
    QLabel *LowpassLabel;
    QLabel *CmdLineMonoLabel, *CmdLineStereoLabel, *CmdLineID3Label, *CmdLineOptionsLabel;
    TVclxButton *BtnOk, *btnCancel;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    struct TBitrateSide {
        QComboBox *Bitrate;
        QComboBox *VBR;
        QLabel *Quality, *Percent;
        QString *Template;
    };
    void FormShow();
    void ParseBitrate(const TBitrateSide &Side, const QString &Default);
    void ParseMono();
    void RefreshLabels();
    void BitrateChange(const TBitrateSide &Side);
    void VBRChange(const TBitrateSide &Side);
    void StereoModeClick(const QString &Mode);
    void SongInfoClick(QCheckBox *Box, const QString &Option, const QString &Placeholder);
    void OptionClick(QCheckBox *Box, const QString &Option);
    void LowpassChange();
    void SetQualityVisible(const TBitrateSide &Side, bool Visible);

    TBitrateSide FMono, FStereo;
    TTxtRscAdapter *FTexts = nullptr;
    int FLanguage = 1;
    int FUpdating = 0;
    QString FCmdLineMono, FCmdLineStereo, FCmdLineID3, FCmdLineOptions;
};
