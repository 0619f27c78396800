// The real program under a window manager, restarted as a user restarts it:
// a take in its editor, the editor made as large as the document area
// (Window > Tile horizontally), then the oscilloscope docked below it,
// the main window dragged elsewhere by its title bar, File > Exit. Started
// again, the main window stands where it was left, and the restored editor
// lies inside the document area above the dock: both channels' waveforms
// show whole.
#include "ProgramJourney.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

using namespace mainformtest;

std::string Text(const QRect &R)
{
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
}

bool IsRed(QRgb C) { return qRed(C) > 200 && qGreen(C) < 70 && qBlue(C) < 70; }
bool IsGreen(QRgb C) { return qGreen(C) > 150 && qRed(C) < 70 && qBlue(C) < 70; }

// The rows of Picture in which a channel's waveform colour fills at least a
// third of the width, and the rightmost column of that colour.
struct TBand {
    int Rows = 0;
    int Top = -1, Bottom = -1;
    int Right = -1;
};

TBand Band(const QImage &Picture, bool (*Colour)(QRgb))
{
    TBand band;
    for (int y = 0; y < Picture.height(); ++y) {
        int n = 0;
        for (int x = 0; x < Picture.width(); ++x)
            if (Colour(Picture.pixel(x, y))) {
                ++n;
                band.Right = std::max(band.Right, x);
            }
        if (n >= Picture.width() / 3) {
            ++band.Rows;
            if (band.Top < 0)
                band.Top = y;
            band.Bottom = y;
        }
    }
    return band;
}

class RestartRestore : public ProgramJourney {
protected:
    void SetUp() override
    {
        ProgramJourney::SetUp();
        Prefix = QStringLiteral("restart-restore");
    }

    // The main window's picture once it holds still with both bands drawn.
    QImage settled(WindowId Main)
    {
        QElapsedTimer timer;
        timer.start();
        QImage last;
        while (timer.elapsed() < 60000) {
            const QImage now = x.Grab(Main);
            if (!now.isNull() && now == last && Band(now, IsRed).Rows > 0)
                return now;
            last = now;
            QThread::msleep(300);
        }
        return last;
    }
    // Keys typed into Main, then its picture once it has changed and holds
    // still: what they did is on the screen, however long a busy machine
    // takes over it.
    void keysShown(WindowId Main, const QStringList &Keys)
    {
        const QImage before = x.Grab(Main);
        ASSERT_TRUE(x.Key(Main, Keys));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 120000 && x.Grab(Main) == before)
            QThread::msleep(100);
        ASSERT_NE(x.Grab(Main), before) << "nothing changed on the screen";
        x.WaitUntilDrawn(Main);
    }
};

TEST_F(RestartRestore, TheWindowStandsWhereItWasLeftAndTheEditorFitsTheDocumentArea)
{
    writeSetUpIni();
    const QString take = makeTake(QStringLiteral("take.wav"), 3);
    start({QStringLiteral("-E"), take});
    WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    keysShown(main, {"alt+w", "h"}); // the editor fills the document area
    keysShown(main, {"alt+v", "o"}); // then the oscilloscope docks below it
    if (HasFatalFailure())
        return;

    // Dragged by its title bar.
    const QRect before = x.WindowGeometry(main);
    const QRect left = dragByTitleBar(main, QPoint(-90, 70));
    ASSERT_NE(left.topLeft(), before.topLeft()) << "the drag did not move the window";
    shot(main, QStringLiteral("1-left"));
    ASSERT_TRUE(x.Key(main, {"alt+f", "x"}));
    ASSERT_TRUE(ended(120000)) << said();

    start({});
    main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && x.WindowGeometry(main) != left)
        QThread::msleep(100);
    EXPECT_EQ(Text(x.WindowGeometry(main)), Text(left)) << "the main window is not where it was left";

    const QImage picture = settled(main);
    picture.save(klstest::artifactsFolder() + Prefix + QStringLiteral("-2-restored.png"));
    const TBand l = Band(picture, IsRed), r = Band(picture, IsGreen);
    ASSERT_GT(l.Rows, 10) << "the left channel's waveform shows";
    EXPECT_GE(r.Rows, l.Rows - 2) << "the right channel's waveform is cut off below";
    EXPECT_GT(r.Top, l.Bottom) << "left above right";
    // The waveforms end inside the window, with the editor's frame right of them.
    EXPECT_LT(l.Right, picture.width() - 4);
    EXPECT_LT(r.Right, picture.width() - 4);
    EXPECT_TRUE(x.Key(main, {"alt+f", "x"}));
    EXPECT_TRUE(ended(120000)) << said();
}

// Left where the first start put it, the window comes back there, its
// title bar on the screen.
TEST_F(RestartRestore, AnUnmovedWindowComesBackWhereItStood)
{
    writeSetUpIni();
    start({});
    WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    // Where the manager has put it for good.
    settledFrame(main);
    const QRect first = x.WindowGeometry(main);
    shot(main, QStringLiteral("unmoved-1"));
    ASSERT_TRUE(x.Key(main, {"alt+f", "x"}));
    ASSERT_TRUE(ended(120000)) << said();

    start({});
    main = waitForMainWindow();
    ASSERT_NE(main, 0u);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && x.WindowGeometry(main) != first)
        QThread::msleep(100);
    shot(0, QStringLiteral("unmoved-2"));
    EXPECT_EQ(Text(x.WindowGeometry(main)), Text(first)) << "the main window moved between the starts";
    EXPECT_GE(x.WindowGeometry(main).top(), 10) << "its title bar is above the screen";
}

} // namespace
