/*
 * Checks the XP menu styler from its parts up to real Qt menus. Single items, described by a
 * TMenuItemView, are measured and drawn into an off-screen image whose pixels are compared. The
 * gradient pictures behind the selection are checked for colours and for reuse from their cache.
 * At the end a QMenuBar and popups get the styler's style, and their item sizes must match its
 * measurements. Expected heights, fonts and colours mostly come from the styler's own Layout(), so
 * changing a colour there changes both the drawing and the expectation.
 */
#include "foundation/forms/ui/MenuStylerXP.h"

#include "foundation/forms/controls/ImageList.h"

#include "ControlTestSupport.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <gtest/gtest.h>

using namespace ctltest;

namespace {

// One popup item drawn 200 pixels wide on black.
QImage drawnItem(TMenuStyler &styler, const TMenuItemView &v)
{
    // The height is the styler's current item height, so valid rows run from 0 to MenuItemHeight -
    // 1. A new QImage has undefined pixels, hence the fill before painting.
    QImage img(200, styler.Layout()->MenuItemHeight, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    styler.DrawItem(v, p, img.rect());
    return img;
}

TEST(MenuStyler, MeasuresItems)
{
    TMenuStylerXP styler;
    // A reference into the styler's layout. The font metrics below use the same font, so the text
    // widths can be compared exactly.
    const TMenuStylerLayout &l = *styler.Layout();
    EXPECT_EQ(l.SideBarWidth, 20);
    EXPECT_GE(l.MenuItemHeight, 20);
    const QFontMetrics fm(l.Font);

    int w = 0, h = 0;
    TMenuItemView sep;
    // For measuring, a caption of just "-" makes the item a separator; its Separator flag is not
    // set here.
    sep.Caption = "-";
    styler.MeasureItem(sep, w, h);
    EXPECT_EQ(h, l.SeparatorHeight);

    TMenuItemView open;
    open.Caption = "&Open";
    styler.MeasureItem(open, w, h);
    // The "&" marks the accelerator and adds no width. To the text come the side bar's 20 pixels
    // and 25 more.
    EXPECT_EQ(w, fm.horizontalAdvance("Open") + 20 + 25);
    EXPECT_EQ(h, l.MenuItemHeight);
    const int plain = w;
    open.ShortCut = "Ctrl+O";
    styler.MeasureItem(open, w, h);
    // A shortcut widens the item by another 25 pixels and its own text width.
    EXPECT_EQ(w, plain + 25 + fm.horizontalAdvance("Ctrl+O"));

    // The same item measured for the menu bar: bare text width, without side bar, margins or
    // shortcut, though ShortCut is still set.
    styler.MeasureMenuBarItem(open, w, h);
    EXPECT_EQ(w, fm.horizontalAdvance("Open"));
    EXPECT_EQ(h, l.MenuItemHeight);
}

TEST(MenuStyler, GradientBitmapsAreCached)
{
    // True makes the gradient run down the rows; the bar made with false further down runs across
    // the columns.
    TMenuStylerXPBar bar(true);
    const QImage &a = bar.GetBitmap(10, 5, QColor(100, 200, 0), QColor(0, 0, 0));
    // The cache key stands for an image's contents. It is taken as a number before the next
    // GetBitmap call, which may replace the picture behind the reference.
    const qint64 key = a.cacheKey();
    // Rows from start to end, channels by truncating integer steps.
    EXPECT_EQ(at(a, 3, 0), QColor(0, 0, 0));
    // The second colour is the start, the first the end. With 5 rows there are 4 steps, so row 1
    // has 100 * 1 / 4 = 25 and 200 * 1 / 4 = 50, and row 4 reaches the end colour.
    EXPECT_EQ(at(a, 3, 1), QColor(25, 50, 0));
    EXPECT_EQ(at(a, 3, 4), QColor(100, 200, 0));
    EXPECT_EQ(bar.GetBitmap(10, 5, QColor(100, 200, 0), QColor(0, 0, 0)).cacheKey(), key);
    // One step in the blue channel is enough to get a different picture.
    EXPECT_NE(bar.GetBitmap(10, 5, QColor(100, 200, 1), QColor(0, 0, 0)).cacheKey(), key);
    EXPECT_NE(bar.GetBitmap(11, 5, QColor(100, 200, 1), QColor(0, 0, 0)).cacheKey(), key);
    // Columns, and a single stripe is left unpainted (start colour).
    TMenuStylerXPBar side(false);
    // Three columns make two steps, so the middle column has 30 * 1 / 2 = 15.
    EXPECT_EQ(at(side.GetBitmap(3, 2, QColor(30, 30, 30), QColor(0, 0, 0)), 1, 1), QColor(15, 15, 15));
    EXPECT_EQ(at(side.GetBitmap(1, 2, QColor(30, 30, 30), QColor(9, 9, 9)), 0, 1), QColor(9, 9, 9));

    // A quarter of the way from the first colour to the second: 50, 25, and 12.5 that comes out as
    // 12.
    EXPECT_EQ(ColorBlend(QColor(0, 0, 0), QColor(200, 100, 50), 0.25), QColor(50, 25, 12));
}

TEST(MenuStyler, DrawsItemsBySelection)
{
    TMenuStylerXP styler;
    // A reference, not a copy: writing c.Select1 below changes the colour the styler itself draws
    // with.
    TMenuStylerColors &c = styler.Layout()->Colors;
    const int h = styler.Layout()->MenuItemHeight;
    QImage img;
    auto draw = [&](const TMenuItemView &v) { img = drawnItem(styler, v); };
    TMenuItemView item;
    item.Caption = "Item";
    draw(item);
    // The side bar is 20 pixels wide, so columns 0 and 19 are its first and last and show the two
    // ends of its gradient. Column 190 lies far right of the short caption, on plain background.
    EXPECT_EQ(at(img, 0, 5), c.SideBar1);
    EXPECT_EQ(at(img, 19, 5), c.SideBar2);
    EXPECT_EQ(at(img, 190, 5), c.BkColor);
    item.Selected = true;
    draw(item);
    EXPECT_EQ(at(img, 0, 0), c.TextColor); // frame
    // Row 1 is the first row inside the frame and one step into the gradient. The integer division
    // must be written as the styler does it, channel by channel, or the result could be off by
    // one.
    EXPECT_EQ(at(img, 190, 1), QColor(c.Select1.red() + 1 * (c.Select2.red() - c.Select1.red()) / (h - 1),
                                      c.Select1.green() + 1 * (c.Select2.green() - c.Select1.green()) / (h - 1),
                                      c.Select1.blue() + 1 * (c.Select2.blue() - c.Select1.blue()) / (h - 1)));
    // The item is still Selected; being disabled outweighs that, and the background stays plain.
    item.Enabled = false;
    draw(item);
    EXPECT_EQ(at(img, 190, 5), c.BkColor);

    // Changing Select1 rebuilds the selection picture at the next draw.
    item.Enabled = true;
    // Asks with the size and colours the draw used, end colour first, to get the key of the
    // picture now in the cache.
    const qint64 before = styler.SelectionBar().GetBitmap(200, h, c.Select2, c.Select1).cacheKey();
    c.Select1 = QColor(10, 20, 30);
    draw(item);
    EXPECT_NE(styler.SelectionBar().GetBitmap(200, h, c.Select2, c.Select1).cacheKey(), before);
    // The start is now red 10, and row 1 lies one step of h - 1 towards Select2.
    EXPECT_EQ(at(img, 190, 1).red(), 10 + (c.Select2.red() - 10) / (h - 1));

    TMenuItemView sep;
    sep.Separator = true;
    // One row is enough for a separator. Column 22, just right of the side bar, is still
    // background; the line itself has begun by column 30.
    QImage line(100, 1, QImage::Format_RGB32);
    QPainter p(&line);
    styler.DrawItem(sep, p, line.rect());
    p.end();
    EXPECT_EQ(at(line, 22, 0), c.BkColor);
    EXPECT_EQ(at(line, 30, 0), c.Separator);
}

TEST(MenuStyler, CheckImagesAndIcons)
{
    TMenuStylerXP styler;
    TImageList checks(nullptr, 8, 8);
    // Two 8 by 8 pictures side by side: red on the left, blue painted over columns 8 to 15.
    QImage strip(16, 8, QImage::Format_RGB32);
    strip.fill(Qt::red);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            strip.setPixel(x, y, QColor(Qt::blue).rgb());
    // The list cuts the 16 pixel wide strip into two pictures of its own width, index 0 red and
    // index 1 blue.
    checks.Add(strip);
    styler.SetCheckImages(&checks);
    const int h = styler.Layout()->MenuItemHeight;
    QImage img;
    auto draw = [&](const TMenuItemView &v) { img = drawnItem(styler, v); };
    TMenuItemView item;
    item.Caption = "Check";
    item.Checked = true;
    draw(item);
    // The picture is centred in the item's height, so its top row is (h - 8) / 2; two rows further
    // down is surely inside it.
    EXPECT_EQ(at(img, 4, (h - 8) / 2 + 2), QColor(Qt::red));
    item.RadioItem = true;
    draw(item);
    // RadioItem picks the second picture, with Checked still set from before.
    EXPECT_EQ(at(img, 4, (h - 8) / 2 + 2), QColor(Qt::blue));
}

TEST(MenuStyler, LayoutOwnership)
{
    TMenuStylerXP styler;
    TMenuStylerLayout mine;
    mine.SideBarWidth = 7;
    // The styler uses the caller's layout itself and copies nothing. As mine is destroyed before
    // the styler, it has to be taken out again by the null call below.
    styler.SetLayout(&mine);
    EXPECT_EQ(styler.Layout(), &mine);
    styler.SetLayout(nullptr);
    ASSERT_NE(styler.Layout(), &mine);
    // A null layout brings back one with the default width of 20, not the 7 set in mine.
    EXPECT_EQ(styler.Layout()->SideBarWidth, 20);
}

TEST(MenuStyler, StylesMenuBarAndPopups)
{
    auto host = makeHost();
    // The bar belongs to host and goes with it. The Recent menu inside File is there to show that
    // the style reaches nested menus too.
    auto *bar = new QMenuBar(host.get());
    QMenu *file = bar->addMenu("&File");
    file->addAction("&Open")->setShortcut(QKeySequence("Ctrl+O"));
    file->addSeparator();
    QMenu *recent = file->addMenu("&Recent");
    recent->addAction("one.wav");
    bar->addMenu("&Edit")->addAction("Undo");
    bar->setGeometry(0, 0, 400, 30);
    bar->show();

    TMenuStylerXP styler;
    // Called once the menus are complete; one call has to reach the bar, its menus and their
    // submenus.
    styler.StyleMainMenu(bar);
    EXPECT_EQ(bar->style(), styler.Style());
    EXPECT_EQ(file->style(), styler.Style());
    EXPECT_EQ(recent->style(), styler.Style());
    EXPECT_EQ(bar->palette().color(QPalette::Window), styler.Layout()->Colors.BkColorMain);
    // The bar's items take their measured size.
    const QRect fileRect = bar->actionGeometry(file->menuAction());
    EXPECT_EQ(fileRect.height(), styler.Layout()->MenuItemHeight);
    const QImage shotBar = shot(bar);
    EXPECT_EQ(at(shotBar, fileRect.left() + 1, 1), styler.Layout()->Colors.BkColorMain);
    saveArtifact(bar, "MenuStylerXP-bar");

    QMenu popup;
    popup.addAction("Cut")->setShortcut(QKeySequence("Ctrl+X"));
    popup.addAction("Copy");
    popup.addSeparator();
    auto *checked = popup.addAction("Checked");
    checked->setCheckable(true);
    checked->setChecked(true);
    popup.addAction("Disabled")->setEnabled(false);
    styler.StylePopupMenu(&popup);
    // Index 1 is Copy, which gets the highlight in the saved picture; index 2, measured below, is
    // the separator.
    popup.setActiveAction(popup.actions().at(1));
    // Lays the popup out at its styled size without showing it, so the picture and the action's
    // geometry are valid.
    popup.adjustSize();
    saveArtifact(&popup, "MenuStylerXP-popup");
    EXPECT_EQ(popup.actionGeometry(popup.actions().at(2)).height(), styler.Layout()->SeparatorHeight);
}

} // namespace
