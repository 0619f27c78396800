#pragma once
// The plot of a compressor's level curve: input attenuation from 90 dB at
// the left to 0 dB at the right, output attenuation from 0 dB at the top to
// 90 dB at the bottom, with its grid, labels, the ten points and the curve;
// and how a dragged point moves. The curve compressor's window and the
// multiband compressor's band panes draw and edit their curves with it.

#include "filters/core/dynamics/DynamicCurve.h"

#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

class TDynamicCurvePlot {
public:
    // The plot inside a paint box of Size: left 20, top 5, 25 pixels less
    // wide and high than the box.
    explicit TDynamicCurvePlot(QSize Size);

    const QRect &Plot() const { return FPlot; }
    QPoint PointOf(float In, float Out) const;
    // The attenuations at Pixel, held to the plot.
    void Attenuations(QPoint Pixel, float &In, float &Out) const;
    // The point (0..9) whose 5 x 5 square holds Pixel, or -1.
    int HitPoint(const TDynamicCurve &Curve, QPoint Pixel) const;
    // Moves point Point to Pixel: the first point stays at 0 dB in, the last
    // at 90 dB in, and every point keeps at least 1 dB from its neighbours'
    // inputs.
    void DragPoint(TDynamicCurve &Curve, int Point, QPoint Pixel) const;

    // Draws everything in a box of at least 50 x 50 pixels.
    void Paint(QPainter &Painter, const TDynamicCurve &Curve, const QString &OutCaption,
               const QString &InCaption) const;

private:
    QSize FSize;
    QRect FPlot;
};
