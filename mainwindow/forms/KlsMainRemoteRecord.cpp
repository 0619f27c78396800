// The recorder's part of the remote control: RECORD starts a recording into
// a new document or into the named file, and STATUS RECORD FILESIZE tells
// the size of the file being written. The recording timer starts its
// recordings into files the same way.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsStreamerLink.h"

#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "wavedata/core/formats/WavFile.h"

void TMainForm::BindRemoteRecord()
{
    RecordingSession->OnStart = [this](const TRemoteRecordTarget &Target) { return RemoteRecord(Target); };
    RecordingSession->OnStop = [this] { StopRecording(); };
    connect(RecordingSession, &TRecordingSession::stateChanged, this, [this] { RecordingStateChanged(); });
}

bool TMainForm::RemoteRecord(const TRemoteRecordTarget &Target)
{
    StopAll();
    ResetRecorderSettings();
    if (Target.Kind == TRemoteRecordTarget::IntoDocument) {
        RecordingSession->FileType = TWavFileType::None;
    } else if (Target.Kind == TRemoteRecordTarget::IntoFile) {
        RecordingSession->FileType = Target.FileType;
        RecordingSession->FormatType = Target.FormatType;
        RecordingSession->NameTemplate = Target.NameTemplate;
    }
    if (Target.ByTimer) {
        if (Target.Rate > 0)
            RecordingSession->Rate = Target.Rate;
        if (Target.Bitrate > 0)
            RecordingSession->Bitrate = Target.Bitrate;
        RecordingSession->Bits = Target.Bits;
        RecordingSession->Stereo = Target.Stereo;
        RecordingSession->TakeFromWallMs = Target.FromWallMs;
        RecordingSession->TakeUntilWallMs = Target.UntilWallMs;
    }
    // In edit mode every recording goes into the document: a recording into
    // a file leaves edit mode first, as the Record button does, and its new
    // document opens no editor. An editor that stays open (its changes
    // kept) leaves everything as it was.
    if (RecordingSession->FileType > TWavFileType::None && EditMode) {
        SetEditMode(false);
        if (EditMode || CurrentEditor()) {
            ResetRecorderSettings();
            return false;
        }
    }
    if (!Target.StreamUrl.isEmpty()) {
        // A stream entry of the timer: the streamer runs in remote mode and
        // ends with the recording.
        auto cfg = std::make_unique<TKlsStreamerCfg>();
        cfg->Visible = Target.StreamerVisible;
        cfg->CloseWhenDone = true;
        cfg->Remote = true;
        cfg->PreliminarySeconds = Target.StreamerPreliminary;
        cfg->URL = Target.StreamUrl;
        RecordingSession->StreamerCfg = std::move(cfg);
    }
    if (Target.ByTimer)
        RecordingSession->StartedByTimer = TimerRecordingActive = true;
    else
        RecordingSession->StartedByRemote = true;
    // The recording needs a new document: one whose changes nobody saved is
    // not replaced, and with every slot in an editor there is no room; the
    // current document would be recorded over otherwise.
    if (EditMode ? FindTargetSlot() < 0 : !AskBeforeReplacing()) {
        ResetRecorderSettings();
        return false;
    }
    NewDocument(RecordingSession->FileType == TWavFileType::None);
    if (!EditMode && !NewFileMode) {
        ResetRecorderSettings();
        return false;
    }
    StartRecording(0, false);
    return IsRecording();
}
