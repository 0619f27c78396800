#pragma once
// The cue sheet of a disc-at-once burn in the MMC SEND CUE SHEET format:
// the lead-in, each track's pause (index 0) and start (index 1), and the
// lead-out, in absolute disc time from 00:00:00 (so track 1 starts at
// 00:02:00, LBA 0). The lead-out follows the last track's audio at once,
// where the disc-at-once reader's stream ends.

#include <cstdint>

class TCDBurnAudioTracks;
class TCDBurnAudioTrack;

class TCDBurnCue {
public:
    static constexpr int MaxEntries = 256;

    explicit TCDBurnCue(const TCDBurnAudioTracks &Tracks);

    // Eight bytes an entry: CTL/ADR, TNO, INDEX, DATA FORM, SCMS, M, S, F
    // (binary, not BCD).
    const uint8_t *Entries() const { return FEntries; }
    int Count() const { return FCount; }

private:
    void Build(const TCDBurnAudioTracks &Tracks);
    void Add(uint8_t CtlAdr, uint8_t Tno, uint8_t Index, uint8_t DataForm);
    void AddLeadIn();
    void AddTrack(int Number, const TCDBurnAudioTrack &Track);
    void AddPause(int Number, int Ms);
    void AddLeadOut();

    int FPosition = 0; // frames from 00:00:00
    int FCount = 0;
    uint8_t FEntries[MaxEntries * 8] = {};
};
