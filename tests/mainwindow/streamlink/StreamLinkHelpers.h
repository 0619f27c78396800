#pragma once
// Both sides of the streamer link as the tests start them: the streamer's
// window and link server that note what they were told, and the main
// program's device of a format whose control object is opened on the
// streamer of Id (no program is ever started).

#include "mainwindow/core/KlsStreamerLink.h"
#include "streamer/core/KlarisonicStreamerLink.h"

#include "platform/ipc/IpcFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/un.h>

namespace streamlinktest {

// The streamer's side: its window and link server, and what it was told.
struct StreamerPeer {
    TKlarisonicStreamerLink Link;
    QString Url;
    int Runs = 0, Closes = 0;
    explicit StreamerPeer(int64_t Id) : Link(Id)
    {
        Link.OnUserMessage = [this](TKlarisonicStreamerLink::TMessage &M) {
            if (M.Param1 == streamerlink::CodeRun && M.Param2 == 1)
                ++Runs;
        };
        Link.OnCopyData = [this](TKlarisonicStreamerLink::TMessage &M, const QByteArray &Data) {
            if (M.Param2 == streamerlink::CodeUrl)
                Url = TKlarisonicStreamerLink::UrlFromCopyData(Data);
        };
        Link.OnClose = [this](TKlarisonicStreamerLink::TMessage &) { ++Closes; };
    }
};

inline std::unique_ptr<TWavInpKlsStreamerLink> startDevice(int Id, int Rate, int Channels, int BufferBytes,
                                                           int Preliminary = 0, bool CloseWhenDone = false)
{
    auto in = std::make_unique<TWavInpKlsStreamerLink>();
    in->Streamer().ProgramPath = QStringLiteral("/nonexistent/KlarisonicStreamer");
    in->Streamer().Open(Id, -1, -1, false, false, CloseWhenDone, true, Preliminary);
    in->SetFrequency(Rate);
    in->SetChannels(Channels);
    in->SetBufferSize(BufferBytes);
    in->SetOpen(true);
    in->SetStart(true);
    EXPECT_TRUE(in->Start());
    return in;
}

// A runtime folder, in force while the object lives, in which the link's
// windows of Id fit a local socket's address and its PCM pipe does not: the
// pipe's path is one byte longer than the address holds. It lies in the
// runtime folder in use when that is short enough, else in /tmp.
class LongRuntimeFolder {
public:
    explicit LongRuntimeFolder(int64_t Id)
    {
        const int limit = int(sizeof(sockaddr_un::sun_path)); // the path and its NUL
        const QString pipe = klsstreamer::PipeName(Id, "PCM");
        const int wanted = limit - int(QStringLiteral("/klarisonic/").size()) - int(pipe.size());
        QString base = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        if (base.isEmpty() || base.size() + 2 > wanted) {
            FShort.emplace(QStringLiteral("/tmp/klsrt-XXXXXX"));
            base = FShort->path();
        }
        Path = base + QLatin1Char('/') + QString(wanted - int(base.size()) - 1, QLatin1Char('r'));
        EXPECT_TRUE(QDir().mkpath(Path)) << Path.toStdString();
        FHad = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        FOld = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Path));
        PcmPath = kls::IpcFolderPath() + pipe;
        EXPECT_EQ(QFile::encodeName(PcmPath).size(), limit) << PcmPath.toStdString();
    }
    ~LongRuntimeFolder()
    {
        if (FHad)
            qputenv("XDG_RUNTIME_DIR", FOld);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    LongRuntimeFolder(const LongRuntimeFolder &) = delete;
    LongRuntimeFolder &operator=(const LongRuntimeFolder &) = delete;
    QString Path, PcmPath;

private:
    std::optional<QTemporaryDir> FShort;
    bool FHad = false;
    QByteArray FOld;
};

} // namespace streamlinktest
