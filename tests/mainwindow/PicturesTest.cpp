// Pictures of the main window for people to look at (not compared): empty,
// and with a document playing.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"

#include <QDir>
#include <QPixmap>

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
    ASSERT_TRUE(form->Output->Start());
    form->PlayProcTimerTimer();
    play(37250);
    form->UpdatePlayPosition();
    settle();
    EXPECT_TRUE(form->grab().save(dir + "mainwindow-playing.png"));
}

} // namespace
