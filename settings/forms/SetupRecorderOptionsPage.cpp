/*
 * Builds the recorder's options page and ties its controls to the settings reached through Cfg().
 * The constructor creates the controls, lays them out and then connects the three stop radio
 * buttons to StopModeClick. The stop choice is kept in two Boolean settings: StopModeClick writes
 * them from a mode number, and LoadControls reads them back to pick the radio button. The same
 * mode number decides which of the two detail panels is visible.
 */
#include "settings/forms/SetupRecorderOptionsPage.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace setupui;

TSetupRecorderOptionsPage::TSetupRecorderOptionsPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    auto *stop = NewGroup(this, "grpRecStop", QStringLiteral("#grpRecStop"));
    rbRecNoStop = NewRadio(stop, "rbRecNoStop", QStringLiteral("#rbRecNoStop"));
    rbRecStopAfter = NewRadio(stop, "rbRecStopAfter", QStringLiteral("#rbRecStopAfter"));
    rbRecStopAuto = NewRadio(stop, "rbRecStopAuto", QStringLiteral("#rbRecStopAuto"));
    // Each panel groups a mode's numbers with their labels, so StopModeClick can show or hide them
    // with a single call.
    RecStopAfterPanel = new QWidget(stop);
    RecStopAfterPanel->setObjectName(QStringLiteral("RecStopAfterPanel"));
    RecAutoStopPanel = new QWidget(stop);
    RecAutoStopPanel->setObjectName(QStringLiteral("RecAutoStopPanel"));
    // The limits are in the units of the labels placed beside the boxes: 1 to 999 minutes here,
    // then -90 to -10 dB and 10 to 90 seconds for the automatic stop.
    sedRecStopAfter = AddNumber(RecStopAfterPanel, "sedRecStopAfter", 1, 999, &TCfg::RecorderStopTime);
    sedRecAutoStopDB = AddNumber(RecAutoStopPanel, "sedRecAutoStopDB", -90, -10, &TCfg::RecorderAutoStopLevel);
    sedRecAutoStopSeconds =
        AddNumber(RecAutoStopPanel, "sedRecAutoStopSeconds", 10, 90, &TCfg::RecorderAutoStopTime);
    cbShutdownAfterRecord =
        AddFlag(stop, "cbShutdownAfterRecord", QStringLiteral("#cbShutdownAfterRecord"), &TCfg::RecorderAutoShutDown);
    // From here on the parent is the page and not the stop group, as these options apply whatever
    // stop mode is chosen.
    cbPlayBackLoopRecordPreview = AddFlag(this, "cbPlayBackLoopRecordPreview",
                                          QStringLiteral("#cbPlayBackLoopRecordPreview"), &TCfg::PreviewPlaybackLoop);
    cbPlaybackLoopRecord = AddFlag(this, "cbPlaybackLoopRecord", QStringLiteral("#cbPlaybackLoopRecord"),
                                   &TCfg::RecorderPlaybackLoop);
    cbRecWaveFormDisplay = AddFlag(this, "cbRecWaveFormDisplay", QStringLiteral("#cbRecWaveFormDisplay"),
                                   &TCfg::RecorderWaveFormDisplay);
    cbRecStartDialog =
        AddFlag(this, "cbRecStartDialog", QStringLiteral("#cbRecStartDialog"), &TCfg::RecorderEnterFileName);
    cbQueryRecord = AddFlag(this, "cbQueryRecord", QStringLiteral("#cbQueryRecord"), &TCfg::QueryRecord);

    auto *after = new QHBoxLayout(RecStopAfterPanel);
    after->setContentsMargins(0, 0, 0, 0);
    after->addWidget(sedRecStopAfter);
    after->addWidget(NewLabel(RecStopAfterPanel, "lblRecStopAfterUnit", QStringLiteral("#lblMinutes")));
    after->addStretch();
    auto *automatic = new QHBoxLayout(RecAutoStopPanel);
    automatic->setContentsMargins(0, 0, 0, 0);
    automatic->addWidget(NewLabel(RecAutoStopPanel, "lblRecAutoStopDB", QStringLiteral("#lblRecAutoStopDB")));
    automatic->addWidget(sedRecAutoStopDB);
    automatic->addWidget(NewLabel(RecAutoStopPanel, "lblRecAutoStopDBUnit", QStringLiteral("dB")));
    automatic->addWidget(NewLabel(RecAutoStopPanel, "lblRecAutoStopSeconds", QStringLiteral("#lblRecAutoStopSeconds")));
    automatic->addWidget(sedRecAutoStopSeconds);
    automatic->addWidget(NewLabel(RecAutoStopPanel, "lblRecAutoStopSecondsUnit", QStringLiteral("#lblSeconds")));
    automatic->addStretch();
    auto *grid = new QGridLayout(stop);
    grid->addWidget(rbRecNoStop, 0, 0);
    grid->addWidget(rbRecStopAfter, 1, 0);
    grid->addWidget(RecStopAfterPanel, 1, 1);
    grid->addWidget(rbRecStopAuto, 2, 0);
    grid->addWidget(RecAutoStopPanel, 2, 1);
    // Spans both columns because the option belongs to the timed and the automatic stop alike.
    grid->addWidget(cbShutdownAfterRecord, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(stop);
    for (QCheckBox *box : {cbPlayBackLoopRecordPreview, cbPlaybackLoopRecord, cbRecWaveFormDisplay, cbRecStartDialog,
                           cbQueryRecord})
        layout->addWidget(box);
    layout->addStretch();

    // The position in this array is the mode number passed to StopModeClick, so the order must
    // stay: none, timed, automatic.
    QRadioButton *const modes[] = {rbRecNoStop, rbRecStopAfter, rbRecStopAuto};
    for (int mode = 0; mode < 3; ++mode)
        connect(modes[mode], &QRadioButton::toggled, this, [this, mode](bool On) {
            // A change of choice toggles two buttons, one off and one on. Reacting to the one
            // switched on keeps the old mode from being applied after the new one.
            if (On)
                StopModeClick(mode);
        });
}

void TSetupRecorderOptionsPage::LoadControls()
{
    LoadFlags();
    // RecorderAutoStop is tested first because the automatic mode sets both settings. Testing
    // RecorderStop first would show a stored automatic stop as the timed one.
    Choose(Cfg().RecorderAutoStop ? rbRecStopAuto : Cfg().RecorderStop ? rbRecStopAfter : rbRecNoStop);
}

void TSetupRecorderOptionsPage::StopModeClick(int Mode)
{
    // Mode 0 stores false and false, mode 1 true and false, mode 2 true and true (RecorderStop,
    // then RecorderAutoStop).
    Cfg().RecorderStop = Mode != 0;
    Cfg().RecorderAutoStop = Mode == 2;
    RecStopAfterPanel->setVisible(Mode == 1);
    RecAutoStopPanel->setVisible(Mode == 2);
    // Without a stop there is no moment at which to shut down, so the box is greyed. Its stored
    // setting is not changed here.
    cbShutdownAfterRecord->setEnabled(Mode != 0);
}
