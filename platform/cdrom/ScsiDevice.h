#pragma once
// SCSI/MMC pass-through to CD drives: one command block goes out, data,
// status and sense data come back. The bus lists the drives and opens them;
// the real bus sends the commands with SG_IO, tests install a bus of
// simulated drives in its place.

#include "platform/core/InstalledService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kls::cdrom {

enum class ScsiDirection { None, In, Out };

struct ScsiCommand {
    uint8_t Cdb[16] = {};
    int CdbLength = 6;
    ScsiDirection Direction = ScsiDirection::None;
    uint8_t *Data = nullptr;
    int DataLength = 0;
    int TimeoutMs = 1000;
};

// Target status values of SAM.
constexpr uint8_t StatusGood = 0x00;
constexpr uint8_t StatusCheckCondition = 0x02;
constexpr uint8_t StatusBusy = 0x08;

// Host (adapter) status values as Linux reports them.
constexpr int HostOk = 0;
constexpr int HostNoConnect = 1;
constexpr int HostBusBusy = 2;
constexpr int HostTimeOut = 3;
constexpr int HostBadTarget = 4;
constexpr int HostAbort = 5;
constexpr int HostError = 7;

struct ScsiReply {
    // The command never reached a device: it is not open, or it went away.
    bool NoDevice = false;
    // No answer within the command's time-out; the command was aborted.
    bool TimedOut = false;
    int HostStatus = HostOk;
    uint8_t TargetStatus = StatusGood;
    // Bytes moved in the command's data direction.
    int Transferred = 0;
    uint8_t Sense[32] = {};
    int SenseLength = 0;

    bool good() const { return !NoDevice && !TimedOut && HostStatus == HostOk && TargetStatus == StatusGood; }
    int senseKey() const { return SenseLength >= 3 ? Sense[2] & 0x0F : 0; }
    int asc() const { return SenseLength >= 13 ? Sense[12] : 0; }
};

// One open drive. Commands are synchronous: Execute returns when the drive
// answered or the time-out passed.
class ScsiDevice {
public:
    virtual ~ScsiDevice();
    virtual ScsiReply Execute(const ScsiCommand &Command) = 0;
    // Resets the drive (a SCSI device reset); false when that is refused or
    // not possible.
    virtual bool Reset();
};

// Media arrival (Present true) and removal in a drive of the bus, named by
// its device path. Handlers are called on a thread of the watch or of
// whoever changed a simulated disc, never on a caller's event loop.
using CdMediaHandler = std::function<void(const std::string &Path, bool Present)>;

// Reports media changes until it is freed.
class CdMediaWatch {
public:
    virtual ~CdMediaWatch();
};

// The CD drives of the machine, in a fixed order.
class CdBus {
public:
    virtual ~CdBus();
    // Device paths of the CD drives.
    virtual std::vector<std::string> DrivePaths() = 0;
    // The drive opened for commands; nullptr when it cannot be opened.
    virtual std::unique_ptr<ScsiDevice> Open(const std::string &Path) = 0;
    // Watches the drives for media changes. By default every drive is asked
    // with TEST UNIT READY every two seconds.
    virtual std::unique_ptr<CdMediaWatch> WatchMedia(CdMediaHandler Handler);
};

// Asks each drive of Bus with TEST UNIT READY every IntervalMs (real time)
// and reports each change of its answer; the first answers only set the
// state.
std::unique_ptr<CdMediaWatch> PollMedia(CdBus &Bus, CdMediaHandler Handler, int IntervalMs);

// The bus in use: the SG_IO bus unless another was installed.
CdBus &cdBus();
// Installs a bus (nullptr: the SG_IO bus again); returns the one before.
CdBus *setCdBus(CdBus *Bus);
using ScopedCdBus = ScopedService<CdBus, setCdBus>;

// Big-endian fields of command blocks and replies.
inline void PutBE16(uint8_t *P, uint32_t V) { P[0] = uint8_t(V >> 8); P[1] = uint8_t(V); }
inline void PutBE24(uint8_t *P, uint32_t V) { P[0] = uint8_t(V >> 16); P[1] = uint8_t(V >> 8); P[2] = uint8_t(V); }
inline void PutBE32(uint8_t *P, uint32_t V)
{
    P[0] = uint8_t(V >> 24); P[1] = uint8_t(V >> 16); P[2] = uint8_t(V >> 8); P[3] = uint8_t(V);
}
inline uint32_t BE16(const uint8_t *P) { return uint32_t(P[0]) << 8 | P[1]; }
inline uint32_t BE24(const uint8_t *P) { return uint32_t(P[0]) << 16 | uint32_t(P[1]) << 8 | P[2]; }
inline uint32_t BE32(const uint8_t *P)
{
    return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}

// Sector addresses: MSF counts 75 frames a second and starts 2 s before LBA 0.
constexpr int SectorsPerSecond = 75;
constexpr int MsfOffset = 150;
inline void LbaToMsf(int Lba, uint8_t *P)
{
    const int a = Lba + MsfOffset;
    P[0] = uint8_t(a / (60 * SectorsPerSecond));
    P[1] = uint8_t(a / SectorsPerSecond % 60);
    P[2] = uint8_t(a % SectorsPerSecond);
}
inline int MsfToLba(const uint8_t *P) { return (P[0] * 60 + P[1]) * SectorsPerSecond + P[2] - MsfOffset; }

// The flags of a READ TOC entry from its ADR/control byte: 1 << ADR for ADR
// 0 to 3; 10h pre-emphasis, 20h copy permitted; by the track type 80h two
// audio channels, 40h data, 180h four audio channels.
inline uint16_t TocEntryFlags(uint8_t AdrControl)
{
    const int adr = AdrControl >> 4, control = AdrControl & 0x0F;
    uint16_t f = uint16_t(adr <= 3 ? 1 << adr : 0);
    if (control & 0x01)
        f |= 0x10;
    if (control & 0x02)
        f |= 0x20;
    const uint16_t kind[4] = {0x80, 0x40, 0x180, 0};
    return uint16_t(f | kind[(control >> 2) & 3]);
}

} // namespace kls::cdrom
