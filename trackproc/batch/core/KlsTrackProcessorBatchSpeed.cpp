/*
 * Turns a speed choice into a sample rate and converts a file to a given rate, block by block.
 * SpeedTargetRate cuts a fixed choice at its arrow, reads both sides with ParseSpeedText, snaps
 * them and scales the file's rate by their quotient. ResampleInto takes the finished rate as a
 * parameter, so the caller links the two steps.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchSpeed.h"

#include "devices/core/WavType.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace BatchSpeed {

bool ParseSpeedText(const QString &Text, double &Value)
{
    QString t = Text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    Value = t.toDouble(&ok);
    return ok && std::isfinite(Value);
}

double SnapThirtyThree(double Value)
{
    return Value >= 33.299 && Value <= 33.334 ? 100.0 / 3.0 : Value;
}

int SpeedTargetRate(int Choice, const QString &ChoiceText, int UserRate, int FileRate)
{
    if (Choice == 1)
        return UserRate;
    // Choice 0 and negative values end here; from 2 upwards the text decides.
    if (Choice < 2)
        return FileRate;
    const int arrow = ChoiceText.indexOf(QStringLiteral("-->"));
    double from = 0, to = 0;
    // The tests run left to right, so the text is cut only once an arrow is found; the 3 is the
    // arrow's length. Requiring both speeds above zero keeps the division below defined.
    if (arrow < 0 || !ParseSpeedText(ChoiceText.left(arrow), from) || !ParseSpeedText(ChoiceText.mid(arrow + 3), to)
        || to <= 0 || from <= 0)
        return FileRate;
    // "33,33 --> 45" at 44100 gives 33.333 / 45 * 44100 = 32666.67, rounded to 32667.
    return int(std::lround(SnapThirtyThree(from) / SnapThirtyThree(to) * FileRate));
}

int32_t ResampleInto(TWavTmp &Source, TWavTmp &Dest, int32_t Frames, int SourceRate, int TargetRate,
                     const std::function<void(int Percent)> &OnProgress, const std::function<bool()> &Cancelled)
{
    TWavResample resample;
    resample.InFrequency = SourceRate;
    resample.OutFrequency = TargetRate;
    resample.Stereo = true;
    resample.Init();
    constexpr int block = 4096;
    std::vector<TStereoFrame> in(block);
    // Room for one converted block plus 8 spare frames: 44100 to 48000 needs 4458 + 8. The max
    // keeps a source rate of 0 from dividing by zero.
    std::vector<TStereoFrame> out(size_t(double(block) * TargetRate / std::max(1, SourceRate)) + 8);
    int32_t written = 0;
    for (int32_t i = 0; i < Frames; i += block) {
        if (OnProgress)
            OnProgress(int(std::lround(double(i) * 100 / Frames)));
        // Asked before each block is read, so blocks already written stay in Dest and are counted
        // in the result.
        if (Cancelled && Cancelled())
            break;
        // The last block may be short: 10000 frames go as 4096, 4096 and 1808, with progress
        // reported as 0, 41 and 82.
        const int n = int(std::min<int32_t>(block, Frames - i));
        Source.ReadFrames(i, n, in.data());
        const int made = resample.ResampleStereo(in.data(), out.data(), n);
        // The output position advances by the frames made, not by the frames read, since the two
        // differ once the rates do.
        Dest.WriteFrames(written, made, out.data());
        written += made;
    }
    return written;
}

} // namespace BatchSpeed
