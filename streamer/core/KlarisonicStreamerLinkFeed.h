#pragma once
// What the streamer sends over the link while it plays: the PCM ring that
// holds decoded audio until it is three seconds old, the paced sending of
// whole PCM blocks in bursts, raw MP3 frames, and the LIVE view. Every count
// here is in 16-bit samples unless its name says bytes.

#include <cstdint>
#include <vector>

class TKlarisonicStreamer;
class TKlarisonicStreamerLink;

// Frames of one PCM block: 10 ms rounded, then down to a multiple of 4;
// 400 without a positive rate.
int PcmBlockFrames(int Rate);
// Bytes of one LIVE write: 10 ms of 16-bit audio rounded, then down to a
// multiple of 4.
int LiveWriteBytes(int Rate, int Channels);

// A ring of whole PCM blocks. A writer that overtakes the reader drops the
// oldest whole blocks and counts their samples: the reader never gets
// overwritten audio as good.
class TStreamerPcmRing {
public:
    void Setup(int Rate, int Channels);
    void Clear();
    bool Active() const { return !FData.empty(); }
    void Write(const int16_t *Samples, int Count);
    // Samples waiting.
    int Backlog() const { return FFill; }
    int Capacity() const { return int(FData.size()); }
    int BlockSamples() const { return FBlock; }
    // Copies the oldest block into Out (BlockSamples long); false when less is waiting.
    bool PeekBlock(int16_t *Out) const;
    void DropBlock();
    // Takes everything waiting (less than a block once the blocks are taken).
    void TakeAll(std::vector<int16_t> &Out);
    // Samples lost because the reader fell behind.
    int64_t Overrun() const { return FOverrun; }

private:
    std::vector<int16_t> FData;
    int FRead = 0;
    int FWrite = 0;
    int FFill = 0;
    int FBlock = 0;
    int64_t FOverrun = 0;
};

// The sending side of an active link, ticked by the player every 10 ms.
class TStreamerLinkFeed {
public:
    // Asks the peer which pipes it wants, opens them, announces the format.
    void Start(TKlarisonicStreamer &Source, TKlarisonicStreamerLink &Link);
    void Stop(TKlarisonicStreamerLink &Link);
    bool Active() const { return FActive; }
    bool WantsMp3() const { return FMp3; }
    bool WantsPcm() const { return FPcm; }
    bool WantsLive() const { return FLive; }

    // Decoded audio, as the source delivers it.
    void QueuePcm(const int16_t *Samples, int Count);
    // One tick's MP3 and PCM sending; false when a write failed or the
    // stream no longer plays (the link must stop then; what was waiting has
    // been sent first).
    bool Tick(TKlarisonicStreamer &Source, TKlarisonicStreamerLink &Link);
    // Sends at once everything the ring holds, whole blocks and the rest,
    // then Ahead (audio not yet due); false when a write failed.
    bool Flush(TKlarisonicStreamerLink &Link, const std::vector<int16_t> &Ahead = {});
    // The LIVE bytes from the last completed block of Length samples, Ms
    // after it was completed: the start sample and count in Start/Count
    // (samples), false when the block is too short.
    bool LiveSlice(int Length, int64_t Ms, int &Start, int &Count) const;

    int BurstCount() const { return FBurst; }
    const TStreamerPcmRing &Ring() const { return FRing; }

private:
    bool SendMp3(TKlarisonicStreamer &Source, TKlarisonicStreamerLink &Link);
    bool SendPcm(TKlarisonicStreamer &Source, TKlarisonicStreamerLink &Link);

    bool FActive = false;
    bool FMp3 = false, FPcm = false, FLive = false;
    int FRate = 44100, FChannels = 2;
    int FBurst = 1;
    TStreamerPcmRing FRing;
    std::vector<int16_t> FBlockBuffer;
};
