/*
 * Lets the user edit a copy of the load-time processing settings. ShowSettings moves the copy into
 * the controls whenever the dialog is shown, and ControlChanged moves the controls back into the
 * copy after a change, so Settings is current when OK closes the dialog. FGuard keeps the two
 * directions apart: while it is set, control signals don't reach Settings. The curve list is read
 * from the plug-in only when equalisation is on or gets switched on. The constructor leaves OK
 * disabled until SetValid(true) is called.
 */
#include "editor/forms/WavEditorPreProcessConfigForm.h"

#include "editor/forms/WavEditorPreProcess.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/DspPluginDescriptor.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Hands the same pointer back with its own type, so creating, naming and assigning a widget fit in
// one expression.
template <class T> T *named(T *Widget, const char *Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

// The caption is a text key built from the object name, "#cbResample" for cbResample, in the same
// form as "#Caption" and "#BtnOk".
QCheckBox *check(QWidget *Parent, const char *Name)
{
    return named(new QCheckBox(QLatin1Char('#') + QLatin1String(Name), Parent), Name);
}

// The range -30..0 dB is repeated in the checks of ShowSettings; change both together.
TVclxHTrackBar *volumeBar(QWidget *Parent, const char *Name)
{
    auto *bar = named(new TVclxHTrackBar(Parent), Name);
    bar->SetMin(-30);
    bar->SetMax(0);
    bar->setMinimumWidth(180);
    bar->setFixedHeight(24);
    return bar;
}

} // namespace

TWavEditorPreProcessConfigForm::TWavEditorPreProcessConfigForm(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("WavEditorPreProcessConfigForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    auto *grid = new QGridLayout(this);

    cbInverseRIAA = check(this, "cbInverseRIAA");
    InverseRIAAvolumeTrackBar = volumeBar(this, "InverseRIAAvolumeTrackBar");
    InverseRIAAvolumeLabel = named(new QLabel(this), "InverseRIAAvolumeLabel");
    cbResample = check(this, "cbResample");
    cbxResample = named(new QComboBox(this), "cbxResample");
    cbxResample->addItem(QStringLiteral("#Percent"));
    // Starts at 1 because "#Percent" is already item 0, which makes PreProcessResampleItems
    // entries in total. UpdateVisibility relies on index 0 being the free percentage.
    for (int i = 1; i < PreProcessResampleItems; ++i)
        cbxResample->addItem(PreProcessResampleItemText(i));
    cbxResample->setMaxVisibleItems(PreProcessResampleItems);
    sedResamplePercent = named(new TVclxSpinEditDouble(this), "sedResamplePercent");
    // Two decimals are what ResamplePercentX100 can hold: 78.25 is stored as 7825.
    sedResamplePercent->SetCommaDigits(2);
    sedResamplePercent->SetMinValue(20);
    sedResamplePercent->SetMaxValue(500);
    sedResamplePercent->setFixedWidth(80);
    ResamplePercentLabel = named(new QLabel(QStringLiteral("%"), this), "ResamplePercentLabel");
    cbEqualization = check(this, "cbEqualization");
    cbxEqualization = named(new QComboBox(this), "cbxEqualization");
    cbxEqualization->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    EqualizationVolumeTrackBar = volumeBar(this, "EqualizationVolumeTrackBar");
    EqualizationVolumeLabel = named(new QLabel(this), "EqualizationVolumeLabel");
    EqualizationInfo = named(new QPlainTextEdit(this), "EqualizationInfo");
    EqualizationInfo->setReadOnly(true);
    EqualizationInfo->setFixedHeight(64);
    cbRumbleFilter = check(this, "cbRumbleFilter");
    cbVolumeScale = check(this, "cbVolumeScale");
    sedVolumeScale = named(new TVclxSpinEdit(this), "sedVolumeScale");
    sedVolumeScale->SetMinValue(1);
    sedVolumeScale->SetMaxValue(100);
    sedVolumeScale->setFixedWidth(64);
    VolumeScaleLabel = named(new QLabel(QStringLiteral("#VolumeScaleLabel"), this), "VolumeScaleLabel");
    PluginNotInstalledLabel = named(new QLabel(this), "PluginNotInstalledLabel");
    PluginNotInstalledLabel->setWordWrap(true);
    PluginNotInstalledLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    BtnOk = named(new QPushButton(QStringLiteral("#BtnOk"), this), "BtnOk");
    BtnCancel = named(new QPushButton(QStringLiteral("#BtnCancel"), this), "BtnCancel");
    BtnOk->setDefault(true);

    // Only the last widget of a grid row advances the counter, so a new control in an existing row
    // must go before the one with row++.
    int row = 0;
    grid->addWidget(cbInverseRIAA, row, 0, 1, 2);
    grid->addWidget(InverseRIAAvolumeTrackBar, row, 2);
    grid->addWidget(InverseRIAAvolumeLabel, row++, 3);
    grid->addWidget(cbResample, row, 0);
    grid->addWidget(cbxResample, row, 1, 1, 2);
    auto *percent = new QHBoxLayout;
    percent->addWidget(sedResamplePercent);
    percent->addWidget(ResamplePercentLabel);
    grid->addLayout(percent, row++, 3);
    grid->addWidget(cbEqualization, row, 0);
    grid->addWidget(cbxEqualization, row, 1);
    grid->addWidget(EqualizationVolumeTrackBar, row, 2);
    grid->addWidget(EqualizationVolumeLabel, row++, 3);
    grid->addWidget(EqualizationInfo, row++, 1, 1, 3);
    grid->addWidget(cbRumbleFilter, row++, 1, 1, 3);
    grid->addWidget(cbVolumeScale, row, 0);
    auto *scale = new QHBoxLayout;
    scale->addWidget(sedVolumeScale);
    scale->addWidget(VolumeScaleLabel);
    scale->addStretch(1);
    grid->addLayout(scale, row++, 1, 1, 3);
    grid->addWidget(PluginNotInstalledLabel, row++, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    grid->addLayout(buttons, row++, 0, 1, 4);
    // Keeps room for the dB labels and the percent box, which come and go with their check boxes.
    grid->setColumnMinimumWidth(3, 70);

    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klseditorpreprocessconfig.txr"));

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // cbEqualization is missing here because its own handler below has to fill the curve list
    // before the settings are read back.
    for (QCheckBox *box : {cbInverseRIAA, cbResample, cbRumbleFilter, cbVolumeScale})
        connect(box, &QCheckBox::toggled, this, [this] { ControlChanged(); });
    // The first tick by the user loads the curves and starts at the first one. Under FGuard this
    // is skipped, since ShowSettings loads the list itself and then picks the stored curve.
    // Without the plug-in the list stays empty and the next tick tries again.
    connect(cbEqualization, &QCheckBox::toggled, this, [this](bool On) {
        if (On && !FGuard && cbxEqualization->count() == 0) {
            LoadEqualizationList();
            cbxEqualization->setCurrentIndex(0);
        }
        ControlChanged();
    });
    connect(cbxResample, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
    connect(cbxEqualization, &QComboBox::currentIndexChanged, this, [this](int Index) {
        EqualizationInfo->setPlainText(GetEqualizationKey(Index));
        ControlChanged();
    });
    InverseRIAAvolumeTrackBar->OnChange = [this](QObject *) { ControlChanged(); };
    EqualizationVolumeTrackBar->OnChange = [this](QObject *) { ControlChanged(); };
    sedResamplePercent->OnChange = [this](QObject *) { ControlChanged(); };
    sedVolumeScale->OnChange = [this](QObject *) { ControlChanged(); };
    SetValid(false);
}

void TWavEditorPreProcessConfigForm::SetValid(bool Value)
{
    FValid = Value;
    BtnOk->setEnabled(Value);
    PluginNotInstalledLabel->setVisible(!Value);
}

// Each style of line end needs its own pass, because in "\r\n\r\n" the second \r keeps "\n\n" from
// matching. "a\n\nb" becomes "a\nb".
void TWavEditorPreProcessConfigForm::SetPluginNotInstalledText(const QString &Value)
{
    QString text = Value;
    text.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    FPluginNotInstalledText = text;
    PluginNotInstalledLabel->setText(text);
}

// Creates the plug-in's descriptor just for the time of reading and copies the texts out of it.
// With no descriptor both lists and the combo box end up empty.
void TWavEditorPreProcessConfigForm::LoadEqualizationList()
{
    FCurveNames.clear();
    FCurveKeys.clear();
    if (const std::unique_ptr<TDspPluginDescriptor> descriptor =
            CreateDspPluginDescriptor(QLatin1String(RiaaPluginName))) {
        const TDspPlugin &plugin = descriptor->Plugin();
        // The count comes from outside code: a sane ceiling.
        const int count = std::clamp(plugin.GetParameter(10), 0, 1000);
        // Names and keys are skipped or appended together, so one index fits both lists and the
        // combo box.
        for (int i = 0; i < count; ++i) {
            const TWavEditorPreProcess::TCurveText text = TWavEditorPreProcess::ReadCurveText(plugin, i);
            if (text.Name.isEmpty())
                continue;
            FCurveNames.append(text.Name);
            FCurveKeys.append(text.Description);
        }
    }
    // The former state is put back rather than false, because ShowSettings calls this with the
    // guard already set; clearing it would let half-loaded controls overwrite Settings. FCurveKeys
    // has to be complete by now, as the combo box handler reads the info text from it even under
    // the guard.
    const bool guard = FGuard;
    FGuard = true;
    cbxEqualization->clear();
    cbxEqualization->addItems(FCurveNames);
    cbxEqualization->setMaxVisibleItems(std::min<int>(int(FCurveNames.size()), 35));
    FGuard = guard;
}

QString TWavEditorPreProcessConfigForm::GetEqualizationName(int Index) const
{
    return Index >= 0 && Index < FCurveNames.size() ? FCurveNames[Index] : QString();
}

// An index of -1, the combo box without a selection, gives an empty text and so clears the info
// field.
QString TWavEditorPreProcessConfigForm::GetEqualizationKey(int Index) const
{
    return Index >= 0 && Index < FCurveKeys.size() ? FCurveKeys[Index] : QString();
}

void TWavEditorPreProcessConfigForm::ShowVolume(QLabel *Label, int Db)
{
    Label->setText(QString::number(Db) + QStringLiteral(" dB"));
}

// The controls are filled before the base class handles the event, so the caller must set Settings
// before showing the dialog.
void TWavEditorPreProcessConfigForm::showEvent(QShowEvent *Event)
{
    ShowSettings();
    QDialog::showEvent(Event);
}

// A value out of range is replaced in its control only. A stored volume of 5 shows as -15, yet
// Settings keeps the 5 until the first change, when ControlChanged copies all the controls back.
void TWavEditorPreProcessConfigForm::ShowSettings()
{
    FGuard = true;
    const TWavEditorPreProcessSettings &s = Settings;
    cbInverseRIAA->setChecked(s.iRIAA);
    InverseRIAAvolumeTrackBar->SetPos(s.iRIAAvolume >= -30 && s.iRIAAvolume <= 0 ? s.iRIAAvolume : -15);
    cbResample->setChecked(s.Resample);
    // An unknown index selects nothing instead of silently picking a speed.
    cbxResample->setCurrentIndex(s.ResampleIndex >= 0 && s.ResampleIndex < cbxResample->count() ? s.ResampleIndex
                                                                                                  : -1);
    // Hundredths of a percent: 7825 shows as 78.25, while 0 falls outside 20..500 and shows as
    // 100.
    const double percent = s.ResamplePercentX100 / 100.0;
    sedResamplePercent->SetValue(percent >= 20 && percent <= 500 ? percent : 100);
    // The list has to exist before an index can be selected. With equalisation off the plug-in
    // isn't touched here.
    if (s.Equalization && cbxEqualization->count() == 0)
        LoadEqualizationList();
    cbEqualization->setChecked(s.Equalization);
    if (cbxEqualization->count() > 0)
        cbxEqualization->setCurrentIndex(s.EqualizationType >= 0 && s.EqualizationType < cbxEqualization->count()
                                             ? s.EqualizationType
                                             : 0);
    // Set directly because the combo box signals only a changed index, so reselecting the same
    // curve would not refresh the text.
    EqualizationInfo->setPlainText(GetEqualizationKey(cbxEqualization->currentIndex()));
    EqualizationVolumeTrackBar->SetPos(s.EqualizationVolume >= -30 && s.EqualizationVolume <= 0 ? s.EqualizationVolume
                                                                                                 : -15);
    cbRumbleFilter->setChecked(s.EqualizationRumbleFilter);
    cbVolumeScale->setChecked(s.AutoScale);
    sedVolumeScale->SetValue(s.AutoScalePercent >= 1 && s.AutoScalePercent <= 100 ? s.AutoScalePercent : 90);
    // The labels need their own update here, as ControlChanged returns early under the guard.
    ShowVolume(InverseRIAAvolumeLabel, InverseRIAAvolumeTrackBar->Pos());
    ShowVolume(EqualizationVolumeLabel, EqualizationVolumeTrackBar->Pos());
    UpdateVisibility();
    FGuard = false;
}

void TWavEditorPreProcessConfigForm::UpdateVisibility()
{
    const bool riaa = cbInverseRIAA->isChecked(), resample = cbResample->isChecked(),
               eq = cbEqualization->isChecked(), scale = cbVolumeScale->isChecked();
    InverseRIAAvolumeTrackBar->setVisible(riaa);
    InverseRIAAvolumeLabel->setVisible(riaa);
    cbxResample->setVisible(resample);
    sedResamplePercent->setVisible(resample && cbxResample->currentIndex() == 0);
    // isVisibleTo asks whether the box would show together with the dialog. isVisible would be
    // false here while ShowSettings runs, before the dialog is on screen.
    ResamplePercentLabel->setVisible(sedResamplePercent->isVisibleTo(this));
    for (QWidget *w : std::initializer_list<QWidget *>{cbxEqualization, EqualizationVolumeTrackBar,
                                                       EqualizationVolumeLabel, EqualizationInfo, cbRumbleFilter})
        w->setVisible(eq);
    sedVolumeScale->setVisible(scale);
    VolumeScaleLabel->setVisible(scale);
}

// One handler serves all the controls and copies the whole set each time, so it doesn't matter
// which control changed.
void TWavEditorPreProcessConfigForm::ControlChanged()
{
    if (FGuard)
        return;
    TWavEditorPreProcessSettings &s = Settings;
    s.iRIAA = cbInverseRIAA->isChecked();
    s.iRIAAvolume = InverseRIAAvolumeTrackBar->Pos();
    s.Resample = cbResample->isChecked();
    s.ResampleIndex = cbxResample->currentIndex();
    // Rounds instead of cutting off, so a product that lands at 7824.999… is still stored as 7825.
    s.ResamplePercentX100 = int32_t(std::lrint(sedResamplePercent->Value() * 100.0));
    s.Equalization = cbEqualization->isChecked();
    // An empty list reports -1; the stored curve is then kept, so it isn't lost while the plug-in
    // is absent or its curves aren't loaded yet.
    if (cbxEqualization->currentIndex() >= 0)
        s.EqualizationType = cbxEqualization->currentIndex();
    s.EqualizationVolume = EqualizationVolumeTrackBar->Pos();
    s.EqualizationRumbleFilter = cbRumbleFilter->isChecked();
    s.AutoScale = cbVolumeScale->isChecked();
    s.AutoScalePercent = sedVolumeScale->Value();
    ShowVolume(InverseRIAAvolumeLabel, s.iRIAAvolume);
    ShowVolume(EqualizationVolumeLabel, s.EqualizationVolume);
    UpdateVisibility();
}
