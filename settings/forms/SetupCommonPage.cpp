/*
 * Ties ten check boxes to flags of the configuration record and lays them out in two columns.
 * AddFlag receives the box's name, its caption key and the TCfg member it stands for, so no
 * handler is written here, and loading is just LoadFlags. A new option needs its AddFlag call and
 * an entry in the array that fills the grid.
 */
#include "settings/forms/SetupCommonPage.h"

#include "foundation/core/config/KlsCfgRecord.h"

#include <QCheckBox>
#include <QGridLayout>

TSetupCommonPage::TSetupCommonPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    cbWelcomeScreen = AddFlag(this, "cbWelcomeScreen", QStringLiteral("#cbWelcomeScreen"), &TCfg::WelcomeScreen);
    cbWelcomeSound = AddFlag(this, "cbWelcomeSound", QStringLiteral("#cbWelcomeSound"), &TCfg::WelcomeSound);
    cbQueryOverwrite = AddFlag(this, "cbQueryOverwrite", QStringLiteral("#cbQueryOverwrite"), &TCfg::QueryOverwrite);
    cbWarnHighCpu = AddFlag(this, "cbWarnHighCpu", QStringLiteral("#cbWarnHighCpu"), &TCfg::WarnHighCpuConsumption);
    cbWarnMultipleInstance = AddFlag(this, "cbWarnMultipleInstance", QStringLiteral("#cbWarnMultipleInstance"),
                                     &TCfg::WarnMultipleInstance);
    cbAutoOpenEditor = AddFlag(this, "cbAutoOpenEditor", QStringLiteral("#cbAutoOpenEditor"), &TCfg::AutoOpenEditor);
    cbLoadLastEditors =
        AddFlag(this, "cbLoadLastEditors", QStringLiteral("#cbLoadLastEditors"), &TCfg::ReloadLastEditors);
    cbLoadLastFile = AddFlag(this, "cbLoadLastFile", QStringLiteral("#cbLoadLastFile"), &TCfg::ReloadLastFile);
    cbAcousticEndSignal =
        AddFlag(this, "cbAcousticEndSignal", QStringLiteral("#cbAcousticEndSignal"), &TCfg::AcousticEndSignal);
    cbNewOpenEditor = AddFlag(this, "cbNewOpenEditor", QStringLiteral("#cbNewOpenEditor"), &TCfg::NewOpenEditor);

    auto *grid = new QGridLayout(this);
    // The order here decides the place on the page, not the order of creation above.
    QCheckBox *const boxes[] = {cbWelcomeScreen,  cbWelcomeSound,    cbQueryOverwrite, cbWarnHighCpu,
                                cbWarnMultipleInstance, cbAutoOpenEditor, cbLoadLastEditors, cbLoadLastFile,
                                cbAcousticEndSignal, cbNewOpenEditor};
    int i = 0;
    for (QCheckBox *box : boxes) {
        // Fills downwards, five to a column: box 7 lands in row 2 of column 1. An eleventh box
        // would open a third column.
        grid->addWidget(box, i % 5, i / 5);
        ++i;
    }
    // Row 5 stays empty and takes the spare height, keeping the boxes together at the top.
    grid->setRowStretch(5, 1);
}
