// The streamer program from the main window: the Tools command that starts
// or ends it, and the recording input it feeds during a stream recording.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsStreamerLink.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/ipc/IpcClient.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>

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
    // Record stream also from the Record button's popup, next to Record.
    if (auto *popup = findChild<QMenu *>(QStringLiteral("BtnRecordPopupMenu"))) {
        QAction *a = new QAction(QStringLiteral("#MnuRunRecordStream"), popup);
        a->setObjectName(QStringLiteral("MnuRunRecordStream1"));
        const QList<QAction *> actions = popup->actions();
        popup->insertAction(actions.size() > 1 ? actions[1] : nullptr, a);
    }
    BindItem("MnuRunRecordStream", [this] { MnuRunRecordStreamClick(); });
    BindItem("MnuRunRecordStream1", [this] { MnuRunRecordStreamClick(); });
    BindItem("MnuFileInternetRadioStreamer", [this] {
        if (QAction *a = Item(QStringLiteral("MnuRunRecordStream")))
            a->trigger();
    });
}

void TMainForm::MnuRunRecordStreamClick()
{
    if (RecordingSession->Recording())
        return;
    BtnRecordClick(TRecordAsk::Stream);
}

void TMainForm::FollowStreamerWindow()
{
    // Asked every second: the link's id (from the working folder) and its
    // window's socket are worked out anew only when that folder changes, and
    // without the socket no streamer of this program runs.
    TStreamerShown &shown = StreamerShown;
    if (!shown.Item)
        shown.Item = Item(QStringLiteral("MnuToolsStreamer"));
    if (!shown.Item)
        return;
    const QString folder = QDir::currentPath();
    if (folder != shown.Folder || shown.Socket.isEmpty()) {
        shown.Folder = folder;
        shown.Socket = klsstreamer::StreamerWindowSocket(StreamerLinkId());
    }
    bool withId = false;
    const bool running = QFileInfo::exists(shown.Socket)
                         && !klsstreamer::FindStreamerWindow(StreamerLinkId(), false, withId).isEmpty();
    if (shown.Item->isChecked() != running)
        shown.Item->setChecked(running);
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
    TWavInpKlsStreamerLink *link = RecordingSession->StreamerInput();
    if (!link) {
        link = new TWavInpKlsStreamerLink;
        link->SetWindow(this);
        // Refused messages and audio lost to a recorder that fell behind go
        // to the log; the recording goes on.
        link->OnError = [](const QString &Text) { qWarning().noquote() << Text; };
        // The device it replaces goes.
        RecordingSession->UseInput(link);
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
    if (TWavInpKlsStreamerLink *link = RecordingSession->StreamerInput())
        link->Streamer().Close();
    RecordingSession->StreamerCfg.reset();
}
