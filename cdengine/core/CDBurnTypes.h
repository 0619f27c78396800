#pragma once
// The settings of one burn or erase job.

#include <cstdint>

// How the disc is written; the numbers are the write types of the drive's
// write parameters page.
enum class TWriteType : int32_t {
    TrackAtOnce = 1,
    SessionAtOnce = 2, // disc-at-once
};

struct TBurnSettings {
    int32_t DataBlockType = 0;     // write parameters page byte 4; 0 raw audio (2352-byte sectors)
    TWriteType WriteType = TWriteType::TrackAtOnce;
    int32_t TrackMode = 0;         // the control nibble of the tracks: 0 two-channel audio, no pre-emphasis
    int32_t SessionFormat = 0;     // page byte 8
    int32_t EraseType = 0;         // BLANK type: 0 full, 1 quick
    int32_t AudioPauseLength = 150; // page bytes 14..15
    int32_t PacketSize = 0;        // page bytes 10..13
    bool Simulation = false;       // test write, no power calibration
    bool BurnAfterSimulation = true;
    bool BufferUnderrunFree = true;
    bool EjectAfterBurn = true;
};

// Clears the record, then sets the defaults above.
void SetDefaultBurnSettings(TBurnSettings &Settings);
