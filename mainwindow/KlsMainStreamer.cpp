// The streamer program from the main window: the Tools command that starts
// or ends it, and the recording input it feeds during a stream recording.
#include "mainwindow/KlsMain.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsStreamerLink.h"

#include "foundation/config/KlsCfg.h"
#include "platform/ipc/IpcClient.h"

#include <QAction>
#include <QMdiArea>

namespace {
// Where a started streamer window goes: at the left of the document area,
// near its bottom.
QPoint streamerPlace(QMdiArea *Area)
{
    const QRect r(Area->mapToGlobal(QPoint(0, 0)), Area->size());
    return {r.left() + 10, r.bottom() - 180};
}
} // namespace

void TMainForm::BindStreamerCommands()
{
    BindItem("MnuToolsStreamer", [this] { MnuToolsStreamerClick(); });
}

void TMainForm::MnuToolsStreamerClick()
{
    bool withId = false;
    const QString window = klsstreamer::FindStreamerWindow(StreamerLinkId(), false, withId);
    if (!window.isEmpty()) {
        kls::IpcPostMessage(window, klsstreamer::WmClose, 0, 0);
        return;
    }
    TWavInpKlsStreamerLinkCtrl ctrl;
    const QPoint at = streamerPlace(MdiArea);
    ctrl.Open(StreamerLinkId(), at.x(), at.y(), true, true, false, false, 0);
}

void TMainForm::UseStreamerInput()
{
    const TKlsStreamerCfg &cfg = *RecordingSession->StreamerCfg;
    auto *link = dynamic_cast<TWavInpKlsStreamerLink *>(Input);
    if (!link) {
        if (Input) {
            Input->SetOpen(false);
            delete Input;
        }
        link = new TWavInpKlsStreamerLink(this);
        link->SetWindow(this);
        Input = link;
    }
    const QPoint at = streamerPlace(MdiArea);
    TWavInpKlsStreamerLinkCtrl &ctrl = link->Streamer();
    ctrl.Open(StreamerLinkId(), at.x(), at.y(), cfg.Visible, false, cfg.CloseWhenDone, cfg.Remote,
              cfg.PreliminarySeconds);
    if (!cfg.URL.isEmpty())
        ctrl.SendURL(cfg.URL);
    ctrl.SendRun();
}

void TMainForm::CloseStreamerInput()
{
    if (auto *link = dynamic_cast<TWavInpKlsStreamerLink *>(Input))
        link->Streamer().Close();
    RecordingSession->StreamerCfg.reset();
}
