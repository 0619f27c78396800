// The player window: the main program's messages, the link's pipes and the
// watch over the peer window.
#include "streamer/forms/KlarisonicStreamerMain.h"
#include "streamer/forms/KlarisonicStreamerUrlLabel.h"

#include "streamer/core/KlarisonicStreamerBase.h"

#include "devices/core/WavOut.h"
#include "platform/core/Clock.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

using namespace streamerlink;

// Param1 selects the request and Param2 carries its argument. Result stays 0 except for a flush
// that sent its data.
void TMainForm::LinkUserMessage(TKlarisonicStreamerLink::TMessage &Message)
{
    Message.Result = 0;
    const uint32_t code = uint32_t(Message.Param1);
    if (code == CodeRun) {
        // A nonzero Param2 asks for a connection and is ignored while one is being probed, played
        // or retried, so repeating the request does not restart the stream.
        if (Message.Param2 == 0)
            Disconnect();
        else if (!FProbing && !FPlaying && !FReconnectMode) {
            HideOpenURLPanel();
            Connect(true);
        }
    } else if (code == CodeSound) {
        if (Message.Param2 != 0 && !FSoundOn)
            BtnStopClick();
        else if (Message.Param2 == 0 && FSoundOn)
            BtnPlayClick();
    } else if (code == CodeStop)
        Disconnect();
    else if (code == CodeFlush)
        Message.Result = FlushLink() ? 1 : 0;
}

bool TMainForm::FlushLink()
{
    if (!FSource || !FFeed.Active() || !FFeed.WantsPcm())
        return false;
    // What the source holds is decoded now as playback will decode it, with
    // the automatic volume as it will stand then; playback goes on untouched.
    std::vector<int16_t> ahead;
    if (FSource->DecodeAhead(ahead) > 0 && MnuAutoVolume->isChecked()) {
        // ApplyAutoVolume moves FVolume forward, and the stream timer will later run the same
        // samples through it again. Without the saved copy the gain would be advanced twice.
        const TAutoVolume saved[2] = {FVolume[0], FVolume[1]};
        ApplyAutoVolume(ahead.data(), int(ahead.size()));
        FVolume[0] = saved[0];
        FVolume[1] = saved[1];
    }
    const bool sent = FFeed.Flush(*FLink, ahead);
    // The main program has what it asked for: no new link to the same window.
    FFlushedPeer = FLink->Peer();
    StopLink();
    return sent;
}

// The text is looked up without regard to case, first as a station's URL, then as a name, so a URL
// match further down beats an earlier name. With no match it becomes the free address.
void TMainForm::LinkCopyData(TKlarisonicStreamerLink::TMessage &Message, const QByteArray &Data)
{
    Message.Result = 0;
    if (uint32_t(Message.Param2) != CodeUrl)
        return;
    const QString text = TKlarisonicStreamerLink::UrlFromCopyData(Data);
    if (text.isEmpty())
        return;
    FLinkUrlReceived = true;
    int found = -1;
    for (int i = 0; i < FStations.size() && found < 0; ++i)
        if (FStations[i].URL.compare(text, Qt::CaseInsensitive) == 0)
            found = i;
    for (int i = 0; i < FStations.size() && found < 0; ++i)
        if (FStations[i].Name.compare(text, Qt::CaseInsensitive) == 0)
            found = i;
    bool changed;
    if (found >= 0) {
        if (FParams.RemoteMode)
            FRemoteStation = found;
        HideOpenURLPanel();
        changed = SelectedStation() != found;
        if (changed)
            coboxURL->setCurrentIndex(found);
    } else {
        if (FParams.RemoteMode)
            FRemoteStation = -1;
        // Worked out before FFreeURL is overwritten below. The same free address sent again with
        // no station selected counts as unchanged, and the running stream is left alone.
        changed = text == FFreeURL ? SelectedStation() >= 0 : true;
        coboxURL->setCurrentIndex(-1);
        edURL->setText(text);
        FFreeURL = text;
        BtnOpenClick();
    }
    if (changed) {
        Disconnect();
        if (SelectedStation() >= 0)
            coboxURLChange();
        else {
            coboxURL->setProperty("kls_last", -1);
            lblTitle->setText(FFreeURL);
            lblURL->setText(FFreeURL);
        }
    }
}

void TMainForm::LinkClose(TKlarisonicStreamerLink::TMessage &Message)
{
    Message.Result = 0;
    close();
}

// Locks the controls for editing, opening, settings and staying on top for as long as the link
// runs; StopLink releases them.
void TMainForm::StartLink()
{
    if (!FSource)
        return;
    BtnEdit->setEnabled(false);
    MnuSettings->setEnabled(false);
    BtnOpen->setEnabled(false);
    MnuTopMost->setEnabled(false);
    FFeed.Start(*FSource, *FLink);
    // Sized from the source's present format. Its size is also the most SendLivePipe writes at
    // once, and an empty buffer turns that method off.
    FLiveBuffer.assign(size_t(LiveWriteBytes(FSource->GetFrequency(), FSource->GetChannels())), 0);
    RecordImage->show();
}

// Does nothing unless the feed is active, so callers need not check. Disconnect gets here after
// deleting FSource, so nothing here may read the source.
void TMainForm::StopLink()
{
    if (!FFeed.Active())
        return;
    FFeed.Stop(*FLink);
    RecordImage->hide();
    MnuTopMost->setEnabled(true);
    MnuSettings->setEnabled(true);
    // In remote mode opening and editing stay disabled after the link ends.
    if (!FParams.RemoteMode) {
        BtnOpen->setEnabled(true);
        BtnEdit->setEnabled(true);
    }
}

// A peer that was flushed is not linked again until it disappears or another takes its place;
// either one clears FFlushedPeer.
void TMainForm::CheckLinkPeer()
{
    bool changed = false;
    const bool found = FLink->FindPeer(changed);
    if (!found || FLink->Peer() != FFlushedPeer)
        FFlushedPeer.clear();
    if (!FFlushedPeer.isEmpty())
        return;
    if (found && (changed || !FFeed.Active())) {
        StopLink();
        StartLink();
    } else if (!found && FFeed.Active())
        StopLink();
}

// With the sound on the live data is taken from the output; with it off, from the last decoded
// block, at the place reached by the time passed since that block.
void TMainForm::SendLivePipe()
{
    if (!FSource || FLiveBuffer.empty())
        return;
    const int n = int(FLiveBuffer.size());
    if (FSoundOn) {
        if (FOutput->Start() && FOutput->Live(FLiveBuffer.data(), n))
            FLink->WriteLive(FLiveBuffer.data(), n);
        return;
    }
    if (FBlockLength <= 0)
        return;
    int start = 0, count = 0;
    // The slice is in 16-bit samples but the write is in bytes: 3000 samples make 6000 bytes, cut
    // to 4096 if the buffer holds that many.
    if (FFeed.LiveSlice(FBlockLength, QDateTime::currentMSecsSinceEpoch() - FBlockTimeMs, start, count))
        FLink->WriteLive(FDecode.data() + start, std::min(n, count * 2)); // a failed LIVE write does not stop the link
}
