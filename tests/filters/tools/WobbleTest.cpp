// The wobble generator's engines: the range edits, the sweep measured from
// its output and beside sox's linear sweep, and the response measurement
// with its self-calibration over the sweep itself and a chain that changes it.

#include "filters/core/tools/WobbleMonitor.h"
#include "filters/core/tools/WobbleSweep.h"
#include "SoxSynth.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace dsptest;

namespace {

constexpr double WobbleRate = 44100.0;

TWobbleSweep Sweep(double Low, double High, double Period, int VolumeDb = -20)
{
    TWobbleSweep sweep;
    sweep.Rate = WobbleRate;
    sweep.HasDocument = true;
    sweep.Low = Low;
    sweep.High = High;
    sweep.Period = Period;
    sweep.SetVolume(VolumeDb);
    sweep.Start();
    return sweep;
}

// Frequency around sample At from the rising zero crossings within Span samples.
double FrequencyAt(const std::vector<float> &X, int At, int Span)
{
    int first = -1, last = -1, cycles = 0;
    for (int i = std::max(1, At - Span / 2); i < std::min(int(X.size()), At + Span / 2); ++i) {
        if (X[i - 1] < 0.0f && X[i] >= 0.0f) {
            if (first < 0)
                first = i;
            else
                ++cycles;
            last = i;
        }
    }
    return cycles > 0 ? cycles * WobbleRate / (last - first) : 0.0;
}

std::vector<float> SoxSweep(const QString &Folder, double Low, double High, double Seconds)
{
    // "low:high" is sox's linear sweep.
    return soxsynth::Synth(Folder, WobbleRate, {QString::number(Seconds), "sine", QStringLiteral("%1:%2").arg(Low).arg(High)});
}

// Periods of the sweep through Chain into the monitor, a step every 882
// samples as the capture delivers them; the results of every step.
std::vector<TWobbleMonitor::TStep> Measure(TWobbleMonitor &Monitor, TWobbleSweep &Sweep, double Periods,
                                           bool Calibrating, int VolumeDb,
                                           const std::function<float(float)> &Chain = nullptr)
{
    TSampleRing input(TWobbleMonitor::FftSize);
    std::vector<float> block(TWobbleMonitor::FftSize);
    std::vector<TWobbleMonitor::TStep> steps;
    const int64_t count = std::llrint(Periods * Sweep.Length());
    for (int64_t n = 1; n <= count; ++n) {
        const float s = Sweep.NextSample(false);
        input.Push(Chain ? Chain(s) : s);
        if (n % 882 == 0) {
            input.CopyOut(block.data());
            steps.push_back(Monitor.Step(block.data(), Calibrating, VolumeDb));
        }
    }
    return steps;
}

int BinOf(double Hz)
{
    return int(Hz * TWobbleMonitor::FftSize / WobbleRate);
}

} // namespace

TEST(WobbleRange, EditsMakeAUsableSweepOrNot)
{
    const struct {
        const char *Low, *High, *Period;
        double Rate;
        bool Ok;
    } cases[] = {
        {"1", "11025", "10", 22050, true},    {"1", "11026", "10", 22050, false},
        {"1000", "1050", "10", 44100, false}, {"1000", "1100", "10", 44100, true},
        {"10", "22050", "0.5", 44100, false}, {"10", "22050", "101", 44100, false},
        {"10", "22050", "100", 44100, true},  {"0.5", "1000", "10", 44100, false},
        {"x", "1000", "10", 44100, false},    {"10", "", "10", 44100, false},
        {"10", "1000", "1e", 44100, false},
    };
    for (const auto &c : cases) {
        TWobbleRange range;
        EXPECT_EQ(TWobbleRange::Parse(QString::fromLatin1(c.Low), QString::fromLatin1(c.High),
                                      QString::fromLatin1(c.Period), c.Rate, range),
                  c.Ok)
            << c.Low << " " << c.High << " " << c.Period;
    }
    TWobbleRange range;
    ASSERT_TRUE(TWobbleRange::Parse("20", "2000.5", "3", 44100, range));
    EXPECT_EQ(range.Low, 20.0);
    EXPECT_EQ(range.High, 2000.5);
    EXPECT_EQ(range.Period, 3.0);
}

// The frequency runs linearly from the low to the high one within a period,
// as sox's linear sweep does, at the volume's level; then it starts again.
TEST(WobbleSweep, RisesLinearlyOverThePeriodLikeSox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TWobbleSweep sweep = Sweep(200.0, 10200.0, 2.0, -20);
    EXPECT_EQ(sweep.Length(), 88200);
    std::vector<float> out;
    for (int i = 0; i < 88200 + 4410; ++i)
        out.push_back(sweep.NextSample(false));
    const std::vector<float> sox = SoxSweep(dir.path(), 200.0, 10200.0, 2.0);
    ASSERT_EQ(sox.size(), 88200u) << "sox made no sweep";

    for (double t : {0.05, 0.5, 1.0, 1.5, 1.95}) {
        SCOPED_TRACE(t);
        const int at = int(t * WobbleRate);
        const double expected = 200.0 + 10000.0 * t / 2.0;
        EXPECT_NEAR(FrequencyAt(out, at, 2205), expected, expected * 0.01);
        EXPECT_NEAR(FrequencyAt(out, at, 2205), FrequencyAt(sox, at, 2205), expected * 0.01);
    }
    // After the period it starts again at the low frequency.
    EXPECT_NEAR(FrequencyAt(out, 88200 + 2205, 4410), 200.0 + 10000.0 * 0.025, 10.0);
    float peak = 0.0f;
    for (int i = 0; i < 88200; ++i)
        peak = std::max(peak, std::abs(out[i]));
    EXPECT_NEAR(Db(peak), -20.0, 0.05);

    // An outside signal being measured, or no document: silence.
    EXPECT_EQ(sweep.NextSample(true), 0.0f);
    TWobbleSweep unbound;
    EXPECT_EQ(unbound.NextSample(false), 0.0f);
}

// The bare sweep measured, calibrated over two restarts and measured again:
// flat at the volume's level; a chain that halves the signal then reads
// 6 dB down, and a low-pass falls off towards the high bins.
TEST(WobbleMonitor, CalibratesFlatAndMeasuresAChain)
{
    const int volume = -20;
    TWobbleSweep sweep = Sweep(100.0, 15100.0, 2.0, volume);
    TWobbleMonitor monitor;
    monitor.CalibrationArmed = true;

    auto steps = Measure(monitor, sweep, 2.5, true, volume);
    const auto count = [&](TWobbleMonitor::TStep s) { return std::count(steps.begin(), steps.end(), s); };
    EXPECT_EQ(count(TWobbleMonitor::TStep::CalibrationStarted), 1);
    EXPECT_EQ(count(TWobbleMonitor::TStep::Calibrated), 1);
    EXPECT_FALSE(monitor.CalibrationArmed);
    // CalibrationStarted comes before Calibrated.
    EXPECT_LT(std::find(steps.begin(), steps.end(), TWobbleMonitor::TStep::CalibrationStarted),
              std::find(steps.begin(), steps.end(), TWobbleMonitor::TStep::Calibrated));

    // Whole periods measured with the factors found: flat for the sweep
    // itself, 6 dB down through a chain that halves it, and falling off
    // above the corner of a one-pole low-pass at 2 kHz.
    const double target = std::pow(10.0, volume / 20.0);
    const auto measure = [&](const std::function<float(float)> &Chain) {
        TWobbleMonitor chain;
        chain.Calibration = monitor.Calibration;
        sweep.Start();
        Measure(chain, sweep, 0.99, false, volume, Chain);
        return chain.Response;
    };
    const auto flat = measure(nullptr);
    const auto halved = measure([](float s) { return s * 0.5f; });
    for (double hz : {500.0, 2000.0, 8000.0, 14000.0}) {
        SCOPED_TRACE(hz);
        EXPECT_NEAR(Db(flat[BinOf(hz)] / target), 0.0, 0.5);
        EXPECT_NEAR(Db(halved[BinOf(hz)] / target), -6.02, 0.5);
    }
    const double a = std::exp(-2.0 * M_PI * 2000.0 / WobbleRate);
    double state = 0.0;
    const auto lowpass = measure([&](float s) {
        state = (1.0 - a) * s + a * state;
        return float(state);
    });
    const auto db = [&](double hz) { return Db(lowpass[BinOf(hz)] / target); };
    EXPECT_NEAR(db(300.0), 0.0, 1.0);
    EXPECT_NEAR(db(2000.0), -3.0, 1.5);
    EXPECT_LT(db(8000.0), -10.0);
}

// Silence below the threshold at every bin changes nothing.
TEST(WobbleMonitor, QuietInputChangesNothing)
{
    TWobbleMonitor monitor;
    std::vector<float> quiet = Sine(TWobbleMonitor::FftSize, 1000.0, WobbleRate, 1e-6);
    EXPECT_EQ(monitor.Step(quiet.data(), false, -20), TWobbleMonitor::TStep::NoPeak);
    EXPECT_EQ(monitor.LastPeak, -1);
    for (double r : monitor.Response)
        ASSERT_EQ(r, 0.0);

    // A tone at 1 kHz is found in its bin and fills the response below it.
    std::vector<float> tone = Sine(TWobbleMonitor::FftSize, 1000.0, WobbleRate, 0.1);
    EXPECT_EQ(monitor.Step(tone.data(), false, -20), TWobbleMonitor::TStep::Moved);
    EXPECT_NEAR(monitor.LastPeak, BinOf(1000.0), 1);
    EXPECT_NEAR(monitor.Response[0], monitor.Response[monitor.LastPeak], 1e-12);
    EXPECT_NEAR(Db(monitor.Response[monitor.LastPeak]), Db(0.25), 1.5);
}

TEST(WobbleScale, BinsAndLevelsOnScreen)
{
    TWobbleScale scale{400, 200, TWobbleScale::DecadesOf(-140)};
    EXPECT_EQ(scale.Decades, 8.0);
    EXPECT_EQ(scale.X(0, false), 0);
    EXPECT_EQ(scale.X(1024, false), 200);
    EXPECT_EQ(scale.X(2048, false), 400);
    EXPECT_EQ(scale.X(0, true), 0);
    EXPECT_EQ(scale.X(2048, true), 400);
    EXPECT_EQ(scale.X(2048.0 / 9.0, true), 120); // log10(2) of the width
    EXPECT_EQ(scale.Y(10.0), 0);                 // +20 dB at the top
    EXPECT_EQ(scale.Y(1.0), 25);                 // 0 dB one decade below
    EXPECT_EQ(scale.Y(1e-8), 200);
    EXPECT_EQ(scale.Y(0.0), 200);
}
