#pragma once
// Run-time binding of the sound-device library ("SNDPORT.DLL", libsndport.so):
// loaded from the program folder first, then by name through the system
// search path; bound until unloaded.

#include "sndport/SndPortApi.h"

struct TSndPortEntries {
    TSndportGetNumDevices GetNumDevices = nullptr;
    TSndportGetDeviceInfo GetDeviceInfo = nullptr;
    TSndportGetDeviceInfo GetCapDeviceInfo = nullptr; // optional
    TSndportOpen Open = nullptr;
    TSndportClose Close = nullptr;
    TSndportSetFormat SetFormat = nullptr;
    TSndportGetFormat GetFormat = nullptr;
    TSndportStart Start = nullptr;
    TSndportStop Stop = nullptr;
    TSndportFlush Flush = nullptr;
    TSndportTransfer Read = nullptr;
    TSndportWrite Write = nullptr;
    TSndportTransfer Live = nullptr;
    TSndportGetPosition GetPosition = nullptr;
    TSndportGetCaps GetCaps = nullptr;
};

// True at once when bound; otherwise loads and looks up the entry points.
// True only when every entry point but GetCapDeviceInfo was found; a library
// with one missing is freed again and counts as unavailable.
bool LoadSndPortLibrary();
// Frees the library and forgets its entry points; always true.
bool UnloadSndPortLibrary();
bool SndPortLibraryLoaded();
// The bound entry points (all null while unbound).
const TSndPortEntries &SndPort();
