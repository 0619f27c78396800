#pragma once
// The memory display: a small stay-on-top tool window with the memory of the
// computer and of the program, as figures or as two history graphs (the
// system's free memory, the program's use) over 5 minutes to 10 hours.

#include "displays/core/MemoryHistory.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QActionGroup;
class QLabel;
class QMenu;
class QTimer;
class TDisplayPaintBox;
class TTxtRscAdapter;
class TVclxButton;

class TKlsMemoryDisplayForm : public QWidget {
public:
    explicit TKlsMemoryDisplayForm(QWidget *Owner = nullptr);
    ~TKlsMemoryDisplayForm() override;

    // Mode tags: 0 the figures, else the history's interval in seconds.
    static constexpr std::array<int, 7> ModeTags{0, 1, 2, 6, 12, 60, 120};
    void SetMode(int Tag);
    bool TextMode() const { return FTextMode; }
    const TMemoryHistory &History() const { return FHistory; }

    // One second's step at Now (local seconds since 1970): the figures, the
    // history, and the graphs when a slot closed.
    void Tick(int64_t Now);
    void RepaintGraphs();
    // The local date and time in whole seconds since 1970.
    static int64_t LocalNow();

    TNotifyEvent OnClose;

    QLabel *GlobMemTotalPhysLabel, *GlobMemAvailPhysLabel, *GlobMemTotalPageFileLabel, *GlobMemAvailPageFileLabel,
        *GlobMemTotalVirtualLabel, *GlobMemAvailVirtualLabel;
    QLabel *AppMemWorkingSetSizeLabel, *AppMemPeakWorkingSetSizeLabel, *AppMemPagefileUsageLabel,
        *AppMemPeakPagefileUsageLabel;
    QLabel *DateTimeLabel;
    QWidget *TextPanel;
    QWidget *SystemSeparator, *ProgramSeparator;
    TDisplayPaintBox *SystemGraph, *ProgramGraph;
    TVclxButton *BtnOptions;
    QMenu *PopupMenu;
    QTimer *Timer;

    void TimerTimer();
    void BtnOptionsClick();
    void MnuHistoryResetClick();

protected:
    void showEvent(QShowEvent *) override;
    void closeEvent(QCloseEvent *) override;
    // Escape closes the window.
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void LayoutControls();
    QSize DesignedSize() const;
    // The labels from the current figures; the figures in megabytes.
    TMemoryFigures RefreshFigures(bool &AppKnown);
    void RememberRect();

    TMemoryHistory FHistory;
    bool FTextMode = true;
    QRect FRect;
    QActionGroup *FModes = nullptr;
    TTxtRscAdapter *FTexts = nullptr;
};

// Makes the one memory display when there is none (owned by MainForm),
// stores OnClose in it and shows it.
TKlsMemoryDisplayForm *ShowMemoryDisplay(QWidget *MainForm, TNotifyEvent OnClose);
