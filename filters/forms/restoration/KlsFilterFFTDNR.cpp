/*
 * Builds the settings window and keeps a real-time filter in step with it. A changed value goes
 * through Recompute, which reads the controls into the settings record and applies the record to
 * the filter under Hold. The bypass is not part of the record, so it is handed to the filter
 * separately. In the other direction FMeters calls ShowMeters, which puts the levels measured in
 * the filter on the display. A run over the selection does not use this filter: NewRunJob builds
 * its own job from the same settings and bypass.
 */
#include "filters/forms/restoration/KlsFilterFFTDNR.h"

#include "filters/forms/restoration/FFTDNRMeter.h"

#include "filters/core/framework/FilterJob.h"
#include "filters/core/restoration/FFTDNRFilterSettings.h"
#include "filters/core/restoration/RestorationFilters.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

namespace {

using S = TFFTDNRFilterSettings;

constexpr int FFTDNRPanelWidth = 360;
// The meters start at this height, just below the settings; showEvent adds their own height when
// the window is hosted.
constexpr int SettingsHeight = 316;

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

// An edit showing 12.3 gives 123, the unit of the fields ending in X10. Rounding keeps a value a
// hair below its tenth from losing one.
int Tenths(const TVclxSpinEditDouble *Edit)
{
    return int(std::lrint(Edit->Value() * 10.0));
}

const TSettingsKey<S> &KeyOf(int S::*Field)
{
    return SettingsKeyOf(S::Keys(), Field);
}

} // namespace

TFFTDNRFilterForm::TFFTDNRFilterForm(QWidget *Owner)
    : TEffectFilterForm(Owner)
{
    setObjectName(QStringLiteral("FFTDNRFilterForm"));
    setWindowTitle(QStringLiteral("#FFTDNRFilterForm"));
    SetDescriptor(FFTDNRFilterDescriptor());

    const S defaults;
    // Has to come before CfgPanel is read into p, the parent of every control below.
    CreateCfgPanel(FFTDNRPanelWidth, SettingsHeight, 222, 282);
    QWidget *p = CfgPanel;
    // A row of a label, a decimal edit over Min..Max showing Value, and its unit.
    const auto row = [p](QLabel *&Label, const char *LabelName, const char *Key, TVclxSpinEditDouble *&Edit,
                         const char *EditName, double Min, double Max, double Step, double Value, const char *Unit,
                         int Top) {
        // The label sits 2 pixels lower than its edit so that their texts line up: Top 14 puts the
        // label at 16.
        Label = NewLabel(p, LabelName, QLatin1Char('#') + QLatin1String(Key), {12, Top + 2, 150, 21});
        Edit = NewDecimalEdit(p, EditName, Min, Max, Step, {168, Top, 64, 24});
        Edit->SetValue(Value);
        NewLabel(p, "", QLatin1String(Unit), {238, Top + 2, 40, 21});
    };
    // The edits show kHz and ms: the table's Hz and tenths scaled.
    const TSettingsKey<S> &lowpass = KeyOf(&S::LowpassFrequency);
    const TSettingsKey<S> &attack = KeyOf(&S::BandPassAttackTimeX10);
    const TSettingsKey<S> &decay = KeyOf(&S::BandPassDecayTimeX10);
    const TSettingsKey<S> &hold = KeyOf(&S::BandPassHoldTimeX10);
    const TSettingsKey<S> &minNoise = KeyOf(&S::NoiseMinimum);
    row(lblLowpass, "lblLowpass", "Lowpass", sedLowpass, "sedLowpass", lowpass.Min / 1000.0, lowpass.Max / 1000.0,
        lowpass.Step / 1000.0, defaults.LowpassFrequency / 1000.0, "kHz", 14);
    row(lblAttackTime, "lblAttackTime", "AttackTime", sedAttackTime, "sedAttackTime", attack.Min / 10.0,
        attack.Max / 10.0, attack.Step / 10.0, defaults.BandPassAttackTimeX10 / 10.0, "ms", 44);
    // The step of 1 here and for the hold time is provisional; the loop below replaces it with one
    // that depends on the value.
    row(lblReleaseTime, "lblReleaseTime", "ReleaseTime", sedDecayTime, "sedDecayTime", decay.Min / 10.0,
        decay.Max / 10.0, 1, defaults.BandPassDecayTimeX10 / 10.0, "ms", 74);
    row(lblHoldTime, "lblHoldTime", "HoldTime", sedHoldTime, "sedHoldTime", hold.Min / 10.0, hold.Max / 10.0, 1,
        defaults.BandPassHoldTimeX10 / 10.0, "ms", 104);
    lblMinNoise = NewLabel(p, "lblMinNoise", QStringLiteral("#MinNoise"), {12, 136, 150, 21});
    sedMinNoise = NewSpinEdit(p, "sedMinNoise", minNoise.IntMin(), minNoise.IntMax(), defaults.NoiseMinimum,
                              {168, 134, 64, 24});
    sedMinNoise->SetMaxLength(4);
    sedMinNoise->SetIncrement(minNoise.IntStep());
    NewLabel(p, "lblMinNoiseDb", QStringLiteral("dB"), {238, 136, 40, 21});
    cbExtractNoise = NewCheckBox(p, "cbExtractNoise", {12, 164, 310, 24});
    cbBypass = NewCheckBox(p, "cbBypass", {12, 190, 310, 24});

    MeterPanel = new QWidget(p);
    MeterPanel->setObjectName(QStringLiteral("MeterPanel"));
    MeterPanel->setGeometry(0, SettingsHeight, FFTDNRPanelWidth, TFFTDNRMeter::DesignedHeight);
    MeterPanel->hide();
    InfoPaintBox = new TFFTDNRMeter(MeterPanel);
    InfoPaintBox->setGeometry(4, 2, FFTDNRPanelWidth - 8, TFFTDNRMeter::DesignedHeight - 4);

    // Every change reaches the playing filter at once.
    const auto changed = [this] {
        ClearUserProfile();
        Recompute();
    };
    // Release and hold step finer where a millisecond matters.
    for (TVclxSpinEditDouble *e : {sedDecayTime, sedHoldTime}) {
        e->SetIncrement(S::TimeIncrement(e->Value()));
        // Takes e and changed by value, because both locals are gone by the time the edit fires.
        // The step is renewed first, so it already suits the new value when the filter is updated.
        e->OnChange = [e, changed](QObject *) {
            e->SetIncrement(S::TimeIncrement(e->Value()));
            changed();
        };
    }
    for (TVclxSpinEditDouble *e : {sedLowpass, sedAttackTime})
        e->OnChange = [changed](QObject *) { changed(); };
    sedMinNoise->OnChange = [changed](QObject *) { changed(); };
    // clicked answers the user only. setChecked in SettingsToControls does not raise it, so
    // showing stored settings does not go through this handler.
    connect(cbExtractNoise, &QCheckBox::clicked, this, changed);
    // toggled also fires when code changes the box. The profile is left alone, since the bypass is
    // not stored in it.
    connect(cbBypass, &QCheckBox::toggled, this, [this](bool On) {
        const auto hold = Hold();
        FFilter.ByPass = On;
    });

    FormCreate();
}

void TFFTDNRFilterForm::FormCreate()
{
    TEffectFilterForm::FormCreate();
    ProcessingText = StageText(0);
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterfftdnr.txr"));
    InfoPaintBox->FloorCaption = texts->GetText(QStringLiteral("NoiseFloor"));
    InfoPaintBox->LevelCaption = texts->GetText(QStringLiteral("NoiseLevel"));
    delete texts;
    // The processor learns its channels and sample rate before the settings reach it. The closing
    // Recompute applies what the controls show even if loading has changed none of them.
    RealTimeProcessor().SetStereo(Stereo);
    RealTimeProcessor().SetFrequency(Frequency);
    LoadUserCfg();
    Recompute();
}

TFFTDNRFilterSettings &TFFTDNRFilterForm::Settings()
{
    return SettingsOf<TFFTDNRFilterSettings>(*Setup());
}

void TFFTDNRFilterForm::ControlsToSettings()
{
    S &s = Settings();
    // Back from kHz to Hz: 15.5 is stored as 15500.
    s.LowpassFrequency = int(std::lrint(sedLowpass->Value() * 1000.0));
    s.BandPassAttackTimeX10 = Tenths(sedAttackTime);
    s.BandPassDecayTimeX10 = Tenths(sedDecayTime);
    s.BandPassHoldTimeX10 = Tenths(sedHoldTime);
    s.NoiseMinimum = sedMinNoise->Value();
    s.ExtractNoise = cbExtractNoise->isChecked();
    s.Normalize();
}

void TFFTDNRFilterForm::SettingsToControls()
{
    const S s = Settings(); // a copy: showing one value must not change the others
    // Each SetValue can run an edit's handler, and its Recompute writes all controls to the
    // record, including those not yet updated. The record is therefore a mixture until the last
    // line.
    sedLowpass->SetValue(s.LowpassFrequency / 1000.0);
    sedAttackTime->SetValue(s.BandPassAttackTimeX10 / 10.0);
    sedDecayTime->SetValue(s.BandPassDecayTimeX10 / 10.0);
    sedHoldTime->SetValue(s.BandPassHoldTimeX10 / 10.0);
    sedMinNoise->SetValue(s.NoiseMinimum);
    cbExtractNoise->setChecked(s.ExtractNoise);
    // Writes the complete set once all controls are right. It also carries the noise extraction to
    // the filter, as setChecked has not triggered its handler.
    Recompute();
}

void TFFTDNRFilterForm::Recompute()
{
    // The record is filled before the hold is taken, and the block ends the hold before the meter
    // is touched, so the filter is held only while its values change.
    ControlsToSettings();
    {
        const auto hold = Hold();
        FFilter.ApplySettings(Settings());
        FFilter.ByPass = cbBypass->isChecked();
    }
    // Moves the display's floor along with the edit.
    InfoPaintBox->SetNoiseMinimum(sedMinNoise->Value());
}

void TFFTDNRFilterForm::showEvent(QShowEvent *e)
{
    // Hosted, the meters show below the settings.
    MeterPanel->setVisible(Hosted());
    // Sized before the base class handles the event: 316 alone, or 316 plus the meter height when
    // hosted.
    CfgPanel->resize(FFTDNRPanelWidth, SettingsHeight + (Hosted() ? TFFTDNRMeter::DesignedHeight : 0));
    TEffectFilterForm::showEvent(e);
}

void TFFTDNRFilterForm::ShowMeters()
{
    if (!isVisible())
        return;
    for (int c = 0; c < 2; ++c) {
        const float floor = FMetered.MeterDb(c, false), level = FMetered.MeterDb(c, true);
        // A floor that is not a number means the channel has nothing to show, so it is emptied. An
        // ordinary comparison would not catch this, since NaN compares unequal even to itself.
        if (std::isnan(floor))
            InfoPaintBox->Empty(c);
        else
            InfoPaintBox->SetValues(c, floor, level);
    }
}

std::unique_ptr<TFilterJob> TFFTDNRFilterForm::NewRunJob()
{
    // Takes the record as the last Recompute left it; the bypass goes along as its own argument
    // because the record does not hold it.
    return NewFFTDNRJob(Settings(), cbBypass->isChecked());
}
