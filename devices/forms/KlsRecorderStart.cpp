/*
 * Asks for the recording settings before a start and gathers the edits in FCopy, so the caller's
 * record stays as it was until the caller takes Cfg() back. SetCfg comes first: it fills the copy
 * and points the shared form code at it through FCfg. From then on the check boxes write into the
 * copy and raise SettingsChanged, while FileNameEdited only raises FileNameChanged and leaves the
 * name to be read through GetFileName. Start and cancel merely accept or reject the dialog.
 */
#include "devices/forms/KlsRecorderStart.h"

#include "foundation/forms/controls/VclxButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TKlsRecorderStartForm::TKlsRecorderStartForm(QWidget *Owner)
    : TKlsRecorderSettingsForm(Owner, QStringLiteral("klsrecorderstart.txr")), lblFullFileName(lblTarget),
      cbLiveWaveFormDisplay(new QCheckBox(this)), cbShowDialog(new QCheckBox(this)), BtnStart(new TVclxButton(this)),
      BtnCancel(new TVclxButton(this))
{
    setObjectName(QStringLiteral("KlsRecorderStartForm"));
    setWindowTitle(QStringLiteral("#StartAudioRecorder"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    lblFullFileName->setObjectName(QStringLiteral("lblFullFileName"));
    cbLiveWaveFormDisplay->setObjectName(QStringLiteral("cbLiveWaveFormDisplay"));
    cbLiveWaveFormDisplay->setText(QStringLiteral("#LiveWaveFormDisplay"));
    cbShowDialog->setObjectName(QStringLiteral("cbShowDialog"));
    cbShowDialog->setText(QStringLiteral("#ShowDialog"));
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStart->SetCaption(QStringLiteral("#BtnStart"));
    BtnStart->SetDefault(true);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->SetCaption(QStringLiteral("#Cancel"));
    BtnCancel->SetCancel(true);

    auto *top = new QHBoxLayout;
    top->addWidget(RecorderImage, 0, Qt::AlignTop);
    top->addLayout(SettingsLayout(), 1);
    auto *checks = new QVBoxLayout;
    checks->addWidget(cbLiveWaveFormDisplay);
    checks->addWidget(cbShowDialog);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnExtendedSettings);
    buttons->addStretch();
    buttons->addWidget(BtnStart);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(checks);
    layout->addLayout(buttons);
    setMinimumWidth(460);
    LoadTexts();

    BtnStart->OnClick = [this](QObject *) { accept(); };
    BtnCancel->OnClick = [this](QObject *) { reject(); };
    // The picture presses the start button instead of accepting by itself, so both ways to start
    // stay on one path.
    RecorderImage->OnClick = [this] { BtnStart->Click(); };
    BtnExtendedSettings->OnClick = [this](QObject *) { BtnExtendedSettingsClick(); };
    // Check boxes run their handlers also when the program sets them; the
    // guard keeps SetCfg from counting as a change.
    connect(cbShowDialog, &QCheckBox::toggled, this, [this](bool On) {
        if (FUpdating)
            return;
        FCopy.RecorderEnterFileName = On;
        SettingsChanged = true;
    });
    connect(cbLiveWaveFormDisplay, &QCheckBox::toggled, this, [this](bool On) {
        if (FUpdating)
            return;
        FCopy.RecorderWaveFormDisplay = On;
        SettingsChanged = true;
    });
}

// FCfg points at the member FCopy, so a later call refills the same object and the pointer stays
// good. Neither change flag is touched here; a caller whose values count as a change raises
// SettingsChanged itself.
void TKlsRecorderStartForm::SetCfg(const TCfg &Cfg)
{
    FCopy = Cfg;
    FCfg = &FCopy;
    ShowCfg();
    FUpdating = true;
    cbLiveWaveFormDisplay->setChecked(FCopy.RecorderWaveFormDisplay);
    cbShowDialog->setChecked(FCopy.RecorderEnterFileName);
    FUpdating = false;
}

QString TKlsRecorderStartForm::GetFileName() const
{
    return edFileName->text().trimmed();
}

void TKlsRecorderStartForm::FileNameEdited()
{
    FileNameChanged = true;
    CheckName();
}

void TKlsRecorderStartForm::showEvent(QShowEvent *Event)
{
    TKlsRecorderSettingsForm::showEvent(Event);
    BtnStart->setFocus();
}

void TKlsRecorderStartForm::BtnExtendedSettingsClick()
{
    if (!RunSetupDialog)
        return;
    // The settings dialog works on a second copy, so FCopy and the controls keep their values when
    // it is not confirmed.
    TCfg copy = FCopy;
    if (!RunSetupDialog(this, copy))
        return;
    SetCfg(copy);
    SettingsChanged = true;
}
