/*
 * Turns result codes into their names, packs a drive's address into 32 bits and back, and tests
 * sense data for one exact cause, without any shared state.
 */
#include "cdengine/core/SCSITypes.h"

namespace {

// Indexed by the numeric value of TScsiError, so an entry added or moved there must be added or
// moved here at the same place; one missing would leave a null pointer at the end.
const char *const ErrorNames[ScsiErrorCount] = {
    "Err_None", "Err_Aborted", "Err_InvalidRequest", "Err_HAerror", "Err_InvalidHostAdapter", "Err_NoDevice",
    "Err_InvalidSrb", "Err_BufferAlign", "Err_AspiIsBusy", "Err_BufferTooBig",
    "Err_Unknown", "Err_CommandTimeout", "Err_SrbTimeout", "Err_MessageReject", "Err_BusReset", "Err_ParityError",
    "Err_RequestSenseFailed", "Err_SelectionTimeout", "Err_DataOverrun", "Err_UnexpectedBusFree",
    "Err_BusPhaseSequence", "Err_CheckCondition", "Err_TargetBusy", "Err_TargetReservationConflict",
    "Err_TargetQueueFull", "Err_InvalidDevice", "Err_NoEvent", "Err_NotifyTimeout", "Err_InvalidArgument",
    "Err_SenseUnknown",
    "Err_SenseFileMark", "Err_SenseEndOfMedia", "Err_SenseIllegalLength", "Err_SenseIncorrectLength",
    "Err_SenseNoSense", "Err_SenseRecoveredError", "Err_SenseNotReady", "Err_SenseMediumError",
    "Err_SenseHardwareError", "Err_SenseIllegalRequest",
    "Err_SenseUnitAttention", "Err_SenseDataProtect", "Err_SenseBlankCheck", "Err_SenseVendorSpecific",
    "Err_SenseCopyAborted", "Err_SenseAbortedCommand", "Err_SenseEqual", "Err_SenseVolumeOverflow",
    "Err_SenseMiscompare", "Err_SenseReserved",
};

} // namespace

QString ScsiErrorName(TScsiError Error)
{
    const int i = int(Error);
    return i >= 0 && i < ScsiErrorCount ? QString::fromLatin1(ErrorNames[i]) : QString();
}

uint32_t ScsiPackAddress(uint8_t HostAdapter, uint8_t Target, uint8_t Lun, char DriveLetter)
{
    // LUN and letter share one byte: adapter 0, target 1, LUN 0 and letter D (44h, low five bits
    // 4) give 00010400h.
    return uint32_t(HostAdapter) << 24 | uint32_t(Target) << 16 |
           uint32_t((Lun & 7) << 5 | (uint8_t(DriveLetter) & 0x1F)) << 8;
}

void ScsiUnpackAddress(uint32_t Address, uint8_t &HostAdapter, uint8_t &Target, uint8_t &Lun)
{
    HostAdapter = uint8_t(Address >> 24);
    Target = uint8_t(Address >> 16);
    // The shift drops the letter bits, so the letter is not recovered.
    Lun = uint8_t(Address >> 8) >> 5;
}

bool TScsiRequestContext::SenseIs(int Key, int AscValue, int AscqValue) const
{
    // Byte 7 counts the sense bytes behind it; 6 is the least that reaches the ASCQ in byte 13.
    return TargetStatus == 2 && SenseLength >= 14 && SenseKey() == Key && SenseData[7] >= 6 && Asc() == AscValue &&
           Ascq() == AscqValue;
}
