/*
 * Paints window backgrounds: a picture scaled to cover an area, and two-colour gradients.
 * FillGrayGradient goes through FillGradient, which picks Qt's gradient brush or the line-by-line
 * DrawGradientLines according to GradientFillAvailable.
 */
#include "foundation/forms/ui/KlsDraw.h"

#include "foundation/forms/controls/VclxButtonUtils.h"
#include "foundation/forms/ui/OSVersion.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

void DrawBitmapScaledCentered(QPainter &Canvas, const QRect &Rect, const QImage &Bitmap, bool AllowShrink,
                              bool AllowEnlarge, QRect &DrawnRect)
{
    if (Bitmap.isNull() || Bitmap.width() == 0 || Bitmap.height() == 0) {
        DrawnRect = QRect();
        return;
    }
    // The larger ratio makes the picture cover both directions: 100x100 on a 200x100 area at 0,0
    // gives max(2, 1) = 2, so 200x200 drawn from top 50 - 100 = -50. The overhang is not clipped
    // here.
    double scale = std::max(double(Rect.width()) / Bitmap.width(), double(Rect.height()) / Bitmap.height());
    if (!AllowShrink && scale < 1)
        scale = 1;
    if (!AllowEnlarge && scale > 1)
        scale = 1;
    const int w = int(std::lrint(Bitmap.width() * scale));
    const int h = int(std::lrint(Bitmap.height() * scale));
    const int left = Rect.left() + Rect.width() / 2 - w / 2;
    const int top = Rect.top() + Rect.height() / 2 - h / 2;
    DrawnRect = QRect(left, top, w, h);
    Canvas.drawImage(DrawnRect, Bitmap);
}

// The Windows version is asked once, on the first call, and the answer kept for the life of the
// process.
bool GradientFillAvailable()
{
    static const bool available = [] {
        const TWindowsVersionId id = GetWindowsVersionId();
        return id == wv2000 || id == wvXP || id == wvNTAbove6;
    }();
    return available;
}

void FillGradient(QPainter &Canvas, int Width, int Height, const QColor &StartColor, const QColor &EndColor,
                  bool Vertical)
{
    if (GradientFillAvailable()) {
        QLinearGradient g(0, 0, Vertical ? 0 : Width, Vertical ? Height : 0);
        g.setColorAt(0, StartColor);
        g.setColorAt(1, EndColor);
        Canvas.fillRect(0, 0, Width, Height, g);
        return;
    }
    // The extent along the gradient goes first, so Height and Width change places between the two
    // calls.
    if (Vertical)
        DrawGradientLines(Canvas, 0, 0, true, StartColor, EndColor, Height, Width);
    else
        DrawGradientLines(Canvas, 0, 0, false, StartColor, EndColor, Width, Height);
}

void FillGrayGradient(QPainter &Canvas, int Width, int Height, int TopGray, int BottomGray)
{
    if (Height > 1)
        FillGradient(Canvas, Width, Height, QColor(TopGray, TopGray, TopGray),
                     QColor(BottomGray, BottomGray, BottomGray), true);
}
