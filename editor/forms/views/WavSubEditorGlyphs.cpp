/*
 * Paints a small picture from vector primitives on a fresh transparent image, so nothing is cached
 * or shared between calls. A switch on the requested glyph picks the drawing, and shapes used by
 * more than one glyph sit in helpers that paint with the caller's QPainter. The helpers leave
 * their pen and brush set on that painter, and the zoom glyphs rely on this. A value without a
 * case comes back as a blank image.
 */
#include "editor/forms/views/WavSubEditorGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Ink(32, 48, 80);
const QColor Lens(200, 226, 250);

// A magnifier: the lens at the upper left, the handle to the lower right.
void Magnifier(QPainter &p)
{
    // The lens spans 1.5 to 10.5 both ways, so its centre is (6, 6), the point around which the
    // zoom signs are drawn.
    p.setPen(QPen(Ink, 1.6));
    p.setBrush(Lens);
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(Ink, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.8, 9.8), QPointF(14.2, 14.2));
    // This pen is left for the caller: the plus, minus and arrow strokes inside the lens are drawn
    // with it.
    p.setPen(QPen(Ink, 1.4));
}

void Letter(QPainter &p, const QString &Text)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // The size is set in pixels, not points, so the letter fills the same part of the 16 pixel
    // cell at any screen resolution.
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, Text);
}

void Mark(QPainter &p, bool Start)
{
    // A bracket with a flag pointing into the selection.
    p.setPen(QPen(Ink, 1.5));
    const qreal x = Start ? 4.5 : 11.5;
    // The sign mirrors the shape. For the start edge the arms run from 4.5 to 8.5 and the flag
    // from 6.5 to 13.3; for the stop edge they run from 11.5 to 7.5 and from 9.5 to 2.7.
    const qreal inward = Start ? 4 : -4;
    p.drawLine(QPointF(x, 1.5), QPointF(x, 14.5));
    p.drawLine(QPointF(x, 1.5), QPointF(x + inward, 1.5));
    p.drawLine(QPointF(x, 14.5), QPointF(x + inward, 14.5));
    QPainterPath flag;
    flag.moveTo(x + inward * 0.5, 5);
    flag.lineTo(x + inward * 2.2, 8);
    flag.lineTo(x + inward * 0.5, 11);
    flag.closeSubpath();
    p.fillPath(flag, QColor(40, 110, 220));
}

} // namespace

QImage SubEditorGlyph(TSubEditorGlyph Glyph)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    using G = TSubEditorGlyph;
    switch (Glyph) {
    case G::ZoomIn:
        Magnifier(p);
        p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
        p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
        break;
    case G::ZoomOut:
        Magnifier(p);
        p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
        break;
    case G::ZoomSelection:
        Magnifier(p);
        p.fillRect(QRectF(4, 4, 4, 4), QColor(40, 110, 220));
        break;
    case G::ZoomFull:
        Magnifier(p);
        p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
        p.drawLine(QPointF(3.5, 6), QPointF(5, 4.5));
        p.drawLine(QPointF(3.5, 6), QPointF(5, 7.5));
        p.drawLine(QPointF(8.5, 6), QPointF(7, 4.5));
        p.drawLine(QPointF(8.5, 6), QPointF(7, 7.5));
        break;
    case G::CenterCursor:
        p.setPen(QPen(Ink, 1));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.setPen(QPen(QColor(200, 30, 30), 2));
        p.drawLine(QPointF(8, 1), QPointF(8, 15));
        break;
    case G::Colors:
        for (int i = 0; i < 4; ++i) {
            const QColor colours[] = {QColor(230, 40, 40), QColor(40, 180, 40), QColor(40, 80, 230), QColor(240, 210, 40)};
            p.setPen(QPen(Ink, 0.8));
            p.setBrush(colours[i]);
            // The remainder gives the column and the quotient the row: i = 3 lands at (8.5, 8.5).
            p.drawEllipse(QRectF(1.5 + (i % 2) * 7, 1.5 + (i / 2) * 7, 6, 6));
        }
        break;
    case G::AlignTop:
    case G::AlignBottom: {
        const bool top = Glyph == G::AlignTop;
        p.setPen(QPen(Ink, 1.5));
        p.drawLine(QPointF(2, top ? 2.5 : 13.5), QPointF(14, top ? 2.5 : 13.5));
        QPainterPath arrow;
        // The two arrows mirror each other about y = 8, each with its tip towards the line it
        // aligns to.
        arrow.moveTo(8, top ? 4 : 12);
        arrow.lineTo(3, top ? 10 : 6);
        arrow.lineTo(13, top ? 10 : 6);
        arrow.closeSubpath();
        p.fillPath(arrow, QColor(40, 110, 220));
        break;
    }
    case G::MarkStart:
        Mark(p, true);
        break;
    case G::MarkStop:
        Mark(p, false);
        break;
    case G::LeftSelect:
        Letter(p, QStringLiteral("L"));
        break;
    case G::RightSelect:
        Letter(p, QStringLiteral("R"));
        break;
    case G::HGrid:
        p.setPen(QPen(Ink, 1, Qt::DotLine));
        for (qreal y : {3.5, 8.0, 12.5})
            p.drawLine(QPointF(1, y), QPointF(15, y));
        break;
    case G::VGrid:
        p.setPen(QPen(Ink, 1, Qt::DotLine));
        for (qreal x : {3.5, 8.0, 12.5})
            p.drawLine(QPointF(x, 1), QPointF(x, 15));
        break;
    }
    return image;
}
