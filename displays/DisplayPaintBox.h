#pragma once
// The picture area of a display window: shows the window's off-screen
// picture and tells the window when it was resized, clicked or double-clicked.

#include "foundation/controls/VclxTypes.h"

#include <QImage>
#include <QWidget>

class TDisplayPaintBox : public QWidget {
public:
    explicit TDisplayPaintBox(QWidget *Owner = nullptr);

    // Kept at the box's size by the window (OnResize).
    QImage Bitmap;
    TNotifyEvent OnResize;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
};
