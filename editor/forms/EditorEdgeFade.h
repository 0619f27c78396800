#pragma once
// The soft edges of a filter run over a selection: before the run the first
// and last frames of the selection are kept aside; after it they are mixed
// back with a raised-cosine weight, so the sound passes from unfiltered to
// filtered over the fading window at the start and back at the end.

#include "devices/core/WavType.h"

#include <cstdint>
#include <vector>

class TWavTmp;

struct TEdgeFrames {
    int32_t Start = 0, Stop = -1;    // the selection they belong to
    int32_t HeadFirst = 0;           // document frame of Head[0]
    int32_t TailFirst = 0;           // document frame of Tail[0]
    std::vector<TStereoFrame> Head;  // unfiltered frames from the selection start
    std::vector<TStereoFrame> Tail;  // unfiltered frames up to the selection stop
};

// Fading frames for a fading time in milliseconds at Frequency.
int FadingFrames(int FadingMs, int Frequency);

// Keeps the unfiltered edges of Start..Stop of a document of NumSamples
// frames: up to F frames from Start when Start > 0, up to F frames ending at
// Stop when Stop < NumSamples - 1. Both windows stay inside the document; a
// window that would pass its end or its beginning is shortened.
TEdgeFrames SaveEdgeFrames(TWavTmp &Store, int32_t NumSamples, int32_t Start, int32_t Stop, int F);

// Mixes the kept edges into the filtered document: over the head window frame
// i becomes (1 - w) x kept + w x filtered, over the tail window w x kept +
// (1 - w) x filtered, with w = (1 - cos(i x pi / (n - 1))) / 2 over a window
// of n frames; a one-frame window keeps its unfiltered frame. Only frames
// of the selection and only the channels given are mixed (on a mono
// document both sides of the frame follow Left); the rest stays as it is.
// The tail pass runs after the head pass.
void CrossfadeEdges(TWavTmp &Store, const TEdgeFrames &Edges, bool Left, bool Right, bool Stereo);
