/*
 * Builds the command blocks for drive control, writing, blanking, closing and queries, and decodes
 * the replies into records. A function fills a Cdb, and Send picks the transport call by the
 * block's length; the outcome lands in the caller's context, which later steps read again for the
 * byte count moved. Mode pages are layered: ScsiModeSense fetches a reply, FindPage locates the
 * page in it, ScsiReadModePage copies it out, and ScsiWriteModePage merges new bytes into the
 * drive's own page before ScsiModeSelectPF sends it. The context's PageControl is an input to that
 * path, so it has to be right before a page is read.
 */
#include "cdengine/core/SCSIUnit.h"

#include "cdengine/core/SCSIUtils.h"
#include "cdengine/core/MqScsi.h"
#include "platform/cdrom/ScsiDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double KBpsPerX = 176.46;

using kls::cdrom::BE16;
using kls::cdrom::BE32;

// A command block of its group's length, byte 1 carrying the LUN.
struct Cdb {
    // The array starts zeroed, so a builder sets only the fields it needs and reserved bytes go
    // out as 0.
    explicit Cdb(const TCDBurnerInfo &Drive, uint8_t OpCode, uint8_t Byte1 = 0)
    {
        b[0] = OpCode;
        b[1] = ScsiCdbByte1(Drive.Lun, Byte1);
    }
    // The operation code decides the length: 1Bh gives 6, 5Ah gives 10, A1h and BBh give 12. Codes
    // from 60h up all count as 12 bytes, which holds for the ones used here but must be checked
    // before another is added.
    int Length() const { return b[0] < 0x20 ? 6 : b[0] < 0x60 ? 10 : 12; }
    uint8_t b[12] = {};
};

// Direction and Length must describe the same transfer as the length field inside the block;
// nothing here compares the two.
TScsiError Send(const TCDBurnerInfo &Drive, const Cdb &C, void *Buffer, TScsiRequestContext &Context,
                TScsiDirection Direction, int Length)
{
    switch (C.Length()) {
    case 6: return ScsiSend6(Drive, C.b, Buffer, Context, Direction, Length);
    case 10: return ScsiSend10(Drive, C.b, Buffer, Context, Direction, Length);
    default: return ScsiSend12(Drive, C.b, Buffer, Context, Direction, Length);
    }
}

struct ProfileRow {
    int Mmc;
    int Number;
    const char *Name;
    const char *Text;
};

// Maps the drive's profile code to the program's own number and names. The numbers are not
// consecutive (12 is not used), so a row's position cannot stand in for its Number.
const ProfileRow Profiles[] = {
    {0x0000, 0, "pdtNoCurrentProfile", "NONE"},
    {0x0001, 1, "pdtNonRemovableDisk", "NonRemovable"},
    {0x0002, 2, "pdtRemovableDisk", "Removable"},
    {0x0003, 3, "pdtMagnetoOptical_Erasable", "Erasable"},
    {0x0004, 4, "pdtOptical_WriteOnce", "WriteOnce"},
    {0x0005, 5, "pdfAS-MO", "AS-MO"},
    {0x0008, 6, "pdfCD-ROM", "CD-ROM"},
    {0x0009, 7, "pdfCD-R", "CD-R"},
    {0x000A, 8, "pdfCD-RW", "CD-RW"},
    {0x0010, 9, "pdfDVD-ROM", "DVD-ROM"},
    {0x0011, 10, "pdfDVD-R", "DVD-R"},
    {0x0012, 11, "pdfDVD-RAM", "DVD-RAM"},
    {0x0013, 13, "pdfDVD-RW Restricted", "DVD-RW Restricted Overwrite"},
    {0x0014, 14, "pdfDVD-RW Sequential", "DVD-RW Sequential Recording"},
    {0x001A, 15, "pdfDVD+RW", "DVD+RW"},
    {0x001B, 16, "pdfDVD+R", "DVD+R"},
    {0x0020, 17, "pdfDDCD-ROM", "DDCD-ROM"},
    {0x0021, 18, "pdfDDCD-R", "DDCD-R"},
    {0x0022, 19, "pdfDDCD-RW", "DDCD-RW"},
    {0xFFFF, 20, "pdfUNKNOWN", "UNKNOWN"},
};

// Where the page of a MODE SENSE (10) reply starts (behind the header and
// the block descriptors) and its whole length; false when the reply holds
// no page within Size bytes.
bool FindPage(const uint8_t *Reply, int Size, int &At, int &Bytes)
{
    // The header takes 8 bytes and its bytes 6..7 give the length of the block descriptors: 0 puts
    // the page at 8, one 8-byte descriptor puts it at 16. The caller's buffer must hold at least
    // the header.
    At = 8 + int(BE16(Reply + 6));
    // The size test comes first, as it guards the read of the page's length byte.
    if (At + 2 > Size || Reply[At + 1] == 0)
        return false;
    // The length byte does not count itself or the page code, hence the 2. A reply that ends early
    // trims Bytes, which callers can detect by comparing it with the length byte.
    Bytes = std::min(Reply[At + 1] + 2, Size - At);
    return true;
}

} // namespace

// 4x gives 705.84, sent as 706.
int SpeedToKBps(int X) { return int(std::lrint(X * KBpsPerX)); }
// Rounding rather than truncating keeps a drive's slightly low figure in its class: 705 kB/s is
// 3.995 and becomes 4x.
int KBpsToSpeed(int KBps) { return int(std::lrint(KBps / KBpsPerX)); }

TScsiError ScsiTestUnitReady(const TCDBurnerInfo &Drive, TScsiRequestContext &Context)
{
    return Send(Drive, Cdb(Drive, 0x00), nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiStartStopUnit(const TCDBurnerInfo &Drive, bool Start, bool LoadEject, bool Immediate,
                             TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x1B, Immediate ? 0x01 : 0x00);
    // Bit 1 moves the tray and bit 0 says which way: 02h ejects, 03h loads, while 01h and 00h only
    // start and stop the disc.
    c.b[4] = uint8_t((LoadEject ? 0x02 : 0) | (Start ? 0x01 : 0));
    return Send(Drive, c, nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiPreventAllowRemoval(const TCDBurnerInfo &Drive, bool Prevent, TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x1E);
    c.b[4] = Prevent ? 1 : 0;
    return Send(Drive, c, nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiModeSense(const TCDBurnerInfo &Drive, int Page, void *Buffer, int Length,
                         TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x5A, 0x08);
    // The page control sits above the six-bit page code: changeable values (1) of page 05h give
    // 45h. A PageControl left over from an earlier call therefore changes what is read.
    c.b[2] = uint8_t((Context.PageControl & 3) << 6 | (Page & 0x3F));
    PutBigEndian(c.b + 7, uint32_t(Length), 2);
    return Send(Drive, c, Buffer, Context, TScsiDirection::In, Length);
}

TScsiError ScsiModeSelect(const TCDBurnerInfo &Drive, bool PF, bool SP, const void *Buffer, int Length,
                          TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x55, uint8_t((PF ? 0x10 : 0) | (SP ? 0x01 : 0)));
    PutBigEndian(c.b + 7, uint32_t(Length), 2);
    // The const is cast away only because Send takes one pointer type for both directions.
    return Send(Drive, c, const_cast<void *>(Buffer), Context, TScsiDirection::Out, Length);
}

TScsiError ScsiModeSelectPF(const TCDBurnerInfo &Drive, const void *Buffer, int Length,
                            TScsiRequestContext &Context)
{
    return ScsiModeSelect(Drive, true, false, Buffer, Length, Context);
}

TScsiError ScsiReadToc(const TCDBurnerInfo &Drive, bool Msf, int Format, int Track, void *Buffer, int Length,
                       TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x43, Msf ? 0x02 : 0x00);
    c.b[2] = uint8_t(Format & 0x0F);
    c.b[6] = uint8_t(Track);
    PutBigEndian(c.b + 7, uint32_t(Length), 2);
    return Send(Drive, c, Buffer, Context, TScsiDirection::In, Length);
}

TScsiError ScsiWrite10(const TCDBurnerInfo &Drive, bool Dpo, bool Fua, int Lba, int Blocks, const void *Buffer,
                       int Bytes, TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x2A, uint8_t((Dpo ? 0x10 : 0) | (Fua ? 0x08 : 0)));
    // A negative address travels as two's complement: -150 becomes FFFFFF6Ah.
    PutBigEndian(c.b + 2, uint32_t(Lba), 4);
    PutBigEndian(c.b + 7, uint32_t(Blocks), 2);
    return Send(Drive, c, const_cast<void *>(Buffer), Context, TScsiDirection::Out, Bytes);
}

TScsiError ScsiWrite(const TCDBurnerInfo &Drive, int Lba, int Blocks, const void *Buffer, int Bytes,
                     TScsiRequestContext &Context)
{
    // With FUA clear the drive may report a write done while the data is still in its cache;
    // ScsiSynchronizeCache has it written out.
    return ScsiWrite10(Drive, false, false, Lba, Blocks, Buffer, Bytes, Context);
}

TScsiError ScsiWriteTimed(const TCDBurnerInfo &Drive, int Lba, int Blocks, const void *Buffer, int Bytes,
                          TScsiRequestContext &Context)
{
    return ScsiWrite(Drive, Lba, Blocks, Buffer, Bytes, Context);
}

TScsiError ScsiBlank(const TCDBurnerInfo &Drive, int Type, uint32_t Address, TScsiRequestContext &Context,
                     bool Immediate)
{
    // The blanking type takes the low three bits, and bit 4 asks for the immediate return.
    Cdb c(Drive, 0xA1, uint8_t((Type & 0x07) | (Immediate ? 0x10 : 0)));
    PutBigEndian(c.b + 2, Address, 4);
    return Send(Drive, c, nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiReadBufferCapacity(const TCDBurnerInfo &Drive, void *Buffer, TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x5C);
    c.b[8] = 12;
    return Send(Drive, c, Buffer, Context, TScsiDirection::In, 12);
}

TScsiError ScsiCloseTrack(const TCDBurnerInfo &Drive, int Track, bool Immediate, TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x5B, Immediate ? 0x01 : 0x00);
    // Function 1 closes the track named in byte 5; ScsiCloseSession sends the same command with
    // function 2 and no track.
    c.b[2] = 1;
    c.b[5] = uint8_t(Track);
    return Send(Drive, c, nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiCloseSession(const TCDBurnerInfo &Drive, bool Immediate, TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x5B, Immediate ? 0x01 : 0x00);
    c.b[2] = 2;
    return Send(Drive, c, nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiSynchronizeCache(const TCDBurnerInfo &Drive, TScsiRequestContext &Context)
{
    return Send(Drive, Cdb(Drive, 0x35, 0x01), nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiSendCueSheet(const TCDBurnerInfo &Drive, const void *Sheet, int Size, TScsiRequestContext &Context)
{
    Cdb c(Drive, 0x5D);
    // The size field of this command is three bytes wide, unlike the two-byte lengths in the other
    // blocks.
    c.b[6] = uint8_t(Size >> 16);
    c.b[7] = uint8_t(Size >> 8);
    c.b[8] = uint8_t(Size);
    return Send(Drive, c, const_cast<void *>(Sheet), Context, TScsiDirection::Out, Size);
}

TScsiError ScsiSendOpc(const TCDBurnerInfo &Drive, TScsiRequestContext &Context)
{
    return Send(Drive, Cdb(Drive, 0x54, 0x01), nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiSetCdSpeed(const TCDBurnerInfo &Drive, int ReadX, int WriteX, TScsiRequestContext &Context)
{
    Cdb c(Drive, 0xBB);
    // The fields are 16 bits wide, so the speed is capped instead of wrapping: 371x still fits as
    // 65467, while 372x would be 65643 and goes out as FFFFh. Negative speeds become 0.
    PutBigEndian(c.b + 2, uint32_t(std::clamp(SpeedToKBps(ReadX), 0, 0xFFFF)), 2);
    PutBigEndian(c.b + 4, uint32_t(std::clamp(SpeedToKBps(WriteX), 0, 0xFFFF)), 2);
    return Send(Drive, c, nullptr, Context, TScsiDirection::None, 0);
}

TScsiError ScsiGetCurrentProfile(const TCDBurnerInfo &Drive, TScsiProfileDeviceDiscTypes &Profile,
                                 TScsiRequestContext &Context)
{
    uint8_t reply[114] = {};
    Cdb c(Drive, 0x46, 0x02);
    // 114 fits into the low byte of the length field, so byte 7 stays 0; a reply buffer above 255
    // bytes would need both.
    c.b[8] = sizeof reply;
    const TScsiError e = Send(Drive, c, reply, Context, TScsiDirection::In, sizeof reply);
    // A drive that refuses the command (no medium) has no current profile;
    // the unanswered buffer must not be read as one.
    const int current = e == TScsiError::Err_None ? int(BE16(reply + 6)) : 0;
    // The codes in the table are unique, so at most one row matches. After a failure the code is
    // 0, which selects the NONE row and overwrites what Profile held.
    for (const ProfileRow &p : Profiles)
        if (p.Mmc == current) {
            Profile.Number = p.Number;
            Profile.Name = QString::fromLatin1(p.Name);
            Profile.Text = QString::fromLatin1(p.Text);
        }
    return e;
}

TScsiError ScsiReadTrackRecord(const TCDBurnerInfo &Drive, int Track, TCDBurnTrackRecord &Record,
                               TScsiRequestContext &Context)
{
    Record = TCDBurnTrackRecord();
    uint8_t r[38];
    Cdb c(Drive, 0x52, 0x01);
    PutBigEndian(c.b + 2, uint32_t(Track), 4);
    PutBigEndian(c.b + 7, sizeof r, 2);
    const TScsiError e = Send(Drive, c, r, Context, TScsiDirection::In, sizeof r);
    // The fields are decoded without looking at e, which relies on ScsiSend10 having cleared r,
    // since r has no initial value here.
    Record.DataLength = uint16_t(BE16(r));
    Record.TrackNumber = r[2];
    Record.SessionNumber = r[3];
    std::copy(r + 4, r + 8, Record.Flags.begin());
    Record.TrackStart = BE32(r + 8);
    Record.NextWritable = BE32(r + 12);
    Record.FreeBlocks = BE32(r + 16);
    Record.FixedPacketSize = BE32(r + 20);
    Record.TrackSize = BE32(r + 24);
    Record.LastRecorded = BE32(r + 28);
    std::copy(r + 32, r + 38, Record.Tail.begin());
    return e;
}

TScsiError ScsiReadTocRecord(const TCDBurnerInfo &Drive, TCDBurnToc &Toc, TScsiRequestContext &Context)
{
    Toc = TCDBurnToc();
    // 804 bytes are the 4-byte header and 100 descriptors of 8 bytes, the same number that Entries
    // holds.
    uint8_t r[804];
    const TScsiError e = ScsiReadToc(Drive, false, 0, 0, r, sizeof r, Context);
    Toc.FirstTrack = r[2];
    Toc.LastTrack = r[3];
    // The count the drive states is believed only as far as the entries its
    // reply really holds.
    const int sent = Context.Transferred >= 4 ? (Context.Transferred - 4) / 8 : 0;
    // The stated length counts the 2 track-number bytes as well as the descriptors, and the
    // division drops them. Two tracks and the lead-out state 2 + 3 * 8 = 26, giving 3, and move 28
    // bytes, giving (28 - 4) / 8 = 3.
    Toc.Count = std::min({int(BE16(r)) / 8, sent, int(Toc.Entries.size())});
    for (int i = 0; i < Toc.Count; ++i) {
        const uint8_t *d = r + 4 + 8 * i;
        TCDBurnTocEntry &entry = Toc.Entries[size_t(i)];
        entry.Flags = kls::cdrom::TocEntryFlags(d[1]);
        entry.Track = d[2];
        entry.StartLba = int32_t(BE32(d + 4));
    }
    return e;
}

TScsiError ScsiReadModePage(const TCDBurnerInfo &Drive, int Page, void *Buffer, int &Length,
                            TScsiRequestContext &Context)
{
    if (!Buffer)
        return TScsiError::Err_InvalidArgument;
    uint8_t work[391];
    // The request covers the reply's header and descriptors too, so the page gets less than this:
    // with 54 wanted and no descriptors, at most 46 bytes of it come back.
    const int wanted = std::clamp(Length, 0, int(sizeof work));
    // Cleared before the request, so the failure returns below report no bytes; the return for a
    // missing buffer leaves Length untouched.
    Length = 0;
    const TScsiError e = ScsiModeSense(Drive, Page, work, wanted, Context);
    if (e != TScsiError::Err_None)
        return e;
    // Only the bytes the reply moved hold the page.
    int at = 0, pageBytes = 0;
    if (!FindPage(work, std::min(wanted, Context.Transferred), at, pageBytes))
        return TScsiError::Err_Unknown;
    // The whole page: its two header bytes and the length they give.
    Length = std::clamp(std::min(pageBytes, wanted - at), 0, wanted);
    std::memcpy(Buffer, work + at, size_t(Length));
    return e;
}

TScsiError ScsiWriteModePage(const TCDBurnerInfo &Drive, int Page, const void *NewPage, int Length,
                             TScsiRequestContext &Context)
{
    // A page sent back is built from the drive's current values, never from
    // its changeable mask.
    uint8_t work[8 + 2 + 255] = {};
    // The copy carries PageControl 0 into the query and is then stored back, so the caller's
    // context holds the query's outcome and keeps PageControl 0 afterwards.
    TScsiRequestContext sense = Context;
    sense.PageControl = 0;
    const TScsiError e = ScsiModeSense(Drive, Page, work, sizeof work, sense);
    Context = sense;
    if (e != TScsiError::Err_None)
        return e;
    // A page the reply did not hold whole is not sent back made up.
    int pageAt = 0, pageBytes = 0;
    // FindPage trims a page that runs past the bytes received, so a size below the length byte
    // plus 2 means the tail is missing.
    if (!FindPage(work, std::min(int(sizeof work), Context.Transferred), pageAt, pageBytes) ||
        pageBytes < work[pageAt + 1] + 2)
        return TScsiError::Err_Unknown;
    // The header of a parameter list: mode data length, medium type,
    // device-specific byte and block descriptor length all zero.
    std::memmove(work + 8, work + pageAt, size_t(pageBytes));
    std::memset(work, 0, 8);
    // The drive's page sets the size: 54 new bytes for a 52-byte page are cut to 52, and a shorter
    // NewPage leaves the drive's own tail. The page code and length byte are replaced as well, so
    // NewPage must carry valid ones.
    std::memcpy(work + 8, NewPage, size_t(std::clamp(Length, 0, pageBytes)));
    work[8] &= 0x3F; // the PS bit is reserved in a page sent
    return ScsiModeSelectPF(Drive, work, 8 + pageBytes, Context);
}

TScsiError ScsiReadCapabilitiesPage(const TCDBurnerInfo &Drive, void *Buffer, int &Length,
                                    TScsiRequestContext &Context)
{
    return ScsiReadModePage(Drive, 0x2A, Buffer, Length, Context);
}

TScsiError ScsiGetDriveSpeeds(const TCDBurnerInfo &Drive, int &MaxRead, int &CurrentRead, int &MaxWrite,
                              int &CurrentWrite, TScsiRequestContext &Context)
{
    uint8_t page[431] = {};
    int length = sizeof page;
    const TScsiError e = ScsiReadCapabilitiesPage(Drive, page, length, Context);
    // The last field used ends at byte 21, so a page shorter than 22 bytes counts as unreadable
    // even when the request succeeded.
    if (e != TScsiError::Err_None || length < 22) {
        MaxRead = CurrentRead = MaxWrite = CurrentWrite = 0;
        return e == TScsiError::Err_None ? TScsiError::Err_Unknown : e;
    }
    MaxRead = KBpsToSpeed(int(BE16(page + 8)));
    CurrentRead = KBpsToSpeed(int(BE16(page + 14)));
    MaxWrite = KBpsToSpeed(int(BE16(page + 18)));
    CurrentWrite = KBpsToSpeed(int(BE16(page + 20)));
    return e;
}

// Takes two MODE SENSE requests and one MODE SELECT, because ScsiWriteModePage reads the page
// again before merging.
TScsiError ScsiSetWriteParameters(const TCDBurnerInfo &Drive, int WriteType, bool Simulation,
                                  bool BufferUnderrunFree, int TrackMode, int DataBlockType, int SessionFormat,
                                  int PacketSize, int AudioPauseLength, TScsiRequestContext &Context)
{
    // The current values of the page are read, changed and sent back.
    uint8_t page[54] = {};
    int length = sizeof page;
    // ScsiReadModePage takes the page control from the context; a leftover 1 would fetch the
    // changeable mask in place of the current settings.
    Context.PageControl = 0;
    const TScsiError e = ScsiReadModePage(Drive, 0x05, page, length, Context);
    if (e != TScsiError::Err_None)
        return e;
    page[0] = 0x05;
    // 32h is 50 bytes behind the two-byte page header, 52 in all.
    page[1] = 0x32;
    // Bits 7 and 5 keep the drive's setting and the rest is replaced: E1h with underrun
    // protection, simulation and write type 2 becomes A0h + 40h + 10h + 02h = F2h.
    page[2] = uint8_t((page[2] & 0xA0) | (BufferUnderrunFree ? 0x40 : 0) | (Simulation ? 0x10 : 0) |
                      (WriteType & 0x0F));
    // The whole byte is replaced, so the multi-session, packet and copy bits in its upper half
    // have to come in with TrackMode.
    page[3] = uint8_t(TrackMode);
    page[4] = uint8_t(DataBlockType & 0x0F);
    page[7] = 0;
    page[8] = uint8_t(SessionFormat);
    PutBigEndian(page + 10, uint32_t(PacketSize), 4);
    PutBigEndian(page + 14, uint32_t(AudioPauseLength), 2);
    // Clears bytes 16..49, where the catalogue number and ISRC fields lie, so values from an
    // earlier job are not written to this disc.
    std::memset(page + 16, 0, 34);
    return ScsiWriteModePage(Drive, 0x05, page, sizeof page, Context);
}
