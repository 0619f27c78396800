#pragma once
// The timer list editor: one row per entry (the rows edit the entries in
// place), the settings shared by all entries, and the buttons that add and
// delete entries. TKlsTimer::Edit shows it and takes the settings back.

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QTimer;
class TKlsTimerDataList;
class TKlsTimerEditOneForm;
class TTxtRscAdapter;

class TKlsTimerEditForm : public QDialog {
    Q_OBJECT
public:
    TKlsTimerEditForm(QWidget *Owner, TKlsTimerDataList *List);
    ~TKlsTimerEditForm() override;

    bool TimerEnabled() const;
    void SetTimerEnabled(bool Value);
    QString DefaultExt() const;
    void SetDefaultExt(const QString &Value);
    QString Prefix() const;
    void SetPrefix(const QString &Value);
    int Frequency() const;
    void SetFrequency(int Value);
    int KBPS() const;
    void SetKBPS(int Value);
    bool Stereo() const;
    void SetStereo(bool Value);
    bool StreamerVisible() const;
    void SetStreamerVisible(bool Value);
    int StreamerPreliminary() const;
    void SetStreamerPreliminary(int Value);
    QString WorkDir;

    const QList<TKlsTimerEditOneForm *> &Rows() const { return FRows; }
    // The row whose fields were entered last; nullptr without rows.
    TKlsTimerEditOneForm *CurrentRow() const;

    QWidget *RowPanel;
    QScrollBar *ScrollBar;
    QCheckBox *cbEnable;
    QRadioButton *rbWav, *rbKLS, *rbMP3;
    QLineEdit *edPrefix;
    QComboBox *coBoxFrequency, *coBoxBitrate;
    QLabel *lblBitrate;
    QCheckBox *cbStereo, *cbStreamerVisible;
    QSpinBox *sedStreamerPreliminary;
    QPushButton *BtnAdd, *BtnDelete, *BtnDeleteAll, *BtnDeleteOld, *BtnOk, *BtnCancel;
    QTimer *StartTimer, *ResizeTimer;

    void StartTimerTimer();
    void BtnAddClick();
    void BtnDeleteClick();
    void BtnDeleteAllClick();
    void BtnDeleteOldClick();
    void BtnOkClick();
    void LayoutRows();
    void CheckOk();
    void FrequencyRule();

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TKlsTimerEditOneForm *CreateRow(int Index);
    void Renumber();
    void FollowEntries();
    void PlaceHeader();

    TKlsTimerDataList *FList;
    TTxtRscAdapter *FTexts;
    QList<TKlsTimerEditOneForm *> FRows;
    QList<QLabel *> FHeader;
    QWidget *FHeaderPanel;
    QSize FDesignSize;
    int FFirstVisible = 0;
    bool FRowsCreated = false;
};
