#pragma once
// The step wizard: five pages that lead through a recording (welcome, set
// the level, record, save, go on with editing or track processing). It does
// nothing itself: every real step is asked of the main window through
// OnAction, and the page flow follows the answers.

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QStackedWidget;
class TKlsRecorderImage;
class TTxtRscAdapter;
class TVclxButton;

class TKlsWizardForm : public QDialog {
    Q_OBJECT
public:
    // Action codes of OnAction.
    enum TAction {
        waMixer = 0,      // Param 1 show, 0 hide the mixer dialog
        waMonitor = 1,    // Param 1 on, 0 off: record-level monitoring
        waRecord = 2,     // Param 1 start (after the start dialog), 0 stop
        waSave = 3,       // Save As
        waOpen = 4,       // open a file
        waRestore = 5,    // the editor on its restoration wizard page
        waTrackProc = 6,  // Param 1 editor in track-processor mode, 0 the track processor
    };
    // Private messages it posts to itself.
    static constexpr int WM_MIXERHIDE = 0x4A1, WM_MIXERSHOW = 0x4A2, WM_MONITOROFF = 0x4A3, WM_MONITORON = 0x4A4;
    static constexpr int WM_BRINGTOFRONT = 0x468;
    static constexpr int PageCount = 5;

    // Frees itself when closed.
    explicit TKlsWizardForm(QWidget *Owner = nullptr);

    std::function<void(QObject *Sender, int Code, bool &Result, int Param)> OnAction;
    std::function<void(QObject *Sender)> OnCloseNotify;

    int PageIndex() const;
    void SetPageIndex(int Index);
    void PostMessage(int Msg, qint64 Param1 = 0, qint64 Param2 = 0);

    void BtnNextClick();
    void BtnPrevClick();
    void BtnRecordClick();
    void BtnSaveClick();
    void BtnHelpClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    QStackedWidget *Pages = nullptr;
    QWidget *TabWelcome = nullptr, *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr,
            *TabSheet4 = nullptr;
    QLabel *HeaderImage = nullptr;
    QLabel *HeaderCaption = nullptr;
    TVclxButton *BtnPrev = nullptr, *BtnNext = nullptr, *BtnHelp = nullptr;
    TVclxButton *BtnRecord = nullptr, *BtnSave = nullptr;
    TVclxButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr;
    QLabel *lblRecIsRun = nullptr;
    TKlsRecorderImage *imgRec = nullptr;
    std::array<QLabel *, 4> lblRec{};
    // BtnRecord's Tag: 0 idle, 1 recording.
    int RecordTag = 0;

protected:
    bool event(QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void reject() override;

private:
    bool Action(int Code, int Param);
    void PageChanged(int From, int To);
    void WndProc(int Msg, qint64 Param1, qint64 Param2);
    QString Text(const QString &Key) const;
    TTxtRscAdapter *Texts = nullptr;
    bool FPlaced = false;
    int FFrameChecks = 0; // looks left for the window manager's frame
    QSize FPlacedFrame;
    QList<QPoint> FPlacedClients; // the inside's places when the corner was taken
    QPoint CornerFor(const QSize &Frame) const;
    void PlaceInCorner();
    void CheckFrame();
};
