/*
 * Provides a widget that shows a prepared image and passes its events on to callbacks, and
 * builders for the small controls around it. Callbacks are optional, as each is tested before the
 * call. The widgets made here belong to the parent passed in, which deletes them.
 */
#include "displays/forms/DisplayPaintBox.h"

#include "foundation/forms/controls/VclxButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

TDisplayPaintBox::TDisplayPaintBox(QWidget *Owner)
    : QWidget(Owner)
{
    // Qt does not erase the background, so Bitmap should cover the whole widget.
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

// OnMouseDown runs before OnClick, and a click counts on the press, not on the release.
void TDisplayPaintBox::mousePressEvent(QMouseEvent *e)
{
    if (OnMouseDown)
        OnMouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
    if (e->button() == Qt::LeftButton && OnClick)
        OnClick(this);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so OnMouseDown
// and OnClick run only for the first.
void TDisplayPaintBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}

void TDisplayPaintBox::mouseMoveEvent(QMouseEvent *e)
{
    if (OnMouseMove)
        OnMouseMove(Qt::NoButton, e->position().toPoint().x(), e->position().toPoint().y());
}

void TDisplayPaintBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (OnMouseUp)
        OnMouseUp(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

TDisplayPaintBox *CreateDisplayArea(QWidget *Panel, TVclxButton *&BtnMenu, TVclxButton *&BtnClose)
{
    auto *box = new TDisplayPaintBox(Panel);
    auto *layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    // The buttons stay outside the layout and, being created after the box, lie above it. BtnClose
    // gets only a size here; the caller has to place it.
    BtnMenu = new TVclxButton(Panel);
    BtnMenu->SetCaption(QStringLiteral("..."));
    BtnMenu->setToolTip(QStringLiteral("#HintMenu"));
    BtnMenu->setGeometry(0, 0, 18, 14);
    BtnClose = new TVclxButton(Panel);
    BtnClose->SetCaption(QStringLiteral("x"));
    BtnClose->setToolTip(QStringLiteral("#HintClose"));
    BtnClose->resize(14, 14);
    return box;
}

QSpinBox *CreateUpDown(QWidget *Owner, int Min, int Max)
{
    auto *s = new QSpinBox(Owner);
    s->setRange(Min, Max);
    s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // This width leaves room for little but the arrows.
    s->setFixedWidth(18);
    s->setFrame(false);
    // Only the arrows show: the value stands in the panel beside.
    QPalette pal = s->palette();
    pal.setColor(QPalette::Text, Qt::transparent);
    s->setPalette(pal);
    return s;
}

QLabel *CreateValuePanel(QWidget *Owner)
{
    auto *l = new QLabel(Owner);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMinimumWidth(40);
    l->setAlignment(Qt::AlignCenter);
    return l;
}
