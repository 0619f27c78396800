#pragma once
// The burn's track list. Each track opens one audio file through the
// suite's loaders (".wav", ".mp3", ".kls") and presents it as CD audio:
// 44,100 Hz, 16 bits, stereo, little-endian, padded with silence to whole
// sectors. Whatever the file holds is converted: other rates are
// resampled, mono is doubled, other depths are rounded to 16 bits. A file
// no loader reads is refused, and LastError says why.
//
// A track also carries the pause before it on the disc (whole sectors),
// and the title and artist of the file's tags.

#include "cdengine/core/CdBurnStream.h"

#include <QString>

#include <memory>
#include <vector>

class TWavLoad;
class TWavResample;
struct TStereoFrame;

enum class TCDBurnTrackError { None, NotFound, UnsupportedType, CannotRead, NoAudio };

class TCDBurnAudioTrack : public TCDBurnStream {
public:
    TCDBurnAudioTrack();
    ~TCDBurnAudioTrack() override;

    // Opens (or replaces) the file; false leaves the track closed.
    bool Open(const QString &FileName);
    TCDBurnTrackError LastError() const { return FLastError; }
    // The loader's full file name; empty while closed.
    QString FileName() const;
    // File name without folder and extension.
    const QString &Name() const { return FName; }
    QString Title;
    QString Artist;

    // Stores the sector size and rounds the length up to whole sectors of
    // it; returns the sectors.
    int SetSectorSize(int Bytes);
    int SectorSize() const { return FSectorSize; }
    int SectorCount() const;
    int64_t Frames() const { return FFrames; }
    int64_t ExactFrames() const { return FExactFrames; }
    int LengthMs() const;
    QString LengthText() const;
    // Whole sectors, rounding down; returns the pause stored (0..5999 s).
    int SetPause(int Ms);
    int Pause() const { return FPause; }
    // The sectors of the pause, the nearest whole number.
    int PauseSectors() const;

    int64_t GetSize() override;
    // A seek to the position the stream stands at changes nothing (the
    // resampler keeps its history); any other moves the loader.
    int64_t Seek(int64_t Offset, int Origin) override;
    // Delivers Count div 4 frames, silence behind the audio.
    int64_t Read(void *Buffer, int64_t Count) override;

private:
    void Close();
    // Fills the output block from the resampler; silence once the loader
    // has no more.
    void Refill();

    std::unique_ptr<TWavLoad> FLoader;
    std::unique_ptr<TWavResample> FResampler;
    bool FPrepared = false;
    int FSkip = 0; // resampler delay still to drop
    std::vector<TStereoFrame> FInput;
    std::vector<TStereoFrame> FOutput;
    int FOutputCount = 0;
    int FOutputIndex = 0;
    std::vector<TStereoFrame> FFrameBuffer;
    QString FName;
    int64_t FExactFrames = 0;
    int64_t FFrames = 0;
    int FPause = 0;
    int64_t FPosition = 0;
    int FSectorSize = 2352;
    TCDBurnTrackError FLastError = TCDBurnTrackError::None;
};

// The tracks of a burn, in disc order; the list owns them.
class TCDBurnAudioTracks {
public:
    TCDBurnAudioTracks();
    ~TCDBurnAudioTracks();

    // Opens the file as a new last track; its index, or -1 (LastError says
    // why) without adding anything.
    int AddFile(const QString &FileName);
    TCDBurnTrackError LastError() const { return FLastError; }
    int Add(std::unique_ptr<TCDBurnAudioTrack> Track);
    int Count() const { return int(FTracks.size()); }
    TCDBurnAudioTrack *Get(int Index) const;
    // Exchanges the tracks at two places.
    void Exchange(int A, int B);
    // Moves a track from one place to another, the others closing up.
    void Move(int From, int To);
    void Delete(int Index);
    void Clear();

private:
    std::vector<std::unique_ptr<TCDBurnAudioTrack>> FTracks;
    TCDBurnTrackError FLastError = TCDBurnTrackError::None;
};
