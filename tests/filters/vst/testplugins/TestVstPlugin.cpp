// Small VST plug-ins the host's tests load, one kind per build (TEST_KIND):
// a delaying gain with programs and no chunks (its program 1 reports a value
// above 1), its one-output variant, a gain that changes the floating-point
// environment, and plug-ins that fail in the ways the host must survive.

#include "filters/core/plugins/VstEffect.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#define KIND_GAIN 1       // 2 in, 2 out, delay 512, gain and spare parameter, 3 programs
#define KIND_MONO_OUT 2   // 1 in, 1 out, gain, no delay
#define KIND_CRASH 3      // crashes while it is built
#define KIND_PARAMS 4     // reports 10,000 parameters
#define KIND_NEGATIVE 5   // reports -2 inputs
#define KIND_UNTERMINATED 6 // names without terminator
#define KIND_NO_ENTRY 7   // exports no entry point
#define KIND_HANG 8       // never returns from being built
#define KIND_ROUNDING 9   // 2 in, 2 out; each block notes in its spare parameter
                          // whether it found rounding to nearest and no
                          // exception flag, then leaves rounding toward zero
                          // and the inexact flag behind

namespace {

constexpr int Delay = TEST_KIND == KIND_GAIN ? 512 : 0;
constexpr int Programs = TEST_KIND == KIND_GAIN ? 3 : 0;

struct TPlugin {
    TAEffect Effect {};
    float Params[2] = {0.5f, 0.25f};
    int Program = 0;
    // Per input channel, the last Delay samples.
    std::vector<float> Line[2];
    int LinePos = 0;
};

TPlugin *Self(TAEffect *E) { return static_cast<TPlugin *>(E->Object); }

// The gain parameter's factor: 0..1 maps to 0..2.
float Gain(TPlugin *P) { return 2.0f * P->Params[0]; }

void Put(void *Ptr, const char *Text)
{
#if TEST_KIND == KIND_UNTERMINATED
    (void)Text;
    memset(Ptr, 'A', 600); // no terminator within what is written
#else
    strcpy(static_cast<char *>(Ptr), Text);
#endif
}

intptr_t Dispatcher(TAEffect *E, int32_t Opcode, int32_t Index, intptr_t Value, void *Ptr, float)
{
    TPlugin *p = Self(E);
    switch (Opcode) {
    case effClose:
        delete p;
        return 1;
    case effSetProgram:
        if (Value >= 0 && Value < Programs) {
            p->Program = int(Value);
            p->Params[0] = 0.25f * float(Value + 1);
            if (Value == 1)
                p->Params[1] = 1.5f; // beyond the range, as some plug-ins report
        } else {
            // Where a plug-in that trusts its host would read past its table.
            p->Params[1] = -1.0f;
        }
        return 0;
    case effGetProgram:
        return p->Program;
    case effGetProgramNameIndexed:
        if (Index < 0 || Index >= Programs)
            return 0;
        snprintf(static_cast<char *>(Ptr), 24, "Preset %d", Index + 1);
        return 1;
    case effGetParamName:
        Put(Ptr, Index == 0 ? "Gain" : "Spare");
        return 0;
    case effGetParamLabel:
        Put(Ptr, Index == 0 ? "dB" : "%");
        return 0;
    case effGetParamDisplay:
        if (Index == 0)
            snprintf(static_cast<char *>(Ptr), 24, "%.2f", 20.0 * std::log10(std::max(Gain(p), 1e-10f)));
        else
            snprintf(static_cast<char *>(Ptr), 24, "%.0f", 100.0 * p->Params[1]);
        return 0;
    case effGetEffectName:
        Put(Ptr, "Test Gain");
        return 1;
    case effGetProductString:
        Put(Ptr, "Klarisonic Test Gain");
        return 1;
    case effGetVendorString:
        Put(Ptr, "Klarisonic tests");
        return 1;
    case effMainsChanged:
        if (Value)
            for (auto &l : p->Line)
                std::fill(l.begin(), l.end(), 0.0f);
        return 0;
    default:
        return 0;
    }
}

void SetParameter(TAEffect *E, int32_t Index, float Value)
{
    if (Index >= 0 && Index < 2)
        Self(E)->Params[Index] = Value;
}

float GetParameter(TAEffect *E, int32_t Index) { return Index >= 0 && Index < 2 ? Self(E)->Params[Index] : 0.0f; }

void ProcessReplacing(TAEffect *E, float **In, float **Out, int32_t Frames)
{
    TPlugin *p = Self(E);
    const float g = Gain(p);
    const int channels = E->NumOutputs;
    for (int32_t k = 0; k < Frames; ++k) {
        for (int c = 0; c < channels; ++c) {
            const float x = In[c][k] * g;
            if (Delay == 0) {
                Out[c][k] = x;
            } else {
                Out[c][k] = p->Line[c][size_t(p->LinePos)];
                p->Line[c][size_t(p->LinePos)] = x;
            }
        }
        if (Delay > 0 && ++p->LinePos >= Delay)
            p->LinePos = 0;
    }
#if TEST_KIND == KIND_ROUNDING
    p->Params[1] = fegetround() == FE_TONEAREST && fetestexcept(FE_ALL_EXCEPT) == 0 ? 1.0f : 0.0f;
    fesetround(FE_TOWARDZERO);
    feraiseexcept(FE_INEXACT);
#endif
}

} // namespace

// Without the entry point the same function is exported under another name.
#if TEST_KIND == KIND_NO_ENTRY
#define ENTRY_POINT NotTheEntryPoint
#else
#define ENTRY_POINT VSTPluginMain
#endif

extern "C" __attribute__((visibility("default"))) TAEffect *ENTRY_POINT(THostCallback Host)
{
    if (!Host || Host(nullptr, 1 /* version */, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
#if TEST_KIND == KIND_CRASH
    std::raise(SIGSEGV);
#elif TEST_KIND == KIND_HANG
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
    auto *p = new TPlugin;
    TAEffect &e = p->Effect;
    e.Magic = EffectMagic;
    e.Dispatcher = Dispatcher;
    e.SetParameter = SetParameter;
    e.GetParameter = GetParameter;
    e.ProcessReplacing = ProcessReplacing;
    e.NumPrograms = Programs;
    e.NumParams = TEST_KIND == KIND_PARAMS ? 10000 : 2;
    e.NumInputs = TEST_KIND == KIND_NEGATIVE ? -2 : TEST_KIND == KIND_MONO_OUT ? 1 : 2;
    e.NumOutputs = TEST_KIND == KIND_MONO_OUT ? 1 : 2;
    e.Flags = FlagCanReplacing;
    e.InitialDelay = Delay;
    e.Object = p;
    e.UniqueId = 0x4B6C5447; // "KlTG"
    e.Version = 1;
    for (auto &l : p->Line)
        l.assign(size_t(Delay), 0.0f);
    return &e;
}
