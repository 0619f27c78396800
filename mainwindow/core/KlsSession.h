#pragma once
// The operations on the program's documents: a file opened into a slot, a
// range of the active document saved, the document played and stopped,
// and whether the session can take a command now. The main window, the
// remote control and tests call them; the window carries out its own part of
// a step (editors, tool windows) and asks the user through TKlsSessionHost;
// its racks, speed and pitch join a play start through TKlsPlayChain.
// Without a window the session plays the document itself and asks nobody.
//
// The session owns what plays and records: the output device (or the file
// output that takes its place), the transport, the live chain every played
// block goes through, the recording session and the remote commands'
// dispatcher. The window asks it whether it plays.

#include "platform/compression/WaveFormat.h"
#include "wavedata/core/store/WavTmp.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QTimer;
class TDocumentTable;
class TKlsLiveChain;
class TKlsPlayChain;
class TKlsRemoteDispatcher;
class TKlsRemoteWindow;
class TRecordingSession;
class TSaveProgressWindow;
class TTransport;
class TWavLoad;
class TWavOut;
struct TCfg;
struct TWaveSaveOptions;

// A file name as two names of one file compare: absolute, in lower case.
QString ComparableFileName(const QString &Name);
// The compressed format of the WAV file Loader reads; none for other loaders.
const WAVEFORMATEX *AcmSourceFormat(TWavLoad *Loader);

// What the session needs of the window that shows it. The defaults are the
// answers of a session nobody watches: nobody is asked, changes are kept.
class TKlsSessionHost {
public:
    virtual ~TKlsSessionHost() = default;

    // A box waits for the user, an editor's job or a close keeps the window
    // busy, or the window is not shown yet.
    virtual bool WindowBusy() const { return false; }
    // Whether the active document may be replaced: its changes were saved or
    // may go. False keeps them, and nothing is replaced.
    virtual bool AskBeforeReplacing(const TWav &Wav) { return !(Wav.Modified || Wav.TagsModified); }

    // The slot a file opens into (Active in player mode); -1 when none is free.
    virtual int TargetSlot(int Active) { return Active; }
    // Opens what is no file (a CD track, a stream address) into Wav; false
    // when FileName names a file. Code is a TOpenAudioResult.
    virtual bool OpenSpecial(const QString &FileName, TWav &Wav, TWavLoad *&Loader, float CDVolume, int &Code)
    {
        (void)FileName, (void)Wav, (void)Loader, (void)CDVolume, (void)Code;
        return false;
    }
    // The window's part after an open: Slot is -1 when no slot was free.
    virtual void OpenFailed(int Slot, const QString &FileName, int Code, bool ShowErrors)
    {
        (void)Slot, (void)FileName, (void)Code, (void)ShowErrors;
    }
    virtual void DocumentOpened(int Slot, bool AskClipboard) { (void)Slot, (void)AskClipboard; }

    // A save's progress window; none without a window.
    virtual std::unique_ptr<TSaveProgressWindow> NewSaveProgress();
    virtual void SaveStarting() {}
    virtual void SaveFinished() {}
    // A range off the time grid: Yes corrects it, No keeps it, Cancel
    // refuses the save (a kls::MsgResult).
    virtual int AskTimeGrid(int Grid);

    // The frames of the active editor's selection; false without one.
    virtual bool SelectedRange(int32_t &First, int32_t &Last, bool InEditModeOnly)
    {
        (void)First, (void)Last, (void)InEditModeOnly;
        return false;
    }
    // The cursor moved while nothing plays: the displays follow it.
    virtual void PositionChanged() {}
};

// The mode the documents are played and edited in and what runs on them:
// the window and the commands read it.
struct TKlsSessionState {
    // Documents are edited in editors and play from their stores.
    bool EditMode = false;
    // The active document is new, without a file: it plays from its store.
    bool NewFileMode = false;
    // The active document is an HTTP stream that is still loading.
    bool StreamLoading = false;
    // A timer recording runs: nobody is there to answer a question.
    bool TimerRecordingActive = false;
    // A shutdown of the computer follows a recording.
    bool ShutdownRequested = false;
    // The songs of a list play one after another: the song-list window
    // chooses the document, and the end of a song plays the next.
    bool SongListMode = false;
};

// A fast seek while the forward or backward button is held: the direction
// held (+1 forward, -1 backward, 0 none), whether the seek has moved the
// position or sped playing up (the click that ends the press takes no
// single step then), and which way playing went when it began (the release
// plays on that way).
struct TKlsFastSeek {
    int Held = 0;
    bool Moved = false;
    bool ResumeBackward = false;
};

class TKlsSession : public QObject {
    Q_OBJECT
public:
    TKlsSession(TDocumentTable &Documents, TCfg &Cfg, QObject *Parent = nullptr);
    ~TKlsSession() override;

    TDocumentTable &Documents;
    TCfg &Cfg;
    // The session's own, for its whole life.
    TTransport &Transport;
    // Speed, pitch and the racks' processors, run by the transport's thread
    // on every block; the windows configure it.
    TKlsLiveChain &Live;
    TRecordingSession &Recording;
    // Runs the remote commands on this session.
    TKlsRemoteDispatcher &Dispatcher() { return *FDispatcher; }
    // What acts on windows (EDIT, SHOW, CLOSE, EFFECT); none: refused.
    void SetRemoteWindow(TKlsRemoteWindow *Window);

    // The device playing goes to: the file output while playing into a
    // file. Made on first use with [Options] DriverMode's kind, its window
    // the one SetDeviceWindow named.
    TWavOut *Output();
    void SetDeviceWindow(QObject *Window);
    // Whether Output() was made yet.
    bool HasOutput() const { return FOutput != nullptr; }
    // The kind of device changed: the next Output() is a new one.
    void DropOutput();
    // Playing into a file: FileOutput (the session's from now on) takes the
    // device's place until EndPlayIntoFile, which hands it back (for the
    // caller to finish and free) and brings the device back. Meanwhile the
    // loop is locked off (the range goes into the file once); the end
    // brings back the loop as it was.
    void BeginPlayIntoFile(TWavOut *FileOutput);
    TWavOut *EndPlayIntoFile();
    bool PlayingIntoFile() const { return FDeviceOutput != nullptr; }
    // The window that shows the session; none (nullptr): the answers of a
    // session nobody watches.
    void SetHost(TKlsSessionHost *Host) { FHost = Host ? Host : &FNoWindow; }
    TKlsSessionHost &Host() const { return *FHost; }

    // The loader of the active document while it plays from its file (not
    // from the store).
    TWavLoad *PlayLoader = nullptr;
    // A remote command is at work: whatever it does asks nobody.
    bool RemoteCommandActive = false;
    TKlsSessionState State;
    TKlsFastSeek FastSeek;

    // The window's play chain (its output, racks, speed and pitch); none:
    // the session plays the whole document on the configured device itself.
    void SetPlayChain(TKlsPlayChain *Chain) { FChain = Chain; }

    // Whether a command other than a question would act under the feet of
    // the user or another command.
    bool Busy() const;

    // The transport bound to the active document.
    TTransport &BoundTransport();
    int32_t TimeToSample(qint64 Ms);
    qint64 SampleToTime(int64_t Frame);
    // The active document sounds: the output (device or file) runs.
    bool Playing() const;
    // Loop mode: playing wraps at the range's end instead of ending. The
    // session keeps it for every start, with a window or without; the
    // buttons and menus only show it. Refused (false) while it is locked.
    bool SetLoop(bool On);
    bool Loop() const;
    bool LoopLocked() const { return FLoopLocked; }

    // Opens FileName into the target slot and makes it the active document.
    // On a failure the slot's former document stays (in player mode).
    bool Open(const QString &FileName, bool ShowErrors, bool AskClipboard, float CDVolume);

    // Writes frames First..Last of the active document into FileName: a byte
    // copy with its tags where the file would come out the same, else through
    // the save driver. Options may be none.
    bool SaveFile(const QString &FileName, const QString &DisplayName, int32_t First, int32_t Last,
                  TWavFileType FileType, TWavFileFormat FileFormat, bool ForceMin16, TWaveSaveOptions *Options);
    // The active store reads its unedited frames from FileName from now on;
    // with TakeFormat the document takes the file's format, rate and length.
    bool ReattachSource(const QString &FileName, bool TakeFormat = false);
    // TakeFileFormat without frames from the file FileName; false when it
    // cannot be opened.
    bool TakeSavedFormat(const QString &FileName);
    // Fits First..Last to [Default] TimeGrid, asking the host when Ask is
    // set; false when the range must not be saved.
    bool CheckTimeGrid(int32_t &First, int32_t &Last, bool Ask);

    // Plays forward at normal speed: with a play chain a start requested
    // from the event loop.
    void Play();
    // Asks for a start from the event loop; one asked for by a remote
    // command shows no box when it cannot start.
    void RequestPlay(bool Backward, int Speed);
    // Starts playing the chain's range at Speed (1: normal) after stopping
    // whatever runs; Quiet asks nobody when it cannot start.
    void StartPlay(bool Backward, int Speed, bool Quiet);
    // Stops playing: the cursor stays at the played position.
    void StopPlayback();
    // Stops playing and recording.
    void StopAll();
    // The cursor at Frame while stopped.
    void Seek(int32_t Frame);
    // Playing on from Frame without a stop: the device keeps running on the
    // transport's clock, so the jump is heard without a gap. False (nothing
    // done) when it does not play, plays into a file, or its range would
    // change: a new start is needed then.
    bool PlayOnFrom(int32_t Frame);
    // The window's play timer: under a virtual clock, where no thread
    // pumps, one step of the transport (with its end handled at once).
    void PlayTick();

signals:
    // The loop went on or off.
    void loopChanged(bool On);

private:
    void ChangeLoop(bool On);
    // What the status bar names for Slot's codec and format, from Loader.
    void SetSlotCodecTexts(int Slot, TWavLoad *Loader);
    // The active document takes the format (type, coding, bits, codec
    // texts) of File opened by Loader; WithFrames also its rate, channels
    // and length.
    void TakeFileFormat(const TWav &File, TWavLoad *Loader, bool WithFrames);
    template <class TCompressedLoader>
    void SetCodecTexts(int Slot, const TCompressedLoader &Loader);
    // Without a window: the whole document from the cursor on.
    void PlayAlone();
    void StopAlone();
    // The transport reported the range's end or a failed write.
    void PlayEnded(bool WriteFailed, bool RangeDone);

    TKlsSessionHost FNoWindow;
    TKlsSessionHost *FHost = &FNoWindow;
    TKlsPlayChain *FChain = nullptr;
    std::unique_ptr<TKlsLiveChain> FLive;
    std::unique_ptr<TKlsRemoteDispatcher> FDispatcher;
    QObject *FDeviceWindow = nullptr;
    TWavOut *FOutput = nullptr;
    // While playing into a file: the device, put aside.
    TWavOut *FDeviceOutput = nullptr;
    QTimer *FPumpTimer = nullptr;
    bool FLoopLocked = false;
    // The loop was on when playing into a file locked it.
    bool FLoopBeforeFile = false;
};
