/*
 * Checks the progress window: its layout, the percentage in the application title, how often its
 * gauge repaints, where it is placed, its start-up steps and its Cancel button. The fixture makes
 * a new form for each test, beside a provider that plays the main window and answers with the
 * rectangle to use. Several tests call the timer handlers directly, so that steps otherwise spread
 * over time run at once and in a known order.
 */
#include "foundation/forms/ui/KlsProgressBar.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/Handman.h"
#include "foundation/forms/controls/VclxButton.h"

#include "ControlTestSupport.h"
#include "ProgressRectTestProvider.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ctltest;

namespace {

// A progress window whose program is or is not in the foreground.
class TestProgressForm : public TProgressBarForm {
public:
    bool IsAppForeground() const override { return Foreground; }
    // Set by the tests; while it is false, WindowPosTimerTimer leaves the window where it is.
    bool Foreground = true;
};

class KlsProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        form = std::make_unique<TestProgressForm>();
    }
    void TearDown() override
    {
        // The form goes before the configuration is reset, the reverse of the order in SetUp.
        form.reset();
        InitKlsCfg();
    }
    void showForm()
    {
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get());
    }

    TProgressRectTestProvider provider;
    std::unique_ptr<TestProgressForm> form;
};

TEST_F(KlsProgressBarTest, CreatedLocalisedAndShrunkToTheGauge)
{
    EXPECT_EQ(form->size(), QSize(592, 34));
    EXPECT_EQ(form->BtnCancel->Caption(), "Abbrechen"); // language 0 until the configuration is read
    // The gauge comes out 427 wide: 590 less 72, 84, 3 and 4.
    EXPECT_EQ(form->Gauge->geometry(), QRect(3, 16, 590 - 72 - 84 - 3 - 4, 13));
    form->SetCaption("Filtering");
    EXPECT_EQ(form->Caption(), "Filtering");
    EXPECT_EQ(form->CaptionLabel->pos(), QPoint(3, 1));
}

TEST_F(KlsProgressBarTest, ProgressInTheApplicationTitle)
{
    form->SetProgress(42);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Klarisonic\n42%");
    form->SetProgress(50);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Klarisonic\n50%");
    // A marker: if the repeated 50 wrote the title again, this text would be gone.
    QGuiApplication::setApplicationDisplayName("someone else");
    form->SetProgress(50); // unchanged: the title is not touched
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "someone else");
    // At 100 the percentage leaves the title. Destroying the form at 42, further down, must clear
    // it as well.
    form->SetProgress(100);
    EXPECT_EQ(form->Progress(), 100);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Klarisonic");
    const QImage full = shot(form->Gauge);
    // Sampled one pixel inside each end, to show that the fill spans the gauge.
    EXPECT_EQ(at(full, 1, 1), QColor(0, 0, 255));
    EXPECT_EQ(at(full, full.width() - 2, 1), QColor(0, 0, 255));
    form->SetProgress(42);
    form.reset();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Klarisonic");
}

// The paints of the gauge, with the value each showed.
class TGaugePaints : public QObject {
public:
    // Runs before the gauge handles the event; returning false lets the paint go on. The cast
    // relies on the filter being installed on a TGauge only.
    bool eventFilter(QObject *Object, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint)
            Shown.push_back(static_cast<TGauge *>(Object)->Progress());
        return false;
    }
    std::vector<int> Shown;
};

// An operation sets the progress and lets the windows repaint at every
// block, hundreds of times in a few milliseconds: the bar is painted (and on
// X sent to the server) at a frame rate, and the last value always shows.
TEST_F(KlsProgressBarTest, TheGaugeFollowsAFastOperationAtAFrameRateAndShowsItsLastValue)
{
    showForm();
    auto *gauge = form->findChild<TGauge *>(QStringLiteral("Gauge"));
    ASSERT_NE(gauge, nullptr);
    TGaugePaints paints;
    gauge->installEventFilter(&paints);
    QElapsedTimer took;
    took.start();
    for (int percent = 1; percent <= 100; ++percent) {
        form->SetProgress(percent);
        QCoreApplication::processEvents();
    }
    const qint64 ms = took.elapsed();
    // Allows one paint for every 20 ms and two more: a loop of 60 ms may paint 60 / 20 + 2 = 5
    // times, although it sets 100 values.
    EXPECT_LE(qint64(paints.Shown.size()), ms / 20 + 2) << "in " << ms << " ms";
    // The paint for the last value may still be due when the loop ends, so the event loop gets up
    // to ten seconds to deliver it.
    QTRY_VERIFY_WITH_TIMEOUT(!paints.Shown.empty() && paints.Shown.back() == 100, 10000);

    // A value set long after the last one shows at once.
    QTest::qWait(30);
    // Only paints from here on count. The 30 ms just waited are longer than the 20 ms reckoned
    // above, so one round of events must be enough to show 40.
    paints.Shown.clear();
    form->SetProgress(40);
    QCoreApplication::processEvents();
    ASSERT_FALSE(paints.Shown.empty());
    EXPECT_EQ(paints.Shown.back(), 40);
    gauge->removeEventFilter(&paints);
}

TEST_F(KlsProgressBarTest, PlacedOnTheProgressRectangle)
{
    struct Case {
        int mode;
        QRect rect; // what the main window answers
    };
    const Case cases[] = {
        {1, QRect(QPoint(100, 470), QPoint(699, 505))}, // bottom panel, raised to 35
        {2, QRect(QPoint(125, 275), QPoint(674, 310))}, // centred box, raised to 35
        {0, QRect(QPoint(100, 100), QPoint(699, 139))}, // control bar
    };
    showForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        provider.ProgressBarPosition = c.mode;
        ASSERT_EQ(provider.GetProgressRect(form.get()), c.rect);
        form->PlaceProgressWindow(true);
        const int rectHeight = c.rect.height();
        // A rectangle made from two points includes both, so 470 to 505 is 36 high, and the window
        // of 34 is centred on it at 470 + 18 - 17 = 471. For the control bar, 100 to 139, this
        // gives 100 + 20 - 17 = 103.
        EXPECT_EQ(form->geometry(), QRect(c.rect.left(), c.rect.top() + rectHeight / 2 - 17, c.rect.width(), 34));
    }
    // The main window low on the screen: its rectangle is kept in the work area.
    provider.MainWindow.setGeometry(100, 400, 600, 400);
    provider.ProgressBarPosition = 1;
    form->PlaceProgressWindow(true);
    EXPECT_LE(form->geometry().bottom(), provider.WorkArea.bottom());
    // The rectangle, 36 high, is moved up until it ends at the bottom of the work area, so it
    // starts at bottom - 35. Centred on it, the window covers bottom - 34 to bottom - 1.
    EXPECT_EQ(form->geometry().top(), provider.WorkArea.bottom() - 35 + 18 - 17);
    saveArtifact(form.get(), "ProgressBarForm");
}

// A main window that answers with a fixed rectangle, for the window's own
// work-area rule.
class FixedRect : public TProgressRectProvider {
public:
    // Takes over as provider while it lives and then puts the previous one back. As rect is
    // declared before previous, it is already set when the object hands itself over.
    explicit FixedRect(QRect r) : rect(r), previous(SetProgressRectProvider(this)) {}
    ~FixedRect() override { SetProgressRectProvider(previous); }
    QRect GetProgressRect(QWidget *) override { return rect; }
    QRect rect;
    TProgressRectProvider *previous;
};

TEST_F(KlsProgressBarTest, KeptInsideTheWorkArea)
{
    showForm();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    {
        FixedRect low(QRect(QPoint(10, work.bottom() - 5), QPoint(300, work.bottom() + 5)));
        form->PlaceProgressWindow(true);
        // Centring alone would start the window at bottom - 5 + 5 - 17 = bottom - 17 and push it
        // 16 rows past the work area, so it moves up until its last row is the bottom one.
        EXPECT_EQ(form->geometry(), QRect(10, work.bottom() + 1 - 34, 291, 34));
    }
    {
        FixedRect high(QRect(QPoint(10, work.top() - 40), QPoint(300, work.top() - 30)));
        form->PlaceProgressWindow(true);
        // Here centring would give top - 40 + 5 - 17 = top - 52, so the top edge of the work area
        // wins.
        EXPECT_EQ(form->y(), work.top());
    }
}

TEST_F(KlsProgressBarTest, FollowsTheMainWindowOnlyInTheForeground)
{
    // Chosen before the form is shown, because showing it already places it.
    provider.ProgressBarPosition = 1;
    showForm();
    EXPECT_EQ(form->pos(), QPoint(100, 471));
    provider.MainWindow.setGeometry(150, 120, 600, 400);
    form->Foreground = false;
    form->WindowPosTimerTimer();
    EXPECT_EQ(form->pos(), QPoint(100, 471));
    form->Foreground = true;
    form->WindowPosTimerTimer();
    // Back in the foreground, the next tick catches up with the main window: 50 to the right and
    // 20 down.
    EXPECT_EQ(form->pos(), QPoint(150, 491));
    // Minimised: off the screen.
    form->showMinimized();
    form->WindowPosTimerTimer();
    EXPECT_EQ(form->pos(), QPoint(-9999, -9999));
}

// Each call of the handler goes one step further: the first creates the figure hidden, the second
// shows it at rest, and the third sets it moving, stops StartupTimer and leaves the window to
// WindowPosTimer.
TEST_F(KlsProgressBarTest, StartupShowsTheFigureThenFollows)
{
    showForm();
    EXPECT_TRUE(form->StartupTimer->isActive());
    EXPECT_EQ(form->StartupTimer->interval(), 110);
    EXPECT_EQ(form->Figure(), nullptr);
    form->StartupTimerTimer();
    ASSERT_TRUE(form->Figure());
    EXPECT_FALSE(form->Figure()->isVisible());
    EXPECT_EQ(form->Figure()->geometry(), form->AnimationPanel->rect());
    form->StartupTimerTimer();
    EXPECT_TRUE(form->Figure()->isVisible());
    EXPECT_FALSE(form->Figure()->Active());
    form->StartupTimerTimer();
    EXPECT_FALSE(form->StartupTimer->isActive());
    EXPECT_TRUE(form->WindowPosTimer->isActive());
    EXPECT_EQ(form->WindowPosTimer->interval(), 500);
    EXPECT_TRUE(form->Figure()->Active());
    form->SetProgress(42);
    form->SetCaption("Noise reduction");
    saveArtifact(form.get(), "ProgressBarForm-running");
}

TEST_F(KlsProgressBarTest, CancelOnlySetsTheFlag)
{
    showForm();
    QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
    EXPECT_TRUE(form->Canceled());
    // The window refuses to close even when asked directly, and the flag stays set until
    // ResetCanceled clears it.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    form->ResetCanceled();
    EXPECT_FALSE(form->Canceled());
}

} // namespace
