/*
 * Turns one batch entry into a section of an ini file and back, and supplies the speed,
 * resampling, folder and template values that go with it. The section is named after the entry's
 * number, and ReadEntry and WriteEntry both work from the EntryKeys table, so a key added there is
 * both loaded and saved. Settings that depend on each other have their own read and write
 * functions in that table. Reading replaces values outside the permitted sets, after which
 * ReadEntry settles the rules that span several fields.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"

#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/IniFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchRunSteps.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSpeed.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace BatchElement {

// The position in this list is what gets stored: SpeedCorrection 2 is the first text and 7 the
// last. Reordering or inserting texts would change the meaning of saved entries.
const QStringList &FixedSpeedChoices()
{
    static const QStringList list{QStringLiteral("33,33 --> 45,00"), QStringLiteral("33,33 --> 78,00"),
                                  QStringLiteral("45,00 --> 33,33"), QStringLiteral("45,00 --> 78,00"),
                                  QStringLiteral("78,00 --> 33,33"), QStringLiteral("78,00 --> 45,00")};
    return list;
}

// The 2 stands for choices 0 and 1, which have no text in the list. With six texts the count is 8,
// so valid choices are 0 to 7.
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
    // A Target of zero or less gives 0.0, which the clamp lifts to 0.01, so the ratio is never
    // zero. A file at 44100 with target 22050 gives 2.0.
    const double ratio = Target > 0 ? double(FileRate) / Target : 0.0;
    return std::clamp(ratio, 0.01, 100.0);
}

int SpeedTargetRate(const TBatchElementEntry &Entry, int FileRate)
{
    const int choice = Entry.SpeedCorrection;
    const QStringList &fixed = FixedSpeedChoices();
    // Choice 3 takes fixed[1], "33,33 --> 78,00". Choices 0 and 1, and those past the list, pass
    // an empty text.
    const QString text = choice >= 2 && choice - 2 < fixed.size() ? fixed[choice - 2] : QString();
    // A user rate of zero means none was set, so the file's own rate is used, without the clamp.
    const int user =
        Entry.SpeedFrequency > 0 ? std::clamp(Entry.SpeedFrequency, MinSpeedRate, MaxSpeedRate) : FileRate;
    return BatchSpeed::SpeedTargetRate(choice, text, user, FileRate);
}

QString TargetFolder(const QString &Path)
{
    const QString path = BatchRun::WithSeparator(Path.trimmed());
    const QFileInfo info(path);
    // cleanPath drops a trailing separator, so it is added again. A path that is not an existing
    // folder comes back trimmed but otherwise as typed, and may still be relative.
    return info.isDir() ? BatchRun::WithSeparator(QDir::cleanPath(info.absoluteFilePath())) : path;
}

QString TemplateValue(const QString &ComboText, const QString &NoFilter, const QString &Default,
                      const QString &User, const QString &New)
{
    // The fixed captions are compared without regard to case, and the first match wins. Any other
    // text is taken as a template name and lowercased, so "Vinyl" and "vinyl" give the same value.
    const auto is = [&](const QString &Text) { return ComboText.compare(Text, Qt::CaseInsensitive) == 0; };
    if (is(NoFilter))
        return BatchTemplates::None;
    if (is(Default) || is(New))
        return BatchTemplates::Default;
    if (is(User))
        return BatchTemplates::User;
    return ComboText.toLower();
}

namespace {

using TEntry = TBatchElementEntry;

bool Offered(const std::vector<int> &List, int Value)
{
    return std::find(List.begin(), List.end(), Value) != List.end();
}

// The speed choice, and the user's target rate only with the user's choice.
void ReadSpeed(TCustomIniFile &Ini, const QString &S, TEntry &E, const TSettingsKey<TEntry>::TUnreadable &)
{
    E.SpeedCorrection = Ini.ReadInteger(S, QStringLiteral("SpeedCorrection"), 0);
    // An unknown choice falls back to 0 instead of the nearest valid one: 8 becomes 0, not 7.
    if (E.SpeedCorrection < 0 || E.SpeedCorrection >= SpeedChoiceCount())
        E.SpeedCorrection = 0;
    // Negative rates become 0, which SpeedTargetRate takes as the file's rate.
    E.SpeedFrequency = std::max(0, Ini.ReadInteger(S, QStringLiteral("SpeedFrequency"), 0));
}

void WriteSpeed(TCustomIniFile &Ini, const QString &S, const TEntry &E)
{
    // Choice 0 is stored as a missing key, which ReadSpeed reads back as 0.
    if (E.SpeedCorrection >= 1)
        Ini.WriteInteger(S, QStringLiteral("SpeedCorrection"), E.SpeedCorrection);
    else
        Ini.DeleteKey(S, QStringLiteral("SpeedCorrection"));
    // Deleting the rate for other choices keeps one from an earlier save out of the file.
    if (E.SpeedCorrection == 1)
        Ini.WriteInteger(S, QStringLiteral("SpeedFrequency"), E.SpeedFrequency);
    else
        Ini.DeleteKey(S, QStringLiteral("SpeedFrequency"));
}

// An offered rate turns resampling on; then its bits and channels count.
void ReadResample(TCustomIniFile &Ini, const QString &S, TEntry &E, const TSettingsKey<TEntry>::TUnreadable &)
{
    const int rate = Ini.ReadInteger(S, QStringLiteral("ResampleFrequency"), 0);
    // The rate doubles as the on/off switch. A missing key reads as 0, which is not offered, so
    // resampling is off; 44100 turns it on, 44000 does not.
    E.Resample = Offered(ResampleRates(), rate);
    if (!E.Resample)
        return;
    E.ResampleFrequency = rate;
    const int bits = Ini.ReadInteger(S, QStringLiteral("ResampleBits"), 16);
    // Bits that are not offered, such as 20, become 16 while the rate stays in force.
    E.ResampleBits = Offered(ResampleBits(), bits) ? bits : 16;
    E.ResampleStereo = Ini.ReadBool(S, QStringLiteral("ResampleStereo"), true);
}

void WriteResample(TCustomIniFile &Ini, const QString &S, const TEntry &E)
{
    if (E.Resample) {
        Ini.WriteInteger(S, QStringLiteral("ResampleFrequency"), E.ResampleFrequency);
        Ini.WriteInteger(S, QStringLiteral("ResampleBits"), E.ResampleBits);
        Ini.WriteBool(S, QStringLiteral("ResampleStereo"), E.ResampleStereo);
    } else {
        // The rate key must go, since an old 44100 left behind would turn resampling on again at
        // the next read.
        Ini.DeleteKey(S, QStringLiteral("ResampleFrequency"));
        Ini.DeleteKey(S, QStringLiteral("ResampleBits"));
        Ini.DeleteKey(S, QStringLiteral("ResampleStereo"));
    }
}

// Missing or empty: the track processor's own chain; an empty value deletes
// the key.
void ReadTemplate(TCustomIniFile &Ini, const QString &S, TEntry &E, const TSettingsKey<TEntry>::TUnreadable &)
{
    E.FilterTemplate = Ini.ReadString(S, QStringLiteral("FilterTemplate"), QString());
    if (E.FilterTemplate.isEmpty())
        E.FilterTemplate = BatchTemplates::Default;
}

void WriteTemplate(TCustomIniFile &Ini, const QString &S, const TEntry &E)
{
    // An entry saved with an empty template is read back with BatchTemplates::Default, not with an
    // empty one.
    if (E.FilterTemplate.isEmpty())
        Ini.DeleteKey(S, QStringLiteral("FilterTemplate"));
    else
        Ini.WriteString(S, QStringLiteral("FilterTemplate"), E.FilterTemplate);
}

// An entry's section, in the order of the file. A larger track count is a
// damaged file (no recording is cut into more), and the page would build a
// track for each.
constexpr TSettingsKey<TEntry> EntryKeys[] = {
    {"FileName", &TEntry::FileName},
    {"NumTracks", &TEntry::NumTracks, 0, MaxTracks},
    {"FirstTrack", &TEntry::FirstTrack, 1, 99},
    {"TrackScanMode", &TEntry::ScanMode},
    {"TrackScanFailMode", &TEntry::ScanFailMode},
    {"SpeedCorrection", &ReadSpeed, &WriteSpeed},
    {"ResampleFrequency", &ReadResample, &WriteResample},
    {"AudioFormat", &TEntry::AudioFormat},
    {"Path", [](const TEntry &E) { return E.Path.trimmed(); },
     [](TEntry &E, const QString &Value) { E.Path = Value.trimmed(); }},
    {"FilterTemplate", &ReadTemplate, &WriteTemplate},
};

} // namespace

TBatchElementEntry ReadEntry(TCustomIniFile &Ini, int Id, const QString &DefaultPath)
{
    // DefaultPath travels in a separate defaults entry, so it can stand in where the section gives
    // no path.
    TBatchElementEntry defaults;
    defaults.Path = DefaultPath;
    TBatchElementEntry e;
    ReadSettingsKeys(Ini, QString::number(Id), e, EntryKeys, defaults);
    ClampSettingsKeys(e, TSettingsKeysOf<TEntry>(EntryKeys));
    // Modes other than 0, 1, 2, 8 and 9 become 0. This must come before the next check: a stored
    // mode 5 with three tracks first becomes 0 and then 1.
    if (e.ScanMode != 0 && e.ScanMode != 1 && e.ScanMode != 2 && e.ScanMode != 8 && e.ScanMode != 9)
        e.ScanMode = 0;
    // An entry that has tracks never keeps mode 0.
    if (e.NumTracks > 0 && e.ScanMode < 1)
        e.ScanMode = 1;
    // Any value but 0 counts as 1.
    e.ScanFailMode = e.ScanFailMode == 0 ? 0 : 1;
    return e;
}

void WriteEntry(TCustomIniFile &Ini, int Id, const TBatchElementEntry &Entry)
{
    // Values are passed on without a check here; ReadEntry does the correcting when they are
    // loaded.
    SaveSettingsKeys(Ini, QString::number(Id), Entry, EntryKeys);
}

void CopySection(TCustomIniFile &Source, const QString &From, TCustomIniFile &Dest, const QString &To)
{
    QStringList keys;
    Source.ReadSection(From, keys);
    // Clearing first removes keys that From lacks, and an empty From leaves To empty. Values are
    // read after this, so From and To must not be the same section of one file.
    Dest.EraseSection(To);
    // Values are copied as text by key name, so keys outside EntryKeys are carried over too.
    for (const QString &k : keys)
        Dest.WriteString(To, k, Source.ReadString(From, k, QString()));
}

} // namespace BatchElement
