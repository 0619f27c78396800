#include "trackproc/batch/core/KlsTrackProcessorBatchRunSteps.h"

#include "wavedata/dsp/WavResample.h"
#include "devices/core/WavType.h"
#include "wavedata/store/WavTmp.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace BatchRun {

TPasses PassesFor(bool Scan, bool Process)
{
    TPasses p;
    p.ScanOnly = Scan && !Process;
    p.First = Scan ? 1 : 2;
    p.Last = Process ? 2 : 1;
    return p;
}

int TotalPercent(int Percent, int UnitsDone, int TotalUnits)
{
    if (TotalUnits <= 0)
        return 0;
    return int(std::lround((Percent / 100.0 + UnitsDone) / TotalUnits * 100.0));
}

bool ParseSpeedText(const QString &Text, double &From, double &To)
{
    const qsizetype arrow = Text.indexOf(QStringLiteral("-->"));
    if (arrow < 0)
        return false;
    auto number = [](QString Part, double &Value) {
        Part = Part.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        Value = Part.toDouble(&ok);
        return ok && std::isfinite(Value) && Value > 0;
    };
    return number(Text.left(arrow), From) && number(Text.mid(arrow + 3), To);
}

double SnapThirtyThree(double Value)
{
    return Value >= 33.299 && Value <= 33.334 ? 100.0 / 3.0 : Value;
}

int32_t SpeedTargetRate(int Choice, const QString &ChoiceText, int32_t FileRate, int32_t UserRate)
{
    if (Choice <= 0)
        return FileRate;
    if (Choice == 1)
        return UserRate;
    double from = 0, to = 0;
    if (!ParseSpeedText(ChoiceText, from, to))
        return FileRate;
    return int32_t(std::lround(SnapThirtyThree(from) / SnapThirtyThree(to) * FileRate));
}

int32_t ScaleFrame(int32_t Frame, int32_t SourceRate, int32_t TargetRate)
{
    if (Frame < 0 || SourceRate <= 0)
        return Frame;
    return int32_t(std::llround(double(Frame) * TargetRate / SourceRate));
}

int32_t ResampleInto(TWavTmp &Source, TWavTmp &Dest, int32_t Frames, int32_t SourceRate, int32_t TargetRate,
                     const std::function<void(int Percent)> &OnProgress,
                     const std::function<bool()> &Cancelled)
{
    constexpr int Step = 4096;
    TWavResample resampler;
    resampler.InFrequency = SourceRate;
    resampler.OutFrequency = TargetRate;
    resampler.Stereo = true;
    resampler.Init();
    std::vector<TStereoFrame> in(Step);
    std::vector<TStereoFrame> out(size_t(int64_t(Step) * std::max(TargetRate, 1) / std::max(SourceRate, 1) + 2));
    int32_t written = 0;
    for (int32_t i = 0; i < Frames; i += Step) {
        if (OnProgress)
            OnProgress(int(std::lround(double(i) * 100.0 / Frames)));
        if (Cancelled && Cancelled())
            break;
        const int n = int(std::min<int32_t>(Step, Frames - i));
        Source.ReadFrames(i, n, in.data());
        const int made = resampler.ResampleStereo(in.data(), out.data(), n);
        if (made > 0) {
            Dest.WriteFrames(written, made, out.data());
            written += made;
        }
    }
    return written;
}

QString OutputExtension(const QString &FormatText)
{
    const QString name = FormatText.trimmed();
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    return QLatin1Char('.') + (blank < 0 ? name : name.left(blank)).toLower();
}

QString WithSeparator(const QString &Folder)
{
    if (Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')))
        return Folder;
    return Folder + QLatin1Char('/');
}

namespace {

QString Expanded(const QString &Path)
{
    return QDir::cleanPath(QFileInfo(Path).absoluteFilePath()).toCaseFolded();
}

} // namespace

TDuplicate FindDuplicateTarget(const std::vector<TFileTracks> &Files)
{
    std::vector<QStringList> expanded;
    expanded.reserve(Files.size());
    for (const TFileTracks &f : Files) {
        QStringList paths;
        for (const QString &p : f.Paths)
            paths << Expanded(p);
        expanded.push_back(paths);
    }
    TDuplicate d;
    for (size_t a = 0; a < Files.size(); ++a) {
        if (!Files[a].Ticked)
            continue;
        const QStringList &own = expanded[a];
        for (int i = 0; i < own.size(); ++i)
            for (int j = i + 1; j < own.size(); ++j)
                if (own[i] == own[j])
                    return {true, true, int(a), i, int(a), j};
        for (size_t b = 0; b < Files.size(); ++b) {
            if (b == a)
                continue;
            for (int i = 0; i < own.size(); ++i)
                for (int j = 0; j < expanded[b].size(); ++j)
                    if (own[i] == expanded[b][j])
                        return {true, false, int(a), i, int(b), j};
        }
    }
    return d;
}

QStringList ExistingTargets(const std::vector<TFileTracks> &Files)
{
    constexpr int Shown = 20;
    QStringList list;
    int found = 0;
    for (const TFileTracks &f : Files) {
        if (!f.Ticked)
            continue;
        for (const QString &p : f.Paths) {
            if (!QFileInfo::exists(p))
                continue;
            ++found;
            if (found <= Shown)
                list << p;
            else if (found == Shown + 1)
                list << QStringLiteral("...");
        }
    }
    return list;
}

} // namespace BatchRun
