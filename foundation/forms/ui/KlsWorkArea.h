#pragma once
// Windows the program places lie in the screen's work area with the window
// manager's frame around them. A place is asked for as the frame's corner
// (north-west gravity, the default every manager knows), and a window just
// shown whose frame the manager left running off the work area is moved
// inside once.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The work area of the screen Window is on (the primary screen's when it has
// none yet).
QRect ScreenWorkArea(const QWidget *Window);

// The corner for a rectangle of Size asked for at At, moved back up and left
// as far as needed to stay inside Area (never past its top and left).
QPoint KeptInside(QPoint At, QSize Size, const QRect &Area);

// Asks the window manager to put the corner of Window's frame at At, before
// or after the window is shown.
void PlaceFrame(QWidget *Window, QPoint At);

// From each time Window shows: once the manager has framed it, a frame that
// does not lie inside the work area is moved inside, once. A frame that lay
// inside and was then moved out by the user stays where the user put it.
// While it looks, the timer "FrameKeeperLooks" below Window runs.
void KeepFrameInWorkArea(QWidget *Window);
