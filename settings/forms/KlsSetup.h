#pragma once
// The program's modal settings dialog. It edits a working copy of the
// configuration record that its opener copies in before showing it and
// takes back after OK; the dialog itself writes only what lives outside the
// record (the editor colour scheme, the VST list, codec plug-in settings).
// The dialog is the frame: its page controls and tabs, the opener's
// interface, the page-tab locks, the initial page and the close rules. Each
// page is a TSetupPage placed into one of the tabs.

#include "editor/forms/views/WavEditorColors.h"
#include "foundation/core/config/KlsCfgRecord.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QTabWidget;
class QTimer;
class TSetupPage;
class TTxtRscAdapter;
class TVclxButton;

class TDlgSetup : public QDialog {
    Q_OBJECT
public:
    // Values of InitialPage.
    static constexpr int InitialPageNone = 0, InitialPagePath = 1, InitialPageRecorder = 2;

    explicit TDlgSetup(QWidget *Owner = nullptr);
    ~TDlgSetup() override;

    QTabWidget *pgcMain = nullptr;
    QWidget *TabGeneral = nullptr;
    QTabWidget *pgcCommon = nullptr;
    QWidget *TabCommon = nullptr, *TabOtherOptions = nullptr, *TabWindowSettings = nullptr;
    QWidget *TabPath = nullptr;
    QWidget *TabAudio = nullptr;
    QTabWidget *pgcAudio = nullptr;
    QWidget *TabAudioDevices = nullptr, *TabAudioEditor = nullptr, *TabAudioRecorder = nullptr;
    QTabWidget *pgcAudioRecorder = nullptr;
    QWidget *TabAudioRecorderFormat = nullptr, *TabAudioRecorderOptions = nullptr,
            *TabAudioRecorderExtOptions = nullptr, *TabAudioRecorderFilter = nullptr;
    QWidget *TabAudioOptions = nullptr, *TabAudioFilter = nullptr, *TabAudioCodecs = nullptr;
    QTabWidget *pgcCodecs = nullptr;
    QWidget *TabMP3 = nullptr, *TabExMp3 = nullptr, *TabUAC = nullptr;
    QWidget *TabPlugins = nullptr, *TabVstPlugins = nullptr;
    TVclxButton *OKBtn = nullptr, *CancelBtn = nullptr;
    QCheckBox *cbMarventisFullAccess = nullptr; // hidden, does nothing
    QTimer *InitialPathPageTimer = nullptr, *InitialSetPageIndexTimer = nullptr,
           *InitialAudioRecorderPageTimer = nullptr;

    // What the opener sets before ShowModal and reads afterwards.
    TCfg Cfg;
    int InitialPage = InitialPageNone;
    bool AllowMainPageChange = true, AllowAudioPageChange = true;
    QString TestFileName; // the opener's current document
    // The pages active at closing (also after Cancel); -1 = none.
    int MainPageIndex = -1, AudioPageIndex = -1, CodecPageIndex = -1;
    bool EditorColorsChanged = false;
    bool VstPluginsChanged = false;
    bool GetVstPluginsChanged() const { return VstPluginsChanged; }

    // The scheme the editor page edits (read when the dialog is made).
    TWavEditorColors EditorColors;
    // The temporary folder ($TMPDIR, else /tmp) ending in "/".
    QString WinTempFolder;

    bool ControlsReady() const { return FControlsReady; }
    QString Text(const QString &Key) const;
    const std::vector<TSetupPage *> &Pages() const { return FPages; }
    // The page of that class, or null.
    template <class TPage>
    TPage *Page() const
    {
        for (TSetupPage *p : FPages)
            if (auto *page = qobject_cast<TPage *>(p))
                return page;
        return nullptr;
    }

    // Shows the record in every page and starts the initial page.
    void FormShow();
    // Shows the record in every page again (after the audio configuration
    // wizard changed it), leaving the user on the page they are on.
    void ShowRecord();
    void OKBtnClick();
    void CancelBtnClick();
    // Every way of closing asks this first; Result is the modal result.
    bool FormCloseQuery(int Result);
    // Brings Tab (and the tabs holding it) to the front without the
    // page-change rules, as the program does.
    void ActivatePage(QWidget *Tab);
    // The same for the tab that holds Page.
    void ShowPageOf(QWidget *Page);
    // True when Page lies in the tabs shown now.
    bool PageIsCurrent(const QWidget *Page) const;

    void InitialPathPageTimerTimer();
    void InitialSetPageIndexTimerTimer();
    void InitialAudioRecorderPageTimerTimer();

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void FormCreate();
    void CreatePages();
    // Places Page into Tab (below what the tab holds already).
    template <class TPage>
    TPage *AddPage(QWidget *Tab, TPage *Page)
    {
        PlacePage(Tab, Page);
        return Page;
    }
    void PlacePage(QWidget *Tab, TSetupPage *Page);
    // A tab of Control named Name with the caption Caption.
    QWidget *NewTab(QTabWidget *Control, const char *Name, const QString &Caption);
    QTabWidget *NewPageControl(QWidget *Tab, const char *Name);
    // A user's change of a page control: refused while locked, then the
    // pages brought up are told.
    void PageControlChange(QTabWidget *Control, int Index);
    bool PageChangeAllowed(QTabWidget *Control) const;
    bool AnyPageBusy() const;
    void CancelPageJobs();
    void StorePageIndexes();

    TTxtRscAdapter *Texts = nullptr;
    std::vector<TSetupPage *> FPages;
    std::vector<std::pair<QTabWidget *, int>> FShownIndex; // index each control shows
    bool FControlsReady = false;
    bool FActivating = false; // the program changes pages
    bool FPlaced = false;
};

// The dialog as the recorder start dialog opens it: on the recorder page
// with both page controls locked, on Cfg, which takes the result after OK.
bool RunRecorderSetupDialog(QWidget *Owner, TCfg &Cfg);

// True when Path names an existing folder.
bool DirExists(const QString &Path);
// The user's documents folder ($HOME), else the current folder, ending in "/".
QString GetPersonalFolder();
// Appends "/" to a non-empty path that lacks one. Existing folders keep
// their case: the file system is case-sensitive.
void NormalizeFolder(QString &Path);
