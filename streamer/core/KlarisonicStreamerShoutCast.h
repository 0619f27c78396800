#pragma once
// The stream source for SHOUTcast and Icecast servers: MP3 over HTTP with
// optional in-band titles. Frames are queued as they arrive, playback is held
// back until ten seconds are buffered, then decoded frames are released at
// real-time speed against the process clock, one frame per read. Raw frames
// can be read beside the decoded audio for the link to the main program.
// A server faster than playback is held back once the decode FIFO is full:
// no frame is dropped, the server waits until a slot is free.

#include "streamer/core/KlarisonicStreamerBase.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class THttpShoutCastClient;
class TKlarisonicStreamerShoutCastFifo;
class TMp3DecLibrary;

class TKlarisonicStreamerShoutCast : public TKlarisonicStreamer {
public:
    static constexpr int DecodeSlots = 1024;
    static constexpr int RawSlots = 256;
    // Slots of the last piece of the body that did not fit the full FIFO,
    // kept until there is room; more than this (a piece of tiny frames) is
    // dropped, counted.
    static constexpr int PendingSlots = 4096;
    enum TSlotTag : uint8_t { tagFrame = 0, tagMeta = 1 };

    // Decoder: the MP3 decoder library; loaded by its name when not given.
    // A null library leaves every stream silent (no frame is recognised).
    explicit TKlarisonicStreamerShoutCast(QObject *Owner = nullptr);
    TKlarisonicStreamerShoutCast(std::shared_ptr<TMp3DecLibrary> Decoder, QObject *Owner);
    ~TKlarisonicStreamerShoutCast() override;

    bool ICEcast() const { return FICEcast; }
    void SetICEcast(bool Value);
    // Set before Open: the stream is read only by Receive, which the player
    // calls on its tick, so that a packet does not wake it on its own. The
    // watchdog's time of the last data is then the tick's that read it.
    bool ReceiveOnTick = false;

    int GetChannels() override;
    int GetFrequency() override;
    int GetBitrate() override;
    void GetTitle(QString &Text) override;
    bool GetMP3Supported() override;
    int GetBufferPercent() override;
    void Open(const QString &URL, bool Direct) override;
    void Close() override;
    int ReadPCM(int16_t *Buffer, int Count) override;
    int ReadRaw(uint8_t *Buffer, int Count) override;
    int DecodeAhead(std::vector<int16_t> &Out) override;
    void Receive() override;

    // Sample frames announced by the frames received, and those handed out.
    int64_t ReceivedFrames() const { return FReceived; }
    int64_t PlayedFrames() const { return FPlayed; }
    // Slots the full decode FIFO had to refuse.
    int64_t DroppedSlots() const;
    // Slots received while the decode FIFO was full, waiting for room.
    int PendingSlotCount() const { return int(FPending.size()); }
    // Whether the server is held back for want of room.
    bool ServerHeld() const;
    // Stores the title of one metadata block ("StreamTitle='…';…").
    void ParseStreamTitle(const uint8_t *Data, int Length);

private:
    void HandleClientState();
    void HandleFrame(const uint8_t *Frame, int Length);
    void HandleMetaData(const uint8_t *Data, int Length);
    void QueueSlot(uint8_t Tag, const uint8_t *Data, int Length);
    bool CheckPlayable();
    // Whether frames or titles wait to be read.
    bool HoldsAudio() const;
    // True while the decode FIFO has no room for what comes next.
    bool DecodeFifoFull() const;
    // Moves waiting slots into the FIFO and lets a held client go on.
    void MovePending();

    std::shared_ptr<TMp3DecLibrary> FDecoder;
    THttpShoutCastClient *FClient = nullptr;
    bool FICEcast = false;
    std::unique_ptr<TKlarisonicStreamerShoutCastFifo> FDecodeFifo;
    std::unique_ptr<TKlarisonicStreamerShoutCastFifo> FRawFifo;
    intptr_t FHandle = 0;
    int64_t FReceived = 0;
    int64_t FPlayed = 0;
    int64_t FPlayedAtStart = 0;
    bool FBuffered = false;
    // The connection has ended; what it brought is still being played.
    bool FEnded = false;
    int64_t FStartTime = 0;
    // The last frames given to the decoder (a ring, FRecentCount of them
    // from FRecentNext backwards): a second decoder fed them decodes the
    // next frames as this one will (bit reservoir, filter memory).
    static constexpr int RecentFrames = 4;
    std::array<std::vector<uint8_t>, RecentFrames> FRecent;
    int FRecentNext = 0, FRecentCount = 0;
    std::deque<std::pair<uint8_t, std::vector<uint8_t>>> FPending;
    int64_t FPendingDropped = 0;
};
