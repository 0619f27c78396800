/*
 * Drives the burning library for the front end and hands its callbacks on to optional handlers.
 * The constructor registers plain functions, Init starts the library and fills the drive table,
 * and tracks are added before Burn. The library gives back the object pointer it got from Init or
 * Burn, and the plain functions turn it into the wrapper whose handler runs. A missing handler has
 * a default answer, so each handler may be left unset.
 */
#include "cdburnfront/core/klscdbWrapNero.h"

#include "cdburnfront/core/nerowrapdll.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace {

// Texts travel to and from the library in the system's 8-bit encoding.
QByteArray ToLibrary(const QString &Text) { return Text.toLocal8Bit(); }
// A null text becomes an empty string, so handlers need no check of their own.
QString FromLibrary(const char *Text) { return Text ? QString::fromLocal8Bit(Text) : QString(); }

// The cast holds because Init and Burn pass this as a TCDBurnWrapperNero pointer; a base-class
// pointer must not be passed instead.
TCDBurnWrapperNero *Wrapper(void *Owner) { return static_cast<TCDBurnWrapperNero *>(Owner); }
// The library's yes is -1 and its no is 0.
int Answer(bool Value) { return Value ? -1 : 0; }

int CbIdle(void *o) { return Answer(Wrapper(o)->Idle()); }
int CbAbort(void *o) { return Answer(Wrapper(o)->Abort()); }
// The comma runs the handler and then yields 0, since these notices carry no answer.
int CbEnableAbort(void *o) { return Wrapper(o)->EnableAbort(), 0; }
int CbDisableAbort(void *o) { return Wrapper(o)->DisableAbort(), 0; }
int CbLogLine(void *o, const char *t) { return Wrapper(o)->LogLine(FromLibrary(t)), 0; }
int CbErrorLog(void *o, const char *t) { return Wrapper(o)->ErrorLog(FromLibrary(t)), 0; }
int CbPhase(void *o, const char *t) { return Wrapper(o)->Phase(FromLibrary(t)), 0; }
int CbMajorPhase(void *o, int32_t v) { return Wrapper(o)->MajorPhase(v), 0; }
int CbProgress(void *o, int32_t v) { return Wrapper(o)->Progress(v), 0; }
int CbSaveImage(void *o, char *b) { return Answer(Wrapper(o)->SaveImage(b)); }
int CbWaitForCD(void *o, const char *t) { return Wrapper(o)->WaitForCD(FromLibrary(t)), 0; }
int CbCloseWaitForCD(void *o) { return Wrapper(o)->CloseWaitForCD(), 0; }
int CbQueryTrackAtOnce(void *o) { return Answer(Wrapper(o)->QueryTrackAtOnce()); }
int CbLibraryLog(void *o, const char *t) { return Wrapper(o)->LibraryLog(FromLibrary(t)), 0; }

} // namespace

TCDBurnWrapperNero::TCDBurnWrapperNero(QObject *Owner) : TCDBurnWrapper(Owner)
{
    nerowSetIdleCallBack(CbIdle);
    nerowSetAbortCallBack(CbAbort);
    nerowSetEnableAbortCallBack(CbEnableAbort);
    nerowSetDisableAbortCallBack(CbDisableAbort);
    nerowSetLogLineCallBack(CbLogLine);
    nerowSetErrorLogCallBack(CbErrorLog);
    nerowSetPhaseCallBack(CbPhase);
    nerowSetMajorPhaseCallBack(CbMajorPhase);
    nerowSetProgressCallBack(CbProgress);
    nerowSetSaveImageCallBack(CbSaveImage);
    nerowSetWaitForCDCallBack(CbWaitForCD);
    nerowSetCloseWaitForCDCallBack(CbCloseWaitForCD);
    nerowSetQueryTrackAtOnceCallBack(CbQueryTrackAtOnce);
    nerowSetLibraryLogCallBack(CbLibraryLog);
}

TCDBurnWrapperNero::~TCDBurnWrapperNero()
{
    Done();
    nerowDone();
}

// Reads one drive into its table entry. The entry is cleared first, so a failed read leaves it
// empty rather than with old data, and the flags can be ORed into zeroed Caps.
bool TCDBurnWrapperNero::GetDeviceInfo(int Index)
{
    // Only indexes inside the table are asked for or written.
    if (Index < 0 || Index >= CDBurnWrapperMaxDevices)
        return false;
    TCDBurnWrapperDevice &device = Devices[size_t(Index)];
    device.Clear();
    char name[256] = {};
    int32_t flags = 0;
    int32_t speeds[CDBurnWrapperMaxSpeeds] = {};
    const int32_t count = nerowGetDeviceInfo(Index, name, sizeof name, &flags, speeds, CDBurnWrapperMaxSpeeds);
    if (count < 0)
        return false;
    NoteDeviceRead(Index);
    device.Name = FromLibrary(name).trimmed();
    // Packs the library's flags into adjacent bits by their place in this list; 32 is skipped.
    // Flags 65 (1 + 64) set bits 0 and 5, giving Caps 33.
    static const int32_t libraryFlags[] = {1, 2, 4, 8, 16, 64};
    for (int bit = 0; bit < 6; ++bit)
        if (flags & libraryFlags[bit])
            device.Caps |= uint8_t(1u << bit);
    // Zero or negative speeds are dropped and the rest close up: 8, 0, 16 is stored as 8, 16 with
    // SpeedCount 2.
    for (int i = 0; i < std::min(count, int32_t(CDBurnWrapperMaxSpeeds)); ++i)
        if (speeds[i] > 0)
            device.Speeds[size_t(device.SpeedCount++)] = speeds[i];
    return true;
}

bool TCDBurnWrapperNero::Idle()
{
    if (OnIdle)
        return OnIdle(this);
    // Without a handler, events are processed here to keep the window responsive while the library
    // holds this thread; the short sleep keeps the wait from using a full core.
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

bool TCDBurnWrapperNero::Abort() { return OnAbort ? OnAbort(this) : false; }
void TCDBurnWrapperNero::DisableAbort()
{
    if (OnDisableAbort)
        OnDisableAbort(this);
}
void TCDBurnWrapperNero::EnableAbort()
{
    if (OnEnableAbort)
        OnEnableAbort(this);
}
void TCDBurnWrapperNero::LogLine(const QString &Text)
{
    if (OnLogLine)
        OnLogLine(this, Text);
}
void TCDBurnWrapperNero::ErrorLog(const QString &Text)
{
    if (OnErrorLog)
        OnErrorLog(this, Text);
}
void TCDBurnWrapperNero::Phase(const QString &Text)
{
    if (OnPhase)
        OnPhase(this, Text);
}
void TCDBurnWrapperNero::MajorPhase(int Code)
{
    if (OnMajorPhase)
        OnMajorPhase(this, Code);
}
void TCDBurnWrapperNero::Progress(int Percent)
{
    if (OnProgress)
        OnProgress(this, Percent);
}
bool TCDBurnWrapperNero::SaveImage(char *FileName) { return OnSaveImage ? OnSaveImage(this, FileName) : false; }
void TCDBurnWrapperNero::WaitForCD(const QString &Text)
{
    if (OnWaitForCD)
        OnWaitForCD(this, Text);
}
void TCDBurnWrapperNero::CloseWaitForCD()
{
    if (OnCloseWaitForCD)
        OnCloseWaitForCD(this);
}
// The questions here and below default to yes without a handler, whereas Abort and SaveImage
// default to no.
bool TCDBurnWrapperNero::QueryTrackAtOnce() { return OnQueryTrackAtOnce ? OnQueryTrackAtOnce(this) : true; }
bool TCDBurnWrapperNero::QueryOverBurn() { return OnQueryOverBurn ? OnQueryOverBurn(this) : true; }
bool TCDBurnWrapperNero::UserQuery(int Code) { return OnUserQuery ? OnUserQuery(this, Code) : true; }
void TCDBurnWrapperNero::LibraryLog(const QString &Text)
{
    if (OnLibraryLog)
        OnLibraryLog(this, Text);
}

void TCDBurnWrapperNero::ClearTracks() { nerowClearTracks(); }

bool TCDBurnWrapperNero::AddTrack(const QString &FileName, const QString &Title, const QString &Artist, int PauseMs)
{
    // The converted texts are temporaries that live until the call returns, so the pointers are
    // valid only that long.
    return nerowAddTrack(ToLibrary(FileName).constData(), ToLibrary(Title).constData(),
                         ToLibrary(Artist).constData(), PauseMs) == 0;
}

// Starts the library once; a later call skips the start but still reads the drives again.
// DeviceCount is reset first, so a zero or negative count leaves no drive listed.
bool TCDBurnWrapperNero::Init()
{
    if (!Initialised && nerowInit(this, Language == 0 ? "nerodeu.txt" : "nero.txt") == 0)
        Initialised = true;
    if (Initialised) {
        DeviceCount = 0;
        // The table holds 32 drives; any beyond stay unlisted.
        const int32_t count = std::min(nerowGetDeviceInfoCount(), int32_t(CDBurnWrapperMaxDevices));
        if (count > 0) {
            DeviceCount = count;
            for (int i = 0; i < count; ++i)
                GetDeviceInfo(i);
        }
    }
    Active = Initialised;
    return Initialised;
}

bool TCDBurnWrapperNero::Done()
{
    // Only marks the wrapper inactive. Initialised stays set, so Init can reactivate it without a
    // new start; the library is shut down in the destructor.
    Active = false;
    return true;
}

int32_t TCDBurnWrapperNero::BurnWord() const
{
    // Option bit n adds the nth value, and the first two are swapped in order: bit 0 gives 0x200,
    // bit 1 gives 0x100. Speed 8 with Options 3 gives 0x308. Speed must fit the low byte, or it
    // would run into these bits.
    static const int32_t bits[] = {0x200, 0x100, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
    int32_t word = Speed;
    for (int bit = 0; bit < 8; ++bit)
        if (Options & (1u << bit))
            word += bits[bit];
    return word;
}

bool TCDBurnWrapperNero::Burn()
{
    // Refuses an index that the last Init did not list.
    if (DeviceIndex < 0 || DeviceIndex >= DeviceCount)
        return false;
    return nerowBurn(this, BurnWord(), DeviceIndex, ToLibrary(CDTitle).constData(), ToLibrary(CDArtist).constData()) ==
           0;
}

bool TCDBurnWrapperNero::Eject() { return nerowEjectLoad(DeviceIndex, -1) == 0; }

bool TCDBurnWrapperNero::Load()
{
    const bool ok = nerowEjectLoad(DeviceIndex, 0) == 0;
    // The entry is read again whether or not loading worked; the result reports the loading alone.
    GetDeviceInfo(DeviceIndex);
    return ok;
}

bool TCDBurnWrapperNero::Erase(bool Full) { return nerowEraseDisc(DeviceIndex, Full ? -1 : 0, 0) == 0; }

// Mode -1 erases nothing: the result is the expected seconds, or a negative code that callers must
// test before using it as a time.
int TCDBurnWrapperNero::EraseTime(bool Full) { return nerowEraseDisc(DeviceIndex, Full ? -1 : 0, -1); }
