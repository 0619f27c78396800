/*
 * Talks to CD drives with SCSI commands and boils each outcome down to one result byte, 0 for
 * success. The drive's methods build a command block and pass it to Exec, which opens the device
 * when needed, repeats once after a media change or a lost device, and stores the result, the
 * sense bytes and the number of bytes received. Methods that parse a reply use that byte count to
 * avoid reading what the drive never sent. TScsiCDDrives probes each path once for its MODE SENSE
 * form and creates the lasting drive objects on first use.
 */
#include "wavedata/core/cd/ScsiCDAudio.h"

#include <algorithm>
#include <cstring>

using namespace kls::cdrom;

// Checks from the outside in: device, time-out, host, target and last the sense data. Each layer
// is looked at only when the one before it reports no failure of its own, so 0 needs both HostOk
// and StatusGood.
uint8_t ScsiResultCode(const ScsiReply &Reply)
{
    if (Reply.NoDevice)
        return CdResultNoDevice;
    if (Reply.TimedOut)
        return CdResultTimeout;
    switch (Reply.HostStatus) {
    case HostOk: break;
    case HostAbort: return 1;
    case HostBadTarget: return CdResultNoDevice;
    case HostNoConnect: return 18;  // selection time-out
    case HostTimeOut: return CdResultTimeout;
    case HostError: return 20;      // unexpected bus free
    default: return CdResultOther;
    }
    switch (Reply.TargetStatus) {
    case StatusGood: return 0;
    case StatusCheckCondition: break;
    case StatusBusy: return 23;
    case 0x18: return 24; // reservation conflict
    case 0x28: return 25; // task set full
    default: return CdResultOther;
    }
    const uint8_t *s = Reply.Sense;
    // A check condition without sense data is still a failure.
    if (Reply.SenseLength < 1 || s[0] == 0)
        return CdResultCheck;
    // The top bit is a validity flag and not part of the response code. Only the fixed sense
    // layout, 0x70 and 0x71, has its key in byte 2 as read below; other layouts end as 30.
    const int response = s[0] & 0x7F;
    if (response != 0x70 && response != 0x71)
        return 30;
    const int key = Reply.SenseLength >= 3 ? s[2] & 0x0F : 0;
    // Keys 1 to 15 become 36 to 50: not ready, key 2, gives 37, and unit attention, key 6, gives
    // 41.
    if (key != 0)
        return uint8_t(35 + key);
    // With a zero key the upper bits of the same byte tell more; the first one set decides.
    if (s[2] & 0x80)
        return 31; // filemark
    if (s[2] & 0x40)
        return 32; // end of medium
    if (s[2] & 0x20)
        return 33; // incorrect length
    if (Reply.SenseLength >= 4 && (s[3] & 0x80))
        return 34;
    return 35;
}

// Opens nothing yet; the first command does that in Exec.
TScsiCDDrive::TScsiCDDrive(std::string Path, int Address, bool Probe)
    : FPath(std::move(Path)), FAddress(Address), FProbe(Probe)
{
}

TScsiCDDrive::~TScsiCDDrive()
{
    // A probe leaves the drive's lock alone. Without an open device nothing is sent, since the
    // command would open the drive just for this.
    if (FDevice && !FProbe)
        AllowMediumRemoval();
}

// Besides returning the code it overwrites Settings.Sense and FTransferred, so a caller has to use
// those before it sends another command.
uint8_t TScsiCDDrive::Exec(ScsiCommand &Command)
{
    ScsiReply reply;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!FDevice)
            FDevice = cdBus().Open(FPath);
        if (!FDevice) {
            // Clears what the first attempt left, or its sense bytes would be reported for a
            // device that can't be opened.
            reply = ScsiReply{};
            reply.NoDevice = true;
        } else {
            reply = FDevice->Execute(Command);
        }
        // After a media change or with a lost handle the command is sent
        // once more on a freshly opened device.
        const bool mediaChanged = reply.TargetStatus == StatusCheckCondition && reply.senseKey() == 0x06;
        // Only the first attempt can lead to a repeat; the second reply stands, even if it reports
        // a media change again.
        if (attempt == 0 && (mediaChanged || reply.NoDevice)) {
            FDevice.reset();
            continue;
        }
        break;
    }
    Settings.Sense.fill(0);
    std::memcpy(Settings.Sense.data(), reply.Sense, std::min<size_t>(sizeof reply.Sense, Settings.Sense.size()));
    uint8_t code = ScsiResultCode(reply);
    // A reply shorter than a transfer that had to be whole is an underrun.
    if (code == 0 && Command.Direction == ScsiDirection::In && Command.Cdb[0] == 0xBE
        && reply.Transferred < Command.DataLength)
        code = CdResultUnderrun;
    FTransferred = reply.Transferred;
    StoreResult(code);
    return code;
}

namespace {

// The list's length becomes CdbLength, so trailing zeros must be written out: 6, 10 or 12 bytes.
// Data is only pointed to and must last until Exec returns.
ScsiCommand MakeCommand(std::initializer_list<uint8_t> Cdb, ScsiDirection Direction, uint8_t *Data, int Length,
                        int TimeoutMs)
{
    ScsiCommand c;
    std::copy(Cdb.begin(), Cdb.end(), c.Cdb);
    c.CdbLength = int(Cdb.size());
    c.Direction = Direction;
    c.Data = Data;
    c.DataLength = Length;
    c.TimeoutMs = TimeoutMs;
    return c;
}

// To is inclusive. Reading ends at the first byte below 32, so zeros after a short reply give an
// empty or shortened text.
QString InquiryText(const uint8_t *Data, int From, int To)
{
    QString text;
    for (int i = From; i <= To && Data[i] >= 32; ++i)
        text += QChar::fromLatin1(char(Data[i]));
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

uint8_t TScsiCDDrive::ReadTOC(TScsiCDTOCData &TOC)
{
    TOC = TScsiCDTOCData{};
    uint8_t reply[4 + CdMaxTocEntries * 8] = {};
    ScsiCommand c = MakeCommand({0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ScsiDirection::In, reply, sizeof reply,
                                Settings.Timeout);
    // The drive is told the exact buffer size, so it has no call to send more than fits.
    PutBE16(c.Cdb + 7, sizeof reply);
    const uint8_t code = Exec(c);
    if (code != 0)
        return code;
    // The entry count the drive states is believed only as far as the bytes
    // it really sent, and never beyond 99 tracks and the lead-out.
    const int stated = int(BE16(reply)) >> 3;
    const int sent = FTransferred >= 4 ? (FTransferred - 4) / 8 : 0;
    const int count = std::clamp(std::min(stated, sent), 0, CdMaxTocEntries);
    if (FTransferred >= 4) {
        TOC.FirstTrack = reply[2];
        TOC.LastTrack = reply[3];
    }
    TOC.Count = count;
    for (int i = 0; i < count; ++i) {
        const uint8_t *d = reply + 4 + i * 8;
        TScsiCDTOCEntry &e = TOC.Entries[size_t(i)];
        e.Flags = kls::cdrom::TocEntryFlags(d[1]);
        e.Track = d[2];
        e.Lba = int32_t(BE32(d + 4));
    }
    return code;
}

uint8_t TScsiCDDrive::ModeSense(int Page, uint8_t *Buffer, int Length)
{
    const uint8_t dbd = (FAddress & CdAddrNoDBD) ? 0 : 0x08;
    // The page control goes into the top two bits: control 2 with page 0x2A gives 0xAA.
    const uint8_t pc = uint8_t(Settings.PageControl << 6 | (Page & 0x3F));
    std::memset(Buffer, 0, size_t(Length));
    ScsiCommand c;
    if (FAddress & CdAddrModeSense6) {
        // The six-byte form has a single length byte, so a longer buffer is filled to at most 255
        // and stays zero beyond that.
        c = MakeCommand({0x1A, dbd, pc, 0, uint8_t(std::min(Length, 255)), 0}, ScsiDirection::In, Buffer,
                        std::min(Length, 255), Settings.Timeout);
    } else {
        c = MakeCommand({0x5A, dbd, pc, 0, 0, 0, 0, 0, 0, 0}, ScsiDirection::In, Buffer, Length, Settings.Timeout);
        PutBE16(c.Cdb + 7, uint32_t(Length));
    }
    return Exec(c);
}

int TScsiCDDrive::GetBufferSize()
{
    uint8_t buffer[391];
    if (ModeSense(0x2A, buffer, sizeof buffer) != 0)
        return -1;
    const bool six = FAddress & CdAddrModeSense6;
    // The page starts after the header and any block descriptors. The ten-byte form without
    // descriptors gives 8, so the value is at bytes 20 and 21; the six-byte form with eight
    // descriptor bytes gives 12.
    const int header = six ? 4 + buffer[3] : 8 + int(BE16(buffer + 6));
    const int got = std::min(FTransferred, int(sizeof buffer));
    // The descriptor length comes from the drive and can be as high as 65535, so it is limited
    // before it serves as an index.
    if (header + 14 > 256) {
        StoreResult(CdResultOther);
        return -1;
    }
    // The received length is tested first, so the page bytes are read only if they arrived. The
    // page's length byte leaves out its first two bytes, so 12 is the smallest accepted.
    if (header + 14 > got || (buffer[header] & 0x3F) != 0x2A || buffer[header + 1] + 2 < 14) {
        // Replaces the success Exec has stored, so that -1 comes with a reason.
        StoreResult(CdResultBadRequest);
        return -1;
    }
    return int(BE16(buffer + header + 12));
}

bool TScsiCDDrive::ReadCD(int Sector, int Count, int BufferBytes, uint8_t *Buffer)
{
    // Multiplied in 64 bits, because a large Count could overflow an int and slip through. Once
    // this has passed, the int product below fits.
    if (!Buffer || Count < 1 || int64_t(BufferBytes) < int64_t(Count) * SectorBytes) {
        StoreResult(CdResultBadRequest);
        return false;
    }
    const int bytes = Count * SectorBytes;
    std::memset(Buffer, 0, size_t(bytes));
    ScsiCommand c = MakeCommand({0xBE, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0, 0}, ScsiDirection::In, Buffer, bytes,
                                Settings.ReadTimeout);
    // A negative sector goes out in two's complement: -150 becomes FFFFFF6A.
    PutBE32(c.Cdb + 2, uint32_t(Sector));
    PutBE24(c.Cdb + 6, uint32_t(Count));
    return Exec(c) == 0;
}

uint8_t TScsiCDDrive::Load(bool Immediate)
{
    // Byte 4 is 3 for loading and 2 for ejecting: bit 1 moves the tray and bit 0 gives the
    // direction. With Immediate the drive answers before the movement is finished.
    ScsiCommand c = MakeCommand({0x1B, uint8_t(Immediate ? 1 : 0), 0, 0, 3, 0}, ScsiDirection::None, nullptr, 0,
                                Settings.StartStopTimeout);
    return Exec(c);
}

uint8_t TScsiCDDrive::Eject(bool Immediate)
{
    ScsiCommand c = MakeCommand({0x1B, uint8_t(Immediate ? 1 : 0), 0, 0, 2, 0}, ScsiDirection::None, nullptr, 0,
                                Settings.StartStopTimeout);
    return Exec(c);
}

uint8_t TScsiCDDrive::AllowMediumRemoval()
{
    ScsiCommand c = MakeCommand({0x1E, 0, 0, 0, 0, 0}, ScsiDirection::None, nullptr, 0, Settings.Timeout);
    return Exec(c);
}

uint8_t TScsiCDDrive::Inquiry(TScsiCDInquiry &Info)
{
    Info = TScsiCDInquiry{};
    uint8_t d[256] = {};
    // The length field is one byte, hence 255. The buffer starts as zeros, so fields missing from
    // a short reply come out as 0 or empty.
    ScsiCommand c = MakeCommand({0x12, 0, 0, 0, 255, 0}, ScsiDirection::In, d, 255, Settings.Timeout);
    const uint8_t code = Exec(c);
    if (code != 0)
        return code;
    Info.Qualifier = d[0] >> 5;
    const int type = d[0] & 0x1F;
    // Types above 10 are folded into 10, except 0x1F, which stands for no known type.
    Info.DeviceType = type == 0x1F ? 0x1F : std::min(type, 10);
    Info.Removable = d[1] & 0x80;
    Info.Version = d[2];
    Info.Vendor = InquiryText(d, 8, 15);
    Info.Product = InquiryText(d, 16, 31);
    Info.Revision = InquiryText(d, 32, 35);
    Info.VendorSpecific = InquiryText(d, 36, 55);
    return code;
}

TScsiCDDrives::TScsiCDDrives()
{
    for (const std::string &path : cdBus().DrivePaths()) {
        // The third argument marks a probe, so its destructor sends no command to the drive.
        TScsiCDDrive probe(path, 0, true);
        // The MODE SENSE form the drive takes: ten bytes first, with the
        // block descriptors off, then the six-byte form, then both with them.
        uint8_t buffer[255];
        int address = 0;
        for (const int form : {0, CdAddrModeSense6, CdAddrNoDBD, CdAddrNoDBD | CdAddrModeSense6}) {
            // Remembered at each try; if no form is accepted, the last one stays.
            address = form;
            probe.SetAddress(form);
            const uint8_t code = probe.ModeSense(0x3F, buffer, sizeof buffer);
            // 36 is sense key 1, a recovered error, which still means that the drive took the
            // command.
            if (code == 0 || code == 19 || code == 36)
                break;
        }
        TScsiCDInquiry info;
        if (probe.Inquiry(info) == 0) {
            // Only type 5, CD drives, is kept. Skipping before anything is appended keeps the
            // names, paths and addresses in step, so one index fits them all. A device whose
            // inquiry fails stays listed as UNKNOWN.
            if (info.DeviceType != 5)
                continue;
            Vendors << info.Vendor;
            Products << info.Product;
        } else {
            Vendors << QStringLiteral("UNKNOWN");
            Products << QString();
        }
        FPaths.push_back(path);
        FAddresses.push_back(address);
    }
    // Fills the list with empty slots, one for each path, which Drives fills on demand.
    FDrives.resize(FPaths.size());
}

TScsiCDDrives::~TScsiCDDrives() = default;

// The object stays owned by this list, so callers must not delete it; a repeated call returns the
// same one. An index out of range gives null.
TScsiCDDrive *TScsiCDDrives::Drives(int Index)
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    auto &drive = FDrives[size_t(Index)];
    if (!drive)
        drive = std::make_unique<TScsiCDDrive>(FPaths[size_t(Index)], FAddresses[size_t(Index)]);
    return drive.get();
}

int TScsiCDDrives::Address(int Index) const
{
    // The 0 for an index out of range is also a real address, the ten-byte form without block
    // descriptors, so it can't serve as an error sign.
    return Index >= 0 && Index < Count() ? FAddresses[size_t(Index)] : 0;
}

bool AspiAvailable() { return true; }

QString AspiLibraryName() { return QStringLiteral("native"); }
