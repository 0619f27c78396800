#pragma once
// The machine's CD drives as the drive list is built from them: each drive
// of the bus with its address, its INQUIRY texts and a drive letter (the
// order of the bus, from D). A drive that does not answer INQUIRY keeps
// empty texts.

#include <QString>

#include <string>
#include <vector>

struct TCdRomEnumEntry {
    uint8_t HaId = 0;
    uint8_t Target = 0;
    uint8_t Lun = 0;
    QString Vendor;         // 8 characters
    QString Product;        // 16
    QString Revision;       // 4
    QString VendorSpecific; // 20
    QString Joined;         // the three joined
    char DriveLetter = 0; // a name for the drive in lists (D on); DevicePath is what is opened
    std::string DevicePath;
};

struct TCdRomEnumTable {
    std::vector<TCdRomEnumEntry> Drives;
};

// Fills Table anew; false when the machine has no CD drive.
bool CdRomEnumDrives(TCdRomEnumTable &Table);
