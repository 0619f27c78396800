#pragma once
// The frames a display shows of a stopped document or of a file being
// loaded: read into a buffer of the display's own, silence past the end.

#include <cstdint>

class TWavLoad;
class TWavTmp;
struct TStereoFrame;

// Count frames from FirstFrame on; a mono document copies left to right.
void ReadDisplayFrames(TWavTmp *Store, int64_t FirstFrame, bool Stereo, TStereoFrame *Frames, int Count);
// Count frames at Position; the loader's own position is kept.
void ReadDisplayFrames(TWavLoad *Loader, int64_t Position, TStereoFrame *Frames, int Count);
