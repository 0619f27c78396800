#include "foundation/forms/controls/VclxButton.h"

#include "foundation/forms/controls/ImageList.h"
#include "foundation/forms/controls/VclxButtonUtils.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include "ControlTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ctltest;

namespace {

const QColor kBackground(212, 208, 200);

class VclxButtonTest : public ::testing::Test {
protected:
    void SetUp() override { host = makeHost(kBackground); }
    void TearDown() override { TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour::PendingToggle); }

    TVclxButton *button(int x = 10, int y = 10, int w = 75, int h = 25)
    {
        auto *b = new TVclxButton(host.get());
        b->setGeometry(x, y, w, h);
        b->show();
        return b;
    }

    std::unique_ptr<QWidget> host;
};

// --- painting -----------------------------------------------------------------

TEST_F(VclxButtonTest, FaceBorderAndEdges)
{
    TVclxButton *b = button();
    const int w = 75, h = 25;
    const QImage img = shot(b);
    const QColor border = TVclxButton::DefaultBorderColor;
    // Face: h-4 lines from ColorHi (top) to Color (bottom).
    EXPECT_EQ(at(img, 10, 2), QColor(255, 255, 255));
    EXPECT_EQ(at(img, 10, h - 3), QColor(192, 192, 192));
    EXPECT_EQ(at(img, 10, 12), GradientLineColor(QColor(255, 255, 255), QColor(192, 192, 192), 10, h - 4));
    // Border and its anti-aliased round corners.
    EXPECT_EQ(at(img, 10, 1), border);
    EXPECT_EQ(at(img, 1, 10), border);
    EXPECT_EQ(at(img, w - 2, 10), border);
    EXPECT_EQ(at(img, 3, 1), BlendColor(border, kBackground, 0.8));
    EXPECT_EQ(at(img, 2, 1), BlendColor(border, kBackground, 0.5));
    EXPECT_EQ(at(img, 2, 2), BlendColor(QColor(255, 255, 255), border, 0.5));
    EXPECT_EQ(at(img, w - 3, h - 3), BlendColor(QColor(192, 192, 192), border, 0.5));
    // Corners show the background; outer edges are shaded from it.
    EXPECT_EQ(at(img, 0, 0), kBackground);
    EXPECT_EQ(at(img, w - 1, h - 1), kBackground);
    EXPECT_EQ(at(img, 2, h - 1), kBackground);
    EXPECT_EQ(at(img, 10, 0), BlendColor(kBackground, border, 0.9));
    EXPECT_EQ(at(img, 0, 10), BlendColor(kBackground, border, 0.9));
    EXPECT_EQ(at(img, 10, h - 1), ShadeColor(kBackground, 1.3));
    EXPECT_EQ(at(img, w - 1, 10), ShadeColor(kBackground, 1.3));
    saveArtifact(b, "VclxButton-normal");
}

TEST_F(VclxButtonTest, SquareStyleDrawsRectangleOutline)
{
    TVclxButton *b = button();
    b->SetStyle(bsHover);
    const QImage img = shot(b);
    EXPECT_EQ(at(img, 1, 1), TVclxButton::DefaultBorderColor);
    EXPECT_EQ(at(img, 73, 23), TVclxButton::DefaultBorderColor);
    EXPECT_EQ(at(img, 0, 10), BlendColor(kBackground, TVclxButton::DefaultBorderColor, 0.9));
    EXPECT_EQ(at(img, 10, 24), ShadeColor(kBackground, 1.3));
    saveArtifact(b, "VclxButton-square");
}

TEST_F(VclxButtonTest, PressedDisabledHoverAndFocusLooks)
{
    TVclxButton *b = button();
    b->SetGroupIndex(1);
    b->SetDown(true);
    QImage img = shot(b);
    EXPECT_EQ(at(img, 10, 2), ShadeColor(QColor(192, 192, 192), 0.9));
    EXPECT_EQ(at(img, 10, 22), ShadeColor(QColor(255, 255, 255), 0.9));
    saveArtifact(b, "VclxButton-down");
    b->SetAllowAllUp(true);
    b->SetDown(false);

    // Hover frame two pixels wide, in HoverColor.
    sendEnter(b);
    img = shot(b);
    EXPECT_EQ(at(img, 10, 2), TVclxButton::DefaultHoverColor);
    EXPECT_EQ(at(img, 10, 3), TVclxButton::DefaultHoverColor);
    EXPECT_EQ(at(img, 2, 10), TVclxButton::DefaultHoverColor);
    EXPECT_EQ(at(img, 10, 4), GradientLineColor(QColor(255, 255, 255), QColor(192, 192, 192), 2, 21));
    saveArtifact(b, "VclxButton-hover");
    sendLeave(b);

    // Focus frame in FocusColor; bfNone keeps the button out of focus.
    b->setFocus();
    ASSERT_TRUE(b->hasFocus());
    img = shot(b);
    EXPECT_EQ(at(img, 10, 2), TVclxButton::DefaultFocusColor);
    saveArtifact(b, "VclxButton-focus");
    b->SetFocusStyle(bfNone);
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(b->CanFocus());

    // Disabled: a flat face 1.2 times as bright as the background, no hover frame.
    b->SetFocusStyle(bfDotColor);
    b->setEnabled(false);
    sendEnter(b);
    img = shot(b);
    const QColor flat = ShadeColor(kBackground, 1.2);
    EXPECT_EQ(at(img, 10, 2), flat);
    EXPECT_EQ(at(img, 10, 22), flat);
    EXPECT_EQ(at(img, 10, 1), ShadeColor(kBackground, 0.8));
    EXPECT_EQ(at(img, 10, 0), kBackground);
    saveArtifact(b, "VclxButton-disabled");
}

TEST_F(VclxButtonTest, TinyButtonsPaintWithoutDividingByZero)
{
    for (int h = 0; h <= 6; ++h) {
        SCOPED_TRACE(h);
        TVclxButton *b = button(10, 10, 20, h);
        const QImage img = shot(b);
        if (h == 5) { // one face line: the top colour
            EXPECT_EQ(at(img, 10, 2), QColor(255, 255, 255));
        }
        delete b;
    }
}

// Buttons that look alike share one drawn face, and a button that is
// disabled and enabled again (around every edit) is not drawn anew pixel by
// pixel: each change of what the face is drawn from must still show at once.
TEST_F(VclxButtonTest, EveryChangeOfTheFaceShowsAtOnceAndAChangeBackShowsTheFirstLookAgain)
{
    TVclxButton *b = button(10, 10, 23, 23);
    TVclxButton *twin = button(40, 10, 23, 23);
    const QImage normal = shot(b);
    EXPECT_EQ(shot(twin), normal);

    b->setEnabled(false);
    const QImage disabled = shot(b);
    EXPECT_EQ(at(disabled, 10, 11), ShadeColor(kBackground, 1.2));
    b->setEnabled(true);
    EXPECT_EQ(shot(b), normal);

    // A colour of its own: the twin keeps the common face.
    b->SetColor(QColor(10, 200, 30));
    EXPECT_EQ(at(shot(b), 10, 20), QColor(10, 200, 30));
    EXPECT_EQ(shot(twin), normal);
    b->SetColor(QColor(192, 192, 192));
    EXPECT_EQ(shot(b), normal);

    // Hover frame, focus frame, pressed look, a square outline and a new size.
    sendEnter(b);
    EXPECT_EQ(at(shot(b), 10, 2), TVclxButton::DefaultHoverColor);
    sendLeave(b);
    EXPECT_EQ(shot(b), normal);
    b->setFocus();
    EXPECT_EQ(at(shot(b), 10, 2), TVclxButton::DefaultFocusColor);
    twin->setFocus();
    EXPECT_EQ(shot(b), normal);
    b->SetGroupIndex(1);
    b->SetDown(true);
    EXPECT_EQ(at(shot(b), 10, 2), ShadeColor(QColor(192, 192, 192), 0.9));
    b->SetAllowAllUp(true);
    b->SetDown(false);
    EXPECT_EQ(shot(b), normal);
    b->SetStyle(bsHover);
    EXPECT_EQ(at(shot(b), 1, 1), TVclxButton::DefaultBorderColor);
    b->SetStyle(twin->Style());
    EXPECT_EQ(shot(b), normal);
    b->resize(23, 30);
    EXPECT_EQ(at(shot(b), 10, 27), QColor(192, 192, 192));
    EXPECT_EQ(at(shot(b), 10, 28), TVclxButton::DefaultBorderColor);
}

QImage tiles(const QList<QColor> &colours, int size = 16)
{
    QImage img(size * colours.size(), size, QImage::Format_RGB32);
    for (int i = 0; i < colours.size(); ++i)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                img.setPixel(i * size + x, y, colours[i].rgb());
    return img;
}

TEST_F(VclxButtonTest, GlyphCountFromWidthAndFirstImageOnly)
{
    TVclxButton *b = button();
    struct Case {
        int width;
        int expected;
    };
    for (const Case &c : {Case{64, 4}, Case{48, 3}, Case{40, 3}, Case{16, 1}, Case{96, 4}}) {
        SCOPED_TRACE(c.width);
        b->SetGlyph(QImage(c.width, 16, QImage::Format_RGB32));
        EXPECT_EQ(b->NumGlyphs(), c.expected);
    }
    b->SetNumGlyphs(0);
    EXPECT_EQ(b->NumGlyphs(), 1);
    b->SetNumGlyphs(9);
    EXPECT_EQ(b->NumGlyphs(), 4);

    // Four glyphs, red first; the bottom-left pixel's colour is transparent.
    QImage glyph = tiles({Qt::red, Qt::blue, Qt::blue, Qt::blue});
    glyph.setPixel(0, 15, QColor(Qt::magenta).rgb());
    glyph.setPixel(5, 5, QColor(Qt::magenta).rgb());
    b->SetGlyph(glyph);
    ASSERT_EQ(b->NumGlyphs(), 4);
    const QImage img = shot(b);
    // Glyph alone, centred in (4,4)-(71,21): x = 4 + (67-16+1)/2 = 30, y = 4 + (17-16+1)/2 = 5.
    EXPECT_EQ(at(img, 30, 5), QColor(Qt::red));
    EXPECT_EQ(at(img, 45, 20), QColor(Qt::red));
    EXPECT_NE(at(img, 29, 5), QColor(Qt::red));
    EXPECT_NE(at(img, 46, 5), QColor(Qt::red));
    EXPECT_NE(at(img, 35, 10), QColor(Qt::magenta)); // masked out
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_NE(at(img, x, y), QColor(Qt::blue)) << x << "," << y;
    saveArtifact(b, "VclxButton-glyph");

    b->SetCaption("&Open");
    b->SetLayout(blGlyphTop);
    saveArtifact(b, "VclxButton-glyph-top");
    b->SetLayout(blGlyphLeft);
    saveArtifact(b, "VclxButton-glyph-left");
}

TEST_F(VclxButtonTest, GlyphFromImageList)
{
    TImageList images(nullptr, 16, 16);
    images.AddMasked(tiles({Qt::green, Qt::red}), QColor(Qt::magenta));
    TVclxButton *b = button();
    b->SetImages(&images);
    b->SetImageIndex(1);
    EXPECT_EQ(at(shot(b), 30, 5), QColor(Qt::red));
    b->SetImageIndex(5); // out of range: no glyph
    EXPECT_NE(at(shot(b), 30, 5), QColor(Qt::red));
}

// --- glyph button -------------------------------------------------------------

TEST_F(VclxButtonTest, GlyphButtonChoosesStateImage)
{
    auto *g = new TVclxGlyphButton(host.get());
    g->setGeometry(10, 50, 24, 24);
    g->show();
    auto solid = [](QColor c) {
        QImage img(24, 24, QImage::Format_RGB32);
        img.fill(c);
        return img;
    };
    // Without any bitmap: Color with a darker outline.
    QImage img = shot(g);
    EXPECT_EQ(at(img, 10, 10), QColor(192, 192, 192));
    EXPECT_EQ(at(img, 0, 0), ShadeColor(QColor(192, 192, 192), 0.8));

    g->SetGlyph(solid(Qt::white));
    g->SetStateGlyph(TVclxGlyphButton::gsDown, solid(Qt::red));
    g->SetStateGlyph(TVclxGlyphButton::gsFocus, solid(Qt::green));
    g->SetStateGlyph(TVclxGlyphButton::gsDisabled, solid(Qt::gray));
    EXPECT_EQ(at(shot(g), 12, 12), QColor(Qt::white));
    // No hover bitmap: hovering shows the normal image, or the focus image when focused.
    sendEnter(g);
    EXPECT_EQ(g->CurrentState(), TVclxGlyphButton::gsNormal);
    g->setFocus();
    EXPECT_EQ(g->CurrentState(), TVclxGlyphButton::gsFocus);
    EXPECT_EQ(at(shot(g), 12, 12), QColor(Qt::green));
    g->SetStateGlyph(TVclxGlyphButton::gsHover, solid(Qt::yellow));
    EXPECT_EQ(g->CurrentState(), TVclxGlyphButton::gsHover);
    g->SetGroupIndex(1);
    g->SetDown(true);
    EXPECT_EQ(g->CurrentState(), TVclxGlyphButton::gsDown); // no hover-down, no focus-down
    g->SetStateGlyph(TVclxGlyphButton::gsFocusDown, solid(Qt::cyan));
    EXPECT_EQ(g->CurrentState(), TVclxGlyphButton::gsFocusDown);
    g->SetFocusStyle(TVclxGlyphButtonFocusStyle::bfNone);
    EXPECT_FALSE(g->hasFocus() && g->focusPolicy() != Qt::NoFocus);
    g->setEnabled(false);
    EXPECT_EQ(g->CurrentState(), TVclxGlyphButton::gsDisabled);
    EXPECT_EQ(at(shot(g), 12, 12), QColor(Qt::gray));
}

TEST_F(VclxButtonTest, GlyphButtonTransparentDrawsMasked)
{
    auto *g = new TVclxGlyphButton(host.get());
    g->setGeometry(10, 50, 16, 16);
    g->show();
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(Qt::magenta); // bottom-left colour: transparent
    glyph.setPixel(8, 8, QColor(Qt::blue).rgb());
    g->SetGlyph(glyph);
    EXPECT_EQ(at(shot(g), 2, 2), QColor(Qt::magenta));
    g->SetTransparent(true);
    const QImage img = shot(g);
    EXPECT_NE(at(img, 2, 2), QColor(Qt::magenta));
    EXPECT_EQ(at(img, 8, 8), QColor(Qt::blue));
}

// --- groups and toggling --------------------------------------------------------

TEST_F(VclxButtonTest, DownOnlyInGroups)
{
    TVclxButton *b = button();
    b->SetDown(true);
    EXPECT_FALSE(b->Down());
    int clicks = 0;
    b->OnClick = [&](QObject *) { ++clicks; };
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->Down());
}

TEST_F(VclxButtonTest, GroupToggleRules)
{
    TVclxButton *a = button(10, 10), *b = button(100, 10), *other = button(200, 10);
    for (TVclxButton *x : {a, b})
        x->SetGroupIndex(3);
    other->SetGroupIndex(4);
    other->SetDown(true);

    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->Down());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(other->Down()); // another group is not touched
    // Without AllowAllUp a down button stays down.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->Down());
    // AllowAllUp spreads through the group; the down button then goes up.
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(a->Down());
    EXPECT_FALSE(b->Down());
}

TEST_F(VclxButtonTest, ReleaseOutsideCancelsAndDoubleClickTogglesTwice)
{
    TVclxButton *b = button();
    b->SetGroupIndex(1);
    b->SetAllowAllUp(true);
    int clicks = 0, dbl = 0;
    b->OnClick = [&](QObject *) { ++clicks; };
    b->OnDblClick = [&](QObject *) { ++dbl; };

    press(b, {10, 10});
    release(b, {200, 10});
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(clicks, 0);

    press(b, {10, 10});
    release(b, {10, 10});
    EXPECT_TRUE(b->Down());
    doubleClick(b, {10, 10});
    release(b, {10, 10});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dbl, 1);
    EXPECT_FALSE(b->Down());
}

TEST_F(VclxButtonTest, ToggleAtPressBehaviourSetsDownAtThePress)
{
    TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour::ToggleAtPress);
    TVclxButton *b = button();
    b->SetGroupIndex(1);
    b->SetAllowAllUp(true);
    int clicks = 0;
    b->OnClick = [&](QObject *) { ++clicks; };

    press(b, {10, 10});
    EXPECT_TRUE(b->Down()); // down at once
    sendLeave(b);
    EXPECT_FALSE(b->Down()); // was up at the press: up again while outside
    sendEnter(b);
    EXPECT_TRUE(b->Down());
    release(b, {10, 10});
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(clicks, 1);
    // A button down at the press goes up at the click.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(clicks, 2);
    // Space toggles at the key press.
    b->setFocus();
    QTest::keyPress(b, Qt::Key_Space);
    EXPECT_TRUE(b->Down());
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
}

// --- keyboard, default and cancel ----------------------------------------------

TEST_F(VclxButtonTest, SpaceAndEnterClickOnceAtRelease)
{
    TVclxButton *b = button();
    int clicks = 0;
    b->OnClick = [&](QObject *) { ++clicks; };
    b->setFocus();
    ASSERT_TRUE(b->hasFocus());
    QTest::keyPress(b, Qt::Key_Space);
    QTest::keyPress(b, Qt::Key_Space, Qt::NoModifier, -1); // a second press before the release is ignored
    EXPECT_EQ(clicks, 0);
    const QImage held = shot(b);
    EXPECT_EQ(at(held, 10, 4), GradientLineColor(ShadeColor(QColor(192, 192, 192), 0.9),
                                                 ShadeColor(QColor(255, 255, 255), 0.9), 2, 21))
        << "pressed look while held";
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
    // Focus lost while held: no click.
    QTest::keyPress(b, Qt::Key_Space);
    b->clearFocus();
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
}

TEST_F(VclxButtonTest, EnterClicksDefaultAndEscClicksCancel)
{
    auto *edit = new QLineEdit(host.get());
    edit->setGeometry(10, 100, 100, 20);
    edit->show();
    TVclxButton *ok = button(10, 10), *cancel = button(100, 10), *other = button(200, 10);
    ok->SetDefault(true);
    cancel->SetCancel(true);
    QStringList clicked;
    ok->OnClick = [&](QObject *) { clicked << "ok"; };
    cancel->OnClick = [&](QObject *) { clicked << "cancel"; };
    other->OnClick = [&](QObject *) { clicked << "other"; };

    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_TRUE(ok->ActiveDefault());
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(clicked, QStringList({"ok", "cancel"}));

    // A focused button becomes the active default; Enter clicks it, not the default.
    clicked.clear();
    other->setFocus();
    EXPECT_TRUE(other->ActiveDefault());
    EXPECT_FALSE(ok->ActiveDefault());
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(clicked, QStringList({"other"}));
    // A focused standard button takes the part as well.
    auto *std = new QPushButton("std", host.get());
    std->show();
    std->setFocus();
    EXPECT_FALSE(ok->ActiveDefault());
    edit->setFocus();
    EXPECT_TRUE(ok->ActiveDefault());
    // A spin edit refuses Enter as a character, but the window answers it
    // first: the default button is clicked.
    auto *spin = new TVclxSpinEdit(host.get());
    spin->setGeometry(10, 130, 100, 20);
    spin->show();
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    clicked.clear();
    QTest::keyClick(spin, Qt::Key_Return);
    QTest::keyClick(spin, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicked, QStringList({"ok", "ok"}));
    edit->setFocus();
    // A disabled default button is not clicked.
    clicked.clear();
    ok->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(clicked.isEmpty());
}

TEST_F(VclxButtonTest, ModalResultEndsTheForm)
{
    QDialog dlg(host.get());
    auto *ok = new TVclxButton(&dlg);
    ok->SetModalResult(mrOk);
    auto *plain = new TVclxButton(&dlg);
    plain->move(100, 0);
    int clicks = 0;
    plain->OnClick = [&](QObject *) { ++clicks; };
    QTimer::singleShot(0, &dlg, [&] {
        QTest::mouseClick(plain, Qt::LeftButton); // result none: the form stays
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), mrOk);
    EXPECT_EQ(clicks, 1);
}

// The click sets the form's result before OnClick runs, and the form ends
// only afterwards: OnClick still sees it open and may keep it so by setting
// the result back to none.
TEST_F(VclxButtonTest, OnClickRunsBeforeTheFormEndsAndCanKeepItOpen)
{
    QDialog dlg(host.get());
    auto *ok = new TVclxButton(&dlg);
    ok->SetModalResult(mrOk);
    QList<bool> openAtClick;
    QList<int> resultAtClick;
    ok->OnClick = [&](QObject *) {
        openAtClick << dlg.isVisible();
        resultAtClick << dlg.result();
        if (openAtClick.size() == 1)
            dlg.setResult(mrNone);
    };
    QTimer::singleShot(0, &dlg, [&] {
        QTest::mouseClick(ok, Qt::LeftButton); // kept open by OnClick
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), mrOk);
    EXPECT_EQ(openAtClick, QList<bool>({true, true}));
    EXPECT_EQ(resultAtClick, QList<int>({mrOk, mrOk}));
}

TEST_F(VclxButtonTest, AcceleratorClicks)
{
    TVclxButton *b = button();
    b->SetCaption("&Open");
    b->SetGroupIndex(2);
    int clicks = 0;
    b->OnClick = [&](QObject *) { ++clicks; };
    QTest::keyClick(host.get(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->Down());
    b->SetCaption("Plain");
    QTest::keyClick(host.get(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}

} // namespace
