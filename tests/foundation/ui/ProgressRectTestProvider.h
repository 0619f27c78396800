#pragma once
// A stand-in for the main window's progress-rectangle service, following its
// rule: mode 1 the bottom panel's client area, mode 2 a box centred on the
// main window (width - 50, at most 1000, from 25 above to 9 below the
// centre), any other mode the control-bar panel's client area; then at least
// 35 pixels high and moved vertically into the work area.

#include "foundation/forms/ui/KlsProgressRect.h"

#include <QWidget>

class TProgressRectTestProvider : public TProgressRectProvider {
public:
    TProgressRectTestProvider();
    ~TProgressRectTestProvider() override;

    QRect GetProgressRect(QWidget *Form) override;

    QWidget MainWindow;
    QWidget *BottomPanel;
    QWidget *ControlBarPanel;
    int ProgressBarPosition = 0;
    QRect WorkArea; // the desktop's work area (defaults to the screen's)

private:
    TProgressRectProvider *m_previous;
};
