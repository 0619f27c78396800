#pragma once
// The eight exports of the Windows Media stream reader library
// (libasfstreamread.so), as the streamer binds them by name. Handles and
// results are 32-bit integers; texts are NUL-terminated UTF-8.

#include <cstdint>

extern "C" {
// A handle above 0, or 0 when the URL is refused. Returns at once: connecting,
// buffering and decoding run on the reader's own thread.
typedef int32_t (*TAsfStreamReadOpen)(const char *Url);
typedef void (*TAsfStreamReadClose)(int32_t Handle);
// 1 to 8: online, locating, connecting, start buffering, stop buffering,
// playing, busy, end of stream; -1 error; 0 offline or no such handle.
typedef int32_t (*TAsfStreamReadStatus)(int32_t Handle);
typedef int32_t (*TAsfStreamReadFrequency)(int32_t Handle);
typedef int32_t (*TAsfStreamReadChannels)(int32_t Handle);
// Bit/s.
typedef int32_t (*TAsfStreamReadBitrate)(int32_t Handle);
// Copies the tag Name into Buffer (Size bytes, always NUL-terminated); 0 when
// the tag is known, else 1.
typedef int32_t (*TAsfStreamReadTag)(int32_t Handle, const char *Name, char *Buffer, int32_t Size);
// At most Bytes bytes of signed 16-bit interleaved PCM, whole sample frames
// only, released no faster than real time; the number copied, 0 = none now.
typedef int32_t (*TAsfStreamReadSamples)(int32_t Handle, void *Buffer, int32_t Bytes);
}

namespace asfread {
enum TStatus : int32_t {
    stOffline = 0,
    stOnline = 1,
    stLocating = 2,
    stConnecting = 3,
    stStartBuffering = 4,
    stStopBuffering = 5,
    stPlaying = 6,
    stBusy = 7,
    stEndOfStream = 8,
    stError = -1
};
} // namespace asfread
