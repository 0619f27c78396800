#pragma once
// Both sides of the streamer link as the tests start them: the streamer's
// window and link server that note what they were told, and the main
// program's device of a format whose control object is opened on the
// streamer of Id (no program is ever started).

#include "mainwindow/core/KlsStreamerLink.h"
#include "streamer/core/KlarisonicStreamerLink.h"

#include <gtest/gtest.h>

#include <memory>

namespace streamlinktest {

// The streamer's side: its window and link server, and what it was told.
struct StreamerPeer {
    TKlarisonicStreamerLink Link;
    QString Url;
    int Runs = 0, Closes = 0;
    explicit StreamerPeer(int64_t Id) : Link(Id)
    {
        Link.OnUserMessage = [this](TKlarisonicStreamerLink::TMessage &M) {
            if (M.WParam == streamerlink::CodeRun && M.LParam == 1)
                ++Runs;
        };
        Link.OnCopyData = [this](TKlarisonicStreamerLink::TMessage &M, const QByteArray &Data) {
            if (M.LParam == streamerlink::CodeUrl)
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

} // namespace streamlinktest
