#pragma once
// Background painting of wizards, the about box, the equalizer and the
// recorder windows: a picture scaled to cover a rectangle, and gradients.

#include <QColor>
#include <QRect>

class QImage;
class QPainter;

// Scales the picture so that it covers Rect (limited by the two switches),
// centres it on Rect and draws it; DrawnRect is where it went (0,0,0,0 when
// there is nothing to draw).
void DrawBitmapScaledCentered(QPainter &Canvas, const QRect &Rect, const QImage &Bitmap, bool AllowShrink,
                              bool AllowEnlarge, QRect &DrawnRect);

// Whether the system's own gradient fill is used (only on the Windows
// versions that had a reliable one; never here).
bool GradientFillAvailable();

// (0, 0, Width, Height) from StartColor (top or left) to EndColor.
void FillGradient(QPainter &Canvas, int Width, int Height, const QColor &StartColor, const QColor &EndColor,
                  bool Vertical);
// A vertical grey gradient; nothing for a height of 1 or less.
void FillGrayGradient(QPainter &Canvas, int Width, int Height, int TopGray, int BottomGray);
