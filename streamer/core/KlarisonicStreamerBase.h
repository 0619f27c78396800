#pragma once
// The abstract stream source: one object per connection, opened once and
// polled by the player every tick for its state, decoded PCM and raw frames.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// State codes of a source; the player shows each under the text key of the
// same name.
enum TStreamerState : uint8_t {
    ssOffline = 0,
    ssOnline = 1,
    ssLocating = 2,
    ssConnecting = 3,
    ssStartBuffering = 4,
    ssStopBuffering = 5,
    ssPlaying = 6,
    ssReaderBusy = 7, // only from the outside ASF reader: the player keeps its text
    ssEndOfStream = 8,
    ssError = 9
};

class TKlarisonicStreamer : public QObject {
public:
    explicit TKlarisonicStreamer(QObject *Owner = nullptr);
    ~TKlarisonicStreamer() override;

    std::function<void(TKlarisonicStreamer *Sender)> OnStateChange;

    uint8_t State() const { return FState; }
    QString StreamTypeName;
    QString StreamTitle;
    QString StreamURL;
    // Milliseconds of the process clock when data last arrived.
    int64_t LastDataTime = 0;

    virtual int GetChannels() = 0;
    virtual int GetFrequency() = 0;
    // kbit/s; 0 when the source has none.
    virtual int GetBitrate() = 0;
    // The station's name; empty when the source has none.
    virtual void GetTitle(QString &Text) = 0;
    // Whether ReadRaw gives MP3 frames.
    virtual bool GetMP3Supported();
    // Start buffer fill, 0 to 100.
    virtual int GetBufferPercent();
    // Closes any connection and starts a new one; returns at once.
    virtual void Open(const QString &URL, bool Direct) = 0;
    virtual void Close() = 0;
    // Decoded 16-bit samples, channels interleaved: at most Count; 0 = none now.
    virtual int ReadPCM(int16_t *Buffer, int Count) = 0;
    // At most Count bytes of one raw MP3 frame; the byte count.
    virtual int ReadRaw(uint8_t *Buffer, int Count);
    // The audio the source holds beyond what ReadPCM gave, decoded now as
    // ReadPCM will give it, without taking it: appended to Out; the number
    // of samples appended (0 when the source cannot tell ahead).
    virtual int DecodeAhead(std::vector<int16_t> &Out);
    // Called on every tick of the player. For a source opened to receive on
    // the player's tick: takes in what the network has brought since the
    // last call. Others receive by themselves. A source whose connection
    // has ended moves its state on here as playback becomes due.
    virtual void Receive();

protected:
    void SetState(uint8_t NewState);

private:
    uint8_t FState = ssOffline;
};
