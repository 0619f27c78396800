/*
 * Replaces the C library's open, close, stat, fcntl and ioctl entry points so that registered
 * paths behave as SCSI CD devices answered by simulated drives. Add ties a path to a drive;
 * opening it yields a real descriptor on /dev/null that is recorded with that drive, and later
 * calls find the drive by descriptor. An SG_IO request goes from ioctl through ioctlSimulated to
 * sgIo, which runs it on the drive and fills in the caller's header. One registry under one mutex
 * holds the paths, descriptors and refused calls. A path has to be added before it is opened.
 */
#include "SimulatedSgDevices.h"

#include "platform/cdrom/SimulatedCdDrive.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex Mutex;
    std::map<std::string, std::pair<int, std::shared_ptr<kls::cdrom::SimulatedCdDrive>>> Paths; // index, drive
    // Each descriptor shares ownership of its drive, so a drive whose path was removed goes on
    // answering until the descriptor is closed.
    std::map<int, std::pair<int, std::shared_ptr<kls::cdrom::SimulatedCdDrive>>> Fds;
    std::vector<std::string> Refused;
    // Counts up with every Add and is never set back, so a path added again gets a new index.
    int NextIndex = 0;
};

// Built at the first call, as open or close may be called before this file's globals are set up.
Registry &registry()
{
    static Registry *r = new Registry; // never freed: calls may come during the program's end
    return *r;
}

std::atomic<int> g_sgio{0};
std::atomic<sgshim::CommandDone> g_commandDone{nullptr};

// The SCSI mid-layer's requests (linux/scsi/scsi_ioctl.h, not in the C library's headers).
constexpr unsigned long ScsiIoctlGetIdLun = 0x5382;
constexpr unsigned long ScsiIoctlGetBusNumber = 0x5386;

// Finds the next definition of Name after this one. Calling the function by its name would lead
// straight back to the replacement here. F must match the real signature, since nothing checks the
// cast.
template <class F>
F real(const char *Name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, Name));
}

// Sets Index only when the path is registered. A null path counts as not simulated and is left to
// the real function.
bool lookupPath(const char *Path, int &Index)
{
    if (!Path)
        return false;
    Registry &r = registry();
    std::lock_guard lock(r.Mutex);
    const auto it = r.Paths.find(Path);
    if (it == r.Paths.end())
        return false;
    Index = it->second.first;
    return true;
}

// The returned pointer keeps the drive alive during the caller's work, even if another thread
// closes the descriptor meanwhile.
std::shared_ptr<kls::cdrom::SimulatedCdDrive> lookupFd(int Fd, int *Index = nullptr)
{
    Registry &r = registry();
    std::lock_guard lock(r.Mutex);
    const auto it = r.Fds.find(Fd);
    if (it == r.Fds.end())
        return nullptr;
    if (Index)
        *Index = it->second.first;
    return it->second.second;
}

void refuse(const std::string &What)
{
    Registry &r = registry();
    std::lock_guard lock(r.Mutex);
    r.Refused.push_back(What);
}

// A block device of the SCSI CD-ROM major (11), as the kernel shows sr devices.
void fillStat(int Index, struct stat *Buf)
{
    std::memset(Buf, 0, sizeof(*Buf));
    Buf->st_mode = S_IFBLK | 0660;
    Buf->st_rdev = makedev(11, unsigned(Index));
    Buf->st_dev = makedev(0, 5);
    // A different inode for each index keeps two drives from looking like one file.
    Buf->st_ino = ino_t(900000 + Index);
    Buf->st_nlink = 1;
    Buf->st_blksize = 2048;
}

// Otherwise runs only for a path that is not registered, and its result is passed on as it is.
template <class Real>
int statPath(const char *Path, struct stat *Buf, Real Otherwise)
{
    int index = 0;
    if (!lookupPath(Path, index))
        return Otherwise();
    fillStat(index, Buf);
    return 0;
}

int openSimulated(const char *Path, int Index)
{
    static const auto realOpen = real<int (*)(const char *, int, ...)>("open");
    // Opening /dev/null makes the kernel hand out a genuine number, which no other open file
    // shares and which the real close can take back. The caller's own flags are not used.
    const int fd = realOpen("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fd;
    Registry &r = registry();
    std::lock_guard lock(r.Mutex);
    r.Fds[fd] = {Index, r.Paths[Path].second};
    return fd;
}

int sgIo(kls::cdrom::SimulatedCdDrive &Drive, sg_io_hdr_t *H)
{
    // Only the plain form of the request is taken: the 'S' interface, one data buffer and a
    // command of at most 16 bytes, checked before the command is copied.
    if (!H || H->interface_id != 'S' || H->iovec_count != 0 || H->cmd_len > 16) {
        errno = EINVAL;
        return -1;
    }
    ++g_sgio;
    kls::cdrom::ScsiCommand c;
    std::memcpy(c.Cdb, H->cmdp, H->cmd_len);
    c.CdbLength = H->cmd_len;
    c.Direction = H->dxfer_direction == SG_DXFER_FROM_DEV ? kls::cdrom::ScsiDirection::In
                  : H->dxfer_direction == SG_DXFER_TO_DEV ? kls::cdrom::ScsiDirection::Out
                                                          : kls::cdrom::ScsiDirection::None;
    c.Data = static_cast<uint8_t *>(H->dxferp);
    // A command without a data phase gets length 0, whatever the header says.
    c.DataLength = c.Direction == kls::cdrom::ScsiDirection::None ? 0 : int(H->dxfer_len);
    c.TimeoutMs = int(H->timeout);
    // The registry is not locked here, so a command the drive holds up does not block opens and
    // closes in other threads.
    const kls::cdrom::ScsiReply reply = Drive.Execute(c);
    H->status = reply.TargetStatus;
    // The masked form drops the lowest bit: CHECK CONDITION, 0x02, becomes 0x01.
    H->masked_status = uint8_t(reply.TargetStatus >> 1);
    H->msg_status = 0;
    // A missing device goes before a timeout, and both go before the host status the drive gave.
    H->host_status = uint16_t(reply.NoDevice ? 1 : reply.TimedOut ? 3 : reply.HostStatus);
    // Sense data is cut to the caller's room: 18 bytes for a buffer of 8 give 8.
    H->sb_len_wr = uint8_t(std::min<int>(reply.SenseLength, H->mx_sb_len));
    if (H->sb_len_wr && H->sbp)
        std::memcpy(H->sbp, reply.Sense, H->sb_len_wr);
    H->driver_status = uint16_t(H->sb_len_wr ? 0x08 : 0); // DRIVER_SENSE
    // The part not transferred: 36 bytes moved out of 96 asked for leave 60.
    H->resid = int(H->dxfer_len) - reply.Transferred;
    H->duration = 1;
    H->info = reply.good() ? 0 : SG_INFO_CHECK;
    // The pointer is read once, so a change by another thread between the test and the call cannot
    // make it null.
    if (const sgshim::CommandDone done = g_commandDone)
        done(Drive);
    // A command that failed on the drive also returns 0; the caller learns of it from the status
    // and sense fields.
    return 0;
}

int ioctlSimulated(int Fd, int Index, kls::cdrom::SimulatedCdDrive &Drive, unsigned long Request, void *Arg)
{
    switch (Request) {
    case SG_IO: return sgIo(Drive, static_cast<sg_io_hdr_t *>(Arg));
    case SG_GET_VERSION_NUM: *static_cast<int *>(Arg) = 30536; return 0;
    case ScsiIoctlGetIdLun: {
        // target, lun, channel, host in one word, then a host id
        auto *id = static_cast<int *>(Arg);
        // The target takes only the low byte; lun, channel and host above it stay 0.
        id[0] = Index & 0xFF;
        id[1] = 0;
        return 0;
    }
    case ScsiIoctlGetBusNumber: *static_cast<int *>(Arg) = 0; return 0;
    case SG_GET_SCSI_ID: {
        auto *id = static_cast<struct sg_scsi_id *>(Arg);
        std::memset(id, 0, sizeof(*id));
        id->scsi_id = Index;
        id->scsi_type = 5; // CD/DVD
        return 0;
    }
    // Accepted without effect; each command brings its own timeout in its header.
    case SG_SET_TIMEOUT:
    case SG_SET_RESERVED_SIZE: return 0;
    default: break;
    }
    (void)Fd;
    // An unknown request is recorded by number, so that a failing test can name it. errno is set
    // last, as the calls before it may change it.
    char text[64];
    std::snprintf(text, sizeof text, "ioctl 0x%lx", Request);
    refuse(text);
    errno = EINVAL;
    return -1;
}

} // namespace

namespace sgshim {

void Add(const std::string &Path, std::shared_ptr<kls::cdrom::SimulatedCdDrive> Drive)
{
    Registry &r = registry();
    std::lock_guard lock(r.Mutex);
    // Adding a known path again replaces its drive for later opens; descriptors already open keep
    // the old one.
    r.Paths[Path] = {r.NextIndex++, std::move(Drive)};
}

void Remove(const std::string &Path)
{
    Registry &r = registry();
    std::lock_guard lock(r.Mutex);
    // From here on the path goes to the real file system again.
    r.Paths.erase(Path);
}

std::vector<std::string> Refused()
{
    Registry &r = registry();
    std::lock_guard lock(r.Mutex);
    return r.Refused;
}

int SgIoCommands() { return g_sgio; }

// The function runs in the thread that made the request, after the header is filled; null turns it
// off.
void SetCommandDone(CommandDone Done) { g_commandDone = Done; }

} // namespace sgshim

// The calls taken over. Anything not about a simulated device goes on to
// the C library unchanged. They stay visible when the layer is a preloaded
// library whose other symbols are hidden.
#define SGSHIM_CALL __attribute__((visibility("default")))

extern "C" {

SGSHIM_CALL int open(const char *Path, int Flags, ...)
{
    mode_t mode = 0;
    if (Flags & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, Flags);
        mode = va_arg(a, mode_t);
        va_end(a);
    }
    int index = 0;
    // A registered path is not looked for in the file system, so the machine needs no such device.
    if (lookupPath(Path, index))
        return openSimulated(Path, index);
    static const auto realOpen = real<int (*)(const char *, int, ...)>("open");
    return realOpen(Path, Flags, mode);
}

// The entry point that fortified glibc builds may call for an open without a mode.
SGSHIM_CALL int __open_2(const char *Path, int Flags)
{
    int index = 0;
    if (lookupPath(Path, index))
        return openSimulated(Path, index);
    static const auto realOpen2 = real<int (*)(const char *, int)>("__open_2");
    return realOpen2(Path, Flags);
}

SGSHIM_CALL int close(int Fd)
{
    {
        Registry &r = registry();
        std::lock_guard lock(r.Mutex);
        // The entry goes before the real close: once that returns, the kernel may give the same
        // number to another thread's file. For a descriptor that is not simulated this does
        // nothing.
        r.Fds.erase(Fd);
    }
    static const auto realClose = real<int (*)(int)>("close");
    return realClose(Fd);
}

// Older glibc headers turn stat into a call of this function, with the version of the structure in
// front.
SGSHIM_CALL int __xstat(int Version, const char *Path, struct stat *Buf)
{
    static const auto realXstat = real<int (*)(int, const char *, struct stat *)>("__xstat");
    return statPath(Path, Buf, [&] { return realXstat(Version, Path, Buf); });
}

// A simulated device is no link.
SGSHIM_CALL int __lxstat(int Version, const char *Path, struct stat *Buf)
{
    static const auto realLxstat = real<int (*)(int, const char *, struct stat *)>("__lxstat");
    return statPath(Path, Buf, [&] { return realLxstat(Version, Path, Buf); });
}

SGSHIM_CALL int __fxstat(int Version, int Fd, struct stat *Buf)
{
    int index = 0;
    // Without this the caller would see the character device /dev/null behind the descriptor.
    if (lookupFd(Fd, &index)) {
        fillStat(index, Buf);
        return 0;
    }
    static const auto realFxstat = real<int (*)(int, int, struct stat *)>("__fxstat");
    return realFxstat(Version, Fd, Buf);
}

SGSHIM_CALL int fcntl(int Fd, int Command, ...)
{
    va_list a;
    va_start(a, Command);
    void *arg = va_arg(a, void *);
    va_end(a);
    if (lookupFd(Fd)) {
        switch (Command) {
        // Locks and flag changes are reported as done without touching /dev/null, and both flag
        // queries answer that no flags are set.
        case F_SETLK:
        case F_SETLKW:
        case F_GETFD:
        case F_SETFD:
        case F_GETFL:
        case F_SETFL: return 0;
        default: break;
        }
        char text[64];
        std::snprintf(text, sizeof text, "fcntl %d", Command);
        refuse(text);
        errno = EINVAL;
        return -1;
    }
    static const auto realFcntl = real<int (*)(int, int, ...)>("fcntl");
    return realFcntl(Fd, Command, arg);
}

SGSHIM_CALL int ioctl(int Fd, unsigned long Request, ...)
{
    va_list a;
    va_start(a, Request);
    void *arg = va_arg(a, void *);
    va_end(a);
    int index = 0;
    // The drive pointer lives until the request has been answered, so closing the descriptor
    // elsewhere cannot destroy the drive in the middle of a command.
    if (const auto drive = lookupFd(Fd, &index))
        return ioctlSimulated(Fd, index, *drive, Request, arg);
    static const auto realIoctl = real<int (*)(int, unsigned long, ...)>("ioctl");
    return realIoctl(Fd, Request, arg);
}

} // extern "C"
