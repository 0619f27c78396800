#pragma once
// Our host for VST 2.x effect plug-ins built for Linux: shared objects that
// export "VSTPluginMain". An opened plug-in is a positive integer handle;
// every call with a handle that is not open does nothing and reports failure
// (0 or -1). Text getters fill a caller buffer of Size bytes (256 by
// convention) and always terminate it.
//
// Whatever a plug-in reports (counts, sizes, delays, names) is outside input:
// it is checked when the plug-in opens, and a plug-in whose figures are out of
// range is refused with a reason (vsthostLastError). Texts are cut at their
// buffer's end even when the plug-in leaves them unterminated.
//
// A plug-in may crash while it is built; vsthostScanFolder therefore tries
// each candidate in a child process, so that one bad file cannot take the
// program down and is listed as bad with its reason.

#include <cstdint>
#include <string>
#include <vector>

// Largest counts and sizes accepted from a plug-in.
constexpr int VstMaxParams = 4096;
constexpr int VstMaxPrograms = 4096;
constexpr int VstMaxChannels = 64;
constexpr int VstMaxDelay = 1 << 22;
constexpr int VstMaxChunkBytes = 64 << 20;
constexpr int VstMaxEditorSize = 16384;

using TVstIdleProc = void (*)();

int vstplugOpen(const char *Path);
void vstplugClose(int Handle);
// Called while a plug-in asks the host to idle (it waits for something).
void vsthostIdleCallback(TVstIdleProc Proc);
// Sample rate and block size the host reports to plug-ins that ask.
void vsthostSampleRate(int Rate);
void vsthostBlockSize(int Frames);
void vstplugSampleRate(int Handle, int Rate);
void vstplugBlockSize(int Handle, int Frames);
int vstplugInitialDelay(int Handle);
void vstplugResume(int Handle);
void vstplugSuspend(int Handle);
int vstplugNumInputs(int Handle);
int vstplugNumOutputs(int Handle);
// One block of the block size last announced with vstplugBlockSize; Inputs
// and Outputs hold vstplugNumInputs and vstplugNumOutputs channel buffers.
void vstplugProcessReplacing(int Handle, float **Inputs, float **Outputs);
int vstplugNumPrograms(int Handle);
int vstplugGetProgram(int Handle);
void vstplugSetProgram(int Handle, int Index);
int vstplugGetProgramName(int Handle, int Index, char *Buffer, int Size);
int vstplugNumParams(int Handle);
int vstplugGetParam(int Handle, int Index, double *Value);
void vstplugSetParam(int Handle, int Index, double Value);
int vstplugGetParamName(int Handle, int Index, char *Buffer, int Size);
int vstplugGetParamLabel(int Handle, int Index, char *Buffer, int Size);
int vstplugGetParamDisplay(int Handle, int Index, char *Buffer, int Size);
int vstplugHasChunks(int Handle);
// Size of the plug-in's chunk for program 0 (Index 0) or the whole bank;
// Data points into the plug-in's memory until the next call. 0 on failure.
int vstplugGetChunk(int Handle, int Index, void **Data);
void vstplugSetChunk(int Handle, int Index, const void *Data, int Size);
int vstplugHasEditor(int Handle);
// Parent is the native window (an X11 window id) to embed the editor in.
int vstplugOpenEditor(int Handle, uintptr_t Parent, int X, int Y);
void vstplugCloseEditor(int Handle);
void vstplugEditorIdle(int Handle);
int vstplugGetEditorWidth(int Handle);
int vstplugGetEditorHeight(int Handle);
int vstplugEffectName(int Handle, char *Buffer, int Size);
int vstplugProductString(int Handle, char *Buffer, int Size);
int vstplugVendorString(int Handle, char *Buffer, int Size);
int vstplugUniqueId(int Handle);

// Why the last vstplugOpen of this thread failed; empty after a success.
std::string vsthostLastError();

// One file of a scanned folder.
struct TVstPluginInfo {
    std::string Path;
    std::string Name;   // the effect name, else the file name without extension
    std::string Vendor;
    int UniqueId = 0;
    int NumParams = 0;
    int NumInputs = 0;
    int NumOutputs = 0;
    bool Valid = false;
    std::string Error; // why the file is not a usable plug-in
};

// Every "*.so" directly in Folder, sorted by path, each tried in a child
// process that is given TimeoutMs to open and describe it.
std::vector<TVstPluginInfo> vsthostScanFolder(const std::string &Folder, int TimeoutMs = 10000);
// One file, tried the same way.
TVstPluginInfo vsthostProbe(const std::string &Path, int TimeoutMs = 10000);
