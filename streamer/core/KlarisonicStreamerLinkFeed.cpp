/*
 * Passes a playing stream on to the link's pipes. Start asks the peer what it wants, QueuePcm
 * fills the ring with decoded audio, and each Tick sends MP3 data and then the PCM blocks that are
 * due. The ring holds up to about six seconds, of which SendPcm keeps about three back and sends
 * the surplus in bursts. Stop throws away whatever still waits, so Flush has to come first if that
 * audio is to be heard.
 */
#include "streamer/core/KlarisonicStreamerLinkFeed.h"

#include "streamer/core/KlarisonicStreamerBase.h"
#include "streamer/core/KlarisonicStreamerLink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int PcmBlockFrames(int Rate)
{
    if (Rate <= 0)
        return 400;
    // 44100 gives 441 frames, rounded down to 440.
    return int(std::lrint(Rate * 0.01)) / 4 * 4;
}

int LiveWriteBytes(int Rate, int Channels)
{
    // 44100 in stereo gives 1764 bytes; in mono, 882 becomes 880.
    return int(std::lrint(Rate * 0.01 * Channels * 2)) / 4 * 4;
}

void TStreamerPcmRing::Setup(int Rate, int Channels)
{
    Channels = std::max(Channels, 1);
    FBlock = PcmBlockFrames(Rate) * Channels;
    const int64_t six = int64_t(std::max(Rate, 0)) * 6 * Channels;
    // The capacity is a whole number of blocks. For 44100 in stereo, six seconds are 529200
    // samples and a block is 880, so 601 blocks or 528880 samples fit. Without a positive rate
    // this is 0, and the next line makes room for one block.
    const int64_t capacity = six / FBlock * FBlock;
    FData.assign(size_t(std::max<int64_t>(capacity, FBlock)), 0);
    // FRead equals FWrite both when the ring is empty and when it is full; FFill tells the two
    // apart.
    FRead = FWrite = FFill = 0;
    FOverrun = 0;
}

void TStreamerPcmRing::Clear()
{
    // The swap gives the memory back. Capacity is then 0, which makes Write do nothing until the
    // next Setup.
    std::vector<int16_t>().swap(FData);
    FRead = FWrite = FFill = 0;
    FBlock = 0;
}

void TStreamerPcmRing::Write(const int16_t *Samples, int Count)
{
    const int capacity = Capacity();
    if (capacity == 0 || Count <= 0)
        return;
    if (Count > capacity) {
        // More than the ring holds: only its newest part can stay.
        FOverrun += FFill + (Count - capacity);
        Samples += Count - capacity;
        Count = capacity;
        FRead = FWrite;
        FFill = 0;
    }
    const int excess = FFill + Count - capacity;
    if (excess > 0) {
        // The loss is rounded up to whole blocks, so the reader goes on at a block boundary: an
        // excess of 100 samples drops 880. No more than FFill can go, and that is enough, since
        // Count fits the ring by now.
        const int drop = std::min(FFill, (excess + FBlock - 1) / FBlock * FBlock);
        FRead = (FRead + drop) % capacity;
        FFill -= drop;
        FOverrun += drop;
    }
    // The copy runs to the end of the ring and continues at its start; the second part is empty
    // when nothing wraps.
    const int first = std::min(Count, capacity - FWrite);
    std::memcpy(FData.data() + FWrite, Samples, size_t(first) * 2);
    std::memcpy(FData.data(), Samples + first, size_t(Count - first) * 2);
    FWrite = (FWrite + Count) % capacity;
    FFill += Count;
}

// The block stays in the ring until DropBlock, so one whose write failed isn't lost.
bool TStreamerPcmRing::PeekBlock(int16_t *Out) const
{
    if (FBlock == 0 || FFill < FBlock)
        return false;
    const int capacity = Capacity();
    const int first = std::min(FBlock, capacity - FRead);
    std::memcpy(Out, FData.data() + FRead, size_t(first) * 2);
    std::memcpy(Out + first, FData.data(), size_t(FBlock - first) * 2);
    return true;
}

void TStreamerPcmRing::DropBlock()
{
    if (FBlock == 0 || FFill < FBlock)
        return;
    FRead = (FRead + FBlock) % Capacity();
    FFill -= FBlock;
}

void TStreamerPcmRing::TakeAll(std::vector<int16_t> &Out)
{
    const int capacity = Capacity();
    for (int i = 0; i < FFill; ++i)
        Out.push_back(FData[size_t((FRead + i) % capacity)]);
    FRead = FWrite;
    FFill = 0;
}

void TStreamerLinkFeed::Start(TKlarisonicStreamer &Source, TKlarisonicStreamerLink &Link)
{
    FActive = true;
    // An answer above 0 means that the peer wants the pipe. MP3 is offered only when the source
    // can deliver it.
    FMp3 = Source.GetMP3Supported() && Link.SendCode(streamerlink::CodeMp3, 0) > 0;
    FPcm = Link.SendCode(streamerlink::CodePcm, 0) > 0;
    FLive = Link.SendCode(streamerlink::CodeLive, 0) > 0;
    FRate = Source.GetFrequency();
    FChannels = Source.GetChannels();
    FBurst = 1;
    if (FPcm) {
        FRing.Setup(FRate, FChannels);
        FBlockBuffer.assign(size_t(FRing.BlockSamples()), 0);
    }
    // The PCM pipe's size is in bytes: 44100 in stereo gives 529200, three seconds of 16-bit
    // audio.
    Link.OpenPipes(FLive ? 16384 : 0, FPcm ? FRate * FChannels * 6 : 0, FMp3 ? 16384 : 0);
    Link.SendCode(streamerlink::CodeFreq, FRate);
    Link.SendCode(streamerlink::CodeChan, FChannels);
    Link.SendCode(streamerlink::CodeBitr, Source.GetBitrate());
}

void TStreamerLinkFeed::Stop(TKlarisonicStreamerLink &Link)
{
    if (!FActive)
        return;
    FActive = false;
    FMp3 = FPcm = FLive = false;
    FRing.Clear();
    FBurst = 1;
    Link.ClosePipes();
}

void TStreamerLinkFeed::QueuePcm(const int16_t *Samples, int Count)
{
    if (FActive && FPcm)
        FRing.Write(Samples, Count);
}

bool TStreamerLinkFeed::Tick(TKlarisonicStreamer &Source, TKlarisonicStreamerLink &Link)
{
    if (!FActive)
        return true;
    return SendMp3(Source, Link) && SendPcm(Source, Link);
}

bool TStreamerLinkFeed::SendMp3(TKlarisonicStreamer &Source, TKlarisonicStreamerLink &Link)
{
    if (!FMp3)
        return true;
    uint8_t frame[4096];
    const int n = Source.ReadRaw(frame, int(sizeof frame));
    // Having no MP3 data this time is no failure; only a failed write is.
    return n <= 0 || Link.WriteMp3(frame, n);
}

bool TStreamerLinkFeed::Flush(TKlarisonicStreamerLink &Link, const std::vector<int16_t> &Ahead)
{
    if (!FActive || !FPcm)
        return false;
    const int block = FRing.BlockSamples();
    while (FRing.PeekBlock(FBlockBuffer.data())) {
        if (!Link.WritePcm(FBlockBuffer.data(), block * 2))
            return false;
        FRing.DropBlock();
    }
    std::vector<int16_t> rest;
    FRing.TakeAll(rest);
    // Ahead is joined to the rest before cutting, so a sample frame split between the two stays
    // whole.
    rest.insert(rest.end(), Ahead.begin(), Ahead.end());
    // Whole sample frames, in pieces the pipe takes while its reader reads.
    const int channels = std::max(FChannels, 1);
    const size_t whole = rest.size() / size_t(channels) * size_t(channels);
    // A piece is 16 blocks, 14080 samples for 44100 in stereo. The lower bound of 1 keeps the loop
    // below moving.
    const size_t piece = size_t(std::max(block, 1)) * 16;
    for (size_t at = 0; at < whole; at += piece) {
        const int n = int(std::min(piece, whole - at));
        if (!Link.WritePcm(rest.data() + at, n * 2))
            return false;
    }
    return true;
}

bool TStreamerLinkFeed::SendPcm(TKlarisonicStreamer &Source, TKlarisonicStreamerLink &Link)
{
    if (!FPcm || FRing.Backlog() == 0)
        return true;
    const uint8_t state = Source.State();
    if (state != ssPlaying && state != ssStopBuffering) {
        // Playing ended (the station went, or it buffers again): what waits
        // here was received and goes out before the link stops.
        Flush(Link);
        return false;
    }
    const int block = FRing.BlockSamples();
    // The threshold is three seconds plus one block, 265480 samples for 44100 in stereo. As it
    // includes a block, PeekBlock finds a full one in the loop below.
    const int64_t c = int64_t(FChannels) * (PcmBlockFrames(FRate) + 3 * int64_t(FRate));
    int64_t h = FRing.Backlog();
    // A 440-frame block per 10 ms tick falls slightly behind 44100 frames a second, so the backlog
    // grows and larger bursts work it off. Between c and c plus 10 blocks FBurst keeps its value,
    // and it returns to 1 only below c, which stops it from flipping at a limit.
    if (h >= c + 50 * block)
        FBurst = 4;
    else if (h >= c + 20 * block)
        FBurst = 3;
    else if (h >= c + 10 * block)
        FBurst = 2;
    else if (h < c)
        FBurst = 1;
    for (int sent = 0; h >= c && sent < FBurst; ++sent) {
        FRing.PeekBlock(FBlockBuffer.data());
        if (!Link.WritePcm(FBlockBuffer.data(), block * 2) || Source.State() != ssPlaying)
            return false;
        FRing.DropBlock();
        // The backlog is read again, so a burst ends early once it falls below the threshold.
        h = FRing.Backlog();
    }
    return true;
}

bool TStreamerLinkFeed::LiveSlice(int Length, int64_t Ms, int &Start, int &Count) const
{
    // n is the write's size in bytes; where the block's end is near, the
    // slice starts n samples before it, which keeps a whole write inside
    // the block for any channel count.
    const int n = LiveWriteBytes(FRate, FChannels);
    Count = n / 2;
    if (n <= 0 || Length < n)
        return false;
    // For 44100 in stereo, 10 ms are 882 samples. With a Length of 8820 the slice starts at 882;
    // at 200 ms the offset of 17640 is too far, and it starts at 8820 - 1764 = 7056.
    const int64_t d = int64_t(FRate) * std::max(FChannels, 1) * std::max<int64_t>(Ms, 0) / 1000;
    const int64_t p = Length >= n + d ? d : Length - n;
    // An even start keeps a stereo slice beginning with the left channel.
    Start = int(p / 2 * 2);
    return true;
}
