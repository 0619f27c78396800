#pragma once
// The fifteen exports of the sound-device library libsndport.so. Every export
// returns a 32-bit integer; where a Boolean is meant it is exactly 0 or 1, and
// every export taking a handle returns 0 for an invalid one.

#include <cstdint>

extern "C" {

// Capabilities blocks; the first field is the size the caller provides.
struct SndPortPlaybackCaps { // 96 bytes
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwMinSecondarySampleRate;
    uint32_t dwMaxSecondarySampleRate;
    uint32_t Reserved[20];
};
struct SndPortCaptureCaps { // 16 bytes
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwFormats;
    uint32_t dwChannels;
};

int32_t sndportGetNumDevices(int32_t *PlaybackCount, int32_t *CaptureCount);
int32_t sndportGetDeviceInfo(int32_t Index, char *Description, int32_t DescriptionLen, char *Module,
                             int32_t ModuleLen);
int32_t sndportGetCapDeviceInfo(int32_t Index, char *Description, int32_t DescriptionLen, char *Module,
                                int32_t ModuleLen);
int32_t sndportOpen(void *Window, int32_t DevIndex, int32_t Capture);
int32_t sndportClose(int32_t Handle);
int32_t sndportGetCaps(int32_t Handle, void *Caps);
int32_t sndportSetFormat(int32_t Handle, int32_t Rate, int32_t Bits, int32_t Channels);
int32_t sndportGetFormat(int32_t Handle, int32_t *Rate, int32_t *Bits, int32_t *Channels);
int32_t sndportStart(int32_t Handle, int32_t BufferBytes, int32_t StickyFocus);
int32_t sndportStop(int32_t Handle);
int32_t sndportRead(int32_t Handle, void *Buffer, int32_t Len);
int32_t sndportWrite(int32_t Handle, const void *Buffer, int32_t Len);
int32_t sndportLive(int32_t Handle, void *Buffer, int32_t Len);
int32_t sndportFlush(int32_t Handle);
// Running byte totals, low 32 bits: played and written (playback), captured
// and consumed (capture).
int32_t sndportGetPosition(int32_t Handle, uint32_t *First, uint32_t *Second);
}

// Pointer types of the exports, for binding the library at run time.
using TSndportGetNumDevices = decltype(&sndportGetNumDevices);
using TSndportGetDeviceInfo = decltype(&sndportGetDeviceInfo);
using TSndportOpen = decltype(&sndportOpen);
using TSndportClose = decltype(&sndportClose);
using TSndportGetCaps = decltype(&sndportGetCaps);
using TSndportSetFormat = decltype(&sndportSetFormat);
using TSndportGetFormat = decltype(&sndportGetFormat);
using TSndportStart = decltype(&sndportStart);
using TSndportStop = decltype(&sndportStop);
using TSndportTransfer = decltype(&sndportRead);
using TSndportWrite = decltype(&sndportWrite);
using TSndportFlush = decltype(&sndportFlush);
using TSndportGetPosition = decltype(&sndportGetPosition);
