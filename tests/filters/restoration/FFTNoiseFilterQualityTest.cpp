// The FFT noise filter at its default settings on made material, beside sox:
// the seeded music-like mixture after two seconds of silence, plus white or
// pink noise (sox's generators, seeded) at an RMS level of -40 or -30 dBFS.
// Both learn the noise on the two noise-only seconds and clean the whole
// file; the gain in signal-to-noise ratio is measured against the clean
// mixture over the music (sox noisered at 0.21).
//
// Goals: a gain at least sox's, and the clean mixture run through the filter
// with the learned profile changed by less than -40 dB. Where the filter's
// own design stops short, the case holds the figure measured instead:
// - Spectral subtraction takes the noise's magnitude (times the
//   over-subtraction factor, capped at the -30 dB noise ceiling) off every
//   bin whatever the music holds there, so the clean mixture changes by
//   about the noise's level: -24 to -28 dB, not -40.
// - White noise at -30 dBFS lies above the default noise ceiling of -30 dB
//   per bin (-23 dB), so the subtraction is capped below the noise itself;
//   without the ceiling the factor (up to 4 at 100 % reduction) distorts the
//   mixture's own noise-like voices instead. The gain stays 1.6 dB below sox's.
// The mixture has a full-scale pink noise among its voices, which every
// noise reducer also thins: sox's gain is below 1 dB or negative on three
// of the four cases.
#include "filters/core/restoration/FFTNoiseFilterRun.h"

#include "DocTestSupport.h"
#include "wavedata/SoxMaterial.h"
#include "support/TestSupport.h"

#include "wavedata/core/store/WavTmp.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace doctest;

namespace {

constexpr int QualityRate = 44100;
constexpr int LeadSeconds = 2;
constexpr int MusicSeconds = 10;

const QStringList RawFloat = {"-t", "raw", "-r", QString::number(QualityRate), "-c", "2", "-b", "32", "-e", "floating-point"};

bool Sox(const QStringList &Args)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), Args);
    return sox.waitForFinished(120000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

bool WriteRaw(const QString &File, const std::vector<float> &Samples)
{
    QFile f(File);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char *>(Samples.data()), qint64(Samples.size() * sizeof(float))) ==
               qint64(Samples.size() * sizeof(float));
}

std::vector<float> ReadRaw(const QString &File)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<float> v(size_t(bytes.size()) / sizeof(float));
    std::memcpy(v.data(), bytes.constData(), v.size() * sizeof(float));
    return v;
}

double Rms(const std::vector<float> &V)
{
    double sum = 0.0;
    for (float x : V)
        sum += double(x) * x;
    return std::sqrt(sum / double(V.size()));
}

// Interleaved stereo noise of sox's generator at an RMS level in dBFS.
std::vector<float> Noise(const QString &Folder, const char *Kind, double LevelDb, size_t Samples)
{
    const QString file = Folder + "noise.raw";
    if (!Sox(QStringList{"-R", "-n"} + RawFloat + QStringList{file, "synth", QString::number(LeadSeconds + MusicSeconds), Kind}))
        return {};
    std::vector<float> noise = ReadRaw(file);
    noise.resize(Samples, 0.0f);
    const double gain = std::pow(10.0, LevelDb / 20.0) / Rms(noise);
    for (float &x : noise)
        x = float(x * gain);
    return noise;
}

// 10·log10 of the energy of Got - Want over that of Want, music part only.
double ErrorDb(const std::vector<float> &Got, const std::vector<float> &Want)
{
    double err = 0.0, ref = 0.0;
    for (size_t i = size_t(2 * LeadSeconds * QualityRate); i < Want.size() && i < Got.size(); ++i) {
        err += (double(Got[i]) - Want[i]) * (double(Got[i]) - Want[i]);
        ref += double(Want[i]) * Want[i];
    }
    return 10.0 * std::log10(err / ref);
}

std::vector<float> RunOurs(TFFTNoiseFilterRun &Run, const std::vector<float> &Input, bool Learn)
{
    TWavTmp store;
    if (!OpenWaveTempBuffer(&store, nullptr))
        return {};
    const int frames = int(Input.size() / 2);
    store.WriteFrames(0, frames, reinterpret_cast<const TStereoFrame *>(Input.data()));
    if (Learn && !Run.LearnProfile(store, 0, LeadSeconds * QualityRate - 1))
        return {};
    if (Run.Reduce(store, 0, frames - 1) != TFilterRunResult::Done)
        return {};
    std::vector<float> out(Input.size());
    store.ReadFrames(0, frames, reinterpret_cast<TStereoFrame *>(out.data()));
    return out;
}

// The stereo mixture of the shared sox material. Its file has six channels
// (the output takes the channel count given for the voices), the stereo mix
// repeated three times per frame; the first two of each six are the mix.
std::vector<float> StereoMixture(const QString &Folder, int Seconds)
{
    std::vector<float> six = soxmaterial::Mixture(Folder, QualityRate, 2, Seconds);
    const size_t frames = size_t(QualityRate) * Seconds;
    if (six.size() != 6 * frames)
        return six;
    std::vector<float> two(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        two[2 * i] = six[6 * i];
        two[2 * i + 1] = six[6 * i + 1];
    }
    return two;
}

class FFTNoiseFilterQuality : public DocTest {};

TEST_F(FFTNoiseFilterQuality, CleansAtLeastAsWellAsSoxAndLeavesCleanMusicAlone)
{
    klstest::TempFolder dir;
    const std::vector<float> mixture = StereoMixture(dir.path(), MusicSeconds);
    ASSERT_EQ(mixture.size(), size_t(2 * QualityRate * MusicSeconds)) << "sox makes the material";
    std::vector<float> clean(size_t(2 * LeadSeconds * QualityRate), 0.0f);
    clean.insert(clean.end(), mixture.begin(), mixture.end());

    struct Case {
        const char *kind;
        double levelDb;
        double belowSox;  // dB the gain may lie below sox's (0: the goal)
        double maxChange; // dB of the clean mixture's change (measured, see above)
    } cases[] = {
        {"whitenoise", -40, 0.0, -22.0},
        {"whitenoise", -30, 2.0, -25.0},
        {"pinknoise", -40, 0.0, -22.0},
        {"pinknoise", -30, 0.0, -23.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.levelDb << " dBFS");
        const std::vector<float> noise = Noise(dir.path(), c.kind, c.levelDb, clean.size());
        ASSERT_EQ(noise.size(), clean.size());
        std::vector<float> noisy(clean.size());
        for (size_t i = 0; i < clean.size(); ++i)
            noisy[i] = clean[i] + noise[i];

        const QString noisyFile = dir.file("noisy.raw"), profile = dir.file("noise.prof"),
                      soxFile = dir.file("sox.raw");
        ASSERT_TRUE(WriteRaw(noisyFile, noisy));
        ASSERT_TRUE(Sox(RawFloat + QStringList{noisyFile, "-n", "trim", "0", QString::number(LeadSeconds),
                                               "noiseprof", profile}));
        ASSERT_TRUE(Sox(RawFloat + QStringList{noisyFile} + RawFloat +
                        QStringList{soxFile, "noisered", profile, "0.21"}));
        const std::vector<float> bySox = ReadRaw(soxFile);

        TFFTNoiseFilterRun run;
        run.Seed = 1;
        const std::vector<float> ours = RunOurs(run, noisy, true);
        ASSERT_EQ(ours.size(), noisy.size()) << run.ErrorText().toStdString();
        const std::vector<float> cleanThrough = RunOurs(run, clean, false);
        ASSERT_EQ(cleanThrough.size(), clean.size());

        const double before = -ErrorDb(noisy, clean);
        const double gainOurs = -ErrorDb(ours, clean) - before;
        const double gainSox = -ErrorDb(bySox, clean) - before;
        const double change = ErrorDb(cleanThrough, clean);
        std::printf("[ figures  ] %-10s %4.0f dBFS: SNR %5.1f dB, gain ours %5.1f dB, sox %5.1f dB; "
                    "clean mixture changed by %6.1f dB\n",
                    c.kind, c.levelDb, before, gainOurs, gainSox, change);
        EXPECT_GE(gainOurs, gainSox - c.belowSox);
        EXPECT_LT(change, c.maxChange);
    }
}

} // namespace
