/*
 * Sets up a sub-editor over a generated store and plays the mouse to it. Open builds and shows it,
 * Start then takes the startup timer's place, and Click and Drag act in the left pane.
 */
#include "SubEditorFixture.h"

#include "editor/forms/views/WavPaintBox.h"

#include <QTest>

#include <cmath>

void SubEditorTest::Open(int64_t Frames, const signalstore::TGenerator &Generator, int Width, int Height)
{
    Store = signalstore::MakeStore(Frames, Generator);
    Sub = std::make_unique<TWavSubEditor>();
    Sub->resize(Width, Height);
    Sub->SetWav(Store.get());
    Sub->SetStereo(true);
    Sub->SetFrequency(44100);
    Sub->SetNumSamples(int32_t(Frames));
    Sub->show();
}

void SubEditorTest::Start()
{
    Sub->StartupTimerTimer();
    viewtest::Pump();
}

int32_t SubEditorTest::FrameAt(int X) const
{
    const double w = Sub->LPaintBox->width();
    const int32_t start = Sub->GetViewStart(), stop = Sub->GetViewStop();
    // Both ends of the view count: frames 0 to 999 are 1000 frames, so pixel 250 of 500 gives
    // frame 500.
    return start + int32_t(std::nearbyint(X / w * (stop - start + 1)));
}

void SubEditorTest::Click(int X, Qt::KeyboardModifiers Modifiers)
{
    QTest::mouseClick(Sub->LPaintBox, Qt::LeftButton, Modifiers, QPoint(X, 20));
}

void SubEditorTest::Drag(int FromX, int ToX)
{
    QTest::mousePress(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(FromX, 20));
    const int step = FromX < ToX ? 7 : -7;
    for (int x = FromX + step; (step > 0 ? x < ToX : x > ToX); x += step)
        QTest::mouseMove(Sub->LPaintBox, QPoint(x, 20));
    // The steps of 7 stop short of ToX; this last move lands on it.
    QTest::mouseMove(Sub->LPaintBox, QPoint(ToX, 20));
    QTest::mouseRelease(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(ToX, 20));
}

void SubEditorTest::TearDown()
{
    // The editor goes first, as it was given a plain pointer to the store.
    Sub.reset();
    Store.reset();
}
