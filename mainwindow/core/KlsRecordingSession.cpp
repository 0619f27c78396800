#include "mainwindow/core/KlsRecordingSession.h"

#include "mainwindow/core/KlsRecordPump.h"
#include "mainwindow/core/KlsStreamerLink.h"
#include "wavedata/core/formats/WavFile.h"

TRecordingSession::TRecordingSession(QObject *Parent) : QObject(Parent) {}

TRecordingSession::~TRecordingSession() = default;

qint64 TRecordingSession::FileSize() const
{
    return Saver && Recording() ? qint64(Saver->GetFileSize()) : -1;
}

bool TRecordingSession::Start(const TRemoteRecordTarget &Target)
{
    return OnStart && OnStart(Target) && Recording();
}

void TRecordingSession::Stop()
{
    if (Recording() && OnStop)
        OnStop();
}

bool TRecordingSession::SetPaused(bool On)
{
    if (!Recording())
        return false;
    SetState(On ? TState::Paused : TState::Recording);
    return true;
}

void TRecordingSession::Started()
{
    SetState(TState::Recording);
}

void TRecordingSession::Stopped()
{
    SetState(TState::Stopped);
}

void TRecordingSession::SetState(TState State)
{
    if (State == FState)
        return;
    FState = State;
    emit stateChanged(State);
}
