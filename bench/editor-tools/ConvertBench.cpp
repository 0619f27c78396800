// Format conversion 44.1 -> 48 kHz over 10 minutes of stereo, one core: the
// editor's conversion into a new store (our resampler, memory stores) beside
// sox's very-high-quality rate converter on the same material as a WAV file
// (read, converted, written to nothing). Then the stop band of both,
// measured from their outputs: a tone of 18 kHz converted up leaves an image
// of itself at 44.1 - 18 = 26.1 kHz, folded by the new rate to 21.9 kHz; its
// level, and the level of everything that is not the tone, below the tone.

#include "common/BenchWav.h"
#include "common/RatioReport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include "editor/core/WavFormatConvert.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times a conversion into a fresh memory store against a sox child process, then checks how
// cleanly each one carries a pure tone. The signal comes from Fill in both cases: main writes it
// to a WAV file before any benchmark runs, because sox reads that file, and Prepare puts it in a
// memory store on first use. Both are reached through globals, since a benchmark function receives
// nothing but its State. The summary callback prints the times and then calls StopBand, which
// makes its own short tone in the same temporary folder.
constexpr int Rate = 44100;
constexpr int NewRate = 48000;
constexpr int Seconds = 600;
constexpr int32_t Frames = Rate * Seconds;

std::unique_ptr<TWavTmp> Store;
QString Folder;
QString WavFile;

void Fill(int64_t First, TStereoFrame *Block, int Count)
{
    for (int i = 0; i < Count; ++i) {
        // The time comes from the absolute frame number, not from the place in the block, so the
        // sines run on without a jump where one block ends and the next begins.
        const double t = double(First + i) / Rate;
        Block[i] = {float(0.4 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * 15000 * t)),
                    float(0.3 * std::sin(2 * M_PI * 660 * t))};
    }
}

std::unique_ptr<TWavTmp> MemoryStore()
{
    auto store = std::make_unique<TWavTmp>();
    store->Open(QString(), nullptr, false);
    return store;
}

void Prepare()
{
    if (!Store)
        Store = klsbench::MakeBenchStore(Seconds, Rate, Fill);
}

bool Sox(const QStringList &Args)
{
    // The arguments go to sox as a list without a shell, so paths need no quoting. The -1 lifts
    // QProcess's default limit of 30 seconds, and a sox that cannot be started or that crashes
    // counts as a failure too.
    QProcess p;
    p.start(QStringLiteral("sox"), Args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_ConvertTo48k(benchmark::State &State)
{
    Prepare();
    const int32_t target = ConvertTarget(Frames, Rate, NewRate);
    for (auto _ : State) {
        // A new destination for each pass, so no pass writes over the result of an earlier one;
        // making and freeing it is part of the measured time.
        auto dest = MemoryStore();
        if (!ConvertIntoNewStore(*Store, Frames, *dest, target, TConvertJob{Rate, NewRate, true, true, nullptr}, {}))
            State.SkipWithError("conversion cancelled");
    }
}
BENCHMARK(BM_ConvertTo48k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SoxRateV(benchmark::State &State)
{
    // -t wav is needed because /dev/null has no file extension from which sox could tell the
    // output format.
    for (auto _ : State)
        if (!Sox({WavFile, QStringLiteral("-t"), QStringLiteral("wav"), QStringLiteral("/dev/null"),
                  QStringLiteral("rate"), QStringLiteral("-v"), QString::number(NewRate)}))
            State.SkipWithError("sox failed");
}
BENCHMARK(BM_SoxRateV)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- the stop band

constexpr double ToneHz = 18000.0;
constexpr double ImageHz = NewRate - (Rate - ToneHz);

std::vector<float> ReadFloats(const QString &File)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // The integer division drops a trailing piece shorter than one float. A file that cannot be
    // opened gives an empty vector, which PrintStopBand reports as no output.
    std::vector<float> x(size_t(bytes.size()) / sizeof(float));
    std::memcpy(x.data(), bytes.constData(), x.size() * sizeof(float));
    return x;
}

QStringList RawFloat(int R)
{
    // Raw files have no header, so sox must be told rate, channels and sample type in front of
    // each file name; mono 32-bit floats are what ReadFloats expects.
    return {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QString::number(R),
            QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("floating-point"),
            QStringLiteral("-b"), QStringLiteral("32")};
}

std::vector<float> OurConversion(const std::vector<float> &X)
{
    // The stores hold stereo frames, so the mono tone goes into both channels and the left one
    // alone is read back.
    auto source = MemoryStore(), dest = MemoryStore();
    std::vector<TStereoFrame> frames(X.size());
    for (size_t i = 0; i < X.size(); ++i)
        frames[i] = {X[i], X[i]};
    source->WriteFrames(0, int(frames.size()), frames.data());
    const int32_t target = ConvertTarget(int64_t(X.size()), Rate, NewRate);
    ConvertIntoNewStore(*source, int32_t(X.size()), *dest, target, TConvertJob{Rate, NewRate, false, false, nullptr}, {});
    std::vector<TStereoFrame> out(static_cast<size_t>(target));
    dest->ReadFrames(0, target, out.data());
    std::vector<float> y(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        y[i] = out[i].Left;
    return y;
}

// The image and everything but the tone, in dB below the tone, over the
// middle of the output (the converters' start and end left out).
void PrintStopBand(const char *Who, const std::vector<float> &Y)
{
    constexpr size_t Count = 65536;
    // 4000 frames are skipped at the start and at least as many stay unused at the end, so 65536 +
    // 8000 = 73536 frames are needed. The three-second tone gives about 144000 at 48 kHz.
    if (Y.size() < Count + 8000) {
        std::printf("%-28s no output\n", Who);
        return;
    }
    const float *x = Y.data() + 4000;
    const double tone = dsptest::ToneAmplitude(x, Count, 1, ToneHz, NewRate);
    const double image = dsptest::ToneAmplitude(x, Count, 1, ImageHz, NewRate);
    const double rest = dsptest::ToneResidual(x, Count, ToneHz, NewRate);
    std::printf("%-28s image %8.1f dB   residue %8.1f dB\n", Who, dsptest::Db(image / tone), dsptest::Db(rest / tone));
}

void StopBand()
{
    const QString tone = Folder + QStringLiteral("/tone.raw"), soxOut = Folder + QStringLiteral("/tone48.raw");
    // -n stands for no input file, as synth makes the signal itself. The gain of -1 dB keeps the
    // peak near 0.89, which leaves the converters some headroom. Both converters then get this
    // same file.
    if (!Sox(QStringList{QStringLiteral("-n")} + RawFloat(Rate)
             + QStringList{tone, QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                           QString::number(ToneHz), QStringLiteral("gain"), QStringLiteral("-1")})) {
        std::printf("sox cannot make the tone\n");
        return;
    }
    const std::vector<float> x = ReadFloats(tone);
    std::printf("\nStop band 44.1 -> 48 kHz: a %.0f Hz tone and its image at %.0f Hz (dB below the tone)\n", ToneHz,
                ImageHz);
    PrintStopBand("ours", OurConversion(x));
    if (Sox(RawFloat(Rate) + QStringList{tone} + RawFloat(NewRate)
            + QStringList{soxOut, QStringLiteral("rate"), QStringLiteral("-v"), QString::number(NewRate)}))
        PrintStopBand("sox rate -v", ReadFloats(soxOut));
    else
        std::printf("sox rate -v failed\n");
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    Folder = dir.path();
    WavFile = dir.filePath(QStringLiteral("ten-minutes.wav"));
    if (!klsbench::MakeBenchWav(WavFile, Seconds, Rate, Fill)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(WavFile));
        return 1;
    }
    // The callback uses Folder, so it has to run while dir is alive; the temporary folder is
    // removed when main returns.
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &Times) {
        // The names must match the registered ones, suffix included: changing Iterations(2) above
        // means changing them here. The line is printed when both times are positive. With 2 s for
        // ours and 3 s for sox it shows 300 x and 200 x real time and a ratio of 1.50, so above 1
        // means ours is faster.
        const double ours = klsbench::TimeOf(Times, "BM_ConvertTo48k/iterations:2");
        const double sox = klsbench::TimeOf(Times, "BM_SoxRateV/iterations:2");
        if (ours > 0 && sox > 0)
            std::printf("44.1 -> 48 kHz, 10 min stereo: ours %.2f s (%.0f x real time)   sox rate -v %.2f s (%.0f x "
                        "real time)   ratio %.2f\n",
                        ours, Seconds / ours, sox, Seconds / sox, sox / ours);
        StopBand();
    });
}
