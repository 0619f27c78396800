#pragma once
// The stream source for Windows Media streams: the outside stream reader
// library connects, buffers and decodes on its own threads; this source
// hands it the URL (or the first entry of an ASX playlist), follows its
// status every 50 ms and polls it for format, title and decoded PCM.

#include "streamer/core/KlarisonicStreamerBase.h"

#include <cstdint>

class QTimer;
class TASXGetStreamUrl;

// Binds the reader library's eight functions, once per process: 0 when they
// are bound, -6 when the library or one of them is missing.
int LoadAsfStreamRead();

class TKlarisonicStreamerASX : public TKlarisonicStreamer {
public:
    explicit TKlarisonicStreamerASX(QObject *Owner = nullptr);
    ~TKlarisonicStreamerASX() override;

    int GetChannels() override;
    int GetFrequency() override;
    int GetBitrate() override;
    void GetTitle(QString &Text) override;
    int GetBufferPercent() override;
    void Open(const QString &URL, bool Direct) override;
    void Close() override;
    int ReadPCM(int16_t *Buffer, int Count) override;

    // The playlist reader, once the source has read a playlist.
    TASXGetStreamUrl *Playlist() const { return FASXGetStreamUrl; }
    void UpdateState();

private:
    void HandleResult();
    void OpenReader(const QString &URL);

    TASXGetStreamUrl *FASXGetStreamUrl = nullptr;
    int32_t FHandle = 0;
    QString FTitle;
    QTimer *FTimer = nullptr;
    int64_t FBufferingStart = 0;
};
