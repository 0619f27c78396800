/*
 * Loads VST 2.x shared objects into the process, keeps each opened effect in a table under an
 * integer handle, and turns handle-based calls into calls on the plug-in's own function pointers.
 * Opening goes from module to entry point to record check to table; later calls look the handle up
 * again and test indexes against counts that are re-read from the live record. The plug-in calls
 * back through one function that answers from a shared host state, so rates and block sizes should
 * be set before opening. Scanning reuses the same open path inside a child process, which sends
 * its findings back as tab-separated lines.
 */
#include "filters/core/plugins/VstHost.h"

#include "filters/core/plugins/ChildProbe.h"
#include "filters/core/plugins/VstEffect.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// One copy serves all plug-ins, since the host callback is given no handle to tell instances
// apart. These are the figures a plug-in gets when it asks the host, and the ones vstplugOpen
// announces to a new instance.
struct THostState {
    int SampleRate = 44100;
    int BlockSize = 2048;
    TVstIdleProc Idle = nullptr;
};

THostState &Host()
{
    static THostState state;
    return state;
}

// The record belongs to the plug-in, so destroying a TInstance calls nothing in it; vstplugClose
// has to send the closing opcodes first.
struct TInstance {
    TAEffect *Effect = nullptr;
    std::string Path;
    // Frames handed over by each process call. It starts as the host's block size and then follows
    // vstplugBlockSize alone, so a later vsthostBlockSize does not reach an instance that is
    // already open.
    int BlockSize = 2048;
    // Set between resume and suspend, so that suspend and close send the stop opcodes only to a
    // plug-in that was started.
    bool Resumed = false;
    bool EditorOpen = false;
};

// Guards the table's structure during lookup, insertion and removal. It is released before the
// plug-in is called: it is not recursive, so an idle procedure that used a handle while it was
// held would block on itself.
std::mutex &TableMutex()
{
    static std::mutex m;
    return m;
}

std::map<int, std::unique_ptr<TInstance>> &Table()
{
    static std::map<int, std::unique_ptr<TInstance>> table;
    return table;
}

// Per thread, so a failed open on one thread does not replace the reason another thread is about
// to read.
thread_local std::string LastError;

// The lock covers the lookup alone. The pointer returned stays good until vstplugClose removes
// that handle, so a caller must not close a handle while another call on it is still running.
TInstance *Find(int Handle)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    auto it = Table().find(Handle);
    return it == Table().end() ? nullptr : it->second.get();
}

intptr_t Dispatch(TInstance *I, int32_t Opcode, int32_t Index = 0, intptr_t Value = 0, void *Ptr = nullptr,
                  float Opt = 0.0f)
{
    return I->Effect->Dispatcher(I->Effect, Opcode, Index, Value, Ptr, Opt);
}

// Text must be terminated, as its length is measured first. At most Size - 1 bytes are copied and
// a terminator follows: with Size 4, "Reverb" becomes "Rev".
void CopyText(const char *Text, char *Buffer, int Size)
{
    if (!Buffer || Size <= 0)
        return;
    const size_t n = std::min(strlen(Text), size_t(Size - 1));
    memcpy(Buffer, Text, n);
    Buffer[n] = '\0';
}

// Asks the plug-in for a text through a scratch buffer far larger than the
// names the interface allows, zeroed first and cut at Size - 1 after, so a
// plug-in that writes too much or leaves the text unterminated cannot make
// us read or write beyond what we own.
template <class TCall> int FetchText(TCall Call, char *Buffer, int Size)
{
    if (!Buffer || Size <= 0)
        return -1;
    static thread_local char scratch[4096];
    // Without this, a plug-in that writes nothing would appear to answer with the text of an
    // earlier call.
    memset(scratch, 0, sizeof scratch);
    const intptr_t result = Call(scratch);
    scratch[sizeof scratch - 1] = '\0';
    CopyText(scratch, Buffer, Size);
    // Counts as failure only when the plug-in both returned 0 and left the text empty. Some text
    // with a result of 0 still succeeds, and so does an empty text with a non-zero result.
    return result == 0 && Buffer[0] == '\0' ? -1 : 0;
}

// Plug-ins may call this from inside their entry function, before a record or a handle exists, so
// it relies on the shared host state and accepts a null Effect.
intptr_t HostCallback(TAEffect *Effect, int32_t Opcode, int32_t Index, intptr_t Value, void *Ptr, float Opt)
{
    (void)Index;
    (void)Value;
    (void)Opt;
    switch (Opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterCurrentId:
        return Effect ? Effect->UniqueId : 0;
    case audioMasterIdle:
        if (Host().Idle)
            Host().Idle();
        return 0;
    case audioMasterGetSampleRate:
        return Host().SampleRate;
    case audioMasterGetBlockSize:
        return Host().BlockSize;
    case audioMasterGetCurrentProcessLevel:
        return 0; // unknown
    case audioMasterGetVendorString:
        CopyText("Klarisonic", static_cast<char *>(Ptr), 64);
        return 1;
    case audioMasterGetProductString:
        CopyText("Klarisonic", static_cast<char *>(Ptr), 64);
        return 1;
    case audioMasterGetVendorVersion:
        return 1000;
    case audioMasterGetLanguage:
        return 1; // English
    // Notices from the plug-in: they are acknowledged with 1, and nothing is stored or passed on
    // here.
    case audioMasterAutomate:
    case audioMasterIOChanged:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterSizeWindow:
        return 1;
    // Shares the default answer: 0 tells the plug-in that the host makes no promise about the
    // capability it asked for.
    case audioMasterCanDo:
    default:
        return 0;
    }
}

// Both ends are included, which suits counts. An index has to be tested with "< count" instead, as
// the callers below do.
bool InRange(int32_t V, int32_t Hi) { return V >= 0 && V <= Hi; }

// Why an effect record cannot be used, or empty.
std::string CheckEffect(const TAEffect *E)
{
    // Comes first because the other fields mean nothing if this is not an effect record.
    if (E->Magic != EffectMagic)
        return "the plug-in's effect record has a wrong signature";
    if (!E->Dispatcher || !E->GetParameter || !E->SetParameter)
        return "the plug-in's effect record lacks its functions";
    // One of the two is enough. vstplugProcessReplacing relies on this when it falls back from one
    // to the other.
    if (!E->ProcessReplacing && !E->Process)
        return "the plug-in has no processing function";
    if (!InRange(E->NumParams, VstMaxParams))
        return "the plug-in reports " + std::to_string(E->NumParams) + " parameters";
    if (!InRange(E->NumPrograms, VstMaxPrograms))
        return "the plug-in reports " + std::to_string(E->NumPrograms) + " programs";
    if (!InRange(E->NumInputs, VstMaxChannels) || !InRange(E->NumOutputs, VstMaxChannels))
        return "the plug-in reports " + std::to_string(E->NumInputs) + " inputs and " +
               std::to_string(E->NumOutputs) + " outputs";
    // Zero passes the range test above, so it needs its own refusal. Zero inputs are accepted, as
    // a plug-in may generate its sound.
    if (E->NumOutputs < 1)
        return "the plug-in has no outputs";
    // Only too large a delay is refused. A negative one passes here and is read as 0 by
    // vstplugInitialDelay.
    if (E->InitialDelay > VstMaxDelay)
        return "the plug-in reports a delay of " + std::to_string(E->InitialDelay) + " frames";
    return {};
}

// The file's module, loaded once per path and kept for the program run (as
// plug-ins expect: some keep threads or globals past their effects' close).
void *LoadModule(const std::string &Path, std::string &Error)
{
    static std::mutex m;
    static std::map<std::string, void *> modules;
    // Held through the load, so two threads opening the same path cannot both load it and record
    // it.
    std::lock_guard<std::mutex> lock(m);
    auto it = modules.find(Path);
    // A known path is answered without touching the file, so a file replaced on disk is not looked
    // at again during this run. Failures are not recorded, and a later call tries afresh.
    if (it != modules.end())
        return it->second;
    // The loader's own words for a file that is no library vary with its
    // length; say it plainly.
    const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Error = "cannot open the file: " + std::string(strerror(errno));
        return nullptr;
    }
    char magic[4] = {};
    // A file shorter than four bytes gives a short read and is refused along with those that have
    // another signature.
    const bool elf = read(fd, magic, 4) == 4 && memcmp(magic, "\177ELF", 4) == 0;
    close(fd);
    if (!elf) {
        Error = "the file is not a shared object";
        return nullptr;
    }
    // Clears any older loader error, so that the text read after a failed dlopen belongs to this
    // call.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here, with a message, rather than at some later call
    // into the plug-in. RTLD_LOCAL keeps one plug-in's symbols from satisfying those of another.
    void *module = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *e = dlerror();
        Error = e ? e : "the file cannot be loaded";
        return nullptr;
    }
    modules.emplace(Path, module);
    return module;
}

} // namespace

// Returns 0 with the reason in LastError, or a handle of at least 1. The steps depend on each
// other: the record is checked before its dispatcher is used, and the instance is in the table
// before effOpen is sent.
int vstplugOpen(const char *Path)
{
    LastError.clear();
    if (!Path || !*Path) {
        LastError = "no plug-in file given";
        return 0;
    }
    void *module = LoadModule(Path, LastError);
    if (!module)
        return 0;
    auto entry = reinterpret_cast<TEntry>(dlsym(module, "VSTPluginMain"));
    if (!entry) {
        LastError = "the file exports no VSTPluginMain";
        return 0;
    }
    TAEffect *effect = entry(HostCallback);
    if (!effect) {
        LastError = "the plug-in refused to start";
        return 0;
    }
    // CheckEffect returns an empty text for a usable record, so this also leaves LastError empty
    // on success.
    LastError = CheckEffect(effect);
    if (!LastError.empty())
        return 0; // not closed: its functions may be the very thing that is broken
    auto instance = std::make_unique<TInstance>();
    instance->Effect = effect;
    instance->Path = Path;
    instance->BlockSize = Host().BlockSize;
    // Taken before the instance moves into the table. Moving the unique_ptr does not move the
    // object, so the pointer stays valid.
    TInstance *I = instance.get();
    int handle;
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        // One above the highest open handle: with 1 and 3 open the next is 4. If 3 is closed first
        // the next is 3 again, so a stale handle may come to name another plug-in.
        handle = Table().empty() ? 1 : Table().rbegin()->first + 1;
        Table().emplace(handle, std::move(instance));
    }
    // The plug-in is opened first and then told its format. The rate travels in the float argument
    // and the block size in the integer Value, as the interface lays down.
    Dispatch(I, effOpen);
    Dispatch(I, effSetSampleRate, 0, 0, nullptr, float(Host().SampleRate));
    Dispatch(I, effSetBlockSize, 0, I->BlockSize);
    return handle;
}

// Unwinds in reverse: editor, processing, then the effect itself. An unknown or already closed
// handle is ignored.
void vstplugClose(int Handle)
{
    std::unique_ptr<TInstance> instance;
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        auto it = Table().find(Handle);
        if (it == Table().end())
            return;
        // Taken out of the table before any closing opcode is sent, so a call that arrives
        // meanwhile finds no such handle and a second close returns early.
        instance = std::move(it->second);
        Table().erase(it);
    }
    if (instance->EditorOpen)
        Dispatch(instance.get(), effEditClose);
    if (instance->Resumed) {
        Dispatch(instance.get(), effStopProcess);
        Dispatch(instance.get(), effMainsChanged, 0, 0);
    }
    // Has to be last: by the interface's convention the plug-in frees its effect here, and the
    // record must not be touched afterwards. The module itself stays loaded.
    Dispatch(instance.get(), effClose);
}

void vsthostIdleCallback(TVstIdleProc Proc) { Host().Idle = Proc; }

void vsthostSampleRate(int Rate)
{
    if (Rate > 0)
        Host().SampleRate = Rate;
}

void vsthostBlockSize(int Frames)
{
    if (Frames > 0)
        Host().BlockSize = Frames;
}

void vstplugSampleRate(int Handle, int Rate)
{
    if (TInstance *I = Find(Handle); I && Rate > 0)
        Dispatch(I, effSetSampleRate, 0, 0, nullptr, float(Rate));
}

void vstplugBlockSize(int Handle, int Frames)
{
    if (TInstance *I = Find(Handle); I && Frames > 0) {
        // Stored as well as announced, because processing takes its frame count from here. Channel
        // buffers must hold at least this many frames from now on.
        I->BlockSize = Frames;
        Dispatch(I, effSetBlockSize, 0, Frames);
    }
}

int vstplugInitialDelay(int Handle)
{
    TInstance *I = Find(Handle);
    if (!I)
        return 0;
    // Read afresh, since a plug-in may change it after opening. A value outside 0 to VstMaxDelay
    // gives 0 rather than an error.
    const int32_t d = I->Effect->InitialDelay;
    return InRange(d, VstMaxDelay) ? d : 0;
}

void vstplugResume(int Handle)
{
    if (TInstance *I = Find(Handle)) {
        // Power on comes before start of processing; vstplugSuspend sends the two in the opposite
        // order.
        Dispatch(I, effMainsChanged, 0, 1);
        Dispatch(I, effStartProcess);
        I->Resumed = true;
    }
}

void vstplugSuspend(int Handle)
{
    if (TInstance *I = Find(Handle); I && I->Resumed) {
        Dispatch(I, effStopProcess);
        Dispatch(I, effMainsChanged, 0, 0);
        I->Resumed = false;
    }
}

// Channel counts may change while a plug-in runs; a count out of range reads
// as none, so no caller sizes buffers from it.
int vstplugNumInputs(int Handle)
{
    TInstance *I = Find(Handle);
    return I && InRange(I->Effect->NumInputs, VstMaxChannels) ? I->Effect->NumInputs : 0;
}

int vstplugNumOutputs(int Handle)
{
    TInstance *I = Find(Handle);
    return I && InRange(I->Effect->NumOutputs, VstMaxChannels) ? I->Effect->NumOutputs : 0;
}

// Takes no frame count: the instance's BlockSize decides how much is read and written, so a
// shorter last block has to be padded by the caller.
void vstplugProcessReplacing(int Handle, float **Inputs, float **Outputs)
{
    TInstance *I = Find(Handle);
    if (!I || !Inputs || !Outputs)
        return;
    TAEffect *e = I->Effect;
    // The replacing call is chosen if the plug-in sets its flag, or if there is nothing else to
    // call. With both functions present and the flag clear, the accumulating one below is used.
    if (e->ProcessReplacing && ((e->Flags & FlagCanReplacing) || !e->Process)) {
        e->ProcessReplacing(e, Inputs, Outputs, I->BlockSize);
        return;
    }
    // The accumulating function adds to what the buffers hold, so they must start silent or old
    // samples would be mixed in.
    for (int c = 0; c < vstplugNumOutputs(Handle); ++c)
        std::fill_n(Outputs[c], I->BlockSize, 0.0f);
    e->Process(e, Inputs, Outputs, I->BlockSize);
}

int vstplugNumPrograms(int Handle)
{
    TInstance *I = Find(Handle);
    return I && InRange(I->Effect->NumPrograms, VstMaxPrograms) ? I->Effect->NumPrograms : 0;
}

// Gives -1 for an unknown handle, for a plug-in without programs, which is not even asked, and for
// an answer outside its own program count.
int vstplugGetProgram(int Handle)
{
    TInstance *I = Find(Handle);
    if (!I || vstplugNumPrograms(Handle) == 0)
        return -1;
    const intptr_t p = Dispatch(I, effGetProgram);
    return p >= 0 && p < vstplugNumPrograms(Handle) ? int(p) : -1;
}

void vstplugSetProgram(int Handle, int Index)
{
    if (TInstance *I = Find(Handle); I && Index >= 0 && Index < vstplugNumPrograms(Handle))
        Dispatch(I, effSetProgram, 0, Index);
}

int vstplugGetProgramName(int Handle, int Index, char *Buffer, int Size)
{
    TInstance *I = Find(Handle);
    if (!I || Index < 0 || Index >= vstplugNumPrograms(Handle))
        return -1;
    const int r = FetchText([&](char *s) { return Dispatch(I, effGetProgramNameIndexed, Index, 0, s); }, Buffer, Size);
    // The older opcode takes no index and names the current program only, so it can stand in just
    // when that is the one wanted. For other programs the failure is returned as it is.
    if (r >= 0 || Index != vstplugGetProgram(Handle))
        return r;
    return FetchText([&](char *s) { return Dispatch(I, effGetProgramName, 0, 0, s); }, Buffer, Size);
}

int vstplugNumParams(int Handle)
{
    TInstance *I = Find(Handle);
    return I && InRange(I->Effect->NumParams, VstMaxParams) ? I->Effect->NumParams : 0;
}

int vstplugGetParam(int Handle, int Index, double *Value)
{
    TInstance *I = Find(Handle);
    if (!I || !Value || Index < 0 || Index >= vstplugNumParams(Handle))
        return -1;
    const float v = I->Effect->GetParameter(I->Effect, Index);
    // NaN or infinity counts as failure and leaves *Value untouched.
    if (!std::isfinite(v))
        return -1;
    *Value = v;
    return 0;
}

void vstplugSetParam(int Handle, int Index, double Value)
{
    TInstance *I = Find(Handle);
    if (!I || Index < 0 || Index >= vstplugNumParams(Handle) || !std::isfinite(Value))
        return;
    // Parameters run from 0 to 1 in this interface, so 1.7 is sent as 1.0. NaN would pass through
    // the clamp, which is why finiteness is tested before; infinities are dropped there too, not
    // clamped.
    I->Effect->SetParameter(I->Effect, Index, float(std::clamp(Value, 0.0, 1.0)));
}

static int ParamText(int Handle, int Index, int32_t Opcode, char *Buffer, int Size)
{
    TInstance *I = Find(Handle);
    if (!I || Index < 0 || Index >= vstplugNumParams(Handle))
        return -1;
    // FetchText reports a blank text as -1. With a usable buffer that is turned into 0 below,
    // leaving -1 for a bad handle, index or buffer.
    const int r = FetchText([&](char *s) { return Dispatch(I, Opcode, Index, 0, s); }, Buffer, Size);
    // Parameter texts are valid even when empty (a unit may be blank).
    return r < 0 && Buffer && Size > 0 ? 0 : r;
}

int vstplugGetParamName(int Handle, int Index, char *Buffer, int Size)
{
    return ParamText(Handle, Index, effGetParamName, Buffer, Size);
}

int vstplugGetParamLabel(int Handle, int Index, char *Buffer, int Size)
{
    return ParamText(Handle, Index, effGetParamLabel, Buffer, Size);
}

int vstplugGetParamDisplay(int Handle, int Index, char *Buffer, int Size)
{
    return ParamText(Handle, Index, effGetParamDisplay, Buffer, Size);
}

int vstplugHasChunks(int Handle)
{
    TInstance *I = Find(Handle);
    return I && (I->Effect->Flags & FlagProgramChunks) ? 1 : 0;
}

// Index 0 is the current program's chunk, any other the whole bank.
int vstplugGetChunk(int Handle, int Index, void **Data)
{
    TInstance *I = Find(Handle);
    if (!I || !Data || !vstplugHasChunks(Handle))
        return 0;
    void *data = nullptr;
    // The opcode counts the other way round from our Index: it wants 1 for the program and 0 for
    // the bank. The plug-in stores the address of its own memory in data and returns the size.
    const intptr_t size = Dispatch(I, effGetChunk, Index == 0 ? 1 : 0, 0, &data);
    // The upper limit also ensures that the size fits the int returned.
    if (!data || size <= 0 || size > VstMaxChunkBytes)
        return 0;
    *Data = data;
    return int(size);
}

void vstplugSetChunk(int Handle, int Index, const void *Data, int Size)
{
    TInstance *I = Find(Handle);
    if (!I || !Data || Size <= 0 || Size > VstMaxChunkBytes || !vstplugHasChunks(Handle))
        return;
    // The same reversed index as in vstplugGetChunk. The cast is needed because the dispatcher has
    // one untyped pointer for both directions.
    Dispatch(I, effSetChunk, Index == 0 ? 1 : 0, Size, const_cast<void *>(Data));
}

int vstplugHasEditor(int Handle)
{
    TInstance *I = Find(Handle);
    return I && (I->Effect->Flags & FlagHasEditor) ? 1 : 0;
}

int vstplugOpenEditor(int Handle, uintptr_t Parent, int X, int Y)
{
    (void)X;
    (void)Y;
    TInstance *I = Find(Handle);
    if (!I || !Parent || !vstplugHasEditor(Handle))
        return 0;
    // A result of 0 means that no editor was opened. EditorOpen then stays false, and neither idle
    // nor close is sent for it.
    if (!Dispatch(I, effEditOpen, 0, 0, reinterpret_cast<void *>(Parent)))
        return 0;
    I->EditorOpen = true;
    return 1;
}

void vstplugCloseEditor(int Handle)
{
    if (TInstance *I = Find(Handle); I && I->EditorOpen) {
        Dispatch(I, effEditClose);
        I->EditorOpen = false;
    }
}

void vstplugEditorIdle(int Handle)
{
    if (TInstance *I = Find(Handle); I && I->EditorOpen)
        Dispatch(I, effEditIdle);
}

// Width and Height may be written even when this returns false, so callers must go by the result.
static bool EditorRect(int Handle, int &Width, int &Height)
{
    TInstance *I = Find(Handle);
    if (!I || !vstplugHasEditor(Handle))
        return false;
    TEditorRect *rect = nullptr;
    Dispatch(I, effEditGetRect, 0, 0, &rect);
    if (!rect)
        return false;
    // The 16-bit edges are widened to int before subtracting, so extremes cannot wrap: Left 10 and
    // Right 610 give 600, while -32768 and 32767 give 65535, which the limit refuses.
    Width = rect->Right - rect->Left;
    Height = rect->Bottom - rect->Top;
    return Width > 0 && Height > 0 && Width <= VstMaxEditorSize && Height <= VstMaxEditorSize;
}

int vstplugGetEditorWidth(int Handle)
{
    int w = 0, h = 0;
    return EditorRect(Handle, w, h) ? w : 0;
}

int vstplugGetEditorHeight(int Handle)
{
    int w = 0, h = 0;
    return EditorRect(Handle, w, h) ? h : 0;
}

// For texts of the whole effect. Unlike ParamText it keeps the -1 for a blank answer, which lets
// ProbeInChild leave the field out.
static int EffectText(int Handle, int32_t Opcode, char *Buffer, int Size)
{
    TInstance *I = Find(Handle);
    if (!I)
        return -1;
    return FetchText([&](char *s) { return Dispatch(I, Opcode, 0, 0, s); }, Buffer, Size);
}

int vstplugEffectName(int Handle, char *Buffer, int Size) { return EffectText(Handle, effGetEffectName, Buffer, Size); }

int vstplugProductString(int Handle, char *Buffer, int Size)
{
    return EffectText(Handle, effGetProductString, Buffer, Size);
}

int vstplugVendorString(int Handle, char *Buffer, int Size)
{
    return EffectText(Handle, effGetVendorString, Buffer, Size);
}

// 0 is returned for an unknown handle too, so it does not prove that the plug-in reported 0.
int vstplugUniqueId(int Handle)
{
    TInstance *I = Find(Handle);
    return I ? I->Effect->UniqueId : 0;
}

std::string vsthostLastError() { return LastError; }

// ---- scanning in a child process --------------------------------------------

namespace {

// Without a slash the search gives npos, and adding 1 wraps to 0, so the whole text is kept. Only
// the last extension goes: "/a/hall.v2.so" gives "hall.v2", and a name whose only dot comes first
// stays whole.
std::string FileBaseName(const std::string &Path)
{
    std::string name = Path.substr(Path.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// One line per field; texts lose line breaks and tabs so they cannot forge one.
std::string Clean(std::string Text)
{
    for (char &c : Text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return Text;
}

// Runs in the child and writes its whole reply at the end, so a plug-in that crashes earlier
// leaves no half description. The plug-in is not closed, which means its closing code is not part
// of the check.
void ProbeInChild(const std::string &Path, int Fd)
{
    // Plug-ins chatter on the standard streams; that is not our output.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    std::string out;
    const int h = vstplugOpen(Path.c_str());
    if (h < 1) {
        out = "error\t" + Clean(vsthostLastError()) + "\n";
    } else {
        char text[256];
        // Written first, so a reply cut short later on still says that the plug-in opened.
        out += "valid\t1\n";
        if (vstplugEffectName(h, text, sizeof text) >= 0)
            out += "name\t" + Clean(text) + "\n";
        if (vstplugVendorString(h, text, sizeof text) >= 0)
            out += "vendor\t" + Clean(text) + "\n";
        out += "id\t" + std::to_string(vstplugUniqueId(h)) + "\n";
        out += "params\t" + std::to_string(vstplugNumParams(h)) + "\n";
        out += "inputs\t" + std::to_string(vstplugNumInputs(h)) + "\n";
        out += "outputs\t" + std::to_string(vstplugNumOutputs(h)) + "\n";
    }
    WriteAllTo(Fd, out.data(), out.size());
}

} // namespace

TVstPluginInfo vsthostProbe(const std::string &Path, int TimeoutMs)
{
    TVstPluginInfo info;
    info.Path = Path;
    // A fallback that stays in place unless the child sends a name that is not empty.
    info.Name = FileBaseName(Path);
    // A reply is a few short lines; more is not a plug-in's description.
    const TChildProbeResult child = RunChildProbe(&ProbeInChild, Path, TimeoutMs, 65536);
    switch (child.Outcome) {
    case TChildProbeResult::NotStarted:
        info.Error = "cannot start the check: " + child.Error;
        return info;
    case TChildProbeResult::TimedOut:
        info.Error = "the plug-in did not answer within " + std::to_string(TimeoutMs) + " ms";
        return info;
    case TChildProbeResult::Crashed:
        info.Error = "the plug-in crashed while starting (signal " + std::to_string(child.Code) + ")";
        return info;
    case TChildProbeResult::Answered:
        break;
    }
    const std::string &reply = child.Answer;
    size_t pos = 0;
    while (pos < reply.size()) {
        size_t end = reply.find('\n', pos);
        // Every complete line ends in a line break, so a number cut in the middle, such as
        // "params\t1" from 12, is never taken as a value.
        if (end == std::string::npos)
            break; // a cut reply: its last line is not trusted
        const std::string line = reply.substr(pos, end - pos);
        pos = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        // "inputs\t2" splits into key "inputs" and value "2". Clean removes tabs from the texts,
        // so the first tab is the separator; unknown keys are passed over.
        const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "error")
            info.Error = value;
        else if (key == "valid")
            info.Valid = true;
        else if (key == "name" && !value.empty())
            info.Name = value;
        else if (key == "vendor")
            info.Vendor = value;
        else if (key == "id")
            info.UniqueId = atoi(value.c_str());
        else if (key == "params")
            info.NumParams = atoi(value.c_str());
        else if (key == "inputs")
            info.NumInputs = atoi(value.c_str());
        else if (key == "outputs")
            info.NumOutputs = atoi(value.c_str());
    }
    // Covers a child that answered but sent neither a "valid" nor an "error" line, for instance
    // because the plug-in ended the process itself.
    if (!info.Valid && info.Error.empty())
        info.Error = "the plug-in ended without describing itself";
    // An error outweighs a "valid" line, so an entry is never both valid and in error.
    if (!info.Error.empty())
        info.Valid = false;
    return info;
}

std::vector<TVstPluginInfo> vsthostScanFolder(const std::string &Folder, int TimeoutMs)
{
    std::vector<std::string> paths;
    if (DIR *dir = opendir(Folder.c_str())) {
        while (dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            // Longer than three characters, so a file named just ".so" is left out. The test is
            // case-sensitive.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                paths.push_back(Folder + (Folder.empty() || Folder.back() == '/' ? "" : "/") + name);
        }
        closedir(dir);
    }
    // readdir gives no particular order; sorting makes the list the same from one scan to the
    // next.
    std::sort(paths.begin(), paths.end());
    std::vector<TVstPluginInfo> result;
    // Files are tried one after another, so several that hang each add up to TimeoutMs to the
    // scan. A folder that cannot be opened gives an empty list.
    for (const std::string &p : paths)
        result.push_back(vsthostProbe(p, TimeoutMs));
    return result;
}
