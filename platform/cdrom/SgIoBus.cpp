// The real CD bus: drives are the block devices sr* under /sys/block, plus
// SCSI generic devices of type 5 (CD/DVD) that have no such block device;
// commands go to them with the SG_IO ioctl, whose time-out the kernel
// enforces, so a drive that never answers cannot hold the caller.
#include "platform/cdrom/ScsiDevice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kls::cdrom {

ScsiDevice::~ScsiDevice() = default;
std::unique_ptr<CdMediaWatch> WatchMediaWithUdev(const std::vector<std::string> &Paths, CdMediaHandler Handler);
CdBus::~CdBus() = default;

namespace {

namespace fs = std::filesystem;

// Number after a device name's letters ("sr12" -> 12), for a numeric order.
int DeviceNumber(const std::string &Name)
{
    size_t i = 0;
    while (i < Name.size() && !std::isdigit(static_cast<unsigned char>(Name[i])))
        ++i;
    return i < Name.size() ? std::atoi(Name.c_str() + i) : -1;
}

std::string ReadLine(const fs::path &Path)
{
    std::ifstream in(Path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::vector<std::string> Entries(const fs::path &Folder, const std::string &Prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(Prefix, 0) == 0 && DeviceNumber(name) >= 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return DeviceNumber(a) < DeviceNumber(b); });
    return names;
}

class SgIoDevice : public ScsiDevice {
public:
    explicit SgIoDevice(int Fd) : m_fd(Fd) {}
    ~SgIoDevice() override { ::close(m_fd); }

    ScsiReply Execute(const ScsiCommand &Command) override
    {
        ScsiReply reply;
        sg_io_hdr_t hdr{};
        hdr.interface_id = 'S';
        hdr.cmdp = const_cast<unsigned char *>(Command.Cdb);
        hdr.cmd_len = static_cast<unsigned char>(std::clamp(Command.CdbLength, 6, 16));
        hdr.dxfer_direction = Command.Direction == ScsiDirection::In    ? SG_DXFER_FROM_DEV
                              : Command.Direction == ScsiDirection::Out ? SG_DXFER_TO_DEV
                                                                        : SG_DXFER_NONE;
        hdr.dxferp = Command.Direction == ScsiDirection::None ? nullptr : Command.Data;
        hdr.dxfer_len = Command.Direction == ScsiDirection::None ? 0u : unsigned(std::max(0, Command.DataLength));
        hdr.sbp = reply.Sense;
        hdr.mx_sb_len = sizeof(reply.Sense);
        hdr.timeout = unsigned(std::max(1, Command.TimeoutMs));
        if (::ioctl(m_fd, SG_IO, &hdr) < 0) {
            // The device went away (unplugged, or the handle is stale), or
            // it takes no SCSI commands at all.
            reply.NoDevice = errno == ENODEV || errno == ENXIO || errno == EBADF || errno == ENOTTY || errno == EINVAL;
            reply.HostStatus = reply.NoDevice ? HostOk : HostError;
            return reply;
        }
        reply.HostStatus = hdr.host_status;
        reply.TimedOut = hdr.host_status == HostTimeOut || (hdr.driver_status & 0x0F) == 0x06; // DRIVER_TIMEOUT
        if (reply.TimedOut)
            reply.HostStatus = HostOk;
        reply.TargetStatus = uint8_t(hdr.status);
        reply.SenseLength = hdr.sb_len_wr;
        reply.Transferred = int(hdr.dxfer_len) - hdr.resid;
        return reply;
    }

    bool Reset() override
    {
        int what = SG_SCSI_RESET_DEVICE;
        return ::ioctl(m_fd, SG_SCSI_RESET, &what) == 0;
    }

private:
    int m_fd;
};

class SgIoBus : public CdBus {
public:
    std::vector<std::string> DrivePaths() override
    {
        std::vector<std::string> paths;
        for (const std::string &name : Entries("/sys/block", "sr"))
            paths.push_back("/dev/" + name);
        // A CD drive without the sr driver is reachable through sg only.
        const fs::path generic("/sys/class/scsi_generic");
        for (const std::string &name : Entries(generic, "sg")) {
            const fs::path device = generic / name / "device";
            std::error_code ec;
            if (ReadLine(device / "type") == "5" && !fs::exists(device / "block", ec))
                paths.push_back("/dev/" + name);
        }
        return paths;
    }

    std::unique_ptr<ScsiDevice> Open(const std::string &Path) override
    {
        // Some commands need write access; a drive that refuses it still
        // reads with read access alone.
        int fd = ::open(Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        return std::make_unique<SgIoDevice>(fd);
    }

    // The kernel's uevents through udev when the library is there; else
    // the drives are asked in turn.
    std::unique_ptr<CdMediaWatch> WatchMedia(CdMediaHandler Handler) override
    {
        auto watch = WatchMediaWithUdev(DrivePaths(), Handler);
        return watch ? std::move(watch) : CdBus::WatchMedia(std::move(Handler));
    }
};

SgIoBus &sgIoBus()
{
    static SgIoBus bus;
    return bus;
}

InstalledService<CdBus> &busService()
{
    static InstalledService<CdBus> service(sgIoBus());
    return service;
}

} // namespace

CdBus &cdBus() { return busService().get(); }
CdBus *setCdBus(CdBus *Bus) { return busService().install(Bus); }

} // namespace kls::cdrom
