/*
 * Edits one value, the stereo width, with a single track bar, in two forms. The base form is the
 * offline filter, which copies the value between the bar and its setup and refuses mono documents.
 * The real-time form keeps the settings panel in view and sends each bar movement to FExpander
 * under FLock, while audio calls go through FGuarded. TakeWidth is the one place where the bar's
 * position reaches the expander.
 */
#include "filters/forms/effects/KlsFilterStereoExpander.h"

#include "filters/core/effects/EffectFilters.h"
#include "filters/forms/framework/FilterConfigPanel.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"

#include <QCloseEvent>
#include <QLabel>

TStereoExpanderFilter::TStereoExpanderFilter(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("StereoExpanderFilter"));
    setWindowTitle(QStringLiteral("#StereoExpanderFilter"));
    SetDescriptor(StereoExpanderFilterDescriptor());
    const TSettingsKey<TStereoExpanderSettings> &width =
        SettingsKeyOf(TStereoExpanderSettings::Keys(), &TStereoExpanderSettings::Value);

    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 170);
    CfgPanel->hide();
    TrackBar = new TVclxHTrackBar(CfgPanel);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    TrackBar->setGeometry(12, 12, 306, 30);
    // The range comes from the settings key, so the bar and the stored value share the same
    // limits.
    TrackBar->SetMin(width.IntMin());
    TrackBar->SetMax(width.IntMax());
    // Set before OnChange is assigned, so the default position doesn't count as an edit that
    // clears the profile.
    TrackBar->SetPos(TStereoExpanderSettings().Value);
    TrackBar->OnChange = [this](QObject *) { ClearUserProfile(); };
    lblMono = NewLabel(CfgPanel, "lblMono", QStringLiteral("#Mono"), {12, 44, 90, 18});
    lblStereo = NewLabel(CfgPanel, "lblStereo", QStringLiteral("#Stereo"), {120, 44, 90, 18});
    lblStereo->setAlignment(Qt::AlignHCenter);
    lblWide = NewLabel(CfgPanel, "lblWide", QStringLiteral("#Wide"), {228, 44, 90, 18});
    lblWide->setAlignment(Qt::AlignRight);
    SettingsPanel = new TFilterSettingsPanel(CfgPanel, 70, 134, "CfgBtnOk", "CfgBtnCancel");

    // While this constructor runs, virtual calls reach this class's versions even when a
    // TStereoExpanderRealTime is being built; that class therefore catches up in its own
    // constructor.
    FormCreate();
}

void TStereoExpanderFilter::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText = StageText(0);
    LoadUserCfg();
}

// Returns a reference into the current setup, so ControlsToSettings writes straight to it; Setup()
// must not be null here.
TStereoExpanderSettings &TStereoExpanderFilter::Settings()
{
    return SettingsOf<TStereoExpanderSettings>(*Setup());
}

void TStereoExpanderFilter::SettingsToControls()
{
    TrackBar->SetPos(Settings().Value);
}

void TStereoExpanderFilter::ControlsToSettings()
{
    Settings().Value = TrackBar->Pos();
}

bool TStereoExpanderFilter::Configure()
{
    return ConfigureOnPanel(*this, CfgPanel, [this] { return ShowSettingsModal(); });
}

bool TStereoExpanderFilter::ReadyToRun()
{
    // Mono is refused with a message before the base class makes its own checks.
    if (!Stereo) {
        kls::messageBox(QStringLiteral("Stereo Expander Filter must work with STEREO wave files"),
                        QStringLiteral("Stereo Expander Filter Error"), kls::MsgButtons::Ok,
                        kls::MsgIcon::Information, 0, this);
        return false;
    }
    return TFilterForm::ReadyToRun();
}

TStereoExpanderRealTime::TStereoExpanderRealTime(QWidget *Owner)
    : TStereoExpanderFilter(Owner)
{
    setObjectName(QStringLiteral("StereoExpanderRealTime"));
    BtnMinimize = NewButton(CfgPanel, "BtnMinimize", QStringLiteral("_"),
                            {104, SettingsPanel->y() + SettingsPanel->ButtonsTop(), 30, 25});
    BtnMinimize->hide();
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };
    // Inside the settings dialog (modal) both buttons only end it.
    SettingsPanel->BtnCfgOk->OnClick = [this](QObject *) {
        if (isModal())
            return;
        // OK saves, then minimizes if someone listens for that, which leaves the window open;
        // otherwise it closes.
        SaveUserCfg();
        if (OnMinimize)
            OnMinimize(this);
        else
            close();
    };
    SettingsPanel->BtnCfgCancel->OnClick = [this](QObject *) {
        if (!isModal())
            close();
    };
    // Copied before the handler is replaced, so the new one can still clear the profile first.
    const TNotifyEvent clear = TrackBar->OnChange;
    TrackBar->OnChange = [this, clear](QObject *Sender) {
        clear(Sender);
        TakeWidth();
        // Values that come from a configuration being loaded are not written straight back.
        if (!IsLoadingCfg())
            SaveUserCfg();
    };
    // The base constructor set the bar before the handler above existed, so the expander has to be
    // given the position once here.
    TakeWidth();
    ProgressBarPanel->hide();
    InfoPanel->show();
    CfgPanel->show();
    resize(CfgPanel->width() + 2, CfgPanel->height() + 2);
}

// The base class needs the channel mode for ReadyToRun, the guarded processor for the stream.
void TStereoExpanderRealTime::SetStereo(bool Value)
{
    TStereoExpanderFilter::SetStereo(Value);
    FGuarded.SetStereo(Value);
}

void TStereoExpanderRealTime::SetFrequency(int Hz)
{
    TStereoExpanderFilter::SetFrequency(Hz);
    FGuarded.SetFrequency(Hz);
}

void TStereoExpanderRealTime::SettingsToControls()
{
    TStereoExpanderFilter::SettingsToControls();
    // Covers the case where the bar already stood at the loaded value and reported no change.
    TakeWidth();
}

void TStereoExpanderRealTime::TakeWidth()
{
    // The bar is read before the lock is taken, so the lock covers only the expander. Repeated
    // calls cost little: if the bar handler has already set 40, the call from SettingsToControls
    // finds 40 and does nothing.
    const int width = TrackBar->Pos();
    const std::lock_guard hold(FLock);
    if (FExpander.Settings().Value != width)
        FExpander.SetSettings({width});
}

void TStereoExpanderRealTime::ResetState()
{
    FGuarded.ResetState();
}

void TStereoExpanderRealTime::ProcessStereo(TStereoFrame *Frames, int Count)
{
    FGuarded.ProcessStereo(Frames, Count);
}

void TStereoExpanderRealTime::showEvent(QShowEvent *e)
{
    TStereoExpanderFilter::showEvent(e);
    // Decided at each show, because OnMinimize is assigned after construction and the same window
    // can also be shown modally.
    BtnMinimize->setVisible(!isModal() && bool(OnMinimize));
}

void TStereoExpanderRealTime::closeEvent(QCloseEvent *e)
{
    // The listener is told before the base class handles the event.
    if (OnClose)
        OnClose(this);
    TStereoExpanderFilter::closeEvent(e);
}
