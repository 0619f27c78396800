#pragma once
// Owner drawing for a window's menu bar and popup menus: the styler hooks
// every item and routes its measuring and drawing to virtual painters, which
// TMenuStylerXP fills with the suite's flat look.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QMenu;
class QMenuBar;
class QPainter;
class QStyle;
#include "foundation/forms/controls/ImageList.h"
class TMenuStylerStyle;

struct TMenuStylerColors {
    QColor SideBar1{242, 241, 238};
    QColor SideBar2{219, 216, 209};
    QColor BkColor{245, 245, 245};
    QColor BkColorMain{230, 230, 230};
    QColor Separator{128, 128, 128};
    QColor Select1{255, 238, 194};
    QColor Select2{255, 192, 111};
    QColor TextColor;         // the system's menu text colour
    QColor TextColorDisabled; // the system's grey text colour
    TMenuStylerColors();
};

class TMenuStylerLayout {
public:
    TMenuStylerLayout();
    QFont Font;          // the system's menu font
    TMenuStylerColors Colors;
    int SideBarWidth = 20;
    int MenuItemHeight;  // the system's menu-bar height, at least 20
    int SeparatorHeight = 1;
};

// One menu item as the painters see it.
struct TMenuItemView {
    QString Caption;       // with its "&" accelerator marks
    QString ShortCut;      // empty: none
    bool Separator = false;
    bool Enabled = true;
    bool Selected = false; // highlighted (popup items), hot (menu bar items)
    bool Pushed = false;   // menu bar item whose menu is open
    bool Checked = false;
    bool RadioItem = false;
    bool SubMenu = false;
    QIcon Icon;            // the item's image
};

class TMenuStyler : public QObject {
    Q_OBJECT
public:
    explicit TMenuStyler(QObject *owner = nullptr);
    ~TMenuStyler() override;

    // The layout in use; setting null makes a fresh default one, which the
    // styler owns; another one set here stays its owner's.
    TMenuStylerLayout *Layout() const { return m_layout; }
    void SetLayout(TMenuStylerLayout *layout);
    TImageList *Images() const { return m_images; }
    void SetImages(TImageList *images) { m_images = images; }
    TImageList *CheckImages() const { return m_checkImages; }
    void SetCheckImages(TImageList *images) { m_checkImages = images; }

    void StyleMainMenu(QMenuBar *menu);
    void StylePopupMenu(QMenu *menu);
    // Hooks a popup and, recursively, its sub-menus.
    void StyleMenuItem(QMenu *menu);
    static bool IsSeparator(const TMenuItemView &item) { return item.Separator || item.Caption == "-"; }

    virtual void StyleMenuBar(QMenuBar *menu);
    virtual void MeasureItem(const TMenuItemView &item, int &width, int &height);
    virtual void MeasureMenuBarItem(const TMenuItemView &item, int &width, int &height);
    virtual void DrawItem(const TMenuItemView &item, QPainter &canvas, const QRect &rect);
    virtual void DrawMenuBarItem(const TMenuItemView &item, QPainter &canvas, const QRect &rect);

    // The style that routes measuring and drawing to this styler.
    QStyle *Style() const;

private:
    TMenuStylerLayout *m_layout = nullptr;
    std::unique_ptr<TMenuStylerLayout> m_ownLayout;
    QPointer<TImageList> m_images;
    QPointer<TImageList> m_checkImages;
    TMenuStylerStyle *m_style;
};
