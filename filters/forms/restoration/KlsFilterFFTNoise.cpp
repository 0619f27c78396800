/*
 * Builds the window of the noise filter, answers the questions of its run and draws the learned
 * noise profile. ReadyToRun refuses a range too short to learn from, NewRunJob passes on the seed
 * and ShowJob starts the run. NoiseProfileLearned then copies the profile and mask into the form,
 * where PaintDisplay reads them. If the run asks, AskNoiseProfile waits in WaitForQuery until a
 * button sets ApplyRegion or ApplyAll, or the run is cancelled. Outside a run, the controls and
 * the settings record are kept in step by SettingsToControls and ControlsToSettings.
 */
#include "filters/forms/restoration/KlsFilterFFTNoise.h"

#include "foundation/core/config/SettingsKeys.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/core/restoration/FFTNoiseFilterJob.h"
#include "filters/core/restoration/RestorationFilters.h"
#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using S = TFFTNoiseFilterSettings;

constexpr int CfgWidth = 580;
constexpr int CfgHeight = 360;
// The display while the filter runs, and the query panel below its curves.
constexpr int DisplayWidth = 580;
constexpr int DisplayHeight = 176;
// Taken from the foot of the display, not added to it: the panel starts at 176 - 36 = 140.
constexpr int QueryHeight = 36;

// A kHz edit with one decimal over Min..Max Hz.
TVclxSpinEditDouble *NewKHzEdit(QWidget *Parent, const char *Name, int MinHz, int MaxHz, const QRect &Geometry)
{
    auto *e = new TVclxSpinEditDouble(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setGeometry(Geometry);
    e->SetMinValue(MinHz / 1000.0);
    e->SetMaxValue(MaxHz / 1000.0);
    // Only a first step; the khz helper in the constructor sets the one from the key table.
    e->SetIncrement(0.1);
    e->SetCommaDigits(1);
    return e;
}

int ToHz(const TVclxSpinEditDouble *Edit)
{
    // Rounding protects values a hair below their tenth: 3.4999999 kHz becomes 3500 Hz, not 3499.
    return int(std::lrint(Edit->Value() * 1000.0));
}

const TSettingsKey<S> &KeyOf(int S::*Field)
{
    return SettingsKeyOf(S::Keys(), Field);
}

} // namespace

TFFTNoiseFilterForm::TFFTNoiseFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("FFTNoiseFilterForm"));
    setWindowTitle(QStringLiteral("#FFTNoiseFilterForm"));
    // The window has the size of the running display. Configure enlarges it for the settings and
    // puts this size back.
    resize(DisplayWidth, DisplayHeight + ProgressBarHeight);
    SetDescriptor(FFTNoiseFilterDescriptor());

    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, CfgWidth, CfgHeight);
    CfgPanel->hide();
    QWidget *p = CfgPanel;

    // Left column: the subtraction.
    NewLabel(p, "lblReductionFactor", QStringLiteral("#ReductionFactor"), {12, 14, 130, 21});
    ReductionFactorTrackBar = new TVclxHTrackBar(p);
    ReductionFactorTrackBar->setObjectName(QStringLiteral("ReductionFactorTrackBar"));
    ReductionFactorTrackBar->setGeometry(146, 10, 300, 28);
    const TSettingsKey<S> &reduction = KeyOf(&S::ReductionFactor);
    // The bar and the edit get their limits from the same entry, so a position can be handed over
    // as a value without scaling.
    ReductionFactorTrackBar->SetMin(reduction.IntMin());
    ReductionFactorTrackBar->SetMax(reduction.IntMax());
    ReductionFactorTrackBar->SetStep(reduction.IntStep());
    sedReductionFactor = NewSpinEdit(p, "sedReductionFactor", reduction.IntMin(), reduction.IntMax(),
                                     S().ReductionFactor, {452, 12, 60, 24});
    NewLabel(p, "lblPercent", QStringLiteral("%"), {516, 14, 30, 21});
    // Each follows the other; the guard stops the echo.
    ReductionFactorTrackBar->OnChange = [this](QObject *) {
        if (FCoupling)
            return;
        // Moving the bar to 60 sets the edit to 60; the edit's handler sees the flag and returns.
        // Changed then runs once, after the flag is down again.
        FCoupling = true;
        sedReductionFactor->SetValue(ReductionFactorTrackBar->Pos());
        FCoupling = false;
        Changed();
    };
    sedReductionFactor->OnChange = [this](QObject *) {
        if (FCoupling)
            return;
        FCoupling = true;
        ReductionFactorTrackBar->SetPos(sedReductionFactor->Value());
        FCoupling = false;
        Changed();
    };

    NewLabel(p, "lblFFTSize", QStringLiteral("#FFTSize"), {12, 46, 130, 21});
    coBoxFFTSize = new QComboBox(p);
    coBoxFFTSize->setObjectName(QStringLiteral("coBoxFFTSize"));
    coBoxFFTSize->setGeometry(146, 44, 80, 24);
    for (int size : S::Sizes)
        coBoxFFTSize->addItem(QString::number(size));
    // Connected after the sizes are added. The first item added to an empty box changes its index,
    // which would call Changed while most of the controls it reads are still null.
    connect(coBoxFFTSize, &QComboBox::currentIndexChanged, this, [this] { Changed(); });

    const auto spin = [&](const char *Name, int S::*Field, int Top, const char *Unit) {
        const TSettingsKey<S> &key = KeyOf(Field);
        // Starts at the lowest value, not at the default; SettingsToControls puts in the real
        // value from FormCreate.
        TVclxSpinEdit *e = NewSpinEdit(p, Name, key.IntMin(), key.IntMax(), key.IntMin(), {180, Top, 60, 24});
        e->SetMaxLength(4);
        e->SetIncrement(key.IntStep());
        e->OnChange = [this](QObject *) { Changed(); };
        // A null unit leaves out the label, as for the profile averaging, which is a plain number.
        if (Unit)
            NewLabel(p, "", QString::fromLatin1(Unit), {244, Top + 2, 30, 21});
        return e;
    };
    const auto check = [&](const char *Name, int Top, int Left = 12, int Width = 166) {
        QCheckBox *b = NewCheckBox(p, Name, {Left, Top, Width, 24});
        // Raised by the user's click but not by setChecked. Code that sets a box must therefore
        // call UpdateEnabled or Changed itself, as SettingsToControls and SetQuickParams do.
        connect(b, &QCheckBox::clicked, this, [this] { Changed(); });
        return b;
    };
    NewLabel(p, "lblAvgNoiseProfile", QStringLiteral("#AvgNoiseProfile"), {12, 78, 166, 21});
    sedAvgNoiseProfile = spin("sedAvgNoiseProfile", &S::AvgNoiseProfile, 76, nullptr);
    cbLowPass = check("cbLowPass", 106);
    sedLowpass = spin("sedLowpass", &S::Lowpass, 106, "kHz");
    cbNoiseLimit = check("cbNoiseLimit", 136);
    sedNoiseLimit = spin("sedNoiseLimit", &S::NoiseLimit, 136, "dB");
    NewLabel(p, "lblMinNoise", QStringLiteral("#MinNoise"), {12, 168, 166, 21});
    sedMinNoise = spin("sedMinNoise", &S::NoiseMinimum, 166, "dB");
    cbDynamicFloor = check("cbDynamicFloor", 196);
    sedDynamicFloor = spin("sedDynamicFloor", &S::DynamicFloor, 196, "dB");

    // Right column: where the profile is taken, and the extras.
    const auto khz = [&](const char *Name, int S::*Field, int Left, int Top) {
        const TSettingsKey<S> &key = KeyOf(Field);
        TVclxSpinEditDouble *e = NewKHzEdit(p, Name, key.IntMin(), key.IntMax(), {Left, Top, 56, 24});
        e->SetIncrement(key.Step / 1000.0);
        e->OnChange = [this](QObject *) { Changed(); };
        return e;
    };
    cbNoChangeLoFrequency = check("cbNoChangeLoFrequency", 46, 290, 180);
    sedNoChangeLoFrequency = khz("sedNoChangeLoFrequency", &S::NoChangeLoFrequency, 474, 46);
    cbInterpolateLoFrequency = check("cbInterpolateLoFrequency", 76, 290, 180);
    sedInterpolationFrequency = khz("sedInterpolationFrequency", &S::InterpolationFrequency, 474, 76);
    NewLabel(p, "lblProfileFrequency", QStringLiteral("#ProfileFrequency"), {290, 108, 120, 21});
    // The plain handlers that khz gives these two edits are replaced below by ones that also watch
    // the width of the band.
    sedProfileLoFrequency = khz("sedProfileLoFrequency", &S::ProfileLoFrequency, 414, 106);
    sedProfileHiFrequency = khz("sedProfileHiFrequency", &S::ProfileHiFrequency, 474, 106);
    NewLabel(p, "lblKHz", QStringLiteral("kHz"), {534, 108, 30, 21});
    // The profile band stays at least 0.1 kHz wide, whichever end moves.
    sedProfileLoFrequency->OnChange = [this](QObject *) {
        // With both ends at 2.0 kHz, 2000 is below 2100, so High moves to 2.1. High's own handler
        // then finds the band wide enough and leaves Low where it is.
        if (ToHz(sedProfileHiFrequency) < ToHz(sedProfileLoFrequency) + 100)
            sedProfileHiFrequency->SetValue((ToHz(sedProfileLoFrequency) + 100) / 1000.0);
        Changed();
    };
    sedProfileHiFrequency->OnChange = [this](QObject *) {
        // The mirror case: High moved down to 1.0 with Low at 1.0 puts Low at 0.9. The lower bound
        // of 0 keeps Low from turning negative when High is below 0.1.
        if (ToHz(sedProfileHiFrequency) < ToHz(sedProfileLoFrequency) + 100)
            sedProfileLoFrequency->SetValue(std::max(0, ToHz(sedProfileHiFrequency) - 100) / 1000.0);
        Changed();
    };
    cbExtractNoise = check("cbExtractNoise", 136, 290, 260);
    cbQuery = check("cbQuery", 166, 290, 260);
    cbNotch = check("cbNotch", 196, 290, 80);
    // The edits and mains buttons share a panel so that UpdateEnabled can show or hide them
    // together with the check box.
    NotchPanel = new QWidget(p);
    NotchPanel->setObjectName(QStringLiteral("NotchPanel"));
    NotchPanel->setGeometry(374, 194, 200, 28);
    const TSettingsKey<S> &notchLo = KeyOf(&S::NotchLoFrequency);
    const TSettingsKey<S> &notchHi = KeyOf(&S::NotchHiFrequency);
    const TSettingsKey<S> &rumble = KeyOf(&S::RumblingFrequency);
    sedNotchLoFrequency = NewSpinEdit(NotchPanel, "sedNotchLoFrequency", notchLo.IntMin(), notchLo.IntMax(),
                                      S().NotchLoFrequency, {0, 2, 46, 24});
    sedNotchHiFrequency = NewSpinEdit(NotchPanel, "sedNotchHiFrequency", notchHi.IntMin(), notchHi.IntMax(),
                                      S().NotchHiFrequency, {50, 2, 46, 24});
    for (TVclxSpinEdit *e : {sedNotchLoFrequency, sedNotchHiFrequency})
        e->OnChange = [this](QObject *) { Changed(); };
    BtnNotch50 = NewButton(NotchPanel, "BtnNotch50", QStringLiteral("50 Hz"), {100, 2, 48, 24});
    BtnNotch50->OnClick = [this](QObject *) { BtnNotch50Click(); };
    BtnNotch60 = NewButton(NotchPanel, "BtnNotch60", QStringLiteral("60 Hz"), {150, 2, 48, 24});
    BtnNotch60->OnClick = [this](QObject *) { BtnNotch60Click(); };
    cbRumble = check("cbRumble", 226, 290, 80);
    RumblePanel = new QWidget(p);
    RumblePanel->setObjectName(QStringLiteral("RumblePanel"));
    RumblePanel->setGeometry(374, 224, 200, 28);
    sedRumbleLoFrequency = NewSpinEdit(RumblePanel, "sedRumbleLoFrequency", rumble.IntMin(), rumble.IntMax(),
                                       S().RumblingFrequency, {0, 2, 46, 24});
    sedRumbleLoFrequency->OnChange = [this](QObject *) { Changed(); };
    NewLabel(RumblePanel, "lblRumbleHz", QStringLiteral("Hz"), {50, 4, 30, 21});

    SettingsPanel = new TFilterSettingsPanel(p, 262, 324, "CfgBtnOk", "CfgBtnCancel");

    InteractivePanel = new QWidget(InfoPanel);
    InteractivePanel->setObjectName(QStringLiteral("InteractivePanel"));
    InteractivePanel->setGeometry(0, DisplayHeight - QueryHeight, DisplayWidth, QueryHeight);
    InteractivePanel->hide();
    BtnApply = NewButton(InteractivePanel, "BtnApply", QStringLiteral("#ApplyRegion"), {150, 4, 130, 26});
    // The click only raises a flag. WaitForQuery looks at it in its loop and does the rest.
    BtnApply->OnClick = [this](QObject *) { ApplyRegion = true; };
    BtnApplyAll = NewButton(InteractivePanel, "BtnApplyAll", QStringLiteral("#ApplyAll"), {300, 4, 130, 26});
    BtnApplyAll->OnClick = [this](QObject *) { BtnApplyAllClick(); };

    // The box has no drawing code of its own here; its paint events are caught in eventFilter and
    // served by PaintDisplay.
    InfoPaintBox->installEventFilter(this);
    FormCreate();
}

TFFTNoiseFilterForm::~TFFTNoiseFilterForm() = default;

void TFFTNoiseFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    // Text reads FTexts without a test, so no text may be asked for before this line.
    FTexts = NewTexts(QStringLiteral("klsfilterfftnoise.txr"));
    // Fills every control from the record first, since many were created at their lowest value.
    // The user's configuration then loads on top of a consistent panel.
    SettingsToControls();
    LoadUserCfg();
}

QString TFFTNoiseFilterForm::Text(const char *Key) const
{
    return FTexts->GetText(QLatin1String(Key));
}

TFFTNoiseFilterSettings &TFFTNoiseFilterForm::Settings()
{
    return SettingsOf<TFFTNoiseFilterSettings>(*Setup());
}

void TFFTNoiseFilterForm::ControlsToSettings()
{
    TFFTNoiseFilterSettings &s = Settings();
    s.ReductionFactor = sedReductionFactor->Value();
    bool number = false;
    const int size = coBoxFFTSize->currentText().toInt(&number);
    // A text that is not a number, such as that of an empty box, keeps the size the record already
    // has.
    s.Size = number ? size : s.Size;
    s.AvgNoiseProfile = sedAvgNoiseProfile->Value();
    s.Lowpass = sedLowpass->Value();
    s.LowpassEnabled = cbLowPass->isChecked();
    s.NoiseLimitEnabled = cbNoiseLimit->isChecked();
    s.NoiseLimit = sedNoiseLimit->Value();
    s.NoiseMinimum = sedMinNoise->Value();
    s.DynamicFloorEnabled = cbDynamicFloor->isChecked();
    s.DynamicFloor = sedDynamicFloor->Value();
    s.Notch = cbNotch->isChecked();
    s.NotchLoFrequency = sedNotchLoFrequency->Value();
    s.NotchHiFrequency = sedNotchHiFrequency->Value();
    s.Rumbling = cbRumble->isChecked();
    s.RumblingFrequency = sedRumbleLoFrequency->Value();
    s.NoChangeLoFrequencyEnabled = cbNoChangeLoFrequency->isChecked();
    s.NoChangeLoFrequency = ToHz(sedNoChangeLoFrequency);
    s.InterpolateLoFrequency = cbInterpolateLoFrequency->isChecked();
    s.InterpolationFrequency = ToHz(sedInterpolationFrequency);
    s.ProfileLoFrequency = ToHz(sedProfileLoFrequency);
    s.ProfileHiFrequency = ToHz(sedProfileHiFrequency);
    s.ExtractNoise = cbExtractNoise->isChecked();
    s.Query = cbQuery->isChecked();
    s.Normalize();
}

void TFFTNoiseFilterForm::SettingsToControls()
{
    TFFTNoiseFilterSettings s = Settings(); // a copy: showing one value must not change the others
    // Only the copy is brought into range here; showing the settings is not meant to alter the
    // record.
    s.Normalize();
    sedReductionFactor->SetValue(s.ReductionFactor);
    ReductionFactorTrackBar->SetPos(s.ReductionFactor);
    coBoxFFTSize->setCurrentText(QString::number(s.Size));
    sedAvgNoiseProfile->SetValue(s.AvgNoiseProfile);
    sedLowpass->SetValue(s.Lowpass);
    cbLowPass->setChecked(s.LowpassEnabled);
    cbNoiseLimit->setChecked(s.NoiseLimitEnabled);
    sedNoiseLimit->SetValue(s.NoiseLimit);
    sedMinNoise->SetValue(s.NoiseMinimum);
    cbDynamicFloor->setChecked(s.DynamicFloorEnabled);
    sedDynamicFloor->SetValue(s.DynamicFloor);
    sedNotchLoFrequency->SetValue(s.NotchLoFrequency);
    sedNotchHiFrequency->SetValue(s.NotchHiFrequency);
    sedRumbleLoFrequency->SetValue(s.RumblingFrequency);
    cbNoChangeLoFrequency->setChecked(s.NoChangeLoFrequencyEnabled);
    sedNoChangeLoFrequency->SetValue(s.NoChangeLoFrequency / 1000.0);
    cbInterpolateLoFrequency->setChecked(s.InterpolateLoFrequency);
    sedInterpolationFrequency->SetValue(s.InterpolationFrequency / 1000.0);
    // High first, so that the band check on Low sees the new High.
    sedProfileHiFrequency->SetValue(s.ProfileHiFrequency / 1000.0);
    sedProfileLoFrequency->SetValue(s.ProfileLoFrequency / 1000.0);
    // Matters when the Low step has pushed High up. A band of 2.0 to 2.0 would first become 2.0 to
    // 2.1; setting High to 2.0 again moves Low to 1.9, so High keeps its stored value.
    sedProfileHiFrequency->SetValue(s.ProfileHiFrequency / 1000.0);
    cbExtractNoise->setChecked(s.ExtractNoise);
    // A record that has both the extraction and a cut switched on is shown with the extraction
    // alone.
    cbNotch->setChecked(s.Notch && !s.ExtractNoise);
    cbRumble->setChecked(s.Rumbling && !s.ExtractNoise);
    cbQuery->setChecked(s.Query);
    // The boxes were set by code, which raises no clicked, so the dependent edits and panels have
    // to be brought up to date here.
    UpdateEnabled();
}

void TFFTNoiseFilterForm::UpdateEnabled()
{
    // Reads the boxes and not the record, so the panel is right while the user is still editing.
    sedLowpass->setEnabled(cbLowPass->isChecked());
    sedNoiseLimit->setEnabled(cbNoiseLimit->isChecked());
    sedDynamicFloor->setEnabled(cbDynamicFloor->isChecked());
    sedNoChangeLoFrequency->setEnabled(cbNoChangeLoFrequency->isChecked());
    sedInterpolationFrequency->setEnabled(cbInterpolateLoFrequency->isChecked());
    // Extracting gives out the noise: rumble and notch cuts have no say then.
    const bool extract = cbExtractNoise->isChecked();
    // The ticks are really removed, not just greyed out: switching the extraction off again leaves
    // both cuts off. This comes before the panels are shown or hidden, so they follow the cleared
    // boxes.
    if (extract) {
        cbNotch->setChecked(false);
        cbRumble->setChecked(false);
    }
    cbNotch->setEnabled(!extract);
    cbRumble->setEnabled(!extract);
    NotchPanel->setVisible(cbNotch->isChecked());
    RumblePanel->setVisible(cbRumble->isChecked());
}

void TFFTNoiseFilterForm::Changed()
{
    UpdateEnabled();
    ClearUserProfile();
}

// Switches on the rumble and notch cuts from outside the dialog, on top of the user's stored
// settings, and stores the result. A value of 0 or less leaves that cut as it was loaded.
void TFFTNoiseFilterForm::SetQuickParams(int Rumble, int Notch)
{
    LoadUserCfg();
    if (Rumble > 0) {
        cbRumble->setChecked(true);
        // Values from 1 to 254 are the frequency itself; 255 and above only switch the cut on and
        // keep the loaded frequency.
        if (Rumble < 255)
            sedRumbleLoFrequency->SetValue(Rumble);
    }
    if (Notch > 0) {
        cbNotch->setChecked(true);
        // The notch reaches 3 Hz to either side, so 50 gives 47 to 53, the same band as the 50 Hz
        // button.
        sedNotchLoFrequency->SetValue(Notch - 3);
        sedNotchHiFrequency->SetValue(Notch + 3);
    }
    // setChecked has not called Changed, so the panels and the profile choice are updated here,
    // before the configuration is saved.
    Changed();
    SaveUserCfg();
}

void TFFTNoiseFilterForm::BtnNotch50Click()
{
    // The edits' own handlers report the change, so no call of Changed is needed here.
    sedNotchLoFrequency->SetValue(47);
    sedNotchHiFrequency->SetValue(53);
}

void TFFTNoiseFilterForm::BtnNotch60Click()
{
    sedNotchLoFrequency->SetValue(57);
    sedNotchHiFrequency->SetValue(63);
}

void TFFTNoiseFilterForm::BtnApplyAllClick()
{
    // The owner is told only if the range is a part of the document. With 1000 samples, 0 to 999
    // is already everything and the call is left out.
    if ((StartFrame > 0 || EndFrame < NumSamples - 1) && OnApplyAll)
        OnApplyAll(this);
    // Raised after the owner's handler has returned, so the waiting loop does not go on before the
    // owner is done.
    ApplyAll = true;
}

bool TFFTNoiseFilterForm::Configure()
{
    // Remembers the size of the display, which is restored below whether the settings were
    // accepted or not.
    const QSize designed = size();
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    InteractivePanel->hide();
    InfoPaintBox->hide();
    resize(CfgWidth + 2, CfgHeight + 1);
    CfgPanel->show();
    // Returns only when the user has closed the settings; the lines after it undo the changes
    // above.
    const bool ok = ShowSettingsModal();
    CfgPanel->hide();
    InfoPaintBox->show();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    resize(designed);
    return ok;
}

bool TFFTNoiseFilterForm::WaitForQuery()
{
    // Cleared before the panel appears, so that a click from an earlier question cannot answer
    // this one.
    ApplyRegion = ApplyAll = false;
    AskInView([this] {
        InteractivePanel->show();
        InfoPaintBox->update();
        // Messages are handled between two looks at the flags. Without that the clicks would never
        // arrive and the loop would not end.
        while (!ApplyRegion && !ApplyAll && !Cancelled)
            ProcessMessagesAndSleep(10);
        InteractivePanel->hide();
        InfoPaintBox->update();
    });
    // A cancel wins even if one of the buttons was pressed as well.
    return !Cancelled;
}

bool TFFTNoiseFilterForm::ReadyToRun()
{
    // Removes the text of an earlier refusal. If there is no document, or the base form refuses,
    // this function adds no text of its own.
    ErrorText.clear();
    if (!WavTmp || !TFilterForm::ReadyToRun())
        return false;
    // The profile needs one whole measuring block after the level scan's
    // margin; a shorter range has nothing to learn from. Refused without a
    // box, as a run over a short selection is.
    TFFTNoiseProfiler profiler;
    // The minimum depends on the transform size, so the size has to be set before it is asked for.
    profiler.SetSize(Settings().Size);
    const int32_t minimum = profiler.MinimumFrames();
    // Both ends belong to the range, so 0 to 99 counts as 100 frames. Widening to 64 bits before
    // the subtraction keeps the sum from overflowing.
    if (int64_t(EndFrame) - StartFrame + 1 < minimum) {
        ErrorText = Text("ErrRangeTooShort").arg(minimum);
        return false;
    }
    return true;
}

std::unique_ptr<TFilterJob> TFFTNoiseFilterForm::NewRunJob()
{
    std::unique_ptr<TFilterJob> job = TFilterForm::NewRunJob();
    // The seed has to be in place before the job starts. A job of another type is passed on as it
    // is.
    if (auto *noise = dynamic_cast<TFFTNoiseFilterJob *>(job.get()))
        noise->Passes.Seed = Seed;
    return job;
}

bool TFFTNoiseFilterForm::ShowJob(std::unique_ptr<TFilterJob> Job)
{
    ApplyRegion = ApplyAll = false;
    InteractivePanel->hide();
    SetProgressRange(0, 100);
    FProfileLevel = {};
    FMask.clear();
    // Job is empty after the move. RunStatus reaches the running job through LastJob, and the
    // callbacks get it as an argument.
    const bool done = TFilterForm::ShowJob(std::move(Job));
    SetProgressRange(0, 100);
    return done;
}

QString TFFTNoiseFilterForm::RunStatus(int Stage)
{
    const auto *job = dynamic_cast<const TFFTNoiseFilterJob *>(LastJob());
    // Also covers a missing job, as the cast of a null pointer gives null. From StageReduce on,
    // the plain stage text is enough.
    if (!job || Stage >= TFFTNoiseFilterJob::StageReduce)
        return StageText(Stage);
    QString text = StageText(Stage);
    // Only stage 1 searches for a threshold, so only there is the percentage added.
    if (Stage == 1)
        text += QStringLiteral("   %1%").arg(job->ThresholdPercent());
    // Channels count from 0 but are shown from 1: channel 0 in stage 1 at 40 percent reads as the
    // word for channel, "1 : ", the stage text and "40%". A value of 2 or more gets no prefix.
    if (job->ProfileChannel() < 2)
        text = Text("channel") + QStringLiteral(" %1 : ").arg(job->ProfileChannel() + 1) + text;
    return text;
}

void TFFTNoiseFilterForm::NoiseProfileLearned(TFilterJob &Job)
{
    auto *job = dynamic_cast<TFFTNoiseFilterJob *>(&Job);
    if (!job)
        return;
    const TFFTNoiseFilterRun &run = job->Passes;
    FProfileSize = run.Profiler.GetSize();
    FNoiseLimitDb = run.Profiler.GetNoiseLimitDb();
    for (int ch = 0; ch < 2; ++ch) {
        // Copied value by value, so that painting does not depend on the job, which may be gone by
        // then. Both channels are filled, for a mono document too.
        FProfileLevel[size_t(ch)].resize(size_t(FProfileSize));
        for (int i = 0; i < FProfileSize; ++i)
            FProfileLevel[size_t(ch)][size_t(i)] = run.Profiler.GetProfileLevel(ch, i);
    }
    // Built from the settings of the run and not from the controls, so the curve shows what the
    // run works with.
    TFFTNoiseReducer::BuildMask(run.Settings, FProfileSize, run.Format.Frequency, FMask);
    // Only requests a repaint; the drawing happens later, when the profile, limit and mask are all
    // in place.
    InfoPaintBox->update();
}

bool TFFTNoiseFilterForm::AskNoiseProfile(int32_t &First, int32_t &Last)
{
    // With nobody there to press a button, the base form answers and no waiting loop is entered.
    if (Unattended)
        return TFilterForm::AskNoiseProfile(First, Last);
    if (!WaitForQuery())
        return false;
    // Applying to the region leaves First and Last as they came in. Applying to all sets the
    // form's range as well, so that form and job agree; 1000 samples give 0 to 999.
    if (ApplyAll) {
        StartFrame = First = 0;
        EndFrame = Last = NumSamples - 1;
    }
    return true;
}

void TFFTNoiseFilterForm::JobEnded(TFilterJob &Job, TFilterRunResult Result)
{
    // A finished run leaves the text as ReadyToRun cleared it; any other result takes over the
    // job's own text.
    if (Result != TFilterRunResult::Done)
        ErrorText = Job.ErrorText();
}

bool TFFTNoiseFilterForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Qt allows painting on a widget only during its paint event, which is why the drawing happens
    // here. Returning true keeps the box from painting over it.
    if (Watched == InfoPaintBox && Event->type() == QEvent::Paint) {
        PaintDisplay();
        return true;
    }
    return TFilterForm::eventFilter(Watched, Event);
}

void TFFTNoiseFilterForm::PaintDisplay()
{
    if (IsLoadingCfg() || InfoPaintBox->isHidden())
        return;
    QPainter g(InfoPaintBox);
    g.fillRect(InfoPaintBox->rect(), palette().window());
    // The 50 pixels on the right are kept for the dB labels.
    const int w = InfoPaintBox->width() - 50;
    // While the question is open, the curves end 10 pixels above its panel: with the panel at 140,
    // the bottom line is at 130.
    const int bottom = InteractivePanel->isVisible() ? InteractivePanel->y() - 10 : InfoPaintBox->height() - 4;
    // Five decades of level from the top line down to the bottom line.
    const auto y = [&](double Level) {
        // Written as a negation so that NaN goes to the bottom line too, along with zero and
        // negative levels, for which the logarithm has no usable value.
        if (!(Level >= 1e-5))
            return bottom;
        // With bottom at 130, level 1 lies at 17, level 0.1 at 17 + 23 = 40 and level 0.00001 at
        // 130.
        return 17 - int(std::lrint(std::log10(Level) * (bottom - 17) / 5.0));
    };
    // 20 dB are one decade of level, so the grid from 0 to -100 dB fills the five decades exactly.
    const auto dbY = [&](double dB) { return y(std::pow(10.0, dB / 20.0)); };
    QPen dotted(Qt::gray, 1, Qt::DotLine);
    g.setFont(QFont(g.font().family(), 7));
    for (int dB = 0; dB >= -100; dB -= 20) {
        g.setPen(dotted);
        g.drawLine(0, dbY(dB), w, dbY(dB));
        g.setPen(Qt::black);
        g.drawText(w + 4, dbY(dB) + 4, QStringLiteral("%1 dB").arg(dB));
    }
    const double half = Frequency * 0.5;
    // Keeps the labels apart: 44100 Hz takes lines every 5 kHz, up to 20, while 8000 Hz takes 1, 2
    // and 3 kHz. The line at half the sample rate itself is not drawn.
    const int step = Frequency < 20000 ? 1000 : Frequency < 40000 ? 2000 : 5000;
    for (int f = step; f < half; f += step) {
        // In a width of 530 at 44100 Hz, 10 kHz lies at 10000 / 22050 * 530, rounded to 240.
        const int x = int(std::lrint(f / half * w));
        g.setPen(dotted);
        g.drawLine(x, 14, x, bottom);
        g.setPen(Qt::black);
        g.drawText(x - 12, 10, QStringLiteral("%1 kHz").arg(f / 1000));
    }
    // Without a profile the grid stands alone. This also keeps the division by FProfileSize below
    // from dividing by zero.
    if (FProfileSize <= 0)
        return;
    // Spreads the bins over the same width as the frequency grid: bin 512 of 1024 lies at 265 of
    // 530. The product is formed in 64 bits so that it cannot overflow.
    const auto x = [&](int Bin) { return int(int64_t(Bin) * w / FProfileSize); };
    // Channel 0 is drawn last, so its red points lie over the green ones where both meet. A mono
    // document skips channel 1.
    for (int ch : {1, 0}) {
        if (ch == 1 && !Stereo)
            continue;
        g.setPen(ch ? Qt::green : Qt::red);
        for (int i = 0; i < FProfileSize; ++i)
            g.drawPoint(x(i), y(FProfileLevel[size_t(ch)][size_t(i)]));
    }
    // The check box decides whether the line shows, but its height is the limit the run reported,
    // not the value in the edit.
    if (cbNoiseLimit->isChecked()) {
        g.setPen(Qt::blue);
        g.drawLine(0, dbY(FNoiseLimitDb), w, dbY(FNoiseLimitDb));
    }
    g.setPen(QColor(128, 128, 0));
    // Starts at 1 because each line joins a bin to the one before it; an empty mask draws nothing.
    for (int i = 1; i < int(FMask.size()); ++i)
        g.drawLine(x(i - 1), y(FMask[size_t(i - 1)]), x(i), y(FMask[size_t(i)]));
}
