#pragma once
// Simulated MMC drives presented as Linux SCSI CD devices to a library in
// this process that opens device files itself (libburn): open, stat and
// fcntl of a registered "/dev/srN" path and SG_IO ioctls on its descriptor
// are answered by the drive; every other call goes to the C library. The
// calls are taken over by definitions in the test program, or in a library
// preloaded into a program (preload/), which the dynamic linker binds the
// library's calls to before the C library's.

#include <memory>
#include <string>
#include <vector>

namespace kls::cdrom {
class SimulatedCdDrive;
}

namespace sgshim {

// Registers Drive at Path until Remove (or the end of the program).
void Add(const std::string &Path, std::shared_ptr<kls::cdrom::SimulatedCdDrive> Drive);
void Remove(const std::string &Path);
// The calls on a simulated device that were refused as unknown (an ioctl
// request, an fcntl command), as text, oldest first.
std::vector<std::string> Refused();
// The SCSI operation codes the drives answered through SG_IO.
int SgIoCommands();
// Called after each SG_IO a drive answered, on the caller's thread (nullptr:
// nothing).
using CommandDone = void (*)(kls::cdrom::SimulatedCdDrive &Drive);
void SetCommandDone(CommandDone Done);

} // namespace sgshim
