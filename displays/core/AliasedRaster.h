#pragma once
// Solid, aliased drawing straight into the pixels of a 32-bit image: a
// polygon filled by the non-zero rule and a 1-pixel polyline, both clipped to
// the image. The same pixels as the raster paint engine draws, up to a pixel
// along the edges, at a fraction of its cost per shape; for scenes of many
// shapes redrawn many times a second.

#include <QPoint>
#include <QRgb>

class QImage;
class QPainter;

// The image under Painter when it can take these functions' drawing in its
// place: a detached 32-bit image without a transform, clip, blending, opacity
// or antialiasing, an opaque 1-pixel solid pen and, for Filling, an opaque
// solid brush; else nullptr, and the caller draws through the painter.
QImage *AliasedTarget(QPainter &Painter, bool Filling = true);
// A polyline in the painter's pen: into the pixels where AliasedTarget
// allows, else through the painter.
void DrawPolylineFast(QPainter &Painter, const QPoint *Points, int Count);
// Pixels whose centres lie inside the polygon of Count points.
void FillPolygonAliased(QImage &Image, const QPoint *Points, int Count, QRgb Colour);
// Lines from each point to the next, both ends drawn.
void DrawPolylineAliased(QImage &Image, const QPoint *Points, int Count, QRgb Colour);
