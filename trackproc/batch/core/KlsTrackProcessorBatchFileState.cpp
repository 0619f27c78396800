/*
 * Keeps a batch file's format and its list of tracks in step with the file. Open fills in the
 * format from the loader, while the track methods grow, shrink and renumber the list. The state
 * owns the tracks, and TrackData lends out pointers to their data for a run.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchFileState.h"

#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFileInfo>

#include <algorithm>

int TTrackProcessorBatchFileState::Open(QObject *Owner, TWavLoad *&Loader)
{
    // Reset first, so a failed attempt leaves no format from an earlier file.
    LoadOk = false;
    SampleRate = 44100;
    FrameCount = 0;
    Loader = nullptr;
    if (FileName.isEmpty())
        return oaNotFound;
    TWav wav;
    const int result = OpenAudioFileByExtension(Owner, FileName, wav, Loader);
    // A result of "opened" without a loader is turned into oaCannotRead, so callers can rely on a
    // loader whenever they get oaOpened.
    if (result != oaOpened || !Loader) {
        delete Loader;
        Loader = nullptr;
        return result == oaOpened ? oaCannotRead : result;
    }
    LoadOk = true;
    FrameCount = int32_t(std::min<int64_t>(Loader->NumSamples(), INT32_MAX));
    SampleRate = Loader->Frequency();
    Bits = Loader->BitsPerSample();
    Channels = Loader->Stereo() ? 2 : 1;
    return result;
}

TTrackProcessorBatchSongInfo *TTrackProcessorBatchFileState::Track(int Index) const
{
    return Index >= 0 && Index < NumTracks() ? Tracks[size_t(Index)].get() : nullptr;
}

void TTrackProcessorBatchFileState::SetNumTracks(int N, int ElementNumber, int FirstTrack)
{
    N = std::max(0, N);
    if (N < NumTracks())
        Tracks.resize(size_t(N));
    // Only the last suffix goes: "a.b.wav" gives "a.b".
    const QString source = QFileInfo(FileName).completeBaseName();
    while (NumTracks() < N) {
        auto track = std::make_unique<TTrackProcessorBatchSongInfo>();
        track->SetElementNumber(ElementNumber);
        track->SetSourceName(source);
        // The track is not in the list yet, so NumTracks() is its index: with FirstTrack 5 and two
        // tracks present it gets number 7.
        track->SetTrackNumber(FirstTrack + NumTracks());
        track->SetTrackFileNameReplaceChar(NameReplaceChar);
        Tracks.push_back(std::move(track));
    }
}

void TTrackProcessorBatchFileState::DeleteTrack(int Index)
{
    if (Index >= 0 && Index < NumTracks())
        Tracks.erase(Tracks.begin() + Index);
}

void TTrackProcessorBatchFileState::RenumberTracks(int First)
{
    for (int i = 0; i < NumTracks(); ++i)
        Tracks[size_t(i)]->SetTrackNumber(First + i);
}

void TTrackProcessorBatchFileState::SetNameReplaceChar(QChar Char)
{
    // Stored as well as passed on, so tracks added later by SetNumTracks get it too.
    NameReplaceChar = Char;
    for (const auto &t : Tracks)
        t->SetTrackFileNameReplaceChar(Char);
}

std::vector<const TTrackProcessorTrackData *> TTrackProcessorBatchFileState::TrackData() const
{
    std::vector<const TTrackProcessorTrackData *> data;
    data.reserve(Tracks.size());
    for (const auto &t : Tracks)
        data.push_back(&t->TrackData());
    return data;
}
