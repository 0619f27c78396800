#pragma once
// The lookup tool's window: a web browser on the FREEDB web site at the
// left, the discs found on the page shown as a tree at the right. Every
// finished page is scanned; Apply writes the chosen disc into the result
// file that the main program polls. The browser engine stays inside the
// .cpp file (its headers are heavy).

#include "freedblookup/core/KlsProspFreedbHttp.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWebEngineView;
class TIniFile;
class TTxtRscAdapter;

namespace kls {
class IpcWindow;
}

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // The result panel's width by default and at least.
    static constexpr int DefaultInfoWidth = 179;
    static constexpr int MinInfoWidth = 50;

    // ProgramFile names the .txr and .ini files (its base name); Arguments
    // are the command line without the program.
    TMainForm(const QString &ProgramFile, const QStringList &Arguments, QWidget *Parent = nullptr);
    ~TMainForm() override;

    // Where the result file is written.
    QString ResultFileName() const { return FResultFile; }
    // The address the home button and the start navigate to.
    QString HomeUrl() const { return FHomeUrl; }
    int Language() const { return FLanguage; }
    const QList<TFreeDBDiscRecord> &Records() const { return FRecords; }
    // How many pages have been scanned so far.
    int ScanCount() const { return FScanCount; }
    bool Busy() const { return FBusy; }

    QWidget *URLPanel;
    QToolButton *BtnNaviPrev;
    QToolButton *BtnNaviNext;
    QToolButton *BtnNaviHome;
    QToolButton *BtnNaviRefresh;
    QLabel *URLLabel;
    QLabel *WaitImages[4];
    QWebEngineView *WebBrowser;
    // Shown in the browser's place when a page cannot be loaded.
    QLabel *ErrorPage;
    QWidget *InfoPanel;
    QLabel *ResultsLabel;
    QToolButton *BtnBigInfo;
    QToolButton *BtnSmallInfo;
    QTreeWidget *TreeView;
    QPlainTextEdit *Memo;
    QPushButton *BtnCancel;
    QPushButton *BtnOk;
    QTimer *WebTimer;
    QTimer *StartTimer;
    QTimer *WaitSymbolTimer;

    // The tree items' image number (0..8) is kept under this role.
    static constexpr int ImageRole = 0x0100 + 1;

    void FormCreate();
    void FormShow();
    void WebTimerTimer();
    void StartTimerTimer();
    void WaitSymbolTimerTimer();
    void WebBrowserBeforeNavigate2();
    void WebBrowserNavigateComplete2(const QString &URL);
    void WebBrowserDocumentComplete(const QString &URL);
    // A page that could not be loaded (Domain and Code as the engine gives
    // them): the error page in the program's language takes the browser's place.
    void WebBrowserLoadFailed(const QString &URL, int Domain, int Code);
    void TreeViewClick(QTreeWidgetItem *Item);
    void BtnOkClick();
    void BtnCancelClick();
    void BtnNaviPrevClick();
    void BtnNaviNextClick();
    void BtnNaviHomeClick();
    void BtnNaviRefreshClick();
    void BtnBigInfoClick();
    void BtnSmallInfoClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateControls();
    QString Text(const char *Key) const;
    // The page's records read from its body's HTML.
    void ScanDocument(const QString &Html);
    void BuildTree();
    void ShowLoading();
    void StopWaitAnimation();
    void ShowBrowser();
    // Back and forward are offered when the history has a page there.
    void UpdateNaviButtons();
    void SetInfoWidth(int Width);
    // Stores the placement (unless maximized or minimized) and Maximized,
    // with the result panel's width when asked, in [Window].
    void StorePlacement(bool WithInfoWidth);
    void StoreWindowKeys(const QList<std::pair<QString, int>> &Keys);

    QString FProgramFile;
    int FLanguage = 0;
    QString FDataFolder;
    QString FResultFile;
    QString FHomeUrl;
    QString FSettingsFile;
    // The page being shown could not be loaded.
    bool FLoadFailed = false;
    // The address that could not be loaded: Reload asks for it again (the
    // browser keeps no page of it).
    QString FFailedUrl;
    bool FHomePending = false;
    bool FBusy = false;
    bool FStarted = false; // placement is stored from StartTimer on
    bool FClosing = false;
    int FWaitCounter = 0;
    int FScanCount = 0;
    // Pages complete in the order they were asked for; a body read that
    // comes back after a newer page completed is dropped.
    quint64 FDocumentSerial = 0;
    QList<TFreeDBDiscRecord> FRecords;
    std::unique_ptr<TIniFile> FIni;
    TTxtRscAdapter *FTxr = nullptr;
    kls::IpcWindow *FClassWindow = nullptr;
};

// Makes the browser engine able to start in this process; call before the
// first browser is made. Run as root, the engine's sandbox cannot start,
// so only then it is turned off.
void PrepareFreeDBBrowserEngine();
