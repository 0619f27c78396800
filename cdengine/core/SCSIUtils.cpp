/*
 * Stateless integer conversions for building and reading SCSI data; an unlisted data block type
 * counts as 2048 bytes.
 */
#include "cdengine/core/SCSIUtils.h"

int SectorSizeOfType(int DataBlockType)
{
    switch (DataBlockType) {
    case 0: return 2352;
    case 1: return 2368;
    case 2:
    case 3: return 2448;
    case 9: return 2336;
    case 11: return 2056;
    case 12: return 2324;
    case 13: return 2332;
    default: return 2048;
    }
}

// A minute is 60 * 75 = 4500 sectors: 4650 gives minute 1, second 62 % 60 = 2, frame 0.
TMsf LbaToMsf(int Lba) { return TMsf{Lba / 4500, Lba / 75 % 60, Lba % 75}; }

uint16_t Swap16(uint16_t Value) { return uint16_t(Value << 8 | Value >> 8); }

uint32_t Swap32(uint32_t Value)
{
    return Value << 24 | (Value & 0xFF00u) << 8 | (Value >> 8 & 0xFF00u) | Value >> 24;
}

void PutBigEndian(uint8_t *Dest, uint32_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        Dest[i] = uint8_t(Value >> (8 * (Bytes - 1 - i)));
}

uint8_t ScsiCdbByte1(uint8_t Lun, uint8_t Bits) { return uint8_t((Lun & 7) << 5 | (Bits & 0x1F)); }
