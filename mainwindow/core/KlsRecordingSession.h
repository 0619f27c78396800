#pragma once
// The recording session: what the next or running recording writes (format
// and target), its record pump and recorder file, and its state (stopped,
// recording, paused) with a signal at each change. The remote control, the
// recording timer, the recorder window and the Record button ask it to
// start, stop and pause; the recorder of the main window carries a start and
// a stop out (it owns the documents and the devices) and reports them back.

#include "foundation/core/config/WavFileKind.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TKlsRecordPump;
struct TKlsStreamerCfg;
class TWavSave;

// Where a recording started by a command goes.
struct TRemoteRecordTarget {
    enum TKind { AsConfigured, IntoDocument, IntoFile };
    TKind Kind = AsConfigured;
    // IntoFile: file type and format of the extension given, and the name
    // without its extension.
    TWavFileType FileType = TWavFileType::Riff;
    TWavFileFormat FormatType = TWavFileFormat::PCM;
    QString NameTemplate;
    // A recording of the recording timer, in its own format (rate and bit
    // rate only when above 0).
    bool ByTimer = false;
    int32_t Rate = 0, Bitrate = 0, Bits = 16;
    bool Stereo = true;
    // A timer recording's span on the wall clock (ms since the epoch; 0:
    // none): a recorder made ready ahead takes it to the frame.
    qint64 FromWallMs = 0, UntilWallMs = 0;
    // Not empty: the audio comes from the streamer playing this address.
    QString StreamUrl;
    bool StreamerVisible = true;
    int32_t StreamerPreliminary = 0;
};

class TRecordingSession : public QObject {
    Q_OBJECT
public:
    enum class TState { Stopped, Recording, Paused };

    explicit TRecordingSession(QObject *Parent = nullptr);
    ~TRecordingSession() override;

    // The recording's target and format: None into the document, else the
    // file type (Riff, Kls, MP3 or a codec plug-in's) and its format.
    TWavFileType FileType = TWavFileType::None;
    TWavFileFormat FormatType = TWavFileFormat::PCM;
    QString NameTemplate;
    int Bitrate = 0; // 0: the settings'
    int Rate = 0;    // 0: [Default] Frequency, Bits and Stereo
    int Bits = 16;
    bool Stereo = true;
    bool StartedByRemote = false;
    bool StartedByTimer = false;
    // The span the recording takes on the wall clock (ms since the epoch;
    // 0: from the start to the stop).
    qint64 TakeFromWallMs = 0, TakeUntilWallMs = 0;
    // Set for a recording from the streamer: its options.
    std::unique_ptr<TKlsStreamerCfg> StreamerCfg;

    // The running recording's pump, and the recorder file it writes (null
    // while it records into the document).
    std::unique_ptr<TKlsRecordPump> Pump;
    TWavSave *Saver = nullptr;

    TState State() const { return FState; }
    bool Recording() const { return FState != TState::Stopped; }
    bool Paused() const { return FState == TState::Paused; }
    // Bytes of the recorder file written so far; -1 while none is written.
    qint64 FileSize() const;

    // Carry a start or a stop out: bound by the main window's recorder.
    std::function<bool(const TRemoteRecordTarget &Target)> OnStart;
    std::function<void()> OnStop;

    // Starts a recording into Target; true when it runs.
    bool Start(const TRemoteRecordTarget &Target);
    // Stops a running recording; nothing happens while none runs.
    void Stop();
    // Pauses or resumes a running recording; false while none runs.
    bool SetPaused(bool On);

    // The recorder reports that the device started or stopped.
    void Started();
    void Stopped();

signals:
    void stateChanged(TRecordingSession::TState State);

private:
    void SetState(TState State);

    TState FState = TState::Stopped;
};
