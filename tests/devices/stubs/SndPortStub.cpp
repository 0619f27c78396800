// A stand-in sound-device library with one export left out (STUB_NOCAPINFO:
// sndportGetCapDeviceInfo, STUB_NOCAPS: sndportGetCaps); every call fails.
#include <cstdint>

// Unmangled names let a lookup by plain name find each function, and default visibility keeps them
// exported even under -fvisibility=hidden.
#define STUB extern "C" __attribute__((visibility("default"))) int32_t
// Returns 0 without writing through either pointer, so a caller's counts keep whatever they held
// before.
STUB sndportGetNumDevices(int32_t *, int32_t *) { return 0; }
STUB sndportGetDeviceInfo(int32_t, char *, int32_t, char *, int32_t) { return 0; }
#ifndef STUB_NOCAPINFO
// With STUB_NOCAPINFO defined the symbol itself is absent, which a lookup by name can tell apart
// from a function returning 0.
STUB sndportGetCapDeviceInfo(int32_t, char *, int32_t, char *, int32_t) { return 0; }
#endif
STUB sndportOpen(void *, int32_t, int32_t) { return 0; }
STUB sndportClose(int32_t) { return 0; }
#ifndef STUB_NOCAPS
// Guarded separately from sndportGetCapDeviceInfo, so a build can drop either one alone.
STUB sndportGetCaps(int32_t, void *) { return 0; }
#endif
STUB sndportSetFormat(int32_t, int32_t, int32_t, int32_t) { return 0; }
STUB sndportGetFormat(int32_t, int32_t *, int32_t *, int32_t *) { return 0; }
STUB sndportStart(int32_t, int32_t, int32_t) { return 0; }
STUB sndportStop(int32_t) { return 0; }
STUB sndportRead(int32_t, void *, int32_t) { return 0; }
STUB sndportWrite(int32_t, const void *, int32_t) { return 0; }
STUB sndportLive(int32_t, void *, int32_t) { return 0; }
STUB sndportFlush(int32_t) { return 0; }
STUB sndportGetPosition(int32_t, uint32_t *, uint32_t *) { return 0; }
