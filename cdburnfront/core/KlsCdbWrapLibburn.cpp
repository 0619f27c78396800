/*
 * Drives the libburnw functions for the front end and turns their callbacks back into method
 * calls. The constructor registers plain functions, Init and Burn pass this as the owner, and each
 * function casts that owner back and calls the matching method, which raises its event if one is
 * set. Init has to succeed before a drive can be read or burned, because it starts the library and
 * fills Devices and DeviceCount. Burn blocks until the job has ended, so its events arrive while
 * it is still running.
 */
#include "cdburnfront/core/KlsCdbWrapLibburn.h"

#include "cdburnfront/core/LibburnWrap.h"

#include <chrono>
#include <thread>

namespace {

// Texts travel to and from the library in the system's 8-bit encoding.
QByteArray ToLibrary(const QString &Text) { return Text.toLocal8Bit(); }
QString FromLibrary(const char *Text) { return Text ? QString::fromLocal8Bit(Text) : QString(); }

// The cast holds because Init and Burn hand over this as exactly this type; a pointer to a base
// class must not be passed there.
TCDBurnWrapperLibburn *Wrapper(void *Owner) { return static_cast<TCDBurnWrapperLibburn *>(Owner); }
// True travels as -1, all bits set, so the engine's test of an abort answer's low byte sees it.
int Answer(bool Value) { return Value ? -1 : 0; }

int CbIdle(void *o) { return Answer(Wrapper(o)->Idle()); }
int CbAbort(void *o) { return Answer(Wrapper(o)->Abort()); }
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

// Registered before Init, since starting the library already forwards queued messages to the
// library log. The engine keeps one set of callbacks for the process; the owner pointer tells
// wrappers apart.
TCDBurnWrapperLibburn::TCDBurnWrapperLibburn(QObject *Owner) : TCDBurnWrapper(Owner)
{
    libburnwSetIdleCallBack(CbIdle);
    libburnwSetAbortCallBack(CbAbort);
    libburnwSetEnableAbortCallBack(CbEnableAbort);
    libburnwSetDisableAbortCallBack(CbDisableAbort);
    libburnwSetLogLineCallBack(CbLogLine);
    libburnwSetErrorLogCallBack(CbErrorLog);
    libburnwSetPhaseCallBack(CbPhase);
    libburnwSetMajorPhaseCallBack(CbMajorPhase);
    libburnwSetProgressCallBack(CbProgress);
    libburnwSetSaveImageCallBack(CbSaveImage);
    libburnwSetWaitForCDCallBack(CbWaitForCD);
    libburnwSetCloseWaitForCDCallBack(CbCloseWaitForCD);
    libburnwSetQueryTrackAtOnceCallBack(CbQueryTrackAtOnce);
    libburnwSetLibraryLogCallBack(CbLibraryLog);
}

// Done only clears Active; libburnwDone then drops the tracks and shuts the library down for the
// whole process.
TCDBurnWrapperLibburn::~TCDBurnWrapperLibburn()
{
    Done();
    libburnwDone();
}

bool TCDBurnWrapperLibburn::GetDeviceInfo(int Index)
{
    // Only indexes inside the table are asked for or written.
    if (Index < 0 || Index >= CDBurnWrapperMaxDevices)
        return false;
    TCDBurnWrapperDevice &device = Devices[size_t(Index)];
    // Emptied first, so a drive that cannot be read leaves a blank record instead of an old one.
    device.Clear();
    char name[256] = {};
    int32_t flags = 0;
    int32_t speeds[CDBurnWrapperMaxSpeeds] = {};
    const int32_t count = libburnwGetDeviceInfo(Index, name, sizeof name, &flags, speeds, CDBurnWrapperMaxSpeeds);
    if (count < 0)
        return false;
    NoteDeviceRead(Index);
    device.Name = FromLibrary(name).trimmed();
    // The library's flags leave out 32, so 64 moves down to bit 5: flags 83 (1, 2, 16 and 64)
    // become Caps 51.
    static const int32_t libraryFlags[] = {1, 2, 4, 8, 16, 64};
    for (int bit = 0; bit < 6; ++bit)
        if (flags & libraryFlags[bit])
            device.Caps |= uint8_t(1u << bit);
    for (int i = 0; i < std::min(count, int32_t(CDBurnWrapperMaxSpeeds)); ++i)
        if (speeds[i] > 0)
            device.Speeds[size_t(device.SpeedCount++)] = speeds[i];
    return true;
}

bool TCDBurnWrapperLibburn::Idle()
{
    // The window serves its events in its own idle handler; the engine only
    // gives the library's wait a pause.
    if (OnIdle)
        return OnIdle(this);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

bool TCDBurnWrapperLibburn::Abort() { return OnAbort ? OnAbort(this) : false; }
void TCDBurnWrapperLibburn::DisableAbort()
{
    if (OnDisableAbort)
        OnDisableAbort(this);
}
void TCDBurnWrapperLibburn::EnableAbort()
{
    if (OnEnableAbort)
        OnEnableAbort(this);
}
void TCDBurnWrapperLibburn::LogLine(const QString &Text)
{
    if (OnLogLine)
        OnLogLine(this, Text);
}
void TCDBurnWrapperLibburn::ErrorLog(const QString &Text)
{
    if (OnErrorLog)
        OnErrorLog(this, Text);
}
void TCDBurnWrapperLibburn::Phase(const QString &Text)
{
    if (OnPhase)
        OnPhase(this, Text);
}
void TCDBurnWrapperLibburn::MajorPhase(int Code)
{
    if (OnMajorPhase)
        OnMajorPhase(this, Code);
}
void TCDBurnWrapperLibburn::Progress(int Percent)
{
    if (OnProgress)
        OnProgress(this, Percent);
}
bool TCDBurnWrapperLibburn::SaveImage(char *FileName) { return OnSaveImage ? OnSaveImage(this, FileName) : false; }
void TCDBurnWrapperLibburn::WaitForCD(const QString &Text)
{
    if (OnWaitForCD)
        OnWaitForCD(this, Text);
}
void TCDBurnWrapperLibburn::CloseWaitForCD()
{
    if (OnCloseWaitForCD)
        OnCloseWaitForCD(this);
}
bool TCDBurnWrapperLibburn::QueryTrackAtOnce() { return OnQueryTrackAtOnce ? OnQueryTrackAtOnce(this) : true; }
bool TCDBurnWrapperLibburn::QueryOverBurn() { return OnQueryOverBurn ? OnQueryOverBurn(this) : true; }
bool TCDBurnWrapperLibburn::UserQuery(int Code) { return OnUserQuery ? OnUserQuery(this, Code) : true; }
void TCDBurnWrapperLibburn::LibraryLog(const QString &Text)
{
    if (OnLibraryLog)
        OnLibraryLog(this, Text);
}

void TCDBurnWrapperLibburn::ClearTracks() { libburnwClearTracks(); }

bool TCDBurnWrapperLibburn::AddTrack(const QString &FileName, const QString &Title, const QString &Artist, int PauseMs)
{
    return libburnwAddTrack(ToLibrary(FileName).constData(), ToLibrary(Title).constData(),
                         ToLibrary(Artist).constData(), PauseMs) == 0;
}

// Can be called again: a started library is not started twice, but its drives are counted and read
// afresh. DeviceCount goes to 0 first and stays there when no drive is found. After a failed start
// the next call tries again.
bool TCDBurnWrapperLibburn::Init()
{
    if (!Initialised && libburnwInit(this, Language == 0 ? "libburn_de.txt" : "libburn_en.txt") == 0)
        Initialised = true;
    if (Initialised) {
        DeviceCount = 0;
        // The table holds 32 drives; any beyond stay unlisted.
        const int32_t count = std::min(libburnwGetDeviceInfoCount(), int32_t(CDBurnWrapperMaxDevices));
        if (count > 0) {
            DeviceCount = count;
            for (int i = 0; i < count; ++i)
                GetDeviceInfo(i);
        }
    }
    Active = Initialised;
    return Initialised;
}

bool TCDBurnWrapperLibburn::Done()
{
    Active = false;
    return true;
}

// Simulate and write swap places: bit 0 of Options becomes 0x200 and bit 1 becomes 0x100. Speed 8
// with both gives 0x308. The speed must stay within 0..255, because a larger one would run into
// the option bits.
int32_t TCDBurnWrapperLibburn::BurnWord() const
{
    static const int32_t bits[] = {0x200, 0x100, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
    int32_t word = Speed;
    for (int bit = 0; bit < 8; ++bit)
        if (Options & (1u << bit))
            word += bits[bit];
    return word;
}

bool TCDBurnWrapperLibburn::Burn()
{
    if (DeviceIndex < 0 || DeviceIndex >= DeviceCount)
        return false;
    // The encoded texts are temporaries that live until the call returns, which is after the burn
    // has ended.
    return libburnwBurn(this, BurnWord(), DeviceIndex, ToLibrary(CDTitle).constData(), ToLibrary(CDArtist).constData()) ==
           0;
}

bool TCDBurnWrapperLibburn::Eject() { return libburnwEjectLoad(DeviceIndex, -1) == 0; }

bool TCDBurnWrapperLibburn::Load()
{
    const bool ok = libburnwEjectLoad(DeviceIndex, 0) == 0;
    // Read directly, past the two-second rule of SetDeviceIndex, because the tray may now hold
    // another disc.
    GetDeviceInfo(DeviceIndex);
    return ok;
}

bool TCDBurnWrapperLibburn::Erase(bool Full) { return libburnwEraseDisc(DeviceIndex, Full ? -1 : 0, 0) == 0; }

// The last argument asks for the expected seconds and erases nothing. Negative answers pass
// through: -1 without a usable drive or disc, -2 or -3 for a disc that cannot be erased.
int TCDBurnWrapperLibburn::EraseTime(bool Full) { return libburnwEraseDisc(DeviceIndex, Full ? -1 : 0, -1); }
