/*
 * Does the colour arithmetic for shading, blending and gradients, and paints a gradient as rows or
 * columns of one colour each. Shading goes through HSV, scales the brightness and converts back,
 * while blending and gradients work on the RGB channels directly. DrawGradientLines copies a
 * cached picture where that gives the same pixels as lines, and otherwise draws line by line; both
 * ways take their colours from GradientLineColor and so agree.
 */
#include "foundation/forms/controls/VclxButtonUtils.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

THsv RGBToHSV(const QColor &c)
{
    const int r = c.red(), g = c.green(), b = c.blue();
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    THsv hsv;
    hsv.V = float(mx) / 255.0f;
    hsv.S = mx == 0 ? 0.0f : float(mx - mn) / float(mx);
    // A grey, black included, has no hue: H stays 0, and returning here keeps a zero d out of the
    // divisions below.
    if (hsv.S == 0.0f)
        return hsv;
    const float d = float(mx - mn);
    float h;
    if (r == mx)
        h = float(mx - b) / d - float(mx - g) / d;
    else if (g == mx)
        h = 2.0f + float(mx - r) / d - float(mx - b) / d;
    else
        h = 4.0f + float(mx - g) / d - float(mx - r) / d;
    h /= 6.0f;
    // Only a red maximum with more blue than green lands below zero: (255, 0, 128) gives (0.498 -
    // 1) / 6 = -0.084, which wraps to 0.916.
    if (h < 0)
        h += 1.0f;
    hsv.H = h;
    return hsv;
}

// Shading can push the brightness above 1, so the top is capped: a grey of 192 shaded by 1.5 gives
// 288 and comes out as 255.
static int channel(float x)
{
    return int(std::lrint(std::min(x, 255.0f)));
}

QColor HSVToRGB(const THsv &hsv)
{
    if (hsv.S == 0.0f) {
        const int v = channel(255.0f * hsv.V);
        return QColor(v, v, v);
    }
    // Dropping whole turns makes a hue of 1 the same as 0. The whole part of f6 then picks one of
    // six sectors, and its fraction f is the place inside that sector.
    const float f6 = (hsv.H - std::trunc(hsv.H)) * 6.0f;
    const int sector = int(std::trunc(f6));
    const float f = f6 - std::trunc(f6);
    const float V = hsv.V, S = hsv.S;
    const int v = channel(255.0f * V + 0.5f);
    const int p = channel(255.0f * (V * (1.0f - S)) + 0.5f);
    const int q = channel(255.0f * (V * (1.0f - S * f)) + 0.5f);
    const int t = channel(255.0f * (V * (1.0f - S * (1.0f - f))) + 0.5f);
    switch (sector) {
    case 0: return QColor(v, t, p);
    case 1: return QColor(q, v, p);
    case 2: return QColor(p, v, t);
    case 3: return QColor(p, q, v);
    case 4: return QColor(t, p, v);
    default: return QColor(v, p, q);
    }
}

QColor ShadeColor(const QColor &c, double factor)
{
    THsv hsv = RGBToHSV(c);
    hsv.V = float(hsv.V * factor);
    return HSVToRGB(hsv);
}

QColor BlendColor(const QColor &c1, const QColor &c2, double f)
{
    auto mix = [f](int a, int b) { return int(std::lrint(f * a + (1.0 - f) * b)); };
    return QColor(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()), mix(c1.blue(), c2.blue()));
}

QColor GradientLineColor(const QColor &from, const QColor &to, int i, int n)
{
    // A single line would divide by zero: it takes the start colour.
    if (n <= 1)
        return from;
    // Dividing by n - 1 lets the last line reach `to` exactly: of three lines from 0 to 255, the
    // middle one gets 128.
    const double f = double(i) / double(n - 1);
    auto step = [f](int a, int b) { return a + int(std::lrint(f * (b - a))); };
    return QColor(step(from.red(), to.red()), step(from.green(), to.green()),
                  step(from.blue(), to.blue()));
}

namespace {

void DrawLineByLine(QPainter &p, int x, int y, bool horizontalLines, const QColor &from, const QColor &to, int n,
                    int length)
{
    for (int i = 0; i < n; ++i) {
        p.setPen(GradientLineColor(from, to, i, n));
        if (horizontalLines)
            p.drawLine(x, y + i, x + length - 1, y + i);
        else
            p.drawLine(x + i, y, x + i, y + length - 1);
    }
}

// The lines of one gradient as a picture, kept for the next paint of the
// same bar or face: a pen change and a line each cost more than the copy.
QImage GradientImage(bool horizontalLines, const QColor &from, const QColor &to, int n, int length)
{
    static QCache<QByteArray, QImage> cache(1 << 22); // cost: pixels
    // The key is the raw bytes of all five inputs. Whatever else comes to affect the pixels must
    // join it, or a stale picture would be returned.
    QByteArray key;
    for (uint v : {uint(horizontalLines), from.rgba(), to.rgba(), uint(n), uint(length)})
        key.append(reinterpret_cast<const char *>(&v), sizeof v);
    if (const QImage *image = cache.object(key))
        return *image;
    QImage image(horizontalLines ? length : n, horizontalLines ? n : length, QImage::Format_RGB32);
    for (int i = 0; i < n; ++i) {
        const QRgb c = GradientLineColor(from, to, i, n).rgb();
        if (horizontalLines) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(i));
            std::fill(line, line + length, c);
        } else {
            for (int j = 0; j < length; ++j)
                reinterpret_cast<QRgb *>(image.scanLine(j))[i] = c;
        }
    }
    // The limit equals a picture of 2048 x 2048 pixels; a larger one is returned without being
    // kept. The cache owns the copy it is given.
    const qsizetype cost = qsizetype(n) * length;
    if (cost <= cache.maxCost())
        cache.insert(key, new QImage(image), cost);
    return image;
}

} // namespace

void DrawGradientLines(QPainter &p, int x, int y, bool horizontalLines, const QColor &from,
                       const QColor &to, int n, int length)
{
    if (n <= 0 || length <= 0)
        return;
    // A copy of the picture sets the same pixels as the lines only where a
    // line is one whole pixel wide and opaque: no smoothing, no scaling, no
    // translucent colour, no other way of mixing.
    const bool copyable = from.alpha() == 255 && to.alpha() == 255 && !p.testRenderHint(QPainter::Antialiasing)
                          && p.transform().type() <= QTransform::TxTranslate && p.device()
                          && p.device()->devicePixelRatio() == 1.0 && p.opacity() == 1.0
                          && p.compositionMode() == QPainter::CompositionMode_SourceOver;
    // This way leaves the painter's pen at the last line's colour, while the copy below does not
    // touch the pen.
    if (!copyable) {
        DrawLineByLine(p, x, y, horizontalLines, from, to, n, length);
        return;
    }
    p.drawImage(x, y, GradientImage(horizontalLines, from, to, n, length));
}
