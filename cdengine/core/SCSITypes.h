#pragma once
// The burner's result codes, the address record of a drive, the record that
// receives the outcome of each request, and the current profile of a disc.
// Every drive command of the burner reports a TScsiError and raises
// nothing; the cause of a failure stays in the requester's context.

#include <QString>

#include <array>
#include <cstdint>
#include <string>

// The identifiers are user-visible: the progress windows show the name of a
// failed job's result (ScsiErrorName). The order is fixed.
enum class TScsiError : int {
    Err_None, Err_Aborted, Err_InvalidRequest, Err_HAerror, Err_InvalidHostAdapter, Err_NoDevice, Err_InvalidSrb,
    Err_BufferAlign, Err_AspiIsBusy, Err_BufferTooBig,
    Err_Unknown, Err_CommandTimeout, Err_SrbTimeout, Err_MessageReject, Err_BusReset, Err_ParityError,
    Err_RequestSenseFailed, Err_SelectionTimeout, Err_DataOverrun, Err_UnexpectedBusFree,
    Err_BusPhaseSequence, Err_CheckCondition, Err_TargetBusy, Err_TargetReservationConflict, Err_TargetQueueFull,
    Err_InvalidDevice, Err_NoEvent, Err_NotifyTimeout, Err_InvalidArgument, Err_SenseUnknown,
    Err_SenseFileMark, Err_SenseEndOfMedia, Err_SenseIllegalLength, Err_SenseIncorrectLength, Err_SenseNoSense,
    Err_SenseRecoveredError, Err_SenseNotReady, Err_SenseMediumError, Err_SenseHardwareError,
    Err_SenseIllegalRequest,
    Err_SenseUnitAttention, Err_SenseDataProtect, Err_SenseBlankCheck, Err_SenseVendorSpecific,
    Err_SenseCopyAborted, Err_SenseAbortedCommand, Err_SenseEqual, Err_SenseVolumeOverflow, Err_SenseMiscompare,
    Err_SenseReserved,
};
constexpr int ScsiErrorCount = 50;

// The identifier of a value ("Err_Unknown"); empty outside the enumeration.
QString ScsiErrorName(TScsiError Error);

// One drive's address, copied by value into every command call. The
// drive letter stands for the drive in lists and on command lines; on this
// system drives get letters in the order the bus lists them, from D.
struct TCDBurnerInfo {
    int32_t Index = 0;
    char DriveLetter = 0; // names the drive only; DevicePath is the device node opened
    uint32_t Address = 0; // host adapter 31..24, target 23..16, LUN 7..5 and letter 4..0 of byte 1
    QString ProductId;
    QString VendorId;
    QString DisplayName;
    QString VendorSpecific;
    QString Revision;
    std::string DevicePath; // stands for the drive handle of the enumeration
    uint8_t HaId = 0;
    uint8_t Target = 0;
    uint8_t Lun = 0;
};

uint32_t ScsiPackAddress(uint8_t HostAdapter, uint8_t Target, uint8_t Lun, char DriveLetter);
void ScsiUnpackAddress(uint32_t Address, uint8_t &HostAdapter, uint8_t &Target, uint8_t &Lun);

// The outcome of a requester's last request (each thread and each drive
// object has its own).
struct TScsiRequestContext {
    uint8_t PageControl = 0;   // PC field of MODE SENSE: 0 current, 1 changeable values
    uint8_t SrbStatus = 0;     // 1 done, 4 failed, 2 aborted, 82h no such device
    uint8_t TargetStatus = 0;  // 2 = CHECK CONDITION
    uint8_t HostStatus = 0;    // 09h when the drive did not answer in time
    int32_t SenseLength = 0;   // valid sense bytes (0 after a success)
    int32_t Transferred = 0;   // data bytes the last request moved
    std::array<uint8_t, 128> SenseData{};

    int SenseKey() const { return SenseData[2] & 0x0F; }
    int Asc() const { return SenseData[12]; }
    int Ascq() const { return SenseData[13]; }
    // A CHECK CONDITION with fixed-format sense data of at least 14 bytes
    // naming key, ASC and ASCQ.
    bool SenseIs(int Key, int Asc, int Ascq) const;
};

struct TScsiProfileDeviceDiscTypes {
    int32_t Number = 0;
    QString Name;
    QString Text;
};
