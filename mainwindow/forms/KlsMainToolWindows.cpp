// The tool windows of the main window: the tool dock at the bottom edge,
// which takes the analysis windows while they are docked, and the one step
// that points every tool window at the current document.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsLiveChain.h"

#include "filters/forms/effects/KlsMainEffects.h"
#include "filters/forms/plugins/KlsMainPlugins.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsSignalDesk.h"
#include "mainwindow/forms/KlsEventHook.h"
#include "mainwindow/forms/KlsMainToolDock.h"

#include <QBoxLayout>
#include <QMdiArea>
#include <QEvent>

#include <algorithm>

namespace {

constexpr int MinDockHeight = 10;

} // namespace

void TMainForm::BuildToolDock()
{
    auto *column = qobject_cast<QBoxLayout *>(centralWidget()->layout());
    ToolDockPanel = new QWidget(centralWidget());
    ToolDockPanel->setObjectName(QStringLiteral("ToolDockPanel"));
    // The minimum also holds for the stored height: a stored 0 opens the dock 10 pixels high, so
    // its bar can still be dragged.
    ToolDockPanel->setFixedHeight(std::max(MinDockHeight, ReadToolDockHeight()));
    auto *fill = new QVBoxLayout(ToolDockPanel);
    fill->setContentsMargins(0, 0, 0, 0);
    ToolDock = new TKlsMainToolDockPanel(ToolDockPanel);
    fill->addWidget(ToolDock);
    ToolDockPanelTopSplitter = new TToolDockSplitter(Qt::Horizontal, centralWidget());
    ToolDockPanelTopSplitter->setObjectName(QStringLiteral("ToolDockPanelTopSplitter"));
    // Dragging the bar up makes the dock taller.
    ToolDockPanelTopSplitter->OnMoved = [this](int Delta) {
        // Delta is positive downwards, hence the subtraction: at a height of 120, a move of -15
        // gives 135.
        ToolDockPanel->setFixedHeight(std::max(MinDockHeight, ToolDockPanel->height() - Delta));
    };
    new TEventHook(ToolDockPanel, [this](QEvent *Event) {
        if (Event->type() == QEvent::Resize)
            ToolDockPanelResize();
        return false;
    });
    // Hidden until a window is docked; then the bottom panels put them in place.
    ToolDockPanel->hide();
    ToolDockPanelTopSplitter->hide();
    QWidget *documents = centralWidget()->findChild<QWidget *>(QStringLiteral("ClientPanel"), Qt::FindDirectChildrenOnly);
    // Directly below the documents. If the layout holds neither widget, indexOf gives -1 and the
    // dock goes to the top of the column.
    const int at = column->indexOf(documents ? documents : static_cast<QWidget *>(MdiArea)) + 1;
    column->insertWidget(at, ToolDockPanel);
    // Inserted at the same index as the panel, which pushes the panel down and leaves the bar
    // above it.
    column->insertWidget(at, ToolDockPanelTopSplitter);
}

void TMainForm::DockToolWindow(QWidget *Form)
{
    // isHidden asks for the panel's own state, so this also works while the main window is not
    // shown yet. The panel is opened before docking because DockForm cuts the form to the dock's
    // width.
    if (ToolDockPanel->isHidden()) {
        ToolDockPanel->show();
        ToolDockPanelTopSplitter->show();
        ArrangeBottomPanels();
    }
    ToolDock->DockForm(Form);
}

void TMainForm::UndockToolWindow(QWidget *Form)
{
    // The panel closes only when this call took out the last column; a form that was not docked
    // changes nothing.
    if (ToolDock->UndockForm(Form) && ToolDock->IsEmpty()) {
        ToolDockPanelTopSplitter->hide();
        ToolDockPanel->hide();
        ArrangeBottomPanels();
    }
}

void TMainForm::ToolDockPanelResize()
{
    // Runs on every resize event of the panel, so a drag of the top bar stores the height as it
    // goes.
    WriteToolDockHeight(ToolDockPanel->height());
}

void TMainForm::BindToolWindows()
{
    if (LiveChain->SpeedResampler)
        UpdateSpeedResampler();
    UpdateHoldPitchShifter();
    UpdatePitchShifter();
    Displays->BindToCurrent();
    if (Specials)
        Specials->SetWav(&Documents->ActiveWav());
    BindEffectsRack();
    BindPluginRack();
    // Runs after both racks are bound, so they get the length of the document they now work on.
    UpdateRackLengths();
}

void TMainForm::UpdateRackLengths()
{
    // Both racks get the same frame count; either may not exist yet.
    const int32_t frames = Documents->ActiveWav().NumSamples;
    if (EffectsForm)
        EffectsForm->SetNumSamples(frames);
    if (PluginRack)
        PluginRack->SetNumSamples(frames);
}
