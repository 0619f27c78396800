/*
 * Shows a picture kept in FPicture and passes mouse and resize events on to handlers the owner may
 * set. CopyRect and Clear change the picture and schedule an update; paintEvent draws from it and
 * calls OnPaint when its size no longer matches the widget.
 */
#include "editor/forms/views/WavPaintBox.h"

#include <QMouseEvent>
#include <QPainter>

TWavPaintBox::TWavPaintBox(QWidget *Parent)
    : QWidget(Parent)
{
    // paintEvent covers the whole exposed area itself, so Qt need not erase it first, which avoids
    // flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Delivers moves without a pressed button too.
    setMouseTracking(true);
}

void TWavPaintBox::SetColor(const QColor &Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    // Existing picture pixels keep the old colour until Clear or a new copy replaces them.
    update();
}

void TWavPaintBox::FitPicture()
{
    // Keeps the old pixels at the top left, so something remains visible until the owner repaints.
    if (FPicture.size() == size())
        return;
    QImage picture(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(FColor);
    QPainter p(&picture);
    p.drawImage(0, 0, FPicture);
    FPicture = picture;
}

void TWavPaintBox::CopyRect(int X, int Y, const QImage &Source, const QRect &SourceRect)
{
    FitPicture();
    {
        QPainter p(&FPicture);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(X, Y), Source, SourceRect);
    }
    update(QRect(QPoint(X, Y), SourceRect.size()));
}

void TWavPaintBox::Clear()
{
    FitPicture();
    FPicture.fill(FColor);
    update();
}

void TWavPaintBox::paintEvent(QPaintEvent *Event)
{
    const bool stale = FPicture.size() != size();
    QPainter p(this);
    p.fillRect(Event->rect(), FColor);
    p.drawImage(Event->rect().topLeft(), FPicture, Event->rect());
    // The painter is closed before the handler runs, since that may copy into the box.
    p.end();
    if (stale && OnPaint)
        OnPaint(this);
}

void TWavPaintBox::resizeEvent(QResizeEvent *)
{
    if (OnResize)
        OnResize(this);
}

void TWavPaintBox::mousePressEvent(QMouseEvent *Event)
{
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                    Event->position().toPoint().y());
}

void TWavPaintBox::mouseMoveEvent(QMouseEvent *Event)
{
    if (OnMouseMove)
        OnMouseMove(this, Event->modifiers(), Event->position().toPoint().x(), Event->position().toPoint().y());
}

void TWavPaintBox::mouseReleaseEvent(QMouseEvent *Event)
{
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                  Event->position().toPoint().y());
}

void TWavPaintBox::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (OnDblClick)
        OnDblClick(this);
    // A double click is a press as well; the sub-editor ignores that one.
    mousePressEvent(Event);
}
