#pragma once
// A CD drive whose every answer comes from the fuzzer's input, one record a
// command: a kind (good, check condition with sense bytes, busy, time-out,
// gone), a claimed byte count and the bytes (zeros where the input ends).
// Only commands that read from the drive get bytes back.

#include "platform/cdrom/SimulatedCdDrive.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace klsfuzz {

class TScriptedDrive final : public kls::cdrom::SimulatedCdDrive {
public:
    TScriptedDrive(const uint8_t *Data, size_t Size, std::initializer_list<uint8_t> Opcodes)
        : SimulatedCdDrive("FUZZ", "SCRIPTED"), FData(Data), FSize(Size)
    {
        for (uint8_t op : Opcodes)
            SetHandler(op, [this](const kls::cdrom::ScsiCommand &C, kls::cdrom::ScsiReply &R) { Script(C, R); });
    }

    // Bytes the last reply to each operation code moved.
    int Moved(uint8_t Opcode) const { return FMoved[Opcode]; }
    // The bytes of the last reply to each operation code.
    const std::vector<uint8_t> &Reply(uint8_t Opcode) const { return FReply[Opcode]; }

private:
    uint8_t Next() { return FPos < FSize ? FData[FPos++] : 0; }

    void Script(const kls::cdrom::ScsiCommand &C, kls::cdrom::ScsiReply &R)
    {
        using namespace kls::cdrom;
        const uint8_t kind = Next();
        const int high = Next();
        const int claimed = (high << 8) | Next();
        R.Transferred = 0;
        FReply[C.Cdb[0]].clear();
        switch (kind & 7) {
        case 1: {
            const int key = Next() & 0x0F;
            const int asc = Next();
            const int ascq = Next();
            Fail(R, key, asc, ascq);
            R.SenseLength = std::min<int>(Next(), int(sizeof R.Sense));
            break;
        }
        case 2:
            R.TargetStatus = StatusBusy;
            break;
        case 3:
            R.TimedOut = true;
            break;
        case 4:
            R.NoDevice = true;
            break;
        default: {
            const int n = std::min(claimed, C.Direction == ScsiDirection::In ? C.DataLength : 0);
            std::vector<uint8_t> bytes(size_t(std::max(n, 0)));
            for (uint8_t &b : bytes)
                b = Next();
            Answer(C, R, bytes.data(), n);
            FReply[C.Cdb[0]] = bytes;
            break;
        }
        }
        FMoved[C.Cdb[0]] = R.Transferred;
    }

    const uint8_t *FData;
    size_t FSize;
    size_t FPos = 0;
    int FMoved[256] = {};
    std::vector<uint8_t> FReply[256];
};

} // namespace klsfuzz
