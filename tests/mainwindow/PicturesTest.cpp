// Pictures of the main window for people to look at: empty, with a document
// playing, and with a recording in its editor (whose waveform is measured).
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavSubEditor.h"

#include <QDir>
#include <QPixmap>
#include <QTest>

#include <vector>

namespace {

using namespace mainformtest;

using Pictures = MainFormTest;

TEST_F(Pictures, MainWindowEmptyAndPlaying)
{
    const QString dir = klstest::artifactsFolder();
    start();
    form->resize(900, 560);
    settle();
    EXPECT_TRUE(form->grab().save(dir + "mainwindow-empty.png"));

    form.reset();
    const QString take = file("Side A - Take 1.wav");
    ASSERT_TRUE(SoxWav(take, {"95", "sine", "440"}));
    start({take});
    form->resize(900, 560);
    holdTimers();
    ASSERT_TRUE(form->Session->Playing());
    form->PlayProcTimerTimer();
    play(37250);
    form->UpdatePlayPosition();
    settle();
    EXPECT_TRUE(form->grab().save(dir + "mainwindow-playing.png"));
}

// Columns of Image holding at least one pixel of Colour.
std::vector<bool> ColumnsWith(const QImage &Image, QRgb Colour)
{
    std::vector<bool> found(size_t(Image.width()), false);
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF))
                found[size_t(x)] = true;
    return found;
}

TEST_F(Pictures, AnOpenedRecordingIsDrawnInItsEditor)
{
    // Two seconds of tone, then two of silence: the wave fills the left half
    // of the pane and nothing of the right.
    const QString take = file("take.wav");
    ASSERT_TRUE(SoxWav(take, {"2", "sine", "440", "pad", "0", "2"}));
    start({"-E", take});
    form->resize(900, 620);
    TWavEditor *editor = form->Editors[0];
    ASSERT_NE(editor, nullptr);
    editor->Frame()->resize(880, 440);
    // The view draws from its first start tick on, a real timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->SubEditor->Started(); }, 5000));
    settle();
    // The idle steps until the peaks are complete, and the one after the
    // repaint interval that draws them.
    for (int i = 0; i < 1000 && !editor->ProcessPeaks(); ++i) {
    }
    QTest::qWait(600);
    editor->ProcessPeaks();
    settle();
    EXPECT_TRUE(form->grab().save(klstest::artifactsFolder() + "mainwindow-editor.png"));

    const QImage pane = editor->SubEditor->LPaintBox->grab().toImage();
    ASSERT_GT(pane.width(), 100);
    const std::vector<bool> wave = ColumnsWith(pane, editor->SubEditor->Colors().LeftFillColor.rgb());
    const int half = pane.width() / 2;
    int filled = 0, beyond = 0;
    for (int x = 0; x < pane.width(); ++x) {
        if (x < half - 2)
            filled += wave[size_t(x)];
        else if (x > half + 2)
            beyond += wave[size_t(x)];
    }
    EXPECT_GE(filled, half - 10) << "the tone's columns are drawn (the cursor and grid may cover a few)";
    EXPECT_EQ(beyond, 0) << "the silence is not";
}

} // namespace
