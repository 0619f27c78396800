#pragma once
// The picture area of a display window: shows the window's off-screen
// picture and tells the window when it was resized, clicked or double-clicked.

#include "foundation/forms/controls/VclxTypes.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QSpinBox;
class TVclxButton;

// A mouse event of the picture: button (Qt::NoButton for a move) and point.
using TDisplayMouseEvent = std::function<void(Qt::MouseButton Button, int X, int Y)>;

class TDisplayPaintBox : public QWidget {
public:
    explicit TDisplayPaintBox(QWidget *Owner = nullptr);

    // Kept at the box's size by the window (OnResize).
    QImage Bitmap;
    TNotifyEvent OnResize;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // Moves arrive without a button held only with mouse tracking on.
    TDisplayMouseEvent OnMouseDown;
    TDisplayMouseEvent OnMouseMove;
    TDisplayMouseEvent OnMouseUp;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
};

// Fills Panel with a paint box and puts the menu button at its top left and
// the close button beside it, for the window to keep at the top right.
TDisplayPaintBox *CreateDisplayArea(QWidget *Panel, TVclxButton *&BtnMenu, TVclxButton *&BtnClose);

// The arrows of an up-down control whose value stands in a panel beside it.
QSpinBox *CreateUpDown(QWidget *Owner, int Min, int Max);
QLabel *CreateValuePanel(QWidget *Owner);
