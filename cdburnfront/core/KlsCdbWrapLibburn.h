#pragma once
// The wrapper over the burning library's function set (libburnwrap): its
// callbacks become the wrapper's events, on the thread that called the
// library.

#include "cdburnfront/core/KlsCdbWrap.h"

class TCDBurnWrapperLibburn : public TCDBurnWrapper {
public:
    explicit TCDBurnWrapperLibburn(QObject *Owner = nullptr);
    ~TCDBurnWrapperLibburn() override;

    bool GetDeviceInfo(int Index) override;
    bool Idle() override;
    bool Abort() override;
    void DisableAbort() override;
    void EnableAbort() override;
    void LogLine(const QString &Text) override;
    void ErrorLog(const QString &Text) override;
    void Phase(const QString &Text) override;
    void MajorPhase(int Code) override;
    void Progress(int Percent) override;
    bool SaveImage(char *FileName) override;
    void WaitForCD(const QString &Text) override;
    void CloseWaitForCD() override;
    bool QueryTrackAtOnce() override;
    bool QueryOverBurn() override;
    bool UserQuery(int Code) override;
    void LibraryLog(const QString &Text) override;
    void ClearTracks() override;
    bool AddTrack(const QString &FileName, const QString &Title, const QString &Artist, int PauseMs) override;
    bool Init() override;
    bool Done() override;
    bool Burn() override;
    bool Eject() override;
    bool Load() override;
    bool Erase(bool Full) override;
    int EraseTime(bool Full) override;

    // The word Burn hands to the library: the speed, then the option bits.
    int32_t BurnWord() const;
};
