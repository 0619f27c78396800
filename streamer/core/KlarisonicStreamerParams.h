#pragma once
// The streamer's command line: the switches the main program starts it with.

#include <QStringList>

#include <cstdint>

struct TStreamerParams {
    int64_t StreamerId = 0;
    int StartLeft = -1;
    int StartTop = -1;
    bool StartHidden = false;
    bool StartTopMost = false;
    bool RemoteMode = false;
};

// Reads the arguments (without the program's path): "-id N", "-left X",
// "-top Y", "-hide", "-topmost", "-remote"; "/" may stand for "-". A value
// stays pending until the next switch, so the last one wins; unknown
// switches and stray values are ignored.
TStreamerParams ParseStreamerCommandLine(const QStringList &Arguments);
