#include "displays/core/Plot3D.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Turns the pair (A, B) by Angle: A stands for the cosine side.
void turn(float &A, float &B, double Angle)
{
    const double r = std::hypot(double(A), double(B));
    const double a = std::atan2(double(B), double(A)) + Angle;
    A = float(r * std::cos(a));
    B = float(r * std::sin(a));
}

double screen(double V) { return std::clamp(V, -30000.0, 30000.0); }

} // namespace

TPlot3D::TPlot3D(QObject *Owner)
    : QObject(Owner)
{
    UpdateScales();
}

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
        const long milli = ((std::lrint(1000.0 * in[i]) % 360000) + 360000) % 360000;
        *out[i] = float(milli / 1000.0);
        FRadians[i] = milli / 1000.0 * std::numbers::pi / 180;
    }
}

void TPlot3D::SetCamera(Vec3 Position)
{
    FCamera = Position;
}

QPoint TPlot3D::Project(Vec3 Point) const
{
    Vec3 d{Point.X - FCamera.X, Point.Y - FCamera.Y, Point.Z - FCamera.Z};
    if (FRadians[2] != 0)
        turn(d.X, d.Y, FRadians[2]);
    if (FRadians[1] != 0)
        turn(d.Z, d.X, FRadians[1]);
    if (FRadians[0] != 0)
        turn(d.Y, d.Z, FRadians[0]);
    double sx, sy;
    if (d.Y <= 0.001f) {
        sx = d.X >= 0 ? 30000 : -30000;
        sy = d.Z >= 0 ? 30000 : -30000;
    } else {
        sx = screen(d.X * FScaleX / d.Y);
        sy = screen(d.Z * FScaleY / d.Y);
    }
    return QPoint(int(std::lrint(sx)) + FCentre.x(), FCentre.y() - int(std::lrint(sy)));
}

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

void TPlot3D::TextOut(Vec3 Point, const QString &Text, int VAlign, int HAlign)
{
    if (!FCanvas)
        return;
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
    FCanvas->drawText(QRect(p, QSize(w, h)), Qt::AlignLeft | Qt::AlignTop, Text);
}

void TPlot3D::DrawCurveArea(const Vec3 *Points, int Count, float BaseY)
{
    if (!FCanvas || Count <= 0)
        return;
    FArea.resize(Count + 2);
    for (int i = 0; i < Count; ++i)
        FArea[i] = Project(Points[i]);
    FArea[Count] = Project(Vec3{Points[Count - 1].X, BaseY, 0});
    FArea[Count + 1] = Project(Vec3{Points[0].X, BaseY, 0});
    FCanvas->drawPolygon(FArea);
}
