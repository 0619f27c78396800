// Media changes of the CD drives from the kernel's uevents, read through
// libudev's monitor. The library is loaded by name at run time, so a system
// without it (or without udev running) falls back to asking the drives.
// A "change" event of a CD drive carries DISK_MEDIA_CHANGE or
// DISK_EJECT_REQUEST; ID_CDROM_MEDIA then says whether a disc is in.
#include "platform/cdrom/ScsiDevice.h"
#include "platform/core/DynLib.h"

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace kls::cdrom {

namespace {

// Opaque handles that stand in for the library's own types; they only ever travel as pointers, so
// no libudev header is needed.
struct Udev;
struct UdevMonitor;
struct UdevDevice;

struct UdevApi {
    Udev *(*New)() = nullptr;
    Udev *(*Unref)(Udev *) = nullptr;
    UdevMonitor *(*MonitorNew)(Udev *, const char *) = nullptr;
    UdevMonitor *(*MonitorUnref)(UdevMonitor *) = nullptr;
    int (*MonitorFilter)(UdevMonitor *, const char *, const char *) = nullptr;
    int (*MonitorEnable)(UdevMonitor *) = nullptr;
    int (*MonitorFd)(UdevMonitor *) = nullptr;
    UdevDevice *(*MonitorReceive)(UdevMonitor *) = nullptr;
    const char *(*DeviceNode)(UdevDevice *) = nullptr;
    const char *(*DeviceAction)(UdevDevice *) = nullptr;
    const char *(*DeviceProperty)(UdevDevice *, const char *) = nullptr;
    UdevDevice *(*DeviceUnref)(UdevDevice *) = nullptr;

    // Stops at the first symbol that can't be bound and returns false, so after true every pointer
    // above can be called without a check.
    bool Load()
    {
        void *lib = LoadLibraryByName(QStringLiteral("libudev.so.1"));
        return lib && BindSymbol(lib, "udev_new", New) && BindSymbol(lib, "udev_unref", Unref) &&
               BindSymbol(lib, "udev_monitor_new_from_netlink", MonitorNew) &&
               BindSymbol(lib, "udev_monitor_unref", MonitorUnref) &&
               BindSymbol(lib, "udev_monitor_filter_add_match_subsystem_devtype", MonitorFilter) &&
               BindSymbol(lib, "udev_monitor_enable_receiving", MonitorEnable) &&
               BindSymbol(lib, "udev_monitor_get_fd", MonitorFd) &&
               BindSymbol(lib, "udev_monitor_receive_device", MonitorReceive) &&
               BindSymbol(lib, "udev_device_get_devnode", DeviceNode) &&
               BindSymbol(lib, "udev_device_get_action", DeviceAction) &&
               BindSymbol(lib, "udev_device_get_property_value", DeviceProperty) &&
               BindSymbol(lib, "udev_device_unref", DeviceUnref);
    }
};

// Accepts a null Text, so a property that the event doesn't carry simply counts as no match.
bool Is(const char *Text, const char *Expected) { return Text && std::strcmp(Text, Expected) == 0; }

// Owns the udev context, the monitor and one thread that turns events into Handler calls. Handler
// runs on that thread, so it must not destroy the watch: the destructor would then join its own
// thread.
class UdevWatch : public CdMediaWatch {
public:
    UdevWatch(const UdevApi &Api, Udev *U, UdevMonitor *Monitor, const std::vector<std::string> &Paths,
              CdMediaHandler Handler)
        : m_api(Api), m_udev(U), m_monitor(Monitor), m_handler(std::move(Handler))
    {
        // -1 equals neither 0 nor 1, so the first matching event for a drive is reported whichever
        // state it brings.
        for (const std::string &p : Paths)
            m_present[p] = -1;
        // Started last, when the members that Run reads are filled in; from here on only the
        // thread touches m_present, which therefore needs no lock.
        m_thread = std::thread([this] { Run(); });
    }

    ~UdevWatch() override
    {
        // Run sees the flag after at most one 250 ms poll, or once a handler call in progress
        // returns. The join must come before the unrefs, as the thread still uses the monitor.
        m_stop = true;
        m_thread.join();
        m_api.MonitorUnref(m_monitor);
        m_api.Unref(m_udev);
    }

private:
    void Run()
    {
        pollfd fd{m_api.MonitorFd(m_monitor), POLLIN, 0};
        while (!m_stop) {
            // The timeout bounds how long a stop request waits; a timeout and an error both lead
            // back to the check of m_stop.
            if (::poll(&fd, 1, 250) <= 0)
                continue;
            UdevDevice *device = m_api.MonitorReceive(m_monitor);
            if (!device)
                continue;
            const char *node = m_api.DeviceNode(device);
            // The node is compared as plain text, so a drive is matched only if its path was given
            // exactly as udev names it.
            const auto known = node ? m_present.find(node) : m_present.end();
            if (known != m_present.end() && Is(m_api.DeviceAction(device), "change") &&
                (Is(m_api.DeviceProperty(device, "DISK_MEDIA_CHANGE"), "1") ||
                 Is(m_api.DeviceProperty(device, "DISK_EJECT_REQUEST"), "1"))) {
                const int present = Is(m_api.DeviceProperty(device, "ID_CDROM_MEDIA"), "1") ? 1 : 0;
                // Repeats are dropped: events giving 1, 1, 0 after the initial -1 call the handler
                // with true, then false.
                if (present != known->second) {
                    known->second = present;
                    m_handler(known->first, present == 1);
                }
            }
            // Releases the reference from MonitorReceive for ignored events too; node points into
            // the device and is not used after this.
            m_api.DeviceUnref(device);
        }
    }

    UdevApi m_api;
    Udev *m_udev;
    UdevMonitor *m_monitor;
    CdMediaHandler m_handler;
    std::map<std::string, int> m_present;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// Returns null when udev can't be used, with whatever was acquired released again.
std::unique_ptr<CdMediaWatch> WatchMediaWithUdev(const std::vector<std::string> &Paths, CdMediaHandler Handler)
{
    // Without the daemon no event ever arrives.
    if (::access("/run/udev/control", F_OK) != 0)
        return nullptr;
    static UdevApi api;
    // Loading is tried once per process, and a failure is remembered for later calls.
    static const bool loaded = api.Load();
    if (!loaded)
        return nullptr;
    Udev *u = api.New();
    if (!u)
        return nullptr;
    // The "udev" source delivers events after the daemon's rules have run, which is when
    // properties such as ID_CDROM_MEDIA are set.
    UdevMonitor *monitor = api.MonitorNew(u, "udev");
    if (!monitor || api.MonitorFilter(monitor, "block", "disk") < 0 || api.MonitorEnable(monitor) < 0 ||
        api.MonitorFd(monitor) < 0) {
        if (monitor)
            api.MonitorUnref(monitor);
        api.Unref(u);
        return nullptr;
    }
    return std::make_unique<UdevWatch>(api, u, monitor, Paths, std::move(Handler));
}

} // namespace kls::cdrom
