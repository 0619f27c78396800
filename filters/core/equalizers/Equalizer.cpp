/*
 * Fills equalizer settings from a preset table or an ini section and runs them on sound: Rebuild
 * makes a table of linear gains, which ProcessStereo applies hop by hop through an MDCT or sample
 * by sample through two FIR filters. Only one of the two processors exists at a time, and FCount
 * is the place in the current hop for the transform's input and output buffers alike. A profile
 * keeps its curve as stored keys and turns them into settings in At, because the table frequencies
 * depend on the rate.
 */
#include "filters/core/equalizers/Equalizer.h"

#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/dsp/Faltung.h"
#include "wavedata/core/dsp/MdctPro2.h"

#include <QStringList>

#include <algorithm>

namespace {

struct TPresetRow {
    const char *Key;
    int Range, NumSlider;
    int Points[10][2]; // Hz, dB; {-1} marks a table frequency at 0 dB
    int Volume;
    bool TableGains; // the ten table frequencies with the gains of Points[n][1]
};

// The position in this array is the preset index, and row 0 is the one Defaults takes. Its empty
// points together with TableGains mean 0 dB at all ten table frequencies.
const TPresetRow Presets[TEqualizerSettings::PresetCount] = {
    {"PresetDefault", 20, 10, {}, 0, true},
    {"PresetTelephone", 100, 2, {{300, 0}, {4000, 0}}, 0, false},
    {"Preset15kHzLowPassCut", 100, 2, {{0, 0}, {15000, 0}}, 0, false},
    {"PresetHumanPhysiologicalCurve",
     20,
     10,
     {{0, 5}, {0, 0}, {0, -5}, {0, -5}, {0, -3}, {0, 0}, {0, 5}, {0, 9}, {0, 12}, {0, 15}},
     -5,
     true},
    {"PresetDampLowFrequencies", 20, 3, {{0, -6}, {1000, 0}, {22050, 0}}, 0, false},
    {"PresetForceLowFrequencies", 20, 3, {{0, 6}, {1000, 0}, {22050, 0}}, -5, false},
    {"PresetDampHighFrequencies", 20, 3, {{0, 0}, {5000, 0}, {22050, -6}}, 0, false},
    {"PresetForceHighFrequencies", 20, 3, {{0, 0}, {5000, 0}, {22050, 6}}, 0, false},
    {"PresetDampMediumFrequencies", 20, 4, {{0, 0}, {1000, -6}, {4000, -6}, {22050, 0}}, 0, false},
    {"PresetForceMediumFrequencies", 20, 4, {{0, 0}, {1000, 6}, {4000, 6}, {22050, 0}}, -3, false},
    {"PresetDeemphasisCCITTJ17", 20, 4, {{0, 0}, {3183, 0}, {10610, -10}, {22050, -10}}, 0, false},
};

// Keys count from 1 and the arrays from 0, so slider 0 is stored as "Slider1".
QString SliderKey(int N)
{
    return QStringLiteral("Slider%1").arg(N + 1);
}

// In the order they are written. A curve without "NumSlider" has seven
// sliders, as stored curves always had; a new block has ten.
const TSettingsKey<TEqualizerSliderBlock> EqualizerCurveKeys[] = {
    {"Range", &TEqualizerSliderBlock::Range, 10, 100, 5},
    {"Volume", &TEqualizerSliderBlock::Volume, -20, 20},
    {"NumSlider", &TEqualizerSliderBlock::NumSlider, 1, TEqualizerSliderBlock::MaxSliders, 1,
     [](const TEqualizerSliderBlock &) { return 7; }},
};

} // namespace

std::span<const TSettingsKey<TEqualizerSliderBlock>> TEqualizerSettings::CurveKeys()
{
    return EqualizerCurveKeys;
}

const char *TEqualizerSettings::PresetKey(int Index)
{
    return Presets[std::clamp(Index, 0, PresetCount - 1)].Key;
}

TEqualizerSettings TEqualizerSettings::Defaults(int Rate)
{
    return Preset(0, Rate);
}

TEqualizerSettings TEqualizerSettings::Preset(int Index, int Rate)
{
    const TPresetRow &row = Presets[std::clamp(Index, 0, PresetCount - 1)];
    TEqualizerSettings s;
    TEqualizerSliderBlock &b = s.Block;
    b.Range = row.Range;
    b.NumSlider = row.NumSlider;
    b.Volume = row.Volume;
    // Needs the NumSlider set above, since that chooses the row of the frequency table.
    b.TableFrequencies(Rate);
    for (int n = 0; n < TEqualizerSliderBlock::MaxSliders; ++n) {
        b.Gain[n] = 0;
        if (n < row.NumSlider) {
            // For PresetTelephone, sliders 0 and 1 become 300 and 4000 Hz at 0 dB, while the other
            // eight keep the 0 Hz that the two-slider table row gives them.
            if (!row.TableGains)
                b.Freq[n] = row.Points[n][0];
            b.Gain[n] = row.Points[n][1];
        }
    }
    return s;
}

void TEqualizerSettings::LoadMode(TCustomIniFile &Ini)
{
    const QString section = QString::fromLatin1(Section);
    Block.Mode = Ini.ReadInteger(section, QStringLiteral("Mode"), 1) == 0 ? 0 : 1;
    // Bits counts only beside a Mode key: a section with Bits=13 and no Mode gives 11, and with a
    // Mode key a stored 20 becomes 14.
    Block.Bits = Ini.ValueExists(section, QStringLiteral("Mode"))
                     ? std::clamp(Ini.ReadInteger(section, QStringLiteral("Bits"), 11), 5, 14)
                     : 11;
}

void TEqualizerSettings::SaveMode(TCustomIniFile &Ini) const
{
    const QString section = QString::fromLatin1(Section);
    Ini.WriteInteger(section, QStringLiteral("Mode"), Block.Mode);
    Ini.WriteInteger(section, QStringLiteral("Bits"), Block.Bits);
}

void TEqualizerSettings::LoadCurve(TCustomIniFile &Ini, const QString &SectionName, int Rate)
{
    TEqualizerSliderBlock &b = Block;
    LoadSettingsKeys(Ini, SectionName, b, CurveKeys());
    // Comes after the keys, because the table row depends on the NumSlider just loaded, and before
    // the sliders, so that one without a usable key still has a frequency.
    b.TableFrequencies(Rate);
    for (int n = 0; n < TEqualizerSliderBlock::MaxSliders; ++n) {
        const QStringList parts =
            Ini.ReadString(SectionName, SliderKey(n), QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool okF = false, okG = false;
        const int f = parts.size() == 2 ? parts[0].toInt(&okF) : 0;
        const int g = parts.size() == 2 ? parts[1].toInt(&okG) : 0;
        // Both numbers must parse: "1000 -6" gives 1000 Hz at -6 dB, while "1000" or "1000 x"
        // leaves the table frequency at 0 dB.
        if (okF && okG) {
            b.Freq[n] = f;
            b.Gain[n] = g;
        } else {
            b.Gain[n] = 0;
        }
    }
    // Slider keys can hold any integer, so gains are held to the loaded Range and negative
    // frequencies raised to 0 once all of them are in.
    b.Normalize();
}

void TEqualizerProfile::Load(TCustomIniFile &Ini, const QString &Section)
{
    TEqualizerSettings mode;
    mode.LoadMode(Ini);
    Mode = mode.Block.Mode;
    Bits = mode.Block.Bits;
    // With -1, At takes the stored curve instead of a built-in preset.
    Preset = -1;
    // Filed under the fixed name "curve", which At and Save ask for, so neither needs to know the
    // section it came from.
    Curve.Copy(Ini, Section, QStringLiteral("curve"));
}

void TEqualizerProfile::Save(TCustomIniFile &Ini, const QString &Section) const
{
    const TEqualizerSettings s = At(44100);
    s.SaveMode(Ini);
    // A preset is written out as an ordinary curve, its table frequencies taken at 44100 Hz; its
    // index is not stored.
    if (Preset >= 0) {
        s.SaveCurve(Ini, Section);
    } else if (Curve.Empty(QStringLiteral("curve"))) {
        // The default curve: its slider frequencies come from the table at
        // the rate of each run, so only the keys that hold at every rate.
        s.SaveCurve(Ini, Section, false);
    } else {
        Curve.Write(QStringLiteral("curve"), Ini, Section);
    }
}

TEqualizerSettings TEqualizerProfile::At(int Rate) const
{
    TEqualizerSettings s;
    if (Preset >= 0) {
        s = TEqualizerSettings::Preset(Preset, Rate);
    } else {
        s.Block.Mode = Mode;
        s.Block.Bits = Bits;
        s.LoadCurve(Curve.Ini(), QStringLiteral("curve"), Rate);
    }
    // Preset returns a block with the default mode and size, so the profile's own values go in
    // afterwards. They are held to their ranges only later, in TEqualizer::SetSettings.
    s.Block.Mode = Mode;
    s.Block.Bits = Bits;
    return s;
}

void TEqualizerSettings::SaveCurve(TCustomIniFile &Ini, const QString &SectionName, bool Sliders) const
{
    const TEqualizerSliderBlock &b = Block;
    SaveSettingsKeys(Ini, SectionName, b, CurveKeys());
    // LoadCurve reads all ten slider keys whatever NumSlider says, so saving three sliders over
    // ten must not leave "Slider4" to "Slider10" behind.
    for (int n = 0; n < TEqualizerSliderBlock::MaxSliders; ++n)
        Ini.DeleteKey(SectionName, SliderKey(n));
    for (int n = 0; Sliders && n < b.NumSlider; ++n)
        Ini.WriteString(SectionName, SliderKey(n), QStringLiteral("%1 %2").arg(b.Freq[n]).arg(b.Gain[n]));
}

// The response has room for the largest transform, 2^14 points, from the start, so Rebuild can
// write any size without allocating it again.
TEqualizer::TEqualizer() : FResponse(TEqualizerSliderBlock::MaxPoints, 1.0f)
{
    FSettings = TEqualizerSettings::Defaults(FFrequency);
    Rebuild();
}

TEqualizer::~TEqualizer() = default;

void TEqualizer::SetSettings(const TEqualizerSettings &Settings)
{
    FSettings = Settings;
    // Holding Bits to 5..14 here is what keeps Size() within the 16384 points of FResponse.
    FSettings.Block.Normalize();
    Rebuild();
}

void TEqualizer::SetFrequency(int Rate)
{
    Rate = std::max(Rate, 1);
    // In convolution mode a rebuild replaces both filters and loses their history, so a repeated
    // call with the same rate must not get that far.
    if (Rate == FFrequency)
        return;
    FFrequency = Rate;
    Rebuild();
}

void TEqualizer::Rebuild()
{
    BuildEqualizerCurve(FSettings.Block, FFrequency, FResponse.data());
    const int size = Size();
    // A new curve for the same transform keeps the stream, so an edit while
    // playing does not drop two hops of sound.
    if (FSettings.Block.Mode == 1 && FTransform && FTransform->Size() == size)
        return;
    // Both kinds are dropped before one is made, because ProcessStereo chooses its path by
    // FTransform alone.
    FFir[0].reset();
    FFir[1].reset();
    FTransform.reset();
    if (FSettings.Block.Mode == 1) {
        FTransform = std::make_unique<TMDCTpro2Stereo>();
        FTransform->SetStereo(true);
        FTransform->SetSize(size);
    } else {
        // Each channel needs a filter of its own, as the filter keeps past samples. The size / 2
        // points match what the curve was built with in this mode, 1024 at 11 bits.
        for (int c = 0; c < 2; ++c)
            FFir[c] = std::make_unique<TFaltung>(FResponse.data(), size / 2, false);
    }
    // An old count could lie beyond the buffers of a smaller transform.
    FCount = 0;
}

// Output still holds the last finished hop and Input a part of the next one, so clearing the
// transform alone would let old sound into the new stream.
void TEqualizer::ResetState()
{
    if (FTransform) {
        FTransform->Clear();
        std::fill(FTransform->Input.begin(), FTransform->Input.end(), TStereoFrame{0.0f, 0.0f});
        std::fill(FTransform->Output.begin(), FTransform->Output.end(), TStereoFrame{0.0f, 0.0f});
    }
    for (auto &fir : FFir)
        if (fir)
            fir->Reset();
    FCount = 0;
}

// At 11 bits this is 4096 frames in FFT mode and 1023 in convolution mode.
int TEqualizer::GetSampleDelay() const
{
    // The FIR's centre tap is Size / 2, and its newest sample sits on the
    // last tap: an input frame reaches the centre Size / 2 - 1 frames later.
    return FSettings.Block.Mode == 1 ? 2 * Size() : Size() / 2 - 1;
}

// Runs once Input holds a full hop. A channel outside the range still goes through Analyze and
// Synthesize, only without the gains, so it stays in time with the other one.
void TEqualizer::ProcessHop()
{
    FTransform->Analyze();
    const int size = FTransform->Size();
    const float *response = FResponse.data();
    for (int c = FirstChannel(); c <= LastChannel(); ++c) {
        TMDCTpro2 *channel = c == 0 ? &FTransform->Left() : FTransform->Right();
        if (!channel)
            continue;
        float *magnitude = channel->Magnitude.data();
        for (int k = 0; k < size; ++k)
            magnitude[k] *= response[k];
    }
    FTransform->Synthesize();
}

void TEqualizer::ProcessStereo(TStereoFrame *Frames, int Count)
{
    const int first = FirstChannel(), last = LastChannel();
    if (FTransform) {
        const int size = FTransform->Size();
        for (int i = 0; i < Count; ++i) {
            // Frames is source and target at once, so the input is saved before the slot is
            // overwritten. With 2048 frames to a hop, the frame at place 5 goes into Input[5] and
            // leaves as Output[5] of the hop before.
            FTransform->Input[FCount] = Frames[i];
            Frames[i] = FTransform->Output[FCount];
            // FCount carries over between calls, so Count need not fit the hop size.
            if (++FCount == size) {
                ProcessHop();
                FCount = 0;
            }
        }
    } else {
        for (int i = 0; i < Count; ++i) {
            TStereoFrame &f = Frames[i];
            // With the range set to the right channel alone, the left one passes through
            // unchanged.
            if (first == 0 && FFir[0])
                f.Left = FFir[0]->Process(f.Left);
            if (last == 1 && FFir[1])
                f.Right = FFir[1]->Process(f.Right);
        }
    }
    if (!FStereo)
        for (int i = 0; i < Count; ++i)
            Frames[i].Right = Frames[i].Left;
}
