#pragma once
// One Windows Media stream: its own thread opens the URL through FFmpeg
// (HTTP and MMS over HTTP or TCP only, the ASF container only), decodes the
// first audio stream to 16-bit PCM (at most two channels) into a ring, and
// the caller takes the audio out no faster than real time once a start
// buffer has filled. A full ring holds the thread back; nothing unread is
// overwritten. Every call returns at once; closing interrupts any wait.

#include "platform/asfread/AsfStreamReadApi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace asfread {

class TAsfStreamReader {
public:
    static constexpr int MaxUrlLength = 2048;
    // Seconds decoded ahead before the audio is released, and the ring's size.
    static constexpr int StartBufferSeconds = 2;
    static constexpr int RingSeconds = 12;
    // A connection silent this long is an error.
    static constexpr int ReadTimeoutSeconds = 20;

    // Whether a URL is one the reader will open (scheme, length, no control
    // characters).
    static bool Acceptable(const std::string &Url);

    // Starts reading Url at once; Acceptable(Url) must hold.
    explicit TAsfStreamReader(const std::string &Url);

    // The stream's bytes from elsewhere than the network (a file, a test's
    // data): fills Buffer with at most Size bytes and returns how many, 0 at
    // the stream's end, below 0 on an error. Called on the reader's thread.
    using TByteSource = std::function<int(uint8_t *Buffer, int Size)>;
    // Starts reading the stream that Source gives at once. Pace as
    // KLS_ASFREAD_PACE gives it (1 to 100 times real time); 0 releases the
    // audio as fast as it is taken, as suits a source that is no live
    // stream.
    TAsfStreamReader(TByteSource Source, double Pace);
    ~TAsfStreamReader();
    TAsfStreamReader(const TAsfStreamReader &) = delete;
    TAsfStreamReader &operator=(const TAsfStreamReader &) = delete;

    TStatus Status();
    int Frequency() const;
    int Channels() const;
    int Bitrate() const;
    bool Tag(const std::string &Name, std::string &Value) const;
    int Samples(uint8_t *Buffer, int Bytes);

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

} // namespace asfread
