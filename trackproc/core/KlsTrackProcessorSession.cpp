#include "trackproc/core/KlsTrackProcessorSession.h"

#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "saving/core/SaveTarget.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorPreprocess.h"
#include "trackproc/core/KlsTrackProcessorText.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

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

using TTrack = TTrackProcessorTrack;
using TSession = TTrackProcessorSession;

QString FilterKey(const char *Name, int Number)
{
    return QLatin1String(Name) + Digits(Number, 2);
}

// The chain: three keys per entry, numbered 01..99; a number without its
// "Filter" key is a gap.
void ReadFilters(TCustomIniFile &Ini, const QString &S, TTrack &T,
                 const TSettingsKey<TTrack>::TUnreadable &OnUnreadable)
{
    T.Filters.clear();
    const QString gap = QStringLiteral("\x01");
    for (int n = 1; n <= TrackProcessorMaxFilters; ++n) {
        const QString name = Ini.ReadString(S, FilterKey("Filter", n), gap);
        if (name == gap)
            continue;
        T.Filters.resize(size_t(n));
        auto &entry = T.Filters[size_t(n - 1)];
        entry.Name = name;
        entry.UserProfile = Ini.ReadString(S, FilterKey("FilterUserProfile", n), QString());
        entry.NumTimes = std::max(
            1, TSettingsKey<TTrack>::ReadNumber(Ini, S, FilterKey("FilterNumTimes", n), 1, OnUnreadable));
    }
}

void WriteFilters(TCustomIniFile &Ini, const QString &S, const TTrack &T)
{
    for (size_t f = 0; f < T.Filters.size() && f < size_t(TrackProcessorMaxFilters); ++f) {
        const int n = int(f + 1);
        Ini.WriteString(S, FilterKey("Filter", n), T.Filters[f].Name);
        Ini.WriteString(S, FilterKey("FilterUserProfile", n), T.Filters[f].UserProfile);
        Ini.WriteInteger(S, FilterKey("FilterNumTimes", n), T.Filters[f].NumTimes);
    }
}

// A text of a tag, stored with "<hex>" codes for what the ini reader would
// change.
template <auto Tag, auto Get, auto Set>
constexpr TSettingsKey<TTrack> TagText(const char *Name)
{
    return {Name, [](const TTrack &T) { return EncodeCharCodes(((*(T.*Tag)).*Get)()); },
            [](TTrack &T, const QString &Value) { ((*(T.*Tag)).*Set)(DecodeCharCodes(Value)); }};
}

template <auto Tag>
constexpr TSettingsKey<TTrack> TagEnabled(const char *Name)
{
    return {Name, [](const TTrack &T) { return (*(T.*Tag)).Enabled() ? 1 : 0; },
            [](TTrack &T, int Value) { (*(T.*Tag)).SetEnabled(Value != 0); }};
}

using V1 = TMP3ID3v1;
using V2 = TMP3ID3v2;
constexpr auto TagV1 = &TTrack::ID3v1;
constexpr auto TagV2 = &TTrack::ID3v2;

// A track's section, in the order of the file.
constexpr TSettingsKey<TTrack> TrackKeys[] = {
    {"FileName", &TTrack::FileName},
    {"FileNameOut", &TTrack::FileNameOut},
    {"Start", &TTrack::Start},
    {"Stop", &TTrack::Stop},
    {"UseFilters", &TTrack::UseFilters},
    {"StartScale", &TTrack::StartScale},
    {"StartVolume", &TTrack::StartVolume},
    {"FinalScale", &TTrack::FinalScale},
    {"MeanScale", &TTrack::MeanScale},
    {"MaintainStereoRatio", &TTrack::MaintainStereoRatio},
    {"HumanScale", &TTrack::HumanScale},
    {"FinalVolume", &TTrack::FinalVolume},
    {"Filter", &ReadFilters, &WriteFilters},
    TagEnabled<TagV1>("ID3v1Enabled"),
    TagText<TagV1, &V1::Title, &V1::SetTitle>("ID3v1Title"),
    TagText<TagV1, &V1::Artist, &V1::SetArtist>("ID3v1Artist"),
    TagText<TagV1, &V1::Album, &V1::SetAlbum>("ID3v1Album"),
    TagText<TagV1, &V1::Year, &V1::SetYear>("ID3v1Year"),
    TagText<TagV1, &V1::Comment, &V1::SetComment>("ID3v1Comment"),
    {"ID3v1Genre", [](const TTrack &T) { return int(T.ID3v1->Genre()); },
     [](TTrack &T, int Value) { T.ID3v1->SetGenre(uint8_t(std::clamp(Value, 0, 255))); }},
    // A number alone is no tag: only a tag with a text takes it.
    {"ID3v1Track", [](const TTrack &T) { return int(T.ID3v1->Track()); },
     [](TTrack &T, int Value) {
         if (!T.ID3v1->IsEmpty())
             T.ID3v1->SetTrack(uint8_t(std::clamp(Value, 0, 255)));
     }},
    TagEnabled<TagV2>("ID3v2Enabled"),
    TagText<TagV2, &V2::Title, &V2::SetTitle>("ID3v2Title"),
    TagText<TagV2, &V2::Artist, &V2::SetArtist>("ID3v2Artist"),
    TagText<TagV2, &V2::Album, &V2::SetAlbum>("ID3v2Album"),
    TagText<TagV2, &V2::Year, &V2::SetYear>("ID3v2Year"),
    TagText<TagV2, &V2::Comment, &V2::SetComment>("ID3v2Comment"),
    TagText<TagV2, &V2::Genre, &V2::SetGenre>("ID3v2Genre"),
    TagText<TagV2, &V2::Composer, &V2::SetComposer>("ID3v2Composer"),
    TagText<TagV2, &V2::OriginalArtist, &V2::SetOriginalArtist>("ID3v2OriginalArtist"),
    TagText<TagV2, &V2::Copyright, &V2::SetCopyright>("ID3v2Copyright"),
    TagText<TagV2, &V2::URL, &V2::SetURL>("ID3v2URL"),
    TagText<TagV2, &V2::EncodedBy, &V2::SetEncodedBy>("ID3v2EncodedBy"),
    {"ID3v2Track", [](const TTrack &T) { return EncodeCharCodes(T.ID3v2->Track()); },
     [](TTrack &T, const QString &Value) {
         if (T.ID3v2->FrameCount() > 0)
             T.ID3v2->SetTrack(DecodeCharCodes(Value));
     }},
};

QString SampleFileKey(int Number)
{
    return Number == 1 ? QStringLiteral("SampleFile") : QStringLiteral("SampleFile") + Digits(Number, 4);
}

// The recordings as the file names them; the loader makes them whole paths.
void ReadSampleFiles(TCustomIniFile &Ini, const QString &S, TSession &Session,
                     const TSettingsKey<TSession>::TUnreadable &)
{
    Session.SampleFiles = {Ini.ReadString(S, SampleFileKey(1), QString())};
    for (int n = 2; n <= 9999 && Ini.ValueExists(S, SampleFileKey(n)); ++n)
        Session.SampleFiles.append(Ini.ReadString(S, SampleFileKey(n), QString()));
}

void WriteSampleFiles(TCustomIniFile &Ini, const QString &S, const TSession &Session)
{
    for (int i = 0; i < Session.SampleFiles.size(); ++i)
        Ini.WriteString(S, SampleFileKey(i + 1), Session.SampleFiles[i]);
}

const QString UseOutputFileNamesKey = QStringLiteral("UseOutputFileNames");
const QString NumTracksKey = QStringLiteral("NumTracks");

// The "Session" section, in the order of the file. "ID", the template flag
// and the track count are written from the session; the loader checks and
// reads them first.
constexpr TSettingsKey<TSession> SessionKeys[] = {
    {"ID", [](const TSession &) { return QStringLiteral("KTP"); }, [](TSession &, const QString &) {}},
    {"KCDFile", &TSession::KCDFile},
    {"KCDDriveIndex", &TSession::KCDDriveIndex},
    {"KCDBurn", &TSession::KCDBurn},
    {"KCDDiskAtOnce", &TSession::KCDDiskAtOnce},
    {"KCDNoPause", &TSession::KCDNoPause},
    {"KCDSimulation", &TSession::KCDSimulation},
    {"KCDAutoStart", &TSession::KCDAutoStart},
    {"KCDSpeed", &TSession::KCDSpeed},
    {"TargetDir", &TSession::TargetDir},
    {"SampleFile", &ReadSampleFiles, &WriteSampleFiles},
    {"UseOutputFileNames", [](const TSession &S) { return S.UseOutputFileNames() ? 1 : 0; }, [](TSession &, int) {}},
    {"NumTracks", [](const TSession &S) { return int(S.Tracks.size()); }, [](TSession &, int) {}},
    {"Resample", &TSession::Resample},
    {"ResampleFrequency", &TSession::ResampleFrequency},
    {"ResampleBits", &TSession::ResampleBits},
    {"ResampleStereo", &TSession::ResampleStereo},
    TSettingsKey<TSession>::Mode<&TSession::TrackFormat>("TrackFormat"),
    {"TrackStartNr", &TSession::TrackStartNr},
    {"TrackPrefix", &TSession::TrackPrefix},
    {"SongInfoSyncID3v1v2", &TSession::SongInfoSyncID3v1v2},
    {"SongInfoTrackEnum", &TSession::SongInfoTrackEnum},
    {"UseSameSettingsForAllTracks", &TSession::UseSameSettingsForAllTracks},
    {"UseOutputFormat", &TSession::UseOutputFormat},
    TSettingsKey<TSession>::Mode<&TSession::TrackFileMode>("TrackFileMode", 0, 3),
};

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
    const QString &S = SessionSection;
    if (ini.ReadString(S, QStringLiteral("ID"), QString()).trimmed().compare(QStringLiteral("KTP"), Qt::CaseInsensitive)
        != 0) {
        Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrInvalidControlFile"));
        return false;
    }
    // Without its track count the file means nothing: a file cut before it
    // would load as an empty session, and saving that would overwrite the
    // tracks the damaged file still holds.
    if (!ini.ValueExists(S, NumTracksKey)) {
        Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrSessionIncomplete")) +
                QStringLiteral(" [Session] ") + NumTracksKey;
        return false;
    }
    bool countRead = true;
    const QString countText = ini.ReadString(S, NumTracksKey, QStringLiteral("0")).trimmed();
    const int numTracks = countText.toInt(&countRead);
    if (!countRead || numTracks < 0 || numTracks > MaxSessionTracks) {
        Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrInvalidControlFile")) +
                QStringLiteral("\n\nNumTracks=") + countText;
        return false;
    }
    // Each number that cannot be read keeps its default and is named.
    QString section;
    const auto unreadable = [&section, Warnings](const QString &Key, const QString &Text) {
        if (Warnings)
            Warnings->append(QStringLiteral("[%1] %2=%3: %4").arg(section, Key, Text,
                                                                 TrackProcessorText(QStringLiteral("ErrNotANumber"))));
    };

    TTrackProcessorSession s;
    InitTrackProcessorSession(s, Options);
    TTrackProcessorSession defaults;
    InitTrackProcessorSession(defaults, Options);
    defaults.TargetDir = DefaultTargetDir;
    defaults.TrackFormat = TTrackFormat::WavPcm;
    defaults.TrackStartNr = 1;
    defaults.TrackPrefix = QStringLiteral("track");
    section = S;
    ReadSettingsKeys(ini, S, s, SessionKeys, defaults, unreadable);
    ClampSettingsKeys(s, TSettingsKeysOf<TTrackProcessorSession>(SessionKeys));
    s.SessionFileName = info.absoluteFilePath();
    // No pauses between tracks can only be burnt disc-at-once.
    s.KCDDiskAtOnce = s.KCDDiskAtOnce || s.KCDNoPause;

    const QString folder = info.absolutePath();
    QString &sample = s.SampleFiles.front();
    if (sample.isEmpty() || sample.compare(QStringLiteral("*.wav"), Qt::CaseInsensitive) == 0)
        sample = folder + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".wav");
    for (QString &file : s.SampleFiles)
        file = AbsoluteSource(file, folder);

    const bool useTemplates = ini.ReadBool(S, UseOutputFileNamesKey, false);
    for (int n = 1; n <= numTracks; ++n) {
        const TTrackProcessorTrack fresh = NewTrackProcessorTrack(Options);
        TTrackProcessorTrack track = fresh;
        section = TrackSectionName(ini, n);
        // Every track the count names has its section in a file as written;
        // one without is a file cut short or damaged, and its defaults would
        // be tracks that were never there.
        // A section cut before the track's source or end (its file name or
        // its Stop) holds a track with no range: damaged the same way.
        if (!ini.SectionExists(section)
            || (!ini.ValueExists(section, QStringLiteral("Stop"))
                && ini.ReadString(section, QStringLiteral("FileName"), QString()).isEmpty())) {
            Error = FileName + QStringLiteral("\n\n") + TrackProcessorText(QStringLiteral("ErrSessionIncomplete")) +
                    QStringLiteral(" [Track") + Digits(n, 4) + QStringLiteral("]\n\nNumTracks=") +
                    QString::number(numTracks);
            return false;
        }
        ReadSettingsKeys(ini, section, track, TrackKeys, fresh, unreadable);
        if (!useTemplates)
            track.FileNameOut.clear();
        track.ID3v1->SetModified(false);
        track.ID3v2->SetModified(false);
        if (!track.FileName.isEmpty())
            s.FilesMode = true;
        s.Tracks.push_back(std::move(track));
    }
    // Only a files-mode session resamples its output.
    s.Resample = s.Resample && s.FilesMode;
    ReadPreprocessOptions(ini, PreprocessSection, s.Preprocess);
    TWavFileType type = TWavFileType::None;
    TWavFileFormat format = TWavFileFormat::None;
    if (!TrackProcessorOutputFormat(s.TrackFormat, type, format))
        s.TrackFormat = TTrackFormat::WavPcm;
    if (s.TrackStartNr < 1 || s.TrackStartNr > 99)
        s.TrackStartNr = 1;
    s.Modified = false;
    if (CheckSources) {
        // Missing files of a files-mode session are each reported when the
        // run comes to them; a recording is needed to show the tracks.
        if (!s.FilesMode && !CheckTrackProcessorSources(s, Error)) {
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

// A plain text key: the reader gives back what stands between "=" and the
// line's end, trimmed, so a line break or a blank at an end cannot survive.
bool Plain(const QString &Key, const QString &Value, QString &Error)
{
    for (QChar c : Value)
        if (c.unicode() < 32) {
            Error = TrackProcessorText(QStringLiteral("ErrFileWrite")) + QStringLiteral("\n\n") + Key + QStringLiteral(": ") +
                    QString(Value).replace(c, QLatin1Char(' '));
            return false;
        }
    return true;
}

// Every plain text of the session and its tracks can be written, in the
// order of the file.
bool PlainTexts(const TTrackProcessorSession &Session, QString &Error)
{
    for (const TSettingsKey<TSession> &key : SessionKeys) {
        if (key.IsPlainText() && !Plain(QLatin1String(key.Name), key.PlainText(Session), Error))
            return false;
        if (qstrcmp(key.Name, "SampleFile") == 0)
            for (int i = 0; i < Session.SampleFiles.size(); ++i)
                if (!Plain(SampleFileKey(i + 1), Session.SampleFiles[i], Error))
                    return false;
    }
    for (const TTrackProcessorTrack &t : Session.Tracks)
        for (const TSettingsKey<TTrack> &key : TrackKeys) {
            if (key.IsPlainText() && !Plain(QLatin1String(key.Name), key.PlainText(t), Error))
                return false;
            if (qstrcmp(key.Name, "Filter") == 0)
                for (size_t f = 0; f < t.Filters.size() && f < size_t(TrackProcessorMaxFilters); ++f)
                    if (!Plain(FilterKey("Filter", int(f + 1)), t.Filters[f].Name, Error)
                        || !Plain(FilterKey("FilterUserProfile", int(f + 1)), t.Filters[f].UserProfile, Error))
                        return false;
        }
    return true;
}

} // namespace

bool SaveTrackProcessorSession(const QString &FileName, const TTrackProcessorSession &Session, QString &Error)
{
    Error.clear();
    if (!PlainTexts(Session, Error))
        return false;
    // Gathered in memory first so that the file is written once, whole.
    TMemIniFile ini(QStringLiteral("~session~"));
    SaveSettingsKeys(ini, SessionSection, Session, SessionKeys);
    for (size_t n = 0; n < Session.Tracks.size(); ++n)
        SaveSettingsKeys(ini, QStringLiteral("Track") + Digits(int(n + 1), 4), Session.Tracks[n], TrackKeys);
    WritePreprocessOptions(ini, PreprocessSection, Session.Preprocess);
    QList<TIniSection> sections;
    QStringList names;
    ini.ReadSections(names);
    for (const QString &name : names) {
        TIniSection section{name, {}};
        QStringList keys;
        ini.ReadSection(name, keys);
        for (const QString &key : keys)
            section.Keys.append({key, ini.ReadString(name, key, QString())});
        sections.append(section);
    }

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
