/*
 * Builds track and session records from the options, moves track ranges onto a time grid and works
 * out where each track is written. For the target names, TrackTargetFileNames turns the session's
 * format number into a file type, and TrackTargetFileName then tries the track's template through
 * MakeTrackFileName before it falls back to the source's name or to prefix and number. The format
 * list is put together anew on each request from fixed entries and the plug-in manager, so a
 * format number is only meaningful against the plug-ins enabled at that moment.
 */
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorText.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include "editor/core/EditorTrackList.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

// Both tag objects are created at once because the assignment operator and the naming code use
// them without a null check.
TTrackProcessorTrack::TTrackProcessorTrack() : ID3v1(std::make_unique<TMP3ID3v1>()), ID3v2(std::make_unique<TMP3ID3v2>())
{
}

// Defined here, where the tag classes are complete; the header only declares them, and unique_ptr
// needs the full type to delete them.
TTrackProcessorTrack::~TTrackProcessorTrack() = default;

// Runs the default constructor first, so the tag objects exist before the assignment fills them.
TTrackProcessorTrack::TTrackProcessorTrack(const TTrackProcessorTrack &Other) : TTrackProcessorTrack()
{
    *this = Other;
}

// Written by hand because the unique_ptr members cannot be copied. Tag contents go into this
// record's own objects, so two records never share one. A field added to the struct must be added
// here too, or copies silently lose it; this also covers moves, since the declared copy operations
// leave the struct without move operations.
TTrackProcessorTrack &TTrackProcessorTrack::operator=(const TTrackProcessorTrack &Other)
{
    if (this == &Other)
        return *this;
    FileName = Other.FileName;
    FileNameOut = Other.FileNameOut;
    Start = Other.Start;
    Stop = Other.Stop;
    StartVolume = Other.StartVolume;
    FinalVolume = Other.FinalVolume;
    UseFilters = Other.UseFilters;
    StartScale = Other.StartScale;
    FinalScale = Other.FinalScale;
    MeanScale = Other.MeanScale;
    MaintainStereoRatio = Other.MaintainStereoRatio;
    HumanScale = Other.HumanScale;
    Filters = Other.Filters;
    ID3v1->Assign(Other.ID3v1.get());
    ID3v2->Assign(Other.ID3v2.get());
    return *this;
}

TTrackProcessorTrack NewTrackProcessorTrack(const TTrackProcessorOptions &Options)
{
    TTrackProcessorTrack track;
    track.StartVolume = Options.StartVolume;
    track.FinalVolume = Options.FinalVolume;
    track.UseFilters = Options.UseFilters;
    track.StartScale = Options.StartScale;
    track.FinalScale = Options.FinalScale;
    track.MeanScale = Options.MeanScale;
    track.MaintainStereoRatio = Options.MaintainStereoRatio;
    track.HumanScale = Options.HumanScale;
    // The count is limited before it is used as an index into the option arrays; a negative
    // NumFilter gives an empty chain.
    const int count = std::clamp(Options.NumFilter, 0, TrackProcessorMaxFilters);
    // A repeat count below 1 is raised to 1, so a listed filter has at least one pass.
    for (int i = 0; i < count; ++i)
        track.Filters.push_back({Options.Filters[size_t(i)], Options.FilterUserProfiles[size_t(i)],
                                 std::max(1, Options.FilterNumTimes[size_t(i)])});
    return track;
}

TTrackProcessorTrackPtr InitTrack(const TTrackProcessorTrack *Source, const TTrackProcessorOptions &Options)
{
    if (!Source)
        return std::make_unique<TTrackProcessorTrack>(NewTrackProcessorTrack(Options));
    // Unlike the copy constructor this leaves out the file-name template and both tags, which stay
    // as in a fresh record. A new processing field has to be added here as well as in operator=.
    auto track = std::make_unique<TTrackProcessorTrack>();
    track->FileName = Source->FileName;
    track->Start = Source->Start;
    track->Stop = Source->Stop;
    track->UseFilters = Source->UseFilters;
    track->StartVolume = Source->StartVolume;
    track->FinalVolume = Source->FinalVolume;
    track->StartScale = Source->StartScale;
    track->FinalScale = Source->FinalScale;
    track->MeanScale = Source->MeanScale;
    track->MaintainStereoRatio = Source->MaintainStereoRatio;
    track->HumanScale = Source->HumanScale;
    track->Filters = Source->Filters;
    return track;
}

int32_t SnapStopToTimeGrid(int32_t Stop, int Rate, int Grid, int32_t Last)
{
    // Tested before snapping, as the recording's end need not lie on the grid. A stop behind Last
    // is pulled back to it; a negative Last switches the test off.
    if (Last >= 0 && Stop >= Last)
        return Last;
    // Stop is inclusive, so Stop + 1, the next track's possible start, is what gets snapped. With
    // grid points 100 frames apart, 249 gives 250, then 200, then 199; a stop of 199 stays 199.
    return SnapToTimeGrid(Stop + 1, Rate, Grid) - 1;
}

bool TracksOnTimeGrid(const std::vector<TTrackProcessorTrackPtr> &Tracks, int Rate, int Grid, int32_t Last)
{
    // Uses the same two snapping functions as SnapTracksToTimeGrid, so the test and the correction
    // must change together. Null entries count as lying on the grid, and an empty list gives true.
    return std::all_of(Tracks.begin(), Tracks.end(), [&](const TTrackProcessorTrackPtr &T) {
        return !T || (T->Start == SnapToTimeGrid(T->Start, Rate, Grid)
                      && T->Stop == SnapStopToTimeGrid(T->Stop, Rate, Grid, Last));
    });
}

void SnapTracksToTimeGrid(std::vector<TTrackProcessorTrackPtr> &Tracks, int Rate, int Grid, int32_t Last)
{
    for (TTrackProcessorTrackPtr &t : Tracks)
        if (t) {
            t->Start = SnapToTimeGrid(t->Start, Rate, Grid);
            t->Stop = SnapStopToTimeGrid(t->Stop, Rate, Grid, Last);
        }
}

bool TTrackProcessorSession::UseOutputFileNames() const
{
    // One track with a template is enough to give true; MakeTrackFileName still returns an empty
    // name for the tracks that have none.
    for (const auto &track : Tracks)
        if (!track.FileNameOut.trimmed().isEmpty())
            return true;
    return false;
}

void InitTrackProcessorSession(TTrackProcessorSession &Session, const TTrackProcessorOptions &Options)
{
    // Resets the whole record first, so tracks, source files, target folder and the Modified mark
    // of an earlier session are gone. Fields not set below keep the defaults of the struct.
    Session = TTrackProcessorSession();
    Session.KCDDriveIndex = Options.KCDDriveIndex;
    Session.KCDBurn = Options.KCDBurn;
    Session.KCDDiskAtOnce = Options.KCDDiskAtOnce;
    Session.KCDNoPause = Options.KCDNoPause;
    Session.KCDSimulation = Options.KCDSimulation;
    Session.KCDAutoStart = Options.KCDAutoStart;
    Session.KCDSpeed = Options.KCDSpeed;
    Session.Resample = Options.Resample;
    Session.ResampleFrequency = Options.ResampleFrequency;
    Session.ResampleBits = Options.ResampleBits;
    Session.ResampleStereo = Options.ResampleStereo;
    Session.TrackFormat = Options.FileFormat;
    Session.TrackStartNr = Options.TrackStartNr;
    Session.TrackPrefix = Options.TrackPrefix;
    Session.SongInfoSyncID3v1v2 = Options.SongInfoSyncID3v1v2;
    Session.SongInfoTrackEnum = Options.SongInfoTrackEnum;
    Session.UseSameSettingsForAllTracks = Options.UseSameSettingsForAllTracks;
    Session.UseOutputFormat = Options.UseOutputFormat;
    Session.TrackFileMode = Options.TrackFileMode;
}

namespace {

// The ID3v2 field when that tag is on and the field set, else the ID3v1 one.
QString TagField(const TTrackProcessorTrack &Track, QString (TMP3ID3v2::*V2)() const,
                 QString (TMP3ID3v1::*V1)() const)
{
    // Decided field by field, so one file name may take its artist from ID3v2 and its year from
    // ID3v1.
    if (Track.ID3v2->Enabled()) {
        const QString v = (Track.ID3v2.get()->*V2)();
        if (!v.isEmpty())
            return v;
    }
    if (Track.ID3v1->Enabled())
        return (Track.ID3v1.get()->*V1)();
    return {};
}

QString Number4(int Value)
{
    // Pads but never cuts: 7 gives "0007", 12345 stays "12345".
    return QStringLiteral("%1").arg(Value, 4, 10, QLatin1Char('0'));
}

} // namespace

QString MakeTrackFileName(const TTrackProcessorSession &Session, int Index, QChar ReplaceChar)
{
    // The index is checked before it is used; an empty result tells TrackTargetFileName to form
    // the name another way.
    if (Index < 0 || Index >= int(Session.Tracks.size()) || !Session.UseOutputFileNames())
        return {};
    const TTrackProcessorTrack &track = Session.Tracks[size_t(Index)];
    QString name = track.FileNameOut.trimmed();
    if (name.isEmpty())
        return {};
    QString genre;
    // TagField does not fit here, because the ID3v1 genre has to be turned into a name first.
    if (track.ID3v2->Enabled() && !track.ID3v2->Genre().isEmpty())
        genre = track.ID3v2->Genre();
    else if (track.ID3v1->Enabled())
        genre = TMP3ID3Genre::GetGenreName(track.ID3v1->Genre());
    QString number;
    // Enumeration ignores the tags and counts from 1, whatever TrackStartNr says.
    if (Session.SongInfoTrackEnum)
        number = Number4(Index + 1);
    else if (track.ID3v2->Enabled() && !track.ID3v2->Track().isEmpty()) {
        bool ok = false;
        const int n = track.ID3v2->Track().toInt(&ok);
        // Only a plain number is padded: "7" becomes "0007", while "7/12" is kept as text and
        // loses its slash in the cleaning below.
        number = ok ? Number4(n) : track.ID3v2->Track();
    } else if (track.ID3v1->Enabled() && track.ID3v1->Track() != 0)
        number = Number4(track.ID3v1->Track());
    // The codes have different letters and are filled in during one pass, so their order here has
    // no effect.
    name = ExpandNameTemplate(name, {{QLatin1Char('C'), TagField(track, &TMP3ID3v2::Album, &TMP3ID3v1::Album)},
                                     {QLatin1Char('A'), TagField(track, &TMP3ID3v2::Artist, &TMP3ID3v1::Artist)},
                                     {QLatin1Char('Y'), TagField(track, &TMP3ID3v2::Year, &TMP3ID3v1::Year)},
                                     {QLatin1Char('G'), genre},
                                     {QLatin1Char('T'), TagField(track, &TMP3ID3v2::Title, &TMP3ID3v1::Title)},
                                     {QLatin1Char('N'), number},
                                     {QLatin1Char('P'), Session.TrackPrefix.trimmed()}});
    // Cleaning comes after the expansion so that it covers tag text too: with the default
    // ReplaceChar "AC/DC" becomes "ACDC". A slash in the template itself goes the same way, so a
    // template cannot name subfolders.
    return CleanFileName(name, ReplaceChar);
}

std::vector<TTrackProcessorOutputEntry> TrackProcessorOutputFormats()
{
    // The position in this list is the number held in TTrackFormat, so an entry put in between
    // would change the meaning of the numbers behind it.
    std::vector<TTrackProcessorOutputEntry> list = {
        {QStringLiteral("WAV PCM RIFF"), 0, TWavFileType::Riff, TWavFileFormat::PCM},
        {QStringLiteral("MP3 Encoder intern"), 2, TWavFileType::MP3, TWavFileFormat::MP3},
        {QStringLiteral("MP3 Encoder extern"), 1, TWavFileType::MP3Extern, TWavFileFormat::MP3},
        {QStringLiteral("KLS Audio Compressor"), 2, TWavFileType::Kls, TWavFileFormat::UAC},
        {QStringLiteral("KLS ADPCM"), 2, TWavFileType::Kls, TWavFileFormat::ADPCM},
        {QStringLiteral("KLS PCM"), 2, TWavFileType::Kls, TWavFileFormat::PCM},
    };
    // A plug-in without an encoder could only fail at the first save.
    const TKlsPluginManager *plugins = GetPluginManager();
    // Without a plug-in manager only the fixed entries remain. A plug-in passed over takes up no
    // number: the first accepted one gets 6, and disabling it moves the later ones down by one.
    for (int i = 0; plugins && i < plugins->GetCount(); ++i) {
        const TKlsPluginManagerInfo *info = plugins->GetInfo(i);
        if (!info->Enabled() || info->Encoder.trimmed().isEmpty())
            continue;
        list.push_back({info->FileExtension.toUpper() + QLatin1Char(' ') + info->Description,
                        info->FlagSongInfo ? 2 : 1, info->FileType, TWavFileFormat::PCM});
    }
    return list;
}

bool TrackProcessorOutputFormat(TTrackFormat Format, TWavFileType &FileType, TWavFileFormat &FileFormat)
{
    // On false both output arguments keep their values, so a caller needs its own fallback.
    const int index = int(Format);
    if (index < 0)
        return false;
    const std::vector<TTrackProcessorOutputEntry> list = TrackProcessorOutputFormats();
    if (index >= int(list.size()))
        return false;
    FileType = list[size_t(index)].FileType;
    FileFormat = list[size_t(index)].FileFormat;
    return true;
}

QString TrackProcessorExtension(TWavFileType FileType)
{
    switch (FileType) {
    case TWavFileType::Kls:
        return QStringLiteral(".kls");
    case TWavFileType::MP3:
    case TWavFileType::MP3Extern:
        return QStringLiteral(".mp3");
    default:
        break;
    }
    if (IsPluginFileType(FileType)) {
        const TKlsPluginManager *plugins = GetPluginManager();
        // A plug-in without a record or without an extension ends at ".wav" below, as does the
        // RIFF type.
        if (const TKlsPluginManagerInfo *info = plugins->GetInfo(plugins->IndexOfFileType(FileType));
            info && !info->FileExtension.isEmpty())
            return QLatin1Char('.') + info->FileExtension;
    }
    return QStringLiteral(".wav");
}

QString TrackTargetFileName(const TTrackProcessorSession &Session, int Index, TWavFileType FileType)
{
    if (Index < 0 || Index >= int(Session.Tracks.size()))
        return {};
    QString folder = Session.TargetDir.trimmed();
    // An empty folder stays empty: a slash added to it would turn a relative name into one at the
    // root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString ext = TrackProcessorExtension(FileType);
    const QString templ = MakeTrackFileName(Session, Index, Session.NameReplaceChar);
    // A template name is taken before the file mode is looked at.
    if (!templ.isEmpty())
        return folder + templ + ext;
    const TTrackProcessorTrack &track = Session.Tracks[size_t(Index)];
    if (Session.FilesMode && Session.TrackFileMode != TTrackFileMode::NewTracks) {
        QString name = track.FileName;
        // Only the last suffix is exchanged: "d/a.b.wav" with ".mp3" gives "d/a.b.mp3". Without
        // UseOutputFormat the source's own extension stays, whatever FileType is.
        if (Session.UseOutputFormat) {
            const QFileInfo info(name);
            name = info.path() + QLatin1Char('/') + info.completeBaseName() + ext;
        }
        // Keeps just the last part of the path, so the source's folders are not repeated under the
        // target folder.
        if (Session.TrackFileMode == TTrackFileMode::CopyNames)
            name = folder + QFileInfo(name).fileName();
        return name;
    }
    // Only leading blanks are removed, as a trailing one may separate prefix and number: " track "
    // gives "track 0001" for the first track when TrackStartNr is 1.
    QString prefix = Session.TrackPrefix;
    while (!prefix.isEmpty() && prefix.front().isSpace())
        prefix.remove(0, 1);
    // Index is 0-based: with TrackStartNr 10, index 2 gives "0012".
    return folder + prefix + Number4(Index + Session.TrackStartNr) + ext;
}

QStringList TrackTargetFileNames(const TTrackProcessorSession &Session)
{
    TWavFileType fileType = TWavFileType::Riff;
    TWavFileFormat fileFormat = TWavFileFormat::PCM;
    // An unknown number, such as one of a plug-in no longer enabled, falls back to WavPcm, so
    // names are still formed.
    if (!TrackProcessorOutputFormat(Session.TrackFormat, fileType, fileFormat))
        TrackProcessorOutputFormat(TTrackFormat::WavPcm, fileType, fileFormat);
    QStringList names;
    // One name per track in track order, so a position in the result is also the track's index.
    for (int i = 0; i < int(Session.Tracks.size()); ++i)
        names << TrackTargetFileName(Session, i, fileType);
    return names;
}
