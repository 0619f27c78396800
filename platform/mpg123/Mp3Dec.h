#pragma once
// The MP3 decoder library: libmpg123, loaded by name through the name map
// ("MP3DEC.DLL"), behind the five operations its callers expect. A frame goes
// in whole and comes out at once as 16-bit interleaved PCM. Gapless trimming
// is off and an info frame decodes as the silent frame it is, so every frame
// yields all its samples and frame counts add up. Which bytes form a frame is
// decided by our own header parsing (Mp3Header.h), never by the library.

#include <QString>

#include <cstdint>
#include <memory>

// A decoder of one stream; 0 is none, a valid one is greater than 0.
using TMp3DecHandle = intptr_t;

// What a frame header tells (28 bytes). The reader uses the fields from
// Bitrate on.
struct TMp3DecInfo {
    int32_t Version;         // 1, 2 or 25 (MPEG-2.5)
    int32_t Layer;           // 1 to 3
    int32_t Bitrate;         // kbit/s
    int32_t SampleRate;      // Hz
    int32_t Stereo;          // nonzero: two channels
    int32_t FrameLength;     // bytes after the 4-byte header
    int32_t SamplesPerFrame; // per channel
};
static_assert(sizeof(TMp3DecInfo) == 28);

class TMp3DecLibrary {
public:
    // The library known by WindowsName, loaded from the program folder or the
    // system search path; nullptr when it or one of its functions is missing.
    static std::shared_ptr<TMp3DecLibrary> Load(const QString &WindowsName);
    ~TMp3DecLibrary();
    TMp3DecLibrary(const TMp3DecLibrary &) = delete;
    TMp3DecLibrary &operator=(const TMp3DecLibrary &) = delete;

    // Prepares the library; 0 on success.
    int mp3decInit();
    // A new decoder; 0 when none could be made. Decoders stay usable while
    // they are open, even after this object is gone.
    TMp3DecHandle mp3decOpen();
    void mp3decClose(TMp3DecHandle Handle);
    // Decodes the frame that starts Frame (bytes after it are left out) into
    // Output; returns the PCM bytes written (cut to OutSize), or a negative
    // value when Frame holds no whole frame or the library fails on it. After
    // a failure the decoder should be closed and a new one opened.
    int mp3decProcess(TMp3DecHandle Handle, const uint8_t *Frame, int Count, void *Output, int OutSize);
    // The information of a 32-bit header (first byte in bits 31..24); 0 when
    // the header is valid, else nonzero and Info untouched. Reserved is 0.
    static int mp3decInfo(uint32_t Header, int Reserved, TMp3DecInfo *Info);

    struct TApi;

private:
    explicit TMp3DecLibrary(std::shared_ptr<const TApi> Api);

    std::shared_ptr<const TApi> FApi;
};
