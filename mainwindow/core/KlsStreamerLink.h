#pragma once
// Recording from the streamer program: the control object that finds,
// starts, commands and at the end closes the streamer, and the capture
// device fed by the streamer's PCM pipe. To the recorder the device is a
// capture device like any other; it answers the streamer's questions through
// its own link window and reads the PCM and LIVE pipes on threads of their
// own.
//
// Every count of the device is in bytes of its own format (16-bit, its
// channels) unless its name says frames. A recorder that falls a whole ring
// behind loses the oldest audio, counted and reported as an error, and is
// never handed audio twice.
// While the streamer delivers nothing the device keeps its length in real
// time with quiet noise, so that a timed recording keeps its length.

#include "devices/core/WavInp.h"
#include "streamer/link/StreamerLinkCodes.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TStreamerPipeReader;
class TWavResample;
namespace kls {
class IpcWindow;
}

namespace klsstreamer {
using namespace klslink;

// The stream formats the device takes; anything else announced is refused.
constexpr int MinFrequency = 4000;
constexpr int MaxFrequency = 384000;
constexpr int MaxBitrate = 100000;

// Names built from the link id: the number is appended only when it is not 0
// (and, for the link window and the pipes, only when the streamer found
// carries it). The streamer names its endpoints with the same functions.
using klslink::LinkWindowName;
using klslink::PipeName;
using klslink::StreamerWindowName;

// Why the link of Id cannot be made here (its folder unusable, or its PCM
// pipe's socket path too long for a local socket); empty when it can.
QString LinkFault(int64_t Id);

// The streamer window of Id; when there is none and AllowNoId, the plain
// one. Empty when none runs. WithId tells whether the one found carries Id.
QString FindStreamerWindow(int64_t Id, bool AllowNoId, bool &WithId);
// Where the streamer window of Id has its socket while it runs.
QString StreamerWindowSocket(int64_t Id);
} // namespace klsstreamer

// The streamer options of one stream recording.
struct TKlsStreamerCfg {
    bool Visible = true;
    bool CloseWhenDone = false;
    bool Remote = false;
    int PreliminarySeconds = 0;
    QString URL;
};

// Finds or starts the streamer and sends it commands. Frequency, Channels and
// Bitrate hold what the streamer announced last.
class TWavInpKlsStreamerLinkCtrl {
public:
    // How long a start waits for the new streamer's window.
    static constexpr int StartWaitSteps = 100;
    static constexpr int StartWaitStepMs = 10;

    ~TWavInpKlsStreamerLinkCtrl();

    int64_t ID = 0;
    bool AllowNoID = false;
    int Left = -1, Top = -1; // position of a started streamer; negative: not given
    int PreliminarySeconds = 0;
    // The streamer program; empty: beside ProgramFolder, else in its
    // "Streamer" folder.
    QString ProgramPath;
    // Where the streamer is looked for; empty: this program's folder.
    QString ProgramFolder;
    std::atomic<int> Frequency{0}, Channels{0}, Bitrate{0};

    void Open(int64_t Id, int ALeft, int ATop, bool AVisible, bool ATopmost, bool ACloseWhenDone, bool ARemote,
              int APreliminarySeconds);
    // Finds the streamer, or starts it when none runs; true when a window is
    // known now.
    bool FindOrStartStreamer();
    // The streamer window's socket (searched again, or started, when it has
    // gone); empty without one.
    QString Window();
    bool WindowWithID();
    bool Active() const { return FActive; }
    bool Visible() const { return FVisible; }
    // The streamer window known now, neither searched for nor started; empty
    // when it has gone.
    QString KnownWindow() const;

    // The arguments a started streamer gets.
    QStringList Arguments() const;
    // The program a start runs: empty when it is not there.
    // The program to start and the folder it was found from.
    QString ResolvedProgram(QString *Folder = nullptr) const;

    bool SendRun();
    bool SendURL(const QString &Url);
    // Closes the streamer when asked to at the start; forgets it.
    void Close();

private:
    bool WindowAlive() const;

    bool FActive = false, FVisible = true, FTopmost = false, FCloseWhenDone = false, FRemote = false;
    QString FWindow;
    bool FWindowWithID = false;
};

class TWavInpKlsStreamerLink : public TWavInp {
public:
    // No data for this long re-sends the connect command and starts the fill.
    static constexpr int TimeoutMs = 3000;

    explicit TWavInpKlsStreamerLink(QObject *Owner = nullptr);
    ~TWavInpKlsStreamerLink() override;

    TWavInpKlsStreamerLinkCtrl &Streamer() { return *FStreamer; }

    void SetOpen(bool Value) override;
    void SetBufferSize(int Value) override;
    int64_t GetByteCount() override;
    int64_t GetBufferByteCount() override;
    int64_t GetOverrunFrames() override;
    bool Read(void *Buffer, int Len) override;
    bool Live(void *Buffer, int Len) override;

    // The recording ends: asks the streamer for the audio it holds beyond
    // what it has sent (received, not yet due, as it will play it) and runs
    // Pump while that arrives, until the streamer has closed the PCM pipe
    // after it or TimeoutMs passes. Nothing without a streamer or a PCM pipe.
    void FetchRest(const std::function<void()> &Pump, int TimeoutMs = 10000);
    // The answer to a code of the streamer.
    int64_t StreamerLinkMessage(uint32_t Code, int64_t Value);
    // The last message or data of the streamer that was refused, and how
    // many were; OnError hears each (on the main thread).
    QString LastError() const;
    int Errors() const { return FErrors; }
    std::function<void(const QString &Text)> OnError;

    // Bytes that came through the PCM pipe, frames of noise added while the
    // streamer was silent, and bytes dropped during the preliminary seconds.
    int64_t PipeBytes() const { return FPipeBytes; }
    int64_t FillFrames() const;
    int64_t PreliminaryBytes() const { return FPreliminaryBytes; }
    bool PcmConnected() const;
    QString LinkWindowPath() const;

protected:
    void DoSetStart(bool Value) override;

private:
    void PcmReceived(const char *Data, int Bytes);
    void LiveReceived(const char *Data, int Bytes);
    // Whole stream frames of Data in the device's format, in FConverted.
    void Convert(const int16_t *Samples, int Frames, int StreamChannels, int StreamRate);
    void WriteRingLocked(const uint8_t *Data, int Bytes);
    // Reports audio lost since the last report, on the main thread.
    void ReportLoss();
    bool InPreliminaryTimeLocked(int64_t Now);
    void FillGap();
    void Refuse(const QString &Text);
    int64_t NowMs() const;

    std::unique_ptr<TWavInpKlsStreamerLinkCtrl> FStreamer;
    kls::IpcWindow *FWindow = nullptr;
    std::unique_ptr<TStreamerPipeReader> FPcmReader, FLiveReader;

    mutable std::mutex FLockA; // the ring and its counters
    // Set while the rest is fetched: the PCM reader waits for room then.
    std::atomic<bool> FHoldForRoom{false};
    std::condition_variable FRoom;
    std::vector<uint8_t> FRing;
    int FWritePos = 0, FReadPos = 0, FFill = 0;
    int64_t FReceived = 0, FRead = 0, FDropped = 0, FFillFrames = 0;
    int64_t FDroppedReported = 0;
    bool FLossReportQueued = false;
    bool FDataSeen = false, FGap = false, FPreliminary = true;
    int64_t FLastData = 0, FReference = 0, FPreliminaryStart = 0, FLastResend = -1;
    uint32_t FNoise = 1;
    std::atomic<int64_t> FPipeBytes{0}, FPreliminaryBytes{0};

    // Reader thread only: the partial frame carried over, the converter.
    std::vector<uint8_t> FCarry;
    std::vector<int16_t> FConverted;
    std::unique_ptr<TWavResample> FResample;
    int FResampleFrom = 0;

    std::mutex FLockB; // the live buffer
    std::vector<uint8_t> FLive;
    bool FLiveFresh = false;

    mutable std::mutex FErrorLock;
    QString FLastError;
    std::atomic<int> FErrors{0};
};
