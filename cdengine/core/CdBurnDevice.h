#pragma once
// The machine's CD writers and everything done with one: its identity, the
// disc in it, its speeds, tray and lock, a reset, media arrival and
// removal, and the burn and erase jobs, which run on threads of their own
// and report back on the main thread. A drive runs one job at a time.

#include "cdengine/core/CDBurnTypes.h"
#include "cdengine/core/SCSITypes.h"
#include "cdengine/core/SCSIUnit.h"
#include "cdengine/core/CdBurnEventPoster.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCDBurnAudioTracks;
class TCDBurnDevice;
class TCDBurnEraseThread;
class TCDBurnThread;
class TTxtRscAbstract;
struct TCdRomEnumEntry;

namespace kls::cdrom {
class CdMediaWatch;
}

using TNotifyDeviceEvent = std::function<void(TCDBurnDevice *Sender)>;
using TCDDiskStatusEvent = std::function<void(char DriveLetter)>;

class TCDBurnDeviceInfo : public QObject {
public:
    explicit TCDBurnDeviceInfo(TCDBurnDevice *Owner);
    char DriveLetter() const;
    QString ProductId() const;
    QString DisplayName() const; // vendor and product

private:
    TCDBurnDevice *FDevice;
};

// CD-TEXT of a disc; nothing fills it yet.
class TCDBurnCDDAText : public QObject {
public:
    using QObject::QObject;
    QString Album = QStringLiteral("unknown");
    QString Artist = QStringLiteral("unknown");
    QString Genre;
    QStringList MusicTracks;
};

class TCDBurnDiskInfo : public QObject {
public:
    explicit TCDBurnDiskInfo(TCDBurnDevice *Owner);

    // Profile, emptiness and whether the first track is audio, afresh.
    void Refresh();
    TScsiError GetProfile(TScsiProfileDeviceDiscTypes &Profile);
    // Reads the TOC; true when it lists no entry.
    bool IsEmpty();
    TScsiError ReadToc(TCDBurnToc &Toc);
    // Track 255 is the free (invisible) track; its size is the free space.
    TScsiError ReadTrackRecord(int Track, TCDBurnTrackRecord &Record);
    void GetDeviceAddress(TCDBurnerInfo &Address) const;

    TScsiError LastError() const { return FLastError; }
    const TScsiProfileDeviceDiscTypes &Profile() const { return FProfile; }
    bool Empty() const { return FEmpty; }
    bool AudioDisc() const { return FAudioDisc; }
    TCDBurnCDDAText *CDText() const { return FCDText; }

private:
    TCDBurnDevice *FDevice;
    TScsiRequestContext FContext;
    TScsiError FLastError = TScsiError::Err_None;
    TScsiProfileDeviceDiscTypes FProfile;
    bool FEmpty = true;
    bool FAudioDisc = false;
    TCDBurnCDDAText *FCDText;
};

// Media arrival and removal for any drive letter; the device listens and
// keeps what concerns its own.
class TCDBurnDiskNotify : public QObject {
public:
    using QObject::QObject;
    TCDDiskStatusEvent OnDiskInserted;
    TCDDiskStatusEvent OnDiskRemoved;
    void MediaChanged(char DriveLetter, bool Present);
};

class TCDBurnDevice : public QObject {
public:
    TCDBurnDevice(QObject *Owner, int Index, const TCdRomEnumEntry &Entry);
    ~TCDBurnDevice() override;

    const TCDBurnerInfo &Address() const { return FAddress; }
    TCDBurnDeviceInfo *Info() const { return FInfo; }
    TCDBurnDiskInfo *DiskInfo() const { return FDiskInfo; }
    TCDBurnDiskNotify *DiskNotify() const { return FDiskNotify; }
    bool Busy() const { return FBusy; }

    // Start a job unless one runs; otherwise nothing happens.
    void StartBurn(TCDBurnAudioTracks *Tracks, const TBurnSettings &Settings, const TTxtRscAbstract *Texts);
    // The erase reports its progress as total progress (-1: not told).
    void StartErase(const TBurnSettings &Settings, const TTxtRscAbstract *Texts = nullptr);
    // Whether the disc in the drive can be blanked (a CD-RW).
    bool DiscErasable();
    // The posted result of a job, on the main thread.
    void JobFinished(TScsiError Error);
    void CancelBurn();

    TScsiError ResetDevice();
    TScsiError Eject();
    TScsiError Load();
    TScsiError LockMedium();
    TScsiError UnlockMedium();
    // In x units; all 0 and false when the capabilities page cannot be read.
    bool GetSpeeds(int &CurrentRead, int &MaxRead, int &MaxWrite, int &CurrentWrite);
    bool SetSpeeds(int Read, int Write);
    // The write speeds the drive confirms, ascending; its speeds before the
    // probe are restored.
    std::vector<int> GetWriteSpeeds();

    void DiskInserted(char DriveLetter);
    void DiskRemoved(char DriveLetter);

    TNotifyDeviceEvent OnDiskInsert;
    TNotifyDeviceEvent OnDiskRemove;
    TCDStatusEvent OnStatus;
    TCDBufferStatusEvent OnBufferStatus;
    TCDProgressEvent OnTotalProgress;
    TCDProgressEvent OnTrackProgress;
    TCDBurnResultEvent OnResult;

private:
    void DoStatus(const QString &Text);
    void DoBufferStatus(int Size, int Free);
    void DoTotalProgress(int Percent);
    void DoTrackProgress(int Percent);

    TCDBurnerInfo FAddress;
    TScsiRequestContext FContext;
    TCDBurnDeviceInfo *FInfo;
    TCDBurnDiskInfo *FDiskInfo;
    TCDBurnDiskNotify *FDiskNotify;
    bool FBusy = false;
    QPointer<TCDBurnThread> FBurnThread;
    QPointer<TCDBurnEraseThread> FEraseThread;
    bool FEjectAfterBurn = false;
};

// The drives, listed once when the list is made.
class TCDBurnDevices : public QObject {
public:
    explicit TCDBurnDevices(QObject *Owner = nullptr);
    ~TCDBurnDevices() override;

    int Count() const { return int(FDevices.size()); }
    TCDBurnDevice *GetDevice(int Index) const;

private:
    void MediaChanged(const std::string &Path, bool Present);

    std::vector<TCDBurnDevice *> FDevices;
    std::unique_ptr<kls::cdrom::CdMediaWatch> FWatch;
};
