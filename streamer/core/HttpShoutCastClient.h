#pragma once
// The ICY client: asks a SHOUTcast or Icecast server for its stream with
// in-band metadata, reads the station headers, separates the audio bytes
// from the metadata blocks and cuts the audio into whole MPEG audio frames,
// locking on only after three agreeing frame headers, each where the frame
// before ended; the frames locked on with are delivered too. The reply is taken
// through the client's protected handlers: the events OnHeaderEnd,
// OnDocBegin, OnDocData (the raw body), OnDocEnd and OnStateChange stay the
// caller's, each fired before the handler's own work.

#include "streamer/core/HttpCli.h"

#include <cstdint>
#include <functional>
#include <vector>

class THttpShoutCastClient : public THttpCli {
public:
    // A metadata block never exceeds 255 × 16 bytes; a frame never exceeds this.
    static constexpr int MaxMetaData = 255 * 16;
    static constexpr int MaxFrame = 4096;
    // A metadata interval larger than this is not taken as one.
    static constexpr int MaxMetaInt = 1 << 20;

    explicit THttpShoutCastClient(QObject *Owner = nullptr);

    bool MP3Supported = false;
    bool ICEcast = false;
    // kbit/s: the "icy-br" header's; without one, the first header of the
    // lock-on once the next frame confirmed it, then the mean of the frames
    // delivered.
    int Bitrate = 0;
    int Frequency = 44100;
    int Channels = 2;
    QString Title;
    // Audio bytes between two metadata blocks; 0 = no metadata.
    int MetaInt = 0;
    // Whether frames are looked for at all (the decoder layer is there).
    bool ScanFrames = true;

    std::function<void(const uint8_t *Data, int Count)> OnMetaData;
    std::function<void(const uint8_t *Data, int Count)> OnStreamData;
    std::function<void(const uint8_t *Data, int Count)> OnFrameData;

    // Header lookups over the received header lines.
    QString GetHeaderValue(const QString &Name) const;
    int GetHeaderInt(const QString &Name) const;
    QString GetContentType() const;

    // The reply handlers, open to tests that feed a reply without a server.
    void ParseIcyHeader();
    void HandleDocBegin();
    void SplitIcyData(const uint8_t *Data, int Count);
    void HandleDocEnd();

protected:
    void WriteRequestLine(const QByteArray &Line, QByteArray &Out) override;
    void TriggerHeaderEnd() override;
    void TriggerDocBegin() override;
    void TriggerDocData(const char *Data, int Count) override;
    void TriggerDocEnd() override;

private:
    void ScanMp3Frames(const uint8_t *Data, int Count);

    std::vector<uint8_t> FBlock;
    int FBlockFill = 0;
    uint8_t FMeta[MaxMetaData];
    int FMetaLength = 0;
    int FMetaCount = 0;
    uint32_t FWindow = 0;
    int FSyncCount = 0;
    bool FSynced = false;
    int FExpect = 0; // header bytes still to come where a header must stand
    // The whole frames of the lock-on so far: delivered once it holds.
    std::vector<std::vector<uint8_t>> FLockOnFrames;
    // The lock-on starts again: its frames so far are not the stream's.
    void RestartLockOn();
    // Fires OnFrameData; without a stated bit rate the frame's counts
    // into the mean.
    void DeliverFrame(const uint8_t *Frame, int Length);
    bool FBitrateStated = false;
    int FLockOnBitrate = 0;
    int64_t FDeliveredKbits = 0; // the delivered frames' bit rates, summed
    int64_t FDeliveredFrames = 0;
    uint8_t FFrame[MaxFrame];
    int FFrameFill = 0;
    int FFrameLength = 0;
};
