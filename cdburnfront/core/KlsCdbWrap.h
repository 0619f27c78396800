#pragma once
// The front end's view of a burning library: the drive table, the CD's
// title and artist, the option bits and write speed of the next burn, and
// the events through which the library reports while it works. The
// operations are those of the library; a subclass binds them to one.

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

constexpr int CDBurnWrapperMaxDevices = 32;
constexpr int CDBurnWrapperMaxSpeeds = 64;
// The file-name buffer a library hands to SaveImage: this many bytes, the
// terminating zero included.
constexpr int CDBurnWrapperImageNameSize = 4096;

// Option bits of TCDBurnWrapper::Options.
enum : uint8_t {
    cdbwoSimulate = 1,
    cdbwoWrite = 2,
    cdbwoUnderrunProtection = 4,
    cdbwoTrackAtOnce = 8, // cleared: disc-at-once
    cdbwoCdText = 16,
    cdbwoSpeedTest = 32,
    cdbwoNoPause = 64,
    cdbwoNoEject = 128,
};

struct TCDBurnWrapperDevice {
    QString Name;
    uint8_t Caps = 0;
    int32_t SpeedCount = 0;
    std::array<int32_t, CDBurnWrapperMaxSpeeds> Speeds {};
    // The speeds shown until the library has described the drive.
    void SetDefaultSpeeds();
    void Clear();
};

class TCDBurnWrapper : public QObject {
public:
    explicit TCDBurnWrapper(QObject *Owner = nullptr);

    bool Initialised = false;
    bool Active = false;
    int32_t Language = 0; // 0 German messages, else English
    int32_t DeviceIndex = 0;

    std::function<bool(TCDBurnWrapper *)> OnIdle;
    std::function<bool(TCDBurnWrapper *)> OnAbort;
    std::function<void(TCDBurnWrapper *)> OnDisableAbort;
    std::function<void(TCDBurnWrapper *)> OnEnableAbort;
    std::function<void(TCDBurnWrapper *, int)> OnProgress;
    std::function<void(TCDBurnWrapper *, const QString &)> OnPhase;
    std::function<void(TCDBurnWrapper *, int)> OnMajorPhase;
    std::function<void(TCDBurnWrapper *, const QString &)> OnLogLine;
    std::function<void(TCDBurnWrapper *, const QString &)> OnErrorLog;
    std::function<bool(TCDBurnWrapper *, char *)> OnSaveImage;
    std::function<void(TCDBurnWrapper *, const QString &)> OnWaitForCD;
    std::function<void(TCDBurnWrapper *)> OnCloseWaitForCD;
    std::function<bool(TCDBurnWrapper *)> OnQueryOverBurn;
    std::function<bool(TCDBurnWrapper *)> OnQueryTrackAtOnce;
    std::function<bool(TCDBurnWrapper *, int)> OnUserQuery;
    // The burning library's own lines (English, technical), for the log
    // file only; called on the thread that called the library.
    std::function<void(TCDBurnWrapper *, const QString &)> OnLibraryLog;

    QString CDTitle = QStringLiteral("CDTitle");
    QString CDArtist = QStringLiteral("CDArtist");
    uint8_t Options = cdbwoSimulate | cdbwoWrite;
    int32_t DeviceCount = 0;
    std::array<TCDBurnWrapperDevice, CDBurnWrapperMaxDevices> Devices;
    int32_t Speed = 8;

    virtual bool GetDeviceInfo(int Index) = 0;
    virtual bool Idle() = 0;
    virtual bool Abort() = 0;
    virtual void DisableAbort() = 0;
    virtual void EnableAbort() = 0;
    virtual void LogLine(const QString &Text) = 0;
    virtual void ErrorLog(const QString &Text) = 0;
    virtual void Phase(const QString &Text) = 0;
    virtual void MajorPhase(int Code) = 0;
    virtual void Progress(int Percent) = 0;
    virtual bool SaveImage(char *FileName) = 0;
    virtual void WaitForCD(const QString &Text) = 0;
    virtual void CloseWaitForCD() = 0;
    virtual bool QueryTrackAtOnce() = 0;
    virtual bool QueryOverBurn() = 0;
    virtual bool UserQuery(int Code) = 0;
    virtual void LibraryLog(const QString &Text) = 0;
    virtual void ClearTracks() {}
    virtual bool AddTrack(const QString &FileName, const QString &Title, const QString &Artist, int PauseMs) = 0;
    virtual bool Init() = 0;
    virtual bool Done() = 0;
    virtual bool Burn() = 0;
    virtual bool Eject() = 0;
    virtual bool Load() = 0;
    virtual bool Erase(bool Full) = 0;
    virtual int EraseTime(bool Full) = 0;

    // Chooses the drive and reads its record again, unless it was read in
    // the last two seconds.
    void SetDeviceIndex(int Index);
    // The drive record of an index, or null outside the table.
    const TCDBurnWrapperDevice *Device(int Index) const;

protected:
    // GetDeviceInfo read the record of Index just now.
    void NoteDeviceRead(int Index);

private:
    std::array<int64_t, CDBurnWrapperMaxDevices> FReadAt{}; // clock milliseconds, 0: never
};
