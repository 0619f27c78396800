#pragma once
// The one access path from the burner to its drives: a command block for a
// drive address (host adapter, target, LUN) goes out, the request status,
// target status and sense data come back. On this system the path is SG_IO
// through the CD bus of platform/cdrom (tests install a bus of simulated
// drives); every drive sits on host adapter 0 with its place in the bus's
// list as target and LUN 0.
//
// Every command has its time-out (ScsiTimeoutOf); a drive that does not
// answer in time ends the request with Err_CommandTimeout.

#include "cdengine/core/SCSITypes.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kls::cdrom {
class ScsiDevice;
}

// Data direction of a request, as the request block flags name it.
enum class TScsiDirection : uint8_t { None = 0, In = 8, Out = 16 };

// Request status values.
constexpr uint8_t SS_COMP = 0x01;
constexpr uint8_t SS_ABORTED = 0x02;
constexpr uint8_t SS_ERR = 0x04;
constexpr uint8_t SS_NO_DEVICE = 0x82;
// Host adapter status of a command that ran out of time.
constexpr uint8_t HASTAT_TIMEOUT = 0x09;

class TmqSCSI {
public:
    static TmqSCSI &Instance();

    // Lists the bus's drives afresh (open handles are dropped) and returns
    // their device paths, target 0 first.
    std::vector<std::string> Rescan();
    // A path is always there: the kernel's SG_IO.
    bool Available() const { return true; }

    // Runs one command and returns SS_COMP or SS_ERR (SS_NO_DEVICE when no
    // drive has the address). A CDB starting with FFh is not sent and
    // completes. Sense bytes are copied up to SenseSize; Transferred, when
    // given, receives the data bytes the command moved.
    uint8_t ExecSCSICommand(uint8_t HostAdapter, uint8_t Target, uint8_t Lun, const uint8_t *Cdb, int CdbLength,
                            TScsiDirection Direction, uint8_t *Buffer, int BufferLength, uint8_t *Sense,
                            int SenseSize, int &SenseLength, uint8_t &TargetStatus, uint8_t &HostStatus,
                            int TimeoutMs, int *Transferred = nullptr);
    // A SCSI device reset; false when the drive is unknown or refuses it.
    bool ResetDevice(uint8_t HostAdapter, uint8_t Target, uint8_t Lun);

private:
    struct Entry {
        uint8_t HaId = 0, Target = 0, Lun = 0;
        std::string Path;
        std::shared_ptr<kls::cdrom::ScsiDevice> Device; // opened on first use
    };
    // The drive of an address, opened when needed; null when unknown.
    std::shared_ptr<kls::cdrom::ScsiDevice> DeviceOf(uint8_t HostAdapter, uint8_t Target, uint8_t Lun);

    std::mutex m_mutex; // the table and the lazy opening of handles
    std::vector<Entry> m_drives;
};

// The time a command may take, in milliseconds, by its operation code.
int ScsiTimeoutOf(const uint8_t *Cdb);

// Runs Cdb for the drive and stores request status, target status, sense
// length and data, and the data bytes moved into Context. Err_None on success,
// Err_CommandTimeout when the drive did not answer in time, else
// Err_Unknown (the cause is in Context).
TScsiError ScsiExecute(const TCDBurnerInfo &Drive, const uint8_t *Cdb, int CdbLength, TScsiRequestContext &Context,
                       TScsiDirection Direction, int BufferLength, void *Buffer);
// ScsiExecute with a 6, 10 or 12-byte CDB; a data-in buffer is cleared first.
TScsiError ScsiSend6(const TCDBurnerInfo &Drive, const uint8_t *Cdb, void *Buffer, TScsiRequestContext &Context,
                     TScsiDirection Direction, int Length);
TScsiError ScsiSend10(const TCDBurnerInfo &Drive, const uint8_t *Cdb, void *Buffer, TScsiRequestContext &Context,
                      TScsiDirection Direction, int Length);
TScsiError ScsiSend12(const TCDBurnerInfo &Drive, const uint8_t *Cdb, void *Buffer, TScsiRequestContext &Context,
                      TScsiDirection Direction, int Length);
// A 10-byte CDB: byte 0 the operation code, byte 1 with the LUN merged,
// bytes 2..5 Value32 and 7..8 Value16 (most significant first), byte 6.
TScsiError ScsiSendCdb10(const TCDBurnerInfo &Drive, uint8_t OpCode, uint8_t Byte1, TScsiRequestContext &Context,
                         TScsiDirection Direction, int Length, void *Buffer, uint16_t Value16, uint8_t Byte6,
                         uint32_t Value32);
// A device reset: Err_None, or Err_NoDevice when it cannot be done.
TScsiError ScsiResetDevice(const TCDBurnerInfo &Drive, int TimeoutMs);
TScsiError ScsiStatusToError(uint8_t SrbStatus, uint8_t HostStatus, uint8_t TargetStatus);
