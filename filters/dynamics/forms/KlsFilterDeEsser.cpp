/*
 * Builds the settings panel of a de-esser, keeps its engine in step with the controls and drives
 * two level meters. A change of a control runs one shared handler that passes the whole set of
 * values to FDeEsser and refreshes the labels. The same engine serves two paths: FMetered runs it
 * in pieces of up to 10 ms and feeds the meters through delay lines, while Process hands it over
 * directly, without meters. Settings travel as integers under the names in Keys.
 */
#include "filters/dynamics/forms/KlsFilterDeEsser.h"

#include "foundation/controls/VclxAudioLevelPanel.h"
#include "foundation/controls/VclxHTrackBar.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QCheckBox>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

// An ini key and the value used when it is absent. LoadSettings and SaveSettings match the entries
// by position, so a new or moved key needs the same change in both.
struct TKey {
    const char *Name;
    int Default;
};
// In the order they are read.
const TKey Keys[] = {{"CutFrequency", 4000}, {"Depth", 15}, {"ExtractHiss", 0}, {"AutoGain", 1}, {"AutoOffset", 1},
                     {"Gain", 30},           {"Offset", 0}, {"Soft", 150},      {"dBperOctave", 9}};

// A Soft or AutoOffset of -1 is not written to the preset at all. PresetLight thus stores only
// depth 10 and slope 6, while PresetLightSoft also stores a Soft of 500 and turns the automatic
// offset off.
struct TPreset {
    const char *Key;
    int Depth, Slope, Soft, AutoOffset; // -1: the default
};
const TPreset Presets[] = {{"PresetLight", 10, 6, -1, -1},      {"PresetLightSoft", 10, 6, 500, 0},
                           {"PresetMedium", 15, 9, -1, -1},     {"PresetMediumSoft", 15, 9, 500, 0},
                           {"PresetStrong", 50, 12, -1, -1},    {"PresetStrongSoft", 50, 12, 500, 0}};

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
    CreateCfgPanel(400, 330, 230, 294);

    int top = 8;
    // Each call lays one row and moves top down by 26, so the order of the calls is the order on
    // the panel; after six rows the check boxes start at 168.
    auto row = [&](const char *Caption, const char *BarName, int Min, int Max, QLabel *&Value, QLabel **CaptionLabel) {
        QLabel *c = NewLabel(CfgPanel, "", QString::fromLatin1(Caption), {12, top + 2, 96, 20});
        if (CaptionLabel)
            *CaptionLabel = c;
        TVclxHTrackBar *bar = NewBar(CfgPanel, BarName, Min, Max, top);
        Value = NewLabel(CfgPanel, "", QString(), {266, top + 2, 90, 20});
        top += 26;
        return bar;
    };
    CutFrequencyTrackBar = row("#Frequency", "CutFrequencyTrackBar", 1000, 10000, CutFrequencyLabel, nullptr);
    FilterOrderTrackBar = row("#Slope", "FilterOrderTrackBar", 6, 12, FilterOrderLabel, nullptr);
    DepthTrackBar = row("#Depth", "DepthTrackBar", 0, 50, DepthLabel, nullptr);
    GainTrackBar = row("#Gain", "GainTrackBar", 0, 60, GainLabel, &GainCaptionLabel);
    OffsetTrackBar = row("#Offset", "OffsetTrackBar", 0, 40, OffsetLabel, &OffsetCaptionLabel);
    SoftTrackBar = row("#Soft", "SoftTrackBar", 50, 500, SoftLabel, nullptr);
    auto check = [&](const char *Name, const char *Caption, const QRect &Geometry) {
        auto *box = new QCheckBox(QString::fromLatin1(Caption), CfgPanel);
        box->setObjectName(QString::fromLatin1(Name));
        box->setGeometry(Geometry);
        return box;
    };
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

    // Reads all the controls, whichever one changed, so they must all exist before it can run; it
    // is therefore connected after the last one is made.
    auto changed = [this] {
        ClearUserProfile();
        FDeEsser.SetCutFrequency(CutFrequencyTrackBar->Pos());
        // The bar's dB per octave become an order from 1 to 2: 6 gives 1, 9 gives 1.5 and 12 gives
        // 2.
        FDeEsser.SetFilterOrder(float(FilterOrderTrackBar->Pos() - 6) / float(FilterOrderTrackBar->Max() - 6) + 1);
        FDeEsser.SetDepth(float(DepthTrackBar->Pos()));
        FDeEsser.SetGain(GainTrackBar->Pos());
        FDeEsser.SetOffset(double(OffsetTrackBar->Pos()) / OffsetTrackBar->Max());
        FDeEsser.SetDepthDecayTime(SoftTrackBar->Pos());
        FDeEsser.SetInverse(cbExtractNoise->isChecked());
        FDeEsser.SetBypass(cbBypass->isChecked());
        FDeEsser.SetAutoGain(cbAutoGain->isChecked());
        FDeEsser.SetAutoOffset(cbAutoOffset->isChecked());
        UpdateLabels();
    };
    for (TVclxHTrackBar *bar :
         {CutFrequencyTrackBar, FilterOrderTrackBar, DepthTrackBar, GainTrackBar, OffsetTrackBar, SoftTrackBar})
        bar->OnChange = [changed](QObject *) { changed(); };
    for (QCheckBox *box : {cbExtractNoise, cbBypass, cbAutoGain, cbAutoOffset})
        connect(box, &QCheckBox::toggled, this, changed);
    // Comes last because it loads the stored configuration, which reaches the engine through the
    // handlers set above.
    FormCreate();
}

void TDeEsserFilterForm::FormCreate()
{
    TEffectFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterdeesser.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    for (const TPreset &p : Presets) {
        const QString name = texts->GetText(QString::fromLatin1(p.Key));
        const int index = AddPreset(name);
        if (index < 0)
            continue;
        SetPresetValue(index, QStringLiteral("Depth"), QString::number(p.Depth));
        SetPresetValue(index, QStringLiteral("dBperOctave"), QString::number(p.Slope));
        if (p.Soft >= 0)
            SetPresetValue(index, QStringLiteral("Soft"), QString::number(p.Soft));
        if (p.AutoOffset >= 0)
            SetPresetValue(index, QStringLiteral("AutoOffset"), QString::number(p.AutoOffset));
    }
    delete texts;
    FMetered.SetStereo(Stereo);
    FMetered.SetFrequency(Frequency);
    SizeDisplayLines();
    LoadUserCfg();
}

void TDeEsserFilterForm::UpdateLabels()
{
    CutFrequencyLabel->setText(QString::number(CutFrequencyTrackBar->Pos() / 1000.0, 'f', 1) + QStringLiteral(" kHz"));
    const double order = double(FilterOrderTrackBar->Pos() - 6) / (FilterOrderTrackBar->Max() - 6) + 1;
    FilterOrderLabel->setText(QString::number(order, 'f', 2) + QStringLiteral("  (") +
                              QString::number(FilterOrderTrackBar->Pos()) + QStringLiteral("dB/oct)"));
    DepthLabel->setText(QString::number(DepthTrackBar->Pos()) + QStringLiteral(" dB"));
    GainLabel->setText(QString::number(GainTrackBar->Pos()) + QStringLiteral(" dB"));
    OffsetLabel->setText(QString::number(std::lrint(100.0 * OffsetTrackBar->Pos() / OffsetTrackBar->Max())) +
                         QStringLiteral("%"));
    SoftLabel->setText(QString::number(SoftTrackBar->Pos()) + QStringLiteral(" ms"));
    // Automatic gain hides the manual gain row and offers the automatic offset. The offset row
    // goes away only when both are on; with automatic gain off it shows, even if the hidden
    // cbAutoOffset is still checked.
    const bool autoGain = cbAutoGain->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{GainCaptionLabel, GainLabel, GainTrackBar})
        w->setVisible(!autoGain);
    cbAutoOffset->setVisible(autoGain);
    const bool manualOffset = !(autoGain && cbAutoOffset->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{OffsetCaptionLabel, OffsetLabel, OffsetTrackBar})
        w->setVisible(manualOffset);
}

QString TDeEsserFilterForm::GetSectionName() const
{
    return QStringLiteral("DeHissFilter");
}

void TDeEsserFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    // All values are read before a control is touched, as changing one can run the handler while
    // the others still hold old values.
    int v[std::size(Keys)];
    for (size_t i = 0; i < std::size(Keys); ++i)
        v[i] = Ini.ReadInteger(Section, QString::fromLatin1(Keys[i].Name), Keys[i].Default);
    auto set = [](TVclxHTrackBar *Bar, int Value) { Bar->SetPos(std::clamp(Value, Bar->Min(), Bar->Max())); };
    set(CutFrequencyTrackBar, v[0]);
    set(DepthTrackBar, v[1]);
    cbExtractNoise->setChecked(v[2] != 0);
    cbAutoGain->setChecked(v[3] != 0);
    cbAutoOffset->setChecked(v[4] != 0);
    set(GainTrackBar, v[5]);
    set(OffsetTrackBar, int(std::lrint(v[6] / 100.0 * OffsetTrackBar->Max())));
    set(SoftTrackBar, v[7]);
    set(FilterOrderTrackBar, std::max(v[8], 6));
    // The engine takes every value, even where a bar did not move.
    if (CutFrequencyTrackBar->OnChange)
        CutFrequencyTrackBar->OnChange(this);
}

void TDeEsserFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    // Must list the values in the order of Keys. The offset is stored in percent of the bar's
    // range: position 10 of 40 is written as 25, and loading turns 25 back into 10. The bypass box
    // is not stored.
    const int values[] = {CutFrequencyTrackBar->Pos(),
                          DepthTrackBar->Pos(),
                          cbExtractNoise->isChecked(),
                          cbAutoGain->isChecked(),
                          cbAutoOffset->isChecked(),
                          GainTrackBar->Pos(),
                          int(std::lrint(100.0 * OffsetTrackBar->Pos() / OffsetTrackBar->Max())),
                          SoftTrackBar->Pos(),
                          FilterOrderTrackBar->Pos()};
    for (size_t i = 0; i < std::size(Keys); ++i)
        Ini.WriteInteger(Section, QString::fromLatin1(Keys[i].Name), values[i]);
}

void TDeEsserFilterForm::SetFrequency(int Hz)
{
    TEffectFilterForm::SetFrequency(Hz);
    // Samples in 10 ms, 441 at 44100 Hz. At least 1, as a tick of 0 would make ProcessStereo take
    // pieces of 0 samples and never end.
    FTick = std::max(1, int(std::lrint(Hz * 0.01)));
    SizeDisplayLines();
}

void TDeEsserFilterForm::SetBlockSize(int Frames)
{
    TFilterForm::SetBlockSize(Frames);
    SizeDisplayLines();
}

void TDeEsserFilterForm::SizeDisplayLines()
{
    // Without a rate the division below has no meaning; SetFrequency comes back here once there is
    // one.
    if (Frequency <= 0)
        return;
    // The 10 ms ticks of one device block: the meters show what is heard.
    const int ticks = int(std::lrint(double(BlockSize) / Frequency * 1000.0 / 10.0));
    // A block of 4410 frames at 44100 Hz gives 10 entries; one of 200 frames rounds to 0, and
    // UpdateMeters then shows the value without delay.
    for (TSingleFifo &line : FDisplay)
        line.SetSize(ticks);
}

void TDeEsserFilterForm::TMetered::SetFrequency(int Rate)
{
    TRealTimeProcessor::SetFrequency(Rate);
    FForm.FDeEsser.SetFrequency(Rate);
}

void TDeEsserFilterForm::TMetered::ResetState()
{
    FForm.FDeEsser.ResetState();
    FForm.FTickCount = 0;
    for (TSingleFifo &line : FForm.FDisplay)
        line.Clear();
}

void TDeEsserFilterForm::UpdateMeters()
{
    TVclxAudioLevelPanel *meters[2] = {LevelL, LevelR};
    for (int c = 0; c < 2; ++c) {
        float s = FDeEsser.GetDetectSignal(c);
        // The stored value must be taken out before Put writes the new one in; the size test keeps
        // an empty line from being read.
        if (FDisplay[c].Size() > 0) {
            const float late = FDisplay[c].Items()[FDisplay[c].Pos()];
            FDisplay[c].Put(s);
            s = late;
        }
        s = std::clamp(s, 0.0f, 1.0f);
        // The detector's 0 to 1 is spread over the meter's 40 dB: 0 gives -40 dB or 0.01, 0.5
        // gives 0.1 and 1 gives 1.
        meters[c]->SetLevel(float(std::pow(10.0, (40.0 * s - 40.0) / 20.0)));
    }
}

void TDeEsserFilterForm::TMetered::ProcessStereo(TStereoFrame *Frames, int Count)
{
    TDeEsserStereo &engine = FForm.FDeEsser;
    engine.SetStereo(FStereo); // false for the duration of a mono block
    // The engine runs in pieces between the meters' 10 ms ticks.
    while (Count > 0) {
        // The count carries over between calls, so the ticks keep their spacing whatever the block
        // size. With a tick of 441, a block of 1024 runs as 441, 441 and 142, and the next one
        // starts with 299.
        const int n = std::min(Count, FForm.FTick - FForm.FTickCount);
        engine.ProcessStereo(Frames, n);
        FForm.FTickCount += n;
        if (FForm.FTickCount >= FForm.FTick) {
            FForm.FTickCount = 0;
            FForm.UpdateMeters();
        }
        Frames += n;
        Count -= n;
    }
}

bool TDeEsserFilterForm::Process()
{
    // Wraps the engine itself, not FMetered, so this run moves no meters and leaves FTickCount
    // alone.
    TRealTimeFilterEngine engine(FDeEsser);
    return ProcessWithEngine(engine, ProcessingText);
}
