#pragma once
// The streamer's side of the link to the main program: its window, found by
// the main program under "KlarisonicStreamer" + id; the peer window of the
// main program it looks for and sends codes to; and the three outbound pipes
// (LIVE, PCM, MP3) it serves.

#include "streamer/link/StreamerLinkCodes.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TWinPipe;
namespace kls {
class IpcWindow;
}

namespace streamerlink {
using namespace klslink;
// A URL handed over by copy-data longer than this is not taken.
constexpr int MaxUrlBytes = 4096;
} // namespace streamerlink

class TKlarisonicStreamerLink : public QObject {
public:
    // A message as the window received it; Result is the answer.
    struct TMessage {
        uint32_t Msg = 0;
        int64_t Param1 = 0;
        int64_t Param2 = 0;
        int64_t Result = 0;
    };

    // Names from StreamerId (0: the plain names; the main program's ids are
    // 32-bit hashes, above the range of int) and the window, listening at once.
    explicit TKlarisonicStreamerLink(int64_t StreamerId, QObject *Owner = nullptr);
    ~TKlarisonicStreamerLink() override;

    QString WindowName() const { return FWindowName; }
    QString PeerName() const { return FPeerName; }
    QString PipeName(int Index) const { return FPipeNames[Index]; } // 0 LIVE, 1 PCM, 2 MP3
    bool WindowListening() const;

    std::function<void(TMessage &Message)> OnUserMessage;
    std::function<void(TMessage &Message, const QByteArray &Data)> OnCopyData;
    std::function<void(TMessage &Message)> OnClose;

    // Looks for the peer window; Changed when it differs from the last one found.
    bool FindPeer(bool &Changed);
    // The peer window found last (its socket and identity); empty for none.
    QString Peer() const { return FPeer; }
    // Sends WmUser with Code and Value to the peer; its answer, 0 without one.
    int64_t SendCode(uint32_t Code, int64_t Value);
    void OpenPipes(int LiveSize, int PcmSize, int Mp3Size);
    bool WriteLive(const void *Buffer, int Count);
    bool WritePcm(const void *Buffer, int Count);
    bool WriteMp3(const void *Buffer, int Count);
    void ClosePipes();
    bool PipeOpen(int Index) const { return FPipes[Index] != nullptr; }
    // Whether a client is connected to that pipe.
    bool PipeConnected(int Index) const;

    // The text of a "URL " copy-data: trailing NULs and outer blanks removed.
    static QString UrlFromCopyData(const QByteArray &Data);

private:
    bool WritePipe(int Index, const void *Buffer, int Count);

    kls::IpcWindow *FWindow = nullptr;
    QString FWindowName, FPeerName;
    QString FPeer; // the socket of the peer found last, with its file's identity
    QString FPeerPath;
    QString FPipeNames[3];
    std::unique_ptr<TWinPipe> FPipes[3];
};
