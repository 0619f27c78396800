#pragma once
// The recorder's pump: drains the capture device in 512-frame blocks, runs
// them through the recorder filters and writes them into the document's
// store or into the recorder file, cut into split files when asked. The
// recording session's engine drives it on its own clock (the main window's
// timer under a virtual clock); level meters, displays and play-through
// receive each block through OnBlock, on the pumping thread.
//
// Nothing read from the device is lost or doubled: a block is counted once
// it is written, and a write that fails stops the pump at the last frame
// that reached the target.

#include "devices/core/WavType.h"

#include <cstdint>
#include <functional>
#include <vector>

class TWavInp;
class TWavTmp;
class TWavSave;
class TRealTimeProcessor;

// Why the recording must stop after a pump.
enum class TRecordStop {
    None,
    WriteFailed, // the store or the recorder file refused a block (a full disk)
    SplitFailed, // the next split file could not be created
    SplitDue,    // DeferSplit: the next split file is to be opened (FinishSplit)
};

class TKlsRecordPump {
public:
    static constexpr int BlockFrames = 512;

    // The capture device, and where frames go: the document's store when
    // Saver is null, else the recorder file.
    TWavInp *Input = nullptr;
    TWavTmp *Tmp = nullptr;
    TWavSave *Saver = nullptr;
    bool Stereo = true;
    int BytesPerFrame = 4; // of the recorded format, for the data size

    // Frames written since the document's start (the next frame's index) and
    // bytes of recorded data.
    int64_t Length = 0;
    int64_t DataSize = 0;
    // Split files (recorder file only): a new file every SplitLength frames
    // from SplitBase.
    bool SplitFiles = false;
    int64_t SplitBase = 0;
    int64_t SplitLength = 0;

    // Up to three filters, in order; the first FilterDelay frames that come
    // out of them are their start-up latency and are dropped.
    std::vector<TRealTimeProcessor *> Filters;
    int FilterDelay = 0;

    // Blocks are read and passed on but not written.
    bool Paused = false;
    // Frames the recording holds at most (a timer entry's span); blocks read
    // beyond it are passed on but not written. Negative: no limit.
    int64_t LengthLimit = -1;
    // The automatic-stop level of each block is computed and handed over.
    bool MeasureLevel = false;

    // Each block read, after the filters; Written tells whether it was
    // recorded (false while paused or inside the filter delay).
    std::function<void(const TStereoFrame *Frames, int Count, bool Written)> OnBlock;
    // The level of a block (see BlockLevel).
    std::function<void(float Level)> OnLevel;
    // Frames that went into the recorder file, for the waveform monitor.
    std::function<void(const TStereoFrame *Frames, int Count)> OnFileFrames;
    // Closes the full split file and opens the next one; returns its saver
    // (null when it could not be created). SplitBase is already advanced.
    std::function<TWavSave *()> OnNextSplit;
    // A split reached is not carried out at once: the pump goes on reading,
    // holds what is recorded from the split on in memory and returns
    // SplitDue until FinishSplit. A pumping thread leaves the new file to the
    // GUI thread so, and loses nothing while that thread is busy.
    bool DeferSplit = false;
    // Opens the next split file through OnNextSplit and writes the frames
    // held since the split into it.
    TRecordStop FinishSplit();

    // Reads and handles every whole block the device holds; stops early when
    // the recording must end.
    TRecordStop Pump();
    // Pump, then at the end of a recording the last frames the device holds
    // that do not fill a block: the recording keeps every frame captured.
    TRecordStop PumpRest();
    // The input ran before the recording started (made ready for it): drops
    // what it holds except the newest KeepFrames, so that the recording
    // begins with what came in from that moment on. The frames dropped.
    static int64_t DiscardHeld(TWavInp &In, int64_t KeepFrames);
    // After the recording: the store asks the user about failed writes again.
    static void ReleaseStore(TWavTmp *Tmp);
    // Blocks read since the start, written or not.
    int64_t BlocksRead() const { return FBlocksRead; }

    // The level of a block for the automatic stop, as the track splitter
    // measures it: per frame x = |left| (mono) or |left + right| / 2; a fast
    // and a slow follower start at the first x; the level is the mean of
    // |fast - slow| over the block.
    static float BlockLevel(const TStereoFrame *Frames, int Count, bool Stereo);
    // The recorded time in ms at which a recording stops so that its data
    // stays below 2 GiB: 10 s before 2^31 - 1 bytes.
    static int64_t SizeLimitMs(int BytesPerSample, int Channels, int Rate);

private:
    // Filters, writes and hands on the first Count frames of the buffer.
    TRecordStop HandleBlock(int Count);
    // Writes Count frames to the target; false when it refused them.
    bool WriteFrames(const TStereoFrame *Frames, int Count);

    std::vector<TStereoFrame> FBuffer = std::vector<TStereoFrame>(BlockFrames);
    int64_t FBlocksRead = 0;
    // What was recorded since a split, for the next file.
    std::vector<TStereoFrame> FSplitRest;
    bool FSplitDue = false;
};
