#pragma once
// The main window's side of the session: the questions an operation asks
// the user, the window's part of opening and saving a document, the remote
// commands that act on windows, and its play chain.

#include "mainwindow/core/KlsRemoteDispatcher.h"
#include "mainwindow/core/KlsPlayChain.h"
#include "mainwindow/core/KlsSession.h"

#include <QPointer>

class QWidget;
class TMainForm;

class TMainSessionHost final : public TKlsSessionHost, public TKlsRemoteWindow {
public:
    explicit TMainSessionHost(TMainForm &Form) : F(Form) {}

    bool WindowBusy() const override;
    bool AskBeforeReplacing(const TWav &Wav) override;
    int TargetSlot(int Active) override;
    bool OpenSpecial(const QString &FileName, TWav &Wav, TWavLoad *&Loader, float CDVolume, int &Code) override;
    void OpenFailed(int Slot, const QString &FileName, int Code, bool ShowErrors) override;
    void DocumentOpened(int Slot, bool AskClipboard) override;
    std::unique_ptr<TSaveProgressWindow> NewSaveProgress() override;
    void SaveStarting() override;
    void SaveFinished() override;
    int AskTimeGrid(int Grid) override;
    bool SelectedRange(int32_t &First, int32_t &Last, bool InEditModeOnly) override;
    void PositionChanged() override;

    // KlsMainRemote.cpp
    qint64 RunWindowCommand(const TKlsRemoteStruct &Rec) override;
    void ShowRemoteDebug(const TKlsRemoteStruct &Rec) override;
    void RemoteCommandStarting() override;
    void RemoteCommandDone() override;

private:
    TMainForm &F;
    // The window active when a command came, active again after it.
    QPointer<QWidget> FActive;
};

// The window's racks, speed, pitch and file output in a play start, and the
// controls that show the transport's state (KlsMainTransport.cpp).
class TMainPlayChain final : public TKlsPlayChain {
public:
    explicit TMainPlayChain(TMainForm &Form) : F(Form) {}

    void BindTransport(TTransport &T) override;
    bool MayStart() override;
    bool StereoForMono() override;
    void PlayRange(int32_t &First, int32_t &Last) override;
    void StartRefused(bool TooShort, bool Quiet) override;
    int PrepareBlocks() override;
    bool BeginOutput(int Frequency, int Channels) override;
    int DeviceStarted(bool Running) override;
    void ShowPlayState(bool Running) override;
    void StoppingPlayback() override;
    void PlaybackStopped() override;
    void ShowStopped() override;
    void StopRecording() override;
    bool PlayEnded(bool WriteFailed, bool RangeDone) override;

private:
    TMainForm &F;
};
