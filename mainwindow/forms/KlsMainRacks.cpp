// The main window's real-time racks: the effects rack opened and closed by
// its button, bound to the current document and the playing stream. Each rack
// puts what it runs into the session's live chain, through which every block
// passes before it is converted for the device (the plug-ins ahead of the
// effects). Both racks live in a column right of the master panel, each
// under its caption bar.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsLiveChain.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavOut.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "filters/forms/plugins/KlsMainPlugins.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsEventHook.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr int EffectsAreaWidth = 130;
constexpr int SplitWidth = 3;
constexpr int CaptionHeight = 16;

QLabel *CaptionBar(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *bar = new QLabel(Text, Parent);
    bar->setObjectName(QLatin1String(Name));
    bar->setAutoFillBackground(true);
    bar->setIndent(4);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::BrightText));
    bar->setPalette(pal);
    QFont font = bar->font();
    font.setBold(true);
    bar->setFont(font);
    bar->hide();
    return bar;
}

} // namespace

void TMainForm::BuildMasterEffectsArea(QBoxLayout *Row)
{
    auto *split = new QFrame(Row->parentWidget());
    split->setObjectName(QStringLiteral("MasterEffectsHSplitPanel"));
    split->setFrameStyle(QFrame::VLine | QFrame::Raised);
    split->setFixedWidth(SplitWidth);
    split->hide();
    MasterEffectsHSplitPanel = split;
    MasterEffectsPanel = new QWidget(Row->parentWidget());
    MasterEffectsPanel->setObjectName(QStringLiteral("MasterEffectsPanel"));
    MasterEffectsPanel->setFixedWidth(EffectsAreaWidth);
    MasterEffectsPanel->hide();
    new TEventHook(MasterEffectsPanel, [this](QEvent *Event) {
        if (Event->type() == QEvent::Resize)
            ArrangeMasterEffectsArea();
        return false;
    });
    MasterEffectsVSplitPanel1 = CaptionBar(MasterEffectsPanel, "MasterEffectsVSplitPanel1", QStringLiteral("Effects"));
    MasterEffectsVSplitPanel2 = CaptionBar(MasterEffectsPanel, "MasterEffectsVSplitPanel2", QStringLiteral("Plugins"));
    Row->addWidget(MasterEffectsHSplitPanel);
    Row->addWidget(MasterEffectsPanel);
}

void TMainForm::ShowMasterEffectsArea(bool Show)
{
    if (Show) {
        // The area belongs to the master panel: hidden with it, the racks
        // stay open out of sight.
        if (!MasterPanel->isHidden() && (EffectsForm || PluginRack)) {
            // Wider when a name would not fit: fonts differ from the design's.
            int width = EffectsAreaWidth;
            for (const QWidget *rack : {static_cast<QWidget *>(EffectsForm), static_cast<QWidget *>(PluginRack)})
                if (rack)
                    width = std::max(width, rack->sizeHint().width());
            MasterEffectsPanel->setFixedWidth(width);
            const bool shown = MasterEffectsPanel->isVisible();
            MasterEffectsHSplitPanel->show();
            MasterEffectsPanel->show();
            if (!shown)
                KeepEditorsInSight();
            return;
        }
    }
    for (QWidget *w : {MasterEffectsPanel, MasterEffectsHSplitPanel, static_cast<QWidget *>(MasterEffectsVSplitPanel1),
                       static_cast<QWidget *>(MasterEffectsVSplitPanel2)})
        w->hide();
}

void TMainForm::ArrangeMasterEffectsArea()
{
    if (MasterEffectsPanel->isHidden())
        return;
    const int width = MasterEffectsPanel->width();
    int top = 0;
    auto place = [&](QLabel *Caption, QWidget *Rack) {
        Caption->setVisible(Rack != nullptr);
        if (!Rack)
            return;
        Caption->setGeometry(0, top, width, CaptionHeight);
        top += CaptionHeight;
        // A long list of plug-ins scrolls inside the space that is left.
        Rack->setGeometry(0, top, width, std::min(Rack->sizeHint().height(), std::max(MasterEffectsPanel->height() - top, 0)));
        top += Rack->height();
    };
    place(MasterEffectsVSplitPanel1, EffectsForm);
    place(MasterEffectsVSplitPanel2, PluginRack);
}

void TMainForm::KeepEditorsInSight(bool KeepPlaces)
{
    // The place takes its room from the documents' area: editors that would
    // now reach past its right or bottom edge move in, and shrink where they
    // are wider than the area.
    if (QWidget *central = centralWidget(); central && central->layout())
        central->layout()->activate();
    const QSize area = MdiArea->viewport()->size();
    // Not laid out yet: there is nothing to fit into.
    if (area.isEmpty())
        return;
    for (QMdiSubWindow *frame : MdiArea->subWindowList()) {
        if (frame->isMaximized() || frame->isMinimized() || !frame->isVisible())
            continue;
        QRect g = frame->geometry();
        const QPoint from = KeepPlaces ? QPoint(std::max(g.left(), 0), std::max(g.top(), 0)) : QPoint();
        g.setWidth(std::max(std::min(g.width(), area.width() - from.x()), frame->minimumWidth()));
        g.setHeight(std::max(std::min(g.height(), area.height() - from.y()), frame->minimumHeight()));
        g.moveLeft(std::clamp(g.left(), 0, std::max(0, area.width() - g.width())));
        g.moveTop(std::clamp(g.top(), 0, std::max(0, area.height() - g.height())));
        if (g != frame->geometry())
            frame->setGeometry(g);
    }
}

void TMainForm::CascadeChildren()
{
    // The cascade sizes every window by what it asks for, which may be more
    // than the area holds.
    MdiArea->cascadeSubWindows();
    KeepEditorsInSight(true);
}

void TMainForm::StoreRackFlag(bool TCfg::*Flag, const char *Key, bool On)
{
    Cfg.*Flag = On;
    if (!KlsCfgFlags.CfgWritesBlocked)
        WriteIniFileBool(CfgIniFileName(), QStringLiteral("Flags"), QLatin1String(Key), On);
}

void TMainForm::RestoreRacks()
{
    // The racks must not take the foreground from where it was.
    QWidget *foreground = QApplication::activeWindow();
    if (Cfg.EffectsOn && TMainFormParts::EffectsRack && !EffectsForm) {
        BtnEffects->SetDown(true);
        BtnEffectsClick();
    }
    if (Cfg.PluginsOn && TMainFormParts::PluginRack && !PluginRack) {
        BtnPlugins->SetDown(true);
        BtnPluginsClick();
    }
    if (foreground)
        foreground->activateWindow();
}

void TMainForm::SwitchOffRacks()
{
    EffectsOffForRecording = EffectsOffForRecording || EffectsForm;
    PluginsOffForRecording = PluginsOffForRecording || PluginRack;
    if (EffectsForm)
        EffectsForm->close();
    ClosePluginRack();
}

void TMainForm::ReopenRacksAfterRecording()
{
    QWidget *foreground = QApplication::activeWindow();
    if (std::exchange(EffectsOffForRecording, false) && !EffectsForm)
        ShowEffectsRack(true);
    if (std::exchange(PluginsOffForRecording, false) && !PluginRack) {
        BtnPlugins->SetDown(true);
        BtnPluginsClick();
    }
    if (foreground)
        foreground->activateWindow();
}

void TMainForm::BtnEffectsClick()
{
    ShowEffectsRack(BtnEffects->Down());
}

void TMainForm::ShowEffectsRack(bool Show)
{
    BtnEffects->SetDown(Show);
    if (Show) {
        if (!EffectsForm) {
            EffectsForm = new TEffectsForm(MasterEffectsPanel, LiveChain->Effects);
            EffectsForm->OnClose = [this](QObject *) { EffectsRackClosed(); };
            EffectsForm->OnChange = [this](QObject *) { EffectsChangedWhilePlaying(); };
            BindToolWindows();
            StoreRackFlag(&TCfg::EffectsOn, "EffectsOn", true);
        }
        ShowMasterEffectsArea(true);
        EffectsForm->show();
        ArrangeMasterEffectsArea();
        RequestMenuRefresh();
    } else if (EffectsForm) {
        // The rack's close notification lays the place out again.
        EffectsForm->close();
    }
}

void TMainForm::EffectsRackClosed()
{
    // The rack frees itself once closed.
    const bool active = EffectsForm && EffectsForm->HasActiveEffects();
    {
        // The transport's thread runs the rack's blocks until now.
        const TTransport::TLock hold = Transport->Hold();
        EffectsForm = nullptr;
    }
    BtnEffects->SetDown(false);
    if (active)
        EffectsChangedWhilePlaying();
    StoreRackFlag(&TCfg::EffectsOn, "EffectsOn", false);
    RequestMenuRefresh();
    ShowMasterEffectsArea(BtnEffects->Down() || BtnPlugins->Down());
    ArrangeMasterEffectsArea();
}

void TMainForm::RestartPlaybackIfPlaying()
{
    if (Session->Playing())
        RequestPlay(Transport->Backward, Transport->SpeedNumber);
}

void TMainForm::EffectsChangedWhilePlaying()
{
    // The chain runs a switched effect from its next block on: the sound goes
    // on without a restart, which would drop what the device holds and the
    // effects' tails. Only the position's delay follows the new chain.
    if (!Session->Playing())
        return;
    TTransport &t = *Transport;
    const TTransport::TLock hold = t.Hold();
    t.LatencyFrames = LiveChain->SpeedPitchDelay();
    if (PluginRack)
        t.LatencyFrames += PluginRack->GetSampleDelay();
    if (EffectsForm) {
        BindEffectsRack();
        UpdateRackLengths();
        t.LatencyFrames += EffectsForm->GetSampleDelay();
    }
    // What the device holds but has not taken yet is made again through the
    // new chain, unless a pitch shifter's state stands in the way.
    if (!LiveChain->Shifting())
        t.Rerender();
}

void TMainForm::BindEffectsRack()
{
    if (!EffectsForm)
        return;
    const TWav &wav = Documents->ActiveWav();
    if (Session->Playing()) {
        EffectsForm->SetBlockSize(Session->Output()->BufferSize() / std::max(1, Transport->OutputChannels * (Transport->OutputBits / 8)));
        EffectsForm->SetFrequency(Session->Output()->Frequency());
        EffectsForm->SetStereo(Transport->StereoOutput);
    } else {
        EffectsForm->SetFrequency(wav.Frequency > 0 ? wav.Frequency : 44100);
        EffectsForm->SetStereo((wav.Stereo || ForceStereo) && Cfg.PlayStereo);
    }
    EffectsForm->SetWavTmp(wav.Tmp.get());
}
