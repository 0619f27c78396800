#pragma once
// The track processors' lookup link: lists the lookup programs installed
// below the program folder, starts the chosen one, and polls its result
// file; every newer file fills up to 99 track entries (all unchecked). The
// user checks the tracks to use, orders them and sets the first number; the
// window makes a file name for each checked track from a template and
// converts the letter case. The callers read the entries and the disc texts
// after OK. The window never waits for the lookup program.

#include <QDialog>
#include <QDateTime>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TTxtRscAdapter;
struct TKlsTrkProCDDBResult;

struct TKlsTrkProCDDBTrackEntry {
    bool Selected = false;
    int32_t Number = 0;
    int32_t LengthMs = 0;
    QString Title;
    QString FileName;
};

class TKlsTrkProCDDBForm : public QDialog {
public:
    static constexpr int MaxTracks = 99;
    // The class name of the lookup programs' main window.
    static QString LookupWindowClass();
    // The template of a window without a stored one ("%N %A %C %T" until a
    // caller sets another, which then holds for the program run).
    static void SetDefaultFileNameTemplate(const QString &Template);
    static QString DefaultFileNameTemplate();

    explicit TKlsTrkProCDDBForm(QWidget *Owner = nullptr);
    ~TKlsTrkProCDDBForm() override;

    // ---- what the callers set and read
    int FirstTrackNumber = 1;
    int TrackCount = 0;
    TKlsTrkProCDDBTrackEntry Tracks[MaxTracks];
    QString Album, Artist, LabelText, Year, Genre;
    int ID3Genre = 255;
    int ReplaceChar = 32;
    bool GeneratorEnabled = true;
    bool GeneratorApplies = true;
    bool UseLastResult = false;

    // ---- controls
    QTabWidget *pgc = nullptr;
    QWidget *TabSheetStart = nullptr, *TabSheetSettings = nullptr, *TabSheetTracks = nullptr,
            *TabSheetFileNames = nullptr;
    QListWidget *ProgListBox = nullptr;
    QLabel *StartInfoLabel = nullptr;
    QPushButton *BtnStartManu = nullptr, *BtnNewQuery = nullptr;
    QCheckBox *cbAutoStart = nullptr;
    QCheckBox *cbFileNameGenerator = nullptr;
    QLineEdit *edFileNameGenerator = nullptr;
    QPushButton *BtnFileNameGeneratorDefault = nullptr;
    QSpinBox *sedReplaceChar = nullptr;
    QLabel *ReplaceCharPanel = nullptr;
    QRadioButton *rbNoCharConvert = nullptr, *rbLowerCaseChar = nullptr, *rbUpperCaseChar = nullptr,
                 *rbUppercaseCharFirst = nullptr;
    QCheckBox *cbRemoveArtistFromAlbum = nullptr;
    QPlainTextEdit *InfoMemo = nullptr;
    QListWidget *TracksCheckListBox = nullptr;
    QPlainTextEdit *TrackFileNamesMemo = nullptr;
    QSpinBox *sedTrackOffset = nullptr;
    QPushButton *BtnUp = nullptr, *BtnDown = nullptr, *BtnSelectAll = nullptr, *BtnSelectNone = nullptr;
    QPushButton *BtnCancel = nullptr, *BtnApply = nullptr;
    QTimer *ObserveDataChangedTimer = nullptr, *AutostartManuFreeDBTimer = nullptr;

    // ---- handlers
    void ObserveDataChangedTimerTimer();
    void AutostartManuFreeDBTimerTimer();
    void BtnStartManuClick();
    void BtnNewQueryClick();
    void BtnApplyClick();
    void BtnUpClick();
    void BtnDownClick();
    void BtnSelectAllClick();
    void BtnSelectNoneClick();
    void sedReplaceCharChange();
    // Reads the result file FileName (the default one when empty); true when
    // it held tracks.
    bool ReadResult(const QString &FileName = QString());

    QString Text(const char *Key) const;
    bool HasResult() const { return FHasResult; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void ReadSettings();
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void WriteSetting(const QString &Key, const QString &Value);
    int ConvertMode() const;
    void ConvertAll();
    void SplitAlbum();
    void Renumber();
    void MakeFileNames();
    void RefreshDisplay();
    void UpdateButtons();
    void ResetAndWatch();
    void ClearLists(const QString &Hint);
    bool LookupWindowExists() const;
    QString SelectedModule() const;
    void StartProgram();
    void RestoreLookupWindows();

    TTxtRscAdapter *FTexts = nullptr;
    QDateTime FOutFileDate;
    bool FHasResult = false;
    bool FLoaded = false;
    bool FShown = false;
    bool FFilling = false;
    bool FAutoStartCancelled = false;
    int FAutoStart = -1;
    int FTicks = 0;
    QString FRawAlbum;
};
