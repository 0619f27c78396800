// The application's idle work: the play position between the play timer's
// ticks, a step of the recording or of the level monitoring, the editors'
// peaks, and the share of the CPU the idle loop may take ([Default] CPUaudio).
#include "mainwindow/KlsMain.h"

#include "foundation/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "foundation/config/KlsSupport.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/ui/KlsAppIdle.h"

#include <QLabel>

#include <algorithm>

void TMainForm::BindIdle()
{
    AppIdle = new TApplicationIdle(this);
    AppIdle->OnIdle = [this](bool &Done) { ApplicationIdle(Done); };
}

void TMainForm::ApplicationIdle(bool &Done)
{
    bool limit = true;
    if (Output && Output->Start()) {
        UpdatePlayPosition();
        // The play timer's next tick leaves the position to this step.
        Transport->PlayTicks = 0;
        Done = false;
        limit = !AppOverloadInfoPanel->isVisible();
    } else if (IsRecording()) {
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
    if (!ProcessEditorPeaks(0)) {
        Done = false;
        limit = false;
    }
    if (limit && !Done)
        LimitCpuLoad(12, 200, quint32(std::max(Cfg.CPUaudio, 0)));
}
