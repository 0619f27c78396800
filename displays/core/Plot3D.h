#pragma once
// A small perspective projection for line drawings in 3-D: points are moved
// by the camera, turned about Z, Y and X, and divided by their depth (Y).

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QPainter;

struct Vec3 {
    float X = 0, Y = 0, Z = 0;
};

class TPlot3D : public QObject {
public:
    explicit TPlot3D(QObject *Owner = nullptr);

    // Drawing target; every drawing does nothing without one.
    void SetCanvas(QPainter *Canvas);
    void SetPenColor(const QColor &C);
    void SetFillColor(const QColor &C);
    void SetViewport(QSize Size);
    void SetZoom(float Zoom);
    // Degrees about X, Y and Z, each kept in 0..360 to a thousandth.
    void SetRotation(Vec3 Angles);
    Vec3 Rotation() const { return FRotation; }
    void SetCamera(Vec3 Position);

    QPoint Project(Vec3 Point) const;
    void MoveTo(Vec3 Point);
    void LineTo(Vec3 Point);
    // VAlign 1 puts the text above the point, 2 centres it; HAlign 1 ends
    // it at the point, 2 centres it.
    void TextOut(Vec3 Point, const QString &Text, int VAlign, int HAlign);
    // The area under a curve: the points, then down to BaseY at the last and
    // the first X, outlined in the pen colour and filled.
    void DrawCurveArea(const Vec3 *Points, int Count, float BaseY);

private:
    void UpdateScales();
    QRect TextRect(Vec3 Point, const QString &Text, int VAlign, int HAlign) const;
    QPoint ProjectInline(Vec3 Point) const;

    Vec3 FCamera;
    Vec3 FRotation;
    // Sine and cosine of each angle, and whether it turns at all.
    double FCos[3] = {1, 1, 1}, FSin[3] = {0, 0, 0};
    bool FTurned[3] = {false, false, false};
    float FZoom = 1.0f;
    double FScaleX = 50, FScaleY = 50;
    Vec3 FPen;
    QPoint FPenPixel;
    QPoint FCentre{50, 50};
    QSize FViewport{100, 100};
    QPainter *FCanvas = nullptr;
    QColor FPenColor = Qt::white;
    QColor FFillColor = Qt::black;
    QPolygon FArea;
};
