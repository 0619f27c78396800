/*
 * Offers the program language and two priorities. The index of the chosen item is itself the
 * stored value, so the order of the list items must match the meaning of the numbers in Cfg().
 * Handlers store a choice at once, and LoadControls() shows the stored numbers.
 */
#include "settings/forms/SetupGeneralPage.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "settings/forms/SetupControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

using namespace setupui;

TSetupGeneralPage::TSetupGeneralPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    grpLanguage = NewGroup(this, "grpLanguage", QStringLiteral("#grpLanguage"));
    grpPriority = NewGroup(this, "grpPriority", QStringLiteral("#grpPriority"));
    coboxLanguage = NewList(grpLanguage, "coboxLanguage", {QStringLiteral("#German"), QStringLiteral("#English")});
    // Both priority lists use this order, and the position is what gets stored: Idle is 0 and High
    // is 2.
    const QStringList levels = {QStringLiteral("#Idle"), QStringLiteral("#Normal"), QStringLiteral("#High"),
                                QStringLiteral("#Realtime")};
    cbxPriority = NewList(grpPriority, "cbxPriority", levels);
    cbxPriorityAudio = NewList(grpPriority, "cbxPriorityAudio", levels);

    auto *language = new QHBoxLayout(grpLanguage);
    language->addWidget(coboxLanguage);
    auto *priority = new QFormLayout(grpPriority);
    priority->addRow(NewLabel(grpPriority, "lblPriority", QStringLiteral("#lblPriority")), cbxPriority);
    priority->addRow(NewLabel(grpPriority, "lblPriorityAudio", QStringLiteral("#lblPriorityAudio")), cbxPriorityAudio);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(grpLanguage, 1);
    row->addWidget(grpPriority, 2);

    // activated comes only from a choice by the user, so selecting an item from code does not
    // write to Cfg().
    connect(coboxLanguage, &QComboBox::activated, this, [this](int Index) { Cfg().Language = Index; });
    connect(cbxPriority, &QComboBox::activated, this, [this](int Index) { Cfg().Priority = Index; });
    connect(cbxPriorityAudio, &QComboBox::activated, this, [this](int Index) { Cfg().PriorityAudio = Index; });
}

void TSetupGeneralPage::LoadControls()
{
    // Any language number other than 0 shows as English, item 1. The stored number stays until the
    // user picks an item.
    ShowItem(coboxLanguage, Cfg().Language == 0 ? 0 : 1);
    ShowItem(cbxPriority, Cfg().Priority, 1);
    ShowItem(cbxPriorityAudio, Cfg().PriorityAudio, 1);
}
