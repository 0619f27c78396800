/*
 * Converts between decibels and pixels for a level curve, and on that base draws the curve, finds
 * the point under the mouse and moves it. PointOf and Attenuations are inverses apart from
 * rounding and clamping, so a change to one needs the same change in the other. The plot holds
 * only its size and rectangle; the curve is passed in with each call, and only DragPoint changes
 * it.
 */
#include "filters/forms/dynamics/DynamicCurvePlot.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const QColor Frame(0, 100, 100);
const QColor Grid(0, 60, 60);
const QColor Aqua(0, 255, 255);
const QColor Background(0, 0, 0);
} // namespace

TDynamicCurvePlot::TDynamicCurvePlot(QSize Size)
    : FSize(Size), FPlot(20, 5, Size.width() - 25, Size.height() - 25)
{
}

QPoint TDynamicCurvePlot::PointOf(float In, float Out) const
{
    // The input axis is mirrored. In a 125 x 125 box the plot starts at (20, 5) and is 100 wide
    // and high, so 90 dB in lands at x 20, 45 dB at 70 and 0 dB at 120.
    return {FPlot.left() + int(std::lrint((1.0 - In / 90.0) * FPlot.width())),
            FPlot.top() + int(std::lrint(Out / 90.0 * FPlot.height()))};
}

void TDynamicCurvePlot::Attenuations(QPoint Pixel, float &In, float &Out) const
{
    // The upper limit is left plus width, one pixel past QRect::right(), because PointOf puts 0 dB
    // there; with right() a drag could never reach it.
    const int x = std::clamp(Pixel.x(), FPlot.left(), FPlot.left() + FPlot.width());
    const int y = std::clamp(Pixel.y(), FPlot.top(), FPlot.top() + FPlot.height());
    In = float((1.0 - double(x - FPlot.left()) / std::max(FPlot.width(), 1)) * 90.0);
    Out = float(double(y - FPlot.top()) / std::max(FPlot.height(), 1) * 90.0);
}

int TDynamicCurvePlot::HitPoint(const TDynamicCurve &Curve, QPoint Pixel) const
{
    for (int i = 0; i < TDynamicCurve::Points; ++i) {
        const QPoint p = PointOf(Curve.In[i], Curve.Out[i]);
        // Two pixels either way matches the 5 x 5 squares that Paint draws. Where squares overlap,
        // the lowest index wins.
        if (std::abs(p.x() - Pixel.x()) <= 2 && std::abs(p.y() - Pixel.y()) <= 2)
            return i;
    }
    return -1;
}

void TDynamicCurvePlot::DragPoint(TDynamicCurve &Curve, int Point, QPoint Pixel) const
{
    if (Point < 0 || Point >= TDynamicCurve::Points)
        return;
    constexpr int last = TDynamicCurve::Points - 1;
    // Index 0 is the right end of the plot and the last index the left end, so input attenuation
    // grows with the index. Pinning x fixes the input at 90 or 0 dB while the output still follows
    // the mouse.
    if (Point == last)
        Pixel.setX(FPlot.left());
    else if (Point == 0)
        Pixel.setX(FPlot.left() + FPlot.width());
    float in, out;
    Attenuations(Pixel, in, out);
    // At least a whole dB from each neighbour, so no point is ever saved
    // equal to the next.
    if (Point < last && in > Curve.In[Point + 1] - 1)
        in = Curve.In[Point + 1] - 1;
    // With neighbours at 30 and 40 dB, a drag to 45 dB stops at 39 and one to 20 dB stops at 31.
    if (Point > 0 && in < Curve.In[Point - 1] + 1)
        in = Curve.In[Point - 1] + 1;
    Curve.In[Point] = in;
    Curve.Out[Point] = out;
}

void TDynamicCurvePlot::Paint(QPainter &Painter, const TDynamicCurve &Curve, const QString &OutCaption,
                              const QString &InCaption) const
{
    if (FSize.width() < 50 || FSize.height() < 50)
        return;
    Painter.fillRect(QRect(QPoint(0, 0), FSize), Background);
    Painter.setPen(Frame);
    Painter.drawRect(FPlot.adjusted(0, 0, -1, -1));
    Painter.setPen(QPen(Grid, 1, Qt::DotLine));
    for (int db = 10; db <= 80; db += 10) {
        Painter.drawLine(PointOf(float(db), 0), PointOf(float(db), 90));
        Painter.drawLine(PointOf(90, float(db)), PointOf(0, float(db)));
    }
    // The diagonal marks output equal to input, the reference for reading the curve.
    Painter.drawLine(PointOf(90, 90), PointOf(0, 0));

    QFont font = Painter.font();
    font.setPixelSize(9);
    Painter.setFont(font);
    Painter.setPen(Frame);
    // A 125 x 125 box fails both tests, so only -20, -40, -60 and -80 are labelled, which keeps
    // the text from crowding.
    const bool allX = FSize.width() > 179, allY = FSize.height() >= 130;
    for (int db = 10; db <= 80; db += 10) {
        const QString label = QStringLiteral("-%1").arg(db);
        if (allX || db % 20 == 0) {
            const QPoint p = PointOf(float(db), 90);
            Painter.drawText(QRect(p.x() - 12, p.y() + 2, 24, 12), Qt::AlignCenter, label);
        }
        if (allY || db % 20 == 0) {
            const QPoint p = PointOf(90, float(db));
            Painter.drawText(QRect(0, p.y() - 6, FPlot.left() - 1, 12), Qt::AlignRight | Qt::AlignVCenter, label);
        }
    }
    Painter.drawText(QRect(FPlot.left() + 3, FPlot.top() + 1, 60, 12), Qt::AlignLeft, OutCaption);
    Painter.drawText(QRect(FPlot.right() - 62, FPlot.bottom() - 13, 60, 12), Qt::AlignRight, InCaption);
    Painter.drawText(QRect(0, FPlot.bottom() + 2, FPlot.left(), 12), Qt::AlignCenter, QStringLiteral("dB"));

    Painter.setPen(Aqua);
    QPoint previous = PointOf(90, Curve.Level(90));
    for (int db = 89; db >= 0; --db) {
        const QPoint p = PointOf(float(db), Curve.Level(float(db)));
        Painter.drawLine(previous, p);
        previous = p;
    }
    for (int i = 0; i < TDynamicCurve::Points; ++i) {
        const QPoint p = PointOf(Curve.In[i], Curve.Out[i]);
        Painter.fillRect(QRect(p.x() - 2, p.y() - 2, 5, 5), Aqua);
    }
}
