#pragma once
// The main program's side as the tests start it: a device of a format whose
// control object is opened on the streamer of Id (no program is ever started).

#include "mainwindow/core/KlsStreamerLink.h"

#include <gtest/gtest.h>

#include <memory>

namespace streamlinktest {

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
