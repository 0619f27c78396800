#pragma once
// The frames a restoration engine works on: the selected range of a document
// and the audio before it. The engines see the same thing whether the frames
// live in a wave store, in memory or in a real-time ring.

#include "devices/core/WavType.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TFrameReader;

// Channel C of a frame: 0 left, 1 right.
inline float &ChannelSample(TStereoFrame &Frame, int C)
{
    return C == 0 ? Frame.Left : Frame.Right;
}

inline float ChannelSample(const TStereoFrame &Frame, int C)
{
    return C == 0 ? Frame.Left : Frame.Right;
}

class TFrameRange {
public:
    // Start..End (both included) may be changed; frames before Start may be
    // read as context. End < Start is an empty range.
    TFrameRange(int32_t Start, int32_t End);
    virtual ~TFrameRange() = default;
    TFrameRange(const TFrameRange &) = delete;
    TFrameRange &operator=(const TFrameRange &) = delete;

    int32_t Start() const { return FStart; }
    int32_t End() const { return FEnd; }

    // Frames before 0 and after End read as silence: nothing past the range
    // is ever read from the source.
    void Read(int32_t Index, int Count, TStereoFrame *Frames);
    // Only the frames inside Start..End are written; the rest is dropped.
    void Write(int32_t Index, int Count, const TStereoFrame *Frames);

    // The lowest and highest frame written so far (-1 while none), so that a
    // cancelled run can be undone over just that span.
    int32_t FirstWritten() const { return FFirstWritten; }
    int32_t LastWritten() const { return FLastWritten; }

private:
    friend class TFrameReader;

    // Count frames from Index; the caller keeps both inside the source.
    virtual void ReadSource(int32_t Index, int Count, TStereoFrame *Frames) = 0;
    virtual void WriteSource(int32_t Index, int Count, const TStereoFrame *Frames) = 0;

    int32_t FStart;
    int32_t FEnd;
    int32_t FFirstWritten = -1;
    int32_t FLastWritten = -1;
    // Readers whose cached frames follow every write.
    std::vector<TFrameReader *> FReaders;
};

// A range over frames in memory: Frames[0 .. Count - 1] is the document.
class TBufferFrameRange : public TFrameRange {
public:
    TBufferFrameRange(TStereoFrame *Frames, int32_t Count, int32_t Start, int32_t End);

private:
    void ReadSource(int32_t Index, int Count, TStereoFrame *Frames) override;
    void WriteSource(int32_t Index, int Count, const TStereoFrame *Frames) override;

    TStereoFrame *FFrames;
};

// Reads a range frame by frame going forward, a chunk at a time. Writes to
// the range reach the cached frames too, so a reader always sees repaired
// audio.
class TFrameReader {
public:
    explicit TFrameReader(TFrameRange &Range, int Chunk = 4096);
    ~TFrameReader();
    TFrameReader(const TFrameReader &) = delete;
    TFrameReader &operator=(const TFrameReader &) = delete;

    TStereoFrame Frame(int32_t Index)
    {
        const int64_t offset = int64_t(Index) - FFirst;
        if (offset < 0 || offset >= FCount)
            Fill(Index);
        return FFrames[size_t(Index - FFirst)];
    }

private:
    friend class TFrameRange;
    void Fill(int32_t Index);
    // Frames Index .. Index + Count - 1 were just written.
    void Written(int32_t Index, int Count, const TStereoFrame *Frames);

    TFrameRange &FRange;
    std::vector<TStereoFrame> FFrames;
    int32_t FFirst = 0;
    int32_t FCount = 0;
};
