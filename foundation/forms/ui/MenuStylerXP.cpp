/*
 * Paints menus in a flat look: a shaded side bar, a gradient behind the highlighted item and an
 * open bar item that joins its popup. Measuring and drawing rely on the same layout values and
 * fixed gaps, so a changed offset in one needs the matching change in the other. Gradients come
 * from bars that cache one image each and redraw it when size or colours change. UseSuiteLook
 * writes into the layout in use at that moment, so a layout set afterwards does not have its
 * colours.
 */
#include "foundation/forms/ui/MenuStylerXP.h"

#include "foundation/forms/controls/ImageList.h"

#include <QMenuBar>
#include <QPainter>
#include <QPalette>

#include <cmath>

// A factor of 0 gives c1 and 1 gives c2; outside that range a channel can leave 0..255, which
// makes the QColor invalid. Alpha is dropped.
QColor ColorBlend(const QColor &c1, const QColor &c2, double factor)
{
    auto mix = [factor](int a, int b) { return int(std::lrint((1.0 - factor) * a + factor * b)); };
    return QColor(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()), mix(c1.blue(), c2.blue()));
}

// The end colour comes before the start colour. The reference is to the cached image, so draw it
// before the next call with other arguments changes it.
const QImage &TMenuStylerXPBar::GetBitmap(int width, int height, const QColor &endColor, const QColor &startColor)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (m_bitmap.width() == width && m_bitmap.height() == height && m_start == startColor && m_end == endColor &&
        !m_bitmap.isNull())
        return m_bitmap;
    m_start = startColor;
    m_end = endColor;
    m_bitmap = QImage(width, height, QImage::Format_RGB32);
    m_bitmap.fill(startColor);
    const int n = m_topToBottom ? height : width;
    // A gradient one stripe long is not painted.
    if (n > 1) {
        QPainter p(&m_bitmap);
        for (int i = 0; i < n; ++i) {
            // Multiplies before dividing to keep the integer steps even: from 238 to 192 over 24
            // stripes, stripe 12 is 238 + 12 * -46 / 23 = 214. The check on n also rules out a
            // division by zero.
            auto ch = [&](int s, int e) { return s + i * (e - s) / (n - 1); };
            p.setPen(QColor(ch(startColor.red(), endColor.red()), ch(startColor.green(), endColor.green()),
                            ch(startColor.blue(), endColor.blue())));
            if (m_topToBottom)
                p.drawLine(0, i, width - 1, i);
            else
                p.drawLine(i, 0, i, height - 1);
        }
    }
    return m_bitmap;
}

TMenuStylerXP::TMenuStylerXP(QObject *owner) : TMenuStyler(owner) {}

void TMenuStylerXP::StyleMenuBar(QMenuBar *menu)
{
    menu->setProperty("klsMenuBarStyled", true);
    QPalette pal = menu->palette();
    // The palette takes a copy of the colour, so colours have to be set before the bar is styled,
    // or the bar styled again.
    pal.setColor(QPalette::Window, Layout()->Colors.BkColorMain);
    menu->setPalette(pal);
    menu->setAutoFillBackground(true);
}

static QString plainCaption(const QString &caption)
{
    QString s = caption;
    // Double marks are parked as character 1 while the single ones go: "Save && E&xit" becomes
    // "Save & Exit", the text as it is seen on screen.
    s.replace("&&", QChar(1));
    s.remove('&');
    s.replace(QChar(1), "&");
    return s;
}

void TMenuStylerXP::MeasureItem(const TMenuItemView &item, int &width, int &height)
{
    const QFontMetrics fm(Layout()->Font);
    // Matches the text box in DrawItem. With a caption of 60, a shortcut of 40 and a side bar of
    // 20 this gives 170; the box there is 170 - 20 - 25 = 125 wide, which leaves 25 between the
    // two texts.
    width = (item.ShortCut.isEmpty() ? 0 : fm.horizontalAdvance(item.ShortCut) + 25) +
            fm.horizontalAdvance(plainCaption(item.Caption)) + Layout()->SideBarWidth + 25;
    height = IsSeparator(item) ? Layout()->SeparatorHeight : Layout()->MenuItemHeight;
}

void TMenuStylerXP::MeasureMenuBarItem(const TMenuItemView &item, int &width, int &height)
{
    // No padding here, as the style adds 12. A caption of 40 gets an item of 52, of which
    // DrawMenuBarItem keeps 4 for the shadow and centres the text in 48.
    width = QFontMetrics(Layout()->Font).horizontalAdvance(plainCaption(item.Caption));
    height = Layout()->MenuItemHeight;
}

void TMenuStylerXP::DrawItem(const TMenuItemView &item, QPainter &p, const QRect &rect)
{
    const TMenuStylerLayout &l = *Layout();
    const TMenuStylerColors &c = l.Colors;
    const int sw = l.SideBarWidth;
    if (IsSeparator(item)) {
        // Has its own cache because its height differs from that of the side bar; sharing one
        // would redraw the gradient at every switch between them.
        p.drawImage(rect.topLeft(), m_separatorBar.GetBitmap(sw, l.SeparatorHeight, c.SideBar2, c.SideBar1));
        p.fillRect(QRect(rect.left() + sw, rect.top(), 5, rect.height()), c.BkColor);
        // The line starts where the captions do, 5 pixels right of the side bar.
        p.fillRect(QRect(rect.left() + sw + 5, rect.top(), rect.width() - sw - 5, rect.height()), c.Separator);
        return;
    }
    if (sw > 0)
        p.drawImage(rect.topLeft(), m_sideBar.GetBitmap(sw, l.MenuItemHeight, c.SideBar2, c.SideBar1));
    const QRect rest(rect.left() + sw, rect.top(), rect.width() - sw, rect.height());
    const QColor text = item.Enabled ? c.TextColor : c.TextColorDisabled;
    // An enabled item's gradient covers the side bar too; a disabled one keeps the side bar
    // visible and gets only the frame.
    if (item.Selected) {
        if (item.Enabled)
            p.drawImage(rect.topLeft(), m_selectionBar.GetBitmap(rect.width(), rect.height(), c.Select2, c.Select1));
        else
            p.fillRect(rest, c.BkColor);
        p.setPen(c.TextColor);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the -1.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    } else {
        p.fillRect(rest, c.BkColor);
    }
    p.setFont(l.Font);
    p.setPen(text);
    const QRect box(rect.left() + sw + 5, rect.top(), rect.width() - sw - 5 - 20, rect.height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, item.Caption);
    if (!item.ShortCut.isEmpty())
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, item.ShortCut);

    QImage image;
    // A checked item shows its mark in place of its icon. Without at least two check images it
    // shows neither.
    if (item.Checked) {
        if (CheckImages() && CheckImages()->Count() > 1)
            image = CheckImages()->Image(item.RadioItem ? 1 : 0);
    } else if (!item.Icon.isNull()) {
        const int s = std::min(16, rect.height());
        image = item.Icon.pixmap(s, s, item.Enabled ? QIcon::Normal : QIcon::Disabled).toImage();
    }
    if (!image.isNull())
        p.drawImage(rect.left() + 2, rect.top() + (rect.height() - image.height()) / 2, image);

    if (item.SubMenu) {
        // The arrow the window system adds to owner-drawn items with a sub-menu.
        const int x = rect.right() - 10, y = rect.center().y();
        p.setPen(Qt::NoPen);
        p.setBrush(text);
        const QPoint arrow[] = {{x, y - 3}, {x + 3, y}, {x, y + 3}};
        p.drawPolygon(arrow, 3);
    }
}

void TMenuStylerXP::DrawMenuBarItem(const TMenuItemView &item, QPainter &p, const QRect &itemRect)
{
    const TMenuStylerLayout &l = *Layout();
    const TMenuStylerColors &c = l.Colors;
    // The 4 pixels cut off on the right hold the shadow of an open item.
    const QRect r = itemRect.adjusted(0, 0, -4, 0);
    const bool hot = item.Selected && !item.Pushed;
    if (hot) {
        if (item.Enabled)
            p.drawImage(r.topLeft(), m_selectionBar.GetBitmap(r.width(), r.height(), c.Select2, c.Select1));
        else
            p.fillRect(r, c.BkColorMain);
        p.setPen(c.TextColor);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (!item.Selected && !item.Pushed) {
        p.fillRect(itemRect, c.BkColorMain);
    } else if (item.Enabled) {
        // Open: a frame on three sides joining the popup, with a shadow.
        p.fillRect(itemRect, c.BkColorMain);
        p.fillRect(r, c.BkColor);
        p.setPen(c.TextColor);
        p.drawLine(r.left(), r.bottom(), r.left(), r.top());
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        const double factors[] = {0.4, 0.6, 0.8, 0.9};
        // Each column sits one pixel further right, starts one lower and is fainter: black text on
        // a bar of 230 gives 92, 138, 184 and 207. The four columns fill exactly the strip cut
        // from r.
        for (int i = 0; i < 4; ++i) {
            p.setPen(ColorBlend(c.TextColor, c.BkColorMain, factors[i]));
            p.drawLine(r.right() + 1 + i, r.top() + 3 + i, r.right() + 1 + i, r.bottom());
        }
    } else {
        p.fillRect(r, c.BkColorMain);
        p.setPen(c.TextColor);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setFont(l.Font);
    p.setPen(c.TextColor);
    p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, item.Caption);
}

void TMenuStylerXP::UseSuiteLook(const QPalette &Palette)
{
    TMenuStylerColors &colors = Layout()->Colors;
    colors.BkColorMain = Palette.color(QPalette::Button);
    colors.BkColor = QColor(245, 245, 245);
    colors.Select1 = QColor(223, 230, 247);
    colors.Select2 = QColor(137, 163, 223);
    // A tick for checked items, a dot for checked radio items.
    const QColor ink(40, 40, 48);
    auto mark = [&ink](bool Radio) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (Radio) {
            p.setBrush(ink);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(8, 8), 3, 3);
        } else {
            p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12.5, 4.5)}));
        }
        return image;
    };
    auto *checks = new TImageList(this);
    checks->setObjectName(QStringLiteral("ImageList3"));
    // The order is fixed: DrawItem takes image 0 for a check mark and image 1 for a radio item.
    checks->Add(mark(false));
    checks->Add(mark(true));
    SetCheckImages(checks);
}
