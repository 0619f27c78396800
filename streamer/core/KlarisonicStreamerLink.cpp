/*
 * Connects the streamer with its peer through a listening window, coded messages and up to three
 * pipes, all named from the streamer's id. Incoming messages are passed to the owner's callbacks.
 * In the other direction, FindPeer must have found the peer before SendCode can reach it, and
 * OpenPipes must have run before a write succeeds. FPeer holds both the peer's address and its
 * identity, so a restarted peer is noticed.
 */
#include "streamer/core/KlarisonicStreamerLink.h"

#include "streamer/core/WinPipe.h"

#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWindow.h"

#include <QFile>

#include <sys/stat.h>

using namespace streamerlink;

TKlarisonicStreamerLink::TKlarisonicStreamerLink(int64_t StreamerId, QObject *Owner) : QObject(Owner)
{
    FWindowName = klslink::StreamerWindowName(StreamerId);
    FPeerName = klslink::LinkWindowName(StreamerId);
    FPipeNames[0] = klslink::PipeName(StreamerId, "LIVE");
    FPipeNames[1] = klslink::PipeName(StreamerId, "PCM");
    FPipeNames[2] = klslink::PipeName(StreamerId, "MP3");
    FWindow = new kls::IpcWindow(this);
    FWindow->OnMessage = [this](quint32 Msg, qint64 Param1, qint64 Param2) -> qint64 {
        TMessage m{Msg, Param1, Param2, 0};
        if (Msg == WmClose && OnClose)
            OnClose(m);
        else if (Msg == WmUser && OnUserMessage)
            OnUserMessage(m);
        return 0;
    };
    // The tag travels in Param2 and Param1 stays 0, so OnCopyData finds the kind of data there.
    FWindow->OnCopyData = [this](quint64 Tag, const QByteArray &Bytes) -> qint64 {
        TMessage m{WmCopyData, 0, int64_t(Tag), 0};
        if (OnCopyData)
            OnCopyData(m, Bytes);
        return 0;
    };
    // Listening starts last, when both handlers are in place and no message can be missed.
    FWindow->Listen(FWindowName);
}

// The destructor has to be defined where TWinPipe is a complete type, since FPipes owns its pipes
// through unique_ptr.
TKlarisonicStreamerLink::~TKlarisonicStreamerLink()
{
    ClosePipes();
    FWindow->Close();
}

bool TKlarisonicStreamerLink::WindowListening() const
{
    return FWindow->IsListening();
}

bool TKlarisonicStreamerLink::FindPeer(bool &Changed)
{
    // Only the one socket of that name counts: it is asked alone, as the
    // search over all windows would ask it (a socket left by a process that
    // has gone is removed on the way), without listing the folder.
    const QString name = kls::IpcWindowSocketName(FPeerName);
    if (FPeerPath.isEmpty() && !name.isEmpty() && kls::EnsureIpcFolder())
        FPeerPath = kls::IpcFolderPath() + name;
    const QString &path = FPeerPath;
    QString found;
    // Busy counts as found too: something holds the socket, even if it takes no connection right
    // now.
    const kls::IpcConnectStatus status = path.isEmpty() ? kls::IpcConnectStatus::Missing : kls::ConnectTo(path).Status;
    struct stat st {};
    // A peer that ended and came back under the same name is another window.
    if ((status == kls::IpcConnectStatus::Connected || status == kls::IpcConnectStatus::Busy) &&
        ::stat(QFile::encodeName(path).constData(), &st) == 0)
        found = path + '#' + QString::number(st.st_ino) + '#' + QString::number(st.st_ctim.tv_sec) + '.' +
                QString::number(st.st_ctim.tv_nsec);
    Changed = found != FPeer;
    FPeer = found;
    return !found.isEmpty();
}

int64_t TKlarisonicStreamerLink::SendCode(uint32_t Code, int64_t Value)
{
    if (FPeer.isEmpty())
        return 0;
    // The path ends at the first '#', so the socket path itself must not contain one.
    const QString path = FPeer.section('#', 0, 0);
    // A failed send gives 0, just like a missing peer or an answer of 0; callers can't tell these
    // apart.
    return kls::IpcSendMessage(path, WmUser, Code, Value).value_or(0);
}

void TKlarisonicStreamerLink::OpenPipes(int LiveSize, int PcmSize, int Mp3Size)
{
    ClosePipes();
    const int sizes[3] = {LiveSize, PcmSize, Mp3Size};
    for (int i = 0; i < 3; ++i) {
        // A size of 0 or less leaves the pipe unopened, and writes to it then return false.
        if (sizes[i] <= 0)
            continue;
        FPipes[i] = std::make_unique<TWinPipe>();
        FPipes[i]->CreateServer(FPipeNames[i], 2, sizes[i]);
    }
}

bool TKlarisonicStreamerLink::WritePipe(int Index, const void *Buffer, int Count)
{
    // A partial write counts as a failure. Index isn't checked and must be 0 to 2.
    return FPipes[Index] && FPipes[Index]->Write(Buffer, Count) == Count;
}

bool TKlarisonicStreamerLink::WriteLive(const void *Buffer, int Count)
{
    return WritePipe(0, Buffer, Count);
}

bool TKlarisonicStreamerLink::WritePcm(const void *Buffer, int Count)
{
    return WritePipe(1, Buffer, Count);
}

bool TKlarisonicStreamerLink::WriteMp3(const void *Buffer, int Count)
{
    return WritePipe(2, Buffer, Count);
}

bool TKlarisonicStreamerLink::PipeConnected(int Index) const
{
    return FPipes[Index] && FPipes[Index]->Connected();
}

void TKlarisonicStreamerLink::ClosePipes()
{
    for (auto &pipe : FPipes)
        pipe.reset();
}

QString TKlarisonicStreamerLink::UrlFromCopyData(const QByteArray &Data)
{
    // The limit is tested before the trailing NULs are removed, so they count towards it.
    if (Data.size() > MaxUrlBytes)
        return {};
    QByteArray bytes = Data;
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    // A URL is ASCII; anything else is taken byte for byte, never as a
    // control character.
    QString text = QString::fromLatin1(bytes).trimmed();
    // Control characters left inside the text become blanks: "ab", a tab, "c" and two NULs give
    // "ab c".
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = ' ';
    return text;
}
