/*
 * Offers two radio buttons in one group and stores the choice in CDBurnTyp, 0 for the first and 1
 * for the second. The handlers write only while ControlsReady() holds, and only for the button
 * going on, so one switch makes one write.
 */
#include "settings/forms/SetupCDBurnerPage.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "settings/forms/SetupControls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

using namespace setupui;

TSetupCDBurnerPage::TSetupCDBurnerPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    grpAudioCDBurner = NewGroup(this, "grpAudioCDBurner", QStringLiteral("#grpAudioCDBurner"));
    rbCDBurnIntern = NewRadio(grpAudioCDBurner, "rbCDBurnIntern", QStringLiteral("#rbCDBurnIntern"));
    rbCDBurnNero = NewRadio(grpAudioCDBurner, "rbCDBurnNero", QStringLiteral("#rbCDBurnNero"));
    auto *row = new QHBoxLayout(grpAudioCDBurner);
    row->addWidget(rbCDBurnIntern);
    row->addWidget(rbCDBurnNero);
    row->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grpAudioCDBurner);
    grpAudioCDBurner->setVisible(true);
    connect(rbCDBurnIntern, &QRadioButton::toggled, this, [this](bool On) {
        if (On && ControlsReady())
            Cfg().CDBurnTyp = 0;
    });
    connect(rbCDBurnNero, &QRadioButton::toggled, this, [this](bool On) {
        if (On && ControlsReady())
            Cfg().CDBurnTyp = 1;
    });
}

// A stored value other than 0 selects the second button. If that button is checked already,
// setChecked emits nothing and no handler runs.
void TSetupCDBurnerPage::LoadControls()
{
    (Cfg().CDBurnTyp != 0 ? rbCDBurnNero : rbCDBurnIntern)->setChecked(true);
}
