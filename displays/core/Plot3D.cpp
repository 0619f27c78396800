/*
 * Projects points in space to pixels and draws lines, text and filled curves with them. The
 * setters turn viewport, zoom and angles into ready scales, sines and cosines, which ProjectInline
 * applies to each point. Drawing goes to a borrowed painter, and the pen and fill colours are
 * remembered so that they survive a change of painter.
 */
#include "displays/core/Plot3D.h"

#include "displays/core/AliasedRaster.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Turns the pair (A, B) by the angle of Cos and Sin: A stands for the
// cosine side, as the angle atan2(B, A) grows by it.
void turn(double &A, double &B, double Cos, double Sin)
{
    const double a = A * Cos - B * Sin;
    B = A * Sin + B * Cos;
    A = a;
}

double screen(double V) { return std::clamp(V, -30000.0, 30000.0); }

} // namespace

TPlot3D::TPlot3D(QObject *Owner)
    : QObject(Owner)
{
    UpdateScales();
}

// Gives the new painter the remembered colours. The painter is not owned, so it must be replaced
// or set to null before it is destroyed.
void TPlot3D::SetCanvas(QPainter *Canvas)
{
    FCanvas = Canvas;
    SetPenColor(FPenColor);
    SetFillColor(FFillColor);
}

void TPlot3D::SetPenColor(const QColor &C)
{
    FPenColor = C;
    if (FCanvas)
        FCanvas->setPen(C);
}

void TPlot3D::SetFillColor(const QColor &C)
{
    FFillColor = C;
    if (FCanvas)
        FCanvas->setBrush(C);
}

void TPlot3D::SetViewport(QSize Size)
{
    FViewport = Size;
    FCentre = QPoint(Size.width() / 2, Size.height() / 2);
    UpdateScales();
}

void TPlot3D::SetZoom(float Zoom)
{
    FZoom = Zoom;
    UpdateScales();
}

// At zoom 1 a point as far to the side as it is deep lands on the picture's edge. In a 100 pixel
// wide viewport, x = 1 at depth 2 lies 25 pixels right of the centre.
void TPlot3D::UpdateScales()
{
    FScaleX = FViewport.width() * double(FZoom) / 2;
    FScaleY = FViewport.height() * double(FZoom) / 2;
}

void TPlot3D::SetRotation(Vec3 Angles)
{
    float *out[3] = {&FRotation.X, &FRotation.Y, &FRotation.Z};
    const float in[3] = {Angles.X, Angles.Y, Angles.Z};
    for (int i = 0; i < 3; ++i) {
        // Works in whole thousandths of a degree; adding 360000 brings negative angles into range,
        // so -90 becomes 270 and 360 becomes 0. The sines use the rounded angle, which keeps them
        // in step with Rotation().
        const long milli = ((std::lrint(1000.0 * in[i]) % 360000) + 360000) % 360000;
        *out[i] = float(milli / 1000.0);
        const double rad = milli / 1000.0 * std::numbers::pi / 180;
        FCos[i] = std::cos(rad);
        FSin[i] = std::sin(rad);
        // An angle of 0 lets the projection skip that turn.
        FTurned[i] = milli != 0;
    }
}

void TPlot3D::SetCamera(Vec3 Position)
{
    FCamera = Position;
}

// Inlined into the loops over many points.
[[gnu::always_inline]] inline QPoint TPlot3D::ProjectInline(Vec3 Point) const
{
    // The order matters: camera shift first, then the turns about Z, Y and X, each working on the
    // result of the one before.
    double x = double(Point.X) - FCamera.X, y = double(Point.Y) - FCamera.Y, z = double(Point.Z) - FCamera.Z;
    if (FTurned[2])
        turn(x, y, FCos[2], FSin[2]);
    if (FTurned[1])
        turn(z, x, FCos[1], FSin[1]);
    if (FTurned[0])
        turn(y, z, FCos[0], FSin[0]);
    double sx, sy;
    // At or behind the eye a division would blow up or mirror the point, so it is sent far off the
    // picture on the side its signs give.
    if (y <= 0.001) {
        sx = x >= 0 ? 30000 : -30000;
        sy = z >= 0 ? 30000 : -30000;
    } else {
        sx = screen(x * FScaleX / y);
        sy = screen(z * FScaleY / y);
    }
    // Z points up while pixel rows count down, hence the subtraction.
    return QPoint(int(std::lrint(sx)) + FCentre.x(), FCentre.y() - int(std::lrint(sy)));
}

QPoint TPlot3D::Project(Vec3 Point) const
{
    return ProjectInline(Point);
}

// The pixel is kept so that LineTo projects only its end point; a view changed in between does not
// move the start.
void TPlot3D::MoveTo(Vec3 Point)
{
    FPen = Point;
    FPenPixel = Project(Point);
}

void TPlot3D::LineTo(Vec3 Point)
{
    const QPoint to = Project(Point);
    if (FCanvas)
        FCanvas->drawLine(FPenPixel, to);
    FPen = Point;
    FPenPixel = to;
}

// Reads the painter's font, so a canvas must be set; TextOut checks this. Other alignment values
// leave the point at the top left corner.
QRect TPlot3D::TextRect(Vec3 Point, const QString &Text, int VAlign, int HAlign) const
{
    const QFontMetrics fm(FCanvas->font());
    QPoint p = Project(Point);
    const int w = fm.horizontalAdvance(Text), h = fm.height();
    if (HAlign == 1)
        p.rx() -= w;
    else if (HAlign == 2)
        p.rx() -= w / 2;
    if (VAlign == 1)
        p.ry() -= h;
    else if (VAlign == 2)
        p.ry() -= h / 2;
    return QRect(p, QSize(w, h));
}

void TPlot3D::TextOut(Vec3 Point, const QString &Text, int VAlign, int HAlign)
{
    if (!FCanvas)
        return;
    FCanvas->drawText(TextRect(Point, Text, VAlign, HAlign), Qt::AlignLeft | Qt::AlignTop, Text);
}

void TPlot3D::DrawCurveArea(const Vec3 *Points, int Count, float BaseY)
{
    if (!FCanvas || Count <= 0)
        return;
    // Filled without a pen, then outlined as a closed polyline: the raster
    // engine strokes a polyline far faster than a polygon's outline.
    FArea.resize(Count + 3);
    QPoint *area = FArea.data(); // once: each access by index checks that the list is not shared
    for (int i = 0; i < Count; ++i)
        area[i] = ProjectInline(Points[i]);
    area[Count] = ProjectInline(Vec3{Points[Count - 1].X, BaseY, 0});
    area[Count + 1] = ProjectInline(Vec3{Points[0].X, BaseY, 0});
    area[Count + 2] = area[0];
    if (QImage *image = AliasedTarget(*FCanvas)) {
        FillPolygonAliased(*image, FArea.constData(), Count + 2, FCanvas->brush().color().rgb());
        DrawPolylineAliased(*image, FArea.constData(), int(FArea.size()), FCanvas->pen().color().rgb());
        return;
    }
    const QPen pen = FCanvas->pen();
    // The fill must not stroke its own edge; the saved pen returns for the outline.
    FCanvas->setPen(Qt::NoPen);
    FCanvas->drawPolygon(FArea.constData(), Count + 2, Qt::WindingFill);
    FCanvas->setPen(pen);
    FCanvas->drawPolyline(FArea);
}
