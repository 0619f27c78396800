/*
 * Makes one set of profile and button controls and lays it out in one of two ways. CreateControls
 * makes, names and wires the controls; the public constructor then places them as rows, NewColumn
 * as a column. It has to run before any control is placed, since the pointers are null until then.
 * In the row layout the profile controls lie on UserProfilePanel; in the column they lie on the
 * panel itself and UserProfilePanel stays null.
 */
#include "filters/forms/framework/FilterSettingsPanel.h"

#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace {

constexpr int PanelWidth = 330;
constexpr int ProfileHeight = 56;
constexpr int ButtonHeight = 25;

} // namespace

TFilterSettingsPanel::TFilterSettingsPanel(QWidget *Parent)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("SettingsPanel"));
}

void TFilterSettingsPanel::CreateControls(QWidget *ProfileParent, const char *OkName, const char *CancelName)
{
    lblUserProfile = TFilterForm::NewLabel(ProfileParent, "lblUserProfile", QStringLiteral("#UserProfile"), {});
    coBoxUserCfg = new QComboBox(ProfileParent);
    coBoxUserCfg->setObjectName(QStringLiteral("coBoxUserCfg"));
    coBoxUserCfg->setEditable(true);
    BtnUserCfgSave = TFilterForm::NewButton(ProfileParent, "BtnUserCfgSave", QStringLiteral("#Save"), {});
    BtnUserCfgDelete = TFilterForm::NewButton(ProfileParent, "BtnUserCfgDelete", QStringLiteral("#Delete"), {});
    BtnCfgDefault = TFilterForm::NewButton(this, "BtnCfgDefault", QStringLiteral("#Default"), {});
    BtnCfgOk = TFilterForm::NewButton(this, OkName, QStringLiteral("#Ok"), {});
    BtnCfgOk->SetModalResult(mrOk);
    BtnCfgOk->SetDefault(true);
    BtnCfgCancel = TFilterForm::NewButton(this, CancelName, QStringLiteral("#Cancel"), {});
    BtnCfgCancel->SetModalResult(mrCancel);
    BtnCfgCancel->SetCancel(true);
}

TFilterSettingsPanel::TFilterSettingsPanel(QWidget *Parent, int ProfileTop, int ButtonsTop, const char *OkName,
                                           const char *CancelName)
    : TFilterSettingsPanel(Parent)
{
    // Both tops come in Parent's coordinates, so the difference is the row's place inside this
    // panel: 200 and 260 give 60, and a height of 60 + 25 = 85.
    FButtonsTop = ButtonsTop - ProfileTop;
    // The height never falls below the profile row's: a difference of 0 would give 25 and cut the
    // drop-down off, so 56 is used.
    setGeometry(0, ProfileTop, PanelWidth, std::max(FButtonsTop + ButtonHeight, ProfileHeight));
    UserProfilePanel = new QWidget(this);
    UserProfilePanel->setObjectName(QStringLiteral("UserProfilePanel"));
    UserProfilePanel->setGeometry(0, 0, PanelWidth, ProfileHeight);
    CreateControls(UserProfilePanel, OkName, CancelName);
    lblUserProfile->setGeometry(12, 0, 300, 18);
    // The buttons hold "Speichern" and "Löschen".
    coBoxUserCfg->setGeometry(12, 20, 162, 24);
    // Both rows end at 320: Delete at 250 + 70, Cancel at 230 + 90.
    BtnUserCfgSave->setGeometry(178, 20, 70, 24);
    BtnUserCfgDelete->setGeometry(250, 20, 70, 24);
    BtnCfgDefault->setGeometry(12, FButtonsTop, 90, ButtonHeight);
    BtnCfgOk->setGeometry(136, FButtonsTop, 90, ButtonHeight);
    BtnCfgCancel->setGeometry(230, FButtonsTop, 90, ButtonHeight);
}

TFilterSettingsPanel *TFilterSettingsPanel::NewColumn(QWidget *Parent, int Left, int Top, int Width)
{
    auto *panel = new TFilterSettingsPanel(Parent);
    // 133 is the top of the last row, 108, plus the button height of 25.
    panel->setGeometry(Left, Top, Width, 133);
    panel->CreateControls(panel, "BtnCfgOk", "BtnCfgCancel");
    panel->lblUserProfile->setGeometry(0, 0, 150, 18);
    // Only the drop-down follows Width; the buttons reach 78 + 72 = 150, so a narrower column
    // clips them.
    panel->coBoxUserCfg->setGeometry(0, 20, Width, 24);
    panel->BtnUserCfgSave->setGeometry(0, 48, 72, 24);
    panel->BtnUserCfgDelete->setGeometry(78, 48, 72, 24);
    panel->BtnCfgDefault->setGeometry(0, 78, 150, 24);
    panel->BtnCfgOk->setGeometry(0, 108, 72, ButtonHeight);
    panel->BtnCfgCancel->setGeometry(78, 108, 72, ButtonHeight);
    panel->FButtonsTop = 108;
    return panel;
}
