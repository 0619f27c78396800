// The main window's preview: the current row's track played through the
// multimedia output from the track bar's second on.
#include "cdengine/core/CdBurnTrack.h"
#include "cdengine/core/CdBurnUtils.h"
#include "cdburner/forms/CdBurnForm.h"
#include "devices/core/WavOutAlsa.h"
#include "foundation/forms/controls/VclxHTrackBar.h"

#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <exception>

namespace {

// 128 stereo frames of 4 bytes; blocks of this size go from the track to the output.
constexpr int BlockBytes = 512;
// 44100 frames of 2 channels with 2 bytes each. It turns the track bar's seconds into byte
// positions, so it must agree with the format set in OpenPreview.
constexpr int SecondBytes = 176400;

} // namespace

void TKlsCDBurnForm::BtnPlayClick()
{
    if (Previewing() || PlayPanel->isVisible()) {
        ClosePreview();
        return;
    }
    if (TrackRows() == 0)
        return;
    PlacePlayPanel();
    PlayPanel->show();
    OpenPreview(false);
}

void TKlsCDBurnForm::ClosePreview()
{
    PlayTimer->stop();
    PlayRestartTimer->stop();
    if (FOutput) {
        FOutput->SetStart(false);
        FOutput->SetOpen(false);
        delete FOutput;
        FOutput = nullptr;
    }
    PlayPanel->hide();
}

void TKlsCDBurnForm::OpenPreview(bool Restart)
{
    // No current row is -1 and becomes track 1. The clamp needs at least one track, which
    // BtnPlayClick checks before opening.
    FPreviewRow = std::clamp(grid->currentRow() + 1, 1, TrackRows());
    TCDBurnAudioTrack *track = FTracks->Get(FPreviewRow - 1);
    if (!track)
        return;
    auto *out = new TWavOutAlsa(this);
    out->SetFrequency(44100);
    out->SetBitsPerSample(16);
    out->SetChannels(2);
    out->SetBufferSize(SecondBytes);
    try {
        out->SetOpen(true);
        if (out->Open())
            out->SetStart(true);
    } catch (const std::exception &) {
        out->SetOpen(false);
    }
    if (!out->Open()) {
        // No sound output (a missing device may also just stay closed): the
        // preview stays closed rather than showing a position that never moves.
        delete out;
        PlayPanel->hide();
        return;
    }
    FOutput = out;
    if (!Restart) {
        FMovingTrackBar = true;
        PlayPosTrackBar->SetPos(0);
        FMovingTrackBar = false;
    }
    // The output's time is counted from this opening, so the starting second is added back: with
    // the bar at 30 the offset is 30000 ms and the seek goes to byte 5292000.
    FStartOffsetMs = PlayPosTrackBar->Pos() * 1000;
    PlayPosTrackBar->SetMax(track->LengthMs() / 1000 + 1);
    PlaySizeLabel->setText(track->LengthText());
    track->Seek(int64_t(PlayPosTrackBar->Pos()) * SecondBytes, 0);
    FPlayBuffer = QByteArray(BlockBytes, '\0');
    FPlayBufferLen = 0;
    FRestartPending = false;
    PlayTimer->start();
}

void TKlsCDBurnForm::PlayTimerTimer()
{
    if (!FOutput)
        return;
    TCDBurnAudioTrack *track = FTracks->Get(FPreviewRow - 1);
    if (!track) {
        ClosePreview();
        return;
    }
    // Fills the output until it refuses a block. The refused block stays in the buffer with its
    // length and is offered again on the next tick, so it is not lost. Once the track gives no
    // more data, silence keeps the output fed until the bar reaches its maximum.
    for (;;) {
        if (FPlayBufferLen == 0) {
            if (track->Read(FPlayBuffer.data(), BlockBytes) <= 0)
                FPlayBuffer.fill('\0');
            FPlayBufferLen = BlockBytes;
        }
        if (!FOutput->Write(FPlayBuffer.constData(), FPlayBufferLen))
            break;
        FPlayBufferLen = 0;
    }
    // Moving the bar now would overwrite the second the user has just picked.
    if (FRestartPending)
        return;
    const int64_t time = FOutput->GetTime() + FStartOffsetMs;
    PlayPosLabel->setText(MsToTimeText(int(time)));
    FMovingTrackBar = true;
    PlayPosTrackBar->SetPos(int(time / 1000));
    FMovingTrackBar = false;
    if (PlayPosTrackBar->Pos() >= PlayPosTrackBar->Max())
        ClosePreview();
}

void TKlsCDBurnForm::PlayPosTrackBarChange()
{
    if (FMovingTrackBar)
        return;
    PlayPosLabel->setText(MsToTimeText(PlayPosTrackBar->Pos() * 1000));
    FRestartPending = true;
    // Each change starts the wait anew, so a drag reopens the output once the bar rests.
    PlayRestartTimer->start();
}

void TKlsCDBurnForm::PlayRestartTimerTimer()
{
    PlayRestartTimer->stop();
    if (!FOutput)
        return;
    const bool newRow = FNewRowPending;
    FNewRowPending = false;
    PlayTimer->stop();
    // The output is taken down here rather than by ClosePreview, which would hide the panel.
    FOutput->SetStart(false);
    FOutput->SetOpen(false);
    delete FOutput;
    FOutput = nullptr;
    // Another row plays from its beginning; after a moved bar the chosen second is kept for
    // OpenPreview to read.
    if (newRow) {
        FMovingTrackBar = true;
        PlayPosTrackBar->SetPos(0);
        FMovingTrackBar = false;
    }
    OpenPreview(true);
}
