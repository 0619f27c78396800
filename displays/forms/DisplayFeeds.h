#pragma once
// What the display windows are fed from, one interface for all that show a
// source; and the frames a display shows of a stopped document or of a file
// being loaded: read into a buffer of the display's own, silence past the end.

#include <cstdint>

class TWavIO;
class TWavLoad;
class TWavTmp;
struct TStereoFrame;

// A display window's source: the device that plays or records, a stopped
// document's store from a frame on, or a file being loaded at a position.
class TDisplayFeed {
public:
    virtual void FeedFromDevice(TWavIO *Device) = 0;
    virtual void FeedFromStore(TWavTmp *Store, int64_t FirstFrame, bool Stereo) = 0;
    virtual void FeedFromLoader(TWavLoad *Loader, int64_t Position) = 0;

protected:
    ~TDisplayFeed() = default;
};

// Count frames from FirstFrame on; a mono document copies left to right.
void ReadDisplayFrames(TWavTmp *Store, int64_t FirstFrame, bool Stereo, TStereoFrame *Frames, int Count);
// Count frames at Position; the loader's own position is kept.
void ReadDisplayFrames(TWavLoad *Loader, int64_t Position, TStereoFrame *Frames, int Count);
