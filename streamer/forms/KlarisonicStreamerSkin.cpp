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
