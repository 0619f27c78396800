/*
 * Connects a widget to its window through plain callbacks: paint events copy Bitmap to the screen,
 * and resize and left-button events are passed on. CreateDisplayArea lays the box over the whole
 * panel and puts two buttons on top.
 */
#include "displays/DisplayPaintBox.h"

#include "foundation/controls/VclxButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

TDisplayPaintBox::TDisplayPaintBox(QWidget *Owner)
    : QWidget(Owner)
{
    // Qt no longer erases the background before a paint event, so a null Bitmap leaves the area
    // undrawn.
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

TDisplayPaintBox *CreateDisplayArea(QWidget *Panel, TVclxButton *&BtnMenu, TVclxButton *&BtnClose)
{
    auto *box = new TDisplayPaintBox(Panel);
    auto *layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    // The buttons stay out of the layout and are created after the box, so they lie above it.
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
