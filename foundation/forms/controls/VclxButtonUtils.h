#pragma once
// Colour arithmetic of the suite's own controls: shading by brightness in
// HSV space, blending of two colours and gradient lines.

#include <QColor>

class QPainter;

struct THsv {
    float H = 0; // 0..1
    float S = 0; // 0..1
    float V = 0; // 0..1, may exceed 1 after shading
};

THsv RGBToHSV(const QColor &c);
// Channels are limited to 255, so a brightness above 1 saturates.
QColor HSVToRGB(const THsv &hsv);
// Brightness multiplied by factor; factors above 1 brighten.
QColor ShadeColor(const QColor &c, double factor);
// Per channel round(f·c1 + (1-f)·c2).
QColor BlendColor(const QColor &c1, const QColor &c2, double f);
// Colour of line i of n running from `from` to `to`; a single line takes `from`.
QColor GradientLineColor(const QColor &from, const QColor &to, int i, int n);
// n lines of `length` pixels at (x, y+i) (horizontal) or (x+i, y) (vertical).
void DrawGradientLines(QPainter &p, int x, int y, bool horizontalLines, const QColor &from,
                       const QColor &to, int n, int length);
