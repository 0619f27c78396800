#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"

#include "platform/core/IniFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"

#include <algorithm>

namespace BatchElement {

const QStringList &FixedSpeedChoices()
{
    static const QStringList list{QStringLiteral("33,33 --> 45,00"), QStringLiteral("33,33 --> 78,00"),
                                  QStringLiteral("45,00 --> 33,33"), QStringLiteral("45,00 --> 78,00"),
                                  QStringLiteral("78,00 --> 33,33"), QStringLiteral("78,00 --> 45,00")};
    return list;
}

int SpeedChoiceCount()
{
    return 2 + int(FixedSpeedChoices().size());
}

const std::vector<int> &ResampleRates()
{
    static const std::vector<int> rates{8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000};
    return rates;
}

const std::vector<int> &ResampleBits()
{
    static const std::vector<int> bits{16, 24, 32};
    return bits;
}

double SpeedRatio(int FileRate, int Target)
{
    const double ratio = Target > 0 ? double(FileRate) / Target : 0.0;
    return std::clamp(ratio, 0.01, 100.0);
}

QString TemplateValue(const QString &ComboText, const QString &NoFilter, const QString &Default,
                      const QString &User, const QString &New)
{
    const auto is = [&](const QString &Text) { return ComboText.compare(Text, Qt::CaseInsensitive) == 0; };
    if (is(NoFilter))
        return BatchTemplates::None;
    if (is(Default) || is(New))
        return BatchTemplates::Default;
    if (is(User))
        return BatchTemplates::User;
    return ComboText.toLower();
}

TBatchElementEntry ReadEntry(TCustomIniFile &Ini, int Id, const QString &DefaultPath)
{
    const QString s = QString::number(Id);
    TBatchElementEntry e;
    e.FileName = Ini.ReadString(s, QStringLiteral("FileName"), QString());
    // A larger count is a damaged file (no recording is cut into more), and
    // the page would build a track for each.
    e.NumTracks = std::clamp(Ini.ReadInteger(s, QStringLiteral("NumTracks"), 1), 0, MaxTracks);
    e.FirstTrack = std::clamp(Ini.ReadInteger(s, QStringLiteral("FirstTrack"), 1), 1, 99);
    e.ScanMode = Ini.ReadInteger(s, QStringLiteral("TrackScanMode"), 0);
    if (e.ScanMode != 0 && e.ScanMode != 1 && e.ScanMode != 2 && e.ScanMode != 8 && e.ScanMode != 9)
        e.ScanMode = 0;
    if (e.NumTracks > 0 && e.ScanMode < 1)
        e.ScanMode = 1;
    e.ScanFailMode = Ini.ReadInteger(s, QStringLiteral("TrackScanFailMode"), 1) == 0 ? 0 : 1;
    e.SpeedCorrection = Ini.ReadInteger(s, QStringLiteral("SpeedCorrection"), 0);
    if (e.SpeedCorrection < 0 || e.SpeedCorrection >= SpeedChoiceCount())
        e.SpeedCorrection = 0;
    e.SpeedFrequency = std::max(0, Ini.ReadInteger(s, QStringLiteral("SpeedFrequency"), 0));
    const int rate = Ini.ReadInteger(s, QStringLiteral("ResampleFrequency"), 0);
    const auto &rates = ResampleRates();
    e.Resample = std::find(rates.begin(), rates.end(), rate) != rates.end();
    if (e.Resample) {
        e.ResampleFrequency = rate;
        const int bits = Ini.ReadInteger(s, QStringLiteral("ResampleBits"), 16);
        const auto &offered = ResampleBits();
        e.ResampleBits = std::find(offered.begin(), offered.end(), bits) != offered.end() ? bits : 16;
        e.ResampleStereo = Ini.ReadBool(s, QStringLiteral("ResampleStereo"), true);
    }
    e.AudioFormat = Ini.ReadInteger(s, QStringLiteral("AudioFormat"), 0);
    e.Path = Ini.ReadString(s, QStringLiteral("Path"), DefaultPath).trimmed();
    e.FilterTemplate = Ini.ReadString(s, QStringLiteral("FilterTemplate"), QString());
    if (e.FilterTemplate.isEmpty())
        e.FilterTemplate = BatchTemplates::Default;
    return e;
}

void WriteEntry(TCustomIniFile &Ini, int Id, const TBatchElementEntry &Entry)
{
    const QString s = QString::number(Id);
    Ini.WriteString(s, QStringLiteral("FileName"), Entry.FileName);
    Ini.WriteInteger(s, QStringLiteral("NumTracks"), Entry.NumTracks);
    Ini.WriteInteger(s, QStringLiteral("FirstTrack"), Entry.FirstTrack);
    Ini.WriteInteger(s, QStringLiteral("TrackScanMode"), Entry.ScanMode);
    Ini.WriteInteger(s, QStringLiteral("TrackScanFailMode"), Entry.ScanFailMode);
    if (Entry.SpeedCorrection >= 1)
        Ini.WriteInteger(s, QStringLiteral("SpeedCorrection"), Entry.SpeedCorrection);
    else
        Ini.DeleteKey(s, QStringLiteral("SpeedCorrection"));
    if (Entry.SpeedCorrection == 1)
        Ini.WriteInteger(s, QStringLiteral("SpeedFrequency"), Entry.SpeedFrequency);
    else
        Ini.DeleteKey(s, QStringLiteral("SpeedFrequency"));
    if (Entry.Resample) {
        Ini.WriteInteger(s, QStringLiteral("ResampleFrequency"), Entry.ResampleFrequency);
        Ini.WriteInteger(s, QStringLiteral("ResampleBits"), Entry.ResampleBits);
        Ini.WriteBool(s, QStringLiteral("ResampleStereo"), Entry.ResampleStereo);
    } else {
        Ini.DeleteKey(s, QStringLiteral("ResampleFrequency"));
        Ini.DeleteKey(s, QStringLiteral("ResampleBits"));
        Ini.DeleteKey(s, QStringLiteral("ResampleStereo"));
    }
    Ini.WriteInteger(s, QStringLiteral("AudioFormat"), Entry.AudioFormat);
    Ini.WriteString(s, QStringLiteral("Path"), Entry.Path.trimmed());
    if (Entry.FilterTemplate.isEmpty())
        Ini.DeleteKey(s, QStringLiteral("FilterTemplate"));
    else
        Ini.WriteString(s, QStringLiteral("FilterTemplate"), Entry.FilterTemplate);
}

void CopySection(TCustomIniFile &Source, const QString &From, TCustomIniFile &Dest, const QString &To)
{
    QStringList keys;
    Source.ReadSection(From, keys);
    Dest.EraseSection(To);
    for (const QString &k : keys)
        Dest.WriteString(To, k, Source.ReadString(From, k, QString()));
}

} // namespace BatchElement
