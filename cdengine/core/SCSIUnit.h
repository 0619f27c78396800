#pragma once
// The MMC and SCSI primary commands the burner sends. Each builder fills
// one command block for a drive, sends it with the requester's context,
// converts the big-endian fields of the reply and returns the request's
// TScsiError. Reply buffers are cleared before a request, so a failed
// query yields zero values (no tracks, profile 0, no free blocks).
//
// Speeds travel in kB/s to the drive and in x units to the rest of the
// program; one x is 176.46 kB/s.

#include "cdengine/core/SCSITypes.h"

#include <array>
#include <cstdint>

// Entry flags of a TOC entry (kls::cdrom::TocEntryFlags makes them from its
// ADR/control byte).
constexpr uint16_t TocFlagAdr0 = 0x01, TocFlagAdr1 = 0x02, TocFlagAdr2 = 0x04, TocFlagAdr3 = 0x08;
constexpr uint16_t TocFlagPreEmphasis = 0x10, TocFlagCopyPermitted = 0x20, TocFlagData = 0x40,
                   TocFlagTwoChannelAudio = 0x80, TocFlagFourChannelAudio = 0x100;

struct TCDBurnTocEntry {
    uint16_t Flags = 0;
    uint8_t Track = 0;
    int32_t StartLba = 0;
};

struct TCDBurnToc {
    int32_t FirstTrack = 0;
    int32_t LastTrack = 0;
    int32_t Count = 0; // descriptors, the lead-out included
    std::array<TCDBurnTocEntry, 100> Entries{};
};

// The READ TRACK INFORMATION reply (38 bytes), fields in host order.
struct TCDBurnTrackRecord {
    uint16_t DataLength = 0;
    uint8_t TrackNumber = 0;
    uint8_t SessionNumber = 0;
    std::array<uint8_t, 4> Flags{}; // reply bytes 4..7 as received
    uint32_t TrackStart = 0;
    uint32_t NextWritable = 0;
    uint32_t FreeBlocks = 0;
    uint32_t FixedPacketSize = 0;
    uint32_t TrackSize = 0;
    uint32_t LastRecorded = 0;
    std::array<uint8_t, 6> Tail{}; // reply bytes 32..37
};

// x units <-> kB/s, rounded to the nearest integer.
int SpeedToKBps(int X);
int KBpsToSpeed(int KBps);

TScsiError ScsiTestUnitReady(const TCDBurnerInfo &Drive, TScsiRequestContext &Context);
TScsiError ScsiStartStopUnit(const TCDBurnerInfo &Drive, bool Start, bool LoadEject, bool Immediate,
                             TScsiRequestContext &Context);
TScsiError ScsiPreventAllowRemoval(const TCDBurnerInfo &Drive, bool Prevent, TScsiRequestContext &Context);
// MODE SENSE (10) without block descriptors; the page control comes from
// the context.
TScsiError ScsiModeSense(const TCDBurnerInfo &Drive, int Page, void *Buffer, int Length,
                         TScsiRequestContext &Context);
TScsiError ScsiModeSelect(const TCDBurnerInfo &Drive, bool PF, bool SP, const void *Buffer, int Length,
                          TScsiRequestContext &Context);
// MODE SELECT (10) with page format, not saved.
TScsiError ScsiModeSelectPF(const TCDBurnerInfo &Drive, const void *Buffer, int Length,
                            TScsiRequestContext &Context);
TScsiError ScsiReadToc(const TCDBurnerInfo &Drive, bool Msf, int Format, int Track, void *Buffer, int Length,
                       TScsiRequestContext &Context);
// WRITE (10); Lba may be negative (the first pregap starts at -150).
TScsiError ScsiWrite10(const TCDBurnerInfo &Drive, bool Dpo, bool Fua, int Lba, int Blocks, const void *Buffer,
                       int Bytes, TScsiRequestContext &Context);
TScsiError ScsiWrite(const TCDBurnerInfo &Drive, int Lba, int Blocks, const void *Buffer, int Bytes,
                     TScsiRequestContext &Context);
// The same command, the track-at-once loop's entry.
TScsiError ScsiWriteTimed(const TCDBurnerInfo &Drive, int Lba, int Blocks, const void *Buffer, int Bytes,
                          TScsiRequestContext &Context);
// BLANK. Type 0 blanks the whole disc, 1 only its table of contents. Not
// immediate it returns when the drive has finished; immediate at once, the
// drive then answering NOT READY (operation in progress, with how far it
// got) until it has.
TScsiError ScsiBlank(const TCDBurnerInfo &Drive, int Type, uint32_t Address, TScsiRequestContext &Context,
                     bool Immediate = false);
// READ BUFFER CAPACITY into 12 bytes.
TScsiError ScsiReadBufferCapacity(const TCDBurnerInfo &Drive, void *Buffer, TScsiRequestContext &Context);
TScsiError ScsiCloseTrack(const TCDBurnerInfo &Drive, int Track, bool Immediate, TScsiRequestContext &Context);
TScsiError ScsiCloseSession(const TCDBurnerInfo &Drive, bool Immediate, TScsiRequestContext &Context);
TScsiError ScsiSynchronizeCache(const TCDBurnerInfo &Drive, TScsiRequestContext &Context);
TScsiError ScsiSendCueSheet(const TCDBurnerInfo &Drive, const void *Sheet, int Size, TScsiRequestContext &Context);
TScsiError ScsiSendOpc(const TCDBurnerInfo &Drive, TScsiRequestContext &Context);
// Speeds in x units.
TScsiError ScsiSetCdSpeed(const TCDBurnerInfo &Drive, int ReadX, int WriteX, TScsiRequestContext &Context);
// The current profile mapped to its record; any profile not in the table
// leaves Profile as it was.
TScsiError ScsiGetCurrentProfile(const TCDBurnerInfo &Drive, TScsiProfileDeviceDiscTypes &Profile,
                                 TScsiRequestContext &Context);
// Track 255 is the next writable (invisible) track.
TScsiError ScsiReadTrackRecord(const TCDBurnerInfo &Drive, int Track, TCDBurnTrackRecord &Record,
                               TScsiRequestContext &Context);
TScsiError ScsiReadTocRecord(const TCDBurnerInfo &Drive, TCDBurnToc &Toc, TScsiRequestContext &Context);
// A mode page (from its code byte on) into Buffer: Length in says its room,
// out the bytes copied. Err_InvalidArgument without a buffer; Err_Unknown
// and length 0 when the reply holds no page.
TScsiError ScsiReadModePage(const TCDBurnerInfo &Drive, int Page, void *Buffer, int &Length,
                            TScsiRequestContext &Context);
// Reads the page's current values and sends them back with the first
// Length bytes of NewPage in place of the page's own.
TScsiError ScsiWriteModePage(const TCDBurnerInfo &Drive, int Page, const void *NewPage, int Length,
                             TScsiRequestContext &Context);
TScsiError ScsiReadCapabilitiesPage(const TCDBurnerInfo &Drive, void *Buffer, int &Length,
                                    TScsiRequestContext &Context);
// From the capabilities page, in x units; all 0 when it cannot be read.
TScsiError ScsiGetDriveSpeeds(const TCDBurnerInfo &Drive, int &MaxRead, int &CurrentRead, int &MaxWrite,
                              int &CurrentWrite, TScsiRequestContext &Context);
// The write parameters page (05h) for one job.
TScsiError ScsiSetWriteParameters(const TCDBurnerInfo &Drive, int WriteType, bool Simulation,
                                  bool BufferUnderrunFree, int TrackMode, int DataBlockType, int SessionFormat,
                                  int PacketSize, int AudioPauseLength, TScsiRequestContext &Context);
