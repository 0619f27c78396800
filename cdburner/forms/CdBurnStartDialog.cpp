/*
 * Keeps the choices for a burn in its public controls, with no separate result; of these, only the
 * speed reaches the drive while the dialog is open. SetDevice fills the speed box with FFilling
 * raised and then calls cbxSpeedChange once, the same method that later handles the user's own
 * choice. The two check boxes for simulation and burn share one handler, which decides whether
 * Start can be pressed.
 */
#include "cdburner/forms/CdBurnStartDialog.h"

#include "cdengine/core/CdBurnDevice.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

TKlsCDBurnStartForm::TKlsCDBurnStartForm(QWidget *Owner)
    : QDialog(Owner), cbxMethod(new QComboBox(this)), cbxSpeed(new QComboBox(this)),
      cbBUP(new QCheckBox(QStringLiteral("#BUP"), this)), cbSimulation(new QCheckBox(QStringLiteral("#Simulation"), this)),
      cbBurn(new QCheckBox(QStringLiteral("#Burn"), this)), BtnOk(new TVclxButton(this)),
      BtnCancel(new TVclxButton(this))
{
    setObjectName(QStringLiteral("KlsCDBurnStartForm"));
    setWindowTitle(QStringLiteral("#StartBurn"));
    cbxMethod->setObjectName(QStringLiteral("cbxMethod"));
    cbxMethod->addItems({QStringLiteral("#AutoSelect"), QStringLiteral("#TrackAtOnce"), QStringLiteral("#DiscAtOnce")});
    cbxMethod->setCurrentIndex(0);
    cbxSpeed->setObjectName(QStringLiteral("cbxSpeed"));
    cbBUP->setObjectName(QStringLiteral("cbBUP"));
    cbBUP->setChecked(true);
    cbSimulation->setObjectName(QStringLiteral("cbSimulation"));
    cbBurn->setObjectName(QStringLiteral("cbBurn"));
    cbBurn->setChecked(true);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->SetCaption(QStringLiteral("#Start"));
    BtnOk->SetDefault(true);
    BtnOk->OnClick = [this](QObject *) { accept(); };
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->SetCaption(QStringLiteral("#Cancel"));
    BtnCancel->SetCancel(true);
    BtnCancel->OnClick = [this](QObject *) { reject(); };
    connect(cbxSpeed, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cbxSpeedChange();
    });
    // The toggled signal also follows setChecked from code, so the Start button stays in step
    // however the boxes change.
    connect(cbSimulation, &QCheckBox::toggled, this, [this] { cbSimulationClick(); });
    connect(cbBurn, &QCheckBox::toggled, this, [this] { cbSimulationClick(); });

    auto *layout = new QVBoxLayout(this);
    auto *method = new QLabel(QStringLiteral("#WriteMethod"), this);
    method->setObjectName(QStringLiteral("LabelWriteMethod"));
    auto *speed = new QLabel(QStringLiteral("#Speed"), this);
    speed->setObjectName(QStringLiteral("LabelSpeed"));
    layout->addWidget(method);
    layout->addWidget(cbxMethod);
    layout->addWidget(speed);
    layout->addWidget(cbxSpeed);
    layout->addWidget(cbBUP);
    layout->addWidget(cbSimulation);
    layout->addWidget(cbBurn);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    resize(201, 250);
}

void TKlsCDBurnStartForm::SetTxr(TTxtRscAbstract *Value)
{
    FTxr = Value;
    LocalizeComponent(FTxr, this, true);
    // Wide enough for the whole title in a bold title bar beside the window
    // manager's buttons.
    QFont bold = font();
    bold.setBold(true);
    // Measured after LocalizeComponent, because the width has to fit the title in its final
    // language.
    const int title = QFontMetrics(bold).horizontalAdvance(windowTitle());
    // A title of 60 pixels gives 180, so the minimum stays 201; one of 150 pixels raises it to
    // 270.
    setMinimumWidth(std::max(201, title + 120));
    resize(std::max(width(), minimumWidth()), height());
}

void TKlsCDBurnStartForm::SetDevice(TCDBurnDevice *Value)
{
    // Setting the same drive again keeps the speed the user has chosen.
    if (Value == FDevice)
        return;
    // A plain pointer: the drive has to stay alive while the dialog uses it, or be replaced by a
    // call with null.
    FDevice = Value;
    // Clearing the box and adding the first entry both change the index. Without the flag that
    // first speed would be sent to the drive before its current one is read below.
    FFilling = true;
    cbxSpeed->clear();
    int current = -1;
    if (FDevice) {
        for (int s : FDevice->GetWriteSpeeds())
            cbxSpeed->addItem(QString::number(s) + QLatin1Char('x'));
        int read = 0, maxRead = 0, maxWrite = 0, write = 0;
        if (FDevice->GetSpeeds(read, maxRead, maxWrite, write) && cbxSpeed->count() > 0) {
            // Looks for the whole text, such as "8x". If the drive reports 10 and the list has
            // only 4x and 8x, findText gives -1 and the first entry, 4x, is selected.
            current = std::max(0, cbxSpeed->findText(QString::number(write) + QLatin1Char('x')));
        }
    }
    cbxSpeed->setCurrentIndex(current);
    FFilling = false;
    cbxSpeedChange();
}

void TKlsCDBurnStartForm::cbxSpeedChange()
{
    QString text = cbxSpeed->currentText();
    if (text.endsWith(QLatin1Char('x')))
        text.chop(1);
    // "16x" gives 16. Empty text, as with no drive or no speeds, gives 0, and the check below then
    // leaves the drive alone.
    const int speed = text.trimmed().toInt();
    int read = 0, maxRead = 0, maxWrite = 0, write = 0;
    // SetSpeeds takes both speeds, so the read speed is fetched first and handed back unchanged.
    if (speed > 0 && FDevice && FDevice->GetSpeeds(read, maxRead, maxWrite, write))
        FDevice->SetSpeeds(read, speed);
}

void TKlsCDBurnStartForm::cbSimulationClick()
{
    // With both boxes off there would be nothing to start.
    BtnOk->setEnabled(cbSimulation->isChecked() || cbBurn->isChecked());
}
