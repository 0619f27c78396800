/*
 * Loads the sound library at run time and keeps its handle and function table in two globals.
 * LoadSndPortLibrary must succeed before entries from SndPort are called.
 */
#include "devices/core/SndPortLoader.h"

#include "platform/core/DynLib.h"

namespace {

void *g_module = nullptr;
TSndPortEntries g_entries;

template <class T> bool bind(T &slot, const char *name)
{
    slot = reinterpret_cast<T>(kls::LibrarySymbol(g_module, name));
    return slot != nullptr;
}

} // namespace

bool LoadSndPortLibrary()
{
    // Loads are not counted: a second call just succeeds, and a single unload ends the use for
    // every caller.
    if (g_module)
        return true;
    g_module = kls::LoadLibraryByName(QStringLiteral("SNDPORT.DLL"));
    if (!g_module)
        return false;
    TSndPortEntries &e = g_entries;
    bool ok = bind(e.GetNumDevices, "sndportGetNumDevices");
    // The lookup stands left of &&, so it still runs after an earlier one has failed.
    ok = bind(e.GetDeviceInfo, "sndportGetDeviceInfo") && ok;
    bind(e.GetCapDeviceInfo, "sndportGetCapDeviceInfo"); // optional
    ok = bind(e.Open, "sndportOpen") && ok;
    ok = bind(e.Close, "sndportClose") && ok;
    ok = bind(e.SetFormat, "sndportSetFormat") && ok;
    ok = bind(e.GetFormat, "sndportGetFormat") && ok;
    ok = bind(e.Start, "sndportStart") && ok;
    ok = bind(e.Stop, "sndportStop") && ok;
    ok = bind(e.Flush, "sndportFlush") && ok;
    ok = bind(e.Read, "sndportRead") && ok;
    ok = bind(e.Write, "sndportWrite") && ok;
    ok = bind(e.Live, "sndportLive") && ok;
    ok = bind(e.GetPosition, "sndportGetPosition") && ok;
    ok = bind(e.GetCaps, "sndportGetCaps") && ok;
    if (!ok)
        UnloadSndPortLibrary(); // an incomplete library counts as missing
    return ok;
}

bool UnloadSndPortLibrary()
{
    kls::FreeLibraryHandle(g_module);
    g_module = nullptr;
    // Cleared with the handle, since the old addresses are invalid once the library is gone;
    // pointers copied out earlier must not be used.
    g_entries = TSndPortEntries{};
    return true;
}

bool SndPortLibraryLoaded()
{
    return g_module != nullptr;
}

const TSndPortEntries &SndPort()
{
    return g_entries;
}
