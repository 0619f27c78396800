/*
 * Turns an audio file into sector-padded CD audio on demand. Open checks the file, takes its tags
 * and a loader, and adds a resampler when the rate is not 44,100 Hz, so the length is known before
 * a sample is read. Read takes frames straight from the loader, or from the block Refill fills
 * through the resampler, and converts them to 16-bit PCM. Stream positions and sizes count bytes,
 * lengths count frames of 4 bytes. The list at the end owns the tracks and keeps their order.
 */
#include "cdengine/core/CdBurnTrack.h"

#include "cdengine/core/CdBurnUtils.h"
#include "devices/core/WavType.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int CdRate = 44100;
constexpr int InputBlock = 256;
constexpr int MaxPauseMs = 5999 * 1000;

} // namespace

// At 2352 bytes a sector, 2000 ms are 352,800 bytes, exactly 150 sectors, so the value is stored
// unchanged.
TCDBurnAudioTrack::TCDBurnAudioTrack() { SetPause(2000); }

TCDBurnAudioTrack::~TCDBurnAudioTrack() = default;

// Pause and sector size stay, so they carry over to the next file opened on this track.
void TCDBurnAudioTrack::Close()
{
    FLoader.reset();
    FResampler.reset();
    FPrepared = false;
    FOutputCount = FOutputIndex = 0;
    FName.clear();
    FExactFrames = FFrames = 0;
    FPosition = 0;
}

bool TCDBurnAudioTrack::Open(const QString &FileName)
{
    Close();
    Title.clear();
    Artist.clear();
    FLastError = TCDBurnTrackError::None;
    const QFileInfo info(FileName);
    const QString ext = info.suffix().toLower();
    if (!info.isFile()) {
        FLastError = TCDBurnTrackError::NotFound;
        return false;
    }
    if (ext != QLatin1String("wav") && ext != QLatin1String("mp3") && ext != QLatin1String("kls")) {
        FLastError = TCDBurnTrackError::UnsupportedType;
        return false;
    }
    // The ID3v2 tag when it holds anything, else the ID3v1 tag.
    {
        TMP3ID3v1 v1;
        TMP3ID3v2 v2;
        ReadFileTags(nullptr, FileName, v1, v2);
        if (v2.Enabled() && !v2.IsEmpty()) {
            Title = v2.Title();
            Artist = v2.Artist();
        } else if (v1.Enabled()) {
            // ID3v1 fields have a fixed width, so their padding must be trimmed off.
            Title = v1.Title().trimmed();
            Artist = v1.Artist().trimmed();
        }
    }
    TWav wav;
    TWavLoad *loader = nullptr;
    const int opened = OpenAudioFileByExtension(nullptr, FileName, wav, loader);
    // Owned from here on, whatever the outcome was, so the failure paths below free it.
    FLoader.reset(loader);
    if (opened != oaOpened || !FLoader) {
        FLoader.reset();
        FLastError = TCDBurnTrackError::CannotRead;
        return false;
    }
    const int rate = FLoader->Frequency();
    // The rate is a divisor here and in Read, so zero must not get past this point.
    if (rate < 1000 || rate > 768000) {
        FLoader.reset();
        FLastError = TCDBurnTrackError::CannotRead;
        return false;
    }
    if (FLoader->NumSamples() <= 0) {
        FLoader.reset();
        FLastError = TCDBurnTrackError::NoAudio;
        return false;
    }
    FName = info.completeBaseName();
    FExactFrames = FLoader->NumSamples();
    if (rate != CdRate) {
        FResampler = std::make_unique<TWavResample>();
        FResampler->InFrequency = rate;
        FResampler->OutFrequency = CdRate;
        FResampler->Stereo = true;
        // At 48,000 Hz, 480,000 source frames become 441,000.
        FExactFrames = int64_t(std::nearbyint(double(CdRate) / rate * double(FExactFrames)));
    }
    // Rounds the new FExactFrames up into FFrames; until then FFrames is still the 0 left by
    // Close.
    SetSectorSize(FSectorSize);
    FPosition = 0;
    FLoader->SetPosition(0);
    return true;
}

QString TCDBurnAudioTrack::FileName() const { return FLoader ? FLoader->FileName() : QString(); }

int TCDBurnAudioTrack::SetSectorSize(int Bytes)
{
    // At least 4 bytes, one frame, keeps perSector from becoming 0. With 2352 bytes a sector has
    // 588 frames, so 1000 exact frames are rounded up to 1176, two sectors. FPause is not worked
    // out again here.
    FSectorSize = std::max(4, Bytes);
    const int64_t perSector = FSectorSize / 4;
    FFrames = (FExactFrames + perSector - 1) / perSector * perSector;
    return int(FFrames / perSector);
}

int TCDBurnAudioTrack::SectorCount() const { return int(FFrames / (FSectorSize / 4)); }

int TCDBurnAudioTrack::LengthMs() const { return int(std::lrint(double(FFrames) * 1000.0 / CdRate)); }

QString TCDBurnAudioTrack::LengthText() const { return MsToTimeText(LengthMs()); }

int TCDBurnAudioTrack::SetPause(int Ms)
{
    const int ms = std::clamp(Ms, 0, MaxPauseMs);
    // The integer division cuts to whole sectors: 2500 ms are 441,000 bytes or 187.5 sectors, so
    // 187 remain and 2493 ms are stored.
    const int64_t sectors = std::llrint(ms / 1000.0 * CdRate * 4) / FSectorSize;
    FPause = int(std::lrint(double(FSectorSize) * double(sectors) / 176400.0 * 1000.0));
    return FPause;
}

// Rounded, not cut: a pause kept in whole milliseconds (2493 for 187
// sectors) must give back the sectors it was made of, as the cue sheet
// counts them.
int TCDBurnAudioTrack::PauseSectors() const
{
    return int(std::llrint(FPause / 1000.0 * CdRate * 4 / FSectorSize));
}

int64_t TCDBurnAudioTrack::GetSize() { return FLoader ? FFrames * 4 : 0; }

int64_t TCDBurnAudioTrack::Seek(int64_t Offset, int Origin)
{
    if (!FLoader)
        return 0;
    if (Origin == 1)
        return FPosition;
    const int64_t to = Origin == 2 ? GetSize() + Offset : Offset;
    if (to == FPosition)
        return FPosition;
    FPosition = to;
    if (!FResampler) {
        FLoader->SetPosition(to / 4);
    } else {
        // The loader counts frames at the file's own rate: byte 176,400 is CD frame 44,100, which
        // is frame 48,000 of a 48 kHz file.
        FLoader->SetPosition(int64_t(std::nearbyint(double(FLoader->Frequency()) / CdRate * double(to / 4))));
        // Makes the next Read initialise the resampler and set FSkip again. Frames left in the
        // output block belong to the old position and are dropped.
        FPrepared = false;
        FOutputCount = FOutputIndex = 0;
    }
    return FPosition;
}

void TCDBurnAudioTrack::Refill()
{
    FOutputCount = FOutputIndex = 0;
    // Repeats until at least one usable frame is there, since a whole block can be lost to the
    // delay: a skip of 300 with blocks of 235 frames drops 235 first and 65 from the next.
    while (FOutputCount == 0) {
        int got = FLoader->ReadSamples(FInput.data(), InputBlock);
        if (got <= 0) {
            // Silence fed in after the end pushes out the source frames the filter still holds,
            // and keeps Read's loop supplied.
            std::fill(FInput.begin(), FInput.end(), TStereoFrame{0.0f, 0.0f});
            got = InputBlock;
        }
        FOutputCount = FResampler->ResampleStereo(FInput.data(), FOutput.data(), got);
        // The filter's delay: its first frames lie before the source's start.
        const int drop = std::min(FSkip, FOutputCount);
        FSkip -= drop;
        FOutputIndex = drop;
        if (FOutputIndex >= FOutputCount)
            FOutputCount = FOutputIndex = 0;
    }
}

int64_t TCDBurnAudioTrack::Read(void *Buffer, int64_t Count)
{
    if (!FLoader || Count <= 0)
        return 0;
    // Only whole frames are delivered: a Count of 10 gives 2 frames and returns 8.
    const int n = int(Count / 4);
    if (int(FFrameBuffer.size()) < n)
        FFrameBuffer.resize(size_t(n));
    int delivered = 0;
    if (!FResampler) {
        // A negative count from the loader is taken as no frames and becomes silence below.
        delivered = std::max(0, FLoader->ReadSamples(FFrameBuffer.data(), n));
    } else {
        if (!FPrepared) {
            FResampler->Init();
            FInput.resize(InputBlock);
            // Room for one resampled input block, with 2 frames to spare for rounding: at 22,050
            // Hz, 256 frames become 512 and the block holds 514.
            FOutput.resize(size_t(int64_t(InputBlock) * CdRate / FLoader->Frequency() + 2));
            FSkip = FResampler->Lag();
            FOutputCount = FOutputIndex = 0;
            FPrepared = true;
        }
        while (delivered < n) {
            if (FOutputIndex >= FOutputCount)
                Refill();
            const int take = std::min(n - delivered, FOutputCount - FOutputIndex);
            std::copy_n(FOutput.begin() + FOutputIndex, take, FFrameBuffer.begin() + delivered);
            FOutputIndex += take;
            delivered += take;
        }
    }
    auto *bytes = static_cast<uint8_t *>(Buffer);
    const int written = StereoToPcm(FFrameBuffer.data(), delivered, n * 4, bytes, 2, 16);
    // The rest of the request is silence and counts as read. The return value therefore does not
    // show the end of the audio; a reader has to stop at GetSize.
    std::memset(bytes + written, 0, size_t(n * 4 - written));
    FPosition += int64_t(n) * 4;
    return int64_t(n) * 4;
}

TCDBurnAudioTracks::TCDBurnAudioTracks() = default;
TCDBurnAudioTracks::~TCDBurnAudioTracks() = default;

int TCDBurnAudioTracks::AddFile(const QString &FileName)
{
    auto track = std::make_unique<TCDBurnAudioTrack>();
    if (!track->Open(FileName)) {
        // The failed track is freed on return, so its error is copied to the list first.
        FLastError = track->LastError();
        return -1;
    }
    FLastError = TCDBurnTrackError::None;
    return Add(std::move(track));
}

int TCDBurnAudioTracks::Add(std::unique_ptr<TCDBurnAudioTrack> Track)
{
    FTracks.push_back(std::move(Track));
    return Count() - 1;
}

// The track stays owned by the list. The pointer survives Exchange and Move, which move only the
// owning pointers, but not Delete of that track or Clear.
TCDBurnAudioTrack *TCDBurnAudioTracks::Get(int Index) const
{
    return Index >= 0 && Index < Count() ? FTracks[size_t(Index)].get() : nullptr;
}

void TCDBurnAudioTracks::Exchange(int A, int B)
{
    if (A >= 0 && B >= 0 && A < Count() && B < Count())
        std::swap(FTracks[size_t(A)], FTracks[size_t(B)]);
}

void TCDBurnAudioTracks::Move(int From, int To)
{
    if (From < 0 || To < 0 || From >= Count() || To >= Count() || From == To)
        return;
    auto track = std::move(FTracks[size_t(From)]);
    FTracks.erase(FTracks.begin() + From);
    // To is the final index in both directions: moving 0 to 2 in A B C D leaves B C D after the
    // erase, and inserting at 2 gives B C A D.
    FTracks.insert(FTracks.begin() + To, std::move(track));
}

void TCDBurnAudioTracks::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FTracks.erase(FTracks.begin() + Index);
}

void TCDBurnAudioTracks::Clear() { FTracks.clear(); }
