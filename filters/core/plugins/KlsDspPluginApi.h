#pragma once
// The exports of the suite's own DSP plug-ins: plain C functions of a shared
// object, looked up by name. Only "Process" is required. Integers are 32-bit;
// texts are zero-terminated 8-bit strings (UTF-8) written into the caller's
// buffer of Size bytes; "Stereo" is -1 for two channels and 0 for one.
// Buffers hold Count interleaved frames of two samples (left, right): 16-bit
// integers, 32-bit integers or 32-bit floats, as "Bits" and "Float" say.
// A zero result of the block functions stops the run.

#include <cstdint>

extern "C" {
// "Name", "ShortName"
typedef void (*TDspTextProc)(char *Buffer, int32_t Size);
// "Version", "Bits", "Float", "RealTime", "NeedScan", "EndScan", "EndProcess",
// "SampleDelay", "ConfigRTClose" (result ignored)
typedef int32_t (*TDspQueryProc)();
// "Config", "ConfigRT": ParentWindow is the native window id or null.
typedef int32_t (*TDspWindowProc)(void *ParentWindow);
// "ConfigFile": the plug-in's per-user ini file.
typedef void (*TDspFileProc)(const char *IniPath);
// "BeginScan", "BeginProcess" (Length 0x7FFFFFFF in real time)
typedef int32_t (*TDspBeginProc)(int32_t SampleRate, int32_t Stereo, int32_t Length);
// "Scan", "Scan32", "Process", "Process32"
typedef int32_t (*TDspBlockProc)(void *Buffer, int32_t Count);
// "SetParameter", "GetParameter"
typedef void (*TDspSetParameterProc)(int32_t Index, int32_t Value);
typedef int32_t (*TDspGetParameterProc)(int32_t Index);
}
