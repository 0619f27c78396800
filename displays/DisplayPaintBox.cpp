#include "displays/DisplayPaintBox.h"

#include <QMouseEvent>
#include <QPainter>

TDisplayPaintBox::TDisplayPaintBox(QWidget *Owner)
    : QWidget(Owner)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDisplayPaintBox::paintEvent(QPaintEvent *)
{
    if (Bitmap.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, Bitmap);
}

void TDisplayPaintBox::resizeEvent(QResizeEvent *)
{
    if (OnResize)
        OnResize(this);
}

void TDisplayPaintBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && OnClick)
        OnClick(this);
}

void TDisplayPaintBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}
