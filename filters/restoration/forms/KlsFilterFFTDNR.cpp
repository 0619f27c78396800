/*
 * Offers the settings of the FFT noise reduction and applies them in two ways. Process runs a
 * local TFFTDNRFilter over the selection, while ResetState and ProcessStereo feed blocks to a
 * TFFTDNRRealTime that the form keeps from one block to the next. Both take their values from the
 * controls through SettingsOf, which converts the shown units into the integers of the settings;
 * LoadSettings converts them back. A control changed between blocks has no effect on the real-time
 * path until the next ResetState.
 */
#include "filters/restoration/forms/KlsFilterFFTDNR.h"

#include "filters/restoration/FFTDNRFilterSettings.h"
#include "filters/restoration/FFTDNRRealTime.h"
#include "filters/restoration/fftdnrfilter.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/controls/VclxSpinEditDouble.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

namespace {

using S = TFFTDNRFilterSettings;

// A decimal edit with one digit after the comma over Min..Max.
TVclxSpinEditDouble *NewDecimalEdit(QWidget *Parent, const char *Name, double Min, double Max, double Step,
                                    const QRect &Geometry)
{
    auto *e = new TVclxSpinEditDouble(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setGeometry(Geometry);
    e->SetMinValue(Min);
    e->SetMaxValue(Max);
    e->SetIncrement(Step);
    e->SetCommaDigits(1);
    return e;
}

int Tenths(const TVclxSpinEditDouble *Edit)
{
    // 2.5 becomes 25. Rounded, because a cast alone would cut a product that lands just below the
    // whole number.
    return int(std::lrint(Edit->Value() * 10.0));
}

S SettingsOf(const TFFTDNRFilterForm &Form)
{
    S s;
    // The edit shows kHz and the setting is in Hz: 15.5 becomes 15500. The bypass box is left out
    // of the settings, so it is neither stored nor part of a profile; Process reads it separately.
    s.LowpassFrequency = int(std::lrint(Form.sedLowpass->Value() * 1000.0));
    s.BandPassAttackTimeX10 = Tenths(Form.sedAttackTime);
    s.BandPassDecayTimeX10 = Tenths(Form.sedDecayTime);
    s.BandPassHoldTimeX10 = Tenths(Form.sedHoldTime);
    s.NoiseMinimum = Form.sedMinNoise->Value();
    s.ExtractNoise = Form.cbExtractNoise->isChecked();
    s.Normalize();
    return s;
}

} // namespace

TFFTDNRFilterForm::TFFTDNRFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("FFTDNRFilterForm"));
    setWindowTitle(QStringLiteral("#FFTDNRFilterForm"));

    const S defaults;
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 316);
    CfgPanel->hide();
    QWidget *p = CfgPanel;
    // A row of a label, a decimal edit over Min..Max showing Value, and its unit.
    const auto row = [p](QLabel *&Label, const char *LabelName, const char *Key, TVclxSpinEditDouble *&Edit,
                         const char *EditName, double Min, double Max, double Step, double Value, const char *Unit,
                         int Top) {
        // Label and Edit are references to the form's own pointers, so this assignment and the
        // next fill the members passed in.
        Label = NewLabel(p, LabelName, QLatin1Char('#') + QLatin1String(Key), {12, Top + 2, 150, 21});
        Edit = NewDecimalEdit(p, EditName, Min, Max, Step, {168, Top, 64, 24});
        Edit->SetValue(Value);
        NewLabel(p, "", QLatin1String(Unit), {238, Top + 2, 40, 21});
    };
    row(lblLowpass, "lblLowpass", "Lowpass", sedLowpass, "sedLowpass", S::MinLowpassFrequency / 1000.0,
        S::MaxLowpassFrequency / 1000.0, 0.1, defaults.LowpassFrequency / 1000.0, "kHz", 14);
    row(lblAttackTime, "lblAttackTime", "AttackTime", sedAttackTime, "sedAttackTime", S::MinAttackTimeX10 / 10.0,
        S::MaxAttackTimeX10 / 10.0, 0.1, defaults.BandPassAttackTimeX10 / 10.0, "ms", 44);
    // The step of 1 given here and for the hold time does not last: the loop below replaces it
    // with one that suits the value.
    row(lblReleaseTime, "lblReleaseTime", "ReleaseTime", sedDecayTime, "sedDecayTime", S::MinDecayTimeX10 / 10.0,
        S::MaxDecayTimeX10 / 10.0, 1, defaults.BandPassDecayTimeX10 / 10.0, "ms", 74);
    row(lblHoldTime, "lblHoldTime", "HoldTime", sedHoldTime, "sedHoldTime", S::MinHoldTimeX10 / 10.0,
        S::MaxHoldTimeX10 / 10.0, 1, defaults.BandPassHoldTimeX10 / 10.0, "ms", 104);
    lblMinNoise = NewLabel(p, "lblMinNoise", QStringLiteral("#MinNoise"), {12, 136, 150, 21});
    sedMinNoise = NewSpinEdit(p, "sedMinNoise", S::MinNoiseMinimum, S::MaxNoiseMinimum, defaults.NoiseMinimum,
                              {168, 134, 64, 24});
    sedMinNoise->SetMaxLength(4);
    sedMinNoise->SetIncrement(S::NoiseMinimumStep);
    NewLabel(p, "lblMinNoiseDb", QStringLiteral("dB"), {238, 136, 40, 21});
    cbExtractNoise = NewCheckBox(p, "cbExtractNoise", {12, 164, 310, 24});
    cbBypass = NewCheckBox(p, "cbBypass", {12, 190, 310, 24});

    // Release and hold step finer where a millisecond matters.
    for (TVclxSpinEditDouble *e : {sedDecayTime, sedHoldTime}) {
        // Set once for the default value, as the handler only acts on later changes.
        e->SetIncrement(S::TimeIncrement(e->Value()));
        // e is captured by value because the handler outlives the loop variable.
        e->OnChange = [this, e](QObject *) {
            e->SetIncrement(S::TimeIncrement(e->Value()));
            ClearUserProfile();
        };
    }
    for (TVclxSpinEditDouble *e : {sedLowpass, sedAttackTime})
        e->OnChange = [this](QObject *) { ClearUserProfile(); };
    sedMinNoise->OnChange = [this](QObject *) { ClearUserProfile(); };
    // clicked comes only from the user, not from setChecked, so LoadSettings can set the box
    // without clearing the profile. The bypass box needs no handler, as no profile holds it.
    connect(cbExtractNoise, &QCheckBox::clicked, this, [this] { ClearUserProfile(); });

    // The buttons below the profile row (56 high).
    NewProfileControls(p, 222, UserProfilePanel, lblUserProfile, coBoxUserCfg, BtnUserCfgSave, BtnUserCfgDelete);
    // The profile row ends at 222 + 56 = 278, which leaves a gap of 4 above the buttons. A new row
    // of settings has to move both and raise the panel's height.
    NewConfigButtons(p, 282, "BtnCfgOk", "BtnCfgCancel", BtnCfgDefault, BtnCfgOk, BtnCfgCancel);

    // Comes after the last control, since LoadSettings writes to all of the edits and to the check
    // box without a null check.
    FormCreate();
}

void TFFTDNRFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterfftdnr.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    LoadUserCfg();
}

QString TFFTDNRFilterForm::GetSectionName() const
{
    return QString::fromLatin1(S::Section);
}

void TFFTDNRFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    S s;
    s.Load(Ini, Section);
    // The reverse of SettingsOf: 15500 Hz is shown as 15.5, and 25 tenths of a millisecond as 2.5.
    // Both must use the same factors, or values would drift with every save and load.
    sedLowpass->SetValue(s.LowpassFrequency / 1000.0);
    sedAttackTime->SetValue(s.BandPassAttackTimeX10 / 10.0);
    sedDecayTime->SetValue(s.BandPassDecayTimeX10 / 10.0);
    sedHoldTime->SetValue(s.BandPassHoldTimeX10 / 10.0);
    sedMinNoise->SetValue(s.NoiseMinimum);
    cbExtractNoise->setChecked(s.ExtractNoise);
}

void TFFTDNRFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    // Stored by way of SettingsOf, so the file gets the normalized values, as a run does.
    SettingsOf(*this).Save(Ini, Section);
}

int TFFTDNRFilterForm::GetSampleDelay()
{
    // A throwaway filter works out the delay from the sample rate alone; the settings in the
    // controls are not passed to it, and a real-time run in progress is not touched.
    TFFTDNRFilter filter;
    filter.SetFrequency(Frequency);
    return filter.GetDelaySize();
}

// Defined here, where TFFTDNRRealTime is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
TFFTDNRFilterForm::~TFFTDNRFilterForm() = default;

void TFFTDNRFilterForm::ResetState()
{
    // Created on first use and kept afterwards; later resets hand new values to the same object.
    if (!FRealTime)
        FRealTime = std::make_unique<TFFTDNRRealTime>();
    FRealTime->SetSettings(SettingsOf(*this));
    FRealTime->SetFrequency(Frequency);
    FRealTime->SetStereo(Stereo);
    // Comes after the settings, rate and stereo flag, so that the fresh state starts out with all
    // three.
    FRealTime->ResetState();
}

void TFFTDNRFilterForm::ProcessStereo(TStereoFrame *Frames, int Count)
{
    // Covers a caller that sends a block without a reset before it. Once the object exists, only
    // an explicit ResetState takes in new settings.
    if (!FRealTime)
        ResetState();
    FRealTime->ProcessStereo(Frames, Count);
}

bool TFFTDNRFilterForm::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}

bool TFFTDNRFilterForm::Process()
{
    // The settings and the rate are those of the moment the run starts.
    TFFTDNRFilter engine;
    engine.SetSettings(SettingsOf(*this));
    // Read once here, so ticking the box during a run does not change that run.
    engine.ByPass = cbBypass->isChecked();
    return ProcessWithEngine(engine, ProcessingText);
}
