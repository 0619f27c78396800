/*
 * Lists the codec plug-ins and edits the settings of one of them in a shared set of controls. The
 * controls are the only place where pending edits live: PluginIndex says which plug-in they belong
 * to, and UserSettings holds the last accepted values to compare with. Choosing a row first
 * settles the edits of the old plug-in through ConfirmPluginChanges, and only then moves
 * PluginIndex and refills the controls. FSelecting mutes row changes made by code, FDisplaying
 * mutes the rate correction while settings are being shown.
 */
#include "settings/forms/SetupCodecPluginsPage.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/DialogService.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace setupui;

namespace {

// ConfirmPluginChanges finds pending edits with this. A field added to ReadPluginSettings must be
// compared here too, or an edit to it would be dropped without a question.
bool SameSettings(const TKlsPluginSettings &A, const TKlsPluginSettings &B)
{
    return A.Bitrate == B.Bitrate && A.BitrateMin == B.BitrateMin && A.BitrateMax == B.BitrateMax && A.VBR == B.VBR
           && A.VBRQuality == B.VBRQuality;
}

} // namespace

TSetupCodecPluginsPage::TSetupCodecPluginsPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    setObjectName(QStringLiteral("CodecPluginsPage"));
    lbxPlugins = new QListWidget(this);
    lbxPlugins->setObjectName(QStringLiteral("lbxPlugins"));
    sedPluginBitrate = NewSpin(this, "sedPluginBitrate", 8, 9999);
    sedPluginBitrateMin = NewSpin(this, "sedPluginBitrateMin", 8, 9999);
    sedPluginBitrateMax = NewSpin(this, "sedPluginBitrateMax", 8, 9999);
    cbPluginVBR = NewCheck(this, "cbPluginVBR", QStringLiteral("VBR"));
    tbPluginVBRQuality = new TVclxHTrackBar(this);
    tbPluginVBRQuality->setObjectName(QStringLiteral("tbPluginVBRQuality"));
    tbPluginVBRQuality->SetMin(0);
    tbPluginVBRQuality->SetMax(100);
    tbPluginVBRQuality->setMinimumSize(160, 24);
    lblPluginVBRQuality = NewLabel(this, "lblPluginVBRQuality", QStringLiteral("0 %"));
    cbEnablePlugin = NewCheck(this, "cbEnablePlugin", QStringLiteral("#EnablePlugin"));
    BtnPluginSave = NewButton(this, "BtnPluginSave", QStringLiteral("#BtnPluginSave"));
    BtnPluginDefault = NewButton(this, "BtnPluginDefault", QStringLiteral("#Default"));
    BtnPluginConfig = NewButton(this, "BtnPluginConfig", QStringLiteral("#BtnPluginConfig"));

    auto *grid = new QGridLayout;
    grid->addWidget(NewLabel(this, "lblPluginBitrate", QStringLiteral("#PluginBitrate")), 0, 0);
    grid->addWidget(sedPluginBitrate, 0, 1);
    grid->addWidget(NewLabel(this, "lblPluginBitrateMin", QStringLiteral("#PluginBitrateMin")), 1, 0);
    grid->addWidget(sedPluginBitrateMin, 1, 1);
    grid->addWidget(NewLabel(this, "lblPluginBitrateMax", QStringLiteral("#PluginBitrateMax")), 2, 0);
    grid->addWidget(sedPluginBitrateMax, 2, 1);
    grid->addWidget(cbPluginVBR, 3, 0);
    auto *quality = new QHBoxLayout;
    quality->addWidget(tbPluginVBRQuality, 1);
    quality->addWidget(lblPluginVBRQuality);
    grid->addLayout(quality, 3, 1);
    grid->addWidget(cbEnablePlugin, 4, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnPluginSave);
    buttons->addWidget(BtnPluginDefault);
    buttons->addStretch();
    buttons->addWidget(BtnPluginConfig);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbxPlugins, 1);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // currentRowChanged also fires when code moves the row, hence the FSelecting test.
    connect(lbxPlugins, &QListWidget::currentRowChanged, this, [this] {
        if (!FSelecting)
            lbxPluginsClick();
    });
    // The three edits share one handler; each passes itself so that KeepRatesInOrder knows which
    // value the user moved and must stay.
    for (TVclxSpinEdit *edit : {sedPluginBitrate, sedPluginBitrateMin, sedPluginBitrateMax})
        edit->OnChange = [this, edit](QObject *) { KeepRatesInOrder(edit); };
    connect(cbPluginVBR, &QCheckBox::toggled, this, &TSetupCodecPluginsPage::EnableVBRQuality);
    tbPluginVBRQuality->OnChange = [this](QObject *) {
        lblPluginVBRQuality->setText(QString::number(tbPluginVBRQuality->Pos()) + QStringLiteral(" %"));
    };
    BtnPluginSave->OnClick = [this](QObject *) { BtnPluginSaveClick(); };
    // Only the controls take the default values. They count as a pending edit until saved, so the
    // user can still discard them.
    BtnPluginDefault->OnClick = [this](QObject *) {
        if (TKlsPluginManagerInfo *info = Shown())
            DisplayPluginSettings(info->Settings);
    };
    BtnPluginConfig->OnClick = [this](QObject *) { BtnPluginConfigClick(); };
}

// Null until a plug-in has been shown, so callers test the result before using it.
TKlsPluginManagerInfo *TSetupCodecPluginsPage::Shown() const
{
    return PluginIndex >= 0 ? GetPluginManager()->GetInfo(PluginIndex) : nullptr;
}

void TSetupCodecPluginsPage::LoadControls()
{
    TKlsPluginManager *manager = GetPluginManager();
    // Without plug-ins the tab is not switched on here and PluginIndex stays -1, which lets
    // ConfirmOk pass without a question.
    if (manager->GetCount() < 1)
        return;
    Dialog().pgcAudio->setTabVisible(Dialog().pgcAudio->indexOf(Dialog().TabPlugins), true);
    // The list is filled once; a later load leaves the selection and any pending edits as they
    // are.
    if (lbxPlugins->count() > 0)
        return;
    // Rows are added in the manager's order because a row number is used as the plug-in's index.
    // Selecting is muted so that the first plug-in is displayed once, by the explicit call at the
    // end.
    FSelecting = true;
    for (int i = 0; i < manager->GetCount(); ++i)
        lbxPlugins->addItem(manager->GetInfo(i)->Description);
    lbxPlugins->setCurrentRow(0);
    FSelecting = false;
    lbxPluginsClick();
}

void TSetupCodecPluginsPage::lbxPluginsClick()
{
    // This must come before PluginIndex changes: the controls still hold the old plug-in's values,
    // and saving them has to reach that plug-in. On Cancel the row has been put back already.
    if (!ConfirmPluginChanges(false))
        return;
    PluginIndex = lbxPlugins->currentRow();
    TKlsPluginManagerInfo *info = Shown();
    if (!info)
        return;
    // A plug-in without an encoder has nothing to set up, so its rate and VBR controls are
    // disabled; the enable box is not touched by this.
    const bool editable = !info->Encoder.isEmpty();
    const bool any = info->FlagBitrate || info->FlagBitrateMin || info->FlagBitrateMax || info->FlagVBR;
    BtnPluginSave->setEnabled(editable && any);
    BtnPluginDefault->setEnabled(editable && any);
    BtnPluginConfig->setVisible(editable && !info->ConfigProgram.isEmpty());
    BtnPluginConfig->SetHint(info->ConfigDescription);
    sedPluginBitrate->setEnabled(editable && info->FlagBitrate);
    sedPluginBitrateMin->setEnabled(editable && info->FlagBitrateMin);
    sedPluginBitrateMax->setEnabled(editable && info->FlagBitrateMax);
    cbPluginVBR->setEnabled(editable && info->FlagVBR);
    DisplayPluginSettings(info->UserSettings);
    // Set after the display call, since a change of cbPluginVBR there runs EnableVBRQuality, which
    // does not look at the encoder.
    tbPluginVBRQuality->setEnabled(editable && info->FlagVBR && info->UserSettings.VBR);
    cbEnablePlugin->setChecked(info->Enabled());
}

void TSetupCodecPluginsPage::DisplayPluginSettings(const TKlsPluginSettings &Settings)
{
    // Values are shown exactly as stored, even out of order. With a rate of 320 and a maximum of
    // 256, the correction would pull the rate down to 256 and the page would look edited.
    FDisplaying = true;
    sedPluginBitrate->SetValue(Settings.Bitrate);
    sedPluginBitrateMin->SetValue(Settings.BitrateMin);
    sedPluginBitrateMax->SetValue(Settings.BitrateMax);
    cbPluginVBR->setChecked(Settings.VBR);
    tbPluginVBRQuality->SetMin(0);
    tbPluginVBRQuality->SetMax(100);
    tbPluginVBRQuality->SetPos(Settings.VBRQuality);
    // Written here as well, so the text is right whether or not SetPos runs the bar's OnChange.
    lblPluginVBRQuality->setText(QString::number(Settings.VBRQuality) + QStringLiteral(" %"));
    FDisplaying = false;
}

void TSetupCodecPluginsPage::ReadPluginSettings(TKlsPluginSettings &Settings) const
{
    Settings.Bitrate = sedPluginBitrate->Value();
    Settings.BitrateMin = sedPluginBitrateMin->Value();
    Settings.BitrateMax = sedPluginBitrateMax->Value();
    Settings.VBR = cbPluginVBR->isChecked();
    Settings.VBRQuality = tbPluginVBRQuality->Pos();
}

// Minimum <= bit rate <= maximum, whichever of them the user moves.
void TSetupCodecPluginsPage::KeepRatesInOrder(TVclxSpinEdit *Changed)
{
    if (FDisplaying)
        return;
    // The moved value wins and pushes the others. From 96 <= 128 <= 160, a rate of 192 lifts the
    // maximum to 192 and leaves the minimum. The tests are strict, so a corrected edit that
    // reports its own change finds equal values and the chain ends.
    const int v = Changed->Value();
    if (Changed == sedPluginBitrate) {
        if (v > sedPluginBitrateMax->Value())
            sedPluginBitrateMax->SetValue(v);
        if (v < sedPluginBitrateMin->Value())
            sedPluginBitrateMin->SetValue(v);
    } else if (Changed == sedPluginBitrateMin) {
        if (v > sedPluginBitrate->Value())
            sedPluginBitrate->SetValue(v);
        if (v > sedPluginBitrateMax->Value())
            sedPluginBitrateMax->SetValue(v);
    } else {
        // Lowering the maximum to 90 in the same example pulls both the rate and the minimum down
        // to 90.
        if (v < sedPluginBitrate->Value())
            sedPluginBitrate->SetValue(v);
        if (v < sedPluginBitrateMin->Value())
            sedPluginBitrateMin->SetValue(v);
    }
}

// Runs at each toggle of cbPluginVBR, by the user or by DisplayPluginSettings; the quality matters
// only with VBR on.
void TSetupCodecPluginsPage::EnableVBRQuality()
{
    const TKlsPluginManagerInfo *info = Shown();
    tbPluginVBRQuality->setEnabled(info && info->FlagVBR && cbPluginVBR->isChecked());
}

// True means the caller may go on, either because nothing is pending or because the question was
// answered with Yes or No. Without Force, staying on the shown row asks nothing; OK passes Force
// because the row has not moved then.
bool TSetupCodecPluginsPage::ConfirmPluginChanges(bool Force)
{
    TKlsPluginManagerInfo *info = Shown();
    if (!info || (!Force && lbxPlugins->currentRow() == PluginIndex))
        return true;
    TKlsPluginSettings shown;
    ReadPluginSettings(shown);
    if (SameSettings(shown, info->UserSettings) && cbEnablePlugin->isChecked() == info->Enabled())
        return true;
    const kls::MsgResult answer = kls::messageBox(
        info->Description + QStringLiteral("\n\n") + Text(QStringLiteral("MsgQuerySaveChanges")),
        Text(QStringLiteral("QuerySaveChanges")), kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, this);
    // The row goes back to the plug-in whose edits are still in the controls, muted so that this
    // does not raise the question again.
    if (answer == kls::MsgResult::Cancel) {
        FSelecting = true;
        lbxPlugins->setCurrentRow(PluginIndex);
        FSelecting = false;
        return false;
    }
    // After No, UserSettings is left alone, and the edits vanish when the controls are next
    // filled.
    if (answer == kls::MsgResult::Yes)
        Save(*info);
    return true;
}

// Stores the controls in the plug-in's own configuration. The enabled state is set, and the
// message shown, only when it really changed.
void TSetupCodecPluginsPage::Save(TKlsPluginManagerInfo &Info)
{
    ReadPluginSettings(Info.UserSettings);
    Info.SaveConfig();
    if (cbEnablePlugin->isChecked() != Info.Enabled()) {
        Info.SetEnabled(cbEnablePlugin->isChecked());
        AfterPluginConfig(Info.Description);
    }
}

void TSetupCodecPluginsPage::AfterPluginConfig(const QString &Name)
{
    kls::messageBox(Text(QStringLiteral("MsgBoxAfterPluginConfig")).replace(QStringLiteral("%s"), Name),
                    Dialog().windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Information, 0, this);
}

void TSetupCodecPluginsPage::BtnPluginSaveClick()
{
    if (TKlsPluginManagerInfo *info = Shown())
        Save(*info);
}

void TSetupCodecPluginsPage::BtnPluginConfigClick()
{
    const TKlsPluginManagerInfo *info = Shown();
    if (!info || info->ConfigProgram.isEmpty())
        return;
    // Started directly with no arguments, in its own folder.
    QProcess program;
    program.setWorkingDirectory(QFileInfo(info->ConfigProgram).absolutePath());
    program.start(info->ConfigProgram, QStringList());
    // Waits without a time limit, so the dialog does not react until the program ends. The wait is
    // also needed because destroying a QProcess kills a program that is still running.
    if (program.waitForStarted())
        program.waitForFinished(-1);
    AfterPluginConfig(BtnPluginConfig->toolTip());
}
