/*
 * Lets the user set up the audio compressor and try the result on a file. Bit rate, VBR, full rate
 * and low-pass are written to Cfg() by the control handlers as they change. The bit rate leads:
 * rgUACkbpsClick stores it, updates the mono label and, while the automatic box is ticked, derives
 * the low-pass from it. Presets and LoadControls therefore set the automatic box before they
 * choose a rate. EnableChoices greys the controls that the full rate or VBR overrides.
 */
#include "settings/forms/SetupUacPage.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"
#include "settings/forms/SetupMp3Page.h"
#include "wavedata/forms/dialogs/UAC_Test.h"
#include "wavedata/core/uac/UacEncoder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <cmath>

using namespace setupui;

namespace {

// Ordered like UACkbpsItems: the button at index i stands for the rate at index i. ChooseKbps also
// holds the index of 160 as a fixed number, so a rate inserted before it shifts that default.
const int UacRates[] = {64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 256, 288, 320};

} // namespace

TSetupUacPage::TSetupUacPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    setObjectName(QStringLiteral("UacPage"));
    rgUACkbps = NewGroup(this, "rgUACkbps", QStringLiteral("kbps"));
    auto *rates = new QGridLayout(rgUACkbps);
    int i = 0;
    for (int rate : UacRates) {
        auto *item = NewRadio(rgUACkbps, "rbUACkbps", QString::number(rate));
        // Replaces the shared name with a unique one, such as rbUACkbps192.
        item->setObjectName(QStringLiteral("rbUACkbps%1").arg(rate));
        // Fills the grid column by column, five rates to a column. Index 6 (160) lands in row 1,
        // column 1, and index 14 (320) in row 4, column 2.
        rates->addWidget(item, i % 5, i / 5);
        UACkbpsItems.push_back(item);
        connect(item, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                rgUACkbpsClick();
        });
        ++i;
    }
    cbUACvbr = NewCheck(this, "cbUACvbr", QStringLiteral("VBR"));
    cbUACfull = NewCheck(this, "cbUACfull", QStringLiteral("#UACFullRate"));
    cbUACLowpassAuto = NewCheck(this, "cbUACLowpassAuto", QStringLiteral("#Automatic"));
    sedUAClowpass = NewSpin(this, "sedUAClowpass", 3000, 22050, 1000);
    lblUACmono = NewLabel(this, "lblUACmono", QString());
    auto *grpPresets = NewGroup(this, "grpUACPresets", QStringLiteral("#Presets"));
    BtnUACstudio = NewButton(grpPresets, "BtnUACstudio", QStringLiteral("#PresetStudio"));
    BtnUAChigh = NewButton(grpPresets, "BtnUAChigh", QStringLiteral("#PresetHigh"));
    BtnUACmedium = NewButton(grpPresets, "BtnUACmedium", QStringLiteral("#PresetMedium"));
    BtnUACadaptive = NewButton(grpPresets, "BtnUACadaptive", QStringLiteral("#PresetAdaptive"));
    BtnUAClow = NewButton(grpPresets, "BtnUAClow", QStringLiteral("#PresetLow"));
    BtnUACTest = NewButton(this, "BtnUACTest", QStringLiteral("#Test"));

    // The layout installed on this panel also takes over the check boxes and the spin box as
    // children, although they were created on the page.
    auto *optionsPanel = new QWidget(this);
    auto *options = new QGridLayout(optionsPanel);
    options->setContentsMargins(0, 0, 0, 0);
    options->addWidget(lblUACmono, 0, 0, 1, 3);
    options->addWidget(cbUACvbr, 1, 0, 1, 3);
    options->addWidget(cbUACfull, 2, 0, 1, 3);
    options->addWidget(NewLabel(optionsPanel, "lblUAClowpass", QStringLiteral("#Lowpass")), 3, 0);
    options->addWidget(sedUAClowpass, 3, 1);
    options->addWidget(NewLabel(optionsPanel, "lblUAClowpassHz", QStringLiteral("Hz")), 3, 2);
    options->addWidget(cbUACLowpassAuto, 4, 1, 1, 2);
    options->setRowStretch(5, 1);
    EncoderPageLayout(this, rgUACkbps, optionsPanel, grpPresets,
                      {BtnUACstudio, BtnUAChigh, BtnUACmedium, BtnUACadaptive, BtnUAClow}, BtnUACTest);

    connect(cbUACvbr, &QCheckBox::toggled, this, [this](bool On) {
        Cfg().CodecVBR = On;
        EnableChoices();
    });
    connect(cbUACfull, &QCheckBox::toggled, this, [this](bool On) {
        Cfg().CodecFullRate = On;
        EnableChoices();
    });
    // Ticking the box locks the number and replaces it with the value derived from the rate.
    // Unticking leaves that value in place as the starting point for a manual setting.
    connect(cbUACLowpassAuto, &QCheckBox::toggled, this, [this](bool On) {
        sedUAClowpass->setEnabled(!On);
        if (On)
            sedUAClowpass->SetValue(AutomaticLowpass(ChosenKbps()));
    });
    sedUAClowpass->OnChange = [this](QObject *) { Cfg().CodecLowpass = sedUAClowpass->Value(); };
    BtnUACstudio->OnClick = [this](QObject *) { Preset(320, false); };
    BtnUAChigh->OnClick = [this](QObject *) { Preset(256, false); };
    BtnUACmedium->OnClick = [this](QObject *) { Preset(192, false); };
    // The adaptive preset is the one that turns VBR on; its 256 still selects a rate button.
    BtnUACadaptive->OnClick = [this](QObject *) { Preset(256, true); };
    BtnUAClow->OnClick = [this](QObject *) { Preset(128, false); };
    BtnUACTest->OnClick = [this](QObject *) { BtnUACTestClick(); };
}

int TSetupUacPage::AutomaticLowpass(int Kbps)
{
    return int(std::lrint(UacSubBandCount(44100, Kbps, true) / 32.0 * 22050));
}

int TSetupUacPage::ChosenKbps() const
{
    for (size_t i = 0; i < UACkbpsItems.size(); ++i)
        if (UACkbpsItems[i]->isChecked())
            return UacRates[i];
    // Answers 160 while no button is checked, the same default as in ChooseKbps.
    return 160;
}

void TSetupUacPage::ChooseKbps(int Kbps)
{
    // A rate that is not in the table keeps this index, so a stored 100 selects the 160 button.
    size_t item = 6; // "160"
    for (size_t i = 0; i < UACkbpsItems.size(); ++i)
        if (UacRates[i] == Kbps)
            item = i;
    Choose(UACkbpsItems[item]);
}

void TSetupUacPage::LoadControls()
{
    // The automatic low-pass is on whenever the dialog opens.
    ShowChecked(cbUACLowpassAuto, true);
    // Set directly because toggled is not emitted when the box was already ticked.
    sedUAClowpass->setEnabled(false);
    ChooseKbps(Cfg().CodecKbps);
    ShowChecked(cbUACvbr, Cfg().CodecVBR);
    ShowChecked(cbUACfull, Cfg().CodecFullRate);
    // Called once more at the end, as the greying depends on both boxes and they may have loaded
    // without a change of state.
    EnableChoices();
}

void TSetupUacPage::rgUACkbpsClick()
{
    const int kbps = ChosenKbps();
    Cfg().CodecKbps = kbps;
    // Half the chosen rate goes to one channel: 192 shows 96. The rates in the table are all even,
    // so nothing is cut off.
    lblUACmono->setText(QStringLiteral("mono = %1 kbps").arg(kbps / 2));
    if (cbUACLowpassAuto->isChecked())
        sedUAClowpass->SetValue(AutomaticLowpass(kbps));
}

// Full rate greys both VBR and the rates; VBR alone greys just the rates. The full rate box itself
// stays enabled, so there is a way back from either state.
void TSetupUacPage::EnableChoices()
{
    cbUACvbr->setEnabled(!cbUACfull->isChecked());
    rgUACkbps->setEnabled(!cbUACfull->isChecked() && !cbUACvbr->isChecked());
}

void TSetupUacPage::Preset(int Kbps, bool VBR)
{
    ShowChecked(cbUACLowpassAuto, true);
    ShowChecked(cbUACfull, false);
    ShowChecked(cbUACvbr, VBR);
    // Comes last so that rgUACkbpsClick finds the automatic box ticked and fits the low-pass to
    // the new rate.
    ChooseKbps(Kbps);
}

void TSetupUacPage::BtnUACTestClick()
{
    const QString file = ChooseTestFile(*this, BtnUACTest);
    if (file.isEmpty())
        return;
    TUAC_TestForm form;
    form.DeviceIndex = Cfg().PlaybackDevice;
    form.SetLanguage(GetProgramLanguage());
    // The low-pass argument is -1 while the automatic box is ticked, otherwise the stored
    // frequency. The form must have its device, language and test data before exec shows it.
    form.SetupTest(file, Cfg().CodecKbps, Cfg().DriverMode, Cfg().CodecFullRate, Cfg().CodecVBR,
                   cbUACLowpassAuto->isChecked() ? -1 : Cfg().CodecLowpass);
    form.exec();
}
