// The application's idle work: the play position between the play timer's
// ticks (once per frame of the screen), a step of the recording or of the
// level monitoring, the editors' peaks, and the share of the CPU the idle
// loop may take ([Default] CPUaudio).
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsSupport.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsAppIdle.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/core/Clock.h"

#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <cmath>

void TMainForm::BindIdle()
{
    AppIdle = new TApplicationIdle(this);
    AppIdle->OnIdle = [this](bool &Done) { ApplicationIdle(Done); };
}

int TMainForm::DisplayFrameMs()
{
    // The rate changes only when the window moves to another screen: asked
    // once a second, not at every step. A screen that reports no rate is
    // taken as the common 60 Hz.
    const qint64 now = kls::clock().now();
    if (FrameMs <= 0 || now < FrameMsAsked || now - FrameMsAsked >= 1000) {
        const QScreen *s = screen();
        const double hz = s && s->refreshRate() >= 1.0 ? s->refreshRate() : 60.0;
        FrameMs = int(std::lrint(1000.0 / std::clamp(hz, 20.0, 250.0)));
        FrameMsAsked = now;
    }
    return FrameMs;
}

void TMainForm::PacePlayTimer()
{
    // Under virtual time the timer steps the transport, and a stream that may
    // run dry is watched: every 20 ms then. Otherwise it only wakes the loop
    // for the idle step, which has something to show once per device step.
    if (!Transport->SelfClocked() || StreamLoading) {
        if (PlayProcTimer->interval() != TPlayPace::ShortestMs)
            PlayProcTimer->setInterval(TPlayPace::ShortestMs);
        return;
    }
    // The next tick when the next look at the device is due; once that has
    // passed (the idle step has not looked yet), at the pace.
    const int64_t dueUs = PlayPace.DueUs();
    const int64_t nowUs = kls::clock().now() * 1000;
    const int ms = dueUs > nowUs ? int(std::min<int64_t>((dueUs - nowUs + 999) / 1000, TPlayPace::LongestMs))
                                 : PlayPace.IntervalMs();
    // A timer that repeats a step's time keeps its phase: restarted only
    // when the look is due at another moment than its next tick.
    if (!PlayProcTimer->isActive())
        PlayProcTimer->setInterval(ms);
    else if (PlayProcTimer->remainingTime() != ms)
        PlayProcTimer->start(ms);
}

bool TMainForm::PlayLookDue(qint64 Now)
{
    // While the transport's thread plays, the device's time is looked at
    // when its next step is due (within the clock's millisecond). On
    // virtual time, at most once a frame; no frame is shorter than 4 ms, so
    // the passes of the loop right after a step need not ask the screen for
    // its rate.
    if (Transport->SelfClocked())
        return PlayPace.DueUs() < (Now + 1) * 1000;
    return LastPlayStep < 0 || Now < LastPlayStep ||
           (Now - LastPlayStep >= 4 && Now - LastPlayStep >= DisplayFrameMs());
}

void TMainForm::ApplicationIdle(bool &Done)
{
    bool limit = true;
    if (Session->Playing()) {
        // The position, the meters and the displays it feeds change on the
        // screen no faster than its frames: one step a frame. Between steps
        // the loop waits for its next event (the play timer's tick) instead
        // of polling every millisecond.
        const qint64 now = kls::clock().now();
        const bool selfClocked = Transport->SelfClocked();
        const bool due = PlayLookDue(now);
        bool checkDue = false;
        if (due) {
            // The position and all it feeds (time, meters, displays, the
            // editor's cursor) follow the time the device has played, which
            // a device moves a period at a time: while it stands, nothing
            // shown would change.
            const TTransport::TLock hold = Transport->Hold();
            TTransport &transport = BoundTransport();
            const qint64 played = transport.Output ? transport.Output->GetTime() : 0;
            const bool stepped = played != LastPlayStepTime;
            if (selfClocked)
                PlayPace.Looked(now * 1000, played);
            else if (stepped)
                PlayPace.Observe(played);
            if (stepped) {
                LastPlayStep = now;
                LastPlayStepTime = played;
                // The time just read, the lock held since: the device is not
                // asked twice. The play timer's next tick leaves the
                // position to this step.
                transport.UpdatePosition(played);
                transport.PlayTicks = 0;
            }
            if (selfClocked || stepped)
                PacePlayTimer();
            // The check timer's round, due before the play timer's next
            // tick, is made on this wake-up instead of one of its own.
            checkDue = selfClocked && stepped && TmrCheck->isActive()
                       && TmrCheck->remainingTime() <= PlayProcTimer->remainingTime();
        }
        if (checkDue) {
            TmrCheck->start();
            TmrCheckTimer();
        }
        Done = true;
    } else if (IsRecording() && !RecordingSession->SelfClocked()) {
        // A recording pumped by its own thread leaves nothing to do here.
        if (LevelMonitoring) {
            MonitorLevels();
        } else if (RecordingSession->Recording()) {
            ProcessRecording();
            RecordStepDue = false;
        }
        Done = false;
    } else {
        Done = true;
    }
    // Peaks worked out while an operation (a cut, an undo, a filter, a save)
    // changes or reads the frames would be thrown away when it ends, and its
    // progress steps would pay for them.
    if (!TProgressBarForm::OperationRunning() && !ProcessEditorPeaks(0)) {
        Done = false;
        limit = false;
    }
    if (limit && !Done)
        ThrottleSleep(12, 200, quint32(std::max(Cfg.CPUaudio, 0)));
}
