#pragma once
// The main window's live display windows as one list: each entry names its
// button, its View items and its [MDI] key, makes its window and tells how the
// open window is fed. The main window opens and closes them from their
// commands, marks their items, and feeds the open ones while playing,
// recording or monitoring, or from the document at the cursor. A display
// joins by adding its entry in RegisterDisplays (KlsMainDisplays.cpp).

#include "foundation/forms/controls/VclxTypes.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QMenu;
class TMainForm;
class TVclxButton;
class TWavIO;
class TWavLoad;
class TWavTmp;
struct TStereoFrame;

struct TMainDisplay {
    QString Name;                   // its [MDI] key
    QStringList Items;              // menu items that carry its check mark and run its command
    TVclxButton *Button = nullptr;  // its toggle button, when it has one
    // Enabled by the analysis displays' rule; otherwise whenever the tool
    // windows are not closed for recording.
    bool AnalysisRule = true;
    // The main window comes to the foreground once the display is shown.
    bool RaiseMainWindow = false;
    // Once shown, an open spectrum window goes below (or above) the
    // recorder window, out of its way.
    bool PlaceSpectrum = false;
    // Makes the window; Placed is the stored MDI rectangle or empty.
    std::function<QWidget *(const QRect &Placed)> Create;
    std::function<void(QWidget *, TNotifyEvent)> SetOnClose;
    // Each of these may stay empty: the display is not fed that way.
    std::function<void(QWidget *, int Rate)> SetRate;
    // Clears what the display gathered when it is pointed at another document.
    std::function<void(QWidget *)> Reset;
    std::function<void(QWidget *, TWavIO *Device)> FeedDevice;
    std::function<void(QWidget *, TWavTmp *Store, int64_t First, bool Stereo)> FeedStore;
    std::function<void(QWidget *, TWavLoad *Loader, int64_t Position)> FeedLoader;
    // A block of monitored or recorded frames, and the block length it wants.
    std::function<void(QWidget *, const TStereoFrame *Frames, int Count)> FeedBlock;
    std::function<int(QWidget *)> BlockFrames;
    // The shortest time between two monitored blocks (0: every block).
    std::function<int(QWidget *)> IntervalMs;
    // The frames the level meters get (played, recorded or monitored).
    std::function<void(QWidget *, const TStereoFrame *Frames, int Count)> FeedMeterFrames;
    // Called once the window exists, before it is shown.
    std::function<void(QWidget *)> Bind;

    QPointer<QWidget> Window;
    std::vector<TStereoFrame> Collected; // recorded frames gathered up to a block
    qint64 LastBlockMs = -1;
};

class TMainDisplays : public QObject {
public:
    explicit TMainDisplays(TMainForm &Form);

    std::vector<TMainDisplay> List;
    // The entry of that [MDI] name, or nullptr.
    TMainDisplay *Find(const QString &Name);
    QWidget *Window(const QString &Name);
    // Whether a display answers to this button or menu item.
    bool Serves(const QObject *Control) const;
    // Whether a document window's frame stands in its normal state (its
    // place is worth keeping); the active one carries the active flag too.
    static bool NormalState(const QWidget *Frame);
    // The popup menus of a display window take the main window's menu style.
    void StyleMenus(QWidget *Window);

    void Open(TMainDisplay &D);
    void Close(TMainDisplay &D);
    // Every display window and the memory display closed; document windows
    // stay.
    void CloseAll();
    // The button's or item's command: opens the display or closes it.
    void Toggle(TMainDisplay &D);
    // The enabled state of the buttons and items: Analysis is the analysis
    // displays' rule, RecTools2 a recording that closed the tool windows.
    void UpdateControls(bool Analysis, bool RecTools2);
    // Check marks of the items and the state of the buttons.
    void RefreshMarks();
    // Which displays are open and how their buttons stand: while these and
    // the rest the menus mark stay, the check timer leaves the marks alone.
    void AddMarkInputs(std::vector<int> &Inputs) const;

    // The rate of what is fed: the input's while monitoring, the output's
    // while playing, else the document's.
    int SourceRate() const;
    void SetRates(int Rate);
    // The open displays follow the current document: its rate (by SourceRate),
    // and the spectra start again.
    void BindToCurrent();
    // The open displays from the playing device, else the document at its
    // cursor, else the loader.
    void FeedFromSource();
    void FeedFromSource(TMainDisplay &D);
    // A block of monitored input (the newest frames last).
    void FeedMonitor(const TStereoFrame *Frames, int Count, qint64 DeviceMs);
    // The frames the monitoring step peeks: 512, raised to the open
    // displays' blocks, at most 16,384.
    int MonitorFrames();
    // While recording: read blocks are gathered to each display's length;
    // without read blocks the displays peek the input themselves.
    void FeedRecorded(const TStereoFrame *Frames, int Count);
    void FeedRecordedFromInput();
    void FeedMeterFrames(const TStereoFrame *Frames, int Count);

    QMenu *ExtraDisplayPopupMenu = nullptr;

private:
    QPointer<QWidget> MemoryDisplay;
    void RegisterDisplays();
    void Closed(TMainDisplay &D);
    template <class F> void ForOpen(F Do);

    TMainForm &Form;
};
