#pragma once
// A simulated drive's disc kept in a file, so a disc written by a program
// on its simulated writer can be looked at after the program is gone. The
// file: a text head ("KLSSIMDISC 1", then "track <control> <bytes>" for
// each track and "cdtext <bytes>" when the lead-in held CD-TEXT packs, then
// an empty line) followed by the CD-TEXT packs and each track's bytes in
// order.

#include "platform/cdrom/SimulatedCdDrive.h"

#include <string>
#include <vector>

namespace kls::cdrom {

// Writes the disc whole under Path (through a neighbouring file renamed
// into place, so a reader never meets half a disc). False when it could
// not be written.
bool SaveSimDisc(const SimDisc &Disc, const std::vector<uint8_t> &CdTextPacks, const std::string &Path);
// Reads a disc written by SaveSimDisc; false when the file is not one.
bool LoadSimDisc(const std::string &Path, SimDisc &Disc, std::vector<uint8_t> *CdTextPacks = nullptr);

} // namespace kls::cdrom
