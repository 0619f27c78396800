#pragma once
// CD drives for digital audio extraction: the list of the machine's CD
// drives and the MMC commands one drive is sent (INQUIRY, MODE SENSE, READ
// TOC, READ CD, START STOP UNIT, PREVENT ALLOW MEDIUM REMOVAL), over the
// pass-through layer of platform/cdrom.
//
// Every command answers with a result code: 0 is success; the others say
// what failed (see ScsiResultCode). No code is shown to the user.

#include "platform/cdrom/ScsiDevice.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Result codes besides those derived from the reply.
constexpr uint8_t CdResultNoDevice = 5;
constexpr uint8_t CdResultUnderrun = 19;  // the drive moved fewer bytes than asked
constexpr uint8_t CdResultCheck = 22;     // check condition without sense data
constexpr uint8_t CdResultTimeout = 28;   // no answer within the time-out; aborted
constexpr uint8_t CdResultBadRequest = 29; // bad buffer or request, nothing sent
constexpr uint8_t CdResultOther = 10;

// The code of one reply: host and target status, refined by the sense data.
uint8_t ScsiResultCode(const kls::cdrom::ScsiReply &Reply);

// Drive address flags: MODE SENSE without the disable-block-descriptors bit,
// and in its six-byte form.
constexpr int CdAddrNoDBD = 0x02;
constexpr int CdAddrModeSense6 = 0x01;

struct TScsiCDDriveSettings {
    int Timeout = 1000;           // ordinary commands, ms
    int ReadTimeout = 10000;      // READ CD
    int WriteTimeout = 10000;     // kept for the writing commands
    int StartStopTimeout = 10000; // START STOP UNIT
    uint8_t PageControl = 0;      // PC bits of MODE SENSE
    std::array<uint8_t, 128> Sense{}; // sense data of the last command
};

// Entry flags of a TOC entry.
constexpr uint16_t TocAdr0 = 0x01, TocAdr1 = 0x02, TocAdr2 = 0x04, TocAdr3 = 0x08;
constexpr uint16_t TocPreEmphasis = 0x10, TocCopyPermitted = 0x20;
constexpr uint16_t TocDataTrack = 0x40, TocTwoChannel = 0x80, TocFourChannel = 0x180;

constexpr int CdMaxTocEntries = 100; // 99 tracks and the lead-out

struct TScsiCDTOCEntry {
    uint16_t Flags = 0;
    uint8_t Track = 0;
    int32_t Lba = 0;
};

struct TScsiCDTOCData {
    int32_t FirstTrack = 0;
    int32_t LastTrack = 0;
    int32_t Count = 0; // entries, the lead-out last
    std::array<TScsiCDTOCEntry, CdMaxTocEntries> Entries{};
};

struct TScsiCDInquiry {
    int Qualifier = 0;
    int DeviceType = 0x1F;
    bool Removable = false;
    int Version = 0;
    QString Vendor, Product, Revision, VendorSpecific;
};

class TScsiCDDrive {
public:
    static constexpr int SectorBytes = 2352;

    // A probe (while listing drives) leaves the medium lock alone when freed.
    TScsiCDDrive(std::string Path, int Address, bool Probe = false);
    virtual ~TScsiCDDrive();

    const std::string &Path() const { return FPath; }
    int Address() const { return FAddress; }
    void SetAddress(int Value) { FAddress = Value; }
    uint8_t LastResult() const { return FLastResult; }
    TScsiCDDriveSettings Settings;

    uint8_t ReadTOC(TScsiCDTOCData &TOC);
    // The drive's buffer size in KiB, from the capabilities page; negative
    // when it cannot be read (LastResult says why).
    int GetBufferSize();
    // Count raw sectors from Sector into Buffer (at least Count x 2352 bytes).
    // False when the drive did not deliver every byte; the buffer is then not
    // audio. A failure after a media change or a lost handle is retried once
    // on a freshly opened device.
    bool ReadCD(int Sector, int Count, int BufferBytes, uint8_t *Buffer);
    uint8_t Load(bool Immediate);
    uint8_t Eject(bool Immediate);
    uint8_t Inquiry(TScsiCDInquiry &Info);
    uint8_t ModeSense(int Page, uint8_t *Buffer, int Length);
    uint8_t AllowMediumRemoval();

    // Any command; the result is stored as LastResult.
    uint8_t Exec(kls::cdrom::ScsiCommand &Command);

protected:
    virtual void StoreResult(uint8_t Code) { FLastResult = Code; }

private:
    std::string FPath;
    int FAddress;
    uint8_t FLastResult = 0;
    bool FProbe;
    int FTransferred = 0; // bytes the last command moved
    std::unique_ptr<kls::cdrom::ScsiDevice> FDevice;
};

// The CD drives of the machine, listed once at creation.
class TScsiCDDrives {
public:
    TScsiCDDrives();
    ~TScsiCDDrives();

    int Count() const { return int(Products.size()); }
    TScsiCDDrive *Drives(int Index);
    int Address(int Index) const;
    QString Vendor(int Index) const { return Vendors.value(Index); }
    QString Product(int Index) const { return Products.value(Index); }

    QStringList Vendors;
    QStringList Products;

private:
    std::vector<std::string> FPaths;
    std::vector<int> FAddresses;
    std::vector<std::unique_ptr<TScsiCDDrive>> FDrives;
};

// The pass-through layer is always there on this system: the kernel's SG_IO.
bool AspiAvailable();
QString AspiLibraryName();
