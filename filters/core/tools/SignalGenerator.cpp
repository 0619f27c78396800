/*
 * Produces a test signal frame by frame and converts between its values and the texts and
 * positions of its controls. GenerateFrame takes a value from Signal or a frame from Loader,
 * scales it by Volume and puts it on the channels that are on. The waveform's position is worked
 * out anew from Counter, so a new frequency applies as if it had run since frame 0.
 */
#include "filters/core/tools/SignalGenerator.h"

#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

double TSignalGenerator::SetFrequency(double Hz)
{
    Frequency = std::clamp(Hz, 0.0, SampleRate / 2.0);
    return Frequency;
}

void TSignalGenerator::Restart()
{
    Counter = 0;
    if (Loader)
        Loader->SetPosition(0);
}

double TSignalGenerator::Signal()
{
    const double n = Counter;
    const double cycles = n / SampleRate * Frequency;
    switch (Type) {
    case TSignalType::Sine:
        return std::sin(n * 2.0 * std::numbers::pi / SampleRate * Frequency + Phase / 180.0 * std::numbers::pi);
    case TSignalType::Square: {
        if (Frequency <= 0.0)
            return 0.0;
        const double x = cycles + Phase / 360.0;
        return x - std::floor(x) < 0.5 ? 1.0 : -1.0;
    }
    case TSignalType::Triangle: {
        if (Frequency <= 0.0)
            return 0.0;
        // The added quarter turn makes the triangle start like the sine: at frame 0 and phase 0, b
        // is 0.25 and the result 0, rising.
        const double x = cycles + 0.25 + Phase / 360.0;
        const double b = x - std::floor(x);
        return b < 0.5 ? 4.0 * b - 1.0 : 1.0 - 4.0 * (b - 0.5);
    }
    case TSignalType::Noise:
        // Three uniform values add up to 0 to 3, scaled here to -1 to 1 with the middle values
        // most frequent.
        return (FUniform(FRandom) + FUniform(FRandom) + FUniform(FRandom)) / 1.5 - 1.0;
    default:
        return 0.0;
    }
}

TStereoFrame TSignalGenerator::GenerateFrame(bool Visible)
{
    if (!Visible)
        return MakeStereo(0.0f, 0.0f);
    TStereoFrame frame = MakeStereo(0.0f, 0.0f);
    if (Type == TSignalType::File) {
        TStereoFrame source = MakeStereo(0.0f, 0.0f);
        // Without a loader the frame stays silent, but Counter still advances.
        if (Loader)
            Loader->ReadSample(source);
        frame.Left = LeftOn ? float(Volume * source.Left) : 0.0f;
        frame.Right = RightOn ? float(Volume * source.Right) : 0.0f;
    } else if (Type != TSignalType::None) {
        const double a = Signal();
        frame.Left = LeftOn ? float(Volume * a) : 0.0f;
        frame.Right = RightOn ? float(Volume * a) : 0.0f;
    }
    ++Counter;
    return frame;
}

double TSignalGenerator::FrequencyFromText(const QString &Text, double SampleRate)
{
    bool ok = false;
    const double hz = Text.trimmed().toDouble(&ok);
    // The negated test also turns away a NaN, which fails both comparisons.
    if (!ok || !(hz >= 0.0 && hz <= SampleRate / 2.0))
        return 0.0;
    return hz;
}

double TSignalGenerator::NormalisePhase(double Degrees)
{
    if (!std::isfinite(Degrees))
        return 0.0;
    // fmod keeps the sign, so -90 becomes 270; 720 leaves 0 and ends as 360.
    double p = std::fmod(Degrees, 360.0);
    if (p < 0.0)
        p += 360.0;
    // A whole turn above zero stays a whole turn, as adding and subtracting 360 leaves it.
    if (p == 0.0 && Degrees > 0.0)
        p = 360.0;
    return p;
}

int TSignalGenerator::VolumePositionFromText(const QString &Text)
{
    bool ok = false;
    const int db = Text.trimmed().toInt(&ok);
    if (!ok)
        return MinVolumePosition;
    // The text is an attenuation: "6" gives -6, "150" stops at -100 and "-6" at 0.
    return std::clamp(-db, MinVolumePosition, MaxVolumePosition);
}

double TSignalGenerator::VolumeFactor(int Position)
{
    return std::pow(10.0, Position / 20.0);
}

QString TSignalGenerator::FrequencyText(double Hz)
{
    // printf rounds an exact half to even, as every rounding here does.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", Hz);
    QString text = QString::fromLatin1(buffer);
    if (text.endsWith(QStringLiteral(".00")))
        text.chop(3);
    return text;
}
