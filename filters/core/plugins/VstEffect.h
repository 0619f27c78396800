#pragma once
// The plug-in's side of the VST 2.x interface, laid out as plug-ins built for
// it expect: the effect record, the two call directions and the opcodes we
// use. The host and the test plug-ins share it; no Qt.

#include <cstdint>

struct TAEffect;
using TDispatcher = intptr_t (*)(TAEffect *, int32_t Opcode, int32_t Index, intptr_t Value, void *Ptr, float Opt);
using THostCallback = intptr_t (*)(TAEffect *, int32_t Opcode, int32_t Index, intptr_t Value, void *Ptr, float Opt);
using TProcess = void (*)(TAEffect *, float **Inputs, float **Outputs, int32_t Frames);
using TSetParameter = void (*)(TAEffect *, int32_t Index, float Value);
using TGetParameter = float (*)(TAEffect *, int32_t Index);
using TEntry = TAEffect *(*)(THostCallback);

struct TAEffect {
    int32_t Magic;
    TDispatcher Dispatcher;
    TProcess Process; // accumulating; used only without ProcessReplacing
    TSetParameter SetParameter;
    TGetParameter GetParameter;
    int32_t NumPrograms;
    int32_t NumParams;
    int32_t NumInputs;
    int32_t NumOutputs;
    int32_t Flags;
    intptr_t Reserved1;
    intptr_t Reserved2;
    int32_t InitialDelay;
    int32_t RealQualities;
    int32_t OffQualities;
    float IoRatio;
    void *Object;
    void *User;
    int32_t UniqueId;
    int32_t Version;
    TProcess ProcessReplacing;
    void *ProcessDoubleReplacing;
    char Future[56];
};

constexpr int32_t EffectMagic = 0x56737450; // "VstP"

enum : int32_t {
    FlagHasEditor = 1 << 0,
    FlagCanReplacing = 1 << 4,
    FlagProgramChunks = 1 << 5,
};

// Dispatcher opcodes.
enum : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effGetProgramNameIndexed = 29,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Host callback opcodes we answer.
enum : int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

struct TEditorRect {
    int16_t Top, Left, Bottom, Right;
};
