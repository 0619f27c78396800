// HTTP streams as documents: the stream reader program fetches the stream,
// the stream loader decodes it as it arrives, and the window follows the
// growing document: length and progress on the check timer, playback that
// waits with silence while it has caught up with the data.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadStreamMP3Http.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// The address as the Open command accepts it: "http://" somewhere in its
// first seven characters, in any case.
bool hasHttpPrefix(const QString &URL)
{
    return URL.left(7).toLower().contains(QLatin1String("http://"));
}

} // namespace

// On success the new loader goes out through Loader and the caller owns it. On failure it is
// deleted here, and neither Wav nor Loader has been touched.
int TMainForm::OpenStream(const QString &URL, TWav &Wav, TWavLoad *&Loader)
{
    auto *stream = new TWavLoadStreamMP3Http(this);
    stream->SetStreamReader(ProgramFolder() + QStringLiteral("KlarisonicHttpStreamReader"));
    if (!stream->Open(URL)) {
        delete stream;
        return oaCannotRead;
    }
    Wav.FileType = TWavFileType::None;
    Wav.FileFormat = TWavFileFormat::MP3;
    Wav.Float = false;
    Wav.FileName = URL;
    Wav.Stereo = stream->Stereo();
    Wav.BitsPerSample = stream->BitsPerSample();
    Wav.Frequency = stream->Frequency();
    // Length and size are only a first reading; UpdateStreamLoading copies them again while the
    // stream grows.
    Wav.NumSamples = int32_t(stream->NumSamples());
    Wav.FileSize = stream->FileSize();
    Wav.Position = 0;
    Wav.Modified = Wav.TagsModified = Wav.TagsSupported = false;
    Wav.ID3v1->Clear();
    Wav.ID3v2->Clear();
    Wav.SourceBitRate = Wav.SourceVBR = 0;
    Loader = stream;
    return oaOpened;
}

TWavLoadStream *TMainForm::CurrentStreamLoader() const
{
    // The cast gives null for no loader and for a loader of another kind, so callers have a single
    // pointer to test.
    return EditMode ? nullptr : dynamic_cast<TWavLoadStream *>(PlayLoader);
}

void TMainForm::ShowStreamProgress(bool Visible)
{
    if (Visible) {
        WavLoadStreamProgressGauge->setValue(0);
        WavLoadStreamBitrateLabel->clear();
    }
    WavLoadStreamProgressPanel->setVisible(Visible);
}

void TMainForm::MnuFileOpenHttpClick()
{
    if (EditMode) {
        // The menu caption serves as the title, without the "&" that marks its shortcut key.
        kls::messageBox(Text(QStringLiteral("MsgPleaseCloseAllEditors")),
                        Text(QStringLiteral("MnuFileOpenHttp")).remove(QLatin1Char('&')), kls::MsgButtons::Ok,
                        kls::MsgIcon::Information, 0, this);
        return;
    }
    QString initial = ReadLastURL();
    if (!hasHttpPrefix(initial))
        initial = QStringLiteral("http://");
    const std::optional<QString> answer =
        kls::dialogs().inputText(Text(QStringLiteral("OpenHttpStream")), Text(QStringLiteral("URL")), initial, this);
    if (!answer)
        return;
    // Trimmed before the test, because a leading blank would push the last slash out of the seven
    // characters looked at.
    const QString url = answer->trimmed();
    if (!hasHttpPrefix(url)) {
        kls::messageBox(Text(QStringLiteral("ErrorUrlHttpPrefix")), Text(QStringLiteral("Error")),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return;
    }
    // Playback stops only once the address is accepted, so a cancelled or refused entry leaves it
    // running. The address is stored before the opening, so one that fails to open is offered
    // again next time.
    StopAll();
    WriteLastURL(url);
    OpenFileIntoSlot(url, true, true, 1.0f);
}

void TMainForm::BtnCancelLoadingStreamClick()
{
    // Only the loader is told. The panel stays until UpdateStreamLoading finds that loading has
    // ended.
    if (TWavLoadStream *stream = CurrentStreamLoader())
        stream->AbortStreamLoading();
}

void TMainForm::UpdateStreamLoading()
{
    TWavLoadStream *stream = StreamLoading ? CurrentStreamLoader() : nullptr;
    if (!stream) {
        StreamLoading = false;
        ShowStreamProgress(false);
        return;
    }
    // Asked before the count is taken over, so that the last count is whole.
    const bool loading = stream->StreamLoading();
    // Held to the end of the method, so that the transport's thread does not meet a new length
    // with an old play range.
    const TTransport::TLock hold = Transport->Hold();
    stream->Synchronize();
    TWav &wav = Documents->ActiveWav();
    // Compared before the fields are copied below; afterwards the two sides would be equal.
    const bool formatChanged = wav.Stereo != stream->Stereo() || wav.BitsPerSample != stream->BitsPerSample()
                               || wav.Frequency != stream->Frequency();
    wav.NumSamples = int32_t(stream->NumSamples());
    wav.Stereo = stream->Stereo();
    wav.BitsPerSample = stream->BitsPerSample();
    wav.Frequency = stream->Frequency();
    wav.FileSize = stream->FileSize();
    WavLoadStreamProgressGauge->setValue(stream->StreamLoadingProgress());
    WavLoadStreamBitrateLabel->setText(QString::number(stream->StreamLoadingBitrate()) + QStringLiteral(" kbit/s"));
    if (!loading) {
        // The method still goes on from here, so the final length reaches the transport and the
        // controls.
        StreamLoading = false;
        ShowStreamProgress(false);
    }
    Transport->TotalMs = SampleToTime(wav.NumSamples);
    // The range end is the last sample itself: 44100 samples give 44099. With no samples yet it
    // would become -1, so the old range stays.
    if (wav.NumSamples > 0) {
        Transport->PlayRangeEnd = wav.NumSamples - 1;
        Transport->RangeEndMs = SampleToTime(Transport->PlayRangeEnd);
    }
    if (formatChanged)
        BindToolWindows();
    else
        UpdateRackLengths();
    UpdateStatusBar(false, true);
    UpdateControls(true);
}

void TMainForm::WaitForStreamData()
{
    // While the timer runs, a wait is already under way; going on would overwrite the place stored
    // in Tag.
    if (!StreamLoading || PlayWaitStreamTimer->isActive())
        return;
    // The transport's thread reads the stream: it waits meanwhile.
    const TTransport::TLock hold = Transport->Hold();
    // The wait begins when less than one second of decoded sound is left. At 44100 Hz with 441000
    // samples decoded, position 396900 still returns and 396901 waits.
    TWavLoadStream *stream = CurrentStreamLoader();
    if (!stream || stream->Position() <= stream->NumSamples() - stream->Frequency())
        return;
    // Tag keeps the place to resume from, as a sample number. It comes from the transport's
    // position, not from the loader's, and PlayWaitStreamTimerTimer sets both back to it.
    PlayWaitStreamTimer->Tag = TimeToSample(Transport->PositionMs);
    PlayWaitStreamTimer->start();
    // The device starts again on silence, so the wait is heard as a pause.
    Session->Output()->SetStart(false);
    kls::clock().sleep(100);
    Session->Output()->SetStart(true);
    ShowInfoPanel(StartPlayInfoPanel);
    AudioLevelPanel->ResetLevels();
}

void TMainForm::PlayWaitStreamTimerTimer()
{
    TWavLoadStream *stream = CurrentStreamLoader();
    // With the output closed or the loader gone there is nothing to resume, so the wait just ends.
    if (!Session->Output()->Open() || !stream) {
        PlayWaitStreamTimer->stop();
        return;
    }
    // Asked before Synchronize, as in UpdateStreamLoading: if loading has ended by now, the count
    // that follows is the final one.
    const bool loading = stream->StreamLoading();
    const TTransport::TLock hold = Transport->Hold();
    stream->Synchronize();
    // Five seconds must be ready, 220500 samples at 44100 Hz, against the one second that starts a
    // wait; otherwise playback would soon stop again. Once loading has ended no more can come, so
    // it resumes with whatever is left.
    if (stream->NumSamples() - stream->Position() < int64_t(stream->Frequency()) * 5 && loading)
        return;
    PlayWaitStreamTimer->stop();
    stream->SetPosition(PlayWaitStreamTimer->Tag);
    Transport->PositionMs = SampleToTime(PlayWaitStreamTimer->Tag);
    // A position worked out from the device's time before the play starts
    // again stays where the wait began.
    Transport->PlayStartMs = Transport->PositionMs;
    if (Transport->Output)
        Transport->PlayTimeBase = Transport->Output->GetTime();
    RequestPlay(Transport->Backward, Transport->SpeedNumber);
}
