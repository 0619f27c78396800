// The transport buttons, the position track bar and the Run menu: what
// each asks of the transport.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/Clock.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <QGuiApplication>

#include <cmath>

// Gives frame 0 when there is no editor, and never a negative frame.
int32_t TMainForm::SelectionStartFrame() const
{
    int32_t start = 0, stop = 0;
    if (TWavEditor *editor = CurrentEditor())
        editor->GetSelectedRange(start, stop);
    return std::max(0, start);
}

// Without an editor this is the last frame, 999 for 1000 samples. The clamp keeps the selection's
// end inside the wave; with no samples both limits are 0, so the result is 0.
int32_t TMainForm::SelectionEndFrame() const
{
    const int32_t last = std::max(0, Documents->ActiveWav().NumSamples - 1);
    int32_t start = 0, stop = last;
    if (TWavEditor *editor = CurrentEditor())
        editor->GetSelectedRange(start, stop);
    return std::clamp(stop, 0, last);
}

// Shift held at the click starts playing backward; either direction starts at speed 1.
void TMainForm::BtnPlayClick()
{
    CommandLinePlay = false;
    // A click turns the session's playing over, whatever the button showed;
    // the button follows the session.
    if (!Session->Playing())
        RequestPlay(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier, 1);
    else
        StopPlayback();
}

// From a stop this plays forward at speed 1. While playing it turns the direction forward but
// keeps the speed: backward at speed 2 becomes forward at speed 2. Forward at speed 1 already is
// what was asked for, so nothing is requested again.
void TMainForm::MnuRunPlayClick()
{
    CommandLinePlay = false;
    if (!Session->Playing())
        Transport->SpeedNumber = 1;
    if (!(Session->Playing() && !Transport->Backward && Transport->SpeedNumber == 1))
        RequestPlay(false, Transport->SpeedNumber);
}

void TMainForm::MnuRunPlayBackwardClick()
{
    CommandLinePlay = false;
    if (!Session->Playing())
        Transport->SpeedNumber = 1;
    if (!(Session->Playing() && Transport->Backward && Transport->SpeedNumber == 1))
        RequestPlay(true, Transport->SpeedNumber);
}

void TMainForm::MnuRunStopClick()
{
    CommandLinePlay = false;
    StopAll();
}

// Has no effect while stopped. Leaving speed 1 goes through a new play request that keeps the
// direction; from another speed the number is changed in the running playback.
void TMainForm::MnuRunPlaySpeedClick(int Speed)
{
    if (!Session->Playing())
        return;
    if (Transport->SpeedNumber == 1)
        RequestPlay(Transport->Backward, Speed);
    else
        SetSpeedNumber(Speed);
    UpdateStatusBar();
}

void TMainForm::MnuRunPlayEndlessLoopClick()
{
    if (Session->LoopLocked())
        return;
    BtnLoopClick();
}

void TMainForm::BtnLoopClick()
{
    CommandLinePlay = false;
    // A click turns the session's loop over, whatever the button showed;
    // while playing into a file the loop stays off and the button up.
    const bool changed = Session->SetLoop(!Session->Loop());
    // Set even when the session refused the change, because the click may have moved the button
    // away from the session's state.
    BtnLoop->SetDown(Session->Loop());
    if (!changed)
        return;
    // A running playback is requested again under the new loop setting, with its direction and
    // speed kept.
    if (Session->Playing())
        RequestPlay(Transport->Backward, Transport->SpeedNumber);
    RequestMenuRefresh();
}

void TMainForm::BtnPauseClick()
{
    CommandLinePlay = false;
    // The pause belongs to recording: a click turns the session's pause
    // over while one runs, whatever the button showed.
    if (RecordingSession->SetPaused(!RecordingSession->Paused()))
        return;
    // A negative PauseStartMs means no start is noted yet; a position already noted is not
    // overwritten.
    if (BtnPause->Down() && PauseStartMs < 0)
        PauseStartMs = Transport->PositionMs;
    ShowRecorderState();
}

// Null unless the current editor is previewing tracks, so the callers use the result both as the
// test and as the editor to step.
TWavEditor *TMainForm::PreviewingEditor() const
{
    TWavEditor *editor = CurrentEditor();
    return editor && editor->IsPreviewingTracks() ? editor : nullptr;
}

// Needs a current CD loader: the cast is not checked here, the callers test for it first. Playback
// is stopped before the position moves and requested again afterwards with the same direction and
// speed.
void TMainForm::StepCDTrack(bool Forward)
{
    auto *cd = static_cast<TWavLoadScsiCD *>(CurrentCDLoader());
    const int count = cd->GetTrackCount();
    CommandLinePlay = false;
    const bool wasPlaying = Session->Playing();
    if (wasPlaying)
        StopPlayback();
    TCDTrackInfo info;
    int32_t frame;
    // The extra millisecond passes over the track the position stands on. With tracks at 0, 10 and
    // 20 seconds, a step from exactly 10 seconds goes to 20.
    if (Forward) {
        // The first track that starts at or after the position, else the end.
        const int32_t from = TimeToSample(Transport->PositionMs + 1);
        frame = std::max(0, Documents->ActiveWav().NumSamples - 1);
        for (int i = 0; i < count; ++i) {
            cd->GetTrackExtent(i, info);
            if (info.StartSample >= from) {
                frame = info.StartSample;
                break;
            }
        }
    } else {
        // The last track that starts two seconds or more before the
        // position, else the first.
        const int32_t from = TimeToSample(std::max<qint64>(0, Transport->PositionMs - 2000));
        // The loop ends at track 1, so track 0 remains as the answer when no later track fits.
        // With tracks at 0, 10 and 20 seconds, position 13 looks before 11 and finds 10, while
        // position 11 looks before 9 and falls back to 0.
        int track = 0;
        for (int i = count - 1; i >= 1; --i) {
            cd->GetTrackExtent(i, info);
            if (info.StartSample < from) {
                track = i;
                break;
            }
        }
        cd->GetTrackExtent(track, info);
        frame = info.StartSample;
    }
    Transport->PositionMs = SampleToTime(frame);
    Documents->ActiveWav().Position = frame;
    if (Forward)
        UpdateStatusBar();
    else
        UpdatePositionDisplay();
    if (wasPlaying)
        RequestPlay(Transport->Backward, Transport->SpeedNumber);
}

// The order of the tests decides what the button means: a track preview comes first, then the song
// list during the first second of a song, then a CD track, and last the start of the selection.
// Later than one second into a song, the song list is passed by and the tests go on.
void TMainForm::BtnRewindClick()
{
    if (TWavEditor *editor = PreviewingEditor()) {
        editor->PreviewPrevTrack();
        return;
    }
    if (SongListForm && Transport->PositionMs < 1000) {
        SongListStep(false);
        return;
    }
    if (CurrentCDLoader()) {
        StepCDTrack(false);
        return;
    }
    const int32_t target = SelectionStartFrame();
    CommandLinePlay = false;
    const bool wasPlaying = Session->Playing();
    const bool wasForward = !Transport->Backward;
    if (wasPlaying)
        StopPlayback();
    Transport->PositionMs = SampleToTime(target);
    if (!wasPlaying)
        Documents->ActiveWav().Position = target;
    UpdatePositionDisplay();
    // Forward playing goes on from the start. Backward playing stays stopped, since it has reached
    // the end of its way.
    if (wasPlaying && wasForward)
        RequestPlay(false, Transport->SpeedNumber);
}

// The counterpart of BtnRewindClick, except that an open song list steps on at any position, so a
// CD track is stepped only without one. Here it is backward playing that goes on from the target,
// and forward playing that stays stopped.
void TMainForm::BtnEndPosClick()
{
    if (TWavEditor *editor = PreviewingEditor()) {
        editor->PreviewNextTrack();
        return;
    }
    if (SongListForm) {
        SongListStep(true);
        return;
    }
    if (CurrentCDLoader()) {
        StepCDTrack(true);
        return;
    }
    const int32_t target = SelectionEndFrame();
    CommandLinePlay = false;
    const bool wasPlaying = Session->Playing();
    const bool wasBackward = Transport->Backward;
    if (wasPlaying)
        StopPlayback();
    Transport->PositionMs = SampleToTime(target);
    Documents->ActiveWav().Position = target;
    UpdatePositionDisplay();
    if (wasPlaying && wasBackward)
        RequestPlay(true, Transport->SpeedNumber);
}

// In a preview the press itself changes the track, and the release and click handlers return early
// so that one press does not act twice. Otherwise Held takes the direction, -1 for back and 1 for
// forward, before the timer starts.
void TMainForm::BtnBackwardMouseDown()
{
    CommandLinePlay = false;
    if (TWavEditor *editor = PreviewingEditor()) {
        editor->PreviewPrevTrack();
        return;
    }
    SeekTimer->Tag = 0;
    Session->FastSeek.Held = -1;
    SeekTimer->start();
}

void TMainForm::BtnForwardMouseDown()
{
    CommandLinePlay = false;
    if (TWavEditor *editor = PreviewingEditor()) {
        editor->PreviewNextTrack();
        return;
    }
    SeekTimer->Tag = 0;
    Session->FastSeek.Held = 1;
    SeekTimer->start();
}

void TMainForm::BtnForwardMouseUp()
{
    CommandLinePlay = false;
    if (PreviewingEditor())
        return;
    TKlsFastSeek &seek = Session->FastSeek;
    // Moved is read but left set: the click handler still needs it to tell a fast seek from a
    // short press, and clears it.
    const bool fastSeekBegan = seek.Moved;
    SeekTimer->stop();
    SeekTimer->Tag = 0;
    seek.Held = 0;
    UpdateControls(LastControlsState || ControlsEnabled);
    if (Session->Playing()) {
        // A press too short for a fast seek keeps the current direction.
        const bool backward = fastSeekBegan ? seek.ResumeBackward : Transport->Backward;
        StopPlayback();
        RequestPlay(backward, 1);
    }
}

// A step is one hundredth of the total, limited by the wave and the selection. With a total of
// 200000 ms the step is 2000: from 150000 forward gives 152000, or 151000 if the selection ends
// there.
void TMainForm::StepPosition(bool Forward)
{
    const qint64 step = std::llrint(double(Transport->TotalMs) * 0.01);
    if (Forward)
        Transport->PositionMs = std::min({Transport->PositionMs + step, Transport->TotalMs, SampleToTime(SelectionEndFrame())});
    else
        Transport->PositionMs = std::max({Transport->PositionMs - step, qint64(0), SampleToTime(SelectionStartFrame())});
    Documents->ActiveWav().Position = TimeToSample(Transport->PositionMs);
    UpdatePositionDisplay();
}

void TMainForm::BtnBackwardClick()
{
    CommandLinePlay = false;
    if (PreviewingEditor())
        return;
    // A click steps only while stopped and when no fast seek has already moved the position.
    if (!Session->Playing() && !Session->FastSeek.Moved)
        StepPosition(false);
    Session->FastSeek.Moved = false;
}

void TMainForm::BtnForwardClick()
{
    CommandLinePlay = false;
    if (PreviewingEditor())
        return;
    if (!Session->Playing() && !Session->FastSeek.Moved)
        StepPosition(true);
    Session->FastSeek.Moved = false;
}

void TMainForm::OnTimeTrackBarChange()
{
    if (ComponentTag(TimeTrackBar) || SeekTimer->isActive())
        return;
    CommandLinePlay = false;
    // The first change of a drag notes whether playback was running and halts the output; later
    // changes keep that note, because DraggingTimeBar is set by then.
    if (!DraggingTimeBar) {
        ResumeAfterDrag = Session->Playing();
        if (ResumeAfterDrag)
            Session->Output()->SetStart(false);
        DraggingTimeBar = true;
    }
    LastDragMs = kls::clock().now();
    // At least 1, so that a bar without a range does not divide by zero.
    const int max = std::max(1, TimeTrackBar->Max());
    // Multiplied before dividing to keep the fraction: 250 of 1000 in 120000 ms gives 30000, where
    // dividing first would give 0.
    Transport->PositionMs = Transport->PlayStartMs = qint64(TimeTrackBar->Pos()) * Transport->TotalMs / max;
    // The wave's own position is written here only if the drag began while stopped.
    if (!ResumeAfterDrag)
        Documents->ActiveWav().Position = TimeToSample(Transport->PositionMs);
    UpdatePositionDisplay();
}
