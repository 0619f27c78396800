/*
 * Gives menu bars and menus a proxy style that turns Qt's style options into TMenuItemView records
 * and hands them to the styler's virtual painters. StyleMainMenu and StylePopupMenu install the
 * proxy; from then on Qt's size and paint requests arrive at sizeFromContents and drawControl,
 * which call back into the styler. The painters here do nothing, so a subclass has to supply both
 * the measuring and the drawing.
 */
#include "foundation/forms/ui/MenuStyler.h"

#include "foundation/forms/controls/ImageList.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

TMenuStylerColors::TMenuStylerColors()
{
    const QPalette pal = QApplication::palette("QMenu");
    TextColor = pal.color(QPalette::Active, QPalette::Text);
    TextColorDisabled = pal.color(QPalette::Disabled, QPalette::Text);
}

TMenuStylerLayout::TMenuStylerLayout() : Font(QApplication::font("QMenu"))
{
    // A font 15 pixels high would give 19 and is raised to 20; one 18 high gives 22.
    MenuItemHeight = std::max(20, QFontMetrics(Font).height() + 4);
}

// Routes the measuring and drawing of menu items to the styler's painters.
class TMenuStylerStyle : public QProxyStyle {
public:
    explicit TMenuStylerStyle(TMenuStyler *styler) : m_styler(styler) {}

    static TMenuItemView View(const QStyleOptionMenuItem &o)
    {
        TMenuItemView v;
        // Qt carries the shortcut in the item's text behind a tab: "&Open\tCtrl+O" splits into
        // "&Open" and "Ctrl+O".
        const qsizetype tab = o.text.indexOf('\t');
        v.Caption = tab >= 0 ? o.text.left(tab) : o.text;
        v.ShortCut = tab >= 0 ? o.text.mid(tab + 1) : QString();
        v.Separator = o.menuItemType == QStyleOptionMenuItem::Separator;
        v.Enabled = o.state & QStyle::State_Enabled;
        v.Selected = o.state & QStyle::State_Selected;
        v.Pushed = o.state & QStyle::State_Sunken;
        v.Checked = o.checked;
        v.RadioItem = o.checkType == QStyleOptionMenuItem::Exclusive;
        v.SubMenu = o.menuItemType == QStyleOptionMenuItem::SubMenu;
        v.Icon = o.icon;
        return v;
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (const auto *o = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            // Qt's proposed size is ignored for both kinds of item. The zeros matter because the
            // base class painters leave them untouched.
            int w = 0, h = 0;
            if (type == CT_MenuItem) {
                m_styler->MeasureItem(View(*o), w, h);
                return {w, h};
            }
            if (type == CT_MenuBarItem) {
                m_styler->MeasureMenuBarItem(View(*o), w, h);
                // The window system pads owner-drawn bar items on both sides.
                return {w + 12, h};
            }
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *o = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (o && element == CE_MenuItem) {
            // The painters change pen, brush and font freely; save and restore keep that from
            // leaking into whatever is painted next.
            painter->save();
            m_styler->DrawItem(View(*o), *painter, o->rect);
            painter->restore();
            return;
        }
        if (o && element == CE_MenuBarItem) {
            painter->save();
            m_styler->DrawMenuBarItem(View(*o), *painter, o->rect);
            painter->restore();
            return;
        }
        // Only a bar with the property that TMenuStylerXP::StyleMenuBar sets gets this fill. The
        // colour is read at each paint, so a changed layout shows at the next one.
        if (element == CE_MenuBarEmptyArea && widget && widget->property("klsMenuBarStyled").toBool()) {
            painter->fillRect(option->rect, m_styler->Layout()->Colors.BkColorMain);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Items are drawn edge to edge, as owner-drawn menus are.
        switch (metric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuBarItemSpacing:
        case PM_MenuBarHMargin:
        case PM_MenuBarVMargin:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    TMenuStyler *m_styler;
};

TMenuStyler::TMenuStyler(QObject *owner) : QObject(owner), m_style(new TMenuStylerStyle(this))
{
    // QWidget::setStyle takes no ownership, so the style is made a child of the styler and is
    // deleted with it.
    m_style->setParent(this);
    // Makes Layout() non-null from the start; the painters dereference it without a check.
    SetLayout(nullptr);
}

TMenuStyler::~TMenuStyler() = default;

QStyle *TMenuStyler::Style() const
{
    return m_style;
}

// A layout passed in is only pointed at and must outlive its use here. Passing null destroys the
// styler's previous own layout, so pointers kept from an earlier Layout() call may then dangle.
void TMenuStyler::SetLayout(TMenuStylerLayout *layout)
{
    if (layout) {
        m_layout = layout;
        return;
    }
    m_ownLayout = std::make_unique<TMenuStylerLayout>();
    m_layout = m_ownLayout.get();
}

void TMenuStyler::StyleMainMenu(QMenuBar *menu)
{
    if (!menu)
        return;
    menu->setStyle(m_style);
    // QWidget::setStyle does not reach child widgets, so each sub-menu is styled by itself. The
    // walk sees the menus attached now; one added later needs its own call.
    for (QAction *a : menu->actions())
        if (a->menu())
            StyleMenuItem(a->menu());
    StyleMenuBar(menu);
}

void TMenuStyler::StylePopupMenu(QMenu *menu)
{
    if (menu)
        StyleMenuItem(menu);
}

void TMenuStyler::StyleMenuItem(QMenu *menu)
{
    menu->setStyle(m_style);
    for (QAction *a : menu->actions())
        if (a->menu())
            StyleMenuItem(a->menu());
}

// With these defaults a popup item measures 0 by 0 and a bar item 12 by 0, the 12 being the
// style's padding.
void TMenuStyler::StyleMenuBar(QMenuBar *) {}
void TMenuStyler::MeasureItem(const TMenuItemView &, int &, int &) {}
void TMenuStyler::MeasureMenuBarItem(const TMenuItemView &, int &, int &) {}
void TMenuStyler::DrawItem(const TMenuItemView &, QPainter &, const QRect &) {}
void TMenuStyler::DrawMenuBarItem(const TMenuItemView &, QPainter &, const QRect &) {}
