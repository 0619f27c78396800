#pragma once
// The CD import window: a wizard that lists the CD drives, reads the disc's
// table of contents, names the disc from the local CD database or from a
// FREEDB server, builds a file name for every track from a template and lets
// the user choose the tracks and what happens with them. It reads no audio:
// closed with OK it leaves its CD reader open on the chosen drive, and the
// main window's CD import reads the choices through the Get functions.
//
// Its settings are kept in [Config] of "cddb.ini"; a disc read from FREEDB
// is stored there as well (asked first when the disc is known).

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QWidget;
class TCDDBhttp;
class TIniFile;
class TTxtRscAdapter;
class TWavLoadScsiCD;
enum class TImportCDArtistMode;
template <class TOwner> struct TIniControlKey;

class TImportCDROMForm : public QDialog {
public:
    // The pages in their order.
    enum { tsErrorNoDrives, tsSelectDrive, tsFreeDB, tsFreeDBResults, tsTrackFormat, tsSelectMode, tsSelectTrack,
           tsOptions, PageCount };

    explicit TImportCDROMForm(QWidget *Owner = nullptr);
    ~TImportCDROMForm() override;

    // ---- results, read after the window closed with OK (tracks from 0)
    QString GetTrackFileName(int I) const;
    QString GetTrackTitle(int I) const;
    QString GetAlbum() const;
    QString GetArtist() const;
    QString GetExtendedData() const;
    int GetYear() const;
    // The sub-folder followed by "/", or empty.
    QString GetSubDir() const;
    double GetVolumeScale() const;
    // Whether the list's line of track I is checked.
    bool TrackChecked(int I) const;
    // Open on the chosen drive after OK; the window owns it.
    TWavLoadScsiCD *CDReader = nullptr;

    // ---- pages and controls
    QStackedWidget *pgc = nullptr;
    QWidget *Pages[PageCount] = {};
    QPlainTextEdit *ErrorMemo = nullptr;
    QListWidget *DriveListView = nullptr;
    QLabel *DriveInfoLabel = nullptr;
    QWidget *BtnEjectCD = nullptr, *BtnLoadCD = nullptr, *BtnLocalCDDB = nullptr;
    QCheckBox *cbScsiNative = nullptr;
    QLineEdit *edFreeDBURL = nullptr, *edFreeDBProxy = nullptr;
    QSpinBox *sedFreeDBPort = nullptr;
    QWidget *BtnQuery = nullptr, *BtnQueryStop = nullptr, *BtnFreeDBApply = nullptr, *BtnFreeDBDefaults = nullptr;
    QListWidget *lbxFreeDB = nullptr;
    QCheckBox *cbIgnoreDiscID = nullptr;
    QLabel *CDTitlePanel = nullptr;
    QPlainTextEdit *ResultsFreeDBMemo = nullptr;
    QLineEdit *edTrackNameFormat = nullptr;
    QWidget *BtnTrackNameFormatDefault = nullptr;
    QRadioButton *rbNoCharConvert = nullptr, *rbLowerCaseChar = nullptr, *rbUpperCaseChar = nullptr,
                 *rbUppercaseCharFirst = nullptr;
    QRadioButton *rbOneTrack = nullptr, *rbSelectTracks = nullptr, *rbSelectAllTracks = nullptr;
    QWidget *ArtistModePanel = nullptr;
    QRadioButton *rbArtistFromTitle = nullptr, *rbArtistFromTrack = nullptr, *rbArtistAuto = nullptr;
    QLabel *ModeInfoLabel = nullptr;
    QListWidget *TrackCheckListBox = nullptr;
    QRadioButton *rbEditMode = nullptr, *rbFileMode = nullptr, *rbTrackProcessorMode = nullptr,
                 *rbSaveAsOneTrack = nullptr, *rbPlaybackMode = nullptr;
    QCheckBox *cbCreateSubDir = nullptr;
    QLineEdit *edSubDir = nullptr;
    QCheckBox *cbVolumeScale = nullptr;
    QWidget *VolumePanel = nullptr;
    QSlider *VolumeScaleTrackBar = nullptr;
    QLabel *VolumeScaleLabel = nullptr;
    QLabel *EditModeInfoLabel = nullptr;
    QWidget *BtnPrev = nullptr, *BtnNext = nullptr, *BtnCancel = nullptr;
    QTimer *StartupTimer = nullptr, *ScanTimer = nullptr, *EvalTrackNamesTimer = nullptr,
           *DBQueryTimeoutTimer = nullptr;

    // ---- state
    bool SettingsLoaded = false;
    bool Busy = false;
    bool CdLayerAvailable = false;
    int DriveIndex = 0;
    int TrackCount = -1;
    uint32_t TocDiscId = 0;
    int TocLeadOut = 0;
    int TocOffsets[100] = {};
    bool HaveDiscData = false;
    bool HaveFreeDBMatches = false;
    TCDDBhttp *CDDB = nullptr;

    // ---- handlers
    void StartupTimerTimer();
    void LoadSettings();
    void StartScan(bool ViaTimer);
    void ScanTimerTimer();
    void EnsureTrackCount();
    void FillTrackList();
    void BtnNextClick();
    void BtnPrevClick();
    void pgcChange();
    void DriveSelected(int Index);
    void BtnQueryClick();
    void BtnQueryStopClick();
    void ReadSelectedMatch();
    void BtnLocalCDDBClick();
    void BtnFreeDBDefaultsClick();

    QString Text(const char *Key) const;
    int PageIndex() const;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void done(int Result) override;

private:
    QWidget *MakePage(int Index, const char *Name);
    void BindControls();
    bool PageChangeAllowed() const;
    void GotoPage(int Index);
    QString ConvertCase(const QString &Text) const;
    int ConvertMode() const;
    TImportCDArtistMode ArtistMode() const;
    int OutputChoice() const;
    int ModeChoice() const;
    // Opens the reader on the chosen drive and reads the table of contents
    // into the TOC fields; false without a disc.
    bool ReadToc();
    QString DriveCaption() const;
    void SetBusy(bool On);
    // The keys of cddb.ini's [Config] and the controls (or fields) that show
    // them: one table reads them into the window and writes them from it.
    enum class TConfigKeyId {
        Drive, Native, FormatDefault, Format, SubDir, ConvertChar, IgnoreDiscID, VolumeScale, Volume,
        // Read with the FREEDB settings, when the window has started.
        URL, Proxy, Port, Mode, Output,
    };
    static const TIniControlKey<TImportCDROMForm> ConfigKeys[];
    void ReadConfig(TConfigKeyId First, TConfigKeyId Last);
    // The key as its control shows it, or Value as it stands.
    void StoreConfig(TConfigKeyId Id);
    void StoreConfig(TConfigKeyId Id, const QString &Value);
    // The same once the settings have been loaded.
    void WriteConfig(TConfigKeyId Id);
    void ShowWaiting(int Seconds, bool Query);
    void ShowModeInfo();
    void ShowOutputInfo();
    void ApplyVolumePanel();

    TTxtRscAdapter *FTexts = nullptr;
    TIniFile *FIni = nullptr;
    bool FWarningShown = false;
    bool FMarkAll = false, FMarkNone = false;
    bool FQuiet = false; // controls being set by the program write nothing
    int FWaitSeconds = 0;
    bool FWaitingForQuery = true;
    bool FFormatDefault = true; // as read, until the template is read after it
};
