/*
 * Edits a TKlsLoudness in place through radio buttons, a tick box and a volume shown both as a
 * number and as a bar. SetData attaches the object and fills the controls from it; after that a
 * user's change is written to the object first and then reported through OnChanged. Two flags
 * break the loops: FFilling while the controls are loaded, FSyncing while one volume control
 * follows the other. The second class puts the same panel into a dialog with OK and Cancel.
 */
#include "editor/forms/LoudnessConfigDialog.h"

#include "editor/core/KlsLoudness.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QRadioButton *radio(QWidget *Parent, QLayout *Layout, const char *Name)
{
    auto *r = new QRadioButton(QLatin1Char('#') + QLatin1String(Name), Parent);
    r->setObjectName(QLatin1String(Name));
    Layout->addWidget(r);
    return r;
}

QGroupBox *group(QWidget *Parent, const char *Name)
{
    auto *g = new QGroupBox(QLatin1Char('#') + QLatin1String(Name), Parent);
    g->setObjectName(QLatin1String(Name));
    // Becomes the group's layout through its parent, and the constructor below fetches it with
    // layout().
    new QVBoxLayout(g);
    return g;
}

} // namespace

TKlsLoudnessConfigDialog::TKlsLoudnessConfigDialog(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("KlsLoudnessConfigDialog"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    QGroupBox *mode = group(this, "rgVolScaleMode");
    rgVolScaleMode = mode;
    // Each pair has its own group box as parent. Radio buttons exclude each other only among
    // siblings, so the two pairs stay independent.
    rbScalePeak = radio(mode, mode->layout(), "rbScalePeak");
    rbScaleMean = radio(mode, mode->layout(), "rbScaleMean");
    QGroupBox *loudness = group(this, "rgVolScaleLoudness");
    rgVolScaleLoudness = loudness;
    rbScaleLevel = radio(loudness, loudness->layout(), "rbScaleLevel");
    rbScaleHuman = radio(loudness, loudness->layout(), "rbScaleHuman");
    cbMaintainRatio = new QCheckBox(QStringLiteral("#cbMaintainRatio"), this);
    cbMaintainRatio->setObjectName(QStringLiteral("cbMaintainRatio"));
    lblVolume = new QLabel(QStringLiteral("#lblVolume"), this);
    lblVolume->setObjectName(QStringLiteral("lblVolume"));
    sedVolume = new TVclxSpinEditDouble(this);
    sedVolume->setObjectName(QStringLiteral("sedVolume"));
    sedVolume->SetCommaDigits(1);
    sedVolume->setFixedWidth(64);
    lblVolumeMode = new QLabel(this);
    lblVolumeMode->setObjectName(QStringLiteral("lblVolumeMode"));
    tbVolume = new TVclxHTrackBar(this);
    tbVolume->setObjectName(QStringLiteral("tbVolume"));
    tbVolume->setMinimumWidth(160);
    tbVolume->setFixedHeight(24);

    grid->addWidget(rgVolScaleMode, 0, 0, 2, 1);
    grid->addWidget(rgVolScaleLoudness, 0, 1, 2, 1);
    grid->addWidget(lblVolume, 0, 2);
    grid->addWidget(sedVolume, 0, 3);
    grid->addWidget(lblVolumeMode, 0, 4);
    grid->addWidget(tbVolume, 1, 2, 1, 3);
    grid->addWidget(cbMaintainRatio, 2, 0, 1, 5);
    grid->setColumnStretch(5, 1);

    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klsloudnessconfigdialog.txr"));

    // Switching toggles two buttons; reacting only to the one turned on gives a single
    // ModeChanged.
    auto modeChange = [this](bool On) {
        if (On)
            ModeChanged();
    };
    for (QRadioButton *r : {rbScalePeak, rbScaleMean, rbScaleLevel, rbScaleHuman})
        connect(r, &QRadioButton::toggled, this, modeChange);
    connect(cbMaintainRatio, &QCheckBox::toggled, this, [this](bool On) {
        if (!FData || FFilling)
            return;
        const bool changed = FData->MaintainStereoRatio != On;
        FData->MaintainStereoRatio = On;
        if (changed && OnChanged)
            OnChanged(this);
    });
    sedVolume->OnChange = [this](QObject *) {
        // Text that is not a valid number, as may occur while typing, leaves the volume as it was.
        if (sedVolume->IsValidText())
            VolumeChanged(sedVolume->Value(), false);
    };
    tbVolume->OnChange = [this](QObject *) { VolumeChanged(tbVolume->Pos(), true); };
    setEnabled(true);
}

void TKlsLoudnessConfigDialog::SetData(TKlsLoudness *Value)
{
    // Setting the same object again does nothing, even if its values have changed; Refresh is
    // there for that. The pointer is kept and written through, so the object must stay alive until
    // another one or null is set. With null the controls keep their last values, and changes to
    // them go nowhere.
    if (Value == FData)
        return;
    FData = Value;
    Fill();
}

void TKlsLoudnessConfigDialog::Refresh()
{
    TKlsLoudness *data = FData;
    // The detour over null gets past the check for an equal pointer in SetData.
    SetData(nullptr);
    SetData(data);
}

bool TKlsLoudnessConfigDialog::DbDisplay() const
{
    return FData && FData->VolumeMode == vmDB;
}

void TKlsLoudnessConfigDialog::Fill()
{
    if (!FData)
        return;
    // The setters below fire the same signals as a user's click. Without the flag, half-loaded
    // controls would be written back into the data.
    FFilling = true;
    (FData->PeakMode == pmAvg ? rbScaleMean : rbScalePeak)->setChecked(true);
    (FData->HumanMode ? rbScaleHuman : rbScaleLevel)->setChecked(true);
    cbMaintainRatio->setChecked(FData->MaintainStereoRatio);
    ShowVolume();
    FFilling = false;
}

// Needs FData to be set, which Fill has checked. Switches the unit, the limits and the value of
// both volume controls together.
void TKlsLoudnessConfigDialog::ShowVolume()
{
    // The earlier state is put back at the end, so a call made while syncing does not end the
    // guard too soon.
    const bool wasSyncing = FSyncing;
    FSyncing = true;
    double v;
    if (DbDisplay()) {
        lblVolumeMode->setText(QStringLiteral("dB"));
        sedVolume->SetMinValue(-100);
        sedVolume->SetMaxValue(0);
        tbVolume->SetMin(-100);
        tbVolume->SetMax(0);
        // The floor keeps the logarithm finite and matches the lower limit: 0.00001 gives exactly
        // -100 dB. A volume of 0.5 gives about -6.02, and the bar stands at -6.
        v = 20.0 * std::log10(std::max(double(FData->Volume), 0.00001));
    } else {
        lblVolumeMode->setText(QStringLiteral("%"));
        sedVolume->SetMinValue(1);
        sedVolume->SetMaxValue(100);
        tbVolume->SetMin(1);
        tbVolume->SetMax(100);
        // A volume below 1 % is shown as 1 but stays unchanged in the data, because FSyncing
        // blocks the way back.
        v = std::max(double(FData->Volume) * 100.0, 1.0);
    }
    sedVolume->SetValue(v);
    tbVolume->SetPos(int(std::lrint(v)));
    FSyncing = wasSyncing;
}

void TKlsLoudnessConfigDialog::ModeChanged()
{
    if (!FData || FFilling)
        return;
    // Both pairs are read whichever one changed, so a single handler serves all four buttons.
    FData->PeakMode = rbScaleMean->isChecked() ? pmAvg : pmMax;
    FData->HumanMode = rbScaleHuman->isChecked();
    if (OnChanged)
        OnChanged(this);
}

void TKlsLoudnessConfigDialog::VolumeChanged(double V, bool FromBar)
{
    if (!FData || FFilling || FSyncing)
        return;
    // The data holds a linear factor: -20 dB is stored as 0.1, and 50 % as 0.5.
    FData->Volume = float(DbDisplay() ? std::pow(10.0, V / 20.0) : V / 100.0);
    // The bar takes whole numbers only. A typed 42.6 moves it to 43, and without the flag an echo
    // from the bar could replace the typed value with 43.
    FSyncing = true;
    if (FromBar)
        sedVolume->SetValue(V);
    else
        tbVolume->SetPos(int(std::lrint(V)));
    FSyncing = false;
    // Called after both controls agree, so a handler that looks at them sees the new volume.
    if (OnChanged)
        OnChanged(this);
}

TKlsLoudnessConfigDialogFull::TKlsLoudnessConfigDialogFull(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("KlsLoudnessConfigDialogFull"));
    auto *column = new QVBoxLayout(this);
    Panel = new TKlsLoudnessConfigDialog(this);
    column->addWidget(Panel);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("#BtnOk"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("#BtnCancel"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // The buttons only set the dialog's result. The panel writes changes to its data at once, so a
    // caller that wants Cancel to undo them has to work on a copy.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setWindowTitle(QStringLiteral("#Caption"));
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    // The same text file as the panel's, so the keys of both classes share one set of names.
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsloudnessconfigdialog.txr"));
}
