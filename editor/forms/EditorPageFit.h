#pragma once
// How the editor's pages fit a window narrower than their controls: a tool
// row that wraps its groups of buttons onto further lines, and a page whose
// controls scroll sideways. Either way the editor takes the width its window
// has, and its waveform below the pages with it.

#include <QLayout>

#include <vector>

class QWidget;

// Lays its items out left to right and starts a new line where the next one
// would not fit; each item keeps its size hint. Its height follows its width.
class TToolFlowLayout : public QLayout {
public:
    explicit TToolFlowLayout(QWidget *Parent, int Spacing);
    ~TToolFlowLayout() override;

    void addItem(QLayoutItem *Item) override;
    int count() const override { return int(FItems.size()); }
    QLayoutItem *itemAt(int Index) const override;
    QLayoutItem *takeAt(int Index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &Rect) override;

private:
    // Places the items in Rect (only measures when Apply is false); returns
    // the height used.
    int Arrange(const QRect &Rect, bool Apply) const;

    std::vector<QLayoutItem *> FItems;
    int FSpacing;
};

// Moves the page's layout and controls into a frameless area that scrolls
// sideways once the page is narrower than they are; room for the scroll bar
// is kept below them, so it never covers a control.
void ScrollPageSideways(QWidget *Page);
