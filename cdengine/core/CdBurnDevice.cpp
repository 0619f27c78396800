/*
 * Makes one device object for each enumerated drive and sends its commands with that drive's
 * address. A burn or an erase marks the device busy, locks the tray and starts a thread whose
 * outputs lead to the device's handlers; the result ends in JobFinished, which disposes of the
 * thread, reports, unlocks and clears the busy mark. Media changes arrive from the bus watch by
 * device path, are queued to the list's thread, turned into a drive letter and offered to the
 * devices, which act only on their own letter.
 */
#include "cdengine/core/CdBurnDevice.h"

#include "cdengine/core/CDBurnThread.h"
#include "cdengine/core/CDROMIOCTL.h"
#include "cdengine/core/CdBurnEraseThread.h"
#include "cdengine/core/MqScsi.h"
#include "platform/cdrom/ScsiDevice.h"

#include <QMetaObject>

TCDBurnDeviceInfo::TCDBurnDeviceInfo(TCDBurnDevice *Owner) : QObject(Owner), FDevice(Owner) {}

char TCDBurnDeviceInfo::DriveLetter() const { return FDevice->Address().DriveLetter; }
QString TCDBurnDeviceInfo::ProductId() const { return FDevice->Address().ProductId; }
QString TCDBurnDeviceInfo::DisplayName() const { return FDevice->Address().DisplayName; }

TCDBurnDiskInfo::TCDBurnDiskInfo(TCDBurnDevice *Owner)
    : QObject(Owner), FDevice(Owner), FCDText(new TCDBurnCDDAText(this))
{
}

void TCDBurnDiskInfo::Refresh()
{
    GetProfile(FProfile);
    FEmpty = false;
    FAudioDisc = false;
    TCDBurnToc toc;
    // This replaces the error GetProfile left, so after a refresh LastError tells of the TOC read
    // only.
    ReadToc(toc);
    FEmpty = toc.Count < 1;
    // The count is tested first, so the first entry is looked at only when there is one.
    FAudioDisc = toc.Count > 0 && (toc.Entries[0].Flags & TocFlagTwoChannelAudio);
}

TScsiError TCDBurnDiskInfo::GetProfile(TScsiProfileDeviceDiscTypes &Profile)
{
    return FLastError = ScsiGetCurrentProfile(FDevice->Address(), Profile, FContext);
}

bool TCDBurnDiskInfo::IsEmpty()
{
    TCDBurnToc toc;
    ReadToc(toc);
    // Updates the stored flag as well; the profile and the audio flag stay as the last Refresh
    // left them.
    return FEmpty = toc.Count <= 0;
}

TScsiError TCDBurnDiskInfo::ReadToc(TCDBurnToc &Toc)
{
    return FLastError = ScsiReadTocRecord(FDevice->Address(), Toc, FContext);
}

TScsiError TCDBurnDiskInfo::ReadTrackRecord(int Track, TCDBurnTrackRecord &Record)
{
    return FLastError = ScsiReadTrackRecord(FDevice->Address(), Track, Record, FContext);
}

void TCDBurnDiskInfo::GetDeviceAddress(TCDBurnerInfo &Address) const { Address = FDevice->Address(); }

void TCDBurnDiskNotify::MediaChanged(char DriveLetter, bool Present)
{
    const char letter = char(QChar::toUpper(char16_t(DriveLetter)));
    if (Present && OnDiskInserted)
        OnDiskInserted(letter);
    else if (!Present && OnDiskRemoved)
        OnDiskRemoved(letter);
}

TCDBurnDevice::TCDBurnDevice(QObject *Owner, int Index, const TCdRomEnumEntry &Entry) : QObject(Owner)
{
    FAddress.Index = Index;
    FAddress.ProductId = Entry.Product.trimmed();
    FAddress.VendorId = Entry.Vendor.trimmed();
    FAddress.DisplayName = FAddress.VendorId + QLatin1Char(' ') + FAddress.ProductId;
    FAddress.VendorSpecific = Entry.VendorSpecific;
    FAddress.Revision = Entry.Revision;
    FAddress.DriveLetter = Entry.DriveLetter;
    FAddress.HaId = Entry.HaId;
    FAddress.Target = Entry.Target;
    FAddress.Lun = Entry.Lun;
    FAddress.Address = ScsiPackAddress(Entry.HaId, Entry.Target, Entry.Lun, Entry.DriveLetter);
    FAddress.DevicePath = Entry.DevicePath;
    FInfo = new TCDBurnDeviceInfo(this);
    FDiskInfo = new TCDBurnDiskInfo(this);
    // Already sends commands to the drive, so FAddress has to be complete by now.
    FDiskInfo->Refresh();
    FDiskNotify = new TCDBurnDiskNotify(this);
    FDiskNotify->OnDiskInserted = [this](char Letter) { DiskInserted(Letter); };
    FDiskNotify->OnDiskRemoved = [this](char Letter) { DiskRemoved(Letter); };
}

TCDBurnDevice::~TCDBurnDevice()
{
    // The job's thread ends before its device; a burn is cancelled first.
    if (FBurnThread)
        FBurnThread->Cancel();
    // Without a job the pointer is null and the delete does nothing.
    delete FBurnThread.data();
    delete FEraseThread.data();
}

void TCDBurnDevice::StartBurn(TCDBurnAudioTracks *Tracks, const TBurnSettings &Settings,
                              const TTxtRscAbstract *Texts)
{
    // FBusy is tested besides the threads because JobFinished clears the thread pointers before it
    // calls OnResult: a handler that starts the next job from there is still turned away.
    if (FBurnThread || FEraseThread || FBusy)
        return;
    FBusy = true;
    // The result is not looked at, so a drive that refuses the lock still gets its job.
    LockMedium();
    // Kept in the device, as JobFinished decides about the tray without the settings at hand.
    FEjectAfterBurn = Settings.EjectAfterBurn;
    auto *thread = new TCDBurnThread(FAddress, Texts, Tracks, Settings, this);
    thread->Outputs.Status = [this](const QString &Text) { DoStatus(Text); };
    thread->Outputs.BufferStatus = [this](int Size, int Free) { DoBufferStatus(Size, Free); };
    thread->Outputs.TrackProgress = [this](int Percent) { DoTrackProgress(Percent); };
    thread->Outputs.TotalProgress = [this](int Percent) { DoTotalProgress(Percent); };
    thread->Outputs.Result = [this](TScsiError Error) { JobFinished(Error); };
    // The outputs are set before the thread starts, so its first report already finds them.
    FBurnThread = thread;
    thread->start(QThread::TimeCriticalPriority);
}

void TCDBurnDevice::StartErase(const TBurnSettings &Settings, const TTxtRscAbstract *Texts)
{
    if (FBurnThread || FEraseThread || FBusy)
        return;
    FBusy = true;
    LockMedium();
    auto *thread = new TCDBurnEraseThread(FAddress, Settings, Texts, this);
    thread->StatusOutput = [this](const QString &Text) { DoStatus(Text); };
    thread->ProgressOutput = [this](int Percent) { DoTotalProgress(Percent); };
    thread->ResultOutput = [this](TScsiError Error) { JobFinished(Error); };
    FEraseThread = thread;
    thread->start();
}

void TCDBurnDevice::JobFinished(TScsiError Error)
{
    // Noted before the pointers are cleared. FEjectAfterBurn keeps its value from the last burn,
    // so without this test an erase could open the tray too.
    const bool burn = FBurnThread;
    // The result is the thread's last report; the thread object goes once
    // the call that carries it has returned.
    if (FBurnThread) {
        // The result can arrive while the thread is still on its way out, and a QThread must not
        // be destroyed while it runs.
        FBurnThread->wait();
        FBurnThread->deleteLater();
        FBurnThread = nullptr;
    }
    if (FEraseThread) {
        FEraseThread->wait();
        FEraseThread->deleteLater();
        FEraseThread = nullptr;
    }
    if (OnResult)
        OnResult(Error);
    // A drive that stopped answering would only hold the window for the
    // time-out of each command.
    if (Error != TScsiError::Err_CommandTimeout) {
        // The lock has to go first, as a drive whose medium is locked refuses to eject it.
        UnlockMedium();
        if (burn && FEjectAfterBurn)
            Eject();
    }
    FBusy = false;
}

void TCDBurnDevice::CancelBurn()
{
    // An erase is not affected; it runs to its end.
    if (FBurnThread)
        FBurnThread->Cancel();
}

void TCDBurnDevice::DoStatus(const QString &Text)
{
    if (OnStatus)
        OnStatus(Text);
}

void TCDBurnDevice::DoBufferStatus(int Size, int Free)
{
    if (OnBufferStatus)
        OnBufferStatus(Size, Free);
}

void TCDBurnDevice::DoTotalProgress(int Percent)
{
    if (OnTotalProgress)
        OnTotalProgress(Percent);
}

void TCDBurnDevice::DoTrackProgress(int Percent)
{
    if (OnTrackProgress)
        OnTrackProgress(Percent);
}

TScsiError TCDBurnDevice::ResetDevice() { return ScsiResetDevice(FAddress, 5000); }

TScsiError TCDBurnDevice::Eject() { return ScsiStartStopUnit(FAddress, false, true, true, FContext); }

TScsiError TCDBurnDevice::Load() { return ScsiStartStopUnit(FAddress, true, true, true, FContext); }

TScsiError TCDBurnDevice::LockMedium() { return ScsiPreventAllowRemoval(FAddress, true, FContext); }

TScsiError TCDBurnDevice::UnlockMedium() { return ScsiPreventAllowRemoval(FAddress, false, FContext); }

bool TCDBurnDevice::DiscErasable()
{
    // Only a rewritable disc can be blanked; the drive refuses a CD-R only
    // once the erase has begun, with a bare error.
    TScsiProfileDeviceDiscTypes profile;
    // A profile that cannot be read counts as not erasable.
    return FDiskInfo->GetProfile(profile) == TScsiError::Err_None && profile.Text == QLatin1String("CD-RW");
}

bool TCDBurnDevice::GetSpeeds(int &CurrentRead, int &MaxRead, int &MaxWrite, int &CurrentWrite)
{
    // The maximum read speed is passed before the current one, in another order than this method's
    // own parameters.
    return ScsiGetDriveSpeeds(FAddress, MaxRead, CurrentRead, MaxWrite, CurrentWrite, FContext) ==
           TScsiError::Err_None;
}

bool TCDBurnDevice::SetSpeeds(int Read, int Write)
{
    return ScsiSetCdSpeed(FAddress, Read, Write, FContext) == TScsiError::Err_None;
}

// Finds the speeds by trial: each candidate is set and read back, and counts only when the drive
// reports the same number. If 52 is asked for and 48 comes back, 52 is left out. Each step changes
// the drive's real setting.
std::vector<int> TCDBurnDevice::GetWriteSpeeds()
{
    std::vector<int> speeds;
    int read = 0, maxRead = 0, maxWrite = 0, write = 0;
    // Without a first reading there would be nothing to restore, so no speed is tried and the list
    // stays empty.
    if (!GetSpeeds(read, maxRead, maxWrite, write))
        return speeds;
    // The readings in the loop overwrite read and write, so the speeds to restore are kept apart.
    const int read0 = read, write0 = write;
    for (int s : {1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 52, 56}) {
        SetSpeeds(read, s);
        if (GetSpeeds(read, maxRead, maxWrite, write) && write == s)
            speeds.push_back(s);
    }
    SetSpeeds(read0, write0);
    return speeds;
}

void TCDBurnDevice::DiskInserted(char DriveLetter)
{
    if (QChar::toUpper(char16_t(DriveLetter)) != QChar::toUpper(char16_t(FAddress.DriveLetter)))
        return;
    // Comes before the handler, which then finds the new disc's data in DiskInfo.
    FDiskInfo->Refresh();
    if (OnDiskInsert)
        OnDiskInsert(this);
}

void TCDBurnDevice::DiskRemoved(char DriveLetter)
{
    if (QChar::toUpper(char16_t(DriveLetter)) == QChar::toUpper(char16_t(FAddress.DriveLetter)) && OnDiskRemove)
        OnDiskRemove(this);
}

TCDBurnDevices::TCDBurnDevices(QObject *Owner) : QObject(Owner)
{
    TCdRomEnumTable table;
    CdRomEnumDrives(table);
    // The index a device gets is also its place in FDevices, so GetDevice finds it by the same
    // number.
    for (size_t i = 0; i < table.Drives.size(); ++i)
        FDevices.push_back(new TCDBurnDevice(this, int(i), table.Drives[i]));
    FWatch = kls::cdrom::cdBus().WatchMedia([this](const std::string &Path, bool Present) {
        // Queued, so the change is handled on this object's thread whichever thread the watch
        // calls from. Path and Present are captured by value, as the callback has returned by
        // then.
        QMetaObject::invokeMethod(this, [this, Path, Present] { MediaChanged(Path, Present); }, Qt::QueuedConnection);
    });
}

// The watch's callback uses this object, so the watch ends while the list and its devices still
// exist.
TCDBurnDevices::~TCDBurnDevices() { FWatch.reset(); }

TCDBurnDevice *TCDBurnDevices::GetDevice(int Index) const
{
    return Index >= 0 && Index < Count() ? FDevices[size_t(Index)] : nullptr;
}

void TCDBurnDevices::MediaChanged(const std::string &Path, bool Present)
{
    char letter = 0;
    // The watch knows drives by path, the devices' listeners by letter. A path that matches no
    // listed drive leaves the letter 0 and the change is ignored.
    for (TCDBurnDevice *d : FDevices)
        if (d->Address().DevicePath == Path)
            letter = d->Address().DriveLetter;
    if (!letter)
        return;
    // Every drive hears it, as every window hears a device broadcast.
    for (TCDBurnDevice *d : FDevices)
        d->DiskNotify()->MediaChanged(letter, Present);
}
