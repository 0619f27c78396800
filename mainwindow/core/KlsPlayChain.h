#pragma once
// What the window's play chain adds to a play start and a stop: the output
// and mode the transport plays with, the racks, speed and pitch made ready
// for the document (with their delay; the session's live chain runs them on
// the blocks), a file output in the device's place, and where the
// transport's state is shown. The session calls it on its own thread only. The session runs the start and the
// stop; the chain only supplies its settings and shows the state.

#include <cstdint>

class TTransport;

class TKlsPlayChain {
public:
    virtual ~TKlsPlayChain() = default;

    // The output, loop and waiting state the transport plays with.
    virtual void BindTransport(TTransport &T) = 0;
    // Whether a start may go on (the user agreed to a costly rack, the song
    // list holds a playable song).
    virtual bool MayStart() = 0;
    // Mono documents play in stereo for this start.
    virtual bool StereoForMono() = 0;
    // The frames the start plays: the selection, else the whole document.
    virtual void PlayRange(int32_t &First, int32_t &Last) = 0;
    // A start that does not happen: TooShort when the range is too short to
    // play; Quiet when nobody is to be asked (a remote command).
    virtual void StartRefused(bool TooShort, bool Quiet) = 0;
    // Before the device opens: speed, pitch and the plug-in rack follow the
    // document; the frames they delay the sound by.
    virtual int PrepareBlocks() = 0;
    // A file output takes the device's place when one is asked for; false
    // when it was asked for and cannot be written (nothing plays).
    virtual bool BeginOutput(int Frequency, int Channels) = 0;
    // The device started (Running) or failed; the frames the effects rack
    // delays the sound by.
    virtual int DeviceStarted(bool Running) = 0;
    // The start is over: the controls show whether it plays.
    virtual void ShowPlayState(bool Running) = 0;
    // Before the transport stops, and after (the cursor is already back at
    // the played position); then the controls show the stop.
    virtual void StoppingPlayback() = 0;
    virtual void PlaybackStopped() = 0;
    virtual void ShowStopped() = 0;
    // Playing reached the range's end (RangeDone: into a file, the whole
    // range was read) or the file output refused a block (WriteFailed).
    // True when the chain takes it on (a next title, a stop of its own);
    // false: the session stops.
    virtual bool PlayEnded(bool WriteFailed, bool RangeDone)
    {
        (void)WriteFailed, (void)RangeDone;
        return false;
    }
    // A stop of everything: a recording and the level meters' input stop too.
    virtual void StopRecording() = 0;
};
