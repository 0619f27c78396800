/*
 * Fits rows of controls and whole pages into a window narrower than they are. The flow layout
 * keeps a list of items and runs a single routine, Arrange, both to measure the height for a width
 * and to place the items, so the two results cannot drift apart. ScrollPageSideways instead moves
 * a page's layout and its loose child widgets into a new content widget, puts that into a scroll
 * area and makes the area the page's sole layout item.
 */
#include "editor/forms/EditorPageFit.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

TToolFlowLayout::TToolFlowLayout(QWidget *Parent, int Spacing) : QLayout(Parent), FSpacing(Spacing) {}

TToolFlowLayout::~TToolFlowLayout()
{
    // The layout owns its items. Deleting a widget's item leaves the widget itself alone, since
    // that belongs to its parent.
    for (QLayoutItem *item : FItems)
        delete item;
}

void TToolFlowLayout::addItem(QLayoutItem *Item)
{
    FItems.push_back(Item);
    invalidate();
}

QLayoutItem *TToolFlowLayout::itemAt(int Index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end must
    // return null.
    return Index >= 0 && Index < count() ? FItems[size_t(Index)] : nullptr;
}

QLayoutItem *TToolFlowLayout::takeAt(int Index)
{
    if (Index < 0 || Index >= count())
        return nullptr;
    // Ownership passes to the caller, so the item leaves the list and the destructor will not
    // delete it again.
    QLayoutItem *item = FItems[size_t(Index)];
    FItems.erase(FItems.begin() + Index);
    invalidate();
    return item;
}

int TToolFlowLayout::heightForWidth(int Width) const
{
    return Arrange(QRect(0, 0, Width, 0), false);
}

QSize TToolFlowLayout::minimumSize() const
{
    // As narrow as the widest item, as high as one line of the widest.
    QSize size;
    for (const QLayoutItem *item : FItems)
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TToolFlowLayout::sizeHint() const
{
    // All items in one line.
    int width = 0, height = 0;
    bool first = true;
    for (const QLayoutItem *item : FItems) {
        if (item->isEmpty())
            continue;
        // Spacing goes between items, not before the first: widths 50, 60 and 40 with spacing 4
        // give 158.
        width += item->sizeHint().width() + (first ? 0 : FSpacing);
        height = std::max(height, item->sizeHint().height());
        first = false;
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TToolFlowLayout::setGeometry(const QRect &Rect)
{
    QLayout::setGeometry(Rect);
    Arrange(Rect, true);
}

int TToolFlowLayout::Arrange(const QRect &Rect, bool Apply) const
{
    const QRect area = Rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (QLayoutItem *item : FItems) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // right() is the last pixel inside, so an item ending exactly at the edge still fits. In a
        // width of 100 with spacing 4, items of 40, 40 and 30 start at 0 and 44, and the third
        // wraps because 88 + 30 exceeds 100. The first item of a line never wraps, however wide,
        // which avoids an empty line.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + FSpacing;
            lineHeight = 0;
        }
        if (Apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + FSpacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // y already contains the top margin. With margins of 6, spacing 4 and two lines of 24, y ends
    // at 34 and the height is 34 + 24 + 6 = 64.
    return y + lineHeight - Rect.y() + m.bottom();
}

namespace {

// A scroll area as high as its page and a horizontal scroll bar, so that the
// bar, when it shows, covers no control; its width asks for nothing.
class TSidewaysScrollArea : public QScrollArea {
public:
    explicit TSidewaysScrollArea(QWidget *Parent) : QScrollArea(Parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The content grows with the area and scrolls only once the area is narrower than the
        // content's minimum.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The page shows through where it has no background of its own.
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override
    {
        return widget() ? widget()->sizeHint() + QSize(0, BarHeight()) : QScrollArea::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        return QSize(0, widget() ? widget()->minimumSizeHint().height() + BarHeight() : 0);
    }
private:
    int BarHeight() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }
};

} // namespace

void ScrollPageSideways(QWidget *Page)
{
    QLayout *layout = Page->layout();
    if (!layout)
        return;
    auto *content = new QWidget;
    content->setObjectName(Page->objectName() + QStringLiteral("Content"));
    content->setAutoFillBackground(false);
    // Controls placed without the layout move along at the same place.
    const QObjectList children = Page->children();
    // Qt takes the layout off Page and reparents the widgets it manages. The child list was copied
    // before, because reparenting changes the original.
    content->setLayout(layout);
    for (QObject *child : children)
        if (auto *w = qobject_cast<QWidget *>(child); w && w->parentWidget() == Page && !w->isWindow()) {
            const QRect r = w->geometry();
            // setParent hides a widget and may move it, so its place and its hidden state are
            // saved first and restored afterwards.
            const bool hidden = w->isHidden();
            w->setParent(content);
            w->setGeometry(r);
            w->setHidden(hidden);
        }
    auto *area = new TSidewaysScrollArea(Page);
    area->setObjectName(Page->objectName() + QStringLiteral("Scroll"));
    area->setWidget(content);
    // Page can take a new layout only because its old one has gone to content.
    auto *column = new QVBoxLayout(Page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(area);
}
