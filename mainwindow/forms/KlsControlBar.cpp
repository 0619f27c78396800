/*
 * Arranges child widgets in rows and lets the user drag them by a grip. A press on a grip fills
 * FDragged and FDragOffset, mouse moves turn into DragBand calls, and the release ends the drag.
 * An event filter on the bands calls FitHeight when one moves, resizes, shows or hides, so with
 * AutoSize on the bar follows its rows. A band's row is not stored but computed as y() / FRowSize
 * wherever it is needed.
 */
#include "mainwindow/forms/KlsControlBar.h"

#include "foundation/forms/controls/VclxButtonUtils.h"

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>

#include <algorithm>
#include <map>

TKlsControlBar::TKlsControlBar(QWidget *Parent) : QWidget(Parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a grip.
    setMouseTracking(true);
}

void TKlsControlBar::SetRowSize(int Value)
{
    // At least 1, because FRowSize is used as a divisor.
    FRowSize = std::max(1, Value);
    FitHeight();
}

void TKlsControlBar::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    FitHeight();
}

void TKlsControlBar::SetHeight(int Value)
{
    Value = std::max(0, Value);
    // Equal minimum and maximum mean the height is already fixed at Value. Returning here spares
    // OnResize a call for each band event that changes nothing.
    if (Value == minimumHeight() && Value == maximumHeight())
        return;
    setFixedHeight(Value);
    // Hidden, the bar learns its size only when shown: tell at once.
    if (OnResize)
        OnResize();
}

void TKlsControlBar::AddBand(QWidget *Band)
{
    if (!Band || FBands.contains(Band))
        return;
    FBands << Band;
    Band->installEventFilter(this);
    FitHeight();
}

// Tests isHidden() and not isVisible(), so bands still count while the bar itself is not on
// screen.
QList<QWidget *> TKlsControlBar::Bands() const
{
    QList<QWidget *> visible;
    for (QWidget *band : FBands)
        if (!band->isHidden())
            visible << band;
    return visible;
}

int TKlsControlBar::RowsHeight() const
{
    int bottom = 0;
    for (QWidget *band : Bands())
        bottom = std::max(bottom, band->y() + band->height());
    // Rounds up to whole rows: with rows of 29, a band ending at 55 gives (55 + 28) / 29 = 2 rows
    // and a height of 59. Without bands one row remains, 30 high.
    const int rows = std::max(1, (bottom + FRowSize - 1) / FRowSize);
    return rows * FRowSize + 1;
}

void TKlsControlBar::FitHeight()
{
    if (FAutoSize)
        SetHeight(RowsHeight());
}

void TKlsControlBar::DragBand(QWidget *Band, int Left, int Y)
{
    if (!Band || !FBands.contains(Band))
        return;
    QList<QWidget *> bands = Bands();
    std::map<QWidget *, QRect> before;
    for (QWidget *b : bands)
        before[b] = b->geometry();

    // Stays -1 if no other band is visible, so that the clamp below leaves only row 0.
    int lastRow = -1;
    for (QWidget *b : bands)
        if (b != Band)
            lastRow = std::max(lastRow, b->y() / FRowSize);
    // The band may open at most one new row under the others. With rows of 29 and the others all
    // in row 0, Y = 70 gives row 2, clamped to 1, and the band's top becomes 29 + 2 = 31.
    const int row = std::clamp(Y / FRowSize, 0, lastRow + 1);
    Band->move(std::max(GripWidth, Left), row * FRowSize + RowMargin);

    // The band takes its place; those it lands on move along the row.
    QList<QWidget *> inRow;
    for (QWidget *b : bands)
        if (b->y() / FRowSize == row)
            inRow << b;
    // At equal left edges the dragged band goes first, so the other one is pushed aside.
    std::stable_sort(inRow.begin(), inRow.end(), [Band](QWidget *a, QWidget *b) {
        return a->x() < b->x() || (a->x() == b->x() && a == Band && b != Band);
    });
    // Goes from left to right so that each push carries on to the next band. After a band at 11
    // that is 100 wide, the next starts at 124 or later: 11 + 100 + 2 + 11. Bands further right
    // stay put.
    for (qsizetype i = 1; i < inRow.size(); ++i) {
        const QWidget *prev = inRow[i - 1];
        const int minLeft = prev->x() + prev->width() + BandGap + GripWidth;
        if (inRow[i]->x() < minLeft)
            inRow[i]->move(minLeft, inRow[i]->y());
    }

    // Rows without bands close up.
    std::map<int, int> rowMap;
    // The map is sorted by row number, so numbering its entries in order closes the gaps: rows 0,
    // 2 and 3 become 0, 1 and 2.
    for (QWidget *b : bands)
        rowMap[b->y() / FRowSize] = 0;
    int next = 0;
    for (auto &entry : rowMap)
        entry.second = next++;
    for (QWidget *b : bands) {
        const int old = b->y() / FRowSize;
        if (rowMap[old] != old)
            b->move(b->x(), b->y() - (old - rowMap[old]) * FRowSize);
    }

    FitHeight();
    update();
    // Reported last, when all bands have their final place, and only for those that differ from
    // the rectangles saved at the start.
    if (OnBandMove)
        for (QWidget *b : bands)
            if (b->geometry() != before[b])
                OnBandMove(b, b->geometry());
}

// The grip lies outside the band, on the bar itself, which is why the bar gets the mouse press:
// for a band at x = 11 it covers 0 to 10.
QWidget *TKlsControlBar::GripAt(const QPoint &Point) const
{
    for (QWidget *band : Bands())
        if (Point.x() >= band->x() - GripWidth && Point.x() < band->x() && Point.y() >= band->y()
            && Point.y() < band->y() + band->height())
            return band;
    return nullptr;
}

void TKlsControlBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DrawGradientLines(p, 0, 0, true, QColor(236, 238, 242), QColor(210, 214, 222), height(), width());
    for (QWidget *band : Bands()) {
        // Each grey dot has a white one a pixel lower and to the right, which makes the grip look
        // raised.
        for (int y = band->y() + 4; y < band->y() + band->height() - 4; y += 3) {
            p.fillRect(band->x() - 7, y, 2, 2, QColor(120, 124, 135));
            p.fillRect(band->x() - 6, y + 1, 2, 2, Qt::white);
        }
    }
}

void TKlsControlBar::mousePressEvent(QMouseEvent *Event)
{
    const QPoint at = Event->position().toPoint();
    QWidget *band = Event->button() == Qt::LeftButton ? GripAt(at) : nullptr;
    if (!band) {
        QWidget::mousePressEvent(Event);
        return;
    }
    FDragged = band;
    // Negative, as the grip is left of the band: a press at 5 for a band at 11 stores -6, and the
    // mouse at 45 later puts the band at 51.
    FDragOffset = at.x() - band->x();
    band->raise();
}

void TKlsControlBar::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint at = Event->position().toPoint();
    if (FDragged) {
        const QRect was = FDragged->geometry();
        // Moving up or down within the same row changes nothing, so DragBand is spared.
        if (at.x() - FDragOffset != was.x() || at.y() / FRowSize != was.y() / FRowSize)
            DragBand(FDragged, at.x() - FDragOffset, at.y());
        return;
    }
    if (GripAt(at))
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

void TKlsControlBar::mouseReleaseEvent(QMouseEvent *Event)
{
    if (FDragged && Event->button() == Qt::LeftButton)
        FDragged = nullptr;
    else
        QWidget::mouseReleaseEvent(Event);
}

void TKlsControlBar::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // Only the width is reported here; SetHeight has already told of a new height.
    if (OnResize && Event->size().width() != Event->oldSize().width())
        OnResize();
}

bool TKlsControlBar::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *band = qobject_cast<QWidget *>(Watched);
    if (band && FBands.contains(band)) {
        switch (Event->type()) {
        case QEvent::Resize:
            FitHeight();
            update();
            if (OnBandResize)
                OnBandResize(band);
            break;
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            FitHeight();
            update();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
