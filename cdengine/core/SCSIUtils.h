#pragma once
// Small conversions of the SCSI layer: sector sizes of the data block
// types, sector counts as minutes, seconds and frames, byte order, the LUN
// bits of a command block and bit operations on 32-bit words.

#include <cstdint>

// Bytes per sector of an MMC data block type (0 raw audio: 2352).
int SectorSizeOfType(int DataBlockType);

struct TMsf {
    int Minutes = 0;
    int Seconds = 0;
    int Frames = 0;
};
// 75 frames a second; no 150-frame offset is added here.
TMsf LbaToMsf(int Lba);

uint16_t Swap16(uint16_t Value);
uint32_t Swap32(uint32_t Value);
// Stores Bytes (2 or 4) of Value, most significant first.
void PutBigEndian(uint8_t *Dest, uint32_t Value, int Bytes);
// Byte 1 of a command block: the LUN in bits 7..5, the given bits 4..0 kept.
uint8_t ScsiCdbByte1(uint8_t Lun, uint8_t Bits);

inline bool BitTest(uint32_t Value, int Bit) { return (Value >> Bit) & 1u; }
inline uint32_t BitSet(uint32_t Value, int Bit) { return Value | (1u << Bit); }
inline uint32_t BitClear(uint32_t Value, int Bit) { return Value & ~(1u << Bit); }
