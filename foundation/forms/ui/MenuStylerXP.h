#pragma once
// The flat menu look of the suite's programs: a gradient side bar, gradient
// selection, a coloured menu bar, images and shortcut texts.

#include "foundation/forms/ui/MenuStyler.h"

#include <QImage>

// A cached gradient picture, rebuilt only when its size or colours change.
class TMenuStylerXPBar {
public:
    explicit TMenuStylerXPBar(bool topToBottom) : m_topToBottom(topToBottom) {}
    const QImage &GetBitmap(int width, int height, const QColor &endColor, const QColor &startColor);
    bool TopToBottom() const { return m_topToBottom; }

private:
    QImage m_bitmap;
    QColor m_start, m_end;
    bool m_topToBottom;
};

// Per channel round((1 - factor)·c1 + factor·c2).
QColor ColorBlend(const QColor &c1, const QColor &c2, double factor);

class TMenuStylerXP : public TMenuStyler {
    Q_OBJECT
public:
    explicit TMenuStylerXP(QObject *owner = nullptr);

    void StyleMenuBar(QMenuBar *menu) override;
    void MeasureItem(const TMenuItemView &item, int &width, int &height) override;
    void MeasureMenuBarItem(const TMenuItemView &item, int &width, int &height) override;
    void DrawItem(const TMenuItemView &item, QPainter &canvas, const QRect &rect) override;
    void DrawMenuBarItem(const TMenuItemView &item, QPainter &canvas, const QRect &rect) override;

    // The look the suite's programs share: the menus' colours on a window of
    // this palette, and the marks of checked and radio items.
    void UseSuiteLook(const QPalette &Palette);

    TMenuStylerXPBar &SideBar() { return m_sideBar; }
    TMenuStylerXPBar &SeparatorBar() { return m_separatorBar; }
    TMenuStylerXPBar &SelectionBar() { return m_selectionBar; }

private:
    TMenuStylerXPBar m_sideBar{false};
    TMenuStylerXPBar m_separatorBar{false};
    TMenuStylerXPBar m_selectionBar{true};
};
