// Equalizer presets: the input is the ini file of the equalizers' presets;
// every section of it is read as a preset of the graphic equalizer (at a
// rate chosen by the input) and of the ten-band equalizer.
// - What is read lies within the ranges: mode, transform size, range,
//   volume, slider count, gains within the range, frequencies not negative;
//   ten-band sliders and volume within +-12 dB.
// - A preset saved and read again is the same.
// - The response made from a preset is finite and not negative at every
//   point, and the equalizers run a block of a tone to finite samples (for
//   some inputs: the engines cost much).

#include "FuzzSupport.h"

#include "filters/core/equalizers/Equalizer.h"
#include "filters/core/equalizers/Equalizer10.h"
#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"

#include <QFile>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

QString show(const TEqualizerSliderBlock &B)
{
    QString s = QStringLiteral("mode %1 bits %2 range %3 volume %4 sliders %5:")
                    .arg(B.Mode)
                    .arg(B.Bits)
                    .arg(B.Range)
                    .arg(B.Volume)
                    .arg(B.NumSlider);
    for (int n = 0; n < B.NumSlider; ++n)
        s += QStringLiteral(" %1/%2").arg(B.Freq[n]).arg(B.Gain[n]);
    return s;
}

void checkRanges(const TEqualizerSliderBlock &B)
{
    bool ok = (B.Mode == 0 || B.Mode == 1) && B.Bits >= 5 && B.Bits <= 14 && B.Range >= 10 && B.Range <= 100
              && B.Volume >= -20 && B.Volume <= 20 && B.NumSlider >= 1 && B.NumSlider <= 10;
    for (int n = 0; n < TEqualizerSliderBlock::MaxSliders; ++n)
        ok = ok && B.Freq[n] >= 0 && std::abs(B.Gain[n]) <= B.Range;
    FUZZ_CHECK(ok, show(B));
}

bool sameCurve(const TEqualizerSliderBlock &A, const TEqualizerSliderBlock &B)
{
    if (A.Range != B.Range || A.Volume != B.Volume || A.NumSlider != B.NumSlider)
        return false;
    for (int n = 0; n < A.NumSlider; ++n)
        if (A.Freq[n] != B.Freq[n] || A.Gain[n] != B.Gain[n])
            return false;
    return true;
}

void checkFinite(const std::vector<TStereoFrame> &Frames, const char *What)
{
    for (const TStereoFrame &f : Frames)
        FUZZ_CHECK(std::isfinite(f.Left) && std::isfinite(f.Right), QLatin1String(What));
}

std::vector<TStereoFrame> tone(int Count, int Rate)
{
    std::vector<TStereoFrame> out(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i)
        out[size_t(i)].Left = out[size_t(i)].Right = float(0.5 * std::sin(2 * M_PI * 1000.0 * i / Rate));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    static const int Rates[] = {8000, 22050, 44100, 48000, 96000, 192000};
    const int rate = Rates[klsfuzz::inputSeed(Data, Size) % std::size(Rates)];
    const QString path = klsfuzz::inputFile(Data, Size, ".ini");
    TIniFile ini(path);
    QStringList sections;
    ini.ReadSections(sections);
    int runs = 0;
    for (const QString &section : sections.mid(0, 8)) {
        TEqualizerSettings settings = TEqualizerSettings::Defaults(rate);
        settings.LoadMode(ini);
        settings.LoadCurve(ini, section, rate);
        checkRanges(settings.Block);

        TMemIniFile copy(QStringLiteral("copy"));
        settings.SaveMode(copy);
        settings.SaveCurve(copy, section);
        TEqualizerSettings back = TEqualizerSettings::Defaults(rate);
        back.LoadMode(copy);
        back.LoadCurve(copy, section, rate);
        FUZZ_CHECK(back.Block.Mode == settings.Block.Mode && back.Block.Bits == settings.Block.Bits
                       && sameCurve(back.Block, settings.Block),
                   show(settings.Block) + QStringLiteral(" / ") + show(back.Block));

        std::vector<float> response(TEqualizerSliderBlock::MaxPoints, 1.0f);
        BuildEqualizerCurve(settings.Block, rate, response.data());
        for (int k = 0; k < settings.Block.Points(); ++k)
            FUZZ_CHECK(std::isfinite(response[size_t(k)]) && response[size_t(k)] >= 0.0f,
                       QStringLiteral("point %1: %2 of ").arg(k).arg(response[size_t(k)]) + show(settings.Block));

        TEqualizer10Settings ten;
        ten.Load(ini, section);
        bool inRange = std::abs(ten.Volume) <= TEqualizer10Settings::MaxValue;
        for (int v : ten.Slider)
            inRange = inRange && std::abs(v) <= TEqualizer10Settings::MaxValue;
        FUZZ_CHECK(inRange, section);
        TMemIniFile tenCopy(QStringLiteral("ten"));
        ten.Save(tenCopy, section);
        TEqualizer10Settings tenBack;
        tenBack.Load(tenCopy, section);
        FUZZ_CHECK(tenBack.Slider == ten.Slider && tenBack.Volume == ten.Volume, section);

        // The engines cost most (transforms of up to 16,384 points): they
        // run for one input in sixteen, on its first preset.
        if (runs++ == 0 && klsfuzz::inputSeed(Data, Size) % 16 == 0) {
            std::vector<TStereoFrame> frames = tone(4096, rate);
            TEqualizer eq;
            eq.SetFrequency(rate);
            eq.SetSettings(settings);
            eq.ProcessStereo(frames.data(), int(frames.size()));
            checkFinite(frames, "graphic equalizer");
            TEqualizer10 eq10;
            eq10.SetFrequency(rate);
            eq10.SetSettings(ten);
            eq10.ProcessStereo(frames.data(), int(frames.size()));
            checkFinite(frames, "ten-band equalizer");
        }
    }
    QFile::remove(path);
    return 0;
}
