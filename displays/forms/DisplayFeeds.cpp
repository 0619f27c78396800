/*
 * Copies frames for display into a caller's buffer, which must hold Count frames. Both readers
 * clear it first, so frames the source does not fill stay silent.
 */
#include "displays/forms/DisplayFeeds.h"

#include "devices/core/WavType.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>

void ReadDisplayFrames(TWavTmp *Store, int64_t FirstFrame, bool Stereo, TStereoFrame *Frames, int Count)
{
    std::fill(Frames, Frames + Count, TStereoFrame{0, 0});
    Store->ReadFrames(int32_t(FirstFrame), Count, Frames);
    if (!Stereo)
        for (int i = 0; i < Count; ++i)
            Frames[i].Right = Frames[i].Left;
}

void ReadDisplayFrames(TWavLoad *Loader, int64_t Position, TStereoFrame *Frames, int Count)
{
    std::fill(Frames, Frames + Count, TStereoFrame{0, 0});
    const int64_t kept = Loader->Position();
    // Moves the loader only for this read, then puts it back.
    Loader->SetPosition(Position);
    Loader->ReadSamples(Frames, Count);
    Loader->SetPosition(kept);
}
