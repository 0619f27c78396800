/*
 * Offers the stereo width as a single track bar, both for a run over the selection and for live
 * processing. The bar is the one source of the value: loading writes to it, while saving and
 * Process read from it. The real-time class builds on the offline dialog, adds an expander of its
 * own and keeps it in step with the bar. It also replaces the button handlers so that the panel
 * can act as a window without a modal dialog.
 */
#include "filters/effects/forms/KlsFilterStereoExpander.h"

#include "filters/effects/EffectFilterEngine.h"
#include "filters/framework/forms/FilterConfigPanel.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxHTrackBar.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"

#include <QCloseEvent>
#include <QLabel>

TStereoExpanderFilter::TStereoExpanderFilter(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("StereoExpanderFilter"));
    setWindowTitle(QStringLiteral("#StereoExpanderFilter"));

    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 170);
    CfgPanel->hide();
    TrackBar = new TVclxHTrackBar(CfgPanel);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    TrackBar->setGeometry(12, 12, 306, 30);
    TrackBar->SetMin(0);
    TrackBar->SetMax(100);
    // Set before OnChange is assigned, so showing the default does not clear a user profile.
    TrackBar->SetPos(TStereoExpanderSettings().Value);
    TrackBar->OnChange = [this](QObject *) { ClearUserProfile(); };
    lblMono = NewLabel(CfgPanel, "lblMono", QStringLiteral("#Mono"), {12, 44, 90, 18});
    lblStereo = NewLabel(CfgPanel, "lblStereo", QStringLiteral("#Stereo"), {120, 44, 90, 18});
    lblStereo->setAlignment(Qt::AlignHCenter);
    lblWide = NewLabel(CfgPanel, "lblWide", QStringLiteral("#Wide"), {228, 44, 90, 18});
    lblWide->setAlignment(Qt::AlignRight);
    NewProfileControls(CfgPanel, 70, UserProfilePanel, lblUserProfile, coBoxUserCfg, BtnUserCfgSave, BtnUserCfgDelete);
    NewConfigButtons(CfgPanel, 134, "CfgBtnOk", "CfgBtnCancel", BtnCfgDefault, CfgBtnOk, CfgBtnCancel);

    // Comes last because the settings loaded there go into the track bar, which must exist by
    // then.
    FormCreate();
}

void TStereoExpanderFilter::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterstereoexpander.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    LoadUserCfg();
}

QString TStereoExpanderFilter::GetSectionName() const
{
    return QString::fromLatin1(TStereoExpanderSettings::Section);
}

void TStereoExpanderFilter::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    TStereoExpanderSettings s;
    s.Load(Ini, Section);
    TrackBar->SetPos(s.Value);
}

void TStereoExpanderFilter::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    TStereoExpanderSettings s{TrackBar->Pos()};
    s.Save(Ini, Section);
}

bool TStereoExpanderFilter::Configure()
{
    return ConfigureOnPanel(*this, CfgPanel, [this] { return ShowSettingsModal(); });
}

bool TStereoExpanderFilter::Process()
{
    // Cleared before the checks, so a refused run also leaves Modified false.
    Modified = false;
    if (!Stereo) {
        kls::messageBox(QStringLiteral("Stereo Expander Filter must work with STEREO wave files"),
                        QStringLiteral("Stereo Expander Filter Error"), kls::MsgButtons::Ok,
                        kls::MsgIcon::Information, 0, this);
        return false;
    }
    // Width is a relation between left and right, so a selection of one channel cannot be
    // processed.
    if (!(ChannelSelected[0] && ChannelSelected[1])) {
        ShowChannelSelectionError();
        return false;
    }
    // A local expander keeps the run apart from the one the real-time subclass feeds with live
    // blocks. It is declared before the engine, which works on it and must not outlive it.
    TStereoExpander expander;
    expander.SetSettings({TrackBar->Pos()});
    TEffectFilterEngine engine(expander, true);
    return ProcessWithEngine(engine, ProcessingText);
}

TStereoExpanderRealTime::TStereoExpanderRealTime(QWidget *Owner)
    : TStereoExpanderFilter(Owner)
{
    setObjectName(QStringLiteral("StereoExpanderRealTime"));
    // Takes its y from the OK button, so it must be created after the base constructor has laid
    // out the panel.
    BtnMinimize = NewButton(CfgPanel, "BtnMinimize", QStringLiteral("_"), {104, CfgBtnOk->y(), 30, 25});
    BtnMinimize->hide();
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };
    // Inside the settings dialog (modal) both buttons only end it.
    CfgBtnOk->OnClick = [this](QObject *) {
        // Leaves at once when modal, so neither the save nor the minimize callback happens here.
        // Outside a dialog the settings are saved first, then the window is minimized if the host
        // has set OnMinimize, and closed otherwise.
        if (isModal())
            return;
        SaveUserCfg();
        if (OnMinimize)
            OnMinimize(this);
        else
            close();
    };
    CfgBtnCancel->OnClick = [this](QObject *) {
        if (!isModal())
            close();
    };
    // The base handler is kept and called first, so moving the bar still clears the user profile.
    // The new value then goes to the live expander and is saved, except while settings are being
    // loaded, when the bar moves because of the load and not because of the user.
    const TNotifyEvent clear = TrackBar->OnChange;
    TrackBar->OnChange = [this, clear](QObject *Sender) {
        clear(Sender);
        FExpander.SetSettings({TrackBar->Pos()});
        if (!IsLoadingCfg())
            SaveUserCfg();
    };
    // The base constructor has already loaded the settings, before the handler above was in place,
    // so the expander has to be given the bar's position once by hand.
    FExpander.SetSettings({TrackBar->Pos()});
    ProgressBarPanel->hide();
    InfoPanel->show();
    CfgPanel->show();
    // For the 330 by 170 panel this gives a window of 332 by 172.
    resize(CfgPanel->width() + 2, CfgPanel->height() + 2);
}

void TStereoExpanderRealTime::SetStereo(bool Value)
{
    TStereoExpanderFilter::SetStereo(Value);
    // Both need the flag: the base checks it before an offline run, and the expander uses it for
    // live blocks.
    FExpander.SetStereo(Value);
}

void TStereoExpanderRealTime::SetFrequency(int Hz)
{
    TStereoExpanderFilter::SetFrequency(Hz);
    FExpander.SetFrequency(Hz);
}

void TStereoExpanderRealTime::ProcessStereo(TStereoFrame *Frames, int Count)
{
    // A profile loaded without moving the bar leaves no change event.
    if (FExpander.Settings().Value != TrackBar->Pos())
        FExpander.SetSettings({TrackBar->Pos()});
    FExpander.ProcessStereo(Frames, Count);
}

void TStereoExpanderRealTime::showEvent(QShowEvent *e)
{
    TStereoExpanderFilter::showEvent(e);
    // Decided at each show and not in the constructor, because a host can set OnMinimize only
    // after the form exists, and the same form may be shown modally or not.
    BtnMinimize->setVisible(!isModal() && bool(OnMinimize));
}

void TStereoExpanderRealTime::closeEvent(QCloseEvent *e)
{
    // The host is told before the base class handles the event, while the form is still whole.
    if (OnClose)
        OnClose(this);
    TStereoExpanderFilter::closeEvent(e);
}
