/*
 * Checks the editor's colours from the ini text to the painted preview. The first tests cover
 * reading, the two schemes, writing, colour arithmetic and handing the colours to the peaks
 * manager with its pane boxes. The rest drive the set-up dialog, which works on a copy:
 * WorkingColors holds what the panels and bars show, and Colors, filled before the dialog is
 * shown, takes it over on OK or Apply. The solid cursor is the exception and goes to Colors when
 * ticked. Tests that write colours or show the dialog hold a UserFolder, so the program ini starts
 * empty.
 */
#include "editor/forms/views/WavEditorColorSetup.h"
#include "editor/forms/views/WavEditorColors.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"

#include "ViewTestSupport.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/IniFile.h"
#include "support/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using viewtest::Pump;

namespace {

// Puts the text into a temporary ini and reads it with Scheme as the fallback, so a key that is
// missing or unreadable shows up as that scheme's colour. Empty text gives the whole scheme.
TWavEditorColors ReadFrom(const QString &IniText, int Scheme)
{
    klstest::TempFolder folder;
    const QString file = folder.file("colors.ini");
    klstest::writeAll(file, IniText.toUtf8());
    TIniFile ini(file);
    TWavEditorColors colors;
    ReadEditorColors(ini, colors, Scheme);
    return colors;
}

TEST(WavEditorColors, ReadingKeepsWhatIsReadableAndClampsTheCursor)
{
    const TWavEditorColors c = ReadFrom(QStringLiteral("[EditorColors]\n"
                                                       "LeftFillColorRGB=FF\n"
                                                       "RightFillColorRGB=xyz\n"
                                                       "LeftBkColorRGB=00FF0000\n"
                                                       "RightBkColorRGB=100000000\n"
                                                       "SelectionColorRGB=0x00FF00\n"
                                                       "TrackEvenColorRGB=0000ff00\n"
                                                       "CursorWidth=80\n"
                                                       "CursorContrast=-5\n"
                                                       "CursorSolid=1\n"),
                                       ecsBlack);
    const TWavEditorColors black = DefaultEditorColors(ecsBlack);
    EXPECT_EQ(c.LeftFillColor, QColor(255, 0, 0));    // red sits in the lowest byte
    EXPECT_EQ(c.RightFillColor, black.RightFillColor); // unreadable: the scheme's default
    // 00FF0000 has its FF in the third byte from the right, which is blue.
    EXPECT_EQ(c.LeftBkColor, QColor(0, 0, 255));
    EXPECT_EQ(c.RightBkColor, black.RightBkColor);     // more than 32 bits
    // With 0x in front the value is not taken as hex digits, and the scheme's colour stays instead
    // of green.
    EXPECT_EQ(c.SelectionColor, black.SelectionColor);
    EXPECT_EQ(c.TrackEvenColor, QColor(0, 255, 0));
    EXPECT_EQ(c.LeftFrameColor, black.LeftFrameColor); // missing
    // The width is held to at most 50 and the contrast to 0 to 100, so 80 becomes 50, -5 becomes 0
    // and 150 further down becomes 100.
    EXPECT_EQ(c.CursorWidth, 50);
    EXPECT_EQ(c.CursorContrast, 0);
    EXPECT_TRUE(c.CursorSolid);
    EXPECT_EQ(ReadFrom(QStringLiteral("[EditorColors]\nCursorContrast=150\n"), ecsWhite).CursorContrast, 100);
    EXPECT_EQ(ReadFrom(QString(), ecsWhite), DefaultEditorColors(ecsWhite));
}

TEST(WavEditorColors, TheTwoSchemes)
{
    const TWavEditorColors w = DefaultEditorColors(ecsWhite), b = DefaultEditorColors(ecsBlack);
    EXPECT_EQ(w.LeftFillColor, QColor(255, 0, 0));
    EXPECT_EQ(w.RightFillColor, QColor(0, 191, 0));
    EXPECT_EQ(w.LeftFrameColor, QColor(128, 0, 0));
    EXPECT_EQ(w.RightFrameColor, QColor(0, 100, 0));
    EXPECT_EQ(b.LeftFillColor, QColor(128, 0, 0));
    EXPECT_EQ(b.RightFillColor, QColor(0, 128, 0));
    EXPECT_EQ(b.LeftFrameColor, QColor(255, 0, 0));
    EXPECT_EQ(b.RightFrameColor, QColor(0, 255, 0));
    EXPECT_EQ(b.LeftBkColor, QColor(0, 0, 0));
    // The rest is the same in both, and the white scheme is a fresh paint data's.
    TWavEditorColors rest = b;
    // With the six fields that may differ copied over, comparing the whole struct finds any
    // further field in which the schemes part.
    rest.LeftFillColor = w.LeftFillColor;
    rest.RightFillColor = w.RightFillColor;
    rest.LeftFrameColor = w.LeftFrameColor;
    rest.RightFrameColor = w.RightFrameColor;
    rest.LeftBkColor = w.LeftBkColor;
    rest.RightBkColor = w.RightBkColor;
    EXPECT_EQ(rest, w);
    TWavTmpPeaksPaintData fresh;
    EXPECT_EQ(fresh.WaveFillColor[1], w.RightFillColor);
    EXPECT_EQ(fresh.TrackColorA, w.TrackEvenColor);
    EXPECT_EQ(fresh.TrackColorB, w.TrackOddColor);
    EXPECT_EQ(fresh.TrackLabelColor, w.TrackLabelColor);
}

TEST(WavEditorColors, WrittenToTheProgramIniAndReadBack)
{
    // Must come before WriteEditorColors, which writes to the program ini; the folder makes that a
    // fresh one for the test.
    viewtest::UserFolder user;
    TWavEditorColors c = DefaultEditorColors(ecsBlack);
    c.SelectionColor = QColor(1, 2, 3);
    c.CursorWidth = 33;
    c.CursorSolid = true;
    WriteEditorColors(c);
    const QString text = QString::fromUtf8(klstest::readAll(CfgIniFileName()));
    EXPECT_TRUE(text.contains(QStringLiteral("[EditorColors]")));
    EXPECT_TRUE(text.contains(QStringLiteral("LeftFrameColorRGB=000000FF")));
    // Blue, green, red from the left: 3, 2, 1 become 03 02 01 after a zero byte.
    EXPECT_TRUE(text.contains(QStringLiteral("SelectionColorRGB=00030201")));
    EXPECT_TRUE(text.contains(QStringLiteral("CursorWidth=33")));
    TWavEditorColors back;
    ReadEditorColors(back);
    EXPECT_EQ(back, c);
}

TEST(WavEditorColors, ColourArithmetic)
{
    // The pairs sit at the limits: red 201 or green 151 is enough for black text, while red 200
    // with green 150 still gets white, however strong the blue.
    struct {
        QColor in;
        QColor label;
    } labels[] = {{QColor(201, 0, 0), Qt::black}, {QColor(200, 150, 255), Qt::white},
                  {QColor(0, 151, 0), Qt::black}, {QColor(255, 255, 192), Qt::black},
                  {QColor(0, 0, 255), Qt::white}};
    for (const auto &l : labels)
        EXPECT_EQ(GetLabelTextColor(l.in), l.label) << l.in.name().toStdString();

    float h, s, v;
    ColorToHSV(QColor(0, 0, 255), h, s, v);
    // Hue is a fraction of the full circle: blue lies at 240 of 360 degrees.
    EXPECT_FLOAT_EQ(h, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    ColorToHSV(QColor(255, 0, 128), h, s, v); // magenta side: negative hue wraps
    // Red is the largest, so the hue is (0 - 128) / 255 / 6 = -0.0837, and adding 1 gives 0.9163.
    EXPECT_NEAR(h, 1.0 - 128.0 / 255.0 / 6.0, 1e-6);
    int r, g, b;
    HSVToRGB(0.5f, 1.0f, 1.0f, r, g, b);
    EXPECT_EQ(QColor(r, g, b), QColor(0, 255, 255));
    HSVToRGB(0.0f, 0.0f, 0.5f, r, g, b);
    EXPECT_EQ(QColor(r, g, b), QColor(128, 128, 128)); // 127.5 rounds to even
    EXPECT_EQ(ScaleColorBrightness(QColor(100, 50, 0), 2.0), QColor(200, 100, 0));
}

TEST(WavEditorColors, ApplyingBindsThePaneBoxesAndDerivesTheGrid)
{
    TWavTmpPeaksMan man;
    TWavPaintBox left, right, leftAxis, time;
    left.resize(300, 80);
    right.resize(300, 80);
    leftAxis.resize(40, 80);
    // The scale and ruler colours come from the boxes themselves and not from TWavEditorColors, so
    // they are set before applying.
    leftAxis.SetColor(QColor(10, 20, 30));
    leftAxis.SetFontColor(QColor(200, 210, 220));
    time.resize(300, 24);
    time.SetColor(QColor(1, 1, 1));
    time.SetFontColor(QColor(2, 2, 2));
    TWavEditorColors c = DefaultEditorColors(ecsWhite);
    c.RightBkColor = QColor(100, 100, 100); // a middle grey: its grid is lighter
    c.TrackLabelColor = QColor(0, 0, 128);
    c.CursorWidth = 4;
    c.CursorContrast = 60;
    c.CursorSolid = true;
    // A null box is allowed and leaves its canvas null, as the right axis does here.
    ApplyEditorColors(c, &man, &left, &right, &leftAxis, nullptr, &time);
    // A reference and not a copy, so the checks after the second ApplyEditorColors see the new
    // values.
    const TWavTmpPeaksPaintData &d = *man.PaintData();
    EXPECT_EQ(d.Canvas[0], &left);
    EXPECT_EQ(d.Rect[1], QRect(0, 0, 300, 80));
    EXPECT_EQ(d.ScaleCanvas[1], nullptr);
    EXPECT_EQ(d.ScaleBackColor[0], QColor(10, 20, 30));
    EXPECT_EQ(d.ScaleFontColor[0], QColor(200, 210, 220));
    EXPECT_EQ(d.RulerBackColor, QColor(1, 1, 1));
    EXPECT_EQ(d.RulerPenColor, QColor(2, 2, 2));
    EXPECT_EQ(d.RulerFontColor, QColor(2, 2, 2));
    EXPECT_EQ(d.BackColor[1], QColor(100, 100, 100));
    EXPECT_EQ(d.GridColor[0], QColor(128, 128, 128)); // white: halved
    EXPECT_EQ(d.GridColor[1], QColor(150, 150, 150)); // V 0.39: half as bright again
    EXPECT_EQ(d.ScaleGridColor[1], QColor(150, 150, 150));
    EXPECT_EQ(d.TrackLineColor, QColor(255, 255, 255)); // readable on dark blue
    EXPECT_EQ(man.CursorFrameSize(), 4);
    // Contrast is a percentage in the colours and a fraction in the manager: 60 becomes 0.6.
    EXPECT_FLOAT_EQ(man.CursorContrast(), 0.6f);
    EXPECT_EQ(man.CursorDrawMode(), cdmSolid);
    // Applying again without the left box and the ruler must clear the pointers set by the first
    // call, or the manager would still hold boxes it was no longer given.
    ApplyEditorColors(DefaultEditorColors(ecsBlack), &man, nullptr, &right, nullptr, nullptr, nullptr);
    EXPECT_EQ(d.Canvas[0], nullptr);
    EXPECT_EQ(d.RulerCanvas, nullptr);
    EXPECT_EQ(d.GridColor[1], QColor(75, 75, 75));
}

// ---- the dialog --------------------------------------------------------------------

class WavEditorColorSetup : public ::testing::Test {
protected:
    int CountColor(const QImage &Image, const QColor &Color)
    {
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                n += Image.pixelColor(x, y) == Color;
        return n;
    }

    viewtest::UserFolder User;
};

TEST_F(WavEditorColorSetup, ShowsTheSchemeAndItsPreview)
{
    TWavEditorColorSetup dlg;
    TWavEditorColors c = DefaultEditorColors(ecsWhite);
    c.LeftBkColor = QColor(0, 0, 0); // black left, white right: "White"
    c.CursorWidth = 30;
    c.CursorContrast = 40;
    dlg.Colors = c;
    dlg.show();
    Pump();
    EXPECT_EQ(dlg.cbxSchema->currentIndex(), 0);
    EXPECT_EQ(dlg.LBkPanel->Color(), QColor(0, 0, 0));
    // 30 is within the ini's limit of 50 but beyond the bar's 20, so the bar holds it at its end.
    EXPECT_EQ(dlg.CursorWidthTrackBar->Pos(), 20); // the bar ends there
    EXPECT_EQ(dlg.CursorWidthLabel->text(), QStringLiteral("41"));
    EXPECT_EQ(dlg.CursorContrastLabel->text(), QStringLiteral("40%"));
    EXPECT_FALSE(dlg.BtnApply->isVisible()); // no one to apply to
    // The preview: both channels with fill, tracks and selection.
    const QImage &left = dlg.LPreviewPaintBox->Picture();
    ASSERT_EQ(left.size(), dlg.LPreviewPaintBox->size());
    EXPECT_GT(CountColor(left, c.LeftFillColor), 500);
    EXPECT_GT(CountColor(left, c.SelectionColor), 100);
    EXPECT_GT(CountColor(left, c.TrackOddColor), 100);
    EXPECT_GT(CountColor(dlg.RPreviewPaintBox->Picture(), c.RightFillColor), 500);
    dlg.grab().save(klstest::artifactsFolder() + QStringLiteral("editor-colour-dialog.png"));
    dlg.hide();

    c.RightBkColor = QColor(0, 0, 0);
    // Showing the dialog again reads Colors anew. The scheme box goes by the right pane's
    // background: black there makes it "Black", while a black left one above did not.
    dlg.Colors = c;
    dlg.show();
    EXPECT_EQ(dlg.cbxSchema->currentIndex(), 1);
}

TEST_F(WavEditorColorSetup, PickingAColourShowsItAtOnce)
{
    klstest::ScriptedDialogs dialogs;
    TWavEditorColorSetup dlg;
    dlg.Colors = DefaultEditorColors(ecsWhite);
    dlg.show();
    Pump();
    // The answer must be waiting before the click, as the colour choice opens and closes within
    // it. Here red is the highest byte, the reverse of the ini's order.
    dialogs.answerColor(0x123456);
    QTest::mouseClick(dlg.LPanel, Qt::LeftButton);
    Pump();
    EXPECT_EQ(dlg.LPanel->Color(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(dlg.WorkingColors().LeftFillColor, QColor(0x12, 0x34, 0x56));
    EXPECT_GT(CountColor(dlg.LPreviewPaintBox->Picture(), QColor(0x12, 0x34, 0x56)), 500);
    EXPECT_EQ(dlg.Colors.LeftFillColor, QColor(255, 0, 0)); // not committed yet
    // A cancelled choice changes nothing.
    dialogs.answerColor(std::nullopt);
    QTest::mouseClick(dlg.LPanel, Qt::LeftButton);
    EXPECT_EQ(dlg.LPanel->Color(), QColor(0x12, 0x34, 0x56));
}

TEST_F(WavEditorColorSetup, SchemeBoxAndDefaultResetEverything)
{
    TWavEditorColorSetup dlg;
    dlg.Colors = DefaultEditorColors(ecsWhite);
    dlg.show();
    // Moved off its default, so the comparison after the scheme change shows that the cursor
    // settings are reset too.
    dlg.CursorContrastTrackBar->SetPos(70);
    QTest::keyClick(dlg.cbxSchema, Qt::Key_Down); // the user picks "Black"
    EXPECT_EQ(dlg.WorkingColors(), DefaultEditorColors(ecsBlack));
    EXPECT_EQ(dlg.RLoPanel->Color(), QColor(0, 255, 0));
    dlg.CursorWidthTrackBar->SetPos(3);
    QTest::mouseClick(dlg.BtnDefault, Qt::LeftButton);
    // Default goes back to "White" from "Black" instead of to the current scheme's own values.
    EXPECT_EQ(dlg.cbxSchema->currentIndex(), 0);
    EXPECT_EQ(dlg.WorkingColors(), DefaultEditorColors(ecsWhite));
}

TEST_F(WavEditorColorSetup, OkApplyAndCancel)
{
    struct Case {
        const char *what;
        std::function<void(TWavEditorColorSetup &)> close;
        int result;
        bool committed;
    } cases[] = {
        {"ok", [](TWavEditorColorSetup &d) { QTest::mouseClick(d.BtnOk, Qt::LeftButton); }, mrOk, true},
        {"cancel", [](TWavEditorColorSetup &d) { QTest::mouseClick(d.BtnCancel, Qt::LeftButton); }, mrCancel, false},
        {"escape", [](TWavEditorColorSetup &d) { QTest::keyClick(d.CursorWidthTrackBar, Qt::Key_Escape); },
         mrCancel, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TWavEditorColorSetup dlg;
        dlg.Colors = DefaultEditorColors(ecsWhite);
        // exec() blocks, so the actions are queued beforehand and run in its event loop, once the
        // dialog is up.
        QTimer::singleShot(0, &dlg, [&] {
            dlg.CursorContrastTrackBar->SetPos(80);
            c.close(dlg);
        });
        EXPECT_EQ(dlg.exec(), c.result);
        // 25 is the contrast the white scheme starts with, so it stays when the dialog is
        // cancelled.
        EXPECT_EQ(dlg.Colors.CursorContrast, c.committed ? 80 : 25);
    }

    // Apply commits and tells the opener, and the dialog stays open.
    TWavEditorColorSetup dlg;
    dlg.Colors = DefaultEditorColors(ecsWhite);
    int applied = -1;
    // Reads Colors and not WorkingColors: 55 here proves that the commit comes before the call.
    // The button shows because the handler is set before show().
    dlg.OnApply = [&](QObject *) { applied = dlg.Colors.CursorContrast; };
    dlg.show();
    EXPECT_TRUE(dlg.BtnApply->isVisible());
    dlg.CursorContrastTrackBar->SetPos(55);
    QTest::mouseClick(dlg.BtnApply, Qt::LeftButton);
    EXPECT_EQ(applied, 55);
    EXPECT_TRUE(dlg.isVisible());
    // The solid cursor is committed as soon as it is ticked.
    dlg.cbSolidCursor->setChecked(true);
    EXPECT_TRUE(dlg.Colors.CursorSolid);
    EXPECT_EQ(dlg.PreviewManager()->CursorDrawMode(), cdmSolid);
}

} // namespace
