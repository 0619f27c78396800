#pragma once
// The drawn skin the streamer's borderless windows share.

class QPainter;
class QRect;

// The dark blue gradient behind the player window and the about box.
void PaintSkinBackground(QPainter &Painter, const QRect &Rect);
