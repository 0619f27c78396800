// Timer recording in the main window: the recording timer is created at
// start, its entries start and stop recordings into files through the same
// path as the remote RECORD command, its button blinks while it is on and a
// panel above the status bar names the next recording.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsRecordingSession.h"

#include "devices/forms/KlsTimer.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsStatusBar.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

void TMainForm::CreateRecordingTimer()
{
    AudioTimerStatusPanel = new QLabel(centralWidget());
    AudioTimerStatusPanel->setObjectName(QStringLiteral("AudioTimerStatusPanel"));
    AudioTimerStatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    AudioTimerStatusPanel->hide();
    if (auto *column = qobject_cast<QVBoxLayout *>(centralWidget()->layout()))
        column->insertWidget(column->indexOf(StatusBar), AudioTimerStatusPanel);

    RecordingTimer = new TKlsTimer(this);
    RecordingTimer->WorkDir = Cfg.RecorderPath;
    RecordingTimer->OnStartTimer = [this](QObject *, TKlsTimerNotifyInfo &Info) { TimerRecordingStart(Info); };
    RecordingTimer->OnStopTimer = [this](QObject *, TKlsTimerNotifyInfo &) { TimerRecordingStop(); };
    BtnAudioTimer->OnClick = [this](QObject *) { BtnAudioTimerClick(); };
    if (QAction *a = Item(QStringLiteral("MnuToolsAudioTimer")))
        connect(a, &QAction::triggered, this, [this] { BtnAudioTimerClick(); });
    RecordingTimer->Load(CfgFolder() + QStringLiteral("timer.lst"), true);
}

void TMainForm::BtnAudioTimerClick()
{
    RecordingTimer->Edit(DialogOwner());
    FollowRecordingTimer();
    UpdateControls(true);
}

void TMainForm::TimerRecordingStart(const TKlsTimerNotifyInfo &Info)
{
    if (Info.FileName.isEmpty())
        return;
    TRemoteRecordTarget target;
    target.Kind = TRemoteRecordTarget::IntoFile;
    const QString ext = QFileInfo(Info.FileName).suffix().toLower();
    if (ext == QLatin1String("kls")) {
        target.FileType = TWavFileType::Kls;
        target.FormatType = Cfg.FileType == TWavFileType::Kls ? Cfg.FileFormat : TWavFileFormat::PCM;
    } else if (ext == QLatin1String("mp3")) {
        target.FileType = TWavFileType::MP3;
        target.FormatType = TWavFileFormat::MP3;
    } else {
        target.FileType = TWavFileType::Riff;
        target.FormatType = TWavFileFormat::PCM;
    }
    target.NameTemplate = ext.isEmpty() ? Info.FileName : Info.FileName.chopped(ext.size() + 1);
    target.ByTimer = true;
    target.Rate = Info.Frequency;
    target.Bitrate = Info.KBPS;
    target.Bits = Info.BitsPerSample;
    target.Stereo = Info.Stereo;
    target.StreamUrl = Info.URL;
    target.StreamerVisible = Info.StreamerVisible;
    target.StreamerPreliminary = Info.StreamerPreliminary;
    if (Info.URL.isEmpty()) {
        target.FromWallMs = Info.StartMs;
        target.UntilWallMs = Info.StopMs;
    }
    RecordingSession->Start(target);
    if (!IsRecording())
        TimerRecordingActive = false;
}

void TMainForm::TimerRecordingStop()
{
    StopAll();
    TimerRecordingActive = false;
}

void TMainForm::ShowTimerStatus()
{
    // While an entry records it is the one named (as running); with none to
    // come there is nothing to name.
    const QString entry = RecordingTimer->GetDescription(RecordingTimer->NextIndex());
    const QString key = RecordingTimer->Running() ? QStringLiteral("AudioTimerRunning") : QStringLiteral("NextAudioTimer");
    AudioTimerStatusPanel->setText(entry.isEmpty() ? QString()
                                                   : QLatin1Char(' ') + Text(key) + QStringLiteral(": ") + entry
                                                         + QStringLiteral(" ..."));
}

void TMainForm::FollowRecordingTimer()
{
    if (!RecordingTimer)
        return;
    const bool enabled = RecordingTimer->Enabled();
    BtnAudioTimer->SetDown(enabled);
    if (enabled || ComponentTag(BtnAudioTimer) != 0)
        ShowTimerStatus();
    const bool shown = enabled && !AudioTimerStatusPanel->text().isEmpty();
    if (AudioTimerStatusPanel->isVisibleTo(this) != shown)
        AudioTimerStatusPanel->setVisible(shown);
    if (!enabled && ComponentTag(BtnAudioTimer) == 0)
        return;
    // Four phases of 500 ms: the button blinks every two seconds and, once
    // the timer is off, ends its cycle at phase 0.
    const int tag = (ComponentTag(BtnAudioTimer) + 1) % 4;
    SetComponentTag(BtnAudioTimer, tag);
    BtnAudioTimer->SetCaption(tag == 1 || tag == 3 ? QStringLiteral(" ") : QString());
    BtnAudioTimer->SetLayout(tag == 3 ? blGlyphRight : blGlyphLeft);
}
