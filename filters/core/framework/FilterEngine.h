#pragma once
// The processing instance of a filter: told the format of a run, then fed
// consecutive blocks of frames to change in place. An engine keeps no
// globals and knows nothing of stores, windows or progress, so the range
// runner, the real-time chains and the tests drive it alike.

#include "devices/core/WavType.h"

struct TFilterFormat {
    int Frequency = 44100;
    bool Stereo = true;
    // The channels to process (0 left, 1 right). Mono audio is processed in
    // channel 0 only, whatever is selected.
    bool Channel[2] = {true, true};
    // The document's length in frames; 0 when not known. Frames from there
    // on are not the document's (see TFilterEngine::ReflectsDocumentEnd).
    int32_t DocumentFrames = 0;

    bool Processes(int Ch) const { return Ch == 0 ? (Channel[0] || !Stereo) : (Stereo && Channel[1]); }
};

class TFilterEngine {
public:
    virtual ~TFilterEngine() = default;
    // A run begins: the next block continues nothing of an earlier run.
    virtual void Start(const TFilterFormat &Format) = 0;
    // Changes Count (at least 1) frames in place. Samples of channels that
    // are not processed may come back changed; whoever stores the block keeps
    // the stored ones.
    virtual void ProcessBlock(TStereoFrame *Frames, int Count) = 0;

    // The three below are read after Start; an engine that changes frames
    // in place keeps the defaults.
    // Frames by which the output lags the input: the block given back holds
    // the frames of that many positions earlier. The range runner feeds that
    // many frames past the range's end and writes each frame that much back.
    virtual int SampleDelay() const { return 0; }
    // The exact frame count every ProcessBlock call needs (a transform's
    // hop); 0 takes any count.
    virtual int BlockFrames() const { return 0; }
    // Frames before the range the engine reads to settle (as far as the
    // document has them); what it gives back for them is dropped.
    virtual int LeadInFrames() const { return 0; }
    // True when the frames past the document's end should reach the engine
    // as the document continued by linear prediction from its last frames
    // rather than as silence: a block transform would otherwise hear the
    // step into silence as a sound of its own in the last frames it gives
    // back. Only where the format tells the document's length.
    virtual bool ContinuesDocumentEnd() const { return false; }
};
