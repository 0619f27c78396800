#pragma once
// The track processor's session as data, without any window: one record per
// track (its range or source file, volume options, filter chain and tags)
// and the session record around them (sources, output and CD-burn options,
// pre-processing). The window edits these records; the run, the session
// files and the session list read them.

#include "editor/core/PreProcessSteps.h"
#include "foundation/core/config/WavFileKind.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TMP3ID3v1;
class TMP3ID3v2;

struct TTrackProcessorFilterEntry {
    // A built-in filter id ("fiClickPop") or a plug-in's listed name; empty
    // for a gap in the chain, which runs nothing.
    QString Name;
    // Empty: the filter's current settings.
    QString UserProfile;
    int NumTimes = 1;
    bool operator==(const TTrackProcessorFilterEntry &) const = default;
};

struct TTrackProcessorTrack {
    TTrackProcessorTrack();
    ~TTrackProcessorTrack();
    TTrackProcessorTrack(const TTrackProcessorTrack &Other);
    TTrackProcessorTrack &operator=(const TTrackProcessorTrack &Other);

    // Files mode: the track's source file; empty for a cut of the recording.
    QString FileName;
    // The file-name template.
    QString FileNameOut;
    int32_t Start = 0;
    int32_t Stop = 0; // inclusive
    int32_t StartVolume = 80;
    int32_t FinalVolume = 95;
    bool UseFilters = true;
    bool StartScale = false;
    bool FinalScale = false;
    bool MeanScale = false;
    bool MaintainStereoRatio = true;
    bool HumanScale = false;
    std::vector<TTrackProcessorFilterEntry> Filters;
    // Owned by the record, never null.
    std::unique_ptr<TMP3ID3v1> ID3v1;
    std::unique_ptr<TMP3ID3v2> ID3v2;
};

// A new track with the processing defaults of Options (volume, filters).
TTrackProcessorTrack NewTrackProcessorTrack(const TTrackProcessorOptions &Options);

// The window's list holds its tracks by pointer, so a mark's record stays put
// while the list is edited.
using TTrackProcessorTrackPtr = std::unique_ptr<TTrackProcessorTrack>;

// A new track: a copy of Source's file, range, volume settings and chain, or
// without Source the defaults of Options (the first NumFilter chain entries).
TTrackProcessorTrackPtr InitTrack(const TTrackProcessorTrack *Source, const TTrackProcessorOptions &Options);

// Stop moved to one frame before the grid point at or below Stop + 1; a stop
// at or behind Last (the recording's last frame) becomes Last: the end of a
// recording is no grid point, and its music is kept.
int32_t SnapStopToTimeGrid(int32_t Stop, int Rate, int Grid, int32_t Last);
// Every start and every stop + 1 lies on the grid, or the stop is Last.
bool TracksOnTimeGrid(const std::vector<TTrackProcessorTrackPtr> &Tracks, int Rate, int Grid, int32_t Last);
// Starts snapped down, stops by SnapStopToTimeGrid.
void SnapTracksToTimeGrid(std::vector<TTrackProcessorTrackPtr> &Tracks, int Rate, int Grid, int32_t Last);

struct TTrackProcessorSession {
    QString SessionFileName;
    // The recordings joined into one, in order (files mode: unused).
    QStringList SampleFiles;
    QString TargetDir;
    QString KCDFile;
    int KCDDriveIndex = 0;
    bool KCDBurn = false;
    bool KCDDiskAtOnce = false;
    bool KCDNoPause = false;
    bool KCDSimulation = false;
    bool KCDAutoStart = true;
    int KCDSpeed = -1;
    bool FilesMode = false;
    bool Resample = false;
    int ResampleFrequency = 44100;
    int ResampleBits = 16;
    bool ResampleStereo = true;
    TTrackFormat TrackFormat = TTrackFormat::WavPcm;
    int TrackStartNr = 1;
    QString TrackPrefix = QStringLiteral("track");
    bool SongInfoSyncID3v1v2 = false;
    bool SongInfoTrackEnum = true;
    bool UseSameSettingsForAllTracks = true;
    bool UseOutputFormat = false;
    TTrackFileMode TrackFileMode = TTrackFileMode::NewTracks;
    TWavEditorPreProcessSettings Preprocess;
    // What stands for characters a file name cannot hold in names made from
    // templates (below 32: they are removed); the lookup window's choice once
    // it gave one. Not stored in session files.
    QChar NameReplaceChar = QChar(1);
    std::vector<TTrackProcessorTrack> Tracks;
    // Unsaved changes (the session list will not drop them).
    bool Modified = false;

    // Some track's trimmed template is not empty.
    bool UseOutputFileNames() const;
};

// The session defaults of the options record (no tracks).
void InitTrackProcessorSession(TTrackProcessorSession &Session, const TTrackProcessorOptions &Options);

// The output file name of track Index (0-based) from its template: %C album,
// %A artist, %Y year, %G genre, %T title, %N number (4 digits), %P prefix,
// replaced in this order without regard to case, then cleaned with
// ReplaceChar (below 32: the characters are removed). Empty without a
// template or when the session uses none.
QString MakeTrackFileName(const TTrackProcessorSession &Session, int Index, QChar ReplaceChar = QChar(1));

// Where track Index is written: files mode with output mode Backup or
// Overwrite the source itself, CopyNames the source's name in the target
// folder; otherwise the target folder + the template's name or prefix +
// number, with the extension of FileType (see TrackProcessorOutputFormat).
QString TrackTargetFileName(const TTrackProcessorSession &Session, int Index, TWavFileType FileType);

// One output format as the format box offers it.
struct TTrackProcessorOutputEntry {
    QString Name;
    // 0 no tags, 1 ID3v1 only, 2 both: above 0 the song-info page applies.
    int TagLevel = 0;
    TWavFileType FileType = TWavFileType::Riff;
    TWavFileFormat FileFormat = TWavFileFormat::PCM;
};
// The output formats in the format box's order: 0 RIFF PCM, 1 MP3 encoder
// library, 2 outside MP3 encoder, 3..5 the own container (compressed, ADPCM,
// PCM), then from 6 on every enabled codec plug-in that encodes.
std::vector<TTrackProcessorOutputEntry> TrackProcessorOutputFormats();
// The save driver's file type and format of the output format; false for
// one beyond the list.
bool TrackProcessorOutputFormat(TTrackFormat Format, TWavFileType &FileType, TWavFileFormat &FileFormat);

// The target file of every track of the session, in the session's output
// format (the first format where the session's is unknown).
QStringList TrackTargetFileNames(const TTrackProcessorSession &Session);
// ".wav", ".mp3", ".kls" or a codec plug-in's own.
QString TrackProcessorExtension(TWavFileType FileType);
