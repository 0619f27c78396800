/*
 * Supplies progress rectangles to tests from a small real window with one panel at its top and one
 * at its bottom. Building the object shows the window and registers it as the provider; destroying
 * it puts the previous one back, so nested objects must go in reverse order. Position and work
 * area are read at each request and may be changed in between.
 */
#include "ProgressRectTestProvider.h"

#include <QGuiApplication>
#include <QScreen>

TProgressRectTestProvider::TProgressRectTestProvider()
{
    MainWindow.setGeometry(100, 100, 600, 400);
    // Both panels are children of MainWindow and are deleted with it.
    ControlBarPanel = new QWidget(&MainWindow);
    ControlBarPanel->setGeometry(0, 0, 600, 40);
    BottomPanel = new QWidget(&MainWindow);
    BottomPanel->setGeometry(0, 370, 600, 30);
    MainWindow.show();
    WorkArea = QGuiApplication::primaryScreen()->availableGeometry();
    m_previous = SetProgressRectProvider(this);
}

TProgressRectTestProvider::~TProgressRectTestProvider()
{
    SetProgressRectProvider(m_previous);
}

static QRect clientOnScreen(QWidget *panel)
{
    return QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
}

QRect TProgressRectTestProvider::GetProgressRect(QWidget *)
{
    QRect r;
    if (ProgressBarPosition == 1) {
        r = clientOnScreen(BottomPanel);
    } else if (ProgressBarPosition == 2) {
        const QRect m = MainWindow.geometry();
        const int w = std::min(m.width() - 50, 1000);
        const int centre = m.top() + m.height() / 2;
        // For the window of 600 by 400 at (100, 100): w is 550, x runs from 125 to 674, the centre
        // is 300 and y runs from 275 to 309.
        r = QRect(QPoint(m.left() + (m.width() - w) / 2, centre - 25), QPoint(m.left() + (m.width() - w) / 2 + w - 1, centre + 9));
    } else {
        r = clientOnScreen(ControlBarPanel);
    }
    // QRect's bottom is its last row, so a difference of 35 means 36 rows: the box above grows
    // from 309 to 310.
    if (r.bottom() - r.top() < 35)
        r.setBottom(r.top() + 35);
    if (r.top() < WorkArea.top())
        r.moveTop(WorkArea.top());
    else if (r.bottom() > WorkArea.bottom())
        r.moveBottom(WorkArea.bottom());
    return r;
}
