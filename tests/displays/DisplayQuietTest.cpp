// The display windows while nothing plays: a window that is fed nothing new
// keeps no timer running and draws nothing, however many passes of the event
// loop and ticks of its timer go by; a feed wakes it, it shows what came, and
// it falls quiet again.
#include "DisplaySettingsFixture.h"
#include "DisplaySignals.h"

#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsFFTDisplay3D.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "displays/forms/KlsOscilloscope.h"
#include "platform/core/Clock.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

// Counts the paint events of a window and its children.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget *Window) : FWindow(Window) { qApp->installEventFilter(this); }
    ~TPaintCounter() override { qApp->removeEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint && Watched->isWidgetType()
            && (Watched == FWindow || FWindow->isAncestorOf(static_cast<QWidget *>(Watched))))
            ++Count;
        return false;
    }

private:
    QWidget *FWindow;
};

// Passes of the event loop without waiting: whatever is due now runs.
void Turns(int N)
{
    for (int i = 0; i < N; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// One display window as the main window holds it: its refresh timer, its
// timer's tick, and a feed of a few frames of a tone.
struct TQuietCase {
    const char *Name;
    std::function<QWidget *()> Make;
    std::function<QTimer *(QWidget *)> Timer;
    std::function<void(QWidget *)> Tick;
    std::function<void(QWidget *, const std::vector<TStereoFrame> &)> Feed;
};

std::vector<TQuietCase> Cases()
{
    return {
        {"3-D waterfall", [] { return new TFFTDisplay3DForm; },
         [](QWidget *W) { return static_cast<TFFTDisplay3DForm *>(W)->RefreshTimer; },
         [](QWidget *W) { static_cast<TFFTDisplay3DForm *>(W)->RefreshTimerTimer(); },
         [](QWidget *W, const std::vector<TStereoFrame> &F) {
             static_cast<TFFTDisplay3DForm *>(W)->FeedFrames(F.data(), int(F.size()) - 1, false, true);
         }},
        {"spectrum", [] { return new TFFTDisplayForm; },
         [](QWidget *W) { return static_cast<TFFTDisplayForm *>(W)->RefreshTimer; },
         [](QWidget *W) { static_cast<TFFTDisplayForm *>(W)->RefreshTimerTimer(); },
         [](QWidget *W, const std::vector<TStereoFrame> &F) {
             static_cast<TFFTDisplayForm *>(W)->FeedFrames(F.data(), int(F.size()) - 1, true);
         }},
        {"oscilloscope", [] { return new TOscilloscopeDisplayForm; },
         [](QWidget *W) { return static_cast<TOscilloscopeDisplayForm *>(W)->RefreshTimer; },
         [](QWidget *W) { static_cast<TOscilloscopeDisplayForm *>(W)->RefreshTimerTimer(); },
         [](QWidget *W, const std::vector<TStereoFrame> &F) {
             static_cast<TOscilloscopeDisplayForm *>(W)->FeedFrames(F.data(), int(F.size()) - 1);
         }},
    };
}

// The case's window shown, the passes of the loop behind its show done.
std::unique_ptr<QWidget> Shown(const TQuietCase &C)
{
    std::unique_ptr<QWidget> w(C.Make());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(500, 300);
    w->show();
    Turns(3);
    return w;
}

class QuietDisplay : public OwnSettings {};

TEST_F(QuietDisplay, FedNothingNoTimerRunsAndNothingIsDrawn)
{
    kls::VirtualClock clock;
    kls::ScopedClock scoped(clock);
    for (const TQuietCase &c : Cases()) {
        std::unique_ptr<QWidget> w = Shown(c);
        // What the show left to do (the spectrum clears its holds a second
        // later) is done by the ticks of the first seconds.
        for (int i = 0; i < 3; ++i) {
            clock.advance(1000);
            c.Tick(w.get());
        }
        Turns(3);
        EXPECT_FALSE(c.Timer(w.get())->isActive()) << c.Name << ": a timer ticks while nothing comes";
        TPaintCounter paints(w.get());
        for (int i = 0; i < 50; ++i) {
            clock.advance(100);
            c.Tick(w.get());
            Turns(1);
        }
        EXPECT_EQ(paints.Count, 0) << c.Name << ": drawn again with nothing new to show";
        EXPECT_FALSE(c.Timer(w.get())->isActive()) << c.Name;
    }
}

TEST_F(QuietDisplay, AFeedWakesTheWindowWhichShowsItAndFallsQuietAgain)
{
    const auto tone = Tone(4096, 1000, 44100, 0.3f, 0.3f);
    for (const TQuietCase &c : Cases()) {
        std::unique_ptr<QWidget> w = Shown(c);
        // Let what the show started run out (at most two ticks of a second).
        QTRY_VERIFY_WITH_TIMEOUT(!c.Timer(w.get())->isActive(), 20000);
        TPaintCounter paints(w.get());
        c.Feed(w.get(), tone);
        EXPECT_TRUE(c.Timer(w.get())->isActive()) << c.Name << ": the feed did not wake the timer";
        QTRY_VERIFY_WITH_TIMEOUT(paints.Count > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.Timer(w.get())->isActive(), 20000);
        const int shown = paints.Count;
        Turns(20);
        EXPECT_EQ(paints.Count, shown) << c.Name;
    }
}

} // namespace
