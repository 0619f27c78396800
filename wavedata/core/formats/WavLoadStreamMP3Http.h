#pragma once
// MP3 streams fetched over HTTP: the bytes are framed by our own header
// reading as they arrive (a first frame counts only once the header after it
// agrees, so sync patterns in other bytes are passed over) and each whole
// frame is decoded through the MP3 decoder library.

#include "platform/mpg123/Mp3Dec.h"
#include "wavedata/core/formats/WavLoadStream.h"

#include <memory>
#include <vector>

class TMP3StreamDecoder : public QObject {
public:
    // Output room for one frame.
    static constexpr int PcmBytes = 20000;

    explicit TMP3StreamDecoder(QObject *AOwner = nullptr);
    ~TMP3StreamDecoder() override;

    // Bytes as they come; every whole frame among them is decoded, and its
    // samples wait until they are read, however many are fed at once. A
    // frame the library cannot decode gives no samples.
    void Feed(const uint8_t *Bytes, int Count);
    // Takes up to Count decoded samples (16-bit, channels interleaved); the
    // number taken.
    int ReadSamples(int16_t *Buffer, int Count);
    int Available() const;
    // The decoder library is there.
    bool Usable() const { return FHandle > 0; }
    // Of the first frame found; Frequency is 0 before that.
    int32_t Frequency() const { return FFrequency; }
    bool Stereo() const { return FStereo; }

private:
    void Decode(const uint8_t *Frame, int Length);

    std::shared_ptr<TMp3DecLibrary> FLibrary;
    TMp3DecHandle FHandle = 0;
    std::vector<uint8_t> FPending;
    int64_t FExpected = -1; // where in FPending the next frame of the chain begins
    std::vector<int16_t> FDecoded; // samples from FRead on wait to be read
    size_t FRead = 0;
    int32_t FFrequency = 0;
    bool FStereo = false;
};

// The stream decoder of the loader: MP3 samples as stereo frames.
class TWavLoadStreamDecoderMP3Http : public TWavLoadStreamDecoder {
public:
    bool Usable() const { return FMp3.Usable(); }
    void Feed(const uint8_t *Bytes, int Count) override;

private:
    TMP3StreamDecoder FMp3;
};

// Opens only while the MP3 decoder library is there.
class TWavLoadStreamMP3Http : public TWavLoadStream {
public:
    using TWavLoadStream::TWavLoadStream;
    ~TWavLoadStreamMP3Http() override { TWavLoadStreamMP3Http::Close(); }

protected:
    std::unique_ptr<TWavLoadStreamDecoder> CreateDecoder() override;
    TWavLoadStream *NewTwin(QObject *AOwner) override { return new TWavLoadStreamMP3Http(AOwner); }
};
