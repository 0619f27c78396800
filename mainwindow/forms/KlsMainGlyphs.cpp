/*
 * Paints the window's small pictures with vector commands on a grid of 16 x 16 units. MainGlyph
 * hands out one picture: at size 16 it cuts a cell from a ready-made strip, at other sizes it has
 * draw paint the glyph through a scaled painter. DrawMainGlyphStrip lets the same draw fill a
 * whole strip, with the cells in the order of the enum. After a change to a drawing or to that
 * order the ready-made strip must be made again, or size 16 goes on showing the old pictures.
 */
#include "mainwindow/forms/KlsMainGlyphs.h"

#include "mainwindow/forms/KlsReadyPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor ink(40, 40, 48);
const QColor blue(40, 90, 170);
const QColor green(20, 140, 40);
const QColor red(200, 30, 30);

// A closed outline through the points.
QPainterPath polygon(std::initializer_list<QPointF> Points)
{
    // addPolygon does not join the last point to the first; closing the path does, so that fill
    // strokes that side of the outline too.
    QPainterPath path;
    path.addPolygon(QPolygonF(Points));
    path.closeSubpath();
    return path;
}

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    return polygon({a, b, c});
}

// Count + 1 points of a sine from (X, Y) to the right, one pixel apart.
QPainterPath sine(double X, double Y, double Amplitude, int Count, double PixelsPerHalfPeriod)
{
    QPainterPath path;
    // The sine is subtracted because y grows downwards, so the curve rises first. With sine(2, 8,
    // 4, 12, 4) a half period is 4 pixels: x = 2 gives the crest at y 4, and 12 pixels hold one
    // and a half periods.
    for (int x = 0; x <= Count; ++x) {
        const QPointF pt(X + x, Y - Amplitude * std::sin(x * M_PI / PixelsPerHalfPeriod));
        // The first point must move the pen, or the path would begin with a line from the origin.
        x ? path.lineTo(pt) : path.moveTo(pt);
    }
    return path;
}

// The rim is the fill colour with its brightness divided by 1.5, so each shape gets a matching
// edge without a second colour being passed.
void fill(QPainter &p, const QPainterPath &path, const QColor &c)
{
    p.fillPath(path, c);
    p.setPen(QPen(c.darker(150), 0.8));
    p.drawPath(path);
}

void disc(QPainter &p, const QColor &c)
{
    // The gradient's centre at (6, 6) lies up and left of the disc's own at (8, 8), which sets the
    // highlight off centre.
    QRadialGradient g(QPointF(6, 6), 9);
    g.setColorAt(0, QColor(250, 250, 255));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.setPen(QPen(c.darker(160), 0.8));
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
}

// Coordinates are grid units, not pixels, so a glyph should stay within 0 to 16. Pen, brush and
// font are left as the last glyph set them; a caller painting several with one painter must save
// and restore its state. A value without a case paints nothing.
void draw(QPainter &p, TMainGlyph g)
{
    using G = TMainGlyph;
    switch (g) {
    case G::New: {
        const QPainterPath page = polygon({{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}});
        fill(p, page, QColor(250, 250, 250));
        p.setPen(QPen(ink, 1));
        p.drawPolyline(QPolygonF({QPointF(10, 1.5), QPointF(10, 4), QPointF(12.5, 4)}));
        break;
    }
    case G::Load: {
        const QPainterPath back = polygon({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 13.5}, {1.5, 13.5}});
        fill(p, back, QColor(230, 190, 80));
        const QPainterPath front = polygon({{3.5, 7.5}, {15, 7.5}, {13.5, 13.5}, {1.5, 13.5}});
        fill(p, front, QColor(250, 215, 110));
        break;
    }
    case G::Save: {
        const QPainterPath body = polygon({{2, 2}, {12.5, 2}, {14, 3.5}, {14, 14}, {2, 14}});
        fill(p, body, blue);
        p.fillRect(QRectF(4.5, 2.5, 7, 4.5), QColor(235, 235, 240));
        p.fillRect(QRectF(4.5, 9.5, 7, 4), QColor(60, 60, 70));
        break;
    }
    case G::Edit: {
        p.setPen(QPen(blue, 1.4));
        QPainterPath wave(QPointF(1, 8));
        // Odd x go up and even x go down, by 0.9 to 4.5 units, for a jagged wave: x = 4 gives 8 +
        // 5 * 0.9 = 12.5 and x = 9 gives 3.5.
        for (int x = 1; x <= 15; ++x)
            wave.lineTo(x, 8 + ((x % 2) ? -1 : 1) * (x % 5 + 1) * 0.9);
        p.drawPath(wave);
        break;
    }
    case G::SongList:
        p.setPen(QPen(ink, 1.4));
        for (int y = 3; y <= 13; y += 5) {
            p.fillRect(QRectF(2, y - 1, 2, 2), green);
            p.drawLine(QPointF(6, y), QPointF(14, y));
        }
        break;
    case G::Record:
        p.setBrush(red);
        p.setPen(QPen(red.darker(150), 0.8));
        p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
        break;
    case G::Rewind:
        p.fillRect(QRectF(2, 3, 2, 10), ink);
        fill(p, triangle({9, 3}, {9, 13}, {4, 8}), ink);
        fill(p, triangle({14, 3}, {14, 13}, {9, 8}), ink);
        break;
    case G::Backward:
        fill(p, triangle({8, 3}, {8, 13}, {2, 8}), ink);
        fill(p, triangle({14, 3}, {14, 13}, {8, 8}), ink);
        break;
    case G::Forward:
        fill(p, triangle({2, 3}, {2, 13}, {8, 8}), ink);
        fill(p, triangle({8, 3}, {8, 13}, {14, 8}), ink);
        break;
    case G::EndPos:
        fill(p, triangle({2, 3}, {2, 13}, {7, 8}), ink);
        fill(p, triangle({7, 3}, {7, 13}, {12, 8}), ink);
        p.fillRect(QRectF(12, 3, 2, 10), ink);
        break;
    case G::RecordLevel:
        for (int i = 0; i < 5; ++i) {
            // The bars are 2, 4, 6, 8 and 10 high and all stand on y 14; the first three are
            // green, the fourth yellow and the last red.
            const int h = 2 + i * 2;
            p.fillRect(QRectF(2 + i * 2.6, 14 - h, 2, h), i < 3 ? green : i < 4 ? QColor(220, 180, 0) : red);
        }
        break;
    case G::Play:
        fill(p, triangle({4, 2}, {4, 14}, {13.5, 8}), green);
        break;
    case G::Stop:
        p.fillRect(QRectF(3.5, 3.5, 9, 9), ink);
        break;
    case G::Pause:
        p.fillRect(QRectF(4, 3, 3, 10), ink);
        p.fillRect(QRectF(9, 3, 3, 10), ink);
        break;
    case G::Loop: {
        p.setPen(QPen(blue, 1.6));
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. From 30
        // over 300 degrees leaves a gap of 60 at the right, where the arrowhead goes.
        p.drawArc(QRectF(2.5, 3.5, 11, 9), 30 * 16, 300 * 16);
        fill(p, triangle({11, 2}, {15, 5.5}, {11, 7}), blue);
        break;
    }
    case G::Setup:
        p.setPen(QPen(ink, 2.2));
        for (int a = 0; a < 180; a += 45) {
            QTransform t;
            // A point is turned first and moved to the middle afterwards. In the other order the
            // strokes would swing round the corner of the cell. Four strokes through the centre
            // make eight teeth, whose middle the circles then cover.
            t.translate(8, 8).rotate(a);
            p.drawLine(t.map(QPointF(-6, 0)), t.map(QPointF(6, 0)));
        }
        p.setBrush(QColor(200, 200, 210));
        p.setPen(QPen(ink, 1));
        p.drawEllipse(QPointF(8, 8), 4, 4);
        p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
        break;
    case G::Special:
        p.setPen(QPen(blue, 1.4));
        p.drawPath(sine(1, 8, 5, 14, 7));
        break;
    case G::TrackProcessor:
        p.fillRect(QRectF(1, 6, 4, 4), blue);
        p.fillRect(QRectF(6, 4, 4, 8), blue);
        p.fillRect(QRectF(11, 5, 4, 6), blue);
        break;
    case G::CDBurn:
        disc(p, QColor(200, 170, 60));
        fill(p, triangle({10, 15}, {15, 15}, {13, 9}), QColor(230, 80, 20));
        break;
    case G::Wizard: {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Ten points, 36 degrees apart, alternate between the radii 6.8 and 2.8. The start at
            // -90 degrees puts the first tip straight up, at (8, 1.7).
            const double r = i % 2 ? 2.8 : 6.8;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        fill(p, star, QColor(240, 200, 40));
        break;
    }
    case G::Master:
        p.setPen(QPen(ink, 1));
        for (int x : {4, 8, 12})
            p.drawLine(QPointF(x, 2), QPointF(x, 14));
        p.fillRect(QRectF(2, 9, 4, 2.5), blue);
        p.fillRect(QRectF(6, 4, 4, 2.5), blue);
        p.fillRect(QRectF(10, 7, 4, 2.5), blue);
        break;
    case G::FFT:
        for (int i = 0; i < 6; ++i) {
            // The remainder mixes the heights in a fixed way: i = 0 to 5 gives 0, 2, 4, 1, 3, 0
            // and so bars of 3, 7.4, 11.8, 5.2, 9.6 and 3.
            const double h = 3 + (i * 7 % 5) * 2.2;
            p.fillRect(QRectF(1.5 + i * 2.3, 14 - h, 1.8, h), green);
        }
        break;
    case G::Oscilloscope:
        p.fillRect(QRectF(1, 2, 14, 12), QColor(20, 40, 20));
        p.setPen(QPen(QColor(80, 240, 80), 1.2));
        p.drawPath(sine(2, 8, 4, 12, 4));
        break;
    case G::ExtraDisplay:
        p.setPen(QPen(blue, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6, 3);
        p.drawEllipse(QPointF(8, 8), 3, 6);
        break;
    case G::Effects: {
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(150, 40, 150));
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("FX"));
        break;
    }
    case G::Plugins:
        p.fillRect(QRectF(4, 6, 8, 7), ink);
        p.fillRect(QRectF(5.5, 2, 1.5, 4), ink);
        p.fillRect(QRectF(9, 2, 1.5, 4), ink);
        p.fillRect(QRectF(7.2, 13, 1.6, 3), ink);
        break;
    case G::AudioCD:
        disc(p, QColor(150, 170, 210));
        break;
    case G::AudioTimer:
        p.setBrush(QColor(250, 250, 250));
        p.setPen(QPen(ink, 1.2));
        p.drawEllipse(QPointF(8, 8), 6, 6);
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case G::Power:
        // A ring open at the top with a stroke into it.
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Starting at 120 degrees and running 300 ends at 60, so the gap is centred on the top.
        p.drawArc(QRectF(2.5, 3, 11, 11), 120 * 16, 300 * 16);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
        break;
    case G::MixerError:
        fill(p, triangle({8, 1.5}, {15, 14.5}, {1, 14.5}), QColor(255, 220, 40));
        p.fillRect(QRectF(7.2, 5, 1.6, 5.5), ink);
        p.fillRect(QRectF(7.2, 11.8, 1.6, 1.6), ink);
        break;
    }
}

} // namespace

QImage MainGlyph(TMainGlyph Glyph, int Size)
{
    if (Size == 16) {
        // The window shows every glyph at this size from its start: they come
        // ready-made in one strip.
        static const QImage strip = ReadyPicture(QStringLiteral("main-glyphs-16"));
        // The strip is read once, at the first call for this size. Glyph number 3 takes the
        // columns 48 to 63; a cell beyond the strip's end would come out transparent.
        return strip.copy(16 * int(Glyph), 0, 16, 16);
    }
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before shapes are painted over
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor is a floating-point number on purpose: 24 / 16.0 gives 1.5, where whole numbers
    // would give 1.
    p.scale(Size / 16.0, Size / 16.0);
    draw(p, Glyph);
    return image;
}

QImage DrawMainGlyphStrip()
{
    // One image and one painter serve all glyphs, each in its own cell with
    // the painter's state as fresh as a painter's own. No glyph reaches out
    // of its 16 x 16 cell, so none is clipped.
    constexpr int count = int(TMainGlyph::MixerError) + 1;
    // The width follows from MixerError being the last glyph; one added after it must take its
    // place in the count above, or its cell is left out.
    QImage image(16 * count, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int g = 0; g < count; ++g) {
        // Besides pen and brush this protects the origin, since translate adds to what is there:
        // without restore the third cell would start at 16 + 32 = 48 instead of 32.
        p.save();
        p.translate(16 * g, 0);
        draw(p, TMainGlyph(g));
        p.restore();
    }
    return image;
}
