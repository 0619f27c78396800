/*
 * Controls an audio CD through MCI command strings and reports position, track and stop through
 * callbacks. ReadTOC() fills FTOC in ms, and track numbers, track starts and seek limits are all
 * derived from it, so it must have run before they mean anything. Position(), Track() and
 * TrackPosition() are more than getters: they ask the device and fire a callback when the value to
 * show has changed. StatusTimer drives them while a disc plays and watches for discs coming and
 * going. A seek during play pauses the sound, and ResumeTimer brings it back a second later.
 */
#include "mainwindow/forms/CDPlayer.h"

#include "platform/cdrom/MciCdAudio.h"
#include "platform/core/Clock.h"

#include <algorithm>

using kls::cdrom::MciCdAudio;

TCDPlayer::TCDPlayer(QObject *AOwner)
    : QObject(AOwner), ResumeTimer(new QTimer(this)), FastSeekTimer(new QTimer(this)), StatusTimer(new QTimer(this)),
      FMci(std::make_unique<MciCdAudio>())
{
    ResumeTimer->setInterval(1000);
    FastSeekTimer->setInterval(55);
    StatusTimer->setInterval(2000);
    connect(ResumeTimer, &QTimer::timeout, this, [this] { ResumeTimerTimer(); });
    connect(FastSeekTimer, &QTimer::timeout, this, [this] { FastSeekTimerTimer(); });
    connect(StatusTimer, &QTimer::timeout, this, [this] { StatusTimerTimer(); });
    FDevNr = kls::cdrom::ReadDefaultCDDrive();
}

TCDPlayer::~TCDPlayer()
{
    // CloseDevice() reports zeros; the callbacks are cleared first so that none reaches an owner
    // that may be going away itself.
    OnPositionChange = nullptr;
    OnTrackPositionChange = nullptr;
    OnTrackChange = nullptr;
    OnStop = nullptr;
    if (FDeviceOpen)
        CloseDevice();
}

bool TCDPlayer::Command(const QString &Text) { return FMci->SendString(Text) == 0; }

int TCDPlayer::StatusNumber(const QString &Text, bool Positive)
{
    QString reply;
    if (FMci->SendString(Text, &reply) != 0)
        return 0;
    bool ok = false;
    const int value = reply.trimmed().toInt(&ok);
    if (!ok || (Positive && value <= 0))
        return 0;
    return value;
}

bool TCDPlayer::MediaPresent()
{
    QString reply;
    return FMci->SendString(QStringLiteral("status cdaudio media present"), &reply) == 0
           && reply.toLower() == QLatin1String("true");
}

void TCDPlayer::SetDevNr(int Value)
{
    if (FDeviceOpen) {
        CloseDevice();
        OpenDevice(Value);
    } else {
        FDevNr = Value;
        kls::cdrom::WriteDefaultCDDrive(Value);
    }
}

void TCDPlayer::SetEnabled(bool Value)
{
    // Both flags must match: a device left open after a failed ReadTOC() has FEnabled false, and
    // SetEnabled(false) must still close it.
    if (Value == FEnabled && Value == FDeviceOpen)
        return;
    if (Value)
        OpenDevice(FDevNr);
    else
        CloseDevice();
}

bool TCDPlayer::OpenDevice(int Drive)
{
    if (FDeviceOpen)
        return Drive == FDevNr;
    FDevNr = Drive;
    kls::cdrom::WriteDefaultCDDrive(Drive);
    FEject = false;
    if (Command(QStringLiteral("open cdaudio"))) {
        kls::clock().sleep(500);
        FMediaPresent = MediaPresent();
        FDeviceOpen = true;
        if (FMediaPresent) {
            FEnabled = ReadTOC();
        } else {
            Command(QStringLiteral("set cdaudio door closed"));
            FEnabled = true;
        }
    }
    if (FEnabled && FMediaPresent) {
        RefreshStatus();
    } else {
        if (FDeviceOpen) {
            StatusTimer->setInterval(2000);
            StatusTimer->start();
        }
        ReportZero();
    }
    return FEnabled;
}

void TCDPlayer::CloseDevice()
{
    // Must come before the flags are cleared, because SetPlay() sends no stop once FDeviceOpen or
    // FMediaPresent is false.
    SetPlay(false);
    kls::clock().sleep(50);
    Command(QStringLiteral("close cdaudio"));
    kls::clock().sleep(50);
    StatusTimer->stop();
    FDeviceOpen = false;
    FEnabled = false;
    FMediaPresent = false;
    FPause = false;
    ClearTable();
    ReportZero();
}

void TCDPlayer::ClearTable()
{
    FTOC.fill(0);
    FTotalLength = 0;
}

void TCDPlayer::ClearReported()
{
    FLastTrack = -1;
    FLastSecond = -1;
    FLastTrackSecond = -1;
}

void TCDPlayer::ReportZero()
{
    ClearReported();
    FLastTrack = 0;
    FLastSecond = 0;
    FLastTrackSecond = 0;
    if (OnTrackChange)
        OnTrackChange(this, 0);
    if (OnPositionChange)
        OnPositionChange(this, 0, 0);
    if (OnTrackPositionChange)
        OnTrackPositionChange(this, 0, 0);
}

bool TCDPlayer::ReadTOC()
{
    FTOC[0] = 0;
    if (!Command(QStringLiteral("set cdaudio time format ms")))
        return false;
    FTotalLength = StatusNumber(QStringLiteral("status cdaudio length"), true);
    int count = 0;
    if (FTotalLength > 0) {
        for (int t = 1; t <= 99; ++t) {
            const int length = StatusNumber(QStringLiteral("status cdaudio length track ") + QString::number(t), true);
            if (length < 1)
                break;
            FTOC[size_t(99 + t)] = length;
            count = t;
        }
    }
    FTOC[0] = count;
    if (count == 0)
        return false;
    // FTOC holds the track count at 0, the starts at 1 to 99, the lengths at 100 to 198 and the
    // position read here at 199. Starts are summed up from the lengths: with 2000 at 199 and a
    // first track of 180000 ms, track 1 starts at 2050 and track 2 at 182050.
    FTOC[199] = StatusNumber(QStringLiteral("status cdaudio position"), false);
    FTOC[1] = FTOC[199] + 50;
    for (int t = 2; t <= count; ++t)
        FTOC[size_t(t)] = FTOC[size_t(t - 1)] + FTOC[size_t(98 + t)];
    return true;
}

void TCDPlayer::RefreshStatus()
{
    ClearReported();
    Position();
    Track();
    TrackPosition();
    FMediaPresent = MediaPresent();
    StatusTimer->setInterval(2000);
    StatusTimer->start();
}

int TCDPlayer::TrackStart(int Trk) const { return Trk >= 1 && Trk <= FTOC[0] ? FTOC[size_t(Trk)] : 0; }

int TCDPlayer::TrackLength(int Trk) const { return Trk >= 1 && Trk <= FTOC[0] ? FTOC[size_t(99 + Trk)] : 0; }

int TCDPlayer::Position()
{
    if (!FDeviceOpen)
        return 0;
    const int position = StatusNumber(QStringLiteral("status cdaudio position"), false);
    const int second = position / 1000;
    if (second != FLastSecond) {
        FLastSecond = second;
        if (OnPositionChange)
            OnPositionChange(this, position / 60000, second % 60);
    }
    // SetPlay(false) comes before OnStop, so the callback sees a stopped player and the end is
    // reported once.
    if (FPlay && position >= FTotalLength) {
        SetPlay(false);
        if (OnStop)
            OnStop(this);
    }
    return position;
}

int TCDPlayer::Track()
{
    if (!FDeviceOpen)
        return 0;
    const int position = Position();
    int track = std::max(1, FTOC[0]);
    // Searches down from the last track and counts a track as begun 1500 ms before its start: with
    // track 3 at 400000, position 398600 already belongs to it. TrackPosition() therefore has to
    // cut negative values to 0.
    while (track > 1 && FTOC[size_t(track)] - 1500 > position)
        --track;
    if (FTOC[0] == 0)
        track = 0;
    if (track != FLastTrack) {
        FLastTrack = track;
        if (OnTrackChange)
            OnTrackChange(this, track);
    }
    return track;
}

int TCDPlayer::TrackPosition()
{
    const int track = Track();
    const int position = track > 0 ? std::max(0, Position() - FTOC[size_t(track)]) : 0;
    const int second = position / 1000;
    if (second != FLastTrackSecond) {
        FLastTrackSecond = second;
        if (OnTrackPositionChange)
            OnTrackPositionChange(this, position / 60000, second % 60);
    }
    return position;
}

void TCDPlayer::SetPosition(int Value)
{
    if (!FDeviceOpen)
        return;
    // With an empty table FTotalLength is 0; the inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    Value = std::clamp(Value, FTOC[199], std::max(FTOC[199], FTotalLength));
    if (Value == Position())
        return;
    // A running ResumeTimer counts as playing, so quick seeks in a row restart the wait each time
    // and the sound returns one second after the last.
    const bool resume = FPlay || ResumeTimer->isActive();
    ResumeTimer->stop();
    if (FPlay && !FPause)
        Command(QStringLiteral("pause cdaudio"));
    Command(QStringLiteral("seek cdaudio to ") + QString::number(Value));
    Position();
    TrackPosition();
    if (resume)
        ResumeTimer->start(1000);
}

void TCDPlayer::ResumeTimerTimer()
{
    ResumeTimer->stop();
    if (FPlay && !FPause) {
        Command(QStringLiteral("resume cdaudio"));
        Command(QStringLiteral("play cdaudio"));
    }
}

void TCDPlayer::SetTrackPosition(int Value)
{
    const int track = Track();
    if (track < 1)
        return;
    Value = std::clamp(Value, 0, std::max(0, FTOC[size_t(99 + track)] - 1));
    SetPosition(FTOC[size_t(track)] + Value);
    TrackPosition();
}

void TCDPlayer::SetTrack(int Value)
{
    if (!FDeviceOpen || FTOC[0] < 1)
        return;
    Value = std::clamp(Value, 1, FTOC[0]);
    if (Value == Track())
        return;
    const bool playing = FPlay;
    // Stopped first so that SetPosition() sees FPlay false: it then sends no pause and, unless
    // ResumeTimer was still running, arms no delayed resume.
    if (playing)
        SetPlay(false);
    ClearReported();
    SetPosition(FTOC[size_t(Value)]);
    TrackPosition();
    if (playing)
        SetPlay(true);
}

void TCDPlayer::SetPlay(bool Value)
{
    if (!FDeviceOpen || !FMediaPresent) {
        FPlay = false;
        return;
    }
    if (Value && !FPlay) {
        // While paused only the flag is set and no command goes out; SetPause(false) then starts
        // the sound.
        FPlay = FPause ? true : Command(QStringLiteral("play cdaudio"));
        StatusTimer->setInterval(900);
    } else if (!Value && FPlay) {
        Command(QStringLiteral("stop cdaudio"));
        FPlay = false;
        StatusTimer->setInterval(2000);
    }
    ClearReported();
}

void TCDPlayer::SetPause(bool Value)
{
    if (!FDeviceOpen)
        return;
    if (FPlay) {
        if (Value) {
            Command(QStringLiteral("pause cdaudio"));
        } else {
            Command(QStringLiteral("resume cdaudio"));
            Command(QStringLiteral("play cdaudio"));
        }
    }
    // Kept even when nothing plays, so a later SetPlay(true) begins paused.
    FPause = Value;
}

void TCDPlayer::SetEject(bool Value)
{
    if (!FDeviceOpen)
        return;
    if (Value) {
        // The pause is lifted first, otherwise FPause would outlive the stop and the next play
        // would stay silent. StatusTimerTimer() reports the zeros and the stop once the disc no
        // longer shows as present.
        SetPause(false);
        SetPlay(false);
        Command(QStringLiteral("set cdaudio door open"));
        ClearTable();
    } else {
        Command(QStringLiteral("set cdaudio door closed"));
    }
    FEject = Value;
}

void TCDPlayer::NextTrack()
{
    const int track = Track();
    if (track < FTOC[0])
        SetTrack(track + 1);
}

void TCDPlayer::PrevTrack()
{
    const int track = Track();
    // At 2500 ms into track 3 this goes back to its start, at 1500 ms to track 2; early in track 1
    // nothing happens.
    if (TrackPosition() > 2000)
        SetTrackPosition(0);
    else if (track >= 2)
        SetTrack(track - 1);
}

void TCDPlayer::StartFastSeek(int Direction)
{
    FSeekDirection = Direction < 0 ? -1 : 1;
    SetPosition(Position() + 1000 * FSeekDirection);
    FastSeekTag = 0;
    FastSeekTimer->start(55);
}

void TCDPlayer::StopFastSeek() { FastSeekTimer->stop(); }

void TCDPlayer::FastSeekTimerTimer()
{
    // Ticks come every 55 ms. The first ten do nothing, so a short press moves just the one second
    // from StartFastSeek(). Ticks 11 to 29 move 1 s each, and from tick 30, after about 1.65 s,
    // the step is 5 s.
    ++FastSeekTag;
    if (FastSeekTag > 10)
        SetPosition(Position() + (FastSeekTag >= 30 ? 5000 : 1000) * FSeekDirection);
}

void TCDPlayer::StatusTimerTimer()
{
    if (FPlay) {
        TrackPosition();
        Track();
    }
    const bool media = MediaPresent();
    // FMediaPresent still holds the state of the last check, so a branch runs when a disc comes or
    // goes, not on every tick.
    if (media && !FMediaPresent) {
        FMediaPresent = true;
        if (ReadTOC()) {
            FEnabled = true;
            RefreshStatus();
        }
    } else if (!media && FMediaPresent) {
        if (FPlay)
            Command(QStringLiteral("stop cdaudio"));
        FPlay = false;
        FPause = false;
        FEject = true;
        ClearTable();
        ReportZero();
        if (OnStop)
            OnStop(this);
    }
    FMediaPresent = media;
    StatusTimer->setInterval(FPlay ? 900 : 2000);
}
