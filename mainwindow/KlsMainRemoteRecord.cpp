// The recorder's part of the remote control: RECORD starts a recording into
// a new document or into the named file, and STATUS RECORD FILESIZE tells
// the size of the file being written. The recording timer starts its
// recordings into files the same way.
#include "mainwindow/KlsMain.h"

#include "editor/WavEditor.h"
#include "foundation/controls/VclxButton.h"
#include "wavedata/formats/WavFile.h"

void TMainForm::BindRemoteRecord()
{
    OnRemoteRecord = [this](const TRemoteRecordTarget &Target) { return RemoteRecord(Target); };
    OnRemoteRecordFileSize = [this]() -> qint64 {
        return RecordSaver && IsRecording() ? qint64(RecordSaver->GetFileSize()) : -1;
    };
}

bool TMainForm::RemoteRecord(const TRemoteRecordTarget &Target)
{
    StopAll();
    ResetRecorderSettings();
    if (Target.Kind == TRemoteRecordTarget::IntoDocument) {
        RecordFileType = 0;
    } else if (Target.Kind == TRemoteRecordTarget::IntoFile) {
        RecordFileType = Target.FileType;
        RecordFormatType = Target.FormatType;
        RecordNameTemplate = Target.NameTemplate;
    }
    if (Target.ByTimer) {
        if (Target.Rate > 0)
            RecordRate = Target.Rate;
        if (Target.Bitrate > 0)
            RecordBitrate = Target.Bitrate;
        RecordBits = Target.Bits;
        RecordStereo = Target.Stereo;
    }
    // In edit mode every recording goes into the document: a recording into
    // a file leaves edit mode first, as the Record button does, and its new
    // document opens no editor. An editor that stays open (its changes
    // kept) leaves everything as it was.
    if (RecordFileType > 0 && EditMode) {
        BtnEdit->SetDown(false);
        BtnEditClick();
        if (EditMode || CurrentEditor()) {
            ResetRecorderSettings();
            return false;
        }
    }
    if (Target.ByTimer)
        StartedByTimer = TimerRecordingActive = true;
    else
        StartedByRemote = true;
    // The recording needs a new document: one whose changes nobody saved is
    // not replaced, and with every slot in an editor there is no room; the
    // current document would be recorded over otherwise.
    if (EditMode ? FindTargetSlot() < 0 : !AskBeforeReplacing()) {
        ResetRecorderSettings();
        return false;
    }
    SetComponentTag(BtnNew, RecordFileType > 0 ? 1 : 0);
    BtnNewClick();
    SetComponentTag(BtnNew, 0);
    if (!EditMode && !NewFileMode) {
        ResetRecorderSettings();
        return false;
    }
    StartRecording(0, false);
    return IsRecording();
}
