#pragma once
// The drawn skin the streamer's borderless windows share.

class QPainter;
class QRect;

// The dark blue gradient behind the player window and the about box.
void PaintSkinBackground(QPainter &Painter, const QRect &Rect);
// The program's logo, a record, centred in Rect.
void PaintSkinLogo(QPainter &Painter, const QRect &Rect);
