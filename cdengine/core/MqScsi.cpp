/*
 * Carries SCSI commands from the burner to its drives and brings the outcome back. Rescan gives
 * each drive path an address, and DeviceOf turns an address into an open device. The ScsiSend
 * functions end in ScsiExecute, which picks the time limit, runs ExecSCSICommand on the one shared
 * TmqSCSI and stores every status in the caller's context. m_mutex guards the drive table only and
 * is not held while a command runs.
 */
#include "cdengine/core/MqScsi.h"

#include "cdengine/core/SCSIUtils.h"
#include "platform/cdrom/ScsiDevice.h"

#include <algorithm>
#include <cstring>

using namespace kls::cdrom;

TmqSCSI &TmqSCSI::Instance()
{
    static TmqSCSI instance;
    return instance;
}

std::vector<std::string> TmqSCSI::Rescan()
{
    std::vector<std::string> paths = cdBus().DrivePaths();
    std::lock_guard lock(m_mutex);
    // Drops the table's devices, but a command under way holds its own shared_ptr, so its device
    // lives until it returns.
    m_drives.clear();
    // The place in the list becomes the target number, a single byte, hence the limit of 256. The
    // third path is target 2, and a later scan may give that number to another drive.
    for (size_t i = 0; i < paths.size() && i < 256; ++i) {
        Entry e;
        e.Target = uint8_t(i);
        e.Path = paths[i];
        m_drives.push_back(std::move(e));
    }
    return paths;
}

std::shared_ptr<ScsiDevice> TmqSCSI::DeviceOf(uint8_t HostAdapter, uint8_t Target, uint8_t Lun)
{
    std::lock_guard lock(m_mutex);
    for (Entry &e : m_drives)
        if (e.HaId == HostAdapter && e.Target == Target && e.Lun == Lun) {
            // Opened on first use and kept. When nothing could be opened, Device stays empty and
            // the next call tries again. The lock spans the opening, so two threads cannot open
            // one entry twice.
            if (!e.Device)
                e.Device = std::shared_ptr<ScsiDevice>(cdBus().Open(e.Path));
            return e.Device;
        }
    return nullptr;
}

uint8_t TmqSCSI::ExecSCSICommand(uint8_t HostAdapter, uint8_t Target, uint8_t Lun, const uint8_t *Cdb,
                                 int CdbLength, TScsiDirection Direction, uint8_t *Buffer, int BufferLength,
                                 uint8_t *Sense, int SenseSize, int &SenseLength, uint8_t &TargetStatus,
                                 uint8_t &HostStatus, int TimeoutMs, int *Transferred)
{
    // Cleared before any return, so the early exits leave no values of an earlier command behind.
    SenseLength = 0;
    TargetStatus = 0;
    HostStatus = 0;
    if (Transferred)
        *Transferred = 0;
    if (Sense && SenseSize > 0)
        std::memset(Sense, 0, size_t(SenseSize));
    // Opcode FF is reported as done without looking for a drive.
    if (CdbLength > 0 && Cdb[0] == 0xFF)
        return SS_COMP;
    const std::shared_ptr<ScsiDevice> device = DeviceOf(HostAdapter, Target, Lun);
    if (!device)
        return SS_NO_DEVICE;
    ScsiCommand command;
    command.CdbLength = std::clamp(CdbLength, 6, 16);
    std::memcpy(command.Cdb, Cdb, size_t(command.CdbLength));
    // A command built by ScsiSendCdb10 has been through ScsiCdbByte1 once already.
    command.Cdb[1] = ScsiCdbByte1(Lun, Cdb[1]);
    command.Direction = Direction == TScsiDirection::In    ? ScsiDirection::In
                        : Direction == TScsiDirection::Out ? ScsiDirection::Out
                                                           : ScsiDirection::None;
    command.Data = Buffer;
    command.DataLength = BufferLength;
    command.TimeoutMs = TimeoutMs;
    const ScsiReply reply = device->Execute(command);
    // Kept within 0 and the buffer length, so the caller can use it as the count of valid bytes.
    // The inner max stops a negative length from turning the clamp's bounds around.
    if (Transferred)
        *Transferred = std::clamp(reply.Transferred, 0, std::max(BufferLength, 0));
    // A pass-through counts as done only with good status and no sense data
    // to speak of: 32 bytes is the size the layer reports for a clean
    // answer, any other count means the drive had something to say.
    if (reply.good() && (reply.SenseLength == 0 || reply.SenseLength == 32))
        return SS_COMP;
    if (reply.NoDevice)
        return SS_NO_DEVICE;
    // Good status with, say, 18 sense bytes comes this way too and ends as SS_ERR, with the sense
    // copied for the caller.
    TargetStatus = reply.TargetStatus;
    // The time-out goes first, because HASTAT_TIMEOUT is the one host status that ScsiExecute and
    // the sense texts tell apart.
    if (reply.TimedOut)
        HostStatus = HASTAT_TIMEOUT;
    else if (reply.HostStatus == HostNoConnect || reply.HostStatus == HostBadTarget)
        HostStatus = 0x11; // selection time-out
    else if (reply.HostStatus != HostOk)
        HostStatus = 0xFF;
    if (Sense && SenseSize > 0) {
        // The smallest of what the reply reports, what the caller has room for and what the
        // reply's array holds: 18 bytes for a 14-byte buffer give 14.
        SenseLength = std::min({reply.SenseLength, SenseSize, int(sizeof reply.Sense)});
        std::memcpy(Sense, reply.Sense, size_t(std::max(0, SenseLength)));
    }
    return SS_ERR;
}

bool TmqSCSI::ResetDevice(uint8_t HostAdapter, uint8_t Target, uint8_t Lun)
{
    const std::shared_ptr<ScsiDevice> device = DeviceOf(HostAdapter, Target, Lun);
    return device && device->Reset();
}

int ScsiTimeoutOf(const uint8_t *Cdb)
{
    constexpr int Second = 1000, Minute = 60 * Second;
    switch (Cdb[0]) {
    case 0x2A: // WRITE: the first one waits for the lead-in
    case 0x5D: // SEND CUE SHEET
    case 0x54: // SEND OPC INFORMATION
    case 0x1B: // START STOP UNIT: the tray and the spin-up
        return 2 * Minute;
    case 0x35: // SYNCHRONIZE CACHE: the buffer and, disc-at-once, the lead-out
    case 0x5B: // CLOSE TRACK/SESSION: lead-in and lead-out of the session
        return 10 * Minute;
    case 0xA1: // BLANK: a full blank passes the whole disc, slowly
        // Bit 10 hex asks for an immediate answer, so a minute is enough while the drive blanks
        // on. Otherwise the low three bits, the blanking type, decide: byte 11 hex gives 1 minute,
        // 01 gives 10 and 00, a full blank, gives 120.
        return (Cdb[1] & 0x10) ? Minute : (Cdb[1] & 0x07) == 0 ? 120 * Minute : 10 * Minute;
    default:
        return 20 * Second;
    }
}

TScsiError ScsiExecute(const TCDBurnerInfo &Drive, const uint8_t *Cdb, int CdbLength, TScsiRequestContext &Context,
                       TScsiDirection Direction, int BufferLength, void *Buffer)
{
    Context.SenseData.fill(0);
    int senseLength = 0, transferred = 0;
    uint8_t targetStatus = 0, hostStatus = 0;
    const uint8_t srb = TmqSCSI::Instance().ExecSCSICommand(
        Drive.HaId, Drive.Target, Drive.Lun, Cdb, CdbLength, Direction, static_cast<uint8_t *>(Buffer),
        BufferLength, Context.SenseData.data(), int(Context.SenseData.size()), senseLength, targetStatus,
        hostStatus, ScsiTimeoutOf(Cdb), &transferred);
    // Filled in on success and failure alike, so the caller can describe a failure from the
    // context afterwards.
    Context.Transferred = transferred;
    Context.SrbStatus = srb;
    Context.TargetStatus = targetStatus;
    Context.HostStatus = hostStatus;
    Context.SenseLength = senseLength;
    if (srb == SS_COMP)
        return TScsiError::Err_None;
    // Only a time-out gets its own error here. Anything else, a missing drive included, is
    // Err_Unknown, and Context.SrbStatus tells which it was.
    if (hostStatus == HASTAT_TIMEOUT)
        return TScsiError::Err_CommandTimeout;
    return TScsiError::Err_Unknown;
}

namespace {

TScsiError Send(const TCDBurnerInfo &Drive, const uint8_t *Cdb, int CdbLength, void *Buffer,
                TScsiRequestContext &Context, TScsiDirection Direction, int Length)
{
    // Only a buffer to be read into is cleared; one that is sent holds the caller's data. Clearing
    // it beforehand also leaves zeros behind a short answer.
    const bool reads = Direction == TScsiDirection::In && Buffer && Length > 0;
    if (reads)
        std::memset(Buffer, 0, size_t(Length));
    const TScsiError e = ScsiExecute(Drive, Cdb, CdbLength, Context, Direction, Length, Buffer);
    // What a failed query left in the buffer is no answer: the caller reads
    // zeros (no tracks, no free blocks, no profile).
    if (reads && e != TScsiError::Err_None)
        std::memset(Buffer, 0, size_t(Length));
    return e;
}

} // namespace

TScsiError ScsiSend6(const TCDBurnerInfo &Drive, const uint8_t *Cdb, void *Buffer, TScsiRequestContext &Context,
                     TScsiDirection Direction, int Length)
{
    // The length is fixed here and not taken from the opcode, so Cdb must hold at least 6 bytes.
    return Send(Drive, Cdb, 6, Buffer, Context, Direction, Length);
}

TScsiError ScsiSend10(const TCDBurnerInfo &Drive, const uint8_t *Cdb, void *Buffer, TScsiRequestContext &Context,
                      TScsiDirection Direction, int Length)
{
    return Send(Drive, Cdb, 10, Buffer, Context, Direction, Length);
}

TScsiError ScsiSend12(const TCDBurnerInfo &Drive, const uint8_t *Cdb, void *Buffer, TScsiRequestContext &Context,
                      TScsiDirection Direction, int Length)
{
    return Send(Drive, Cdb, 12, Buffer, Context, Direction, Length);
}

TScsiError ScsiSendCdb10(const TCDBurnerInfo &Drive, uint8_t OpCode, uint8_t Byte1, TScsiRequestContext &Context,
                         TScsiDirection Direction, int Length, void *Buffer, uint16_t Value16, uint8_t Byte6,
                         uint32_t Value32)
{
    // Value32 fills bytes 2 to 5 and Value16 bytes 7 and 8, high byte first: a Value16 of 27 is
    // stored as 00 1B. Byte 9, the control byte, stays 0.
    uint8_t cdb[10] = {};
    cdb[0] = OpCode;
    cdb[1] = ScsiCdbByte1(Drive.Lun, Byte1);
    PutBigEndian(cdb + 2, Value32, 4);
    cdb[6] = Byte6;
    PutBigEndian(cdb + 7, Value16, 2);
    return ScsiSend10(Drive, cdb, Buffer, Context, Direction, Length);
}

TScsiError ScsiResetDevice(const TCDBurnerInfo &Drive, int)
{
    // An unknown address and a reset that fails both come back as Err_NoDevice.
    return TmqSCSI::Instance().ResetDevice(Drive.HaId, Drive.Target, Drive.Lun) ? TScsiError::Err_None
                                                                               : TScsiError::Err_NoDevice;
}

TScsiError ScsiStatusToError(uint8_t SrbStatus, uint8_t HostStatus, uint8_t TargetStatus)
{
    using E = TScsiError;
    // The SRB status decides alone unless it is 04, the general error. Then a host status other
    // than 0 decides, and only without one does the target status count: 04 with host 00 and
    // target 08 is Err_TargetBusy, while 04 with host 11 is Err_SelectionTimeout whatever the
    // target says.
    switch (SrbStatus) {
    case 0x00:
    case 0x01: return E::Err_None;
    case 0x02:
    case 0x03: return E::Err_Aborted;
    case 0x80: return E::Err_InvalidRequest;
    case 0x81: return E::Err_InvalidHostAdapter;
    case 0x82: return E::Err_NoDevice;
    case 0xE0: return E::Err_InvalidSrb;
    case 0xE1: return E::Err_BufferAlign;
    case 0xE5: return E::Err_AspiIsBusy;
    case 0xE6: return E::Err_BufferTooBig;
    case 0x04: break;
    default: return E::Err_Unknown;
    }
    if (HostStatus == 0) {
        switch (TargetStatus) {
        // Under an SRB error, target status 0 is reported like a CHECK CONDITION.
        case 0x00:
        case 0x02: return E::Err_CheckCondition;
        case 0x08: return E::Err_TargetBusy;
        case 0x18: return E::Err_TargetReservationConflict;
        case 0x28: return E::Err_TargetQueueFull;
        default: return E::Err_Unknown;
        }
    }
    switch (HostStatus) {
    case 0x09: return E::Err_CommandTimeout;
    case 0x0B: return E::Err_SrbTimeout;
    case 0x0D: return E::Err_MessageReject;
    case 0x0E: return E::Err_BusReset;
    case 0x0F: return E::Err_ParityError;
    case 0x10: return E::Err_RequestSenseFailed;
    case 0x11: return E::Err_SelectionTimeout;
    case 0x12: return E::Err_DataOverrun;
    case 0x13: return E::Err_UnexpectedBusFree;
    case 0x14: return E::Err_BusPhaseSequence;
    default: return E::Err_Unknown;
    }
}
