#include "trackproc/core/KlsTrackProcessorSession.h"

#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "saving/core/SaveTarget.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorPreprocess.h"
#include "trackproc/core/KlsTrackProcessorText.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/formats/WavFile.h"
#include "wavedata/formats/WavFileTypes.h"
#include "wavedata/formats/mp3id3.h"
#include "wavedata/store/WavTmp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace {

const QString SessionSection = QStringLiteral("Session");
const QString PreprocessSection = QStringLiteral("Session.Preprocess");
// More tracks than any recording could be cut into: a larger count is a
// damaged file, not a session.
constexpr int MaxSessionTracks = 9999;

QString Digits(int Value, int Width)
{
    return QStringLiteral("%1").arg(Value, Width, 10, QLatin1Char('0'));
}

// The reads of one file, noting each number that could not be read.
class TSessionReader {
public:
    TSessionReader(TCustomIniFile &Ini, QStringList *Warnings) : FIni(Ini), FWarnings(Warnings) {}

    QString Text(const QString &Section, const QString &Key, const QString &Default = {})
    {
        return FIni.ReadString(Section, Key, Default);
    }
    QString Escaped(const QString &Section, const QString &Key)
    {
        QString value;
        ReadIniTextDecoded(FIni, Section, Key, value, QString());
        return value;
    }
    int Integer(const QString &Section, const QString &Key, int Default)
    {
        const QString raw = FIni.ReadString(Section, Key, QString());
        if (raw.isEmpty())
            return Default;
        bool ok = false;
        const int value = raw.trimmed().toInt(&ok);
        if (ok)
            return value;
        if (FWarnings)
            FWarnings->append(QStringLiteral("[%1] %2=%3: %4").arg(Section, Key, raw,
                                                                  TrackProcessorText(QStringLiteral("ErrNotANumber"))));
        return Default;
    }
    bool Bool(const QString &Section, const QString &Key, bool Default)
    {
        return Integer(Section, Key, Default ? 1 : 0) != 0;
    }

private:
    TCustomIniFile &FIni;
    QStringList *FWarnings;
};

QString AbsoluteSource(const QString &Name, const QString &SessionFolder)
{
    if (Name.isEmpty() || Name.startsWith(QStringLiteral("cdrom:"), Qt::CaseInsensitive))
        return Name;
    const QFileInfo info(Name);
    if (info.isAbsolute())
        return Name;
    return QDir::cleanPath(SessionFolder + QLatin1Char('/') + Name);
}

QString TrackSectionName(TCustomIniFile &Ini, int Number)
{
    for (int width : {4, 3, 2}) {
        const QString name = QStringLiteral("Track") + Digits(Number, width);
        if (Ini.SectionExists(name))
            return name;
    }
    return QStringLiteral("Track") + QString::number(Number);
}

void ReadTrack(TSessionReader &R, const QString &S, bool UseTemplates, TTrackProcessorTrack &T)
{
    T.FileName = R.Text(S, QStringLiteral("FileName"));
    T.FileNameOut = UseTemplates ? R.Text(S, QStringLiteral("FileNameOut")) : QString();
    T.Start = R.Integer(S, QStringLiteral("Start"), 0);
    T.Stop = R.Integer(S, QStringLiteral("Stop"), 0);
    T.UseFilters = R.Bool(S, QStringLiteral("UseFilters"), T.UseFilters);
    T.StartScale = R.Bool(S, QStringLiteral("StartScale"), T.StartScale);
    T.StartVolume = R.Integer(S, QStringLiteral("StartVolume"), T.StartVolume);
    T.FinalScale = R.Bool(S, QStringLiteral("FinalScale"), T.FinalScale);
    T.MeanScale = R.Bool(S, QStringLiteral("MeanScale"), T.MeanScale);
    T.MaintainStereoRatio = R.Bool(S, QStringLiteral("MaintainStereoRatio"), T.MaintainStereoRatio);
    T.HumanScale = R.Bool(S, QStringLiteral("HumanScale"), T.HumanScale);
    T.FinalVolume = R.Integer(S, QStringLiteral("FinalVolume"), T.FinalVolume);
    T.Filters.clear();
    for (int n = 1; n <= TrackProcessorMaxFilters; ++n) {
        const QString nn = Digits(n, 2);
        const QString name = R.Text(S, QStringLiteral("Filter") + nn, QStringLiteral("\x01"));
        if (name == QStringLiteral("\x01"))
            continue;
        T.Filters.resize(size_t(n));
        auto &entry = T.Filters[size_t(n - 1)];
        entry.Name = name;
        entry.UserProfile = R.Text(S, QStringLiteral("FilterUserProfile") + nn);
        entry.NumTimes = std::max(1, R.Integer(S, QStringLiteral("FilterNumTimes") + nn, 1));
    }
    TMP3ID3v1 &v1 = *T.ID3v1;
    v1.Clear();
    v1.SetEnabled(R.Bool(S, QStringLiteral("ID3v1Enabled"), false));
    v1.SetTitle(R.Escaped(S, QStringLiteral("ID3v1Title")));
    v1.SetArtist(R.Escaped(S, QStringLiteral("ID3v1Artist")));
    v1.SetAlbum(R.Escaped(S, QStringLiteral("ID3v1Album")));
    v1.SetYear(R.Escaped(S, QStringLiteral("ID3v1Year")));
    v1.SetComment(R.Escaped(S, QStringLiteral("ID3v1Comment")));
    v1.SetGenre(uint8_t(std::clamp(R.Integer(S, QStringLiteral("ID3v1Genre"), 255), 0, 255)));
    if (!v1.IsEmpty())
        v1.SetTrack(uint8_t(std::clamp(R.Integer(S, QStringLiteral("ID3v1Track"), 0), 0, 255)));
    v1.SetModified(false);
    TMP3ID3v2 &v2 = *T.ID3v2;
    v2.Clear();
    v2.SetEnabled(R.Bool(S, QStringLiteral("ID3v2Enabled"), false));
    v2.SetTitle(R.Escaped(S, QStringLiteral("ID3v2Title")));
    v2.SetArtist(R.Escaped(S, QStringLiteral("ID3v2Artist")));
    v2.SetAlbum(R.Escaped(S, QStringLiteral("ID3v2Album")));
    v2.SetYear(R.Escaped(S, QStringLiteral("ID3v2Year")));
    v2.SetComment(R.Escaped(S, QStringLiteral("ID3v2Comment")));
    v2.SetGenre(R.Escaped(S, QStringLiteral("ID3v2Genre")));
    v2.SetComposer(R.Escaped(S, QStringLiteral("ID3v2Composer")));
    v2.SetOriginalArtist(R.Escaped(S, QStringLiteral("ID3v2OriginalArtist")));
    v2.SetCopyright(R.Escaped(S, QStringLiteral("ID3v2Copyright")));
    v2.SetURL(R.Escaped(S, QStringLiteral("ID3v2URL")));
    v2.SetEncodedBy(R.Escaped(S, QStringLiteral("ID3v2EncodedBy")));
    if (v2.FrameCount() > 0)
        v2.SetTrack(R.Escaped(S, QStringLiteral("ID3v2Track")));
    v2.SetModified(false);
}

} // namespace

QString EncodeCharCodes(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // Blanks at the ends would be trimmed by the ini reader.
        const bool edgeBlank = c == QLatin1Char(' ') && (i == 0 || i == Text.size() - 1);
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('<') || c == QLatin1Char('=') || edgeBlank)
            out += QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

bool LoadTrackProcessorSession(const QString &FileName, const TTrackProcessorOptions &Options,
                               const QString &DefaultTargetDir, TTrackProcessorSession &Session, QString &Error,
                               QStringList *Warnings, bool CheckSources)
{
    Error.clear();
    const QFileInfo info(FileName);
    if (!info.isFile() || !info.isReadable()) {
        Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrReadSessionFile"));
        return false;
    }
    // One reading of the file: a save from another window meanwhile never
    // mixes two sessions, and the thousand keys of a long session are not
    // each a look at the file.
    TMemIniFile ini(info.absoluteFilePath(), TIniFile(info.absoluteFilePath()).ReadAll());
    TSessionReader r(ini, Warnings);
    const QString &S = SessionSection;
    if (r.Text(S, QStringLiteral("ID")).trimmed().compare(QStringLiteral("KTP"), Qt::CaseInsensitive) != 0) {
        Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrInvalidControlFile"));
        return false;
    }
    TTrackProcessorSession s;
    InitTrackProcessorSession(s, Options);
    s.SessionFileName = info.absoluteFilePath();
    s.KCDFile = r.Text(S, QStringLiteral("KCDFile"));
    s.KCDDriveIndex = r.Integer(S, QStringLiteral("KCDDriveIndex"), s.KCDDriveIndex);
    s.KCDBurn = r.Bool(S, QStringLiteral("KCDBurn"), s.KCDBurn);
    s.KCDNoPause = r.Bool(S, QStringLiteral("KCDNoPause"), s.KCDNoPause);
    // No pauses between tracks can only be burnt disc-at-once.
    s.KCDDiskAtOnce = r.Bool(S, QStringLiteral("KCDDiskAtOnce"), s.KCDDiskAtOnce) || s.KCDNoPause;
    s.KCDSimulation = r.Bool(S, QStringLiteral("KCDSimulation"), s.KCDSimulation);
    s.KCDAutoStart = r.Bool(S, QStringLiteral("KCDAutoStart"), s.KCDAutoStart);
    s.KCDSpeed = r.Integer(S, QStringLiteral("KCDSpeed"), s.KCDSpeed);
    s.TargetDir = r.Text(S, QStringLiteral("TargetDir"), DefaultTargetDir);

    const QString folder = info.absolutePath();
    QString sample = r.Text(S, QStringLiteral("SampleFile"));
    if (sample.isEmpty() || sample.compare(QStringLiteral("*.wav"), Qt::CaseInsensitive) == 0)
        sample = folder + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".wav");
    s.SampleFiles.append(AbsoluteSource(sample, folder));
    for (int n = 2; n <= 9999; ++n) {
        const QString key = QStringLiteral("SampleFile") + Digits(n, 4);
        if (!ini.ValueExists(S, key))
            break;
        s.SampleFiles.append(AbsoluteSource(r.Text(S, key), folder));
    }
    const bool useTemplates = r.Bool(S, QStringLiteral("UseOutputFileNames"), false);
    bool countRead = true;
    const QString countText = r.Text(S, QStringLiteral("NumTracks"), QStringLiteral("0")).trimmed();
    const int numTracks = countText.toInt(&countRead);
    if (!countRead || numTracks < 0 || numTracks > MaxSessionTracks) {
        Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrInvalidControlFile")) +
                QStringLiteral("\n\nNumTracks=") + countText;
        return false;
    }
    for (int n = 1; n <= numTracks; ++n) {
        TTrackProcessorTrack track = NewTrackProcessorTrack(Options);
        ReadTrack(r, TrackSectionName(ini, n), useTemplates, track);
        if (!track.FileName.isEmpty())
            s.FilesMode = true;
        s.Tracks.push_back(std::move(track));
    }
    s.Resample = s.FilesMode && r.Bool(S, QStringLiteral("Resample"), s.Resample);
    s.ResampleFrequency = r.Integer(S, QStringLiteral("ResampleFrequency"), s.ResampleFrequency);
    s.ResampleBits = r.Integer(S, QStringLiteral("ResampleBits"), s.ResampleBits);
    s.ResampleStereo = r.Bool(S, QStringLiteral("ResampleStereo"), s.ResampleStereo);
    ReadPreprocessOptions(ini, PreprocessSection, s.Preprocess);
    TWavFileType type = TWavFileType::None;
    TWavFileFormat format = TWavFileFormat::None;
    s.TrackFormat = r.Integer(S, QStringLiteral("TrackFormat"), 0);
    if (!TrackProcessorOutputFormat(s.TrackFormat, type, format))
        s.TrackFormat = 0;
    s.TrackStartNr = r.Integer(S, QStringLiteral("TrackStartNr"), 1);
    if (s.TrackStartNr < 1 || s.TrackStartNr > 99)
        s.TrackStartNr = 1;
    s.TrackPrefix = r.Text(S, QStringLiteral("TrackPrefix"), QStringLiteral("track"));
    s.SongInfoSyncID3v1v2 = r.Bool(S, QStringLiteral("SongInfoSyncID3v1v2"), s.SongInfoSyncID3v1v2);
    s.SongInfoTrackEnum = r.Bool(S, QStringLiteral("SongInfoTrackEnum"), s.SongInfoTrackEnum);
    s.UseSameSettingsForAllTracks =
        r.Bool(S, QStringLiteral("UseSameSettingsForAllTracks"), s.UseSameSettingsForAllTracks);
    s.UseOutputFormat = r.Bool(S, QStringLiteral("UseOutputFormat"), s.UseOutputFormat);
    s.TrackFileMode = std::clamp(r.Integer(S, QStringLiteral("TrackFileMode"), s.TrackFileMode), 0, 3);
    s.Modified = false;
    if (CheckSources) {
        if (!CheckTrackProcessorSources(s, Error)) {
            Error = FileName + QStringLiteral("\n\n") + Error;
            return false;
        }
        if (!s.FilesMode && s.SampleFiles.size() == 1 &&
            !s.SampleFiles.front().startsWith(QStringLiteral("cdrom:"), Qt::CaseInsensitive)) {
            QObject owner;
            TWav wav;
            TWavLoad *loader = nullptr;
            InitWav(wav, QString(), 44100, 16, true, TWavFileType::None, TWavFileFormat::PCM, true);
            const bool opened = OpenAudioFileByExtension(&owner, s.SampleFiles.front(), wav, loader) == oaOpened;
            const int32_t length = wav.NumSamples;
            delete loader;
            wav = TWav{};
            if (!opened) {
                Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrReadFile")) +
                        QStringLiteral("\n") + s.SampleFiles.front();
                return false;
            }
            const QList<int> clamped = ClampTracksToRecording(s, length);
            if (!clamped.isEmpty() && Warnings) {
                QStringList numbers;
                for (int n : clamped)
                    numbers.append(QString::number(n));
                Warnings->append(TrackProcessorText(QStringLiteral("ErrTrackRangeClamped")) + QLatin1Char(' ') +
                                 numbers.join(QStringLiteral(", ")));
            }
        }
    }
    Session = std::move(s);
    return true;
}

namespace {

using TKeys = QList<std::pair<QString, QString>>;

void Add(TKeys &Keys, const QString &Key, const QString &Value)
{
    Keys.append({Key, Value});
}
void Add(TKeys &Keys, const QString &Key, int Value)
{
    Keys.append({Key, QString::number(Value)});
}
void Add(TKeys &Keys, const QString &Key, bool Value)
{
    Keys.append({Key, Value ? QStringLiteral("1") : QStringLiteral("0")});
}
void AddEscaped(TKeys &Keys, const QString &Key, const QString &Value)
{
    Keys.append({Key, EncodeCharCodes(Value)});
}

// A plain text key: the reader gives back what stands between "=" and the
// line's end, trimmed, so a line break or a blank at an end cannot survive.
bool Plain(TKeys &Keys, const QString &Key, const QString &Value, QString &Error)
{
    for (QChar c : Value)
        if (c.unicode() < 32) {
            Error = TrackProcessorText(QStringLiteral("ErrFileWrite")) + QStringLiteral("\n\n") + Key + QStringLiteral(": ") +
                    QString(Value).replace(c, QLatin1Char(' '));
            return false;
        }
    Keys.append({Key, Value});
    return true;
}

} // namespace

bool SaveTrackProcessorSession(const QString &FileName, const TTrackProcessorSession &Session, QString &Error)
{
    Error.clear();
    QList<TIniSection> sections;
    TKeys k;
    Add(k, QStringLiteral("ID"), QStringLiteral("KTP"));
    bool ok = Plain(k, QStringLiteral("KCDFile"), Session.KCDFile, Error);
    Add(k, QStringLiteral("KCDDriveIndex"), Session.KCDDriveIndex);
    Add(k, QStringLiteral("KCDBurn"), Session.KCDBurn);
    Add(k, QStringLiteral("KCDDiskAtOnce"), Session.KCDDiskAtOnce);
    Add(k, QStringLiteral("KCDNoPause"), Session.KCDNoPause);
    Add(k, QStringLiteral("KCDSimulation"), Session.KCDSimulation);
    Add(k, QStringLiteral("KCDAutoStart"), Session.KCDAutoStart);
    Add(k, QStringLiteral("KCDSpeed"), Session.KCDSpeed);
    ok = ok && Plain(k, QStringLiteral("TargetDir"), Session.TargetDir, Error);
    for (int i = 0; ok && i < Session.SampleFiles.size(); ++i)
        ok = Plain(k, i == 0 ? QStringLiteral("SampleFile") : QStringLiteral("SampleFile") + Digits(i + 1, 4),
                   Session.SampleFiles[i], Error);
    Add(k, QStringLiteral("UseOutputFileNames"), Session.UseOutputFileNames());
    Add(k, QStringLiteral("NumTracks"), int(Session.Tracks.size()));
    Add(k, QStringLiteral("Resample"), Session.Resample);
    Add(k, QStringLiteral("ResampleFrequency"), Session.ResampleFrequency);
    Add(k, QStringLiteral("ResampleBits"), Session.ResampleBits);
    Add(k, QStringLiteral("ResampleStereo"), Session.ResampleStereo);
    Add(k, QStringLiteral("TrackFormat"), Session.TrackFormat);
    Add(k, QStringLiteral("TrackStartNr"), Session.TrackStartNr);
    ok = ok && Plain(k, QStringLiteral("TrackPrefix"), Session.TrackPrefix, Error);
    Add(k, QStringLiteral("SongInfoSyncID3v1v2"), Session.SongInfoSyncID3v1v2);
    Add(k, QStringLiteral("SongInfoTrackEnum"), Session.SongInfoTrackEnum);
    Add(k, QStringLiteral("UseSameSettingsForAllTracks"), Session.UseSameSettingsForAllTracks);
    Add(k, QStringLiteral("UseOutputFormat"), Session.UseOutputFormat);
    Add(k, QStringLiteral("TrackFileMode"), Session.TrackFileMode);
    sections.append({SessionSection, k});

    for (size_t n = 0; ok && n < Session.Tracks.size(); ++n) {
        const TTrackProcessorTrack &t = Session.Tracks[n];
        TKeys tk;
        ok = Plain(tk, QStringLiteral("FileName"), t.FileName, Error) &&
             Plain(tk, QStringLiteral("FileNameOut"), t.FileNameOut, Error);
        Add(tk, QStringLiteral("Start"), int(t.Start));
        Add(tk, QStringLiteral("Stop"), int(t.Stop));
        Add(tk, QStringLiteral("UseFilters"), t.UseFilters);
        Add(tk, QStringLiteral("StartScale"), t.StartScale);
        Add(tk, QStringLiteral("StartVolume"), int(t.StartVolume));
        Add(tk, QStringLiteral("FinalScale"), t.FinalScale);
        Add(tk, QStringLiteral("MeanScale"), t.MeanScale);
        Add(tk, QStringLiteral("MaintainStereoRatio"), t.MaintainStereoRatio);
        Add(tk, QStringLiteral("HumanScale"), t.HumanScale);
        Add(tk, QStringLiteral("FinalVolume"), int(t.FinalVolume));
        for (size_t f = 0; ok && f < t.Filters.size() && f < size_t(TrackProcessorMaxFilters); ++f) {
            const QString nn = Digits(int(f + 1), 2);
            ok = Plain(tk, QStringLiteral("Filter") + nn, t.Filters[f].Name, Error) &&
                 Plain(tk, QStringLiteral("FilterUserProfile") + nn, t.Filters[f].UserProfile, Error);
            Add(tk, QStringLiteral("FilterNumTimes") + nn, t.Filters[f].NumTimes);
        }
        const TMP3ID3v1 &v1 = *t.ID3v1;
        Add(tk, QStringLiteral("ID3v1Enabled"), v1.Enabled());
        AddEscaped(tk, QStringLiteral("ID3v1Title"), v1.Title());
        AddEscaped(tk, QStringLiteral("ID3v1Artist"), v1.Artist());
        AddEscaped(tk, QStringLiteral("ID3v1Album"), v1.Album());
        AddEscaped(tk, QStringLiteral("ID3v1Year"), v1.Year());
        AddEscaped(tk, QStringLiteral("ID3v1Comment"), v1.Comment());
        Add(tk, QStringLiteral("ID3v1Genre"), int(v1.Genre()));
        Add(tk, QStringLiteral("ID3v1Track"), int(v1.Track()));
        const TMP3ID3v2 &v2 = *t.ID3v2;
        Add(tk, QStringLiteral("ID3v2Enabled"), v2.Enabled());
        AddEscaped(tk, QStringLiteral("ID3v2Title"), v2.Title());
        AddEscaped(tk, QStringLiteral("ID3v2Artist"), v2.Artist());
        AddEscaped(tk, QStringLiteral("ID3v2Album"), v2.Album());
        AddEscaped(tk, QStringLiteral("ID3v2Year"), v2.Year());
        AddEscaped(tk, QStringLiteral("ID3v2Comment"), v2.Comment());
        AddEscaped(tk, QStringLiteral("ID3v2Genre"), v2.Genre());
        AddEscaped(tk, QStringLiteral("ID3v2Composer"), v2.Composer());
        AddEscaped(tk, QStringLiteral("ID3v2OriginalArtist"), v2.OriginalArtist());
        AddEscaped(tk, QStringLiteral("ID3v2Copyright"), v2.Copyright());
        AddEscaped(tk, QStringLiteral("ID3v2URL"), v2.URL());
        AddEscaped(tk, QStringLiteral("ID3v2EncodedBy"), v2.EncodedBy());
        AddEscaped(tk, QStringLiteral("ID3v2Track"), v2.Track());
        sections.append({QStringLiteral("Track") + Digits(int(n + 1), 4), tk});
    }
    if (!ok)
        return false;
    // The pre-processing keys as the editor's settings object writes them,
    // gathered first so that the file is written once, whole.
    TMemIniFile preprocess(QStringLiteral("~preprocess~"));
    WritePreprocessOptions(preprocess, PreprocessSection, Session.Preprocess);
    TIniSection pre{PreprocessSection, {}};
    QStringList keys;
    preprocess.ReadSection(PreprocessSection, keys);
    for (const QString &key : keys)
        pre.Keys.append({key, preprocess.ReadString(PreprocessSection, key, QString())});
    sections.append(pre);

    // Written like any document: without a name until complete, then put
    // in place of the old file, so a kill or a full disk leaves the old
    // session or the new one and nothing beside it.
    const QByteArray bytes = TIniFile::SectionsText(sections);
    TSaveTarget target(FileName);
    QString reason;
    if (target.Reserve()) {
        QFile out(target.TempFile());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
            reason = out.errorString();
        out.close();
        if (reason.isEmpty() && !target.Commit())
            reason = target.Error();
    } else {
        reason = target.Error();
    }
    if (!reason.isEmpty()) {
        Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrFileWrite")) +
                QStringLiteral("\n") + reason;
        return false;
    }
    return true;
}

bool CheckTrackProcessorSources(const TTrackProcessorSession &Session, QString &Error)
{
    Error.clear();
    if (Session.FilesMode) {
        for (size_t n = 0; n < Session.Tracks.size(); ++n) {
            const QString &file = Session.Tracks[n].FileName;
            if (!file.isEmpty() && !QFileInfo(file).isFile()) {
                Error = TrackProcessorText(QStringLiteral("ErrWaveFileNotFound")) + QStringLiteral("\n\n") +
                        TrackProcessorText(QStringLiteral("Track")) + QLatin1Char(' ') + QString::number(n + 1) +
                        QLatin1Char('\n') + file;
                return false;
            }
        }
        return true;
    }
    for (const QString &file : Session.SampleFiles) {
        if (file.startsWith(QStringLiteral("cdrom:"), Qt::CaseInsensitive))
            continue;
        if (!QFileInfo(file).isFile()) {
            Error = TrackProcessorText(QStringLiteral("ErrWaveFileNotFound")) + QStringLiteral("\n\n") + file;
            return false;
        }
    }
    return true;
}

QList<int> ClampTracksToRecording(TTrackProcessorSession &Session, int32_t Length)
{
    QList<int> changed;
    for (size_t n = 0; n < Session.Tracks.size(); ++n) {
        TTrackProcessorTrack &t = Session.Tracks[n];
        const int32_t start = std::max<int32_t>(0, std::min(t.Start, Length - 2));
        const int32_t stop = std::max<int32_t>(0, std::min(t.Stop, Length - 1));
        if (start != t.Start || stop != t.Stop)
            changed.append(int(n + 1));
        t.Start = start;
        t.Stop = stop;
    }
    return changed;
}
