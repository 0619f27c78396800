/*
 * Builds the page and writes each choice into the record as soon as the user makes it; there is no
 * separate apply step. A position in the time grid list is also an index into SetupTimeGrids, so
 * loading looks the stored value up and choosing reads it back. For the transposer, loading
 * selects the radio button through Choose, which runs TransposerModeClick even when that button
 * was checked already, so the quality list is shown or hidden to match the record on each load.
 */
#include "settings/forms/SetupAudioOptionsPage.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace setupui;

// Entry 0 means no grid and belongs to the item "---"; it is also what an index outside the list
// stores.
const int SetupTimeGrids[10] = {0, 1, 2, 4, 8, 10, 25, 50, 75, 100};

TSetupAudioOptionsPage::TSetupAudioOptionsPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    // The first two captions are written out, the others come from the table: index 5 holds 10 and
    // reads "1 / 10". Reordering the table therefore needs a look at these two and at the fixed
    // index in BtnTimeGridCDROMClick.
    QStringList grids = {QStringLiteral("---"), QStringLiteral("1")};
    for (int i = 2; i < 10; ++i)
        grids << QStringLiteral("1 / ") + QString::number(SetupTimeGrids[i]);
    coboxTimeGrid = NewList(this, "coboxTimeGrid", grids);
    BtnTimeGridCDROM = NewButton(this, "BtnTimeGridCDROM", QStringLiteral("CDROM"));
    cbQueryCorrTimeGrid =
        AddFlag(this, "cbQueryCorrTimeGrid", QStringLiteral("#cbQueryCorrTimeGrid"), &TCfg::TimeGridQuery);
    // Both radio buttons start as children of the page; the layouts below move them into the same
    // group box, which keeps them mutually exclusive.
    rbTransposeKlarisonic = NewRadio(this, "rbTransposeKlarisonic", QStringLiteral("#rbTransposeKlarisonic"));
    rbTransposeDiracLE = NewRadio(this, "rbTransposeDiracLE", QStringLiteral("#rbTransposeDiracLE"));
    cbxTransposerQuality = NewList(this, "cbxTransposerQuality",
                                   {QStringLiteral("#TransposerQualityPreview"), QStringLiteral("#TransposerQualityGood"),
                                    QStringLiteral("#TransposerQualityBetter"),
                                    QStringLiteral("#TransposerQualityBest")});

    auto *grid = NewGroup(this, "grpTimeGrid", QStringLiteral("#grpTimeGrid"));
    auto *gridRows = new QGridLayout(grid);
    gridRows->addWidget(NewLabel(grid, "lblTimeGrid", QStringLiteral("#lblTimeGrid")), 0, 0);
    gridRows->addWidget(coboxTimeGrid, 0, 1);
    gridRows->addWidget(BtnTimeGridCDROM, 0, 2);
    gridRows->addWidget(cbQueryCorrTimeGrid, 1, 0, 1, 4);
    gridRows->setColumnStretch(3, 1);
    auto *transposer = NewGroup(this, "grpTransposer", QStringLiteral("#grpTransposer"));
    auto *modes = new QVBoxLayout(transposer);
    modes->addWidget(rbTransposeKlarisonic);
    auto *dirac = new QHBoxLayout;
    dirac->addWidget(rbTransposeDiracLE);
    dirac->addWidget(cbxTransposerQuality);
    dirac->addStretch();
    modes->addLayout(dirac);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    layout->addWidget(transposer);
    layout->addStretch();

    // activated reports only the user's own choice, so setCurrentIndex in LoadControls does not
    // write to the record.
    connect(coboxTimeGrid, &QComboBox::activated, this, [this](int Index) { coboxTimeGridChange(Index); });
    BtnTimeGridCDROM->OnClick = [this](QObject *) { BtnTimeGridCDROMClick(); };
    // Switching modes toggles both buttons; only the one going on acts, so the mode is stored
    // once.
    connect(rbTransposeKlarisonic, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            TransposerModeClick(0);
    });
    connect(rbTransposeDiracLE, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            TransposerModeClick(1);
    });
    connect(cbxTransposerQuality, &QComboBox::activated, this, [this](int Index) {
        FQualityTag = Index;
        Cfg().TransposerQuality = Index;
    });
}

void TSetupAudioOptionsPage::LoadControls()
{
    // A stored value that is not in the table shows as "---", but the record keeps it until the
    // user picks an item.
    int grid = 0;
    for (int i = 0; i < 10; ++i)
        if (SetupTimeGrids[i] == Cfg().TimeGrid)
            grid = i;
    coboxTimeGrid->setCurrentIndex(grid);
    LoadFlags();
    // The quality must be taken over before Choose, because TransposerModeClick shows FQualityTag
    // again.
    FQualityTag = Cfg().TransposerQuality;
    ShowItem(cbxTransposerQuality, FQualityTag);
    Choose(Cfg().TransposerMode == 1 ? rbTransposeDiracLE : rbTransposeKlarisonic);
}

void TSetupAudioOptionsPage::coboxTimeGridChange(int Index)
{
    Cfg().TimeGrid = Index >= 0 && Index < 10 ? SetupTimeGrids[Index] : 0;
}

void TSetupAudioOptionsPage::BtnTimeGridCDROMClick()
{
    // Item 8 is 75 steps per second, the frame rate of an audio CD. The handler is called directly
    // since setCurrentIndex does not emit activated.
    coboxTimeGrid->setCurrentIndex(8);
    coboxTimeGridChange(8);
}

void TSetupAudioOptionsPage::TransposerModeClick(int Mode)
{
    Cfg().TransposerMode = Mode;
    cbxTransposerQuality->setVisible(Mode == 1);
    if (Mode == 1)
        ShowItem(cbxTransposerQuality, FQualityTag);
}
