#pragma once
// The audio CD player component: drives the CD drive's own audio playback
// through the CD audio device's command strings (power on reads the table of
// contents; play, pause, stop, track changes, fast seek, eject) and reports
// disc and track positions and track changes while it plays. Everything
// runs on the main thread through three timers.

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

namespace kls::cdrom {
class MciCdAudio;
}

using TCDPlayerPositionChangeNotify = std::function<void(QObject *Sender, int Min, int Sec)>;
using TCDPlayerTrackChangeNotify = std::function<void(QObject *Sender, int Trk)>;

class TCDPlayer : public QObject {
public:
    explicit TCDPlayer(QObject *AOwner = nullptr);
    ~TCDPlayer() override;

    int DevNr() const { return FDevNr; }
    void SetDevNr(int Value);
    TCDPlayerPositionChangeNotify OnPositionChange;
    TCDPlayerPositionChangeNotify OnTrackPositionChange;
    TCDPlayerTrackChangeNotify OnTrackChange;
    std::function<void(QObject *Sender)> OnStop;
    int TotalLength() const { return FTotalLength; }
    bool Eject() const { return FEject; }
    void SetEject(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Play() const { return FPlay; }
    void SetPlay(bool Value);
    bool Pause() const { return FPause; }
    void SetPause(bool Value);
    int TrackCount() const { return FTOC[0]; }
    int Track();
    void SetTrack(int Value);
    int TrackPosition();
    void SetTrackPosition(int Value);
    int Position();
    void SetPosition(int Value);

    void NextTrack();
    void PrevTrack();
    void StartFastSeek(int Direction);
    void StopFastSeek();

    // Start and length of a track (1..TrackCount), ms; 0 outside.
    int TrackStart(int Trk) const;
    int TrackLength(int Trk) const;

    QTimer *ResumeTimer;
    QTimer *FastSeekTimer;
    int FastSeekTag = 0; // ticks of the fast seek so far
    QTimer *StatusTimer;

private:
    bool Command(const QString &Text);
    // The reply of a status query as a number; 0 on failure or a non-number.
    int StatusNumber(const QString &Text, bool Positive);
    bool MediaPresent();
    bool OpenDevice(int Drive);
    void CloseDevice();
    bool ReadTOC();
    void RefreshStatus();
    void ClearTable();
    void ClearReported();
    void ReportZero();
    void ResumeTimerTimer();
    void FastSeekTimerTimer();
    void StatusTimerTimer();

    std::unique_ptr<kls::cdrom::MciCdAudio> FMci;
    int FDevNr = -1;
    bool FDeviceOpen = false;
    bool FEnabled = false;
    bool FMediaPresent = false;
    bool FPlay = false;
    bool FPause = false;
    bool FEject = false;
    int FTotalLength = 0;
    // 0: track count; 1..99: track starts; 100..198: track lengths; 199: disc start.
    std::array<int, 200> FTOC{};
    int FLastTrack = -1;
    int FLastSecond = -1;
    int FLastTrackSecond = -1;
    int FSeekDirection = 1;
};
