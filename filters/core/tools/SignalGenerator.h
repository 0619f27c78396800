#pragma once
// One test-signal generator: sine, square, triangle, noise or the frames of a
// wave file, at a frequency, phase and volume, with each channel switched on
// or off. Its owner mixes several generators frame by frame.

#include "devices/core/WavType.h"

#include <QString>

#include <cstdint>
#include <random>

class TWavLoad;

enum class TSignalType : uint8_t { None = 0, Sine = 1, Square = 2, Triangle = 3, Noise = 4, File = 5 };

class TSignalGenerator {
public:
    static constexpr int MinVolumePosition = -100;
    static constexpr int MaxVolumePosition = 0;

    double SampleRate = 44100.0;
    double Frequency = 1000.0; // Hz, 0 to SampleRate / 2
    double Phase = 0.0;        // degrees, 0 to 360
    double Volume = 0.1;       // linear factor
    TSignalType Type = TSignalType::None;
    uint32_t Counter = 0;
    bool LeftOn = true;
    bool RightOn = true;
    // The file source; not owned.
    TWavLoad *Loader = nullptr;

    // Stores Hz limited to 0 to half the rate; returns the stored value.
    double SetFrequency(double Hz);
    // Counter 0 and the file rewound.
    void Restart();
    // The next frame; silence without advancing while the generator is hidden.
    TStereoFrame GenerateFrame(bool Visible);

    // The frequency an edit's text asks for: 0 when it does not parse or lies
    // outside 0 to half the rate.
    static double FrequencyFromText(const QString &Text, double SampleRate);
    // Degrees brought into 0 to 360.
    static double NormalisePhase(double Degrees);
    // The volume bar's position for an attenuation text in dB ("6" is -6);
    // a text that does not parse gives the lowest position.
    static int VolumePositionFromText(const QString &Text);
    // The linear factor of a volume bar position in dB.
    static double VolumeFactor(int Position);
    // Hz as the frequency edit shows it: two decimals, without ".00".
    static QString FrequencyText(double Hz);

private:
    double Signal();
    // Seeded apart, so that the noise of generators mixed together adds up
    // as uncorrelated noise does.
    std::minstd_rand FRandom{std::random_device{}()};
    std::uniform_real_distribution<double> FUniform{0.0, 1.0};
};
