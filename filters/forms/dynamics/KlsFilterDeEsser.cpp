/*
 * Ties a de-esser's sliders and check boxes to its stored settings, its live engine and its
 * offline job. A change in a control runs one shared handler, which copies the controls into
 * Settings(), applies them to the engine under the lock and refreshes the labels. Loading goes the
 * other way through SettingsToControls, whose writes set off that same handler. Bypass stays
 * outside the settings: it is read from its check box for the engine and for the job.
 */
#include "filters/forms/dynamics/KlsFilterDeEsser.h"

#include "filters/core/dynamics/DeEsserSettings.h"
#include "filters/core/dynamics/DynamicFilters.h"
#include "filters/core/framework/FilterJob.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxAudioLevelPanel.h"
#include "foundation/forms/controls/VclxHTrackBar.h"

#include <QCheckBox>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

using S = TDeEsserSettings;

// Finds a setting's key by its member pointer, so the sliders take their ranges from the settings'
// own table and cannot drift from it.
const TSettingsKey<S> &KeyOf(int S::*Field)
{
    return SettingsKeyOf(S::Keys(), Field);
}

TVclxHTrackBar *NewBar(QWidget *Parent, const char *Name, int Min, int Max, int Top)
{
    auto *bar = new TVclxHTrackBar(Parent);
    bar->setObjectName(QString::fromLatin1(Name));
    bar->SetMin(Min);
    bar->SetMax(Max);
    bar->setGeometry(110, Top, 150, 22);
    return bar;
}

} // namespace

TDeEsserFilterForm::TDeEsserFilterForm(QWidget *Owner)
    : TEffectFilterForm(Owner)
{
    setObjectName(QStringLiteral("DeEsserFilter"));
    setWindowTitle(QStringLiteral("#Caption"));
    SetDescriptor(DeEsserFilterDescriptor());
    CreateCfgPanel(400, 330, 230, 294);

    int top = 8;
    // Lays out one slider row and moves top down by 26 for the next. Value is a reference to the
    // member that receives the value label; CaptionLabel may be null and is passed only for the
    // rows that UpdateLabels hides, gain and offset.
    auto row = [&](const char *Caption, const char *BarName, int Min, int Max, QLabel *&Value,
                   QLabel **CaptionLabel) {
        QLabel *c = NewLabel(CfgPanel, "", QString::fromLatin1(Caption), {12, top + 2, 96, 20});
        if (CaptionLabel)
            *CaptionLabel = c;
        TVclxHTrackBar *bar = NewBar(CfgPanel, BarName, Min, Max, top);
        Value = NewLabel(CfgPanel, "", QString(), {266, top + 2, 90, 20});
        top += 26;
        return bar;
    };
    const auto keyRow = [&](const char *Caption, const char *BarName, int S::*Field, QLabel *&Value,
                            QLabel **CaptionLabel) {
        const TSettingsKey<S> &key = KeyOf(Field);
        return row(Caption, BarName, key.IntMin(), key.IntMax(), Value, CaptionLabel);
    };
    CutFrequencyTrackBar = keyRow("#Frequency", "CutFrequencyTrackBar", &S::CutFrequency, CutFrequencyLabel, nullptr);
    FilterOrderTrackBar = keyRow("#Slope", "FilterOrderTrackBar", &S::Slope, FilterOrderLabel, nullptr);
    DepthTrackBar = keyRow("#Depth", "DepthTrackBar", &S::Depth, DepthLabel, nullptr);
    GainTrackBar = keyRow("#Gain", "GainTrackBar", &S::Gain, GainLabel, &GainCaptionLabel);
    // The offset in percent moves in its own steps.
    OffsetTrackBar = row("#Offset", "OffsetTrackBar", 0, S::OffsetSteps, OffsetLabel, &OffsetCaptionLabel);
    SoftTrackBar = keyRow("#Soft", "SoftTrackBar", &S::Soft, SoftLabel, nullptr);
    auto check = [&](const char *Name, const char *Caption, const QRect &Geometry) {
        auto *box = new QCheckBox(QString::fromLatin1(Caption), CfgPanel);
        box->setObjectName(QString::fromLatin1(Name));
        box->setGeometry(Geometry);
        return box;
    };
    // Six rows from 8 leave top at 164, so the check boxes sit at 168 and 192 and end at 212,
    // above the profile controls at 230.
    cbExtractNoise = check("cbExtractNoise", "#Extract", {12, top + 4, 120, 20});
    cbBypass = check("cbBypass", "#Bypass", {140, top + 4, 120, 20});
    cbAutoGain = check("cbAutoGain", "#AutoGain", {12, top + 28, 120, 20});
    cbAutoOffset = check("cbAutoOffset", "#AutoTrigger", {140, top + 28, 120, 20});
    for (auto **meter : {&LevelL, &LevelR}) {
        *meter = new TVclxAudioLevelPanel(CfgPanel);
        (*meter)->SetOrientation(aloVertical);
        (*meter)->SetDBRange(40);
        (*meter)->SetDecay(300);
    }
    LevelL->setObjectName(QStringLiteral("LevelL"));
    LevelR->setObjectName(QStringLiteral("LevelR"));
    LevelL->SetLEDColor(Qt::red);
    LevelR->SetLEDColor(Qt::green);
    LevelL->setGeometry(362, 8, 14, 200);
    LevelR->setGeometry(380, 8, 14, 200);

    // Shared by the six sliders and four check boxes. It rereads the controls as a whole, so it
    // need not know which one changed. The lock covers only the engine calls, so a block runs with
    // the settings and bypass from before or after the change.
    auto changed = [this] {
        ClearUserProfile();
        ControlsToSettings();
        {
            const auto hold = Hold();
            Settings().ApplyTo(FMetered.DeEsser());
            FMetered.DeEsser().SetBypass(cbBypass->isChecked());
        }
        UpdateLabels();
    };
    for (TVclxHTrackBar *bar :
         {CutFrequencyTrackBar, FilterOrderTrackBar, DepthTrackBar, GainTrackBar, OffsetTrackBar, SoftTrackBar})
        bar->OnChange = [changed](QObject *) { changed(); };
    for (QCheckBox *box : {cbExtractNoise, cbBypass, cbAutoGain, cbAutoOffset})
        connect(box, &QCheckBox::toggled, this, changed);
    // Comes after the handlers are connected, because it loads the settings and SettingsToControls
    // relies on a slider's OnChange to pass them to the engine.
    FormCreate();
}

void TDeEsserFilterForm::FormCreate()
{
    TEffectFilterForm::FormCreate();
    ProcessingText = StageText(0);
    {
        // SetBlockFrames is called on the engine directly and not through the guarded wrapper, so
        // the lock is taken by hand. The two calls after this block go through the wrapper.
        const auto hold = Hold();
        FMetered.SetBlockFrames(BlockSize);
    }
    RealTimeProcessor().SetStereo(Stereo);
    RealTimeProcessor().SetFrequency(Frequency);
    LoadUserCfg();
}

void TDeEsserFilterForm::UpdateLabels()
{
    CutFrequencyLabel->setText(QString::number(CutFrequencyTrackBar->Pos() / 1000.0, 'f', 1) + QStringLiteral(" kHz"));
    // Maps the slope in dB per octave to a figure from 1 to 2: 6 shows 1.00, the slider's maximum
    // shows 2.00 and the midpoint between them 1.50.
    const double order = double(FilterOrderTrackBar->Pos() - 6) / (FilterOrderTrackBar->Max() - 6) + 1;
    FilterOrderLabel->setText(QString::number(order, 'f', 2) + QStringLiteral("  (") +
                              QString::number(FilterOrderTrackBar->Pos()) + QStringLiteral("dB/oct)"));
    DepthLabel->setText(QString::number(DepthTrackBar->Pos()) + QStringLiteral(" dB"));
    GainLabel->setText(QString::number(GainTrackBar->Pos()) + QStringLiteral(" dB"));
    // The slider counts steps, not percent. Its maximum is OffsetSteps, so this is the same
    // rounded percentage that ControlsToSettings stores: half the steps show 50%.
    OffsetLabel->setText(QString::number(std::lrint(100.0 * OffsetTrackBar->Pos() / OffsetTrackBar->Max())) +
                         QStringLiteral("%"));
    SoftLabel->setText(QString::number(SoftTrackBar->Pos()) + QStringLiteral(" ms"));
    const bool autoGain = cbAutoGain->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{GainCaptionLabel, GainLabel, GainTrackBar})
        w->setVisible(!autoGain);
    cbAutoOffset->setVisible(autoGain);
    // The offset slider disappears only when both automatic modes apply. A cbAutoOffset left
    // checked has no effect here while automatic gain is off, so the slider comes back although
    // that box is hidden.
    const bool manualOffset = !(autoGain && cbAutoOffset->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{OffsetCaptionLabel, OffsetLabel, OffsetTrackBar})
        w->setVisible(manualOffset);
}

void TDeEsserFilterForm::showEvent(QShowEvent *e)
{
    TEffectFilterForm::showEvent(e);
    // Each time it comes up it shows, and runs with, the settings stored
    // now: a profile saved meanwhile elsewhere is the current one.
    LoadUserCfg();
}

TDeEsserSettings &TDeEsserFilterForm::Settings()
{
    return SettingsOf<TDeEsserSettings>(*Setup());
}

void TDeEsserFilterForm::SettingsToControls()
{
    // Moving the first slider runs the shared handler, which writes the old positions of the
    // others into Settings(). Reading on from Settings() would then show the old depth instead of
    // the loaded one; the copy keeps the loaded values until the last control is set.
    const S s = Settings(); // a copy: showing one value must not change the others
    CutFrequencyTrackBar->SetPos(s.CutFrequency);
    DepthTrackBar->SetPos(s.Depth);
    cbExtractNoise->setChecked(s.ExtractHiss);
    cbAutoGain->setChecked(s.AutoGain);
    cbAutoOffset->setChecked(s.AutoOffset);
    GainTrackBar->SetPos(s.Gain);
    OffsetTrackBar->SetPos(s.OffsetStep());
    SoftTrackBar->SetPos(s.Soft);
    FilterOrderTrackBar->SetPos(s.Slope);
    // The engine takes every value, even where a bar did not move.
    if (CutFrequencyTrackBar->OnChange)
        CutFrequencyTrackBar->OnChange(this);
}

void TDeEsserFilterForm::ControlsToSettings()
{
    S &s = Settings();
    s.CutFrequency = CutFrequencyTrackBar->Pos();
    s.Depth = DepthTrackBar->Pos();
    s.ExtractHiss = cbExtractNoise->isChecked();
    s.AutoGain = cbAutoGain->isChecked();
    s.AutoOffset = cbAutoOffset->isChecked();
    s.Gain = GainTrackBar->Pos();
    // Stored as a whole percentage, so a slider position may be rounded; OffsetStep() supplies the
    // step when the settings are shown again.
    s.Offset = int(std::lrint(100.0 * OffsetTrackBar->Pos() / S::OffsetSteps));
    s.Soft = SoftTrackBar->Pos();
    s.Slope = FilterOrderTrackBar->Pos();
}

void TDeEsserFilterForm::SetBlockSize(int Frames)
{
    // Goes first because the engine is given the form's BlockSize, not the Frames argument.
    TFilterForm::SetBlockSize(Frames);
    const auto hold = Hold();
    // The meters lag by one device block: they show what is heard.
    FMetered.SetBlockFrames(BlockSize);
}

void TDeEsserFilterForm::ShowMeters()
{
    LevelL->SetLevel(FMetered.MeterLevel(0));
    LevelR->SetLevel(FMetered.MeterLevel(1));
}

std::unique_ptr<TFilterJob> TDeEsserFilterForm::NewRunJob()
{
    // The job is built from the settings and the bypass box, not from the live engine in FMetered.
    return NewDeEsserJob(Settings(), cbBypass->isChecked());
}
