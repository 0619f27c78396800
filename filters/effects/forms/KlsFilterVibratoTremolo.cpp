/*
 * Edits vibrato and tremolo settings on a panel and applies them, live through FEffect or offline
 * through Process. Settings and ShowSettings are the two directions between the controls and the
 * settings record, and loading, saving and running all go through them. The controls show
 * frequencies and a vibrato depth with one decimal, while the record holds periods and whole
 * tenths. Any change of a control ends in ControlChange, which refreshes the enabled state and
 * hands the new record to FEffect.
 */
#include "filters/effects/forms/KlsFilterVibratoTremolo.h"

#include "filters/effects/EffectFilterEngine.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEditDouble.h"
#include "foundation/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

namespace {

// Values are in the units of the settings record, not those of the controls. A VibratoDepth of 10
// therefore shows as 1.0, and 200 shows as 20.0, the upper limit of that edit.
struct TPresetRow {
    const char *Key;
    int Vibrato, VibratoDepth, VibratoPeriod, Tremolo, TremoloDepth; // -1: the default
};

// FormCreate adds the presets in this order. Key is looked up in the text resource and gives the
// name shown to the user, so a new row needs a matching text there.
const TPresetRow Presets[] = {
    {"PresetVibratoSmall", 1, 10, -1, 0, -1},
    {"PresetVibratoMedium", 1, 20, -1, 0, -1},
    {"PresetVibratoBig", 1, 30, -1, 0, -1},
    {"PresetVibratoCrazy", 1, 200, 100, 0, -1},
    {"PresetVibratoTremoloSmall", 1, 10, -1, 1, 25},
    {"PresetVibratoTremoloBig", 1, 30, -1, 1, 80},
    {"PresetVibratoTremoloMedium", 1, 20, -1, 1, 50},
    {"PresetTremoloSmall", 0, -1, -1, 1, 25},
    {"PresetTremoloMedium", 0, -1, -1, 1, 50},
    {"PresetTremoloBig", 0, -1, -1, 1, 80},
};

TVclxSpinEditDouble *NewFrequencyEdit(QWidget *Parent, const char *Name, const QRect &Geometry)
{
    auto *e = new TVclxSpinEditDouble(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setGeometry(Geometry);
    e->SetCommaDigits(1);
    // The lower limit keeps the frequency above zero, without which it would have no finite
    // period.
    e->SetMinValue(0.1);
    e->SetMaxValue(20.0);
    e->SetIncrement(0.1);
    return e;
}

} // namespace

TVibratoTremoloFilterForm::TVibratoTremoloFilterForm(QWidget *Owner)
    : TEffectFilterForm(Owner)
{
    setObjectName(QStringLiteral("VibratoTremoloFilter"));
    setWindowTitle(QStringLiteral("#VibratoTremoloFilter"));

    CreateCfgPanel(330, 250, 166, 220);
    cbVibrato = new QCheckBox(QStringLiteral("#Vibrato"), CfgPanel);
    cbVibrato->setObjectName(QStringLiteral("cbVibrato"));
    cbVibrato->setGeometry(12, 8, 300, 20);
    lblVibratoDepth = NewLabel(CfgPanel, "lblVibratoDepth", QStringLiteral("#Depth"), {30, 32, 140, 20});
    sedVibratoDepth = new TVclxSpinEditDouble(CfgPanel);
    sedVibratoDepth->setObjectName(QStringLiteral("sedVibratoDepth"));
    sedVibratoDepth->setGeometry(176, 30, 70, 24);
    sedVibratoDepth->SetCommaDigits(1);
    sedVibratoDepth->SetMinValue(0.0);
    sedVibratoDepth->SetMaxValue(20.0);
    sedVibratoDepth->SetIncrement(0.1);
    lblVibratoFrequency = NewLabel(CfgPanel, "lblVibratoFrequency", QStringLiteral("#Frequency"), {30, 58, 140, 20});
    sedVibratoFrequency = NewFrequencyEdit(CfgPanel, "sedVibratoFrequency", {176, 56, 70, 24});
    cbTremolo = new QCheckBox(QStringLiteral("#Tremolo"), CfgPanel);
    cbTremolo->setObjectName(QStringLiteral("cbTremolo"));
    cbTremolo->setGeometry(12, 86, 300, 20);
    lblTremoloDepth = NewLabel(CfgPanel, "lblTremoloDepth", QStringLiteral("#Depth"), {30, 110, 140, 20});
    sedTremoloDepth = NewSpinEdit(CfgPanel, "sedTremoloDepth", 0, 100, 50, {176, 108, 70, 24});
    lblTremoloFrequency = NewLabel(CfgPanel, "lblTremoloFrequency", QStringLiteral("#Frequency"), {30, 136, 140, 20});
    sedTremoloFrequency = NewFrequencyEdit(CfgPanel, "sedTremoloFrequency", {176, 134, 70, 24});

    // Runs before the handlers below are attached, so filling the controls does not trigger a
    // string of change events. ShowSettings calls ControlChange once itself, which gives FEffect
    // its first settings.
    ShowSettings(TVibratoTremoloSettings());
    for (QCheckBox *box : {cbVibrato, cbTremolo})
        connect(box, &QCheckBox::toggled, this, [this] { ControlChange(); });
    for (TVclxSpinEdit *edit :
         std::initializer_list<TVclxSpinEdit *>{sedVibratoDepth, sedVibratoFrequency, sedTremoloDepth, sedTremoloFrequency})
        edit->OnChange = [this](QObject *) { ControlChange(); };

    // Called once all the controls exist, since LoadUserCfg at its end brings in settings that are
    // shown in them.
    FormCreate();
}

void TVibratoTremoloFilterForm::FormCreate()
{
    TEffectFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfiltervibratotremolo.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    const TVibratoTremoloSettings d;
    for (const TPresetRow &p : Presets) {
        const int index = AddPreset(texts->GetText(QString::fromLatin1(p.Key)));
        auto value = [&](const char *Key, int V, int Default) {
            // Only a negative number selects the default; 0 is a real value. PresetTremoloSmall
            // thus stores Vibrato 0, Tremolo 1 and TremoloDepth 25, and takes VibratoDepth and
            // VibratoPeriod from the default record.
            SetPresetValue(index, QString::fromLatin1(Key), QString::number(V < 0 ? Default : V));
        };
        value("Vibrato", p.Vibrato, d.Vibrato);
        value("VibratoDepth", p.VibratoDepth, d.VibratoDepth);
        value("VibratoPeriod", p.VibratoPeriod, d.VibratoPeriod);
        value("Tremolo", p.Tremolo, d.Tremolo);
        value("TremoloDepth", p.TremoloDepth, d.TremoloDepth);
        // The table has no column for this one, so every preset gets the default period. It is
        // still written, so that each preset holds the complete set of six values.
        value("TremoloPeriod", -1, d.TremoloPeriod);
    }
    // Freed only after the loop, which reads the preset names from it.
    delete texts;
    LoadUserCfg();
}

void TVibratoTremoloFilterForm::ShowSettings(const TVibratoTremoloSettings &S)
{
    cbVibrato->setChecked(S.Vibrato);
    // Tenths become units: a stored depth of 25 shows as 2.5.
    sedVibratoDepth->SetValue(S.VibratoDepth / 10.0);
    sedVibratoFrequency->SetValue(TVibratoTremoloSettings::FrequencyOf(S.VibratoPeriod));
    cbTremolo->setChecked(S.Tremolo);
    sedTremoloDepth->SetValue(S.TremoloDepth);
    sedTremoloFrequency->SetValue(TVibratoTremoloSettings::FrequencyOf(S.TremoloPeriod));
    // Called even if no control has changed its value and so none has reported a change. Enabled
    // states and FEffect then match the record in every case.
    ControlChange();
}

TVibratoTremoloSettings TVibratoTremoloFilterForm::Settings() const
{
    TVibratoTremoloSettings s;
    s.Vibrato = cbVibrato->isChecked();
    // Rounds instead of cutting off: an edit value a hair below 2.3 gives 23, where a bare cast
    // would give 22.
    s.VibratoDepth = int(std::nearbyint(sedVibratoDepth->Value() * 10.0));
    s.VibratoPeriod = TVibratoTremoloSettings::PeriodOf(sedVibratoFrequency->Value());
    s.Tremolo = cbTremolo->isChecked();
    s.TremoloDepth = sedTremoloDepth->Value();
    s.TremoloPeriod = TVibratoTremoloSettings::PeriodOf(sedTremoloFrequency->Value());
    s.Normalize();
    return s;
}

void TVibratoTremoloFilterForm::ControlChange()
{
    // Each check box enables its two spin edits.
    sedVibratoDepth->setEnabled(cbVibrato->isChecked());
    sedVibratoFrequency->setEnabled(cbVibrato->isChecked());
    sedTremoloDepth->setEnabled(cbTremolo->isChecked());
    sedTremoloFrequency->setEnabled(cbTremolo->isChecked());
    // There may be no CfgManager yet when the constructor shows the default settings, so the
    // profile is cleared only if one exists.
    if (CfgManager)
        ClearUserProfile();
    // Reads all the controls again instead of passing on the one that changed, so FEffect always
    // receives a complete record.
    FEffect.SetSettings(Settings());
}

QString TVibratoTremoloFilterForm::GetSectionName() const
{
    return QString::fromLatin1(TVibratoTremoloSettings::Section);
}

void TVibratoTremoloFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    TVibratoTremoloSettings s;
    s.Load(Ini, Section);
    ShowSettings(s);
}

void TVibratoTremoloFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    Settings().Save(Ini, Section);
}

bool TVibratoTremoloFilterForm::Process()
{
    // The run has its own effect, so it neither disturbs the state of FEffect nor starts from it.
    // The settings are read once, when the run begins.
    TVibratoTremolo effect;
    effect.SetSettings(Settings());
    TEffectFilterEngine engine(effect, true);
    return ProcessWithEngine(engine, ProcessingText);
}
