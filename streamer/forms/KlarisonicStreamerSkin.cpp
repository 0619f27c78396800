/*
 * Paints the player's background gradient and its record-shaped logo with plain drawing calls, so
 * both scale to the rectangle given.
 */
#include "streamer/forms/KlarisonicStreamerSkin.h"

#include <QLinearGradient>
#include <QPainter>

void PaintSkinBackground(QPainter &Painter, const QRect &Rect)
{
    QLinearGradient g(0, Rect.top(), 0, Rect.bottom());
    g.setColorAt(0, QColor(24, 34, 72));
    g.setColorAt(1, QColor(10, 14, 34));
    Painter.fillRect(Rect, g);
}

void PaintSkinLogo(QPainter &Painter, const QRect &Rect)
{
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    // The disc takes the shorter side and is centred: 60 by 40 gives a disc of 40.
    const qreal d = qMin(Rect.width(), Rect.height());
    const QRectF disc(QRectF(Rect).center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    Painter.setPen(QPen(QColor(80, 100, 170), 1));
    Painter.setBrush(QColor(8, 10, 22));
    // Half a pixel inwards keeps the outline within the disc's square.
    Painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    // Grooves, then the label.
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(QPen(QColor(60, 70, 110), 1));
    Painter.drawEllipse(disc.adjusted(d * 0.18, d * 0.18, -d * 0.18, -d * 0.18));
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(245, 159, 0));
    // An inset of 0.34 on each side leaves a label 0.32 of the disc wide.
    Painter.drawEllipse(disc.adjusted(d * 0.34, d * 0.34, -d * 0.34, -d * 0.34));
    Painter.setBrush(QColor(8, 10, 22));
    Painter.drawEllipse(QRectF(disc.center() - QPointF(1, 1), QSizeF(2, 2)));
    Painter.restore();
}
