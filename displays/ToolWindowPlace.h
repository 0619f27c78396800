#pragma once
// Where a display window sits by the [Flags] ToolWindows style, and what it
// stores of its place in its own ini section.

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Style 1: a stay-on-top tool window at [Section] Window when that is larger
// than 10 x 10, else of size Floating; style 2: an MDI child of size
// Floating; any other style: docked (a window of its own until the tool dock
// exists) of size Docked with the width [Section] DockWidth. A Placed
// rectangle that is not empty wins over all of these.
void PlaceToolWindow(QWidget *W, int StyleMode, const QString &Section, QSize Docked, QSize Floating,
                     const QRect &Placed);

// On destruction: style 1 writes [Section] Window, the docked style
// [Section] DockWidth; an invalid Rect (never shown in its normal state)
// writes nothing.
void StoreToolWindowPlace(int StyleMode, const QString &Section, const QRect &Rect);
