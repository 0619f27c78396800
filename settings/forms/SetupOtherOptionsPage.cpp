/*
 * Collects program options that are mostly plain flags and numbers. Those are tied to their TCfg
 * fields by the member pointers given to AddFlag() and AddNumber(), so they need no handler here.
 * The buffer mode is handled by the page itself: three radio buttons stand for the values 0, 1 and
 * 2 of Cfg().TempFiles, and BufferModeClick() stores the value and shows the size limit only for
 * mode 2.
 */
#include "settings/forms/SetupOtherOptionsPage.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace setupui;

TSetupOtherOptionsPage::TSetupOtherOptionsPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    sedCPUAudio = AddNumber(this, "sedCPUAudio", 1, 100, &TCfg::CPUaudio);
    cbUseMixer = AddFlag(this, "cbUseMixer", QStringLiteral("#cbUseMixer"), &TCfg::Mixer);
    cbUseCDPlayer = AddFlag(this, "cbUseCDPlayer", QStringLiteral("#cbUseCDPlayer"), &TCfg::CDPlayer);
    cbUseSpeedPitch = AddFlag(this, "cbUseSpeedPitch", QStringLiteral("#cbUseSpeedPitch"), &TCfg::SpeedPitch);
    cbAutoCloseCmdLine =
        AddFlag(this, "cbAutoCloseCmdLine", QStringLiteral("#cbAutoCloseCmdLine"), &TCfg::AutoCloseCommandLine);
    cbWriteCache = AddFlag(this, "cbWriteCache", QStringLiteral("#NoWindowsWriteCache"),
                                  &TCfg::WriteCache, true);
    cbHelpAsForeGroundWindow =
        AddFlag(this, "cbHelpAsForeGroundWindow", QStringLiteral("#cbHelpAsForeGroundWindow"), &TCfg::HelpOnTop);
    cbSessionTime = AddFlag(this, "cbSessionTime", QStringLiteral("#cbSessionTime"), &TCfg::SessionTime);
    cbShowID3Tags = AddFlag(this, "cbShowID3Tags", QStringLiteral("#cbShowID3Tags"), &TCfg::ShowID3Tags);
    rbBufferMemory = NewRadio(this, "rbBufferMemory", QStringLiteral("#rbBufferMemory"));
    rbBufferTempFile = NewRadio(this, "rbBufferTempFile", QStringLiteral("#rbBufferTempFile"));
    rbBufferAuto = NewRadio(this, "rbBufferAuto", QStringLiteral("#rbBufferAuto"));
    // The limit counts in MB, as the label beside it says, so the smallest one allowed is 1024 MB.
    sedBufferLimit = AddNumber(this, "sedBufferLimit", 1024, 99999, &TCfg::TempFileLimit, 16);
    lblBufferLimitUnit = NewLabel(this, "lblBufferLimitUnit", QStringLiteral("MB"));
    lblBufferLimitTrigger = NewLabel(this, "lblBufferLimitTrigger", QStringLiteral("#lblBufferLimitTrigger"));

    auto *layout = new QVBoxLayout(this);
    auto *cpu = new QHBoxLayout;
    cpu->addWidget(NewLabel(this, "lblCPUAudio", QStringLiteral("#lblCPUAudio")));
    cpu->addWidget(sedCPUAudio);
    cpu->addWidget(NewLabel(this, "lblCPUAudioUnit", QStringLiteral("%")));
    cpu->addStretch();
    layout->addLayout(cpu);
    auto *flags = new QGridLayout;
    QCheckBox *const boxes[] = {cbUseMixer,          cbUseCDPlayer,           cbUseSpeedPitch, cbAutoCloseCmdLine,
                                cbWriteCache, cbHelpAsForeGroundWindow, cbSessionTime,   cbShowID3Tags};
    // Fills the grid column by column, four boxes in each: index 5, cbHelpAsForeGroundWindow,
    // lands in row 1 of column 1. The bound has to match the number of boxes.
    for (int i = 0; i < 8; ++i)
        flags->addWidget(boxes[i], i % 4, i / 4);
    layout->addLayout(flags);
    auto *buffer = NewGroup(this, "grpBuffer", QStringLiteral("#grpBuffer"));
    // The radio buttons were created on the page, and this layout moves them into the group box.
    // Qt makes radio buttons exclusive among those with the same parent, so all three have to end
    // up in here.
    auto *modes = new QVBoxLayout(buffer);
    modes->addWidget(rbBufferMemory);
    modes->addWidget(rbBufferTempFile);
    auto *automatic = new QHBoxLayout;
    automatic->addWidget(rbBufferAuto);
    automatic->addWidget(lblBufferLimitTrigger);
    automatic->addWidget(sedBufferLimit);
    automatic->addWidget(lblBufferLimitUnit);
    automatic->addStretch();
    // Only now do the widgets of this row get the group box as their parent, as the row had none
    // until it joined a layout with one.
    modes->addLayout(automatic);
    layout->addWidget(buffer);
    layout->addStretch();

    // The position is the stored mode, so the order must stay memory, temporary file, automatic.
    const QRadioButton *const buttons[] = {rbBufferMemory, rbBufferTempFile, rbBufferAuto};
    for (int mode = 0; mode < 3; ++mode)
        connect(buttons[mode], &QRadioButton::toggled, this, [this, mode](bool On) {
            // The button being switched off fires as well and must not store its mode over the new
            // one.
            if (On)
                BufferModeClick(mode);
        });
}

void TSetupOtherOptionsPage::BufferModeClick(int Mode)
{
    Cfg().TempFiles = Mode;
    // The casts give the list one element type. Without them the spin edit and the labels have
    // different pointer types, and the loop would not compile.
    for (QWidget *w : {static_cast<QWidget *>(sedBufferLimit), static_cast<QWidget *>(lblBufferLimitUnit),
                       static_cast<QWidget *>(lblBufferLimitTrigger)})
        w->setVisible(Mode == 2);
}

void TSetupOtherOptionsPage::LoadControls()
{
    LoadFlags();
    const int mode = Cfg().TempFiles;
    // Modes of 2 and above choose automatic, 1 the temporary file, and 0 or a negative number
    // memory. The limit controls are not shown or hidden here, as that happens only in
    // BufferModeClick().
    Choose(mode >= 2 ? rbBufferAuto : mode == 1 ? rbBufferTempFile : rbBufferMemory);
}
