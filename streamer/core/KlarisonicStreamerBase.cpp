/*
 * Gives the defaults for a source without raw frames, look-ahead or work on the player's tick, and
 * holds the state that subclasses change through SetState.
 */
#include "streamer/core/KlarisonicStreamerBase.h"

TKlarisonicStreamer::TKlarisonicStreamer(QObject *Owner) : QObject(Owner) {}

TKlarisonicStreamer::~TKlarisonicStreamer() = default;

bool TKlarisonicStreamer::GetMP3Supported()
{
    return false;
}

int TKlarisonicStreamer::GetBufferPercent()
{
    return 100;
}

int TKlarisonicStreamer::ReadRaw(uint8_t *, int)
{
    return 0;
}

int TKlarisonicStreamer::DecodeAhead(std::vector<int16_t> &)
{
    return 0;
}

void TKlarisonicStreamer::Receive() {}

void TKlarisonicStreamer::SetState(uint8_t NewState)
{
    if (NewState == FState)
        return;
    // Repeated states were dropped above; a handler already reads the new one.
    FState = NewState;
    if (OnStateChange)
        OnStateChange(this);
}
