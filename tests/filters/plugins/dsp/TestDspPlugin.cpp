// A DSP plug-in of the suite's own kind, for the tests: a gain that changes
// the processed channels in place, built in variants that each misbehave in
// one way.
//
// Parameters: 0 and 1 the channel selection (1 = process), 2 the gain in
// hundredths of a dB (0 at load). NeedScan asks for one analysis pass per run
// when SCAN is defined; the pass counts the frames it saw (parameter 3).
//
// Build variants (compile definitions): FORMAT16, FORMAT32, FORMATFLOAT (the
// sample format); DELAY=N (output N frames late); NOT_REALTIME; NO_PROCESS
// (the required export missing); CONSTRUCTOR_CRASH (dies while loading);
// CONSTRUCTOR_HANG; NAME_UNTERMINATED (fills the whole name buffer);
// NAME_OVERFLOW (writes past it); NAME_CRASH; SAMPLE_DELAY=N (answers N
// whatever it does); UNDEFINED_SYMBOL (the object cannot be loaded);
// NAME="..." (its display name); SHORT_NAME="..." (exports "ShortName");
// FLOAT_ANYWAY ("Float" says yes whatever "Bits" says); NO_PROCESS32;
// VERSION_MAJOR=N, VERSION_MINOR=N ("Version", 1.05 without them);
// REFUSE_PROCESS ("BeginProcess" says no). Parameter 4 counts the calls of
// "EndProcess".

#include "filters/core/plugins/KlsDspPluginApi.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <type_traits>
#include <utility>
#include <unistd.h>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef NAME
#define NAME "Test Gain"
#endif
#ifndef DELAY
#define DELAY 0
#endif
#ifndef VERSION_MAJOR
#define VERSION_MAJOR 1
#endif
#ifndef VERSION_MINOR
#define VERSION_MINOR 5
#endif

#ifdef UNDEFINED_SYMBOL
extern "C" int klsTestNoSuchFunction();
#endif

namespace {

bool channel[2] = {true, true};
int gainCentiDb = 0;
int stereo = -1;
int scanned = 0;
int endProcessCalls = 0;
// The last DELAY inputs of each channel, oldest at Next.
std::vector<float> late[2];
size_t next[2] = {0, 0};

#ifdef CONSTRUCTOR_CRASH
__attribute__((constructor)) void Crash()
{
    std::raise(SIGSEGV);
}
#endif
#ifdef CONSTRUCTOR_HANG
__attribute__((constructor)) void Hang()
{
    for (;;)
        pause();
}
#endif

[[maybe_unused]] void CopyText(char *Buffer, int Size, const char *Text)
{
    std::strncpy(Buffer, Text, size_t(Size) - 1);
    Buffer[Size - 1] = '\0';
}

template <class T> void Gain(T *Samples, int Count, double Scale, double Max)
{
    for (int i = 0; i < Count; ++i)
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
            if (!channel[ch])
                continue;
            T &s = Samples[2 * i + ch];
            double v = double(s);
            if (DELAY > 0) {
                // The newest input goes in, the one DELAY frames old comes out.
                const float in = float(v);
                v = double(late[ch][next[ch]]);
                late[ch][next[ch]] = in;
                next[ch] = (next[ch] + 1) % late[ch].size();
            }
            v *= Scale;
            if constexpr (std::is_floating_point_v<T>)
                s = T(v);
            else
                s = T(std::fmax(-Max, std::fmin(Max, std::nearbyint(v))));
        }
}

} // namespace

EXPORT void Name(char *Buffer, int32_t Size)
{
#if defined(NAME_UNTERMINATED)
    std::memset(Buffer, 'A', size_t(Size));
#elif defined(NAME_OVERFLOW)
    std::memset(Buffer, 'B', size_t(Size) + 40);
    Buffer[Size + 40] = '\0';
#elif defined(NAME_CRASH)
    (void)Size;
    *static_cast<volatile char *>(nullptr) = *Buffer;
#else
    CopyText(Buffer, Size, NAME);
#endif
}

#ifdef SHORT_NAME
EXPORT void ShortName(char *Buffer, int32_t Size)
{
    CopyText(Buffer, Size, SHORT_NAME);
}
#endif

EXPORT int32_t Version()
{
    return (VERSION_MAJOR << 24) | (VERSION_MINOR << 16);
}

#ifndef NOT_REALTIME
EXPORT int32_t RealTime()
{
    return 1;
}
#endif

EXPORT int32_t Bits()
{
#if defined(FORMAT32) || defined(FORMATFLOAT)
    return 32;
#else
    return 16;
#endif
}

EXPORT int32_t Float()
{
#if defined(FORMATFLOAT) || defined(FLOAT_ANYWAY)
    return 1;
#else
    return 0;
#endif
}

EXPORT int32_t SampleDelay()
{
#ifdef SAMPLE_DELAY
    return SAMPLE_DELAY;
#else
    return DELAY;
#endif
}

EXPORT void SetParameter(int32_t Index, int32_t Value)
{
    if (Index == 0 || Index == 1)
        channel[Index] = Value != 0;
    else if (Index == 2)
        gainCentiDb = Value;
}

EXPORT int32_t GetParameter(int32_t Index)
{
    if (Index == 0 || Index == 1)
        return channel[Index] ? 1 : 0;
    if (Index == 2)
        return gainCentiDb;
    if (Index == 4)
        return endProcessCalls;
    return Index == 3 ? scanned : 0;
}

#ifdef SCAN
namespace {
int passes = 0;
}
EXPORT int32_t NeedScan()
{
    return passes++ == 0 ? 1 : 0;
}
EXPORT int32_t BeginScan(int32_t, int32_t Stereo, int32_t)
{
    stereo = Stereo;
    scanned = 0;
    return 1;
}
EXPORT int32_t Scan(void *, int32_t Count)
{
    scanned += Count;
    return 1;
}
EXPORT int32_t Scan32(void *, int32_t Count)
{
    scanned += Count;
    return 1;
}
EXPORT int32_t EndScan()
{
    return 1;
}
#endif

EXPORT int32_t BeginProcess(int32_t, int32_t Stereo, int32_t)
{
#ifdef SCAN
    passes = 0;
#endif
    stereo = Stereo;
    for (int ch = 0; ch < 2; ++ch) {
        late[ch].assign(size_t(DELAY), 0.0f);
        next[ch] = 0;
    }
#ifdef REFUSE_PROCESS
    return 0;
#else
    return 1;
#endif
}

#ifndef NO_PROCESS
EXPORT int32_t Process(void *Buffer, int32_t Count)
{
#ifdef UNDEFINED_SYMBOL
    if (Count < 0)
        return klsTestNoSuchFunction();
#endif
    Gain(static_cast<int16_t *>(Buffer), Count, std::pow(10.0, gainCentiDb / 2000.0), 32767.0);
    return 1;
}
#endif

#ifndef NO_PROCESS32
EXPORT int32_t Process32(void *Buffer, int32_t Count)
{
#ifdef FORMATFLOAT
    Gain(static_cast<float *>(Buffer), Count, std::pow(10.0, gainCentiDb / 2000.0), 1e30);
#else
    Gain(static_cast<int32_t *>(Buffer), Count, std::pow(10.0, gainCentiDb / 2000.0), 2147483647.0);
#endif
    return 1;
}
#endif

EXPORT int32_t EndProcess()
{
    ++endProcessCalls;
    return 1;
}
