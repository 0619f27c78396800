#pragma once
// The goniometer picture of the Lissajous display: a block of stereo frames
// turned by 135 degrees, so that mono content stands upright, opposite-phase
// content lies flat and one-sided content runs along the diagonals.

#include <QPoint>

class QImage;
struct TStereoFrame;

// Full scale reaches half the picture at zoom 1 (sqrt(2) / 4).
constexpr double LissajousScale = 0.35355339;
constexpr int LissajousBlockFrames = 1024;

// The pixel of one frame in a W x H picture, clamped into it.
QPoint LissajousPixel(float Left, float Right, int W, int H, int Zoom);

// Redraws Bitmap completely: background, dotted diamond, diagonals, the
// frames as one closed polygon, the labels "L", "R" and "M". Count <= 0
// draws only the grid; an empty bitmap is left alone.
void DrawLissajous(QImage &Bitmap, const TStereoFrame *Frames, int Count, int Zoom, bool Black);
